// Machine and renewal credentials against the Samba AD DC of tests/peers/
// that the cases share (the program's network namespace): the machine's TGT
// from a keytab that the DC's own samba-tool exported, and a user's renewal
// keytab that the stock kinit takes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/krb5keytab.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc;

class SambaCredsTest : public ::testing::Test {
 protected:
  // The resolver files come first: they mount fresh /etc/morvex and /var/morvex.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << why;
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_dc.value("SAMBA_DC_ADDR")}), "", &err))
        << err;
    m_realm = m_dc.value("SAMBA_DC_REALM");
    m_conf = "/etc/morvex/krb5.conf";
    vorn_test::writeFile(m_conf, "[libdefaults]\n\tdefault_realm = " + m_realm +
                                     "\n\tdns_lookup_kdc = false\n\tdns_lookup_realm = false\n\trdns = false\n"
                                     "\tdns_canonicalize_hostname = false\n[realms]\n\t" +
                                     m_realm + " = {\n\t\tkdc = " + m_dc.value("SAMBA_DC_ADDR") + ":88\n\t}\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    vorn_test::writeFile("/var/morvex/voru.domain", m_dc.value("SAMBA_DC_DNSDOMAIN") + "\n", 0644);
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "ws01\n", 0644);
    m_keytab = m_dc.file("machine.keytab");
    vorn_test::writeFile("/etc/morvex/morvex.conf", "kelvard.krb5.conf.file: " + m_conf + "\nkelvard.krb5.keytab: " +
                                                        m_keytab +
                                                        "\nkelvard.krb5.tkt.encryption.types: aes256-cts "
                                                        "aes128-cts arcfour-hmac\n");
    vorn::Props(false, true);
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  env_testing::TestEnv m_env;
  samba_dc_testing::SambaDc m_dc;
  std::string m_realm, m_conf, m_keytab;
};

TEST_F(SambaCredsTest, MachineTgtFromTheExportedKeytab) {
  // An enabled account with keys (a disabled one has none to export).
  m_dc.tool("samba-tool computer delete ws01");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool computer create ws01 --prepare-oldjoin"));
  // exportkeytab reads the database through the DC's configuration (no -H).
  const std::string out = vorn_test::commandOutput("samba-tool domain exportkeytab " + m_keytab +
                                                   " --principal='ws01$' -s " + m_dc.value("SAMBA_DC_SMB_CONF") +
                                                   " 2>&1; klist -k " + m_keytab + " 2>&1");
  ASSERT_NE(std::string::npos, out.find("ws01$@" + m_realm)) << out;
  KerberosContext ctx;
  krb5_principal client = nullptr;
  getMachinePrincipal(ctx.context, &client);
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx.context});
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  getMachineCreds(ctx.context, client, &creds, 3600, nullptr);
  EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, creds.keyblock.enctype);
  char* server = nullptr;
  ASSERT_EQ(0, krb5_unparse_name(ctx.context, creds.server, &server));
  EXPECT_EQ("krbtgt/" + m_realm + "@" + m_realm, std::string(server));
  krb5_free_unparsed_name(ctx.context, server);
  krb5_free_cred_contents(ctx.context, &creds);
  EXPECT_EQ("aes256-cts-hmac-sha1-96", vorn_test::readFile("/var/morvex/voru.preferred.enctype"));
}

TEST_F(SambaCredsTest, RenewalKeytabGetsTheUsersTgt) {
  const std::string password = "Renew-Pa55word-" + std::to_string(::getpid());
  m_dc.tool("samba-tool user delete bob");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool user create bob '" + password + "'"));
  user_directory_testing::FakeUserDirectory users(m_env);
  users.add({"bob", 61001, 61001, "bob", "", "", "bob@" + m_realm, {}});
  KerberosContext ctx;
  WriteInfiniteRenewalUserKeytab(ctx.context, "bob", password);
  const std::string keytab = "/var/morvex/renewal/keytab_61001";
  EXPECT_EQ("61001 61001 600\n", vorn_test::commandOutput("stat -c '%u %g %a' " + keytab));
  const std::string out = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " KRB5CCNAME=FILE:" + m_dc.file("cc") +
                                                   " kinit -k -t " + keytab + " bob@" + m_realm + " 2>&1; echo rc=$?");
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
}

}  // namespace
