// The Kerberos context wrapper and the Kerberos exception.
#include "juvo/base/include/kerb_wrap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mutex>

#include <profile.h>
#include <unistd.h>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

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

const char* const KRB5_CONFFILE_DEFAULT = "/etc/krb5.conf";

KerberosContextExtensions g_extensions = {nullptr, nullptr, nullptr, nullptr};
KerberosClockErrorHandler g_clockErrorHandler = nullptr;

// Messages of the layer's exceptions are cut as a 512-byte buffer would cut them.
std::string cutMessage(const std::string& text) { return text.size() > 511 ? text.substr(0, 511) : text; }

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

void setKerberosContextExtensions(const KerberosContextExtensions& extensions) { g_extensions = extensions; }

void freeKerberosLibraryContext(krb5_context context) {
  if (!context) return;
  if (g_extensions.freeContext)
    g_extensions.freeContext(context);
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
  krb5_error_code rc = krb5_init_context(&ctx);
  if (rc == KRB5_CONFIG_BADFORMAT) {
    // A broken configuration file must not stop the program: move it aside
    // (so that the next start does not trip over it) and start empty.
    std::string confFile = vorn::Props()->getProperty(vorn::PN::KRB5_CONFFILE_NAME, KRB5_CONFFILE_DEFAULT);
    std::string badFile = confFile + ".bad";
    ::unlink(badFile.c_str());
    if (::rename(confFile.c_str(), badFile.c_str()) != 0)
      VORN_LOG(logger, vorn::Logger::DEBUG, "Failed to move bad %s aside(errno=%d)", confFile.c_str(), errno);
    VORN_LOG(logger, vorn::Logger::INFO,
             "Kerberos config file format error, reinit kerberos context using empty profile.");
    ctx = nullptr;
    rc = g_extensions.initEmptyProfileContext ? g_extensions.initEmptyProfileContext(&ctx)
                                              : stockEmptyProfileContext(&ctx);
  }
  if (rc != 0) {
    std::string text = cutMessage(KerberosErrorText(rc, "init context"));
    VORN_LOG(logger, vorn::Logger::WARN, "Failed to initialize kerberos context (rc=%d), reason=%s", rc,
             text.c_str());
    throw KerberosException(rc, text.c_str(), vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
  context = ctx;
  if (g_extensions.contextCreated) g_extensions.contextCreated(context);
  // Any value that is not a boolean word, an absent key included, allows it.
  krb5_allow_weak_crypto(context, vorn::Props()->getBool(vorn::PN::KRB5_ALLOW_WEAK_CRYPTO, true) ? TRUE : FALSE);
  krb5_set_trace_callback(context, zav_krb5_trace_cb, nullptr);
  profileUpdate();
}

krb5_context KerberosContext::clone() {
  vorn::Lock lock(mutex);
  krb5_context copy = nullptr;
  krb5_error_code rc =
      g_extensions.copyContext ? g_extensions.copyContext(context, &copy) : krb5_copy_context(context, &copy);
  if (rc != 0) {
    std::string text = cutMessage(KerberosErrorText(rc, "copy context"));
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
  return copy;
}

void KerberosContext::profileUpdate() {
  // No setting of the program is applied in this build: the context keeps
  // what its configuration (or the empty profile) gives.
}

KerberosContextHolder::~KerberosContextHolder() { freeKerberosLibraryContext(context); }

// Trace lines are not logged in this build; installing the callback keeps
// the library from writing them anywhere else.
extern "C" void zav_krb5_trace_cb(krb5_context context, const krb5_trace_info* info, void* data) {
  (void)context;
  (void)info;
  (void)data;
}
