// The kpasswd password change and a user's keys against the MIT KDC of
// tests/peers/ (krb5kdc and kadmind), in a private network namespace.
#include "juvo/base/include/krb5keytab.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

class MitKpasswdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    m_conf = m_kdc.kdcFile("krb5.conf");
    m_keytab = m_kdc.file("user.keytab");
    vorn_test::writeFile("/etc/morvex/morvex.conf", "kelvard.krb5.conf.file: " + m_conf + "\nkelvard.krb5.keytab: " +
                                                        m_keytab + "\n");
    vorn::Props(false, true);
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    m_ctx.reset(new KerberosContext());
  }
  void TearDown() override {
    m_ctx.reset();
    ::unsetenv("KRB5_CONFIG");
  }
  krb5_context ctx() { return m_ctx->context; }

  // Password-change credentials of name (or the code of the failure).
  krb5_error_code changepwCreds(const std::string& name, const std::string& password, krb5_creds* creds) {
    krb5_principal p = nullptr;
    krb5_error_code rc = krb5_parse_name(ctx(), name.c_str(), &p);
    if (rc != 0) return rc;
    KrbPrincipalPtr holder(p, KrbPrincipalDeleter{ctx()});
    std::memset(creds, 0, sizeof *creds);
    return krb5_get_init_creds_password(ctx(), creds, p, password.c_str(), nullptr, nullptr, 0, "kadmin/changepw",
                                        nullptr);
  }
  krb5_error_code kinit(const std::string& name, const std::string& password) {
    krb5_principal p = nullptr;
    krb5_error_code rc = krb5_parse_name(ctx(), name.c_str(), &p);
    if (rc != 0) return rc;
    KrbPrincipalPtr holder(p, KrbPrincipalDeleter{ctx()});
    krb5_creds creds;
    std::memset(&creds, 0, sizeof creds);
    rc = krb5_get_init_creds_password(ctx(), &creds, p, password.c_str(), nullptr, nullptr, 0, nullptr, nullptr);
    if (rc == 0) krb5_free_cred_contents(ctx(), &creds);
    return rc;
  }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf, m_keytab;
  std::unique_ptr<KerberosContext> m_ctx;
};

TEST_F(MitKpasswdTest, PolicyRefusalAndAcceptedChange) {
  const std::string carolPassword = m_kdc.password() + "-padding-to-20";
  krb5_creds creds;
  ASSERT_EQ(0, changepwCreds("carol", carolPassword, &creds));
  try {
    changeKrb5Password(ctx(), &creds, "Short-1");
    ADD_FAILURE() << "the policy let a short password through";
  } catch (const BaseException& e) {
    EXPECT_STREQ("password policy not matched", e.what());
    EXPECT_EQ(1013, e.rc());
  }
  krb5_free_cred_contents(ctx(), &creds);
  EXPECT_EQ(0, kinit("carol", carolPassword)) << "a refused change keeps the old password";

  const std::string newPassword = "N3w-" + m_kdc.password();
  ASSERT_EQ(0, changepwCreds("alice", m_kdc.password(), &creds));
  changeKrb5Password(ctx(), &creds, newPassword);
  krb5_free_cred_contents(ctx(), &creds);
  EXPECT_EQ(0, kinit("alice", newPassword));
  EXPECT_NE(0, kinit("alice", m_kdc.password()));

  // The user's keys with the KDC's salt: the stock kinit takes them.
  krb5_principal alice = nullptr;
  ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MIT.TEST", &alice));
  KrbPrincipalPtr holder(alice, KrbPrincipalDeleter{ctx()});
  KerberosData salt;
  EXPECT_EQ(0, GetSaltFromKDC(ctx(), alice, salt));
  EXPECT_EQ("MIT.TESTalice", salt.toString());
  krb5_data pw = {KV5M_DATA, static_cast<unsigned>(newPassword.size()), const_cast<char*>(newPassword.data())};
  writeKrb5Keytab(ctx(), pw, alice, {}, "alice", 2, {18, 17}, false, "", "alice", 0);
  const std::string out = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " KRB5CCNAME=FILE:" +
                                                   m_kdc.file("cc") + " kinit -k -t " + m_keytab +
                                                   " alice@MIT.TEST 2>&1; echo rc=$?");
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
}

}  // namespace
