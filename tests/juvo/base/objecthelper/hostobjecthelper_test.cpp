// The hosts map helper over fixture entries of the joined zone: an IPv4
// address goes straight to the key lookup, an IPv6 address searches with
// its wildcard key and takes the entry of the same canonical address
// whatever its textual form, a text that is no IPv6 address and a search
// without a match end in the key lookup of the caller's text, and a name
// reaches the map escaped, so that "*" finds only an entry named "*".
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
using vorn::HostObjectHelper;

const char* const LOGGER = "base.objecthelper.host";

// Entries sit under CN=hosts of the joined zone, so a lookup's result can be told by its DN.
std::string hostDN(const std::string& name) { return "CN=" + name + ",CN=hosts," + std::string(JOINED_ZONE); }

class HostLookups : public object_helper_testing::JoinedZoneTest {
 protected:
  // Without an alias the attribute is left out altogether, not stored empty.
  void add(const std::string& name, const std::string& address, const std::string& alias = "") {
    std::vector<std::pair<std::string, std::string>> attributes = {{VORN_HOST_NAME, name},
                                                                   {VORN_HOST_IPADDR, address}};
    if (!alias.empty()) attributes.push_back({VORN_HOST_ALIASES, alias});
    m_schema.entries.push_back(StandInSchema::entry(AD_HOST_CATEGORY, hostDN(name), name, attributes));
  }
  // An entry keyed by an address text, as the key lookup of an address
  // finds it (and the wildcard search does not).
  void addKeyedByAddress(const std::string& name, const std::string& address) {
    // The entry's name is the address itself and it has no address attribute. The "-addr" in the
    // DN shows in a result that the key lookup found it.
    m_schema.entries.push_back(
        StandInSchema::entry(AD_HOST_CATEGORY, hostDN(name + "-addr"), address, {{VORN_HOST_NAME, name}}));
  }

  HostObjectHelper& hosts() { return *HostObjectHelper::getInstance(); }
};

TEST(HostWildcardKey, EveryShortGroupAfterTheFirstMayHaveLeadingZeros) {
  // The first group is kept as it is, "::" becomes ":*:", and a later group of fewer than four
  // digits gets a star in front. So 2001:db8::1 gives 2001:*db8:*:*1, which also matches an entry
  // written 2001:0db8:0:0:0:0:0:0001, while a full group such as 1234 needs no star.
  const struct {
    const char* address;
    const char* canonical;
    const char* key;
  } cases[] = {
      {"2001:db8::1", "2001:db8::1", "2001:*db8:*:*1"},
      {"::1", "::1", ":*:*1"},
      {"fe80::1:2", "fe80::1:2", "fe80:*:*1:*2"},
      {"fe80:0:0:0:0:0:0:1", "fe80::1", "fe80:*:*1"},
      {"2001:0db8:1234:5678:9abc:def0:1234:5678", "2001:db8:1234:5678:9abc:def0:1234:5678",
       "2001:*db8:1234:5678:9abc:def0:1234:5678"},
      {"::", "::", ":*:*"},
  };
  for (const auto& c : cases) {
    std::string canonical;
    ASSERT_TRUE(HostObjectHelper::canonicalIpv6(c.address, canonical)) << c.address;
    EXPECT_EQ(c.canonical, canonical) << c.address;
    EXPECT_EQ(c.key, HostObjectHelper::wildcardKey(canonical)) << c.address;
  }
  // A refused text must leave the output alone. Among the refused are an IPv4 address, the empty
  // text and nine groups.
  std::string canonical = "unchanged";
  for (const char* bad : {"fe80::zz", "192.168.1.5", "", "1:2:3:4:5:6:7:8:9", ":::"}) {
    EXPECT_FALSE(HostObjectHelper::canonicalIpv6(bad, canonical)) << bad;
    EXPECT_EQ("unchanged", canonical) << bad;
  }
}

TEST_F(HostLookups, AddressLookups) {
  addKeyedByAddress("v4", "192.168.1.5");
  // Also matches the key fe80:*:*1, but its canonical form is fe80::1:1, not fe80::1. It stands
  // before "link", so it has to be passed over first.
  add("decoy", "fe80:0:0:0:0:0:1:1");
  add("link", "fe80:0:0:0:0:0:0:1");
  add("bad", "fe80::zz:1");
  // Matches fe80:*:*5 without being fe80::5, which forces the step to the key lookup.
  add("near", "fe80::1:5");
  addKeyedByAddress("fallback", "fe80:0::5");
  addKeyedByAddress("broken", "fe80::zz");
  const struct {
    const char* what;
    const char* address;
    const char* found;                // the entry's DN name ("" none)
    std::vector<std::string> asked;   // what the schema was asked
    std::vector<std::string> logged;  // the host logger's lines
  } cases[] = {
      {"IPv4 goes straight to the key lookup", "192.168.1.5", "v4-addr", {"name 192.168.1.5 ipHost"}, {}},
      {"the entry of the same canonical address",
       "fe80::1",
       "link",
       {"nss |_hostIpaddr=fe80:*:*1 ipHost ci"},
       {"DEBUG Using key with wildcard (fe80:*:*1) to search for ipv6 hosts entry", "DEBUG Found 3 hosts entries.",
        "DEBUG Ignore unmatched hosts entry 'fe80:0:0:0:0:0:1:1'", "DEBUG Returned matched hosts entry 'fe80:0:0:0:0:0:0:1'"}},
      {"no canonical match: the key lookup of the caller's text",
       "FE80:0::5",
       "fallback-addr",
       {"nss |_hostIpaddr=fe80:*:*5 ipHost ci", "name fe80:0::5 ipHost"},
       {"DEBUG Using key with wildcard (fe80:*:*5) to search for ipv6 hosts entry", "DEBUG Found 1 hosts entries.",
        "DEBUG Ignore unmatched hosts entry 'fe80::1:5'"}},
      {"no IPv6 address: the key lookup of the text",
       "fe80::zz",
       "broken-addr",
       {"name fe80::zz ipHost"},
       {"DEBUG invalid ipv6 address fe80::zz,discard wildcard try"}},
  };
  for (const auto& c : cases) {
    // The fixture's records add up over the rows, so the questions are cleared and the log is read
    // from its present length.
    m_schema.asked.clear();
    const size_t before = lines(LOGGER).size();
    int ops = 7;
    ADObject found = hosts().findHostByAddr(c.address, &ops);
    EXPECT_EQ(*c.found ? hostDN(c.found) : "<none>", dnOrNone(found)) << c.what;
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
    EXPECT_EQ(c.logged, linesAfter(LOGGER, before)) << c.what;
    EXPECT_EQ(7, ops) << c.what;
    // The caller's own pointer has to reach the schema, not one to a copy, so that both work on
    // the same flags.
    for (int* passed : m_schema.nssCacheOps) EXPECT_EQ(&ops, passed) << c.what;
    m_schema.nssCacheOps.clear();
  }
}

TEST_F(HostLookups, EntryWithUnusableAddressIsSkipped) {
  // Placed before the usable entry, so the search meets the bad address first and has to go on
  // past it.
  add("bad", "fe80::zz:1");
  add("link", "fe80::1");
  const size_t before = lines(LOGGER).size();
  int ops = 7;
  // The text fe80:0::1 differs from the stored fe80::1; they meet in their canonical form.
  EXPECT_EQ(hostDN("link"), dnOrNone(hosts().findHostByAddr("fe80:0::1", &ops)));
  EXPECT_TRUE(log_testing::contains(linesAfter(LOGGER, before),
                                    "DEBUG Invalid ipv6 address (fe80::zz:1) got for hosts entry"));
}

TEST_F(HostLookups, NameThenAliasAndNoWildcardFromTheCaller) {
  add("web", "10.0.0.1", "www");
  // The alias search follows only when the name search finds nothing: "web" asks once, "WWW"
  // twice, and it finds the alias "www" despite the case. A star reaches the schema as \*, so "w*"
  // does not find "web".
  const struct {
    const char* what;
    const char* name;
    const char* found;
    std::vector<std::string> asked;
  } before[] = {
      {"by name", "web", "web", {"nss |_hostName=web ipHost ci"}},
      {"by alias after the name", "WWW", "web", {"nss |_hostName=WWW ipHost ci", "nss |_hostAliases=WWW ipHost ci"}},
      {"a star finds no host", "*", "", {"nss |_hostName=\\* ipHost ci", "nss |_hostAliases=\\* ipHost ci"}},
      {"nor does a pattern", "w*", "", {"nss |_hostName=w\\* ipHost ci", "nss |_hostAliases=w\\* ipHost ci"}},
      {"unknown", "mail", "", {"nss |_hostName=mail ipHost ci", "nss |_hostAliases=mail ipHost ci"}},
  };
  for (const auto& c : before) {
    m_schema.asked.clear();
    int ops = 7;
    EXPECT_EQ(*c.found ? hostDN(c.found) : "<none>", dnOrNone(hosts().findHostByName(c.name, &ops))) << c.what;
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
  }
  // Added only now, because the row for "*" above expects no host. The escaped star then matches
  // this name literally.
  add("*", "10.0.0.2");
  int ops = 7;
  EXPECT_EQ(hostDN("*"), dnOrNone(hosts().findHostByName("*", &ops)));
}

}  // namespace
