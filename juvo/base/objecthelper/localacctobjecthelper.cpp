// The answers of the local accounts while they are not there: no local-
// account helper, and an override list without entries.
#include "juvo/base/include/localacctobjecthelper.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace vorn {

LocalUserObjectHelper::LocalUserObjectHelper() : ObjectHelper("") {}
LocalUserObjectHelper* LocalUserObjectHelper::getInstance() { return nullptr; }

LocalGroupObjectHelper::LocalGroupObjectHelper() : ObjectHelper("") {}
LocalGroupObjectHelper* LocalGroupObjectHelper::getInstance() { return nullptr; }

namespace {
std::atomic<LocalAccountHandler*> gHandler{nullptr};
}  // namespace

LocalAccountHandler::~LocalAccountHandler() {}

LocalAccountHandler* LocalAccountHandler::getInstance() {
  static LocalAccountHandler* const none = new LocalAccountHandler();
  LocalAccountHandler* installed = gHandler.load();
  return installed != nullptr ? installed : none;
}

void LocalAccountHandler::install(LocalAccountHandler* handler) { gHandler.store(handler); }

void LocalAccountHandler::getLocalUserGroups(const std::string& /*name*/, const std::string& /*gid*/,
                                             std::set<std::string>& /*groups*/) {}

void LocalAccountHandler::reload(bool /*force*/) {}

}  // namespace vorn

void UpdateAlwaysPermitLoginUsersFile(const LocalPrincipalSets* /*record*/) {}

std::string NssPasswdOverrideAlias(const std::string& name) { return name; }
std::string NssGroupOverrideAlias(const std::string& name) { return name; }
std::string NssPasswdOverrideAliasById(uint32_t /*uid*/) { return std::string(); }
std::string NssGroupOverrideAliasById(uint32_t /*gid*/) { return std::string(); }
bool NssOverridingNameMatchesObj(const std::string& /*name*/, vorn::ADObject& /*object*/) { return true; }
bool NssOverrideUser(vorn::ADObject& /*user*/) { return true; }
bool NssOverrideGroup(vorn::ADObject& /*group*/) { return true; }

bool IsUserAllowed(vorn::ADObject& /*user*/) { return true; }
vorn::ADObjectList NssGetOverrideGroupsWithMembers() { return vorn::ADObjectList(); }

void ReConfigSystemServices(const std::string& /*argument*/, bool /*wait*/) {}

std::string GetUserNameByUid(int uid, int* /*cacheOps*/) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
    return std::string();
  return found->pw_name;
}
