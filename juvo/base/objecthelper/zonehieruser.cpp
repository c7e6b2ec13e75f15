// The zone hierarchy's answers about users: access in the zone, the batch
// fetch of users and the expansion of profile variables. Until they are
// built, every user is visible and a profile is left as it is.
#include <string>
#include <vector>

#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

void ZoneHierarchy::getUserAccess(ADObject& /*user*/, int* /*cacheOps*/) {}

bool ZoneHierarchy::isUserAllowedLogin(ADObject& user) {
  const bool visible = user.attributeExists(VORN_ZONE_VISIBLE, true) && user.getString(VORN_ZONE_VISIBLE, "") == "1";
  const unsigned rights = user.attributeExists(VORN_SYSRIGHTS, true) ? user.getUInt(VORN_SYSRIGHTS, 0) : 0;
  return visible && (rights & 0x7) != 0;
}

bool ZoneHierarchy::checkUserAllowedLogin(ADObject& user, int* cacheOps) {
  getUserAccess(user, cacheOps);
  return isUserAllowedLogin(user);
}

bool ZoneHierarchy::isUserVisible(ADObject& /*user*/, int* /*cacheOps*/) { return true; }

bool ZoneHierarchy::scheduleRefreshUserSysrights(ADObject& /*user*/) { return false; }

ADObjectList ZoneHierarchy::batchFetchUsers(VARedarBinding* /*binding*/, const std::vector<std::string>& /*dns*/,
                                            int* /*cacheOps*/) {
  return ADObjectList();
}

std::string ZoneHierarchy::doExpansion(ADObject& /*user*/, const std::string& text, int* /*cacheOps*/) {
  return text;
}

std::string ZoneHierarchy::expandProfileVariable(ADObject& /*user*/, const std::string& /*candidate*/,
                                                 const std::string& /*prefix*/, int* /*cacheOps*/) {
  VORN_THROW(NotFoundException, 0, "undefined profile variable");
}

void ZoneHierarchy::expandUserProfile(ADObject& /*user*/, int* /*cacheOps*/) {}

}  // namespace vorn
