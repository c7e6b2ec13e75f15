// The user_attr map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(UserAttrObjectHelper, AD_USER_ATTR_CATEGORY, "user_attr", 21, true, "user_attr")

}  // namespace vorn
