// The DCE/RPC client over the "\samr" pipe of the Samba AD DC of
// tests/peers/samba-dc.sh: binds with each security provider (none, NTLM as
// the machine, Kerberos from the machine's cache) ending in a
// SAMR lookup of the administrator, what of it crosses the wire, the DC's
// refusals, and a fragmented answer to a lookup by RID.
#include "smb/rpcclient/include/rpcclient.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcseckerberos.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

const samba_dc_testing::SharedSambaDc g_dc(
    std::string(samba_dc_testing::DEFAULT_SETTINGS) +
    " SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver smb encrypt = off'");

const uint16_t kConnect2 = 57;
const uint16_t kLookupDomain = 5;
const uint16_t kOpenDomain = 7;
const uint16_t kLookupNames = 17;
const uint16_t kLookupIds = 18;
const uint16_t kClose = 1;
const uint32_t kMaximumAllowed = 0x02000000;

void putHandle(vorn::NetBuf& stub, const uint8_t* handle) { stub.putBytes(handle, 20); }

// An RPC_UNICODE_STRING's head; its characters follow as a deferred referent.
void putStringHead(vorn::NetBuf& stub, const std::string& s, uint32_t referent) {
  stub.putUint16(static_cast<uint16_t>(s.size() * 2));
  stub.putUint16(static_cast<uint16_t>(s.size() * 2));
  stub.putUint32(referent);
}
void putStringBody(vorn::NetBuf& stub, const std::string& s) {
  stub.putUint32(static_cast<uint32_t>(s.size()));
  stub.putUint32(0);
  stub.putUint32(static_cast<uint32_t>(s.size()));
  for (char c : s) stub.putUint16(static_cast<uint8_t>(c));
  while (stub.getLength() % 4) stub.putUint8(0);
}

std::string getStringBody(vorn::NetBuf& r, uint32_t start) {
  r.getUint32();
  r.getUint32();
  const uint32_t n = r.getUint32();
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(r.getUint16());
  while ((r.getOffset() - start) % 4) r.getUint8();
  return s;
}

// Reads a 20-byte handle and the status behind it.
std::vector<uint8_t> handleOf(vorn::NetBuf& r) {
  const uint8_t* h = r.getBytes(20);
  std::vector<uint8_t> handle(h, h + 20);
  EXPECT_EQ(r.getUint32(), 0u);
  return handle;
}

// A PDU as the transport saw it: type, call id, auth type (0 without a
// verifier), lengths and the verifier's token.
struct Noted {
  int type;
  uint32_t callId;
  uint32_t authType;
  size_t length;
  size_t authLength;
  std::string token;
  std::string bytes;
};
Noted noteOf(const uint8_t* pdu, size_t n) {
  Noted noted{-1, 0, 0, n, 0, std::string(), std::string(reinterpret_cast<const char*>(pdu), n)};
  if (n < 16) return noted;
  noted.type = pdu[2];
  noted.callId = pdu[12] | pdu[13] << 8 | pdu[14] << 16 | static_cast<uint32_t>(pdu[15]) << 24;
  noted.authLength = pdu[10] | pdu[11] << 8;
  const size_t fragLength = pdu[8] | pdu[9] << 8;
  if (noted.authLength > 0 && fragLength <= n && noted.authLength + 8 <= fragLength) {
    const uint8_t* head = pdu + fragLength - noted.authLength - 8;
    noted.authType = head[0];
    noted.token.assign(reinterpret_cast<const char*>(head + 8), noted.authLength);
  }
  return noted;
}

// The pipe transport, noting each PDU written (sent) and read (answers).
class RecordingTransport : public vorn::SMBRPCTransport {
 public:
  using SMBRPCTransport::SMBRPCTransport;
  void send(vorn::NetBuf& pdu) override {
    note(pdu, 0, noted);
    SMBRPCTransport::send(pdu);
  }
  void transact(vorn::NetBuf& request, vorn::NetBuf& response, uint16_t maxResponse) override {
    note(request, 0, noted);
    SMBRPCTransport::transact(request, response, maxResponse);
    note(response, response.getOffset(), answers);
  }
  void receive(vorn::NetBuf& pdu) override {
    SMBRPCTransport::receive(pdu);
    note(pdu, pdu.getOffset(), answers);
  }
  std::vector<Noted> noted;
  std::vector<Noted> answers;

 private:
  // A PDU written starts the buffer; one read starts at its cursor.
  static void note(vorn::NetBuf& pdu, uint32_t start, std::vector<Noted>& into) {
    into.push_back(noteOf(pdu.getStart() + start, pdu.getLength() - start));
  }
};

// tcpdump on the namespace's loopback, writing the SMB traffic to a file.
class Capture {
 public:
  explicit Capture(const std::string& file) : m_file(file) {
    const std::string err = file + ".err";
    m_pid = ::fork();
    if (m_pid == 0) {
      const std::string command =
          "exec tcpdump -i lo --immediate-mode -U -n -s 0 -Z root -w " + file + " tcp port 445 >/dev/null 2>" + err;
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Listening once it says so.
    for (int i = 0; i < 200 && m_pid > 0; ++i) {
      if (vorn_test::readFile(err).find("listening on") != std::string::npos) return;
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) break;
      ::usleep(20000);
    }
    m_why = "tcpdump did not start: " + vorn_test::readFile(err);
  }
  ~Capture() { stop(); }
  // Whether the packets written come to hold bytes within about 2 s.
  bool waitFor(const std::string& bytes) const {
    for (int i = 0; i < 100; ++i) {
      if (vorn_test::readFile(m_file).find(bytes) != std::string::npos) return true;
      ::usleep(20000);
    }
    return false;
  }
  bool ok() const { return m_why.empty(); }
  const std::string& why() const { return m_why; }
  // Ends the capture; the packets written.
  std::string stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGINT);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    return vorn_test::readFile(m_file);
  }

 private:
  std::string m_file;
  std::string m_why;
  pid_t m_pid = -1;
};

std::string utf16le(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

// A SID as text, from its wire form (revision, count, authority, RIDs).
std::string sidText(const std::vector<uint8_t>& sid) {
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (size_t at = 8; at + 4 <= sid.size(); at += 4)
    text += "-" + std::to_string(sid[at] | sid[at + 1] << 8 | sid[at + 2] << 16 |
                                 static_cast<uint32_t>(sid[at + 3]) << 24);
  return text;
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
    putHandle(names, m_domain.data());
    names.putUint32(1);
    names.putUint32(1000);
    names.putUint32(0);
    names.putUint32(1);
    putStringHead(names, name, 0x00020000);
    putStringBody(names, name);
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
    connect.putUint32(0);  // no server name
    connect.putUint32(kMaximumAllowed);
    vorn::NetBuf r;
    m_client->transaction(kConnect2, connect, r);
    m_server = handleOf(r);

    vorn::NetBuf lookup;
    putHandle(lookup, m_server.data());
    const std::string domain = "SAMDOM";
    putStringHead(lookup, domain, 0x00020000);
    putStringBody(lookup, domain);
    vorn::NetBuf d;
    m_client->transaction(kLookupDomain, lookup, d);
    ASSERT_NE(d.getUint32(), 0u);  // the SID's referent
    const uint32_t count = d.getUint32();
    const uint8_t* sid = d.getBytes(8 + 4 * count);
    std::vector<uint8_t> domainSid(sid, sid + 8 + 4 * count);
    m_domainSid = sidText(domainSid);
    EXPECT_EQ(d.getUint32(), 0u);

    vorn::NetBuf open;
    putHandle(open, m_server.data());
    open.putUint32(kMaximumAllowed);
    open.putUint32(count);
    open.putBytes(domainSid.data(), domainSid.size());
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
  };
  for (const Bind& bind : binds) {
    SCOPED_TRACE(bind.name);
    vorn_test::writeFile(log_testing::TEST_LOG, "", 0644);
    Capture capture(m_dir.file("wire.pcap"));
    ASSERT_TRUE(capture.ok()) << capture.why();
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
    EXPECT_TRUE(capture.waitFor(bind.type == RPC_C_AUTHN_NONE ? utf16le("Administrator") : requests[3].token));
    const std::string wire = capture.stop();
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
    putHandle(ids, m_domain.data());
    ids.putUint32(1000);
    ids.putUint32(1000);
    ids.putUint32(0);
    ids.putUint32(1000);
    for (int i = 0; i < 1000; ++i) ids.putUint32(500);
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
