// The zone schema: its data model, keywords and attribute maps, the filters
// and categories, the search transform and attribute loading, extension
// objects, crammed values, and the zone lookup.
#include "juvo/base/include/zavschema.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ldap.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/extobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/cutil.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/secdesc.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

// The exported texts are built before any other static of the library or
// its programs, which may name them in their own initialisers.
#define ZAVSCHEMA_TEXTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

// The texts up to the version digit of the markers kept in displayName. setProfileMarkers appends
// a digit, getZoneDisplayName appends "*" to match each version, and getExtType tests the user,
// group and computer texts as prefixes. Profiles already stored in a directory carry these texts,
// so a changed prefix would no longer find them.
const std::string COMPUTER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornComputerVersion";
const std::string USER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornUserVersion";
const std::string GROUP_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornGroupVersion";
const std::string LOCAL_USER_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornLocalUserVersion";
const std::string LOCAL_GROUP_VERSION_PREFIX ZAVSCHEMA_TEXTS_FIRST = "$VornLocalGroupVersion";

// Each container text ends in its comma because containerName puts the zone DN straight behind it:
// "CN=Users," and "CN=Z1,DC=lab" give "CN=Users,CN=Z1,DC=lab". Without the comma the result would
// not be a valid DN.
const std::string USERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Users,";
const std::string GROUPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Groups,";
const std::string COMPUTERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=Computers,";
const std::string LOCAL_USERS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=LocalUsers,";
const std::string LOCAL_GROUPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=LocalGroups,";
const std::string NISMAPS_CONTAINER_RDN ZAVSCHEMA_TEXTS_FIRST = "CN=NisMaps,";
// The order here is not the order of the object types: auth_attr and user_attr stand at 11 and 12,
// before bootparams at 13. nisContainerIndex translates a type to its place, so an entry moved or
// inserted here needs the same change there. The automount maps have no entry, as containerName
// builds their container itself.
const std::string NIS_MAP_CONTAINER_RDNS[17] ZAVSCHEMA_TEXTS_FIRST = {
    "CN=netgroup,CN=NisMaps,",   "CN=protocols,CN=NisMaps,", "CN=rpc,CN=NisMaps,",
    "CN=hosts,CN=NisMaps,",      "CN=ethers,CN=NisMaps,",    "CN=networks,CN=NisMaps,",
    "CN=aliases,CN=NisMaps,",    "CN=services,CN=NisMaps,",  "CN=audit_user,CN=NisMaps,",
    "CN=prof_attr,CN=NisMaps,",  "CN=exec_attr,CN=NisMaps,", "CN=auth_attr,CN=NisMaps,",
    "CN=user_attr,CN=NisMaps,",  "CN=bootparams,CN=NisMaps,", "CN=netmasks,CN=NisMaps,",
    "CN=printers,CN=NisMaps,",   "CN=project,CN=NisMaps,"};

// This set serves two purposes: the separators between the fields of a NIS line, and the
// characters that hasBlankOrTab forbids inside a key. A character added here changes both.
const std::string WHITESPACE_CHARS ZAVSCHEMA_TEXTS_FIRST = " \t";
const std::string COLON ZAVSCHEMA_TEXTS_FIRST = ":";
const std::string SPACE ZAVSCHEMA_TEXTS_FIRST = " ";
const std::string SLASH ZAVSCHEMA_TEXTS_FIRST = "/";
const std::string COMMA ZAVSCHEMA_TEXTS_FIRST = ",";
const std::string BAR ZAVSCHEMA_TEXTS_FIRST = "|";

// The keywords are the part before the first colon in a crammed value such as "uid:500". The same
// text is used to write a pair, to recognise it on loading and to search for it, so a new spelling
// would leave stored pairs unread.
const std::string UNIX_ENABLED_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "unix_enabled";
// getParentLinkFilter writes "parentLink:" out by itself rather than through this constant, so the
// two spellings have to stay the same.
const std::string PARENT_LINK_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "parentLink";
const std::string UPN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "upn";
// getDomainsOfForeignUsers searches for the literal pair "foreign:True", so this spelling has to
// agree with that filter.
const std::string FOREIGN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "foreign";
const std::string HOME_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "home";
const std::string SHELL_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "shell";
const std::string UID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "uid";
const std::string GID_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "gid";
const std::string ALT_PASSWORD_HASH_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "altPasswordHash";
// getUnixNameFilter spells "keywords=login:" out in its filter. A change here without one there
// would store login names that the name search does not find.
const std::string LOGIN_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "login";
const std::string GECOS_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "gecos";
const std::string REQUIRED_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "required";
const std::string CPUS_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "cpus";
const std::string AGENT_VERSION_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "agentVersion";
const std::string WORKFLOW_VERSION_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "workflowVersion";
// The nine keywords from here to ConnectorUpdateTime are mapped with the from-target flag: their
// pairs sit in the postal address of the computer object itself and not in the keywords of its
// profile. loadTargetAttributes reads them and packVORNData4Target writes them.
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
// The value behind this keyword is a list of domain=id entries, which getZoneDomainIdMap checks
// and reduces to the acceptable ones.
const std::string SID2ID_DOMAIN_MAP_KEYWORD ZAVSCHEMA_TEXTS_FIRST = "sid2iddomainmap";

namespace {

LoggerPtr zavLogger() { return GetLogger("base.schema.zav"); }

}  // namespace

// ---- construction

namespace {

// The extension type of a category name (whole, with letter case), 0 for
// none.
int extTypeOfCategory(const std::string& category) {
  // Built on the first call, so the category names of other source files are needed only then and
  // not during static initialisation. The map is never deleted, which keeps it usable while other
  // statics are being destroyed.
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
  // Zone markers are compared whole, while getExtType compares the user, group and computer
  // markers by prefix. A zone version therefore needs an entry here before an object that carries
  // its marker is recognised as a zone.
  static const std::map<std::string, int>* types = new std::map<std::string, int>{
      {ZONE_VERSION2, EXT_ZONE_V2}, {ZONE_VERSION3, EXT_ZONE_V3},
      {ZONE_VERSION4, EXT_ZONE_V4}, {ZONE_VERSION5, EXT_ZONE_V5},
      {ZONE_VERSION6, EXT_ZONE_V6}, {ZONE_VERSION7, EXT_ZONE_V7},
      {COMPUTER_ZONE_VERSION1, EXT_COMPUTER_ZONE_V1}, {ZONE_VERSION9, EXT_ZONE_V9},
  };
  auto it = types->find(marker);
  return it == types->end() ? EXT_UNKNOWN : it->second;
}

// The computer, user and group profile markers of a zone version: below 6
// the older user and group version, from 6 the newer; computers version 2,
// from 6 version 3.
void setProfileMarkers(int zoneVersion, const char* olderUser, const char* newerUser, std::string& computer,
                       std::string& user, std::string& group) {
  // The step lies between 5 and 6. With "2" and "4" as the user versions, zone version 5 gives
  // "$VornComputerVersion2" and "$VornUserVersion2", and zone version 6 gives
  // "$VornComputerVersion3" and "$VornUserVersion4".
  const bool newer = zoneVersion > 5;
  computer = COMPUTER_VERSION_PREFIX + (newer ? "3" : "2");
  user = USER_VERSION_PREFIX + (newer ? newerUser : olderUser);
  group = GROUP_VERSION_PREFIX + (newer ? newerUser : olderUser);
}

// Find-or-insert and assignment: a later entry for a key replaces an earlier
// one.
void put(SchemaAttrMap& map, const std::string& key, const std::string& source, bool crammed,
         bool multiValued = false, bool fromTarget = false, schemaAttrSeparator* separator = nullptr) {
  // The replacing assignment is what later layers rely on: ZAVSchemaR2 puts its plain attributes
  // over the crammed entries that the base constructor has already made for the same keys.
  map[key] = schemaAttrMapping(source, crammed, multiValued, fromTarget, separator);
}

// The entries of an extended-attribute table: for each attribute name (in
// the table's key order), the first keyword that feeds it. add receives the
// internal name, its entry and the table entry.
template <typename Add>
void putExtendedAttributes(const ExtendedAttributeTable& table, Add add) {
  // A name fed by two keywords appears twice in this list. Both rounds stop at the same first
  // keyword and hand add the same entry, so the repeat only assigns the same value to a map key
  // again.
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
    // The keyword is set at this point, since the name was taken from a row of this same table.
    // The entry is crammed, not from the target and without a separator, so a multi-valued
    // attribute is stored as one "keyword:value" pair per value.
    const ExtendedAttribute& entry = table.lookupExtendedAttribute(keyword);
    add(name, schemaAttrMapping(keyword, true, entry.multiValued, false, nullptr), entry);
  }
}

}  // namespace

// The constructor prepares markers and maps only and needs no directory connection. The binding
// for extension objects is found later by getExtensionBinding, which also sets m_v2Zone; until
// then the schema holds no binding and owns none.
ZAVSchema::ZAVSchema(int zoneVersion, const std::string& schemaName, const std::string& zoneDN, int zoneLevel)
    : ExtSchema(schemaName, zoneDN, zoneLevel),
      m_extBinding(nullptr),
      m_ownsExtBinding(false),
      m_v2Zone(false),
      m_extensionAttrs(nullptr),
      m_zoneFlags(0) {
  // Zone versions up to 5 give user and group markers that end in 2, later ones markers that end
  // in 4. ZAVSchemaR2 runs this step again with 3 and 5 after this constructor, so its markers
  // replace these.
  setProfileMarkers(zoneVersion, "2", "4", m_computerMarker, m_userMarker, m_groupMarker);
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
  // The order matters: getZoneGuid takes the first marker, cuts its last character and uses the
  // rest as the prefix by which it recognises a zone container.
  m_zoneMarkers.push_back(ZONE_VERSION2);
  m_zoneMarkers.push_back(ZONE_VERSION4);
  m_zoneMarkers.push_back(ZONE_VERSION6);
  m_extensionAttrs = extensionAttrs();
  // During construction this runs the version of this class, whatever the final type of the
  // object. A derived schema must therefore put its own entries over the maps in its own
  // constructor body, as ZAVSchemaR2 does.
  fillAttributeMaps(zoneVersion);
}

ZAVSchema::~ZAVSchema() {
  // Only a binding that getExtensionBinding created itself is deleted. One that came from the
  // caller or from the agent is borrowed, and deleting it would free an object that others still
  // use.
  if (m_ownsExtBinding && m_extBinding != nullptr) delete m_extBinding;
}

// Fills one map per object type, from internal attribute name to the place where the value is
// stored. The load and pack methods are driven by these maps, so a new attribute usually needs
// only an entry here. Where two entries share a key the later one stands, which makes the order of
// the lines meaningful.
void ZAVSchema::fillAttributeMaps(int zoneVersion) {
  // From version 6 the login name is a crammed "login:" pair; before that it is the common name of
  // the profile, a plain attribute. The same flag supplies both the source name and the crammed
  // argument below, so the two cannot disagree.
  const bool loginNames = zoneVersion >= 6;

  put(m_userAttributes, VORN_SHELL_ENABLED, UNIX_ENABLED_KEYWORD, true);
  put(m_userAttributes, VORN_PARENT_LINK, PARENT_LINK_KEYWORD, true);
  put(m_userAttributes, VORN_ALT_KEY, ALTGUID_ATTR, true);
  put(m_userAttributes, VORN_UPN, UPN_KEYWORD, true);
  put(m_userAttributes, VORN_IS_FOREIGN, FOREIGN_KEYWORD, true);
  // Local users receive every extended attribute, domain users only those not marked as local
  // only. Both platform tables go through this function, and where they share a name the entry of
  // the second table stands.
  auto addUser = [this](const std::string& name, const schemaAttrMapping& entry, const ExtendedAttribute& row) {
    m_localUserAttributes[name] = entry;
    if (!row.localOnly) m_userAttributes[name] = entry;
  };
  putExtendedAttributes(AixUserExtendedAttributes::Instance(), addUser);
  putExtendedAttributes(HpuxUserExtendedAttributes::Instance(), addUser);
  // These entries come after the extended attribute tables so that the basic account fields win if
  // a table should name one of them too.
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
  // Unlike the user tables, the group table feeds the domain and the local group map alike,
  // without a test for local-only rows.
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
  // The last argument marks the value as kept on the computer object itself. loadAttributes and
  // makeExtendedObject pass over such entries, while loadTargetAttributes and packVORNData4Target
  // handle only these.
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
  // The name is the one zone entry read from a plain attribute. The other zone entries are
  // crammed, and for zone objects the pairs stand in the description, as fetchCramAttribute
  // decides.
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
  // The separator lets one stored value hold several members: "member:a,b" is loaded as the two
  // values a and b. makeExtendedObject writes one pair per member, and loading accepts that form
  // as well, because the pieces of each pair are added to those already there.
  put(m_localGroupAttributes, VORN_GROUP_MEMBERS, MEMBER_KEYWORD, true, true, false,
      new schemaAttrSeparator(COMMA, false));
  put(m_localGroupAttributes, VORN_LOCAL_ACCOUNT_STATE, PROFILE_FLAG_KEYWORD, true);

  // For the NIS maps only the key is mapped, from the description. The remaining fields stand
  // together in adminDescription and are taken apart by the parse methods, which read the key from
  // the attribute named here.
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

  // Automount entries need no parser: key, information and comment each have an attribute of their
  // own. A map is named by its common name and not by a description.
  put(m_automountAttributes, VORN_AUTO_KEY, AD_DESCRIPTION, false);
  put(m_automountAttributes, VORN_AUTO_INFO, AD_ADM_DESCRIPTION, false);
  put(m_automountAttributes, VORN_AUTO_COMMENT, AD_WWW_HOME_PAGE, false);
  put(m_automountMapAttributes, VORN_AUTO_MAPNAME, AD_CN, false);
}

// ---- extension types and attribute maps

int ZAVSchema::getExtType(ADObject& object) {
  // The category decides first. A profile is a service connection point whose category does not
  // tell users from groups, so the display name is tried next: "$VornUserVersion4" gives EXT_USER.
  // What is left is compared with the zone markers, and 0 means that the object was not
  // recognised.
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

// Picks the attribute map by the first type that is known: the filter noted on the object, then
// the argument, then what getExtType finds. A null object has to come with a non-zero type, since
// the last step reads the object. The result is the schema's own map, so a change through the
// reference affects later loads.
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
  // The zone codes have to be numbered above EXT_AUTOMOUNT_MAP for this test to work. A new object
  // type with a higher number would silently be given the zone map unless it has a case above.
  if (code > EXT_AUTOMOUNT_MAP) return m_zoneAttributes;
  VORN_THROW(BadDataException, -1, "Bad extension type for extension attribute map: %s",
             object.isNull() ? "" : object.category().c_str());
}

// ---- simple answers of the zone schema

bool ZAVSchema::hasSeparateExtensions() { return true; }
bool ZAVSchema::supportsLocalAccounts() { return true; }
// Flags are only added here, and hasZoneFlag tests them by object type. findExtByFilter,
// fetchExtension and getExtensionObjects return no profiles of a flagged type from this zone
// level.
void ZAVSchema::setZoneFlag(int bits) { m_zoneFlags |= bits; }

// Works in two steps: the filter finds the profile in the zone, then fetchTarget follows it to the
// object it extends. Without a profile the target is not looked up and the null object goes back.
ADObject ZAVSchema::findByFilter(const std::string& filter, const std::string& category, int* cacheOps) {
  ADObject extension = findExtByFilter(filter, category, cacheOps);
  if (!extension.isNull()) return fetchTarget(extension, category, cacheOps);
  return extension;
}

// ---- the generic zone schema

ZAVSchemaGeneric::ZAVSchemaGeneric() : ZAVSchema(0, SCHEMA_ZAV_GENERIC, std::string(), 0) {
  // Added behind the markers of the base constructor, so the first marker, from which getZoneGuid
  // derives its prefix, stays the same.
  m_zoneMarkers.push_back(ZONE_VERSION_ALL);
}

ADObjectList ZAVSchemaGeneric::getZoneList(Binding* binding, const std::string& name) {
  // Calls the list of ExtSchema directly and so steps around ZAVSchema::getZoneList, which takes
  // out the zones that carry VORN_ZONE_SFU. The generic schema keeps them in its list.
  return ExtSchema::getZoneList(binding, name);
}

// ---- filters

namespace {

// The version-2 compatibility switch; an unset key takes the zone's own
// answer first.
bool version2Compatible(bool v2Zone) {
  // Once the key has a value, later calls read that value even if their own zone would answer
  // differently. The schema that asks first therefore settles an unset switch.
  Props()->setIfEmpty(PN::VORND_20_COMPAT, v2Zone ? "true" : "false");
  return Props()->getBool(PN::VORND_20_COMPAT, false);
}

// The nineteen NIS-map categories, by DSObjectType 8 to 26.
bool isNisMapType(int type) { return type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap; }

// The position is the type minus DSObjectType_Netgroup, so the order must follow the object types:
// type 11 is entry 3, "ipHost". The marker table in loadAttributes is read by the same index,
// while NIS_MAP_CONTAINER_RDNS has an order of its own.
const char* const NIS_MAP_CATEGORIES[] = {
    "NisNetgroup",     "IpProtocol",      "oncRpc",          "ipHost",          "ieee802Device",
    "ipNetwork",       "nisMailAlias",    "ipService",       "SolarisAuditUser", "SolarisProfAttr",
    "SolarisExecAttr", "BootableDevice",  "IpNetmask",       "sunPrinter",      "SolarisProject",
    "SolarisAuthAttr", "SolarisUserAttr", "automount",       "automountMap"};

// One of the nineteen, compared byte for byte.
bool isNisMapCategory(const std::string& category) {
  for (const char* name : NIS_MAP_CATEGORIES)
    if (category == name) return true;
  return false;
}

// The category of an object type, "" for types without one.
std::string typeCategory(int type) {
  // Shadow entries and user aliases share the category of users, and so also their container and
  // their enumeration filter.
  switch (type) {
    case DSObjectType_User:
    case DSObjectType_Shadow:
    case DSObjectType_AliasUser:
      return AD_USER_CATEGORY;
    case DSObjectType_Group:
      return AD_GROUP_CATEGORY;
    case DSObjectType_Computer:
      return AD_COMPUTER_CATEGORY;
    case DSObjectType_LocalUser:
      return AD_LOCAL_USER_CATEGORY;
    case DSObjectType_LocalGroup:
      return AD_LOCAL_GROUP_CATEGORY;
    default:
      return isNisMapType(type) ? std::string(NIS_MAP_CATEGORIES[type - DSObjectType_Netgroup]) : std::string();
  }
}

// The position in NIS_MAP_CONTAINER_RDNS of the container of a NIS map type
// other than the automount types.
int nisContainerIndex(int type) {
  // The first eleven types match the container table and the last six are shifted: type 19,
  // "BootableDevice", has offset 11 and gives 13, the bootparams container, and type 23,
  // "SolarisAuthAttr", has offset 15 and gives 11. There are seventeen entries, so the caller must
  // have dealt with the two automount types before.
  static const int index[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 11, 12};
  return index[type - DSObjectType_Netgroup];
}

// The name the search transform prints for an object type.
std::string typeDisplayName(int type) {
  switch (type) {
    case 0: return "Person";
    case 1: return "Group";
    case 2: return "shadow";
    case 4: return "Computer";
    case 5: return "LocalUser";
    case 6: return "LocalGroup";
    case 7: return "user based alias";
    case 27: return "any";
    default: return isNisMapType(type) ? typeCategory(type) : std::string("<unknown>");
  }
}

// The DN of an object for messages: "" when it has none.
std::string dnOf(ADObject& object) { return object.getString(AD_DN, ""); }

// Never returns objects whose common name begins with the byte 0x01.
const char* const NO_HIDDEN_CN = "(!(CN=\\01*))";

}  // namespace

// The closing "*" makes one pattern cover the profiles of older and newer zones. Categories
// without a profile marker throw, the NIS maps among them, which is why the filter builders turn
// to their NIS branch before they call this.
std::string ZAVSchema::getZoneDisplayName(const std::string& category) {
  if (category == AD_USER_CATEGORY || category == DS_USER_OBJ) return USER_VERSION_PREFIX + "*";
  if (category == AD_COMPUTER_CATEGORY) return COMPUTER_VERSION_PREFIX + "*";
  if (category == AD_GROUP_CATEGORY) return GROUP_VERSION_PREFIX + "*";
  if (category == AD_LOCAL_USER_CATEGORY) return LOCAL_USER_VERSION_PREFIX + "*";
  if (category == AD_LOCAL_GROUP_CATEGORY) return LOCAL_GROUP_VERSION_PREFIX + "*";
  VORN_THROW(BadDataException, -1, "Bad category for zone display name: %s", category.c_str());
}

std::string ZAVSchema::getUnixIdKeyword(const std::string& category) {
  // Computers share the uid keyword with users. Other categories throw, so an id search for a NIS
  // map ends here instead of producing a filter without a keyword.
  if (category == AD_USER_CATEGORY || category == AD_COMPUTER_CATEGORY) return UID_KEYWORD;
  if (category == AD_GROUP_CATEGORY) return GID_KEYWORD;
  VORN_THROW(BadDataException, -1, "Bad category for extension object ID name: %s", category.c_str());
}

namespace {

// The id filter of the zone schemas: term is the text before the id
// ("keywords=uid:", "uidNumber="); a negative id matches its unsigned and
// its signed text. At most limit characters.
std::string unixIdFilter(const std::string& term, int32_t id, const std::string& pattern, size_t limit) {
  // An id above INT_MAX reaches this function as a negative number and may have been stored in
  // either form. For -2 and the uid keyword the filter looks for "keywords=uid:4294967294" or
  // "keywords=uid:-2".
  const uint32_t unsignedId = static_cast<uint32_t>(id);
  std::string filter;
  if (id >= 0)
    filter = formatMessage("(&(%s%u)(displayName=%s))", term.c_str(), unsignedId, pattern.c_str());
  else
    filter = formatMessage("(&(|(%s%u)(%s%d))(displayName=%s))", term.c_str(), unsignedId, term.c_str(), id,
                           pattern.c_str());
  if (filter.size() > limit) filter.resize(limit);
  return filter;
}

}  // namespace

std::string ZAVSchema::getUnixIdFilter(int32_t id, const std::string& category, int /*extra*/) {
  // For user id 500 the term is "keywords=uid:" and the filter reads
  // "(&(keywords=uid:500)(displayName=$VornUserVersion*))". The keyword lookup comes first and
  // throws for categories that have no id.
  const std::string keyword = getUnixIdKeyword(category);
  return unixIdFilter("keywords=" + keyword + ":", id, getZoneDisplayName(category), 999);
}

std::string ZAVSchema::getUnixNameFilter(const std::string& name, const std::string& category, int /*extra*/) {
  // The name is escaped before it enters the filter, so that "*" or a parenthesis in it is matched
  // as a character and does not act as filter syntax. Both branches use the escaped text.
  const std::string escaped = DN::escapeLdapValue(name);
  if (isNisMapCategory(category)) return "(&(description=" + escaped + ")" + NO_HIDDEN_CN + ")";
  // The name is tried as common name and as login pair, because older zones store it in the one
  // place and newer zones in the other. For "web" the first part reads
  // "(|(CN=web)(keywords=login:web))".
  return "(&(|(CN=" + escaped + ")(keywords=login:" + escaped + "))(displayName=" + getZoneDisplayName(category) +
         "))";
}

std::string ZAVSchema::getUpnFilter(const std::string& upn, const std::string& category, int /*extra*/) {
  return "(&(keywords=" + UPN_KEYWORD + ":" + DN::escapeLdapValue(upn) + ")(displayName=" +
         getZoneDisplayName(category) + "))";
}

std::string ZAVSchema::getNssValueFilter(const std::string& /*attribute*/, const std::string& value,
                                         const std::string& category, int /*extra*/) {
  // For a netgroup the value may stand anywhere in the line, hence the "*" on both sides. For the
  // other maps the line has to begin with it. Other categories get an empty text, which means that
  // no filter exists for them.
  const std::string escaped = DN::escapeLdapValue(value);
  if (category == AD_NETGROUP_CATEGORY) return "(&(adminDescription=*" + escaped + "*)" + NO_HIDDEN_CN + ")";
  if (isNisMapCategory(category)) return "(&(adminDescription=" + escaped + "*)" + NO_HIDDEN_CN + ")";
  return std::string();
}

// With an object the filter uses the object's own SID and the SIDs of its history, so a profile
// that still links to an earlier SID is found too, and sidText is not used. Without an object
// sidText alone counts. With wrap false several terms come back side by side, for a caller that
// puts them into an OR of its own.
std::string ZAVSchema::getParentLinkFilter(const std::string& sidText, ADObject& object, bool wrap) {
  if (object.isNull()) return "(keywords=parentLink:" + sidText + ")";
  std::string filter = "(keywords=parentLink:" + object.sid().toString() + ")";
  if (!object.attributeExists(AD_SID_HISTORY, true)) return filter;
  for (const std::string& value : object[AD_SID_HISTORY]) filter += "(keywords=parentLink:" + value + ")";
  return wrap ? "(|" + filter + ")" : filter;
}

std::string ZAVSchema::getManagedByFilter(const std::string& dn, const std::string& sidText, ADObject& object) {
  // The link terms are requested unwrapped because they already stand inside this OR, next to the
  // managedBy term.
  return "(|(managedBy=" + DN::escapeLdapValue(dn) + ")" + getParentLinkFilter(sidText, object, false) + ")";
}

std::string ZAVSchema::getExtensionFilter(ADObject& object) {
  // The switch is read (and its default set) for every object, computers
  // included.
  const bool compatible = version2Compatible(m_v2Zone);
  // A profile names its object by a managedBy DN or by a parentLink SID. For computers, and for
  // other objects in compatible mode, both are searched; otherwise only the SID link is, and that
  // does not change when the object is renamed or moved.
  const bool managedBy = object.category() == AD_COMPUTER_CATEGORY || compatible;
  const std::string inner = managedBy ? getManagedByFilter(static_cast<std::string>(object[AD_DN]), "", object)
                                      : getParentLinkFilter("", object, true);
  return "(&(objectCategory=ServiceConnectionPoint)" + inner + ")";
}

// Finds the object type that a filter asks for and rewrites the filter for profiles.
// "(&(objectCategory=Person)(x=5))" becomes "(&(displayName=$VornUserVersion*)(x=5))", since a
// profile is not of category person itself. The terms are tried in table order and the first hit
// ends the search, so a filter that names both group and person counts as a group filter.
void ZAVSchema::getCategoryFromFilter(std::string& filter, DSObjectType& type) {
  static const struct {
    const char* term;
    DSObjectType type;
  } terms[] = {{"(objectcategory=group)", DSObjectType_Group},
               {"(objectclass=group)", DSObjectType_Group},
               {"(objectcategory=person)", DSObjectType_User},
               {"(objectclass=user)", DSObjectType_User},
               {"(objectcategory=computer)", DSObjectType_Computer},
               {"(objectclass=computer)", DSObjectType_Computer}};
  // The terms are looked up in a lower-case copy and the replacement is made in the original. This
  // works because lower-casing keeps the length, so a position in one text is valid in the other.
  const std::string lower = toLower(filter);
  for (const auto& entry : terms) {
    const size_t at = lower.find(entry.term);
    if (at == std::string::npos) continue;
    type = entry.type;
    std::string replacement;
    if (entry.type == DSObjectType_Group)
      replacement = "(displayName=" + GROUP_VERSION_PREFIX + "*)";
    else if (entry.type == DSObjectType_User)
      replacement = "(displayName=" + USER_VERSION_PREFIX + "*)";
    else
      replacement = "(objectcategory=serviceconnectionpoint)";
    filter.replace(at, std::strlen(entry.term), replacement);
    return;
  }
  // Reached when none of the fixed terms occurs. The category is then read as a value, objectClass
  // before objectCategory, and only the NIS map types pass the checks below. The filter text
  // itself stays unchanged on this path.
  std::string value = getValueFromFilter("objectClass", filter);
  if (value.empty()) value = getValueFromFilter("objectCategory", filter);
  if (value.empty())
    VORN_THROW(LDAPException, -7, "Can't determine category or objectClass from search filter: %s", filter.c_str());
  const int found = categoryToObjectType(value);
  // Types numbered below DSObjectType_LocalUser get this message, and other types outside the NIS
  // range get the next one. Either way the type argument is not assigned.
  if (found < DSObjectType_LocalUser)
    VORN_THROW(LDAPException, -7, "filter too complex for Zone search: %s", filter.c_str());
  if (!isNisMapType(found))
    VORN_THROW(LDAPException, -7, "filter must specify an well-know NIS or RFC2307 objectCategory: %s",
               filter.c_str());
  type = static_cast<DSObjectType>(found);
}

// Builds the search base for a category. The five account categories always give the container of
// this schema's own zone. The NIS maps, when an agent runs, may be served from another zone of the
// hierarchy, and the loop below decides which.
std::string ZAVSchema::containerName(const std::string& category, Binding* binding, const std::string& mapName) {
  ADAgent* agent = getADAgent(false, true);
  // With an agent the zone is resolved through the agent's own global catalog, so the binding of
  // the caller is not passed on. Without one the caller's binding is the only way to the
  // directory.
  const std::string zoneDN = getZoneContainer(agent != nullptr ? nullptr : binding, false);
  if (category == AD_USER_CATEGORY || category == DS_USER_OBJ) return USERS_CONTAINER_RDN + zoneDN;
  if (category == AD_COMPUTER_CATEGORY) return COMPUTERS_CONTAINER_RDN + zoneDN;
  if (category == AD_GROUP_CATEGORY) return GROUPS_CONTAINER_RDN + zoneDN;
  if (category == AD_LOCAL_USER_CATEGORY) return LOCAL_USERS_CONTAINER_RDN + zoneDN;
  if (category == AD_LOCAL_GROUP_CATEGORY) return LOCAL_GROUPS_CONTAINER_RDN + zoneDN;
  std::string rdn;
  if (category == AD_AUTOMOUNT_CATEGORY || category == AD_AUTO_MAP_CATEGORY) {
    // The map named "auto_home" gives "CN=auto_home,CN=NisMaps," before the zone DN. Without a
    // name the base is the container that holds the maps themselves.
    rdn = mapName.empty() ? NISMAPS_CONTAINER_RDN : "CN=" + mapName + "," + NISMAPS_CONTAINER_RDN;
  } else if (isNisMapCategory(category)) {
    rdn = NIS_MAP_CONTAINER_RDNS[nisContainerIndex(categoryToObjectType(category))];
  } else {
    VORN_THROW(BadDataException, -1, "Bad category for extension object searching: %s", category.c_str());
  }
  if (agent == nullptr) return rdn + zoneDN;
  std::string result;
  ZoneHierarchy* hierarchy = ZoneHierarchy::getInstance();
  // The zones are tried from depth 0 upwards, and the first one whose map container exists
  // supplies the base. If none has it, the base of the last depth tried is returned. Without a
  // hierarchy the limit is -1, the loop does not run and the base stays empty.
  const int deepest = hierarchy != nullptr ? hierarchy->getSchemaDepth(nullptr) : -1;
  for (int depth = 0; depth <= deepest; ++depth) {
    ExtSchema* schema = hierarchy->getSchema(static_cast<unsigned>(depth), nullptr);
    if (schema == nullptr) continue;
    result = rdn + schema->getZoneContainer(nullptr, false);
    int ops = 7;
    ADObject found = agent->find(result, ContainerObjectHelper::getAttributes(), &ops);
    // An object that carries VORN_NONEXIST is a remembered failure of an earlier lookup, so it
    // must not count as an existing container.
    if (!found.isNull() && !found.attributeExists(VORN_NONEXIST, true)) break;
  }
  VORN_LOG(zavLogger(), Logger::DEBUG, "Using %s for search base of %s objects", result.c_str(), category.c_str());
  return result;
}

// The filter that lists the objects of one type. Profiles are listed by marker, groups for example
// by "(displayName=$VornGroupVersion*)", and the NIS maps by object class, since the container
// already tells one map from another. transformSchemaSearchFilter falls back to it when the
// directory cannot evaluate a condition.
std::string ZAVSchema::getEnumerationFilter(DSObjectType type) {
  switch (type) {
    case DSObjectType_User:
    case DSObjectType_Shadow:
    case DSObjectType_AliasUser:
      return "(displayName=" + getZoneDisplayName(AD_USER_CATEGORY) + ")";
    case DSObjectType_Group:
      return "(displayName=" + getZoneDisplayName(AD_GROUP_CATEGORY) + ")";
    case DSObjectType_LocalUser:
      return "(displayName=" + getZoneDisplayName(AD_LOCAL_USER_CATEGORY) + ")";
    case DSObjectType_LocalGroup:
      return "(displayName=" + getZoneDisplayName(AD_LOCAL_GROUP_CATEGORY) + ")";
    case DSObjectType_Automount:
      return std::string("(&(displayName=$VornAutomountVersion*)") + NO_HIDDEN_CN + ")";
    case DSObjectType_AutoMap:
      return "(displayName=$VornAutomountMapVersion*)";
    default:
      if (isNisMapType(type)) return std::string("(&(objectClass=classStore)") + NO_HIDDEN_CN + ")";
      return "(displayName=)";
  }
}

std::string ZAVSchema::getEnumerationBase(DSObjectType type, int index) {
  // This schema keeps its objects under a single binding, so 0 is the one valid index. The
  // exception tells a caller that counts upwards that there are no more.
  if (index != 0) VORN_THROW(DomainNotFoundException, 0, "ZAVSchema only supports one binding");
  return containerName(typeCategory(type), nullptr, "");
}

const char** ZAVSchema::getEnumerationAttrs(DSObjectType type) {
  const std::string category = typeCategory(type);
  return category.empty() ? m_extensionAttrs : getCategoryAttributeList(category);
}

const char** ZAVSchema::getCategoryAttributeList(const std::string& category) {
  // NIS entries are complete objects with lists of their own, while profiles share the list that
  // the constructor placed in m_extensionAttrs.
  if (isNisMapCategory(category)) return ObjectHelper::getAttributesForCategory(category);
  return m_extensionAttrs;
}

// Appends to the caller's list and does not clear it. The pointers lead into the global attribute
// names, so the list owns nothing and must not free them.
void ZAVSchema::getCategoryAttributes(const std::string& category, std::vector<const char*>& list) {
  if (isNisMapCategory(category)) {
    list.push_back(AD_DESCRIPTION.c_str());
    list.push_back(AD_ADM_DESCRIPTION.c_str());
    if (category == AD_AUTOMOUNT_CATEGORY) list.push_back(AD_WWW_HOME_PAGE.c_str());
  } else if (category == AD_CONTAINER_CATEGORY) {
    list.push_back(AD_WBEM_PATH.c_str());
  }
}

ADObjectList ZAVSchema::findListByFilter(const std::string& filter, const std::string& base, const char** attrs,
                                         int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  // The search starts from the agent's global-catalog binding; without an
  // agent there is nothing to start from.
  if (agent == nullptr) VORN_THROW(SystemException, 0, "No agent: no binding to search %s", base.c_str());
  // This binding serves the domain of the schema's own zone. The base may belong to another zone
  // of the hierarchy in another domain, which the comparison below detects.
  Binding* binding = getExtensionBinding(agent->getGCBinding());
  VARedarBinding* caching = cachingBindingOf(binding);
  const std::string domain = DN::DNToDomain(base);
  ADBind* adBind = dynamic_cast<ADBind*>(binding);
  // If the base lies in another domain, or the domain of the binding is not known, the agent is
  // asked for its binding to the domain of the base. The comparison minds letter case, and a mere
  // difference in case also ends with the agent's binding for that domain.
  if (adBind == nullptr || domain != adBind->getDomain()) {
    VORN_LOG(zavLogger(), Logger::DEBUG, "getBinding for domain:%s using adagent's binding", domain.c_str());
    caching = agent->getBinding(domain);
    binding = caching;
  }
  // Both searches go one level deep, directly below the container. Only a caching binding can take
  // the cache flags, so the other branch leaves cacheOps unused.
  if (caching != nullptr) return caching->search(filter, base, attrs, 1, 0, cacheOps, 0, 0);
  return binding->search(filter, base, attrs, 1, 0, false, false);
}

bool ZAVSchema::nssValueEquals(bool caseSensitive, const std::string& a, const std::string& b) {
  return caseSensitive ? a == b : toLower(a) == toLower(b);
}

// Turns a filter written in internal attribute names into one the directory understands.
// outFilter, type, nis and iterate describe the search. For a range over uid or gid, idAttr, id
// and op carry the condition instead, and the caller has to apply it to the results. True means
// outFilter is ready, false that it still holds conditions other than the category.
bool ZAVSchema::transformSchemaSearchFilter(const std::string& attribute, const std::string& /*searchData*/,
                                            const std::string& filter, const char** attrs, std::string& outFilter,
                                            std::string& idAttr, int& id, std::string& op, DSObjectType& type,
                                            bool& nis, bool& iterate) {
  static const std::string operators = ">=<~";
  static const std::string digits = "0123456789";
  idAttr.clear();
  outFilter = filter;
  id = 0;
  op = "none";
  nis = false;
  VORN_LOG(zavLogger(), Logger::DEBUG, "Transforming zoneSearch filter %s", filter.c_str());
  // Has to run before the attribute is replaced: it sets the type that selects the map below, and
  // it exchanges the category term in the same text.
  getCategoryFromFilter(outFilter, type);
  iterate = false;
  if (type == DSObjectType_User || type == DSObjectType_Group) {
    // Looks for a test that a name merely exists. The three characters after the name, blanks left
    // out, must be "=*)", so "= * )" counts as well. Such a filter asks for all entries, which
    // iterate reports to the caller.
    const size_t at = filter.find(VORN_USERNAME);
    if (at != std::string::npos) {
      std::string next;
      for (size_t i = at + VORN_USERNAME.size(); i < filter.size() && next.size() < 3; ++i)
        if (filter[i] != ' ') next += filter[i];
      if (next == "=*)") {
        VORN_LOG(zavLogger(), Logger::DEBUG, "Use %s iteration for filter '%s'", attribute.c_str(), filter.c_str());
        iterate = true;
      }
    }
  }
  const SchemaAttrMap* map = nullptr;
  switch (type) {
    case DSObjectType_User: map = &m_userAttributes; break;
    case DSObjectType_Group: map = &m_groupAttributes; break;
    case DSObjectType_Computer: map = &m_computerAttributes; break;
    default:
      // Shadow entries and NIS maps are not rewritten through an attribute map: the pointer stays
      // null and the code after the map block handles them.
      if (type == DSObjectType_Shadow || isNisMapType(type)) {
        nis = true;
        break;
      }
      nis = false;
      VORN_THROW(LDAPException, -7, "must specify a known ADObjectHelper objectCategory");
  }
  if (map != nullptr) {
    // A filter without an attribute held only its category term, and that has been replaced
    // already.
    if (attribute.empty()) return true;
    const auto entry = map->find(attribute);
    if (entry == map->end())
      VORN_THROW(LDAPException, -7, "Miss-match between %s object type and attribute %s",
                 typeDisplayName(type).c_str(), attribute.c_str());
    const size_t first = outFilter.find(attribute);
    if (first == std::string::npos)
      VORN_THROW(LDAPException, 16, "zoneSearch: Missing expected attribute: %s filter: %s", attribute.c_str(),
                 outFilter.c_str());
    const schemaAttrMapping& mapping = entry->second;
    // A plain attribute needs only its name exchanged. The operator and the value stay as the
    // caller wrote them.
    if (!mapping.m_crammed) {
      outFilter.replace(first, attribute.size(), mapping.m_name);
      return true;
    }
    // A crammed attribute is a pair inside the keywords. The internal uid name with "=500" becomes
    // "keywords=500" here, and the insertion further below makes it "keywords=uid:500".
    outFilter.replace(first, attribute.size(), AD_KEYWORDS);
    const size_t start = outFilter.find_first_of(operators, first + AD_KEYWORDS.size());
    if (start == std::string::npos)
      VORN_THROW(LDAPException, 21, "zoneSearch: Missing start operator: %s -> %s", filter.c_str(),
                 outFilter.c_str());
    const size_t end = outFilter.find_first_not_of(operators, start);
    if (end == std::string::npos)
      VORN_THROW(LDAPException, 21, "zoneSearch: Missing end operator:  %s -> %s", filter.c_str(), outFilter.c_str());
    op = outFilter.substr(start, end - start);
    // Keywords are text, so the directory cannot compare the numbers in them. A condition like uid
    // >= 1000 is therefore returned as idAttr, op ">=" and id 1000, while outFilter is widened to
    // list the whole type.
    if ((attribute == VORN_UID || attribute == VORN_GID) && op.find_first_of("><") != std::string::npos) {
      idAttr = attribute;
      // The digits must be followed by another character, normally the closing parenthesis. A
      // number that runs to the end of the text means that the filter was cut off.
      const size_t stop = outFilter.find_first_not_of(digits, end);
      if (stop == std::string::npos)
        VORN_THROW(LDAPException, -7, "Bad search filter %s -> %s", filter.c_str(), outFilter.c_str());
      id = static_cast<int>(std::strtol(outFilter.substr(end, stop - end).c_str(), nullptr, 10));
      outFilter = getEnumerationFilter(type);
      return true;
    }
    outFilter.insert(end, mapping.m_name + ":");
    return true;
  }
  // Networks and netmasks arrive under the same network type. A request that lists the "netmask"
  // attribute is sent to the netmask map, and the key name in the filter follows. This has to
  // happen before the enumeration filter is chosen from the type below.
  if (type == DSObjectType_Net && attrs != nullptr && isStringInArray(attrs, "netmask")) {
    type = DSObjectType_Netmask;
    const size_t at = toLower(outFilter).find(toLower(VORN_NET_NAME));
    if (at != std::string::npos) outFilter.replace(at, VORN_NET_NAME.size(), VORN_NETMASK_NAME);
  }
  if (!isCategoryFilter(outFilter)) return false;
  outFilter = getEnumerationFilter(type);
  return true;
}

ADObject ZAVSchema::findExtByFilter(const std::string& filter, const std::string& category, int* cacheOps) {
  const DSObjectType type = static_cast<DSObjectType>(categoryToObjectType(category));
  // A flagged type yields a null object before a container or a binding is looked up, exactly as
  // if no profile existed.
  if (hasZoneFlag(type)) {
    VORN_LOG(zavLogger(), Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return ADObject();
  }
  const std::string base = containerName(category, nullptr, "");
  ADObjectList list = findListByFilter(filter, base, getCategoryAttributeList(category), cacheOps);
  // The filter value 0 accepts a profile of any type. matchExtension returns the first one that
  // fits and logs when several of one type turn up.
  if (!list.isNull() && !list.empty()) return matchExtension(filter, 0, category, list);
  return ADObject();
}

// Carries the stored values of a profile into the object it extends. The order is fixed: plain
// attributes first, as the NIS parsers read their key from them, then the crammed pairs, then the
// values on the target itself, and last the names of a fake object, which need the UPN that came
// from a pair.
void ZAVSchema::loadAttributes(ADObject& ext, ADObject& target) {
  ADAttribute* cram = fetchCramAttribute(ext);
  // The work is skipped only if the profile is unchanged and is also the one applied last. An
  // unchanged profile has to be loaded again when another one has overwritten its values in the
  // meantime.
  if (!ObjectHelper::extensionChanged(target, ext, true) && isLastExtension(target, ext)) return;
  const std::string category = target.category();
  if (category == AD_COMPUTER_CATEGORY) {
    ADAttribute& zone = target[VORN_ZONE_GUID];
    zone = getZoneGuid(ext);
    zone.setClean();
  }
  const SchemaAttrMap& map = getExtAttrMap(target, getExtType(ext));
  for (const auto& entry : map) {
    const schemaAttrMapping& mapping = entry.second;
    // Crammed entries are left to the loop over the pairs. An attribute the profile does not have
    // is skipped, so the target keeps what it held and is not emptied.
    if (mapping.m_crammed || !ext.attributeExists(mapping.m_name, true)) continue;
    ADAttribute& to = target[entry.first];
    to.copy(ext[mapping.m_name]);
    // Loaded values are marked clean, because a dirty mark stands for a change still to be written
    // to the directory. The serial mark is set to unclean separately.
    to.setClean();
    to.setSerialClean(false);
  }
  if (isNisMapCategory(category)) {
    // Such a netgroup is stored in the RFC 2307 form and is not parsed from a line. The return
    // also leaves out the steps after the NIS block.
    if (category == AD_NETGROUP_CATEGORY && target.getString(AD_DISPLAY_NAME, "") == NETGROUP_VERSION2) {
      VORN_LOG(zavLogger(), Logger::DEBUG, "Nothing need to do for the RFC2307 nisNetgroup object: %s",
               dnOf(target).c_str());
      return;
    }
    // Each parser reads the key that the copy loop has just set and takes its other fields from
    // adminDescription. The two automount types have no parser, since their fields are plain
    // attributes. An entry that cannot be parsed is marked invalid and raises no error here.
    if (category == AD_NETGROUP_CATEGORY) parseNetgroup(target);
    else if (category == AD_PROTOCOL_CATEGORY) parseProtocol(target);
    else if (category == AD_RPC_CATEGORY) parseRpc(target);
    else if (category == AD_HOST_CATEGORY) parseHost(target);
    else if (category == AD_ETHER_CATEGORY) parseEther(target);
    else if (category == AD_NET_CATEGORY) parseNet(target);
    else if (category == AD_ALIAS_CATEGORY) parseAlias(target);
    else if (category == AD_SERVICE_CATEGORY) parseService(target);
    else if (category == AD_AUUSER_CATEGORY) parseAuUser(target);
    else if (category == AD_PROF_ATTR_CATEGORY) parseProfAttr(target);
    else if (category == AD_EXEC_ATTR_CATEGORY) parseExecAttr(target);
    else if (category == AD_AUTH_ATTR_CATEGORY) parseAuthAttr(target);
    else if (category == AD_USER_ATTR_CATEGORY) parseUserAttr(target);
    else if (category == AD_BOOTPARAMS_CATEGORY) parseBootparams(target);
    else if (category == AD_NETMASK_CATEGORY) parseNetmask(target);
    else if (category == AD_PRINTER_CATEGORY) parsePrinter(target);
    else if (category == AD_PROJECT_CATEGORY) parseProject(target);
    if (category == AD_AUTO_MAP_CATEGORY && !target.attributeExists(AD_OU, true))
      target[AD_OU] = target.getString(VORN_AUTO_MAPNAME, "");
    // Read with the object type minus DSObjectType_Netgroup, so the order must be that of
    // NIS_MAP_CATEGORIES. Note that auth and user attributes come after the projects here, unlike
    // the order of the assignments in the constructor.
    static std::string ExtSchema::*const markers[] = {
        &ZAVSchema::m_netgroupMarker,   &ZAVSchema::m_protocolMarker,   &ZAVSchema::m_rpcMarker,
        &ZAVSchema::m_hostMarker,       &ZAVSchema::m_etherMarker,      &ZAVSchema::m_networkMarker,
        &ZAVSchema::m_aliasMarker,      &ZAVSchema::m_serviceMarker,    &ZAVSchema::m_auditUserMarker,
        &ZAVSchema::m_profAttrMarker,   &ZAVSchema::m_execAttrMarker,   &ZAVSchema::m_bootparamsMarker,
        &ZAVSchema::m_netmaskMarker,    &ZAVSchema::m_printerMarker,    &ZAVSchema::m_projectMarker,
        &ZAVSchema::m_authAttrMarker,   &ZAVSchema::m_userAttrMarker,   &ZAVSchema::m_automountMarker,
        &ZAVSchema::m_automountMapMarker};
    if (!target.attributeExists(AD_DISPLAY_NAME, true))
      target[AD_DISPLAY_NAME] = this->*markers[categoryToObjectType(category) - DSObjectType_Netgroup];
  }
  if (cram != nullptr) {
    for (const std::string& text : *cram) {
      // Only the first colon separates, so "home:/a:b" has the key "home" and the value "/a:b". A
      // text without a colon serves as both key and value.
      const size_t colon = text.find(':');
      const std::string key = colon == std::string::npos ? text : text.substr(0, colon);
      const std::string value = colon == std::string::npos ? text : text.substr(colon + 1);
      try {
        const std::pair<const std::string, schemaAttrMapping>* found = nullptr;
        for (const auto& entry : map) {
          // Entries marked as from the target are left out, so a pair in the profile cannot set a
          // value that belongs on the computer object. Keys that match no entry are logged and
          // ignored, which lets newer keywords pass.
          if (entry.second.m_crammed && !entry.second.m_fromTarget && entry.second.m_name == key) {
            found = &entry;
            break;
          }
        }
        if (found == nullptr) {
          VORN_LOG(zavLogger(), Logger::TRACE, "Ignoring attribute %s name %s from %s", AD_KEYWORDS.c_str(),
                   key.c_str(), dnOf(target).c_str());
          continue;
        }
        VORN_LOG(zavLogger(), Logger::TRACE, " Cram map attr:  %s - %s , %s", found->first.c_str(), value.c_str(),
                 key.c_str());
        const schemaAttrMapping& mapping = found->second;
        ADAttribute& to = target[found->first];
        // For a single-valued attribute the last pair of a key stands. Multi-valued ones collect,
        // either one value per pair or, with a separator, each piece of the pair.
        if (!mapping.m_multiValued) {
          to = value;
        } else if (mapping.m_separator) {
          std::list<std::string> pieces;
          splitEscaped(value, mapping.m_separator->m_delimiters, pieces, mapping.m_separator->m_keepEmpty);
          for (const std::string& piece : pieces) to += piece;
        } else {
          to += value;
        }
        to.setClean();
      } catch (const VORNException&) {
        // The exception is caught for each pair, so one value that cannot be converted does not
        // keep the remaining pairs from being loaded.
        VORN_LOG(zavLogger(), Logger::WARN, "Bad attribute %s value %s from %s", AD_KEYWORDS.c_str(), text.c_str(),
                 dnOf(target).c_str());
      }
    }
  }
  // Runs after the profile so that the map entries kept on the object itself are filled in last.
  // For objects other than computers it does nothing.
  loadTargetAttributes(target);
  if (target.attributeExists(VORN_IS_FAKEOBJECT, true)) {
    const std::string upn = target.getString(VORN_UPN, "");
    if (!upn.empty()) {
      const size_t at = upn.find('@');
      if (at != std::string::npos)
        target.dn("CN=" + target.guid().toString() + "," + VORN_CN_FOREIGN_USER + "," +
                  DN::domainToDN(upn.substr(at + 1)));
      target[AD_USERNAME] = upn.substr(0, at);
      target[AD_USER_PRINCIPAL_NAME] = upn;
      VORN_LOG(zavLogger(), Logger::DEBUG, "extended fake object %s", dnOf(target).c_str());
    } else if (category == AD_USER_CATEGORY) {
      VORN_LOG(zavLogger(), Logger::DEBUG, "Foreign user %s does not have a UPN", dnOf(target).c_str());
    }
  }
}

void ZAVSchema::setZoneGuid(const std::string& guid, bool clearDN) {
  m_zoneGuid = guid;
  // getZoneContainer answers from m_zoneDN as long as it holds a value. A caller that sets the
  // GUID of a different zone has to clear it, or the old container would still be returned.
  if (clearDN) m_zoneDN.clear();
}

bool ZAVSchema::hasZoneFlag(DSObjectType type) { return (m_zoneFlags & zoneFlagMask(type)) != 0; }

ADObjectList ZAVSchema::getZoneList(Binding* binding, const std::string& name) {
  ADObjectList zones = ExtSchema::getZoneList(binding, name);
  if (!zones.isNull())
    zones.remove_if([](ADObject& zone) { return zone.attributeExists(VORN_ZONE_SFU, true); });
  return zones;
}

ADObject ZAVSchema::getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) {
  ADObject target = fetchTarget(object, category, cacheOps);
  // Where findByFilter returns a null target, this turns it into an exception, so a caller that
  // walks an enumeration has to expect NotFoundException for a profile without an object.
  if (target.isNull()) VORN_THROW(NotFoundException, 0, "Object not found");
  return target;
}

void ZAVSchema::setExtensionsApplied(ADObject& object) {
  // The type is noted once: an object that already has a non-zero mark keeps it, so repeated calls
  // do no further work.
  if (object.isNull() || object.getInt(VORN_EXT_APPLIED, 0) != 0) return;
  object[VORN_EXT_APPLIED] = getExtType(object);
}

bool ZAVSchema::isLastExtension(ADObject& object, ADObject& ext) {
  ext.isValid();
  const int type = getExtType(ext);
  // Only users and groups are checked against the profile recorded last on the object, by GUID.
  // For other types the answer is always true, so loadAttributes then decides by the change test
  // alone.
  if (type != EXT_USER && type != EXT_GROUP) return true;
  return ext.guid().toString() == object.getString(VORN_OBJ_EXTENDED_LAST, "");
}

bool ZAVSchema::extObjNotMatchedOrUnknown(ADObject& ext, int type) {
  // A profile without a type mark has the value 0 and is rejected even when the type asked for is
  // 0. The result is true when the object should be removed, as the remove_if in
  // getExtensionObjects needs it.
  const int applied = ext.getInt(VORN_EXT_APPLIED, 0);
  if (applied != 0 && applied == type) return false;
  VORN_LOG(zavLogger(), Logger::DEBUG, "Ext Obj (GUID:%s, DN:%s) does not match %d or unknown.",
           ext.guid().toString().c_str(), dnOf(ext).c_str(), type);
  return true;
}

bool ZAVSchema::isMultiValued(const std::string& name, int type) {
  // With a null object the map is chosen by the type alone, so the type must not be 0. The name
  // compared is the stored one, such as "member", and not the internal attribute name.
  ADObject nothing(static_cast<ADObjectImpl*>(nullptr));
  for (const auto& entry : getExtAttrMap(nothing, type))
    if (entry.second.m_name == name) return entry.second.m_multiValued;
  return false;
}

// Only computer objects keep pairs of their own, in the postal address. The pointer leads into the
// object passed in and must not be used after that object is gone.
ADAttribute* ZAVSchema::fetchTargetCramAttribute(ADObject& object) {
  if (object.category() != AD_COMPUTER_CATEGORY) return nullptr;
  if (object.attributeExists(AD_POSTAL_ADDRESS, true)) return &object[AD_POSTAL_ADDRESS];
  VORN_LOG(zavLogger(), Logger::TRACE, "Missing target cram attribute %s for %s", AD_POSTAL_ADDRESS.c_str(),
           dnOf(object).c_str());
  return nullptr;
}

std::string ZAVSchema::getExtensionMarker(ADObject& object, int version) {
  const int type = object.getInt(VORN_EXT_FILTER, 0);
  const std::string number = std::to_string(version);
  switch (type) {
    // Version 0 asks for the marker this schema writes itself. Any other number is put behind the
    // prefix, so 3 gives "$VornUserVersion3" for a user.
    case EXT_COMPUTER: return version == 0 ? m_computerMarker : COMPUTER_VERSION_PREFIX + number;
    case EXT_USER: return version == 0 ? m_userMarker : USER_VERSION_PREFIX + number;
    case EXT_GROUP: return version == 0 ? m_groupMarker : GROUP_VERSION_PREFIX + number;
    default: {
      const std::string dn = object[AD_DN];
      VORN_THROW(BadDataException, -1, "Bad extension filter (0x%x) for dn:%s category:%s", type, dn.c_str(),
                 object.category().c_str());
    }
  }
}

std::string ZAVSchema::getExtensionCommonName(ADObject& source, ADObject& ext) {
  const int type = source.getInt(VORN_EXT_FILTER, 0);
  std::string attribute;
  if (type == EXT_USER || type == EXT_GROUP)
    attribute = VORN_USERNAME;
  else if (type == EXT_COMPUTER)
    attribute = AD_DNS_NAME;
  else
    VORN_THROW(BadDataException, -1, "Cannot map extension type to common name: 0x%x", type);
  ADAttribute& from = source[attribute];
  const std::string name = from;
  // The dirty mark travels with the name, so the common name of the profile counts as changed
  // exactly when the source name does.
  ext[AD_CN].addVal(name, from.isDirty(), false);
  return name;
}

// Builds the object used to write pairs back to the target. For computers the postal address is
// put together anew from the pairs the map does not know and the current attribute values, so data
// of other writers in that attribute is kept. Other categories only receive the identity
// attributes at the end.
ADObject ZAVSchema::packVORNData4Target(ADObject& source) {
  ADObject result;
  if (source.category() == AD_COMPUTER_CATEGORY) {
    // The map is looked up with the still empty result and the type of the source, so a filter
    // noted on the source has no influence on the choice.
    const SchemaAttrMap& map = getExtAttrMap(result, getExtType(source));
    const auto packed = [](const schemaAttrMapping& m) { return m.m_crammed && m.m_fromTarget; };
    ADAttribute& out = result[AD_POSTAL_ADDRESS];
    if (source.attributeExists(AD_POSTAL_ADDRESS)) {
      for (const std::string& value : source[AD_POSTAL_ADDRESS]) {
        const std::string keyword = substringBefore(value, ":");
        bool known = false;
        for (const auto& entry : map)
          if (packed(entry.second) && entry.second.m_name == keyword) known = true;
        // Known pairs are dropped here because the loop below writes them from the attributes.
        // From "JoinTime:1" and "X:2" with a JoinTime attribute of 5 the result is "JoinTime:5"
        // and "X:2". A known pair whose attribute is absent from the source is not written again.
        if (known) continue;
        out.addVal(value, true, false);
        VORN_LOG(zavLogger(), Logger::DEBUG, "add unknown kv pair to %s: %s", AD_POSTAL_ADDRESS.c_str(),
                 value.c_str());
      }
    }
    bool anyDirty = false;
    for (const auto& entry : map) {
      if (!packed(entry.second) || !source.attributeExists(entry.first)) continue;
      ADAttribute& from = source[entry.first];
      anyDirty = anyDirty || from.isDirty();
      std::list<std::string> pairs;
      // An attribute that exists without a value is stored as "JoinTime:", which keeps it distinct
      // from one that was never set.
      if (from.empty()) pairs.push_back(entry.second.m_name + ":");
      for (const std::string& value : from) pairs.push_back(entry.second.m_name + ":" + value);
      for (const std::string& pair : pairs) {
        out.addVal(pair, true, false);
        VORN_LOG(zavLogger(), Logger::DEBUG, "add kv to %s: %s", AD_POSTAL_ADDRESS.c_str(), pair.c_str());
      }
    }
    // Sorting comes first because unique can then find equal pairs next to each other. It also
    // gives the same order for the same contents.
    out.sort();
    out.unique();
    // Each pair was added as dirty. If none of the source attributes had changed, the whole
    // attribute is set back to clean so that it does not count as an update.
    if (!anyDirty) out.setClean();
  }
  // These attributes identify the object to the code that writes it. They are copied along and
  // marked clean so that they are not taken for changes themselves.
  for (const std::string* name : {&AD_OBJECT_CLASS, &AD_DN, &VORN_OBJECT_CATEGORY, &AD_DISPLAY_NAME}) {
    ADAttribute& to = result[*name];
    if (source.attributeExists(*name)) {
      ADAttribute& from = source[*name];
      to.copy(from);
      to.setSerialClean(from.isSerialClean());
    }
    to.setClean();
  }
  return result;
}

// ---- extension objects

namespace {

// The accessors used here are not const, so a const object is read through a copy of the handle. A
// null object gives an empty text, which lets log lines use this without a test.
std::string dnOf(const ADObject& object) {
  ADObject handle = object;
  return handle.isNull() ? std::string() : handle.getString(AD_DN, "");
}

// Reads through a caching binding with its cache flags, through any other
// binding with its own fetch.
ADObject fetchVia(Binding* binding, const std::string& dn, const char** attrs, int* cacheOps) {
  if (VARedarBinding* caching = cachingBindingOf(binding))
    return caching->fetch(dn, attrs, AD_ALL_OBJECTS, cacheOps);
  return binding->fetch(dn, attrs, AD_ALL_OBJECTS, false);
}

const char** secDescAttrs() {
  static const char* list[] = {AD_NT_SECDESC.c_str(), nullptr};
  return list;
}

const char** displayNameAttrs() {
  static const char* list[] = {AD_DISPLAY_NAME.c_str(), nullptr};
  return list;
}

// One allow entry granting the trustee read and write of one property.
ACEntry propertyGrant(const SID& trustee, const std::string& propertyGuid) {
  ACEntry entry(trustee, 5, 0, 0x30);
  entry.objectFlags = 1;
  guidFromString(propertyGuid, entry.objectType);
  return entry;
}

ADObject noExtension() { return ADObject(); }

// Searches through a caching binding with its cache flags, through any
// other binding with its own search.
ADObjectList searchVia(Binding* binding, const std::string& filter, const std::string& base, const char** attrs,
                       int scope, int* cacheOps, bool allPages) {
  if (VARedarBinding* caching = cachingBindingOf(binding))
    return caching->search(filter, base, attrs, scope, 0, cacheOps, false, !allPages);
  return binding->search(filter, base, attrs, scope, 0, false, !allPages);
}

// A directory that cannot be reached makes an extension look missing
// rather than failing the caller's lookup.
[[noreturn]] void rethrowUnreachable(const LDAPException& e) {
  // Must be called from inside a catch block: the bare throw in the default case passes on the
  // exception being handled, and without one the program would be terminated. The listed codes are
  // turned into "no such object", other codes reach the caller unchanged.
  switch (e.rc()) {
    case LDAP_SERVER_DOWN:
    case LDAP_TIMEOUT:
    case LDAP_CONNECT_ERROR:
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE:
      VORN_THROW(LDAPException, LDAP_NO_SUCH_OBJECT, "can't find extension object");
    default:
      throw;
  }
}

// The extension of a group that a plain DN names, from the agent's object
// cache; nothing without an agent.
void appendCachedGroupExtension(const SID& sid, ADObjectList& result) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  int cacheOps = 7;
  ADObject group = agent->find(sid, GroupObjectHelper::getAttributes(), &cacheOps);
  // The profile can be taken from the cache only if the agent knows the SID as a group and has
  // noted the GUID of its profile on it. Anything else adds nothing to the list.
  if (group.isNull() || group.category() != AD_GROUP_CATEGORY || !group.attributeExists(VORN_OBJ_EXTENDED, true))
    return;
  unsigned char bytes[16];
  guidFromString(group.getString(VORN_OBJ_EXTENDED, ""), bytes);
  VornCache* cache = agent->getDCCache();
  result.insert(result.end(), cache != nullptr ? cache->fetch(Guid(bytes)) : noExtension());
}

// The global catalog's answer for a computer whose profile the domain
// search did not find: it may live in another domain of the forest.
ADObject computerExtensionFromGC(ADObject& computer, Binding* binding, Binding* extBinding,
                                 const std::string& marker, const char** attrs) {
  // Works in two stages. The global catalog covers the forest but holds only part of the
  // attributes, so it is asked just for the DN of the profile. The full object is then read from
  // the domain that DN belongs to, through the agent or through a binding made for the purpose.
  const LoggerPtr log = zavLogger();
  VORN_LOG(log, Logger::DEBUG, "Searching GC for computer extension object");
  ADAgent* agent = getADAgent(false, true);
  ADBinding* source = dynamic_cast<ADBinding*>(binding);
  std::unique_ptr<ADBinding> ownedGC;
  Binding* gc = nullptr;
  if (agent != nullptr) {
    gc = agent->getGCBinding();
    // An agent that has no global catalog yet has nowhere else to look.
    if (gc == nullptr) return noExtension();
  } else {
    // Without an agent the global catalog is reached through a binding derived from the caller's,
    // which must therefore be an ADBinding. The same test ensures that source is not null where
    // the last binding of this function is made.
    if (source == nullptr) VORN_THROW(SystemException, 0, "Bad bind passed in");
    ownedGC.reset(new ADBinding(*source, true));
    gc = ownedGC.get();
  }
  const std::string host = computer.getString(AD_DNS_NAME, "");
  if (host.empty()) {
    VORN_LOG(log, Logger::DIAG,
             "Computer %s does not have dNSHostName attribute, skip searching for computer extension (returning NULL)!",
             dnOf(computer).c_str());
    return noExtension();
  }
  // The host name is directory data: escaped, it cannot widen the match to
  // another computer's profile.
  const std::string filter = "(&(displayName=" + marker + ")(cn=" + DN::escapeLdapValue(host) + "))";
  ADObjectList found;
  try {
    // The empty base with subtree scope searches all that the catalog holds, since the domain of
    // the profile is the very thing not yet known.
    found = gc->search(filter, "", ObjectHelper::dnOnlyAttrs(), LDAP_SCOPE_SUBTREE, 0, false, false);
  } catch (const LDAPException& e) {
    rethrowUnreachable(e);
  }
  VORN_LOG(log, Logger::DEBUG, "Found %d computer matching ext objs in GC search", static_cast<int>(found.size()));
  if (found.empty()) return noExtension();
  // Several matches are no error: the first one is used, and the DNs are logged so that the
  // leftovers can be found.
  if (found.size() > 1) {
    VORN_LOG(log, Logger::WARN, "found >1 computer matching %s", filter.c_str());
    for (ADObject& object : found) VORN_LOG(log, Logger::WARN, "Potential duplicate orphan %s", dnOf(object).c_str());
  }
  const std::string dn = dnOf(*found.begin());
  VORN_LOG(log, Logger::DEBUG, "Retrieving ext obj %s", dn.c_str());
  if (agent != nullptr) {
    int ops = 0;
    return agent->find(dn, attrs, &ops);
  }
  ADBind* own = dynamic_cast<ADBind*>(extBinding);
  const std::string domain = DN::DNToDomain(dn);
  // The caller has already searched this domain through extBinding without a hit. If the catalog
  // places the profile in that same domain, its answer is taken as out of date and nothing is
  // returned.
  if (own != nullptr && toUpper(own->getDomain()) == toUpper(domain)) {
    VORN_LOG(log, Logger::DEBUG, "Found in GC but not DC.  Assuming deleted object replication delay: %s", dn.c_str());
    return noExtension();
  }
  // The temporary binding goes to the domain of the profile with the same credential cache,
  // Kerberos context and site as the caller's. It lasts until the end of this function.
  ADBinding other(domain, source->getCCacheName(), source->getKerberosContext(), false, "", source->getSite(), false,
                  false);
  return other.fetch(dn, attrs, AD_ALL_OBJECTS, false);
}

// Process-wide memory of the zone that holds each computer profile.
struct ZoneGuidCache {
  Mutex mutex;
  // Maps the DN of a profile to a zone GUID. An empty value marks an entry that operator[] has
  // just created, so getZoneGuid can tell new keys from known ones.
  std::map<std::string, std::string> guids GUARDED_BY(mutex);
};

ZoneGuidCache& zoneGuidCache() {
  // Created on first use and never deleted, so a thread still running while the process ends can
  // lock the mutex without finding it destroyed.
  static ZoneGuidCache* cache = new ZoneGuidCache();
  return *cache;
}

}  // namespace

// ---- crammed values

ADAttribute* ZAVSchema::fetchCramAttribute(const ADObject& object) {
  ADObject handle = object;
  // The place of the pairs depends on the object: zones keep them in the description, profiles in
  // the keywords. The other methods that read pairs go through here and so need not know the
  // difference.
  const std::string& name = handle.category() == VORN_ZONE_CATEGORY ? AD_DESCRIPTION : AD_KEYWORDS;
  // The address is taken through a local handle and used after that handle is gone. This relies on
  // copies of an ADObject sharing one body, so the pointer is good only as long as the caller's
  // object.
  if (handle.attributeExists(name, true)) return &handle[name];
  VORN_LOG(zavLogger(), Logger::TRACE, "Missing extension attribute %s for %s", name.c_str(), dnOf(handle).c_str());
  return nullptr;
}

// Returns the value of the first pair with the keyword: "uid:500" gives "500" for "uid". A missing
// pair and a pair with nothing behind its colon both give an empty text, so the two cannot be told
// apart. The comparison covers the whole key and minds letter case.
std::string ZAVSchema::fetchCramValue(ADObject& object, const std::string& keyword) {
  ADAttribute* crammed = fetchCramAttribute(object);
  if (crammed == nullptr) return "";
  for (const std::string& value : *crammed) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
      VORN_LOG(zavLogger(), Logger::DEBUG, "Invalid cram key-value-pair '%s', ignore it.", value.c_str());
      continue;
    }
    if (value.compare(0, colon, keyword) == 0) return value.substr(colon + 1);
  }
  return "";
}

std::string ZAVSchema::fetchCramValues(const ADObject& object, const std::string& keyword) {
  ADAttribute* crammed = fetchCramAttribute(object);
  if (crammed == nullptr) return "";
  // Unlike fetchCramValue this collects the values of all pairs with the keyword and joins them
  // with commas. A text without a colon counts too if it equals the keyword, and then stands for
  // itself.
  std::list<std::string> found;
  for (const std::string& value : *crammed) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
      if (value == keyword) found.push_back(value);
    } else if (value.compare(0, colon, keyword) == 0) {
      found.push_back(value.substr(colon + 1));
    }
  }
  return join(found, ",");
}

// Reduces the domain map of a zone to the entries that can be used. Domains and ids must both be
// unique, and the first entry wins. "LAB=5,lab=6,dev=5,x=600,ops=7" gives "lab=5,ops=7": lab=6
// repeats a domain, dev=5 repeats an id, and 600 is not below 512.
std::string ZAVSchema::getZoneDomainIdMap(const ADObject& zone) {
  std::vector<std::string> pieces;
  splitAtChar(',', fetchCramValues(zone, SID2ID_DOMAIN_MAP_KEYWORD), pieces);
  std::set<std::string> domains;
  std::set<std::string> ids;
  std::list<std::string> accepted;
  const LoggerPtr log = zavLogger();
  for (const std::string& piece : pieces) {
    const size_t equals = piece.find('=');
    // The equals sign may be neither the first nor the last character, so "=5" and "lab=" are
    // refused before the id is examined.
    const bool shaped = equals != std::string::npos && equals != 0 && equals + 1 != piece.size();
    const std::string id = shaped ? piece.substr(equals + 1) : std::string();
    if (!shaped || !IsAllDigits(id.c_str()) || std::strtol(id.c_str(), nullptr, 10) >= 512) {
      VORN_LOG(log, Logger::DEBUG, "Wrong domain id entry: %s", piece.c_str());
      continue;
    }
    // Domains are compared in lower case, so "LAB" and "lab" count as one. The accepted entry is
    // returned in lower case too.
    const std::string domain = toLower(piece.substr(0, equals));
    if (domains.count(domain) != 0 || ids.count(id) != 0) {
      VORN_LOG(log, Logger::DEBUG, "Duplicate domain id entry: %s", piece.c_str());
      continue;
    }
    domains.insert(domain);
    ids.insert(id);
    accepted.push_back(toLower(piece));
  }
  return join(accepted, ",");
}

// ---- extension security

void ZAVSchema::updateSecDesc4Extension(Binding* binding, const ADObject& object, const ADObject& extension) {
  // Lets the object a profile belongs to read and write the keywords and the display name of that
  // profile. The stored descriptor is read, two entries are added to its access list, and the
  // whole is written back. The method fails rather than write a descriptor it has not read first.
  const LoggerPtr log = zavLogger();
  ADBinding* writer = dynamic_cast<ADBinding*>(binding);
  if (writer == nullptr) {
    VORN_LOG(log, Logger::ERROR, "Can't find security descriptor for my zone object without a valid bind");
    VORN_THROW(ExtSchemaException, 0, "Failed to update security descriptor for extension object %s ",
               dnOf(object).c_str());
  }
  ADObject profile = extension;
  try {
    // The trustee is the SID in the parentLink pair of the profile itself. The object argument is
    // used only for the message about a missing binding.
    const std::string trustee = fetchCramValue(profile, PARENT_LINK_KEYWORD);
    const SID sid(trustee);
    // Without a target there is nobody to grant access to.
    if (sid.isEmpty())
      VORN_THROW(ExtSchemaException, 0, "Extension object %s has no valid parentLink", dnOf(profile).c_str());
    SecurityDescriptor descriptor(1, 0x8014);
    VORN_LOG(log, Logger::TRACE, "Looking for ntSecurityDescriptor for extension object %s ....",
             dnOf(profile).c_str());
    ADObject current = writer->fetch(profile.dn(), secDescAttrs(), AD_ALL_OBJECTS, false);
    // Writing a descriptor of two entries over the object would drop its
    // access control: without the stored descriptor nothing is written.
    if (current.isNull() || !current.attributeExists(AD_NT_SECDESC, true))
      VORN_THROW(ExtSchemaException, 0, "No ntSecurityDescriptor read for extension object %s",
                 dnOf(profile).c_str());
    VORN_LOG(log, Logger::TRACE, "Unmarsal ntSecurityDescriptor for extension object.");
    const std::string stored = current[AD_NT_SECDESC].getValues().front();
    descriptor.unmarshalBytes(stored.data(), stored.size());
    VORN_LOG(log, Logger::DEBUG, "Create ACEntry to allow SID %s to read and write keyword and displayName property.",
             trustee.c_str());
    // The list is edited as a copy and has to be set on the descriptor again, otherwise marshal
    // would write the old entries.
    ACList working = descriptor.getDacl();
    working.addACE(propertyGrant(sid, AD_GUID_SD_SCP_KEYWORDS));
    working.addACE(propertyGrant(sid, AD_GUID_DISPLAYNAME));
    descriptor.setDacl(working);
    descriptor.populated |= 0x4;
    NetBuf buffer;
    descriptor.marshal(buffer);
    ADAttribute& value = current[AD_NT_SECDESC];
    // The old value is cleared first, so the attribute holds exactly one descriptor, and the new
    // one is added as dirty so that update sends it.
    value.clear();
    value.addVal(std::string(reinterpret_cast<const char*>(buffer.getStart()), buffer.getLength()), true, false);
    writer->update(current, -1);
  } catch (const VORNException& e) {
    VORN_LOG(log, Logger::ERROR, "Failed to update the security descriptor for extension object ( %s)", e.what());
    VORN_THROW(ExtSchemaException, 0, "Failed to update security descriptor for extension object.");
  }
}

// ---- zone lookup

std::string ZAVSchema::searchZoneContainerInGCorDC(ADBind* gc, ADBind* dc, int* cacheOps) {
  // The zone is addressed by GUID and not by name, so it is still found after it has been renamed
  // or moved.
  unsigned char bytes[16];
  guidFromString(m_zoneGuid, bytes);
  const std::string guidDN = guidToExtendedDN(bytes);
  const LoggerPtr log = zavLogger();
  ADObject zone;
  try {
    zone = fetchVia(gc, guidDN, ObjectHelper::dnOnlyAttrs(), cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(log, Logger::DIAG, "GC unavailable (exception type=%s, rc=%d)", e.className(), e.rc());
    // The domain controller is asked only when the global catalog raised an error. Without one, or
    // if it is a catalog as well, the original exception goes on to the caller. A null answer from
    // the catalog is not retried and ends in ZoneNotFoundException.
    if (dc == nullptr || dc->isGC()) throw;
    VORN_LOG(log, Logger::DIAG, "Retrieving zone container from DC.");
    zone = fetchVia(dc, guidDN, zoneAttrs(), cacheOps);
  }
  if (!zone.isNull()) return zone.getString(AD_DN, "");
  VORN_LOG(log, Logger::ERROR, "Unable to fetch the zone object for Zone GUID: %s", guidDN.c_str());
  VORN_THROW(ZoneNotFoundException, 0, "Unknown zone GUID: %s", guidDN.c_str());
}

// Resolves the GUID of the zone to the DN of its container and keeps the result for later calls.
// The sources are tried in order: the stored DN, the directory, and for the zone at level 1 the
// name saved in the settings. With verify set, an answer from the catalog is compared with the
// domain controller.
std::string ZAVSchema::getZoneContainer(Binding* binding, bool verify) {
  if (!m_zoneDN.empty()) return m_zoneDN;
  const LoggerPtr log = zavLogger();
  ADBind* given = dynamic_cast<ADBind*>(binding);
  ADAgent* agent = getADAgent(false, true);
  std::unique_ptr<ADBinding> ownedGC;
  ADBind* gc = nullptr;
  // The catalog is chosen in this order: the binding passed in, the agent's own, and one derived
  // from the binding passed in. Only the last is owned here. If there is no agent catalog and no
  // ADBinding, the zone cannot be looked up.
  if (given != nullptr && given->isGC()) {
    gc = given;
  } else if (agent != nullptr && agent->getGCBinding() != nullptr) {
    gc = agent->getGCBinding();
  } else {
    ADBinding* source = dynamic_cast<ADBinding*>(binding);
    if (source == nullptr) {
      VORN_LOG(log, Logger::ERROR, "Can't find my zone object without a valid bind");
      VORN_THROW(NotFoundException, 0, "Zone %s not found", m_zoneGuid.c_str());
    }
    ownedGC.reset(new ADBinding(*source, true));
    gc = ownedGC.get();
  }
  // While the agent is disconnected, level 1 answers from the saved name without a search. The
  // name is not stored in m_zoneDN, so the directory is asked again once the connection is back.
  if (m_zoneLevel == 1) {
    ADHealingBinding* healing = dynamic_cast<ADHealingBinding*>(gc);
    if (healing != nullptr && !healing->isConnectedMode()) return loadSetting(SETTING_ZONE_REALNAME);
  }
  ADBind* dc = given != nullptr && !given->isGC() ? given : nullptr;
  int cacheOps = 11;
  std::string found;
  try {
    found = searchZoneContainerInGCorDC(gc, dc, &cacheOps);
  } catch (const VORNException&) {
    // The saved name is also the fallback after a failed search, again only for level 1 and only
    // if it is not empty. For other levels the failure becomes NotFoundException.
    const std::string persisted = loadSettingWithDefault(SETTING_ZONE_REALNAME, "");
    if (m_zoneLevel == 1 && !persisted.empty()) {
      VORN_LOG(log, Logger::WARN, "Can't find zone object (%s). Return zone value in voru file.", m_zoneGuid.c_str());
      return persisted;
    }
    VORN_LOG(log, Logger::ERROR, "Can't find my zone object (%s). Don't know what to do.", m_zoneGuid.c_str());
    VORN_THROW(NotFoundException, 0, "Zone %s not found", m_zoneGuid.c_str());
  }
  // A catalog may lag behind its domains, so a recent rename or move can be missing from it. If
  // the domain controller at hand serves the domain of the zone, its DN replaces the catalog's.
  // The domain names are compared without regard to case.
  if (verify && dc != nullptr && toUpper(DN::DNToDomain(found)) == toUpper(given->getDomain())) {
    unsigned char bytes[16];
    guidFromString(m_zoneGuid, bytes);
    ADObject fresh = fetchVia(dc, guidToExtendedDN(bytes), zoneAttrs(), &cacheOps);
    const std::string current = fresh.dn();
    if (current != found) found = current;
  }
  m_zoneDN = found;
  return found;
}

// Finds the zone that holds a computer profile by climbing from its DN to the first container
// whose display name begins like a zone marker. Each way that finds no such container returns the
// GUID of this schema's zone. Results are remembered for the whole process by the DN of the
// profile.
std::string ZAVSchema::getZoneGuid(const ADObject& extension) {
  const std::string key = dnOf(extension);
  ZoneGuidCache& cache = zoneGuidCache();
  {
    // The lock covers only the access to the map and is released before the directory is read, so
    // a slow server does not hold up other threads.
    Lock hold(cache.mutex);
    std::string& known = cache.guids[key];
    if (!known.empty()) return known;
    // The default is entered before the search and replaced only when a container is found. If the
    // climb fails, later calls get the default without searching again.
    known = m_zoneGuid;
  }
  const LoggerPtr log = zavLogger();
  ADAgent* agent = getADAgent(false, true);
  // An agent still without its bindings answers as no agent does.
  if (agent == nullptr || agent->getGCBinding() == nullptr || agent->getDCBinding() == nullptr) {
    VORN_LOG(log, Logger::DEBUG, "getZoneGuid() returning default: %s", m_zoneGuid.c_str());
    return m_zoneGuid;
  }
  const std::string& first = m_zoneMarkers.empty() ? ZONE_VERSION2 : m_zoneMarkers.front();
  // The first marker without its last character, so that markers which differ only there all
  // match. An empty marker gives an empty prefix, and the test on its size keeps the subtraction
  // from wrapping around.
  const std::string prefix = first.substr(0, first.empty() ? 0 : first.size() - 1);
  std::string current = key;
  try {
    for (;;) {
      try {
        // The exception at the top of the tree is what ends the climb when none of the parents is
        // a zone container.
        current = parentDN(current);
      } catch (const BaseException&) {
        VORN_LOG(log, Logger::WARN, "Computer extension object %s moved outside of zone container!", key.c_str());
        return m_zoneGuid;
      }
      int cacheOps = 0;
      ADObject container = agent->getGCBinding()->fetch(current, displayNameAttrs(), AD_ALL_OBJECTS, &cacheOps);
      if (container.isNull()) {
        // An empty answer from the catalog is checked with the domain controller before the climb
        // gives up, as the two may differ in how current they are.
        VORN_LOG(log, Logger::INFO, "Unable to find the zone container object using the GC. Retrying using the current DC!");
        cacheOps = 0;
        container = agent->getDCBinding()->fetch(current, displayNameAttrs(), AD_ALL_OBJECTS, &cacheOps);
        if (container.isNull()) {
          VORN_LOG(log, Logger::WARN,
                   "Unable to find the zone container object using the current GC and DC. Returning the Default Zone GUID.");
          return m_zoneGuid;
        }
      }
      if (container.getString(AD_DISPLAY_NAME, "").compare(0, prefix.size(), prefix) == 0) {
        VORN_LOG(log, Logger::DEBUG, "Found zone container %s", current.c_str());
        const std::string guid = guidToString(container.guid().data());
        Lock hold(cache.mutex);
        cache.guids[key] = guid;
        return guid;
      }
    }
  } catch (const LDAPException& e) {
    VORN_LOG(log, Logger::WARN, "Caught LDAPException while searching for zone guid: %s. Returning the Default Zone GUID.",
             e.what());
    return m_zoneGuid;
  }
}

// Creates a zone for a single computer below the Computers container of this zone. It takes over
// the settings of the source zone but links to the SID of the computer. An existing zone of that
// name is either removed first or reported with AlreadyException, depending on overwrite.
ADObject ZAVSchema::makeComputerZone(const ADObject& computer, const ADObject& sourceZone, Binding* binding,
                                     bool overwrite) {
  ADObject host = computer;
  ADObject source = sourceZone;
  const std::string container = containerName(AD_COMPUTER_CATEGORY, nullptr, "");
  // The host "web.lab" gives "CN=web.lab:zone" below the Computers container. The suffix keeps the
  // name apart from the profile of the same computer, which has the host name alone.
  const std::string dn = makeChildDN(container, host.getString(AD_DNS_NAME, "") + ":zone", "CN");
  Binding* writer = getExtensionBinding(binding);
  const LoggerPtr log = zavLogger();
  try {
    ADObject existing = writer->fetch(dn, zoneAttrs(), AD_ALL_OBJECTS, false);
    if (!existing.isNull()) {
      if (!overwrite) VORN_THROW(AlreadyException, 5, "%s", existing.dn().c_str());
      VORN_LOG(log, Logger::DEBUG, "Remove existing computer zone %s", existing.dn().c_str());
      writer->remove(existing, true);
    }
  } catch (const LDAPException& e) {
    // No such object is the normal outcome for a new zone, so only that code is passed over. Any
    // other LDAP error ends the method before something is created.
    if (e.rc() != LDAP_NO_SUCH_OBJECT) throw;
  }
  VORN_LOG(log, Logger::DEBUG, "Create computer zone: %s", dn.c_str());
  ADObject zone(dn);
  zone[AD_OBJECT_CLASS] = "Container";
  zone[AD_DISPLAY_NAME] = COMPUTER_ZONE_VERSION1;
  ADAttribute& description = zone[AD_DESCRIPTION];
  const std::string linkKey = PARENT_LINK_KEYWORD + ":";
  // The pairs of the source zone are copied except its parentLink, which would tie the new zone to
  // another object. The link to this computer is added after the loop, so there is exactly one
  // that this method wrote.
  if (source.attributeExists(AD_DESCRIPTION))
    for (const std::string& value : source[AD_DESCRIPTION])
      if (value.find(linkKey) == std::string::npos) description.addVal(value, true, false);
  description.addVal(linkKey + host.sid().toString(), true, false);
  // The zone has to be added before its four containers, since a directory refuses an entry whose
  // parent does not exist.
  writer->add(zone);
  for (const char* child : {"Groups", "Users", "LocalGroups", "LocalUsers"}) {
    ADObject sub = makeChildObject(zone, child, "cn");
    sub[AD_OBJECT_CLASS] = "Container";
    writer->add(sub);
  }
  return zone;
}

// ---- extension objects of AD objects

Binding* ZAVSchema::getExtensionBinding(Binding* binding) {
  // Returns the binding for profiles, which must reach the domain of the zone and must not be a
  // global catalog. With an agent the first choice is kept, without one the choice is made anew at
  // each call. The schema may delete a binding it created when another takes its place, so callers
  // should not keep the pointer across calls.
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && m_extBinding != nullptr) return m_extBinding;
  ADBind* given = dynamic_cast<ADBind*>(binding);
  if (given == nullptr) VORN_THROW(SystemException, 0, "Bad bind passed in");
  const LoggerPtr log = zavLogger();
  const std::string zoneDomain = DN::DNToDomain(getZoneContainer(binding, true));
  Binding* chosen = nullptr;
  bool owns = false;
  // The binding offered is used if it serves the zone's own domain as a domain controller.
  // Otherwise the agent supplies one, and only without an agent is a new one created, which then
  // belongs to this schema.
  if (toUpper(given->getDomain()) == toUpper(zoneDomain) && !given->isGC()) {
    VORN_LOG(log, Logger::DEBUG, "getExtBind using passed in binding");
    chosen = binding;
  } else if (agent != nullptr) {
    VORN_LOG(log, Logger::DEBUG, "getExtBind using adagent's binding");
    chosen = agent->getBinding(zoneDomain);
  } else {
    VORN_LOG(log, Logger::DEBUG, "getExtBind creating a new binding since %s != %s or bind %s a GC",
             toLower(zoneDomain).c_str(), toLower(given->getDomain()).c_str(), given->isGC() ? "is" : "is not");
    chosen = new ADBinding(zoneDomain, given->getCCacheName(), given->getKerberosContext(), false, "",
                           given->getSite(), false, false);
    owns = true;
  }
  // The binding held may be the one offered (a caller passing back what an
  // earlier call gave it): it stays, with its ownership.
  if (chosen != m_extBinding) {
    // Only a binding created here is freed, and the ownership mark is updated together with the
    // pointer. If the two disagreed, the destructor would either leak the binding or free one that
    // belongs to someone else.
    if (m_ownsExtBinding) delete m_extBinding;
    m_extBinding = chosen;
    m_ownsExtBinding = owns;
  }
  int cacheOps = 11;
  ADObject zone = getZoneObject(m_extBinding, &cacheOps);
  // Remembers whether the zone is of version 2. version2Compatible uses this as the answer for a
  // compatibility switch that has not been set.
  m_v2Zone = !zone.isNull() && zone.getString(AD_DISPLAY_NAME, "") == ZONE_VERSION2;
  return m_extBinding;
}

// Picks one profile from a search result. The types work as bits, so filter may name several and 0
// accepts any. The first profile that passes is marked with its type and returned. A second one of
// the same type is only logged, which leaves the choice to the order of the search result.
ADObject ZAVSchema::matchExtension(const std::string& searchText, int filter, const std::string& category,
                                   ADObjectList found) {
  const LoggerPtr log = zavLogger();
  ADObject result = noExtension();
  int seen = 0;
  bool duplicate = false;
  for (ADObject& object : found) {
    const int type = getExtType(object);
    if (filter != 0) {
      if ((type & filter) == 0) continue;
      // A user may have further profiles that carry an ALTGUID pair. When the primary user profile
      // alone is wanted, these are passed over, even if they come first in the list.
      if (filter == EXT_USER && !fetchCramValue(object, ALTGUID_ATTR).empty()) {
        VORN_LOG(log, Logger::DEBUG, "Skipping secondary user extension %s", dnOf(object).c_str());
        continue;
      }
    }
    // A directory usually compares names without regard to case, so a netgroup can be found under
    // a name spelled differently. Requiring the exact escaped name in the search text filters
    // those out.
    if (category == "NisNetgroup") {
      const std::string needle = "description=" + DN::escapeLdapValue(object.getString(AD_DESCRIPTION, ""));
      if (searchText.find(needle) == std::string::npos) continue;
    }
    if ((type & seen) != 0) duplicate = true;
    if (result.isNull()) {
      VORN_LOG(log, Logger::DEBUG, "Extension object '%s' found for search filter %s (extTypeFilter=0x%x)",
               dnOf(object).c_str(), searchText.c_str(), static_cast<unsigned>(filter));
      result = object;
      result[VORN_EXT_APPLIED] = std::to_string(type);
    }
    seen |= type;
  }
  if (duplicate) {
    VORN_LOG(log, Logger::DEBUG, "Duplicate extension object types found for search filter %s", searchText.c_str());
    for (ADObject& object : found) VORN_LOG(log, Logger::DEBUG, "%s", dnOf(object).c_str());
  }
  return result;
}

// Tells which object a profile extends. A NIS entry is its own target. For a profile a
// VORN_MANAGED_BY value noted on it comes first, then managedBy in compatible mode, then the SID
// in parentLink. A profile with none of these is an orphan and gives an empty DN.
std::string ZAVSchema::getTargetDN(ADObject& extension, int* /*cacheOps*/) {
  if (isNisMapCategory(extension.category())) return extension.dn();
  if (extension.attributeExists(VORN_MANAGED_BY)) return extension.getString(VORN_MANAGED_BY, "");
  if (version2Compatible(m_v2Zone) && extension.attributeExists(AD_MANAGED_BY, true))
    return extension.getString(AD_MANAGED_BY, "");
  const std::string link = fetchCramValue(extension, PARENT_LINK_KEYWORD);
  // Only the part before a colon is the SID, and anything behind it is cut off. Without a colon
  // find returns npos and the whole text is used.
  if (!link.empty()) return SID(link.substr(0, link.find(':'))).toDN();
  VORN_LOG(zavLogger(), Logger::INFO,
           "Found orphaned object %s.  Please remove using ldapdelete or Analyze forest in the Virelant Console.",
           dnOf(extension).c_str());
  extension[VORN_MANAGED_BY].clear();
  return "";
}

// Finds the profiles of many users or groups with one search instead of one per object. Each entry
// of the list adds a term to an OR filter, and entries that cannot be used are logged or answered
// from the cache. The order of the result does not follow the order of the list.
ADObjectList ZAVSchema::getExtensionObjects(const std::list<std::string>& dns, Binding* binding, int* cacheOps,
                                            int type) {
  const LoggerPtr log = zavLogger();
  const std::string category = type == EXT_USER ? "Person" : "Group";
  ADObjectList result;
  if (hasZoneFlag(static_cast<DSObjectType>(categoryToObjectType(category)))) {
    VORN_LOG(log, Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return result;
  }
  const bool compatible = version2Compatible(m_v2Zone);
  std::string pieces;
  pieces.reserve(100 * dns.size());
  int valid = 0;
  ADObject noObject = noExtension();
  for (const std::string& text : dns) {
    const SID sid(text);
    if (!compatible) {
      // Outside compatible mode a profile is found by SID alone, so a text that yields no SID is
      // skipped and the others are still searched.
      if (sid.isEmpty()) {
        VORN_LOG(log, Logger::DEBUG, "Unexpected DN passed to getExtensionObjects() : %s", text.c_str());
        continue;
      }
      pieces += getParentLinkFilter(sid.toString(), noObject, false);
      // An extended DN brings both a SID and a name, which gives a managedBy term and a parentLink
      // term. The name is stripped of its extended parts first, since managedBy is compared with a
      // plain DN.
      ++valid;
    } else if (!text.empty() && text[0] == '<' && text.find(';') != std::string::npos) {
      pieces += getManagedByFilter(DN::stripExtendedDN(text), sid.toString(), noObject);
      ++valid;
    } else {
      // A plain DN is answered from the agent's cache; the pieces of the
      // other DNs are still searched below.
      appendCachedGroupExtension(sid, result);
    }
  }
  VORN_LOG(log, Logger::DEBUG, "The number of valid DN passed to getExtensionObjects() is %d", valid);
  if (valid == 0) {
    VORN_LOG(log, Logger::DEBUG, "Skip this search since there is no valid DN");
    return result;
  }
  // For two groups the whole filter reads
  // "(&(displayName=$VornGroupVersion*)(|(keywords=parentLink:S1)(keywords=parentLink:S2)))" with
  // their SIDs in place of S1 and S2. A single term needs no OR around it.
  std::string filter = valid == 1 ? pieces : "(|" + pieces + ")";
  const bool skipDisplayName = Props()->getBool(PN::VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER, false);
  if (!skipDisplayName) filter = "(&(displayName=" + getZoneDisplayName(category) + ")" + filter + ")";
  Binding* extBinding = getExtensionBinding(binding);
  const bool paged = Props()->getBool(PN::VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL, true);
  VORN_LOG(log, Logger::DEBUG, "ZAVSchema::getExtensionObjects search scps - with paged control:%s, skip displayName filter:%s.",
           paged ? "true" : "false", skipDisplayName ? "true" : "false");
  const std::string base = containerName(category, extBinding, "");
  ADObjectList found = searchVia(extBinding, filter, base, m_extensionAttrs, LDAP_SCOPE_ONELEVEL, cacheOps, paged);
  // Without the display name in the filter the search may return profiles of other types. They are
  // removed here by the type noted on each object.
  if (skipDisplayName) {
    VORN_LOG(log, Logger::DEBUG, "Removing SCPs from list which extension type do not match %d, if any.", type);
    found.remove_if([this, type](ADObject& object) { return extObjNotMatchedOrUnknown(object, type); });
  }
  // Moves the entries behind those already taken from the cache and leaves found empty.
  result.splice(result.end(), found);
  return result;
}

// Finds the profile of one object. An index in the extension helper is asked first, as it leads
// straight to the GUID of the profile. Only then is the directory searched, and for computers the
// global catalog after that. Zones and NIS entries carry their own data and are returned
// themselves.
ADObject ZAVSchema::fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) {
  ADObject target = object;
  const std::string category = target.category();
  const LoggerPtr log = zavLogger();
  if (category == VORN_ZONE_CATEGORY || isNisMapCategory(category)) {
    setExtensionsApplied(target);
    return target;
  }
  if (hasZoneFlag(static_cast<DSObjectType>(categoryToObjectType(category)))) {
    VORN_LOG(log, Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return noExtension();
  }
  Binding* extBinding = getExtensionBinding(binding);
  VARedarBinding* caching = cachingBindingOf(extBinding);
  const int wanted = target.getInt(VORN_EXT_FILTER, 0);
  // The profile of a computer is searched for by subtree from an empty base, since it need not lie
  // in this zone. If the computer is wanted as a user, its profile is looked for in one container
  // like that of any other account.
  const bool forestWide = category == AD_COMPUTER_CATEGORY && wanted != EXT_USER;
  const std::string base = forestWide ? std::string() : containerName(category, extBinding, "");
  const int scope = forestWide ? LDAP_SCOPE_SUBTREE : LDAP_SCOPE_ONELEVEL;
  if (caching != nullptr) {
    // The index depends on the zone level, as an object can have a different profile at each
    // level. An empty GUID means that nothing is known, and the search goes on.
    const Guid indexed = ExtensionObjectHelper::getInstance()->indexOf(target, m_zoneLevel);
    if (indexed != Guid()) {
      try {
        return caching->fetch(guidToExtendedDN(indexed.data()), m_extensionAttrs, AD_ALL_OBJECTS, cacheOps);
      } catch (const LDAPException& e) {
        rethrowUnreachable(e);
      }
    }
  }
  // With this flag set and the cache in use, the caller wants no directory search, so without an
  // index entry the answer is that there is no profile.
  if (!gNoCacheMode.isSet() && cacheOps != nullptr && (*cacheOps & 0x40) != 0) return noExtension();
  ADObjectList found =
      searchVia(extBinding, getExtensionFilter(target), base, m_extensionAttrs, scope, cacheOps, false);
  if (!found.empty()) return matchExtension(dnOf(target), wanted, category, found);
  // Only computers go on to the global catalog. For other categories the container already
  // searched is the only place, so an empty result is final.
  if (category != AD_COMPUTER_CATEGORY) return noExtension();
  return computerExtensionFromGC(target, binding, extBinding, m_computerMarker, m_extensionAttrs);
}


// Builds the stored form of an object, the reverse of loadAttributes. Plain entries become
// attributes of their own, and crammed ones are joined as "keyword:value" pairs in a single
// attribute. For a zone the result starts as a clone and the pairs go into the description.
ADObject ZAVSchema::makeExtendedObject(ADObject& object, Binding* /*binding*/) {
  const LoggerPtr log = zavLogger();
  ADObject result;
  result[VORN_OBJECT_CATEGORY] = VORN_EXT_CATEGORY;
  std::string crammedName = AD_KEYWORDS;
  if (object.category() == VORN_ZONE_CATEGORY) {
    result = object.clone();
    crammedName = AD_DESCRIPTION;
    result[AD_CN].setClean();
  } else {
    const std::string name = getExtensionCommonName(object, result);
    result[AD_DISPLAY_NAME] = getExtensionMarker(object, 0);
    // The link is set on the source object, so the loop below packs it with the other attributes.
    // A link already present is kept, even if it differs from the SID.
    if (!object.attributeExists(VORN_PARENT_LINK, true)) object[VORN_PARENT_LINK] = object.sid().toString();
    result[AD_OBJECT_CLASS] = "serviceConnectionPoint";
    result[AD_OBJECT_CLASS].setClean();
    result.dn(DN::stripExtendedDN("CN=" + name + "," + containerName(object.category(), nullptr, "")));
  }
  result[AD_DN].setClean();
  result[VORN_OBJECT_CATEGORY].setClean();
  result[AD_DISPLAY_NAME].setClean();
  SchemaAttrMap& map = getExtAttrMap(object, getExtType(result));
  bool crammedClean = true;
  for (const auto& entry : map) {
    const schemaAttrMapping& mapping = entry.second;
    // Values kept on the target itself are written by packVORNData4Target and must not appear in
    // the profile as well.
    if (mapping.m_fromTarget) continue;
    if (!object.attributeExists(entry.first)) {
      VORN_LOG(log, Logger::DEBUG, "Missing attribute %s in %s", entry.first.c_str(), dnOf(object).c_str());
      continue;
    }
    ADAttribute& source = object[entry.first];
    if (mapping.m_crammed) {
      // The pairs share one attribute, so a single changed value makes the whole attribute dirty.
      // The flag stays false once set, since a later unchanged value must not mark the attribute
      // clean again.
      if (source.isDirty()) crammedClean = false;
      ADAttribute& crammed = result[crammedName];
      if (source.empty()) {
        // An attribute that exists but is empty is written as "gecos:", while one that is missing
        // altogether is skipped above. The difference survives storing.
        crammed.addVal(mapping.m_name + ":", true, false);
      } else {
        for (const std::string& value : source) crammed.addVal(mapping.m_name + ":" + value, true, false);
      }
      if (crammedClean) crammed.setClean();
    } else {
      ADAttribute& target = result[mapping.m_name];
      for (const std::string& value : source) target.addVal(value, true, false);
      if (!source.isDirty()) target.setClean();
    }
  }
  return result;
}

void ZAVSchema::loadTargetAttributes(ADObject& object) {
  ADAttribute* crammed = fetchTargetCramAttribute(object);
  if (crammed == nullptr) return;
  const LoggerPtr log = zavLogger();
  SchemaAttrMap& map = getExtAttrMap(object, getExtType(object));
  // The values are copied before the loop, because the loop assigns other attributes of the same
  // object.
  const std::list<std::string> values = crammed->getValues();
  for (const std::string& pair : values) {
    const size_t colon = pair.find(':');
    const std::string name = pair.substr(0, colon);
    const std::string value = colon == std::string::npos ? pair : pair.substr(colon + 1);
    bool matched = false;
    for (const auto& entry : map) {
      const schemaAttrMapping& mapping = entry.second;
      VORN_LOG(log, Logger::DEBUG, "Checking cram attr value - %s:%s name(%s) fromTarget(%s) crammed(%s)", name.c_str(),
               value.c_str(), mapping.m_name.c_str(), mapping.m_fromTarget ? "true" : "false",
               mapping.m_crammed ? "true" : "false");
      if (!mapping.m_fromTarget || !mapping.m_crammed || mapping.m_name != name) continue;
      VORN_LOG(log, Logger::DEBUG, " Target Cram map attr:  %s - %s , %s", entry.first.c_str(), value.c_str(),
               name.c_str());
      ADAttribute& attribute = object[entry.first];
      // A dirty attribute holds a change that has not been written yet. It is kept, since loading
      // the stored value over it would lose the change.
      if (attribute.isDirty()) {
        VORN_LOG(log, Logger::DEBUG, "  Target Cram map attr %s is dirty and skipped", entry.first.c_str());
      } else {
        attribute = value;
        attribute.setClean();
      }
      matched = true;
      break;
    }
    if (!matched)
      VORN_LOG(log, Logger::DEBUG, "Ignoring attribute %s name %s from %s", crammed->name().c_str(), name.c_str(),
               dnOf(object).c_str());
  }
}

// Adds the domains behind the "@" in the UPNs of foreign users to the set and does not clear what
// the caller has put there. The search is paged, so large zones are read piece by piece.
void ZAVSchema::getDomainsOfForeignUsers(std::set<std::string>& domains) {
  const LoggerPtr log = zavLogger();
  const std::string filter = "(&(keywords=foreign:True)" + getEnumerationFilter(DSObjectType_User) + ")";
  const std::string base = getEnumerationBase(DSObjectType_User, 0);
  const char** attrs = getEnumerationAttrs(DSObjectType_User);
  const std::string pageText = Props()->getProperty(PN::VORND_PAGED_SEARCH_MAX, "");
  // An unset page size means 100. A text that is not a number is read as 0 by strtol.
  const int pageSize = pageText.empty() ? 100 : static_cast<int>(std::strtol(pageText.c_str(), nullptr, 10));
  VARedarBinding* binding = getEnumerationBind(0);
  int cacheOps = 7;
  PagedObjectList cursor;
  try {
    // Only a caching binding pages here; any other finds no foreign users.
    if (binding != nullptr)
      cursor = binding->pagedSearch(pageSize, filter, base, attrs, LDAP_SCOPE_SUBTREE, 0, &cacheOps, true, false);
  } catch (const LDAPException& e) {
    // A missing users container is taken as a zone without foreign users, and other LDAP errors go
    // to the caller.
    if (e.rc() != LDAP_NO_SUCH_OBJECT) throw;
  }
  if (!cursor || cursor->objects.empty()) {
    VORN_LOG(log, Logger::DEBUG, "Checking for foreign user in current zone: none found");
    return;
  }
  try {
    for (;;) {
      for (ADObject& user : cursor->objects) {
        const std::string upn = fetchCramValue(user, UPN_KEYWORD);
        const size_t at = upn.find('@');
        if (at == std::string::npos) continue;
        // "u1@lab" adds "lab". Entries without an "@" name no domain and are skipped.
        const std::string domain = upn.substr(at + 1);
        domains.insert(domain);
        VORN_LOG(log, Logger::DEBUG, "Adding foreign domain to set : %s", domain.c_str());
      }
      if (cursor->lastPage) break;
      cacheOps = 7;
      binding->nextPage(cursor, &cacheOps);
    }
  } catch (const VORNException&) {
    // A failure on a later page is logged and not passed on, so the caller keeps the domains of
    // the pages read until then and gets no sign that the set is incomplete.
    VORN_LOG(log, Logger::DEBUG, "Problems geting a list of domains for foreign users");
  }
}


// ==== NIS map entries: parsers, key and value look-ups, netgroups ========

namespace {

// Reports a bad entry on the zone logger: every message begins with the map
// word and the entry's DN.
#define ZAV_BAD_ENTRY(log, word, entry, fmt, ...)                                                          \
  VORN_LOG((log), Logger::WARN, "Badly formatted %s object \"%s\": " fmt, (word), dnOf(entry).c_str(), \
           ##__VA_ARGS__)

const char* const NIS_TRIM_CHARS = " \t\n\r\v\f";

// A marked entry stays in the results of the search and in the cache, and neverAnswer takes it out
// of the look-ups. Parsers mark and return instead of throwing, so one bad line does not spoil a
// whole map.
void markInvalid(ADObject& entry) { entry[VORN_NSSENTRY_INVALID] = true; }

bool isMarked(ADObject& entry) {
  return entry.attributeExists(VORN_NSSENTRY_INVALID, true) &&
         toUpper(entry.getString(VORN_NSSENTRY_INVALID, "")) == "TRUE";
}

bool hasBlankOrTab(const std::string& text) { return text.find_first_of(WHITESPACE_CHARS) != std::string::npos; }

// strchr also finds the terminating NUL of the list, so a NUL in the text has to be excluded by a
// test of its own.
bool isSpaceChar(char c) { return std::strchr(NIS_TRIM_CHARS, c) != nullptr && c != '\0'; }

// The leading decimal number of text as "%d" reads it (white space skipped,
// an optional sign, text after the digits left), with a range check: false
// when there is no digit or the number does not fit an int. *end is the
// position after the digits.
bool scanInt(const std::string& text, int* value, size_t* end) {
  size_t at = 0;
  while (at < text.size() && isSpaceChar(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t digits = at;
  long long number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    number = number * 10 + (text[at] - '0');
    // The bound is one above INT_MAX so that the digits of INT_MIN, 2147483648, still pass before
    // the sign is applied. Because it is tested after each digit, the sum cannot overflow a long
    // long however long the text is. The last test then refuses the same digits without a minus.
    if (number > static_cast<long long>(INT_MAX) + 1) return false;
    ++at;
  }
  if (at == digits) return false;
  if (negative) number = -number;
  if (number > INT_MAX || number < INT_MIN) return false;
  *value = static_cast<int>(number);
  if (end != nullptr) *end = at;
  return true;
}

// Digits only, after leading white space and a sign; at least one.
bool isDecimal(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && isSpaceChar(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  return at < text.size() && text.find_first_not_of("0123456789", at) == std::string::npos;
}

// A whole base-10 integer (leading white space and a sign allowed, nothing
// after the digits), in the range of an int.
bool wholeInt(const std::string& text, int* value) {
  size_t end = 0;
  // "17x" is read as 17 with the end at position 2 of 3 and is refused. scanInt alone would accept
  // it.
  return scanInt(text, value, &end) && end == text.size();
}

// "%d/%s": the port, "/", then a word (white space before it skipped, the
// word ends at white space).
bool scanPortProto(const std::string& field, int* port, std::string* proto) {
  size_t at = 0;
  // "80/tcp" gives 80 and "tcp". The slash must follow the digits directly. "80/" also succeeds
  // with an empty protocol, so the caller has to test for that.
  if (!scanInt(field, port, &at) || at >= field.size() || field[at] != '/') return false;
  ++at;
  while (at < field.size() && isSpaceChar(field[at])) ++at;
  size_t stop = at;
  while (stop < field.size() && !isSpaceChar(field[stop])) ++stop;
  *proto = field.substr(at, stop - at);
  return true;
}

std::string joinWith(const std::list<std::string>& items, const char* sep) { return join(items, sep); }

// Marks the entry with the fields it could not use.
void invalidFields(const LoggerPtr& log, const char* word, ADObject& entry, const std::list<std::string>& fields) {
  ZAV_BAD_ENTRY(log, word, entry, "Invalid adminDescription %s", joinList(fields).c_str());
  markInvalid(entry);
}

// The entries of a colon map: key attribute, map word and the attributes of
// the fields after the name, in field order.
struct ColonMap {
  // Pointers to the global names are held instead of copies, so these have to be objects that live
  // as long as the map.
  const std::string* key;
  const char* word;
  std::vector<const std::string*> attributes;
};

}  // namespace

// Splits the value line of an entry into fields and adds them to the list. "http 80/tcp www # web"
// gives "http", "80/tcp" and "www", as the text from "#" on is a comment. An empty line, or one
// holding only a comment, marks the entry invalid and adds nothing.
void ZAVSchema::parseNetdbAliases(ADObject& entry, std::list<std::string>& fields, const std::string& mapWord,
                                  const std::string& separators, bool keepEmpty) {
  const LoggerPtr log = zavLogger();
  std::string text = entry.getString(AD_ADM_DESCRIPTION, "");
  const size_t hash = text.find('#');
  if (hash != std::string::npos) text.erase(hash);
  if (text.empty()) {
    ZAV_BAD_ENTRY(log, mapWord.c_str(), entry, "Missing adminDescription");
    markInvalid(entry);
    return;
  }
  std::list<std::string> pieces;
  splitEscaped(text, separators, pieces, keepEmpty);
  fields.splice(fields.end(), pieces);
  if (fields.empty()) {
    ZAV_BAD_ENTRY(log, mapWord.c_str(), entry, "Empty adminDescription");
    markInvalid(entry);
  }
}

// The value line repeats the key as its first field, as in the classic map files. That field is
// removed if it equals the key, letter case included. Otherwise the entry is marked and the fields
// stay as they are, so a caller has to test the mark and not only the number of fields.
void ZAVSchema::takeOutKeyFromValue(ADObject& entry, const std::string& key, std::list<std::string>& fields,
                                    const std::string& mapWord) {
  const LoggerPtr log = zavLogger();
  if (fields.empty()) {
    ZAV_BAD_ENTRY(log, mapWord.c_str(), entry, "Empty adminDescription");
    markInvalid(entry);
    return;
  }
  const std::string first = trim(fields.front());
  if (first == key) {
    fields.pop_front();
    return;
  }
  ZAV_BAD_ENTRY(log, mapWord.c_str(), entry,
                "The name is not included in value part name %s in key, name %s in value.", key.c_str(),
                first.c_str());
  markInvalid(entry);
}

namespace {

// The frame of the maps whose line is the key, a required field, then
// more: the key (trimmed) holds no blank or tab (else badKey), is written
// back to keyAttribute when one is given, and is taken out of the fields
// after it; no field left gives missing. False when the map cannot go on
// (the entry marked, silently when it was marked already).
bool splitKeyedLine(ZAVSchema& schema, ADObject& entry, const char* word, const std::string& key,
                    const std::string* keyAttribute, const char* badKey, const char* missing,
                    const std::string& separators, bool keepEmpty, std::list<std::string>& fields) {
  const LoggerPtr log = zavLogger();
  if (hasBlankOrTab(key)) {
    ZAV_BAD_ENTRY(log, word, entry, "%s", badKey);
    markInvalid(entry);
    return false;
  }
  // Stores the key without surrounding white space, so look-ups compare against the trimmed form.
  if (keyAttribute != nullptr) entry[*keyAttribute] = key;
  schema.parseNetdbAliases(entry, fields, word, separators, keepEmpty);
  schema.takeOutKeyFromValue(entry, key, fields, word);
  if (fields.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "%s", missing);
    markInvalid(entry);
    return false;
  }
  // A key that differs from the first field leaves the list filled, so the test for an empty list
  // does not notice it. The mark does.
  return !isMarked(entry);
}

}  // namespace

namespace {

// The value line of a map that takes it whole (bootparams, netmask,
// printer): the key (trimmed) holds no blank or tab (else badKey) and the
// line is not empty. False with the entry marked otherwise.
bool wholeLine(ADObject& entry, const char* word, const std::string& keyAttribute, const char* badKey,
               std::string* text) {
  const LoggerPtr log = zavLogger();
  // Only the key is examined after trimming. The value line is handed on unchanged, with its
  // blanks.
  if (hasBlankOrTab(trim(entry.getString(keyAttribute, "")))) {
    ZAV_BAD_ENTRY(log, word, entry, "%s", badKey);
    markInvalid(entry);
    return false;
  }
  *text = entry.getString(AD_ADM_DESCRIPTION, "");
  if (text->empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "Missing adminDescription");
    markInvalid(entry);
    return false;
  }
  return true;
}

}  // namespace

// The line "http 80/tcp www" under the key "http" gives port 80, protocol "tcp" and the alias
// "www". The key must match the first field, and port and protocol must be the second.
void ZAVSchema::parseService(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "service";
  const std::string key = trim(entry.getString(VORN_SERVICE_NAME, ""));
  if (key.empty() || hasBlankOrTab(key)) {
    ZAV_BAD_ENTRY(log, word, entry, "Invalid service key");
    markInvalid(entry);
    return;
  }
  std::list<std::string> fields;
  parseNetdbAliases(entry, fields, word, WHITESPACE_CHARS, false);
  takeOutKeyFromValue(entry, key, fields, word);
  int port = 0;
  std::string proto;
  // One test covers the failures of the two steps before, a missing or misshapen port field, a
  // negative port and an empty protocol. The conditions are evaluated from left to right, so front
  // is reached only when there is a field.
  if (isMarked(entry) || fields.empty() || !scanPortProto(fields.front(), &port, &proto) || port < 0 ||
      proto.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "Invalid service key");
    markInvalid(entry);
    return;
  }
  fields.pop_front();
  entry[VORN_SERVICE_PORT] = port;
  entry[VORN_SERVICE_PROTO] = proto;
  if (!fields.empty()) entry[VORN_SERVICE_ALIASES] = fields;
  VORN_LOG(log, Logger::DEBUG, "Parsed service %s:%d/%s %s", entry.getString(VORN_SERVICE_NAME, "").c_str(), port,
           proto.c_str(), joinWith(fields, " ").c_str());
}

// The line "tcp 6 TCP" gives the number 6 and the alias "TCP". The number has to be a whole
// integer here, while parseRpc accepts text behind the digits.
void ZAVSchema::parseProtocol(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "protocol";
  const std::string name = trim(entry.getString(VORN_PROTOCOL_NAME, ""));
  std::list<std::string> fields;
  if (!splitKeyedLine(*this, entry, word, name, &VORN_PROTOCOL_NAME, "Invalid protocol name",
                      "protocol number is not defined", WHITESPACE_CHARS, false, fields))
    return;
  int number = 0;
  if (!wholeInt(fields.front(), &number)) {
    // Only the log message depends on this test. A text of digits that does not fit an int is
    // refused as well, but is not reported as non-numeric.
    if (!isDecimal(fields.front()))
      VORN_LOG(log, Logger::DEBUG, "Protocol number includes non-numeric character(s)");
    invalidFields(log, word, entry, fields);
    return;
  }
  entry[VORN_PROTOCOL_NUMBER] = number;
  fields.pop_front();
  if (!fields.empty()) entry[VORN_PROTOCOL_ALIASES] = fields;
  VORN_LOG(log, Logger::DEBUG, "Parsed protocol %s:%d %s", name.c_str(), number, joinWith(fields, " ").c_str());
}

void ZAVSchema::parseRpc(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "rpc";
  std::list<std::string> fields;
  if (!splitKeyedLine(*this, entry, word, trim(entry.getString(VORN_RPC_NAME, "")), nullptr, "Invalid rpc name",
                      "rpc port is not defined", WHITESPACE_CHARS, false, fields))
    return;
  int number = 0;
  // Only the leading number is read, so trailing text in the field is ignored. The alias attribute
  // is set even when no alias is left, unlike for protocols.
  if (!scanInt(fields.front(), &number, nullptr)) {
    invalidFields(log, word, entry, fields);
    return;
  }
  entry[VORN_RPC_NUMBER] = number;
  fields.pop_front();
  entry[VORN_RPC_ALIASES] = fields;
  VORN_LOG(log, Logger::DEBUG, "Parsed rpc %s:%d %s", entry.getString(VORN_RPC_NAME, "").c_str(), number,
           joinWith(fields, " ").c_str());
}

void ZAVSchema::parseNet(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "net";
  const std::string name = trim(entry.getString(VORN_NET_NAME, ""));
  std::list<std::string> fields;
  if (!splitKeyedLine(*this, entry, word, name, &VORN_NET_NAME, "Invalid net name", "net number is not defined",
                      WHITESPACE_CHARS, false, fields))
    return;
  const std::string number = fields.front();
  // Fifteen characters are the longest dotted quad. inet_network stops at a NUL, so a text with
  // one inside is refused beforehand. Its error value equals the number with all bits set, and
  // that network is therefore refused too. The number is stored as written and is not converted.
  if (number.size() > 15 || number.find('\0') != std::string::npos ||
      ::inet_network(number.c_str()) == static_cast<in_addr_t>(-1)) {
    ZAV_BAD_ENTRY(log, word, entry, "Invalid net number");
    markInvalid(entry);
    return;
  }
  entry[VORN_NET_NET] = number;
  fields.pop_front();
  entry[VORN_NET_ALIASES] = fields;
  VORN_LOG(log, Logger::DEBUG, "Parsed net %s:%s %s", name.c_str(), number.c_str(), joinWith(fields, " ").c_str());
}

// The key of a host entry is its address and not its name. After the address is taken out, the
// first field is the host name and the rest are aliases.
void ZAVSchema::parseHost(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "host";
  const std::string address = trim(entry.getString(VORN_HOST_IPADDR, ""));
  std::list<std::string> fields;
  parseNetdbAliases(entry, fields, word, WHITESPACE_CHARS, false);
  takeOutKeyFromValue(entry, address, fields, word);
  if (fields.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "hostname is empty");
    markInvalid(entry);
    return;
  }
  unsigned char bytes[sizeof(struct in6_addr)];
  const bool terminated = address.find('\0') == std::string::npos;
  // The two forms are tried in turn with one buffer sized for the longer IPv6 address. For IPv4
  // the broadcast address, four bytes of 0xff, is refused although inet_pton accepts it.
  const bool v6 = terminated && ::inet_pton(AF_INET6, address.c_str(), bytes) == 1;
  const bool v4 = !v6 && terminated && ::inet_pton(AF_INET, address.c_str(), bytes) == 1 &&
                  !(bytes[0] == 0xff && bytes[1] == 0xff && bytes[2] == 0xff && bytes[3] == 0xff);
  if (!v6 && !v4) {
    ZAV_BAD_ENTRY(log, word, entry, "ip address %s is invalid", address.c_str());
    markInvalid(entry);
    return;
  }
  // The mark is tested only now, so that a bad address is also logged for an entry whose key was
  // already found wrong.
  if (isMarked(entry)) return;
  const std::string host = fields.front();
  fields.pop_front();
  entry[VORN_HOST_NAME] = host;
  entry[VORN_HOST_ALIASES] = fields;
  VORN_LOG(log, Logger::DEBUG, "Parsed host %s:%s %s", host.c_str(), address.c_str(), joinList(fields).c_str());
}

void ZAVSchema::parseEther(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "ether";
  std::list<std::string> fields;
  parseNetdbAliases(entry, fields, word, WHITESPACE_CHARS, false);
  // The line holds exactly two fields, the hardware address and then the host name. The key is
  // therefore the second field, which is why takeOutKeyFromValue is not used here and the
  // comparison is made below.
  if (isMarked(entry) || fields.size() != 2) {
    invalidFields(log, word, entry, fields);
    return;
  }
  if (!isValidEtherAddress(fields.front())) {
    ZAV_BAD_ENTRY(log, word, entry, "ether address is invalid");
    markInvalid(entry);
    return;
  }
  const std::string address = fields.front();
  entry[VORN_ETHER_ADDR] = address;
  fields.pop_front();
  const std::string key = entry.getString(VORN_ETHER_NAME, "");
  if (key == fields.front()) {
    VORN_LOG(log, Logger::DEBUG, "Parsed ether %s %s", address.c_str(), key.c_str());
    return;
  }
  ZAV_BAD_ENTRY(log, word, entry, "Invalid key is defined in ether(%s != %s)", key.c_str(), fields.front().c_str());
  markInvalid(entry);
}

// The value is a comma list that may begin with the alias name and a colon. For "staff" the line
// "staff: a, b," gives the members "a" and "b": the name is taken out, blanks are trimmed and
// empty members dropped.
void ZAVSchema::parseAlias(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "alias";
  const std::string name = entry.getString(VORN_ALIAS_NAME, "");
  const std::string text = trim(entry.getString(AD_ADM_DESCRIPTION, ""));
  if (text.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "Missing adminDescription");
    markInvalid(entry);
    return;
  }
  std::list<std::string> members;
  tokenize(text, COMMA, members);
  if (members.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "Empty adminDescription");
    markInvalid(entry);
    return;
  }
  std::list<std::string> head;
  tokenize(members.front(), COLON, head);
  // A colon in the first member means that the name was written in front, and it then has to match
  // the key. Without one the line lists members only and is accepted as it is.
  if (head.size() > 1) {
    takeOutKeyFromValue(entry, name, head, word);
    members.front() = head.front();
  }
  for (auto it = members.begin(); it != members.end();) {
    // File includes are not supported, and such members are removed while the others stay. erase
    // returns the next position, so the loop must not advance by itself after it.
    if (it->find(":include:") != std::string::npos) {
      VORN_LOG(log, Logger::DEBUG, "Removing unsupported alias type %s!", it->c_str());
      it = members.erase(it);
      continue;
    }
    const std::string trimmed = trim(*it);
    if (trimmed.empty()) {
      VORN_LOG(log, Logger::DEBUG, "Removing empty alias member %s!", it->c_str());
      it = members.erase(it);
      continue;
    }
    *it++ = trimmed;
  }
  // An entry whose members were all removed is marked, so it does not appear as an alias without
  // recipients.
  if (members.empty()) {
    ZAV_BAD_ENTRY(log, word, entry, "All entries in %s are invalid", name.c_str());
    markInvalid(entry);
    return;
  }
  entry[VORN_ALIAS_MEMBERS] = members;
  VORN_LOG(log, Logger::DEBUG, "Parsed alias %s: %s", name.c_str(), joinList(members).c_str());
}

void ZAVSchema::parseBootparams(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  std::string text;
  if (!wholeLine(entry, "bootparams", VORN_BOOTPARAMS_NAME, "Invalid bootparams name", &text)) return;
  // Of the three maps that take the line whole, only this one cuts the comment off.
  const size_t hash = text.find('#');
  if (hash != std::string::npos) text.erase(hash);
  entry[VORN_BOOTPARAMS_DESC] = text;
  VORN_LOG(log, Logger::DEBUG, "Parsed bootparams %s:%s", entry.getString(VORN_BOOTPARAMS_NAME, "").c_str(),
           text.c_str());
}

void ZAVSchema::parseNetmask(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  std::string text;
  if (!wholeLine(entry, "netmask", VORN_NETMASK_NAME, "Invalid netmask name", &text)) return;
  entry[VORN_NETMASK_MASK] = text;
  VORN_LOG(log, Logger::DEBUG, "Parsed netmask %s:%s", entry.getString(VORN_NETMASK_NAME, "").c_str(),
           text.c_str());
}

namespace {

// The shared steps of the five colon maps: split at ":" keeping empty
// fields, take out the key, then one field per attribute while fields last.
void parseColonMap(ZAVSchema& schema, ADObject& entry, const ColonMap& map) {
  // Empty fields have to be kept because position gives them their meaning. The user attribute
  // line "web::::type=normal" leaves three empty fields and "type=normal", which lands in the
  // fourth attribute. A short line leaves the last attributes unset, and fields beyond the list
  // are dropped.
  const std::string key = trim(entry.getString(*map.key, ""));
  std::list<std::string> fields;
  schema.parseNetdbAliases(entry, fields, map.word, COLON, true);
  schema.takeOutKeyFromValue(entry, key, fields, map.word);
  if (isMarked(entry)) return;
  for (const std::string* attribute : map.attributes) {
    if (fields.empty()) break;
    entry[*attribute] = fields.front();
    fields.pop_front();
  }
  std::string line = entry.getString(*map.key, "");
  for (const std::string* attribute : map.attributes) line += ":" + entry.getString(*attribute, "");
  VORN_LOG(zavLogger(), Logger::DEBUG, "Parsed %s %s", map.word, line.c_str());
}

}  // namespace

void ZAVSchema::parseUserAttr(ADObject& entry) {
  // The list of attributes is the order of the fields in the line, so reordering it would change
  // what is stored where. It is built on the first call and shared by later ones. The four maps
  // after this one follow the same plan.
  static const ColonMap map{&VORN_USER_ATTR_NAME,
                            "userAttr",
                            {&VORN_USER_ATTR_QUALIFIER, &VORN_USER_ATTR_RES1, &VORN_USER_ATTR_RES2,
                             &VORN_USER_ATTR_ATTR}};
  parseColonMap(*this, entry, map);
}

void ZAVSchema::parseAuthAttr(ADObject& entry) {
  static const ColonMap map{&VORN_AUTH_ATTR_NAME,
                            "authAttr",
                            {&VORN_AUTH_ATTR_RES1, &VORN_AUTH_ATTR_RES2, &VORN_AUTH_ATTR_SHORT_DESC,
                             &VORN_AUTH_ATTR_LONG_DESC, &VORN_AUTH_ATTR_ATTR}};
  parseColonMap(*this, entry, map);
}

void ZAVSchema::parseExecAttr(ADObject& entry) {
  // The first five attributes stand in the same order in findByNssKeyValueFilter, which builds a
  // search pattern for this line. Both lists have to change together.
  static const ColonMap map{&VORN_EXEC_ATTR_NAME,
                            "execAttr",
                            {&VORN_EXEC_ATTR_POLICY, &VORN_EXEC_ATTR_TYPE, &VORN_EXEC_ATTR_RES1,
                             &VORN_EXEC_ATTR_RES2, &VORN_EXEC_ATTR_ID, &VORN_EXEC_ATTR_ATTR}};
  parseColonMap(*this, entry, map);
}

void ZAVSchema::parseProfAttr(ADObject& entry) {
  static const ColonMap map{&VORN_PROF_ATTR_NAME,
                            "profAttr",
                            {&VORN_PROF_ATTR_RES1, &VORN_PROF_ATTR_RES2, &VORN_PROF_ATTR_DESC,
                             &VORN_PROF_ATTR_ATTR}};
  parseColonMap(*this, entry, map);
}

void ZAVSchema::parseAuUser(ADObject& entry) {
  static const ColonMap map{&VORN_AUUSER_NAME, "auUser", {&VORN_AUUSER_ALWAYS, &VORN_AUUSER_NEVER}};
  parseColonMap(*this, entry, map);
}

// For the key "web" the line "web:100:Site:u1,u2:g1:x" gives project id 100, the comment "Site",
// the users "u1" and "u2", the group "g1" and the attribute text "x". Only the id is required. The
// later fields are read while there are any, and empty ones are kept so that the positions hold.
void ZAVSchema::parseProject(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const char* word = "project";
  std::list<std::string> fields;
  if (!splitKeyedLine(*this, entry, word, trim(entry.getString(VORN_PROJECT_NAME, "")), nullptr,
                      "Invalid project name", "projid is not defined", COLON, true, fields))
    return;
  int projid = 0;
  if (!scanInt(fields.front(), &projid, nullptr)) {
    invalidFields(log, word, entry, fields);
    return;
  }
  entry[VORN_PROJECT_PROJID] = projid;
  fields.pop_front();
  std::string users;
  std::string groups;
  if (!fields.empty()) {
    entry[VORN_PROJECT_COMMENT] = fields.front();
    fields.pop_front();
  }
  if (!fields.empty()) {
    users = fields.front();
    fields.pop_front();
    std::list<std::string> names;
    tokenize(users, COMMA, names);
    entry[VORN_PROJECT_USERS] = names;
  }
  if (!fields.empty()) {
    groups = fields.front();
    fields.pop_front();
    std::list<std::string> names;
    tokenize(groups, COMMA, names);
    entry[VORN_PROJECT_GROUPS] = names;
  }
  // Only the first remaining field is stored. An attribute text that contains a colon has been
  // split there, and what follows is not kept.
  if (!fields.empty()) entry[VORN_PROJECT_ATTR] = fields.front();
  VORN_LOG(log, Logger::DEBUG, "Parsed project %s:%d:%s:%s:%s:%s", entry.getString(VORN_PROJECT_NAME, "").c_str(),
           projid, entry.getString(VORN_PROJECT_COMMENT, "").c_str(), users.c_str(), groups.c_str(),
           entry.getString(VORN_PROJECT_ATTR, "").c_str());
}

void ZAVSchema::parsePrinter(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  std::string text;
  if (!wholeLine(entry, "printer", VORN_PRINTER_NAME, "Invalid printer name", &text)) return;
  entry[VORN_PRINTER_DESC] = text;
  std::list<std::string> pieces;
  // The names stand before the first colon, separated by bars: "lp0|laser:x" gives the aliases
  // "lp0" and "laser". The whole line is kept as the description.
  tokenize(text, COLON, pieces);
  std::list<std::string> aliases;
  // A line of ":" only has no first piece and so no alias.
  if (!pieces.empty()) tokenize(pieces.front(), BAR, aliases);
  entry[VORN_PRINTER_ALIASES] = aliases;
  VORN_LOG(log, Logger::DEBUG, "Parsed printer %s %s %s", entry.getString(VORN_PRINTER_NAME, "").c_str(),
           joinList(aliases).c_str(), text.c_str());
}

// Sorts the parts of a netgroup line into triples, nested netgroups and directory groups. For
// "(h1,u1,) sub g@lab" the triple is cut out first, then "sub" becomes a member group and "g@lab"
// a directory group. The triples must go first, since they may contain blanks that the split of
// the rest would break at.
void ZAVSchema::parseNetgroup(ADObject& entry) {
  const LoggerPtr log = zavLogger();
  const std::string name = entry.getString(VORN_NETGROUP_NAME, "");
  ADAttribute& triples = entry[VORN_NETGROUP_TRIPLES];
  triples.clear();
  ADAttribute& members = entry[VORN_NETGROUP_MEMBER_GROUPS];
  members.clear();
  if (!entry.attributeExists(AD_ADM_DESCRIPTION, true)) {
    VORN_LOG(log, Logger::DEBUG, "parseNetgroup(%s) attr:%s has no members", name.c_str(),
             AD_ADM_DESCRIPTION.c_str());
    return;
  }
  std::string line = entry.getString(AD_ADM_DESCRIPTION, "");
  size_t p = 0;
  // After a triple is cut out, p stays where it was, because the text that followed has moved up
  // to that position. Each round either shortens the line or leaves the loop, so it comes to an
  // end.
  while ((p = line.find('(', p)) != std::string::npos) {
    VORN_LOG(log, Logger::TRACE, "Netgroup %s: %s", name.c_str(), line.c_str());
    const size_t close = line.find(')', p);
    if (close == std::string::npos) {
      VORN_LOG(log, Logger::WARN, "Unterminated triple found in netgroup. Truncating remaining info %s: %s",
               name.c_str(), line.c_str());
      line.erase(p);
      break;
    }
    const size_t next = line.find('(', p + 1);
    // An opening parenthesis before the closing one means that the first triple was not finished.
    // In "(a,b (c,d,e)" the text up to the second parenthesis is dropped, and the next round reads
    // "(c,d,e)".
    if (next != std::string::npos && next < close) {
      VORN_LOG(log, Logger::WARN, "Unterminated triple found in netgroup. Skipping to next open-paren %s: %s",
               name.c_str(), line.c_str());
      line.erase(p, next - p);
      continue;
    }
    const std::string triple = line.substr(p, close - p + 1);
    VORN_LOG(log, Logger::TRACE, "%s triple: %s", name.c_str(), triple.c_str());
    line.erase(p, close - p + 1);
    std::string host, user, domain;
    // The triple is taken apart and written again in one form, so that triples which differ only
    // in spacing can be recognised as equal by the sort and unique at the end.
    if (NetgroupObjectHelper::parseTriple(triple, host, user, domain))
      triples.addVal(NetgroupObjectHelper::makeTriple(host, user, domain), true, false);
    else
      VORN_LOG(log, Logger::WARN, "Failed to parse netgroup triple. Skipping %s: %s", name.c_str(), triple.c_str());
  }
  std::list<std::string> pieces;
  tokenize(line, WHITESPACE_CHARS, pieces);
  for (const std::string& piece : pieces) {
    std::string member = piece;
    try {
      member = DN::unescapeDN(piece);
    } catch (const VORNException&) {
      // A backslash that starts no escape is kept as written.
    }
    if (member.find('@') == std::string::npos) {
      members.addVal(member, true, false);
      continue;
    }
    // A name with an "@" counts as a directory group unless the switch is turned off. An unset
    // switch is given the value "true" first, so the false passed to getBool does not decide.
    Props()->setIfEmpty(PN::KELVARD_PARSE_NETGROUP, "true");
    if (Props()->getBool(PN::KELVARD_PARSE_NETGROUP, false)) {
      VORN_LOG(log, Logger::DEBUG, "Adding AD group %s to netgroup %s", member.c_str(), name.c_str());
      entry[VORN_NETGROUP_AD_GROUPS].addVal(member, true, false);
    } else {
      VORN_LOG(log, Logger::DEBUG, "AD group netgroups are disabled.  Treating %s as a normal netgroup",
               member.c_str());
      members.addVal(member, true, false);
    }
  }
  triples.sort();
  triples.unique();
  members.sort();
  members.unique();
  if (entry.attributeExists(VORN_NETGROUP_AD_GROUPS, true)) {
    ADAttribute& groups = entry[VORN_NETGROUP_AD_GROUPS];
    groups.sort();
    groups.unique();
    // Only run when the line named at least one directory group, so an ordinary netgroup causes no
    // further look-ups.
    int cacheOps = 7;
    NetgroupObjectHelper::createADNetgroups(entry, &cacheOps);
  }
  const long adGroups =
      entry.attributeExists(VORN_NETGROUP_AD_GROUPS) ? static_cast<long>(entry[VORN_NETGROUP_AD_GROUPS].size()) : 0;
  VORN_LOG(log, Logger::DEBUG, "Put %ld triples, %ld subgroups and %ld AD groups into %s\n",
           static_cast<long>(entry[VORN_NETGROUP_TRIPLES].size()),
           static_cast<long>(entry[VORN_NETGROUP_MEMBER_GROUPS].size()), adGroups, name.c_str());
}

// ---- key and value look-ups

namespace {

// Never an answer: no body, a negative cache entry, a marked entry, or a cn
// beginning with the byte 0x01.
bool neverAnswer(ADObject& entry) {
  if (entry == static_cast<ADObjectImpl*>(nullptr) || entry.isNull()) return true;
  // Entries of this kind may stand in a search result beside real ones, so both look-up methods
  // test each entry with this function before they compare it.
  if (entry.attributeExists(VORN_NONEXIST)) return true;
  if (isMarked(entry)) return true;
  const std::string cn = entry.getString(AD_CN, "");
  return !cn.empty() && cn[0] == '\x01';
}

// A pair value of the wildcard maps (netgroup, host, ether) made safe for a
// filter: "(", ")" and NUL become \28, \29 and \00, and a backslash that
// starts no escape becomes \5c; "*" and the escapes the caller wrote stay.
std::string wildcardSearchValue(const std::string& value) {
  // Three examples show the rules: "a(b" becomes "a\28b", "\2a" stays as it is, and "\q" becomes
  // "\5cq". A backslash at the very end also becomes "\5c", since no escape can follow.
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      const bool twoHex = i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
                          std::isxdigit(static_cast<unsigned char>(value[i + 2]));
      const bool special =
          i + 1 < value.size() && value[i + 1] != '\0' && std::strchr("*()\\", value[i + 1]) != nullptr;
      if (twoHex) {
        out.append(value, i, 3);
        i += 2;
      } else if (special) {
        out.append(value, i, 2);
        i += 1;
      } else {
        out += "\\5c";
      }
    } else if (c == '(') {
      out += "\\28";
    } else if (c == ')') {
      out += "\\29";
    } else if (c == '\0') {
      out += "\\00";
    } else {
      out += c;
    }
  }
  return out;
}

// A run of unescaped "*" asks for the same as one; a substring filter may
// not hold an empty piece.
std::string collapseWildcards(const std::string& pattern) {
  std::string out;
  for (const char c : pattern) {
    // "**web**" becomes "*web*". A star that is itself escaped stands for the character, so in
    // "\**" both are kept.
    if (c == '*' && !out.empty() && out.back() == '*' && !isEscaped(out, out.size() - 1)) continue;
    out += c;
  }
  return out;
}

std::string pairValue(const std::map<std::string, std::string>& pairs, const std::string& name) {
  const auto it = pairs.find(name);
  return it == pairs.end() ? std::string() : it->second;
}

// The first "*" of a wildcard-map value asks for the search's own match
// unless a backslash stands before it.
bool unescapedWildcard(const std::string& value, size_t star) { return star == 0 || value[star - 1] != '\\'; }

// value, or value with its filter escapes undone, matches text.
bool matchesEscaped(ZAVSchema& schema, bool caseSensitive, const std::string& text, const std::string& value) {
  // The value is tried as given and then with its escapes undone, because the caller may have
  // written either form. A broken escape in the second attempt means no match and not an error.
  if (schema.nssValueEquals(caseSensitive, text, value)) return true;
  try {
    return schema.nssValueEquals(caseSensitive, text, DN::unescapeLdap(value));
  } catch (const VORNException&) {
    return false;
  }
}

}  // namespace

ADObject ZAVSchema::findByNssValue(const std::string& attribute, const std::string& value,
                                   const std::string& category, int* cacheOps, bool caseSensitive) {
  std::string filter = getNssValueFilter(attribute, value, category, 0);
  // For a case-blind search the whole filter is put into lower case, so requests that differ only
  // in case share one filter text.
  if (!caseSensitive) filter = toLower(filter);
  return findByNssValueWithFilter(attribute, value, filter, category, cacheOps, caseSensitive);
}

// The filter is wider than the question, for it matches lines that merely begin with or contain
// the value. Each entry is therefore compared again with the attribute itself. The first match is
// returned and later ones are only logged.
ADObject ZAVSchema::findByNssValueWithFilter(const std::string& attribute, const std::string& value,
                                             const std::string& filter, const std::string& category, int* cacheOps,
                                             bool caseSensitive) {
  const LoggerPtr log = zavLogger();
  const std::string base = containerName(category, nullptr, "");
  ADObjectList list = findListByFilter(filter, base, getCategoryAttributeList(category), cacheOps);
  ADObject result(static_cast<ADObjectImpl*>(nullptr));
  if (list.isNull() || list.empty()) return ADObject();
  for (ADObject& entry : list) {
    if (neverAnswer(entry)) continue;
    bool matched = false;
    // An attribute with two or more values matches if one of them equals the value. Otherwise the
    // single text is compared, which is empty for a missing attribute.
    const bool multi = entry.attributeExists(attribute) && entry[attribute].size() >= 2;
    if (multi) {
      for (const std::string& v : entry[attribute])
        if (nssValueEquals(caseSensitive, v, value)) matched = true;
    } else {
      matched = nssValueEquals(caseSensitive, entry.getString(attribute, ""), value);
    }
    if (!matched) continue;
    if (result == static_cast<ADObjectImpl*>(nullptr)) {
      result = entry;
      continue;
    }
    VORN_LOG(log, multi ? Logger::DEBUG : Logger::INFO, "duplicate item %s found by value %s.  Returning %s",
             dnOf(entry).c_str(), value.c_str(), dnOf(result).c_str());
  }
  if (result == static_cast<ADObjectImpl*>(nullptr)) return ADObject();
  return result;
}

// Builds the filter from the key, the fields or both. The fields are matched as a pattern against
// the raw value line, so the result is a first selection that findByNssKeyValue checks again.
// Categories outside the NIS maps, and requests that yield no term, give an empty text.
std::string ZAVSchema::findByNssKeyValueFilter(const std::string& key, const std::map<std::string, std::string>& pairs,
                                               const std::string& category, bool caseSensitive) {
  if (!isNisMapCategory(category)) return std::string();
  std::string body;
  if (!key.empty()) body += "(description=" + DN::escapeLdapFilterValue(key) + ")";
  if (!pairs.empty() && category != AD_AUTOMOUNT_CATEGORY) {
    std::string value;
    if (category == AD_NETGROUP_CATEGORY || category == AD_HOST_CATEGORY || category == AD_ETHER_CATEGORY) {
      // Only the first pair in the order of the map enters the pattern. A leading "*" is dropped
      // because one is added in front anyway.
      value = pairs.begin()->second;
      if (!value.empty() && value[0] == '*') value.erase(0, 1);
      value = wildcardSearchValue(value);
    } else if (category == AD_SERVICE_CATEGORY) {
      // Rebuilds the text as it stands in the line: port 80, protocol "tcp" and alias "www" give
      // "80/tcp*www". The star in the middle allows for other aliases before the one wanted.
      value = DN::escapeLdapFilterValue(pairValue(pairs, VORN_SERVICE_PORT)) + "/" +
              DN::escapeLdapFilterValue(pairValue(pairs, VORN_SERVICE_PROTO));
      const std::string aliases = pairValue(pairs, VORN_SERVICE_ALIASES);
      if (!aliases.empty()) value += "*" + DN::escapeLdapFilterValue(aliases);
    } else if (category == AD_EXEC_ATTR_CATEGORY) {
      // Fields not asked for become "*" so that the others keep their positions. Policy "suser",
      // type "cmd" and id "/bin/ls" give ":suser:cmd:*:*:/bin/ls:".
      value = ":";
      for (const std::string* name : {&VORN_EXEC_ATTR_POLICY, &VORN_EXEC_ATTR_TYPE, &VORN_EXEC_ATTR_RES1,
                                      &VORN_EXEC_ATTR_RES2, &VORN_EXEC_ATTR_ID}) {
        const std::string v = pairValue(pairs, *name);
        value += (v.empty() ? std::string("*") : DN::escapeLdapFilterValue(v)) + ":";
      }
    } else {
      value = DN::escapeLdapFilterValue(pairs.begin()->second);
    }
    body += "(adminDescription=" + collapseWildcards("*" + value + "*") + ")";
  }
  if (body.empty()) return std::string();
  const std::string filter = "(&" + body + NO_HIDDEN_CN + ")";
  return caseSensitive ? filter : toLower(filter);
}

// Searches with the filter and then removes the entries that do not really match, as the pattern
// cannot tell in which field a text was found. Automount results are returned unchecked. The list
// holds the remaining entries and may be empty.
ADObjectList ZAVSchema::findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                          const std::string& category, int* cacheOps, bool caseSensitive) {
  const LoggerPtr log = zavLogger();
  const std::string filter = findByNssKeyValueFilter(key, pairs, category, caseSensitive);
  std::string base;
  if (category == AD_AUTOMOUNT_CATEGORY) {
    // An automount entry lives in the container of its map, so the map name among the pairs
    // selects the base and does not enter the filter.
    const auto map = pairs.find(VORN_AUTO_MAPNAME);
    if (map != pairs.end()) base = containerName(category, nullptr, map->second);
  } else {
    base = containerName(category, nullptr, "");
  }
  ADObjectList list = findListByFilter(filter, base, getCategoryAttributeList(category), cacheOps);
  if (list.isNull()) return ADObjectList();
  if (category == AD_AUTOMOUNT_CATEGORY) return list;
  const bool wildcards =
      category == AD_NETGROUP_CATEGORY || category == AD_HOST_CATEGORY || category == AD_ETHER_CATEGORY;
  for (auto it = list.begin(); it != list.end();) {
    ADObject& entry = *it;
    if (neverAnswer(entry)) {
      VORN_LOG(log, Logger::DEBUG, "Skipping invalid NIS item.");
      it = list.erase(it);
      continue;
    }
    // A directory usually matches the description without regard to case, so the exact key is
    // tested here only if the caller minds the case.
    if (!key.empty() && caseSensitive) {
      const std::string description = entry.getString(AD_DESCRIPTION, "");
      if (description != key) {
        VORN_LOG(log, Logger::DEBUG, "Search using key %s does not match %s", key.c_str(), description.c_str());
        it = list.erase(it);
        continue;
      }
    }
    bool keep = true;
    for (const auto& pair : pairs) {
      VORN_LOG(log, Logger::DEBUG, "Input parameter attr: %s value: %s", pair.first.c_str(), pair.second.c_str());
      // A field without a value was not restricted by the caller and is no reason to reject an
      // entry.
      if (pair.second.empty()) continue;
      const std::string text = entry.getString(pair.first, "");
      const size_t star = wildcards ? pair.second.find('*') : std::string::npos;
      // For netgroups, hosts and ethers a value may hold a "*". It cannot be compared as text, so
      // the match made by the search is accepted. An escaped star is an ordinary character and
      // goes on to the comparison.
      if (star != std::string::npos) {
        const bool satisfied = unescapedWildcard(pair.second, star);
        VORN_LOG(log, Logger::DEBUG, "Single value nis item %s found by a wildcard search filter %s? %s",
                 dnOf(entry).c_str(), text.c_str(), satisfied ? "Yes" : "No");
        if (satisfied) continue;
      }
      const bool multi = entry.attributeExists(pair.first) && entry[pair.first].size() >= 2;
      bool matched = false;
      if (multi) {
        for (const std::string& v : entry[pair.first])
          if (matchesEscaped(*this, caseSensitive, v, pair.second)) matched = true;
      } else {
        matched = matchesEscaped(*this, caseSensitive, text, pair.second);
      }
      // The first field that does not match is enough to reject the entry, so the pairs act as an
      // AND.
      if (!matched) {
        VORN_LOG(log, Logger::DEBUG,
                 multi ? "Rejected multi value nis item %s returned value %s in adobject"
                       : "Rejected single value nis item %s returned value %s in adobject",
                 dnOf(entry).c_str(), text.c_str());
        keep = false;
        break;
      }
    }
    if (!keep) {
      it = list.erase(it);
      continue;
    }
    VORN_LOG(log, Logger::DEBUG, "Returned nis item %s", dnOf(entry).c_str());
    ++it;
  }
  return list;
}

#undef ZAV_BAD_ENTRY

}  // namespace vorn

// ---- the RFC 2307 zone schema

namespace vorn {

namespace {

// The user entries of the RFC 2307 zone schema: plain attributes of the
// profile, replacing the zone schema's keywords of the same keys.
void putRfc2307UserEntries(SchemaAttrMap& map) {
  // With the crammed flag false, loadAttributes copies these values directly and
  // makeExtendedObject writes them as attributes of the profile. Pairs with the replaced keywords
  // are then ignored on loading.
  put(map, VORN_HOMEDIR, AD_R2_HOMEDIR, false);
  put(map, VORN_SHELL, AD_R2_SHELL, false);
  put(map, VORN_UID, AD_R2_UID, false);
  put(map, VORN_GID, AD_R2_GID, false);
  put(map, VORN_USERNAME, AD_R2_USERNAME, false);
  put(map, VORN_GECOS, AD_R2_GECOS, false);
}

}  // namespace

ZAVSchemaR2::ZAVSchemaR2(int zoneVersion, const std::string& zoneDN, int zoneLevel)
    : ZAVSchema(zoneVersion, SCHEMA_ZAV_V3_0, zoneDN, zoneLevel) {
  // The base constructor has already set markers that end in 2 or 4. This schema needs 3 for older
  // and 5 for newer zones, so they are set again. The computer marker comes out the same both
  // times.
  setProfileMarkers(zoneVersion, "3", "5", m_computerMarker, m_userMarker, m_groupMarker);
  // The markers of the base class are removed and not extended, so a zone of version 2, 4 or 6 is
  // not taken for one of this schema.
  m_zoneMarkers.clear();
  m_zoneMarkers.push_back(ZONE_VERSION3);
  m_zoneMarkers.push_back(ZONE_VERSION5);
  m_zoneMarkers.push_back(ZONE_VERSION7);
  m_extensionAttrs = extensionAttrs();
  putRfc2307UserEntries(m_userAttributes);
  // Only the group id moves to a plain attribute. The group name keeps the entry of the base
  // class, which is the common name or the login pair depending on the zone version.
  put(m_groupAttributes, VORN_GID, AD_R2_GID, false);
  putRfc2307UserEntries(m_localUserAttributes);
  put(m_localGroupAttributes, VORN_GID, AD_R2_GID, false);
}

std::string ZAVSchemaR2::getUnixIdFilter(int32_t id, const std::string& category, int /*extra*/) {
  std::string attribute;
  // Here the id is an attribute of its own, so the filter reads like
  // "(&(uidNumber=500)(displayName=$VornUserVersion*))". Unlike in the base class, computers are
  // not accepted.
  if (category == AD_USER_CATEGORY) {
    attribute = AD_R2_UID;
  } else if (category == AD_GROUP_CATEGORY) {
    attribute = AD_R2_GID;
  } else {
    // No id attribute: a filter would name none and match nothing.
    VORN_THROW(BadDataException, -1, "Bad category for extension object ID name: %s", category.c_str());
  }
  return unixIdFilter(attribute + "=", id, getZoneDisplayName(category), 199);
}

std::string ZAVSchemaR2::getUnixNameFilter(const std::string& name, const std::string& category, int extra) {
  // Only user names have a plain attribute in this schema. Groups and the NIS maps are searched as
  // in the base class.
  if (category != AD_USER_CATEGORY) return ZAVSchema::getUnixNameFilter(name, category, extra);
  return "(&(" + AD_R2_USERNAME + "=" + DN::escapeLdapValue(name) + ")(displayName=" +
         getZoneDisplayName(AD_USER_CATEGORY) + "))";
}

ADObject ZAVSchemaR2::makeExtendedObject(ADObject& object, Binding* binding) {
  ADObject result = ZAVSchema::makeExtendedObject(object, binding);
  const std::string category = object.category();
  // In RFC 2307 the plain id and name attributes belong to the classes posixAccount and
  // posixGroup, so the profile has to carry the matching class before a directory accepts them.
  // Computers and zones get no extra class.
  const char* auxiliary = nullptr;
  if (category == AD_USER_CATEGORY)
    auxiliary = "posixAccount";
  else if (category == AD_GROUP_CATEGORY)
    auxiliary = "posixGroup";
  if (auxiliary != nullptr) {
    ADAttribute& classes = result[AD_OBJECT_CLASS];
    classes.addVal(auxiliary, true, false);
    // Adding the class made the attribute dirty. It is set back to clean, as the base class leaves
    // the object class of a profile.
    classes.setClean();
  }
  return result;
}

}  // namespace vorn
