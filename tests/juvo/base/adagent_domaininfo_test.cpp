// The domain info map without a directory: the trusts cache written and
// read back (separators, empty fields, SIDs that do not parse), the two
// dumps with their padded labels, and the questions the agent asks of the
// map, over entries built here on a stand-in agent. Every case runs as root
// in private mounts (the settings store in /var/morvex).
#include <list>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/schema_stub_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const char* const OTHER_SID = "S-1-5-21-1111-2222-3333";
const char* const SAMDOM_SID = "S-1-5-21-4444-5555-6666";

using standin_agent::StandInAgent;

// The trust objects that the agent's reads by DN answer (any other DN is not
// found), and the DNs read.
struct TrustReads {
  std::map<std::string, vorn::ADObject> objects;
  std::vector<std::string> finds;
};

// The agent of these cases: joined to SAMDOM.TEST of the forest
// samdom.test, started but not connected, an empty domain list and an NTLM
// domain map of its own; its reads of trust objects go to reads.
void joinSamdom(StandInAgent& agent, TrustReads& reads) {
  agent.setJoinedDomain("SAMDOM.TEST");
  agent.setForestName("samdom.test");
  agent.setDomainSid(vorn::SID(SAMDOM_SID));
  agent.setDomainInfoList();
  agent.setStarted(true);
  agent.setNtlmDomainMap(new vorn::NtlmDomainMap(vorn::GetLogger("ntlm.domainmap")));
  agent.onFindByDn([&reads](const std::string& dn, const char** /*attributes*/, int* /*cacheOps*/) {
    reads.finds.push_back(dn);
    auto it = reads.objects.find(dn);
    if (it == reads.objects.end()) VORN_THROW(vorn::NotFoundException, 1, "No such object %s", dn.c_str());
    return it->second;
  });
  agent.setConnected(false);
}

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

// An auto schema's prefix ids: 7 for OTHER.TEST, none for other domains.
class PrefixSchema : public schema_stub_testing::SchemaStub {
 public:
  bool getDomainPrefixId(const vorn::SID& /*sid*/, const std::string& domain, int& id) override {
    if (domain != "OTHER.TEST") return false;
    id = 7;
    return true;
  }
};

class DomainInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
  }

  env_testing::TestEnv m_env;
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
      {"empty NTLM field stays in its column: bad",
       std::string("CN=o,DC=t|O.TEST|") + OTHER_SID + "|8|3|2||TRUE|Site\n", false, 0},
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
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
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

TEST_F(DomainInfoTest, DumpsThePrefixIdTheZonesGive) {
  schema_stub_testing::SingleZone<PrefixSchema> zone(m_env);
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  auto list = boost::make_shared<std::list<vorn::ADObject>>();
  list->push_back(otherTrust());
  list->push_back(samdomHead());
  const std::string text = agent.formatDomainList("Domains:", list);
  EXPECT_NE(text.find("\n    LOCAL FOREST                = NO\n    PREFIX ID                   = 7\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("PREFIX ID", text.find("\nDC=samdom,DC=test\n")), std::string::npos) << text;
}

// A hierarchical zone whose schema gives no prefix id: the dump prints the
// domain ids its zones map the domain to.
class DomainIdSchema : public schema_stub_testing::SchemaStub {
 public:
  vorn::ADObject fetchZoneObject() override {
    vorn::ADObject zone("CN=z1,CN=Zones,DC=samdom,DC=test");
    zone["cn"] = "z1";
    return zone;
  }
  std::string getZoneDomainIdMap(const vorn::ADObject&) override { return "samdom.test=3,OTHER.test=12"; }
};

TEST_F(DomainInfoTest, DumpsTheDomainIdsOfHierarchicalZones) {
  schema_stub_testing::SingleZone<DomainIdSchema> zone(m_env);
  zone.setChain({new DomainIdSchema()}, vorn::ADObject(), true, true);  // owned by the chain
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  auto list = boost::make_shared<std::list<vorn::ADObject>>();
  list->push_back(otherTrust());
  const std::string text = agent.formatDomainList("Domains:", list);
  EXPECT_NE(text.find("\n    PREFIX ID                   = 12"), std::string::npos) << text;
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
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  vorn::ADObject mit = entry("CN=mit.example,CN=System,DC=samdom,DC=test", "MIT.EXAMPLE", "", 0, 2, 3, "", true, "");
  mit.setSID(vorn::WELL_KNOWN_SID::MIT_REALM_SID);
  vorn::ADObject outbound = entry("CN=out.test,CN=System,DC=samdom,DC=test", "OUT.TEST", "S-1-5-21-7-8-9", 8, 2, 2,
                                  "OUT", true, "");
  agent.addDomainInfo(samdomHead());
  agent.addDomainInfo(otherTrust());
  agent.addDomainInfo(mit);
  agent.addDomainInfo(outbound);
  agent.setDomainInfoState(1);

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
  EXPECT_EQ(ADAgent::entryDomainName(agent.heldDomainInfoList()->front()), "SAMDOM.TEST");
  boost::shared_ptr<std::list<vorn::ADObject>> copy = agent.getDomainInfoList();
  EXPECT_EQ(copy->size(), 4u);
  EXPECT_TRUE(copy->front() == agent.heldDomainInfoList()->front());

  // State 2: no trust is outbound; before start-up nothing is an MIT realm
  // and every name is known.
  agent.setDomainInfoState(2);
  EXPECT_FALSE(agent.hasTrustDirection("out.test", true));
  agent.setStarted(false);
  EXPECT_FALSE(agent.isMITRealm("MIT.EXAMPLE"));
  EXPECT_TRUE(agent.isKnownDomain("nowhere.test", false));
  EXPECT_THROW(agent.updateKrb5ConfWithDomains(), vorn::TryAgainException);
}

// A trusted-domain object as the directory gives it.
vorn::ADObject tdo(const std::string& holder, const std::string& name, int attrs, int direction, int type) {
  vorn::ADObject o("CN=" + name + ",CN=System," + holder);
  o["objectCategory"] = "CN=Trusted-Domain,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  o["cn"] = name;
  o["trustAttributes"] = attrs;
  o["trustDirection"] = direction;
  o["trustType"] = type;
  return o;
}

vorn::ADObject head(const std::string& dn) {
  vorn::ADObject o(dn);
  o["objectCategory"] = "CN=Domain-DNS,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  return o;
}

// Names the NTLM list keeps need no DNS; the others are refused by the
// domain filter before any lookup.
const char* const RULE_CONFIG = "pam.ntlm.auth.domains: KEPT.TEST\nkelvard.excluded.domains: nowhere.test\n";

TEST_F(DomainInfoTest, TrustRules) {
  log_testing::loadConfig(log_testing::fileConfig(RULE_CONFIG));
  vorn::saveSetting("domain", "samdom.test");
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  std::list<vorn::ADObject> withHead{head("DC=kept,DC=test")};
  std::list<vorn::ADObject> none;
  const std::string joined = "DC=samdom,DC=test";
  const std::string child = "DC=child,DC=samdom,DC=test";
  const struct {
    const char* what;
    vorn::ADObject trust;
    std::list<vorn::ADObject>* list;
    bool skip;
  } cases[] = {
      {"empty object", vorn::ADObject(), &none, true},
      {"disabled", tdo(joined, "kept.test", 8, 0, 2), &none, true},
      {"forest trust, up-level", tdo(joined, "kept.test", 8, 3, 2), &none, false},
      {"MIT realm", tdo(joined, "kept.test", 0x8, 2, 3), &none, false},
      {"down-level", tdo(joined, "kept.test", 8, 3, 1), &none, true},
      {"DCE", tdo(joined, "kept.test", 8, 3, 4), &none, true},
      {"within forest, head listed", tdo(joined, "kept.test", 0x20, 3, 2), &withHead, true},
      {"within forest, no head", tdo(joined, "kept.test", 0x20, 3, 2), &none, false},
      {"external of the joined domain", tdo(joined, "kept.test", 0x4, 3, 2), &none, false},
      {"external of another domain", tdo(child, "kept.test", 0, 3, 2), &none, true},
      {"neither in the NTLM list nor in DNS", tdo(joined, "nowhere.test", 8, 3, 2), &none, true},
  };
  for (const auto& c : cases) {
    vorn::ADObject trust = c.trust;
    const std::string name = trust.isNull() ? std::string("KEPT.TEST") : ADAgent::entryDomainName(trust);
    EXPECT_EQ(agent.skipDomainOrTrust(name, trust, *c.list), c.skip) << c.what;
  }
}

TEST_F(DomainInfoTest, ListTests) {
  std::list<vorn::ADObject> list{head("DC=a,DC=test"), tdo("DC=samdom,DC=test", "b.test", 8, 3, 2),
                                 tdo("DC=samdom,DC=test", "B.TEST", 8, 3, 2)};
  EXPECT_TRUE(ADAgent::isInDomainList("A.TEST", list, true));
  EXPECT_TRUE(ADAgent::isInDomainList("B.TEST", list, false));
  EXPECT_FALSE(ADAgent::isInDomainList("B.TEST", list, true));
  EXPECT_FALSE(ADAgent::isDuplicateEntry("A.TEST", list));
  EXPECT_TRUE(ADAgent::isDuplicateEntry("B.TEST", list));
  vorn::ADObject taken = ADAgent::takeFromDomainList("B.TEST", list);
  EXPECT_EQ(taken.getString("cn", ""), "b.test");
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(ADAgent::takeFromDomainList("C.TEST", list).isNull());
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(DomainInfoTest, NtlmNamesOfEntries) {
  log_testing::loadConfig(log_testing::fileConfig("kelvard.ntlm.domains: conf.test:CONF\n"));
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  agent.getNtlmDomainMap()->loadDomainsFile();
  vorn::ADObject byFlat = entry("CN=flat.test,CN=System,DC=samdom,DC=test", "FLAT.TEST", OTHER_SID, 8, 3, 2, "FLAT",
                                true, "");
  vorn::ADObject byConf = entry("CN=conf.test,CN=System,DC=samdom,DC=test", "CONF.TEST", OTHER_SID, 8, 3, 2, "",
                                true, "");
  vorn::ADObject byFind = entry("CN=found.test,CN=System,DC=samdom,DC=test", "FOUND.TEST", OTHER_SID, 8, 3, 2, "",
                                true, "");
  vorn::ADObject unknown = entry("CN=lost.test,CN=System,DC=samdom,DC=test", "LOST.TEST", OTHER_SID, 8, 3, 2, "",
                                 true, "");
  vorn::ADObject stored("CN=found.test,CN=System,DC=samdom,DC=test");
  stored["flatName"] = "FOUND";
  reads.objects[stored.dn()] = stored;
  std::list<vorn::ADObject> list{byFlat, byConf, byFind, unknown};
  const char* attributes[] = {"flatName", nullptr};
  agent.chkNtlmDomainNames(list, attributes);
  EXPECT_EQ(byFlat.getString("nETBIOSName", ""), "FLAT");
  EXPECT_EQ(byConf.getString("nETBIOSName", ""), "CONF");
  EXPECT_EQ(byFind.getString("nETBIOSName", ""), "FOUND");
  EXPECT_FALSE(unknown.attributeExists("nETBIOSName", true));
  EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("flat.test"), "FLAT");
  EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("found.test"), "FOUND");
  EXPECT_EQ(reads.finds, (std::vector<std::string>{"CN=found.test,CN=System,DC=samdom,DC=test",
                                                   "CN=lost.test,CN=System,DC=samdom,DC=test"}));
}

TEST_F(DomainInfoTest, LocalDomainOnlyRule) {
  vorn::saveSetting("domain", "samdom.test");
  vorn::saveSetting("hostsid", std::string(SAMDOM_SID) + "-1104");
  for (const char* off : {"on", "enabled", ""}) {
    log_testing::loadConfig(
        log_testing::fileConfig(std::string("kelvard.ldap.trust.local.domain.only: ") + off + "\n"));
    TrustReads reads;
    StandInAgent agent;
    joinSamdom(agent, reads);
    EXPECT_FALSE(agent.trustLocalDomainOnly()) << off;
  }
  for (const char* on : {"TRUE", "Yes", "1"}) {
    log_testing::loadConfig(log_testing::fileConfig(std::string("kelvard.ldap.trust.local.domain.only: ") + on +
                                                    "\nkelvard.ntlm.domains: samdom.test:SAMDOM\n"));
    TrustReads reads;
    StandInAgent agent;
    joinSamdom(agent, reads);
    agent.getNtlmDomainMap()->loadDomainsFile();
    agent.addDomainInfo(otherTrust());
    EXPECT_TRUE(agent.updateDomainInfoMap()) << on;
    ASSERT_EQ(agent.heldDomainInfoList()->size(), 1u);
    vorn::ADObject& only = agent.heldDomainInfoList()->front();
    EXPECT_EQ(only.getString("cn", ""), "samdom.test");
    EXPECT_EQ(only.dn(), "DC=samdom,DC=test");
    EXPECT_EQ(only.sid().toString(), SAMDOM_SID);
    EXPECT_EQ(only.getString("nETBIOSName", ""), "SAMDOM");
    EXPECT_EQ(agent.heldDomainInfoState(), 2);
  }
}

TEST_F(DomainInfoTest, UpdateFromTheTrustsCache) {
  log_testing::loadConfig(log_testing::fileConfig("kelvard.local.forest.altupn.lookup: false\n"));
  std::list<vorn::ADObject> list{otherTrust()};
  WriteTrustsCache(list);
  TrustReads reads;
  StandInAgent agent;
  joinSamdom(agent, reads);
  EXPECT_FALSE(agent.updateDomainInfoMap());
  ASSERT_EQ(agent.heldDomainInfoList()->size(), 1u);
  EXPECT_EQ(agent.isForeignDomain("other.test"), 1);
  EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("other.test"), "OTHER");

  // A bad cache line and no connection: discovery is asked for and refused.
  vorn::saveSetting(SETTING_TRUSTS, "broken line\n", vorn::SETTING_PUBLIC, true, true);
  TrustReads againReads;
  StandInAgent again;
  joinSamdom(again, againReads);
  try {
    again.updateDomainInfoMap();
    ADD_FAILURE() << "no exception";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_NE(std::string(e.what()).find("Skipping trusted domains update because the system is in disconnected mode"),
              std::string::npos);
  }
}

// Cache lines that dropping empty pieces would misread: read column by
// column, an entry without NTLM name or SID is bad and the update asks for
// discovery (refused here: no connection) instead of using an entry with
// shifted values or stopping on the SID text; an entry without trust
// attributes keeps its other values where they were written.
TEST_F(DomainInfoTest, UpdateReadsTheCacheColumnByColumn) {
  log_testing::loadConfig(log_testing::fileConfig("kelvard.local.forest.altupn.lookup: false\n"));
  const std::string dn = "CN=other.test,CN=System,DC=samdom,DC=test";
  const struct {
    const char* what;
    vorn::ADObject entry;
    bool fromCache;
  } cases[] = {
      {"no NTLM name", entry(dn, "OTHER.TEST", OTHER_SID, 8, 3, 2, "", true, "Default-First-Site-Name"), false},
      {"made-up outbound entry", entry("CN=outboundTrust,DC=x,DC=test", "X.TEST", "", 8, 2, 0, "X", true, "Site"),
       false},
      {"no trust attributes", [&] {
         vorn::ADObject o = otherTrust();
         o.erase("trustAttributes");
         return o;
       }(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::ADObject written = c.entry;
    if (std::string(c.what) == "made-up outbound entry") written.erase("trustType");
    std::list<vorn::ADObject> list{written};
    WriteTrustsCache(list);
    TrustReads reads;
    StandInAgent agent;
    joinSamdom(agent, reads);
    if (!c.fromCache) {
      for (int update = 1; update <= 2; ++update) {  // each update while the map is empty reads the cache
        try {
          agent.updateDomainInfoMap();
          ADD_FAILURE() << "the cache was used: " << vorn::loadSettingWithDefault(SETTING_TRUSTS, "");
        } catch (const vorn::TryAgainException& e) {
          EXPECT_NE(std::string(e.what()).find("disconnected mode"), std::string::npos) << e.what();
        }
      }
      EXPECT_TRUE(agent.heldDomainInfoList()->empty());
      EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("other.test"), "");
      continue;
    }
    EXPECT_FALSE(agent.updateDomainInfoMap());
    ASSERT_EQ(agent.heldDomainInfoList()->size(), 1u);
    vorn::ADObject& read = agent.heldDomainInfoList()->front();
    EXPECT_FALSE(read.attributeExists("trustAttributes", true));
    EXPECT_EQ(read.getString("trustDirection", ""), "3");
    EXPECT_EQ(read.getString("trustType", ""), "2");
    EXPECT_EQ(read.getString("_SITE", ""), "Default-First-Site-Name");
    EXPECT_EQ(agent.isForeignDomain("other.test"), 1);
    EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("other.test"), "OTHER");
  }
}

}  // namespace
