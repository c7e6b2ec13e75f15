// The settings store: one small value per file "voru." + name in the data
// directory, cached per process, written through a temporary file and a
// rename; and the snapshots and bulk copies of such files.
#include "juvo/util/include/setting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include "juvo/util/include/env.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/secure_open.h"
#include "juvo/util/include/strutil.h"

const char* const SETTING_MACHINE_SITE = "site";
const char* const SETTING_SUBNET_SITE = "subnetsite";
const char* const SETTING_NEXT_CLOSEST_SITE = "nextclosestsite";
const char* const SETTING_DOMAIN_NAME = "domain";
const char* const SETTING_HOST_NAME = "host";
const char* const SETTING_PREW2K_HOST_NAME = "prew2k.host";
const char* const SETTING_PASSWORD_CHANGE_TIMESTAMP = "password.change.timestamp";
const char* const SETTING_ZONE_GUID = "zone";
const char* const SETTING_ZONE_REALNAME = "zonename";
const char* const SETTING_DOMAIN_CONTROLLER = "domaincontroller";
const char* const SETTING_SCHEMA = "schema";
const char* const SETTING_NIS_DOMAIN = "sfudomain";
const char* const SETTING_PREFERRED_ENCTYPE = "preferred.enctype";
const char* const SETTING_DES_SALT = "des.salt";
const char* const SETTING_GLOBAL_CATALOG = "globalcatalog";
const char* const SETTING_FOREST_NAME = "forest";
const char* const SETTING_HOSTSID = "hostsid";
const char* const SETTING_CACHE_EXPIRED = "cache.expired";
const char* const SETTING_LOCAL_ACCT_EXPIRED = "local.account.expired";
const char* const SETTING_TRUSTS = "trusts";
const char* const SETTING_CLOUD_CONNECTORS = "cloud.connectors";
const char* const SETTING_ALTUPN = "altupn";
const char* const SETTING_ZONE_HIERARCHY = "zonehier";

const vorn::SettingAccess SETTING_DEFAULT = vorn::SETTING_PRIVATE;

namespace {

using vorn::Logger;
using vorn::LoggerPtr;

const char* const LOGGER_NAME = "util.settings";
const char* const USER_DATA_DIR = "/tmp/";
const char* const JOIN_IN_PROGRESS_MARKER = "/var/morvex//ZAV_NESTREL_IN_PROGRESS";
const char* const FILE_PREFIX = "voru.";
const char* const PROPERTY_PREFIX = "voru.";
const char* const DC_PREFIX = "dc.";
const char* const TEMP_MARKER = ".VORU.TEMP";
const char* const AUTO_ZONE_GUID = "00112233445566778899aabbccddeeff";
const size_t MAX_SETTING_SIZE = 1024;
// A temporary file younger than this may still be in the hands of the
// process that is writing it (a write takes far less); older ones are left
// over from a process that died between creating and renaming it.
const time_t STALE_TEMP_FILE_AGE = 3600;
LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// The data directory of the root's settings, "/var/morvex/": the
// environment's data root.
std::string rootDataDir() { return vorn::Env::current().dataRoot(); }

// The process-wide state of the store. Built on first use and never
// destroyed, so that settings read from static initialisers or exit
// handlers find it alive.
struct SettingsState {
  vorn::Mutex mutex;  // recursive
  std::map<std::string, vorn::Setting> cache GUARDED_BY(mutex);
  std::list<std::string> pending GUARDED_BY(mutex);
  std::string dataDir GUARDED_BY(mutex) = rootDataDir();
  bool firstFlush GUARDED_BY(mutex) = true;
};

SettingsState& state() {
  static SettingsState* s = new SettingsState;
  return *s;
}

// Removes a temporary file unless it was renamed into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(const std::string& path) : m_path(path), m_armed(true) {}
  ~TempFileGuard() {
    if (m_armed) ::unlink(m_path.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void release() { m_armed = false; }

 private:
  std::string m_path;
  bool m_armed;
};

bool isDCName(const std::string& name) { return vorn::startsWith(name, DC_PREFIX, false, false); }

// The directory argument of the file operations: empty means the data
// directory; the result always ends in "/".
std::string settingDirectory(SettingsState& s, const std::string& directory) REQUIRES(s.mutex) {
  std::string dir = directory.empty() ? s.dataDir : directory;
  if (dir == "/" || dir.empty() || dir[dir.size() - 1] != '/') dir += '/';
  return dir;
}

bool filesDisabled() { return vorn::Props()->getBool(vorn::PN::DISABLE_VORU_FILES, false); }

// A non-root process keeps its own settings in "/tmp/".
void switchToUserDataDir(SettingsState& s) REQUIRES(s.mutex) {
  if (::geteuid() != 0 && s.dataDir == rootDataDir()) {
    s.dataDir = USER_DATA_DIR;
    VORN_LOG(logger(), Logger::DEBUG, "user data dir changed to %s", s.dataDir.c_str());
  }
}

// Opens a setting file in a directory every local user can write to: it
// must pass the trust checks of the trusted opening (regular file, no
// symbolic link, the file the path names, one link, not world-writable),
// and be owned by the caller or a system account. Returns the holder of the
// descriptor, or an empty holder with *code set to the trusted opening's
// result code.
vorn::FdHolder openPlantableSetting(const std::string& path, int* code) {
  vorn::FdHolder fd(SecureOpen(path.c_str(), O_RDONLY, 0, SECURE_RELAX_OWNER, code));
  if (fd.get() < 0) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    *code = SECURE_OPEN_OTHER;
    return vorn::FdHolder();
  }
  if (st.st_uid != ::geteuid() && !vorn::isRootUid(st.st_uid)) {
    *code = SECURE_OPEN_NOT_ROOT;
    return vorn::FdHolder();
  }
  return fd;
}

// Opens path for reading, under the trust checks when dir can be planted in.
// With missing not null, a file that does not exist sets *missing and gives
// an empty holder instead of the IOException.
vorn::FdHolder openSettingForReading(const std::string& dir, const std::string& path, bool* missing) {
  if (dir != USER_DATA_DIR) {
    vorn::FdHolder fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      int err = errno;
      if (missing != nullptr && err == ENOENT) {
        *missing = true;
        return fd;
      }
      VORN_THROW(vorn::IOException, err, "Cannot open file %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
    return fd;
  }
  int code = SECURE_OPEN_OTHER;
  vorn::FdHolder fd = openPlantableSetting(path, &code);
  if (fd.get() >= 0) return fd;
  if (code == SECURE_OPEN_MISSING && missing != nullptr) {
    *missing = true;
    return fd;
  }
  if (code == SECURE_OPEN_MISSING) {
    // A missing file reads as it does anywhere else.
    VORN_THROW(vorn::IOException, ENOENT, "Cannot open file %s: %s", path.c_str(), ErrnoText(ENOENT).c_str());
  }
  VORN_LOG(logger(), Logger::DEBUG, "refusing untrusted setting file %s (%d)", path.c_str(), code);
  throw vorn::FileSecurityException(vorn::sourceUnit(__FILE__), __LINE__, path, code);
}

bool isControlCharacter(unsigned char c) { return (c < 0x20 || c == 0x7f) && c != '\n'; }

// Where a caller takes a missing setting as an answer: the place for
// loadSettingAt's missing flag, or null (the IOException) while exceptions
// write debug lines, so that the debug log reads the same either way.
// Missing settings are the common answer on a host that is not joined, and
// such callers ask for them on every operation.
bool* missingFlagUnlessLogged(bool* missing) { return vorn::exceptionsAreLogged() ? nullptr : missing; }

}  // namespace

namespace vorn {

namespace {

// readSettingFile; with missing not null, a file that does not exist sets
// *missing and gives the empty text instead of the IOException.
std::string readSettingAt(const std::string& name, const std::string& directory, bool* missing);

// loadSetting, with missing as in readSettingAt; a missing setting is not
// cached.
std::string loadSettingAt(const std::string& name, bool fileOnly, bool useRootDir, bool* missing) {
  if (!fileOnly) {
    std::string override = Props()->getProperty(PROPERTY_PREFIX + name);
    if (!override.empty()) return override;
    if (filesDisabled())
      VORN_THROW(vorn::IOException, -1,
                 "No property found for %s and file I/O disabled in properties file", name.c_str());
  }
  SettingsState& s = state();
  Lock lock(s.mutex);
  switchToUserDataDir(s);
  auto cached = s.cache.find(name);
  if (cached != s.cache.end()) return cached->second.value;

  std::string dir;
  if (isDCName(name))
    dir = useRootDir ? rootDataDir() : s.dataDir;
  else
    dir = s.dataDir == USER_DATA_DIR ? rootDataDir() : s.dataDir;
  std::string value = readSettingAt(name, dir, missing);
  if (missing != nullptr && *missing) return value;
  s.cache[name] = Setting{value, SETTING_PRIVATE};
  return value;
}

}  // namespace

std::string loadSetting(const std::string& name, bool fileOnly, bool useRootDir) {
  return loadSettingAt(name, fileOnly, useRootDir, nullptr);
}

std::string loadSettingWithDefault(const std::string& name, const std::string& def, bool useRootDir) {
  try {
    bool missing = false;
    std::string value = loadSettingAt(name, false, useRootDir, missingFlagUnlessLogged(&missing));
    return missing ? def : value;
  } catch (const VORNException&) {
    return def;
  }
}

std::string loadSettingFromFile(const std::string& name) { return loadSetting(name, true, false); }

std::string readSettingFile(const std::string& name, const std::string& directory) {
  return readSettingAt(name, directory, nullptr);
}

namespace {

std::string readSettingAt(const std::string& name, const std::string& directory, bool* missing) {
  SettingsState& s = state();
  Lock lock(s.mutex);
  std::string dir = settingDirectory(s, directory);
  std::string path = dir + FILE_PREFIX + name;

  FdHolder fd = openSettingForReading(dir, path, missing);
  if (fd.get() < 0) return std::string();
  // The size of the file that was opened: a writer may rename a new file
  // into place at any moment, and that one's size says nothing about this one.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, err, "Cannot stat file to %s: %s", path.c_str(), ErrnoText(err).c_str());
  }
  checkSettingSize("Read", name, static_cast<size_t>(st.st_size));

  size_t size = static_cast<size_t>(st.st_size);
  std::string content(size, '\0');
  ssize_t n = ::read(fd.get(), size ? &content[0] : nullptr, size);
  if (n < 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, err, "Cannot read file %s: %s", path.c_str(), ErrnoText(err).c_str());
  }
  if (static_cast<size_t>(n) < size)
    VORN_THROW(vorn::IOException, -1, "Cannot read all data in file %s", path.c_str());
  for (char c : content)
    if (isControlCharacter(static_cast<unsigned char>(c)))
      VORN_THROW(vorn::BadDataException, -1, "Control character is disallowed in %s file.", path.c_str());
  return trim(content);
}

}  // namespace

void checkSettingSize(const std::string& operation, const std::string& name, size_t size) {
  if (name == SETTING_TRUSTS || name == SETTING_CLOUD_CONNECTORS || name == SETTING_ALTUPN) return;
  if (isDCName(name) || size <= MAX_SETTING_SIZE) return;
  VORN_THROW(vorn::IOException, -1, "%s voru.%s: size(%d) exceeds maximum (%d)", operation.c_str(),
             name.c_str(), static_cast<int>(size), static_cast<int>(MAX_SETTING_SIZE));
}

void saveSetting(const std::string& name, const std::string& value, SettingAccess access,
                 bool queueOnFailure, bool force) {
  bool disabled = filesDisabled();
  if (disabled) Props()->setProperty(PROPERTY_PREFIX + name, value);

  SettingsState& s = state();
  Lock lock(s.mutex);
  if (!value.empty() && !force) {
    std::string current;
    try {
      current = loadSettingFromFile(name);
    } catch (const VORNException&) {
      current.clear();
    }
    if (trim(current) == trim(value)) return;
  }

  s.cache[name] = Setting{value, access};
  VORN_LOG(logger(), Logger::DEBUG, "Setting %s to %s\n", name.c_str(), value.c_str());
  if (disabled) return;

  if (::geteuid() != 0) {
    if (!isDCName(name)) {
      VORN_LOG(logger(), Logger::DEBUG, "reject writting %s/voru.%s as normal user", s.dataDir.c_str(),
               name.c_str());
      return;
    }
    switchToUserDataDir(s);
  }

  try {
    writeSettingFile(name, value, access, s.dataDir);
  } catch (const vorn::IOException&) {
    if (!queueOnFailure || s.dataDir != rootDataDir()) throw;
    if (std::find(s.pending.begin(), s.pending.end(), name) == s.pending.end()) s.pending.push_back(name);
    return;
  }
  flushPendingSettings();
}

int flushPendingSettings() {
  SettingsState& s = state();
  Lock lock(s.mutex);
  if (s.firstFlush) {
    s.firstFlush = false;
    removeStaleTempFiles(s.dataDir);
  }
  if (!s.pending.empty() && s.dataDir == rootDataDir()) {
    auto it = s.pending.begin();
    try {
      for (; it != s.pending.end(); ++it) {
        auto cached = s.cache.find(*it);
        if (cached == s.cache.end()) continue;
        writeSettingFile(*it, cached->second.value, cached->second.access, s.dataDir);
      }
      s.pending.clear();
    } catch (const std::exception&) {
      // The failing name and the ones after it wait for the next flush.
      s.pending.erase(s.pending.begin(), it);
    }
    removeStaleTempFiles(s.dataDir);
  }
  return static_cast<int>(s.pending.size());
}

void removeStaleTempFiles(const std::string& directory) {
  DirHolder dir(openDirectory(directory));
  time_t now = ::time(nullptr);
  while (struct dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (!containsIgnoreCase(name, TEMP_MARKER)) continue;
    std::string path = directory + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      int err = errno;
      if (err == ENOENT) continue;  // renamed into place or removed meanwhile
      VORN_THROW(vorn::NotFoundException, -1, "Cannot stat %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (now - st.st_mtime < STALE_TEMP_FILE_AGE) continue;  // may still be being written
    VORN_LOG(logger(), Logger::DEBUG, "remove stale temporary file %s", path.c_str());
    ::unlink(path.c_str());  // gone already is as good as removed
  }
}

bool isJoined() {
  try {
    if (Path(JOIN_IN_PROGRESS_MARKER).exists()) return false;
    // A missing setting reads as empty: not joined.
    bool missing = false;
    bool* flag = missingFlagUnlessLogged(&missing);
    if (loadSettingAt(SETTING_DOMAIN_NAME, false, false, flag).empty()) return false;
    return !loadSettingAt(SETTING_HOST_NAME, false, false, flag).empty();
  } catch (const VORNException&) {
    return false;
  }
}

void checkZoneKeySets() {
  std::string zoneName = loadSettingWithDefault(SETTING_ZONE_REALNAME, "", false);
  std::string schema = loadSettingWithDefault(SETTING_SCHEMA, "", false);
  std::string zone = loadSettingWithDefault(SETTING_ZONE_GUID, "", false);
  std::string host = loadSettingWithDefault(SETTING_HOST_NAME, "", false);
  if (host.empty()) VORN_THROW(vorn::IOException, 1, "Cannot find key sets of host.");
  if (schema.empty()) VORN_THROW(vorn::IOException, 1, "Cannot find key sets of zone schema.");
  if (schema == "NULL_AUTO") {
    if (zone != AUTO_ZONE_GUID) VORN_THROW(vorn::IOException, 1, "Incorrect key sets of zone guid for auto zone.");
  } else if (schema != "NULL") {
    if (zoneName.empty() || zone.empty())
      VORN_THROW(vorn::IOException, 1, "Cannot find key sets of zone name or zone guid.");
  }
}

std::string getDataDir() {
  SettingsState& s = state();
  Lock lock(s.mutex);
  return s.dataDir;
}

void clearSettingsCache() {
  SettingsState& s = state();
  Lock lock(s.mutex);
  s.cache.clear();
}

bool settingFileExists(const std::string& name) {
  struct stat st;
  return ::stat((getDataDir() + FILE_PREFIX + name).c_str(), &st) == 0;
}

time_t getSettingFileTime(const std::string& name) {
  struct stat st;
  if (::stat((getDataDir() + FILE_PREFIX + name).c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

void removeDataDir() {
  SettingsState& s = state();
  Lock lock(s.mutex);
  Path(s.dataDir).removeAll(true);
}

}  // namespace vorn

void writeSettingFile(const std::string& name, const std::string& value, vorn::SettingAccess access,
                      const std::string& directory) {
  using namespace vorn;
  SettingsState& s = state();
  Lock lock(s.mutex);
  std::string trimmed = trim(value);
  std::string dir = settingDirectory(s, directory);
  std::string path = dir + FILE_PREFIX + name;
  createDataDir();

  if (trimmed.empty()) {
    ::unlink(path.c_str());
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "begin: write %s", path.c_str());
    checkSettingSize("Write", name, trimmed.size());
    std::string temp = path + TEMP_MARKER + ".XXXXXX";
    int rawFd = createUniqueFile(temp);
    if (rawFd < 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot open file %s: %s", temp.c_str(), ErrnoText(err).c_str());
    }
    FdHolder fd(rawFd);
    TempFileGuard guard(temp);
    ssize_t n = ::write(fd.get(), trimmed.data(), trimmed.size());
    if (n < 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot write file %s: %s", temp.c_str(), ErrnoText(err).c_str());
    }
    if (static_cast<size_t>(n) < trimmed.size())
      VORN_THROW(vorn::IOException, -1, "Cannot write all data to file %s", temp.c_str());
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot rename file to %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
    guard.release();
    mode_t mode = access == SETTING_PUBLIC ? 0644 : 0600;
    if (::chmod(path.c_str(), mode) != 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot chmod file %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
    VORN_LOG(logger(), Logger::DEBUG, "done: finish writing %s successfully", path.c_str());
  }

  if (::geteuid() == 0 && dir == rootDataDir() && isDCName(name)) {
    // A non-root process may have left its own copy of this DC setting.
    std::string userCopy = std::string("/tmp") + "/" + FILE_PREFIX + name;
    VORN_LOG(logger(), Logger::DEBUG, "post: unlink %s if exists", userCopy.c_str());
    ::unlink(userCopy.c_str());
  }
}

void chgDataDir(const std::string& directory) {
  using namespace vorn;
  SettingsState& s = state();
  Lock lock(s.mutex);
  if (!s.cache.empty()) {
    VORN_LOG(logger(), Logger::WARN,
             "Settings Map already been created, cannot change root of data directory.");
    VORN_THROW(vorn::AlreadyException, -1, "change data dir");
  }
  VORN_LOG(logger(), Logger::INFO, "Change Root of Data directory to %s.", directory.c_str());
  s.dataDir = directory;
}

void createDataDir() {
  using namespace vorn;
  SettingsState& s = state();
  VORN_LOG(logger(), Logger::DEBUG, "data dir %s", getDataDir().c_str());
  char tempDir[256];
  if (GetOlvantiTempDirForEuid(tempDir, sizeof tempDir) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, err, "Failed to create temp directory.: %s", ErrnoText(err).c_str());
  }
  std::string precreate = std::string(tempDir) + "/precreate/";

  Lock lock(s.mutex);
  Path data(s.dataDir);
  if (startsWith(s.dataDir, precreate, true, false)) {
    mode_t mode = ::geteuid() == 0 ? 0755 : 01777;
    Path pre(precreate);
    if (pre.exists()) {
      if (::chmod(precreate.c_str(), mode) != 0) {
        int err = errno;
        VORN_THROW(vorn::IOException, -1, "chmod: %s", ErrnoText(err).c_str());
      }
    } else {
      pre.createDirectories(mode);
    }
    if (data.exists()) data.removeAll(true);
    VORN_LOG(logger(), Logger::DEBUG, "re-create root data dir %s", s.dataDir.c_str());
    data.createDirectories(0755);
  } else if (!data.exists()) {
    VORN_LOG(logger(), Logger::DEBUG,
             ::geteuid() != 0 ? "create user data dir %s" : "create root data dir %s", s.dataDir.c_str());
    data.createDirectories(0755);
  }
}

// ---- Snapshots and bulk copies -------------------------------------------------

namespace vorn {

namespace {

// The entry names of a directory in directory order, "." and ".." excluded.
std::list<std::string> listDirectory(const std::string& directory) {
  DirHolder dir(openDirectory(directory));
  std::list<std::string> names;
  while (struct dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.push_back(entry->d_name);
  }
  return names;
}

void copyOneFile(const std::string& target, const std::string& source, const std::string& fileName) {
  int mode = 0;
  std::string content = readFile(source + "/" + fileName, &mode);
  writeFile(target + "/" + fileName, content, &mode);
}

}  // namespace

VOruSnapshot::VOruSnapshot(const std::string& dir)
    : defaultDirectory(dir.empty() ? getDataDir() : dir) {}

bool VOruSnapshot::isSettingFile(const std::string& fileName) {
  return startsWith(fileName, "voru.", false, false);
}

bool VOruSnapshot::isDCSettingFile(const std::string& fileName) {
  return startsWith(fileName, "voru.dc.", false, false);
}

std::string VOruSnapshot::dirOrDefault(const std::string& directory) const {
  return directory.empty() ? defaultDirectory : directory;
}

void VOruSnapshot::capture(const std::string& directory) {
  std::string dir = dirOrDefault(directory);
  for (const auto& name : listDirectory(dir)) {
    if (!isSettingFile(name)) continue;
    VOruDataPtr data = boost::make_shared<VOruData>();
    data->mode = 0;
    data->content = readFile(dir + "/" + name, &data->mode);
    files[name] = data;
  }
}

void VOruSnapshot::restore(const std::string& directory) {
  std::string dir = dirOrDefault(directory);
  for (const auto& name : listDirectory(dir))
    if (isSettingFile(name) && files.find(name) == files.end()) ::unlink((dir + "/" + name).c_str());
  for (const auto& entry : files) writeFile(dir + "/" + entry.first, entry.second->content, &entry.second->mode);
  files.clear();
}

void VOruSnapshot::removeSettingFiles(const std::string& directory) {
  std::string dir = dirOrDefault(directory);
  std::list<std::string> names = listDirectory(dir);
  clearSettingsCache();
  for (const auto& name : names)
    if (isSettingFile(name)) ::unlink((dir + "/" + name).c_str());
}

void VOruSnapshot::copyMatching(const std::string& target, const std::string& source,
                                bool (*test)(const std::string&)) {
  std::string to = dirOrDefault(target);
  std::string from = dirOrDefault(source);
  for (const auto& name : listDirectory(from))
    if (test(name)) copyOneFile(to, from, name);
}

void VOruSnapshot::copySettingFiles(const std::string& target, const std::string& source) {
  copyMatching(target, source, &VOruSnapshot::isSettingFile);
}

void VOruSnapshot::copyDCSettingFiles(const std::string& target, const std::string& source) {
  copyMatching(target, source, &VOruSnapshot::isDCSettingFile);
}

void VOruSnapshot::copySettingFile(const std::string& target, const std::string& source,
                                   const std::string& name) {
  std::string to = dirOrDefault(target);
  std::string from = dirOrDefault(source);
  std::string fileName = FILE_PREFIX + name;
  if (::access((from + "/" + fileName).c_str(), F_OK) != 0) return;
  copyOneFile(to, from, fileName);
}

}  // namespace vorn
