// The multi-factor lists of a classic zone: the configured users and groups
// that require MFA, the rescue users that may always log in, and the
// periodic refresh that keeps the required groups in the object cache.
// Hierarchical zones take these answers from the role cache instead; there
// the two checks refuse to run and the refresh does nothing.
#ifndef JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_
#define JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_

#include <time.h>

#include <list>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/runqueue.h"

namespace vorn {

// The periodic task of the "bg-SECOND" queue that runs RefreshMfaGroups.
// De-duplicated and never absorbing, so posting a new one replaces a still
// queued one: at most one waits.
class MfaUpdate : public QueueAble {
 public:
  // Due at dueTime (seconds since the epoch).
  explicit MfaUpdate(time_t dueTime);
  ~MfaUpdate() override;
  void run() override;
  bool isDeDupable() override { return true; }
  const std::string& getKey() override { return m_key; }
  time_t getTime() override { return m_time; }

 private:
  const std::string m_key;  // "MfaUpdate"
  const time_t m_time;
};

// Whether an entry of names (user-supplied names in any name form) names
// user: by NTLM or domain-and-name form in the user's own domain, UPN,
// canonical name, DN, "<SID=" or "<GUID=" form, or sAMAccountName. Blocked
// names never match.
bool IsObjectInList(ADObject& user, const std::list<std::string>& names);

// Whether user requires MFA: listed (or "*") in the required users, or a
// member of a required group; a required group that cannot be found makes
// every user with groups require it. cacheOps go to the group fetch.
// vorn::SystemException in a hierarchical zone.
bool IsMfaRequiredUser(ADObject& user, int* cacheOps);

// Whether user is listed (or "*") in the rescue users. vorn::SystemException
// in a hierarchical zone.
bool IsMfaRescueUser(ADObject& user);

// Looks every required group up once, to bring it into the object cache.
void FetchMfaRequiredGroups();

// Fetches the required groups (unless the interval switches fetching off)
// and queues the next run on "bg-SECOND" when that queue exists. Does
// nothing in a hierarchical zone, which ends the cycle.
void RefreshMfaGroups();

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_
