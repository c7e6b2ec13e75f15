// The RPC programs map helper: entries by key and by program number.
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(RpcObjectHelper, AD_RPC_CATEGORY, "rpc", 9, true, "rpc")

ADObject RpcObjectHelper::findRpcByNumber(int number, int* cacheOps) {
  return findNSSObjectByKeyAttrValue(std::string(), VORN_RPC_NUMBER, std::to_string(number), cacheOps);
}

}  // namespace vorn
