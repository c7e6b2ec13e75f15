// Credential-cache names and the security test of a FILE cache directory.
#ifndef JUVO_BASE_INCLUDE_KRB5CACHE_H_
#define JUVO_BASE_INCLUDE_KRB5CACHE_H_

#include <string>

// True when the directory may hold FILE caches: root-owned, no symlink, mode
// 1777 bits set, a real directory. Logs the failing check at DEBUG.
bool IsKrb5CCacheDirValid(const std::string& dir);

// 1 (KCM) when "krb5.cache.type" is exactly "KCM", else 0 (FILE).
int getConfiguredCCacheType();

#endif  // JUVO_BASE_INCLUDE_KRB5CACHE_H_
