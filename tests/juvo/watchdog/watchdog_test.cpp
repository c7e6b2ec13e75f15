// The watchdog framework with a test subclass: retry time-outs, the restart
// and stop decisions, marker files, and stopping the checker wherever it is.
#include "juvo/watchdog/watchdog.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/lock.h"
#include "support/env_testing.h"
#include "support/log_testing.h"

namespace {

// Thrown by the test subclass's restart and stop to leave the main loop.
struct EndOfRun {
  bool planned;
  bool stopped;
};

std::atomic<long> g_clockNow(100000);
std::atomic<bool> g_stepping(false);

// A clock that moves one second on every reading: a wait of n seconds ends
// after n readings, at once. The checks that must succeed keep the system's
// clock, since their answer comes at once.
time_t steppingClock() { return g_stepping ? g_clockNow.fetch_add(1) : ::time(nullptr); }

class TestWatchdog : public Watchdog {
 public:
  TestWatchdog(int64_t timeout, int64_t maxTimeout, uint32_t retryMax, const char* restartFile = nullptr,
               const char* expireFile = nullptr, const char* stopFile = nullptr)
      : Watchdog(timeout, 0, maxTimeout, retryMax, restartFile, expireFile, stopFile) {
    m_env.setClock(&steppingClock);
  }
  ~TestWatchdog() override { cleanupThread(); }

  void restart(bool planned) override {
    events.push_back(planned ? "restart(planned)" : "restart(failed)");
    throw EndOfRun{planned, false};
  }
  void stop() override {
    events.push_back("stop");
    throw EndOfRun{false, true};
  }
  void expireCache() override { events.push_back("expireCache"); }
  bool ignoreMarkerFileForNow() override { return ignoreMarkers; }
  bool checkRunning() override {
    ++probes;
    return probe ? probe() : true;
  }

  using Watchdog::watchdogMutex;

  std::function<bool()> probe;
  std::atomic<int> probes{0};
  std::vector<std::string> events;
  bool ignoreMarkers = false;

 private:
  // The clock of the timed waits (steppingClock) while the watchdog lives;
  // the destructor stops the checker before it goes.
  env_testing::TestEnv m_env;
};

// Blocks at a cancellation point until the checker is cancelled.
bool blockForever() {
  ::poll(nullptr, 0, -1);
  return true;
}

class WatchdogTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    log_testing::FileLogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("log: TRACE\n");
  }
  void TearDown() override { g_stepping = false; }
  std::vector<std::string> baseLines() const { return messagesOf("watchdog.base"); }
  // The lines of "watchdog.base" that begin with start, from line from on.
  std::vector<std::string> linesWith(const std::string& start, size_t from = 0) const {
    std::vector<std::string> found;
    std::vector<std::string> lines = baseLines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) found.push_back(lines[i]);
    return found;
  }
};

struct TimeoutCase {
  int64_t timeout;
  int64_t maxTimeout;
  std::vector<int64_t> expected;  // retries 0, 1, 2, ...
};

TEST(WatchdogTimeouts, DoubleAndCap) {
  const TimeoutCase cases[] = {
      {30, 300, {30, 60, 120, 240, 300}},
      {200, 300, {200, 300, 300}},
      {-5, 300, {1, 1, 1}},
      {30, 0, {30, 60, 120, 240, 480}},
      {30, -1, {30, 60, 120, 240, 480}},
      {0, 300, {0, 0}},
      {int64_t(1) << 61, 0, {int64_t(1) << 61, int64_t(1) << 62, 1}},
  };
  for (const TimeoutCase& c : cases) {
    TestWatchdog w(c.timeout, c.maxTimeout, 2);
    for (size_t r = 0; r < c.expected.size(); ++r)
      EXPECT_EQ(c.expected[r], w.checkTimeoutFor(static_cast<uint32_t>(r))) << c.timeout << " retry " << r;
  }
}

// A daemon that never answers: every check runs into its time-out (on the
// stepping clock) and the checker is stopped inside the probe each time.
TEST_F(WatchdogTest, FailingCycleUsesDoublingTimeouts) {
  const struct {
    int64_t timeout;
    std::vector<std::string> starts;
  } cases[] = {
      {30,
       {"Start checking if daemon is running (retry=0 timeout=30)...",
        "Start checking if daemon is running (retry=1 timeout=60)...",
        "Start checking if daemon is running (retry=2 timeout=120)..."}},
      {200,
       {"Start checking if daemon is running (retry=0 timeout=200)...",
        "Start checking if daemon is running (retry=1 timeout=300)...",
        "Start checking if daemon is running (retry=2 timeout=300)..."}},
  };
  g_stepping = true;
  for (const auto& c : cases) {
    const size_t from = baseLines().size();
    TestWatchdog w(c.timeout, 300, 2);
    w.probe = blockForever;
    w.setupThread();
    EXPECT_FALSE(w.checkDaemon());
    EXPECT_EQ(c.starts, linesWith("Start checking", from));
    EXPECT_EQ(std::vector<std::string>{"Failed to find the running daemon (after 2 retries)"},
              linesWith("Failed to find", from));
    // Every failed check stopped its checker: two replaced, the last released.
    EXPECT_EQ(2u, linesWith("Finished resetting thread", from).size());
    EXPECT_EQ(1u, linesWith("Finished cleaning up thread", from).size());
  }
}

TEST_F(WatchdogTest, RetryMaximumZeroMakesOneCheck) {
  TestWatchdog w(5, 0, 0);
  w.probe = [] { return false; };
  w.setupThread();
  EXPECT_FALSE(w.checkDaemon());
  EXPECT_EQ(1, w.probes.load());
  EXPECT_EQ(std::vector<std::string>{"Failed to find the running daemon (after 0 retries)"},
            linesWith("Failed to find"));
  EXPECT_EQ(0u, linesWith("Resetting thread").size());
}

TEST_F(WatchdogTest, LaterRetrySucceeds) {
  TestWatchdog w(5, 0, 2);
  w.probe = [&w] { return w.probes.load() >= 2; };
  w.setupThread();
  EXPECT_TRUE(w.checkDaemon());
  EXPECT_EQ(std::vector<std::string>{"Found the running daemon (after 1 retries)"}, linesWith("Found the"));
  // A healthy checker keeps answering.
  EXPECT_TRUE(w.checkDaemon());
  EXPECT_EQ(3, w.probes.load());
  EXPECT_EQ("Found the running daemon", linesWith("Found the").back());
}

TEST_F(WatchdogTest, FailedCycleRestartsUnplanned) {
  TestWatchdog w(1, 0, 1);
  w.probe = [] { return false; };
  try {
    w.run();
    FAIL() << "run returned";
  } catch (const EndOfRun& end) {
    EXPECT_FALSE(end.planned);
  }
  EXPECT_EQ(std::vector<std::string>{"restart(failed)"}, w.events);
  EXPECT_EQ(2, w.probes.load());
}

// The verdict "alive" that arrives after the time-out does not count.
TEST_F(WatchdogTest, LateVerdictDoesNotCount) {
  // Declared before the watchdog: its checker thread may still read it while
  // the watchdog is being destroyed.
  std::atomic<bool> release(false);
  TestWatchdog w(3, 0, 0);
  g_stepping = true;
  w.probe = [&release] {
    while (!release.load()) ::poll(nullptr, 0, 1);
    return true;
  };
  w.setupThread();
  EXPECT_FALSE(w.check(3));
  release = true;
}

// ---- Marker files ----------------------------------------------------------

class MarkerTest : public WatchdogTest {
 protected:
  void SetUp() override {
    WatchdogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_restart = m_dir.file("restart");
    m_expire = m_dir.file("expire");
    m_stop = m_dir.file("stop");
  }
  void touch(const std::string& path) { vorn_test::writeFile(path, "", 0644); }
  bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  std::string m_restart, m_expire, m_stop;
};

TEST_F(MarkerTest, InvalidMarkersAreReportedAndLeft) {
  const std::string target = m_dir.file("target");
  touch(target);
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    int status;
  } cases[] = {
      {"symbolic link", [&](const std::string& p) { ASSERT_EQ(0, ::symlink(target.c_str(), p.c_str())); }, 5},
      {"two hard links", [&](const std::string& p) { ASSERT_EQ(0, ::link(target.c_str(), p.c_str())); }, 6},
      {"world-writable", [&](const std::string& p) { touch(p); ASSERT_EQ(0, ::chmod(p.c_str(), 0666)); }, 3},
      {"owner above 4", [&](const std::string& p) { touch(p); ASSERT_EQ(0, ::chown(p.c_str(), 5, 0)); }, 2},
      {"a directory", [&](const std::string& p) { ASSERT_EQ(0, ::mkdir(p.c_str(), 0755)); }, 9},
  };
  TestWatchdog w(1, 0, 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.file("marker" + std::to_string(n++));
    c.make(path);
    EXPECT_FALSE(w.checkAndDeleteMarkerFile(path.c_str()));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ("Found invalid marker file " + path + " (status=" + std::to_string(c.status) +
                  "), leave it for analysis.",
              baseLines().back());
  }
}

TEST_F(MarkerTest, ValidMarkerIsConsumedOnce) {
  TestWatchdog w(1, 0, 0, m_restart.c_str());
  EXPECT_FALSE(w.checkAndDeleteMarkerFile(nullptr));
  EXPECT_FALSE(w.isPlannedRestart());  // missing: silent
  EXPECT_TRUE(baseLines().empty());
  touch(m_restart);
  w.ignoreMarkers = true;
  EXPECT_FALSE(w.isPlannedRestart());
  EXPECT_TRUE(exists(m_restart));
  w.ignoreMarkers = false;
  EXPECT_TRUE(w.isPlannedRestart());
  EXPECT_FALSE(exists(m_restart));
  EXPECT_FALSE(w.isPlannedRestart());
}

struct LoopCase {
  const char* name;
  bool restart, expire, stop;
  std::vector<std::string> events;
};

TEST_F(MarkerTest, MarkersDecideTheCycle) {
  const LoopCase cases[] = {
      {"restart", true, false, false, {"restart(planned)"}},
      {"restart with expiry", false, true, false, {"expireCache", "restart(planned)"}},
      {"stop with restart", true, false, true, {"stop"}},
      {"stop alone", false, false, true, {"stop"}},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.restart) touch(m_restart);
    if (c.expire) touch(m_expire);
    if (c.stop) touch(m_stop);
    TestWatchdog w(1, 0, 0, m_restart.c_str(), m_expire.c_str(), m_stop.c_str());
    // Planned restarts make no check; a stop alone follows a healthy check.
    EXPECT_THROW(w.run(), EndOfRun);
    EXPECT_EQ(c.events, w.events);
    EXPECT_EQ(c.restart || c.expire ? 0 : 1, w.probes.load());
    EXPECT_FALSE(exists(m_restart));
    EXPECT_FALSE(exists(m_expire));
    EXPECT_FALSE(exists(m_stop));
  }
}

TEST_F(MarkerTest, NoMarkerPathsMeansChecksOnly) {
  TestWatchdog w(1, 0, 0);
  touch(m_restart);
  w.probe = [&w] { return w.probes.load() < 3; };
  EXPECT_THROW(w.run(), EndOfRun);
  EXPECT_EQ(std::vector<std::string>{"restart(failed)"}, w.events);
  EXPECT_TRUE(exists(m_restart));
}

// ---- Stopping the checker ----------------------------------------------------

// The state letter of a thread of this process in /proc ('S' while it sleeps).
char threadState(pid_t tid) {
  std::string stat = vorn_test::readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string::size_type close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST_F(WatchdogTest, CheckerStoppedInsideTheProbe) {
  TestWatchdog w(1, 0, 0);
  w.probe = blockForever;
  w.setupThread();
  w.resetThread();  // no request yet: the checker waits for one
  w.probe = nullptr;
  EXPECT_TRUE(w.check(5));
  w.probe = blockForever;
  g_stepping = true;
  EXPECT_FALSE(w.check(2));  // stopped in the probe by the next reset
  g_stepping = false;
  w.resetThread();
  w.probe = nullptr;
  EXPECT_TRUE(w.check(5));
}

TEST_F(WatchdogTest, CheckerStoppedWhileWaitingForARequest) {
  TestWatchdog w(1, 0, 0);
  w.setupThread();
  EXPECT_TRUE(w.check(5));
  // The checker answered and waits for the next request.
  w.resetThread();
  EXPECT_TRUE(w.check(5));
  w.cleanupThread();
  EXPECT_EQ(2, w.probes.load());
}

TEST_F(WatchdogTest, CheckerStoppedWhileWaitingForTheWatchdogMutex) {
  // Declared before the watchdog, whose checker thread writes them.
  std::atomic<pid_t> checkerTid(0);
  std::atomic<bool> probed(false);
  TestWatchdog w(1, 0, 0);
  w.probe = [&] {
    checkerTid = static_cast<pid_t>(::syscall(SYS_gettid));
    probed = true;
    return true;
  };
  w.setupThread();
  std::atomic<pid_t> stopperTid(0);
  std::thread stopper;
  {
    vorn::Lock hold(w.watchdogMutex());
    // The verdict cannot be reported while the mutex is held here: the check
    // times out and the checker waits for the mutex.
    g_stepping = true;
    EXPECT_FALSE(w.check(2));
    g_stepping = false;
    ASSERT_TRUE(vorn_test::spinUntil([&] { return probed.load() && threadState(checkerTid) == 'S'; }));
    // A stopper that needs the mutex as well.
    stopper = std::thread([&] {
      stopperTid = static_cast<pid_t>(::syscall(SYS_gettid));
      w.resetThread();
    });
    ASSERT_TRUE(vorn_test::spinUntil([&] { return stopperTid.load() != 0 && threadState(stopperTid) == 'S'; }));
  }
  stopper.join();
  EXPECT_TRUE(w.check(5));
}

}  // namespace
