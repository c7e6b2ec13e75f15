// parsePacBytes over any bytes as a bare PAC: bad data ends in
// vorn::BadDataException, never a read outside the PAC.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "juvo/base/include/pac.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<unsigned char> pac(data, data + size);
  PacInfo info;
  try {
    parsePacBytes(static_cast<int>(size), pac.data(), info);
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
