// Host-based service principals named with the host's joined name and, when
// present, by the name-mapping plug-in "/usr/share/morvex/lib64/libnamfold.so".
#ifndef KRB5_EXT_INCLUDE_SNAME_H_
#define KRB5_EXT_INCLUDE_SNAME_H_

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero (the default): the plug-in's mapping is asked first.
extern int krb5_zav_secure_sname_to_principal_enabled;

// krb5_sname_to_principal for name types 0 and 3 (others fail with
// KRB5_SNAME_UNSUPP_NAMETYPE before anything is loaded): the local host (or
// "localhost") becomes the joined name, which is never canonicalized; the
// plug-in's mapping answers first when enabled.
krb5_error_code zav_krb5_sname_to_principal(krb5_context context, const char* hostname, const char* sname,
                                            krb5_int32 type, krb5_principal* principal);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_SNAME_H_
