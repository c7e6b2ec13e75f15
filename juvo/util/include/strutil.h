// String utilities of the base library: formatting and number texts, byte-wise
// ASCII case mapping, trimming and tests, splitting and joining, the printable
// escape form, unaligned byte-order loads and stores, and the wiping of
// strings that held secrets.
#ifndef JUVO_UTIL_INCLUDE_STRUTIL_H_
#define JUVO_UTIL_INCLUDE_STRUTIL_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <set>
#include <string>
#include <string.h>
#include <sys/types.h>
#include <vector>

#include "juvo/util/include/mlock.h"

// strtoul with base 0 ("0x" hexadecimal, leading "0" octal), keeping the low
// 32 bits of the value.
uint32_t atoui(const char* text);

namespace vorn {

// A string of 16-bit code units (UTF-16 text).
typedef std::basic_string<uint16_t> UString16;

// The secret-string type: its storage comes from, and returns to, the
// locked-memory allocator.
typedef std::basic_string<char, std::char_traits<char>, MlockAlloc<char> > MlockString;

// ---- Formatting and conversion ------------------------------------------

// printf-style through a 512-byte buffer: at most 511 characters, longer
// output is cut without notice.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Base 8 octal, 16 lower-case hex, anything else decimal.
std::string intToString(int value, int base = 10);
std::string uintToString(unsigned value, int base = 10);
std::string uint64ToString(uint64_t value, int base = 10);
// "%f", at most 63 characters.
std::string doubleToString(double value);
// Decimal text of value.
std::string toString(int value);
// The ctime_r text without its newline; "ctime_r failed" when that fails.
std::string timeToString(const time_t* t);
// "true" or "false"; the strings live until exit.
const std::string& boolToString(bool value);
// Two lower-case hex digits per byte, no separator.
std::string toHexString(const std::string& s);
// Every byte passes isprint; the empty text is printable.
bool isPrintable(const std::string& s);
// s itself when printable, else toHexString(s).
std::string printableOrHex(const std::string& s);
// Non-empty and made only of the digits 0-9.
bool isNumeric(const std::string& s);
// The value of the decimal digits text starts with; 0 when it starts with
// none. Reading stops at the first other character, and after the digit that
// takes the value above limit, so the value never exceeds limit * 10 + 9.
long leadingDigits(const std::string& text, long limit);

// ---- Case, comparison and search ----------------------------------------

// Byte-wise ASCII case mapping; every other byte, 0x80-0xFF included, and
// every byte position stay as they are.
std::string toUpper(const std::string& s);
std::string toLower(const std::string& s);
// The same over 16-bit units: only units that are ASCII letters change.
UString16 toUpperW(const UString16& w);
UString16 toLowerW(const UString16& w);
// s without leading and trailing " \t\n\r\v\f".
std::string trim(const std::string& s);
// needle occurs in text, letters compared without case.
bool containsIgnoreCase(const std::string& text, const char* needle);
bool containsIgnoreCase(const std::string& text, const std::string& needle);
// text (trimmed first when asked) begins with prefix; an empty prefix always
// matches.
bool startsWith(const std::string& text, const char* prefix, bool trimFirst = false,
                bool caseSensitive = true);
bool startsWith(const std::string& text, const std::string& prefix, bool trimFirst = false,
                bool caseSensitive = true);
// text (trimmed first when asked) is strictly longer than suffix and ends
// with it; equal strings give false.
bool endsWith(const std::string& text, const std::string& suffix, bool trimFirst = false,
              bool ignoreCase = false);
bool endsWith(const std::string& text, const char* suffix, bool trimFirst = false,
              bool ignoreCase = false);
// The part of text before the first sep; all of text when sep does not occur.
std::string substringBefore(const std::string& text, const std::string& sep);
// text when it contains sep, else text + sep + suffix.
std::string appendUnlessContains(const std::string& text, const std::string& sep,
                                 const std::string& suffix);
// list holds s: byte-exact when caseSensitive, else by strcasecmp.
bool isStringInList(const std::list<std::string>& list, const std::string& s,
                    bool caseSensitive = true);
// A NULL-terminated array of C strings holds s (strcasecmp); a NULL array
// holds nothing.
bool isStringInArray(const char* const* array, const std::string& s);
// name matches one of the shell wildcard patterns (fnmatch, no flags); both
// sides lower-cased first unless caseSensitive. False for an empty list.
bool matchesAnyPattern(const std::list<std::string>& patterns, const std::string& name,
                       bool caseSensitive = false);
// The character at pos is preceded by an odd number of consecutive
// backslashes. False at pos 0 and for empty text.
bool isEscaped(const std::string& text, size_t pos);
// A uid below 5 counts as a trusted system owner.
bool isRootUid(uid_t uid);

// ---- Splitting and joining ----------------------------------------------

// Appends the non-empty runs of text between characters of delimiters.
void tokenize(const std::string& text, const std::string& delimiters,
              std::list<std::string>& out);
// The same into a vector; empty runs skipped.
void split(const std::string& delimiters, const std::string& text, std::vector<std::string>& out);
// Splits at every delimiter character keeping empty pieces; the last piece is
// always appended (empty text gives one empty piece).
void splitKeepEmpty(const std::string& delimiters, const std::string& text,
                    std::vector<std::string>& out);
// As splitKeepEmpty with one delimiter character.
void splitAtChar(char c, const std::string& text, std::vector<std::string>& out);
// Splits at delimiters not directly preceded by a backslash (only the one
// character before is looked at); backslashes stay in the pieces; empty
// pieces only when keepEmpty. Empty text appends nothing.
void splitEscaped(const std::string& text, const std::string& delimiters,
                  std::list<std::string>& out, bool keepEmpty = false);
// Elements in container order with sep between them; "" when empty.
std::string join(const std::list<std::string>& items, const std::string& sep);
std::string join(const std::set<std::string>& items, const std::string& sep);
std::string join(const std::vector<std::string>& items, const std::string& sep);
// join with ", ".
std::string joinList(const std::list<std::string>& items);
// One step of joinLimited: appends item (after ", " unless it is the first)
// while fewer than max items were taken, counting it in *count; when the limit
// is reached appends ",...<truncated>" instead and returns false (stop).
bool appendLimited(std::string& out, const std::string& item, int* count, int max);
// ", "-joined first max elements, then ",...<truncated>" when more exist.
std::string joinLimited(const std::list<std::string>& items, int max);
std::string joinLimited(const std::vector<std::string>& items, int max);
std::string joinLimited(const std::vector<int>& items, int max);
// Printable escape form: "$" and "\" escaped, \n \t \f \r, other unprintable
// bytes as "\0x" + hex of the sign-extended byte, leading and trailing blanks
// escaped.
std::string escapePrintable(const std::string& s);

// ---- Byte order (unaligned, byte by byte) -------------------------------

// The host stores the most significant byte of a value first.
constexpr bool hostIsBigEndian() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }
// v with its two bytes exchanged.
constexpr uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

uint8_t getByte(const void* p);
void putByte(void* p, uint8_t value);
uint16_t getLE16(const void* p);
void putLE16(void* p, uint16_t value);
uint32_t getLE32(const void* p);
void putLE32(void* p, uint32_t value);
uint16_t getBE16(const void* p);
void putBE16(void* p, uint16_t value);
uint32_t getBE32(const void* p);
void putBE32(void* p, uint32_t value);

// ---- Secret wiping ------------------------------------------------------

namespace detail {
// Overwrites every character the storage of s holds with zero (explicit_bzero,
// which the compiler may not drop), empties s and releases its storage.
template <class S>
void wipeStorage(S& s) {
  s.resize(s.capacity());  // same storage; the tail is zero-filled
  if (!s.empty()) explicit_bzero(&s[0], s.size() * sizeof(typename S::value_type));
  s.clear();
  S empty(s.get_allocator());
  s.swap(empty);  // the old storage goes with 'empty'
}
}  // namespace detail

// Zeroes every character of s, empties it and releases its storage. The last
// step for every string that held a password, key or ticket.
void wipeString(std::string& s);
// Nothing for NULL; else wipeString(*s) and delete s.
void wipeAndDeleteString(std::string* s);
// Zeroes every character of s and drops its storage (back through mlock_free).
void wipeMlockString(MlockString& s);

// Wipes a secret string (wipeString) when the scope ends, on every way out.
class SecretGuard {
 public:
  explicit SecretGuard(std::string& secret) : m_secret(secret) {}
  ~SecretGuard() { wipeString(m_secret); }
  SecretGuard(const SecretGuard&) = delete;
  SecretGuard& operator=(const SecretGuard&) = delete;

 private:
  std::string& m_secret;
};

}  // namespace vorn

// Holder of one secret string, shared through boost::shared_ptr: when the last
// owner lets go, the string is wiped (vorn::wipeString) and the holder deleted.
class Shredder {
 public:
  explicit Shredder(const std::string& secret) : m_secret(secret) {}
  Shredder(const Shredder& other) : m_secret(other.m_secret) {}
  Shredder& operator=(const Shredder&) = delete;
  ~Shredder();

  const std::string& str() const { return m_secret; }

 private:
  std::string m_secret;
};

#endif  // JUVO_UTIL_INCLUDE_STRUTIL_H_
