// GSS-API initiator calls with the program's callbacks: the KDC locator and
// the get-initial-credentials callback are attached to a context handle
// before its first zav_gss_init_sec_context, which makes them answer for the
// Kerberos context the mechanism creates inside.
#ifndef KRB5_EXT_INCLUDE_GSS_EXT_H_
#define KRB5_EXT_INCLUDE_GSS_EXT_H_

#include <stddef.h>

#include <gssapi/gssapi.h>
#include <krb5.h>

#include "krb5-ext/include/context_ext.h"

#ifdef __cplusplus
extern "C" {
#endif

// Attaches locator to the empty handle *context_handle (the handle's settings
// are kept beside it, keyed by its address; the handle stays empty) for the
// Kerberos mechanism (GSS_C_NO_OID counts as it); another mechanism
// succeeds doing nothing.
OM_uint32 gss_init_server_locator(OM_uint32* minor_status, gss_ctx_id_t* context_handle, gss_OID mech_type,
                                  krb5_dc_locator_fn locator);
// The same for the get-initial-credentials callback and its data (the
// pointer itself) and functions; a second call replaces the first.
OM_uint32 gss_init_gic_callback(OM_uint32* minor_status, gss_ctx_id_t* context_handle, gss_OID mech_type,
                                krb5_gic_callback_fn callback, void* data, krb5_gic_data_copy_fn copy,
                                krb5_gic_data_free_fn free_fn);

// gss_init_sec_context. On the first call for a handle with settings, the
// settings are taken off the handle; while this call and every later one on
// the handle run, the locator answers the library's KDC lookups. When the
// ticket request fails because the TGT was revoked and a callback is
// attached, it obtains a new TGT into the initiator's cache and the call is
// made once more. When the initiator credential carries requested
// encryption types (gss_krb5_set_allowable_enctypes), the first call (and
// the one made again) first gets the service ticket into the credential's
// cache with those types winning over the configuration's list, as
// zav_krb5_get_credentials does with krb5_set_use_app_tgs_enctypes; the
// mechanism takes that ticket from the cache. A credential on a MEMORY
// cache, whose name it does not tell, is left to the mechanism alone.
OM_uint32 zav_gss_init_sec_context(OM_uint32* minor_status, gss_cred_id_t claimant_cred_handle,
                                   gss_ctx_id_t* context_handle, gss_name_t target_name, gss_OID mech_type,
                                   OM_uint32 req_flags, OM_uint32 time_req, gss_channel_bindings_t input_chan_bindings,
                                   gss_buffer_t input_token, gss_OID* actual_mech_type, gss_buffer_t output_token,
                                   OM_uint32* ret_flags, OM_uint32* time_rec);

// Names, for the first zav_gss_init_sec_context on the empty handle
// *context_handle, the cache (its full name) and the requested encryption
// types (count of them; 0: none) of the initiator credential that call is
// given, so that they are not asked of the credential itself. The caller
// keeps them true of that credential: the cache it was acquired from and
// the list it last gave gss_krb5_set_allowable_enctypes. Kept with the
// handle's other settings.
OM_uint32 zav_gss_init_cred_facts(OM_uint32* minor_status, gss_ctx_id_t* context_handle, const char* ccache_name,
                                  const krb5_enctype* enctypes, size_t count);

// Forgets the settings of a handle that is deleted before its first call.
void zav_gss_forget_settings(gss_ctx_id_t* context_handle);

// The lucid form (*kctx, a gss_krb5_lucid_context_v1_t for version 1) of a
// Kerberos security context, which stays in place and usable afterwards (the
// library's gss_krb5_export_lucid_sec_context deletes it). Only an
// established context exports: a handle that is none, still needs a round,
// or was deleted gives GSS_S_NO_CONTEXT. The caller frees *kctx with
// gss_krb5_free_lucid_sec_context.
OM_uint32 zav_gss_krb5_export_lucid_sec_context(OM_uint32* minor_status, gss_ctx_id_t context_handle,
                                                OM_uint32 version, void** kctx);

#ifdef __cplusplus
}

#include <memory>
#include <type_traits>

// Releases of a handle its owner keeps in place: the handle is empty
// afterwards and the minor status is dropped.
inline void releaseGssName(gss_name_t* name) {
  OM_uint32 minor = 0;
  gss_release_name(&minor, name);
}
inline void releaseGssCred(gss_cred_id_t* cred) {
  OM_uint32 minor = 0;
  gss_release_cred(&minor, cred);
}
// Deletes the security context without an output token. Contexts stay in
// their owners' handles (the settings attached before the first
// zav_gss_init_sec_context are keyed by the handle's address), so they have
// no holder.
inline void deleteGssContext(gss_ctx_id_t* context) {
  OM_uint32 minor = 0;
  gss_delete_sec_context(&minor, context, GSS_C_NO_BUFFER);
}

// Deleters of the std::unique_ptr holders below (called for a non-null
// handle only).
struct GssNameDeleter {
  typedef gss_name_t pointer;
  void operator()(gss_name_t name) const { releaseGssName(&name); }
};
struct GssCredDeleter {
  typedef gss_cred_id_t pointer;
  void operator()(gss_cred_id_t cred) const { releaseGssCred(&cred); }
};

template <class Deleter>
using GssHolder = std::unique_ptr<typename std::remove_pointer<typename Deleter::pointer>::type, Deleter>;

typedef GssHolder<GssNameDeleter> GssNamePtr;
typedef GssHolder<GssCredDeleter> GssCredPtr;

// A buffer the library fills (pass &value as its output argument), released
// at the end of the scope. Moves; never copies.
struct GssBufferHolder {
  GssBufferHolder() = default;
  ~GssBufferHolder() { release(); }
  GssBufferHolder(GssBufferHolder&& other) noexcept : value(other.value) { other.value = GSS_C_EMPTY_BUFFER; }
  GssBufferHolder& operator=(GssBufferHolder&& other) noexcept {
    if (this != &other) {
      release();
      value = other.value;
      other.value = GSS_C_EMPTY_BUFFER;
    }
    return *this;
  }
  GssBufferHolder(const GssBufferHolder&) = delete;
  GssBufferHolder& operator=(const GssBufferHolder&) = delete;

  // Afterwards the buffer is empty.
  void release() {
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, &value);
  }

  gss_buffer_desc value = GSS_C_EMPTY_BUFFER;
};
#endif

#endif  // KRB5_EXT_INCLUDE_GSS_EXT_H_
