// String utilities: every routine works on bytes through the C locale's
// tables and keeps no state.
#include "juvo/util/include/strutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fnmatch.h>
#include <sstream>
#include <strings.h>

namespace {

const std::string kTrue("true");
const std::string kFalse("false");
const char kBlanks[] = " \t\n\r\v\f";
const char kTruncated[] = ",...<truncated>";

inline char upperByte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char lowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

template <class S, class F>
S mapBytes(const S& s, F f) {
  // Scan first: the already-normalised text is returned as a plain copy.
  size_t i = 0;
  while (i < s.size() && f(s[i]) == s[i]) ++i;
  if (i == s.size()) return s;
  S out(s);
  for (; i < out.size(); ++i) out[i] = f(out[i]);
  return out;
}

template <class C>
std::string joinImpl(const C& items, const std::string& sep) {
  std::ostringstream os;
  bool first = true;
  for (const auto& item : items) {
    if (!first) os << sep;
    os << item;
    first = false;
  }
  return os.str();
}

template <class C, class ToText>
std::string joinLimitedImpl(const C& items, int max, ToText toText) {
  std::string out;
  int count = 0;
  for (const auto& item : items)
    if (!vorn::appendLimited(out, toText(item), &count, max)) break;
  return out;
}

}  // namespace

uint32_t atoui(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

namespace vorn {

std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) buf[0] = '\0';
  return std::string(buf);
}

std::string intToString(int value, int base) {
  char buf[12];
  snprintf(buf, sizeof buf, base == 8 ? "%o" : base == 16 ? "%x" : "%d", value);
  return std::string(buf);
}

std::string uintToString(unsigned value, int base) {
  char buf[13];
  snprintf(buf, sizeof buf, base == 8 ? "%o" : base == 16 ? "%x" : "%u", value);
  return std::string(buf);
}

std::string uint64ToString(uint64_t value, int base) {
  char buf[23];
  unsigned long long v = value;
  snprintf(buf, sizeof buf, base == 8 ? "%llo" : base == 16 ? "%llx" : "%llu", v);
  return std::string(buf);
}

std::string doubleToString(double value) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f", value);
  return std::string(buf);
}

std::string toString(int value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string timeToString(const time_t* t) {
  char buf[64];
  if (!ctime_r(t, buf)) return "ctime_r failed";
  std::string s(buf);
  if (!s.empty() && s[s.size() - 1] == '\n') s.erase(s.size() - 1);
  return s;
}

const std::string& boolToString(bool value) {
  return value ? kTrue : kFalse;
}

std::string toHexString(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

bool isPrintable(const std::string& s) {
  for (unsigned char c : s)
    if (!isprint(c)) return false;
  return true;
}

std::string printableOrHex(const std::string& s) {
  return isPrintable(s) ? s : toHexString(s);
}

bool isNumeric(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

long leadingDigits(const std::string& text, long limit) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > limit) break;
  }
  return value;
}

// The byte maps as function objects: mapBytes inlines them into its loops
// (a function pointer would cost a call per byte).
std::string toUpper(const std::string& s) {
  return mapBytes(s, [](char c) { return upperByte(c); });
}

std::string toLower(const std::string& s) {
  return mapBytes(s, [](char c) { return lowerByte(c); });
}

UString16 toUpperW(const UString16& w) {
  return mapBytes(w, [](uint16_t u) -> uint16_t {
    return (u >= 'a' && u <= 'z') ? static_cast<uint16_t>(u - 'a' + 'A') : u;
  });
}

UString16 toLowerW(const UString16& w) {
  return mapBytes(w, [](uint16_t u) -> uint16_t {
    return (u >= 'A' && u <= 'Z') ? static_cast<uint16_t>(u - 'A' + 'a') : u;
  });
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool containsIgnoreCase(const std::string& text, const std::string& needle) {
  return toUpper(text).find(toUpper(needle)) != std::string::npos;
}

bool containsIgnoreCase(const std::string& text, const char* needle) {
  return containsIgnoreCase(text, std::string(needle));
}

bool startsWith(const std::string& text, const std::string& prefix, bool trimFirst,
                bool caseSensitive) {
  if (prefix.empty()) return true;
  std::string t = trimFirst ? trim(text) : text;
  if (caseSensitive) return t.compare(0, prefix.size(), prefix) == 0;
  std::string ut = toUpper(t);
  std::string up = toUpper(prefix);
  return ut.size() >= up.size() && ut.compare(0, up.size(), up) == 0;
}

bool startsWith(const std::string& text, const char* prefix, bool trimFirst, bool caseSensitive) {
  return startsWith(text, std::string(prefix), trimFirst, caseSensitive);
}

bool endsWith(const std::string& text, const std::string& suffix, bool trimFirst,
              bool ignoreCase) {
  std::string t = trimFirst ? trim(text) : text;
  std::string s = suffix;
  if (ignoreCase) {
    t = toUpper(t);
    s = toUpper(s);
  }
  return t.size() > s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

bool endsWith(const std::string& text, const char* suffix, bool trimFirst, bool ignoreCase) {
  return endsWith(text, std::string(suffix), trimFirst, ignoreCase);
}

std::string substringBefore(const std::string& text, const std::string& sep) {
  size_t p = text.find(sep);
  return p == std::string::npos ? text : text.substr(0, p);
}

std::string appendUnlessContains(const std::string& text, const std::string& sep,
                                 const std::string& suffix) {
  if (text.find(sep) != std::string::npos) return text;
  return text + sep + suffix;
}

bool isStringInList(const std::list<std::string>& list, const std::string& s,
                    bool caseSensitive) {
  for (const std::string& item : list) {
    if (caseSensitive ? item == s : strcasecmp(item.c_str(), s.c_str()) == 0) return true;
  }
  return false;
}

bool isStringInArray(const char* const* array, const std::string& s) {
  if (!array) return false;
  for (; *array; ++array)
    if (strcasecmp(*array, s.c_str()) == 0) return true;
  return false;
}

bool matchesAnyPattern(const std::list<std::string>& patterns, const std::string& name,
                       bool caseSensitive) {
  if (patterns.empty()) return false;
  const std::string n = caseSensitive ? name : toLower(name);
  for (const std::string& pattern : patterns) {
    const std::string p = caseSensitive ? pattern : toLower(pattern);
    if (fnmatch(p.c_str(), n.c_str(), 0) == 0) return true;
  }
  return false;
}

bool isEscaped(const std::string& text, size_t pos) {
  if (pos == 0 || text.empty()) return false;
  size_t count = 0;
  for (size_t i = pos; i > 0 && text[i - 1] == '\\'; --i) ++count;
  return (count % 2) == 1;
}

bool isRootUid(uid_t uid) {
  return uid < 5;
}

void tokenize(const std::string& text, const std::string& delimiters,
              std::list<std::string>& out) {
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    size_t end = text.find_first_of(delimiters, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
}

void split(const std::string& delimiters, const std::string& text, std::vector<std::string>& out) {
  std::list<std::string> pieces;
  tokenize(text, delimiters, pieces);
  out.insert(out.end(), pieces.begin(), pieces.end());
}

void splitKeepEmpty(const std::string& delimiters, const std::string& text,
                    std::vector<std::string>& out) {
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void splitAtChar(char c, const std::string& text, std::vector<std::string>& out) {
  splitKeepEmpty(std::string(1, c), text, out);
}

void splitEscaped(const std::string& text, const std::string& delimiters,
                  std::list<std::string>& out, bool keepEmpty) {
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t i = text.find_first_of(delimiters, start);
    // Only the single character before a delimiter decides whether it is escaped.
    while (i != std::string::npos && i > start && text[i - 1] == '\\')
      i = text.find_first_of(delimiters, i + 1);
    std::string piece = text.substr(start, i == std::string::npos ? std::string::npos : i - start);
    if (!piece.empty() || keepEmpty) out.push_back(piece);
    if (i == std::string::npos) return;
    start = i + 1;
  }
}

std::string join(const std::list<std::string>& items, const std::string& sep) {
  return joinImpl(items, sep);
}

std::string join(const std::set<std::string>& items, const std::string& sep) {
  return joinImpl(items, sep);
}

std::string join(const std::vector<std::string>& items, const std::string& sep) {
  return joinImpl(items, sep);
}

std::string joinList(const std::list<std::string>& items) {
  return join(items, ", ");
}

bool appendLimited(std::string& out, const std::string& item, int* count, int max) {
  if (*count >= max) {
    out += kTruncated;
    return false;
  }
  if (*count > 0) out += ", ";
  out += item;
  ++*count;
  return true;
}

std::string joinLimited(const std::list<std::string>& items, int max) {
  return joinLimitedImpl(items, max, [](const std::string& s) { return s; });
}

std::string joinLimited(const std::vector<std::string>& items, int max) {
  return joinLimitedImpl(items, max, [](const std::string& s) { return s; });
}

std::string joinLimited(const std::vector<int>& items, int max) {
  return joinLimitedImpl(items, max, [](int v) { return intToString(v, 10); });
}

std::string escapePrintable(const std::string& s) {
  std::string body;
  body.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '$':
      case '\\':
        body += '\\';
        body += c;
        break;
      case '\n': body += "\\n"; break;
      case '\t': body += "\\t"; break;
      case '\f': body += "\\f"; break;
      case '\r': body += "\\r"; break;
      default:
        if (isprint(static_cast<unsigned char>(c))) {
          body += c;
        } else {
          body += "\\0x";
          body += intToString(static_cast<int>(static_cast<signed char>(c)), 16);
        }
    }
  }
  // Leading and trailing blanks would vanish when the text is read back.
  size_t lead = 0;
  while (lead < body.size() && body[lead] == ' ') ++lead;
  if (lead == body.size()) {
    std::string out;
    for (size_t i = 0; i < lead; ++i) out += "\\ ";
    return out;
  }
  size_t trail = 0;
  while (trail < body.size() && body[body.size() - 1 - trail] == ' ') ++trail;
  std::string out;
  out.reserve(body.size() + lead + trail);
  for (size_t i = 0; i < lead; ++i) out += "\\ ";
  out.append(body, lead, body.size() - lead - trail);
  for (size_t i = 0; i < trail; ++i) out += "\\ ";
  return out;
}

uint8_t getByte(const void* p) {
  return *static_cast<const uint8_t*>(p);
}

void putByte(void* p, uint8_t value) {
  *static_cast<uint8_t*>(p) = value;
}

uint16_t getLE16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void putLE16(void* p, uint16_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t getLE32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void putLE32(void* p, uint32_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

uint16_t getBE16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

void putBE16(void* p, uint16_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value >> 8);
  b[1] = static_cast<uint8_t>(value);
}

uint32_t getBE32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void putBE32(void* p, uint32_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value >> 24);
  b[1] = static_cast<uint8_t>(value >> 16);
  b[2] = static_cast<uint8_t>(value >> 8);
  b[3] = static_cast<uint8_t>(value);
}

void wipeString(std::string& s) {
  detail::wipeStorage(s);
}

void wipeAndDeleteString(std::string* s) {
  if (!s) return;
  wipeString(*s);
  delete s;
}

void wipeMlockString(MlockString& s) {
  detail::wipeStorage(s);
}

}  // namespace vorn

Shredder::~Shredder() {
  vorn::wipeString(m_secret);
}
