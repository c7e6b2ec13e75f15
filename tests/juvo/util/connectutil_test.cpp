// connectWithTimeout, readWithTimeout, writeWithTimeout and the two parallel
// port probes against real loopback peers: listeners that accept, ports that
// refuse, a listener whose full backlog never answers, and an address inside
// a private network namespace that drops everything.
#include "juvo/util/include/connectutil.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/net_testing.h"

using net_testing::LoopbackPort;
using net_testing::SilentPort;
using net_testing::TcpPair;
using net_testing::ipv4;
using net_testing::secondsSince;
using vorn::FdHolder;

namespace {

typedef std::chrono::steady_clock Clock;

timeval seconds(long s, long us = 0) {
  timeval tv;
  tv.tv_sec = s;
  tv.tv_usec = us;
  return tv;
}

double asSeconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

bool isNonBlocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

int connectTo(const FdHolder& fd, const sockaddr_in& sin, timeval* timeout) {
  return connectWithTimeout(fd.get(), reinterpret_cast<const sockaddr*>(&sin), sizeof sin, timeout);
}

FdHolder tcpSocket() { return FdHolder(::socket(AF_INET, SOCK_STREAM, 0)); }

// ---- connectWithTimeout ------------------------------------------------

TEST(ConnectWithTimeout, ConnectsAndHandsBackTheTimeLeft) {
  LoopbackPort listener;
  ASSERT_TRUE(listener.ok());
  FdHolder fd = tcpSocket();
  timeval timeout = seconds(5, 250000);
  auto start = Clock::now();
  EXPECT_EQ(0, connectTo(fd, net_testing::loopback(listener.port()), &timeout));
  double took = secondsSince(start);
  // Whole seconds and microseconds of the record are reduced by the time taken.
  EXPECT_LE(asSeconds(timeout), 5.25);
  EXPECT_GE(asSeconds(timeout), 5.25 - took - 0.01);
  EXPECT_FALSE(isNonBlocking(fd.get()));  // back in blocking mode
  EXPECT_EQ("127.0.0.1:" + std::to_string(listener.port()), [&] {
    sockaddr_in peer;
    socklen_t length = sizeof peer;
    ::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &length);
    return std::string(::inet_ntoa(peer.sin_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
  }());
}

TEST(ConnectWithTimeout, RefusedPort) {
  LoopbackPort closed(false);
  ASSERT_TRUE(closed.ok());
  FdHolder fd = tcpSocket();
  timeval timeout = seconds(5);
  EXPECT_EQ(ECONNREFUSED, connectTo(fd, net_testing::loopback(closed.port()), &timeout));
  EXPECT_TRUE(isNonBlocking(fd.get()));  // left as it is for the caller to close
  EXPECT_EQ(5, timeout.tv_sec);          // untouched after a failure
}

TEST(ConnectWithTimeout, SilentListenerTimesOutWithinTheBound) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok()) << "could not fill the listener's backlog";
  FdHolder fd = tcpSocket();
  timeval timeout = seconds(1, 900000);  // microseconds are not used
  auto start = Clock::now();
  EXPECT_EQ(ETIME, connectTo(fd, net_testing::loopback(silent.port()), &timeout));
  double took = secondsSince(start);
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.8);
}

TEST(ConnectWithTimeout, NullTimeOutWaitsZeroSeconds) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  FdHolder fd = tcpSocket();
  auto start = Clock::now();
  EXPECT_EQ(ETIME, connectTo(fd, net_testing::loopback(silent.port()), nullptr));
  EXPECT_LT(secondsSince(start), 0.5);
}

TEST(ConnectWithTimeout, ImmediateFailureKeepsErrno) {
  FdHolder fd = tcpSocket();
  sockaddr_in bad = net_testing::loopback(1);
  bad.sin_family = AF_UNIX;  // the kernel refuses the family at once
  timeval timeout = seconds(1);
  EXPECT_EQ(EAFNOSUPPORT, connectWithTimeout(fd.get(), reinterpret_cast<sockaddr*>(&bad), sizeof bad, &timeout));
  EXPECT_EQ(EBADF, connectWithTimeout(-1, reinterpret_cast<sockaddr*>(&bad), sizeof bad, &timeout));
}

class ConnectLog : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log.util.io.connectutil: TRACE\n"));
  }
  std::string lines() { return log_testing::joined(log_testing::logBodies()); }
};

TEST_F(ConnectLog, LinesOfEachOutcome) {
  LoopbackPort listener;
  LoopbackPort closed(false);
  SilentPort silent;
  ASSERT_TRUE(listener.ok() && closed.ok() && silent.ok());
  const std::string refused = "127.0.0.1:" + std::to_string(closed.port());
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.port());
  const std::string open = "127.0.0.1:" + std::to_string(listener.port());
  {
    FdHolder fd = tcpSocket();
    timeval t = seconds(2);
    ASSERT_EQ(ECONNREFUSED, connectTo(fd, net_testing::loopback(closed.port()), &t));
  }
  {
    FdHolder fd = tcpSocket();
    timeval t = seconds(1);
    ASSERT_EQ(ETIME, connectTo(fd, net_testing::loopback(silent.port()), &t));
  }
  {
    FdHolder fd = tcpSocket();
    timeval t = seconds(2);
    ASSERT_EQ(0, connectTo(fd, net_testing::loopback(listener.port()), &t));
  }
  std::string all = lines();
  EXPECT_NE(std::string::npos, all.find("Connect to " + refused + " failed(2): errno=111 (Connection refused)\n"))
      << all;
  std::string::size_type at = all.find("Connect to " + quiet + " timed out (1.");
  EXPECT_NE(std::string::npos, at) << all;  // the seconds elapsed, about one
  EXPECT_NE(std::string::npos, all.find(" secs): errno=", at)) << all;
  EXPECT_NE(std::string::npos, all.find("Connected to " + open + " in 0.")) << all;
}

// ---- readWithTimeout / writeWithTimeout --------------------------------

TEST(ReadWithTimeout, SilentPeerTimesOut) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  char buffer[16];
  timeval timeout = seconds(0, 300000);
  auto start = Clock::now();
  errno = 0;
  EXPECT_EQ(-2, readWithTimeout(pair.client.get(), buffer, sizeof buffer, &timeout));
  EXPECT_EQ(ETIME, errno);
  double took = secondsSince(start);
  EXPECT_GE(took, 0.29);
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(0, timeout.tv_sec);  // the caller's record is never changed
  EXPECT_EQ(300000, timeout.tv_usec);
}

TEST(ReadWithTimeout, DataClosedAndBadDescriptor) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  ASSERT_EQ(5, ::write(pair.server.get(), "hello", 5));
  char buffer[16];
  timeval timeout = seconds(2);
  EXPECT_EQ(3, readWithTimeout(pair.client.get(), buffer, 3, &timeout));  // one read of up to the count
  EXPECT_EQ(0, std::memcmp(buffer, "hel", 3));
  EXPECT_EQ(2, readWithTimeout(pair.client.get(), buffer, sizeof buffer, nullptr));
  pair.server.reset();
  EXPECT_EQ(0, readWithTimeout(pair.client.get(), buffer, sizeof buffer, &timeout));  // end of stream
  errno = 0;
  EXPECT_EQ(-1, readWithTimeout(-1, buffer, sizeof buffer, &timeout));
  EXPECT_EQ(EBADF, errno);
}

// Makes fd unwritable: the peer never reads and both buffers are full.
void fillSendBuffer(int fd) {
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  char chunk[4096] = {0};
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (::send(fd, chunk, sizeof chunk, MSG_NOSIGNAL) > 0) {
  }
  ::fcntl(fd, F_SETFL, flags);
}

TEST(WriteWithTimeout, WritesAndLeavesTheTimeLeftInTheRecord) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  timeval timeout = seconds(3);
  EXPECT_EQ(4, writeWithTimeout(pair.client.get(), "ping", 4, &timeout));
  EXPECT_LE(asSeconds(timeout), 3.0);
  EXPECT_GT(asSeconds(timeout), 2.5);
  char buffer[8];
  EXPECT_EQ(4, ::read(pair.server.get(), buffer, sizeof buffer));
  EXPECT_EQ(0, std::memcmp(buffer, "ping", 4));
}

TEST(WriteWithTimeout, FullPeerTimesOut) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  int small = 4096;
  ::setsockopt(pair.server.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  fillSendBuffer(pair.client.get());
  timeval timeout = seconds(0, 300000);
  auto start = Clock::now();
  errno = 0;
  EXPECT_EQ(-2, writeWithTimeout(pair.client.get(), "x", 1, &timeout));
  EXPECT_EQ(ETIME, errno);
  EXPECT_GE(secondsSince(start), 0.29);
  EXPECT_EQ(0, timeout.tv_sec);  // nothing left
  EXPECT_EQ(0, timeout.tv_usec);
}

TEST(WriteWithTimeout, WorksOnPipes) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  FdHolder reader(fds[0]), writer(fds[1]);
  timeval timeout = seconds(1);
  EXPECT_EQ(3, writeWithTimeout(writer.get(), "abc", 3, &timeout));
}

// A peer that resets the connection must not kill the writer with SIGPIPE.
// The writes run in a child with the default SIGPIPE disposition; it exits
// 0 when every write after the reset failed with an error.
TEST(WriteWithTimeout, PeerResetGivesAnErrorNotSigpipe) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  net_testing::resetClose(pair.server);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int failures = 0;
    int lastErr = 0;
    for (int i = 0; i < 5; ++i) {
      timeval timeout = seconds(1);
      errno = 0;
      if (writeWithTimeout(pair.client.get(), "data", 4, &timeout) == -1) {
        ++failures;
        lastErr = errno;
      }
    }
    ::_exit(failures == 5 && lastErr == EPIPE ? 0 : 10 + failures);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_FALSE(WIFSIGNALED(status)) << "writer killed by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(ReadWriteWithTimeout, DescriptorsAboveTheSelectSetSize) {
  rlimit limit;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
  if (limit.rlim_max < 1600) GTEST_SKIP() << "open-file limit below 1600";
  rlimit raised = limit;
  raised.rlim_cur = raised.rlim_max < 4096 ? raised.rlim_max : 4096;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &raised));
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  FdHolder high(::dup2(pair.client.get(), 1500));
  ASSERT_EQ(1500, high.get());
  char buffer[8];
  timeval timeout = seconds(0, 200000);
  EXPECT_EQ(-2, readWithTimeout(high.get(), buffer, sizeof buffer, &timeout));
  timeout = seconds(1);
  EXPECT_EQ(2, writeWithTimeout(high.get(), "hi", 2, &timeout));
  ASSERT_EQ(2, ::write(pair.server.get(), "ok", 2));
  timeout = seconds(1);
  EXPECT_EQ(2, readWithTimeout(high.get(), buffer, sizeof buffer, &timeout));
  high.reset();
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// ---- CheckGoodPort -----------------------------------------------------

TEST(CheckGoodPort, ReportsEachPortsState) {
  LoopbackPort open1, open2;
  LoopbackPort closed(false);
  ASSERT_TRUE(open1.ok() && open2.ok() && closed.ok());
  std::vector<int> ports = {open2.port(), closed.port(), open1.port()};
  std::vector<int> out = {7, 8};
  CheckGoodPort("127.0.0.1", ports, seconds(2), out);
  EXPECT_EQ((std::vector<int>{open2.port(), open1.port()}), out);  // list order
}

TEST(CheckGoodPort, OnlyTheListeningPortOfTwo) {
  LoopbackPort ldap;
  LoopbackPort gc(false);
  ASSERT_TRUE(ldap.ok() && gc.ok());
  std::vector<int> out;
  CheckGoodPort("127.0.0.1", {ldap.port(), gc.port()}, seconds(2), out);
  EXPECT_EQ(std::vector<int>{ldap.port()}, out);
}

TEST(CheckGoodPort, EmptyPortListEmptiesTheOutput) {
  std::vector<int> out = {389, 3268};
  CheckGoodPort("127.0.0.1", {}, seconds(1), out);
  EXPECT_TRUE(out.empty());
}

TEST(CheckGoodPort, SilentPortsCostOneTimeOut) {
  LoopbackPort open;
  SilentPort silent1, silent2;
  ASSERT_TRUE(open.ok() && silent1.ok() && silent2.ok());
  std::vector<int> out;
  auto start = Clock::now();
  CheckGoodPort("127.0.0.1", {silent1.port(), open.port(), silent2.port()}, seconds(1), out);
  double took = secondsSince(start);
  EXPECT_EQ(std::vector<int>{open.port()}, out);
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.8);  // one wait for all, not one per port
}

// ---- CheckIPAliveWithTimeout -------------------------------------------

TEST(CheckIPAlive, Outcomes) {
  LoopbackPort open;
  LoopbackPort closed1(false), closed2(false);
  ASSERT_TRUE(open.ok() && closed1.ok() && closed2.ok());
  timeval timeout = seconds(2);
  EXPECT_EQ(0, CheckIPAliveWithTimeout("127.0.0.1", {open.port()}, &timeout));
  EXPECT_EQ(0, CheckIPAliveWithTimeout("127.0.0.1", {closed1.port(), open.port()}, &timeout));
  EXPECT_EQ(ECONNREFUSED, CheckIPAliveWithTimeout("127.0.0.1", {closed1.port(), closed2.port()}, &timeout));
  EXPECT_EQ(0, CheckIPAliveWithTimeout("127.0.0.1", {}, &timeout));
  EXPECT_EQ(0, CheckIPAliveWithTimeout("127.0.0.1", {open.port()}, nullptr));
}

TEST(CheckIPAlive, NothingAnswersInTime) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  timeval timeout = seconds(0, 500000);  // microseconds count here
  auto start = Clock::now();
  EXPECT_EQ(ETIMEDOUT, CheckIPAliveWithTimeout("127.0.0.1", {silent.port()}, &timeout));
  double took = secondsSince(start);
  EXPECT_GE(took, 0.45);
  EXPECT_LT(took, 1.2);
}

// ---- Inside a private network namespace --------------------------------

class NetnsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    if (!m_ns.addSilentPeer()) GTEST_SKIP() << "could not build the veth pair in the namespace";
  }
  net_testing::PrivateNetns m_ns;
};

TEST_F(NetnsProbe, DroppedAddressTimesOut) {
  FdHolder fd = tcpSocket();
  timeval timeout = seconds(1);
  auto start = Clock::now();
  EXPECT_EQ(ETIME, connectTo(fd, ipv4(net_testing::SILENT_ADDRESS, 389), &timeout));
  double took = secondsSince(start);
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.8);

  timeval half = seconds(0, 500000);
  EXPECT_EQ(ETIMEDOUT, CheckIPAliveWithTimeout(net_testing::SILENT_ADDRESS, {88, 389, 445}, &half));

  std::vector<int> out = {1};
  CheckGoodPort(net_testing::SILENT_ADDRESS, {389, 3268}, seconds(1), out);
  EXPECT_TRUE(out.empty());
}

TEST_F(NetnsProbe, AddressWithoutRoute) {
  FdHolder fd = tcpSocket();
  timeval timeout = seconds(1);
  EXPECT_EQ(ENETUNREACH, connectTo(fd, ipv4("10.99.0.1", 389), &timeout));
  EXPECT_EQ(ENETUNREACH, CheckIPAliveWithTimeout("10.99.0.1", {389}, &timeout));
  std::vector<int> out = {1};
  CheckGoodPort("10.99.0.1", {389}, seconds(1), out);
  EXPECT_TRUE(out.empty());
}

TEST_F(NetnsProbe, LocalListenerInsideTheNamespace) {
  // A listener on the namespace's own veth address is reached; the same
  // port of the silent neighbour is not.
  net_testing::LoopbackPort listener("10.77.0.1", true, 4);
  ASSERT_TRUE(listener.ok());
  int port = listener.port();
  timeval timeout = seconds(1);
  EXPECT_EQ(0, CheckIPAliveWithTimeout("10.77.0.1", {port}, &timeout));
  std::vector<int> out;
  CheckGoodPort("10.77.0.1", {port}, seconds(1), out);
  EXPECT_EQ(std::vector<int>{port}, out);
}

// ---- Helpers -------------------------------------------------------------

TEST(ConnectHelpers, BlockingFlagAndPeerText) {
  TcpPair pair;
  ASSERT_TRUE(pair.ok);
  setSocketBlocking(pair.client.get(), false);
  EXPECT_TRUE(isNonBlocking(pair.client.get()));
  setSocketBlocking(pair.client.get(), true);
  EXPECT_FALSE(isNonBlocking(pair.client.get()));
  setSocketBlocking(-1, true);  // ignored

  EXPECT_EQ("127.0.0.1:" + std::to_string(pair.listener.port()), peerAddressText(pair.client.get()));
  FdHolder unconnected = tcpSocket();
  EXPECT_EQ("", peerAddressText(unconnected.get()));
  EXPECT_EQ("", peerAddressText(-1));
}

TEST(ConnectHelpers, PeerTextOfIPv6Peer) {
  FdHolder listener(::socket(AF_INET6, SOCK_STREAM, 0));
  if (listener.get() < 0) GTEST_SKIP() << "no IPv6 sockets";
  sockaddr_in6 any;
  std::memset(&any, 0, sizeof any);
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_loopback;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) GTEST_SKIP() << "no ::1";
  ASSERT_EQ(0, ::listen(listener.get(), 1));
  socklen_t length = sizeof any;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&any), &length);
  FdHolder client(::socket(AF_INET6, SOCK_STREAM, 0));
  ASSERT_EQ(0, ::connect(client.get(), reinterpret_cast<sockaddr*>(&any), sizeof any));
  EXPECT_EQ("::1:" + std::to_string(ntohs(any.sin6_port)), peerAddressText(client.get()));
}

}  // namespace
