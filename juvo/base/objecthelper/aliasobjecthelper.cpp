// The mail aliases map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(AliasObjectHelper, AD_ALIAS_CATEGORY, "alias", 11, false, "aliases")

}  // namespace vorn
