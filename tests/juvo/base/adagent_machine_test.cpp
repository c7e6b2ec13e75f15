// The agent's machine TGT against the MIT KDC of tests/peers/ that the cases
// share: when an acquisition reaches the KDC (its kdc.log counts AS-REQs),
// what it leaves behind, the request for a fresh TGT while another thread
// acquires, and the host's up-time text through a stand-in uptime program.
#include "juvo/base/include/adagent.h"

#include <krb5.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/syshealth.h"
#include "juvo/util/include/thread.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const mit_kdc_testing::SharedMitKdc g_kdc;

int asRequests(const std::string& kdcLog) {
  int n = 0;
  for (std::string::size_type at = kdcLog.find("AS_REQ"); at != std::string::npos; at = kdcLog.find("AS_REQ", at + 1))
    ++n;
  return n;
}

class AgentMachineKdcTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.domain", "mit.test\n", 0644);
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "WS02\n", 0644);
    m_conf = m_kdc.kdcFile("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    m_keytab = m_dir.file("machine.keytab");
    m_cache = m_dir.file("machine.cc");
    const std::string env = "KRB5_CONFIG=" + m_conf + " KRB5_KDC_PROFILE=" + m_kdc.kdcFile("kdc.conf") + " ";
    vorn_test::runCommand(env + "kadmin.local -r MIT.TEST -q 'delprinc -force ws02$' >/dev/null 2>&1");
    const std::string out =
        vorn_test::commandOutput(env + "kadmin.local -r MIT.TEST -q 'addprinc -randkey ws02$' 2>&1; " + env +
                                 "kadmin.local -r MIT.TEST -q 'ktadd -k " + m_keytab + " ws02$' 2>&1");
    ASSERT_NE(std::string::npos, out.find("added to keytab")) << out;
    // The agent's mutexes act only once threads are on.
    Thread::setThreadsActive(true);
    configure("log: DEBUG\nkelvard.krb5.keytab: " + m_keytab + "\nkelvard.krb5.ccache.file: " + m_cache +
              "\nkelvard.krb5.conf.file: " + m_conf + "\n");
  }
  void TearDown() override {
    Thread::setThreadsActive(false);
    ::unsetenv("KRB5_CONFIG");
  }

  int requests() { return asRequests(vorn_test::readFile(m_kdc.kdcFile("kdc.log"))); }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf, m_keytab, m_cache;
};

// One row of the acquisition table: the agent's state before the call, the
// call, and whether the KDC is asked.
struct AcquireCase {
  const char* name;
  bool held;   // credentials were acquired before
  bool stale;  // machineTgtTime lies in the past
  bool checkStale, allowReset, force;
  bool asks;
};

TEST_F(AgentMachineKdcTest, AcquisitionAsksTheKdcOnlyWhenTheTableSays) {
  const AcquireCase cases[] = {
      {"held, stale, plain call", true, true, false, false, false, false},
      {"held, fresh, stale check", true, false, true, false, false, false},
      {"held, stale, stale check", true, true, true, false, false, true},
      {"held, fresh, forced", true, false, false, false, true, true},
      {"new agent, plain call", false, true, false, false, false, true},
      {"new agent, stale check", false, true, true, false, false, true},
      {"new agent, start-up form", false, true, false, true, false, true},
  };
  for (const AcquireCase& c : cases) {
    SCOPED_TRACE(c.name);
    standin_agent::StandInAgent agent(true);
    ASSERT_EQ("ws02$@MIT.TEST", agent.getMachineAccountPrincipal());
    EXPECT_FALSE(agent.machineCredsHeld());
    // A new agent sees no fresh TGT.
    EXPECT_TRUE(agent.isTGTStale());
    if (c.held) {
      ASSERT_NO_THROW(agent.getInitCreds(false, false, false));
      ASSERT_TRUE(agent.machineCredsHeld());
      EXPECT_FALSE(agent.isTGTStale());
      if (c.stale) agent.setMachineTgtTime(agent.kerberosTimeOfDay() - 10);
    }
    // A failure recorded before: a successful acquisition resets it.
    SetSubSystemHealth(vorn::SYS_HEALTH_HOST_AUTH, BaseException("x", 1, "earlier", "BaseException", 1),
                       "Host authenticate");
    agent.setReacquireRequested(true);
    const int before = requests();
    ASSERT_NO_THROW(agent.getInitCreds(c.checkStale, c.allowReset, c.force));
    EXPECT_EQ(c.asks, requests() > before);
    EXPECT_EQ(c.asks, IsSubSystemHealthy(vorn::SYS_HEALTH_HOST_AUTH));
    EXPECT_EQ(!c.asks, agent.reacquireRequested());
    if (!c.asks) continue;
    // The cache holds the TGT; the stale time is the midpoint of the
    // request and the ticket's end.
    KerberosContext ctx;
    krb5_ccache cache = nullptr;
    ASSERT_EQ(0, krb5_cc_resolve(ctx.context, ("FILE:" + m_cache).c_str(), &cache));
    krb5_creds match, tgt;
    std::memset(&match, 0, sizeof match);
    std::memset(&tgt, 0, sizeof tgt);
    ASSERT_EQ(0, krb5_cc_get_principal(ctx.context, cache, &match.client));
    ASSERT_EQ(0, krb5_build_principal(ctx.context, &match.server, 8, "MIT.TEST", "krbtgt", "MIT.TEST", nullptr));
    ASSERT_EQ(0, krb5_cc_retrieve_cred(ctx.context, cache, 0, &match, &tgt));
    const int32_t midpoint = machineCredsRenewalTime(tgt.times.authtime, tgt.times.endtime);
    EXPECT_LE(std::abs(agent.machineTgtTimeHeld() - midpoint), 2) << agent.machineTgtTimeHeld() << " " << midpoint;
    krb5_free_cred_contents(ctx.context, &tgt);
    krb5_free_cred_contents(ctx.context, &match);
    krb5_cc_close(ctx.context, cache);
  }
  ClearSystemHealth();
}

TEST_F(AgentMachineKdcTest, FreshTgtRequestDuringAnAcquisitionLeavesTheFlag) {
  standin_agent::StandInAgent agent(true);
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread acquirer([&] {
    agent.whileMachineCredsLocked([&] {
      std::unique_lock<std::mutex> l(m);
      held = true;
      cv.notify_all();
      cv.wait(l, [&] { return release; });
    });
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return held; });
  }
  EXPECT_FALSE(agent.setReacquireTGT());
  EXPECT_FALSE(agent.reacquireFlagUnlocked());
  {
    std::lock_guard<std::mutex> l(m);
    release = true;
  }
  cv.notify_all();
  acquirer.join();
  EXPECT_TRUE(agent.setReacquireTGT());
  EXPECT_TRUE(agent.reacquireRequested());
  // The next acquisition clears it.
  ASSERT_NO_THROW(agent.getInitCreds(false, false, true));
  EXPECT_FALSE(agent.reacquireRequested());
}

TEST_F(AgentMachineKdcTest, KeyVersionOfFreshCredentials) {
  standin_agent::StandInAgent agent(true);
  KerberosContext ctx;
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx.context});
  ASSERT_EQ(0, krb5_parse_name(ctx.context, "ws02$@MIT.TEST", vorn::outPtr(client)));
  krb5_keytab keytab = nullptr;
  ASSERT_EQ(0, krb5_kt_resolve(ctx.context, m_keytab.c_str(), &keytab));
  // A ticket for the machine account itself is encrypted in its own key.
  KerberosCreds creds(ctx.context);
  const krb5_error_code rc =
      krb5_get_init_creds_keytab(ctx.context, &creds.creds, client.get(), keytab, 0, "ws02$@MIT.TEST", nullptr);
  krb5_kt_close(ctx.context, keytab);
  ASSERT_EQ(0, rc);
  const std::string out = vorn_test::commandOutput("klist -k " + m_keytab + " 2>&1");
  EXPECT_NE(std::string::npos, out.find("   " + std::to_string(agent.kvnoFromCreds(&creds.creds)) + " ws02$@MIT.TEST"))
      << out;
  // A ticket that does not decode.
  KerberosCreds broken(ctx.context);
  try {
    agent.kvnoFromCreds(&broken.creds);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("kvnoFromCreds:")) << e.what();
  }
}

// ---- the password change's names

TEST(PwdChangeNames, StatusTextsStateNamesAndFailureCodes) {
  const struct {
    int32_t value;
    const char* status;
    const char* state;
    int32_t failedAs;
  } rows[] = {
      {0, "No password change attempts since last kelvard restart", "Idle", 2},
      {1, "In progress", "Start", 3},
      {2, "Success", "Change", 4},
      {3, "Failed prior to password change attempt", "Verify", 5},
      {4, "Password change failed", "Keytab", 6},
      {5, "Password verification process failed", "Unknown", 7},
      {6, "Updating Keytab failed", "Unknown", 7},
      {7, "Unknown", "Unknown", 7},
      {-1, "Unknown", "Unknown", 7},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.status, ADAgent::pwdChangeStatusText(r.value)) << r.value;
    EXPECT_EQ(r.state, ADAgent::pwdChangeStateName(r.value)) << r.value;
    EXPECT_EQ(r.failedAs, ADAgent::pwdChangeStateCode(r.value)) << r.value;
  }
}

// ---- the up-time text

TEST(ComputerUpTime, CutOfTheProgramsOutput) {
  const struct {
    const char* output;
    const char* expected;
  } cases[] = {
      {" 10:00:00 up 3 days,  4:05,  2 users,  load average: 0.00, 0.01, 0.05\n", "3 days,  4:05"},
      {" 10:00:00 up 12 min,  1 user,  load average: 0.10, 0.01, 0.05\n", "12 min"},
      {" 10:00:00 up  4:05,  load average: 0.00, 0.01, 0.05\n", "4:05,  load average: 0.00, 0.01"},
      {"no time here\n", "no time here\n"},
      {"x, up", "x, up"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, cutComputerUpTime(c.output)) << c.output;
}

TEST(ComputerUpTime, ReadThroughTheUptimeProgram) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::TempDir dir;
  vorn_test::Mounts mounts;
  const std::string program = dir.file("uptime");
  const struct {
    const char* printed;
    const char* expected;
  } cases[] = {
      {" 10:00:00 up 3 days,  4:05,  2 users,  load average: 0.00, 0.01, 0.05", "3 days,  4:05"},
      {"nothing to see", "nothing to see\n"},
  };
  std::string err;
  vorn_test::writeFile(program, "", 0755);
  ASSERT_TRUE(mounts.bind(program, "/usr/bin/uptime", &err)) << err;
  for (const auto& c : cases) {
    // The bound file keeps its inode: rewrite it in place.
    vorn_test::writeFile(program, std::string("#!/bin/sh\necho '") + c.printed + "'\n", 0755);
    EXPECT_EQ(c.expected, GetComputerUpTime());
  }
}

}  // namespace
