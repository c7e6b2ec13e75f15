// vorn::ZAVSchema, the schema of a zone level whose UNIX data lives in
// profiles (extension objects): serviceConnectionPoint objects in the zone's
// child containers, marked by displayName and holding their data as
// "keyword:value" texts, copied into the AD objects as internal attributes
// through the attribute maps below.
#ifndef JUVO_BASE_INCLUDE_ZAVSCHEMA_H_
#define JUVO_BASE_INCLUDE_ZAVSCHEMA_H_

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/extschema.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"

class ADBind;
class Binding;

namespace vorn {

// Extension type codes: what kind of profile, NIS map entry or zone object
// an object is. Passed as a plain int; an object may force its code through
// "_ExtensionsFilter". getExtType never answers 3, 26, 27 or 29.
enum ExtType {
  EXT_UNKNOWN = 0,
  EXT_USER = 1,
  EXT_COMPUTER = 2,
  EXT_GROUP = 4,
  EXT_LOCAL_USER = 5,
  EXT_LOCAL_GROUP = 6,
  EXT_NETGROUP = 7,
  EXT_PROTOCOL = 8,
  EXT_RPC = 9,
  EXT_HOST = 10,
  EXT_ALIAS = 11,
  EXT_SERVICE = 12,
  EXT_ETHER = 13,
  EXT_NETWORK = 14,
  EXT_NETMASK = 15,
  EXT_PROJECT = 16,
  EXT_BOOTPARAMS = 17,
  EXT_PRINTER = 18,
  EXT_AUTH_ATTR = 19,
  EXT_PROF_ATTR = 20,
  EXT_USER_ATTR = 21,
  EXT_EXEC_ATTR = 22,
  EXT_AUDIT_USER = 23,
  EXT_AUTOMOUNT = 24,
  EXT_AUTOMOUNT_MAP = 25,
  EXT_ZONE_V2 = 28,
  EXT_ZONE_V3 = 30,
  EXT_ZONE_V4 = 31,
  EXT_ZONE_V5 = 32,
  EXT_ZONE_V6 = 33,
  EXT_ZONE_V7 = 34,
  EXT_COMPUTER_ZONE_V1 = 35,
  EXT_ZONE_V9 = 36,
};

// Profile marker prefixes (the displayName of a profile begins with one).
extern const std::string COMPUTER_VERSION_PREFIX;     // "$VornComputerVersion"
extern const std::string USER_VERSION_PREFIX;         // "$VornUserVersion"
extern const std::string GROUP_VERSION_PREFIX;        // "$VornGroupVersion"
extern const std::string LOCAL_USER_VERSION_PREFIX;   // "$VornLocalUserVersion"
extern const std::string LOCAL_GROUP_VERSION_PREFIX;  // "$VornLocalGroupVersion"

// Zone child containers: an RDN prefix put in front of the zone DN.
extern const std::string USERS_CONTAINER_RDN;         // "CN=Users,"
extern const std::string GROUPS_CONTAINER_RDN;        // "CN=Groups,"
extern const std::string COMPUTERS_CONTAINER_RDN;     // "CN=Computers,"
extern const std::string LOCAL_USERS_CONTAINER_RDN;   // "CN=LocalUsers,"
extern const std::string LOCAL_GROUPS_CONTAINER_RDN;  // "CN=LocalGroups,"
extern const std::string NISMAPS_CONTAINER_RDN;       // "CN=NisMaps,"
// The 17 NIS map containers below "CN=NisMaps,", netgroup first, project last.
extern const std::string NIS_MAP_CONTAINER_RDNS[17];

// Separators of the NIS map entry parsers.
extern const std::string WHITESPACE_CHARS;  // " \t"
extern const std::string COLON;             // ":"
extern const std::string SPACE;             // " "
extern const std::string SLASH;             // "/"
extern const std::string COMMA;             // ","
extern const std::string BAR;               // "|"

// Zone keywords: the names before ":" in the crammed values of profiles
// ("keywords"), zone objects ("description") and computers ("postalAddress").
extern const std::string UNIX_ENABLED_KEYWORD;                 // "unix_enabled"
extern const std::string PARENT_LINK_KEYWORD;                  // "parentLink"
extern const std::string UPN_KEYWORD;                          // "upn"
extern const std::string FOREIGN_KEYWORD;                      // "foreign"
extern const std::string HOME_KEYWORD;                         // "home"
extern const std::string SHELL_KEYWORD;                        // "shell"
extern const std::string UID_KEYWORD;                          // "uid"
extern const std::string GID_KEYWORD;                          // "gid"
extern const std::string ALT_PASSWORD_HASH_KEYWORD;            // "altPasswordHash"
extern const std::string LOGIN_KEYWORD;                        // "login"
extern const std::string GECOS_KEYWORD;                        // "gecos"
extern const std::string REQUIRED_KEYWORD;                     // "required"
extern const std::string CPUS_KEYWORD;                         // "cpus"
extern const std::string AGENT_VERSION_KEYWORD;                // "agentVersion"
extern const std::string WORKFLOW_VERSION_KEYWORD;             // "workflowVersion"
extern const std::string PREFERRED_SITE_KEYWORD;               // "PreferredSite"
extern const std::string SUBNET_SITE_KEYWORD;                  // "SubnetSite"
extern const std::string JOIN_TIME_KEYWORD;                    // "JoinTime"
extern const std::string CURRENT_DC_KEYWORD;                   // "CurrentDC"
extern const std::string CURRENT_CONNECTOR_KEYWORD;            // "CurrentConnector"
extern const std::string KELVARD_PROCESS_ELAPSE_TIME_KEYWORD;  // "KelvardProcessElapseTime"
extern const std::string COMPUTER_UP_TIME_KEYWORD;             // "ComputerUpTime"
extern const std::string DC_UPDATE_TIME_KEYWORD;               // "DCUpdateTime"
extern const std::string CONNECTOR_UPDATE_TIME_KEYWORD;        // "ConnectorUpdateTime"
extern const std::string SCHEMA_KEYWORD;                       // "schema"
extern const std::string NIS_DOMAIN_KEYWORD;                   // "nisdomain"
extern const std::string PWSYNC_KEYWORD;                       // "pwsync"
extern const std::string UID_NEXT_KEYWORD;                     // "uidnext"
extern const std::string GID_NEXT_KEYWORD;                     // "gidnext"
extern const std::string DEFAULT_SHELL_KEYWORD;                // "defaultshell"
extern const std::string DEFAULT_HOME_KEYWORD;                 // "defaulthome"
extern const std::string DEFAULT_GID_KEYWORD;                  // "defaultgid"
extern const std::string GROUP_MEMBERSHIP_KEYWORD;             // "groupmembership"
extern const std::string MASTER_DC_KEYWORD;                    // "masterdc"
extern const std::string BLOCK_PARENT_ZGROUP_KEYWORD;          // "block.parent.zgroup"
extern const std::string CLOUD_URL_KEYWORD;                    // "cloudurl"
extern const std::string TENANT_ID_KEYWORD;                    // "tenantid"
extern const std::string PROFILE_FLAG_KEYWORD;                 // "profileflag"
extern const std::string MEMBER_KEYWORD;                       // "member"
extern const std::string SID2ID_DOMAIN_MAP_KEYWORD;            // "sid2iddomainmap"

// The delimiters that split one keyword value into several values: cut at
// every delimiter not preceded by a backslash; empty pieces count only with
// m_keepEmpty.
struct schemaAttrSeparator {
  schemaAttrSeparator(const std::string& delimiters, bool keepEmpty)
      : m_delimiters(delimiters), m_keepEmpty(keepEmpty) {}

  std::string m_delimiters;
  bool m_keepEmpty;
};

// One attribute-map entry: where an internal attribute of an AD object comes
// from. Copies share the separator.
struct schemaAttrMapping {
  schemaAttrMapping() : m_crammed(false), m_multiValued(false), m_fromTarget(false) {}
  // Takes ownership of separator (may be null).
  schemaAttrMapping(const std::string& name, bool crammed, bool multiValued, bool fromTarget,
                    schemaAttrSeparator* separator)
      : m_name(name),
        m_crammed(crammed),
        m_multiValued(multiValued),
        m_fromTarget(fromTarget),
        m_separator(separator) {}

  std::string m_name;  // a keyword when m_crammed, else a directory attribute
  bool m_crammed;      // a "keyword:value" of the cram attribute
  bool m_multiValued;  // every occurrence adds values instead of replacing
  bool m_fromTarget;   // kept in the target's cram attribute (postalAddress)
  boost::shared_ptr<schemaAttrSeparator> m_separator;  // empty but for split lists
};

// An attribute map: internal attribute name to its source, walked in byte
// order of the names.
typedef std::map<std::string, schemaAttrMapping> SchemaAttrMap;

// The zone schema of "Dynamic_Schema_2_0" zones. The maps and markers are
// written only while the object is constructed and read without locks after.
class ZAVSchema : public ExtSchema {
 public:
  // zoneVersion selects the profile markers (6 and higher: version 4 user
  // and group markers) and the source of the UNIX names of users and groups
  // (6 and higher: the "login" keyword, else the profile's cn).
  ZAVSchema(int zoneVersion, const std::string& schemaName, const std::string& zoneDN, int zoneLevel);
  ~ZAVSchema() override;

  ZAVSchema(const ZAVSchema&) = delete;
  ZAVSchema& operator=(const ZAVSchema&) = delete;

  // "keywords", "cn", "objectCategory", "displayName", "managedBy",
  // "uSNChanged".
  static const char** extensionAttrs();

  // The attribute map of an object: its "_ExtensionsFilter" when non-zero,
  // else type, else its getExtType. vorn::BadDataException (-1) "Bad
  // extension type for extension attribute map: %s" for an unusable code.
  SchemaAttrMap& getExtAttrMap(ADObject& object, int type);

  // ---- the schema operations, in the order of the table
  void loadAttributes(ADObject& extension, ADObject& target) override;
  void setZoneGuid(const std::string& guid, bool forgetZoneDN) override;
  void getCategoryAttributes(const std::string& category, std::vector<const char*>& list) override;
  ADObject fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) override;
  ADObject makeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject makeComputerZone(const ADObject& computer, const ADObject& sourceZone, Binding* binding,
                            bool overwrite) override;
  ADObject packVORNData4Target(ADObject& source) override;
  const char** getEnumerationAttrs(DSObjectType type) override;
  std::string getEnumerationBase(DSObjectType type, int index) override;
  std::string getEnumerationFilter(DSObjectType type) override;
  ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) override;
  ADObject findExtByFilter(const std::string& filter, const std::string& category, int* cacheOps) override;
  ADObject findByFilter(const std::string& filter, const std::string& category, int* cacheOps) override;
  ADObject findByNssValue(const std::string& attribute, const std::string& value, const std::string& category,
                          int* cacheOps, bool caseSensitive) override;
  ADObject findByNssValueWithFilter(const std::string& attribute, const std::string& value,
                                    const std::string& filter, const std::string& category, int* cacheOps,
                                    bool caseSensitive) override;
  ADObjectList findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                 const std::string& category, int* cacheOps, bool caseSensitive) override;
  std::string getUnixIdFilter(int32_t id, const std::string& category, int extra) override;
  std::string getUnixNameFilter(const std::string& name, const std::string& category, int extra) override;
  std::string getUpnFilter(const std::string& upn, const std::string& category, int extra) override;
  std::string getNssValueFilter(const std::string& attribute, const std::string& value,
                                const std::string& category, int extra) override;
  std::string findByNssKeyValueFilter(const std::string& key, const std::map<std::string, std::string>& pairs,
                                      const std::string& category, bool caseSensitive) override;
  ADObjectList getZoneList(Binding* binding, const std::string& name) override;
  Binding* getExtensionBinding(Binding* offered) override;
  std::string getTargetDN(ADObject& extension, int* cacheOps) override;
  ADObjectList getExtensionObjects(const std::list<std::string>& dns, Binding* binding, int* cacheOps,
                                   int type) override;
  bool hasSeparateExtensions() override;
  // The extension type code of an object: its category first, then its
  // displayName.
  int getExtType(ADObject& object) override;
  void setExtensionsApplied(ADObject& object) override;
  bool isLastExtension(ADObject& object, ADObject& extension) override;
  void updateSecDesc4Extension(Binding* binding, const ADObject& object, const ADObject& extension) override;
  void getDomainsOfForeignUsers(std::set<std::string>& domains) override;
  bool transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                   const std::string& filter, const char** attrs, std::string& outFilter,
                                   std::string& idAttr, int& id, std::string& op, DSObjectType& type, bool& nis,
                                   bool& iterate) override;
  void getCategoryFromFilter(std::string& filter, DSObjectType& type) override;
  std::string containerName(const std::string& category, Binding* binding, const std::string& mapName) override;
  std::string getZoneContainer(Binding* binding, bool verify) override;
  std::string fetchCramValue(ADObject& object, const std::string& name) override;
  std::string getZoneDomainIdMap(const ADObject& zone) override;
  void loadTargetAttributes(ADObject& object) override;
  bool supportsLocalAccounts() override;
  void setZoneFlag(int bits) override;
  bool hasZoneFlag(DSObjectType type) override;

  // ---- the operations that exist from the zone schema on
  // The attribute list to read for a category.
  virtual const char** getCategoryAttributeList(const std::string& category);
  // The keyword holding the numeric id of a category ("uid" or "gid").
  virtual std::string getUnixIdKeyword(const std::string& category);
  // The displayName marker of a new extension object (version 0: the
  // schema's current one).
  virtual std::string getExtensionMarker(ADObject& object, int version);
  // The displayName search pattern of a category.
  virtual std::string getZoneDisplayName(const std::string& category);
  // The common name of a new extension object of source; extension gains a
  // cn value.
  virtual std::string getExtensionCommonName(ADObject& source, ADObject& extension);
  // The extension object among found that belongs to this zone and to what
  // was searched for; an empty object when none.
  virtual ADObject matchExtension(const std::string& searched, int typeFilter, const std::string& category,
                                  ADObjectList found);

  // ---- helpers of the operations
  std::string getParentLinkFilter(const std::string& sid, ADObject& object, bool wrap);
  std::string getManagedByFilter(const std::string& dn, const std::string& sid, ADObject& object);
  std::string getExtensionFilter(ADObject& object);
  ADObjectList findListByFilter(const std::string& filter, const std::string& base, const char** attrs,
                                int* cacheOps);
  // The object's postalAddress attribute, or null.
  ADAttribute* fetchTargetCramAttribute(ADObject& object);
  bool nssValueEquals(bool caseSensitive, const std::string& a, const std::string& b);
  bool extObjNotMatchedOrUnknown(ADObject& extension, int extType);
  bool isMultiValued(const std::string& name, int extType);
  // The object's crammed attribute with a value ("keywords", for zone
  // objects "description"), or null; valid while the attribute lives.
  static ADAttribute* fetchCramAttribute(const ADObject& object);
  // Every crammed value of the keyword, joined with ",".
  std::string fetchCramValues(const ADObject& object, const std::string& name);
  std::string searchZoneContainerInGCorDC(ADBind* gc, ADBind* dc, int* cacheOps);
  std::string getZoneGuid(const ADObject& extension);

  // ---- NIS map entries: the parsers that loadAttributes runs on an entry
  // ("description" the key, copied to the map's key attribute;
  // "adminDescription" the map file's line). Each splits the line into the
  // map's internal attributes; a line it cannot use is logged at WARN on
  // "base.schema.zav" and the entry marked "_nssEntryInvalid" (never
  // cleared), keeping what was written before the failing check. Bad data
  // never throws.
  // Appends the fields of the value line, up to its first "#", split at the
  // separators not preceded by a backslash (the backslash stays); empty
  // fields only with keepEmpty. A missing or empty value marks the entry.
  void parseNetdbAliases(ADObject& entry, std::list<std::string>& fields, const std::string& mapWord,
                         const std::string& separators, bool keepEmpty);
  // Removes the key from the head of fields; marks the entry when the
  // trimmed first field is not exactly the key.
  void takeOutKeyFromValue(ADObject& entry, const std::string& key, std::list<std::string>& fields,
                           const std::string& mapWord);
  void parseService(ADObject& entry);
  void parseProtocol(ADObject& entry);
  void parseRpc(ADObject& entry);
  void parseNet(ADObject& entry);
  void parseHost(ADObject& entry);
  void parseEther(ADObject& entry);
  void parseAlias(ADObject& entry);
  void parseBootparams(ADObject& entry);
  void parseNetmask(ADObject& entry);
  void parsePrinter(ADObject& entry);
  void parseProject(ADObject& entry);
  void parseUserAttr(ADObject& entry);
  void parseAuthAttr(ADObject& entry);
  void parseExecAttr(ADObject& entry);
  void parseProfAttr(ADObject& entry);
  void parseAuUser(ADObject& entry);
  // Triples into "_ngrTriples", member netgroups into "_ngrMemberGroups"
  // (both sorted, without repeats); members written with "@" are directory
  // groups ("_ngrADGroups", made into netgroups of their own) while
  // "kelvard.parse.netgroup" allows it.
  void parseNetgroup(ADObject& entry);

 protected:
  Binding* m_extBinding;    // chosen by getExtensionBinding
  bool m_ownsExtBinding;    // the schema made m_extBinding and deletes it
  bool m_v2Zone;            // the zone's displayName is "$VornZoneVersion2"
  SchemaAttrMap m_userAttributes;
  SchemaAttrMap m_groupAttributes;
  SchemaAttrMap m_computerAttributes;
  SchemaAttrMap m_zoneAttributes;
  SchemaAttrMap m_localUserAttributes;
  SchemaAttrMap m_localGroupAttributes;
  SchemaAttrMap m_netgroupAttributes;
  SchemaAttrMap m_protocolAttributes;
  SchemaAttrMap m_rpcAttributes;
  SchemaAttrMap m_hostAttributes;
  SchemaAttrMap m_etherAttributes;
  SchemaAttrMap m_networkAttributes;
  SchemaAttrMap m_aliasAttributes;
  SchemaAttrMap m_serviceAttributes;
  SchemaAttrMap m_auditUserAttributes;
  SchemaAttrMap m_profAttrAttributes;
  SchemaAttrMap m_execAttrAttributes;
  SchemaAttrMap m_authAttrAttributes;
  SchemaAttrMap m_bootparamsAttributes;
  SchemaAttrMap m_netmaskAttributes;
  SchemaAttrMap m_printerAttributes;
  SchemaAttrMap m_projectAttributes;
  SchemaAttrMap m_userAttrAttributes;
  SchemaAttrMap m_automountAttributes;
  SchemaAttrMap m_automountMapAttributes;
  const char** m_extensionAttrs;  // extensionAttrs()
  int32_t m_zoneFlags;            // bit 1: group inheritance blocked

 private:
  // Fills the 25 maps (the constructor's last step).
  void fillAttributeMaps(int zoneVersion);
};

// The schema of "ZAV_GENERIC": every zone marker, the version-2 profile
// markers; the zone list of the base schema unchanged.
class ZAVSchemaGeneric : public ZAVSchema {
 public:
  ZAVSchemaGeneric();
  ADObjectList getZoneList(Binding* binding, const std::string& name) override;
};

// ---- the RFC 2307 zone schema

// The schema of "ZAV_RFC_2307" zones: profiles in the same containers with
// markers of their own; a user profile keeps its UNIX data in the RFC 2307
// attributes of the profile itself ("uid", "uidNumber", "gidNumber",
// "loginShell", "unixHomeDirectory", "gecos"), a group profile its id in
// "gidNumber"; new user and group profiles carry "posixAccount" and
// "posixGroup". Zones accepted: "$VornZoneVersion3", 5 and 7.
class ZAVSchemaR2 : public ZAVSchema {
 public:
  // zoneVersion 6 and higher: the version 5 user and group markers, else
  // the version 3 ones.
  ZAVSchemaR2(int zoneVersion, const std::string& zoneDN, int zoneLevel);

  // The RFC 2307 zone's extension attributes (fourteen names; "cn" twice).
  // Other components know the list by its address: there is one array.
  static const char** extensionAttrs();

  ADObject makeExtendedObject(ADObject& object, Binding* binding) override;
  // Users by "uidNumber", groups by "gidNumber"; a negative id matches its
  // unsigned and its signed text. Other categories: vorn::BadDataException
  // (-1), as the zone schema refuses categories without an id keyword.
  std::string getUnixIdFilter(int32_t id, const std::string& category, int extra) override;
  // Users by "uid"; every other category as the zone schema does.
  std::string getUnixNameFilter(const std::string& name, const std::string& category, int extra) override;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_ZAVSCHEMA_H_
