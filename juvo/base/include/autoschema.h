// vorn::AutoSchema, the schema of an auto zone ("NULL_AUTO"): a zone level
// without UNIX profiles, where every directory user and group that a lookup
// reaches is given a UNIX identity derived from what the directory holds
// already: a uid or gid from its SID (domain prefix and RID), from its
// objectGUID or from a counter kept in memory, and a UNIX name from its
// account name. Allow lists narrow the users and groups the zone admits;
// the SIDs found allowed are remembered in three scope markers that live in
// the object cache only. Logs on "base.schema.auto".
//
// The lists, markers, enumeration and member lists live in
// autoschema_lists.cpp; identities, attributes, lookups, filters and
// extension objects in autoschema.cpp.
#ifndef JUVO_BASE_INCLUDE_AUTOSCHEMA_H_
#define JUVO_BASE_INCLUDE_AUTOSCHEMA_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"

class Binding;
class VARedarBinding;

namespace vorn {

class SessionData;

// The id layout of the RID scheme (RID_BITS and WELL_KNOWN_RID::DOMAIN_INDEX
// come with the SID class): the domain prefix above the low 22 bits, which
// hold the RID.
const uint32_t RID_MASK = 0x3FFFFF;
const uint32_t DOMAIN_MASK = 0x1FF;

// The scope markers: what kind of SID list a marker keeps.
enum AutoScopeType {
  AUTO_USER_SCOPE = 1,        // users found allowed
  AUTO_GROUP_SCOPE = 2,       // groups found allowed
  AUTO_USER_GROUP_SCOPE = 3,  // the groups named by "auto.schema.allow.groups"
};

class AutoSchema : public ZAVSchema {
 public:
  // Reads the first ids of the sequential scheme ("auto.schema.first.uid",
  // "auto.schema.first.gid": 10000 when absent or empty).
  AutoSchema();
  ~AutoSchema() override;

  AutoSchema(const AutoSchema&) = delete;
  AutoSchema& operator=(const AutoSchema&) = delete;

  // ---- identities
  // 0 sequential ("auto.schema.rids" no), 1 RID (the default), 2 Apple
  // ("auto.schema.apple_scheme" yes), read on every call.
  int getIdScheme();
  // The uid or gid of an object by the current scheme; the sequential
  // scheme hands each value out once, whatever the number of threads.
  uint32_t genUserId(ADObject& user);
  uint32_t genGroupId(ADObject& group);
  // The RID-scheme id: the object's domain prefix and its RID (a RID above
  // 0x3FFFFF is cut to its low bits, with a WARN).
  uint32_t genRidID(ADObject& object);
  // The Apple-scheme id: the first four objectGUID bytes, little-endian,
  // top bit cleared. vorn::SystemException "Null adobject" for a null handle.
  static uint32_t appleId(const ADObject& object);
  // The global-catalog filter of an Apple-scheme id: the id's three low
  // bytes, lowest first, each as an LDAP escape, as the first bytes of the
  // objectGUID (the fourth is left open: the id lost its top bit), and the
  // category.
  static std::string appleIdFilter(uint32_t id, const std::string& category);
  static uint32_t composeId(uint32_t prefix, uint32_t rid);
  // The prefix of the domain that holds sid: "auto.schema.domain.prefix."
  // and the lower-cased domain when it is set (and not 0xFFFFFFFF), else
  // sub-authority 2 of the SID masked with 0x1FF. Throws what getDomainSid
  // throws while the agent knows no domains.
  uint32_t getDomainPrefix(const SID& sid, const std::string& domain);
  // The same for the agent's domain dump: always an id here.
  bool getDomainPrefixId(const SID& sid, const std::string& domain, int& id) override {
    id = static_cast<int>(getDomainPrefix(sid, domain));
    return true;
  }
  // getDomainPrefix of the object's SID and the domain of its DN.
  uint32_t getObjectDomainPrefix(ADObject& object);
  // The SID of the domain with this prefix (configured prefixes first, then
  // derived ones in the agent's list order); empty when none.
  // vorn::TryAgainException while the agent's domain list is empty.
  SID getDomainSid(uint32_t prefix);
  // The SID an id of the RID scheme stands for; empty when its prefix names
  // no known domain.
  SID unixIdToSid(uint32_t id);
  // The UNIX name of a user or group object ("auto.schema.name.format",
  // lower-casing, disallowed characters, length).
  std::string genUnixName(ADObject& object);

  // ---- lookups
  // A user or group by a name as a user typed it; empty when none.
  ADObject findUserGroupObject(const std::string& name, const std::string& category, bool unixOnly, int* cacheOps);
  // Extends a found user or group that lacks its derived attributes.
  void ensureRequiredAttributes(ADObject& object, int* cacheOps);

  // ---- attributes
  void copyExtAttrs(ADObject& cached, ADObject& target);
  void initExtAttributes(ADObject& target);
  void initExtUserAttrs(ADObject& user);
  void initExtGroupAttrs(ADObject& group);
  void initExtComputerAttrs(ADObject& computer);
  void updateExtUserAttrs(ADObject& user);
  void setPrimaryGid(ADObject& user);
  void setApplePrimaryGid(ADObject& user);

  // ---- population (autoschema_lists.cpp)
  // Enters the allowed users (named, and members of the named groups) into
  // the object cache and the user scope marker.
  void populateUsers(const ValueList& users, const ValueList& groups);
  // Enters the named groups into the object cache and the group scope marker.
  void populateGroups(const ValueList& groups);

  // ---- allow lists and scope markers (autoschema_lists.cpp)
  // The object is visible in the zone; with 0x2 in the flags the SID of an
  // object that a list match allowed goes into its category's marker.
  bool isObjectAllowed(ADObject& object, int* cacheOps);
  // The rule evaluation alone; appends the SID text of an object a list
  // match allowed to sids.
  bool isObjectAllowed(ADObject& object, int* cacheOps, std::list<std::string>& sids);
  bool isObjectInList(ADObject& object, const ValueList& names);
  bool isObjectInGroupList(ADObject& user, const ValueList& groupNames, int* cacheOps);
  // A new marker object for the filter text (a random GUID when guid is all
  // zero); not stored.
  ADObject initMarkerObject(const Guid& guid, const std::string& filter);
  // The marker of a scope type from the object cache, a new one when
  // absent and create is set, else a null handle.
  ADObject getScopeMarker(int scopeType, bool create);
  ADObject getScopeMarkerForCategory(const std::string& category, bool create);

  // ---- member lists (autoschema_lists.cpp)
  // Rebuilds the group's UNIX member list from its expanded directory
  // members; with collect the member SIDs go into sids too (at most limit
  // of them, 0: no limit). The number of SIDs newly added to sids.
  int getUsersInGroup(ADObject& group, int* cacheOps, std::set<std::string>& sids, bool collect, int limit);

  // Adds SID texts to the scope marker of a category (created when absent)
  // under gAutoMarkerAccess, sorted and without repeats, and writes it to
  // the object cache: with its indexes when its list was empty before.
  void recordAllowedSids(const std::string& category, const std::list<std::string>& sids);

  // Orders every read-modify-write of a scope marker.
  static Mutex gAutoMarkerAccess;

  // ---- the schema operations, in the order of the table
  void loadAttributes(ADObject& extension, ADObject& target) override;
  void populateCache(DSObjectType type, const std::string& extra) override;
  ADObject nextItem(SessionData* session, DSObjectType type) override;
  ADObject currentItem(SessionData* session, DSObjectType type) override;
  ADObject fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) override;
  ADObject makeExtendedObject(ADObject& object, Binding* binding) override;
  bool refreshGroupMembers(ADObject& group) override;
  ADObject addExtendedObject(ADObject& object, Binding* binding, bool overwrite) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding, int mode) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  VARedarBinding* getEnumerationBind(int index) override;
  VARedarBinding* getEnumerationBind(int index, DSObjectType type) override;
  const char** getEnumerationAttrs(DSObjectType type) override;
  std::string getEnumerationBase(DSObjectType type, int index) override;
  std::string getEnumerationFilter(DSObjectType type) override;
  ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) override;
  ADObject findByUnixID(int id, const std::string& category, int* cacheOps) override;
  ADObject findByUnixName(const std::string& name, const std::string& category, int* cacheOps) override;
  ADObject findByUPN(const std::string& upn, const std::string& category, int* cacheOps) override;
  ADObject findByNssValue(const std::string& attribute, const std::string& value, const std::string& category,
                          int* cacheOps, bool caseSensitive) override;
  ADObject findByNssValueWithFilter(const std::string& attribute, const std::string& value,
                                    const std::string& filter, const std::string& category, int* cacheOps,
                                    bool caseSensitive) override;
  ADObjectList findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                 const std::string& category, int* cacheOps, bool caseSensitive) override;
  ADObject fetchZoneObject() override;
  ADObject getZoneObject(Binding* binding, int* cacheOps) override;
  Binding* getExtensionBinding(Binding* offered) override;
  std::string getTargetDN(ADObject& extension, int* cacheOps) override;
  ADObjectList getExtensionObjects(const std::list<std::string>& keys, Binding* binding, int* cacheOps,
                                   int type) override;
  bool hasSeparateExtensions() override;
  void getDomainsOfForeignUsers(std::set<std::string>& domains) override;
  int getSearchReturnMax(int dflt) override;
  bool transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                   const std::string& filter, const char** attrs, std::string& outFilter,
                                   std::string& idAttr, int& id, std::string& op, DSObjectType& type, bool& nis,
                                   bool& iterate) override;
  void getCategoryFromFilter(std::string& filter, DSObjectType& type) override;
  int getDomainIndex(const SID& sid, const std::string& domain) override;
  void flushScopeMarkers() override;
  // May the members of a group be added for an expansion kind (1: the users
  // whose primary group it is).
  bool isObjectAllowed(ADObject& object, int kind) override;
  bool supportsLocalAccounts() override;
  void setZoneFlag(int bits) override;
  bool hasZoneFlag(DSObjectType type) override;

 private:
  // The id of an object by the current scheme; next is the counter of the
  // sequential scheme.
  uint32_t genId(ADObject& object, std::atomic<uint32_t>& next);

  std::atomic<uint32_t> m_nextUid;
  std::atomic<uint32_t> m_nextGid;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_AUTOSCHEMA_H_
