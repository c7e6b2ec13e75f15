// The zone schema: its data model, keywords and attribute maps, the filters
// and categories, the search transform and attribute loading, extension
// objects, crammed values, and the zone lookup.
#include "juvo/base/include/zavschema.h"

#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/strutil.h"

// The exported texts are built before any other static of the library or
// its programs, which may name them in their own initialisers.
#define ZAVSCHEMA_TEXTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

const std::string COMPUTER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornComputerVersion";
const std::string USER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornUserVersion";
const std::string GROUP_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornGroupVersion";
const std::string LOCAL_USER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornLocalUserVersion";
const std::string LOCAL_GROUP_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornLocalGroupVersion";

const std::string USERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Users,";
const std::string GROUPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Groups,";
const std::string COMPUTERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Computers,";
const std::string LOCAL_USERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=LocalUsers,";
const std::string LOCAL_GROUPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=LocalGroups,";
const std::string NISMAPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=NisMaps,";
const std::string NIS_MAP_CONTAINER_RDNS[17] ZAVSCHEMA_TEXTS_FIRST = {
    "CN=netgroup,CN=NisMaps,",   "CN=protocols,CN=NisMaps,", "CN=rpc,CN=NisMaps,",
    "CN=hosts,CN=NisMaps,",      "CN=ethers,CN=NisMaps,",    "CN=networks,CN=NisMaps,",
    "CN=aliases,CN=NisMaps,",    "CN=services,CN=NisMaps,",  "CN=audit_user,CN=NisMaps,",
    "CN=prof_attr,CN=NisMaps,",  "CN=exec_attr,CN=NisMaps,", "CN=auth_attr,CN=NisMaps,",
    "CN=user_attr,CN=NisMaps,",  "CN=bootparams,CN=NisMaps,", "CN=netmasks,CN=NisMaps,",
    "CN=printers,CN=NisMaps,",   "CN=project,CN=NisMaps,"};

const std::string WHITESPACE_CHARS ZAVSCHEMA_TEXTS_FIRST = " \t";
const std::string COLON ZAVSCHEMA_TEXTS_FIRST = ":";
const std::string SPACE ZAVSCHEMA_TEXTS_FIRST = " ";
const std::string SLASH ZAVSCHEMA_TEXTS_FIRST = "/";
const std::string COMMA ZAVSCHEMA_TEXTS_FIRST = ",";
const std::string BAR ZAVSCHEMA_TEXTS_FIRST = "|";

const std::string UNIX_ENABLED_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "unix_enabled";
const std::string PARENT_LINK_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "parentLink";
const std::string UPN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "upn";
const std::string FOREIGN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "foreign";
const std::string HOME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "home";
const std::string SHELL_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "shell";
const std::string UID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "uid";
const std::string GID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "gid";
const std::string ALT_PASSWORD_HASH_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "altPasswordHash";
const std::string LOGIN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "login";
const std::string GECOS_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "gecos";
const std::string REQUIRED_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "required";
const std::string CPUS_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "cpus";
const std::string AGENT_VERSION_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "agentVersion";
const std::string WORKFLOW_VERSION_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "workflowVersion";
const std::string PREFERRED_SITE_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "PreferredSite";
const std::string SUBNET_SITE_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "SubnetSite";
const std::string JOIN_TIME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "JoinTime";
const std::string CURRENT_DC_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "CurrentDC";
const std::string CURRENT_CONNECTOR_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "CurrentConnector";
const std::string KELVARD_PROCESS_ELAPSE_TIME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "KelvardProcessElapseTime";
const std::string COMPUTER_UP_TIME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "ComputerUpTime";
const std::string DC_UPDATE_TIME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "DCUpdateTime";
const std::string CONNECTOR_UPDATE_TIME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "ConnectorUpdateTime";
const std::string SCHEMA_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "schema";
const std::string NIS_DOMAIN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "nisdomain";
const std::string PWSYNC_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "pwsync";
const std::string UID_NEXT_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "uidnext";
const std::string GID_NEXT_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "gidnext";
const std::string DEFAULT_SHELL_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "defaultshell";
const std::string DEFAULT_HOME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "defaulthome";
const std::string DEFAULT_GID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "defaultgid";
const std::string GROUP_MEMBERSHIP_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "groupmembership";
const std::string MASTER_DC_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "masterdc";
const std::string BLOCK_PARENT_ZGROUP_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "block.parent.zgroup";
const std::string CLOUD_URL_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "cloudurl";
const std::string TENANT_ID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "tenantid";
const std::string PROFILE_FLAG_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "profileflag";
const std::string MEMBER_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "member";
const std::string SID2ID_DOMAIN_MAP_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "sid2iddomainmap";

namespace {

LoggerPtr zavLogger() { return GetLogger("base.schema.zav"); }

}  // namespace

// ---- construction

namespace {

// The extension type of a category name (whole, with letter case), 0 for
// none.
int extTypeOfCategory(const std::string& category) {
  static const std::map<std::string, int>* types = new std::map<std::string, int>{
      {AD_USER_CATEGORY, EXT_USER},
      {AD_COMPUTER_CATEGORY, EXT_COMPUTER},
      {AD_GROUP_CATEGORY, EXT_GROUP},
      {AD_LOCAL_USER_CATEGORY, EXT_LOCAL_USER},
      {AD_LOCAL_GROUP_CATEGORY, EXT_LOCAL_GROUP},
      {AD_NETGROUP_CATEGORY, EXT_NETGROUP},
      {AD_PROTOCOL_CATEGORY, EXT_PROTOCOL},
      {AD_RPC_CATEGORY, EXT_RPC},
      {AD_HOST_CATEGORY, EXT_HOST},
      {AD_ALIAS_CATEGORY, EXT_ALIAS},
      {AD_SERVICE_CATEGORY, EXT_SERVICE},
      {AD_ETHER_CATEGORY, EXT_ETHER},
      {AD_NET_CATEGORY, EXT_NETWORK},
      {AD_NETMASK_CATEGORY, EXT_NETMASK},
      {AD_PROJECT_CATEGORY, EXT_PROJECT},
      {AD_BOOTPARAMS_CATEGORY, EXT_BOOTPARAMS},
      {AD_PRINTER_CATEGORY, EXT_PRINTER},
      {AD_AUTH_ATTR_CATEGORY, EXT_AUTH_ATTR},
      {AD_PROF_ATTR_CATEGORY, EXT_PROF_ATTR},
      {AD_USER_ATTR_CATEGORY, EXT_USER_ATTR},
      {AD_EXEC_ATTR_CATEGORY, EXT_EXEC_ATTR},
      {AD_AUUSER_CATEGORY, EXT_AUDIT_USER},
      {AD_AUTOMOUNT_CATEGORY, EXT_AUTOMOUNT},
      {AD_AUTO_MAP_CATEGORY, EXT_AUTOMOUNT_MAP},
  };
  auto it = types->find(category);
  return it == types->end() ? EXT_UNKNOWN : it->second;
}

// The zone type code of a zone marker (whole), 0 for none.
int extTypeOfZoneMarker(const std::string& marker) {
  static const std::map<std::string, int>* types = new std::map<std::string, int>{
      {ZONE_VERSION2, EXT_ZONE_V2}, {ZONE_VERSION3, EXT_ZONE_V3},
      {ZONE_VERSION4, EXT_ZONE_V4}, {ZONE_VERSION5, EXT_ZONE_V5},
      {ZONE_VERSION6, EXT_ZONE_V6}, {ZONE_VERSION7, EXT_ZONE_V7},
      {COMPUTER_ZONE_VERSION1, EXT_COMPUTER_ZONE_V1}, {ZONE_VERSION9, EXT_ZONE_V9},
  };
  auto it = types->find(marker);
  return it == types->end() ? EXT_UNKNOWN : it->second;
}

// Find-or-insert and assignment: a later entry for a key replaces an earlier
// one.
void put(SchemaAttrMap& map, const std::string& key, const std::string& source, bool crammed,
         bool multiValued = false, bool fromTarget = false, schemaAttrSeparator* separator = nullptr) {
  map[key] = schemaAttrMapping(source, crammed, multiValued, fromTarget, separator);
}

// The entries of an extended-attribute table: for each attribute name (in
// the table's key order), the first keyword that feeds it. add receives the
// internal name, its entry and the table entry.
template <typename Add>
void putExtendedAttributes(const ExtendedAttributeTable& table, Add add) {
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.second.vornName);
  for (const std::string& name : names) {
    std::string keyword;
    for (const auto& row : table) {
      if (row.second.vornName == name) {
        keyword = row.first;
        break;
      }
    }
    const ExtendedAttribute& entry = table.lookupExtendedAttribute(keyword);
    add(name, schemaAttrMapping(keyword, true, entry.multiValued, false, nullptr), entry);
  }
}

}  // namespace

ZAVSchema::ZAVSchema(int zoneVersion, const std::string& schemaName, const std::string& zoneDN, int zoneLevel)
    : ExtSchema(schemaName, zoneDN, zoneLevel),
      m_extBinding(nullptr),
      m_ownsExtBinding(false),
      m_v2Zone(false),
      m_extensionAttrs(nullptr),
      m_zoneFlags(0) {
  if (zoneVersion <= 5) {
    m_computerMarker = COMPUTER_VERSION_PREFIX + "2";
    m_userMarker = USER_VERSION_PREFIX + "2";
    m_groupMarker = GROUP_VERSION_PREFIX + "2";
  } else {
    m_computerMarker = COMPUTER_VERSION_PREFIX + "3";
    m_userMarker = USER_VERSION_PREFIX + "4";
    m_groupMarker = GROUP_VERSION_PREFIX + "4";
  }
  m_netgroupMarker = NETGROUP_VERSION;
  m_protocolMarker = PROTOCOL_VERSION;
  m_rpcMarker = RPC_VERSION;
  m_hostMarker = HOST_VERSION;
  m_etherMarker = ETHER_VERSION;
  m_networkMarker = NET_VERSION;
  m_aliasMarker = ALIAS_VERSION;
  m_serviceMarker = SERVICE_VERSION;
  m_auditUserMarker = AUUSER_VERSION;
  m_profAttrMarker = PROFATTR_VERSION;
  m_execAttrMarker = EXECATTR_VERSION;
  m_authAttrMarker = AUTHATTR_VERSION;
  m_userAttrMarker = USERATTR_VERSION;
  m_bootparamsMarker = BOOTPARAMS_VERSION;
  m_printerMarker = PRINTER_VERSION;
  m_projectMarker = PROJECT_VERSION;
  m_netmaskMarker = NETMASK_VERSION;
  m_automountMarker = AUTOMOUNT_VERSION;
  m_automountMapMarker = AUTOMOUNT_MAP_VERSION;
  m_zoneMarkers.push_back(ZONE_VERSION2);
  m_zoneMarkers.push_back(ZONE_VERSION4);
  m_zoneMarkers.push_back(ZONE_VERSION6);
  m_extensionAttrs = extensionAttrs();
  fillAttributeMaps(zoneVersion);
}

ZAVSchema::~ZAVSchema() {
  if (m_ownsExtBinding && m_extBinding != nullptr) delete m_extBinding;
}

void ZAVSchema::fillAttributeMaps(int zoneVersion) {
  const bool loginNames = zoneVersion >= 6;

  put(m_userAttributes, VORN_SHELL_ENABLED, UNIX_ENABLED_KEYWORD, true);
  put(m_userAttributes, VORN_PARENT_LINK, PARENT_LINK_KEYWORD, true);
  put(m_userAttributes, VORN_ALT_KEY, ALTGUID_ATTR, true);
  put(m_userAttributes, VORN_UPN, UPN_KEYWORD, true);
  put(m_userAttributes, VORN_IS_FOREIGN, FOREIGN_KEYWORD, true);
  auto addUser = [this](const std::string& name, const schemaAttrMapping& entry, const ExtendedAttribute& row) {
    m_localUserAttributes[name] = entry;
    if (!row.localOnly) m_userAttributes[name] = entry;
  };
  putExtendedAttributes(AixUserExtendedAttributes::Instance(), addUser);
  putExtendedAttributes(HpuxUserExtendedAttributes::Instance(), addUser);
  put(m_userAttributes, VORN_HOMEDIR, HOME_KEYWORD, true);
  put(m_userAttributes, VORN_SHELL, SHELL_KEYWORD, true);
  put(m_userAttributes, VORN_UID, UID_KEYWORD, true);
  put(m_userAttributes, VORN_GID, GID_KEYWORD, true);
  put(m_userAttributes, VORN_ALT_PWHASH, ALT_PASSWORD_HASH_KEYWORD, true);
  put(m_userAttributes, VORN_USERNAME, loginNames ? LOGIN_KEYWORD : AD_CN, loginNames);
  put(m_userAttributes, VORN_GECOS, GECOS_KEYWORD, true);

  put(m_groupAttributes, VORN_PARENT_LINK, PARENT_LINK_KEYWORD, true);
  put(m_groupAttributes, VORN_GID, GID_KEYWORD, true);
  put(m_groupAttributes, VORN_REQUIRED, REQUIRED_KEYWORD, true);
  put(m_groupAttributes, VORN_GROUPNAME, loginNames ? LOGIN_KEYWORD : AD_CN, loginNames);
  const LoggerPtr logger = zavLogger();
  putExtendedAttributes(AixGroupExtendedAttributes::Instance(),
                        [this, &logger](const std::string& name, const schemaAttrMapping& entry,
                                        const ExtendedAttribute& /*row*/) {
                          VORN_LOG(logger, Logger::TRACE, "zavSchema: add m_groupAttributes[%s] = %s",
                                   name.c_str(), entry.m_name.c_str());
                          m_groupAttributes[name] = entry;
                          m_localGroupAttributes[name] = entry;
                        });

  put(m_computerAttributes, VORN_COMP_ENABLED, UNIX_ENABLED_KEYWORD, true);
  put(m_computerAttributes, VORN_CPU, CPUS_KEYWORD, true);
  put(m_computerAttributes, VORN_PARENT_LINK, PARENT_LINK_KEYWORD, true);
  put(m_computerAttributes, VORN_VERSION, AGENT_VERSION_KEYWORD, true);
  put(m_computerAttributes, VORN_WORKFLOW, WORKFLOW_VERSION_KEYWORD, true);
  put(m_computerAttributes, VORN_PREFERRED_SITE, PREFERRED_SITE_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_SUBNET_SITE, SUBNET_SITE_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_JOIN_TIME, JOIN_TIME_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_CURRENT_DC, CURRENT_DC_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_CURRENT_CONNECTOR, CURRENT_CONNECTOR_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_KELVARD_PROCESS_ELAPSE_TIME, KELVARD_PROCESS_ELAPSE_TIME_KEYWORD, true, false,
      true);
  put(m_computerAttributes, VORN_COMPUTER_UP_TIME, COMPUTER_UP_TIME_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_DC_UPDATE_TIME, DC_UPDATE_TIME_KEYWORD, true, false, true);
  put(m_computerAttributes, VORN_CONNECTOR_UPDATE_TIME, CONNECTOR_UPDATE_TIME_KEYWORD, true, false, true);

  put(m_zoneAttributes, VORN_ZONE_SCHEMA, SCHEMA_KEYWORD, true);
  put(m_zoneAttributes, VORN_ZONE_SFU, NIS_DOMAIN_KEYWORD, true);
  put(m_zoneAttributes, VORN_ZONE_NAME, AD_NAME, false);
  put(m_zoneAttributes, VORN_ZONE_PWSYNC, PWSYNC_KEYWORD, true);
  put(m_zoneAttributes, VORN_UIDNEXT, UID_NEXT_KEYWORD, true);
  put(m_zoneAttributes, VORN_GIDNEXT, GID_NEXT_KEYWORD, true);
  put(m_zoneAttributes, VORN_DEFAULT_SHELL, DEFAULT_SHELL_KEYWORD, true);
  put(m_zoneAttributes, VORN_DEFAULT_HOME, DEFAULT_HOME_KEYWORD, true);
  put(m_zoneAttributes, VORN_DEFAULT_GID, DEFAULT_GID_KEYWORD, true);
  put(m_zoneAttributes, VORN_PRIMARY_GROUP_MEMBERSHIP, GROUP_MEMBERSHIP_KEYWORD, true);
  put(m_zoneAttributes, VORN_MASTERDC, MASTER_DC_KEYWORD, true);
  put(m_zoneAttributes, VORN_BLOCK_GRP_INHERITANCE, BLOCK_PARENT_ZGROUP_KEYWORD, true);
  put(m_zoneAttributes, VORN_PARENT_LINK, PARENT_LINK_KEYWORD, true);
  put(m_zoneAttributes, VORN_ZONE_CLOUD_URL, CLOUD_URL_KEYWORD, true);
  put(m_zoneAttributes, VORN_ZONE_TENANT_ID, TENANT_ID_KEYWORD, true);

  put(m_localUserAttributes, VORN_USERNAME, LOGIN_KEYWORD, true);
  put(m_localUserAttributes, VORN_UID, UID_KEYWORD, true);
  put(m_localUserAttributes, VORN_GID, GID_KEYWORD, true);
  put(m_localUserAttributes, VORN_HOMEDIR, HOME_KEYWORD, true);
  put(m_localUserAttributes, VORN_SHELL, SHELL_KEYWORD, true);
  put(m_localUserAttributes, VORN_GECOS, GECOS_KEYWORD, true);
  put(m_localUserAttributes, VORN_LOCAL_ACCOUNT_STATE, PROFILE_FLAG_KEYWORD, true);

  put(m_localGroupAttributes, VORN_GROUPNAME, LOGIN_KEYWORD, true);
  put(m_localGroupAttributes, VORN_GID, GID_KEYWORD, true);
  put(m_localGroupAttributes, VORN_GROUP_MEMBERS, MEMBER_KEYWORD, true, true, false,
      new schemaAttrSeparator(COMMA, false));
  put(m_localGroupAttributes, VORN_LOCAL_ACCOUNT_STATE, PROFILE_FLAG_KEYWORD, true);

  put(m_netgroupAttributes, VORN_NETGROUP_NAME, AD_DESCRIPTION, false);
  put(m_protocolAttributes, VORN_PROTOCOL_NAME, AD_DESCRIPTION, false);
  put(m_rpcAttributes, VORN_RPC_NAME, AD_DESCRIPTION, false);
  put(m_hostAttributes, VORN_HOST_IPADDR, AD_DESCRIPTION, false);
  put(m_etherAttributes, VORN_ETHER_NAME, AD_DESCRIPTION, false);
  put(m_networkAttributes, VORN_NET_NAME, AD_DESCRIPTION, false);
  put(m_aliasAttributes, VORN_ALIAS_NAME, AD_DESCRIPTION, false);
  put(m_serviceAttributes, VORN_SERVICE_NAME, AD_DESCRIPTION, false);
  put(m_auditUserAttributes, VORN_AUUSER_NAME, AD_DESCRIPTION, false);
  put(m_profAttrAttributes, VORN_PROF_ATTR_NAME, AD_DESCRIPTION, false);
  put(m_execAttrAttributes, VORN_EXEC_ATTR_NAME, AD_DESCRIPTION, false);
  put(m_authAttrAttributes, VORN_AUTH_ATTR_NAME, AD_DESCRIPTION, false);
  put(m_userAttrAttributes, VORN_USER_ATTR_NAME, AD_DESCRIPTION, false);
  put(m_bootparamsAttributes, VORN_BOOTPARAMS_NAME, AD_DESCRIPTION, false);
  put(m_netmaskAttributes, VORN_NETMASK_NAME, AD_DESCRIPTION, false);
  put(m_printerAttributes, VORN_PRINTER_NAME, AD_DESCRIPTION, false);
  put(m_projectAttributes, VORN_PROJECT_NAME, AD_DESCRIPTION, false);

  put(m_automountAttributes, VORN_AUTO_KEY, AD_DESCRIPTION, false);
  put(m_automountAttributes, VORN_AUTO_INFO, AD_ADM_DESCRIPTION, false);
  put(m_automountAttributes, VORN_AUTO_COMMENT, AD_WWW_HOME_PAGE, false);
  put(m_automountMapAttributes, VORN_AUTO_MAPNAME, AD_CN, false);
}

// ---- extension types and attribute maps

int ZAVSchema::getExtType(ADObject& object) {
  const std::string category = object.category();
  int code = extTypeOfCategory(category);
  if (code == EXT_UNKNOWN) {
    const std::string displayName = object.getString(AD_DISPLAY_NAME, "");
    if (startsWith(displayName, USER_VERSION_PREFIX)) {
      code = EXT_USER;
    } else if (startsWith(displayName, GROUP_VERSION_PREFIX)) {
      code = EXT_GROUP;
    } else if (startsWith(displayName, COMPUTER_VERSION_PREFIX)) {
      code = EXT_COMPUTER;
    } else {
      code = extTypeOfZoneMarker(displayName);
    }
  }
  VORN_LOG(zavLogger(), Logger::DEBUG, "get ext type %d for %s", code, object.getString(AD_DN, "").c_str());
  return code;
}

SchemaAttrMap& ZAVSchema::getExtAttrMap(ADObject& object, int type) {
  int code = 0;
  if (!object.isNull()) code = object.getInt(VORN_EXT_FILTER, 0);
  if (code == 0) code = type != 0 ? type : getExtType(object);
  switch (code) {
    case EXT_USER: return m_userAttributes;
    case EXT_COMPUTER: return m_computerAttributes;
    case EXT_GROUP: return m_groupAttributes;
    case EXT_LOCAL_USER: return m_localUserAttributes;
    case EXT_LOCAL_GROUP: return m_localGroupAttributes;
    case EXT_NETGROUP: return m_netgroupAttributes;
    case EXT_PROTOCOL: return m_protocolAttributes;
    case EXT_RPC: return m_rpcAttributes;
    case EXT_HOST: return m_hostAttributes;
    case EXT_ALIAS: return m_aliasAttributes;
    case EXT_SERVICE: return m_serviceAttributes;
    case EXT_ETHER: return m_etherAttributes;
    case EXT_NETWORK: return m_networkAttributes;
    case EXT_NETMASK: return m_netmaskAttributes;
    case EXT_PROJECT: return m_projectAttributes;
    case EXT_BOOTPARAMS: return m_bootparamsAttributes;
    case EXT_PRINTER: return m_printerAttributes;
    case EXT_AUTH_ATTR: return m_authAttrAttributes;
    case EXT_PROF_ATTR: return m_profAttrAttributes;
    case EXT_USER_ATTR: return m_userAttrAttributes;
    case EXT_EXEC_ATTR: return m_execAttrAttributes;
    case EXT_AUDIT_USER: return m_auditUserAttributes;
    case EXT_AUTOMOUNT: return m_automountAttributes;
    case EXT_AUTOMOUNT_MAP: return m_automountMapAttributes;
    default: break;
  }
  if (code > EXT_AUTOMOUNT_MAP) return m_zoneAttributes;
  VORN_THROW(BadDataException, -1, "Bad extension type for extension attribute map: %s",
             object.isNull() ? "" : object.category().c_str());
}

// ---- simple answers of the zone schema

bool ZAVSchema::hasSeparateExtensions() { return true; }
bool ZAVSchema::supportsLocalAccounts() { return true; }
void ZAVSchema::setZoneFlag(int bits) { m_zoneFlags |= bits; }

ADObject ZAVSchema::findByFilter(const std::string& filter, const std::string& category, int* cacheOps) {
  ADObject extension = findExtByFilter(filter, category, cacheOps);
  if (!extension.isNull()) return fetchTarget(extension, category, cacheOps);
  return extension;
}

// NIS map look-ups: nothing is found until the map parsers are wired in.
ADObject ZAVSchema::findByNssValue(const std::string& /*attribute*/, const std::string& /*value*/,
                                   const std::string& /*category*/, int* /*cacheOps*/, bool /*caseSensitive*/) {
  return ADObject();
}

ADObject ZAVSchema::findByNssValueWithFilter(const std::string& /*attribute*/, const std::string& /*value*/,
                                             const std::string& /*filter*/, const std::string& /*category*/,
                                             int* /*cacheOps*/, bool /*caseSensitive*/) {
  return ADObject();
}

ADObjectList ZAVSchema::findByNssKeyValue(const std::string& /*key*/,
                                          const std::map<std::string, std::string>& /*pairs*/,
                                          const std::string& /*category*/, int* /*cacheOps*/,
                                          bool /*caseSensitive*/) {
  return ADObjectList();
}

std::string ZAVSchema::findByNssKeyValueFilter(const std::string& /*key*/,
                                               const std::map<std::string, std::string>& /*pairs*/,
                                               const std::string& /*category*/, bool /*caseSensitive*/) {
  return std::string();
}

// ---- the generic zone schema

ZAVSchemaGeneric::ZAVSchemaGeneric() : ZAVSchema(0, SCHEMA_ZAV_GENERIC, std::string(), 0) {
  m_zoneMarkers.push_back(ZONE_VERSION_ALL);
}

ADObjectList ZAVSchemaGeneric::getZoneList(Binding* binding, const std::string& name) {
  return ExtSchema::getZoneList(binding, name);
}

// ---- filters

void ZAVSchema::setZoneGuid(const std::string& guid, bool /*forgetZoneDN*/) { m_zoneGuid = guid; }
void ZAVSchema::getCategoryAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}
ADObject ZAVSchema::packVORNData4Target(ADObject& /*source*/) { return ADObject(); }
const char** ZAVSchema::getEnumerationAttrs(DSObjectType /*type*/) { return m_extensionAttrs; }
std::string ZAVSchema::getEnumerationBase(DSObjectType /*type*/, int /*index*/) { return std::string(); }
std::string ZAVSchema::getEnumerationFilter(DSObjectType /*type*/) { return std::string(); }
ADObject ZAVSchema::getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) {
  return fetchTarget(object, category, cacheOps);
}
std::string ZAVSchema::getUnixIdFilter(int32_t /*id*/, const std::string& /*category*/, int /*extra*/) {
  return std::string();
}
std::string ZAVSchema::getUnixNameFilter(const std::string& /*name*/, const std::string& /*category*/,
                                         int /*extra*/) {
  return std::string();
}
std::string ZAVSchema::getUpnFilter(const std::string& /*upn*/, const std::string& /*category*/, int /*extra*/) {
  return std::string();
}
std::string ZAVSchema::getNssValueFilter(const std::string& /*attribute*/, const std::string& /*value*/,
                                         const std::string& /*category*/, int /*extra*/) {
  return std::string();
}
ADObjectList ZAVSchema::getZoneList(Binding* binding, const std::string& name) {
  return ExtSchema::getZoneList(binding, name);
}
void ZAVSchema::setExtensionsApplied(ADObject& /*object*/) {}
bool ZAVSchema::isLastExtension(ADObject& /*object*/, ADObject& /*extension*/) { return false; }
void ZAVSchema::getCategoryFromFilter(std::string& /*filter*/, DSObjectType& /*type*/) {}
std::string ZAVSchema::containerName(const std::string& /*category*/, Binding* /*binding*/,
                                     const std::string& /*mapName*/) {
  return std::string();
}
bool ZAVSchema::hasZoneFlag(DSObjectType type) { return (m_zoneFlags & zoneFlagMask(type)) != 0; }
const char** ZAVSchema::getCategoryAttributeList(const std::string& /*category*/) { return m_extensionAttrs; }
std::string ZAVSchema::getUnixIdKeyword(const std::string& /*category*/) { return std::string(); }
std::string ZAVSchema::getExtensionMarker(ADObject& /*object*/, int /*version*/) { return std::string(); }
std::string ZAVSchema::getZoneDisplayName(const std::string& /*category*/) { return std::string(); }
std::string ZAVSchema::getExtensionCommonName(ADObject& /*source*/, ADObject& /*extension*/) {
  return std::string();
}
std::string ZAVSchema::getParentLinkFilter(const std::string& /*sid*/, ADObject& /*object*/, bool /*wrap*/) {
  return std::string();
}
std::string ZAVSchema::getManagedByFilter(const std::string& /*dn*/, const std::string& /*sid*/,
                                          ADObject& /*object*/) {
  return std::string();
}
std::string ZAVSchema::getExtensionFilter(ADObject& /*object*/) { return std::string(); }
ADObjectList ZAVSchema::findListByFilter(const std::string& /*filter*/, const std::string& /*base*/,
                                         const char** /*attrs*/, int* /*cacheOps*/) {
  return ADObjectList();
}
ADAttribute* ZAVSchema::fetchTargetCramAttribute(ADObject& /*object*/) { return nullptr; }
bool ZAVSchema::nssValueEquals(bool /*caseSensitive*/, const std::string& a, const std::string& b) {
  return a == b;
}
bool ZAVSchema::extObjNotMatchedOrUnknown(ADObject& /*extension*/, int /*extType*/) { return true; }
bool ZAVSchema::isMultiValued(const std::string& /*name*/, int /*extType*/) { return false; }
bool ZAVSchema::transformSchemaSearchFilter(const std::string& /*attribute*/, const std::string& /*searchData*/,
                                            const std::string& /*filter*/, const char** /*attrs*/,
                                            std::string& /*outFilter*/, std::string& /*idAttr*/, int& /*id*/,
                                            std::string& /*op*/, DSObjectType& /*type*/, bool& /*nis*/,
                                            bool& /*iterate*/) {
  return false;
}
ADObject ZAVSchema::findExtByFilter(const std::string& /*filter*/, const std::string& /*category*/,
                                    int* /*cacheOps*/) {
  return ADObject();
}
void ZAVSchema::loadAttributes(ADObject& /*extension*/, ADObject& /*target*/) {}

// ---- extension objects

ADObject ZAVSchema::fetchExtension(const ADObject& /*object*/, Binding* /*binding*/, int* /*cacheOps*/) {
  return ADObject();
}
ADObject ZAVSchema::makeExtendedObject(ADObject& /*object*/, Binding* /*binding*/) { return ADObject(); }
Binding* ZAVSchema::getExtensionBinding(Binding* offered) { return offered; }
std::string ZAVSchema::getTargetDN(ADObject& /*extension*/, int* /*cacheOps*/) { return std::string(); }
ADObjectList ZAVSchema::getExtensionObjects(const std::list<std::string>& /*dns*/, Binding* /*binding*/,
                                            int* /*cacheOps*/, int /*type*/) {
  return ADObjectList();
}
void ZAVSchema::loadTargetAttributes(ADObject& /*object*/) {}
ADObject ZAVSchema::matchExtension(const std::string& /*searched*/, int /*typeFilter*/,
                                   const std::string& /*category*/, ADObjectList /*found*/) {
  return ADObject();
}
ADAttribute* ZAVSchema::fetchCramAttribute(const ADObject& /*object*/) { return nullptr; }
std::string ZAVSchema::fetchCramValue(ADObject& /*object*/, const std::string& /*name*/) { return std::string(); }
std::string ZAVSchema::fetchCramValues(const ADObject& /*object*/, const std::string& /*name*/) {
  return std::string();
}
std::string ZAVSchema::getZoneDomainIdMap(const ADObject& /*zone*/) { return std::string(); }
void ZAVSchema::updateSecDesc4Extension(Binding* /*binding*/, const ADObject& /*object*/,
                                        const ADObject& /*extension*/) {}
std::string ZAVSchema::getZoneContainer(Binding* /*binding*/, bool /*verify*/) { return m_zoneDN; }
std::string ZAVSchema::searchZoneContainerInGCorDC(ADBind* /*gc*/, ADBind* /*dc*/, int* /*cacheOps*/) {
  return std::string();
}
std::string ZAVSchema::getZoneGuid(const ADObject& /*extension*/) { return m_zoneGuid; }
void ZAVSchema::getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) {}
ADObject ZAVSchema::makeComputerZone(const ADObject& /*computer*/, const ADObject& /*sourceZone*/,
                                     Binding* /*binding*/, bool /*overwrite*/) {
  return ADObject();
}

}  // namespace vorn
