// The product's local-authorization module registered in every context's own
// profile: krb5_kuserok asks it (its stand-in at the plug-in path in the
// test's mount namespace); without the file nothing changes.
#include "krb5-ext/include/context_ext.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

class LocalauthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    m_conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(m_conf, "[libdefaults]\n default_realm = EXAMPLE.COM\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    m_record = m_dir.file("calls");
    ::setenv("ZAV_K5LOGIN_RECORD", m_record.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("ZAV_K5LOGIN_RECORD");
  }
  // The stand-in at the default plug-in path, in a writable view of /usr/share.
  void installModule() {
    const std::string upper = m_dir.file("upper"), work = m_dir.file("work");
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + upper + " " + work));
    ASSERT_EQ(0, ::mount("overlay", "/usr/share", "overlay", 0,
                         ("lowerdir=/usr/share,upperdir=" + upper + ",workdir=" + work).c_str()))
        << strerror(errno);
    const std::string dir = "/usr/share/morvex/kerberos/lib64/krb5/plugins/localauth";
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + dir));
    vorn_test::writeFile(dir + "/zav_k5login.so-nobuild", vorn_test::readFile(ZAV_K5LOGIN_STANDIN), 0755);
  }
  bool userok(const char* principal, const char* user) {
    krb5_context ctx = nullptr;
    EXPECT_EQ(0, zav_krb5_init_context(&ctx));
    krb5_principal p = nullptr;
    EXPECT_EQ(0, krb5_parse_name(ctx, principal, &p));
    bool ok = krb5_kuserok(ctx, p, user);
    krb5_free_principal(ctx, p);
    zav_krb5_free_context(ctx);
    return ok;
  }

  vorn_test::TempDir m_dir;
  std::string m_conf, m_record;
};

TEST_F(LocalauthTest, TheProductModuleIsAsked) {
  installModule();
  EXPECT_TRUE(userok("alice@EXAMPLE.COM", "root"));
  EXPECT_FALSE(userok("alice@EXAMPLE.COM", "daemon"));
  EXPECT_EQ("userok root\nuserok daemon\n", vorn_test::readFile(m_record));
}

TEST_F(LocalauthTest, MissingModuleChangesNothing) {
  EXPECT_FALSE(userok("alice@EXAMPLE.COM", "root"));
  EXPECT_EQ("", vorn_test::readFile(m_record));
}

TEST_F(LocalauthTest, RegistrationIsTraced) {
  log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
  const size_t before = log_testing::loggerLines("krb5.trace").size();
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  zav_krb5_free_context(ctx);
  std::vector<std::string> lines = log_testing::loggerLines("krb5.trace");
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_EQ((std::vector<std::string>{"DEBUG Register zav_k5login plugin rc:0, ready to be loaded"}), lines);
}

}  // namespace
