// Conversion between the byte strings the system keeps and the UTF-16 text of
// Windows protocols (NTLMSSP, SMB, DCE/RPC, Kerberos keys), plus a hex listing
// of bytes and two small tests on C buffers.
#ifndef JUVO_UTIL_INCLUDE_W2S_H_
#define JUVO_UTIL_INCLUDE_W2S_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/strutil.h"  // vorn::UString16
#include "juvo/util/include/utf8.h"     // unichar

// Order arguments: 0 asks for little-endian bytes inside each unit, 1 for
// big-endian; what other values do is said per operation.

// s with its terminating 0 converted from UTF-8 into a block of units that
// ends with a 0 unit; the caller frees it with free(). Order 1 lays each unit
// out big-endian, any other value little-endian, whatever the host. Throws
// vorn::SystemException "A2U Out of Memory" (code 0) when memory runs out.
unichar* A2U(const char* s, int order);

// True when s is null or points to a 0 byte.
bool IsNullOrEmpty(const char* s);

// True when p is null or all n bytes are 0 (so always for n == 0).
bool IsZeroBuffer(const uint8_t* p, size_t n);

namespace vorn {

// A2U(s, order) as a string: the units before the first 0 unit.
UString16 toUnicode(const char* s, int order);

// One unit per byte of s, the byte sign-extended (0x80-0xFF become
// 0xFF80-0xFFFF), with its bytes in memory in the order asked for (0 or 1);
// other order values leave the units as produced.
UString16 widenToUnicode(std::string s, int order);

// A copy of s; with order 1 the two bytes of every unit exchanged.
UString16 swapUnicode(UString16 s, int order);

// One byte per unit: its low 8 bits.
std::string narrowUnicode(UString16 s);

// UTF-8 text as UTF-16 units for the wire, up to its first 0 byte: what
// toUnicode(s, 0) gives, except that a well-formed four-byte sequence
// (U+10000 to U+10FFFF) becomes its surrogate pair instead of nothing.
UString16 utf8ToUtf16(const std::string& s);

// UTF-16 units (host values) as UTF-8, up to the first 0 unit: a high
// surrogate followed by a low one joins into one four-byte character; a
// surrogate without its partner becomes U+FFFD. Never reads past units.
std::string utf16ToUtf8(const UString16& units);

// Two upper-case hex digits per byte, each followed by a newline after the
// bytes at positions 16, 32, 48, ... and by a blank otherwise; so the first
// line holds 17 bytes, every later line 16.
std::string hexDumpString(const uint8_t* p, size_t n);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_W2S_H_
