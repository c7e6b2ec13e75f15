// sam::SamLoader, the role-data loader: it copies the authorization stores of
// the joined zone (and, in a hierarchical zone, of its ancestors) from the
// directory into a new role cache file and installs it over the live one.
//
// A loader object is made on the stack for one run and destroyed after it;
// it owns the file being written (m_cache) and what the steps hand each
// other (the rights index, the local groups met in assignments). The static
// members are the entry points the rest of the system calls and the access
// layer the steps share. Logs on "sam.loader" (the run's own decisions on
// "sam.loader.marker").
#ifndef JUVO_BASE_INCLUDE_SAMLOADER_H_
#define JUVO_BASE_INCLUDE_SAMLOADER_H_

#include <time.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/qzcache.h"
#include "juvo/lumo/adobject.h"

class Binding;
class VARedarBinding;

namespace vorn {
class Mutex;
}  // namespace vorn

namespace sam {

// The command-row counter of a load: set to 0 when a build starts, raised
// once for every command row a build tries to write, across stores.
extern int32_t g_commandSeq;

class SamLoader {
 public:
  // Cache-operation flags of the loader's reads: 7 consults the object
  // cache (negative entries stored), 15 also refreshes stale objects, 19
  // never counts a cached object as expired.
  enum CacheFlags { CACHE_LOOKUP = 7, CACHE_REFRESH = 15, CACHE_ONLY = 19 };
  // m_zoneMode.
  enum ZoneMode { ZONE_CLASSIC = 1, ZONE_HIERARCHICAL = 2 };

  // One entry of the rights index: 'p' a PAM right, 'c' a command right,
  // and the right's row id.
  struct RightRef {
    char kind = 0;
    int64_t id = 0;
  };

  // One authorization store of the zone chain.
  struct StoreInfo {
    std::string zoneDN;
    // The store's application with "_asgTime", "_roleTime" and
    // "_rightTime"; empty until the stores are opened.
    vorn::ADObject application;
    // Scope names to load ("" is the application itself) to the group of
    // a computer role (else ""). Inserting a present name keeps its value.
    std::map<std::string, std::string> scopes;
    std::string zoneName;
  };
  typedef std::list<StoreInfo> StoreList;

  // Statements of the rights step, prepared once per step.
  struct RightStatements {
    boost::shared_ptr<Sqlite::Statement> pam;
    boost::shared_ptr<Sqlite::Statement> command;
  };
  // Statements of the role-definition step.
  struct RoleStatements {
    boost::shared_ptr<Sqlite::Statement> role;
    boost::shared_ptr<Sqlite::Statement> rolePam;
    boost::shared_ptr<Sqlite::Statement> roleCmd;
  };

  SamLoader();
  ~SamLoader();

  // ---- the run, its control and the entry points around it

  // One run: true when a new cache was installed. status, when given, gets
  // the skip bits (1, plus 2 when forced, plus 4 with reloadFromAD) only
  // when another run is active.
  bool loadSam(bool force, bool reloadFromAD, int* status);
  // A run, then (when it installed) the readers moved to the new file under
  // the writer lock; the zone local accounts are reloaded either way.
  static void Reload(bool force, bool reloadFromAD, int* status);
  // A forced run from the directory's cached state.
  static bool ForceLoad();
  // The end of a build into m_cache (the new file m_dbPath + ".new"):
  // finishes the file and, unless the finish fails or the thread's
  // disconnect counter moved from disconnectsBefore, renames it over
  // m_dbPath, caches the computer-role marker and removes the pre-stage
  // file and the refresh request (markerSeen: its modification time when
  // the run found it, null for none; a request changed since stays). True
  // when installed.
  bool finishLoad(int32_t disconnectsBefore, const struct timespec* markerSeen, vorn::ADObject& marker);
  // Deletes the cache under the writer lock and swaps the readers; reload
  // then runs a forced load, in the background when asked.
  static void DeleteCache(bool reload, bool reloadFromAD, bool background);
  // Queues a reload named name on "bg-SECOND", due at due; nothing without
  // that queue.
  static void ScheduleBGRefresh(const std::string& name, time_t due, bool force, bool reloadFromAD);
  // The live cache's build time (else its modification time); 0 without it.
  static time_t GetCacheTime();

  // ---- access layer: attribute lists, stores, scopes, cache flags

  // The binding of a DNS domain; vorn::BadDataException "unable to find
  // agent" without an agent.
  static VARedarBinding* bindingForDomain(const std::string& domain);
  // The list of an object class ("msDS-AzOperation", "msDS-AzTask",
  // "msDS-AzRole", "msDS-AzScope", "msDS-AzApplication",
  // "msDS-AzAdminManager", case counting); null for any other.
  static const char** getAttributesForClass(const std::string& className);
  static const char** getAdminManagerAttributes();
  static const char** getApplicationAttributes();
  static const char** getOperationAttributes();
  static const char** getScopeAttributes();
  static const char** getRoleAttributes();
  static const char** getTaskAttributes();
  // The parent zone object of a zone; empty at the top.
  static vorn::ADObject getParentZone(vorn::ADObject& zone);
  // The zone's "SystemAuthorization" application with its three change
  // times; vorn::NotFoundException without a store or application.
  static vorn::ADObject OpenStore(const std::string& zoneDN, int cacheFlags, int mode);
  // The three change times of a store object under a zone mode, as UNIX
  // seconds, set on application as "_asgTime", "_roleTime", "_rightTime".
  static void setStoreTimes(vorn::ADObject& store, vorn::ADObject& application, int mode);
  // Fills stores for the zone chain (joined zone first), opens each, sets
  // m_zoneMode; true when a store changed after cacheTime.
  bool openStoresInTree(StoreList& stores, time_t cacheTime);
  // The named scope below the application, the application itself for "".
  static vorn::ADObject OpenScope(vorn::ADObject& application, const std::string& scopeName);
  // 15 when forced or one of the time attributes is later than cacheTime,
  // else 19.
  static int DecideCacheops(vorn::ADObject& object, const std::vector<std::string>& timeAttributes,
                            time_t cacheTime, bool force);
  // The joined classic zone has role-based authorization on; never throws.
  static bool zoneStoreEnabled();
  // The switch in a classic store's application data (hexadecimal: a
  // length byte L, and the flag at byte L); vorn::BadDataException "bad app
  // data" for an odd or short text.
  static bool storeDataEnabled(const std::string& data);

  // ---- computer roles

  // Adds the scopes of the computer roles the computer holds to the stores'
  // scope maps and rebuilds the marker's lists; the number of scopes with a
  // group the search returned (0 in a classic zone).
  int loadComputerRolesScope(StoreList& stores, vorn::ADObject& marker, vorn::ADObject& computer, time_t cacheTime,
                             bool reloadFromAD, int* cacheFlags);
  // The scope filter of an algorithm and the computer's group keys
  // ("name@DOMAIN" lower case to SID text).
  static void computerRoleFilter(std::string& filter, vorn::ADObject& computer, int* cacheFlags, int algorithm,
                                 std::map<std::string, std::string>& groupKeys);
  // The filter of algorithm 2 over the given keys; "(objectClass=msDS-AzScope)"
  // for none or another algorithm.
  static std::string computerRoleFilterOf(const std::vector<std::string>& keys, int algorithm);
  // The search algorithm of a configuration value (0, 1 or 2).
  static int computerRoleAlgorithm(const std::string& value);
  // Whether the computer's group changes since the last load require a
  // load from the directory; marker gets the cached (or a new) marker.
  bool computerRolesRequireUpdate(vorn::ADObject& computer, vorn::ADObject& marker, int* cacheFlags);
  static vorn::ADObject initMarkerObject();
  static vorn::ADObject SearchComputerRole(Binding* binding, const std::string& zoneDN, const std::string& roleName);
  static void AddPrincipalToComputerRole(Binding* binding, vorn::ADObject& role, vorn::ADObject& principal);

  // ---- role definitions and rights

  void loadRights(StoreInfo& store, time_t cacheTime, bool reloadFromAD);
  void loadRoles(StoreInfo& store, time_t cacheTime, bool reloadFromAD);
  // Links a role to the rights its msDS-OperationsForAzTask names.
  void addRoleRights(const vorn::ADObject& object, int64_t roleId);
  RightStatements prepareRights();
  RoleStatements prepareRoles();
  // One operation object of a store: its pam or command row and index
  // entry; a bad object is logged and skipped.
  void loadRight(vorn::ADObject& operation, const std::string& zoneName, RightStatements& statements);
  // One role definition whose operations (and whose restricted environment
  // object env, possibly empty) were read: its role row and links. A bad
  // object is logged; rows written for it stay.
  void writeRole(vorn::ADObject& task, vorn::ADObject& env, const std::string& zoneName, RoleStatements& statements);

  // ---- role assignments

  void loadAssignments(vorn::ADObject& application, vorn::ADObject& scope, time_t cacheTime, bool reloadFromAD,
                       int* runFlags);
  // Statements of the assignment step.
  struct AssignmentStatements {
    boost::shared_ptr<Sqlite::Statement> insert;
    boost::shared_ptr<Sqlite::Statement> roleLookup;
  };
  AssignmentStatements prepareAssignments();
  // One role-assignment object of a scope (computerRole: the scope's
  // computer-role name, else ""): its assignment rows, local groups and
  // group expansion. A bad application data is thrown; any later failure
  // is logged and ends this object only, keeping the rows already written.
  void loadAssignment(vorn::ADObject& assignment, const std::string& computerRole, AssignmentStatements& statements,
                      int* runFlags);
  // The computer role whose assignments a scope holds: its msDS-AzScopeName
  // when its displayName holds "$VornAccessZone", else "".
  static std::string computerRoleOf(vorn::ADObject& scope);
  // An AD group of that UNIX name exists (looked up as a bulk load).
  static bool adGroupNamed(const std::string& name);

  // ---- group and local-account expansion

  // The directory knows a group of that name.
  static bool IsGroup(const std::string& dn, int* cacheFlags);
  void expandGroup(const vorn::ADObject& group);
  void expandLocalGroup(const std::set<std::string>& names);
  void loadLocalUsers();

  // ---- state

  static std::string m_dbPath;                   // "/var/morvex/qz.cache"
  static const std::string m_croleGrpMarkerIdx;  // "SamLoaderGroupForComputerRoles"
  static bool m_dbReloaded;
  static vorn::Mutex s_loaderMutex;
  static int s_activeLoaders;

  std::map<std::string, RightRef> m_rights;
  boost::shared_ptr<QZCache> m_cache;
  int m_zoneMode;
  std::set<std::string> m_localGroups;

 private:
  SamLoader(const SamLoader&) = delete;
  SamLoader& operator=(const SamLoader&) = delete;
};

}  // namespace sam

#endif  // JUVO_BASE_INCLUDE_SAMLOADER_H_
