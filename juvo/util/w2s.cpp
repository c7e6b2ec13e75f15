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
  explicit_bzero(block, (n + 1) * sizeof(unichar));  // the text may be a password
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

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of a well-formed four-byte sequence at s[i], or 0.
uint32_t fourByteCodePoint(const std::string& s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0xF0 || lead > 0xF4 || s.size() - i < 4) return 0;
  const unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
  const unsigned char b2 = static_cast<unsigned char>(s[i + 2]);
  const unsigned char b3 = static_cast<unsigned char>(s[i + 3]);
  if (!isContinuation(b1) || !isContinuation(b2) || !isContinuation(b3)) return 0;
  const uint32_t cp = (static_cast<uint32_t>(lead & 0x07) << 18) | (static_cast<uint32_t>(b1 & 0x3F) << 12) |
                      (static_cast<uint32_t>(b2 & 0x3F) << 6) | (b3 & 0x3F);
  return (cp >= 0x10000 && cp <= 0x10FFFF) ? cp : 0;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

UString16 utf8ToUtf16(const std::string& s) {
  // The text may be a password: each copy made here is wiped, and the result
  // is reserved once (a byte gives at most one unit) so that no outgrown
  // buffer is left behind.
  std::string text(s.c_str());  // up to the first 0 byte, as toUnicode reads it
  const size_t end = text.size();
  UString16 result;
  result.reserve(end);
  size_t runStart = 0;  // bytes not yet converted, handed to toUnicode as one run
  const auto convertRun = [&](size_t runEnd) {
    std::string run = text.substr(runStart, runEnd - runStart);
    UString16 units = toUnicode(run.c_str(), 0);
    result += units;
    detail::wipeStorage(units);
    wipeString(run);
  };
  size_t i = 0;
  while (i < end) {
    const uint32_t cp = fourByteCodePoint(text, i);
    if (cp == 0) {
      ++i;
      continue;
    }
    convertRun(i);
    const uint32_t v = cp - 0x10000;
    result.push_back(static_cast<uint16_t>(0xD800 | (v >> 10)));
    result.push_back(static_cast<uint16_t>(0xDC00 | (v & 0x3FF)));
    i += 4;
    runStart = i;
  }
  convertRun(end);
  wipeString(text);
  return result;
}

std::string utf16ToUtf8(const UString16& units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    const uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u - 0xD800) << 10) | (units[i + 1] - 0xDC00u)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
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
