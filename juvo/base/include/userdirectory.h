// The library's one way up to the object helpers: the attribute lists that
// callers pass to directory reads (ObjectHelper::dnOnlyAttrs and
// ADObjectHelper::getAllAttributes, from the helpers' own headers), and the
// user helper's lookups by name and by uid. Without a user helper every
// lookup gives an empty handle. (The name
// rules of the agent core, such as a user's Kerberos name, group membership
// and the name forms of a user-supplied name, are asked through adagent.h.)
#ifndef JUVO_BASE_INCLUDE_USERDIRECTORY_H_
#define JUVO_BASE_INCLUDE_USERDIRECTORY_H_

#include <sys/types.h>

#include <string>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"

namespace vorn {

// The process-wide user helper: users by UNIX or AD name and by uid, from
// the object cache or the directory. Exceptions of its lookups are directory
// failures and reach the callers.
//
// Until the user helper lands, the entry points below answer as a helper
// that finds nobody; whoever makes a helper (a test standing in for it)
// derives from this class and installs it with install().
class UserObjectHelper : public ObjectHelper {
 public:
  virtual ~UserObjectHelper();

  // The installed helper, else one that finds nobody; never null.
  static UserObjectHelper* getInstance();
  // Installs the process-wide helper (null: none), once before other threads
  // ask for it; afterwards it is only read.
  static void install(UserObjectHelper* helper);

  // The user object of a UNIX or AD name form; an empty handle, an empty
  // object or an object carrying "_negativeResponse" when there is none.
  virtual ADObject findUserByName(const std::string& name, int cacheFlags, bool allowForeign, bool unixOnly);
  // The user object of a UNIX uid, with the same conventions.
  virtual ADObject findUserByUID(uid_t uid, int cacheFlags);
  // The user object of a UNIX name (flag: as the agent's member walk passes
  // it), with the same conventions.
  virtual ADObject findUserByUnixName(const std::string& name, int* cacheOps, bool flag);
  // The GUID the user name index holds for attribute ("userPrincipalName"
  // or "sAMAccountName"), name and domain; all zero when none.
  virtual Guid indexOf(const std::string& attribute, const std::string& name, const std::string& domain);
  // Sets the user's login shell for this zone and clears its partial-user
  // marker.
  virtual void setShell(ADObject& user, bool flag, int* cacheOps);

 protected:
  UserObjectHelper();

 private:
  UserObjectHelper(const UserObjectHelper&) = delete;
  UserObjectHelper& operator=(const UserObjectHelper&) = delete;
};

// The computer object helper's lists and the write-back of a computer's
// zone data. Until the helper lands the list is the generic one and the
// object to write is the computer itself (whose internal attributes no
// binding writes).
class ComputerObjectHelper {
 public:
  static const char** getAttributes();
  static ADObject packVORNData4Target(ADObject& computer);
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USERDIRECTORY_H_
