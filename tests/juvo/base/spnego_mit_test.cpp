// SPNEGO tokens of MIT Kerberos against the readers and writers, with the MIT
// KDC of tests/peers/mit-kdc.sh that the cases share: alice's credentials in
// memory, an acceptor in this process with the keytab of HTTP/www.mit.test.
#include "juvo/base/include/spnego.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5/krb5.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// Runs MIT's GSS-API in both roles around spnegoUnWrap and spnegoWrapInit, all in one process.
// SetUp joins the shared KDC, sets three environment variables, obtains alice's ticket and imports
// the service name, in that order, because the library finds its configuration, credentials and
// keytab through those variables. One case takes a token of MIT's initiator apart; the other wraps
// a Kerberos token for MIT's acceptor and feeds the unwrapped answer back to the initiator. Small
// owner structs release the handles even when an assertion ends a case early.
const mit_kdc_testing::SharedMitKdc g_kdc;

// The length counts the identifier's own bytes; the GSS-API wants them without DER tag and length.
gss_OID_desc SPNEGO_MECH = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
const char* const SERVICE = "HTTP/www.mit.test@MIT.TEST";

// Owners of the GSS-API handles of a case.
struct GssName {
  // Starting as no name lets the destructor run after an import that failed.
  gss_name_t name = GSS_C_NO_NAME;
  ~GssName() {
    OM_uint32 minor = 0;
    if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
  }
};
struct GssContext {
  gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
  ~GssContext() {
    OM_uint32 minor = 0;
    if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
  }
};
struct GssBuffer {
  // An empty buffer can be released as it is, so the destructor needs no check.
  gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
  ~GssBuffer() {
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, &buffer);
  }
  const unsigned char* data() const { return static_cast<const unsigned char*>(buffer.value); }
  int length() const { return static_cast<int>(buffer.length); }
};
struct Krb5Context {
  krb5_context ctx = nullptr;
  ~Krb5Context() {
    if (ctx) krb5_free_context(ctx);
  }
};

class MitSpnego : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ::setenv("KRB5_CONFIG", m_kdc.kdcFile("krb5.conf").c_str(), 1);
    ::setenv("KRB5CCNAME", "MEMORY:spnego", 1);
    ::setenv("KRB5_KTNAME", m_kdc.kdcFile("http.keytab").c_str(), 1);
    // Comes after the variables are set: krb5_init_context reads KRB5_CONFIG, and the cache filled
    // here is the one KRB5CCNAME names.
    ASSERT_EQ(0, kinitAlice());
    OM_uint32 minor = 0;
    gss_buffer_desc text = {std::string(SERVICE).size(), const_cast<char*>(SERVICE)};
    ASSERT_EQ(GSS_S_COMPLETE, gss_import_name(&minor, &text, GSS_KRB5_NT_PRINCIPAL_NAME, &m_target.name));
  }
  void TearDown() override {
    // The variables belong to the whole process and would steer later tests.
    for (const char* name : {"KRB5_CONFIG", "KRB5CCNAME", "KRB5_KTNAME"}) ::unsetenv(name);
  }

  // alice's TGT into the memory cache that the initiators use.
  krb5_error_code kinitAlice() {
    Krb5Context k;
    // Each step runs only if the ones before it succeeded, and the clean-up at the end runs in
    // either case.
    krb5_error_code rc = krb5_init_context(&k.ctx);
    krb5_principal client = nullptr;
    krb5_ccache cache = nullptr;
    krb5_creds creds;
    // Zeroed so that krb5_free_cred_contents finds null pointers if no credentials were obtained.
    memset(&creds, 0, sizeof(creds));
    if (rc == 0) rc = krb5_parse_name(k.ctx, "alice@MIT.TEST", &client);
    if (rc == 0)
      rc = krb5_get_init_creds_password(k.ctx, &creds, client, m_kdc.password().c_str(), nullptr, nullptr, 0,
                                        nullptr, nullptr);
    if (rc == 0) rc = krb5_cc_resolve(k.ctx, "MEMORY:spnego", &cache);
    // Empties what an earlier case left in the cache and makes alice its principal; this has to
    // come before the store.
    if (rc == 0) rc = krb5_cc_initialize(k.ctx, cache, client);
    if (rc == 0) rc = krb5_cc_store_cred(k.ctx, cache, &creds);
    krb5_free_cred_contents(k.ctx, &creds);
    // Closing gives up the handle only; the memory cache stays for the initiators.
    if (cache) krb5_cc_close(k.ctx, cache);
    if (client) krb5_free_principal(k.ctx, client);
    return rc;
  }

  // The AP-REQ is one the service's keytab accepts.
  krb5_error_code readApReq(const unsigned char* apReq, int length) {
    Krb5Context k;
    krb5_error_code rc = krb5_init_context(&k.ctx);
    krb5_auth_context auth = nullptr;
    krb5_ticket* ticket = nullptr;
    krb5_data in = {KV5M_DATA, static_cast<unsigned>(length), const_cast<char*>(reinterpret_cast<const char*>(apReq))};
    // Neither server nor keytab is named, so the default keytab from KRB5_KTNAME is used; the call
    // creates the auth context.
    if (rc == 0) rc = krb5_rd_req(k.ctx, &auth, &in, nullptr, nullptr, nullptr, &ticket);
    if (ticket) krb5_free_ticket(k.ctx, ticket);
    if (auth) krb5_auth_con_free(k.ctx, auth);
    return rc;
  }

  mit_kdc_testing::MitKdc m_kdc;
  GssName m_target;
};

// The first token of MIT's SPNEGO initiator, read with the Kerberos flag,
// gives the inner AP-REQ, which the service's keytab accepts.
TEST_F(MitSpnego, TheInitiatorsTokenGivesItsApReq) {
  GssContext ctx;
  GssBuffer token;
  OM_uint32 minor = 0;
  const OM_uint32 major =
      gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &ctx.ctx, m_target.name, &SPNEGO_MECH, GSS_C_MUTUAL_FLAG, 0,
                           GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &token.buffer, nullptr, nullptr);
  // Mutual authentication makes the initiator wait for an answer, hence not GSS_S_COMPLETE.
  ASSERT_EQ(GSS_S_CONTINUE_NEEDED, major) << minor;
  ASSERT_EQ(0x60, token.data()[0]);
  int n = 0;
  const unsigned char* apReq = nullptr;
  ASSERT_NO_THROW(spnegoUnWrap(token.length(), token.data(), n, apReq, SPNEGO_FLAG_KERBEROS));
  ASSERT_GT(n, 0);
  // 0x6e is the tag of the AP-REQ itself: both the SPNEGO wrapping and the Kerberos framing are
  // gone.
  EXPECT_EQ(0x6e, apReq[0]);
  // The result points into the token and is valid only while that buffer lives.
  EXPECT_GE(apReq, token.data());
  EXPECT_LE(apReq + n, token.data() + token.length());
  EXPECT_EQ(0, readApReq(apReq, n));
}

// The Kerberos mechanism's first token in spnegoWrapInit's NegTokenInit
// (KERBEROS_BAD_OID listed first) is accepted by MIT's SPNEGO acceptor; its
// answer unwraps to the AP-REP that completes the initiator.
TEST_F(MitSpnego, TheAcceptorTakesTheWrappedTokenAndItsAnswerCompletesTheInitiator) {
  GssContext initiator, acceptor;
  GssBuffer first;
  OM_uint32 minor = 0;
  // Asks the Kerberos mechanism directly, so the SPNEGO layer comes from spnegoWrapInit alone.
  ASSERT_EQ(GSS_S_CONTINUE_NEEDED,
            gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &initiator.ctx, m_target.name, gss_mech_krb5,
                                 GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr,
                                 &first.buffer, nullptr, nullptr))
      << minor;
  std::vector<unsigned char> init;
  spnegoWrapInit(first.length(), first.data(), init, SPNEGO_FLAG_KERBEROS);
  // The list as written: KERBEROS_BAD_OID, then KERBEROS_OID.
  const std::string list = std::string("\xa0\x18\x30\x16\x06\x09\x2a\x86\x48\x82\xf7\x12\x01\x02\x02", 15) +
                           std::string("\x06\x09\x2a\x86\x48\x86\xf7\x12\x01\x02\x02", 11);
  // The lengths in the list: two identifier elements of 11 bytes make 0x16, and the sequence
  // header brings that to 0x18.
  ASSERT_NE(std::string::npos, std::string(init.begin(), init.end()).find(list));

  GssBuffer answer;
  gss_buffer_desc in = {init.size(), init.data()};
  gss_OID mech = GSS_C_NO_OID;
  const OM_uint32 major =
      gss_accept_sec_context(&minor, &acceptor.ctx, GSS_C_NO_CREDENTIAL, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                             &mech, &answer.buffer, nullptr, nullptr, nullptr);
  ASSERT_EQ(GSS_S_COMPLETE, major) << minor;
  ASSERT_GT(answer.length(), 0);
  EXPECT_EQ(0xa1, answer.data()[0]);

  int n = 0;
  const unsigned char* apRep = nullptr;
  ASSERT_NO_THROW(spnegoUnWrap(answer.length(), answer.data(), n, apRep, SPNEGO_FLAG_KERBEROS));
  ASSERT_GT(n, 0);
  EXPECT_EQ(0x60, apRep[0]);  // the Kerberos GSS framing of the AP-REP
  GssBuffer none;
  gss_buffer_desc reply = {static_cast<size_t>(n), const_cast<unsigned char*>(apRep)};
  // Continues the context begun above; completing it means that the unwrapped AP-REP passed the
  // initiator's check. The reply still points into answer, which has to live until here.
  EXPECT_EQ(GSS_S_COMPLETE,
            gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &initiator.ctx, m_target.name, gss_mech_krb5,
                                 GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS, &reply, nullptr, &none.buffer,
                                 nullptr, nullptr))
      << minor;
}

}  // namespace
