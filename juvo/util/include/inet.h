// Socket-address values that hold an IPv4 or IPv6 address with its port, and
// the conversions of addresses to text that the resolver, the socket layer
// and the diagnostic program share.
#ifndef JUVO_UTIL_INCLUDE_INET_H_
#define JUVO_UTIL_INCLUDE_INET_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

// A 28-byte value laid out exactly as the platform's sockaddr_in6, so that it
// holds either a sockaddr_in or a sockaddr_in6:
//   bytes 0-1   family (0 unspecified, AF_INET, AF_INET6), host order
//   bytes 2-3   port, network order (the same place for both families)
//   IPv4:       address at bytes 4-7
//   IPv6:       flow information 4-7, address 8-23, scope id 24-27
// It owns no memory and is copied by value.
class SockAddress {
 public:
  // All zero, family 0.
  SockAddress();
  // The 28 bytes copied, family included.
  explicit SockAddress(const sockaddr_in6& sa);
  // Family AF_INET6 with the 16 address bytes; port, flow and scope 0.
  explicit SockAddress(const in6_addr& addr);
  // The 16 bytes copied, family included; the rest zero.
  explicit SockAddress(const sockaddr_in& sa);
  // Family AF_INET with the address; port 0. The in_addr_t form takes the
  // address in network order.
  explicit SockAddress(const in_addr& addr);
  explicit SockAddress(in_addr_t addr);
  // By the family found at sa: AF_INET copies 16 bytes, AF_INET6 copies 28,
  // any other family (and null) gives the all-zero value. The socket-address
  // length is never needed.
  explicit SockAddress(const sockaddr* sa);

  sa_family_t family() const;
  void setFamily(sa_family_t family);
  // Bytes 2-3 in network order, for either family.
  in_port_t port() const;
  void setPort(in_port_t portNetworkOrder);

  // AF_INET: the address is 0.0.0.0; any other family: the 16 bytes at the
  // IPv6 address position are all zero.
  bool isUnspecified() const;
  // Family 0, or isUnspecified().
  bool isEmpty() const;
  // The IPv4 address (bytes 4-7) for AF_INET and family 0, the IPv6 address
  // (bytes 8-23) for any other family.
  const uint8_t* addressBytes() const;
  uint8_t* addressBytes();
  // 32 for AF_INET, 128 for AF_INET6, 0 otherwise.
  size_t addressBits() const;
  // Same family and the same first addressBits()/8 address bytes; ports do
  // not count.
  bool equals(const SockAddress& other) const;
  // Copies addressBits()/8 address bytes into target's address position
  // (the one target's family selects) and keeps only the first prefixBits
  // bits of them there.
  void maskTo(size_t prefixBits, SockAddress& target) const;
  // a and b agree in their first prefixBits bits (compared under a's family).
  static bool sameNetwork(const SockAddress& a, size_t prefixBits, const SockAddress& b);
  // inet_ntop text for AF_INET and AF_INET6; "0.0.0.0" for any other family.
  std::string toString() const;
  // The host name of the address through the system's own resolver; defined
  // together with the exported resolver entry points.
  std::string hostName() const;

  // The raw 28 bytes, for handing to socket calls.
  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&m_sa); }

 private:
  sockaddr_in6 m_sa;
};

static_assert(sizeof(SockAddress) == 28, "SockAddress must keep the sockaddr_in6 layout");

// Dotted text of an IPv4 address in network order; 0 gives "0.0.0.0".
std::string inaddrToString(in_addr_t address);
// inet_ntop (AF_INET) of the 4 address bytes; the empty text when that fails.
std::string inaddrText(const in_addr& address);
std::string inaddrText(const in_addr* address);
std::string inaddrText(in_addr_t address);
// inet_ntop of the family (AF_INET or AF_INET6) over the address bytes.
std::string addrToString(int family, const void* address);
// inet_ntop (AF_INET) of the 4 bytes at offset 4 of sa, whatever family sa
// names; the empty text for null and when the conversion fails (the latter
// logged at DEBUG on "util.inet").
std::string ipToString(const sockaddr* sa);

#endif  // JUVO_UTIL_INCLUDE_INET_H_
