// The provider of unauthenticated connections, the provider factory's
// refusals and the NTLM provider: its bind legs, and signed and sealed PDUs
// checked by a second provider keyed alike.
#include "smb/rpcclient/include/rpcsec.h"

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcsecntlm.h"
#include "smb/utils/include/ntlmssp.h"

namespace {

const std::string NT_HASH("\x88\x46\xf7\xea\xee\x8f\xb1\x17\xad\x06\xbd\xd8\x30\xb7\x58\x6c", 16);

std::string bytesOf(const vorn::NetBuf& buf) {
  return std::string(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

// A REQUEST PDU (call id 2, opnum 7) holding stub, cursor at its start.
void requestPdu(vorn::NetBuf& pdu, const std::string& stub, uint8_t type = RPCSEC_PTYPE_REQUEST) {
  pdu.putUint8(5);
  pdu.putUint8(0);
  pdu.putUint8(type);
  pdu.putUint8(0x03);
  pdu.putUint32(0x10);
  pdu.putUint16(static_cast<uint16_t>(24 + stub.size()));
  pdu.putUint16(0);
  pdu.putUint32(2);
  pdu.putUint32(static_cast<uint32_t>(stub.size()));
  pdu.putUint16(0);
  pdu.putUint16(7);
  pdu.putString(stub, false);
  pdu.setCursor(0);
}

// Runs f, which must throw vorn::RPCException with text and code.
template <class F>
void expectRpcFailure(F f, int code, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception; expected " << text;
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(code, e.rc());
    EXPECT_EQ(text + ": " + vorn::WinErrorToString(code), e.what());
  }
}

std::unique_ptr<vorn::RpcSecNtlm> keyedNtlm() {
  std::unique_ptr<vorn::RpcSecNtlm> p(new vorn::RpcSecNtlm("SAMDOM", "WS1", "ws1$", NT_HASH));
  p->setSessionKeys(std::string(8, '\x11'), std::string(8, '\x22'), std::string("\0\0\0\0", 4));
  return p;
}

TEST(RpcSecNone, BindsOnceAndLeavesPdusAlone) {
  vorn::RpcSec none;
  vorn::NetBuf buf;
  buf.putString("verifier", false);
  buf.setCursor(0);
  EXPECT_EQ(RPCSEC_BIND_SEND_BIND, none.initBindContext(buf));
  EXPECT_EQ("verifier", bytesOf(buf));
  EXPECT_EQ(RPCSEC_BIND_DONE, none.initBindContext(buf));
  EXPECT_EQ(RPCSEC_BIND_DONE, none.initBindContext(buf));
  EXPECT_EQ(2u, none.getBindState());

  for (uint8_t type : {RPCSEC_PTYPE_REQUEST, RPCSEC_PTYPE_RESPONSE}) {
    vorn::NetBuf pdu;
    requestPdu(pdu, "stub bytes", type);
    const std::string before = bytesOf(pdu);
    none.encode(pdu);
    none.decode(pdu);
    EXPECT_EQ(before, bytesOf(pdu));
  }
}

TEST(RpcSec, SmallOperationsByProvider) {
  vorn::RpcSec none;
  vorn::RpcSecNtlm ntlm("SAMDOM", "WS1", "ws1$", NT_HASH);
  struct Row {
    vorn::RpcSec* p;
    uint32_t type;
    std::string name;
    uint32_t head, token, pad13;
  } rows[] = {{&none, 0, "No Authentication", 0, 0, 13}, {&ntlm, 10, "NTLM", 8, 16, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.type, r.p->getAuthType());
    EXPECT_EQ(r.name, r.p->name());
    EXPECT_EQ(r.head, r.p->trailerHeaderSize());
    EXPECT_EQ(r.token, r.p->authTokenSize());
    EXPECT_EQ(r.pad13, r.p->pad(13));
    EXPECT_EQ(6, r.p->getAuthLevel());
  }
  EXPECT_EQ(NTLMSSP_RPC_FLAGS, ntlm.ntlm().negotiateFlags());
  EXPECT_EQ("ws1$", ntlm.ntlm().user());
  EXPECT_EQ("WS1", ntlm.ntlm().workstation());
}

TEST(NewRpcSec, RefusesMissingArgumentsAndUnknownTypes) {
  const std::string name = "x";
  struct Row {
    int type;
    const std::string *domain, *host, *sessKey, *server, *cache;
    int code;
    std::string text;
  } rows[] = {
      {16, &name, &name, nullptr, &name, nullptr, static_cast<int>(0xC000000Du),
       "Missing host or credential cache name"},
      {9, &name, &name, nullptr, nullptr, &name, static_cast<int>(0xC000000Du), "Missing host or credential cache name"},
      {10, &name, nullptr, nullptr, &name, &name, static_cast<int>(0xC000000Du), "Missing domain or host"},
      {68, &name, &name, nullptr, &name, &name, static_cast<int>(0xC000000Du), "Missing domain, host, or session key"},
      {7, &name, &name, &name, &name, &name, static_cast<int>(0xC0020053u), "Unsupported RPC authenticator"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    expectRpcFailure([&] { delete NewRpcSec(r.type, r.domain, r.host, r.sessKey, 0, r.server, r.cache); },
                     r.code, r.text);
  }
  std::unique_ptr<vorn::RpcSec> none(NewRpcSec(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ("No Authentication", none->name());
}

// The verifier head at the cursor.
void expectHead(vorn::NetBuf& buf, uint8_t level, uint8_t pad) {
  EXPECT_EQ(10, buf.getUint8());
  EXPECT_EQ(level, buf.getUint8());
  EXPECT_EQ(pad, buf.getUint8());
  EXPECT_EQ(0, buf.getUint8());
  EXPECT_EQ(1u, buf.getUint32());
}

TEST(RpcSecNtlm, BindLegsTakeTheServersLevel) {
  vorn::RpcSecNtlm client("SAMDOM", "WS1", "ws1$", NT_HASH);
  vorn::NetBuf buf;
  ASSERT_EQ(RPCSEC_BIND_SEND_BIND, client.initBindContext(buf));
  EXPECT_EQ(0u, buf.getOffset());
  expectHead(buf, 6, 0);
  NtlmSSP server;
  server.setMsgType1(buf);
  EXPECT_EQ(NTLMSSP_RPC_FLAGS, server.negotiateFlags());

  // The server's answer at level 5: head, then its CHALLENGE.
  const std::string challenge = server.genChallenge("SAMDOM", "DC1", "samdom.test", "dc1.samdom.test", "samdom.test");
  vorn::NetBuf answer;
  answer.putString(std::string("\x0a\x05\x00\x00\x01\x00\x00\x00", 8) + challenge, false);
  answer.setCursor(0);
  ASSERT_EQ(RPCSEC_BIND_SEND_AUTH3, client.initBindContext(answer));
  EXPECT_EQ(0u, answer.getOffset());
  expectHead(answer, 5, 0);
  server.setMsgType3(answer);
  EXPECT_EQ(16u, client.ntlm().exportedSessionKey().size());
  expectRpcFailure([&] { client.initBindContext(answer); }, static_cast<int>(0x8001FFFFu), "Unexpected bind request");

  // Later requests carry level 5 and are still sealed.
  vorn::NetBuf pdu;
  requestPdu(pdu, "0123456789");
  client.encode(pdu);
  const std::string sealed = bytesOf(pdu);
  EXPECT_EQ(std::string::npos, sealed.find("0123456789"));
  pdu.setCursor(static_cast<uint32_t>(pdu.getLength() - 24));
  expectHead(pdu, 5, 6);
}

TEST(RpcSecNtlm, BadBindAnswersAreRefused) {
  struct Row {
    std::string head;
    std::string text;
  } rows[] = {
      {std::string("\x09\x06\x00\x00\x01\x00\x00\x00", 8), "Received unexpected authentication type (0x9)"},
      {std::string("\x0a\x07\x00\x00\x01\x00\x00\x00", 8), "Received invalid authentication level (0x7)"},
      {std::string("\x0a\x06\x00\x00\x02\x00\x00\x00", 8), "Recieved unexpected auth Context ID (0x2)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    vorn::RpcSecNtlm client("SAMDOM", "WS1", "ws1$", NT_HASH);
    vorn::NetBuf buf;
    client.initBindContext(buf);
    vorn::NetBuf answer;
    answer.putString(r.head, false);
    answer.setCursor(0);
    expectRpcFailure([&] { client.initBindContext(answer); }, static_cast<int>(0x8001FFFFu), r.text);
  }
  vorn::RpcSecNtlm client("SAMDOM", "WS1", "ws1$", NT_HASH);
  vorn::NetBuf buf;
  client.initBindContext(buf);
  vorn::NetBuf shortAnswer;
  shortAnswer.putString(std::string("\x0a\x06\x00", 3), false);
  shortAnswer.setCursor(0);
  EXPECT_THROW(client.initBindContext(shortAnswer), vorn::NetBufException);
}

TEST(RpcSecNtlm, SequenceNumbersAndTheRoundTrip) {
  auto client = keyedNtlm();
  auto server = keyedNtlm();
  const std::string stubs[] = {"first stub, 21 bytes!", std::string(64, 'x')};
  vorn::NetBuf pdus[2];
  for (uint32_t i = 0; i < 2; ++i) {
    requestPdu(pdus[i], stubs[i]);
    client->encode(pdus[i]);
    vorn::NetBuf& pdu = pdus[i];
    const uint32_t padded = (24 + static_cast<uint32_t>(stubs[i].size()) + 7) & ~7u;
    EXPECT_EQ(0u, pdu.getOffset());
    EXPECT_EQ(padded + 8 + 16, pdu.getLength());
    EXPECT_EQ(pdu.getLength(), pdu.getUint16At(8));
    EXPECT_EQ(16, pdu.getUint16At(10));
    EXPECT_EQ(1u, pdu.getUint32At(padded + 8));     // signature version
    EXPECT_EQ(i, pdu.getUint32At(padded + 8 + 12));  // sequence number
    EXPECT_EQ(std::string::npos, bytesOf(pdu).find(stubs[i].substr(0, 10)));
    pdu.setCursor(padded);
    expectHead(pdu, 6, static_cast<uint8_t>(padded - 24 - stubs[i].size()));
    pdu.setCursor(0);
  }
  EXPECT_EQ(2u, client->getSendSeqNum());

  // A second PDU alone does not pass as the first: it is checked with 0.
  {
    auto fresh = keyedNtlm();
    vorn::NetBuf copy(pdus[1]);
    expectRpcFailure([&] { fresh->decode(copy); }, 1783, "Packet Signatures did not match");
  }
  for (uint32_t i = 0; i < 2; ++i) {
    server->decode(pdus[i]);
    EXPECT_EQ(0u, pdus[i].getOffset());
    EXPECT_EQ(24 + stubs[i].size(), pdus[i].getLength());
    EXPECT_EQ(pdus[i].getLength(), pdus[i].getUint16At(8));
    EXPECT_EQ(0, pdus[i].getUint16At(10));
    EXPECT_EQ(stubs[i], bytesOf(pdus[i]).substr(24));
  }
  EXPECT_EQ(2u, server->getRecvSeqNum());
}

TEST(RpcSecNtlm, OnlyRequestsAreEncodedAndOnlyResponsesDecoded) {
  vorn::RpcSecNtlm unkeyed("SAMDOM", "WS1", "ws1$", NT_HASH);
  vorn::NetBuf response;
  requestPdu(response, "a response", RPCSEC_PTYPE_RESPONSE);
  vorn::NetBuf request;
  requestPdu(request, "a request");
  const std::string responseBytes = bytesOf(response);
  const std::string requestBytes = bytesOf(request);
  unkeyed.encode(response);
  unkeyed.decode(request);
  EXPECT_EQ(responseBytes, bytesOf(response));
  EXPECT_EQ(requestBytes, bytesOf(request));
}

// One sealed PDU of 8 stub bytes (56 bytes), changed by edit, must fail in
// decode as check says, leaving every byte as it was when code 3 is named.
TEST(RpcSecNtlm, DecodeRefusals) {
  struct Row {
    const char* what;
    void (*edit)(vorn::NetBuf&);
    int code;  // 0: vorn::NetBufException code 3
    std::string text;
    uint32_t counted;  // the receive counter afterwards
  } rows[] = {
      {"pad 24", [](vorn::NetBuf& p) { p.putUint8At(24, 56 - 24 + 2); }, 1783, "Bad Authentication Padding: (0x18)", 1},
      {"flipped bit", [](vorn::NetBuf& p) { p.putUint8At(p.getUint8At(27) ^ 0x10, 27); }, 1783,
       "Packet Signatures did not match", 1},
      {"flipped token bit", [](vorn::NetBuf& p) { p.putUint8At(p.getUint8At(50) ^ 0x01, 50); }, 1783,
       "Packet Signatures did not match", 1},
      {"auth type", [](vorn::NetBuf& p) { p.putUint8At(9, 32); }, 1783, "Bad Authentication Type: (0x9)", 1},
      {"auth level", [](vorn::NetBuf& p) { p.putUint8At(5, 33); }, 1783, "Bad Authentication Level: (0x5)", 1},
      {"context id", [](vorn::NetBuf& p) { p.putUint32At(3, 36); }, 1783, "Bad Authentication Context ID: (0x3)", 1},
      {"47 bytes", [](vorn::NetBuf& p) { p.setLength(47); }, 0, "", 0},
      {"auth length 15", [](vorn::NetBuf& p) { p.putUint16At(15, 10); }, 0, "", 0},
      {"pad past the stub", [](vorn::NetBuf& p) { p.putUint8At(16, 34); }, 0, "", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto client = keyedNtlm();
    auto server = keyedNtlm();
    vorn::NetBuf pdu;
    requestPdu(pdu, "8 bytes!");
    client->encode(pdu);
    ASSERT_EQ(56u, pdu.getLength());
    r.edit(pdu);
    pdu.setCursor(0);
    const std::string before = bytesOf(pdu);
    if (r.code != 0) {
      expectRpcFailure([&] { server->decode(pdu); }, r.code, r.text);
      EXPECT_EQ(r.counted, server->getRecvSeqNum());
      if (r.text.find("Padding") != std::string::npos) {
        EXPECT_EQ(before, bytesOf(pdu));
      }
    } else {
      try {
        server->decode(pdu);
        ADD_FAILURE() << "no exception";
      } catch (const vorn::NetBufException& e) {
        EXPECT_EQ(vorn::NETBUF_OUT_OF_BOUNDS, e.rc());
      }
      EXPECT_EQ(before, bytesOf(pdu));
      EXPECT_EQ(r.counted, server->getRecvSeqNum());
    }
  }
}

}  // namespace
