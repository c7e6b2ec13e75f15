// The LDAP suffix of failure messages.
#include "juvo/base/include/ldaperror.h"

#include "juvo/base/include/ldapholders.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

std::string ldapSuffix(LDAP* ld, int code) {
  std::string out = " : ";
  out += ldap_err2string(code);
  if (ld == nullptr) return out;
  LdapMemHolder diag;
  if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, diag.out()) == LDAP_OPT_SUCCESS && diag && *diag.get())
    out += std::string(" : ") + diag.get();
  LdapMemHolder matched;
  if (ldap_get_option(ld, LDAP_OPT_MATCHED_DN, matched.out()) == LDAP_OPT_SUCCESS && matched && *matched.get())
    out += std::string(" matched ") + matched.get();
  return out;
}

std::string ldapMessage(LDAP* ld, int code, const std::string& prefix) {
  return cutMessage(prefix) + ldapSuffix(ld, code);
}

}  // namespace vorn
