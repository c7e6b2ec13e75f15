// The log file destination of the loggers: "/var/log/morvex.log" (or a file
// the configuration names), written through an optional memory cache, each
// line prefixed with time, host, program and process id, and rotated by size
// into numbered, optionally gzip-compressed backups.
#ifndef JUVO_UTIL_INCLUDE_LOGFILE_H_
#define JUVO_UTIL_INCLUDE_LOGFILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class Properties;

// The file used for the destination value "file".
extern const char* const DEFAULT_LOG_FILE;  // "/var/log/morvex.log"

// The process's short program name, as it appears in syslog identities, log
// file prefixes and the per-program configuration keys.
const char* logProgramName();

// Writes "<lead><local time %F %T %z> <host> <program>[<pid>]: " into buf
// (at most size - 1 characters, terminated) and returns its length. The host
// name is read once per process and cut at its first ".".
size_t formatLinePrefix(char* buf, size_t size, const char* lead);

// A memory buffer in front of an open log file: text is collected and
// written out in one piece on flush (or when the buffer fills).
class LogCache {
 public:
  // A zeroed buffer of size bytes (none for size 0) writing to file (not owned).
  explicit LogCache(size_t size, FILE* file = nullptr);
  // Flushes, then frees the buffer.
  virtual ~LogCache();
  LogCache(const LogCache&) = delete;
  LogCache& operator=(const LogCache&) = delete;

  // Copies text in; a full buffer is flushed and the copy continues.
  void append(const char* text);
  // As append, of at most the first 1023 characters of text.
  void appendFormatted(const char* text);
  // Flushes first when the buffer is full, then stores c.
  void putChar(char c);
  // Writes the buffered data to the file and flushes the file (without a
  // file the data is discarded); the buffer starts again empty.
  void flush();
  // A new buffer of size bytes writing to file; buffered data is dropped, so
  // the caller flushes first.
  void resize(size_t size, FILE* file = nullptr);

  size_t size() const { return m_size; }
  size_t used() const { return static_cast<size_t>(m_end - m_start); }
  FILE* file() const { return m_file; }

 private:
  FILE* m_file;     // not owned
  char* m_start;    // buffer start (null without a buffer)
  char* m_end;      // end of the buffered data
  char* m_limit;    // one byte before the end of the buffer
  size_t m_size;
};

// The process's log file. Every operation takes its mutex, which ranks after
// the writer mutex of the line writer.
class FileLogging {
 public:
  FileLogging();
  // Stores path and opens it (settings from the process's configuration store).
  explicit FileLogging(const std::string& path);
  // Closes the file (flushing the cache) and releases the cache.
  virtual ~FileLogging();
  FileLogging(const FileLogging&) = delete;
  FileLogging& operator=(const FileLogging&) = delete;

  // Closes the current file and opens path for appending (mode 0640), then
  // reads the file settings from props. Returns 0 or the errno of the
  // failed open (no file is kept open then).
  int open(const std::string& path, Properties& props);
  int open(const std::string& path);
  // Opens the file when none is open; with force, closes an open file and
  // opens it again.
  void reopen(bool force);
  // Flushes the cache and closes the file.
  void close();
  // Writes one prefixed line (the line cut at 1023 characters) and, every
  // flush-frequency lines, flushes and rotates. False when no file is open.
  bool write(const char* line);
  // After a flush: moves the file into the backups when it has reached the
  // maximum size, then opens it again.
  void rotate();

  bool isOpen();
  std::string path();
  int64_t maxSize();
  int maxCount();
  bool compress();
  int flushFrequency();
  bool hasCache();

 private:
  void closeLocked() REQUIRES(m_mutex);
  bool openFileLocked() REQUIRES(m_mutex);
  void rotateLocked() REQUIRES(m_mutex);
  void readSettings(Properties& props) REQUIRES(m_mutex);

  Mutex m_mutex;
  FILE* m_file GUARDED_BY(m_mutex);
  std::string m_path GUARDED_BY(m_mutex);
  int64_t m_maxSize GUARDED_BY(m_mutex);     // bytes
  int m_maxCount GUARDED_BY(m_mutex);        // number of backups
  bool m_compress GUARDED_BY(m_mutex);       // backups are gzip files
  int m_flushFrequency GUARDED_BY(m_mutex);  // lines between flushes; cache size in KiB
  int m_lineCount GUARDED_BY(m_mutex);       // lines since the last flush
  LogCache* m_cache GUARDED_BY(m_mutex);     // owned; none when the flush frequency is 1 or less
};

// The one log file of the process.
FileLogging& theFileLogging();

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_LOGFILE_H_
