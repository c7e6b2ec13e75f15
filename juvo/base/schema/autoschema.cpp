// vorn::AutoSchema: construction, identities, attributes, lookups, filters
// and extension objects.
#include "juvo/base/include/autoschema.h"

#include "juvo/util/include/error_util.h"

namespace vorn {

AutoSchema::AutoSchema() : ZAVSchema(0, SCHEMA_AUTO, "", 0), m_nextUid(10000), m_nextGid(10000) {
  m_zoneMarkers.push_back(SCHEMA_AUTO);
}
AutoSchema::~AutoSchema() {}

int AutoSchema::getIdScheme() { return 1; }
uint32_t AutoSchema::genUserId(ADObject& user) { return genRidID(user); }
uint32_t AutoSchema::genGroupId(ADObject& group) { return genRidID(group); }
uint32_t AutoSchema::genRidID(ADObject& /*object*/) { return 0; }
uint32_t AutoSchema::appleId(const ADObject& /*object*/) { return 0; }
uint32_t AutoSchema::composeId(uint32_t prefix, uint32_t rid) { return (prefix << RID_BITS) | (rid & RID_MASK); }
uint32_t AutoSchema::getDomainPrefix(const SID& /*sid*/, const std::string& /*domain*/) { return 0; }
uint32_t AutoSchema::getObjectDomainPrefix(ADObject& /*object*/) { return 0; }
SID AutoSchema::getDomainSid(uint32_t /*prefix*/) { return SID(); }
SID AutoSchema::unixIdToSid(uint32_t /*id*/) { return SID(); }
std::string AutoSchema::genUnixName(ADObject& /*object*/) { return std::string(); }

ADObject AutoSchema::findUserGroupObject(const std::string& /*name*/, const std::string& /*category*/,
                                         bool /*unixOnly*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
void AutoSchema::ensureRequiredAttributes(ADObject& /*object*/, int* /*cacheOps*/) {}

void AutoSchema::copyExtAttrs(ADObject& /*cached*/, ADObject& /*target*/) {}
void AutoSchema::initExtAttributes(ADObject& /*target*/) {}
void AutoSchema::initExtUserAttrs(ADObject& /*user*/) {}
void AutoSchema::initExtGroupAttrs(ADObject& /*group*/) {}
void AutoSchema::initExtComputerAttrs(ADObject& /*computer*/) {}
void AutoSchema::updateExtUserAttrs(ADObject& /*user*/) {}
void AutoSchema::setPrimaryGid(ADObject& /*user*/) {}
void AutoSchema::setApplePrimaryGid(ADObject& /*user*/) {}

void AutoSchema::loadAttributes(ADObject& /*extension*/, ADObject& /*target*/) {}
ADObject AutoSchema::fetchExtension(const ADObject& object, Binding* /*binding*/, int* /*cacheOps*/) {
  return object;
}
ADObject AutoSchema::makeExtendedObject(ADObject& object, Binding* /*binding*/) { return object; }
ADObject AutoSchema::addExtendedObject(ADObject& /*object*/, Binding* /*binding*/, bool /*overwrite*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::updateExtendedObject(ADObject& object, Binding* /*binding*/, int /*mode*/) { return object; }
void AutoSchema::removeExtendedObject(ADObject& /*object*/, Binding* /*binding*/) {}
const char** AutoSchema::getEnumerationAttrs(DSObjectType type) { return ZAVSchema::getEnumerationAttrs(type); }
std::string AutoSchema::getEnumerationFilter(DSObjectType /*type*/) { return std::string(); }
ADObject AutoSchema::findByUnixID(int /*id*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::findByUnixName(const std::string& /*name*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::findByUPN(const std::string& /*upn*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::findByNssValue(const std::string& /*attribute*/, const std::string& /*value*/,
                                    const std::string& /*category*/, int* /*cacheOps*/, bool /*caseSensitive*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::findByNssValueWithFilter(const std::string& /*attribute*/, const std::string& /*value*/,
                                              const std::string& /*filter*/, const std::string& /*category*/,
                                              int* /*cacheOps*/, bool /*caseSensitive*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObjectList AutoSchema::findByNssKeyValue(const std::string& /*key*/,
                                           const std::map<std::string, std::string>& /*pairs*/,
                                           const std::string& /*category*/, int* /*cacheOps*/,
                                           bool /*caseSensitive*/) {
  return ADObjectList(true);
}
ADObject AutoSchema::fetchZoneObject() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
ADObject AutoSchema::getZoneObject(Binding* /*binding*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
Binding* AutoSchema::getExtensionBinding(Binding* /*offered*/) { return nullptr; }
std::string AutoSchema::getTargetDN(ADObject& extension, int* /*cacheOps*/) { return extension.dn(); }
ADObjectList AutoSchema::getExtensionObjects(const std::list<std::string>& /*keys*/, Binding* /*binding*/,
                                             int* /*cacheOps*/, int /*type*/) {
  return ADObjectList(true);
}
bool AutoSchema::hasSeparateExtensions() { return false; }
void AutoSchema::getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) {}
int AutoSchema::getSearchReturnMax(int /*dflt*/) { return 1000; }
bool AutoSchema::transformSchemaSearchFilter(const std::string& /*attribute*/, const std::string& /*searchData*/,
                                             const std::string& /*filter*/, const char** /*attrs*/,
                                             std::string& /*outFilter*/, std::string& /*idAttr*/, int& /*id*/,
                                             std::string& /*op*/, DSObjectType& /*type*/, bool& /*nis*/,
                                             bool& /*iterate*/) {
  return false;
}
void AutoSchema::getCategoryFromFilter(std::string& filter, DSObjectType& type) {
  ZAVSchema::getCategoryFromFilter(filter, type);
}
int AutoSchema::getDomainIndex(const SID& sid, const std::string& domain) {
  return static_cast<int>(getDomainPrefix(sid, domain));
}
bool AutoSchema::supportsLocalAccounts() { return false; }
void AutoSchema::setZoneFlag(int /*bits*/) {}
bool AutoSchema::hasZoneFlag(DSObjectType /*type*/) { return false; }

}  // namespace vorn
