// The schema interface: the shared constants, the factory, the account name
// rules, the zone reads and the base versions of the schema operations.
#include "juvo/base/include/extschema.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "juvo/base/include/guid.h"

namespace vorn {

const std::string SCHEMA_NULL = "NULL";
const std::string SCHEMA_AUTO = "NULL_AUTO";
const std::string SCHEMA_ZAV_GENERIC = "ZAV_GENERIC";
const std::string SCHEMA_ZAV_V1_0 = "Dynamic_Schema_1_0";
const std::string SCHEMA_ZAV_V2_0 = "Dynamic_Schema_2_0";
const std::string SCHEMA_ZAV_V3_0 = "ZAV_RFC_2307";
const std::string SCHEMA_SFU_V3_0 = "SFU_3_0";
const std::string SCHEMA_SFU_V3_0V1 = "SFU_3_0V1";

const std::string ZONE_VERSION2 = "$VornZoneVersion2";
const std::string ZONE_VERSION3 = "$VornZoneVersion3";
const std::string ZONE_VERSION4 = "$VornZoneVersion4";
const std::string ZONE_VERSION5 = "$VornZoneVersion5";
const std::string ZONE_VERSION6 = "$VornZoneVersion6";
const std::string ZONE_VERSION7 = "$VornZoneVersion7";
const std::string ZONE_VERSION9 = "$VornZoneVersion9";
const std::string ZONE_VERSION_ALL = "$VornZoneVersion*";
const std::string COMPUTER_ZONE_VERSION1 = "$VornComputerZoneVersion1";

namespace {

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

// The page size of a new schema: 100 when the key is unset, empty or
// negative; strtol's reading otherwise (text without digits gives 0).
int32_t configuredPageSize() {
  const std::string text = Props()->getProperty(PN::VORND_PAGED_SEARCH_MAX, "");
  if (text.empty()) return 100;
  const int32_t size = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return size < 0 ? 100 : size;
}

}  // namespace

// ---- constants and static operations

const char** ExtSchema::zoneAttrs() {
  static const char* list[] = {AD_DN.c_str(),        AD_NAME.c_str(),        AD_USN_CHANGED.c_str(),
                               AD_CANONICAL_NAME.c_str(), AD_OBJECT_CATEGORY.c_str(), AD_DESCRIPTION.c_str(),
                               AD_DISPLAY_NAME.c_str(), nullptr};
  return list;
}

std::string ExtSchema::zoneTypeName(int code) {
  static const std::map<int, std::string> names = {
      {28, "Classic 2.x Standard Zone"},         {29, "Classic R2 SFU  zone"},
      {30, "Classic 3.x RFC2307 Standard zone"}, {31, "Classic 4.x Standard zone"},
      {32, "Classic 4.x RFC2307 Standard zone"}, {33, "Hierarchical Standard Zone"},
      {34, "Hierarchical  RFC2307 Standard Zone"}, {35, "Hierarchical  Computer Zone"},
      {36, "Hierarchical SFU Zone"}};
  const auto it = names.find(code);
  return it == names.end() ? std::string("Unknown Zone Type") : it->second;
}

int ExtSchema::categoryToObjectType(const std::string& category) {
  static const struct {
    const char* name;
    DSObjectType type;
  } table[] = {{"Person", DSObjectType_User},
               {"Group", DSObjectType_Group},
               {"Computer", DSObjectType_Computer},
               {"LocalUser", DSObjectType_LocalUser},
               {"LocalGroup", DSObjectType_LocalGroup},
               {"NisNetgroup", DSObjectType_Netgroup},
               {"IpProtocol", DSObjectType_Protocol},
               {"oncRpc", DSObjectType_Rpc},
               {"ipHost", DSObjectType_Host},
               {"ieee802Device", DSObjectType_Ether},
               {"ipNetwork", DSObjectType_Net},
               {"nisMailAlias", DSObjectType_Alias},
               {"ipService", DSObjectType_Service},
               {"SolarisAuditUser", DSObjectType_AuUser},
               {"SolarisProfAttr", DSObjectType_ProfAttr},
               {"SolarisExecAttr", DSObjectType_ExecAttr},
               {"BootableDevice", DSObjectType_Bootparams},
               {"IpNetmask", DSObjectType_Netmask},
               {"sunPrinter", DSObjectType_Printer},
               {"SolarisProject", DSObjectType_Project},
               {"SolarisAuthAttr", DSObjectType_AuthAttr},
               {"SolarisUserAttr", DSObjectType_UserAttr},
               {"automount", DSObjectType_Automount},
               {"automountMap", DSObjectType_AutoMap}};
  const std::string lower = toLower(category);
  for (const auto& row : table)
    if (toLower(row.name) == lower) return row.type;
  return DSObjectType_Any;
}

int ExtSchema::zoneFlagMask(DSObjectType type) { return type == DSObjectType_Group ? 1 : 0; }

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

void ExtSchema::squashRoot(ADObject& /*object*/) {}

bool ExtSchema::ignoreUnixName(const std::string& /*name*/, int /*kind*/) { return false; }

ADObject ExtSchema::fetchComputerZone(Binding* /*binding*/, ADObject& /*zone*/) { return none(); }

ExtSchema* ExtSchema::create(const std::string& /*spec*/, const std::string& /*zoneDN*/, int /*zoneLevel*/) {
  return nullptr;
}

// ---- construction

ExtSchema::ExtSchema(const std::string& schemaName, const std::string& zoneDN, int zoneLevel)
    : m_schemaName(schemaName), m_zoneDN(zoneDN), m_zoneLevel(zoneLevel), m_pageSize(configuredPageSize()) {}

ExtSchema::~ExtSchema() {}

// ---- base versions of the simple operations

void ExtSchema::initialize(Binding* /*binding*/) {}
std::string ExtSchema::getSchemaName() { return m_schemaName; }
void ExtSchema::setZoneGuid(const std::string& guid, bool /*forgetZoneDN*/) { m_zoneGuid = guid; }
std::string ExtSchema::zoneGuid() { return m_zoneGuid; }
void ExtSchema::getCategoryAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}
bool ExtSchema::preExtendObject(ADObject& /*target*/, ADObject& /*extension*/) { return true; }

void ExtSchema::applyExtension(ADObject& extension, ADObject& target) {
  loadAttributes(extension, target);
  extension.isValid();
  const std::string guid = guidToHex(extension.guid().data());
  ADAttribute& extended = target[VORN_OBJ_EXTENDED];
  extended += guid;
  extended.sort();
  extended.unique();
  target[VORN_EXTOBJ_USN + guid] = extension.getString(AD_USN_CHANGED, "X");
}

bool ExtSchema::refreshGroupMembers(ADObject& /*group*/) { return false; }
const char** ExtSchema::getEnumerationAttrs(DSObjectType /*type*/) { return nullptr; }
std::string ExtSchema::getEnumerationFilter(DSObjectType /*type*/) { return std::string(); }
Binding* ExtSchema::getExtensionBinding(Binding* offered) { return offered; }
std::string ExtSchema::getGroupMemberAttr() { return "member"; }
void ExtSchema::getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) {}
std::string ExtSchema::getSearchBase(const std::string& /*category*/) { return std::string(); }
int ExtSchema::getSearchReturnMax(int dflt) { return dflt; }
void ExtSchema::getCategoryFromFilter(std::string& /*filter*/, DSObjectType& /*type*/) {}
int ExtSchema::getDomainIndex(const SID& /*sid*/, const std::string& /*domain*/) { return -1; }
bool ExtSchema::supportsUnixObjects() { return true; }
std::string ExtSchema::fetchCramValue(ADObject& /*object*/, const std::string& /*name*/) { return std::string(); }
bool ExtSchema::isCategoryFilter(const std::string& /*filter*/) { return false; }
void ExtSchema::flushScopeMarkers() {}
bool ExtSchema::isObjectAllowed(ADObject& /*object*/, int /*kind*/) { return true; }
bool ExtSchema::supportsLocalAccounts() { return false; }

// ---- zone objects and zone lists

ADObjectList ExtSchema::getZoneList(Binding* /*binding*/, const std::string& /*name*/) { return ADObjectList(); }
ADObject ExtSchema::fetchZoneObject() { return none(); }
ADObject ExtSchema::getZoneObject(Binding* /*binding*/, int* /*cacheOps*/) { return none(); }
ADObject ExtSchema::getParentZoneObject(Binding* /*binding*/, ADObject& /*zone*/, int* /*cacheOps*/) {
  return none();
}

// ---- the zone schemas' attribute lists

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

// ---- enumeration, cache population, extension-object writes and finders

ADObject ExtSchema::fetchTarget(ADObject& /*extension*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return none();
}
void ExtSchema::populateCache(DSObjectType /*type*/, const std::string& /*extra*/) {}
void ExtSchema::startList(SessionData* /*session*/, DSObjectType /*type*/) {}
bool ExtSchema::isListStarted(SessionData* /*session*/, DSObjectType /*type*/) { return false; }
void ExtSchema::doEndList(SessionData* session, DSObjectType type) {
  if (static_cast<unsigned>(type) > 26)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Illegal DSObjectType value in doEndList: %d", static_cast<int>(type));
  session->cursor(type).schemaEnd = true;
}
bool ExtSchema::isListEnded(SessionData* /*session*/, DSObjectType /*type*/) { return false; }
ADObject ExtSchema::nextItem(SessionData* /*session*/, DSObjectType /*type*/) { return none(); }
ADObject ExtSchema::currentItem(SessionData* /*session*/, DSObjectType /*type*/) { return none(); }
VARedarBinding* ExtSchema::getEnumerationBind(int /*index*/) { return nullptr; }
VARedarBinding* ExtSchema::getEnumerationBind(int /*index*/, DSObjectType /*type*/) { return nullptr; }
PagedObjectList ExtSchema::pagedEnumerationSearch(DSObjectType /*type*/, int /*index*/, const std::string& /*extra*/,
                                                  int* /*cacheOps*/, bool /*backgroundRefresh*/) {
  return PagedObjectList();
}
ADObjectList ExtSchema::enumerationSearch(DSObjectType /*type*/, int /*index*/) { return ADObjectList(); }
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
ADObject ExtSchema::findExtByUnixName(const std::string& /*name*/, const std::string& /*category*/,
                                      int* /*cacheOps*/) {
  return none();
}
ADObject ExtSchema::findExtByUnixID(int /*id*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return none();
}
ADObject ExtSchema::findExtByUnixIDOrName(int /*id*/, const std::string& /*name*/, const std::string& /*category*/,
                                          int* /*cacheOps*/) {
  return none();
}
ADObject ExtSchema::findByUPN(const std::string& /*upn*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return none();
}

}  // namespace vorn
