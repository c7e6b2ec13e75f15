// Principal names built from arbitrary text: an escaped user component with
// a realm, and the user whose realm the credential choice completes from a
// domain, parse back to exactly that component and realm; the realm read
// from such a name is the realm given.
#include <krb5.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/include/cli_juvoutils.h"
#include "juvo/base/include/aduser.h"
#include "juvo/util/include/strutil.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

krb5_context context() {
  static krb5_context c = [] {
    krb5_context made = nullptr;
    require(krb5_init_context(&made) == 0);
    return made;
  }();
  return c;
}

// Text a realm may hold unescaped: printable, without "@", "/" and "\".
std::string realmText(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch > ' ' && ch < 0x7f && ch != '@' && ch != '/' && ch != '\\') out += ch;
  return out;
}

// Parses name; true with the first component and realm when it has one component.
bool parseOne(const std::string& name, std::string* component, std::string* realm) {
  krb5_principal principal = nullptr;
  if (krb5_parse_name(context(), name.c_str(), &principal) != 0) return false;
  const bool one = krb5_princ_size(context(), principal) == 1;
  if (one) {
    const krb5_data* first = krb5_princ_component(context(), principal, 0);
    component->assign(first->data, first->length);
    realm->assign(principal->realm.data, principal->realm.length);
  }
  char* text = nullptr;
  if (krb5_unparse_name(context(), principal, &text) == 0) {
    // The library's own form parses back to the same principal.
    krb5_principal again = nullptr;
    require(krb5_parse_name(context(), text, &again) == 0);
    require(krb5_principal_compare(context(), principal, again));
    krb5_free_principal(context(), again);
    krb5_free_unparsed_name(context(), text);
  }
  krb5_free_principal(context(), principal);
  return one;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // user component, realm and domain, separated by NUL bytes.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const std::string user = input.substr(0, first);
  const std::string rest = first == std::string::npos ? std::string() : input.substr(first + 1);
  const size_t second = rest.find('\0');
  const std::string realm = realmText(rest.substr(0, second));
  const std::string domain = realmText(second == std::string::npos ? std::string() : rest.substr(second + 1));

  const std::string escaped = escapeKerberosNameComponent(user);
  if (user.find_first_of("@/\\") == std::string::npos) require(escaped == user);
  std::string component, parsedRealm;
  if (!user.empty() && !realm.empty()) {
    const std::string name = escaped + "@" + realm;
    require(getPrincipalRealm(name, "DEFAULT.REALM") == realm);
    if (parseOne(name, &component, &parsedRealm)) require(component == user && parsedRealm == realm);
  }
  // A typed user name names its realm after its first "@".
  if (!user.empty() && !domain.empty() && user.find('@') == std::string::npos) {
    const std::string completed = completeUserRealm(escaped, domain);
    require(completed == escaped + "@" + vorn::toUpper(domain));
    if (parseOne(completed, &component, &parsedRealm))
      require(component == user && parsedRealm == vorn::toUpper(domain));
    const std::string withRealm = completeUserRealm(escaped + "@" + domain, "other.test");
    require(withRealm == escaped + "@" + vorn::toUpper(domain));
  }
  return 0;
}
