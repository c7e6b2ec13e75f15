// The container, zone and global-catalog helpers. Containers have their own
// attribute list and ages and no index upkeep; zone objects load their own
// zone data before the base upkeep; global-catalog objects are indexed by
// DN and SID in "gcdn" (search markers also in the marker index) and stay
// in use while the global catalog cannot be reached. Log on
// "base.objecthelper".
//
// Locking: the container list is filled under gAccess, which is let go
// while the zone hierarchy is asked for its attributes; the other
// operations take no lock of their own.
#include "juvo/base/include/containerobjecthelper.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/properties.h"

namespace vorn {

namespace {

const char* const CONTAINER_SUFFIX = ".container";
const char* const ZONE_SUFFIX = ".zone";
const char* const GC_SUFFIX = ".gc";
const char* const CUSTOM_CATEGORY = "container";
// The pseudo-domain of the agent's global-catalog binding.
const char* const GC_DOMAIN = "$";
// The extension filter value of an object that carries its own zone data.
const int OWN_ZONE_DATA = 26;
const int DEFAULT_EXPIRE_AGE = 3600;
const int DEFAULT_REFRESH_AGE = 5;

// Removes "_ExtensionsFilter" again however the zone data load ends.
class ExtensionFilterMark {
 public:
  explicit ExtensionFilterMark(ADObject& object) : m_object(object) { m_object[VORN_EXT_FILTER] = OWN_ZONE_DATA; }
  ~ExtensionFilterMark() { m_object.erase(VORN_EXT_FILTER); }
  ExtensionFilterMark(const ExtensionFilterMark&) = delete;
  ExtensionFilterMark& operator=(const ExtensionFilterMark&) = delete;

 private:
  ADObject& m_object;
};

bool isSearchMarker(ADObject& object) { return object.category() == VORN_MARKER_CATEGORY; }

// The agent's global-catalog binding is in disconnected mode. An agent
// without a global-catalog binding has none to be disconnected from.
bool globalCatalogDisconnected() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return false;
  VARedarBinding* gc = nullptr;
  try {
    gc = agent->getBinding(GC_DOMAIN);
  } catch (const VORNException&) {
    return false;
  }
  return gc != nullptr && !gc->isConnectedMode();
}

}  // namespace

// ---- containers ---------------------------------------------------------

AttributeList ContainerObjectHelper::gAttributes;

ContainerObjectHelper::ContainerObjectHelper() : ObjectHelper("") {}

ContainerObjectHelper* ContainerObjectHelper::getInstance() {
  static std::unique_ptr<ContainerObjectHelper> owner;
  Lock guard(gAccess);
  if (!owner) owner.reset(new ContainerObjectHelper());
  return owner.get();
}

const char** ContainerObjectHelper::getAttributes() {
  {
    Lock guard(gAccess);
    if (!gAttributes.empty()) return gAttributes.data();
  }
  // The zone hierarchy may search the directory: asked without gAccess.
  std::vector<const char*> zone;
  ZoneHierarchy::getInstance()->addZoneAttributes(AD_CONTAINER_CATEGORY, zone);
  Lock guard(gAccess);
  if (gAttributes.empty()) {
    std::vector<const char*> names;
    for (const char** p = ADObjectHelper::getAttributes(); p != nullptr && *p != nullptr; ++p) names.push_back(*p);
    names.insert(names.end(), zone.begin(), zone.end());
    addCustomAttributes(names, CUSTOM_CATEGORY);
    gAttributes.fillIfEmpty(names);
  }
  return gAttributes.data();
}

int ContainerObjectHelper::getExpireAge() {
  return readAge(PN::VORND_CACHE_EXPIRES, DEFAULT_EXPIRE_AGE, CONTAINER_SUFFIX);
}

int ContainerObjectHelper::getRefreshAge() {
  return readAge(PN::VORND_CACHE_REFRESH, DEFAULT_REFRESH_AGE, CONTAINER_SUFFIX);
}

void ContainerObjectHelper::prepare(ADObject&, ADObject&, int*) {}

// ---- zone objects ---------------------------------------------------------

ZoneObjectHelper::ZoneObjectHelper() : ObjectHelper("") {}

ZoneObjectHelper* ZoneObjectHelper::getInstance() {
  static std::unique_ptr<ZoneObjectHelper> owner;
  Lock guard(gAccess);
  if (!owner) owner.reset(new ZoneObjectHelper());
  return owner.get();
}

int ZoneObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, DEFAULT_EXPIRE_AGE, ZONE_SUFFIX); }

int ZoneObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, DEFAULT_REFRESH_AGE, ZONE_SUFFIX); }

void ZoneObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  if (object.attributeExists(VORN_NONEXIST, true)) return;
  {
    // The mark tells the schema that the object carries its own zone data.
    ExtensionFilterMark mark(object);
    ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
    if (schema != nullptr) schema->applyExtension(object, object);
  }
  ObjectHelper::prepare(object, cached, cacheOps);
}

// ---- global-catalog objects -------------------------------------------------

GCObjectHelper::GCObjectHelper() : CachedObjectHelper("gcdn") {}

GCObjectHelper::~GCObjectHelper() {}

GCObjectHelper* GCObjectHelper::getInstance() {
  static std::unique_ptr<GCObjectHelper> owner;
  Lock guard(gAccess);
  if (!owner) owner.reset(new GCObjectHelper());
  return owner.get();
}

int GCObjectHelper::getExpireAge() {
  // Not the base key: global-catalog objects keep their own default.
  return static_cast<int>(Props()->getTime(PN::VORND_CACHE_EXPIRES + GC_SUFFIX, 's', DEFAULT_EXPIRE_AGE));
}

bool GCObjectHelper::expired(ADObject& object, int* cacheOps) {
  // A copy from the global catalog stays in use for as long as the global
  // catalog cannot be reached.
  if (globalCatalogDisconnected()) return false;
  return ObjectHelper::expired(object, cacheOps);
}

void GCObjectHelper::index(ADObject& object) {
  CachedObjectHelper::index(object);
  if (isSearchMarker(object)) MarkerObjectHelper::getInstance()->index(object);
}

void GCObjectHelper::clearIndexes(ADObject& object, ADObject& old) {
  CachedObjectHelper::clearIndexes(object, old);
  if (isSearchMarker(object)) MarkerObjectHelper::getInstance()->unindex(old);
}

void GCObjectHelper::unindex(ADObject& object) {
  CachedObjectHelper::unindex(object);
  if (isSearchMarker(object)) MarkerObjectHelper::getInstance()->unindex(object);
}

ADObject GCObjectHelper::addExtendedObject(ADObject&, Binding*) { return ADObject(); }

ADObject GCObjectHelper::updateExtendedObject(ADObject&, Binding*) { return ADObject(); }

void GCObjectHelper::removeExtendedObject(ADObject&, Binding*) {}

ADObject GCObjectHelper::getVORNData(ADObject&, Binding*) { return ADObject(); }

void GCObjectHelper::dump() {
  std::fputs("GC:", stdout);
  CachedObjectHelper::dump();
}

const char** GCObjectHelper::attributesForCategory(const std::string&) { return dnOnlyAttrs(); }

}  // namespace vorn
