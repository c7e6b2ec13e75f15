// The schema base's enumeration, cache population, target reads and
// extension-object writes against a Samba AD DC of the program's own,
// through the started agent, its caching binding and object cache, on the
// profile zone of support/profile_zone_testing.h: 25 groups with a profile
// each and one orphaned profile, and users eu1 (with a profile) and eu2
// (without). Writes go through an ADBinding with the administrator's
// kinit'ed cache.
#include "juvo/base/include/extschema.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/profile_zone_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-schema-walk-samba SAMBA_DC_MODEL=single");

using profile_zone_testing::profileLdif;
using vorn::ADObject;

const std::string BASE = "DC=samdom,DC=test";
const std::string ZONE = "CN=walkzone," + BASE;
const int GROUPS = 25;
const char* const LOGGER = "base.schema";

std::string groupName(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "eg%02d", i);
  return name;
}
std::string groupDn(int i) { return "CN=" + groupName(i) + ",CN=Users," + BASE; }
std::string userDn(const std::string& name) { return "CN=" + name + ",CN=Users," + BASE; }
std::string userProfile(const std::string& cn) { return "CN=" + cn + "," + profile_zone_testing::usersOf(ZONE); }

// The groups, the users, the zone and its profiles.
std::string directoryLdif() {
  std::string ldif;
  for (int i = 1; i <= GROUPS; ++i)
    ldif += "dn: " + groupDn(i) + "\nobjectClass: group\nsAMAccountName: " + groupName(i) + "\n\n";
  for (const char* user : {"eu1", "eu2"})
    ldif += "dn: " + userDn(user) + "\nobjectClass: user\nsAMAccountName: " + user + "\n\n";
  ldif += profile_zone_testing::zoneLdif(ZONE);
  for (int i = 1; i <= GROUPS; ++i)
    ldif += profileLdif(ZONE, groupName(i), groupDn(i), groupName(i), "", std::to_string(30000 + i));
  ldif += profileLdif(ZONE, "orphan", "", "orphan", "", "39999");
  return ldif + profileLdif(ZONE, "eu1", userDn("eu1"), "eu1", "40001", "40000");
}

class SchemaWalkSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  SchemaWalkSamba()
      : AgentSambaTest(g_env, "log.base.schema: TRACE\nkelvard.paged.search.max: 10\n") {}

  std::string prepareDirectory() override {
    if (dc().addLdif(directoryLdif()) != 0)
      return "adding the zone failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startAgent();
    ASSERT_TRUE(m_agent->isConnected());
    m_zone.reset(new profile_zone_testing::Zone(m_testEnv, ZONE));
  }
  void TearDown() override {
    m_admin.reset();
    m_zone.reset();
    AgentSambaTest::TearDown();
  }
  profile_zone_testing::Schema& schema() { return m_zone->schema; }
  // A binding of the administrator's (who may write the zone).
  ADBinding& admin() {
    if (!m_admin) {
      const std::string cache = "FILE:" + m_dir.file("admin.cc");
      EXPECT_TRUE(dc().kinitAdministrator(cache));
      m_admin.reset(new ADBinding("samdom.test", cache, m_agent->getKerberosContext(), false, "", "", false, false));
    }
    return *m_admin;
  }
  // The entry at dn as the DC has it now (an empty object when missing).
  ADObject read(const std::string& dn) {
    const char* attrs[] = {"cn", "keywords", "managedBy", "uSNChanged", nullptr};
    try {
      return admin().fetch(dn, attrs, "(objectclass=*)", false);
    } catch (const LDAPException& e) {
      if (e.rc() != 32) throw;
      return ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    }
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }
  bool hasLine(const std::string& line) { return log_testing::contains(lines(), line); }

  std::unique_ptr<profile_zone_testing::Zone> m_zone;
  std::unique_ptr<ADBinding> m_admin;
};

TEST_F(SchemaWalkSamba, PopulateCacheStoresEveryZoneGroup) {
  vorn::Props()->setProperty(vorn::PN::ZONED_GROUP_COUNT, "");
  schema().populateCache(DSObjectType_Group, "");
  EXPECT_TRUE(hasLine("DEBUG populateCache: 25 zone groups")) << log_testing::joined(lines());
  EXPECT_EQ("25", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, ""));
  // Each group is in the object cache with its zone data.
  int ops = 0x41;
  ADObject cached = m_agent->find(groupDn(7), nullptr, &ops);
  ASSERT_FALSE(cached.isNull()) << "not in the object cache";
  EXPECT_EQ("30007", cached.getString(VORN_GID, ""));
  EXPECT_EQ(groupName(7), cached.getString(VORN_UNIXNAME, ""));
}

TEST_F(SchemaWalkSamba, PopulateCacheStopsAtTheBoundAndSkipsABlockedLevel) {
  vorn::Props()->setProperty(vorn::PN::ZONED_GROUP_COUNT, "");
  schema().bound = 3;
  schema().populateCache(DSObjectType_Group, "");
  EXPECT_EQ("", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, "")) << "the walk did not end";
  int stored = 0;
  for (int i = 1; i <= GROUPS; ++i) {
    int ops = 0x41;
    stored += !m_agent->find(groupDn(i), nullptr, &ops).isNull();
  }
  EXPECT_EQ(3, stored);

  schema().bound = 0;
  schema().setZoneFlag(1);
  schema().populateCache(DSObjectType_Group, "");
  EXPECT_TRUE(hasLine("DEBUG Skip populate Group at zone level 1"));
  schema().populateCache(DSObjectType_User, "");
  int ops = 0x41;
  ADObject eu1 = m_agent->find(userDn("eu1"), nullptr, &ops);
  ASSERT_FALSE(eu1.isNull()) << "users still load";
  EXPECT_EQ("40001", eu1.getString(VORN_UID, ""));
}

TEST_F(SchemaWalkSamba, NextItemWalksThreePagesSkippingTheOrphan) {
  vorn::SessionData session;
  int flags = 6;
  session.startList(DSObjectType_Group, &flags);
  std::vector<std::string> names;
  for (int guard = 0; guard < 100; ++guard) {
    ADObject o = schema().nextItem(&session, DSObjectType_Group);
    if (o.isNull()) break;
    names.push_back(o.getString(VORN_UNIXNAME, ""));
  }
  EXPECT_EQ(static_cast<size_t>(GROUPS), names.size());
  EXPECT_TRUE(hasLine("INFO Skipping orphaned item (CN=orphan," + profile_zone_testing::groupsOf(ZONE) + ")"))
      << log_testing::joined(lines());
  char first[160];
  std::snprintf(first, sizeof first, "DEBUG session %p, Search:%s, Items: 10", static_cast<void*>(&session),
                schema().getEnumerationFilter(DSObjectType_Group).c_str());
  EXPECT_TRUE(hasLine(first)) << "pages of 10";
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Group));
  EXPECT_EQ(0, session.cursor(DSObjectType_Group).domainIndex);
  EXPECT_EQ(GROUPS, session.cursor(DSObjectType_Group).itemCount);
}

TEST_F(SchemaWalkSamba, AChangedProfileIsReadAgain) {
  ADObject profile = read("CN=" + groupName(3) + "," + profile_zone_testing::groupsOf(ZONE));
  ASSERT_FALSE(profile.isNull());
  int ops = 7;
  ADObject target = schema().getEnumerationObject(profile, "Group", &ops);
  EXPECT_EQ("30003", target.getString(VORN_GID, ""));

  // The profile changes: the cached target no longer matches it.
  ADObject change(profile.getString(AD_DN, ""));
  change[AD_KEYWORDS] = std::list<std::string>{"name:" + groupName(3), "gid:31003"};
  admin().update(change, -1);
  const std::string dn = profile.getString(AD_DN, "");
  ADObject changed = read(dn);
  ASSERT_NE(profile.getString(AD_USN_CHANGED, ""), changed.getString(AD_USN_CHANGED, ""));
  ops = 7;
  target = schema().getEnumerationObject(changed, "Group", &ops);
  EXPECT_EQ("31003", target.getString(VORN_GID, ""));
}

TEST_F(SchemaWalkSamba, WritesReplaceRenameAndKeepZones) {
  int ops = 0;
  ADObject eu2 = m_agent->find(userDn("eu2"), nullptr, &ops);
  ASSERT_FALSE(eu2.isNull());
  eu2[VORN_UNIXNAME] = "eu2";
  eu2[VORN_UID] = "40002";
  eu2[VORN_GID] = "40000";
  ADObject written = schema().addExtendedObject(eu2, &admin(), false);
  EXPECT_EQ(userProfile("eu2"), written.getString(AD_DN, ""));
  ADObject stored = read(userProfile("eu2"));
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ("eu2", profile_zone_testing::Schema::keyword(stored, "name"));

  // The profile exists now: refused without overwrite, replaced with it.
  eu2[VORN_UID] = "40012";
  try {
    schema().addExtendedObject(eu2, &admin(), false);
    ADD_FAILURE() << "no exception";
  } catch (const LDAPException& e) {
    EXPECT_EQ(68, e.rc());
  }
  EXPECT_EQ("40002", profile_zone_testing::Schema::keyword(stored = read(userProfile("eu2")), "uid"));
  schema().addExtendedObject(eu2, &admin(), true);
  EXPECT_EQ("40012", profile_zone_testing::Schema::keyword(stored = read(userProfile("eu2")), "uid"));

  // A new UNIX name: the old profile is renamed, then rewritten.
  eu2[VORN_UNIXNAME] = "eu2x";
  schema().updateExtendedObject(eu2, &admin(), -1);
  EXPECT_TRUE(read(userProfile("eu2")).isNull());
  stored = read(userProfile("eu2x"));
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ("eu2x", profile_zone_testing::Schema::keyword(stored, "name"));

  // A zone is its own extension and stays; a user's profile goes.
  ADObject zone = read(ZONE);
  ASSERT_FALSE(zone.isNull());
  schema().removeExtendedObject(zone, &admin());
  EXPECT_FALSE(read(ZONE).isNull());
  schema().removeExtendedObject(eu2, &admin());
  EXPECT_TRUE(read(userProfile("eu2x")).isNull());
  // Nothing left to remove.
  EXPECT_NO_THROW(schema().removeExtendedObject(eu2, &admin()));
}

}  // namespace
