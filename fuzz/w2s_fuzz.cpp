// UTF-8 <-> UTF-16 conversion on arbitrary bytes, with round-trip checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/util/include/utf8.h"
#include "juvo/util/include/w2s.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy, so that an empty input still has a valid pointer.
  const std::string raw = size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  const char* bytes = raw.data();
  const uint8_t* ubytes = reinterpret_cast<const uint8_t*>(bytes);

  // Raw UTF-8 decoding in every byte order; the decoder must stay inside the input.
  for (int order = 0; order <= 3; ++order) {
    unichar* units = nullptr;
    size_t count = 0;
    check(utf8ToUcs2Order(bytes, size, &units, &count, order) == 0);
    check(units != nullptr && count <= size);
    std::free(units);
  }

  // Units -> UTF-8 -> units gives the units back, every 16-bit value included.
  for (int order = 0; order <= 2; ++order) {
    char* utf8 = nullptr;
    size_t len = 0;
    check(ucs2BufToUtf8(bytes, size, &utf8, &len, order) == 0);
    check(utf8 != nullptr && utf8[len] == '\0');
    if (order == 0) {
      unichar* units = nullptr;
      size_t count = 0;
      check(utf8ToUcs2Order(utf8, len, &units, &count, 0) == 0);
      std::string padded = raw;
      if (size % 2) padded.push_back('\0');
      check(count * 2 == padded.size());
      check(padded.empty() || std::memcmp(units, padded.data(), padded.size()) == 0);
      std::free(units);
    }
    std::free(utf8);
  }

  // The C-string conversions over the text before the first 0 byte.
  const std::string text = raw.substr(0, raw.find('\0'));
  for (int order = 0; order <= 2; ++order) {
    unichar* block = A2U(text.c_str(), order);
    size_t n = 0;
    while (block[n] != 0) ++n;
    check(n <= text.size());
    std::free(block);
    check(vorn::toUnicode(text.c_str(), order).size() == n);
  }

  check(vorn::narrowUnicode(vorn::widenToUnicode(raw, 2)) == raw);
  const vorn::UString16 wide = vorn::widenToUnicode(raw, 1);
  check(vorn::swapUnicode(vorn::swapUnicode(wide, 1), 1) == wide);
  check(vorn::hexDumpString(ubytes, size).size() == 3 * size);
  check(IsZeroBuffer(ubytes, size) ==
        (raw.find_first_not_of('\0') == std::string::npos));
  return 0;
}
