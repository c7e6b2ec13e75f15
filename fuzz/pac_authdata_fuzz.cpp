// ParseAuthData over any bytes as an AD-IF-RELEVANT element: bad data ends
// in vorn::BadDataException, never a read outside the element.
#include <krb5/krb5.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "juvo/base/include/pac.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<krb5_octet> bytes(data, data + size);
  krb5_authdata element;
  element.magic = KV5M_AUTHDATA;
  element.ad_type = KRB5_AUTHDATA_IF_RELEVANT;
  element.length = static_cast<unsigned int>(size);
  element.contents = bytes.data();
  PacInfo info;
  try {
    ParseAuthData(element, info);
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
