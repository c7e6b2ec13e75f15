// The domain info map without a directory: the trusts cache written and
// read back (separators, empty fields, SIDs that do not parse), the two
// dumps with their padded labels, and the questions the agent asks of the
// map, over entries built here on a stand-in agent. Every case runs as root
// in private mounts (the settings store in /var/morvex).
#include <list>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

const char* const OTHER_SID = "S-1-5-21-1111-2222-3333";
const char* const SAMDOM_SID = "S-1-5-21-4444-5555-6666";

class StandInAgent : public ADAgent {
 public:
  StandInAgent() {
    joinedDomain = "SAMDOM.TEST";
    forestName = "samdom.test";
    domainSid = vorn::SID(SAMDOM_SID);
    domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
    started = true;
  }
};

// An entry as the update leaves it.
vorn::ADObject entry(const std::string& dn, const std::string& cn, const std::string& sid, int attrs, int direction,
                     int type, const std::string& ntlm, bool foreign, const std::string& site) {
  vorn::ADObject o;
  o["_dn"] = dn;
  o["cn"] = cn;
  if (!sid.empty()) o.setSID(sid);
  o["trustAttributes"] = attrs;
  o["trustDirection"] = direction;
  o["trustType"] = type;
  if (!ntlm.empty()) o["flatName"] = ntlm;
  o["_Foreign"] = foreign ? "TRUE" : "FALSE";
  if (!site.empty()) o["_SITE"] = site;
  return o;
}

vorn::ADObject otherTrust() {
  return entry("CN=other.test,CN=System,DC=samdom,DC=test", "OTHER.TEST", OTHER_SID, 8, 3, 2, "OTHER", true,
               "Default-First-Site-Name");
}

vorn::ADObject samdomHead() {
  vorn::ADObject o = entry("DC=samdom,DC=test", "SAMDOM.TEST", SAMDOM_SID, 32, 3, 2, "SAMDOM", false, "");
  o["objectCategory"] = "CN=Domain-DNS,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  return o;
}

class DomainInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
  }
};

TEST_F(DomainInfoTest, CacheLinesAsWritten) {
  std::list<vorn::ADObject> list{otherTrust(), samdomHead()};
  EXPECT_EQ(trustsCacheText(list),
            std::string("CN=other.test,CN=System,DC=samdom,DC=test|OTHER.TEST|") + OTHER_SID +
                "|8|3|2|OTHER|TRUE|Default-First-Site-Name\n"
                "DC=samdom,DC=test|SAMDOM.TEST|" + SAMDOM_SID + "|32|3|2|SAMDOM|FALSE|\n");
  // An entry without SID carries "<NULL>"; a separator in a field stores it
  // empty, so that the line cannot forge another entry.
  vorn::ADObject made = entry("CN=outboundTrust,DC=x,DC=test", "X.TEST", "", 8, 2, 0, "", true, "a|b");
  made.erase("trustType");
  vorn::ADObject forged = otherTrust();
  forged["flatName"] = "EVIL\nCN=x|X.TEST|S-1-5-21-1-2-3|8|3|2|X|FALSE|";
  std::list<vorn::ADObject> odd{made, forged};
  EXPECT_EQ(trustsCacheText(odd), std::string("CN=outboundTrust,DC=x,DC=test|X.TEST|<NULL>|8|2|||TRUE|\n") +
                                      "CN=other.test,CN=System,DC=samdom,DC=test|OTHER.TEST|" + OTHER_SID +
                                      "|8|3|2||TRUE|Default-First-Site-Name\n");
}

TEST_F(DomainInfoTest, CacheRoundTripThroughTheSetting) {
  std::list<vorn::ADObject> list{otherTrust(), samdomHead()};
  WriteTrustsCache(list);
  std::list<vorn::ADObject> back;
  ASSERT_TRUE(ReadTrustsCache(back));
  ASSERT_EQ(back.size(), 2u);
  vorn::ADObject& other = back.front();
  EXPECT_EQ(other.dn(), "CN=other.test,CN=System,DC=samdom,DC=test");
  EXPECT_EQ(other.getString("cn", ""), "OTHER.TEST");
  EXPECT_EQ(other.sid().toString(), OTHER_SID);
  EXPECT_EQ(other.getString("nETBIOSName", ""), "OTHER");
  EXPECT_EQ(other.getString("_Foreign", ""), "TRUE");
  EXPECT_EQ(other.getString("_SITE", ""), "Default-First-Site-Name");
  EXPECT_EQ(back.back().getInt("trustAttributes", 0), 32);
  EXPECT_FALSE(back.back().attributeExists("_SITE", true));

  std::list<vorn::ADObject> none;
  vorn::saveSetting(SETTING_TRUSTS, "", vorn::SETTING_PUBLIC, true, true);
  EXPECT_FALSE(ReadTrustsCache(none));
  EXPECT_TRUE(none.empty());
}

TEST_F(DomainInfoTest, CacheLinesAsRead) {
  const std::string good = std::string("CN=o,DC=t|O.TEST|") + OTHER_SID + "|8|3|2|OTHER|TRUE|Site";
  const struct {
    const char* what;
    std::string text;
    bool result;
    size_t entries;
  } cases[] = {
      {"one good line", good + "\n", true, 1},
      {"eight fields", std::string("CN=o,DC=t|O.TEST|") + OTHER_SID + "|8|3|2|OTHER|TRUE\n", true, 1},
      {"empty NTLM field stays in its column: bad", std::string("CN=o,DC=t|O.TEST|") + OTHER_SID + "|8|3|2||TRUE|Site\n",
       false, 0},
      {"seven fields", std::string("CN=o,DC=t|O.TEST|") + OTHER_SID + "|8|3|2|OTHER\n", false, 0},
      {"ten fields", good + "|x\n", false, 0},
      {"<NULL> SID is a bad line", "CN=outboundTrust,DC=x|X.TEST|<NULL>|8|2||X|TRUE|Site\n" + good + "\n", false, 1},
      {"garbage SID", "CN=o|O|S-1-zz|8|3|2|O|TRUE|S\n", false, 0},
      {"no DN", std::string("|O.TEST|") + OTHER_SID + "|8|3|2|OTHER|TRUE|Site\n", false, 0},
      {"good then bad keeps the good", good + "\nnonsense\n", false, 1},
      {"empty lines are not lines", "\n\n" + good + "\n\n", true, 1},
      {"empty text", "", false, 0},
  };
  for (const auto& c : cases) {
    std::list<vorn::ADObject> list;
    EXPECT_EQ(parseTrustsCache(c.text, list), c.result) << c.what;
    EXPECT_EQ(list.size(), c.entries) << c.what;
  }
}

TEST_F(DomainInfoTest, FormattedDumpHasPaddedLabels) {
  StandInAgent agent;
  auto list = boost::make_shared<std::list<vorn::ADObject>>();
  list->push_back(otherTrust());
  std::string blob("\x01\0\0\0\x01\0\0\0", 8);
  blob += std::string("\x1c\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x0b\0\0\0", 21) + "samdom.test";
  list->back()["msDS-TrustForestTrustInfo"] = blob;
  list->push_back(samdomHead());
  EXPECT_EQ(agent.formatDomainList("Domains:", list),
            std::string("Domains:\nCN=other.test,CN=System,DC=samdom,DC=test"
                        "\n    CN                          = OTHER.TEST"
                        "\n    SID                         = ") + OTHER_SID +
                "\n    TRUST_ATTRS                 = 0x8"
                "\n    TRUST_DIRECTION             = 3"
                "\n    TRUST_TYPE                  = 2"
                "\n    NTLM NAME                   = OTHER"
                "\n    LOCAL FOREST                = NO"
                "\nmsDS-TrustForestTrustInfo: : number of ALTUPN suffixes = 1\n\tsamdom.test\n"
                "\nDC=samdom,DC=test"
                "\n    CN                          = SAMDOM.TEST"
                "\n    SID                         = " + SAMDOM_SID +
                "\n    TRUST_ATTRS                 = 0x20"
                "\n    TRUST_DIRECTION             = 3"
                "\n    TRUST_TYPE                  = 2"
                "\n    NTLM NAME                   = SAMDOM"
                "\n    LOCAL FOREST                = YES");
}

TEST_F(DomainInfoTest, LoggedDumpOnlyAtDebug) {
  auto list = boost::make_shared<std::list<vorn::ADObject>>();
  list->push_back(otherTrust());
  log_testing::loadConfig(log_testing::fileConfig("log.base.adagent.domaininfo: INFO\n"));
  DumpDomainList("Using domainInfoMap from cache", "", list);
  EXPECT_TRUE(log_testing::loggerLines("base.adagent.domaininfo").empty());
  log_testing::loadConfig(log_testing::fileConfig("log.base.adagent.domaininfo: DEBUG\n"));
  DumpDomainList("Using domainInfoMap from cache", "", list);
  const std::vector<std::string> lines = log_testing::loggerLines("base.adagent.domaininfo");
  const std::string all = log_testing::joined(lines);
  EXPECT_NE(all.find("Using domainInfoMap from cache  (size=1)"), std::string::npos) << all;
  EXPECT_NE(all.find("    CN                           = OTHER.TEST"), std::string::npos) << all;
  EXPECT_NE(all.find("    LOCAL FOREST                 = NO"), std::string::npos) << all;
}

TEST_F(DomainInfoTest, Queries) {
  StandInAgent agent;
  vorn::ADObject mit = entry("CN=mit.example,CN=System,DC=samdom,DC=test", "MIT.EXAMPLE", "", 0, 2, 3, "", true, "");
  mit.setSID(vorn::WELL_KNOWN_SID::MIT_REALM_SID);
  vorn::ADObject outbound = entry("CN=out.test,CN=System,DC=samdom,DC=test", "OUT.TEST", "S-1-5-21-7-8-9", 8, 2, 2,
                                  "OUT", true, "");
  agent.domainInfoList->push_back(samdomHead());
  agent.domainInfoList->push_back(otherTrust());
  agent.domainInfoList->push_back(mit);
  agent.domainInfoList->push_back(outbound);
  agent.domainInfoState = 1;

  const struct {
    const char* domain;
    int foreign;
    bool mitRealm;
    bool outboundDefTrue;
  } cases[] = {
      {"SAMDOM.TEST", 0, false, false}, {"samdom.test", 0, false, false}, {"other.test", 1, false, false},
      {"MIT.EXAMPLE", 1, true, true},   {"out.test", 1, false, true},     {"unknown.test", 2, false, true},
      {"", 2, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent.isForeignDomain(c.domain), c.foreign) << c.domain;
    EXPECT_EQ(agent.isMITRealm(c.domain), c.mitRealm) << c.domain;
    EXPECT_EQ(agent.hasTrustDirection(c.domain, true), c.outboundDefTrue) << c.domain;
  }
  EXPECT_FALSE(agent.hasTrustDirection("unknown.test", false));

  EXPECT_EQ(agent.domainFromSID(vorn::SID("S-1-5-32-544")), "SAMDOM.TEST");
  EXPECT_EQ(agent.domainFromSID(vorn::SID(std::string(SAMDOM_SID) + "-1105")), "SAMDOM.TEST");
  EXPECT_EQ(agent.domainFromSID(vorn::SID(std::string(OTHER_SID) + "-500")), "OTHER.TEST");
  EXPECT_TRUE(agent.isForeignSid(vorn::SID(std::string(OTHER_SID) + "-500")));
  EXPECT_FALSE(agent.isForeignSid(vorn::SID(std::string(SAMDOM_SID) + "-500")));
  EXPECT_TRUE(agent.isOutBoundTrustSid(vorn::SID("S-1-5-21-7-8-9-1000"), false));
  EXPECT_FALSE(agent.isOutBoundTrustSid(vorn::SID(std::string(OTHER_SID) + "-500"), true));

  vorn::ADObject fake("CN=u,DC=out,DC=test");
  fake["_FakeObject"] = true;
  EXPECT_TRUE(agent.isOutBoundTrustUser(fake, false));
  vorn::ADObject foreign("CN=f,DC=samdom,DC=test");
  foreign["_Foreign"] = "TRUE";
  EXPECT_FALSE(agent.isOutBoundTrustUser(foreign, true));  // no parent link
  foreign["_ParentLink"] = "S-1-5-21-7-8-9-1000";
  EXPECT_TRUE(agent.isOutBoundTrustUser(foreign, false));
  vorn::ADObject plain("CN=p,DC=samdom,DC=test");
  EXPECT_FALSE(agent.isOutBoundTrustUser(plain, true));

  EXPECT_TRUE(agent.isKnownDomain("other.test", false));
  EXPECT_EQ(ADAgent::entryDomainName(agent.domainInfoList->front()), "SAMDOM.TEST");
  vorn::ADObjectList copy = agent.getDomainInfoList();
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_TRUE(*copy.begin() == agent.domainInfoList->front());

  // State 2: no trust is outbound; before start-up nothing is an MIT realm
  // and every name is known.
  agent.domainInfoState = 2;
  EXPECT_FALSE(agent.hasTrustDirection("out.test", true));
  agent.started = false;
  EXPECT_FALSE(agent.isMITRealm("MIT.EXAMPLE"));
  EXPECT_TRUE(agent.isKnownDomain("nowhere.test", false));
  EXPECT_THROW(agent.updateKrb5ConfWithDomains(), vorn::TryAgainException);
}

}  // namespace
