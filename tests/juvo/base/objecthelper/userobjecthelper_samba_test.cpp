// The user and computer helpers against a Samba AD DC of the program's own,
// through the started agent, its caching bindings and its object cache. The
// joined zone's schema is the RFC 2307 test schema (support/rfc2307_testing.h),
// which searches the DC with the agent's binding and stores what it maps in
// the object cache (which indexes it through the user helper).
// Every search the process sends is counted at ldap_search_ext.
#include "juvo/base/include/userobjecthelper.h"

#include <ldap.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/varedarbinding.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "support/agent_samba_testing.h"
#include "support/rfc2307_testing.h"
#include "support/samba_dc_testing.h"
#include "support/search_counting.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-userhelper-samba SAMBA_DC_MODEL=single");

const char* const PASSWORD = "Helper-Pass-1234";

bool negative(vorn::ADObject o) { return !o.isNull() && o.isNegative(); }

// The first value of an attribute; "" for an empty object.
std::string valueOf(vorn::ADObject o, const std::string& name) {
  return o.isNull() || !o.attributeExists(name, true) ? std::string() : o.getString(name, "");
}

class UserHelperSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  UserHelperSamba()
      : AgentSambaTest(g_env, "log.base.objecthelper.user: TRACE\nkelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  std::string prepareDirectory() override {
    if (dc().tool(std::string("samba-tool user create alice '") + PASSWORD +
                  "' --nis-domain=samdom --uid=alice --uid-number=10001 --gid-number=10000 --unix-home=/home/alice "
                  "--login-shell=/bin/bash") != 0)
      return "samba-tool user create alice failed: " + vorn_test::readFile(dc().file("tool.log"));
    if (dc().tool("samba-tool computer create ws01") != 0 && dc().tool("samba-tool computer add ws01") != 0)
      return "samba-tool computer create ws01 failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startAgent();
    vorn::UserObjectHelper::getInstance()->clearIndex();
  }
  vorn::UserObjectHelper& users() { return *vorn::UserObjectHelper::getInstance(); }

  rfc2307_testing::Zone m_zone;
};

TEST_F(UserHelperSamba, UnixNameLookupThenIndexAndCache) {
  int ops = 0x3;
  vorn::ADObject alice = users().findUserByUnixName("alice", &ops, true);
  ASSERT_FALSE(alice.isNull());
  EXPECT_EQ("10001", valueOf(alice, VORN_UID));
  EXPECT_EQ("/bin/bash", valueOf(alice, VORN_SHELL));
  EXPECT_EQ(alice.guid(), users().indexOf("alice"));
  EXPECT_EQ(alice.guid(), users().lookupID(10001));

  const long before = search_counting::searches().load();
  ops = 0x1;
  vorn::ADObject again = users().findUserByUnixName("alice", &ops, true);
  EXPECT_EQ(0, search_counting::searches().load() - before) << "index and object cache, no search\n"
                                           << log_testing::joined(log_testing::loggerLines("base.objecthelper"));
  EXPECT_EQ("10001", valueOf(again, VORN_UID));
  ops = 0x1;
  EXPECT_EQ("alice", valueOf(users().findUserByUID(10001, &ops), VORN_UNIXNAME));
  EXPECT_EQ(0, search_counting::searches().load() - before);

  // A directory name of alice goes to the agent, never to the zone as a
  // UNIX name; the agent finds the same account.
  for (const char* name : {"alice@samdom.test", "SAMDOM\\alice"}) {
    ops = 7;
    vorn::ADObject found = users().findUserByName(name, &ops, false, false);
    ASSERT_FALSE(found.isNull()) << name;
    EXPECT_EQ(alice.guid(), found.guid()) << name;
  }
}

TEST_F(UserHelperSamba, MissesAndTheirNegativeEntries) {
  int ops = 0x3;
  vorn::ADObject miss = users().findUserByUnixName("nobody", &ops, true);
  EXPECT_TRUE(negative(miss));
  EXPECT_EQ("nobody", valueOf(miss, VORN_UNIXNAME));
  ops = 0x1;
  EXPECT_TRUE(users().findUserByUnixName("nobody2", &ops, true).isNull());
  ops = 0x3;
  vorn::ADObject uidMiss = users().findUserByUID(-2, &ops);
  EXPECT_TRUE(negative(uidMiss));
  EXPECT_EQ("4294967294", valueOf(uidMiss, VORN_UID));
}

TEST_F(UserHelperSamba, ComputersByNameAndBySid) {
  int ops = 0x3;
  vorn::ADObject ws01 = vorn::ComputerObjectHelper::findComputerByName("ws01$", &ops);
  ASSERT_FALSE(ws01.isNull());
  EXPECT_EQ("ws01$", vorn::toLower(ws01.getString(AD_USERNAME, "")));
  ops = 0x3;
  vorn::ADObject miss = vorn::ComputerObjectHelper::findComputerByName("ws99$", &ops);
  EXPECT_TRUE(negative(miss));
  EXPECT_EQ("ws99$", valueOf(miss, AD_USERNAME));
  ops = 0;
  EXPECT_TRUE(vorn::ComputerObjectHelper::findComputerByName("ws98$", &ops).isNull());

  ASSERT_FALSE(ws01.sid().isEmpty());
  ADAgent* agent = getADAgent(false, true);
  vorn::ADObjectList found =
      vorn::ComputerObjectHelper::getComputerObjects({ws01.sid().toDN()}, agent->getBinding(agent->getJoinedDomain()));
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(ws01.guid(), found.begin()->guid());
}

// Last: the DC is stopped and started again.
TEST_F(UserHelperSamba, ServerDownLeavesNoNegativeEntry) {
  std::string why;
  ASSERT_TRUE(dc().stop(&why)) << why;
  int ops = 0x3;
  vorn::ADObject found = users().findUserByUnixName("carol", &ops, true);
  EXPECT_TRUE(found.isNull());
  EXPECT_FALSE(negative(found));
  EXPECT_TRUE(dc().restart(&why)) << why;
}

}  // namespace
