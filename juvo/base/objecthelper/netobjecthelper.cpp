// The networks map helper: entries by key and by network number (as given).
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(NetObjectHelper, AD_NET_CATEGORY, "network", 14, true, "networks")

ADObject NetObjectHelper::findNetByAddr(const std::string& network, int* cacheOps) {
  return findNSSObjectByKeyAttrValue(std::string(), VORN_NET_NET, network, cacheOps);
}

}  // namespace vorn
