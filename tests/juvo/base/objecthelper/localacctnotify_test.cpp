// The local account notification command in the host-configuration world:
// a root-owned 0755 stand-in records each start's arguments; the joined
// zone's DN comes from a stand-in zone level. Starts and refusals are audit
// events 600 and 601 in the log.
#include "juvo/base/include/localacctnotify.h"

#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/osutil.h"
#include "support/env_testing.h"
#include "support/hostconf_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using vorn_test::HostConfWorld;
using vorn_test::ScriptRun;

const char* const NOTIFY = "/usr/share/morvex/bin/zl56notify";
const char* const NOTIFY_GW = "/usr/share/morvex/bin/zl56notify_gw";
const std::string ZONE_DN = "CN=z1,CN=Zones,DC=samdom,DC=test";
const std::string TOO_SMALL =
    "The notification command line length setting is too small to run any command, please reset that setting in "
    "morvex.conf";

class Handler : public vorn::LocalAccountHandler {
 public:
  Handler() {
    if (m_processUser.empty()) m_processUser = "root";
  }
};

class LocalAcctNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    m_world.reset(new HostConfWorld(AUTOEDIT_STANDIN));
    ASSERT_TRUE(m_world->ok()) << m_world->error();
    std::string err;
    for (const char* dir : {"/var/log", "/var/morvex"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "pc1\n", 0600);
    ASSERT_EQ(0, vorn_test::runCommand(std::string("install -D -o root -g root -m 0755 ") + AUTOEDIT_STANDIN + " " +
                                       NOTIFY));
    ASSERT_EQ(0, vorn_test::runCommand(std::string("install -D -o root -g root -m 0775 ") + AUTOEDIT_STANDIN + " " +
                                       NOTIFY_GW));
    m_schema.zoneObject = vorn::ADObject(ZONE_DN);
    m_zones.schemas = {nullptr, &m_schema};
    configure(NOTIFY, "");
    m_handler.reset(new Handler());
  }
  void TearDown() override {
    m_handler.reset();
    m_world.reset();
    m_mounts.undo();
  }

  void configure(const std::string& cli, const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\naudittrail.targets: 2\n" +
                                                    (cli.empty() ? std::string()
                                                                 : "kelvard.local.account.notification.cli: " + cli +
                                                                       "\n") +
                                                    keys));
  }
  // The base part of every command line.
  static std::vector<std::string> base() {
    return {NOTIFY, "-c", "\"" + machineAccountName() + "\"", "-z", "\"" + ZONE_DN + "\""};
  }
  static size_t baseLength() {
    size_t n = 0;
    for (const std::string& a : base()) n += a.size();
    return n;
  }
  // The runs of the stand-in once count of them have recorded (polled; the
  // command runs in the background).
  std::vector<ScriptRun> runsOnce(size_t count) {
    std::vector<ScriptRun> runs;
    for (int i = 0; i < 500; ++i) {
      runs = m_world->runs(NOTIFY);
      if (runs.size() >= count) break;
      ::usleep(10000);
    }
    return runs;
  }
  // The audit lines of an event: their texts after the event id.
  static std::vector<std::string> events(int id) {
    const std::string key = "|Local Account Management|1.0|" + std::to_string(id) + "|";
    std::vector<std::string> found;
    for (const std::string& l : log_testing::logBodies())
      if (l.find("AUDIT_TRAIL|") != std::string::npos && l.find(key) != std::string::npos) found.push_back(l);
    return found;
  }
  static bool logged(const std::string& line) {
    return log_testing::contains(log_testing::loggerLines("base.lah"), line);
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  std::unique_ptr<HostConfWorld> m_world;
  object_helper_testing::StandInSchema m_schema;
  object_helper_testing::StandInZones m_zones{m_env};
  std::unique_ptr<Handler> m_handler;
};

TEST_F(LocalAcctNotify, RemovedUsersGoInOneStart) {
  m_handler->invokeNotificationCli({}, {}, {}, {"a", "b", "c"});
  const std::vector<ScriptRun> runs = runsOnce(1);
  ASSERT_EQ(1u, runs.size());
  std::vector<std::string> expected = base();
  expected.insert(expected.end(), {"-r", "a,b,c"});
  EXPECT_EQ(expected, runs[0].argv);
  const std::vector<std::string> started = events(600);
  ASSERT_EQ(1u, started.size()) << log_testing::joined(log_testing::logBodies());
  // The audit line escapes "=" in its parameter.
  std::string zone;
  for (char ch : ZONE_DN) zone += ch == '=' ? std::string("\\=") : std::string(1, ch);
  EXPECT_NE(std::string::npos, started[0].find("parameters=" + std::string(NOTIFY) + " -c \"" +
                                               machineAccountName() + "\" -z \"" + zone + "\" -r a,b,c"))
      << started[0];
  EXPECT_TRUE(events(601).empty());
}

TEST_F(LocalAcctNotify, ListsInTheirOrderWithTheirOptions) {
  m_handler->invokeNotificationCli({"n1"}, {"l1", "l2"}, {"u1"}, {});
  const std::vector<ScriptRun> runs = runsOnce(1);
  ASSERT_EQ(1u, runs.size());
  std::vector<std::string> expected = base();
  expected.insert(expected.end(), {"-n", "n1", "-l", "l1,l2", "-u", "u1"});
  EXPECT_EQ(expected, runs[0].argv);
  EXPECT_TRUE(logged("DEBUG The value list of option -r is empty, skip launching notification cli for local "
                     "accounts."));
}

TEST_F(LocalAcctNotify, RoomForOneNameStartsOncePerName) {
  configure(NOTIFY, "kelvard.local.account.notification.cli.arg.length.max: " + std::to_string(baseLength() + 5) +
                        "\n");
  m_handler->invokeNotificationCli({}, {}, {}, {"a", "b", "c"});
  const std::vector<ScriptRun> runs = runsOnce(3);
  ASSERT_EQ(3u, runs.size());
  std::set<std::string> sent;
  for (const ScriptRun& run : runs) {
    ASSERT_EQ(base().size() + 2, run.argv.size());
    EXPECT_EQ("-r", run.argv[base().size()]);
    sent.insert(run.argv.back());
  }
  EXPECT_EQ((std::set<std::string>{"a", "b", "c"}), sent);
  EXPECT_EQ(3u, events(600).size());
}

TEST_F(LocalAcctNotify, RefusalsStartNothingAndRecordWhy) {
  struct Case {
    std::string cli;
    std::string keys;
    std::string reason;
  };
  const Case cases[] = {
      {NOTIFY, "kelvard.local.account.notification.cli.arg.length.max: " + std::to_string(baseLength() + 2) + "\n",
       TOO_SMALL},
      {NOTIFY_GW, "",
       std::string("the notification cli ") + NOTIFY_GW + " does not exist or not executable or cannot be trusted"},
      {"zl56notify", "", "the notification cli zl56notify does not exist or not executable or cannot be trusted"},
  };
  size_t refusals = 0;
  for (const Case& c : cases) {
    configure(c.cli, c.keys);
    m_handler->invokeNotificationCli({}, {}, {}, {"a", "b"});
    const std::vector<std::string> refused = events(601);
    ASSERT_EQ(++refusals, refused.size()) << c.cli;
    EXPECT_NE(std::string::npos, refused.back().find(c.reason)) << refused.back();
  }
  EXPECT_TRUE(logged("INFO newRemovedList: a,b"));
  EXPECT_TRUE(m_world->runs(NOTIFY).empty());
  EXPECT_TRUE(m_world->runs(NOTIFY_GW).empty());
  EXPECT_TRUE(events(600).empty());
}

TEST_F(LocalAcctNotify, NothingToTellOrNoCommandStartsNothing) {
  m_handler->invokeNotificationCli({}, {}, {}, {});
  EXPECT_TRUE(logged("DEBUG There is no any change for local user, do nothing."));
  configure("", "");
  m_handler->invokeNotificationCli({"a"}, {}, {}, {});
  EXPECT_TRUE(logged("DEBUG The notification cli is not configured, do nothing."));
  m_schema.zoneObject = object_helper_testing::noObject();
  configure(NOTIFY, "");
  m_handler->invokeNotificationCli({"a"}, {}, {}, {});
  EXPECT_EQ(1u, events(601).size()) << "a zone without a DN";
  EXPECT_TRUE(m_world->runs(NOTIFY).empty());
  EXPECT_TRUE(events(600).empty());
}

}  // namespace
