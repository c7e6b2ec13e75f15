// The system's rules for users' and the machine's Kerberos credential
// caches: which type and name a cache gets, where FILE caches may live, and
// what a cache's ticket-granting ticket says.
#ifndef JUVO_BASE_INCLUDE_KRB5CACHE_H_
#define JUVO_BASE_INCLUDE_KRB5CACHE_H_

#include <string>
#include <sys/types.h>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"

// ---- Names ------------------------------------------------------------------

// True when the directory may hold FILE caches: root-owned, no symlink, mode
// 1777 bits set, a real directory. Logs the failing check at DEBUG.
bool IsKrb5CCacheDirValid(const std::string& dir);

// 1 (KCM) when "krb5.cache.type" is exactly "KCM", else 0 (FILE).
int getConfiguredCCacheType();

// The type index of a cache name: 1 for the prefix "KCM", 2 for "MEMORY",
// 0 for anything else (FILE, other prefixes, no prefix).
int getCCacheTypeFromName(const std::string& name);

// The fixed per-uid cache name of the configured type ("FILE:<dir>/krb5cc_<uid>",
// "KCM:<uid>").
std::string getDefaultUserCCacheName(Krb5CredentialsCache& registry, krb5_context context, uid_t uid);

// The name for a new cache of uid: a unique one (created for FILE and KCM)
// unless "krb5.unique.cache.files" says no, then the fixed one. Exceptions of
// the type's operation pass to the caller.
std::string getUserCCacheName(Krb5CredentialsCache& registry, krb5_context context, uid_t uid);

// "FILE:" followed by "kelvard.krb5.ccache.file" (default /etc/krb5.ccache).
std::string getMachineCCacheName();

// ---- TGT tests ----------------------------------------------------------------

// True when the cache holds an unexpired TGT of its principal's realm; with
// tgt given, a copy of that TGT (the caller frees it with krb5_free_creds)
// is stored there. Never throws a VORNException.
bool validTgt(krb5_context context, krb5_ccache cache, krb5_creds** tgt = nullptr);

// validTgt of the named cache in a private context. Throws KerberosException
// "resolve cache:<message>" when the name cannot be resolved.
bool validateCCache(const std::string& name, krb5_creds** tgt = nullptr);

// The session-key type of creds. Throws KerberosException
// "getEncTypeFromCreds recieved empty credentials" (KRB5_NO_TKT_SUPPLIED)
// for no credential or an empty key.
krb5_enctype getEncTypeFromCreds(krb5_context context, const krb5_creds* creds);

// The session-key type of the first credential whose server name holds
// "krbtgt". Throws KerberosException "getEncTypeFromCache found no TGT
// credentials" (KRB5_BAD_ENCTYPE) when there is none.
krb5_enctype getEncTypeFromCache(krb5_context context, const KerberosCCache& cache);

// The session-key type and authentication time of the cache's first TGT,
// expired or not. Throws as getEncTypeFromCache.
void getTgtInfo(krb5_context context, krb5_ccache cache, int& enctype, int& authtime);

// getTgtInfo reporting failure as false (logged at DEBUG).
bool isKrb5CC(krb5_context context, krb5_ccache cache, int& enctype, int& authtime);

// The cache's principal as text, "" when it has none. Throws
// KerberosException "resolve cache:..." or "unparse name: ...".
std::string GetUPN(const std::string& name);

// True when the named cache yields at least one credential; "" gives false.
// Throws KerberosException "while resolving ccache <name>:..." only.
bool updateUserCCacheHelper(krb5_context context, const std::string& name);

// "krb5.cache.clean.exclusion" holds name, compared ignoring case.
bool IsInExclusionList(const std::string& name);

// The user is named in "krb5.cache.infinite.renewal.batch.users" (in any
// form the name classifier understands) or is a member of a group of
// "krb5.cache.infinite.renewal.batch.groups" (written sAMAccountName@domain).
// An unknown user is in neither; directory failures pass to the caller.
bool IsInInfiniteRenewalList(const std::string& name);

// ---- Users' caches ------------------------------------------------------------

// The full name of a cache of uid holding a valid TGT, "" when none: with
// useEnvironment and uid the real uid, "KRB5CCNAME" first (a bare path taken
// as a FILE name); then the first valid cache of the configured type's
// collection. Throws the KerberosException of an unresolvable "KRB5CCNAME"
// or of a collection walk that cannot start; failures during the walk give "".
std::string findUserCCache(Krb5CredentialsCache& registry, uid_t uid, bool useEnvironment);

// The remembered cache of uid while it stays valid, else a new search
// (without the environment) whose answer, "" included, is remembered. All
// lookups of the process are serialised on the registry's mutex.
std::string getUserCCache(Krb5CredentialsCache& registry, uid_t uid);

// Stores creds of client into destination, owned by uid:gid. A FILE cache is
// written to a new private file beside it (".olvanti." and six characters)
// that replaces it by one rename, and is left untouched on failure; KCM and
// MEMORY caches are written in place. A destination marked close-on-release
// is closed after a complete store. Throws KerberosException or
// vorn::SystemException ("Problem setting the ownership of ...", "Can not
// store the credentials for the user <user>, ...", "rename ...").
void storeUserCCache(krb5_context context, krb5_principal client, KerberosCCache& destination, krb5_creds* creds,
                     uid_t uid, gid_t gid, const std::string& user);

// Removes the FILE and KCM caches of directory users as "krb5.cache.clean"
// says ("zav": only caches this system created, "all": every cache; "off",
// "none": nothing), sparing users of the exclusion and infinite-renewal
// lists, users among the current user names and users with processes,
// unless the TGT is older than "krb5.cache.clean.force.max". Exceptions of
// the walk, the directory and the removal reach the caller.
void cleanCCaches(Krb5CredentialsCache& registry);

// Removes the named cache of user unless a list spares the user or, with
// shared per-uid names, the user is among the current user names. "" does
// nothing.
void clearCCache(Krb5CredentialsCache& registry, const std::string& user, const std::string& name);

#endif  // JUVO_BASE_INCLUDE_KRB5CACHE_H_
