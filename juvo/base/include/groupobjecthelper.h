// The library's one way up to the object helpers of groups, netgroups and
// NIS map entries: the group helper, the netgroup helper, the NIS map
// helper base and one helper per map. The category table and the search-
// filter dispatch of the AD helper reach them here.
//
// The netgroup and map helpers' base is the NIS map helper
// (nismapobjecthelper.h), which also gives them their cache ages.
#ifndef JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_

#include <stdint.h>

#include <time.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/nismapobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"

class VARedarBinding;
class VornCache;

namespace vorn {

// The group helper (category "Group"): the "gid" and "gname" GUID indexes,
// the finders by name and gid (auto private groups included), the member
// lists and their expansion across nested groups, domains and forests,
// the background member refresh and the AIX group attributes.
//
// Index keys (values are the 16-byte objectGUID):
//   "gid"    the "_Gid" value as unsigned 32-bit decimal text ("-1" is
//            "4294967295")
//   "gname"  the "_UnixName" as stored; the "canonicalName" as stored;
//            "~:SAM:" + sAMAccountName + "@" + the DNS domain of "_dn",
//            upper-cased; with "kelvard.cache.upn.index" also the same with
//            "~:UPN:".
//
// Member lists ("_Members", "_MembersDN", "_MembersOvrd",
// "_ExpandedADMembers", "_SubGroups", "_Computers") are written sorted and
// without duplicates; a list cut short by a loop below the outermost group
// is never written to the object cache.
class GroupObjectHelper : public ObjectHelper, public IDLookUp {
 public:
  ~GroupObjectHelper() override;
  // The process-wide helper: the one standing in the slot
  // GROUP_OBJECT_HELPER (a test's for the group helper), else the real one,
  // made on first use.
  static GroupObjectHelper* getInstance();
  // The list fetched for groups; the union of the principal and group
  // lists.
  static const char** getAttributes();
  static const char** getUserAndGroupAttributes();
  // Empties both lists under gAccess.
  static void resetAttributes();

  // ---- the calling thread's list of the groups it is expanding
  static std::list<std::string>& getWorkingGroups();
  static void pushWorkingGroup(const std::string& dn);
  static void popWorkingGroup();

  // ---- slots
  int getExpireAge() override;
  int getRefreshAge() override;
  // Zone data, NTLM name, carried-over member lists and the re-index
  // decision of a freshly fetched security group; for a distribution group
  // (with 0x2) only the removal of the cached copy's keys.
  void prepare(ADObject& group, ADObject& cached, int* cacheOps) override;
  // carryOver.
  void preserveCachedAttrs(ADObject& group, ADObject& cached, int* cacheOps) override;
  bool mergeInheritableAttrs(ADObject& group, ADObject& level) override;
  bool isExtendable() override;
  void removeInheritableAttrs(ADObject& group) override;
  bool hasRequiredAttrs(ADObject& group) override;
  std::string missingRequiredAttrs(ADObject& group) override;
  bool expired(ADObject& group, int* cacheOps) override;
  using ObjectHelper::expired;
  // The AD list (adList) or the UNIX list has expired.
  bool expiredMembers(ADObject& group, int* cacheOps, bool adList) override;
  void index(ADObject& group) override;
  void clearIndexes(ADObject& group, ADObject& old) override;
  void unindex(ADObject& group) override;
  // clearAllIndexes: both indexes emptied, the index state incomplete.
  void clearAllIndexes() override;
  // "GroupObjectHelper nameIndex:%d idIndex:%d\n" on standard output.
  void dump() override;
  IDLookUp* getIDLookUp() override;
  bool isUnixNameKey(const std::string& key) override;
  Guid lookupID(uint32_t id) override;
  // The UPN keys of the preferred login domains, else the name as given,
  // then the "~:SAM:" key of a name with "@"; all zero when none.
  Guid indexOf(const std::string& name) override;
  ADObject getFirst(Index index, std::string& key) override;
  ADObject getNext(Index index, const std::string& key, std::string& nextKey) override;

  // ---- indexes and names
  // Copies the member lists the fresh copy lacks from the cached copy.
  void carryOver(ADObject& fresh, ADObject& cached);
  // Not a "~:SAM:" or "~:UPN:" key and no "/" (a canonical name).
  static bool isNameKey(const std::string& key);
  // The gid key of a "_Gid" text.
  static std::string gidKey(const std::string& gid);
  bool indexChanged(ADObject& cached, ADObject& fresh);
  // Removes every key of group, its UPN key included.
  void clearIndexes(ADObject& group);
  void genNtlmName(ADObject& group);
  // sAMAccountName trimmed, cut at its first "$", "." and the DNS domain of
  // the DN (dflt when the DN gives none).
  static std::string getSAMAcctWithDomain(ADObject& object, const std::string& dflt);

  // ---- finders (an empty object for a miss)
  static ADObject findGroupBySamAccountName(const std::string& name, int* cacheOps);
  static ADObject findGroupByCanonicalName(const std::string& name, int* cacheOps);
  static ADObject findGroupByADName(const std::string& name, int* cacheOps);
  // autoPrivate: a user whose uid is his gid may yield his private group,
  // and a miss may become a negative entry.
  static ADObject findGroupByUnixName(const std::string& name, bool autoPrivate, int* cacheOps);
  virtual ADObject findGroupByGID(uint32_t gid, bool autoPrivate, int* cacheOps);
  static ADObject findGroupByName(const std::string& name, bool autoPrivate, int* cacheOps);
  static ADObject makeAutoPrivateGroup(ADObject& user);

  // ---- member refresh decisions
  // 0 up to date (or not to be fetched), 1 missing, 2 expired.
  static int _chkMemberRefresh(ADObject& group, int* cacheOps, bool adList);
  static bool subGroupsNeedRefresh(ADObject& group, int* cacheOps);
  static void updateGroupMembersAttr(ADObject& group, VornCache* cache, bool unixUpdated);
  // Queues a background refresh on "bg-SECOND"; false without that queue.
  virtual bool scheduleMemberRefresh(ADObject& group, int* cacheOps);
  // One OR-filter search of entries (DNs, extended DNs or SID texts).
  static ADObjectList fetchGroupMembers(VARedarBinding* binding, const std::list<std::string>& entries,
                                        int* cacheOps, bool groupsOnly, bool bySid);
  // The filter fetchGroupMembers sends ("" for no entries).
  static std::string memberFilter(const std::list<std::string>& entries, bool groupsOnly, bool bySid);
  // The uSNChanged filter of one batch of (DN, USN) pairs.
  static std::string usnFilter(const std::vector<std::pair<std::string, std::string>>& batch);
  // "kelvard.fetch.object.count"; a value below 1 gives 100 (and a WARN).
  static int batchSize();

  // ---- member visibility and member searches
  static void updateGroupUsersVisibility(ADObject& group, int* cacheOps);
  static void searchMembersExtObj(VARedarBinding* binding, const std::list<std::string>& members,
                                  std::list<std::string>& dns, ADObjectList& objects, int* cacheOps);
  static void addPrimaryGroupUsers(VARedarBinding* binding, ADObject& group, const std::string& target,
                                   int* cacheOps);

  // ---- membership fetching
  static bool fetchGroupUsers(ADObject& group, std::list<std::string>& done, int* cacheOps);
  static bool _fetchGrpUsers(ADObject& group, std::list<std::string>& done, int* cacheOps);
  static bool addMembersToGroup(ADObject& group, ADObjectList& members, std::list<std::string>& done,
                                const std::string& target, int* cacheOps);
  static bool refreshGroupUsers(ADObject& group, int* cacheOps);
  static void checkMembershipRefresh(ADObject& group, int* cacheOps, bool adList, Mutex* mutex);
  static ADObject fetchGroupMembersDN(const std::string& dn, int* cacheOps);
  static void fetchGroupComputers(ADObject& group, std::list<std::string>& done, int* cacheOps);

  // ---- AIX group attributes
  bool mergeAixExtendedAttr(ADObject& group, ADObject& level);

  static GuidIndex* gGroupNameIndex;
  static GuidIndex* gGroupIDIndex;

 protected:
  GroupObjectHelper();

 private:
  void bindIndexes();
  GuidIndex* idIndex();
  GuidIndex* nameIndex();
};

// The helper getInstance() answers while one stands here.
extern const EnvSlot<GroupObjectHelper> GROUP_OBJECT_HELPER;

// The AIX group attributes that travel with the zone data, keyed by AIX
// name.
class AixGroupExtendedAttributes : public ExtendedAttributeTable {
 public:
  static const AixGroupExtendedAttributes& Instance();

 private:
  AixGroupExtendedAttributes();
};

// The queued background refresh of one group's member lists.
class RefreshMembers : public RandomDelayQueueAble {
 public:
  RefreshMembers(ADObject& group, int cacheOps);
  void run() override;
  bool isDeDupable() override { return true; }
  const std::string& getKey() override { return m_key; }
  bool absorbDuplicate(time_t /*newTime*/) override { return true; }

 private:
  std::string m_dn;
  Guid m_guid;
  std::string m_key;
  int m_cacheOps;
};

// The netgroup helper (category "NisNetgroup", map "netgroup", type code 7,
// case-sensitive keys): netgroups of the zone found by name through the
// "ngrname" GUID index, the object cache and the joined zone's schema, or by
// triple; netgroups made on the fly from AD groups ("_FakeObject"); the
// expansion of nested netgroups into "_ngrAllTriples". Logs on
// "base.objecthelper.netgroup".
//
// Triple text: "(" host "," user "," domain ")" without blanks.
class NetgroupObjectHelper : public NisMapObjectHelper {
 public:
  ~NetgroupObjectHelper() override;
  static NetgroupObjectHelper* getInstance();
  // The list fetched for netgroups, built once.
  static const char** getAttributes();
  // Empties the list under gAccess.
  static void resetAttributes();

  // ---- triple text and names (no directory)
  static std::string makeTriple(const std::string& host, const std::string& user, const std::string& domain);
  // Reads the three fields of a triple; blanks and tabs around fields are
  // skipped, text before "(" and after the domain ignored. An empty field
  // leaves its output as it was. False (and a DEBUG line naming the part)
  // for a badly formatted triple; never throws.
  static bool parseTriple(const std::string& text, std::string& host, std::string& user, std::string& domain);
  // The netgroup name of an AD group name: lower case, the first "@" turned
  // into "kelvard.netgroup.at.replacement" (default "-at-"), every other
  // character outside ".-_a-z0-9" into "_".
  static std::string sanitizeName(const std::string& name);
  // The value of "name=" in filter, letter case ignored ("" when absent), in
  // the filter's own case; LDAPException "Missing closing ')' in search
  // filter: %s" (21) when it is not closed or empty.
  static std::string getFilterValue(const std::string& name, const std::string& filter);

  // ---- AD groups as netgroups
  // Appends "(-,user,)" per member user, then "(host,-,)" per member
  // computer (fetched first when the group has no "_Computers").
  static void groupToTriples(ADObject& group, ADAttribute& target);
  // The netgroup of an AD group, with a new GUID; stored in the agent's
  // object cache with 0x2. NotFoundException "No such group %s" (1).
  static ADObject makeNetgroup(const std::string& groupName, int* cacheOps);
  // Makes the netgroups of the netgroup's "_ngrADGroups" that are not
  // cached and lists their names in "_ngrMemberGroups" (sorted, unique).
  static void createADNetgroups(ADObject& netgroup, int* cacheOps);

  // ---- finders
  // The netgroup of that name: the cached copy by the name index (a fresh
  // one; an expired AD netgroup is flushed and made again only while some
  // netgroup lists its group), else the zone schema (not with the flags 83
  // exactly). With 0x1 and 0x2 a miss becomes a negative entry, but only
  // after a lookup that raised nothing.
  ADObject findNetgroupByName(const std::string& name, int* cacheOps);
  // Every netgroup (of that name, when given) holding the triple; a
  // server-down error gives an empty list, other errors pass on.
  ADObjectList findNetgroupsByTriple(const std::string& name, const std::string& triples, int* cacheOps);
  // Fills "_ngrAllTriples" with the netgroup's triples and those of its
  // member netgroups, each netgroup expanded once per expansion (visited
  // holds the DNs done; the caller starts it empty).
  void expandTriples(ADObject& netgroup, std::list<std::string>& visited, int* cacheOps);
  // The first "_ngrName" values differ.
  bool nameChanged(ADObject& old, ADObject& fresh);

  // ---- slots
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;
  void index(ADObject& object) override;
  void unindex(ADObject& object) override;
  void clearIndexes(ADObject& object, ADObject& old) override;
  void clearAllIndexes() override;
  // "NetgroupObjectHelper nameIndex:%d\n" on standard output.
  void dump() override;

 protected:
  NetgroupObjectHelper();

 private:
  GuidIndex* nameIndex();

  GuidIndex* m_nameIndex;  // owned; opened on first use
};

// The map helpers, one per map, each a process-wide singleton on the NIS map
// base with its map's category, map word, type code and letter-case rule
// (the base's ages and lookups serve them all). getAttributes builds the
// map's list once (the generic list, the joined zone's attributes of the
// category and "kelvard.custom.attributes.<custom name>") and hands out the
// same address until clearAttributes empties it. The finders pass the
// caller's flags on and answer a null object (an empty list) for a miss.
#define JUVO_NIS_MAP_HELPER(Name, ...)     \
  class Name : public NisMapObjectHelper { \
   public:                                 \
    ~Name() override;                      \
    static Name* getInstance();            \
    static const char** getAttributes();   \
    static void clearAttributes();         \
    __VA_ARGS__                            \
                                           \
   protected:                              \
    Name();                                \
                                           \
   private:                                \
    friend struct NisMapFamily;            \
    static AttributeList gAttributes;      \
  };

JUVO_NIS_MAP_HELPER(ProtocolObjectHelper, ADObject findProtocolByNumber(int number, int* cacheOps);)
JUVO_NIS_MAP_HELPER(RpcObjectHelper, ADObject findRpcByNumber(int number, int* cacheOps);)
// Names and aliases are escaped before they reach the map, so that only
// the wildcard keys built from a parsed IPv6 address carry a working "*".
JUVO_NIS_MAP_HELPER(HostObjectHelper, ADObject findHostByAddr(const std::string& address, int* cacheOps);
                    ADObject findHostByName(const std::string& name, int* cacheOps);
                    // The wildcard key of a canonical IPv6 text: each group after the
                    // first behind ":", with "*" before a group of at most 3 characters.
                    static std::string wildcardKey(const std::string& canonical);
                    // inet_pton then inet_ntop; false when either fails.
                    static bool canonicalIpv6(const std::string& text, std::string& canonical);)
// A short MAC address of six groups of one or two hex digits is matched
// whatever leading zeros the entry carries; anything else short is
// vorn::BadDataException "Invalid ethers address - %s" (code: the number of
// groups, 6 for a group that is not hex). 17 characters or more are
// searched as given (escaped).
JUVO_NIS_MAP_HELPER(EtherObjectHelper, ADObject findEtherByAddr(const std::string& address, int* cacheOps);
                    ADObject findEtherByName(const std::string& name, int* cacheOps);
                    // The wildcard key of six groups: "*" before each one-character group.
                    static std::string wildcardKey(const std::vector<std::string>& groups);)
JUVO_NIS_MAP_HELPER(NetObjectHelper, ADObject findNetByAddr(const std::string& network, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AliasObjectHelper)
// An empty protocol tries "tcp", then "udp"; the alias and port searches
// carry the protocol as given.
JUVO_NIS_MAP_HELPER(ServiceObjectHelper,
                    ADObject findServiceByName(const std::string& name, const std::string& protocol, int* cacheOps);
                    ADObject findServiceByPort(int port, const std::string& protocol, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AuUserObjectHelper)
JUVO_NIS_MAP_HELPER(ProfAttrObjectHelper)
// The exec_attr entries of a command or action under a policy, from the
// exact id to ever broader wildcard ids, stopping at the first search that
// finds any. An empty policy, profile or id searches nothing.
JUVO_NIS_MAP_HELPER(ExecAttrObjectHelper,
                    ADObjectList findExecAttrsByPolicyTypeId(const std::string& id, const std::string& policy,
                                                             const std::string& type, int* cacheOps);
                    ADObjectList findExecAttrsByProfile(const std::string& profile, const std::string& id,
                                                        const std::string& policy, const std::string& type,
                                                        int* cacheOps);
                    ADObjectList findExecAttrsByProfilePolicyType(const std::string& profile,
                                                                  const std::string& policy,
                                                                  const std::string& type, int* cacheOps);
                    // The next broader id ("act": "*;*;*;*;*"; "cmd": the directory
                    // followed by "*", then "*"); "" when there is none.
                    static std::string wildcardExecId(const std::string& id, const std::string& type);)
JUVO_NIS_MAP_HELPER(AuthAttrObjectHelper)
JUVO_NIS_MAP_HELPER(UserAttrObjectHelper)
JUVO_NIS_MAP_HELPER(BootparamsObjectHelper)
JUVO_NIS_MAP_HELPER(NetmaskObjectHelper)
JUVO_NIS_MAP_HELPER(PrinterObjectHelper, ADObject findPrinterByAlias(const std::string& alias, int* cacheOps);)
JUVO_NIS_MAP_HELPER(ProjectObjectHelper, ADObject findProjectById(int id, int* cacheOps);)
// The entry of a key in a map, the first of several.
JUVO_NIS_MAP_HELPER(AutomountObjectHelper,
                    ADObject findAutomountEntry(const std::string& map, const std::string& key, int* cacheOps);)

#undef JUVO_NIS_MAP_HELPER

// The automount map objects; their list is the container list (no list of
// its own, nothing to clear). findAutomountMap reads the map object through
// the binding the joined zone chooses for zone objects, offered the agent's
// global-catalog binding; without an agent an empty object.
class AutoMapObjectHelper : public NisMapObjectHelper {
 public:
  ~AutoMapObjectHelper() override;
  static AutoMapObjectHelper* getInstance();
  static const char** getAttributes();
  static void clearAttributes();
  ADObject findAutomountMap(const std::string& name, int* cacheOps);

 protected:
  AutoMapObjectHelper();

 private:
  friend struct NisMapFamily;
};

// What the map helpers share, written once: the singleton of a helper,
// made under gAccess on first use and deleted at exit (a failed
// construction leaves none, so a later call tries again), and the list of
// a helper with a list of its own.
struct NisMapFamily {
  template <class Helper>
  static Helper* instance() {
    Lock guard(ObjectHelper::gAccess);
    // A guarded static: one instance also among threads that gAccess does
    // not order (it costs nothing until the process has a Thread).
    static const std::unique_ptr<Helper> owner(new Helper());
    return owner.get();
  }
  template <class Helper>
  static const char** attributes(const std::string& category, const char* customName) {
    ObjectHelper::buildAttributeList(Helper::gAttributes, category, customName);
    return Helper::gAttributes.data();
  }
  template <class Helper>
  static void clear() {
    Helper::gAttributes.reset();
  }
};

// The definitions of one map helper (in its own unit): its constructor with
// the four values of its map, its singleton and its list.
#define JUVO_DEFINE_NIS_MAP_HELPER(Name, category, mapName, kind, caseSensitive, customName)             \
  AttributeList Name::gAttributes;                                                                      \
  Name::Name() : NisMapObjectHelper(category, mapName, kind, caseSensitive) {}                          \
  Name::~Name() {}                                                                                      \
  Name* Name::getInstance() { return NisMapFamily::instance<Name>(); }                                  \
  const char** Name::getAttributes() { return NisMapFamily::attributes<Name>(category, customName); }   \
  void Name::clearAttributes() { NisMapFamily::clear<Name>(); }

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_
