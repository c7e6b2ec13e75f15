// The prof_attr map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(ProfAttrObjectHelper, AD_PROF_ATTR_CATEGORY, "prof_attr", 20, true, "prof_attr")

}  // namespace vorn
