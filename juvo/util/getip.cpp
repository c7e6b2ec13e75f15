#include "juvo/util/include/getip.h"

#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>

#include "juvo/util/include/error_util.h"

namespace {

// Holds the system's interface list and releases it on every exit path.
class IfAddrsList {
 public:
  IfAddrsList() : m_list(nullptr) {}
  ~IfAddrsList() {
    if (m_list) ::freeifaddrs(m_list);
  }
  IfAddrsList(const IfAddrsList&) = delete;
  IfAddrsList& operator=(const IfAddrsList&) = delete;
  int load() { return ::getifaddrs(&m_list); }
  const ifaddrs* head() const { return m_list; }

 private:
  ifaddrs* m_list;
};

uint64_t ipv4Of(const sockaddr* sa) {
  if (sa == nullptr || sa->sa_family != AF_INET) return 0;
  sockaddr_in in;
  std::memcpy(&in, sa, sizeof in);
  return static_cast<uint64_t>(in.sin_addr.s_addr);
}

}  // namespace

bool getipKeeps(unsigned int flags, int filter) {
  if (flags & IFF_LOOPBACK) return false;
  if (filter == 0) return true;
  unsigned int mask = 0;
  if (filter & 1) mask |= IFF_UP;
  if (filter & 2) mask |= IFF_RUNNING;
  return (flags & mask) != 0;
}

void getip(std::list<InterfaceAddress>& out, int filter, bool withIPv6) {
  IfAddrsList list;
  int rc = list.load();
  if (rc != 0) VORN_THROW(vorn::SystemException, rc, "Unable to fetch IP addresses");

  std::list<InterfaceAddress> found;
  for (const ifaddrs* entry = list.head(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    if (!getipKeeps(entry->ifa_flags, filter)) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && !(family == AF_INET6 && withIPv6)) continue;
    InterfaceAddress ia;
    ia.name = entry->ifa_name ? entry->ifa_name : "";
    ia.flags = entry->ifa_flags;
    ia.address = SockAddress(entry->ifa_addr);
    // A netmask of another family than the address (or none) is left all zero.
    if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == family)
      ia.netmask = SockAddress(entry->ifa_netmask);
    if (family == AF_INET) {
      ia.ipv4 = ipv4Of(entry->ifa_addr);
      ia.ipv4Mask = entry->ifa_netmask ? ipv4Of(entry->ifa_netmask) : 0;
    }
    found.push_back(ia);
  }
  out.splice(out.end(), found);
}

bool hasRunningInterface() {
  std::list<InterfaceAddress> addresses;
  getip(addresses, 2, false);
  return !addresses.empty();
}
