// wardle as a program: its command line and lock file, and its watch of a
// NIS daemon stand-in registered with Debian's rpcbind, in private network
// and mount namespaces with the flush tool stand-in on an overlay of /usr.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/osport.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

const char* const LOG_FILE = "/var/log/morvex.log";
const char* const FLUSH_TOOL = "/usr/share/morvex/bin/brindle";

// The watchdog settings of the program runs: one-second checks, two retries.
const char* const FAST_WATCH =
    "nisd.startup.delay: 0\n"
    "nisd.watch.check.timeout: 1\n"
    "nisd.watch.check.frequency: 1\n"
    "nisd.watch.retry.max: 2\n"
    "nisd.watch.death.timeout: 3\n";

bool isSubsequence(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& l : lines)
    if (at < wanted.size() && l == wanted[at]) ++at;
  return at == wanted.size();
}

// True while pid names a process that has not ended (zombies count as ended).
bool alive(pid_t pid) {
  std::string stat = vorn_test::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::string::size_type close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class WardleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/run", "/etc/morvex", "/var/log"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    // The flush tool stand-in on an overlay of /usr (upper layer on a tmpfs).
    ASSERT_TRUE(m_mounts.overlay("/usr", m_dir.file("usr-overlay"), &err)) << err;
    ASSERT_EQ(0, vorn_test::runCommand(std::string("mkdir -p /usr/share/morvex/bin && cp ") + BRINDLE_STANDIN +
                                       " " + FLUSH_TOOL + " && chmod 755 " + FLUSH_TOOL));
    m_record = m_dir.file("brindle.record");
    m_restartPidFile = m_dir.file("nivaro-restarted.pid");
    configure("");
  }

  void TearDown() override {
    for (pid_t pid : m_processes) ::kill(pid, SIGKILL);
    for (pid_t pid : m_processes) ::waitpid(pid, nullptr, WNOHANG);
    const std::string restarted = vorn_test::readFile(m_restartPidFile);
    if (!restarted.empty()) ::kill(std::atoi(restarted.c_str()), SIGKILL);
    m_mounts.undo();  // the overlay of /usr goes before the scratch directory
  }

  void configure(const std::string& keys) {
    vorn_test::writeFile("/etc/morvex/morvex.conf",
                         "logger.destination: file\nlogger.file.flush.frequency: 1\nlog: TRACE\n" + keys);
  }

  // The environment of the flush tool stand-in, then the program and args.
  std::string commandLine(const std::string& args) const {
    return "env BRINDLE_RECORD=" + m_record + " NIVARO_STANDIN=" + NIVARO_STANDIN +
           " NIVARO_RESTART_PIDFILE=" + m_restartPidFile + " " + WARDLE_PROGRAM + " " + args;
  }

  // Runs the program to its end: its exit status.
  int runWardle(const std::string& args, const std::string& prefix = "") {
    return vorn_test::runCommand(prefix + commandLine(args) + " </dev/null >/dev/null 2>>" + errors());
  }

  // The program's error output (sanitizer reports among them).
  std::string errors() const { return m_dir.file("wardle.err"); }

  // Starts the program in the background; its pid.
  pid_t startWardle(const std::string& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + commandLine(args) + " </dev/null >/dev/null 2>&1").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    m_processes.push_back(pid);
    return pid;
  }

  // Starts rpcbind in the foreground mode as a child; false when it does not answer.
  bool startRpcbind() {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/usr/sbin/rpcbind", "rpcbind", "-f", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    m_processes.push_back(pid);
    for (int i = 0; i < 200; ++i) {
      if (vorn_test::runCommand("rpcinfo -p 127.0.0.1 >/dev/null 2>&1") == 0) return true;
      ::usleep(20000);
    }
    return false;
  }

  // Starts the daemon stand-in detached (a new session); its pid once it is
  // registered, 0 when it does not come up.
  pid_t startNivaro(bool ignoreAbort, const std::string& pidFile) {
    ::unlink(pidFile.c_str());
    vorn_test::runCommand(std::string("setsid ") + NIVARO_STANDIN + " " + pidFile +
                          (ignoreAbort ? " --ignore-abort" : "") + " </dev/null >/dev/null 2>&1 &");
    if (!vorn_test::spinUntil([&] { return vorn_test::readFile(pidFile).find('\n') != std::string::npos; }))
      return 0;
    pid_t pid = std::atoi(vorn_test::readFile(pidFile).c_str());
    return pid;
  }

  std::vector<std::string> lines(const std::string& logger) const {
    return log_testing::loggerLines(logger, LOG_FILE);
  }
  bool logged(const std::string& logger, const std::string& line) const {
    return log_testing::contains(lines(logger), line);
  }
  // Waits until the logger wrote line.
  bool waitForLine(const std::string& logger, const std::string& line) const {
    return vorn_test::spinUntil([&] { return logged(logger, line); });
  }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
  std::string m_record;
  std::string m_restartPidFile;
  std::vector<pid_t> m_processes;
};

// ---- Command line and lock file ----------------------------------------------

TEST_F(WardleTest, InvalidCommandLinesExitWithOne) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"", "ERROR Watchdog invocation is missing the required pid argument"},
      {"0", "ERROR Invalid pid of '0'"},
      {"abc", "ERROR Invalid pid of 'abc'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(1, runWardle(c.args));
    EXPECT_TRUE(logged("watchdog.nis", c.line)) << log_testing::joined(lines("watchdog.nis"));
  }
}

// A number outside 1 to the kernel's largest pid is no pid: "-1" and the
// numbers that wrap around to it would otherwise make every process the
// daemon (kill(-1, ...)) and restart the daemon after the failed checks. The
// runs are in a pid namespace of their own, so that a program that took one
// for pid -1 signals nothing outside it.
TEST_F(WardleTest, PidsOutsideTheKernelsRangeAreRefused) {
  configure(FAST_WATCH);
  const std::string inNamespace = "unshare --pid --fork ";
  // Each pid namespace has its own largest pid: read the one of the runs.
  const long long pidMax =
      std::atoll(vorn_test::commandOutput(inNamespace + "cat /proc/sys/kernel/pid_max").c_str());
  ASSERT_GT(pidMax, 0);
  for (const std::string& arg :
       {std::string("-1"), std::string("4294967295"), std::string("99999999999999999999"),
        std::string("-4294967295"), std::to_string(pidMax + 1)}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(1, runWardle(arg, inNamespace));
    EXPECT_TRUE(logged("watchdog.nis", "ERROR Invalid pid of '" + arg + "'"))
        << log_testing::joined(lines("watchdog.nis"));
    EXPECT_EQ("", vorn_test::readFile(m_record)) << "the flush tool ran";
    // A daemon that a wrongly run flush tool started wrote a pid of the
    // namespace and ended with it: the fixture must not signal that pid.
    ::unlink(m_restartPidFile.c_str());
  }
}

TEST_F(WardleTest, PidAndFurtherArguments) {
  configure("nisd.startup.delay: 600\n");
  const struct {
    std::string args;
    std::string line;
  } cases[] = {
      {"123abc", "DEBUG Starting watchdog on nivaro pid = 123, args = ''"},
      {std::to_string(::getpid()) + " -x y",
       "DEBUG Starting watchdog on nivaro pid = " + std::to_string(::getpid()) + ", args = ' -x y'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    pid_t pid = startWardle(c.args);
    EXPECT_TRUE(waitForLine("watchdog.nis", c.line)) << log_testing::joined(lines("watchdog.nis"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

TEST_F(WardleTest, RefusesToRunAsNobody) {
  vorn_test::writeFile(LOG_FILE, "", 0666);
  EXPECT_EQ(1, runWardle("123", "setpriv --reuid=65534 --regid=65534 --clear-groups "));
  EXPECT_TRUE(logged("watchdog.nis",
                     "ERROR Watchdog was invoked by uid 65534.  The watchdog must be invoked by root. "))
      << vorn_test::readFile(LOG_FILE);
}

TEST_F(WardleTest, SecondWatchdogKillsTheFirstAndTakesTheLock) {
  configure("nisd.startup.delay: 600\n");
  const std::string self = std::to_string(::getpid());
  pid_t first = startWardle(self);
  ASSERT_TRUE(waitForLine("watchdog.nis", "DEBUG Starting watchdog on nivaro pid = " + self + ", args = ''"));
  pid_t second = startWardle(self + " second");
  EXPECT_TRUE(waitForLine("watchdog.nis", "WARN Killing existing wardle process " + std::to_string(first)));
  int status = 0;
  ASSERT_EQ(first, ::waitpid(first, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(waitForLine("watchdog.nis", "DEBUG Starting watchdog on nivaro pid = " + self + ", args = ' second'"));
  int holder = 0;
  int fd = ZavLock("/var/run/wardle.lock", &holder);
  EXPECT_EQ(second, holder);
  if (fd >= 0) ::close(fd);
  EXPECT_FALSE(logged("watchdog.nis", "ERROR lock still held by " + std::to_string(first) +
                                          ".  There may be multiple watchdogs..."));
}

// ---- The watch over rpcbind ------------------------------------------------------

class WardleWatchTest : public WardleTest {
 protected:
  void SetUp() override {
    WardleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REQUIRE_NETNS(m_netns);
    if (::access("/usr/sbin/rpcbind", X_OK) != 0) GTEST_SKIP() << "rpcbind is not installed";
    ASSERT_TRUE(startRpcbind()) << "rpcbind -f did not answer on 127.0.0.1";
    configure(FAST_WATCH);
  }
  void TearDown() override {
    WardleTest::TearDown();
    for (pid_t pid : m_daemons) ::kill(pid, SIGKILL);
  }
  pid_t daemon(bool ignoreAbort) {
    pid_t pid = startNivaro(ignoreAbort, m_dir.file("nivaro.pid"));
    if (pid > 0) m_daemons.push_back(pid);
    return pid;
  }
  // The flush tool's record as it is now. The program spawns the tool and
  // does not wait for it: after the program's end, a run the tool has not
  // recorded yet is missing.
  std::string brindleRuns() const { return vorn_test::readFile(m_record); }
  // The record once the flush tool has run (it appears whole); empty when
  // it does not appear.
  std::string brindleRun() const {
    std::string record;
    vorn_test::spinUntil([&] { return !(record = brindleRuns()).empty(); });
    return record;
  }
  // The pid of the daemon that the flush tool started, once it wrote it; 0
  // when it does not appear.
  pid_t restartedDaemon() const {
    std::string pid;
    vorn_test::spinUntil([&] { return !(pid = vorn_test::readFile(m_restartPidFile)).empty(); });
    return std::atoi(pid.c_str());
  }
  bool newDaemonAnswers() {
    if (restartedDaemon() == 0) return false;
    std::string out;
    vorn_test::spinUntil([&] {
      out = vorn_test::commandOutput("rpcinfo -u 127.0.0.1 100004 2 2>&1");
      return out.find("ready and waiting") != std::string::npos;
    });
    return out == "program 100004 version 2 ready and waiting\n";
  }

  const std::vector<std::string> failingCycle = {
      "DEBUG Start checking if daemon is running (retry=0 timeout=1)...",
      "DEBUG Start checking if daemon is running (retry=1 timeout=2)...",
      "DEBUG Start checking if daemon is running (retry=2 timeout=4)...",
      "ERROR Failed to find the running daemon (after 2 retries)",
  };
  net_testing::PrivateNetns m_netns;
  std::vector<pid_t> m_daemons;
};

TEST_F(WardleWatchTest, HealthyDaemonIsLeftAlone) {
  pid_t nivaro = daemon(false);
  ASSERT_GT(nivaro, 0);
  pid_t wardle = startWardle(std::to_string(nivaro));
  EXPECT_TRUE(waitForLine("watchdog.nis", "DEBUG nivaro is running and responses to rpc call"))
      << log_testing::joined(lines("watchdog.nis"));
  ::kill(wardle, SIGKILL);
  ::waitpid(wardle, nullptr, 0);
  EXPECT_TRUE(alive(nivaro));
  EXPECT_EQ("", brindleRuns());
  EXPECT_FALSE(logged("watchdog.nis", "INFO restarting nivaro"));
}

TEST_F(WardleWatchTest, SilentDaemonIsAbortedAndRestarted) {
  pid_t nivaro = daemon(false);
  ASSERT_GT(nivaro, 0);
  ::kill(nivaro, SIGUSR1);
  // The checker is stopped inside the RPC client's own 25-second wait.
  EXPECT_EQ(0, runWardle(std::to_string(nivaro))) << vorn_test::readFile(errors());
  EXPECT_TRUE(isSubsequence(lines("watchdog.base"), failingCycle)) << log_testing::joined(lines("watchdog.base"));
  EXPECT_TRUE(isSubsequence(lines("watchdog.nis"), {"DEBUG signalling nivaro[" + std::to_string(nivaro) +
                                                        "] with SIGABRT",
                                                    "INFO restarting nivaro", "DEBUG exiting"}))
      << log_testing::joined(lines("watchdog.nis"));
  EXPECT_FALSE(alive(nivaro));
  EXPECT_EQ("-r\n", brindleRun());
  EXPECT_TRUE(newDaemonAnswers());
}

TEST_F(WardleWatchTest, DaemonIgnoringAbortIsWaitedForThenRestarted) {
  pid_t nivaro = daemon(true);
  ASSERT_GT(nivaro, 0);
  ::kill(nivaro, SIGUSR1);
  EXPECT_EQ(0, runWardle(std::to_string(nivaro))) << vorn_test::readFile(errors());
  EXPECT_TRUE(isSubsequence(lines("watchdog.nis"), {"DEBUG signalling nivaro[" + std::to_string(nivaro) +
                                                        "] with SIGABRT",
                                                    "INFO restarting nivaro"}));
  EXPECT_TRUE(alive(nivaro));  // it survived the signal and the death time-out
  EXPECT_EQ("-r\n", brindleRun());
  EXPECT_GT(restartedDaemon(), 0);  // started by the flush tool; the fixture ends it
}

TEST_F(WardleWatchTest, KilledDaemonStillRegisteredIsNotWaitedFor) {
  pid_t nivaro = daemon(false);
  ASSERT_GT(nivaro, 0);
  ::kill(nivaro, SIGKILL);
  ASSERT_TRUE(vorn_test::spinUntil([&] { return !alive(nivaro); }));
  EXPECT_EQ(0, runWardle(std::to_string(nivaro))) << vorn_test::readFile(errors());
  EXPECT_TRUE(logged("watchdog.nis", "ERROR nivaro is not running properly (return code 4: RPC: Unable to receive)"))
      << log_testing::joined(lines("watchdog.nis"));
  EXPECT_TRUE(isSubsequence(lines("watchdog.base"), failingCycle));
  EXPECT_FALSE(logged("watchdog.nis", "DEBUG signalling nivaro[" + std::to_string(nivaro) + "] with SIGABRT"));
  EXPECT_TRUE(logged("watchdog.nis", "INFO restarting nivaro"));
  EXPECT_EQ("-r\n", brindleRun());
  EXPECT_TRUE(newDaemonAnswers());
}

TEST_F(WardleWatchTest, RetryMaximumSetting) {
  const struct {
    const char* value;
    const char* failed;
  } cases[] = {
      {"", "ERROR Failed to find the running daemon (after 2 retries)"},
      {"0x3", "ERROR Failed to find the running daemon (after 3 retries)"},
      {"010", "ERROR Failed to find the running daemon (after 8 retries)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    configure(std::string("nisd.startup.delay: 0\nnisd.watch.check.timeout: 1\nnisd.watch.check.frequency: 1\n"
                          "nisd.watch.retry.max: ") +
              c.value + "\n");
    ::unlink(LOG_FILE);
    pid_t nivaro = daemon(false);
    ASSERT_GT(nivaro, 0);
    ::kill(nivaro, SIGKILL);
    ASSERT_TRUE(vorn_test::spinUntil([&] { return !alive(nivaro); }));
    EXPECT_EQ(0, runWardle(std::to_string(nivaro)));
    EXPECT_TRUE(logged("watchdog.base", c.failed)) << log_testing::joined(lines("watchdog.base"));
    const pid_t restarted = restartedDaemon();
    if (restarted > 0) ::kill(restarted, SIGKILL);
    ::unlink(m_restartPidFile.c_str());
  }
}

// The daemon's pid taken over by another process (in a private pid
// namespace, whose next pid can be set): that process is never signalled.
TEST_F(WardleWatchTest, ReusedPidIsLeftAlone) {
  const std::string script = m_dir.file("reuse.sh");
  const std::string pidFile = m_dir.file("nivaro.pid");
  vorn_test::writeFile(script,
                       "set -u\n"
                       "setsid \"$NIVARO\" \"$PIDFILE\" </dev/null >/dev/null 2>&1 & n=$!\n"
                       "while [ ! -s \"$PIDFILE\" ]; do sleep 0.05; done\n"
                       "$WARDLE $n </dev/null >/dev/null 2>&1 & w=$!\n"
                       "until grep -q 'Starting watchdog on nivaro pid' /var/log/morvex.log 2>/dev/null; do\n"
                       "  sleep 0.05; done\n"
                       "kill -9 $n; wait $n 2>/dev/null\n"
                       "echo $((n - 1)) >/proc/sys/kernel/ns_last_pid\n"
                       "sleep 60 & q=$!\n"
                       "wait $w; rc=$?\n"
                       // The namespace's processes end with this script: a
                       // flush tool the program started must have recorded
                       // its run first.
                       "if grep -q ' restarting nivaro$' /var/log/morvex.log; then i=0\n"
                       "  while [ ! -s \"$RECORD\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done; fi\n"
                       "if kill -0 $q 2>/dev/null; then alive=yes; else alive=no; fi\n"
                       "kill $q 2>/dev/null\n"
                       "echo \"daemon=$n other=$q wardle=$rc alive=$alive\"\n",
                       0755);
  const std::string out = vorn_test::commandOutput(
      "env NIVARO=" + std::string(NIVARO_STANDIN) + " PIDFILE=" + pidFile + " RECORD=" + m_record + " WARDLE='" +
      commandLine("") + "' unshare -p -f --mount-proc sh " + script + " 2>&1");
  // A daemon the flush tool started there wrote a pid of the namespace, and
  // ended with it: the fixture must not signal that pid outside.
  ::unlink(m_restartPidFile.c_str());
  int daemonPid = 0, otherPid = 0, status = -1;
  char alive[8] = "";
  ASSERT_EQ(4, std::sscanf(out.c_str(), "daemon=%d other=%d wardle=%d alive=%7s", &daemonPid, &otherPid, &status,
                           alive))
      << out;
  if (daemonPid != otherPid) GTEST_SKIP() << "the pid was not taken over: " << out;
  EXPECT_EQ(0, status);
  EXPECT_STREQ("yes", alive);
  EXPECT_FALSE(logged("watchdog.nis", "DEBUG signalling nivaro[" + std::to_string(daemonPid) + "] with SIGABRT"));
  EXPECT_TRUE(logged("watchdog.nis", "INFO restarting nivaro"));
  EXPECT_EQ("-r\n", brindleRun());
}

}  // namespace
