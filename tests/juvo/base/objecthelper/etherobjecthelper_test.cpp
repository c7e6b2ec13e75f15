// The ethers map helper over fixture entries of the joined zone: the
// wildcard key of a short address, the group-by-group comparison that
// ignores leading zeros and never matches another group count, the
// refusals of a short address with their codes, and a full-length text
// searched as given, escaped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::dnOrNone;
using object_helper_testing::JOINED_ZONE;
using object_helper_testing::StandInSchema;
using vorn::ADObject;
using vorn::EtherObjectHelper;

const char* const LOGGER = "base.objecthelper.ether";

class EtherLookups : public object_helper_testing::JoinedZoneTest {
 protected:
  void add(const std::string& name, const std::string& address) {
    m_schema.entries.push_back(StandInSchema::entry(AD_ETHER_CATEGORY, dn(name), name, {{VORN_ETHER_ADDR, address}}));
  }
  static std::string dn(const std::string& name) { return "CN=" + name + ",CN=ethers," + std::string(JOINED_ZONE); }
  EtherObjectHelper& ethers() { return *EtherObjectHelper::getInstance(); }
};

TEST(EtherWildcardKey, StarBeforeEveryOneCharacterGroup) {
  const struct {
    std::vector<std::string> groups;
    const char* key;
  } cases[] = {
      {{"0", "1", "2", "3", "4", "a"}, "*0:*1:*2:*3:*4:*a"},
      {{"0", "1a", "2b", "3", "4c", "5d"}, "*0:1a:2b:*3:4c:5d"},
      {{"00", "11", "22", "33", "44", "55"}, "00:11:22:33:44:55"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, EtherObjectHelper::wildcardKey(c.groups));
}

TEST_F(EtherLookups, ShortAddressMatchesGroupByGroup) {
  add("seven", "0:00:01:02:03:04:0a");
  add("wrong", "00:01:02:03:04:0b");
  add("zeros", "00:01:02:03:04:000a");
  add("board", "00:01:02:03:04:0a");
  int ops = 7;
  const size_t before = lines(LOGGER).size();
  EXPECT_EQ(dn("zeros"), dnOrNone(ethers().findEtherByAddr("0:1:2:3:4:a", &ops)));
  EXPECT_EQ(std::vector<std::string>{"nss |_etherAddr=*0:*1:*2:*3:*4:*a ieee802Device ci"}, m_schema.asked);
  const std::vector<std::string> expected = {
      "DEBUG Using key with wildcard (*0:*1:*2:*3:*4:*a) to search for ether entry",
      "DEBUG Found total of 3 ether entries.",
      "DEBUG Ignore unmatched ether entry '0:00:01:02:03:04:0a'",
      "DEBUG Returned matched ether entry '00:01:02:03:04:000a'",
  };
  EXPECT_EQ(expected, linesAfter(LOGGER, before));
  EXPECT_EQ(7, ops);

  m_schema.entries.erase(m_schema.entries.begin() + 2);  // "zeros"
  EXPECT_EQ(dn("board"), dnOrNone(ethers().findEtherByAddr("0:1:2:3:4:A", &ops)));
  EXPECT_EQ("<none>", dnOrNone(ethers().findEtherByAddr("0:1:2:3:4:c", &ops)));
  // Only the seven-group entry answers the search: nothing matches, and no
  // key lookup follows.
  m_schema.asked.clear();
  m_schema.entries = {m_schema.entries[0]};
  EXPECT_EQ("<none>", dnOrNone(ethers().findEtherByAddr("0:1:2:3:4:a", &ops)));
  EXPECT_EQ(std::vector<std::string>{"nss |_etherAddr=*0:*1:*2:*3:*4:*a ieee802Device ci"}, m_schema.asked);
}

TEST_F(EtherLookups, MalformedShortAddressesAreRefused) {
  const struct {
    const char* address;
    int code;
  } cases[] = {
      {"0:1:2:3:4", 5},  {"0:1:2:3:4:5:6", 7}, {"", 1},         {"0:1:2:3:4:", 6},   {"0:1:2:3:4:*", 6},
      {"0:1:2:3:4:g", 6}, {"0:1:2:3:4:abc", 6}, {"*:*:*:*:*:*", 6}, {"0:1:2:3:4:5)", 6}, {"x", 1},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    int ops = 7;
    try {
      ethers().findEtherByAddr(c.address, &ops);
      ADD_FAILURE() << c.address << " was accepted";
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(std::string("Invalid ethers address - ") + c.address, std::string(e.what())) << c.address;
      EXPECT_EQ(c.code, e.rc()) << c.address;
    }
    EXPECT_TRUE(m_schema.asked.empty()) << c.address;
  }
}

TEST_F(EtherLookups, FullLengthTextIsSearchedAsGivenEscaped) {
  add("board", "00:11:22:33:44:55");
  int ops = 7;
  EXPECT_EQ(dn("board"), dnOrNone(ethers().findEtherByAddr("00:11:22:33:44:55", &ops)));
  EXPECT_EQ(std::vector<std::string>{"nss |_etherAddr=00:11:22:33:44:55 ieee802Device ci"}, m_schema.asked);
  m_schema.asked.clear();
  EXPECT_EQ("<none>", dnOrNone(ethers().findEtherByAddr("**:**:**:**:**:**", &ops)));
  EXPECT_EQ(std::vector<std::string>{"nss |_etherAddr=\\*\\*:\\*\\*:\\*\\*:\\*\\*:\\*\\*:\\*\\* ieee802Device ci"},
            m_schema.asked);
}

TEST_F(EtherLookups, ByNameIsTheKeyLookup) {
  add("board", "00:11:22:33:44:55");
  int ops = 7;
  EXPECT_EQ(dn("board"), dnOrNone(ethers().findEtherByName("BOARD", &ops)));
  EXPECT_EQ(std::vector<std::string>{"name board ieee802Device"}, m_schema.asked);
}

}  // namespace
