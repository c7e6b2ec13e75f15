// The byte-stream interface that the protocol clients (SMB, DNS over TCP)
// talk through, and its implementation over a BSD socket: name resolution,
// a connect with a time-out, sending a whole buffer and receiving what is
// there, each wait bounded by a configured number of seconds. Every failure
// is a BSDSocketsException whose code is an errno value.
#ifndef SMB_UTILS_INCLUDE_BSDSOCKETS_H_
#define SMB_UTILS_INCLUDE_BSDSOCKETS_H_

#include <cstddef>
#include <cstdint>
#include <list>

#include <sys/socket.h>
#include <sys/types.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/mutex.h"
#include "smb/utils/include/netaddr.h"
#include "juvo/util/include/netbuf.h"

namespace vorn {

VORN_DECLARE_EXCEPTION(BSDSocketsException);

// Abstract connection to one peer. The user list holds objects registered as
// users of this connection (the SMB client registers its server objects);
// its nodes are freed with this object, the objects pointed to are not. The
// connection state and its time stamp belong to the state machine the SMB
// client runs on this object; nothing here reads or changes them.
class NetIF {
 public:
  NetIF();
  virtual ~NetIF();
  NetIF(const NetIF&) = delete;
  NetIF& operator=(const NetIF&) = delete;

  // Resolves a host name; the peer address becomes its first IPv4 address
  // with port 0, which callers set afterwards.
  virtual NetAddr& resolveName(const char* host) = 0;
  // The address last connected to or resolved.
  virtual NetAddr& getNetAddr();
  virtual void setNetAddr(const NetAddr& address);
  // Opens a socket of the type (SOCK_STREAM 1, SOCK_DGRAM 2) to address.
  virtual void connect(const NetAddr& address, int type) = 0;
  // Closes the connection; harmless when closed.
  virtual void disconnect() = 0;
  // Sends the bytes of buffer and of the buffers linked behind it.
  virtual void sendNetBuf(NetBuf& buffer) = 0;
  // Sends all count bytes.
  virtual void send(const void* bytes, uint64_t count) = 0;
  // Appends what one receive brought to buffer, puts its cursor at the
  // start and returns the count.
  virtual int recvNetBuf(NetBuf& buffer) = 0;
  // One receive of at most capacity bytes; returns the count (never 0).
  virtual int recv(void* buffer, int32_t capacity) = 0;
  virtual uint32_t getSendTimeout() = 0;
  virtual void setSendTimeout(uint32_t seconds) = 0;
  virtual uint32_t getRecvTimeout() = 0;
  virtual void setRecvTimeout(uint32_t seconds) = 0;
  virtual int getSocket() = 0;
  virtual bool isClosed() = 0;

  // The user list and the mutex that guards it; callers lock the mutex
  // around every use of the list.
  std::list<void*>& users() REQUIRES(m_usersMutex) { return m_users; }
  Mutex& usersMutex() RETURN_CAPABILITY(m_usersMutex) { return m_usersMutex; }
  int32_t getState() const { return m_state; }
  void setState(int32_t state) { m_state = state; }
  int32_t getStateTime() const { return m_stateTime; }
  void setStateTime(int32_t when) { m_stateTime = when; }

  // Connection states and events of the state machine.
  enum FsmState { FSM_DISCONNECTED = 0, FSM_CONNECTED = 1, FSM_DOWN = 2 };
  enum FsmEvent { FSM_EV_DISCONNECT = 0, FSM_EV_CONNECT = 1, FSM_EV_RESET = 2, FSM_EV_SEND = 3, FSM_EV_RECV = 4 };
  // Cell results: done, consult the table again in the new state, and the
  // failure codes of the cells.
  enum FsmResult { FSM_DONE = 0, FSM_AGAIN = 1003, FSM_CLOSED_DOWN = 1004, FSM_STILL_DOWN = 1005 };
  static const int FSM_RETRY_SECONDS = 300;

  // Runs one event (argument: the NetAddr to connect to or null for the
  // interface's own address; the NetBuf to send or receive into) through
  // the table. A failure code throws NetIFException "NetIF::fsm() failure:
  // event=%d state=%d"; a failure leaves the interface down (state 2, retry
  // in 300 s) or, after a reset by the peer, disconnected.
  void fsm(int event, void* argument);

  // The cells of the table.
  int fsmNothing(void* argument);
  int fsmConnect(void* argument);
  int fsmConnectThenSend(void* argument);
  int fsmClose(void* argument);
  int fsmCloseFromDown(void* argument);
  int fsmRetry(void* argument);
  int fsmSend(void* argument);
  int fsmRecv(void* argument);
  // State 2 with a retry time FSM_RETRY_SECONDS ahead.
  void markDown();

 protected:
  NetAddr m_peer;             // the address last connected to or resolved
  std::list<void*> m_users GUARDED_BY(m_usersMutex);  // registered users; not owned
  int32_t m_state;            // connection state of the SMB client's state machine
  int32_t m_stateTime;        // that state machine's time stamp, seconds
  Mutex m_usersMutex;         // recursive; guards m_users only
};

// The state machine's table: rows are events, columns states.
typedef int (NetIF::*FsmCell)(void* argument);
extern const FsmCell fsmMatrix[5][3];

// NetIF over a BSD socket, IPv4 only. One object is used by one thread at a
// time. The connect, send and receive time-outs are read from the
// configuration once, when the object is made.
class BSDSockets : public NetIF {
 public:
  // Closed (descriptor -1); time-outs from "kelvard.ldap.socket.timeout"
  // (default 5 s), "ldap.send.timeout" and "ldap.recv.timeout" (default 30 s
  // each); buffer sizes 8192.
  BSDSockets();
  // Closes an open socket.
  ~BSDSockets() override;

  // Through the system's resolver with its route check. Not found: code
  // errno, or EIO when errno is 0.
  NetAddr& resolveName(const char* host) override;
  // Codes: EALREADY already open (the open connection stays), EAFNOSUPPORT
  // IPv6, errno of a failed socket(), else the connect result (ECONNREFUSED,
  // EHOSTUNREACH, ETIME on time-out). After a failed connect the object is closed again; a
  // NetAddrException from the address is raised again after closing.
  void connect(const NetAddr& address, int type) override;
  void disconnect() override;
  void sendNetBuf(NetBuf& buffer) override;
  // Codes: ENOTCONN not connected, else errno of the failed write (ETIME
  // when the send time-out passed, EPIPE when the peer has gone). The socket stays
  // open after a failure.
  void send(const void* bytes, uint64_t count) override;
  int recvNetBuf(NetBuf& buffer) override;
  // Codes: ENOTCONN not connected, ECONNABORTED when the peer closed, else
  // errno of the failed read (ETIME when the receive time-out passed).
  int recv(void* buffer, int32_t capacity) override;
  uint32_t getSendTimeout() override { return m_sendTimeout; }
  void setSendTimeout(uint32_t seconds) override { m_sendTimeout = seconds; }
  uint32_t getRecvTimeout() override { return m_recvTimeout; }
  void setRecvTimeout(uint32_t seconds) override { m_recvTimeout = seconds; }
  int getSocket() override { return m_fd; }
  bool isClosed() override { return m_fd == -1; }

  // The peer address (the same as getNetAddr) and a copy of it.
  NetAddr& getAddress() { return m_peer; }
  NetAddr copyAddress() const { return m_peer; }
  uint32_t getConnectTimeout() const { return m_connectTimeout; }

  // Waits until the socket can be written or the seconds pass; both return
  // normally. Code ENOTCONN when closed.
  void waitForData(uint32_t seconds);
  // readWithTimeout / writeWithTimeout under a fresh receive / send time-out,
  // repeated while interrupted by a signal; their results.
  ssize_t readRetry(int fd, void* buffer, size_t count);
  ssize_t writeRetry(int fd, const void* bytes, size_t count);
  // recvfrom / sendto repeated while interrupted by a signal.
  ssize_t recvFromRetry(int fd, void* buffer, size_t count, int flags, sockaddr* from, socklen_t* fromLength);
  ssize_t sendToRetry(int fd, const void* bytes, size_t count, int flags, const sockaddr* to, socklen_t toLength);

 protected:
  int m_fd;                  // the socket; -1 while closed
  uint32_t m_connectTimeout; // seconds
  uint32_t m_sendTimeout;    // seconds
  uint32_t m_recvTimeout;    // seconds
  uint16_t m_sendBufSize;    // SO_SNDBUF asked for on connect
  uint16_t m_recvBufSize;    // SO_RCVBUF asked for on connect; the largest piece one receive takes
};

}  // namespace vorn

#endif  // SMB_UTILS_INCLUDE_BSDSOCKETS_H_
