// vorn::BSDSockets over real loopback peers: connect outcomes with their
// exception texts and codes, send and receive with their time-outs, the
// NetBuf forms, the configured time-outs, name resolution through the
// program's resolver, and a peer that resets the connection.
#include "smb/utils/include/bsdsockets.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/lock.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

using net_testing::LoopbackPort;
using net_testing::SilentPort;
using net_testing::secondsSince;
using vorn::BSDSockets;
using vorn::BSDSocketsException;
using vorn::FdHolder;
using vorn::NetAddr;

namespace {

typedef std::chrono::steady_clock Clock;

NetAddr loopbackAddr(uint16_t port) {
  NetAddr a;
  a.init(NetAddr::IPV4, ("127.0.0.1:" + std::to_string(port)).c_str());
  return a;
}

std::string withText(const std::string& message, int code) { return message + ": " + std::strerror(code); }

// The lowest free descriptor number: unchanged when nothing was left open.
int nextDescriptor() {
  int fd = ::dup(0);
  ::close(fd);
  return fd;
}

// Each test with a fresh configuration in a private /etc/morvex (so that
// the time-outs are known) and a private /var/log.
class BsdSocketsTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("");
  }
  void configure(const std::string& extra) { log_testing::loadConfig(log_testing::fileConfig(extra)); }
  std::string logText() { return log_testing::joined(log_testing::logBodies()); }
};

TEST_F(BsdSocketsTest, DefaultsAndConfiguredTimeouts) {
  {
    BSDSockets s;
    EXPECT_TRUE(s.isClosed());
    EXPECT_EQ(-1, s.getSocket());
    EXPECT_EQ(5u, s.getConnectTimeout());
    EXPECT_EQ(30u, s.getSendTimeout());
    EXPECT_EQ(30u, s.getRecvTimeout());
    EXPECT_EQ(0u, s.getNetAddr().getLength());
    EXPECT_EQ(0, s.getState());
    EXPECT_EQ(0, s.getStateTime());
    vorn::Lock hold(s.usersMutex());
    EXPECT_TRUE(s.users().empty());
  }
  configure("ldap.recv.timeout: 2m\nldap.send.timeout: 7\nkelvard.ldap.socket.timeout: 1m\n");
  BSDSockets s;
  EXPECT_EQ(120u, s.getRecvTimeout());
  EXPECT_EQ(7u, s.getSendTimeout());
  EXPECT_EQ(60u, s.getConnectTimeout());
  s.setSendTimeout(3);
  s.setRecvTimeout(4);
  EXPECT_EQ(3u, s.getSendTimeout());
  EXPECT_EQ(4u, s.getRecvTimeout());
  // A later change of configuration leaves made objects alone.
  configure("ldap.recv.timeout: 9\n");
  EXPECT_EQ(4u, s.getRecvTimeout());
  EXPECT_EQ(9u, BSDSockets().getRecvTimeout());
}

TEST_F(BsdSocketsTest, ConnectSendReceive) {
  configure("log.smb.util.bsdsockets: DEBUG\n");
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  ASSERT_FALSE(s.isClosed());
  FdHolder peer = listener.accept();
  ASSERT_GE(peer.get(), 0);
  EXPECT_EQ(0, ::fcntl(s.getSocket(), F_GETFL) & O_NONBLOCK);  // blocking after connect
  EXPECT_EQ("127.0.0.1", s.getNetAddr().toString());
  EXPECT_EQ(listener.port(), s.getAddress().getPort());
  EXPECT_EQ(listener.port(), s.copyAddress().getPort());
  EXPECT_NE(std::string::npos,
            logText().find("Connected to 127.0.0.1:  FD=" + std::to_string(s.getSocket()) + "\n"))
      << logText();

  s.send("request", 7);
  char buffer[64];
  ASSERT_EQ(7, ::read(peer.get(), buffer, sizeof buffer));
  EXPECT_EQ(0, std::memcmp(buffer, "request", 7));

  ASSERT_EQ(5, ::write(peer.get(), "reply", 5));
  char in[64];
  EXPECT_EQ(5, s.recv(in, sizeof in));
  EXPECT_EQ(0, std::memcmp(in, "reply", 5));

  s.send("", 0);  // nothing to write on an open socket
}

TEST_F(BsdSocketsTest, RefusedConnect) {
  LoopbackPort closed(false);
  ASSERT_TRUE(closed.ok());
  BSDSockets s;
  int before = nextDescriptor();
  const auto e = vorn_test::caught<BSDSocketsException>([&] { s.connect(loopbackAddr(closed.port()), SOCK_STREAM); });
  ASSERT_TRUE(e) << "no BSDSocketsException";
  EXPECT_EQ(111, e->rc());
  EXPECT_STREQ("BSDSockets::connect - connection to 127.0.0.1 failed.: Connection refused", e->what());
  EXPECT_STREQ("BSDSocketsException", e->className());
  EXPECT_EQ(44, e->classID());
  EXPECT_TRUE(s.isClosed());
  EXPECT_EQ(-1, s.getSocket());
  EXPECT_EQ(before, nextDescriptor());  // the failed socket was closed
  EXPECT_EQ(closed.port(), s.getNetAddr().getPort());
}

TEST_F(BsdSocketsTest, ConnectTimesOutAgainstASilentListener) {
  configure("kelvard.ldap.socket.timeout: 1\n");
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  BSDSockets s;
  auto start = Clock::now();
  const auto e = vorn_test::caught<BSDSocketsException>([&] { s.connect(loopbackAddr(silent.port()), SOCK_STREAM); });
  ASSERT_TRUE(e) << "no BSDSocketsException";
  double took = secondsSince(start);
  EXPECT_EQ(62, e->rc());
  EXPECT_EQ(withText("BSDSockets::connect - connection to 127.0.0.1 failed.", 62), e->what());
  EXPECT_TRUE(s.isClosed());
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.8);
}

TEST_F(BsdSocketsTest, SecondConnectKeepsTheFirst) {
  LoopbackPort listener, other;
  ASSERT_TRUE(listener.ok() && other.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  FdHolder peer = listener.accept();
  int fd = s.getSocket();
  const auto e = vorn_test::caught<BSDSocketsException>([&] { s.connect(loopbackAddr(other.port()), SOCK_STREAM); });
  ASSERT_TRUE(e) << "no BSDSocketsException";
  EXPECT_EQ(114, e->rc());
  EXPECT_EQ(withText("BSDSOckets::connect - Socket Already open (fd=" + std::to_string(fd) + "). Close it first", 114),
            e->what());
  EXPECT_EQ(fd, s.getSocket());
  EXPECT_EQ(listener.port(), s.getNetAddr().getPort());
  s.send("x", 1);
  char c;
  EXPECT_EQ(1, ::read(peer.get(), &c, 1));
}

TEST_F(BsdSocketsTest, IPv6AndInvalidAddressTypes) {
  BSDSockets s;
  int before = nextDescriptor();
  NetAddr six;
  try {
    six.init(NetAddr::IPV6, "::1");
  } catch (const vorn::BadDataException&) {
  }
  const auto e = vorn_test::caught<BSDSocketsException>([&] { s.connect(six, SOCK_STREAM); });
  ASSERT_TRUE(e) << "no BSDSocketsException";
  EXPECT_EQ(97, e->rc());
  EXPECT_EQ(withText("BSDSockets::connect - Unsupported IPv6 Connection!!", 97), e->what());
  EXPECT_TRUE(s.isClosed());
  EXPECT_EQ(before, nextDescriptor());  // no socket was made

  NetAddr odd;
  odd.init(4, "127.0.0.1");
  try {
    s.connect(odd, SOCK_STREAM);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::NetAddrException& a) {
    EXPECT_EQ(3, a.rc());  // raised again unchanged
    EXPECT_STREQ("NetAddr::getPort - Network address is not IPv4 address type.", a.what());
  }
  EXPECT_TRUE(s.isClosed());
  EXPECT_EQ(before, nextDescriptor());
}

TEST_F(BsdSocketsTest, ClosedSocketOperations) {
  BSDSockets s;
  const auto send = vorn_test::caught<BSDSocketsException>([&] { s.send("", 0); });
  ASSERT_TRUE(send) << "no BSDSocketsException";
  EXPECT_EQ(107, send->rc());
  EXPECT_EQ(withText("BSDSockets::send - The socket is not connected!!", 107), send->what());
  char buffer[4];
  const auto recv = vorn_test::caught<BSDSocketsException>([&] { s.recv(buffer, sizeof buffer); });
  ASSERT_TRUE(recv) << "no BSDSocketsException";
  EXPECT_EQ(107, recv->rc());
  EXPECT_EQ(withText("BSDSockets::recv - The socket is not connected!!", 107), recv->what());
  const auto wait = vorn_test::caught<BSDSocketsException>([&] { s.waitForData(1); });
  ASSERT_TRUE(wait) << "no BSDSocketsException";
  EXPECT_EQ(107, wait->rc());
  s.disconnect();
  s.disconnect();
  EXPECT_TRUE(s.isClosed());
}

TEST_F(BsdSocketsTest, ReceiveAfterPeerClosedAndOnSilence) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.setRecvTimeout(1);
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  FdHolder peer = listener.accept();
  char buffer[16];

  auto start = Clock::now();
  const auto silence = vorn_test::caught<BSDSocketsException>([&] { s.recv(buffer, sizeof buffer); });
  ASSERT_TRUE(silence) << "no BSDSocketsException";
  double took = secondsSince(start);
  EXPECT_EQ(62, silence->rc());
  EXPECT_EQ(withText("BSDSockets::recv - Failed to received data from the socket (ret=-2)!!", 62), silence->what());
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.8);
  EXPECT_FALSE(s.isClosed());  // the caller decides

  peer.reset();
  const auto closed = vorn_test::caught<BSDSocketsException>([&] { s.recv(buffer, sizeof buffer); });
  ASSERT_TRUE(closed) << "no BSDSocketsException";
  EXPECT_EQ(103, closed->rc());
  EXPECT_STREQ("BSDSockets::recv - received 0 byte as connection is closed: Software caused connection abort",
               closed->what());
  EXPECT_FALSE(s.isClosed());
}

TEST_F(BsdSocketsTest, NetBufForms) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  FdHolder peer = listener.accept();

  vorn::NetBuf head;
  head.putBytes("HEAD", 4);
  vorn::NetBuf* body = new vorn::NetBuf();
  body->putBytes("body!", 5);
  head.link(body);
  head.setOwnsLinked(true);
  s.sendNetBuf(head);
  char wire[32];
  size_t got = 0;
  while (got < 9) {
    ssize_t n = ::read(peer.get(), wire + got, sizeof wire - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(0, std::memcmp(wire, "HEADbody!", 9));

  // A buffer alone goes out whole, from its start wherever its cursor is,
  // and is left as it was.
  vorn::NetBuf alone;
  alone.putBytes("single", 6);
  alone.setCursor(2);
  s.sendNetBuf(alone);
  got = 0;
  while (got < 6) {
    ssize_t n = ::read(peer.get(), wire + got, sizeof wire - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(0, std::memcmp(wire, "single", 6));
  EXPECT_EQ(6u, alone.getLength());
  EXPECT_EQ(2u, alone.getOffset());

  ASSERT_EQ(3, ::write(peer.get(), "abc", 3));
  vorn::NetBuf in;
  in.putBytes("xy", 2);
  EXPECT_EQ(3, s.recvNetBuf(in));
  EXPECT_EQ(5u, in.getLength());  // appended behind what it held
  EXPECT_EQ(0u, in.getOffset());  // cursor back at the start
  EXPECT_EQ(0, std::memcmp(in.getStart(), "xyabc", 5));
}

TEST_F(BsdSocketsTest, FailedCloseIsLoggedAndForgotten) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  const int fd = s.getSocket();
  ASSERT_EQ(0, ::close(fd));  // closed behind the object's back: its close fails with EBADF
  s.disconnect();
  EXPECT_TRUE(s.isClosed());
  const std::string expected = "Failed to close socket " + std::to_string(fd) + ": errno=9 " + std::strerror(EBADF) +
                               ".: " + std::strerror(EBADF) + "\n";
  EXPECT_NE(std::string::npos, logText().find(expected)) << logText();
}

TEST_F(BsdSocketsTest, DestructionClosesTheSocket) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  int fd;
  {
    BSDSockets s;
    s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
    fd = s.getSocket();
    ASSERT_GE(fd, 0);
  }
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));  // checked before any new descriptor can take the number
  FdHolder peer = listener.accept();
  ASSERT_GE(peer.get(), 0);
  char c;
  EXPECT_EQ(0, ::read(peer.get(), &c, 1));  // the peer sees the end of the stream
}

TEST_F(BsdSocketsTest, DatagramConnect) {
  FdHolder server(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in sin = net_testing::loopback(0);
  ASSERT_EQ(0, ::bind(server.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin));
  BSDSockets s;
  s.connect(loopbackAddr(net_testing::localPort(server.get())), SOCK_DGRAM);
  s.send("q", 1);
  char c = 0;
  EXPECT_EQ(1, ::recv(server.get(), &c, 1, 0));
  EXPECT_EQ('q', c);
}

// A peer that resets must give an exception, not a SIGPIPE that ends the
// process: the sends run in a child with the default disposition.
TEST_F(BsdSocketsTest, SendToAResetPeerRaises) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  FdHolder peer = listener.accept();
  net_testing::resetClose(peer);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int codes = 0;
    for (int i = 0; i < 4; ++i) {
      try {
        s.send("data", 4);
      } catch (const BSDSocketsException& e) {
        if (e.rc() == EPIPE || e.rc() == ECONNRESET) ++codes;
      }
    }
    ::_exit(codes == 4 ? 0 : 20 + codes);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_FALSE(WIFSIGNALED(status)) << "sender killed by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(BsdSocketsTest, TraceLinesOnNetTrace) {
  configure("log.net.trace: TRACE\n");
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  BSDSockets s;
  s.connect(loopbackAddr(listener.port()), SOCK_STREAM);
  FdHolder peer = listener.accept();
  s.send("AB", 2);
  ASSERT_EQ(3, ::write(peer.get(), "xyz", 3));
  char in[8];
  ASSERT_EQ(3, s.recv(in, sizeof in));
  std::string text = logText();
  EXPECT_NE(std::string::npos, text.find("BSDSockets::send size=2\n")) << text;
  EXPECT_NE(std::string::npos, text.find("BSDSockets::recv size=3\n")) << text;
}

// Name resolution through the program's resolver, in a network namespace of
// the test's own: a private hosts file, and a DNS server that only the
// program's configuration names (the C library's resolv.conf names one that
// is not there).
class BsdSocketsResolve : public dns_testing::ResolverFixture {
 protected:
  void SetUp() override {
    enterPrivateResolver(dns_testing::resolvConf({"127.0.0.9"}, "", "timeout:1 attempts:1"),
                         "127.0.0.1 localhost\n10.9.8.7 fixture-host.test fixture\n");
    if (IsSkipped() || HasFatalFailure()) return;
    m_dns.line("local=/test/").hostRecord("dns-only.test", "10.9.8.9");
    REQUIRE_DNSMASQ(m_dns);
    log_testing::loadConfig("dns.servers: " + m_dns.address() + "\ndns.udp.timeouts: 1\ndns.tcp.timeout: 1\n");
  }
  dns_testing::Dnsmasq m_dns{"127.0.0.53"};
};

TEST_F(BsdSocketsResolve, KnownAndUnknownNames) {
  BSDSockets s;
  NetAddr& found = s.resolveName("fixture-host.test");
  EXPECT_EQ("10.9.8.7", found.toString());
  EXPECT_EQ(0, found.getPort());
  EXPECT_EQ(&found, &s.getNetAddr());
  EXPECT_EQ("10.9.8.7", s.resolveName("fixture").toString());
  // Only the program's DNS server knows this name; its answer is cached.
  EXPECT_EQ("10.9.8.9", s.resolveName("dns-only.test").toString());
  boost::shared_ptr<vorn::Hostent> cached;
  EXPECT_TRUE(findHostRecord("dns-only.test", cached) && cached);

  const auto e = vorn_test::caught<BSDSocketsException>([&] { s.resolveName("no-such-host.test"); });
  ASSERT_TRUE(e) << "no BSDSocketsException";
  // The lookup leaves errno at 0 for a name it does not know: code 5 (EIO).
  EXPECT_EQ(5, e->rc());
  EXPECT_STREQ("BSDSockets::resolveName - failed to resolve hostname no-such-host.test: Input/output error", e->what());
}

}  // namespace
