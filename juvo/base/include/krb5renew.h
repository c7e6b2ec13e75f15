// Keeping Kerberos tickets alive: the renewal pass over the caches of the
// logged-in users (re-issue from the saved key, or renewal, of every TGT
// about to end), the first TGT of a user who logged in while the directory
// was away, and the passes over the configured service accounts and the
// batch users with renewal keytabs. Logs on "base.kerberos.krb5renew".
#ifndef JUVO_BASE_INCLUDE_KRB5RENEW_H_
#define JUVO_BASE_INCLUDE_KRB5RENEW_H_

#include <sys/types.h>
#include <time.h>

#include <string>

#include <krb5.h>

#include "juvo/lumo/adobject.h"

class VornCache;

// One pass over the caches of userName (empty: of every user owning a
// process): each cache whose TGT ends before the look-ahead time (three
// times "krb5.cache.renew.interval"; every TGT for a named user) gets a TGT
// re-issued from the user's saved key, or renewed, and the post-renewal
// program runs for a user whose caches were updated; a user without any
// cache gets a first TGT (getKrb5Credentials). Then the service-account and
// batch-user passes run. Returns the TGTs re-issued or renewed by all three.
// Failures of the user lookups, of a principal's name and of a collection
// cursor leave the pass; a cache's own failures cost only that cache.
int renewKrb5Credentials(krb5_context context, const std::string& userName);
// The agent's call of the same pass, with its object cache and the name of
// the DC it is bound to. The pass reads users through the user helper and
// asks the realm's KDCs, so it reads neither; context is the caller's own
// (a clone of the agent's), kept alive by the caller for the call.
int renewKrb5Credentials(VornCache* cache, const std::string& dcName, krb5_context context,
                         const std::string& userName);

// Re-issues (unless renewOnly) or renews the TGT in the named cache of the
// user, and stores it there. Throws KerberosException on every failure.
void renewKrb5CredentialsByCCName(krb5_context context, vorn::ADObject& user, const std::string& ccacheName,
                                  bool renewOnly);

// A first TGT from the user's saved key through the agent, kept in the
// agent's credential store under uid and written to the user's cache; the
// saved keys that need not be kept are forgotten. False when no TGT could
// be had.
bool getKrb5Credentials(krb5_context context, const std::string& principal, uid_t uid, gid_t gid);

// Renews the TGTs of the service accounts of
// "kelvard.krb5.cache.renewal.service.accounts" in the caches of their
// UNIX names, re-issuing from the account's keytab when one is set.
// Returns the TGTs re-issued plus renewed.
int renewServiceAccountCredentials(krb5_context context);

// Re-issues the TGTs of the batch users with a keytab
// "/var/morvex/renewal/keytab_<uid>" (renewing when that fails), and gives
// a user with no usable cache a fresh TGT in the default cache. Returns the
// TGTs got from keytabs plus renewed.
int renewInfiniteRenewalBatchUsersCredentials(krb5_context context);

namespace krb5renew {

// The cache holds a TGT ending before next (strictly); next 0: true without
// reading the cache. Throws KerberosException when the cache cannot be
// read.
bool tgtWillExpireBefore(krb5_context context, time_t next, krb5_ccache cache, const std::string& name);

// "krb5.cache.renew.exclusion" holds name, compared ignoring case.
bool IsInExclusionList(const std::string& name);

}  // namespace krb5renew

#endif  // JUVO_BASE_INCLUDE_KRB5RENEW_H_
