// vorn::ExtSchema, the base class of every schema: it turns the directory
// objects of one zone level into UNIX users, groups, computers and NIS map
// entries. The zone hierarchy owns one schema per zone level, builds it with
// ExtSchema::create and drives it through the virtual operations below.
//
// The virtual operations are one fixed, ordered table that every schema
// keeps: new operations go after the last one, never between. Each slot has
// one name; callers that knew a slot by another name use these (getName is
// getSchemaName, usesExtensionObjects and keepsUnixDataInZoneObjects are
// hasSeparateExtensions, acceptsObject and isGroupExpansionAllowed are
// isObjectAllowed with a kind, getGroupMemberAttribute is getGroupMemberAttr,
// setInheritanceFlags and isInheritanceBlocked are setZoneFlag and
// hasZoneFlag, loadZoneSettings is initialize, getUPNFilter is getUpnFilter,
// findByAttributeValue is findByNssValue, findByZoneUpn is findByUPN,
// classifyExtension is setExtensionsApplied, loadOwnExtension is
// applyExtension, and getZoneObject without a binding is fetchZoneObject).
//
// Schema objects hold no lock and keep no per-call state: one object serves
// many threads at once.
#ifndef JUVO_BASE_INCLUDE_EXTSCHEMA_H_
#define JUVO_BASE_INCLUDE_EXTSCHEMA_H_

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/util/include/error_util.h"

class Binding;
class VARedarBinding;

namespace vorn {

class SessionData;
class SID;

// Schema names: the first part of a schema text (see create).
extern const std::string SCHEMA_NULL;         // "NULL"
extern const std::string SCHEMA_AUTO;         // "NULL_AUTO"
extern const std::string SCHEMA_ZAV_GENERIC;  // "ZAV_GENERIC"
extern const std::string SCHEMA_ZAV_V1_0;     // "Dynamic_Schema_1_0": a level without schema
extern const std::string SCHEMA_ZAV_V2_0;     // "Dynamic_Schema_2_0"
extern const std::string SCHEMA_ZAV_V3_0;     // "ZAV_RFC_2307"
extern const std::string SCHEMA_SFU_V3_0;     // "SFU_3_0"
extern const std::string SCHEMA_SFU_V3_0V1;   // "SFU_3_0V1"

// Zone version markers: the displayName of a zone object. The text of a
// marker without its last character is the marker prefix; what follows the
// prefix is the zone version. There is no version 8.
extern const std::string ZONE_VERSION2;           // "$VornZoneVersion2"
extern const std::string ZONE_VERSION3;           // "$VornZoneVersion3"
extern const std::string ZONE_VERSION4;           // "$VornZoneVersion4"
extern const std::string ZONE_VERSION5;           // "$VornZoneVersion5"
extern const std::string ZONE_VERSION6;           // "$VornZoneVersion6"
extern const std::string ZONE_VERSION7;           // "$VornZoneVersion7"
extern const std::string ZONE_VERSION9;           // "$VornZoneVersion9"
extern const std::string ZONE_VERSION_ALL;        // "$VornZoneVersion*", a filter pattern
extern const std::string COMPUTER_ZONE_VERSION1;  // "$VornComputerZoneVersion1"

// The one failure class of the schema code's own (class name
// "ExtSchemaException").
VORN_DECLARE_EXCEPTION(ExtSchemaException);

class ExtSchema {
 public:
  // ---- static operations

  // A new schema (owned by the caller) for a schema text "name" or
  // "name:version", for the zone at zoneDN of level zoneLevel; null for a
  // level without a schema. vorn::BadDataException (-1) for an unknown name.
  static ExtSchema* create(const std::string& spec, const std::string& zoneDN, int zoneLevel);
  // The display text of a zone type code (28 to 36); "Unknown Zone Type"
  // for any other.
  static std::string zoneTypeName(int code);
  // The DSObjectType of a category name (letter case ignored);
  // DSObjectType_Any for an unknown name.
  static int categoryToObjectType(const std::string& category);
  // The zone-flag bit of a type: 1 (group inheritance blocked) for groups,
  // 0 for every other type.
  static int zoneFlagMask(DSObjectType type);
  // The list read for zone objects: "_dn", "name", "uSNChanged",
  // "canonicalName", "objectCategory", "description", "displayName"; one
  // array, recognised by its address.
  static const char** zoneAttrs();
  // The characters that separate a domain from an account in a qualified
  // name: "kelvard.ntlm.separators", else "auto.schema.separator", else
  // plus, slash and backslash (never empty); and the first of them.
  static std::string getNameSeparators();
  static std::string getNameSeparator();
  // Gives a directory user named "root" or with uid or gid 0, and a group
  // with gid 0 or named "root" or "wheel", the nobody identity unless
  // "nss.squash.root" turns that off. Other objects are left alone.
  static void squashRoot(ADObject& object);
  // The name is on the local NSS ignore list of users (kind 0) or groups
  // (kind 1), or a user on the PAM ignore list; false for every other kind
  // and in a process whose agent lacks the machine's credentials.
  static bool ignoreUnixName(const std::string& name, int kind);
  // The computer zone of this host ("host" setting) under the zone object
  // zone, read through binding; a null handle when there is none.
  static ADObject fetchComputerZone(Binding* binding, ADObject& zone);

  // ---- the table of operations, in order

  // The AD object that an extension object extends, with its zone data; a
  // null handle when it cannot be had.
  virtual ADObject fetchTarget(ADObject& extension, const std::string& category, int* cacheOps);
  // Copies the zone data of an extension object into its target.
  virtual void loadAttributes(ADObject& extension, ADObject& target) = 0;
  // Enumerates every object of type (extra: a further filter, may be empty)
  // and stores them in the object cache.
  virtual void populateCache(DSObjectType type, const std::string& extra);
  // The schema's part of a session cursor: reset, started flag, end mark,
  // ended flag. startList and doEndList throw BaseException 1004 for a
  // type above 26.
  virtual void startList(SessionData* session, DSObjectType type);
  virtual bool isListStarted(SessionData* session, DSObjectType type);
  virtual void doEndList(SessionData* session, DSObjectType type);
  virtual bool isListEnded(SessionData* session, DSObjectType type);
  // The next object of the walk of type for session (a null handle at its
  // end), and the object at the cursor's position.
  virtual ADObject nextItem(SessionData* session, DSObjectType type);
  virtual ADObject currentItem(SessionData* session, DSObjectType type);
  virtual ~ExtSchema();
  // Prepares the schema for use with binding (null: the agent's extension
  // binding).
  virtual void initialize(Binding* binding);
  virtual std::string getSchemaName();
  // Sets the zone GUID text; with forgetZoneDN a schema that looked its zone
  // container up forgets it.
  virtual void setZoneGuid(const std::string& guid, bool forgetZoneDN);
  virtual std::string zoneGuid();
  // Appends the directory attributes the schema needs for a category.
  virtual void getCategoryAttributes(const std::string& category, std::vector<const char*>& list);
  // The extension object of an AD object; an empty object when none.
  virtual ADObject fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) = 0;
  // Accepts or refuses an AD object before its zone data is applied.
  virtual bool preExtendObject(ADObject& target, ADObject& extension);
  // Applies one extension object to a target and records the extension's
  // GUID and uSNChanged on it.
  virtual void applyExtension(ADObject& extension, ADObject& target);
  // A new extension object for an AD object.
  virtual ADObject makeExtendedObject(ADObject& object, Binding* binding) = 0;
  // Creates the computer zone of a computer, taking over the settings of
  // sourceZone.
  virtual ADObject makeComputerZone(const ADObject& computer, const ADObject& sourceZone, Binding* binding,
                                    bool overwrite) = 0;
  // True when the schema resolved the group's member users itself.
  virtual bool refreshGroupMembers(ADObject& group);
  // Creates, rewrites (mode as Binding::update takes it) and deletes the
  // extension object of an AD object.
  virtual ADObject addExtendedObject(ADObject& object, Binding* binding, bool overwrite);
  virtual ADObject updateExtendedObject(ADObject& object, Binding* binding, int mode);
  virtual void removeExtendedObject(ADObject& object, Binding* binding);
  // The object that writes a computer's zone data back to its AD object.
  virtual ADObject packVORNData4Target(ADObject& source) = 0;
  // The caching binding of a binding index (for a type); not owned by the
  // caller. vorn::DomainNotFoundException past the schema's last binding.
  virtual VARedarBinding* getEnumerationBind(int index);
  virtual VARedarBinding* getEnumerationBind(int index, DSObjectType type);
  // The null-terminated attribute names to enumerate type with, kept by
  // the schema; null here.
  virtual const char** getEnumerationAttrs(DSObjectType type);
  // The search base for enumerating type at binding index index.
  virtual std::string getEnumerationBase(DSObjectType type, int index) = 0;
  // The LDAP filter for enumerating type; "" here.
  virtual std::string getEnumerationFilter(DSObjectType type);
  // The object that one enumerated object of category stands for.
  virtual ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) = 0;
  // The first extension object that a filter finds in category's
  // container, and the target of that object.
  virtual ADObject findExtByFilter(const std::string& filter, const std::string& category, int* cacheOps) = 0;
  virtual ADObject findByFilter(const std::string& filter, const std::string& category, int* cacheOps) = 0;
  // Targets and extension objects by UNIX id, name, either, or UPN; empty
  // objects when none.
  virtual ADObject findByUnixID(int id, const std::string& category, int* cacheOps);
  virtual ADObject findByUnixName(const std::string& name, const std::string& category, int* cacheOps);
  virtual ADObject findExtByUnixName(const std::string& name, const std::string& category, int* cacheOps);
  virtual ADObject findExtByUnixID(int id, const std::string& category, int* cacheOps);
  virtual ADObject findExtByUnixIDOrName(int id, const std::string& name, const std::string& category,
                                         int* cacheOps);
  virtual ADObject findByUPN(const std::string& upn, const std::string& category, int* cacheOps);
  // The NIS map lookups of category's map: one entry holding value in
  // attribute (with a given filter); every entry for key (empty: any) whose
  // internal attributes hold the wanted values. caseSensitive: keys and
  // values compare with letter case.
  virtual ADObject findByNssValue(const std::string& attribute, const std::string& value,
                                  const std::string& category, int* cacheOps, bool caseSensitive) = 0;
  virtual ADObject findByNssValueWithFilter(const std::string& attribute, const std::string& value,
                                            const std::string& filter, const std::string& category, int* cacheOps,
                                            bool caseSensitive) = 0;
  virtual ADObjectList findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                         const std::string& category, int* cacheOps, bool caseSensitive) = 0;
  // Extension-object filters by id, name, UPN and NIS value; extra is
  // passed as 0 and not used by the zone schemas.
  virtual std::string getUnixIdFilter(int32_t id, const std::string& category, int extra) = 0;
  virtual std::string getUnixNameFilter(const std::string& name, const std::string& category, int extra) = 0;
  virtual std::string getUpnFilter(const std::string& upn, const std::string& category, int extra) = 0;
  virtual std::string getNssValueFilter(const std::string& attribute, const std::string& value,
                                        const std::string& category, int extra) = 0;
  // The filter of a NIS key and value lookup; "" for a category that is no
  // NIS map.
  virtual std::string findByNssKeyValueFilter(const std::string& key,
                                              const std::map<std::string, std::string>& pairs,
                                              const std::string& category, bool caseSensitive) = 0;
  // The zones under binding's naming context carrying one of this schema's
  // zone markers (and named name, when not empty), each with its zone data.
  virtual ADObjectList getZoneList(Binding* binding, const std::string& name);
  // This level's zone object through the agent's binding (a null handle
  // without an agent), or through binding; vorn::NotFoundException when
  // the zone cannot be read.
  virtual ADObject fetchZoneObject();
  virtual ADObject getZoneObject(Binding* binding, int* cacheOps);
  // The parent zone of zone; a null handle at the top or when it cannot be
  // read.
  virtual ADObject getParentZoneObject(Binding* binding, ADObject& zone, int* cacheOps);
  // The binding to use for extension objects, offered one; the offered one
  // here.
  virtual Binding* getExtensionBinding(Binding* offered);
  virtual std::string getGroupMemberAttr();
  // The DN of the AD object an extension object extends; "" for an orphan.
  virtual std::string getTargetDN(ADObject& extension, int* cacheOps) = 0;
  // The extension objects of the objects at dns: user extensions for type
  // 1, group extensions for any other.
  virtual ADObjectList getExtensionObjects(const std::list<std::string>& dns, Binding* binding, int* cacheOps,
                                           int type) = 0;
  // The UNIX data lives in extension objects linked to their targets by
  // managedBy.
  virtual bool hasSeparateExtensions() = 0;
  // The extension type code of an object.
  virtual int getExtType(ADObject& object) = 0;
  // Records on an object the extension type applied to it.
  virtual void setExtensionsApplied(ADObject& object) = 0;
  // extension is the last extension object applied to object.
  virtual bool isLastExtension(ADObject& object, ADObject& extension) = 0;
  // Grants the target of extension access to it (object names the failure).
  virtual void updateSecDesc4Extension(Binding* binding, const ADObject& object, const ADObject& extension) = 0;
  // Adds the DNS domains of the zone's foreign users to domains.
  virtual void getDomainsOfForeignUsers(std::set<std::string>& domains);
  // The prefix id that an auto schema gives a domain (its SID and DNS
  // name) in id; false, id untouched, for a schema without prefix ids.
  virtual bool getDomainPrefixId(const SID& sid, const std::string& domain, int& id);
  // The search base of a category; "" here.
  virtual std::string getSearchBase(const std::string& category);
  // The most objects a population may store, given a default.
  virtual int getSearchReturnMax(int dflt);
  // Rewrites an NSS-style filter on the internal attribute into a search of
  // this zone level: outFilter, and for a range test of a numeric id idAttr,
  // id and op (otherwise idAttr empty, id 0, op "none"); type is the object
  // type of the filter, nis tells a NIS map or shadow search, iterate that
  // the caller may walk all objects of the type instead. searchData is
  // handed on untouched; attrs (may be null) are the requested attribute
  // names. True when outFilter can be searched at this level.
  virtual bool transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                           const std::string& filter, const char** attrs, std::string& outFilter,
                                           std::string& idAttr, int& id, std::string& op, DSObjectType& type,
                                           bool& nis, bool& iterate) = 0;
  // Sets type from an NSS-style filter and may rewrite the filter; leaves
  // both unchanged here.
  virtual void getCategoryFromFilter(std::string& filter, DSObjectType& type);
  // The DN of the container of category in the zone; binding may be null,
  // mapName names the map of an automount category and is empty for every
  // other.
  virtual std::string containerName(const std::string& category, Binding* binding, const std::string& mapName) = 0;
  // The domain index for ids derived from a SID; -1 here.
  virtual int getDomainIndex(const SID& sid, const std::string& domain);
  // The paged search over the enumeration of type at binding index index,
  // with a further filter, and its one-shot form.
  virtual PagedObjectList pagedEnumerationSearch(DSObjectType type, int index, const std::string& extra,
                                                 int* cacheOps, bool backgroundRefresh);
  virtual ADObjectList enumerationSearch(DSObjectType type, int index);
  // The DN of this schema's zone container, looked up through binding (may
  // be null); verify asks for a fresh check.
  virtual std::string getZoneContainer(Binding* binding, bool verify) = 0;
  // The schema maps directory objects to UNIX users and groups.
  virtual bool supportsUnixObjects();
  // The value packed under name into an object's keyword data; "" here.
  virtual std::string fetchCramValue(ADObject& object, const std::string& name);
  // The zone's checked domain-id map.
  virtual std::string getZoneDomainIdMap(const ADObject& zone) = 0;
  // The filter is one parenthesised term that names a known category.
  virtual bool isCategoryFilter(const std::string& filter);
  virtual void flushScopeMarkers();
  // The object passes the schema's allow lists for kind (a DSObjectType).
  virtual bool isObjectAllowed(ADObject& object, int kind);
  // Copies attributes of the target onto an extension object.
  virtual void loadTargetAttributes(ADObject& object) = 0;
  // The zone can define local users and groups.
  virtual bool supportsLocalAccounts();
  // ORs zone flags into the schema (1: group inheritance blocked), and tests
  // the flag of a type.
  virtual void setZoneFlag(int bits) = 0;
  virtual bool hasZoneFlag(DSObjectType type) = 0;
  // The zone's NIS domain, read through binding (null: from the settings)
  // while unknown; "" here, for a schema whose zones have none.
  virtual std::string getNisDomain(Binding* binding);

  // ---- members every schema has
  const std::string& zoneDN() const { return m_zoneDN; }
  int zoneLevel() const { return m_zoneLevel; }
  int pageSize() const { return m_pageSize; }

 protected:
  // Reads the page size ("kelvard.paged.search.max": 100 when unset or
  // negative) once, here.
  ExtSchema(const std::string& schemaName, const std::string& zoneDN, int zoneLevel);

  std::string m_schemaName;
  std::string m_zoneGuid;
  std::string m_computerMarker;
  std::string m_userMarker;
  std::string m_groupMarker;
  std::string m_netgroupMarker;
  std::string m_protocolMarker;
  std::string m_rpcMarker;
  std::string m_hostMarker;
  std::string m_etherMarker;
  std::string m_networkMarker;
  std::string m_aliasMarker;
  std::string m_serviceMarker;
  std::string m_auditUserMarker;
  std::string m_profAttrMarker;
  std::string m_execAttrMarker;
  std::string m_authAttrMarker;
  std::string m_userAttrMarker;
  std::string m_bootparamsMarker;
  std::string m_netmaskMarker;
  std::string m_printerMarker;
  std::string m_projectMarker;
  std::string m_automountMarker;
  std::string m_automountMapMarker;
  std::vector<std::string> m_zoneMarkers;  // displayName markers of the zones this schema accepts
  std::string m_zoneDN;                    // may be empty until the zone is looked up
  int32_t m_zoneLevel;                     // 0 the computer zone, 1 the joined zone, 2 up its parents
  int32_t m_pageSize;                      // of every paged search of the schema
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTSCHEMA_H_
