// The syslog destination: lines reach a real rsyslogd listening on a private
// /dev/log, with the configured facility and the priority of their level.
#include "log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "log_testing.h"
#include "logfile.h"

using log_testing::joined;
using log_testing::loadConfig;
using vorn::Logger;

namespace {

bool haveRsyslogd() { return vorn_test::runCommand("command -v rsyslogd >/dev/null || test -x /usr/sbin/rsyslogd") == 0; }

class SyslogTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
    std::string out =
        vorn_test::commandOutput(std::string(JUVO_TEST_SOURCE_DIR) + "/peers/start-rsyslog.sh " + m_dir.path());
    m_pid = std::atoi(out.c_str());
    ASSERT_GT(m_pid, 0) << "rsyslogd did not start: " << out;
  }

  void TearDown() override {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      // The daemon is not our child: wait for it to be gone.
      for (int i = 0; i < 1000 && ::kill(m_pid, 0) == 0; ++i) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
      }
      ::umount2("/dev", MNT_DETACH);
      ::umount2((m_dir.path() + "/dev-overlay").c_str(), MNT_DETACH);
    }
  }

  // The messages rsyslogd wrote that contain marker, once there are count
  // of them (or after ten seconds, whatever has arrived).
  std::vector<std::string> messages(const std::string& marker, size_t count) {
    std::vector<std::string> found;
    for (int i = 0; i < 1000; ++i) {
      found.clear();
      for (const std::string& line : log_testing::fileLines(m_dir.file("messages")))
        if (line.find(marker) != std::string::npos) found.push_back(line);
      if (found.size() >= count) break;
      struct timespec pause = {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    return found;
  }

  // facility|severity|tag|message as the daemon writes it, for a message
  // of this process.
  static std::string expected(const std::string& facility, const std::string& severity, const std::string& message,
                              bool withPid = true) {
    std::string tag = program_invocation_short_name;
    if (withPid) tag += "[" + std::to_string(::getpid()) + "]";
    return facility + "|" + severity + "|" + tag + ":| " + message;
  }

  vorn_test::TempDir m_dir;
  int m_pid = 0;
};

void writeEveryLevel(const char* marker) {
  vorn::LoggerPtr l = vorn::GetLogger("sys");
  for (int level = Logger::TRACE; level <= Logger::FATAL; ++level)
    l->log(static_cast<Logger::LogLevel>(level), nullptr, 0, nullptr, "%s %d", marker, level);
}

TEST_F(SyslogTest, DefaultFacilityIsAuthAndPriorityFollowsTheLevel) {
  loadConfig("log.sys: TRACE\n");
  EXPECT_FALSE(vorn::theFileLogging().isOpen());
  writeEveryLevel("plain-marker");
  EXPECT_EQ((std::vector<std::string>{
                expected("auth", "debug", "TRACE sys plain-marker 0"),
                expected("auth", "debug", "DEBUG sys plain-marker 1"),
                expected("auth", "debug", "DIAG  sys plain-marker 2"),
                expected("auth", "info", "INFO  sys plain-marker 3"),
                expected("auth", "warning", "WARN  sys plain-marker 4"),
                expected("auth", "err", "ERROR sys plain-marker 5"),
                expected("auth", "emerg", "FATAL sys plain-marker 6"),
            }),
            messages("plain-marker", 7));
}

TEST_F(SyslogTest, ConfiguredFacility) {
  loadConfig("logger.facility.*: local3\nlogger.facility.net: daemon\n");
  VORN_LOG(vorn::GetLogger("sys"), Logger::WARN, "facility-marker all");
  VORN_LOG(vorn::GetLogger("net.dns"), Logger::INFO, "facility-marker net");
  EXPECT_EQ((std::vector<std::string>{
                expected("local3", "warning", "WARN  sys facility-marker all"),
                expected("daemon", "info", "INFO  net.dns facility-marker net"),
            }),
            messages("facility-marker", 2));
}

TEST_F(SyslogTest, OpenlogOffLeavesTheConnectionToTheSystem) {
  loadConfig(std::string("logger.openlog.") + program_invocation_short_name + ": No\n");
  VORN_LOG(vorn::GetLogger("sys"), Logger::INFO, "openlog-marker");
  // Without our own openlog there is no process id in the tag.
  EXPECT_EQ((std::vector<std::string>{expected("auth", "info", "INFO  sys openlog-marker", false)}),
            messages("openlog-marker", 1));
}

TEST_F(SyslogTest, UnopenableLogFileIsReportedToSyslog) {
  loadConfig("logger.destination: /var/log/no/such/dir/x.log\n");
  VORN_LOG(vorn::GetLogger("sys"), Logger::INFO, "fallback-marker");
  std::vector<std::string> got = messages("x.log", 1);
  EXPECT_EQ((std::vector<std::string>{
                expected("auth", "err", "Could not open /var/log/no/such/dir/x.log: No such file or directory")}),
            got);
  EXPECT_EQ((std::vector<std::string>{expected("auth", "info", "INFO  sys fallback-marker")}),
            messages("fallback-marker", 1));
}

}  // namespace
