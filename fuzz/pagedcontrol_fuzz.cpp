// The paged-results control value ("{io}") from server bytes: decoding never
// reads outside them, and what decodes encodes back to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/ldapsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  berval value = {static_cast<ber_len_t>(size), reinterpret_cast<char*>(const_cast<uint8_t*>(data))};
  int pageSize = 0;
  std::string cookie;
  if (!decodePagedValue(value, &pageSize, &cookie)) return 0;
  if (cookie.size() > size) std::abort();
  LDAPControl* control = makePagedControl(pageSize, cookie, false);
  int again = 0;
  std::string cookieAgain;
  if (!decodePagedValue(control->ldctl_value, &again, &cookieAgain) || again != pageSize || cookieAgain != cookie)
    std::abort();
  ldap_control_free(control);
  return 0;
}
