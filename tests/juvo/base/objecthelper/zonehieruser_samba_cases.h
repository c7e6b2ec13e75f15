// The zone users' cases (access in the zone, the MFA lists, the batch
// fetch, the background recomputation) on the zone hierarchy program's
// fixture ZoneHierSamba, included by zonehier_samba_test.cpp after the
// fixture. The users are the DC's own Administrator and Guest; the host is
// in no zone (a classic chain without schemas), so the access comes from the shell flag and
// the MFA lists, whose groups are looked up on the DC.
#include <string>
#include <vector>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/legacyzonemfa.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/netstate.h"

namespace {

const std::string ADMINISTRATOR_DN = "CN=Administrator,CN=Users,DC=samdom,DC=test";
const std::string GUEST_DN = "CN=Guest,CN=Users,DC=samdom,DC=test";

class ZoneUserSamba : public ZoneHierSamba {
 protected:
  void SetUp() override {
    ZoneHierSamba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A classic host joined to no zone: no schema at any depth.
    m_zones->setChain({nullptr, nullptr}, vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)), false);
    startAgent();
  }
  ADAgent& agent() { return *getADAgent(false, true); }
  // The user read anew from the DC, as a UNIX user whose shell is on.
  vorn::ADObject readUser(const std::string& dn) {
    int ops = 0x6;
    vorn::ADObject user = agent().find(dn, vorn::UserObjectHelper::getAttributes(), &ops);
    if (!user.isNull()) {
      user[VORN_UNIXNAME] = vorn::toLower(user.getString(AD_USERNAME, ""));
      user[VORN_SHELL_ENABLED] = vorn::TRUE_STR;
    }
    return user;
  }
  static bool mfaLogged(const std::string& line) {
    return log_testing::contains(log_testing::loggerLines("base.legacyzone.mfa"), line);
  }
};

// The required groups are looked up on the DC and compared with the user's
// group SIDs from the DC; a group the DC does not know makes him require
// MFA all the same.
TEST_F(ZoneUserSamba, RequiredGroupsFromTheDcSetTheMfaBit) {
  struct Case {
    const char* groups;
    int rights;
    const char* line;  // a line of the MFA lists' logger
  };
  const Case cases[] = {
      {"\"Domain Admins\"", 515, "DEBUG User administrator belong to MFA group sid "},
      {"\"Domain Guests\"", 3, "DEBUG MFA required group 'Domain Guests' refreshed"},
      {"nosuchgroup", 515, "DEBUG group 'nosuchgroup' not found, user administrator requires MFA"},
  };
  for (const Case& c : cases) {
    config(std::string("log.base.legacyzone.mfa: DEBUG\nkelvard.legacyzone.mfa.enabled: true\n") +
           "kelvard.legacyzone.mfa.required.groups: " + c.groups + "\n");
    vorn::ADObject admin = readUser(ADMINISTRATOR_DN);
    ASSERT_FALSE(admin.isNull());
    int ops = 7;
    vorn::ZoneHierarchy* zones = vorn::ZoneHierarchy::getInstance();
    ASSERT_FALSE(zones->isHierarchical());
    EXPECT_TRUE(zones->checkUserAllowedLogin(admin, &ops)) << c.groups;
    EXPECT_EQ(std::to_string(c.rights), admin.getString(VORN_SYSRIGHTS, "")) << c.groups;
    EXPECT_EQ("1", admin.getString(VORN_ZONE_VISIBLE, "")) << c.groups;
    EXPECT_TRUE(admin.attributeExists(VORN_GROUPS, true)) << c.groups;
    if (c.rights == 3) vorn::FetchMfaRequiredGroups();
    bool found = false;
    for (const std::string& l : log_testing::loggerLines("base.legacyzone.mfa"))
      found = found || l.compare(0, std::string(c.line).size(), c.line) == 0;
    EXPECT_TRUE(found) << c.groups << "\n" << log_testing::joined(log_testing::loggerLines("base.legacyzone.mfa"));
  }
}

// The rescue list names the DC's user by each of his name forms.
TEST_F(ZoneUserSamba, RescueUsersByTheirNameForms) {
  const char* const entries[] = {"administrator", "Administrator@samdom.test", "samdom.test/Users/Administrator",
                                 "\"CN=Administrator,CN=Users,DC=samdom,DC=test\""};
  for (const char* entry : entries) {
    config(std::string("log.base.legacyzone.mfa: DEBUG\nkelvard.legacyzone.mfa.enabled: true\n") +
           "kelvard.legacyzone.mfa.rescue.users: guest " + entry + "\n");
    vorn::ADObject admin = readUser(ADMINISTRATOR_DN);
    ASSERT_FALSE(admin.isNull());
    vorn::ZoneHierarchy::getInstance()->getUserAccess(admin, nullptr);
    EXPECT_EQ("67", admin.getString(VORN_SYSRIGHTS, "")) << entry;
  }
  EXPECT_TRUE(mfaLogged("DEBUG User administrator is in MFA rescue user list"));
}

// One search through the agent's caching binding finds the users of the
// batch.
TEST_F(ZoneUserSamba, BatchFetchFindsTheUsersOfTheDns) {
  struct Case {
    std::vector<std::string> dns;
    size_t found;
  };
  const Case cases[] = {
      {{ADMINISTRATOR_DN}, 1},
      {{ADMINISTRATOR_DN, GUEST_DN}, 2},
      {{"CN=nobody (x),CN=Users,DC=samdom,DC=test"}, 0},
  };
  for (const Case& c : cases) {
    int ops = 0x3;
    vorn::ADObjectList users = vorn::ZoneHierarchy::getInstance()->batchFetchUsers(agent().getDCBinding(), c.dns, &ops);
    EXPECT_EQ(c.found, users.size()) << c.dns[0];
    for (vorn::ADObject& user : users) EXPECT_EQ(AD_USER_CATEGORY, user.category());
  }
}

// The background task recomputes a cached user's access and writes the
// access attributes into his cached copy.
TEST_F(ZoneUserSamba, TheRefreshTaskUpdatesTheCachedCopy) {
  vorn::ADObject admin = readUser(ADMINISTRATOR_DN);
  ASSERT_FALSE(admin.isNull());
  agent().getDCCache()->store(admin);
  vorn::RefreshUserSysrights task("Administrator@SAMDOM.TEST", admin.guid());
  task.run();
  EXPECT_EQ(0, vorn::ThreadState::instance()->refreshGroupsNow);
  vorn::ADObject cached = agent().getDCCache()->fetch(admin.guid());
  ASSERT_FALSE(cached.isNull());
  EXPECT_EQ("3", cached.getString(VORN_SYSRIGHTS, ""));
  EXPECT_EQ("1", cached.getString(VORN_ZONE_VISIBLE, ""));
  EXPECT_TRUE(cached.attributeExists(VORN_SYSRIGHTS_ACQUIRED, true));
  const std::vector<std::string> lines = log_testing::loggerLines("base.zonehier.user");
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG Force user " + ADMINISTRATOR_DN +
                                               " to refresh group member and sysrights."))
      << log_testing::joined(lines);
}

}  // namespace
