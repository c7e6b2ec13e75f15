// The resolver behind the standard name-lookup entry points that the
// program exports for the whole process: getaddrinfo and its friends turn
// their C arguments into integrated host lookups, pack the answers into the
// C structures and map outcomes to the standard resolver codes. Logs on
// "dns.addrinfo.cache". IPv4 only.
#ifndef JUVO_UTIL_INCLUDE_ZAVADDRINFO_H_
#define JUVO_UTIL_INCLUDE_ZAVADDRINFO_H_

#include <cstddef>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "juvo/util/include/dnsutil.h"

// The platform's getaddrinfo codes that only GNU names spell.
#ifndef EAI_NODATA
#define EAI_NODATA -5
#endif
#ifndef EAI_OVERFLOW
#define EAI_OVERFLOW -12
#endif

// The C library's own entry points keep their names; these are the program's
// versions of them. A program that exports the C names (see the exported
// resolver of the program) routes every caller in the process here; code that
// must use the system's resolver whether or not the program exports the names
// calls these directly. None of them throws.
namespace vorn {
namespace resolver {

// As the C library's getaddrinfo, IPv4 only: hints asking for a family other
// than AF_UNSPEC or AF_INET give EAI_NODATA; of the flags only AI_PASSIVE,
// AI_CANONNAME and AI_NUMERICHOST count. A name gives one record per address
// of its lookup (route check on), in the reverse order of the answer; with
// AI_CANONNAME the first record carries the official name. On failure *res is
// NULL. The list belongs to the caller until freeaddrinfo.
int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res);
// Frees a list of getaddrinfo (records, addresses, canonical names); NULL is allowed.
void freeaddrinfo(struct addrinfo* list);
// The service (port text or service name) and host name (or numeric text) of
// an IPv4 socket address: 0, EAI_NONAME (NI_NAMEREQD for an address no
// source knows; neither host nor serv given), EAI_OVERFLOW (a text that does
// not fit its buffer with its NUL) or EAI_FAMILY (sa not a complete AF_INET
// address). A port without a service entry gives its number.
int getnameinfo(const struct sockaddr* sa, socklen_t salen, char* host, socklen_t hostlen, char* serv,
                socklen_t servlen, int flags);
// Results in a per-thread area (valid until the next call of the same
// function in the same thread); NULL with h_errno set on failure.
struct hostent* gethostbyname(const char* name);
struct hostent* gethostbyaddr(const void* addr, socklen_t len, int type);
// 0 with *result = ret when found; -1 with *result NULL otherwise, the reason
// in *h_errnop: HOST_NOT_FOUND (a NULL name among them), TRY_AGAIN (DNS
// down, or the lookup failed) or NETDB_INTERNAL with errno ERANGE when buf is
// too small. Everything the entry points to lies inside buf. No route check.
int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t buflen, struct hostent** result,
                    int* h_errnop);
// The same for an IPv4 address: type must be AF_INET and len at least 4,
// anything else is HOST_NOT_FOUND without a lookup.
int gethostbyaddr_r(const void* addr, socklen_t len, int type, struct hostent* ret, char* buf, size_t buflen,
                    struct hostent** result, int* h_errnop);
// gethostbyname_r with the route check on: of several addresses only the
// first reachable one is kept. Returns ret or NULL (reason in *h_errnop).
struct hostent* gethostbyname_checked_r(const char* name, struct hostent* ret, char* buf, size_t buflen,
                                        int* h_errnop);

}  // namespace resolver
}  // namespace vorn

// ---- Workers of the entry points ----------------------------------------

// The integrated lookup of a host name packed into ret and buf; NULL on
// failure with *h_errnop HOST_NOT_FOUND (no record while DNS is up, a record
// without addresses, or a NULL name), TRY_AGAIN (no record while DNS is down, or the
// lookup threw) or NETDB_INTERNAL with errno ERANGE (no room). Sets *h_errnop
// and errno to 0 first.
struct hostent* gethostbyname_common(const char* name, struct hostent* ret, char* buf, size_t buflen,
                                     int* h_errnop, bool routeCheck);
// The same as an address lookup of the dotted form of the 4 bytes at addr,
// without route check; a record is packed whatever its number of addresses.
struct hostent* gethostbyaddr_common(const void* addr, struct hostent* ret, char* buf, size_t buflen,
                                     int* h_errnop);

// Lays record out in buf as a struct hostent: name at the front, then the
// address pointer array and the alias pointer array; the addresses in 8-byte
// aligned slots from the end of buf (first address highest), the alias texts
// below them. Returns 0, or 28 when buf is too small (what was written then
// stays in buf and is not used).
int packHostent(const vorn::Hostent& record, char* buf, size_t buflen, struct hostent* ret);

// The records of a host name (route check on) put at the head of *list, one
// per address; with AI_CANONNAME in flags the head record gets the official
// name. 0 or an EAI code (EAI_FAMILY unless family is AF_INET).
int addrinfoFromHost(const char* node, int family, const struct addrinfo& model, in_port_t port, int flags,
                     struct addrinfo** list);
// One record: a malloc'd copy of model with a calloc'd sockaddr_in of the 4
// address bytes and the port (network order), put at the head of *list.
// 0, EAI_FAMILY (model not AF_INET) or EAI_MEMORY.
int addAddrinfo(struct addrinfo** list, const void* address, in_port_t port, const struct addrinfo& model);

// The lower-cased official name of a host (route check on); empty when the
// host is not found.
std::string CanonicalHostName(const char* name);

// The host name of an AF_INET socket address through the program's resolver;
// empty for NULL, another family, or an address no source knows.
std::string hostNameOf(const struct sockaddr* sa);

#endif  // JUVO_UTIL_INCLUDE_ZAVADDRINFO_H_
