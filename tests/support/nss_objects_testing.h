// Users and groups of the SAMDOM.TEST directory as the lookups hand them to
// the NSS overrides and the login lists: DN, category, sAMAccountName, UNIX
// name and ids, and a group's UNIX member list.
#ifndef TESTS_SUPPORT_NSS_OBJECTS_TESTING_H_
#define TESTS_SUPPORT_NSS_OBJECTS_TESTING_H_

#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace nss_objects_testing {

// The user CN=name,CN=Users with that sAMAccountName and UNIX name.
inline vorn::ADObject user(const std::string& name, int uid, int gid) {
  vorn::ADObject u = object_helper_testing::makeObject(
      "CN=" + name + ",CN=Users,DC=samdom,DC=test",
      {{AD_OBJECT_CATEGORY, "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test"},
       {AD_USERNAME, name},
       {VORN_USERNAME, name}});
  u[VORN_UID] = uid;
  u[VORN_GID] = gid;
  return u;
}

// The group CN=cn,CN=Groups with sAMAccountName cn; without withMembers it
// has no member attribute at all.
inline vorn::ADObject group(const std::string& cn, const std::string& unixName, int gid,
                            const std::vector<std::string>& members, bool withMembers = true) {
  vorn::ADObject g = object_helper_testing::makeObject(
      "CN=" + cn + ",CN=Groups,DC=samdom,DC=test",
      {{AD_OBJECT_CATEGORY, "CN=Group,CN=Schema,CN=Configuration,DC=samdom,DC=test"},
       {AD_GROUPNAME, cn},
       {VORN_GROUPNAME, unixName}});
  g[VORN_GID] = gid;
  if (withMembers) {
    vorn::ADAttribute& m = g[VORN_GROUP_MEMBERS];
    for (const std::string& name : members) m += name;
  }
  return g;
}

}  // namespace nss_objects_testing

#endif  // TESTS_SUPPORT_NSS_OBJECTS_TESTING_H_
