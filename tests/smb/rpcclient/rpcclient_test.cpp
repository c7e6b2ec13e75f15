// The DCE/RPC client over a scripted transport: the PDUs it writes, the
// answers it refuses, reassembly and its bounds.
#include "smb/rpcclient/include/rpcclient.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_texts.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcsecntlm.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "tests/support/rpc_testing.h"

namespace {

using rpc_testing::Bytes;
using rpc_testing::Head;
using rpc_testing::ScriptedTransport;

struct Client {
  boost::shared_ptr<ScriptedTransport> transport{new ScriptedTransport};
  vorn::RPCClient client{transport};
};

const vorn::RPCSyntaxId& samr() { return vorn::RPCClient::getEndPoint("samr").syntax; }

Bytes stubOf(size_t n) {
  Bytes s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(i * 7 + 1);
  return s;
}

void call(vorn::RPCClient& c, const Bytes& stub, vorn::NetBuf& response, uint16_t opnum = 17) {
  vorn::NetBuf in;
  if (!stub.empty()) in.putBytes(stub.data(), stub.size());
  c.transaction(opnum, in, response);
}

TEST(RPCClient, NoneBindThenRequestOfAHundredBytes) {
  Client c;
  c.transport->queue(rpc_testing::bindAck());
  c.client.bindEndPoint("SAMR", 0);
  EXPECT_TRUE(c.client.isBound());
  ASSERT_EQ(c.transport->sent.size(), 1u);
  const Bytes& bind = c.transport->sent[0].pdu;
  EXPECT_EQ(c.transport->sent[0].how, "send");
  ASSERT_EQ(bind.size(), 72u);
  EXPECT_EQ(bind[2], vorn::RPC_BIND);
  EXPECT_EQ(bind[3], 0x03);
  EXPECT_EQ(rpc_testing::get16(bind, 8), 72);
  EXPECT_EQ(rpc_testing::get16(bind, 10), 0);
  EXPECT_EQ(rpc_testing::get32(bind, 12), 1u);
  EXPECT_EQ(rpc_testing::get16(bind, 16), 4280);
  EXPECT_EQ(rpc_testing::get16(bind, 18), 4280);
  EXPECT_EQ(0, memcmp(&bind[32], samr().uuid, 16));
  EXPECT_EQ(rpc_testing::get16(bind, 48), 1);
  EXPECT_EQ(0, memcmp(&bind[52], rpc_testing::ndrUuid(), 16));
  EXPECT_EQ(rpc_testing::get32(bind, 68), 2u);
  EXPECT_EQ(c.transport->getMaxRecvFrag(), 4280);

  const Bytes answer = stubOf(40);
  c.transport->queue(rpc_testing::response(answer, 40));
  vorn::NetBuf response;
  call(c.client, stubOf(100), response, 7);
  ASSERT_EQ(c.transport->sent.size(), 2u);
  const Bytes& req = c.transport->sent[1].pdu;
  EXPECT_EQ(c.transport->sent[1].how, "transact");
  EXPECT_EQ(c.transport->lastMaxResponse, 4280);
  ASSERT_EQ(req.size(), 124u);
  EXPECT_EQ(req[2], vorn::RPC_REQUEST);
  EXPECT_EQ(req[3], 0x03);
  EXPECT_EQ(rpc_testing::get32(req, 4), 0x10u);
  EXPECT_EQ(rpc_testing::get16(req, 8), 124);
  EXPECT_EQ(rpc_testing::get16(req, 10), 0);
  EXPECT_EQ(rpc_testing::get32(req, 12), 1u);
  EXPECT_EQ(rpc_testing::get32(req, 16), 100u);
  EXPECT_EQ(rpc_testing::get16(req, 22), 7);
  EXPECT_EQ(Bytes(req.begin() + 24, req.end()), stubOf(100));
  EXPECT_EQ(response.remaining(), answer.size());
  EXPECT_EQ(0, memcmp(response.getStart() + response.getOffset(), answer.data(), answer.size()));

  // The base provider has finished: a second bind sends nothing.
  c.client.bind(samr(), 0);
  EXPECT_EQ(c.transport->sent.size(), 2u);
}

struct Refusal {
  const char* name;
  std::function<void(ScriptedTransport&)> script;
  std::function<void(vorn::RPCClient&)> act;
  int code;
  const char* text;  // the message before ": " and the status text
};

void doBind(vorn::RPCClient& c) { c.bind(samr(), 0); }
void doCall(vorn::RPCClient& c) {
  vorn::NetBuf r;
  call(c, stubOf(8), r);
}
Head with(std::function<void(Head&)> f) {
  Head h;
  f(h);
  return h;
}

TEST(RPCClient, RefusedAnswers) {
  const Refusal cases[] = {
      {"wrong call id", [](ScriptedTransport& t) { t.queue(rpc_testing::response(stubOf(4), 4, with([](Head& h) { h.callId = 2; }))); },
       doCall, 1704, "RPCClient::recvRPCCommon callID mismatch"},
      {"provider rejection", [](ScriptedTransport& t) { t.queue(rpc_testing::bindAck(2)); }, doBind, 1718,
       "RPCClient::recvCommonBindResp(12) - ackResults=2"},
      {"syntax version 1", [](ScriptedTransport& t) { t.queue(rpc_testing::bindAck(0, 1)); }, doBind, 1730,
       "RPCClient::recvCommonBindResp(12) - syntaxVersion=1"},
      {"foreign transfer syntax", [](ScriptedTransport& t) { t.queue(rpc_testing::bindAck(0, 2, false)); }, doBind,
       1730, "RPCClient::recvCommonBindResp(12) - Unsupported Transfer Syntax"},
      {"big-endian server", [](ScriptedTransport& t) { t.queue(rpc_testing::response(stubOf(4), 4, with([](Head& h) { h.dataRep = 0; }))); },
       doCall, 1730, "RPCClient::recvRPCCommon bad data representation"},
      {"version 5.1", [](ScriptedTransport& t) { t.queue(rpc_testing::bindAck(0, 2, true, with([](Head& h) { h.minor = 1; }))); },
       doBind, 1756, "RPCClient::recvRPCCommon bad version number(s)"},
      {"size mismatch", [](ScriptedTransport& t) { t.queue(rpc_testing::response(stubOf(4), 4, with([](Head& h) { h.fragAdjust = 1; }))); },
       doCall, static_cast<int>(0xC003000C), "RPC Response: size mismatch: expected=29 actual=28"},
      {"BIND_NAK to a bind", [](ScriptedTransport& t) { t.queue(rpc_testing::pdu(vorn::RPC_BIND_NAK, Bytes{0, 0, 1, 5, 0})); },
       doBind, static_cast<int>(0x8001FFFF), "RPCClient::recvCommonBindResp(cmd=12) unexpected rpcType=0xd"},
      {"BIND_NAK to recv", [](ScriptedTransport& t) { t.queue(rpc_testing::pdu(vorn::RPC_BIND_NAK, Bytes{0, 0, 1, 5, 0})); },
       [](vorn::RPCClient& c) {
         vorn::NetBuf p;
         vorn::RPCHeader h;
         doCall(c);
         c.recv(p, h);
       },
       1718, "RPCClient::recv bind nack"},
      {"fault", [](ScriptedTransport& t) { t.queue(rpc_testing::fault(0x1C010002)); }, doCall, 0x1C010002,
       "RPCClient::recvRPCCommon - DCERPC Fault response (status:0x1C010002) received"},
      {"bind answered by a response", [](ScriptedTransport& t) { t.queue(rpc_testing::response(stubOf(4), 4)); },
       doBind, static_cast<int>(0x8001FFFF), "RPCClient::recvCommonBindResp(cmd=12) unexpected rpcType=0x2"},
      {"call answered by a bind answer", [](ScriptedTransport& t) { t.queue(rpc_testing::bindAck()); }, doCall,
       static_cast<int>(0x8001FFFF), "RPCClient::transaction expected a command response but got: 0xc"},
      {"unknown endpoint", [](ScriptedTransport&) {}, [](vorn::RPCClient& c) { c.bindEndPoint("lsa", 0); }, 1700,
       "RPCClient::getEndPoint - Not Found: lsa"},
      {"stub too long", [](ScriptedTransport&) {},
       [](vorn::RPCClient& c) {
         vorn::NetBuf r;
         call(c, stubOf(65512), r);
       },
       static_cast<int>(0xC000000D), "RPCClient - request stub of 65512 bytes exceeds 65511"},
  };
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.name);
    Client c;
    if (std::string(k.name) == "BIND_NAK to recv") c.transport->queue(rpc_testing::response(stubOf(4), 4));
    k.script(*c.transport);
    try {
      k.act(c.client);
      ADD_FAILURE() << "no exception";
    } catch (const vorn::RPCException& e) {
      EXPECT_EQ(e.rc(), k.code);
      EXPECT_STREQ(e.className(), "RPCException");
      EXPECT_EQ(e.classID(), 42);
      EXPECT_EQ(std::string(e.what()), std::string(k.text) + ": " + vorn::WinErrorToString(k.code));
    }
    if (std::string(k.name) == "stub too long") {
      EXPECT_TRUE(c.transport->sent.empty());
    }
  }
}

TEST(RPCClient, ErrorTextsOfItsCodes) {
  EXPECT_STREQ(vorn::WinErrorToString(1700), "The string binding is invalid.");
  EXPECT_STREQ(vorn::WinErrorToString(1704), "The RPC protocol sequence is invalid.");
  EXPECT_STREQ(vorn::WinErrorToString(1718), "There are no bindings.");
  EXPECT_STREQ(vorn::WinErrorToString(1730), "The transfer syntax is not supported by the RPC server.");
  EXPECT_STREQ(vorn::WinErrorToString(1732), "The universal unique identifier (UUID) type is not supported.");
  EXPECT_STREQ(vorn::WinErrorToString(1756), "The version option is invalid.");
  EXPECT_STREQ(vorn::WinErrorToString(1783), "The stub received bad data.");
  EXPECT_STREQ(vorn::WinErrorToString(static_cast<int>(0x8001FFFF)), "An internal error occurred.");
  EXPECT_STREQ(vorn::WinErrorToString(static_cast<int>(0xC003000C)), "The stub received bad data.");
  EXPECT_STREQ(vorn::WinErrorToString(static_cast<int>(0xC0020053)),
               "The requested authentication level is not supported.");
}

TEST(RPCClient, MessageIsCutAt511) {
  const std::string name(700, 'x');
  try {
    vorn::RPCClient::getEndPoint(name.c_str());
    FAIL() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(strlen(e.what()), 511u);
    EXPECT_EQ(std::string(e.what()).rfind("RPCClient::getEndPoint - Not Found: xxx", 0), 0u);
  }
}

TEST(RPCClient, ThreeFragmentsMakeOneStub) {
  Client c;
  const Bytes s1 = stubOf(100), s2 = stubOf(60), s3 = stubOf(7);
  c.transport->queue(rpc_testing::response(s1, 167, with([](Head& h) { h.flags = 1; })));
  c.transport->queue(rpc_testing::response(s2, 67, with([](Head& h) { h.flags = 0; })));
  c.transport->queue(rpc_testing::response(s3, 7, with([](Head& h) { h.flags = 2; })));
  Bytes want = s1;
  want.insert(want.end(), s2.begin(), s2.end());
  want.insert(want.end(), s3.begin(), s3.end());
  {
    vorn::NetBuf response;
    call(c.client, stubOf(10), response);
    ASSERT_EQ(response.remaining(), want.size());
    EXPECT_EQ(response.getOffset(), 24u);
    EXPECT_EQ(0, memcmp(response.getStart() + 24, want.data(), want.size()));
  }
  // The same answer behind the head an SMB reply leaves in the buffer.
  c.transport->transactPrefix = 116;
  c.transport->queue(rpc_testing::response(s1, 167, with([](Head& h) { h.flags = 1; h.callId = 2; })));
  c.transport->queue(rpc_testing::response(s2, 67, with([](Head& h) { h.flags = 0; h.callId = 2; })));
  c.transport->queue(rpc_testing::response(s3, 7, with([](Head& h) { h.flags = 2; h.callId = 2; })));
  vorn::NetBuf response;
  call(c.client, stubOf(10), response);
  ASSERT_EQ(response.remaining(), want.size());
  EXPECT_EQ(response.getOffset(), 116u + 24u);
  EXPECT_EQ(0, memcmp(response.getStart() + response.getOffset(), want.data(), want.size()));
}

TEST(RPCClient, ReassemblyStopsPastSixteenMebibytes) {
  Client c;
  const Bytes chunk = stubOf(60000);
  c.transport->queue(rpc_testing::response(chunk, 0xFFFFFFFF, with([](Head& h) { h.flags = 1; })));
  // One fragment more than the bound holds; the script never ends the call.
  for (uint32_t joined = 60000; joined <= vorn::RPC_MAX_RESPONSE_STUB; joined += 60000)
    c.transport->queue(rpc_testing::response(chunk, 0, with([](Head& h) { h.flags = 0; })));
  vorn::NetBuf response;
  try {
    call(c.client, stubOf(10), response);
    FAIL() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(e.rc(), static_cast<int>(0xC003000C));
  }
  EXPECT_TRUE(c.transport->answers.empty());
  EXPECT_LE(response.getLength(), 24u + vorn::RPC_MAX_RESPONSE_STUB);
}

TEST(RPCClient, EndpointsAndDescription) {
  EXPECT_TRUE(isKnownEndPoint("netlogon"));
  EXPECT_TRUE(isKnownEndPoint("SpoolSS"));
  EXPECT_FALSE(isKnownEndPoint("lsa"));
  EXPECT_STREQ(vorn::RPCClient::getEndPoint("Lsarpc").name, "LSARPC");
  EXPECT_EQ(vorn::RPCClient::getEndPoint("EPM").syntax.major, 3);
  EXPECT_EQ(vorn::RPCClient::getEndPoint("DRSUAPI").syntax.major, 4);
  boost::shared_ptr<vorn::SMBRPCTransport> pipe(new vorn::SMBRPCTransport(boost::shared_ptr<vorn::SMBClient>()));
  EXPECT_EQ(pipe->getName(), "RPC over SMB");
  EXPECT_EQ(pipe->getProtocolId(), 15);
  vorn::RPCClient client(pipe, boost::shared_ptr<vorn::RpcSec>(new vorn::RpcSecNtlm("SAMDOM", "WS1", "ws1$",
                                                                                   std::string(16, '\x11'))));
  EXPECT_EQ(client.describe(), "Tranport: RPC over SMB; Security Provider: NTLM");
}

TEST(RPCClient, PolicyHandle) {
  Client c;
  c.client.closePolicyHandle();
  EXPECT_TRUE(c.transport->sent.empty());

  Bytes handle(20, 0xAB);
  Bytes refused = handle;
  rpc_testing::put32(refused, 0xC0000022);
  c.transport->queue(rpc_testing::response(refused, 24));
  vorn::NetBuf stub;
  stub.putUint32(5);
  try {
    c.client.openPolicyHandle(7, 1, stub);
    FAIL() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(e.rc(), static_cast<int>(0xC0000022));
    const std::string text = vorn::WinErrorToString(static_cast<int>(0xC0000022));
    EXPECT_EQ(std::string(e.what()), "RPCClient::openPolicyHandle failed, reason=\"" + text + "\": " + text);
  }
  EXPECT_FALSE(c.client.isPolicyHandleOpen());
  EXPECT_EQ(0, memcmp(c.client.getPolicyHandle(), handle.data(), 20));

  Bytes opened(20, 0x5C);
  rpc_testing::put32(opened, 0);
  c.transport->queue(rpc_testing::response(opened, 24, with([](Head& h) { h.callId = 2; })));
  c.client.openPolicyHandle(7, 1, stub);
  EXPECT_TRUE(c.client.isPolicyHandleOpen());
  c.transport->queue(rpc_testing::response(Bytes(24, 0), 24, with([](Head& h) { h.callId = 3; })));
  c.client.closePolicyHandle();
  EXPECT_FALSE(c.client.isPolicyHandleOpen());
  const Bytes& close = c.transport->sent.back().pdu;
  EXPECT_EQ(rpc_testing::get16(close, 22), 1);
  EXPECT_EQ(Bytes(close.begin() + 24, close.end()), Bytes(20, 0x5C));
  EXPECT_EQ(Bytes(c.client.getPolicyHandle(), c.client.getPolicyHandle() + 20), Bytes(20, 0));
}

// The exact bytes of sealed requests (NTLM, keys from fixed challenges):
// call ids 1 and 2, opnum 7, a 21-byte stub padded by 3 bytes, the verifier
// head and the signature. A transaction and a plain send write the same PDUs.
TEST(RPCClient, SealedRequestBytes) {
  const char* const want[2] = {
      "05000003100000004800100001000000150000000000070005ed6273c33d74eece20138fb147146cfe2770002b94370b0a06030001"
      "00000001000000efa46fc9eb1f625b00000000",
      "0500000310000000480010000200000015000000000007005eef95354c77877840a733b462643ba7f668e394cfac64150a06030001"
      "00000001000000568a3abd20b4262601000000",
  };
  const std::string ntHash("\x88\x46\xf7\xea\xee\x8f\xb1\x17\xad\x06\xbd\xd8\x30\xb7\x58\x6c", 16);
  const Bytes stub = stubOf(21);
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how == 0 ? "sendRequest" : "transaction");
    boost::shared_ptr<vorn::RpcSecNtlm> ntlm(new vorn::RpcSecNtlm("SAMDOM", "WS1", "ws1$", ntHash));
    ntlm->setSessionKeys(std::string(8, '\x11'), std::string(8, '\x22'), std::string("\0\0\0\0", 4));
    boost::shared_ptr<ScriptedTransport> transport(new ScriptedTransport);
    vorn::RPCClient client(transport, ntlm);
    for (int i = 0; i < 2; ++i) {
      vorn::NetBuf in;
      in.putBytes(stub.data(), stub.size());
      if (how == 0) {
        client.sendRequest(7, in);
      } else {
        // Nothing answers: the call fails after its request is written.
        vorn::NetBuf response;
        EXPECT_ANY_THROW(client.transaction(7, in, response));
      }
    }
    ASSERT_EQ(transport->sent.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      std::string hex;
      char b[3];
      for (uint8_t c : transport->sent[i].pdu) {
        snprintf(b, sizeof b, "%02x", c);
        hex += b;
      }
      EXPECT_EQ(hex, want[i]) << "request " << i;
    }
  }
}
}  // namespace
