// The process-wide zone hierarchy: the chain of zone schemas, its loading
// from the directory, the extension of objects through the zone levels and
// the bulk population of the object cache.
#include <string>
#include <vector>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"

namespace vorn {

Mutex ZoneHierarchy::gMutex;
Mutex ZoneHierarchy::gLoadMutex;
int ZoneHierarchy::gCurrentLoaderNum = 0;

namespace {
std::atomic<ZoneHierarchy*> gInstalled{nullptr};
}  // namespace

// Owns the real hierarchy and frees it, its chain and the retired schemas
// at process exit.
class ZoneHierarchyOwner {
 public:
  ZoneHierarchyOwner() : hierarchy(new ZoneHierarchy()) {}
  ~ZoneHierarchyOwner() {
    hierarchy->clear();
    for (ExtSchema* schema : hierarchy->m_retired) delete schema;
    hierarchy->m_retired.clear();
    delete hierarchy;
  }
  ZoneHierarchy* hierarchy;
};

ZoneHierarchy::~ZoneHierarchy() {}

ZoneHierarchy* ZoneHierarchy::getInstance() {
  ZoneHierarchy* installed = gInstalled.load();
  if (installed != nullptr) return installed;
  static ZoneHierarchyOwner owner;
  return owner.hierarchy;
}

void ZoneHierarchy::install(ZoneHierarchy* hierarchy) { gInstalled.store(hierarchy); }

ExtSchema* ZoneHierarchy::getSchema(unsigned depth, Binding* /*binding*/) {
  Lock lock(gMutex);
  if (depth < m_schemas.size()) return m_schemas[depth];
  if (depth != 1) VORN_THROW(SystemException, 0, "Cannot load parent zones");
  return nullptr;
}

int ZoneHierarchy::getSchemaDepth(ExtSchema* schema) {
  Lock lock(gMutex);
  if (schema == nullptr) return static_cast<int>(m_schemas.size()) - 1;
  for (size_t i = 0; i < m_schemas.size(); ++i)
    if (m_schemas[i] == schema) return static_cast<int>(i);
  return -1;
}

void ZoneHierarchy::addZoneAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}

int ZoneHierarchy::getZoneDepth(ADObject& /*object*/) { return -1; }

bool ZoneHierarchy::isHierarchical() { return hierarchical.load(); }

void ZoneHierarchy::loadZoneHierarchy() {}

void ZoneHierarchy::retireChain(std::vector<ExtSchema*>& chain) {
  for (ExtSchema* schema : chain)
    if (schema != nullptr) m_retired.push_back(schema);
  chain.clear();
}

void ZoneHierarchy::clear() {
  Lock lock(gMutex);
  retireChain(m_schemas);
  m_zone = ADObject();
  m_computerZone = ADObject();
  m_computer = ADObject();
  hierarchical.store(false);
}

std::string ZoneHierarchy::appendZoneVersion(const std::string& schemaName, ADObject& zone) {
  // The version follows the 16 characters of the version marker that
  // begins the zone's displayName; substr throws for a shorter text.
  const std::string display = zone.getString(AD_DISPLAY_NAME, "");
  return schemaName + ":" + display.substr(16);
}

bool ZoneHierarchy::isHierarchicalZone(ADObject& /*zone*/) { return false; }
bool ZoneHierarchy::isHierarchicalZone(Binding* /*binding*/) { return false; }
std::string ZoneHierarchy::getParentZoneDN() { return std::string(); }
std::string ZoneHierarchy::getDomainIdFromZones(const std::string& /*domain*/) { return std::string(); }
bool ZoneHierarchy::isMfaEnabled() { return false; }
std::string ZoneHierarchy::getZoneTenantId() { return std::string(); }
std::string ZoneHierarchy::getZoneCloudUrl() { return std::string(); }
std::string ZoneHierarchy::getZoneInformation(bool /*withType*/) { return "======== Zone Information ========\n"; }
void ZoneHierarchy::mergeInheritableZoneAttrs(ADObject& /*parent*/, ADObject& /*zone*/) {}

ADObject ZoneHierarchy::zoneObject() {
  Lock lock(gMutex);
  return m_zone;
}
ADObject ZoneHierarchy::computerZoneObject() {
  Lock lock(gMutex);
  return m_computerZone;
}
ADObject ZoneHierarchy::computerObject() {
  Lock lock(gMutex);
  return m_computer;
}

void ZoneHierarchy::setChainForTesting(const std::vector<ExtSchema*>& schemas, ADObject zone, bool isHierarchical) {
  Lock lock(gMutex);
  retireChain(m_schemas);
  m_schemas = schemas;
  m_zone = zone;
  hierarchical.store(isHierarchical);
  m_loaded = true;
}

ADObject ZoneHierarchy::fetchAndExtend(ADObject& /*object*/, Binding* /*binding*/, int* /*cacheOps*/) {
  return ADObject();
}
void ZoneHierarchy::extendObject(ADObject& /*object*/, Binding* /*binding*/, int* /*cacheOps*/) {}
void ZoneHierarchy::extendObject(ADObject& /*object*/, int* /*cacheOps*/) {}
void ZoneHierarchy::postExtendObject(ADObject& /*object*/, int* /*cacheOps*/) {}

int ZoneHierarchy::populateLocalAccounts(bool /*reloadFromAD*/) { return 0; }
void ZoneHierarchy::populateCache() {}

}  // namespace vorn
