// The host's interface addresses: the local identity of the resolver's
// integrated host lookup and the diagnostic program's IP report read them.
#ifndef JUVO_UTIL_INCLUDE_GETIP_H_
#define JUVO_UTIL_INCLUDE_GETIP_H_

#include <cstdint>
#include <list>
#include <string>

#include "juvo/util/include/inet.h"

// One address of one interface.
struct InterfaceAddress {
  std::string name;        // interface name
  unsigned int flags = 0;  // interface flags as the system reports them (IFF_*)
  uint64_t ipv4 = 0;       // IPv4 address, network order, in the low 32 bits; 0 for IPv6
  uint64_t ipv4Mask = 0;   // IPv4 netmask the same way; 0 for IPv6
  SockAddress address;     // the address (16 bytes of sockaddr_in, or the whole sockaddr_in6)
  SockAddress netmask;     // the netmask, copied the same way; all zero when the system gives none
};

// Appends the addresses of the host's interfaces to out, in the system's
// order; entries already in out stay. Loopback interfaces are always left
// out. filter 0 keeps every other interface; otherwise bit 0 asks for
// interfaces that are up, bit 1 for those that are running, and an interface
// passes when it has one of the asked flags (1: up, 2: running, 3: either).
// IPv6 addresses only with withIPv6; other families (link layer) never.
// Throws vorn::SystemException "Unable to fetch IP addresses" (code -1) when
// the interface list cannot be read; out is then unchanged.
void getip(std::list<InterfaceAddress>& out, int filter, bool withIPv6);

// Whether some non-loopback interface with an IPv4 address is running.
bool hasRunningInterface();

// The interface-flag rule of getip: whether an interface with these flags
// passes the filter.
bool getipKeeps(unsigned int flags, int filter);

#endif  // JUVO_UTIL_INCLUDE_GETIP_H_
