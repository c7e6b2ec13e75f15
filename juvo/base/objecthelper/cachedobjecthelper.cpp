// The DN and SID index over the objects of one object cache: the DN entry,
// the SID entry and one entry per former SID, each pointing at the object's
// GUID. Logs on "base.objecthelper.cached".
//
// Locking: none of its own. The cache holds gCacheFlushMutex around index
// and checkIndexed; the GUID index serialises its own file access.
#include "juvo/base/include/cachedobjecthelper.h"

#include <cstdio>
#include <list>
#include <string>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "base.objecthelper.cached";
const char* const GUID_DN_PREFIX = "<GUID=";

// Looked up at every log site: the helpers are destroyed at exit, when a
// lookup gives an empty logger.
LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

// Objects kept under an alternate key live in the cache under that key
// alone and never take part in the DN and SID index.
bool hasAltKey(ADObject& object) { return object.attributeExists(VORN_ALT_KEY, true); }

std::string dnOf(ADObject& object) { return object.getString(AD_DN, EMPTY_STRING); }

std::string sidKey(const SID& sid) { return toLower(sid.toDN()); }

// The keys of the former SIDs, in value order; a value that reads as no SID
// has no key.
std::list<std::string> historyKeys(ADObject& object) {
  std::list<std::string> keys;
  if (!object.attributeExists(AD_SID_HISTORY, true)) return keys;
  for (const std::string& value : object[AD_SID_HISTORY].getValues()) {
    const SID sid(value);
    if (!sid.isEmpty()) keys.push_back(sidKey(sid));
  }
  return keys;
}

}  // namespace

CachedObjectHelper::CachedObjectHelper(const std::string& indexName) : ObjectHelper(""), m_index(indexName) {}

CachedObjectHelper::~CachedObjectHelper() {}

bool CachedObjectHelper::isIndexable(const std::string& dn) {
  return dn.find(VORN_CN_NONEXIST) == std::string::npos && dn.find(VORN_CN_MARKER) == std::string::npos &&
         dn.find(VORN_LOCAL_ACCT_MARKER) == std::string::npos;
}

void CachedObjectHelper::index(ADObject& object) {
  object.isValid();
  if (hasAltKey(object)) return;
  const Guid guid = object.guid();
  const std::string dn = dnOf(object);
  if (!dn.empty() && isIndexable(dn)) m_index.put(toLower(dn), guid);
  const SID& sid = object.sid();
  // A foreign security principal carries the SID of an object of another
  // domain; that object owns the SID entry.
  if (!sid.isEmpty() && object.category() != AD_FSP_CATEGORY) m_index.put(sidKey(sid), guid);
  for (const std::string& key : historyKeys(object)) m_index.put(key, guid);
}

void CachedObjectHelper::unindex(ADObject& object) {
  object.isValid();
  if (hasAltKey(object)) return;
  const std::string dn = dnOf(object);
  if (!dn.empty() && isIndexable(dn)) m_index.erase(toLower(dn));
  const SID& sid = object.sid();
  if (!sid.isEmpty()) m_index.erase(sidKey(sid));
  for (const std::string& key : historyKeys(object)) m_index.erase(key);
}

void CachedObjectHelper::clearIndexes(ADObject& object, ADObject& old) {
  old.isValid();
  if (hasAltKey(old)) return;
  const std::string oldDN = dnOf(old);
  if (toLower(dnOf(object)) != toLower(oldDN) && !oldDN.empty() && isIndexable(oldDN)) {
    VORN_LOG(logger(), Logger::TRACE, "Clearing DN '%s' index", oldDN.c_str());
    m_index.erase(toLower(oldDN));
  }
  const SID oldSid = old.sid();
  if (oldSid.isEmpty()) return;
  // The same SID keeps its entries, former SIDs included: the new copy is
  // indexed under them again when it is stored.
  if (oldSid == object.sid()) return;
  VORN_LOG(logger(), Logger::TRACE, "Clear SID '%s' index", oldSid.toString().c_str());
  m_index.erase(sidKey(oldSid));
  if (old.attributeExists(AD_SID_HISTORY, true)) {
    VORN_LOG(logger(), Logger::TRACE, "Clear SID index from the sidHistory");
    for (const std::string& key : historyKeys(old)) m_index.erase(key);
  }
}

void CachedObjectHelper::clearAllIndexes() { m_index.clear(); }

void CachedObjectHelper::dump() { std::printf("dnIndex:%d\n", static_cast<int>(m_index.size())); }

bool CachedObjectHelper::checkIndexed(ADObject& object) {
  object.isValid();
  if (!object.isIndexed()) return false;
  const SID& sid = object.sid();
  const Guid guid = indexOf(sid.isEmpty() ? dnOf(object) : sid.toDN());
  if (guid == GuidIndex::NullGuid) return false;
  return guid == object.guid();
}

Guid CachedObjectHelper::indexOf(const std::string& name) {
  if (name.compare(0, 6, GUID_DN_PREFIX) == 0) {
    try {
      Guid guid;
      guidFromExtendedDN(name, guid.data());
      return guid;
    } catch (const BadDataException&) {
      // Not a well-formed GUID DN after all: look the text up as a name.
    }
  }
  try {
    if (!isIndexable(name)) return GuidIndex::NullGuid;
    return m_index.get(toLower(name));
  } catch (const VORNException&) {
    VORN_LOG(logger(), Logger::DEBUG, "Bad DN %s passed to indexOf()", name.c_str());
    return GuidIndex::NullGuid;
  }
}

Guid CachedObjectHelper::indexOfSid(const SID& sid) { return m_index.get(sidKey(sid)); }

}  // namespace vorn
