// The server connection and the session against the Samba AD DC of
// tests/peers/samba-dc.sh: negotiation as the wire shows it, the Kerberos
// logon and signing in all three dialects, SMB 3.0 encryption, and, through
// a relay on loopback that alters the DC's replies, interim replies, broken
// signatures, broken transform messages and a cut connection. The DC is
// restarted with the server settings each case needs, at most three times.
#include "smb/client/include/smbserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/properties.h"
#include "smb/client/include/nbt.h"
#include "smb/client/include/smb3packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbuser.h"
#include "support/capture_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The pointer is set during static initialisation, before any case runs, and one DC serves every
// case in this file. SetUp asks g_env->ok() first and skips the case when the environment did not
// come up, so dc() is used only after that check.
samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-smbserver-samba SAMBA_DC_MODEL=single");

// The server settings the cases run under; the DC starts as provisioned.
enum Config { PROVISIONED, SMB2_02, NT1, ENCRYPTED };
// Indexed by Config, so the entries must stay in the order of the enumerators. The single quotes
// keep each value in one piece: the NT1 entry has a newline inside them and so carries two
// settings in one variable.
const char* const CONFIG_SETTINGS[] = {
    "SAMBA_DC_CONF_EXTRA=''",
    "SAMBA_DC_CONF_EXTRA='server max protocol = SMB2_02'",
    "SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver max protocol = NT1'",
    "SAMBA_DC_CONF_EXTRA='server smb encrypt = required'",
};
// What the DC is running with now. It lives outside the fixture because GoogleTest builds a new
// fixture object for each case, while the DC and its settings outlast them.
Config g_config = PROVISIONED;

// The relay listens here on the same port 445 as the DC. Pointing the host name at this address is
// therefore enough to put the relay in the path, and params() stays as it is.
const char* const RELAY_ADDR = "127.0.0.3";
// Too large for a positive int, while codeOf() returns int. Comparisons therefore cast it first:
// 0xC0000241 becomes -1073741247 on both sides.
const uint32_t STATUS_CONNECTION_ABORTED = 0xC0000241;

// ---- What the wire carried ------------------------------------------------

// The two directions of one TCP connection to port 445, in capture order.
struct Stream {
  // The key of the stream. The server side always has the same port, so the client's port alone
  // tells the connections apart.
  uint16_t clientPort = 0;
  std::string toServer, toClient;
};

// The bytes go through uint8_t first because char may be signed: 0x80 would otherwise widen to a
// negative int and spoil the other half. The caller must make sure that at + 1 lies inside the
// string; the same holds for le16 and, up to at + 3, for le32.
uint16_t be16(const std::string& b, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
// The upper half is widened to uint32_t before the shift. Left as uint16_t it would be promoted to
// int, and a set top bit would be shifted into the sign.
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16); }

// The TCP payloads of a pcap file (Ethernet or Linux cooked framing of lo),
// per connection to serverPort.
std::vector<Stream> streamsOf(const std::string& pcap, uint16_t serverPort = 445) {
  std::vector<Stream> streams;
  // A pcap file opens with a 24-byte header whose last four bytes, at offset 20, give the link
  // type. Anything shorter yields no streams. The numbers are read as little-endian, so the
  // capture must come from a little-endian machine.
  if (pcap.size() < 24) return streams;
  const uint32_t link = le32(pcap, 20);
  // Link type 113 is the Linux cooked header of 16 bytes, 276 its second version of 20 bytes;
  // anything else is taken for Ethernet with 14.
  const size_t linkHeader = link == 113 ? 16 : link == 276 ? 20 : 14;
  for (size_t at = 24; at + 16 <= pcap.size();) {
    const uint32_t captured = le32(pcap, at + 8);
    const size_t start = at + 16;
    // Moved on before any check, so that each continue below goes to the next record. A last
    // record cut short puts at beyond the end, which also ends the loop.
    at = start + captured;
    // 40 bytes are the smallest IPv4 header plus the smallest TCP header, 20 each. This makes the
    // fixed offsets read from p below valid.
    if (at > pcap.size() || captured < linkHeader + 40) continue;
    const std::string p = pcap.substr(start + linkHeader, captured - linkHeader);
    // Keeps IPv4 packets (version in the upper four bits) that carry TCP (protocol 6).
    if ((static_cast<uint8_t>(p[0]) >> 4) != 4 || static_cast<uint8_t>(p[9]) != 6) continue;
    // The lower four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes. The TCP
    // header length below is worked out the same way, from the upper four bits of its byte 12.
    const size_t ipHeader = (static_cast<uint8_t>(p[0]) & 15) * 4;
    // The payload is cut by the length in the IP header and not by the captured length, because a
    // short Ethernet frame can have padding after the packet that would otherwise end up in the
    // stream.
    const size_t total = be16(p, 2);
    const uint16_t from = be16(p, ipHeader), to = be16(p, ipHeader + 2);
    const size_t tcpHeader = (static_cast<uint8_t>(p[ipHeader + 12]) >> 4) * 4;
    if (total > p.size() || ipHeader + tcpHeader > total) continue;
    const std::string payload = p.substr(ipHeader + tcpHeader, total - ipHeader - tcpHeader);
    // Segments without data, such as the handshake and bare acknowledgements, are dropped. A
    // connection that carried no data therefore gets no Stream, which matters to the cases that
    // count streams.
    if (payload.empty() || (from != serverPort && to != serverPort)) continue;
    const uint16_t client = to == serverPort ? from : to;
    Stream* s = nullptr;
    // Streams stand in the order of their first payload, and payloads are joined in capture order
    // without looking at TCP sequence numbers. The negotiation case relies on that order when it
    // indexes the streams by round.
    for (Stream& x : streams)
      if (x.clientPort == client) s = &x;
    if (!s) {
      streams.emplace_back();
      s = &streams.back();
      s->clientPort = client;
    }
    (to == serverPort ? s->toServer : s->toClient) += payload;
  }
  return streams;
}

// The messages of a NetBIOS-framed byte stream, without their frame headers.
std::vector<std::string> framesOf(const std::string& stream) {
  std::vector<std::string> frames;
  for (size_t at = 0; at + 4 <= stream.size();) {
    // The frame header is a type byte, skipped here, and a 24-bit big-endian length: 00 01 02 03
    // gives (0x01 << 16) | 0x0203 = 66051.
    const size_t length = (static_cast<uint8_t>(stream[at + 1]) << 16) | be16(stream, at + 2);
    // A frame whose end was not captured is left out, and nothing after it can be located, so the
    // list ends here.
    if (at + 4 + length > stream.size()) break;
    frames.push_back(stream.substr(at + 4, length));
    at += 4 + length;
  }
  return frames;
}

// The minimum sizes in these three tests are the full header lengths, 64, 32 and 52 bytes. Callers
// can read header fields at fixed offsets once the test has passed. In the literals the hex escape
// ends at the S, which is not a hex digit.
bool isSmb2(const std::string& m) { return m.size() >= 64 && m.compare(0, 4, "\xfeSMB") == 0; }
bool isSmb1(const std::string& m) { return m.size() >= 32 && m.compare(0, 4, "\xffSMB") == 0; }
bool isTransform(const std::string& m) { return m.size() >= 52 && m.compare(0, 4, "\xfdSMB") == 0; }
// The command of a plain message (SMB1 or SMB2); -1 for any other.
int commandOf(const std::string& m) { return isSmb2(m) ? le16(m, 12) : isSmb1(m) ? static_cast<uint8_t>(m[4]) : -1; }
// Needs both the signed flag in the header and a signature field that is not all zero. It does not
// compute the signature; whether the value is right is judged by the client's own verification,
// which the cases read from the log.
bool isSigned(const std::string& m) {
  if (isSmb2(m)) return (le32(m, 16) & 0x8) != 0 && m.substr(48, 16) != std::string(16, '\0');
  return isSmb1(m) && (le16(m, 10) & 0x4) != 0 && m.substr(14, 8) != std::string(8, '\0');
}

// The local port of the session's connection.
uint16_t localPort(vorn::SmbUser& user) {
  // Must be asked while the session still has its socket, so the cases call it before the logoff.
  // If getsockname fails, the zeroed structure gives port 0, for which streamOf() finds nothing.
  struct sockaddr_in local;
  socklen_t length = sizeof local;
  std::memset(&local, 0, sizeof local);
  ::getsockname(user.getServer(false)->getNetIF(false)->getSocket(), reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

// The connection from port among streams (the DC makes connections of its
// own after a restart); an empty one when there is none.
Stream streamOf(const std::vector<Stream>& streams, uint16_t port) {
  for (const Stream& s : streams)
    if (s.clientPort == port) return s;
  return Stream();
}

// Runs f and gives the rc() of the Ex it throws, or -1 when it throws nothing. Exceptions of other
// types pass through and fail the case. *text is written only when an Ex was caught, so a reused
// string can still hold an earlier message.
template <typename Ex>
int codeOf(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const Ex& e) {
    if (text) *text = e.what();
    return e.rc();
  }
  return -1;
}

// The command numbers are part of the case because SMB1 and SMB2 number the same requests
// differently: the logoff is 0x74 in one and 2 in the other. They are compared with what
// commandOf() returns.
struct DialectCase {
  Config config;
  int version;
  const char* algorithm;
  int sessionSetup, logoff, treeConnect;  // the commands on the wire
};

// ---- The fixture ----
// The cases run in the order of the configurations, so that the DC is
// restarted once per configuration.--------------------------------------------------------

class SmbServerSambaTest : public ::testing::Test {
 protected:
  // The order matters: the address and host name feed resolveTo(), and KRB5_CONFIG has to be set
  // before the ticket is fetched into m_cache. GoogleTest calls TearDown even after a skip in
  // here, so TearDown must cope with a relay that was never started.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    if (!capture_testing::available()) GTEST_SKIP() << "tcpdump is not installed";
    m_address = dc().value("SAMBA_DC_ADDR");
    m_host = dc().value("SAMBA_DC_HOSTNAME");
    resolveTo(m_address);
    configure("");
    ::setenv("KRB5_CONFIG", dc().value("KRB5_CONFIG").c_str(), 1);
    m_cache = "FILE:" + dc().file("admin.cc");
    ASSERT_TRUE(dc().kinitAdministrator(m_cache));
  }
  void TearDown() override {
    stopRelay();
    ::unsetenv("KRB5CCNAME");
    ::unsetenv("KRB5_CONFIG");
  }

  samba_dc_testing::SambaDc& dc() const { return g_env->dc(); }

  // The DC runs with the settings of config (restarted when they differ).
  void use(Config config) {
    // g_config changes only after a successful restart. After a failed one it still names the old
    // settings, so the next case that asks for the new ones tries the restart again.
    if (config == g_config) return;
    std::string why;
    ASSERT_TRUE(dc().restartWith(CONFIG_SETTINGS[config], &why)) << why;
    g_config = config;
  }

  // Private resolver files naming the DC's host at address.
  void resolveTo(const std::string& address) {
    std::string err;
    // The name server stays m_address whatever address is given for the host.
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_address}),
                                                  address + " " + m_host + "\n", &err))
        << err;
  }

  // The settings file: TRACE for the connection and the session, then extra.
  void configure(const std::string& extra) {
    // extra is appended after the two logger lines, so it must bring its own line end, as
    // "smb.negotiate.smb2: false\n" does.
    log_testing::loadConfig(log_testing::fileConfig("log.com.olvanti.smb.smbserver: TRACE\n"
                                                    "log.com.olvanti.smb.smbuser: TRACE\n" +
                                                    extra));
  }

  std::vector<std::string> serverLines() const { return log_testing::loggerLines("com.olvanti.smb.smbserver"); }
  std::vector<std::string> userLines() const { return log_testing::loggerLines("com.olvanti.smb.smbuser"); }
  // Compares only the start of each line, so messages that end in a varying part, such as a
  // command name, are counted together.
  int countLines(const std::vector<std::string>& lines, const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

  vorn::SmbParams params() const {
    vorn::SmbParams p;
    p.server() = m_host;
    p.domain() = dc().value("SAMBA_DC_REALM");
    p.credCache() = m_cache;
    return p;
  }

  // TREE_CONNECT of share through the session; returns the tree id.
  uint32_t treeConnect(vorn::SmbUser& user, const std::string& share, const std::string& service) {
    vorn::SmbParams p = params();
    // The escapes produce the UNC form, for example \\host\IPC$.
    p.setTree("\\\\" + m_host + "\\" + share);
    if (!service.empty()) p.getService() = service;
    auto packet = user.getServer(false)->getPacket();
    vorn::NetBuf msg, reply;
    packet->treeConnect(msg, p);
    user.pktExchange(msg, reply, false);
    uint32_t tid = 0;
    packet->processTreeConnect(reply, tid);
    // Hands the share's encryption flag from the packet layer to the session once the reply has
    // been processed. Each tree connect sets it anew, so the last one decides for the requests
    // that follow.
    user.setEncrypt(packet->isShareEncrypted());
    return tid;
  }

  // One exchange of a request built by build, stamped with tid; the plain
  // length of the request goes to *plain when asked.
  void exchange(vorn::SmbUser& user, uint32_t tid, const std::function<void(vorn::SmbPacket&, vorn::NetBuf&)>& build,
                vorn::NetBuf& reply, size_t* plain = nullptr) {
    // The tree id is stamped into a message that already exists, hence after build. The length is
    // taken before pktExchange(), so that it describes the plain request, and it includes the
    // 4-byte frame header.
    auto packet = user.getServer(false)->getPacket();
    vorn::NetBuf msg;
    build(*packet, msg);
    packet->setTreeId(msg, tid);
    if (plain) *plain = msg.getLength();
    user.pktExchange(msg, reply, false);
  }

  void treeDisconnect(vorn::SmbUser& user, uint32_t tid) {
    vorn::NetBuf reply;
    exchange(user, tid, [&](vorn::SmbPacket& p, vorn::NetBuf& m) { p.treeDisconnect(m, tid); }, reply);
  }

  // The relay on RELAY_ADDR:445 in front of the DC, and the host name
  // resolving to it.
  void startRelay() {
    // Must run before the session connects, since the address is looked up then.
    m_relayDir.reset(new vorn_test::TempDir);
    const std::string script = std::string(JUVO_TEST_SOURCE_DIR) + "/support/smb_relay.py";
    // The trailing & puts the relay in the background and $! stores its process id. The command
    // thus succeeds even if the script fails at once; only the ready file, awaited below, shows
    // that the relay is up, and relay.log is printed when it does not appear.
    ASSERT_EQ(0, vorn_test::runCommand("python3 " + script + " " + RELAY_ADDR + " 445 " + m_address + " 445 " +
                                       m_relayDir->path() + " >" + m_relayDir->file("relay.log") + " 2>&1 & echo $! >" +
                                       m_relayDir->file("pid")));
    ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access(m_relayDir->file("ready").c_str(), F_OK) == 0; }))
        << vorn_test::readFile(m_relayDir->file("relay.log"));
    m_relayPid = std::atoi(vorn_test::readFile(m_relayDir->file("pid")).c_str());
    std::string err;
    // From here on the DC's host name leads to the relay, which forwards to m_address.
    ASSERT_TRUE(dns_testing::bindHosts(std::string(RELAY_ADDR) + " " + m_host + "\n", &err)) << err;
  }
  void stopRelay() {
    // The check also keeps out the 0 that atoi gives for an unreadable pid file, since kill with 0
    // would signal the test's own process group. Resetting the pid makes a second call harmless.
    if (m_relayPid > 0) {
      ::kill(m_relayPid, SIGTERM);
      m_relayPid = 0;
    }
    m_relayDir.reset();
  }
  // Needs a started relay, because the file lives in m_relayDir. The cases set a mode right before
  // the exchange it is meant for and expect later exchanges to succeed without setting it back.
  void relayMode(const std::string& mode) { vorn_test::writeFile(m_relayDir->file("mode"), mode + "\n"); }
  // The frames the clients sent through the relay, one line each.
  std::vector<std::string> relayedRequests() const {
    return log_testing::fileLines(m_relayDir->file("client.log"));
  }

  // A logon, a tree connection, its disconnection and the logoff, every
  // request after the SESSION_SETUP signed and every reply verified.
  void logonSignsAndVerifies(const DialectCase& c);

  // m_address remains the DC's own address while the relay runs; only the entry for m_host
  // changes.
  std::string m_address, m_host, m_cache;
  std::unique_ptr<vorn_test::TempDir> m_relayDir;
  int m_relayPid = 0;
  vorn_test::TempDir m_dir;
};

// ---- Negotiation ------------------------------------------------------------

TEST_F(SmbServerSambaTest, NegotiationAsProvisioned) {
  use(PROVISIONED);
  capture_testing::Capture capture(m_dir.file("neg"), "tcp port 445");
  ASSERT_TRUE(capture.ok()) << capture.reason();
  std::string firstGuid;
  // Two separate servers, so that the client GUID of the first can be compared with that of the
  // second.
  for (int round = 0; round < 2; ++round) {
    vorn::SmbServer server(params());
    server.connect();
    EXPECT_EQ(vorn::SMBSRV_READY, server.getState());
    EXPECT_EQ(2, server.getSmbVersion());
    // SMB 2 and SMB 3 both report version 2, so the dynamic type of the packet object is what
    // shows that the SMB 3 layer was chosen.
    ASSERT_NE(nullptr, dynamic_cast<vorn::Smb3Packet*>(server.getPacket().get()));
    EXPECT_EQ("aes-128-cmac", server.getPacket()->getSigningAlgorithm());
    EXPECT_EQ(65536u, server.getPacket()->getMaxWriteSize());
    EXPECT_FALSE(server.getSecurityBlob().empty());
    // Connecting again sends nothing.
    server.connect();
  }
  capture.settleAndStop();
  const std::vector<Stream> streams = streamsOf(capture.bytes());
  ASSERT_EQ(4u, streams.size());  // two servers, two connections each
  for (int round = 0; round < 2; ++round) {
    const std::vector<std::string> first = framesOf(streams[round * 2].toServer);
    ASSERT_EQ(1u, first.size());
    ASSERT_TRUE(isSmb1(first[0]));
    EXPECT_EQ(0x72, commandOf(first[0]));
    // The length is given because the string contains NUL bytes and would otherwise stop at the
    // first one: 12 + 11 + 11 = 34. The dialect list closes the message, so comparing the tail is
    // enough.
    const std::string dialects = std::string("\x02NT LM 0.12\0\x02SMB 2.002\0\x02SMB 2.???\0", 34);
    EXPECT_EQ(dialects, first[0].substr(first[0].size() - dialects.size()));
    const std::vector<std::string> answer = framesOf(streams[round * 2].toClient);
    ASSERT_EQ(1u, answer.size());
    // The server answers the SMB1 request with an SMB2 message. The client then negotiates again
    // on a second connection, the odd-numbered stream of the round.
    EXPECT_TRUE(isSmb2(answer[0]));

    const std::vector<std::string> second = framesOf(streams[round * 2 + 1].toServer);
    ASSERT_EQ(1u, second.size());  // the connect that follows sends nothing
    const std::string& n = second[0];
    ASSERT_TRUE(isSmb2(n));
    // 64 bytes of header, 36 of fixed fields and two dialects of 2 bytes each. The dialect count
    // at offset 66 has to agree with the two values at 100 and 102.
    ASSERT_EQ(104u, n.size());
    EXPECT_EQ(0, commandOf(n));
    EXPECT_EQ(36, le16(n, 64));
    EXPECT_EQ(2, le16(n, 66));
    EXPECT_EQ(3, le16(n, 68));
    EXPECT_EQ(0x40u, le32(n, 72));
    const std::string guid = n.substr(76, 16);
    EXPECT_NE(std::string(16, '\0'), guid);
    if (round == 0) firstGuid = guid;
    else EXPECT_NE(firstGuid, guid);
    EXPECT_EQ(0x0202, le16(n, 100));
    EXPECT_EQ(0x0300, le16(n, 102));
    const std::vector<std::string> reply = framesOf(streams[round * 2 + 1].toClient);
    ASSERT_EQ(1u, reply.size());
    EXPECT_EQ(0x0300, le16(reply[0], 68));
  }
  EXPECT_EQ(2, countLines(serverLines(), "DEBUG Server response with SMB2 response, reprocess."))
      << log_testing::joined(serverLines());
  EXPECT_EQ(0, countLines(serverLines(), "TRACE back to Smb2Packet..."));
}

// ---- Logon and signing in each dialect --------------------------------------

const DialectCase SMB30_CASE = {PROVISIONED, 2, "aes-128-cmac", 1, 2, 3};
const DialectCase SMB2002_CASE = {SMB2_02, 2, "hmac-sha256", 1, 2, 3};
const DialectCase NT1_CASE = {NT1, 1, "md5", 0x73, 0x74, 0x75};

void SmbServerSambaTest::logonSignsAndVerifies(const DialectCase& c) {
  use(c.config);
  capture_testing::Capture capture(m_dir.file("logon"), "tcp port 445");
  ASSERT_TRUE(capture.ok()) << capture.reason();
  // Declared outside the block because the session is destroyed before the capture is examined.
  uint16_t port = 0;
  {
    vorn::SmbUser user(params());
    user.connect();
    EXPECT_EQ(vorn::SMBUSER_ESTABLISHED, user.getState());
    EXPECT_NE(0u, user.getSessionId());
    EXPECT_FALSE(user.isEncrypted());
    vorn::SmbServerPtr server = user.getServer(false);
    EXPECT_EQ(c.version, server->getSmbVersion());
    EXPECT_EQ(c.algorithm, server->getPacket()->getSigningAlgorithm());
    EXPECT_TRUE(server->isSigningActive());
    // Every exchange takes two numbers, one for the request and one for its reply. The tree
    // connect brings the count to 4, the disconnect to 6 and the logoff to 8. Ending at 8 also
    // shows that the second connect() in between used none.
    EXPECT_EQ(2u, server->getSequence(true));  // one SESSION_SETUP took 0 and 1
    const uint32_t ipc = treeConnect(user, "IPC$", "IPC");
    EXPECT_NE(0u, ipc);
    EXPECT_EQ(4u, server->getSequence(true));
    treeDisconnect(user, ipc);
    port = localPort(user);
    // Connecting an established session sends nothing.
    user.connect();
    user.logoffAndX();
    EXPECT_EQ(0u, user.getSessionId());
    EXPECT_EQ(vorn::SMBUSER_SERVER_UP, user.getState());
    EXPECT_EQ(8u, server->getSequence(true));
  }
  capture.settleAndStop();

  const std::vector<std::string> u = userLines(), s = serverLines();
  EXPECT_TRUE(log_testing::contains(u, "TRACE Target name cifs/" + m_host + "@SAMDOM.TEST will be used for initSecurityContext!"))
      << log_testing::joined(u);
  EXPECT_TRUE(log_testing::contains(u, "DEBUG SMB session keys OK"));
  // The token fits one chunk: no exchange is a fragment.
  EXPECT_EQ(0, countLines(s, "TRACE PktExchange(fragment=true)"));
  EXPECT_TRUE(log_testing::contains(u, "TRACE Session established with " + m_host));
  EXPECT_TRUE(log_testing::contains(u, "DEBUG SMB server supports signing"));
  EXPECT_TRUE(log_testing::contains(u, "DEBUG SMB session DOES NOT require data encryption") || c.version == 1);
  // The final SESSION_SETUP reply, TREE_CONNECT, TREE_DISCONNECT, LOGOFF.
  EXPECT_EQ(4, countLines(s, "TRACE SMB client successfully verified signature for ")) << log_testing::joined(s);
  EXPECT_EQ(0, countLines(s, "TRACE SMB client DOES NOT verify signature"));

  // The DC may open connections of its own to port 445, so only the stream with the session's port
  // is examined.
  const Stream ours = streamOf(streamsOf(capture.bytes()), port);
  const std::vector<std::string> requests = framesOf(ours.toServer);
  int setups = 0, logoffs = 0, afterSetup = 0;
  // Requests before the SESSION_SETUP are the negotiation and need no signature; the setup itself
  // is counted but not checked. The three left are TREE_CONNECT, TREE_DISCONNECT and LOGOFF, and
  // any resend would raise that number.
  bool sawSetup = false;
  for (const std::string& m : requests) {
    const int command = commandOf(m);
    if (command == c.sessionSetup) {
      ++setups;
      sawSetup = true;
      continue;
    }
    if (!sawSetup) continue;
    ++afterSetup;
    EXPECT_TRUE(isSigned(m)) << "command " << command;
    if (command == c.logoff) ++logoffs;
  }
  EXPECT_EQ(1, setups);
  EXPECT_EQ(1, logoffs);
  EXPECT_EQ(3, afterSetup);
  for (const std::string& m : framesOf(ours.toClient))
    if (commandOf(m) == c.treeConnect) EXPECT_TRUE(isSigned(m));
}

TEST_F(SmbServerSambaTest, RelayInterimRepliesAndBrokenSignatures) {
  use(PROVISIONED);
  startRelay();
  vorn::SmbUser user(params());
  user.connect();
  vorn::SmbServerPtr server = user.getServer(false);
  // Kept as the reference value: the client lengthens the time-out while it waits after an interim
  // reply, and has to put it back both on success and on failure.
  const uint32_t timeout = server->getNetIF(false)->getRecvTimeout();

  // One interim reply: waited past with four times the time-out, no resend.
  const size_t before = relayedRequests().size();
  relayMode("interim");
  const uint32_t tid = treeConnect(user, "IPC$", "IPC");
  EXPECT_NE(0u, tid);
  EXPECT_EQ(before + 1, relayedRequests().size());
  EXPECT_EQ(timeout, server->getNetIF(false)->getRecvTimeout());
  EXPECT_TRUE(log_testing::contains(serverLines(),
                                    "DEBUG SMB Server is processing our request, so wait for server to send SMB "
                                    "response again within timeout " +
                                        std::to_string(timeout * 4) + " ...."))
      << log_testing::joined(serverLines());

  // A second interim reply ends the exchange; the time-out is restored.
  relayMode("interim2");
  EXPECT_EQ(7, codeOf<vorn::SMBClientException>([&] { treeConnect(user, "IPC$", "IPC"); }));
  EXPECT_EQ(timeout, server->getNetIF(false)->getRecvTimeout());

  struct Case {
    const char* mode;
    std::string text;
  } cases[] = {
      {"flip", "SMB Check Signature: Received Signature is different from computed signature."},
      {"unsign", "SMB Check Signature: SMB2 TREE_CONNECT response is not signed."},
  };
  for (const Case& c : cases) {
    relayMode(c.mode);
    std::string text;
    EXPECT_EQ(2, codeOf<vorn::SMBClientException>([&] { treeConnect(user, "IPC$", "IPC"); }, &text)) << c.mode;
    EXPECT_EQ(c.text, text);
  }
  // The connection carries on once the replies are left alone.
  EXPECT_NE(0u, treeConnect(user, "IPC$", "IPC"));
}

TEST_F(SmbServerSambaTest, Smb30) { logonSignsAndVerifies(SMB30_CASE); }

TEST_F(SmbServerSambaTest, Smb2002) { logonSignsAndVerifies(SMB2002_CASE); }

TEST_F(SmbServerSambaTest, Smb2002FallsBackToTheSmb2Layer) {
  use(SMB2_02);
  vorn::SmbServer server(params());
  server.connect();
  EXPECT_EQ(2, server.getSmbVersion());
  // A null result means that the packet object is not the SMB 3 layer, although the version is 2
  // here as well.
  EXPECT_EQ(nullptr, dynamic_cast<vorn::Smb3Packet*>(server.getPacket().get()));
  EXPECT_EQ("hmac-sha256", server.getPacket()->getSigningAlgorithm());
  EXPECT_TRUE(log_testing::contains(serverLines(), "TRACE back to Smb2Packet..."));
}

TEST_F(SmbServerSambaTest, NtLm012) { logonSignsAndVerifies(NT1_CASE); }

TEST_F(SmbServerSambaTest, Nt1NegotiatesOnOneConnection) {
  use(NT1);
  // The first round offers the SMB2 dialects and gets an SMB1 answer; the second does not offer
  // them at all. Either way the client has no reason to open a second connection, so one stream
  // with one request is expected.
  for (bool offerSmb2 : {true, false}) {
    configure(offerSmb2 ? "" : "smb.negotiate.smb2: false\n");
    capture_testing::Capture capture(m_dir.file("nt1"), "tcp port 445");
    ASSERT_TRUE(capture.ok()) << capture.reason();
    {
      vorn::SmbServer server(params());
      server.connect();
      EXPECT_EQ(1, server.getSmbVersion());
      EXPECT_EQ("md5", server.getPacket()->getSigningAlgorithm());
    }
    capture.settleAndStop();
    const std::vector<Stream> streams = streamsOf(capture.bytes());
    ASSERT_EQ(1u, streams.size());
    const std::vector<std::string> frames = framesOf(streams[0].toServer);
    ASSERT_EQ(1u, frames.size());
    // 12 counts the leading 0x02, the ten characters and the closing NUL.
    const std::string only = std::string("\x02NT LM 0.12\0", 12);
    const std::string& n = frames[0];
    if (offerSmb2) {
      EXPECT_NE(std::string::npos, n.find("\x02SMB 2.002"));
    } else {
      EXPECT_EQ(only, n.substr(n.size() - 12));
      EXPECT_EQ(std::string::npos, n.find("SMB 2."));
    }
  }
  configure("");
}

TEST_F(SmbServerSambaTest, NoCredentialCache) {
  use(NT1);
  ::setenv("KRB5CCNAME", ("FILE:" + m_dir.file("none.cc")).c_str(), 1);
  vorn::SmbParams p = params();
  // With no cache in the parameters the lookup falls to KRB5CCNAME, which names a file that does
  // not exist in the case's own directory. Without that variable a default cache of the user
  // running the test could be found. TearDown removes it again.
  p.credCache().clear();
  vorn::SmbUser user(p);
  std::string text;
  EXPECT_EQ(10, codeOf<vorn::SMBClientException>([&] { user.connect(); }, &text));
  EXPECT_EQ("No credential cache for " + std::to_string(::getuid()), text);
}

// ---- Encryption ----------------------------------------------------------------

TEST_F(SmbServerSambaTest, EncryptedSession) {
  use(ENCRYPTED);
  const std::string marker = "juvo clear text that must never cross the wire 0123456789";
  capture_testing::Capture capture(m_dir.file("enc"), "tcp port 445");
  ASSERT_TRUE(capture.ok()) << capture.reason();
  // Plain lengths of CREATE, WRITE, READ, CLOSE and ECHO, in the order sent. They are matched by
  // position with the captured messages below, so a new request has to be recorded at the right
  // place.
  std::vector<size_t> plain;
  uint16_t port = 0;
  {
    vorn::SmbUser user(params());
    user.connect();
    EXPECT_TRUE(user.isEncrypted());
    const uint32_t tid = treeConnect(user, "netlogon", "");
    auto fh = std::make_shared<vorn::SmbFH>(boost::shared_ptr<vorn::SmbTree>(), "enc-test.txt", 5, 0, 0x2019F, 0, 0,
                                            0, 7, 0, 2);
    auto packet = user.getServer(false)->getPacket();
    size_t n = 0;
    vorn::NetBuf reply;
    exchange(user, tid, [&](vorn::SmbPacket& p, vorn::NetBuf& m) { p.create(m, *fh); }, reply, &n);
    plain.push_back(n);
    packet->processCreate(reply, *fh);
    vorn::NetBuf wreply;
    exchange(user, tid,
             [&](vorn::SmbPacket& p, vorn::NetBuf& m) {
               p.write(m, fh->handle, reinterpret_cast<const uint8_t*>(marker.data()),
                       static_cast<uint32_t>(marker.size()), 0);
             },
             wreply, &n);
    plain.push_back(n);
    uint32_t written = 0;
    packet->processWrite(wreply, written);
    EXPECT_EQ(marker.size(), written);
    vorn::NetBuf rreply, data;
    exchange(user, tid, [&](vorn::SmbPacket& p, vorn::NetBuf& m) { p.read(m, fh->handle, 0, 4096); }, rreply, &n);
    plain.push_back(n);
    uint32_t got = 0;
    packet->processRead(rreply, data, got);
    EXPECT_EQ(marker, std::string(reinterpret_cast<const char*>(data.getStart()), got));
    vorn::NetBuf creply;
    exchange(user, tid, [&](vorn::SmbPacket& p, vorn::NetBuf& m) { p.close(m, fh->handle); }, creply, &n);
    plain.push_back(n);
    // A request sent without reading its reply (an ECHO) goes out
    // encrypted as well: the server answers it, in a transform message.
    vorn::NetBuf echo;
    // Built by hand with a 4-byte body, because exchange() would read the reply itself. After a
    // bare send() the reply has to be taken off the socket here; otherwise the logoff would
    // receive it as its own.
    packet->putHeader(echo, 13);
    echo.putUint16(4);
    echo.putUint16(0);
    plain.push_back(echo.getLength());
    user.send(echo);
    vorn::NetBuf echoed;
    vorn::NBT(user.getServer(false)->getNetIF(false)).recv(echoed);
    // Offset 4 is the first byte after the frame header, where a transform message starts with
    // 0xFD.
    EXPECT_EQ(0xFD, echoed.getUint8At(4));
    port = localPort(user);
    user.logoffAndX();
  }
  capture.settleAndStop();
  EXPECT_TRUE(log_testing::contains(userLines(), "TRACE SMB client encrypts SMB2 ECHO request"));
  EXPECT_TRUE(log_testing::contains(userLines(), "DEBUG SMB session requires data encryption"));
  EXPECT_GE(countLines(serverLines(), "TRACE SMB client DOES NOT verify signature for "), 4);
  EXPECT_EQ(std::string::npos, capture.bytes().find(marker));
  // The shorter search also finds a marker that was split between two packets somewhere after its
  // first 16 characters.
  EXPECT_EQ(std::string::npos, capture.bytes().find(marker.substr(0, 16)));

  const Stream ours = streamOf(streamsOf(capture.bytes()), port);
  const std::vector<std::string> requests = framesOf(ours.toServer);
  std::vector<std::string> afterSetup;
  bool sawSetup = false;
  for (const std::string& m : requests) {
    if (commandOf(m) == 1) {
      sawSetup = true;
      continue;
    }
    if (sawSetup) afterSetup.push_back(m);
  }
  // TREE_CONNECT, CREATE, WRITE, READ, CLOSE, ECHO, LOGOFF.
  ASSERT_EQ(7u, afterSetup.size());
  for (const std::string& m : afterSetup) EXPECT_TRUE(isTransform(m));
  // The tree connect is entry 0 and has no recorded length, hence i + 1. Encryption keeps the
  // length and puts a 52-byte header in front, while framesOf() has removed the 4-byte frame
  // header: an ECHO of 72 bytes with its frame header must appear as 72 - 4 + 52 = 120.
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i] - 4 + 52, afterSetup[i + 1].size()) << i;
  // Only replies to the negotiation (command 0) and to SESSION_SETUP (command 1) may arrive in the
  // clear.
  for (const std::string& m : framesOf(ours.toClient))
    if (!isSmb2(m) || commandOf(m) != 1) EXPECT_TRUE(isTransform(m) || commandOf(m) == 0);
}

// ---- Through the relay ---------------------------------------------------------

TEST_F(SmbServerSambaTest, RelayBrokenTransformsAndACutConnection) {
  use(ENCRYPTED);
  startRelay();
  vorn::SmbUser user(params());
  user.connect();
  ASSERT_TRUE(user.isEncrypted());
  vorn::SmbServerPtr server = user.getServer(false);

  std::string text;
  relayMode("short");
  EXPECT_EQ(5, codeOf<vorn::SMBClientException>([&] { treeConnect(user, "IPC$", "IPC"); }, &text));
  relayMode("flags");
  EXPECT_EQ(5, codeOf<vorn::SMBClientException>([&] { treeConnect(user, "IPC$", "IPC"); }, &text));
  EXPECT_EQ("Bad SMB2 enc type.", text);
  relayMode("cipher");
  // The damaged data must surface as a standard exception that is neither of the two SMB types.
  // Handlers are tried in order, so those two come first and leave the flag false, as does an
  // exchange that throws nothing.
  bool cipherFailed = false;
  try {
    treeConnect(user, "IPC$", "IPC");
  } catch (const vorn::SMBClientException&) {
  } catch (const vorn::SMBException&) {
  } catch (const std::exception&) {
    cipherFailed = true;
  }
  EXPECT_TRUE(cipherFailed);
  EXPECT_NE(0u, treeConnect(user, "IPC$", "IPC"));

  // The relay drops the next reply and every connection: the exchanges
  // fail until the connection is aborted, after which nothing is sent.
  relayMode("cut");
  int aborted = -1;
  // The number of failures before the abort is not fixed, so up to eight attempts are made. Other
  // client error codes are stored too but do not end the loop; only the abort code does.
  for (int i = 0; i < 8 && aborted != static_cast<int>(STATUS_CONNECTION_ABORTED); ++i) {
    try {
      treeConnect(user, "IPC$", "IPC");
    } catch (const vorn::SMBClientException& e) {
      aborted = e.rc();
    } catch (const std::exception&) {
      // The socket's and the state machine's failures come first.
    }
  }
  ASSERT_EQ(static_cast<int>(STATUS_CONNECTION_ABORTED), aborted);
  EXPECT_TRUE(log_testing::contains(serverLines(), "WARN SMB abort exchange packets with server " + m_host))
      << log_testing::joined(serverLines());
  EXPECT_EQ(vorn::SMBSRV_ABORTED, server->getState());
  EXPECT_EQ(0, user.getState());
  // The count is taken after the abort. The last check uses it to show that the refused tree
  // connect did not reach the relay.
  const size_t sent = relayedRequests().size();
  EXPECT_EQ(static_cast<int>(STATUS_CONNECTION_ABORTED),
            codeOf<vorn::SMBClientException>([&] { treeConnect(user, "IPC$", "IPC"); }, &text));
  EXPECT_EQ("pktExchange: Connection to server " + m_host + " aborted", text);
  EXPECT_EQ(sent, relayedRequests().size());
}

}  // namespace
