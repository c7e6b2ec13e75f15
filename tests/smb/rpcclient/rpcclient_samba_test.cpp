// The DCE/RPC client over the "\samr" pipe of the Samba AD DC of
// tests/peers/samba-dc.sh: an unauthenticated bind, SAMR lookups of the
// administrator by name and, in a fragmented answer, by RID.
#include "smb/rpcclient/include/rpcclient.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "support/log_testing.h"
#include "support/rpc_testing.h"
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

using rpc_testing::RecordingTransport;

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
  }
  // The pipe over a connection made with the extra settings, bound with no
  // authentication.
  void bindPipe(const std::string& extra = "") {
    log_testing::loadConfig(log_testing::fileConfig("kelvard.sntp.enabled: false\n" + extra));
    m_smb.reset(new vorn::SMBClient("samdom.test", "//" + m_dc.value("SAMBA_DC_HOSTNAME") + "/IPC$", nullptr,
                                    m_cache.c_str(), nullptr, nullptr, EMPTY_CBDATA, nullptr, nullptr));
    m_transport.reset(new RecordingTransport(m_smb));
    m_transport->connect();
    m_transport->setPipe(m_smb->openFile("\\samr", 1, 0, 0x2019F, 0, 0, 0, 3, 0, 2));
    m_client.reset(new vorn::RPCClient(m_transport));
    m_client->bindEndPoint("samr", 0);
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
};

TEST_F(RPCClientSamba, NoneBindLooksUpAdministrator) {
  bindPipe();
  EXPECT_TRUE(m_client->isBound());
  EXPECT_EQ(m_client->getCallId(), 0u);
  openDomain();
  ASSERT_GE(m_transport->noted.size(), 2u);
  EXPECT_EQ(m_transport->noted[0].type, vorn::RPC_BIND);
  EXPECT_EQ(m_transport->noted[0].callId, 1u);
  EXPECT_EQ(m_transport->noted[0].length, 72u);
  EXPECT_EQ(m_transport->noted[1].type, vorn::RPC_REQUEST);
  EXPECT_EQ(m_transport->noted[1].callId, 1u);
  vorn::NetBuf names;
  putHandle(names, m_domain.data());
  names.putUint32(1);
  names.putUint32(1000);
  names.putUint32(0);
  names.putUint32(1);
  putStringHead(names, "Administrator", 0x00020000);
  putStringBody(names, "Administrator");
  vorn::NetBuf r;
  m_client->transaction(kLookupNames, names, r);
  EXPECT_EQ(r.getUint32(), 1u);
  r.getUint32();
  EXPECT_EQ(r.getUint32(), 1u);
  EXPECT_EQ(r.getUint32(), 0x1f4u);
  closeAll();

  // An operation SAMR lacks is answered with a FAULT.
  vorn::NetBuf empty;
  vorn::NetBuf f;
  try {
    m_client->transaction(200, empty, f);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_NE(e.rc(), 0);
    EXPECT_NE(std::string(e.what()).find("DCERPC Fault response (status:0x"), std::string::npos) << e.what();
  }

  // SPOOLSS's syntax on a fresh "\\samr" pipe: the DC refuses the context.
  boost::shared_ptr<RecordingTransport> other(new RecordingTransport(m_smb));
  other->setPipe(m_smb->openFile("\\samr", 1, 0, 0x2019F, 0, 0, 0, 3, 0, 2));
  vorn::RPCClient spoolss(other);
  try {
    spoolss.bind(vorn::RPCClient::getEndPoint("SPOOLSS").syntax, 0);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(e.rc(), 1718) << e.what();
  }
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
