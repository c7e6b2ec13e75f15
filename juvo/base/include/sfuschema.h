// vorn::SFUSchema, the schema of a zone whose users and groups carry their
// UNIX data on the directory objects themselves: in the Services for UNIX
// 3.0 attributes ("msSFU30Name", "msSFU30UidNumber", ...) or in the RFC 2307
// ones ("uid", "uidNumber", ...). The directory object is its own extension;
// it belongs to the zone when its NIS-domain attribute equals the zone's NIS
// domain. The zone object names that domain and may carry a custom attribute
// mapping ("Map..." keywords), search bases ("searchBase") and alternate
// domains ("alternateDomain"). Computers, zone objects, netgroups and NIS
// maps keep the zone schema's behaviour.
//
// One object serves many threads: the NIS domain, its attribute and the
// user and group attribute maps are read and written under m_mappingLock.
#ifndef JUVO_BASE_INCLUDE_SFUSCHEMA_H_
#define JUVO_BASE_INCLUDE_SFUSCHEMA_H_

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/mutex.h"

class Binding;

namespace vorn {

// A custom attribute mapping of a zone that leaves out some of the eight
// user and group attributes.
VORN_DECLARE_EXCEPTION(ZoneBadMapException);

// The zone keywords of an SFU zone's mapping (the NIS-domain attribute last)
// and of its search bases and alternate domains.
extern const std::string SFU_MAP_USERNAME_KEYWORD;     // "MapUserName"
extern const std::string SFU_MAP_UID_KEYWORD;          // "MapUserId"
extern const std::string SFU_MAP_GID_KEYWORD;          // "MapUserGid"
extern const std::string SFU_MAP_SHELL_KEYWORD;        // "MapLoginShell"
extern const std::string SFU_MAP_GECOS_KEYWORD;        // "MapGecos"
extern const std::string SFU_MAP_HOMEDIR_KEYWORD;      // "MapHomeDirectory"
extern const std::string SFU_MAP_GROUPNAME_KEYWORD;    // "MapGroupName"
extern const std::string SFU_MAP_GROUP_GID_KEYWORD;    // "MapGroupId"
extern const std::string SFU_MAP_NISDOMAIN_KEYWORD;    // "MapNisDomain"
extern const std::string SFU_SEARCH_BASE_KEYWORD;      // "searchBase"
extern const std::string SFU_ALTERNATE_DOMAIN_KEYWORD; // "alternateDomain"

class SFUSchema : public ZAVSchema {
 public:
  // zoneVersion: the number after the schema name's colon (0 without one);
  // schemaName "SFU_3_0" (RFC 2307 attributes first) or "SFU_3_0V1" (SFU
  // 3.0 attributes first).
  SFUSchema(int zoneVersion, const std::string& schemaName, const std::string& zoneDN, int zoneLevel);
  ~SFUSchema() override;

  using ZAVSchema::getSearchBase;

  // ---- the schema operations this class answers, in the order of the table
  ADObject fetchTarget(ADObject& extension, const std::string& category, int* cacheOps) override;
  // Loads the zone's NIS domain and custom mapping (binding null: the
  // extension binding of the agent's catalog binding). ZoneBadMapException
  // for an incomplete mapping.
  void initialize(Binding* binding) override;
  void getCategoryAttributes(const std::string& category, std::vector<const char*>& list) override;
  ADObject fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) override;
  // Whether this zone level extends target: from the joined domain or an
  // alternate, under the domain's search base, stamped with the zone's NIS
  // domain. extension is not used.
  bool preExtendObject(ADObject& target, ADObject& extension) override;
  ADObject makeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject addExtendedObject(ADObject& object, Binding* binding, bool overwrite) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding, int mode) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  // 0 the joined domain's binding, i the i-th alternate domain's;
  // DomainNotFoundException past the last.
  VARedarBinding* getEnumerationBind(int index) override;
  const char** getEnumerationAttrs(DSObjectType type) override;
  std::string getEnumerationBase(DSObjectType type, int index) override;
  std::string getEnumerationFilter(DSObjectType type) override;
  ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) override;
  // One object from the first domain whose search finds any; none when a
  // domain finds several.
  ADObject findByFilter(const std::string& filter, const std::string& category, int* cacheOps) override;
  ADObject findByUPN(const std::string& upn, const std::string& category, int* cacheOps) override;
  std::string getUnixIdFilter(int32_t id, const std::string& category, int extra) override;
  std::string getUnixNameFilter(const std::string& name, const std::string& category, int extra) override;
  std::string getUpnFilter(const std::string& upn, const std::string& category, int extra) override;
  // The base list without the zones that have no NIS domain.
  ADObjectList getZoneList(Binding* binding, const std::string& name) override;
  std::string getTargetDN(ADObject& extension, int* cacheOps) override;
  // The users (type 1) or groups (type 4) with the SIDs of sids that carry
  // the zone's NIS domain; an empty list when no SID parses.
  ADObjectList getExtensionObjects(const std::list<std::string>& sids, Binding* binding, int* cacheOps,
                                   int type) override;
  bool hasSeparateExtensions() override;
  int getExtType(ADObject& object) override;
  void updateSecDesc4Extension(Binding* binding, const ADObject& object, const ADObject& extension) override;
  void getCategoryFromFilter(std::string& filter, DSObjectType& type) override;
  bool supportsLocalAccounts() override;
  // The zone's NIS domain; while unknown, read from the zone through
  // binding, or without one from the "sfudomain" setting ("" when that is
  // empty too, asked again next time).
  std::string getNisDomain(Binding* binding) override;

  // ---- the SFU zone's own operations
  std::string getNisDomainAttribute();
  // True when the object is to be read with the RFC 2307 attributes.
  bool detectR2(ADObject& object);
  // Rebuilds the default user and group maps for the current attribute set
  // (nothing while a custom mapping is in force).
  void applyAttributeSet();
  // Reads the zone object (through binding, or without one as the agent
  // reads it) and applies its NIS domain and mapping; true when a mapping
  // was applied.
  bool loadMappedAttributes(Binding* binding);
  // The zone's search base within the binding's domain; "" when none.
  std::string getSearchBase(Binding* binding);
  bool usesR2Attributes();
  bool mappingLoaded();
  // Appends the attributes a user is read with: those of the custom mapping
  // and the NIS domain attribute, or without a mapping both default sets.
  void addUserAttributes(std::vector<const char*>& list);
  // The same for a group.
  void addGroupAttributes(std::vector<const char*>& list);

 private:
  std::string searchBaseInDomain(const std::string& domain);
  // The directory attribute a map entry reads, under the lock; "" when the
  // map has no entry.
  std::string mappedName(SchemaAttrMap& map, const std::string& key);
  // A name that stays valid while the schema lives.
  const char* keep(const std::string& name);
  // Switches the attribute set to r2, rebuilding the maps when it changes.
  void useAttributeSet(bool r2);
  ADObject zoneSettings();
  // The names of base (null-terminated) and this schema's attributes of
  // the categories that base lacks (letter case aside): the object helpers'
  // lists carry the zone attributes only once a zone hierarchy adds them.
  // base itself when it lacks none, else the names in storage,
  // null-terminated.
  const char** withOwnAttributes(const char** base, const std::vector<std::string>& categories,
                                 std::vector<const char*>& storage);

  Mutex m_mappingLock;
  bool m_useR2Attributes;
  bool m_mappingLoaded;
  std::string m_nisDomain;
  std::string m_nisDomainAttribute;
  std::set<std::string> m_keptNames;  // under m_mappingLock; never shrinks
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_SFUSCHEMA_H_
