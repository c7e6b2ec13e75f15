// The boot parameters map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(BootparamsObjectHelper, AD_BOOTPARAMS_CATEGORY, "bootparams", 17, false, "bootparams")

}  // namespace vorn
