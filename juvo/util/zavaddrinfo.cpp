// The resolver behind the exported standard name-lookup entry points.
#include "juvo/util/include/zavaddrinfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>

#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fbbuf.h"
#include "juvo/util/include/inet.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"

namespace {

const char LOGGER_NAME[] = "dns.addrinfo.cache";

// Looked up once: every lookup runs through these log sites.
const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

// Sizes of the string and array area of the non-reentrant lookups and of the
// work buffers of getaddrinfo and CanonicalHostName.
const size_t RESULT_BUFFER_SIZE = 4096;
const size_t ADDRINFO_BUFFER_SIZE = 8192;
const size_t CANONICAL_BUFFER_SIZE = 8196;
// Code of packHostent when the entry does not fit.
const int PACK_NO_ROOM = 28;

// The result of gethostbyname or gethostbyaddr in one thread: the entry and
// the buffer its strings and arrays live in.
struct ResultArea {
  struct hostent entry;
  char buffer[RESULT_BUFFER_SIZE];
};
static_assert(sizeof(ResultArea) == 4128, "a result area is a hostent followed by 4096 bytes");

// One per-thread area per function, created on the thread's first call.
struct ThreadArea {
  pthread_key_t key;
  pthread_once_t once;
  ResultArea shared;  // used instead when the process has no threads
};

ThreadArea g_byName = {pthread_key_t(), PTHREAD_ONCE_INIT, ResultArea()};
ThreadArea g_byAddress = {pthread_key_t(), PTHREAD_ONCE_INIT, ResultArea()};

void freeArea(void* area) { std::free(area); }

// The key destructor runs with the key's value already cleared.
void makeByNameKey() { ::pthread_key_create(&g_byName.key, freeArea); }
void makeByAddressKey() { ::pthread_key_create(&g_byAddress.key, freeArea); }

// The calling thread's area of one function; NULL when it cannot be had.
ResultArea* resultArea(ThreadArea& area, void (*makeKey)()) {
  if (!Thread::m_threadSupportKnown) Thread::checkThreadSupport();
  if (!Thread::m_threadsSupported) return &area.shared;
  if (::pthread_once(&area.once, makeKey) != 0) return nullptr;
  ResultArea* mine = static_cast<ResultArea*>(::pthread_getspecific(area.key));
  if (mine == nullptr) {
    mine = static_cast<ResultArea*>(std::calloc(1, sizeof(ResultArea)));
    if (mine == nullptr) return nullptr;
    if (::pthread_setspecific(area.key, mine) != 0) {
      std::free(mine);
      return nullptr;
    }
  }
  return mine;
}

// The non-reentrant lookup named function: its reentrant form, run by
// lookup (entry, buffer, length, result, h_errno out) on the calling thread's
// area of the function with the buffer cleared. NULL when the area cannot be
// had or the lookup fails; a failure leaves its reason in h_errno, and a
// result too large for the buffer is logged.
template <typename Lookup>
struct hostent* inResultArea(ThreadArea& thread, void (*makeKey)(), const char* function, Lookup lookup) {
  ResultArea* area = resultArea(thread, makeKey);
  if (area == nullptr) return nullptr;
  std::memset(area->buffer, 0, sizeof area->buffer);
  struct hostent* result = nullptr;
  int hostError = 0;
  if (lookup(&area->entry, area->buffer, sizeof area->buffer, &result, &hostError) == 0) return result;
  const int savedErrno = errno;
  h_errno = hostError;
  if (savedErrno == ERANGE) {
    // Logged in the name of the entry point, as if it wrote the line itself.
    const vorn::LoggerPtr& log = logger();
    if (log && log->isEnabled(vorn::Logger::WARN))
      log->log(vorn::Logger::WARN, __FILE__, __LINE__, function,
               "%s() internal error, the result is larger than the hard limit of %d bytes. As the result could be "
               "from /etc/hosts, DNS or local hostname/IP, the error could be due to a long entry in the "
               "/etc/hosts file.",
               function, static_cast<int>(sizeof area->buffer));
  }
  errno = savedErrno;
  return nullptr;
}

// The port of a service text in network order, for the socket type; the
// socket type is settled when it was 0. 0 or an EAI code.
int servicePort(const char* service, int& socktype, in_port_t& port) {
  port = 0;
  if (service == nullptr) return 0;
  if (std::strspn(service, "0123456789") == std::strlen(service)) {
    const unsigned long value = std::strtoul(service, nullptr, 10);
    if (value == 0 || value > 65535) return EAI_NONAME;
    port = htons(static_cast<uint16_t>(value));
    return 0;
  }
  struct servent entry;
  struct servent* found = nullptr;
  char work[1024];
  if (socktype == 0) {
    if (::getservbyname_r(service, "tcp", &entry, work, sizeof work, &found) == 0 && found != nullptr) {
      socktype = SOCK_STREAM;
    } else if (::getservbyname_r(service, "udp", &entry, work, sizeof work, &found) == 0 && found != nullptr) {
      socktype = SOCK_DGRAM;
    } else {
      return EAI_SERVICE;
    }
  } else {
    const char* protocol = socktype == SOCK_STREAM ? "tcp" : "udp";
    if (::getservbyname_r(service, protocol, &entry, work, sizeof work, &found) != 0 || found == nullptr)
      return EAI_SERVICE;
  }
  port = static_cast<in_port_t>(found->s_port);
  return 0;
}

// The EAI code of a failed host lookup.
int addrinfoCode(int hostError, int savedErrno) {
  switch (hostError) {
    case HOST_NOT_FOUND:
      return EAI_NONAME;
    case TRY_AGAIN:
      return EAI_AGAIN;
    case NO_RECOVERY:
      return EAI_FAIL;
    case NO_DATA:
      return EAI_NODATA;
    case NETDB_INTERNAL:
      return savedErrno == ENOMEM ? EAI_MEMORY : EAI_SYSTEM;
    default:
      return EAI_SYSTEM;
  }
}

// The course shared by the name and address lookups of the reentrant entry
// points: the record that lookup gives, packed into ret and buf. NULL on
// failure with the reason in *h_errnop: no record is HOST_NOT_FOUND while DNS
// is up and TRY_AGAIN while it is down; a record without addresses, when
// addressRequired, is HOST_NOT_FOUND; no room is NETDB_INTERNAL with errno
// ERANGE; an exception of the lookup is TRY_AGAIN.
template <typename Lookup>
struct hostent* packedLookup(Lookup lookup, bool addressRequired, struct hostent* ret, char* buf, size_t buflen,
                             int* h_errnop) {
  *h_errnop = 0;
  errno = 0;
  try {
    vorn::HostentPtr record = lookup();
    if (!record) {
      *h_errnop = IsDnsUp() ? HOST_NOT_FOUND : TRY_AGAIN;
      return nullptr;
    }
    if (addressRequired && record->addresses.empty()) {
      *h_errnop = HOST_NOT_FOUND;
      return nullptr;
    }
    if (packHostent(*record, buf, buflen, ret) != 0) {
      *h_errnop = NETDB_INTERNAL;
      errno = ERANGE;
      return nullptr;
    }
    return ret;
  } catch (const std::exception&) {
    *h_errnop = TRY_AGAIN;
    return nullptr;
  }
}

// The address an address text of a record stands for, as inet_addr reads it.
// A plain dotted quad (all the cache and the hosts file hold) is read by
// inet_pton, which gives the same value without inet_addr's number parsing;
// any other form (octal, fewer parts) falls back to inet_addr.
in_addr_t addressValue(const std::string& text) {
  struct in_addr quad;
  if (::inet_pton(AF_INET, text.c_str(), &quad) == 1) return quad.s_addr;
  return ::inet_addr(text.c_str());
}

// Copies text with its NUL into a caller's buffer of size bytes.
bool copyOut(const std::string& text, char* out, socklen_t size) {
  if (text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// ---- Workers -------------------------------------------------------------

int packHostent(const vorn::Hostent& record, char* buf, size_t buflen, struct hostent* ret) {
  try {
    FBBufCtrl space(buf, buflen, 8);
    ret->h_name = space.fDup(record.name);
    ret->h_addrtype = AF_INET;
    ret->h_length = 4;
    const size_t addressCount = record.addresses.size();
    char** addresses = reinterpret_cast<char**>(space.fAlloc((addressCount + 1) * sizeof(char*)));
    ret->h_addr_list = addresses;
    for (size_t i = 0; i < addressCount; ++i) {
      const in_addr_t address = addressValue(record.addresses[i]);
      addresses[i] = space.bDup(&address, sizeof address, false);
    }
    addresses[addressCount] = nullptr;
    space.setBackAlign(0);
    const size_t aliasCount = record.aliases.size();
    char** aliases = reinterpret_cast<char**>(space.fAlloc((aliasCount + 1) * sizeof(char*)));
    ret->h_aliases = aliases;
    for (size_t i = 0; i < aliasCount; ++i) aliases[i] = space.bDup(record.aliases[i]);
    aliases[aliasCount] = nullptr;
  } catch (const VORNException&) {
    return PACK_NO_ROOM;
  }
  return 0;
}

struct hostent* gethostbyname_common(const char* name, struct hostent* ret, char* buf, size_t buflen,
                                     int* h_errnop, bool routeCheck) {
  if (name == nullptr) {  // no source knows a missing name
    *h_errnop = HOST_NOT_FOUND;
    errno = 0;
    return nullptr;
  }
  return packedLookup([&] { return IntegratedLookup(name, false, routeCheck); }, true, ret, buf, buflen, h_errnop);
}

struct hostent* gethostbyaddr_common(const void* addr, struct hostent* ret, char* buf, size_t buflen,
                                     int* h_errnop) {
  in_addr_t address;
  std::memcpy(&address, addr, sizeof address);
  return packedLookup([&] { return IntegratedLookup(inaddrToString(address), true, false); }, false, ret, buf,
                      buflen, h_errnop);
}

int addAddrinfo(struct addrinfo** list, const void* address, in_port_t port, const struct addrinfo& model) {
  if (model.ai_family != AF_INET) return EAI_FAMILY;
  struct addrinfo* record = static_cast<struct addrinfo*>(std::malloc(sizeof(struct addrinfo)));
  struct sockaddr_in* sin = static_cast<struct sockaddr_in*>(std::calloc(1, sizeof(struct sockaddr_in)));
  if (record == nullptr || sin == nullptr) {
    std::free(record);
    std::free(sin);
    return EAI_MEMORY;
  }
  *record = model;
  sin->sin_family = AF_INET;
  sin->sin_port = port;
  std::memcpy(&sin->sin_addr, address, 4);
  record->ai_addr = reinterpret_cast<struct sockaddr*>(sin);
  record->ai_next = *list;
  *list = record;
  return 0;
}

int addrinfoFromHost(const char* node, int family, const struct addrinfo& model, in_port_t port, int flags,
                     struct addrinfo** list) {
  if (family != AF_INET) return EAI_FAMILY;
  struct hostent entry;
  char work[ADDRINFO_BUFFER_SIZE];
  int hostError = 0;
  struct hostent* host = vorn::resolver::gethostbyname_checked_r(node, &entry, work, sizeof work, &hostError);
  if (host == nullptr) return addrinfoCode(hostError, errno);
  for (char** address = host->h_addr_list; *address != nullptr; ++address) {
    const int rc = addAddrinfo(list, *address, port, model);
    if (rc != 0) return rc;
  }
  if ((flags & AI_CANONNAME) != 0 && *list != nullptr) (*list)->ai_canonname = ::strdup(host->h_name);
  return 0;
}

std::string CanonicalHostName(const char* name) {
  struct hostent entry;
  char work[CANONICAL_BUFFER_SIZE];
  int hostError = 0;
  struct hostent* host = vorn::resolver::gethostbyname_checked_r(name, &entry, work, sizeof work, &hostError);
  if (host == nullptr) return std::string();
  return vorn::toLower(host->h_name);
}

std::string SockAddress::hostName() const {
  struct hostent* host =
      vorn::resolver::gethostbyaddr(addressBytes(), static_cast<socklen_t>(addressBits() / 8), family());
  if (host == nullptr || host->h_name == nullptr) return std::string();
  return host->h_name;
}

std::string hostNameOf(const struct sockaddr* sa) {
  if (sa == nullptr || sa->sa_family != AF_INET) return std::string();
  return SockAddress(sa).hostName();
}

// ---- The entry points ----------------------------------------------------

namespace vorn {
namespace resolver {

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  VORN_LOG(logger(), Logger::TRACE, "Call real addrinfo for %s", node ? node : "");
  struct addrinfo* list = nullptr;
  int rc = 0;
  int socktype = 0;
  int flags = 0;
  in_port_t port = 0;
  if (hints != nullptr && hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET) {
    rc = EAI_NODATA;
  } else {
    if (hints != nullptr) {
      socktype = hints->ai_socktype;
      flags = hints->ai_flags;
    }
    rc = servicePort(service, socktype, port);
  }
  const char* host = node;
  if (rc == 0) {
    if (host == nullptr) {
      host = (flags & AI_PASSIVE) != 0 ? "0.0.0.0" : "127.0.0.1";
      flags |= AI_NUMERICHOST;
    }
    struct addrinfo model;
    std::memset(&model, 0, sizeof model);
    model.ai_family = AF_INET;
    model.ai_socktype = socktype;
    model.ai_addrlen = sizeof(struct sockaddr_in);
    if ((flags & AI_NUMERICHOST) != 0) {
      const in_addr_t address = ::inet_addr(host);
      rc = address == INADDR_NONE ? EAI_NONAME : addAddrinfo(&list, &address, port, model);
    } else {
      rc = addrinfoFromHost(host, model.ai_family, model, port, flags, &list);
    }
  }
  if (rc == 0) {
    *res = list;
    return 0;
  }
  resolver::freeaddrinfo(list);
  VORN_LOG(logger(), Logger::DEBUG, "getaddrinfo failed to lookup %s rc=%d", node ? node : "", rc);
  *res = nullptr;
  return rc;
}

void freeaddrinfo(struct addrinfo* list) {
  while (list != nullptr) {
    struct addrinfo* next = list->ai_next;
    std::free(list->ai_canonname);
    std::free(list->ai_addr);
    std::free(list);
    list = next;
  }
}

int getnameinfo(const struct sockaddr* sa, socklen_t salen, char* host, socklen_t hostlen, char* serv,
                socklen_t servlen, int flags) {
  // Only a whole IPv4 socket address is read: the lookups behind this
  // function know IPv4 addresses alone.
  if (sa == nullptr || salen < sizeof(struct sockaddr_in) || sa->sa_family != AF_INET) return EAI_FAMILY;
  const SockAddress address(sa);
  if (serv != nullptr) {
    std::string text;
    if ((flags & NI_NUMERICSERV) == 0) {
      struct servent entry;
      struct servent* found = nullptr;
      char work[1024];
      const char* protocol = (flags & NI_DGRAM) != 0 ? "udp" : "tcp";
      if (::getservbyport_r(address.port(), protocol, &entry, work, sizeof work, &found) == 0 && found != nullptr)
        text = found->s_name;
    }
    if (text.empty()) text = std::to_string(ntohs(address.port()));
    if (!copyOut(text, serv, servlen)) return EAI_OVERFLOW;
  }
  if (host != nullptr) {
    std::string text = address.toString();
    if ((flags & NI_NUMERICHOST) == 0) {
      HostentPtr record;
      try {
        record = IntegratedLookup(text, true, false);
      } catch (const std::exception&) {
        record.reset();
      }
      if (record) {
        text = record->name;
        if ((flags & NI_NOFQDN) != 0) text = text.substr(0, text.find('.'));
      } else if ((flags & NI_NAMEREQD) != 0) {
        return EAI_NONAME;
      }
    }
    if (!copyOut(text, host, hostlen)) return EAI_OVERFLOW;
  }
  return host != nullptr || serv != nullptr ? 0 : EAI_NONAME;
}

int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t buflen, struct hostent** result,
                    int* h_errnop) {
  *result = gethostbyname_common(name, ret, buf, buflen, h_errnop, false);
  return *result != nullptr ? 0 : -1;
}

struct hostent* gethostbyname_checked_r(const char* name, struct hostent* ret, char* buf, size_t buflen,
                                        int* h_errnop) {
  return gethostbyname_common(name, ret, buf, buflen, h_errnop, true);
}

int gethostbyaddr_r(const void* addr, socklen_t len, int type, struct hostent* ret, char* buf, size_t buflen,
                    struct hostent** result, int* h_errnop) {
  // Only the 4 bytes of an IPv4 address are read, and only when the caller
  // says they are there.
  if (addr == nullptr || type != AF_INET || len < sizeof(struct in_addr)) {
    *h_errnop = HOST_NOT_FOUND;
    *result = nullptr;
    return -1;
  }
  *result = gethostbyaddr_common(addr, ret, buf, buflen, h_errnop);
  return *result != nullptr ? 0 : -1;
}

struct hostent* gethostbyname(const char* name) {
  return inResultArea(g_byName, makeByNameKey, "gethostbyname",
                      [name](struct hostent* entry, char* buffer, size_t length, struct hostent** result,
                             int* hostError) {
                        return resolver::gethostbyname_r(name, entry, buffer, length, result, hostError);
                      });
}

struct hostent* gethostbyaddr(const void* addr, socklen_t len, int type) {
  return inResultArea(g_byAddress, makeByAddressKey, "gethostbyaddr",
                      [addr, len, type](struct hostent* entry, char* buffer, size_t length, struct hostent** result,
                                        int* hostError) {
                        return resolver::gethostbyaddr_r(addr, len, type, entry, buffer, length, result, hostError);
                      });
}

}  // namespace resolver
}  // namespace vorn
