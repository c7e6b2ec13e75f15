// The serialised object form and its dictionary: exact bytes of small
// objects, reading back lazily one attribute at a time, the errors on damaged
// bytes, removal in place (refused on bytes whose layout does not hold), the
// dump, and the independent reader of the layout in Python.
#include "juvo/lumo/adobject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/lumo/adobject_sample.h"
#include "juvo/lumo/adobject_testing.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "support/testenv.h"

using vorn::ADAttribute;
using vorn::ADObject;
using adobject_testing::flags;
using adobject_testing::thrownMessage;
using adobject_testing::values;
using vorn::ADSerializer;

namespace {

// Little-endian byte strings of the layout.
class Bytes {
 public:
  // Shifts by 0, 8, 16 and 24 bits, so the lowest byte goes first whatever the byte order of the
  // host: 403 becomes 93 01 00 00. Returning the object lets a whole record be written as one
  // chain.
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return *this;
  }
  // The value goes through uint64_t so that the shifts work on plain bits even for a negative
  // number: -2 is written as fe followed by seven ff bytes.
  Bytes& i64(int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) m_b.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    return *this;
  }
  // Adds the bytes with no length in front. The damage tests rely on this to place text that does
  // not match a claimed length.
  Bytes& raw(const std::string& s) {
    m_b += s;
    return *this;
  }
  // A dictionary-coded field.
  Bytes& idx(uint32_t index) { return u32(index | 0x80000000U); }
  // A field written with its bytes.
  Bytes& text(const std::string& s) { return u32(static_cast<uint32_t>(s.size())).raw(s); }
  // The fixed header takes 4 + 16 + 8 + 4 + 4 = 36 bytes, which is why the offset table starts at
  // 36 in every expectation here. The length of guid16 is not checked, so a caller must pass
  // exactly 16 bytes or all later fields move.
  Bytes& header(uint32_t acquired, const std::string& guid16, int64_t usn, uint32_t flags, uint32_t count) {
    return u32(acquired).raw(guid16).i64(usn).u32(flags).u32(count);
  }
  const std::string& str() const { return m_b; }
  size_t size() const { return m_b.size(); }

 private:
  std::string m_b;
};

// The length is given because the first byte is zero; built from the bare literal, the string
// would end there and be empty.
const std::string GUID_BYTES("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
const std::string ZERO_GUID(16, '\0');

std::string hex(const std::string& s) { return vorn::toHexString(s); }

// Copies by pointer and length, since the bytes contain zeros. The copy stays valid when a later
// change makes the object build a new serializer.
std::string serialized(ADObject& o) {
  ADSerializer* s = o.getSerialized();
  return std::string(s->get(), s->len());
}

// An object over bytes the caller keeps (they must outlive it).
ADObject overBuffer(std::string& buffer) { return ADObject(buffer.size(), &buffer[0], false, nullptr); }

// An object over a private malloc copy of bytes, which the object owns.
ADObject overBytes(const std::string& bytes) {
  // malloc(0) may return null, so one byte is requested for an empty input. The object is still
  // told the true size, 0.
  char* p = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return ADObject(bytes.size(), p, true, nullptr);
}

// Text shared by the three message builders below; the number between the two parts is the size
// the failing value was held against.
const char* const TAIL = " in serialized object, size:";
const char* const CORRUPTION = ". Potential cache corruption or shared library and agent version mismatch.";

// n is the length that did not fit, either claimed by the bytes or needed for a fixed part.
// Reading the 36-byte header from 35 bytes gives n = 36 and size = 35.
std::string badLength(long n, long size) {
  return "BadDataException/-1: Bad length value " + std::to_string(n) + TAIL + std::to_string(size) + CORRUPTION;
}
std::string badOffset(long n, long size) {
  return "BadDataException/-1: Bad offset value " + std::to_string(n) + TAIL + std::to_string(size) + CORRUPTION;
}
// Here size is the number of dictionary entries and not the number of bytes: index 531 in a
// 52-byte object is reported with size 531.
std::string badIndex(long n, long size) {
  return "BadDataException/-1: Bad index value " + std::to_string(n) + TAIL + std::to_string(size) + CORRUPTION;
}

// The five-attribute object whose bytes are spelled out below.
ADObject sampleObject() {
  // Sets no USN, so the 12345 expected in the header has to come from the uSNChanged value. The
  // description holds "CN" and "cn" on purpose, as only the second is a dictionary spelling.
  ADObject o;
  o.setGuid(vorn::Guid(GUID_BYTES.data()));
  o.setAcquired(0x01020304);
  o.setIndexed(true);
  o["cn"] = "alice";
  o["description"] = std::list<std::string>{"CN", "cn"};
  o["objectClass"] = std::list<std::string>{"top", "user"};
  o["uSNChanged"] = "12345";
  o["zeta"];  // no values
  return o;
}

std::string sampleBytes() {
  Bytes b;
  // The values are acquired time, GUID, USN, flags with 1 for indexed, and a count of 5.
  b.header(0x01020304, GUID_BYTES, 12345, 1, 5);
  // Offsets count from the start of the object. The first record begins after header and table, 36
  // + 5 * 4 = 56, and each next offset adds the size of the record before it: 56 + 17 = 73, 73 +
  // 18 = 91. The total is 124 + 12 = 136 bytes.
  b.u32(56).u32(73).u32(91).u32(107).u32(124);
  b.idx(403).u32(1).text("alice");             // cn              @56, 17 bytes
  b.idx(407).u32(2).text("CN").idx(403);       // description     @73, 18 bytes
  b.idx(483).u32(2).idx(510).idx(523);         // objectClass     @91, 16 bytes
  b.idx(515).u32(1).text("12345");             // uSNChanged      @107, 17 bytes
  b.text("zeta").u32(0);                       // zeta            @124, 12 bytes
  return b.str();
}

// ---- dictionary ----------------------------------------------------------------

TEST(SerialDictionary, ExactAndLowerCaseLookups) {
  // The exact table tells spellings apart, while the lower-case table answers only to lower-case
  // text and does not fold its argument: "CN" gives -1 in both. Where two entries fold to the same
  // text the later index wins, so "false" gives 11 (False) and not 10 (FALSE), and "group" gives
  // 417 and not 12.
  const vorn::StringArray& exact = ADSerializer::m_dictionary;
  const vorn::StringArray& lower = ADSerializer::m_lcDictionary;
  struct Case {
    const char* name;
    int32_t exactIndex;
    int32_t lowerIndex;
  } cases[] = {
      {"FALSE", 10, -1},  {"False", 11, -1}, {"false", -1, 11},  {"true", -1, 16},   {"Group", 12, -1},
      {"group", 417, 417}, {"person", 490, 490}, {"_nisdomain", -1, 326}, {"_nisDomain", 326, -1},
      {"_NisDomain", 166, -1}, {"CN", -1, -1}, {"cn", 403, 403}, {"", -1, -1},
      {"$VornGroupVersion2", 0, -1}, {"whenCreated", 530, -1}, {"whencreated", -1, 530},
      {"objectClass", 483, -1}, {"objectclass", -1, 483},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exactIndex, exact[std::string(c.name)]) << c.name;
    EXPECT_EQ(c.lowerIndex, lower[std::string(c.name)]) << c.name;
  }
  // Stored bytes refer to entries by position, so adding, removing or moving an entry changes what
  // existing objects mean. These figures make such an edit fail here.
  EXPECT_EQ(531, exact.size());
  EXPECT_EQ(531, lower.size());
  EXPECT_EQ(531u, ADSerializer::dictionaryVector().size());
  EXPECT_EQ(531u, ADSerializer::dictionaryMap().size());
  // Five fewer than 531, because entries that differ only in case share one lower-case key.
  EXPECT_EQ(526u, ADSerializer::lcDictionaryMap().size());
  EXPECT_EQ(135207, ADSerializer::dictionaryChecksum());
}

// Every entry is found under its own spelling and its lower-case form, also
// through the short cuts for texts no key can equal; an attribute named in
// any spelling of an entry takes the spelling the lower-case table names,
// the later of two entries that differ only in case.
TEST(SerialDictionary, EveryEntryIsFoundByItsSpellings) {
  const std::vector<std::string>& names = ADSerializer::dictionaryVector();
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(static_cast<int32_t>(i), ADSerializer::m_dictionary[names[i]]) << i;
    // Compared with the map and not with i: for an entry such as _NisDomain at 166, the lower-case
    // key leads to 326.
    EXPECT_EQ(ADSerializer::lcDictionaryMap().at(vorn::toLower(names[i])),
              ADSerializer::m_lcDictionary[vorn::toLower(names[i])])
        << i;
  }
  EXPECT_EQ(-1, ADSerializer::m_dictionary[std::string(300, 'c')]);
  // The hex escape stops before the n, which is no hex digit, so the key is two bytes, 01 and 'n'.
  EXPECT_EQ(-1, ADSerializer::m_dictionary["\x01n"]);
  const struct {
    const char* given;
    const char* stored;
  } spellings[] = {{"_NisDomain", "_nisDomain"}, {"_nisDomain", "_nisDomain"}, {"SAMACCOUNTNAME", "sAMAccountName"},
                   {"sAMAccountName", "sAMAccountName"}, {"Group", "group"}, {"myName", "myName"}};
  for (const auto& c : spellings) {
    ADObject o;
    // The assignment creates the entry, and the name is brought to its stored spelling at that
    // moment. The checks below cover the three places that hold it: the map key, the attribute's
    // name and the lower-case form in m_type. A name outside the dictionary, like myName, keeps
    // the spelling given.
    o[c.given] = "x";
    ASSERT_EQ(1u, o.size()) << c.given;
    EXPECT_EQ(c.stored, o.begin()->first) << c.given;
    EXPECT_EQ(c.stored, o.begin()->second.name()) << c.given;
    EXPECT_EQ(vorn::toLower(c.stored), o.begin()->second.m_name.m_type) << c.given;
  }
}

TEST(SerialDictionary, LookupByIndex) {
  const vorn::StringArray& d = ADSerializer::m_dictionary;
  EXPECT_EQ("$VornGroupVersion2", d[0]);
  EXPECT_EQ("whenCreated", d[530]);
  // Valid indexes run from 0 to 530. One past the end, negative and far too large all give an
  // empty string instead of an error, and the lookup of a damaged index through operator[] depends
  // on that.
  EXPECT_EQ("", d[531]);
  EXPECT_EQ("", d[-1]);
  EXPECT_EQ("", d[100000]);
  // Compares addresses, which works because the lookup returns a reference.
  EXPECT_EQ(&d[531], &d[-1]);  // one shared empty string
  EXPECT_EQ("_Lastup", d[121]);
  EXPECT_EQ("_Limits", d[123]);
  EXPECT_EQ("_dn", d[286]);
  EXPECT_EQ("uSNChanged", d[515]);
  // The reserved slot holds a text no writer produces.
  EXPECT_FALSE(d[122].empty());
  EXPECT_EQ(122, d[d[122]]);
  // Going from index to text and back must return the same index, which also shows that no two
  // entries have the same spelling; the second of a pair could not find itself.
  for (int32_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(i, d[d[i]]) << i;
    EXPECT_FALSE(d[i].empty()) << i;
  }
}

// The keys have 0, 1, 2, 3 and 11 bytes, so each remainder of a division by four occurs. The last
// key has bytes above 0x7f, whose hash would differ if they were widened as signed characters.
TEST(SerialDictionary, MurmurHashWithTheTableSeed) {
  struct Case {
    std::string key;
    uint32_t hash;
  } cases[] = {
      {"", 0x5c8efdb6U},          {"a", 0x4b41757cU}, {"cn", 0x874cd85cU}, {"abc", 0xfbb7b030U},
      {"objectClass", 0x92042de2U}, {"\xff\xfe\x80", 0x4860fa37U},
  };
  vorn::murhash h;
  for (const Case& c : cases) EXPECT_EQ(c.hash, static_cast<uint32_t>(h(c.key))) << c.key;
}

// ---- writer ------------------------------------------------------------------

TEST(SerialWriter, EmptyObjectIsTheHeaderAlone) {
  ADObject o;
  o.setAcquired(0x0a0b0c0d);
  Bytes b;
  // With a count of 0 there is no offset table either, so the result is exactly 36 bytes.
  b.header(0x0a0b0c0d, ZERO_GUID, 0, 0, 0);
  // An object without attributes is null, yet it serialises.
  EXPECT_EQ(hex(b.str()), hex(serialized(o)));
}

TEST(SerialWriter, ExactBytesOfASmallObject) {
  ADObject o = sampleObject();
  const std::string bytes = serialized(o);
  EXPECT_EQ(hex(sampleBytes()), hex(bytes));
  // The sample never sets a USN; serialising took it from the uSNChanged attribute and left it in
  // the object as well as in the header.
  EXPECT_EQ(12345, o.getUsn().value());
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) EXPECT_TRUE(it->second.m_serialClean) << it->first;
  EXPECT_TRUE(o["cn"].m_dirty);  // serialising does not clean the directory flag
}

// The bytes of a larger object stay those that caches already hold: 40
// attributes with dictionary and plain names and values, a binary SID and
// descriptor and multi-valued attributes; they read back the same.
TEST(SerialWriter, ExactBytesOfAFortyAttributeObject) {
  ADObject o = adobject_sample::fortyAttributes();
  // The acquired time is part of the header, so it must be the value the fixture was written with:
  // the hex text has to begin with 00214365.
  o.setAcquired(0x65432100);
  const std::string bytes = serialized(o);
  // The fixture is text, two hex digits per byte, so trailing newlines are dropped before
  // comparing.
  std::string expected = vorn_test::readFile(std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/adobject/forty_attributes.hex");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(expected, hex(bytes));
  ADObject lazy = overBytes(bytes);
  EXPECT_EQ("[jdoe]", values(lazy["sAMAccountName"]));
  EXPECT_EQ("", values(lazy["noSuchAttribute"]));
  // A second object over the same bytes is used for the count, since asking for an absent name, as
  // done on lazy, can leave an empty entry behind.
  ADObject back = overBytes(bytes);
  ASSERT_EQ(40u, back.size());
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) {
    EXPECT_EQ(values(it->second), values(back[it->first])) << it->first;
    // "-s" is what these tests expect of an attribute filled from the bytes, against "d-" for one
    // assigned in memory.
    EXPECT_EQ("-s", flags(back[it->first])) << it->first;
  }
  EXPECT_EQ(hex(bytes), hex(serialized(back)));
}

TEST(SerialWriter, DictionaryCodingIsByExactSpelling) {
  ADObject o;
  o.setAcquired(0);
  o["myFlags"] = std::list<std::string>{"False", "false", "FALSE", ""};
  Bytes b;
  // One record, so it starts at 36 + 4 = 40.
  b.header(0, ZERO_GUID, 0, 0, 1).u32(40);
  // "False" and "FALSE" are entries 11 and 10 and become indexes. "false" is only a lower-case
  // match and is written as text, because index 11 would read back as "False". The empty value is
  // a length word of 0.
  b.text("myFlags").u32(4).idx(11).text("false").idx(10).text("");
  EXPECT_EQ(hex(b.str()), hex(serialized(o)));
}

TEST(SerialWriter, HeaderFields) {
  ADObject o;
  // The header has 32 bits for the time, so just the low half is kept and 0x100000005 is stored as
  // 5.
  o.setAcquired(static_cast<time_t>(0x100000005LL));  // above 32 bits
  o.setUsn(Int64(static_cast<long long>(-2)));
  o["uSNChanged"] = "99";  // a set USN is kept
  const std::string bytes = serialized(o);
  ASSERT_GE(bytes.size(), 36u);
  // The USN is the -2 that was set, not the 99 of the attribute. Only the 36 header bytes are
  // compared; the table and the uSNChanged record follow them.
  EXPECT_EQ(hex(Bytes().u32(5).raw(ZERO_GUID).i64(-2).u32(0).u32(1).str()), hex(bytes.substr(0, 36)));
}

TEST(SerialWriter, GetSerializedIsRebuiltOnlyAfterAChange) {
  ADObject o = sampleObject();
  ADSerializer* first = o.getSerialized();
  // With nothing changed, the same serializer is handed out again and its pointer stays valid.
  EXPECT_EQ(first, o.getSerialized());
  // Clearing the flag by hand asks for a rebuild without changing a value, so the new bytes must
  // equal the old ones. The pointers are not compared, as a new serializer could sit at an address
  // used before.
  o["cn"].m_serialClean = false;
  ADSerializer* second = o.getSerialized();
  EXPECT_NE(nullptr, second);
  EXPECT_EQ(hex(sampleBytes()), hex(std::string(second->get(), second->len())));
  o["cn"] = "bob";
  ADSerializer* third = o.getSerialized();
  ADObject back = overBytes(std::string(third->get(), third->len()));
  EXPECT_EQ("[bob]", values(back["cn"]));
  // Reading an absent name leaves an empty entry, which counts as a change.
  (void)o["neverThere"];
  ADSerializer* fourth = o.getSerialized();
  const std::string bytes(fourth->get(), fourth->len());
  // The empty entry is written as a record of its own: the name as text, then a value count of 0.
  EXPECT_NE(std::string::npos, bytes.find(Bytes().text("neverThere").u32(0).str()));
}

// ---- readers -----------------------------------------------------------------

TEST(SerialReader, HeaderIsReadAtConstruction) {
  ADObject o = overBytes(sampleBytes());
  EXPECT_EQ(0x01020304, o.getAcquired());
  EXPECT_EQ("00112233445566778899aabbccddeeff", o.guid().toString());
  EXPECT_EQ(12345, o.getUsn().value());
  EXPECT_TRUE(o.isIndexed());
  EXPECT_FALSE(o.isNull());
  // The header has a field for the GUID but none for the SID, and these bytes hold no objectSid.
  EXPECT_TRUE(o.sid().isEmpty());
}

TEST(SerialReader, AttributesComeOutOneAtATime) {
  // The object reads straight from this string, so the string is declared first and destroyed
  // last.
  std::string buffer = sampleBytes();
  ADObject o = overBuffer(buffer);
  // operator[] accepts any case and finds the record stored under the dictionary spelling "cn".
  ADAttribute& cn = o["CN"];
  EXPECT_EQ("[alice]", values(cn));
  EXPECT_EQ("-s", flags(cn));
  EXPECT_EQ("cn", cn.m_name.m_otype);
  // Only cn is in memory; the rest is still packed.
  std::ostringstream out;
  o.dump(out);
  const std::string text = out.str();
  EXPECT_NE(std::string::npos, text.find("Deserialized data:\ncn(s):alice\nSerialized Data\n")) << text;

  // A second access returns the entry in memory without reading the bytes.
  std::memcpy(&buffer[56 + 12], "ALICE", 5);
  // The same address shows that the entry was reused and that the reference taken earlier still
  // holds.
  EXPECT_EQ(&cn, &o["cn"]);
  EXPECT_EQ("[alice]", values(o["cn"]));

  EXPECT_EQ("[CN][cn]", values(o["description"]));
  EXPECT_EQ("[top][user]", values(o["objectclass"]));
  EXPECT_TRUE(o.attributeExists("zeta"));
  // With true as second argument the attribute must also have a value; zeta is stored with a count
  // of 0.
  EXPECT_FALSE(o.attributeExists("zeta", true));
  EXPECT_TRUE(o["zeta"].empty());
  // A record without values gets "--" when fetched alone, but "-s" when the whole object is
  // unpacked, as DeSerializeUnpacksEverythingAndMemoryWins expects.
  EXPECT_EQ("--", flags(o["zeta"]));
  // attributeExists compares the spelling exactly, unlike operator[], which has just found the
  // same attribute under "objectclass".
  EXPECT_FALSE(o.attributeExists("objectclass"));
  EXPECT_TRUE(o.attributeExists("uSNChanged", true));
  EXPECT_FALSE(o.attributeExists("absent"));
  EXPECT_TRUE(o["absent"].empty());
  // Still nothing else unpacked: the stored "ALICE" shows in the packed part.
  std::ostringstream after;
  o.dump(after);
  EXPECT_NE(std::string::npos, after.str().find("  cn(s):ALICE\n")) << after.str();
}

TEST(SerialReader, LazyReadsWorkBesideADamagedRecord) {
  // cn is fine; the last record claims a value running past the end.
  Bytes b;
  // The table ends at 36 + 8 = 44, cn takes 17 bytes and the second record starts at 61. That
  // record holds 15 bytes, so the object ends at 76 while its value claims 100.
  b.header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(61);
  b.idx(403).u32(1).text("alice");
  b.idx(483).u32(1).u32(100).raw("abc");
  ADObject o = overBytes(b.str());
  EXPECT_EQ("[alice]", values(o["cn"]));
  EXPECT_EQ(badLength(100, 76), thrownMessage([&] { o.deSerialize(false); }));
  EXPECT_EQ(badLength(100, 76), thrownMessage([&] { (void)o["objectClass"]; }));
  // Unpacking fails again with the same message: a failed attempt must not mark the object as
  // unpacked, or the remaining attributes would silently seem absent.
  EXPECT_EQ(badLength(100, 76), thrownMessage([&] { o.deSerialize(false); }));
  EXPECT_EQ("[alice]", values(o["cn"]));
}

TEST(SerialReader, DeSerializeUnpacksEverythingAndMemoryWins) {
  ADObject o = overBytes(sampleBytes());
  // Assigned before unpacking, so the record in the bytes must not overwrite it. The "d-" below
  // shows that it also keeps its unsaved state.
  o["cn"] = "memory";
  o.deSerialize(false);
  EXPECT_EQ("[memory]", values(o["cn"]));
  EXPECT_EQ("d-", flags(o["cn"]));
  EXPECT_EQ("[top][user]", values(o["objectClass"]));
  EXPECT_EQ("-s", flags(o["objectClass"]));
  EXPECT_TRUE(o["zeta"].empty());
  EXPECT_EQ("-s", flags(o["zeta"]));
  EXPECT_EQ(5u, o.size());
  // Bytes are kept (release false); an unpacked object keeps them even when
  // asked to release.
  o.deSerialize(true);
  std::ostringstream s;
  o.sdump(s);
  // Position 0 means the dump begins with the packed data, so the bytes are still there.
  EXPECT_EQ(0u, s.str().find("Serialized Data\n")) << s.str();
}

TEST(SerialReader, ReleaseDropsTheBytes) {
  ADObject o = overBytes(sampleBytes());
  o.deSerialize(true);
  std::ostringstream s;
  o.sdump(s);
  // This text stands for bytes that were released. An object made over a null pointer and size 0
  // prints "No Serialized Data" instead.
  EXPECT_EQ("null ADSerializer\n", s.str());
  EXPECT_EQ("[alice]", values(o["cn"]));
}

TEST(SerialReader, RoundTripKeepsNamesAndValues) {
  ADObject o = sampleObject();
  // The length is given because the value contains zero bytes.
  o["nTSecurityDescriptor"] = std::string("\x01\x00\x04\x8c\x00\xff", 6);
  // One empty value is not the same as no value: it is written as count 1 and length 0, where zeta
  // has count 0. The round trip must keep the two apart.
  o["empty value"].addVal("", true, false);
  const std::string bytes = serialized(o);
  ADObject back = overBytes(bytes);
  back.deSerialize(false);
  ASSERT_EQ(o.size(), back.size());
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) {
    EXPECT_TRUE(back.attributeExists(it->first)) << it->first;
    EXPECT_EQ(values(it->second), values(back[it->first])) << it->first;
  }
  EXPECT_EQ(hex(bytes), hex(serialized(back)));
}

TEST(SerialReader, CloneOwnsACopyOfTheBytes) {
  ADObject o = overBytes(sampleBytes());
  ADObject c = o.clone();
  ADSerializer* a = o.getSerialized();
  ADSerializer* b = c.getSerialized();
  // Both objects are alive here, so different addresses do mean different buffers.
  EXPECT_NE(a->get(), b->get());
  EXPECT_EQ(hex(sampleBytes()), hex(std::string(b->get(), b->len())));
  EXPECT_EQ("[alice]", values(c["cn"]));
}

TEST(SerialReader, HeaderSettersWriteThrough) {
  ADObject o = overBytes(sampleBytes());
  o.setIndexed(false);
  o.setAcquired(7);
  ADSerializer* s = o.getSerialized();
  Bytes b;
  b.header(7, GUID_BYTES, 12345, 0, 5);
  // The setters change acquired time and flags inside the stored header. GUID, USN and count must
  // stay as they were, or the table and records behind them would no longer match.
  EXPECT_EQ(hex(b.str()), hex(std::string(s->get(), 36)));
}

// ---- damaged bytes -----------------------------------------------------------

TEST(SerialDamage, TheSequentialReaderNamesWhatDidNotFit) {
  // The sequential reader walks from the end of the table to the end of the bytes. Ten table
  // entries need 36 + 40 = 76 bytes where 60 exist. Index 531 is the first one past the
  // dictionary. A name of 9 has only 3 bytes left. In the last case the count is 0, yet the two
  // extra bytes are still read as a field and fall short of a 4-byte length word.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"shorter than the header", std::string(35, '\0'), badLength(36, 35)},
      {"table beyond the end", Bytes().header(0, ZERO_GUID, 0, 0, 10).raw(std::string(24, '\0')).str(), badOffset(76, 60)},
      {"index beyond the dictionary", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).idx(403).u32(1).idx(531).str(),
       badIndex(531, 531)},
      {"name runs past the end", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).u32(9).raw("abc").str(), badLength(9, 47)},
      {"value count missing", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).idx(403).str(), badLength(4, 44)},
      {"value field missing", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).idx(403).u32(2).idx(1).str(),
       badLength(4, 52)},
      {"half a length word", Bytes().header(0, ZERO_GUID, 0, 0, 0).raw("ab").str(), badLength(4, 38)},
  };
  for (const Case& c : cases) {
    ADObject o = overBytes(c.bytes);
    EXPECT_EQ(c.message, thrownMessage([&] { o.deSerialize(false); })) << c.what;
    // begin() and getSerialized() need the whole object and so unpack it first. They meet the same
    // error because the failed call before them left the object packed.
    EXPECT_EQ(c.message, thrownMessage([&] { o.begin(); })) << c.what;
    EXPECT_EQ(c.message, thrownMessage([&] { o.getSerialized(); })) << c.what;
  }
}

TEST(SerialDamage, AnIndexBeyondTheDictionaryReadsEmptyThroughFind) {
  ADObject o = overBytes(Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).idx(403).u32(1).idx(531).str());
  // Fetching one attribute uses the dictionary lookup that gives an empty string for index 531, so
  // the value is present but empty. Unpacking the whole object rejects the same bytes.
  EXPECT_EQ("[]", values(o["cn"]));
  EXPECT_EQ("-s", flags(o["cn"]));
}

TEST(SerialDamage, ATableWithoutRecordsUnpacksToNothing) {
  // Header and table fill all 48 bytes. Unpacking starts behind the table and does not follow its
  // offsets, so the three zeros do no harm and there is nothing to read.
  ADObject o = overBytes(Bytes().header(0, ZERO_GUID, 0, 0, 3).u32(0).u32(0).u32(0).str());
  o.deSerialize(false);
  EXPECT_EQ(0u, o.size());
}

TEST(SerialDamage, LookupsStayInsideTheBytes) {
  // A lookup goes through the table, so each step is checked against the size before reading. Two
  // entries need 44 bytes where 40 exist. An offset of 41 in 44 bytes leaves 3, one too few for a
  // length word. In the last case the name fits and ends at 46, leaving nothing for the value
  // count.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"no header", "abc", badLength(36, 3)},
      {"table beyond the end", Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).str(), badOffset(44, 40)},
      {"offset beyond the end", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(5000).str(), badLength(4, 40)},
      {"offset in the last three bytes", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(41).raw("abcd").str(),
       badLength(4, 44)},
      {"name beyond the end", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).u32(1000).raw("cn").str(),
       badLength(1000, 46)},
      {"value count beyond the end", Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).text("cn").str(), badLength(4, 46)},
  };
  for (const Case& c : cases) {
    ADObject o = overBytes(c.bytes);
    EXPECT_EQ(c.message, thrownMessage([&] { (void)o["cn"]; })) << c.what;
    EXPECT_EQ(c.message, thrownMessage([&] { o.attributeExists("cn", true); })) << c.what;
    EXPECT_EQ(c.message, thrownMessage([&] { o.erase("cn"); })) << c.what;
    // Bytes that cannot be read still count as content, so the object is not null.
    EXPECT_FALSE(o.isNull()) << c.what;
  }
}

// ---- removal in place --------------------------------------------------------

TEST(SerialErase, RemovesRecordsAndRewritesTheTable) {
  ADObject o = overBytes(sampleBytes());
  // erase returns how many attributes were removed; for an unknown name that is 0 and no byte may
  // change.
  EXPECT_EQ(0, o.erase("absent"));
  EXPECT_EQ(hex(sampleBytes()), hex(std::string(o.getSerialized()->get(), o.getSerialized()->len())));

  ADObject first = overBytes(sampleBytes());
  EXPECT_EQ(1, first.erase("cn"));
  EXPECT_FALSE(first.attributeExists("cn"));
  ADSerializer* s = first.getSerialized();  // still the edited bytes: nothing changed in memory
  Bytes b;
  b.header(0x01020304, GUID_BYTES, 12345, 1, 4);
  // Each remaining offset drops by 21: 4 for the lost table entry and 17 for the removed cn
  // record. The first one becomes 52, which is 36 + 4 * 4.
  b.u32(73 - 21).u32(91 - 21).u32(107 - 21).u32(124 - 21);
  b.idx(407).u32(2).text("CN").idx(403);
  b.idx(483).u32(2).idx(510).idx(523);
  b.idx(515).u32(1).text("12345");
  b.text("zeta").u32(0);
  EXPECT_EQ(hex(b.str()), hex(std::string(s->get(), s->len())));
  EXPECT_EQ("[top][user]", values(first["objectClass"]));

  // Removing from the middle moves records by different amounts: cn, before the gap, by 4 for the
  // table entry, and those after it by 4 + 16 = 20. Unpacking and reading uSNChanged shows that
  // both parts were moved correctly.
  ADObject middle = overBytes(sampleBytes());
  EXPECT_EQ(1, middle.erase("objectClass"));
  middle.deSerialize(false);
  EXPECT_EQ(4u, middle.size());
  EXPECT_EQ("[12345]", values(middle["uSNChanged"]));
}

TEST(SerialErase, TheOnlyRecordLeavesTheHeader) {
  Bytes b;
  b.header(1, ZERO_GUID, 0, 0, 1).u32(40).idx(403).u32(1).text("x");
  ADObject o = overBytes(b.str());
  EXPECT_EQ(1, o.erase("cn"));
  ADSerializer* s = o.getSerialized();
  // The table goes with its last entry, leaving the same 36 bytes that an empty object serialises
  // to.
  EXPECT_EQ(hex(Bytes().header(1, ZERO_GUID, 0, 0, 0).str()), hex(std::string(s->get(), s->len())));
}

TEST(SerialErase, AnAttributeInMemoryAndInTheBytesGoesFromBoth) {
  ADObject o = overBytes(sampleBytes());
  // Reading cn first puts it in memory while its record stays in the bytes. Erasing still counts
  // it once.
  EXPECT_EQ("[alice]", values(o["cn"]));
  EXPECT_EQ(1, o.erase("cn"));
  EXPECT_FALSE(o.attributeExists("cn"));
  // If the record were left in the bytes, unpacking would bring the attribute back.
  o.deSerialize(false);
  EXPECT_FALSE(o.attributeExists("cn"));
}

// Bytes whose table is sorted and findable but whose layout does not hold:
// removal must refuse them and leave every byte as it was.
TEST(SerialErase, RefusesBytesWhoseLayoutDoesNotHold) {
  // Two records, cn (17 bytes) and objectClass (16 bytes), after a table of 2.
  const std::string cnRecord = Bytes().idx(403).u32(1).text("alice").str();
  // Removal expects the first record at 44, right behind the table, each next one where the
  // previous ends, and the last one ending with the bytes. With cn at 44 and objectClass at 61 the
  // object ends at 77. Each case breaks one of these rules or damages a record, and the message
  // names the first offset or length that does not fit, such as 65 where 61 was due.
  const std::string ocRecord = Bytes().idx(483).u32(2).idx(510).idx(523).str();
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"records not in table order",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(60).u32(44).raw(ocRecord).raw(cnRecord).str(), badOffset(60, 77)},
      {"two entries for one record",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(44).raw(cnRecord).raw(ocRecord).str(), badOffset(44, 77)},
      {"a gap between records",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(65).raw(cnRecord).raw("gap!").raw(ocRecord).str(),
       badOffset(65, 81)},
      {"bytes after the last record",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(61).raw(cnRecord).raw(ocRecord).raw("xy").str(),
       badOffset(77, 79)},
      {"a value running past the end",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(61).raw(cnRecord).idx(483).u32(1).u32(50).raw("abc").str(),
       badLength(50, 76)},
      {"a value count beyond the bytes",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(61).raw(cnRecord).idx(483).u32(3).idx(510).str(),
       badLength(4, 73)},
      {"a name held twice",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(44).u32(61).raw(cnRecord).idx(403).u32(1).text("bob").str(),
       badOffset(61, 76)},
      {"a table entry inside the header",
       Bytes().header(0, ZERO_GUID, 0, 0, 2).u32(20).u32(61).raw(cnRecord).raw(ocRecord).str(), badOffset(20, 77)},
  };
  for (const Case& c : cases) {
    int refused = 0;
    for (const char* name : {"cn", "objectClass"}) {
      // Each name gets its own copy, which the object edits in place, so comparing it with the
      // original afterwards reveals any partial change.
      std::string buffer = c.bytes;
      ADObject o = overBuffer(buffer);
      if (!o.attributeExists(name)) continue;  // the damage hides this one from the search
      ++refused;
      EXPECT_EQ(c.message, thrownMessage([&] { o.erase(name); })) << c.what << " / " << name;
      EXPECT_EQ(hex(c.bytes), hex(buffer)) << c.what << " / " << name;
    }
    // Without this check a case in which neither name can be found would pass without testing a
    // removal.
    EXPECT_GT(refused, 0) << c.what;
  }
}

// ---- dump --------------------------------------------------------------------

TEST(SerialDump, HeaderAndOneLinePerRecord) {
  ADObject o = overBytes(sampleBytes());
  std::ostringstream out;
  o.sdump(out);
  // 16909060 is 0x01020304 in decimal. Values are joined by commas, and "(s)" is printed for
  // records with values, so zeta has none.
  EXPECT_EQ(
      "Serialized Data\n"
      "  ADOHeader:\n"
      "    m_acquired: 16909060\n"
      "    m_guid: 00112233445566778899aabbccddeeff\n"
      "    m_usn: 12345\n"
      "    isIndexed: 1\n"
      "  cn(s):alice\n"
      "  description(s):CN,cn\n"
      "  objectClass(s):top,user\n"
      "  uSNChanged(s):12345\n"
      "  zeta:\n",
      out.str());
}

TEST(SerialDump, ANameOfLengthZeroEndsTheDump) {
  Bytes b;
  // The table lists the empty name first, at 61, but the dump follows the bytes and prints cn at
  // 44 before it. The object is 73 bytes long; behind the zero name length at 61 there are 8 left,
  // the number in the last line.
  b.header(0, ZERO_GUID, -5, 0, 2).u32(61).u32(44);  // sorted: "" before "cn"
  b.idx(403).u32(1).text("alice");
  b.u32(0).u32(0).raw("tail");
  ADObject o = overBytes(b.str());
  std::ostringstream out;
  o.sdump(out);
  EXPECT_EQ(
      "Serialized Data\n"
      "  ADOHeader:\n"
      "    m_acquired: 0\n"
      "    m_guid: 00000000000000000000000000000000\n"
      "    m_usn: -5\n"
      "    isIndexed: 0\n"
      "  cn(s):alice\n"
      "truncated serializer at 8 bytes\n",
      out.str());
}

TEST(SerialDump, NoBytesAndShortBytes) {
  ADObject none(0, nullptr, false, nullptr);
  std::ostringstream a;
  none.sdump(a);
  EXPECT_EQ("No Serialized Data\n", a.str());
  ADObject shortBytes = overBytes("abc");
  std::ostringstream b;
  shortBytes.sdump(b);
  // Bytes too short for a header give the title line alone and no exception, although a lookup on
  // the same bytes throws.
  EXPECT_EQ("Serialized Data\n", b.str());
}

// ---- the independent reader --------------------------------------------------

std::string readerPath() { return std::string(JUVO_TEST_SOURCE_DIR) + "/juvo/lumo/adobject_reader.py"; }

// What the reader must print for o, built from the object and the dictionary's
// exact spellings (the reader decodes indexes with a list of its own).
std::string expectedReading(ADObject& o) {
  // Writes a field as the reader prints it: "i", the index and the text in hex for an exact
  // dictionary spelling, otherwise "b" and the hex of the text. "cn" gives i403:636e.
  auto field = [](const std::string& text) {
    const int32_t index = ADSerializer::m_dictionary[text];
    return index >= 0 ? "i" + std::to_string(index) + ":" + hex(text) : "b:" + hex(text);
  };
  // Must come before the header line is built, because serialising is what gives an object without
  // a set USN the number from its uSNChanged attribute.
  ADSerializer* s = o.getSerialized();
  std::ostringstream out;
  // The time is cut to its low 32 bits, as the writer does.
  out << "header acquired=" << (static_cast<uint64_t>(o.getAcquired()) & 0xffffffffU) << " guid=" << o.guid().toString()
      << " usn=" << o.getUsn() << " flags=" << (o.isIndexed() ? 1 : 0) << " count=" << o.size() << "\n";
  size_t offset = 36 + 4 * o.size();
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) {
    out << "record offset=" << offset << " name=" << field(it->first) << " values=";
    // The name takes 4 bytes as an index or 4 plus its length as text, and the value count takes 4
    // more. The loop adds the values by the same rule, so cn with "alice" comes to 4 + 4 + 9 = 17.
    size_t size = (ADSerializer::m_dictionary[it->first] >= 0 ? 4 : 4 + it->first.size()) + 4;
    bool first = true;
    for (const std::string& v : it->second) {
      out << (first ? "" : ",") << field(v);
      first = false;
      size += ADSerializer::m_dictionary[v] >= 0 ? 4 : 4 + v.size();
    }
    out << "\n";
    offset += size;
  }
  // The computed sizes must add up to the real length, so the bytes hold nothing between or after
  // the records that this model does not know.
  EXPECT_EQ(offset, s->len());
  return out.str();
}

std::string runReader(const std::string& bytes, int* status) {
  vorn_test::TempDir dir;
  const std::string file = dir.file("object.bin");
  {
    // The inner block closes the stream, so the file is complete on disk before the reader opens
    // it.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The exit status is echoed as the last line of the output and parsed from there. Errors are
  // merged into the output so that a failed check can show them.
  std::string output = vorn_test::commandOutput("python3 " + readerPath() + " " + file + " 2>&1; echo \"status=$?\"");
  // Searches from the end, so the same text earlier in the output is not taken for the status. The
  // 7 below is the length of "status=".
  const size_t at = output.rfind("status=");
  *status = at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 7);
  return at == std::string::npos ? output : output.substr(0, at);
}

TEST(SerialIndependentReader, ReadsWhatTheWriterWrites) {
  if (vorn_test::runCommand("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  std::vector<ADObject> objects;
  objects.push_back(sampleObject());
  ADObject empty;
  // The top bit is set, so a reader that took the time as signed would print a negative number
  // instead of 4275878552.
  empty.setAcquired(0xfedcba98);
  objects.push_back(empty);
  ADObject user("<GUID=a2cfcf4ca78f064db096a0e9a41ddca5>;<SID=010500000000000515000000a86a9c0310d7e174c532e4494f040000>;CN=Jane Doe,CN=Users,DC=samdom,DC=test");
  user["objectClass"] = std::list<std::string>{"top", "person", "organizationalPerson", "user"};
  user["sAMAccountName"] = "jdoe";
  user["loginShell"] = "/bin/bash";
  user["unixHomeDirectory"] = "/home/jdoe";
  user["keywords"] = std::list<std::string>{"unix_enabled:True", "shell:/bin/bash", "other"};
  user["userAccountControl"] = 512;
  user["_binary"] = std::string("\x00\x01\xff\x80", 4);
  user["Zeta-Upper"] = "z";
  user.setIndexed(true);
  // Larger than 32 bits, so both halves of the 8-byte field carry data.
  user.setUsn(Int64(static_cast<long long>(987654321012LL)));
  objects.push_back(user);
  for (ADObject& o : objects) {
    const std::string expected = expectedReading(o);
    int status = -1;
    const std::string got = runReader(serialized(o), &status);
    EXPECT_EQ(0, status) << got;
    EXPECT_EQ(expected, got);
  }
}

TEST(SerialIndependentReader, RejectsWhatTheReaderOfTheLibraryRejects) {
  if (vorn_test::runCommand("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  int status = -1;
  runReader(std::string(35, '\0'), &status);
  // An uncaught Python exception ends with status 1, so 2 tells a deliberate refusal from a crash
  // of that kind.
  EXPECT_EQ(2, status);
  runReader(Bytes().header(0, ZERO_GUID, 0, 0, 1).u32(40).idx(403).u32(1).idx(531).str(), &status);
  EXPECT_EQ(2, status);
  // The intact sample must be accepted, otherwise a reader that refuses everything would pass the
  // two checks above.
  const std::string good = sampleBytes();
  runReader(good, &status);
  EXPECT_EQ(0, status);
}

}  // namespace
