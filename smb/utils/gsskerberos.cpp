// The Kerberos GSS-API initiator context.
#include "smb/utils/include/gsskerberos.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <gssapi/gssapi_ext.h>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/gss_ext.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "smb.util.kerberos";
const char* const SOURCE = "../smb/utils/gsskerberos";
// Enctypes the Kerberos library knows, plus the list's end.
const int ENCTYPE_LIST_SIZE = 17;

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

[[noreturn]] void throwKerberos(const std::string& message, int code, int line) {
  throw KerberosException(SOURCE, line, cutMessage(message).c_str(), "KerberosException", code);
}
#define THROW_KRB(message, code) throwKerberos((message), static_cast<int>(code), __LINE__)

void hexDump(const char* message, const void* data, size_t length) {
  const LoggerPtr& log = logger();
  if (log && log->isEnabled(Logger::TRACE)) log->hexData(Logger::TRACE, message, data, length);
}

// A caller's bytes as a GSS buffer (not copied, never released).
gss_buffer_desc callerBuffer(const void* data, long long length) {
  gss_buffer_desc b = GSS_C_EMPTY_BUFFER;
  if (data != nullptr && length > 0) {
    b.length = static_cast<size_t>(length);
    b.value = const_cast<void*>(data);
  }
  return b;
}

// The DES and RC4 enctypes, whose contexts use RFC 1964 tokens.
bool isRfc1964Enctype(uint32_t enctype) {
  switch (enctype) {
    case 1: case 2: case 3: case 4: case 8: case 23: case 24: return true;
    default: return false;
  }
}

void appendDerLength(uint64_t n, std::string* out) {
  if (n <= 127) {
    out->push_back(static_cast<char>(n));
    return;
  }
  int bytes = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n < 0x1000000 ? 3 : 4;
  out->push_back(static_cast<char>(0x80 | bytes));
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

}  // namespace

int dceWrapHeaderSize(int protocol, int defSize, const uint8_t* token, size_t length) {
  if (protocol != 0) return defSize;
  if (token == nullptr || length < 1 || token[0] != 0x60) return 0;
  int size = defSize;
  if (length >= 2 && (token[1] & 0x80) != 0) size += token[1] & 0x0f;
  return size;
}

bool rebuildDceToken(int protocol, int defSize, const uint8_t* header, size_t headerLength, const uint8_t* data,
                     size_t dataLength, std::string* out) {
  if (header == nullptr) headerLength = 0;
  if (data == nullptr) dataLength = 0;
  std::string token;
  if (protocol == 0) {
    if (defSize < 2 || headerLength < 2) return false;
    const size_t body = static_cast<size_t>(defSize - 2);
    const uint64_t n = static_cast<uint64_t>(body) + dataLength;
    if (n > 0xFFFFFFFFull) return false;
    token.push_back(static_cast<char>(header[0]));
    appendDerLength(n, &token);
    size_t pos = 2;
    if ((header[1] & 0x80) != 0) pos += header[1] & 0x0f;
    if (pos > headerLength || headerLength - pos < body) return false;
    token.append(reinterpret_cast<const char*>(header + pos), body);
  } else {
    if (defSize < 0 || headerLength < static_cast<size_t>(defSize)) return false;
    token.append(reinterpret_cast<const char*>(header), static_cast<size_t>(defSize));
  }
  if (dataLength > 0) token.append(reinterpret_cast<const char*>(data), dataLength);
  out->append(token);
  return true;
}

// ---- GSS ------------------------------------------------------------------------

GSS::GSS() : m_flags(0), m_returnedFlags(0) {}

GSS::GSS(const char* targetName, int flagsWord)
    : m_targetName(targetName ? targetName : ""), m_flags(flagsWord), m_returnedFlags(0) {}

GSS::~GSS() {}

const char* GSS::getTargetName() const { return m_targetName.c_str(); }
void GSS::setTargetName(const std::string& name) { m_targetName = name; }
void GSS::setTargetName(const char* name) { m_targetName = name ? name : ""; }
int GSS::getFlags() const { return m_flags; }
int GSS::setFlags(int flags) {
  int previous = m_flags;
  m_flags = flags;
  return previous;
}
void GSS::cleanup() {}
long GSS::reservedQuery() { return 0; }
void GSS::getMIC(const void*, int, NetBuf&) {}
void GSS::verifyMIC(const void*, int, const void*, int) {}
void GSS::wrap(const void*, size_t, NetBuf&) {}
void GSS::unwrap(const void*, size_t, NetBuf&) {}
int GSS::getReturnedFlags() const { return m_returnedFlags; }

// ---- GSSKerberos ----------------------------------------------------------------

GSSKerberos::GSSKerberos() : GSS() { init(); }

GSSKerberos::GSSKerberos(const char* targetName, int flagsWord) : GSS(targetName, flagsWord) { init(); }

void GSSKerberos::init() {
  m_lucid = nullptr;
  m_locator = krb5_dc_locator_callback;
  m_callback = nullptr;
  m_copy = nullptr;
  m_free = nullptr;
  m_context = GSS_C_NO_CONTEXT;
  m_name = GSS_C_NO_NAME;
  m_nameHeld = false;
  resetContext();
}

GSSKerberos::~GSSKerberos() {
  try {
    cleanup();
  } catch (...) {
    // A destructor reports nothing.
  }
  releaseGSSName();
}

void GSSKerberos::setTargetName(const std::string& name) {
  GSS::setTargetName(name);
  initGSSName();
}

void GSSKerberos::setTargetName(const char* name) {
  GSS::setTargetName(name);
  initGSSName();
}

void GSSKerberos::releaseGSSName() {
  if (m_nameHeld) releaseGssName(&m_name);
  m_name = GSS_C_NO_NAME;
  m_nameHeld = false;
}

void GSSKerberos::deleteSecContext() {
  // Settings kept beside the handle would otherwise answer for a later
  // context in the same place.
  zav_gss_forget_settings(&m_context);
  if (m_context != GSS_C_NO_CONTEXT) deleteGssContext(&m_context);
  m_context = GSS_C_NO_CONTEXT;
}

void GSSKerberos::cleanup() {
  releaseGSSName();
  zav_gss_forget_settings(&m_context);
  deleteSecContext();
  m_cred.releaseCred();
  if (m_lucid != nullptr) {
    OM_uint32 minor = 0;
    gss_krb5_free_lucid_sec_context(&minor, m_lucid);
    m_lucid = nullptr;
  }
}

void GSSKerberos::resetContext() {
  // Both callers run cleanup first; a context still held here is released
  // rather than lost.
  zav_gss_forget_settings(&m_context);
  deleteSecContext();
  if (m_lucid != nullptr) {
    OM_uint32 minor = 0;
    gss_krb5_free_lucid_sec_context(&minor, m_lucid);
    m_lucid = nullptr;
  }
  m_callback = nullptr;
  m_locator = krb5_dc_locator_callback;
}

void GSSKerberos::useDCLocator(const void* enable) {
  if (enable != nullptr) m_locator = krb5_dc_locator_callback;
}

void GSSKerberos::setCallbacks(krb5_gic_callback_fn callback, const boost::shared_ptr<void>& data,
                               krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn freeFn) {
  if (callback != nullptr) m_callback = callback;
  if (data) m_callbackData = data;
  if (copy != nullptr) m_copy = copy;
  if (freeFn != nullptr) m_free = freeFn;
}

gss_name_t GSSKerberos::importGSSName(const char* name, char** canonical) {
  std::string text = name ? name : "";
  KerberosContextHolder ctx = m_kctx.clone();
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{ctx.context});
  krb5_error_code rc = krb5_parse_name(ctx.context, text.c_str(), outPtr(principal));
  VORN_LOG(logger(), Logger::DEBUG, "GSSKeberos::importGSSName: name:%s, rc=%d", text.c_str(), rc);
  if (rc != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "GSSKeberos::importGSSName: Failed to krb_parse_name:%s, rc=%d, continue ...",
             text.c_str(), rc);
  } else {
    KrbUnparsedNamePtr unparsed(nullptr, KrbUnparsedNameDeleter{ctx.context});
    rc = krb5_unparse_name(ctx.context, principal.get(), outPtr(unparsed));
    if (rc != 0) THROW_KRB(KerberosErrorText(rc, "unparse name"), rc);
    text = unparsed.get();
    if (canonical != nullptr) *canonical = ::strdup(text.c_str());
    VORN_LOG(logger(), Logger::DEBUG, "GSSKeberos::importGSSName: import GSS using parsed name: %s", text.c_str());
  }
  return GSSCredential::importGSSName(text, const_cast<gss_OID>(gss_nt_krb5_name));
}

void GSSKerberos::initGSSName() {
  releaseGSSName();
  char* canonical = nullptr;
  m_name = importGSSName(m_targetName.c_str(), &canonical);
  m_nameHeld = true;
  if (canonical != nullptr) {
    std::unique_ptr<char, decltype(&::free)> holder(canonical, &::free);
    VORN_LOG(logger(), Logger::DEBUG, "Target service name updated from %s to %s ", m_targetName.c_str(), canonical);
    m_targetName = canonical;
  }
}

std::string GSSKerberos::initCredentials(const char* cacheName, krb5_dc_locator_fn locator) {
  std::string result;
  m_locator = locator ? locator : krb5_dc_locator_callback;
  if (cacheName == nullptr || *cacheName == '\0') {
    result = findUserCCache(Krb5CredentialsCache::instance(), ::getuid(), true);
  } else {
    VORN_LOG(logger(), Logger::TRACE, "Acquire non-default credentials (ccacheName=%s).", cacheName);
    result = cacheName;
  }
  // A credential held from an earlier acquisition is not lost.
  m_cred.releaseCred();
  try {
    m_cred.acquireCred(result.c_str());
  } catch (const GSSCredException& e) {
    THROW_KRB("gss_acquire_cred() failed", e.rc());
  }
  return result;
}

int GSSKerberos::setAllowableEtypes(krb5_enctype* list) {
  std::string::size_type at = m_targetName.find('@');
  const std::string realm = at == std::string::npos ? std::string() : m_targetName.substr(at + 1);
  VORN_LOG(logger(), Logger::TRACE, "GSSKerberos::setAllowableEtypes for realm '%s'", realm.c_str());
  int count = getKrb5EncList(list, ENCTYPE_LIST_SIZE, realm);
  m_cred.setAllowableEtypes(count, list);
  return count;
}

void GSSKerberos::audit(int event, OM_uint32 minor) {
  const std::string user = m_cred.getPrincipalName();
  if (event == 2701) {
    const char* error = KerberosErrorMessage(static_cast<krb5_error_code>(minor));
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, getTargetName(), AT_PARAM_UTF8STRING,
                       error ? error : "", AT_PARAM_END);
  } else {
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, getTargetName(), AT_PARAM_END);
  }
}

int GSSKerberos::initSecurityContext(const void* token, int length, NetBuf& out, int extraFlags) {
  if (getFlags() <= 0) return 0;
  gss_buffer_desc input = callerBuffer(token, length);
  out.setCursor(0);
  if (!m_nameHeld) initGSSName();
  OM_uint32 minor = 0;
  if (m_locator != nullptr && GSS_ERROR(gss_init_server_locator(&minor, &m_context, GSS_C_NO_OID, m_locator)))
    THROW_KRB("gss_init_server_locator failed", minor);
  if (m_callback != nullptr &&
      GSS_ERROR(gss_init_gic_callback(&minor, &m_context, GSS_C_NO_OID, m_callback, m_callbackData.get(), m_copy,
                                      m_free)))
    THROW_KRB("gss_init_gic_callback failed", minor);
  // The credential's enctypes choose the service ticket and the
  // authenticator's subkey types, both of the first round only.
  if (m_context == GSS_C_NO_CONTEXT) {
    krb5_enctype list[ENCTYPE_LIST_SIZE] = {};
    const int count = setAllowableEtypes(list);
    // The first round need not ask the credential what it was just told.
    (void)zav_gss_init_cred_facts(&minor, &m_context, m_cred.getCCacheName().c_str(), list,
                                  static_cast<size_t>(count));
  }
  // A DCE-style acceptor reads the authenticator's flags to choose how it
  // protects its answers: at integrity only, a claimed confidentiality has
  // it fault the first call.
  if (m_context == GSS_C_NO_CONTEXT && (extraFlags & GSS_FLAG_DCE_STYLE) && !(extraFlags & GSS_FLAG_CONF))
    m_cred.claimOnlyRequestedFlags();

  const OM_uint32 requested = static_cast<OM_uint32>(extraFlags) | GSS_FLAG_MUTUAL | GSS_FLAG_REPLAY |
                              GSS_FLAG_SEQUENCE;
  OM_uint32 granted = 0;
  GssBufferHolder output;
  OM_uint32 major = zav_gss_init_sec_context(&minor, m_cred.getCred(), &m_context, m_name, GSS_C_NO_OID, requested,
                                             0, GSS_C_NO_CHANNEL_BINDINGS, input.length ? &input : GSS_C_NO_BUFFER,
                                             nullptr, &output.value, &granted, nullptr);
  if (output.value.length > 0) out.putBytes(output.value.value, output.value.length);
  if (major != GSS_S_COMPLETE && major != GSS_S_CONTINUE_NEEDED) {
    audit(2701, minor);
    THROW_KRB("initSecurityContext - gss_init_sec_context failed", minor);
  }
  if (major == GSS_S_COMPLETE) audit(2700, minor);
  m_returnedFlags = static_cast<int>(granted & requested);
  VORN_LOG(logger(), Logger::DEBUG, "Confidentiality=%s; Integrity checking=%s",
           (m_returnedFlags & GSS_FLAG_CONF) ? "enabled" : "disabled",
           (m_returnedFlags & GSS_FLAG_INTEG) ? "enabled" : "disabled");
  if (major == GSS_S_COMPLETE) {
    updateLucidContext(true);
  } else {
    // The library exports established contexts only; the round that
    // completes the context (or getCryptoKey) exports it.
    VORN_LOG(logger(), Logger::TRACE, "Lucid context export deferred until the context is established.");
  }
  return major == GSS_S_COMPLETE ? 0 : 1;
}

void GSSKerberos::updateLucidContext(bool force) {
  VORN_LOG(logger(), Logger::TRACE, "Exports lucid context from GSS context, force to export=%d.", force ? 1 : 0);
  OM_uint32 minor = 0;
  if (force && m_lucid != nullptr) {
    gss_krb5_free_lucid_sec_context(&minor, m_lucid);
    m_lucid = nullptr;
  }
  if (m_lucid != nullptr) return;
  void* lucid = nullptr;
  OM_uint32 major = zav_gss_krb5_export_lucid_sec_context(&minor, m_context, 1, &lucid);
  if (GSS_ERROR(major)) THROW_KRB("updateLucidContext - failed to export LUCID context failed", minor);
  m_lucid = static_cast<gss_krb5_lucid_context_v1_t*>(lucid);
}

int GSSKerberos::lucidProtocol() const { return m_lucid ? static_cast<int>(m_lucid->protocol) : -1; }

std::string GSSKerberos::getCryptoKey() {
  VORN_LOG(logger(), Logger::TRACE, "Retrieve Session key .... ");
  updateLucidContext(false);
  const gss_krb5_lucid_key_t* key = nullptr;
  if (m_lucid->protocol == 0) {
    key = &m_lucid->rfc1964_kd.ctx_key;
  } else if (m_lucid->protocol == 1) {
    VORN_LOG(logger(), Logger::TRACE, "Using version 2 (RFC4121) key; use acceptor subkey?: %lu.",
             static_cast<unsigned long>(m_lucid->cfx_kd.have_acceptor_subkey));
    key = m_lucid->cfx_kd.have_acceptor_subkey ? &m_lucid->cfx_kd.acceptor_subkey : &m_lucid->cfx_kd.ctx_key;
  } else {
    THROW_KRB(formatMessage("GSSKerberos::getCryptoKey - Session Key protocol unknown - %d.",
                            static_cast<int>(m_lucid->protocol)),
              -1);
  }
  return std::string(static_cast<const char*>(key->data), key->length);
}

int GSSKerberos::defWrapHdrSize() {
  if ((m_returnedFlags & GSS_FLAG_DCE_STYLE) == 0 || m_lucid == nullptr) return 0;
  const bool conf = (m_returnedFlags & GSS_FLAG_CONF) != 0;
  int size = 0;
  if (m_lucid->protocol == 0) {
    if (isRfc1964Enctype(m_lucid->rfc1964_kd.ctx_key.type)) size = conf ? 45 : 37;
  } else if (m_lucid->protocol == 1) {
    size = conf ? 76 : 28;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Default gss_wrap header size = %d", size);
  return size;
}

int GSSKerberos::getWrapHdrSize(const void* token, size_t length) {
  const int protocol = lucidProtocol();
  const int size = dceWrapHeaderSize(protocol, defWrapHdrSize(), static_cast<const uint8_t*>(token), length);
  if (protocol == 0)
    VORN_LOG(logger(), Logger::DEBUG, "GSSKerberos::getWrapHdrSize: gss_wrap header len of the buffer -  %d", size);
  return size;
}

void GSSKerberos::wrap(const void* data, size_t length, NetBuf& out) {
  gss_buffer_desc input = callerBuffer(data, static_cast<int>(length));
  if ((m_returnedFlags & (GSS_FLAG_CONF | GSS_FLAG_INTEG)) == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "GSSKerberos::wrap: Neither confidentiality nor integrity flags are enabled.");
    out.putBytes(input.value, input.length);
    return;
  }
  VORN_LOG(logger(), Logger::TRACE, "Encrypt the message (size=%d)", static_cast<int>(input.length));
  OM_uint32 minor = 0;
  if ((m_returnedFlags & GSS_FLAG_DCE_STYLE) != 0 && lucidProtocol() == 1) {
    wrapInPlace(data, length, out);
    return;
  }
  GssBufferHolder token;
  OM_uint32 major = gss_wrap(&minor, m_context, (m_returnedFlags & GSS_FLAG_CONF) ? 1 : 0, GSS_C_QOP_DEFAULT, &input,
                             nullptr, &token.value);
  if (GSS_ERROR(major)) THROW_KRB("GSSKerberos::wrap failed.", minor);
  hexDump("### GSS Wrap: GSS wrap output ...", token.value.value, token.value.length);
  if ((m_returnedFlags & GSS_FLAG_DCE_STYLE) == 0) {
    out.putBytes(token.value.value, token.value.length);
    return;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(token.value.value);
  const size_t total = token.value.length;
  const int h = getWrapHdrSize(bytes, total);
  const int d = defWrapHdrSize();
  const uint32_t headerStart = out.getOffset();
  if (h < 0 || static_cast<size_t>(h) > total || (lucidProtocol() == 0 && (d < 2 || h < d - 2 || total < 1)))
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "GSSKerberos::wrap: token of %zu bytes has no header of %d",
               total, h);
  if (lucidProtocol() == 0) {
    out.putUint8(bytes[0]);
    out.putUint8(static_cast<uint8_t>(d - 2));
    out.putBytes(bytes + h - (d - 2), static_cast<size_t>(d - 2));
  } else {
    out.putBytes(bytes, static_cast<size_t>(h));
  }
  hexDump("### GSS Wrap: GSS wrap Massage header ...", out.getStart() + headerStart, out.getOffset() - headerStart);
  std::unique_ptr<NetBuf> encrypted(new NetBuf());
  encrypted->putBytes(bytes + h, total - static_cast<size_t>(h));
  out.link(encrypted.get());
  out.setOwnsLinked(true);
  NetBuf* linked = encrypted.release();
  hexDump("### GSS Wrap: GSS wrap Massage output ...", linked->getStart(), linked->getLength());
  VORN_LOG(logger(), Logger::TRACE, "DCE_STYLE: gss_wrap Header size=%d, encData size=%d.", h,
           static_cast<int>(linked->getLength()));
}

void GSSKerberos::wrapInPlace(const void* data, size_t length, NetBuf& out) {
  // An RFC 4121 token in DCE style: the header (rotated so that it holds the
  // encrypted header copy and the checksum) apart from the data, which is
  // encrypted in place and keeps its length.
  std::unique_ptr<NetBuf> encrypted(new NetBuf());
  encrypted->putBytes(data, length);
  gss_iov_buffer_desc iov[2];
  iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER | GSS_IOV_BUFFER_FLAG_ALLOCATE;
  iov[0].buffer.length = 0;
  iov[0].buffer.value = nullptr;
  iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
  iov[1].buffer.length = length;
  iov[1].buffer.value = encrypted->getStart();
  OM_uint32 minor = 0;
  int confState = 0;
  const OM_uint32 major = gss_wrap_iov(&minor, m_context, (m_returnedFlags & GSS_FLAG_CONF) ? 1 : 0,
                                       GSS_C_QOP_DEFAULT, &confState, iov, 2);
  if (GSS_ERROR(major)) {
    OM_uint32 ignored = 0;
    gss_release_iov_buffer(&ignored, iov, 2);
    THROW_KRB("GSSKerberos::wrap failed.", minor);
  }
  out.putBytes(iov[0].buffer.value, iov[0].buffer.length);
  OM_uint32 ignored = 0;
  gss_release_iov_buffer(&ignored, iov, 2);
  hexDump("### GSS Wrap: GSS wrap Massage header ...", out.getStart(), out.getLength());
  out.link(encrypted.get());
  out.setOwnsLinked(true);
  NetBuf* linked = encrypted.release();
  VORN_LOG(logger(), Logger::TRACE, "DCE_STYLE: gss_wrap Header size=%d, encData size=%d.",
           static_cast<int>(out.getLength()), static_cast<int>(linked->getLength()));
}

void GSSKerberos::unwrap(const void* token, size_t length, NetBuf& out) {
  gss_buffer_desc input = callerBuffer(token, static_cast<int>(length));
  if ((m_returnedFlags & (GSS_FLAG_CONF | GSS_FLAG_INTEG)) == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "GSSKerberos::unwrap: Neither confidentiality nor integrity flags are enabled.");
    out.putBytes(input.value, input.length);
    return;
  }
  VORN_LOG(logger(), Logger::TRACE, "Decrypting the message (size=%d)", static_cast<int>(input.length));
  OM_uint32 minor = 0;
  GssBufferHolder plain;
  OM_uint32 major = gss_unwrap(&minor, m_context, &input, &plain.value, nullptr, nullptr);
  if (GSS_ERROR(major)) THROW_KRB("GSSKerberos::unwrap failed!", minor);
  out.putBytes(plain.value.value, plain.value.length);
  VORN_LOG(logger(), Logger::TRACE, "Decrypted message (size=%d)", static_cast<int>(plain.value.length));
}

void GSSKerberos::unwrap(NetBuf& header, NetBuf& out) {
  header.setCursor(0);
  const int protocol = lucidProtocol();
  if ((m_returnedFlags & GSS_FLAG_DCE_STYLE) != 0 && protocol == 1) {
    unwrapInPlace(header, out);
    return;
  }
  const int d = defWrapHdrSize();
  if (protocol == 0) VORN_LOG(logger(), Logger::TRACE, "Preparing token for gss_unwrap ");
  const NetBuf* data = header.getLinked();
  std::string token;
  if (!rebuildDceToken(protocol, d, header.getStart(), header.getLength(), data ? data->getStart() : nullptr,
                       data ? data->getLength() : 0, &token))
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "GSSKerberos::unwrap: header of %zu bytes is too short",
               header.getLength());
  unwrap(token.data(), token.size(), out);
}

void GSSKerberos::unwrapInPlace(NetBuf& header, NetBuf& out) {
  // The header is the whole verifier, whatever filler and rotation the
  // peer chose; the data is decrypted in place.
  const NetBuf* data = header.getLinked();
  std::string head(reinterpret_cast<const char*>(header.getStart()), header.getLength());
  std::string plain = data ? std::string(reinterpret_cast<const char*>(data->getStart()), data->getLength())
                           : std::string();
  gss_iov_buffer_desc iov[2];
  iov[0].type = GSS_IOV_BUFFER_TYPE_HEADER;
  iov[0].buffer.length = head.size();
  iov[0].buffer.value = &head[0];
  iov[1].type = GSS_IOV_BUFFER_TYPE_DATA;
  iov[1].buffer.length = plain.size();
  iov[1].buffer.value = plain.empty() ? nullptr : &plain[0];
  OM_uint32 minor = 0;
  int confState = 0;
  gss_qop_t qop = 0;
  const OM_uint32 major = gss_unwrap_iov(&minor, m_context, &confState, &qop, iov, 2);
  if (GSS_ERROR(major)) THROW_KRB("GSSKerberos::unwrap failed!", minor);
  out.putBytes(iov[1].buffer.value, iov[1].buffer.length);
  VORN_LOG(logger(), Logger::TRACE, "Decrypted message (size=%d)", static_cast<int>(iov[1].buffer.length));
}

void GSSKerberos::getMIC(const void* data, int length, NetBuf& out) {
  if ((m_returnedFlags & GSS_FLAG_INTEG) == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "GSSKerberos::getMIC: Integrity flags is not enabled.");
    return;
  }
  VORN_LOG(logger(), Logger::TRACE, "Get the MIC for integrity check.");
  gss_buffer_desc input = callerBuffer(data, length);
  OM_uint32 minor = 0;
  GssBufferHolder mic;
  OM_uint32 major = gss_get_mic(&minor, m_context, GSS_C_QOP_DEFAULT, &input, &mic.value);
  if (GSS_ERROR(major)) THROW_KRB("getMIC failed", minor);
  out.putBytes(mic.value.value, mic.value.length);
}

void GSSKerberos::verifyMIC(const void* data, int length, const void* mic, int micLength) {
  if ((m_returnedFlags & GSS_FLAG_INTEG) == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "GSSKerberos::verifyMIC: Integrity flags is not enabled.");
    return;
  }
  VORN_LOG(logger(), Logger::TRACE, "verify received the MIC.");
  gss_buffer_desc input = callerBuffer(data, length);
  gss_buffer_desc token = callerBuffer(mic, micLength);
  OM_uint32 minor = 0;
  OM_uint32 major = gss_verify_mic(&minor, m_context, &input, &token, nullptr);
  if (GSS_ERROR(major)) THROW_KRB("verifyMIC failed", minor);
}

}  // namespace vorn
