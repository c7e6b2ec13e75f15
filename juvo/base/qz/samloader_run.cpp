// The role-data loader run and the entry points around it: the run control,
// the forced load, deleting the cache, the background reload and the cache
// time; and the role assignments of a scope.
#include "juvo/base/include/samloader.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ldap.h>

#include <exception>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/appdata.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/cachereload.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/pagedsearchdata.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace sam {

std::string SamLoader::m_dbPath = QZ_CACHE_PATH;
bool SamLoader::m_dbReloaded = false;
vorn::Mutex SamLoader::s_loaderMutex;
int SamLoader::s_activeLoaders = 0;

const char* const PRESTAGE_MARKER_PATH = "/var/morvex/.prestage.success";
const char* const REFRESH_MARKER_PATH = "/var/morvex/.qz.cache.needs.refreshing";

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("sam.loader");
  return l;
}

const vorn::LoggerPtr& markerLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("sam.loader.marker");
  return l;
}

bool fileExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// The file's modification time to the nanosecond; false when it is absent.
bool modificationTime(const char* path, struct timespec& out) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  out = st.st_mtim;
  return true;
}

std::string clockText(time_t t) { return vorn::timeToString(&t); }

// Holds one place among the active runs from construction to destruction,
// whatever way the run leaves, and wakes the runs waiting for it.
class ActiveRun {
 public:
  ActiveRun() {}
  ~ActiveRun() noexcept(false) {
    vorn::Lock guard(SamLoader::s_loaderMutex);
    --SamLoader::s_activeLoaders;
    guard.signalAll();
  }

 private:
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;
};

// The calling thread's bulk-lookup flag, set for the lifetime of the object.
class BulkLookup {
 public:
  BulkLookup() { vorn::ThreadState::instance()->samShortCircuit = 1; }
  ~BulkLookup() { vorn::ThreadState::instance()->samShortCircuit = 0; }

 private:
  BulkLookup(const BulkLookup&) = delete;
  BulkLookup& operator=(const BulkLookup&) = delete;
};

const char ASSIGNMENT_INSERT[] = "insert into assignment values(?, ?, ?, ?, ?, ?, ?);";
const char ROLE_LOOKUP[] = "select id from role where dn=?;";
const char FOREIGN_CONTAINER[] = ",cn=foreignsecurityprincipals";

// A directory member as the cache names it: lower case, without the
// extended-DN prefix.
std::string directoryPrincipal(const std::string& value) {
  return vorn::toLower(vorn::DN::stripExtendedDN(value));
}

void cutForeignContainer(std::string& principal) {
  const size_t at = principal.find(FOREIGN_CONTAINER);
  if (at != std::string::npos) principal.erase(at);
}

}  // namespace

// ---- the run

bool SamLoader::loadSam(bool force, bool reloadFromAD, int* status) {
  if (!SamReader::Enabled()) return false;
  const time_t cacheTime = GetCacheTime();
  VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "ping reloading, force=%d, reloadFromAD=%d", force ? 1 : 0,
           reloadFromAD ? 1 : 0);
  {
    vorn::Lock guard(s_loaderMutex);
    if (s_activeLoaders > 0) {
      const bool bgWorker = (vorn::ThreadState::instance()->threadKind & 0x1) != 0;
      if (!force || bgWorker) {
        VORN_LOG(markerLogger(), vorn::Logger::DEBUG,
                 "ping active loaders found: %sforce to update or bgWorker(%d) skipping.", force ? "" : "not ",
                 bgWorker ? 1 : 0);
        if (status != nullptr) *status = 1 + (force ? 2 : 0) + (reloadFromAD ? 4 : 0);
        return false;
      }
      VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "ping active loaders found, waiting");
      guard.wait(nullptr);
      VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "ping active loaders found, done");
      if (m_dbReloaded || s_activeLoaders > 0) return false;
    }
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "ping no active loaders");
    ++s_activeLoaders;
    m_dbReloaded = false;
  }
  ActiveRun active;

  const int32_t disconnectsBefore = vorn::ThreadState::instance()->disconnectCount;
  StoreList stores;
  bool changed = false;
  try {
    changed = openStoresInTree(stores, cacheTime);
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Unable to open AzMan interfaces: %s", e.what());
    return false;
  }

  bool load = force || changed;
  if (!load && fileExists(PRESTAGE_MARKER_PATH)) {
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG,
             "force a reload of qz data due to existence of pre-stage join status file.");
    load = true;
  }
  // The refresh request's own modification time is remembered, so that
  // only this request is removed after the install.
  struct timespec markerSeen = {0, 0};
  const bool markerFound = modificationTime(REFRESH_MARKER_PATH, markerSeen);
  int flags;
  if (markerFound) {
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG,
             "force a reload of qz data due to existence of qz.cache refresh marker file.");
    flags = CACHE_REFRESH;
    load = true;
    reloadFromAD = true;
  } else {
    flags = reloadFromAD ? CACHE_REFRESH : CACHE_LOOKUP;
  }
  int runFlags = flags;

  const std::string sidText = vorn::loadSettingWithDefault(SETTING_HOSTSID, "");
  vorn::ADObject computer;
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && !sidText.empty()) {
    computer = agent->find(vorn::SID(sidText), vorn::UserObjectHelper::getAttributes(), &flags);
  }
  if (computer.isNull() || computer.isNegative()) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Failed to find the the computer object with SID '%s'", sidText.c_str());
    return false;
  }

  vorn::ADObject marker;
  if (load && reloadFromAD) {
    runFlags += 0x800;
  } else {
    bool required = false;
    try {
      required = computerRolesRequireUpdate(computer, marker, &flags);
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::INFO,
               "Unable to determine if there's changes in computer or computer role groups objects in AD:%s. Use "
               "load=%d, reloadFromAD=%d options to reload of qz data.",
               e.what(), load ? 1 : 0, reloadFromAD ? 1 : 0);
    }
    if (required) {
      VORN_LOG(logger(), vorn::Logger::DIAG,
               "There are changes in computer or computer role group objects in AD, force a reload of qz data from "
               "AD.");
      runFlags += 0x800;
      load = true;
      reloadFromAD = true;
    } else if (reloadFromAD) {
      runFlags += 0x800;
    }
  }
  if (!load) return false;

  VORN_LOG(logger(), vorn::Logger::DEBUG, "start db load\n");
  const std::string newPath = m_dbPath + ".new";
  m_cache = QZCache::Open(newPath, QZCache::OPEN_READWRITE | QZCache::OPEN_TRUNCATE);
  loadComputerRolesScope(stores, marker, computer, cacheTime, reloadFromAD, &runFlags);
  g_commandSeq = 0;
  m_localGroups.clear();
  for (StoreInfo& store : stores) {
    loadRights(store, cacheTime, reloadFromAD);
    loadRoles(store, cacheTime, reloadFromAD);
    for (const auto& scopeEntry : store.scopes) {
      try {
        vorn::ADObject scope = OpenScope(store.application, scopeEntry.first);
        VORN_LOG(logger(), vorn::Logger::DEBUG, "->Load qz data store:%s scope:%s\n", store.zoneDN.c_str(),
                 scopeEntry.first.c_str());
        loadAssignments(store.application, scope, cacheTime, reloadFromAD, &runFlags);
      } catch (const std::exception&) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "failed to open AZ scope %s\n", scopeEntry.first.c_str());
      }
    }
  }
  try {
    expandLocalGroup(m_localGroups);
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Failed to load local group membership due to error: %s", e.what());
  }
  loadLocalUsers();
  return finishLoad(disconnectsBefore, markerFound ? &markerSeen : nullptr, marker);
}

bool SamLoader::finishLoad(int32_t disconnectsBefore, const struct timespec* markerSeen, vorn::ADObject& marker) {
  const std::string newPath = m_dbPath + ".new";
  // An unfinished file (no indexes, its transaction not ended) must never
  // replace a good cache: a failed finish fails the run and keeps the old
  // cache and the markers.
  try {
    m_cache->commit();
  } catch (const std::exception& e) {
    m_cache.reset();
    VORN_LOG(logger(), vorn::Logger::WARN, "DB: %s update fail: cannot finish the new file (%s)", newPath.c_str(),
             e.what());
    return false;
  }
  m_cache.reset();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "end db load\n");

  const int32_t disconnectsAfter = vorn::ThreadState::instance()->disconnectCount;
  if (disconnectsAfter != disconnectsBefore) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Disconnection detected. DB: %s update fail [%i][%i]", newPath.c_str(),
             disconnectsBefore, disconnectsAfter);
    return false;
  }
  if (::rename(newPath.c_str(), m_dbPath.c_str()) != 0) {
    const int err = errno;
    VORN_LOG(logger(), vorn::Logger::WARN, "Cannot rename DB from %s to %s errno:%d.\n", newPath.c_str(),
             m_dbPath.c_str(), err);
    return false;
  }
  VORN_LOG(logger(), vorn::Logger::INFO, "DB: %s update successfully", m_dbPath.c_str());
  {
    vorn::Lock guard(s_loaderMutex);
    m_dbReloaded = true;
  }
  ADAgent* agent = getADAgent(false, true);
  VornCache* objectCache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (!marker.isNull() && objectCache != nullptr) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Caching computer role search marker!");
    objectCache->store(marker);
  } else {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Computer role search marker not available, unable to cache the search marker!");
  }

  ::unlink(PRESTAGE_MARKER_PATH);
  // The refresh request is removed only when it is the very file the run
  // found: a request rewritten since (even within the same second) stays.
  struct timespec markerNow = {0, 0};
  if (markerSeen != nullptr && modificationTime(REFRESH_MARKER_PATH, markerNow) &&
      markerNow.tv_sec == markerSeen->tv_sec && markerNow.tv_nsec == markerSeen->tv_nsec &&
      ::unlink(REFRESH_MARKER_PATH) == 0) {
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "Deleted qz.cache refresh marker file (mod time:%s).",
             clockText(markerNow.tv_sec).c_str());
  }
  return true;
}

void SamLoader::Reload(bool force, bool reloadFromAD, int* status) {
  bool installed;
  {
    SamLoader loader;
    installed = loader.loadSam(force, reloadFromAD, status);
  }
  if (installed) {
    WriterLock guard(g_dbBarrier);
    SamReader::InternalReload();
  }
  vorn::LocalAccountHandler::getInstance()->reload(reloadFromAD);
  UpdateAlwaysPermitLoginUsersFile(nullptr);
}

bool SamLoader::ForceLoad() {
  SamLoader loader;
  return loader.loadSam(true, false, nullptr);
}

void SamLoader::DeleteCache(bool reload, bool reloadFromAD, bool background) {
  {
    WriterLock guard(g_dbBarrier);
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "deleting qz cache");
    const int rc = ::unlink(m_dbPath.c_str());
    const int err = rc == 0 ? 0 : errno;
    VORN_LOG(logger(), vorn::Logger::TRACE, "SamLoader:DeleteCache %d: %d", rc, err);
    SamReader::InternalReload();
  }
  if (!reload) return;
  if (background) {
    ScheduleBGRefresh("SamLoader:DeleteCache", ::time(nullptr), true, reloadFromAD);
  } else {
    Reload(true, reloadFromAD, nullptr);
  }
}

void SamLoader::ScheduleBGRefresh(const std::string& name, time_t due, bool force, bool reloadFromAD) {
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return;
  try {
    boost::shared_ptr<CacheReload> task = CacheReload::create(name, due, force, reloadFromAD);
    VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "schedule background qz %sreload", force ? "force " : "");
    queue->post(task);
  } catch (const std::exception&) {
    // A refresh that cannot be queued is asked again by the next event.
  }
}

time_t SamLoader::GetCacheTime() {
  int64_t dbTime = 0;
  if (SamReader::GetDBTime(dbTime)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "read QZ DB timestamp: %s",
             clockText(static_cast<time_t>(dbTime)).c_str());
    return static_cast<time_t>(dbTime);
  }
  struct stat st;
  if (::stat(m_dbPath.c_str(), &st) == 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "read qz.cache mtime as QZ DB timestamp: %s",
             clockText(st.st_mtime).c_str());
    return st.st_mtime;
  }
  const int err = errno;
  if (err == ENOENT) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot stat %s(errno=%d).", m_dbPath.c_str(), err);
  } else {
    VORN_LOG(logger(), vorn::Logger::INFO, "Cannot stat %s(errno=%d),assuming %s does not exist.",
             m_dbPath.c_str(), err, m_dbPath.c_str());
  }
  return 0;
}

// ---- role assignments

SamLoader::AssignmentStatements SamLoader::prepareAssignments() {
  AssignmentStatements statements;
  statements.insert = m_cache->prepare(ASSIGNMENT_INSERT);
  statements.roleLookup = m_cache->prepare(ROLE_LOOKUP);
  return statements;
}

void SamLoader::loadAssignments(vorn::ADObject& application, vorn::ADObject& scope, time_t cacheTime,
                                bool reloadFromAD, int* runFlags) {
  AssignmentStatements statements = prepareAssignments();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Loading Role Assignments");
  ADAgent* agent = getADAgent(false, true);
  VARedarBinding* binding = bindingForDomain(vorn::DN::DNToDomain(scope.dn()));
  if (!scope.attributeExists("cn", true)) VORN_THROW(vorn::BadDataException, 0, "scope has no cn");
  vorn::ADObject container = makeChildObject(scope, "AzRoleObjectContainer-" + scope.getString("cn", ""), "cn");
  const std::vector<std::string> times = {"_asgTime", "_roleTime"};
  unsigned cacheOps = static_cast<unsigned>(DecideCacheops(application, times, cacheTime, reloadFromAD));
  const std::string computerRole = computerRoleOf(scope);
  vorn::LdapPagedSearchData2 search(500, binding, "(objectclass=*)", container.dn(), getRoleAttributes(),
                                    LDAP_SCOPE_ONELEVEL, 0, &cacheOps);
  for (;;) {
    if (agent != nullptr && agent->isShuttingDown()) VORN_THROW(vorn::SystemException, 0, "shutting down");
    vorn::ADObject assignment = search.nextObject();
    if (assignment.isNull()) break;
    loadAssignment(assignment, computerRole, statements, runFlags);
  }
}

void SamLoader::loadAssignment(vorn::ADObject& assignment, const std::string& computerRole,
                               AssignmentStatements& statements, int* runFlags) {
  // A bad application data ends the whole scope: it is read outside the
  // per-object handler below.
  const std::string data = assignment.getString("msDS-AzApplicationData", "");
  int64_t start = 0;
  int64_t end = 0;
  std::string ptype;
  if (!data.empty()) {
    if (m_zoneMode == ZONE_CLASSIC) {
      parseClassicAssignmentData(data, start, end);
    } else {
      AssignmentData parsed;
      parseAssignmentData(data, parsed);
      start = parsed.start;
      end = parsed.end;
      ptype = vorn::toLower(parsed.ptype);
    }
  }
  try {
    const bool local = ptype == "#" || ptype == "%";
    const bool special = ptype == "a" || ptype == "x";
    const std::string attrName = local ? "displayName" : (special ? "" : "msDS-MembersForAzRole");
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Loading assignment: ptype=%s, attrname=%s", ptype.c_str(),
             attrName.c_str());
    if (!special && !assignment.attributeExists(attrName, true)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "No members in role assignment, ptype=%s", ptype.c_str());
      return;
    }
    std::vector<int64_t> roleIds;
    if (assignment.attributeExists("msDS-TasksForAzRole", true)) {
      for (const std::string& value : assignment["msDS-TasksForAzRole"]) {
        const std::string dn = vorn::DN::stripExtendedDN(value);
        try {
          statements.roleLookup->clear();
          statements.roleLookup->bind(1, dn);
          roleIds.push_back(statements.roleLookup->getSingleInt64());
        } catch (const std::exception& e) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "missing role %s (reason:%s) ", dn.c_str(), e.what());
        }
      }
    }
    auto writeRows = [&](const std::string& principal) {
      for (int64_t roleId : roleIds) {
        Sqlite::Statement& insert = *statements.insert;
        insert.clear();
        insert.bind(2, roleId);
        insert.bind(3, ptype);
        insert.bind(4, principal);
        if (start != 0) insert.bind(5, start);
        if (end != 0) insert.bind(6, end);
        if (!computerRole.empty()) insert.bind(7, computerRole);
        insert.execute();
      }
    };
    if (special) {
      if (roleIds.empty()) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "Skip role assignment have no role: assignment ptype=%s",
                 ptype.c_str());
      } else {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Adding role(s) for special entity, ptype=%s", ptype.c_str());
        writeRows("");
      }
      return;
    }
    for (const std::string& value : assignment[attrName]) {
      std::string principal;
      if (local) {
        const size_t at = value.find("@localhost");
        if (at == std::string::npos) {
          VORN_THROW(vorn::BadDataException, 0, "Invalid local user/group format: %s", value.c_str());
        }
        principal = value.substr(0, at);
        if (ptype == "%") {
          if (principal.empty() || principal[0] != '%') {
            VORN_THROW(vorn::BadDataException, 0, "Invalid local group format: %s", value.c_str());
          }
          principal.erase(0, 1);
          if (adGroupNamed(principal)) {
            VORN_LOG(logger(), vorn::Logger::DEBUG,
                     "Ignore the role-assignment on the AD group with format of local group: %s", principal.c_str());
            continue;
          }
        }
      } else {
        principal = directoryPrincipal(value);
        if (ptype.empty()) ptype = IsGroup(value, runFlags) ? "g" : "u";
        cutForeignContainer(principal);
      }
      if (roleIds.empty()) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "Skip role assignment have no role: %s", principal.c_str());
        continue;
      }
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Adding role(s) for %s, ptype=%s", principal.c_str(), ptype.c_str());
      vorn::ADObject group;
      if (ptype == "g") {
        group = vorn::GroupObjectHelper::fetchGroupMembersDN(value, runFlags);
        if (group.isNull() || group.isNegative()) {
          group = vorn::ADObject();
          if (principal.find(",dc=") != std::string::npos) {
            VORN_LOG(logger(), vorn::Logger::INFO,
                     "Cannot find group '%s'.Failed to add role assigned to the Ad group to QZ cache!",
                     principal.c_str());
            continue;
          }
          principal = vorn::toUpper(vorn::DN::firstRDNValue(principal));
          VORN_LOG(logger(), vorn::Logger::INFO,
                   "Unable to fetch foreign group object (%s) and its members from foreign forest. Group member are "
                   "not updated to QZ cache, simply add the role assigned to the group's SID to QZ cache.",
                   principal.c_str());
        } else {
          principal = group.sid().toString();
        }
      } else if (ptype == "%") {
        m_localGroups.insert(principal);
      }
      writeRows(principal);
      if (!group.isNull()) expandGroup(group);
    }
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Unable to load role assignment '%s' due to parse error: %s",
             assignment.dn().c_str(), e.what());
  }
}

std::string SamLoader::computerRoleOf(vorn::ADObject& scope) {
  if (scope.getString("displayName", "").find("$VornAccessZone") == std::string::npos) return "";
  return scope.getString("msDS-AzScopeName", "");
}

bool SamLoader::adGroupNamed(const std::string& name) {
  int cacheOps = CACHE_LOOKUP;
  BulkLookup bulk;
  vorn::ADObject group = vorn::GroupObjectHelper::findGroupByUnixName(name, true, &cacheOps);
  return !group.isNull() && !group.isNegative();
}

}  // namespace sam
