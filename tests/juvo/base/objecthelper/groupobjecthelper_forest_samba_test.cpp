// The group helper's member expansion across a forest trust: the two forests
// of support/two_forest_testing.h in the program's own network namespace,
// the agent joined to SAMDOM.TEST as pc1 (the group test zone), and fgroup
// of SAMDOM.TEST holding luser1 of its own domain and ouser1 of OTHER.TEST,
// which samba-tool adds by its SID as a foreign security principal.
#include "juvo/base/include/groupobjecthelper.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/group_zone_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"
#include "support/two_forest_testing.h"

namespace {

const char* const PASSWORD = "Forest-Pass-1234";
const char* const GROUP_LOG = "base.objecthelper.group";
const std::string FGROUP = "CN=fgroup,CN=Users,DC=samdom,DC=test";

using vorn::ADObject;
using vorn::GroupObjectHelper;

using group_zone_testing::listOf;

class GroupForestSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  GroupForestSamba()
      : AgentSambaTest("log.base.objecthelper.group: DEBUG\nkelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  // Both forests and their trust, in this case's network namespace.
  samba_dc_testing::SambaDc* joinedDc(std::string* reason) override {
    return two_forest_testing::startWithTrust(m_ns, m_dns, m_dir, m_forests, reason);
  }
  std::string prepareDirectory() override {
    samba_dc_testing::SambaDc& other = m_forests->dc2();
    const std::string p = std::string(" '") + PASSWORD + "'";
    if (other.tool("samba-tool user add ouser1" + p) != 0)
      return "samba-tool user add ouser1 failed: " + vorn_test::readFile(other.file("tool.log"));
    std::map<std::string, std::string> values = agent_samba_testing::directoryValues(
        other,
        "from samba.dcerpc import security\n"
        "from samba.ndr import ndr_unpack\n"
        "res = db.search(base=db.domain_dn(), expression='(sAMAccountName=ouser1)', attrs=['objectSid'])\n"
        "print('sid=' + str(ndr_unpack(security.dom_sid, res[0]['objectSid'][0])))\n"
        "print('domain=' + str(db.get_domain_sid()))\n");
    m_foreignSid = values["sid"];
    m_otherDomainSid = values["domain"];
    if (m_foreignSid.empty() || m_otherDomainSid.empty()) return "no SID of ouser1 in OTHER.TEST";
    const std::string commands[] = {
        "samba-tool user add luser1" + p +
            " --nis-domain=samdom --uid-number=7001 --gid-number=7000 --unix-home=/home/luser1 --login-shell=/bin/sh",
        "samba-tool group add fgroup --gid-number=7000 --nis-domain=samdom",
        "samba-tool group addmembers fgroup luser1," + m_foreignSid,
    };
    for (const std::string& c : commands)
      if (dc().tool(c) != 0) return c + " failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }

  net_testing::PrivateNetns m_ns;
  dns_testing::Dnsmasq m_dns{"127.0.0.53"};
  std::unique_ptr<two_forest_testing::TwoForests> m_forests;
  std::string m_foreignSid, m_otherDomainSid;
  group_zone_testing::Zone m_zone;
};

// The member of the other forest is a foreign security principal of the
// joined domain: the first pass reads it there, the second pass takes it by
// its forest's domain SID. Without a domain known for that SID (the agent
// has not filled its domain info map) the SID counts as one of an outbound
// trust, whose member is asked of the agent by SID and not found, and the
// group's own member stays.
TEST_F(GroupForestSamba, ForeignForestMemberGoesToTheSecondPass) {
  ADAgent& agent = startAgent();
  GroupObjectHelper::getInstance()->clearIndex();
  int ops = 7;
  ADObject fgroup = agent.find(FGROUP, GroupObjectHelper::getAttributes(), &ops);
  ASSERT_FALSE(fgroup.isNull());
  std::list<std::string> done;
  int expandOps = 7;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(fgroup, done, &expandOps));
  bool foreignMember = false;
  for (const std::string& m : listOf(fgroup, "member"))
    foreignMember = foreignMember || (m.find("CN=" + m_foreignSid + ",CN=ForeignSecurityPrincipals,DC=samdom,DC=test") !=
                                      std::string::npos);
  EXPECT_TRUE(foreignMember) << log_testing::joined(listOf(fgroup, "member"));
  const std::vector<std::string> lines = log_testing::loggerLines(GROUP_LOG);
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG fetching 1 objects from other domains, number of other domains 1"))
      << log_testing::joined(lines);
  EXPECT_TRUE(log_testing::contains(
      lines, "DEBUG fetching 1 objects from other foreign forest domains, number of other foreign forest domains 1"));
  EXPECT_TRUE(log_testing::contains(
      lines, "DEBUG Foreign forest SID " + m_otherDomainSid + " is a one-way outbound trusted domain."))
      << log_testing::joined(lines);
  EXPECT_EQ(std::vector<std::string>{"luser1"}, listOf(fgroup, VORN_GROUP_MEMBERS)) << log_testing::joined(lines);
}

}  // namespace
