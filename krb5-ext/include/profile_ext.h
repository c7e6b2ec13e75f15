// In-memory profiles of the Kerberos layer: a profile over the library's
// configuration files whose changes live in memory only, and the setters
// that write one relation of it.
#ifndef KRB5_EXT_INCLUDE_PROFILE_EXT_H_
#define KRB5_EXT_INCLUDE_PROFILE_EXT_H_

#include <profile.h>

#ifdef __cplusplus
extern "C" {
#endif

// A profile whose reads fall through to files (a profile of the library, or
// null for an empty one; the new profile takes ownership) and whose changes
// stay in memory. Copies (profile_copy) get their own changes.
long zav_profile_over(profile_t files, profile_t* profile);
// Whether profile is one of this layer's in-memory profiles.
int zav_profile_is_in_memory(profile_t profile);

// Remove every value of [section] name (subname) and add value. On this
// layer's profiles nothing reaches a file; on another profile a call with
// persist 0 is refused with PROF_READ_ONLY. PROF_NO_PROFILE without profile.
long profile_set_string(profile_t profile, const char* section, const char* name, const char* subname,
                        const char* value, int persist);
long profile_set_integer(profile_t profile, const char* section, const char* name, const char* subname, int value,
                         int persist);
long profile_set_boolean(profile_t profile, const char* section, const char* name, const char* subname, int value,
                         int persist);

#ifdef __cplusplus
}
#endif



#ifdef __cplusplus
namespace krb5ext {
// Before a library call that copies an in-memory profile: forget any copy
// this thread made before.
void forgetLastProfileCopy();
// After it: a second handle on the profile data that the last copy on this
// thread made (the data the library's own handle now reads), or null when
// the call copied no in-memory profile. The caller releases it.
profile_t takeLastProfileCopy();
// Releases a handle made by zav_profile_over or takeLastProfileCopy.
void releaseProfileHandle(profile_t profile);
}  // namespace krb5ext
#endif
#endif  // KRB5_EXT_INCLUDE_PROFILE_EXT_H_
