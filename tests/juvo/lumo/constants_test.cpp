// The shared constants: identifier null values, boolean texts, paging markers,
// cache-operation presets, the object cache's special GUIDs and keys, and the
// separator and group-policy texts.
#include "juvo/lumo/constants.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace {

// Compares the library's shared constants with literal values and checks how the Guid type behaves
// as a value. A reader object copies four values during static initialisation, and the last test
// compares those copies, so the build order of the constants is tested along with their content.
// The table-driven tests walk arrays that pair a constant with its expected value. Two helpers
// support them: one writes a Guid as hexadecimal digits, the other passes a text through
// ADObject's boolean reading.
const unsigned char ZERO[16] = {0};

// Start-up code of another unit (this one is linked ahead of the library, so
// its initialisers at the default priority run before the library's own).
struct StartupReader {
  // The members are copies, not references, so they keep what the constants held during
  // construction. A reference would show the value at test time and hide a constant that was built
  // too late.
  vorn::Guid versionGuid;
  std::string versionDN;
  std::string trueText;
  std::string separator;
  StartupReader()
      : versionGuid(vorn::CACHE_VERSION_GUID),
        versionDN(vorn::CACHE_VERSION_GUID.toDN()),
        trueText(vorn::TRUE_STR),
        separator(vorn::PATH_SEPARATOR) {}
};
// Has to stay at namespace scope. A function-local static would be built on first use, after the
// library's constants, and the start-up check would then pass whatever the order.
const StartupReader STARTUP_READER;

// Reads the bytes through data() rather than calling toString(), which gives the GUID tests a view
// of the byte order that doesn't depend on the library's own formatting.
std::string hex(const vorn::Guid& g) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < vorn::Guid::SIZE; ++i) {
    // High half first: byte 0xb9 gives index 11, "b", and then index 9, "9".
    out += digits[g.data()[i] >> 4];
    out += digits[g.data()[i] & 0xf];
  }
  return out;
}

// How a boolean attribute value of an object reads (true only for the text
// TRUE_STR in any letter case; no value reads as the default, false).
bool readsTrue(const std::string& value) {
  // With false as the default, a true result can only come from the value itself. A false result
  // doesn't tell an unrecognised text from a missing one.
  vorn::ADObject o;
  o["flag"] = value;
  return o.getBool("flag", false);
}

}  // namespace

TEST(SharedConstants, NullIdentifiers) {
  EXPECT_EQ(std::memcmp(vorn::NULL_GUID.data(), ZERO, 16), 0);
  EXPECT_EQ(vorn::NULL_GUID, vorn::Guid());
  EXPECT_EQ(vorn::NULL_GUID.toString(), "00000000000000000000000000000000");

  EXPECT_TRUE(vorn::NULL_SID.isEmpty());
  EXPECT_EQ(vorn::NULL_SID.size(), 0u);
  EXPECT_EQ(vorn::NULL_SID.toString(), "<NULL>");

  EXPECT_EQ(vorn::NULL_OID.length(), 0u);
  EXPECT_TRUE(vorn::NULL_OID.isEmpty());
  // The whole buffer is compared, not just the used length of zero, so leftover bytes would show.
  // The temporary string lives until the end of the full expression, which keeps its data() valid
  // during memcmp.
  EXPECT_EQ(std::memcmp(vorn::NULL_OID.data(), std::string(vorn::Oid::MAX_LENGTH, '\0').data(),
                        vorn::Oid::MAX_LENGTH),
            0);
}

TEST(SharedConstants, Texts) {
  struct Case {
    const std::string& constant;
    const char* value;
  } cases[] = {
      {vorn::TRUE_STR, "TRUE"},
      {vorn::FALSE_STR, "FALSE"},
      {vorn::CACHE_COOKIE, "vornCacheCookie"},
      {vorn::LAST_PAGE_MARKER, "LastPage"},
      {vorn::PAGING_INTERRUPTED_MARKER, "PagingInterrupted"},
      {vorn::DICTIONARY_VECTOR_ATTR, "VORN_DICTIONARY_VECTOR"},
      {vorn::DICTIONARY_CHECKSUM_ATTR, "VORN_DICTIONARY_CHECKSUM"},
      {vorn::UNMAPPED_PREFIX, "UNMAPPED_ATTR_PREFIX"},
      {vorn::BLANK_REPLACEMENT, "_"},
      {vorn::PATH_SEPARATOR, "/"},
      {vorn::DIGITS, "0123456789"},
      {vorn::GP_DELETE_VALUES, "**deletevalues"},
      {vorn::GP_DELETE_VALUE_PREFIX, "**del."},
      {vorn::GP_DELETE_ALL_VALUES, "**delvals."},
      {vorn::GP_DELETE_KEYS, "**deletekeys"},
      {vorn::GP_SECURE_KEY, "**securekey"},
      {vorn::GP_REPORT, "gp.report"},
      {vorn::GP_MAP_FILE, "morvex.map"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.constant, c.value);
  // Markers are appended to a page's key without a separator.
  EXPECT_EQ("search.1" + vorn::LAST_PAGE_MARKER, "search.1LastPage");
}

TEST(SharedConstants, BooleanValueReading) {
  EXPECT_TRUE(readsTrue("TRUE"));
  EXPECT_TRUE(readsTrue("true"));
  EXPECT_TRUE(readsTrue("True"));
  EXPECT_FALSE(readsTrue("yes"));
  EXPECT_FALSE(readsTrue("1"));
  EXPECT_FALSE(readsTrue(vorn::FALSE_STR));
  EXPECT_FALSE(readsTrue(""));
}

TEST(SharedConstants, CacheOperationPresets) {
  struct Case {
    const int* preset;
    int value;
  } cases[] = {
      {&vorn::CACHE_OPS_0, 0},      {&vorn::CACHE_OPS_2, 2},       {&vorn::CACHE_OPS_5, 5},
      {&vorn::CACHE_OPS_15, 15},    {&vorn::CACHE_OPS_11, 11},     {&vorn::CACHE_OPS_13, 13},
      {&vorn::CACHE_OPS_7, 7},      {&vorn::CACHE_OPS_19, 19},     {&vorn::CACHE_OPS_83, 83},
      {&vorn::CACHE_OPS_271, 271},  {&vorn::CACHE_OPS_1031, 1031}, {&vorn::CACHE_OPS_1039, 1039},
  };
  for (const Case& c : cases) EXPECT_EQ(*c.preset, c.value);
  // The number in a preset's name is its bit set in decimal: 7 is 1+2+4, and adding 8 gives 15.
  EXPECT_EQ(vorn::CACHE_OPS_7 | 0x8, vorn::CACHE_OPS_15);
  // 271 is 256+15, so clearing 0x100 leaves 15.
  EXPECT_EQ(vorn::CACHE_OPS_271 & ~0x100, vorn::CACHE_OPS_15);
  // 1+2+16+64 = 83; the bits 0x4 and 0x8 are not in this preset.
  EXPECT_EQ(vorn::CACHE_OPS_83, 0x1 | 0x2 | 0x10 | 0x40);
  EXPECT_EQ(vorn::CACHE_OPS_1039, vorn::CACHE_OPS_1031 | 0x8);
  // A caller's copy with a further bit set leaves the preset as it was.
  int ops = vorn::CACHE_OPS_7;
  ops |= 0x100;
  EXPECT_EQ(ops, 263);
  EXPECT_EQ(vorn::CACHE_OPS_7, 7);
}

TEST(SharedConstants, SpecialObjectGuids) {
  struct Case {
    const vorn::Guid& guid;
    const char* text;
    const char* bytes;
  } cases[] = {
      {vorn::CACHE_VERSION_GUID, "<GUID=ffff0000ffff0000ffffB9E0Dfadb440>", "ffff0000ffff0000ffffb9e0dfadb440"},
      {vorn::ENCRYPTED_CACHE_VERSION_GUID, "<GUID=ffff0000ffff0000ffffB9EEDfadb440>",
       "ffff0000ffff0000ffffb9eedfadb440"},
      {vorn::CACHE_DICTIONARY_GUID, "<GUID=ffff0000ffff0000ffff0D1C7102A513>", "ffff0000ffff0000ffff0d1c7102a513"},
  };
  // Lower-casing starts at offset 6, just past "<GUID=", because toDN() keeps that key in capitals
  // while its digits come out in lower case.
  for (const Case& c : cases) {
    EXPECT_EQ(hex(c.guid), c.bytes);  // the digits give the bytes in text order
    EXPECT_EQ(c.guid.toString(), c.bytes);
    // The defining text comes back with its hexadecimal letters in lower case.
    EXPECT_EQ(c.guid.toDN(), "<GUID=" + vorn::toLower(std::string(c.text).substr(6)));
    EXPECT_NE(c.guid, vorn::NULL_GUID);
  }
  // These two differ in a single byte, e0 against ee at index 11, so a slip in one digit could
  // make them equal.
  EXPECT_NE(vorn::CACHE_VERSION_GUID, vorn::ENCRYPTED_CACHE_VERSION_GUID);
  EXPECT_NE(vorn::CACHE_VERSION_GUID, vorn::CACHE_DICTIONARY_GUID);
  EXPECT_NE(vorn::ENCRYPTED_CACHE_VERSION_GUID, vorn::CACHE_DICTIONARY_GUID);
  EXPECT_EQ(vorn::CACHE_VERSION_GUID.toDN(), "<GUID=ffff0000ffff0000ffffb9e0dfadb440>");
  EXPECT_EQ(vorn::CACHE_VERSION_GUID.toDN() + ";CN=Cache Version,DC=$",
            "<GUID=ffff0000ffff0000ffffb9e0dfadb440>;CN=Cache Version,DC=$");
}

TEST(GuidValue, ConstructionCopyAndOrder) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  vorn::Guid g(bytes);
  EXPECT_EQ(g.toString(), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(g.toDN(), "<GUID=000102030405060708090a0b0c0d0e0f>");
  vorn::Guid copy = g;
  EXPECT_EQ(copy, g);
  // Changes the last byte from 0x0f to 0x10 in the copy alone. This shows that the two share no
  // storage, and it leaves only the last byte to decide the order checked next.
  copy.data()[15] = 0x10;
  EXPECT_NE(copy, g);
  EXPECT_TRUE(g < copy);
  EXPECT_FALSE(copy < g);
  // An ordering used for sorted containers must never put a value before itself.
  EXPECT_FALSE(g < g);
  EXPECT_TRUE(vorn::NULL_GUID < g);
}

TEST(GuidValue, FromExtendedDN) {
  vorn::Guid g;
  g.fromExtendedDN("<GUID=00112233445566778899AABBCCDDEEFF>;<SID=010100000000000512000000>;CN=x,DC=y");
  EXPECT_EQ(g.toString(), "00112233445566778899aabbccddeeff");

  // The prefix takes 6 characters and the digits 32, so the closing ">" belongs at offset 38. The
  // entry with 33 digits moves it to 39.
  const char* bad[] = {
      "",
      "<GUID=00112233445566778899aabbccddeeff",    // no closing ">"
      "<GUID=00112233445566778899aabbccddeeff0>",  // ">" not at offset 38
      "<SID=00112233445566778899aabbccddeeff>",
      "CN=x,DC=y",
  };
  for (const char* text : bad) {
    // Kept to show that a rejected text leaves the target GUID as it was, with no half-parsed
    // bytes.
    vorn::Guid before = g;
    try {
      g.fromExtendedDN(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(std::string(e.what()), std::string(text) + " not extended DN");
      EXPECT_EQ(e.rc(), 0);
    }
    EXPECT_EQ(g, before) << text;
  }
}

TEST(SharedConstants, BuiltBeforeOtherUnitsStartUpCode) {
  // The copy was taken before main, so equality with the constant as it is now shows that its
  // value was already final then.
  EXPECT_EQ(STARTUP_READER.versionGuid, vorn::CACHE_VERSION_GUID);
  EXPECT_EQ(STARTUP_READER.versionDN, "<GUID=ffff0000ffff0000ffffb9e0dfadb440>");
  EXPECT_EQ(STARTUP_READER.trueText, "TRUE");
  EXPECT_EQ(STARTUP_READER.separator, "/");
}
