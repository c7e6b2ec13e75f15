// parseNtlmValidationInfo over any bytes: bad data ends in
// vorn::BadDataException, never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/base/include/pac.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PacInfo info;
  try {
    parseNtlmValidationInfo(bytes, info);
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
