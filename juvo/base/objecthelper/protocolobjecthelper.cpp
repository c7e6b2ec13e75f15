// The protocols map helper: entries by key and by protocol number.
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(ProtocolObjectHelper, AD_PROTOCOL_CATEGORY, "protocol", 8, true, "protocol")

ADObject ProtocolObjectHelper::findProtocolByNumber(int number, int* cacheOps) {
  return findNSSObjectByKeyAttrValue(std::string(), VORN_PROTOCOL_NUMBER, std::to_string(number), cacheOps);
}

}  // namespace vorn
