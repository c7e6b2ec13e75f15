// The netgroup helper: the singleton and its "ngrname" index, the triple
// text, the netgroups made from AD groups, the finders by name and by triple
// and the expansion of nested netgroups. Logs on
// "base.objecthelper.netgroup".
#include <stdio.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

enum CacheOp { kUseCache = 0x1, kStore = 0x2, kIgnoreAges = 0x10 };

// The flags that name the cache and the indexes alone (0x53).
const int kCacheOnly = 83;

const char* const NAME_CHARS = ".-_abcdefghijklmnopqrstuvwxyz1234567890";

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.netgroup");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

bool isNullHandle(const ADObject& object) { return object == static_cast<const ADObjectImpl*>(nullptr); }

// The first value of an attribute; "" when absent (and nothing added).
std::string first(ADObject& object, const std::string& name) {
  if (isNullHandle(object) || object.isNull() || !object.attributeExists(name, true)) return std::string();
  return object.getString(name, std::string());
}

std::list<std::string> valuesOf(ADObject& object, const std::string& name) {
  if (isNullHandle(object) || object.isNull() || !object.attributeExists(name)) return std::list<std::string>();
  return object[name].getValues();
}

bool missOrNegative(ADObject& object) { return isNullHandle(object) || object.isNull() || object.isNegative(); }

// The cache that holds object: its own, else the agent's DC cache.
VornCache* cacheOf(ADObject& object, ADAgent* agent) {
  VornCache* cache = object.getCache();
  return cache != nullptr ? cache : agent->getDCCache();
}

ExtSchema* joinedZoneSchema() { return ZoneHierarchy::getInstance()->getSchema(1, nullptr); }

bool badTriple(const std::string& text, const char* part) {
  VORN_LOG(logger(), Logger::DEBUG, "Badly formatted netgroup triple: %s when parsing %s", text.c_str(), part);
  return false;
}

// One field of a triple from pos: blanks and tabs skipped, then up to the
// next of ends. False when it has no start or no end; out is set only for
// a non-empty field; next is where it ended.
bool readField(const std::string& text, size_t pos, const char* ends, std::string& out, size_t& next) {
  const size_t start = text.find_first_not_of(" \t", pos);
  if (start == std::string::npos) return false;
  const size_t end = text.find_first_of(ends, start);
  if (end == std::string::npos) return false;
  if (end > start) out = text.substr(start, end - start);
  next = end;
  return true;
}

AttributeList g_attributes;

}  // namespace

// ---- the singleton

NetgroupObjectHelper::NetgroupObjectHelper()
    : NisMapObjectHelper(AD_NETGROUP_CATEGORY, "netgroup", 7, true), m_nameIndex(nullptr) {}

NetgroupObjectHelper::~NetgroupObjectHelper() { delete m_nameIndex; }

NetgroupObjectHelper* NetgroupObjectHelper::getInstance() {
  Lock guard(gAccess);
  static std::unique_ptr<NetgroupObjectHelper> owner;
  if (!owner) owner.reset(new NetgroupObjectHelper());
  return owner.get();
}

GuidIndex* NetgroupObjectHelper::nameIndex() {
  Lock guard(gAccess);
  if (m_nameIndex == nullptr) m_nameIndex = new GuidIndex("ngrname");
  return m_nameIndex;
}

const char** NetgroupObjectHelper::getAttributes() {
  if (g_attributes.empty()) buildAttributeList(g_attributes, AD_NETGROUP_CATEGORY, "netgroup");
  return g_attributes.data();
}

void NetgroupObjectHelper::resetAttributes() { g_attributes.reset(); }

// ---- triple text and names

std::string NetgroupObjectHelper::makeTriple(const std::string& host, const std::string& user,
                                             const std::string& domain) {
  return "(" + host + "," + user + "," + domain + ")";
}

bool NetgroupObjectHelper::parseTriple(const std::string& text, std::string& host, std::string& user,
                                       std::string& domain) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return badTriple(text, "open paren");
  size_t pos = open + 1;
  size_t comma = pos;
  if (pos >= text.size() || text[pos] != ',') {
    size_t end = 0;
    if (!readField(text, pos, " \t,", host, end)) return badTriple(text, "host");
    comma = text.find(',', end);
    if (comma == std::string::npos) return badTriple(text, "user");
  }
  pos = comma + 1;
  if (pos >= text.size() || text[pos] != ',') {
    size_t end = 0;
    if (!readField(text, pos, " \t,", user, end)) return badTriple(text, "user");
    comma = text.find(',', end);
    if (comma == std::string::npos) return badTriple(text, "domain");
  } else {
    comma = pos;
  }
  pos = comma + 1;
  if (pos >= text.size() || text[pos] != ')') {
    size_t end = 0;
    if (!readField(text, pos, " \t)", domain, end)) return badTriple(text, "domain");
  }
  VORN_LOG(logger(), Logger::DEBUG, "Parsed %s to %s", text.c_str(), makeTriple(host, user, domain).c_str());
  return true;
}

std::string NetgroupObjectHelper::sanitizeName(const std::string& name) {
  const std::string at = Props()->getProperty(PN::KELVARD_NETGROUP_AT, "-at-");
  std::string result = toLower(name);
  const size_t sign = result.find('@');
  if (sign != std::string::npos) result.replace(sign, 1, at);
  const std::string allowed = NAME_CHARS;
  for (char& c : result)
    if (allowed.find(c) == std::string::npos) c = '_';
  return result;
}

std::string NetgroupObjectHelper::getFilterValue(const std::string& name, const std::string& filter) {
  const std::string wanted = toUpper(name) + "=";
  const size_t at = toUpper(filter).find(wanted);
  if (at == std::string::npos) return std::string();
  const size_t start = at + wanted.size();
  const size_t close = filter.find(')', start);
  if (close == std::string::npos || close == start)
    VORN_THROW(LDAPException, 21, "Missing closing ')' in search filter: %s", filter.c_str());
  return filter.substr(start, close - start);
}

// ---- AD groups as netgroups

void NetgroupObjectHelper::groupToTriples(ADObject& group, ADAttribute& target) {
  group.isValid();
  if (!group.attributeExists(VORN_COMPUTER_MEMBERS, true)) {
    std::list<std::string> done;
    int ops = 7;
    GroupObjectHelper::fetchGroupComputers(group, done, &ops);
  }
  const std::string dn = first(group, AD_DN);
  const std::list<std::string> users = valuesOf(group, VORN_GROUP_MEMBERS);
  const std::list<std::string> hosts = valuesOf(group, VORN_COMPUTER_MEMBERS);
  if (!users.empty() && !hosts.empty())
    VORN_LOG(logger(), Logger::DEBUG, "Netgroup %s contains both users and hosts which is unusual", dn.c_str());
  for (const std::string& u : users) target.addVal(makeTriple("-", u, ""), true, false);
  for (const std::string& h : hosts) target.addVal(makeTriple(h, "-", ""), true, false);
  VORN_LOG(logger(), Logger::DEBUG, "Translated %s into %ld triples", dn.c_str(), static_cast<long>(target.size()));
}

ADObject NetgroupObjectHelper::makeNetgroup(const std::string& groupName, int* cacheOps) {
  ADObject group = GroupObjectHelper::findGroupBySamAccountName(groupName, cacheOps);
  if (missOrNegative(group)) VORN_THROW(NotFoundException, 1, "No such group %s", groupName.c_str());
  const std::string name = sanitizeName(groupName);
  const std::string groupDn = first(group, AD_DN);
  ADObject netgroup("CN=" + name + ",CN=netgroup,CN=NisMaps," + groupDn);
  Guid guid;
  ::uuid_generate(guid.data());
  netgroup.setGuid(guid);
  netgroup.setAcquired(group.getAcquired());
  netgroup[AD_OBJECT_CATEGORY] = "CN=" + AD_NETGROUP_CATEGORY + "," + AD_CATEGORY_SCHEMA + "," + DN::DNToDomain(groupDn);
  netgroup[VORN_NETGROUP_NAME] = name;
  groupToTriples(group, netgroup[VORN_NETGROUP_TRIPLES]);
  netgroup[AD_GROUPNAME] = groupName;
  netgroup[AD_SERVER] = first(group, AD_SERVER);
  netgroup[AD_CN] = name;
  netgroup[VORN_IS_FAKEOBJECT] = "TRUE";
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && (flagsOf(cacheOps) & kStore)) {
    if (VornCache* cache = agent->getDCCache()) cache->store(netgroup);
  }
  VORN_LOG(logger(), Logger::DEBUG, "Created netgroup %s with %ld members", name.c_str(),
           static_cast<long>(netgroup[VORN_NETGROUP_TRIPLES].size()));
  return netgroup;
}

void NetgroupObjectHelper::createADNetgroups(ADObject& netgroup, int* cacheOps) {
  netgroup.isValid();
  NetgroupObjectHelper* helper = getInstance();
  ADAttribute& members = netgroup[VORN_NETGROUP_MEMBER_GROUPS];
  for (const std::string& group : valuesOf(netgroup, VORN_NETGROUP_AD_GROUPS)) {
    const std::string name = sanitizeName(group);
    int cacheOnly = kCacheOnly;
    ADObject cached = helper->findNetgroupByName(name, &cacheOnly);
    if (isNullHandle(cached) || cached.isNull()) {
      try {
        makeNetgroup(group, cacheOps);
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::INFO, "Can't create netgroup from AD group %s: %s", group.c_str(), e.what());
      }
    }
    if (!members.contains(name)) members.addVal(name, true, false);
  }
  members.sort();
  members.unique();
}

// ---- finders

ADObject NetgroupObjectHelper::findNetgroupByName(const std::string& name, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  ExtSchema* schema = joinedZoneSchema();
  ADAgent* agent = getADAgent(false, true);
  if ((ops & kUseCache) && agent != nullptr) {
    const Guid guid = nameIndex()->get(name);
    if (guid != Guid()) {
      int cachedOps = ops | kIgnoreAges;
      ADObject cached = agent->find(guid, getAttributes(), &cachedOps);
      if (!missOrNegative(cached)) {
        if (!expired(cached, cacheOps)) return cached;
        if (cached.attributeExists(VORN_IS_FAKEOBJECT, true)) {
          if (VornCache* cache = cacheOf(cached, agent)) cache->flush(cached);
          const std::string group = first(cached, AD_GROUPNAME);
          ADObject listing = schema != nullptr ? schema->findByNssValue(VORN_NETGROUP_AD_GROUPS, group,
                                                                              AD_NETGROUP_CATEGORY, cacheOps, true)
                                               : none();
          if (missOrNegative(listing)) return none();
          int remake = 7;
          return makeNetgroup(group, &remake);
        }
        return agent->find(guid, getAttributes(), cacheOps);
      }
    }
  }
  if (ops == kCacheOnly) return none();
  ADObject found = none();
  // A negative entry is stored only after a lookup that raised nothing: a
  // failed search must not make an existing netgroup vanish for a while.
  bool failed = false;
  if (schema != nullptr) {
    try {
      found = schema->findByUnixName(name, AD_NETGROUP_CATEGORY, cacheOps);
    } catch (const VORNException& e) {
      failed = true;
      VORN_LOG(logger(), Logger::DEBUG, "findNetgroupByName %s: %s%s", name.c_str(), e.what(),
               isServerDownError(&e) ? " (server down)" : "");
      found = none();
    }
  }
  if (!isNullHandle(found) && !found.isNull() && first(found, VORN_NETGROUP_NAME) != name) found = none();
  if ((isNullHandle(found) || found.isNull()) && (ops & (kUseCache | kStore)) == (kUseCache | kStore) && !failed &&
      agent != nullptr) {
    VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
    if (binding != nullptr) return binding->storeNegative(AD_NETGROUP_CATEGORY, VORN_NETGROUP_NAME, name);
  }
  return found;
}

ADObjectList NetgroupObjectHelper::findNetgroupsByTriple(const std::string& name, const std::string& triples,
                                                         int* cacheOps) {
  ExtSchema* schema = joinedZoneSchema();
  if (schema == nullptr) return ADObjectList();
  std::map<std::string, std::string> pairs;
  pairs[VORN_NETGROUP_TRIPLES] = triples;
  try {
    return schema->findByNssKeyValue(name, pairs, AD_NETGROUP_CATEGORY, cacheOps, false);
  } catch (const VORNException& e) {
    if (!isServerDownError(&e)) throw;
    VORN_LOG(logger(), Logger::DEBUG, "findNetgroupsByTriple %s: %s", triples.c_str(), e.what());
    return ADObjectList();
  }
}

void NetgroupObjectHelper::expandTriples(ADObject& netgroup, std::list<std::string>& visited, int* cacheOps) {
  netgroup.isValid();
  visited.push_back(first(netgroup, AD_DN));
  netgroup.size();  // unpacks every attribute
  ADAttribute& all = netgroup[VORN_NETGROUP_ALL_TRIPLES];
  all.clear();
  const std::string name = first(netgroup, VORN_NETGROUP_NAME);
  const std::list<std::string> members = valuesOf(netgroup, VORN_NETGROUP_MEMBER_GROUPS);
  for (const std::string& member : members) {
    ADObject found = findNetgroupByName(member, cacheOps);
    if (missOrNegative(found)) {
      VORN_LOG(logger(), Logger::INFO, "Unmapped member netgroup %s found in %s", member.c_str(), name.c_str());
      continue;
    }
    const std::string dn = first(found, AD_DN);
    if (std::find(visited.begin(), visited.end(), dn) != visited.end()) continue;
    expandTriples(found, visited, cacheOps);
    for (const std::string& triple : valuesOf(found, VORN_NETGROUP_ALL_TRIPLES)) all.addVal(triple, true, false);
  }
  const std::list<std::string> own = valuesOf(netgroup, VORN_NETGROUP_TRIPLES);
  for (const std::string& triple : own) all.addVal(triple, true, false);
  all.sort();
  all.unique();
  VORN_LOG(logger(), Logger::DEBUG, "Netgroup %s has %d triples and %d total triples from %d subgroups\n",
           name.c_str(), static_cast<int>(own.size()), static_cast<int>(all.size()),
           static_cast<int>(members.size()));
  ADAgent* agent = getADAgent(false, true);
  if ((flagsOf(cacheOps) & kStore) && agent != nullptr) {
    if (VornCache* cache = cacheOf(netgroup, agent)) cache->update(netgroup);
  }
}

bool NetgroupObjectHelper::nameChanged(ADObject& old, ADObject& fresh) {
  return first(old, VORN_NETGROUP_NAME) != first(fresh, VORN_NETGROUP_NAME);
}

// ---- slots

void NetgroupObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  NisMapObjectHelper::prepare(object, cached, cacheOps);
  if (object.attributeExists(VORN_NETGROUP_MEMBER_GROUPS, true)) object.erase(VORN_NETGROUP_ALL_TRIPLES);
  if (isNullHandle(cached) || cached.isNull()) return;
  if (nameChanged(cached, object)) {
    unindex(cached);
    object.setIndexed(false);
  } else {
    object.setIndexed(cached.isIndexed());
  }
}

void NetgroupObjectHelper::index(ADObject& object) {
  const std::string name = first(object, VORN_NETGROUP_NAME);
  if (!name.empty()) nameIndex()->put(name, object.guid());
}

void NetgroupObjectHelper::unindex(ADObject& object) {
  VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s", first(object, AD_DN).c_str());
  const std::string name = first(object, VORN_NETGROUP_NAME);
  if (!name.empty()) nameIndex()->erase(name);
}

void NetgroupObjectHelper::clearIndexes(ADObject& /*object*/, ADObject& old) { unindex(old); }

void NetgroupObjectHelper::clearAllIndexes() { nameIndex()->clear(); }

void NetgroupObjectHelper::dump() {
  ::printf("NetgroupObjectHelper nameIndex:%d\n", static_cast<int>(nameIndex()->size()));
}

}  // namespace vorn
