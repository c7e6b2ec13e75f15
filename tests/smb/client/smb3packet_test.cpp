// The SMB 3.0 packet layer: the key derivation against HMAC-SHA256 as
// python3's hmac computes it, the session-key forms, the transform message
// of an encrypted request (its fields read back and opened with the cipher),
// the refusals of malformed transform replies, and the negotiated limits and
// encryption flags.
#include "smb/client/include/smb3packet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/kcrypt.h"
#include "smb/client/include/smbexception.h"
#include "support/smb2_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using smb2_testing::codeOf;
using smb2_testing::contents;
using smb2_testing::le16;
using smb2_testing::le32;
using smb2_testing::le64;
using vorn::NetBuf;
using vorn::Smb3Packet;
using wire_testing::hexOf;
using wire_testing::unhex;

// The SP 800-108 counter-mode derivation with one HMAC-SHA256 block, as
// python3 computes it: arguments key, label and context in hex (without
// NULs), one line of 16 bytes in hex per triple.
const char* const KDF_SCRIPT =
    "import hmac, hashlib, sys\n"
    "a = [bytes.fromhex(x) for x in sys.argv[1:]]\n"
    "for i in range(0, len(a), 3):\n"
    "    key, label, ctx = a[i], a[i + 1], a[i + 2]\n"
    "    data = (1).to_bytes(4, 'big') + label + b'\\0' + b'\\0' + ctx + b'\\0' + (128).to_bytes(4, 'big')\n"
    "    print(hmac.new(key, data, hashlib.sha256).digest()[:16].hex())\n";

std::vector<std::string> pythonKdf(const std::vector<std::string>& triples) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("kdf.py"), KDF_SCRIPT);
  std::string command = "/usr/bin/python3 " + dir.file("kdf.py");
  for (const std::string& t : triples) command += " " + (t.empty() ? std::string("''") : hexOf(t));
  const std::string out = vorn_test::commandOutput(command + " 2>&1");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

const std::string SESSION_KEY = unhex("7cd451825d0450d235424e44ba6e78cc");

TEST(Smb3PacketKeys, DerivationAgainstPythonHmac) {
  const std::string key32 = SESSION_KEY + unhex("00112233445566778899aabbccddeeff");
  const std::vector<std::string> triples = {
      SESSION_KEY, "SMB2AESCMAC", "SmbSign",          //
      SESSION_KEY, "SMB2AESCCM",  "ServerIn ",        // the blank before the NUL
      SESSION_KEY, "SMB2AESCCM",  "ServerOut",        //
      SESSION_KEY, "SMB2AESCCM",  "ServerIn",         // without the blank: another key
      key32,       "label",       "",                 // any key length, an empty context
  };
  const std::vector<std::string> expected = pythonKdf(triples);
  ASSERT_EQ(triples.size() / 3, expected.size()) << (expected.empty() ? "" : expected[0]);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(triples[3 * i + 2]);
    const std::string derived = Smb3Packet::smb3Kdf(triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]);
    EXPECT_EQ(16u, derived.size());
    EXPECT_EQ(expected[i], hexOf(derived));
  }
  EXPECT_NE(expected[1], expected[3]);

  // deriveKeys: the three keys of the session key.
  Smb3Packet p;
  std::string signing, encryption, decryption;
  p.deriveKeys(SESSION_KEY, signing, encryption, decryption);
  EXPECT_EQ(expected[0], hexOf(signing));
  EXPECT_EQ(expected[1], hexOf(encryption));
  EXPECT_EQ(expected[2], hexOf(decryption));
}

TEST(Smb3PacketKeys, SessionKeysAreCutOrPaddedToSixteenBytes) {
  struct {
    const char* name;
    std::string sessionKey;
    std::string used;
  } cases[] = {
      {"8 bytes", SESSION_KEY.substr(0, 8), SESSION_KEY.substr(0, 8) + std::string(8, '\0')},
      {"16 bytes", SESSION_KEY, SESSION_KEY},
      {"32 bytes", SESSION_KEY + std::string(16, '\x5a'), SESSION_KEY},
      {"empty", "", std::string(16, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Smb3Packet p;
    std::string signing, encryption, decryption;
    p.deriveKeys(c.sessionKey, signing, encryption, decryption);
    EXPECT_EQ(hexOf(Smb3Packet::smb3Kdf(c.used, "SMB2AESCMAC", "SmbSign")), hexOf(signing));
    EXPECT_EQ(hexOf(Smb3Packet::smb3Kdf(c.used, "SMB2AESCCM", "ServerIn ")), hexOf(encryption));
    EXPECT_EQ(hexOf(Smb3Packet::smb3Kdf(c.used, "SMB2AESCCM", "ServerOut")), hexOf(decryption));
  }
  // The SMB 2.002 layer keeps the session key as the signing key and leaves
  // the others alone.
  vorn::Smb2Packet p2;
  std::string signing, encryption = "e", decryption = "d";
  p2.deriveKeys(SESSION_KEY, signing, encryption, decryption);
  EXPECT_EQ(SESSION_KEY, signing);
  EXPECT_EQ("e", encryption);
  EXPECT_EQ("d", decryption);
}

// ---- Transform messages --------------------------------------------------------

const std::string ENCRYPTION_KEY = unhex("261b72b3b2bd9d3fa5cb35e5b1d8d1e1");
const std::string NONCE = unhex("66e69a111892584fb5ed52") + std::string(5, '\0');

// A 104-byte request: the NetBIOS placeholder and a 100-byte SMB2 message
// (a WRITE of 36 bytes cut after its first 16 data bytes).
void hundredByteRequest(Smb3Packet& p, NetBuf& msg, uint64_t sessionId) {
  vorn::SmbHandle h;
  h.persistentId = 1;
  h.volatileId = 2;
  h.handleKind = vorn::SMB_HANDLE_SMB2;
  p.write(msg, h, reinterpret_cast<const uint8_t*>("0123456789abcdefghijklmnopqrstuvwxyz"), 36, 0);
  msg.setLength(104);
  p.setSessionId(msg, sessionId);
}

TEST(Smb3PacketTransform, ARequestOfHundredAndFourBytesEncryptsToHundredFiftySix) {
  Smb3Packet p;
  NetBuf msg;
  hundredByteRequest(p, msg, 0x0000100000000011ULL);
  ASSERT_EQ(104u, msg.getLength());
  const std::string plain = contents(msg).substr(4);
  p.encryptData(ENCRYPTION_KEY, msg, NONCE);
  ASSERT_EQ(156u, msg.getLength());
  const std::string all = contents(msg);
  EXPECT_EQ(std::string(4, '\0'), all.substr(0, 4));
  EXPECT_EQ("fd534d42", hexOf(all.substr(4, 4)));
  EXPECT_EQ(hexOf(NONCE), hexOf(all.substr(24, 16)));
  EXPECT_EQ(100u, msg.getUint32At(40));
  EXPECT_EQ(0u, msg.getUint16At(44));
  EXPECT_EQ(1u, msg.getUint16At(46));
  EXPECT_EQ(0x0000100000000011ULL, msg.getUint64At(48));
  EXPECT_EQ(std::string::npos, all.find("0123456789"));
  // The cipher opens it with the nonce's first 11 bytes, the Signature as
  // the tag and the 32 bytes from the nonce to the end of SessionId.
  std::string opened;
  vorn::KCrypt::aes128CcmDecrypt(all.substr(56) + all.substr(8, 16), opened, ENCRYPTION_KEY, NONCE.substr(0, 11), 16,
                                 all.substr(24, 32));
  EXPECT_EQ(hexOf(plain), hexOf(opened));

  // And the layer itself turns it back into the plain message, also when
  // the reply arrived with its tail in a linked buffer.
  NetBuf head;
  head.putBytes(all.data(), 80);
  NetBuf* tail = new NetBuf;
  tail->putBytes(all.data() + 80, all.size() - 80);
  head.link(tail);
  head.setOwnsLinked(true);
  head.setCursor(0);
  Smb3Packet other;
  other.decryptData(ENCRYPTION_KEY, msg);
  EXPECT_EQ(104u, msg.getLength());
  EXPECT_EQ(0u, msg.getOffset());
  EXPECT_EQ(hexOf(unhex("00000064") + plain), hexOf(contents(msg)));
  other.decryptData(ENCRYPTION_KEY, head);
  EXPECT_EQ(nullptr, head.getLinked());
  EXPECT_EQ(0u, head.getOffset());
  EXPECT_EQ(hexOf(unhex("00000064") + plain), hexOf(contents(head)));
}

TEST(Smb3PacketTransform, LinkedDataRandomNoncesAndCipherFailures) {
  Smb3Packet p;
  // A pipe transaction: the data behind the request is encrypted with it.
  NetBuf msg;
  NetBuf* data = new NetBuf;
  data->putBytes("RPC-PDU", 7);
  vorn::SmbHandle h;
  h.persistentId = 3;
  h.volatileId = 4;
  h.handleKind = vorn::SMB_HANDLE_SMB2;
  p.transaction(msg, h, data, 4280);
  msg.setOwnsLinked(true);
  const std::string plain = contents(msg).substr(4) + "RPC-PDU";
  p.encryptData(ENCRYPTION_KEY, msg, "");
  EXPECT_EQ(nullptr, msg.getLinked());
  EXPECT_EQ(4u + 52u + plain.size(), msg.getLength());
  EXPECT_EQ(plain.size(), msg.getUint32At(40));
  const std::string first = contents(msg);
  EXPECT_EQ(std::string(5, '\0'), first.substr(35, 5));  // 11 random bytes, then zeros
  std::string opened;
  vorn::KCrypt::aes128CcmDecrypt(first.substr(56) + first.substr(8, 16), opened, ENCRYPTION_KEY, first.substr(24, 11),
                                 16, first.substr(24, 32));
  EXPECT_EQ(hexOf(plain), hexOf(opened));

  NetBuf again;
  p.transaction(again, h, nullptr, 4280);
  p.encryptData(ENCRYPTION_KEY, again, "");
  EXPECT_NE(hexOf(first.substr(24, 11)), hexOf(contents(again).substr(24, 11)));

  // A key of the wrong length fails in the cipher; the request is unchanged.
  NetBuf kept;
  hundredByteRequest(p, kept, 1);
  const std::string before = contents(kept);
  EXPECT_THROW(p.encryptData("short", kept, NONCE), vorn::KCryptException);
  EXPECT_EQ(hexOf(before), hexOf(contents(kept)));
}

// An encrypted reply: the transform message of a plain SMB2 reply under the
// decryption key.
std::string transformReply(const smb2_testing::Reply& r) {
  Smb3Packet p;
  NetBuf msg;
  smb2_testing::load(msg, std::string(4, '\0') + r.smb());
  msg.setCursor(static_cast<uint32_t>(msg.getLength()));
  p.encryptData(ENCRYPTION_KEY, msg, NONCE);
  std::string all = contents(msg);
  const uint32_t length = static_cast<uint32_t>(all.size() - 4);
  all[1] = static_cast<char>(length >> 16);
  all[2] = static_cast<char>(length >> 8);
  all[3] = static_cast<char>(length);
  return all;
}

TEST(Smb3PacketTransform, ReplyCheckDecryptsAndRefusesMalformedTransforms) {
  smb2_testing::Reply plain;
  plain.command = 9;
  plain.flags = 0x1;
  plain.sessionId = 0x11;
  le16(plain.body, 17);
  le16(plain.body, 0);
  le32(plain.body, 4096);
  le32(plain.body, 0);
  le32(plain.body, 0);
  const std::string good = transformReply(plain);

  struct {
    const char* name;
    std::function<void(std::string&)> change;
    const char* cls;
    int rc;
    const char* text;
  } cases[] = {
      {"good", [](std::string&) {}, "", 0, ""},
      {"original size one short", [](std::string& b) { b[40] = static_cast<char>(b[40] - 1); }, "SMBClientException",
       5, "Bad SMB2 TRANSFORM_HEADER original msg size."},
      {"original size one long", [](std::string& b) { b[40] = static_cast<char>(b[40] + 1); }, "SMBClientException",
       5, "Bad SMB2 TRANSFORM_HEADER original msg size."},
      {"algorithm 2", [](std::string& b) { b[46] = 2; }, "SMBClientException", 5, "Bad SMB2 enc type."},
      {"flipped ciphertext", [](std::string& b) { b[60] = static_cast<char>(b[60] ^ 1); }, "KCryptException", -2,
       nullptr},
      {"flipped tag", [](std::string& b) { b[8] = static_cast<char>(b[8] ^ 0x80); }, "KCryptException", -2, nullptr},
      {"flipped session id", [](std::string& b) { b[48] = static_cast<char>(b[48] ^ 1); }, "KCryptException", -2,
       nullptr},
      {"marker", [](std::string& b) { b[6] = 'X'; }, "SMBClientException", 2, "Bad SMB2 ProtocolId."},
      {"cut to a header", [](std::string& b) { b = smb2_testing::nbtFrame(b.substr(4, 30)); }, "NetBufException", 3,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.change(bytes);
    Smb3Packet p;
    NetBuf reply;
    smb2_testing::load(reply, bytes);
    const smb2_testing::Thrown t = smb2_testing::thrownBy([&] { p.recvCommon(reply, ENCRYPTION_KEY); });
    const std::string& cls = t.cls;
    const std::string& text = t.text;
    const int rc = t.rc;
    EXPECT_EQ(c.cls, cls);
    if (c.rc != -2) {
      EXPECT_EQ(c.rc, rc);
    }
    if (c.text) {
      EXPECT_EQ(c.text, text);
    }
    if (cls.empty()) {
      EXPECT_TRUE(p.m_mesgIsEncrypted);
      EXPECT_EQ(68u, reply.getOffset());
      uint32_t count = 0;
      p.processWrite(reply, count);
      EXPECT_EQ(4096u, count);
    } else if (cls != "KCryptException") {
      EXPECT_EQ(hexOf(bytes), hexOf(contents(reply)));  // nothing decrypted
    }
  }
  // A plain reply on an SMB 3.0 connection passes and is not encrypted.
  Smb3Packet p;
  p.m_mesgIsEncrypted = true;
  NetBuf reply;
  smb2_testing::load(reply, plain.bytes());
  p.recvCommon(reply, ENCRYPTION_KEY);
  EXPECT_FALSE(p.m_mesgIsEncrypted);
  EXPECT_EQ(68u, reply.getOffset());
}

// ---- Negotiated values ---------------------------------------------------------

TEST(Smb3PacketValues, LimitsDialectsAndEncryptionFlags) {
  std::string negotiate;
  le16(negotiate, 65);
  le16(negotiate, 3);
  le16(negotiate, 0x0300);
  le16(negotiate, 0);
  negotiate += std::string(16, 'G');
  le32(negotiate, 0x7);
  le32(negotiate, 8388608);
  le32(negotiate, 8388608);
  le32(negotiate, 8388608);
  le64(negotiate, 0);
  le64(negotiate, 0);
  le16(negotiate, 128);
  le16(negotiate, 0);
  le32(negotiate, 0);

  Smb3Packet p;
  NetBuf reply;
  smb2_testing::Reply r;
  r.body = negotiate;
  smb2_testing::load(reply, r.bytes());
  p.recvCommon(reply, "");
  std::string blob;
  p.processNegotiate(reply, blob);
  EXPECT_EQ(8388608u, p.m_maxWriteSize);
  EXPECT_EQ(65536u, p.getMaxWriteSize());
  EXPECT_EQ(65536u, p.getMaxReadSize());
  EXPECT_EQ(65536u, p.getMaxTransactSize());
  EXPECT_EQ("aes-128-cmac", p.getSigningAlgorithm());
  EXPECT_EQ(2, p.getSmbVersion());
  EXPECT_TRUE(p.isDialectSupported(0x0300));
  EXPECT_FALSE(p.isDialectSupported(0x0202));
  // 0x0202 is the other class's dialect.
  negotiate[4] = 0x02;
  negotiate[5] = 0x02;
  r.body = negotiate;
  NetBuf second;
  smb2_testing::load(second, r.bytes());
  p.recvCommon(second, "");
  EXPECT_EQ(12, codeOf<vorn::SMBClientException>([&] { p.processNegotiate(second, blob); }));

  const std::pair<uint16_t, bool> sessions[] = {{0x0000, false}, {0x0001, false}, {0x0004, true}, {0x0005, true}};
  for (const auto& s : sessions) {
    Smb3Packet q;
    smb2_testing::Reply sr;
    sr.command = 1;
    sr.sessionId = 9;
    le16(sr.body, 9);
    le16(sr.body, s.first);
    le16(sr.body, 72);
    le16(sr.body, 0);
    NetBuf buf;
    smb2_testing::load(buf, sr.bytes());
    q.recvCommon(buf, "");
    std::string b;
    uint64_t id = 0;
    q.processSessionSetup(buf, b, id);
    EXPECT_EQ(9u, id);
    EXPECT_EQ(s.first, q.m_sessionFlags);
    EXPECT_EQ(s.second, q.isSessionEncrypted());
  }
  const std::pair<uint32_t, bool> shares[] = {{0x0000, false}, {0x0030, false}, {0x8000, true}, {0x18030, true}};
  for (const auto& s : shares) {
    Smb3Packet q;
    smb2_testing::Reply tr;
    tr.command = 3;
    tr.treeId = 5;
    le16(tr.body, 16);
    le16(tr.body, 1);
    le32(tr.body, s.first);
    le32(tr.body, 0);
    le32(tr.body, 0x1F01FF);
    NetBuf buf;
    smb2_testing::load(buf, tr.bytes());
    q.recvCommon(buf, "");
    uint32_t tree = 0;
    q.processTreeConnect(buf, tree);
    EXPECT_EQ(5u, tree);
    EXPECT_EQ(s.first & 0xFFFF, q.m_shareFlags);
    EXPECT_EQ(s.second, q.isShareEncrypted());
  }
}

}  // namespace
