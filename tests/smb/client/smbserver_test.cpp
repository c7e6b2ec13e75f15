// The server connection without a server: its counters, the state after an
// abort, and message signing and checking on packets the cases build
// themselves, against digests computed here with OpenSSL and published
// AES-CMAC answers.
#include "smb/client/include/smbserver.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <functional>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/util/include/kcrypt.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smb2packet.h"
#include "smb/client/include/smb3packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbuser.h"
#include "smb/utils/include/gsskerberos.h"
#include "support/log_testing.h"
#include "support/smb_testing.h"
#include "support/testenv.h"

namespace {

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string md5Of(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), n);
}

std::string bytesOf(const vorn::NetBuf& buf, size_t from = 0) {
  return std::string(reinterpret_cast<const char*>(buf.getStart()) + from, buf.getLength() - from);
}

// A server whose packet layer a case installs, as negotiation would.
class TestServer : public vorn::SmbServer {
 public:
  explicit TestServer(const vorn::SmbParams& params) : vorn::SmbServer(params) {}
  void install(const vorn::SmbPacketPtr& packet) { m_packet = packet; }
};

vorn::SmbParams paramsFor(const std::string& server) {
  vorn::SmbParams params;
  params.server() = server;
  params.domain() = "SAMDOM.TEST";
  return params;
}

using smb_testing::codeOf;

TEST(SmbServerCounters, SequenceAdvancesByTwoPerRequest) {
  vorn::SmbServer server(paramsFor("dc1.samdom.test"));
  EXPECT_EQ(0u, server.getSequence(false));
  EXPECT_EQ(2u, server.getSequence(false));
  EXPECT_EQ(4u, server.getSequence(false));
  EXPECT_EQ(3u, server.getMessageCounter());
  EXPECT_EQ(6u, server.getSequence(true));
  EXPECT_EQ(6u, server.getSequence(true));
  EXPECT_EQ(3u, server.getMessageCounter());
  EXPECT_EQ(0, server.getSmbVersion());
  EXPECT_FALSE(server.hasUnixExtensions());
}

// A child that counts the aborts it receives.
class CountingChild : public vorn::SmbObject {
 public:
  void pktExchange(vorn::NetBuf&, vorn::NetBuf&, bool) override {}
  void send(vorn::NetBuf&) override {}
  void connect() override {}
  void disconnect() override {}
  void abortConnect() override { ++aborts; }
  int aborts = 0;
};

TEST(SmbServerAbort, EveryLaterUseThrowsWithoutTouchingTheNetwork) {
  // The name cannot be resolved: reaching the resolver would fail otherwise.
  vorn::SmbServer server(paramsFor("no-such-host.invalid"));
  CountingChild child;
  server.addClient(&child);
  server.abortConnect();
  EXPECT_EQ(1, child.aborts);
  EXPECT_EQ(vorn::SMBSRV_ABORTED, server.getState());
  const int aborted = static_cast<int>(0xC0000241);
  std::string text;
  EXPECT_EQ(aborted, codeOf([&] { server.connect(); }, &text));
  EXPECT_EQ("pktExchange: Connection to server no-such-host.invalid aborted", text);
  vorn::NetBuf request, reply;
  request.putUint32(0);
  EXPECT_EQ(aborted, codeOf([&] { server.send(request); }));
  EXPECT_EQ(aborted, codeOf([&] { server.pktExchange("", "", request, reply, false); }));
  EXPECT_EQ(aborted, codeOf([&] { server.getNetIF(true); }));
  server.removeClient(&child);
}

class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.com.olvanti.smb.smbserver: TRACE\n"));
  }
  std::vector<std::string> lines() const { return log_testing::loggerLines("com.olvanti.smb.smbserver"); }
  vorn_test::Mounts m_mounts;
};

TEST_F(SigningTest, GenerateSignatureByAlgorithm) {
  vorn::SmbServer server(paramsFor("dc1.samdom.test"));
  std::string message;
  for (int i = 0; i < 40; ++i) message += static_cast<char>(i);
  std::string key32, key10;
  for (int i = 0; i < 32; ++i) key32 += static_cast<char>(i);
  for (int i = 0; i < 10; ++i) key10 += static_cast<char>(i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  struct Case {
    std::string key, algorithm, message, hexPrefix;
    size_t length;
  } cases[] = {
      {"key", "md5", message, "34f9c0b30d3172f9ae0fff6bbc89db4c", 16},
      {"", "md5", message, "30dd5e4cae35ba892cc66d7736723980", 16},
      // Cut to 16 bytes, padded to 16 bytes (answers of Python's hmac).
      {key32, "hmac-sha256", message, "daf6463875c4510dd8c6b942b1d2cbc4", 32},
      {key10, "hmac-sha256", message, "d83d5f1b38b852c465ba3b3bbace53dd", 32},
      // RFC 4493 examples 1 and 2.
      {unhex("2b7e151628aed2a6abf7158809cf4f3c"), "aes-128-cmac", "", "bb1d6929e95937287fa37d129b756746", 16},
      {unhex("2b7e151628aed2a6abf7158809cf4f3c"), "aes-128-cmac", unhex("6bc1bee22e409f96e93d7e117393172a"),
       "070a16b46b4d4144f79bdd9dd04a287c", 16},
      {"key", "des", message, "", 0},
  };
  for (const Case& c : cases) {
    vorn::NetBuf out;
    const auto* data = c.message == message ? bytes : reinterpret_cast<const uint8_t*>(c.message.data());
    server.generateSignature(c.key, data, c.message.size(), out, c.algorithm);
    EXPECT_EQ(c.length, out.getLength()) << c.algorithm;
    EXPECT_EQ(c.hexPrefix, hexOf(bytesOf(out)).substr(0, c.hexPrefix.size())) << c.algorithm << " " << c.key.size();
  }
  EXPECT_TRUE(log_testing::contains(lines(), "WARN generateSignature - Session key length < = 0 (length=0)"))
      << log_testing::joined(lines());
  vorn::NetBuf out;
  EXPECT_ANY_THROW(server.generateSignature("short", bytes, message.size(), out, "aes-128-cmac"));
}

// An SMB1 CLOSE request with a few parameter bytes.
void smb1Close(vorn::Smb1Packet& packet, vorn::NetBuf& msg) {
  packet.putHeader(msg, 0x04);
  msg.putUint8(3);
  msg.putUint16(0x4001);
  msg.putUint32(0xFFFFFFFF);
  msg.putUint16(0);
}

// The SMB1 signature of msg with sequence in its field, as the other side
// computes it: MD5 over key and the message after the frame header.
std::string smb1Signature(const std::string& key, vorn::NetBuf& msg, uint32_t sequence) {
  std::string body = bytesOf(msg, 4);
  std::string field(8, '\0');
  std::memcpy(&field[0], &sequence, 4);
  body.replace(14, 8, field);
  return md5Of(key + body).substr(0, 8);
}

TEST_F(SigningTest, Smb1SignAndCheck) {
  TestServer server(paramsFor("dc1.samdom.test"));
  auto packet = boost::make_shared<vorn::Smb1Packet>();
  server.install(packet);
  const std::string key = unhex("00112233445566778899aabbccddeeff");

  // Before signing starts: the field carries zeros, no signature.
  vorn::NetBuf msg, scratch;
  smb1Close(*packet, msg);
  msg.setCursor(9);
  server.signPacket(key, 2, scratch, msg);
  EXPECT_EQ(9u, msg.getOffset());
  EXPECT_EQ(std::string(8, '\0'), bytesOf(msg).substr(18, 8));
  EXPECT_TRUE(log_testing::contains(lines(), "TRACE SMB client DOSE NOT sign SMB CLOSE request"));

  vorn::GSSKerberos gss;
  server.startSigning(&gss);
  EXPECT_TRUE(server.isSigningActive());
  vorn::NetBuf signedMsg;
  smb1Close(*packet, signedMsg);
  server.signPacket(key, 2, scratch, signedMsg);
  EXPECT_EQ(smb1Signature(key, signedMsg, 2), bytesOf(signedMsg).substr(18, 8));
  EXPECT_NE(0, signedMsg.getUint16At(14) & 0x0004);

  // A reply the other side signed with the next number passes; one byte
  // changed anywhere after the frame header does not.
  auto reply = [&](int flip) {
    vorn::NetBuf r;
    smb1Close(*packet, r);
    const std::string sig = smb1Signature(key, r, 3);
    r.putBytesAt(sig.data(), 8, 18);
    if (flip >= 0) r.putUint8At(static_cast<uint8_t>(r.getUint8At(static_cast<uint32_t>(flip)) ^ 1),
                                static_cast<uint32_t>(flip));
    return std::make_shared<vorn::NetBuf>(r);
  };
  packet->m_mesgIsSigned = true;
  packet->m_mesgIsEncrypted = false;
  auto good = reply(-1);
  good->setCursor(7);
  server.checkSignature(key, 3, *good);
  EXPECT_EQ(7u, good->getOffset());
  EXPECT_TRUE(log_testing::contains(lines(), "TRACE SMB client successfully verified signature for SMB CLOSE response"));
  for (int at : {4, 13, 30, 38}) {
    auto bad = reply(at);
    std::string text;
    EXPECT_EQ(2, codeOf([&] { server.checkSignature(key, 3, *bad); }, &text)) << at;
    EXPECT_EQ("SMB Check Signature: Received Signature is different from computed signature.", text);
  }
}

TEST_F(SigningTest, UnsignedRepliesWhileSigningIsActiveAreRefused) {
  TestServer server(paramsFor("dc1.samdom.test"));
  auto packet = boost::make_shared<vorn::Smb1Packet>();
  server.install(packet);
  vorn::NetBuf r;
  smb1Close(*packet, r);
  struct Case {
    bool active, encrypted, isSigned;
    int code;
    const char* trace;
  } cases[] = {
      {false, false, false, -1, "SMB client DOES NOT verify signature for SMB CLOSE response because it's NOT signed"},
      {false, false, true, -1,
       "SMB client DOES NOT verify signature for SMB CLOSE response because signing is not ready on client side"},
      {false, true, false, -1, "SMB client DOES NOT verify signature for SMB CLOSE response because it's encrypted"},
      {true, true, false, -1, "SMB client DOES NOT verify signature for SMB CLOSE response because it's encrypted"},
      {true, false, false, 2, nullptr},
  };
  vorn::GSSKerberos gss;
  for (const Case& c : cases) {
    if (c.active) server.startSigning(&gss);
    packet->m_mesgIsEncrypted = c.encrypted;
    packet->m_mesgIsSigned = c.isSigned;
    std::string text;
    EXPECT_EQ(c.code, codeOf([&] { server.checkSignature("k", 1, r); }, &text));
    if (c.trace) {
      EXPECT_TRUE(log_testing::contains(lines(), std::string("TRACE ") + c.trace)) << c.trace;
    }
    if (c.code == 2) {
      EXPECT_EQ("SMB Check Signature: SMB CLOSE response is not signed.", text);
    }
  }
}

std::string hmacSha256(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

// An SMB2 request of command with a few body bytes.
void smb2Request(vorn::Smb2Packet& packet, vorn::NetBuf& msg, uint16_t command) {
  packet.putHeader(msg, command);
  msg.putUint16(9);
  msg.putUint16(0);
  msg.putUint32(0x12345678);
}

// Two signed replies as smbd sent them on an SMB 3.0 session, with that
// session's signing key: the last SESSION_SETUP reply (258 bytes, a partial
// last block) and a TREE_CONNECT reply (80 bytes, whole blocks).
const char* const SMBD_SIGNING_KEY = "84924eb8a967d84f8318afc94d6c1ede";
const char* const SMBD_SESSION_SETUP_REPLY =
    "00000102fe534d4240000000000000000100010009000000000000000100000000000000fffe000000000000086fcd88"
    "0000000035b07587a902c89c7303f44bb8141743090000004800ba00a181b73081b4a0030a0100a10b06092a864882f7"
    "12010202a2819f04819c60819906092a864886f71201020202006f8189308186a003020105a10302010fa27a3078a003"
    "020112a271046f9ccee8ce902279217d8572b3c2bb555712527ecd8b682c1ce61ee1161d1a1b2d7034fada08c815ea3f"
    "67e95f673caf2205ea07df657ac7c5be59e843ecd4f007a4cc611295d24ea494c29c86e7588da396b89271cbafba46b5"
    "019e2d53044c95c5042d5b736a7e35c1829a62c60a36";
const char* const SMBD_TREE_CONNECT_REPLY =
    "00000050fe534d4240000000000000000300010009000000000000000200000000000000fffe0000203ea1b6086fcd88"
    "000000006f157b6d28d81f58117b12fc2e6e7f5a100002000000000000000000bf011f01";

TEST_F(SigningTest, Smb30ChecksRepliesSignedBySmbd) {
  TestServer server(paramsFor("dc1.samdom.test"));
  auto packet = boost::make_shared<vorn::Smb3Packet>();
  server.install(packet);
  vorn::GSSKerberos gss;
  server.startSigning(&gss);
  const std::string key = unhex(SMBD_SIGNING_KEY);
  for (const char* hex : {SMBD_SESSION_SETUP_REPLY, SMBD_TREE_CONNECT_REPLY}) {
    const std::string captured = unhex(hex);
    SCOPED_TRACE(captured.size());
    // The packet layer reads it as a plain signed reply.
    vorn::NetBuf whole;
    whole.putBytes(captured.data(), captured.size());
    whole.setCursor(0);
    packet->recvCommon(whole, "");
    EXPECT_TRUE(packet->m_mesgIsSigned);
    EXPECT_FALSE(packet->m_mesgIsEncrypted);
    server.checkSignature(key, 0, whole);
    // The same bytes with the tail in a linked buffer.
    vorn::NetBuf head;
    head.putBytes(captured.data(), 4 + 64 + 5);
    vorn::NetBuf* tail = new vorn::NetBuf;
    tail->putBytes(captured.data() + 4 + 64 + 5, captured.size() - (4 + 64 + 5));
    head.link(tail);
    head.setOwnsLinked(true);
    head.setCursor(0);
    server.checkSignature(key, 0, head);
    for (size_t at : {size_t{4}, size_t{4 + 20}, size_t{4 + 48}, size_t{4 + 64}, captured.size() - 1}) {
      std::string bytes = captured;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
      vorn::NetBuf bad;
      bad.putBytes(bytes.data(), bytes.size());
      packet->m_mesgIsSigned = true;
      packet->m_mesgIsEncrypted = false;
      std::string text;
      EXPECT_EQ(2, codeOf([&] { server.checkSignature(key, 0, bad); }, &text)) << at;
      EXPECT_EQ("SMB Check Signature: Received Signature is different from computed signature.", text);
    }
  }
}

TEST_F(SigningTest, Smb2SignsAllButSessionSetup) {
  TestServer server(paramsFor("dc1.samdom.test"));
  auto packet = boost::make_shared<vorn::Smb2Packet>();
  server.install(packet);
  const std::string key = unhex("00112233445566778899aabbccddeeff0011223344556677");  // cut to 16
  server.getSequence(false);
  server.getSequence(false);

  vorn::NetBuf msg, scratch;
  smb2Request(*packet, msg, 3);
  server.signPacket(key, 4, scratch, msg);
  EXPECT_EQ(2u, msg.getUint32At(4 + 24));  // MessageId: the message counter
  EXPECT_EQ(0u, msg.getUint32At(4 + 16) & 0x8);
  EXPECT_EQ(std::string(16, '\0'), bytesOf(msg).substr(4 + 48, 16));

  vorn::GSSKerberos gss;
  server.startSigning(&gss);
  vorn::NetBuf tree;
  smb2Request(*packet, tree, 3);
  server.signPacket(key, 4, scratch, tree);
  EXPECT_NE(0u, tree.getUint32At(4 + 16) & 0x8);
  std::string body = bytesOf(tree, 4);
  const std::string sent = body.substr(48, 16);
  body.replace(48, 16, std::string(16, '\0'));
  EXPECT_EQ(hmacSha256(key.substr(0, 16), body).substr(0, 16), sent);

  vorn::NetBuf setup;
  smb2Request(*packet, setup, 1);
  server.signPacket(key, 4, scratch, setup);
  EXPECT_EQ(std::string(16, '\0'), bytesOf(setup).substr(4 + 48, 16));
}

TEST(SmbUserUnit, StartsWithNothing) {
  vorn::SmbUser user(paramsFor("dc1.samdom.test"));
  EXPECT_EQ(0, user.getState());
  EXPECT_EQ(0u, user.getSessionId());
  EXPECT_FALSE(user.isEncrypted());
  // No session: logoff sends nothing and needs no connection.
  user.logoffAndX();
  EXPECT_EQ(0, user.getState());
  user.abortConnect();
  EXPECT_EQ(0, user.getState());
}

}  // namespace
