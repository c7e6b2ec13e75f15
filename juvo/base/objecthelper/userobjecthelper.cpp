// The user object helper: the singleton and its two indexes, the user
// attribute lists, the lookups by UNIX name, uid and directory name, the
// walks over the user (and group) indexes, the index keys of a user, and the
// test of failures that mean the directory is out of reach.
#include "juvo/base/include/userobjecthelper.h"

#include <ldap.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

GuidIndex* UserObjectHelper::gUserIDIndex = nullptr;
GuidIndex* UserObjectHelper::gUserNameIndex = nullptr;

namespace {

enum CacheOp { kUseCache = 0x1, kStoreNegative = 0x2 };

const char* const SAM_PREFIX = "~:SAM:";
const char* const UPN_PREFIX = "~:UPN:";

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.user");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

const char* yesNo(bool b) { return b ? "Yes" : "No"; }

bool setting(const std::string& key) { return Props()->getBool(key, false); }

std::vector<std::string> preferredDomains() {
  std::vector<std::string> domains;
  const ValueListPtr list = Props()->getValueList(PN::VORND_PREFERRED_LOGIN_DOMAINS, "");
  if (list) domains.assign(list->begin(), list->end());
  return domains;
}

// The first value of an attribute; "" when absent (and nothing added).
std::string first(ADObject& object, const std::string& name) {
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

// The uid key: the value read as an unsigned number, cut to 32 bits.
std::string uidKey(const std::string& value) {
  return std::to_string(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0)));
}

std::string samKey(ADObject& user) {
  return toUpper(std::string(SAM_PREFIX) + first(user, AD_USERNAME) + "@" + DN::DNToDomain(first(user, AD_DN)));
}

std::string upnKey(const std::string& upn) { return toUpper(std::string(UPN_PREFIX) + upn); }

// Both indexes exist (set once, after they are made, under gAccess).
std::atomic<bool> g_indexesMade{false};

// Names the lists point into that are not literals (the gecos setting):
// only grows, under gAccess, never moves an element.
std::deque<std::string>& nameStore() {
  static std::deque<std::string>* const store = new std::deque<std::string>();
  return *store;
}

AttributeList g_attributes;
AttributeList g_principalAttributes;
// Lower-cased spelling -> the spelling of the user list; under gAccess.
std::map<std::string, std::string>& lowerCaseNames() {
  static std::map<std::string, std::string>* const names = new std::map<std::string, std::string>();
  return *names;
}

const char* const USER_ATTRIBUTES[] = {
    "sAMAccountName",    "name",         "primaryGroupID",   "userPrincipalName",
    "servicePrincipalName", "userWorkstations", "userAccountControl", "msDS-User-Account-Control-Computed",
    "lockoutTime",       "pwdLastSet",   "accountExpires",   "logonHours",
    "msDS-KeyVersionNumber", "homeDirectory", "homeDrive",    "msDS-ResultantPSO",
    "msDS-UserPasswordExpiryTimeComputed"};
const char* const DETAIL_ATTRIBUTES[] = {"mail", "department", "description", "mobile", "title", "telephoneNumber"};

ADObject negativeEntry(ADAgent* agent, const std::string& attribute, const std::string& value) {
  VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
  return binding != nullptr ? binding->storeNegative(AD_USER_CATEGORY, attribute, value) : none();
}

// The GUID that index holds for name in the first of the preferred domains
// that has one, under the key prefix + "NAME@DOMAIN" (in upper case); all
// zero when none has. found, when not null, starts the debug line that
// reports the GUID found.
Guid preferredEntry(GuidIndex* index, const std::vector<std::string>& preferred, const char* prefix,
                    const std::string& name, const char* found) {
  for (const std::string& domain : preferred) {
    const Guid guid = index->get(prefix + toUpper(name + "@" + domain));
    if (guid == Guid()) continue;
    if (found != nullptr)
      VORN_LOG(logger(), Logger::DEBUG, "%sFound GUID <%s> in the cache, for the preferred login domain user %s",
               found, guid.toString().c_str(), (name + "@" + domain).c_str());
    return guid;
  }
  return Guid();
}

}  // namespace

// ---- the singleton

UserObjectHelper::UserObjectHelper() : ObjectHelper(AD_USER_CATEGORY) { m_lookUpCategory = AD_USER_CATEGORY; }

void UserObjectHelper::bindIndexes() {
  Lock guard(gAccess);
  // Closed at exit, as the other helpers' indexes are.
  static std::unique_ptr<GuidIndex> idOwner;
  static std::unique_ptr<GuidIndex> nameOwner;
  if (gUserIDIndex == nullptr) {
    idOwner.reset(new GuidIndex("uid"));
    gUserIDIndex = idOwner.get();
  }
  if (gUserNameIndex == nullptr) {
    nameOwner.reset(new GuidIndex("uname"));
    gUserNameIndex = nameOwner.get();
  }
  m_idIndex = gUserIDIndex;
  m_nameIndex = gUserNameIndex;
  g_indexesMade.store(true, std::memory_order_release);
}

GuidIndex* UserObjectHelper::idIndex() {
  if (!g_indexesMade.load(std::memory_order_acquire)) bindIndexes();
  return gUserIDIndex;
}

GuidIndex* UserObjectHelper::nameIndex() {
  if (!g_indexesMade.load(std::memory_order_acquire)) bindIndexes();
  return gUserNameIndex;
}

Guid UserObjectHelper::lookupID(uint32_t id) { return idIndex()->get(std::to_string(id)); }

ADObject UserObjectHelper::getFirst(Index index, std::string& key) {
  bindIndexes();
  return IDLookUp::getFirst(index, key);
}

ADObject UserObjectHelper::getNext(Index index, const std::string& key, std::string& nextKey) {
  bindIndexes();
  return IDLookUp::getNext(index, key, nextKey);
}

UserObjectHelper::~UserObjectHelper() {}

const EnvSlot<UserObjectHelper> USER_OBJECT_HELPER("UserObjectHelper");

UserObjectHelper* UserObjectHelper::getInstance() {
  if (UserObjectHelper* standIn = USER_OBJECT_HELPER.get()) return standIn;
  Lock guard(gAccess);
  static std::unique_ptr<UserObjectHelper> owner;
  if (!owner) owner.reset(new UserObjectHelper());
  return owner.get();
}

// ---- attribute lists

const char** UserObjectHelper::getAttributes() {
  if (!g_attributes.empty()) return g_attributes.data();
  // The zone hierarchy takes its own locks: asked without gAccess.
  std::vector<const char*> zoneNames;
  ZoneHierarchy::getInstance()->addZoneAttributes(AD_USER_CATEGORY, zoneNames);

  Lock guard(gAccess);
  if (!g_attributes.empty()) return g_attributes.data();
  std::vector<const char*> names;
  names.reserve(35);
  for (const char** generic = ADObjectHelper::getAttributes(); generic != nullptr && *generic != nullptr; ++generic)
    names.push_back(*generic);
  names.insert(names.end(), std::begin(USER_ATTRIBUTES), std::end(USER_ATTRIBUTES));
  names.insert(names.end(), zoneNames.begin(), zoneNames.end());
  names.push_back("altSecurityIdentities");
  const std::string gecos = Props()->getProperty(PN::NSS_GECOS_ATTR, "gecos");
  bool listed = false;
  for (const char* name : names) listed = listed || toLower(name) == toLower(gecos);
  if (!listed) {
    nameStore().push_back(gecos);
    names.push_back(nameStore().back().c_str());
  }
  names.insert(names.end(), std::begin(DETAIL_ATTRIBUTES), std::end(DETAIL_ATTRIBUTES));
  addCustomAttributes(names, "user");
  std::map<std::string, std::string>& lower = lowerCaseNames();
  lower.clear();
  for (const char* name : names) lower[toLower(name)] = name;
  g_attributes.fillIfEmpty(names);
  return g_attributes.data();
}

const char** UserObjectHelper::getPrincipalAttributes() {
  if (!g_principalAttributes.empty()) return g_principalAttributes.data();
  const char** users = getAttributes();
  const char** computers = ComputerObjectHelper::getComputerAttributes();
  Lock guard(gAccess);
  if (!g_principalAttributes.empty()) return g_principalAttributes.data();
  std::vector<const char*> names;
  names.reserve(57);
  for (const char** u = users; *u != nullptr; ++u) names.push_back(*u);
  const size_t userCount = names.size();
  for (const char** c = computers; *c != nullptr; ++c) {
    bool held = false;
    for (size_t i = 0; i < userCount && !held; ++i) held = std::string(names[i]) == *c;
    if (!held) names.push_back(*c);
  }
  g_principalAttributes.fillIfEmpty(names);
  return g_principalAttributes.data();
}

std::string UserObjectHelper::getAttributeName(const std::string& name) {
  Lock guard(gAccess);
  const std::map<std::string, std::string>& lower = lowerCaseNames();
  std::map<std::string, std::string>::const_iterator it = lower.find(toLower(name));
  return it != lower.end() ? it->second : name;
}

void UserObjectHelper::resetAttributes() {
  Lock guard(gAccess);
  g_attributes.reset();
  g_principalAttributes.reset();
  lowerCaseNames().clear();
}

const char** UserObjectHelper::getUnixAttributes() {
  static const char* list[] = {"_UnixName", "_HomeDirectory", "_LoginShell", "_Gid", "_Uid", nullptr};
  return list;
}

// ---- ages and the small slots

int UserObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, ".user"); }

int UserObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, ".user"); }

bool UserObjectHelper::isExtendable() { return true; }

void UserObjectHelper::removeInheritableAttrs(ADObject& user) {
  for (const char** name = getUnixAttributes(); *name != nullptr; ++name) user.erase(*name);
  if (ZoneHierarchy::getInstance()->isHierarchical()) user.erase(VORN_GECOS);
  if (setting(PN::AIX_USER_INHERIT_ATTRS)) removeExtendedAttrs(user);
}

void UserObjectHelper::removeExtendedAttrs(ADObject& user) {
  for (const auto& entry : AixUserExtendedAttributes::Instance()) user.erase(entry.second.vornName);
  for (const auto& entry : HpuxUserExtendedAttributes::Instance()) user.erase(entry.second.vornName);
}

bool UserObjectHelper::mergeExtendedAttr(ADObject& target, ADObject& source) {
  bool complete = true;
  auto merge = [&](const ExtendedAttributeTable& table, const char* line) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.push_back(entry.second.vornName);
    for (const std::string& name : names) {
      if (!target.attributeExists(name, true) && !copyAttrIfMissing(target, source, name)) complete = false;
      VORN_LOG(logger(), Logger::DEBUG, line, name.c_str());
    }
  };
  merge(AixUserExtendedAttributes::Instance(), "merged aix user extended attr %s");
  merge(HpuxUserExtendedAttributes::Instance(), "merged hpux user extended attr %s");
  return complete;
}

std::string UserObjectHelper::missingRequiredAttrs(ADObject& user) {
  std::string missing;
  for (const char** name = getUnixAttributes(); *name != nullptr; ++name)
    if (first(user, *name).empty()) missing += std::string(" ") + *name;
  return missing;
}

void UserObjectHelper::dump() {
  ::printf("UserObjectHelper nameIndex:%d idIndex:%d\n", static_cast<int>(nameIndex()->size()),
           static_cast<int>(idIndex()->size()));
}

IDLookUp* UserObjectHelper::getIDLookUp() { return static_cast<IDLookUp*>(getInstance()); }

bool UserObjectHelper::isUnixNameKey(const std::string& key) {
  return key.compare(0, 6, SAM_PREFIX) != 0 && key.compare(0, 6, UPN_PREFIX) != 0;
}

void UserObjectHelper::genNtlmName(ADObject& user) {
  if (!first(user, VORN_NTLM_USERNAME).empty()) return;
  const std::string sam = first(user, AD_USERNAME);
  const std::string upn = first(user, VORN_USER_PRINCIPAL_NAME);
  if (sam.empty() || upn.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Missing user attribute(s): SAM=%s UPN=%s", sam.c_str(), upn.c_str());
    return;
  }
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  std::string name;
  std::string domain;
  if (!agent->splitUserPrincipal(upn, name, domain, false)) {
    VORN_LOG(logger(), Logger::DEBUG, "UPN has unknown domain=%s", upn.c_str());
    return;
  }
  NtlmDomainMap* map = agent->getNtlmDomainMap();
  const std::string ntlm = map != nullptr ? map->getNtlmName(domain) : std::string();
  if (ntlm.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "User's NTLM domain name unknown: UPN=%s Domain=%s", upn.c_str(),
             domain.c_str());
    return;
  }
  user[VORN_NTLM_USERNAME] = ntlm + ExtSchema::getNameSeparator() + sam;
}

bool UserObjectHelper::isSetShellInProgress() { return ThreadState::instance()->setShellInProgress != 0; }
void UserObjectHelper::setSetShellInProgress() { ThreadState::instance()->setShellInProgress = 1; }
void UserObjectHelper::clearSetShellInProgress() { ThreadState::instance()->setShellInProgress = 0; }
void UserObjectHelper::flushSystemServices() { ReConfigSystemServices("flush", false); }

void setMaxPwdAgeDisplay(ADObject& object) {
  if (!first(object, AD_PWCHG_MAX_DISPLAY).empty()) return;
  const std::string age = first(object, AD_PWCHG_MAX);
  object[AD_PWCHG_MAX_DISPLAY] = age.empty() ? std::string("-1") : age;
}

// ---- lookups

ADObject UserObjectHelper::findUserByUnixName(const std::string& name, int* cacheOps, bool storeNegative) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findUserByUnixName: name=%s cacheOps=0x%x", name.c_str(),
           static_cast<unsigned>(ops));
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  // No joined zone's schema: no zone to hold UNIX users.
  if (schema == nullptr || !schema->supportsUnixObjects()) {
    VORN_LOG(logger(), Logger::TRACE, "Schema %s does not support Unix objects",
             schema != nullptr ? schema->getSchemaName().c_str() : "");
    return none();
  }
  if (schema->ignoreUnixName(name, 0)) return none();

  ADObject result = none();
  bool serverDown = false;
  try {
    result = findByUnixName(name, cacheOps);
  } catch (const VORNException& e) {
    serverDown = isServerDownError(&e);
    result = none();
  }
  ADAgent* agent = getADAgent(false, true);
  if (result.isNull() && storeNegative && agent != nullptr &&
      (ops & (kUseCache | kStoreNegative)) == (kUseCache | kStoreNegative) && !serverDown)
    return negativeEntry(agent, VORN_UNIXNAME, name);
  return result;
}

ADObject UserObjectHelper::findUserByUID(int32_t uid, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findUserByUID: uid=%d cacheOps=0x%x", uid, static_cast<unsigned>(ops));
  ADObject result = none();
  bool serverDown = false;
  try {
    result = findByUnixID(static_cast<uint32_t>(uid), cacheOps);
  } catch (const VORNException& e) {
    serverDown = isServerDownError(&e);
    result = none();
  }
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && result.isNull() && (ops & (kUseCache | kStoreNegative)) == (kUseCache | kStoreNegative) &&
      !serverDown)
    return negativeEntry(agent, VORN_UID, std::to_string(static_cast<uint32_t>(uid)));
  return result;
}

ADObject UserObjectHelper::findUserByName(const std::string& name, int* cacheOps, bool allowForeign, bool unixOnly) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findUserByName: name=%s cacheOps=0x%x allowForeign=%s unixOnly = %s",
           name.c_str(), static_cast<unsigned>(ops), yesNo(allowForeign), yesNo(unixOnly));
  ADObject result = none();
  const std::string separators = "@" + ExtSchema::getNameSeparators();
  if (name.find_first_of(separators) == std::string::npos) {
    try {
      result = findUserByUnixName(name, cacheOps, true);
    } catch (const LDAPException& e) {
      const bool ignored = e.rc() == LDAP_FILTER_ERROR || ((ops & kUseCache) && isServerDownError(&e));
      if (!ignored) throw;
      result = none();
    }
  }
  if (result.isNull() || result.isNegative()) result = findUserByADName(name, cacheOps, allowForeign, unixOnly);
  return result;
}

ADObject UserObjectHelper::findUserByADName(const std::string& name, int* cacheOps, bool createForeign,
                                            bool unixOnly) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findUserByADName: name=%s cacheOps=0x%x createForeign=%s unixOnly=%s",
           name.c_str(), static_cast<unsigned>(ops), yesNo(createForeign), yesNo(unixOnly));
  const std::string given = name;
  ADObject result = none();
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();

  if (setting(PN::NSS_USER_IGNORE_ALL)) {
    ExtSchema* schema = zones->getSchema(1, nullptr);
    if (schema != nullptr && schema->ignoreUnixName(name, 0)) {
      VORN_LOG(logger(), Logger::DEBUG, "findUserByADName: %s ignored", name.c_str());
      return result;
    }
  }

  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr) result = agent->findPrincipal(name, unixOnly, cacheOps);

  const bool hasAt = name.find('@') != std::string::npos;
  const std::vector<std::string> preferred = preferredDomains();
  if (result.isNull()) {
    std::vector<std::string> candidates;
    if (hasAt) {
      candidates.push_back(name);
    } else {
      for (const std::string& domain : preferred)
        if (agent == nullptr || agent->hasTrustDirection(domain, true)) candidates.push_back(name + "@" + domain);
    }
    const int deepest = candidates.empty() ? -1 : zones->getSchemaDepth(nullptr);
    bool found = false;
    for (size_t c = 0; c < candidates.size() && !found; ++c) {
      found = walkZones(
          zones, deepest,
          [&](ExtSchema* schema) {
            try {
              ADObject answer = schema->findByUPN(candidates[c], AD_USER_CATEGORY, cacheOps);
              if (answer == static_cast<ADObjectImpl*>(nullptr)) return false;
              result = answer;
              return true;
            } catch (const VORNException&) {
              return false;  // The next depth may know the UPN.
            }
          },
          nullptr);
    }
  }

  if (agent != nullptr && createForeign && (result.isNull() || result.isNegative())) {
    try {
      std::string user = name;
      std::string domain;
      agent->parseName(user, domain);
      if (!domain.empty() && agent->hasTrustDirection(domain, true)) {
        if (agent->resolveUPNSuffix(domain, nullptr, true) == 0) {
          VORN_LOG(logger(), Logger::DEBUG, "findUserByADName: attempting searching %s as foreign user.",
                   name.c_str());
          result = agent->getForeignUser(user, domain, cacheOps);
        } else {
          VORN_LOG(logger(), Logger::DEBUG, "findUserByADName: Skip attempting oneway-trust-outbound search for %s",
                   name.c_str());
        }
      }
    } catch (const VORNException&) {
      // A one-way trust that cannot be asked leaves the result as it was.
    }
  }

  if (agent != nullptr && result.isNull() && !unixOnly &&
      (ops & (kUseCache | kStoreNegative)) == (kUseCache | kStoreNegative))
    result = negativeEntry(agent, AD_USER_PRINCIPAL_NAME, given);

  if (result.isNull() || result.isNegative())
    result = findByCanonicalName(name, AD_USER_CATEGORY, cacheOps, getAttributes());

  if (unixOnly && result != static_cast<ADObjectImpl*>(nullptr) && first(result, VORN_UNIXNAME).empty())
    return ADObject();
  return result;
}

// ---- indexes

void UserObjectHelper::index(ADObject& user) {
  user.isValid();
  Guid value = user.guid();
  const std::string altKey = first(user, VORN_ALT_KEY);
  if (!altKey.empty()) {
    try {
      guidFromString(altKey, value.data());
    } catch (const BadDataException&) {
      value = Guid();  // not a GUID text: the entries point at no object
    }
  }
  const std::string uid = first(user, VORN_UID);
  if (!uid.empty()) {
    VORN_LOG(logger(), Logger::TRACE, "UserIndexing: UID=%s", uid.c_str());
    idIndex()->put(uidKey(uid), value);
  }
  const std::string unixName = first(user, VORN_UNIXNAME);
  if (!unixName.empty()) {
    VORN_LOG(logger(), Logger::TRACE, "UserIndexing: User Name=%s", unixName.c_str());
    nameIndex()->put(unixName, value);
  }
  if (altKey.empty() && !first(user, AD_USERNAME).empty()) {
    const std::string key = samKey(user);
    VORN_LOG(logger(), Logger::TRACE, "UserIndexing: AD Name=%s", key.c_str());
    nameIndex()->put(key, value);
  }
  const std::string upn = first(user, AD_USER_PRINCIPAL_NAME);
  if (setting(PN::VORND_CACHE_UPN_INDEX) && !upn.empty()) {
    const std::string key = upnKey(upn);
    VORN_LOG(logger(), Logger::TRACE, "UserIndexing: UPN Name=%s", key.c_str());
    nameIndex()->put(key, user.guid());
  }
  const std::string filter = first(user, VORN_LDAP_FILTER);
  if (!filter.empty()) {
    VORN_LOG(logger(), Logger::TRACE, "UserIndexing: LDAP filter: %s", filter.c_str());
    MarkerObjectHelper::getInstance()->index(user);
  }
}

void UserObjectHelper::clearIndexes(ADObject& user) {
  VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s", first(user, AD_DN).c_str());
  const std::string uid = first(user, VORN_UID);
  if (!uid.empty()) idIndex()->erase(uidKey(uid));
  const std::string unixName = first(user, VORN_UNIXNAME);
  if (!unixName.empty()) nameIndex()->erase(unixName);
  if (first(user, VORN_ALT_KEY).empty() && !first(user, AD_USERNAME).empty()) nameIndex()->erase(samKey(user));
  const std::string upn = first(user, AD_USER_PRINCIPAL_NAME);
  if (!upn.empty()) nameIndex()->erase(upnKey(upn));
  if (!first(user, VORN_LDAP_FILTER).empty()) {
    ADObject unused = none();
    MarkerObjectHelper::getInstance()->clearIndexes(user, unused);
  }
}

void UserObjectHelper::clearIndexes(ADObject& /*user*/, ADObject& old) { clearIndexes(old); }

void UserObjectHelper::clearAllIndexes() {
  Lock guard(gCacheFlushMutex);
  idIndex()->clear();
  nameIndex()->clear();
}

bool UserObjectHelper::indexChanged(ADObject& cached, ADObject& fresh) {
  bool changed = first(cached, VORN_UID) != first(fresh, VORN_UID) ||
                 first(cached, VORN_UNIXNAME) != first(fresh, VORN_UNIXNAME);
  if (!changed) changed = first(cached, VORN_LDAP_FILTER) != first(fresh, VORN_LDAP_FILTER);
  // uSNChanged counts as changed when either copy must be refreshed or the
  // values differ.
  if (!changed && (mustRefresh(cached) || mustRefresh(fresh) ||
                   first(cached, AD_USN_CHANGED) != first(fresh, AD_USN_CHANGED)))
    changed = first(cached, AD_CANONICAL_NAME) != first(fresh, AD_CANONICAL_NAME) ||
              first(cached, AD_USERNAME) != first(fresh, AD_USERNAME);
  VORN_LOG(logger(), Logger::TRACE, "indexing for %s changed? %s", first(fresh, AD_DN).c_str(),
           changed ? "YES" : "NO");
  return changed;
}

Guid UserObjectHelper::indexOf(const std::string& name) {
  const bool upnIndex = setting(PN::VORND_CACHE_UPN_INDEX);
  const bool usePreferred = setting(PN::VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS);
  const std::vector<std::string> preferred = preferredDomains();
  const bool bare = name.find('@') == std::string::npos;
  if (usePreferred && !preferred.empty() && bare) {
    const Guid guid = preferredEntry(nameIndex(), preferred, SAM_PREFIX, name, "");
    if (guid != Guid()) return guid;
  }
  if (upnIndex && !preferred.empty() && bare) return preferredEntry(nameIndex(), preferred, UPN_PREFIX, name, nullptr);
  Guid guid = nameIndex()->get(name);
  if (guid == Guid() && !bare) guid = nameIndex()->get(SAM_PREFIX + toUpper(name));
  return guid;
}

Guid UserObjectHelper::indexOf(const std::string& attribute, const std::string& value, const std::string& domain) {
  if (setting(PN::VORND_CACHE_UPN_INDEX) && attribute == AD_USER_PRINCIPAL_NAME)
    return nameIndex()->get(UPN_PREFIX + toUpper(value));
  if (attribute == AD_USERNAME) {
    const bool bare = value.find('@') == std::string::npos;
    const std::vector<std::string> preferred = preferredDomains();
    if (setting(PN::VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS) && !preferred.empty() && bare) {
      const Guid guid = preferredEntry(nameIndex(), preferred, SAM_PREFIX, value, "(attr = samAccountName) ");
      if (guid != Guid()) return guid;
    }
    std::string key = toUpper(value);
    if (bare) key += "@" + toUpper(domain);
    return nameIndex()->get(SAM_PREFIX + key);
  }
  if (attribute == VORN_UNIXNAME) return nameIndex()->get(value);
  return Guid();
}

// ---- the walks of the user and group indexes

bool IDLookUp::isUnixNameKey(const std::string& /*key*/) { return true; }

Guid IDLookUp::lookupID(uint32_t id) { return m_idIndex != nullptr ? m_idIndex->get(std::to_string(id)) : Guid(); }

ADObject IDLookUp::getFirst(Index index, std::string& key) {
  return walkFirst(index == ById ? m_idIndex : m_nameIndex, key, index == ByName);
}

ADObject IDLookUp::getNext(Index index, const std::string& key, std::string& nextKey) {
  return walkNext(index == ById ? m_idIndex : m_nameIndex, key, nextKey, index == ByName);
}

namespace {

// The object the agent's object cache holds for guid; empty without an
// agent or its cache.
ADObject cachedObject(const Guid& guid) {
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  return cache != nullptr ? cache->fetch(guid) : none();
}

// The object a walk of lookup's index stops at for the entry (guid, key)
// short of the end: the cached object of the GUID. An empty object, with
// its line in the log, for an entry without a GUID, for a key that is not
// a UNIX name while the walk takes only those, and for a GUID whose object
// is not in the cache (a line that names the index's owner as whose).
ADObject entryObject(IDLookUp& lookup, const Guid& guid, const std::string& key, bool unixOnly, const char* whose) {
  if (guid == Guid()) {
    VORN_LOG(logger(), Logger::DEBUG, "No guid found in index cache for user/group name %s", key.c_str());
    return none();
  }
  if (unixOnly && !lookup.isUnixNameKey(key)) {
    VORN_LOG(logger(), Logger::TRACE, "Skip non-Unix name for user/group %s", key.c_str());
    return none();
  }
  ADObject object = cachedObject(guid);
  if (object.isNull())
    VORN_LOG(logger(), Logger::DEBUG, "guid %s not found in cache for %s name %s", guid.toString().c_str(), whose,
             key.c_str());
  return object;
}

}  // namespace

ADObject IDLookUp::walkFirst(GuidIndex* index, std::string& key, bool unixOnly) {
  if (index == nullptr) return none();
  bool end = false;
  const Guid guid = index->getFirst(key, end);
  if (guid == Guid() && end) return none();
  ADObject object = entryObject(*this, guid, key, unixOnly, "user");
  if (!object.isNull()) return object;
  const std::string at = key;
  return walkNext(index, at, key, unixOnly);
}

ADObject IDLookUp::walkNext(GuidIndex* index, const std::string& previous, std::string& key, bool unixOnly) {
  if (index == nullptr) return none();
  std::string cursor = previous;
  for (;;) {
    bool end = false;
    const Guid guid = index->getNext(cursor, key, end);
    if (guid == Guid() && end) return none();
    ADObject object = entryObject(*this, guid, key, unixOnly, "user/group");
    if (!object.isNull()) return object;
    cursor = key;
  }
}

// ---- failures

bool isServerDownError(const std::exception* e) {
  if (e == nullptr) return false;
  if (dynamic_cast<const DNSUnavailableException*>(e) != nullptr) return true;
  const LDAPException* ldap = dynamic_cast<const LDAPException*>(e);
  if (ldap == nullptr) return false;
  switch (ldap->rc()) {
    case LDAP_SERVER_DOWN:    // -1
    case LDAP_TIMEOUT:        // -5
    case LDAP_CONNECT_ERROR:  // -11
    case LDAP_BUSY:           // 51
    case LDAP_UNAVAILABLE:    // 52
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
