// The library's one way up to the user directory: user lookups by name and
// uid, a user's Kerberos name, group membership, the classification of a
// user-supplied name and the names of the users who own processes. The
// directory registers itself here when it is made; without it every question
// takes its no-directory answer.
#ifndef JUVO_BASE_INCLUDE_USERDIRECTORY_H_
#define JUVO_BASE_INCLUDE_USERDIRECTORY_H_

#include <sys/types.h>

#include <list>
#include <set>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"

class ADAgent;

namespace vorn {

// One candidate reading of a user-supplied name.
struct ADNameForm {
  enum Kind {
    UNKNOWN = 0,
    NTLM = 1,
    UPN = 2,
    ALTUPN = 3,
    SAMDOM = 4,  // sAMAccountName plus domain
    MIT = 5,
    SPN = 6,
    CANONICAL = 7,
    FQDN = 8,
    GUID = 9,
    SID = 10,
    SAM = 11,  // a bare sAMAccountName
    SHORT_SPN = 12
  };
  Kind kind;
  std::string name;
  std::string domain;
};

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
  // The user's Kerberos principal name in the configured name form.
  virtual std::string getKerberosName(const std::string& name, ADObject& user) = 0;
  // The user (looked up by name) is a member of one of groups; kind 0 UNIX,
  // 1 Windows, 2 either. False for an unknown user.
  virtual bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                              int cacheFlags) = 0;
  // The candidate forms of a user-supplied name, in the order to try them;
  // a refused name sets *blockedReason to the refusal's text.
  virtual std::vector<ADNameForm> classifyName(ADAgent* agent, const std::string& name,
                                               std::string* blockedReason) = 0;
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

// The classified forms of a user-supplied name. Without a directory a name
// has no form.
class ADNames {
 public:
  typedef std::vector<ADNameForm>::const_iterator const_iterator;

  ADNames(ADAgent* agent, const std::string& name);

  const_iterator begin() const { return m_forms.begin(); }
  const_iterator end() const { return m_forms.end(); }
  // The first form of kind, or end().
  const_iterator find(ADNameForm::Kind kind) const;
  // True with the message when the name was refused.
  bool getBlockedReason(std::string& reason) const;

 private:
  std::vector<ADNameForm> m_forms;
  std::string m_blocked;
};

}  // namespace vorn

// The user's Kerberos principal name; "" without a directory.
std::string getKerberosName(const std::string& name, vorn::ADObject& user);

// See UserDirectory::isUserInGroups; false without a directory.
bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags);

// The names of the uids that own entries of /proc, through the system user
// database (uids without a name are left out). agent is not used.
std::set<std::string> getCurrentUserNames(ADAgent* agent);

#endif  // JUVO_BASE_INCLUDE_USERDIRECTORY_H_
