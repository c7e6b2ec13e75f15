// Helpers of the network tests: loopback listeners (accepting, refusing,
// and one whose full backlog leaves new connects unanswered), bounded waits
// on descriptors, and private network namespaces built with iproute2 for
// addresses that never answer and for known interface addresses.
#ifndef TESTS_SUPPORT_NET_TESTING_H_
#define TESTS_SUPPORT_NET_TESTING_H_

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "support/testenv.h"

namespace net_testing {

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sin;
}

// An IPv4 socket address of a dotted address text and a port.
inline sockaddr_in ipv4(const char* address, uint16_t port) {
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &sin.sin_addr);
  return sin;
}

// Someone holds address:port over UDP.
inline bool udpPortHeld(const char* address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sin = ipv4(address, port);
  const bool held = ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return held;
}

inline uint16_t localPort(int fd) {
  sockaddr_in sin;
  socklen_t length = sizeof sin;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length) != 0) return 0;
  return ntohs(sin.sin_port);
}

// A TCP socket bound to a free port of 127.0.0.1, or of the IPv4 address
// given (any loopback address, or one of a namespace's own). With listen it
// accepts connections (the backlog as given); without it the port stays
// reserved and every connect to it is refused.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening = true, int backlog = 16) : LoopbackPort("127.0.0.1", listening, backlog) {}
  explicit LoopbackPort(const char* address, bool listening = true, int backlog = 16)
      : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in sin = ipv4(address, 0);
    int one = 1;
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) m_fd.reset();
    if (m_fd.get() >= 0 && listening && ::listen(m_fd.get(), backlog) != 0) m_fd.reset();
    m_port = m_fd.get() >= 0 ? localPort(m_fd.get()) : 0;
  }
  bool ok() const { return m_fd.get() >= 0 && m_port != 0; }
  uint16_t port() const { return m_port; }
  int fd() const { return m_fd.get(); }
  // The next connection, waiting at most millis; -1 when none came.
  vorn::FdHolder accept(int millis = 5000) {
    pollfd pfd = {m_fd.get(), POLLIN, 0};
    if (::poll(&pfd, 1, millis) != 1) return vorn::FdHolder();
    return vorn::FdHolder(::accept(m_fd.get(), nullptr, nullptr));
  }

 private:
  vorn::FdHolder m_fd;
  uint16_t m_port;
};

// A listener whose accept queue is full: a new connect to it gets no answer
// (its SYN is dropped) for as long as this object lives.
class SilentPort {
 public:
  SilentPort() : m_listener(true, 0) {
    if (!m_listener.ok()) return;
    // One completed connection fills a backlog of 0.
    for (int i = 0; i < 1; ++i) {
      vorn::FdHolder client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      sockaddr_in sin = loopback(m_listener.port());
      ::connect(client.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin);
      m_fillers.push_back(std::move(client));
    }
    // Wait (bounded) until the first filler is established.
    pollfd pfd = {m_fillers[0].get(), POLLOUT, 0};
    m_ok = ::poll(&pfd, 1, 2000) == 1;
  }
  bool ok() const { return m_ok; }
  uint16_t port() const { return m_listener.port(); }

 private:
  LoopbackPort m_listener;
  std::vector<vorn::FdHolder> m_fillers;
  bool m_ok = false;
};

// A connected pair over loopback: client side and accepted side.
struct TcpPair {
  LoopbackPort listener;
  vorn::FdHolder client;
  vorn::FdHolder server;
  bool ok = false;
  TcpPair() {
    if (!listener.ok()) return;
    client.reset(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in sin = loopback(listener.port());
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return;
    server = listener.accept();
    ok = server.get() >= 0;
  }
};

// Closes a connected socket with a reset instead of an orderly close.
inline void resetClose(vorn::FdHolder& fd) {
  linger lg = {1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  fd.reset();
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves the calling thread into a fresh network namespace for the lifetime
// of the object and back afterwards. Commands run through run() (children
// of this thread) configure the new namespace; nothing else is touched.
class PrivateNetns {
 public:
  PrivateNetns() {
    if (::geteuid() != 0) {
      m_reason = "needs root for a network namespace";
      return;
    }
    m_saved = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_saved < 0) {
      m_reason = std::string("cannot open the current network namespace: ") + std::strerror(errno);
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      m_reason = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
      ::close(m_saved);
      m_saved = -1;
      return;
    }
    m_ok = run("ip link set lo up");
    if (!m_ok) m_reason = "ip link set lo up failed in the new namespace";
  }
  ~PrivateNetns() {
    if (m_saved >= 0) {
      ::setns(m_saved, CLONE_NEWNET);
      ::close(m_saved);
    }
  }
  PrivateNetns(const PrivateNetns&) = delete;
  PrivateNetns& operator=(const PrivateNetns&) = delete;

  bool ok() const { return m_ok; }
  const std::string& reason() const { return m_reason; }
  // Runs a command inside the namespace; true when it exits with 0.
  bool run(const std::string& command) { return vorn_test::runCommand(command + " >/dev/null 2>&1") == 0; }

  // A veth pair v0/v1 with 10.77.0.1/24 on v0 and a permanent neighbour entry
  // for 10.77.0.2 whose hardware address nobody has: everything sent to
  // 10.77.0.2 leaves v0 and is dropped by v1, so connects never hear back.
  bool addSilentPeer() {
    return run("ip link add v0 type veth peer name v1") && run("ip addr add 10.77.0.1/24 dev v0") &&
           run("ip link set v0 up") && run("ip link set v1 up") &&
           run("ip neigh replace 10.77.0.2 lladdr 02:00:00:00:77:02 dev v0 nud permanent");
  }

 private:
  int m_saved = -1;
  bool m_ok = false;
  std::string m_reason;
};

#define REQUIRE_NETNS(ns)                                                   \
  do {                                                                      \
    if (!(ns).ok()) GTEST_SKIP() << "no private network namespace: " << (ns).reason(); \
  } while (0)

const char* const SILENT_ADDRESS = "10.77.0.2";

}  // namespace net_testing

#endif  // TESTS_SUPPORT_NET_TESTING_H_
