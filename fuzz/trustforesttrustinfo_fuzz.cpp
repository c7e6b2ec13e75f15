// The forest trust information reader over arbitrary bytes: it ends in
// names, no names, or the damaged-bytes exception for a short header, and
// every name lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/trustforesttrustinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TrustForestTrustInfo info(data, size);
    size_t total = 0;
    for (const std::string& name : info.getSuffixes()) total += name.size();
    if (total > size) std::abort();
    (void)info.toString();
  } catch (const vorn::BadDataException&) {
    if (size >= 8) std::abort();
  }
  return 0;
}
