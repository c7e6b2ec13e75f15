// Helpers of the fuzz targets: properties that must hold, and NUL-separated
// input texts. (Every fuzz program runs on a private host: private_host.cpp.)
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_support {

// Ends the run when a property of the target does not hold.
inline void check(bool ok) {
  if (!ok) std::abort();
}

// The next NUL-terminated text of the input; the rest when there is no NUL.
inline std::string takeText(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
  const uint8_t* stop = nul != nullptr ? nul : end;
  std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
  p = nul != nullptr ? nul + 1 : end;
  return text;
}

}  // namespace fuzz_support

#endif  // FUZZ_FUZZ_SUPPORT_H_
