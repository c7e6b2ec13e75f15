// GSS-API initiator calls with the KDC locator and the TGT callback.
#include "krb5-ext/include/gss_ext.h"

#include <cstdint>
#include <cstring>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/plain_mutex.h"
#include "krb5-ext/include/tktcreds.h"

namespace {

// What the Kerberos mechanism's credential tells of itself.
struct CredentialFacts {
  std::string ccacheName;             // full name; empty when not known (a MEMORY cache)
  std::vector<krb5_enctype> enctypes;  // requested encryption types; empty: none
};

// What is attached to one handle before its first call, and afterwards for
// the established context.
struct Settings {
  krb5_dc_locator_fn locator = nullptr;
  krb5_gic_callback_fn callback = nullptr;
  void* data = nullptr;  // the caller's pointer, not a copy
  krb5_gic_data_copy_fn copy = nullptr;
  krb5_gic_data_free_fn free = nullptr;
  // The initiator credential's facts as the caller named them; read only by
  // the first call (and the one made again).
  bool factsNamed = false;
  CredentialFacts facts;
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

// A value of the exported credential's text: only what is read below.
struct JsonValue {
  enum Kind { NONE, STRING, NUMBER, ARRAY, OTHER } kind = NONE;
  std::string text;
  long long number = 0;
  std::vector<JsonValue> items;
};

// A small reader of the mechanism's exported credential text (arrays,
// strings, numbers, true, false, null). False on anything else.
class JsonReader {
 public:
  JsonReader(const char* data, size_t length) : m_p(data), m_end(data + length) {}
  bool read(JsonValue* out, int depth = 0) {
    skipBlanks();
    if (m_p >= m_end || depth > 8) return false;
    if (*m_p == '[') {
      ++m_p;
      out->kind = JsonValue::ARRAY;
      skipBlanks();
      if (m_p < m_end && *m_p == ']') return ++m_p, true;
      for (;;) {
        out->items.emplace_back();
        if (!read(&out->items.back(), depth + 1)) return false;
        skipBlanks();
        if (m_p >= m_end) return false;
        if (*m_p == ']') return ++m_p, true;
        if (*m_p++ != ',') return false;
      }
    }
    if (*m_p == '"') return readString(out);
    if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) {
      out->kind = JsonValue::NUMBER;
      bool negative = *m_p == '-';
      if (negative) ++m_p;
      while (m_p < m_end && *m_p >= '0' && *m_p <= '9') out->number = out->number * 10 + (*m_p++ - '0');
      if (negative) out->number = -out->number;
      return true;
    }
    for (const char* word : {"true", "false", "null"}) {
      size_t n = strlen(word);
      if (static_cast<size_t>(m_end - m_p) >= n && memcmp(m_p, word, n) == 0) {
        m_p += n;
        out->kind = JsonValue::OTHER;
        return true;
      }
    }
    return false;
  }

 private:
  void skipBlanks() {
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
  }
  // Names and cache names only; \u escapes above 0x7f are not needed here.
  bool readString(JsonValue* out) {
    out->kind = JsonValue::STRING;
    for (++m_p; m_p < m_end; ++m_p) {
      char c = *m_p;
      if (c == '"') return ++m_p, true;
      if (c != '\\') {
        out->text += c;
        continue;
      }
      if (++m_p >= m_end) return false;
      switch (*m_p) {
        case 'n': out->text += '\n'; break;
        case 't': out->text += '\t'; break;
        case 'r': out->text += '\r'; break;
        case 'b': out->text += '\b'; break;
        case 'f': out->text += '\f'; break;
        case 'u': {
          if (m_end - m_p < 5) return false;
          unsigned v = 0;
          for (int i = 1; i <= 4; ++i) {
            char h = m_p[i];
            v = v * 16 + static_cast<unsigned>(h >= 'a' ? h - 'a' + 10 : h >= 'A' ? h - 'A' + 10 : h - '0');
          }
          if (v > 0x7f) return false;
          out->text += static_cast<char>(v);
          m_p += 4;
          break;
        }
        default: out->text += *m_p;
      }
    }
    return false;
  }
  const char* m_p;
  const char* m_end;
};

// Positions in the mechanism's exported credential: ["K5C1", [usage, name,
// impersonator, default identity, iakerb, keytab, replay cache, ccache,
// client keytab, have TGT, expiry, refresh time, requested enctypes,
// password]].
const size_t CRED_CCACHE = 7;
const size_t CRED_ENCTYPES = 12;

// Reads the facts of one exported Kerberos credential token.
bool readKerberosToken(const char* data, size_t length, CredentialFacts* facts) {
  JsonValue top;
  JsonReader reader(data, length);
  if (!reader.read(&top) || top.kind != JsonValue::ARRAY || top.items.size() < 2 ||
      top.items[0].kind != JsonValue::STRING || top.items[0].text != "K5C1" || top.items[1].kind != JsonValue::ARRAY)
    return false;
  const std::vector<JsonValue>& cred = top.items[1].items;
  if (cred.size() <= CRED_ENCTYPES) return false;
  if (cred[CRED_CCACHE].kind == JsonValue::STRING) facts->ccacheName = cred[CRED_CCACHE].text;
  if (cred[CRED_ENCTYPES].kind == JsonValue::ARRAY)
    for (const JsonValue& e : cred[CRED_ENCTYPES].items)
      if (e.kind == JsonValue::NUMBER) facts->enctypes.push_back(static_cast<krb5_enctype>(e.number));
  return true;
}

uint32_t load32be(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The facts of the initiator credential cred (GSS_C_NO_CREDENTIAL: the
// default one the mechanism would acquire, which follows
// gss_krb5_ccache_name). The export token carries a password when the
// credential holds one, so it is wiped before it is released.
bool credentialFacts(gss_cred_id_t cred, CredentialFacts* facts) {
  OM_uint32 minor = 0;
  GssCredPtr acquired;
  if (cred == GSS_C_NO_CREDENTIAL) {
    gss_OID_desc mech = *gss_mech_krb5;
    gss_OID_set_desc mechs = {1, &mech};
    if (GSS_ERROR(gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE,
                                   vorn::outPtr(acquired), nullptr, nullptr)))
      return false;
    cred = acquired.get();
  }
  GssBufferHolder token;
  bool found = false;
  if (!GSS_ERROR(gss_export_cred(&minor, cred, &token.value))) {
    const unsigned char* p = static_cast<const unsigned char*>(token.value.value);
    size_t left = token.value.length;
    // A sequence of (mechanism OID length, OID, token length, token).
    while (!found && left >= 4) {
      uint32_t oidLength = load32be(p);
      if (left - 4 < oidLength || left - 4 - oidLength < 4) break;
      const unsigned char* oid = p + 4;
      uint32_t length = load32be(oid + oidLength);
      const unsigned char* body = oid + oidLength + 4;
      if (static_cast<size_t>(left - 8 - oidLength) < length) break;
      if (oidLength == gss_mech_krb5->length && memcmp(oid, gss_mech_krb5->elements, oidLength) == 0)
        found = readKerberosToken(reinterpret_cast<const char*>(body), length, facts);
      p = body + length;
      left -= 8 + oidLength + length;
    }
    if (token.value.value) memset(token.value.value, 0, token.value.length);
  }
  return found;
}

// Gets a new TGT through the callback in place of the revoked one, into the
// cache of the initiator credential cred (the default credential's cache
// for GSS_C_NO_CREDENTIAL). 0 on success; a credential whose cache cannot
// be named (a MEMORY cache of an explicit credential) is not retried.
krb5_error_code reacquireTgt(const Settings& settings, gss_cred_id_t cred) {
  CredentialFacts facts;
  const bool known = credentialFacts(cred, &facts) && !facts.ccacheName.empty();
  if (!known && cred != GSS_C_NO_CREDENTIAL) return KRB5KDC_ERR_TGT_REVOKED;
  krb5_context ctx = nullptr;
  krb5_error_code rc = zav_krb5_init_context(&ctx);
  if (rc != 0) return rc;
  {
    KerberosCCache cache(ctx);
    cache.closeOnRelease = true;
    KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx});
    KerberosCreds creds(ctx);
    rc = known ? krb5_cc_resolve(ctx, facts.ccacheName.c_str(), &cache.cache) : krb5_cc_default(ctx, &cache.cache);
    if (rc == 0) rc = krb5_cc_get_principal(ctx, cache.cache, vorn::outPtr(client));
    if (rc == 0) rc = krb5_set_gic_callback(ctx, settings.callback, settings.data, settings.copy, settings.free);
    // The revoked TGT leaves the cache, so that the call made again finds the
    // new one.
    if (rc == 0) rc = zav_krb5_replace_revoked_tgt(ctx, cache.cache, client.get(), &creds.creds);
  }
  zav_krb5_free_context(ctx);
  return rc;
}

// The Kerberos principal of the target name as the mechanism names it
// (a host-based service keeps its name type); false when there is none.
bool targetPrincipal(krb5_context context, gss_name_t target, krb5_principal* out) {
  OM_uint32 minor = 0;
  GssNamePtr canonical;
  if (GSS_ERROR(gss_canonicalize_name(&minor, target, gss_mech_krb5, vorn::outPtr(canonical)))) return false;
  GssBufferHolder exported;
  bool ok = false;
  if (!GSS_ERROR(gss_export_name(&minor, canonical.get(), &exported.value))) {
    // 04 01, OID length (2), DER of the OID, name length (4), name.
    const unsigned char* p = static_cast<const unsigned char*>(exported.value.value);
    const size_t left = exported.value.length;
    if (left >= 4 && p[0] == 0x04 && p[1] == 0x01) {
      const size_t oidLength = (size_t(p[2]) << 8) | p[3];
      if (left - 4 >= oidLength && left - 4 - oidLength >= 4) {
        const unsigned char* q = p + 4 + oidLength;
        const size_t nameLength = load32be(q);
        if (left - 8 - oidLength == nameLength) {
          std::string name(reinterpret_cast<const char*>(q + 4), nameLength);
          ok = krb5_parse_name(context, name.c_str(), out) == 0;
        }
      }
    }
    exported.release();
  }
  gss_OID type = GSS_C_NO_OID;
  GssBufferHolder shown;
  if (ok && !GSS_ERROR(gss_display_name(&minor, target, &shown.value, &type))) {
    if (type != GSS_C_NO_OID && type->length == GSS_C_NT_HOSTBASED_SERVICE->length &&
        memcmp(type->elements, GSS_C_NT_HOSTBASED_SERVICE->elements, type->length) == 0)
      (*out)->type = KRB5_NT_SRV_HST;
  }
  return ok;
}

// Whether the lookup that krb5_get_credentials starts with (in_creds without
// times, key type or authorization data; the context's TGS types) finds a
// ticket in cache: then that call would send nothing and change nothing.
bool cachedTicketFound(krb5_context ctx, krb5_ccache cache, krb5_creds* in) {
  krb5_creds match;
  memset(&match, 0, sizeof(match));
  match.magic = KV5M_CREDS;
  match.client = in->client;
  match.server = in->server;
  if (krb5_timeofday(ctx, &match.times.endtime) != 0) return false;
  KerberosCreds found(ctx);
  return krb5_cc_retrieve_cred(ctx, cache, KRB5_TC_MATCH_TIMES | KRB5_TC_MATCH_AUTHDATA | KRB5_TC_SUPPORTED_KTYPES,
                               &match, &found.creds) == 0;
}

// When the initiator credential cred carries requested encryption types,
// gets the service ticket for target into the credential's cache on a
// context whose TGS types are those and win (also for the requests where
// the library would take the configuration's list); the mechanism then
// finds it there. Its context sets the same types for the ticket lookup,
// so the ticket matches. named (when not null) holds the credential's
// facts as its owner stated them, in place of asking the credential.
// Failures change nothing: the call that follows runs as it would have.
void fetchWithCredentialEnctypes(gss_cred_id_t cred, gss_name_t target, const CredentialFacts* named) {
  if (cred == GSS_C_NO_CREDENTIAL || target == GSS_C_NO_NAME) return;
  CredentialFacts asked;
  if (named == nullptr) {
    if (!credentialFacts(cred, &asked)) return;
    named = &asked;
  }
  const CredentialFacts& facts = *named;
  if (facts.enctypes.empty() || facts.ccacheName.empty()) return;
  std::vector<krb5_enctype> enctypes(facts.enctypes);
  enctypes.push_back(ENCTYPE_NULL);
  krb5_context ctx = nullptr;
  if (zav_krb5_init_context(&ctx) != 0) return;
  {
    KerberosCCache cache(ctx);
    cache.closeOnRelease = true;
    KerberosCreds in(ctx);
    KrbCredsPtr out(nullptr, KrbCredsDeleter{ctx});
    krb5_error_code rc = krb5_set_default_tgs_enctypes(ctx, enctypes.data());
    if (rc == 0) rc = krb5_set_use_app_tgs_enctypes(ctx, 1);
    if (rc == 0) rc = krb5_cc_resolve(ctx, facts.ccacheName.c_str(), &cache.cache);
    // A credential on a MEMORY cache does not tell that cache's name (its
    // export carries the contents), so it is left to the mechanism alone,
    // whoever named the cache.
    if (rc == 0 && strcmp(krb5_cc_get_type(ctx, cache.cache), "MEMORY") == 0) rc = KRB5_CC_NOSUPP;
    if (rc == 0) rc = krb5_cc_get_principal(ctx, cache.cache, &in.creds.client);
    if (rc == 0 && !targetPrincipal(ctx, target, &in.creds.server)) rc = KRB5_PARSE_MALFORMED;
    if (rc == 0 && !cachedTicketFound(ctx, cache.cache, &in.creds))
      (void)zav_krb5_get_credentials(ctx, 0, cache.cache, &in.creds, vorn::outPtr(out));
  }
  zav_krb5_free_context(ctx);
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

extern "C" OM_uint32 zav_gss_init_cred_facts(OM_uint32* minor_status, gss_ctx_id_t* context_handle,
                                            const char* ccache_name, const krb5_enctype* enctypes, size_t count) {
  *minor_status = 0;
  if (!context_handle) return GSS_S_CALL_INACCESSIBLE_WRITE;
  if (count > 0 && !enctypes) return GSS_S_CALL_INACCESSIBLE_READ;
  vorn::PlainLock lock(g_mutex);
  Settings& s = g_pending[context_handle];
  s.factsNamed = true;
  s.facts.ccacheName = ccache_name ? ccache_name : "";
  s.facts.enctypes.assign(enctypes, enctypes + count);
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
  const CredentialFacts* named = have && settings.factsNamed ? &settings.facts : nullptr;
  if (first) fetchWithCredentialEnctypes(claimant_cred_handle, target_name, named);
  OM_uint32 major = gss_init_sec_context(minor_status, claimant_cred_handle, context_handle, target_name, mech_type,
                                         req_flags, time_req, input_chan_bindings, input_token, actual_mech_type,
                                         output_token, ret_flags, time_rec);
  if (GSS_ERROR(major) && first && have && settings.callback &&
      static_cast<krb5_error_code>(*minor_status) == KRB5KDC_ERR_TGT_REVOKED && reacquireTgt(settings, claimant_cred_handle) == 0) {
    if (*context_handle != GSS_C_NO_CONTEXT) deleteGssContext(context_handle);
    fetchWithCredentialEnctypes(claimant_cred_handle, target_name, named);
    major = gss_init_sec_context(minor_status, claimant_cred_handle, context_handle, target_name, mech_type, req_flags,
                                 time_req, input_chan_bindings, input_token, actual_mech_type, output_token,
                                 ret_flags, time_rec);
  }
  if (have && !GSS_ERROR(major) && context_handle && *context_handle != GSS_C_NO_CONTEXT) {
    // Later calls read only the callbacks.
    settings.factsNamed = false;
    settings.facts = CredentialFacts();
    vorn::PlainLock lock(g_mutex);
    g_attached[*context_handle] = std::move(settings);
  }
  return major;
}

extern "C" OM_uint32 zav_gss_krb5_export_lucid_sec_context(OM_uint32* minor_status, gss_ctx_id_t context_handle,
                                                           OM_uint32 version, void** kctx) {
  *minor_status = 0;
  if (kctx == nullptr) return GSS_S_CALL_INACCESSIBLE_WRITE;
  *kctx = nullptr;
  if (context_handle == GSS_C_NO_CONTEXT) return GSS_S_NO_CONTEXT;
  // The Kerberos mechanism's lucid-context query: its arc with the version
  // as one more arc (versions below 128 take one byte).
  if (version == 0 || version > 127) return GSS_S_FAILURE;
  unsigned char oidBytes[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02, 0x05, 0x06, 0x00};
  oidBytes[sizeof(oidBytes) - 1] = static_cast<unsigned char>(version);
  gss_OID_desc oid = {sizeof(oidBytes), oidBytes};
  gss_buffer_set_t data = GSS_C_NO_BUFFER_SET;
  OM_uint32 major = gss_inquire_sec_context_by_oid(minor_status, context_handle, &oid, &data);
  if (GSS_ERROR(major)) return major;
  OM_uint32 ignored = 0;
  // One element holding the pointer to the lucid context.
  if (data == GSS_C_NO_BUFFER_SET || data->count != 1 || data->elements[0].length != sizeof(void*)) {
    gss_release_buffer_set(&ignored, &data);
    return GSS_S_FAILURE;
  }
  memcpy(kctx, data->elements[0].value, sizeof(void*));
  gss_release_buffer_set(&ignored, &data);
  return GSS_S_COMPLETE;
}
