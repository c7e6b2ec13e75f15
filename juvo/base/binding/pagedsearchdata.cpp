// Iterators over paged searches of the caching binding and over zone schema
// enumerations.
#include "juvo/base/include/pagedsearchdata.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// The cache-operation value of every further page and schema lookup.
const int CACHE_OPS = 7;
// The flag word handed to the paged searches the schema iterators start.
thread_local unsigned gCacheOps = CACHE_OPS;

LoggerPtr logger() { return GetLogger("base.pagedsearchdata"); }

PagedObjectList finishedPageState(const ADObjectList& objects) {
  PagedObjectList state(new PagedObjectListImpl(nullptr, "", "", nullptr, 2, 0, 0, false));
  state->objects = objects;
  state->lastPage = true;
  return state;
}

bool isEnd(const ADObject& object) { return object == static_cast<const ADObjectImpl*>(nullptr); }

ADObject endOfWalk() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

bool compares(int value, const std::string& op, int against) {
  if (op == ">") return value > against;
  if (op == "<") return value < against;
  if (op == ">=") return value >= against;
  if (op == "<=") return value <= against;
  return false;
}

// The base of an enumeration of schema at domain index 0: for automount
// entries of a named map (mapText "ou=<name>..." or "cn=<name>...") the map's
// container.
std::string schemaEnumerationBase(ExtSchema* schema, DSObjectType type, const std::string& mapText) {
  if (type == DSObjectType_Automount) {
    std::string map = trim(mapText);
    std::string name;
    if (startsWith(map, "ou", false, false))
      name = getValueFromFilter("ou", map);
    else if (startsWith(map, "cn", false, false))
      name = getValueFromFilter("cn", map);
    if (!name.empty()) return schema->containerName(AD_AUTOMOUNT_CATEGORY, nullptr, name);
  }
  return schema->getEnumerationBase(type, 0);
}

}  // namespace

// ---- attribute lists

char** cloneAttrList(const char** list) {
  if (list == nullptr || list[0] == nullptr) return nullptr;
  return copyAttrList(list);
}

void freeAttrList(char** list) { freeCopiedAttrList(list); }

const std::string& categoryOfObjectType(DSObjectType type) {
  switch (type) {
    case DSObjectType_User:
    case DSObjectType_Shadow:
    case DSObjectType_AliasUser: return AD_USER_CATEGORY;
    case DSObjectType_Group: return AD_GROUP_CATEGORY;
    case DSObjectType_Computer: return AD_COMPUTER_CATEGORY;
    case DSObjectType_LocalUser: return AD_LOCAL_USER_CATEGORY;
    case DSObjectType_LocalGroup: return AD_LOCAL_GROUP_CATEGORY;
    case DSObjectType_Netgroup: return AD_NETGROUP_CATEGORY;
    case DSObjectType_Protocol: return AD_PROTOCOL_CATEGORY;
    case DSObjectType_Rpc: return AD_RPC_CATEGORY;
    case DSObjectType_Host: return AD_HOST_CATEGORY;
    case DSObjectType_Ether: return AD_ETHER_CATEGORY;
    case DSObjectType_Net: return AD_NET_CATEGORY;
    case DSObjectType_Alias: return AD_ALIAS_CATEGORY;
    case DSObjectType_Service: return AD_SERVICE_CATEGORY;
    case DSObjectType_AuUser: return AD_AUUSER_CATEGORY;
    case DSObjectType_ProfAttr: return AD_PROF_ATTR_CATEGORY;
    case DSObjectType_ExecAttr: return AD_EXEC_ATTR_CATEGORY;
    case DSObjectType_Bootparams: return AD_BOOTPARAMS_CATEGORY;
    case DSObjectType_Netmask: return AD_NETMASK_CATEGORY;
    case DSObjectType_Printer: return AD_PRINTER_CATEGORY;
    case DSObjectType_Project: return AD_PROJECT_CATEGORY;
    case DSObjectType_AuthAttr: return AD_AUTH_ATTR_CATEGORY;
    case DSObjectType_UserAttr: return AD_USER_ATTR_CATEGORY;
    case DSObjectType_Automount: return AD_AUTOMOUNT_CATEGORY;
    case DSObjectType_AutoMap: return AD_AUTO_MAP_CATEGORY;
    default: return EMPTY_STRING;
  }
}

// ---- LdapPagedSearchData

LdapPagedSearchData::LdapPagedSearchData(int pageSize, VARedarBinding* binding, const std::string& filter,
                                         const std::string& base, const char** attributes, int scope, int sizeLimit,
                                         unsigned* cacheOps, bool ownsBinding, bool keepExtendedDN)
    : m_binding(binding), m_ownsBinding(ownsBinding), m_attributes(nullptr), m_lastUse(0), m_cacheOps(0) {
  int ops = cacheOps != nullptr ? static_cast<int>(*cacheOps) : 0;
  m_pageState = binding->pagedSearch(pageSize, filter, base, attributes, scope, sizeLimit,
                                     cacheOps != nullptr ? &ops : nullptr, true, keepExtendedDN);
  m_attributes = cloneAttrList(attributes);
  m_lastUse = std::time(nullptr);
  m_cacheOps = cacheOps != nullptr ? static_cast<int>(*cacheOps) : 0;
}

LdapPagedSearchData::LdapPagedSearchData(ADObjectList list)
    : m_binding(nullptr),
      m_ownsBinding(false),
      m_pageState(finishedPageState(list)),
      m_attributes(nullptr),
      m_lastUse(std::time(nullptr)),
      m_cacheOps(CACHE_OPS) {}

LdapPagedSearchData::LdapPagedSearchData()
    : m_binding(nullptr),
      m_ownsBinding(false),
      m_pageState(finishedPageState(ADObjectList())),
      m_attributes(nullptr),
      m_lastUse(0),
      m_cacheOps(0) {}

LdapPagedSearchData::~LdapPagedSearchData() {
  freeAttrList(m_attributes);
  // The page state goes before an owned binding: ending its server search
  // needs the binding.
  m_pageState.reset();
  if (m_ownsBinding) delete static_cast<Binding*>(m_binding);
}

// ---- LdapPagedSearchData1

LdapPagedSearchData1::LdapPagedSearchData1(int pageSize, VARedarBinding* binding, const std::string& filter,
                                           const std::string& base, const char** attributes, int scope,
                                           int sizeLimit, unsigned* cacheOps)
    : LdapPagedSearchData(pageSize, binding, filter, base, attributes, scope, sizeLimit, cacheOps, false, false) {}

LdapPagedSearchData1::~LdapPagedSearchData1() {}

ADObjectList LdapPagedSearchData1::nextPage() {
  m_lastUse = std::time(nullptr);
  for (;;) {
    ADObjectList page = m_pageState->objects;
    m_pageState->objects = ADObjectList();
    if (!page.empty() || m_pageState->lastPage) return page.empty() ? m_pageState->objects : page;
    int ops = CACHE_OPS;
    m_binding->nextPage(m_pageState, &ops);
  }
}

// ---- LdapPagedSearchData2

LdapPagedSearchData2::LdapPagedSearchData2(int pageSize, VARedarBinding* binding, const std::string& filter,
                                           const std::string& base, const char** attributes, int scope,
                                           int sizeLimit, unsigned* cacheOps, bool ownsBinding, bool keepExtendedDN)
    : LdapPagedSearchData(pageSize, binding, filter, base, attributes, scope, sizeLimit, cacheOps, ownsBinding,
                          keepExtendedDN),
      m_fetched(0) {
  takePage();
}

LdapPagedSearchData2::LdapPagedSearchData2(int pageSize, VARedarBinding* binding, const std::string& filter,
                                           const std::string& base, const char** attributes, int scope,
                                           int sizeLimit, unsigned* cacheOps)
    : LdapPagedSearchData2(pageSize, binding, filter, base, attributes, scope, sizeLimit, cacheOps, false, false) {}

LdapPagedSearchData2::LdapPagedSearchData2(ADObjectList list) : LdapPagedSearchData(list), m_fetched(0) {
  takePage();
}

LdapPagedSearchData2::~LdapPagedSearchData2() {}

void LdapPagedSearchData2::takePage() {
  m_page = m_pageState->objects;
  m_position = m_page.begin();
  m_fetched += static_cast<int>(m_page.size());
}

ADObject LdapPagedSearchData2::nextObject() {
  m_lastUse = std::time(nullptr);
  if (m_position != m_page.end()) return *m_position++;
  if (m_pageState->lastPage) return endOfWalk();
  int ops = CACHE_OPS;
  m_binding->nextPage(m_pageState, &ops);
  takePage();
  if (m_position == m_page.end()) return endOfWalk();
  return *m_position++;
}

void LdapPagedSearchData2::newSearch(int pageSize, VARedarBinding* binding, const std::string& filter,
                                     const std::string& base, const char** attributes, int scope, int sizeLimit,
                                     unsigned* cacheOps) {
  int ops = cacheOps != nullptr ? static_cast<int>(*cacheOps) : 0;
  m_pageState = binding->pagedSearch(pageSize, filter, base, attributes, scope, sizeLimit,
                                     cacheOps != nullptr ? &ops : nullptr, true, false);
  m_fetched = 0;
  takePage();
}

// ---- ISchemaLdapSearchData

ISchemaLdapSearchData::ISchemaLdapSearchData(ExtSchema* schema, const std::string& filter,
                                             const std::string& compareAttribute, const std::string& compareOperator,
                                             int compareValue, DSObjectType type, int objectLimit,
                                             const std::string& searchAttribute, const std::string& searchData,
                                             const std::string& searchFilter, bool hierarchical)
    : m_schema(schema),
      m_filter(filter),
      m_domainIndex(0),
      m_compareAttribute(compareAttribute),
      m_compareOperator(compareOperator),
      m_compareValue(compareValue),
      m_objectType(type),
      m_objectLimit(objectLimit),
      m_searchAttribute(searchAttribute),
      m_searchData(searchData),
      m_searchFilter(searchFilter),
      m_hierarchical(hierarchical) {}

ISchemaLdapSearchData::~ISchemaLdapSearchData() {}

ADObject ISchemaLdapSearchData::accept(ADObject& raw, const std::function<bool(ADObject&)>& levelCheck) {
  try {
    int ops = CACHE_OPS;
    ADObject zone = m_schema->getEnumerationObject(raw, categoryOfObjectType(m_objectType), &ops);
    if (zone.isNull()) return endOfWalk();
    if (m_hierarchical && !levelCheck(zone)) return endOfWalk();
    if (!m_compareAttribute.empty()) {
      if (!zone.attributeExists(m_compareAttribute, true)) return endOfWalk();
      if (!compares(zone[m_compareAttribute].toInt(), m_compareOperator, m_compareValue)) return endOfWalk();
    }
    return zone;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Skipping orphan object: %s", e.what());
    return endOfWalk();
  }
}

bool ISchemaLdapSearchData::nextLevel() {
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  int depth = zones->getSchemaDepth(m_schema);
  if (depth < 0 || depth >= zones->getSchemaDepth(nullptr)) return false;
  m_schema = zones->getSchema(static_cast<unsigned>(depth + 1), nullptr);
  m_domainIndex = 0;
  bool nis = false, iterate = false;
  m_schema->transformSchemaSearchFilter(m_searchAttribute, m_searchData, m_searchFilter, nullptr, m_filter,
                                        m_compareAttribute, m_compareValue, m_compareOperator, m_objectType, nis,
                                        iterate);
  return true;
}

std::string ISchemaLdapSearchData::enumerationBase() {
  return schemaEnumerationBase(m_schema, m_objectType, m_searchData);
}

// ---- SchemaLdapSearchData

SchemaLdapSearchData::SchemaLdapSearchData(ExtSchema* schema, const std::string& filter,
                                           const std::string& compareAttribute, const std::string& compareOperator,
                                           int compareValue, DSObjectType type,
                                           const std::string& searchAttribute, const std::string& searchData,
                                           const std::string& searchFilter, bool hierarchical)
    : ISchemaLdapSearchData(schema, filter, compareAttribute, compareOperator, compareValue, type, -1,
                            searchAttribute, searchData, searchFilter, hierarchical),
      LdapPagedSearchData() {
  ADObjectList result;
  for (;;) {
    try {
      VARedarBinding* binding = m_schema->getEnumerationBind(m_domainIndex, m_objectType);
      std::string base = m_schema->getEnumerationBase(m_objectType, m_domainIndex);
      const char** attributes = m_schema->getEnumerationAttrs(m_objectType);
      int ops = CACHE_OPS;
      ADObjectList found = binding->search(m_filter, base, attributes, 2, 1000, &ops, false, false);
      for (ADObject& raw : found) {
        ADObject zone = accept(raw, [this](ADObject& z) {
          return z.getInt(VORN_OBJ_DEPTH, -1) == ZoneHierarchy::getInstance()->getSchemaDepth(m_schema);
        });
        if (!isEnd(zone)) result.insert(result.end(), zone);
      }
      ++m_domainIndex;
    } catch (const DomainNotFoundException&) {
      if (!(m_hierarchical && nextLevel())) break;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::WARN, "nextObject got exception '%s' -- moving to next domain", e.what());
      ++m_domainIndex;
    }
  }
  m_pageState->objects = result;
  m_position = m_pageState->objects.begin();
}

SchemaLdapSearchData::~SchemaLdapSearchData() {}

ADObject SchemaLdapSearchData::nextObject() {
  if (m_position == m_pageState->objects.end()) return endOfWalk();
  return *m_position++;
}

// ---- SchemaLdapPagedSearchData

namespace {

unsigned* cacheOpsWord() {
  gCacheOps = CACHE_OPS;
  return &gCacheOps;
}

}  // namespace

SchemaLdapPagedSearchData::SchemaLdapPagedSearchData(ExtSchema* schema, int pageSize, const std::string& filter,
                                                     const std::string& compareAttribute,
                                                     const std::string& compareOperator, int compareValue,
                                                     DSObjectType type, int objectLimit,
                                                     const std::string& searchAttribute,
                                                     const std::string& searchData, const std::string& searchFilter,
                                                     bool hierarchical)
    : LdapPagedSearchData2(pageSize, schema->getEnumerationBind(0, type), filter,
                           schemaEnumerationBase(schema, type, searchData),
                           schema->getEnumerationAttrs(type), 2, 0, cacheOpsWord()),
      ISchemaLdapSearchData(schema, filter, compareAttribute, compareOperator, compareValue, type,
                            objectLimit >= 1 ? objectLimit : -1, searchAttribute, searchData, searchFilter,
                            hierarchical),
      m_returned(0) {
  VORN_LOG(logger(), Logger::DEBUG, "SchemaLdapPagedSearchData  maxObjectCount %d ", m_objectLimit);
}

SchemaLdapPagedSearchData::SchemaLdapPagedSearchData(ExtSchema* schema, const std::string& filter, DSObjectType type,
                                                     int objectLimit, ADObjectList list)
    : LdapPagedSearchData2(list),
      ISchemaLdapSearchData(schema, filter, "", "", 0, type, objectLimit >= 1 ? objectLimit : -1, "", "", "", false),
      m_returned(0) {}

SchemaLdapPagedSearchData::~SchemaLdapPagedSearchData() {}

bool SchemaLdapPagedSearchData::nextDomain() {
  int pageSize = m_pageState->pageSize;
  for (;;) {
    try {
      ++m_domainIndex;
      VARedarBinding* binding = m_schema->getEnumerationBind(m_domainIndex, m_objectType);
      m_binding = binding;
      const char** attributes = m_schema->getEnumerationAttrs(m_objectType);
      std::string base = m_schema->getEnumerationBase(m_objectType, m_domainIndex);
      newSearch(pageSize, binding, m_filter, base, attributes, 2, 0, cacheOpsWord());
      return true;
    } catch (const DomainNotFoundException&) {
      if (!(m_hierarchical && nextLevel())) return false;
      VARedarBinding* binding = m_schema->getEnumerationBind(0, m_objectType);
      m_binding = binding;
      VORN_LOG(logger(), Logger::DEBUG, "nextObject new search at next zone depth: %d",
               ZoneHierarchy::getInstance()->getSchemaDepth(m_schema));
      newSearch(pageSize, binding, m_filter, enumerationBase(), m_schema->getEnumerationAttrs(m_objectType), 2, 0,
                cacheOpsWord());
      return true;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::WARN, "nextObject got exception '%s' -- moving to next domain", e.what());
    }
  }
}

ADObject SchemaLdapPagedSearchData::nextObject() {
  for (;;) {
    if (m_objectLimit > 0 && m_returned >= m_objectLimit) {
      VORN_LOG(logger(), Logger::DEBUG, "SchemaLdapPagedSearchData object count exceeded");
      return endOfWalk();
    }
    ADObject raw = LdapPagedSearchData2::nextObject();
    if (isEnd(raw)) {
      if (!nextDomain()) return endOfWalk();
      continue;
    }
    ADObject zone =
        accept(raw, [this](ADObject& z) { return m_returnedGuids.count(guidToHex(z.guid().data())) == 0; });
    if (isEnd(zone)) continue;
    m_returnedGuids.insert(guidToHex(zone.guid().data()));
    ++m_returned;
    return zone;
  }
}

}  // namespace vorn
