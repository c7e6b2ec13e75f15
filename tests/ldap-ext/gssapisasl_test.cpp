// The GSSAPI SASL client without a server: mechanism choice, the
// security-layer table and token, the protected stream's framing, and the
// failures that need no Kerberos.
#include <string>

#include <gtest/gtest.h>

#include "ldap-ext/gssapisasl.h"

namespace {

struct Conn {
  ldapext_sasl_conn_t* value = nullptr;
  ~Conn() { ldapext_sasl_dispose(&value); }
};

TEST(GssapiSasl, MechanismChoice) {
  const struct {
    const char* list;
    int rc;
  } cases[] = {
      {"EXTERNAL GSS-SPNEGO gssapi", 1},
      {"GSS-SPNEGO", -4},
      {"", -4},
      {"x,GSSAPI;y", 1},
      // Names are compared by their first 20 characters.
      {"GSSAPIXXXXXXXXXXXXXXXXXXX", -4},
      {"GSSAPI-", -4},
  };
  for (const auto& c : cases) {
    Conn conn;
    ASSERT_EQ(0, ldapext_sasl_client_new("ldap", "dc1.samdom.test", nullptr, 0, &conn.value));
    const char* mech = nullptr;
    EXPECT_EQ(c.rc, ldapext_sasl_client_start(conn.value, c.list, nullptr, nullptr, &mech)) << c.list;
    EXPECT_STREQ(c.rc == 1 ? "GSSAPI" : nullptr, mech) << c.list;
  }
  EXPECT_EQ(-7, ldapext_sasl_client_start(nullptr, "GSSAPI", nullptr, nullptr, nullptr));
  ldapext_sasl_conn_t* none = nullptr;
  EXPECT_EQ(-7, ldapext_sasl_client_new(nullptr, "h", nullptr, 0, &none));
}

TEST(GssapiSasl, LayerTable) {
  const struct {
    int level, offer, layer;
  } cases[] = {
      {0, 7, 1}, {1, 7, 6}, {3, 4, 0}, {2, 6, 6}, {2, 3, 0}, {3, 7, 2}, {1, 1, 1}, {1, 0x0F, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(c.layer, ldapext::selectLayer(c.level, c.offer)) << c.level << c.offer;
  EXPECT_STREQ("Require Privacy ", ldapext::protectionLevelName(2));
}

TEST(GssapiSasl, LayerTokens) {
  EXPECT_EQ(std::string("\x06\xFF\xFF\xFF", 4), ldapext::layerReply(6, 16777216));
  EXPECT_EQ(std::string("\x04\x01\x00\x00", 4), ldapext::layerReply(4, 65536));
  int offer = 0;
  unsigned maxbuf = 0;
  ASSERT_TRUE(ldapext::parseLayerOffer(std::string("\xF7\x00\x10\x00", 4), &offer, &maxbuf));
  EXPECT_EQ(7, offer);
  EXPECT_EQ(4096u, maxbuf);
  EXPECT_FALSE(ldapext::parseLayerOffer(std::string("\x07\x00\x10", 3), &offer, &maxbuf));
}

bool passThrough(void* /*context*/, const std::string& packet, std::string* plain) {
  *plain = packet;
  return true;
}

TEST(GssapiSasl, PacketsArriveInPieces) {
  ldapext::SaslPacketDecoder decoder(LDAPEXT_SASL_MAXBUF_MAX);
  const std::string body(100, 'p');
  const std::string stream = std::string("\x00\x00\x00\x64", 4) + body;
  std::string out;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(stream.data());
  EXPECT_EQ(ldapext::SASL_DECODE_OK, decoder.feed(bytes, 2, passThrough, nullptr, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ(ldapext::SASL_DECODE_OK, decoder.feed(bytes + 2, 50, passThrough, nullptr, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ(ldapext::SASL_DECODE_OK, decoder.feed(bytes + 52, 52, passThrough, nullptr, &out));
  EXPECT_EQ(body, out);
  // Two packets in one piece.
  out.clear();
  const std::string two = std::string("\x00\x00\x00\x01" "a" "\x00\x00\x00\x02" "bc", 11);
  EXPECT_EQ(ldapext::SASL_DECODE_OK,
            decoder.feed(reinterpret_cast<const unsigned char*>(two.data()), two.size(), passThrough, nullptr, &out));
  EXPECT_EQ("abc", out);
}

const unsigned char* bytesOf(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

TEST(GssapiSasl, BadPacketLengths) {
  std::string out;
  ldapext::SaslPacketDecoder zero(64);
  EXPECT_EQ(ldapext::SASL_DECODE_FAIL,
            zero.feed(bytesOf("\0\0\0\0"), 4, passThrough, nullptr, &out));
  ldapext::SaslPacketDecoder big(64);
  EXPECT_EQ(ldapext::SASL_DECODE_TOOBIG,
            big.feed(bytesOf("\x01\0\0\0"), 4, passThrough, nullptr, &out));
  ldapext::SaslPacketDecoder grow(64);
  EXPECT_EQ(ldapext::SASL_DECODE_OK,
            grow.feed(bytesOf("\0\0\x01\0"), 4, passThrough, nullptr, &out));
  EXPECT_EQ(512u, grow.capacity());
}

TEST(GssapiSasl, NoServerNameFailsTheFirstStep) {
  Conn conn;
  ASSERT_EQ(0, ldapext_sasl_client_new("ldap", "", nullptr, 0, &conn.value));
  const char* out = nullptr;
  unsigned outlen = 0;
  EXPECT_EQ(-1, ldapext_sasl_client_start(conn.value, "GSSAPI", &out, &outlen, nullptr));
  EXPECT_STREQ("SASL(-1): generic failure: GSSAPI Failure: no serverFQDN", ldapext_sasl_errdetail(conn.value));
  EXPECT_EQ(0u, ldapext_sasl_minor_status(conn.value));
  // The exchange cannot be continued.
  EXPECT_EQ(-1, ldapext_sasl_client_step(conn.value, nullptr, 0, &out, &outlen));
  EXPECT_EQ(-7, ldapext_sasl_client_step(conn.value, nullptr, 3, &out, &outlen));
}

TEST(GssapiSasl, ErrorTexts) {
  const char* lang = nullptr;
  EXPECT_STREQ("authentication method is not supported by server.", ldapext_sasl_errstring(-29, &lang));
  EXPECT_STREQ("en-us", lang);
  EXPECT_STREQ("undefined error!", ldapext_sasl_errstring(-25, nullptr));
  EXPECT_STREQ("can't request info until later in exchange", ldapext_sasl_errstring(-6, nullptr));
  EXPECT_EQ(nullptr, ldapext_sasl_errdetail(nullptr));
}

TEST(GssapiSasl, NoLayerPassesDataThrough) {
  Conn conn;
  ASSERT_EQ(0, ldapext_sasl_client_new("ldap", "h", nullptr, 0, &conn.value));
  const char* out = nullptr;
  unsigned outlen = 0;
  EXPECT_EQ(0, ldapext_sasl_decode(conn.value, "abc", 3, &out, &outlen));
  EXPECT_EQ(std::string("abc"), std::string(out, outlen));
  ldapext::SaslSecProps props;
  props.maxbufsize = 0;
  ldapext_sasl_set_secprops(conn.value, props);
  EXPECT_EQ(-15, ldapext_sasl_decode(conn.value, "abc", 3, &out, &outlen));
  EXPECT_EQ(-15, ldapext_sasl_encode(conn.value, "abc", 3, &out, &outlen));
}

}  // namespace
