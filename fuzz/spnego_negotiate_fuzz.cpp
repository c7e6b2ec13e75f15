// spnegoUnwrapNegotiateResponse over any bytes: the offered identifiers fit
// a vorn::Oid, and nothing but BaseException comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/spnego.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<unsigned char> blob(data, data + size);
  vorn::OidList mechs;
  std::string hint;
  try {
    spnegoUnwrapNegotiateResponse(static_cast<int>(size), size ? blob.data() : nullptr, mechs, hint);
  } catch (const BaseException&) {
    return 0;
  }
  for (const vorn::Oid& oid : mechs)
    if (oid.length() > vorn::Oid::MAX_LENGTH) std::abort();
  return 0;
}
