// The library's one way up to the user object helper: user lookups by name
// and by uid. The helper registers its directory here when it is made;
// without one every lookup gives an empty handle. (The name rules of the
// agent core, such as a user's Kerberos name, group membership and the
// classification of a user-supplied name, are asked through adagent.h.)
#ifndef JUVO_BASE_INCLUDE_USERDIRECTORY_H_
#define JUVO_BASE_INCLUDE_USERDIRECTORY_H_

#include <sys/types.h>

#include <string>

#include "juvo/lumo/adobject.h"

namespace vorn {

// What the user directory answers. The directory implements it and
// registers it; exceptions of its lookups are directory failures and reach
// the callers.
class UserDirectory {
 public:
  virtual ~UserDirectory() {}
  // The user object of a UNIX or AD name form; an empty handle, an empty
  // object or an object carrying "_negativeResponse" when there is none.
  virtual ADObject findUserByName(const std::string& name, int cacheFlags, bool allowForeign, bool unixOnly) = 0;
  // The user object of a UNIX uid, with the same conventions.
  virtual ADObject findUserByUID(uid_t uid, int cacheFlags) = 0;
};

// Registers the directory (null: none). Made once before other threads ask;
// afterwards only read.
void registerUserDirectory(UserDirectory* directory);
// The registered directory, or null.
UserDirectory* userDirectory();

// The process-wide user helper. Without a directory every lookup gives an
// empty handle.
class UserObjectHelper {
 public:
  static UserObjectHelper* getInstance();
  ADObject findUserByName(const std::string& name, int cacheFlags, bool allowForeign, bool unixOnly);
  ADObject findUserByUID(uid_t uid, int cacheFlags);
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USERDIRECTORY_H_
