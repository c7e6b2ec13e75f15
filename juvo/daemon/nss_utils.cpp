// PAM allow and deny lists, the group-membership test and the id ignore
// lists (see nss_utils.h).
#include "juvo/daemon/include/nss_utils.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/secure_ifstream.h"
#include "juvo/util/include/strutil.h"

using vorn::ADObject;
using vorn::Logger;
using vorn::ValueListPtr;

namespace {

const char* const LOGGER = "daemon.nss_utils";
// The cache flags of the group look-ups, the refreshes and the membership
// test.
const int FIND_FLAGS = 7;
const int REFRESH_FLAGS = 15;
// The work buffer of the local file look-ups, and the name buffer of the
// uid look-up.
const int LOOKUP_BUFFER = 65535;
const size_t NAME_BUFFER = 1024;
const size_t TEMPLATE_BUFFER = 4096;

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* kept = new vorn::KeptLogger(LOGGER);
  return kept->get();
}

// Serialises the ignore-list update; made at start-up, kept to exit.
vorn::Mutex& ignoreListMutex() {
  static vorn::Mutex* mutex = new vorn::Mutex();
  return *mutex;
}
const vorn::Mutex& g_ignoreListMutexAtStartUp = ignoreListMutex();

ValueListPtr list(const std::string& key) { return vorn::Props()->getValueList(key, ""); }
bool empty(const ValueListPtr& l) { return !l || l->empty(); }

// An allow list whose key is set but whose file could not be read (missing,
// or refused by the trust checks) names nobody instead of nothing: the
// allow rule stays in force. Each such file is warned about once.
bool unreadableFileListed(const std::string& key) {
  const std::string raw = vorn::Props()->getProperty(key, "");
  if (raw.empty()) return false;
  bool unreadable = false;
  size_t pos = 0;
  while (pos < raw.size()) {
    const size_t start = raw.find_first_not_of(" \t,", pos);
    if (start == std::string::npos) break;
    size_t end = raw.find_first_of(" \t,", start);
    if (end == std::string::npos) end = raw.size();
    const std::string token = vorn::Properties::removeQuotes(raw.substr(start, end - start));
    pos = end;
    if (!vorn::Properties::isFileReference(token)) continue;
    const std::string path = vorn::Properties::getFileNameFromFileReference(token);
    bool readable = false;
    try {
      vorn::secure_ifstream in(path.c_str());
      readable = static_cast<bool>(in);
    } catch (const std::exception&) {
      readable = false;
    }
    if (readable) continue;
    unreadable = true;
    static vorn::Mutex* warnedMutex = new vorn::Mutex();
    static std::set<std::string>* warned = new std::set<std::string>();
    vorn::Lock lock(*warnedMutex);
    if (warned->insert(path).second) {
      VORN_LOG(logger(), Logger::WARN,
               "The file %s of %s cannot be read: the list names nobody until the file is readable and trusted.",
               path.c_str(), key.c_str());
    }
  }
  return unreadable;
}

bool sortedContains(ADObject& object, const std::string& attribute, const std::string& value) {
  const std::list<std::string>& values = object[attribute].getValues();
  const std::vector<std::string> sorted(values.begin(), values.end());
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

bool groupFound(ADObject& group) { return !group.isNull() && !group.attributeExists(VORN_NONEXIST); }

}  // namespace

bool IsUserInList(const std::list<std::string>& entries, const std::string& unixName,
                  const std::string& kerberosName) {
  if (entries.empty()) return false;
  for (const std::string& entry : entries) {
    if (entry == unixName) return true;
  }
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    const size_t at = entry.find('@');
    if (at == std::string::npos) continue;
    if (entry.substr(0, at + 1) + vorn::toUpper(entry.substr(at + 1)) == kerberosName) return true;
  }
  return false;
}

bool IsUserInGroup(const std::list<std::string>& groups, ADObject& user, int mode, bool primaryOnly) {
  std::vector<std::string> deferred;
  const std::string unixName = user.getString(VORN_USERNAME, "");
  const bool userHasGid = user.attributeExists(VORN_GID, true);
  const int userGid = user.getInt(VORN_GID, -1);
  const bool originalGid = vorn::Props()->getBool(vorn::PN::NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE, false);
  for (const std::string& name : groups) {
    int flags = FIND_FLAGS;
    ADObject group = vorn::GroupObjectHelper::findGroupByName(name, false, &flags);
    if (!groupFound(group) || group.size() == 0) {
      VORN_LOG(logger(), Logger::DEBUG, "Group not found: %s", name.c_str());
      continue;
    }
    if (userHasGid) {
      int gid = group.getInt(VORN_GID, -1);
      if (originalGid && group.attributeExists(VORN_OVRD_ID, true)) gid = group.getInt(VORN_OVRD_ID, -1);
      if (gid == userGid) return true;
    }
    if (primaryOnly) continue;
    const std::string dn = group.getString(AD_DN, "");
    const std::list<std::string>& working = vorn::GroupObjectHelper::getWorkingGroups();
    if (!dn.empty() && std::find(working.begin(), working.end(), dn) != working.end()) {
      VORN_LOG(logger(), Logger::DEBUG, "Assuming %s is a member of working group %s", unixName.c_str(),
               name.c_str());
      return true;
    }
    if (group.attributeExists(VORN_GROUP_MEMBERS)) {
      if (sortedContains(group, VORN_GROUP_MEMBERS, unixName)) return true;
      const bool replaced = group.getString(VORN_MEMBERSHIP_OVR, "") == "TRUE";
      if (!replaced && group.attributeExists(VORN_GROUP_MEMBERS_OVRD) &&
          sortedContains(group, VORN_GROUP_MEMBERS_OVRD, unixName)) {
        return true;
      }
      continue;
    }
    deferred.push_back(name);
  }
  if (deferred.empty()) return false;
  ADAgent* agent = getADAgent(false, true);
  int flags = FIND_FLAGS;
  return agent && agent->validateUserGroup(user, deferred, mode, &flags);
}

bool IsUserAllowed(ADObject& user) {
  const ValueListPtr allowUsers = list(vorn::PN::PAM_ALLOW_USERS);
  const ValueListPtr allowGroups = list(vorn::PN::PAM_ALLOW_GROUPS);
  const ValueListPtr denyUsers = list(vorn::PN::PAM_DENY_USERS);
  const ValueListPtr denyGroups = list(vorn::PN::PAM_DENY_GROUPS);
  // An allow list set to a file that cannot be read stays in force, naming
  // nobody.
  const bool allowUsersSet = !empty(allowUsers) || unreadableFileListed(vorn::PN::PAM_ALLOW_USERS);
  const bool allowGroupsSet = !empty(allowGroups) || unreadableFileListed(vorn::PN::PAM_ALLOW_GROUPS);
  if (!allowUsersSet && !allowGroupsSet && empty(denyUsers) && empty(denyGroups)) return true;

  const std::string unixName = user.getString(VORN_USERNAME, "");
  const std::string kerberosName = getWinKerberosName(user);
  const char* n = unixName.c_str();
  const char* k = kerberosName.c_str();
  try {
    if (!empty(allowUsers) && IsUserInList(*allowUsers, unixName, kerberosName)) return true;
    if (allowUsersSet || allowGroupsSet) {
      if (!empty(allowGroups) && IsUserInGroup(*allowGroups, user, 2, false)) {
        VORN_LOG(logger(), Logger::DEBUG, "User [name:%s, upn:%s] is a member of %s. User allowed.", n, k,
                 vorn::PN::PAM_ALLOW_GROUPS.c_str());
        return true;
      }
      VORN_LOG(logger(), Logger::DEBUG, "User [name:%s, upn:%s] is not a member of %s or %s. User rejected.", n, k,
               vorn::PN::PAM_ALLOW_USERS.c_str(), vorn::PN::PAM_ALLOW_GROUPS.c_str());
      return false;
    }
    if (!empty(denyUsers) && IsUserInList(*denyUsers, unixName, kerberosName)) {
      VORN_LOG(logger(), Logger::DEBUG, "User [name:%s, upn:%s] is a member of %s. User rejected.", n, k,
               vorn::PN::PAM_DENY_USERS.c_str());
      return false;
    }
    if (!empty(denyGroups) && IsUserInGroup(*denyGroups, user, 2, false)) {
      VORN_LOG(logger(), Logger::DEBUG, "User [name:%s, upn:%s] is a member of %s. User rejected.", n, k,
               vorn::PN::PAM_DENY_GROUPS.c_str());
      return false;
    }
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "%s caught while validating user group", e.what());
    return false;
  }
  return true;
}

std::string GetUserNameByUid(int uid, int* cacheOps) {
  int flags = cacheOps ? *cacheOps : 0;
  ADObject user(static_cast<vorn::ADObjectImpl*>(nullptr));
  vorn::UserObjectHelper* helper = vorn::UserObjectHelper::getInstance();
  if (helper) user = helper->findUserByUID(uid, cacheOps ? cacheOps : &flags);
  if (user.isNull() || user.size() == 0 || user.attributeExists(VORN_NONEXIST)) {
    char name[NAME_BUFFER];
    const int rc = LocalUserNameByUid(static_cast<uid_t>(uid), name, sizeof(name));
    if (rc == 0) return name;
    VORN_LOG(logger(), Logger::DEBUG, "Cannot translate uid to name: unknown uid(%d): (%d)%s", uid, rc, strerror(rc));
    return std::string();
  }
  const std::string name = user.getString(VORN_USERNAME, "");
  if (!name.empty()) return name;
  VORN_LOG(logger(), Logger::DEBUG, "Cannot translate uid to name: uid(%d) is not zone enabled", uid);
  return std::string();
}

void RefreshPamControlGroups() {
  std::list<std::string> names;
  const ValueListPtr allow = list(vorn::PN::PAM_ALLOW_GROUPS);
  const ValueListPtr deny = list(vorn::PN::PAM_DENY_GROUPS);
  if (allow) names.insert(names.end(), allow->begin(), allow->end());
  if (deny) names.insert(names.end(), deny->begin(), deny->end());
  for (const std::string& name : names) {
    VORN_LOG(logger(), Logger::TRACE, "Refresh PAM allow/deny group: %s", name.c_str());
    int flags = FIND_FLAGS;
    ADObject group = vorn::GroupObjectHelper::findGroupByName(name, true, &flags);
    if (!groupFound(group) || group.size() == 0) {
      VORN_LOG(logger(), Logger::WARN, "Invalid group name %s in pam.allow or pam.deny property.", name.c_str());
      continue;
    }
    int refresh = REFRESH_FLAGS;
    vorn::GroupObjectHelper::refreshGroupUsers(group, &refresh);
  }
}

// ---- the id ignore lists

namespace {

struct IgnoreList {
  const std::string& nameKey;
  const std::string& idKey;
  const char* defaultNames;
  const char* idFile;
};

}  // namespace

int UpdateIgnoreList(bool force) {
  vorn::Lock lock(ignoreListMutex());
  VORN_LOG(logger(), Logger::TRACE, "Force to update uid and gid ignore list: %s", force ? "yes" : "no");
  const IgnoreList lists[] = {
      {vorn::PN::NSS_USER_IGNORE, vorn::PN::NSS_UID_IGNORE, "file:/etc/morvex/user.ignore", "/etc/morvex/uid.ignore"},
      {vorn::PN::NSS_GROUP_IGNORE, vorn::PN::NSS_GID_IGNORE, "file:/etc/morvex/group.ignore",
       "/etc/morvex/gid.ignore"},
  };
  int result = 0;
  for (const IgnoreList& l : lists) {
    try {
      if (!force && !ignoreListRequireUpdate(l.nameKey, l.idKey, l.defaultNames, l.idFile)) continue;
      generateIgnoreIdList(l.nameKey, l.idKey, l.defaultNames, l.idFile);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::WARN, "Failed to generate id ignore list -  %s", e.what());
      result = 1;
    }
  }
  return result;
}

bool ignoreListRequireUpdate(const std::string& nameKey, const std::string& /*idKey*/,
                             const std::string& defaultNames, const std::string& idFile) {
  const std::string value = vorn::Props()->getProperty(nameKey, defaultNames);
  if (value.compare(0, 5, "file:") != 0) return true;
  VORN_LOG(logger(), Logger::DEBUG, "Checking if id ignorelist need to be updated..");
  const std::string namesFile = value.substr(5);
  bool update;
  struct stat idStat, namesStat;
  if (::stat(idFile.c_str(), &idStat) != 0) {
    VORN_LOG(logger(), Logger::INFO, "File %s does not exists", idFile.c_str());
    update = true;
  } else if (::stat(namesFile.c_str(), &namesStat) != 0) {
    VORN_LOG(logger(), Logger::WARN, "File '%s' does not exist.", namesFile.c_str());
    update = false;
  } else {
    update = idStat.st_mtime < namesStat.st_mtime;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Do id ignore list update/generation: %s", update ? "true" : "false");
  return update;
}

namespace {

// The ranges an id file holds ("low - high", low not above high), in its
// order; plain ids and malformed values are dropped.
std::list<std::string> keptRanges(const std::string& idFile) {
  std::list<std::string> ranges;
  std::ifstream in(idFile.c_str());
  if (!in) {
    VORN_LOG(logger(), Logger::INFO, "Unable to open ignore list file: %s", idFile.c_str());
    return ranges;
  }
  ValueListPtr values = vorn::Properties::getValueList(in);
  if (!values) return ranges;
  for (const std::string& value : *values) {
    if (value.find('-') == std::string::npos) continue;
    VORN_LOG(logger(), Logger::TRACE, "Checking if '%s' is a valid range", value.c_str());
    std::string range;
    if (!ignoreListRange(value, range)) continue;
    VORN_LOG(logger(), Logger::DEBUG, "id range: %s OK", range.c_str());
    ranges.push_back(range);
  }
  return ranges;
}

}  // namespace

bool ignoreListRange(const std::string& value, std::string& range) {
  int low = 0, high = 0;
  if (::sscanf(value.c_str(), " %d - %d ", &low, &high) != 2 || high < low) return false;
  range = std::to_string(low) + " - " + std::to_string(high);
  return true;
}

void generateIgnoreIdList(const std::string& nameKey, const std::string& idKey, const std::string& defaultNames,
                          const std::string& idFile) {
  VORN_LOG(logger(), Logger::DEBUG, "Updating id ignore list ......");
  const std::list<std::string> ranges = keptRanges(idFile);
  VORN_LOG(logger(), Logger::DEBUG, "Resolving name list into id list from %s....", nameKey.c_str());
  const ValueListPtr names = vorn::Props()->getValueList(nameKey, defaultNames);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[LOOKUP_BUFFER]);
  if (!buffer) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to allocate memory (len:%d) to generate ignore list files.",
             LOOKUP_BUFFER);
    return;
  }
  const bool users = nameKey == vorn::PN::NSS_USER_IGNORE;
  std::vector<std::string> ids;
  if (names) {
    for (const std::string& name : *names) {
      if (users) {
        VORN_LOG(logger(), Logger::TRACE, "Looking for id of username '%s' in legacy db", name.c_str());
        struct passwd pw;
        if (LocalGetPasswdByName(name.c_str(), &pw, buffer.get(), LOOKUP_BUFFER) != 0) {
          VORN_LOG(logger(), Logger::DEBUG, "Failed to resolve legacy username '%s'", name.c_str());
          continue;
        }
        VORN_LOG(logger(), Logger::DEBUG, "  Legacy username:%s (id=%d)", name.c_str(), static_cast<int>(pw.pw_uid));
        ids.push_back(std::to_string(static_cast<int>(pw.pw_uid)));
      } else {
        VORN_LOG(logger(), Logger::TRACE, "Looking for id of group name '%s' in legacy db", name.c_str());
        struct group gr;
        if (LocalGetGroupByName(name.c_str(), &gr, buffer.get(), LOOKUP_BUFFER) != 0) {
          VORN_LOG(logger(), Logger::DEBUG, "Failed to resolve legacy group '%s'", name.c_str());
          continue;
        }
        VORN_LOG(logger(), Logger::DEBUG, "  Legacy groupname:%s (id=%d)", name.c_str(), static_cast<int>(gr.gr_gid));
        ids.push_back(std::to_string(static_cast<int>(gr.gr_gid)));
      }
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Each range goes before the first id greater than it, in the old file's
  // order; the rest at the end.
  std::list<std::string> entries(ids.begin(), ids.end());
  auto cursor = entries.begin();
  for (const std::string& range : ranges) {
    while (cursor != entries.end() && !(range < *cursor)) ++cursor;
    entries.insert(cursor, range);
  }
  buffer.reset();
  if (entries.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "%s list empty", idKey.c_str());
  } else {
    writeIdListToFile(idFile, entries);
  }
  const std::string idValue = vorn::Props()->getProperty(idKey, "");
  if (vorn::Properties::isFileReference(idValue) && vorn::Properties::getFileNameFromFileReference(idValue) == idFile) {
    vorn::Props()->setValueList(idKey, vorn::ValueList(entries.begin(), entries.end()));
  }
}

void writeIdListToFile(const std::string& path, const std::list<std::string>& entries) {
  const std::string templ = path + ".XXXXXX";
  if (templ.size() + 1 > TEMPLATE_BUFFER) {
    VORN_THROW_SYS(-1, ENAMETOOLONG, "OS call failed");
  }
  char name[TEMPLATE_BUFFER];
  ::memcpy(name, templ.c_str(), templ.size() + 1);
  VORN_LOG(logger(), Logger::DEBUG, "writing %ld entries to %s", static_cast<long>(entries.size()), path.c_str());
  std::ofstream out;
  vorn::openUniqueFileStream(name, 0644, out);
  out << "#\n# File:" << path << "\n#\n#\n# DO NOT HAND EDIT THIS FILE\n#\n\n";
  for (const std::string& entry : entries) out << entry << "\n";
  out.flush();
  const bool written = static_cast<bool>(out);
  out.close();
  if (!written || out.fail()) {
    const int err = errno ? errno : EIO;
    ::unlink(name);
    VORN_THROW_SYS(-1, err, "OS call failed");
  }
  if (renameFile(name, path) != 0) {
    const int err = errno;
    ::unlink(name);
    VORN_THROW_SYS(-1, err, "OS call failed");
  }
}
