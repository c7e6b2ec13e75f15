#include "juvo/util/include/connectutil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/inet.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/random_util.h"

namespace {

const char LOGGER_NAME[] = "util.io.connectutil";

// Every timed read and write logs below its level: looked up once.
const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

double secondsOf(const struct timeval* tv) {
  return tv ? static_cast<double>(tv->tv_sec) + static_cast<double>(tv->tv_usec) / 1000000.0 : 0.0;
}

// Milliseconds for poll, rounded up so that a wait never ends before the
// time-out; -1 (no limit) for a null time-out.
int pollMillis(const struct timeval* tv) {
  if (tv == nullptr) return -1;
  if (tv->tv_sec < 0 || tv->tv_usec < 0) return 0;
  long long ms = static_cast<long long>(tv->tv_sec) * 1000 + (tv->tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// The select-style wait of the read and write functions, done with poll so
// that descriptors above the select set size wait like any other. Returns 1
// when fd is ready (or reports an error or hang-up, as select would), 0 when
// the time-out passed, -1 on failure with errno set (EBADF for a descriptor
// that is not open). With remaining, the time left is written back there as
// Linux's select does.
int waitReady(int fd, short events, const struct timeval* timeout, struct timeval* remaining) {
  if (fd < 0) {
    errno = EBADF;  // poll would skip a negative descriptor and wait
    return -1;
  }
  struct pollfd pfd;
  pfd.fd = fd;
  pfd.events = events;
  pfd.revents = 0;
  const double start = getTimeOfDay();
  int rc = ::poll(&pfd, 1, pollMillis(timeout));
  int err = errno;
  if (remaining) {
    timeLeft(remaining, elapsedSince(start));
    if (rc == 0) remaining->tv_sec = remaining->tv_usec = 0;
  }
  if (rc > 0 && (pfd.revents & POLLNVAL)) {
    errno = EBADF;
    return -1;
  }
  errno = err;
  return rc > 0 ? 1 : rc;
}

int pendingError(int fd, int* getsockoptResult = nullptr) {
  int value = 0;
  socklen_t length = sizeof value;
  int rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &length);
  if (getsockoptResult) *getsockoptResult = rc;
  return value;
}

sockaddr_in ipv4Address(const std::string& text, int port) {
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = ::inet_addr(text.c_str());
  return sin;
}

}  // namespace

void setSocketBlocking(int fd, bool block) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags == -1) return;
  flags = block ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  (void)::fcntl(fd, F_SETFL, flags);
}

std::string peerAddressText(int fd) {
  sockaddr_storage peer;
  std::memset(&peer, 0, sizeof peer);
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::string();
  SockAddress address(reinterpret_cast<const sockaddr*>(&peer));
  return address.toString() + ":" + std::to_string(ntohs(address.port()));
}

int connectWithTimeout(int fd, const struct sockaddr* address, socklen_t length, struct timeval* timeout) {
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  if (address) std::memcpy(&sin, address, length < sizeof sin ? length : sizeof sin);
  char target[64];
  std::snprintf(target, sizeof target, "%s:%hu", inaddrText(sin.sin_addr).c_str(), ntohs(sin.sin_port));

  const int seconds = timeout ? static_cast<int>(timeout->tv_sec) : 0;
  const double start = getTimeOfDay();
  setSocketBlocking(fd, false);
  if (::connect(fd, address, length) != 0) {
    int err = errno;
    if (err != EINPROGRESS) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s failed(1): errno=%d (%s)", target, err,
               ErrnoText(err).c_str());
      return err != 0 ? err : EHOSTUNREACH;
    }
    int ready = SendWait(fd, seconds);
    int waitErr = errno;
    if (ready == 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s timed out (%f secs): errno=%d (%s)", target,
               elapsedSince(start), waitErr, ErrnoText(waitErr).c_str());
      return ETIME;
    }
    int pending = pendingError(fd);
    if (pending != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s failed(2): errno=%d (%s)", target, pending,
               ErrnoText(pending).c_str());
      return pending;
    }
    if (ready != 1) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s failed(3): errno=%d (%s)", target, waitErr,
               ErrnoText(waitErr).c_str());
      return waitErr != 0 ? waitErr : EHOSTUNREACH;
    }
  }
  const double elapsed = elapsedSince(start);
  if (timeout) timeLeft(timeout, elapsed);
  setSocketBlocking(fd, true);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Connected to %s in %f seconds", target, elapsed);
  return 0;
}

ssize_t readWithTimeout(int fd, void* buffer, size_t count, const struct timeval* timeout) {
  const double seconds = secondsOf(timeout);
  VORN_LOG(logger(), vorn::Logger::TRACE, "readWithTimeout(timeout=%f secs)", seconds);
  struct timeval copy;
  if (timeout) copy = *timeout;
  int rc = waitReady(fd, POLLIN, timeout ? &copy : nullptr, nullptr);
  if (rc == 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "readWithTimeout(timeout=%f length=%d): Timeout waiting for response from %s", seconds,
             static_cast<int>(count), peerAddressText(fd).c_str());
    errno = ETIME;
    return -2;
  }
  if (rc < 0) {
    int err = errno;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "readWithTimeout(length=%d): Read Error: %s from %s",
             static_cast<int>(count), ErrnoText(err).c_str(), peerAddressText(fd).c_str());
    errno = err;
    return -1;
  }
  return ::read(fd, buffer, count);
}

ssize_t writeWithTimeout(int fd, const void* bytes, size_t count, struct timeval* timeout) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "writeWithTimeout(timeout=%f secs)", secondsOf(timeout));
  int rc = waitReady(fd, POLLOUT, timeout, timeout);
  if (rc == 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "writeWithTimeout(timeout=%f length=%d):Timeout waiting for response from %s", secondsOf(timeout),
             static_cast<int>(count), peerAddressText(fd).c_str());
    errno = ETIME;
    return -2;
  }
  if (rc < 0) {
    int err = errno;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "writeWithTimeout(length=%d): Write Error: %s from %s",
             static_cast<int>(count), ErrnoText(err).c_str(), peerAddressText(fd).c_str());
    errno = err;
    return -1;
  }
  // A peer that reset the connection must not raise SIGPIPE and end the
  // process: sockets are written with MSG_NOSIGNAL, other descriptors
  // (pipes, files) with write.
  ssize_t written = ::send(fd, bytes, count, MSG_NOSIGNAL);
  if (written < 0 && errno == ENOTSOCK) written = ::write(fd, bytes, count);
  if (written < 0) {
    int err = errno;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "writeWithTimeout(length=%d): write() failed: %s from %s",
             static_cast<int>(count), ErrnoText(err).c_str(), peerAddressText(fd).c_str());
    errno = err;
  }
  return written;
}

void CheckGoodPort(const std::string& address, const std::vector<int>& ports, struct timeval timeout,
                   std::vector<int>& out) {
  const double start = getTimeOfDay();
  const size_t count = ports.size();
  std::vector<vorn::FdHolder> fds(count);  // one per port, closed on return
  std::vector<char> pending(count, 0);
  std::vector<char> done(count, 0);
  std::vector<int> result;
  int status = 0;
  const char* text = address.c_str();

  if (count == 0) {
    status = -1;
  } else {
    bool failed = false;  // a failure that skips the reading of the answers
    for (size_t i = 0; i < count && !failed; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) {
        status = errno;
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Open socket failed: errno=%d (%s)", status, ErrnoText(status).c_str());
        failed = true;
        break;
      }
      fds[i].reset(fd);
      sockaddr_in sin = ipv4Address(address, ports[i]);
      setSocketBlocking(fd, false);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 || errno == EINPROGRESS) {
        pending[i] = 1;
      } else {
        status = errno;
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s:%d failed: errno=%d (%s)", text, ports[i], status,
                 ErrnoText(status).c_str());
        failed = true;
      }
    }

    if (!failed) {
      struct timeval left = timeout;
      double waitStart = 0.0;
      bool firstWait = true;
      size_t answered = 0;
      std::vector<struct pollfd> polled;
      std::vector<size_t> polledPort;
      for (;;) {
        polled.clear();
        polledPort.clear();
        for (size_t i = 0; i < count; ++i) {
          if (!pending[i]) continue;
          struct pollfd pfd;
          pfd.fd = fds[i].get();
          pfd.events = POLLOUT;
          pfd.revents = 0;
          polled.push_back(pfd);
          polledPort.push_back(i);
        }
        if (!firstWait) timeLeft(&left, elapsedSince(waitStart));
        firstWait = false;
        waitStart = getTimeOfDay();
        struct timeval copy = left;
        int rc = ::poll(polled.data(), polled.size(), pollMillis(&copy));
        if (rc < 0) {
          if (errno == EINTR) continue;
          status = errno;
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Connection check failed(2): errno=%d (%s)", status,
                   ErrnoText(status).c_str());
          failed = true;
          break;
        }
        if (rc == 0) {
          int err = errno;
          for (size_t i = 0; i < count; ++i) {
            if (done[i]) continue;
            VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s:%d timed out (%f secs): errno=%d (%s)", text,
                     ports[i], elapsedSince(start), err, ErrnoText(err).c_str());
          }
          status = ETIMEDOUT;
          break;
        }
        answered += static_cast<size_t>(rc);
        for (size_t k = 0; k < polled.size(); ++k) {
          if (polled[k].revents == 0) continue;
          size_t i = polledPort[k];
          pending[i] = 0;
          done[i] = 1;
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Connected to %s:%d in %f seconds", text, ports[i],
                   elapsedSince(start));
        }
        if (answered >= count) {
          status = 255;
          break;
        }
      }
      if (!failed) {
        for (size_t i = 0; i < count; ++i) {
          if (!done[i]) continue;
          int err = pendingError(fds[i].get());
          if (err != 0) {
            VORN_LOG(logger(), vorn::Logger::DEBUG, "Connect to %s:%d failed(3): errno=%d (%s)", text, ports[i],
                     err, ErrnoText(err).c_str());
            status = err;
          } else {
            result.push_back(ports[i]);
          }
        }
      }
    }
  }
  // The descriptors close with fds; the answer replaces the caller's list.
  out.swap(result);
  if (status < 1)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Complete port check in %f seconds", elapsedSince(start));
  else
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Complete port check in %f seconds: errno=%d (%s)",
             elapsedSince(start), status, ErrnoText(status).c_str());
}

int CheckIPAliveWithTimeout(const std::string& address, const std::vector<int>& ports,
                            const struct timeval* timeout) {
  if (ports.empty()) return 0;
  const char* text = address.c_str();
  std::vector<vorn::FdHolder> fds(ports.size());  // one per port, closed on return
  std::vector<struct pollfd> polled;
  int pending = EHOSTUNREACH;
  int result = 0;
  bool started = true;
  for (size_t i = 0; i < ports.size(); ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      result = errno;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Return status from socket errno = %d", result);
      started = false;
      break;
    }
    fds[i].reset(fd);
    sockaddr_in sin = ipv4Address(address, ports[i]);
    setSocketBlocking(fd, false);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    int err = rc == 0 ? 0 : errno;
    VORN_LOG(logger(), vorn::Logger::TRACE, "Return status from connect to IP:%s  rc = %d, and errno = %d", text, rc,
             err);
    if (rc != 0 && err != EINPROGRESS) {
      result = err;
      started = false;
      break;
    }
    struct pollfd pfd;
    pfd.fd = fd;
    pfd.events = POLLOUT;
    pfd.revents = 0;
    polled.push_back(pfd);
  }

  if (started) {
    const int millis = pollMillis(timeout);
    for (;;) {
      int rc = ::poll(polled.data(), polled.size(), millis);
      int err = errno;
      VORN_LOG(logger(), vorn::Logger::TRACE, "rc returned from poll() or select() = %d", rc);
      if (rc == 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Connection timed out to IP:%s  rc = %d, and errno = %d", text, rc,
                 ETIMEDOUT);
        result = ETIMEDOUT;
        break;
      }
      if (rc < 0) {
        if (err == EINTR) continue;
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Error occurred to IP:%s  rc = %d, and errno = %d", text, err, err);
        result = err;
        break;
      }
      bool alive = false;
      for (const struct pollfd& pfd : polled) {
        if (pfd.revents == 0) continue;
        int ret = 0;
        pending = pendingError(pfd.fd, &ret);
        VORN_LOG(logger(), vorn::Logger::DEBUG,
                 "The optVal from getsockopt for IP=%s is: %d AND the ret from getsockopt is %d", text, pending, ret);
        switch (pending) {
          case ETIME:
          case ENETDOWN:
          case ENETUNREACH:
          case ETIMEDOUT:
          case ECONNREFUSED:
          case EHOSTDOWN:
          case EHOSTUNREACH:
            break;
          default:
            alive = true;
        }
        if (alive) break;
      }
      result = alive ? 0 : pending;
      break;
    }
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, "Return from CheckIPAliveWithTimeout to IP:%s  rc = %d, and errno = %d",
           text, result, errno);
  return result;
}
