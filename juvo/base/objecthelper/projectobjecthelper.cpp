// The projects map helper: entries by key and by project id.
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(ProjectObjectHelper, AD_PROJECT_CATEGORY, "project", 16, true, "project")

ADObject ProjectObjectHelper::findProjectById(int id, int* cacheOps) {
  return findNSSObjectByKeyAttrValue(std::string(), VORN_PROJECT_PROJID, std::to_string(id), cacheOps);
}

}  // namespace vorn
