// Local RPC round trips between two threads over a Unix stream socket
// (version 5 plain and signed, version 3) against a bare ping-pong of the
// same bytes on a socket of the same kind, in the same run. Prints the rates
// and their ratio. Then the building of one large message of many small
// strings (a long member list) against appending the same body bytes to a
// reserved vector.
//
// Both ends of every exchange run on the CPU the program starts on: how the
// scheduler places two threads of a ping-pong on a shared machine changes a
// round trip several times over, while the work of a call is what the
// ratio is to show. Beside a peer on another CPU each side pays the same
// wake-ups, so the ratio there is only closer to 1.
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes one exchange moves each way: the wire form of a request with a blob.
size_t wireSize(int version, size_t payload) {
  int st;
  MsgHandle m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), Lumo2HeaderLength(version), &st);
  std::vector<unsigned char> blob(payload, 'x');
  MsgWriteBlob(m, blob.data(), static_cast<uint32_t>(blob.size()));
  MsgComplete(m);
  size_t n;
  MsgGetData(m, nullptr, &n);
  MsgFree(m);
  return n;
}

double barePingPong(size_t bytes, int rounds) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::thread peer([&] {
    std::vector<unsigned char> buf(bytes);
    for (int i = 0; i < rounds; ++i) {
      if (recv_wrap(sv[1], buf.data(), bytes, 0, 1, nullptr) != 0) break;
      if (send_wrap(sv[1], buf.data(), bytes, 0, 1) != 0) break;
    }
  });
  std::vector<unsigned char> buf(bytes, 'x');
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    send_wrap(sv[0], buf.data(), bytes, 0, 1);
    recv_wrap(sv[0], buf.data(), bytes, 0, 1, nullptr);
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  peer.join();
  ::close(sv[0]);
  ::close(sv[1]);
  return rounds / secs;
}

double rpcRoundTrips(int version, int setting, size_t payload, int rounds) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::thread server([&] {
    int st = 0;
    SessionServerHandle s = SessionAccept(sv[1], sv[1], 0, GetMsgTable(), setting, &st);
    for (int i = 0; s != nullptr && i < rounds; ++i) {
      MsgHandle req = SessionRecv(sv[1], s, 0, &st, nullptr);
      if (req == nullptr) break;
      unsigned char* b = nullptr;
      uint32_t n = 0;
      MsgReadBlob(req, &b, &n);
      MsgHandle rep = MsgNew(ControlPing, MSG_REPLY, GetMsgTable(), LUMO2_SERVER_RESERVE, &st);
      MsgWriteBlob(rep, b, n);
      MsgComplete(rep);
      SessionServerSend(sv[1], s, rep, 10);
      MsgFree(rep);
      MsgFree(req);
      FreeBlob(b, n, 0);
    }
    SessionServerClose(s);
  });
  // The client side of the pair, handshaken by hand on the socket.
  SessionClientData* c = static_cast<SessionClientData*>(calloc(1, sizeof(SessionClientData)));
  c->readFd = c->writeFd = sv[0];
  c->table = GetMsgTable();
  c->isSocket = 1;
  c->signSetting = static_cast<uint16_t>(setting);
  if (version == 3) {
    lumo2v3client_handler_init(c);
  } else {
    lumo2v5client_handler_init(c);
  }
  if (c->handlers.handshake(c) != 0) {
    std::fprintf(stderr, "handshake failed\n");
    std::exit(1);
  }
  std::vector<unsigned char> blob(payload, 'x');
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    int st = 0;
    MsgHandle req = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), c->headerLength, &st);
    MsgWriteBlob(req, blob.data(), static_cast<uint32_t>(blob.size()));
    MsgComplete(req);
    MsgHandle rep = SessionSend(c, req, &st);
    if (rep == nullptr) {
      std::fprintf(stderr, "exchange failed: %d\n", st);
      std::exit(1);
    }
    MsgFree(rep);
    MsgFree(req);
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  server.join();
  SessionClientClose(c);
  ::close(sv[1]);
  return rounds / secs;
}

// Messages of count short strings built per second, and the same body bytes
// appended to a vector that reserved their size, per second.
void buildRates(int count, int rounds, double* msgs, double* bare) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("member" + std::to_string(i));
  size_t bytes = 0;
  Clock::time_point start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    int st;
    MsgHandle m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 0, &st);
    for (const std::string& n : names) MsgWriteString(m, n.c_str());
    MsgComplete(m);
    size_t n;
    MsgGetData(m, nullptr, &n);
    bytes = n;
    MsgFree(m);
  }
  *msgs = rounds / std::chrono::duration<double>(Clock::now() - start).count();
  start = Clock::now();
  size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    std::vector<unsigned char> out;
    out.reserve(bytes);
    const unsigned char type[2] = {0, 0};
    out.insert(out.end(), type, type + 2);
    for (const std::string& n : names) {
      out.push_back(4);
      uint32_t len = static_cast<uint32_t>(n.size());
      const unsigned char* l = reinterpret_cast<const unsigned char*>(&len);
      out.insert(out.end(), l, l + 4);
      out.insert(out.end(), n.begin(), n.end());
    }
    out.push_back(0);
    sink += out.size();
  }
  *bare = rounds / std::chrono::duration<double>(Clock::now() - start).count();
  if (sink != bytes * static_cast<size_t>(rounds)) std::fprintf(stderr, "body sizes differ\n");
}

}  // namespace

int main() {
  cpu_set_t one;
  CPU_ZERO(&one);
  const int cpu = sched_getcpu();
  CPU_SET(cpu < 0 ? 0 : cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
  struct Case {
    const char* name;
    int version;
    int setting;
  } cases[] = {{"v5 plain", 5, 0}, {"v5 signed", 5, 1}, {"v3", 3, 0}};
  const struct {
    size_t payload;
    int rounds;
  } sizes[] = {{100, 20000}, {64 * 1024, 2000}};
  std::printf("%-10s %8s %14s %14s %7s\n", "case", "bytes", "rpc/s", "bare/s", "ratio");
  for (const auto& size : sizes) {
    for (const Case& c : cases) {
      size_t wire = wireSize(c.version, size.payload);
      double bare = barePingPong(wire, size.rounds);
      double rpc = rpcRoundTrips(c.version, c.setting, size.payload, size.rounds);
      std::printf("%-10s %8zu %14.0f %14.0f %6.2fx\n", c.name, size.payload, rpc, bare, bare / rpc);
    }
  }
  std::printf("\n%-10s %8s %14s %14s %7s\n", "build", "strings", "msgs/s", "vector/s", "ratio");
  for (int count : {1000, 50000}) {
    double msgs = 0, bare = 0;
    buildRates(count, count >= 50000 ? 20 : 500, &msgs, &bare);
    std::printf("%-10s %8d %14.1f %14.1f %6.2fx\n", "message", count, msgs, bare, bare / msgs);
  }
  return 0;
}
