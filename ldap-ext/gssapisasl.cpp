// The GSSAPI SASL client and its security layer.
#include "ldap-ext/gssapisasl.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "krb5-ext/include/gss_ext.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/outptr.h"
#include "ldap-ext/ldaplog.h"

namespace {

const size_t MECH_NAME_MAX = 20;
const size_t ERRTEXT_MAX = 149;
const OM_uint32 REQUEST_BASE = GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_SEQUENCE_FLAG;
const OM_uint32 REQUEST_LAYER = GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
const unsigned SECFLAG_PASSCRED = 0x20;
const int LAYER_NONE = 1;
const int LAYER_INTEGRITY = 2;
const int LAYER_CONFIDENTIALITY = 4;

enum MechState {
  STATE_AUTHENTICATING = 1,
  STATE_NEGOTIATING = 2,
  STATE_AUTHENTICATED = 4,
};

const char* const LEVEL_NAMES[] = {"No Security Layer", "Allow Privacy Integrity", "Require Privacy ",
                                   "Integrity Only"};

const unsigned char LAYER_TABLE[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 2, 2, 4, 4, 6, 6},
    {0, 0, 0, 0, 4, 4, 6, 6},
    {0, 0, 2, 2, 0, 0, 2, 2},
};

}  // namespace

// One mechanism context: the GSS-API exchange and the protected stream.
struct MechContext {
  int state = STATE_AUTHENTICATING;
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  gss_name_t target = GSS_C_NO_NAME;
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  std::string ccacheName;
  bool hasCcache = false;
  std::string targetName;
  bool hasTargetName = false;
  void* userData = nullptr;
  void* gicCallback = nullptr;
  void* gicData = nullptr;
  void* gicDataCopy = nullptr;
  void* gicDataFree = nullptr;
  std::vector<int> enctypes;
  bool confidentiality = false;
  ldapext::SaslPacketDecoder decoder;
  std::string wrapped, decoded, stepOut;

  // The handles are released in place: the settings attached before the
  // first step are keyed by the address of context.
  void release() {
    if (context != GSS_C_NO_CONTEXT) deleteGssContext(&context);
    zav_gss_forget_settings(&context);
    if (target != GSS_C_NO_NAME) releaseGssName(&target);
    if (cred != GSS_C_NO_CREDENTIAL) releaseGssCred(&cred);
    context = GSS_C_NO_CONTEXT;
    target = GSS_C_NO_NAME;
    cred = GSS_C_NO_CREDENTIAL;
  }
  ~MechContext() { release(); }
};

struct ldapext_sasl_conn {
  std::string service, realm, serverFQDN, localHost;
  unsigned flags = 0;
  std::unique_ptr<MechContext> mech;
  unsigned done = 0;
  std::string username;
  unsigned maxoutbuf = 0;
  unsigned ssf = 0;
  bool layer = false;
  std::string concat;
  int lastResult = 0;
  OM_uint32 minor = 0;
  std::string errdetail, errtext;
  std::string decodeBuffer;
  ldapext::SaslSecProps props;
  std::string mechName;
};

namespace {

int fail(ldapext_sasl_conn* conn, int code) {
  conn->lastResult = code;
  return code;
}

// Appends every message gss_display_status gives for status.
bool displayStatus(OM_uint32 status, int type, std::string* out) {
  OM_uint32 more = 0;
  do {
    OM_uint32 minor = 0;
    GssBufferHolder text;
    const OM_uint32 major = gss_display_status(&minor, status, type, GSS_C_NO_OID, &more, &text.value);
    if (GSS_ERROR(major)) return false;
    out->append(static_cast<const char*>(text.value.value), text.value.length);
  } while (more != 0);
  return true;
}

// Reports a GSS-API failure: logs it, stores the minor status and the text.
void reportGssError(ldapext_sasl_conn* conn, OM_uint32 major, OM_uint32 minor) {
  std::string text = "GSSAPI Error: ";
  if (!displayStatus(major, GSS_C_GSS_CODE, &text)) {
    ldapext_log(LDAPEXT_LOG_ANY, "GSSAPI Failure (could not get major error message)\n");
    return;
  }
  text += " (";
  if (!displayStatus(minor, GSS_C_MECH_CODE, &text)) {
    ldapext_log(LDAPEXT_LOG_ANY, "GSSAPI Failure (could not get minor error message)\n");
    return;
  }
  text += ")";
  ldapext_log(LDAPEXT_LOG_ANY, "%s\n", text.c_str());
  conn->minor = minor;
  conn->errtext = text.substr(0, ERRTEXT_MAX);
}

// Reports a failure of a Kerberos library call on the way to a GSS-API
// call as that call's failure with the Kerberos code as minor status.
void reportKrb5Error(ldapext_sasl_conn* conn, krb5_context context, krb5_error_code code) {
  std::string text = "GSSAPI Error: ";
  if (!displayStatus(GSS_S_FAILURE, GSS_C_GSS_CODE, &text)) {
    ldapext_log(LDAPEXT_LOG_ANY, "GSSAPI Failure (could not get major error message)\n");
    return;
  }
  const char* message = krb5_get_error_message(context, code);
  text += std::string(" (") + message + ")";
  krb5_free_error_message(context, message);
  ldapext_log(LDAPEXT_LOG_ANY, "%s\n", text.c_str());
  conn->minor = static_cast<OM_uint32>(code);
  conn->errtext = text.substr(0, ERRTEXT_MAX);
}

// A failure with a fixed text (no GSS-API status).
void reportFailure(ldapext_sasl_conn* conn, const char* text) {
  ldapext_log(LDAPEXT_LOG_ANY, "%s\n", text);
  conn->errtext = std::string(text).substr(0, ERRTEXT_MAX);
}

bool importName(ldapext_sasl_conn* conn, const std::string& name, gss_OID type, gss_name_t* out) {
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_importName: name=%s \n", name.c_str());
  // The terminating NUL is part of the buffer.
  gss_buffer_desc buffer = {name.size() + 1, const_cast<char*>(name.c_str())};
  OM_uint32 minor = 0;
  const OM_uint32 major = gss_import_name(&minor, &buffer, type, out);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    return false;
  }
  return true;
}

// The service-host principal of the server as text; false with the failure
// reported.
bool serverPrincipal(ldapext_sasl_conn* conn, std::string* out) {
  KerberosContextHolder context;
  if (krb5_init_context(&context.context) != 0) {
    reportFailure(conn,
                  "GSSAPI Failure: failed to initialize kerberos context while getting target server principal "
                  "name.");
    return false;
  }
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context.context});
  if (krb5_sname_to_principal(context.context, conn->serverFQDN.c_str(), conn->service.c_str(), KRB5_NT_SRV_HST,
                              vorn::outPtr(principal)) != 0) {
    reportFailure(conn, "GSSAPI Failure: failed to retrieve target server principal name.");
    return false;
  }
  KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context.context});
  if (krb5_unparse_name(context.context, principal.get(), vorn::outPtr(text)) != 0) {
    reportFailure(conn, "GSSAPI Failure: failed to convert target server principal name to string.");
    return false;
  }
  *out = text.get();
  return true;
}

// Acquires the initiator credential of the named cache into the context,
// leaving the process's default cache alone.
bool acquireCredential(ldapext_sasl_conn* conn, MechContext* mech) {
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_acquireCredential: ccachename=%s\n", mech->ccacheName.c_str());
  KerberosContextHolder context;
  krb5_error_code code = krb5_init_context(&context.context);
  KerberosCCache cache(context.context);
  cache.closeOnRelease = true;
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context.context});
  KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context.context});
  if (code == 0) code = krb5_cc_resolve(context.context, mech->ccacheName.c_str(), &cache.cache);
  if (code == 0) code = krb5_cc_get_principal(context.context, cache.cache, vorn::outPtr(principal));
  if (code == 0) code = krb5_unparse_name(context.context, principal.get(), vorn::outPtr(text));
  if (code != 0) {
    reportKrb5Error(conn, context.context, code);
    return false;
  }
  GssNamePtr name;
  if (!importName(conn, text.get(), GSS_C_NT_USER_NAME, vorn::outPtr(name))) return false;
  gss_key_value_element_desc element = {"ccache", mech->ccacheName.c_str()};
  gss_key_value_set_desc store = {1, &element};
  OM_uint32 minor = 0;
  OM_uint32 major = gss_acquire_cred_from(&minor, name.get(), GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE,
                                          &store, &mech->cred, nullptr, nullptr);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    return false;
  }
  if (!mech->enctypes.empty() && mech->enctypes[0] != 0) {
    std::vector<krb5_enctype> types;
    for (int t : mech->enctypes) {
      if (t == 0) break;
      types.push_back(static_cast<krb5_enctype>(t));
    }
    major = gss_krb5_set_allowable_enctypes(&minor, mech->cred, static_cast<OM_uint32>(types.size()), types.data());
    if (GSS_ERROR(major)) {
      reportGssError(conn, major, minor);
      return false;
    }
  }
  return true;
}

int stepAuthenticate(ldapext_sasl_conn* conn, MechContext* mech, const char* in, unsigned inlen, const char** out,
                     unsigned* outlen) {
  ldapext_log(LDAPEXT_LOG_TRACE, "setup_authneg\n");
  OM_uint32 minor = 0;
  if (inlen == 0 && mech->context != GSS_C_NO_CONTEXT) {
    deleteGssContext(&mech->context);
    mech->context = GSS_C_NO_CONTEXT;
  }
  OM_uint32 requested = REQUEST_BASE;
  if (conn->props.level != 0) {
    requested |= REQUEST_LAYER;
    ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_client_mech_step: Request for privacy/integrity security layer\n");
  }
  if (conn->props.flags & SECFLAG_PASSCRED) requested |= GSS_C_DELEG_FLAG;

  if (mech->target == GSS_C_NO_NAME) {
    if (!mech->hasTargetName) {
      if (conn->serverFQDN.empty()) {
        reportFailure(conn, "GSSAPI Failure: no serverFQDN");
        mech->release();
        return LDAPEXT_SASL_FAIL;
      }
      if (!serverPrincipal(conn, &mech->targetName)) return LDAPEXT_SASL_FAIL;
      mech->hasTargetName = true;
    }
    if (!importName(conn, mech->targetName, const_cast<gss_OID>(gss_nt_krb5_name), &mech->target)) {
      mech->release();
      return LDAPEXT_SASL_FAIL;
    }
  }
  if (mech->hasCcache && mech->cred == GSS_C_NO_CREDENTIAL) {
    ldapext_log(LDAPEXT_LOG_TRACE, "setup_authneg: Acquire credential from credential cache=%s\n",
                mech->ccacheName.c_str());
    if (!acquireCredential(conn, mech)) {
      mech->release();
      return LDAPEXT_SASL_FAIL;
    }
  }
  if (mech->context == GSS_C_NO_CONTEXT) {
    if (mech->userData != nullptr)
      gss_init_server_locator(&minor, &mech->context, GSS_C_NO_OID,
                              reinterpret_cast<krb5_dc_locator_fn>(mech->userData));
    if (mech->gicCallback != nullptr)
      gss_init_gic_callback(&minor, &mech->context, GSS_C_NO_OID,
                            reinterpret_cast<krb5_gic_callback_fn>(mech->gicCallback), mech->gicData,
                            reinterpret_cast<krb5_gic_data_copy_fn>(mech->gicDataCopy),
                            reinterpret_cast<krb5_gic_data_free_fn>(mech->gicDataFree));
  }
  gss_buffer_desc input = {inlen, const_cast<char*>(in)};
  GssBufferHolder output;
  OM_uint32 granted = 0;
  const OM_uint32 major = zav_gss_init_sec_context(
      &minor, mech->cred, &mech->context, mech->target, GSS_C_NO_OID, requested, GSS_C_INDEFINITE,
      GSS_C_NO_CHANNEL_BINDINGS, inlen != 0 ? &input : GSS_C_NO_BUFFER, nullptr, &output.value, &granted, nullptr);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    mech->release();
    return LDAPEXT_SASL_FAIL;
  }
  if ((granted & GSS_C_DELEG_FLAG) != (requested & GSS_C_DELEG_FLAG))
    ldapext_log(LDAPEXT_LOG_ANY, "GSSAPI warning: no credentials were passed\n");
  mech->stepOut.assign(static_cast<const char*>(output.value.value), output.value.length);
  if (out != nullptr) *out = mech->stepOut.data();
  if (outlen != nullptr) *outlen = static_cast<unsigned>(mech->stepOut.size());
  if (major == GSS_S_COMPLETE) mech->state = STATE_NEGOTIATING;
  return LDAPEXT_SASL_CONTINUE;
}

int stepNegotiate(ldapext_sasl_conn* conn, MechContext* mech, const char* in, unsigned inlen, const char** out,
                  unsigned* outlen) {
  OM_uint32 minor = 0;
  gss_buffer_desc input = {inlen, const_cast<char*>(in)};
  GssBufferHolder plain;
  OM_uint32 major = gss_unwrap(&minor, mech->context, &input, &plain.value, nullptr, nullptr);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    mech->release();
    return LDAPEXT_SASL_FAIL;
  }
  int offer = 0;
  unsigned serverMax = 0;
  if (!ldapext::parseLayerOffer(std::string(static_cast<const char*>(plain.value.value), plain.value.length), &offer,
                                &serverMax)) {
    reportFailure(conn, "GSSAPI Failure: short security layer token");
    mech->release();
    return LDAPEXT_SASL_FAIL;
  }
  conn->maxoutbuf = serverMax;
  const int level = conn->props.level;
  const int layer = ldapext::selectLayer(level, offer);
  ldapext_log(LDAPEXT_LOG_TRACE, "get_my_ssfcap: Rrequest security level %d (%s); we selected %d layer\n", level,
              ldapext::protectionLevelName(level), layer);
  const char* layerName = "No Security Layer";
  if (layer & LAYER_CONFIDENTIALITY) {
    conn->ssf = 56;
    conn->layer = true;
    mech->confidentiality = true;
    layerName = "Privacy protection only";
  } else if (layer & LAYER_INTEGRITY) {
    conn->ssf = 1;
    conn->layer = true;
    mech->confidentiality = false;
    layerName = "Integrity protection only";
  } else if (layer & LAYER_NONE) {
    conn->ssf = 0;
    conn->layer = false;
  } else {
    ldapext_log(LDAPEXT_LOG_ANY, "There's no appropriate security layer (server has -%d; we need - %s.\n", offer,
                ldapext::protectionLevelName(level));
    mech->release();
    return LDAPEXT_SASL_NOLAYER;
  }
  if (conn->layer) {
    OM_uint32 maxInput = 0;
    major = gss_wrap_size_limit(&minor, mech->context, mech->confidentiality ? 1 : 0, GSS_C_QOP_DEFAULT,
                                conn->maxoutbuf, &maxInput);
    if (!GSS_ERROR(major))
      conn->maxoutbuf = maxInput > conn->maxoutbuf ? 2 * conn->maxoutbuf - maxInput : maxInput;
  }
  ldapext_log(LDAPEXT_LOG_TRACE, "get_my_ssf: Selected \"%s\" protection, maxoutbuf size=%d\n", layerName,
              static_cast<int>(conn->maxoutbuf));
  const std::string reply = ldapext::layerReply(layer, conn->props.maxbufsize);
  gss_buffer_desc replyBuffer = {reply.size(), const_cast<char*>(reply.data())};
  GssBufferHolder wrapped;
  major = gss_wrap(&minor, mech->context, 0, GSS_C_QOP_DEFAULT, &replyBuffer, nullptr, &wrapped.value);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    mech->release();
    return LDAPEXT_SASL_FAIL;
  }
  mech->stepOut.assign(static_cast<const char*>(wrapped.value.value), wrapped.value.length);
  if (out != nullptr) *out = mech->stepOut.data();
  if (outlen != nullptr) *outlen = static_cast<unsigned>(mech->stepOut.size());
  mech->state = STATE_AUTHENTICATED;
  conn->done = 1;
  mech->decoder.reset(conn->props.maxbufsize < LDAPEXT_SASL_MAXBUF_MAX ? conn->props.maxbufsize
                                                                       : LDAPEXT_SASL_MAXBUF_MAX);
  return LDAPEXT_SASL_OK;
}

bool unwrapPacket(void* context, const std::string& packet, std::string* plain) {
  ldapext_sasl_conn* conn = static_cast<ldapext_sasl_conn*>(context);
  MechContext* mech = conn->mech.get();
  ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_decode_packet: sasl_gssapi_state=%d, input=%p, inputlen=%d\n",
              mech->state, static_cast<const void*>(packet.data()), static_cast<int>(packet.size()));
  if (mech->state != STATE_AUTHENTICATED) {
    ldapext_log(LDAPEXT_LOG_ANY, "GSSAPI Failure\n");
    return false;
  }
  OM_uint32 minor = 0;
  gss_buffer_desc input = {packet.size(), const_cast<char*>(packet.data())};
  GssBufferHolder output;
  const OM_uint32 major = gss_unwrap(&minor, mech->context, &input, &output.value, nullptr, nullptr);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    return false;
  }
  plain->assign(static_cast<const char*>(output.value.value), output.value.length);
  return true;
}

}  // namespace

namespace ldapext {

const char* protectionLevelName(int level) {
  return level >= 0 && level <= 3 ? LEVEL_NAMES[level] : "Unknown";
}

int selectLayer(int level, int offer) {
  if (level < 0 || level > 3) return 0;
  return LAYER_TABLE[level][offer & 7];
}

bool parseLayerOffer(const std::string& token, int* offer, unsigned* maxbuf) {
  if (token.size() < 4) return false;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(token.data());
  *offer = b[0] & 7;
  *maxbuf = static_cast<unsigned>(b[1]) << 16 | static_cast<unsigned>(b[2]) << 8 | b[3];
  return true;
}

std::string layerReply(int layer, unsigned maxrecv) {
  const unsigned size = maxrecv > LDAPEXT_SASL_MAXBUF_MAX ? LDAPEXT_SASL_MAXBUF_MAX : maxrecv;
  std::string out(4, '\0');
  out[0] = static_cast<char>(layer);
  out[1] = static_cast<char>((size >> 16) & 0xFF);
  out[2] = static_cast<char>((size >> 8) & 0xFF);
  out[3] = static_cast<char>(size & 0xFF);
  return out;
}

void SaslPacketDecoder::reset(size_t capacity) {
  m_needPrefix = 4;
  m_length = 0;
  m_packet.clear();
  m_capacity = capacity;
}

SaslDecodeResult SaslPacketDecoder::feed(const unsigned char* data, size_t len, Unwrap unwrap, void* context,
                                         std::string* out) {
  size_t at = 0;
  while (at < len) {
    if (m_needPrefix > 0) {
      while (m_needPrefix > 0 && at < len) m_prefix[4 - m_needPrefix--] = data[at++];
      if (m_needPrefix > 0) return SASL_DECODE_OK;
      m_length = static_cast<size_t>(m_prefix[0]) << 24 | static_cast<size_t>(m_prefix[1]) << 16 |
                 static_cast<size_t>(m_prefix[2]) << 8 | m_prefix[3];
      if (m_length == 0) return SASL_DECODE_FAIL;
      if (m_length > m_capacity) {
        if (2 * m_length <= LDAPEXT_SASL_MAXBUF_MAX) {
          m_capacity = 2 * m_length;
        } else if (m_length <= LDAPEXT_SASL_MAXBUF_MAX - 1 && m_capacity <= LDAPEXT_SASL_MAXBUF_MAX) {
          m_capacity = LDAPEXT_SASL_MAXBUF_MAX;
        } else {
          ldapext_log(LDAPEXT_LOG_ANY, "ERROR gssapi_decode: encoded packet larger than max: %d.\n",
                      static_cast<int>(LDAPEXT_SASL_MAXBUF_MAX));
          return SASL_DECODE_TOOBIG;
        }
        ldapext_log(LDAPEXT_LOG_ANY,
                    "gssapi_decode: encoded packet size greater than current buffer increased the buffer to two "
                    "times the requested length: %d\n",
                    static_cast<int>(m_capacity));
      }
      m_packet.clear();
      m_packet.reserve(m_length);
    }
    const size_t take = std::min(len - at, m_length - m_packet.size());
    m_packet.append(reinterpret_cast<const char*>(data + at), take);
    at += take;
    if (m_packet.size() < m_length) return SASL_DECODE_OK;
    std::string plain;
    if (!unwrap(context, m_packet, &plain)) return SASL_DECODE_FAIL;
    out->append(plain);
    m_packet.clear();
    m_needPrefix = 4;
  }
  return SASL_DECODE_OK;
}

}  // namespace ldapext

extern "C" {

int ldapext_sasl_client_new(const char* service, const char* serverFQDN, const char* realm, unsigned flags,
                            ldapext_sasl_conn_t** out) {
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_client_new\n");
  if (service == nullptr || out == nullptr) return LDAPEXT_SASL_BADPARAM;
  std::unique_ptr<ldapext_sasl_conn> conn(new ldapext_sasl_conn());
  conn->service = service;
  if (serverFQDN != nullptr) conn->serverFQDN = serverFQDN;
  if (realm != nullptr) conn->realm = realm;
  conn->flags = flags;
  char host[64];
  std::memset(host, 0, sizeof host);
  gethostname(host, sizeof host - 1);
  conn->localHost = host;
  *out = conn.release();
  return LDAPEXT_SASL_OK;
}

void ldapext_sasl_set_secprops(ldapext_sasl_conn_t* conn, const ldapext::SaslSecProps& props) {
  if (conn != nullptr) conn->props = props;
}

int ldapext_sasl_client_start(ldapext_sasl_conn_t* conn, const char* mechlist, const char** out, unsigned* outlen,
                              const char** mech) {
  if (conn == nullptr || mechlist == nullptr) return LDAPEXT_SASL_BADPARAM;
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_client_start: mechlist=%s\n", mechlist);
  bool found = false;
  const std::string list = mechlist;
  size_t at = 0;
  while (at < list.size() && !found) {
    size_t end = at;
    while (end < list.size() && (std::isalnum(static_cast<unsigned char>(list[end])) || list[end] == '_' ||
                                 list[end] == '-'))
      ++end;
    const std::string name = list.substr(at, std::min(end - at, MECH_NAME_MAX));
    if (!name.empty() && strcasecmp(name.c_str(), "GSSAPI") == 0) found = true;
    at = end + 1;
  }
  if (!found) return fail(conn, LDAPEXT_SASL_NOMECH);
  conn->mechName = "GSSAPI";
  if (mech != nullptr) *mech = conn->mechName.c_str();

  ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_client_mech_new\n");
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_gss_new_context\n");
  std::unique_ptr<MechContext> context(new MechContext());
  for (const auto& property : conn->props.properties) {
    if (strcasecmp(property.first.c_str(), "GSSAPI_CRED_CACHE_NAME") == 0) {
      context->ccacheName = property.second;
      context->hasCcache = true;
    } else if (strcasecmp(property.first.c_str(), "GSSAPI_ZAV_TARGET_NAME") == 0) {
      context->targetName = property.second;
      context->hasTargetName = true;
    }
  }
  context->userData = conn->props.krb5UserData;
  context->gicCallback = conn->props.gicCallback;
  context->gicData = conn->props.gicData;
  context->gicDataCopy = conn->props.gicDataCopy;
  context->gicDataFree = conn->props.gicDataFree;
  if (!conn->props.enctypes.empty() && conn->props.enctypes[0] != 0) context->enctypes = conn->props.enctypes;
  conn->mech = std::move(context);
  if (out == nullptr) return LDAPEXT_SASL_CONTINUE;
  return ldapext_sasl_client_step(conn, nullptr, 0, out, outlen);
}

int ldapext_sasl_client_step(ldapext_sasl_conn_t* conn, const char* serverin, unsigned serverinlen, const char** out,
                             unsigned* outlen) {
  if (conn == nullptr) return LDAPEXT_SASL_BADPARAM;
  if (serverin == nullptr && serverinlen != 0) {
    ldapext_log(LDAPEXT_LOG_ANY, "Parameter error in gssapi-util near line %d\n", __LINE__);
    return fail(conn, LDAPEXT_SASL_BADPARAM);
  }
  if (conn->done) {
    ldapext_log(LDAPEXT_LOG_TRACE, "attempting client step after doneflag\n");
    return fail(conn, LDAPEXT_SASL_FAIL);
  }
  if (out != nullptr) *out = nullptr;
  if (outlen != nullptr) *outlen = 0;
  MechContext* mech = conn->mech.get();
  if (mech == nullptr) return fail(conn, LDAPEXT_SASL_NOTDONE);
  ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_client_mech_step: sasl_gssapi_state=%d, serverinlen=%d\n", mech->state,
              static_cast<int>(serverinlen));
  int rc;
  if (mech->state == STATE_AUTHENTICATING) {
    rc = stepAuthenticate(conn, mech, serverin, serverinlen, out, outlen);
  } else if (mech->state == STATE_NEGOTIATING) {
    rc = stepNegotiate(conn, mech, serverin, serverinlen, out, outlen);
  } else {
    ldapext_log(LDAPEXT_LOG_ANY, "Invalid GSSAPI client step %d\n", mech->state);
    rc = LDAPEXT_SASL_FAIL;
  }
  // A failed exchange cannot be continued: its context is gone.
  if (rc < 0) mech->state = 0;
  if (rc == LDAPEXT_SASL_OK) {
    if (out != nullptr && *out == nullptr) *out = "";
    if (conn->maxoutbuf == 0) conn->maxoutbuf = conn->props.maxbufsize;
  }
  conn->lastResult = rc;
  return rc;
}

int ldapext_sasl_encodev(ldapext_sasl_conn_t* conn, const struct iovec* vectors, unsigned count, const char** out,
                         unsigned* outlen) {
  if (conn == nullptr || out == nullptr || outlen == nullptr || (vectors == nullptr && count != 0))
    return conn != nullptr ? fail(conn, LDAPEXT_SASL_BADPARAM) : LDAPEXT_SASL_BADPARAM;
  if (conn->props.maxbufsize == 0) {
    conn->errtext = "called sasl_encode[v] with application that does not support security layers";
    return fail(conn, LDAPEXT_SASL_TOOWEAK);
  }
  size_t total = 0;
  for (unsigned i = 0; i < count; ++i) total += vectors[i].iov_len;
  if (total > conn->maxoutbuf) return fail(conn, LDAPEXT_SASL_BADPARAM);
  conn->concat.clear();
  for (unsigned i = 0; i < count; ++i)
    conn->concat.append(static_cast<const char*>(vectors[i].iov_base), vectors[i].iov_len);
  MechContext* mech = conn->mech.get();
  if (!conn->layer) {
    *out = conn->concat.data();
    *outlen = static_cast<unsigned>(conn->concat.size());
    return LDAPEXT_SASL_OK;
  }
  ldapext_log(LDAPEXT_LOG_TRACE, "sasl_gss_encode: sasl_gssapi_state=%d, output=%p, privacy=%d\n",
              mech != nullptr ? mech->state : 0, static_cast<const void*>(out),
              mech != nullptr && mech->confidentiality ? 1 : 0);
  if (mech == nullptr || mech->state != STATE_AUTHENTICATED) return fail(conn, LDAPEXT_SASL_NOTDONE);
  OM_uint32 minor = 0;
  gss_buffer_desc input = {conn->concat.size(), const_cast<char*>(conn->concat.data())};
  GssBufferHolder token;
  const OM_uint32 major = gss_wrap(&minor, mech->context, mech->confidentiality ? 1 : 0, GSS_C_QOP_DEFAULT, &input,
                                   nullptr, &token.value);
  if (GSS_ERROR(major)) {
    reportGssError(conn, major, minor);
    return fail(conn, LDAPEXT_SASL_FAIL);
  }
  const uint32_t n = static_cast<uint32_t>(token.value.length);
  mech->wrapped.resize(4);
  mech->wrapped[0] = static_cast<char>(n >> 24);
  mech->wrapped[1] = static_cast<char>(n >> 16);
  mech->wrapped[2] = static_cast<char>(n >> 8);
  mech->wrapped[3] = static_cast<char>(n);
  mech->wrapped.append(static_cast<const char*>(token.value.value), token.value.length);
  *out = mech->wrapped.data();
  *outlen = static_cast<unsigned>(mech->wrapped.size());
  return LDAPEXT_SASL_OK;
}

int ldapext_sasl_encode(ldapext_sasl_conn_t* conn, const char* data, unsigned len, const char** out,
                        unsigned* outlen) {
  if (conn == nullptr) return LDAPEXT_SASL_BADPARAM;
  if (data == nullptr || len == 0 || out == nullptr || outlen == nullptr) return fail(conn, LDAPEXT_SASL_BADPARAM);
  struct iovec vector = {const_cast<char*>(data), len};
  return ldapext_sasl_encodev(conn, &vector, 1, out, outlen);
}

int ldapext_sasl_decode(ldapext_sasl_conn_t* conn, const char* data, unsigned len, const char** out,
                        unsigned* outlen) {
  if (conn == nullptr || out == nullptr || outlen == nullptr || (data == nullptr && len != 0))
    return conn != nullptr ? fail(conn, LDAPEXT_SASL_BADPARAM) : LDAPEXT_SASL_BADPARAM;
  if (conn->props.maxbufsize == 0) {
    conn->errtext = "called sasl_decode with application that does not support security layers";
    return fail(conn, LDAPEXT_SASL_TOOWEAK);
  }
  MechContext* mech = conn->mech.get();
  if (!conn->layer || mech == nullptr) {
    if (len > conn->props.maxbufsize) {
      conn->errtext = "input too large for default sasl_decode";
      return fail(conn, LDAPEXT_SASL_BUFOVER);
    }
    conn->decodeBuffer.assign(data, len);
    *out = conn->decodeBuffer.c_str();
    *outlen = len;
    return LDAPEXT_SASL_OK;
  }
  ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_decode:  sasl_gssapi_state=%d input=%p, inputlen=%d\n", mech->state,
              static_cast<const void*>(data), static_cast<int>(len));
  mech->decoded.clear();
  const ldapext::SaslDecodeResult rc = mech->decoder.feed(reinterpret_cast<const unsigned char*>(data), len,
                                                          unwrapPacket, conn, &mech->decoded);
  *outlen = static_cast<unsigned>(mech->decoded.size());
  *out = *outlen == 0 ? nullptr : mech->decoded.c_str();
  if (rc != ldapext::SASL_DECODE_OK) return fail(conn, static_cast<int>(rc));
  return LDAPEXT_SASL_OK;
}

void ldapext_sasl_dispose(ldapext_sasl_conn_t** conn) {
  if (conn == nullptr || *conn == nullptr) return;
  if ((*conn)->mech) ldapext_log(LDAPEXT_LOG_TRACE, "gssapi_common_mech_dispose\n");
  delete *conn;
  *conn = nullptr;
}

const char* ldapext_sasl_errstring(int code, const char** lang) {
  if (lang != nullptr) *lang = "en-us";
  switch (code) {
    case 0: return "successful result";
    case 1: return "another step is needed in authentication";
    case 2: return "needs user interaction";
    case -1: return "generic failure";
    case -2: return "no memory available";
    case -3: return "overflowed buffer";
    case -4: return "no mechanism available";
    case -5: return "bad protocol / cancel";
    case -6: return "can't request info until later in exchange";
    case -7: return "invalid parameter supplied";
    case -8: return "transient failure (e.g., weak key)";
    case -9: return "integrity check failed";
    case -10: return "server failed mutual authentication step";
    case -11: return "mechanism doesn't support requested feature";
    case -12: return "SASL library not initialized";
    case -13: return "authentication failure";
    case -14: return "authorization failure";
    case -15: return "mechanism too weak for this user";
    case -16: return "encryption needed to use mechanism";
    case -17: return "One time use of a plaintext password will enable requested mechanism for user";
    case -18: return "passphrase expired, has to be reset";
    case -19: return "account disabled";
    case -20: return "user not found";
    case -21: return "passphrase locked";
    case -22: return "requested change was not needed";
    case -23: return "version mismatch with plug-in";
    case -24: return "remote authentication server unavailable";
    case -26: return "user exists, but no verifier for user";
    case -27: return "passphrase is too weak for security policy";
    case -28: return "user supplied passwords are not permitted";
    case -29: return "authentication method is not supported by server.";
    default: return "undefined error!";
  }
}

const char* ldapext_sasl_errdetail(ldapext_sasl_conn_t* conn) {
  if (conn == nullptr) return nullptr;
  char head[128];
  std::snprintf(head, sizeof head, "SASL(%d): %s: ", conn->lastResult,
                ldapext_sasl_errstring(conn->lastResult, nullptr));
  conn->errdetail = std::string(head) + conn->errtext;
  return conn->errdetail.c_str();
}

unsigned ldapext_sasl_ssf(const ldapext_sasl_conn_t* conn) { return conn != nullptr ? conn->ssf : 0; }
unsigned ldapext_sasl_maxoutbuf(const ldapext_sasl_conn_t* conn) { return conn != nullptr ? conn->maxoutbuf : 0; }
const char* ldapext_sasl_username(const ldapext_sasl_conn_t* conn) {
  return conn != nullptr ? conn->username.c_str() : "";
}
unsigned ldapext_sasl_minor_status(const ldapext_sasl_conn_t* conn) { return conn != nullptr ? conn->minor : 0; }

}  // extern "C"
