// The checks shared by the fuzz targets of the local-file line readers: an
// abort on a failed condition, and the test that a text of an entry read lies
// inside the caller's buffer (or is the shared empty text).
#ifndef FUZZ_LOCALFILES_FUZZ_COMMON_H_
#define FUZZ_LOCALFILES_FUZZ_COMMON_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void checkText(const char* text, const char* begin, const char* end) {
  check(text != nullptr);
  if (text >= begin && text < end) {
    check(std::memchr(text, '\0', static_cast<size_t>(end - text)) != nullptr);
  } else {
    check(text[0] == '\0');  // the shared empty text
  }
}

}  // namespace

#endif  // FUZZ_LOCALFILES_FUZZ_COMMON_H_
