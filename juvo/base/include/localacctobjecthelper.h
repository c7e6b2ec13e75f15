// The library's one way up to the local accounts: the helpers of local
// users and local groups (rows of the category table), the NSS override
// names that the finders apply and the host's login lists.
//
// The local account handler and the always-permit-login list are
// declared in localaccthandler.h. Until the local-account object helpers
// land there are none (getInstance answers null). The override and login-list functions are
// the daemon units override and nss_utils: with no override list (or no
// agent acting with the machine's identity) a name's alias is the name
// itself, an id has no overriding name and no object is rejected.
#ifndef JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_

#include <stdint.h>

#include <set>
#include <string>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/configfiles.h"

namespace vorn {

class LocalUserObjectHelper : public ObjectHelper {
 public:
  static LocalUserObjectHelper* getInstance();

 protected:
  LocalUserObjectHelper();
};

class LocalGroupObjectHelper : public ObjectHelper {
 public:
  static LocalGroupObjectHelper* getInstance();

 protected:
  LocalGroupObjectHelper();
};

}  // namespace vorn

// The name under which a user or group is searched after the override list:
// the name itself when no entry applies, the overriding name, or "" when an
// entry disallows the name.
std::string NssPasswdOverrideAlias(const std::string& name);
std::string NssGroupOverrideAlias(const std::string& name);
// The overriding name of the entry that matches the id; "" when none.
std::string NssPasswdOverrideAliasById(uint32_t uid);
std::string NssGroupOverrideAliasById(uint32_t gid);
// The overriding name denotes the object.
bool NssOverridingNameMatchesObj(const std::string& name, vorn::ADObject& object);
// Applies the passwd (group) override list to the object; false when it is
// to be hidden. Without entries nothing is hidden.
bool NssOverrideUser(vorn::ADObject& user);
bool NssOverrideGroup(vorn::ADObject& group);

// The host's PAM allow and deny lists let the user log in; without them
// everyone may.
bool IsUserAllowed(vorn::ADObject& user);
// The group override entries that carry an explicit member list; none
// without the local accounts.
vorn::ADObjectList NssGetOverrideGroupsWithMembers();

// The UNIX name of uid through the user object helper, else the system's
// user database; "" when neither knows it. Without the local accounts only
// the system's user database is asked.
std::string GetUserNameByUid(int uid, int* cacheOps);

// ReConfigSystemServices, the run of the name-service cache script, is the
// host configuration's.

#endif  // JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_
