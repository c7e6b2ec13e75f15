// The NETLOGON client against a small domain controller written here: the
// session keys and credentials it computes are checked against OpenSSL's
// EVP calls, the stubs it writes are read back field by field.
#include "smb/rpcclient/include/netlogon.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/securechannel.h"
#include "tests/support/rpc_testing.h"

namespace {

using rpc_testing::Bytes;

const std::string MACHINE_KEY("\x31\x12\x93\x24\x05\xa6\x57\x88\x19\xfa\x6b\x3c\x4d\x2e\x7f\x80", 16);
const std::string SERVER_CHALLENGE("\xa1\xb2\xc3\xd4\xe5\xf6\x07\x18", 8);
const std::string USER_KEY("\x0f\x1e\x2d\x3c\x4b\x5a\x69\x78\x87\x96\xa5\xb4\xc3\xd2\xe1\xf0", 16);
const uint32_t CHANNEL_FLAGS = 0x4017FFFF;
const uint32_t AES = 0x01000000;
const uint32_t STRONG = 0x00004000;

// ---- The reference, on OpenSSL alone.

void loadProviders() {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)standard;
}

std::string evpMac(const char* digest, const std::string& key, const std::string& data) {
  unsigned char out[64];
  size_t n = 0;
  EXPECT_NE(nullptr, EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, sizeof out, &n));
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string evpMd5(const std::string& data) {
  unsigned char out[16];
  unsigned int n = 0;
  EXPECT_EQ(1, EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr));
  return std::string(reinterpret_cast<char*>(out), n);
}

// One pass of a cipher without padding: "DES-ECB", "AES-128-CFB8" (zero
// vector) or "RC4".
std::string evpCipher(const char* name, const std::string& key, const std::string& data, bool encrypt) {
  loadProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EXPECT_NE(nullptr, cipher);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const unsigned char iv[16] = {};
  EXPECT_EQ(1, EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr));
  EXPECT_EQ(1, EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())));
  EXPECT_EQ(1, EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv,
                                  encrypt ? 1 : 0, nullptr));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(data.size() + 32, '\0');
  int n = 0;
  int tail = 0;
  EXPECT_EQ(1, EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
  EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &tail));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// DES-ECB under seven key bytes spread to eight (the low bit of each is the
// unused parity bit).
std::string des7(const std::string& key7, const std::string& block) {
  const auto* b = reinterpret_cast<const unsigned char*>(key7.data());
  unsigned char k[8] = {static_cast<unsigned char>(b[0] >> 1),
                        static_cast<unsigned char>(((b[0] & 0x01) << 6) | (b[1] >> 2)),
                        static_cast<unsigned char>(((b[1] & 0x03) << 5) | (b[2] >> 3)),
                        static_cast<unsigned char>(((b[2] & 0x07) << 4) | (b[3] >> 4)),
                        static_cast<unsigned char>(((b[3] & 0x0F) << 3) | (b[4] >> 5)),
                        static_cast<unsigned char>(((b[4] & 0x1F) << 2) | (b[5] >> 6)),
                        static_cast<unsigned char>(((b[5] & 0x3F) << 1) | (b[6] >> 7)),
                        static_cast<unsigned char>(b[6] & 0x7F)};
  for (unsigned char& c : k) c = static_cast<unsigned char>(c << 1);
  return evpCipher("DES-ECB", std::string(reinterpret_cast<char*>(k), 8), block, true);
}

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | (uint32_t(uint8_t(s[at + 1])) << 8) | (uint32_t(uint8_t(s[at + 2])) << 16) |
         (uint32_t(uint8_t(s[at + 3])) << 24);
}
std::string le32Text(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string refSessionKey(const std::string& cc, const std::string& sc, uint32_t flags) {
  if (flags & AES) return evpMac("SHA256", MACHINE_KEY, cc + sc).substr(0, 16);
  if (flags & STRONG) return evpMac("MD5", MACHINE_KEY, evpMd5(std::string(4, '\0') + cc + sc));
  const std::string sum = le32Text(le32(cc, 0) + le32(sc, 0)) + le32Text(le32(cc, 4) + le32(sc, 4));
  return des7(MACHINE_KEY.substr(9, 7), des7(MACHINE_KEY.substr(0, 7), sum)) + std::string(8, '\0');
}

std::string refCredential(const std::string& key, uint32_t flags, const std::string& value) {
  if (flags & AES) return evpCipher("AES-128-CFB8", key, value, true);
  return des7(key.substr(7, 7), des7(key.substr(0, 7), value));
}

// ---- Reading the client's stubs.

struct StubReader {
  explicit StubReader(const Bytes& b) : bytes(b) {}
  uint32_t u32() {
    const uint32_t v = rpc_testing::get32(bytes, at);
    at += 4;
    return v;
  }
  uint16_t u16() {
    const uint16_t v = rpc_testing::get16(bytes, at);
    at += 2;
    return v;
  }
  std::string raw(size_t n) {
    const std::string s(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    at += n;
    return s;
  }
  // A conformant varying UTF-16 array of ASCII text (a 0 unit ends it).
  std::string array(bool padded) {
    u32();
    u32();
    const uint32_t n = u32();
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
      const uint16_t c = u16();
      if (c) s += static_cast<char>(c);
    }
    if (padded) pad();
    return s;
  }
  void pad() { at = (at + 3) & ~size_t(3); }
  const Bytes& bytes;
  size_t at = 0;
};

// ---- The domain controller.

class FakeDc : public vorn::RPCTransport {
 public:
  struct Call {
    uint16_t opnum;
    Bytes stub;
  };

  void connect() override {}
  void connectTo(const char*, uint16_t) override {}
  void close() override {}
  void send(vorn::NetBuf&) override {}
  void receive(vorn::NetBuf&) override {}
  int getProtocolId() override { return 99; }
  std::string getName() override { return "fake dc"; }

  void transact(vorn::NetBuf& request, vorn::NetBuf& response, uint16_t) override {
    const Bytes pdu(request.getStart(), request.getStart() + request.getLength());
    const uint16_t opnum = rpc_testing::get16(pdu, 22);
    const Bytes stub(pdu.begin() + 24, pdu.end());
    calls.push_back({opnum, stub});
    std::string answer = answerTo(opnum, stub);
    rpc_testing::Head head;
    head.callId = rpc_testing::get32(pdu, 12);
    const Bytes out = rpc_testing::response(Bytes(answer.begin(), answer.end()), static_cast<uint32_t>(answer.size()),
                                            head);
    const uint32_t at = response.getOffset();
    response.putBytes(out.data(), out.size());
    response.setCursor(at);
  }

  // How the DC behaves.
  int refuse = 0;              // answers 0xC0000022 to this many authenticate calls
  bool forgeReturn = false;    // a wrong return authenticator
  bool zeroUserKey = false;    // an all-zero user session key
  uint32_t logonStatus = 0;
  std::string genericData = "PAC-OK";

  std::vector<Call> calls;
  std::string clientChallenge;
  std::string sessionKey;
  std::string stored;  // the server's copy of the stored credential
  uint32_t flags = 0;
  uint32_t lastTimestamp = 0;

 private:
  std::string answerTo(uint16_t opnum, const Bytes& stub) {
    StubReader r(stub);
    if (opnum == 4) {
      clientChallenge = std::string(stub.end() - 8, stub.end());
      return SERVER_CHALLENGE + le32Text(0);
    }
    if (opnum == 26 || opnum == 15) {
      r.u32();
      r.array(true);
      r.array(false);
      r.u16();
      r.pad();
      r.array(false);
      const std::string credential = r.raw(8);
      r.pad();
      flags = r.u32();
      const std::string rid = opnum == 26 ? le32Text(1105) : std::string();
      if (refuse > 0) {
        --refuse;
        return std::string(8, '\0') + le32Text(flags & ~AES) + rid + le32Text(0xC0000022);
      }
      sessionKey = refSessionKey(clientChallenge, SERVER_CHALLENGE, flags);
      if (credential != refCredential(sessionKey, flags, clientChallenge))
        return std::string(8, '\0') + le32Text(flags) + rid + le32Text(0xC0000022);
      stored = credential;
      return refCredential(sessionKey, flags, SERVER_CHALLENGE) + le32Text(flags) + rid + le32Text(0);
    }
    if (opnum == 2 || opnum == 39) {
      r.u32();
      r.array(true);
      r.u32();
      r.array(true);
      std::string answer;
      if (opnum == 2) {
        r.u32();
        const std::string credential = r.raw(8);
        lastTimestamp = r.u32();
        r.u32();
        r.raw(12);
        std::string value = stored;
        value.replace(0, 4, le32Text(le32(stored, 0) + lastTimestamp));
        if (credential != refCredential(sessionKey, flags, value)) return std::string(16, '\0') + le32Text(0xC0000022);
        stored.replace(0, 4, le32Text(le32(stored, 0) + lastTimestamp + 1));
        std::string back = refCredential(sessionKey, flags, stored);
        if (forgeReturn) back[0] = static_cast<char>(back[0] ^ 1);
        answer = le32Text(0x00020000) + back + le32Text(0);
      }
      r.u16();
      const uint16_t level = r.u16();
      if (level == 4) {
        // Generic validation: level 5, pointer, length, data pointer, data.
        std::string v = std::string("\x05\x00\x00\x00", 4) + le32Text(0x00020004) +
                        le32Text(static_cast<uint32_t>(genericData.size())) + le32Text(0x00020008) +
                        le32Text(static_cast<uint32_t>(genericData.size())) + genericData;
        v += '\x01';
        while (v.size() % 4) v += '\0';
        if (opnum == 39) v += le32Text(0);
        return answer + v + le32Text(logonStatus);
      }
      // SAM_INFO2 by its user session key at offset 120.
      std::string v = std::string("\x03\x00\x00\x00", 4) + le32Text(0x00020004) + std::string(120, '\x11');
      std::string key = zeroUserKey ? std::string(16, '\0') : USER_KEY;
      key = (flags & AES) ? evpCipher("AES-128-CFB8", sessionKey, key, true) : evpCipher("RC4", sessionKey, key, true);
      v += key + std::string(60, '\x22') + std::string("\x01\x00\x00\x00", 4);
      return answer + v + le32Text(logonStatus);
    }
    return le32Text(0xC0000002);
  }
};

struct Client {
  boost::shared_ptr<FakeDc> dc{new FakeDc};
  vorn::NetLogon client{dc};
};

int codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const vorn::RPCException& e) {
    return e.rc();
  }
  return 0;
}

// ---- The cases.

TEST(NetLogonKeys, ThreeVariantsAndTheCarryFreeSum) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::string cc;
    std::string sc;
  };
  const Case cases[] = {
      {"AES", CHANNEL_FLAGS | AES, "\x01\x02\x03\x04\x05\x06\x07\x08", SERVER_CHALLENGE},
      {"strong keys", CHANNEL_FLAGS, "\x01\x02\x03\x04\x05\x06\x07\x08", SERVER_CHALLENGE},
      {"DES", 0x000001FF, "\x01\x02\x03\x04\x05\x06\x07\x08", SERVER_CHALLENGE},
      // The low words overflow into nothing: 0xFFFFFFFF + 1 gives 0 and the
      // high words keep their own sum.
      {"DES carry-free", 0x000001FF, std::string("\xff\xff\xff\xff\x10\x00\x00\x00", 8),
       std::string("\x01\x00\x00\x00\x20\x00\x00\x00", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = vorn::NetLogon::sessionKeyOf(MACHINE_KEY, reinterpret_cast<const uint8_t*>(c.cc.data()),
                                                         reinterpret_cast<const uint8_t*>(c.sc.data()), c.flags);
    EXPECT_EQ(key, refSessionKey(c.cc, c.sc, c.flags));
    ASSERT_EQ(key.size(), 16u);
    if (!(c.flags & (AES | STRONG))) EXPECT_EQ(key.substr(8), std::string(8, '\0'));
    uint8_t out[8];
    vorn::NetLogon::credentialOf(key, c.flags, reinterpret_cast<const uint8_t*>(c.cc.data()), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), refCredential(key, c.flags, c.cc));
  }
  // The carry-free sum itself: DES of 00000000 30000000 under the halves.
  const std::string sum("\x00\x00\x00\x00\x30\x00\x00\x00", 8);
  EXPECT_EQ(vorn::NetLogon::sessionKeyOf(MACHINE_KEY, reinterpret_cast<const uint8_t*>(cases[3].cc.data()),
                                         reinterpret_cast<const uint8_t*>(cases[3].sc.data()), 0x1FF)
                .substr(0, 8),
            des7(MACHINE_KEY.substr(9, 7), des7(MACHINE_KEY.substr(0, 7), sum)));
}

TEST(NetLogon, ChallengeAndAuthenticate3Stubs) {
  Client c;
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  c.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, true);
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_TRUE(c.client.channelOpen);
  EXPECT_EQ(c.client.logonServer, "\\\\DC1");
  EXPECT_EQ(c.client.accountName, "WS1$");
  EXPECT_EQ(c.client.workstationName, "\\\\WS1");
  EXPECT_EQ(c.client.getLogonServer(), "\\\\DC1");
  EXPECT_EQ(c.client.getStateText(), "open");
  ASSERT_EQ(c.dc->calls.size(), 2u);
  EXPECT_EQ(c.dc->calls[0].opnum, 4);
  StubReader challenge(c.dc->calls[0].stub);
  EXPECT_EQ(challenge.u32(), 0x0014FCF8u);
  EXPECT_EQ(challenge.array(true), "\\\\DC1");
  EXPECT_EQ(challenge.array(false), "WS1");
  EXPECT_EQ(challenge.raw(8), std::string(reinterpret_cast<char*>(c.client.clientChallenge), 8));
  EXPECT_EQ(challenge.at, c.dc->calls[0].stub.size());
  EXPECT_EQ(c.dc->calls[1].opnum, 26);
  EXPECT_EQ(c.dc->flags, CHANNEL_FLAGS | AES);
  EXPECT_EQ(c.client.negotiateFlags, CHANNEL_FLAGS | AES);
  EXPECT_EQ(std::string(c.client.sessionKey.data(), 16), c.dc->sessionKey);
  EXPECT_GE(c.client.sequence, before);
  EXPECT_LE(c.client.sequence, after);
  // Authenticate2 when asked.
  Client old;
  old.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, false);
  EXPECT_EQ(old.dc->calls.back().opnum, 15);
}

TEST(NetLogon, AuthenticatorChainOverSamLogon) {
  Client c;
  c.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, true);
  const uint32_t t = c.client.sequence;
  const uint32_t word = le32(std::string(reinterpret_cast<char*>(c.client.storedCredential), 8), 0);
  std::string key;
  std::string validation;
  EXPECT_EQ(c.client.samLogonNetworkLogon("alice", "SAMDOM", "12345678", std::string(24, 'r'), 0x820, key,
                                          validation),
            0u);
  EXPECT_EQ(c.dc->lastTimestamp, t + 2);
  EXPECT_EQ(le32(std::string(reinterpret_cast<char*>(c.client.storedCredential), 8), 0), word + t + 3);
  EXPECT_EQ(key, USER_KEY);
  ASSERT_GE(validation.size(), 160u);
  EXPECT_EQ(validation.substr(0, 4), le32Text(0x00020000));  // the return authenticator first
  EXPECT_EQ(c.dc->calls.back().opnum, 2);
  // The network logon's reserved field: eight 0x55 bytes behind the
  // parameter control.
  const Bytes& stub = c.dc->calls.back().stub;
  const std::string text(stub.begin(), stub.end());
  const size_t control = text.find(le32Text(0x820));
  ASSERT_NE(control, std::string::npos);
  EXPECT_EQ(text.substr(control + 4, 8), std::string(8, '\x55'));
  // A second logon on the chain, then a DC whose return authenticator is wrong.
  EXPECT_EQ(c.client.samLogonNetworkLogon("alice", "SAMDOM", "12345678", std::string(24, 'r'), 0, key, validation),
            0u);
  EXPECT_EQ(c.dc->lastTimestamp, t + 4);
  c.dc->forgeReturn = true;
  EXPECT_EQ(c.client.samLogonNetworkLogon("alice", "SAMDOM", "12345678", std::string(24, 'r'), 0, key, validation),
            0xC0000022u);
}

TEST(NetLogon, RetryWithoutAesOnceThenTrustFailure) {
  struct Case {
    int refusals;
    size_t authenticateCalls;
    int code;
  };
  for (const Case& k : {Case{1, 2, 0}, Case{2, 2, static_cast<int>(0xC000018D)}}) {
    SCOPED_TRACE(k.refusals);
    Client c;
    c.dc->refuse = k.refusals;
    EXPECT_EQ(codeOf([&] { c.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, true); }), k.code);
    size_t authenticates = 0;
    for (const FakeDc::Call& call : c.dc->calls) authenticates += call.opnum == 26;
    EXPECT_EQ(authenticates, k.authenticateCalls);
    EXPECT_EQ(rpc_testing::get32(c.dc->calls.back().stub, c.dc->calls.back().stub.size() - 4), CHANNEL_FLAGS);
    if (k.code == 0) {
      // The strong-key variant carries the chain now.
      std::string key;
      std::string validation;
      EXPECT_EQ(c.client.samLogonNetworkLogon("alice", "SAMDOM", "12345678", std::string(24, 'r'), 0, key,
                                              validation),
                0u);
      EXPECT_EQ(key, USER_KEY);
    }
  }
}

TEST(NetLogon, RefusedBeforeSendingAndTheZeroUserKey) {
  Client c;
  c.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, true);
  const size_t sent = c.dc->calls.size();
  std::string key;
  std::string data;
  const std::function<void()> refused[] = {
      [&] { c.client.samLogonNetworkLogon("alice", "D", "1234567", std::string(24, 'r'), 0, key, data); },
      [&] { c.client.samLogonNetworkLogon("alice", "D", "12345678", std::string(23, 'r'), 0, key, data); },
      [&] { c.client.samLogonGenericInfo("kerberos", "D", "x", data); },
  };
  for (const auto& f : refused) EXPECT_EQ(codeOf(f), static_cast<int>(0xC000000D));
  EXPECT_EQ(c.dc->calls.size(), sent);
  c.dc->zeroUserKey = true;
  EXPECT_EQ(c.client.samLogonNetworkLogon("alice", "D", "12345678", std::string(24, 'r'), 0, key, data),
            0xC0000202u);
}

TEST(NetLogon, GenericLogonReadsTheValidationData) {
  Client c;
  c.client.logon("DC1", "WS1", MACHINE_KEY, CHANNEL_FLAGS, true);
  std::string data = "old";
  EXPECT_EQ(c.client.samLogonGenericInfo("Kerberos", "SAMDOM", "request", data), 0u);
  EXPECT_EQ(data, "PAC-OK");
  // The generic logon's reserved field is zero: level 4 twice, the data
  // pointer, the domain header, parameter control 0, then eight zero bytes.
  const Bytes& stub = c.dc->calls.back().stub;
  StubReader r(stub);
  r.u32();
  r.array(true);
  r.u32();
  r.array(true);
  r.raw(4 + 12 + 4 + 12);
  EXPECT_EQ(r.u16(), 4);
  EXPECT_EQ(r.u16(), 4);
  r.u32();
  r.raw(8);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.raw(8), std::string(8, '\0'));
  // A failing status leaves the data as it was.
  c.dc->logonStatus = 0xC000006D;
  EXPECT_EQ(c.client.samLogonGenericInfo("WDigest", "SAMDOM", "request", data), 0xC000006Du);
  EXPECT_EQ(data, "PAC-OK");
  // Encrypted data is the AES-CFB8 of the bytes under the session key.
  EXPECT_EQ(c.client.encryptGenericData("secret"), evpCipher("AES-128-CFB8", c.dc->sessionKey, "secret", true));
}

TEST(SecureChannel, CloseOfAChannelNeverOpenedTouchesNothing) {
  boost::shared_ptr<FakeDc> dc(new FakeDc);
  vorn::SecureChannel channel(boost::shared_ptr<vorn::SMBClient>(), dc);
  EXPECT_FALSE(channel.isPipeOpen());
  channel.close();
  EXPECT_TRUE(dc->calls.empty());
  EXPECT_TRUE(channel.getSessKey().empty());
}

}  // namespace
