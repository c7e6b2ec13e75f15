// Security descriptors, access control lists and entries: exact wire bytes,
// canonical order, sharing of lists, failures on bad data, dumps, and the
// descriptors of a real directory server.
#include "juvo/util/include/secdesc.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/guid.h"
#include "support/log_testing.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

// ---- Helpers ----------------------------------------------------------------

using wire_testing::fixtureDir;
using wire_testing::hexOf;
using wire_testing::unhex;

std::string le16(unsigned v) { return hexOf(std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}); }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

// Binary SIDs, in hex.
const std::string SYSTEM = "010100000000000512000000";         // S-1-5-18, 12 bytes
const std::string WORLD = "010100000000000100000000";          // S-1-1-0
const std::string AUTH_USERS = "01010000000000050b000000";     // S-1-5-11
// S-1-5-21-1-2-3-rid, 28 bytes.
std::string domainSid(unsigned rid) {
  return "0105000000000005" "15000000" "01000000" "02000000" "03000000" + le32(rid);
}

vorn::SID sidOf(const std::string& hexBytes) {
  const std::string b = unhex(hexBytes);
  vorn::SID sid;
  EXPECT_TRUE(sid.fromBinary(b.data(), b.size())) << hexBytes;
  return sid;
}

std::string bytesOf(const vorn::NetBuf& buf, size_t from = 0) {
  return std::string(reinterpret_cast<const char*>(buf.getStart()) + from, buf.getLength() - from);
}

std::string marshalled(vorn::SecurityDescriptor& sd) {
  vorn::NetBuf buf;
  sd.marshal(buf);
  return bytesOf(buf);
}

std::string marshalledAcl(const vorn::ACList& acl) {
  vorn::NetBuf buf;
  acl.marshal(buf);
  return bytesOf(buf);
}

std::string marshalledAce(const vorn::ACEntry& ace) {
  vorn::NetBuf buf;
  ace.marshal(buf);
  return bytesOf(buf);
}

void unmarshal(vorn::SecurityDescriptor& sd, const std::string& bytes) {
  sd.unmarshalBytes(bytes.data(), bytes.size());
}

// An ACE of a non-object type, in hex, with its size field computed.
std::string aceHex(unsigned type, unsigned flags, unsigned mask, const std::string& sid,
                   int extraSize = 0) {
  return le16(type | (flags << 8)) + le16(8 + sid.size() / 2 + extraSize) + le32(mask) + sid;
}

std::string aclHex(unsigned revision, const std::vector<std::string>& aces, int extraSize = 0) {
  size_t size = 8;
  for (const std::string& a : aces) size += a.size() / 2;
  std::string out = le16(revision) + le16(size + extraSize) + le32(aces.size());
  for (const std::string& a : aces) out += a;
  return out;
}

// Expects fn to throw the exception class E with code rc and a message that
// contains part.
template <class E, class Fn>
void expectThrow(Fn fn, int rc, const std::string& part) {
  const auto e = vorn_test::caught<E>(fn);
  ASSERT_TRUE(e.has_value()) << "no exception, expected \"" << part << "\"";
  EXPECT_EQ(rc, e->rc()) << e->what();
  EXPECT_NE(std::string(e->what()).find(part), std::string::npos) << e->what();
}

const unsigned char GUID_A[16] = {0xba, 0x7a, 0x96, 0xbf, 0xe6, 0x0d, 0xd0, 0x11,
                                  0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2};
const unsigned char GUID_B[16] = {0x14, 0xcc, 0x28, 0x48, 0x37, 0x14, 0xbc, 0x45,
                                  0x9b, 0x07, 0xad, 0x6f, 0x01, 0x5e, 0x5f, 0x28};
const unsigned char GUID_ZERO[16] = {0};

// ---- Entries --------------------------------------------------------------------

TEST(ACEntry, Defaults) {
  vorn::ACEntry e;
  EXPECT_EQ(0, e.type);
  EXPECT_EQ(0, e.flags);
  EXPECT_EQ(0u, e.mask);
  EXPECT_EQ(0u, e.objectFlags);
  EXPECT_EQ(0, std::memcmp(GUID_ZERO, e.objectType, 16));
  EXPECT_EQ(0, std::memcmp(GUID_ZERO, e.inheritedObjectType, 16));
  EXPECT_TRUE(e.sid.isEmpty());

  vorn::ACEntry f(sidOf(SYSTEM), 5, 0x12, 0x30);
  EXPECT_EQ(5, f.type);
  EXPECT_EQ(0x12, f.flags);
  EXPECT_EQ(0x30u, f.mask);
  EXPECT_EQ(0u, f.objectFlags);
  EXPECT_EQ(SYSTEM, hexOf(f.sid.bytes()));
}

TEST(ACEntry, SizeFollowsTypeAndObjectFlags) {
  struct Case {
    uint8_t type;
    uint32_t objectFlags;
    unsigned size;
  } const cases[] = {
      {0, 0, 20}, {1, 3, 20}, {2, 0, 20}, {4, 3, 20},  // not object entries
      {5, 0, 24}, {5, 1, 40}, {6, 2, 40}, {7, 3, 56}, {8, 3, 56},
      {5, 0x100, 24},  // bits above the two flags add nothing
  };
  for (const Case& c : cases) {
    vorn::ACEntry e(sidOf(SYSTEM), c.type, 0, 0);
    e.objectFlags = c.objectFlags;
    EXPECT_EQ(c.size, e.size()) << int(c.type) << " " << c.objectFlags;
    EXPECT_EQ(c.size, marshalledAce(e).size());
  }
}

TEST(ACEntry, PlainEntryBytes) {
  vorn::ACEntry e(sidOf(domainSid(1103)), 1, 0x02, 0x000f01ff);
  EXPECT_EQ("01022400ff010f00" + domainSid(1103), hexOf(marshalledAce(e)));
}

TEST(ACEntry, ObjectEntryWritesOnlyTheFlaggedGuids) {
  vorn::ACEntry e(sidOf(SYSTEM), 5, 0x12, 0x10);
  std::memcpy(e.objectType, GUID_A, 16);  // not flagged: not written
  std::memcpy(e.inheritedObjectType, GUID_B, 16);
  e.objectFlags = 0x2;
  EXPECT_EQ("05122800" "10000000" "02000000" + hexOf(std::string(GUID_B, GUID_B + 16)) + SYSTEM,
            hexOf(marshalledAce(e)));

  e.objectFlags = 0x103;  // the upper bytes go out as 0
  EXPECT_EQ("05123800" "10000000" "03000000" + hexOf(std::string(GUID_A, GUID_A + 16)) +
                hexOf(std::string(GUID_B, GUID_B + 16)) + SYSTEM,
            hexOf(marshalledAce(e)));
}

TEST(ACEntry, ReadSkipsBytesBeyondItsFields) {
  const std::string wire = unhex(aceHex(0, 0, 0x20, SYSTEM, 4) + "deadbeef" + "77");
  vorn::NetBuf buf;
  buf.putBytes(wire.data(), wire.size());
  buf.setCursor(0);
  vorn::ACEntry e;
  e.unmarshal(buf);
  EXPECT_EQ(24u, buf.getOffset());
  EXPECT_EQ(0x77, buf.getUint8());
  EXPECT_EQ(20, e.size());
  EXPECT_EQ(aceHex(0, 0, 0x20, SYSTEM), hexOf(marshalledAce(e)));
}

TEST(ACEntry, ReadObjectEntry) {
  const std::string wire = unhex("07c23800" "20000000" "03000000" +
                                 hexOf(std::string(GUID_A, GUID_A + 16)) +
                                 hexOf(std::string(GUID_B, GUID_B + 16)) + WORLD);
  vorn::NetBuf buf;
  buf.putBytes(wire.data(), wire.size());
  buf.setCursor(0);
  vorn::ACEntry e;
  e.unmarshal(buf);
  EXPECT_EQ(7, e.type);
  EXPECT_EQ(0xc2, e.flags);
  EXPECT_EQ(0x20u, e.mask);
  EXPECT_EQ(3u, e.objectFlags);
  EXPECT_EQ(0, std::memcmp(GUID_A, e.objectType, 16));
  EXPECT_EQ(0, std::memcmp(GUID_B, e.inheritedObjectType, 16));
  EXPECT_EQ("S-1-1-0", e.sid.toString());
  EXPECT_EQ(wire.size(), buf.getOffset());
}

// A size field that does not cover the entry's own fields would make the next
// entry overlap this one (size 0: every entry re-reads the same bytes).
TEST(ACEntry, SizeSmallerThanItsFieldsIsBadData) {
  struct Case {
    const char* what;
    std::string wire;
  } const cases[] = {
      {"size 0", "00000000" "20000000" + SYSTEM},
      {"size 4", "00000400" "20000000" + SYSTEM},
      {"size 8, no room for the SID", "00000800" "20000000" + SYSTEM},
      {"size one short", "00001300" "20000000" + SYSTEM},
      {"object entry without room for its GUID",
       "05001c00" "20000000" "01000000" + hexOf(std::string(GUID_A, GUID_A + 16)) + SYSTEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wire = unhex(c.wire);
    vorn::NetBuf buf;
    buf.putBytes(wire.data(), wire.size());
    buf.setCursor(0);
    vorn::ACEntry e;
    expectThrow<vorn::BadDataException>([&] { e.unmarshal(buf); }, 0, "is smaller than its fields");
  }
}

// ---- Lists ----------------------------------------------------------------------

TEST(ACList, EntriesSortIntoFourLists) {
  struct Case {
    uint8_t type;
    uint8_t flags;
    const char* list;
  } const cases[] = {
      {0, 0x00, "allows"},          {0, 0x10, "inheritedAllows"},
      {5, 0x02, "allows"},          {5, 0x12, "inheritedAllows"},
      {1, 0x00, "denies"},          {1, 0x10, "inheritedDenies"},
      {6, 0x00, "denies"},          {6, 0x1a, "inheritedDenies"},
      {2, 0xc0, "denies"},          {7, 0x50, "inheritedDenies"},  // audit entries
      {8, 0x00, "denies"},          {3, 0x00, "denies"},           // alarm types
      {9, 0x10, "inheritedDenies"}, {0x11, 0x00, "denies"},        // unknown types
  };
  for (const Case& c : cases) {
    vorn::ACList acl;
    acl.addACE(sidOf(SYSTEM), c.type, c.flags, 1);
    const std::map<std::string, size_t> sizes = {{"denies", acl.denies->size()},
                                                 {"allows", acl.allows->size()},
                                                 {"inheritedDenies", acl.inheritedDenies->size()},
                                                 {"inheritedAllows", acl.inheritedAllows->size()}};
    for (const auto& s : sizes)
      EXPECT_EQ(s.first == c.list ? 1u : 0u, s.second) << int(c.type) << "/" << int(c.flags) << " in " << s.first;
    EXPECT_EQ(1u, acl.aceCount());
  }
}

TEST(ACList, WrittenInCanonicalOrder) {
  vorn::ACList acl;
  EXPECT_EQ(2, acl.revision);
  EXPECT_EQ(8u, acl.size());
  EXPECT_EQ("0200080000000000", hexOf(marshalledAcl(acl)));

  acl.addACE(sidOf(WORLD), 0, 0x10, 1);       // inherited allow
  acl.addACE(sidOf(SYSTEM), 0, 0, 2);         // allow
  acl.addACE(sidOf(AUTH_USERS), 1, 0x10, 3);  // inherited deny
  acl.addACE(sidOf(WORLD), 1, 0, 4);          // deny
  acl.addACE(sidOf(AUTH_USERS), 0, 0, 5);     // second allow
  EXPECT_EQ(5u, acl.aceCount());
  EXPECT_EQ(108u, acl.size());
  EXPECT_EQ(aclHex(2, {aceHex(1, 0, 4, WORLD), aceHex(0, 0, 2, SYSTEM), aceHex(0, 0, 5, AUTH_USERS),
                       aceHex(1, 0x10, 3, AUTH_USERS), aceHex(0, 0x10, 1, WORLD)}),
            hexOf(marshalledAcl(acl)));
}

TEST(ACList, RevisionReadsAsItsLowFourBits) {
  struct Case {
    unsigned wire;
    unsigned read;
  } const cases[] = {{2, 2}, {4, 4}, {0x12, 2}, {0xff0f, 0xf}};
  for (const Case& c : cases) {
    const std::string wire = unhex(aclHex(c.wire, {}));
    vorn::NetBuf buf;
    buf.putBytes(wire.data(), wire.size());
    buf.setCursor(0);
    vorn::ACList acl;
    acl.unmarshal(buf);
    EXPECT_EQ(c.read, acl.revision) << c.wire;
  }
}

TEST(ACList, ReadLeavesTheCursorAfterTheListSize) {
  // an ACL whose size field claims 4 bytes more than its entries
  const std::string wire = unhex(aclHex(2, {aceHex(0, 0, 1, SYSTEM)}, 4) + "00000000" + "99");
  vorn::NetBuf buf;
  buf.putBytes(wire.data(), wire.size());
  buf.setCursor(0);
  vorn::ACList acl;
  acl.unmarshal(buf);
  EXPECT_EQ(32u, buf.getOffset());
  EXPECT_EQ(0x99, buf.getUint8());
  EXPECT_EQ(28u, acl.size());
}

TEST(ACList, RemoveLeavesInheritedEntries) {
  vorn::ACList acl;
  acl.addACE(sidOf(SYSTEM), 0, 0, 1);
  acl.addACE(sidOf(SYSTEM), 1, 0, 2);
  acl.addACE(sidOf(SYSTEM), 5, 0, 3);
  acl.addACE(sidOf(SYSTEM), 0, 0x10, 4);
  acl.addACE(sidOf(SYSTEM), 1, 0x10, 5);
  acl.addACE(sidOf(WORLD), 0, 0, 6);
  acl.removeACEsFor(sidOf(SYSTEM));
  EXPECT_EQ(3u, acl.aceCount());
  EXPECT_EQ(aclHex(2, {aceHex(0, 0, 6, WORLD), aceHex(1, 0x10, 5, SYSTEM), aceHex(0, 0x10, 4, SYSTEM)}),
            hexOf(marshalledAcl(acl)));
  acl.clear();
  EXPECT_EQ(0u, acl.aceCount());
  EXPECT_EQ(8u, acl.size());
}

TEST(ACList, CopiesShareTheirLists) {
  vorn::ACList a;
  a.revision = 4;
  vorn::ACList b = a;
  EXPECT_EQ(4, b.revision);
  b.addACE(sidOf(SYSTEM), 0, 0, 1);
  EXPECT_EQ(1u, a.aceCount());
  vorn::ACList c;
  c = a;
  a.addACE(sidOf(WORLD), 1, 0x10, 1);
  EXPECT_EQ(2u, c.aceCount());
  c.clear();
  EXPECT_EQ(0u, a.aceCount());
  EXPECT_EQ(0u, b.aceCount());
}

// ---- Descriptors ------------------------------------------------------------------

TEST(SecurityDescriptor, OwnerGroupAndOneAllowMarshalTo120Bytes) {
  vorn::ACList dacl;
  dacl.addACE(sidOf(domainSid(1103)), 0, 0, 0x000f01ff);
  vorn::SecurityDescriptor sd(1, 0x8004, sidOf(domainSid(512)), sidOf(domainSid(513)), nullptr, &dacl);
  EXPECT_EQ(120u, sd.size());
  const std::string expected = "0100" "0480" + le32(92) + le32(64) + le32(0) + le32(20) +
                               "02002c0001000000" "00002400ff010f00" + domainSid(1103) +
                               domainSid(513) + domainSid(512);
  EXPECT_EQ(expected, hexOf(marshalled(sd)));
}

TEST(SecurityDescriptor, EmptyListsGetOffsetZero) {
  vorn::SecurityDescriptor sd(1, 0x8014);
  sd.setOwner(sidOf(SYSTEM));
  sd.setGroup(sidOf(WORLD));
  EXPECT_EQ(44u, sd.size());
  EXPECT_EQ("01001480" + le32(32) + le32(20) + le32(0) + le32(0) + WORLD + SYSTEM, hexOf(marshalled(sd)));

  vorn::SecurityDescriptor none(1, 0x8000);
  EXPECT_EQ(20u, none.size());
  EXPECT_EQ("01000080" + std::string(32, '0'), hexOf(marshalled(none)));
}

// The size counts a list that holds entries whatever the control says; the
// marshalling writes it only when its bit is set.
TEST(SecurityDescriptor, ListsWithoutTheirControlBitAreNotWritten) {
  vorn::SecurityDescriptor sd(1, 0x8000);
  sd.getDacl().addACE(sidOf(SYSTEM), 0, 0, 1);
  sd.getSacl().addACE(sidOf(WORLD), 2, 0xc0, 1);
  EXPECT_EQ(20u + 28u + 28u, sd.size());
  EXPECT_EQ("01000080" + std::string(32, '0'), hexOf(marshalled(sd)));
  sd.control = 0x8010;
  EXPECT_EQ("01001080" + le32(0) + le32(0) + le32(20) + le32(0) + aclHex(2, {aceHex(2, 0xc0, 1, WORLD)}),
            hexOf(marshalled(sd)));
}

TEST(SecurityDescriptor, ReadBackInCanonicalLayoutAndOrder) {
  // SACL before DACL on the wire; DACL entries allow, deny, inherited allow.
  const std::string sacl = aclHex(2, {aceHex(2, 0xc0, 0x20, WORLD)});
  const std::string dacl = aclHex(2, {aceHex(0, 0, 1, SYSTEM), aceHex(1, 0, 2, WORLD),
                                      aceHex(0, 0x10, 3, AUTH_USERS)});
  const std::string wire = "01001480" + le32(0) + le32(0) + le32(20) + le32(20 + sacl.size() / 2) + sacl + dacl;
  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, unhex(wire));
  EXPECT_EQ(1, sd.revision);
  EXPECT_EQ(0x8014, sd.control);
  EXPECT_TRUE(sd.getOwner().isEmpty());
  EXPECT_TRUE(sd.getGroup().isEmpty());
  EXPECT_EQ(3u, sd.getDacl().aceCount());
  EXPECT_EQ(1u, sd.getSacl().aceCount());

  const std::string canonicalDacl = aclHex(2, {aceHex(1, 0, 2, WORLD), aceHex(0, 0, 1, SYSTEM),
                                               aceHex(0, 0x10, 3, AUTH_USERS)});
  EXPECT_EQ("01001480" + le32(0) + le32(0) + le32(20 + dacl.size() / 2) + le32(20) + canonicalDacl + sacl,
            hexOf(marshalled(sd)));
}

TEST(SecurityDescriptor, ReadWithOwnerGroupAndExtraAceBytes) {
  // owner and group first (as directory servers lay them out), an ACE whose
  // size field is 4 larger than its fields
  const std::string dacl = aclHex(2, {aceHex(0, 0, 0x20, SYSTEM, 4) + "deadbeef"});
  const std::string wire = "01000480" + le32(20) + le32(48) + le32(0) + le32(76) + domainSid(512) +
                           domainSid(513) + dacl;
  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, unhex(wire));
  EXPECT_EQ("S-1-5-21-1-2-3-512", sd.getOwner().toString());
  EXPECT_EQ("S-1-5-21-1-2-3-513", sd.getGroup().toString());
  ASSERT_EQ(1u, sd.getDacl().aceCount());
  EXPECT_EQ(20 + 56 + 28u, sd.size());
  EXPECT_EQ("01000480" + le32(76) + le32(48) + le32(0) + le32(20) + aclHex(2, {aceHex(0, 0, 0x20, SYSTEM)}) +
                domainSid(513) + domainSid(512),
            hexOf(marshalled(sd)));
}

TEST(SecurityDescriptor, RevisionReadsAsItsLowEightBits) {
  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, unhex("0201" "0080" + std::string(32, '0')));
  EXPECT_EQ(2, sd.revision);
  EXPECT_EQ(0x8000, sd.control);
}

TEST(SecurityDescriptor, ListsAreReadOnlyWhenTheirControlBitIsSet) {
  const std::string acl = aclHex(2, {aceHex(0, 0, 1, SYSTEM)});
  const std::string wire = "01000080" + le32(0) + le32(0) + le32(20) + le32(20) + acl;
  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, unhex(wire));
  EXPECT_EQ(0u, sd.getDacl().aceCount());
  EXPECT_EQ(0u, sd.getSacl().aceCount());
}

TEST(SecurityDescriptor, PopulatedBits) {
  vorn::SecurityDescriptor a(1, 0x8004);
  EXPECT_EQ(0x30, a.populated);
  vorn::ACList acl;
  vorn::SecurityDescriptor b(1, 0x8004, vorn::SID(), vorn::SID(), &acl, &acl);
  EXPECT_EQ(0x3f, b.populated);
  vorn::SecurityDescriptor c(1, 0x8004, vorn::SID(), vorn::SID(), nullptr, nullptr);
  EXPECT_EQ(0x33, c.populated);

  unmarshal(a, unhex("01000480" + le32(20) + le32(0) + le32(0) + le32(0) + SYSTEM));
  EXPECT_EQ(0, a.populated);
  a.setDacl(acl);
  EXPECT_EQ(0x4, a.populated);
  a.setSacl(acl);
  a.setGroup(sidOf(WORLD));
  a.setOwner(sidOf(WORLD));
  EXPECT_EQ(0xf, a.populated);
}

TEST(SecurityDescriptor, SetDaclSharesTheListAndTakesItsRevision) {
  vorn::ACList acl;
  acl.revision = 4;
  vorn::SecurityDescriptor sd(1, 0x8004);
  sd.setDacl(acl);
  EXPECT_EQ(4, sd.getDacl().revision);
  acl.addACE(sidOf(SYSTEM), 0, 0, 1);
  EXPECT_EQ(1u, sd.getDacl().aceCount());
  sd.getDacl().addACE(sidOf(WORLD), 1, 0, 1);
  EXPECT_EQ(2u, acl.aceCount());
  const vorn::ACList& constList = acl;
  vorn::SecurityDescriptor other(1, 0x8004);
  other.setDacl(constList);
  EXPECT_EQ(2u, other.getDacl().aceCount());
  other.clearDacl();
  EXPECT_EQ(0u, acl.aceCount());
  EXPECT_EQ(0u, sd.getDacl().aceCount());
}

TEST(SecurityDescriptor, FindsObjectEntriesByEitherGuid) {
  vorn::SecurityDescriptor sd(1, 0x8004);
  vorn::ACEntry inheritedOnly(sidOf(SYSTEM), 5, 0x12, 0x10);
  inheritedOnly.objectFlags = 0x2;
  std::memcpy(inheritedOnly.inheritedObjectType, GUID_B, 16);
  sd.getDacl().addACE(inheritedOnly);
  vorn::ACEntry deny(sidOf(WORLD), 6, 0, 0x20);
  deny.objectFlags = 0x1;
  std::memcpy(deny.objectType, GUID_A, 16);
  sd.getDacl().addACE(deny);
  sd.getDacl().addACE(sidOf(AUTH_USERS), 0, 0, 0x20);  // not an object entry

  EXPECT_TRUE(sd.hasAllowFor(sidOf(SYSTEM), GUID_B));
  EXPECT_FALSE(sd.hasAllowFor(sidOf(SYSTEM), GUID_A));
  EXPECT_FALSE(sd.hasAllowFor(sidOf(WORLD), GUID_A));
  EXPECT_TRUE(sd.hasDenyFor(sidOf(WORLD), GUID_A));
  EXPECT_FALSE(sd.hasDenyFor(sidOf(SYSTEM), GUID_B));
  // the object flags are not consulted: an absent GUID compares as zeros
  EXPECT_TRUE(sd.hasAllowFor(sidOf(SYSTEM), GUID_ZERO));
  EXPECT_TRUE(sd.hasDenyFor(sidOf(WORLD), GUID_ZERO));
  EXPECT_FALSE(sd.hasAllowFor(sidOf(AUTH_USERS), GUID_ZERO));
  EXPECT_TRUE(sd.findObjectACE(sd.getDacl().inheritedAllows, sidOf(SYSTEM), GUID_B));
  EXPECT_FALSE(sd.findObjectACE(sd.getDacl().allows, sidOf(SYSTEM), GUID_B));

  // and after a round trip through the wire form
  vorn::SecurityDescriptor back(0, 0);
  unmarshal(back, marshalled(sd));
  EXPECT_TRUE(back.hasAllowFor(sidOf(SYSTEM), GUID_B));
  EXPECT_TRUE(back.hasDenyFor(sidOf(WORLD), GUID_A));
  EXPECT_EQ(marshalled(sd), marshalled(back));
}

TEST(SecurityDescriptor, OffsetsCountFromTheDescriptorsFirstByte) {
  vorn::SecurityDescriptor sd(1, 0x8004, sidOf(SYSTEM), sidOf(WORLD), nullptr, nullptr);
  sd.getDacl().addACE(sidOf(AUTH_USERS), 0, 0, 1);
  vorn::NetBuf buf;
  buf.putBytes("1234567", 7);
  sd.marshal(buf);
  const std::string at7 = bytesOf(buf, 7);
  EXPECT_EQ(marshalled(sd), at7);

  buf.setCursor(7);
  vorn::SecurityDescriptor back(0, 0);
  back.unmarshal(buf);
  EXPECT_EQ("S-1-5-18", back.getOwner().toString());
  EXPECT_EQ("S-1-1-0", back.getGroup().toString());
  EXPECT_EQ(1u, back.getDacl().aceCount());
}

TEST(SecurityDescriptor, MarshalOverBytesLeavesTheDescriptorAlone) {
  vorn::SecurityDescriptor sd(1, 0x8004, sidOf(SYSTEM), sidOf(WORLD), nullptr, nullptr);
  const std::string before = marshalled(sd);
  const std::string junk(300, 'x');
  sd.marshalOverBytes(junk.data(), junk.size());
  sd.marshalOverBytes(nullptr, 0);
  EXPECT_EQ(before, marshalled(sd));
}

// ---- Bad data -------------------------------------------------------------------

TEST(SecurityDescriptor, ShortOrInconsistentDataFails) {
  const std::string dacl = aclHex(2, {aceHex(0, 0, 1, SYSTEM)});
  struct Case {
    const char* what;
    std::string wire;
    const char* message;
  } const cases[] = {
      {"truncated header", "010004800000", "Attempt toaccess past end of buffer"},
      {"owner offset beyond the data", "01000080" + le32(200) + le32(0) + le32(0) + le32(0),
       "NetBuf::getSID - SID cannot be extracted"},
      {"owner offset beyond the capacity", "01000080" + le32(0xfffffff0) + le32(0) + le32(0) + le32(0),
       "attempt to access out of buffer capacity"},
      {"owner SID cut short", "01000080" + le32(20) + le32(0) + le32(0) + le32(0) + domainSid(512).substr(0, 40),
       "NetBuf::getSID - SID cannot be extracted"},
      {"DACL cut short", "01000480" + le32(0) + le32(0) + le32(0) + le32(20) + dacl.substr(0, dacl.size() - 8),
       "SID cannot be extracted"},
      {"ACE size past the data",
       "01000480" + le32(0) + le32(0) + le32(0) + le32(20) + aclHex(2, {aceHex(0, 0, 1, SYSTEM, 40)}),
       "Attempt toaccess past end of buffer"},
      {"ACL size past the data",
       "01000480" + le32(0) + le32(0) + le32(0) + le32(20) + aclHex(2, {aceHex(0, 0, 1, SYSTEM)}, 100),
       "Attempt toaccess past end of buffer"},
      {"more entries than data",
       "01000480" + le32(0) + le32(0) + le32(0) + le32(20) + le16(2) + le16(28) + le32(0xffffffff) +
           aceHex(0, 0, 1, SYSTEM),
       "Attempt toaccess past end of buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::SecurityDescriptor sd(0, 0);
    const std::string wire = unhex(c.wire);
    expectThrow<vorn::NetBufException>([&] { unmarshal(sd, wire); }, 3, c.message);
  }
}

TEST(SecurityDescriptor, AceSizeZeroIsBadData) {
  // Two entries, the first with size 0: read as written, every entry would
  // start at the same byte.
  const std::string wire = "01000480" + le32(0) + le32(0) + le32(0) + le32(20) + le16(2) + le16(48) +
                           le32(2) + "00000000" "01000000" + SYSTEM + aceHex(0, 0, 1, SYSTEM);
  vorn::SecurityDescriptor sd(0, 0);
  expectThrow<vorn::BadDataException>([&] { unmarshal(sd, unhex(wire)); }, 0,
                                      "ACE size 0 is smaller than its fields (8 bytes)");
}

TEST(SecurityDescriptor, KeepsWhatWasReadBeforeAFailure) {
  const std::string wire = "01000080" + le32(20) + le32(500) + le32(0) + le32(0) + SYSTEM;
  vorn::SecurityDescriptor sd(0, 0);
  EXPECT_THROW(unmarshal(sd, unhex(wire)), vorn::NetBufException);
  EXPECT_EQ("S-1-5-18", sd.getOwner().toString());
  EXPECT_TRUE(sd.getGroup().isEmpty());
  EXPECT_EQ(0x8000, sd.control);
}

// ---- Dumps ------------------------------------------------------------------------

class SecDescDumpTest : public log_testing::LogTest {};

TEST_F(SecDescDumpTest, LinesOnTheDescriptorLogger) {
  log_testing::loadConfig(log_testing::fileConfig("log.com.olvanti.secdesc: DEBUG\n"));
  vorn::SecurityDescriptor sd(1, 0x8004, sidOf(SYSTEM), sidOf(WORLD), nullptr, nullptr);
  vorn::ACEntry obj(sidOf(AUTH_USERS), 5, 0x12, 0x10);
  obj.objectFlags = 0x103;
  std::memcpy(obj.objectType, GUID_A, 16);
  sd.getDacl().addACE(obj);
  sd.getDacl().addACE(sidOf(WORLD), 1, 0x02, 0x20);
  sd.dump();
  marshalled(sd);

  const std::vector<std::string> lines = log_testing::logBodies();
  const std::string all = log_testing::joined(lines);
  const char* const expected[] = {
      "DEBUG com.olvanti.secdesc SecurityDescriptor: Populated = 0x3  Revision=0x1  Type=0x8004",
      "DEBUG com.olvanti.secdesc     Owner = \\01\\01\\00\\00\\00\\00\\00\\05\\12\\00\\00\\00",
      "DEBUG com.olvanti.secdesc     Group = \\01\\01\\00\\00\\00\\00\\00\\01\\00\\00\\00\\00",
      "DEBUG com.olvanti.secdesc ACList: revision=2 size=84 aceCount=2",
      "DEBUG com.olvanti.secdesc     --Denies--",
      "DEBUG com.olvanti.secdesc ------- ACE: size=20 type=0x1 flags=0x2 mask=0x20 sid=S-1-1-0",
      "DEBUG com.olvanti.secdesc     --Allows--",
      "DEBUG com.olvanti.secdesc     --Inherited Denies--",
      "DEBUG com.olvanti.secdesc     --Inherited Allows--",
      ("DEBUG com.olvanti.secdesc ------- ACE: type=0x05, flags=0x12, size=0x38, mask=0x10, object "
       "flags=0x3, object guid=ba7a96bfe60dd011a28500aa003049e2, sid=S-1-5-11"),
      "DEBUG com.olvanti.secdesc ACE Contain object ...",
  };
  for (const char* line : expected) EXPECT_TRUE(log_testing::contains(lines, line)) << line << "\n" << all;
  // the SACL holds nothing: no second list
  size_t lists = 0;
  for (const std::string& l : lines)
    if (l.find("ACList: ") != std::string::npos) ++lists;
  EXPECT_EQ(1u, lists) << all;
}

// ---- Descriptors captured from a directory server ------------------------------------

// The captured values of one object, by attribute (the first of repeated ones).
std::map<std::string, std::string> fixtureValues(const std::string& key) {
  std::map<std::string, std::string> out;
  const std::string prefix = key + ":";
  for (const auto& v : wire_testing::fixtureValues())
    if (v.first.compare(0, prefix.size(), prefix) == 0) out.emplace(v.first.substr(prefix.size()), v.second);
  return out;
}

uint32_t rd16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t rd32(const std::string& b, size_t at) { return rd16(b, at) | (rd16(b, at + 2) << 16); }

// The raw ACEs of the ACL at offset, each as its wire bytes.
std::vector<std::string> rawAces(const std::string& sd, uint32_t offset) {
  std::vector<std::string> out;
  if (offset == 0) return out;
  const uint32_t count = rd32(sd, offset + 4);
  size_t at = offset + 8;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = rd16(sd, at + 2);
    out.push_back(sd.substr(at, size));
    at += size;
  }
  return out;
}

int sortKey(unsigned char type, unsigned char flags) {
  const bool allow = type == 0 || type == 5;
  const bool inherited = (flags & 0x10) != 0;
  return (inherited ? 2 : 0) + (allow ? 1 : 0);
}

// The ACL at offset, re-laid in canonical order.
std::string canonicalAcl(const std::string& sd, uint32_t offset) {
  std::string out = sd.substr(offset, 8);
  const std::vector<std::string> aces = rawAces(sd, offset);
  for (int key = 0; key < 4; ++key)
    for (const std::string& a : aces)
      if (sortKey(a[0], a[1]) == key) out += a;
  return out;
}

std::string sidAt(const std::string& sd, uint32_t offset) {
  if (offset == 0) return std::string();
  return sd.substr(offset, 8 + 4 * static_cast<unsigned char>(sd[offset + 1]));
}

// One entry of the descriptor's text form.
struct SddlAce {
  unsigned type = 0;
  unsigned flags = 0;
  uint32_t mask = 0;
  std::string objectType;
  std::string inheritedObjectType;
  std::string sid;
};

std::string sddlSid(const std::string& text) {
  static const std::map<std::string, std::string> aliases = {
      {"AO", "S-1-5-32-548"}, {"AU", "S-1-5-11"},     {"BA", "S-1-5-32-544"},
      {"ED", "S-1-5-9"},      {"PO", "S-1-5-32-550"}, {"PS", "S-1-5-10"},
      {"RU", "S-1-5-32-554"}, {"SY", "S-1-5-18"},     {"WD", "S-1-1-0"},
  };
  if (text.compare(0, 2, "S-") == 0) return text;
  auto it = aliases.find(text);
  EXPECT_NE(aliases.end(), it) << "unknown SID alias " << text;
  return it == aliases.end() ? text : it->second;
}

unsigned sddlBits(const std::string& text, const std::map<std::string, unsigned>& table) {
  if (text.compare(0, 2, "0x") == 0) return static_cast<unsigned>(std::stoul(text, nullptr, 16));
  unsigned bits = 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    auto it = table.find(text.substr(i, 2));
    EXPECT_NE(table.end(), it) << "unknown token " << text.substr(i, 2) << " in " << text;
    if (it != table.end()) bits |= it->second;
  }
  return bits;
}

// The entries of one list ("D:" or "S:") of an SDDL text, in their order.
std::vector<SddlAce> sddlAces(const std::string& sddl, const std::string& tag) {
  static const std::map<std::string, unsigned> types = {{"A", 0}, {"D", 1}, {"AU", 2},
                                                         {"OA", 5}, {"OD", 6}, {"OU", 7}};
  static const std::map<std::string, unsigned> flagTokens = {{"OI", 0x1}, {"CI", 0x2}, {"NP", 0x4},
                                                              {"IO", 0x8}, {"ID", 0x10}, {"SA", 0x40},
                                                              {"FA", 0x80}};
  static const std::map<std::string, unsigned> rights = {
      {"CC", 0x1},       {"DC", 0x2},       {"LC", 0x4},        {"SW", 0x8},        {"RP", 0x10},
      {"WP", 0x20},      {"DT", 0x40},      {"LO", 0x80},       {"CR", 0x100},      {"SD", 0x10000},
      {"RC", 0x20000},   {"WD", 0x40000},   {"WO", 0x80000},    {"GA", 0x10000000}, {"GX", 0x20000000},
      {"GW", 0x40000000}, {"GR", 0x80000000}};
  std::vector<SddlAce> out;
  size_t at = sddl.find(")" + tag) != std::string::npos ? sddl.find(")" + tag) + 1 : sddl.find(tag);
  if (at == std::string::npos) return out;
  at = sddl.find('(', at);
  while (at != std::string::npos && at < sddl.size() && sddl[at] == '(') {
    size_t end = sddl.find(')', at);
    std::vector<std::string> f;
    std::string field;
    for (char c : sddl.substr(at + 1, end - at - 1)) {
      if (c == ';') {
        f.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    f.push_back(field);
    EXPECT_EQ(6u, f.size());
    SddlAce a;
    a.type = types.at(f[0]);
    a.flags = sddlBits(f[1], flagTokens);
    a.mask = sddlBits(f[2], rights);
    a.objectType = f[3];
    a.inheritedObjectType = f[4];
    a.sid = sddlSid(f[5]);
    out.push_back(a);
    at = end + 1;
  }
  return out;
}

// The entries of an ACList in the order it writes them.
std::vector<vorn::ACEntry> entriesOf(const vorn::ACList& acl) {
  std::vector<vorn::ACEntry> out;
  for (const vorn::ACEListPtr* l : {&acl.denies, &acl.allows, &acl.inheritedDenies, &acl.inheritedAllows})
    out.insert(out.end(), (*l)->begin(), (*l)->end());
  return out;
}

void expectSameEntries(const std::vector<SddlAce>& sddlWireOrder, const vorn::ACList& acl) {
  std::vector<SddlAce> expected;
  for (int key = 0; key < 4; ++key)
    for (const SddlAce& a : sddlWireOrder)
      if (sortKey(a.type, a.flags) == key) expected.push_back(a);
  const std::vector<vorn::ACEntry> got = entriesOf(acl);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const vorn::ACEntry& e = got[i];
    EXPECT_EQ(expected[i].type, e.type);
    EXPECT_EQ(expected[i].flags, e.flags);
    EXPECT_EQ(expected[i].mask, e.mask);
    EXPECT_EQ(expected[i].sid, e.sid.toString());
    EXPECT_EQ(expected[i].objectType, (e.objectFlags & 1) ? vorn::guidToString(e.objectType) : "");
    EXPECT_EQ(expected[i].inheritedObjectType,
              (e.objectFlags & 2) ? vorn::guidToString(e.inheritedObjectType) : "");
  }
}

class SambaDescriptor : public ::testing::TestWithParam<const char*> {};

TEST_P(SambaDescriptor, ReadsAndWritesBackInCanonicalLayout) {
  const std::string key = GetParam();
  const std::string wire = vorn_test::readFile(fixtureDir() + key + ".nTSecurityDescriptor.bin");
  ASSERT_FALSE(wire.empty()) << "missing the captured descriptor of " << key;
  const auto values = fixtureValues(key);

  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, wire);
  EXPECT_EQ(0, sd.populated);
  EXPECT_EQ(1, sd.revision);
  EXPECT_EQ(values.at("nTSecurityDescriptor.control"), vorn::format("0x%04x", sd.control));
  EXPECT_EQ(values.at("nTSecurityDescriptor.owner"), sd.getOwner().toString());
  EXPECT_EQ(values.at("nTSecurityDescriptor.group"), sd.getGroup().toString());
  EXPECT_EQ(values.at("nTSecurityDescriptor.dacl.aces"), std::to_string(sd.getDacl().aceCount()));
  EXPECT_EQ(values.at("nTSecurityDescriptor.sacl.aces"), std::to_string(sd.getSacl().aceCount()));
  EXPECT_EQ(std::stoul(values.at("nTSecurityDescriptor.size")), sd.size());
  EXPECT_EQ(wire.size(), sd.size());

  // The same parts in the order DACL, SACL, group, owner, each list's
  // entries in canonical order.
  const uint32_t ownerOff = rd32(wire, 4), groupOff = rd32(wire, 8), saclOff = rd32(wire, 12),
                 daclOff = rd32(wire, 16);
  const std::string dacl = canonicalAcl(wire, daclOff), sacl = canonicalAcl(wire, saclOff);
  const std::string group = sidAt(wire, groupOff), owner = sidAt(wire, ownerOff);
  const uint32_t newDacl = 20, newSacl = newDacl + dacl.size(), newGroup = newSacl + sacl.size(),
                 newOwner = newGroup + group.size();
  const std::string expected = wire.substr(0, 4) + unhex(le32(newOwner) + le32(newGroup) + le32(newSacl) +
                                                         le32(newDacl)) +
                               dacl + sacl + group + owner;
  const std::string out = marshalled(sd);
  EXPECT_EQ(hexOf(expected), hexOf(out));

  // Written again after reading its own output: the same bytes.
  vorn::SecurityDescriptor again(0, 0);
  unmarshal(again, out);
  EXPECT_EQ(hexOf(out), hexOf(marshalled(again)));

  // The entries against the directory server's text form of the descriptor.
  const std::string sddl = vorn_test::readFile(fixtureDir() + key + ".sddl");
  expectSameEntries(sddlAces(sddl, "D:"), sd.getDacl());
  expectSameEntries(sddlAces(sddl, "S:"), sd.getSacl());
  const std::string sddlOwner = sddl.substr(2, sddl.find("G:") - 2);
  EXPECT_EQ(sddlSid(sddlOwner), sd.getOwner().toString());
}

// An edit as the system makes it: an entry added and removed again leaves
// the written descriptor as it was.
TEST_P(SambaDescriptor, AddAndRemoveAnEntry) {
  const std::string key = GetParam();
  const std::string wire = vorn_test::readFile(fixtureDir() + key + ".nTSecurityDescriptor.bin");
  ASSERT_FALSE(wire.empty()) << "missing the captured descriptor of " << key;
  vorn::SecurityDescriptor sd(0, 0);
  unmarshal(sd, wire);
  const std::string before = marshalled(sd);

  const vorn::SID trustee = sidOf(domainSid(4242));
  vorn::ACEntry deny(trustee, 6, 0, 0x100);
  deny.objectFlags = 1;
  std::memcpy(deny.objectType, GUID_A, 16);
  sd.getDacl().addACE(deny);
  EXPECT_TRUE(sd.hasDenyFor(trustee, GUID_A));
  const std::string edited = marshalled(sd);
  EXPECT_EQ(before.size() + 56, edited.size());
  // the new deny is the first entry of the DACL
  EXPECT_EQ("06003800", hexOf(edited.substr(28, 4)));

  vorn::SecurityDescriptor reread(0, 0);
  unmarshal(reread, edited);
  EXPECT_TRUE(reread.hasDenyFor(trustee, GUID_A));
  reread.getDacl().removeACEsFor(trustee);
  EXPECT_FALSE(reread.hasDenyFor(trustee, GUID_A));
  EXPECT_EQ(hexOf(before), hexOf(marshalled(reread)));
}

INSTANTIATE_TEST_SUITE_P(Captured, SambaDescriptor,
                         ::testing::Values("domain", "administrator", "jdoe", "domain-admins", "users"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* p = info.param; *p; ++p)
                             if (*p != '-') name += *p;
                           return name;
                         });

}  // namespace
