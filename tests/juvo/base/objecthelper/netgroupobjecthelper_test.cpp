// The netgroup helper over stand-in zones, agent and binding: the triple
// parser and the filter reader as tables, the name sanitiser with its
// setting, the expansion of nested netgroups (cycles, a shared member),
// the cache-only lookup that asks nothing, the negative entry stored only
// after a lookup that raised nothing, the triple search's error rule and
// the AD group names listed even when no group can be made.
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::listOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::ADObjectList;
using vorn::NetgroupObjectHelper;

const char* const LOGGER = "base.objecthelper.netgroup";
const std::string NETGROUPS = ",CN=netgroup,CN=Zone1,CN=Zones,DC=example,DC=com";

// A netgroup of the zone: its name, own triples and member netgroups.
ADObject netgroup(const std::string& name, const std::vector<std::string>& triples,
                  const std::vector<std::string>& members) {
  ADObject o = makeObject("CN=" + name + NETGROUPS, {{VORN_NETGROUP_NAME, name}});
  for (const std::string& t : triples) o[VORN_NETGROUP_TRIPLES].addVal(t, true, false);
  for (const std::string& m : members) o[VORN_NETGROUP_MEMBER_GROUPS].addVal(m, true, false);
  return o;
}

class NetgroupTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    NetgroupObjectHelper::getInstance()->clearAllIndexes();
  }
  NetgroupObjectHelper& helper() { return *NetgroupObjectHelper::getInstance(); }
};

TEST_F(NetgroupTest, ParseTripleTable) {
  struct Case {
    const char* text;
    bool parsed;
    const char* host;  // what the outputs hold afterwards ("keep": untouched)
    const char* user;
    const char* domain;
    const char* part;  // the part a badly formatted triple names
  };
  const Case cases[] = {
      {"(host,user,domain)", true, "host", "user", "domain", ""},
      {"junk ( host ,\tuser\t, domain ) tail", true, "host", "user", "domain", ""},
      {"(\t host\t,  user ,\tdomain\t)", true, "host", "user", "domain", ""},
      {"(,user,)", true, "keep", "user", "keep", ""},
      {"(host,,domain)", true, "host", "keep", "domain", ""},
      {"(,,)", true, "keep", "keep", "keep", ""},
      {"(-,bob,)", true, "-", "bob", "keep", ""},
      {"(host,user,domain more", true, "host", "user", "domain", ""},
      {"host,user,domain)", false, "keep", "keep", "keep", "open paren"},
      {"(", false, "keep", "keep", "keep", "host"},
      {"(host)", false, "keep", "keep", "keep", "host"},
      {"(host )", false, "host", "keep", "keep", "user"},
      {"(host, user)", false, "host", "keep", "keep", "user"},
      {"(host,user )", false, "host", "user", "keep", "domain"},
      {"(host,user,domain", false, "host", "user", "keep", "domain"},
      {"(host,user, ", false, "host", "user", "keep", "domain"},
  };
  for (const Case& c : cases) {
    std::string host = "keep", user = "keep", domain = "keep";
    const size_t before = lines(LOGGER).size();
    EXPECT_EQ(c.parsed, NetgroupObjectHelper::parseTriple(c.text, host, user, domain)) << c.text;
    EXPECT_EQ(c.host, host) << c.text;
    EXPECT_EQ(c.user, user) << c.text;
    EXPECT_EQ(c.domain, domain) << c.text;
    const std::vector<std::string> logged = linesAfter(LOGGER, before);
    const std::string line =
        c.parsed ? "DEBUG Parsed " + std::string(c.text) + " to " + NetgroupObjectHelper::makeTriple(host, user, domain)
                 : "DEBUG Badly formatted netgroup triple: " + std::string(c.text) + " when parsing " + c.part;
    EXPECT_EQ(std::vector<std::string>{line}, logged) << c.text;
  }
  EXPECT_EQ("(h,u,d)", NetgroupObjectHelper::makeTriple("h", "u", "d"));
  EXPECT_EQ("(,,)", NetgroupObjectHelper::makeTriple("", "", ""));
}

TEST_F(NetgroupTest, GetFilterValueTable) {
  struct Case {
    const char* name;
    const char* filter;
    const char* value;  // null: LDAPException 21
  };
  const Case cases[] = {
      {"_ngrName", "(_ngrName=Admins)", "Admins"},
      {"_ngrName", "(&(_NGRNAME=MixedCase)(_ngrTriples=(h,u,d)))", "MixedCase"},
      {"_NgrTriples", "(&(_ngrName=a)(_ngrtriples=(H,u,d)))", "(H,u,d"},
      {"_ngrName", "(cn=admins)", ""},
      {"_ngrName", "", ""},
      {"_ngrName", "(_ngrName=)", nullptr},
      {"_ngrName", "(_ngrName=admins", nullptr},
      {"_ngrTriples", "(_ngrTriples=", nullptr},
  };
  for (const Case& c : cases) {
    if (c.value != nullptr) {
      EXPECT_EQ(c.value, NetgroupObjectHelper::getFilterValue(c.name, c.filter)) << c.filter;
      continue;
    }
    try {
      NetgroupObjectHelper::getFilterValue(c.name, c.filter);
      ADD_FAILURE() << c.filter << ": no exception";
    } catch (const LDAPException& e) {
      EXPECT_EQ(21, e.rc()) << c.filter;
      EXPECT_EQ(std::string("Missing closing ')' in search filter: ") + c.filter, e.what());
    }
  }
}

TEST_F(NetgroupTest, SanitizeNameTable) {
  struct Case {
    const char* keys;
    const char* name;
    const char* sanitized;
  };
  const Case cases[] = {
      {"", "Domain Users", "domain_users"},
      {"", "alice@SAMDOM.test", "alice-at-samdom.test"},
      {"", "a@b@c", "a-at-b_c"},
      {"", "dir/sub\\x", "dir_sub_x"},
      {"", "ok.-_09az", "ok.-_09az"},
      {"", "t\xc3\xa9st\t!", "t__st__"},
      {"kelvard.netgroup.at.replacement: .at.\n", "x@y@z", "x.at.y_z"},
      {"kelvard.netgroup.at.replacement: AT+\n", "x@y", "x___y"},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.sanitized, NetgroupObjectHelper::sanitizeName(c.name)) << c.name << " with " << c.keys;
  }
}

// A > B > A is a cycle; A > B > D and A > C > D share D; E is not mapped.
TEST_F(NetgroupTest, ExpandTriplesEndsCyclesAndTakesASharedMemberOnce) {
  ADObject a = netgroup("a", {"(ha,-,)"}, {"b", "c", "e"});
  ADObject b = netgroup("b", {"(-,ub,)"}, {"a", "d"});
  ADObject c = netgroup("c", {"(-,uc,)"}, {"d"});
  ADObject d = netgroup("d", {"(-,ud,)", "(-,ub,)"}, {});
  m_schema.byName = {{"a", a}, {"b", b}, {"c", c}, {"d", d}};
  std::list<std::string> visited;
  int ops = 0;
  helper().expandTriples(a, visited, &ops);
  EXPECT_EQ((std::vector<std::string>{"(-,ub,)", "(-,uc,)", "(-,ud,)", "(ha,-,)"}),
            listOf(a, VORN_NETGROUP_ALL_TRIPLES));
  EXPECT_EQ((std::vector<std::string>{"(-,ub,)", "(-,ud,)"}), listOf(b, VORN_NETGROUP_ALL_TRIPLES));
  // C met D second: D was expanded already and adds nothing to C.
  EXPECT_EQ((std::vector<std::string>{"(-,uc,)"}), listOf(c, VORN_NETGROUP_ALL_TRIPLES));
  EXPECT_EQ((std::list<std::string>{"CN=a" + NETGROUPS, "CN=b" + NETGROUPS, "CN=d" + NETGROUPS, "CN=c" + NETGROUPS}),
            visited);
  EXPECT_TRUE(hasLine(LOGGER, "INFO Unmapped member netgroup e found in a"));
  EXPECT_TRUE(hasLine(LOGGER, "DEBUG Netgroup a has 1 triples and 4 total triples from 3 subgroups"));
}

TEST_F(NetgroupTest, CacheOnlyFlagsAskNoDirectory) {
  object_helper_testing::StandInBinding binding;
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setBinding("EXAMPLE.COM", &binding);
  m_schema.byName["ng1"] = netgroup("ng1", {"(h,u,d)"}, {});
  int ops = 83;
  ADObject found = helper().findNetgroupByName("ng1", &ops);
  EXPECT_TRUE(found.isNull());
  EXPECT_TRUE(m_schema.asked.empty()) << log_testing::joined(m_schema.asked);
  EXPECT_TRUE(agent.guidFinds().empty()) << log_testing::joined(agent.guidFinds());
  EXPECT_TRUE(binding.fetches.empty());
  EXPECT_TRUE(binding.negatives.empty()) << log_testing::joined(binding.negatives);
  EXPECT_EQ(83, ops);
  // Other flags do ask the zone.
  ops = 7;
  EXPECT_FALSE(helper().findNetgroupByName("ng1", &ops).isNull());
  EXPECT_EQ(std::vector<std::string>{"name ng1 NisNetgroup"}, m_schema.asked);
}

// With 0x1 and 0x2 a miss becomes a negative entry, but only when the zone
// search raised nothing: neither a server-down error nor any other failure
// is remembered as a missing netgroup.
TEST_F(NetgroupTest, NegativeEntryOnlyAfterALookupWithoutException) {
  struct Case {
    const char* what;
    int failWith;       // LDAP code the zone search raises (0: none)
    int flags;
    const char* found;  // name the zone holds ("" none)
    bool negative;
  };
  const Case cases[] = {
      {"plain miss", 0, 0x3, "", true},
      {"miss with 7", 0, 7, "", true},
      {"miss without 0x2", 0, 0x1, "", false},
      {"miss without 0x1", 0, 0x2, "", false},
      {"server down", -1, 0x3, "", false},
      {"time-out", -5, 0x3, "", false},
      {"bad filter", 21, 0x3, "", false},
      {"no such object", 32, 0x3, "", false},
      {"other letter case", 0, 0x3, "NG1", true},
      {"found", 0, 0x3, "ng1", false},
  };
  for (const Case& c : cases) {
    object_helper_testing::StandInBinding binding;
    standin_agent::StandInAgent agent;
    object_helper_testing::standInForHelpers(agent, m_env);
    agent.setBinding("EXAMPLE.COM", &binding);
    m_schema.failWith = c.failWith;
    m_schema.byName.clear();
    if (*c.found) m_schema.byName["ng1"] = netgroup(c.found, {"(h,u,d)"}, {});
    int ops = c.flags;
    ADObject result = helper().findNetgroupByName("ng1", &ops);
    if (c.negative) {
      EXPECT_EQ(std::vector<std::string>{"NisNetgroup _ngrName=ng1"}, binding.negatives) << c.what;
      EXPECT_TRUE(!result.isNull() && result.isNegative()) << c.what;
    } else {
      EXPECT_TRUE(binding.negatives.empty()) << c.what << ": " << log_testing::joined(binding.negatives);
      EXPECT_EQ(std::string(c.found) == "ng1", !result.isNull()) << c.what;
    }
  }
}

TEST_F(NetgroupTest, TripleSearchSwallowsOnlyServerDownErrors) {
  m_schema.byKeyValue["ng|_ngrTriples=(h,u,d)"] = {netgroup("ng", {"(h,u,d)"}, {})};
  int ops = 7;
  ADObjectList found = helper().findNetgroupsByTriple("ng", "(h,u,d)", &ops);
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ(1u, found.size());
  EXPECT_EQ(std::vector<std::string>{"nss ng|_ngrTriples=(h,u,d) NisNetgroup ci"}, m_schema.asked);
  m_schema.failWith = -1;
  found = helper().findNetgroupsByTriple("ng", "(h,u,d)", &ops);
  EXPECT_TRUE(found.isNull() || found.empty());
  m_schema.failWith = 32;
  EXPECT_THROW(helper().findNetgroupsByTriple("ng", "(h,u,d)", &ops), LDAPException);
}

// Without an agent no group can be found: each name is logged and listed
// all the same, names differing only in letter case once.
TEST_F(NetgroupTest, CreateADNetgroupsListsNamesItCannotMake) {
  ADObject ng = netgroup("top", {}, {"zeta"});
  ng[VORN_NETGROUP_AD_GROUPS].addVal("Staff", true, false);
  ng[VORN_NETGROUP_AD_GROUPS].addVal("STAFF", true, false);
  ng[VORN_NETGROUP_AD_GROUPS].addVal("Web Admins", true, false);
  int ops = 7;
  NetgroupObjectHelper::createADNetgroups(ng, &ops);
  EXPECT_EQ((std::vector<std::string>{"staff", "web_admins", "zeta"}), listOf(ng, VORN_NETGROUP_MEMBER_GROUPS));
  EXPECT_TRUE(hasLine(LOGGER, "INFO Can't create netgroup from AD group Staff: No such group Staff"));
  EXPECT_TRUE(hasLine(LOGGER, "INFO Can't create netgroup from AD group Web Admins: No such group Web Admins"));
  // The cache-only lookups asked the zone nothing.
  EXPECT_TRUE(m_schema.asked.empty()) << log_testing::joined(m_schema.asked);
}

TEST_F(NetgroupTest, PrepareDropsAllTriplesAndKeepsTheIndexFlag) {
  int ops = 7;
  ADObject cached = netgroup("ng", {}, {});
  cached.setIndexed(true);
  ADObject fresh = netgroup("ng", {"(h,u,d)"}, {"sub"});
  fresh[VORN_NETGROUP_ALL_TRIPLES] = "(old,,)";
  helper().prepare(fresh, cached, &ops);
  EXPECT_FALSE(fresh.attributeExists(VORN_NETGROUP_ALL_TRIPLES));
  EXPECT_TRUE(fresh.isIndexed());
  ADObject renamed = netgroup("other", {}, {});
  renamed.setIndexed(true);
  helper().prepare(renamed, cached, &ops);
  EXPECT_FALSE(renamed.isIndexed());
  EXPECT_TRUE(hasLine(LOGGER, "TRACE clearIndexes CN=ng" + NETGROUPS));
}

}  // namespace
