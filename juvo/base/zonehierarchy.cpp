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
void SamLoader::ScheduleBGRefresh(const std::string& /*name*/, time_t /*due*/, bool /*force*/, bool /*reloadFromAD*/) {}

namespace {
std::atomic<SamReader*> gReader{nullptr};
}  // namespace

SamReader::~SamReader() {}
void SamReader::install(SamReader* reader) { gReader.store(reader); }
bool SamReader::Enabled() {
  SamReader* reader = gReader.load();
  return reader != nullptr && reader->enabled();
}
bool SamReader::IsSandBoxed(vorn::ADObject& user, bool bulk) {
  SamReader* reader = gReader.load();
  return reader != nullptr && reader->isSandBoxed(user, bulk);
}
time_t SamReader::NextCutoff(vorn::ADObject& user, bool bulk) {
  SamReader* reader = gReader.load();
  return reader != nullptr ? reader->nextCutoff(user, bulk) : 0;
}
bool SamReader::enabled() { return false; }
bool SamReader::isSandBoxed(vorn::ADObject& /*user*/, bool /*bulk*/) { return false; }
time_t SamReader::nextCutoff(vorn::ADObject& /*user*/, bool /*bulk*/) { return 0; }
bool SamReader::GetSysRights(vorn::ADObject& user, uint32_t& sysrights, bool& visible, bool remembered) {
  SamReader* reader = gReader.load();
  return reader != nullptr && reader->getSysRights(user, sysrights, visible, remembered);
}
void SamReader::GetAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                               std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly) {
  SamReader* reader = gReader.load();
  if (reader != nullptr) reader->getAssignments(groups, users, localGroups, allUsers, visibleOnly);
}
bool SamReader::getSysRights(vorn::ADObject& /*user*/, uint32_t& /*sysrights*/, bool& /*visible*/,
                             bool /*remembered*/) {
  return false;
}
void SamReader::getAssignments(std::set<std::string>& /*groups*/, std::set<std::string>& /*users*/,
                               std::set<std::string>& /*localGroups*/, bool& /*allUsers*/, bool /*visibleOnly*/) {}
std::string SamReader::getPrincipalDN(vorn::ADObject& principal) {
  SamReader* reader = gReader.load();
  return reader != nullptr ? reader->principalDN(principal) : principal.dn();
}
std::string SamReader::principalDN(vorn::ADObject& principal) { return principal.dn(); }

}  // namespace sam
