// The SMB1 packet layer against the Samba AD DC of tests/peers/samba-dc.sh,
// told to serve NT1 only and not to sign. The cases drive vorn::Smb1Packet
// themselves over vorn::NBT on a vorn::BSDSockets connection: negotiate, a
// Kerberos logon through the GSS-API SPNEGO mechanism, trees, a named-pipe
// bind, TRANS2 searches and information levels, data and security
// descriptors, each checked against what the DC's disk and tools show.
#include "smb/client/include/smb1packet.h"

#include <arpa/inet.h>
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/filetime.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/nbt.h"
#include "smb/client/include/smbexception.h"
#include "smb/utils/include/bsdsockets.h"
#include "smb/client/include/smbobject.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// Shell assignments for the DC script. The last one holds three smb.conf lines between single
// quotes, so its line breaks are part of the value; minimum and maximum protocol are both NT1,
// which leaves the server no newer dialect to choose.
const char* const NT1_SETTINGS =
    "SAMBA_DC_BASE=/tmp/juvo-smb1-samba SAMBA_DC_MODEL=single SAMBA_DC_CONF_EXTRA='server min protocol = NT1\n"
    "server max protocol = NT1\nserver signing = disabled'";

// The program's one DC; one case restarts it without the NT1 settings.
samba_dc_testing::OwnDcEnvironment* const g_env = samba_dc_testing::OwnDcEnvironment::add(NT1_SETTINGS);

// The server sends this status when the logon needs another round. The reply check throws for it
// like for an error, so logon has to catch it and go on.
const uint32_t STATUS_MORE_PROCESSING = 0xC0000016;

std::string hostOf(const samba_dc_testing::SambaDc& dc) { return dc.value("SAMBA_DC_HOSTNAME"); }

// One connection to the DC's port 445 with its packet object.
class Connection {
 public:
  // The NBT layer is given a pointer to the socket member, and the CONNECT event opens the TCP
  // connection before any request is built.
  explicit Connection(const std::string& address) : m_nbt(&m_socket) {
    vorn::NetAddr to(::inet_addr(address.c_str()), 445);
    m_socket.fsm(vorn::NetIF::FSM_EV_CONNECT, &to);
  }

  // Sends msg (UID and TID stamped) and reads the reply; the reply check's
  // exceptions pass on.
  void exchange(vorn::NetBuf& msg, vorn::NetBuf& reply) {
    // The ids are stamped into the finished message just before sending, so callers build requests
    // without knowing them. Before logon and tree connect both are 0.
    packet.setSessionId(msg, uid);
    packet.setTreeId(msg, tid);
    m_nbt.send(msg);
    reply.reset();
    m_nbt.recv(reply);
    // Captured before the check, so replies with an error status are kept as well.
    capture(reply);
    // This may throw, but reply is filled by then. Callers that catch the status can still decode
    // it, as logon, the empty search and the security descriptor query do.
    packet.recvCommon(reply, "");
  }

  // The multi-dialect NEGOTIATE; returns the server's security blob.
  std::string negotiate(vorn::NetBuf* request = nullptr) {
    vorn::NetBuf msg;
    packet.putHeader(msg, 0x72);
    msg.putUint8(0);
    msg.putSmbDialects();
    // Copied before exchange, so the copy shows the request as the packet layer built it, before
    // the ids are stamped.
    if (request) request->putBytes(msg.getStart(), msg.getLength());
    vorn::NetBuf reply;
    exchange(msg, reply);
    // Offset 37 is 4 bytes of NetBIOS header, 32 of SMB header and 1 of word count: the first
    // parameter word, which holds the chosen dialect's index.
    dialectIndex = reply.getUint16At(37);
    std::string blob;
    packet.processNegotiate(reply, blob);
    return blob;
  }

  // Kerberos logon through SPNEGO for cifs/<host>; true when both sides are
  // complete. The first request's bytes go to *firstRequest when given.
  bool logon(const std::string& host, vorn::NetBuf* firstRequest = nullptr) {
    OM_uint32 minor = 0;
    // The realm is part of the name and the name type is the Kerberos one, so the target is given
    // as a complete principal.
    const std::string principal = "cifs/" + host + "@SAMDOM.TEST";
    gss_buffer_desc nameBuffer = {principal.size(), const_cast<char*>(principal.data())};
    gss_name_t target = GSS_C_NO_NAME;
    if (gss_import_name(&minor, &nameBuffer, GSS_KRB5_NT_PRINCIPAL_NAME, &target) != GSS_S_COMPLETE) return false;
    gss_OID_desc spnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    std::string fromServer;
    bool done = false;
    // Each round feeds the server's last blob to GSS-API and sends the resulting token in a
    // SESSION_SETUP. The limit of four ends an exchange that never completes; done then stays
    // false and the logon counts as failed.
    for (int round = 0; round < 4 && !done; ++round) {
      gss_buffer_desc in = {fromServer.size(), const_cast<char*>(fromServer.data())};
      gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
      const OM_uint32 major = gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &context, target, &spnego,
                                                   GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                                   round == 0 ? GSS_C_NO_BUFFER : &in, nullptr, &out, nullptr,
                                                   nullptr);
      if (GSS_ERROR(major)) break;
      // The token is copied because the GSS buffer is released right after.
      const std::string token(static_cast<const char*>(out.value), out.length);
      OM_uint32 ignored;
      gss_release_buffer(&ignored, &out);
      // The client side is complete and has nothing left to send, so no further request is made.
      if (token.empty() && major == GSS_S_COMPLETE) {
        done = true;
        break;
      }
      vorn::NetBuf msg, reply;
      packet.sessionSetup(msg, token);
      if (firstRequest && round == 0) firstRequest->putBytes(msg.getStart(), msg.getLength());
      uint32_t status = 0;
      try {
        exchange(msg, reply);
      } catch (const vorn::SMBException& e) {
        status = static_cast<uint32_t>(e.rc());
        // Any other error status is a refusal and ends the loop with done still false; "more
        // processing" falls through to the decode of the server's blob.
        if (status != STATUS_MORE_PROCESSING) break;
      }
      uint64_t session = 0;
      fromServer.clear();
      packet.processSessionSetup(reply, fromServer, session);
      // The UID comes with the first reply and must be on the next request, or the server could
      // not connect the rounds. Storing it here is enough, because exchange stamps it.
      uid = static_cast<uint16_t>(session);
      // The server's success alone is not enough while it still sends a blob: that one has to go
      // through GSS-API once more, since mutual authentication was asked for. Without a blob there
      // is nothing left to check.
      if (status == 0 && major == GSS_S_COMPLETE) done = true;
      if (status == 0 && fromServer.empty()) done = true;
    }
    OM_uint32 ignored;
    if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&ignored, &context, GSS_C_NO_BUFFER);
    gss_release_name(&ignored, &target);
    // Reached on every path after the name import, so context and name are released after a
    // failure too. A logon without a UID does not count, since later requests would carry 0.
    return done && uid != 0;
  }

  // TREE_CONNECT_ANDX to \\host\share; the TID is kept for later requests.
  void treeConnect(const std::string& host, const std::string& share, const std::string& service) {
    vorn::SmbParams params;
    params.setTree("\\\\" + host + "\\" + share);
    // An empty service keeps whatever SmbParams starts with; the pipe tests name "IPC".
    if (!service.empty()) params.getService() = service;
    vorn::NetBuf msg, reply;
    packet.treeConnect(msg, params);
    exchange(msg, reply);
    uint32_t tree = 0;
    packet.processTreeConnect(reply, tree);
    // A refused connect throws in exchange, so this line is not reached and tid still names the
    // previous tree.
    tid = static_cast<uint16_t>(tree);
  }

  // NT_CREATE_ANDX of name on the current tree.
  std::shared_ptr<vorn::SmbFH> open(const std::string& name, uint32_t disposition = 1, uint32_t access = 0x2019F,
                                    uint32_t options = 0) {
    // No tree object is attached to the handle; the tree is chosen by the TID that exchange
    // stamps. With the default disposition a missing file is an error, as LogonAndTrees expects,
    // while the write test passes 5 to get its file created.
    auto fh = std::make_shared<vorn::SmbFH>(boost::shared_ptr<vorn::SmbTree>(), name, disposition, 0, access, 0, 0,
                                            options, 7, 0, 2);
    vorn::NetBuf msg, reply;
    packet.create(msg, *fh);
    exchange(msg, reply);
    packet.processCreate(reply, *fh);
    return fh;
  }

  void close(const vorn::SmbFH& fh) {
    vorn::NetBuf msg, reply;
    packet.close(msg, fh.handle);
    exchange(msg, reply);
  }

  vorn::Smb1Packet packet;
  uint16_t uid = 0;
  uint16_t tid = 0;
  // Holds 0xFFFF until negotiate has read a reply, so it cannot be mistaken for index 0, the first
  // dialect offered.
  uint16_t dialectIndex = 0xFFFF;

 private:
  // With JUVO_SMB1_CORPUS set, every reply is written there once (the seed
  // corpus of the reply-parser fuzz target).
  static void capture(const vorn::NetBuf& reply) {
    const char* dir = std::getenv("JUVO_SMB1_CORPUS");
    if (!dir) return;
    // The counter is shared by all connections of the process, and the process id keeps parallel
    // runs from writing to the same name.
    static int n = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/reply-%d-%03d", static_cast<int>(::getpid()), n++);
    std::ofstream(std::string(dir) + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(reply.getStart()), static_cast<std::streamsize>(reply.getLength()));
  }

  // Declared before m_nbt, so it is constructed first and destroyed last; m_nbt holds a pointer to
  // it.
  vorn::BSDSockets m_socket;
  vorn::NBT m_nbt;
};

// Returns 0 when f does not throw, leaving text untouched. The status is a signed int here, so
// expectations cast values such as 0xC0000034 to int before comparing.
int statusOf(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const vorn::SMBException& e) {
    if (text) *text = e.what();
    return e.rc();
  }
  return 0;
}

class Smb1SambaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    m_address = dc().value("SAMBA_DC_ADDR");
    m_host = hostOf(dc());
    m_cache = "FILE:" + dc().file("admin.cc");
    std::string why;
    // logon passes GSS_C_NO_CREDENTIAL and so takes the default credentials, which have to be in
    // place before a case connects.
    ASSERT_TRUE(dc().useAsAdministrator(m_cache, &why)) << why;
  }
  // Clears the Kerberos settings from the environment, so a later case cannot pick up this one's
  // cache or configuration.
  void TearDown() override {
    ::unsetenv("KRB5CCNAME");
    ::unsetenv("KRB5_CONFIG");
  }

  // A connection that has negotiated, logged on and connected to share.
  std::unique_ptr<Connection> connected(const std::string& share, const std::string& service = "") {
    std::unique_ptr<Connection> c(new Connection(m_address));
    c->negotiate();
    if (!c->logon(m_host)) {
      // Records the failure without ending the test, because a fatal assertion cannot be used in a
      // function that returns a value. The connection returned then has tid 0, which callers check
      // before going on.
      ADD_FAILURE() << "the logon did not complete";
      return c;
    }
    c->treeConnect(m_host, share, service);
    return c;
  }

  // The netlogon share's directory on the DC's disk.
  std::string netlogonDir() const {
    // The cases look at this directory directly, so what the server says over SMB can be compared
    // with what is on disk.
    return dc().value("SAMBA_DC_DIR") + "/dc/state/sysvol/" + dc().value("SAMBA_DC_DNSDOMAIN") + "/scripts";
  }

  samba_dc_testing::SambaDc& dc() const { return g_env->dc(); }

  std::string m_address;
  std::string m_host;
  std::string m_cache;
};

TEST_F(Smb1SambaTest, Negotiate) {
  Connection c(m_address);
  vorn::NetBuf request;
  const std::string blob = c.negotiate(&request);
  // Both offsets include the 4-byte NetBIOS header: the fields lie at 26 and 12 within the SMB
  // header.
  EXPECT_EQ(0xFEFF, request.getUint16At(30));  // PIDLow
  EXPECT_EQ(0, request.getUint16At(16));       // PIDHigh
  EXPECT_EQ(0, c.dialectIndex);                // "NT LM 0.12", the first dialect offered
  EXPECT_LE(c.packet.m_maxBufferSize, 0xFFFFu);
  EXPECT_GT(c.packet.m_maxBufferSize, 0u);
  ASSERT_FALSE(blob.empty());
  EXPECT_EQ(0x60, static_cast<uint8_t>(blob[0]));
  EXPECT_NE(0u, c.packet.m_capabilities & 0x80000000);  // extended security
  EXPECT_FALSE(c.packet.isSigningRequired());
}

TEST_F(Smb1SambaTest, LogonAndTrees) {
  Connection c(m_address);
  c.negotiate();
  vorn::NetBuf first;
  ASSERT_TRUE(c.logon(m_host, &first));
  // Offset 36 is the word count, behind 4 bytes of NetBIOS and 32 of SMB header. The words start
  // at 37, which puts VcNumber at 45 and the capabilities at 57.
  EXPECT_EQ(12, first.getUint8At(36));
  EXPECT_EQ(0x800000D4u, first.getUint32At(57));
  EXPECT_EQ(1, first.getUint16At(45));  // VcNumber
  const std::string bytes(reinterpret_cast<const char*>(first.getStart()), first.getLength());
  // The literals contain zero bytes, so their sizes are given: "Unix" with its terminator takes 10
  // bytes in UTF-16, and the nine characters after it 18. Only the beginning of the second name is
  // compared.
  const std::string tail = std::string("U\0n\0i\0x\0\0\0", 10) + std::string("Z\0A\0V\0 \0S\0M\0B\0 \0C\0", 18);
  EXPECT_NE(std::string::npos, bytes.find(tail));
  EXPECT_EQ(std::string("\0\0\0\0", 4), bytes.substr(bytes.size() - 4));  // NativeLanMan end, PrimaryDomain

  c.treeConnect(m_host, "IPC$", "IPC");
  EXPECT_NE(0, c.tid);
  const uint16_t ipc = c.tid;
  c.treeConnect(m_host, "netlogon", "");
  EXPECT_NE(0, c.tid);
  // Both trees stay connected in one session, each under its own TID.
  EXPECT_NE(ipc, c.tid);

  std::string text;
  const uint16_t netlogon = c.tid;
  EXPECT_EQ(static_cast<int>(0xC00000CC), statusOf([&] { c.treeConnect(m_host, "nosuchshare", ""); }, &text));
  EXPECT_EQ("The share name cannot be found. Check spelling and access rights.", text);
  // Makes sure the next request names the netlogon tree, so that its error is about the file and
  // not about the tree.
  c.tid = netlogon;
  EXPECT_EQ(static_cast<int>(0xC0000034), statusOf([&] { c.open("no-such-file.txt"); }, &text));
  EXPECT_EQ("Cannot find the specified file.", text);

  vorn::NetBuf msg, reply;
  // The tree goes before the session, since logoff ends the UID under which the tree was
  // connected.
  c.packet.treeDisconnect(msg, netlogon);
  EXPECT_EQ(0, statusOf([&] { c.exchange(msg, reply); }));
  vorn::NetBuf off, offReply;
  c.packet.logoff(off);
  EXPECT_EQ(0, statusOf([&] { c.exchange(off, offReply); }));
}

// A DCE/RPC bind of srvsvc v3 with NDR transfer syntax, call id 1.
std::string srvsvcBind() {
  const uint8_t header[] = {5, 0, 11, 3, 0x10, 0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0};
  const uint8_t body[] = {0xB8, 0x10, 0xB8, 0x10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0,
                          // srvsvc 4b324fc8-1670-01d3-1278-5a47bf6ee188 v3.0
                          0xC8, 0x4F, 0x32, 0x4B, 0x70, 0x16, 0xD3, 0x01, 0x12, 0x78, 0x5A, 0x47, 0xBF, 0x6E, 0xE1,
                          0x88, 3, 0, 0, 0,
                          // NDR 8a885d04-1ceb-11c9-9fe8-08002b104860 v2
                          0x04, 0x5D, 0x88, 0x8A, 0xEB, 0x1C, 0xC9, 0x11, 0x9F, 0xE8, 0x08, 0x00, 0x2B, 0x10, 0x48,
                          0x60, 2, 0, 0, 0};
  // The arrays are full of zeros, so both strings are built with explicit sizes.
  return std::string(reinterpret_cast<const char*>(header), sizeof header) +
         std::string(reinterpret_cast<const char*>(body), sizeof body);
}

TEST_F(Smb1SambaTest, PipeTransaction) {
  std::unique_ptr<Connection> c = connected("IPC$", "IPC");
  ASSERT_FALSE(HasFailure());
  std::shared_ptr<vorn::SmbFH> pipe = c->open("\\srvsvc");
  ASSERT_TRUE(pipe->handle.isSet());
  const std::string bind = srvsvcBind();
  vorn::NetBuf pdu;
  pdu.putBytes(bind.data(), bind.size());
  vorn::NetBuf msg, reply;
  c->packet.transaction(msg, pipe->handle, &pdu, 4280);
  EXPECT_EQ(&pdu, msg.getLinked());  // sent from its own buffer
  // The 86 bytes are the message's own part. The PDU is only linked, so it must stay alive until
  // exchange has sent it, and it is unlinked afterwards.
  EXPECT_EQ(86u, msg.getLength());
  c->exchange(msg, reply);
  msg.unlink();
  c->packet.processTransaction(reply);
  // processTransaction leaves the cursor at the start of the pipe's answer. Within it, the packet
  // type is at 2 and the call id at 12; the id must be the 1 that the bind sent.
  const uint32_t at = reply.getOffset();
  EXPECT_EQ(5, reply.getUint8At(at));
  EXPECT_EQ(12, reply.getUint8At(at + 2));  // bind_ack
  EXPECT_EQ(1u, reply.getUint32At(at + 12));
  c->close(*pipe);
}

// The SID behind an SDDL owner token: a SID string, or one of the aliases
// Samba writes, domain-relative ones resolved in domain.
std::string sddlSid(const std::string& token, const std::string& domain) {
  if (token.compare(0, 2, "S-") == 0) return token;
  static const std::map<std::string, std::string> wellKnown = {
      {"BA", "S-1-5-32-544"}, {"SY", "S-1-5-18"}, {"WD", "S-1-1-0"},
      {"AU", "S-1-5-11"},     {"CO", "S-1-3-0"},  {"CG", "S-1-3-1"}};
  static const std::map<std::string, std::string> relative = {{"LA", "-500"}, {"DA", "-512"}, {"DU", "-513"},
                                                              {"EA", "-519"}, {"SA", "-518"}};
  // Absolute aliases are tried first, then domain-relative ones: "BA" gives S-1-5-32-544 whatever
  // the domain, and "DA" in S-1-5-21-1-2-3 gives S-1-5-21-1-2-3-512. An unknown token comes back
  // as it is, so a failed comparison shows it.
  auto w = wellKnown.find(token);
  if (w != wellKnown.end()) return w->second;
  auto r = relative.find(token);
  return r == relative.end() ? token : domain + r->second;
}

class Smb1NetlogonTest : public Smb1SambaTest {
 protected:
  void SetUp() override {
    Smb1SambaTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // checked here before the DC is used.
    if (IsSkipped() || HasFatalFailure()) return;
    m_dir = netlogonDir() + "/find70";
    // An interrupted run may have left the directory behind, and mkdir would then fail.
    vorn_test::runCommand("rm -rf '" + m_dir + "'");
    ASSERT_EQ(0, ::mkdir(m_dir.c_str(), 0777));
    for (int i = 0; i < 70; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.txt", i);
      // Every file has its own size, 100 plus its number, so f05.txt has 105 bytes and an answer
      // about the wrong file is noticed.
      vorn_test::writeFile(m_dir + "/" + name, std::string(static_cast<size_t>(100 + i), 'x'), 0666);
      m_names.insert(name);
    }
    m_conn = connected("netlogon");
  }
  void TearDown() override {
    m_conn.reset();
    // m_dir is still empty when SetUp returned early; there is nothing to remove then. The
    // connection is dropped first, so no handle is open in the directory.
    if (!m_dir.empty()) vorn_test::runCommand("rm -rf '" + m_dir + "'");
    Smb1SambaTest::TearDown();
  }

  // A path query of info on name; returns the decoded data length. The
  // level sent goes to *level when given; with replyLevel, the reply is
  // decoded as that level's layout.
  uint32_t queryPath(const std::string& name, vorn::FileInfo& info, uint16_t* level = nullptr,
                     uint16_t replyLevel = 0) {
    vorn::NetBuf msg, reply;
    m_conn->packet.queryPathInfo(msg, name, info);
    // The level is the first parameter of the TRANS2 request. The setup word lies at 65, after 37
    // bytes of headers and word count and 28 of fixed words; two bytes of byte count and padding
    // up to 72 follow.
    if (level) *level = msg.getUint16At(72);
    // Set after the request is built, so it changes how the reply is decoded and not the level
    // that is asked for.
    if (replyLevel) info.setSmb1InfoLevel(replyLevel);
    m_conn->exchange(msg, reply);
    uint32_t offset = 0, length = 0;
    m_conn->packet.processQueryPathInfo(reply, offset, length);
    // The offset counts from the SMB header, while the buffer starts with the 4-byte NetBIOS
    // header.
    reply.setCursor(offset + 4);
    info.unmarshal(reply, length);
    return length;
  }

  static time_t unixTime(const vorn::FILETIME& ft) { return vorn::fileTimeToUnixTime(ft, false); }

  std::string m_dir;
  std::set<std::string> m_names;
  std::unique_ptr<Connection> m_conn;
};

TEST_F(Smb1NetlogonTest, FindFirstAndNextOverSeventyNames) {
  ASSERT_TRUE(m_conn && m_conn->tid != 0);
  vorn::SmbSearchRecord search("find70", "f*", 0x16, 3);
  std::vector<int> batches;
  std::set<std::string> seen;
  std::vector<std::string> resumeNames;
  // Each round sends one request and resumes from the last entry of the round before. Five rounds
  // are more than the three expected, so a search that does not end stops here and fails the
  // checks below.
  for (int round = 0; round < 5; ++round) {
    vorn::NetBuf msg, reply;
    m_conn->packet.queryDirectory(search, msg, 0);
    if (round > 0) {
      EXPECT_EQ(2, msg.getUint16At(65));  // FIND_NEXT2
      // The FIND_NEXT2 parameters start at 72: search id at 72, resume key at 78 and resume name
      // at 84, the last read up to its zero unit.
      EXPECT_EQ(search.searchId, msg.getUint16At(72));
      EXPECT_EQ(search.resumeKey, msg.getUint32At(78));
      vorn::UString16 sent;
      for (uint32_t at = 84; msg.getUint16At(at) != 0; at += 2) sent.push_back(msg.getUint16At(at));
      EXPECT_EQ(resumeNames.back(), vorn::utf16ToUtf8(sent));
    }
    ASSERT_EQ(0, statusOf([&] { m_conn->exchange(msg, reply); }));
    m_conn->packet.processQueryDirectory(reply, search);
    batches.push_back(search.entryCount);
    // dataOffset is used as a position in the buffer as it stands, without the 4 that queryPath
    // adds.
    uint32_t at = search.dataOffset;
    vorn::FileInfo entry(3);
    for (uint16_t i = 0; i < search.entryCount; ++i) {
      reply.setCursor(at);
      const uint32_t next = reply.getUint32();
      // The cursor is already past the 4-byte NextEntryOffset, so both lengths leave it out. The
      // last entry has offset 0 and is given the rest of the buffer.
      entry.unmarshal(reply, next ? next - 4 : static_cast<uint32_t>(reply.getLength() - at - 4));
      seen.insert(entry.fileName);
      at += next;
    }
    // After the loop entry holds the last file of the batch, and its index and name tell the
    // server where to continue.
    search.resumeKey = entry.fileIndex;
    search.setResumeName(entry.fileName);
    resumeNames.push_back(entry.fileName);
    if (search.endOfSearch) break;
  }
  // 32 + 32 + 6 is 70. The counts are needed beside the set of names, because a set would hide an
  // entry that was delivered twice.
  EXPECT_EQ((std::vector<int>{32, 32, 6}), batches);
  EXPECT_TRUE(search.endOfSearch);
  EXPECT_EQ(m_names, seen);

  vorn::SmbSearchRecord none("find70", "zz*", 0x16, 3);
  vorn::NetBuf msg, reply;
  m_conn->packet.queryDirectory(none, msg, 0);
  EXPECT_EQ(static_cast<int>(0xC000000F), statusOf([&] { m_conn->exchange(msg, reply); }));
  // The search found nothing and its status was thrown, but the reply is still decoded. The 9
  // shows that the count is really reset and not just left at its initial value.
  none.entryCount = 9;
  m_conn->packet.processQueryDirectory(reply, none);
  EXPECT_EQ(0, none.entryCount);
}

TEST_F(Smb1NetlogonTest, InformationLevelsMatchStat) {
  ASSERT_TRUE(m_conn && m_conn->tid != 0);
  struct stat st;
  ASSERT_EQ(0, ::stat((m_dir + "/f05.txt").c_str(), &st));
  const std::string name = "find70\\f05.txt";
  vorn::FileInfo basic(4), standard(5), stream(22), all(18);
  queryPath(name, basic);
  // The decoded time is compared in whole seconds, the unit of st_mtime.
  EXPECT_EQ(st.st_mtime, unixTime(basic.lastWriteTime));
  EXPECT_EQ(st.st_atime, unixTime(basic.lastAccessTime));
  EXPECT_EQ(st.st_ctime, unixTime(basic.changeTime));
  queryPath(name, standard);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), standard.endOfFile);
  EXPECT_EQ(1u, standard.numberOfLinks);
  queryPath(name, stream);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), stream.endOfFile);
  // Class 18 goes as the pass-through level when the DC announces it. This
  // DC answers that level over SMB1 in SMB_QUERY_FILE_ALL_INFO's own layout
  // (72 bytes and the name, no IndexNumber to alignment), which the decode
  // tells from the full layout by the lengths without being told.
  ASSERT_NE(0u, m_conn->packet.m_capabilities & 0x00002000);
  uint16_t level = 0;
  const std::string pathName = "\\find70\\f05.txt";
  // The path has 15 characters, so the reply's data is 72 + 30 = 102 bytes long.
  EXPECT_EQ(72u + 2 * pathName.size(), queryPath(name, all, &level));
  EXPECT_EQ(0u, all.populated & vorn::FI_INDEX_NUMBER);
  EXPECT_EQ(0x03FA, level);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), all.endOfFile);
  EXPECT_EQ(st.st_mtime, unixTime(all.lastWriteTime));
  EXPECT_EQ(pathName, all.fileName);
  // With the capability bit cleared, the same query must fall back to level 0x0107. The bit is
  // restored below because the connection is used further.
  m_conn->packet.m_capabilities &= ~0x00002000u;
  vorn::FileInfo allInfo(18);
  queryPath(name, allInfo, &level);
  EXPECT_EQ(0x0107, level);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), allInfo.endOfFile);
  EXPECT_EQ(st.st_mtime, unixTime(allInfo.lastWriteTime));
  m_conn->packet.m_capabilities |= 0x00002000u;

  // The same on a handle.
  std::shared_ptr<vorn::SmbFH> fh = m_conn->open(name);
  vorn::FileInfo onHandle(5);
  vorn::NetBuf msg, reply;
  m_conn->packet.queryFileInfo(msg, fh->handle, onHandle, m_conn->packet.getMaxTransactSize());
  m_conn->exchange(msg, reply);
  uint32_t offset = 0, length = 0;
  m_conn->packet.processQueryFileInfo(reply, offset, length);
  reply.setCursor(offset + 4);
  onHandle.unmarshal(reply, length);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), onHandle.endOfFile);
  m_conn->close(*fh);

  // The UNIX basic class only where the server offers the UNIX extensions
  // (CAP_UNIX). This DC announces them but serves the UNIX levels only to a
  // client that has switched on POSIX path names, which this layer never
  // asks for: the level is refused as invalid.
  if (m_conn->packet.m_capabilities & 0x00800000) {
    vorn::FileInfo unixBasic(0x200);
    const int status = statusOf([&] { queryPath(name, unixBasic); });
    if (status == 0) {
      EXPECT_EQ(static_cast<uint64_t>(st.st_size), unixBasic.endOfFile);
      EXPECT_EQ(static_cast<uint32_t>(st.st_mode & 0xFFF), unixBasic.getUnixPermissions());
      EXPECT_EQ(0u, unixBasic.getUnixFileType());
    } else {
      EXPECT_EQ(static_cast<int>(0xC0000148), status);  // STATUS_INVALID_LEVEL
    }
  }
}

TEST_F(Smb1NetlogonTest, DeleteRenameWriteRead) {
  ASSERT_TRUE(m_conn && m_conn->tid != 0);
  // Delete on close through the disposition class.
  std::shared_ptr<vorn::SmbFH> doomed = m_conn->open("find70\\f01.txt", 1, 0x10080);
  // Nothing is set on the object: class 13 marshals to 1 by default, which asks for deletion.
  vorn::FileInfo disposition(13);
  vorn::NetBuf msg, reply;
  m_conn->packet.setFileInfo(msg, doomed->handle, disposition);
  m_conn->exchange(msg, reply);
  m_conn->packet.processSetFileInfo(reply);
  // The request only marks the file. It must still exist while the handle is open and be gone
  // after the close.
  EXPECT_EQ(0, ::access((m_dir + "/f01.txt").c_str(), F_OK));
  m_conn->close(*doomed);
  EXPECT_NE(0, ::access((m_dir + "/f01.txt").c_str(), F_OK));

  // RENAME.
  vorn::NetBuf ren, renReply;
  // The new name has a character outside ASCII, so the test also covers the conversion to UTF-16
  // and back to the UTF-8 name on disk.
  m_conn->packet.rename(ren, "find70\\f02.txt", "find70\\renamed \xC5\x81.txt", 0x16);
  m_conn->exchange(ren, renReply);
  EXPECT_NE(0, ::access((m_dir + "/f02.txt").c_str(), F_OK));
  EXPECT_EQ(0, ::access((m_dir + "/renamed \xC5\x81.txt").c_str(), F_OK));

  // WRITE_ANDX then READ_ANDX.
  std::shared_ptr<vorn::SmbFH> rw = m_conn->open("find70\\rw.bin", 5);
  const std::string data = "bytes over SMB1 \x01\x02\xff";
  vorn::NetBuf w, wReply;
  // Writing 19 bytes at offset 3 leaves a gap that reads as three zero bytes, so the file on disk
  // has 22.
  m_conn->packet.write(w, rw->handle, reinterpret_cast<const uint8_t*>(data.data()),
                       static_cast<uint32_t>(data.size()), 3);
  m_conn->exchange(w, wReply);
  uint32_t count = 0;
  m_conn->packet.processWrite(wReply, count);
  EXPECT_EQ(data.size(), count);
  vorn::NetBuf r, rReply, got;
  // 200 bytes are requested, but only 19 follow offset 3; the short count is the correct result
  // and no error.
  m_conn->packet.read(r, rw->handle, 3, 200);
  m_conn->exchange(r, rReply);
  uint32_t length = 0;
  m_conn->packet.processRead(rReply, got, length);
  EXPECT_EQ(data.size(), length);
  EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(got.getStart()), got.getLength()));
  m_conn->close(*rw);
  EXPECT_EQ(std::string(3, '\0') + data, vorn_test::readFile(m_dir + "/rw.bin"));
}

TEST_F(Smb1NetlogonTest, SecurityDescriptorMatchesNtacl) {
  ASSERT_TRUE(m_conn && m_conn->tid != 0);
  std::shared_ptr<vorn::SmbFH> fh = m_conn->open("find70\\f07.txt", 1, 0x20080);
  const uint32_t ownerGroupDacl = 0x7;
  vorn::NetBuf msg, reply;
  // The first query offers 16 bytes on purpose. It is refused as too small, yet its reply carries
  // the size needed, which is then used for the second.
  m_conn->packet.ntTransQuerySecDesc(msg, fh->handle.fid, ownerGroupDacl, 16);
  EXPECT_EQ(static_cast<int>(0xC0000023), statusOf([&] { m_conn->exchange(msg, reply); }));
  uint32_t needed = 0;
  m_conn->packet.processNTTransQuerySecDesc(reply, needed);
  EXPECT_GT(needed, 16u);

  vorn::NetBuf again, full;
  m_conn->packet.ntTransQuerySecDesc(again, fh->handle.fid, ownerGroupDacl, needed);
  m_conn->exchange(again, full);
  uint32_t stillNeeded = 0;
  m_conn->packet.processNTTransQuerySecDesc(full, stillNeeded);
  EXPECT_EQ(needed, stillNeeded);
  vorn::SecurityDescriptor sd(1, 0);
  // No setCursor is needed here, as the descriptor is read from where processNTTransQuerySecDesc
  // left the cursor.
  sd.unmarshal(full);
  m_conn->close(*fh);

  const std::string sddl = vorn_test::commandOutput("samba-tool ntacl get --as-sddl -s " +
                                                    dc().value("SAMBA_DC_SMB_CONF") + " '" + m_dir +
                                                    "/f07.txt' 2>/dev/null");
  ASSERT_EQ(0u, sddl.find("O:")) << sddl;
  const std::string owner = sd.getOwner().toString();
  // The domain SID is the owner's without its last part: S-1-5-21-1-2-3-500 gives S-1-5-21-1-2-3.
  // For an owner outside a domain it stays empty, and domain-relative aliases then match nothing.
  const std::string domain = owner.compare(0, 9, "S-1-5-21-") == 0 ? owner.substr(0, owner.rfind('-')) : "";
  const std::string::size_type g = sddl.find("G:");
  // The owner token stands between "O:" and "G:". In "O:LAG:..." G: is at 4, so two characters are
  // taken from position 2, "LA".
  EXPECT_EQ(sddlSid(sddl.substr(2, g - 2), domain), owner) << sddl;
  const std::string::size_type d = sddl.find("D:");
  ASSERT_NE(std::string::npos, d) << sddl;
  size_t aces = 0;
  // Each entry of the list opens with one parenthesis, so counting them from "D:" on gives the
  // number to expect.
  for (std::string::size_type at = sddl.find('(', d); at != std::string::npos; at = sddl.find('(', at + 1)) ++aces;
  EXPECT_EQ(aces, sd.getDacl().aceCount()) << sddl;
}

// The same NEGOTIATE after a restart of the DC without the NT1 settings
// gets an SMB2 reply; the DC is then restarted as it was for the others.
TEST_F(Smb1SambaTest, Smb2ReplyAfterARestartWithoutNt1) {
  std::string why;
  ASSERT_TRUE(dc().restartWith("SAMBA_DC_CONF_EXTRA=''", &why)) << why;
  {
    // The block ends this connection before the DC is restarted again.
    Connection c(m_address);
    try {
      c.negotiate();
      ADD_FAILURE() << "an SMB1 reply";
    } catch (const vorn::SMBClientException& e) {
      EXPECT_EQ(11, e.rc());
      EXPECT_STREQ("Message is a SMB2 Protocol", e.what());
    }
  }
  // Brings back the NT1 settings, since the other cases share this DC; the NEGOTIATE after it
  // proves that they are in force.
  ASSERT_TRUE(dc().restartWith("", &why)) << why;
  Connection c(m_address);
  EXPECT_NO_THROW(c.negotiate());
}

}  // namespace
