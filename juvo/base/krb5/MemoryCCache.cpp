// In-memory credential caches: their names and the private cache object.
#include "juvo/base/include/MemoryCCache.h"

#include <cstdio>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache");
  return l;
}

// text + ":" + the library's message, at most 511 characters.
std::string libraryText(const char* text, krb5_error_code rc) {
  return vorn::format("%s:%s", text, KerberosErrorMessage(rc));
}

[[noreturn]] void throwKerberos(const char* text, krb5_error_code rc) {
  throw KerberosException(rc, libraryText(text, rc).c_str(), vorn::sourceUnit(__FILE__), __LINE__,
                          "KerberosException");
}

// A copy of a principal, owned.
krb5_principal copyPrincipal(krb5_context context, krb5_const_principal client) {
  krb5_principal copy = nullptr;
  krb5_error_code rc = krb5_copy_principal(context, client, &copy);
  if (rc != 0) throwKerberos("krb5_copy_principal", rc);
  return copy;
}

void storeCreds(krb5_context context, krb5_ccache cache, krb5_creds* creds) {
  krb5_error_code rc = krb5_cc_store_cred(context, cache, creds);
  if (rc != 0) throwKerberos("krb5_cc_store_cred", rc);
}

}  // namespace

std::string makeMemoryCCacheName(const void* p) {
  char name[50];
  std::snprintf(name, sizeof(name), "MEMORY:%p", p);
  return name;
}

vorn::Mutex MemoryCCache::m_cacheListMutex;

MemoryCCache::MemoryCCache(krb5_context ctx, krb5_const_principal client)
    : context(ctx),
      name(makeMemoryCCacheName(this)),
      cache(nullptr),
      principal(copyPrincipal(ctx, client), KrbPrincipalDeleter{ctx}) {
  resolve(context, name, &cache);
  krb5_error_code rc = krb5_cc_initialize(context, cache, principal.get());
  if (rc != 0) {
    krb5_cc_close(context, cache);
    cache = nullptr;
    throwKerberos("krb5_cc_initialize", rc);
  }
}

MemoryCCache::~MemoryCCache() {
  vorn::Lock lock(m_cacheListMutex);
  krb5_error_code rc = krb5_cc_destroy(context, cache);
  if (rc != 0) VORN_LOG(logger(), vorn::Logger::WARN, "%s", libraryText("krb5_cc_destroy", rc).c_str());
}

void MemoryCCache::resolve(krb5_context ctx, const std::string& cacheName, krb5_ccache* out) {
  vorn::Lock lock(m_cacheListMutex);
  krb5_error_code rc = krb5_cc_resolve(ctx, cacheName.c_str(), out);
  if (rc != 0) {
    *out = nullptr;
    throwKerberos("krb5_cc_resolve", rc);
  }
}

void MemoryCCache::store(krb5_creds* creds) {
  vorn::Lock lock(mutex);
  storeCreds(context, cache, creds);
}

void MemoryCCache::reinitialize(krb5_creds* creds) {
  vorn::Lock lock(mutex);
  krb5_error_code rc = krb5_cc_initialize(context, cache, principal.get());
  if (rc != 0) throwKerberos("krb5_cc_initialize", rc);
  storeCreds(context, cache, creds);
}

void MemoryCCache::copyTo(krb5_ccache* target) {
  resolve(context, makeMemoryCCacheName(target), target);
  (void)krb5_cc_initialize(context, *target, principal.get());
  vorn::Lock lock(mutex);
  KerberosCCacheCursor cursor(context, cache);
  KerberosCreds creds(context);
  for (;;) {
    krb5_error_code rc = cursor.next(&creds.creds);
    if (rc == KRB5_CC_END) break;
    if (rc != 0) throwKerberos("get next creds", rc);
    storeCreds(context, *target, &creds.creds);
    creds.reset();
  }
}
