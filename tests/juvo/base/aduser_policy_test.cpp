// The account rules of the user unit over user objects built here: password
// ages, lockout, expiry, logon hours at fixed instants in fixed time zones,
// workstations, the disabled flag, the revoked-credential mapping and the two
// small readers.
#include "juvo/base/include/aduser.h"

#include <time.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/env_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const char* const NEVER = "-9223372036854775808";
const char* const FOREVER = "9223372036854775807";
const int64_t DAY = 86400;

// The fixed instant the rules read as now.
time_t g_now = 0;
time_t fixedClock() { return g_now; }

time_t utcInstant(int year, int month, int day, int hour, int minute) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return ::timegm(&t);
}

// The directory's absolute time of UNIX seconds, as text.
std::string fileTime(int64_t unixSeconds) { return std::to_string((unixSeconds + 11644473600LL) * 10000000LL); }
// A password-settings interval of seconds, as text.
std::string interval(int64_t seconds) { return std::to_string(-seconds * 10000000LL); }

typedef std::map<std::string, std::string> Attributes;

vorn::ADObject userWith(const Attributes& attributes) {
  vorn::ADObject user;
  user[AD_DN] = std::string("CN=alice,CN=Users,DC=samdom,DC=test");
  for (const auto& a : attributes) user[a.first] = a.second;
  return user;
}

// A private configuration, the host PC1, and a clock of the test's own.
class AccountRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    for (const char* setting : {"domain samdom.test", "prew2k.host pc1"}) {
      const std::string text(setting);
      const std::string::size_type blank = text.find(' ');
      vorn_test::writeFile("/var/morvex/voru." + text.substr(0, blank), text.substr(blank + 1) + "\n", 0644);
    }
    configure("");
    g_now = utcInstant(2026, 12, 20, 0, 30);  // a Sunday
    m_env.setClock(&fixedClock);
    setZone("UTC0");
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  void configure(const std::string& text) {
    vorn_test::writeFile("/etc/morvex/morvex.conf", text);
    vorn::Props(false, true);
  }
  void setZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  vorn_test::Mounts m_mounts;
  env_testing::TestEnv m_env;
};

TEST_F(AccountRulesTest, PasswordAgesAndLockoutValues) {
  const std::string now = fileTime(g_now);
  const std::string tenDaysOn = fileTime(g_now + 10 * DAY);
  struct Case {
    const char* what;
    Attributes attributes;
    const char* config;
    int64_t (*rule)(vorn::ADObject&);
    int64_t expected;
  } cases[] = {
      {"min PSO never", {{VORN_PSO_MIN_PW_AGE, NEVER}}, "", minPwage, -1},
      {"min PSO one day", {{VORN_PSO_MIN_PW_AGE, interval(DAY)}}, "", minPwage, DAY},
      {"min computed", {{AD_PWCHG_MIN, fileTime(g_now + DAY)}, {AD_PWCHG_LAST, now}}, "", minPwage, DAY},
      {"min computed earlier: policy", {{AD_PWCHG_MIN, now}, {AD_PWCHG_LAST, tenDaysOn}}, "", minPwage, 3 * DAY},
      {"min policy", {}, "secedit.system.access.minimumpasswordage=1\n", minPwage, DAY},
      {"max PSO never", {{VORN_PSO_MAX_PW_AGE, NEVER}}, "", maxPwage, -1},
      {"max never expires beats PSO",
       {{AD_USER_ACCNT_CONTROL, "66048"}, {VORN_PSO_MAX_PW_AGE, interval(DAY)}}, "", maxPwage, -1},
      {"max computed forever", {{AD_PWCHG_MAX, FOREVER}, {AD_PWCHG_LAST, now}}, "", maxPwage, -1},
      {"max computed -1", {{AD_PWCHG_MAX, "-1"}}, "", maxPwage, -1},
      {"max computed", {{AD_PWCHG_MAX, tenDaysOn}, {AD_PWCHG_LAST, now}}, "", maxPwage, 10 * DAY},
      {"max computed without last set: policy", {{AD_PWCHG_MAX, tenDaysOn}}, "", maxPwage, 90 * DAY},
      {"max policy", {}, "secedit.system.access.maximumpasswordage=30\n", maxPwage, 30 * DAY},
      {"duration PSO never", {{VORN_PSO_DURATION, NEVER}}, "", lockoutDuration, -1},
      {"duration PSO", {{VORN_PSO_DURATION, interval(1800)}}, "", lockoutDuration, 1800},
      {"duration default", {}, "", lockoutDuration, 1800},
      {"duration policy", {}, "secedit.system.access.lockoutduration=5\n", lockoutDuration, 300},
  };
  for (const Case& c : cases) {
    configure(c.config);
    vorn::ADObject user = userWith(c.attributes);
    EXPECT_EQ(c.expected, c.rule(user)) << c.what;
  }
}

TEST_F(AccountRulesTest, LockoutThreshold) {
  struct Case {
    Attributes attributes;
    const char* config;
    int expected;
  } cases[] = {
      {{{VORN_PSO_BADCOUNT, "3"}}, "secedit.system.access.lockoutbadcount=9\n", 3},
      {{{VORN_PSO_BADCOUNT, ""}}, "secedit.system.access.lockoutbadcount=9\n", 0},
      {{}, "secedit.system.access.lockoutbadcount=5 tries\n", 5},
      {{}, "", 0},
  };
  for (const Case& c : cases) {
    configure(c.config);
    vorn::ADObject user = userWith(c.attributes);
    EXPECT_EQ(c.expected, lockoutThreshold(user)) << c.config;
  }
}

// The agent's members answer the user unit's rules, in the range of int.
TEST_F(AccountRulesTest, AgentMembersAnswerTheRules) {
  standin_agent::StandInAgent agent;
  std::vector<std::string> groups;
  int kind = -1;
  bool skipGidCheck = true;
  agent.onInternalValidateUserGroup(
      [&](vorn::ADObject&, const std::vector<std::string>& names, int nameKind, bool skip, int*) {
        groups = names;
        kind = nameKind;
        skipGidCheck = skip;
        return true;
      });
  vorn::ADObject user = userWith({{VORN_PSO_MAX_PW_AGE, "-1000000000000000000"},
                                  {VORN_PSO_MIN_PW_AGE, interval(DAY)},
                                  {VORN_PSO_DURATION, NEVER},
                                  {VORN_PSO_BADCOUNT, "4"}});
  EXPECT_EQ(INT_MAX, agent.maxPwage(user));
  EXPECT_EQ(DAY, agent.minPwage(user));
  EXPECT_EQ(-1, agent.lockoutDuration(user));
  EXPECT_EQ(4, agent.lockoutThreshold(user));
  EXPECT_TRUE(agent.validateUserGroup(user, {"g1", "u1"}, 1, nullptr));
  EXPECT_EQ((std::vector<std::string>{"g1", "u1"}), groups);
  EXPECT_EQ(1, kind);
  EXPECT_FALSE(skipGidCheck);
}

TEST_F(AccountRulesTest, ExpiryAndLockoutAtAFixedInstant) {
  const int64_t now = g_now;
  struct Case {
    const char* what;
    Attributes attributes;
    bool (*rule)(vorn::ADObject&);
    bool expected;
  } cases[] = {
      {"expires 0", {{AD_USER_EXPIRE, "0"}}, accountExpired, false},
      {"expires forever", {{AD_USER_EXPIRE, FOREVER}}, accountExpired, false},
      {"expires -1", {{AD_USER_EXPIRE, "-1"}}, accountExpired, false},
      {"expires absent", {}, accountExpired, false},
      {"expired a second ago", {{AD_USER_EXPIRE, fileTime(now - 1)}}, accountExpired, true},
      {"expires now", {{AD_USER_EXPIRE, fileTime(now)}}, accountExpired, true},
      {"expires in an hour", {{AD_USER_EXPIRE, fileTime(now + 3600)}}, accountExpired, false},
      {"password expired", {{AD_PWCHG_MAX, fileTime(now - 1)}}, passwordExpired, true},
      {"password expires later", {{AD_PWCHG_MAX, fileTime(now + 1)}}, passwordExpired, false},
      {"password never", {{AD_PWCHG_MAX, FOREVER}}, passwordExpired, false},
      {"computed lock", {{AD_USER_ACCNT_CTRL_COMPUTED, "16"}}, accountLockedOut, true},
      {"lock with duration 0",
       {{AD_LOCKOUT_TIME, fileTime(now - 10 * DAY)}, {VORN_PSO_DURATION, "0"}}, accountLockedOut, true},
      {"lock with no end", {{AD_LOCKOUT_TIME, fileTime(now - 10 * DAY)}, {VORN_PSO_DURATION, NEVER}},
       accountLockedOut, true},
      {"lock within duration", {{AD_LOCKOUT_TIME, fileTime(now - 60)}, {VORN_PSO_DURATION, interval(1800)}},
       accountLockedOut, true},
      {"lock past duration", {{AD_LOCKOUT_TIME, fileTime(now - 1800)}, {VORN_PSO_DURATION, interval(1800)}},
       accountLockedOut, false},
      {"lock past default duration", {{AD_LOCKOUT_TIME, fileTime(now - 3600)}}, accountLockedOut, false},
      {"lockout time 0", {{AD_LOCKOUT_TIME, "0"}, {VORN_PSO_DURATION, "0"}}, accountLockedOut, false},
      {"disabled", {{AD_USER_ACCNT_CONTROL, "514"}}, accountDisabled, true},
      {"disabled, signed", {{AD_USER_ACCNT_CONTROL, "-2147483646"}}, accountDisabled, true},
      {"enabled", {{AD_USER_ACCNT_CONTROL, "512"}}, accountDisabled, false},
      {"disabled but may log in", {{AD_USER_ACCNT_CONTROL, "514"}, {VORN_SYSRIGHTS, "7"}}, accountDisabled, false},
  };
  for (const Case& c : cases) {
    vorn::ADObject user = userWith(c.attributes);
    EXPECT_EQ(c.expected, c.rule(user)) << c.what;
  }
}

TEST_F(AccountRulesTest, LogonHoursOnSundayHalfPastMidnight) {
  const std::string none(21, '\0');
  std::string firstHour(21, '\0');
  firstHour[0] = '\x01';
  std::string secondHour(21, '\0');
  secondHour[0] = '\x02';
  const time_t winter = utcInstant(2026, 12, 20, 0, 30);
  const time_t summer = utcInstant(2026, 7, 5, 0, 30);
  const char* const zone = "CET-1CEST,M3.5.0,M10.5.0/3";
  struct Case {
    const char* what;
    std::string hours;
    time_t when;
    bool expected;
  } cases[] = {
      {"20 bytes", std::string(20, '\0'), winter, false},
      {"22 bytes", std::string(22, '\0'), winter, false},
      {"no hour", none, winter, true},
      {"no hour in summer", none, summer, true},
      {"bit 0 without daylight saving", firstHour, winter, false},
      {"bit 1 without daylight saving", secondHour, winter, true},
      {"bit 0 with daylight saving", firstHour, summer, true},
      {"bit 1 with daylight saving", secondHour, summer, false},
      {"every hour", std::string(21, '\xff'), summer, false},
      {"Saturday 23:30, last bit", std::string(20, '\0') + '\x80', utcInstant(2026, 12, 19, 23, 30), false},
  };
  setZone(zone);
  for (const Case& c : cases) {
    g_now = c.when;
    vorn::ADObject user = userWith({{AD_LOGON_HOURS, c.hours}});
    EXPECT_EQ(c.expected, logonHoursRestricted(user)) << c.what;
  }
  configure("kelvard.logonhours.local.enforcement=No\n");
  vorn::ADObject user = userWith({{AD_LOGON_HOURS, none}});
  EXPECT_FALSE(logonHoursRestricted(user));
}

TEST_F(AccountRulesTest, WorkstationList) {
  struct Case {
    const char* list;
    bool expected;
  } cases[] = {
      {"ws9, pc1 ", false}, {"PC1", false}, {"ws9", true}, {",,", true}, {"pc10,xpc1", true},
  };
  for (const Case& c : cases) {
    vorn::ADObject user = userWith({{AD_USER_WORKSTATIONS, c.list}});
    EXPECT_EQ(c.expected, workstationRestricted(user)) << c.list;
  }
  vorn::ADObject anywhere = userWith({});
  EXPECT_FALSE(workstationRestricted(anywhere));
}

TEST_F(AccountRulesTest, RevokedCredentialConditionsInOrder) {
  const std::string past = fileTime(g_now - 1);
  struct Case {
    Attributes attributes;
    int code;
    const char* reason;
  } cases[] = {
      {{{AD_USER_ACCNT_CTRL_COMPUTED, "16"}, {AD_USER_ACCNT_CONTROL, "514"}}, 1028, "account locked out"},
      {{{AD_USER_ACCNT_CONTROL, "514"}, {AD_USER_EXPIRE, past}}, 1027, "account disabled"},
      {{{AD_USER_EXPIRE, past}, {AD_PWCHG_MAX, past}}, 1011, "account expired"},
      {{{AD_PWCHG_MAX, past}, {AD_LOGON_HOURS, std::string(21, '\0')}}, 1012, "password expired"},
      {{{AD_LOGON_HOURS, std::string(21, '\0')}, {AD_USER_WORKSTATIONS, "ws9"}}, 1029,
       "account logon hour restriction"},
      {{{AD_USER_WORKSTATIONS, "ws9"}}, 1015, "account workstation restriction"},
      {{{AD_USER_ACCNT_CONTROL, "512"}}, 1003, "Unknown Kerberos revoked credential condition"},
  };
  for (const Case& c : cases) {
    vorn::ADObject user = userWith(c.attributes);
    std::string reason = "stale";
    EXPECT_EQ(c.code, mapKrbRevokedError(user, reason)) << c.reason;
    EXPECT_EQ(c.reason, reason);
  }
}

TEST_F(AccountRulesTest, PacModeAndGroupScopes) {
  struct Mode {
    const char* config;
    int mode;
  } modes[] = {
      {"krb5.pac.validation=Enforced\n", 2},
      {"krb5.pac.validation=ENABLED\n", 1},
      {"krb5.pac.validation=on\n", 0},
      {"", 0},
  };
  for (const Mode& m : modes) {
    configure(m.config);
    EXPECT_EQ(m.mode, getPacValidationMode()) << m.config;
  }
  EXPECT_EQ("local|global|universal", groupScopeText(0xE));
  EXPECT_EQ("local|universal", groupScopeText(0xC));
  EXPECT_EQ("global", groupScopeText(0x2 | 0x1));
  EXPECT_EQ("", groupScopeText(0));
}

}  // namespace
