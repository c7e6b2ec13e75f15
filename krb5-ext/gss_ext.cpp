// GSS-API initiator calls with the KDC locator and the TGT callback.
#include "krb5-ext/include/gss_ext.h"

#include <cstring>

#include <map>

#include <gssapi/gssapi_krb5.h>

#include "juvo/util/include/plain_mutex.h"
#include "krb5-ext/include/tktcreds.h"

namespace {

// What is attached to one handle before its first call, and afterwards for
// the established context.
struct Settings {
  krb5_dc_locator_fn locator = nullptr;
  krb5_gic_callback_fn callback = nullptr;
  void* data = nullptr;  // the caller's pointer, not a copy
  krb5_gic_data_copy_fn copy = nullptr;
  krb5_gic_data_free_fn free = nullptr;
};

// Callers may run on plain threads, so this is a plain mutex; it guards the two
// maps below.
vorn::PlainMutex g_mutex;
// Settings of handles that have not made their first call, by the handle's
// address. Never destroyed: contexts may be freed at exit.
std::map<gss_ctx_id_t*, Settings>& g_pending GUARDED_BY(g_mutex) = *new std::map<gss_ctx_id_t*, Settings>();
// Settings of established handles, by the context handle.
std::map<gss_ctx_id_t, Settings>& g_attached GUARDED_BY(g_mutex) = *new std::map<gss_ctx_id_t, Settings>();

bool isKerberosMech(gss_OID mech) {
  return mech == GSS_C_NO_OID ||
         (mech->length == gss_mech_krb5->length && memcmp(mech->elements, gss_mech_krb5->elements, mech->length) == 0);
}

// The locator answers for every context the library makes on this thread
// while the scope lasts.
class ThreadLocatorScope {
 public:
  explicit ThreadLocatorScope(krb5_dc_locator_fn locator) : m_previous(zav_krb5_set_thread_locator(locator)) {}
  ~ThreadLocatorScope() { zav_krb5_set_thread_locator(m_previous); }
  ThreadLocatorScope(const ThreadLocatorScope&) = delete;
  ThreadLocatorScope& operator=(const ThreadLocatorScope&) = delete;

 private:
  krb5_dc_locator_fn m_previous;
};

// Gets a new TGT for the default cache's principal through the callback in
// place of its revoked one. 0 on success.
krb5_error_code reacquireTgt(const Settings& settings) {
  krb5_context ctx = nullptr;
  krb5_error_code rc = zav_krb5_init_context(&ctx);
  if (rc != 0) return rc;
  krb5_ccache cache = nullptr;
  krb5_principal client = nullptr;
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  rc = krb5_cc_default(ctx, &cache);
  if (rc == 0) rc = krb5_cc_get_principal(ctx, cache, &client);
  if (rc == 0) rc = krb5_set_gic_callback(ctx, settings.callback, settings.data, settings.copy, settings.free);
  // The revoked TGT leaves the cache, so that the call made again finds the
  // new one.
  if (rc == 0) rc = zav_krb5_replace_revoked_tgt(ctx, cache, client, &creds);
  krb5_free_cred_contents(ctx, &creds);
  if (client) krb5_free_principal(ctx, client);
  if (cache) krb5_cc_close(ctx, cache);
  zav_krb5_free_context(ctx);
  return rc;
}

}  // namespace

extern "C" OM_uint32 gss_init_server_locator(OM_uint32* minor_status, gss_ctx_id_t* context_handle, gss_OID mech_type,
                                             krb5_dc_locator_fn locator) {
  *minor_status = 0;
  if (!context_handle) return GSS_S_CALL_INACCESSIBLE_WRITE;
  if (!isKerberosMech(mech_type)) return GSS_S_COMPLETE;
  vorn::PlainLock lock(g_mutex);
  g_pending[context_handle].locator = locator;
  return GSS_S_COMPLETE;
}

extern "C" OM_uint32 gss_init_gic_callback(OM_uint32* minor_status, gss_ctx_id_t* context_handle, gss_OID mech_type,
                                           krb5_gic_callback_fn callback, void* data, krb5_gic_data_copy_fn copy,
                                           krb5_gic_data_free_fn free_fn) {
  *minor_status = 0;
  if (!context_handle) return GSS_S_CALL_INACCESSIBLE_WRITE;
  if (!isKerberosMech(mech_type)) return GSS_S_COMPLETE;
  vorn::PlainLock lock(g_mutex);
  Settings& s = g_pending[context_handle];
  s.callback = callback;
  s.data = data;
  s.copy = copy;
  s.free = free_fn;
  return GSS_S_COMPLETE;
}

extern "C" void zav_gss_forget_settings(gss_ctx_id_t* context_handle) {
  vorn::PlainLock lock(g_mutex);
  g_pending.erase(context_handle);
  if (context_handle) g_attached.erase(*context_handle);
}

extern "C" OM_uint32 zav_gss_init_sec_context(OM_uint32* minor_status, gss_cred_id_t claimant_cred_handle,
                                              gss_ctx_id_t* context_handle, gss_name_t target_name, gss_OID mech_type,
                                              OM_uint32 req_flags, OM_uint32 time_req,
                                              gss_channel_bindings_t input_chan_bindings, gss_buffer_t input_token,
                                              gss_OID* actual_mech_type, gss_buffer_t output_token,
                                              OM_uint32* ret_flags, OM_uint32* time_rec) {
  Settings settings;
  bool have = false;
  {
    vorn::PlainLock lock(g_mutex);
    if (context_handle && *context_handle == GSS_C_NO_CONTEXT) {
      auto it = g_pending.find(context_handle);
      if (it != g_pending.end()) {
        settings = it->second;
        g_pending.erase(it);
        have = true;
      }
    } else if (context_handle) {
      auto it = g_attached.find(*context_handle);
      if (it != g_attached.end()) {
        settings = it->second;
        have = true;
      }
    }
  }
  const bool first = context_handle && *context_handle == GSS_C_NO_CONTEXT;
  ThreadLocatorScope scope(have ? settings.locator : nullptr);
  OM_uint32 major = gss_init_sec_context(minor_status, claimant_cred_handle, context_handle, target_name, mech_type,
                                         req_flags, time_req, input_chan_bindings, input_token, actual_mech_type,
                                         output_token, ret_flags, time_rec);
  if (GSS_ERROR(major) && first && have && settings.callback &&
      static_cast<krb5_error_code>(*minor_status) == KRB5KDC_ERR_TGT_REVOKED && reacquireTgt(settings) == 0) {
    if (*context_handle != GSS_C_NO_CONTEXT) {
      OM_uint32 ignored = 0;
      gss_delete_sec_context(&ignored, context_handle, GSS_C_NO_BUFFER);
    }
    major = gss_init_sec_context(minor_status, claimant_cred_handle, context_handle, target_name, mech_type, req_flags,
                                 time_req, input_chan_bindings, input_token, actual_mech_type, output_token,
                                 ret_flags, time_rec);
  }
  if (have && !GSS_ERROR(major) && context_handle && *context_handle != GSS_C_NO_CONTEXT) {
    vorn::PlainLock lock(g_mutex);
    g_attached[*context_handle] = settings;
  }
  return major;
}
