// The netgroup helper's AD groups as netgroups against a Samba AD DC of the
// program's own, through the started agent, its caching binding and object
// cache; the host joins the SFU zone of the NIS domain samdom
// (support/sfu_zone_testing.h), whose schema the agent's start loads from
// the "zone" and "schema" settings. The directory: NGStaff (gid 7000) with
// the users alice and bob (uid 7001, 7002, with home and shell) and the
// computer host1, all but host1 stamped with the zone's NIS domain.
#include "juvo/base/include/groupobjecthelper.h"

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/db_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/sfu_zone_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-netgroups-samba SAMBA_DC_MODEL=single");

const char* const LOGGER = "base.objecthelper.netgroup";
const std::string GROUP_DN = "CN=NGStaff,CN=Users,DC=samdom,DC=test";
const char* const INDEX = "/var/morvex/ngrname.idx";
// A netgroup of the joined zone that lists NGStaff by its qualified name.
const std::string QUALIFIED = "NGStaff@samdom.test";
const std::string LISTER_DN = std::string("CN=lister,") + sfu_zone_testing::JOINED_NETGROUPS;

using object_helper_testing::listOf;
using vorn::ADObject;
using vorn::NetgroupObjectHelper;

bool hasLine(const std::string& line) { return log_testing::contains(log_testing::loggerLines(LOGGER), line); }

// The keys of the name index as db5.3_dump reads them.
std::vector<std::string> indexKeys() { return db_testing::keys(db_testing::records(INDEX)); }

bool indexed(const std::string& name) {
  for (const std::string& k : indexKeys())
    if (k == name) return true;
  return false;
}

class NetgroupHelperSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  NetgroupHelperSamba()
      : AgentSambaTest(g_env,
                       "log.base.objecthelper.netgroup: DEBUG\nlog.base.objecthelper.group: DEBUG\n"
                       "log.base.bind.cache: DEBUG\n") {
    useLibraryZones();
  }

  // One pass over the directory database: the users and the computer
  // (without passwords), then the group with its members; then the zone.
  std::string prepareDirectory() override {
    int rc = -1;
    const std::string out = dc().python(
        "base = 'DC=samdom,DC=test'\n"
        "for name, uid in (('alice', '7001'), ('bob', '7002')):\n"
        "    db.add({'dn': 'CN=%s,CN=Users,%s' % (name, base), 'objectClass': 'user', 'sAMAccountName': name,\n"
        "            'uid': name, 'uidNumber': uid, 'gidNumber': '7000', 'unixHomeDirectory': '/home/' + name,\n"
        "            'loginShell': '/bin/sh', 'msSFU30Name': name, 'msSFU30NisDomain': 'samdom'})\n"
        "db.add({'dn': 'CN=host1,CN=Computers,%s' % base, 'objectClass': 'computer',\n"
        "        'sAMAccountName': 'host1$', 'dNSHostName': 'host1.samdom.test'})\n"
        "db.add({'dn': 'CN=NGStaff,CN=Users,%s' % base, 'objectClass': 'group', 'sAMAccountName': 'NGStaff',\n"
        "        'gidNumber': '7000', 'msSFU30Name': 'NGStaff', 'msSFU30NisDomain': 'samdom',\n"
        "        'member': ['CN=bob,CN=Users,%s' % base, 'CN=alice,CN=Users,%s' % base,\n"
        "                   'CN=host1,CN=Computers,%s' % base]})\n",
        "", &rc);
    if (rc != 0) return "making NGStaff and its members failed: " + out;
    return sfu_zone_testing::makeJoinedZone(dc(), &s_zoneGuid);
  }
  // The host joined to the SFU zone; the agent's start loads its schema.
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    agent_samba_testing::writeSetting("zone", s_zoneGuid);
    agent_samba_testing::writeSetting("schema", sfu_zone_testing::JOINED_SCHEMA);
    m_zones.reset(new schema_stub_testing::ChainZones(m_testEnv, {}, vorn::ADObject(), false, false));
    startAgent();
    auto* schema = dynamic_cast<vorn::SFUSchema*>(vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr));
    ASSERT_NE(nullptr, schema) << "the joined zone's schema";
    ASSERT_EQ(sfu_zone_testing::JOINED_NIS_DOMAIN, schema->getNisDomain(nullptr));
    NetgroupObjectHelper::getInstance()->clearAllIndexes();
    vorn::GroupObjectHelper::getInstance()->clearAllIndexes();
  }
  void TearDown() override {
    AgentSambaTest::TearDown();
    m_zones.reset();
  }
  // A hierarchy of the library's own kind, loaded by the agent's start.
  std::unique_ptr<schema_stub_testing::ChainZones> m_zones;

  // The objectGUID of the joined zone (the "zone" setting).
  static std::string s_zoneGuid;
};

std::string NetgroupHelperSamba::s_zoneGuid;

TEST_F(NetgroupHelperSamba, MakeNetgroupFromAnADGroup) {
  int noStore = 5;
  ADObject first = NetgroupObjectHelper::makeNetgroup("NGStaff", &noStore);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ((std::vector<std::string>{"(-,alice,)", "(-,bob,)", "(host1.samdom.test,-,)"}),
            listOf(first, VORN_NETGROUP_TRIPLES));
  EXPECT_EQ("CN=ngstaff,CN=netgroup,CN=NisMaps," + GROUP_DN, first.getString(AD_DN, ""));
  EXPECT_EQ("CN=NisNetgroup,CN=Schema,CN=Configuration,SAMDOM.TEST", first.getString(AD_OBJECT_CATEGORY, ""));
  EXPECT_EQ("ngstaff", first.getString(VORN_NETGROUP_NAME, ""));
  EXPECT_EQ("ngstaff", first.getString(AD_CN, ""));
  EXPECT_EQ("NGStaff", first.getString(AD_GROUPNAME, ""));
  EXPECT_EQ("TRUE", first.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_NE("", first.getString(AD_SERVER, ""));
  EXPECT_TRUE(hasLine("DEBUG Created netgroup ngstaff with 3 members"));
  // Without 0x2 nothing reaches the cache or the name index.
  EXPECT_FALSE(indexed("ngstaff")) << vorn_test::commandOutput(std::string("/usr/bin/db5.3_dump -p ") + INDEX);
  EXPECT_TRUE(m_dcCache->fetch(first.guid()).isNull());

  int store = 7;
  ADObject second = NetgroupObjectHelper::makeNetgroup("NGStaff", &store);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(first.getString(AD_DN, ""), second.getString(AD_DN, ""));
  EXPECT_NE(first.guid(), second.guid());
  EXPECT_TRUE(indexed("ngstaff")) << vorn_test::commandOutput(std::string("/usr/bin/db5.3_dump -p ") + INDEX);
  EXPECT_FALSE(m_dcCache->fetch(second.guid()).isNull());
  // The cache-only lookup now finds it by the index.
  int cacheOnly = 83;
  ADObject cached = NetgroupObjectHelper::getInstance()->findNetgroupByName("ngstaff", &cacheOnly);
  ASSERT_FALSE(cached.isNull());
  EXPECT_EQ(second.guid(), cached.guid());
}

TEST_F(NetgroupHelperSamba, MissingGroupsAreLoggedAndStillListed) {
  int ops = 7;
  try {
    NetgroupObjectHelper::makeNetgroup("nosuchgroup", &ops);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_EQ(1, e.rc());
    EXPECT_EQ(std::string("No such group nosuchgroup"), e.what());
  }
  ADObject top("CN=top,CN=netgroup,CN=Zone1");
  top[VORN_NETGROUP_NAME] = "top";
  top[VORN_NETGROUP_AD_GROUPS].addVal("nosuchgroup", true, false);
  top[VORN_NETGROUP_AD_GROUPS].addVal("NGStaff", true, false);
  NetgroupObjectHelper::createADNetgroups(top, &ops);
  EXPECT_EQ((std::vector<std::string>{"ngstaff", "nosuchgroup"}), listOf(top, VORN_NETGROUP_MEMBER_GROUPS));
  EXPECT_TRUE(hasLine("INFO Can't create netgroup from AD group nosuchgroup: No such group nosuchgroup"));
  EXPECT_TRUE(indexed("ngstaff"));
  EXPECT_FALSE(indexed("nosuchgroup"));
}

// An expired AD netgroup leaves the cache; it is made again only while a
// netgroup of the zone lists its group, which a zone netgroup does by the
// group's qualified name ("_ngrADGroups"). The listing is asked of the
// directory with the name's letter case kept.
TEST_F(NetgroupHelperSamba, ExpiredADNetgroupIsRemadeOnlyWhileListed) {
  const std::string name = NetgroupObjectHelper::sanitizeName(QUALIFIED);
  ASSERT_EQ("ngstaff-at-samdom.test", name);
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    config("");
    // Nothing of the other row: not the objects, not the searches the
    // caching binding keeps.
    ASSERT_TRUE(m_dcCache->flush(true));
    NetgroupObjectHelper::getInstance()->clearAllIndexes();
    vorn::GroupObjectHelper::getInstance()->clearAllIndexes();
    dc().removeTree(LISTER_DN);
    if (listed) {
      ASSERT_EQ(0, dc().addLdif("dn: " + LISTER_DN + "\nobjectClass: classStore\ndescription: lister\n"
                                "adminDescription: " + QUALIFIED + " (host9,,)\n\n"));
    }
    int ops = 7;
    ADObject made = NetgroupObjectHelper::makeNetgroup(QUALIFIED, &ops);
    ASSERT_FALSE(made.isNull());
    ASSERT_EQ(name, made.getString(VORN_NETGROUP_NAME, ""));
    ASSERT_FALSE(m_dcCache->fetch(made.guid()).isNull());
    // The cached copy is made older than the netgroup expiry age.
    ADObject copy = m_dcCache->fetch(made.guid());
    copy.setAcquired(::time(nullptr) - 120);
    m_dcCache->update(copy);
    config("kelvard.cache.expires.netgroup: 60\n");
    const size_t at = log_testing::loggerLines("base.bind.cache").size();
    ADObject found = NetgroupObjectHelper::getInstance()->findNetgroupByName(name, &ops);
    EXPECT_TRUE(m_dcCache->fetch(made.guid()).isNull());
    size_t asked = 0;
    const std::vector<std::string> searches = log_testing::loggerLines("base.bind.cache");
    for (size_t i = at; i < searches.size(); ++i)
      asked += searches[i].find("filter (&(adminDescription=*" + QUALIFIED + "*)") != std::string::npos;
    EXPECT_LE(1u, asked) << log_testing::joined(searches);
    if (listed) {
      ASSERT_FALSE(found.isNull());
      EXPECT_EQ("TRUE", found.getString(VORN_IS_FAKEOBJECT, ""));
      EXPECT_NE(made.guid(), found.guid());
      EXPECT_EQ(made.getString(AD_DN, ""), found.getString(AD_DN, ""));
      EXPECT_EQ((std::vector<std::string>{"(-,alice,)", "(-,bob,)", "(host1.samdom.test,-,)"}),
                listOf(found, VORN_NETGROUP_TRIPLES));
    } else {
      EXPECT_TRUE(found.isNull());
    }
  }
}

}  // namespace
