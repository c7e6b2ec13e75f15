// The file-name escape on arbitrary text: unescaping never fails other than
// with the malformed-sequence exception, an escaped name is one safe path
// component, and unescaping it gives the text back without its NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/file_util.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string decoded = vorn::unescapeFileName(text);
    check(decoded.find('\0') == std::string::npos);
    check(decoded.size() <= text.size());
  } catch (const vorn::BadDataException& e) {
    check(std::strcmp(e.what(), "Malformed escape sequence") == 0);
  }

  const std::string escaped = vorn::escapeFileName(text);
  for (char c : escaped) {
    const unsigned char b = static_cast<unsigned char>(c);
    check(b > 30 && b != 127);
    check(std::strchr("\"*/:<>?\\|", c) == nullptr || c == '\0');
  }
  std::string withoutNul;
  for (char c : text)
    if (c != '\0') withoutNul += c;
  check(vorn::unescapeFileName(escaped) == withoutNul);
  return 0;
}
