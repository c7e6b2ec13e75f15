// The answers of the local accounts while they are not there: no local-
// account helper. The NSS overrides and the login lists are the daemon units
// override and nss_utils.
#include "juvo/base/include/localacctobjecthelper.h"

#include <atomic>
#include <set>
#include <string>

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
