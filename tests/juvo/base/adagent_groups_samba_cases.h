// The group walk through the started agent against the program's DC
// (g_env). One LDIF makes the groups below OU=gwalk: gwalice in the global
// group gwg1, gwg1 in the universal gwu1, gwu1 in the domain local gwl1;
// gwmutual in gwm1, and gwm1 and gwm2 members of each other; gwchain in
// gwc01, each gwcNN in gwcNN+1 up to gwc40.
#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"

namespace {

const char* const GROUP_WALK_LOG = "base.aduser";
const std::string GW_OU = "OU=gwalk,DC=samdom,DC=test";
const int GW_CHAIN = 40;

std::string gwDn(const std::string& name) { return "CN=" + name + "," + GW_OU; }

std::string gwChainName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "gwc%02d", n);
  return name;
}

// The entries to add (users, then each group after its members) and the
// change that closes the mutual pair.
std::string gwLdif() {
  auto user = [](const std::string& name) {
    return "dn: " + gwDn(name) + "\nobjectClass: user\nsAMAccountName: " + name + "\n\n";
  };
  auto group = [](const std::string& name, const char* type, const std::vector<std::string>& members) {
    std::string entry =
        "dn: " + gwDn(name) + "\nobjectClass: group\nsAMAccountName: " + name + "\ngroupType: " + type + "\n";
    for (const std::string& m : members) entry += "member: " + gwDn(m) + "\n";
    return entry + "\n";
  };
  const char* const global = "-2147483646";
  std::string ldif = "dn: " + GW_OU + "\nobjectClass: organizationalUnit\n\n" + user("gwalice") + user("gwmutual") +
                     user("gwchain") + group("gwg1", global, {"gwalice"}) +
                     group("gwu1", "-2147483640", {"gwg1"}) + group("gwl1", "-2147483644", {"gwu1"}) +
                     group("gwm2", global, {}) + group("gwm1", global, {"gwm2", "gwmutual"});
  for (int n = 1; n <= GW_CHAIN; ++n) ldif += group(gwChainName(n), global, {n == 1 ? "gwchain" : gwChainName(n - 1)});
  return ldif;
}

class AgentGroupsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  AgentGroupsSamba() : AgentSambaTest(g_env, "log.base.aduser: DEBUG\n") {}

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(prepareGroups()) << "cannot make the groups: " << vorn_test::readFile(dc().file("tool.log"));
    startAgent();
  }

  // The OU and its entries, once (a DC kept from an earlier run has them);
  // the SIDs by name into sids.
  bool prepareGroups() {
    static std::map<std::string, std::string> made;
    if (made.empty()) {
      vorn_test::writeFile(dc().file("gwalk.ldif"), gwLdif());
      vorn_test::writeFile(dc().file("gwalk-mod.ldif"), "dn: " + gwDn("gwm2") +
                                                            "\nchangetype: modify\nadd: member\nmember: " +
                                                            gwDn("gwm1") + "\n\n");
      int rc = -1;
      const std::string out = dc().python(
          "from samba.dcerpc import security\n"
          "from samba.ndr import ndr_unpack\n"
          "if not db.search(base=db.domain_dn(), scope=ldb.SCOPE_SUBTREE, expression='(sAMAccountName=gwalice)'):\n"
          "    db.add_ldif(open(sys.argv[1]).read())\n"
          "    db.modify_ldif(open(sys.argv[2]).read())\n"
          "for e in db.search(base=sys.argv[3], scope=ldb.SCOPE_SUBTREE, expression='(objectSid=*)',\n"
          "                   attrs=['sAMAccountName', 'objectSid']):\n"
          "    print(str(e['sAMAccountName'][0]) + '=' + str(ndr_unpack(security.dom_sid, e['objectSid'][0])))\n",
          "'" + dc().file("gwalk.ldif") + "' '" + dc().file("gwalk-mod.ldif") + "' '" + GW_OU + "'", &rc);
      if (rc != 0) {
        vorn_test::writeFile(dc().file("tool.log"), out);
        return false;
      }
      made = agent_samba_testing::keyValues(out);
    }
    sids = made;
    return sids.count("gwalice") == 1 && sids.count(gwChainName(GW_CHAIN)) == 1;
  }

  // The user read anew from the DC, without a group list, walked.
  std::vector<std::string> walk(const std::string& name) {
    int ops = 0x6;
    vorn::ADObject user = m_agent->find(gwDn(name), vorn::UserObjectHelper::getAttributes(), &ops);
    EXPECT_FALSE(user.isNull()) << name;
    if (user.isNull()) return {};
    user = user.clone();
    user.erase(VORN_GROUPS);
    m_agent->findAllGroups(user);
    walked = user;
    std::vector<std::string> groups(user[VORN_GROUPS].begin(), user[VORN_GROUPS].end());
    std::sort(groups.begin(), groups.end());
    return groups;
  }
  std::vector<std::string> sidsOf(std::vector<std::string> names) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(sids[n]);
    out.push_back(domainUsers());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string domainUsers() {
    const std::string alice = sids["gwalice"];
    return alice.substr(0, alice.rfind('-')) + "-513";
  }
  std::vector<std::string> logged() { return log_testing::loggerLines(GROUP_WALK_LOG); }

  std::map<std::string, std::string> sids;
  vorn::ADObject walked;
};

// Domain Users by the primary group, gwg1 by the user's own search, gwu1
// from the global catalog, gwl1 above it in the joined domain.
TEST_F(AgentGroupsSamba, HierarchyOfGlobalUniversalAndLocalGroups) {
  EXPECT_EQ(sidsOf({"gwg1", "gwu1", "gwl1"}), walk("gwalice")) << log_testing::joined(logged());
  const std::vector<std::string> lines = logged();
  EXPECT_EQ(1u, agent_samba_testing::count(lines, "DEBUG gwalice is a member of " + gwDn("gwu1") +
                                                      ", searching for parent universal groups (2)"))
      << log_testing::joined(lines);
  EXPECT_EQ(1u, agent_samba_testing::count(lines, "DEBUG gwalice is a member of " + gwDn("gwl1") +
                                                      ", searching for parent local|global groups (3)"));
  EXPECT_EQ(1u, agent_samba_testing::count(lines, "DEBUG group sid = " + domainUsers()));

  // The membership test over the user's groups as the DC computes them.
  int ops = 7;
  EXPECT_TRUE(m_agent->internalValidateUserGroup(walked, {"nosuchgroup", "gwl1"}, 1, false, &ops));
  EXPECT_FALSE(m_agent->internalValidateUserGroup(walked, {}, 1, false, &ops));
  EXPECT_TRUE(log_testing::contains(logged(), "DEBUG gwalice is a member one of the group gwl1"));
  EXPECT_TRUE(log_testing::contains(logged(), "DEBUG gwalice is NOT a member one of the group(s)"));
}

TEST_F(AgentGroupsSamba, GroupsHoldingEachOtherAreAddedOnce) {
  const std::vector<std::string> groups = walk("gwmutual");
  EXPECT_EQ(sidsOf({"gwm1", "gwm2"}), groups) << log_testing::joined(logged());
}

// The searches at depths 0 to 31 add gwc01 to gwc32; each search that
// would run at depth 32 is cut with a warning.
TEST_F(AgentGroupsSamba, ChainOfFortyIsCutAtThirtyTwo) {
  std::vector<std::string> names;
  for (int n = 1; n <= 32; ++n) names.push_back(gwChainName(n));
  const size_t mark = logged().size();
  EXPECT_EQ(sidsOf(names), walk("gwchain")) << log_testing::joined(logged());
  const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark, GROUP_WALK_LOG);
  EXPECT_EQ(2u, agent_samba_testing::count(lines, "WARN group parentage limit exceeded for " + gwDn("gwchain")))
      << log_testing::joined(lines);
}

}  // namespace
