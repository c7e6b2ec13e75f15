// The connectionless transport layer and the framing of its datagrams.
#include "ldap-ext/cldap.h"

#include <arpa/inet.h>
#include <errno.h>
#include <lber.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "ldap-ext/ldap_ext.h"

// Documented in ldap_open(3) but absent from the installed header.
extern "C" int ldap_init_fd(ber_socket_t fd, int proto, const char* url, LDAP** ldp);
// The library's debug printer (exported by liblber, not in its header).
extern "C" int ber_pvt_log_printf(int errlvl, int loglvl, const char* fmt, ...);

namespace ldapext {

namespace {

// The handle's transport is supplied by the caller's socket-buffer layer.
const int PROTO_EXTERNAL = 4;
// The LDAP debug bit of connection traces.
const int DEBUG_CONNS = 0x8;
// Replies larger than this are not datagrams an LDAP server sends.
const size_t DATAGRAM_MAX = 65536;
// The ids of requests still remembered; older replies are foreign.
const size_t REMEMBERED_IDS = 64;

// Protocol-operation tags of requests that have no reply over UDP.
const unsigned char OP_UNBIND = 0x42;
const unsigned char OP_ABANDON = 0x50;

int ldapDebugLevel() {
  int level = 0;
  ldap_get_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
  return level;
}

// Reads a BER length at data[*at]; false when it does not fit in size.
bool readLength(const unsigned char* data, size_t size, size_t* at, size_t* length) {
  if (*at >= size) return false;
  unsigned char first = data[(*at)++];
  if ((first & 0x80) == 0) {
    *length = first;
  } else {
    size_t count = first & 0x7F;
    if (count == 0 || count > 4 || size - *at < count) return false;
    size_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | data[(*at)++];
    *length = value;
  }
  return *length <= size - *at;
}

void appendLength(std::string* out, size_t length) {
  if (length < 0x80) {
    out->push_back(static_cast<char>(length));
    return;
  }
  std::string bytes;
  for (size_t v = length; v != 0; v >>= 8) bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(0x80 | bytes.size()));
  out->append(bytes);
}

// The DER INTEGER of a non-negative id.
std::string encodeId(long id) {
  std::string value;
  for (unsigned long v = static_cast<unsigned long>(id); v != 0; v >>= 8)
    value.insert(value.begin(), static_cast<char>(v & 0xFF));
  if (value.empty() || (static_cast<unsigned char>(value[0]) & 0x80)) value.insert(value.begin(), '\0');
  std::string out(1, '\x02');
  appendLength(&out, value.size());
  return out + value;
}

// The state of one connectionless connection, owned by its layer.
struct Transport {
  int fd = -1;
  struct sockaddr_storage peer;
  socklen_t peerLength = 0;
  std::string pending;                 // decoded reply bytes not yet read
  std::map<long, long> wireToLocal;    // ids sent -> ids the library chose
  std::deque<long> order;              // the ids sent, oldest first

  void remember(long wire, long local) {
    wireToLocal[wire] = local;
    order.push_back(wire);
    if (order.size() > REMEMBERED_IDS) {
      wireToLocal.erase(order.front());
      order.pop_front();
    }
  }
};

bool sameAddress(const struct sockaddr_storage& a, const struct sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_addr.s_addr == y.sin_addr.s_addr && x.sin_port == y.sin_port;
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0 && x.sin6_port == y.sin6_port;
  }
  return false;
}

Transport* transportOf(Sockbuf_IO_Desc* sbiod) { return static_cast<Transport*>(sbiod->sbiod_pvt); }

int layerSetup(Sockbuf_IO_Desc* sbiod, void* arg) {
  sbiod->sbiod_pvt = arg;
  return 0;
}

int layerRemove(Sockbuf_IO_Desc* sbiod) {
  delete transportOf(sbiod);
  sbiod->sbiod_pvt = nullptr;
  return 0;
}

int layerCtrl(Sockbuf_IO_Desc* sbiod, int opt, void* /*arg*/) {
  if (opt == LBER_SB_OPT_DATA_READY) return transportOf(sbiod)->pending.empty() ? 0 : 1;
  return 0;
}

// Takes one datagram off the socket into pending: only the messages of the
// peer that answer a request of ours, each given back the library's id.
void receiveDatagram(Transport* t) {
  std::string buffer(DATAGRAM_MAX, '\0');
  struct sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  std::memset(&from, 0, sizeof from);
  ssize_t n = ::recvfrom(t->fd, &buffer[0], buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                         &fromLength);
  if (n < 0) return;
  buffer.resize(static_cast<size_t>(n));
  if (!sameAddress(from, t->peer)) {
    ber_pvt_log_printf(DEBUG_CONNS, ldapDebugLevel(), "read1msg: source address %s did not equal destination %s\n",
                       addressText(reinterpret_cast<sockaddr*>(&from)).c_str(),
                       addressText(reinterpret_cast<sockaddr*>(&t->peer)).c_str());
    return;
  }
  std::vector<std::string> messages;
  if (!splitDatagram(buffer, &messages))
    ber_pvt_log_printf(DEBUG_CONNS, ldapDebugLevel(), "read1msg: malformed datagram of %d bytes\n",
                       static_cast<int>(n));
  for (const std::string& message : messages) {
    MessageFrame frame;
    readMessageFrame(reinterpret_cast<const unsigned char*>(message.data()), message.size(), &frame);
    auto it = t->wireToLocal.find(frame.id);
    if (it == t->wireToLocal.end()) {
      ber_pvt_log_printf(DEBUG_CONNS, ldapDebugLevel(), "read1msg: dropping a reply to unknown message id %ld\n",
                         frame.id);
      continue;
    }
    t->pending += replaceMessageId(message, frame, it->second);
  }
}

ber_slen_t layerRead(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  Transport* t = transportOf(sbiod);
  if (t->pending.empty()) receiveDatagram(t);
  if (t->pending.empty()) {
    // Nothing of ours yet: the library goes on waiting for the reply.
    errno = EAGAIN;
    return -1;
  }
  size_t count = len < t->pending.size() ? len : t->pending.size();
  std::memcpy(buf, t->pending.data(), count);
  t->pending.erase(0, count);
  return static_cast<ber_slen_t>(count);
}

ber_slen_t layerWrite(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  Transport* t = transportOf(sbiod);
  std::string message(static_cast<const char*>(buf), len);
  MessageFrame frame;
  if (!readMessageFrame(reinterpret_cast<const unsigned char*>(message.data()), message.size(), &frame) ||
      frame.length != message.size()) {
    errno = EINVAL;
    return -1;
  }
  // Nothing answers these over UDP; the server never needs to see them.
  if (frame.op == OP_UNBIND || frame.op == OP_ABANDON) return static_cast<ber_slen_t>(len);
  long wire = randomMessageId();
  std::string datagram = replaceMessageId(message, frame, wire);
  ssize_t sent = ::sendto(t->fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&t->peer),
                          t->peerLength);
  if (sent < 0) return -1;
  t->remember(wire, frame.id);
  return static_cast<ber_slen_t>(len);
}

int layerClose(Sockbuf_IO_Desc* sbiod) {
  Transport* t = transportOf(sbiod);
  if (t != nullptr && t->fd >= 0) {
    ::close(t->fd);
    t->fd = -1;
  }
  return 0;
}

Sockbuf_IO g_datagramIo = {layerSetup, layerRemove, layerCtrl, layerRead, layerWrite, layerClose};

// Splits "host[:port]"; false for an empty host or a bad port.
bool splitHostPort(const std::string& text, int defaultPort, std::string* host, int* port) {
  *host = text;
  *port = defaultPort != 0 ? defaultPort : LDAP_PORT;
  std::string::size_type colon = text.rfind(':');
  if (colon != std::string::npos && text.find(':') == colon) {
    *host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *port = std::stoi(digits);
    if (*port == 0 || *port > 65535) return false;
  }
  return !host->empty();
}

}  // namespace

bool readMessageFrame(const unsigned char* data, size_t size, MessageFrame* frame) {
  size_t at = 0;
  if (size < 2 || data[at++] != 0x30) return false;
  size_t bodyLength = 0;
  if (!readLength(data, size, &at, &bodyLength)) return false;
  const size_t end = at + bodyLength;
  frame->length = end;
  frame->idOffset = at;
  if (at >= end || data[at++] != 0x02) return false;
  size_t idLength = 0;
  if (!readLength(data, end, &at, &idLength) || idLength == 0 || idLength > 4) return false;
  if (data[at] & 0x80) return false;  // ids are never negative
  long id = 0;
  for (size_t i = 0; i < idLength; ++i) id = (id << 8) | data[at++];
  frame->id = id;
  frame->idLength = at - frame->idOffset;
  if (at >= end) return false;
  frame->op = data[at];
  return true;
}

bool splitDatagram(const std::string& datagram, std::vector<std::string>* out) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(datagram.data());
  size_t at = 0;
  while (at < datagram.size()) {
    MessageFrame frame;
    if (!readMessageFrame(data + at, datagram.size() - at, &frame)) return false;
    out->push_back(datagram.substr(at, frame.length));
    at += frame.length;
  }
  return true;
}

std::string replaceMessageId(const std::string& message, const MessageFrame& frame, long id) {
  const std::string rest = message.substr(frame.idOffset + frame.idLength, frame.length - frame.idOffset - frame.idLength);
  const std::string body = encodeId(id) + rest;
  std::string out(1, '\x30');
  appendLength(&out, body.size());
  return out + body;
}

long randomMessageId() {
  for (;;) {
    uint32_t value = 0;
    ssize_t n = ::getrandom(&value, sizeof value, 0);
    if (n != static_cast<ssize_t>(sizeof value)) continue;
    long id = static_cast<long>(value & 0x7FFFFFFFu);
    if (id != 0) return id;
  }
}

std::string addressText(const struct sockaddr* address) {
  char text[57];
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
      return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  } else if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) != nullptr)
      return std::string(text) + ":" + std::to_string(ntohs(in6->sin6_port));
  }
  return "(bad sockaddr)";
}

}  // namespace ldapext

LDAP* ldapext_init_connectionless(const char* host, int port) {
  std::string name;
  int peerPort = 0;
  if (host == nullptr || !ldapext::splitHostPort(host, port, &name, &peerPort)) return nullptr;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  struct addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), std::to_string(peerPort).c_str(), &hints, &found) != 0 || found == nullptr)
    return nullptr;
  ldapext::Transport* t = new ldapext::Transport();
  std::memcpy(&t->peer, found->ai_addr, found->ai_addrlen);
  t->peerLength = found->ai_addrlen;
  ::freeaddrinfo(found);
  t->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (t->fd < 0) {
    delete t;
    return nullptr;
  }
  const std::string url = "ldap://" + name + ":" + std::to_string(peerPort);
  LDAP* ld = nullptr;
  Sockbuf* sb = nullptr;
  if (ldap_init_fd(t->fd, ldapext::PROTO_EXTERNAL, url.c_str(), &ld) != LDAP_SUCCESS || ld == nullptr ||
      ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) {
    // The socket is not the handle's yet: the handle's teardown leaves it.
    if (ld != nullptr) ldap_unbind_ext(ld, nullptr, nullptr);
    ::close(t->fd);
    delete t;
    return nullptr;
  }
  const int fd = t->fd;
  // From here the layer owns the transport state and closes the socket.
  if (ber_sockbuf_add_io(sb, &ldapext::g_datagramIo, LBER_SBIOD_LEVEL_PROVIDER, t) != 0) {
    ldap_unbind_ext(ld, nullptr, nullptr);
    ::close(fd);
    delete t;
    return nullptr;
  }
  ldapext_adopt(ld, peerPort, 1);
  return ld;
}
