// The agent in a domain at the Windows 2000 functional level: one Samba AD
// DC of this program's own, provisioned at that level (domainFunctionality
// 0), joined as the computer pc1. The level as the agent's binding reads it
// at its connect, and the salts calculated with it: a computer with a user
// principal name gets none, while a user gets his as at any level. The last
// case raises the domain's level above its forest's, which stays at 2000:
// the rule follows the domain.
#include "juvo/base/include/adagent.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/aduser.h"
#include "juvo/base/include/varedarbind.h"
#include "support/agent_samba_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env = samba_dc_testing::OwnDcEnvironment::add(
    "SAMBA_DC_BASE=/tmp/juvo-agent-w2k-level SAMBA_DC_MODEL=single SAMBA_DC_FUNCTION_LEVEL=2000");

const char* const DOMAIN = "SAMDOM.TEST";
const char* const PASSWORD = "W2k-Level-Pass-1234";

using agent_samba_testing::count;
using agent_samba_testing::joined;
using agent_samba_testing::linesFrom;

// A user is what the agent's principal lookup finds, read again with the
// attributes of the salt.
const char* g_saltAttributes[] = {"objectCategory", "objectClass", "sAMAccountName", "userPrincipalName",
                                  "cn",             "name",        nullptr};
class SaltUserHelper : public agent_samba_testing::PrincipalUserHelper {
 public:
  explicit SaltUserHelper(env_testing::TestEnv& env) : PrincipalUserHelper(env, g_saltAttributes) {}
};

class AgentW2kLevelSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  AgentW2kLevelSamba()
      : AgentSambaTest(g_env, "log.base.adagent: DEBUG\nlog.base.aduser: DEBUG\nkelvard.force.salt.lookup: false\n"
                              "kelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  // The user alice and the computer ws1 with the UPN ws1@samdom.test.
  std::string prepareDirectory() override {
    std::string failure = agent_samba_testing::addUsers(dc(), {"alice"}, PASSWORD);
    if (failure.empty()) failure = agent_samba_testing::addComputerWithUpn(dc(), "ws1", "ws1@samdom.test");
    return failure;
  }
};

// The started agent's binding read level 0: the domain is below 2008, and a
// computer with a UPN gets no calculated salt: ws1 with its directory UPN,
// and pc1 with the one the library keeps for an account without (its
// Kerberos name). alice, a user, gets hers.
TEST_F(AgentW2kLevelSamba, ComputerWithAUpnGetsNoSalt) {
  SaltUserHelper helper(m_testEnv);
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_TRUE(agent.isConnected());
  EXPECT_EQ(0, agent.getDomainLevel(DOMAIN));
  EXPECT_TRUE(agent.getDCBinding()->isDomainLevelW2K());
  EXPECT_TRUE(agent.isDomainLevelW2K("samdom.test"));
  const size_t at = agent_samba_testing::lines().size();
  EXPECT_TRUE(ADAgent::DomainLevelIsPreW2K8(DOMAIN));
  const std::vector<std::string> all = linesFrom(at);
  EXPECT_EQ(1u, count(all, "DEBUG Domain Level for 'SAMDOM.TEST' is PreW2K8")) << joined(all);

  agent_samba_testing::expectSalts({
      {"ws1$@SAMDOM.TEST", ""},
      {"pc1$@SAMDOM.TEST", ""},
      {"alice@SAMDOM.TEST", "SAMDOM.TESTalice"},
  });
  // The salt calculation itself, of the object the lookup finds.
  EXPECT_EQ("", calculateSaltForName("ws1$@SAMDOM.TEST"));
}

// The domain raised to 2003 (domainFunctionality 2) while the forest stays
// at 2000 (forestFunctionality 0): the domain is no longer at the Windows
// 2000 level, so ws1 and pc1 get the "host" salt of a computer despite
// their UPNs. A raise cannot be undone, so this case comes last.
TEST_F(AgentW2kLevelSamba, DomainRaisedAboveItsForestGivesComputersTheirSalt) {
  ASSERT_EQ(0, dc().tool("samba-tool domain level raise --domain-level=2003"))
      << vorn_test::readFile(dc().file("tool.log"));
  const std::map<std::string, std::string> levels = agent_samba_testing::directoryValues(
      dc(),
      "for name, base in (('domain', db.domain_dn()), ('forest', 'CN=Partitions,' + str(db.get_config_basedn()))):\n"
      "    res = db.search(base=base, scope=ldb.SCOPE_BASE, attrs=['msDS-Behavior-Version'])\n"
      "    print(name + '=' + str(res[0]['msDS-Behavior-Version'][0]))\n");
  ASSERT_EQ("2", levels.count("domain") ? levels.at("domain") : "") << "the domain's level";
  ASSERT_EQ("0", levels.count("forest") ? levels.at("forest") : "") << "the forest's level";

  SaltUserHelper helper(m_testEnv);
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_TRUE(agent.isConnected());
  EXPECT_EQ(2, agent.getDomainLevel(DOMAIN));
  EXPECT_FALSE(agent.getDCBinding()->isDomainLevelW2K());
  EXPECT_FALSE(agent.isDomainLevelW2K("samdom.test"));

  agent_samba_testing::expectSalts({
      {"ws1$@SAMDOM.TEST", "SAMDOM.TESThostws1.samdom.test"},
      {"pc1$@SAMDOM.TEST", "SAMDOM.TESThostpc1.samdom.test"},
      {"alice@SAMDOM.TEST", "SAMDOM.TESTalice"},
  });
}

}  // namespace
