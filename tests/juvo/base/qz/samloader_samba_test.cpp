// The role-data loader against a Samba AD DC of the program's own, through
// the started agent and its caching binding: authorization stores under a
// hierarchical zone chain (z1 below z0) and under a classic zone, their
// rights, role definitions, assignments and computer roles, added once with
// the DC's LDIF import. /etc/group and /etc/passwd are the case's own files;
// the role cache files are read back with the sqlite3 program.
#include "juvo/base/include/samloader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/appdata.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"

namespace {

// Runs SamLoader against a live directory: prepareDirectory imports the LDIF composed by the text
// builders below, and Zones answers for the zone hierarchy, so a test can pick its own chain of
// zones. The zone tests call useZones, then openStoresInTree, directly or through loadStores, and
// check the store list, the SQLite rows and the log lines. The agent, the cache file and the
// registered hierarchy are shared state, so the fixture starts the agent before it makes a loader
// and drops the loader before the base class tears down.
samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-samloader-samba SAMBA_DC_MODEL=single");

using sam::SamLoader;
using vorn::ADObject;

// These strings build on one another, and dynamic initialisation within one source file follows
// the order of definition, so BASE must stay above ZONES and ZONES above the three zone names.
const std::string BASE = "DC=samdom,DC=test";
const std::string ZONES = "CN=RoleZones," + BASE;
const std::string Z0 = "CN=z0," + ZONES;
const std::string Z1 = "CN=z1," + ZONES;
const std::string ZC = "CN=zc," + ZONES;
const char* const LOGGER = "sam.loader";
// useZones opens this file through the loader's cache and sql() reads it with another program, so
// both have to use this one path.
const char* const CACHE = "/var/morvex/qz.cache.new";

// The group and passwd files of every case.
const char* const GROUP_FILE = "root:x:0:\nstaff:x:50:alice,,bob\n";
const char* const PASSWD_FILE = "root:x:0:0:root:/root:/bin/sh\nalice:x:1001:50::/home/alice:/bin/sh\n";

// For z1 this gives CN=SystemAuthorization,CN=Authorization,CN=z1,CN=RoleZones,DC=samdom,DC=test;
// ops() and tasks() put their container in front. storeLdif spells the container names once more,
// so a renamed container has to change in both places.
std::string app(const std::string& zone) { return "CN=SystemAuthorization,CN=Authorization," + zone; }
std::string ops(const std::string& zone) { return "CN=AzOpObjectContainer-SystemAuthorization," + app(zone); }
std::string tasks(const std::string& zone) { return "CN=AzTaskObjectContainer-SystemAuthorization," + app(zone); }

// A zone with its store: the store's application data (hierarchical) or
// wbemPath (classic), its application with the data appData, and the three
// object containers.
std::string storeLdif(const std::string& zone, const std::string& marker, const std::string& storeData,
                      const std::string& wbemPath, const std::string& appData) {
  // A directory refuses an entry whose parent does not exist, so the records run from the zone
  // down to the containers. A blank line ends each record.
  std::string ldif = "dn: " + zone + "\nobjectClass: container\ndisplayName: " + marker + "\n\n";
  ldif += "dn: CN=Authorization," + zone + "\nobjectClass: msDS-AzAdminManager\n";
  // An empty argument leaves the attribute out altogether, so the loader meets a missing attribute
  // and not one with an empty value.
  if (!storeData.empty()) ldif += "msDS-AzApplicationData: " + storeData + "\n";
  if (!wbemPath.empty()) ldif += "wbemPath: " + wbemPath + "\n";
  // The leading line feed closes the Authorization record, which had to stay open for the two
  // optional lines before it.
  ldif += "\ndn: " + app(zone) + "\nobjectClass: msDS-AzApplication\nmsDS-AzApplicationName: SystemAuthorization\n";
  if (!appData.empty()) ldif += "msDS-AzApplicationData: " + appData + "\n";
  ldif += "\n";
  for (const char* prefix : {"AzOpObjectContainer-", "AzTaskObjectContainer-", "AzRoleObjectContainer-"})
    ldif += "dn: CN=" + std::string(prefix) + "SystemAuthorization," + app(zone) + "\nobjectClass: container\n\n";
  return ldif;
}

// The id is written in decimal, as LDIF integers are: 0x02000005 becomes 33554437.
std::string operationLdif(const std::string& zone, const std::string& cn, int id, const std::string& data) {
  std::string ldif = "dn: CN=" + cn + "," + ops(zone) + "\nobjectClass: msDS-AzOperation\nmsDS-AzOperationID: " +
                     std::to_string(id) + "\n";
  if (!data.empty()) ldif += "msDS-AzApplicationData: " + data + "\n";
  return ldif + "\n";
}

// The operations and sub-tasks are links by DN, so the entries they name must come earlier in the
// import. That is why directoryLdif adds operations before tasks, and rs-env before role-ops.
std::string taskLdif(const std::string& zone, const std::string& cn, bool definition, const std::string& data,
                     const std::vector<std::string>& operations, const std::vector<std::string>& subTasks) {
  std::string ldif = "dn: CN=" + cn + "," + tasks(zone) + "\nobjectClass: msDS-AzTask\n";
  // Without this flag the task is no role definition: plain-task is written so, and the first test
  // expects a log line for it but no row in the role table.
  if (definition) ldif += "msDS-AzTaskIsRoleDefinition: TRUE\n";
  if (!data.empty()) ldif += "msDS-AzApplicationData: " + data + "\n";
  for (const std::string& op : operations) ldif += "msDS-OperationsForAzTask: CN=" + op + "," + ops(zone) + "\n";
  for (const std::string& t : subTasks) ldif += "msDS-TasksForAzTask: CN=" + t + "," + tasks(zone) + "\n";
  return ldif + "\n";
}

// The classic commands all share this data, so their rows differ only through the prefix of the CN
// and the number of back links.
std::string classicCommand() {
  sam::CommandRightData command;
  command.cmd = "/bin/ls";
  command.runAs = "root";
  return sam::formatClassicCommandRightData(command);
}

// z0 above z1 (hierarchical, with a computer role "web" in z1) and the
// classic zone zc.
std::string directoryLdif() {
  std::string ldif = "dn: " + ZONES + "\nobjectClass: container\n\n";
  ldif += storeLdif(Z0, "$VornZoneVersion6", "asgtime=0|roletime=0|righttime=0", "", "");
  // The time counts 100 ns steps from 1601: 132000000000000000 is 13200000000 s, and less the
  // 11644473600 s up to 1970 that leaves 1555526400, the value the first test reads from
  // _roleTime.
  ldif += storeLdif(Z1, "$VornZoneVersion6", "asgtime=0|roletime=132000000000000000", "", "");
  ldif += operationLdif(Z1, "pam-sshd", 0x02000005, "app=sshd");
  // The name starts with pam- but the top byte of the id is 0x03 and not 0x02. The first test
  // finds pam-sshd alone in the pam table, so this right has to be passed over.
  ldif += operationLdif(Z1, "pam-odd", 0x03000001, "app=odd");
  ldif += operationLdif(Z1, "pc-ls", 0x01000001, sam::formatCommandRightData(sam::CommandRightData()));
  // The data is empty on purpose: the expected row then has no timebox and carries the role's own
  // name, admin/z1, as rsh.
  ldif += taskLdif(Z1, "role-admin", true, "", {"pam-sshd", "pc-ls"}, {});
  ldif += taskLdif(Z1, "plain-task", false, "", {}, {});
  // prepareDirectory makes ws01 a member of webhosts, so this scope applies to that computer. The
  // scope after it names a group ws01 is not in and must stay out of the result.
  ldif += "dn: CN=web," + app(Z1) + "\nobjectClass: msDS-AzScope\nmsDS-AzScopeName: web\n"
          "displayName: $VornAccessZone1\nmsDS-AzApplicationData: group=webhosts@SAMDOM.TEST\n\n";
  ldif += "dn: CN=other," + app(Z1) + "\nobjectClass: msDS-AzScope\nmsDS-AzScopeName: other\n"
          "displayName: $VornAccessZone1\nmsDS-AzApplicationData: group=nobody@SAMDOM.TEST\n\n";
  // The classic store has a single time, after the "x:" of wbemPath, where the hierarchical stores
  // list three in their application data.
  ldif += storeLdif(ZC, "$VornZoneVersion4", "", "x:132000000000000000", sam::formatClassicStoreData(true));
  ldif += operationLdif(ZC, "rs-env-ls", 0x01000001, classicCommand());
  ldif += operationLdif(ZC, "rs-two-ls", 0x01000001, classicCommand());
  ldif += operationLdif(ZC, "pc-cat", 0x01000001, classicCommand());
  // Back links cannot be imported; the directory derives them from these forward links. Naming
  // rs-two-ls in both tasks is what gives it two.
  ldif += taskLdif(ZC, "rs-env", false, "", {"rs-env-ls", "rs-two-ls"}, {});
  ldif += taskLdif(ZC, "rs-two", false, "", {"rs-two-ls"}, {});
  ldif += taskLdif(ZC, "role-ops", true, sam::formatClassicRoleData(sam::fullTimebox()), {"pc-cat"}, {"rs-env"});
  return ldif;
}

// The zone of a test: its zone object read through the agent's binding,
// and the zone above it by the chain given.
class Schema : public schema_stub_testing::SchemaStub {
 public:
  Schema(const std::string& zone, const std::vector<std::string>& chain) : m_chain(chain) { m_zoneDN = zone; }
  ADObject getZoneObject(Binding*, int*) override { return read(m_zoneDN); }
  ADObject getParentZoneObject(Binding*, ADObject& zone, int*) override {
    // The loop ends one short of the last zone, which therefore has no parent: with {z1, z0}, z1
    // yields z0 and z0 yields nothing(). Writing i + 1 < size also keeps an empty chain from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < m_chain.size(); ++i)
      if (m_chain[i] == zone.dn()) return read(m_chain[i + 1]);
    return nothing();
  }

 private:
  static ADObject read(const std::string& dn) {
    // The list ends with a null pointer. displayName is where storeLdif puts the zone's version
    // marker.
    const char* attrs[] = {"name", "displayName", "cn", nullptr};
    int ops = 7;
    return getADAgent(false, true)->getBinding("SAMDOM.TEST")->fetch(dn, attrs, "(objectclass=*)", &ops);
  }
  // Joined zone first, each zone followed by the one above it.
  std::vector<std::string> m_chain;
};

class Zones : public vorn::ZoneHierarchy {
 public:
  Zones(env_testing::TestEnv& env, const std::string& zone, const std::vector<std::string>& chain, bool hierarchical)
      : m_schema(zone, chain), m_hierarchical(hierarchical) {
    m_env = &env;
    // This registers a bare pointer, so the object must stay alive for as long as it is the
    // registered hierarchy.
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~Zones() override {
    // useZones builds the new Zones before reset() deletes the old one, so by then the new object
    // is already registered. Clearing without this check would wipe out the successor's
    // registration.
    if (vorn::ZONE_HIERARCHY.get() == this) m_env->put(vorn::ZONE_HIERARCHY, nullptr);
  }
  // Only depth 1 has a schema; zones further up come from its getParentZoneObject.
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? &m_schema : nullptr; }
  bool isHierarchical() override { return m_hierarchical; }

 private:
  Schema m_schema;
  bool m_hierarchical;
  // Not owned; the environment must outlive this object, because the destructor writes to it.
  env_testing::TestEnv* m_env = nullptr;
};

class SamLoaderSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  // The tests look for DEBUG lines, so sam.loader has to log at that level or finer.
  SamLoaderSamba() : AgentSambaTest(g_env, "log.sam.loader: TRACE\nlog.sam.loader.marker: TRACE\n") {}

  // An empty result means success; any other text is the reason for failure, with the tool's log
  // attached.
  std::string prepareDirectory() override {
    if (dc().addLdif(directoryLdif()) != 0)
      return "adding the role stores failed: " + vorn_test::readFile(dc().file("tool.log"));
    // The order matters, since the last command needs both the computer and the group. The account
    // name of a computer ends in "$", and the single quotes keep the shell from touching it.
    if (dc().tool("samba-tool computer add ws01") != 0 || dc().tool("samba-tool group add webhosts") != 0 ||
        dc().tool("samba-tool group addmembers webhosts 'ws01$'") != 0)
      return "making ws01 and webhosts failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }
  void SetUp() override {
    AgentSambaTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", GROUP_FILE, &err)) << err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/passwd", PASSWD_FILE, &err)) << err;
    startAgent();
    ASSERT_TRUE(m_agent->isConnected());
    // This global outlives a case, so it goes back to zero lest one case's numbering depend on
    // those run before it.
    sam::g_commandSeq = 0;
  }
  void TearDown() override {
    // The loader goes before the hierarchy it was used with, and Zones goes while m_testEnv is
    // still usable, since its destructor unregisters it there.
    m_loader.reset();
    m_zones.reset();
    AgentSambaTest::TearDown();
  }
  // The zone chain of the case (joined zone first) and a loader writing a
  // new cache file.
  void useZones(const std::vector<std::string>& chain, bool hierarchical) {
    // The chain must not be empty, because its first entry becomes the joined zone.
    m_zones.reset(new Zones(m_testEnv, chain.front(), chain, hierarchical));
    m_loader.reset(new SamLoader());
    m_loader->m_cache = sam::QZCache::Open(CACHE, 10);
  }
  // The rights and roles of every store, committed.
  void loadStores(SamLoader::StoreList& stores) {
    // A failed ASSERT_ leaves only this helper and the calling test runs on, so a caller should
    // check the list itself before using its front.
    ASSERT_NO_THROW(m_loader->openStoresInTree(stores, 0));
    for (SamLoader::StoreInfo& store : stores) {
      // Rights go in before roles, because a role is linked only to rights the loader already
      // knows.
      ASSERT_NO_THROW(m_loader->loadRights(store, 0, true));
      ASSERT_NO_THROW(m_loader->loadRoles(store, 0, true));
    }
    // The sqlite3 program is a separate process and sees nothing that has not been committed.
    m_loader->m_cache->commit();
  }
  // What the sqlite3 program prints for the query on the new file.
  std::string sql(const std::string& query) {
    // The query sits inside double quotes on a shell command line, so it must not contain double
    // quotes, dollar signs or backticks. Joining stderr makes an SQL error show up in the failed
    // comparison.
    return vorn_test::commandOutput("sqlite3 " + std::string(CACHE) + " \"" + query + "\" 2>&1");
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }
  bool logged(const std::string& line) { return log_testing::contains(lines(), line); }

  std::unique_ptr<Zones> m_zones;
  std::unique_ptr<SamLoader> m_loader;
};

TEST_F(SamLoaderSamba, HierarchicalStoresRightsAndRoles) {
  agent_samba_testing::writeSetting("host", "ws01");
  useZones({Z1, Z0}, true);
  SamLoader::StoreList stores;
  loadStores(stores);
  ASSERT_EQ(2u, stores.size());
  EXPECT_EQ(Z1, stores.front().zoneDN);
  EXPECT_EQ("z1", stores.front().zoneName);
  // The empty key stands for the application itself. The host's name is added as a scope in the
  // joined zone z1 but not in z0 above it.
  EXPECT_EQ((std::map<std::string, std::string>{{"", ""}, {"ws01", ""}}), stores.front().scopes);
  EXPECT_EQ((std::map<std::string, std::string>{{"", ""}}), stores.back().scopes);
  EXPECT_EQ(1555526400, stores.front().application.getInt("_roleTime", -1));
  // The default of -1 tells a stored zero from an attribute that was never set.
  EXPECT_EQ(0, stores.front().application.getInt("_asgTime", -1));
  EXPECT_EQ(SamLoader::ZONE_HIERARCHICAL, m_loader->m_zoneMode);

  // 33554437 is 0x02000005. Names get the zone as a suffix; the pam right keeps its prefix, while
  // "pc-" and "role-" are cut from the command and the role below.
  EXPECT_EQ("pam-sshd/z1|sshd|33554437\n", sql("select name, application, operation from pam;"));
  // The right was imported with id 0x01000001, yet its row holds 0x05000001: the top byte is
  // changed for a pc- command of a hierarchical zone.
  EXPECT_EQ("ls/z1|" + std::to_string(0x05000001) + "\n", sql("select name, operation from command;"));
  EXPECT_EQ("admin/z1|1|admin/z1|0|1\n",
            sql("select name, timebox is null, rsh, allowlocaluser, visible from role;"));
  EXPECT_EQ("1|1\n", sql("select count(*), (select count(*) from role_cmd) from role_pam;"));
  EXPECT_EQ("1.0.3\n", sql("select value from olvanti_sam_db_data where key='schema_version';"));
  EXPECT_TRUE(logged("DEBUG load role def: plain-task/z1 ()")) << log_testing::joined(lines());

  // Scopes by name; "" is the application, a pattern character is a
  // character of the name.
  ADObject& application = stores.front().application;
  EXPECT_EQ(application, SamLoader::OpenScope(application, ""));
  EXPECT_EQ("CN=web," + app(Z1), SamLoader::OpenScope(application, "web").dn());
  // As a pattern in an LDAP filter, w* would match web, so the exception shows that the name is
  // taken literally.
  try {
    SamLoader::OpenScope(application, "w*");
    ADD_FAILURE() << "a pattern found a scope";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Scope w* not found")) << e.what();
  }
}

TEST_F(SamLoaderSamba, ClassicStoreRightsAndSwitch) {
  // In the classic zone the host's scope is keyed by this SID, where the hierarchical test has the
  // host name.
  agent_samba_testing::writeSetting("hostsid", "S-1-5-21-1-2-3-1000");
  useZones({ZC}, false);
  SamLoader::StoreList stores;
  loadStores(stores);
  ASSERT_EQ(1u, stores.size());
  EXPECT_EQ((std::map<std::string, std::string>{{"", ""}, {"S-1-5-21-1-2-3-1000", ""}}), stores.front().scopes);
  for (const char* t : {"_asgTime", "_roleTime", "_rightTime"})
    EXPECT_EQ(1555526400, stores.front().application.getInt(t, -1)) << t;
  // rs-env-ls has one back link (rs-env), rs-two-ls two; pc-cat is plain.
  const std::string flags = std::to_string(0x08000000);
  // 4278190080 is 0xFF000000, so the query keeps only the top byte: 0x01 for pc-cat and 0x04 for
  // rs-env-ls. There is no second ls row, as rs-two-ls is left out.
  EXPECT_EQ("cat|" + std::to_string(0x01000000) + "|" + flags + "|root\nls|" + std::to_string(0x04000000) + "|" +
                flags + "|root\n",
            sql("select name, operation & 4278190080, flags, qzsh_runas from command order by name;"));
  EXPECT_TRUE(logged(
      "DEBUG will ignore such rs command because more than one rs environment found associated to it"));
  // The role links its own right and those of its restricted environment.
  EXPECT_EQ("ops|env|2\n", sql("select name, rsh, (select count(*) from role_cmd) from role;"));

  EXPECT_FALSE(SamLoader::zoneStoreEnabled());  // no joined zone yet
  // The application of zc was imported with formatClassicStoreData(true), so joining it turns the
  // switch on.
  agent_samba_testing::writeSetting("zonename", ZC);
  EXPECT_TRUE(SamLoader::zoneStoreEnabled());
  agent_samba_testing::writeSetting("zonename", Z1);
  EXPECT_FALSE(SamLoader::zoneStoreEnabled());  // the application has no switch
}

TEST_F(SamLoaderSamba, ComputerRolesOfTheHost) {
  agent_samba_testing::writeSetting("host", "ws01");
  // Algorithm 2 puts the computer's groups into the search filter, which is checked at the end of
  // this test.
  vorn::Props()->setProperty(vorn::PN::KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM, "2");
  useZones({Z1, Z0}, true);
  SamLoader::StoreList stores;
  ASSERT_NO_THROW(m_loader->openStoresInTree(stores, 0));
  int ops = 15;
  ADObject computer = m_agent->find("CN=ws01,CN=Computers," + BASE, nullptr, &ops);
  ASSERT_FALSE(computer.isNull());

  // The marker is not in the object cache yet: a load from the directory.
  ADObject marker(static_cast<vorn::ADObjectImpl*>(nullptr));
  int flags = 15;
  // The marker goes in null and the call fills it; loadComputerRolesScope needs the filled object
  // further down.
  EXPECT_TRUE(m_loader->computerRolesRequireUpdate(computer, marker, &flags));
  EXPECT_TRUE(logged("DEBUG Computer roles search marker object not in cache."));
  ASSERT_FALSE(marker.isNull());
  EXPECT_EQ("SamLoaderGroupForComputerRoles", marker.getString("_vornldapFilter", ""));

  // A principal added to the role's group keeps the other members.
  ADObject role = SamLoader::SearchComputerRole(m_agent->getBinding("SAMDOM.TEST"), Z1, "web");
  ASSERT_FALSE(role.isNull());
  EXPECT_TRUE(SamLoader::SearchComputerRole(m_agent->getBinding("SAMDOM.TEST"), Z1, "absent").isNull());
  ADObject admin("CN=Administrator,CN=Users," + BASE);
  const std::string cache = "FILE:" + m_dir.file("admin.cc");
  ASSERT_TRUE(dc().kinitAdministrator(cache));
  // The change to the group is written over a binding of its own, which uses the administrator's
  // ticket cache made just above.
  ADBinding writer("samdom.test", cache, m_agent->getKerberosContext(), false, "", "", false, false);
  SamLoader::AddPrincipalToComputerRole(&writer, role, admin);
  // The log is emptied so that the two searches below see only the member listing and not the
  // output of earlier commands.
  vorn_test::writeFile(dc().file("tool.log"), "");
  ASSERT_EQ(0, dc().tool("samba-tool group listmembers webhosts"));
  const std::string members = vorn_test::readFile(dc().file("tool.log"));
  EXPECT_NE(std::string::npos, members.find("ws01$")) << members;
  EXPECT_NE(std::string::npos, members.find("Administrator")) << members;

  // The group keys need the agent to tell a SID's domain.
  vorn::UserObjectHelper::fetchGroups(computer, &flags);
  ASSERT_TRUE(computer.attributeExists("_groupSidList", true));
  if (m_agent->domainFromSID(vorn::SID(*computer["_groupSidList"].begin())).empty())
    GTEST_SKIP() << "the agent maps no SID to its domain: the computer's groups have no keys";
  EXPECT_EQ(1, m_loader->loadComputerRolesScope(stores, marker, computer, 0, true, &flags));
  // operator[] adds an empty value for a missing key, which then fails the comparison; the next
  // line uses count() so that looking for "other" does not create it.
  EXPECT_EQ("webhosts@SAMDOM.TEST", stores.front().scopes["web"]);
  EXPECT_EQ(0u, stores.front().scopes.count("other"));
  // The filter holds both terms of every group of the computer (webhosts and
  // its primary group, Domain Computers).
  bool searched = false;
  for (const std::string& line : lines()) {
    // rfind with position 0 matches only at the start of the line, which makes it a prefix test.
    if (line.rfind("DEBUG Search Computer Roles using algorithm 2, with search filter(len=", 0) != 0) continue;
    const std::string filter = line.substr(line.find("): ") + 3);
    // Three things must hold together: the filter's opening, the pair of terms for webhosts, and a
    // logged length equal to the size of the filter text that follows it.
    searched = filter.rfind("(&(objectClass=msDS-AzScope)(|", 0) == 0 &&
               filter.find("(msDS-AzApplicationData=group=webhosts@SAMDOM.TEST)"
                           "(msDS-AzApplicationData=group=webhosts@SAMDOM.TEST|*)") != std::string::npos &&
               line.find("(len=" + std::to_string(filter.size()) + ")") != std::string::npos;
  }
  EXPECT_TRUE(searched) << log_testing::joined(lines());
  EXPECT_EQ(1u, marker["_groupSidList"].size());
}

TEST_F(SamLoaderSamba, IsGroupTellsGroupsFromUsers) {
  int flags = 15;
  EXPECT_TRUE(SamLoader::IsGroup("CN=webhosts,CN=Users," + BASE, &flags));
  const std::string user = "CN=Administrator,CN=Users," + BASE;
  EXPECT_FALSE(SamLoader::IsGroup(user, &flags));
  EXPECT_TRUE(logged("DEBUG group not found: " + user)) << log_testing::joined(lines());
  // The lookups, the failed one included, must leave this per-thread value at zero for whatever
  // runs next on the thread.
  EXPECT_EQ(0, vorn::ThreadState::instance()->samShortCircuit);
}

#include "tests/juvo/base/qz/samloader_run_samba_cases.h"

}  // namespace
