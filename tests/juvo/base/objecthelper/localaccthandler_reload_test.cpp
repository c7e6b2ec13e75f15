// The reload of the local accounts over an overlay of /etc: one of two
// concurrent reloads does the work, a missing account file keeps the old
// maps, management off takes no lock and writes nothing, an unchanged role
// cache time rewrites nothing, a reload without role data and a failed
// rewrite leave the last update time, and a lock held by another program
// queues one retry on "bg-SECOND" that rewrites once the lock is gone, or
// once its holder is killed and its lock files are taken over; a zone
// profile with a visible role in a real role cache reaches passwd and shadow.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/samloader.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/qz_cache_schema.h"
#include "support/queue_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using vorn::LocalAccountHandler;

const char* const LAH = "base.lah";
const char* const CACHE_FILE = "/var/morvex/qz.cache";
const char* const PASSWD = "root:x:0:0:root:/root:/bin/bash\nbob:x:1000:1000:Bob:/home/bob:/bin/sh\n";
const char* const SHADOW = "root:*:19000:0:99999:7:::\nbob:$6$hash:19000:0:99999:7:::\n";
const char* const GROUP = "root:x:0:\nbob:x:1000:\nstaff:x:50:bob\n";
const time_t CACHE_TIME = 1700000000;

// The handler with its update time open to the test; counts its passes
// over the files, and can hold the first pass until told, and fail the
// shadow rewrite a number of times.
class Handler : public LocalAccountHandler {
 public:
  using LocalAccountHandler::m_lastUpdateTime;

  void prepareLoad() override {
    ++passes;
    while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  LocalFileUpdateResult updateLocalShadowFile(LocalShadowList& shadows, const LocalUserMap& byName) override {
    ++shadowRewrites;
    if (shadowFailures > 0) {
      --shadowFailures;
      return Failed;
    }
    return LocalAccountHandler::updateLocalShadowFile(shadows, byName);
  }
  std::vector<std::string> userNames() {
    UserProfileSet set;
    getLocalUsers(set);
    std::vector<std::string> result;
    for (const LocalUserPtr& user : set) result.push_back(user->name);
    return result;
  }

  std::atomic<int> passes{0};
  std::atomic<bool> hold{false};
  int shadowRewrites = 0;
  int shadowFailures = 0;
};

// The first role question throws, as an unreadable role cache does; later
// ones find the feature off.
class FailingRoles : public object_helper_testing::StandInRoles {
 public:
  using object_helper_testing::StandInRoles::StandInRoles;
  int throwsLeft = 1;

 protected:
  bool enabled() override {
    if (throwsLeft > 0) {
      --throwsLeft;
      VORN_THROW(vorn::SystemException, -1, "qz.cache is unreadable");
    }
    return false;
  }
};

class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.overlay("/etc", m_dir.file("etc"), &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(vorn_test::processMorvexDir(&err)) << err;
    vorn_test::writeFile("/etc/passwd", PASSWD, 0644);
    vorn_test::writeFile("/etc/shadow", SHADOW, 0640);
    vorn_test::writeFile("/etc/group", GROUP, 0644);
    for (const char* lock : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"}) ::unlink(lock);
    ::unlink(CACHE_FILE);
    configure("");
  }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static bool hasLine(const std::string& line) { return log_testing::contains(log_testing::loggerLines(LAH), line); }
  static size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : log_testing::loggerLines(LAH)) n += l == line ? 1 : 0;
    return n;
  }
  // A role cache whose time stamp is its modification time.
  static void roleCacheAt(time_t when) {
    vorn_test::writeFile(CACHE_FILE, "not a database\n", 0600);
    struct utimbuf times = {when, when};
    ::utime(CACHE_FILE, &times);
  }
  // Polls until the predicate holds (up to ten seconds).
  template <class P>
  static bool eventually(P predicate) {
    for (int i = 0; i < 2000; ++i) {
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return predicate();
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
  object_helper_testing::StandInZones m_zones{m_env};
};

const char* const STRICT_KEYS = "kelvard.local.account.manage: true\nkelvard.local.account.manage.strict: yes\n";

TEST_F(ReloadTest, OneOfTwoConcurrentReloadsReadsTheFiles) {
  object_helper_testing::StandInRoles roles(m_env);
  roles.on = false;
  Handler handler;
  handler.hold = true;
  std::unique_ptr<log_testing::Runner> first(new log_testing::Runner([&] { handler.reload(false); }));
  ASSERT_TRUE(eventually([&] { return handler.passes.load() == 1; }));
  std::unique_ptr<log_testing::Runner> second(new log_testing::Runner([&] { handler.reload(true); }));
  ASSERT_TRUE(eventually([] { return hasLine("DEBUG Waiting others loading local accounts"); }));
  handler.hold = false;
  first.reset();
  second.reset();
  EXPECT_EQ(1, handler.passes.load());
  EXPECT_TRUE(hasLine("DEBUG others finished loading local accounts"));
  EXPECT_EQ(1u, count("DEBUG Finish reloading local accounts"));
  EXPECT_TRUE(handler.isLoaded());
  EXPECT_EQ((std::vector<std::string>{"bob", "root"}), handler.userNames());
}

TEST_F(ReloadTest, AMissingPasswdFileKeepsTheOldMaps) {
  Handler handler;
  EXPECT_EQ((std::vector<std::string>{"bob", "root"}), handler.userNames());  // the first use reloads
  EXPECT_EQ(1, handler.passes.load());
  ASSERT_EQ(0, ::rename("/etc/passwd", "/etc/passwd.away"));
  handler.reload(true);
  EXPECT_TRUE(hasLine(
      "ERROR The must present local system file /etc/passwd does not exist. Please fix the issue and run \"sorvane -R "
      "-f\" to try to update the local system file again"));
  EXPECT_EQ(1, handler.passes.load());
  EXPECT_FALSE(handler.isLoaded());
  EXPECT_EQ((std::vector<std::string>{"bob", "root"}), handler.userNames());
  ASSERT_EQ(0, ::rename("/etc/passwd.away", "/etc/passwd"));
}

TEST_F(ReloadTest, ManagementOffTakesNoLockAndWritesNothing) {
  vorn_test::writeFile("/etc/ptmp", "", 0600);  // another program's lock
  configure("kelvard.local.account.manage.strict: yes\n");
  roleCacheAt(CACHE_TIME);
  Handler handler;
  handler.reload(true);
  EXPECT_TRUE(hasLine("DEBUG Local account management feature is disabled"));
  EXPECT_FALSE(hasLine("INFO Failed to acquire lock to update local files, will retry in background"));
  EXPECT_TRUE(handler.isLoaded());
  EXPECT_EQ(PASSWD, vorn_test::readFile("/etc/passwd"));
  EXPECT_EQ(SHADOW, vorn_test::readFile("/etc/shadow"));
  EXPECT_EQ(GROUP, vorn_test::readFile("/etc/group"));
  EXPECT_EQ(0, handler.m_lastUpdateTime);
  EXPECT_EQ((std::vector<std::string>{"bob", "root"}), handler.userNames());
}

TEST_F(ReloadTest, TheRoleCacheTimeDecidesTheRewrite) {
  object_helper_testing::StandInRoles roles(m_env);
  roles.on = false;
  configure(STRICT_KEYS);
  roleCacheAt(CACHE_TIME);
  Handler handler;
  handler.reload(false);
  EXPECT_EQ(CACHE_TIME, handler.m_lastUpdateTime);
  EXPECT_EQ("root:x:0:0:root:/root:/bin/bash\n", vorn_test::readFile("/etc/passwd"));  // strict: root only
  EXPECT_EQ(1, handler.shadowRewrites);
  vorn_test::writeFile("/etc/passwd", PASSWD, 0644);
  const char* const noChange =
      "DEBUG Detected no change to QZ and zone-managed local accounts, will not update local system files.";
  handler.reload(false);
  roleCacheAt(CACHE_TIME - 100);  // a time stamp moving backwards
  handler.reload(false);
  EXPECT_EQ(2u, count(noChange));
  EXPECT_EQ(1, handler.shadowRewrites);
  EXPECT_EQ(PASSWD, vorn_test::readFile("/etc/passwd"));
}

TEST_F(ReloadTest, NoRoleDataReadsAndPublishesOnly) {
  FailingRoles roles(m_env);
  configure(STRICT_KEYS);
  roleCacheAt(CACHE_TIME);
  Handler handler;
  handler.reload(false);
  EXPECT_TRUE(hasLine("DEBUG Failed to get role assignments for local accounts: qz.cache is unreadable"));
  EXPECT_EQ(PASSWD, vorn_test::readFile("/etc/passwd"));  // strict mode deleted nobody
  EXPECT_EQ(SHADOW, vorn_test::readFile("/etc/shadow"));
  EXPECT_EQ(0, handler.m_lastUpdateTime);
  EXPECT_TRUE(handler.isLoaded());
  EXPECT_EQ((std::vector<std::string>{"bob", "root"}), handler.userNames());
  handler.reload(false);  // the role data is back: the rewrite is done
  EXPECT_EQ(CACHE_TIME, handler.m_lastUpdateTime);
  EXPECT_EQ("root:x:0:0:root:/root:/bin/bash\n", vorn_test::readFile("/etc/passwd"));
}

TEST_F(ReloadTest, AFailedRewriteIsTriedAgain) {
  object_helper_testing::StandInRoles roles(m_env);
  roles.on = false;
  configure(STRICT_KEYS);
  roleCacheAt(CACHE_TIME);
  Handler handler;
  handler.shadowFailures = 1;
  handler.reload(false);
  EXPECT_EQ(1, handler.shadowRewrites);
  EXPECT_EQ(0, handler.m_lastUpdateTime);
  handler.reload(false);
  EXPECT_EQ(2, handler.shadowRewrites);
  EXPECT_EQ(CACHE_TIME, handler.m_lastUpdateTime);
}

TEST_F(ReloadTest, AHeldLockQueuesOneRetry) {
  object_helper_testing::StandInRoles roles(m_env);
  roles.on = false;
  configure(std::string(STRICT_KEYS) + "kelvard.local.account.update.interval: 1\n");
  roleCacheAt(CACHE_TIME);
  queue_testing::FixedQueueClock clock;
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  vorn_test::writeFile("/etc/ptmp", "", 0600);
  Handler handler;
  m_env.put(vorn::LOCAL_ACCOUNT_HANDLER, &handler);
  handler.reload(false);
  handler.reload(false);
  EXPECT_EQ(2u, count("DEBUG Posted reloading local accounts task to runQueue."));
  EXPECT_TRUE(hasLine("INFO Failed to acquire lock to update local files, will retry in background"));
  EXPECT_TRUE(hasLine("INFO Lock file '/etc/ptmp' already exist, unable to continue to acquire locks!"));
  EXPECT_EQ(0, handler.passes.load());
  EXPECT_FALSE(handler.isLoaded());
  std::vector<vorn::QueueAblePtr> queued = queue.queued();
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ("LocalAcctsUpdate2Files", queued[0]->getKey());
  EXPECT_EQ(queue_testing::FixedQueueClock::NOW + 1, queued[0]->getTime());
  EXPECT_TRUE(queued[0]->isDeDupable());
  EXPECT_EQ(PASSWD, vorn_test::readFile("/etc/passwd"));

  ASSERT_EQ(0, ::unlink("/etc/ptmp"));
  queued[0]->run();
  EXPECT_EQ(1, handler.passes.load());
  EXPECT_EQ(CACHE_TIME, handler.m_lastUpdateTime);
  EXPECT_EQ("root:x:0:0:root:/root:/bin/bash\n", vorn_test::readFile("/etc/passwd"));
  EXPECT_NE(0, ::access("/etc/ptmp", F_OK));  // released
  m_env.put(vorn::LOCAL_ACCOUNT_HANDLER, nullptr);
}

// ---- A lock holder killed mid-reload ------------------------------------------

const char* const HOLDER_VAR = "JUVO_RELOAD_HOLDER_READY";

// A reload that has taken the lock files and stays there: it writes the
// ready file and waits until it is killed.
class HoldingHandler : public Handler {
 public:
  void prepareLoad() override {
    vorn_test::writeFile(::getenv(HOLDER_VAR), "");
    for (;;) ::pause();
  }
};

// The holder, in a child that the kill case starts; it reloads in the
// parent's private mounts.
TEST(ReloadHolderChild, DISABLED_Run) {
  const char* ready = ::getenv(HOLDER_VAR);
  if (ready == nullptr) GTEST_SKIP() << "run by the kill case only";
  log_testing::loadConfig(std::string("logger.destination: ") + ready + ".log\n" + STRICT_KEYS);
  env_testing::TestEnv env;
  object_helper_testing::StandInZones zones(env);
  object_helper_testing::StandInRoles roles(env);
  roles.on = false;
  HoldingHandler handler;
  handler.reload(false);
}

// A reload holding the lock files blocks another while it runs; killed
// there, it leaves the lock files behind with its process id, and the
// retry takes them over and rewrites the files whole.
TEST_F(ReloadTest, AKilledLockHolderNoLongerBlocks) {
  const bool havePwck = vorn_test::runCommand("command -v pwck >/dev/null && command -v grpck >/dev/null") == 0;
  // The group shadow file of the groups that strict mode keeps.
  vorn_test::writeFile("/etc/gshadow", "root:*::\n", 0640);
  object_helper_testing::StandInRoles roles(m_env);
  roles.on = false;
  roleCacheAt(CACHE_TIME);
  queue_testing::FixedQueueClock clock;
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);

  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string ready = m_dir.file("holder.ready");
  const std::string env = std::string(HOLDER_VAR) + "=" + ready;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char*>(env.c_str()));
  envp.push_back(nullptr);
  char also[] = "--gtest_also_run_disabled_tests";
  char filter[] = "--gtest_filter=ReloadHolderChild.DISABLED_Run";
  char* argv[] = {self, also, filter, nullptr};
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(self, argv, envp.data());
    ::_exit(127);
  }
  ASSERT_GT(holder, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{holder};
  ASSERT_TRUE(eventually([&] { return ::access(ready.c_str(), F_OK) == 0; })) << "the holder never took the locks";
  const char* const exclusive[] = {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"};
  for (const char* path : exclusive) EXPECT_EQ(std::to_string(holder), vorn_test::readFile(path)) << path;

  // While the holder runs, the reload takes nothing, writes nothing and
  // queues its retry.
  configure(std::string(STRICT_KEYS) + "kelvard.local.account.update.interval: 1\n");
  Handler handler;
  m_env.put(vorn::LOCAL_ACCOUNT_HANDLER, &handler);
  handler.reload(false);
  EXPECT_TRUE(hasLine("INFO Lock file '/etc/ptmp' already exist, unable to continue to acquire locks!"));
  EXPECT_TRUE(hasLine("INFO Failed to acquire lock to update local files, will retry in background"));
  EXPECT_EQ(PASSWD, vorn_test::readFile("/etc/passwd"));
  EXPECT_EQ(0, handler.passes.load());
  std::vector<vorn::QueueAblePtr> queued = queue.queued();
  ASSERT_EQ(1u, queued.size());

  ASSERT_EQ(0, ::kill(holder, SIGKILL));
  ASSERT_EQ(holder, ::waitpid(holder, nullptr, 0));
  reaper.pid = 0;
  for (const char* path : exclusive) EXPECT_EQ(std::to_string(holder), vorn_test::readFile(path)) << "left: " << path;

  queued[0]->run();
  for (const char* path : exclusive) {
    EXPECT_TRUE(hasLine(std::string("INFO Lock file '") + path + "' was left by process " + std::to_string(holder) +
                        ", which no longer runs: taking it over"))
        << path;
    EXPECT_NE(0, ::access(path, F_OK)) << "released: " << path;
  }
  EXPECT_EQ(1, handler.passes.load());
  EXPECT_EQ(CACHE_TIME, handler.m_lastUpdateTime);
  EXPECT_EQ("root:x:0:0:root:/root:/bin/bash\n", vorn_test::readFile("/etc/passwd"));
  EXPECT_EQ("root:*:19000:0:99999:7:::\n", vorn_test::readFile("/etc/shadow"));
  EXPECT_EQ("root:x:0:\n", vorn_test::readFile("/etc/group"));
  if (havePwck) {
    // The account tools find every line whole.
    const std::string users = vorn_test::commandOutput("pwck -r 2>&1; echo status $?");
    EXPECT_EQ(std::string::npos, users.find("invalid")) << users;
    EXPECT_NE(std::string::npos, users.find("status 0")) << users;
    const std::string groups = vorn_test::commandOutput("grpck -r 2>&1; echo status $?");
    EXPECT_EQ(std::string::npos, groups.find("invalid")) << groups;
    EXPECT_NE(std::string::npos, groups.find("status 0")) << groups;
  }
  m_env.put(vorn::LOCAL_ACCOUNT_HANDLER, nullptr);
}

TEST_F(ReloadTest, AZoneProfileReachesTheAccountFiles) {
  // A role cache in which every local user has a visible role, and the
  // profile in the agent's object cache behind its search marker.
  const std::string rows =
      "insert into role(id, name, sysrights, dn, visible) values (1, 'r', 7, 'cn=r', 1);\n"
      "insert into assignment(id, role, principal_type, principal) values (1, 1, 'x', '*');\n";
  ASSERT_EQ(0, vorn_test::runCommand(std::string("sqlite3 -bail ") + CACHE_FILE + " >/dev/null <<'EOF'\n" +
                                     qz_cache_testing::SCHEMA + rows + "EOF"));
  qz_cache_testing::RolesFromCacheFile roles(m_env);
  vorn::MarkerObjectHelper::getInstance()->clearAllIndexes();
  const std::string cachePath = "/var/morvex/dc.cache";
  ::unlink(cachePath.c_str());
  VornCache cache(new vorn::DBStore(), cachePath, nullptr);
  cache.open(cachePath, VornCache::OpenOrCreate);
  object_helper_testing::StandInBinding binding;
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setDCCache(&cache);
  agent.setDCBinding(&binding);
  vorn::ADObject zuser = object_helper_testing::makeObject("CN=zuser,CN=Zone1,CN=Zones,DC=samdom,DC=test");
  zuser.setGuid(object_helper_testing::guidOf(static_cast<unsigned char>(0x61)));
  for (const auto& a : std::vector<std::pair<std::string, std::string>>{
           {VORN_USERNAME, "zuser"}, {VORN_UID, "5001"}, {VORN_GID, "1000"}, {VORN_GECOS, "Zone User"},
           {VORN_HOMEDIR, "/home/zuser"}, {VORN_SHELL, "/bin/sh"}, {VORN_LOCAL_ACCOUNT_STATE, "1"}})
    zuser[a.first] = a.second;
  cache.store(zuser);
  vorn::ADObjectList listed;
  listed.insert(listed.end(), zuser);
  vorn::LocalAccountObjectHelper::updateSearchMarker(listed, DSObjectType_LocalUser, false);
  configure("kelvard.local.account.manage: true\n");

  Handler handler;
  handler.reload(false);
  EXPECT_EQ(std::string(PASSWD) + "zuser:x:5001:1000:Zone User:/home/zuser:/bin/sh\n",
            vorn_test::readFile("/etc/passwd"));
  EXPECT_EQ(std::string(SHADOW) + "zuser:!:::::::\n", vorn_test::readFile("/etc/shadow"));
  std::set<std::string> groups;
  EXPECT_TRUE(handler.getLocalUserGroups("zuser", "1000", groups));
  EXPECT_EQ(std::set<std::string>{"bob"}, groups);
  EXPECT_NE(0, handler.m_lastUpdateTime);
  agent.setDCBinding(nullptr);
  agent.setDCCache(nullptr);
}

}  // namespace
