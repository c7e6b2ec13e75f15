// The GSSAPI bind of the LDAP additions against a second acceptor: slapd
// with the SASL library's GSSAPI module, keyed for ldap/<host name> at the
// MIT KDC of tests/peers/mit-kdc.sh, all in a private network namespace.
#include <ldap.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/saslbind.h"
#include "ldap-ext/saslopts.h"
#include "ldap-ext/urlrewrite.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/peer_env.h"
#include "support/testenv.h"

namespace {

class SlapdGssapi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/sbin/slapd", X_OK) != 0) GTEST_SKIP() << "slapd is not installed";
    if (::access("/usr/lib/x86_64-linux-gnu/sasl2/libgssapiv2.so", F_OK) != 0)
      GTEST_SKIP() << "the SASL library's GSSAPI module is not installed";
    vorn_test::runCommand("ip link set lo up");
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    char host[256] = {0};
    ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
    m_principal = std::string("ldap/") + host + "@" + m_kdc.realm();
    const std::string kenv = "KRB5_CONFIG=" + m_kdc.kdcFile("krb5.conf") + " KRB5_KDC_PROFILE=" +
                             m_kdc.kdcFile("kdc.conf") + " ";
    const std::string keytab = m_kdc.file("ldap.keytab");
    const std::string log = " >>" + m_kdc.file("kadmin.log") + " 2>&1";
    ASSERT_EQ(0, vorn_test::runCommand(kenv + "kadmin.local -r " + m_kdc.realm() + " -q 'addprinc -randkey " +
                                       m_principal + "'" + log));
    ASSERT_EQ(0, vorn_test::runCommand(kenv + "kadmin.local -r " + m_kdc.realm() + " -q 'ktadd -k " + keytab + " " +
                                       m_principal + "'" + log))
        << vorn_test::readFile(m_kdc.file("kadmin.log"));
    m_slapdDir = m_kdc.file("slapd");
    const std::string out = vorn_test::commandOutput(kenv + "KRB5_KTNAME=FILE:" + keytab + " SLAPD_DIR=" +
                                                     m_slapdDir + " " + JUVO_TEST_SOURCE_DIR +
                                                     "/peers/slapd.sh start 2>" + m_kdc.file("slapd.err"));
    m_env = peer_env::exportsOf(out);
    if (m_env.count("SLAPD_PID") == 0)
      GTEST_SKIP() << "slapd did not start: " << vorn_test::readFile(m_kdc.file("slapd.err"));
    ::setenv("KRB5_CONFIG", m_kdc.kdcFile("krb5.conf").c_str(), 1);
    const std::string cache = "FILE:" + m_kdc.file("alice.ccache");
    ::setenv("KRB5CCNAME", cache.c_str(), 1);
    ASSERT_EQ(0, vorn_test::runCommand("printf '%s\\n' '" + m_kdc.password() + "' | kinit -c " + cache + " alice@" +
                                       m_kdc.realm() + " >/dev/null 2>&1"));
  }
  void TearDown() override {
    if (m_ld != nullptr) ldapext_unbind(m_ld);
    if (!m_slapdDir.empty())
      vorn_test::runCommand("SLAPD_DIR=" + m_slapdDir + " " + JUVO_TEST_SOURCE_DIR +
                            "/peers/slapd.sh stop >/dev/null 2>&1");
  }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_principal, m_slapdDir;
  std::map<std::string, std::string> m_env;
  LDAP* m_ld = nullptr;
};

TEST_F(SlapdGssapi, SealedAndSignedBinds) {
  const struct {
    int level;
    ber_len_t ssf;
  } cases[] = {{1, 56}, {3, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(LDAP_SUCCESS, ldapext_initialize(&m_ld, m_env["SLAPD_URI"].c_str()));
    int version = LDAP_VERSION3;
    ldapext_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &c.level));
    const std::string props = "GSSAPI_ZAV_TARGET_NAME=" + m_principal;
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_SECPROPS, props.c_str()));
    ASSERT_EQ(LDAP_SUCCESS, ldapext_sasl_interactive_bind_s(m_ld, nullptr, "GSSAPI", nullptr, nullptr,
                                                            LDAP_SASL_QUIET))
        << c.level;
    ber_len_t ssf = 0;
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_SSF, &ssf));
    EXPECT_EQ(c.ssf, ssf);
    struct berval* authzid = nullptr;
    ASSERT_EQ(LDAP_SUCCESS, ldap_whoami_s(m_ld, &authzid, nullptr, nullptr));
    ASSERT_NE(nullptr, authzid);
    EXPECT_NE(std::string::npos, std::string(authzid->bv_val, authzid->bv_len).find("uid=alice")) << c.level;
    ber_bvfree(authzid);
    ldapext_unbind(m_ld);
    m_ld = nullptr;
  }
}

}  // namespace
