// The agent's computer object and domain services without a domain
// controller: the computer lookup through a scripted binding (by GUID, by
// account name, a name that is not unique), the refusals of the write-back,
// the NTLM and AD names of domains with the configured map, the functional
// level as the agent's binding tells it and without an agent or DNS, the
// allowed users of the pre-validation lists from a scripted zone below the
// user helper, and the dump of an empty binding table. Every case runs as root in private
// mounts: a new agent makes a Kerberos context and reads its settings in
// /var/morvex.
#include "juvo/base/include/adagent.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/setting.h"
#include "support/agent_samba_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const char* const LOGGER = "base.adagent";
const char* const KRB5_CONF = "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n";
const char* const NOT_FOUND = "Unable to fetch our computer object from AD: pc1$";

using agent_samba_testing::count;

using standin_agent::StandInAgent;

// A directory binding that answers fetches and searches with the objects
// the test gives and records what it was asked.
class ScriptedBinding : public Binding {
 public:
  std::string getServer() override { return "dc1.samdom.test"; }
  vorn::ADObject fetch(const std::string& dn, const char** /*attributes*/, const std::string& filter,
                       bool /*keepExtendedDN*/) override {
    fetches.push_back(dn + " " + filter);
    return fetched;
  }
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** /*attributes*/,
                            int scope, int /*sizeLimit*/, bool /*keepExtendedDN*/, bool /*firstPageOnly*/) override {
    searches.push_back(filter + " " + base + " " + std::to_string(scope));
    vorn::ADObjectList list;
    for (const vorn::ADObject& object : found) list.insert(list.end(), object);
    return list;
  }
  vorn::ADObjectList children(vorn::ADObject&, const char**) override { return vorn::ADObjectList(); }
  void add(vorn::ADObject&) override {}
  void rename(vorn::ADObject&, const std::string&) override {}
  void update(vorn::ADObject&, int) override {}
  void remove(vorn::ADObject&, bool) override {}
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl>, int) override {}
  void doPagedSearch(PagedObjectListImpl&, int) override {}
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int, const std::string&, const std::string&, const char**,
                                                     bool) override {
    return boost::shared_ptr<PagedObjectListImpl>();
  }
  bool isConnected() override { return true; }

  vorn::ADObject fetched{static_cast<vorn::ADObjectImpl*>(nullptr)};
  std::vector<vorn::ADObject> found;
  std::vector<std::string> fetches;
  std::vector<std::string> searches;
};

vorn::Guid guidOf(unsigned char first) {
  unsigned char bytes[16] = {first, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
                             0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0};
  return vorn::Guid(bytes);
}

// An object with a DN, a GUID and its sAMAccountName.
vorn::ADObject objectOf(const std::string& dn, unsigned char guid, const std::string& account) {
  vorn::ADObject object(dn);
  object.setGuid(guidOf(guid));
  object["sAMAccountName"] = account;
  return object;
}

// The joined zone's schema below the real user helper: users by UNIX name
// from its table, a name mapped to a negative entry being a remembered
// miss; it records the cache operations each lookup reached it with.
class ScriptedSchema : public object_helper_testing::StandInSchema {
 public:
  std::string getSchemaName() override { return "scripted"; }
  vorn::ADObject findByUnixName(const std::string& name, const std::string& category, int* cacheOps) override {
    flags.push_back(*cacheOps);
    return StandInSchema::findByUnixName(name, category, cacheOps);
  }
  // The user of name: object, carrying that UNIX name.
  void add(const std::string& name, vorn::ADObject object) {
    object[VORN_UNIXNAME] = name;
    byName.emplace(name, object);
  }
  std::vector<int> flags;
};

class AgentDomains : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(agent_samba_testing::privateMountsWithKrb5Conf(m_mounts, m_dir, KRB5_CONF, &err)) << err;
    agent_samba_testing::writeSetting("domain", "samdom.test");
    agent_samba_testing::writeSetting("prew2k.host", "pc1");
    configure("");
  }
  void TearDown() override { SetDnsAliveFlag(true); }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\nkelvard.ntlm.domains: samdom.test:SAMDOM\n" + keys));
    ConfigureDestination(true);
  }
  static size_t mark() { return agent_samba_testing::lines(LOGGER).size(); }
  static std::vector<std::string> linesFrom(size_t at) { return agent_samba_testing::linesFrom(at, LOGGER); }

  // A built agent of the joined domain SAMDOM.TEST, not started, with the
  // configured NTLM map loaded.
  standin_agent::StandInAgent& builtAgent() {
    m_agent.reset(new standin_agent::StandInAgent(false));
    m_agent->setJoinedDomain("SAMDOM.TEST");
    m_agent->getNtlmDomainMap()->loadDomainsFile();
    m_env.put(AD_AGENT, m_agent.get());
    return *m_agent;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
};

// ---- the host's computer object

TEST_F(AgentDomains, ComputerLookupThroughAPlainBinding) {
  StandInAgent agent;
  agent.setJoinedDomain("SAMDOM.TEST");
  ScriptedBinding binding;
  vorn::ADObject pc1 = objectOf("CN=pc1,CN=Computers,DC=samdom,DC=test", 1, "pc1$");
  vorn::ADObject other = objectOf("CN=pc1,OU=Old,DC=samdom,DC=test", 2, "pc1$");
  struct Row {
    const char* what;
    bool guidKnown;
    std::vector<vorn::ADObject> found;  // the search's answer
    bool fetched;                       // the fetch by GUID finds pc1
    const char* fetch;                  // the fetch asked for; null: none
    const char* search;                 // the search asked for; null: none
    const char* error;                  // the ERROR line; null: none
    bool ok;
  };
  const std::string byGuid = "<GUID=" + guidOf(1).toString() + "> (objectclass=*)";
  const Row rows[] = {
      {"by GUID", true, {}, true, byGuid.c_str(), nullptr, nullptr, true},
      {"by GUID, gone", true, {}, false, byGuid.c_str(), nullptr, nullptr, false},
      {"by name", false, {pc1}, false, nullptr, "(samAccountName=pc1$) dc=SAMDOM,dc=TEST 2", nullptr, true},
      {"by name, none", false, {}, false, nullptr, "(samAccountName=pc1$) dc=SAMDOM,dc=TEST 2", nullptr, false},
      {"by name, not unique", false, {pc1, other}, false, nullptr, "(samAccountName=pc1$) dc=SAMDOM,dc=TEST 2",
       "ERROR Our computer's SAM name is not unique: CN=pc1,CN=Computers,DC=samdom,DC=test "
       "CN=pc1,OU=Old,DC=samdom,DC=test",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    agent.setMachineGuid(row.guidKnown ? guidOf(1) : vorn::Guid());
    binding.found = row.found;
    binding.fetched = row.fetched ? pc1 : vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    binding.fetches.clear();
    binding.searches.clear();
    const size_t at = mark();
    if (row.ok) {
      vorn::ADObject computer(static_cast<vorn::ADObjectImpl*>(nullptr));
      EXPECT_NO_THROW(computer = agent.findComputer(&binding, false));
      EXPECT_TRUE(computer == pc1);
    } else {
      EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { agent.findComputer(&binding, true); }, NOT_FOUND, 1027));
    }
    const std::vector<std::string> all = linesFrom(at);
    EXPECT_EQ(row.fetch ? std::vector<std::string>{row.fetch} : std::vector<std::string>(), binding.fetches);
    EXPECT_EQ(row.search ? std::vector<std::string>{row.search} : std::vector<std::string>(), binding.searches);
    EXPECT_EQ(row.error ? 1u : 0u, count(all, row.error ? row.error : "")) << log_testing::joined(all);
    EXPECT_EQ(row.ok ? 1u : 0u, count(all, "DEBUG Found our computer object CN=pc1,CN=Computers,DC=samdom,DC=test"))
        << log_testing::joined(all);
  }
}

// Without a DC binding nothing is found, the GUID search only logs, and
// the write-back refuses: true without the machine identity, false while
// the agent is not connected.
TEST_F(AgentDomains, ComputerObjectOfAnAgentThatIsNotStarted) {
  StandInAgent agent;
  agent.setJoinedDomain("SAMDOM.TEST");
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { agent.findComputer(nullptr, false); }, NOT_FOUND, 1027));

  size_t at = mark();
  EXPECT_NO_THROW(agent.searchAndStoreGUID());
  std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(1u, count(all, std::string("DEBUG Unable to get our computer or zone GUID: ") + NOT_FOUND))
      << log_testing::joined(all);
  EXPECT_EQ(vorn::NULL_GUID, agent.machineGuidValue());

  const std::string dc = "dc1.samdom.test";
  EXPECT_TRUE(agent.updateInfo2ComputerObject(&dc, nullptr, nullptr, nullptr)) << "no machine identity";
  agent.setMachineIdentity(true);
  at = mark();
  EXPECT_FALSE(agent.updateInfo2ComputerObject(&dc, nullptr, nullptr, nullptr));
  all = linesFrom(at);
  EXPECT_EQ(std::vector<std::string>{"DEBUG kelvard disconnected, will not update info to computer object."}, all);
}

// The caching binding of the joined domain, answering every fetch with the
// computer the test gives.
class ScriptedCachingBinding : public VARedarBinding {
 public:
  ScriptedCachingBinding(ADAgent* agent, vorn::ADObject answer)
      : VARedarBinding(agent, "", "SAMDOM.TEST", "", "dc1.samdom.test"), computer(answer) {}
  vorn::ADObject fetch(const std::string& /*dn*/, const char** /*attributes*/, const std::string& /*filter*/,
                       int* /*cacheOps*/, bool /*keepExtendedDN*/) override {
    return computer;
  }
  vorn::ADObject computer;
};

// A zone whose displayName is too short to carry a version leaves the zone as
// it was, like any zone that cannot be read; nothing escapes.
TEST_F(AgentDomains, ZoneWithoutAVersionKeepsTheOldZone) {
  StandInAgent agent;
  agent.onFindByGuid([](const vorn::Guid& /*guid*/, const char** /*attributes*/, int* /*cacheOps*/) {
    vorn::ADObject zone("CN=Global,CN=Zones,DC=samdom,DC=test");
    zone.setGuid(guidOf(9));
    zone[AD_DISPLAY_NAME] = "$VornZone";
    zone[VORN_ZONE_SCHEMA] = "Dynamic_Schema_2_0";
    return zone;
  });
  agent.setJoinedDomain("SAMDOM.TEST");
  agent.setZoneGuid("old");
  agent.setMachineGuid(guidOf(1));
  vorn::ADObject pc1 = objectOf("CN=pc1,CN=Computers,DC=samdom,DC=test", 1, "pc1$");
  pc1.setSID("S-1-5-21-1-2-3-1104");
  pc1[VORN_ZONE_GUID] = guidOf(9).toString();
  ScriptedCachingBinding binding(&agent, pc1);
  agent.setDCBinding(&binding);
  const size_t at = mark();
  EXPECT_NO_THROW(agent.searchAndStoreGUID());
  const std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(1u, agent_samba_testing::countStarting(all, "DEBUG Unable to get our computer or zone GUID: "))
      << log_testing::joined(all);
  EXPECT_NE(std::string::npos, log_testing::joined(all).find("substr")) << log_testing::joined(all);
  EXPECT_EQ("S-1-5-21-1-2-3", agent.getDomainSid().toString());
  EXPECT_EQ("old", agent.getZoneGuid());
  EXPECT_FALSE(agent_samba_testing::settingExists(SETTING_ZONE_GUID));
  agent.setDCBinding(nullptr);
}

// ---- domains

TEST_F(AgentDomains, NtlmAndAdNamesOfDomains) {
  configure("kelvard.excluded.domains: blocked.test\n");
  standin_agent::StandInAgent& agent = builtAgent();
  struct Row {
    const char* given;
    bool checkBlocked;
    const char* domain;  // after the call
    const char* ad;
  };
  const Row rows[] = {
      {"", true, "SAMDOM", "SAMDOM.TEST"},
      {"SAMDOM.TEST", true, "SAMDOM", "SAMDOM.TEST"},
      {"SAMDOM", true, "SAMDOM", "SAMDOM.TEST"},
      {"NOSUCH", true, "NOSUCH", ""},
      {"blocked.test", false, "blocked.test", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    std::string domain = row.given;
    std::string ad = "(untouched)";
    const size_t at = mark();
    EXPECT_NO_THROW(agent.parseDomain(domain, &ad, row.checkBlocked));
    EXPECT_EQ(row.domain, domain);
    EXPECT_EQ(row.ad, ad);
    const std::vector<std::string> all = linesFrom(at);
    EXPECT_EQ(std::string(row.ad).empty() ? 1u : 0u,
              count(all, std::string("DEBUG parseDomain: unknown domain name: ") + row.given))
        << log_testing::joined(all);
    // Without the AD output the NTLM name comes all the same.
    domain = row.given;
    agent.parseDomain(domain, nullptr, false);
    EXPECT_EQ(row.domain, domain);
  }
  std::string blocked = "blocked.test";
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { agent.parseDomain(blocked, nullptr, true); },
                                                   "Domain is blocked: blocked.test", 1036));

  EXPECT_EQ("SAMDOM+alice", agent.qualifyUserName("alice", "SAMDOM.TEST"));
  EXPECT_EQ("NOSUCH+alice", agent.qualifyUserName("alice", "NOSUCH"));
  EXPECT_EQ("alice@samdom.test", agent.qualifyUserName("alice@samdom.test", "SAMDOM.TEST"));
}

// Levels 0 to 2 are below Windows Server 2008; an unknown level (no
// binding, and no DNS to ask a DC by) is not, and nothing is cached for it.
TEST_F(AgentDomains, DomainLevelBelowWindowsServer2008) {
  StandInAgent agent;
  int level = -1;
  std::vector<std::string> asked;
  agent.onGetDomainLevel([&](const std::string& domain) {
    asked.push_back(domain);
    return level;
  });
  agent.install(m_env);
  SetDnsAliveFlag(false);
  struct Row {
    int level;
    bool pre;
  };
  const Row rows[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {7, false}, {-1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    level = row.level;
    asked.clear();
    const std::string domain = "LEVEL" + std::to_string(row.level + 1) + ".TEST";
    const size_t at = mark();
    EXPECT_EQ(row.pre, ADAgent::DomainLevelIsPreW2K8(domain));
    EXPECT_EQ(std::vector<std::string>{domain}, asked);
    const std::vector<std::string> all = linesFrom(at);
    EXPECT_EQ(std::vector<std::string>{"DEBUG Domain Level for '" + domain + "' is" + (row.pre ? "" : " not") +
                                       " PreW2K8"},
              all);
  }

  // Without an agent, and without DNS to find a DC by, the level is not
  // known either; the next call asks again.
  agent.uninstall();
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const size_t at = mark();
    EXPECT_FALSE(ADAgent::DomainLevelIsPreW2K8("offline.test"));
    const std::vector<std::string> all = linesFrom(at);
    EXPECT_EQ(std::vector<std::string>{"DEBUG Domain Level for 'offline.test' is not PreW2K8"}, all);
  }
}

// ---- user lists

TEST_F(AgentDomains, AllowedUsersOfTheListsLessTheDenied) {
  standin_agent::StandInAgent& agent = builtAgent();
  ScriptedSchema users;
  object_helper_testing::StandInZones zones(m_env, {nullptr, &users});
  vorn::UserObjectHelper::getInstance()->clearAllIndexes();
  users.add("alice", objectOf("CN=alice,CN=Users,DC=samdom,DC=test", 3, "alice"));
  users.add("bob", objectOf("CN=bob,CN=Users,DC=samdom,DC=test", 1, "bob"));
  users.add("bob2", objectOf("CN=bob,CN=Users,DC=samdom,DC=test", 1, "bob"));  // bob's GUID
  vorn::ADObject gone = objectOf("CN=gone,CN=Users,DC=samdom,DC=test", 5, "gone");
  gone[VORN_NONEXIST] = "true";
  users.add("gone", gone);

  struct Row {
    const char* config;
    std::vector<std::string> result;  // in GUID order
    std::vector<std::string> lines;   // logged, each once
  };
  const std::string unable = "WARN Unable to cache prevalidation service ticket for user '";
  const Row rows[] = {
      {"kelvard.prevalidate.allow.users: alice bob\nkelvard.prevalidate.deny.users: bob\n", {"alice"}, {}},
      {"kelvard.prevalidate.allow.users: alice bob\nkelvard.prevalidate.deny.users: bob2\n", {"alice"}, {}},
      {"kelvard.prevalidate.allow.users: alice bob alice\n", {"bob", "alice"}, {}},
      {"kelvard.prevalidate.allow.users: alice gone nosuch\n",
       {"alice"},
       {unable + "gone': user was not found", unable + "nosuch': user was not found"}},
      {"kelvard.prevalidate.allow.users: alice\nkelvard.prevalidate.allow.groups: staff\n",
       {"alice"},
       {"WARN Unable to cache prevalidation service ticket for members of group 'staff': group was not found"}},
      {"kelvard.prevalidate.deny.users: ghost\n",
       {},
       {"WARN Unable to find denied user for user 'ghost': user was not found"}},
      {"", {"(kept)"}, {"DEBUG No users specified for prevalidation."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    configure(row.config);
    vorn::ADObjectSetImpl set;
    // What the set held before stays when no list is configured.
    vorn::ADObject kept = objectOf("CN=kept,DC=samdom,DC=test", 9, "(kept)");
    if (std::string(row.config).empty()) set.insert(kept);
    users.flags.clear();
    const size_t at = mark();
    agent.getAllowedUsers(set, vorn::PN::PREVALIDATE_ALLOW_USERS, vorn::PN::PREVALIDATE_ALLOW_GROUPS,
                          vorn::PN::PREVALIDATE_DENY_USERS, vorn::PN::PREVALIDATE_DENY_GROUPS,
                          "cache prevalidation service ticket");
    const std::vector<std::string> all = linesFrom(at);
    std::vector<std::string> names;
    for (vorn::ADObject object : set) names.push_back(object.getString("sAMAccountName", "?"));
    EXPECT_EQ(row.result, names) << log_testing::joined(all);
    for (const std::string& line : row.lines)
      EXPECT_EQ(1u, count(all, line)) << line << "\n" << log_testing::joined(all);
    for (int flags : users.flags) EXPECT_EQ(7, flags);
  }
}

TEST_F(AgentDomains, DumpOfAnEmptyBindingTable) {
  StandInAgent agent;
  EXPECT_EQ(
      "===================adagent internals===================\nBinding Table\n\nNetlogon Secure Channel\n none\n",
      agent.dumpInternals());
  EXPECT_EQ(nullptr, agent.findBinding("samdom.test"));
  EXPECT_NO_THROW(agent.closeBinding("SAMDOM.TEST"));
  EXPECT_EQ("Domains\n", agent.dumpDomainInfo("Domains"));
}

}  // namespace
