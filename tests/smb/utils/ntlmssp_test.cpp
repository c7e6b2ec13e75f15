// The NTLM security support provider without a server: the messages byte for
// byte (and as python3-samba's NDR reads them), the published NTLMv1 and
// NTLMv2 values, the test-mode keys, sealing, the refusal of bad and cut
// messages, and the trace dump of the AUTHENTICATE message.
#include "smb/utils/include/ntlmssp.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/netbuf.h"
#include "support/log_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

using wire_testing::hexOf;
using wire_testing::unhex;

namespace {

const uint32_t ESS = NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY;

vorn::MlockString secret(const std::string& s) { return vorn::MlockString(s.data(), s.size()); }
std::string plain(const vorn::MlockString& s) { return std::string(s.data(), s.size()); }

// A CHALLENGE message as a server writes it: no target name, the given
// flags, challenge and target info, a zero Version.
std::string challengeMessage(uint32_t flags, const std::string& challenge, const std::string& targetInfo) {
  vorn::NetBuf b;
  b.putBytes("NTLMSSP", 8);
  b.putUint32(2);
  b.putUint16(0);
  b.putUint16(0);
  b.putUint32(56);
  b.putUint32(flags);
  b.putBytes(challenge.data(), 8);
  b.fill(0, 8);
  b.putUint16(static_cast<uint16_t>(targetInfo.size()));
  b.putUint16(static_cast<uint16_t>(targetInfo.size()));
  b.putUint32(56);
  b.fill(0, 8);
  b.putString(targetInfo, false);
  return std::string(reinterpret_cast<const char*>(b.getStart()), b.getLength());
}

// The payload of the security buffer at offset at of a message.
std::string field(const std::string& message, size_t at) {
  const uint16_t n = vorn::getLE16(message.data() + at);
  const uint32_t offset = vorn::getLE32(message.data() + at + 4);
  return message.substr(offset, n);
}

// An ASCII text as UTF-16LE.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// What /usr/bin/python3 prints for the script (with the messages in hex as
// its arguments).
std::string python(const std::string& script, const std::vector<std::string>& args) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("x.py"), script);
  std::string command = "/usr/bin/python3 " + dir.file("x.py");
  for (const std::string& a : args) command += " " + hexOf(a);
  return vorn_test::commandOutput(command + " 2>&1");
}

// ---- NEGOTIATE ------------------------------------------------------------------

struct NegotiateCase {
  const char* name;
  const char* domain;
  const char* workstation;
  uint32_t flags;
  const char* bytes;  // the whole message in hex
};

TEST(NtlmSSPMessages, NegotiateBytes) {
  const NegotiateCase cases[] = {
      // Both names empty: 32 bytes, both offsets 0.
      {"empty", "", "", NTLMSSP_DEFAULT_FLAGS,
       "4e544c4d53535000 01000000 97b208e0 0000000000000000 0000000000000000"},
      // An odd domain: the workstation starts at 32 + 3 + 1; the domain is
      // upper-cased, the skipped byte is not written.
      {"odd", "dom", "ws1", NTLMSSP_RPC_FLAGS,
       "4e544c4d53535000 01000000 35020860 0300030020000000 0300030024000000 444f4d 00 777331"},
      {"rpc", "samdom", "WS1", NTLMSSP_RPC_FLAGS,
       "4e544c4d53535000 01000000 35020860 0600060020000000 0300030026000000 53414d444f4d 575331"},
      // The workstation alone: the domain's offset is 0, the workstation's 32.
      {"workstation", "", "WS1", NTLMSSP_DEFAULT_FLAGS,
       "4e544c4d53535000 01000000 97b208e0 0000000000000000 0300030020000000 575331"},
  };
  for (const NegotiateCase& c : cases) {
    SCOPED_TRACE(c.name);
    NtlmSSP ntlm(c.domain, c.workstation, "user", vorn::MlockString(), c.flags, 2, false);
    std::string out;
    ntlm.genNegotiate(out);
    EXPECT_EQ(hexOf(unhex(c.bytes)), hexOf(out));
    // The server side reads back what it got.
    NtlmSSP server;
    server.setMsgType1(out);
    EXPECT_EQ(c.flags, server.negotiateFlags());
    EXPECT_EQ(vorn::toUpper(c.domain), server.domain());
    EXPECT_EQ(c.workstation, server.workstation());
  }
}

TEST(NtlmSSPMessages, NegotiateAtTheCursorOfAFilledBuffer) {
  // A message written behind other bytes, an even or an odd number of
  // them: its offsets count from its start, and so does the even position
  // of the workstation.
  NtlmSSP ntlm("dom", "ws1", "user", vorn::MlockString(), NTLMSSP_RPC_FLAGS, 2, false);
  std::string alone;
  ntlm.genNegotiate(alone);
  for (const char* before : {"abcd", "abc"}) {
    SCOPED_TRACE(before);
    const size_t n = std::strlen(before);
    vorn::NetBuf buf;
    buf.putBytes(before, n);
    ntlm.genNegotiate(buf);
    EXPECT_EQ(hexOf(alone), hexOf(std::string(reinterpret_cast<const char*>(buf.getStart()) + n, alone.size())));
    buf.setCursor(static_cast<uint32_t>(n));
    NtlmSSP server;
    server.setMsgType1(buf);
    EXPECT_EQ("DOM", server.domain());
    EXPECT_EQ("ws1", server.workstation());
  }
}

TEST(NtlmSSPMessages, ChallengeFlags) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0xE008B297u},
      {0x00000002u, 0x00810001u},  // only NEGOTIATE_OEM
      {NTLMSSP_RPC_FLAGS, 0x60890235u},
      {NTLMSSP_DEFAULT_FLAGS, 0xE089B295u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, NtlmSSP::challengeFlags(c.first)) << std::hex << c.first;
}

// ---- CHALLENGE ------------------------------------------------------------------

TEST(NtlmSSPMessages, GenChallengeAndItsReaders) {
  NtlmSSP server;
  server.setMsgType1(unhex("4e544c4d53535000 01000000 35020860 0000000000000000 0000000000000000"));
  const std::string message = server.genChallenge("samdom", "dc1", "SAMDOM.TEST", "DC1.samdom.test", "samdom.TEST");
  const std::string targetInfo =
      "0200 0c00" + hexOf(utf16("SAMDOM")) + "0100 0600" + hexOf(utf16("DC1")) + "0400 1600" +
      hexOf(utf16("samdom.test")) + "0300 1e00" + hexOf(utf16("dc1.samdom.test")) + "0500 1600" +
      hexOf(utf16("samdom.test")) + "0000 0000";
  EXPECT_EQ(hexOf(unhex(targetInfo)),
            hexOf(server.buildTargetInfo("samdom", "dc1", "SAMDOM.TEST", "DC1.samdom.test", "samdom.TEST")));
  EXPECT_EQ(hexOf(unhex(targetInfo)), hexOf(server.targetInfo()));
  ASSERT_EQ(8u, server.serverChallenge().size());
  const std::string expected = "4e544c4d53535000 02000000 0c000c0038000000 35028960" + hexOf(server.serverChallenge()) +
                               "0000000000000000 7400740044000000 0000000000000000" + hexOf(utf16("samdom")) +
                               targetInfo;
  EXPECT_EQ(hexOf(unhex(expected)), hexOf(message));

  // The client keeps flags, challenge and target info.
  NtlmSSP client;
  client.setMsgType2(message);
  EXPECT_EQ(0x60890235u, client.serverFlags());
  EXPECT_EQ(hexOf(server.serverChallenge()), hexOf(client.serverChallenge()));
  EXPECT_EQ(hexOf(unhex(targetInfo)), hexOf(client.targetInfo()));
  // The server that made it reads it back (the target name as bytes).
  NtlmSSP again;
  vorn::NetBuf buf;
  buf.putString(message, false);
  buf.setCursor(0);
  again.loadChallenge(buf);
  EXPECT_EQ(utf16("samdom"), again.domain());
  EXPECT_EQ(0x60890235u, again.negotiateFlags());
  EXPECT_EQ(hexOf(server.serverChallenge()), hexOf(again.serverChallenge()));
  EXPECT_EQ(hexOf(unhex(targetInfo)), hexOf(again.targetInfo()));
}

TEST(NtlmSSPMessages, ChallengeWithoutExtendedSecurityKeepsTheTargetInfo) {
  // A fresh object: the target info stays empty, and the NTLMv2 blob ends
  // at its reserved zero field.
  NtlmSSP client("SAMDOM", "WS1", "user", secret("pw"), NTLMSSP_RPC_FLAGS, 2, false);
  client.setMsgType2(challengeMessage(0x00000201u, "01234567", "targetinfo"));
  EXPECT_EQ("", client.targetInfo());
  std::string auth;
  client.ntlmAuth3(auth);
  EXPECT_EQ(16u + 28u, client.ntResponse().size());
  EXPECT_EQ("00000000", hexOf(plain(client.ntResponse()).substr(40)));
  // With the flag the target info is taken.
  client.setMsgType2(challengeMessage(0x00080201u, "01234567", "targetinfo"));
  EXPECT_EQ("targetinfo", client.targetInfo());
}

// ---- AUTHENTICATE ---------------------------------------------------------------

TEST(NtlmSSPMessages, AuthenticateLayout) {
  // Server flags with both target-type bits and the reserved bit beside
  // them, and one this side never offered (0x04000000): only the three
  // are cleared.
  const uint32_t serverFlags = NTLMSSP_RPC_FLAGS | 0x00070000u | 0x04000000u;
  NtlmSSP client("samdom", "WS1", "Administrator", secret("Passw0rd"), NTLMSSP_RPC_FLAGS, 2, false);
  client.setMsgType2(challengeMessage(serverFlags, "\x01\x23\x45\x67\x89\xab\xcd\xef", std::string(4, '\0')));
  std::string auth;
  client.ntlmAuth3(auth);
  const size_t nt = client.ntResponse().size();
  ASSERT_EQ(16u + 28u + 4u, nt);
  // No LM response: its fields are zero and the NT response is at 64.
  const std::string header = "4e544c4d53535000 03000000 0000000000000000" "3000300040000000" +
                             std::string("0c000c0070000000 1a001a007c000000 060006009600000010001000 9c000000") +
                             "35020864";
  EXPECT_EQ(hexOf(unhex(header)), hexOf(auth.substr(0, 64)));
  EXPECT_EQ(hexOf(client.ntResponse().data(), nt), hexOf(field(auth, 20)));
  EXPECT_EQ(utf16("SAMDOM"), field(auth, 28));
  EXPECT_EQ(utf16("Administrator"), field(auth, 36));
  EXPECT_EQ(utf16("WS1"), field(auth, 44));
  EXPECT_EQ(0x9cu + 16u, auth.size());
  // The encrypted random session key opens under the session base key to
  // the exported session key.
  std::string key = field(auth, 52);
  ASSERT_EQ(16u, key.size());
  vorn::Arc4 rc4(plain(client.sessionBaseKey()));
  rc4.crypt(reinterpret_cast<unsigned char*>(&key[0]), 16);
  EXPECT_EQ(hexOf(plain(client.exportedSessionKey())), hexOf(key));
  // The server side takes the fields as the bytes received.
  NtlmSSP server;
  server.setMsgType3(auth);
  EXPECT_EQ("", plain(server.lmResponse()));
  EXPECT_EQ(hexOf(plain(client.ntResponse())), hexOf(plain(server.ntResponse())));
  EXPECT_EQ(utf16("SAMDOM"), server.domain());
  EXPECT_EQ(utf16("Administrator"), server.user());
  EXPECT_EQ(utf16("WS1"), server.workstation());
}

TEST(NtlmSSPMessages, NetlogonModeSendsNoKey) {
  NtlmSSP client("SAMDOM", "WS1", "user", secret("pw"), NTLMSSP_RPC_FLAGS, 2, true);
  client.setNetlogonMode(true);
  client.setMsgType2(challengeMessage(NTLMSSP_RPC_FLAGS, "01234567", std::string(4, '\0')));
  std::string auth;
  client.ntlmAuth3(auth);
  EXPECT_EQ("0000000000000000", hexOf(auth.substr(52, 8)));
  EXPECT_EQ(24u, client.lmResponse().size());  // LMv2: HMAC and the client challenge
  EXPECT_EQ(hexOf(client.clientChallenge()), hexOf(plain(client.lmResponse()).substr(16)));
  // Nothing follows the workstation.
  EXPECT_EQ(vorn::getLE32(auth.data() + 48) + 6u, auth.size());
  EXPECT_EQ("", plain(client.sessionBaseKey()));
  EXPECT_EQ("", plain(client.exportedSessionKey()));
  // Nothing keyed the streams.
  vorn::NetBuf buf;
  buf.putBytes("abcdefgh", 8);
  buf.setCursor(0);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NTLMException>([&] { client.seal(buf, 8); },
                                                          "NtlmSSP::seal - no sealing key", NTLM_STATUS_FAILURE));
}

// ---- Published values -----------------------------------------------------------

TEST(NtlmSSPValues, NtlmV1) {
  const std::string challenge = "\x01\x23\x45\x67\x89\xab\xcd\xef";
  // Without extended session security; with the LM option.
  NtlmSSP v1("Domain", "COMPUTER", "User", secret("Password"), NTLMSSP_RPC_FLAGS & ~ESS, 1, true);
  v1.setMsgType2(challengeMessage(0x00000201u, challenge, ""));
  std::string auth;
  v1.ntlmAuth3(auth);
  EXPECT_EQ("67c43011f30298a2ad35ece64f16331c44bdbed927841f94", hexOf(field(auth, 20)));
  EXPECT_EQ("98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13", hexOf(field(auth, 12)));
  // NTLMv1 derives no key: the key fields stay empty and sealing is refused.
  EXPECT_EQ("0000000000000000", hexOf(auth.substr(52, 8)));
  vorn::NetBuf buf;
  buf.putBytes("abc", 3);
  buf.setCursor(0);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NTLMException>([&] { v1.unseal(buf, 3); },
                                                          "NtlmSSP::unseal - no sealing key", NTLM_STATUS_FAILURE));
  EXPECT_EQ("616263", hexOf(buf.getStart(), 3));
  EXPECT_EQ(0u, buf.getOffset());

  // With extended session security (the object's own flags): the LM
  // response is the client challenge and 16 zero bytes, the NT response
  // DESL of MD5(server challenge, client challenge).
  NtlmSSP ess("Domain", "COMPUTER", "User", secret("Password"), NTLMSSP_RPC_FLAGS, 1, false);
  ess.setMsgType2(challengeMessage(0x00000201u, challenge, ""));
  ess.ntlmAuth3(auth);
  EXPECT_EQ(hexOf(ess.clientChallenge()) + std::string(32, '0'), hexOf(field(auth, 12)));
  const std::string md5 = Md5HashParts(2, static_cast<const void*>(challenge.data()), static_cast<uint64_t>(8),
                                       static_cast<const void*>(ess.clientChallenge().data()),
                                       static_cast<uint64_t>(8));
  unsigned char key[21] = {0};
  std::memcpy(key, ess.ntHash().data(), 16);
  std::string nt(24, '\0');
  for (int i = 0; i < 3; ++i)
    DesEncrypt(key + 7 * i, reinterpret_cast<const unsigned char*>(md5.data()),
               reinterpret_cast<unsigned char*>(&nt[8 * i]), 8);
  EXPECT_EQ(hexOf(nt), hexOf(field(auth, 20)));

  // A password of more than 14 bytes has no LM hash: the NT response
  // stands in for the LM response.
  NtlmSSP longer("Domain", "COMPUTER", "User", secret("APasswordOf17Byte"), NTLMSSP_RPC_FLAGS & ~ESS, 1, true);
  longer.setMsgType2(challengeMessage(0x00000201u, challenge, ""));
  longer.ntlmAuth3(auth);
  EXPECT_EQ(24u, field(auth, 12).size());
  EXPECT_EQ(hexOf(field(auth, 20)), hexOf(field(auth, 12)));
}

TEST(NtlmSSPValues, TestModeKeysAndProof) {
  NtlmSSP ntlm("Domain", "COMPUTER", "User", secret("Password"), NTLMSSP_RPC_FLAGS, 2, true);
  const std::string targetInfo = unhex("02000c0044006f006d00610069006e0001000c005300650072007600650072000000 0000");
  ntlm.genSessionKeys("\x01\x23\x45\x67\x89\xab\xcd\xef", std::string(8, '\xaa'), targetInfo);
  EXPECT_TRUE(ntlm.testMode());
  EXPECT_EQ("4788dc861b4782f35d43fd98fe1a2d39", hexOf(plain(ntlm.clientSigningKey())));
  EXPECT_EQ("d04d6f10741041d1d246d64188d7a8ad", hexOf(plain(ntlm.serverSigningKey())));
  EXPECT_EQ("59f600973cc4960a25480a7c196e4c58", hexOf(plain(ntlm.clientSealingKey())));
  EXPECT_EQ("9355f3a957c1583d25c4c2f11e40390e", hexOf(plain(ntlm.serverSealingKey())));
  EXPECT_EQ(std::string(32, '5'), hexOf(plain(ntlm.exportedSessionKey())));
  // The given server challenge never reaches the response.
  EXPECT_EQ(std::string(16, '5'), hexOf(ntlm.serverChallenge()));
  const std::string nt = plain(ntlm.ntResponse());
  EXPECT_EQ("0101000000000000" "5555555555555555" "aaaaaaaaaaaaaaaa" "00000000" + hexOf(targetInfo),
            hexOf(nt.substr(16)));
  // NTProofStr and the LMv2 response, as python3's hmac computes them over
  // NTOWFv2 of the user, the upper-cased domain and "Password".
  const std::string out = python(
      "import hmac, hashlib, sys\n"
      "key = bytes.fromhex('f38efea48ada6afaa95ae44669e5634b')\n"
      "blob = bytes.fromhex(sys.argv[1])\n"
      "print(hmac.new(key, b'\\x55' * 8 + blob, hashlib.md5).hexdigest())\n"
      "print(hmac.new(key, b'\\x55' * 8 + b'\\xaa' * 8, hashlib.md5).hexdigest() + 'aa' * 8)\n",
      {nt.substr(16)});
  EXPECT_EQ(hexOf(nt.substr(0, 16)) + "\n" + hexOf(plain(ntlm.lmResponse())) + "\n", out);
}

TEST(NtlmSSPValues, Sealing) {
  NtlmSSP a("Domain", "COMPUTER", "User", secret("Password"), NTLMSSP_RPC_FLAGS, 2, false);
  NtlmSSP b("Domain", "COMPUTER", "User", secret("Password"), NTLMSSP_RPC_FLAGS, 2, false);
  a.genSessionKeys("", "", "");
  b.genSessionKeys("", "", "");
  // 5 bytes and then 3 bytes give the ciphertext of the 8 bytes at once.
  vorn::NetBuf one, two;
  one.putBytes("Plaintxt", 8);
  two.putBytes("Plaintxt", 8);
  one.setCursor(0);
  two.setCursor(0);
  a.seal(one, 5);
  a.seal(one, 3);
  b.seal(two, 8);
  EXPECT_EQ(8u, one.getOffset());
  EXPECT_EQ(hexOf(two.getStart(), 8), hexOf(one.getStart(), 8));
  EXPECT_NE("Plaintxt", std::string(reinterpret_cast<const char*>(one.getStart()), 8));
  // In test mode both streams have one key: the object opens what it has
  // just sealed.
  one.setCursor(0);
  a.unseal(one, 8);
  EXPECT_EQ("Plaintxt", std::string(reinterpret_cast<const char*>(one.getStart()), 8));
  NtlmSSP& c = b;
  // A region past the buffer's length is refused before any byte changes.
  one.setCursor(4);
  EXPECT_TRUE(vorn_test::caught<vorn::NetBufException>([&] { c.seal(one, 5); }).has_value());
  EXPECT_EQ("Plaintxt", std::string(reinterpret_cast<const char*>(one.getStart()), 8));
  EXPECT_EQ(4u, one.getOffset());
  // The signing objects sign with the client-to-server key.
  EXPECT_EQ(hexOf(c.clientSigning().hash("x", 1)), hexOf(c.serverSigning().hash("x", 1)));
}

// ---- Cross-read by python3-samba ------------------------------------------------

TEST(NtlmSSPMessages, SambaNdrReadsOurMessages) {
  std::string negotiate, named, auth;
  NtlmSSP empty;
  empty.genNegotiate(negotiate);
  ASSERT_EQ(32u, negotiate.size());
  NtlmSSP client("samdom", "WS1", "Administrator", secret("Passw0rd"), NTLMSSP_RPC_FLAGS, 2, true);
  client.genNegotiate(named);
  NtlmSSP server;
  server.setMsgType1(named);
  const std::string challenge = server.genChallenge("SAMDOM", "DC1", "samdom.test", "dc1.samdom.test", "samdom.test");
  auth = client.authenticate(challenge);
  const std::string out = python(
      "import sys\n"
      "from samba.dcerpc import ntlmssp\n"
      "from samba.ndr import ndr_unpack\n"
      "m = [bytes.fromhex(a) for a in sys.argv[1:]]\n"
      "n = ndr_unpack(ntlmssp.NEGOTIATE_MESSAGE, m[0])\n"
      "print(n.Signature, n.MessageType, hex(n.NegotiateFlags), n.DomainName, n.Workstation)\n"
      "n = ndr_unpack(ntlmssp.NEGOTIATE_MESSAGE, m[1])\n"
      "print(n.Signature, n.MessageType, hex(n.NegotiateFlags), n.DomainName, n.Workstation)\n"
      "c = ndr_unpack(ntlmssp.CHALLENGE_MESSAGE, m[2])\n"
      "print(c.MessageType, hex(c.NegotiateFlags), c.TargetName, bytes(c.ServerChallenge).hex())\n"
      "print(' '.join('%d=%s' % (p.AvId, p.Value) for p in c.TargetInfo.pair))\n"
      "a = ndr_unpack(ntlmssp.AUTHENTICATE_MESSAGE, m[3])\n"
      "print(a.MessageType, hex(a.NegotiateFlags), a.DomainName, a.UserName, a.Workstation)\n"
      "print(bytes(a.LmChallengeResponse.Response).hex(), a.NtChallengeResponseLen,\n"
      "      bytes(a.EncryptedRandomSessionKey).hex())\n",
      {negotiate, named, challenge, auth});
  std::string key = plain(client.exportedSessionKey());
  vorn::Arc4 rc4(plain(client.sessionBaseKey()));
  rc4.crypt(reinterpret_cast<unsigned char*>(&key[0]), 16);
  EXPECT_EQ("NTLMSSP 1 0xe008b297 None None\n"
            "NTLMSSP 1 0x60080235 SAMDOM WS1\n"
            "2 0x60890235 SAMDOM " + hexOf(server.serverChallenge()) + "\n" +
            "2=SAMDOM 1=DC1 4=samdom.test 3=dc1.samdom.test 5=samdom.test 0=None\n"
            "3 0x60880235 SAMDOM Administrator WS1\n" +
            hexOf(plain(client.lmResponse())) + " " + std::to_string(client.ntResponse().size()) +
            " " + hexOf(key) + "\n",
            out);
}

// ---- Bad input ------------------------------------------------------------------

// The messages of one real exchange.
struct Messages {
  std::string negotiate, challenge, authenticate;
  Messages() {
    NtlmSSP client("SAMDOM", "WS1", "Administrator", secret("Passw0rd"), NTLMSSP_RPC_FLAGS, 2, true);
    client.genNegotiate(negotiate);
    NtlmSSP server;
    server.setMsgType1(negotiate);
    challenge = server.genChallenge("SAMDOM", "DC1", "samdom.test", "dc1.samdom.test", "samdom.test");
    client.setMsgType2(challenge);
    client.ntlmAuth3(authenticate);
  }
};

// Reads the bytes with the reader on a buffer of exactly their length.
enum Reader { TYPE1, TYPE2, TYPE3, LOAD };
void readWith(Reader reader, const std::string& bytes) {
  vorn::NetBuf buf;
  buf.putString(bytes, false);
  buf.setCursor(0);
  NtlmSSP ntlm;
  switch (reader) {
    case TYPE1:
      ntlm.setMsgType1(buf);
      break;
    case TYPE2:
      ntlm.setMsgType2(buf);
      break;
    case TYPE3:
      ntlm.setMsgType3(buf);
      break;
    case LOAD:
      ntlm.loadChallenge(buf);
      break;
  }
}

TEST(NtlmSSPBadInput, SignatureAndType) {
  const Messages m;
  struct Case {
    Reader reader;
    std::string bytes;
    const char* message;
  } cases[] = {
      {TYPE1, "NTLMSSQ" + m.negotiate.substr(7), "chkSigAndMsgType: Missing signature"},
      {TYPE2, m.negotiate, "chkSigAndMsgType: Bad message type 1 - expected 2"},
      {LOAD, m.authenticate, "chkSigAndMsgType: Bad message type 3 - expected 2"},
      {TYPE3, m.challenge, "chkSigAndMsgType: Bad message type 2 - expected 3"},
      {TYPE1, m.challenge, "chkSigAndMsgType: Bad message type 2 - expected 1"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(vorn_test::throwsWith<vorn::NTLMException>([&] { readWith(c.reader, c.bytes); }, c.message,
                                                            NTLM_STATUS_FAILURE))
        << c.message;
}

TEST(NtlmSSPBadInput, CutAtEveryByte) {
  const Messages m;
  // Each reader needs every byte up to the end of the last field it reads
  // (the AUTHENTICATE reader leaves the encrypted session key alone).
  const struct {
    Reader reader;
    const std::string* bytes;
    size_t needed;
  } cases[] = {{TYPE1, &m.negotiate, m.negotiate.size()},
               {TYPE2, &m.challenge, m.challenge.size()},
               {LOAD, &m.challenge, m.challenge.size()},
               {TYPE3, &m.authenticate, m.authenticate.size() - 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    for (size_t n = c.needed; n <= c.bytes->size(); ++n) readWith(c.reader, c.bytes->substr(0, n));
    for (size_t n = 0; n < c.needed; ++n)
      EXPECT_TRUE(vorn_test::caught<vorn::NetBufException>([&] { readWith(c.reader, c.bytes->substr(0, n)); })
                      .has_value())
          << n << " bytes";
  }
  // A payload offset that wraps around 32 bits is out of bounds too.
  std::string wrapped = m.authenticate;
  vorn::putLE32(&wrapped[28 + 4], 0xFFFFFFF8u);
  vorn::NetBuf buf;
  buf.putBytes("12345678", 8);
  buf.putString(wrapped, false);
  buf.setCursor(8);
  NtlmSSP ntlm;
  EXPECT_TRUE(vorn_test::caught<vorn::NetBufException>([&] { ntlm.setMsgType3(buf); }).has_value());
}

// ---- Trace dump -----------------------------------------------------------------

class NtlmSSPTrace : public log_testing::FileLogTest {};

TEST_F(NtlmSSPTrace, AuthenticateDumpLeavesOutTheResponses) {
  configure("log.smb.util.ntlmssp: TRACE\n");
  const Messages m;
  const size_t lm = 24, nt = m.authenticate.size() - 64 - lm - 2 * (6 + 13 + 3) - 16;
  const std::string lengths = "NtlmSSP::ntlmAuth3 - LmChallengeResponse (24 bytes), NtChallengeResponse (" +
                              std::to_string(nt) + " bytes) and EncryptedRandomSessionKey (16 bytes) not shown";
  const std::vector<std::string> all = lines();
  size_t at = all.size();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].find(lengths) != std::string::npos) at = i;
  ASSERT_LT(at + 1, all.size()) << "no line \"" << lengths << "\"";
  EXPECT_NE(std::string::npos, all[at + 1].find("NtlmSSP::ntlmAuth3"));
  // What is shown: the 64-byte header and the three names, 108 bytes in 7
  // lines of 16.
  // What is shown: the 64-byte header and the three names.
  std::string shown;
  for (size_t i = at + 2; i < all.size(); ++i) {
    const std::string::size_type p = all[i].find("smb.util.ntlmssp ");
    if (p == std::string::npos) continue;
    std::istringstream columns(all[i].substr(p + 17, 16 * 3));
    std::string column;
    while (columns >> column) shown += column;
  }
  EXPECT_EQ(hexOf(m.authenticate.substr(0, 64) + m.authenticate.substr(64 + lm + nt, 44)), shown);
  // The whole challenge is dumped as it came.
  bool challenge = false;
  for (const std::string& line : all) challenge = challenge || line.find("NtlmSSP::setMsgType2") != std::string::npos;
  EXPECT_TRUE(challenge);
}

}  // namespace
