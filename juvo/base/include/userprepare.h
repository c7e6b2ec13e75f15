// The texts of the user preparation (the members are UserObjectHelper's,
// declared in userobjecthelper.h): the restricted shell of the
// authorization feature, the timed event that flushes the name-service
// caches after a shell change, the tag of a password hash kept in
// "altSecurityIdentities".
#ifndef JUVO_BASE_INCLUDE_USERPREPARE_H_
#define JUVO_BASE_INCLUDE_USERPREPARE_H_

#include <string>

namespace vorn {

// "/usr/bin/qzsh".
extern const char* const RESTRICTED_SHELL;
// "TimeEventReConfigSystemServices", posted on "bg-MAIN" 5 s ahead.
extern const char* const FLUSH_EVENT;
// "zavPasswordHash:", compared with letter case at the start of a value.
extern const char* const PASSWORD_HASH_TAG;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USERPREPARE_H_
