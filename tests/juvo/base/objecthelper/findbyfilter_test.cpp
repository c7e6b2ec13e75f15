// The search-filter dispatch of NIS map and shadow searches with no zone
// joined: the refusals with their LDAP codes and exact texts,
// the filters that find nothing (the second filter of a network search
// included), and a shadow search answered by the user helper. The log lives
// in private /etc/morvex and /var/log.
#include "juvo/base/include/adobjecthelper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

using vorn::ADObjectHelper;
using vorn::ADObjectList;

const char* const LOGGER = "base.objecthelper.ad";

class FindByFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.base.objecthelper.ad: TRACE\n"));
    ConfigureDestination(true);
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  // No zone joined: a hierarchy without levels.
  object_helper_testing::StandInZones m_zones{m_env};
};

TEST_F(FindByFilter, RefusalsCarryTheirCodeAndText) {
  const std::string longFilter = "(cn=" + std::string(2000, 'x') + ")";
  struct {
    int type;
    const char* base;
    std::string filter;
    int code;
    std::string message;
  } const cases[] = {
      {9, "", "(cn=tcp)", 21, "Missing _protoName or _protoNumber in search filter: (cn=tcp)"},
      {22, "", "(cn=p)", 21, "Missing _projectName or _projectProjid in search filter: (cn=p)"},
      {0, "", "(cn=x)", -12, "We don't yet handle Person search filter: (cn=x)"},
      {27, "", "(cn=x)", -12, "We don't yet handle any search filter: (cn=x)"},
      {3, "", "(cn=x)", -12, "We don't yet handle <unknown> search filter: (cn=x)"},
      {25, "ou=auto.master", "(_automountKey=home)", 21,
       "Missing closing ')' in search filter or ',' in base: ou=auto.master"},
      {25, "", "(_automountKey=home)", 21,
       "automount search filter must include a key and map name::(_automountKey=home)"},
      {25, "cn=auto.home,ou=maps", "(cn=x)", 21,
       "automount search filter must include a key and map name:cn=auto.home,ou=maps:(cn=x)"},
      {11, "", "(_hostIpaddr=10.1.2.3", 21,
       "Missing closing ')' in search filter or ',' in base: (_hostIpaddr=10.1.2.3"},
      {15, "", "(_serviceProto=tcp)", 21,
       "ipService search filter must include either name or port number (_serviceProto=tcp)"},
      {18, "b", "(_execAttrName=x)", 21,
       "SolarisExecAttr search filter must include a policy name and policy type:b:(_execAttrName=x)"},
      {18, "b", "(&(_execAttrPolicy=suser)(_execAttrType=cmd))", 21,
       "SolarisExecAttr search filter must include either exec_attr name or "
       "id:b:(&(_execAttrPolicy=suser)(_execAttrType=cmd))"},
      {21, "", "(cn=x)", -12,
       "search filter (cn=x) unsupported: printer-name and printer-aliases cannot be both empty"},
      {21, "", "(&(_printerName=a)(_printerAliases=b))", -12,
       "search filter (&(_printerName=a)(_printerAliases=b)) unsupported: printer search filter in OR form must "
       "contains printer-name and printer-aliases"},
      {26, "", "(objectClass=x)", 21,
       "automountMap search must include a automountMap CN or OU in: the base or filter:(objectClass=x)"},
      // The second filter of a network search names neither key: it is the
      // one quoted.
      {13, "", "(|(_netName=lab)(cn=x))", 21, "Missing _netName or _netNet in search filter: ()(cn=x))"},
      // Messages are cut as a 512-byte buffer cuts them.
      {0, "", longFilter, -12, ("We don't yet handle Person search filter: " + longFilter).substr(0, 511)},
  };
  for (const auto& c : cases) {
    try {
      ADObjectHelper::findByFilter(c.type, c.base, c.filter);
      ADD_FAILURE() << c.type << " " << c.filter << ": no exception";
    } catch (const LDAPException& e) {
      EXPECT_EQ(c.code, e.rc()) << c.type << " " << c.filter;
      EXPECT_EQ(c.message, e.what()) << c.type;
    }
  }
}

TEST_F(FindByFilter, FiltersThatFindNothing) {
  struct {
    int type;
    const char* base;
    const char* filter;
  } const cases[] = {
      {8, "", "(_ngrName=admins)"},
      {8, "", "(&(_ngrName=admins)(_ngrTriples=(h,u,d)))"},
      {9, "", "(_protoName=tcp)"},
      {9, "", "(_protoNumber=6)"},
      {9, "", "(_protoName~=x)"},  // named, but no "name=": no lookup
      {10, "", "(_rpcNumber=100003)"},
      {11, "", "(_hostIpaddr=10.1.2.3)"},
      {11, "", "(_hostName=ws01)"},
      {12, "", "(_etherAddr=0:1:2:3:4:5)"},
      {14, "", "(_aliasName=postmaster)"},
      {15, "", "(&(_servicePort=22)(_serviceProto=tcp))"},
      {16, "", "(_auUserName=bob)"},
      {17, "", "(_profAttrName=p)"},
      {18, "", "(&(_execAttrPolicy=suser)(_execAttrType=cmd)(_execAttrId=/bin/ls))"},
      {19, "", "(_bootparamsName=ws01)"},
      {20, "", "(_netmaskName=10.1.0.0)"},
      {21, "", "(|(_printerName=lp)(_printerAliases=lp0))"},
      {21, "", "(_printerAliases=lp0)"},
      {22, "", "(_projectProjid=10)"},
      {23, "", "(_authAttrName=a)"},
      {24, "", "(_userAttrName=u)"},
      {25, "ou=auto.master,ou=maps", "(_automountKey=home)"},
      {26, "", "(ou=auto.home)"},
  };
  for (const auto& c : cases) {
    ADObjectList found = ADObjectHelper::findByFilter(c.type, c.base, c.filter);
    EXPECT_TRUE(found.isNull() || found.empty()) << c.type << " " << c.filter;
    EXPECT_TRUE(log_testing::contains(lines(), std::string("DEBUG findByFilter ") + c.filter + " returned no objects"))
        << c.type << " " << c.filter;
  }
}

TEST_F(FindByFilter, NetworkSearchTriesItsSecondFilter) {
  const std::string filter = "(|(_netName=lab)(_netNet=10.1.0.0))";
  EXPECT_TRUE(ADObjectHelper::findByFilter(13, "", filter).empty());
  const std::vector<std::string> expected = {
      "DEBUG Trying second filter ()(_netNet=10.1.0.0)) from " + filter,
      "DEBUG findByFilter " + filter + " returned no objects",
  };
  EXPECT_EQ(expected, lines());
}

TEST_F(FindByFilter, ShadowSearchAsksTheUserHelper) {
  user_directory_testing::FakeUserDirectory users(m_env);
  users.add({"bob", 1001, 1001, "bob", "CN=bob,CN=Users,DC=samdom,DC=test", "", "", {}});
  ADObjectList found = ADObjectHelper::findByFilter(2, "", "(_UnixName=bob)");
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("bob", found.begin()->getString(VORN_UNIXNAME, ""));
  EXPECT_TRUE(ADObjectHelper::findByFilter(2, "", "(_UnixName=alice)").empty());
  EXPECT_EQ(2, users.lookups);
}

}  // namespace
