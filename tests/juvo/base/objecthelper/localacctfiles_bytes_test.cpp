// The exact bytes of the rewritten passwd, shadow and group files and of
// their backups for one fixed input: untouched, changed, disabled, enabled,
// removed, duplicated and new accounts among comments, empty, malformed and
// unterminated lines, on a host with a shadow file and on one without. The
// expected files are checked in under fixtures/localacct/. As root over an
// overlay of /etc.
#include "juvo/base/include/localaccthandler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hostconf_testing.h"
#include "support/localacct_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using vorn::LocalAccountHandler;
using Names = std::set<std::string>;

const std::string FIXTURES = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/localacct/";

const char* const OLD_PASSWD =
    "root:x:0:0:root:/root:/bin/sh\n"
    "# a comment line\n"
    "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
    "+::::::\n"
    "keep:x:1000:1000:Keep Me,,,:/home/keep:/bin/bash\n"
    "\n"
    "short:x:2:2::/\n"
    "zchange:x:5002:100:Old Gecos:/home/zchange:/bin/sh\n"
    "zlock:x:5003:100:Lock Me:/home/zlock:/bin/sh\n"
    "zunlock:x:5004:100:Unlock Me:/home/zunlock:/bin/sh\n"
    "zgone:x:5005:100:Gone:/home/zgone:/bin/sh\n"
    "zchange:x:5012:100:Duplicate:/home/zchange:/bin/sh\n"
    "zgone:x:5015:100:Gone again:/home/zgone:/bin/sh\n"
    "zsame:x:5006:100:Same:/home/zsame:/bin/sh\n"
    "odd:x:1001:1001:trailing cr:/home/odd:/bin/sh\r\n"
    "last:x:1002:1002:no newline:/home/last:/bin/sh";

// The same accounts with their state in the password field, for a host
// without a shadow file.
const char* const OLD_PASSWD_NO_SHADOW =
    "root:$6$r$hash:0:0:root:/root:/bin/sh\n"
    "# a comment line\n"
    "keep:$6$k$hash:1000:1000:Keep Me,,,:/home/keep:/bin/bash\n"
    "zchange:$6$c$hash:5002:100:Old Gecos:/home/zchange:/bin/sh\n"
    "zlock:$6$l$hash:5003:100:Lock Me:/home/zlock:/bin/sh\n"
    "zlocked:!$6$d$hash:5007:100:Locked Already:/home/zlocked:/bin/sh\n"
    "zunlock:!!$6$u$hash:5004:100:Unlock Me:/home/zunlock:/bin/sh\n"
    "zempty:!:5008:100:Empty:/home/zempty:/bin/sh\n"
    "zgone:$6$g$hash:5005:100:Gone:/home/zgone:/bin/sh\n"
    "bad:line\n"
    "last:x:1002:1002:no newline:/home/last:/bin/sh";

const char* const OLD_SHADOW =
    "root:*:19000:0:99999:7:::\n"
    "daemon:*:19000:0:99999:7:::\n"
    "keep:$6$salt$hash:19000:0:99999:7:::\n"
    "zchange:$6$c$hash:19000:0:99999:7:::\n"
    "zlock:$6$l$hash:19000:0:99999:7:::\n"
    "zunlock:!$6$u$hash:19000:0:99999:7:::\n"
    "zgone:$6$g$hash:19000:0:99999:7:::\n"
    "zchange:$6$dup$hash:19000:0:99999:7:::\n"
    "bad:line\n"
    "# comment\n"
    "\n"
    "zsame:$6$s$hash:19000:0:99999:7:::\n"
    "last:*:19000:0:99999:7:::";

const char* const OLD_GROUP =
    "root:x:0:\n"
    "# comment\n"
    "users:x:100:keep,zchange\n"
    "zgrp:x:6000:a,b\n"
    "zoldgrp:x:6001:\n"
    "bad:x:1\n"
    "staff:x:50:keep,,daemon,\n"
    "\n"
    "zsame:x:6002:b,a\n"
    "zgrp:x:6009:dup\n"
    "zkept:x:6003:a,b\n"
    "tail:x:60:keep";

class Handler : public LocalAccountHandler {
 public:
  Handler() { m_processUser = "root"; }
  using LocalAccountHandler::m_hasShadow;
};

LocalAccountHandler::LocalUserPtr profile(const std::string& name, int state, const std::string& uid,
                                          const std::string& gecos) {
  return localacct_testing::managedUser(name, state, uid, "100", gecos, "/home/" + name);
}

LocalAccountHandler::LocalGroupPtr groupProfile(const std::string& name, int state, const std::string& gid,
                                                std::list<std::string> members) {
  return localacct_testing::managedGroup(name, state, gid, std::move(members));
}

// The zone's users: new enabled and disabled ones, changed, disabled,
// enabled, removed and unchanged existing ones.
std::vector<LocalAccountHandler::LocalUserPtr> userProfiles() {
  const int E = LocalAccountHandler::Enabled, D = LocalAccountHandler::Disabled, R = LocalAccountHandler::Removed;
  return {profile("znew2", E, "5102", "New Two"),   profile("znew1", E, "5101", "New One"),
          profile("zdis", D, "5103", "New Disabled"), profile("zchange", E, "5002", "New Gecos"),
          profile("zlock", D, "5003", "Lock Me"),     profile("zlocked", D, "5007", "Locked Already"),
          profile("zunlock", E, "5004", "Unlock Me"), profile("zempty", E, "5008", "Empty"),
          profile("zgone", R, "5005", "Gone"),        profile("zsame", E, "5006", "Same"),
          profile("zabsent", R, "5009", "Never There")};
}

std::vector<LocalAccountHandler::LocalGroupPtr> groupProfiles() {
  const int E = LocalAccountHandler::Enabled, R = LocalAccountHandler::Removed;
  return {groupProfile("zgrp", E, "6000", {"zchange", "znew1"}), groupProfile("zoldgrp", R, "6001", {}),
          groupProfile("zsame", E, "6002", {"a", "b"}), groupProfile("zkept", E, "6003", {"a", "b"}),
          groupProfile("znewgrp", E, "6100", {"znew2"})};
}

class LocalAcctFilesBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    m_world.reset(new vorn_test::HostConfWorld(AUTOEDIT_STANDIN));
    ASSERT_TRUE(m_world->ok()) << m_world->error();
    log_testing::loadConfig(log_testing::fileConfig("log: INFO\naudittrail.targets: 2\n"));
    for (const char* lock : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock", "/etc/passwd.lock"}) ::unlink(lock);
  }
  void TearDown() override { m_world.reset(); }

  // Reads the files, merges the zone's profiles and runs the three writers.
  void rewrite(Handler& h) {
    LocalAccountHandler::LocalShadowList shadows;
    LocalAccountHandler::LocalUserList users;
    LocalAccountHandler::LocalUserMap byName, byUid;
    LocalAccountHandler::LocalGroupList groups;
    LocalAccountHandler::LocalGroupMap groupByName, byGid;
    if (h.m_hasShadow) h.loadLocalShadowFile(shadows);
    h.loadLocalPasswdFile(shadows, users, byName, byUid);
    h.loadLocalGroupFile(groups, groupByName, byGid);
    for (const auto& p : userProfiles()) byName[p->name] = p;
    for (const auto& p : groupProfiles()) groupByName[p->name] = p;
    EXPECT_EQ(LocalAccountHandler::Updated, h.updateLocalUserFiles(users, byName, shadows));
    EXPECT_EQ(LocalAccountHandler::Updated, h.updateLocalGroupFile(groups, groupByName));
  }

  // The file at path holds exactly the fixture's bytes.
  static void expectFixture(const std::string& path, const std::string& fixture) {
    SCOPED_TRACE(path + " against " + fixture);
    EXPECT_EQ(vorn_test::readFile(FIXTURES + fixture), vorn_test::readFile(path));
  }

  std::unique_ptr<vorn_test::HostConfWorld> m_world;
};

TEST_F(LocalAcctFilesBytesTest, RewriteWithShadowFile) {
  vorn_test::writeFile("/etc/passwd", OLD_PASSWD, 0644);
  vorn_test::writeFile("/etc/shadow", OLD_SHADOW, 0640);
  vorn_test::writeFile("/etc/group", OLD_GROUP, 0644);
  Handler h;
  ASSERT_TRUE(h.m_hasShadow);
  rewrite(h);
  expectFixture("/etc/passwd", "shadow-host.passwd");
  expectFixture("/etc/shadow", "shadow-host.shadow");
  expectFixture("/etc/group", "shadow-host.group");
  expectFixture("/etc/passwd.pre_zav", "shadow-host.passwd.pre_zav");
  expectFixture("/etc/shadow.pre_zav", "shadow-host.shadow.pre_zav");
  expectFixture("/etc/group.pre_zav", "shadow-host.group.pre_zav");
}

TEST_F(LocalAcctFilesBytesTest, RewriteWithoutShadowFile) {
  vorn_test::writeFile("/etc/passwd", OLD_PASSWD_NO_SHADOW, 0644);
  ::unlink("/etc/shadow");
  vorn_test::writeFile("/etc/group", OLD_GROUP, 0644);
  Handler h;
  ASSERT_FALSE(h.m_hasShadow);
  rewrite(h);
  expectFixture("/etc/passwd", "plain-host.passwd");
  expectFixture("/etc/group", "plain-host.group");
  expectFixture("/etc/passwd.pre_zav", "plain-host.passwd.pre_zav");
  struct stat st;
  EXPECT_NE(0, ::stat("/etc/shadow", &st)) << "no shadow file appears";
}

}  // namespace
