// NetBIOS session framing over a loopback pair and the connection state
// machine of the interface.
#include "smb/client/include/nbt.h"

#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/dnsutil.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::LocatorTest;

// A BSDSockets interface over the client side of a connected pair.
class PairSocket : public vorn::BSDSockets {
 public:
  // The descriptor is borrowed from an already connected pair, so the state is set directly and
  // fsm has no reason to connect. The destructor clears m_fd before the base destructor runs.
  explicit PairSocket(int fd) {
    m_fd = fd;
    setState(FSM_CONNECTED);
  }
  ~PairSocket() override { m_fd = -1; }  // the pair owns the descriptor
};

// Returns less than want when the peer closes or five seconds pass, so a missing byte fails a
// comparison instead of blocking the test. It never takes more than want, leaving later messages
// in the socket.
std::string readAll(int fd, size_t want) {
  std::string out;
  char buf[65536];
  struct timeval tv = {5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (out.size() < want) {
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - out.size()), 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // send may accept only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the program.
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

TEST_F(LocatorTest, SendFramesTheMessage) {
  net_testing::TcpPair pair;
  PairSocket socket(pair.client.get());
  vorn::NBT nbt(&socket);
  vorn::NetBuf request;
  // Four bytes are reserved for the header, which send fills in place: one payload byte follows,
  // so the length becomes 1.
  request.putUint32(0);
  request.putUint8(0xAB);
  nbt.send(request);
  EXPECT_EQ(std::string("\x00\x00\x00\x01\xab", 5), readAll(pair.server.get(), 5));
  EXPECT_EQ(5u, request.getOffset());
  EXPECT_EQ(1, request.getByteOrder());

  vorn::NetBuf big;
  // The header is not counted: 0xFFFFFF + 5 - 4 is 16777216, one more than the largest length
  // accepted.
  big.setLength(0xFFFFFF + 5);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NBTException>([&] { nbt.send(big); },
                                                        "Packet size:16777216, larger that 0xFFFFFF.", 2));
  vorn::NetBuf header, payload;
  header.putUint32(0);
  payload.putBytes("xyz", 3);
  // A linked buffer counts towards the length and goes out behind the header. It is unlinked at
  // the end, before payload, declared last, is destroyed first.
  header.link(&payload);
  nbt.send(header);
  EXPECT_EQ(std::string("\x00\x00\x00\x03xyz", 7), readAll(pair.server.get(), 7));
  header.unlink();
}

TEST_F(LocatorTest, ReceiveRejectsBadHeaders) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string("\x85\x00\x00\x00", 4), "Invalid received NBT header (msgtype=0x85) (length=0x0)"},
      {std::string("\x82\x00\x01\x02", 4), "Invalid received NBT header (msgtype=0x82) (length=0x102)"},
      {std::string("\x00\x00", 2), "Unable to receive NBT header. Expected 4 bytes : received 2 bytes"},
  };
  for (const Case& c : cases) {
    // A new pair for each case keeps leftover bytes and the state after a failed receive out of
    // the next one.
    net_testing::TcpPair pair;
    PairSocket socket(pair.client.get());
    writeAll(pair.server.get(), c.bytes);
    vorn::NBT nbt(&socket);
    vorn::NetBuf reply;
    EXPECT_TRUE(vorn_test::throwsWith<vorn::NBTException>([&] { nbt.recv(reply); }, c.message, 1));
  }
}

TEST_F(LocatorTest, ReceiveAssemblesALongMessage) {
  net_testing::TcpPair pair;
  PairSocket socket(pair.client.get());
  std::string message(100000, '\0');
  // The pattern repeats every 256 bytes, and a 30000-byte chunk is no multiple of that, so a lost
  // or repeated chunk would shift it and show.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  std::thread writer([&] {
    // 100000 is 0x0186A0. The pauses between chunks make it likely that recv has to collect the
    // message from several reads.
    writeAll(pair.server.get(), std::string("\x00\x01\x86\xa0", 4));
    for (size_t at = 0; at < message.size(); at += 30000) {
      writeAll(pair.server.get(), message.substr(at, 30000));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  vorn::NBT nbt(&socket);
  vorn::NetBuf reply;
  nbt.recv(reply);
  writer.join();
  EXPECT_EQ(100004u, reply.getLength());
  // The cursor is left behind the header, at the first message byte.
  EXPECT_EQ(4u, reply.getOffset());
  EXPECT_EQ(1, reply.getByteOrder());
  EXPECT_EQ(0, std::memcmp(reply.getStart() + 4, message.data(), message.size()));
  std::vector<std::string> trace = lines("net.trace");
  ASSERT_GE(trace.size(), 2u);
  EXPECT_NE(std::string::npos, trace.back().find(" remaining=0")) << trace.back();

  // A message of length zero is valid: only its header ends up in the buffer.
  writeAll(pair.server.get(), std::string("\x00\x00\x00\x00", 4));
  vorn::NetBuf empty;
  nbt.recv(empty);
  EXPECT_EQ(4u, empty.getLength());
}

TEST_F(LocatorTest, StateMachine) {
  net_testing::LoopbackPort listener;
  vorn::BSDSockets socket;
  vorn::NetAddr address(htonl(INADDR_LOOPBACK), listener.port());
  socket.fsm(vorn::NetIF::FSM_EV_CONNECT, &address);
  EXPECT_EQ(vorn::NetIF::FSM_CONNECTED, socket.getState());
  const int fd = socket.getSocket();
  socket.fsm(vorn::NetIF::FSM_EV_CONNECT, &address);  // connected: nothing
  EXPECT_EQ(fd, socket.getSocket());
  socket.fsm(vorn::NetIF::FSM_EV_RESET, nullptr);
  EXPECT_EQ(vorn::NetIF::FSM_DISCONNECTED, socket.getState());
  EXPECT_TRUE(socket.isClosed());

  // A send while disconnected connects and then sends the buffer.
  vorn::NetBuf request;
  request.putUint32(0x01000000);
  vorn::NBT(&socket).send(request);
  vorn::FdHolder accepted = listener.accept();
  // The first accept took the connection of the earlier CONNECT, still waiting in the queue; the
  // second takes the one that send opened itself.
  accepted = listener.accept();
  EXPECT_EQ(vorn::NetIF::FSM_CONNECTED, socket.getState());

  // A receive failure (peer gone) leaves the interface down for 300 s.
  net_testing::TcpPair pair;
  PairSocket broken(pair.client.get());
  pair.server.reset();
  vorn::NetBuf reply;
  EXPECT_THROW(broken.fsm(vorn::NetIF::FSM_EV_RECV, &reply), vorn::Base_Exception);
  EXPECT_EQ(vorn::NetIF::FSM_DOWN, broken.getState());
  // The state time is when the down period ends, so until then both CONNECT and SEND are refused,
  // with different codes and without leaving the state.
  EXPECT_NEAR(::time(nullptr) + 300, broken.getStateTime(), 2);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NetIFException>(
      [&] { broken.fsm(vorn::NetIF::FSM_EV_CONNECT, nullptr); }, "NetIF::fsm() failure: event=1 state=2", 1005));
  EXPECT_EQ(vorn::NetIF::FSM_DOWN, broken.getState());
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NetIFException>(
      [&] { broken.fsm(vorn::NetIF::FSM_EV_SEND, &request); }, "NetIF::fsm() failure: event=3 state=2", 1004));
}

}  // namespace
