// The always-permit-login users list "/etc/morvex/share/apu.lst": the local
// users whose roles let them always log in, one "name::::::" line each (or
// the single line "+::::::" for every local user), read by the audit
// product's components.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"

namespace {

const char* const APU_LIST_PATH = "/etc/morvex/share/apu.lst";
const char* const PELQUIN_VERSION_PATH = "/usr/share/morvex/etc/pelquin_version";
const char* const APU_ALL_USERS = "+";

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.lah");
  return l;
}

bool pathExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// The text of the failure that left the stream bad: the system's error when
// the last call set one.
std::string streamError(int err) { return err != 0 ? std::string(::strerror(err)) : "write failed"; }

}  // namespace

bool WriteAlwaysPermitLoginUsersFile(const std::set<std::string>& names) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Writing APU list ...");
  const std::string templ = std::string(APU_LIST_PATH) + ".temp.XXXXXX";
  std::vector<char> tempName(templ.begin(), templ.end());
  tempName.push_back('\0');
  bool renamed = false;
  try {
    std::ofstream out;
    vorn::openUniqueFileStreamOwned(tempName.data(), 0644, 0, 0, out);
    errno = 0;
    for (const std::string& name : names) out << name << "::::::" << "\n";
    // A list cut short (a full disk) would deny the users it lost: only a
    // completely written and closed file replaces the old list.
    if (out.good()) out.flush();
    const int writeErr = out.good() ? 0 : errno;
    const bool written = out.good();
    errno = 0;
    out.close();
    if (!written || out.fail()) {
      VORN_LOG(logger(), vorn::Logger::ERROR, "Cannot write APU list file %s. Error: %s", APU_LIST_PATH,
               streamError(written ? errno : writeErr).c_str());
    } else {
      renamed = renameFile(tempName.data(), APU_LIST_PATH) == 0;
    }
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Cannot write APU list file %s. Error: %s", APU_LIST_PATH, e.what());
  }
  // mkstemp rewrote the template when it made a file; that file goes unless
  // the rename took it.
  if (templ != tempName.data() && !renamed) ::unlink(tempName.data());
  return renamed;
}

bool InitAlwaysPermitLoginUsersFile() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Initializing APU list ...");
  const bool exists = pathExists(APU_LIST_PATH);
  bool sysrights = true;
  try {
    sysrights = vorn::ZoneHierarchy::getInstance()->isHierarchical();
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::INFO,
             "Cannot determine whether the zone supports sysrights (reason:%s), continue writing APU list.", e.what());
  }
  if (!sysrights) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Always update APU list for the zone that does not supports sysrights.");
  } else if (exists) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No need to update APU list.");
    return true;
  }
  return WriteAlwaysPermitLoginUsersFile({APU_ALL_USERS});
}

bool UpdateAlwaysPermitLoginUsersFile(const LocalPrincipalSets* assignments) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Updating APU list ...");
  std::set<std::string> names;
  bool ok = true;
  if (!vorn::ZoneHierarchy::getInstance()->isHierarchical()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Zone does not support sysrights, all users are APU");
    names.insert(APU_ALL_USERS);
  } else if (!pathExists(PELQUIN_VERSION_PATH)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "PQ does not support AuditRequired, all users are APU.");
    names.insert(APU_ALL_USERS);
  } else {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "PQ supports AuditRequired.");
    vorn::LocalAccountHandler* handler = vorn::LocalAccountHandler::getInstance();
    if (assignments != nullptr) {
      handler->getAlwaysPermitLoginUsers(*assignments, names);
    } else {
      LocalPrincipalSets fresh;
      if (sam::SamReader::GetAlwaysPermitLoginRAs(fresh.userRA, fresh.uidRA, fresh.groupRA, fresh.allLocals)) {
        handler->getAlwaysPermitLoginUsers(fresh, names);
      } else {
        ok = false;
      }
    }
  }
  if (ok && WriteAlwaysPermitLoginUsersFile(names)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "The APU list file is updated successfully");
    return true;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "The APU list file is not updated.");
  return false;
}

namespace vorn {

void LocalAccountHandler::getAlwaysPermitLoginUsers(const LocalPrincipalSets& assignments,
                                                    std::set<std::string>& names) {
  if (assignments.allLocals) {
    VORN_LOG(logger(), Logger::DEBUG, "All local users are assigned AlwaysPermitlogin role.");
    names.insert(APU_ALL_USERS);
    return;
  }
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  for (const auto& entry : m_localUserMap) {
    const LocalUser& user = *entry.second;
    if (assignments.userRA.count(user.name) != 0) {
      VORN_LOG(logger(), Logger::DEBUG, "user %s is APU", user.name.c_str());
      names.insert(user.name);
      continue;
    }
    if (assignments.uidRA.count(user.uid) != 0) {
      VORN_LOG(logger(), Logger::DEBUG, "uid %s (uname %s) is APU", user.uid.c_str(), user.name.c_str());
      names.insert(user.name);
      continue;
    }
    auto primary = m_localGidMap.find(user.gid);
    if (primary != m_localGidMap.end() && assignments.groupRA.count(primary->second->name) != 0) {
      if (primary->second->state == Enabled) {
        VORN_LOG(logger(), Logger::DEBUG, "local user %s is APU thru primary group %s assignment", user.name.c_str(),
                 primary->second->name.c_str());
        names.insert(user.name);
        continue;
      }
      VORN_LOG(logger(), Logger::DEBUG, "local user %s is not APU as member of REMOVE state group %s",
               user.name.c_str(), primary->second->name.c_str());
    }
    for (const std::string& group : user.groups) {
      if (assignments.groupRA.count(group) == 0) continue;
      VORN_LOG(logger(), Logger::DEBUG, "local user %s is APU thru group %s assignment", user.name.c_str(),
               group.c_str());
      names.insert(user.name);
    }
  }
}

}  // namespace vorn
