// Message texts of status codes (the Win32, HRESULT and NT status codes that
// Windows servers return, and the base library's own codes 1000 and up), and
// small helpers that turn bytes into hex text and back.
#ifndef JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_
#define JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', 0 for any other character.
int hexDigitValue(char c);
// As hexDigitValue, but -1 for a character that is not a hex digit, for
// parsers that must refuse such a character rather than read it as 0.
int hexNibble(char c);

namespace vorn {

// The text of a Win32 error, HRESULT or NT status code (compared as 32-bit
// values; the first matching row wins), or "Unknown error". The result is a
// constant string that is never freed.
const char* WinErrorToString(int code);

// The text of one of the base library's status codes, or "Unknown".
const char* BaseErrorToString(int code);

// Fills out[0, n) from hex text. Forward: byte i from characters 2i (high
// half) and 2i+1; text shorter than 2n characters gives zero for the missing
// halves. Reversed: the last two characters give byte 0, the two before them
// byte 1 and so on; characters before the start of the text count as absent
// (a byte with one character gets only its low half, one with none is 0).
void hexToBytes(const std::string& hex, uint8_t* out, int n, bool reversed);
void hexToBytesReversed(const std::string& hex, uint8_t* out, int n);

// The little-endian value of n bytes (the first byte lowest); 0 for n < 1.
// Only the first eight bytes can contribute.
uint64_t bytesToInteger(const uint8_t* bytes, int n);

// A backslash in front of every pair of characters ("0a1b" gives "\0a\1b");
// an odd last character gets its own backslash. For binary values in LDAP
// search filters.
std::string escapeHexPairs(const std::string& hex);

// Two upper-case hex digits per byte; reversed walks from the last byte.
std::string bytesToHex(const uint8_t* bytes, int n, bool reversed);
std::string bytesToHexReversed(const uint8_t* bytes, int n);

// The text of one hex line for n bytes (1 to 16), shared by hexDump and the
// logger's hex lines: byte j as two lower-case hex digits and a blank at
// column 3j, and at column 50 + j as itself when it lies in 0x20-0x7F, else
// as '.'; blanks elsewhere. fullWidth: the character column is always 16 wide
// and followed by one blank (67 columns, also for a short last run); else the
// text ends one blank after the last character.
std::string hexLineText(const uint8_t* bytes, size_t n, bool fullWidth);

// One line per 16 bytes (tab, blank, 8-digit offset, three blanks, and the
// full-width hexLineText), then an empty line. The stream is left in
// hexadecimal mode with '0' as its fill character.
void hexDump(std::ostream& out, const uint8_t* bytes, size_t count);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_
