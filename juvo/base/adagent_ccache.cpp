// The agent's credential caches: a user's credentials stored into the user's
// cache, and an existing cache adopted as the command-line agent's machine
// credentials.
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"

#define THROW_KRB(code, step) throwAgentKerberos((code), (step), __FILE__, __LINE__)

const vorn::LoggerPtr& agentUserLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.adagent.user");
  return l;
}

void throwAgentKerberos(krb5_error_code code, const std::string& step, const char* file, int line) {
  const std::string message = vorn::cutMessage(step + ":" + KerberosErrorMessage(code));
  throw KerberosException(vorn::sourceUnit(file), line, message.c_str(), "KerberosException", code);
}

std::string ADAgent::userCCacheName(krb5_context ctx, uid_t uid) {
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  if (!vorn::Props()->getBool(vorn::PN::KRB5_CACHE_FILE_NAME_COMPAT, true))
    return getUserCCacheName(registry, ctx, uid);
  const std::string name = getDefaultUserCCacheName(registry, ctx, uid);
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Checking if ccache '%s' has any credential in it .....", name.c_str());
  // A cache in use at the default name is left to its owner.
  if (updateUserCCacheHelper(ctx, name)) return getUserCCacheName(registry, ctx, uid);
  return name;
}

void ADAgent::updateUserCCache(const std::string& principal, krb5_creds* creds, uid_t uid, gid_t gid,
                               const std::string& ccache) {
  KerberosContextHolder ctx = krbContext->clone();
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx.context});
  krb5_error_code rc = krb5_parse_name(ctx.context, principal.c_str(), vorn::outPtr(client));
  if (rc != 0) VORN_THROW(vorn::BadDataException, rc, "parse name");

  const std::string name = ccache.empty() ? userCCacheName(ctx.context, uid) : ccache;
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Storing credentials for %s in %s", principal.c_str(), name.c_str());
  KerberosCCache cache(ctx.context);
  rc = krb5_cc_resolve(ctx.context, name.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB(rc, "resolve creds");
  cache.closeOnRelease = true;
  storeUserCCache(ctx.context, client.get(), cache, creds, uid, gid, principal);
}

void ADAgent::setMachineCCache(const std::string& name) {
  ccacheName = name;
  KerberosContextHolder ctx = krbContext->clone();
  KerberosCCache cache(ctx.context);
  krb5_error_code rc = krb5_cc_resolve(ctx.context, name.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB(rc, vorn::formatMessage("Failed to resolve ccache %s", name.c_str()));
  cache.closeOnRelease = true;

  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx.context});
  rc = krb5_cc_get_principal(ctx.context, cache.cache, vorn::outPtr(client));
  if (rc != 0) THROW_KRB(rc, "Failed to get principal from cache");
  KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{ctx.context});
  rc = krb5_unparse_name(ctx.context, client.get(), vorn::outPtr(text));
  if (rc != 0) THROW_KRB(rc, "Failed to unparse principal name");
  machinePrincipal = text.get();

  // The cache already open under the agent's own context: no second
  // context is made for the test.
  krb5_creds* found = nullptr;
  if (!validTgt(ctx.context, cache.cache, &found))
    VORN_THROW(KerberosException, -1, "%s does not contain a valid TGT", name.c_str());
  KrbCredsPtr tgt(found, KrbCredsDeleter{ctx.context});
  vorn::Lock lock(machineCredMutex);
  hasMachineCreds = true;
  machineTgtTime = tgt ? tgt->times.endtime : 0;
}
