// The NETLOGON secure-channel provider against a reference computed here
// with OpenSSL's EVP calls: signatures, sequence numbers, sealing in both
// variants and both levels, the bind verifier and the verifier checks.
#include "smb/rpcclient/include/rpcsecchannel.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/properties.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "tests/support/evp_testing.h"
#include "tests/support/testenv.h"

namespace {

const uint32_t AES_FLAGS = 0x612FFFFF;  // with 0x01000000
const uint32_t RC4_FLAGS = 0x600FFFFF;  // without it
const std::string SESSION_KEY("\x10\x21\x32\x43\x54\x65\x76\x87\x98\xa9\xba\xcb\xdc\xed\xfe\x0f", 16);

std::string expectedText(const char* text, int code) {
  return std::string(text) + ": " + vorn::WinErrorToString(code);
}

// ---- The reference, on OpenSSL alone.

using evp_testing::evpMac;
using evp_testing::evpMd5;

// RC4 or AES-128-CFB8 (iv given) over data.
std::string evpCipher(bool aes, const std::string& key, const std::string& iv, const std::string& data, bool enc) {
  return evp_testing::evpCipher(aes ? "AES-128-CFB8" : "RC4", key, aes ? iv : std::string(), data, enc);
}

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// One side of the secure channel as the protocol describes it.
struct Reference {
  bool aes;
  bool sealed;  // level 6

  std::string head() const {
    return le16(aes ? 0x0013 : 0x0077) + le16(sealed ? (aes ? 0x001A : 0x007A) : 0xFFFF) + le16(0xFFFF) + le16(0);
  }
  std::string checksum(const std::string& confounder, const std::string& data) const {
    const std::string covered = head() + (sealed ? confounder : std::string()) + data;
    if (aes) return evpMac("SHA256", SESSION_KEY, covered);
    return evpMac("MD5", SESSION_KEY, evpMd5(std::string(4, '\0') + covered));
  }
  std::string sealKey(const std::string& seq) const {
    std::string x = SESSION_KEY;
    for (char& c : x) c = static_cast<char>(c ^ 0xF0);
    if (aes) return x;
    return evpMac("MD5", evpMac("MD5", x, std::string(4, '\0')), seq);
  }
  std::string seqCipher(const std::string& seq, const std::string& checksum8, bool enc) const {
    if (aes) return evpCipher(true, SESSION_KEY, checksum8 + checksum8, seq, enc);
    return evpCipher(false, evpMac("MD5", evpMac("MD5", SESSION_KEY, std::string(4, '\0')), checksum8), "", seq, enc);
  }
  // The sealed confounder and data, one cipher stream (AES) or two fresh
  // RC4 streams.
  std::string seal(const std::string& seq, const std::string& confounder, const std::string& data, bool enc) const {
    if (!sealed) return confounder + data;
    if (aes) {
      if (enc) return evpCipher(true, sealKey(seq), seq + seq, confounder + data, true);
      const std::string c = evpCipher(true, sealKey(seq), seq + seq, confounder, false);
      return c + evpCipher(true, sealKey(seq), seq + confounder, data, false);
    }
    return evpCipher(false, sealKey(seq), "", confounder, enc) + evpCipher(false, sealKey(seq), "", data, enc);
  }
  size_t size() const { return aes ? 56 : 32; }
};

const std::string OUT_SEQ0("\x00\x00\x00\x00\x80\x00\x00\x00", 8);
const std::string IN_SEQ1("\x00\x00\x00\x01\x00\x00\x00\x00", 8);

// A request or response PDU with this stub and no verifier.
void buildPdu(vorn::NetBuf& pdu, uint8_t type, const std::string& stub) {
  pdu.reset();
  pdu.putUint8(5);
  pdu.putUint8(0);
  pdu.putUint8(type);
  pdu.putUint8(3);
  pdu.putUint32(0x10);
  pdu.putUint16(static_cast<uint16_t>(24 + stub.size()));
  pdu.putUint16(0);
  pdu.putUint32(2);  // call id
  pdu.putUint32(static_cast<uint32_t>(stub.size()));
  pdu.putUint16(0);
  pdu.putUint16(4);
  pdu.putBytes(stub.data(), stub.size());
  pdu.setCursor(0);
}

std::string bytes(const vorn::NetBuf& b, size_t from, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.getStart()) + from, n);
}

struct Variant {
  const char* name;
  uint32_t flags;
  const char* level;  // "kelvard.netlogon.packet.security.level.schannel"
  bool aes;
  bool sealed;
};

const Variant VARIANTS[] = {
    {"rc4 level 6", RC4_FLAGS, "", false, true},
    {"rc4 level 5", RC4_FLAGS, "5", false, false},
    {"aes level 6", AES_FLAGS, "6", true, true},
    {"aes level 5", AES_FLAGS, "5", true, false},
};

class RpcSecChannelTest : public ::testing::Test {
 protected:
  void TearDown() override { vorn::Props()->erase(vorn::PN::NETLOGON_PKT_SEC_LEVEL_SCHANNEL); }
  void setLevel(const char* level) { vorn::Props()->setProperty(vorn::PN::NETLOGON_PKT_SEC_LEVEL_SCHANNEL, level); }
};

TEST_F(RpcSecChannelTest, RequestsCarryTheReferenceSignatureAndSeal) {
  const std::string stub = "thirteen byte";  // padded by 3
  for (const Variant& v : VARIANTS) {
    SCOPED_TRACE(v.name);
    setLevel(v.level);
    vorn::RpcSecChannel channel("corp", "ws1", SESSION_KEY, v.flags);
    const Reference ref{v.aes, v.sealed};
    EXPECT_EQ(ref.size(), channel.signatureSize());
    EXPECT_EQ(v.sealed ? 6 : 5, channel.getAuthLevel());
    vorn::NetBuf pdu;
    buildPdu(pdu, 0, stub);
    channel.encode(pdu);
    ASSERT_EQ(0u, pdu.getOffset());
    const size_t padded = 24 + 16;
    ASSERT_EQ(padded + 8 + ref.size(), pdu.getLength());
    EXPECT_EQ(pdu.getLength(), pdu.getUint16At(8));
    EXPECT_EQ(ref.size(), pdu.getUint16At(10));
    EXPECT_EQ(std::string("\x44\x06\x03\x00\x01\x00\x00\x00", 8).replace(1, 1, 1, v.sealed ? 6 : 5),
              bytes(pdu, padded, 8));
    const std::string sig = bytes(pdu, padded + 8, ref.size());
    EXPECT_EQ(ref.head(), sig.substr(0, 8));
    const std::string checksum8 = sig.substr(16, 8);
    EXPECT_EQ(OUT_SEQ0, ref.seqCipher(sig.substr(8, 8), checksum8, false));
    const std::string plain = ref.seal(OUT_SEQ0, sig.substr(24, 8), bytes(pdu, 24, 16), false);
    const std::string confounder = plain.substr(0, 8);
    EXPECT_EQ(stub, plain.substr(8, stub.size()));
    if (!v.sealed) {
      EXPECT_EQ(std::string(8, '\0'), confounder);
      EXPECT_EQ(stub, bytes(pdu, 24, stub.size())) << "integrity only leaves the stub in clear";
    }
    EXPECT_EQ(ref.checksum(confounder, plain.substr(8)).substr(0, 8), checksum8);
    EXPECT_EQ(std::string(ref.size() - 32, '\0'), sig.substr(32));
    EXPECT_EQ(1u, channel.getSeqCounter());
  }
}

// The server's answer to the first request, sealed by the reference with
// counter 1; sig receives the signature written.
void referenceResponse(vorn::NetBuf& pdu, const Reference& ref, const std::string& stub, uint8_t level,
                       const std::string& confounder) {
  const std::string padded = stub + std::string((8 - stub.size() % 8) % 8, '\0');
  const std::string checksum = ref.checksum(confounder, padded);
  const std::string sealed = ref.seal(IN_SEQ1, confounder, padded, true);
  std::string sig = ref.head() + ref.seqCipher(IN_SEQ1, checksum.substr(0, 8), true) + checksum.substr(0, 8) +
                    sealed.substr(0, 8);
  sig.resize(ref.size(), '\0');
  buildPdu(pdu, 2, sealed.substr(8));
  pdu.setCursor(static_cast<uint32_t>(pdu.getLength()));
  pdu.putUint8(68);
  pdu.putUint8(level);
  pdu.putUint8(static_cast<uint8_t>(padded.size() - stub.size()));
  pdu.putUint8(0);
  pdu.putUint32(1);
  pdu.putBytes(sig.data(), sig.size());
  pdu.putUint16At(static_cast<uint16_t>(pdu.getLength()), 8);
  pdu.putUint16At(static_cast<uint16_t>(sig.size()), 10);
  pdu.setCursor(0);
}

TEST_F(RpcSecChannelTest, ResponsesSealedByTheReferenceComeBackPlain) {
  const std::string stub = "an answer of 21 bytes";
  for (const Variant& v : VARIANTS) {
    SCOPED_TRACE(v.name);
    setLevel(v.level);
    vorn::RpcSecChannel channel("corp", "ws1", SESSION_KEY, v.flags);
    const Reference ref{v.aes, v.sealed};
    vorn::NetBuf request;
    buildPdu(request, 0, "x");
    channel.encode(request);
    vorn::NetBuf pdu;
    referenceResponse(pdu, ref, stub, v.sealed ? 6 : 5, v.sealed ? "confound" : std::string(8, '\0'));
    channel.decode(pdu);
    EXPECT_EQ(0u, pdu.getOffset());
    ASSERT_EQ(24 + stub.size(), pdu.getLength());
    EXPECT_EQ(stub, bytes(pdu, 24, stub.size()));
    EXPECT_EQ(24 + stub.size(), pdu.getUint16At(8));
    EXPECT_EQ(0, pdu.getUint16At(10));
    EXPECT_EQ(2u, channel.getSeqCounter());
  }
}

TEST_F(RpcSecChannelTest, DamagedResponsesAreRefused) {
  const int SEC = 1783;
  struct Case {
    const char* name;
    const Variant* variant;
    size_t offsetFromSignature;  // byte flipped, or SIZE_MAX
    int authLength;              // replaces the field when >= 0
    int pad;                     // replaces auth_pad_length when >= 0
    const char* text;
    bool counted;
  } const cases[] = {
      {"checksum", &VARIANTS[0], 17, -1, -1, "Packet Signatures and/or checksum did not match", true},
      {"aes checksum", &VARIANTS[2], 20, -1, -1, "Packet Signatures and/or checksum did not match", true},
      {"sequence", &VARIANTS[2], 9, -1, -1, "Packet Signatures and/or checksum did not match", true},
      {"confounder, integrity only", &VARIANTS[1], 25, -1, -1, nullptr, true},
      {"padding 40 of 32", &VARIANTS[0], SIZE_MAX, -1, 40, "Bad Authentication Padding: (0x28)", true},
      {"short signature", &VARIANTS[0], SIZE_MAX, 16, -1, "Bad Authentication Length: (0x10)", false},
      {"signature past the PDU", &VARIANTS[2], SIZE_MAX, 0x400, -1, "Bad Authentication Length: (0x400)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLevel(c.variant->level);
    vorn::RpcSecChannel channel("corp", "ws1", SESSION_KEY, c.variant->flags);
    const Reference ref{c.variant->aes, c.variant->sealed};
    vorn::NetBuf pdu;
    referenceResponse(pdu, ref, "sixteen byte stu", c.variant->sealed ? 6 : 5,
                      c.variant->sealed ? "confound" : std::string(8, '\0'));
    // The client's first request used counter 0.
    vorn::NetBuf request;
    buildPdu(request, 0, "x");
    channel.encode(request);
    const size_t signature = pdu.getLength() - ref.size();
    if (c.offsetFromSignature != SIZE_MAX) pdu.getStart()[signature + c.offsetFromSignature] ^= 0x01;
    if (c.authLength >= 0) pdu.putUint16At(static_cast<uint16_t>(c.authLength), 10);
    if (c.pad >= 0) pdu.putUint8At(static_cast<uint8_t>(c.pad), static_cast<uint32_t>(signature - 6));
    pdu.setCursor(0);
    const std::string before = bytes(pdu, 0, pdu.getLength());
    if (c.text == nullptr) {
      EXPECT_NO_THROW(channel.decode(pdu));
    } else {
      EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>([&] { channel.decode(pdu); }, expectedText(c.text, SEC),
                                                            SEC));
    }
    EXPECT_EQ(c.counted ? 2u : 1u, channel.getSeqCounter());
    if (!c.counted) {
      EXPECT_EQ(before, bytes(pdu, 0, pdu.getLength())) << "refused before a byte changed";
    }
  }
}

TEST_F(RpcSecChannelTest, BindsOnceWithTheNegotiateMessage) {
  vorn::RpcSecChannel channel("corp", "ws1", SESSION_KEY, RC4_FLAGS);
  EXPECT_EQ(68u, channel.getAuthType());
  EXPECT_EQ("NetLogon (aka SChannel)", channel.name());
  EXPECT_EQ(24u, channel.pad(17));
  EXPECT_EQ(16u, channel.authTokenSize());
  vorn::NetBuf buffer;
  EXPECT_EQ(RPCSEC_BIND_SEND_BIND, channel.initBindContext(buffer));
  EXPECT_EQ(0u, buffer.getOffset());
  EXPECT_EQ(std::string("\x44\x06\x00\x00\x01\x00\x00\x00"
                        "\x00\x00\x00\x00\x03\x00\x00\x00"
                        "corp\0WS1\0",
                        25),
            bytes(buffer, 0, buffer.getLength()));
  EXPECT_EQ(RPCSEC_BIND_DONE, channel.initBindContext(buffer));
  const int protocol = static_cast<int>(0x8001FFFF);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>([&] { channel.initBindContext(buffer); },
                                                        expectedText("Unexpected bind request", protocol), protocol));
}

TEST_F(RpcSecChannelTest, OtherPacketTypesPassUnchanged) {
  vorn::RpcSecChannel channel("corp", "ws1", SESSION_KEY, AES_FLAGS);
  vorn::NetBuf pdu;
  buildPdu(pdu, 2, "response");
  channel.encode(pdu);
  EXPECT_EQ(32u, pdu.getLength());
  buildPdu(pdu, 0, "request!");
  channel.decode(pdu);
  EXPECT_EQ(32u, pdu.getLength());
  EXPECT_EQ(0u, channel.getSeqCounter());
}

TEST(Aes128Cfb8, MatchesTheReferenceInOneStreamOrTwo) {
  const std::string key = SESSION_KEY;
  const std::string iv("0123456789abcdef", 16);
  const std::string plain = "nineteen bytes long";
  for (const bool withIv : {true, false}) {
    std::string data = plain;
    vorn::aes128Cfb8(reinterpret_cast<unsigned char*>(&data[0]), data.size(),
                     reinterpret_cast<const unsigned char*>(key.data()),
                     withIv ? reinterpret_cast<const unsigned char*>(iv.data()) : nullptr, true);
    EXPECT_EQ(evpCipher(true, key, withIv ? iv : std::string(16, '\0'), plain, true), data);
    vorn::aes128Cfb8(reinterpret_cast<unsigned char*>(&data[0]), data.size(),
                     reinterpret_cast<const unsigned char*>(key.data()),
                     withIv ? reinterpret_cast<const unsigned char*>(iv.data()) : nullptr, false);
    EXPECT_EQ(plain, data);
  }
  // Eight bytes, then the rest under the IV that ends with their cipher text.
  std::string first = plain.substr(0, 8);
  vorn::aes128Cfb8(reinterpret_cast<unsigned char*>(&first[0]), 8, reinterpret_cast<const unsigned char*>(key.data()),
                   reinterpret_cast<const unsigned char*>(iv.data()), true);
  const std::string iv2 = iv.substr(8) + first;
  std::string rest = plain.substr(8);
  vorn::aes128Cfb8(reinterpret_cast<unsigned char*>(&rest[0]), rest.size(),
                   reinterpret_cast<const unsigned char*>(key.data()),
                   reinterpret_cast<const unsigned char*>(iv2.data()), true);
  EXPECT_EQ(evpCipher(true, key, iv, plain, true), first + rest);
}

}  // namespace
