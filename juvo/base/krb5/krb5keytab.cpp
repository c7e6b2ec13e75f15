// The keytab unit: names, queries, the temporary copy, key upkeep and the
// kpasswd password change.
#include "juvo/base/include/krb5keytab.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/initcreds.h"
#include "krb5-ext/include/keytab_ext.h"

namespace {

const char* const LOGGER_NAME = "base.kerberos.keytab";
const char* const DEFAULT_KEYTAB = "/etc/krb5.keytab";
const int MAX_KEYTAB_ENTRIES = 10;
const int DEFAULT_KEYTAB_ENTRIES = 3;
const int MAX_SALT_ENCTYPES = 17;

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

bool debugEnabled() {
  vorn::LoggerPtr l = logger();
  return l && l->isEnabled(vorn::Logger::DEBUG);
}

// KerberosException with a message copied as it is (never a format).
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& message, int line) {
  throw KerberosException(vorn::sourceUnit(__FILE__), line, vorn::cutMessage(message).c_str(), "KerberosException",
                          code);
}
#define THROW_KRB_TEXT(code, text) throwKerberos((code), KerberosErrorText((code), (text)), __LINE__)
#define THROW_KRB_MESSAGE(code, message) throwKerberos((code), (message), __LINE__)

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A principal parsed from text, or KerberosException "parsing principal
// name:<message>" (colon without blank) when colonOnly, else with ": ".
KrbPrincipalPtr parsePrincipal(krb5_context context, const std::string& name, bool colonOnly) {
  krb5_principal p = nullptr;
  krb5_error_code rc = krb5_parse_name(context, name.c_str(), &p);
  if (rc != 0) {
    if (colonOnly)
      THROW_KRB_MESSAGE(rc, std::string("parsing principal name:") + KerberosErrorMessage(rc));
    THROW_KRB_TEXT(rc, "parsing principal name");
  }
  return KrbPrincipalPtr(p, KrbPrincipalDeleter{context});
}

// Frees the contents of a scanned entry at the end of the scope.
struct EntryContents {
  EntryContents(krb5_context c, krb5_keytab_entry* e) : context(c), entry(e) {}
  ~EntryContents() {
    if (entry) krb5_free_keytab_entry_contents(context, entry);
  }
  EntryContents(const EntryContents&) = delete;
  EntryContents& operator=(const EntryContents&) = delete;
  krb5_context context;
  krb5_keytab_entry* entry;
};

// A keytab resolved for one scope, closed at its end (a failure logged).
struct ResolvedKeytab {
  ResolvedKeytab(krb5_context c) : context(c), keytab(nullptr) {}
  ~ResolvedKeytab() { close(nullptr); }
  ResolvedKeytab(const ResolvedKeytab&) = delete;
  ResolvedKeytab& operator=(const ResolvedKeytab&) = delete;
  // krb5_kt_close; a failure logged at WARN with warning (a format taking
  // the name and the error text) when one is given.
  void close(const char* warning, const std::string& name = "") {
    if (!keytab) return;
    krb5_error_code rc = krb5_kt_close(context, keytab);
    keytab = nullptr;
    if (rc != 0 && warning)
      VORN_LOG(logger(), vorn::Logger::WARN, warning, name.c_str(), KerberosErrorText(rc, "").c_str());
  }
  krb5_context context;
  krb5_keytab keytab;
};

std::string principalText(krb5_context context, krb5_const_principal p, krb5_error_code* rc) {
  char* text = nullptr;
  *rc = krb5_unparse_name(context, p, &text);
  if (*rc != 0) return std::string();
  std::string out(text);
  krb5_free_unparsed_name(context, text);
  return out;
}

// Library-supported (a key can be derived) encryption type.
bool librarySupports(krb5_enctype type) { return krb5_c_valid_enctype(type) != 0; }

// The entries already in a keytab, by lower-case name, key version and
// type, with their key bytes: the duplicate test of one run without a scan
// per added entry. Key bytes are wiped when the index goes.
class EntryIndex {
 public:
  ~EntryIndex() {
    for (auto& item : m_keys)
      for (std::string& key : item.second) vorn::wipeString(key);
  }
  static std::string slot(const std::string& name, krb5_kvno kvno, krb5_enctype type) {
    return vorn::toLower(name) + '\0' + std::to_string(kvno) + '\0' + std::to_string(type);
  }
  void add(const std::string& name, krb5_kvno kvno, const krb5_keyblock& key) {
    m_keys[slot(name, kvno, key.enctype)].emplace_back(reinterpret_cast<const char*>(key.contents), key.length);
  }
  bool contains(const std::string& name, krb5_kvno kvno, const krb5_keyblock& key) const {
    auto it = m_keys.find(slot(name, kvno, key.enctype));
    if (it == m_keys.end()) return false;
    for (const std::string& k : it->second)
      if (k.size() == key.length && std::memcmp(k.data(), key.contents, key.length) == 0) return true;
    return false;
  }

 private:
  std::map<std::string, std::vector<std::string>> m_keys;
};

EntryIndex* g_runIndex = nullptr;  // the index of the run of krb5KeytabAddSpns on this call path

// A keytab file that does not exist yet holds no entries: scans of it are
// skipped instead of failing.
bool keytabFileExists(const KerberosKeytab& keytab) {
  return fileExists(keytab.tempFileName.empty() ? keytab.residualName : keytab.tempFileName);
}

}  // namespace

// ---- Names, encryption types and queries ----

std::string MachineKeytabPath() { return vorn::Props()->getProperty(vorn::PN::KRB5_KEYTAB_NAME, DEFAULT_KEYTAB); }

std::string KeytabName(const std::string& path) { return "WRFILE:" + (path.empty() ? MachineKeytabPath() : path); }

std::string GetKeytabPath(const std::string& name) {
  std::string path = KeytabName(name);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Writing to ktabname %s", path.c_str());
  return path;
}

bool EncStrToEncType(const std::string& name, krb5_enctype& type) {
  if (krb5_string_to_enctype(const_cast<char*>(name.c_str()), &type) == 0) return true;
  VORN_LOG(logger(), vorn::Logger::WARN, "Skipping invalid enctype: %s", name.c_str());
  return false;
}

EnctypeList defaultKeytabEnctypes() {
  return EnctypeList{ENCTYPE_DES_CBC_CRC, ENCTYPE_DES_CBC_MD5, ENCTYPE_ARCFOUR_HMAC,
                     ENCTYPE_AES128_CTS_HMAC_SHA1_96, ENCTYPE_AES256_CTS_HMAC_SHA1_96};
}

bool appendUniqueEnctype(EnctypeList& list, krb5_enctype type) {
  for (krb5_enctype t : list)
    if (t == type) return false;
  list.push_back(type);
  return true;
}

void GetSpnEncTypes(vorn::Properties* props, const std::string& account, const std::string& spn, bool desOnly,
                    EnctypeList& out) {
  out.clear();
  vorn::ValueList names;
  if (desOnly) {
    names = {"des-cbc-md5", "des-cbc-crc"};
  } else {
    const std::string whole = vorn::substringBefore(spn, "@");
    vorn::ValueListPtr list =
        props->getValueList(vorn::Properties::makeKey(account, vorn::PN::ACCOUNT_TKT_ENCTYPES, whole));
    if (!list || list->empty())
      list = props->getValueList(
          vorn::Properties::makeKey(account, vorn::PN::ACCOUNT_TKT_ENCTYPES, vorn::substringBefore(whole, "/")));
    if (!list || list->empty()) list = props->getValueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST);
    if (list) names = *list;
  }
  if (debugEnabled())
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SPN=%s EncTypes=%s", spn.c_str(), vorn::join(names, " ").c_str());
  for (const std::string& name : names) {
    krb5_enctype type;
    if (EncStrToEncType(name, type)) appendUniqueEnctype(out, type);
  }
}

bool entryInSpnList(krb5_context context, const krb5_keytab_entry* entry, const SpnList& spnList) {
  krb5_error_code rc;
  std::string text = principalText(context, entry->principal, &rc);
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::ERROR,
             "entryInSpnList: Failed to unparse keytab entry spn. Keytab may be corrupt.");
    return false;
  }
  const std::string name = vorn::toLower(vorn::substringBefore(text, "@"));
  for (const std::string& element : spnList) {
    const std::string want = vorn::toLower(vorn::substringBefore(element, "@"));
    if (want.find('/') != std::string::npos) {
      if (name == want) return true;
    } else if (vorn::startsWith(name, want, false, false)) {
      return true;
    }
  }
  return false;
}

unsigned lastKvnoKrb5Keytab(krb5_context context, std::string& path, const std::string& principalName) {
  if (path.empty()) path = MachineKeytabPath();
  if (!fileExists(path)) return 0;
  KerberosKeytab keytab(context, KeytabName(path));
  KerberosKeytabCursor cursor(context, keytab.keytab);
  int32_t bestTime = 0;
  unsigned bestKvno = 0;
  try {
    KrbPrincipalPtr wanted(nullptr, KrbPrincipalDeleter{context});
    if (!principalName.empty()) wanted = parsePrincipal(context, principalName, true);
    while (krb5_keytab_entry* entry = cursor.next()) {
      EntryContents contents(context, entry);
      if (wanted.get() && !zav_krb5_principal_compare_nocase(context, wanted.get(), entry->principal))
        continue;
      if (entry->timestamp > bestTime) {
        bestTime = entry->timestamp;
        bestKvno = entry->vno;
      } else if (entry->timestamp == bestTime && entry->vno > bestKvno) {
        bestKvno = entry->vno;
      }
    }
  } catch (const KerberosException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(e.rc(), " Getting next entry").c_str());
  }
  cursor.end();
  keytab.close();
  return bestKvno;
}

void GetEncTypesInKeytab(krb5_context context, const std::string& path, unsigned kvno,
                         const std::string& principalName, EnctypeList& out) {
  if (!fileExists(path)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Keytab file '%s' does not exist.", path.c_str());
    return;
  }
  if (principalName.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "The principal name is empty.");
    return;
  }
  KrbPrincipalPtr wanted = parsePrincipal(context, principalName, true);
  KerberosKeytab keytab(context, KeytabName(path));
  KerberosKeytabCursor cursor(context, keytab.keytab);
  try {
    while (krb5_keytab_entry* entry = cursor.next()) {
      EntryContents contents(context, entry);
      if (entry->vno == kvno && zav_krb5_principal_compare_nocase(context, wanted.get(), entry->principal))
        appendUniqueEnctype(out, entry->key.enctype);
    }
  } catch (const KerberosException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(e.rc(), " Getting next entry").c_str());
  }
  cursor.end();
  keytab.close();
}

void scanKeytabEntries(krb5_context context, const std::string& keytabName, unsigned kvno, SecureStringMap& keys) {
  KerberosKeytab keytab(context, GetKeytabPath(keytabName));
  KerberosKeytabCursor cursor(context, keytab.keytab);
  while (krb5_keytab_entry* entry = cursor.next()) {
    EntryContents contents(context, entry);
    if (entry->vno != kvno || keys.find(entry->key.enctype) != keys.end()) continue;
    std::string key(reinterpret_cast<const char*>(entry->key.contents), entry->key.length);
    keys[entry->key.enctype] = key;
    vorn::wipeString(key);
  }
  cursor.end();
  keytab.close();
}

void getKeytabEntryInfo(krb5_context context, const std::string& keytabName, SecureStringMap& keys) {
  std::string path = keytabName;
  unsigned kvno = lastKvnoKrb5Keytab(context, path, "");
  scanKeytabEntries(context, keytabName, kvno, keys);
}

// ---- Temporary copy ----

void KerberosKeytab::createTempFile() {
  const std::string& path = residualName;
  std::string tempFile = path + ".XXXXXX";
  const std::string templ = tempFile;
  mode_t mode = 0600;
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  vorn::FdHolder old(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (old.get() >= 0) {
    struct stat st;
    int rc = ::fstat(old.get(), &st);
    if (rc != 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, rc, "Error: 'fstat' failed for keytab file '%s': %s", path.c_str(),
                 std::strerror(err));
    }
    mode = st.st_mode;
    uid = st.st_uid;
    gid = st.st_gid;
  }
  {
    vorn::FdHolder created(vorn::createUniqueFileOwned(tempFile, mode & 07777, uid, gid));
    if (created.get() < 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, -1, "Error: 'mkfstemp' failed for temp keytab output file '%s': %s",
                 templ.c_str(), std::strerror(err));
    }
    // An empty keytab in the file format: the library refuses to add to a
    // file of 0 bytes.
    const unsigned char version[2] = {0x05, 0x02};
    if (::write(created.get(), version, sizeof version) != static_cast<ssize_t>(sizeof version)) {
      int err = errno;
      ::unlink(tempFile.c_str());
      VORN_THROW(vorn::IOException, -1, "Error: 'mkfstemp' failed for temp keytab output file '%s': %s",
                 templ.c_str(), std::strerror(err));
    }
  }
  const std::string tempName = GetKeytabPath(tempFile);

  if (fileExists(path)) {
    ResolvedKeytab copy(context);
    try {
      KerberosKeytabCursor cursor(context, keytab);
      krb5_error_code rc = krb5_kt_resolve(context, tempName.c_str(), &copy.keytab);
      if (rc != 0) VORN_THROW(vorn::IOException, rc, "Cannot open temp ktab %s", tempFile.c_str());
      int count = 0;
      while (krb5_keytab_entry* entry = cursor.next()) {
        EntryContents contents(context, entry);
        rc = krb5_kt_add_entry_keep_time(context, copy.keytab, entry);
        if (rc != 0) VORN_THROW(vorn::SystemException, rc, "Cannot write temp ktab %s", tempFile.c_str());
        ++count;
      }
      if (count > 0)
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Copied %d entries from original keytab %s", count, path.c_str());
      copy.close("Close temporary ktab %s failed (%s)", tempFile);
      cursor.end();
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Problem copying old keytab entries: %s.", e.what());
    }
    copy.close("Close temporary ktab %s failed (%s)", tempFile);

    // The old file takes its second name by a hard link, and the copy then
    // replaces the path in one rename: the path never lacks a keytab.
    const std::string swapName = tempFile + ".swp";
    try {
      int rc = ::link(path.c_str(), swapName.c_str());
      if (rc != 0) VORN_THROW(vorn::IOException, rc, "link %s to %s failed", path.c_str(), swapName.c_str());
      rc = renameFile(tempFile, path);
      if (rc != 0) VORN_THROW(vorn::IOException, rc, "rename %s to %s failed", tempFile.c_str(), path.c_str());
      rc = renameFile(swapName, tempFile);
      if (rc != 0) VORN_THROW(vorn::IOException, rc, "rename %s to %s failed", swapName.c_str(), tempFile.c_str());
    } catch (const VORNException&) {
      ::unlink(tempFile.c_str());
      ::unlink(swapName.c_str());
      throw;
    }
  }

  krb5_error_code rc = krb5_kt_close(context, keytab);
  keytab = nullptr;
  if (rc != 0)
    VORN_LOG(logger(), vorn::Logger::WARN, "Close original keytab file %s failed (%s)", path.c_str(),
             KerberosErrorText(rc, "").c_str());
  rc = krb5_kt_resolve(context, tempName.c_str(), &keytab);
  if (rc != 0) {
    keytab = nullptr;
    ::unlink(tempFile.c_str());
    VORN_THROW(vorn::IOException, rc, "Cannot re-open temporary keytab file %s", tempName.c_str());
  }
  tempFileName = tempFile;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Using temporary keytab file %s", tempFile.c_str());
}

// ---- Removing old keys ----

void KeytabEntryList::take(krb5_keytab_entry& entry) {
  m_entries.push_back(entry);
  std::memset(&entry, 0, sizeof entry);
}

void KeytabEntryList::clear() {
  for (krb5_keytab_entry& e : m_entries) krb5_free_keytab_entry_contents(m_context, &e);
  m_entries.clear();
}

int numEntriesToKeep() {
  const std::string text = vorn::Props()->getProperty(vorn::PN::KRB5_KEYTAB_ENTRIES, "");
  int keep = DEFAULT_KEYTAB_ENTRIES;
  if (!text.empty()) {
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value <= 0) {
      keep = DEFAULT_KEYTAB_ENTRIES;
    } else if (value > MAX_KEYTAB_ENTRIES) {
      VORN_LOG(logger(), vorn::Logger::WARN,
               "%s of %d exceeded the maximum number of allowed keytab entries.  Using %d",
               vorn::PN::KRB5_KEYTAB_ENTRIES.c_str(), static_cast<int>(value), MAX_KEYTAB_ENTRIES);
      keep = MAX_KEYTAB_ENTRIES;
    } else {
      keep = static_cast<int>(value);
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Number of old kvnos to keep: %d", keep);
  return keep;
}

void cleanKrb5Keytab(krb5_context context, const SpnList& spnList, unsigned keep, KerberosKeytab& keytab) {
  if (keep != 0)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Deleting all keytab entries for specified SPN's, except the %d latest",
             static_cast<int>(keep));
  else
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Deleting all keytab entries for specified SPN's (presumably computer key)");
  std::set<int> keepSet;
  std::set<unsigned> kvnos;
  if (!keytabFileExists(keytab)) return;
  {
    KerberosKeytabCursor cursor(context, keytab.keytab);
    try {
      while (krb5_keytab_entry* entry = cursor.next()) {
        EntryContents contents(context, entry);
        if (!entryInSpnList(context, entry, spnList)) continue;
        if (entry->vno == 1 && keep > 1) {
          VORN_LOG(logger(), vorn::Logger::INFO, "Deleting old keytab entries because key version 1 found");
          keep = 1;
        }
        keepSet.insert(entry->timestamp);
        kvnos.insert(entry->vno);
      }
    } catch (const KerberosException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(e.rc(), " Getting next entry").c_str());
    }
    cursor.end();
  }
  if (kvnos.size() <= keep) return;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Deleting %d kvno(s)", static_cast<int>(kvnos.size() - keep));
  if (keep == 0) {
    keepSet.clear();
    kvnos.clear();
  }
  while (keep < kvnos.size() && keep < keepSet.size()) {
    keepSet.erase(keepSet.begin());
    kvnos.erase(kvnos.begin());
  }
  if (debugEnabled()) {
    for (int t : keepSet) {
      time_t when = t;
      char buf[64];
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Keeping %s", ::ctime_r(&when, buf) ? buf : "");
    }
  }
  KeytabEntryList deleteList(context);
  buildDeleteList(context, keytab, spnList, keepSet, deleteList);
  DeleteKeytabEntries(context, keytab, deleteList);
}

void buildDeleteList(krb5_context context, KerberosKeytab& keytab, const SpnList& spnList,
                     const std::set<int>& keepSet, KeytabEntryList& deleteList) {
  KerberosKeytabCursor cursor(context, keytab.keytab);
  try {
    while (krb5_keytab_entry* entry = cursor.next()) {
      if (entryInSpnList(context, entry, spnList) && keepSet.count(entry->timestamp) == 0)
        deleteList.take(*entry);
      else
        krb5_free_keytab_entry_contents(context, entry);
    }
  } catch (const KerberosException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s", KerberosErrorText(e.rc(), "Building delete list").c_str());
  }
  cursor.end();
}

unsigned DeleteKeytabEntries(krb5_context context, KerberosKeytab& keytab, KeytabEntryList& deleteList) {
  unsigned count = 0;
  std::list<krb5_keytab_entry>& entries = deleteList.entries();
  while (!entries.empty()) {
    krb5_keytab_entry& entry = entries.front();
    try {
      if (keytab.tempFileName.empty()) keytab.createTempFile();
      krb5_error_code rc = krb5_kt_remove_entry(context, keytab.keytab, &entry);
      if (rc != 0 && rc != KRB5_KT_NOTFOUND) THROW_KRB_TEXT(rc, "Cannot write ktab");
    } catch (const KerberosException& e) {
      deleteList.clear();
      THROW_KRB_TEXT(e.rc(), "Deleting keytabentry");
    }
    if (debugEnabled()) {
      krb5_error_code rc;
      std::string text = principalText(context, entry.principal, &rc);
      if (rc != 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to unparse keytab entry principal.Keytab may be corrupt");
      } else {
        time_t when = entry.timestamp;
        char buf[64];
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Deleted keytab entry %s %s", text.c_str(),
                 ::ctime_r(&when, buf) ? buf : "");
      }
    }
    krb5_free_keytab_entry_contents(context, &entry);
    entries.pop_front();
    ++count;
  }
  return count;
}

unsigned deleteSpnKeytabEntries(krb5_context context, const SpnList& spnList, const std::string& keytabName) {
  KerberosKeytab keytab(context, GetKeytabPath(keytabName));
  KeytabEntryList deleteList(context);
  buildDeleteList(context, keytab, spnList, std::set<int>(), deleteList);
  unsigned count = DeleteKeytabEntries(context, keytab, deleteList);
  keytab.close();
  return count;
}

void cleanDefaultKeytab(krb5_context context, const SpnList& spnList) {
  KerberosKeytab keytab(context, KeytabName());
  cleanKrb5Keytab(context, spnList, 0, keytab);
  keytab.close();
}

// ---- Keys of a new password ----

namespace {

// A key derived from a password, freed and wiped at the end of the scope.
struct DerivedKey {
  explicit DerivedKey(krb5_context c) : context(c), key(), owned(false) {}
  ~DerivedKey() {
    if (owned) krb5_free_keyblock_contents(context, &key);
  }
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
  krb5_context context;
  krb5_keyblock key;
  bool owned;
};

// Sets g_runIndex for the scope of one run.
struct RunIndexScope {
  explicit RunIndexScope(EntryIndex* index) : previous(g_runIndex) { g_runIndex = index; }
  ~RunIndexScope() { g_runIndex = previous; }
  RunIndexScope(const RunIndexScope&) = delete;
  RunIndexScope& operator=(const RunIndexScope&) = delete;
  EntryIndex* previous;
};

void indexKeytab(krb5_context context, KerberosKeytab& keytab, EntryIndex& index) {
  if (!keytabFileExists(keytab)) return;
  KerberosKeytabCursor cursor(context, keytab.keytab);
  while (krb5_keytab_entry* entry = cursor.next()) {
    EntryContents contents(context, entry);
    krb5_error_code rc;
    std::string name = principalText(context, entry->principal, &rc);
    if (rc == 0) index.add(name, entry->vno, entry->key);
  }
  cursor.end();
}

}  // namespace

krb5_error_code GetSaltFromKDC(krb5_context context, krb5_const_principal principal, KerberosData& salt) {
  krb5_error_code rc;
  const std::string name = principalText(context, principal, &rc);
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::WARN, "GetSaltFromKDC failed: %s", KerberosErrorText(rc, "unparse name").c_str());
    return rc;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "GetSaltFromKDC for %s", name.c_str());
  KrbGetInitCredsOptPtr opts(nullptr, KrbGetInitCredsOptDeleter{context});
  rc = krb5_get_init_creds_opt_alloc(context, vorn::outPtr(opts));
  if (rc != 0) return rc;
  salt.release();
  krb5_get_init_creds_opt_set_salt(opts.get(), &salt.data);
  krb5_get_init_creds_opt_set_canonicalize(opts.get(), 0);
  vorn::ValueListPtr names = vorn::Props()->getValueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST);
  krb5_enctype types[MAX_SALT_ENCTYPES];
  int count = 0;
  if (names) {
    for (const std::string& n : *names) {
      krb5_enctype type;
      if (count >= MAX_SALT_ENCTYPES || !EncStrToEncType(n, type)) continue;
      const bool salted = type == ENCTYPE_AES256_CTS_HMAC_SHA1_96 || type == ENCTYPE_AES128_CTS_HMAC_SHA1_96 ||
                          type == ENCTYPE_DES_CBC_MD5 || type == ENCTYPE_DES_CBC_CRC;
      if (salted && librarySupports(type)) types[count++] = type;
    }
  }
  if (count > 0) krb5_get_init_creds_opt_set_etype_list(opts.get(), types, count);
  rc = krb5_get_salt_from_kdc(context, const_cast<krb5_principal>(principal), opts.get());
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "getUserSalt failed: %s", KerberosErrorText(rc, "get creds").c_str());
    return rc;
  }
  if (salt.data.data && salt.data.length > 0)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "GetSaltFromKDC returns: %s", salt.toString().c_str());
  return 0;
}

bool writeKeytabEntry(krb5_context context, const std::string& name, krb5_enctype enctype,
                      krb5_keytab_entry& shared, KerberosKeytab& keytab, krb5_kvno kvno, const krb5_data* password,
                      const KerberosData& salt, const SecureStringMap* keys) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "writeKeytabEntry %s enctype:%ld", name.c_str(), static_cast<long>(enctype));
  DerivedKey derived(context);
  std::string keyCopy;
  vorn::SecretGuard wipe(keyCopy);
  if (keys == nullptr) {
    if (!librarySupports(enctype)) THROW_KRB_TEXT(KRB5_PROG_ETYPE_NOSUPP, "use enctype");
    krb5_data noSalt = {KV5M_DATA, 0, nullptr};
    const krb5_data* s = salt.data.data && salt.data.length > 0 ? &salt.data : &noSalt;
    krb5_error_code rc = krb5_c_string_to_key(context, enctype, password, s, &derived.key);
    if (rc != 0) THROW_KRB_TEXT(rc, "string to key");
    derived.owned = true;
    keyCopy.assign(reinterpret_cast<const char*>(derived.key.contents), derived.key.length);
  } else {
    SecureStringMap::const_iterator it = keys->find(enctype);
    if (it == keys->end())
      THROW_KRB_MESSAGE(KRB5_PROG_ETYPE_NOSUPP, vorn::formatMessage("Enctype %d not found in keytab", enctype));
    keyCopy = it->second;
  }
  KrbPrincipalPtr principal = parsePrincipal(context, name, false);
  shared.principal = principal.get();
  shared.vno = kvno;
  shared.key.enctype = enctype;
  shared.key.length = static_cast<unsigned int>(keyCopy.size());
  shared.key.contents = reinterpret_cast<krb5_octet*>(&keyCopy[0]);
  struct Detach {
    krb5_keytab_entry& e;
    ~Detach() {
      e.principal = nullptr;
      e.key.contents = nullptr;
      e.key.length = 0;
    }
  } detach{shared};

  bool duplicate = false;
  std::string indexName;
  if (g_runIndex != nullptr) {
    krb5_error_code urc;
    indexName = principalText(context, principal.get(), &urc);
    duplicate = g_runIndex->contains(indexName, kvno, shared.key);
  } else {
    KerberosKeytabCursor cursor(context, keytab.keytab);
    while (!duplicate) {
      krb5_keytab_entry* entry = cursor.next();
      if (!entry) break;
      EntryContents contents(context, entry);
      duplicate = entry->vno == kvno && entry->key.enctype == enctype && entry->key.length == shared.key.length &&
                  std::memcmp(entry->key.contents, shared.key.contents, shared.key.length) == 0 &&
                  zav_krb5_principal_compare_nocase(context, entry->principal, shared.principal);
    }
    cursor.end();
  }
  if (duplicate) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "skipping duplicate keytab entry %s enctype:%ld", name.c_str(),
             static_cast<long>(enctype));
    return false;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "writing keytab entry %s enctype:%ld", name.c_str(),
           static_cast<long>(enctype));
  if (keytab.tempFileName.empty()) keytab.createTempFile();
  // The run's one timestamp goes into the file (the library's add would
  // write the time of each add): the retention rules count a run once.
  krb5_error_code rc = krb5_kt_add_entry_keep_time(context, keytab.keytab, &shared);
  if (rc != 0) VORN_THROW(vorn::SystemException, rc, "Cannot write ktab %s", keytab.residualName.c_str());
  if (g_runIndex != nullptr) g_runIndex->add(indexName, kvno, shared.key);
  return true;
}

namespace {

// Writes name's keys of every type the library supports; the count added.
unsigned writeNameKeys(krb5_context context, const std::string& name, const EnctypeList& types,
                       krb5_keytab_entry& shared, KerberosKeytab& keytab, krb5_kvno kvno, const krb5_data* password,
                       const KerberosData& salt, const SecureStringMap* keys, EnctypeList* written) {
  unsigned count = 0;
  bool any = false;
  for (krb5_enctype type : types) {
    if (!librarySupports(type)) {
      VORN_LOG(logger(), vorn::Logger::INFO, "Skipping encryption type %ld for %s: not supported by the Kerberos library",
               static_cast<long>(type), name.c_str());
      continue;
    }
    any = true;
    if (writeKeytabEntry(context, name, type, shared, keytab, kvno, password, salt, keys)) ++count;
    if (written) appendUniqueEnctype(*written, type);
  }
  if (!any)
    VORN_LOG(logger(), vorn::Logger::WARN, "No key written for %s: no encryption type supported by the Kerberos library",
             name.c_str());
  return count;
}

}  // namespace

unsigned krb5KeytabAddSpns(krb5_context context, const std::string& keytabName, const std::string& account,
                           krb5_kvno kvno, const std::string& computerName, const SpnList& spnList,
                           const EnctypeList& enctypes, bool desOnly, const krb5_data* password,
                           const KerberosData& salt, unsigned keep) {
  vorn::Properties* props = vorn::Props(false, true);
  if (spnList.empty()) VORN_LOG(logger(), vorn::Logger::WARN, "krb5KeytabAddSpns: spnList is empty");
  if (computerName.empty()) VORN_LOG(logger(), vorn::Logger::WARN, "krb5KeytabAddSpns: computerName is empty");
  SpnList names = spnList;
  if (!computerName.empty()) names.push_back(computerName);

  KerberosKeytab keytab(context, GetKeytabPath(keytabName));
  krb5_keytab_entry shared;
  std::memset(&shared, 0, sizeof shared);
  krb5_error_code rc = krb5_timeofday(context, &shared.timestamp);
  if (rc != 0) THROW_KRB_TEXT(rc, "krb5 timeofday");
  SecureStringMap keyMap;
  if (password == nullptr) getKeytabEntryInfo(context, keytabName, keyMap);
  const SecureStringMap* keys = password == nullptr ? &keyMap : nullptr;

  if (kvno == 1) {
    VORN_LOG(logger(), vorn::Logger::INFO, "Key Version is one, so only keeping latest keys in keytab");
    cleanKrb5Keytab(context, names, 0, keytab);
  }
  EntryIndex index;
  indexKeytab(context, keytab, index);
  RunIndexScope scope(&index);

  unsigned count = 0;
  EnctypeList written;
  for (const std::string& spn : spnList) {
    EnctypeList types = enctypes;
    if (types.empty()) GetSpnEncTypes(props, account, spn, desOnly, types);
    count += writeNameKeys(context, spn, types, shared, keytab, kvno, password, salt, keys, &written);
  }
  if (!computerName.empty()) {
    EnctypeList types = written;
    if (types.empty()) types = enctypes;
    if (types.empty()) GetSpnEncTypes(props, account, "", desOnly, types);
    if (!types.empty())
      count += writeNameKeys(context, computerName, types, shared, keytab, kvno, password, salt, keys, nullptr);
  }
  keytab.commit();
  if (kvno != 1) cleanKrb5Keytab(context, names, keep, keytab);
  keytab.close();
  return count;
}

void writeKrb5Keytab(krb5_context context, const krb5_data& password, krb5_const_principal principal,
                     const SpnList& spnList, const std::string& computerName, uint32_t kvno,
                     const EnctypeList& enctypes, bool desOnly, const std::string& keytabName,
                     const std::string& account, unsigned keep) {
  const std::string realm(principal->realm.data ? principal->realm.data : "", principal->realm.length);
  if (debugEnabled())
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "writeKrb5Keytab: realm=%s, spnList=%s, computerName=%s, keyVersion=%u, desOnly=%s, keytabFile=%s, "
             "account=%s, keyTabEntries=%d",
             realm.c_str(), vorn::joinList(spnList).c_str(), computerName.c_str(), kvno, desOnly ? "True" : "False",
             keytabName.c_str(), account.c_str(), static_cast<int>(keep));
  KerberosData salt;
  krb5_error_code saltRc = GetSaltFromKDC(context, principal, salt);
  if (salt.data.data && salt.data.length > 0) {
    if (debugEnabled())
      VORN_LOG(logger(), vorn::Logger::DEBUG, "writeKrb5Keytab: Using KDC returned Salt: %s", salt.toString().c_str());
  } else if (vorn::endsWith(computerName, "$")) {
    KrbPrincipalPtr host(nullptr, KrbPrincipalDeleter{context});
    {
      const std::string hostName = "host/" + preWin2kHostName() + "." + vorn::toLower(realm);
      krb5_error_code rc = krb5_parse_name(context, hostName.c_str(), vorn::outPtr(host));
      if (rc != 0) THROW_KRB_TEXT(rc, "parse name");
    }
    salt.release();
    krb5_error_code rc = krb5_principal2salt(context, host.get(), &salt.data);
    if (rc != 0) THROW_KRB_TEXT(rc, "principal to salt");
    VORN_LOG(logger(), vorn::Logger::DEBUG, "writeKrb5Keytab: Generating Default DES Salt: %s", salt.toString().c_str());
  } else {
    // A user's keys need the KDC's salt: a host-made salt would give wrong
    // AES keys that look like success.
    krb5_error_code code = saltRc != 0 ? saltRc : KRB5_PREAUTH_FAILED;
    krb5_error_code rc;
    THROW_KRB_TEXT(code, "Cannot get the salt from the KDC for " + principalText(context, principal, &rc));
  }
  if (keep == 0) keep = static_cast<unsigned>(numEntriesToKeep());
  krb5KeytabAddSpns(context, keytabName, account, kvno, computerName, spnList, enctypes, desOnly, &password, salt,
                    keep);
}

// ---- Password change ----

void throwKpasswdResult(krb5_error_code rc, int resultCode, const krb5_data& codeString,
                        const krb5_data& resultString) {
  if (rc == KRB5KRB_AP_ERR_MODIFIED)
    VORN_THROW(BaseException, vorn::BASE_PASSWORD_CHANGE_REJECTED, "password change rejected");
  if (rc != 0) THROW_KRB_MESSAGE(rc, KerberosErrorMessage(rc));
  if (resultCode == KPASSWD_SUCCESS) return;
  if (resultCode == KPASSWD_SOFTERROR)
    VORN_THROW(BaseException, vorn::BASE_PASSWORD_POLICY_NOT_MATCHED, "password policy not matched");
  std::string text;
  if (codeString.data && codeString.length) text.assign(codeString.data, codeString.length);
  if (resultString.length != 0) {
    text += ": ";
    if (resultString.data) text.append(resultString.data, resultString.length);
  }
  THROW_KRB_MESSAGE(resultCode, text);
}

void changeKrb5Password(krb5_context context, krb5_creds* creds, const std::string& newPassword) {
  int resultCode = -1;
  KerberosData codeString, resultString;
  krb5_error_code rc = krb5_change_password(context, creds, newPassword.c_str(), &resultCode, &codeString.data,
                                            &resultString.data);
  if (debugEnabled()) {
    const bool rcText = rc != 0 && resultString.data.data && resultString.data.length > 0;
    const bool codeText = resultCode != 0 && codeString.data.data && codeString.data.length > 0;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Change password result: return code = %d %s, result code = %d %s",
             static_cast<int>(rc), rcText ? resultString.toString().c_str() : "", resultCode,
             codeText ? codeString.toString().c_str() : "");
  }
  throwKpasswdResult(rc, resultCode, codeString.data, resultString.data);
}

// ---- renewal keytabs of the users of the infinite-renewal lists

namespace {

const char* const RENEWAL_DIR = "/var/morvex/renewal/";
const char* const RENEWAL_PREFIX = "keytab_";
const int USER_CACHE_FLAGS = 7;

// The renewal directory exists, belongs to 0:0 and has mode 0600.
void ensureRenewalDirectory() {
  const vorn::Path dir(RENEWAL_DIR);
  struct stat st;
  if (::stat(RENEWAL_DIR, &st) != 0) {
    dir.createDirectoriesOwned(0, 0, 0600);
    return;
  }
  if (st.st_mode != (S_IFDIR | 0600)) {
    VORN_LOG(logger(), vorn::Logger::INFO,
             "The directory (%s) mode (0%o) is incorrect, changing the directory mode to 0600", RENEWAL_DIR,
             static_cast<unsigned>(st.st_mode));
    dir.chmod(0600);
  }
  if (st.st_uid != 0 || st.st_gid != 0) {
    VORN_LOG(logger(), vorn::Logger::INFO,
             "The directory (%s) ownership (uid=%lu, gid=%lu) is incorrect, changing the directory ownership to root",
             RENEWAL_DIR, static_cast<unsigned long>(st.st_uid), static_cast<unsigned long>(st.st_gid));
    dir.chown(0, 0);
  }
}

uint32_t renewalKeyVersion(vorn::ADObject& user, const std::string& name) {
  if (user.attributeExists("msDS-KeyVersionNumber")) {
    try {
      uint32_t kvno = static_cast<uint32_t>(user["msDS-KeyVersionNumber"].toInt());
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Using Win 2003 key version %u for user %s", kvno, name.c_str());
      return kvno;
    } catch (const VORNException&) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Assuming key version is 1 for user %s", name.c_str());
      return 1;
    }
  }
  if (!vorn::Props()->getBool(vorn::PN::KRB5_FAKE_W2K_KVNO, true)) return 1;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Faking key version starting with 2 for user %s", name.c_str());
  return 2;
}

}  // namespace

void WriteInfiniteRenewalUserKeytab(krb5_context context, const std::string& name, const std::string& password) {
  ensureRenewalDirectory();

  KerberosData secret;
  secret.wipeOnFree = true;
  if (!password.empty()) {
    secret.data.data = static_cast<char*>(std::malloc(password.size()));
    if (!secret.data.data) throw std::bad_alloc();
    std::memcpy(secret.data.data, password.data(), password.size());
    secret.data.length = static_cast<unsigned>(password.size());
  }

  int cacheOps = USER_CACHE_FLAGS;
  vorn::ADObject user = vorn::UserObjectHelper::getInstance()->findUserByName(name, &cacheOps, false, true);
  if (user.isNull() || user.attributeExists(VORN_NONEXIST) || !user.attributeExists(VORN_UID, true) ||
      !user.attributeExists(VORN_GID, true))
    VORN_THROW(BaseException, vorn::BASE_INVALID_USER, "Invalid unix user %s", name.c_str());
  const uid_t uid = user[VORN_UID].toUInt();
  const gid_t gid = user[VORN_GID].toUInt();
  const std::string path = std::string(RENEWAL_DIR) + RENEWAL_PREFIX + vorn::toString(static_cast<int>(uid));

  const std::string principalName = getKerberosName("", user);
  krb5_principal parsed = nullptr;
  krb5_error_code rc = krb5_parse_name(context, principalName.c_str(), &parsed);
  if (rc != 0) THROW_KRB_MESSAGE(rc, "parsing user principal name:" + std::string(KerberosErrorMessage(rc)));
  KrbPrincipalPtr principal(parsed, KrbPrincipalDeleter{context});

  const uint32_t kvno = renewalKeyVersion(user, name);
  writeKrb5Keytab(context, secret.data, principal.get(), SpnList(), principalName, kvno, EnctypeList(), false,
                  path, name, 1);
  const vorn::Path keytab(path);
  keytab.chmod(0600);
  keytab.chown(uid, gid);
}

void CleanUnusedInfiniteRenewalUserKeytab() {
  std::unique_ptr<vorn::directory_iterator> entries;
  try {
    entries.reset(new vorn::directory_iterator(vorn::Path(RENEWAL_DIR)));
  } catch (const VORNException&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "can't find %s directory", RENEWAL_DIR);
    return;
  }
  const size_t prefixLength = std::strlen(RENEWAL_PREFIX);
  for (; *entries != vorn::directory_iterator::end(); ++*entries) {
    const vorn::Path& entry = entries->path();
    const std::string leaf = entry.leaf();
    if (leaf.compare(0, prefixLength, RENEWAL_PREFIX) != 0) continue;
    const std::string digits = leaf.substr(prefixLength);
    char* stop = nullptr;
    errno = 0;
    unsigned long uid = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, 10);
    if (digits.empty() || *stop != '\0' || errno != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "The keytab name %s is invalid, which should be keytab_<uid>",
               leaf.c_str());
      continue;
    }
    int cacheOps = USER_CACHE_FLAGS;
    vorn::ADObject user =
        vorn::UserObjectHelper::getInstance()->findUserByUID(static_cast<int32_t>(uid), &cacheOps);
    std::string userName;
    if (!user.isNull() && !user.attributeExists(VORN_NONEXIST)) userName = user.getString(VORN_UNIXNAME, "");
    if (userName.empty()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "The user (uid=%lu) is not unix user.  Skipping this keytab file", uid);
      continue;
    }
    if (IsInInfiniteRenewalList(userName)) continue;
    const std::string path = entry.toString();
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Removing keytab file '%s' for user '%s'", path.c_str(),
             userName.c_str());
    try {
      entry.removeAll(false);
    } catch (const vorn::IOException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "IOException: %s", e.what());
    }
  }
}
