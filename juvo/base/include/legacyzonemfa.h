// The MFA lists of classic zones: which users require MFA and which are
// MFA rescue users, by the configuration's lists of names and groups.
#ifndef JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_
#define JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_

#include "juvo/lumo/adobject.h"

namespace vorn {

// The user is on the MFA-required user or group lists.
bool IsMfaRequiredUser(ADObject& user, int* cacheOps);
// The user is on the MFA rescue list.
bool IsMfaRescueUser(ADObject& user);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LEGACYZONEMFA_H_
