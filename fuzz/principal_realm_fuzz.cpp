// The realm of a user-supplied principal name (no agent): for any text the
// realm found parses back as the realm of a principal, unchanged; and where
// the library itself parses the name (no escapes in it), both agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <krb5.h>

#include "juvo/base/include/aduser.h"

namespace {

const char* const DEFAULT_REALM = "DEFAULT.TEST";

krb5_context context() {
  static krb5_context ctx = [] {
    krb5_context c = nullptr;
    if (krb5_init_context(&c) != 0) std::abort();
    return c;
  }();
  return ctx;
}

std::string realmOf(krb5_const_principal p) {
  return std::string(krb5_princ_realm(context(), p)->data, krb5_princ_realm(context(), p)->length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  const std::string realm = getPrincipalRealm(name, DEFAULT_REALM);
  const std::string::size_type at = name.rfind('@');
  std::string raw = at == std::string::npos ? std::string() : name.substr(at + 1);
  if (raw.empty()) raw = DEFAULT_REALM;

  krb5_principal p = nullptr;
  if (krb5_parse_name(context(), ("user@" + realm).c_str(), &p) != 0) std::abort();
  const bool same = realmOf(p) == raw;
  krb5_free_principal(context(), p);
  if (!same) std::abort();

  if (name.find('\\') == std::string::npos && at != std::string::npos && at + 1 < name.size() &&
      krb5_parse_name(context(), name.c_str(), &p) == 0) {
    const bool agrees = realmOf(p) == raw;
    krb5_free_principal(context(), p);
    if (!agrees) std::abort();
  }
  return 0;
}
