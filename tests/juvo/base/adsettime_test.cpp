// SNTP against chronyd (never touching the clock: chronyd -x, and the
// library's clock replaced by a recording fake) and a scripted responder;
// the reply checks and the timestamp conversions.
#include "juvo/base/include/adsettime.h"

#include <arpa/inet.h>
#include <sys/timex.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::Background;
using netstate_testing::LocatorTest;
using vorn::NtpPacket;
using vorn::NtpTimestamp;

TEST(NtpTimestamps, Conversions) {
  struct timeval tv = {1700000000, 500000};
  const NtpTimestamp ts = vorn::ntpFromTimeval(tv);
  EXPECT_EQ(static_cast<uint64_t>(1700000000u + 2208988800u), ts >> 32);
  EXPECT_EQ(0x80000000u, static_cast<uint32_t>(ts));
  const struct timeval back = vorn::timevalFromNtp(ts);
  EXPECT_EQ(1700000000, back.tv_sec);
  EXPECT_EQ(500000, back.tv_usec);
  EXPECT_EQ(999999, vorn::timevalFromNtp(0xFFFFFFFFu).tv_usec);
}

sockaddr_in at(const char* address, uint16_t port) { return net_testing::ipv4(address, port); }

std::string packet(uint8_t first, NtpTimestamp originate, size_t size = 48) {
  std::string p(48, '\0');
  p[0] = static_cast<char>(first);
  for (int i = 0; i < 8; ++i) p[24 + i] = static_cast<char>(originate >> (56 - 8 * i));
  for (int i = 0; i < 8; ++i) p[40 + i] = static_cast<char>(i + 1);
  return p.substr(0, size);
}

TEST(NtpReplies, Checks) {
  const NtpTimestamp sent = 0x1122334455667788ull;
  const sockaddr_in target = at("127.0.0.1", 123);
  struct Case {
    sockaddr_in sender;
    std::string bytes;
    vorn::NtpReplyCheck result;
    const char* why;
  } cases[] = {
      {at("127.0.0.1", 124), packet(0x1C, sent), vorn::NTP_REPLY_WRONG_SENDER,
       "Ignore bad data and retry: sent to 127.0.0.1 port 123, received from 127.0.0.1 port 124"},
      {at("127.0.0.9", 123), packet(0x1C, sent), vorn::NTP_REPLY_WRONG_SENDER,
       "Ignore bad data and retry: sent to 127.0.0.1 port 123, received from 127.0.0.9 port 123"},
      {target, packet(0x1C, sent, 47), vorn::NTP_REPLY_WRONG_SIZE, "Ignore bad data and retry: incorrect packet size 47"},
      {target, packet(0x14, sent), vorn::NTP_REPLY_BAD_VERSION,
       "Ignore bad data and retry: incorrect NPT protocol version from srv"},
      {target, packet(0x1B, sent), vorn::NTP_REPLY_BAD_MODE,
       "Ignore bad data and retry: incorrect NTP protocol mode from srv"},
      {target, packet(0x1C, sent + 1), vorn::NTP_REPLY_BAD_ORIGINATE,
       "Ignore bad data and retry: incorrect NTP originate timestamp from srv"},
      {target, packet(0xDC, sent), vorn::NTP_REPLY_NOT_SYNCHRONIZED,
       "Ignore bad data and retry: NTP server srv not synchronized"},
      {target, packet(0x1C, sent), vorn::NTP_REPLY_OK, ""},
      {target, packet(0x24, sent), vorn::NTP_REPLY_OK, ""},  // version 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NtpPacket p;
    std::string why;
    EXPECT_EQ(c.result, vorn::checkNtpReply(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                            c.sender, target, sent, "srv", p, why));
    EXPECT_EQ(c.why, why);
    if (c.result == vorn::NTP_REPLY_OK) {
      EXPECT_EQ(0x0102030405060708ull, p.transmit);
    }
  }
}

// The environment of the clock while it lives: reads the real time shifted
// by a number of seconds and records what would have been set; never
// changes the machine's clock.
class RecordingClock : public env_testing::TestEnv {
 public:
  explicit RecordingClock(long shift) : m_shift(shift) {}
  int getTimeOfDay(struct timeval* tv) override {
    const int rc = ::gettimeofday(tv, nullptr);
    tv->tv_sec -= m_shift;
    return rc;
  }
  int adjustTime(struct timex* tx) override {
    adjustments.push_back(*tx);
    errno = EPERM;
    return adjustResult;
  }
  int setTimeOfDay(const struct timeval* tv) override {
    steps.push_back(*tv);
    errno = EPERM;
    return setResult;
  }
  std::vector<struct timex> adjustments;
  std::vector<struct timeval> steps;
  int adjustResult = 0;  // TIME_OK
  int setResult = 0;

 private:
  long m_shift;
};

class SntpTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(m_ns.ok()) << m_ns.reason();
    // No lookup may leave the namespace.
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
  }
  // chronyd on 127.0.0.1 in this test's namespace; false when it does not
  // start (the test then skips).
  bool startChronyd(bool localStratum) {
    std::string conf = "bindaddress 127.0.0.1\nallow 127.0.0.0/8\ncmdport 0\npidfile " + m_dir.file("chronyd.daemon.pid") +
                       "\ndriftfile " + m_dir.file("drift") + "\n";
    if (localStratum) conf += "local stratum 10\n";
    vorn_test::writeFile(m_dir.file("chrony.conf"), conf);
    return netstate_testing::startChronyd(m_dir, "chronyd", m_dir.file("chrony.conf"), m_chronyd,
                                          [] { return vorn::isLocalNtpdRunning(); });
  }

  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
  std::unique_ptr<Background> m_chronyd;
};

#define REQUIRE_CHRONYD(local)                                                              \
  do {                                                                                      \
    if (::access("/usr/sbin/chronyd", X_OK) != 0) GTEST_SKIP() << "chronyd is not installed"; \
    if (!startChronyd(local)) GTEST_SKIP() << "chronyd did not start: " << m_chronyd->output(); \
  } while (0)

TEST_F(SntpTest, ChronydAnswersAServerReply) {
  EXPECT_FALSE(vorn::isLocalNtpdRunning());
  REQUIRE_CHRONYD(true);
  NtpPacket reply;
  NtpTimestamp sent = 0, arrived = 0;
  vorn::getNtpMessage("127.0.0.1", &reply, &sent, &arrived);
  EXPECT_EQ(0, reply.liVnMode >> 6);
  EXPECT_EQ(3, (reply.liVnMode >> 3) & 7);
  EXPECT_EQ(4, reply.liVnMode & 7);
  EXPECT_EQ(sent, reply.originate);
  EXPECT_LE(sent, arrived);
  const int64_t now = ::time(nullptr);
  const int64_t server = vorn::getNtpTime("127.0.0.1");
  EXPECT_LE(std::llabs(server - now), 2);
  EXPECT_TRUE(vorn::isLocalNtpdRunning());
}

TEST_F(SntpTest, UnsynchronisedServerIsRetriedUntilTheWaitEnds) {
  REQUIRE_CHRONYD(false);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::TimeoutException>([] { vorn::getNtpTime("127.0.0.1"); },
                                                             "RecvWait - timed out", 0));
  EXPECT_TRUE(logged("DEBUG Ignore bad data and retry: NTP server 127.0.0.1 not synchronized", "base.adsettime"))
      << log_testing::joined(lines("base.adsettime"));
}

TEST_F(SntpTest, SlewsASmallOffsetAndStepsALargeOne) {
  REQUIRE_CHRONYD(true);
  RecordingClock behind(2);
  vorn::setTime("127.0.0.1");
  ASSERT_EQ(1u, behind.adjustments.size());
  EXPECT_TRUE(behind.steps.empty());
  EXPECT_EQ(0x1D, static_cast<int>(behind.adjustments[0].modes));
  EXPECT_NEAR(2000000, behind.adjustments[0].offset, 100000);
  EXPECT_EQ(STA_PLL, behind.adjustments[0].status);
  EXPECT_TRUE(logged("INFO Detected NTP was running, clock has drifted 2 seconds from Active Directory KDC. Adjusting "
                     "system clock.",
                     "base.adsettime") ||
              logged("INFO Detected NTP was running, clock has drifted 1 seconds from Active Directory KDC. Adjusting "
                     "system clock.",
                     "base.adsettime"))
      << log_testing::joined(lines("base.adsettime"));

  RecordingClock far(400);
  vorn::setTime("127.0.0.1");
  EXPECT_TRUE(far.adjustments.empty());
  ASSERT_EQ(1u, far.steps.size());
  EXPECT_LE(std::labs(far.steps[0].tv_sec - ::time(nullptr)), 2) << "stepped to the server's transmit time";
  EXPECT_TRUE(logged("DEBUG The adjust time offset is 300s", "base.adsettime"));
}

TEST_F(SntpTest, LargeSlewDoesNotOverflow) {
  REQUIRE_CHRONYD(true);
  config("adjust.offset.time: 1000m\n");
  RecordingClock behind(3000);  // 3000 s x 2^32 x 10^6 does not fit 64 bits
  vorn::setTime("127.0.0.1");
  ASSERT_EQ(1u, behind.adjustments.size());
  EXPECT_NEAR(3000000000.0, static_cast<double>(behind.adjustments[0].offset), 100000.0);
  EXPECT_TRUE(behind.steps.empty());
}

TEST_F(SntpTest, RefusedAdjustmentsRaise) {
  REQUIRE_CHRONYD(true);
  RecordingClock refused(2);
  refused.adjustResult = -1;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([] { vorn::setTime("127.0.0.1"); },
                                                           "Cannot update time: Operation not permitted", -1));
  RecordingClock timeError(2);
  timeError.adjustResult = TIME_ERROR;
  timeError.setResult = -1;
  vorn::setTime("127.0.0.1");  // a refused step of 2 seconds is ignored
  EXPECT_EQ(1u, timeError.steps.size());
  RecordingClock bigRefused(10);
  bigRefused.setResult = -1;
  config("adjust.offset.time: 5s\n");
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([] { vorn::setTime("127.0.0.1"); },
                                                           "Cannot update time: Operation not permitted", -1));
}

TEST_F(SntpTest, FiveBadRepliesEndTheExchange) {
  const std::string script = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/adsettime/sntp_responder.py";
  Background responder(m_dir, "sntp", "/usr/bin/python3 " + script + " 127.0.0.1 " + m_dir.file("ready"));
  ASSERT_TRUE(vorn_test::spinUntil([&] { return netstate_testing::fileExists(m_dir.file("ready")); }))
      << responder.output();
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>(
      [] { vorn::getNtpTime("127.0.0.1"); }, "tried several times, always got bad data: Success", 0) ||
      vorn_test::caught<vorn::SystemException>([] { vorn::getNtpTime("127.0.0.1"); }).has_value());
  const std::vector<std::string> got = lines("base.adsettime");
  for (const char* line :
       {"DEBUG Ignore bad data and retry: incorrect packet size 47",
        "DEBUG Ignore bad data and retry: incorrect NPT protocol version from 127.0.0.1",
        "DEBUG Ignore bad data and retry: incorrect NTP protocol mode from 127.0.0.1",
        "DEBUG Ignore bad data and retry: incorrect NTP originate timestamp from 127.0.0.1"})
    EXPECT_TRUE(log_testing::contains(got, line)) << line << "\n" << log_testing::joined(got);
  bool wrongSender = false;
  for (const std::string& l : got)
    wrongSender |= l.find("DEBUG Ignore bad data and retry: sent to 127.0.0.1 port 123, received from 127.0.0.1 port") == 0;
  EXPECT_TRUE(wrongSender) << log_testing::joined(got);
}

TEST_F(SntpTest, UnknownServerAndSilentServer) {
  EXPECT_TRUE(vorn_test::caught<vorn::BadDataException>([] { vorn::getNtpTime("no-such-host.invalid"); }).has_value());
  ASSERT_TRUE(m_ns.addSilentPeer());
  EXPECT_TRUE(vorn_test::throwsWith<vorn::TimeoutException>([] { vorn::getNtpTime(net_testing::SILENT_ADDRESS); },
                                                             "RecvWait - timed out", 0));
}

TEST_F(SntpTest, ADaemonInAnotherNamespaceIsNotLocal) {
  if (::access("/usr/sbin/chronyd", X_OK) != 0) GTEST_SKIP() << "chronyd is not installed";
  // A second namespace behind a veth pair: 10.78.0.1 here, 10.78.0.2 there.
  const std::string other = "juvo-ntp-" + std::to_string(::getpid());
  ASSERT_TRUE(m_ns.run("ip netns add " + other));
  struct Remove {
    std::string name;
    ~Remove() { vorn_test::runCommand("ip netns delete " + name + " >/dev/null 2>&1"); }
  } remove{other};
  const std::string there = "ip netns exec " + other + " ";
  ASSERT_TRUE(m_ns.run("ip link add va type veth peer name vb") && m_ns.run("ip link set vb netns " + other) &&
              m_ns.run("ip addr add 10.78.0.1/24 dev va") && m_ns.run("ip link set va up") &&
              m_ns.run(there + "ip addr add 10.78.0.2/24 dev vb") && m_ns.run(there + "ip link set vb up") &&
              m_ns.run(there + "ip link set lo up"));
  vorn_test::writeFile(m_dir.file("chrony.conf"), "bindaddress 10.78.0.2\nallow 10.78.0.0/24\nlocal stratum 10\n"
                                                  "cmdport 0\npidfile " + m_dir.file("chronyd.daemon.pid") +
                                                      "\ndriftfile " + m_dir.file("drift") + "\n");
  Background daemon(m_dir, "chronyd", there + "/usr/sbin/chronyd -x -d -f " + m_dir.file("chrony.conf"));
  ASSERT_TRUE(vorn_test::spinUntil([&] { return netstate_testing::fileExists(m_dir.file("chronyd.daemon.pid")); }))
      << daemon.output();
  // It answers over the pair, yet holds no port of this namespace.
  int64_t server = 0;
  for (int attempt = 0; attempt < 3 && server == 0; ++attempt) {
    try {
      server = vorn::getNtpTime("10.78.0.2");
    } catch (const vorn::TimeoutException&) {
    }
  }
  EXPECT_LE(std::llabs(server - static_cast<int64_t>(::time(nullptr))), 2) << daemon.output();
  EXPECT_FALSE(vorn::isLocalNtpdRunning());
}

}  // namespace
