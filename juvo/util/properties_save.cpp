// Writing the configuration store back into its file, line by line, under a
// lock file shared with other processes, through a temporary file and a rename.
#include "juvo/util/include/properties.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "util.properties";
const int LOCK_ATTEMPTS = 100;
const time_t STALE_LOCK_SECONDS = 60;

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

// One property as the save sees it: the key as the store spells it, its
// final value, and its intermediate value when the store has one.
struct SaveEntry {
  std::string key;
  std::string value;
  bool hasInter = false;
  std::string inter;
};
typedef std::map<std::string, SaveEntry, StringCaseLessThan> SaveView;

// The physical lines of text (a final piece without a line feed included).
std::vector<std::string> physicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The line that stands for a property when it is written.
std::string currentLine(const SaveEntry& entry) {
  if (entry.hasInter) return Properties::escapeValue(entry.key, true) + ": " + entry.inter;
  std::string line;
  Properties::putPropertyToLine(line, entry.key, entry.value, true);
  return line;
}

// Writes to the temporary file and remembers the first failure.
class SaveWriter {
 public:
  SaveWriter(std::ofstream& out, const std::string& path) : m_out(out), m_path(path) {}
  bool ok() const { return !m_failed; }

  void copy(const std::vector<std::string>& lines) {
    for (const auto& l : lines) put(l);
  }
  void commentOut(const std::vector<std::string>& lines) {
    for (const auto& l : lines) put("# " + l);
  }
  void put(const std::string& line) {
    if (m_failed) return;
    m_out << line << '\n';
    check();
  }
  // After the stream was closed: a failure that only the final flush found.
  void check() {
    if (m_failed || !m_out.fail()) return;
    m_failed = true;
    int err = errno;
    VORN_LOG(logger(), Logger::DEBUG, "Cannot write file %s: %s", m_path.c_str(), ErrnoText(err).c_str());
  }

 private:
  std::ofstream& m_out;
  const std::string& m_path;
  bool m_failed = false;
};

// Removes the lock file however the save ends, exactly once.
class LockFileHolder {
 public:
  LockFileHolder(const std::string& path, int fd) : m_path(path), m_fd(fd) {}
  ~LockFileHolder() {
    if (m_fd >= 0) Properties::releaseLockFile(m_path, m_fd);
  }
  // The release at the end of a successful save, with its report.
  void release() {
    VORN_LOG(logger(), Logger::DEBUG, "Remove lock file %s", m_path.c_str());
    int fd = m_fd;
    m_fd = -1;
    if (Properties::releaseLockFile(m_path, fd) != 0)
      VORN_LOG(logger(), Logger::DEBUG, "Unable to remove lock file %s", m_path.c_str());
  }
  LockFileHolder(const LockFileHolder&) = delete;
  LockFileHolder& operator=(const LockFileHolder&) = delete;

 private:
  const std::string m_path;
  int m_fd;
};

}  // namespace

bool Properties::putPropertyToLine(std::string& line, const std::string& key, const std::string& value,
                                   bool escapeDollar) {
  line = escapeValue(key, escapeDollar) + ": " + escapeValue(value, escapeDollar);
  return true;
}

bool Properties::putPropertyToLine(std::string& line, const std::string& key, const ValueList& list,
                                   bool escapeDollar) {
  line = escapeValue(key, escapeDollar) + ": " + valueListToString(list, true, escapeDollar, ' ');
  return true;
}

int Properties::createLockFile(const std::string& lockPath) {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    int fd = ::open(lockPath.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0200);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
    struct stat st;
    if (::stat(lockPath.c_str(), &st) != 0) {
      // The holder released it between the two calls: try again.
      if (errno == ENOENT) continue;
      return -1;
    }
    if (st.st_atime < ::time(nullptr) - STALE_LOCK_SECONDS) {
      // Left behind by a writer that did not finish: take it over.
      if (::unlink(lockPath.c_str()) != 0 && errno != ENOENT) return -1;
      continue;
    }
    struct timespec pause = {0, 10000000L};
    ::nanosleep(&pause, nullptr);
  }
  return -1;
}

int Properties::releaseLockFile(const std::string& lockPath, int fd) {
  if (::close(fd) != 0) return -1;
  return ::unlink(lockPath.c_str()) == 0 ? 0 : -1;
}

int Properties::saveProperty(const std::string& path) {
  Lock lock(m_propProtect);
  LoggerPtr log = logger();

  if (!m_loaded) {
    // The store does not describe the file: every line of it would look
    // like a removed property and be commented out.
    VORN_LOG(log, Logger::ERROR, "Configuration was not loaded, not saving config file %s", path.c_str());
    return -1;
  }

  const std::string lockPath = path + ".lock";
  const std::string tempPath = path + ".new";
  VORN_LOG(log, Logger::DEBUG, "Create lock file %s", lockPath.c_str());
  int lockFd = createLockFile(lockPath);
  if (lockFd < 0) {
    VORN_LOG_SYSERR(log, Logger::ERROR, errno, "Unable to create lock file %s", lockPath.c_str());
    return -1;
  }
  LockFileHolder lockFile(lockPath, lockFd);

  std::string old;
  {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in.is_open()) {
      VORN_LOG(log, Logger::ERROR, "Unable to open config file %s", path.c_str());
      return -1;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    old = whole.str();
  }
  std::ofstream out(tempPath.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) {
    VORN_LOG(log, Logger::ERROR, "Unable to open temporary config file %s", tempPath.c_str());
    return -1;
  }

  const PropertyMap& base = *this;
  std::string line;
  std::string scratch;
  std::string key;
  std::string value;

  // The properties to write. Normally the store as it is; when the store was
  // loaded from this file, the file as it is now with this store's own
  // changes since that load laid over it, so that what another process
  // saved in between is not undone.
  SaveView view;
  if (path == m_loadedPath) {
    std::istringstream current(old);
    while (getLine(current, line, scratch, true)) {
      if (!getPropertyFromLine(line, key, value)) continue;
      if (m_expand) value = expandEnvVariables(value);
      SaveEntry& entry = view[key];
      if (entry.key.empty()) entry.key = key;
      entry.value = value;
      entry.hasInter = true;
      entry.inter = value;
    }
    for (const auto& kv : base) {
      auto inter = m_stringInterValues.find(kv.first);
      const bool hasInter = inter != m_stringInterValues.end();
      auto was = m_loadedValues.find(kv.first);
      auto wasInter = m_loadedInterValues.find(kv.first);
      const bool hadInter = wasInter != m_loadedInterValues.end();
      if (was != m_loadedValues.end() && was->second == kv.second && hasInter == hadInter &&
          (!hasInter || inter->second == wasInter->second))
        continue;  // not changed here: the file's text stands
      SaveEntry& entry = view[kv.first];
      entry.key = kv.first;
      entry.value = kv.second;
      entry.hasInter = hasInter;
      entry.inter = hasInter ? inter->second : std::string();
    }
    for (const auto& kv : m_loadedValues)
      if (base.find(kv.first) == base.end()) view.erase(kv.first);  // removed here
  } else {
    for (const auto& kv : base) {
      SaveEntry& entry = view[kv.first];
      entry.key = kv.first;
      entry.value = kv.second;
      auto inter = m_stringInterValues.find(kv.first);
      entry.hasInter = inter != m_stringInterValues.end();
      if (entry.hasInter) entry.inter = inter->second;
    }
  }

  // Times each key has been written, keys compared with case.
  std::map<std::string, int> written;
  for (const auto& kv : view) written[kv.second.key] = 0;

  SaveWriter writer(out, tempPath);
  std::istringstream in(old);
  bool lastEmpty = false;
  for (;;) {
    const size_t start = static_cast<size_t>(in.tellg());
    if (!getLine(in, line, scratch, false)) break;
    const size_t end = in.eof() ? old.size() : static_cast<size_t>(in.tellg());
    const std::vector<std::string> lines = physicalLines(old.substr(start, end - start));

    if (line.empty()) {
      if (!lastEmpty) writer.copy(lines);
      lastEmpty = true;
    } else {
      lastEmpty = false;
      const bool comment = line[0] == '#' || line[0] == '!';
      const std::string stripped = comment ? line.substr(std::min(line.find_first_not_of("#!"), line.size())) : line;
      if (!getPropertyFromLine(stripped, key, value)) {
        writer.copy(lines);
      } else if (comment && key.find('.') == std::string::npos && !keyFollowedBySeparator(stripped)) {
        writer.copy(lines);  // an ordinary comment
      } else {
        if (m_expand) value = expandEnvVariables(value);
        auto entry = view.find(key);
        if (entry == view.end() || written[key] != 0) {
          // Removed from the store, or a later duplicate of a written key.
          if (comment)
            writer.copy(lines);
          else
            writer.commentOut(lines);
        } else {
          ++written[key];
          if (!comment && entry->second.hasInter && entry->second.inter == value)
            writer.copy(lines);
          else
            writer.put(currentLine(entry->second));
        }
      }
    }
    if (!writer.ok() || in.eof()) break;
  }

  if (writer.ok()) {
    for (const auto& kv : view)
      if (written[kv.second.key] == 0) writer.put(currentLine(kv.second));
  }
  out.close();
  writer.check();
  if (!writer.ok()) {
    VORN_LOG(log, Logger::INFO, "Failed to write config file %s", tempPath.c_str());
    return -1;
  }

  if (renameFile(tempPath, path) != 0) {
    VORN_LOG(log, Logger::INFO, "Unable to save property to config file %s", path.c_str());
    return -1;
  }
  // This store's changes are in the file now: its values as they stand are
  // what the next save tells its later changes apart from, so that it keeps
  // what others write to the file meanwhile.
  if (path == m_loadedPath) {
    m_loadedValues = base;
    m_loadedInterValues = m_stringInterValues;
  }
  if (::chmod(path.c_str(), 0644) != 0) {
    int err = errno;
    VORN_LOG(log, Logger::DEBUG, "Unable to change file permission for config file %s: %s", path.c_str(),
             ErrnoText(err).c_str());
  }
  lockFile.release();
  m_changed = false;
  return 0;
}

}  // namespace vorn
