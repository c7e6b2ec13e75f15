// The NIS map helper base: every lookup asks the schema of zone depth 1 (the
// joined zone), fetched from the zone hierarchy on every call; without such
// a schema there is nothing to find. Logs on "base.objecthelper.nismap".
#include "juvo/base/include/nismapobjecthelper.h"

#include <string>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "base.objecthelper.nismap";

// Looked up at every log site: the helpers are destroyed at exit.
LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

// The schema of the joined zone; null while there is none.
ExtSchema* joinedZoneSchema() { return ZoneHierarchy::getInstance()->getSchema(1, nullptr); }

// The first value of an attribute, or the empty text. Presence is tested
// first because the getters add an empty attribute to an object that lacks
// one: an answer without data (a miss) would then no longer read as empty,
// and entries the schema shares with the object cache would change.
std::string firstValue(ADObject& object, const std::string& name) {
  if (object == static_cast<const ADObjectImpl*>(nullptr) || !object.attributeExists(name, true)) return std::string();
  return object.getString(name, EMPTY_STRING);
}

std::string dnOf(ADObject& object) { return firstValue(object, AD_DN); }

}  // namespace

NisMapObjectHelper::NisMapObjectHelper(const std::string& objectCategory, const std::string& mapName, int extType,
                                       bool caseSensitive)
    : ObjectHelper(""),
      m_objectCategory(objectCategory),
      m_mapName(mapName),
      m_extType(extType),
      m_caseSensitive(caseSensitive) {}

NisMapObjectHelper::~NisMapObjectHelper() {}

int NisMapObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, "." + m_mapName); }

int NisMapObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, "." + m_mapName); }

void NisMapObjectHelper::prepare(ADObject& object, ADObject& /*cached*/, int* cacheOps) {
  if (object.isNull() || object.isNegative() || object.attributeExists(VORN_IS_FAKEOBJECT, true)) return;
  object[VORN_EXT_FILTER] = m_extType;
  // The filter is removed again even when the extension fails.
  struct RemoveFilter {
    ADObject& object;
    ~RemoveFilter() { object.erase(VORN_EXT_FILTER); }
  } removeFilter{object};
  ZoneHierarchy::getInstance()->extendObject(object, cacheOps);
}

ADObject NisMapObjectHelper::findNSSObjectByKey(const std::string& key, int* cacheOps) {
  ExtSchema* schema = joinedZoneSchema();
  if (schema == nullptr) return none();
  ADObject found = schema->findByUnixName(m_caseSensitive ? key : toLower(key), m_objectCategory, cacheOps);
  // The directory compares without letter case; a case-sensitive map wants
  // the key exactly as given.
  if (m_caseSensitive && !found.isNull() && firstValue(found, AD_DESCRIPTION) != key) return none();
  return found;
}

ADObjectList NisMapObjectHelper::findNSSObjectsByKeyValue(const std::string& key,
                                                          const std::map<std::string, std::string>& pairs,
                                                          int* cacheOps) {
  ExtSchema* schema = joinedZoneSchema();
  if (schema == nullptr) return ADObjectList();
  return schema->findByNssKeyValue(key, pairs, m_objectCategory, cacheOps, m_caseSensitive);
}

ADObject NisMapObjectHelper::findNSSObjectByKeyValue(const std::string& key,
                                                     const std::map<std::string, std::string>& pairs,
                                                     int* cacheOps) {
  ADObjectList found = findNSSObjectsByKeyValue(key, pairs, cacheOps);
  if (found.isNull() || found.empty()) return none();
  ADObject first = *found.begin();
  if (found.size() >= 2) {
    for (ADObject& entry : found) VORN_LOG(logger(), Logger::DEBUG, "Duplicated nis items %s", dnOf(entry).c_str());
  }
  VORN_LOG(logger(), Logger::DEBUG, "Returned the first item %s", dnOf(first).c_str());
  return first;
}

ADObject NisMapObjectHelper::findNSSObjectByKeyAttrValue(const std::string& key, const std::string& attribute,
                                                         const std::string& value, int* cacheOps) {
  std::map<std::string, std::string> pairs;
  pairs[attribute] = value;
  return findNSSObjectByKeyValue(key, pairs, cacheOps);
}

ADObject NisMapObjectHelper::findNSSObjectByNameOrAlias(const std::string& name, const std::string& nameAttribute,
                                                        const std::string& aliasAttribute, int* cacheOps) {
  ADObject found = findNSSObjectByKeyAttrValue(std::string(), nameAttribute, name, cacheOps);
  if (!found.isNull()) return found;
  VORN_LOG(logger(), Logger::DEBUG, "name '%s' not found in attr '%s'. Try in attr '%s' ...", name.c_str(),
           nameAttribute.c_str(), aliasAttribute.c_str());
  return findNSSObjectByKeyAttrValue(std::string(), aliasAttribute, name, cacheOps);
}

ADObject NisMapObjectHelper::findNSSObjectByValue(const std::string& attribute, const std::string& value,
                                                  int* cacheOps) {
  ExtSchema* schema = joinedZoneSchema();
  if (schema == nullptr) return none();
  return schema->findByNssValue(attribute, value, m_objectCategory, cacheOps, m_caseSensitive);
}

}  // namespace vorn
