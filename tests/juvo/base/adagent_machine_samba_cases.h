// The machine password change against the program's Samba DC, on the
// computer pc7 of these cases (made once with its host SPN; its keytab lives
// in the DC's directory so that a case starts from the key the case before
// left): the reset of an account whose keytab holds no key of it, the change
// end to end with the password-change hook, the failures made by the step
// hook, the key versions the keytab keeps, and a user's salt from the KDC.
// Included by adagent_machine_samba_test.cpp, which holds the DC environment
// g_env.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/syshealth.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/queue_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

namespace ams = agent_samba_testing;

const char* const PC7 = "pc7$@SAMDOM.TEST";
const char* const PWD_LOGGER = "base.adagent.pwdchange";
const char* const HOOK = "/etc/morvex/pwhook";
const char* const HOOK_MARKER = "/etc/morvex/pwhook.ran";
const krb5_error_code REFUSED = -1765328360;  // pre-authentication failed

class AgentMachineSamba : public ams::AgentSambaTest {
 protected:
  AgentMachineSamba()
      : AgentSambaTest(g_env, "log.base.adagent: DEBUG\nlog.base.adagent.pwdchange: TRACE\n"
                              "log.base.bind.healing: DEBUG\n") {}

  // pc7 and alice, once per program (a DC kept from an earlier run has them).
  static void SetUpTestSuite() {
    if (!g_env->ok()) return;
    samba_dc_testing::SambaDc& d = g_env->dc();
    d.tool("samba-tool user add alice 'Alice-Passw0rd!1'");
    makePc7(d);
  }
  // pc7 afresh: an account with the default password "pc7".
  static void makePc7(samba_dc_testing::SambaDc& d) {
    d.tool("samba-tool computer delete pc7");
    d.tool("samba-tool computer add pc7 --prepare-oldjoin");
    d.tool("samba-tool spn add host/pc7.samdom.test 'pc7$'");
  }

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ClearSystemHealth();
  }
  void TearDown() override {
    m_testEnv.put(ADAgent::PWD_CHANGE_STEP_HOOK, nullptr);
    AgentSambaTest::TearDown();
  }
  // A hook for the steps of the password changes from here on.
  void setStepHook(ADAgent::PwdChangeStepHook hook) {
    m_stepHook = std::move(hook);
    m_testEnv.put(ADAgent::PWD_CHANGE_STEP_HOOK, &m_stepHook);
  }

  ADAgent::PwdChangeStepHook m_stepHook;

  std::string keytab() { return dc().file("pc7.keytab"); }
  // The host is pc7 with its keytab; extra: further configuration lines.
  void joinAsPc7(const std::string& extra) {
    ams::writeSetting("prew2k.host", "pc7");
    config("kelvard.krb5.keytab: " + keytab() + "\n" + extra);
  }
  // The account's key version in the directory.
  int directoryKvno() {
    const std::string text =
        ams::directoryValue(dc(),
                            "res = db.search(base=db.domain_dn(), scope=ldb.SCOPE_SUBTREE, "
                            "expression='(sAMAccountName=pc7$)', attrs=['msDS-KeyVersionNumber'])\n"
                            "print('kvno=' + str(res[0]['msDS-KeyVersionNumber'][0]))\n",
                            "kvno");
    return text.empty() ? -1 : std::stoi(text);
  }
  // Runs how (a pipeline too) with the DC's configuration and a cache of
  // the case's own, never the default one.
  std::string kinit(const std::string& how) {
    return vorn_test::commandOutput("export KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" +
                                    m_dir.file("check.cc") + "; " + how + " 2>&1; echo rc=$?");
  }
  // kinit -k of pc7 with its keytab works.
  bool keytabWorks() { return kinit("kinit -k -t " + keytab() + " '" + PC7 + "'").find("rc=0") != std::string::npos; }
  // klist -k lists pc7$ and its host SPN at kvno.
  ::testing::AssertionResult keytabAt(int kvno) {
    const std::string out = vorn::toLower(vorn_test::commandOutput("klist -k " + keytab() + " 2>&1"));
    const std::string at = "   " + std::to_string(kvno) + " ";
    if (out.find(at + "pc7$@samdom.test") == std::string::npos ||
        out.find(at + "host/pc7.samdom.test@samdom.test") == std::string::npos)
      return ::testing::AssertionFailure() << "no entries at kvno " << kvno << ":\n" << out;
    return ::testing::AssertionSuccess();
  }
  int32_t status() { return m_agent->pwdChangeStatus(); }
  size_t pwdLines(const std::string& line) { return ams::count(ams::lines(PWD_LOGGER), line); }
  bool logHolds(const std::string& text) {
    return vorn_test::readFile(log_testing::TEST_LOG).find(text) != std::string::npos;
  }
};

// An administrator's reset: the keytab holds another account's keys only, so
// start-up binds with the default password and changes it; then a change
// with the current machine credentials.
TEST_F(AgentMachineSamba, ResetAtStartThenChangeWithTheMachineCredentials) {
  makePc7(dc());
  vorn_test::runCommand("cp " + ams::keytabPath(dc()) + " " + keytab());
  ASSERT_NE(std::string::npos, kinit("printf 'pc7\\n' | kinit '" + std::string(PC7) + "'").find("rc=0"));
  // A root-owned hook that nobody else may write, below no world-writable
  // directory.
  ASSERT_EQ(0, ::chmod("/etc/morvex", 0755));
  vorn_test::writeFile(HOOK, std::string("#!/bin/sh\necho ran >>") + HOOK_MARKER + "\n", 0755);
  joinAsPc7(std::string("kelvard.krb5.password.change.hook: ") + HOOK + "\n");

  standin_agent::StandInAgent& agent = makeAgent();
  EXPECT_EQ("No password change attempt since last adagent restart", agent.pwdChangeStatusReport());
  EXPECT_NO_THROW(agent.start());

  // Both main bindings went into disconnected mode with the acquisition's
  // message (KRB5_KT_NOTFOUND).
  const std::vector<std::string> healing = ams::lines("base.bind.healing");
  size_t disconnects = 0;
  for (const std::string& l : healing)
    disconnects += l.find("Running in disconnected mode: ") != std::string::npos &&
                   l.find("Key table entry not found") != std::string::npos;
  EXPECT_EQ(2u, disconnects) << ams::joined(healing);
  EXPECT_EQ(1u, ams::count(ams::lines(), "DEBUG Machine password reset? Try binding as host=pc7$"))
      << ams::joined(ams::lines());
  EXPECT_EQ(1u, pwdLines("DEBUG Machine password complete: Changed and tested successfully!"))
      << ams::joined(ams::lines(PWD_LOGGER));

  const int kvno = directoryKvno();
  EXPECT_EQ(kvno, agent.pwdChangeKvno());
  EXPECT_TRUE(keytabAt(kvno));
  EXPECT_TRUE(keytabWorks());
  EXPECT_EQ(std::string::npos, kinit("printf 'pc7\\n' | kinit '" + std::string(PC7) + "'").find("rc=0"));
  const std::string report = agent.pwdChangeStatusReport();
  EXPECT_EQ(0u, report.find("Last Password Change Attempt: ")) << report;
  EXPECT_EQ(" Status: Success", report.substr(report.size() - 16)) << report;
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_HOST_PASSWD));
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_HOST_AUTH));
  EXPECT_EQ("ran\n", vorn_test::readFile(HOOK_MARKER));
  // No HTTP proxy credential to reseal, and that is no failure.
  EXPECT_EQ(1u, pwdLines("TRACE The http proxy credential file '/var/morvex/httpproxy.cred' does not exist"))
      << ams::joined(ams::lines(PWD_LOGGER));
  // The bindings come back with the new key.
  for (int pass = 0; pass < 3 && !(agent.getDCBinding()->isConnectedMode() && agent.getGCBinding()->isConnectedMode());
       ++pass)
    agent.ageBindings();
  EXPECT_TRUE(agent.getDCBinding()->isConnectedMode());
  EXPECT_TRUE(agent.getGCBinding()->isConnectedMode());

  // A hook that its group may write is skipped.
  ASSERT_EQ(0, ::chmod(HOOK, 0775));
  const std::string password = "Second-Passw0rd!7";
  ASSERT_NO_THROW(agent.changePassword(password, true));
  EXPECT_EQ(1u, ams::count(ams::lines(), "DEBUG Bind using current machine credentials: Yes"))
      << ams::joined(ams::lines());
  EXPECT_EQ(1u, pwdLines(std::string("WARN Security check of password change hook ") + HOOK +
                         " failed. Skip the hook."))
      << ams::joined(ams::lines(PWD_LOGGER));
  EXPECT_EQ("ran\n", vorn_test::readFile(HOOK_MARKER));
  EXPECT_EQ(kvno + 1, directoryKvno());
  EXPECT_TRUE(keytabAt(kvno + 1));
  EXPECT_TRUE(keytabWorks());
  EXPECT_FALSE(logHolds(password));
}

// One failing step per row, on a host whose keytab works: the status left,
// what the caller gets, and a keytab that still works at the account's key
// version afterwards.
TEST_F(AgentMachineSamba, FailingStepsLeaveTheirStatusAndAWorkingKeytab) {
  struct Case {
    const char* name;
    const char* failing;  // the step the hook fails; null: none
    const char* keys;
    bool useKrbCache;
    int32_t status;
    int code;
    const char* message;  // the start of the caller's exception
    const char* line;     // a line of the password change's logger
    int kvnoStep;         // how far the account's key version moves
  };
  const Case cases[] = {
      {"verify without retries", "Verify", "", true, ADAgent::PWD_STATUS_VERIFY_FAILED, REFUSED, "step refused",
       "WARN Keytab written with key version ", 1},
      {"keytab test", "Keytab test", "", true, ADAgent::PWD_STATUS_KEYTAB_FAILED, REFUSED, "step refused",
       "ERROR Failed to obtain ticket via new keytab after successful change (", 1},
      {"default password switched off", nullptr, "kelvard.krb5.machine.password.reset.default: false\n", false,
       ADAgent::PWD_STATUS_START_FAILED, vorn::BASE_ACCOUNT_DISABLED,
       "Binding with the default machine password is off", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    joinAsPc7(c.keys);
    standin_agent::StandInAgent& agent = startAgent();
    const std::string failing = c.failing != nullptr ? c.failing : "";
    setStepHook([failing](const char* step) {
      if (failing == step) VORN_THROW(KerberosException, REFUSED, "step refused");
    });
    const int before = directoryKvno();
    const size_t mark = ams::lines(PWD_LOGGER).size();
    try {
      agent.changePassword("Failing-Passw0rd!3", c.useKrbCache);
      ADD_FAILURE() << "no exception";
    } catch (const VORNException& e) {
      EXPECT_EQ(c.code, e.rc());
      EXPECT_EQ(0u, std::string(e.what()).find(c.message)) << e.what();
    }
    EXPECT_EQ(c.status, status());
    EXPECT_FALSE(IsSubSystemHealthy(vorn::SYS_HEALTH_HOST_PASSWD));
    if (c.line != nullptr) {
      EXPECT_EQ(1u, ams::countStarting(ams::linesFrom(mark, PWD_LOGGER), c.line))
          << ams::joined(ams::linesFrom(mark, PWD_LOGGER));
    }
    const int kvno = directoryKvno();
    EXPECT_EQ(before + c.kvnoStep, kvno);
    EXPECT_TRUE(keytabAt(kvno));
    EXPECT_TRUE(keytabWorks());
    m_testEnv.put(ADAgent::PWD_CHANGE_STEP_HOOK, nullptr);
    ClearSystemHealth();
    dropAgent();
  }
}

// Two retries a second apart on "bg-MAIN": the foreground hears that the
// verification goes on, a new change is refused meanwhile, and the third
// failure ends the change without an exception.
TEST_F(AgentMachineSamba, VerificationRetriesRunOnTheMainQueue) {
  joinAsPc7(
      "kelvard.krb5.password.change.verify.retries: 2\n"
      "kelvard.krb5.password.change.verify.interval: 1\n");
  queue_testing::RegisteredTimeQueue queue("bg-MAIN");
  standin_agent::StandInAgent& agent = startAgent();
  std::vector<std::thread::id> verifiers;  // written by the thread that holds the change's mutex
  setStepHook([&verifiers](const char* step) {
    if (std::string(step) != "Verify") return;
    verifiers.push_back(std::this_thread::get_id());
    VORN_THROW(KerberosException, REFUSED, "step refused");
  });
  const int before = directoryKvno();
  try {
    agent.changePassword("Retried-Passw0rd!5", true);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_EQ(vorn::BASE_IN_PROGRESS, e.rc());
    EXPECT_STREQ("Password change verification is in progress", e.what());
  }
  try {
    agent.changePassword("Another-Passw0rd!6", true);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_EQ(vorn::BASE_IN_PROGRESS, e.rc());
    EXPECT_STREQ("Password change is in progress", e.what());
  }
  EXPECT_EQ(ADAgent::PWD_STATUS_IN_PROGRESS, status());

  std::thread::id queueThread;
  std::thread worker([&] {
    queueThread = std::this_thread::get_id();
    // Only this thread runs the change from here: its status is read here
    // between the queue's runs.
    for (int pass = 0; pass < 15 && agent.pwdChangeStatus() == ADAgent::PWD_STATUS_IN_PROGRESS; ++pass)
      queue.runQueue(1);
  });
  worker.join();
  EXPECT_EQ(ADAgent::PWD_STATUS_VERIFY_FAILED, status());
  ASSERT_EQ(3u, verifiers.size());
  EXPECT_NE(queueThread, verifiers[0]);
  EXPECT_EQ(queueThread, verifiers[1]);
  EXPECT_EQ(queueThread, verifiers[2]);
  const int kvno = directoryKvno();
  EXPECT_EQ(before + 1, kvno);
  EXPECT_TRUE(keytabAt(kvno));
  EXPECT_TRUE(keytabWorks());
}

// The keytab keeps the configured number of key versions: with two kept, a
// change leaves the previous version beside the new one, so a service
// ticket issued before it still decrypts with the keytab; the next change
// drops that version. Each change writes in a second of its own: entries of
// one second count as one version to keep.
TEST_F(AgentMachineSamba, ChangeKeepsTheConfiguredNumberOfKeyVersions) {
  makePc7(dc());
  vorn_test::runCommand("cp " + ams::keytabPath(dc()) + " " + keytab());
  joinAsPc7("kelvard.krb5.keytab.entries: 2\n");
  // The start resets the default password and writes the first keys.
  standin_agent::StandInAgent& agent = startAgent();
  const int first = directoryKvno();
  ASSERT_EQ(first, agent.pwdChangeKvno());
  ASSERT_TRUE(keytabAt(first));
  // alice's ticket for pc7's host service, of the key version before the
  // change, kept in a cache of its own.
  const std::string aliceCache = m_dir.file("alice.cc");
  const auto asAlice = [&](const std::string& how) {
    return vorn_test::commandOutput("export KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" +
                                    aliceCache + "; " + how + " 2>&1; echo rc=$?");
  };
  const std::string issued = "host/pc7.samdom.test@SAMDOM.TEST: kvno = " + std::to_string(first);
  const std::string before =
      asAlice("printf 'Alice-Passw0rd!1\\n' | kinit alice@SAMDOM.TEST >/dev/null && kvno host/pc7.samdom.test");
  ASSERT_NE(std::string::npos, before.find(issued + "\nrc=0")) << before;

  const struct {
    const char* password;
    int kvno;        // the account's key version after the change
    bool oldTicket;  // the ticket of the first version still decrypts
  } changes[] = {
      {"Kept-Passw0rd!8", first + 1, true},
      {"Third-Passw0rd!9", first + 2, false},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.password);
    ::sleep(1);
    ASSERT_NO_THROW(agent.changePassword(change.password, true));
    ASSERT_EQ(change.kvno, directoryKvno());
    EXPECT_TRUE(keytabAt(change.kvno));
    EXPECT_TRUE(keytabAt(change.kvno - 1));
    EXPECT_EQ(change.oldTicket, static_cast<bool>(keytabAt(first)));
    EXPECT_TRUE(keytabWorks());
    // kvno takes the cached ticket and decrypts it with the keytab.
    const std::string check = asAlice("kvno -k " + keytab() + " host/pc7.samdom.test");
    EXPECT_EQ(change.oldTicket, check.find(issued + ", keytab entry valid\nrc=0") != std::string::npos) << check;
  }
}

TEST_F(AgentMachineSamba, UserSaltFromTheKdc) {
  standin_agent::StandInAgent& agent = startAgent();
  int ops = 0x6;
  vorn::ADObject alice = agent.findPrincipal("alice", false, &ops);
  ASSERT_FALSE(alice.isNull());
  EXPECT_EQ("SAMDOM.TESTalice", agent.getUserKDCSalt(alice));
}

}  // namespace
