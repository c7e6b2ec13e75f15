// The zone extension helper: the "extmgr" index from (zone depth, extension
// type, target) to the GUID of the extension object, the preparation that
// finds an extension object's target, and the cache ages of the extended
// kind. Logs on "base.objecthelper.ext".
//
// Locking: none of its own; the GUID index serialises its file access, and
// two threads indexing one object write the same key and value.
#include "juvo/base/include/extobjecthelper.h"

#include <cstring>
#include <memory>
#include <string>

#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "base.objecthelper.ext";
const char* const AGE_SUFFIX = ".extension";
const char* const INDEX_NAME = "extmgr";
// Carries the zone depth of an extension object into index; removed there.
const char* const ZONE_DEPTH_ATTR = "_zoneDepth";
// The containers of a zone that hold the extension objects of users,
// groups and computers.
const char* const USERS_CONTAINER = "CN=Users,";
const char* const GROUPS_CONTAINER = "CN=Groups,";
const char* const COMPUTERS_CONTAINER = "CN=Computers,";
// The cache operations the helper asks a zone schema with on its own account.
const int OWN_CACHE_OPS = 7;

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

std::string dnOf(ADObject& object) { return object.getString(AD_DN, EMPTY_STRING); }

// "<depth>:<type>:<target>".
std::string makeKey(int depth, int type, const std::string& target) {
  return std::to_string(depth) + ":" + std::to_string(type) + ":" + target;
}

// The key of an extension object at a depth: its own type and its target.
std::string extensionKey(ADObject& object, int depth) {
  return makeKey(depth, object.getInt(VORN_EXT_APPLIED, 0), object.getString(VORN_MANAGED_BY, EMPTY_STRING));
}

bool beginsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

}  // namespace

ExtensionObjectHelper::ExtensionObjectHelper() : ObjectHelper(""), m_index(INDEX_NAME) {}

ExtensionObjectHelper::~ExtensionObjectHelper() {}

ExtensionObjectHelper* ExtensionObjectHelper::getInstance() {
  static std::unique_ptr<ExtensionObjectHelper> owner;
  Lock guard(gAccess);
  if (!owner) owner.reset(new ExtensionObjectHelper());
  return owner.get();
}

Guid ExtensionObjectHelper::indexOf(ADObject& object, int depth) {
  const int type = object.getInt(VORN_EXT_FILTER, 0);
  std::string key = makeKey(depth, type, object.sid().toDN());
  VORN_LOG(logger(), Logger::TRACE, "ExtObjHelper indexOf 1: %s", key.c_str());
  Guid guid = m_index.get(key);
  if (guid == GuidIndex::NullGuid) {
    key = makeKey(depth, type, dnOf(object));
    guid = m_index.get(key);
  }
  VORN_LOG(logger(), Logger::TRACE, "ExtObjHelper indexOf:%s returns guid:%s", key.c_str(),
           guid == GuidIndex::NullGuid ? "<NULL>" : guid.toString().c_str());
  return guid;
}

int ExtensionObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, AGE_SUFFIX); }

int ExtensionObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, AGE_SUFFIX); }

void ExtensionObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  if (object.attributeExists(VORN_NONEXIST, true)) return;
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  const int depth = zones->getZoneDepth(object);
  if (depth == -1) return;
  ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
  if (schema != nullptr) schema->setExtensionsApplied(object);
  if (object.getInt(VORN_EXT_APPLIED, 0) == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Unknown extension type, name: %s, category: %s, displayName: %s.",
             dnOf(object).c_str(), object.category().c_str(),
             object.getString(AD_DISPLAY_NAME, EMPTY_STRING).c_str());
    return;
  }
  const bool havePrevious = !cached.isNull();
  const bool unchanged = havePrevious && !object.adUsnChanged(cached);
  if (unchanged) {
    object.setIndexed(cached.isIndexed());
    if (!object.attributeExists(VORN_MANAGED_BY, true) && cached.attributeExists(VORN_MANAGED_BY, true))
      object[VORN_MANAGED_BY] = cached[VORN_MANAGED_BY].getValues();
    // The target of an unchanged extension object is known already.
    if (object.attributeExists(VORN_MANAGED_BY, true)) return;
  }
  if (schema != nullptr) {
    int ops = OWN_CACHE_OPS;
    const std::string target = schema->getTargetDN(object, &ops);
    if (!target.empty()) object[VORN_MANAGED_BY] = target;
  }
  if (havePrevious && cacheOps != nullptr && (*cacheOps & 0x2) != 0 &&
      object.getString(VORN_MANAGED_BY, EMPTY_STRING) != cached.getString(VORN_MANAGED_BY, EMPTY_STRING)) {
    // The old target's entry goes before index writes the new one.
    unindex(cached);
  }
}

bool ExtensionObjectHelper::expired(ADObject& object, int* cacheOps) {
  const std::string parent = parentDN(object.dn());
  ObjectHelper* kind = nullptr;
  if (beginsWith(parent, USERS_CONTAINER)) {
    kind = UserObjectHelper::getInstance();
  } else if (beginsWith(parent, COMPUTERS_CONTAINER)) {
    kind = ComputerObjectHelper::getInstance();
  } else if (beginsWith(parent, GROUPS_CONTAINER)) {
    kind = GroupObjectHelper::getInstance();
  }
  if (kind == nullptr) return ObjectHelper::expired(object, cacheOps);
  return ObjectHelper::expired(object, kind->getExpireAge(), kind->getRefreshAge(), cacheOps);
}

void ExtensionObjectHelper::index(ADObject& object) {
  object.isValid();
  const bool carriesDepth = object.attributeExists(ZONE_DEPTH_ATTR, true);
  int depth;
  if (carriesDepth) {
    depth = object.getInt(ZONE_DEPTH_ATTR, -1);
  } else {
    ZoneHierarchy* zones = ZoneHierarchy::getInstance();
    depth = zones->getZoneDepth(object);
    if (depth == -1) return;
    ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
    // Such an object is reached by its alternate GUID.
    if (schema != nullptr && !schema->fetchCramValue(object, ALTGUID_ATTR).empty()) return;
  }
  if (object.attributeExists(VORN_MANAGED_BY, true)) {
    const std::string key = extensionKey(object, depth);
    VORN_LOG(logger(), Logger::TRACE, "Indexing extension object: %s key=%s", dnOf(object).c_str(), key.c_str());
    m_index.put(key, object.guid());
  }
  if (carriesDepth) object.erase(ZONE_DEPTH_ATTR);
}

void ExtensionObjectHelper::unindex(ADObject& object) {
  if (!object.attributeExists(VORN_MANAGED_BY, true)) return;
  const int depth = ZoneHierarchy::getInstance()->getZoneDepth(object);
  if (depth == -1) return;
  const std::string key = extensionKey(object, depth);
  VORN_LOG(logger(), Logger::TRACE, "Clearing extension index for: %s key=%s", dnOf(object).c_str(), key.c_str());
  m_index.erase(key);
}

void ExtensionObjectHelper::clearAllIndexes() { m_index.clear(); }

ADObject ExtensionObjectHelper::addExtendedObject(ADObject&, Binding*) { return none(); }

ADObject ExtensionObjectHelper::updateExtendedObject(ADObject&, Binding*) { return none(); }

void ExtensionObjectHelper::removeExtendedObject(ADObject&, Binding*) {}

ADObject ExtensionObjectHelper::getVORNData(ADObject&, Binding*) { return none(); }

}  // namespace vorn
