// The root of the object helpers: the plain helper, the expiry rule and its
// ages, the process-wide expiry time, the index states, the finders by
// canonical name, UNIX id and UNIX name, and the attribute lists with the
// custom attributes.
#include "juvo/base/include/objecthelper.h"

#include <inttypes.h>
#include <ldap.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/adnames.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

Mutex gCacheFlushMutex;
Mutex ObjectHelper::gAccess;
std::atomic<int64_t> ObjectHelper::gAllObjectsExpired{0};

namespace {

// Cache operation flags tested here.
enum CacheOp {
  kUseCache = 0x1,         // indexes and object cache first
  kStoreNegative = 0x2,    // negative entry on a miss; re-index in prepare
  kRefreshExpired = 0x8,   // past the refresh age, and negatives, expire
  kIgnoreAges = 0x10,      // no expiry by the ages
  kKeepNegatives = 0x100,  // a negative entry inside its ages stays
};
// A helper asking a schema or the user and group helpers on its own account.
const int kOwnLookup = 7;
// The cached copy while the directory is out of reach.
const int kDisconnectedLookup = 0x51;

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

// The first value of an attribute, "" without one (and for a null handle).
std::string valueOf(ADObject& object, const std::string& name) {
  if (object == static_cast<ADObjectImpl*>(nullptr)) return std::string();
  return object.getString(name, std::string());
}

// The texts that "kelvard.custom.attributes" added to attribute lists. Only
// grows, under gAccess; a deque never moves its elements, so every pointer
// handed out stays valid. Never destroyed: lists are read until exit.
std::deque<std::string>& customAttributeStore() {
  static std::deque<std::string>* const store = new std::deque<std::string>();
  return *store;
}

// The name under which a UNIX name of the category is searched after the
// override list ("" when the list disallows it); other categories keep it.
std::string overrideAlias(const std::string& category, const std::string& name) {
  if (category == AD_USER_CATEGORY) return NssPasswdOverrideAlias(name);
  if (category == AD_GROUP_CATEGORY) return NssGroupOverrideAlias(name);
  return name;
}

// The overriding name of the id's override entry; "" when none.
std::string overrideAliasById(const std::string& category, uint32_t id) {
  if (category == AD_USER_CATEGORY) return NssPasswdOverrideAliasById(id);
  if (category == AD_GROUP_CATEGORY) return NssGroupOverrideAliasById(id);
  return std::string();
}

// The user or group of an AD name (an override name), asked on the finder's
// own account; an empty object for other categories and while there is no
// group helper.
ADObject findByADName(const std::string& category, const std::string& name) {
  int ops = kOwnLookup;
  if (category == AD_USER_CATEGORY) return UserObjectHelper::getInstance()->findUserByName(name, &ops, false, false);
  if (category == AD_GROUP_CATEGORY) {
    GroupObjectHelper* groups = GroupObjectHelper::getInstance();
    if (groups != nullptr) return groups->findGroupByADName(name, &ops);
  }
  return none();
}

// The cached copy of the object an index named, for a finder (asked with
// ops) whose directory search found the server out of reach: a non-empty
// object that is not a negative entry, logged with what was looked for, or
// an empty object when the finder may not use the cache or the copy is not
// there.
ADObject cachedWhileDisconnected(ADAgent* agent, int ops, const Guid& guid, const char** attributes,
                                 const std::string& what) {
  if (!(ops & kUseCache) || agent == nullptr || guid == Guid()) return none();
  int lookup = kDisconnectedLookup;
  ADObject cached = agent->find(guid, attributes, &lookup);
  if (cached.isNull() || cached.isNegative()) return none();
  VORN_LOG(logger(), Logger::DEBUG, "Disconnected, return the object '%s' <GUID=%s> in cache", what.c_str(),
           guid.toString().c_str());
  return cached;
}

// The failure rule of a finder's zone walk (the failed of walkZones): a
// failure that does not mean the server is out of reach skips the depth;
// one that does ends the walk with the cached copy (cachedWhileDisconnected)
// in cached, or passes on when there is none.
std::function<bool(const VORNException&)> skipOrCached(ADAgent* agent, int ops, const Guid& guid,
                                                       const char** attributes, const std::string& what,
                                                       ADObject& cached) {
  return [agent, ops, &guid, attributes, what, &cached](const VORNException& e) {
    if (!isServerDownError(&e)) return true;
    cached = cachedWhileDisconnected(agent, ops, guid, attributes, what);
    if (!cached.isNull()) return false;
    throw;
  };
}

}  // namespace

// ---- AttributeList

AttributeList::~AttributeList() {
  // Nothing is freed: code running at exit may still read a list.
}

const char** AttributeList::data() const {
  std::vector<const char*>* current = m_current.load(std::memory_order_acquire);
  return current != nullptr ? current->data() : nullptr;
}

bool AttributeList::empty() const { return m_current.load(std::memory_order_acquire) == nullptr; }

bool AttributeList::fillIfEmpty(const std::vector<const char*>& names) {
  Lock guard(ObjectHelper::gAccess);
  if (m_current.load(std::memory_order_relaxed) != nullptr) return false;
  std::vector<const char*>* filled = new std::vector<const char*>(names);
  filled->push_back(nullptr);
  m_current.store(filled, std::memory_order_release);
  return true;
}

void AttributeList::reset() {
  Lock guard(ObjectHelper::gAccess);
  std::vector<const char*>* current = m_current.load(std::memory_order_relaxed);
  if (current == nullptr) return;
  if (m_retired == nullptr) m_retired = new std::vector<std::vector<const char*>*>();
  m_retired->push_back(current);
  m_current.store(nullptr, std::memory_order_release);
}

// ---- the plain helper, ages and the simple slots

ObjectHelper::ObjectHelper(const std::string& category) : m_category(category), m_indexState(NotBuilt) {}

ObjectHelper::~ObjectHelper() {}

ObjectHelper* ObjectHelper::getInstance() {
  Lock guard(gAccess);
  static std::unique_ptr<ObjectHelper> owner;
  if (!owner) owner.reset(new ObjectHelper(std::string()));
  return owner.get();
}

int ObjectHelper::readAge(const std::string& key, int dflt, const std::string& suffix) {
  Properties* props = Props();
  // A negative default passes through the unsigned parameter and comes back
  // as the same 32-bit value.
  int age = static_cast<int>(props->getTime(key, 's', static_cast<unsigned>(dflt)));
  if (!suffix.empty()) age = static_cast<int>(props->getTime(key + suffix, 's', static_cast<unsigned>(age)));
  return age;
}

bool ObjectHelper::walkZones(ZoneHierarchy* zones, int deepest, const std::function<bool(ExtSchema*)>& take,
                             const std::function<bool(const VORNException&)>& failed) {
  for (int depth = 0; depth <= deepest; ++depth) {
    try {
      ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
      if (schema != nullptr && take(schema)) return true;
    } catch (const VORNException& e) {
      if (!failed) throw;
      if (!failed(e)) return false;
    }
  }
  return false;
}

int ObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, std::string()); }

int ObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, std::string()); }

void ObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  if (cached.isNull()) return;
  if (object.getCache() != nullptr) return;
  if (!cached.adUsnChanged(object) && !Props()->getBool(PN::VORND_CACHE_FORCE_UPDATE_INDEX, false)) {
    object.setIndexed(true);
    return;
  }
  if (flagsOf(cacheOps) & kStoreNegative) clearIndexes(object, cached);
}

void ObjectHelper::preserveCachedAttrs(ADObject& object, ADObject& cached, int* cacheOps) {
  const std::string category = object.category();
  // A helper that keeps this slot would come straight back here.
  if (category == AD_USER_CATEGORY) {
    UserObjectHelper* users = UserObjectHelper::getInstance();
    if (users != this) users->preserveCachedAttrs(object, cached, cacheOps);
  } else if (category == AD_GROUP_CATEGORY) {
    GroupObjectHelper* groups = GroupObjectHelper::getInstance();
    if (groups != nullptr && groups != this) groups->preserveCachedAttrs(object, cached, cacheOps);
  }
}

bool ObjectHelper::mergeInheritableAttrs(ADObject&, ADObject&) { return true; }
bool ObjectHelper::isExtendable() { return false; }
void ObjectHelper::removeInheritableAttrs(ADObject&) {}
bool ObjectHelper::hasRequiredAttrs(ADObject&) { return true; }
std::string ObjectHelper::missingRequiredAttrs(ADObject&) { return std::string(); }
void ObjectHelper::censor(ADObject&) {}

// ---- expiry

bool ObjectHelper::expired(ADObject& object, int* cacheOps) {
  return expired(object, getExpireAge(), getRefreshAge(), cacheOps);
}

bool ObjectHelper::expired(ADObject& object, int expireAge, int refreshAge, int* cacheOps) {
  std::string server;
  bool hasServer = false;
  try {
    // Only an attribute that is there is read: operator[] would add one.
    hasServer = object.attributeExists(AD_SERVER);
    if (hasServer) server = static_cast<std::string>(object[AD_SERVER]);
  } catch (const SystemException&) {
    hasServer = false;  // a null handle, or "_server" without a value
  }
  if (!hasServer) {
    if (object != static_cast<ADObjectImpl*>(nullptr) && object.attributeExists(AD_DN, true))
      VORN_LOG(logger(), Logger::DEBUG, "object %s has no _server attribute", object.getString(AD_DN, "").c_str());
    return true;
  }
  if (server.empty() || expireAge < 0) return true;

  const int ops = flagsOf(cacheOps);
  const int64_t now = ::time(nullptr);
  const int64_t age = now - static_cast<int64_t>(object.getAcquired());
  const int64_t expireTime =
      object.attributeExists(VORN_OBJECT_EXPIRETIME, true) ? object.getInt64(VORN_OBJECT_EXPIRETIME, 0).value() : 0;
  const bool negative = object.isNegative();
  VORN_LOG(logger(), Logger::DEBUG, "checking expiration for %s", valueOf(object, AD_DN).c_str());
  VORN_LOG(logger(), Logger::DEBUG, "age %ld, expire age %d, cutoff time %ld, refresh %d, negative=%s, cacheOps %x",
           static_cast<long>(age), expireAge, static_cast<long>(expireTime != 0 ? expireTime - now : 0), refreshAge,
           negative ? "true" : "false", static_cast<unsigned>(ops));

  if (mustRefresh(object)) return true;
  if (ops & kIgnoreAges) return false;
  if (age > expireAge || (expireTime != 0 && now >= expireTime)) return true;
  if (age >= refreshAge) return (ops & kRefreshExpired) != 0;
  if (ops & kKeepNegatives) return false;
  if (negative) return (ops & kRefreshExpired) != 0;
  return false;
}

bool ObjectHelper::expiredMembers(ADObject&, int*, bool) { return false; }
bool ObjectHelper::reservedTest() { return false; }
void ObjectHelper::index(ADObject&) {}
void ObjectHelper::clearIndexes(ADObject&, ADObject&) {}
void ObjectHelper::unindex(ADObject&) {}
void ObjectHelper::clearAllIndexes() {}

// ---- the zone extension slots

ADObject ObjectHelper::addExtendedObject(ADObject& object, Binding* binding) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, binding);
  return schema != nullptr ? schema->addExtendedObject(object, binding, false) : none();
}

ADObject ObjectHelper::updateExtendedObject(ADObject& object, Binding* binding) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, binding);
  return schema != nullptr ? schema->updateExtendedObject(object, binding, -1) : none();
}

void ObjectHelper::removeExtendedObject(ADObject& object, Binding* binding) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, binding);
  if (schema != nullptr) schema->removeExtendedObject(object, binding);
}

ADObject ObjectHelper::getVORNData(ADObject& object, Binding* binding) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, binding);
  ADObject extension = none();
  if (schema != nullptr) {
    int ops = kOwnLookup;
    extension = schema->fetchExtension(object, binding, &ops);
  }
  const std::string extensionDN = extension.isNull() ? std::string("NONE") : valueOf(extension, AD_DN);
  VORN_LOG(logger(), Logger::DEBUG, "%s has extended object %s in forest.", valueOf(object, AD_DN).c_str(),
           extensionDN.c_str());
  return extension;
}

void ObjectHelper::dump() {}
IDLookUp* ObjectHelper::getIDLookUp() { return nullptr; }

// ---- index states

bool ObjectHelper::isIndexIncomplete() { return m_indexState.load() == Incomplete; }
bool ObjectHelper::isPopulating() { return m_indexState.load() == Populating; }
bool ObjectHelper::isIndexComplete() { return m_indexState.load() == Complete; }
void ObjectHelper::setPopulating() { setIndexState(Populating); }
void ObjectHelper::setIndexComplete() { setIndexState(Complete); }

void ObjectHelper::setIndexState(int state) {
  Lock guard(gCacheFlushMutex);
  m_indexState.store(state);
}

// ---- the process-wide expiry time and the change tests

bool ObjectHelper::mustRefresh(ADObject& object) {
  if (object.isNull()) return true;
  const int64_t cutoff = gAllObjectsExpired.load();
  if (cutoff == 0 || static_cast<int64_t>(object.getAcquired()) >= cutoff) return false;
  VORN_LOG(logger(), Logger::TRACE, "Must refresh object: %s", object.getString(AD_DN, "").c_str());
  return true;
}

bool ObjectHelper::mustRefreshBasedOnTime(time_t when) {
  const int64_t cutoff = gAllObjectsExpired.load();
  if (cutoff == 0 || static_cast<int64_t>(when) >= cutoff) return false;
  VORN_LOG(logger(), Logger::TRACE, "Must refresh as supplied unix time is older: %lld.",
           static_cast<long long>(when));
  return true;
}

void ObjectHelper::setAllObjectsExpired(time_t when) {
  VORN_LOG(logger(), Logger::DEBUG, "Setting entire cache expired %s", timeToString(&when).c_str());
  gAllObjectsExpired.store(static_cast<int64_t>(when));
  saveSetting(SETTING_CACHE_EXPIRED, "expired", SETTING_PUBLIC, true, true);
}

time_t ObjectHelper::allObjectsExpired() { return static_cast<time_t>(gAllObjectsExpired.load()); }

bool ObjectHelper::extensionChanged(ADObject& object, ADObject& other, bool flag) {
  if (ZoneHierarchy::getInstance()->isHierarchical() || mustRefresh(object) || mustRefresh(other)) return true;
  return object.extUsnChanged(other, flag);
}

bool ObjectHelper::objectChanged(ADObject& object, ADObject& other) {
  if (mustRefresh(object) || mustRefresh(other)) return true;
  return object.adUsnChanged(other);
}

bool ObjectHelper::attributeChanged(ADObject& object, ADObject& other, const std::string& name, bool flag) {
  if (mustRefresh(object) || mustRefresh(other)) return true;
  return object.compareAttribute(other, name, flag);
}

// ---- finders

ADObject ObjectHelper::findByCanonicalName(const std::string& name, const std::string& category, int* cacheOps,
                                           const char** attributes) {
  ADAgent* agent = getADAgent(false, true);
  const std::string::size_type slash = name.find('/');
  const std::string::size_type dot = name.find('.');
  if (slash == std::string::npos || slash == 0 || dot == std::string::npos) {
    VORN_LOG(logger(), Logger::DEBUG, "'%s' is not a canonical name", name.c_str());
    return none();
  }
  if (slash < dot) {
    VORN_LOG(logger(), Logger::DEBUG, "'%s' is not a canonical name (2)", name.c_str());
    return none();
  }
  if (agent == nullptr) return none();

  const char** attrs = attributes != nullptr ? attributes : getAttributesForCategory(category);
  const int ops = flagsOf(cacheOps);
  Guid guid;
  if (ops & kUseCache) {
    if (category == AD_USER_CATEGORY) {
      guid = UserObjectHelper::getInstance()->getIDLookUp()->indexOf(name);
    } else if (category == AD_GROUP_CATEGORY) {
      GroupObjectHelper* groups = GroupObjectHelper::getInstance();
      IDLookUp* lookup = groups != nullptr ? groups->getIDLookUp() : nullptr;
      if (lookup != nullptr) guid = lookup->indexOf(name);
    }
    if (guid != Guid()) {
      ADObject found = agent->find(guid, attrs, cacheOps);
      if (!found.isNull()) return found;
    }
  }

  VARedarBinding* binding = agent->getBinding(name.substr(0, slash));
  if (binding == nullptr) return none();
  std::string dn;
  try {
    dn = dnFromCanonical(name, *binding, attrs, category);
  } catch (const VORNException& e) {
    if (isServerDownError(&e)) return cachedWhileDisconnected(agent, ops, guid, attrs, name);
    return none();
  }

  ADObject result = none();
  if (!dn.empty())
    result = binding->fetch(dn, attrs, AD_ALL_OBJECTS, cacheOps);
  else
    VORN_LOG(logger(), Logger::DEBUG, "Can't find object '%s'", name.c_str());
  if (result.isNull() && (ops & (kUseCache | kStoreNegative)) == (kUseCache | kStoreNegative)) {
    VARedarBinding* joined = agent->getBinding(agent->getJoinedDomain());
    if (joined != nullptr) return joined->storeNegative(category, AD_CANONICAL_NAME, name);
  }
  return result;
}

ADObject ObjectHelper::findByUnixID(uint32_t id, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findByUnixID: uid=%d category=%s cacheOps=0x%x", static_cast<int>(id),
           m_category.c_str(), static_cast<unsigned>(ops));
  IDLookUp* lookup = getIDLookUp();
  // A helper without an id index finds nothing.
  if (lookup == nullptr) return none();

  ADAgent* agent = getADAgent(false, true);
  const char** attrs = getAttributesForCategory(m_category);
  const Guid guid = lookup->lookupID(id);
  if ((ops & kUseCache) && agent != nullptr && guid != Guid()) {
    ADObject found = agent->find(guid, attrs, cacheOps);
    if (!found.isNull()) return found;
  }

  const std::string override = overrideAliasById(m_category, id);
  if (!override.empty())
    VORN_LOG(logger(), Logger::DEBUG, "Object with id %u has an override name of '%s'", id, override.c_str());
  const std::string* idAttribute = m_category == AD_USER_CATEGORY    ? &VORN_UID
                                   : m_category == AD_GROUP_CATEGORY ? &VORN_GID
                                                                     : nullptr;

  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  ADObject result = none();
  ADObject cached = none();
  walkZones(
      zones, zones->getSchemaDepth(nullptr),
      [&](ExtSchema* schema) {
        ADObject found = override.empty() ? schema->findByUnixID(static_cast<int>(id), m_category, cacheOps)
                                          : schema->findByUnixName(override, m_category, cacheOps);
        if (found.isNull()) return false;
        if (idAttribute != nullptr) {
          const uint32_t stored = static_cast<uint32_t>(found.getInt(*idAttribute, -1));
          if (stored != id) {
            VORN_LOG(logger(), Logger::DEBUG, "%s's UID/GID %u was changed to %u, therefore reject %s",
                     found.getString(VORN_UNIXNAME, "").c_str(), id, stored, m_category.c_str());
            return false;
          }
        }
        result = found;
        return true;
      },
      skipOrCached(agent, ops, guid, attrs, std::to_string(id), cached));
  if (!cached.isNull()) return cached;

  if (result.isNull() && !override.empty()) result = findByADName(m_category, override);
  return result;
}

ADObject ObjectHelper::findByUnixName(const std::string& name, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findByUnixName: name=%s category=%s, cacheOps=0x%x", name.c_str(),
           m_category.c_str(), static_cast<unsigned>(ops));
  ADAgent* agent = getADAgent(false, true);
  const char** attrs = getAttributesForCategory(m_category);
  IDLookUp* lookup = getIDLookUp();
  const Guid guid = lookup != nullptr ? lookup->indexOf(name) : Guid();
  if ((ops & kUseCache) && agent != nullptr && guid != Guid()) {
    ADObject found = agent->find(guid, attrs, cacheOps);
    if (!found.isNull() && found.getString(VORN_UNIXNAME, "") == name) return found;
  }

  const std::string search = overrideAlias(m_category, name);
  if (search.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "User/Group '%s' is disallowed based on an override", name.c_str());
    return none();
  }
  if (search != name) {
    const std::string again = overrideAlias(m_category, search);
    if (again != search) {
      VORN_LOG(logger(), Logger::WARN,
               "Recursion detected in passwd/group override file: %s and %s. Use samAccoutNames to guarantee "
               "uniqueness",
               again.c_str(), search.c_str());
      return none();
    }
    VORN_LOG(logger(), Logger::DEBUG, "Using override name '%s' for '%s'", search.c_str(), name.c_str());
  }

  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  ADObject result = none();
  ADObject cached = none();
  walkZones(
      zones, zones->getSchemaDepth(nullptr),
      [&](ExtSchema* schema) {
        ADObject found = schema->findByUnixName(search, m_category, cacheOps);
        if (found.isNull()) return false;
        const std::string unixName = found.getString(VORN_UNIXNAME, "");
        if (unixName != name) {
          const std::string overridden = found.getString(VORN_OVRD_NAME, "");
          if (found.getBool(VORN_UNIXNAME_OVR, false) && overridden == name) {
            VORN_LOG(logger(), Logger::DEBUG,
                     "Unix %s name %s was changed to %s, matches override %s, do not reject", m_category.c_str(),
                     name.c_str(), unixName.c_str(), overridden.c_str());
          } else {
            VORN_LOG(logger(), Logger::DEBUG, "Unix name %s was changed to %s, therefore reject %s", name.c_str(),
                     unixName.c_str(), m_category.c_str());
            return false;
          }
        }
        result = found;
        return true;
      },
      skipOrCached(agent, ops, guid, attrs, name, cached));
  if (!cached.isNull()) return cached;

  if (result.isNull() && search != name) result = findByADName(m_category, search);
  if (!result.isNull() && !NssOverridingNameMatchesObj(search, result)) {
    VORN_LOG(logger(), Logger::DEBUG, "reject Unix %s:  %s was changed to %s", m_category.c_str(), search.c_str(),
             result.getString(VORN_UNIXNAME, "").c_str());
    return none();
  }
  return result;
}

// ---- attribute lists

void ObjectHelper::addCustomAttributes(std::vector<const char*>& list, const std::string& category) {
  std::string key = PN::KELVARD_CUSTOM_ATTRIBUTES;
  if (!category.empty()) key += "." + category;
  const ValueListPtr values = Props()->getValueList(key, "");
  if (!values) return;
  Lock guard(gAccess);
  std::deque<std::string>& store = customAttributeStore();
  for (const std::string& value : *values) {
    store.push_back(value);
    list.push_back(store.back().c_str());
    VORN_LOG(logger(), Logger::DEBUG, "Added customed attribute: %s into target attr list", value.c_str());
  }
}

void ObjectHelper::buildAttributeList(AttributeList& list, const std::string& schemaCategory,
                                      const std::string& customCategory) {
  {
    Lock guard(gAccess);
    if (!list.empty()) return;
  }
  // The schema may search the directory: gAccess is not held while it runs.
  std::vector<const char*> schemaNames;
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema != nullptr) schema->getCategoryAttributes(schemaCategory, schemaNames);

  Lock guard(gAccess);
  // A first user that lost the race finds the list filled.
  if (!list.empty()) return;
  std::vector<const char*> names;
  for (const char** generic = ADObjectHelper::getAttributes(); generic != nullptr && *generic != nullptr; ++generic)
    names.push_back(*generic);
  names.insert(names.end(), schemaNames.begin(), schemaNames.end());
  addCustomAttributes(names, customCategory);
  list.fillIfEmpty(names);
}

const char** ObjectHelper::dnOnlyAttrs() {
  // Constant data, in place before the first call: nothing to build or lock.
  static const char* list[] = {"1.1", "objectCategory", nullptr};
  return list;
}

}  // namespace vorn
