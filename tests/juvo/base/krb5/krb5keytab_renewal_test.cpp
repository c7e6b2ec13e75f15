// Renewal keytabs of the infinite-renewal users: the renewal directory's
// mode and owner, the keytab written from a user's password against the MIT
// KDC of tests/peers/ (in a private network namespace), and the cleaner.
#include "juvo/base/include/krb5keytab.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

using user_directory_testing::FakeUserDirectory;

const char* const RENEWAL = "/var/morvex/renewal";

class RenewalKeytabTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    m_users.add({"alice", 1000, 1000, "alice", "CN=alice,DC=mit,DC=test", "", "alice@MIT.TEST", {}});
    m_users.add({"bob", 1001, 1001, "bob", "CN=bob,DC=mit,DC=test", "", "bob@MIT.TEST", {}});
    m_users.add({"carol", 1002, 1002, "carol", "CN=carol,DC=mit,DC=test", "", "carol@MIT.TEST", {}});
    m_users.addNegative("dave", 1005);
    configure("log: DEBUG\nkrb5.cache.infinite.renewal.batch.users: bob\n");
  }
  std::vector<std::string> keytabLog() { return messagesOf("base.kerberos.keytab"); }
  bool logged(const std::string& line) {
    for (const std::string& l : keytabLog())
      if (l == line) return true;
    return false;
  }
  static std::string statOf(const std::string& path) {
    return vorn_test::commandOutput("stat -c '%u %g %a' " + path + " 2>&1");
  }

  env_testing::TestEnv m_env;
  FakeUserDirectory m_users{m_env};
};

TEST_F(RenewalKeytabTest, DirectoryModeIsMendedBeforeTheUserIsRefused) {
  ASSERT_EQ(0, ::mkdir(RENEWAL, 0700));
  KerberosContext ctx;
  auto e = vorn_test::caught<BaseException>([&] { WriteInfiniteRenewalUserKeytab(ctx.context, "dave", "pw"); });
  ASSERT_TRUE(e.has_value());
  EXPECT_STREQ("Invalid unix user dave", e->what());
  EXPECT_EQ(1001, e->rc());
  EXPECT_TRUE(logged("The directory (/var/morvex/renewal/) mode (040700) is incorrect, changing the directory mode "
                     "to 0600"))
      << log_testing::joined(keytabLog());
  EXPECT_EQ("0 0 600\n", statOf(RENEWAL));
  EXPECT_EQ("", vorn_test::commandOutput(std::string("ls -A ") + RENEWAL));

  // A user the directory does not know at all is refused the same way.
  e = vorn_test::caught<BaseException>([&] { WriteInfiniteRenewalUserKeytab(ctx.context, "ghost", "pw"); });
  ASSERT_TRUE(e.has_value());
  EXPECT_STREQ("Invalid unix user ghost", e->what());
}

TEST_F(RenewalKeytabTest, MissingDirectoryIsCreatedRootOwned) {
  KerberosContext ctx;
  EXPECT_TRUE(vorn_test::caught<BaseException>([&] { WriteInfiniteRenewalUserKeytab(ctx.context, "dave", ""); }));
  EXPECT_EQ("0 0 600\n", statOf(RENEWAL));
}

TEST_F(RenewalKeytabTest, CleanerRemovesOnlyKeytabsOfUnlistedUnixUsers) {
  ASSERT_EQ(0, ::mkdir(RENEWAL, 0600));
  const char* files[] = {"keytab_abc", "keytab_", "keytab_1005x", "keytab_1005", "keytab_4242",
                         "keytab_1000", "keytab_1001", "other"};
  for (const char* f : files) vorn_test::writeFile(std::string(RENEWAL) + "/" + f, "x", 0600);
  CleanUnusedInfiniteRenewalUserKeytab();
  EXPECT_EQ("keytab_\nkeytab_1001\nkeytab_1005\nkeytab_1005x\nkeytab_4242\nkeytab_abc\nother\n",
            vorn_test::commandOutput(std::string("LC_ALL=C ls ") + RENEWAL));
  EXPECT_TRUE(logged("The keytab name keytab_abc is invalid, which should be keytab_<uid>"))
      << log_testing::joined(keytabLog());
  EXPECT_TRUE(logged("The keytab name keytab_ is invalid, which should be keytab_<uid>"));
  EXPECT_TRUE(logged("The keytab name keytab_1005x is invalid, which should be keytab_<uid>"));
  EXPECT_TRUE(logged("The user (uid=1005) is not unix user.  Skipping this keytab file"));
  EXPECT_TRUE(logged("Removing keytab file '/var/morvex/renewal/keytab_1000' for user 'alice'"));
}

TEST_F(RenewalKeytabTest, CleanerWithoutDirectoryOrUserDirectoryKeepsEverything) {
  CleanUnusedInfiniteRenewalUserKeytab();
  EXPECT_TRUE(logged("can't find /var/morvex/renewal/ directory")) << log_testing::joined(keytabLog());
  ASSERT_EQ(0, ::mkdir(RENEWAL, 0600));
  vorn_test::writeFile(std::string(RENEWAL) + "/keytab_1000", "x", 0600);
  m_users.uninstall();
  CleanUnusedInfiniteRenewalUserKeytab();
  EXPECT_EQ("keytab_1000\n", vorn_test::commandOutput(std::string("ls ") + RENEWAL));
  m_users.install();
}

class RenewalKeytabKdcTest : public RenewalKeytabTest {
 protected:
  // The resolver files come first: they mount fresh /etc/morvex and /var/morvex.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    REQUIRE_NETNS(m_ns);
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    RenewalKeytabTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_conf = m_kdc.kdcFile("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
};

TEST_F(RenewalKeytabKdcTest, UserKeytabGetsInitialCredentials) {
  configure("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\nkrb5.generate.kvno: no\n");
  KerberosContext ctx;
  WriteInfiniteRenewalUserKeytab(ctx.context, "alice", m_kdc.password());
  const std::string keytab = std::string(RENEWAL) + "/keytab_1000";
  EXPECT_EQ("1000 1000 600\n", statOf(keytab));
  const std::string out = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " KRB5CCNAME=FILE:" + m_kdc.file("cc") +
                                                   " kinit -k -t " + keytab + " alice@MIT.TEST 2>&1; echo rc=$?");
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
  // Key version 1 when faking is off; every entry names the user.
  const std::string list = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " klist -k " + keytab + " 2>&1");
  EXPECT_NE(std::string::npos, list.find("   1 alice@MIT.TEST")) << list;
  EXPECT_EQ(std::string::npos, list.find("   2 ")) << list;
}

}  // namespace
