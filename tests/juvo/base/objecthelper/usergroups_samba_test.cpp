// A user's membership and password times against a Samba AD DC of the
// program's own, through the started agent, its caching binding and object
// cache. g2 holds g1, g1 holds alice; carol has the PSO pso1; bob must
// change his password, smart needs a smart card, never's password never
// expires. The cases run in this order and leave the directory as the next
// one needs it; the last one stops the DC.
#include "juvo/base/include/usergroups.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/sid.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-usergroups-samba SAMBA_DC_MODEL=single");

const char* const PASSWORD = "Groups-Pass-1234";
const char* const GROUPS_LOG = "base.objecthelper.user.groups";
const char* const USER_LOG = "base.objecthelper.user";
const std::string USERS = ",CN=Users,DC=samdom,DC=test";
const std::string ALICE = "CN=alice" + USERS;

using vorn::ADObject;
using vorn::UserObjectHelper;

std::string valueOf(ADObject o, const std::string& name) {
  return o.isNull() || !o.attributeExists(name, true) ? std::string("<absent>") : o.getString(name, "");
}

std::vector<std::string> listOf(ADObject o, const std::string& name) {
  if (o.isNull() || !o.attributeExists(name, true)) return {};
  const std::list<std::string>& values = o[name].getValues();
  return std::vector<std::string>(values.begin(), values.end());
}

class UserGroupsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  UserGroupsSamba()
      : AgentSambaTest(g_env,
                       "log.base.objecthelper.user.groups: DEBUG\nlog.base.objecthelper.user: DEBUG\n"
                       "log.base.adagent: DEBUG\n") {}

  std::string prepareDirectory() override {
    const std::string p = std::string(" '") + PASSWORD + "'";
    const char* const commands[] = {
        "samba-tool user create alice",
        "samba-tool user create carol",
        "samba-tool user create bob",
        "samba-tool user create smart",
        "samba-tool user create never",
        "samba-tool group add g1",
        "samba-tool group add g2",
        "samba-tool group addmembers g2 g1",
        "samba-tool group addmembers g1 alice",
        ("samba-tool domain passwordsettings pso create pso1 1 --max-pwd-age=10 --min-pwd-age=1 "
         "--account-lockout-threshold=5"),
        "samba-tool domain passwordsettings pso apply pso1 carol",
        // Only administrators read a PSO by default; the host reads pso1.
        "samba-tool dsacl set --objectdn='CN=pso1,CN=Password Settings Container,CN=System,DC=samdom,DC=test' "
        "--sddl='(A;;RPLCLORC;;;AU)'",
        "samba-tool user setexpiry never --noexpiry",
    };
    for (const char* c : commands) {
      std::string command = c;
      // A smart-card user is made without a password.
      if (command == "samba-tool user create smart")
        command += " --smartcard-required";
      else if (command.find("user create") != std::string::npos)
        command += p + (command == "samba-tool user create bob" ? " --must-change-at-next-login" : "");
      if (dc().tool(command) != 0) return command + " failed: " + vorn_test::readFile(dc().file("tool.log"));
    }
    return std::string();
  }
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startAgent();
  }

  ADAgent& agent() { return *getADAgent(false, true); }
  // The object of dn read anew from the DC through the agent.
  ADObject read(const std::string& dn) {
    int ops = 0x6;
    return agent().find(dn, UserObjectHelper::getAttributes(), &ops);
  }
  std::string sidOf(const std::string& name) { return read("CN=" + name + USERS).sid().toString(); }
  // The membership of alice computed anew (the cached one marked stale).
  ADObject fetchAlice(ADObject alice) {
    alice["_updateMembershipNeeded"] = true;
    int ops = 7;
    UserObjectHelper::fetchGroups(alice, &ops);
    return alice;
  }
  std::vector<std::string> sorted(std::vector<std::string> sids) {
    std::sort(sids.begin(), sids.end());
    return sids;
  }
  std::vector<std::string> groupLines() { return log_testing::loggerLines(GROUPS_LOG); }
};

TEST_F(UserGroupsSamba, MembershipFromTokenGroups) {
  // The machine's S4U2Self ticket would give the groups from its PAC first.
  config("kelvard.use.s4u: false\n");
  ADObject alice = read(ALICE);
  ASSERT_FALSE(alice.isNull());
  ASSERT_EQ(AD_USER_CATEGORY, alice.category());
  const std::string domainUsers = alice.sid().domainSID().toString() + "-513";
  const std::vector<std::string> expected = sorted({sidOf("g1"), sidOf("g2"), domainUsers});

  const time_t before = ::time(nullptr);
  int ops = 7;
  UserObjectHelper::fetchGroups(alice, &ops);
  EXPECT_EQ(expected, listOf(alice, VORN_GROUPS)) << log_testing::joined(groupLines());
  EXPECT_EQ("FALSE", valueOf(alice, "_updateMembershipNeeded"));
  const long acquired = std::atol(valueOf(alice, "_MembershipAcquired").c_str());
  EXPECT_LE(before, acquired);
  EXPECT_GE(::time(nullptr), acquired);
  EXPECT_TRUE(log_testing::contains(groupLines(), "DEBUG Getting groups for " + ALICE + " from tokenGroups"));
  // Stored into the object cache, without tokenGroups.
  ADObject cached = agent().getDCCache()->fetch(alice.guid());
  EXPECT_EQ(expected, listOf(cached, VORN_GROUPS));
  EXPECT_EQ("FALSE", valueOf(cached, "_updateMembershipNeeded"));
  EXPECT_EQ("<absent>", valueOf(cached, AD_TOKEN_GROUPS));

  UserObjectHelper::fetchGroups(alice, &ops);
  EXPECT_TRUE(log_testing::contains(groupLines(), "DEBUG Membership Update: Up-to-date: " + ALICE + " (3 groups)"));

  // The builtin groups the DC adds come along only when asked for.
  config("kelvard.use.s4u: false\nkelvard.get.builtin.membership: true\n");
  fetchAlice(alice);
  EXPECT_EQ(sorted({sidOf("g1"), sidOf("g2"), domainUsers, "S-1-5-32-545"}), listOf(alice, VORN_GROUPS));

  // Without tokenGroups the group walk gives the directory's groups (the
  // builtin ones come with tokenGroups only).
  config("kelvard.use.tokengroups: false\nkelvard.use.s4u: false\n");
  const size_t mark = groupLines().size();
  fetchAlice(alice);
  EXPECT_EQ(expected, listOf(alice, VORN_GROUPS));
  const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark, GROUPS_LOG);
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG Getting groups for " + ALICE + " by walking group hierarchy"))
      << log_testing::joined(lines);
  EXPECT_EQ(0u, agent_samba_testing::countStarting(lines, "INFO findAllGroups failed for "));
}

// The groups that left or entered the list are looked up by SID in the
// object cache (what becomes of them is the unit test's: this agent finds
// no domain for a SID yet, so none is found here).
TEST_F(UserGroupsSamba, ChangedGroupsAreLookedUpBySid) {
  ADObject alice = fetchAlice(read(ALICE));
  ASSERT_EQ(3u, listOf(alice, VORN_GROUPS).size()) << log_testing::joined(groupLines());
  const std::string g1 = sidOf("g1");
  const std::string g2 = sidOf("g2");
  struct Step {
    const char* command;
    size_t groups;
  } steps[] = {{"samba-tool group removemembers g1 alice", 1}, {"samba-tool group addmembers g1 alice", 3}};
  for (const Step& s : steps) {
    ASSERT_EQ(0, dc().tool(s.command)) << s.command;
    const size_t mark = agent_samba_testing::lines().size();
    fetchAlice(alice);
    EXPECT_EQ(s.groups, listOf(alice, VORN_GROUPS).size()) << s.command;
    const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark);
    EXPECT_EQ(1u, agent_samba_testing::count(lines, "DEBUG Find SID: " + g1 + " (53)")) << log_testing::joined(lines);
    EXPECT_EQ(1u, agent_samba_testing::count(lines, "DEBUG Find SID: " + g2 + " (53)"));
  }
}

TEST_F(UserGroupsSamba, SidHistoryOfTheUserRemovesItsGroup) {
  const std::string g1 = sidOf("g1");
  ASSERT_EQ(0, dc().setBinaryAttribute(ALICE, "sIDHistory",
                                       "bytes.fromhex('" + vorn::toHexString(vorn::SID(g1).bytes()) + "')"))
      << vorn_test::readFile(dc().file("tool.log"));
  ADObject alice = read(ALICE);
  ASSERT_EQ(g1, vorn::SID(valueOf(alice, AD_SID_HISTORY)).toString()) << "the DC kept no sIDHistory";
  fetchAlice(alice);
  const std::vector<std::string> groups = listOf(alice, VORN_GROUPS);
  EXPECT_EQ(groups.end(), std::find(groups.begin(), groups.end(), g1));
  EXPECT_TRUE(log_testing::contains(groupLines(), "DEBUG Removing SID " + g1 +
                                                      " from group list (in sidHistory) for user " + ALICE));
}

TEST_F(UserGroupsSamba, PasswordTimesFromTheDirectoryAndThePso) {
  struct Case {
    const char* name;
    unsigned controlBit;  // that userAccountControl must carry
    const char* computed;
  } cases[] = {{"bob", 0, "0"}, {"smart", 0x40000, "9223372036854775807"}, {"never", 0x10000, "9223372036854775807"}};
  for (const Case& c : cases) {
    ADObject u = read("CN=" + std::string(c.name) + USERS);
    ASSERT_FALSE(u.isNull()) << c.name;
    EXPECT_EQ(c.computed, valueOf(u, "msDS-UserPasswordExpiryTimeComputed")) << c.name;
    EXPECT_EQ(c.controlBit, u.getUInt("userAccountControl", 0) & c.controlBit) << c.name;
    EXPECT_EQ(c.computed, valueOf(u, "_maxPwdAge")) << c.name;
    EXPECT_EQ(c.computed, valueOf(u, "_maxPwdAgeDisplay")) << c.name;
    EXPECT_TRUE(log_testing::contains(log_testing::loggerLines(USER_LOG),
                                      std::string("DEBUG Get AD_PWCHG_MAX from AD directly: ") + c.computed));
  }
  ADObject bob = read("CN=bob" + USERS);
  EXPECT_EQ("0", valueOf(bob, "pwdLastSet"));
  EXPECT_EQ("0", valueOf(bob, "_minPwdAge"));

  ADObject carol = read("CN=carol" + USERS);
  const std::string pso = "CN=pso1,CN=Password Settings Container,CN=System,DC=samdom,DC=test";
  EXPECT_EQ(pso, valueOf(carol, "msDS-ResultantPSO"));
  const std::vector<std::string> lines = log_testing::loggerLines(USER_LOG);
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG Found PSO for CN=carol" + USERS + ": " + pso));
  // 10 days and 5 bad passwords, as the PSO holds them.
  EXPECT_EQ("-8640000000000", valueOf(carol, "_PwageMax")) << log_testing::joined(lines);
  EXPECT_EQ("-864000000000", valueOf(carol, "_PwageMin"));
  EXPECT_EQ("5", valueOf(carol, "_LockoutCount"));
}

// Last: the DC goes away.
TEST_F(UserGroupsSamba, WithoutTheDcTheCachedMembershipStays) {
  ADObject alice = fetchAlice(read(ALICE));
  const std::vector<std::string> before = listOf(alice, VORN_GROUPS);
  ASSERT_FALSE(before.empty());
  std::string why;
  ASSERT_TRUE(dc().stop(&why)) << why;
  const size_t mark = groupLines().size();
  fetchAlice(alice);
  EXPECT_EQ(before, listOf(alice, VORN_GROUPS));
  const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark, GROUPS_LOG);
  EXPECT_EQ(1u, agent_samba_testing::countStarting(lines, "DEBUG Could not get tokenGroup attribute: "))
      << log_testing::joined(lines);
  EXPECT_EQ(1u, agent_samba_testing::countStarting(lines, "INFO findAllGroups failed for " + ALICE + ", reason: "));
  EXPECT_TRUE(log_testing::contains(lines, "INFO Returning user's(" + ALICE + ") group membership from cache."));
}

}  // namespace
