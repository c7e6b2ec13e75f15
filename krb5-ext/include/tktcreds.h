// Service-ticket requests that replace a revoked TGT once: when the KDC
// answers a ticket request with KRB5KDC_ERR_TGT_REVOKED, the context's
// get-initial-credentials callback obtains a new TGT, which goes into the
// cache, and the request starts over with exactly that TGT.
#ifndef KRB5_EXT_INCLUDE_TKTCREDS_H_
#define KRB5_EXT_INCLUDE_TKTCREDS_H_

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// krb5_get_credentials. On KRB5KDC_ERR_TGT_REVOKED with a callback installed
// in the context (krb5_set_gic_callback): the client realm's TGT is removed
// from ccache, the callback obtains a new one, which is stored in ccache, and
// the request is made again with that TGT alone (what it fetches is stored in
// ccache unless options hold KRB5_GC_NO_STORE). Without a callback, or when
// the new TGT is revoked too, KRB5KDC_ERR_TGT_REVOKED; a failing callback's
// error is the result. When the context's application TGS encryption types
// are to win (krb5_set_use_app_tgs_enctypes), every request of the call
// asks for the application's list, also where the library would use the
// configuration's.
krb5_error_code zav_krb5_get_credentials(krb5_context context, krb5_flags options, krb5_ccache ccache,
                                         krb5_creds* in_creds, krb5_creds** out_creds);

// Obtains a new TGT for client through the context's callback in place of
// the realm's TGT in ccache (removed first; the store's result is only
// traced) and gives it in *tgt (the caller frees its contents). The
// callback's error, or KRB5KDC_ERR_TGT_REVOKED without a callback.
krb5_error_code zav_krb5_replace_revoked_tgt(krb5_context context, krb5_ccache ccache, krb5_principal client,
                                             krb5_creds* tgt);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_TKTCREDS_H_
