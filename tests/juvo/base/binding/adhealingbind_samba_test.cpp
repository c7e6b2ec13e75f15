// The self-healing binding against one Samba AD DC of this program's own,
// which the cases stop, restart and pause (each case leaves it running): the
// lazy first connect, a lost server and disconnected mode up to the
// reconnect, a slow server answered by the retry with doubled time-outs, and
// the failover to the read-only DC with and without a failover delay. The
// DC's DNS is named in a private resolv.conf, its names in a private hosts
// file; the binding binds from a FILE cache of the administrator.
#include "juvo/base/include/adhealingbind.h"

#include <ldap.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-adbind-samba SAMBA_DC_MODEL=single");

const char* const LOGGER = "base.bind.healing";
const char* const DC1 = "dc1.samdom.test";
const char* const USERS = "CN=Users,DC=samdom,DC=test";
const char* const USER_FILTER = "(objectclass=user)";
const char* ATTRS[] = {"sAMAccountName", nullptr};

class HealingBindingSamba : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    samba_dc_testing::SambaDc& dc = g_env->dc();
    std::string why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(dc, &why)) << why;
    m_krb5Config = dc.value("KRB5_CONFIG");
    m_password = dc.value("SAMBA_DC_ADMIN_PASSWORD");
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    config("");
    m_context.reset(new KerberosContext());
  }
  void TearDown() override {
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }
  void config(const std::string& extra) {
    LocatorTest::config("log.base.bind.healing: TRACE\nlog.base.bind.ad: DEBUG\n" + extra);
    ConfigureDestination(true);
  }
  // A healing binding to the domain, dc1 its server.
  std::unique_ptr<ADHealingBinding> binding() {
    return std::unique_ptr<ADHealingBinding>(
        new ADHealingBinding("samdom.test", m_cache, m_context.get(), false, DC1, "", false));
  }
  vorn::ADObjectList searchUsers(ADHealingBinding& b) {
    return b.search(USER_FILTER, USERS, ATTRS, 1, 0, false, false);
  }
  std::vector<std::string> healing() { return lines(LOGGER); }
  // The first line of the logger that begins with prefix; empty when none.
  std::string lineStarting(const std::string& prefix, const char* logger = LOGGER) {
    for (const std::string& l : lines(logger))
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return std::string();
  }
  size_t countStarting(const std::string& prefix, const char* logger = LOGGER) {
    size_t n = 0;
    for (const std::string& l : lines(logger)) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  static int32_t disconnections() { return vorn::ThreadState::instance()->disconnectCount; }
  // Stops the DC, or restarts it, failing the case when the script fails.
  void stopDc() {
    std::string why;
    ASSERT_TRUE(g_env->dc().stop(&why)) << why;
  }
  void restartDc() {
    std::string why;
    ASSERT_TRUE(g_env->dc().restart(&why)) << why;
  }

  vorn_test::TempDir m_dir;
  std::string m_krb5Config;
  std::string m_password;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
};

TEST_F(HealingBindingSamba, FirstFetchConnectsLazily) {
  std::unique_ptr<ADHealingBinding> b = binding();
  EXPECT_EQ(ADHealingBinding::NotConnected, b->getState());
  EXPECT_EQ("", lineStarting("DEBUG Connecting to", "base.bind.ad")) << "nothing opened before the first operation";
  const char* root[] = {"defaultNamingContext", nullptr};
  vorn::ADObject rootDse = b->fetch("", root, "(objectclass=*)", false);
  ASSERT_FALSE(rootDse.isNull());
  EXPECT_EQ("DC=samdom,DC=test", rootDse.getString("defaultNamingContext", ""));
  EXPECT_TRUE(logged("DEBUG reset SAMDOM.TEST disconnect state to connected", LOGGER))
      << log_testing::joined(healing());
  EXPECT_TRUE(b->isConnected());
  EXPECT_TRUE(b->hasConnected());
  EXPECT_EQ(DC1, b->getServer());
  EXPECT_EQ(389, ntohs(b->getServerAddress().sin_port));
  EXPECT_FALSE(searchUsers(*b).empty());
  EXPECT_EQ(1u, countStarting("DEBUG Connecting to", "base.bind.ad")) << "the connection is reused";
}

// The DC paused for 3 s: the first attempt times out after 2 s, the retry
// waits 4 s and gets the answer; paused for longer, the retry fails too.
TEST_F(HealingBindingSamba, SlowServer) {
  config("kelvard.ldap.timeout: 2\nkelvard.ldap.timeout.search: 2\n");
  std::unique_ptr<ADHealingBinding> b = binding();
  ADBinding* inner = new ADBinding("samdom.test", m_cache, m_context.get(), false, DC1, "", false, false);
  b->setBinding(inner);
  ASSERT_FALSE(searchUsers(*b).empty());
  ASSERT_EQ(2, inner->getSearchTimeout().tv_sec);

  std::string why;
  ASSERT_TRUE(g_env->dc().pause(&why)) << why;
  {
    log_testing::Runner resume([&]() {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      std::string ignored;
      g_env->dc().resume(&ignored);
    });
    EXPECT_FALSE(searchUsers(*b).empty());
  }
  const std::string retrying = lineStarting("DEBUG Retrying search after failure (DC:dc1.samdom.test): ");
  EXPECT_NE("", retrying) << log_testing::joined(healing());
  EXPECT_EQ("", lineStarting("DEBUG Second attempt at search")) << log_testing::joined(healing());
  EXPECT_EQ("", lineStarting("DEBUG LDAP search"));
  EXPECT_EQ(ADHealingBinding::Connected, b->getState());
  EXPECT_EQ(2, inner->getTimeout().tv_sec);
  EXPECT_EQ(2, inner->getSearchTimeout().tv_sec);

  // Longer than the retry waits: a failover delay keeps the reconnect on
  // dc1, whose connect gives up in turn; disconnected mode, the time-out of
  // the first attempt reaches the caller.
  config("kelvard.ldap.timeout: 1\nkelvard.ldap.timeout.search: 1\nkelvard.binding.dc.failover.delay: 1m\n");
  std::unique_ptr<ADHealingBinding> slow = binding();
  ASSERT_FALSE(searchUsers(*slow).empty());
  ASSERT_TRUE(g_env->dc().pause(&why)) << why;
  {
    log_testing::Runner resume([&]() {
      std::this_thread::sleep_for(std::chrono::seconds(9));
      std::string ignored;
      g_env->dc().resume(&ignored);
    });
    try {
      searchUsers(*slow);
      ADD_FAILURE() << "answered while paused";
    } catch (const LDAPException& e) {
      EXPECT_EQ(LDAP_TIMEOUT, e.rc()) << e.what();
    }
    EXPECT_EQ(ADHealingBinding::Disconnected, slow->getState());
  }
  EXPECT_NE("", lineStarting("DEBUG Second attempt at search failed: ")) << log_testing::joined(healing());
  EXPECT_NE("", lineStarting("INFO Lost connection to dc1.samdom.test. Running in disconnected mode: "));
  // Just after the resume the DC may still fail a request or two (its own
  // lookups timed out while it stood still): reconnect as the agent's ageing
  // task would, until one succeeds.
  for (int i = 0; i < 20 && slow->getState() != ADHealingBinding::Connected; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    slow->tryReconnect(DC1, "");
  }
  EXPECT_EQ(ADHealingBinding::Connected, slow->getState()) << log_testing::joined(healing());
}

TEST_F(HealingBindingSamba, LostServerRunsInDisconnectedModeUntilAReconnect) {
  std::unique_ptr<ADHealingBinding> b = binding();
  ASSERT_FALSE(searchUsers(*b).empty());
  stopDc();
  if (HasFatalFailure()) return;
  const int32_t before = disconnections();
  try {
    searchUsers(*b);
    ADD_FAILURE() << "answered without a DC";
  } catch (const LDAPException& e) {
    EXPECT_EQ(LDAP_SERVER_DOWN, e.rc()) << e.what();
    const std::string first = e.what();
    EXPECT_NE("", lineStarting("DEBUG Retrying search after failure (DC:dc1.samdom.test): " + first))
        << log_testing::joined(healing());
    EXPECT_NE("", lineStarting("DEBUG Second attempt at search failed: "));
    EXPECT_NE("", lineStarting(std::string("DEBUG LDAP search ") + USERS + ":" + USER_FILTER + " failed: " + first));
    EXPECT_NE("", lineStarting("INFO Lost connection to dc1.samdom.test. Running in disconnected mode: " + first));
  }
  EXPECT_EQ(ADHealingBinding::Disconnected, b->getState());
  EXPECT_LT(before, disconnections());
  EXPECT_TRUE(logged("DEBUG NetworkState::flushDC: dc1.samdom.test")) << log_testing::joined(lines());

  // Refused at once: nothing is opened.
  const size_t connects = countStarting("DEBUG Connecting to", "base.bind.ad");
  const int32_t refusedBefore = disconnections();
  try {
    searchUsers(*b);
    ADD_FAILURE() << "not refused";
  } catch (const LDAPException& e) {
    EXPECT_EQ(-1, e.rc());
    EXPECT_STREQ("Last error was unexpected disconnect dc1.samdom.test; deferring reconnect.", e.what());
  }
  EXPECT_EQ(refusedBefore + 1, disconnections());
  EXPECT_EQ(connects, countStarting("DEBUG Connecting to", "base.bind.ad"));

  // The DC back: the reconnect leaves disconnected mode.
  restartDc();
  if (HasFatalFailure()) return;
  b->tryReconnect(DC1, "");
  EXPECT_TRUE(logged("INFO Reconnected to dc1.samdom.test.  Running in connected mode.", LOGGER))
      << log_testing::joined(healing());
  EXPECT_EQ(ADHealingBinding::Connected, b->getState());
  EXPECT_FALSE(searchUsers(*b).empty());
}

// dc1 gone, rodc1 up (the locator's favourite): without a delay the retry
// fails over to rodc1; with one it keeps to dc1 and ends disconnected.
TEST_F(HealingBindingSamba, FailoverToTheReadOnlyDC) {
  samba_dc_testing::SambaDc& dc = g_env->dc();
  std::string why;
  if (!dc.startRodc(&why) || dc.value("SAMBA_RODC_ADDR").empty())
    GTEST_SKIP() << "the read-only DC did not start: " << why;
  // rodc1's service ticket is had while dc1, the KDC, is there; the read-only
  // DC answers the locator as its favourite DC for the domain.
  ASSERT_EQ(0, vorn_test::runCommand("KRB5CCNAME=" + m_cache + " kvno ldap/rodc1.samdom.test >/dev/null 2>&1"));
  // (No NTP probe of rodc1 when the locator sniffs it: it would wait 15 s.)
  const std::string favourite = "voru.dc.samdom.test: rodc1.samdom.test\nkelvard.sntp.enabled: false\n";
  config(favourite);
  std::unique_ptr<ADHealingBinding> roaming = binding();
  std::unique_ptr<ADHealingBinding> delayed = binding();
  ASSERT_FALSE(searchUsers(*roaming).empty());
  ASSERT_FALSE(searchUsers(*delayed).empty());
  ASSERT_EQ(DC1, roaming->getServer());

  ASSERT_TRUE(dc.stopKeepingRodc(&why)) << why;
  EXPECT_FALSE(searchUsers(*roaming).empty()) << log_testing::joined(healing());
  EXPECT_EQ("rodc1.samdom.test", roaming->getServer());
  EXPECT_EQ(ADHealingBinding::Connected, roaming->getState());
  EXPECT_TRUE(logged("DEBUG No failover delay, DC failover allowed now", LOGGER));
  EXPECT_EQ("", lineStarting("DEBUG Second attempt at search")) << log_testing::joined(healing());

  config(favourite + "kelvard.binding.dc.failover.delay: 1m\n");
  try {
    searchUsers(*delayed);
    ADD_FAILURE() << "failed over despite the delay";
  } catch (const LDAPException& e) {
    EXPECT_EQ(LDAP_SERVER_DOWN, e.rc()) << e.what();
  }
  EXPECT_EQ(ADHealingBinding::Disconnected, delayed->getState());
  EXPECT_EQ(DC1, delayed->getServer());
  const std::string stay = lineStarting("DEBUG Binding (current server(GC=0) 'dc1.samdom.test' disconnected at " +
                                        std::to_string(delayed->getLastUnexpectedDisconnect()) +
                                        ") to domain 'SAMDOM.TEST' will attempt to failover in ");
  EXPECT_NE("", stay) << log_testing::joined(healing());

  restartDc();
}

}  // namespace
