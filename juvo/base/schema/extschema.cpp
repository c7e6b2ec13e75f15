// The schema interface: the shared constants, the factory, the account name
// rules, the zone reads and the base versions of the schema operations.
#include "juvo/base/include/extschema.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include <ldap.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbinding.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

// The exported texts are built before any other static of the library or
// its programs, which may name them in their own initialisers.
#define EXTSCHEMA_TEXTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

const std::string SCHEMA_NULL EXTSCHEMA_TEXTS_FIRST = "NULL";
const std::string SCHEMA_AUTO EXTSCHEMA_TEXTS_FIRST = "NULL_AUTO";
const std::string SCHEMA_ZAV_GENERIC EXTSCHEMA_TEXTS_FIRST = "ZAV_GENERIC";
const std::string SCHEMA_ZAV_V1_0 EXTSCHEMA_TEXTS_FIRST = "Dynamic_Schema_1_0";
const std::string SCHEMA_ZAV_V2_0 EXTSCHEMA_TEXTS_FIRST = "Dynamic_Schema_2_0";
const std::string SCHEMA_ZAV_V3_0 EXTSCHEMA_TEXTS_FIRST = "ZAV_RFC_2307";
const std::string SCHEMA_SFU_V3_0 EXTSCHEMA_TEXTS_FIRST = "SFU_3_0";
const std::string SCHEMA_SFU_V3_0V1 EXTSCHEMA_TEXTS_FIRST = "SFU_3_0V1";

const std::string ZONE_VERSION2 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion2";
const std::string ZONE_VERSION3 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion3";
const std::string ZONE_VERSION4 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion4";
const std::string ZONE_VERSION5 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion5";
const std::string ZONE_VERSION6 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion6";
const std::string ZONE_VERSION7 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion7";
const std::string ZONE_VERSION9 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion9";
const std::string ZONE_VERSION_ALL EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion*";
const std::string COMPUTER_ZONE_VERSION1 EXTSCHEMA_TEXTS_FIRST = "$VornComputerZoneVersion1";

namespace {

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

LoggerPtr logger() { return GetLogger("base.schema"); }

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

namespace {

// The nobody uid or gid of key: its decimal value, -2 when the key is unset,
// empty or has no leading digits (a mistyped value must never become uid
// or gid 0, the identity the rule denies).
int nobodyId(const std::string& key) {
  const std::string text = Props()->getProperty(key, "");
  const char* start = text.c_str();
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  return end == start ? -2 : static_cast<int>(value);
}

// The list holds name byte for byte.
bool listed(const ValueListPtr& list, const std::string& name) {
  return list && std::find(list->begin(), list->end(), name) != list->end();
}

}  // namespace

void ExtSchema::squashRoot(ADObject& object) {
  const std::string rule = toLower(Props()->getProperty(PN::NSS_SQUASH_ROOT, ""));
  if (rule == "false" || rule == "no" || rule == "0") return;
  const std::string category = object.category();
  if (category == AD_USER_CATEGORY) {
    const std::string name = object.getString(VORN_USERNAME, "");
    if (name != "root" && object.getInt(VORN_UID, -1) != 0 && object.getInt(VORN_GID, -1) != 0) return;
    VORN_LOG(logger(), Logger::DEBUG, "Squashed AD user \"%s\" because it name was root or its uid or gid were 0",
             name.c_str());
    object[VORN_UID] = nobodyId(PN::NSS_NOBODY_UID);
    object[VORN_GID] = nobodyId(PN::NSS_NOBODY_GID);
    object[VORN_USERNAME] = Props()->getProperty(PN::NSS_NOBODY_USER, "nobody");
  } else if (category == AD_GROUP_CATEGORY) {
    const std::string name = object.getString(VORN_GROUPNAME, "");
    if (object.getInt(VORN_GID, -1) != 0 && name != "root" && name != "wheel") return;
    object[VORN_GID] = nobodyId(PN::NSS_NOBODY_GID);
    object[VORN_GROUPNAME] = Props()->getProperty(PN::NSS_NOBODY_GROUP, "nobody");
  }
}

bool ExtSchema::ignoreUnixName(const std::string& name, int kind) {
  // The ignore lists are the host's: they apply only where the agent works
  // with the machine's credentials.
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr || !agent->hasMachineCredentials()) return false;
  ValueListPtr nss;
  ValueListPtr pam;
  if (kind == DSObjectType_User) {
    nss = Props()->getValueList(PN::NSS_USER_IGNORE, "file:/etc/morvex/user.ignore");
    pam = Props()->getValueList(PN::PAM_IGNORE_USERS, "file:/etc/morvex/user.ignore");
  } else if (kind == DSObjectType_Group) {
    nss = Props()->getValueList(PN::NSS_GROUP_IGNORE, "file:/etc/morvex/group.ignore");
  } else {
    return false;
  }
  const char* what = kind == DSObjectType_User ? "user" : "group";
  if (listed(nss, name)) {
    VORN_LOG(logger(), Logger::DEBUG, "ExtSchema: NSS ignoring %s '%s'", what, name.c_str());
    return true;
  }
  if (listed(pam, name)) {
    VORN_LOG(logger(), Logger::DEBUG, "ExtSchema: PAM ignoring %s '%s'", what, name.c_str());
    return true;
  }
  return false;
}

ADObject ExtSchema::fetchComputerZone(Binding* binding, ADObject& zone) {
  const std::string host = loadSettingWithDefault(SETTING_HOST_NAME, "", false);
  if (host.empty()) return none();
  try {
    return binding->fetch("CN=" + host + ":zone,CN=Computers," + zone.dn(), zoneAttrs(), AD_ALL_OBJECTS, false);
  } catch (const VORNException& e) {
    if (e.rc() == LDAP_NO_SUCH_OBJECT) return none();
    throw;
  }
}

namespace {

// A schema specification: a name, and the zone version after a colon (0
// without one, strtol's reading otherwise).
struct SchemaSpec {
  std::string name;
  int version;
};

SchemaSpec splitSpec(const std::string& spec) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return {spec, 0};
  return {spec.substr(0, colon), static_cast<int>(std::strtol(spec.c_str() + colon + 1, nullptr, 10))};
}

}  // namespace

// The schema classes come with the zone schema and the derived schemas;
// until a class is in, its name builds nothing and the level stays without
// a schema, as a "Dynamic_Schema_1_0" level does.
ExtSchema* ExtSchema::create(const std::string& spec, const std::string& /*zoneDN*/, int /*zoneLevel*/) {
  if (spec == SCHEMA_NULL || spec == SCHEMA_AUTO || spec == SCHEMA_ZAV_GENERIC) return nullptr;
  const SchemaSpec parts = splitSpec(spec);
  if (parts.name == SCHEMA_ZAV_V1_0) return nullptr;
  if (parts.name == SCHEMA_ZAV_V2_0 || parts.name == SCHEMA_ZAV_V3_0) return nullptr;
  if (parts.name == SCHEMA_SFU_V3_0 || parts.name == SCHEMA_SFU_V3_0V1) return nullptr;
  VORN_THROW(BadDataException, -1,
             "Unknown schema \"%s\".  Check your morvex.conf file.\nPossible schema values are\n\t%s\n\t%s\n",
             spec.c_str(), SCHEMA_ZAV_V2_0.c_str(), SCHEMA_ZAV_V3_0.c_str());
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
bool ExtSchema::isCategoryFilter(const std::string& filter) {
  if (filter.empty() || filter[0] != '(') return false;
  const std::string lower = toLower(filter);
  if (lower.find("objectclass") == std::string::npos && lower.find("objectcategory") == std::string::npos)
    return false;
  const size_t equals = filter.find('=');
  if (equals == std::string::npos) return false;
  if (ObjectHelper::getCategory(filter).empty()) return false;
  const size_t close = filter.find(')', equals);
  return close != std::string::npos && filter.find(')', close + 1) == std::string::npos;
}
void ExtSchema::flushScopeMarkers() {}
bool ExtSchema::isObjectAllowed(ADObject& /*object*/, int /*kind*/) { return true; }
bool ExtSchema::supportsLocalAccounts() { return false; }

// ---- zone objects and zone lists

namespace {

// The extension type that selects the zone attribute map.
const int ZONE_EXT_TYPE = 26;

// The marker prefix every zone version marker begins with.
std::string zoneMarkerPrefix() { return ZONE_VERSION_ALL.substr(0, ZONE_VERSION_ALL.size() - 1); }

// A domain-controller binding to domain with the credentials, context and
// site of source.
ADBinding* bindingTo(const std::string& domain, ADBind* source) {
  return new ADBinding(domain, source->getCCacheName(), source->getKerberosContext(), false, "", source->getSite(),
                       false, false);
}

// Marks zone as a zone object while schema's applyExtension loads its
// settings into it and records it as its own extension.
void extendZone(ExtSchema& schema, ADObject& zone) {
  zone[VORN_EXT_FILTER] = ZONE_EXT_TYPE;
  schema.applyExtension(zone, zone);
  zone.erase(VORN_EXT_FILTER);
}

}  // namespace

ADObject ExtSchema::getZoneObject(Binding* binding, int* cacheOps) {
  unsigned char guid[Guid::SIZE];
  guidFromString(m_zoneGuid, guid);
  const std::string dn = guidToExtendedDN(guid);
  VARedarBinding* caching = dynamic_cast<VARedarBinding*>(binding);
  ADObject zone = none();
  try {
    zone = caching != nullptr ? caching->fetch(dn, zoneAttrs(), AD_ALL_OBJECTS, cacheOps)
                              : binding->fetch(dn, zoneAttrs(), AD_ALL_OBJECTS, false);
  } catch (const VORNException& e) {
    // A plain binding reports a missing zone as "no such object"; the
    // caching one answers it with an empty object. Both are a zone not found.
    if (e.rc() != LDAP_NO_SUCH_OBJECT) throw;
  }
  if (!zone.isNull()) {
    extendZone(*this, zone);
    return zone;
  }
  VORN_LOG(logger(), Logger::ERROR, "Can't find my zone object (%s). Don't know what to do.", m_zoneGuid.c_str());
  VORN_THROW(NotFoundException, 0, "Zone %s not found", m_zoneGuid.c_str());
}

ADObject ExtSchema::fetchZoneObject() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return none();
  VARedarBinding* binding = dynamic_cast<VARedarBinding*>(getExtensionBinding(agent->dcBinding));
  // An agent without a caching binding has nothing to read the zone with.
  if (binding == nullptr) return none();
  int cacheOps = CACHE_OPS_7;
  return getZoneObject(binding, &cacheOps);
}

ADObject ExtSchema::getParentZoneObject(Binding* binding, ADObject& zone, int* cacheOps) {
  if (!zone.attributeExists(VORN_PARENT_LINK)) return none();
  const std::string link = zone.getString(VORN_PARENT_LINK, "");
  const size_t at = link.find('@');
  if (at == std::string::npos) return none();
  std::unique_ptr<ADBinding> temporary;
  try {
    unsigned char bytes[Guid::SIZE];
    guidFromString(link.substr(0, at), bytes);
    const std::string domain = link.substr(at + 1);
    ADObject parent = none();
    if (ADAgent* agent = getADAgent(false, true)) {
      parent = agent->find(Guid(bytes), zoneAttrs(), cacheOps);
    } else {
      Binding* chosen = binding;
      ADBind* ad = dynamic_cast<ADBind*>(binding);
      if (ad != nullptr && (ad->isGC() || ad->getDomain() != toUpper(domain))) {
        VORN_LOG(logger(), Logger::DEBUG, "Creating new ADBinding to domain %s to search for parent object.",
                 domain.c_str());
        temporary.reset(bindingTo(domain, ad));
        chosen = temporary.get();
      }
      parent = chosen->fetch(guidToExtendedDN(bytes), zoneAttrs(), AD_ALL_OBJECTS, false);
      loadAttributes(parent, parent);
    }
    if (parent != static_cast<const ADObjectImpl*>(nullptr) &&
        parent.getString(AD_DISPLAY_NAME, "").compare(0, zoneMarkerPrefix().size(), zoneMarkerPrefix()) == 0)
      return parent;
    return none();
  } catch (const VORNException&) {
    VORN_LOG(logger(), Logger::DEBUG, "Can't fetch parent zone %s, skipped.", link.c_str());
    return none();
  }
}

ADObjectList ExtSchema::getZoneList(Binding* binding, const std::string& name) {
  std::string filter = "(&(|(objectCategory=" + AD_CONTAINER_CATEGORY + ")(objectCategory=OrganizationalUnit))(|";
  for (const std::string& marker : m_zoneMarkers) filter += "(" + AD_DISPLAY_NAME + "=" + marker + ")";
  if (!name.empty()) filter += ")(" + AD_NAME + "=" + DN::escapeLdapFilterValue(name);
  filter += "))";
  ADBind* ad = dynamic_cast<ADBind*>(binding);
  const bool gc = ad != nullptr && ad->isGC();
  PagedObjectList pages = binding->pagedSearch(m_pageSize, filter, "", gc ? ObjectHelper::dnOnlyAttrs() : zoneAttrs(),
                                               false);
  ADObjectList zones(true);
  if (!pages || pages->objects.isNull() || pages->objects.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "There are no zones");
    return zones;
  }
  std::unique_ptr<ADBinding> domainBinding;  // of the last catalog entry's domain
  for (;;) {
    for (ADObject& entry : pages->objects) {
      try {
        ADObject zone = entry;
        if (gc) {
          const std::string domain = DN::DNToDomain(entry.dn());
          if (!domainBinding || domainBinding->getDomain() != domain) domainBinding.reset(bindingTo(domain, ad));
          zone = domainBinding->fetch(entry.dn(), zoneAttrs(), AD_ALL_OBJECTS, false);
        }
        extendZone(*this, zone);
        zone.isValid();
        zone[VORN_ZONE_GUID] = guidToHex(zone.guid().data());
        zones.insert(zones.end(), zone);
        VORN_LOG(logger(), Logger::DEBUG, "found %s %s guid %s", zone.getString(AD_DISPLAY_NAME, "").c_str(),
                 zone.dn().c_str(), guidToString(zone.guid().data()).c_str());
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::WARN, "Couldn't fetch zone %s (%s).  Skipping...", entry.getString(AD_DN, "").c_str(),
                 e.what());
      }
    }
    if (pages->lastPage) break;
    binding->doPagedSearch(pages, m_pageSize);
  }
  return zones;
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
