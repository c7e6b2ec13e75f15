// The schemas' static attribute lists, each one array recognised by its
// address, and the answers of a schema that holds nothing.
#include "juvo/base/include/extschema.h"

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

namespace vorn {

const char** ExtSchema::zoneAttrs() {
  static const char* list[] = {AD_DN.c_str(),        AD_NAME.c_str(),        AD_USN_CHANGED.c_str(),
                               AD_CANONICAL_NAME.c_str(), AD_OBJECT_CATEGORY.c_str(), AD_DESCRIPTION.c_str(),
                               AD_DISPLAY_NAME.c_str(), nullptr};
  return list;
}

namespace {

// The separators used when neither key names any: plus, slash, backslash.
const char* const DEFAULT_NAME_SEPARATORS = "+/\\";

}  // namespace

std::string ExtSchema::getNameSeparators() {
  const std::string own = Props()->getProperty(PN::NTLM_SEPARATORS, "");
  if (!own.empty()) return own;
  const std::string schema = Props()->getProperty("auto.schema.separator", DEFAULT_NAME_SEPARATORS);
  return schema.empty() ? std::string(DEFAULT_NAME_SEPARATORS) : schema;
}

std::string ExtSchema::getNameSeparator() { return getNameSeparators().substr(0, 1); }

const char** ZAVSchema::extensionAttrs() {
  static const char* list[] = {AD_KEYWORDS.c_str(),     AD_CN.c_str(),         AD_OBJECT_CATEGORY.c_str(),
                               AD_DISPLAY_NAME.c_str(), AD_MANAGED_BY.c_str(), AD_USN_CHANGED.c_str(),
                               nullptr};
  return list;
}

const char** ZAVSchemaR2::extensionAttrs() {
  static const char* list[] = {AD_KEYWORDS.c_str(),       AD_CN.c_str(),           AD_OBJECT_CATEGORY.c_str(),
                               AD_MANAGED_BY.c_str(),     AD_DISPLAY_NAME.c_str(), AD_USN_CHANGED.c_str(),
                               "uid",                     AD_CN.c_str(),           "uidNumber",
                               "gidNumber",               "loginShell",            "unixHomeDirectory",
                               "gecos",                   "whenCreated",           nullptr};
  return list;
}

const char* const SCHEMA_NULL = "NULL";

namespace {
ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
}  // namespace

std::string ExtSchema::getName() { return std::string(); }
bool ExtSchema::supportsUnixObjects() { return getName() != SCHEMA_NULL; }
ADObject ExtSchema::getZoneObject() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
ADObjectList ExtSchema::getExtensionObjects(const std::vector<std::string>& /*sids*/, Binding* /*binding*/,
                                            int* /*cacheOps*/, int /*kind*/) {
  return ADObjectList();
}
bool ExtSchema::keepsUnixDataInZoneObjects() { return false; }
bool ExtSchema::acceptsObject(ADObject& /*object*/, int /*type*/) { return true; }
bool ExtSchema::refreshGroupMembers(ADObject& /*group*/) { return false; }
std::string ExtSchema::zoneGuid() { return std::string(); }
void ExtSchema::setZoneGuid(const std::string& /*guid*/, bool /*clearDN*/) {}
bool ExtSchema::ignoreUnixName(const std::string& /*name*/, int /*type*/) { return false; }
void ExtSchema::populateCache(DSObjectType /*type*/, const std::string& /*filter*/) {}
ADObject ExtSchema::nextItem(SessionData* /*session*/, DSObjectType /*type*/) { return none(); }
ADObject ExtSchema::currentItem(SessionData* /*session*/, DSObjectType /*type*/) { return none(); }
void ExtSchema::doEndList(SessionData* session, DSObjectType type) {
  if (static_cast<int>(type) > 26 || static_cast<int>(type) < 0)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Illegal DSObjectType value in doEndList: %d", static_cast<int>(type));
  session->cursor(type).schemaEnd = true;
}

void ExtSchema::getCategoryAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}
ADObject ExtSchema::fetchExtension(ADObject& /*object*/, Binding* /*binding*/, int* /*cacheOps*/) { return none(); }
ADObject ExtSchema::addExtendedObject(ADObject& /*object*/, Binding* /*binding*/, bool /*overwrite*/) {
  return none();
}
ADObject ExtSchema::updateExtendedObject(ADObject& /*object*/, Binding* /*binding*/, int /*mode*/) {
  return none();
}
void ExtSchema::removeExtendedObject(ADObject& /*object*/, Binding* /*binding*/) {}
ADObject ExtSchema::findByUnixID(int /*id*/, const std::string& /*category*/, int* /*cacheOps*/) { return none(); }
ADObject ExtSchema::findByUnixName(const std::string& /*name*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return none();
}
ADObject ExtSchema::findByNssValue(const std::string& /*attribute*/, const std::string& /*value*/,
                                   const std::string& /*category*/, int* /*cacheOps*/, bool /*caseSensitive*/) {
  return none();
}
ADObjectList ExtSchema::findByNssKeyValue(const std::string& /*key*/,
                                          const std::map<std::string, std::string>& /*pairs*/,
                                          const std::string& /*category*/, int* /*cacheOps*/,
                                          bool /*caseSensitive*/) {
  return ADObjectList();
}
ADObject ExtSchema::findByAttributeValue(const std::string& /*attribute*/, const std::string& /*value*/,
                                         const std::string& /*category*/, int* /*cacheOps*/, bool /*keepCase*/) {
  return none();
}
std::string ExtSchema::getTargetDN(ADObject& /*extension*/, int* /*cacheOps*/) { return std::string(); }
Binding* ExtSchema::getExtensionBinding(Binding* offered) { return offered; }
std::string ExtSchema::fetchCramValue(ADObject& /*object*/, const std::string& /*name*/) { return std::string(); }
void ExtSchema::classifyExtension(ADObject& /*object*/) {}
void ExtSchema::loadOwnExtension(ADObject& /*object*/, ADObject& /*target*/) {}

ADObject ExtSchema::findByZoneUpn(const std::string& /*upn*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}

ADObject ExtSchema::packVORNData4Target(ADObject& computer) { return computer; }
void ExtSchema::loadTargetAttributes(ADObject& /*object*/) {}
void ExtSchema::updateSecDesc4Extension(Binding* /*binding*/, ADObject& /*first*/, ADObject& /*second*/) {}

}  // namespace vorn
