// Service-ticket requests whose TGT the KDC revokes: the MIT KDC of
// tests/peers/ that the cases share loads the tests' policy module, which refuses TGS requests
// made with a TGT older than a moment the test writes; the context's
// get-initial-credentials callback then gets a new TGT once, directly and
// through the GSS-API initiator.
#include "krb5-ext/include/tktcreds.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/gss_ext.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// What the callback was asked, and the password it uses.
struct CallbackRecord {
  int calls = 0;
  std::string password;
  std::vector<std::string> clients;
};
CallbackRecord g_record;

krb5_error_code passwordCallback(krb5_context context, krb5_creds* creds, krb5_principal client, void* data,
                                 void* reserved1, void* reserved2, const char* service) {
  (void)data;
  (void)reserved1;
  (void)reserved2;
  (void)service;
  ++g_record.calls;
  char* name = nullptr;
  if (krb5_unparse_name(context, client, &name) == 0) {
    g_record.clients.push_back(name);
    krb5_free_unparsed_name(context, name);
  }
  return krb5_get_init_creds_password(context, creds, client, g_record.password.c_str(), nullptr, nullptr, 0,
                                      nullptr, nullptr);
}

std::string kdcConfExtra() {
  return std::string("MIT_KDC_CONF_EXTRA='[plugins]\n\tkdcpolicy = {\n\t\tmodule = revoke:") + KDCPOLICY_REVOKE_MODULE +
         "\n\t}' ";
}

// The KDC that every case of this program joins, with the policy module; its
// moment file lies in the peer's directory.
const mit_kdc_testing::SharedMitKdc g_kdc(kdcConfExtra() + "REVOKE_TGT_BEFORE_FILE=\"$PEER_DIR/revoke\"");

class TgtRevokedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    // Nothing revoked yet, whatever an earlier case wrote.
    ::unlink(revokeFile().c_str());
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_kdc.dnsAddress()}), "", &err)) << err;
    m_conf = m_kdc.kdcFile("krb5.conf");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    m_cache = "FILE:" + m_dir.file("alice.cc");
    ::setenv("KRB5CCNAME", m_cache.c_str(), 1);
    g_record = CallbackRecord();
    g_record.password = m_kdc.password();
    m_first = initialTgt();
    ASSERT_NE(0, m_first);
  }
  void TearDown() override {
    ::unlink(revokeFile().c_str());
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
  }

  // The file whose moment the policy module reads.
  static std::string revokeFile() { return g_kdc.dir() + "/revoke"; }

  // alice's first TGT in the cache; its authentication time (0: failed).
  krb5_timestamp initialTgt() { return mit_kdc_testing::storeTgt("alice@MIT.TEST", m_kdc.password(), m_cache); }

  // Revokes the TGTs obtained before moment.
  void revokeBefore(long moment) { vorn_test::writeFile(revokeFile(), std::to_string(moment), 0644); }
  // Revokes the first TGT, and lets a new one obtained from now on pass.
  void revokeTheFirstTgt() {
    ASSERT_TRUE(vorn_test::spinUntil([this] { return ::time(nullptr) > m_first; }));
    revokeBefore(m_first + 1);
  }

  // The authentication times of the cache's TGTs.
  std::vector<krb5_timestamp> tgtAuthtimes(krb5_context ctx) { return tgtAuthtimesOf(ctx, m_cache); }
  std::vector<krb5_timestamp> tgtAuthtimesOf(krb5_context ctx, const std::string& name) {
    std::vector<krb5_timestamp> out;
    krb5_ccache cache = nullptr;
    if (krb5_cc_resolve(ctx, name.c_str(), &cache) != 0) return out;
    krb5_cc_cursor cursor = nullptr;
    if (krb5_cc_start_seq_get(ctx, cache, &cursor) == 0) {
      krb5_creds creds;
      while (krb5_cc_next_cred(ctx, cache, &cursor, &creds) == 0) {
        char* name = nullptr;
        if (krb5_unparse_name(ctx, creds.server, &name) == 0 && std::string(name) == "krbtgt/MIT.TEST@MIT.TEST")
          out.push_back(creds.times.authtime);
        krb5_free_unparsed_name(ctx, name);
        krb5_free_cred_contents(ctx, &creds);
      }
      krb5_cc_end_seq_get(ctx, cache, &cursor);
    }
    krb5_cc_close(ctx, cache);
    return out;
  }

  // A service ticket for HTTP/www.mit.test through zav_krb5_get_credentials.
  krb5_error_code serviceTicket(krb5_context ctx, krb5_timestamp* authtime) {
    krb5_ccache cache = nullptr;
    krb5_creds in;
    memset(&in, 0, sizeof(in));
    krb5_creds* out = nullptr;
    krb5_error_code rc = krb5_cc_resolve(ctx, m_cache.c_str(), &cache);
    if (rc == 0) rc = krb5_parse_name(ctx, "alice@MIT.TEST", &in.client);
    if (rc == 0) rc = krb5_parse_name(ctx, "HTTP/www.mit.test@MIT.TEST", &in.server);
    if (rc == 0) rc = zav_krb5_get_credentials(ctx, 0, cache, &in, &out);
    if (rc == 0) *authtime = out->times.authtime;
    if (out) krb5_free_creds(ctx, out);
    krb5_free_cred_contents(ctx, &in);
    if (cache) krb5_cc_close(ctx, cache);
    return rc;
  }

  std::vector<std::string> trace() { return log_testing::loggerLines("krb5.trace"); }

  vorn_test::TempDir m_dir;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
  std::string m_cache;
  krb5_timestamp m_first = 0;
};

TEST_F(TgtRevokedTest, CallbackReplacesTheRevokedTgtOnce) {
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_gic_callback(kctx.context, passwordCallback, nullptr, nullptr, nullptr));
  revokeTheFirstTgt();
  krb5_timestamp authtime = 0;
  krb5_error_code rc = serviceTicket(kctx.context, &authtime);
  ASSERT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  EXPECT_EQ(1, g_record.calls);
  EXPECT_EQ((std::vector<std::string>{"alice@MIT.TEST"}), g_record.clients);
  // The revoked TGT has left the cache; the new one is there, and the
  // service ticket comes from it.
  std::vector<krb5_timestamp> tgts = tgtAuthtimes(kctx.context);
  ASSERT_EQ(1u, tgts.size());
  EXPECT_GT(tgts[0], m_first);
  EXPECT_EQ(tgts[0], authtime);
  std::vector<std::string> lines = trace();
  for (const char* line : {"DEBUG TGS request result: -1765328364/TGT has been revoked",
                           "DEBUG Requesting TGT using GIC callback for princ alice@MIT.TEST.",
                           "DEBUG Success request TGT using GIC callback (stored rc = 0/Success), restart the "
                           "get_creds.",
                           "DEBUG Get cached local TGT with exact times match for alice@MIT.TEST. "})
    EXPECT_TRUE(log_testing::contains(lines, line)) << line << "\n" << log_testing::joined(lines);

  // The service ticket is now cached: no TGS request, no callback.
  EXPECT_EQ(0, serviceTicket(kctx.context, &authtime));
  EXPECT_EQ(1, g_record.calls);
}

TEST_F(TgtRevokedTest, SecondRevocationFailsWithoutSecondCall) {
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_gic_callback(kctx.context, passwordCallback, nullptr, nullptr, nullptr));
  revokeBefore(0x7fffffff);
  krb5_timestamp authtime = 0;
  EXPECT_EQ(KRB5KDC_ERR_TGT_REVOKED, serviceTicket(kctx.context, &authtime));
  EXPECT_EQ(1, g_record.calls);
}

TEST_F(TgtRevokedTest, WithoutCallbackTheRevocationIsTheResult) {
  KerberosContext kctx;
  revokeTheFirstTgt();
  krb5_timestamp authtime = 0;
  EXPECT_EQ(KRB5KDC_ERR_TGT_REVOKED, serviceTicket(kctx.context, &authtime));
  EXPECT_EQ(0, g_record.calls);
}

TEST_F(TgtRevokedTest, FailingCallbackGivesItsError) {
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_gic_callback(kctx.context, passwordCallback, nullptr, nullptr, nullptr));
  g_record.password = "wrong";
  revokeTheFirstTgt();
  krb5_timestamp authtime = 0;
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, serviceTicket(kctx.context, &authtime));
  EXPECT_EQ(1, g_record.calls);
  EXPECT_TRUE(log_testing::contains(
      trace(), "DEBUG Failed in request TGT using GIC callback -1765328353/Decrypt integrity check failed"))
      << log_testing::joined(trace());
}

// The GSS-API initiator for HTTP@www.mit.test with the callback attached;
// returns the major status and leaves the minor one in *minor.
OM_uint32 gssInitiate(bool withCallback, OM_uint32* minor, gss_cred_id_t claimant = GSS_C_NO_CREDENTIAL) {
  gss_buffer_desc nameText = {strlen("HTTP@www.mit.test"), const_cast<char*>("HTTP@www.mit.test")};
  gss_name_t target = GSS_C_NO_NAME;
  OM_uint32 major = gss_import_name(minor, &nameText, GSS_C_NT_HOSTBASED_SERVICE, &target);
  if (GSS_ERROR(major)) return major;
  gss_ctx_id_t handle = GSS_C_NO_CONTEXT;
  if (withCallback)
    gss_init_gic_callback(minor, &handle, gss_mech_krb5, passwordCallback, nullptr, nullptr, nullptr);
  gss_buffer_desc token = GSS_C_EMPTY_BUFFER;
  major = zav_gss_init_sec_context(minor, claimant, &handle, target, gss_mech_krb5, GSS_C_MUTUAL_FLAG, 0,
                                   GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &token, nullptr, nullptr);
  OM_uint32 ignored = 0;
  gss_release_buffer(&ignored, &token);
  if (handle != GSS_C_NO_CONTEXT) {
    zav_gss_forget_settings(&handle);
    gss_delete_sec_context(&ignored, &handle, GSS_C_NO_BUFFER);
  }
  zav_gss_forget_settings(&handle);
  gss_release_name(&ignored, &target);
  return major;
}

TEST_F(TgtRevokedTest, GssInitiatorRetriesOnceWithTheNewTgt) {
  revokeTheFirstTgt();
  OM_uint32 minor = 0;
  // Without the callback the revocation is the call's result.
  EXPECT_TRUE(GSS_ERROR(gssInitiate(false, &minor)));
  EXPECT_EQ(KRB5KDC_ERR_TGT_REVOKED, static_cast<krb5_error_code>(minor));
  EXPECT_EQ(0, g_record.calls);

  OM_uint32 major = gssInitiate(true, &minor);
  EXPECT_EQ(GSS_S_CONTINUE_NEEDED, major) << "minor " << static_cast<krb5_error_code>(minor);
  EXPECT_EQ(1, g_record.calls);
  KerberosContext kctx;
  std::vector<krb5_timestamp> tgts = tgtAuthtimes(kctx.context);
  ASSERT_EQ(1u, tgts.size());
  EXPECT_GT(tgts[0], m_first);
}

// A claimant credential on a cache of its own, which is not the default
// cache: the new TGT goes into the credential's cache.
TEST_F(TgtRevokedTest, GssInitiatorReplacesTheTgtInTheCredentialsOwnCache) {
  const std::string own = "FILE:" + m_dir.file("own.cc");
  ASSERT_EQ(0, ::rename(m_dir.file("alice.cc").c_str(), m_dir.file("own.cc").c_str()));
  gss_key_value_element_desc element = {"ccache", own.c_str()};
  gss_key_value_set_desc store = {1, &element};
  gss_OID_desc mech = *gss_mech_krb5;
  gss_OID_set_desc mechs = {1, &mech};
  OM_uint32 minor = 0;
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  ASSERT_FALSE(GSS_ERROR(gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE,
                                               &store, &cred, nullptr, nullptr)));
  revokeTheFirstTgt();
  OM_uint32 major = gssInitiate(true, &minor, cred);
  EXPECT_EQ(GSS_S_CONTINUE_NEEDED, major) << "minor " << static_cast<krb5_error_code>(minor);
  EXPECT_EQ(1, g_record.calls);
  OM_uint32 ignored = 0;
  gss_release_cred(&ignored, &cred);
  KerberosContext kctx;
  std::vector<krb5_timestamp> tgts = tgtAuthtimesOf(kctx.context, own);
  ASSERT_EQ(1u, tgts.size());
  EXPECT_GT(tgts[0], m_first);
  // The default cache was never made.
  EXPECT_NE(0, ::access(m_dir.file("alice.cc").c_str(), F_OK));
}

TEST_F(TgtRevokedTest, GssInitiatorSecondRevocationFails) {
  revokeBefore(0x7fffffff);
  OM_uint32 minor = 0;
  EXPECT_TRUE(GSS_ERROR(gssInitiate(true, &minor)));
  EXPECT_EQ(KRB5KDC_ERR_TGT_REVOKED, static_cast<krb5_error_code>(minor));
  EXPECT_EQ(1, g_record.calls);
}

}  // namespace
