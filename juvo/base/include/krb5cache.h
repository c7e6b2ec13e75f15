// Credential-cache names and the security test of a FILE cache directory.
#ifndef JUVO_BASE_INCLUDE_KRB5CACHE_H_
#define JUVO_BASE_INCLUDE_KRB5CACHE_H_

#include <string>

// True when the directory may hold FILE caches: root-owned, no symlink, mode
// 1777 bits set, a real directory. Logs the failing check at DEBUG.
bool IsKrb5CCacheDirValid(const std::string& dir);

// 1 (KCM) when "krb5.cache.type" is exactly "KCM", else 0 (FILE).
int getConfiguredCCacheType();

// "krb5.cache.clean.exclusion" holds name, compared ignoring case.
bool IsInExclusionList(const std::string& name);

// The user is named in "krb5.cache.infinite.renewal.batch.users" (in any
// form the name classifier understands) or is a member of a group of
// "krb5.cache.infinite.renewal.batch.groups" (written sAMAccountName@domain).
// An unknown user is in neither; directory failures pass to the caller.
bool IsInInfiniteRenewalList(const std::string& name);

#endif  // JUVO_BASE_INCLUDE_KRB5CACHE_H_
