// The agent's computer object and domain services against one Samba AD DC of
// this program's own, joined as the computer pc1 (made once, its keys in a
// keytab and its TGT in the machine cache): the stored computer GUID and
// domain SID and the lookup by GUID, the write-back of DC, connector and
// sites into pc1's object (read back from the DC), the NTLM and AD names of domains, the domain functional level from
// the agent's binding and, without an agent, from a root DSE over
// connectionless LDAP (the DC's, and that of a scripted responder for a
// domain of a private DNS), the allowed users of the pre-validation lists
// and the dump of the binding table with the connection record of a binding.
//
// The agent is started as support/agent_samba_testing.h starts it for every
// DC program: settings in the process's private /var/morvex, the DC's DNS in a
// private resolv.conf, a private Kerberos configuration.
#include "juvo/base/include/adagent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-domains SAMBA_DC_MODEL=single");

const char* const CACHE_LOGGER = "base.bind.cache";
const char* const LDAP_LOGGER = "base.bind.ldap";
const char* const DOMAIN = "SAMDOM.TEST";
const char* const DC1 = "dc1.samdom.test";
const char* const DC_ADDRESS = "127.0.0.2";
const char* const USER_PASSWORD = "Juvo-Domains-Pw1!";

// The scripted responder's domain: its DC, the address it answers on (a
// loopback address of the program's network namespace) and the private DNS.
const char* const OLD_DOMAIN = "oldlevel.test";
const char* const OLD_DC = "dc.oldlevel.test";
const char* const OLD_DC_ADDRESS = "127.0.0.61";
const char* const OLD_DNS_ADDRESS = "127.0.0.53";

// A loaded zone schema of that name.
class NamedSchema : public object_helper_testing::StandInSchema {
 public:
  explicit NamedSchema(const std::string& name) : m_name(name) {}
  std::string getSchemaName() override { return m_name; }

 private:
  std::string m_name;
};

using agent_samba_testing::count;
using agent_samba_testing::countStarting;
using agent_samba_testing::FIRST_SITE;
using agent_samba_testing::joined;
using agent_samba_testing::linesFrom;

// The value of name in the "name=value" lines of a Python program run on the
// DC's database.
std::string directoryValue(const std::string& body, const std::string& name, const std::string& args = "") {
  return agent_samba_testing::directoryValues(g_env->dc(), body, args)[name];
}
// The objectGUID (32 hex digits in storage order) of the account with that
// sAMAccountName.
std::string objectGuidOf(const std::string& account) {
  return agent_samba_testing::objectGuidOf(g_env->dc(), account);
}

size_t countHolding(const std::vector<std::string>& all, const std::string& text) {
  size_t n = 0;
  for (const std::string& l : all) n += l.find(text) != std::string::npos;
  return n;
}
size_t mark(const char* logger = agent_samba_testing::AGENT_LOGGER) {
  return agent_samba_testing::lines(logger).size();
}

// The clock of the computer object's times: ten seconds after the start of
// 1970.
const time_t TEN_SECONDS_AFTER_EPOCH = 10;

// The zone pc1 joins for the write-back: a "$VornZoneVersion6" zone of the
// schema "Dynamic_Schema_2_0" holding pc1's computer profile, whose schema
// packs what the agent writes into "Keyword:value" pairs of the computer
// object's postalAddress.
const std::string ZONES = zav_zone_testing::ZONES;
const std::string PC1_ZONE = "CN=pc1zone," + zav_zone_testing::ZONES;
const char* const PC1_DN = "CN=pc1,CN=Computers,DC=samdom,DC=test";

// The values of the attributes of pc1's computer object as ldapsearch reads
// them over GSSAPI with the administrator's ticket in cache: "name: value"
// lines, one a value.
std::vector<std::string> pc1ByLdapsearch(const std::string& cache, const std::string& attributes) {
  const std::string out = vorn_test::commandOutput("KRB5CCNAME=" + cache +
                                                   " ldapsearch -Q -LLL -o ldif-wrap=no -Y GSSAPI -H "
                                                   "ldap://dc1.samdom.test -s base -b '" + std::string(PC1_DN) +
                                                   "' " + attributes + " 2>&1");
  std::vector<std::string> values;
  for (const std::string& line : log_testing::textLines(out))
    if (!line.empty() && line.compare(0, 4, "dn: ") != 0) values.push_back(line);
  return values;
}

class AgentDomainsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  // The agent's and the bindings' lines and the NTLM name of the joined
  // domain.
  AgentDomainsSamba()
      : AgentSambaTest(g_env,
                       "log.base.adagent: DEBUG\nlog.base.bind.cache: DEBUG\nlog.base.bind.ldap: TRACE\n"
                       "kelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  // The users alice and bob and pc1's zone, once per program after pc1.
  std::string prepareDirectory() override {
    const std::string users = agent_samba_testing::addUsers(dc(), {"alice", "bob"}, USER_PASSWORD);
    if (!users.empty()) return users;
    const std::string sid = directoryValue(
        "from samba.dcerpc import security\n"
        "from samba.ndr import ndr_unpack\n"
        "res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectSid'])\n"
        "print('sid=' + str(ndr_unpack(security.dom_sid, res[0]['objectSid'][0])))\n",
        "sid", std::string("'") + PC1_DN + "'");
    if (sid.empty()) return "no SID of pc1";
    dc().removeTree(ZONES);
    const std::string ldif =
        "dn: " + ZONES + "\nobjectClass: container\n\n" +
        zav_zone_testing::zoneLdif(PC1_ZONE, "$VornZoneVersion6", {"schema:Dynamic_Schema_2_0"}) +
        zav_zone_testing::profileLdif("CN=Computers," + PC1_ZONE, "pc1", "$VornComputerVersion3", PC1_DN,
                                      {"parentLink:" + sid, "unix_enabled:True"});
    if (dc().addLdif(ldif) != 0) return "adding pc1's zone failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }
  void TearDown() override {
    AgentSambaTest::TearDown();
    SetDnsAliveFlag(true);
  }

  // The clock of the case (the system's unless it sets one); it outlives
  // the agent, which TearDown stops.
  env_testing::TestEnv m_testEnv;

  // A new agent with the machine identity over emptied object caches,
  // installed and started; the start must complete.
  standin_agent::StandInAgent& startAgent() {
    s_agentStarted = true;
    return AgentSambaTest::startAgent();
  }

  // An agent has started in this process: its start asked for the joined
  // domain's level while its binding had none yet, and the process keeps
  // what that read.
  static bool s_agentStarted;
};

bool AgentDomainsSamba::s_agentStarted = false;

// First of the cases, before any agent: the functional level without an
// agent comes from the DC's root DSE over connectionless LDAP, read once per
// process, and not at all while DNS is down.
TEST_F(AgentDomainsSamba, DomainLevelWithoutAnAgent) {
  if (s_agentStarted) GTEST_SKIP() << "an agent started earlier in this process has read the level already";
  struct Row {
    bool dnsAlive;
    const char* read;  // the line of a root DSE read; null: none
  };
  const Row rows[] = {
      {false, nullptr},  // nothing cached: the next row reads
      {true, "DEBUG Domain=SAMDOM.TEST  with functionality=4"},
      {true, nullptr},  // cached
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.dnsAlive ? "DNS alive" : "DNS down") + (row.read ? ", read" : ""));
    SetDnsAliveFlag(row.dnsAlive);
    const size_t at = mark();
    EXPECT_FALSE(ADAgent::DomainLevelIsPreW2K8("samdom.test"));
    const std::vector<std::string> all = linesFrom(at);
    SetDnsAliveFlag(true);
    EXPECT_EQ(row.read ? 1u : 0u, countStarting(all, "DEBUG Domain=")) << joined(all);
    if (row.read) {
      EXPECT_EQ(1u, count(all, row.read)) << joined(all);
    }
    EXPECT_EQ(0u, countStarting(all, "DEBUG Failed to get domainFunctionality")) << joined(all);
    EXPECT_EQ(1u, count(all, "DEBUG Domain Level for 'samdom.test' is not PreW2K8")) << joined(all);
  }
}

// The start remembers pc1's GUID and the domain SID; from then on the
// computer object is read by its GUID, and only a forgotten GUID makes the
// lookup search by the account name.
TEST_F(AgentDomainsSamba, StoredGuidLeadsTheComputerLookup) {
  const std::string guid = objectGuidOf("pc1$");
  const std::string domainSid =
      directoryValue("print('sid=' + str(db.get_domain_sid()))\n", "sid");
  ASSERT_EQ(32u, guid.size()) << guid;
  ASSERT_NE("", domainSid);

  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  EXPECT_EQ(guid, agent.machineGuidValue().toString());
  EXPECT_EQ(domainSid, agent.getDomainSid().toString());

  // Again from nothing: the same values, and the zone is not named.
  agent.setMachineGuid(vorn::Guid());
  agent.setDomainSid(vorn::SID());
  size_t at = mark();
  agent.searchAndStoreGUID();
  std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(guid, agent.machineGuidValue().toString());
  EXPECT_EQ(domainSid, agent.getDomainSid().toString());
  EXPECT_EQ(1u, count(all, "DEBUG Searching for zone GUID")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Unable to get our computer or zone GUID")) << joined(all);
  // pc1 names no zone: an error only for a loaded schema that holds UNIX data.
  struct SchemaRow {
    const char* schema;  // null: no schema loaded
    size_t errors;
  };
  const SchemaRow schemaRows[] = {{nullptr, 0}, {"Dynamic_Schema_2_0", 1}, {"NULL", 0}, {"NULL_AUTO", 0}};
  for (const SchemaRow& row : schemaRows) {
    SCOPED_TRACE(row.schema ? row.schema : "no schema");
    NamedSchema schema(row.schema ? row.schema : "");
    std::unique_ptr<object_helper_testing::StandInZones> zones;
    if (row.schema) zones.reset(new object_helper_testing::StandInZones(m_testEnv, {nullptr, &schema}));
    const size_t from = mark();
    agent.searchAndStoreGUID();
    const std::vector<std::string> lines = linesFrom(from);
    EXPECT_EQ(row.errors, count(lines, "ERROR Zone guid not set in Computer attribute!")) << joined(lines);
  }

  const std::string search = "(samAccountName=pc1$)";
  const std::string byGuid = "<GUID=" + guid + ">";
  struct Row {
    bool forget;  // the lookup starts without the stored GUID
    bool useCache;
  };
  const Row rows[] = {{false, false}, {false, true}, {true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.forget ? "GUID forgotten" : "GUID stored") + (row.useCache ? ", cache" : ""));
    const vorn::Guid stored = agent.machineGuidValue();
    if (row.forget) agent.setMachineGuid(vorn::Guid());
    at = mark();
    const size_t cacheAt = mark(CACHE_LOGGER);
    const size_t ldapAt = mark(LDAP_LOGGER);
    vorn::ADObject computer(static_cast<vorn::ADObjectImpl*>(nullptr));
    EXPECT_NO_THROW(computer = agent.findComputer(nullptr, row.useCache));
    agent.setMachineGuid(stored);
    all = linesFrom(at);
    const std::vector<std::string> cache = linesFrom(cacheAt, CACHE_LOGGER);
    const std::vector<std::string> ldap = linesFrom(ldapAt, LDAP_LOGGER);
    ASSERT_FALSE(computer.isNull());
    EXPECT_EQ(guid, computer.guid().toString());
    EXPECT_EQ(std::string("DEBUG Finding computer object (revaRedar=") + (row.useCache ? "true" : "false") + ") ...",
              all.empty() ? std::string() : all.front());
    EXPECT_EQ(1u, countStarting(all, "DEBUG Found our computer object CN=pc1,CN=Computers,DC=samdom,DC=test"))
        << joined(all);
    const size_t searches = countHolding(cache, search) + countHolding(ldap, search);
    if (row.forget) {
      EXPECT_LE(1u, searches) << joined(cache) << joined(ldap);
      EXPECT_EQ(0u, countStarting(cache, "DEBUG fetch " + byGuid)) << joined(cache);
    } else {
      EXPECT_EQ(0u, searches) << joined(cache) << joined(ldap);
      EXPECT_EQ(1u, countStarting(cache, "DEBUG fetch " + byGuid)) << joined(cache);
    }
  }
}

// What the agent writes back to its computer object, read back from the
// DC with ldapsearch: the host joins pc1's zone, whose schema packs the
// agent's values into "Keyword:value" pairs of postalAddress. The object
// first says it lies in the first site for both site attributes.
TEST_F(AgentDomainsSamba, WritesChangedInformationToTheComputerObject) {
  useLibraryZones();
  // A hierarchy of the library's own that loads pc1's zone afresh.
  schema_stub_testing::ChainZones chain(m_testEnv, {}, vorn::ADObject(), false, false);
  agent_samba_testing::writeSetting("host", "pc1");
  agent_samba_testing::writeSetting(
      "zone", directoryValue("res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectGUID'])\n"
                             "print('guid=' + bytes(res[0]['objectGUID'][0]).hex())\n",
                             "guid", "'" + PC1_ZONE + "'"));
  agent_samba_testing::writeSetting("schema", "Dynamic_Schema_2_0:6");
  const std::string admin = "FILE:" + m_dir.file("admin.cc");
  ASSERT_TRUE(dc().kinitAdministrator(admin)) << "kinit of the administrator failed";
  // The host's up-time from a stand-in of the uptime program.
  const std::string uptime = m_dir.file("uptime");
  vorn_test::writeFile(uptime, "#!/bin/sh\necho ' 10:00:00 up 3 days,  4:05,  2 users,  load average: 0.00'\n", 0755);
  std::string err;
  ASSERT_TRUE(m_mounts.bind(uptime, "/usr/bin/uptime", &err)) << err;
  const std::string upTime = "3 days,  4:05";
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_NE(vorn::NULL_GUID, agent.machineGuidValue());
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchema*>(vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr)));
  struct Restore {
    standin_agent::StandInAgent& agent;
    env_testing::TestEnv& env;
    ~Restore() {
      env.useSystemClock();
      agent.setMachineIdentity(true);
    }
  } restore{agent, m_testEnv};
  m_testEnv.setNow(TEN_SECONDS_AFTER_EPOCH);

  // The postalAddress pairs and the change number of pc1, as the DC has them.
  const auto pairs = [&] {
    std::vector<std::string> values;
    for (const std::string& line : pc1ByLdapsearch(admin, "postalAddress"))
      if (line.compare(0, 15, "postalAddress: ") == 0) values.push_back(line.substr(15));
    return values;
  };
  const auto usn = [&] {
    const std::vector<std::string> lines = pc1ByLdapsearch(admin, "uSNChanged");
    return lines.size() == 1 ? lines.front() : joined(lines);
  };
  const auto holds = [](const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  };
  const std::string site = FIRST_SITE;
  ASSERT_TRUE(agent.updateInfo2ComputerObject(nullptr, nullptr, &site, &site));
  std::vector<std::string> before = pairs();
  ASSERT_TRUE(holds(before, "PreferredSite:" + site) && holds(before, "SubnetSite:" + site)) << joined(before);

  const std::string dc = DC1;
  const std::string connector = "connector1.samdom.test";
  const std::string sameSite = "DEFAULT-FIRST-SITE-NAME";
  const std::string lowerSite = "default-first-site-name";
  const std::string otherSite = "Remote";
  const std::string tenSeconds = "116444736100000000";
  const std::string elapsed = std::to_string(10L - static_cast<long>(agent.createdAt()));
  struct Row {
    const char* what;
    const std::string* dc;
    const std::string* connector;
    const std::string* preferred;
    const std::string* subnet;
    // The pairs the written object holds; empty: nothing written.
    std::vector<std::string> written;
  };
  const Row rows[] = {
      {"nothing given", nullptr, nullptr, nullptr, nullptr, {}},
      {"sites equal but for case", nullptr, nullptr, &sameSite, &lowerSite, {}},
      {"one site alone", nullptr, nullptr, &otherSite, nullptr, {}},
      {"another preferred site", nullptr, nullptr, &otherSite, &lowerSite,
       {"PreferredSite:" + otherSite, "SubnetSite:" + lowerSite}},
      {"a current DC", &dc, nullptr, nullptr, nullptr,
       {"CurrentDC:" + dc, "DCUpdateTime:" + tenSeconds, "KelvardProcessElapseTime:" + elapsed,
        "ComputerUpTime:" + upTime}},
      {"a connector", nullptr, &connector, nullptr, nullptr,
       {"CurrentConnector:" + connector, "ConnectorUpdateTime:" + tenSeconds}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    before = pairs();
    const std::string usnBefore = usn();
    const size_t at = mark();
    EXPECT_TRUE(agent.updateInfo2ComputerObject(row.dc, row.connector, row.preferred, row.subnet));
    const std::vector<std::string> all = linesFrom(at);
    EXPECT_EQ(0u, countStarting(all, "DEBUG Failed to update information")) << joined(all);
    const std::vector<std::string> after = pairs();
    if (row.written.empty()) {
      EXPECT_EQ(usnBefore, usn()) << "nothing written";
      EXPECT_EQ(before, after);
      continue;
    }
    EXPECT_NE(usnBefore, usn()) << "written";
    for (const std::string& pair : row.written) EXPECT_TRUE(holds(after, pair)) << pair << "\n" << joined(after);
    // The pairs of the other values stay as they were.
    for (const std::string& pair : before) {
      const std::string keyword = pair.substr(0, pair.find(':') + 1);
      bool rewritten = false;
      for (const std::string& w : row.written) rewritten = rewritten || w.compare(0, keyword.size(), keyword) == 0;
      if (!rewritten) {
        EXPECT_TRUE(holds(after, pair)) << pair << "\n" << joined(after);
      }
    }
  }

  // The DC update's line, with the time in file-time ticks.
  const size_t at = mark();
  agent.updateInfo2ComputerObject(&dc, nullptr, nullptr, nullptr);
  std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(1u, countStarting(all, "DEBUG Update current DC infomation(CurrentDC:dc1.samdom.test, "
                                   "KelvardProcessElapseTime:" +
                                       elapsed + ", ComputerUpTime:" + upTime + ", DCUpdateTime: " + tenSeconds +
                                       ") to computer object(dn=CN=pc1,CN=Computers,DC=samdom,DC=test)"))
      << joined(all);

  // Without the machine identity nothing is written, and that is no failure;
  // in disconnected mode the answer is false.
  const std::string usnBefore = usn();
  const std::string other = "dc2.samdom.test";
  agent.setMachineIdentity(false);
  EXPECT_TRUE(agent.updateInfo2ComputerObject(&other, nullptr, nullptr, nullptr));
  agent.setMachineIdentity(true);
  agent.getDCBinding()->unexpectedDisconnect("test");
  const size_t disconnectedAt = mark();
  EXPECT_FALSE(agent.updateInfo2ComputerObject(&other, nullptr, nullptr, nullptr));
  all = linesFrom(disconnectedAt);
  EXPECT_EQ(1u, count(all, "DEBUG kelvard disconnected, will not update info to computer object.")) << joined(all);
  EXPECT_EQ(usnBefore, usn());
  EXPECT_FALSE(holds(pairs(), "CurrentDC:" + other));
}

TEST_F(AgentDomainsSamba, DomainNamesOfTheJoinedDomain) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  struct Row {
    const char* given;
    const char* domain;  // after the call
    const char* ad;
  };
  const Row rows[] = {
      {"", "SAMDOM", DOMAIN},
      {"NOSUCH", "NOSUCH", ""},
      {"samdom.test", "SAMDOM", "samdom.test"},
      {"samdom", "samdom", DOMAIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    std::string domain = row.given;
    std::string ad = "(untouched)";
    EXPECT_NO_THROW(agent.parseDomain(domain, &ad, true));
    EXPECT_EQ(row.domain, domain);
    EXPECT_EQ(row.ad, ad);
  }
  EXPECT_EQ("SAMDOM+alice", agent.qualifyUserName("alice", DOMAIN));
  EXPECT_EQ("alice@samdom.test", agent.qualifyUserName("alice@samdom.test", DOMAIN));
}

// The functional level from the agent's connected binding; while the
// process has an agent, the binding answers and no root DSE is read.
TEST_F(AgentDomainsSamba, DomainLevelFromTheAgentsBinding) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  EXPECT_EQ(4, agent.getDomainLevel(DOMAIN));
  EXPECT_EQ(4, agent.getDomainLevel("samdom.test"));
  EXPECT_EQ(4, agent.getDomainLevel(""));
  EXPECT_EQ(-1, agent.getDomainLevel("OTHER.TEST"));
  const size_t at = mark();
  EXPECT_FALSE(ADAgent::DomainLevelIsPreW2K8(DOMAIN));
  EXPECT_FALSE(ADAgent::DomainLevelIsPreW2K8(""));
  const std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(1u, count(all, "DEBUG Domain Level for 'SAMDOM.TEST' is not PreW2K8")) << joined(all);
  EXPECT_EQ(1u, count(all, "DEBUG Domain Level for '' is not PreW2K8")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Domain=")) << joined(all);
}

// A domain whose DC's root DSE lacks "domainFunctionality" (a scripted
// connectionless responder, found through a private DNS) counts as level 0,
// which is cached: pre-2008 without asking again.
TEST_F(AgentDomainsSamba, RootDseWithoutTheLevelCountsAsTheLowest) {
  dns_testing::Dnsmasq dns(OLD_DNS_ADDRESS);
  dns.srvHost(std::string("_ldap._tcp.") + OLD_DOMAIN, OLD_DC, 389);
  dns.srvHost(std::string("_ldap._tcp.dc._msdcs.") + OLD_DOMAIN, OLD_DC, 389);
  dns.hostRecord(OLD_DC, OLD_DC_ADDRESS);
  std::string err;
  ASSERT_TRUE(dns.start(&err)) << err;
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({dns.address()}), &err)) << err;
  ResetDnsServers();
  // The locator knows the responder as an up DC of the domain: the LDAP
  // ping and port probes are not what this case is about.
  vorn::DCInfoPtr record(new vorn::DCInfo);
  record->name = OLD_DC;
  record->up = true;
  record->dsFlags = DS_LDAP_FLAG | DS_KDC_FLAG | DS_WRITABLE_FLAG;
  record->address = OLD_DC_ADDRESS;
  record->domain = OLD_DOMAIN;
  record->forest = OLD_DOMAIN;
  record->sniffed = ::time(nullptr);
  {
    vorn::Lock lock(NetworkState::mutex());
    UpdateDCInfo(record);
  }

  const std::string requests = m_dir.file("rootdse-requests");
  netstate_testing::Background responder(
      m_dir, "rootdse",
      "/usr/bin/python3 " + std::string(JUVO_TEST_SOURCE_DIR) + "/support/ldap_responder.py " + OLD_DC_ADDRESS +
          " 389 rootdse " + requests + " defaultNamingContext=DC=oldlevel,DC=test supportedLDAPVersion=3");
  ASSERT_TRUE(responder.started());
  ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access(requests.c_str(), F_OK) == 0; })) << responder.output();

  struct Row {
    const char* domain;
    bool dnsAlive;
    bool pre;
    const char* read;  // the line of a root DSE read; null: none
    size_t requests;   // datagrams the responder has seen afterwards
  };
  const Row rows[] = {
      {"OLDLEVEL.TEST", true, true, "DEBUG Domain=OLDLEVEL.TEST  with functionality=0", 1},
      {"oldlevel.test", true, true, nullptr, 1},  // the cache answers
      {"nodns.oldlevel.test", false, false, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.domain);
    SetDnsAliveFlag(row.dnsAlive);
    const size_t at = mark();
    EXPECT_EQ(row.pre, ADAgent::DomainLevelIsPreW2K8(row.domain));
    const std::vector<std::string> all = linesFrom(at);
    SetDnsAliveFlag(true);
    EXPECT_EQ(row.read ? 1u : 0u, countStarting(all, "DEBUG Domain=")) << joined(all);
    if (row.read) {
      EXPECT_EQ(1u, count(all, row.read)) << joined(all);
    }
    EXPECT_EQ(1u, count(all, std::string("DEBUG Domain Level for '") + row.domain + "' is" + (row.pre ? "" : " not") +
                                 " PreW2K8"))
        << joined(all);
    const std::string seen = vorn_test::readFile(requests);
    EXPECT_EQ(row.requests, static_cast<size_t>(std::count(seen.begin(), seen.end(), '\n'))) << seen;
  }
}

// The pre-validation lists: users by name through the user helper (no
// zone: the agent's principal lookup), the denied ones taken out; names and
// groups that are not found are skipped with a warning. A group is found by
// the group helper; its UNIX members come from zone data, of which there is
// none here.
TEST_F(AgentDomainsSamba, AllowedUsersOfThePrevalidationLists) {
  const std::string aliceGuid = objectGuidOf("alice");
  ASSERT_EQ(32u, aliceGuid.size());
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());

  const std::string operation = "cache prevalidation service ticket";
  struct Row {
    const char* config;
    bool alice;                      // the result is alice alone; else empty
    const char* line;                // a line the call logs
  };
  const Row rows[] = {
      {"kelvard.prevalidate.allow.users: alice bob\nkelvard.prevalidate.deny.users: bob\n", true, nullptr},
      {"kelvard.prevalidate.allow.users: alice nosuch\n", true,
       "WARN Unable to cache prevalidation service ticket for user 'nosuch': user was not found"},
      {"kelvard.prevalidate.allow.users: alice\nkelvard.prevalidate.deny.groups: Administrators\n", true, nullptr},
      {"kelvard.prevalidate.allow.users: alice\nkelvard.prevalidate.deny.groups: nosuchgroup\n", true,
       "WARN Unable to find denied user for members of group 'nosuchgroup': group was not found"},
      {"", false, "DEBUG No users specified for prevalidation."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    config(row.config);
    vorn::ADObjectSetImpl set;
    const size_t at = mark();
    agent.getAllowedUsers(set, vorn::PN::PREVALIDATE_ALLOW_USERS, vorn::PN::PREVALIDATE_ALLOW_GROUPS,
                          vorn::PN::PREVALIDATE_DENY_USERS, vorn::PN::PREVALIDATE_DENY_GROUPS, operation);
    const std::vector<std::string> all = linesFrom(at);
    std::vector<std::string> guids;
    for (const vorn::ADObject& object : set) guids.push_back(object.guid().toString());
    EXPECT_EQ(row.alice ? std::vector<std::string>{aliceGuid} : std::vector<std::string>(), guids) << joined(all);
    if (row.line) {
      EXPECT_EQ(1u, count(all, row.line)) << joined(all);
    }
    EXPECT_EQ(0u, countHolding(all, "skipped for")) << joined(all);
  }
}

// A connection record as "address:port" of its server; "zero" when all
// its bytes are zero, "family N" for another family.
std::string recordText(const struct sockaddr_in& record) {
  if (std::string(reinterpret_cast<const char*>(&record), sizeof record) == std::string(sizeof record, '\0'))
    return "zero";
  if (record.sin_family != AF_INET) return "family " + std::to_string(record.sin_family);
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &record.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(record.sin_port));
}

// The binding table as text, and the table operations that the dump shows.
TEST_F(AgentDomainsSamba, DumpOfTheBindingTable) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  std::string text = agent.dumpInternals();
  const std::string head = "===================adagent internals===================\nBinding Table\n";
  const std::string tail = "\nNetlogon Secure Channel\n none\n";
  EXPECT_EQ(0u, text.find(head)) << text;
  EXPECT_NE(std::string::npos, text.find(" SAMDOM.TEST=>dc1.samdom.test(SAMDOM.TEST) connected\n")) << text;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;

  EXPECT_EQ(agent.getDCBinding(), agent.findBinding("samdom.test"));
  EXPECT_EQ(agent.getGCBinding(), agent.findBinding("$"));
  EXPECT_EQ(nullptr, agent.findBinding("other.test"));
  EXPECT_EQ("Domains\n", agent.dumpDomainInfo("Domains"));
  // The connection record of the connected DC binding is its server's
  // address (the key is upper-cased); a domain without a binding has none.
  EXPECT_EQ(std::string(DC_ADDRESS) + ":389", recordText(agent.getBindingInfo("samdom.test")));
  EXPECT_EQ(std::string(DC_ADDRESS) + ":389", recordText(agent.getBindingInfo(DOMAIN)));
  EXPECT_EQ("zero", recordText(agent.getBindingInfo("other.test")));
  EXPECT_EQ(16u, sizeof agent.getBindingInfo(DOMAIN));

  // Only the key as stored closes a binding; it stays in the table.
  agent.closeBinding("samdom.test");
  EXPECT_TRUE(agent.getDCBinding()->isConnected());
  agent.closeBinding(DOMAIN);
  EXPECT_FALSE(agent.getDCBinding()->isConnected());
  EXPECT_EQ(agent.getDCBinding(), agent.findBinding(DOMAIN));
  text = agent.dumpInternals();
  const std::string closed = " SAMDOM.TEST=>" + agent.getDCBinding()->getServer() + "(SAMDOM.TEST) disconnected\n";
  EXPECT_NE(std::string::npos, text.find(closed)) << text;
  EXPECT_EQ("zero", recordText(agent.getBindingInfo(DOMAIN))) << "a closed connection has no server";
}

}  // namespace
