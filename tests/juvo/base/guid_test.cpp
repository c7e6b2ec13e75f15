// GUID text forms, the GUID list, object identifiers and Ethernet addresses.
#include "juvo/base/include/guid.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::fixtureDir;
using wire_testing::hexOf;

// The little-endian byte form of a hyphenated GUID as Python's uuid module
// gives it, in hex.
std::string pythonBytesLe(const std::string& text) {
  // The text is pasted into a Python string inside a shell command, so it must hold nothing but
  // hex digits and hyphens. Writing to stdout directly, rather than with print, leaves no newline
  // at the end, and a good answer is exactly 32 characters.
  return vorn_test::commandOutput("python3 -c \"import sys, uuid; sys.stdout.write(uuid.UUID('" + text +
                                  "').bytes_le.hex())\"");
}

// Reads any plain text form and writes the bytes back as hex in storage order, so that two
// different spellings of a GUID can be compared as strings.
std::string guidHexFromText(const std::string& text) {
  unsigned char g[16];
  vorn::guidFromString(text, g);
  return vorn::guidToHex(g);
}

// Expects fn to throw vorn::BadDataException (the class itself) with code 0
// and exactly this message.
template <class Fn>
void expectBadData(Fn fn, const std::string& message) {
  const auto e = vorn_test::caught<vorn::BadDataException>(fn);
  // Guards the accesses to e below, which need a caught exception. The assertion leaves this
  // helper only, so a caller looping over bad texts goes on with the next one.
  ASSERT_TRUE(e.has_value()) << "no exception, expected \"" << message << "\"";
  EXPECT_EQ(message, e->what());
  EXPECT_EQ(0, e->rc());
  EXPECT_STREQ("BadDataException", e->className());
}

// Each byte equals its own index, so the output shows directly where every byte has gone.
const unsigned char SEQ[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// ---- Output forms ---------------------------------------------------------

TEST(GuidText, SequentialBytesGiveAllForms) {
  EXPECT_EQ("000102030405060708090a0b0c0d0e0f", vorn::guidToHex(SEQ));
  // The first three fields are stored little-endian and are reversed for the text: bytes 00 01 02
  // 03 print as 03020100, and 04 05 as 0504. The last eight bytes print in storage order.
  EXPECT_EQ("03020100-0504-0706-0809-0a0b0c0d0e0f", vorn::guidToString(SEQ));
  EXPECT_EQ("03020100-0504-0706-0809-0a0b0c0d0e0f",
            vorn::guidToString(static_cast<const void*>(SEQ)));
  EXPECT_EQ("<GUID=000102030405060708090a0b0c0d0e0f>", vorn::guidToExtendedDN(SEQ));
  EXPECT_EQ("\\00\\01\\02\\03\\04\\05\\06\\07\\08\\09\\0a\\0b\\0c\\0d\\0e\\0f",
            vorn::guidToEscapedHex(SEQ));
  // Each of the 16 bytes takes three characters, a backslash and two digits, which makes 48.
  EXPECT_EQ(48u, vorn::guidToEscapedHex(SEQ).size());
}

TEST(GuidText, OutputIsLowerCase) {
  unsigned char g[16];
  // With all bytes equal the field reversal has no effect, which leaves the letter case as the
  // thing under test.
  std::memset(g, 0xAB, sizeof(g));
  EXPECT_EQ("abababababababababababababababab", vorn::guidToHex(g));
  EXPECT_EQ("abababab-abab-abab-abab-abababababab", vorn::guidToString(g));
  EXPECT_EQ(48u, vorn::guidToEscapedHex(g).size());
  EXPECT_EQ("\\ab", vorn::guidToEscapedHex(g).substr(0, 3));
}

TEST(GuidText, SwapIsAnInvolution) {
  const std::string t = "00112233-4455-6677-8899-aabbccddeeff";
  // Only the first three fields are reversed byte by byte, 00112233 to 33221100 and 4455 to 5544;
  // the last two stay. Doing it twice restores the text.
  EXPECT_EQ("33221100-5544-7766-8899-aabbccddeeff", vorn::swapGuidText(t));
  EXPECT_EQ(t, vorn::swapGuidText(vorn::swapGuidText(t)));
  // Text that does not have the shape of a GUID comes back unchanged, without an exception.
  EXPECT_EQ("short", vorn::swapGuidText("short"));
}

// ---- Cross-check with Python's uuid (bytes_le is the storage order) ---------

TEST(GuidText, MatchesPythonUuidBytesLe) {
  // Without a working python3 there is nothing to compare with, so the test is skipped instead of
  // failing.
  if (vorn_test::commandOutput("python3 -c \"print('ok')\"") != "ok\n") GTEST_SKIP() << "python3 not available";
  const char* const table[] = {
      "00000000-0000-0000-0000-000000000000",
      "03020100-0504-0706-0809-0a0b0c0d0e0f",
      "d57474f5-c45f-464b-bcf2-4e7651eb271f",
      "bf967993-0de6-11d0-a285-00aa003049e2",
      "bf967953-0de6-11d0-a285-00aa003049e2",
      "ffffffff-ffff-ffff-ffff-ffffffffffff",
      "12345678-9abc-def0-1234-56789abcdef0",
      "00000001-0002-0003-0405-060708090a0b",
      "80000000-8000-8000-8000-800000000000",
      "4ccfcfa2-8fa7-4d06-b096-a0e9a41ddca5",
  };
  for (const char* text : table) {
    SCOPED_TRACE(text);
    const std::string expected = pythonBytesLe(text);
    // If the command failed, its output would not be 32 digits long. Stopping here keeps that from
    // being reported as a parser error.
    ASSERT_EQ(32u, expected.size()) << expected;
    unsigned char g[16];
    vorn::guidFromString(text, g);
    EXPECT_EQ(expected, vorn::guidToHex(g));
    EXPECT_EQ(text, vorn::guidToString(g));
    // and back from the storage-order text
    unsigned char h[16];
    // The same function reads both forms but orders the bytes differently: 32 plain digits are
    // taken as they stand, while the hyphenated form has its first three fields reversed.
    vorn::guidFromString(expected, h);
    EXPECT_EQ(0, std::memcmp(g, h, 16));
    // the upper-case hyphenated text reads the same
    std::string upper = text;
    // The cast to unsigned char is required, since toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(expected, guidHexFromText(upper));
  }
}

// ---- Parsing ----------------------------------------------------------------

TEST(GuidParse, BothPlainFormsGiveTheSameBytes) {
  unsigned char a[16], b[16];
  vorn::guidFromString("000102030405060708090a0b0c0d0e0f", a);
  vorn::guidFromString("03020100-0504-0706-0809-0a0b0c0d0e0f", b);
  EXPECT_EQ(0, std::memcmp(SEQ, a, 16));
  EXPECT_EQ(0, std::memcmp(SEQ, b, 16));
  unsigned char c[16];
  vorn::parseGuid("03020100-0504-0706-0809-0A0B0C0D0E0F", c);
  EXPECT_EQ(0, std::memcmp(SEQ, c, 16));
}

TEST(GuidParse, ExtendedDNAcceptsUpperCaseAndIgnoresTheRest) {
  unsigned char g[16];
  vorn::guidFromExtendedDN("<GUID=000102030405060708090A0B0C0D0E0F>", g);
  EXPECT_EQ(0, std::memcmp(SEQ, g, 16));
  // Clears the result of the first call, so that the second check cannot pass on bytes left over
  // from it.
  std::memset(g, 0, 16);
  vorn::guidFromExtendedDN(
      "<GUID=000102030405060708090a0b0c0d0e0f>;<SID=010500000000000515000000a86a9c03>;CN=x,DC=y", g);
  EXPECT_EQ(0, std::memcmp(SEQ, g, 16));
}

TEST(GuidParse, ExtendedDNRejectsMalformedText) {
  // A valid text begins with 39 fixed characters: six for "<GUID=", 32 digits and the ">". The
  // GUID has to come first, so a SID in front of it is rejected even though a well-formed GUID
  // part follows.
  const char* const bad[] = {
      "",
      "<GUID=000102030405060708090a0b0c0d0e0f",    // no ">" (38 characters)
      "<GUID=000102030405060708090a0b0c0d0e0>",    // 31 digits
      "<GUID=000102030405060708090a0b0c0d0e0f0>",  // 33 digits
      "<GUID=000102030405060708090a0b0c0d0e0g>",   // not a hex digit
      "<guid=000102030405060708090a0b0c0d0e0f>",   // prefix is case-sensitive
      "<SID=010500000000000515000000a86a9c03>;<GUID=000102030405060708090a0b0c0d0e0f>",
      "<GUID=03020100-0504-0706-0809-0a0b0c0d0e0f>",  // the string form
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    unsigned char g[16];
    // The exception quotes the whole input, not just the part that failed to parse.
    expectBadData([&] { vorn::guidFromExtendedDN(text, g); }, std::string(text) + " not extended DN");
  }
}

TEST(GuidParse, AnyStringSendsOnly32CharactersToThePlainParser) {
  unsigned char g[16];
  vorn::guidFromAnyString("000102030405060708090a0b0c0d0e0f", g);
  EXPECT_EQ(0, std::memcmp(SEQ, g, 16));
  std::memset(g, 0, 16);
  vorn::guidFromAnyString("<GUID=000102030405060708090a0b0c0d0e0f>;CN=x", g);
  EXPECT_EQ(0, std::memcmp(SEQ, g, 16));
  // The length alone picks the parser. The hyphenated form has 36 characters, so it goes to the
  // extended DN parser and fails with that parser's message, although guidFromString would accept
  // it.
  expectBadData([&] { vorn::guidFromAnyString("03020100-0504-0706-0809-0a0b0c0d0e0f", g); },
                "03020100-0504-0706-0809-0a0b0c0d0e0f not extended DN");
}

// The marker GUIDs of the object cache are parsed from these texts before main.
TEST(GuidParse, CacheMarkerTextsReadBackInLowerCase) {
  const char* const markers[] = {
      "<GUID=ffff0000ffff0000ffffB9E0Dfadb440>",
      "<GUID=ffff0000ffff0000ffffB9EEDfadb440>",
      "<GUID=ffff0000ffff0000ffff0D1C7102A513>",
  };
  unsigned char zero[16] = {0};
  std::vector<std::string> seen;
  for (const char* text : markers) {
    unsigned char g[16];
    vorn::guidFromAnyString(text, g);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-casing the whole text also turned the prefix into "<guid=", while the output form has
    // it in capitals. The four letters after "<" are put back before comparing.
    lower.replace(1, 4, "GUID");
    EXPECT_EQ(lower, vorn::guidToExtendedDN(g));
    // A marker must differ from the all-zero GUID and, as checked after the loop, from the other
    // markers, or two meanings would share one value.
    EXPECT_NE(0, std::memcmp(zero, g, 16));
    seen.push_back(vorn::guidToHex(g));
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
}

// A mistyped digit must not silently become another valid GUID.
TEST(GuidParse, PlainTextWithANonHexCharacterIsBadData) {
  const char* const bad[] = {
      "000102030405060708090a0b0c0d0e0g",      // 32 characters, last one not hex
      "00010203040506070809 a0b0c0d0e0f",      // blank
      "0001020304050607080g0a0b0c0d0e0f",
      "03020100-0504-0706-0809-0a0b0c0d0e0z",  // hyphenated, last one not hex
      "0302010O-0504-0706-0809-0a0b0c0d0e0f",  // letter O for zero
      "03020100-0504-0706-0809-0a0b0c0d0e0",   // 35 characters
      "03020100-0504-0706-0809-0a0b0c0d0e0f0",  // 37 characters
      "030201000-504-0706-0809-0a0b0c0d0e0f",  // hyphen misplaced
      "000102030405060708090a0b0c0d0e0",       // 31 digits
      "000102030405060708090a0b0c0d0e0f0",     // 33 digits
      "",
      "{03020100-0504-0706-0809-0a0b0c0d0e0f}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    unsigned char g[16];
    // The pattern makes a partial write visible. Many of these texts start with good digits, so a
    // parser that stored bytes as it read them would overwrite the beginning before it met the
    // error.
    std::memset(g, 0x5a, sizeof(g));
    expectBadData([&] { vorn::guidFromString(text, g); }, std::string(text) + " not GUID string");
    for (unsigned char b : g) EXPECT_EQ(0x5a, b);  // nothing written
    expectBadData([&] { vorn::parseGuid(text, g); }, std::string(text) + " not GUID string");
  }
  unsigned char g[16];
  // This text has 32 characters, so it is sent to the plain parser and the message says "not GUID
  // string" rather than "not extended DN".
  expectBadData([&] { vorn::guidFromAnyString("000102030405060708090a0b0c0d0e0g", g); },
                "000102030405060708090a0b0c0d0e0g not GUID string");
}

TEST(GuidText, IsGuidString) {
  // Only the hyphenated form counts here. The length is not enough: 36 digits without hyphens
  // fail, as does a "+" where the first hyphen belongs, and a trailing blank is not trimmed.
  struct Case {
    const char* text;
    bool ok;
  } const cases[] = {
      {"03020100-0504-0706-0809-0a0b0c0d0e0f", true},
      {"03020100-0504-0706-0809-0A0B0C0D0E0F", true},
      {"030201000504070608090a0b0c0d0e0f0000", false},  // 36 digits, no hyphens
      {"03020100-0504-0706-0809-0a0b0c0d0e0", false},
      {"03020100-0504-0706-0809-0a0b0c0d0e0f ", false},
      {"03020100-0504-0706-0809-0a0b0c0d0e0g", false},
      {"03020100+0504-0706-0809-0a0b0c0d0e0f", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, vorn::isGuidString(c.text)) << c.text;
  // A null pointer is a permitted argument and simply is not a GUID string.
  EXPECT_FALSE(vorn::isGuidString(nullptr));
}

// ---- Values captured from a directory server ---------------------------------

TEST(GuidFixture, ObjectGuidsOfTheDirectory) {
  const auto values = wire_testing::fixtureValues();
  ASSERT_FALSE(values.empty()) << "missing " << fixtureDir() << "values.txt";
  const char* const keys[] = {"domain", "administrator", "jdoe", "domain-admins", "users"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string raw = vorn_test::readFile(fixtureDir() + key + ".objectGUID.bin");
    // The GUID functions take a bare pointer and no length, so the size must be confirmed before
    // the file's bytes are handed over.
    ASSERT_EQ(16u, raw.size());
    const unsigned char* g = reinterpret_cast<const unsigned char*>(raw.data());
    auto hex = values.find(std::string(key) + ":objectGUID.hex");
    auto str = values.find(std::string(key) + ":objectGUID.string");
    // Both lookups have to succeed before the iterators are dereferenced below.
    ASSERT_NE(values.end(), hex);
    ASSERT_NE(values.end(), str);
    EXPECT_EQ(hex->second, vorn::guidToHex(g));
    EXPECT_EQ(str->second, vorn::guidToString(g));
    // The hyphenated text and the plain hex differ in their first three fields, yet both must lead
    // back to the hex in storage order.
    EXPECT_EQ(hex->second, guidHexFromText(str->second));
    EXPECT_EQ(hex->second, guidHexFromText(hex->second));
  }
}

// Every DN-valued attribute in both extended forms: the hex form parses with
// guidFromExtendedDN, the GUID part of the string form with guidFromString,
// and both give the same GUID.
TEST(GuidFixture, ExtendedDNsOfTheDirectory) {
  const auto values = wire_testing::fixtureValues();
  ASSERT_FALSE(values.empty()) << "missing " << fixtureDir() << "values.txt";
  std::vector<std::string> hexDNs, stringDNs;
  for (const auto& v : values) {
    // Keys have the form entry:attribute, and the part after the first colon is used. For a key
    // without a colon, npos + 1 wraps to 0 and the whole key is taken.
    size_t sp = v.first.find(':');
    const std::string attr = v.first.substr(sp + 1);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (attr.rfind("extdn-hex.", 0) == 0) hexDNs.push_back(v.second);
    if (attr.rfind("extdn-string.", 0) == 0) stringDNs.push_back(v.second);
  }
  ASSERT_FALSE(hexDNs.empty());
  // The two lists are paired by index below, so they must be equally long and name the attributes
  // in the same order.
  ASSERT_EQ(hexDNs.size(), stringDNs.size());
  for (size_t i = 0; i < hexDNs.size(); ++i) {
    SCOPED_TRACE(hexDNs[i]);
    unsigned char a[16], b[16];
    vorn::guidFromExtendedDN(hexDNs[i], a);
    vorn::guidFromAnyString(hexDNs[i], b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    // 39 characters are the complete "<GUID=...>" part: 6 for the prefix, 32 digits and the
    // closing bracket. What follows it in the DN is not reproduced.
    EXPECT_EQ(hexDNs[i].substr(0, 39), vorn::guidToExtendedDN(a));
    ASSERT_EQ(0u, stringDNs[i].rfind("<GUID=", 0));
    // Skips the six characters of "<GUID=" and takes the 36 of the hyphenated form.
    const std::string text = stringDNs[i].substr(6, 36);
    EXPECT_TRUE(vorn::isGuidString(text.c_str()));
    EXPECT_EQ(vorn::guidToHex(a), guidHexFromText(text));
    EXPECT_EQ(text, vorn::guidToString(a));
  }
}

// ---- GUID list ----------------------------------------------------------------

TEST(GuidList, BuiltFromAFlatBufferAndShared) {
  unsigned char flat[40];
  for (int i = 0; i < 40; ++i) flat[i] = static_cast<unsigned char>(i);
  // 40 bytes hold two whole GUIDs, bytes 0 to 15 and 16 to 31. The remaining 8 bytes are too few
  // for another and are ignored.
  vorn::GuidList list(flat, sizeof(flat));
  EXPECT_EQ(2u, list.size());
  list.addUnique(flat + 16);  // already present
  EXPECT_EQ(2u, list.size());
  list.addUnique(flat + 8);  // new: bytes 8..23
  EXPECT_EQ(3u, list.size());

  vorn::GuidList copy = list;  // shares the body
  copy.addUnique(flat + 24);  // bytes 24..39 are new as well
  // The GUID was added through the copy but is counted in the original, because both refer to the
  // same body.
  EXPECT_EQ(4u, list.size());

  unsigned char* arr = list.toArray();
  ASSERT_NE(nullptr, arr);
  // The array holds the GUIDs back to back in the order they were added: the first two fill bytes
  // 0 to 31, the third starts at 32 and the fourth at 48.
  EXPECT_EQ(hexOf(flat, 32), hexOf(arr, 32));
  EXPECT_EQ(hexOf(flat + 8, 16), hexOf(arr + 32, 16));
  EXPECT_EQ(hexOf(flat + 24, 16), hexOf(arr + 48, 16));
  // The array belongs to the caller and is released with free, not delete.
  std::free(arr);
}

TEST(GuidList, EmptyOrAbsentListGivesNull) {
  vorn::GuidList none;
  EXPECT_EQ(nullptr, none.toArray());
  EXPECT_EQ(0u, none.size());
  unsigned char small[15] = {0};
  vorn::GuidList empty(small, sizeof(small));  // fewer than 16 bytes
  EXPECT_EQ(0u, empty.size());
  EXPECT_EQ(nullptr, empty.toArray());
  // A list that was default-constructed can still be added to, so the missing body is created when
  // first needed.
  none.addUnique(SEQ);
  EXPECT_EQ(1u, none.size());
  unsigned char* arr = none.toArray();
  ASSERT_NE(nullptr, arr);
  EXPECT_EQ(0, std::memcmp(SEQ, arr, 16));
  std::free(arr);
}

// ---- Object identifiers ------------------------------------------------------

TEST(Oid, ValueSemantics) {
  vorn::Oid empty;
  EXPECT_EQ(0u, empty.length());
  EXPECT_TRUE(empty.isEmpty());
  for (size_t i = 0; i < vorn::Oid::MAX_LENGTH; ++i) EXPECT_EQ(0, empty.data()[i]);

  // 1.2.840.113554.1.2.2, the Kerberos mechanism
  const unsigned char krb5[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02};
  vorn::Oid oid(krb5, sizeof(krb5));
  EXPECT_EQ(sizeof(krb5), oid.length());
  EXPECT_EQ(0, std::memcmp(krb5, oid.data(), sizeof(krb5)));
  // Bytes behind the value are zero, which lets the comparison below run over the full MAX_LENGTH
  // instead of the used length.
  EXPECT_EQ(0, oid.data()[sizeof(krb5)]);
  EXPECT_FALSE(oid.isEmpty());

  vorn::Oid copy(oid);
  EXPECT_EQ(oid.length(), copy.length());
  EXPECT_EQ(0, std::memcmp(oid.data(), copy.data(), vorn::Oid::MAX_LENGTH));

  const unsigned char shorter[] = {0x01, 0x02};
  vorn::Oid other(shorter, sizeof(shorter));
  copy = other;
  EXPECT_EQ(2u, copy.length());
  EXPECT_EQ(0, copy.data()[2]);  // the longer value's bytes are gone

  copy.clear();
  EXPECT_EQ(0u, copy.length());
  EXPECT_TRUE(copy.isEmpty());

  const unsigned char zeros[4] = {0};
  // isEmpty goes by the bytes and not by the length: four zero bytes count as empty although
  // length is 4. Code that needs to know whether anything was stored must ask length.
  EXPECT_TRUE(vorn::Oid(zeros, sizeof(zeros)).isEmpty());
  EXPECT_EQ(4u, vorn::Oid(zeros, sizeof(zeros)).length());
}

TEST(Oid, LongOrNullSourceStaysInsideTheValue) {
  unsigned char big[100];
  // The values run from 1 to 100, so none of them can be mistaken for zero filling.
  for (int i = 0; i < 100; ++i) big[i] = static_cast<unsigned char>(i + 1);
  vorn::Oid oid(big, sizeof(big));
  // A source longer than the value can hold is cut to its first 64 bytes without an error.
  EXPECT_EQ(64u, oid.length());
  EXPECT_EQ(0, std::memcmp(big, oid.data(), 64));
  // With a null source the given length of 10 is disregarded and the result has length 0.
  vorn::Oid none(nullptr, 10);
  EXPECT_EQ(0u, none.length());
}

TEST(Oid, Lists) {
  vorn::OidList list;
  const unsigned char a[] = {0x2b, 0x06, 0x01, 0x05, 0x05, 0x02};
  vorn::addOid(list, a, sizeof(a));
  // Takes just the first three of the six bytes, so the two entries differ in length and their
  // order in the list can be checked.
  vorn::Oid b(a, 3);
  vorn::addOidCopy(list, b);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(6u, list.front().length());
  EXPECT_EQ(3u, list.back().length());
  EXPECT_EQ(0, std::memcmp(a, list.back().data(), 3));
}

// ---- Ethernet addresses --------------------------------------------------------

TEST(EtherAddress, Validity) {
  // A field is judged by its value and not by its number of digits: 0000ff is 255 and passes,
  // while 100 is 256 and fails. Prefixes, signs and blanks, which strtoul would accept, are
  // refused. 100000001 needs 33 bits and would shrink to 1 if cut to 32, so the range check must
  // not be made on a wrapped value.
  struct Case {
    const char* text;
    bool ok;
  } const cases[] = {
      {"0:1a:2B:03:ff:00", true},
      {"00a:1:2:3:4:5", true},
      {"00:00:00:00:00:00", true},
      {"0000ff:1:2:3:4:5", true},
      {"FF:FF:FF:FF:FF:FF", true},
      {"1:2:3:4:5", false},          // five fields
      {"1:2:3:4:5:6:7", false},      // seven fields
      {"1:2:3:4:5:100", false},      // above 255
      {"0x1:2:3:4:5:6", false},      // own prefix
      {"1::3:4:5:6", false},         // empty field
      {"1:2:3:4:5:", false},
      {"1:2:3:4:5:g", false},
      {"1:2:3:4:5: 6", false},
      {"1:2:3:4:5:-1", false},
      {"1:2:3:4:5:+1", false},
      {"1:2:3:4:5:100000001", false},  // wraps in 32 bits
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, vorn::isValidEtherAddress(c.text)) << c.text;
}

}  // namespace
