// The zone hierarchy against a Samba AD DC of the program's own, through the
// started agent and its caching binding. The zone containers under
// "CN=Zones,DC=samdom,DC=test" are added once, when the program prepares the
// directory: the joined zone z1 with the computer zone of pc1, its parent A,
// A's parent L (a "Dynamic_Schema_1_0" zone, which has no schema) and L's
// parent B (which sets the tenant id); and a zone d whose parent link names
// a zone that is not there.
#include "juvo/base/include/zonehier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/qz_cache_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

namespace ast = agent_samba_testing;
namespace zz = zav_zone_testing;
using vorn::ZoneHierarchy;

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-zonehier-samba SAMBA_DC_MODEL=single");

const char* const ZONE_LOG = "base.zonehier";
const std::string ZONES = zz::ZONES;
const std::string Z1 = "CN=z1," + ZONES;
const std::string ZA = "CN=za," + ZONES;
const std::string ZL = "CN=zl," + ZONES;
const std::string ZB = "CN=zb," + ZONES;
const std::string ZD = "CN=zd," + ZONES;
const std::string CZ = "CN=pc1:zone,CN=Computers," + Z1;
const char* const STOP_MARKER = "/var/morvex/do_stop_kelvard";
// A GUID that names no object of the DC.
const std::string NO_SUCH_GUID = "0badc0de-0000-0000-0000-00000000beef";

// The objectGUID of the entry at dn: 32 hex digits in storage order, and
// the hyphenated form.
std::string guidHex(const samba_dc_testing::SambaDc& dc, const std::string& dn) {
  return ast::directoryValues(dc,
                              "res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectGUID'])\n"
                              "print('guid=' + bytes(res[0]['objectGUID'][0]).hex())\n",
                              "'" + dn + "'")["guid"];
}

class ZoneHierSamba : public ast::AgentSambaTest {
 protected:
  ZoneHierSamba()
      : AgentSambaTest(g_env, "log.base.zonehier: DEBUG\nlog.base.zonehier.user: DEBUG\nlog.base.adagent: DEBUG\n") {
    useLibraryZones();
  }

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A fresh hierarchy for every case: nothing loaded yet.
    m_zones.reset(new schema_stub_testing::ChainZones(m_testEnv, {}, vorn::ADObject(), false, false));
  }
  void TearDown() override {
    m_zones.reset();
    AgentSambaTest::TearDown();
  }

  std::string prepareDirectory() override {
    samba_dc_testing::SambaDc& d = dc();
    d.removeTree(ZONES);
    auto zone = [&](const std::string& dn, const std::string& schema, const std::string& parent,
                    const std::vector<std::string>& more) {
      std::vector<std::string> keywords = {"schema:" + schema};
      if (!parent.empty()) keywords.push_back("parentLink:" + parent + "@samdom.test");
      keywords.insert(keywords.end(), more.begin(), more.end());
      return zz::zoneLdif(dn, "$VornZoneVersion6", keywords);
    };
    if (d.addLdif("dn: " + ZONES + "\nobjectClass: container\n\n" +
                  zone(ZB, "Dynamic_Schema_2_0", "", {"tenantid:tenant-b"})) != 0)
      return "cannot add zone B";
    if (d.addLdif(zone(ZL, "Dynamic_Schema_1_0", hyphen(guidHex(d, ZB)), {})) != 0) return "cannot add zone L";
    if (d.addLdif(zone(ZA, "Dynamic_Schema_2_0", hyphen(guidHex(d, ZL)), {})) != 0) return "cannot add zone A";
    if (d.addLdif(zone(Z1, "Dynamic_Schema_2_0", hyphen(guidHex(d, ZA)), {})) != 0) return "cannot add zone z1";
    if (d.addLdif("dn: " + CZ + "\nobjectClass: container\ndisplayName: $VornComputerZoneVersion1\n"
                  "description: schema:Dynamic_Schema_2_0\n\n") != 0)
      return "cannot add the computer zone";
    if (d.addLdif(zone(ZD, "Dynamic_Schema_2_0", NO_SUCH_GUID, {})) != 0) return "cannot add zone d";
    if (d.addLdif("dn: CN=Users," + CZ + "\nobjectClass: container\n\n") != 0)
      return "cannot add the computer zone's users";
    // zhdeep has a profile in A only; zhconf's name at z1 is taken by
    // zhother's profile in the computer zone.
    // A DC kept from an earlier run has the users already.
    for (const char* user : {"zhdeep", "zhconf", "zhother"}) {
      d.tool(std::string("samba-tool user create ") + user + " 'Zone-Passw0rd!1'");
      if (sidOf(d, std::string("CN=") + user + ",CN=Users,DC=samdom,DC=test").empty())
        return std::string("cannot create ") + user;
    }
    auto profile = [&](const std::string& container, const std::string& user, const std::string& uid,
                       const std::string& login) {
      const std::string dn = "CN=" + user + ",CN=Users,DC=samdom,DC=test";
      return zz::profileLdif(container, user, "$VornUserVersion4", dn,
                             {"parentLink:" + sidOf(d, dn), "uid:" + uid, "gid:" + uid, "login:" + login,
                              "home:/home/" + login, "shell:/bin/bash", "unix_enabled:True"});
    };
    if (d.addLdif(profile("CN=Users," + ZA, "zhdeep", "31001", "zhdeep") +
                  profile("CN=Users," + Z1, "zhconf", "31002", "zhconf") +
                  profile("CN=Users," + CZ, "zhother", "31003", "zhconf")) != 0)
      return "cannot add the user profiles";
    return std::string();
  }

  static std::string sidOf(const samba_dc_testing::SambaDc& d, const std::string& dn) {
    return ast::directoryValues(d,
                                "from samba.dcerpc import security\n"
                                "from samba.ndr import ndr_unpack\n"
                                "res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectSid'])\n"
                                "print('sid=' + str(ndr_unpack(security.dom_sid, res[0]['objectSid'][0])))\n",
                                "'" + dn + "'")["sid"];
  }
  std::string usnOf(const std::string& dn) {
    return ast::directoryValues(dc(),
                                "res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['uSNChanged'])\n"
                                "print('usn=' + str(res[0]['uSNChanged'][0]))\n",
                                "'" + dn + "'")["usn"];
  }
  // The user read through the agent's caching binding, asking for user
  // extensions.
  vorn::ADObject readUser(const std::string& name) {
    VARedarBinding* binding = m_agent->getBinding("SAMDOM.TEST");
    int ops = 0;
    vorn::ADObject user = binding->fetch("CN=" + name + ",CN=Users,DC=samdom,DC=test",
                                         vorn::ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY),
                                         "(objectclass=*)", &ops);
    if (user.isNull()) return user;
    user = user.clone();
    user.erase(VORN_UNIXNAME);
    user.erase(VORN_UID);
    user.erase(VORN_GID);
    user[VORN_EXT_FILTER] = 1;
    return user;
  }

  static std::string hyphen(const std::string& hex) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return vorn::guidToString(bytes);
  }

  // Joins the host to zone (its DN) and starts the agent; the chain is
  // loaded by the agent's start.
  void joinZone(const std::string& zoneDn) {
    ast::writeSetting("host", "pc1");
    ast::writeSetting("zone", guidHex(dc(), zoneDn));
    ast::writeSetting("schema", "Dynamic_Schema_2_0:6");
    startAgent();
  }
  std::vector<std::string> zoneLines() { return ast::lines(ZONE_LOG); }
  size_t countLines(const std::string& line) { return ast::count(zoneLines(), line); }

  // Every user holds a visible role with the login rights, so the zone's
  // visibility check after an extension lets him pass.
  object_helper_testing::StandInRoles m_roles{m_testEnv};
  // The case's hierarchy, of the library's own kind.
  std::unique_ptr<schema_stub_testing::ChainZones> m_zones;
};

TEST_F(ZoneHierSamba, ChainOfComputerZoneJoinedZoneAndParents) {
  joinZone(Z1);
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  zones->loadZoneHierarchy();
  const std::string expected =
      guidHex(dc(), ZB) + ":" + guidHex(dc(), ZA) + ":" + guidHex(dc(), Z1) + ":" + guidHex(dc(), CZ);
  EXPECT_EQ(expected, ast::settingFile("zonehier")) << log_testing::joined(zoneLines());
  ASSERT_EQ(3, zones->getSchemaDepth(nullptr)) << log_testing::joined(zoneLines());
  vorn::ExtSchema* computerZone = zones->getSchema(0, nullptr);
  ASSERT_NE(nullptr, computerZone);
  EXPECT_EQ(CZ, computerZone->zoneDN());
  ASSERT_NE(nullptr, zones->getSchema(2, nullptr));
  EXPECT_EQ(ZA, zones->getSchema(2, nullptr)->zoneDN());
  ASSERT_NE(nullptr, zones->getSchema(3, nullptr));
  EXPECT_EQ(ZB, zones->getSchema(3, nullptr)->zoneDN());
  EXPECT_TRUE(zones->isHierarchical());
  EXPECT_EQ("tenant-b", zones->getZoneTenantId());
  EXPECT_EQ(0u, countLines("INFO zone hierarchy changes detected"));
  EXPECT_NE(0, ::access(STOP_MARKER, F_OK));
  EXPECT_EQ(1u, countLines("DEBUG Zone hierarchy already loaded")) << log_testing::joined(zoneLines());
}

TEST_F(ZoneHierSamba, StoredChainDifferenceAsksOneFlush) {
  struct Case {
    const char* stored;
    size_t changes;
  } cases[] = {{"0123:4567", 1}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
    m_zones->setChain({}, vorn::ADObject(), false, false);
    if (c.stored != nullptr) {
      ast::writeSetting("zonehier", c.stored);
    } else {
      ast::removeSetting("zonehier");
    }
    const size_t before = countLines("INFO zone hierarchy changes detected");
    joinZone(Z1);
    EXPECT_EQ(c.changes, countLines("INFO zone hierarchy changes detected") - before)
        << log_testing::joined(zoneLines());
    dropAgent();
  }
  // The same chain stored again: no change.
  const std::string same = ast::settingFile("zonehier");
  ASSERT_FALSE(same.empty()) << log_testing::joined(zoneLines());
  m_zones->setChain({}, vorn::ADObject(), false, false);
  const size_t before = countLines("INFO zone hierarchy changes detected");
  joinZone(Z1);
  EXPECT_EQ(same, ast::settingFile("zonehier")) << log_testing::joined(zoneLines());
  EXPECT_EQ(before, countLines("INFO zone hierarchy changes detected"));
}

TEST_F(ZoneHierSamba, MissingParentWritesTheStopMarker) {
  config("kelvard.exit.on.incomplete.zone.hierarchy: true\n");
  ::unlink(STOP_MARKER);
  joinZone(ZD);
  const std::vector<std::string> lines = zoneLines();
  bool warned = false;
  for (const std::string& l : lines)
    if (l.compare(0, 35, "WARN Cannot fetch parent zone of <G") == 0 && l.find(ZD) != std::string::npos)
      warned = true;
  EXPECT_TRUE(warned) << log_testing::joined(lines);
  struct stat st;
  ASSERT_EQ(0, ::stat(STOP_MARKER, &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(0, st.st_size);
  EXPECT_EQ(1, ZoneHierarchy::getInstance()->getSchemaDepth(nullptr));
}

TEST_F(ZoneHierSamba, TwoLoadersAtOnceLoadOnce) {
  ast::writeSetting("host", "pc1");
  ast::writeSetting("zone", guidHex(dc(), Z1));
  ast::writeSetting("schema", "Dynamic_Schema_2_0:6");
  ADAgent& agent = makeAgent();
  // The agent's own start would load the chain first.
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  EXPECT_NO_THROW(agent.start());
  m_zones->setChain({}, vorn::ADObject(), false, false);
  zones->getSchema(1, nullptr);
  const size_t loadsBefore = countLines("DEBUG Base zone name z1, schema Dynamic_Schema_2_0");
  const size_t doneBefore = countLines("DEBUG Zone hierarchy already loaded");
  {
    log_testing::Runner first([&] { zones->loadZoneHierarchy(); });
    log_testing::Runner second([&] { zones->loadZoneHierarchy(); });
  }
  EXPECT_EQ(1u, countLines("DEBUG Base zone name z1, schema Dynamic_Schema_2_0") - loadsBefore)
      << log_testing::joined(zoneLines());
  EXPECT_EQ(1u, countLines("DEBUG Zone hierarchy already loaded") - doneBefore);
  EXPECT_EQ(3, zones->getSchemaDepth(nullptr));
}

TEST_F(ZoneHierSamba, ExtensionAtDepthTwoOnly) {
  joinZone(Z1);
  vorn::ADObject user = readUser("zhdeep");
  ASSERT_FALSE(user.isNull());
  int ops = 0;
  ZoneHierarchy::getInstance()->extendObject(user, m_agent->getBinding("SAMDOM.TEST"), &ops);
  const std::string profile = "CN=zhdeep,CN=Users," + ZA;
  const std::string hex = guidHex(dc(), profile);
  EXPECT_EQ("2", user.getString(VORN_OBJ_DEPTH, "")) << log_testing::joined(zoneLines());
  EXPECT_EQ("31001", user.getString(VORN_UID, ""));
  EXPECT_EQ(std::list<std::string>{hex}, user[VORN_OBJ_EXTENDED].getValues());
  EXPECT_EQ(usnOf(profile), user.getString(VORN_EXTOBJ_USN + hex, ""));
}

TEST_F(ZoneHierSamba, NameTakenInTheComputerZoneRejectsTheUser) {
  joinZone(Z1);
  vorn::ADObject user = readUser("zhconf");
  ASSERT_FALSE(user.isNull());
  int ops = 0;
  ZoneHierarchy::getInstance()->extendObject(user, m_agent->getBinding("SAMDOM.TEST"), &ops);
  EXPECT_FALSE(user.attributeExists(VORN_UNIXNAME, true));
  // The caching binding's own read extends the user too: one line each.
  EXPECT_LE(1u, countLines("DEBUG Rejecting zhconf there is a uid or unixname conflict, with the extension object "
                           "CN=zhother,CN=Users," + CZ + ", depth 0"))
      << log_testing::joined(zoneLines());
}

}  // namespace

// ---- the role cache file

// A role cache written by the sqlite3 program: role 1 ("admin/z1", the login
// rights, visible) assigned to each DN, one "u" row each.
std::string assignmentRows(const std::vector<std::string>& dns) {
  std::string rows = "insert into role(id, name, sysrights, dn, visible) values (1, 'admin/z1', 7, 'cn=admin', 1);\n";
  int id = 0;
  for (const std::string& dn : dns)
    rows += "insert into assignment(id, role, principal_type, principal) values (" + std::to_string(++id) +
            ", 1, 'u', '" + vorn::toLower(dn) + "');\n";
  return rows;
}

// Writes the live role cache as the loader replaces it: the readers pooled
// on an earlier file are dropped under the exclusive side of the barrier.
::testing::AssertionResult replaceRoleCache(const std::string& rows) {
  WriterLock writer(sam::g_dbBarrier);
  sam::SamReader::InternalReload();
  return qz_cache_testing::writeCache(qz_cache_testing::LIVE_CACHE, rows);
}

// In a hierarchical zone a user's access is the role cache's answer.
TEST_F(ZoneHierSamba, HierarchicalAccessComesFromTheRoleCacheFile) {
  m_testEnv.put(sam::SAM_READER, nullptr);  // the real reader pool, over the file
  joinZone(Z1);
  ZoneHierarchy::getInstance()->loadZoneHierarchy();
  ASSERT_TRUE(ZoneHierarchy::getInstance()->isHierarchical());
  ASSERT_TRUE(replaceRoleCache(assignmentRows({"CN=zhdeep,CN=Users,DC=samdom,DC=test"})));
  vorn::ADObject deep = readUser("zhdeep");
  ASSERT_FALSE(deep.isNull());
  ZoneHierarchy::getInstance()->getUserAccess(deep, nullptr);
  EXPECT_EQ("7", deep.getString(VORN_SYSRIGHTS, "")) << log_testing::joined(zoneLines());
  EXPECT_EQ("1", deep.getString(VORN_ZONE_VISIBLE, ""));
  vorn::ADObject other = readUser("zhconf");
  ASSERT_FALSE(other.isNull());
  ZoneHierarchy::getInstance()->getUserAccess(other, nullptr);
  EXPECT_EQ("0", other.getString(VORN_SYSRIGHTS, ""));
}

// The population fetches the role cache's assigned users in batches of
// "kelvard.fetch.object.count" (100 by default) per domain.
TEST_F(ZoneHierSamba, PopulationFetchesAssignedUsersInBatches) {
  int rc = -1;
  const std::string out = dc().python(
      "for i in range(250):\n"
      "    dn = 'CN=za%03d,CN=Users,DC=samdom,DC=test' % i\n"
      "    if not db.search(base='CN=Users,DC=samdom,DC=test', expression='(cn=za%03d)' % i, attrs=['cn']):\n"
      "        db.add({'dn': dn, 'objectClass': 'user', 'sAMAccountName': 'za%03d' % i})\n",
      "", &rc);
  ASSERT_EQ(0, rc) << out;
  std::vector<std::string> dns;
  char name[16];
  for (int i = 0; i < 250; ++i) {
    std::snprintf(name, sizeof name, "za%03d", i);
    dns.push_back(std::string("CN=") + name + ",CN=Users,DC=samdom,DC=test");
  }
  m_testEnv.put(sam::SAM_READER, nullptr);
  joinZone(Z1);
  ZoneHierarchy::getInstance()->loadZoneHierarchy();
  ASSERT_TRUE(replaceRoleCache(assignmentRows(dns)));
  ZoneHierarchy::getInstance()->populateCache();
  const std::vector<std::string> lines = ast::lines("base.zonehier.user");
  EXPECT_EQ(2u, ast::count(lines, "DEBUG 100 users found")) << log_testing::joined(lines);
  EXPECT_EQ(1u, ast::count(lines, "DEBUG 50 users found"));
}

#include "tests/juvo/base/objecthelper/zonehieruser_samba_cases.h"
#include "tests/juvo/base/objecthelper/zonehier_local_samba_cases.h"
