// The credential-cache kinds (FILE, KCM, MEMORY): how each names, scans,
// recognises, checks and removes the caches of users, behind one interface.
#ifndef JUVO_BASE_INCLUDE_KRB5CACHEOPS_H_
#define JUVO_BASE_INCLUDE_KRB5CACHEOPS_H_

#include <string>
#include <sys/types.h>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "krb5-ext/include/ccache_ext.h"

// The cache-type indexes shared by the registry and the naming functions.
enum Krb5CCacheType {
  KRB5_CCACHE_FILE = 0,
  KRB5_CCACHE_KCM = 1,
  KRB5_CCACHE_MEMORY = 2
};

// One kind of credential cache. Instances have no mutable state and are
// shared by all threads; per-scan state lives in the caller's cursor.
class Krb5CCacheOps {
 public:
  Krb5CCacheOps(const std::string& prefix, bool fileBased);
  virtual ~Krb5CCacheOps();
  Krb5CCacheOps(const Krb5CCacheOps&) = delete;
  Krb5CCacheOps& operator=(const Krb5CCacheOps&) = delete;

  // Creates (FILE, KCM) or names (MEMORY) a new cache of the user *uid and
  // stores its full name in name. FILE throws vorn::SystemException
  // "Generate Cred Cache: ..." when no file can be made, KCM a
  // KerberosException "while generating KCM unique ccache name:...".
  virtual void genUniqueName(krb5_context context, const uid_t* uid, std::string& name) const = 0;
  // The fixed per-uid cache name into name (MEMORY leaves name unchanged).
  virtual void defaultCCacheName(krb5_context context, uid_t uid, std::string& name) const = 0;
  // The FILE cache directory; "" for the kinds without one.
  virtual std::string getKrb5CCacheDir() const;
  // Removes the cache of full name (user only names it in the log line).
  virtual void cleanup(const std::string name, const std::string user) const;
  virtual bool isFileBased() const;
  // The next cache of the scan owned by uid into *cache (null on entry): 0,
  // or KRB5_CC_END with *cache null when the scan is over. The caller closes
  // each returned cache.
  virtual krb5_error_code nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                                     uid_t uid) const = 0;
  // The next cache of the scan and its owner; results as nextCC4Uid.
  virtual krb5_error_code nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                                 uid_t* owner) const = 0;
  // True when the cache was made by genUniqueName.
  virtual bool isZavCCache(krb5_context context, krb5_ccache* cache) const;
  // Throws unless uid owns the cache: KerberosException "stat ccache:..."
  // when its status cannot be read, then as checkOwnerStat. other is passed
  // on and compared by no kind.
  virtual void checkOwner(krb5_context context, krb5_ccache cache, uid_t uid, uid_t other) const;
  // Throws KerberosException "read ccache ownership:..." or BaseException
  // "client doesn't own cache" (BASE_PERMISSION_ERROR, 1009); FILE also "read
  // ccache mode:..." or "cache not a file" (BASE_PERMISSION_ERROR) for anything
  // but a regular file.
  virtual void checkOwnerStat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t st, uid_t uid,
                              uid_t other) const;

  const std::string prefix;  // "FILE", "KCM" or "MEMORY"
  const bool fileBased;
};

// Caches in files of the cache directory ("kelvard.krb5.ccache.dir" or /tmp).
class Krb5CCacheOpsFile : public Krb5CCacheOps {
 public:
  Krb5CCacheOpsFile();
  void genUniqueName(krb5_context context, const uid_t* uid, std::string& name) const override;
  void defaultCCacheName(krb5_context context, uid_t uid, std::string& name) const override;
  // The configured directory, unless its secure-usable check is on and it
  // fails IsKrb5CCacheDirValid; "/tmp" when none remains.
  std::string getKrb5CCacheDir() const override;
  void cleanup(const std::string name, const std::string user) const override;
  krb5_error_code nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                             uid_t uid) const override;
  // Regular files (never followed through a link) whose name holds
  // "krb5cc_"; the owner is the file's own st_uid. The first call opens the
  // directory and throws vorn::NotFoundException or vorn::SystemException.
  krb5_error_code nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                         uid_t* owner) const override;
  bool isZavCCache(krb5_context context, krb5_ccache* cache) const override;
  void checkOwnerStat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t st, uid_t uid,
                      uid_t other) const override;
};

// Caches held by the KCM daemon, named "KCM:<uid>" and "KCM:<uid>:<suffix>".
class Krb5CCacheOpsKCM : public Krb5CCacheOps {
 public:
  Krb5CCacheOpsKCM();
  void genUniqueName(krb5_context context, const uid_t* uid, std::string& name) const override;
  void defaultCCacheName(krb5_context context, uid_t uid, std::string& name) const override;
  krb5_error_code nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                             uid_t uid) const override;
  // The KCM caches of the library's collection; stops at the first cache of
  // another type after them.
  krb5_error_code nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                         uid_t* owner) const override;
  bool isZavCCache(krb5_context context, krb5_ccache* cache) const override;
};

// Process-local caches: no collection to scan, no fixed name.
class Krb5CCacheOpsMemory : public Krb5CCacheOps {
 public:
  Krb5CCacheOpsMemory();
  void genUniqueName(krb5_context context, const uid_t* uid, std::string& name) const override;
  void defaultCCacheName(krb5_context context, uid_t uid, std::string& name) const override;
  krb5_error_code nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                             uid_t uid) const override;
  krb5_error_code nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                         uid_t* owner) const override;
};

#endif  // JUVO_BASE_INCLUDE_KRB5CACHEOPS_H_
