// Named loggers: a dotted hierarchy of loggers with inherited levels, memory
// levels, syslog facilities and show-more flags, and the writing of one log
// line to the memory ring buffer and to syslog or the log file.
#ifndef JUVO_UTIL_INCLUDE_LOG_H_
#define JUVO_UTIL_INCLUDE_LOG_H_

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <pthread.h>
#include <string>

#include <boost/shared_ptr.hpp>

namespace vorn {

class Properties;

class Logger {
 public:
  // A fixed underlying type: a level outside the list (a number from a caller
  // or a setting) is a value of the type, not undefined behaviour.
  enum LogLevel : int {
    TRACE = 0,
    DEBUG = 1,
    DIAG = 2,
    INFO = 3,
    WARN = 4,
    ERROR = 5,
    FATAL = 6,
    DISABLED = 7
  };

  Logger(const std::string& fullName, const boost::shared_ptr<Logger>& parent);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Lookup through the calling thread's private table (the global table while
  // no Thread object exists).
  static boost::shared_ptr<Logger> GetThreadPrivateLogger(const std::string& fullName);
  // Lookup in the process-wide table, creating the logger (and its parents) on
  // a miss; empty after Shutdown.
  static boost::shared_ptr<Logger> GetGlobalLogger(const std::string& fullName);
  // True when the program name equals one of the values of "logger.program.ignore".
  static bool IsProgramIgnored(const char* programName);
  // Releases the table, the root and the ring buffer and closes syslog.
  static void Shutdown();
  // Sets the calling thread's tag (copied; null clears it); returns the previous one.
  static std::string SetThreadTag(const char* tag);

  // The enabled test of every log site: level is at least the effective level
  // or the effective memory level. Resolves and stores inherited values.
  bool isEnabled(int level);

  void log(LogLevel level, const char* file, int line, const char* function, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  // As log, with ": " and strerror(err) after the message.
  void logSysErr(LogLevel level, int err, const char* file, int line, const char* function,
                 const char* fmt, ...) __attribute__((format(printf, 7, 8)));
  // The message, then the data as hex lines of up to 16 bytes.
  void hexData(LogLevel level, const char* message, const void* data, size_t count);

  const std::string& fullName() const { return m_fullName; }
  const std::string& displayName() const { return m_displayName; }
  const boost::shared_ptr<Logger>& parent() const { return m_parent; }

  // Effective values, resolved along the parent chain.
  int effectiveLevel();
  int effectiveMemoryLevel();
  int effectiveFacility() const;
  int effectiveShowMore() const;

  // Own values (-1: inherit). Written without a lock by the enabled test
  // (always with the value it resolved) and by reconfiguration; a racing
  // reader sees the old or the new value.
  std::atomic<int> m_level;
  std::atomic<int> m_memoryLevel;
  std::atomic<int> m_facility;
  std::atomic<int> m_showMore;

  // The thread key of the thread-private logger tables, created once;
  // DestroyLoggerTable frees a thread's table (the loggers stay).
  static pthread_key_t g_LoggerTableKey;
  static pthread_once_t g_LoggerTableKeyOnce;
  static void MakeLoggerTableKey();
  static void DestroyLoggerTable(void* table);

 private:
  // Builds and delivers one line; with sysErr, ": " and the error text
  // follow the message.
  void logv(int level, bool sysErr, int err, const char* file, int line, const char* function,
            const char* fmt, va_list args) __attribute__((format(printf, 8, 0)));

  std::string m_fullName;
  std::string m_displayName;
  boost::shared_ptr<Logger> m_parent;
};

typedef boost::shared_ptr<Logger> LoggerPtr;

// The logger of one name, looked up once, for log sites on hot paths where a
// table lookup per call would cost more than the level test. A name stands
// for one logger object for the life of the process (every table hands out
// that object), so the kept one is the one a lookup would give; get() is
// empty after Logger::Shutdown, as a lookup then is. Keep one in a static
// that is never destroyed, so that exit-time code may still log.
class KeptLogger {
 public:
  explicit KeptLogger(const char* fullName);
  KeptLogger(const KeptLogger&) = delete;
  KeptLogger& operator=(const KeptLogger&) = delete;

  const LoggerPtr& get() const;

 private:
  const LoggerPtr m_logger;
};

// The logger of the name, with "diag." in front when diag is set.
LoggerPtr GetLogger(const char* name, bool diag = false);
LoggerPtr GetLogger(const std::string& name, bool diag = false);
LoggerPtr getDiagLogger(const char* name);

// Level from a level name (case-insensitive; empty gives INFO, unknown -1).
int levelFromName(const std::string& name);
// Syslog facility code from a facility name (case-insensitive), -1 if unknown.
int facilityFromName(const std::string& name);
// The name of a level ("TRACE" ... "DISABLED"), empty outside 0 to 7.
const char* levelName(int level);

}  // namespace vorn

// The same logger when its name begins with "diag.", else the logger "diag." + its name.
vorn::LoggerPtr getDiagLogger(const vorn::LoggerPtr& logger);

// Applies the logging keys of the configuration store (called by the store
// after every load, while it holds its own mutex).
void ReconfigureLevels(vorn::Properties& props);
void reconfigureShowMore(vorn::Properties& props, const vorn::LoggerPtr& report);
// Writes a line to the log file when one is open, else to syslog.
void WriteToDestination(int priority, const char* line);
// Reads the destination from the configuration; without force only the first time.
void ConfigureDestination(bool force);

// Log-site macros: test the level, then format and write.
#define VORN_LOG(logger, level, ...)                                              \
  do {                                                                            \
    const ::vorn::LoggerPtr& vorn_log_l_ = (logger);                              \
    if (vorn_log_l_ && vorn_log_l_->isEnabled(level))                             \
      vorn_log_l_->log((level), __FILE__, __LINE__, __func__, __VA_ARGS__);       \
  } while (0)

#define VORN_LOG_SYSERR(logger, level, err, ...)                                  \
  do {                                                                            \
    const ::vorn::LoggerPtr& vorn_log_l_ = (logger);                              \
    if (vorn_log_l_ && vorn_log_l_->isEnabled(level))                             \
      vorn_log_l_->logSysErr((level), (err), __FILE__, __LINE__, __func__, __VA_ARGS__); \
  } while (0)

#endif  // JUVO_UTIL_INCLUDE_LOG_H_
