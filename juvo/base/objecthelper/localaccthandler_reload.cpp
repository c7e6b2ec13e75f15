// The one rebuild of the local account picture: the settings and role
// assignments of local principals, the local files read under the system's
// lock files, the zone profiles merged in, the files rewritten when the zone
// data changed, and the new maps published; the background retry when the
// lock files are held by another program.
#include <time.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/samloader.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"

namespace vorn {

namespace {

const char* const LOCAL_ACCT_UPDATE_KEY = "LocalAcctsUpdate2Files";

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("base.lah");
  return l;
}

const char* yesNo(bool b) { return b ? "true" : "false"; }
const char* mode(bool b) { return b ? "enabled" : "disabled"; }

// Runs its function when the scope is left, by return or exception.
template <class F>
class OnExit {
 public:
  explicit OnExit(F f) : m_f(std::move(f)) {}
  ~OnExit() noexcept(false) { m_f(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F m_f;
};

// Queues the retry of a reload that could not take the lock files on the
// background queue; nothing without that queue.
void postRetry() {
  TimeQueue* queue = RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return;
  QueueAblePtr task(new LocalAcctUpdate());
  queue->post(task);
  VORN_LOG(logger(), Logger::DEBUG, "Posted reloading local accounts task to runQueue.");
  VORN_LOG(logger(), Logger::INFO, "Failed to acquire lock to update local files, will retry in background");
}

}  // namespace

void LocalAccountHandler::reload(bool force) {
  Properties* props = Props();
  const bool zoneProfiles = props->getBool(PN::KELVARD_LOCAL_ACCOUNT_MANAGE, false);
  const bool strict = props->getBool(PN::KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT, false);
  const bool userStrict = props->getBool(PN::KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT + ".passwd", strict);
  const bool groupStrict = props->getBool(PN::KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT + ".group", strict);
  VORN_LOG(logger(), Logger::DEBUG,
           "Start reloading local accounts, force:%s, zone profiles:%s, user strict mode:%s, group strict mode:%s",
           yesNo(force), yesNo(zoneProfiles), mode(userStrict), mode(groupStrict));

  LocalPrincipalSets principals;
  // Without the role data every profile would lack its role and strict mode
  // would delete the managed users: such a reload reads and publishes only.
  bool rolesKnown = true;
  if (zoneProfiles) {
    try {
      sam::SamReader::GetAssignmentsForLocal(principals.groupRA, principals.userRA, principals.uidRA,
                                             principals.allLocals, true);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Failed to get role assignments for local accounts: %s", e.what());
      rolesKnown = false;
    }
    VORN_LOG(logger(), Logger::DEBUG,
             "Get Assignments for local accounts: groupRA.size()=%u, userRA.size()=%u, uidRA.size()=%u, allLocals=%u",
             static_cast<unsigned>(principals.groupRA.size()), static_cast<unsigned>(principals.userRA.size()),
             static_cast<unsigned>(principals.uidRA.size()), static_cast<unsigned>(principals.allLocals));
  }

  {
    Lock lock(m_loadMutex);
    if (!m_loaded && m_loaders >= 1) {
      VORN_LOG(logger(), Logger::DEBUG, "Waiting others loading local accounts");
      for (;;) {
        // Timed, so that a wake-up given before this thread waited costs
        // one interval and no more.
        lock.wait(0, 50000000);
        if (m_loaded) {
          VORN_LOG(logger(), Logger::DEBUG, "others finished loading local accounts");
          return;
        }
        if (m_loaders <= 0) break;
      }
    }
    {
      WriterLock maps(m_mapLock);
      m_loaded = false;
    }
    ++m_loaders;
    m_userStrictMode = userStrict;
    m_groupStrictMode = groupStrict;
    m_protectedUsers.clear();
    m_protectedUsers.insert("root");
  }
  // Every way out counts this reload out and wakes the reloads waiting for it.
  auto leave = [this] {
    Lock lock(m_loadMutex);
    --m_loaders;
    lock.signalAll();
  };
  OnExit<decltype(leave)> exit(leave);

  const bool changed = zoneProfiles && ZoneHierarchy::getInstance()->populateLocalAccounts(force) != 0;

  for (const char* path : {"/etc/group", "/etc/passwd", "/etc/shadow"}) {
    if (std::string(path) == "/etc/shadow" && !m_hasShadow) continue;
    if (::access(path, F_OK) != 0) {
      VORN_LOG(logger(), Logger::ERROR,
               "The must present local system file %s does not exist. Please fix the issue and run \"sorvane -R -f\" "
               "to try to update the local system file again",
               path);
      return;
    }
  }

  LocalFilesLock files;
  if (zoneProfiles && !files.acquireAll()) {
    postRetry();
    return;
  }

  prepareLoad();
  LocalShadowList shadows;
  if (m_hasShadow) loadLocalShadowFile(shadows);
  LocalUserList passwdEntries;
  LocalUserMap usersByName, usersByUid;
  loadLocalPasswdFile(shadows, passwdEntries, usersByName, usersByUid);
  LocalGroupList groupEntries;
  LocalGroupMap groupsByName, groupsByGid;
  loadLocalGroupFile(groupEntries, groupsByName, groupsByGid);

  if (m_processUser.empty()) {
    const std::string uid = std::to_string(::getuid());
    auto self = usersByUid.find(uid);
    m_processUser = self != usersByUid.end() ? self->second->name : uid;
  }

  if (zoneProfiles) {
    addGroups2Maps(groupsByName, groupsByGid);
    addUsers2Maps(usersByName, usersByUid, groupsByName, principals);
    const time_t cacheTime = sam::SamLoader::GetCacheTime();
    if (!rolesKnown) {
      VORN_LOG(logger(), Logger::DEBUG,
               "Role assignments for local accounts are unknown, will not update local system files.");
    } else if (cacheTime > m_lastUpdateTime || changed) {
      const LocalFileUpdateResult users = updateLocalUserFiles(passwdEntries, usersByName, shadows);
      const LocalFileUpdateResult groups = updateLocalGroupFile(groupEntries, groupsByName);
      // A failed rewrite is tried again by the next reload of the same data.
      if (users != Failed && groups != Failed) m_lastUpdateTime = cacheTime;
    } else {
      VORN_LOG(logger(), Logger::DEBUG,
               "Detected no change to QZ and zone-managed local accounts, will not update local system files.");
    }
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "Local account management feature is disabled");
  }

  setLocalUserGroups(usersByName, groupsByName);

  {
    Lock lock(m_loadMutex);
    WriterLock maps(m_mapLock);
    m_localUserMap.swap(usersByName);
    m_localUidMap.swap(usersByUid);
    m_localGroupMap.swap(groupsByName);
    m_localGidMap.swap(groupsByGid);
    m_loaded = true;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Finish reloading local accounts");
}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalUserFiles(
    const LocalUserList& passwdEntries, const LocalUserMap& users, LocalShadowList& shadowEntries) {
  std::set<std::string> newAddedList, lockedList, unlockedList, newRemovedList;
  LocalFileUpdateResult result = updateLocalPasswdFile(passwdEntries, shadowEntries, users, newAddedList, lockedList,
                                                       unlockedList, newRemovedList);
  if (result == NothingManaged || result == Failed) return result;
  if (m_hasShadow) result = updateLocalShadowFile(shadowEntries, users);
  invokeNotificationCli(newAddedList, lockedList, unlockedList, newRemovedList);
  return result;
}

LocalAcctUpdate::LocalAcctUpdate()
    : m_key(LOCAL_ACCT_UPDATE_KEY),
      m_time(queueNow() + static_cast<time_t>(Props()->getTime(PN::KELVARD_LOCAL_ACCOUNT_UPDATE_INTERVAL, 's', 5))) {
}

LocalAcctUpdate::~LocalAcctUpdate() {}

void LocalAcctUpdate::run() { LocalAccountHandler::getInstance()->reload(false); }

bool LocalAcctUpdate::isDeDupable() { return true; }

const std::string& LocalAcctUpdate::getKey() { return m_key; }

time_t LocalAcctUpdate::getTime() { return m_time; }

}  // namespace vorn
