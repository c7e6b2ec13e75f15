// The program's additions to the Kerberos library context: the KDC locator,
// the get-initial-credentials callback with its copied data, the
// application-TGS-enctypes flag, the last Active Directory NT status, and the
// context's own in-memory profile. They live in a side table keyed by the
// library context, filled by this layer's init and copy and emptied by its
// free.
#ifndef KRB5_EXT_INCLUDE_CONTEXT_EXT_H_
#define KRB5_EXT_INCLUDE_CONTEXT_EXT_H_

#include <netdb.h>

#include <krb5.h>
#include <profile.h>

#ifdef __cplusplus
extern "C" {
#endif

// The address list a KDC locator fills: an array of addrinfo entries (each
// with its next link cleared; the list owns them and frees them with
// freeaddrinfo), the number used and the number of slots allocated.
struct krb5_dc_addrlist {
  struct addrinfo** addrs;
  int naddrs;
  int space;
};

// A KDC locator: (context, realm, list to fill, socket type, address family,
// service name "_kerberos" or "_kpasswd", default port). 0 with at least one
// address appended, KRB5_PLUGIN_NO_HANDLE to let the library look on its
// own, any other code to fail the lookup.
typedef krb5_error_code (*krb5_dc_locator_fn)(krb5_context context, const krb5_data* realm,
                                              struct krb5_dc_addrlist* list, int socktype, int family,
                                              const char* service, int defport);

// Obtains a new TGT for client into creds (context, out credentials, client,
// callback data, two further arguments, service name; the library passes the
// last three as 0).
typedef krb5_error_code (*krb5_gic_callback_fn)(krb5_context context, krb5_creds* creds, krb5_principal client,
                                                void* data, void* reserved1, void* reserved2, const char* service);
// Makes the context's own copy of callback data.
typedef krb5_error_code (*krb5_gic_data_copy_fn)(void* source, void** copy);
// Frees the context's copy of callback data.
typedef void (*krb5_gic_data_free_fn)(void* data);

// The flag of zav_krb5_init_context_profile that starts from an empty profile.
#define ZAV_KRB5_INIT_EMPTY_PROFILE 4

// A context whose profile is this layer's in-memory profile over the
// configuration files the library would read (same errors as
// krb5_init_context).
krb5_error_code zav_krb5_init_context(krb5_context* context);
// With profile null and ZAV_KRB5_INIT_EMPTY_PROFILE in flags: a context from an
// empty profile that reads no file. Otherwise krb5_init_context_profile.
krb5_error_code zav_krb5_init_context_profile(profile_t profile, krb5_flags flags, krb5_context* context);
// krb5_copy_context, and the copy gets the source's locator, flags and NT
// status and its own copy of the callback data (made by the copy function);
// when that copy fails the partial copy is freed and the error returned.
krb5_error_code zav_krb5_copy_context(krb5_context source, krb5_context* copy);
// Frees the callback data (with its free function), the context's additions
// and the context.
void zav_krb5_free_context(krb5_context context);

// Store and read the KDC locator (any pointer); both return 0.
krb5_error_code krb5_set_context_user_data(krb5_context context, void* locator);
krb5_error_code krb5_get_context_user_data(krb5_context context, void** locator);
// The extra data area (pointer and length), not copied; returns 0.
krb5_error_code krb5_get_context_ext_data(krb5_context context, krb5_data* area);
// Data needs both functions, no data neither (else EINVAL, nothing changed);
// old data without a free function: EINVAL; old data is freed; then the
// callback and functions are stored and the data copied (the copy
// function's result is returned).
krb5_error_code krb5_set_gic_callback(krb5_context context, krb5_gic_callback_fn callback, void* data,
                                      krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free_fn);
// The installed callback and the context's copy of its data (null when none).
krb5_gic_callback_fn zav_krb5_get_gic_callback(krb5_context context, void** data);
// The application's TGS encryption types win over the configuration's.
krb5_error_code krb5_set_use_app_tgs_enctypes(krb5_context context, int flag);
int zav_krb5_get_use_app_tgs_enctypes(krb5_context context);
// The NT status of the last Active Directory KDC policy error.
void krb5_clear_ad_ntstatus(krb5_context context);
int krb5_get_ad_ntstatus(krb5_context context);
void zav_krb5_set_ad_ntstatus(krb5_context context, int status);
// The context's own profile (not a copy): what is set on it acts on this
// context alone and never reaches a file. KRB5_RC_UNKNOWN ("Generic unknown
// RC error") without context or output, or for a context this layer did not
// make.
krb5_error_code krb5_get_profile_handle(krb5_context context, profile_t* profile);

// The locator of context, or of the thread's GSS-API call in progress when
// context has none; the symbol the KDC locate module looks up in the program.
krb5_dc_locator_fn zav_krb5_context_locator(krb5_context context);
// The locator that zav_krb5_context_locator answers on this thread while a
// GSS-API initiator call runs (null: none); returns the previous one.
krb5_dc_locator_fn zav_krb5_set_thread_locator(krb5_dc_locator_fn locator);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_CONTEXT_EXT_H_
