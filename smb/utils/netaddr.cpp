#include "smb/utils/include/netaddr.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

#include "juvo/util/include/inet.h"

namespace vorn {

namespace {
const char IPV6_INIT_REFUSED[] = "NetAddr::init - IPv6 Address type is not supported!! ";
const char BAD_INPUT[] = "NetAddr::init -  Either given address or size is invalid parameter!!";
}  // namespace

NetAddr::NetAddr() : m_type(IPV4), m_length(0), m_port(0) { std::memset(m_addr, 0, sizeof m_addr); }

NetAddr::NetAddr(uint32_t address, uint16_t port) : m_type(IPV4), m_length(4), m_port(port) {
  std::memset(m_addr, 0, sizeof m_addr);
  std::memcpy(m_addr, &address, 4);
}

NetAddr& NetAddr::operator=(const NetAddr& other) {
  if (this == &other) return *this;
  m_type = other.m_type;
  m_port = other.m_port;
  m_length = other.m_length;
  if (m_type == IPV4)
    std::memcpy(m_addr, other.m_addr, 4);
  else if (m_type == IPV6)
    std::memcpy(m_addr, other.m_addr, 16);
  return *this;
}

void NetAddr::init(uint32_t type, const char* text) {
  m_type = type;
  m_length = 0;
  m_port = 0;
  if (type == IPV4) {
    if (text == nullptr) VORN_THROW(vorn::NetAddrException, NETADDR_MISSING_INPUT, "%s", BAD_INPUT);
    std::string address(text);
    std::string::size_type colon = address.find(':');
    if (colon != std::string::npos) {
      long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
      m_port = static_cast<uint16_t>(static_cast<unsigned long>(port) & 0xFFFFu);
      address.erase(colon);
    }
    in_addr parsed;
    if (::inet_aton(address.c_str(), &parsed) == 0)
      VORN_THROW(vorn::NetAddrException, NETADDR_NOT_IPV4, "NetAddr::init - Invalid IP Address Format.");
    std::memset(m_addr, 0, sizeof m_addr);
    m_length = 4;
    std::memcpy(m_addr, &parsed.s_addr, 4);
  } else if (type == IPV6) {
    VORN_THROW(vorn::BadDataException, -1, "%s", IPV6_INIT_REFUSED);
  }
}

void NetAddr::init(uint32_t type, const void* bytes, size_t count) {
  m_port = 0;
  if (bytes == nullptr || count == 0) VORN_THROW(vorn::NetAddrException, NETADDR_MISSING_INPUT, "%s", BAD_INPUT);
  if (type == IPV4) {
    // The address field holds 16 bytes; a longer fill is refused like a
    // missing one rather than written past it.
    if (count > sizeof m_addr) VORN_THROW(vorn::NetAddrException, NETADDR_MISSING_INPUT, "%s", BAD_INPUT);
    m_type = IPV4;
    std::memcpy(m_addr, bytes, count);
    m_length = count;
  } else if (type == IPV6) {
    VORN_THROW(vorn::BadDataException, -1, "%s", IPV6_INIT_REFUSED);
  }
}

const uint8_t* NetAddr::getAddrBytes() const {
  if (m_type == IPV4) return m_addr;
  if (m_type == IPV6) VORN_THROW(vorn::BadDataException, -1, "%s", IPV6_INIT_REFUSED);
  return nullptr;
}

uint8_t* NetAddr::getAddrBytes() {
  return const_cast<uint8_t*>(static_cast<const NetAddr*>(this)->getAddrBytes());
}

void NetAddr::getAddr(in_addr* out) const {
  if (out == nullptr)
    VORN_THROW(vorn::NetAddrException, NETADDR_MISSING_INPUT, "NetAddr::getAddr - give address is empty.");
  if (m_type != IPV4)
    VORN_THROW(vorn::NetAddrException, NETADDR_WRONG_TYPE,
               "NetAddr::getAddr - Network address is not IPv4 address type.");
  std::memcpy(&out->s_addr, m_addr, 4);
}

uint16_t NetAddr::getPort() const {
  if (m_type > IPV6)
    VORN_THROW(vorn::NetAddrException, NETADDR_WRONG_TYPE,
               "NetAddr::getPort - Network address is not IPv4 address type.");
  return m_port;
}

void NetAddr::setPort(uint16_t port) {
  if (m_type > IPV6)
    VORN_THROW(vorn::NetAddrException, NETADDR_WRONG_TYPE,
               "NetAddr::setPort - Network address is not IPv4 or IPv6  address type.");
  m_port = port;
}

std::string NetAddr::toString() const {
  if (m_type == IPV4) {
    in_addr_t address;
    std::memcpy(&address, m_addr, 4);
    return inaddrToString(address);
  }
  if (m_type == IPV6)
    VORN_THROW(vorn::BadDataException, -1, "NetAddr::toString - IPv6 Address type is not supported!! ");
  VORN_THROW(vorn::BadDataException, -1, "NetAddr::toString - Unknown address type %d", static_cast<int>(m_type));
}

int NetAddr::compare(const NetAddr& other) const {
  const size_t length = m_length < sizeof m_addr ? static_cast<size_t>(m_length) : sizeof m_addr;
  for (size_t i = 0; i < length; ++i) {
    if (m_addr[i] != other.m_addr[i]) return m_addr[i] > other.m_addr[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace vorn
