// The SASL settings of LDAP handles: the security-properties syntax, the
// option calls, and the mapping of SASL failures to LDAP results.
#include <ldap.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/saslbind.h"
#include "ldap-ext/saslopts.h"

namespace {

using ldapext::SaslSecProps;

TEST(SecProps, TextsSetFlagsLevelAndBuffer) {
  const struct {
    const char* text;
    int rc;
    unsigned flags;
    int level;
    unsigned maxbuf;
  } cases[] = {
      {"noplain,noanonymous,ssflevel=required,maxbufsize=65536", LDAP_SUCCESS, 0x11, 2, 65536},
      {"ssflevel=SIGNONLY", LDAP_SUCCESS, 0x11, 3, 16777215},
      {"ssflevel=allowed", LDAP_SUCCESS, 0x11, 1, 16777215},
      {"ssflevel=", LDAP_SUCCESS, 0x11, 1, 16777215},
      {"ssflevel=disabled,ssflevel=signonly", LDAP_SUCCESS, 0x11, 3, 16777215},
      {"none,passcred", LDAP_SUCCESS, 0x20, 1, 16777215},
      {"nodict,NOACTIVE,forwardsec", LDAP_SUCCESS, 0xE, 1, 16777215},
      {"passcred,none", LDAP_SUCCESS, 0, 1, 16777215},
      // Refused: nothing changes.
      {"maxbufsize=65536k", LDAP_NOT_SUPPORTED, 0x11, 1, 16777215},
      {"maxbufsize=", LDAP_NOT_SUPPORTED, 0x11, 1, 16777215},
      {"noplainx", LDAP_NOT_SUPPORTED, 0x11, 1, 16777215},
      {"noplain,,noanonymous", LDAP_NOT_SUPPORTED, 0x11, 1, 16777215},
      {"maxbufsize=99999999999", LDAP_NOT_SUPPORTED, 0x11, 1, 16777215},
  };
  for (const auto& c : cases) {
    SaslSecProps props;
    EXPECT_EQ(c.rc, ldapext::parseSecProps(c.text, &props)) << c.text;
    EXPECT_EQ(c.flags, props.flags) << c.text;
    EXPECT_EQ(c.level, props.level) << c.text;
    EXPECT_EQ(c.maxbuf, props.maxbufsize) << c.text;
  }
  SaslSecProps props;
  EXPECT_EQ(LDAP_PARAM_ERROR, ldapext::parseSecProps(nullptr, &props));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldapext::parseSecProps("none", nullptr));
}

TEST(SecProps, PropertyPairsReplaceTheListOnlyWhenGiven) {
  typedef std::vector<std::pair<std::string, std::string>> Pairs;
  SaslSecProps props;
  ASSERT_EQ(LDAP_SUCCESS,
            ldapext::parseSecProps("GSSAPI_CRED_CACHE_NAME=FILE:/tmp/a,gssapi_zav_target_name=ldap/x@R", &props));
  EXPECT_EQ((Pairs{{"GSSAPI_CRED_CACHE_NAME", "FILE:/tmp/a"}, {"GSSAPI_ZAV_TARGET_NAME", "ldap/x@R"}}),
            props.properties);
  ASSERT_EQ(LDAP_SUCCESS, ldapext::parseSecProps("ssflevel=signonly", &props));
  EXPECT_EQ(2u, props.properties.size());
  ASSERT_EQ(LDAP_SUCCESS, ldapext::parseSecProps("GSSAPI_CRED_CACHE_NAME=MEMORY:b", &props));
  EXPECT_EQ((Pairs{{"GSSAPI_CRED_CACHE_NAME", "MEMORY:b"}}), props.properties);
  // A fifth pair of one text is ignored.
  ASSERT_EQ(LDAP_SUCCESS, ldapext::parseSecProps("GSSAPI_CRED_CACHE_NAME=1,GSSAPI_CRED_CACHE_NAME=2,"
                                                 "GSSAPI_CRED_CACHE_NAME=3,GSSAPI_CRED_CACHE_NAME=4,"
                                                 "GSSAPI_CRED_CACHE_NAME=5",
                                                 &props));
  ASSERT_EQ(4u, props.properties.size());
  EXPECT_EQ("4", props.properties[3].second);
}

class HandleOptions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, m_ld = ldapext_init("127.0.0.1", 389)); }
  void TearDown() override {
    if (m_ld != nullptr) ldapext_unbind(m_ld);
  }
  LDAP* m_ld = nullptr;
};

TEST_F(HandleOptions, ProtectionLevelTakesZeroToThree) {
  int level = -1;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &level));
  EXPECT_EQ(1, level);
  int three = 3, four = 4;
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &three));
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &four));
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &level));
  EXPECT_EQ(3, level);
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(nullptr, LDAP_OPT_X_SASL_PROTECTION, &three));
}

TEST_F(HandleOptions, TextsPointersAndRefusals) {
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_MACHINE_CCACHE, nullptr));
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_MACHINE_CCACHE, "FILE:/tmp/m"));
  char* text = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_MACHINE_CCACHE, &text));
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("FILE:/tmp/m", text);
  ldap_memfree(text);
  text = reinterpret_cast<char*>(1);
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_MACHINE_KEYTAB, &text));
  EXPECT_EQ(nullptr, text);

  int on = 0;
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, LDAP_OPT_ON));
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, &on));
  EXPECT_NE(0, on);
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, LDAP_OPT_OFF));
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_USE_MACHINE_CREDS, &on));
  EXPECT_EQ(0, on);

  int marker = 0;
  const int types[] = {18, 17, 0};
  for (int option : {LDAP_OPT_X_SASL_GIC_CALLBACK, LDAP_OPT_X_SASL_GIC_DATA, LDAP_OPT_X_SASL_KRB5_USER_DATA, 0x610f,
                     LDAP_OPT_X_SASL_GIC_DATA_COPY, LDAP_OPT_X_SASL_GIC_DATA_FREE}) {
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, option, &marker)) << option;
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, option, nullptr)) << option;
    void* out = nullptr;
    EXPECT_EQ(LDAP_OPT_ERROR, ldapext_get_option(m_ld, option, &out)) << option;
  }
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_ENCTYPES, types));
  for (int option : {LDAP_OPT_X_SASL_SSF_MIN, LDAP_OPT_X_SASL_SSF_MAX, LDAP_OPT_X_SASL_USERNAME,
                     LDAP_OPT_X_SASL_GSS_CREDS, LDAP_OPT_X_SASL_MECHLIST}) {
    ber_len_t value = 0;
    EXPECT_EQ(LDAP_OPT_ERROR, ldapext_get_option(m_ld, option, &value)) << option;
    EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(m_ld, option, &value)) << option;
  }
  // No SASL connection is installed yet.
  ber_len_t ssf = 0;
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_SSF, &ssf));
  int krb5 = -1;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_KERBEROS_ERROR, &krb5));
  EXPECT_EQ(0, krb5);
  // Options of the additions need a handle.
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_get_option(nullptr, LDAP_OPT_X_KERBEROS_ERROR, &krb5));
}

TEST_F(HandleOptions, SecPropsAndBufferSizeGoToTheBlock) {
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_SECPROPS, "ssflevel=disabled"));
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_SECPROPS, "bogus"));
  int level = -1;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_PROTECTION, &level));
  EXPECT_EQ(0, level);
  ber_len_t size = 65536;
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_set_option(m_ld, LDAP_OPT_X_SASL_MAXBUFSIZE, &size));
  size = 0;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(m_ld, LDAP_OPT_X_SASL_MAXBUFSIZE, &size));
  EXPECT_EQ(65536u, size);
}

TEST(SaslResults, FailuresMapToLdapResults) {
  const struct {
    int sasl;
    unsigned minor;
    int ldap;
  } cases[] = {
      {0, 0, LDAP_SUCCESS},        {1, 0, LDAP_MORE_RESULTS_TO_RETURN}, {-4, 0, LDAP_AUTH_UNKNOWN},
      {-10, 0, LDAP_AUTH_UNKNOWN}, {-13, 0, LDAP_AUTH_UNKNOWN},         {-15, 0, LDAP_AUTH_UNKNOWN},
      {-16, 0, LDAP_AUTH_UNKNOWN}, {-14, 0, LDAP_PARAM_ERROR},          {-5, 0, LDAP_DECODING_ERROR},
      {-2, 0, LDAP_NO_MEMORY},     {-29, 0, LDAP_LOCAL_ERROR},          {-1, 0, LDAP_LOCAL_ERROR},
      {-1, 5, -50},                {-29, 1, -50},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ldap, ldapext::saslResultToLdap(c.sasl, c.minor)) << c.sasl;
}

}  // namespace
