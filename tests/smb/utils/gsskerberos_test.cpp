// The Kerberos GSS-API initiator context and its credential against the MIT
// KDC of tests/peers/ that the cases share, with an acceptor in this process
// holding the service keys: establishment rounds, the session key, the audit
// events, message protection (plain and DCE style, AES and RC4 contexts), the
// KDC locator and TGT callbacks, and the credential's acquisition.
#include "smb/utils/include/gsskerberos.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <gtest/gtest.h>

#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/gsscred.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/thread.h"
#include "krb5-ext/include/gss_ext.h"
#include "krb5-ext/krb5ext_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

using vorn::GSSCredential;
using vorn::GSSKerberos;
using vorn::NetBuf;

std::string kdcEnvironment() {
  return std::string("MIT_KDC_CONF_EXTRA='[plugins]\n\tkdcpolicy = {\n\t\tmodule = revoke:") +
         KDCPOLICY_REVOKE_MODULE + "\n\t}' MIT_LIBDEFAULTS_EXTRA='allow_rc4 = true' " +
         "REVOKE_TGT_BEFORE_FILE=\"$PEER_DIR/revoke\"";
}

// The KDC that every case joins: it takes RC4 keys, and its policy module
// revokes the TGTs older than the moment in the peer's "revoke" file.
const mit_kdc_testing::SharedMitKdc g_kdc(kdcEnvironment());

const char* const WWW = "HTTP/www.mit.test@MIT.TEST";
const char* const RC4 = "HTTP/rc4.mit.test@MIT.TEST";

std::string bytesOf(const NetBuf& b) { return std::string(reinterpret_cast<const char*>(b.getStart()), b.getLength()); }

std::string bufferText(const gss_buffer_desc& b) { return std::string(static_cast<const char*>(b.value), b.length); }

// What the TGT callback was asked, and the password it uses.
struct CallbackRecord {
  int calls = 0;
  std::string password;
};
CallbackRecord g_record;

krb5_error_code passwordCallback(krb5_context context, krb5_creds* creds, krb5_principal client, void*, void*, void*,
                                 const char*) {
  ++g_record.calls;
  return krb5_get_init_creds_password(context, creds, client, g_record.password.c_str(), nullptr, nullptr, 0,
                                      nullptr, nullptr);
}

// A locator that counts its calls and hands them to the DC locator over the
// test's DC list.
std::atomic<int> g_located{0};
krb5_error_code countingLocator(krb5_context context, const krb5_data* realm, struct krb5_dc_addrlist* list,
                                int socktype, int family, const char* service, int port) {
  ++g_located;
  return krb5_dc_locator_callback(context, realm, list, socktype, family, service, port);
}

// The service side: an accepting context over a keytab.
class Acceptor {
 public:
  explicit Acceptor(const std::string& keytab) {
    gss_key_value_element_desc element = {"keytab", keytab.c_str()};
    gss_key_value_set_desc store = {1, &element};
    OM_uint32 minor = 0;
    m_major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT, &store,
                                    &m_cred, nullptr, nullptr);
  }
  ~Acceptor() {
    OM_uint32 minor = 0;
    if (m_context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    if (m_cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &m_cred);
  }
  bool ready() const { return !GSS_ERROR(m_major); }
  // One leg; the answer in *reply (may be empty). The major status.
  OM_uint32 accept(const std::string& token, std::string* reply) {
    gss_buffer_desc in = {token.size(), const_cast<char*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0, ignored = 0;
    OM_uint32 major = gss_accept_sec_context(&minor, &m_context, m_cred, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                                             nullptr, &out, &flags, nullptr, nullptr);
    *reply = out.length ? bufferText(out) : std::string();
    gss_release_buffer(&ignored, &out);
    return major;
  }
  // The flags the last leg found claimed by the initiator.
  OM_uint32 flags = 0;
  std::string sessionKey() {
    OM_uint32 minor = 0;
    gss_buffer_set_t key = GSS_C_NO_BUFFER_SET;
    std::string out;
    if (!GSS_ERROR(gss_inquire_sec_context_by_oid(&minor, m_context, GSS_C_INQ_SSPI_SESSION_KEY, &key)) &&
        key != GSS_C_NO_BUFFER_SET && key->count > 0)
      out = bufferText(key->elements[0]);
    gss_release_buffer_set(&minor, &key);
    return out;
  }
  // gss_wrap with confidentiality as asked; empty on failure.
  std::string wrap(const std::string& data, bool conf) {
    gss_buffer_desc in = {data.size(), const_cast<char*>(data.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    std::string token;
    if (!GSS_ERROR(gss_wrap(&minor, m_context, conf, GSS_C_QOP_DEFAULT, &in, nullptr, &out))) token = bufferText(out);
    gss_release_buffer(&minor, &out);
    return token;
  }
  // A DCE-style RFC 4121 token as a DCE/RPC peer makes it: the header apart
  // from the data, encrypted in place (empty header on failure).
  std::string wrapInPlace(std::string& data, bool conf) {
    gss_iov_buffer_desc iov[2];
    iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER | GSS_IOV_BUFFER_FLAG_ALLOCATE;
    iov[0].buffer = GSS_C_EMPTY_BUFFER;
    iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
    iov[1].buffer = {data.size(), &data[0]};
    OM_uint32 minor = 0;
    std::string header;
    if (!GSS_ERROR(gss_wrap_iov(&minor, m_context, conf, GSS_C_QOP_DEFAULT, nullptr, iov, 2)))
      header = bufferText(iov[0].buffer);
    gss_release_iov_buffer(&minor, iov, 2);
    return header;
  }
  // The plaintext of such a header and data, or "FAILED".
  std::string unwrapInPlace(std::string header, std::string data) {
    gss_iov_buffer_desc iov[2];
    iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER;
    iov[0].buffer = {header.size(), &header[0]};
    iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
    iov[1].buffer = {data.size(), &data[0]};
    OM_uint32 minor = 0;
    if (GSS_ERROR(gss_unwrap_iov(&minor, m_context, nullptr, nullptr, iov, 2))) return "FAILED";
    return data;
  }
  // The plaintext, or "FAILED".
  std::string unwrap(const std::string& token) {
    gss_buffer_desc in = {token.size(), const_cast<char*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    std::string plain = "FAILED";
    if (!GSS_ERROR(gss_unwrap(&minor, m_context, &in, &out, nullptr, nullptr))) plain = bufferText(out);
    gss_release_buffer(&minor, &out);
    return plain;
  }
  std::string mic(const std::string& data) {
    gss_buffer_desc in = {data.size(), const_cast<char*>(data.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    std::string token;
    if (!GSS_ERROR(gss_get_mic(&minor, m_context, GSS_C_QOP_DEFAULT, &in, &out))) token = bufferText(out);
    gss_release_buffer(&minor, &out);
    return token;
  }
  bool verify(const std::string& data, const std::string& mic) {
    gss_buffer_desc in = {data.size(), const_cast<char*>(data.data())};
    gss_buffer_desc token = {mic.size(), const_cast<char*>(mic.data())};
    OM_uint32 minor = 0;
    return !GSS_ERROR(gss_verify_mic(&minor, m_context, &in, &token, nullptr));
  }

 private:
  OM_uint32 m_major = GSS_S_FAILURE;
  gss_cred_id_t m_cred = GSS_C_NO_CREDENTIAL;
  gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
};

class GssKerberosTest : public log_testing::FileLogTest {
 protected:
  // The resolver files come first: they mount fresh /etc/morvex and /var/morvex.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    ::unlink(revokeFile().c_str());
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_kdc.dnsAddress()}), "", &err)) << err;
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_conf = m_kdc.kdcFile("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    configure("");
    m_cache = "FILE:" + m_dir.file("alice.cc");
    m_authtime = mit_kdc_testing::storeTgt("alice@MIT.TEST", m_kdc.password(), m_cache);
    ASSERT_NE(0, m_authtime);
    g_record = CallbackRecord();
    g_record.password = m_kdc.password();
  }
  void TearDown() override {
    ::unlink(revokeFile().c_str());
    ::unsetenv("KRB5_CONFIG");
  }

  void configure(const std::string& keys) {
    FileLogTest::configure("log: TRACE\naudittrail.targets: 2\nkelvard.krb5.conf.file: " + m_conf + "\n" +
                           "kelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts arcfour-hmac\n" + keys);
  }
  static std::string revokeFile() { return g_kdc.dir() + "/revoke"; }
  std::string kadmin(const std::string& query) {
    return vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " KRB5_KDC_PROFILE=" + m_kdc.kdcFile("kdc.conf") +
                                    " kadmin.local -r MIT.TEST -q '" + query + "' 2>&1");
  }

  // The service HTTP/rc4.mit.test with an RC4 key only (and RC4 session
  // keys), in a keytab of its own; the keytab's path.
  std::string rc4Service() {
    const std::string keytab = m_dir.file("rc4.keytab");
    kadmin("delprinc -force HTTP/rc4.mit.test");
    kadmin("addprinc -randkey -e arcfour-hmac:normal HTTP/rc4.mit.test");
    kadmin("setstr HTTP/rc4.mit.test session_enctypes arcfour-hmac");
    const std::string out = kadmin("ktadd -k " + keytab + " -e arcfour-hmac:normal HTTP/rc4.mit.test");
    EXPECT_NE(std::string::npos, out.find("added to keytab")) << out;
    return keytab;
  }

  // Runs the rounds between gss (credentials on m_cache) and the acceptor;
  // returns how many tokens went either way, 0 when a leg failed.
  int establish(GSSKerberos& gss, Acceptor& acceptor, int extraFlags) {
    NetBuf out;
    int legs = 0;
    int rc = gss.initSecurityContext(nullptr, 0, out, extraFlags);
    std::string reply;
    while (out.getLength() > 0) {
      ++legs;
      OM_uint32 major = acceptor.accept(bytesOf(out), &reply);
      if (GSS_ERROR(major)) return 0;
      if (reply.empty()) break;
      ++legs;
      NetBuf next;
      rc = gss.initSecurityContext(reply.data(), static_cast<int>(reply.size()), next, extraFlags);
      out.reset();
      if (next.getLength() > 0) out.putBytes(next.getStart(), next.getLength());
      if (rc == 0 && next.getLength() == 0) break;
    }
    return rc == 0 ? legs : 0;
  }

  std::vector<std::string> gssLines() { return messagesOf("smb.util.kerberos"); }
  std::vector<std::string> credLines() { return messagesOf("util.kerberos.gsscred"); }
  bool logged(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> auditLines() {
    std::vector<std::string> out;
    for (const std::string& l : lines())
      if (l.find("AUDIT_TRAIL|") != std::string::npos) out.push_back(l);
    return out;
  }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
  std::string m_cache;
  krb5_timestamp m_authtime = 0;
};

// ---- Rounds --------------------------------------------------------------------

TEST_F(GssKerberosTest, TwoRoundsCompleteWithTheAcceptorsKey) {
  struct Case {
    int extra;
    const char* flagsLine;
  };
  const Case cases[] = {{0x30, "Confidentiality=enabled; Integrity checking=enabled"},
                        {0, "Confidentiality=disabled; Integrity checking=disabled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
    ASSERT_TRUE(acceptor.ready());
    GSSKerberos gss(WWW, 1);
    EXPECT_EQ(m_cache, gss.initCredentials(m_cache.c_str(), nullptr));
    EXPECT_EQ("alice@MIT.TEST", gss.credential().getPrincipalName());
    ASSERT_EQ(2, establish(gss, acceptor, c.extra)) << log_testing::joined(gssLines());
    const std::string key = gss.getCryptoKey();
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(acceptor.sessionKey(), key);
    EXPECT_TRUE(logged(gssLines(), c.flagsLine)) << log_testing::joined(gssLines());
    // The first round could not export yet; the second did.
    EXPECT_TRUE(logged(gssLines(), "Exports lucid context from GSS context, force to export=1."));
  }
  const std::vector<std::string> audit = auditLines();
  ASSERT_EQ(2u, audit.size()) << log_testing::joined(lines());
  for (const std::string& l : audit) {
    EXPECT_NE(std::string::npos, l.find("|Olvanti Suite|Trusted Path|1.0|2700|")) << l;
    EXPECT_NE(std::string::npos, l.find(WWW)) << l;
  }
}

TEST_F(GssKerberosTest, UnknownTargetFailsWithItsAuditEvent) {
  GSSKerberos gss("HTTP/nowhere.mit.test@MIT.TEST", 1);
  gss.initCredentials(m_cache.c_str(), nullptr);
  NetBuf out;
  try {
    gss.initSecurityContext(nullptr, 0, out, 0);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("initSecurityContext - gss_init_sec_context failed", e.what());
    EXPECT_EQ(KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN, e.rc());
  }
  const std::vector<std::string> audit = auditLines();
  ASSERT_EQ(1u, audit.size()) << log_testing::joined(lines());
  EXPECT_NE(std::string::npos, audit[0].find("|Olvanti Suite|Trusted Path|1.0|2701|")) << audit[0];
  EXPECT_NE(std::string::npos, audit[0].find("HTTP/nowhere.mit.test@MIT.TEST")) << audit[0];

  // With the flags word 0 nothing happens.
  GSSKerberos idle(WWW, 0);
  NetBuf untouched;
  untouched.putBytes("abc", 3);
  EXPECT_EQ(0, idle.initSecurityContext(nullptr, 0, untouched, 0));
  EXPECT_EQ("abc", bytesOf(untouched));
}

// A context still held when the handle is reset is released, and a round on
// the reset handle starts afresh without the earlier callbacks.
TEST_F(GssKerberosTest, ResetReleasesAHeldContext) {
  Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
  GSSKerberos gss(WWW, 1);
  gss.initCredentials(m_cache.c_str(), countingLocator);
  NetBuf out;
  ASSERT_EQ(1, gss.initSecurityContext(nullptr, 0, out, 0));
  // A context that still needs a round has no lucid form yet.
  try {
    gss.getCryptoKey();
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("updateLucidContext - failed to export LUCID context failed", e.what());
  }
  EXPECT_TRUE(logged(gssLines(), "Lucid context export deferred until the context is established."));
  gss.resetContext();
  EXPECT_THROW(gss.getCryptoKey(), KerberosException);
  Acceptor second(m_kdc.kdcFile("http.keytab"));
  EXPECT_EQ(2, establish(gss, second, 0x30));
}

// ---- MIC and wrap ------------------------------------------------------------------

TEST_F(GssKerberosTest, MicAndWrapBothWays) {
  Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
  GSSKerberos gss(WWW, 1);
  gss.initCredentials(m_cache.c_str(), nullptr);
  ASSERT_EQ(2, establish(gss, acceptor, 0x30));
  const std::string message = "the quick brown fox";

  NetBuf mic;
  gss.getMIC(message.data(), static_cast<int>(message.size()), mic);
  EXPECT_TRUE(acceptor.verify(message, bytesOf(mic)));
  const std::string theirs = acceptor.mic(message);
  ASSERT_FALSE(theirs.empty());
  EXPECT_NO_THROW(gss.verifyMIC(message.data(), static_cast<int>(message.size()), theirs.data(),
                                static_cast<int>(theirs.size())));
  std::string bad = theirs;
  bad[bad.size() - 1] ^= 1;
  try {
    gss.verifyMIC(message.data(), static_cast<int>(message.size()), bad.data(), static_cast<int>(bad.size()));
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("verifyMIC failed", e.what());
  }

  NetBuf wrapped;
  gss.wrap(message.data(), message.size(), wrapped);
  EXPECT_EQ(message, acceptor.unwrap(bytesOf(wrapped)));
  EXPECT_EQ(std::string::npos, bytesOf(wrapped).find("quick"));
  std::string sealed = acceptor.wrap(message, true);
  ASSERT_FALSE(sealed.empty());
  NetBuf plain;
  gss.unwrap(sealed.data(), sealed.size(), plain);
  EXPECT_EQ(message, bytesOf(plain));
  sealed[sealed.size() - 1] ^= 1;
  NetBuf none;
  try {
    gss.unwrap(sealed.data(), sealed.size(), none);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("GSSKerberos::unwrap failed!", e.what());
  }
}

TEST_F(GssKerberosTest, WithoutProtectionMessagesAreCopied) {
  Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
  GSSKerberos gss(WWW, 1);
  gss.initCredentials(m_cache.c_str(), nullptr);
  ASSERT_EQ(2, establish(gss, acceptor, 0));
  EXPECT_EQ(0, gss.getReturnedFlags() & 0x30);
  const std::string message = "in the clear";
  NetBuf wrapped, unwrapped, mic;
  gss.wrap(message.data(), message.size(), wrapped);
  EXPECT_EQ(message, bytesOf(wrapped));
  gss.unwrap(message.data(), message.size(), unwrapped);
  EXPECT_EQ(message, bytesOf(unwrapped));
  gss.getMIC(message.data(), static_cast<int>(message.size()), mic);
  EXPECT_EQ(0u, mic.getLength());
  EXPECT_NO_THROW(gss.verifyMIC(message.data(), static_cast<int>(message.size()), "junk", 4));
}

// ---- DCE style ----------------------------------------------------------------------

// The standard token of a DCE-style header and its data, rejoined the way
// the peer's side sees them: for RFC 1964 tokens the header's one-byte
// length becomes the DER length of the whole body.
std::string rejoin(int protocol, const std::string& header, const std::string& data) {
  if (protocol != 0) return header + data;
  const size_t body = header.size() - 2 + data.size();
  std::string token(1, header[0]);
  if (body < 128) {
    token += static_cast<char>(body);
  } else {
    std::string digits;
    for (size_t n = body; n; n >>= 8) digits.insert(digits.begin(), static_cast<char>(n & 0xff));
    token += static_cast<char>(0x80 | digits.size());
    token += digits;
  }
  return token + header.substr(2) + data;
}

TEST_F(GssKerberosTest, DceStyleLegsAndMessages) {
  const std::string rc4Keytab = rc4Service();
  struct Case {
    const char* target;
    int flags;
    int protocol;
    int headerSize;
  };
  const Case cases[] = {
      {WWW, 0x1030, 1, 76},
      {WWW, 0x1020, 1, 28},
      {RC4, 0x1030, 0, 45},
      {RC4, 0x1020, 0, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.flags));
    // With mutual authentication the acceptor's subkey follows the
    // initiator's enctype list, so an RC4 context needs an RC4-only list.
    configure(c.protocol == 0 ? "kelvard.krb5.tkt.encryption.types: arcfour-hmac\n" : "");
    Acceptor acceptor(c.protocol == 0 ? rc4Keytab : m_kdc.kdcFile("http.keytab"));
    ASSERT_TRUE(acceptor.ready());
    GSSKerberos gss(c.target, 1);
    gss.initCredentials(m_cache.c_str(), nullptr);
    ASSERT_EQ(3, establish(gss, acceptor, c.flags)) << log_testing::joined(gssLines());
    EXPECT_EQ(c.flags, gss.getReturnedFlags() & 0x1030);
    // The acceptor sees confidentiality claimed only when it was asked for.
    EXPECT_EQ(c.flags & 0x10, static_cast<int>(acceptor.flags & 0x10));
    EXPECT_EQ(c.headerSize, gss.defWrapHdrSize());
    if (c.protocol == 0) {
      EXPECT_EQ(16u, gss.getCryptoKey().size());
    }

    const std::string message(100, 'm');
    NetBuf header;
    gss.wrap(message.data(), message.size(), header);
    ASSERT_NE(nullptr, header.getLinked());
    const std::string data = bytesOf(*header.getLinked());
    if (c.protocol == 0) {
      EXPECT_EQ(static_cast<size_t>(c.headerSize), header.getLength());
      EXPECT_EQ(c.headerSize - 2, static_cast<int>(static_cast<uint8_t>(bytesOf(header)[1])));
      EXPECT_EQ(message, acceptor.unwrap(rejoin(c.protocol, bytesOf(header), data)));
    } else {
      // RFC 4121: the data keeps its length, the header takes the rest.
      EXPECT_EQ(message.size(), data.size());
      EXPECT_EQ(message, acceptor.unwrapInPlace(bytesOf(header), data));
    }
    if (c.protocol == 1) {
      std::string answer(48, 'a');
      const std::string replyHeaderBytes = acceptor.wrapInPlace(answer, (c.flags & 0x10) != 0);
      ASSERT_FALSE(replyHeaderBytes.empty());
      NetBuf replyHeader;
      replyHeader.putBytes(replyHeaderBytes.data(), replyHeaderBytes.size());
      NetBuf* replyData = new NetBuf();
      replyData->putBytes(answer.data(), answer.size());
      replyHeader.link(replyData);
      replyHeader.setOwnsLinked(true);
      NetBuf plain;
      gss.unwrap(replyHeader, plain);
      EXPECT_EQ(std::string(48, 'a'), bytesOf(plain));
      continue;
    }

    // The acceptor's token, split at its header size, opens with the
    // DCE-style unwrap (DCE/RPC pads its stubs to 16 bytes).
    const std::string answer(48, 'a');
    const std::string reply = acceptor.wrap(answer, (c.flags & 0x10) != 0);
    ASSERT_FALSE(reply.empty());
    const int h = gss.getWrapHdrSize(reply.data(), reply.size());
    ASSERT_GT(h, 0);
    ASSERT_LE(static_cast<size_t>(h), reply.size());
    NetBuf replyHeader;
    replyHeader.putBytes(reply.data(), static_cast<size_t>(h));
    NetBuf* replyData = new NetBuf();
    replyData->putBytes(reply.data() + h, reply.size() - static_cast<size_t>(h));
    replyHeader.link(replyData);
    replyHeader.setOwnsLinked(true);
    NetBuf plain;
    gss.unwrap(replyHeader, plain);
    EXPECT_EQ(answer, bytesOf(plain));
  }
}

TEST(DceTokenRebuild, DerLengthSteps) {
  struct Case {
    size_t body;  // defSize - 2 + data length
    std::string prefix;
  };
  const Case cases[] = {
      {127, std::string("\x60\x7f", 2)},
      {128, std::string("\x60\x81\x80", 3)},
      {255, std::string("\x60\x81\xff", 3)},
      {256, std::string("\x60\x82\x01\x00", 4)},
      {65535, std::string("\x60\x82\xff\xff", 4)},
      {65536, std::string("\x60\x83\x01\x00\x00", 5)},
      {0xFFFFFF, std::string("\x60\x83\xff\xff\xff", 5)},
      {0x1000000, std::string("\x60\x84\x01\x00\x00\x00", 6)},
  };
  // The one-byte form of the wrap's header, and one with a long DER length.
  std::string header(45, 'h');
  header[0] = 0x60;
  header[1] = 43;
  std::string longHeader = std::string("\x60\x82\x01\x00", 4) + header.substr(2);
  for (const std::string& h : {header, longHeader}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.body);
      const std::string data(c.body - 43, 'd');
      std::string token;
      ASSERT_TRUE(vorn::rebuildDceToken(0, 45, reinterpret_cast<const uint8_t*>(h.data()), h.size(),
                                        reinterpret_cast<const uint8_t*>(data.data()), data.size(), &token));
      ASSERT_EQ(c.prefix.size() + c.body, token.size());
      EXPECT_EQ(c.prefix, token.substr(0, c.prefix.size()));
      EXPECT_EQ(std::string(43, 'h'), token.substr(c.prefix.size(), 43));
    }
  }
  // Too short a header, and protocol 1's plain joining.
  std::string token;
  EXPECT_FALSE(vorn::rebuildDceToken(0, 45, reinterpret_cast<const uint8_t*>(header.data()), 44, nullptr, 0, &token));
  EXPECT_FALSE(vorn::rebuildDceToken(1, 76, reinterpret_cast<const uint8_t*>(header.data()), 45, nullptr, 0, &token));
  EXPECT_TRUE(token.empty());
  EXPECT_TRUE(vorn::rebuildDceToken(1, 4, reinterpret_cast<const uint8_t*>("abcdef"), 6,
                                    reinterpret_cast<const uint8_t*>("xy"), 2, &token));
  EXPECT_EQ("abcdxy", token);
}

TEST(DceTokenRebuild, WrapHeaderSizes) {
  struct Case {
    int protocol;
    std::string token;
    int size;
  };
  const Case cases[] = {
      {0, std::string("\x60\x2b", 2), 45},
      {0, std::string("\x60\x82\x01\x00", 4), 47},
      {0, std::string("\x60\x81\x90", 3), 46},
      {0, std::string("\x05\x04", 2), 0},
      {0, std::string(), 0},
      {1, std::string("\x05\x04", 2), 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token.size());
    EXPECT_EQ(c.size, vorn::dceWrapHeaderSize(c.protocol, 45, reinterpret_cast<const uint8_t*>(c.token.data()),
                                              c.token.size()));
  }
}

// ---- Callbacks ----------------------------------------------------------------------

// With a configuration that names no KDC, the service ticket is found only
// through the installed locator.
TEST_F(GssKerberosTest, RoundsReachTheKdcThroughTheInstalledLocator) {
  vorn_test::TempDir plugins;
  std::string err;
  ASSERT_TRUE(krb5ext_testing::bindLocateModule(plugins, &err)) << err;
  const std::string bare = m_dir.file("bare.conf");
  vorn_test::writeFile(bare,
                       "[libdefaults]\n default_realm = MIT.TEST\n dns_lookup_realm = false\n dns_lookup_kdc = false\n"
                       " rdns = false\n dns_canonicalize_hostname = false\n",
                       0644);
  ::setenv("KRB5_CONFIG", bare.c_str(), 1);
  // The DC locator answers with the KDC, forced and known up.
  krb5ext_testing::ForcedKdc forced("mit.test", "kdc.mit.test");
  g_located = 0;
  {
    Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
    GSSKerberos gss(WWW, 1);
    gss.initCredentials(m_cache.c_str(), countingLocator);
    EXPECT_EQ(2, establish(gss, acceptor, 0x30)) << log_testing::joined(lines());
    EXPECT_GT(g_located.load(), 0);
  }
  // Without the locator the library finds no KDC.
  {
    const std::string other = "FILE:" + m_dir.file("other.cc");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ASSERT_NE(0, mit_kdc_testing::storeTgt("alice@MIT.TEST", m_kdc.password(), other));
    ::setenv("KRB5_CONFIG", bare.c_str(), 1);
    const int before = g_located;
    GSSKerberos gss(WWW, 1);
    gss.initCredentials(other.c_str(), nullptr);
    gss.useDCLocator(nullptr);
    NetBuf out;
    // The handle still asks the DC locator, so the failure is shown with a
    // locator that knows no KDC of the realm: nothing forced, the domain
    // excluded.
    NetworkState::clearForcedKdcs();
    configure("kelvard.excluded.domains: mit.test\n");
    EXPECT_THROW(gss.initSecurityContext(nullptr, 0, out, 0), KerberosException);
    EXPECT_EQ(before, g_located.load());
  }
}

TEST_F(GssKerberosTest, RevokedTgtIsReplacedOnceThroughTheCallback) {
  ASSERT_TRUE(vorn_test::spinUntil([this] { return ::time(nullptr) > m_authtime; }));
  vorn_test::writeFile(revokeFile(), std::to_string(m_authtime + 1), 0644);
  Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
  GSSKerberos gss(WWW, 1);
  gss.initCredentials(m_cache.c_str(), nullptr);
  gss.setCallbacks(passwordCallback, boost::shared_ptr<void>(), nullptr, nullptr);
  EXPECT_EQ(2, establish(gss, acceptor, 0x30)) << log_testing::joined(lines());
  EXPECT_EQ(1, g_record.calls);

  // After cleanup and reset the handle inherits no callback: a revoked TGT
  // is the round's failure.
  gss.cleanup();
  gss.resetContext();
  const std::string other = "FILE:" + m_dir.file("other.cc");
  ASSERT_NE(0, mit_kdc_testing::storeTgt("alice@MIT.TEST", m_kdc.password(), other));
  vorn_test::writeFile(revokeFile(), "2147483647", 0644);
  gss.initCredentials(other.c_str(), nullptr);
  NetBuf out;
  try {
    gss.initSecurityContext(nullptr, 0, out, 0x30);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(KRB5KDC_ERR_TGT_REVOKED, e.rc());
  }
  EXPECT_EQ(1, g_record.calls);
}

TEST_F(GssKerberosTest, ConfiguredEnctypesGiveTheKeyLength) {
  configure("kelvard.krb5.tkt.encryption.types: aes128-cts\n");
  Acceptor acceptor(m_kdc.kdcFile("http.keytab"));
  GSSKerberos gss(WWW, 1);
  gss.initCredentials(m_cache.c_str(), nullptr);
  ASSERT_EQ(2, establish(gss, acceptor, 0x30));
  EXPECT_EQ(16u, gss.getCryptoKey().size());
}

// ---- The credential -----------------------------------------------------------------

TEST_F(GssKerberosTest, CredentialAcquisitionCases) {
  struct Case {
    const char* what;
    std::string name;  // "" with null: the null name
    bool null;
    const char* message;  // null: no exception
  };
  const Case cases[] = {
      {"null name", "", true, nullptr},
      {"no principal", "FILE:" + m_dir.file("empty.cc"), false,
       "GSSCredential::acquireCred - unable to get principal for given ccache \n"},
      {"percent kept", "NOSUCH%s%n:x", false, "GSSCredential::acquireCred- krb5_cc_resolve() failed - ccname=NOSUCH%s%n:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::truncate(m_log.c_str(), 0);
    GSSCredential cred;
    try {
      EXPECT_EQ(GSS_C_NO_CREDENTIAL, cred.acquireCred(c.null ? nullptr : c.name.c_str()));
      EXPECT_EQ(nullptr, c.message);
    } catch (const vorn::GSSCredException& e) {
      ASSERT_NE(nullptr, c.message) << e.what();
      EXPECT_STREQ(c.message, e.what());
    }
    EXPECT_EQ(GSS_C_NO_CREDENTIAL, cred.getCred());
    EXPECT_TRUE(cred.getPrincipalName().empty());
    if (c.null) {
      EXPECT_TRUE(cred.getCCacheName().empty());
      EXPECT_TRUE(credLines().empty()) << log_testing::joined(credLines());
    }
  }

  // A cache that tells no name: the default credential, no lock taken.
  ::truncate(m_log.c_str(), 0);
  KerberosContext kctx;
  KerberosCCache memory(kctx.context);
  memory.closeOnRelease = true;
  ASSERT_EQ(0, krb5_cc_resolve(kctx.context, "MEMORY:", &memory.cache));
  GSSCredential cred;
  EXPECT_EQ(GSS_C_NO_CREDENTIAL, cred.acquireCred(memory));
  EXPECT_TRUE(logged(credLines(), "Using the default credential")) << log_testing::joined(credLines());
  EXPECT_FALSE(logged(credLines(), "obtained mutex"));

  // alice's cache: her credential, which releaseCred gives up.
  EXPECT_NE(GSS_C_NO_CREDENTIAL, cred.acquireCred(m_cache.c_str()));
  EXPECT_EQ("alice@MIT.TEST", cred.getPrincipalName());
  EXPECT_TRUE(logged(credLines(), "GSSCredential::acquireCred - obtained mutex for default GSS CCache Name"));
  cred.releaseCred();
  EXPECT_EQ(GSS_C_NO_CREDENTIAL, cred.getCred());
  EXPECT_TRUE(cred.getPrincipalName().empty());
  EXPECT_EQ(m_cache, cred.getCCacheName());
}

TEST_F(GssKerberosTest, TwoThreadsOnTwoCachesGetTheirOwnPrincipals) {
  const std::string carolCache = "FILE:" + m_dir.file("carol.cc");
  ASSERT_NE(0, mit_kdc_testing::storeTgt("carol@MIT.TEST", m_kdc.password() + "-padding-to-20", carolCache));
  // The system makes its threads through Thread, and its locks (the
  // credential's own and the logger table's) work only while a Thread object
  // exists; without one these two threads would share them unlocked.
  Thread alive;
  std::atomic<int> wrong{0};
  auto run = [&wrong](const std::string& cache, const std::string& principal) {
    for (int i = 0; i < 20; ++i) {
      GSSCredential cred;
      try {
        if (cred.acquireCred(cache.c_str()) == GSS_C_NO_CREDENTIAL || cred.getPrincipalName() != principal) ++wrong;
        // The credential's own name says whose it is.
        OM_uint32 minor = 0;
        gss_name_t name = GSS_C_NO_NAME;
        gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
        if (GSS_ERROR(gss_inquire_cred(&minor, cred.getCred(), &name, nullptr, nullptr, nullptr)) ||
            GSS_ERROR(gss_display_name(&minor, name, &text, nullptr)) || bufferText(text) != principal)
          ++wrong;
        gss_release_buffer(&minor, &text);
        gss_release_name(&minor, &name);
      } catch (...) {
        ++wrong;
      }
    }
  };
  std::thread a(run, m_cache, "alice@MIT.TEST");
  std::thread b(run, carolCache, "carol@MIT.TEST");
  a.join();
  b.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
