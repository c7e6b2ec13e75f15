// The GSSAPI bind of the LDAP additions against the Samba AD DC of
// tests/peers/samba-dc.sh that the cases share, in the program's network
// namespace: the security
// layers (proved on the wire with tcpdump), the DC's strong-auth refusal,
// Kerberos failures reaching the caller, and machine credentials from a
// computer account's keytab.
#include <lber.h>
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
#include "support/capture_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-saslbind-samba SAMBA_DC_MODEL=single");

class SambaGssapi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    for (const char* name : {"SAMBA_DC_ADDR", "SAMBA_DC_RESOLV_CONF", "SAMBA_DC_HOSTS", "KRB5_CONFIG", "KRB5CCNAME",
                             "SAMBA_DC_HOSTNAME", "SAMBA_DC_BASEDN", "SAMBA_DC_DIR", "SAMBA_DC_SMB_CONF",
                             "SAMBA_DC_DNSDOMAIN", "SAMBA_DC_REALM"})
      m_env[name] = m_dc.value(name);
    // The case's own files (captures, keytab, caches, logs) start with this.
    m_dir = m_files.file("case");
    // Names resolve through the DC's own files only.
    std::string err;
    ASSERT_TRUE(vorn_test::bindMount(m_env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf", &err)) << err;
    ASSERT_TRUE(vorn_test::bindMount(m_env["SAMBA_DC_HOSTS"], "/etc/hosts", &err)) << err;
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    ::setenv("KRB5CCNAME", m_env["KRB5CCNAME"].c_str(), 1);
    m_url = "ldap://" + m_env["SAMBA_DC_HOSTNAME"];
  }
  void TearDown() override {
    if (m_ld != nullptr) ldapext_unbind(m_ld);
  }

  // A new handle to the DC by name with protection level.
  void open(int level) {
    ASSERT_EQ(LDAP_SUCCESS, ldapext_initialize(&m_ld, m_url.c_str()));
    int version = LDAP_VERSION3;
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version));
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF));
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &level));
  }

  int bind(unsigned flags = LDAP_SASL_QUIET) {
    return ldapext_sasl_interactive_bind_s(m_ld, nullptr, "GSSAPI", nullptr, nullptr, flags);
  }

  int kerberosError() {
    int code = 0;
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_KERBEROS_ERROR, &code));
    return code;
  }

  // The domain's naming context read over the bound handle.
  std::string defaultNamingContext() {
    char attribute[] = "defaultNamingContext";
    char* attributes[] = {attribute, nullptr};
    LDAPMessage* result = nullptr;
    std::string out;
    if (ldap_search_ext_s(m_ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", attributes, 0, nullptr, nullptr, nullptr, 0,
                          &result) == LDAP_SUCCESS) {
      LDAPMessage* entry = ldap_first_entry(m_ld, result);
      struct berval** values = entry != nullptr ? ldap_get_values_len(m_ld, entry, attribute) : nullptr;
      if (values != nullptr && values[0] != nullptr) out.assign(values[0]->bv_val, values[0]->bv_len);
      if (values != nullptr) ldap_value_free_len(values);
    }
    if (result != nullptr) ldap_msgfree(result);
    return out;
  }

  // Binds at level, searches for a marker text while tcpdump captures port
  // 389, and tells whether the marker crossed the wire in clear.
  bool markerOnTheWire(int level, const std::string& marker) {
    open(level);
    EXPECT_EQ(LDAP_SUCCESS, bind());
    capture_testing::Capture capture(m_dir, "tcp port 389", false);
    EXPECT_TRUE(capture.ok()) << capture.reason();
    const std::string filter = "(cn=" + marker + ")";
    LDAPMessage* result = nullptr;
    EXPECT_EQ(LDAP_SUCCESS, ldap_search_ext_s(m_ld, m_env["SAMBA_DC_BASEDN"].c_str(), LDAP_SCOPE_SUBTREE,
                                              filter.c_str(), nullptr, 0, nullptr, nullptr, nullptr, 0, &result));
    if (result != nullptr) ldap_msgfree(result);
    capture.stop();
    const std::string bytes = capture.bytes();
    EXPECT_GT(bytes.size(), 24u);
    return bytes.find(marker) != std::string::npos;
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_files;
  std::string m_dir, m_url;
  std::map<std::string, std::string> m_env;
  LDAP* m_ld = nullptr;
};

TEST_F(SambaGssapi, SealedBindPrintsItsLinesAndSearches) {
  open(1);
  ::testing::internal::CaptureStderr();
  const int rc = bind(LDAP_SASL_AUTOMATIC);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(LDAP_SUCCESS, rc) << err;
  EXPECT_NE(std::string::npos, err.find("SASL/GSSAPI authentication started\n")) << err;
  EXPECT_NE(std::string::npos, err.find("SASL SSF: 56\n")) << err;
  EXPECT_NE(std::string::npos, err.find("SASL data security layer installed.\n")) << err;
  ber_len_t ssf = 0;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_SSF, &ssf));
  EXPECT_EQ(56u, ssf);
  EXPECT_EQ(m_env["SAMBA_DC_BASEDN"], defaultNamingContext());
  EXPECT_EQ(m_env["SAMBA_DC_BASEDN"], defaultNamingContext());
}

TEST_F(SambaGssapi, IntegrityOnlyBind) {
  open(3);
  ::testing::internal::CaptureStderr();
  const int rc = bind(LDAP_SASL_AUTOMATIC);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(LDAP_SUCCESS, rc) << err;
  EXPECT_NE(std::string::npos, err.find("SASL SSF: 1\n")) << err;
  EXPECT_EQ(m_env["SAMBA_DC_BASEDN"], defaultNamingContext());
}

TEST_F(SambaGssapi, SealedTrafficHidesTheMarker) {
  if (!capture_testing::available()) GTEST_SKIP() << "tcpdump is not installed";
  EXPECT_FALSE(markerOnTheWire(1, "sealedMarker7Q2"));
}

TEST_F(SambaGssapi, IntegrityOnlyTrafficShowsTheMarker) {
  if (!capture_testing::available()) GTEST_SKIP() << "tcpdump is not installed";
  EXPECT_TRUE(markerOnTheWire(3, "signedMarker7Q2"));
}

TEST_F(SambaGssapi, NoLayerIsRefusedByTheStrongAuthRule) {
  open(0);
  EXPECT_EQ(LDAP_STRONG_AUTH_REQUIRED, bind());
  char* diagnostic = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic));
  ASSERT_NE(nullptr, diagnostic);
  EXPECT_NE(std::string::npos, std::string(diagnostic).find("SASL:[GSSAPI]: Sign or Seal are required.")) << diagnostic;
  ldap_memfree(diagnostic);
}

TEST_F(SambaGssapi, KerberosFailuresReachTheCaller) {
  const struct {
    const char* secprops;
    int krb5;
  } cases[] = {
      {"GSSAPI_CRED_CACHE_NAME=FILE:/nonexistent/ccache", -1765328189},
      {"GSSAPI_ZAV_TARGET_NAME=ldap/nohost.samdom.test@SAMDOM.TEST", -1765328377},
  };
  for (const auto& c : cases) {
    open(1);
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_SECPROPS, c.secprops));
    EXPECT_EQ(LDAP_X_KERBEROS_ERROR, bind()) << c.secprops;
    EXPECT_EQ(c.krb5, kerberosError()) << c.secprops;
    ldapext_unbind(m_ld);
    m_ld = nullptr;
  }
}

// A computer account's keytab gives the machine's TGT when the machine
// cache is empty; while that TGT is valid the keytab is not needed.
TEST_F(SambaGssapi, MachineCredentialsFromTheKeytab) {
  const std::string samdb = m_env["SAMBA_DC_DIR"] + "/dc/private/sam.ldb";
  const std::string conf = " -s " + m_env["SAMBA_DC_SMB_CONF"] + " >>" + m_dir + "-tool.log 2>&1";
  const std::string tool = " -H " + samdb + conf;
  const std::string keytab = m_dir + "-machine.keytab";
  const std::string cache = "FILE:" + m_dir + "-machine.ccache";
  m_dc.tool("samba-tool computer delete ltest1");  // left by an earlier, failed run
  ASSERT_EQ(0, vorn_test::runCommand("samba-tool computer add ltest1 --prepare-oldjoin" + tool))
      << vorn_test::readFile(m_dir + "-tool.log");
  ASSERT_EQ(0, vorn_test::runCommand("samba-tool domain exportkeytab " + keytab + " --principal='LTEST1$'" + conf))
      << vorn_test::readFile(m_dir + "-tool.log");
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
  vorn_test::writeFile("/var/morvex/voru.prew2k.host", "LTEST1");
  vorn_test::writeFile("/var/morvex/voru.domain", m_env["SAMBA_DC_DNSDOMAIN"]);
  vorn_test::runCommand("mkdir -p /etc/morvex/openldap");
  vorn_test::writeFile("/etc/morvex/openldap/ldap.conf",
                       "# machine credentials\nSASL_MACHINE_CCACHE " + cache + "\nSASL_MACHINE_KEYTAB " + keytab +
                           "\n");
  // The user's own TGT is not what the bind uses.
  ::setenv("KRB5CCNAME", ("FILE:" + m_dir + "-nouser.ccache").c_str(), 1);

  open(1);
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, LDAP_OPT_ON));
  ASSERT_EQ(LDAP_SUCCESS, bind()) << kerberosError();
  EXPECT_EQ(m_env["SAMBA_DC_BASEDN"], defaultNamingContext());
  const std::string listing = vorn_test::commandOutput("klist -c " + cache + " 2>&1");
  EXPECT_NE(std::string::npos, listing.find("LTEST1$@" + m_env["SAMBA_DC_REALM"])) << listing;
  ldapext_unbind(m_ld);
  m_ld = nullptr;

  ASSERT_EQ(0, ::unlink(keytab.c_str()));
  open(1);
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, LDAP_OPT_ON));
  EXPECT_EQ(LDAP_SUCCESS, bind()) << kerberosError();
}

}  // namespace
