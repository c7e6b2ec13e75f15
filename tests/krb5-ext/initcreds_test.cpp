// Initial credentials against the MIT KDC of tests/peers/: the NT status and
// encryption-type hints of canned KDC e-data, the salt of a principal from
// one AS exchange without a password, and the restart on an unsupported
// encryption type through a responder of the test in front of the KDC.
#include "krb5-ext/include/initcreds.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/fdholder.h"
#include "krb5-ext/include/context_ext.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

// Builds one DER element: tag, length, body. The length is a single byte, so the body must stay
// under 128 bytes; from there on DER uses the long form. tlv(0x02, {17}) gives 02 01 11.
std::vector<unsigned char> tlv(unsigned char tag, const std::vector<unsigned char>& body) {
  std::vector<unsigned char> out = {tag, static_cast<unsigned char>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// One PA-DATA element: a sequence of the type under tag [1] and the value, as an octet string,
// under tag [2]. padata(3, {0x6f, 0, 0, 0xc0}) gives 30 0d, a1 03 02 01 03, a2 06 04 04 6f 00 00
// c0. The type is a one-byte signed integer, so it must stay below 128.
std::vector<unsigned char> padata(unsigned char type, const std::vector<unsigned char>& value) {
  std::vector<unsigned char> inner = tlv(0xa1, tlv(0x02, {type}));
  std::vector<unsigned char> v = tlv(0xa2, tlv(0x04, value));
  inner.insert(inner.end(), v.begin(), v.end());
  return tlv(0x30, inner);
}

// Takes the first part by value, so the caller's vector stays as it is.
std::vector<unsigned char> concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(KdcEdataTest, NtStatusOfThePolicyError) {
  // The status is read from the first four bytes, lowest first: 72 00 00 c0 is 0xc0000072. The
  // eight bytes after it do not affect the result.
  const std::vector<unsigned char> status = {0x72, 0x00, 0x00, 0xc0, 0, 0, 0, 0, 1, 0, 0, 0};
  // Kept as a variable for the case that cuts it. The whole is 25 bytes, so after the first ten
  // the outer length points past the end of the data.
  const std::vector<unsigned char> whole = tlv(0x30, padata(3, status));
  struct Case {
    const char* what;
    std::vector<unsigned char> edata;
    bool found;
    uint32_t status;
  };
  // Elements of other types are stepped over, but the first one of type 3 decides. If it is too
  // short, a good one after it is not used.
  const Case cases[] = {
      {"a PA-DATA sequence", tlv(0x30, padata(3, status)), true, 0xc0000072},
      {"a single PA-DATA", padata(3, status), true, 0xc0000072},
      {"exactly four bytes", padata(3, {0x6f, 0x00, 0x00, 0xc0}), true, 0xc000006f},
      {"three bytes", tlv(0x30, padata(3, {0x72, 0x00, 0x00})), false, 0},
      // An AD DC puts its encryption-type hints first.
      {"after the hints", tlv(0x30, concat(padata(19, {0x30, 0x00}), padata(3, status))), true, 0xc0000072},
      {"no element of type 3", tlv(0x30, concat(padata(19, {0x30, 0x00}), padata(11, status))), false, 0},
      {"the first of type 3 is short", tlv(0x30, concat(padata(3, {0x72}), padata(3, status))), false, 0},
      {"cut short", std::vector<unsigned char>(whole.begin(), whole.begin() + 10), false, 0},
      {"not DER", {0x01, 0x02, 0x03}, false, 0},
      {"empty", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value that no case expects: when nothing is found, the output has to stay untouched.
    uint32_t got = 7;
    EXPECT_EQ(c.found ? 1 : 0, zav_krb5_edata_ntstatus(c.edata.data(), c.edata.size(), &got));
    EXPECT_EQ(c.found ? c.status : 7u, got);
  }
}

// One ETYPE-INFO2 (or ETYPE-INFO) entry naming etype.
std::vector<unsigned char> hintEntry(std::vector<unsigned char> etype) {
  // The type is given as the raw content bytes of the integer, under tag [0], with no salt
  // following.
  return tlv(0x30, tlv(0xa0, tlv(0x02, etype)));
}

TEST(KdcEdataTest, EncryptionTypeHints) {
  const std::vector<unsigned char> info2 = tlv(0x30, concat(hintEntry({17}), hintEntry({18})));
  const std::vector<unsigned char> info = tlv(0x30, hintEntry({23}));
  // The type -129 does not fit one signed byte, so its integer is the two bytes ff 7f. The salt
  // follows under tag [1] and must not disturb the reading of the type.
  const std::vector<unsigned char> saltedNegative =
      tlv(0x30, tlv(0x30, concat(tlv(0xa0, tlv(0x02, {0xff, 0x7f})), tlv(0xa1, tlv(0x1b, {'S'})))));
  struct Case {
    const char* what;
    std::vector<unsigned char> edata;
    std::vector<krb5_enctype> etypes;
  };
  // The order inside a list is kept, but ETYPE-INFO2 is preferred even when ETYPE-INFO comes first
  // in the sequence. In the entry cut short, the second header promises five bytes and two follow;
  // the entry before it still counts. The long form claims 0x7fffffff bytes and yields nothing.
  const Case cases[] = {
      {"ETYPE-INFO2 in order", tlv(0x30, padata(19, info2)), {17, 18}},
      {"a single PA-DATA", padata(19, info2), {17, 18}},
      {"ETYPE-INFO alone", tlv(0x30, padata(11, info)), {23}},
      {"ETYPE-INFO2 wins", tlv(0x30, concat(padata(11, info), padata(19, info2))), {17, 18}},
      {"with salt and a negative type", tlv(0x30, padata(19, saltedNegative)), {-129}},
      {"an entry cut short", tlv(0x30, padata(19, tlv(0x30, concat(hintEntry({17}), {0x30, 0x05, 0xa0, 0x03})))), {17}},
      {"a long length beyond the data", tlv(0x30, padata(19, {0x30, 0x84, 0x7f, 0xff, 0xff, 0xff})), {}},
      {"no hints", tlv(0x30, padata(3, {0x72, 0x00, 0x00, 0xc0})), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    krb5_enctype got[4] = {0, 0, 0, 0};
    const size_t n = zav_krb5_edata_etype_hints(c.edata.data(), c.edata.size(), got, 4);
    // The function may return more than the room it was given, so the count is limited to the
    // array before it is used as a range.
    EXPECT_EQ(c.etypes, std::vector<krb5_enctype>(got, got + std::min<size_t>(n, 4)));
  }
  // More entries than room: all are counted, the first ones stored.
  krb5_enctype one = 0;
  // The two temporaries are built from the same bytes, so the size of one holds for the other, and
  // both live until the call has returned.
  EXPECT_EQ(2u, zav_krb5_edata_etype_hints(tlv(0x30, padata(19, info2)).data(), tlv(0x30, padata(19, info2)).size(),
                                           &one, 1));
  EXPECT_EQ(17, one);
}

TEST(SaltOnlyOptionTest, OnlyExtendedOptionsTakeIt) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, krb5_init_context(&ctx));
  krb5_get_init_creds_opt plain;
  krb5_get_init_creds_opt_init(&plain);
  // Options set up by the init function on the caller's own struct are the plain kind and cannot
  // take the flag. Those from the alloc function can, and null is refused as well.
  EXPECT_EQ(EINVAL, krb5_get_init_creds_opt_set_salt_only(&plain, 1));
  EXPECT_EQ(EINVAL, krb5_get_init_creds_opt_set_salt_only(nullptr, 1));
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(ctx, &opts));
  EXPECT_EQ(0, krb5_get_init_creds_opt_set_salt_only(opts, 1));
  EXPECT_TRUE(opts->flags & ZAV_GIC_OPT_SALT_ONLY);
  // A zero argument clears the flag again, so one options object can serve both kinds of exchange.
  EXPECT_EQ(0, krb5_get_init_creds_opt_set_salt_only(opts, 0));
  EXPECT_FALSE(opts->flags & ZAV_GIC_OPT_SALT_ONLY);
  krb5_get_init_creds_opt_free(ctx, opts);
  krb5_free_context(ctx);
}

// Puts each case on the shared KDC with DEBUG logging, because several cases look for lines of the
// Kerberos trace. The krb5.conf path comes from m_kdc, so it can be built only after the join.
class MitInitCredsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    m_conf = m_kdc.kdcFile("krb5.conf");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  // Counts the AS requests noted in the KDC's log. The log can hold those of earlier cases, so
  // callers compare a count taken before the exchange with one taken after it.
  size_t asRequests() {
    std::string log = vorn_test::readFile(m_kdc.kdcFile("kdc.log"));
    size_t n = 0;
    for (size_t at = log.find("AS_REQ"); at != std::string::npos; at = log.find("AS_REQ", at + 1)) ++n;
    return n;
  }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
};

TEST_F(MitInitCredsTest, SaltFromOneAsRequestWithoutPassword) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  // Declared after the context, so the principal is freed while the context still exists.
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(kctx.context, &opts));
  // Starts empty and is filled through the option set below. The bytes that arrive belong to the
  // test, which frees them at the end.
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_get_init_creds_opt_set_salt(opts, &salt);
  const size_t before = asRequests();
  krb5_error_code rc = krb5_get_salt_from_kdc(kctx.context, client, opts);
  EXPECT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  // The default salt is the realm followed by the name without a separator: MIT.TEST and alice.
  EXPECT_EQ("MIT.TESTalice", std::string(salt.data ? salt.data : "", salt.length));
  // Exactly one request more: the salt is taken from the first answer, without a second round.
  EXPECT_EQ(before + 1, asRequests());
  krb5_free_data_contents(kctx.context, &salt);
  krb5_get_init_creds_opt_free(kctx.context, opts);
}

TEST_F(MitInitCredsTest, SaltNeedsTheSaltOption) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  // Without a place to put the salt the call has no result to give, so both null options and
  // options lacking a salt are refused.
  EXPECT_EQ(EINVAL, krb5_get_salt_from_kdc(kctx.context, client, nullptr));
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(kctx.context, &opts));
  EXPECT_EQ(EINVAL, krb5_get_salt_from_kdc(kctx.context, client, opts));
  krb5_get_init_creds_opt_free(kctx.context, opts);
}

TEST_F(MitInitCredsTest, PasswordExchangeAsStockWithoutPolicyError) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  // Null options and no prompter: the layer's call has to work like the stock one for a caller
  // that sets nothing.
  krb5_error_code rc = zav_krb5_get_init_creds_password(kctx.context, &creds, client, m_kdc.password().c_str(),
                                                        nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  krb5_free_cred_contents(kctx.context, &creds);
  // alice needs no preauthentication: a wrong password fails on the reply.
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, zav_krb5_get_init_creds_password(kctx.context, &creds, client, "wrong",
                                                                            nullptr, nullptr, 0, nullptr, nullptr));
  // Neither exchange brought an error from the KDC with a status in it, so the context's value has
  // to be 0 after the failure too.
  EXPECT_EQ(0, krb5_get_ad_ntstatus(kctx.context));
}

TEST_F(MitInitCredsTest, SaltWithOptionsOfThePlainKind) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  krb5_get_init_creds_opt plain;
  // The plain kind refuses the salt-only flag, so the call has to work with extended options of
  // its own, which the trace line below confirms. The salt must still arrive in the buffer named
  // by the caller's options.
  krb5_get_init_creds_opt_init(&plain);
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_get_init_creds_opt_set_salt(&plain, &salt);
  const size_t before = asRequests();
  EXPECT_EQ(0, krb5_get_salt_from_kdc(kctx.context, client, &plain));
  EXPECT_EQ("MIT.TESTalice", std::string(salt.data ? salt.data : "", salt.length));
  EXPECT_EQ(before + 1, asRequests());
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("krb5.trace"),
                                    "DEBUG Allocating gic opt for alice@MIT.TEST to get salt"));
  krb5_free_data_contents(kctx.context, &salt);
}

TEST_F(MitInitCredsTest, SaltOnlyExchangeMakesNoCredentials) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(kctx.context, &opts));
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_get_init_creds_opt_set_salt(opts, &salt);
  ASSERT_EQ(0, krb5_get_init_creds_opt_set_salt_only(opts, 1));
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  // This password is wrong for alice, and an ordinary exchange would fail with it. Success shows
  // that the reply was never decrypted.
  EXPECT_EQ(0, zav_krb5_get_init_creds_password(kctx.context, &creds, client, "not used", nullptr, nullptr, 0, nullptr,
                                                opts));
  EXPECT_EQ("MIT.TESTalice", std::string(salt.data ? salt.data : "", salt.length));
  // The struct was zeroed before the call and is still empty. With the salt-only flag a return of
  // 0 therefore does not mean that there are credentials to use.
  EXPECT_EQ(nullptr, creds.client);
  EXPECT_EQ(0u, creds.ticket.length);
  krb5_free_data_contents(kctx.context, &salt);
  krb5_get_init_creds_opt_free(kctx.context, opts);
}

TEST_F(MitInitCredsTest, FastPadataTraceAfterTheReply) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  ASSERT_EQ(0, zav_krb5_get_init_creds_password(kctx.context, &creds, client, m_kdc.password().c_str(), nullptr,
                                                nullptr, 0, nullptr, nullptr));
  krb5_free_cred_contents(kctx.context, &creds);
  // Looked for after a successful exchange with null options, so the line has to appear without
  // the caller asking for FAST.
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("krb5.trace"),
                                    "DEBUG FAST PADATA returned, processed the PADATA: 0/Success)."));
}

// A KDC of the test on 127.0.0.6:88 (UDP) in front of the MIT KDC: it
// answers the first AS requests with KDC_ERR_ETYPE_NOSUPP (with the e-data
// given, or none) and passes the others on.
class EtypeRefusingResponder {
 public:
  // The first refusals requests get the error and later ones are passed on. An empty edata gives
  // an error without hints.
  EtypeRefusingResponder(int refusals, const std::vector<unsigned char>& edata)
      : m_refusals(refusals), m_edata(edata) {}
  // The flag has to be set before the join, or serve() would never leave its loop. An idle thread
  // notices it within 50 ms; one waiting for the KDC can take up to five seconds. After a failed
  // start there is no thread to join.
  ~EtypeRefusingResponder() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  EtypeRefusingResponder(const EtypeRefusingResponder&) = delete;
  EtypeRefusingResponder& operator=(const EtypeRefusingResponder&) = delete;

  // The socket is bound before the thread starts, so a request sent right after start() returns
  // waits in the socket until it is read. The context is also made first, because refusal() needs
  // it on the thread.
  bool start() {
    m_socket = vorn::FdHolder(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in self = net_testing::ipv4("127.0.0.6", 88);
    if (m_socket.get() < 0 || ::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&self), sizeof(self)) != 0)
      return false;
    if (krb5_init_context(&m_context) != 0) return false;
    m_thread = std::thread([this] { serve(); });
    return true;
  }
  // Read by the test while the thread may still be running, hence the atomic counter.
  int requests() const { return m_requests; }

 private:
  void serve() {
    unsigned char buffer[65536];
    while (!m_stop) {
      pollfd pfd = {m_socket.get(), POLLIN, 0};
      // The short timeout brings the loop back to the stop flag when no request comes in.
      if (::poll(&pfd, 1, 50) != 1) continue;
      sockaddr_in from;
      socklen_t fromLength = sizeof(from);
      ssize_t n = ::recvfrom(m_socket.get(), buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
      if (n <= 0) continue;
      // The request is counted before the choice. With one refusal, request 1 gives 1 <= 1 and is
      // refused, and request 2 gives 2 <= 1, which is false, so it is forwarded.
      std::vector<unsigned char> answer =
          ++m_requests <= m_refusals ? refusal() : forward(std::vector<unsigned char>(buffer, buffer + n));
      ::sendto(m_socket.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    // Freed here because only this thread uses the context once it has started.
    krb5_free_context(m_context);
  }

  // Builds the KRB-ERROR message with the library's own encoder, so the client parses a properly
  // encoded answer. The result is empty if encoding fails.
  std::vector<unsigned char> refusal() {
    krb5_error error;
    memset(&error, 0, sizeof(error));
    error.magic = KV5M_ERROR;
    // The server time and the server name are mandatory fields of the message, so both are filled
    // in although the test does not look at them.
    error.stime = static_cast<krb5_timestamp>(::time(nullptr));
    error.error = 14;  // KDC_ERR_ETYPE_NOSUPP
    krb5_principal server = nullptr;
    krb5_parse_name(m_context, "krbtgt/MIT.TEST@MIT.TEST", &server);
    error.server = server;
    error.e_data.magic = KV5M_DATA;
    error.e_data.length = static_cast<unsigned int>(m_edata.size());
    // Points into the member without copying, which is why e_data is not freed below; only the
    // encoded message and the server name are.
    error.e_data.data = reinterpret_cast<char*>(m_edata.data());
    krb5_data out = {KV5M_DATA, 0, nullptr};
    std::vector<unsigned char> bytes;
    if (krb5_mk_error(m_context, &error, &out) == 0)
      bytes.assign(reinterpret_cast<unsigned char*>(out.data), reinterpret_cast<unsigned char*>(out.data) + out.length);
    krb5_free_data_contents(m_context, &out);
    krb5_free_principal(m_context, server);
    return bytes;
  }

  // Each request gets a new socket, so a late answer to an earlier request cannot be taken for
  // this one. Connecting it also limits what is received to datagrams from the KDC. Any failure
  // gives an empty answer.
  static std::vector<unsigned char> forward(const std::vector<unsigned char>& request) {
    vorn::FdHolder kdc(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to = net_testing::ipv4("127.0.0.4", 88);
    if (::connect(kdc.get(), reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 ||
        ::send(kdc.get(), request.data(), request.size(), 0) < 0)
      return {};
    pollfd pfd = {kdc.get(), POLLIN, 0};
    // The serving thread is blocked while it waits, so requests are handled strictly one after
    // another.
    if (::poll(&pfd, 1, 5000) != 1) return {};
    unsigned char buffer[65536];
    ssize_t n = ::recv(kdc.get(), buffer, sizeof(buffer), 0);
    return n > 0 ? std::vector<unsigned char>(buffer, buffer + n) : std::vector<unsigned char>();
  }

  const int m_refusals;
  // Not const, because the library's e_data field takes a pointer to writable bytes.
  std::vector<unsigned char> m_edata;
  vorn::FdHolder m_socket;
  krb5_context m_context = nullptr;
  std::atomic<int> m_requests{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A refusal with hints leads to one more try, and a second refusal is final. With hints for 17 and
// one refusal, the responder refuses request 1 and forwards request 2, giving two requests and
// success. With two refusals the error is returned after request 2, and no third is sent. Without
// hints there is nothing to choose from, so the first error is returned at once.
TEST_F(MitInitCredsTest, UnsupportedEncryptionTypeRestartsOnce) {
  const std::vector<unsigned char> hints17 = tlv(0x30, padata(19, tlv(0x30, hintEntry({17}))));
  const std::vector<unsigned char> hints18 = tlv(0x30, padata(19, tlv(0x30, hintEntry({18}))));
  struct Case {
    const char* what;
    int refusals;
    std::vector<unsigned char> edata;
    krb5_error_code result;
    int requests;
    // Tells only whether a trace line names type 17. False in the case with hints for 18 does not
    // mean that no second request was made.
    bool restartTrace;
  };
  const Case cases[] = {
      {"one refusal with hints", 1, hints17, 0, 2, true},
      {"hints naming the first type", 1, hints18, 0, 2, false},
      {"two refusals", 2, hints17, KRB5KDC_ERR_ETYPE_NOSUPP, 2, true},
      {"a refusal without data", 1, {}, KRB5KDC_ERR_ETYPE_NOSUPP, 1, false},
  };
  const std::string conf = m_kdc.file("responder.conf");
  std::string text = vorn_test::readFile(m_conf);
  // The client is led to the responder by swapping the KDC's address in a copy of the
  // configuration. The file must contain the old address, since replace() throws when find() has
  // found nothing. The shared file itself stays as it was for the other cases.
  text.replace(text.find("127.0.0.4:88"), strlen("127.0.0.4:88"), "127.0.0.6:88");
  vorn_test::writeFile(conf, text, 0644);
  ::setenv("KRB5_CONFIG", conf.c_str(), 1);
  // TCP must not be forced, because the responder listens on UDP only.
  log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkrb5.forcetcp: false\nkelvard.krb5.conf.file: " + conf +
                                                  "\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so the counter starts at 0. The previous one was destroyed at the
    // end of its round, which frees the address for the next bind.
    EtypeRefusingResponder responder(c.refusals, c.edata);
    ASSERT_TRUE(responder.start());
    // The trace keeps lines from earlier cases, so the number present now marks where this case
    // begins.
    const size_t traced = log_testing::loggerLines("krb5.trace").size();
    KerberosContext kctx;
    krb5_principal client = nullptr;
    ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
    KrbPrincipalPtr holder(client, KrbPrincipalDeleter{kctx.context});
    krb5_creds creds;
    memset(&creds, 0, sizeof(creds));
    krb5_error_code rc = zav_krb5_get_init_creds_password(kctx.context, &creds, client, m_kdc.password().c_str(),
                                                          nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(c.result, rc) << krb5_get_error_message(kctx.context, rc);
    if (rc == 0) krb5_free_cred_contents(kctx.context, &creds);
    // The number of requests proves the single retry even where the result alone would not: both
    // refused outcomes return the same error, once after two requests and once after one.
    EXPECT_EQ(c.requests, responder.requests());
    std::vector<std::string> lines = log_testing::loggerLines("krb5.trace");
    // Drops the lines of earlier cases. The limit keeps the range valid if there are fewer lines
    // now than before.
    lines.erase(lines.begin(), lines.begin() + std::min(traced, lines.size()));
    EXPECT_EQ(c.restartTrace, log_testing::contains(lines, "DEBUG Restart init creds loop with new etype 17"))
        << log_testing::joined(lines);
  }
}

}  // namespace
