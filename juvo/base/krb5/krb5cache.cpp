// Credential-cache type selection, names, the FILE cache directory test and
// the TGT tests of caches.
#include "juvo/base/include/krb5cache.h"

#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "juvo/base/include/krb5cacheops.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache");
  return l;
}

// text + ":" + the library's message, at most 511 characters.
[[noreturn]] void throwKerberos(const std::string& text, krb5_error_code rc) {
  throw KerberosException(rc, vorn::format("%s:%s", text.c_str(), KerberosErrorMessage(rc)).c_str(),
                          vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
}

[[noreturn]] void throwNoTgt() {
  throw KerberosException(KRB5_BAD_ENCTYPE, "getEncTypeFromCache found no TGT credentials",
                          vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
}

std::string residualName(krb5_context context, krb5_ccache cache) {
  const char* name = krb5_cc_get_name(context, cache);
  return name ? name : "";
}

// A resolved cache, closed at the end of the scope.
KerberosCCache resolveCache(krb5_context context, const std::string& name, const std::string& what) {
  KerberosCCache holder(context);
  krb5_error_code rc = krb5_cc_resolve(context, name.c_str(), &holder.cache);
  if (rc != 0) {
    holder.cache = nullptr;
    throwKerberos(what, rc);
  }
  holder.closeOnRelease = true;
  return holder;
}

}  // namespace

bool IsKrb5CCacheDirValid(const std::string& dir) {
  struct stat st;
  const char* d = dir.c_str();
  if (::lstat(d, &st) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Invalid kerberos ccache directory: the directory %s does not exist", d);
    return false;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "The configured kerberos ccache directory mode is %04o",
           static_cast<unsigned>(st.st_mode));
  const char* failure = nullptr;
  if (st.st_uid != 0)
    failure = "Invalid kerberos ccache directory: the directory %s is not root owned";
  else if (S_ISLNK(st.st_mode))
    failure = "Invalid kerberos ccache directory: the directory %s is a symlink";
  else if ((st.st_mode & 0777) != 0777)
    failure = "Invalid kerberos ccache directory: the directory %s is not world writable";
  else if ((st.st_mode & S_ISVTX) == 0)
    failure = "Invalid kerberos ccache directory: the directory %s does not have sticky bit set";
  else if (!S_ISDIR(st.st_mode))
    failure = "Invalid kerberos ccache directory: the directory %s is not a real directory";
  if (!failure) return true;
  VORN_LOG(logger(), vorn::Logger::DEBUG, failure, d);
  return false;
}

int getConfiguredCCacheType() {
  const std::string type = vorn::Props()->getProperty(vorn::PN::KRB5CC_TYPE, "FILE");
  return type == "KCM" ? 1 : 0;
}

int getCCacheTypeFromName(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return KRB5_CCACHE_FILE;
  const std::string type = name.substr(0, colon);
  if (type == ccacheTypeName(KRB5_CCACHE_KCM)) return KRB5_CCACHE_KCM;
  if (type == ccacheTypeName(KRB5_CCACHE_MEMORY)) return KRB5_CCACHE_MEMORY;
  return KRB5_CCACHE_FILE;
}

std::string getDefaultUserCCacheName(Krb5CredentialsCache& registry, krb5_context context, uid_t uid) {
  std::string name;
  registry.getOps(getConfiguredCCacheType())->defaultCCacheName(context, uid, name);
  return name;
}

std::string getUserCCacheName(Krb5CredentialsCache& registry, krb5_context context, uid_t uid) {
  if (!vorn::Props()->getBool(vorn::PN::KRB5_UNIQUE_CACHE_FILES, true))
    return getDefaultUserCCacheName(registry, context, uid);
  std::string name;
  registry.getOps(getConfiguredCCacheType())->genUniqueName(context, &uid, name);
  return name;
}

std::string getMachineCCacheName() {
  return "FILE:" + vorn::Props()->getProperty(vorn::PN::KRB5_CCACHE_FILE_NAME, "/etc/krb5.ccache");
}

// ---- TGT tests ----------------------------------------------------------------

bool validTgt(krb5_context context, krb5_ccache cache, krb5_creds** tgt) {
  try {
    const time_t now = ::time(nullptr);
    KerberosCCacheCursor cursor(context, cache);
    KerberosCreds creds(context);
    while (cursor.next(&creds.creds) == 0) {
      KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context});
      if (krb5_cc_get_principal(context, cache, vorn::outPtr(principal)) == 0) {
        const bool counts = isTGT(creds.creds) && principal->realm.data &&
                            krb5_realm_compare(context, creds.creds.server, principal.get()) &&
                            static_cast<krb5_timestamp>(now) < creds.creds.times.endtime;
        if (counts) {
          if (tgt) {
            krb5_error_code rc = krb5_copy_creds(context, &creds.creds, tgt);
            if (rc != 0) throwKerberos("copy creds failed", rc);
          }
          return true;
        }
      }
      creds.reset();
    }
    return false;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "invalidTgt for %s: %s", residualName(context, cache).c_str(), e.what());
    return false;
  }
}

bool validateCCache(const std::string& name, krb5_creds** tgt) {
  KerberosContext context;
  KerberosCCache cache = resolveCache(context.context, name, "resolve cache");
  return validTgt(context.context, cache.cache, tgt);
}

krb5_enctype getEncTypeFromCreds(krb5_context, const krb5_creds* creds) {
  if (!creds || creds->keyblock.length == 0)
    throw KerberosException(KRB5_NO_TKT_SUPPLIED, "getEncTypeFromCreds recieved empty credentials",
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  return creds->keyblock.enctype;
}

krb5_enctype getEncTypeFromCache(krb5_context context, const KerberosCCache& cache) {
  KerberosCCacheCursor cursor(context, cache.cache);
  KerberosCreds creds(context);
  while (cursor.next(&creds.creds) == 0) {
    // The library's configuration entries (a preauthentication type kept
    // after kinit, say) name krbtgt too but carry no key.
    if (krb5_is_config_principal(context, creds.creds.server)) {
      creds.reset();
      continue;
    }
    KrbUnparsedNamePtr server(nullptr, KrbUnparsedNameDeleter{context});
    krb5_error_code rc = krb5_unparse_name(context, creds.creds.server, vorn::outPtr(server));
    if (rc != 0) throwKerberos("krb5_unparse_name", rc);
    if (std::strstr(server.get(), "krbtgt")) return getEncTypeFromCreds(context, &creds.creds);
    creds.reset();
  }
  throwNoTgt();
}

void getTgtInfo(krb5_context context, krb5_ccache cache, int& enctype, int& authtime) {
  KerberosCCacheCursor cursor(context, cache);
  KerberosCreds creds(context);
  while (cursor.next(&creds.creds) == 0) {
    if (isTGT(creds.creds)) {
      enctype = getEncTypeFromCreds(context, &creds.creds);
      authtime = creds.creds.times.authtime;
      return;
    }
    creds.reset();
  }
  throwNoTgt();
}

bool isKrb5CC(krb5_context context, krb5_ccache cache, int& enctype, int& authtime) {
  try {
    getTgtInfo(context, cache, enctype, authtime);
    return true;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "invalidTgt for %s: %s", residualName(context, cache).c_str(), e.what());
    return false;
  }
}

std::string GetUPN(const std::string& name) {
  KerberosContext context;
  KerberosCCache cache = resolveCache(context.context, name, "resolve cache");
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context.context});
  krb5_error_code rc = krb5_cc_get_principal(context.context, cache.cache, vorn::outPtr(principal));
  if (rc != 0) {
    (void)principal.release();  // a failed call leaves nothing to free
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(rc, "krb5_cc_get_principal").c_str());
    return "";
  }
  KrbUnparsedNamePtr text(nullptr, KrbUnparsedNameDeleter{context.context});
  rc = krb5_unparse_name(context.context, principal.get(), vorn::outPtr(text));
  if (rc != 0)
    throw KerberosException(rc, vorn::cutMessage(KerberosErrorText(rc, "unparse name")).c_str(),
                            vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
  return text.get();
}

bool updateUserCCacheHelper(krb5_context context, const std::string& name) {
  if (name.empty()) return false;
  KerberosCCache cache = resolveCache(context, name, vorn::format("while resolving ccache %s", name.c_str()));
  try {
    KerberosCCacheCursor cursor(context, cache.cache);
    KerberosCreds creds(context);
    return cursor.next(&creds.creds) == 0;
  } catch (const VORNException&) {
    return false;
  }
}
