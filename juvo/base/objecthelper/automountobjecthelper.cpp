// The automount entries helper: the entry of a key in a map, asked of the
// joined zone's schema.
#include "juvo/base/include/groupobjecthelper.h"

#include <map>
#include <string>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(AutomountObjectHelper, AD_AUTOMOUNT_CATEGORY, "automount", 24, true, "automount")

ADObject AutomountObjectHelper::findAutomountEntry(const std::string& map, const std::string& key, int* cacheOps) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema == nullptr) return ADObject(static_cast<ADObjectImpl*>(nullptr));
  std::map<std::string, std::string> pairs;
  pairs[VORN_AUTO_MAPNAME] = map;
  ADObjectList found = schema->findByNssKeyValue(key, pairs, AD_AUTOMOUNT_CATEGORY, cacheOps, true);
  if (found.isNull() || found.empty()) return ADObject(static_cast<ADObjectImpl*>(nullptr));
  return *found.begin();
}

}  // namespace vorn
