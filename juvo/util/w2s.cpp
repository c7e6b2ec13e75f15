// Byte strings <-> UTF-16 text, byte swapping, hex listing, buffer tests.
#include "juvo/util/include/w2s.h"

#include <cstdlib>
#include <cstring>

#include "juvo/util/include/error_util.h"

unichar* A2U(const char* s, int order) {
  const size_t n = std::strlen(s) + 1;  // the terminating 0 byte too
  unichar* units = nullptr;
  size_t count = 0;
  const int rc = utf8ToUcs2Order(s, n, &units, &count, order == 1 ? UCS2_BIG_ENDIAN : UCS2_LITTLE_ENDIAN);
  if (rc != 0 || units == nullptr) {
    VORN_THROW(vorn::SystemException, 0, "A2U Out of Memory");
  }
  // A lead byte just before the terminator swallows it as a continuation byte;
  // the block must still end with a 0 unit.
  if (count == 0 || units[count - 1] != 0) {
    unichar* grown = static_cast<unichar*>(std::realloc(units, (count + 1) * sizeof(unichar)));
    if (grown == nullptr) {
      std::free(units);
      VORN_THROW(vorn::SystemException, 0, "A2U Out of Memory");
    }
    units = grown;
    units[count] = 0;
  }
  return units;
}

bool IsNullOrEmpty(const char* s) { return s == nullptr || *s == '\0'; }

bool IsZeroBuffer(const uint8_t* p, size_t n) {
  if (p == nullptr) return true;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

namespace vorn {

UString16 toUnicode(const char* s, int order) {
  unichar* block = A2U(s, order);
  size_t n = 0;
  while (block[n] != 0) ++n;
  UString16 result(block, n);
  std::free(block);
  return result;
}

UString16 widenToUnicode(std::string s, int order) {
  const bool exchange = needsSwap(order);
  UString16 result;
  result.reserve(s.size());
  for (char c : s) {
    uint16_t unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(c)));
    result.push_back(exchange ? swap16(unit) : unit);
  }
  return result;
}

UString16 swapUnicode(UString16 s, int order) {
  if (order == 1) {
    for (auto& unit : s) unit = swap16(unit);
  }
  return s;
}

std::string narrowUnicode(UString16 s) {
  std::string result;
  result.reserve(s.size());
  for (uint16_t unit : s) result.push_back(static_cast<char>(unit & 0xFF));
  return result;
}

std::string hexDumpString(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(3 * n);
  for (size_t i = 0; i < n; ++i) {
    result.push_back(kDigits[p[i] >> 4]);
    result.push_back(kDigits[p[i] & 0x0F]);
    result.push_back((i > 0 && i % 16 == 0) ? '\n' : ' ');
  }
  return result;
}

}  // namespace vorn
