// The ticket encryption-type policy: the configured list, the domain-level
// rule and the AES-only answers.
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/adagent.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

std::set<std::string> g_preW2K8;
// Domains in the order they were asked, repeats included, so a test can check both which questions
// were put and how many.
std::vector<std::string> g_asked;

class EncTypePolicyTest : public ::testing::Test {
 protected:
  // The mounts come first, so that the settings and log files written later land in private tmpfs
  // directories. The settings cache is emptied so that no value read by an earlier test survives
  // into this one.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    vorn::clearSettingsCache();
    g_preW2K8.clear();
    g_asked.clear();
    // An agent that answers only the domain-level question (level 2 for a
    // pre-2008 domain, else 4), recording each domain asked.
    m_agent.answerWithoutTrusts();
    m_agent.onGetDomainLevel([](const std::string& domain) {
      g_asked.push_back(domain);
      return g_preW2K8.count(domain) > 0 ? 2 : 4;
    });
    m_agent.install(m_env);
    configure("");
  }
  void TearDown() override {
    m_agent.uninstall();
    vorn::clearSettingsCache();
    m_mounts.undo();
  }
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + extra));
  }
  // Reads up to the zero that ends the list, so the array must hold that terminator. It takes a
  // slot of its own: an array of 17 has room for 16 types.
  static std::vector<int> list(const krb5_enctype* types) {
    std::vector<int> out;
    for (; *types; ++types) out.push_back(*types);
    return out;
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines("base.kerberos.krb5conf"); }

  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  standin_agent::StandInAgent m_agent;
};

const std::string WARN_DES_MD5 = "WARN Cannot map string 'des-cbc-md5' to an enctype.Please check the spelling.";
const std::string WARN_DES_CRC = "WARN Cannot map string 'des-cbc-crc' to an enctype.Please check the spelling.";

// The built-in list also names two single-DES types. They map to no number, so each costs a
// warning and the count stays at 3.
TEST_F(EncTypePolicyTest, DefaultListKnowsNoSingleDes) {
  krb5_enctype types[17];
  EXPECT_EQ(3, readKrb5EncListFromConf(types, 17, true));
  EXPECT_EQ((std::vector<int>{18, 17, 23}), list(types));
  EXPECT_EQ((std::vector<std::string>{WARN_DES_MD5, WARN_DES_CRC}), lines());
}

TEST_F(EncTypePolicyTest, CapacityBoundsTheList) {
  struct Case {
    const char* value;
    int capacity;
    std::vector<int> expected;
  };
  // One slot is kept for the terminator: capacity 3 returns 18 and 17 and drops 23, capacity 4
  // holds all three, and capacity 1 leaves an empty list. The last row shows that a comma
  // separates names too and that unknown names are skipped without ending the list.
  const Case cases[] = {
      {"aes256-cts aes128-cts arcfour-hmac-md5", 3, {18, 17}},
      {"aes256-cts aes128-cts arcfour-hmac-md5", 4, {18, 17, 23}},
      {"aes256-cts", 1, {}},
      {"aes256-cts,no-such-type des-cbc-crc arcfour-hmac", 17, {18, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    configure(std::string("kelvard.krb5.tkt.encryption.types: ") + c.value + "\n");
    krb5_enctype types[18];
    // A marker just past the permitted range. The array has 18 elements so that index 17 is still
    // valid for the row with capacity 17.
    types[c.capacity] = 99;
    EXPECT_EQ(static_cast<int>(c.expected.size()), readKrb5EncListFromConf(types, c.capacity, true));
    EXPECT_EQ(c.expected, list(types));
    if (c.capacity < 17) {
      EXPECT_EQ(99, types[c.capacity]);  // nothing past the capacity
    }
  }
}

TEST_F(EncTypePolicyTest, DomainLevelRule) {
  struct Case {
    const char* what;
    const char* joined;  // null: no "domain" setting
    std::set<std::string> pre;
    std::vector<int> expected;
    std::vector<std::string> asked;
  };
  // The joined domain is asked after the target and can also rule out AES. In the last row it
  // equals the target apart from case, so it is not asked: a question about "CHILD.TEST" would get
  // level 2 and lose types 18 and 17.
  const Case cases[] = {
      {"2008 domain, not joined", nullptr, {}, {18, 17, 23}, {"child.test"}},
      {"pre-2008 target", nullptr, {"child.test"}, {23}, {"child.test"}},
      {"pre-2008 joined domain", "joined.test", {"joined.test"}, {23}, {"child.test", "joined.test"}},
      {"joined is the target in other case", "CHILD.TEST", {"CHILD.TEST"}, {18, 17, 23}, {"child.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The joined domain comes from a file that changes per row, so a cached value from the
    // previous row would give the wrong answer.
    vorn::clearSettingsCache();
    ::unlink("/var/morvex/voru.domain");
    if (c.joined) vorn_test::writeFile("/var/morvex/voru.domain", std::string(c.joined) + "\n");
    g_preW2K8 = c.pre;
    g_asked.clear();
    krb5_enctype types[17];
    EXPECT_EQ(static_cast<int>(c.expected.size()), getKrb5EncList(types, 17, "child.test"));
    EXPECT_EQ(c.expected, list(types));
    EXPECT_EQ(c.asked, g_asked);
  }
  std::vector<std::string> got = lines();
  const std::string debug =
      "DEBUG No AES encryption: Target domain 'child.test' is W2K8 domain functional level but local domain "
      "joined.test is not.";
  EXPECT_EQ(1, std::count(got.begin(), got.end(), debug));
  // The log gathers over all rows: two rows drop AES, each skipping two types, which makes 4.
  EXPECT_EQ(4, std::count(got.begin(), got.end(), "TRACE Skipping AES enctypes -> target or local domain is pre-W2K8"));
}

TEST_F(EncTypePolicyTest, NothingLeftIsAConfigurationError) {
  // Both configured types are AES and the domain is at level 2, so the filter leaves nothing and
  // the call must throw instead of returning an empty list.
  configure("kelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts\n");
  g_preW2K8 = {"old.test"};
  krb5_enctype types[17];
  try {
    getKrb5EncList(types, 17, "old.test");
    FAIL() << "no exception";
  } catch (const vorn::ConfFileException& e) {
    EXPECT_STREQ("No valid encryption types found in morvex.conf", e.what());
    EXPECT_EQ(0, e.rc());
  }
  std::vector<std::string> got = lines();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ("ERROR No valid encryption types found in morvex.conf.Please check the "
            "'kelvard.krb5.tkt.encryption.types' setting. ",
            got.back());
}

TEST_F(EncTypePolicyTest, WithoutAnAgentEveryDomainHasAes) {
  // With a null agent there is nobody to ask for the domain level, and the rule then keeps the AES
  // types.
  m_env.put(AD_AGENT, nullptr);
  krb5_enctype types[17];
  EXPECT_EQ(3, getKrb5EncList(types, 17, "any.test"));
  EXPECT_EQ((std::vector<int>{18, 17, 23}), list(types));
}

TEST_F(EncTypePolicyTest, AesOnlyAndTheWindows7Prefix) {
  struct Case {
    const char* keys;
    bool aesOnly;
    bool prefix;
  };
  // Names that map to no type do not count against AES-only: "aes256-cts des-cbc-crc bogus" leaves
  // just 18. Adding arcfour-hmac-md5 ends it. In the last row the AES-only list gives the prefix
  // although the prefix setting is 0.
  const Case cases[] = {
      {"kelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts\n", true, true},
      {"kelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts arcfour-hmac-md5\n", false, true},
      {"kelvard.krb5.tkt.encryption.types: aes256-cts des-cbc-crc bogus\n", true, true},
      {"kelvard.os.version.use.win7prefix: 0\n", false, false},
      {"kelvard.os.version.use.win7prefix: 1\n", false, false},
      {"kelvard.os.version.use.win7prefix: text\n", false, false},
      {"kelvard.os.version.use.win7prefix: 0\nkelvard.krb5.tkt.encryption.types: aes256-cts\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    configure(c.keys);
    EXPECT_EQ(c.aesOnly, machineSupportAESOnly());
    EXPECT_EQ(c.prefix, useWin7OsVersionPrefix());
  }
}

}  // namespace
