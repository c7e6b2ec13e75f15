// GSS-API initiator credentials from named credential caches.
#include "juvo/util/include/gsscred.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/gss_ext.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "util.kerberos.gsscred";

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

// The message is taken as it is: names and status texts inside it are never
// read as a format again.
[[noreturn]] void throwCred(const std::string& message, int code, int line) {
  throw GSSCredException(sourceUnit(__FILE__), line, cutMessage(message).c_str(), "GSSCredException", code);
}
#define THROW_CRED(message, code) throwCred((message), (code), __LINE__)

}  // namespace

Mutex GSSCredential::m_gssCredMutex;

GSSCredential::GSSCredential() : m_cred(GSS_C_NO_CREDENTIAL) {}

GSSCredential::~GSSCredential() { releaseCred(); }

void GSSCredential::releaseCred() {
  if (m_cred == GSS_C_NO_CREDENTIAL) return;
  OM_uint32 minor = 0;
  gss_release_cred(&minor, &m_cred);
  m_cred = GSS_C_NO_CREDENTIAL;
  m_principalName.clear();
}

gss_name_t GSSCredential::importGSSName(const std::string& name, gss_OID type) {
  gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
  if (!name.empty()) {
    buffer.length = name.size();
    buffer.value = const_cast<char*>(name.data());
  }
  OM_uint32 minor = 0;
  gss_name_t out = GSS_C_NO_NAME;
  OM_uint32 major = gss_import_name(&minor, &buffer, type, &out);
  if (GSS_ERROR(major))
    THROW_CRED("GSSCredential::importGSSName - failed to import name=" + name, static_cast<int>(major));
  return out;
}

void GSSCredential::setAllowableEtypes(int count, const krb5_enctype* types) {
  if (count == 0 || types == nullptr) {
    VORN_LOG(logger(), Logger::DEBUG, "Removing the allowable enctypes restriction from credential.");
    types = nullptr;
  }
  OM_uint32 minor = 0;
  OM_uint32 major = gss_krb5_set_allowable_enctypes(&minor, m_cred, static_cast<OM_uint32>(count),
                                                     const_cast<krb5_enctype*>(types));
  if (GSS_ERROR(major))
    THROW_CRED("GSSCredential::setAllowableEtypes - " +
                   KerberosErrorText(static_cast<krb5_error_code>(minor), " setting enctypes ") + " ",
               static_cast<int>(major));
}

void GSSCredential::claimOnlyRequestedFlags() {
  if (m_cred == GSS_C_NO_CREDENTIAL) return;
  OM_uint32 minor = 0;
  gss_buffer_desc empty = {0, nullptr};
  const OM_uint32 major = gss_set_cred_option(&minor, &m_cred, GSS_KRB5_CRED_NO_CI_FLAGS_X, &empty);
  if (GSS_ERROR(major))
    THROW_CRED("GSSCredential::claimOnlyRequestedFlags - " +
                   KerberosErrorText(static_cast<krb5_error_code>(minor), " setting the flags option ") + " ",
               static_cast<int>(major));
}

gss_cred_id_t GSSCredential::acquireCred(const char* ccacheName) {
  if (ccacheName == nullptr) return GSS_C_NO_CREDENTIAL;
  VORN_LOG(logger(), Logger::TRACE, "Acquire non-default credentials (ccacheName=%s).\n", ccacheName);
  KerberosContext context;
  KerberosCCache cache(context.context);
  cache.closeOnRelease = true;
  krb5_error_code rc = krb5_cc_resolve(context.context, ccacheName, &cache.cache);
  if (rc != 0)
    THROW_CRED(std::string("GSSCredential::acquireCred- krb5_cc_resolve() failed - ccname=") + ccacheName, rc);
  m_ccacheName = ccacheName;
  return acquireCred(context.context, cache);
}

gss_cred_id_t GSSCredential::acquireCred(KerberosCCache& cache) {
  KerberosContext context;
  return acquireCred(context.context, cache);
}

gss_cred_id_t GSSCredential::acquireCred(krb5_context context, KerberosCCache& cache) {
  if (m_ccacheName.empty()) {
    const char* name = cache.cache ? krb5_cc_get_name(context, cache.cache) : nullptr;
    if (name != nullptr && *name != '\0') {
      const char* type = krb5_cc_get_type(context, cache.cache);
      // The full name, so that the acquisition finds the same cache.
      m_ccacheName = type ? std::string(type) + ":" + name : std::string(name);
    }
  }
  if (m_ccacheName.empty()) {
    VORN_LOG(logger(), Logger::WARN, "Using the default credential\n");
    m_cred = GSS_C_NO_CREDENTIAL;
    return m_cred;
  }
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context});
  krb5_error_code rc = cache.cache ? krb5_cc_get_principal(context, cache.cache, outPtr(principal)) : KRB5_FCC_NOFILE;
  if (rc != 0) THROW_CRED("GSSCredential::acquireCred - unable to get principal for given ccache \n", rc);
  KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context});
  rc = krb5_unparse_name(context, principal.get(), outPtr(text));
  if (rc != 0) THROW_CRED("GSSCredential::acquireCred - failed to unparse name for given ccache\n", rc);
  const std::string principalText(text.get());

  gss_name_t imported = importGSSName(principalText, GSS_C_NT_USER_NAME);
  GssNamePtr name(imported);
  {
    Lock lock(m_gssCredMutex);
    VORN_LOG(logger(), Logger::TRACE, "GSSCredential::acquireCred - obtained mutex for default GSS CCache Name\n");
    // The cache is named in the request itself, so the thread's default
    // credential-cache name is never switched (nor has to be restored).
    gss_key_value_element_desc element = {"ccache", m_ccacheName.c_str()};
    gss_key_value_set_desc store = {1, &element};
    OM_uint32 minor = 0;
    OM_uint32 major = gss_acquire_cred_from(&minor, imported, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE,
                                            &store, &m_cred, nullptr, nullptr);
    if (GSS_ERROR(major)) {
      m_cred = GSS_C_NO_CREDENTIAL;
      THROW_CRED(formatMessage("GSSCredential::acquireCred- acquire credential failed (minorStatus = %d)\n",
                               static_cast<int>(minor)),
                 static_cast<int>(major));
    }
    m_principalName = principalText;
    VORN_LOG(logger(), Logger::TRACE, "GSSCredential::acquireCred - released mutex for default GSS CCache Name\n");
  }
  return m_cred;
}

}  // namespace vorn
