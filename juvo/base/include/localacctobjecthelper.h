// The library's one way up to the local accounts: the helpers of local
// users and local groups (rows of the category table), the NSS override
// names that the finders apply and the host's login lists.
//
// Until the local-account code lands there is no local-account helper
// (getInstance answers null). The override and login-list functions are
// the daemon units override and nss_utils: with no override list (or no
// agent acting with the machine's identity) a name's alias is the name
// itself, an id has no overriding name and no object is rejected.
#ifndef JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_

#include <stdint.h>

#include <set>
#include <string>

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

// The zone's local users and groups as the local-account code knows them.
// Until it lands there are none; a test that stands in for it derives from
// the class and installs its handler before other threads ask.
class LocalAccountHandler {
 public:
  virtual ~LocalAccountHandler();
  // The process-wide handler; never null.
  static LocalAccountHandler* getInstance();
  // The handler getInstance answers from here on (not owned; null goes
  // back to the empty one).
  static void install(LocalAccountHandler* handler);
  // Adds to groups the local groups of the local user name with the
  // primary gid text gid; without local accounts none.
  virtual void getLocalUserGroups(const std::string& name, const std::string& gid, std::set<std::string>& groups);
  // Reloads the zone's local users and groups (from the directory with
  // force); nothing to reload without local accounts.
  virtual void reload(bool force);

 protected:
  LocalAccountHandler() {}
};

}  // namespace vorn

struct LocalPrincipalSets;

// Rewrites the always-permit-login users list from record (null: asks the
// role cache itself). Without the host configuration there is no list.
void UpdateAlwaysPermitLoginUsersFile(const LocalPrincipalSets* record);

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
