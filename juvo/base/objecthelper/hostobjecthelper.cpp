// The hosts map helper: entries by key (the name or the address text), by
// name or alias, and by address, where an IPv6 address matches whatever
// textual form the entry holds. Logs on "base.objecthelper.host" (DEBUG).
#include "juvo/base/include/groupobjecthelper.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <map>
#include <string>

#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

LoggerPtr logger() { return GetLogger("base.objecthelper.host"); }

// The first value of the entry's address attribute, or "".
std::string addressOf(ADObject& entry) {
  if (!entry.attributeExists(VORN_HOST_IPADDR, true)) return std::string();
  return entry.getString(VORN_HOST_IPADDR, std::string());
}

}  // namespace

JUVO_DEFINE_NIS_MAP_HELPER(HostObjectHelper, AD_HOST_CATEGORY, "host", 10, false, "host")

bool HostObjectHelper::canonicalIpv6(const std::string& text, std::string& canonical) {
  struct in6_addr address;
  if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) return false;
  char buffer[INET6_ADDRSTRLEN];
  if (::inet_ntop(AF_INET6, &address, buffer, sizeof buffer) == nullptr) return false;
  canonical = buffer;
  return true;
}

std::string HostObjectHelper::wildcardKey(const std::string& canonical) {
  std::string key;
  std::string::size_type begin = 0;
  for (bool first = true;; first = false) {
    const std::string::size_type colon = canonical.find(':', begin);
    const std::string group =
        canonical.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
    if (!first) key += group.size() <= 3 ? ":*" : ":";
    key += group;
    if (colon == std::string::npos) break;
    begin = colon + 1;
  }
  return key;
}

ADObject HostObjectHelper::findHostByName(const std::string& name, int* cacheOps) {
  // The name goes into a search where "*" would match any host.
  return findNSSObjectByNameOrAlias(DN::escapeLdapValue(name), VORN_HOST_NAME, VORN_HOST_ALIASES, cacheOps);
}

ADObject HostObjectHelper::findHostByAddr(const std::string& address, int* cacheOps) {
  if (address.find(':') == std::string::npos) return findNSSObjectByKey(address, cacheOps);
  std::string canonical;
  if (!canonicalIpv6(address, canonical)) {
    VORN_LOG(logger(), Logger::DEBUG, "invalid ipv6 address %s,discard wildcard try", address.c_str());
    return findNSSObjectByKey(address, cacheOps);
  }
  const std::string key = wildcardKey(canonical);
  VORN_LOG(logger(), Logger::DEBUG, "Using key with wildcard (%s) to search for ipv6 hosts entry", key.c_str());
  std::map<std::string, std::string> pairs;
  pairs[VORN_HOST_IPADDR] = key;
  ADObjectList entries = findNSSObjectsByKeyValue(std::string(), pairs, cacheOps);
  if (!entries.isNull() && !entries.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Found %d hosts entries.", static_cast<int>(entries.size()));
    for (ADObject& entry : entries) {
      const std::string held = addressOf(entry);
      std::string heldCanonical;
      if (!canonicalIpv6(held, heldCanonical)) {
        VORN_LOG(logger(), Logger::DEBUG, "Invalid ipv6 address (%s) got for hosts entry", held.c_str());
        continue;
      }
      if (heldCanonical == canonical) {
        VORN_LOG(logger(), Logger::DEBUG, "Returned matched hosts entry '%s'", held.c_str());
        return entry;
      }
      VORN_LOG(logger(), Logger::DEBUG, "Ignore unmatched hosts entry '%s'", held.c_str());
    }
  }
  return findNSSObjectByKey(address, cacheOps);
}

}  // namespace vorn
