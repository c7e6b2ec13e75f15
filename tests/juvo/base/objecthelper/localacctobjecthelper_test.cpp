// The local user and group helpers: name-based GUIDs per kind, the identity
// of a local account object, the container's last update time, the choice
// of cache operations, merging across zone levels and the expiry rule.
#include "juvo/base/include/localacctobjecthelper.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/setting.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

using vorn::ADObject;
using vorn::LocalGroupObjectHelper;
using vorn::LocalUserObjectHelper;

std::string hexOf(const vorn::Guid& guid) { return vorn::guidToHex(guid.data()); }

TEST(LocalAcctObjectHelper, GuidsAreVersionFiveUuidsOfTheNameInTheKindsNamespace) {
  LocalUserObjectHelper* users = LocalUserObjectHelper::getInstance();
  LocalGroupObjectHelper* groups = LocalGroupObjectHelper::getInstance();
  ASSERT_NE(nullptr, users);
  ASSERT_NE(nullptr, groups);
  EXPECT_EQ(users, LocalUserObjectHelper::getInstance());
  struct {
    bool user;
    const char* name;
    const char* hex;  // RFC 4122 byte order
  } const rows[] = {
      {true, "alice", "e202069877fe5e0caf5dd3b809c8fba1"},
      {false, "alice", "211c4cecd70f52fb9197e79e095a034f"},
      {true, "Alice", "b7a0dff69aa95964b2526d03950afff8"},
      {true, "", "0683927c1d3356019763788900f4dec9"},
  };
  for (const auto& r : rows) {
    vorn::LocalAccountObjectHelper* helper = r.user ? static_cast<vorn::LocalAccountObjectHelper*>(users) : groups;
    EXPECT_EQ(r.hex, hexOf(helper->generateGuid(r.name))) << r.name;
    EXPECT_EQ(hexOf(helper->generateGuid(r.name)), hexOf(helper->generateGuid(r.name))) << "stable: " << r.name;
  }
}

TEST(LocalAcctObjectHelper, ContainerDescriptionGivesTheLastUpdateTime) {
  struct {
    const char* description;  // nullptr: no description
    int64_t expected;
  } const rows[] = {
      {"foo:1,lastupdatetime:42,bar", 42},
      {"lastupdatetime:5,lastupdatetime:7", 7},
      {"LastUpdateTime:5", 0},
      {" lastupdatetime:5", 0},
      {"lastupdatetime:-133000000000000000", -133000000000000000LL},
      {",,,", 0},
      {nullptr, 0},
  };
  for (const auto& r : rows) {
    ADObject container("CN=LocalUsers,CN=Zone1,CN=Zones,DC=samdom,DC=test");
    if (r.description != nullptr) {
      container["description"] = r.description;
      container["description"] += "lastupdatetime:99";  // only the first value counts
    }
    int64_t time = 12345;
    ParseContainerParam(container, time);
    EXPECT_EQ(r.expected, time) << (r.description ? r.description : "<none>");
  }
}

TEST(LocalAcctObjectHelper, CacheOperationsTrustOnlyAMarkerAtLeastAsNewAsTheContainer) {
  struct {
    int64_t container, marker;
    bool force;
    int ops;
  } const rows[] = {
      {100, 100, false, 0x13}, {100, 101, false, 0x13}, {100, 99, false, 0x0F}, {0, 100, false, 0x0F},
      {100, 0, false, 0x0F},   {100, 100, true, 0x0F},  {-5, -1, false, 0x13}, {-1, -5, false, 0x0F},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.ops, DecideCacheOps(r.container, r.marker, r.force))
        << r.container << " " << r.marker << " " << r.force;
}

TEST(LocalAcctObjectHelper, RequiredAttributesAreListedInOrder) {
  LocalGroupObjectHelper* groups = LocalGroupObjectHelper::getInstance();
  ADObject group("CN=g");
  group[VORN_UNIXNAME] = "staff";
  group[VORN_GID] = "";
  EXPECT_EQ(" _Gid _State", groups->missingRequiredAttrs(group));
  EXPECT_FALSE(groups->hasRequiredAttrs(group));
  group[VORN_GID] = "50";
  group[VORN_LOCAL_ACCOUNT_STATE] = "1";
  EXPECT_EQ("", groups->missingRequiredAttrs(group));
  EXPECT_TRUE(groups->hasRequiredAttrs(group));

  LocalUserObjectHelper* users = LocalUserObjectHelper::getInstance();
  ADObject user("CN=u");
  EXPECT_EQ(" _UnixName _Uid _Gid _HomeDirectory _LoginShell _State", users->missingRequiredAttrs(user));
  user[VORN_UNIXNAME] = "zuser";
  user[VORN_GECOS] = "Z";
  users->removeInheritableAttrs(user);
  EXPECT_FALSE(user.attributeExists(VORN_UNIXNAME));
  EXPECT_FALSE(user.attributeExists(VORN_GECOS));
}

TEST(LocalAcctObjectHelper, MergeTakesWhatTheNearerProfileLacks) {
  LocalGroupObjectHelper* groups = LocalGroupObjectHelper::getInstance();
  ADObject near("CN=near");
  near[VORN_UNIXNAME] = "staff";
  near[VORN_GROUP_MEMBERS].clear();  // present, no member: kept empty
  ADObject far("CN=far");
  far[VORN_UNIXNAME] = "other";
  far[VORN_GID] = "77";
  far[VORN_GROUP_MEMBERS] = "bob";
  far[VORN_LOCAL_ACCOUNT_STATE] = "1";
  far[VORN_OBJ_DEPTH] = 2;
  // The extended-attribute tables always have entries none of these carry.
  EXPECT_FALSE(groups->mergeInheritableAttrs(near, far));
  EXPECT_EQ("staff", near.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ("77", near.getString(VORN_GID, ""));
  EXPECT_EQ("1", near.getString(VORN_LOCAL_ACCOUNT_STATE, ""));
  EXPECT_TRUE(near.attributeExists(VORN_GROUP_MEMBERS));
  EXPECT_EQ(0u, near[VORN_GROUP_MEMBERS].size());

  LocalUserObjectHelper* users = LocalUserObjectHelper::getInstance();
  ADObject user("CN=u");
  ADObject parent("CN=p");
  parent[VORN_GID] = "5001";
  EXPECT_FALSE(users->mergeInheritableAttrs(user, parent));
  EXPECT_EQ("5001", user.getString(VORN_GID, ""));
  EXPECT_FALSE(user.attributeExists(VORN_GECOS, true));
}

class LocalAcctObjectHelperWorld : public object_helper_testing::HelperTest {};

TEST_F(LocalAcctObjectHelperWorld, LocalObjectCarriesItsNameGuidAndJoinedDomainDn) {
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setJoinedDomain("SAMDOM.TEST");
  LocalUserObjectHelper* users = LocalUserObjectHelper::getInstance();
  ADObject alice("CN=alice,CN=LocalUsers,CN=Zone1,CN=Zones,DC=samdom,DC=test");
  alice[VORN_UNIXNAME] = "alice";
  alice[AD_SERVER] = "dc1.samdom.test";
  users->makeLocalObject(alice);
  EXPECT_EQ("e202069877fe5e0caf5dd3b809c8fba1", hexOf(alice.guid()));
  EXPECT_EQ("CN=OLVANTI LOCAL ACCOUNT,CN=LocalUser,DC=samdom,DC=test", alice.getString(AD_DN, ""));
  EXPECT_EQ("LocalUser", alice.getString(VORN_OBJECT_CATEGORY, ""));
  EXPECT_EQ("TRUE", alice.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_EQ(1u, alice[AD_SERVER].size());
  EXPECT_EQ("localhost", alice.getString(AD_SERVER, ""));

  ADObject group("CN=x");
  LocalGroupObjectHelper::getInstance()->makeLocalObject(group);  // no name: the empty name's GUID
  EXPECT_EQ(hexOf(LocalGroupObjectHelper::getInstance()->generateGuid("")), hexOf(group.guid()));
  EXPECT_EQ("CN=OLVANTI LOCAL ACCOUNT,CN=LocalGroup,DC=samdom,DC=test", group.getString(AD_DN, ""));

  ADObject null(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_THROW(users->makeLocalObject(null), vorn::SystemException);
}

TEST_F(LocalAcctObjectHelperWorld, AllLocalAccountsExpireBeforeTheSetTime) {
  LocalUserObjectHelper* users = LocalUserObjectHelper::getInstance();
  const time_t now = ::time(nullptr);
  ADObject older("CN=older");
  older[AD_SERVER] = "localhost";
  older.setAcquired(now - 1);
  ADObject fresh("CN=fresh");
  fresh[AD_SERVER] = "localhost";
  fresh.setAcquired(now);
  int ops = 0x0F;
  EXPECT_FALSE(users->expired(older, &ops));
  vorn::LocalAccountObjectHelper::SetAllLocalAcctExpired(now);
  EXPECT_TRUE(users->expired(older, &ops));
  EXPECT_FALSE(users->expired(fresh, &ops));
  EXPECT_EQ("expired", vorn::readSettingFile("local.account.expired"));
  vorn::LocalAccountObjectHelper::SetAllLocalAcctExpired(0);
}

}  // namespace
