// The netmasks map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(NetmaskObjectHelper, AD_NETMASK_CATEGORY, "netmask", 15, true, "netmask")

}  // namespace vorn
