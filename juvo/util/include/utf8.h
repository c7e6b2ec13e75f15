// UTF-8 <-> UCS-2 conversion: one 16-bit unit per character of the Basic
// Multilingual Plane, in a chosen byte order. A plain per-unit mapping: no
// surrogate pairs are formed or joined, nothing is validated beyond the lead byte.
#ifndef JUVO_UTIL_INCLUDE_UTF8_H_
#define JUVO_UTIL_INCLUDE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/error_util.h"

namespace vorn {
// A working buffer that could not be allocated.
VORN_DECLARE_EXCEPTION(AllocationFailedException);
}  // namespace vorn

// One UCS-2 code unit.
typedef uint16_t unichar;

// Byte-order codes shared by the functions below.
enum {
  UCS2_LITTLE_ENDIAN = 0,
  UCS2_BIG_ENDIAN = 1,
  UCS2_HOST_ORDER = 2,
};

// True when units in the given byte order (0 or 1) must have their two bytes
// exchanged to be read as host values; false for any other code.
bool needsSwap(int order);

// Every result buffer comes from malloc and is released by the caller with
// free. UTF-8 results end with a NUL that *outLen does not count; UCS-2 results
// are not terminated and *outCount is their number of units.

// Units in host order to UTF-8 (units 0x800 and up, surrogates included, take
// three bytes each). Returns 0; -1 when the buffer cannot be allocated, with
// the outputs untouched.
int ucs2ToUtf8(const unichar* units, size_t count, char** out, size_t* outLen);

// As ucs2ToUtf8 for units in the given byte order (any code but 0 and 1 means
// host order). Always returns 0; a failed allocation gives *out null, *outLen 0.
int ucs2ToUtf8Order(const unichar* units, size_t count, char** out, size_t* outLen, int order);

// UCS-2 bytes (an odd last byte completed by a zero byte) to UTF-8. Returns 0;
// throws vorn::AllocationFailedException when the working copy cannot be made.
int ucs2BufToUtf8(const void* bytes, size_t byteCount, char** out, size_t* outLen, int order);

// ucs2BufToUtf8 over the bytes of s.
int ucs2StringToUtf8(const std::string& s, char** out, size_t* outLen, int order);

// UTF-8 to little-endian units; four-byte sequences and stray continuation
// bytes give no unit, a 0 byte gives a 0 unit, nothing is read beyond count
// bytes. Returns 0; -1 when the buffer cannot be allocated (outputs untouched).
int utf8ToUcs2(const char* bytes, size_t count, unichar** out, size_t* outCount);

// As utf8ToUcs2, with the units big-endian for order 1 or for order 2 on a
// big-endian host, little-endian otherwise. Always returns 0; a failed
// allocation gives *out null, *outCount 0.
int utf8ToUcs2Order(const char* bytes, size_t count, unichar** out, size_t* outCount, int order);

#endif  // JUVO_UTIL_INCLUDE_UTF8_H_
