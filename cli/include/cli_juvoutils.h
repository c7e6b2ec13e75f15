// What command-line programs need to act in a domain as an administrator:
// whose credentials to use, users' credential caches, bindings made with
// them, the terminal prompt callback, and the check of a typed server name.
#ifndef CLI_INCLUDE_CLI_JUVOUTILS_H_
#define CLI_INCLUDE_CLI_JUVOUTILS_H_

#include <sys/types.h>

#include <string>

#include <boost/shared_ptr.hpp>
#include <krb5.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/find_kdc.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/log.h"
#include "krb5-ext/include/context_ext.h"


// The verdicts of the server check behind ValidateServer.
enum ServerCheckResult {
  SERVER_VALID = 0,
  SERVER_NOT_REACHABLE = 1,
  SERVER_NOT_GC = 2,
  SERVER_NOT_WRITABLE = 3,
  SERVER_IS_IP_ADDRESS = 5,
  SERVER_OTHER_DOMAIN = 6,
};

// The kinds of getCredentialCacheByType.
enum CredentialKind {
  CREDENTIALS_OWN_CACHE = 0,  // the calling UNIX user's usable cache
  CREDENTIALS_MACHINE = 1,    // the machine's cache
  CREDENTIALS_USER = 2,       // a cache with the given user's credentials
};

// The user chosen when no other is known.
extern const char* const DEFAULT_CLI_USER;
// Lifetime of credentials obtained here: 365 days in seconds.
const int CLI_CREDENTIAL_LIFETIME = 31536000;

// True when server may be used: empty, or a reachable DC (a global catalog
// when requireGC, writable when requireWritable) of domain (when not empty),
// not an IP address when refuseIp. Otherwise the reason is on standard error
// (and a debug line of logger when it is set). Never throws.
bool ValidateServer(const vorn::LoggerPtr& logger, const std::string& server, bool requireGC, bool requireWritable,
                    bool refuseIp, const std::string& domain);

// Decides whose credentials to use: true = the credential cache ccacheName
// (user becomes its principal), false = user with password (prompted on the
// terminal when interactive and none was given; the user's realm is
// completed from domain first). Throws vorn::BadDataException "No
// credentials found, need user and password" when a password is needed and
// interactive is false. The second form takes a non-empty password as given.
bool DetermineCredentials(std::string& user, bool passwordGiven, std::string& password, std::string& ccacheName,
                          const std::string& domain, bool interactive);
bool DetermineCredentials(std::string& user, std::string& password, std::string& ccacheName,
                          const std::string& domain, bool interactive);

// The realm completion of DetermineCredentials: without domain, user as it
// is; else user + "@" + upper-case domain without "@", user + upper-case
// domain when it ends in "@", otherwise the part after the first "@"
// upper-cased.
std::string completeUserRealm(const std::string& user, const std::string& domain);

extern "C" {
// A get-initial-credentials callback that asks the terminal for client's
// password. Returns the status of the request, or the code of a failure;
// never throws.
krb5_error_code cli_gic_with_password_prompt_callback(krb5_context context, krb5_creds* creds, krb5_principal client,
                                                      void* data, void* reserved1, void* reserved2,
                                                      const char* service);
}

// A cache holding user's credentials (the realm after "@" upper-cased): a
// usable cache of the calling user, else new credentials for the password
// (prompted when interactive and password is null or empty), stored in
// "MEMORY:<tag>" when tag is set, else in a new cache of the calling user.
// password (may be null) receives the password used. Throws
// KerberosException "get user credentials" or "resolve creds" and
// vorn::BadDataException "parse name".
std::string getUserCredentialCache(const std::string& user, std::string* password, const void* tag,
                                   krb5_dc_locator_fn locator, bool interactive);

// The cache of one CredentialKind; empty for an unknown kind. principal (may
// be null) receives the cache's principal.
std::string getCredentialCacheByType(int kind, const std::string& user, std::string* password,
                                     std::string* principal, const void* tag, krb5_dc_locator_fn locator,
                                     bool interactive);

// A connected binding to domain (the "domain" setting when empty) with the
// cache of kind, stored in out and returned; ccacheName receives the cache.
// Throws BaseException BASE_NOT_FOUND (1008) "No credential cache found" when
// there is none;
// the binding's connection failures pass through.
boost::shared_ptr<ADBinding> getBindingPtr(boost::shared_ptr<ADBinding>& out, int kind, const std::string& domain,
                                           const std::string& user, const std::string& password,
                                           std::string& ccacheName, const std::string& server, bool gc,
                                           bool interactive, const void* tag);

// The principal of the binding's credential cache; empty when it cannot be read.
std::string getBindingCCachePrincipal(ADBind& binding);

// Security-descriptor flags 7 (owner, group, DACL) when all, else 4 (DACL);
// the binding reconnects when they change.
void setBindingSDFlags(ADBinding& binding, bool all);

// Removes user's cache ccacheName unless the user's caches are kept.
void clearUserCredentialCache(const std::string& user, const std::string& ccacheName);

// The credential-cache operations this unit calls: the library's own
// (findUserCCache with the environment, GetUPN, getUserCCacheName,
// storeUserCCache, getMachineCCache, clearCCache, over the process's cache
// registry) unless others stand in the slot CLI_CCACHE_REGISTRY. A null
// member keeps the library's operation.
struct CliCCacheRegistry {
  // A cache of uid with a valid TGT (KRB5CCNAME first); "" when none.
  std::string (*findUserCCache)(uid_t uid);
  // The cache's principal; "" when it has none.
  std::string (*getUPN)(const std::string& ccacheName);
  // The name of a new cache of uid.
  std::string (*getUserCCacheName)(krb5_context context, uid_t uid);
  // Stores creds for client in cache, owned by uid and gid; throws on failure.
  void (*storeUserCCache)(krb5_context context, krb5_principal client, KerberosCCache& cache, krb5_creds* creds,
                          uid_t uid, gid_t gid, const std::string& user);
  // The machine's cache name; throws when it cannot be had.
  std::string (*getMachineCCache)();
  // Removes user's cache unless it is kept.
  void (*clearCCache)(const std::string& user, const std::string& ccacheName);
};
extern const vorn::EnvSlot<CliCCacheRegistry> CLI_CCACHE_REGISTRY;

#endif  // CLI_INCLUDE_CLI_JUVOUTILS_H_
