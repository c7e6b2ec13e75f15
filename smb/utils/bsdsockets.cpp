#include "smb/utils/include/bsdsockets.h"

#include <alloca.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "juvo/util/include/connectutil.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/zavaddrinfo.h"

namespace vorn {

namespace {

const char LOGGER_NAME[] = "smb.util.bsdsockets";
const char TRACE_LOGGER_NAME[] = "net.trace";

// Throws BSDSocketsException: the formatted text, ": " and the system's
// text of code, the whole cut as every formatted throw is cut.
[[noreturn]] __attribute__((format(printf, 4, 5))) void throwSocketError(const char* file, int line, int code,
                                                                          const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  const std::string message = cutMessage(std::string(text) + ": " + std::strerror(code));
  throw BSDSocketsException(sourceUnit(file), line, message.c_str(), "BSDSocketsException", code);
}

#define SOCKET_THROW(code, ...) throwSocketError(__FILE__, __LINE__, (code), __VA_ARGS__)

int errnoOrEio() { return errno != 0 ? errno : EIO; }

// Every send and receive asks for it: looked up once.
const LoggerPtr& traceLogger() {
  static const KeptLogger* const kept = new KeptLogger(TRACE_LOGGER_NAME);
  return kept->get();
}

bool traceEnabled() {
  const LoggerPtr& trace = traceLogger();
  return trace && trace->isEnabled(Logger::TRACE);
}

uint32_t configuredSeconds(const std::string& key, unsigned defaultSeconds) {
  return static_cast<uint32_t>(Props()->getTime(key, 's', defaultSeconds));
}

}  // namespace

// ---- NetIF ------------------------------------------------------------------

NetIF::NetIF() : m_state(0), m_stateTime(0) {}

NetIF::~NetIF() {}

NetAddr& NetIF::getNetAddr() { return m_peer; }

void NetIF::setNetAddr(const NetAddr& address) { m_peer = address; }

// ---- BSDSockets -------------------------------------------------------------

BSDSockets::BSDSockets()
    : m_fd(-1),
      m_connectTimeout(configuredSeconds(PN::LDAP_SOCKET_CONNECT_TIMEOUT, 5)),
      m_sendTimeout(configuredSeconds(PN::LDAP_SEND_TIMEOUT, 30)),
      m_recvTimeout(configuredSeconds(PN::LDAP_RECV_TIMEOUT, 30)),
      m_sendBufSize(8192),
      m_recvBufSize(8192) {}

BSDSockets::~BSDSockets() {
  try {
    disconnect();
  } catch (VORNException&) {
  }
}

NetAddr& BSDSockets::resolveName(const char* host) {
  char area[8196];
  struct hostent entry;
  int hostError = 0;
  // The program's resolver (hosts file, its DNS cache and servers, the host's
  // own identity) with the route check. It clears errno first and sets ERANGE
  // when the answer does not fit the area; a name it does not know leaves 0,
  // reported as EIO.
  struct hostent* found = resolver::gethostbyname_checked_r(host, &entry, area, sizeof area, &hostError);
  if (found && found->h_length == 4 && found->h_addr_list && found->h_addr_list[0]) {
    uint32_t address;
    std::memcpy(&address, found->h_addr_list[0], 4);
    m_peer = NetAddr(address, 0);
    return m_peer;
  }
  SOCKET_THROW(errnoOrEio(), "BSDSockets::resolveName - failed to resolve hostname %s", host ? host : "");
}

void BSDSockets::connect(const NetAddr& address, int type) {
  if (m_fd != -1) SOCKET_THROW(EALREADY, "BSDSOckets::connect - Socket Already open (fd=%d). Close it first", m_fd);
  m_peer = address;
  if (address.getType() == NetAddr::IPV6) SOCKET_THROW(EAFNOSUPPORT, "BSDSockets::connect - Unsupported IPv6 Connection!!");
  errno = 0;
  // Held here and moved into m_fd only once connected: every failure below
  // leaves the object closed.
  FdHolder fd(::socket(AF_INET, type, 0));
  if (fd.get() < 0) SOCKET_THROW(errnoOrEio(), "BSDSockets::connect - failed to create socket.");

  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(address.getPort());
  address.getAddr(&sin.sin_addr);

  int size = m_recvBufSize;
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  size = m_sendBufSize;
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);

  struct timeval timeout;
  timeout.tv_sec = static_cast<time_t>(m_connectTimeout);
  timeout.tv_usec = 0;
  int rc = connectWithTimeout(fd.get(), reinterpret_cast<const sockaddr*>(&sin), sizeof sin, &timeout);
  if (rc != 0) SOCKET_THROW(rc, "BSDSockets::connect - connection to %s failed.", address.toString().c_str());
  m_fd = fd.release();
  VORN_LOG(GetLogger(LOGGER_NAME), Logger::DEBUG, "Connected to %s:  FD=%d", m_peer.toString().c_str(), m_fd);
}

void BSDSockets::disconnect() {
  if (m_fd == -1) return;
  if (::close(m_fd) != 0) {
    int err = errno;
    VORN_LOG_SYSERR(GetLogger(LOGGER_NAME), Logger::WARN, err, "Failed to close socket %d: errno=%d %s.", m_fd, err,
                    std::strerror(err));
  }
  m_fd = -1;
}

void BSDSockets::sendNetBuf(NetBuf& buffer) {
  // A buffer without a chain is its own flattened form: its bytes go out
  // as they are, with no copy of every request.
  if (buffer.getLinked() == nullptr) {
    send(buffer.getStart(), buffer.getLength());
    return;
  }
  boost::shared_ptr<NetBuf> flat = buffer.flatten();
  send(flat->getStart(), flat->getLength());
}

void BSDSockets::send(const void* bytes, uint64_t count) {
  if (traceEnabled()) {
    const LoggerPtr& trace = traceLogger();
    VORN_LOG(trace, Logger::TRACE, "BSDSockets::send size=%lu", static_cast<unsigned long>(count));
    trace->hexData(Logger::TRACE, "BSDSockets::send", bytes, static_cast<size_t>(count));
  }
  if (m_fd == -1) SOCKET_THROW(ENOTCONN, "BSDSockets::send - The socket is not connected!!");
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  uint64_t total = 0;
  while (total < count) {
    waitForData(m_sendTimeout);
    errno = 0;
    ssize_t written = writeRetry(m_fd, data + total, static_cast<size_t>(count - total));
    if (written < 0)
      SOCKET_THROW(errnoOrEio(), "BSDSockets::send - Failed to send all buffer (ret=%d) (No of bytes sent=%d)!",
                   static_cast<int>(written), static_cast<int>(total));
    if (written == 0) break;
    total += static_cast<uint64_t>(written);
  }
}

int BSDSockets::recvNetBuf(NetBuf& buffer) {
  const size_t size = m_recvBufSize != 0 ? m_recvBufSize : 1;
  void* scratch = alloca(size);
  int count = recv(scratch, static_cast<int32_t>(m_recvBufSize));
  buffer.putBytes(scratch, static_cast<size_t>(count));
  buffer.setCursor(0);
  return count;
}

int BSDSockets::recv(void* buffer, int32_t capacity) {
  if (m_fd == -1) SOCKET_THROW(ENOTCONN, "BSDSockets::recv - The socket is not connected!!");
  waitForData(m_recvTimeout);
  errno = 0;
  ssize_t count = readRetry(m_fd, buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  if (count < 0)
    SOCKET_THROW(errnoOrEio(), "BSDSockets::recv - Failed to received data from the socket (ret=%d)!!",
                 static_cast<int>(count));
  if (count == 0) SOCKET_THROW(ECONNABORTED, "BSDSockets::recv - received 0 byte as connection is closed");
  if (traceEnabled()) {
    const LoggerPtr& trace = traceLogger();
    VORN_LOG(trace, Logger::TRACE, "BSDSockets::recv size=%d", static_cast<int>(count));
    trace->hexData(Logger::TRACE, "BSDSockets::recv", buffer, static_cast<size_t>(count));
  }
  return static_cast<int>(count);
}

void BSDSockets::waitForData(uint32_t seconds) {
  if (m_fd == -1) SOCKET_THROW(ENOTCONN, "BSDSockets::waitForData - The socket is not connected!!");
  struct pollfd pfd;
  pfd.fd = m_fd;
  pfd.events = POLLOUT;
  pfd.revents = 0;
  const unsigned long long millis = static_cast<unsigned long long>(seconds) * 1000ULL;
  (void)::poll(&pfd, 1, millis > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(millis));
}

ssize_t BSDSockets::readRetry(int fd, void* buffer, size_t count) {
  ssize_t rc;
  do {
    struct timeval timeout;
    timeout.tv_sec = static_cast<time_t>(m_recvTimeout);
    timeout.tv_usec = 0;
    rc = readWithTimeout(fd, buffer, count, &timeout);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

ssize_t BSDSockets::writeRetry(int fd, const void* bytes, size_t count) {
  ssize_t rc;
  do {
    struct timeval timeout;
    timeout.tv_sec = static_cast<time_t>(m_sendTimeout);
    timeout.tv_usec = 0;
    rc = writeWithTimeout(fd, bytes, count, &timeout);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

ssize_t BSDSockets::recvFromRetry(int fd, void* buffer, size_t count, int flags, sockaddr* from,
                                  socklen_t* fromLength) {
  ssize_t rc;
  do {
    rc = ::recvfrom(fd, buffer, count, flags, from, fromLength);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

ssize_t BSDSockets::sendToRetry(int fd, const void* bytes, size_t count, int flags, const sockaddr* to,
                                socklen_t toLength) {
  ssize_t rc;
  do {
    // A stream peer that has gone must not end the process with SIGPIPE.
    rc = ::sendto(fd, bytes, count, flags | MSG_NOSIGNAL, to, toLength);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

}  // namespace vorn
