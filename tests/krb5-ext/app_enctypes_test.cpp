// The application's TGS encryption types against the configuration's: the
// MIT KDC of tests/peers/ chooses a service ticket's session key from the
// request's list in order, so the ticket shows which list the request
// carried.
#include "krb5-ext/include/tktcreds.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "krb5-ext/include/context_ext.h"
#include "support/dns_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

class AppTgsEnctypesTest : public ::testing::Test {
 protected:
  // The configuration prefers aes128; the application will prefer aes256.
  AppTgsEnctypesTest()
      : m_kdc("MIT_LIBDEFAULTS_EXTRA='default_tgs_enctypes = aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha1-96' ") {}

  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_kdc.dnsAddress()}), "", &err)) << err;
    ::setenv("KRB5_CONFIG", m_kdc.kdcFile("krb5.conf").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  // The session-key type of a new service ticket for HTTP/www.mit.test
  // requested through zav_krb5_get_credentials on a context whose TGS list
  // is {aes256, aes128}, with the flag as given; 0 on failure.
  krb5_enctype sessionKeyType(int useAppTgsEnctypes) {
    krb5_context ctx = nullptr;
    if (zav_krb5_init_context(&ctx) != 0) return 0;
    const krb5_enctype app[] = {ENCTYPE_AES256_CTS_HMAC_SHA1_96, ENCTYPE_AES128_CTS_HMAC_SHA1_96, 0};
    krb5_ccache cache = nullptr;
    krb5_creds tgt, in;
    memset(&tgt, 0, sizeof(tgt));
    memset(&in, 0, sizeof(in));
    krb5_creds* out = nullptr;
    krb5_enctype got = 0;
    krb5_error_code rc = krb5_set_default_tgs_enctypes(ctx, app);
    if (rc == 0) rc = krb5_set_use_app_tgs_enctypes(ctx, useAppTgsEnctypes);
    if (rc == 0) rc = krb5_cc_new_unique(ctx, "MEMORY", nullptr, &cache);
    if (rc == 0) rc = krb5_parse_name(ctx, "alice@MIT.TEST", &in.client);
    if (rc == 0) rc = krb5_parse_name(ctx, "HTTP/www.mit.test@MIT.TEST", &in.server);
    if (rc == 0) rc = krb5_cc_initialize(ctx, cache, in.client);
    if (rc == 0)
      rc = krb5_get_init_creds_password(ctx, &tgt, in.client, m_kdc.password().c_str(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    if (rc == 0) rc = krb5_cc_store_cred(ctx, cache, &tgt);
    if (rc == 0) rc = zav_krb5_get_credentials(ctx, 0, cache, &in, &out);
    if (rc == 0) got = out->keyblock.enctype;
    EXPECT_EQ(0, rc) << krb5_get_error_message(ctx, rc);
    // The configuration's list is the context's own again afterwards.
    profile_t profile = nullptr;
    char* value = nullptr;
    if (krb5_get_profile_handle(ctx, &profile) == 0 &&
        profile_get_string(profile, "libdefaults", "default_tgs_enctypes", nullptr, nullptr, &value) == 0)
      EXPECT_STREQ("aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha1-96", value);
    profile_release_string(value);
    if (out) krb5_free_creds(ctx, out);
    krb5_free_cred_contents(ctx, &in);
    krb5_free_cred_contents(ctx, &tgt);
    if (cache) krb5_cc_destroy(ctx, cache);
    zav_krb5_free_context(ctx);
    return got;
  }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
};

TEST_F(AppTgsEnctypesTest, SessionKeyFollowsTheApplicationsListWhenTheFlagIsSet) {
  struct Case {
    int flag;
    krb5_enctype expected;
  };
  // Without the flag the library asks with the configuration's list first
  // and keeps an answer that the application's list also names.
  const Case cases[] = {{1, ENCTYPE_AES256_CTS_HMAC_SHA1_96}, {0, ENCTYPE_AES128_CTS_HMAC_SHA1_96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    EXPECT_EQ(c.expected, sessionKeyType(c.flag));
  }
}

}  // namespace
