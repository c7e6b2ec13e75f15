// The always-permit-login users list: its lines from the rules over the
// published local accounts, the zones and hosts where every user is listed,
// the file's mode and owner, the audit name service's own reader of it, no
// write without role data, a write that cannot complete (a full disk)
// keeping the old list, and the initialising form.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/samreader.h"
#include "juvo/util/include/mutex.h"
#include "lib/zorqfw/include/nss_query_daemon.h"
#include "lib/zorqfw/include/pq_auditlevel.h"
#include "support/env_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using vorn::LocalAccountHandler;

const char* const LAH = "base.lah";
const std::string APU_LIST = "/etc/morvex/share/apu.lst";
const std::string PELQUIN_VERSION = "/usr/share/morvex/etc/pelquin_version";

// A handler whose published maps the test sets; its reload only counts.
class PublishedAccounts : public LocalAccountHandler {
 public:
  explicit PublishedAccounts(env_testing::TestEnv& env) {
    m_env = &env;
    env.put(vorn::LOCAL_ACCOUNT_HANDLER, this);
  }
  ~PublishedAccounts() override {
    if (vorn::LOCAL_ACCOUNT_HANDLER.get() == this) m_env->put(vorn::LOCAL_ACCOUNT_HANDLER, nullptr);
  }

  void reload(bool) override { ++reloads; }

  // user: name, uid, gid, the groups it is a member of.
  void addUser(const std::string& name, const std::string& uid, const std::string& gid,
               const std::set<std::string>& groups) {
    LocalUserPtr user = std::make_shared<LocalUser>();
    user->name = name;
    user->uid = uid;
    user->gid = gid;
    user->groups = groups;
    WriterLock lock(m_mapLock);
    m_localUserMap[name] = user;
    m_localUidMap[uid] = user;
  }
  void addGroup(const std::string& name, const std::string& gid, int state) {
    LocalGroupPtr group = std::make_shared<LocalGroup>();
    group->name = name;
    group->gid = gid;
    group->state = state;
    WriterLock lock(m_mapLock);
    m_localGroupMap[name] = group;
    m_localGidMap[gid] = group;
  }

  int reloads = 0;

 private:
  env_testing::TestEnv* m_env = nullptr;
};

class ApuListTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(m_mounts.overlay("/usr", m_dir.file("usr"), &err)) << err;
    ASSERT_EQ(0, vorn_test::runCommand("install -d -m 0755 /etc/morvex/share /usr/share/morvex/etc"));
    vorn_test::writeFile(PELQUIN_VERSION, "5.0\n");
    m_zones.hierarchical = true;
    // The local accounts of the rule cases: by name, by uid, by an enabled
    // primary group, not by a removed primary group, by a member group.
    m_accounts.addGroup("ops", "2000", LocalAccountHandler::Enabled);
    m_accounts.addGroup("old", "2001", LocalAccountHandler::Removed);
    m_accounts.addGroup("web", "2002", LocalAccountHandler::Enabled);
    m_accounts.addUser("Zed", "1000", "100", {});
    m_accounts.addUser("alice", "1001", "100", {"web"});
    m_accounts.addUser("bob", "1002", "100", {});
    m_accounts.addUser("carol", "1003", "2000", {});
    m_accounts.addUser("dave", "1004", "2001", {});
    m_accounts.addUser("erin", "1005", "2001", {"web", "ops"});
    m_accounts.addUser("frank", "1006", "100", {"nogroup"});
  }

  // The assignments of the rule cases.
  static LocalPrincipalSets assignments() {
    LocalPrincipalSets sets;
    sets.userRA = {"Zed", "alice", "nobody-local"};
    sets.uidRA = {"1002"};
    sets.groupRA = {"ops", "old", "web"};
    return sets;
  }

  // The names the audit name service admits among those asked.
  static std::set<std::string> admitted(const std::vector<std::string>& names) {
    ClientContext context;
    InitClientContext(&context, GetVeskMsgTable(), 107, nullptr, nullptr, "auditlevel.logdest", "file /dev/null",
                      "log", "INFO");
    std::set<std::string> result;
    for (const std::string& name : names)
      if (ZORQIsAlwaysPermittedLogin(&context, name.c_str())) result.insert(name);
    FreeClientContext(&context);
    return result;
  }

  // The names of /etc/morvex/share besides the list.
  static std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    std::string listing = vorn_test::commandOutput("ls -A /etc/morvex/share");
    std::string::size_type at = 0;
    while (at < listing.size()) {
      std::string::size_type end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      std::string name = listing.substr(at, end - at);
      if (!name.empty() && name != "apu.lst") names.push_back(name);
      at = end + 1;
    }
    return names;
  }

  vorn_test::TempDir m_dir;
  object_helper_testing::StandInZones m_zones{m_env};
  object_helper_testing::StandInRoles m_roles{m_env};
  PublishedAccounts m_accounts{m_env};
};

const std::vector<std::string> EVERYONE = {"Zed", "alice", "bob", "carol", "dave", "erin", "frank", "root"};

TEST_F(ApuListTest, RulesListTheirUsersOnceInByteOrder) {
  const LocalPrincipalSets sets = assignments();
  ASSERT_TRUE(UpdateAlwaysPermitLoginUsersFile(&sets));
  EXPECT_EQ("Zed::::::\nalice::::::\nbob::::::\ncarol::::::\nerin::::::\n", vorn_test::readFile(APU_LIST));
  EXPECT_EQ(0, m_accounts.reloads);  // the published maps answer
  struct stat st;
  ASSERT_EQ(0, ::stat(APU_LIST.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0u, st.st_gid);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ((std::set<std::string>{"Zed", "alice", "bob", "carol", "erin"}), admitted(EVERYONE));
  EXPECT_TRUE(hasLine(LAH, "DEBUG PQ supports AuditRequired."));
  EXPECT_TRUE(hasLine(LAH, "DEBUG local user carol is APU thru primary group ops assignment"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG local user dave is not APU as member of REMOVE state group old"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG local user erin is APU thru group ops assignment"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG uid 1002 (uname bob) is APU"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG The APU list file is updated successfully"));
}

TEST_F(ApuListTest, EveryoneOrNobody) {
  struct Case {
    const char* what;
    bool hierarchical;
    bool pelquin;
    bool allLocals;
    bool nobodyAssigned;
    const char* list;
    const char* line;
  };
  const Case cases[] = {
      {"a zone without sysrights", false, true, false, false, "+::::::\n",
       "DEBUG Zone does not support sysrights, all users are APU"},
      {"no audit product", true, false, false, false, "+::::::\n",
       "DEBUG PQ does not support AuditRequired, all users are APU."},
      {"every local user assigned", true, true, true, false, "+::::::\n",
       "DEBUG All local users are assigned AlwaysPermitlogin role."},
      {"nobody assigned", true, true, false, true, "", "DEBUG The APU list file is updated successfully"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_zones.hierarchical = c.hierarchical;
    if (c.pelquin) {
      vorn_test::writeFile(PELQUIN_VERSION, "5.0\n");
    } else {
      ::unlink(PELQUIN_VERSION.c_str());
    }
    LocalPrincipalSets sets = c.nobodyAssigned ? LocalPrincipalSets() : assignments();
    sets.allLocals = c.allLocals;
    ASSERT_TRUE(UpdateAlwaysPermitLoginUsersFile(&sets));
    EXPECT_EQ(c.list, vorn_test::readFile(APU_LIST));
    EXPECT_TRUE(hasLine(LAH, c.line));
    const std::set<std::string> all(EVERYONE.begin(), EVERYONE.end());
    EXPECT_EQ(std::string(c.list).empty() ? std::set<std::string>() : all, admitted(EVERYONE));
  }
}

TEST_F(ApuListTest, NoRoleDataLeavesTheListAlone) {
  vorn_test::writeFile(APU_LIST, "old::::::\n");
  m_roles.on = false;  // no role data: the role cache answers nothing
  EXPECT_FALSE(UpdateAlwaysPermitLoginUsersFile(nullptr));
  EXPECT_EQ("old::::::\n", vorn_test::readFile(APU_LIST));
  EXPECT_TRUE(hasLine(LAH, "DEBUG The APU list file is not updated."));
}

TEST_F(ApuListTest, AFullDiskKeepsTheOldList) {
  // A share directory of 64 KiB, filled but for a few bytes.
  ASSERT_EQ(0, vorn_test::runCommand("mount -t tmpfs -o size=64k,mode=0755 tmpfs /etc/morvex/share"));
  vorn_test::writeFile(APU_LIST, "old::::::\n");
  vorn_test::runCommand("dd if=/dev/zero of=/etc/morvex/share/filler bs=1k count=64 2>/dev/null");
  std::set<std::string> names;
  for (int i = 0; i < 2000; ++i) names.insert("user" + std::to_string(i));
  EXPECT_FALSE(WriteAlwaysPermitLoginUsersFile(names));
  EXPECT_EQ("old::::::\n", vorn_test::readFile(APU_LIST));
  EXPECT_EQ(std::vector<std::string>{"filler"}, leftovers());
  bool logged = false;
  for (const std::string& line : lines(LAH))
    logged = logged || line.rfind("ERROR Cannot write APU list file /etc/morvex/share/apu.lst. Error: ", 0) == 0;
  EXPECT_TRUE(logged);
  vorn_test::runCommand("umount /etc/morvex/share");
}

TEST_F(ApuListTest, InitWritesOnlyWhatIsMissingOrClassic) {
  EXPECT_TRUE(InitAlwaysPermitLoginUsersFile());
  EXPECT_EQ("+::::::\n", vorn_test::readFile(APU_LIST));
  vorn_test::writeFile(APU_LIST, "alice::::::\n");
  EXPECT_TRUE(InitAlwaysPermitLoginUsersFile());
  EXPECT_EQ("alice::::::\n", vorn_test::readFile(APU_LIST));
  EXPECT_TRUE(hasLine(LAH, "DEBUG No need to update APU list."));
  m_zones.hierarchical = false;
  EXPECT_TRUE(InitAlwaysPermitLoginUsersFile());
  EXPECT_EQ("+::::::\n", vorn_test::readFile(APU_LIST));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Always update APU list for the zone that does not supports sysrights."));
}

}  // namespace
