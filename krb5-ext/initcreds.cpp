// Initial credentials with the AD NT status and the salt-only exchange.
#include "krb5-ext/include/initcreds.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "juvo/base/include/kerb_wrap.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/trace_ext.h"

// The library's decoder and free of a PA-DATA sequence (exported, not
// declared in its public headers).
extern "C" krb5_error_code decode_krb5_padata_sequence(const krb5_data* code, krb5_pa_data*** rep);
extern "C" void krb5_free_pa_data(krb5_context context, krb5_pa_data** list);
// The configured encryption types of AS requests, and the sender of one KDC
// message (exported, not declared in the public headers).
extern "C" krb5_error_code krb5_get_default_in_tkt_ktypes(krb5_context context, krb5_enctype** ktypes);
extern "C" krb5_error_code krb5_sendto_kdc(krb5_context context, const krb5_data* message, const krb5_data* realm,
                                           krb5_data* reply, int* use_primary, int no_udp);

namespace {

const krb5_int32 PA_PW_SALT_TYPE = 3;
const krb5_int32 PA_ETYPE_INFO_TYPE = 11;
const krb5_int32 PA_ETYPE_INFO2_TYPE = 19;
const int KDC_ERR_POLICY_CODE = 12;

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

// Decodes a KRB-ERROR's e-data: a PA-DATA sequence or a single PA-DATA.
bool decodeEdata(const unsigned char* edata, size_t length, PaDataList& padata) {
  if (!edata || length == 0 || length > 0xffffff) return false;
  std::vector<unsigned char> bytes(edata, edata + length);
  if (decodeSequence(bytes, padata)) return true;
  // A single PA-DATA: decode it as a sequence of one.
  std::vector<unsigned char> wrapped;
  wrapped.push_back(0x30);
  appendLength(wrapped, bytes.size());
  wrapped.insert(wrapped.end(), bytes.begin(), bytes.end());
  return decodeSequence(wrapped, padata);
}

// One DER element read from [p, end): its tag and contents; p moves past
// it. false when the bytes are no complete element of definite length.
bool readElement(const unsigned char*& p, const unsigned char* end, unsigned char* tag, const unsigned char** body,
                 size_t* length) {
  if (end - p < 2) return false;
  *tag = p[0];
  size_t n = p[1];
  p += 2;
  if (n & 0x80) {
    const size_t count = n & 0x7f;
    if (count == 0 || count > 4 || static_cast<size_t>(end - p) < count) return false;
    n = 0;
    for (size_t i = 0; i < count; ++i) n = n << 8 | *p++;
  }
  if (static_cast<size_t>(end - p) < n) return false;
  *body = p;
  *length = n;
  p += n;
  return true;
}

// The encryption types of an ETYPE-INFO or ETYPE-INFO2 value (a sequence
// of entries whose field [0] is the type), in order, at most max of them
// stored; the number of entries read.
size_t etypesOfHints(const unsigned char* value, size_t size, krb5_enctype* out, size_t max) {
  const unsigned char* p = value;
  const unsigned char* end = value + size;
  unsigned char tag = 0;
  const unsigned char* body = nullptr;
  size_t length = 0;
  if (!readElement(p, end, &tag, &body, &length) || tag != 0x30) return 0;
  size_t count = 0;
  for (const unsigned char* entry = body; entry < body + length;) {
    const unsigned char* fields = nullptr;
    size_t fieldsLength = 0;
    if (!readElement(entry, body + length, &tag, &fields, &fieldsLength) || tag != 0x30) break;
    const unsigned char* q = fields;
    const unsigned char* etype = nullptr;
    size_t etypeLength = 0;
    if (!readElement(q, fields + fieldsLength, &tag, &etype, &etypeLength) || tag != 0xa0) break;
    const unsigned char* r = etype;
    const unsigned char* number = nullptr;
    size_t numberLength = 0;
    if (!readElement(r, etype + etypeLength, &tag, &number, &numberLength) || tag != 0x02 || numberLength == 0 ||
        numberLength > 4)
      break;
    int32_t v = (number[0] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < numberLength; ++i) v = static_cast<int32_t>(static_cast<uint32_t>(v) << 8 | number[i]);
    if (count < max) out[count] = static_cast<krb5_enctype>(v);
    ++count;
  }
  return count;
}

// Stores the NT status of a failed exchange's KRB-ERROR in the context.
krb5_error_code noteKdcError(krb5_context context, krb5_init_creds_context icc, krb5_error_code rc) {
  krb5_error* error = nullptr;
  if (krb5_init_creds_get_error(context, icc, &error) != 0 || !error) return rc;
  if (error->e_data.length > 0) {
    const bool policy = error->error == KDC_ERR_POLICY_CODE;
    if (policy) krb5ext::traceLine("Active Directory KDC rejected kerberos message.");
    // An AD DC sends the status with other refusals too (a revoked client
    // for logon hours), after its encryption-type hints.
    uint32_t status = 0;
    if (zav_krb5_edata_ntstatus(reinterpret_cast<const unsigned char*>(error->e_data.data), error->e_data.length,
                                &status)) {
      zav_krb5_set_ad_ntstatus(context, static_cast<int>(status));
      krb5ext::traceLine("Active Directory KDC returned ntstatus %ld.", static_cast<long>(status));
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
  InitCredsContext(const InitCredsContext&) = delete;
  InitCredsContext& operator=(const InitCredsContext&) = delete;
};

// A list of encryption types the library allocated.
struct EnctypeList {
  krb5_context context;
  krb5_enctype* list = nullptr;
  explicit EnctypeList(krb5_context ctx) : context(ctx) {}
  ~EnctypeList() {
    if (list) krb5_free_enctypes(context, list);
  }
  EnctypeList(const EnctypeList&) = delete;
  EnctypeList& operator=(const EnctypeList&) = delete;
};

// What an exchange is made of, so that it can start over.
struct ExchangeInput {
  krb5_principal client = nullptr;
  const char* password = nullptr;
  krb5_prompter_fct prompter = nullptr;
  void* prompterData = nullptr;
  krb5_keytab keytab = nullptr;
  krb5_deltat startTime = 0;
  const char* service = nullptr;
  krb5_get_init_creds_opt* options = nullptr;
};

// (Re)creates the exchange from its first request.
krb5_error_code beginExchange(InitCredsContext& ic, const ExchangeInput& in) {
  if (ic.icc) krb5_init_creds_free(ic.context, ic.icc);
  ic.icc = nullptr;
  krb5_error_code rc =
      krb5_init_creds_init(ic.context, in.client, in.prompter, in.prompterData, in.startTime, in.options, &ic.icc);
  if (rc == 0 && in.password) rc = krb5_init_creds_set_password(ic.context, ic.icc, in.password);
  if (rc == 0 && in.keytab) rc = krb5_init_creds_set_keytab(ic.context, ic.icc, in.keytab);
  if (rc == 0 && in.service) rc = krb5_init_creds_set_service(ic.context, ic.icc, in.service);
  return rc;
}

// Where etype stands in the request's list of encryption types (the
// options' list, else the configured one); -1 when absent.
int requestPosition(krb5_context context, const krb5_get_init_creds_opt* options, krb5_enctype etype) {
  if (options && (options->flags & KRB5_GET_INIT_CREDS_OPT_ETYPE_LIST)) {
    for (int i = 0; i < options->etype_list_length; ++i)
      if (options->etype_list[i] == etype) return i;
    return -1;
  }
  EnctypeList configured(context);
  if (krb5_get_default_in_tkt_ktypes(context, &configured.list) != 0 || !configured.list) return -1;
  for (int i = 0; configured.list[i] != ENCTYPE_NULL; ++i)
    if (configured.list[i] == etype) return i;
  return -1;
}

// The answer to a KDC_ERR_ETYPE_NOSUPP error of the exchange.
enum class EtypeErrorAction {
  AS_PUBLISHED,  // no data: the error ends the exchange
  RESTART,       // start over from the first request
};

// Reads the error's encryption-type hints; traces the restart when they
// select a type the request names after its first.
EtypeErrorAction onEtypeNotSupported(InitCredsContext& ic, const krb5_get_init_creds_opt* options) {
  krb5_error* error = nullptr;
  if (krb5_init_creds_get_error(ic.context, ic.icc, &error) != 0 || !error) return EtypeErrorAction::AS_PUBLISHED;
  const bool withData = error->e_data.length > 0;
  krb5_enctype hints[16];
  size_t count = withData ? zav_krb5_edata_etype_hints(reinterpret_cast<const unsigned char*>(error->e_data.data),
                                                       error->e_data.length, hints, 16)
                          : 0;
  krb5_free_error(ic.context, error);
  if (!withData) return EtypeErrorAction::AS_PUBLISHED;
  for (size_t i = 0; i < count && i < 16; ++i) {
    int position = requestPosition(ic.context, options, hints[i]);
    if (position < 0) continue;
    if (position > 0) krb5ext::traceLine("Restart init creds loop with new etype %d", static_cast<int>(hints[i]));
    break;
  }
  return EtypeErrorAction::RESTART;
}

// Runs the exchange to its end: the library's steps, each request sent to
// the realm's KDCs. A first KDC_ERR_ETYPE_NOSUPP with data starts it over; a
// second one ends it.
krb5_error_code runExchange(InitCredsContext& ic, const ExchangeInput& in) {
  krb5_error_code rc = beginExchange(ic, in);
  if (rc != 0) return rc;
  KerberosData reply, request, realm;
  bool restarted = false;
  int tcpOnly = 0;
  for (;;) {
    unsigned int flags = 0;
    request.release();
    realm.release();
    rc = krb5_init_creds_step(ic.context, ic.icc, &reply.data, &request.data, &realm.data, &flags);
    if (rc == KRB5KRB_ERR_RESPONSE_TOO_BIG && !tcpOnly) {
      // The same request again, over TCP.
      tcpOnly = 1;
    } else if (rc == KRB5KDC_ERR_ETYPE_NOSUPP) {
      if (onEtypeNotSupported(ic, in.options) == EtypeErrorAction::AS_PUBLISHED) return rc;
      if (restarted) return KRB5KDC_ERR_ETYPE_NOSUPP;
      restarted = true;
      reply.release();
      rc = beginExchange(ic, in);
      if (rc != 0) return rc;
      continue;
    } else if (rc != 0 || !(flags & KRB5_INIT_CREDS_STEP_FLAG_CONTINUE)) {
      return rc;
    }
    reply.release();
    int primary = 0;
    rc = krb5_sendto_kdc(ic.context, &request.data, &realm.data, &reply.data, &primary, tcpOnly);
    if (rc != 0) return rc;
  }
}

// The salt-only exchange: one AS request without a password; the salt the
// KDC names goes to the options' salt data (when they carry one).
krb5_error_code saltOnlyExchange(krb5_context context, krb5_principal client, krb5_get_init_creds_opt* options) {
  krb5_enctype enctype = ENCTYPE_NULL;
  KerberosData salt, params;
  // The options' salt is the place for the answer, not a salt to use.
  const krb5_flags flags = options->flags;
  options->flags &= ~(KRB5_GET_INIT_CREDS_OPT_SALT | ZAV_GIC_OPT_SALT_ONLY);
  krb5_error_code rc = krb5_get_etype_info(context, client, options, &enctype, &salt.data, &params.data);
  options->flags = flags;
  if (rc != 0) return rc;
  if ((flags & KRB5_GET_INIT_CREDS_OPT_SALT) && options->salt) {
    // The caller's data receives the bytes; it frees them.
    *options->salt = salt.data;
    salt.data = krb5_data();
  }
  return 0;
}

// Runs an exchange to its end and hands out its credentials.
krb5_error_code initialCredentials(krb5_context context, krb5_creds* creds, const ExchangeInput& in) {
  if (in.options && (in.options->flags & ZAV_GIC_OPT_SALT_ONLY))
    return saltOnlyExchange(context, in.client, in.options);
  InitCredsContext ic(context);
  krb5_error_code rc = runExchange(ic, in);
  if (rc != 0) return ic.icc ? noteKdcError(context, ic.icc, rc) : rc;
  krb5ext::traceLine("FAST PADATA returned, processed the PADATA: %s).", krb5ext::traceError(context, rc).c_str());
  return krb5_init_creds_get_creds(context, ic.icc, creds);
}

// An extended copy of options that are not of the extended kind (their
// lists are the caller's and stay shared).
krb5_error_code extendedCopy(krb5_context context, const krb5_get_init_creds_opt* options,
                             krb5_get_init_creds_opt** copy) {
  krb5_error_code rc = krb5_get_init_creds_opt_alloc(context, copy);
  if (rc != 0) return rc;
  krb5_get_init_creds_opt* c = *copy;
  c->flags |= options->flags & ~ZAV_GIC_OPT_EXTENDED;
  c->tkt_life = options->tkt_life;
  c->renew_life = options->renew_life;
  c->forwardable = options->forwardable;
  c->proxiable = options->proxiable;
  c->etype_list = options->etype_list;
  c->etype_list_length = options->etype_list_length;
  c->address_list = options->address_list;
  c->preauth_list = options->preauth_list;
  c->preauth_list_length = options->preauth_list_length;
  c->salt = options->salt;
  return 0;
}

}  // namespace

extern "C" int zav_krb5_edata_ntstatus(const unsigned char* edata, size_t length, uint32_t* status) {
  PaDataList padata;
  if (!decodeEdata(edata, length, padata)) return 0;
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
  ExchangeInput in;
  in.client = client;
  in.password = password;
  in.prompter = prompter;
  in.prompterData = data;
  in.startTime = start_time;
  in.service = in_tkt_service;
  in.options = options;
  return initialCredentials(context, creds, in);
}

extern "C" krb5_error_code zav_krb5_get_init_creds_keytab(krb5_context context, krb5_creds* creds,
                                                          krb5_principal client, krb5_keytab keytab,
                                                          krb5_deltat start_time, const char* in_tkt_service,
                                                          krb5_get_init_creds_opt* options) {
  ExchangeInput in;
  in.client = client;
  in.keytab = keytab;
  in.startTime = start_time;
  in.service = in_tkt_service;
  in.options = options;
  return initialCredentials(context, creds, in);
}

extern "C" krb5_error_code krb5_get_init_creds_opt_set_salt_only(krb5_get_init_creds_opt* options, int flag) {
  if (!options || !(options->flags & ZAV_GIC_OPT_EXTENDED)) return EINVAL;
  if (flag)
    options->flags |= ZAV_GIC_OPT_SALT_ONLY;
  else
    options->flags &= ~ZAV_GIC_OPT_SALT_ONLY;
  return 0;
}

extern "C" krb5_error_code krb5_get_salt_from_kdc(krb5_context context, krb5_principal client,
                                                  krb5_get_init_creds_opt* options) {
  if (!options || !(options->flags & KRB5_GET_INIT_CREDS_OPT_SALT) || !options->salt) return EINVAL;
  krb5_get_init_creds_opt* copy = nullptr;
  krb5_get_init_creds_opt* used = options;
  krb5_error_code rc = krb5_get_init_creds_opt_set_salt_only(options, 1);
  if (rc == EINVAL) {
    krb5ext::traceLine("Allocating gic opt for %s to get salt", krb5ext::tracePrincipal(context, client).c_str());
    rc = extendedCopy(context, options, &copy);
    if (rc == 0) rc = krb5_get_init_creds_opt_set_salt_only(copy, 1);
    used = copy;
  }
  if (rc == 0) {
    krb5_creds unused;
    memset(&unused, 0, sizeof(unused));
    rc = zav_krb5_get_init_creds_password(context, &unused, client, nullptr, nullptr, nullptr, 0, nullptr, used);
  } else {
    krb5ext::traceLine("Error getting principal salt for %s: %d", krb5ext::tracePrincipal(context, client).c_str(),
                       static_cast<int>(rc));
  }
  if (copy) krb5_get_init_creds_opt_free(context, copy);
  return rc;
}

extern "C" size_t zav_krb5_edata_etype_hints(const unsigned char* edata, size_t length, krb5_enctype* etypes,
                                             size_t max) {
  PaDataList padata;
  if (!decodeEdata(edata, length, padata)) return 0;
  const krb5_pa_data* info = nullptr;
  const krb5_pa_data* info2 = nullptr;
  for (krb5_pa_data** pa = padata.list; pa && *pa; ++pa) {
    if ((*pa)->pa_type == PA_ETYPE_INFO2_TYPE && !info2) info2 = *pa;
    if ((*pa)->pa_type == PA_ETYPE_INFO_TYPE && !info) info = *pa;
  }
  const krb5_pa_data* hints = info2 ? info2 : info;
  if (!hints || !hints->contents) return 0;
  return etypesOfHints(hints->contents, hints->length, etypes, max);
}
