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

// ---- Stand-ins for the notification command, answering as with no
// command configured.

void LocalAccountHandler::invokeNotificationCli(const std::set<std::string>& /*added*/,
                                                const std::set<std::string>& /*locked*/,
                                                const std::set<std::string>& /*unlocked*/,
                                                const std::set<std::string>& /*removed*/) {}
bool LocalAccountHandler::spawnCommadLine(const std::vector<std::string>& /*base*/,
                                          std::vector<std::string>& /*pending*/, const std::string& /*option*/,
                                          const std::set<std::string>& /*names*/, long /*limit*/) {
  return true;
}
void LocalAccountHandler::execCmd(const std::string& /*path*/, const std::vector<std::string>& /*args*/) {}

}  // namespace vorn
