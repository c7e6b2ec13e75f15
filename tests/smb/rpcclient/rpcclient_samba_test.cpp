// The DCE/RPC client over the "\samr" pipe of the Samba AD DC of
// tests/peers/samba-dc.sh: binds with each security provider (none, NTLM as
// the machine, Kerberos from the machine's cache) ending in a
// SAMR lookup of the administrator, what of it crosses the wire, the DC's
// refusals, and a fragmented answer to a lookup by RID.
#include "smb/rpcclient/include/rpcclient.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/spnego.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcseckerberos.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "support/capture_testing.h"
#include "support/log_testing.h"
#include "support/rpc_testing.h"
#include "support/samba_dc_testing.h"
#include "support/samr_stub_testing.h"
#include "support/testenv.h"

namespace {

const samba_dc_testing::SharedSambaDc g_dc(
    std::string(samba_dc_testing::DEFAULT_SETTINGS) +
    " SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver smb encrypt = off'");

using namespace samr_stub_testing;

// A handle answered, its status checked.
Handle handleOf(vorn::NetBuf& r) {
  uint32_t status = 1;
  Handle handle = readHandle(r, &status);
  EXPECT_EQ(status, 0u);
  return handle;
}

using rpc_testing::RecordingTransport;
using Noted = RecordingTransport::Noted;

std::string utf16le(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

class RPCClientSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    m_cache = "FILE:" + m_dir.file("admin.cc");
    ASSERT_TRUE(m_dc.useAsAdministrator(m_cache, &why)) << why;
    // The DC answers no SNTP: the clock is left alone.
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &why)) << why;
  }
  // The settings with the extra lines.
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("kelvard.sntp.enabled: false\n" + extra));
  }
  // The pipe over a connection made with the extra settings, bound with the
  // provider of type (made after the settings are read; none by default).
  void bindPipe(const std::string& extra = "", int type = RPC_C_AUTHN_NONE, const std::string& machineCache = "") {
    configure(extra);
    m_smb.reset(new vorn::SMBClient("samdom.test", "//" + m_dc.value("SAMBA_DC_HOSTNAME") + "/IPC$", nullptr,
                                    m_cache.c_str(), nullptr, nullptr, EMPTY_CBDATA, nullptr, nullptr));
    m_transport.reset(new RecordingTransport(m_smb));
    m_transport->connect();
    m_transport->setPipe(m_smb->openFile("\\samr", 1, 0, 0x2019F, 0, 0, 0, 3, 0, 2));
    const std::string domain = "SAMDOM", host = "ws1", server = m_dc.value("SAMBA_DC_HOSTNAME");
    boost::shared_ptr<vorn::RpcSec> security(
        NewRpcSec(type, &domain, &host, nullptr, 0, &server, machineCache.empty() ? nullptr : &machineCache));
    m_client.reset(new vorn::RPCClient(m_transport, security));
    m_client->bindEndPoint("samr", 0);
  }
  // SamrLookupNamesInDomain of one name: its RID.
  uint32_t lookupName(const std::string& name) {
    vorn::NetBuf names;
    samr_stub_testing::lookupName(names, m_domain, name);
    vorn::NetBuf r;
    m_client->transaction(kLookupNames, names, r);
    EXPECT_EQ(r.getUint32(), 1u);
    r.getUint32();
    EXPECT_EQ(r.getUint32(), 1u);
    return r.getUint32();
  }
  void TearDown() override {
    m_client.reset();
    m_transport.reset();
    m_smb.reset();
    ::unsetenv("KRB5CCNAME");
    ::unsetenv("KRB5_CONFIG");
  }

  // SamrConnect2, SamrLookupDomainInSamServer and SamrOpenDomain: the
  // domain's handle in m_domain.
  void openDomain() {
    vorn::NetBuf connect;
    connect2(connect);
    vorn::NetBuf r;
    m_client->transaction(kConnect2, connect, r);
    m_server = handleOf(r);

    vorn::NetBuf lookup;
    lookupDomain(lookup, m_server, "SAMDOM");
    vorn::NetBuf d;
    m_client->transaction(kLookupDomain, lookup, d);
    const std::vector<uint8_t> sid = readSid(d);
    ASSERT_FALSE(sid.empty());
    EXPECT_EQ(d.getUint32(), 0u);
    m_domainSid = sidText(sid);

    vorn::NetBuf open;
    samr_stub_testing::openDomain(open, m_server, sid);
    vorn::NetBuf o;
    m_client->transaction(kOpenDomain, open, o);
    m_domain = handleOf(o);
  }

  void closeAll() {
    m_client->closeHandle(kClose, m_domain.data());
    m_client->closeHandle(kClose, m_server.data());
    EXPECT_EQ(m_domain, std::vector<uint8_t>(20, 0));
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  vorn::SMBClientPtr m_smb;
  boost::shared_ptr<RecordingTransport> m_transport;
  std::unique_ptr<vorn::RPCClient> m_client;
  std::vector<uint8_t> m_server;
  std::vector<uint8_t> m_domain;
  std::string m_domainSid;
};

// The domain's SID as the DC's own client prints it for "lookupdomain".
std::string sidFromDcClient(const samba_dc_testing::SambaDc& dc) {
  const std::string out = vorn_test::commandOutput(
      "rpcclient -s " + dc.value("SAMBA_DC_CLIENT_CONF") + " -U 'Administrator%" + dc.value("SAMBA_DC_ADMIN_PASSWORD") +
      "' 'ncacn_np:" + dc.value("SAMBA_DC_ADDR") + "[samr,smb1,seal]' -c 'lookupdomain SAMDOM' 2>&1");
  const std::string::size_type at = out.find("S-1-5-21-");
  if (at == std::string::npos) return "no SID in: " + out;
  return out.substr(at, out.find_first_of(" \n", at) - at);
}

uint32_t le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

struct Bind {
  const char* name;
  int type;
  const char* settings;
  uint8_t level;          // the provider's level once bound (6 for none)
  bool nameOnTheWire;     // the looked-up name crosses in the clear
};

TEST_F(RPCClientSamba, BindsLookUpAdministratorAndProtectTheStub) {
  samba_dc_testing::MachineAccount ws1;
  std::string why;
  ASSERT_TRUE(m_dc.addMachine("ws1", &ws1, &why)) << why;
  const std::string hostSettings = ws1.becomeHost() + "log.smb.rpc.rpcsec: DEBUG\n";
  const std::string expectedSid = sidFromDcClient(m_dc);
  ASSERT_EQ(expectedSid.rfind("S-1-5-21-", 0), 0u) << expectedSid;

  const Bind binds[] = {
      {"none", RPC_C_AUTHN_NONE, "", RPC_C_AUTHN_LEVEL_PKT_PRIVACY, true},
      {"NTLM", RPC_C_AUTHN_WINNT, "", RPC_C_AUTHN_LEVEL_PKT_PRIVACY, false},
      {"Kerberos", RPC_C_AUTHN_GSS_KERBEROS, "", RPC_C_AUTHN_LEVEL_PKT_PRIVACY, false},
      {"Kerberos integrity", RPC_C_AUTHN_GSS_KERBEROS, "rpcsec.security.level.kerberos: 5\n",
       RPC_C_AUTHN_LEVEL_PKT_INTEGRITY, true},
      {"SPNEGO", RPC_C_AUTHN_GSS_NEGOTIATE, "", RPC_C_AUTHN_LEVEL_PKT_PRIVACY, false},
  };
  for (const Bind& bind : binds) {
    SCOPED_TRACE(bind.name);
    vorn_test::writeFile(log_testing::TEST_LOG, "", 0644);
    const std::string prefix = m_dir.file("wire");
    capture_testing::Capture capture(prefix, "tcp port 445");
    ASSERT_TRUE(capture.ok()) << capture.reason();
    bindPipe(hostSettings + bind.settings, bind.type, ws1.cache);
    ASSERT_TRUE(m_client->isBound());
    openDomain();
    EXPECT_EQ(m_domainSid, expectedSid);
    EXPECT_EQ(lookupName("Administrator"), 0x1f4u);
    closeAll();
    EXPECT_EQ(m_client->getSecurity()->getAuthLevel(), bind.level);
    // The lookup's REQUEST is the fourth: once it is in the capture, what
    // the capture holds of the name is all the wire carried.
    std::vector<Noted> requests;
    for (const Noted& n : m_transport->noted)
      if (n.type == vorn::RPC_REQUEST) requests.push_back(n);
    ASSERT_GE(requests.size(), 4u);
    const std::string lookup = bind.type == RPC_C_AUTHN_NONE ? utf16le("Administrator") : requests[3].token;
    EXPECT_TRUE(vorn_test::spinUntil(
        [&] { return vorn_test::readFile(prefix + "-capture.pcap").find(lookup) != std::string::npos; }));
    capture.stop();
    const std::string& wire = capture.bytes();
    EXPECT_EQ(wire.find(utf16le("Administrator")) != std::string::npos, bind.nameOnTheWire);
    m_client.reset();

    const std::vector<Noted>& sent = m_transport->noted;
    const std::vector<Noted>& got = m_transport->answers;
    ASSERT_GE(sent.size(), 3u);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(sent[0].type, vorn::RPC_BIND);
    EXPECT_EQ(sent[0].callId, 1u);
    EXPECT_EQ(got[0].type, vorn::RPC_BIND_ACK);
    for (const Noted& n : sent) EXPECT_EQ(n.authType, static_cast<uint32_t>(bind.type)) << n.type;
    const std::vector<std::string> sec = log_testing::loggerLines("smb.rpc.rpcsec");
    if (bind.type == RPC_C_AUTHN_NONE) {
      EXPECT_EQ(sent[0].length, 72u);
      EXPECT_EQ(sent[0].authLength, 0u);
      EXPECT_EQ(sent[1].type, vorn::RPC_REQUEST);
      EXPECT_EQ(sent[1].callId, 1u);
    } else if (bind.type == RPC_C_AUTHN_WINNT) {
      // NEGOTIATE in the BIND, AUTHENTICATE in the AUTH3 (which has no answer).
      ASSERT_GE(sent[0].token.size(), 16u);
      EXPECT_EQ(sent[0].token.substr(0, 8), std::string("NTLMSSP\0", 8));
      EXPECT_EQ(le32(sent[0].token, 12), 0x60080235u);
      EXPECT_EQ(sent[1].type, vorn::RPC_AUTH3);
      EXPECT_EQ(sent[1].callId, 1u);
      ASSERT_GE(sent[1].token.size(), 64u);
      EXPECT_EQ(le32(sent[1].token, 8), 3u);
      EXPECT_EQ(sent[2].type, vorn::RPC_REQUEST);
      EXPECT_EQ(sent[2].callId, 2u);
      EXPECT_EQ(got[1].type, vorn::RPC_RESPONSE);
    } else if (bind.type == RPC_C_AUTHN_GSS_NEGOTIATE) {
      // A NegTokenInit in the BIND, NegTokenResps in the ALTER_CONTEXTs:
      // the client's AP-REP, then its mechListMIC once the DC's checked.
      ASSERT_GE(sent.size(), 4u);
      EXPECT_EQ(static_cast<uint8_t>(sent[0].token.at(0)), 0x60) << "a NegTokenInit";
      size_t alters = 0;
      for (; alters + 1 < sent.size() && sent[alters + 1].type == vorn::RPC_ALTER_CONTEXT; ++alters) {
        EXPECT_EQ(sent[alters + 1].callId, 1u);
        EXPECT_EQ(static_cast<uint8_t>(sent[alters + 1].token.at(0)), 0xa1) << "a NegTokenResp";
      }
      EXPECT_EQ(alters, 2u);
      EXPECT_EQ(sent[alters + 1].type, vorn::RPC_REQUEST);
      EXPECT_EQ(sent[alters + 1].callId, 1u);
      EXPECT_EQ(got[0].type, vorn::RPC_BIND_ACK);
      for (size_t i = 1; i <= alters; ++i) EXPECT_EQ(got[i].type, vorn::RPC_ALTER_CONTEXT_RESP) << i;
      // The last answer completes the negotiation.
      SpnegoResponse last;
      spnegoReadResponse(static_cast<int>(got[alters].token.size()),
                         reinterpret_cast<const unsigned char*>(got[alters].token.data()), last);
      EXPECT_EQ(last.negState, SPNEGO_ACCEPT_COMPLETED);
    } else {
      // DCE style: the bare AP-REQ in the BIND, the AP-REP back in the
      // BIND_ACK, the client's AP-REP in an ALTER_CONTEXT.
      EXPECT_EQ(sent[1].type, vorn::RPC_ALTER_CONTEXT);
      EXPECT_EQ(sent[1].callId, 1u);
      EXPECT_EQ(sent[2].type, vorn::RPC_REQUEST);
      EXPECT_EQ(sent[2].callId, 1u);
      ASSERT_FALSE(sent[0].token.empty());
      ASSERT_FALSE(sent[1].token.empty());
      ASSERT_FALSE(got[0].token.empty());
      EXPECT_EQ(static_cast<uint8_t>(sent[0].token[0]), 0x6e) << "an AP-REQ without the GSS framing";
      EXPECT_EQ(static_cast<uint8_t>(got[0].token[0]), 0x6f) << "the DC's AP-REP";
      EXPECT_EQ(static_cast<uint8_t>(sent[1].token[0]), 0x6f) << "the client's AP-REP";
      // The DC answers the ALTER_CONTEXT with the verifier head alone
      // (auth length 0) behind the 56 bytes of the context result, which is
      // all the provider's last leg reads.
      EXPECT_EQ(got[1].type, vorn::RPC_ALTER_CONTEXT_RESP);
      EXPECT_EQ(got[1].authLength, 0u);
      ASSERT_EQ(got[1].length, 64u);
      EXPECT_EQ(static_cast<uint8_t>(got[1].bytes[56]), bind.type);
      EXPECT_EQ(static_cast<uint8_t>(got[1].bytes[57]), bind.level);
      const std::string flags = std::to_string(vorn::RpcSecKerberos::gssFlagsForLevel(bind.level));
      EXPECT_TRUE(log_testing::contains(sec, "DEBUG RpcSecKerberos::initBindContext: m_bindState=0 gssFlag=" + flags))
          << log_testing::joined(sec);
    }
    m_transport.reset();
    m_smb.reset();
  }
}

TEST_F(RPCClientSamba, DcRefusalsBecomeExceptions) {
  bindPipe();
  // An operation SAMR lacks is answered with a FAULT, whose status is the
  // exception's code.
  vorn::NetBuf empty;
  vorn::NetBuf f;
  try {
    m_client->transaction(200, empty, f);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    const std::string text = e.what();
    const std::string::size_type at = text.find("DCERPC Fault response (status:0x");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), std::strtoul(text.c_str() + at + 32, nullptr, 16)) << text;
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0x1c010002u) << text;  // operation number out of range
    EXPECT_EQ(m_transport->answers.back().type, vorn::RPC_FAULT);
  }

  // SPOOLSS's syntax on a fresh "\\samr" pipe: the DC accepts the bind but
  // rejects the context in its BIND_ACK.
  boost::shared_ptr<RecordingTransport> other(new RecordingTransport(m_smb));
  other->setPipe(m_smb->openFile("\\samr", 1, 0, 0x2019F, 0, 0, 0, 3, 0, 2));
  vorn::RPCClient spoolss(other);
  try {
    spoolss.bind(vorn::RPCClient::getEndPoint("SPOOLSS").syntax, 0);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(e.rc(), 1718) << e.what();
  }
  ASSERT_EQ(other->answers.size(), 1u);
  EXPECT_EQ(other->answers[0].type, vorn::RPC_BIND_ACK);
}

struct Dialect {
  const char* name;
  const char* settings;
  bool smb1;
};

TEST_F(RPCClientSamba, FragmentedLookupOfAThousandRids) {
  const Dialect dialects[] = {{"SMB 3", "", false}, {"SMB1", "smb.negotiate.smb2: false\n", true}};
  for (const Dialect& dialect : dialects) {
    SCOPED_TRACE(dialect.name);
    bindPipe(dialect.settings);
    openDomain();
    vorn::NetBuf ids;
    lookupRids(ids, m_domain, std::vector<uint32_t>(1000, 500));
    ASSERT_LT(ids.getLength(), 4280u);
    vorn::NetBuf r;
    m_client->transaction(kLookupIds, ids, r);
    EXPECT_GT(r.remaining(), 40000u);
    // The cursor stands at the first stub byte: the stub's first field is
    // the count.
    const uint32_t start = r.getOffset();
    ASSERT_EQ(r.getUint32(), 1000u);
    r.getUint32();
    ASSERT_EQ(r.getUint32(), 1000u);
    for (int i = 0; i < 1000; ++i) r.getBytes(8);
    int administrators = 0;
    for (int i = 0; i < 1000; ++i) administrators += getStringBody(r, start) == "Administrator";
    EXPECT_EQ(administrators, 1000);
    // The pipe's reads are bounded by what the connection negotiated.
    ASSERT_EQ(m_smb->getSmb1Packet() != nullptr, dialect.smb1);
    if (dialect.smb1)
      EXPECT_EQ(m_transport->getMaxRecvFrag(), m_smb->getSmb1Packet()->getMaxReadSize() - 76);
    else
      EXPECT_EQ(m_transport->getMaxRecvFrag(), 65460);
    closeAll();
    m_client.reset();
    m_transport.reset();
    m_smb.reset();
  }
}

}  // namespace
