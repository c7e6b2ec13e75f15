// The automount map objects helper: a map object read by name from the
// joined zone, through the binding that zone chooses for its zone objects.
// Its attribute list is the container list.
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"

namespace vorn {

namespace {

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

}  // namespace

AutoMapObjectHelper::AutoMapObjectHelper() : NisMapObjectHelper(AD_AUTO_MAP_CATEGORY, "automountMap", 25, true) {}
AutoMapObjectHelper::~AutoMapObjectHelper() {}
AutoMapObjectHelper* AutoMapObjectHelper::getInstance() { return NisMapFamily::instance<AutoMapObjectHelper>(); }
const char** AutoMapObjectHelper::getAttributes() { return ContainerObjectHelper::getAttributes(); }
void AutoMapObjectHelper::clearAttributes() {}

ADObject AutoMapObjectHelper::findAutomountMap(const std::string& name, int* cacheOps) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema == nullptr) return none();
  const std::string dn = schema->containerName(AD_AUTO_MAP_CATEGORY, nullptr, name);
  // Without an agent there is no global-catalog binding to offer.
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return none();
  Binding* binding = schema->getExtensionBinding(agent->getBinding("$"));
  if (binding == nullptr) return none();
  if (VARedarBinding* caching = cachingBindingOf(binding))
    return caching->fetch(dn, getAttributes(), AD_ALL_OBJECTS, cacheOps, false);
  return binding->fetch(dn, getAttributes(), AD_ALL_OBJECTS, false);
}

}  // namespace vorn
