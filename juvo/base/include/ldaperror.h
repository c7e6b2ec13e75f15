// The message form of LDAP failures: a prefix naming the operation, " : ",
// the library's text for the code, then the server's diagnostic message and
// matched DN when the handle holds them.
#ifndef JUVO_BASE_INCLUDE_LDAPERROR_H_
#define JUVO_BASE_INCLUDE_LDAPERROR_H_

#include <ldap.h>

#include <string>

#include "juvo/util/include/error_util.h"

namespace vorn {

// " : " + ldap_err2string(code), then " : " + the handle's diagnostic
// message and " matched " + its matched DN when those are non-empty; both
// read now. ld may be NULL (no diagnostic part then).
std::string ldapSuffix(LDAP* ld, int code);

// The prefix (cut to 511 bytes) followed by ldapSuffix.
std::string ldapMessage(LDAP* ld, int code, const std::string& prefix);

}  // namespace vorn

// Throws Cls (an LDAPException class) with code rc and the message of
// ldapMessage: the printf-style prefix, then the LDAP suffix of rc.
#define LDAP_THROW(Cls, ld, rc, ...)                                                                     \
  do {                                                                                                   \
    int ldap_throw_rc_ = (rc);                                                                           \
    throw Cls(::vorn::sourceUnit(__FILE__), __LINE__,                                                    \
              ::vorn::ldapMessage((ld), ldap_throw_rc_, ::vorn::formatMessage(__VA_ARGS__)).c_str(), #Cls, \
              ldap_throw_rc_);                                                                           \
  } while (0)

#endif  // JUVO_BASE_INCLUDE_LDAPERROR_H_
