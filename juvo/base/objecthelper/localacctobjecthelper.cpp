// The object helpers of zone-defined local users and groups. The NSS
// overrides and the login lists are the daemon units override and nss_utils.
#include "juvo/base/include/localacctobjecthelper.h"

#include <uuid/uuid.h>

#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.localacct");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

const char* const LOCAL_USER_NAMESPACE = "{cc64c168-b907-5b04-8a5b-b8f7fdb7216c}";
const char* const LOCAL_GROUP_NAMESPACE = "{9ae722cc-2fb6-556f-8f04-c4731d5f7475}";
const char* const LOCAL_ACCOUNT_RDN = "CN=OLVANTI LOCAL ACCOUNT";
const char* const LOCAL_EXPIRED_SETTING = "local.account.expired";

// The attribute has a non-empty value.
bool has(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

// The first value; "" when there is none.
std::string firstValue(ADObject& object, const std::string& name) {
  return has(object, name) ? object.getString(name, std::string()) : std::string();
}

// The one type below DSObjectType_Any that names no category.
const int UNNAMED_TYPE = 3;

// The name of the search marker of a DSObjectType: the category of the
// type, the user category for the user-based types, none for the others.
std::string markerKey(int type) {
  if (type == DSObjectType_Shadow || type == DSObjectType_AliasUser) return AD_USER_CATEGORY;
  if (type < 0 || type == UNNAMED_TYPE || type >= DSObjectType_Any) return std::string();
  return ObjectHelper::categoryName(type);
}

// The extended attribute names of tables, in each table's key order.
std::vector<std::string> extendedNames(std::initializer_list<const ExtendedAttributeTable*> tables) {
  std::vector<std::string> names;
  for (const ExtendedAttributeTable* table : tables)
    for (const auto& row : *table) names.push_back(row.second.vornName);
  return names;
}

// Copies the extended attributes of table that target lacks from source;
// false when one is in neither. log (may be null) is the DEBUG text written
// for each attribute; onlyFound writes it only when source has it.
bool mergeTable(const ExtendedAttributeTable& table, ADObject& target, ADObject& source, const char* log,
                bool onlyFound) {
  bool complete = true;
  for (const auto& row : table) {
    const std::string& name = row.second.vornName;
    const bool found = has(source, name);
    if (log != nullptr && (found || !onlyFound)) VORN_LOG(logger(), Logger::DEBUG, log, name.c_str());
    if (has(target, name)) continue;
    if (found) {
      target[name].copy(source[name]);
    } else {
      complete = false;
    }
  }
  return complete;
}

// Guards the two singletons' lists (filled once under gAccess).
template <typename Fill>
const std::vector<std::string>& builtOnce(std::unique_ptr<std::vector<std::string>>& slot, Fill fill) {
  if (slot) return *slot;
  Lock guard(ObjectHelper::gAccess);
  if (!slot) slot.reset(new std::vector<std::string>(fill()));
  return *slot;
}

}  // namespace

// ---- the common base

std::atomic<int64_t> LocalAccountObjectHelper::g_allLocalAcctExpired{0};

LocalAccountObjectHelper::LocalAccountObjectHelper(const std::string& category, const std::string& namespaceText)
    : ObjectHelper(category) {
  std::string text = namespaceText;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  uuid_t parsed;
  if (uuid_parse(text.c_str(), parsed) != 0) VORN_THROW(BadDataException, 0, "%s not GUID string", text.c_str());
  std::memcpy(m_guidNamespace, parsed, sizeof m_guidNamespace);
}

LocalAccountObjectHelper::~LocalAccountObjectHelper() {}

int LocalAccountObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, ".local"); }

int LocalAccountObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, ".local"); }

bool LocalAccountObjectHelper::mergeInheritableAttrs(ADObject& object, ADObject& other) {
  const std::vector<std::string>& names = inheritableAttrs();
  if (logger()->isEnabled(Logger::TRACE)) {
    const int depth = has(other, VORN_OBJ_DEPTH) ? other.getInt(VORN_OBJ_DEPTH, -1) : -1;
    for (const std::string& name : names) {
      if (has(other, name) && !has(object, name))
        VORN_LOG(logger(), Logger::TRACE, "Taking %s (%s) from depth %d", name.c_str(),
                 firstValue(other, name).c_str(), depth);
    }
  }
  bool complete = true;
  for (const std::string& name : names) {
    // A member list is inherited only when the nearer profile has none at
    // all: an empty one there is its own answer.
    const bool members = name == VORN_GROUP_MEMBERS;
    const bool objectHas = members ? object.attributeExists(name, false) : has(object, name);
    if (objectHas) continue;
    const bool otherHas = members ? other.attributeExists(name, false) : has(other, name);
    if (otherHas) {
      object[name].copy(other[name]);
    } else {
      complete = false;
    }
  }
  const bool extended = mergeExtendedAttr(object, other);
  return extended && complete;
}

bool LocalAccountObjectHelper::isExtendable() { return true; }

void LocalAccountObjectHelper::removeInheritableAttrs(ADObject& object) {
  for (const std::string& name : requiredAttrs()) object.erase(name);
  object.erase(VORN_GECOS);
  removeExtendedAttrs(object);
}

bool LocalAccountObjectHelper::hasRequiredAttrs(ADObject& object) {
  for (const std::string& name : requiredAttrs())
    if (!has(object, name)) return false;
  return true;
}

std::string LocalAccountObjectHelper::missingRequiredAttrs(ADObject& object) {
  std::string missing;
  for (const std::string& name : requiredAttrs())
    if (!has(object, name)) missing += " " + name;
  return missing;
}

bool LocalAccountObjectHelper::expired(ADObject& object, int* cacheOps) {
  if (ObjectHelper::expired(object, getExpireAge(), getRefreshAge(), cacheOps)) return true;
  const int64_t all = g_allLocalAcctExpired.load();
  if (all == 0) return false;
  object.isValid();
  if (static_cast<int64_t>(object.getAcquired()) < all) {
    VORN_LOG(logger(), Logger::TRACE, "Must refresh local account object: %s", firstValue(object, AD_DN).c_str());
    return true;
  }
  return false;
}

ADObject LocalAccountObjectHelper::addExtendedObject(ADObject&, Binding*) { return ADObject(); }
ADObject LocalAccountObjectHelper::updateExtendedObject(ADObject&, Binding*) { return ADObject(); }
void LocalAccountObjectHelper::removeExtendedObject(ADObject&, Binding*) {}
ADObject LocalAccountObjectHelper::getVORNData(ADObject&, Binding*) { return ADObject(); }

const char** LocalAccountObjectHelper::containerAttrs() {
  static const char* attributes[] = {"objectCategory", "objectClass", "uSNChanged", "description", nullptr};
  return attributes;
}

ADObject LocalAccountObjectHelper::getCategoryMarker(int type) {
  const Guid guid = MarkerObjectHelper::getInstance()->getMarkerGuid(markerKey(type), false);
  if (guid == NULL_GUID) return none();
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache == nullptr) return none();
  return cache->fetch(guid);
}

void LocalAccountObjectHelper::updateSearchMarker(ADObjectList objects, int type, bool incomplete) {
  // Without the agent's object cache and caching binding there is nowhere
  // to keep a marker.
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache == nullptr || agent->getDCBinding() == nullptr) return;
  const std::string key = markerKey(type);
  Guid guid = MarkerObjectHelper::getInstance()->getMarkerGuid(key, true);
  ADObject marker = cache->fetch(guid);
  if (!marker.isNull()) {
    marker.setAcquired(::time(nullptr));
  } else {
    marker = agent->getDCBinding()->markerObject(guid, "SearchMark", key);
  }
  const std::string kind = categoryName(type);
  VORN_LOG(logger(), Logger::DEBUG, "cache %s list", kind.c_str());
  marker[VORN_SEARCH_LIST].clear();
  marker[VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST].clear();
  if (!objects.isNull()) {
    for (ADObject& object : objects) {
      object.isValid();
      marker[VORN_SEARCH_LIST] += guidToHex(object.guid().data());
    }
  }
  if (incomplete) {
    marker[VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST] = TRUE_STR;
    VORN_LOG(logger(), Logger::DEBUG, "%s list is marked incomplete", kind.c_str());
  }
  cache->store(marker);
}

void LocalAccountObjectHelper::makeLocalObject(ADObject& object) {
  object.isValid();
  object.setGuid(generateGuid(firstValue(object, VORN_UNIXNAME)));
  ADAgent* agent = getADAgent(false, true);
  // The agent keeps its domain in upper case; the DN is written as the
  // directory spells its naming context.
  const std::string domainDN = agent != nullptr ? DN::domainToDN(toLower(agent->getJoinedDomain())) : std::string();
  std::string dn = std::string(LOCAL_ACCOUNT_RDN) + ",CN=" + category();
  if (!domainDN.empty()) dn += "," + domainDN;
  object[AD_DN] = dn;
  object[VORN_OBJECT_CATEGORY] = category();
  object[VORN_IS_FAKEOBJECT] = TRUE_STR;
  object[AD_SERVER] = "localhost";
}

Guid LocalAccountObjectHelper::generateGuid(const std::string& name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), m_guidNamespace, sizeof m_guidNamespace) != 1 ||
      EVP_DigestUpdate(ctx.get(), name.data(), name.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length < Guid::SIZE)
    VORN_THROW(SystemException, 0, "Cannot hash the name of %s:%s", category().c_str(), name.c_str());
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  const Guid guid(digest);
  VORN_LOG(logger(), Logger::TRACE, "uuid %s for %s:%s", guidToString(guid.data()).c_str(), category().c_str(),
           name.c_str());
  return guid;
}

void LocalAccountObjectHelper::SetAllLocalAcctExpired(time_t when) {
  char text[32] = "";
  ::ctime_r(&when, text);
  VORN_LOG(logger(), Logger::DEBUG, "Setting local account cache expired %s", text);
  g_allLocalAcctExpired.store(static_cast<int64_t>(when));
  saveSetting(LOCAL_EXPIRED_SETTING, "expired", SETTING_PUBLIC, true, true);
}

time_t LocalAccountObjectHelper::allLocalAcctExpired() { return static_cast<time_t>(g_allLocalAcctExpired.load()); }

// ---- local users

LocalUserObjectHelper::LocalUserObjectHelper()
    : LocalAccountObjectHelper(AD_LOCAL_USER_CATEGORY, LOCAL_USER_NAMESPACE) {}

LocalUserObjectHelper::~LocalUserObjectHelper() {}

LocalUserObjectHelper* LocalUserObjectHelper::getInstance() {
  Lock guard(gAccess);
  static LocalUserObjectHelper* const instance = new LocalUserObjectHelper();
  return instance;
}

const std::vector<std::string>& LocalUserObjectHelper::requiredAttrs() {
  static std::unique_ptr<std::vector<std::string>> list;
  return builtOnce(list, [] {
    return std::vector<std::string>{VORN_UNIXNAME, VORN_UID, VORN_GID, VORN_HOMEDIR, VORN_SHELL,
                                    VORN_LOCAL_ACCOUNT_STATE};
  });
}

const std::vector<std::string>& LocalUserObjectHelper::inheritableAttrs() {
  static std::unique_ptr<std::vector<std::string>> list;
  return builtOnce(list, [] {
    return std::vector<std::string>{VORN_UNIXNAME, VORN_UID,   VORN_GID,
                                    VORN_HOMEDIR,  VORN_SHELL, VORN_GECOS,
                                    VORN_LOCAL_ACCOUNT_STATE};
  });
}

bool LocalUserObjectHelper::mergeExtendedAttr(ADObject& target, ADObject& source) {
  const bool aix = mergeTable(AixUserExtendedAttributes::Instance(), target, source,
                              "merged aix user extended attr %s", false);
  const bool hpux = mergeTable(HpuxUserExtendedAttributes::Instance(), target, source,
                               "merged hpux user extended attr %s", false);
  return aix && hpux;
}

void LocalUserObjectHelper::removeExtendedAttrs(ADObject& object) {
  static const std::vector<std::string> names =
      extendedNames({&AixUserExtendedAttributes::Instance(), &HpuxUserExtendedAttributes::Instance()});
  for (const std::string& name : names) object.erase(name);
}

// ---- local groups

LocalGroupObjectHelper::LocalGroupObjectHelper()
    : LocalAccountObjectHelper(AD_LOCAL_GROUP_CATEGORY, LOCAL_GROUP_NAMESPACE) {}

LocalGroupObjectHelper::~LocalGroupObjectHelper() {}

LocalGroupObjectHelper* LocalGroupObjectHelper::getInstance() {
  Lock guard(gAccess);
  static LocalGroupObjectHelper* const instance = new LocalGroupObjectHelper();
  return instance;
}

const std::vector<std::string>& LocalGroupObjectHelper::requiredAttrs() {
  static std::unique_ptr<std::vector<std::string>> list;
  return builtOnce(list, [] { return std::vector<std::string>{VORN_UNIXNAME, VORN_GID, VORN_LOCAL_ACCOUNT_STATE}; });
}

const std::vector<std::string>& LocalGroupObjectHelper::inheritableAttrs() {
  static std::unique_ptr<std::vector<std::string>> list;
  return builtOnce(list, [] {
    return std::vector<std::string>{VORN_UNIXNAME, VORN_GID, VORN_GROUP_MEMBERS, VORN_LOCAL_ACCOUNT_STATE};
  });
}

bool LocalGroupObjectHelper::mergeExtendedAttr(ADObject& target, ADObject& source) {
  return mergeTable(AixGroupExtendedAttributes::Instance(), target, source, "merging aix group extended attr %s",
                    true);
}

void LocalGroupObjectHelper::removeExtendedAttrs(ADObject& object) {
  static const std::vector<std::string> names = extendedNames({&AixGroupExtendedAttributes::Instance()});
  for (const std::string& name : names) object.erase(name);
}

}  // namespace vorn

void ParseContainerParam(vorn::ADObject& container, int64_t& lastUpdate) {
  const std::string description = vorn::firstValue(container, "description");
  std::map<std::string, std::string> items;
  size_t begin = 0;
  while (begin <= description.size()) {
    size_t end = description.find(',', begin);
    if (end == std::string::npos) end = description.size();
    const std::string item = description.substr(begin, end - begin);
    const size_t colon = item.find(':');
    if (colon != std::string::npos) items[item.substr(0, colon)] = item.substr(colon + 1);
    begin = end + 1;
  }
  auto found = items.find("lastupdatetime");
  lastUpdate = found != items.end() ? Int64(found->second).value() : 0;
  VORN_LOG(vorn::logger(), vorn::Logger::DEBUG, "container %s last update time: %lld",
           vorn::firstValue(container, AD_DN).c_str(), static_cast<long long>(lastUpdate));
}

int DecideCacheOps(int64_t containerTime, int64_t markerTime, bool force) {
  const int ops = (force || markerTime == 0 || containerTime == 0 || markerTime < containerTime) ? 0x0F : 0x13;
  VORN_LOG(vorn::logger(), vorn::Logger::DEBUG, "containerTime: %lu, markerTime %lu, force %s, ops %x",
           static_cast<unsigned long>(containerTime), static_cast<unsigned long>(markerTime),
           force ? "true" : "false", static_cast<unsigned>(ops));
  return ops;
}
