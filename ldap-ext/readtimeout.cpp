// The read time-out layer and its connection callback.
#include "ldap-ext/readtimeout.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include <cstring>

#include <chrono>
#include <climits>
#include <map>

#include "juvo/util/include/plain_mutex.h"

extern "C" int ber_pvt_log_printf(int errlvl, int loglvl, const char* fmt, ...);

namespace {

// The socket-buffer debug bits of the read-wait traces, of mode changes and
// of spurious wake-ups.
const int DEBUG_WAIT = 0x2;
const int DEBUG_MODE = 0x8;
const int DEBUG_RETRY = 0x2000;
// Spurious wake-ups (readable, then EAGAIN) one read tolerates.
const int READ_RETRIES = 3;
// Above the TCP provider, below TLS and the SASL security layer.
const int LAYER_LEVEL = LBER_SBIOD_LEVEL_PROVIDER + 1;

int sbDebugLevel() {
  int level = 0;
  ber_get_option(nullptr, LBER_OPT_DEBUG_LEVEL, &level);
  return level;
}

typedef std::chrono::steady_clock Clock;

struct ReadTimeout {
  struct timeval limit = {0, 0};  // INT_MAX seconds: no limit
  bool nonblocking = false;       // set through LBER_SB_OPT_SET_NONBLOCK only
  int retriesLeft = READ_RETRIES;
  // The end of the result wait in progress, if any: no read waits past it.
  bool hasDeadline = false;
  Clock::time_point deadline;
};

// The layers by socket buffer, so that the option finds its buffer's state.
class Registry {
 public:
  void add(Sockbuf* sb, ReadTimeout* state) {
    vorn::PlainLock guard(m_mutex);
    m_states[sb] = state;
  }
  void remove(Sockbuf* sb) {
    vorn::PlainLock guard(m_mutex);
    m_states.erase(sb);
  }
  bool setNonblocking(Sockbuf* sb, bool on) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_states.find(sb);
    if (it == m_states.end()) return false;
    it->second->nonblocking = on;
    return true;
  }
  bool set(Sockbuf* sb, const struct timeval* limit) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_states.find(sb);
    if (it == m_states.end()) return false;
    if (limit == nullptr) {
      it->second->limit.tv_sec = INT_MAX;
      it->second->limit.tv_usec = 0;
    } else {
      it->second->limit = *limit;
    }
    return true;
  }
  // Starts (limit non-null) or ends (null) a result wait on the buffer.
  bool setDeadline(Sockbuf* sb, const struct timeval* limit) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_states.find(sb);
    if (it == m_states.end()) return false;
    it->second->hasDeadline = limit != nullptr;
    if (limit != nullptr)
      it->second->deadline = Clock::now() + std::chrono::seconds(limit->tv_sec) +
                             std::chrono::microseconds(limit->tv_usec);
    return true;
  }

 private:
  vorn::PlainMutex m_mutex;
  std::map<Sockbuf*, ReadTimeout*> m_states GUARDED_BY(m_mutex);
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

ReadTimeout* stateOf(Sockbuf_IO_Desc* sbiod) { return static_cast<ReadTimeout*>(sbiod->sbiod_pvt); }

int layerSetup(Sockbuf_IO_Desc* sbiod, void* arg) {
  ReadTimeout* state = new ReadTimeout();
  if (arg != nullptr) state->limit = *static_cast<const struct timeval*>(arg);
  sbiod->sbiod_pvt = state;
  registry().add(sbiod->sbiod_sb, state);
  return 0;
}

int layerRemove(Sockbuf_IO_Desc* sbiod) {
  registry().remove(sbiod->sbiod_sb);
  delete stateOf(sbiod);
  sbiod->sbiod_pvt = nullptr;
  return 0;
}

int layerCtrl(Sockbuf_IO_Desc* sbiod, int opt, void* arg) { return LBER_SBIOD_CTRL_NEXT(sbiod, opt, arg); }

// The read time-out, cut to what is left of a result wait in progress.
struct timeval currentLimit(const ReadTimeout* state) {
  struct timeval limit = state->limit;
  if (!state->hasDeadline) return limit;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(state->deadline - Clock::now()).count();
  const long long leftUs = left > 0 ? static_cast<long long>(left) : 0;
  if (limit.tv_sec == INT_MAX || leftUs < static_cast<long long>(limit.tv_sec) * 1000000 + limit.tv_usec) {
    limit.tv_sec = static_cast<time_t>(leftUs / 1000000);
    limit.tv_usec = static_cast<suseconds_t>(leftUs % 1000000);
  }
  return limit;
}

// Waits for the socket to become readable within the read time-out; -1
// with ETIME when it does not.
int waitReadable(Sockbuf_IO_Desc* sbiod) {
  const struct timeval limit = currentLimit(stateOf(sbiod));
  ber_pvt_log_printf(DEBUG_WAIT, sbDebugLevel(), "sb_recv_wait start: timeout is %d %d\n",
                     static_cast<int>(limit.tv_sec), static_cast<int>(limit.tv_usec));
  ber_socket_t fd = -1;
  ber_sockbuf_ctrl(sbiod->sbiod_sb, LBER_SB_OPT_GET_FD, &fd);
  struct pollfd p = {fd, POLLIN, 0};
  const int ms = limit.tv_sec == INT_MAX ? -1
                                         : static_cast<int>(limit.tv_sec * 1000 + (limit.tv_usec + 999) / 1000);
  int rc;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) {
    errno = ETIME;
    rc = -1;
  }
  ber_pvt_log_printf(DEBUG_WAIT, sbDebugLevel(), "sb_recv_wait end: sock=%d rc=%d %s\n", static_cast<int>(fd), rc,
                     rc > 0 ? "" : strerror(errno));
  return rc;
}

// Sets or clears O_NONBLOCK on the buffer's socket; -1 when it cannot.
int setNonblocking(Sockbuf_IO_Desc* sbiod, bool on, const char* name) {
  ber_socket_t fd = -1;
  ber_sockbuf_ctrl(sbiod->sbiod_sb, LBER_SB_OPT_GET_FD, &fd);
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  int rc = flags < 0 ? -1 : ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
  if (rc < 0) {
    ber_pvt_log_printf(DEBUG_MODE, sbDebugLevel(), "%s: setblocking failed (nb=%d rc=%d errno=%d)\n", name,
                       on ? 1 : 0, rc, errno);
    return -1;
  }
  return 0;
}

// One read: waits within the read time-out, reads, and waits again after
// a wake-up that found nothing, at most READ_RETRIES times. The socket is
// non-blocking only for the read, so that a spurious wake-up cannot block.
ber_slen_t layerRead(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  ReadTimeout* state = stateOf(sbiod);
  if (!state->nonblocking) {
    state->retriesLeft = READ_RETRIES;
    if (setNonblocking(sbiod, true, "sb_recv_begin") != 0) return -1;
  }
  ber_slen_t rc;
  for (;;) {
    if (!state->nonblocking && waitReadable(sbiod) <= 0) {
      rc = -1;
      break;
    }
    rc = LBER_SBIOD_READ_NEXT(sbiod, buf, len);
    if (rc >= 1 || state->nonblocking || errno != EAGAIN) break;
    ber_pvt_log_printf(DEBUG_RETRY, sbDebugLevel(), "sb_retry: select says ready but recv says no (retries left: %d)\n",
                       state->retriesLeft);
    if (state->retriesLeft <= 0) break;
    --state->retriesLeft;
  }
  if (!state->nonblocking) {
    const int saved = errno;
    if (setNonblocking(sbiod, false, "sb_recv_end") != 0) return -1;
    errno = saved;
  }
  return rc;
}

ber_slen_t layerWrite(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  return LBER_SBIOD_WRITE_NEXT(sbiod, buf, len);
}

Sockbuf_IO g_readTimeoutIo = {layerSetup, layerRemove, layerCtrl, layerRead, layerWrite, nullptr};

int connectionAdded(LDAP* ld, Sockbuf* sb, LDAPURLDesc* /*srv*/, struct sockaddr* /*addr*/,
                    struct ldap_conncb* /*ctx*/) {
  struct timeval* network = nullptr;
  struct timeval none = {INT_MAX, 0};
  struct timeval start = none;
  if (ldap_get_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &network) == LDAP_OPT_SUCCESS && network != nullptr) {
    if (network->tv_sec >= 0) start = *network;
    ldap_memfree(network);
  }
  ber_sockbuf_add_io(sb, &g_readTimeoutIo, LAYER_LEVEL, &start);
  return 0;
}

void connectionDeleted(LDAP* /*ld*/, Sockbuf* /*sb*/, struct ldap_conncb* /*ctx*/) {}

struct ldap_conncb g_callback = {connectionAdded, connectionDeleted, nullptr};

}  // namespace

int ldapext_sockbuf_ctrl(Sockbuf* sb, int option, void* arg) {
  if (option == LBER_SB_OPT_SET_NONBLOCK) {
    const int rc = ber_sockbuf_ctrl(sb, option, arg);
    if (rc == 1) registry().setNonblocking(sb, arg != nullptr);
    return rc;
  }
  if (option == LBER_SB_OPT_SET_TIMEOUT) {
    const struct timeval* limit = static_cast<const struct timeval*>(arg);
    if (!registry().set(sb, limit)) return -1;
    ber_pvt_log_printf(DEBUG_WAIT, sbDebugLevel(), "ber_sockbuf_ctrl: set_timeout %d %d\n",
                       limit ? static_cast<int>(limit->tv_sec) : INT_MAX, limit ? static_cast<int>(limit->tv_usec) : 0);
    return 1;
  }
  return ber_sockbuf_ctrl(sb, option, arg);
}

int ldapext_install_read_timeout(LDAP* ld) { return ldap_set_option(ld, LDAP_OPT_CONNECT_CB, &g_callback); }

int ldapext_add_read_timeout(Sockbuf* sb, const struct timeval* start) {
  struct timeval none = {INT_MAX, 0};
  return ber_sockbuf_add_io(sb, &g_readTimeoutIo, LAYER_LEVEL, const_cast<struct timeval*>(start ? start : &none));
}

int ldapext_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result) {
  // The wait the library will make: the caller's, the handle's API
  // time-out when the caller gives none, no limit for -1 seconds.
  struct timeval wait = {INT_MAX, 0};
  bool limited = false;
  if (timeout != nullptr) {
    if (timeout->tv_sec != -1) {
      wait = *timeout;
      limited = true;
    }
  } else {
    struct timeval* api = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_TIMEOUT, &api) == LDAP_OPT_SUCCESS && api != nullptr) {
      if (api->tv_sec >= 0) {
        wait = *api;
        limited = true;
      }
      ldap_memfree(api);
    }
  }
  Sockbuf* sb = nullptr;
  if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS) sb = nullptr;
  if (sb != nullptr) {
    ldapext_sockbuf_ctrl(sb, LBER_SB_OPT_SET_TIMEOUT, limited ? &wait : nullptr);
    registry().setDeadline(sb, limited ? &wait : nullptr);
  }
  const int rc = ldap_result(ld, msgid, all, timeout, result);
  if (sb != nullptr) registry().setDeadline(sb, nullptr);
  return rc;
}

int ldapext_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs, int attrsonly,
                         LDAPControl** serverctrls, LDAPControl** clientctrls, struct timeval* timeout, int sizelimit,
                         LDAPMessage** res) {
  if (res == nullptr) return LDAP_PARAM_ERROR;
  *res = nullptr;
  int msgid = 0;
  int rc = ldap_search_ext(ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls, timeout, sizelimit,
                           &msgid);
  if (rc != LDAP_SUCCESS) return rc;
  rc = ldapext_result(ld, msgid, LDAP_MSG_ALL, timeout, res);
  int code = LDAP_OTHER;
  if (rc <= 0) {
    ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
    if (code == LDAP_TIMEOUT) {
      ldap_abandon_ext(ld, msgid, nullptr, nullptr);
      ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &code);
    }
    return code;
  }
  if (rc == LDAP_RES_SEARCH_REFERENCE || rc == LDAP_RES_INTERMEDIATE) {
    ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
    return code;
  }
  return ldap_result2error(ld, *res, 0);
}
