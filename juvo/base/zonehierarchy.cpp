// The role loader's lists, none yet, and the role-cache reader's answers
// while no role cache is there.
#include "juvo/base/include/zonehierarchy.h"

#include <atomic>

namespace sam {

const char** SamLoader::getAttributesForClass(const std::string& /*className*/) { return nullptr; }
const char** SamLoader::getAdminManagerAttributes() { return nullptr; }
const char** SamLoader::getApplicationAttributes() { return nullptr; }
const char** SamLoader::getOperationAttributes() { return nullptr; }
const char** SamLoader::getScopeAttributes() { return nullptr; }
const char** SamLoader::getRoleAttributes() { return nullptr; }
const char** SamLoader::getTaskAttributes() { return nullptr; }
void SamLoader::Reload(bool /*force*/, bool /*second*/, int* /*options*/) {}
void SamLoader::DeleteCache(bool /*reload*/, bool /*reloadFromAD*/, bool /*background*/) {}
void SamLoader::ForceLoad(bool /*force*/, bool /*reloadFromAD*/) {}
bool SamLoader::zoneStoreEnabled() { return false; }

}  // namespace sam
