// The zone-defined local accounts' cases on the zone hierarchy program's
// fixture ZoneHierSamba, included by zonehier_samba_test.cpp after the
// fixture. The host joins z1 (depth 1, with the computer zone at depth 0 and
// za at depth 2); the local user and group profiles are added once, beside
// the zones the program made:
//   zl56near  in z1 (complete, no GECOS) and in za (another uid, a GECOS)
//   zl56inc   in z1, without home, shell, gid or state
//   zl56rm    in z1 in the remove state (3), with nothing but its name and
//             a home holding a profile variable
//   zl56grp   a local group in z1
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/lumo/dsobjecttype.h"

namespace {

class ZoneLocalSamba : public ZoneHierSamba {
 protected:
  void SetUp() override {
    ZoneHierSamba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static std::string failure = addProfiles();
    ASSERT_EQ("", failure);
  }

  // Once per program: the computer zone's local-account containers and the
  // profiles (a DC kept from an earlier run has them already).
  std::string addProfiles() {
    samba_dc_testing::SambaDc& d = dc();
    auto local = [](const std::string& container, const std::string& cn, const std::string& marker,
                    const std::vector<std::string>& keywords) {
      return zz::profileLdif(container, cn, marker, "", keywords);
    };
    const std::string users1 = "CN=LocalUsers," + Z1;
    const std::string ldif =
        "dn: CN=LocalUsers," + CZ + "\nobjectClass: container\n\n" + "dn: CN=LocalGroups," + CZ +
        "\nobjectClass: container\n\n" +
        local(users1, "zl56near", "$VornLocalUserVersion1",
              {"login:zl56near", "uid:41001", "gid:41001", "home:/home/zl56near", "shell:/bin/sh", "profileflag:1"}) +
        local("CN=LocalUsers," + ZA, "zl56near", "$VornLocalUserVersion1",
              {"login:zl56near", "uid:49999", "gecos:Farther Zone", "profileflag:2"}) +
        local(users1, "zl56inc", "$VornLocalUserVersion1", {"login:zl56inc", "uid:41002"}) +
        local(users1, "zl56rm", "$VornLocalUserVersion1", {"login:zl56rm", "home:/home/%{user}", "profileflag:3"}) +
        local("CN=LocalGroups," + Z1, "zl56grp", "$VornLocalGroupVersion1",
              {"login:zl56grp", "gid:41100", "member:zl56near", "profileflag:1"});
    if (d.addLdif(ldif) != 0 && guidHex(d, "CN=zl56grp,CN=LocalGroups," + Z1).empty())
      return "cannot add the local account profiles";
    return std::string();
  }

  // The GUID texts a kind's search marker lists; empty without a marker.
  static std::vector<std::string> listed(int type) {
    vorn::ADObject marker = vorn::LocalAccountObjectHelper::getCategoryMarker(type);
    if (marker.isNull() || !marker.attributeExists(VORN_SEARCH_LIST)) return {};
    const std::list<std::string>& values = marker[VORN_SEARCH_LIST].getValues();
    return std::vector<std::string>(values.begin(), values.end());
  }
  static bool lists(const std::vector<std::string>& guids, vorn::LocalAccountObjectHelper* helper,
                    const std::string& name) {
    const vorn::Guid guid = helper->generateGuid(name);
    return std::find(guids.begin(), guids.end(), vorn::guidToHex(guid.data())) != guids.end();
  }
  vorn::ADObject cached(vorn::LocalAccountObjectHelper* helper, const std::string& name) {
    return getADAgent(false, true)->getDCCache()->fetch(helper->generateGuid(name));
  }
};

TEST_F(ZoneLocalSamba, AClassicZoneLoadsNoLocalAccount) {
  m_zones->setChain({nullptr, nullptr}, vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)), false);
  EXPECT_EQ(0, ZoneHierarchy::getInstance()->populateLocalAccounts(false));
  EXPECT_EQ(0u, countLines("DEBUG start populating local accounts, initial reloadFromAD=0"));
}

// The nearest level's profile is kept and fills what it lacks from the
// farther one; an incomplete profile is left out, one being removed is kept
// as it is; a second run finds both markers up to date.
TEST_F(ZoneLocalSamba, ProfilesOfAllLevelsAreMergedStoredAndListed) {
  joinZone(Z1);
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  zones->loadZoneHierarchy();
  ASSERT_TRUE(zones->isHierarchical());
  vorn::LocalUserObjectHelper* users = vorn::LocalUserObjectHelper::getInstance();
  vorn::LocalGroupObjectHelper* groups = vorn::LocalGroupObjectHelper::getInstance();

  ASSERT_EQ(1, zones->populateLocalAccounts(false)) << log_testing::joined(zoneLines());
  EXPECT_EQ(1u, countLines("DEBUG search marker LocalUser not available"));
  EXPECT_EQ(1u, countLines("DEBUG merging LocalUser:zl56near at depth 2")) << log_testing::joined(zoneLines());
  EXPECT_EQ(1u, countLines("DEBUG ignore incomplete LocalUser:zl56inc"));

  const std::vector<std::string> userList = listed(DSObjectType_LocalUser);
  EXPECT_EQ(2u, userList.size()) << log_testing::joined(zoneLines());
  EXPECT_TRUE(lists(userList, users, "zl56near"));
  EXPECT_TRUE(lists(userList, users, "zl56rm"));
  EXPECT_FALSE(lists(userList, users, "zl56inc"));
  const std::vector<std::string> groupList = listed(DSObjectType_LocalGroup);
  EXPECT_EQ(1u, groupList.size());
  EXPECT_TRUE(lists(groupList, groups, "zl56grp"));

  vorn::ADObject near = cached(users, "zl56near");
  ASSERT_FALSE(near.isNull());
  EXPECT_EQ("1", near.getString(VORN_OBJ_DEPTH, ""));
  EXPECT_EQ("41001", near.getString(VORN_UID, ""));
  EXPECT_EQ("1", near.getString(VORN_LOCAL_ACCOUNT_STATE, ""));
  EXPECT_EQ("Farther Zone", near.getString(VORN_GECOS, ""));
  EXPECT_EQ("CN=OLVANTI LOCAL ACCOUNT,CN=LocalUser,DC=samdom,DC=test", near.getString(AD_DN, ""));
  EXPECT_EQ("TRUE", near.getString(VORN_IS_FAKEOBJECT, ""));
  vorn::ADObject removed = cached(users, "zl56rm");
  ASSERT_FALSE(removed.isNull());
  EXPECT_EQ("/home/%{user}", removed.getString(VORN_HOMEDIR, ""));
  EXPECT_TRUE(cached(users, "zl56inc").isNull());
  vorn::ADObject group = cached(groups, "zl56grp");
  ASSERT_FALSE(group.isNull());
  EXPECT_EQ("41100", group.getString(VORN_GID, ""));

  ASSERT_EQ(1, zones->populateLocalAccounts(false));
  EXPECT_EQ(1u, countLines("DEBUG search marker LocalUser is up-to-date")) << log_testing::joined(zoneLines());
  EXPECT_EQ(1u, countLines("DEBUG search marker LocalGroup is up-to-date"));
  EXPECT_EQ(1u, countLines("DEBUG search marker LocalUser will be re-created, reloadFromAD=1"));
}

// The whole road: a zone local-user profile in the directory, loaded into
// the object cache by the population and visible by the role cache, is
// written into the host's passwd and shadow by the reload (over an overlay
// of /etc, the DC's names bound in it again).
TEST_F(ZoneLocalSamba, AZoneLocalUserReachesThePasswdFile) {
  m_testEnv.put(sam::SAM_READER, nullptr);  // the real reader pool, over the file
  joinZone(Z1);
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  zones->loadZoneHierarchy();
  ASSERT_TRUE(zones->isHierarchical());
  ASSERT_EQ(1, zones->populateLocalAccounts(true)) << log_testing::joined(zoneLines());
  ASSERT_TRUE(replaceRoleCache(
      "insert into role(id, name, sysrights, dn, visible) values (1, 'local/z1', 7, 'cn=local', 1);\n"
      "insert into assignment(id, role, principal_type, principal) values (1, 1, 'x', '*');\n"));

  vorn_test::TempDir scratch;
  vorn_test::Mounts etc;
  std::string err;
  ASSERT_TRUE(etc.overlay("/etc", scratch.file("etc"), &err)) << err;
  ASSERT_TRUE(samba_dc_testing::useOwnDc(dc(), &err)) << err;
  const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
  const std::string shadow = "root:*:19000:0:99999:7:::\n";
  vorn_test::writeFile("/etc/passwd", passwd, 0644);
  vorn_test::writeFile("/etc/shadow", shadow, 0640);
  vorn_test::writeFile("/etc/group", "root:x:0:\nzl56near:x:41001:\n", 0644);
  for (const char* lock : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"}) ::unlink(lock);
  config("kelvard.local.account.manage: true\n");

  struct Handler : vorn::LocalAccountHandler {};
  Handler handler;
  handler.reload(false);
  EXPECT_EQ(passwd + "zl56near:x:41001:41001:Farther Zone:/home/zl56near:/bin/sh\n",
            vorn_test::readFile("/etc/passwd"))
      << log_testing::joined(log_testing::loggerLines("base.lah"));
  EXPECT_EQ(shadow + "zl56near:!:::::::\n", vorn_test::readFile("/etc/shadow"));
}

}  // namespace
