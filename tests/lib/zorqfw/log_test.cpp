// ZLog: the file line, the cuts, the levels and the status codes; syslog
// lines read back from a private rsyslogd.
#include "lib/zorqfw/include/log.h"

#include <regex>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/syslog_testing.h"
#include "support/testenv.h"

namespace {

// Checks the ZLog functions against a scratch file, with opens that are refused, and against a
// private rsyslogd. ZLogFileTest writes an empty log file before each test, because OpenFileLog
// does not create one, and reads it back once the handle is closed. ZLogSyslogTest starts its own
// daemon and compares lines of facility, severity, tag and text. The tests that write to a log
// open a handle, adjust the level where needed, write, close and then read what arrived.
class ZLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { vorn_test::writeFile(m_path, "", 0644); }
  std::vector<std::string> lines() const { return log_testing::fileLines(m_path); }
  vorn_test::TempDir m_dir;
  // Built from m_dir, so it must stay declared after it.
  std::string m_path = m_dir.file("zlog.log");
};

TEST_F(ZLogFileTest, LineCarriesTimeIdentityPidAndLevel) {
  int err = -1;
  ZLogHandle log = OpenFileLog("evq", m_path.c_str(), &err);
  ASSERT_NE(nullptr, log);
  EXPECT_EQ(ZLOG_OK, err);
  EXPECT_EQ(ZLOG_OK, ZLogWrite(log, ZLOG_LEVEL_WARNING, "disk %d%% full", 93));
  ZLogClose(log);
  ASSERT_EQ(1u, lines().size());
  // The pattern must match the whole line, with a day padded by a blank or a zero. The doubled
  // percent sign in the format arrives as one.
  EXPECT_TRUE(std::regex_match(lines()[0], std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} evq\\[" +
                                                      std::to_string(::getpid()) + "\\] WARNING: disk 93% full")))
      << lines()[0];
}

TEST_F(ZLogFileTest, LevelsThresholdAndNames) {
  // A null identity is written as "unkown", and a null error pointer is allowed.
  ZLogHandle log = OpenFileLog(nullptr, m_path.c_str(), nullptr);
  ASSERT_NE(nullptr, log);
  // The setter returns the level that was in force before, which shows that a new handle starts at
  // INFO.
  EXPECT_EQ(ZLOG_LEVEL_INFO, ZLogSetLevel(log, ZLOG_LEVEL_WARNING));
  ZLogWrite(log, ZLOG_LEVEL_INFO, "below");
  ZLogWrite(log, ZLOG_LEVEL_ERROR, "error");
  // 6 is out of range: the level in force is returned and stays, as the next call confirms.
  EXPECT_EQ(ZLOG_LEVEL_WARNING, ZLogSetLevel(log, 6)) << "refused";
  EXPECT_EQ(ZLOG_LEVEL_WARNING, ZLogSetLevel(log, ZLOG_LEVEL_INFO));
  EXPECT_FALSE(ZLogIsLevelEnabled(log, 7));
  EXPECT_FALSE(ZLogIsLevelEnabled(log, ZLOG_LEVEL_DEBUG));
  EXPECT_TRUE(ZLogIsLevelEnabled(log, ZLOG_LEVEL_FATAL));
  // Level 7 is not reported as enabled, yet the write goes through as INFO.
  ZLogWrite(log, 7, "seven");
  ZLogClose(log);
  std::vector<std::string> got = lines();
  // "below" was dropped by the WARNING threshold, which leaves "error" and "seven".
  ASSERT_EQ(2u, got.size());
  EXPECT_NE(std::string::npos, got[0].find(" unkown[" + std::to_string(::getpid()) + "] ERROR: error"));
  EXPECT_NE(std::string::npos, got[1].find("] INFO: seven")) << "a level above 5 is written as INFO";
  // A null handle is accepted throughout: 2 from the setter, false for enabled and 0 from the
  // write.
  EXPECT_EQ(2u, ZLogSetLevel(nullptr, 0));
  EXPECT_FALSE(ZLogIsLevelEnabled(nullptr, ZLOG_LEVEL_FATAL));
  EXPECT_EQ(0, ZLogWrite(nullptr, ZLOG_LEVEL_FATAL, "nothing"));
}

TEST_F(ZLogFileTest, MessageIsCutAt1022Characters) {
  ZLogHandle log = OpenFileLog("cut", m_path.c_str(), nullptr);
  ASSERT_NE(nullptr, log);
  ZLogWrite(log, ZLOG_LEVEL_INFO, "%s", std::string(5000, 'a').c_str());
  // Exactly 1022 characters pass uncut. The time, identity and level in front do not count towards
  // this limit.
  ZLogWrite(log, ZLOG_LEVEL_INFO, "%s", std::string(1022, 'b').c_str());
  ZLogClose(log);
  std::vector<std::string> got = lines();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(std::string(1022, 'a'), got[0].substr(got[0].find("INFO: ") + 6));
  EXPECT_EQ(std::string(1022, 'b'), got[1].substr(got[1].find("INFO: ") + 6));
}

TEST(ZLogOpen, StatusCodesAndTheirTexts) {
  int err = -1;
  EXPECT_EQ(nullptr, OpenFileLog("x", "relative/zlog.log", &err));
  EXPECT_EQ(ZLOG_ERR_NOT_ABSOLUTE, err);
  EXPECT_EQ(nullptr, OpenFileLog("x", nullptr, &err));
  EXPECT_EQ(ZLOG_ERR_NOT_ABSOLUTE, err);
  EXPECT_EQ(nullptr, OpenFileLog("x", "/nonexistent-dir/zlog.log", &err));
  EXPECT_EQ(ZLOG_ERR_ERRNO, err) << "the file is never created";
  EXPECT_STREQ("An absolute pathname was not given", ZLogErr2Str(100));
  EXPECT_STREQ("Out of memory", ZLogErr2Str(101));
  EXPECT_STREQ("Refer to errno for details", ZLogErr2Str(102));
  // Only 100 to 102 have a text; success and the next higher code give null.
  EXPECT_EQ(nullptr, ZLogErr2Str(0));
  EXPECT_EQ(nullptr, ZLogErr2Str(103));
  ZLogHandle null = OpenDefaultNullLog(&err);
  ASSERT_NE(nullptr, null);
  EXPECT_EQ(ZLOG_OK, err);
  // The null log reports INFO as enabled, although its writes return 0.
  EXPECT_TRUE(ZLogIsLevelEnabled(null, ZLOG_LEVEL_INFO));
  EXPECT_EQ(0, ZLogWrite(null, ZLOG_LEVEL_FATAL, "nowhere"));
  ZLogClose(null);
  ZLogClose(nullptr);
}

class ZLogSyslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!syslog_testing::haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
    std::string out;
    ASSERT_TRUE(m_syslog.start(m_dir.path(), &out)) << "rsyslogd did not start: " << out;
  }
  // gtest calls this even after SetUp skipped or failed, so stop() can meet a daemon that was
  // never started.
  void TearDown() override { m_syslog.stop(); }
  std::string tag(const std::string& identity) const { return identity + "[" + std::to_string(::getpid()) + "]:"; }
  vorn_test::TempDir m_dir;
  syslog_testing::RsyslogPeer m_syslog;
};

TEST_F(ZLogSyslogTest, MessagesCarryTheLevelNameAndPriority) {
  ZLogHandle log = OpenSysLog("zlogtest", LOG_AUTH, nullptr);
  ASSERT_NE(nullptr, log);
  // The default level INFO would drop the TRACE message below.
  ZLogSetLevel(log, ZLOG_LEVEL_TRACE);
  ZLogWrite(log, ZLOG_LEVEL_TRACE, "prio-marker %d", 0);
  ZLogWrite(log, ZLOG_LEVEL_WARNING, "prio-marker %d", 3);
  // The argument holds format directives itself and must arrive as plain text, so a finished
  // message must never serve as a format again.
  ZLogWrite(log, ZLOG_LEVEL_ERROR, "prio-marker %s", "%s%n");
  ZLogWrite(log, ZLOG_LEVEL_FATAL, "prio-marker %d", 5);
  ZLogWrite(log, 9, "prio-marker %d", 9);
  ZLogClose(log);
  EXPECT_EQ((std::vector<std::string>{
                "auth|debug|" + tag("zlogtest") + "| TRACE: prio-marker 0",
                "auth|warning|" + tag("zlogtest") + "| WARNING: prio-marker 3",
                "auth|err|" + tag("zlogtest") + "| ERROR: prio-marker %s%n",
                "auth|emerg|" + tag("zlogtest") + "| FATAL: prio-marker 5",
                "auth|info|" + tag("zlogtest") + "| INFO: prio-marker 9",
            }),
            m_syslog.messages("prio-marker", 5));
}

TEST_F(ZLogSyslogTest, MessageIsCutAt1023CharactersBeforeAndAfterTheLevelName) {
  ZLogHandle log = OpenSysLog("zlogcut", LOG_AUTH, nullptr);
  ASSERT_NE(nullptr, log);
  // After the cut 1007 of the 5000 letters remain: 1023 less 6 for "INFO: " and 10 for the marker.
  ZLogWrite(log, ZLOG_LEVEL_INFO, "cut-marker%s", std::string(5000, 'c').c_str());
  ZLogClose(log);
  std::vector<std::string> got = m_syslog.messages("cut-marker", 1);
  ASSERT_EQ(1u, got.size());
  // "INFO: " and the message, 1023 characters in all.
  EXPECT_EQ("auth|info|" + tag("zlogcut") + "| INFO: cut-marker" + std::string(1023 - 6 - 10, 'c'), got[0]);
}

TEST_F(ZLogSyslogTest, ClosingADefaultHandleLeavesTheOpenedSyslogAlone) {
  ZLogHandle opened = OpenSysLog("zlogfirst", LOG_AUTH, nullptr);
  ZLogHandle plain = OpenDefaultSysLog(nullptr);
  ASSERT_TRUE(opened && plain);
  // The syslog connection is one per process. If this close shut it, the next message would lose
  // the zlogfirst tag and the auth facility.
  ZLogClose(plain);
  ZLogWrite(opened, ZLOG_LEVEL_INFO, "still-open-marker");
  ZLogClose(opened);
  EXPECT_EQ((std::vector<std::string>{"auth|info|" + tag("zlogfirst") + "| INFO: still-open-marker"}),
            m_syslog.messages("still-open-marker", 1));
}

}  // namespace
