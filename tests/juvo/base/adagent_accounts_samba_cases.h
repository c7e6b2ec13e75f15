// The account rules and the administrator's password set against a Samba AD
// DC, the agent joined as pc1 and started. The including program defines
// g_env, its DC. The users are made afresh once per suite: acdis
// (disabled), acexp (expires at once), achours (no logon hour), aclock
// (locked out by the case), acws (may log on at OTHERPC only) and acpwd
// (whose password the administrator sets). The suite puts back the domain's
// lockout threshold when it ends.
#include <krb5.h>
#include <time.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

namespace aca {

const char* const PASSWORD = "Accounts-Pass-1234";
const char* const USERS = "CN=Users,DC=samdom,DC=test";
// The attributes the account rules read, the computed lockout flag included
// (the directory only returns it when asked by name).
const char* ACCOUNT_ATTRIBUTES[] = {"objectCategory",
                                    "objectClass",
                                    "sAMAccountName",
                                    "userPrincipalName",
                                    "cn",
                                    "userAccountControl",
                                    "msDS-User-Account-Control-Computed",
                                    "accountExpires",
                                    "lockoutTime",
                                    "logonHours",
                                    "userWorkstations",
                                    "pwdLastSet",
                                    nullptr};

std::string dnOf(const std::string& user) { return "CN=" + user + "," + USERS; }

// The suite's users made afresh, their conditions set; the domain's lockout
// threshold as it was before, in *threshold. "" when done, else the reason.
std::string makeUsers(const samba_dc_testing::SambaDc& dc, std::string* threshold) {
  int rc = -1;
  const std::string out = dc.python(
      "base = 'CN=Users,' + str(db.domain_dn())\n"
      "for u in ['acdis', 'acexp', 'achours', 'aclock', 'acws', 'acpwd']:\n"
      "    try:\n"
      "        db.delete('CN=%s,%s' % (u, base))\n"
      "    except ldb.LdbError:\n"
      "        pass\n"
      "    db.newuser(u, sys.argv[1])\n"
      "db.disable_account('(sAMAccountName=acdis)')\n"
      "db.setexpiry('(sAMAccountName=acexp)', 0, False)\n"
      "def replace(user, name, value):\n"
      "    m = ldb.Message(); m.dn = ldb.Dn(db, 'CN=%s,%s' % (user, base))\n"
      "    m[name] = ldb.MessageElement(value, ldb.FLAG_MOD_REPLACE, name)\n"
      "    db.modify(m)\n"
      "replace('achours', 'logonHours', b'\\x00' * 21)\n"
      "replace('acws', 'userWorkstations', b'OTHERPC')\n"
      "r = db.search(base=db.domain_dn(), scope=ldb.SCOPE_BASE, attrs=['lockoutThreshold'])\n"
      "print('threshold=' + str(r[0]['lockoutThreshold'][0]))\n",
      std::string("'") + PASSWORD + "'", &rc);
  *threshold = agent_samba_testing::keyValues(out)["threshold"];
  if (rc != 0 || threshold->empty()) return "cannot make the account users: " + out;
  return std::string();
}

// Sets the domain's lockout threshold; "" when done, else the reason.
std::string setLockoutThreshold(const samba_dc_testing::SambaDc& dc, const std::string& value) {
  int rc = -1;
  const std::string out = dc.python(
      "m = ldb.Message(); m.dn = ldb.Dn(db, str(db.domain_dn()))\n"
      "m['lockoutThreshold'] = ldb.MessageElement(sys.argv[1], ldb.FLAG_MOD_REPLACE, 'lockoutThreshold')\n"
      "db.modify(m)\n",
      "'" + value + "'", &rc);
  return rc == 0 ? std::string() : "cannot set the lockout threshold: " + out;
}

}  // namespace aca

class AgentAccountsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  AgentAccountsSamba()
      : AgentSambaTest(g_env, "log.base.aduser: DEBUG\nlog.base.adagent.user: DEBUG\nlog.base.adagent: DEBUG\n") {}

  static void SetUpTestSuite() {
    if (!g_env->ok()) return;
    s_failure = aca::makeUsers(g_env->dc(), &s_threshold);
  }
  static void TearDownTestSuite() {
    if (g_env->ok() && !s_threshold.empty()) aca::setLockoutThreshold(g_env->dc(), s_threshold);
  }

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ("", s_failure);
    EXPECT_TRUE(startAgent().isConnected());
    // After the start's cache flush, which fixes the helpers of the
    // categories: this one only answers the name lookups.
    m_users.reset(new agent_samba_testing::PrincipalUserHelper(m_testEnv, aca::ACCOUNT_ATTRIBUTES));
  }
  void TearDown() override {
    m_users.reset();
    AgentSambaTest::TearDown();
  }

  // The agent of these cases remembers the keys it forgets.
  standin_agent::StandInAgent* newAgent() override {
    standin_agent::StandInAgent* agent = new standin_agent::StandInAgent(true);
    m_cleared.clear();
    agent->onClearUserAuthInfo([this, agent](const std::string& user, int enctype) {
      m_cleared.push_back(user + " " + std::to_string(enctype));
      agent->ADAgent::clearUserAuthInfo(user, enctype);
    });
    return agent;
  }

  // kinit of user with password into a cache file of the case; the tool's
  // output, its exit code in *rc.
  std::string kinit(const std::string& user, const std::string& password, int* rc,
                    const std::string& cacheName = "user.cc") {
    const std::string out = vorn_test::commandOutput(
        "printf '%s\\n' '" + password + "' | KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" +
        m_dir.file(cacheName) + " kinit " + user + "@SAMDOM.TEST 2>&1; echo \"rc=$?\"");
    const std::string::size_type at = out.rfind("rc=");
    *rc = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 3);
    return out;
  }

  // The user as the agent reads it from the DC.
  vorn::ADObject readUser(const std::string& user) {
    int ops = vorn::CACHE_OPS_0;
    return m_agent->find(aca::dnOf(user), aca::ACCOUNT_ATTRIBUTES, &ops);
  }

  // A credential cache of the agent's context for the cache file.
  krb5_ccache openCache(const std::string& cacheName) {
    krb5_ccache cache = nullptr;
    EXPECT_EQ(
        0, krb5_cc_resolve(m_agent->getKerberosContext()->context, ("FILE:" + m_dir.file(cacheName)).c_str(), &cache));
    return cache;
  }

  std::unique_ptr<agent_samba_testing::PrincipalUserHelper> m_users;
  std::vector<std::string> m_cleared;  // "user enctype": the saved keys the agent was told to forget

  static std::string s_failure;
  static std::string s_threshold;
};

std::string AgentAccountsSamba::s_failure;
std::string AgentAccountsSamba::s_threshold;

// Each account condition makes the KDC revoke the client's credentials, and
// the user as read through the lookups names the condition; the KDC does
// not refuse a client outside its workstation list, only the rule does.
TEST_F(AgentAccountsSamba, RevokedCredentialsMapToTheAccountCondition) {
  ASSERT_EQ("", aca::setLockoutThreshold(dc(), "2"));
  int rc = -1;
  for (int attempt = 0; attempt < 2; ++attempt) kinit("aclock", "Wrong-Pass-1234", &rc);
  struct Case {
    const char* user;
    bool revoked;
    int code;
    const char* reason;
  } cases[] = {
      {"acdis", true, 1027, "account disabled"},
      {"acexp", true, 1011, "account expired"},
      {"achours", true, 1029, "account logon hour restriction"},
      {"aclock", true, 1028, "account locked out"},
      {"acws", false, 1015, "account workstation restriction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string out = kinit(c.user, aca::PASSWORD, &rc);
    EXPECT_EQ(c.revoked, out.find("Client's credentials have been revoked") != std::string::npos) << out;
    EXPECT_EQ(c.revoked, rc != 0) << out;
    vorn::ADObject user = readUser(c.user);
    ASSERT_FALSE(user.isNull());
    std::string reason;
    EXPECT_EQ(c.code, mapKrbRevokedError(user, reason));
    EXPECT_EQ(c.reason, reason);
  }
  vorn::ADObject locked = readUser("aclock");
  EXPECT_NE("0", locked.getString("lockoutTime", "0"));
  EXPECT_EQ("16", locked.getString("msDS-User-Account-Control-Computed", ""));
  EXPECT_EQ("", aca::setLockoutThreshold(dc(), s_threshold));
}

// The administrator sets acpwd's password: the user comes back read again,
// the new password gets a ticket and the saved key of its enctype is
// forgotten. A refused password, a cache without the right and a wrong
// administrator password each raise their own error.
TEST_F(AgentAccountsSamba, AdministratorSetsAPassword) {
  ASSERT_TRUE(dc().kinitAdministrator("FILE:" + m_dir.file("admin.cc")));
  krb5_ccache admin = openCache("admin.cc");
  ASSERT_NE(nullptr, admin);
  const std::string before = readUser("acpwd").getString("pwdLastSet", "");

  vorn::ADObject user(static_cast<vorn::ADObjectImpl*>(nullptr));
  ASSERT_NO_THROW(user = m_agent->setUserPassword("acpwd", "Set-Pass-5678", admin));
  ASSERT_FALSE(user.isNull());
  EXPECT_EQ(aca::dnOf("acpwd"), user.dn());
  EXPECT_NE(before, user.getString("pwdLastSet", before));
  int rc = -1;
  kinit("acpwd", "Set-Pass-5678", &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(std::vector<std::string>{"acpwd@SAMDOM.TEST 18"}, m_cleared);

  // Too short for the domain: nothing is read again.
  const std::string reread = "DEBUG Find DN: " + aca::dnOf("acpwd") + " (2)";
  const size_t rereads = agent_samba_testing::count(agent_samba_testing::lines(), reread);
  EXPECT_EQ(1u, rereads);
  try {
    m_agent->setUserPassword("acpwd", "ab", admin);
    ADD_FAILURE() << "a short password was set";
  } catch (const BaseException& e) {
    EXPECT_EQ(vorn::BASE_PASSWORD_POLICY_NOT_MATCHED, e.rc());
    EXPECT_STREQ("password policy not matched", e.what());
  }
  EXPECT_EQ(rereads, agent_samba_testing::count(agent_samba_testing::lines(), reread));

  // A user's own ticket gives no right to set another's password.
  kinit("acws", aca::PASSWORD, &rc, "acws.cc");
  ASSERT_EQ(0, rc);
  krb5_ccache plain = openCache("acws.cc");
  try {
    m_agent->setUserPassword("acpwd", "Other-Pass-9012", plain);
    ADD_FAILURE() << "a plain user set a password";
  } catch (const KerberosException& e) {
    EXPECT_EQ(5, e.rc());
    EXPECT_STREQ("Access denied: Not permitted to change password", e.what());
  }
  krb5_cc_close(m_agent->getKerberosContext()->context, plain);

  try {
    m_agent->setUserPassword("acpwd", "Other-Pass-9012", "Administrator", "Wrong-Admin-1");
    ADD_FAILURE() << "a wrong administrator password was taken";
  } catch (const BaseException& e) {
    EXPECT_EQ(vorn::BASE_INVALID_USER, e.rc());
    EXPECT_STREQ("Administrator name or password is incorrect", e.what());
  }
  ASSERT_NO_THROW(m_agent->setUserPassword("acpwd", "Named-Pass-3456", "Administrator",
                                           dc().value("SAMBA_DC_ADMIN_PASSWORD")));
  kinit("acpwd", "Named-Pass-3456", &rc);
  EXPECT_EQ(0, rc);
  krb5_cc_close(m_agent->getKerberosContext()->context, admin);
}

// A disabled account's password is set all the same; its check is refused,
// and the password times count 14 days from now.
TEST_F(AgentAccountsSamba, DisabledAccountGetsItsPasswordSet) {
  ASSERT_TRUE(dc().kinitAdministrator("FILE:" + m_dir.file("admin.cc")));
  krb5_ccache admin = openCache("admin.cc");
  ASSERT_NE(nullptr, admin);
  const std::string before = readUser("acdis").getString("pwdLastSet", "");
  vorn::ADObject user(static_cast<vorn::ADObjectImpl*>(nullptr));
  const time_t start = ::time(nullptr);
  ASSERT_NO_THROW(user = m_agent->setUserPassword("acdis", "Disabled-Pass-7890", admin));
  const time_t end = ::time(nullptr);
  krb5_cc_close(m_agent->getKerberosContext()->context, admin);
  EXPECT_NE(before, readUser("acdis").getString("pwdLastSet", before));
  EXPECT_TRUE(log_testing::contains(
      agent_samba_testing::lines("base.adagent.user"),
      "DEBUG Disabled user failed password check:: Client's credentials have been revoked"))
      << agent_samba_testing::joined(agent_samba_testing::lines("base.adagent.user"));
  const int64_t expires = std::strtoll(user.getString("_maxPwdAge", "0").c_str(), nullptr, 10);
  const int64_t seconds = expires / 10000000 - 11644473600LL;
  EXPECT_LE(start + 1209600, seconds);
  EXPECT_GE(end + 1209600, seconds);
  EXPECT_TRUE(m_cleared.empty());
}

}  // namespace
