// The credential-cache kinds and their process-wide registry.
#include "juvo/base/include/krb5cacheops.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "base.kerberos.krb5cacheops";
const mode_t REGULAR_FILE_TYPE = 0x8000;
const mode_t FILE_TYPE_MASK = 0xF000;

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger(LOGGER_NAME);
  return l;
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger(LOGGER_NAME, true);
  return l;
}

// text + ":" + the library's message, at most 511 characters.
std::string libraryText(const char* text, krb5_error_code rc) {
  return vorn::format("%s:%s", text, KerberosErrorMessage(rc));
}

[[noreturn]] void throwKerberos(const char* text, krb5_error_code rc) {
  throw KerberosException(rc, libraryText(text, rc).c_str(), vorn::sourceUnit(__FILE__), __LINE__,
                          "KerberosException");
}

// The residual name of a cache, "" when the library gives none.
std::string residualName(krb5_context context, krb5_ccache cache) {
  const char* name = cache ? krb5_cc_get_name(context, cache) : nullptr;
  return name ? name : "";
}

// A status record from krb5_cc_stat, freed at the end of the scope.
struct CCacheStat {
  explicit CCacheStat(krb5_context ctx) : context(ctx), record(nullptr) {}
  ~CCacheStat() { krb5_cc_stat_free(context, record); }
  CCacheStat(const CCacheStat&) = delete;
  CCacheStat& operator=(const CCacheStat&) = delete;

  krb5_context context;
  krb5_cc_stat_t record;
};

void closeCache(krb5_context context, krb5_ccache* cache) {
  if (*cache) krb5_cc_close(context, *cache);
  *cache = nullptr;
}

}  // namespace

// ---- Registry ---------------------------------------------------------------------

Krb5CredentialsCache::Krb5CredentialsCache() {
  m_ops[KRB5_CCACHE_FILE].reset(new Krb5CCacheOpsFile());
  m_ops[KRB5_CCACHE_KCM].reset(new Krb5CCacheOpsKCM());
  m_ops[KRB5_CCACHE_MEMORY].reset(new Krb5CCacheOpsMemory());
}

Krb5CredentialsCache::~Krb5CredentialsCache() {}

Krb5CredentialsCache& Krb5CredentialsCache::instance() {
  // Initialised once, thread-safely, on first use; destroyed at exit.
  static Krb5CredentialsCache registry;
  return registry;
}

// ---- Root kind --------------------------------------------------------------------

Krb5CCacheOps::Krb5CCacheOps(const std::string& p, bool f) : prefix(p), fileBased(f) {}

Krb5CCacheOps::~Krb5CCacheOps() {}

std::string Krb5CCacheOps::getKrb5CCacheDir() const { return std::string(); }

void Krb5CCacheOps::cleanup(const std::string name, const std::string /*user*/) const {
  KerberosContext context;
  krb5_ccache cache = nullptr;
  krb5_error_code rc = krb5_cc_resolve(context.context, name.c_str(), &cache);
  if (rc != 0) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Fail to resolve ccache %s (rc=%d)", name.c_str(), rc);
    return;
  }
  krb5_cc_destroy(context.context, cache);
}

bool Krb5CCacheOps::isFileBased() const { return fileBased; }

bool Krb5CCacheOps::isZavCCache(krb5_context, krb5_ccache*) const { return false; }

void Krb5CCacheOps::checkOwner(krb5_context context, krb5_ccache cache, uid_t uid, uid_t other) const {
  CCacheStat st(context);
  krb5_error_code rc = krb5_cc_stat(context, cache, &st.record);
  if (rc != 0) throwKerberos("stat ccache", rc);
  checkOwnerStat(context, cache, st.record, uid, other);
}

void Krb5CCacheOps::checkOwnerStat(krb5_context, krb5_ccache, krb5_cc_stat_t st, uid_t uid, uid_t) const {
  uid_t owner = 0;
  krb5_error_code rc = krb5_cc_stat_owner(st, &owner, nullptr);
  if (rc != 0) throwKerberos("read ccache ownership", rc);
  if (owner != uid) VORN_THROW(BaseException, vorn::BASE_PERMISSION_ERROR, "client doesn't own cache");
}

// ---- FILE ---------------------------------------------------------------------------

Krb5CCacheOpsFile::Krb5CCacheOpsFile() : Krb5CCacheOps(ccacheTypeName(KRB5_CCACHE_FILE), true) {}

std::string Krb5CCacheOpsFile::getKrb5CCacheDir() const {
  vorn::Properties* props = vorn::Props();
  std::string dir = props->getProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, "");
  const bool check = props->getBool(vorn::PN::KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK, false);
  if (!dir.empty()) {
    if (!check) {
      VORN_LOG(diagLogger(), vorn::Logger::DIAG,
               "It is configured not to do the secure and usable check for configured kerberos ccache directory %s",
               dir.c_str());
    } else if (!IsKrb5CCacheDirValid(dir)) {
      VORN_LOG(logger(), vorn::Logger::WARN,
               "Configured kerberos ccache directory %s does not meet security requirements. Fall back to use "
               "library default ccache directory",
               dir.c_str());
      dir.clear();
    }
  }
  return dir.empty() ? "/tmp" : dir;
}

void Krb5CCacheOpsFile::genUniqueName(krb5_context, const uid_t* uid, std::string& name) const {
  std::string path = vorn::withTrailingSlash(getKrb5CCacheDir()) + "krb5cc_zav" + std::to_string(*uid) + "_XXXXXX";
  // mkstemp's mode 0600 passes through the umask, so the mode is set on the
  // descriptor before the name is handed out; the process-wide umask, which
  // other threads create files under, is left alone.
  vorn::FdHolder fd(vorn::createUniqueFile(path));
  if (fd.get() < 0) {
    VORN_THROW_SYS(0, errno, "Generate Cred Cache: %s:%s", prefix.c_str(), path.c_str());
  }
  if (::fchmod(fd.get(), 0600) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    VORN_THROW_SYS(0, err, "Generate Cred Cache: %s:%s", prefix.c_str(), path.c_str());
  }
  name = prefix + ":" + path;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Generated unique %s based ccache name: '%s'", prefix.c_str(),
           name.c_str());
}

void Krb5CCacheOpsFile::defaultCCacheName(krb5_context, uid_t uid, std::string& name) const {
  name = prefix + ":" + vorn::withTrailingSlash(getKrb5CCacheDir()) + "krb5cc_" + std::to_string(uid);
}

void Krb5CCacheOpsFile::cleanup(const std::string name, const std::string user) const {
  const std::string head = prefix + ":";
  const std::string path = vorn::startsWith(name, head) ? name.substr(head.size()) : name;
  vorn::Path(path).removeAll(false);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "removed credentials cache %s for user %s", path.c_str(), user.c_str());
}

krb5_error_code Krb5CCacheOpsFile::nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                                          uid_t* owner) const {
  if (!cursor.started) {
    cursor.dirIterator.reset(new vorn::directory_iterator(vorn::Path(getKrb5CCacheDir())));
    cursor.started = true;
  }
  vorn::directory_iterator* it = cursor.dirIterator.get();
  if (!it) return KRB5_CC_END;
  for (; *it != vorn::directory_iterator::end(); ++*it) {
    const std::string entry = it->path().toString();
    const std::string& leaf = it->path().leaf();
    const char* const notOurs = "Not our kerberos ccache file or is a directory, %s, skipping.";
    if (leaf.find("krb5cc_") == std::string::npos) {
      VORN_LOG(logger(), vorn::Logger::TRACE, notOurs, entry.c_str());
      continue;
    }
    // The entry itself, never a link's target: only a regular file is a
    // cache (a FIFO would block its reader), and its own owner is the one
    // credited.
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Kerberos ccache file (%s) does not exist, skipping.", entry.c_str());
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      VORN_LOG(logger(), vorn::Logger::TRACE, notOurs, entry.c_str());
      continue;
    }
    const std::string full = prefix + ":" + entry;
    krb5_error_code rc = krb5_cc_resolve(context, full.c_str(), cache);
    if (rc != 0) {
      *cache = nullptr;
      VORN_LOG(logger(), vorn::Logger::WARN,
               "Could not resolve potential Kerberos credentials cache %s , error: %d, error message: %s ",
               full.c_str(), rc, KerberosErrorText(rc, "krb5_cc_resolve").c_str());
      continue;
    }
    *owner = st.st_uid;
    ++*it;
    return 0;
  }
  cursor.dirIterator.reset();
  return KRB5_CC_END;
}

krb5_error_code Krb5CCacheOpsFile::nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context,
                                              krb5_ccache* cache, uid_t uid) const {
  for (;;) {
    uid_t owner = 0;
    if (nextCC(cursor, context, cache, &owner) != 0) return KRB5_CC_END;
    if (owner == uid) return 0;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Ccache file %s(owner uid:%d) not owned by uid %d, skipping.",
             residualName(context, *cache).c_str(), static_cast<int>(owner), static_cast<int>(uid));
    closeCache(context, cache);
  }
}

bool Krb5CCacheOpsFile::isZavCCache(krb5_context context, krb5_ccache* cache) const {
  const char* name = krb5_cc_get_name(context, *cache);
  return name && std::strstr(name, "krb5cc_zav") != nullptr;
}

void Krb5CCacheOpsFile::checkOwnerStat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t st, uid_t uid,
                                       uid_t other) const {
  Krb5CCacheOps::checkOwnerStat(context, cache, st, uid, other);
  mode_t mode = 0;
  krb5_error_code rc = krb5_cc_stat_mode(st, &mode);
  if (rc != 0) throwKerberos("read ccache mode", rc);
  if ((mode & FILE_TYPE_MASK) != REGULAR_FILE_TYPE)
    VORN_THROW(BaseException, vorn::BASE_PERMISSION_ERROR, "cache not a file");
}

// ---- KCM ------------------------------------------------------------------------------

Krb5CCacheOpsKCM::Krb5CCacheOpsKCM() : Krb5CCacheOps(ccacheTypeName(KRB5_CCACHE_KCM), false) {}

void Krb5CCacheOpsKCM::genUniqueName(krb5_context context, const uid_t* uid, std::string& name) const {
  krb5_ccache cache = nullptr;
  krb5_error_code rc = krb5_cc_new_unique(context, prefix.c_str(), nullptr, &cache);
  if (rc != 0) throwKerberos("while generating KCM unique ccache name", rc);
  const std::string residual = residualName(context, cache);
  krb5_cc_close(context, cache);
  const size_t colon = residual.rfind(':');
  const std::string suffix = colon == std::string::npos ? std::string() : residual.substr(colon + 1);
  name = prefix + ":" + std::to_string(*uid) + ":" + suffix;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Generated unique %s based ccache name: '%s'", prefix.c_str(),
           name.c_str());
}

void Krb5CCacheOpsKCM::defaultCCacheName(krb5_context, uid_t uid, std::string& name) const {
  name = prefix + ":" + std::to_string(uid);
}

krb5_error_code Krb5CCacheOpsKCM::nextCC(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                                         uid_t* owner) const {
  for (;;) {
    *cache = nullptr;
    krb5_error_code rc = krb5_cccol_cursor_next(cursor.context, cursor.cursor, cache);
    if (rc != 0 || !*cache) {
      *cache = nullptr;
      return KRB5_CC_END;
    }
    const char* type = krb5_cc_get_type(context, *cache);
    if (!type || prefix != type) {
      closeCache(context, cache);
      // The collection lists the caches of one type together.
      if (cursor.started) return KRB5_CC_END;
      continue;
    }
    cursor.started = true;
    CCacheStat st(context);
    uid_t uid = 0;
    if (krb5_cc_stat(context, *cache, &st.record) == 0 && krb5_cc_stat_owner(st.record, &uid, nullptr) == 0) {
      *owner = uid;
      return 0;
    }
    closeCache(context, cache);
  }
}

krb5_error_code Krb5CCacheOpsKCM::nextCC4Uid(KerberosCCColCursor& cursor, krb5_context context, krb5_ccache* cache,
                                             uid_t uid) const {
  for (;;) {
    uid_t owner = 0;
    if (nextCC(cursor, context, cache, &owner) != 0) return KRB5_CC_END;
    if (owner == uid) return 0;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "KCM CCache '%s' (owner uid=%d) does not belong to uid '%d'",
             residualName(context, *cache).c_str(), static_cast<int>(owner), static_cast<int>(uid));
    closeCache(context, cache);
  }
}

bool Krb5CCacheOpsKCM::isZavCCache(krb5_context context, krb5_ccache* cache) const {
  const char* name = krb5_cc_get_name(context, *cache);
  if (!name) return false;
  const size_t length = std::strlen(name);
  const char* colon = length > 2 ? std::strchr(name + 1, ':') : nullptr;
  if (!colon || colon >= name + length - 1) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "%s is zav ccache.", name);
  return true;
}

// ---- MEMORY ---------------------------------------------------------------------------

Krb5CCacheOpsMemory::Krb5CCacheOpsMemory() : Krb5CCacheOps(ccacheTypeName(KRB5_CCACHE_MEMORY), false) {}

void Krb5CCacheOpsMemory::genUniqueName(krb5_context, const uid_t* uid, std::string& name) const {
  name = makeMemoryCCacheName(uid);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Generated unique ccache name: '%s'", name.c_str());
}

void Krb5CCacheOpsMemory::defaultCCacheName(krb5_context, uid_t, std::string&) const {}

krb5_error_code Krb5CCacheOpsMemory::nextCC(KerberosCCColCursor&, krb5_context, krb5_ccache*, uid_t*) const {
  VORN_LOG(logger(), vorn::Logger::DEBUG,
           "nextCC: MEMORY ccache type does not support ccache iteration : skipping.");
  return KRB5_CC_END;
}

krb5_error_code Krb5CCacheOpsMemory::nextCC4Uid(KerberosCCColCursor&, krb5_context, krb5_ccache*, uid_t) const {
  VORN_LOG(logger(), vorn::Logger::DEBUG,
           "nextCC4Uid: MEMORY ccache type does not support ccache iteration : skipping.");
  return KRB5_CC_END;
}
