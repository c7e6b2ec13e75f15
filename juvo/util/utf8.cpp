// UTF-8 <-> UCS-2 conversion.
#include "juvo/util/include/utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "juvo/util/include/strutil.h"

bool needsSwap(int order) {
  if (order == UCS2_LITTLE_ENDIAN) return vorn::hostIsBigEndian();
  if (order == UCS2_BIG_ENDIAN) return !vorn::hostIsBigEndian();
  return false;
}

int ucs2ToUtf8(const unichar* units, size_t count, char** out, size_t* outLen) {
  if (count > (SIZE_MAX - 1) / 3) return -1;
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(3 * count + 1));
  if (buf == nullptr) return -1;
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned v = units[i];
    if (v < 0x80) {
      buf[n++] = static_cast<unsigned char>(v);
    } else if (v < 0x800) {
      buf[n++] = static_cast<unsigned char>(0xC0 | (v >> 6));
      buf[n++] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    } else {
      buf[n++] = static_cast<unsigned char>(0xE0 | (v >> 12));
      buf[n++] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
      buf[n++] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    }
  }
  buf[n] = 0;
  *out = reinterpret_cast<char*>(buf);
  *outLen = n;
  return 0;
}

int ucs2ToUtf8Order(const unichar* units, size_t count, char** out, size_t* outLen, int order) {
  const unichar* source = units;
  unichar* copy = nullptr;
  if (needsSwap(order) && count > 0) {
    copy = (count <= SIZE_MAX / sizeof(unichar))
               ? static_cast<unichar*>(std::malloc(count * sizeof(unichar)))
               : nullptr;
    if (copy == nullptr) {
      *out = nullptr;
      *outLen = 0;
      return 0;
    }
    for (size_t i = 0; i < count; ++i) copy[i] = vorn::swap16(units[i]);
    source = copy;
  }
  if (ucs2ToUtf8(source, count, out, outLen) != 0) {
    *out = nullptr;
    *outLen = 0;
  }
  std::free(copy);
  return 0;
}

int ucs2BufToUtf8(const void* bytes, size_t byteCount, char** out, size_t* outLen, int order) {
  const size_t units = byteCount / 2 + byteCount % 2;
  // At least one unit, so that an empty input is not mistaken for a failure.
  unichar* copy = static_cast<unichar*>(std::calloc(units > 0 ? units : 1, sizeof(unichar)));
  if (copy == nullptr) {
    const int err = errno;
    VORN_THROW(vorn::AllocationFailedException, ENOMEM, "calloc(len, sizeof(unichar)): %s",
               std::strerror(err));
  }
  if (byteCount > 0) std::memcpy(copy, bytes, byteCount);
  ucs2ToUtf8Order(copy, units, out, outLen, order);
  std::free(copy);
  return 0;
}

int ucs2StringToUtf8(const std::string& s, char** out, size_t* outLen, int order) {
  return ucs2BufToUtf8(s.data(), s.size(), out, outLen, order);
}

int utf8ToUcs2(const char* bytes, size_t count, unichar** out, size_t* outCount) {
  if (count > SIZE_MAX / 2 - 1) return -1;
  // Never ask for 0 bytes: an empty result is a valid block, not a failure.
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(count > 0 ? 2 * count : 2));
  if (buf == nullptr) return -1;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t units = 0;
  size_t i = 0;
  while (i < count) {
    const unsigned b = in[i];
    unsigned v;
    if (b < 0x80) {
      v = b;
      i += 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
      if (count - i < 2) break;  // truncated at the end of the input: no unit
      v = ((b & 0x1F) << 6) | (in[i + 1] & 0x3F);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (count - i < 3) break;
      v = ((b & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
      i += 3;
    } else {
      i += 1;  // stray continuation byte or a lead of four bytes and more
      continue;
    }
    buf[2 * units] = static_cast<unsigned char>(v & 0xFF);
    buf[2 * units + 1] = static_cast<unsigned char>(v >> 8);
    ++units;
  }
  *out = reinterpret_cast<unichar*>(buf);
  *outCount = units;
  return 0;
}

int utf8ToUcs2Order(const char* bytes, size_t count, unichar** out, size_t* outCount, int order) {
  if (utf8ToUcs2(bytes, count, out, outCount) != 0) {
    *out = nullptr;
    *outCount = 0;
    return 0;
  }
  if (order == UCS2_BIG_ENDIAN || (order == UCS2_HOST_ORDER && vorn::hostIsBigEndian())) {
    // The units were written low byte first; exchanging the bytes of each makes them high byte first.
    for (size_t k = 0; k < *outCount; ++k) (*out)[k] = vorn::swap16((*out)[k]);
  }
  return 0;
}
