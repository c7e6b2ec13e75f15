// The far end of a socket: an IPv4 address with a port, filled from dotted
// text ("a.b.c.d" or "a.b.c.d:port") or from raw address bytes. The type field
// leaves room for IPv6, but every operation that needs the address itself
// refuses it: this road speaks IPv4 only.
#ifndef SMB_UTILS_INCLUDE_NETADDR_H_
#define SMB_UTILS_INCLUDE_NETADDR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>

#include "juvo/util/include/error_util.h"

namespace vorn {

// Codes: 1 the text is not an IPv4 address, 2 missing input, 3 the address
// has the wrong type for the operation. IPv6 refusals are BadDataException
// with code -1 instead.
VORN_DECLARE_EXCEPTION(NetAddrException);

enum {
  NETADDR_NOT_IPV4 = 1,
  NETADDR_MISSING_INPUT = 2,
  NETADDR_WRONG_TYPE = 3,
};

// A plain copyable value: no virtual functions, no heap memory.
class NetAddr {
 public:
  // Address types.
  static const uint32_t IPV4 = 0;
  static const uint32_t IPV6 = 1;

  // Type IPv4, length 0, port 0 (the address bytes zero).
  NetAddr();
  // Type IPv4 with the address (network order), length 4, and the port.
  NetAddr(uint32_t address, uint16_t port);
  NetAddr(const NetAddr& other) = default;
  // Copies type, port and length, then 4 address bytes for IPv4 or 16 for
  // IPv6; none for other types.
  NetAddr& operator=(const NetAddr& other);
  ~NetAddr() = default;

  // Parses "a.b.c.d" or "a.b.c.d:port" (only the first ":" counts; the port
  // is strtol of the rest, its low 16 bits). Type IPv4: NetAddrException
  // code 1 when the address part is not an address (the port read stays,
  // the length stays 0). Type IPv6: BadDataException. Other types: the type
  // is stored, length and port 0. A null text raises code 2.
  void init(uint32_t type, const char* text);
  // Type IPv4: the count bytes become the address (at most 16). Port 0.
  // Null bytes, a count of 0 or above 16: NetAddrException code 2. Type
  // IPv6: BadDataException. Other types: only the port changes.
  void init(uint32_t type, const void* bytes, size_t count);

  uint32_t getType() const { return m_type; }
  uint64_t getLength() const { return m_length; }
  // IPv4: the address bytes; IPv6: BadDataException; other types: null.
  const uint8_t* getAddrBytes() const;
  uint8_t* getAddrBytes();
  // Copies the 4 address bytes into *out. Null out: code 2; a type other
  // than IPv4: code 3.
  void getAddr(in_addr* out) const;
  // The port (host order) for IPv4 and IPv6; code 3 for other types.
  uint16_t getPort() const;
  void setPort(uint16_t port);
  // Dotted text of the address without the port; BadDataException for IPv6
  // and for unknown types.
  std::string toString() const;
  // -1, 0 or 1 over this object's address length, bytes compared unsigned;
  // port and type take no part; 0 when the length is 0.
  int compare(const NetAddr& other) const;

 private:
  uint32_t m_type;      // IPV4, IPV6, anything else is invalid
  uint8_t m_addr[16];   // IPv4 in the first 4 bytes, network order
  uint64_t m_length;    // valid address bytes: 4 after a parse, 0 when unset
  uint16_t m_port;      // host order
};

}  // namespace vorn

#endif  // SMB_UTILS_INCLUDE_NETADDR_H_
