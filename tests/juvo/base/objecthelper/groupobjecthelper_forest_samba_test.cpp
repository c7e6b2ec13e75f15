// The group helper's member expansion across a forest trust: the two forests
// of support/two_forest_testing.h in the program's own network namespace,
// the agent joined to SAMDOM.TEST as pc1 (the group test zone), and fgroup
// of SAMDOM.TEST holding luser1 of its own domain and ouser1 of OTHER.TEST,
// which samba-tool adds by its SID as a foreign security principal. The one
// case takes the two-way trust as the agent sees it after its discovery,
// forced to one-way, and before any discovery.
#include "juvo/base/include/groupobjecthelper.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/group_zone_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"
#include "support/two_forest_testing.h"

namespace {

const char* const PASSWORD = "Forest-Pass-1234";
const char* const GROUP_LOG = "base.objecthelper.group";
const std::string FGROUP = "CN=fgroup,CN=Users,DC=samdom,DC=test";

using vorn::ADObject;
using vorn::GroupObjectHelper;

using object_helper_testing::listOf;

// The group test zone, which also holds the zone data of ouser1 for the
// object the agent builds for his SID when OTHER.TEST does not trust
// SAMDOM.TEST: UNIX name "oneway-ouser1", so that the group shows which
// object it took.
class ForestZone : public group_zone_testing::Zone {
 public:
  using group_zone_testing::Zone::Zone;
  std::string foreignSid;
  void extendObject(ADObject& object, int* cacheOps) override {
    if (!object.isFake() || object.getString(VORN_LDAP_FILTER, "") != foreignSid) {
      Zone::extendObject(object, cacheOps);
      return;
    }
    object[AD_USERNAME] = "ouser1";
    object[AD_USER_PRINCIPAL_NAME] = "ouser1@other.test";
    object[VORN_UNIXNAME] = "oneway-ouser1";
    object[VORN_UID] = "7102";
    object[VORN_GID] = "7000";
  }
};

class GroupForestSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  GroupForestSamba()
      : AgentSambaTest(
            "log.base.objecthelper.group: DEBUG\nlog.base.adagent.user: DEBUG\nkelvard.ntlm.domains: "
            "samdom.test:SAMDOM\n") {}

  // Both forests and their trust, in this case's network namespace.
  samba_dc_testing::SambaDc* joinedDc(std::string* reason) override {
    return two_forest_testing::startWithTrust(m_ns, m_dns, m_dir, m_forests, reason);
  }
  std::string prepareDirectory() override {
    samba_dc_testing::SambaDc& other = m_forests->dc2();
    const std::string p = std::string(" '") + PASSWORD + "'";
    if (other.tool("samba-tool user add ouser1" + p +
                   " --nis-domain=other --uid-number=7002 --gid-number=7000 --unix-home=/home/ouser1 "
                   "--login-shell=/bin/sh") != 0)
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
  ForestZone m_zone{m_testEnv};
};

// How the agent sees OTHER.TEST, and what that makes of ouser1.
struct TrustView {
  const char* name;
  const char* config;  // configuration lines of the view
  bool discover;       // the agent's trust discovery runs first
  bool oneWay;         // OTHER.TEST counts as not trusting SAMDOM.TEST
};

// The member of the other forest is a foreign security principal of the
// joined domain: the first pass reads it there, the second pass resolves
// its SID in the forest that owns it. Over the discovered two-way trust
// that is one search by SID in OTHER.TEST, which finds ouser1 himself; a
// forest that does not trust SAMDOM.TEST, or one the agent has not
// discovered, is asked of the agent SID by SID, which builds the foreign
// object of the SID from the zone's data. A second expansion takes the
// principal from the object cache and resolves it while merging.
TEST_F(GroupForestSamba, ForeignForestMemberIsResolvedInItsForest) {
  const std::string both = two_forest_testing::withOtherRealm(m_krb5Text);
  ASSERT_NE("", both) << m_krb5Text;
  vorn_test::writeFile(m_dir.file("krb5-both.conf"), both, 0644);
  vorn_test::writeFile(agent_samba_testing::KRB5_CONF, both, 0644);
  ::setenv("KRB5_CONFIG", m_dir.file("krb5-both.conf").c_str(), 1);
  m_zone.foreignSid = m_foreignSid;
  const std::string foreignDN = vorn::toLower("cn=" + m_foreignSid);
  const std::string outbound =
      "DEBUG Foreign forest SID " + m_otherDomainSid + " is a one-way outbound trusted domain.";
  const std::string bySid =
      "DEBUG fetching members of group from other foreign forest domain '" + m_otherDomainSid + "'";

  const TrustView views[] = {
      {"before discovery", "", false, true},
      {"two-way", "", true, false},
      {"forced one-way", "kelvard.one-way.x-forest.trust.force: Other.Test\n", true, true},
  };
  for (const TrustView& view : views) {
    SCOPED_TRACE(view.name);
    config(view.config);
    vorn::saveSetting(SETTING_TRUSTS, "", vorn::SETTING_PUBLIC, true, true);
    const size_t mark = log_testing::loggerLines(GROUP_LOG).size();
    const size_t userMark = log_testing::loggerLines("base.adagent.user").size();
    ADAgent& agent = startAgent();
    if (view.discover) {
      EXPECT_TRUE(agent.updateDomainInfoMap());
    }
    GroupObjectHelper::getInstance()->clearAllIndexes();
    int ops = 7;
    ADObject fgroup = agent.find(FGROUP, GroupObjectHelper::getAttributes(), &ops);
    ASSERT_FALSE(fgroup.isNull());
    std::list<std::string> done;
    int expandOps = 7;
    EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(fgroup, done, &expandOps));

    const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark, GROUP_LOG);
    EXPECT_TRUE(log_testing::contains(lines, "DEBUG fetching 1 objects from other domains, number of other domains 1"))
        << log_testing::joined(lines);
    EXPECT_TRUE(log_testing::contains(
        lines, "DEBUG fetching 1 objects from other foreign forest domains, number of other foreign forest domains 1"));
    EXPECT_EQ(view.oneWay, log_testing::contains(lines, outbound)) << log_testing::joined(lines);
    EXPECT_EQ(!view.oneWay, log_testing::contains(lines, bySid)) << log_testing::joined(lines);
    EXPECT_EQ(view.oneWay,
              log_testing::contains(agent_samba_testing::linesFrom(userMark, "base.adagent.user"),
                                    "DEBUG Domain doesn't trust us. Fetching a foreign object " + m_foreignSid));
    const std::vector<std::string> members{"luser1", view.oneWay ? "oneway-ouser1" : "ouser1"};
    EXPECT_EQ(members, listOf(fgroup, VORN_GROUP_MEMBERS)) << log_testing::joined(lines);
    EXPECT_EQ((std::vector<std::string>{"cn=luser1,cn=users,dc=samdom,dc=test", foreignDN}),
              listOf(fgroup, VORN_GROUP_MEMBERS_DN));
    const std::vector<std::string> sids = listOf(fgroup, VORN_EXPANDED_AD_MEMBERS);
    EXPECT_NE(sids.end(), std::find(sids.begin(), sids.end(), m_foreignSid)) << log_testing::joined(sids);
    EXPECT_EQ(2u, sids.size()) << log_testing::joined(sids);

    // Again, the principal fresh in the object cache.
    const size_t again = log_testing::loggerLines(GROUP_LOG).size();
    std::list<std::string> doneAgain;
    int refreshOps = 0xF;
    EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(fgroup, doneAgain, &refreshOps));
    const std::vector<std::string> second = agent_samba_testing::linesFrom(again, GROUP_LOG);
    EXPECT_EQ(members, listOf(fgroup, VORN_GROUP_MEMBERS)) << log_testing::joined(second);
    EXPECT_EQ(0u, agent_samba_testing::countStarting(second, "DEBUG fetching 1 objects from other"))
        << log_testing::joined(second);
    EXPECT_EQ(1u, agent_samba_testing::countStarting(second, "DEBUG Adding foreign ")) << log_testing::joined(second);
  }
}

}  // namespace
