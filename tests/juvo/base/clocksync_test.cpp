// The scheduled clock sync: its settings, one sync at a time, and the
// Kerberos clock errors that force the next one. The domain's DCs are
// looked up in a private network namespace where no name server answers.
#include "juvo/base/include/adsettime.h"

#include <krb5.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/setting.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::LocatorTest;

// The line every sync attempt leaves: its DC lookup.
const char* const SYNC_LINE = "TRACE NST:getDCsForDomain: domain=samdom.test serviceType:NTP flag=0x0";

// Counts sync attempts by the DC lookup line each one logs, so the cases need no reachable DC. The
// scheduler is one object for the whole process, so its last sync time outlives a case and has to
// be set anew.
class ClockSyncTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it has to be
    // checked before going on here.
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n"));
    vorn::saveSetting("domain", "samdom.test");
    // Zero makes the next syncIfScheduled due at once.
    scheduler().setLastSync(0);
  }
  static TimeSyncScheduler& scheduler() { return TimeSyncScheduler::getScheduler(); }
  size_t syncs() {
    const std::vector<std::string> l = lines();
    return static_cast<size_t>(std::count(l.begin(), l.end(), SYNC_LINE));
  }
  bool clockLogged(const std::string& line) { return logged(line, "base.adsettime"); }
  net_testing::PrivateNetns m_ns;
};

TEST_F(ClockSyncTest, PollSettings) {
  struct Case {
    const char* config;
    size_t syncs;
    const char* error;  // "" for none
  } cases[] = {
      {"kelvard.sntp.poll: 2\n", 1, "ERROR kelvard.sntp.poll = 2 is below minimum value, using 4"},
      {"kelvard.sntp.poll: 40\n", 0, "ERROR kelvard.sntp.poll = 40 is above maximum value (32), not syncing clock"},
      {"kelvard.sntp.poll: -1\n", 0, "ERROR kelvard.sntp.poll = -1 is above maximum value (32), not syncing clock"},
      {"kelvard.sntp.enabled: FALSE\n", 0, ""},
      {"kelvard.sntp.enabled: maybe\n", 1, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    config(c.config);
    scheduler().setLastSync(0);
    // The log keeps growing through the loop, so each row is judged by the difference in the
    // count.
    const size_t before = syncs();
    scheduler().syncIfScheduled();
    EXPECT_EQ(c.syncs, syncs() - before);
    if (*c.error) {
      EXPECT_TRUE(clockLogged(c.error)) << log_testing::joined(lines("base.adsettime"));
    }
    if (c.syncs) {
      // The time is stamped even though the lookup finds no DC; 60 s leaves room for a slow one.
      EXPECT_GE(scheduler().lastSync(), ::time(nullptr) - 60);
    }
  }
  // Within the interval nothing happens: 32768 s without a poll setting, 16 s for 2.
  for (const char* poll : {"", "kelvard.sntp.poll: 2\n"}) {
    config(poll);
    scheduler().setLastSync(::time(nullptr) - 10);
    const size_t before = syncs();
    scheduler().syncIfScheduled();
    EXPECT_EQ(before, syncs()) << poll;
  }
  config("kelvard.sntp.poll: 4\n");
  // The poll value is a power of two: 4 gives 2^4 = 16 s, so a sync 17 s ago is just overdue.
  scheduler().setLastSync(::time(nullptr) - 17);
  const size_t before = syncs();
  scheduler().syncIfScheduled();
  EXPECT_EQ(before + 1, syncs());
}

TEST_F(ClockSyncTest, KerberosClockErrorForcesTheNextSync) {
  scheduler().syncIfScheduled();
  ASSERT_EQ(1u, syncs());
  scheduler().syncIfScheduled();
  EXPECT_EQ(1u, syncs()) << "synced just now";
  // Nothing is thrown in this case: constructing the exception is enough to reach the scheduler,
  // and this error code leaves the last sync time alone.
  KerberosException other(KRB5KDC_ERR_PREAUTH_FAILED, "no skew", __FILE__, __LINE__, "KerberosException");
  scheduler().syncIfScheduled();
  EXPECT_EQ(1u, syncs());
  // The skew code sets the last sync time back to 0, which makes the next call due despite the
  // sync just made.
  KerberosException skew(KRB5KRB_AP_ERR_SKEW, "skew", __FILE__, __LINE__, "KerberosException");
  EXPECT_EQ(0, scheduler().lastSync());
  scheduler().syncIfScheduled();
  EXPECT_EQ(2u, syncs());
}

TEST_F(ClockSyncTest, OneSyncAtATime) {
  // A name server that never answers holds the first sync in its lookup.
  vorn::FdHolder silent(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in sin = net_testing::ipv4("127.0.0.53", 53);
  // The socket is bound but never read, so queries are accepted and the lookup has to wait for its
  // time-out.
  ASSERT_EQ(0, ::bind(silent.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin));
  std::thread first([] { TimeSyncScheduler::getScheduler().syncIfScheduled(); });
  // The second call may start only once the first is inside its lookup. EXPECT rather than ASSERT,
  // because returning before the join would destroy a running thread and end the process.
  EXPECT_TRUE(vorn_test::spinUntil([this] { return syncs() == 1; }));
  scheduler().syncIfScheduled();
  EXPECT_TRUE(clockLogged("DEBUG TimeSyncScheduler: clock sync already in progress"));
  first.join();
  // Still one after the join: the second call was dropped, not queued.
  EXPECT_EQ(1u, syncs());
}

TEST_F(ClockSyncTest, DomainWithoutDCs) {
  // Called directly, without the scheduler: the lookup is made once and its failure comes back as
  // -1.
  EXPECT_EQ(-1, domainSetTime("samdom.test"));
  EXPECT_EQ(1u, syncs());
}

}  // namespace
