/* A library that, like a plug-in loaded at run time, resolves names through
 * the C library's standard calls and knows nothing of the program's resolver. */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

/* getaddrinfo of name for TCP; the first address as dotted text in out. */
int exports_lib_getaddrinfo(const char* name, char* out, size_t size) {
  struct addrinfo hints;
  struct addrinfo* res = NULL;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  int rc = getaddrinfo(name, "389", &hints, &res);
  if (rc != 0) return rc;
  const struct sockaddr_in* sin = (const struct sockaddr_in*)res->ai_addr;
  if (res->ai_family != AF_INET || inet_ntop(AF_INET, &sin->sin_addr, out, (socklen_t)size) == NULL) out[0] = '\0';
  freeaddrinfo(res);
  return 0;
}

/* gethostbyname of name: its first address in out, or h_errno. */
int exports_lib_gethostbyname(const char* name, char* out, size_t size) {
  struct hostent* host = gethostbyname(name);
  if (host == NULL) return h_errno;
  if (host->h_addr_list[0] == NULL || inet_ntop(AF_INET, host->h_addr_list[0], out, (socklen_t)size) == NULL)
    out[0] = '\0';
  return 0;
}

/* The name of a dotted IPv4 address through getnameinfo (a name required). */
int exports_lib_getnameinfo(const char* address, char* out, size_t size) {
  struct sockaddr_in sin;
  memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &sin.sin_addr) != 1) return EAI_FAMILY;
  return getnameinfo((const struct sockaddr*)&sin, sizeof sin, out, (socklen_t)size, NULL, 0, NI_NAMEREQD);
}
