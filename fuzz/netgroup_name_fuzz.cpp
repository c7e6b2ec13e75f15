// The netgroup name made from an arbitrary group name holds only ".", "-",
// "_", lower-case letters and digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/groupobjecthelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::string sanitized = vorn::NetgroupObjectHelper::sanitizeName(name);
  for (const char c : sanitized) {
    const bool allowed = c == '.' || c == '-' || c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!allowed) std::abort();
  }
  return 0;
}
