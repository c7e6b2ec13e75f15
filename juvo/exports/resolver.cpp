// The process-wide name-lookup entry points. A program that links this
// library exports them, so the LDAP, Kerberos and TLS libraries, the
// program's own code and every library it loads resolve names through the
// program's resolver (hosts file, its DNS cache and servers, the host's own
// identity) instead of the C library's. No exception leaves them.
#include <netdb.h>

#include "juvo/util/include/zavaddrinfo.h"

extern "C" {

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  return vorn::resolver::getaddrinfo(node, service, hints, res);
}

void freeaddrinfo(struct addrinfo* list) noexcept { vorn::resolver::freeaddrinfo(list); }

int getnameinfo(const struct sockaddr* sa, socklen_t salen, char* host, socklen_t hostlen, char* serv,
                socklen_t servlen, int flags) {
  return vorn::resolver::getnameinfo(sa, salen, host, hostlen, serv, servlen, flags);
}

struct hostent* gethostbyname(const char* name) { return vorn::resolver::gethostbyname(name); }

int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t buflen, struct hostent** result,
                    int* h_errnop) {
  return vorn::resolver::gethostbyname_r(name, ret, buf, buflen, result, h_errnop);
}

struct hostent* gethostbyaddr(const void* addr, socklen_t len, int type) {
  return vorn::resolver::gethostbyaddr(addr, len, type);
}

int gethostbyaddr_r(const void* addr, socklen_t len, int type, struct hostent* ret, char* buf, size_t buflen,
                    struct hostent** result, int* h_errnop) {
  return vorn::resolver::gethostbyaddr_r(addr, len, type, ret, buf, buflen, result, h_errnop);
}

}  // extern "C"
