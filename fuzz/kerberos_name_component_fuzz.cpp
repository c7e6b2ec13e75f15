// Principal name parts escaped for the Kerberos library: any user and realm
// text (the input split at its first 0x01 byte; other NUL bytes end it), once
// escaped and joined, parses back into exactly those two parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <krb5.h>

#include "juvo/base/include/aduser.h"

namespace {

krb5_context context() {
  static krb5_context ctx = [] {
    krb5_context c = nullptr;
    if (krb5_init_context(&c) != 0) std::abort();
    return c;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const std::string::size_type cut = text.find('\x01');
  const std::string user = text.substr(0, cut);
  const std::string realm = cut == std::string::npos ? "FUZZ.TEST" : text.substr(cut + 1);
  const std::string escapedUser = escapeKerberosNameComponent(user);
  if (user.find_first_of("@/\\") == std::string::npos && escapedUser != user) std::abort();
  if (user.empty() || realm.empty()) return 0;

  const std::string name = escapedUser + "@" + escapeKerberosNameComponent(realm);
  krb5_principal p = nullptr;
  if (krb5_parse_name(context(), name.c_str(), &p) != 0) std::abort();
  const bool same = krb5_princ_size(context(), p) == 1 &&
                    std::string(krb5_princ_component(context(), p, 0)->data,
                                krb5_princ_component(context(), p, 0)->length) == user &&
                    std::string(krb5_princ_realm(context(), p)->data, krb5_princ_realm(context(), p)->length) == realm;
  krb5_free_principal(context(), p);
  if (!same) std::abort();
  return 0;
}
