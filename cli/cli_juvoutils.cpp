// The command-line credential and server helpers.
#include "cli/include/cli_juvoutils.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/tolvek/include/ttyprompt.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

const char* const DEFAULT_CLI_USER = "Administrator";

namespace {

const char* const LOGGER_NAME = "cli.credentials";
const unsigned SD_FLAGS_ALL = 7;   // owner, group and discretionary ACL
const unsigned SD_FLAGS_DACL = 4;  // discretionary ACL only
const char* const SAMPLE_SERVER = "dc1.example.com";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }
vorn::LoggerPtr diagLogger() { return vorn::GetLogger(LOGGER_NAME, true); }

// KerberosException whose message is step + ":" + the library's text of code.
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& step, int line) {
  const std::string message = step + ":" + KerberosErrorMessage(code);
  throw KerberosException(vorn::sourceUnit(__FILE__), line, message.c_str(), "KerberosException", code);
}

// The principal of the named cache in text form; empty when a step fails.
std::string cachePrincipal(const std::string& ccacheName) {
  try {
    KerberosContext context;
    KerberosCCache cache(context.context);
    if (krb5_cc_resolve(context.context, ccacheName.c_str(), &cache.cache) != 0) return std::string();
    cache.closeOnRelease = true;
    KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context.context});
    if (krb5_cc_get_principal(context.context, cache.cache, vorn::outPtr(principal)) != 0) return std::string();
    KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context.context});
    if (krb5_unparse_name(context.context, principal.get(), vorn::outPtr(text)) != 0) return std::string();
    return std::string(text.get());
  } catch (const VORNException&) {
    return std::string();
  }
}

// The library's credential-cache operations, the registry's defaults.
std::string ownCCache(uid_t uid) { return findUserCCache(Krb5CredentialsCache::instance(), uid, true); }
std::string cacheUPN(const std::string& ccacheName) {
  try {
    return GetUPN(ccacheName);
  } catch (const VORNException&) {
    return cachePrincipal(ccacheName);
  }
}
std::string userCCacheName(krb5_context context, uid_t uid) {
  return getUserCCacheName(Krb5CredentialsCache::instance(), context, uid);
}
void clearUserCCache(const std::string& user, const std::string& ccacheName) {
  clearCCache(Krb5CredentialsCache::instance(), user, ccacheName);
}

// The operations in force: the library's, in place of each one that stands
// in the slot.
CliCCacheRegistry registry() {
  CliCCacheRegistry r = {ownCCache, cacheUPN, userCCacheName, storeUserCCache, getMachineCCache, clearUserCCache};
  const CliCCacheRegistry* standIn = CLI_CCACHE_REGISTRY.get();
  if (standIn == nullptr) return r;
  if (standIn->findUserCCache != nullptr) r.findUserCCache = standIn->findUserCCache;
  if (standIn->getUPN != nullptr) r.getUPN = standIn->getUPN;
  if (standIn->getUserCCacheName != nullptr) r.getUserCCacheName = standIn->getUserCCacheName;
  if (standIn->storeUserCCache != nullptr) r.storeUserCCache = standIn->storeUserCCache;
  if (standIn->getMachineCCache != nullptr) r.getMachineCCache = standIn->getMachineCCache;
  if (standIn->clearCCache != nullptr) r.clearCCache = standIn->clearCCache;
  return r;
}

int checkServer(const std::string& server, bool requireGC, bool requireWritable, bool refuseIp,
                const std::string& domain) {
  if (server.empty()) return SERVER_VALID;
  if (refuseIp && server.find_first_not_of("0123456789.") == std::string::npos) return SERVER_IS_IP_ADDRESS;
  vorn::DCInfoPtr record;
  try {
    record = NetworkState::getDCInfo(server, true);
  } catch (const VORNException&) {
    return SERVER_NOT_REACHABLE;
  }
  if (!record || !record->up) return SERVER_NOT_REACHABLE;
  if (requireGC && (record->dsFlags & DS_GC_FLAG) == 0) return SERVER_NOT_GC;
  if (requireWritable && (record->dsFlags & DS_WRITABLE_FLAG) == 0) return SERVER_NOT_WRITABLE;
  if (!domain.empty() && vorn::toUpper(domain) != vorn::toUpper(record->domain)) return SERVER_OTHER_DOMAIN;
  return SERVER_VALID;
}

void reportLine(const vorn::LoggerPtr& log, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  if (log) VORN_LOG(log, vorn::Logger::DEBUG, "%s", line.c_str());
}

// The typed answer to prompt; the terminal's buffer is zeroed after the copy.
std::string promptPassword(const std::string& prompt) {
  const char* typed = get_tty_password(prompt.c_str());
  std::string password = typed != nullptr ? typed : "";
  if (typed != nullptr) std::memset(const_cast<char*>(typed), 0, std::strlen(typed));
  return password;
}

// user with the part after its first "@" upper-cased.
std::string upperRealm(const std::string& user) {
  const size_t at = user.find('@');
  if (at == std::string::npos) return user;
  return user.substr(0, at + 1) + vorn::toUpper(user.substr(at + 1));
}

// Whether the discovered cache binds to domain; false after the diagnostic.
bool cacheWorks(const std::string& user, const std::string& ccacheName, const std::string& domain, bool interactive) {
  try {
    ADBinding binding(domain.c_str(), ccacheName.c_str(), false, nullptr, nullptr, krb5_dc_locator_callback);
    if (interactive)
      binding.setGicCallback(cli_gic_with_password_prompt_callback, boost::shared_ptr<Shredder>(), nullptr, nullptr);
    binding.connect("", "", false);
    return true;
  } catch (const VORNException& e) {
    vorn::LoggerPtr diag = diagLogger();
    VORN_LOG(diag, vorn::Logger::DIAG,
             "The discovered credential cache for user: %sdoes not work for domain: %s.reason: %s Using "
             "Administrator user instead",
             user.c_str(), domain.c_str(), e.what());
    return false;
  }
}

}  // namespace

const vorn::EnvSlot<CliCCacheRegistry> CLI_CCACHE_REGISTRY("CliCCacheRegistry");

std::string completeUserRealm(const std::string& user, const std::string& domain) {
  if (domain.empty()) return user;
  const size_t at = user.find('@');
  if (at == std::string::npos) return user + "@" + vorn::toUpper(domain);
  if (user.back() == '@') return user + vorn::toUpper(domain);
  return upperRealm(user);
}

bool ValidateServer(const vorn::LoggerPtr& log, const std::string& server, bool requireGC, bool requireWritable,
                    bool refuseIp, const std::string& domain) {
  const int result = checkServer(server, requireGC, requireWritable, refuseIp, domain);
  const std::string quoted = "Server '" + server + "'";
  switch (result) {
    case SERVER_VALID:
      return true;
    case SERVER_NOT_REACHABLE:
      reportLine(log, quoted + " is not reachable");
      break;
    case SERVER_NOT_GC:
      reportLine(log, quoted + " must be a global catalog server");
      break;
    case SERVER_NOT_WRITABLE:
      reportLine(log, quoted + " is not a writable server");
      break;
    case SERVER_IS_IP_ADDRESS:
      reportLine(log, quoted + " appears to be an IP address");
      reportLine(log, "Server must be a fully qualified DNS name");
      reportLine(log, std::string("For example, ") + SAMPLE_SERVER);
      break;
    case SERVER_OTHER_DOMAIN:
      reportLine(log, quoted + " does not host AD domain '" + domain);
      reportLine(log, "Please select a server that does");
      break;
  }
  return false;
}

bool DetermineCredentials(std::string& user, bool passwordGiven, std::string& password, std::string& ccacheName,
                          const std::string& domain, bool interactive) {
  bool useCache = false;
  if (user.empty()) {
    if (passwordGiven) {
      user = DEFAULT_CLI_USER;
    } else {
      const bool named = !ccacheName.empty();
      if (!named) ccacheName = registry().findUserCCache(::getuid());
      if (ccacheName.empty()) {
        user = DEFAULT_CLI_USER;
      } else {
        user = registry().getUPN(ccacheName);
        useCache = true;
        if (named || domain.empty()) {
          VORN_LOG(logger(), vorn::Logger::DEBUG,
                   "No AD domain supplied, so cannot verify if credential is good for binding.");
        } else if (!cacheWorks(user, ccacheName, domain, interactive)) {
          ccacheName.clear();
          user = DEFAULT_CLI_USER;
          useCache = false;
        }
      }
    }
  }
  if (!useCache && !passwordGiven) {
    if (!interactive) VORN_THROW(vorn::BadDataException, 0, "No credentials found, need user and password");
    user = completeUserRealm(user, domain);
    std::string typed = promptPassword(user + "'s password: ");
    vorn::wipeString(password);
    password = typed;
    vorn::wipeString(typed);
  }
  vorn::LoggerPtr diag = diagLogger();
  VORN_LOG(diag, vorn::Logger::DIAG, "Using %s's %s credentials", user.c_str(), useCache ? "cached" : "password");
  return useCache;
}

bool DetermineCredentials(std::string& user, std::string& password, std::string& ccacheName,
                          const std::string& domain, bool interactive) {
  return DetermineCredentials(user, !password.empty(), password, ccacheName, domain, interactive);
}

extern "C" krb5_error_code cli_gic_with_password_prompt_callback(krb5_context context, krb5_creds* creds,
                                                                 krb5_principal client, void*, void*, void*,
                                                                 const char*) {
  try {
    // The text is freed at once, before the prompt.
    const std::string name = [context, client] {
      KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context});
      const krb5_error_code rc = krb5_unparse_name(context, client, vorn::outPtr(text));
      if (rc != 0) throwKerberos(rc, "unparse name for get init cred callback", __LINE__);
      return std::string(text.get());
    }();
    const std::string realm = getPrincipalRealm(name, nullptr);
    std::string password = promptPassword(name + "'s password: ");
    std::string salt;
    krb5_error_code status = 0;
    try {
      status = getCredentials(context, client, password, creds, salt, nullptr, nullptr, realm.c_str(),
                              CLI_CREDENTIAL_LIFETIME, nullptr);
    } catch (...) {
      vorn::wipeString(password);
      throw;
    }
    vorn::wipeString(password);
    return status;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get init cred in password prompt callback, rc=%d", e.rc());
    return e.rc();
  }
}

std::string getUserCredentialCache(const std::string& user, std::string* password, const void* tag,
                                   krb5_dc_locator_fn locator, bool interactive) {
  std::string name = upperRealm(user);
  std::string secret = password != nullptr ? *password : std::string();
  std::string ccacheName;
  if (DetermineCredentials(name, secret, ccacheName, std::string(), interactive)) {
    vorn::wipeString(secret);
    return ccacheName;
  }
  if (password != nullptr) {
    vorn::wipeString(*password);
    *password = secret;
  }
  KerberosContext context;
  if (locator != nullptr) krb5_set_context_user_data(context.context, reinterpret_cast<void*>(locator));
  KerberosCreds creds(context.context);
  std::string salt;
  int expiry = 0;
  krb5_error_code status = 0;
  try {
    status = getCredentialsByName(context.context, name.c_str(), secret, &creds.creds, salt, nullptr, &expiry,
                                  nullptr, CLI_CREDENTIAL_LIFETIME, nullptr);
  } catch (...) {
    vorn::wipeString(secret);
    throw;
  }
  vorn::wipeString(secret);
  if (status != 0) throwKerberos(status, "get user credentials", __LINE__);
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{context.context});
  const krb5_error_code parsed = krb5_parse_name(context.context, name.c_str(), vorn::outPtr(client));
  if (parsed != 0) VORN_THROW(vorn::BadDataException, parsed, "parse name");
  if (tag != nullptr) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "MEMORY:%p", tag);
    ccacheName = buffer;
  } else {
    ccacheName = registry().getUserCCacheName(context.context, ::getuid());
  }
  KerberosCCache cache(context.context);
  const krb5_error_code resolved = krb5_cc_resolve(context.context, ccacheName.c_str(), &cache.cache);
  if (resolved != 0) throwKerberos(resolved, "resolve creds", __LINE__);
  cache.closeOnRelease = true;
  registry().storeUserCCache(context.context, client.get(), cache, &creds.creds, ::getuid(), ::getgid(), name);
  return ccacheName;
}

std::string getCredentialCacheByType(int kind, const std::string& user, std::string* password,
                                     std::string* principal, const void* tag, krb5_dc_locator_fn locator,
                                     bool interactive) {
  std::string name;
  switch (kind) {
    case CREDENTIALS_MACHINE:
      name = registry().getMachineCCache();
      break;
    case CREDENTIALS_USER:
      name = getUserCredentialCache(user, password, tag, locator, interactive);
      break;
    case CREDENTIALS_OWN_CACHE:
      name = registry().findUserCCache(::getuid());
      break;
    default:
      return std::string();
  }
  if (principal != nullptr) *principal = registry().getUPN(name);
  return name;
}

boost::shared_ptr<ADBinding> getBindingPtr(boost::shared_ptr<ADBinding>& out, int kind, const std::string& domain,
                                           const std::string& user, const std::string& password,
                                           std::string& ccacheName, const std::string& server, bool gc,
                                           bool interactive, const void* tag) {
  std::string secret = password;
  try {
    ccacheName = getCredentialCacheByType(kind, user, &secret, nullptr, tag, krb5_dc_locator_callback, interactive);
    if (ccacheName.empty()) VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "No credential cache found");
    const std::string bindDomain = domain.empty() ? vorn::loadSetting("domain") : domain;
    out.reset(new ADBinding(bindDomain.c_str(), ccacheName.c_str(), gc, server.c_str(), nullptr,
                            krb5_dc_locator_callback));
    if (!secret.empty()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Set get init credential callback function and data for user %s.",
               user.c_str());
      out->setGicCallback(gic_with_password_callback, boost::shared_ptr<Shredder>(new Shredder(secret)),
                          gic_shredder_callback_data_copy_function, gic_shredder_callback_data_free_function);
    }
    out->connect(server, "", false);
    out->setGicCallback(nullptr, boost::shared_ptr<Shredder>(), nullptr, nullptr);
  } catch (...) {
    vorn::wipeString(secret);
    throw;
  }
  vorn::wipeString(secret);
  return out;
}

std::string getBindingCCachePrincipal(ADBind& binding) { return cachePrincipal(binding.getCCacheName()); }

void setBindingSDFlags(ADBinding& binding, bool all) {
  const unsigned wanted = all ? SD_FLAGS_ALL : SD_FLAGS_DACL;
  if (binding.getSDFlags() == wanted) return;
  binding.setSDFlags(wanted);
  binding.connect("", "", false);
}

void clearUserCredentialCache(const std::string& user, const std::string& ccacheName) {
  registry().clearCCache(user, ccacheName);
}
