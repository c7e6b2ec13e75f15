// The Kerberos context wrapper and the Kerberos exception.
#include "juvo/base/include/kerb_wrap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mutex>
#include <utility>

#include <profile.h>
#include <unistd.h>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/util/include/setting.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/profile_ext.h"

// The com_err header (included by the Kerberos headers) declares these
// without C linkage; they are declared here as the C functions they are.
namespace comerr {
extern "C" const char* error_message(long code);
extern "C" void initialize_krb5_error_table(void);
extern "C" void initialize_k5e1_error_table(void);
extern "C" void initialize_kv5m_error_table(void);
extern "C" void initialize_asn1_error_table(void);
extern "C" void initialize_prof_error_table(void);
}  // namespace comerr

namespace {

const char* const LOGGER_NAME = "base.kerberos.wrap";
const char* const PROFILE_LOGGER_NAME = "base.kerberos.kerbwrap";
const char* const TRACE_LOGGER_NAME = "krb5.trace";

const char* const KRB5_CONFFILE_DEFAULT = "/etc/krb5.conf";

krb5_error_code layerEmptyProfileContext(krb5_context* context) {
  return zav_krb5_init_context_profile(nullptr, ZAV_KRB5_INIT_EMPTY_PROFILE, context);
}

const KerberosContextExtensions LAYER_EXTENSIONS = {layerEmptyProfileContext, zav_krb5_copy_context,
                                                    zav_krb5_free_context, nullptr, zav_krb5_init_context};

// The hooks in force: the slot's stand-in, else the program's.
const KerberosContextExtensions& extensions() {
  const KerberosContextExtensions* standIn = KERBEROS_CONTEXT_EXTENSIONS.get();
  return standIn != nullptr ? *standIn : LAYER_EXTENSIONS;
}

KerberosClockErrorHandler g_clockErrorHandler = nullptr;

// A context from an empty profile, made with the stock library: an empty
// in-memory profile is handed to the context, so no configuration file is read.
krb5_error_code stockEmptyProfileContext(krb5_context* context) {
  profile_t profile = nullptr;
  const_profile_filespec_t noFiles[] = {nullptr};
  long rc = profile_init(noFiles, &profile);
  if (rc != 0) return static_cast<krb5_error_code>(rc);
  krb5_error_code code = krb5_init_context_profile(profile, 0, context);
  profile_release(profile);
  return code;
}

// The result of reading path as the only configuration file.
long parseAlone(const std::string& path) {
  const_profile_filespec_t files[] = {path.c_str(), nullptr};
  profile_t profile = nullptr;
  long rc = profile_init_flags(files, 0, &profile);
  if (rc == 0) profile_release(profile);
  return rc;
}

bool isSyntaxError(long rc) {
  switch (rc) {
    case PROF_SECTION_NOTOP:
    case PROF_SECTION_SYNTAX:
    case PROF_RELATION_SYNTAX:
    case PROF_EXTRA_CBRACE:
    case PROF_MISSING_OBRACE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- KerberosException --------------------------------------------------------

KerberosException::KerberosException(int code, const char* message, const char* file, int line,
                                     const char* className)
    : JUVOException(file, line, message, className, code) {
  noteClockError(code);
}

KerberosException::KerberosException(const char* file, int line, const char* message, const char* className,
                                     int code)
    : JUVOException(file, line, message, className, code) {
  noteClockError(code);
}

void KerberosException::noteClockError(int code) {
  switch (code) {
    case KRB5KDC_ERR_NEVER_VALID:
    case KRB5KDC_ERR_CLIENT_NOTYET:
    case KRB5KRB_AP_ERR_TKT_NYV:
    case KRB5KRB_AP_ERR_SKEW:
    case KRB5_KDCREP_SKEW:
      if (g_clockErrorHandler) g_clockErrorHandler();
      break;
    default:
      break;
  }
}

KerberosClockErrorHandler setKerberosClockErrorHandler(KerberosClockErrorHandler handler) {
  KerberosClockErrorHandler previous = g_clockErrorHandler;
  g_clockErrorHandler = handler;
  return previous;
}

const char* KerberosErrorMessage(krb5_error_code code) {
  // The library registers its message tables when it makes its first
  // context; a message may be wanted before that.
  static std::once_flag tablesRegistered;
  std::call_once(tablesRegistered, [] {
    comerr::initialize_krb5_error_table();
    comerr::initialize_k5e1_error_table();
    comerr::initialize_kv5m_error_table();
    comerr::initialize_asn1_error_table();
    comerr::initialize_prof_error_table();
  });
  const char* message = comerr::error_message(code);
  return message ? message : "";
}

std::string KerberosErrorText(krb5_error_code code, const std::string& text) {
  return text + ": " + KerberosErrorMessage(code);
}

// ---- Extensions ---------------------------------------------------------------

const vorn::EnvSlot<KerberosContextExtensions> KERBEROS_CONTEXT_EXTENSIONS("KerberosContextExtensions");

KerberosContextExtensions defaultKerberosContextExtensions() { return LAYER_EXTENSIONS; }

void freeKerberosLibraryContext(krb5_context context) {
  if (!context) return;
  const KerberosContextExtensions& hooks = extensions();
  if (hooks.freeContext)
    hooks.freeContext(context);
  else
    krb5_free_context(context);
}

// ---- KerberosContext ----------------------------------------------------------

KerberosContext::KerberosContext() : context(nullptr) { create(); }

KerberosContext::~KerberosContext() {
  freeKerberosLibraryContext(context);
  context = nullptr;
}

void KerberosContext::create() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  krb5_context ctx = nullptr;
  const KerberosContextExtensions& hooks = extensions();
  krb5_error_code rc = hooks.initContext ? hooks.initContext(&ctx) : krb5_init_context(&ctx);
  if (rc == KRB5_CONFIG_BADFORMAT) {
    // A broken configuration file must not stop the program: move it aside
    // (so that the next start does not trip over it) and start empty.
    std::string confFile = vorn::Props()->getProperty(vorn::PN::KRB5_CONFFILE_NAME, KRB5_CONFFILE_DEFAULT);
    // The library may have tripped over another file of its path list
    // (KRB5_CONFIG); only a file that is malformed by itself is moved.
    long alone = parseAlone(confFile);
    if (alone == ENOENT) {
      VORN_LOG(logger, vorn::Logger::DEBUG, "Failed to move bad %s aside(errno=%d)", confFile.c_str(), ENOENT);
    } else if (!isSyntaxError(alone)) {
      VORN_LOG(logger, vorn::Logger::DEBUG, "Kerberos config file %s is well-formed, not moved aside", confFile.c_str());
    } else {
      std::string badFile = confFile + ".bad";
      ::unlink(badFile.c_str());
      if (::rename(confFile.c_str(), badFile.c_str()) != 0)
        VORN_LOG(logger, vorn::Logger::DEBUG, "Failed to move bad %s aside(errno=%d)", confFile.c_str(), errno);
    }
    VORN_LOG(logger, vorn::Logger::INFO,
             "Kerberos config file format error, reinit kerberos context using empty profile.");
    ctx = nullptr;
    rc = hooks.initEmptyProfileContext ? hooks.initEmptyProfileContext(&ctx) : stockEmptyProfileContext(&ctx);
  }
  if (rc != 0) {
    std::string text = vorn::cutMessage(KerberosErrorText(rc, "init context"));
    VORN_LOG(logger, vorn::Logger::WARN, "Failed to initialize kerberos context (rc=%d), reason=%s", rc,
             text.c_str());
    throw KerberosException(rc, text.c_str(), vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
  context = ctx;
  if (hooks.contextCreated) hooks.contextCreated(context);
  // Any value that is not a boolean word, an absent key included, allows it.
  krb5_allow_weak_crypto(context, vorn::Props()->getBool(vorn::PN::KRB5_ALLOW_WEAK_CRYPTO, true) ? TRUE : FALSE);
  krb5_set_trace_callback(context, zav_krb5_trace_cb, nullptr);
  profileUpdate();
}

KerberosContextHolder KerberosContext::clone() {
  vorn::Lock lock(mutex);
  krb5_context copy = nullptr;
  const KerberosContextExtensions& hooks = extensions();
  krb5_error_code rc = hooks.copyContext ? hooks.copyContext(context, &copy) : krb5_copy_context(context, &copy);
  if (rc != 0) {
    std::string text = vorn::cutMessage(KerberosErrorText(rc, "copy context"));
    VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::INFO, "Failed to copy kerberos context (rc=%d), reason=%s",
             rc, text.c_str());
    throw KerberosException(rc, text.c_str(), vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
  char* realm = nullptr;
  if (krb5_get_default_realm(context, &realm) == 0 && realm) {
    krb5_set_default_realm(copy, realm);
    krb5_free_default_realm(context, realm);
  }
  krb5_set_trace_callback(copy, zav_krb5_trace_cb, nullptr);
  return KerberosContextHolder(copy);
}

void KerberosContext::profileUpdate() {
  vorn::LoggerPtr logger = vorn::GetLogger(PROFILE_LOGGER_NAME);
  profile_t profile = nullptr;
  krb5_error_code rc = krb5_get_profile_handle(context, &profile);
  if (rc != 0 || !profile) {
    VORN_LOG(logger, vorn::Logger::WARN, "Unable to get kerberos profile handle (%p) (%d) %s",
             static_cast<void*>(profile), rc, KerberosErrorMessage(rc));
    return;
  }
  char* realm = nullptr;
  if (krb5_get_default_realm(context, &realm) == KRB5_CONFIG_NODEFREALM) {
    std::string domain = vorn::toUpper(vorn::loadSettingWithDefault(SETTING_DOMAIN_NAME, ""));
    if (!domain.empty())
      krb5_set_default_realm(context, domain.c_str());
    else
      VORN_LOG(logger, vorn::Logger::TRACE, "No default realm set while init kerberos context.");
  }
  bool forceTcp = vorn::Props()->getBool(vorn::PN::KRB5_FORCE_TCP, true);
  bool allowWeak = vorn::Props()->getBool(vorn::PN::KRB5_ALLOW_WEAK_CRYPTO, true);
  int limit = 1;
  if (!forceTcp) {
    std::string text = vorn::Props()->getProperty(vorn::PN::KRB5_UDP_PREF_LIMIT, "");
    limit = text.empty() ? 1465 : std::atoi(text.c_str());
  }
  krb5SetInteger(profile, "libdefaults", "udp_preference_limit", limit);
  krb5SetString(profile, "libdefaults", "allow_weak_crypto", allowWeak ? "true" : "false");
  // Room for every encryption type the library knows, and the terminator.
  krb5_enctype types[17];
  readKrb5EncListFromConf(types, 17, true);
  krb5_set_default_tgs_enctypes(context, types);
  krb5_set_use_app_tgs_enctypes(context, 1);
  if (realm) krb5_free_default_realm(context, realm);
}

void krb5SetInteger(profile_t profile, const char* section, const char* relation, int value) {
  long rc = profile_set_integer(profile, section, relation, nullptr, value, 0);
  if (rc != 0)
    VORN_LOG(vorn::GetLogger(PROFILE_LOGGER_NAME), vorn::Logger::WARN, "profile_set_integer failed (%ld): %s %d", rc,
             relation, value);
}

void krb5SetString(profile_t profile, const char* section, const char* relation, const char* value) {
  long rc = profile_set_string(profile, section, relation, nullptr, value, 0);
  if (rc != 0)
    VORN_LOG(vorn::GetLogger(PROFILE_LOGGER_NAME), vorn::Logger::WARN, "profile_set_string failed (%ld): %s %s", rc,
             relation, value);
}

// ---- Holders --------------------------------------------------------------------

KerberosContextHolder::~KerberosContextHolder() { freeKerberosLibraryContext(context); }

KerberosContextHolder& KerberosContextHolder::operator=(KerberosContextHolder&& other) noexcept {
  if (this != &other) {
    freeKerberosLibraryContext(context);
    context = std::exchange(other.context, nullptr);
  }
  return *this;
}

krb5_context KerberosContextHolder::release() { return std::exchange(context, nullptr); }

KerberosCCache::KerberosCCache(KerberosCCache&& other) noexcept
    : cache(std::exchange(other.cache, nullptr)),
      closeOnRelease(std::exchange(other.closeOnRelease, false)),
      destroyOnRelease(std::exchange(other.destroyOnRelease, false)),
      context(other.context) {}

KerberosCCache& KerberosCCache::operator=(KerberosCCache&& other) noexcept {
  if (this != &other) {
    release();
    cache = std::exchange(other.cache, nullptr);
    closeOnRelease = std::exchange(other.closeOnRelease, false);
    destroyOnRelease = std::exchange(other.destroyOnRelease, false);
    context = other.context;
  }
  return *this;
}

void KerberosCCache::release() {
  if (cache) {
    if (closeOnRelease)
      krb5_cc_close(context, cache);
    else if (destroyOnRelease)
      krb5_cc_destroy(context, cache);
  }
  cache = nullptr;
  closeOnRelease = destroyOnRelease = false;
}

KerberosData::KerberosData(KerberosData&& other) noexcept
    : data(other.data), notOwned(other.notOwned), wipeOnFree(other.wipeOnFree) {
  other.data.data = nullptr;
  other.data.length = 0;
}

KerberosData& KerberosData::operator=(KerberosData&& other) noexcept {
  if (this != &other) {
    release();
    data = other.data;
    notOwned = other.notOwned;
    wipeOnFree = other.wipeOnFree;
    other.data.data = nullptr;
    other.data.length = 0;
  }
  return *this;
}

void KerberosData::release() {
  if (data.data && !notOwned) {
    if (wipeOnFree) explicit_bzero(data.data, data.length);
    free(data.data);
  }
  data.data = nullptr;
  data.length = 0;
}

std::string KerberosData::toString() const {
  if (!data.data || data.length == 0) return "(null)";
  return std::string(data.data, data.length);
}

namespace {
const char* const KEYTAB_LOGGER_NAME = "base.kerberos.wrap";
}  // namespace

KerberosKeytab::KerberosKeytab(krb5_context ctx, const std::string& name) : keytab(nullptr), context(ctx) {
  size_t colon = name.find(':');
  if (colon == std::string::npos) VORN_THROW(vorn::IOException, KRB5_KT_UNKNOWN_TYPE, "Cannot open ktab %s", name.c_str());
  residualName = name.substr(colon + 1);
  krb5_error_code rc = krb5_kt_resolve(context, name.c_str(), &keytab);
  if (rc != 0) {
    keytab = nullptr;
    VORN_THROW(vorn::IOException, rc, "Cannot open ktab %s", name.c_str());
  }
}

KerberosKeytab::KerberosKeytab(KerberosKeytab&& other) noexcept
    : keytab(std::exchange(other.keytab, nullptr)), context(other.context),
      residualName(std::move(other.residualName)), tempFileName(std::move(other.tempFileName)) {}

KerberosKeytab::~KerberosKeytab() {
  if (!keytab) return;
  try {
    close();
  } catch (const VORNException& e) {
    VORN_LOG(vorn::GetLogger(KEYTAB_LOGGER_NAME), vorn::Logger::WARN, "%s", e.what());
  }
}

void KerberosKeytab::commit() {
  if (keytab) {
    krb5_error_code rc = krb5_kt_close(context, keytab);
    keytab = nullptr;
    if (rc != 0) VORN_THROW(vorn::IOException, rc, "Cannot close ktab %s", residualName.c_str());
  }
  if (!tempFileName.empty()) {
    // rename(2) itself: the error text needs its errno, which a logging
    // helper would not keep.
    int rc = tempFileName == residualName ? 0 : ::rename(tempFileName.c_str(), residualName.c_str());
    if (rc != 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, rc, "Cannot rename %s to %s: %s", tempFileName.c_str(), residualName.c_str(),
                 std::strerror(err));
    }
    tempFileName.clear();
  }
  krb5_error_code rc = krb5_kt_resolve(context, residualName.c_str(), &keytab);
  if (rc != 0) {
    keytab = nullptr;
    VORN_THROW(vorn::IOException, rc, "Cannot open ktab %s", residualName.c_str());
  }
}

void KerberosKeytab::close() {
  commit();
  krb5_error_code rc = krb5_kt_close(context, keytab);
  keytab = nullptr;
  if (rc != 0) VORN_THROW(vorn::IOException, rc, "Cannot close ktab %s", residualName.c_str());
}

KerberosKeytabCursor::KerberosKeytabCursor(krb5_context ctx, krb5_keytab kt)
    : context(ctx), keytab(kt), cursor(nullptr), entry() {
  krb5_error_code rc = krb5_kt_start_seq_get(context, keytab, &cursor);
  if (rc != 0) {
    cursor = nullptr;
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "Scanning keytab")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
}

KerberosKeytabCursor::KerberosKeytabCursor(KerberosKeytabCursor&& other) noexcept
    : context(other.context), keytab(other.keytab), cursor(std::exchange(other.cursor, nullptr)), entry(other.entry) {
  other.entry = krb5_keytab_entry();
}

KerberosKeytabCursor::~KerberosKeytabCursor() {
  try {
    end();
  } catch (const VORNException& e) {
    VORN_LOG(vorn::GetLogger(KEYTAB_LOGGER_NAME), vorn::Logger::WARN, "%s", e.what());
  }
}

krb5_keytab_entry* KerberosKeytabCursor::next() {
  krb5_error_code rc = krb5_kt_next_entry(context, keytab, &entry, &cursor);
  if (rc == KRB5_KT_END) return nullptr;
  if (rc != 0)
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "Cannot get next entry in the keytab")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  return &entry;
}

void KerberosKeytabCursor::end() {
  if (!cursor) return;
  krb5_error_code rc = krb5_kt_end_seq_get(context, keytab, &cursor);
  cursor = nullptr;
  if (rc != 0)
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "Scanning keytab")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
}

KerberosKeyblock::KerberosKeyblock(KerberosKeyblock&& other) noexcept
    : owned(std::exchange(other.owned, false)), context(other.context), keyblock(other.keyblock) {
  other.keyblock = krb5_keyblock();
}

KerberosKeyblock& KerberosKeyblock::operator=(KerberosKeyblock&& other) noexcept {
  if (this != &other) {
    release();
    owned = std::exchange(other.owned, false);
    context = other.context;
    keyblock = other.keyblock;
    other.keyblock = krb5_keyblock();
  }
  return *this;
}

void KerberosKeyblock::release() {
  if (owned) krb5_free_keyblock_contents(context, &keyblock);
  owned = false;
  keyblock = krb5_keyblock();
}

void initKeyblock(KerberosKeyblock& block, krb5_context ctx, krb5_enctype enctype, const std::string& password,
                  const KerberosData* salt) {
  if (!vorn::FipsAllowsEnctype(enctype))
    VORN_THROW(vorn::FipsNonCompliantException, 1, "encryption type %d is not allowed in FIPS mode", enctype);
  block.release();
  block.context = ctx;
  krb5_data pw;
  pw.magic = KV5M_DATA;
  pw.length = static_cast<unsigned int>(password.size());
  pw.data = const_cast<char*>(password.data());
  krb5_data noSalt = krb5_data();
  const krb5_data* useSalt = (salt && salt->data.data && salt->data.length > 0) ? &salt->data : &noSalt;
  krb5_error_code rc = krb5_c_string_to_key(ctx, enctype, &pw, useSalt, &block.keyblock);
  if (rc != 0)
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "initializing keyblock")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  block.owned = true;
}

// ---- SecureStringMap ----------------------------------------------------------------

std::string& SecureStringMap::operator[](int key) {
  iterator it = m_map.find(key);
  if (it != m_map.end()) return it->second;
  std::string empty;
  std::string& value = m_map.emplace(key, std::move(empty)).first->second;
  vorn::wipeString(empty);
  return value;
}

size_t SecureStringMap::erase(int key) {
  iterator it = m_map.find(key);
  if (it == m_map.end()) return 0;
  vorn::wipeString(it->second);
  m_map.erase(it);
  return 1;
}

void SecureStringMap::clear() {
  for (auto& node : m_map) vorn::wipeString(node.second);
  m_map.clear();
}

void eraseSecureStringMap(SecureStringMap& map) { map.clear(); }

const boost::shared_ptr<void> EMPTY_CBDATA;

extern "C" void zav_krb5_trace_cb(krb5_context context, const krb5_trace_info* info, void* data) {
  (void)context;
  (void)data;
  if (!info) return;
  // The library calls in with its own frames below: nothing may unwind
  // into it.
  try {
    bool enabled = vorn::Props()->getBool(vorn::PN::KRB5_LOGGING_ENABLED, true);
    vorn::LoggerPtr logger = vorn::Logger::GetThreadPrivateLogger(TRACE_LOGGER_NAME);
    if (enabled) VORN_LOG(logger, vorn::Logger::DEBUG, "%s", info->message);
  } catch (...) {
  }
}

// ---- Cache scans and the TGT test --------------------------------------------

KerberosCCColCursor::KerberosCCColCursor(krb5_context ctx) : context(ctx), cursor(nullptr), started(false) {
  krb5_error_code rc = krb5_cccol_cursor_new(context, &cursor);
  if (rc != 0) {
    cursor = nullptr;
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "Initialize CCache collection cursor")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
}

KerberosCCColCursor::~KerberosCCColCursor() {
  if (cursor) {
    krb5_error_code rc = krb5_cccol_cursor_free(context, &cursor);
    if (rc != 0)
      VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::DEBUG,
               "Kerberos CCache collection scanning error code %d error string %s", rc,
               KerberosErrorText(rc, "Scanning Credentials Cache collection").c_str());
  }
}

KerberosCCacheCursor::KerberosCCacheCursor(krb5_context ctx, krb5_ccache cc)
    : context(ctx), cache(cc), cursor(nullptr) {
  krb5_error_code rc = krb5_cc_start_seq_get(context, cache, &cursor);
  if (rc != 0) {
    cursor = nullptr;
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "Scanning Credentials Cache")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
}

KerberosCCacheCursor::~KerberosCCacheCursor() {
  if (cursor) {
    krb5_error_code rc = krb5_cc_end_seq_get(context, cache, &cursor);
    if (rc != 0)
      VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::DEBUG,
               "Kerberos Credentials Cache scanning error code %d error string %s", rc,
               KerberosErrorText(rc, "Scanning Credentials Cache").c_str());
  }
}

void KerberosCreds::reset() {
  krb5_free_cred_contents(context, &creds);
  creds = krb5_creds();
}

bool isTGT(const krb5_creds& creds) {
  const krb5_principal server = creds.server;
  if (!server || server->length != 2) return false;
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  bool complete = true;
  if (!server->realm.data) {
    VORN_LOG(logger, vorn::Logger::TRACE, "Creds realm data is NULL");
    complete = false;
  }
  if (!server->data[0].data) {
    VORN_LOG(logger, vorn::Logger::TRACE, "Creds service name is NULL");
    complete = false;
  }
  if (!server->data[1].data) {
    VORN_LOG(logger, vorn::Logger::TRACE, "Creds server hostname is NULL");
    complete = false;
  }
  if (!complete) return false;
  // The whole first component must be "krbtgt": a shorter one ("krb", "")
  // names another service.
  static const char TGS_NAME[] = "krbtgt";
  const krb5_data& service = server->data[0];
  if (service.length != sizeof(TGS_NAME) - 1 || std::memcmp(service.data, TGS_NAME, service.length) != 0)
    return false;
  const krb5_data& instance = server->data[1];
  return instance.length == server->realm.length &&
         std::memcmp(instance.data, server->realm.data, instance.length) == 0;
}
