// The renewal passes over users', service accounts' and batch users'
// credential caches, and the first TGT after a disconnected login.
#include "juvo/base/include/krb5renew.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cred_store.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5cacheops.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5renew");
  return l;
}

const int USER_CACHE_FLAGS = 7;
const int REISSUE_LIFETIME = 31536000;
const char* const DEFAULT_SERVICE_ACCOUNTS = "file:/etc/morvex/service_accts.lst";
const char* const RENEWAL_DIR = "/var/morvex/renewal/";
const char* const RENEWAL_PREFIX = "keytab_";
const unsigned long DEFAULT_NOBODY = 65534;

// text + ":" + the library's message.
[[noreturn]] void throwKerberos(const std::string& text, krb5_error_code rc, int line) {
  throw KerberosException(rc, vorn::format("%s:%s", text.c_str(), KerberosErrorMessage(rc)).c_str(),
                          vorn::sourceUnit(__FILE__), line, "KerberosException");
}
#define THROW_KRB(text, rc) throwKerberos((text), (rc), __LINE__)

// The current time plus three times "krb5.cache.renew.interval".
time_t lookAheadTime() {
  return ::time(nullptr) + 3 * vorn::Props()->getTime(vorn::PN::KRB5_CACHE_RENEW_INTERVAL, 'h', 4);
}

std::vector<std::string> valueList(const std::string& key, const std::string& defaultText = std::string()) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(key, defaultText);
  return list ? std::vector<std::string>(list->begin(), list->end()) : std::vector<std::string>();
}

// The cache's full name into name: 0, or the library's code.
krb5_error_code fullName(krb5_context context, krb5_ccache cache, std::string& name) {
  char* text = nullptr;
  const krb5_error_code rc = krb5_cc_get_full_name(context, cache, &text);
  if (rc != 0) return rc;
  name = text ? text : "";
  krb5_free_string(context, text);
  return 0;
}

std::string unparse(krb5_context context, krb5_const_principal principal) {
  char* text = nullptr;
  const krb5_error_code rc = krb5_unparse_name(context, principal, &text);
  if (rc != 0) THROW_KRB("krb5_unparse_name", rc);
  KrbUnparsedNamePtr held(text, KrbUnparsedNameDeleter{context});
  return std::string(text);
}

// What a visit of one cache asks of the walk.
enum class CacheStep {
  NEXT,       // the next cache of the same type
  LEAVE_TYPE  // the next cache type
};

// Visits every cache of uid, type by type (FILE, KCM, MEMORY): visit(ops,
// cache) for each cache, open in its holder. A cursor that cannot be opened
// throws out of the walk. A failure of the type's own scan (nextCC4Uid)
// goes to failed(exception) and ends that type: asking again would meet the
// same failure.
template <class Visit, class Failed>
void walkUserCaches(krb5_context context, uid_t uid, Visit visit, Failed failed) {
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  for (int type = KRB5_CCACHE_FILE; type <= KRB5_CCACHE_MEMORY; ++type) {
    boost::shared_ptr<Krb5CCacheOps> ops = registry.getOps(type);
    KerberosCCColCursor cursor(context);
    for (;;) {
      KerberosCCache cache(context);
      krb5_error_code rc = 0;
      try {
        rc = ops->nextCC4Uid(cursor, context, &cache.cache, uid);
      } catch (const VORNException& e) {
        failed(e);
        break;
      }
      if (rc != 0 || cache.cache == nullptr) break;
      cache.closeOnRelease = true;
      if (visit(*ops, cache) == CacheStep::LEAVE_TYPE) break;
    }
  }
}

// The cache's principal, or a KerberosException "krb5_cc_get_principal:...".
KrbPrincipalPtr cachePrincipal(krb5_context context, krb5_ccache cache, krb5_error_code* code) {
  krb5_principal principal = nullptr;
  *code = krb5_cc_get_principal(context, cache, &principal);
  return KrbPrincipalPtr(*code == 0 ? principal : nullptr, KrbPrincipalDeleter{context});
}

// The execute-access test of the post-renewal program: a regular file with
// an execute bit. The whole value is the path.
bool postRenewalUsable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

void runPostRenewal(const std::string& path, const std::string& user) {
  const std::string command = path + " " + user;
  std::vector<char> program(path.begin(), path.end());
  program.push_back('\0');
  std::vector<char> name(user.begin(), user.end());
  name.push_back('\0');
  char* argv[] = {program.data(), name.data(), nullptr};
  const int timeout =
      static_cast<int>(vorn::Props()->getTime(vorn::PN::VORND_WATCH_DEATH_TIMEOUT, 's', 600));
  errno = 0;
  const int status = SpawnProcessTimed(0, 0, nullptr, path.c_str(), argv, timeout, false, false);
  if (status == -1) {
    const int error = errno;
    if (error == ETIMEDOUT)
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' execute timed out.", command.c_str());
    else
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' failed to execute: %s",
               command.c_str(), std::strerror(error));
  } else if (WIFEXITED(status)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' exits with %d.", command.c_str(),
             WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' terminated by signal %d.",
             command.c_str(), WTERMSIG(status));
  } else if (WIFSTOPPED(status)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' stopped by signal %d.",
             command.c_str(), WSTOPSIG(status));
  } else {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Krb5cache postrenewal task '%s' returns status %d.", command.c_str(),
             status);
  }
}

unsigned long nobodyId(const std::string& key) {
  const std::string text = vorn::Props()->getProperty(key);
  return text.empty() ? DEFAULT_NOBODY : std::strtoul(text.c_str(), nullptr, 10);
}

struct Counts {
  int reissued = 0;
  int renewed = 0;
};

// One user of the users' pass.
struct RenewUser {
  std::string name;  // U
  uid_t uid = 0;
  gid_t gid = 0;
  std::string principalText;
  KrbPrincipalPtr principal;
  bool found = false;
  bool updated = false;
};

// A TGT from the user's saved key of the cache TGT's type into creds; true
// when one was had. A failed attempt is logged and left to the renewal.
bool reissueFromSavedKey(krb5_context context, ADAgent* agent, KerberosCCache& cache, const std::string& full,
                         const std::string& principalText, KerberosCreds& creds) {
  try {
    const krb5_enctype enctype = getEncTypeFromCache(context, cache);
    KerberosKeyblock key;
    key.context = context;
    if (agent) agent->getUserAuthInfo(principalText, enctype, &key.keyblock);
    key.owned = key.keyblock.contents != nullptr;
    if (!key.owned) return false;
    std::string password;
    std::string salt;
    const krb5_error_code rc = getCredentialsByName(context, principalText.c_str(), password, &creds.creds, salt,
                                                    nullptr, nullptr, nullptr, REISSUE_LIFETIME, &key.keyblock);
    vorn::wipeString(password);
    if (rc == 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Reissued credentials in %s: %s.", full.c_str(), principalText.c_str());
      return true;
    }
    creds.reset();
    VORN_LOG(logger(), vorn::Logger::INFO, "Failed to reissue credentials in %s: %s: %s.", full.c_str(),
             principalText.c_str(), KerberosErrorText(rc, "getCredentials").c_str());
    if (rc == KRB5KDC_ERR_PREAUTH_FAILED) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preauthentication failed with saved authinfo for user %s.",
               principalText.c_str());
      if (agent) agent->clearUserAuthInfo(principalText, enctype);
    }
  } catch (const VORNException& e) {
    creds.reset();
    VORN_LOG(logger(), vorn::Logger::WARN, "Failed to reissue credentials in '%s' for %s: %s, try to renew it.",
             full.c_str(), principalText.c_str(), e.what());
  }
  return false;
}

// One cache of the users' pass. Every cache keeps its own principal; only a
// cache of the user's own principal is re-issued from the user's saved key.
CacheStep renewUserCache(krb5_context context, ADAgent* agent, time_t next, RenewUser& user,
                         const Krb5CCacheOps& ops, KerberosCCache& cache, Counts& counts) {
  user.found = true;
  std::string full;
  krb5_error_code rc = fullName(context, cache.cache, full);
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(rc, "krb5_cc_get_full_name").c_str());
    return CacheStep::LEAVE_TYPE;
  }
  try {
    if (!krb5renew::tgtWillExpireBefore(context, next, cache.cache, full)) return CacheStep::NEXT;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "processing credential cache %s for user %s.", full.c_str(),
             user.principalText.c_str());
    KrbPrincipalPtr principal = cachePrincipal(context, cache.cache, &rc);
    if (rc != 0) THROW_KRB("krb5_cc_get_principal", rc);
    const std::string principalText = unparse(context, principal.get());
    KerberosCreds creds(context);
    bool have = false;
    if (krb5_principal_compare(context, principal.get(), user.principal.get())) {
      have = reissueFromSavedKey(context, agent, cache, full, principalText, creds);
      if (have) ++counts.reissued;
    }
    if (!have) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "renew creds for %s.", principalText.c_str());
      rc = krb5_get_renewed_creds(context, &creds.creds, principal.get(), cache.cache, nullptr);
      if (rc != 0) {
        VORN_LOG(logger(), vorn::Logger::INFO, "renew creds failed for %s (%s),", principalText.c_str(),
                 KerberosErrorText(rc, "renewKrb5Credentials").c_str());
        if (rc == KRB5_CC_NOTFOUND || rc == KRB5KRB_AP_ERR_TKT_EXPIRED) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Destroy credentail cache '%s' for user %s.", full.c_str(),
                   principalText.c_str());
          ops.cleanup(full, principalText);
        }
        return CacheStep::NEXT;
      }
      ++counts.renewed;
    }
    try {
      storeUserCCache(context, principal.get(), cache, &creds.creds, user.uid, user.gid, user.name);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Kerberos credentials in '%s' successfully updated for %s ",
               full.c_str(), user.name.c_str());
      user.updated = true;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::INFO, "Kerberos credentials '%s' can not be stored for %s: %s", full.c_str(),
               user.name.c_str(), e.what());
    }
  } catch (const KerberosException& e) {
    VORN_LOG(logger(), vorn::Logger::INFO, "Unable to update credentials in '%s' for %s: %s, try to get next credential.",
             full.c_str(), user.principalText.c_str(), e.what());
    return CacheStep::NEXT;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::INFO, "Unable to update credentials in '%s' for %s: %s, exiting.", full.c_str(),
             user.principalText.c_str(), e.what());
    return CacheStep::LEAVE_TYPE;
  }
  return CacheStep::NEXT;
}

// The log texts of one keytab pass (service accounts or batch users); each
// takes the cache's full name and the account or user name first.
struct KeytabPassTexts {
  const char* tryReissue;
  const char* reissueFailed;   // + the exception text
  const char* renewFailed;     // + the library's error
  const char* renewed;
  const char* stored;
  const char* notStored;       // + the exception text
  const char* nextCredential;  // + the exception text
  const char* leaving;         // + the exception text
};

const KeytabPassTexts SERVICE_ACCOUNT_TEXTS = {
    "Try to reissue credential in '%s' for service account %s with keytab.",
    "Failed to reissue credential in '%s' for service account %s: %s, try to renew it.",
    "Failed to renew credential in '%s' for service account %s: %s.",
    "Renew credential in '%s' for service account %s successfully.",
    "Kerberos credential in '%s' successfully updated for service account %s.",
    "Kerberos credential in '%s' can not be stored for service account %s: %s.",
    "Failed to update credential in '%s' for service account %s: %s, try to get next credential.",
    "Failed to update credential in '%s' for service account %s: %s, exiting."};

const KeytabPassTexts BATCH_USER_TEXTS = {
    "Try to reissue credential in '%s' for user %s with keytab.",
    "Failed to reissue credential in '%s' for user %s: %s, try to renew it.",
    "Failed to renew credential in '%s' for user %s: %s.",
    "Renew credential in '%s' for user %s successfully.",
    "Kerberos credential in '%s' successfully updated for user %s.",
    "Kerberos credential in '%s' can not be stored for user %s: %s.",
    "Failed to update credential in '%s' for user %s: %s, try to get next credential.",
    "Failed to update credential in '%s' for user %s: %s."};

// What one keytab pass knows of the account or user whose caches it walks.
struct KeytabOwner {
  std::string who;       // the account or user name of the log lines and the store
  std::string keytab;    // empty: renew only
  std::vector<std::string> enctypes;
  uid_t uid = 0;
  gid_t gid = 0;
  bool usable = false;  // a cache holds a TGT that lasts, or was stored
};

// One cache of a keytab pass: re-issue from the keytab for the cache's own
// principal, renewal when that is not possible, then the store.
CacheStep renewKeytabCache(krb5_context context, time_t next, KeytabOwner& owner, const KeytabPassTexts& texts,
                           KerberosCCache& cache, Counts& counts) {
  std::string full;
  krb5_error_code rc = fullName(context, cache.cache, full);
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(rc, "krb5_cc_get_full_name").c_str());
    return CacheStep::LEAVE_TYPE;
  }
  const char* who = owner.who.c_str();
  try {
    if (!krb5renew::tgtWillExpireBefore(context, next, cache.cache, full)) {
      owner.usable = true;
      return CacheStep::NEXT;
    }
    KrbPrincipalPtr principal = cachePrincipal(context, cache.cache, &rc);
    if (rc != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(rc, "krb5_cc_get_principal").c_str());
      return CacheStep::LEAVE_TYPE;
    }
    KerberosCreds creds(context);
    bool have = false;
    if (!owner.keytab.empty()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, texts.tryReissue, full.c_str(), who);
      try {
        getCredentialWithKeytab(context, &creds.creds, principal.get(), owner.keytab, owner.enctypes);
        have = true;
        ++counts.reissued;
      } catch (const VORNException& e) {
        creds.reset();
        VORN_LOG(logger(), vorn::Logger::WARN, texts.reissueFailed, full.c_str(), who, e.what());
      }
    }
    if (!have) {
      rc = krb5_get_renewed_creds(context, &creds.creds, principal.get(), cache.cache, nullptr);
      if (rc != 0) {
        VORN_LOG(logger(), vorn::Logger::ERROR, texts.renewFailed, full.c_str(), who,
                 KerberosErrorText(rc, "krb5_get_renewed_creds").c_str());
        return CacheStep::NEXT;
      }
      VORN_LOG(logger(), vorn::Logger::DEBUG, texts.renewed, full.c_str(), who);
      ++counts.renewed;
    }
    try {
      storeUserCCache(context, principal.get(), cache, &creds.creds, owner.uid, owner.gid, owner.who);
      VORN_LOG(logger(), vorn::Logger::DEBUG, texts.stored, full.c_str(), who);
      owner.usable = true;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, texts.notStored, full.c_str(), who, e.what());
    }
  } catch (const KerberosException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, texts.nextCredential, full.c_str(), who, e.what());
    return CacheStep::NEXT;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, texts.leaving, full.c_str(), who, e.what());
    return CacheStep::LEAVE_TYPE;
  }
  return CacheStep::NEXT;
}

// Walks the caches of the owner's uid through renewKeytabCache.
void walkKeytabOwner(krb5_context context, time_t next, KeytabOwner& owner, const KeytabPassTexts& texts,
                     Counts& counts) {
  walkUserCaches(
      context, owner.uid,
      [&](const Krb5CCacheOps&, KerberosCCache& cache) {
        return renewKeytabCache(context, next, owner, texts, cache, counts);
      },
      [&](const VORNException& e) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, texts.leaving, "", owner.who.c_str(), e.what());
      });
}

// A uid from the digits after "keytab_": false for no digits, anything
// else, or a value beyond the range of uids (which would name another uid).
bool batchUid(const std::string& digits, uid_t& uid) {
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  uid = static_cast<uid_t>(value);
  return true;
}

// A fresh TGT from the keytab into the user's default cache. Throws the
// failures of the steps.
void freshBatchTgt(krb5_context context, vorn::ADObject& object, const KeytabOwner& owner) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Get credential for infinite renewal user %s.", owner.who.c_str());
  const std::string principalText = getKerberosName("", object);
  krb5_principal parsed = nullptr;
  krb5_error_code rc = krb5_parse_name(context, principalText.c_str(), &parsed);
  if (rc != 0) THROW_KRB("krb5_parse_name", rc);
  KrbPrincipalPtr principal(parsed, KrbPrincipalDeleter{context});
  const std::string name = getDefaultUserCCacheName(Krb5CredentialsCache::instance(), context, owner.uid);
  KerberosCCache cache(context);
  rc = krb5_cc_resolve(context, name.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB("krb5_cc_resolve", rc);
  cache.closeOnRelease = true;
  KerberosCreds creds(context);
  getCredentialWithKeytab(context, &creds.creds, principal.get(), owner.keytab, owner.enctypes);
  storeUserCCache(context, principal.get(), cache, &creds.creds, owner.uid, owner.gid, owner.who);
}

}  // namespace

// ---- the shared rules

namespace krb5renew {

bool IsInExclusionList(const std::string& name) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(vorn::PN::KRB5_CACHE_RENEW_EXCLUSION);
  if (!list || !vorn::isStringInList(*list, name, false)) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in krb5 cache renew exclusion list", name.c_str());
  return true;
}

bool tgtWillExpireBefore(krb5_context context, time_t next, krb5_ccache cache, const std::string& name) {
  if (next == 0) return true;
  KerberosCCacheCursor cursor(context, cache);
  KerberosCreds creds(context);
  for (;;) {
    creds.reset();
    const krb5_error_code rc = cursor.next(&creds.creds);
    if (rc == KRB5_CC_END) return false;
    if (rc != 0)
      throw KerberosException(rc, vorn::format("krb5_cc_get_next_cred:%s", KerberosErrorMessage(rc)).c_str(),
                              vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
    if (!isTGT(creds.creds)) continue;
    const std::string server = unparse(context, creds.creds.server);
    const time_t end = static_cast<time_t>(creds.creds.times.endtime);
    VORN_LOG(logger(), vorn::Logger::TRACE, "ccache %s tgtWillExpireBefore: %s, exp %s, next %s", name.c_str(),
             server.c_str(), vorn::timeToString(&end).c_str(), vorn::timeToString(&next).c_str());
    return end < next;
  }
}

}  // namespace krb5renew

// ---- the users' pass

int renewKrb5Credentials(krb5_context context, const std::string& userName) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Updating creds (userName=%s)",
           userName.empty() ? "none" : userName.c_str());
  ADAgent* agent = getADAgent(false, true);
  std::set<std::string> users;
  time_t next = 0;
  if (userName.empty()) {
    users = getCurrentUserNames(agent);
    next = lookAheadTime();
  } else {
    users.insert(userName);
  }
  std::string program = vorn::Props()->getProperty(vorn::PN::KRB5_CACHE_POSTRENEWAL);
  if (!program.empty() && !postRenewalUsable(program)) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Krb5cache postrenewal task:\"%s\" cannot be executed.", program.c_str());
    program.clear();
  }
  const unsigned long nobodyUid = nobodyId(vorn::PN::NSS_NOBODY_UID);
  const unsigned long nobodyGid = nobodyId(vorn::PN::NSS_NOBODY_GID);
  Counts counts;
  for (const std::string& name : users) {
    int cacheOps = USER_CACHE_FLAGS;
    vorn::ADObject object = vorn::UserObjectHelper::getInstance()->findUserByUnixName(name, &cacheOps, true);
    if (object.isNull() || object.size() == 0 || object.attributeExists(VORN_NONEXIST)) {
      VORN_LOG(logger(), vorn::Logger::TRACE, "%s is not an Active Directory user.", name.c_str());
      continue;
    }
    if (!object.attributeExists(VORN_UID, true) || !object.attributeExists(VORN_USERNAME, true)) continue;
    if (krb5renew::IsInExclusionList(object.getString(VORN_USERNAME, ""))) continue;
    RenewUser user;
    user.name = name;
    user.uid = static_cast<uid_t>(object.getUInt(VORN_UID, static_cast<unsigned>(nobodyUid)));
    user.gid = static_cast<gid_t>(object.getUInt(VORN_GID, static_cast<unsigned>(nobodyGid)));
    if (user.uid == nobodyUid || user.gid == nobodyGid) continue;
    user.principalText = getKerberosName(name, object);
    krb5_principal parsed = nullptr;
    const krb5_error_code rc = krb5_parse_name(context, user.principalText.c_str(), &parsed);
    if (rc != 0) {
      VORN_LOG(logger(), vorn::Logger::WARN,
               "Kerberos credentials can not be renewed for %s, Kerberos parse name error: %d, error message: %s.",
               name.c_str(), static_cast<int>(rc), KerberosErrorText(rc, "krb5_parse_name").c_str());
      continue;
    }
    user.principal = KrbPrincipalPtr(parsed, KrbPrincipalDeleter{context});
    walkUserCaches(
        context, user.uid,
        [&](const Krb5CCacheOps& ops, KerberosCCache& cache) {
          return renewUserCache(context, agent, next, user, ops, cache, counts);
        },
        [&](const VORNException& e) {
          VORN_LOG(logger(), vorn::Logger::INFO, "Unable to update credentials in '%s' for %s: %s, exiting.", "",
                   user.principalText.c_str(), e.what());
        });
    if (user.found && user.updated) {
      if (!program.empty()) runPostRenewal(program, name);
    } else if (user.found) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "No Kerberos credentials caches renewed for %s", name.c_str());
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "No Kerberos credentials caches found for %s - user login while disconnected.", name.c_str());
      if (getKrb5Credentials(context, user.principalText, user.uid, user.gid)) ++counts.reissued;
    }
  }
  const int services = renewServiceAccountCredentials(context);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "renew / reissue %d service account TGT.", services);
  const int batch = renewInfiniteRenewalBatchUsersCredentials(context);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "renew / reissue %d infinite renewal batch users TGT.", batch);
  return services + batch + counts.reissued + counts.renewed;
}

int renewKrb5Credentials(VornCache* /*cache*/, const std::string& /*dcName*/, krb5_context context,
                         const std::string& userName) {
  return renewKrb5Credentials(context, userName);
}

bool getKrb5Credentials(krb5_context context, const std::string& principal, uid_t uid, gid_t gid) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return false;
  KerberosCreds creds(context);
  try {
    agent->getKrb5CredsWithUserAuthInfo(context, principal, &creds.creds);
  } catch (const KerberosException&) {
    // The agent's answer that no TGT could be had from a saved key.
    return false;
  }
  if (creds.creds.client == nullptr) return false;
  if (CredStore* store = agent->getCredStore()) store->add(static_cast<int32_t>(uid), &creds.creds);
  VORN_LOG(logger(), vorn::Logger::INFO,
           "Success in obtain TGT after login in disconnected mode, stored credentials for user %s (uid=%ld)",
           principal.c_str(), static_cast<long>(uid));
  agent->updateUserCCache(principal, &creds.creds, uid, gid, "");
  const bool keep = agent->saveUserAuthInfoRequired();
  for (const std::string& name : valueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST)) {
    krb5_enctype type = 0;
    if (!EncStrToEncType(name, type)) continue;
    if (keep && type == creds.creds.keyblock.enctype) continue;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Clear out auth token enctype %d.", static_cast<int>(type));
    agent->clearUserAuthInfo(principal, type);
  }
  return true;
}

void renewKrb5CredentialsByCCName(krb5_context context, vorn::ADObject& user, const std::string& ccacheName,
                                  bool renewOnly) {
  const std::string name = user.getString(VORN_USERNAME, "");
  const uid_t uid = static_cast<uid_t>(user.getUInt(VORN_UID, 0));
  const gid_t gid = static_cast<gid_t>(user.getUInt(VORN_GID, 0));
  const std::string principalText = getKerberosName(name, user);
  krb5_principal parsed = nullptr;
  krb5_error_code rc = krb5_parse_name(context, principalText.c_str(), &parsed);
  if (rc != 0) THROW_KRB("parsing name", rc);
  KrbPrincipalPtr principal(parsed, KrbPrincipalDeleter{context});
  KerberosCCache cache(context);
  rc = krb5_cc_resolve(context, ccacheName.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB("while resolving ccache", rc);
  cache.closeOnRelease = true;
  std::string full;
  rc = fullName(context, cache.cache, full);
  if (rc != 0) THROW_KRB("while getting full name for ccache", rc);
  KerberosCreds creds(context);
  bool have = false;
  if (!renewOnly) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Reissuing TGT for user %s", name.c_str());
    const krb5_enctype enctype = getEncTypeFromCache(context, cache);
    KerberosKeyblock key;
    key.context = context;
    if (ADAgent* agent = getADAgent(false, true)) agent->getUserAuthInfo(principalText, enctype, &key.keyblock);
    key.owned = key.keyblock.contents != nullptr;
    if (key.owned) {
      std::string password;
      std::string salt;
      rc = getCredentialsByName(context, principalText.c_str(), password, &creds.creds, salt, nullptr, nullptr,
                                nullptr, REISSUE_LIFETIME, &key.keyblock);
      if (rc != 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to reissue credentials for %s: %s: %s", full.c_str(),
                 principalText.c_str(), KerberosErrorText(rc, "getCredentials").c_str());
        THROW_KRB("while reissue credentials", rc);
      }
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Reissued credentials for %s: %s", full.c_str(), principalText.c_str());
      have = true;
    } else {
      VORN_LOG(logger(), vorn::Logger::INFO,
               "Unable to reissue credential for user %s (ccache name:%s): user's key is not available, will try to "
               "renew credential.",
               principalText.c_str(), ccacheName.c_str());
    }
  }
  if (!have) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Renewing TGT for user %s", name.c_str());
    rc = krb5_get_renewed_creds(context, &creds.creds, principal.get(), cache.cache, nullptr);
    if (rc != 0) THROW_KRB("while get renewed creds", rc);
  }
  storeUserCCache(context, principal.get(), cache, &creds.creds, uid, gid, name);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Kerberos Credential cache %s updated successfully for user %s",
           full.c_str(), name.c_str());
}

// ---- service accounts

int renewServiceAccountCredentials(krb5_context context) {
  const std::vector<std::string> accounts =
      valueList(vorn::PN::KELVARD_KRB5_CACHE_RENEWAL_SERVICE_ACCOUNTS, DEFAULT_SERVICE_ACCOUNTS);
  const time_t next = lookAheadTime();
  Counts counts;
  for (const std::string& account : accounts) {
    KeytabOwner owner;
    owner.who = account;
    owner.keytab = vorn::Props()->getProperty(account + "." + vorn::PN::ACCOUNT_KEYTAB);
    if (owner.keytab.empty())
      VORN_LOG(logger(), vorn::Logger::WARN,
               "The keytab of service account '%s' is not configured, renew its credential using existing TGT.",
               account.c_str());
    owner.enctypes = valueList(account + "." + vorn::PN::ACCOUNT_TKT_ENCTYPES);
    if (owner.enctypes.empty()) owner.enctypes = valueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST);
    for (const std::string& unixName : valueList(account + "." + vorn::PN::ACCOUNT_CCACHE_UNIXNAMES)) {
      if (krb5renew::IsInExclusionList(unixName)) continue;
      int cacheOps = USER_CACHE_FLAGS;
      vorn::ADObject object = vorn::UserObjectHelper::getInstance()->findUserByUnixName(unixName, &cacheOps, true);
      if (object.isNull() || object.attributeExists(VORN_NONEXIST)) {
        struct passwd entry;
        char buffer[1024];
        if (LocalGetPasswdByName(unixName.c_str(), &entry, buffer, sizeof buffer) != 0) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to resolve legacy username '%s'", unixName.c_str());
          continue;
        }
        owner.uid = entry.pw_uid;
        owner.gid = entry.pw_gid;
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Legacy username:%s (uid=%lu, gid=%lu)", unixName.c_str(),
                 static_cast<unsigned long>(owner.uid), static_cast<unsigned long>(owner.gid));
      } else if (object.attributeExists(VORN_UID, true) && object.attributeExists(VORN_GID, true)) {
        owner.uid = static_cast<uid_t>(object.getUInt(VORN_UID, 0));
        owner.gid = static_cast<gid_t>(object.getUInt(VORN_GID, 0));
        VORN_LOG(logger(), vorn::Logger::DEBUG, "AD username:%s (uid=%lu, gid=%lu)", unixName.c_str(),
                 static_cast<unsigned long>(owner.uid), static_cast<unsigned long>(owner.gid));
      } else {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get the uid and gid of username '%s'", unixName.c_str());
        continue;
      }
      walkKeytabOwner(context, next, owner, SERVICE_ACCOUNT_TEXTS, counts);
    }
  }
  return counts.reissued + counts.renewed;
}

// ---- batch users

int renewInfiniteRenewalBatchUsersCredentials(krb5_context context) {
  const time_t next = lookAheadTime();
  vorn::DirHolder dir(::opendir(RENEWAL_DIR));
  if (!dir.get()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "can't find %s directory.", RENEWAL_DIR);
    return 0;
  }
  const std::vector<std::string> enctypes = valueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST);
  const size_t prefixLength = std::strlen(RENEWAL_PREFIX);
  Counts counts;
  while (struct dirent* entry = ::readdir(dir.get())) {
    const std::string leaf = entry->d_name;
    if (leaf == "." || leaf == ".." || leaf.compare(0, prefixLength, RENEWAL_PREFIX) != 0) continue;
    uid_t uid = 0;
    if (!batchUid(leaf.substr(prefixLength), uid)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "The keytab name %s is invalid, which should be keytab_<uid>.",
               leaf.c_str());
      continue;
    }
    int cacheOps = USER_CACHE_FLAGS;
    vorn::ADObject object =
        vorn::UserObjectHelper::getInstance()->findUserByUID(static_cast<int32_t>(uid), &cacheOps);
    std::string userName;
    if (!object.isNull() && !object.attributeExists(VORN_NONEXIST)) userName = object.getString(VORN_USERNAME, "");
    if (userName.empty()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "The user (uid=%lu) is not an Active Directory user.  Skipping this keytab file!",
               static_cast<unsigned long>(uid));
      continue;
    }
    if (!object.attributeExists(VORN_UID, true) || !object.attributeExists(VORN_GID, true)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get the uid and gid for AD user %s.", userName.c_str());
      continue;
    }
    if (krb5renew::IsInExclusionList(userName)) continue;
    KeytabOwner owner;
    owner.who = userName;
    owner.uid = static_cast<uid_t>(object.getUInt(VORN_UID, 0));
    owner.gid = static_cast<gid_t>(object.getUInt(VORN_GID, 0));
    owner.keytab = RENEWAL_DIR + leaf;
    owner.enctypes = enctypes;
    walkKeytabOwner(context, next, owner, BATCH_USER_TEXTS, counts);
    if (owner.usable) continue;
    try {
      freshBatchTgt(context, object, owner);
      ++counts.reissued;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Successfully get credential for user %s into ccache %s using keytab.",
               userName.c_str(),
               getDefaultUserCCacheName(Krb5CredentialsCache::instance(), context, owner.uid).c_str());
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get credential for user %s: %s.", userName.c_str(),
               e.what());
    }
  }
  return counts.reissued + counts.renewed;
}
