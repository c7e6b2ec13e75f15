// The audit_user map helper; its entries are found by key.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(AuUserObjectHelper, AD_AUUSER_CATEGORY, "audit_user", 23, true, "audit_user")

}  // namespace vorn
