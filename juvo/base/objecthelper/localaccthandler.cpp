// The local account handler: its records, singleton and read side, the
// readers and lock set of the local account files and their writers.
#include "juvo/base/include/localaccthandler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/samreader.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

namespace vorn {

namespace {

std::atomic<LocalAccountHandler*> gInstalled{nullptr};

}  // namespace

Mutex LocalAccountHandler::g_instanceMutex;

LocalAccountHandler::LocalAccountHandler() : m_pid(getpid()) {}

LocalAccountHandler::~LocalAccountHandler() {}

LocalAccountHandler* LocalAccountHandler::getInstance() {
  LocalAccountHandler* installed = gInstalled.load();
  if (installed != nullptr) return installed;
  Lock lock(g_instanceMutex);
  static LocalAccountHandler* const instance = new LocalAccountHandler();
  return instance;
}

void LocalAccountHandler::install(LocalAccountHandler* handler) { gInstalled.store(handler); }

bool LocalAccountHandler::loadLocalMapsRequired() { return true; }
bool LocalAccountHandler::isLoaded() { return false; }
void LocalAccountHandler::getLocalUsers(UserProfileSet& /*set*/) {}
void LocalAccountHandler::getLocalGroups(GroupProfileSet& /*set*/) {}

void LocalAccountHandler::loadLocalShadowFile(LocalShadowList& /*shadows*/) {}
void LocalAccountHandler::loadLocalPasswdFile(const LocalShadowList& /*shadows*/, LocalUserList& /*users*/,
                                              LocalUserMap& /*byName*/, LocalUserMap& /*byUid*/) {}
void LocalAccountHandler::loadLocalGroupFile(LocalGroupList& /*groups*/, LocalGroupMap& /*byName*/,
                                             LocalGroupMap& /*byGid*/) {}
LocalAccountHandler::LocalUserPtr LocalAccountHandler::parsePasswdLine(const char* /*line*/, size_t /*size*/) {
  return LocalUserPtr();
}
LocalAccountHandler::LocalGroupPtr LocalAccountHandler::parseGroupLine(const char* /*line*/, size_t /*size*/) {
  return LocalGroupPtr();
}
LocalAccountHandler::LocalShadowPtr LocalAccountHandler::parseShadowLine(const char* /*line*/, size_t /*size*/,
                                                                         const std::string& /*disabledPrefix*/) {
  return LocalShadowPtr();
}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalPasswdFile(
    const LocalUserList& /*users*/, const LocalShadowList& /*shadows*/, const LocalUserMap& /*byName*/,
    std::set<std::string>& /*newAddedList*/, std::set<std::string>& /*lockedList*/,
    std::set<std::string>& /*unlockedList*/, std::set<std::string>& /*newRemovedList*/) {
  return NothingManaged;
}
LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalShadowFile(LocalShadowList& /*shadows*/,
                                                                                      const LocalUserMap& /*byName*/) {
  return NothingManaged;
}
LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalGroupFile(const LocalGroupList& /*groups*/,
                                                                                     const LocalGroupMap& /*byName*/) {
  return NothingManaged;
}
MlockString LocalAccountHandler::formatPasswdLine(const LocalUser& /*user*/) { return MlockString(); }
std::string LocalAccountHandler::formatGroupLine(const LocalGroup& /*group*/) { return std::string(); }
MlockString LocalAccountHandler::formatShadowLine(const LocalShadow& /*shadow*/) { return MlockString(); }
bool LocalAccountHandler::samePasswdFields(const LocalUser& /*a*/, const LocalUser& /*b*/) { return false; }
bool LocalAccountHandler::acceptUserProfile(const LocalUser& /*profile*/) { return true; }
bool LocalAccountHandler::acceptGroupProfile(const LocalGroup& /*profile*/) { return true; }

int LocalAccountHandler::getUserState(const LocalUser& /*user*/, const LocalShadowList& /*shadows*/) {
  return Enabled;
}
void LocalAccountHandler::clearExtendedAttrs(LocalObj& object) { object.extAttrs.clear(); }
void LocalAccountHandler::removeGroupAttrs(const GroupProfileSet& /*groups*/) {}
void LocalAccountHandler::addAccountAttrs(const LocalObjSet& /*objects*/) {}
void LocalAccountHandler::removeUserAttrs(const UserProfileSet& /*users*/) {}
void LocalAccountHandler::removeFileAttrs(const std::string& /*path*/, const LocalObjSet& /*objects*/) {}
void LocalAccountHandler::prepareLoad() {}

LocalFilesLock::LocalFilesLock() {}
LocalFilesLock::~LocalFilesLock() {}
bool LocalFilesLock::acquireAll() { return false; }
int LocalFilesLock::doLock(const char* /*path*/, bool /*exclusive*/) { return -1; }

// ---- Stand-ins for the reload, the zone profiles, the notification command
// and the always-permit-login list, answering as with no zone data.

void LocalAccountHandler::reload(bool /*force*/) {}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalUserFiles(
    const LocalUserList& /*passwdEntries*/, const LocalUserMap& /*users*/, LocalShadowList& /*shadowEntries*/) {
  return NothingManaged;
}

void LocalAccountHandler::addGroups2Maps(LocalGroupMap& /*byName*/, LocalGroupMap& /*byGid*/) {}
void LocalAccountHandler::addUsers2Maps(LocalUserMap& /*byName*/, LocalUserMap& /*byUid*/,
                                        const LocalGroupMap& /*groupsByName*/, LocalPrincipalSets& /*principals*/) {}

void LocalAccountHandler::filterManagedUserProfiles(const LocalUserMap& profiles, UserProfileSet& enabled,
                                                    UserProfileSet& removed, UserProfileSet& disabled) {
  for (const auto& entry : profiles) {
    const LocalUserPtr& user = entry.second;
    if (!user || user->managed != 1) continue;
    if (user->state == Enabled) enabled.insert(user);
    else if (user->state == Removed) removed.insert(user);
    else if (user->state == Disabled) disabled.insert(user);
  }
}

void LocalAccountHandler::filterManagedGroupProfiles(const LocalGroupMap& profiles, GroupProfileSet& enabled,
                                                     GroupProfileSet& removed) {
  for (const auto& entry : profiles) {
    const LocalGroupPtr& group = entry.second;
    if (!group || group->managed != 1) continue;
    if (group->state == Enabled) enabled.insert(group);
    else if (group->state == Removed) removed.insert(group);
  }
}

void LocalAccountHandler::getManagedUsers(UserProfileSet& /*enabled*/, UserProfileSet& /*removed*/,
                                          UserProfileSet& /*disabled*/) {}
void LocalAccountHandler::getManagedGroups(GroupProfileSet& /*enabled*/, GroupProfileSet& /*removed*/) {}
void LocalAccountHandler::setLocalUserGroups(LocalUserMap& /*users*/, const LocalGroupMap& /*groups*/) {}
bool LocalAccountHandler::getLocalUserGroups(const std::string& /*name*/, const std::string& /*gid*/,
                                             std::set<std::string>& /*groups*/) {
  return false;
}

MlockString LocalAccountHandler::getUserPasswd(int /*forShadow*/, int state, const MlockString* current) {
  const MlockString prefix(m_disabledPrefix.begin(), m_disabledPrefix.end());
  if (current == nullptr || current->empty()) return prefix;
  const bool prefixed = current->compare(0, prefix.size(), prefix) == 0;
  if (state == Disabled) return prefixed ? *current : prefix + *current;
  if (!prefixed) return *current;
  MlockString rest = current->substr(prefix.size());
  if (rest.compare(0, prefix.size(), prefix) == 0) rest.erase(0, prefix.size());
  return rest.empty() ? prefix : rest;
}

void LocalAccountHandler::setupExtendedAttrsEx(const LocalObjPtr& /*record*/, ADObject& /*profile*/,
                                               const ExtendedAttributeTable& /*table*/) {}

void LocalAccountHandler::getAlwaysPermitLoginUsers(const LocalPrincipalSets& /*assignments*/,
                                                    std::set<std::string>& /*names*/) {}

LocalAcctUpdate::LocalAcctUpdate() : m_key("LocalAcctsUpdate2Files"), m_time(time(nullptr) + 5) {}
LocalAcctUpdate::~LocalAcctUpdate() {}
void LocalAcctUpdate::run() { LocalAccountHandler::getInstance()->reload(false); }
bool LocalAcctUpdate::isDeDupable() { return true; }
const std::string& LocalAcctUpdate::getKey() { return m_key; }
time_t LocalAcctUpdate::getTime() { return m_time; }

}  // namespace vorn

bool WriteAlwaysPermitLoginUsersFile(const std::set<std::string>& /*names*/) { return false; }
bool InitAlwaysPermitLoginUsersFile() { return false; }
bool UpdateAlwaysPermitLoginUsersFile(const LocalPrincipalSets* /*record*/) { return false; }
