// The auth_attr map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(AuthAttrObjectHelper, AD_AUTH_ATTR_CATEGORY, "auth_attr", 19, true, "auth_attr")

}  // namespace vorn
