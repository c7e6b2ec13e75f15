// The attribute walk of search entries, over entries as a server encodes them
// (the seed entries of the walk's fuzz target).
#include "juvo/base/include/ldapentry.h"

#include <string>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

vorn::ADObject entry(const std::string& name, bool keepExtendedDN = false) {
  std::string bytes = vorn_test::readFile(std::string(JUVO_TEST_SOURCE_DIR) + "/../fuzz/corpus/ldapentry_fuzz/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return vorn::objectFromEntryBytes(bytes.data(), bytes.size(), keepExtendedDN);
}

TEST(LdapEntryWalk, PlainEntry) {
  vorn::ADObject o = entry("plain");
  EXPECT_EQ("cn=a,dc=x", o.dn());
  EXPECT_EQ("a", std::string(o["cn"]));
  EXPECT_EQ((std::list<std::string>{"one", "two"}), o["description"].getValues());
  EXPECT_FALSE(o["description"].isDirty());
  EXPECT_FALSE(o["description"].truncated());
}

TEST(LdapEntryWalk, NamesOfAnyLengthAreRead) {
  vorn::ADObject o = entry("longname");
  EXPECT_EQ("v", std::string(o[std::string(150, 'x')]));
  // The walk goes on after the long name.
  EXPECT_EQ("w", std::string(o["after"]));
}

TEST(LdapEntryWalk, RangeOptionIsCutAndMarked) {
  vorn::ADObject o = entry("ranged");
  ASSERT_TRUE(o.attributeExists("member"));
  EXPECT_FALSE(o.attributeExists("member;range=0-1"));
  EXPECT_TRUE(o["member"].truncated());
  EXPECT_EQ(2u, o["member"].size());
}

TEST(LdapEntryWalk, ExtendedDnValuesFollowTheFlag) {
  vorn::ADObject plain = entry("extended", false);
  EXPECT_EQ((std::list<std::string>{"CN=m,DC=x", "<nosemicolon"}), plain["member"].getValues());
  vorn::ADObject kept = entry("extended", true);
  EXPECT_EQ("<GUID=00112233445566778899aabbccddeeff>;<SID=0101>;CN=m,DC=x", *kept["member"].begin());
}

TEST(LdapEntryWalk, AttributeWithoutValuesIsSkippedAndCutBytesAreNoEntry) {
  vorn::ADObject o = entry("novalues");
  EXPECT_FALSE(o.attributeExists("empty"));
  EXPECT_EQ("a", std::string(o["cn"]));
  // The entry's length runs past the bytes: no object.
  EXPECT_TRUE(entry("truncated") == static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_TRUE(vorn::objectFromEntryBytes("", 0, false) == static_cast<vorn::ADObjectImpl*>(nullptr));
}

}  // namespace
