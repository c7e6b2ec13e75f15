// The services map helper: entries by key, by name and protocol (an empty
// protocol tries "tcp", then "udp"; then the aliases), and by port and
// protocol. Logs on "base.objecthelper.service" (DEBUG).
#include "juvo/base/include/groupobjecthelper.h"

#include <map>
#include <string>

#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

LoggerPtr logger() { return GetLogger("base.objecthelper.service"); }

}  // namespace

JUVO_DEFINE_NIS_MAP_HELPER(ServiceObjectHelper, AD_SERVICE_CATEGORY, "service", 12, true, "service")

ADObject ServiceObjectHelper::findServiceByName(const std::string& name, const std::string& protocol,
                                                int* cacheOps) {
  ADObject found = findNSSObjectByKeyAttrValue(name, VORN_SERVICE_PROTO, protocol.empty() ? "tcp" : protocol,
                                               cacheOps);
  if (protocol.empty() && found.isNull()) found = findNSSObjectByKeyAttrValue(name, VORN_SERVICE_PROTO, "udp", cacheOps);
  if (!found.isNull()) return found;
  VORN_LOG(logger(), Logger::DEBUG, "name '%s' not found in attr '%s'. Try in attr '%s' ...", name.c_str(),
           VORN_SERVICE_NAME.c_str(), VORN_SERVICE_ALIASES.c_str());
  // The protocol as the caller gave it, also when empty.
  std::map<std::string, std::string> pairs;
  pairs[VORN_SERVICE_ALIASES] = name;
  pairs[VORN_SERVICE_PROTO] = protocol;
  return findNSSObjectByKeyValue(std::string(), pairs, cacheOps);
}

ADObject ServiceObjectHelper::findServiceByPort(int port, const std::string& protocol, int* cacheOps) {
  std::map<std::string, std::string> pairs;
  pairs[VORN_SERVICE_PORT] = std::to_string(port);
  pairs[VORN_SERVICE_PROTO] = protocol;
  return findNSSObjectByKeyValue(std::string(), pairs, cacheOps);
}

}  // namespace vorn
