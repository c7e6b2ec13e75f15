// The log file destination: the write cache, the line prefix and the
// size-based rotation of the log file into its backups.
#include "juvo/util/include/logfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

namespace vorn {

const char* const DEFAULT_LOG_FILE = "/var/log/morvex.log";

namespace {

const int64_t MEGABYTE = 1048576;
const int64_t DEFAULT_MAX_SIZE = 512 * MEGABYTE;
const int DEFAULT_MAX_COUNT = 5;
const int DEFAULT_FLUSH_FREQUENCY = 10;
const int MAX_FLUSH_FREQUENCY = 512;
const size_t MAX_LINE = 1023;

// The host name as the prefix shows it: read once, cut at the first ".".
const std::string& prefixHostName() {
  static const std::string host = [] {
    // The host name is read into at most 64 of the 65 zeroed bytes, so the last byte stays zero
    // and ends the string even when a long name is cut without a terminator.
    char buf[65];
    std::memset(buf, 0, sizeof buf);
    if (::gethostname(buf, 64) != 0 || buf[0] == '\0') return std::string("NOHOSTNAME");
    std::string name(buf);
    std::string::size_type dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
  }();
  return host;
}

// Copied on the first call and kept, so a name set after the first prefix was built does not show
// up.
const std::string& prefixProgramName() {
  static const std::string name(logProgramName());
  return name;
}

int prefixPid() {
  static const int pid = static_cast<int>(::getpid());
  return pid;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an existing
// backup and takes part in the shift.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Megabytes to bytes without overflow: the byte count is 64-bit, so every
// value up to the largest file size is meaningful.
int64_t megabytesToBytes(const std::string& text) {
  // strtoll stops at the first character that is not a digit, so "12MB" gives 12 and text without
  // a leading number gives 0. Products that would not fit are clamped: 8796093022207 is the
  // largest count that is still multiplied.
  long long mb = std::strtoll(text.c_str(), nullptr, 10);
  if (mb > LLONG_MAX / MEGABYTE) return LLONG_MAX;
  if (mb < LLONG_MIN / MEGABYTE) return LLONG_MIN;
  return static_cast<int64_t>(mb) * MEGABYTE;
}

}  // namespace

// Returns the number of characters stored, without the terminator. snprintf reports the length it
// wanted, so a cut prefix is reported as size - 1. If the local time cannot be had, the time part
// is left empty.
size_t formatLinePrefix(char* buf, size_t size, const char* lead) {
  if (size == 0) return 0;
  time_t now = ::time(nullptr);
  struct tm tm;
  char when[64] = "";
  if (::localtime_r(&now, &tm) != nullptr) ::strftime(when, sizeof when, "%F %T %z", &tm);
  int n = std::snprintf(buf, size, "%s%s %s %s[%d]: ", lead ? lead : "", when, prefixHostName().c_str(),
                        prefixProgramName().c_str(), prefixPid());
  if (n < 0) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

// ---- LogCache --------------------------------------------------------------

LogCache::LogCache(size_t size, FILE* file)
    : m_file(file), m_start(nullptr), m_end(nullptr), m_limit(nullptr), m_size(0) {
  resize(size, file);
}

LogCache::~LogCache() {
  flush();
  std::free(m_start);
}

void LogCache::append(const char* text) {
  if (text == nullptr) return;
  if (m_start == nullptr) {
    // No buffer: the text goes straight through.
    if (m_file != nullptr) std::fputs(text, m_file);
    return;
  }
  // Fills the buffer and flushes only while text remains, so a text that fits exactly stays
  // cached. With a size of 4, three characters fit at once: "abcdefg" is written as "abc" and
  // "def", and "g" waits.
  while (*text != '\0') {
    while (*text != '\0' && m_end < m_limit) *m_end++ = *text++;
    if (*text != '\0') flush();
  }
}

// Cuts the text to 1023 characters, the same limit the uncached branch of FileLogging::write sets
// in its format. A null text becomes an empty one.
void LogCache::appendFormatted(const char* text) {
  char buf[MAX_LINE + 1];
  std::snprintf(buf, sizeof buf, "%s", text ? text : "");
  append(buf);
}

void LogCache::putChar(char c) {
  if (m_start == nullptr) {
    if (m_file != nullptr) std::fputc(c, m_file);
    return;
  }
  // append may leave the buffer exactly full, so room has to be made before the character is
  // stored.
  if (m_end >= m_limit) flush();
  *m_end++ = c;
}

void LogCache::flush() {
  if (m_start == nullptr) {
    if (m_file != nullptr) std::fflush(m_file);
    return;
  }
  if (m_file != nullptr && m_end > m_start) {
    std::fwrite(m_start, 1, static_cast<size_t>(m_end - m_start), m_file);
    std::fflush(m_file);
  }
  std::memset(m_start, 0, m_size);
  m_end = m_start;
}

// Switches the cache to another file and empties it. Text not yet written is dropped, so callers
// must flush first. With size 0 or a failed allocation there is no buffer, size() becomes 0 and
// text goes directly to the file. The file is borrowed: the cache never closes it.
void LogCache::resize(size_t size, FILE* file) {
  m_file = file;
  if (size != m_size || m_start == nullptr) {
    std::free(m_start);
    m_start = size > 0 ? static_cast<char*>(std::calloc(size, 1)) : nullptr;
    m_size = m_start != nullptr ? size : 0;
  } else {
    std::memset(m_start, 0, m_size);
  }
  m_end = m_start;
  // The last byte is kept out of use and stays zero, so the buffered text is always terminated.
  m_limit = m_start != nullptr ? m_start + m_size - 1 : nullptr;
}

// ---- FileLogging -----------------------------------------------------------

FileLogging::FileLogging()
    : m_file(nullptr),
      m_maxSize(DEFAULT_MAX_SIZE),
      m_maxCount(DEFAULT_MAX_COUNT),
      m_compress(false),
      m_flushFrequency(DEFAULT_FLUSH_FREQUENCY),
      m_lineCount(0),
      m_cache(nullptr) {}

FileLogging::FileLogging(const std::string& path) : FileLogging() { open(path); }

FileLogging::~FileLogging() {
  closeLocked();
  delete m_cache;
}

int FileLogging::open(const std::string& path) {
  Properties* props = Props();
  // The properties lock is taken before m_mutex, and is held while the settings are read. Code
  // that needs both locks must keep this order to avoid a deadlock.
  Lock guard(props->mutex());
  return open(path, *props);
}

int FileLogging::open(const std::string& path, Properties& props) {
  Lock guard(m_mutex);
  m_path = path;
  closeLocked();
  // openFileLocked clears errno first, so a zero here means that fopen gave no reason, and EIO
  // stands in. On failure the earlier settings stay in force.
  if (!openFileLocked()) return errno != 0 ? errno : EIO;
  readSettings(props);
  return 0;
}

void FileLogging::reopen(bool force) {
  Lock guard(m_mutex);
  if (m_file != nullptr) {
    if (!force) return;
    closeLocked();
  }
  // The cache still points to no file after closeLocked; resizing it to its own size only hands it
  // the new one.
  if (openFileLocked() && m_cache != nullptr) m_cache->resize(m_cache->size(), m_file);
}

void FileLogging::close() {
  Lock guard(m_mutex);
  closeLocked();
}

void FileLogging::closeLocked() {
  if (m_cache != nullptr) {
    // Flush has to come before resize, which discards the contents, and before fclose, while the
    // file can still take them.
    m_cache->flush();
    m_cache->resize(m_cache->size(), nullptr);
  }
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

// Opens m_path for appending; every open gives the file mode 0640. The mode
// is set through the open file: the path may name something else by now.
bool FileLogging::openFileLocked() {
  errno = 0;
  m_file = std::fopen(m_path.c_str(), "a");
  if (m_file == nullptr) return false;
  int rc = ::fchmod(::fileno(m_file), 0640);
  (void)rc;
  return true;
}

void FileLogging::readSettings(Properties& props) {
  std::string size = props.getProperty(PN::LOGGER_FILE_MAXSIZE);
  m_maxSize = size.empty() ? DEFAULT_MAX_SIZE : megabytesToBytes(size);

  m_maxCount = props.getInt(PN::LOGGER_FILE_MAXCOUNT, DEFAULT_MAX_COUNT);
  if (m_maxCount < 0) m_maxCount = DEFAULT_MAX_COUNT;

  m_compress = props.getBool(PN::LOGGER_FILE_ZIP_BACKUP, false);

  m_flushFrequency = props.getInt(PN::LOGGER_FILE_FLUSH_FREQUENCY, DEFAULT_FLUSH_FREQUENCY);
  if (m_flushFrequency < 0) m_flushFrequency = DEFAULT_FLUSH_FREQUENCY;
  // The cap also bounds the cache, which gets 1024 bytes per line of the frequency: 10 gives 10240
  // bytes, 512 gives 524288.
  if (m_flushFrequency > MAX_FLUSH_FREQUENCY) m_flushFrequency = MAX_FLUSH_FREQUENCY;
  m_lineCount = 0;

  // With 0 or 1 each line is flushed on its own, so a cache would gain nothing. Its text was
  // already written when open closed the old file.
  if (m_flushFrequency <= 1) {
    delete m_cache;
    m_cache = nullptr;
  } else {
    size_t bytes = static_cast<size_t>(m_flushFrequency) * 1024;
    if (m_cache != nullptr)
      m_cache->resize(bytes, m_file);
    else
      m_cache = new LogCache(bytes, m_file);
  }
}

bool FileLogging::write(const char* line) {
  Lock guard(m_mutex);
  if (m_file == nullptr) return false;
  char prefix[512];
  formatLinePrefix(prefix, sizeof prefix, "");

  bool flushDue = false;
  // With a frequency of 10, every tenth line forces a flush and a size check. Long lines can fill
  // the cache and reach the file sooner, but that does not trigger a rotation.
  if (++m_lineCount >= m_flushFrequency) {
    m_lineCount = 0;
    flushDue = true;
  }
  if (m_cache != nullptr) {
    m_cache->append(prefix);
    m_cache->appendFormatted(line);
    m_cache->putChar('\n');
    if (flushDue) {
      m_cache->flush();
      rotateLocked();
    }
  } else {
    std::fputs(prefix, m_file);
    std::fprintf(m_file, "%.1023s\n", line ? line : "");
    if (flushDue) {
      std::fflush(m_file);
      rotateLocked();
    }
  }
  return true;
}

void FileLogging::rotate() {
  Lock guard(m_mutex);
  rotateLocked();
}

void FileLogging::rotateLocked() {
  if (m_file == nullptr) return;
  struct stat st;
  // The size is that of the open file, so text still in the cache is not counted; write flushes
  // before it calls this.
  if (::fstat(::fileno(m_file), &st) != 0 || st.st_size < m_maxSize) return;

  closeLocked();
  // Another process writing the same file may have rotated it meanwhile.
  struct stat now;
  // The path is checked afresh because it may now name a new, small file made by the other
  // process. In that case nothing is shifted and the new file is simply opened.
  if (::stat(m_path.c_str(), &now) == 0 && now.st_size >= m_maxSize) {
    const std::string suffix = m_compress ? ".gz" : "";
    // Goes from the oldest backup down so that each target name is free. With a count of 5, ".5"
    // is removed, ".4" becomes ".5", and so on until ".1" becomes ".2", which frees ".1" for the
    // log file.
    for (int i = m_maxCount; i >= 1; --i) {
      std::string name = m_path + "." + std::to_string(i) + suffix;
      if (!fileExists(name)) continue;
      if (i == m_maxCount)
        ::remove(name.c_str());
      else
        ::rename(name.c_str(), (m_path + "." + std::to_string(i + 1) + suffix).c_str());
    }
    if (m_maxCount > 0) {
      if (m_compress) {
        // A failed compression keeps the log file: its lines are then not lost.
        if (GzipFile(m_path.c_str(), (m_path + ".1.gz").c_str())) ::remove(m_path.c_str());
      } else {
        ::rename(m_path.c_str(), (m_path + ".1").c_str());
      }
    }
  }
  // If this open fails, m_file stays null and write returns false until a later open or reopen
  // succeeds.
  if (openFileLocked() && m_cache != nullptr) m_cache->resize(m_cache->size(), m_file);
}

bool FileLogging::isOpen() {
  Lock guard(m_mutex);
  return m_file != nullptr;
}

// The copy is made under the lock, since open can replace m_path from another thread.
std::string FileLogging::path() {
  Lock guard(m_mutex);
  return m_path;
}

int64_t FileLogging::maxSize() {
  Lock guard(m_mutex);
  return m_maxSize;
}

int FileLogging::maxCount() {
  Lock guard(m_mutex);
  return m_maxCount;
}

bool FileLogging::compress() {
  Lock guard(m_mutex);
  return m_compress;
}

int FileLogging::flushFrequency() {
  Lock guard(m_mutex);
  return m_flushFrequency;
}

bool FileLogging::hasCache() {
  Lock guard(m_mutex);
  return m_cache != nullptr;
}

FileLogging& theFileLogging() {
  // Never destroyed, so that lines logged by other units' exit-time
  // destructors still find it; the closer below flushes it at exit.
  static FileLogging* const instance = new FileLogging();
  return *instance;
}

namespace {

struct FileLoggingCloser {
  FileLoggingCloser() { theFileLogging(); }
  // After this close, write returns false unless the file is opened again.
  ~FileLoggingCloser() { theFileLogging().close(); }
};

FileLoggingCloser g_fileLoggingCloser;

}  // namespace

}  // namespace vorn
