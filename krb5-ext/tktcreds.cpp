// Service tickets with one TGT reacquisition on revocation.
#include "krb5-ext/include/tktcreds.h"

#include <cstring>

#include <string>
#include <vector>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/profile_ext.h"
#include "krb5-ext/include/trace_ext.h"

namespace {

// While a request runs on a context whose application TGS encryption types
// are to win: the library reads the configuration's list
// ([libdefaults] default_tgs_enctypes) for the requests it makes with
// configuration types (the first, referral-capable request for a service
// ticket among them), so the context's own in-memory profile names the
// application's list there until the scope ends; then the relation's old
// values come back.
class AppTgsEnctypesScope {
 public:
  explicit AppTgsEnctypesScope(krb5_context context) {
    if (!zav_krb5_get_use_app_tgs_enctypes(context)) return;
    if (krb5_get_profile_handle(context, &m_profile) != 0 || !m_profile) return;
    std::string list;
    krb5_enctype* types = nullptr;
    // Outside the library's requests this is the application's list (or,
    // when it set none, the configuration's own).
    if (krb5_get_permitted_enctypes(context, &types) != 0) return;
    for (int i = 0; types && types[i] != 0; ++i) {
      char name[64];
      if (krb5_enctype_to_name(types[i], FALSE, name, sizeof(name)) != 0) continue;
      if (!list.empty()) list += " ";
      list += name;
    }
    krb5_free_enctypes(context, types);
    if (list.empty()) return;
    char** old = nullptr;
    if (profile_get_values(m_profile, m_names, &old) == 0) {
      for (int i = 0; old[i]; ++i) m_old.push_back(old[i]);
      profile_free_list(old);
    }
    m_active = profile_set_string(m_profile, m_names[0], m_names[1], nullptr, list.c_str(), 0) == 0;
  }
  ~AppTgsEnctypesScope() {
    if (!m_active) return;
    (void)profile_clear_relation(m_profile, m_names);
    for (const std::string& value : m_old) (void)profile_add_relation(m_profile, m_names, value.c_str());
  }
  AppTgsEnctypesScope(const AppTgsEnctypesScope&) = delete;
  AppTgsEnctypesScope& operator=(const AppTgsEnctypesScope&) = delete;

 private:
  const char* m_names[3] = {"libdefaults", "default_tgs_enctypes", nullptr};
  profile_t m_profile = nullptr;
  std::vector<std::string> m_old;
  bool m_active = false;
};

// Removes the client realm's TGT from ccache; failures change nothing.
void removeLocalTgt(krb5_context context, krb5_ccache ccache, krb5_principal client) {
  KrbPrincipalPtr server(nullptr, KrbPrincipalDeleter{context});
  const krb5_data* realm = krb5_princ_realm(context, client);
  if (krb5_build_principal_ext(context, vorn::outPtr(server), realm->length, realm->data, KRB5_TGS_NAME_SIZE,
                               KRB5_TGS_NAME, realm->length, realm->data, 0) != 0)
    return;
  krb5_creds match;
  memset(&match, 0, sizeof(match));
  match.client = client;
  match.server = server.get();
  KerberosCreds tgt(context);
  if (krb5_cc_retrieve_cred(context, ccache, KRB5_TC_SUPPORTED_KTYPES, &match, &tgt.creds) != 0) return;
  (void)krb5_cc_remove_cred(context, ccache, KRB5_TC_MATCH_TIMES_EXACT, &tgt.creds);
}

// Whether creds is the TGT the request was restarted with.
bool sameTgt(krb5_context context, const krb5_creds& creds, const krb5_creds& tgt) {
  return krb5_principal_compare(context, creds.server, tgt.server) &&
         creds.times.authtime == tgt.times.authtime && creds.times.endtime == tgt.times.endtime;
}

// Stores into ccache what the request fetched into memory (not the TGT it
// started from, which ccache already holds).
void copyFetched(krb5_context context, krb5_ccache memory, krb5_ccache ccache, const krb5_creds& tgt) {
  krb5_cc_cursor cursor = nullptr;
  if (krb5_cc_start_seq_get(context, memory, &cursor) != 0) return;
  krb5_creds creds;
  while (krb5_cc_next_cred(context, memory, &cursor, &creds) == 0) {
    if (!krb5_is_config_principal(context, creds.server) && !sameTgt(context, creds, tgt))
      (void)krb5_cc_store_cred(context, ccache, &creds);
    krb5_free_cred_contents(context, &creds);
  }
  krb5_cc_end_seq_get(context, memory, &cursor);
}

// The request again, from the new TGT alone: a cache holding only it gives
// the exact-times match of that TGT.
krb5_error_code restartWith(krb5_context context, krb5_flags options, krb5_ccache ccache, krb5_creds* in_creds,
                            krb5_creds** out_creds, const krb5_creds& tgt) {
  krb5ext::traceLine("Get cached local TGT with exact times match for %s. ",
                     krb5ext::tracePrincipal(context, in_creds->client).c_str());
  KerberosCCache memory(context);
  krb5_error_code rc = krb5_cc_new_unique(context, "MEMORY", nullptr, &memory.cache);
  memory.destroyOnRelease = true;
  if (rc == 0) rc = krb5_cc_initialize(context, memory.cache, in_creds->client);
  if (rc == 0) rc = krb5_cc_store_cred(context, memory.cache, const_cast<krb5_creds*>(&tgt));
  if (rc != 0) return rc;
  rc = krb5_get_credentials(context, options, memory.cache, in_creds, out_creds);
  if (rc == 0 && !(options & KRB5_GC_NO_STORE)) copyFetched(context, memory.cache, ccache, tgt);
  return rc;
}

}  // namespace

extern "C" krb5_error_code zav_krb5_replace_revoked_tgt(krb5_context context, krb5_ccache ccache,
                                                        krb5_principal client, krb5_creds* tgt) {
  void* data = nullptr;
  krb5_gic_callback_fn callback = zav_krb5_get_gic_callback(context, &data);
  if (!callback) return KRB5KDC_ERR_TGT_REVOKED;
  krb5ext::traceLine("Requesting TGT using GIC callback for princ %s.",
                     krb5ext::tracePrincipal(context, client).c_str());
  removeLocalTgt(context, ccache, client);
  memset(tgt, 0, sizeof(*tgt));
  krb5_error_code rc = callback(context, tgt, client, data, nullptr, nullptr, nullptr);
  if (rc != 0) {
    krb5ext::traceLine("Failed in request TGT using GIC callback %s", krb5ext::traceError(context, rc).c_str());
    krb5_free_cred_contents(context, tgt);
    memset(tgt, 0, sizeof(*tgt));
    return rc;
  }
  krb5_error_code stored = krb5_cc_store_cred(context, ccache, tgt);
  krb5ext::traceLine("Success request TGT using GIC callback (stored rc = %s), restart the get_creds.",
                     krb5ext::traceError(context, stored).c_str());
  return 0;
}

extern "C" krb5_error_code zav_krb5_get_credentials(krb5_context context, krb5_flags options, krb5_ccache ccache,
                                                    krb5_creds* in_creds, krb5_creds** out_creds) {
  AppTgsEnctypesScope appEnctypes(context);
  krb5_error_code rc = krb5_get_credentials(context, options, ccache, in_creds, out_creds);
  if (rc != KRB5KDC_ERR_TGT_REVOKED) return rc;
  krb5ext::traceLine("TGS request result: %s", krb5ext::traceError(context, rc).c_str());
  KerberosCreds tgt(context);
  rc = zav_krb5_replace_revoked_tgt(context, ccache, in_creds->client, &tgt.creds);
  if (rc != 0) return rc;
  return restartWith(context, options, ccache, in_creds, out_creds, tgt.creds);
}
