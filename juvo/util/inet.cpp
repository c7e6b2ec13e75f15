#include "juvo/util/include/inet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>

#include "juvo/util/include/log.h"

namespace {
// Offsets inside the 28 bytes of the value.
const size_t IPV4_ADDR_OFFSET = 4;
const size_t IPV6_ADDR_OFFSET = 8;
}  // namespace

SockAddress::SockAddress() { std::memset(&m_sa, 0, sizeof m_sa); }

SockAddress::SockAddress(const sockaddr_in6& sa) { std::memcpy(&m_sa, &sa, sizeof m_sa); }

SockAddress::SockAddress(const in6_addr& addr) {
  std::memset(&m_sa, 0, sizeof m_sa);
  m_sa.sin6_family = AF_INET6;
  std::memcpy(&m_sa.sin6_addr, &addr, sizeof addr);
}

SockAddress::SockAddress(const sockaddr_in& sa) {
  std::memset(&m_sa, 0, sizeof m_sa);
  std::memcpy(&m_sa, &sa, sizeof sa);
}

SockAddress::SockAddress(const in_addr& addr) {
  std::memset(&m_sa, 0, sizeof m_sa);
  m_sa.sin6_family = AF_INET;
  std::memcpy(addressBytes(), &addr, 4);
}

SockAddress::SockAddress(in_addr_t addr) {
  std::memset(&m_sa, 0, sizeof m_sa);
  m_sa.sin6_family = AF_INET;
  std::memcpy(addressBytes(), &addr, 4);
}

SockAddress::SockAddress(const sockaddr* sa) {
  std::memset(&m_sa, 0, sizeof m_sa);
  if (sa == nullptr) return;
  if (sa->sa_family == AF_INET)
    std::memcpy(&m_sa, sa, sizeof(sockaddr_in));
  else if (sa->sa_family == AF_INET6)
    std::memcpy(&m_sa, sa, sizeof(sockaddr_in6));
}

sa_family_t SockAddress::family() const { return m_sa.sin6_family; }

void SockAddress::setFamily(sa_family_t family) { m_sa.sin6_family = family; }

in_port_t SockAddress::port() const { return m_sa.sin6_port; }

void SockAddress::setPort(in_port_t portNetworkOrder) { m_sa.sin6_port = portNetworkOrder; }

bool SockAddress::isUnspecified() const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&m_sa);
  size_t offset = family() == AF_INET ? IPV4_ADDR_OFFSET : IPV6_ADDR_OFFSET;
  size_t count = family() == AF_INET ? 4 : 16;
  for (size_t i = 0; i < count; ++i)
    if (bytes[offset + i] != 0) return false;
  return true;
}

bool SockAddress::isEmpty() const { return family() == 0 || isUnspecified(); }

const uint8_t* SockAddress::addressBytes() const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&m_sa);
  if (family() == AF_INET || family() == 0) return bytes + IPV4_ADDR_OFFSET;
  return bytes + IPV6_ADDR_OFFSET;
}

uint8_t* SockAddress::addressBytes() {
  return const_cast<uint8_t*>(static_cast<const SockAddress*>(this)->addressBytes());
}

size_t SockAddress::addressBits() const {
  if (family() == AF_INET) return 32;
  if (family() == AF_INET6) return 128;
  return 0;
}

bool SockAddress::equals(const SockAddress& other) const {
  if (family() != other.family()) return false;
  return std::memcmp(addressBytes(), other.addressBytes(), addressBits() / 8) == 0;
}

void SockAddress::maskTo(size_t prefixBits, SockAddress& target) const {
  const size_t length = addressBits() / 8;
  uint8_t* out = target.addressBytes();
  // The target's position may hold fewer bytes than this family has (an
  // IPv6 source into an IPv4 target): never write past the 28 bytes.
  const uint8_t* end = reinterpret_cast<const uint8_t*>(&target.m_sa) + sizeof target.m_sa;
  const size_t room = static_cast<size_t>(end - out);
  const size_t count = length < room ? length : room;
  std::memmove(out, addressBytes(), count);
  const size_t whole = prefixBits / 8;
  if (whole < count) {
    const unsigned keep = prefixBits % 8;
    out[whole] = keep == 0 ? 0 : static_cast<uint8_t>(out[whole] & (0xFFu << (8 - keep)));
    for (size_t i = whole + 1; i < count; ++i) out[i] = 0;
  }
}

bool SockAddress::sameNetwork(const SockAddress& a, size_t prefixBits, const SockAddress& b) {
  SockAddress maskedA;
  SockAddress maskedB;
  maskedA.setFamily(a.family());
  maskedB.setFamily(a.family());
  a.maskTo(prefixBits, maskedA);
  b.maskTo(prefixBits, maskedB);
  return maskedA.equals(maskedB);
}

std::string SockAddress::toString() const {
  char text[46];
  if (family() != AF_INET && family() != AF_INET6) return "0.0.0.0";
  if (::inet_ntop(family(), addressBytes(), text, sizeof text) == nullptr) return "0.0.0.0";
  return text;
}

std::string inaddrToString(in_addr_t address) { return SockAddress(address).toString(); }

std::string inaddrText(const in_addr& address) {
  char text[16];
  if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return std::string();
  return text;
}

std::string inaddrText(const in_addr* address) {
  if (address == nullptr) return std::string();
  return inaddrText(*address);
}

std::string inaddrText(in_addr_t address) {
  in_addr a;
  a.s_addr = address;
  return inaddrText(a);
}

std::string addrToString(int family, const void* address) {
  char text[46];
  if (::inet_ntop(family, address, text, sizeof text) == nullptr) return std::string();
  return text;
}

std::string ipToString(const sockaddr* sa) {
  if (sa == nullptr) return std::string();
  char text[50];
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sa) + IPV4_ADDR_OFFSET;
  if (::inet_ntop(AF_INET, bytes, text, sizeof text) == nullptr) {
    int err = errno;
    VORN_LOG(vorn::GetLogger("util.inet"), vorn::Logger::DEBUG, "inet_ntop failed errno=%d", err);
    return std::string();
  }
  return text;
}
