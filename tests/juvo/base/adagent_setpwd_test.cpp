// The administrator of the password set named by a name the agent cannot
// look up: of a domain reached by an outbound trust only, the name becomes
// name@DOMAIN and the set goes on to the administrator's credentials (which
// no KDC of the test gives: 1001); of any other domain the lookup's refusal
// stands.
#include <list>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/error_texts.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"

namespace {

// Knows no user.
class NoUsers : public vorn::UserObjectHelper {
 public:
  explicit NoUsers(env_testing::TestEnv& env) {
    m_env = &env;
    env.put(vorn::USER_OBJECT_HELPER, this);
  }
  ~NoUsers() override {
    if (vorn::USER_OBJECT_HELPER.get() == this) m_env->put(vorn::USER_OBJECT_HELPER, nullptr);
  }
  vorn::ADObject findUserByName(const std::string&, int*, bool, bool) override {
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }

 private:
  env_testing::TestEnv* m_env = nullptr;
};

class AdminOfTrustedDomain : public agent_samba_testing::UnstartedAgentTest {
 protected:
  // The domain map holds OTHER.TEST, trusted outbound only, and INBOUND.TEST.
  void SetUp() override {
    // Names resolve nowhere: a loopback server where nothing answers.
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({"127.0.0.1"}),
                                                  "127.0.0.1 localhost\n", &err))
        << err;
    ResetDnsServers();
    UnstartedAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto list = boost::make_shared<std::list<vorn::ADObject>>();
    for (const auto& domain : {std::make_pair("OTHER.TEST", "2"), std::make_pair("INBOUND.TEST", "1")}) {
      vorn::ADObject entry;
      entry["cn"] = std::string(domain.first);
      entry["trustDirection"] = std::string(domain.second);
      list->push_back(entry);
    }
    agent().setDomainInfoList(*list);
  }
  NoUsers m_users{m_env};
};

TEST_F(AdminOfTrustedDomain, OutboundDomainNamesThePrincipal) {
  struct Case {
    const char* admin;
    int code;
    const char* message;
    bool trusted;
  } cases[] = {
      {"boss@other.test", vorn::BASE_INVALID_USER, "Administrator name or password is incorrect", true},
      {"boss@inbound.test", vorn::BASE_NOT_FOUND, "User not found", false},
      {"boss@third.test", vorn::BASE_NOT_FOUND, "User not found", false},
      {"boss", vorn::BASE_NOT_FOUND, "User not found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.admin);
    try {
      agent().setUserPassword("alice", "New-Pass-1234", c.admin, "Admin-Pass-1234");
      ADD_FAILURE() << "no failure";
    } catch (const BaseException& e) {
      EXPECT_EQ(c.code, e.rc());
      EXPECT_STREQ(c.message, e.what());
    }
    EXPECT_EQ(c.trusted, log_testing::contains(log_testing::loggerLines("base.adagent.user"),
                                               std::string("DEBUG ") + c.admin + " is from outbound trust domain."));
  }
}

}  // namespace
