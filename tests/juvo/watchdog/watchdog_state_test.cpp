// The timed wait of the watchdog handshake, driven by a scripted clock: the
// wait never lasts longer than the test's own steps.
#include "juvo/watchdog/watchdog_state.h"

#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/thread.h"
#include "support/env_testing.h"
#include "support/log_testing.h"

namespace {

// One reading of the scripted clock; with answer set, the checker's verdict
// "running" is given just before the reading is returned.
struct Tick {
  time_t when;
  bool answer;
};

struct Script {
  WatchdogState* state = nullptr;
  std::vector<Tick> ticks;
  size_t next = 0;
};

Script* g_script = nullptr;

// The scripted clock: each call takes the next tick (the last one repeats).
time_t scriptedClock() {
  Script& s = *g_script;
  const Tick& tick = s.ticks[s.next < s.ticks.size() ? s.next : s.ticks.size() - 1];
  if (s.next < s.ticks.size()) ++s.next;
  // The waiting thread holds the state's recursive mutex: answering from
  // here is an answer that arrives during the wait.
  if (tick.answer) s.state->setDoneChecking(true);
  return tick.when;
}

class WatchdogStateTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    log_testing::FileLogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("log: TRACE\n");
  }
  void TearDown() override { g_script = nullptr; }

  // Runs one timed wait of timeout seconds over the clock readings.
  bool waitWith(int64_t timeout, std::vector<Tick> ticks) {
    WatchdogState state;
    Script script;
    script.state = &state;
    script.ticks = std::move(ticks);
    g_script = &script;
    env_testing::TestEnv env;
    env.setClock(&scriptedClock);
    state.setReadyToCheck();
    bool done = state.waitDoneChecking(timeout);
    m_running = state.isRunning();
    m_readings = script.next;
    return done;
  }

  std::vector<std::string> stateLines() const { return messagesOf("watchdog.state"); }
  // A Thread object switches the library's locking on, as in a watchdog.
  Thread m_lockingOn;
  bool m_running = false;
  size_t m_readings = 0;
};

struct WaitCase {
  const char* name;
  int64_t timeout;
  std::vector<Tick> ticks;
  bool done;
  const char* lastLine;
};

TEST_F(WatchdogStateTest, TimedWaitFollowsTheClock) {
  const WaitCase cases[] = {
      {"answer within the time-out", 10, {{1000, false}, {1003, true}, {1004, false}}, true,
       "Checking is done in 4 seconds"},
      {"answer once the time-out has fully elapsed", 10, {{1000, false}, {1010, true}}, false,
       "Checking is timed out (timeout=10)"},
      {"no answer", 10, {{1000, false}, {1005, false}, {1011, false}}, false, "Checking is timed out (timeout=10)"},
      {"clock set back restarts the wait", 10, {{1000, false}, {500, false}, {509, true}, {509, false}}, true,
       "Checking is done in 9 seconds"},
      {"clock forward past twice the time-out restarts", 10,
       {{1000, false}, {1021, false}, {1030, true}, {1030, false}}, true, "Checking is done in 9 seconds"},
      {"clock forward by exactly twice the time-out is a time-out", 10, {{1000, false}, {1020, false}}, false,
       "Checking is timed out (timeout=10)"},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.done, waitWith(c.timeout, c.ticks));
    std::vector<std::string> lines = stateLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.lastLine, lines.back());
  }
}

TEST_F(WatchdogStateTest, AnswerBeforeTheWaitNeedsNoWake) {
  Thread lockingOn;
  WatchdogState state;
  Script script;
  script.state = &state;
  script.ticks = {{1000, false}};
  g_script = &script;
  env_testing::TestEnv env;
  env.setClock(&scriptedClock);
  state.setReadyToCheck();
  state.setDoneChecking(false);
  EXPECT_TRUE(state.waitDoneChecking(5));
  EXPECT_FALSE(state.isRunning());
  EXPECT_EQ("Checking is done in 0 seconds", stateLines().back());
}

TEST_F(WatchdogStateTest, HandshakeLinesAndReset) {
  WatchdogState state;
  EXPECT_TRUE(state.isRunning());
  state.setReadyToCheck();
  state.setDoneChecking(false);
  EXPECT_FALSE(state.isRunning());
  state.requestStop();
  EXPECT_TRUE(state.stopRequested());
  EXPECT_FALSE(state.waitReadyToCheck());
  state.reset();
  EXPECT_TRUE(state.isRunning());
  EXPECT_FALSE(state.stopRequested());
  const std::vector<std::string> expected = {
      "Signalling that checking is ready...", "Signalled that checking is ready",
      "Signalling that checking is done...",  "Signalled that checking is done",
      "Waiting for next checking to be ready...", "Resetting state...",
      "Finished resetting state",
  };
  EXPECT_EQ(expected, stateLines());
}

}  // namespace
