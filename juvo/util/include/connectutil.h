// Network waits bounded by a time-out: a non-blocking TCP connect, a read and
// a write that wait at most a given time, and two parallel probes over
// several TCP ports of one IPv4 address. Nothing here throws: results and
// errno report every outcome. All of it logs on "util.io.connectutil".
#ifndef JUVO_UTIL_INCLUDE_CONNECTUTIL_H_
#define JUVO_UTIL_INCLUDE_CONNECTUTIL_H_

#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

// Connects the caller's socket fd to an IPv4 address, waiting at most the
// whole seconds of *timeout (microseconds unused; null means 0 seconds).
// Returns 0 when connected, the socket then back in blocking mode and, when a
// time-out was given, *timeout reduced by the time taken. Otherwise an errno
// value, never 0 (62 ETIME after the wait ran out, 113 EHOSTUNREACH when the
// system left errno at 0); the socket then stays non-blocking and the caller
// closes it.
int connectWithTimeout(int fd, const struct sockaddr* address, socklen_t length, struct timeval* timeout);

// Waits until fd is readable (at most *timeout, which is never changed; null:
// no limit), then returns what one read of up to count bytes returns (0 at
// end of stream). -1 when the wait failed (errno from it); -2 on time-out
// with errno 62 (ETIME).
ssize_t readWithTimeout(int fd, void* buffer, size_t count, const struct timeval* timeout);

// Waits until fd is writable (at most *timeout; null: no limit), then writes
// the whole count once and returns the result (a partial write gives the
// smaller count). *timeout holds the time left after the wait, so callers set
// it afresh before each call. -1 when the wait failed; -2 on time-out with
// errno 62. A socket peer that has gone away gives -1 with EPIPE, never a
// SIGPIPE.
ssize_t writeWithTimeout(int fd, const void* bytes, size_t count, struct timeval* timeout);

// Starts a connect to every port of the IPv4 address at once and waits at
// most timeout for all of them; out is replaced by the ports (in list order)
// that accepted a connection.
void CheckGoodPort(const std::string& address, const std::vector<int>& ports, struct timeval timeout,
                   std::vector<int>& out);

// Whether the host at the IPv4 address answers on any of the ports: 0 when
// some port answered with anything but a network-level failure (a port that
// accepts, or one that answers otherwise); else the pending error of the
// last port read (111 when every port refused) or 110 when nothing answered
// within *timeout (null: no limit). 0 at once for no ports.
int CheckIPAliveWithTimeout(const std::string& address, const std::vector<int>& ports,
                            const struct timeval* timeout);

// block true clears O_NONBLOCK, false sets it; failures are ignored.
void setSocketBlocking(int fd, bool block);

// "address:port" of fd's connected peer (numeric IPv4 or IPv6 text,
// "0.0.0.0" for other families); empty when getpeername fails.
std::string peerAddressText(int fd);

#endif  // JUVO_UTIL_INCLUDE_CONNECTUTIL_H_
