// Initial credentials with the AD NT status and the salt-only exchange.
#include "krb5-ext/include/initcreds.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "juvo/util/include/log.h"
#include "krb5-ext/include/context_ext.h"

// The library's decoder and free of a PA-DATA sequence (exported, not
// declared in its public headers).
extern "C" krb5_error_code decode_krb5_padata_sequence(const krb5_data* code, krb5_pa_data*** rep);
extern "C" void krb5_free_pa_data(krb5_context context, krb5_pa_data** list);

namespace {

const char* const TRACE_LOGGER_NAME = "krb5.trace";
const krb5_int32 PA_PW_SALT_TYPE = 3;
const int KDC_ERR_POLICY_CODE = 12;

void trace(const char* format, long value, bool withValue) {
  vorn::LoggerPtr logger = vorn::Logger::GetThreadPrivateLogger(TRACE_LOGGER_NAME);
  if (withValue)
    VORN_LOG(logger, vorn::Logger::DEBUG, format, value);
  else
    VORN_LOG(logger, vorn::Logger::DEBUG, "%s", format);
}

struct PaDataList {
  krb5_pa_data** list = nullptr;
  ~PaDataList() { krb5_free_pa_data(nullptr, list); }
};

// Decodes bytes as a PA-DATA sequence; false when they are none.
bool decodeSequence(const std::vector<unsigned char>& bytes, PaDataList& out) {
  krb5_data data;
  data.magic = KV5M_DATA;
  data.length = static_cast<unsigned int>(bytes.size());
  data.data = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  return decode_krb5_padata_sequence(&data, &out.list) == 0;
}

// DER length octets of n.
void appendLength(std::vector<unsigned char>& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
    return;
  }
  unsigned char bytes[sizeof(size_t)];
  int count = 0;
  for (size_t v = n; v; v >>= 8) bytes[count++] = static_cast<unsigned char>(v & 0xff);
  out.push_back(static_cast<unsigned char>(0x80 | count));
  while (count) out.push_back(bytes[--count]);
}

// Stores the NT status of a failed exchange's KRB-ERROR in the context.
krb5_error_code noteKdcError(krb5_context context, krb5_init_creds_context icc, krb5_error_code rc) {
  krb5_error* error = nullptr;
  if (krb5_init_creds_get_error(context, icc, &error) != 0 || !error) return rc;
  if (error->e_data.length > 0) {
    const bool policy = error->error == KDC_ERR_POLICY_CODE;
    if (policy) trace("Active Directory KDC rejected kerberos message.", 0, false);
    // An AD DC sends the status with other refusals too (a revoked client
    // for logon hours), after its encryption-type hints.
    uint32_t status = 0;
    if (zav_krb5_edata_ntstatus(reinterpret_cast<const unsigned char*>(error->e_data.data), error->e_data.length,
                                &status)) {
      zav_krb5_set_ad_ntstatus(context, static_cast<int>(status));
      trace("Active Directory KDC returned ntstatus %ld.", static_cast<long>(status), true);
    }
    if (policy) rc = KRB5KDC_ERR_POLICY;
  }
  krb5_free_error(context, error);
  return rc;
}

struct InitCredsContext {
  krb5_context context;
  krb5_init_creds_context icc = nullptr;
  explicit InitCredsContext(krb5_context ctx) : context(ctx) {}
  ~InitCredsContext() {
    if (icc) krb5_init_creds_free(context, icc);
  }
};

// Runs a prepared exchange to its end.
krb5_error_code finish(InitCredsContext& ic, krb5_creds* creds, const char* in_tkt_service) {
  krb5_error_code rc = 0;
  if (in_tkt_service) rc = krb5_init_creds_set_service(ic.context, ic.icc, in_tkt_service);
  if (rc == 0) rc = krb5_init_creds_get(ic.context, ic.icc);
  if (rc != 0) return noteKdcError(ic.context, ic.icc, rc);
  return krb5_init_creds_get_creds(ic.context, ic.icc, creds);
}

}  // namespace

extern "C" int zav_krb5_edata_ntstatus(const unsigned char* edata, size_t length, uint32_t* status) {
  if (!edata || length == 0 || length > 0xffffff) return 0;
  std::vector<unsigned char> bytes(edata, edata + length);
  PaDataList padata;
  if (!decodeSequence(bytes, padata)) {
    // A single PA-DATA: decode it as a sequence of one.
    std::vector<unsigned char> wrapped;
    wrapped.push_back(0x30);
    appendLength(wrapped, bytes.size());
    wrapped.insert(wrapped.end(), bytes.begin(), bytes.end());
    if (!decodeSequence(wrapped, padata)) return 0;
  }
  const krb5_pa_data* first = nullptr;
  for (krb5_pa_data** pa = padata.list; pa && *pa && !first; ++pa)
    if ((*pa)->pa_type == PA_PW_SALT_TYPE) first = *pa;
  if (!first || first->length < 4 || !first->contents) return 0;
  const unsigned char* p = first->contents;
  *status = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
  return 1;
}

extern "C" krb5_error_code zav_krb5_get_init_creds_password(krb5_context context, krb5_creds* creds,
                                                            krb5_principal client, const char* password,
                                                            krb5_prompter_fct prompter, void* data,
                                                            krb5_deltat start_time, const char* in_tkt_service,
                                                            krb5_get_init_creds_opt* options) {
  InitCredsContext ic(context);
  krb5_error_code rc = krb5_init_creds_init(context, client, prompter, data, start_time, options, &ic.icc);
  if (rc == 0 && password) rc = krb5_init_creds_set_password(context, ic.icc, password);
  if (rc != 0) return rc;
  return finish(ic, creds, in_tkt_service);
}

extern "C" krb5_error_code zav_krb5_get_init_creds_keytab(krb5_context context, krb5_creds* creds,
                                                          krb5_principal client, krb5_keytab keytab,
                                                          krb5_deltat start_time, const char* in_tkt_service,
                                                          krb5_get_init_creds_opt* options) {
  InitCredsContext ic(context);
  krb5_error_code rc = krb5_init_creds_init(context, client, nullptr, nullptr, start_time, options, &ic.icc);
  if (rc == 0) rc = krb5_init_creds_set_keytab(context, ic.icc, keytab);
  if (rc != 0) return rc;
  return finish(ic, creds, in_tkt_service);
}

extern "C" krb5_error_code krb5_get_salt_from_kdc(krb5_context context, krb5_principal client,
                                                  krb5_get_init_creds_opt* options) {
  if (!options || !(options->flags & KRB5_GET_INIT_CREDS_OPT_SALT) || !options->salt) return EINVAL;
  krb5_enctype enctype = ENCTYPE_NULL;
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_data params = {KV5M_DATA, 0, nullptr};
  // The options' salt is the place for the answer, not a salt to use.
  const krb5_flags flags = options->flags;
  options->flags &= ~KRB5_GET_INIT_CREDS_OPT_SALT;
  krb5_error_code rc = krb5_get_etype_info(context, client, options, &enctype, &salt, &params);
  options->flags = flags;
  krb5_free_data_contents(context, &params);
  if (rc != 0) return rc;
  // The caller's data receives the bytes; it frees them.
  *options->salt = salt;
  return 0;
}
