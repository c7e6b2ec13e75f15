// The string utilities: formatting, case, tests, splitting and joining, the
// printable escape, byte order and the wiping of secret strings.
#include "juvo/util/include/strutil.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

// ---- Release observer ------------------------------------------------------
// The global allocation functions of this program are replaced so that a test
// can look at a block's bytes at the moment it is handed back to the heap.

namespace {
std::atomic<const void*> gWatched{nullptr};
size_t gWatchedLen = 0;
std::atomic<int> gWatchedVerdict{-1};  // -1 not released, 0 bytes left, 1 all zero

void observeRelease(void* p) {
  if (p == nullptr || p != gWatched.load()) return;
  const unsigned char* b = static_cast<const unsigned char*>(p);
  bool zero = true;
  for (size_t i = 0; i < gWatchedLen; ++i)
    if (b[i] != 0) zero = false;
  gWatchedVerdict = zero ? 1 : 0;
  gWatched = nullptr;
}

void watch(const void* p, size_t len) {
  gWatchedLen = len;
  gWatchedVerdict = -1;
  gWatched = p;
}

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { observeRelease(p); std::free(p); }
void operator delete[](void* p) noexcept { observeRelease(p); std::free(p); }
void operator delete(void* p, std::size_t) noexcept { observeRelease(p); std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { observeRelease(p); std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { observeRelease(p); std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { observeRelease(p); std::free(p); }

namespace {

using namespace vorn;

const char kSecret[] = "correct horse battery staple";  // longer than the inline buffer

// ---- Formatting and conversion --------------------------------------------

TEST(Format, CutsAt511Characters) {
  struct {
    size_t in;
    size_t out;
  } cases[] = {{0, 0}, {10, 10}, {511, 511}, {512, 511}, {600, 511}};
  for (const auto& c : cases) {
    std::string arg(c.in, 'x');
    std::string r = format("%s", arg.c_str());
    EXPECT_EQ(std::string(c.out, 'x'), r) << c.in;
  }
  EXPECT_EQ("a-7-ff", format("%s-%d-%x", "a", 7, 255));
}

TEST(NumberText, IntBases) {
  struct {
    int v;
    int base;
    const char* text;
  } cases[] = {{255, 16, "ff"}, {8, 8, "10"}, {-1, 16, "ffffffff"}, {-5, 10, "-5"},
               {10, 2, "10"},   {10, 0, "10"}, {INT_MIN, 10, "-2147483648"}, {-1, 8, "37777777777"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, intToString(c.v, c.base)) << c.v << " " << c.base;
}

TEST(NumberText, UintBases) {
  struct {
    unsigned v;
    int base;
    const char* text;
  } cases[] = {{4294967295u, 10, "4294967295"}, {255, 8, "377"}, {255, 16, "ff"}, {7, 3, "7"}, {0, 16, "0"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, uintToString(c.v, c.base)) << c.v << " " << c.base;
}

TEST(NumberText, Uint64Bases) {
  struct {
    uint64_t v;
    int base;
    const char* text;
  } cases[] = {{UINT64_MAX, 10, "18446744073709551615"},
               {UINT64_MAX, 16, "ffffffffffffffff"},
               {UINT64_MAX, 8, "1777777777777777777777"},
               {0x100000000ull, 16, "100000000"},
               {0, 10, "0"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, uint64ToString(c.v, c.base)) << c.v << " " << c.base;
}

TEST(NumberText, DoubleAndToString) {
  EXPECT_EQ("1.500000", doubleToString(1.5));
  EXPECT_EQ("-0.250000", doubleToString(-0.25));
  std::string huge = doubleToString(1e300);
  EXPECT_EQ(63u, huge.size());
  char full[400];
  snprintf(full, sizeof full, "%f", 1e300);
  EXPECT_EQ(std::string(full, 63), huge);
  EXPECT_EQ("-42", toString(-42));
  EXPECT_EQ("0", toString(0));
}

TEST(Atoui, BasesAndWrap) {
  struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"0x10", 16},         {"010", 8},          {"10", 10},
               {"4294967296", 0},    {"4294967297", 1},   {"-1", 4294967295u},
               {"  12abc", 12},      {"", 0},             {"0XfF", 255}};
  for (const auto& c : cases) EXPECT_EQ(c.value, atoui(c.text)) << c.text;
}

TEST(TimeToString, CtimeTextWithoutNewline) {
  setenv("TZ", "UTC", 1);
  tzset();
  time_t t = 0;
  EXPECT_EQ("Thu Jan  1 00:00:00 1970", timeToString(&t));
  time_t far = std::numeric_limits<time_t>::max();
  EXPECT_EQ("ctime_r failed", timeToString(&far));
}

TEST(BoolToString, StaticTexts) {
  EXPECT_EQ("true", boolToString(true));
  EXPECT_EQ("false", boolToString(false));
  EXPECT_EQ(&boolToString(true), &boolToString(true));
}

TEST(HexAndPrintable, Cases) {
  EXPECT_EQ("00ff1061", toHexString(std::string("\x00\xff\x10" "a", 4)));
  EXPECT_EQ("", toHexString(""));
  EXPECT_TRUE(isPrintable(""));
  EXPECT_TRUE(isPrintable("abc ~"));
  EXPECT_FALSE(isPrintable("a\tb"));
  EXPECT_FALSE(isPrintable("\x80"));
  EXPECT_EQ("abc", printableOrHex("abc"));
  EXPECT_EQ("610a", printableOrHex("a\n"));
}

TEST(IsNumeric, Cases) {
  EXPECT_TRUE(isNumeric("0123"));
  EXPECT_FALSE(isNumeric(""));
  EXPECT_FALSE(isNumeric("-1"));
  EXPECT_FALSE(isNumeric(" 1"));
  EXPECT_FALSE(isNumeric("1a"));
}

// ---- Case -------------------------------------------------------------------

TEST(Case, OnlyAsciiLettersChange) {
  for (int b = 0; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    char up = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
    char low = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
    EXPECT_EQ(std::string(1, up), toUpper(s)) << b;
    EXPECT_EQ(std::string(1, low), toLower(s)) << b;
  }
  EXPECT_EQ("\xE4\xC4" "ABC\xFF", toUpper("\xE4\xC4" "aBc\xFF"));
  EXPECT_EQ("\xE4\xC4" "abc\xFF", toLower("\xE4\xC4" "aBc\xFF"));
  EXPECT_EQ("", toUpper(""));
  std::string withNul("a\0b", 3);
  EXPECT_EQ(std::string("A\0B", 3), toUpper(withNul));
}

TEST(Case, SixteenBitUnits) {
  UString16 w;
  const uint16_t units[] = {'a', 'Z', 0x00E4, 0x00C4, 0x0161, 0x0430, 0xFF41, 0x0100 + 'a', '1'};
  for (uint16_t u : units) w.push_back(u);
  UString16 up = toUpperW(w);
  UString16 low = toLowerW(w);
  ASSERT_EQ(w.size(), up.size());
  EXPECT_EQ('A', up[0]);
  EXPECT_EQ('Z', up[1]);
  EXPECT_EQ('a', low[0]);
  EXPECT_EQ('z', low[1]);
  for (size_t i = 2; i < w.size(); ++i) {
    EXPECT_EQ(w[i], up[i]) << i;
    EXPECT_EQ(w[i], low[i]) << i;
  }
}

TEST(Trim, SixCharacters) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {" \t\n\r\v\f", ""},
               {" \t\v\f", ""},
               {"  a b  ", "a b"},
               {"\va\f", "a"},
               {"\ra\n", "a"},
               {"\xA0" "a", "\xA0" "a"},  // not one of the six
               {"a", "a"}};
  for (const auto& c : cases) EXPECT_EQ(c.out, trim(c.in)) << c.in;
}

TEST(ContainsIgnoreCase, Cases) {
  EXPECT_TRUE(containsIgnoreCase("Hello World", "WORLD"));
  EXPECT_TRUE(containsIgnoreCase("Hello World", std::string("lo w")));
  EXPECT_FALSE(containsIgnoreCase("Hello", "x"));
  EXPECT_TRUE(containsIgnoreCase("Hello", ""));
}

struct PrefixCase {
  const char* label;
  const char* text;
  const char* prefix;
  bool trimFirst;
  bool caseSensitive;
  bool expected;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" / \"" << c.prefix << "\" trim " << c.trimFirst << " case " << c.caseSensitive;
}

class StartsWithTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(StartsWithTest, BothOverloads) {
  const PrefixCase& c = GetParam();
  EXPECT_EQ(c.expected, startsWith(c.text, c.prefix, c.trimFirst, c.caseSensitive));
  EXPECT_EQ(c.expected, startsWith(std::string(c.text), std::string(c.prefix), c.trimFirst, c.caseSensitive));
}

INSTANTIATE_TEST_SUITE_P(Table, StartsWithTest, ::testing::Values(
    PrefixCase{"trimmed_ignoring_case", "  pam-unix", "PAM-", true, false, true},
    PrefixCase{"trimmed_case_sensitive", "  pam-unix", "PAM-", true, true, false},
    PrefixCase{"untrimmed", "  pam-unix", "pam-", false, true, false},  // not trimmed
    PrefixCase{"trimmed_same_case", "  pam-unix", "pam-", true, true, true},
    PrefixCase{"whole_text", "pam-unix", "pam-unix", false, true, true},
    PrefixCase{"text_shorter", "pam", "pam-", false, true, false},
    PrefixCase{"text_shorter_ignoring_case", "pam", "PAM-", false, false, false},
    PrefixCase{"empty_prefix", "abc", "", false, true, true},
    PrefixCase{"empty_both", "", "", true, false, true},
    PrefixCase{"empty_text", "", "a", false, true, false}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.label); });

class EndsWithTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(EndsWithTest, BothOverloads) {
  const PrefixCase& c = GetParam();  // caseSensitive holds ignoreCase here
  EXPECT_EQ(c.expected, endsWith(c.text, c.prefix, c.trimFirst, c.caseSensitive));
  EXPECT_EQ(c.expected, endsWith(std::string(c.text), std::string(c.prefix), c.trimFirst, c.caseSensitive));
}

INSTANTIATE_TEST_SUITE_P(Table, EndsWithTest, ::testing::Values(
    PrefixCase{"domain_suffix", "host.example.local", ".local", false, false, true},
    PrefixCase{"equal_strings", ".local", ".local", false, false, false},  // equal strings
    PrefixCase{"lone_slash", "/", "/", false, false, false},
    PrefixCase{"ignoring_case", "HOST.LOCAL", ".local", false, true, true},
    PrefixCase{"case_sensitive", "HOST.LOCAL", ".local", false, false, false},
    PrefixCase{"trimmed", "host.local  ", ".local", true, false, true},
    PrefixCase{"untrimmed", "host.local  ", ".local", false, false, false},
    PrefixCase{"equal_after_trim", "  .local  ", ".local", true, false, false},  // equal after trimming
    PrefixCase{"empty_suffix", "abc", "", false, false, true},
    PrefixCase{"empty_both", "", "", false, false, false},
    PrefixCase{"text_shorter", "cal", ".local", false, false, false}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.label); });

TEST(SubstringBefore, Cases) {
  EXPECT_EQ("user", substringBefore("user@REALM@X", "@"));
  EXPECT_EQ("user", substringBefore("user", "@"));
  EXPECT_EQ("a", substringBefore("a::b", "::"));
  EXPECT_EQ("", substringBefore("@x", "@"));
}

TEST(AppendUnlessContains, Cases) {
  EXPECT_EQ("host.example.com", appendUnlessContains("host", ".", "example.com"));
  EXPECT_EQ("host.x", appendUnlessContains("host.x", ".", "example.com"));
}

TEST(Membership, ListAndArray) {
  std::list<std::string> list = {"Alpha", "beta"};
  EXPECT_TRUE(isStringInList(list, "Alpha", true));
  EXPECT_FALSE(isStringInList(list, "alpha", true));
  EXPECT_TRUE(isStringInList(list, "ALPHA", false));
  EXPECT_FALSE(isStringInList(list, "gamma", false));
  EXPECT_FALSE(isStringInList(std::list<std::string>(), "x", false));

  const char* array[] = {"Foo", "bar", nullptr};
  EXPECT_TRUE(isStringInArray(array, "FOO"));
  EXPECT_TRUE(isStringInArray(array, "bar"));
  EXPECT_FALSE(isStringInArray(array, "baz"));
  EXPECT_FALSE(isStringInArray(nullptr, "Foo"));
}

TEST(MatchesAnyPattern, Cases) {
  std::list<std::string> domains = {"*.example.com"};
  EXPECT_TRUE(matchesAnyPattern(domains, "Host.EXAMPLE.com", false));
  EXPECT_FALSE(matchesAnyPattern(domains, "Host.EXAMPLE.com", true));
  EXPECT_TRUE(matchesAnyPattern(domains, "host.example.com", true));
  EXPECT_FALSE(matchesAnyPattern(std::list<std::string>(), "x", false));
  std::list<std::string> several = {"root", "h?st", "[A-C]*"};
  EXPECT_TRUE(matchesAnyPattern(several, "host", true));
  EXPECT_TRUE(matchesAnyPattern(several, "bob", false));  // pattern lower-cased too
  EXPECT_FALSE(matchesAnyPattern(several, "bob", true));
  EXPECT_FALSE(matchesAnyPattern(several, "hoost", false));
  std::list<std::string> slash = {"a*b"};
  EXPECT_TRUE(matchesAnyPattern(slash, "a/x/b", true));  // no flags: '*' crosses '/'
}

TEST(IsEscaped, Cases) {
  struct {
    const char* text;
    size_t pos;
    bool escaped;
  } cases[] = {{"\\,x", 1, true},         // one backslash at the start
               {"\\\\,x", 2, false},      // two at the start
               {"a\\\\\\,", 4, true},     // three after another character
               {"", 0, false},
               {"abc", 0, false},
               {"a,", 1, false},
               {"a\\\\,", 3, false}};
  for (const auto& c : cases) EXPECT_EQ(c.escaped, isEscaped(c.text, c.pos)) << c.text << " @" << c.pos;
}

TEST(IsRootUid, BelowFive) {
  EXPECT_TRUE(isRootUid(0));
  EXPECT_TRUE(isRootUid(4));
  EXPECT_FALSE(isRootUid(5));
  EXPECT_FALSE(isRootUid(65534));
}

// ---- Splitting and joining ---------------------------------------------------

typedef std::vector<std::string> Pieces;

TEST(Tokenize, SkipsEmptyRunsAndAppends) {
  std::list<std::string> out = {"kept"};
  tokenize(",a,,b;c,", ",;", out);
  EXPECT_EQ((std::list<std::string>{"kept", "a", "b", "c"}), out);
  std::list<std::string> none;
  tokenize(",,,", ",", none);
  tokenize("", ",", none);
  EXPECT_TRUE(none.empty());
}

TEST(Split, Cases) {
  struct {
    const char* delims;
    const char* text;
    Pieces skip;
    Pieces keep;
  } cases[] = {
      {",", "a,,b", {"a", "b"}, {"a", "", "b"}},
      {",", "", {}, {""}},
      {",", "a,", {"a"}, {"a", ""}},
      {",", ",a", {"a"}, {"", "a"}},
      {",;", "a;b,c", {"a", "b", "c"}, {"a", "b", "c"}},
      {",", "abc", {"abc"}, {"abc"}},
  };
  for (const auto& c : cases) {
    Pieces skip, keep;
    split(c.delims, c.text, skip);
    splitKeepEmpty(c.delims, c.text, keep);
    EXPECT_EQ(c.skip, skip) << c.text;
    EXPECT_EQ(c.keep, keep) << c.text;
  }
}

TEST(SplitAtChar, KeepsEmptyPieces) {
  Pieces out;
  splitAtChar(':', "a::b", out);
  EXPECT_EQ((Pieces{"a", "", "b"}), out);
  Pieces empty;
  splitAtChar(':', "", empty);
  EXPECT_EQ((Pieces{""}), empty);
}

TEST(SplitEscaped, Cases) {
  struct {
    const char* text;
    bool keepEmpty;
    std::list<std::string> pieces;
  } cases[] = {
      {"a\\,b,c", false, {"a\\,b", "c"}},        // escaped comma kept, backslash included
      {"a\\\\,b", false, {"a\\\\,b"}},           // only the one character before counts
      {"a,,b", false, {"a", "b"}},
      {"a,,b", true, {"a", "", "b"}},
      {",a", true, {"", "a"}},
      {"a,", true, {"a", ""}},
      {"a,", false, {"a"}},
      {"", true, {}},                             // empty input appends nothing
      {"\\,", false, {"\\,"}},
      {"a\\,,b", false, {"a\\,", "b"}},
      {",", true, {"", ""}},
  };
  for (const auto& c : cases) {
    std::list<std::string> out;
    splitEscaped(c.text, ",", out, c.keepEmpty);
    EXPECT_EQ(c.pieces, out) << c.text << " keepEmpty " << c.keepEmpty;
  }
}

TEST(Join, ListsAndSets) {
  EXPECT_EQ("a-b-c", join(std::list<std::string>{"a", "b", "c"}, "-"));
  EXPECT_EQ("a,b", join(std::set<std::string>{"b", "a"}, ","));
  EXPECT_EQ("", join(std::list<std::string>(), ","));
  EXPECT_EQ("", join(std::set<std::string>(), ","));
  EXPECT_EQ("a, b", joinList({"a", "b"}));
  EXPECT_EQ("a", joinList({"a"}));
}

TEST(JoinLimited, Cases) {
  const std::list<std::string> three = {"a", "b", "c"};
  struct {
    int max;
    const char* text;
  } cases[] = {{2, "a, b,...<truncated>"}, {0, ",...<truncated>"}, {1, "a,...<truncated>"},
               {3, "a, b, c"},             {5, "a, b, c"},          {-1, ",...<truncated>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, joinLimited(three, c.max)) << c.max;
    EXPECT_EQ(c.text, joinLimited(std::vector<std::string>(three.begin(), three.end()), c.max)) << c.max;
  }
  EXPECT_EQ("", joinLimited(std::list<std::string>(), 2));
  EXPECT_EQ("", joinLimited(std::vector<std::string>(), 0));
  EXPECT_EQ("1, -2,...<truncated>", joinLimited(std::vector<int>{1, -2, 3}, 2));
  EXPECT_EQ("", joinLimited(std::vector<int>(), 0));
}

TEST(EscapePrintable, Cases) {
  struct {
    std::string in;
    const char* out;
  } cases[] = {
      {" a$b ", "\\ a\\$b\\ "},
      {"a\\b", "a\\\\b"},
      {"\n\t\f\r", "\\n\\t\\f\\r"},
      {"\x01", "\\0x1"},
      {"\x80", "\\0xffffff80"},
      {"\x7f", "\\0x7f"},
      {"\v", "\\0xb"},
      {std::string("\0", 1), "\\0x0"},
      {"   ", "\\ \\ \\ "},
      {" ", "\\ "},
      {"  a  ", "\\ \\ a\\ \\ "},
      {"a b", "a b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, escapePrintable(c.in)) << c.in;
}

// ---- Byte order ------------------------------------------------------------

TEST(ByteOrder, StoresWriteExactBytesUnaligned) {
  unsigned char buf[7];
  std::memset(buf, 0xAA, sizeof buf);
  putLE16(buf + 1, 0x1234);
  const unsigned char le16[7] = {0xAA, 0x34, 0x12, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(le16, buf, 7));

  std::memset(buf, 0xAA, sizeof buf);
  putBE16(buf + 1, 0x1234);
  const unsigned char be16[7] = {0xAA, 0x12, 0x34, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(be16, buf, 7));

  std::memset(buf, 0xAA, sizeof buf);
  putLE32(buf + 1, 0x89ABCDEF);
  const unsigned char le32[7] = {0xAA, 0xEF, 0xCD, 0xAB, 0x89, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(le32, buf, 7));

  std::memset(buf, 0xAA, sizeof buf);
  putBE32(buf + 1, 0x89ABCDEF);
  const unsigned char be32[7] = {0xAA, 0x89, 0xAB, 0xCD, 0xEF, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(be32, buf, 7));

  std::memset(buf, 0xAA, sizeof buf);
  putByte(buf + 3, 0x5C);
  const unsigned char one[7] = {0xAA, 0xAA, 0xAA, 0x5C, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(one, buf, 7));
}

TEST(ByteOrder, LoadsReadExactBytesUnaligned) {
  const unsigned char buf[6] = {0x00, 0x78, 0x56, 0x34, 0x12, 0xFF};
  EXPECT_EQ(0x78u, getByte(buf + 1));
  EXPECT_EQ(0x5678u, getLE16(buf + 1));
  EXPECT_EQ(0x7856u, getBE16(buf + 1));
  EXPECT_EQ(0x12345678u, getLE32(buf + 1));
  EXPECT_EQ(0x78563412u, getBE32(buf + 1));
  EXPECT_EQ(0xFF123456u, getLE32(buf + 2));
  EXPECT_EQ(0x12FFu, getBE16(buf + 4));
}

TEST(ByteOrder, RoundTripsHighValues) {
  unsigned char buf[4];
  putLE16(buf, 0xFFFE);
  EXPECT_EQ(0xFFFEu, getLE16(buf));
  putBE16(buf, 0x8001);
  EXPECT_EQ(0x8001u, getBE16(buf));
  putLE32(buf, 0xFFFFFFFEu);
  EXPECT_EQ(0xFFFFFFFEu, getLE32(buf));
  putBE32(buf, 0x80000001u);
  EXPECT_EQ(0x80000001u, getBE32(buf));
}

// ---- Secret wiping -----------------------------------------------------------

TEST(WipeString, ZeroesTheStorageBeforeItsRelease) {
  std::string s(kSecret);
  watch(s.data(), s.capacity());
  wipeString(s);
  EXPECT_EQ(1, gWatchedVerdict.load());
  EXPECT_TRUE(s.empty());
}

TEST(WipeString, ZeroesCharactersLeftBeyondTheSize) {
  std::string s(kSecret);
  s.resize(4);  // the rest of the secret still lies in the storage
  watch(s.data(), s.capacity());
  wipeString(s);
  EXPECT_EQ(1, gWatchedVerdict.load());
}

TEST(WipeString, ObserverSeesAnUnwipedRelease) {
  // The observer itself: a plain release leaves the bytes in place.
  std::string* s = new std::string(kSecret);
  watch(s->data(), s->size());
  s->clear();
  s->shrink_to_fit();
  EXPECT_EQ(0, gWatchedVerdict.load());
  delete s;
}

TEST(WipeString, ShortStringIsZeroedInPlace) {
  std::string s("pw");
  const char* inlineBuffer = s.data();
  wipeString(s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(0, std::memcmp(inlineBuffer, "\0\0", 2));
}

TEST(WipeAndDeleteString, WipesThenDeletes) {
  wipeAndDeleteString(nullptr);
  std::string* s = new std::string(kSecret);
  watch(s->data(), s->capacity());
  wipeAndDeleteString(s);
  EXPECT_EQ(1, gWatchedVerdict.load());
}

TEST(SecretGuard, WipesWhenTheScopeEnds) {
  std::string s(kSecret);
  watch(s.data(), s.capacity());
  {
    SecretGuard guard(s);
    EXPECT_EQ(kSecret, s);  // untouched while the scope lasts
    EXPECT_EQ(-1, gWatchedVerdict.load());
  }
  EXPECT_EQ(1, gWatchedVerdict.load());
  EXPECT_TRUE(s.empty());
}

TEST(SecretGuard, WipesWhenAnExceptionLeavesTheScope) {
  std::string s(kSecret);
  watch(s.data(), s.capacity());
  try {
    SecretGuard guard(s);
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(1, gWatchedVerdict.load());
  EXPECT_TRUE(s.empty());
}

TEST(Shredder, WipesAtLastRelease) {
  boost::shared_ptr<Shredder> first(new Shredder(kSecret));
  boost::shared_ptr<Shredder> second = first;
  EXPECT_EQ(kSecret, first->str());
  watch(first->str().data(), first->str().capacity());
  first.reset();
  EXPECT_EQ(-1, gWatchedVerdict.load());  // still held
  EXPECT_EQ(kSecret, second->str());
  second.reset();
  EXPECT_EQ(1, gWatchedVerdict.load());
}

TEST(Shredder, CopyHoldsItsOwnSecret) {
  Shredder original(kSecret);
  boost::shared_ptr<Shredder> copy(new Shredder(original));
  EXPECT_EQ(kSecret, copy->str());
  EXPECT_NE(original.str().data(), copy->str().data());
}

// An allocator that records whether every byte was zero when a block came back.
template <class T>
struct CheckingAlloc {
  typedef T value_type;
  static int* verdict;
  CheckingAlloc() = default;
  template <class U>
  CheckingAlloc(const CheckingAlloc<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) {
    bool zero = true;
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != T()) zero = false;
    if (verdict) *verdict = zero ? 1 : 0;
    std::free(p);
  }
  bool operator==(const CheckingAlloc&) const { return true; }
  bool operator!=(const CheckingAlloc&) const { return false; }
};
template <class T>
int* CheckingAlloc<T>::verdict = nullptr;

TEST(WipeMlockString, WipingStepZeroesWholeBlock) {
  typedef std::basic_string<char, std::char_traits<char>, CheckingAlloc<char> > Checked;
  int verdict = -1;
  CheckingAlloc<char>::verdict = &verdict;
  {
    Checked s(kSecret);
    s.resize(6);
    detail::wipeStorage(s);
    EXPECT_EQ(1, verdict);
    EXPECT_TRUE(s.empty());
  }
  CheckingAlloc<char>::verdict = nullptr;
}

TEST(WipeMlockString, EmptiesTheLockedString) {
  MlockString s(kSecret);
  EXPECT_EQ(std::string(kSecret), s.c_str());
  wipeMlockString(s);
  EXPECT_TRUE(s.empty());
  EXPECT_LT(s.capacity(), sizeof kSecret);  // the heap block was dropped
  s = "again";  // still usable
  EXPECT_EQ(std::string("again"), s.c_str());
}

TEST(MlockAlloc, BlocksComeFromAndGoBackToTheLockedHeap) {
  void* p = mlock_calloc(4, 8);
  ASSERT_NE(nullptr, p);
  const unsigned char zeros[32] = {0};
  EXPECT_EQ(0, std::memcmp(zeros, p, 32));
  mlock_free(p);
  mlock_free(nullptr);
  MlockAlloc<char> a;
  char* c = a.allocate(100);
  ASSERT_NE(nullptr, c);
  a.deallocate(c, 100);
  EXPECT_TRUE(MlockAlloc<char>() == MlockAlloc<int>());
}

}  // namespace
