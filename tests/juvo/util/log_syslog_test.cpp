// The syslog destination: lines reach a real rsyslogd listening on a private
// /dev/log, with the configured facility and the priority of their level.
#include "juvo/util/include/log.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "juvo/util/include/logfile.h"
#include "support/syslog_testing.h"

using log_testing::joined;
using log_testing::loadConfig;
using vorn::Logger;

namespace {

class SyslogTest : public log_testing::LogTest {
 protected:
  // The fixture of the base class has to be ready before the daemon starts, as the tests load
  // their configuration through it.
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!syslog_testing::haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
    std::string out;
    ASSERT_TRUE(m_syslog.start(m_dir.path(), &out)) << "rsyslogd did not start: " << out;
  }

  // GoogleTest calls TearDown even after a skipped or failed SetUp, so stop() must cope with a
  // daemon that was not started.
  void TearDown() override { m_syslog.stop(); }

  // The messages rsyslogd wrote that contain marker, once there are count
  // of them (or after ten seconds, whatever has arrived).
  std::vector<std::string> messages(const std::string& marker, size_t count) {
    return m_syslog.messages(marker, count);
  }

  // facility|severity|tag|message as the daemon writes it, for a message
  // of this process.
  static std::string expected(const std::string& facility, const std::string& severity, const std::string& message,
                              bool withPid = true) {
    // The C library's name for the running program. With process id 42, message "m", facility auth
    // and severity info the result is "auth|info|name[42]:| m"; the blank before the message is
    // the one that follows the tag.
    std::string tag = program_invocation_short_name;
    if (withPid) tag += "[" + std::to_string(::getpid()) + "]";
    return facility + "|" + severity + "|" + tag + ":| " + message;
  }

  vorn_test::TempDir m_dir;
  syslog_testing::RsyslogPeer m_syslog;  // stopped before the directory goes
};

void writeEveryLevel(const char* marker) {
  vorn::LoggerPtr l = vorn::GetLogger("sys");
  // Relies on the levels being consecutive numbers from TRACE, 0, to FATAL, 6. The number goes
  // into the text, so each message shows which level it was sent with.
  for (int level = Logger::TRACE; level <= Logger::FATAL; ++level)
    l->log(static_cast<Logger::LogLevel>(level), nullptr, 0, nullptr, "%s %d", marker, level);
}

TEST_F(SyslogTest, DefaultFacilityIsAuthAndPriorityFollowsTheLevel) {
  // Lets the levels below INFO through, which the built-in root level would hold back.
  loadConfig("log.sys: TRACE\n");
  EXPECT_FALSE(vorn::theFileLogging().isOpen());
  writeEveryLevel("plain-marker");
  // Syslog has fewer steps at the low end, so TRACE, DEBUG and DIAG all arrive as debug, while the
  // level column in the text still tells them apart.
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
  // The star covers all loggers, and the entry for "net" overrides it for that branch, so
  // "net.dns" logs as daemon.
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
  // The key ends in the name of the running program, so it applies to this test binary whatever it
  // is called.
  loadConfig(std::string("logger.openlog.") + program_invocation_short_name + ": No\n");
  VORN_LOG(vorn::GetLogger("sys"), Logger::INFO, "openlog-marker");
  // Without our own openlog there is no process id in the tag.
  EXPECT_EQ((std::vector<std::string>{expected("auth", "info", "INFO  sys openlog-marker", false)}),
            messages("openlog-marker", 1));
}

TEST_F(SyslogTest, UnopenableLogFileIsReportedToSyslog) {
  loadConfig("logger.destination: /var/log/no/such/dir/x.log\n");
  VORN_LOG(vorn::GetLogger("sys"), Logger::INFO, "fallback-marker");
  // The report carries the path but not the marker, so it is looked up by the file name. The
  // marker line does not contain "x.log" and cannot be caught here.
  std::vector<std::string> got = messages("x.log", 1);
  // The report has neither a level column nor a logger name, unlike a line written through a
  // logger.
  EXPECT_EQ((std::vector<std::string>{
                expected("auth", "err", "Could not open /var/log/no/such/dir/x.log: No such file or directory")}),
            got);
  // After the failed open, ordinary lines go to syslog with their usual facility and priority.
  EXPECT_EQ((std::vector<std::string>{expected("auth", "info", "INFO  sys fallback-marker")}),
            messages("fallback-marker", 1));
}

}  // namespace
