// The group walk's searches and the membership test without a DC: an agent
// that is not started (so a user's group list is taken as it stands), a
// caching binding that records the filters it is sent and answers canned
// groups, and a group helper that knows its groups by name.
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

namespace oht = object_helper_testing;

const char* const LOG = "base.aduser";
const std::string USER_DN = "CN=gwu,CN=Users,DC=samdom,DC=test";
const std::string USER_GUID = "11111111111111111111111111111111";
const std::string DOMAIN_SID = "S-1-5-21-1-2-3";

// A binding of the joined domain that answers member searches by filter and
// keeps every filter it was sent, in order.
class MemberSearchBinding : public oht::StandInBinding {
 public:
  using oht::StandInBinding::search;
  std::map<std::string, std::vector<vorn::ADObject>> answers;
  std::vector<std::string> filters;

  vorn::ADObjectList search(const std::string& filter, const std::string&, const char**, int, int, int*, bool,
                            bool) override {
    filters.push_back(filter);
    vorn::ADObjectList list;
    for (const vorn::ADObject& o : answers[filter]) list.insert(list.end(), o);
    return list;
  }
};

// The group helper: groups by AD name (through the name index and the
// agent's lookup by GUID) and by UNIX name.
class NamedGroups : public oht::StandInGroups {
 public:
  using oht::StandInGroups::StandInGroups;
  std::map<std::string, vorn::Guid> index;  // "name@DOMAIN"
  std::map<std::string, vorn::ADObject> byUnixName;
  vorn::Guid indexOf(const std::string& name) override {
    auto it = index.find(name);
    return it == index.end() ? vorn::Guid() : it->second;
  }
  vorn::ADObject findByUnixName(const std::string& name, int*) override {
    auto it = byUnixName.find(name);
    return it == byUnixName.end() ? oht::noObject() : it->second;
  }
};

vorn::ADObject group(const std::string& name, const std::string& guidHex, const std::string& rid,
                     const std::string& groupType) {
  vorn::ADObject g = oht::makeObject("CN=" + name + ",CN=Users,DC=samdom,DC=test", guidHex);
  g.setSID(DOMAIN_SID + "-" + rid);
  g[AD_OBJECT_CATEGORY] = AD_GROUP_CATEGORY;
  g[AD_GROUPNAME] = name;
  if (!groupType.empty()) g[AD_GROUP_TYPE] = groupType;
  return g;
}

std::string memberOf(const std::string& member, const std::string& clauses) {
  return "(&(objectCategory=group)(member=" + member + ")" + clauses + ")";
}
const std::string LOCAL_AND_GLOBAL = "(|(groupType=2147483652)(groupType=2147483650))";
const std::string LOCAL_ONLY = "(groupType=2147483652)";

// A joined zone that holds UNIX objects.
class UnixSchema : public oht::StandInSchema {
 public:
  bool supportsUnixObjects() override { return true; }
};

class AgentGroupsTest : public oht::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("log.base.aduser: DEBUG\n");
    m_zones.schemas = {nullptr, &m_schema};
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.setJoinedDomain("SAMDOM.TEST");
    m_agent.setDomainSid(vorn::SID(DOMAIN_SID));
    m_agent.setDCBinding(&m_dc);
    m_agent.setBinding("SAMDOM.TEST", &m_dc);
    m_user = oht::makeObject(USER_DN, USER_GUID);
    m_user.setSID(DOMAIN_SID + "-1105");
    m_user[AD_OBJECT_CATEGORY] = AD_USER_CATEGORY;
    m_user[AD_USERNAME] = "gwu";
  }
  void TearDown() override {
    m_agent.setDCBinding(nullptr);
    HelperTest::TearDown();
  }

  std::list<std::string> values(const std::string& name) {
    return m_user.attributeExists(name) ? m_user[name].getValues() : std::list<std::string>();
  }

  UnixSchema m_schema;
  oht::StandInZones m_zones{m_env};
  standin_agent::StandInAgent m_agent;
  MemberSearchBinding m_dc;
  NamedGroups m_groups{m_env};
  vorn::ADObject m_user;
};

// Member searches by GUID and by SID, the kinds that the groupType of a
// found group (answered signed) gives the next search, the cycle and the
// SID of a domain that nobody names.
TEST_F(AgentGroupsTest, MemberSearchesFollowTheKindsAndStopAtCycles) {
  const vorn::ADObject global = group("gwg", "22222222222222222222222222222222", "2001", "-2147483646");
  const vorn::ADObject local = group("gwl", "33333333333333333333333333333333", "2002", "-2147483644");
  const std::string byUser = memberOf("<GUID=" + USER_GUID + ">", LOCAL_AND_GLOBAL);
  const std::string byGlobal = memberOf("<GUID=22222222222222222222222222222222>", LOCAL_AND_GLOBAL);
  const std::string byLocal = memberOf("<GUID=33333333333333333333333333333333>", LOCAL_ONLY);
  m_dc.answers[byUser] = {global};
  m_dc.answers[byGlobal] = {local};
  m_dc.answers[byLocal] = {global};  // gwl holds gwg again

  m_agent.expandParentGroups(m_user, "<GUID=" + USER_GUID + ">", 0, 0);
  EXPECT_EQ((std::vector<std::string>{byUser, byGlobal, byLocal}), m_dc.filters);
  EXPECT_EQ((std::list<std::string>{DOMAIN_SID + "-2001", DOMAIN_SID + "-2002"}), values(VORN_GROUPS));
  const std::vector<std::string> logged = lines(LOG);
  EXPECT_TRUE(log_testing::contains(logged, "DEBUG Starting search for local|global groups with member <GUID=" +
                                               USER_GUID + "> for user gwu"))
      << log_testing::joined(logged);
  EXPECT_TRUE(log_testing::contains(logged, "DEBUG gwu is a member of CN=gwl,CN=Users,DC=samdom,DC=test, searching "
                                           "for parent local|global groups (2)"));

  // A SID of the joined domain is searched as it is; one of a domain that
  // nobody names is set aside.
  m_dc.filters.clear();
  const vorn::SID known(DOMAIN_SID + "-2003");
  const vorn::SID unknown("S-1-5-21-9-9-9-1000");
  m_agent.loadParentGroups(&m_dc, m_user, known.toDN(), 4, 0);
  m_agent.loadParentGroups(&m_dc, m_user, unknown.toDN(), 4, 0);
  EXPECT_EQ((std::vector<std::string>{memberOf(known.toDN(), LOCAL_ONLY)}), m_dc.filters);
  EXPECT_EQ((std::list<std::string>{"S-1-5-21-9-9-9-1000"}), values(VORN_UNKNOWN_SIDS_TEMP));
  EXPECT_TRUE(log_testing::contains(lines(LOG), "WARN Can't find domain for S-1-5-21-9-9-9-1000"));
}

TEST_F(AgentGroupsTest, ForeignPrincipalsAreSearchedInBatches) {
  m_user[VORN_IS_FOREIGN] = "TRUE";
  m_user[VORN_PARENT_LINK] = "S-1-5-21-7-7-7-500";
  std::list<std::string> sids;
  for (int rid = 1000; rid < 1012; ++rid) sids.push_back("S-1-5-21-7-7-7-" + std::to_string(rid));
  struct Case {
    const char* keys;
    std::vector<size_t> batches;
  } cases[] = {{"", {5, 5, 2}}, {"kelvard.fetch.object.count: 0\n", {5, 5, 2}},
               {"kelvard.fetch.object.count: 7\n", {7, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    configure(std::string("log.base.aduser: DEBUG\n") + c.keys);
    m_dc.filters.clear();
    m_agent.findAllGroupsForForeignUser(m_user, sids);
    ASSERT_EQ(c.batches.size(), m_dc.filters.size());
    for (size_t i = 0; i < c.batches.size(); ++i) {
      const std::string& f = m_dc.filters[i];
      EXPECT_EQ(0u, f.find("(&(objectCategory=ForeignSecurityPrincipal)(|(cn=S-1-5-21-7-7-7-500)(cn=S-1-5-21-7-7-7-"))
          << f;
      size_t count = 0;
      for (size_t at = f.find("(cn=S-"); at != std::string::npos; at = f.find("(cn=S-", at + 1)) ++count;
      EXPECT_EQ(c.batches[i] + 1, count) << f;
      EXPECT_EQ("))", f.substr(f.size() - 2));
    }
  }
  // The second batch of seven starts after the first seven SIDs.
  EXPECT_EQ(m_dc.filters[1].find("(cn=S-1-5-21-7-7-7-1007)"), m_dc.filters[1].find("(cn=S-1-5-21-7-7-7-10"));
}

// The membership test over a user whose group list is already there.
TEST_F(AgentGroupsTest, MembershipByGidSidAndOverride) {
  vorn::ADObject byAd = group("gwad", "44444444444444444444444444444444", "3001", "-2147483646");
  byAd[VORN_GID] = "5000";
  m_groups.index["gwad@SAMDOM.TEST"] = byAd.guid();
  m_agent.putObject(byAd.guid().toString(), byAd);
  vorn::ADObject overridden = group("gwov", "55555555555555555555555555555555", "3002", "-2147483646");
  overridden[VORN_MEMBERSHIP_OVR] = "TRUE";
  overridden[VORN_GROUP_MEMBERS] = std::list<std::string>{"anna", "zed"};
  m_groups.byUnixName["gwov"] = overridden;

  struct Case {
    const char* what;
    std::vector<std::string> names;
    int kind;
    bool skipGid;
    const char* unixName;
    std::list<std::string> groups;
    bool member;
    std::string line;
  } cases[] = {
      {"equal gid", {"gwad"}, 1, false, "gwu", {}, true, "DEBUG gwu is a member one of the group gwad by its GID"},
      {"gid skipped", {"gwad"}, 1, true, "gwu", {}, false, "DEBUG gwu is NOT a member one of the group(s)"},
      {"by sid", {"nosuch", "gwad"}, 1, true, "gwu", {DOMAIN_SID + "-3001"}, true,
       "DEBUG gwu is a member one of the group gwad"},
      {"override refuses", {"gwov"}, 0, false, "gwu", {DOMAIN_SID + "-3002"}, false,
       "DEBUG Although gwu is a member of group gwov, it was rejected because of group overrides "},
      {"override lists", {"gwov"}, 0, false, "zed", {DOMAIN_SID + "-3002"}, true,
       "DEBUG gwu is a member one of the group gwov"},
      {"override only for unix names", {"gwov"}, 2, false, "gwu", {DOMAIN_SID + "-3002"}, true,
       "DEBUG gwu is a member one of the group gwov"},
      {"no names", {}, 1, false, "gwu", {DOMAIN_SID + "-3001"}, false, "DEBUG gwu is NOT a member one of the group(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_user[VORN_GID] = "5000";
    m_user[VORN_USERNAME] = c.unixName;
    m_user.erase(VORN_GROUPS);
    if (!c.groups.empty()) m_user[VORN_GROUPS] = c.groups;
    const size_t mark = lines(LOG).size();
    int ops = 7;
    EXPECT_EQ(c.member, m_agent.internalValidateUserGroup(m_user, c.names, c.kind, c.skipGid, &ops));
    const std::vector<std::string> after = linesAfter(LOG, mark);
    EXPECT_TRUE(log_testing::contains(after, c.line)) << log_testing::joined(after);
  }
  EXPECT_TRUE(log_testing::contains(
      lines(LOG), "DEBUG Validating gwu is member one of the windows or unix group(s) gwov"));
}

}  // namespace
