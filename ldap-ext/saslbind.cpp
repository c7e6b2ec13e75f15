// The GSSAPI bind, the machine-credential step and the SASL security layer.
#include "ldap-ext/saslbind.h"

#include <errno.h>
#include <krb5.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ldap-ext/gssapisasl.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/util/include/outptr.h"
#include "ldap-ext/ldaplog.h"
#include "ldap-ext/readtimeout.h"
#include "ldap-ext/saslopts.h"
#include "ldap-ext/settings.h"

namespace {

const char* const DEFAULT_MACHINE_CCACHE = "FILE:/etc/krb5.ccache";
const char* const DEFAULT_MACHINE_KEYTAB = "/etc/krb5.keytab";
const size_t READ_CHUNK = 16384;

struct Krb5Creds {
  krb5_context context;
  krb5_creds value;
  bool filled = false;
  explicit Krb5Creds(krb5_context c) : context(c) { std::memset(&value, 0, sizeof value); }
  ~Krb5Creds() {
    if (filled) krb5_free_cred_contents(context, &value);
  }
};
struct Krb5Message {
  krb5_context context;
  const char* value;
  Krb5Message(krb5_context c, krb5_error_code code) : context(c), value(krb5_get_error_message(c, code)) {}
  ~Krb5Message() { krb5_free_error_message(context, value); }
};

void setKrb5Error(LDAP* ld, int code) {
  ldapext::withSaslOptions(ld, [code](ldapext::SaslOptions* o) { o->krb5Error = code; });
}

// A setting's value; its reader's code when it has none.
int readSetting(int selector, std::string* out) {
  char* value = nullptr;
  const int rc = ldap_load_setting(selector, &value);
  if (rc != LDAP_SUCCESS) return rc;
  if (value == nullptr) return LDAP_LOCAL_ERROR;
  *out = value;
  std::free(value);
  return LDAP_SUCCESS;
}

// True when the cache holds an unexpired TGT of its principal's realm; a
// Kerberos failure on the way is left on the handle.
bool hasValidTgt(LDAP* ld, krb5_context context, const std::string& name) {
  KerberosCCache cache(context);
  cache.closeOnRelease = true;
  krb5_error_code code = krb5_cc_resolve(context, name.c_str(), &cache.cache);
  if (code != 0) {
    Krb5Message text(context, code);
    ldapext_log(LDAPEXT_LOG_ANY, "is_valid_TGT: Failed to resolve credential cache %s because \"%s\" \n",
                name.c_str(), text.value);
    setKrb5Error(ld, code);
    return false;
  }
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{context});
  krb5_cc_cursor cursor = nullptr;
  code = krb5_cc_get_principal(context, cache.cache, vorn::outPtr(client));
  if (code == 0) code = krb5_cc_start_seq_get(context, cache.cache, &cursor);
  if (code != 0) {
    Krb5Message text(context, code);
    ldapext_log(LDAPEXT_LOG_ANY, "is_valid_TGT: Failed to get credential from ccache %s because \"%s\" \n",
                name.c_str(), text.value);
    setKrb5Error(ld, code);
    return false;
  }
  const std::string realm(client->realm.data, client->realm.length);
  const krb5_timestamp now = static_cast<krb5_timestamp>(std::time(nullptr));
  bool found = false;
  for (;;) {
    Krb5Creds creds(context);
    if (krb5_cc_next_cred(context, cache.cache, &cursor, &creds.value) != 0) break;
    creds.filled = true;
    const krb5_principal server = creds.value.server;
    if (server->length == 2 && std::string(server->data[0].data, server->data[0].length) == "krbtgt" &&
        std::string(server->data[1].data, server->data[1].length) == realm &&
        std::string(server->realm.data, server->realm.length) == realm && creds.value.times.endtime > now) {
      found = true;
      break;
    }
  }
  krb5_cc_end_seq_get(context, cache.cache, &cursor);
  if (!found) ldapext_log(LDAPEXT_LOG_ANY, "is_valid_TGT: No valid credential is found in ccache %s \n", name.c_str());
  return found;
}

// The socket-buffer layer that passes the stream through the SASL client.
struct SaslLayer {
  ldapext_sasl_conn_t* conn;
  ber_len_t maxSend;
  std::string plain;  // decoded bytes not yet read
};

SaslLayer* layerOf(Sockbuf_IO_Desc* sbiod) { return static_cast<SaslLayer*>(sbiod->sbiod_pvt); }

int layerSetup(Sockbuf_IO_Desc* sbiod, void* arg) {
  sbiod->sbiod_pvt = arg;
  return 0;
}

int layerRemove(Sockbuf_IO_Desc* sbiod) {
  delete layerOf(sbiod);
  sbiod->sbiod_pvt = nullptr;
  return 0;
}

int layerCtrl(Sockbuf_IO_Desc* sbiod, int opt, void* arg) {
  if (opt == LBER_SB_OPT_DATA_READY && !layerOf(sbiod)->plain.empty()) return 1;
  return LBER_SBIOD_CTRL_NEXT(sbiod, opt, arg);
}

ber_slen_t layerRead(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  SaslLayer* layer = layerOf(sbiod);
  while (layer->plain.empty()) {
    char chunk[READ_CHUNK];
    const ber_slen_t n = LBER_SBIOD_READ_NEXT(sbiod, chunk, sizeof chunk);
    if (n <= 0) return n;
    const char* out = nullptr;
    unsigned outlen = 0;
    if (ldapext_sasl_decode(layer->conn, chunk, static_cast<unsigned>(n), &out, &outlen) != LDAPEXT_SASL_OK) {
      errno = EIO;
      return -1;
    }
    if (outlen != 0) layer->plain.append(out, outlen);
  }
  const size_t count = len < layer->plain.size() ? len : layer->plain.size();
  std::memcpy(buf, layer->plain.data(), count);
  layer->plain.erase(0, count);
  return static_cast<ber_slen_t>(count);
}

// Writes all of data to the layer below; false on failure.
bool writeAll(Sockbuf_IO_Desc* sbiod, const char* data, size_t len) {
  while (len > 0) {
    const ber_slen_t n = LBER_SBIOD_WRITE_NEXT(sbiod, const_cast<char*>(data), len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

ber_slen_t layerWrite(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  SaslLayer* layer = layerOf(sbiod);
  const ber_len_t chunk = len < layer->maxSend ? len : layer->maxSend;
  const char* out = nullptr;
  unsigned outlen = 0;
  if (ldapext_sasl_encode(layer->conn, static_cast<const char*>(buf), static_cast<unsigned>(chunk), &out,
                          &outlen) != LDAPEXT_SASL_OK ||
      !writeAll(sbiod, out, outlen)) {
    errno = EIO;
    return -1;
  }
  return static_cast<ber_slen_t>(chunk);
}

Sockbuf_IO g_saslIo = {layerSetup, layerRemove, layerCtrl, layerRead, layerWrite, nullptr};

// The server's SASL mechanisms from its root entry, blank-separated.
std::string serverMechanisms(LDAP* ld) {
  char attribute[] = "supportedSASLMechanisms";
  char* attributes[] = {attribute, nullptr};
  LDAPMessage* result = nullptr;
  std::string out;
  if (ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", attributes, 0, nullptr, nullptr, nullptr, 0,
                        &result) == LDAP_SUCCESS) {
    LDAPMessage* entry = ldap_first_entry(ld, result);
    struct berval** values = entry != nullptr ? ldap_get_values_len(ld, entry, attribute) : nullptr;
    for (int i = 0; values != nullptr && values[i] != nullptr; ++i) {
      if (!out.empty()) out += ' ';
      out.append(values[i]->bv_val, values[i]->bv_len);
    }
    if (values != nullptr) ldap_value_free_len(values);
  }
  if (result != nullptr) ldap_msgfree(result);
  return out;
}

// Fails the bind with the SASL client's state: Kerberos code, diagnostic
// text and mapped result on the handle.
int saslFailure(LDAP* ld, ldapext_sasl_conn_t* conn, int saslCode) {
  const unsigned minor = ldapext_sasl_minor_status(conn);
  setKrb5Error(ld, static_cast<int>(minor));
  const char* detail = ldapext_sasl_errdetail(conn);
  ldap_set_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, detail);
  int rc = ldapext::saslResultToLdap(saslCode, minor);
  ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &rc);
  return rc;
}

}  // namespace

namespace ldapext {

int saslResultToLdap(int saslCode, unsigned minor) {
  if (minor != 0) return LDAP_X_KERBEROS_ERROR;
  switch (saslCode) {
    case LDAPEXT_SASL_OK:
      return LDAP_SUCCESS;
    case LDAPEXT_SASL_CONTINUE:
      return LDAP_MORE_RESULTS_TO_RETURN;
    case LDAPEXT_SASL_NOMECH:
    case LDAPEXT_SASL_BADSERV:
    case LDAPEXT_SASL_BADAUTH:
    case LDAPEXT_SASL_TOOWEAK:
    case LDAPEXT_SASL_ENCRYPT:
      return LDAP_AUTH_UNKNOWN;
    case LDAPEXT_SASL_NOAUTHZ:
      return LDAP_PARAM_ERROR;
    case LDAPEXT_SASL_BADPROT:
      return LDAP_DECODING_ERROR;
    case LDAPEXT_SASL_NOMEM:
      return LDAP_NO_MEMORY;
    default:
      return LDAP_LOCAL_ERROR;
  }
}

}  // namespace ldapext

extern "C" {

int morvex_use_machine_creds(LDAP* ld) {
  ldapext::SaslOptions options;
  if (!ldapext::withSaslOptions(ld, [&options](ldapext::SaslOptions* o) { options = *o; })) return LDAP_PARAM_ERROR;
  if (!options.useMachineCreds) {
    ldapext_log(LDAPEXT_LOG_TRACE, "morvex_use_machine_creds: Not using machine credential\n");
    return LDAP_SUCCESS;
  }
  const std::string cacheName = options.hasMachineCcache ? options.machineCcache : DEFAULT_MACHINE_CCACHE;
  const std::string property = "GSSAPI_CRED_CACHE_NAME=" + cacheName;
  ldapext::withSaslOptions(ld, [&property](ldapext::SaslOptions* o) {
    ldapext::parseSecProps(property.c_str(), &o->props);
  });
  KerberosContextHolder context;
  krb5_error_code code = krb5_init_context(&context.context);
  if (code != 0) {
    ldapext_log(LDAPEXT_LOG_ANY, "morvex_use_machine_creds:: krb5_init_context() failed with error \"%s\" \n",
                Krb5Message(nullptr, code).value);
    setKrb5Error(ld, code);
    return LDAP_X_KERBEROS_ERROR;
  }
  if (hasValidTgt(ld, context.context, cacheName)) return LDAP_SUCCESS;

  const std::string keytabName = options.hasMachineKeytab ? options.machineKeytab : DEFAULT_MACHINE_KEYTAB;
  std::string shortName;
  if (readSetting(LDAP_SETTING_PREW2K_HOST, &shortName) != LDAP_SUCCESS) {
    std::string host;
    const int rc = readSetting(LDAP_SETTING_HOST, &host);
    if (rc != LDAP_SUCCESS) return rc;
    shortName = host.substr(0, host.find('.'));
  }
  std::string realm;
  int rc = readSetting(LDAP_SETTING_DOMAIN, &realm);
  if (rc != LDAP_SUCCESS) return rc;
  for (char& c : realm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string principalName = shortName + "$@" + realm;

  KrbKeytabPtr keytab(nullptr, KrbKeytabDeleter{context.context});
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{context.context});
  KerberosCCache cache(context.context);
  cache.closeOnRelease = true;
  Krb5Creds creds(context.context);
  code = krb5_kt_resolve(context.context, keytabName.c_str(), vorn::outPtr(keytab));
  if (code == 0) code = krb5_parse_name(context.context, principalName.c_str(), vorn::outPtr(client));
  if (code == 0) code = krb5_cc_resolve(context.context, cacheName.c_str(), &cache.cache);
  if (code == 0) code = krb5_cc_initialize(context.context, cache.cache, client.get());
  if (code == 0) {
    code = krb5_get_init_creds_keytab(context.context, &creds.value, client.get(), keytab.get(), 0, nullptr, nullptr);
    creds.filled = code == 0;
  }
  if (code == 0) {
    ldapext_log(LDAPEXT_LOG_TRACE, "morvex_use_machine_creds:: Storing credential into cache \n");
    code = krb5_cc_store_cred(context.context, cache.cache, &creds.value);
  }
  if (code != 0) {
    setKrb5Error(ld, code);
    return LDAP_X_KERBEROS_ERROR;
  }
  return LDAP_SUCCESS;
}

int ldapext_sasl_interactive_bind_s(LDAP* ld, const char* dn, const char* mechs, LDAPControl** serverControls,
                                    LDAPControl** clientControls, unsigned flags) {
  ldapext::SaslOptions options;
  if (!ldapext::withSaslOptions(ld, [&options](ldapext::SaslOptions* o) { options = *o; })) return LDAP_PARAM_ERROR;
  const bool quiet = flags == LDAP_SASL_QUIET;
  std::string mechList = mechs != nullptr ? mechs : "";
  if (mechList.empty()) {
    char* mech = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_X_SASL_MECH, &mech) == LDAP_OPT_SUCCESS && mech != nullptr) {
      mechList = mech;
      ldap_memfree(mech);
    }
  }
  int rc = morvex_use_machine_creds(ld);
  if (rc != LDAP_SUCCESS) {
    ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &rc);
    return rc;
  }
  if (ldap_connect(ld) != LDAP_SUCCESS) {
    int code = LDAP_SERVER_DOWN;
    ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
    return code != LDAP_SUCCESS ? code : LDAP_SERVER_DOWN;
  }
  if (mechList.empty()) mechList = serverMechanisms(ld);

  std::string host;
  ldapext::withSaslOptions(ld, [&host](ldapext::SaslOptions* o) { host = o->connectedHost; });
  if (host.empty()) {
    int nocanon = 0;
    ldap_get_option(ld, LDAP_OPT_X_SASL_NOCANON, &nocanon);
    if (nocanon) return LDAP_LOCAL_ERROR;
    host = "localhost";
  }
  char* realm = nullptr;
  ldap_get_option(ld, LDAP_OPT_X_SASL_REALM, &realm);
  vorn::SaslConnHolder conn;
  rc = ldapext_sasl_client_new("ldap", host.c_str(), realm, 0, conn.out());
  if (realm != nullptr) ldap_memfree(realm);
  if (rc != LDAPEXT_SASL_OK) {
    rc = ldapext::saslResultToLdap(rc, 0);
    ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &rc);
    return rc;
  }
  // A new exchange: the previous client and its layer go.
  ldapext_sasl_conn_t* previous = nullptr;
  ldapext::withSaslOptions(ld, [&previous](ldapext::SaslOptions* o) {
    o->krb5Error = 0;
    previous = o->conn;
    o->conn = nullptr;
  });
  if (previous != nullptr) {
    Sockbuf* sb = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) == LDAP_OPT_SUCCESS && sb != nullptr)
      ber_sockbuf_remove_io(sb, &g_saslIo, LBER_SBIOD_LEVEL_APPLICATION);
    ldapext_sasl_dispose(&previous);
  }
  ldapext::withSaslOptions(ld, [&conn](ldapext::SaslOptions* o) { ldapext_sasl_set_secprops(conn.get(), o->props); });

  const char* out = nullptr;
  unsigned outlen = 0;
  const char* chosen = nullptr;
  int saslRc = ldapext_sasl_client_start(conn.get(), mechList.c_str(), &out, &outlen, &chosen);
  if (saslRc != LDAPEXT_SASL_OK && saslRc != LDAPEXT_SASL_CONTINUE) return saslFailure(ld, conn.get(), saslRc);
  if (chosen == nullptr) return LDAP_NOT_SUPPORTED;
  if (!quiet) std::fprintf(stderr, "SASL/GSSAPI authentication started\n");

  struct timeval* limit = nullptr;
  ldap_get_option(ld, LDAP_OPT_TIMEOUT, &limit);
  struct timeval wait = {0, 0};
  const bool timed = limit != nullptr && limit->tv_sec >= 0;
  if (limit != nullptr) {
    wait = *limit;
    ldap_memfree(limit);
  }
  for (;;) {
    struct berval credentials = {outlen, const_cast<char*>(out != nullptr ? out : "")};
    int msgid = 0;
    rc = ldap_sasl_bind(ld, dn, chosen, &credentials, serverControls, clientControls, &msgid);
    if (rc != LDAP_SUCCESS) return rc;
    LDAPMessage* result = nullptr;
    struct timeval left = wait;
    const int got = ldapext_result(ld, msgid, LDAP_MSG_ALL, timed ? &left : nullptr, &result);
    if (got <= 0) {
      int code = got == 0 ? LDAP_TIMEOUT : LDAP_SERVER_DOWN;
      if (got < 0) ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
      if (got == 0) {
        ldapext_log(LDAPEXT_LOG_TRACE, "ldap_sasl_bind_s TIMEOUT\n");
        ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &code);
      }
      return code;
    }
    int err = LDAP_SUCCESS;
    vorn::BervalHolder serverCredentials;
    rc = ldap_parse_sasl_bind_result(ld, result, serverCredentials.out(), 0);
    if (rc == LDAP_SUCCESS) rc = ldap_parse_result(ld, result, &err, nullptr, nullptr, nullptr, nullptr, 1);
    if (rc != LDAP_SUCCESS) return rc;
    if (err != LDAP_SUCCESS && err != LDAP_SASL_BIND_IN_PROGRESS) return err;
    const bool serverData = serverCredentials && serverCredentials.get()->bv_len != 0;
    if (err == LDAP_SUCCESS && saslRc == LDAPEXT_SASL_OK && !serverData) break;
    saslRc = ldapext_sasl_client_step(conn.get(), serverData ? serverCredentials.get()->bv_val : nullptr,
                                      serverData ? static_cast<unsigned>(serverCredentials.get()->bv_len) : 0, &out,
                                      &outlen);
    serverCredentials.reset();
    if (saslRc != LDAPEXT_SASL_OK && saslRc != LDAPEXT_SASL_CONTINUE) return saslFailure(ld, conn.get(), saslRc);
    if (err == LDAP_SUCCESS) {
      if (saslRc == LDAPEXT_SASL_OK) break;
      rc = LDAP_LOCAL_ERROR;
      ldap_set_option(ld, LDAP_OPT_RESULT_CODE, &rc);
      return rc;
    }
  }

  const unsigned ssf = ldapext_sasl_ssf(conn.get());
  if (!quiet) {
    const char* user = ldapext_sasl_username(conn.get());
    if (user != nullptr && *user != '\0') std::fprintf(stderr, "SASL username: %s\n", user);
    std::fprintf(stderr, "SASL SSF: %lu\n", static_cast<unsigned long>(ssf));
  }
  ldapext_sasl_conn_t* bound = conn.release();
  ldapext::withSaslOptions(ld, [bound](ldapext::SaslOptions* o) { o->conn = bound; });
  if (ssf != 0) {
    Sockbuf* sb = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) return LDAP_LOCAL_ERROR;
    SaslLayer* layer = new SaslLayer{bound, ldapext_sasl_maxoutbuf(bound), std::string()};
    if (ber_sockbuf_add_io(sb, &g_saslIo, LBER_SBIOD_LEVEL_APPLICATION, layer) != 0) {
      delete layer;
      return LDAP_LOCAL_ERROR;
    }
    if (!quiet) std::fprintf(stderr, "SASL data security layer installed.\n");
  }
  return LDAP_SUCCESS;
}

}  // extern "C"
