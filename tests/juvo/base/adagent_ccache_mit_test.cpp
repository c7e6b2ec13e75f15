// The agent's credential caches with real TGTs of the MIT KDC of
// tests/peers/ that the cases share: a cache adopted as the machine
// credentials (valid and expired), and a user's credentials stored into the
// cache the agent chooses or the caller names. /tmp, where users' caches
// live, is a private tmpfs once the TGT is in hand.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const mit_kdc_testing::SharedMitKdc g_kdc;

const uid_t OWNER_UID = 61200;
size_t countLines(const std::vector<std::string>& all, const std::string& line) {
  size_t n = 0;
  for (const std::string& l : all) n += l == line;
  return n;
}
const gid_t OWNER_GID = 61300;

class AgentCCacheMit : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    const std::string conf = "/etc/morvex/krb5.conf";
    vorn_test::writeFile(conf, vorn_test::readFile(m_kdc.kdcFile("krb5.conf")));
    ::setenv("KRB5_CONFIG", conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    ::unsetenv("KRB5CCNAME");
    vorn_test::writeFile("/var/morvex/voru.domain", "mit.test\n");
    configure("");
    m_ctx.reset(new KerberosContext());
    ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MIT.TEST", &m_alice));
    std::memset(&m_tgt, 0, sizeof m_tgt);
    ASSERT_EQ(0, krb5_get_init_creds_password(ctx(), &m_tgt, m_alice, m_kdc.password().c_str(), nullptr, nullptr,
                                              0, nullptr, nullptr));
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    m_tmpMounted = true;
    m_agent.reset(new standin_agent::StandInAgent(false));
    m_env.put(AD_AGENT, m_agent.get());
  }
  void TearDown() override {
    m_env.put(AD_AGENT, nullptr);
    m_agent.reset();
    if (m_ctx) {
      krb5_free_cred_contents(ctx(), &m_tgt);
      if (m_alice) krb5_free_principal(ctx(), m_alice);
    }
    m_ctx.reset();
    if (m_tmpMounted) ::umount2("/tmp", MNT_DETACH);
    ::unsetenv("KRB5_CONFIG");
  }
  void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n" + keys));
    ConfigureDestination(true);
  }
  krb5_context ctx() { return m_ctx->context; }

  // A cache of name holding alice's TGT, its end time moved to endtime (0:
  // as issued).
  void storeTgt(const std::string& name, krb5_timestamp endtime = 0) {
    KerberosCCache cache(ctx());
    ASSERT_EQ(0, krb5_cc_resolve(ctx(), name.c_str(), &cache.cache));
    cache.closeOnRelease = true;
    krb5_creds copy = m_tgt;
    if (endtime) copy.times.endtime = endtime;
    ASSERT_EQ(0, krb5_cc_initialize(ctx(), cache.cache, m_alice));
    ASSERT_EQ(0, krb5_cc_store_cred(ctx(), cache.cache, &copy));
  }
  std::vector<std::string> userLines() { return log_testing::loggerLines("base.adagent.user"); }

  env_testing::TestEnv m_env;
  std::unique_ptr<KerberosContext> m_ctx;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
  krb5_principal m_alice = nullptr;
  krb5_creds m_tgt;
  bool m_tmpMounted = false;
  mit_kdc_testing::MitKdc m_kdc;
};

TEST_F(AgentCCacheMit, AdoptsACacheWithAValidTgt) {
  storeTgt("FILE:/tmp/adopted.cc");
  m_agent->setMachineCCache("FILE:/tmp/adopted.cc");
  EXPECT_EQ("FILE:/tmp/adopted.cc", m_agent->getCCacheName());
  EXPECT_EQ("alice@MIT.TEST", m_agent->getMachineAccountPrincipal());
  EXPECT_TRUE(m_agent->machineCredsHeld());
  EXPECT_EQ(static_cast<int64_t>(m_tgt.times.endtime), m_agent->machineTgtTimeHeld());
}

// The name and the principal are taken before the TGT test; the rest stays.
TEST_F(AgentCCacheMit, ExpiredCacheKeepsNameAndPrincipalOnly) {
  storeTgt("FILE:/tmp/expired.cc", static_cast<krb5_timestamp>(::time(nullptr) - 60));
  m_agent->setHasMachineCreds(false);
  m_agent->setMachineTgtTime(1234);
  try {
    m_agent->setMachineCCache("FILE:/tmp/expired.cc");
    ADD_FAILURE() << "an expired cache was adopted";
  } catch (const KerberosException& e) {
    EXPECT_EQ(-1, e.rc());
    EXPECT_STREQ("FILE:/tmp/expired.cc does not contain a valid TGT", e.what());
  }
  EXPECT_EQ("FILE:/tmp/expired.cc", m_agent->getCCacheName());
  EXPECT_EQ("alice@MIT.TEST", m_agent->getMachineAccountPrincipal());
  EXPECT_FALSE(m_agent->machineCredsHeld());
  EXPECT_EQ(1234, m_agent->machineTgtTimeHeld());
}

TEST_F(AgentCCacheMit, MissingCacheIsRefusedAfterItsNameIsTaken) {
  EXPECT_THROW(m_agent->setMachineCCache("FILE:/tmp/none.cc"), KerberosException);
  EXPECT_EQ("FILE:/tmp/none.cc", m_agent->getCCacheName());
  EXPECT_FALSE(m_agent->machineCredsHeld());
}

// Which cache a user's credentials go to, and that it is the user's.
TEST_F(AgentCCacheMit, UserCredentialsGoToTheChosenCache) {
  const std::string defaultName = "FILE:/tmp/krb5cc_" + std::to_string(OWNER_UID);
  struct Row {
    const char* label;
    const char* compat;       // "krb5.cache.file.name.compat"; null: absent
    bool defaultHoldsCreds;   // a cache at the default name holds a TGT
    const char* given;        // the caller's name; "" none
    bool expectDefault;       // the default name is the answer
    bool expectUnique;        // a unique name is the answer
  };
  const Row rows[] = {
      {"given name", nullptr, true, "FILE:/tmp/given.cc", false, false},
      {"compat on, default in use", nullptr, true, "", false, true},
      {"compat on, no default", nullptr, false, "", true, false},
      {"compat off", "false", false, "", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    vorn_test::runCommand("rm -f /tmp/krb5cc_* /tmp/given.cc");
    configure(row.compat ? std::string("krb5.cache.file.name.compat: ") + row.compat + "\n" : std::string());
    if (row.defaultHoldsCreds) storeTgt(defaultName);
    const size_t mark = userLines().size();
    m_agent->updateUserCCache("alice@MIT.TEST", &m_tgt, OWNER_UID, OWNER_GID, row.given);
    std::string used;
    const std::vector<std::string> every = userLines();
    const std::vector<std::string> all(every.begin() + static_cast<long>(std::min(mark, every.size())), every.end());
    for (const std::string& line : all)
      if (line.compare(0, 38, "DEBUG Storing credentials for alice@MI") == 0) used = line.substr(line.rfind(" in ") + 4);
    if (*row.given) {
      EXPECT_EQ(row.given, used) << log_testing::joined(all);
    }
    if (row.expectDefault) {
      EXPECT_EQ(defaultName, used) << log_testing::joined(all);
    }
    if (row.expectUnique) {
      EXPECT_EQ(0u, used.find("FILE:/tmp/krb5cc_zav" + std::to_string(OWNER_UID) + "_")) << log_testing::joined(all);
    }
    const bool compatTest = !*row.given && !row.compat;
    EXPECT_EQ(compatTest ? 1u : 0u,
              countLines(all, "DEBUG Checking if ccache '" + defaultName + "' has any credential in it ....."));
    struct stat st;
    ASSERT_EQ(0, ::stat(used.substr(5).c_str(), &st)) << used;
    EXPECT_EQ(OWNER_UID, st.st_uid);
    EXPECT_EQ(OWNER_GID, st.st_gid);
    krb5_creds* tgt = nullptr;
    EXPECT_TRUE(validateCCache(used, &tgt));
    if (tgt != nullptr) krb5_free_creds(ctx(), tgt);
  }
}

TEST_F(AgentCCacheMit, BadPrincipalIsBadData) {
  EXPECT_THROW(m_agent->updateUserCCache("a@b@", &m_tgt, OWNER_UID, OWNER_GID, "FILE:/tmp/x.cc"),
               vorn::BadDataException);
}

}  // namespace
