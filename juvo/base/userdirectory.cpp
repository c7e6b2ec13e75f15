#include "juvo/base/include/userdirectory.h"

namespace {

// Set once by the directory's start-up before other threads run; read
// without a lock afterwards.
vorn::UserDirectory* g_directory = nullptr;

vorn::ADObject emptyHandle() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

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

}  // namespace vorn
