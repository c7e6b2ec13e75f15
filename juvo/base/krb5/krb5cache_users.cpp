// Users' credential caches: finding the cache that holds a user's TGT,
// storing credentials into a user's cache, and cleaning users' caches.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <unistd.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5cacheops.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/ccache_ext.h"

namespace {

const size_t STORE_MESSAGE_MAX = 199;
const int USER_CACHE_FLAGS = 7;

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache");
  return l;
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache", true);
  return l;
}

// text + ":" + the library's message, at most 511 characters.
[[noreturn]] void throwKerberos(const std::string& text, krb5_error_code rc, int line) {
  throw KerberosException(rc, vorn::format("%s:%s", text.c_str(), KerberosErrorMessage(rc)).c_str(),
                          vorn::sourceUnit(__FILE__), line, "KerberosException");
}
#define THROW_KRB(text, rc) throwKerberos((text), (rc), __LINE__)

// A message copied unchanged (never a format) after its cut.
[[noreturn]] void throwSystem(std::string message, int rc, int line) {
  if (message.size() > STORE_MESSAGE_MAX) message.resize(STORE_MESSAGE_MAX);
  throw vorn::SystemException(vorn::sourceUnit(__FILE__), line, message.c_str(), "vorn::SystemException", rc);
}

// The cache's full name ("" when the library gives none).
std::string fullName(krb5_context context, krb5_ccache cache) {
  char* name = nullptr;
  if (krb5_cc_get_full_name(context, cache, &name) != 0 || !name) return std::string();
  std::string result(name);
  krb5_free_string(context, name);
  return result;
}

// The mode of "krb5.cache.clean".
enum CleanMode {
  CLEAN_INVALID = 0,
  CLEAN_ZAV = 1,  // only caches this system created
  CLEAN_ALL = 2
};

// Lets the invalid-mode warning be written once per process.
bool g_warnInvalidMode = true;

}  // namespace

// ---- finding a user's cache

std::string findUserCCache(Krb5CredentialsCache& registry, uid_t uid, bool useEnvironment) {
  std::string result;
  const char* env = useEnvironment ? ::getenv("KRB5CCNAME") : nullptr;
  if (env && uid == ::getuid()) {
    result = env;
    if (getCCacheTypeFromName(result) == KRB5_CCACHE_FILE && result.compare(0, 5, "FILE:") != 0)
      result = "FILE:" + result;
    if (!validateCCache(result)) result.clear();
  }
  if (!result.empty()) return result;

  const int type = getConfiguredCCacheType();
  KerberosContext context;
  KerberosCCColCursor cursor(context.context);
  boost::shared_ptr<Krb5CCacheOps> ops = registry.getOps(type);
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Finding user(uid=%d) ccache for ccache type %s.", static_cast<int>(uid),
           ccacheTypeName(type));
  try {
    for (;;) {
      KerberosCCache cache(context.context);
      cache.closeOnRelease = true;
      krb5_error_code rc = ops->nextCC4Uid(cursor, context.context, &cache.cache, uid);
      if (rc == 0 && validTgt(context.context, cache.cache)) {
        char* name = nullptr;
        krb5_error_code nrc = krb5_cc_get_full_name(context.context, cache.cache, &name);
        if (nrc != 0) THROW_KRB("while getting full name for ccache", nrc);
        result = name;
        krb5_free_string(context.context, name);
        break;
      }
      if (rc == KRB5_CC_END) break;
    }
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Error while resolving ccache for user: errno=%d(%s), exiting.", e.rc(),
             e.what());
    result.clear();
  }
  return result;
}

std::string getUserCCache(Krb5CredentialsCache& registry, uid_t uid) {
  vorn::Lock lock(registry.mutex);
  std::string& name = registry.userCCacheNames[uid];
  if (name.empty() || !validateCCache(name)) name = findUserCCache(registry, uid, false);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "getUserCCache: cachename=%s", name.c_str());
  return name;
}

// ---- storing credentials into a user's cache

void storeUserCCache(krb5_context context, krb5_principal client, KerberosCCache& destination, krb5_creds* creds,
                     uid_t uid, gid_t gid, const std::string& user) {
  const std::string full = destination.cache ? fullName(context, destination.cache) : std::string();
  const char* residual = destination.cache ? krb5_cc_get_name(context, destination.cache) : nullptr;
  if (full.empty() || !residual)
    throw KerberosException(-1, "failed to get ccache full name", vorn::sourceUnit(__FILE__), __LINE__,
                            "KerberosException");
  const std::string destinationPath(residual);

  KerberosCCache temp(context);
  std::string working = full;
  const bool fileCache = getCCacheTypeFromName(full) == KRB5_CCACHE_FILE;
  if (fileCache) {
    working = destinationPath + ".olvanti.XXXXXX";
    vorn::FdHolder fd(vorn::createUniqueFile(working));
    if (fd.get() < 0) VORN_THROW_SYS(-1, errno, "failed to get temp file");
    krb5_error_code rc = krb5_cc_resolve(context, working.c_str(), &temp.cache);
    if (rc != 0) {
      temp.cache = nullptr;
      fd.reset();
      ::unlink(working.c_str());
      THROW_KRB("while resolving ccache", rc);
    }
    temp.closeOnRelease = true;
  }
  vorn::UnlinkGuard guard(fileCache ? working : std::string());
  krb5_ccache target = fileCache ? temp.cache : destination.cache;

  krb5_error_code rc = krb5_cc_initialize(context, target, client);
  if (rc != 0) THROW_KRB("init ccache " + working, rc);
  rc = krb5_cc_chown(context, target, uid, gid);
  if (rc != 0)
    throwSystem(vorn::format("Problem setting the ownership of %s: error = %d, error message = %s", working.c_str(),
                             rc, KerberosErrorText(rc, "krb5_cc_chown").c_str()),
                rc, __LINE__);
  rc = krb5_cc_store_cred(context, target, creds);
  if (rc != 0)
    throwSystem(vorn::format("Can not store the credentials for the user %s, Cache ticket store error %d, error "
                             "message: %s ",
                             user.c_str(), rc, KerberosErrorText(rc, "krb5_cc_store_cred").c_str()),
                rc, __LINE__);
  if (fileCache) {
    const char* tempName = krb5_cc_get_name(context, temp.cache);
    if (!tempName)
      throw KerberosException(-1, "failed to get ccache name", vorn::sourceUnit(__FILE__), __LINE__,
                              "KerberosException");
    const int renamed = renameFile(tempName, destinationPath);
    if (renamed != 0)
      VORN_THROW_SYS(renamed, errno, "rename %s to %s", tempName, destinationPath.c_str());
  }
  if (destination.closeOnRelease) {
    krb5_cc_close(context, destination.cache);
    destination.cache = nullptr;
    destination.closeOnRelease = false;
  }
}

// ---- cleaning users' caches

void cleanCCaches(Krb5CredentialsCache& registry) {
  const std::string value = vorn::Props()->getProperty(vorn::PN::KRB5CC_CLEAN, "zav");
  if (::strcasecmp(value.c_str(), "off") == 0 || ::strcasecmp(value.c_str(), "none") == 0) return;
  CleanMode mode = CLEAN_INVALID;
  if (::strcasecmp(value.c_str(), "zav") == 0)
    mode = CLEAN_ZAV;
  else if (::strcasecmp(value.c_str(), "all") == 0)
    mode = CLEAN_ALL;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "cleanCCaches mode: %d", static_cast<int>(mode));
  if (mode == CLEAN_INVALID) {
    if (g_warnInvalidMode) {
      VORN_LOG(logger(), vorn::Logger::WARN,
               "invalid %s option: %s, legal options none, zav, or all. Krb5 creds cleaning disabled.",
               vorn::PN::KRB5CC_CLEAN.c_str(), value.c_str());
      g_warnInvalidMode = false;
    }
    return;
  }

  ADAgent* agent = getADAgent(false, true);
  const std::set<std::string> currentUsers = getCurrentUserNames(agent);
  KerberosContext context;
  const int64_t forceAge = vorn::Props()->getTime(vorn::PN::KRB5CC_CLEAN_FORCE_MAX, 'd', 0);
  krb5_timestamp now = 0;
  krb5_error_code rc = krb5_timeofday(context.context, &now);
  if (rc != 0) THROW_KRB("getting kerberos timeofday", rc);

  for (int type : {KRB5_CCACHE_FILE, KRB5_CCACHE_KCM}) {
    KerberosCCColCursor cursor(context.context);
    boost::shared_ptr<Krb5CCacheOps> ops = registry.getOps(type);
    for (;;) {
      KerberosCCache cache(context.context);
      cache.closeOnRelease = true;
      uid_t owner = 0;
      rc = ops->nextCC(cursor, context.context, &cache.cache, &owner);
      if (rc != 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG,
                 "Next Kerberos ccache for type:%d is not available (rc=%d), continue to iterate next cctype.", type,
                 static_cast<int>(rc));
        break;
      }
      const bool zav = mode == CLEAN_ZAV && ops->isZavCCache(context.context, &cache.cache);
      const std::string name = fullName(context.context, cache.cache);
      int enctype = 0;
      int authtime = 0;
      if (!isKrb5CC(context.context, cache.cache, enctype, authtime)) continue;
      const time_t when = authtime;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "ccache %s authtime %s", name.c_str(),
               vorn::timeToString(&when).c_str());

      int cacheOps = USER_CACHE_FLAGS;
      vorn::ADObject user =
          vorn::UserObjectHelper::getInstance()->findUserByUID(static_cast<int32_t>(owner), &cacheOps);
      std::string userName;
      if (!user.isNull() && !user.attributeExists(VORN_NONEXIST)) userName = user.getString(VORN_USERNAME, "");
      if (userName.empty()) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "uid %u is not an Active Directory user.  Skipping file",
                 static_cast<unsigned>(owner));
        continue;
      }

      bool forced = false;
      bool keep = false;
      if (forceAge > 0 && static_cast<int32_t>(now - authtime) >= static_cast<int32_t>(forceAge)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "ccache %s exceed max tgt life time, will be force cleaned-up",
                 name.c_str());
        forced = true;
      } else if (IsInExclusionList(userName)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in user defined exclusion list.  Not cleaning-up ccache",
                 userName.c_str());
        keep = true;
      } else if (IsInInfiniteRenewalList(userName)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in infinite renewal list. Not cleaning-up ccache",
                 userName.c_str());
        keep = true;
      } else if (currentUsers.count(userName)) {
        keep = true;
      }
      if (keep) continue;

      if (mode == CLEAN_ALL || zav) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "Check %s for active processes which may still need credentials",
                 userName.c_str());
        if (!forced && IsActiveUsername(userName, user.getInt(VORN_UID, 0))) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "%s has active processes running, preserving credentials cache.",
                   userName.c_str());
          continue;
        }
        ops->cleanup(name, userName);
      }
      if (agent) agent->clearUserAuthInfo(userName, enctype);
    }
  }
}

void clearCCache(Krb5CredentialsCache& registry, const std::string& user, const std::string& name) {
  if (name.empty()) return;
  if (IsInExclusionList(user)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "User %s is in user defined krb5.cache.clean.exclusion list. Cache %s will not be cleared", user.c_str(),
             name.c_str());
    return;
  }
  if (IsInInfiniteRenewalList(user)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in infinite renewal list. Cache %s will not be cleared",
             user.c_str(), name.c_str());
    return;
  }
  if (!vorn::Props()->getBool(vorn::PN::KRB5_UNIQUE_CACHE_FILES, true)) {
    ADAgent* agent = getADAgent(false, true);
    if (agent && getCurrentUserNames(agent).count(user)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preserve credentials cache %s for active user %s", name.c_str(),
               user.c_str());
      return;
    }
  }
  registry.getOps(getCCacheTypeFromName(name))->cleanup(name, user);
}
