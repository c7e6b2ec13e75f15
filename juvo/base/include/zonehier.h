// vorn::ZoneHierarchy, the one process-wide chain of zones a host sees: one
// schema per zone depth, 0 the computer zone, 1 the joined zone, 2 and up
// its parents, nearest parent first. Beside the chain it keeps the joined
// zone's object (with the attributes it inherits from its parents), the
// computer zone, this host's computer object and two flags.
//
// getInstance() makes the hierarchy on its first call. The lower layers
// reach the zones through this header only. A test may put a hierarchy of
// its own in the slot ZONE_HIERARCHY (the object helpers' stand-ins
// override the virtual members, or a derived one gives itself a chain of
// its own schemas with setChain()).
//
// Schemas handed out by getSchema() stay valid to the end of the process:
// clear() and a reload retire the schemas they drop instead of freeing
// them, so that a lookup on another thread never uses a freed schema.
#ifndef JUVO_BASE_INCLUDE_ZONEHIER_H_
#define JUVO_BASE_INCLUDE_ZONEHIER_H_

#include <time.h>

#include <stdint.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/samloader.h"
#include "juvo/base/include/samreader.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"

class Binding;
class VARedarBinding;

namespace vorn {

class ExtSchema;

class ZoneHierarchy {
 public:
  // Frees the chain and the retired schemas.
  virtual ~ZoneHierarchy();

  // The process-wide hierarchy: the one standing in the slot
  // ZONE_HIERARCHY, else the real one, made on the first call; never NULL.
  static ZoneHierarchy* getInstance();

  // ---- the chain

  // The schema of that zone depth, possibly NULL; builds depth 1 on demand
  // (binding, may be NULL, is the one the default schema loads its
  // attribute mapping through). A depth other than 1 beyond the chain
  // throws vorn::SystemException "Cannot load parent zones".
  virtual ExtSchema* getSchema(unsigned depth, Binding* binding);
  // The depth of schema in the chain, -1 when it is not there; for NULL the
  // deepest depth (-1 for the empty chain).
  virtual int getSchemaDepth(ExtSchema* schema);
  // Appends the zone-defined attributes of a category to list (names that
  // list does not hold yet).
  virtual void addZoneAttributes(const std::string& category, std::vector<const char*>& list);
  // The zone depth of an extension object by the zone its container
  // belongs to; 1 outside the user and group containers; -1 when it
  // belongs to none of the chain or there is no zone.
  virtual int getZoneDepth(ADObject& object);
  // The joined zone is a hierarchical zone (read without the lock).
  virtual bool isHierarchical();
  // Loads the zone chain of the joined zone once (the agent's second
  // start-up phase); throws on failure.
  virtual void loadZoneHierarchy();
  // Drops the chain and the zone objects (the loaded flag stays); the
  // dropped schemas are retired, not freed.
  virtual void clear();
  // The schema name with ":" and the zone's version (the text after the
  // first 16 characters of its displayName) appended; std::out_of_range
  // for a displayName shorter than 16 characters.
  static std::string appendZoneVersion(const std::string& schemaName, ADObject& zone);
  // The zone type of zone (as depth 1's schema reads it) is 33, 34 or 36;
  // false for an empty object. The binding form fetches depth 1's zone
  // object through binding first.
  bool isHierarchicalZone(ADObject& zone);
  bool isHierarchicalZone(Binding* binding);
  // The DN of the joined zone's parent zone; "" when there is none.
  std::string getParentZoneDN();
  // The comma-joined, sorted domain ids that the chain's zones map domain
  // to (hierarchical zones only, else "").
  std::string getDomainIdFromZones(const std::string& domain);
  // The MFA switch, and the MFA tenant id and cloud URL (from the zone in
  // hierarchical zones, from the configuration in classic ones).
  bool isMfaEnabled();
  std::string getZoneTenantId();
  std::string getZoneCloudUrl();
  // A printable dump of the chain, deepest zone first.
  std::string getZoneInformation(bool withType);
  // Copies the inheritable zone properties that zone lacks from parent.
  void mergeInheritableZoneAttrs(ADObject& parent, ADObject& zone);
  // The joined zone's object (with its inherited properties), the computer
  // zone and this host's computer object, as loaded (empty handles before).
  ADObject zoneObject();
  ADObject computerZoneObject();
  ADObject computerObject();

  // ---- extension of objects through the zone levels

  // The extended copy of object, or an empty object when there is none.
  ADObject fetchAndExtend(ADObject& object, Binding* binding, int* cacheOps);
  // Replaces object by its extended copy and finishes it; never throws a
  // std::exception. binding is the caching binding of the object's domain
  // (null: none, the original is then not read again). The form without
  // binding uses the agent's binding of the object's domain and leaves an
  // empty object alone.
  void extendObject(ADObject& object, VARedarBinding* binding, int* cacheOps);
  virtual void extendObject(ADObject& object, int* cacheOps);
  // Finishes an extended object: profile variables and private groups,
  // root squashing, NSS overrides and ignore lists, visibility, foreign
  // users and old SIDs. A refusal removes "_UnixName", "_Gid" and "_Uid".
  virtual void postExtendObject(ADObject& object, int* cacheOps);

  // ---- zone cache population

  // Loads the zone-defined local users and groups of every level into the
  // object cache; 1 when both types were processed, 0 in a classic zone.
  int populateLocalAccounts(bool reloadFromAD);
  // Bulk-loads the zone's assigned users, its users and optionally their
  // private groups into the object cache (hierarchical zones only).
  virtual void populateCache();

  // ---- user access in the zone

  // Computes "_SysRights", "_ZoneVisible", "_SysRightsAcquired" and
  // "_SysRightsFromUserGroups" in user.
  void getUserAccess(ADObject& user, int* cacheOps);
  // "_ZoneVisible" is 1 and "_SysRights" holds one of the login bits 0x1,
  // 0x2 and 0x4, from the attributes as they are.
  virtual bool isUserAllowedLogin(ADObject& user);
  // Computes the access, then answers as isUserAllowedLogin.
  bool checkUserAllowedLogin(ADObject& user, int* cacheOps);
  // Computes the access, then answers whether "_ZoneVisible" is 1 (true for
  // anything on a thread that bulk-loads).
  virtual bool isUserVisible(ADObject& user, int* cacheOps);
  // Posts a background recomputation of the user's rights to the agent's
  // "bg-SECOND" queue; true when it was posted.
  bool scheduleRefreshUserSysrights(ADObject& user);
  // The users with those distinguished names, from one search through
  // binding.
  ADObjectList batchFetchUsers(VARedarBinding* binding, const std::vector<std::string>& dns, int* cacheOps);

  // ---- profile variables

  // The text with every "%{name}" and "%{u:attribute}" replaced.
  std::string doExpansion(ADObject& user, const std::string& text, int* cacheOps);
  // The value of one profile variable (candidate: the placeholder from its
  // prefix through its closing brace); vorn::NotFoundException when it has
  // none.
  std::string expandProfileVariable(ADObject& user, const std::string& candidate, const std::string& prefix,
                                    int* cacheOps);
  // Rewrites home directory, GECOS and shell of a user in hierarchical
  // zones.
  void expandUserProfile(ADObject& user, int* cacheOps);

  // Read by many components without the lock.
  std::atomic<bool> hierarchical{false};

 protected:
  ZoneHierarchy() {}

  // The chain becomes schemas (index = depth, NULL entries allowed; the
  // hierarchy takes ownership) with that joined zone object, hierarchical
  // flag and loaded flag (false: the next loadZoneHierarchy loads again).
  // The previous chain is retired.
  void setChain(const std::vector<ExtSchema*>& schemas, ADObject zone, bool hierarchical, bool loaded = true);

 private:
  ZoneHierarchy(const ZoneHierarchy&) = delete;
  ZoneHierarchy& operator=(const ZoneHierarchy&) = delete;

  friend class ZoneHierarchyOwner;

  // Hands the dropped schemas to the retired list (under gMutex).
  void retireChain(std::vector<ExtSchema*>& chain);
  // The load itself, once this thread is the one loader.
  void loadChain();
  // A copy of the chain, taken under gMutex.
  std::vector<ExtSchema*> chainCopy();
  // Loads the users of role assignments (lower-case principals: DNs in
  // batches per domain, foreign SIDs one by one) into the object cache.
  void fetchAssignedUsers(const std::set<std::string>& principals);

  std::vector<ExtSchema*> m_schemas;
  ADObject m_zone;
  ADObject m_computerZone;
  ADObject m_computer;
  bool m_loaded = false;
  // Dropped schemas, freed at process exit.
  std::vector<ExtSchema*> m_retired;

 public:
  static Mutex gMutex;
  static Mutex gLoadMutex;
  static int gCurrentLoaderNum;
};

// The background recomputation of one user's access, posted to "bg-SECOND"
// by ZoneHierarchy::scheduleRefreshUserSysrights: it reads the user's cache
// entry, fetches his groups and recomputes his rights on the queue worker
// (with the thread's background-refresh flag set), and merges the four
// access attributes into the cached copy. Never de-duplicated: every post
// is a task of its own.
class RefreshUserSysrights : public QueueAble {
 public:
  // name: the user's Windows-form Kerberos name; guid: his cache entry's.
  RefreshUserSysrights(const std::string& name, const Guid& guid);
  ~RefreshUserSysrights() override;
  void run() override;
  bool isDeDupable() override { return false; }
  // "RefreshUserSysrights: " + name + " (GUID:" + 32 hex digits + ") ".
  const std::string& getKey() override { return m_key; }
  bool absorbDuplicate(time_t /*newTime*/) override { return true; }

 private:
  const std::string m_name;
  const Guid m_guid;
  const std::string m_key;
};

// The hierarchy getInstance() answers while one stands here.
extern const EnvSlot<ZoneHierarchy> ZONE_HIERARCHY;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_ZONEHIER_H_
