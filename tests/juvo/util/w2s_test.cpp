// Byte strings <-> UTF-16: exact unit bytes (cross-checked against Python's
// codecs), byte orders, widening, narrowing, swapping, the hex listing and the
// buffer tests.
#include "juvo/util/include/w2s.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/strutil.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

typedef std::vector<uint8_t> Bytes;

using vorn::hostIsBigEndian;
using wire_testing::hexOf;

// The bytes of a string of units as they lie in memory, in hex.
std::string memoryHex(const vorn::UString16& s) { return hexOf(s.data(), 2 * s.size()); }

// The block of A2U up to and including its 0 unit, as bytes.
Bytes blockBytes(const char* s, int order) {
  unichar* block = A2U(s, order);
  size_t n = 0;
  while (block[n] != 0) ++n;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(block);
  Bytes out(p, p + 2 * (n + 1));
  std::free(block);
  return out;
}

// Python's UTF-16 little- and big-endian encodings of the UTF-8 text, in hex,
// with every character outside the Basic Multilingual Plane left out (a
// four-byte sequence yields no unit). Surrogates encoded on their own pass
// through as single units.
struct PythonUtf16 {
  std::string le;
  std::string be;
};

PythonUtf16 pythonUtf16Hex(const std::string& utf8) {
  const std::string cmd =
      "python3 -S -c \"import sys; s = bytes.fromhex(sys.argv[1]).decode('utf-8', 'surrogatepass'); "
      "s = ''.join(c for c in s if ord(c) < 0x10000); "
      "print(s.encode('utf-16-le', 'surrogatepass').hex()); "
      "print(s.encode('utf-16-be', 'surrogatepass').hex())\" '" +
      hexOf(utf8.data(), utf8.size()) + "'";
  PythonUtf16 result{"<python failed>", "<python failed>"};
  const std::string out = vorn_test::commandOutput(cmd);
  const size_t nl = out.find('\n');
  if (nl == std::string::npos || out.empty() || out.back() != '\n') return result;
  result.le = out.substr(0, nl);
  result.be = out.substr(nl + 1, out.size() - nl - 2);
  return result;
}

class AgainstPython : public ::testing::TestWithParam<const char*> {};

TEST_P(AgainstPython, ToUnicodeGivesTheSameBytes) {
  const std::string text = GetParam();
  const PythonUtf16 expected = pythonUtf16Hex(text);
  EXPECT_EQ(memoryHex(vorn::toUnicode(text.c_str(), 0)), expected.le) << text;
  EXPECT_EQ(memoryHex(vorn::toUnicode(text.c_str(), 1)), expected.be) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Utf16, AgainstPython,
    ::testing::Values("", "A", "Administrator", "user@EXAMPLE.COM", "caf\xC3\xA9",
                      "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen", "\xE2\x82\xAC" "100",
                      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // Cyrillic
                      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",              // CJK
                      "\xEF\xBF\xBF\xC2\x80\x7F",                          // range ends
                      "\xED\xA0\x80",                                      // a surrogate on its own
                      "smile \xF0\x9F\x98\x80 please",                     // four-byte sequence
                      "\xF0\x9F\x98\x80\xF0\x9F\x98\x81",                  // only four-byte sequences
                      "\xC3\xA9\xF0\x90\x80\x80\xE2\x82\xAC"));

TEST(A2U, EmptyStringIsOneZeroUnit) {
  EXPECT_EQ(blockBytes("", 0), Bytes({0x00, 0x00}));
  EXPECT_TRUE(vorn::toUnicode("", 0).empty());
}

TEST(A2U, UnitsAreLaidOutByteByByteInTheAskedOrder) {
  EXPECT_EQ(blockBytes("\xC3\xA9", 0), Bytes({0xE9, 0x00, 0x00, 0x00}));
  EXPECT_EQ(blockBytes("\xC3\xA9", 1), Bytes({0x00, 0xE9, 0x00, 0x00}));
  // Any order but 1 is little-endian, the host's own code 2 included.
  EXPECT_EQ(blockBytes("\xC3\xA9", 2), Bytes({0xE9, 0x00, 0x00, 0x00}));
  EXPECT_EQ(blockBytes("\xC3\xA9", -1), Bytes({0xE9, 0x00, 0x00, 0x00}));
}

TEST(A2U, LeadByteBeforeTheTerminatorStillEndsWithAZeroUnit) {
  // The lead byte takes the terminating 0 as its continuation byte.
  EXPECT_EQ(blockBytes("A\xC3", 0), Bytes({0x41, 0x00, 0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(blockBytes("\xE2\x82", 0), Bytes({0x80, 0x20, 0x00, 0x00}));
  EXPECT_EQ(vorn::toUnicode("A\xE2", 0), vorn::UString16({0x0041}));
}

TEST(WidenToUnicode, BytesAreSignExtended) {
  const vorn::UString16 le = vorn::widenToUnicode("A\xE9", 0);
  ASSERT_EQ(le.size(), 2u);
  EXPECT_EQ(memoryHex(le), "4100e9ff");
  if (!hostIsBigEndian()) {
    EXPECT_EQ(le[1], 0xFFE9);
  }

  const vorn::UString16 be = vorn::widenToUnicode("A\xE9", 1);
  EXPECT_EQ(memoryHex(be), "0041ffe9");
  if (!hostIsBigEndian()) {
    EXPECT_EQ(be[1], 0xE9FF);
  }

  // Other order values leave the produced units alone.
  const vorn::UString16 other = vorn::widenToUnicode("\xE9", 2);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0], 0xFFE9);
  EXPECT_EQ(vorn::widenToUnicode(std::string("\x00\x7F\x80", 3), 0),
            hostIsBigEndian() ? vorn::UString16({0x0000, 0x7F00, 0x80FF})
                              : vorn::UString16({0x0000, 0x007F, 0xFF80}));
}

TEST(SwapUnicode, ExchangesBytesOnlyForOrderOne) {
  const vorn::UString16 s = {0x1234, 0x00E9};
  EXPECT_EQ(vorn::swapUnicode(s, 1), vorn::UString16({0x3412, 0xE900}));
  EXPECT_EQ(vorn::swapUnicode(s, 0), s);
  EXPECT_EQ(vorn::swapUnicode(s, 2), s);
  EXPECT_TRUE(vorn::swapUnicode(vorn::UString16(), 1).empty());
}

TEST(NarrowUnicode, KeepsTheLowByte) {
  EXPECT_EQ(vorn::narrowUnicode({0x00E9}), "\xE9");
  EXPECT_EQ(vorn::narrowUnicode({0x20AC}), "\xAC");
  EXPECT_EQ(vorn::narrowUnicode({0x0041, 0x0000, 0xFF42}), std::string("A\0B", 3));
  // Widening and narrowing give any byte string back.
  const std::string all("\x00\x01\x7F\x80\xFF", 5);
  EXPECT_EQ(vorn::narrowUnicode(vorn::widenToUnicode(all, 2)), all);
}

TEST(HexDumpString, SeventeenBytesOnTheFirstLineThenSixteen) {
  std::vector<uint8_t> bytes(34);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(vorn::hexDumpString(bytes.data(), 18),
            "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0\nB1 ");
  EXPECT_EQ(vorn::hexDumpString(bytes.data(), 34),
            "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0\n"
            "B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0\n"
            "C1 ");
  const uint8_t one[] = {0x0F};
  EXPECT_EQ(vorn::hexDumpString(one, 1), "0F ");
  EXPECT_EQ(vorn::hexDumpString(one, 0), "");
}

TEST(BufferTests, NullOrEmptyAndZeroBuffers) {
  EXPECT_TRUE(IsNullOrEmpty(nullptr));
  EXPECT_TRUE(IsNullOrEmpty(""));
  EXPECT_FALSE(IsNullOrEmpty(" "));

  const uint8_t zeros[4] = {0, 0, 0, 0};
  const uint8_t lastSet[4] = {0, 0, 0, 1};
  EXPECT_TRUE(IsZeroBuffer(nullptr, 8));
  EXPECT_TRUE(IsZeroBuffer(zeros, 4));
  EXPECT_FALSE(IsZeroBuffer(lastSet, 4));
  EXPECT_TRUE(IsZeroBuffer(lastSet, 3));
  EXPECT_TRUE(IsZeroBuffer(lastSet, 0));
}

}  // namespace

namespace {

// UTF-8 names and their UTF-16 units: the wire form of SMB names.
struct Utf16Case {
  const char* utf8;
  std::vector<uint16_t> units;
};

TEST(Utf16Names, RoundTripsThroughTheWireUnits) {
  const Utf16Case cases[] = {
      {"", {}},
      {"report.txt", {'r', 'e', 'p', 'o', 'r', 't', '.', 't', 'x', 't'}},
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", {0x0141, 0x00F3, 'd', 0x017A}},    // Polish city name
      {"\xe2\x82\xac" "1", {0x20AC, '1'}},                                   // euro sign
      {"a\xf0\x9f\x98\x80" "b", {'a', 0xD83D, 0xDE00, 'b'}},                 // U+1F600, a pair
      {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},                                // U+10FFFF
  };
  for (const Utf16Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const vorn::UString16 units = vorn::utf8ToUtf16(c.utf8);
    EXPECT_EQ(vorn::UString16(c.units.begin(), c.units.end()), units);
    EXPECT_EQ(std::string(c.utf8), vorn::utf16ToUtf8(units));
  }
}

TEST(Utf16Names, BmpTextGivesTheUnitsOfToUnicode) {
  for (const char* s : {"plain", "h\xc3\xa9llo \xe2\x82\xac", "\xc5\x81"}) {
    EXPECT_EQ(vorn::toUnicode(s, 0), vorn::utf8ToUtf16(s));
  }
}

TEST(Utf16Names, DifferentNamesStayDifferent) {
  // The low byte of U+0141 is 0x41: a byte-narrowing decoder read it as "A".
  const vorn::UString16 l = vorn::utf8ToUtf16("\xc5\x81");
  EXPECT_NE(vorn::utf16ToUtf8(l), "A");
  EXPECT_NE(vorn::utf8ToUtf16("A"), l);
}

TEST(Utf16Names, LoneSurrogatesBecomeReplacementCharacters) {
  const vorn::UString16 units = {0xD83D, 'x', 0xDE00};
  EXPECT_EQ("\xef\xbf\xbdx\xef\xbf\xbd", vorn::utf16ToUtf8(units));
  const vorn::UString16 trailingHigh = {'a', 0xD800};
  EXPECT_EQ("a\xef\xbf\xbd", vorn::utf16ToUtf8(trailingHigh));
}

TEST(Utf16Names, DecodingStopsAtTheFirstZeroUnit) {
  const vorn::UString16 units = {'a', 'b', 0, 'c'};
  EXPECT_EQ("ab", vorn::utf16ToUtf8(units));
}

}  // namespace
