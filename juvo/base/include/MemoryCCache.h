// Private in-memory credential caches of one process: the naming rule that
// keeps each such cache apart from every other of the process, and the cache
// object that holds one piece of work's credentials.
#ifndef JUVO_BASE_INCLUDE_MEMORYCCACHE_H_
#define JUVO_BASE_INCLUDE_MEMORYCCACHE_H_

#include <string>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/mutex.h"

// "MEMORY:" followed by p as printf's %p writes it (at most 49 characters).
// The library keeps one in-memory cache per name for the whole process, so
// the names of two objects alive at the same time never meet.
std::string makeMemoryCCacheName(const void* p);

// A MEMORY cache private to this object, initialised for one principal and
// destroyed (credentials and all) with the object. Not copyable.
class MemoryCCache {
 public:
  // Copies principal and makes the empty cache "MEMORY:<this>". The context
  // must outlive the object. Throws KerberosException "krb5_copy_principal:...",
  // "krb5_cc_resolve:..." or "krb5_cc_initialize:...".
  MemoryCCache(krb5_context ctx, krb5_const_principal client);
  // Destroys the cache; a failure is only logged.
  virtual ~MemoryCCache();
  MemoryCCache(const MemoryCCache&) = delete;
  MemoryCCache& operator=(const MemoryCCache&) = delete;

  // Adds creds (the caller keeps and frees them). Throws KerberosException
  // "krb5_cc_store_cred:...".
  void store(krb5_creds* creds) EXCLUDES(mutex);
  // Empties the cache, then stores creds. Throws KerberosException
  // "krb5_cc_initialize:..." or as store.
  void reinitialize(krb5_creds* creds) EXCLUDES(mutex);
  // Fills *target with a new memory cache "MEMORY:<target>" holding this
  // cache's principal and credentials; the caller owns it. Throws
  // KerberosException ("krb5_cc_resolve:...", "Scanning Credentials Cache:
  // ...", "krb5_cc_store_cred:...", "get next creds:..."); *target then holds
  // what was copied so far.
  void copyTo(krb5_ccache* target) EXCLUDES(mutex);

  // krb5_cc_resolve of name into *out under m_cacheListMutex. Throws
  // KerberosException "krb5_cc_resolve:...".
  static void resolve(krb5_context ctx, const std::string& cacheName, krb5_ccache* out)
      EXCLUDES(m_cacheListMutex);

  // Serialises the resolve and destroy calls of every cache of this class.
  // It guards the library's list of memory caches, not a member here.
  static vorn::Mutex m_cacheListMutex;

  // Serialises store, reinitialize and the scan of copyTo: it guards the
  // content of the library's cache behind the handle, not the handle, which
  // the constructor sets once. Owners also pass the handle to the library
  // directly, where the analysis cannot follow; each owner uses its object
  // from one thread.
  vorn::Mutex mutex;
  krb5_context context;
  const std::string name;
  krb5_ccache cache PT_GUARDED_BY(mutex);
  KrbPrincipalPtr principal;
};

#endif  // JUVO_BASE_INCLUDE_MEMORYCCACHE_H_
