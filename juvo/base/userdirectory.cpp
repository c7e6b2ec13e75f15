#include "juvo/base/include/userdirectory.h"

#include <pwd.h>
#include <unistd.h>

#include "juvo/base/include/osutil.h"

namespace {

// Set once by the directory's start-up before other threads run; read
// without a lock afterwards.
vorn::UserDirectory* g_directory = nullptr;

vorn::ADObject emptyHandle() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

// The system user database's name of uid; "" when it has none.
std::string systemUserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return std::string();
  return found->pw_name;
}

}  // namespace

namespace vorn {

void registerUserDirectory(UserDirectory* directory) { g_directory = directory; }

UserDirectory* userDirectory() { return g_directory; }

UserObjectHelper* UserObjectHelper::getInstance() {
  static UserObjectHelper helper;
  return &helper;
}

ADObject UserObjectHelper::findUserByName(const std::string& name, int cacheFlags, bool allowForeign, bool unixOnly) {
  return g_directory ? g_directory->findUserByName(name, cacheFlags, allowForeign, unixOnly) : emptyHandle();
}

ADObject UserObjectHelper::findUserByUID(uid_t uid, int cacheFlags) {
  return g_directory ? g_directory->findUserByUID(uid, cacheFlags) : emptyHandle();
}

ADNames::ADNames(ADAgent* agent, const std::string& name) {
  if (g_directory) m_forms = g_directory->classifyName(agent, name, &m_blocked);
}

ADNames::const_iterator ADNames::find(ADNameForm::Kind kind) const {
  for (const_iterator it = m_forms.begin(); it != m_forms.end(); ++it)
    if (it->kind == kind) return it;
  return m_forms.end();
}

bool ADNames::getBlockedReason(std::string& reason) const {
  if (m_blocked.empty()) return false;
  reason = m_blocked;
  return true;
}

}  // namespace vorn

std::string getKerberosName(const std::string& name, vorn::ADObject& user) {
  return g_directory ? g_directory->getKerberosName(name, user) : std::string();
}

bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags) {
  return g_directory ? g_directory->isUserInGroups(user, groups, kind, cacheFlags) : false;
}

std::set<std::string> getCurrentUserNames(ADAgent* /*agent*/) {
  std::set<std::string> names;
  for (int uid : CurrentUsers()) {
    std::string name = systemUserName(static_cast<uid_t>(uid));
    if (!name.empty()) names.insert(name);
  }
  return names;
}
