// The SMB negotiate probe against loopback listeners: the exact request, the
// dialect setting, and the results of a closing, a mute and a refusing peer.
#include "smb/client/include/smbnegotiate.h"

#include <signal.h>
#include <sys/socket.h>

#include <cstring>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::LocatorTest;

std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 0xF];
  }
  return out;
}

std::string requestHex() {
  vorn::NetBuf request;
  putSmbHeader(request);
  request.putUint8(0);
  request.putSmbDialects();
  request.putUint8At(static_cast<uint8_t>(request.getLength() - 4), 3);
  return hex(request.getStart(), request.getLength());
}

TEST_F(LocatorTest, DialectSetting) {
  struct Case {
    const char* config;
    size_t length;
  } cases[] = {{"", 73}, {"smb.negotiate.smb2:\n", 73}, {"smb.negotiate.smb2: TRUE\n", 73},
               {"smb.negotiate.smb2: maybe\n", 73}, {"smb.negotiate.smb2: false\n", 51},
               {"smb.negotiate.smb2: No\n", 51},   {"smb.negotiate.smb2: 0\n", 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    config(c.config);
    const std::string h = requestHex();
    EXPECT_EQ(c.length * 2, h.size());
    EXPECT_EQ(c.length == 73 ? "45" : "2f", h.substr(6, 2));
  }
  config("");
  EXPECT_EQ(
      "00000045ff534d4272000000000801c80000000000000000000000000000fffe00000000002200"
      "024e54204c4d20302e31320002534d4220322e3030320002534d4220322e3f3f3f00",
      requestHex());
  EXPECT_EQ("62 Timer expired", ErrnoToText(62));
}

// Accepts one connection, records what arrives and answers as told.
struct Peer {
  enum Kind { ANSWER, CLOSE, MUTE };
  explicit Peer(Kind k) : kind(k) {
    worker = std::thread([this] {
      vorn::FdHolder fd = port.accept();
      if (fd.get() < 0) return;
      uint8_t buf[256];
      struct timeval tv = {5, 0};
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      size_t got = 0;
      while (got < 51) {
        const ssize_t n = ::recv(fd.get(), buf + got, sizeof buf - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got >= 4 && got >= 4u + buf[3]) break;
      }
      received = hex(buf, got);
      if (kind == ANSWER) (void)!::send(fd.get(), "\x00\x00\x00\x01\x00", 5, MSG_NOSIGNAL);
      if (kind == MUTE) done.wait();
    });
  }
  ~Peer() {
    done.open();
    worker.join();
  }
  Kind kind;
  net_testing::LoopbackPort port;
  std::thread worker;
  std::string received;
  vorn_test::Gate done;
};

TEST_F(LocatorTest, ProbeResults) {
  config("kelvard.tcp.connect.timeout: 1\nsmb.negotiate.smb2: No\n");
  {
    Peer peer(Peer::ANSWER);
    std::string message = "kept";
    EXPECT_EQ(SMB_PROBE_ANSWERED, SmbNegotiateProbe(net_testing::loopback(peer.port.port()), message));
    EXPECT_EQ("kept", message);
    peer.done.open();
    peer.worker.join();
    peer.worker = std::thread([] {});
    EXPECT_EQ(102u, peer.received.size());
    EXPECT_EQ("0000002fff534d4272", peer.received.substr(0, 18));
  }
  {
    Peer peer(Peer::CLOSE);
    std::string message;
    EXPECT_EQ(SMB_PROBE_FAILED, SmbNegotiateProbe(net_testing::loopback(peer.port.port()), message));
    EXPECT_EQ("Can't receive any samba negotiation response.", message);
  }
  {
    Peer peer(Peer::MUTE);
    std::string message;
    EXPECT_EQ(SMB_PROBE_TIMED_OUT, SmbNegotiateProbe(net_testing::loopback(peer.port.port()), message));
    EXPECT_EQ("Read failed: 62 Timer expired", message);
  }
  {
    net_testing::LoopbackPort refusing(false);
    std::string message;
    EXPECT_EQ(SMB_PROBE_FAILED, SmbNegotiateProbe(net_testing::loopback(refusing.port()), message));
    EXPECT_EQ("Connect failed: 111 Connection refused", message);
  }
}

TEST_F(LocatorTest, LeavesTheSigpipeDispositionAlone) {
  struct sigaction mine;
  std::memset(&mine, 0, sizeof mine);
  mine.sa_handler = SIG_IGN;
  struct sigaction before;
  ASSERT_EQ(0, ::sigaction(SIGPIPE, &mine, &before));
  {
    Peer peer(Peer::CLOSE);
    std::string message;
    SmbNegotiateProbe(net_testing::loopback(peer.port.port()), message);
  }
  struct sigaction after;
  ASSERT_EQ(0, ::sigaction(SIGPIPE, &before, &after));
  EXPECT_EQ(SIG_IGN, after.sa_handler);
}

TEST_F(LocatorTest, RecordedFullRequest) {
  Peer peer(Peer::ANSWER);
  std::string message;
  EXPECT_EQ(SMB_PROBE_ANSWERED, SmbNegotiateProbe(net_testing::loopback(peer.port.port()), message));
  peer.done.open();
  peer.worker.join();
  peer.worker = std::thread([] {});
  EXPECT_EQ(146u, peer.received.size());
  EXPECT_EQ("00000045ff534d4272000000000801c8", peer.received.substr(0, 32));
}

}  // namespace
