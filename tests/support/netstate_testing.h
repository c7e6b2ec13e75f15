// Helpers of the DC-locator tests: private /etc/morvex, /var/morvex and
// /var/log with the locator's loggers writing to the test log, a fake agent
// registered for the agent-present branches, and DC records to put in the
// cache.
#ifndef TESTS_SUPPORT_NETSTATE_TESTING_H_
#define TESTS_SUPPORT_NETSTATE_TESTING_H_

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace netstate_testing {

// Every DC-locator logger at TRACE into the test log.
inline std::string locatorConfig(const std::string& extra = "") {
  return log_testing::fileConfig("log.network.state: TRACE\nlog.dns.siteinfo: TRACE\nlog.base.adsettime: TRACE\n"
                                 "log.net.trace: TRACE\n" +
                                 extra);
}

class LocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    // The tests' own threads share the locator's maps: the locks must be real.
    Thread::setThreadsActive(true);
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"})
      ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    config("");
  }
  void TearDown() override { Thread::setThreadsActive(false); }

  // Rewrites the configuration (with the locator's log levels) and reloads it.
  void config(const std::string& extra) { log_testing::loadConfig(locatorConfig(extra)); }
  std::vector<std::string> lines(const char* logger = "network.state") { return log_testing::loggerLines(logger); }
  bool logged(const std::string& line, const char* logger = "network.state") {
    return log_testing::contains(lines(logger), line);
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
};

// An up record with the given flags, stored in the DC cache.
inline vorn::DCInfoPtr cachedDC(const std::string& name, int32_t flags, bool up = true, const std::string& address = "",
                                time_t sniffed = 0) {
  vorn::DCInfoPtr r(new vorn::DCInfo);
  r->name = name;
  r->up = up;
  r->dsFlags = flags;
  r->address = address;
  r->sniffed = sniffed ? sniffed : ::time(nullptr);
  vorn::Lock lock(NetworkState::mutex());
  UpdateDCInfo(r);
  return r;
}

// A peer process started in the background (in the calling thread's
// network namespace) and killed by its pid when the object goes.
class Background {
 public:
  Background(const vorn_test::TempDir& dir, const std::string& name, const std::string& command)
      : m_pidFile(dir.file(name + ".pid")), m_outFile(dir.file(name + ".out")) {
    m_started = vorn_test::runCommand(command + " >" + m_outFile + " 2>&1 & echo $! >" + m_pidFile) == 0;
  }
  // Until the program is gone (10 s at most): a server that still answers
  // for a moment after its stop would make a test of its absence race.
  ~Background() {
    vorn_test::runCommand("p=$(cat " + m_pidFile + " 2>/dev/null) && [ -n \"$p\" ] && kill $p 2>/dev/null && "
                          "for i in $(seq 200); do kill -0 $p 2>/dev/null || break; sleep 0.05; done");
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return m_started; }
  std::string output() const { return vorn_test::readFile(m_outFile); }

 private:
  std::string m_pidFile;
  std::string m_outFile;
  bool m_started = false;
};

// Starts "chronyd -x -d -f conf" as the Background name (held in out) until
// ready() holds within 10 s of a start. Under load chronyd now and then fails
// to open its server socket and runs on without it, so such a start is made
// again, up to three times. False when it never became ready; out then holds
// the last attempt (for its output).
template <typename Ready>
bool startChronyd(const vorn_test::TempDir& dir, const std::string& name, const std::string& conf,
                  std::unique_ptr<Background>& out, Ready ready) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    out.reset();
    out.reset(new Background(dir, name, "/usr/sbin/chronyd -x -d -f " + conf));
    if (!out->started()) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return false;
}

// A peer script started with a private state directory; stopped at the end.
class PeerScript {
 public:
  PeerScript(const std::string& script, const std::string& environment, const vorn_test::TempDir& dir)
      : m_command(environment + " " + std::string(JUVO_TEST_SOURCE_DIR) + "/peers/" + script) {
    m_rc = vorn_test::runCommand(m_command + " start >" + dir.file("env") + " 2>" + dir.file("log"));
    m_log = vorn_test::readFile(dir.file("log"));
    if (m_log.size() > 1500) m_log = m_log.substr(m_log.size() - 1500);
  }
  ~PeerScript() { vorn_test::runCommand(m_command + " stop >/dev/null 2>&1"); }
  bool started() const { return m_rc == 0; }
  const std::string& log() const { return m_log; }

 private:
  std::string m_command;
  int m_rc;
  std::string m_log;
};

inline bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace netstate_testing

#endif  // TESTS_SUPPORT_NETSTATE_TESTING_H_
