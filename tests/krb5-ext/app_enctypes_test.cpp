// The application's TGS encryption types against the configuration's: the
// MIT KDC of tests/peers/ chooses a service ticket's session key from the
// request's list in order, so the ticket shows which list the request
// carried.
#include "krb5-ext/include/tktcreds.h"

#include <cstring>
#include <set>
#include <string>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <gtest/gtest.h>

#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/gss_ext.h"
#include "support/dns_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins. Its configuration prefers
// aes128; the application will prefer aes256.
const mit_kdc_testing::SharedMitKdc g_kdc(
    "MIT_LIBDEFAULTS_EXTRA='default_tgs_enctypes = aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha1-96'");

class AppTgsEnctypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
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
        profile_get_string(profile, "libdefaults", "default_tgs_enctypes", nullptr, nullptr, &value) == 0) {
      EXPECT_STREQ("aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha1-96", value);
    }
    profile_release_string(value);
    if (out) krb5_free_creds(ctx, out);
    krb5_free_cred_contents(ctx, &in);
    krb5_free_cred_contents(ctx, &tgt);
    if (cache) krb5_cc_destroy(ctx, cache);
    zav_krb5_free_context(ctx);
    return got;
  }

  // What a security context for HTTP@www.mit.test made through
  // zav_gss_init_sec_context uses, with an initiator credential on a cache
  // of its own holding alice's TGT and, when allowable is set, the
  // allowable encryption types {aes256, aes128}: the length of the
  // context's key (its subkey has the ticket's session-key type; 0 on
  // failure), and the session-key types of the HTTP/www.mit.test tickets
  // the cache holds afterwards in *cached. No mutual authentication: with
  // it the acceptor's subkey follows the initiator's enctype list whatever
  // the ticket's key, which would hide the ticket's type. With named set,
  // each context's handle is told the credential's cache and allowable
  // types (zav_gss_init_cred_facts) before its first call; establishments
  // contexts are made one after the other on the same credential, and a
  // key length that differs between them gives 0.
  size_t gssSessionKeyLength(bool allowable, std::set<krb5_enctype>* cached, bool named = false,
                             int establishments = 1) {
    const std::string cacheName = "FILE:" + m_kdc.file(allowable ? "gss-app.cc" : "gss-conf.cc");
    krb5_context ctx = nullptr;
    if (zav_krb5_init_context(&ctx) != 0) return 0;
    krb5_ccache cache = nullptr;
    krb5_principal client = nullptr;
    krb5_principal service = nullptr;
    krb5_creds tgt;
    memset(&tgt, 0, sizeof(tgt));
    krb5_error_code rc = krb5_cc_resolve(ctx, cacheName.c_str(), &cache);
    if (rc == 0) rc = krb5_parse_name(ctx, "alice@MIT.TEST", &client);
    if (rc == 0) rc = krb5_parse_name(ctx, "HTTP/www.mit.test@MIT.TEST", &service);
    if (rc == 0) rc = krb5_cc_initialize(ctx, cache, client);
    if (rc == 0)
      rc = krb5_get_init_creds_password(ctx, &tgt, client, m_kdc.password().c_str(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    if (rc == 0) rc = krb5_cc_store_cred(ctx, cache, &tgt);
    EXPECT_EQ(0, rc) << krb5_get_error_message(ctx, rc);
    krb5_free_cred_contents(ctx, &tgt);
    if (client) krb5_free_principal(ctx, client);
    if (rc != 0) {
      if (service) krb5_free_principal(ctx, service);
      if (cache) krb5_cc_close(ctx, cache);
      zav_krb5_free_context(ctx);
      return 0;
    }

    OM_uint32 minor = 0, ignored = 0;
    gss_key_value_element_desc element = {"ccache", cacheName.c_str()};
    gss_key_value_set_desc store = {1, &element};
    gss_OID_desc mech = *gss_mech_krb5;
    gss_OID_set_desc mechs = {1, &mech};
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
    OM_uint32 major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE, &store,
                                            &cred, nullptr, nullptr);
    EXPECT_FALSE(GSS_ERROR(major)) << "minor " << minor;
    krb5_enctype app[] = {ENCTYPE_AES256_CTS_HMAC_SHA1_96, ENCTYPE_AES128_CTS_HMAC_SHA1_96};
    if (!GSS_ERROR(major) && allowable) major = gss_krb5_set_allowable_enctypes(&minor, cred, 2, app);
    EXPECT_FALSE(GSS_ERROR(major)) << "minor " << minor;
    gss_buffer_desc nameText = {strlen("HTTP@www.mit.test"), const_cast<char*>("HTTP@www.mit.test")};
    gss_name_t target = GSS_C_NO_NAME;
    if (!GSS_ERROR(major)) major = gss_import_name(&minor, &nameText, GSS_C_NT_HOSTBASED_SERVICE, &target);
    size_t length = 0;
    for (int i = 0; i < establishments && !GSS_ERROR(major); ++i) {
      gss_ctx_id_t handle = GSS_C_NO_CONTEXT;
      gss_buffer_desc token = GSS_C_EMPTY_BUFFER;
      if (named) major = zav_gss_init_cred_facts(&minor, &handle, cacheName.c_str(), app, allowable ? 2 : 0);
      EXPECT_FALSE(GSS_ERROR(major)) << "minor " << minor;
      if (!GSS_ERROR(major))
        major = zav_gss_init_sec_context(&minor, cred, &handle, target, gss_mech_krb5, 0, 0,
                                         GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &token, nullptr, nullptr);
      EXPECT_EQ(GSS_S_COMPLETE, major) << "minor " << static_cast<krb5_error_code>(minor);
      size_t got = 0;
      gss_buffer_set_t key = GSS_C_NO_BUFFER_SET;
      if (major == GSS_S_COMPLETE &&
          !GSS_ERROR(gss_inquire_sec_context_by_oid(&minor, handle, GSS_C_INQ_SSPI_SESSION_KEY, &key)) &&
          key != GSS_C_NO_BUFFER_SET && key->count > 0)
        got = key->elements[0].length;
      length = i == 0 || got == length ? got : 0;
      gss_release_buffer_set(&ignored, &key);
      gss_release_buffer(&ignored, &token);
      zav_gss_forget_settings(&handle);
      if (handle != GSS_C_NO_CONTEXT) gss_delete_sec_context(&ignored, &handle, GSS_C_NO_BUFFER);
    }
    if (target != GSS_C_NO_NAME) gss_release_name(&ignored, &target);
    if (cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&ignored, &cred);

    krb5_cc_cursor cursor = nullptr;
    krb5_creds creds;
    if (krb5_cc_start_seq_get(ctx, cache, &cursor) == 0) {
      while (krb5_cc_next_cred(ctx, cache, &cursor, &creds) == 0) {
        // The service's ticket, whichever realm the entry names.
        if (krb5_sname_match(ctx, service, creds.server) ||
            (creds.server->length == 2 && krb5_princ_component(ctx, creds.server, 0)->length == 4 &&
             memcmp(krb5_princ_component(ctx, creds.server, 0)->data, "HTTP", 4) == 0))
          cached->insert(creds.keyblock.enctype);
        krb5_free_cred_contents(ctx, &creds);
      }
      krb5_cc_end_seq_get(ctx, cache, &cursor);
    }
    krb5_free_principal(ctx, service);
    krb5_cc_close(ctx, cache);
    zav_krb5_free_context(ctx);
    return length;
  }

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

// An initiator credential whose allowable encryption types are set makes
// them the security context's TGS list, and they win over the
// configuration's: the service ticket's session key (and so the context's
// key) follows them, and the mechanism used the one ticket in the
// credential's cache. Without them the configuration's order stands.
TEST_F(AppTgsEnctypesTest, GssInitiatorCredentialsEnctypesWin) {
  struct Case {
    bool allowable;
    size_t keyLength;
    krb5_enctype ticket;
  };
  const Case cases[] = {{true, 32, ENCTYPE_AES256_CTS_HMAC_SHA1_96}, {false, 16, ENCTYPE_AES128_CTS_HMAC_SHA1_96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowable);
    std::set<krb5_enctype> cached;
    EXPECT_EQ(c.keyLength, gssSessionKeyLength(c.allowable, &cached));
    EXPECT_EQ(std::set<krb5_enctype>{c.ticket}, cached);
  }
}

// The same when the caller names the credential's cache and allowable
// types instead of the library asking the credential, and again for
// contexts made after the ticket is in the cache: each one takes that
// ticket, and no other is fetched.
TEST_F(AppTgsEnctypesTest, NamedCredentialFactsAndLaterContextsKeepTheTicket) {
  struct Case {
    bool allowable;
    bool named;
    int establishments;
    size_t keyLength;
    krb5_enctype ticket;
  };
  const Case cases[] = {
      {true, true, 1, 32, ENCTYPE_AES256_CTS_HMAC_SHA1_96},
      {true, true, 3, 32, ENCTYPE_AES256_CTS_HMAC_SHA1_96},
      {true, false, 3, 32, ENCTYPE_AES256_CTS_HMAC_SHA1_96},
      {false, true, 2, 16, ENCTYPE_AES128_CTS_HMAC_SHA1_96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allowable << c.named << c.establishments);
    std::set<krb5_enctype> cached;
    EXPECT_EQ(c.keyLength, gssSessionKeyLength(c.allowable, &cached, c.named, c.establishments));
    EXPECT_EQ(std::set<krb5_enctype>{c.ticket}, cached);
  }
}

}  // namespace
