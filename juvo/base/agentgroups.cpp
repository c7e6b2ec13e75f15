// The agent's group membership: the walk of a user's groups up the group
// hierarchy by member searches in the joined domain, the user's domain and
// the global catalog, and the membership test over a list of group names.
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"

bool ADAgent::internalValidateUserGroup(vorn::ADObject& /*user*/, const std::vector<std::string>& /*groupNames*/,
                                        int /*nameKind*/, bool /*skipGidCheck*/, int* /*cacheFlags*/) {
  return false;
}

void ADAgent::findAllGroups(vorn::ADObject& /*user*/) {}

void ADAgent::findAllGroupsForForeignUser(vorn::ADObject& /*user*/, std::list<std::string>& /*sids*/) {}

void ADAgent::loadParentGroups(VARedarBinding* /*binding*/, vorn::ADObject& /*user*/, const std::string& /*dn*/,
                               int /*groupType*/, int /*depth*/) {}

void ADAgent::expandParentGroups(vorn::ADObject& /*user*/, const std::string& /*member*/, int /*kind*/,
                                 int /*depth*/) {}
