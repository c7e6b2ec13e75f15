// Named loggers: the logger table and its thread-private copies, the
// application of the logging keys of the configuration, the building of one
// log line and its delivery to syslog or the log file, directly or through
// the background log queue, and the process's ring buffer of recent lines.
#include "juvo/util/include/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <syslog.h>
#include <unistd.h>
#include <unordered_map>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/logfile.h"
#include "juvo/util/include/logqueue.h"
#include "juvo/util/include/mutex.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"

namespace {
void WriteMessage(int facility, int level, const char* line);
}  // namespace

namespace vorn {

namespace {

typedef std::unordered_map<std::string, LoggerPtr> LoggerTable;

// Calls set for every key of the store below prefix with the logger name the
// key carries after it; a key with nothing after the prefix is reported
// ("Illegal <what> name: '<key>'", logged as from the function caller) and
// skipped.
void forEachLoggerKey(Properties& props, const std::string& prefix, const char* what, const LoggerPtr& report,
                      const char* caller,
                      const std::function<void(const std::string& name, const std::string& key,
                                               const std::string& value)>& set) {
  std::unique_ptr<PropertyMap> keys = props.getMap(prefix);
  if (!keys) return;
  for (const auto& entry : *keys) {
    const std::string name = entry.first.substr(prefix.size());
    if (name.empty()) {
      if (report && report->isEnabled(Logger::WARN))
        report->log(Logger::WARN, __FILE__, __LINE__, caller, "Illegal %s name: '%s'", what, entry.first.c_str());
      continue;
    }
    set(name, entry.first, entry.second);
  }
}

const char* const LEVEL_NAMES[] = {"TRACE", "DEBUG", "DIAG", "INFO", "WARN", "ERROR", "FATAL", "DISABLED"};
const int SYSLOG_PRIORITIES[] = {LOG_DEBUG, LOG_DEBUG, LOG_DEBUG, LOG_INFO,
                                 LOG_WARNING, LOG_ERR, LOG_EMERG, LOG_EMERG};

struct FacilityName {
  const char* name;
  int code;
};

const FacilityName FACILITIES[] = {
    {"auth", LOG_AUTH},     {"authpriv", LOG_AUTHPRIV}, {"cron", LOG_CRON},     {"daemon", LOG_DAEMON},
    {"ftp", LOG_FTP},       {"kern", LOG_KERN},         {"lpr", LOG_LPR},       {"mail", LOG_MAIL},
    {"news", LOG_NEWS},     {"syslog", LOG_SYSLOG},     {"user", LOG_USER},     {"uucp", LOG_UUCP},
    {"local0", LOG_LOCAL0}, {"local1", LOG_LOCAL1},     {"local2", LOG_LOCAL2}, {"local3", LOG_LOCAL3},
    {"local4", LOG_LOCAL4}, {"local5", LOG_LOCAL5},     {"local6", LOG_LOCAL6}, {"local7", LOG_LOCAL7},
};

const char* const INTERNAL_LOGGER = "com.olvanti.logger";
const char* const DIAG_PREFIX = "diag.";
const size_t LINE_SIZE = 1024;

// ---- Process-wide state ----------------------------------------------------
// The mutexes and the table are never destroyed: units that log from their
// exit-time destructors still find them. The state stays in separate
// variables rather than one object made on first use: the log queue is
// released by its own exit-time destructor, and the plain values need no
// construction at all.

Mutex& loggerTableMutex() {
  static Mutex* const mutex = new Mutex();
  return *mutex;
}

Mutex& writerMutex() {
  static Mutex* const mutex = new Mutex();
  return *mutex;
}

LoggerTable* g_table GUARDED_BY(loggerTableMutex()) = nullptr;
LoggerPtr* g_root GUARDED_BY(loggerTableMutex()) = nullptr;
std::atomic<bool> g_shutDown(false);

std::atomic<bool> g_destinationConfigured(false);
bool g_syslogOpened GUARDED_BY(writerMutex()) = false;
char* g_syslogIdentity = nullptr;  // kept for the life of the process (openlog keeps the pointer)

pthread_key_t g_threadTagKey;
pthread_once_t g_threadTagKeyOnce = PTHREAD_ONCE_INIT;

void freeThreadTag(void* tag) { std::free(tag); }
void makeThreadTagKey() { ::pthread_key_create(&g_threadTagKey, freeThreadTag); }

// ---- The background log queue and the memory ring buffer ------------------

// The log queue and its writer thread exist together or not at all. A poster
// keeps its own reference to the queue, so that a queue that stopThread has
// let go of stays valid until the post has returned.
boost::shared_ptr<RunQueue> g_logQueue GUARDED_BY(writerMutex());
// Owned from startThread to stopThread; never destroyed at exit, where the
// writer may still be running.
Thread* g_logThread GUARDED_BY(writerMutex()) = nullptr;

// Set on the writer thread: its own lines are written at once. It must never
// wait for the writer mutex, which stopThread holds while joining it.
thread_local bool t_onLogWriter = false;

// The process's ring buffer, published for readers without a lock.
CircularBufferPtr g_ring;

bool logQueueExists() REQUIRES(writerMutex()) { return g_logQueue.get() != nullptr; }

bool ringBufferActive() {
  CircularBufferPtr ring = boost::atomic_load(&g_ring);
  return ring && ring->isActivated();
}

// The ring buffer is made with the logger table.
void createRingBuffer() REQUIRES(loggerTableMutex()) {
  if (!boost::atomic_load(&g_ring)) boost::atomic_store(&g_ring, CircularBufferPtr(new CircularBuffer()));
}

void releaseRingBuffer() { boost::atomic_store(&g_ring, CircularBufferPtr()); }

void ringBufferWrite(const char* line) {
  CircularBufferPtr ring = boost::atomic_load(&g_ring);
  if (ring) ring->write(line);
}

// Applies the memory-level keys and enables the ring buffer; runs only once
// the ring buffer has been activated.
void reconfigureMemoryLevels(Properties& props, const LoggerPtr& report) REQUIRES(loggerTableMutex()) {
  LoggerPtr root = *g_root;
  std::string rootValue = props.getProperty(PN::LOGGER_MEMORY_LOG_LEVEL, "INFO");
  int rootLevel = levelFromName(rootValue);
  if (rootLevel == -1) {
    VORN_LOG(report, Logger::WARN, "Circular buffer log level cannot be NONE. Using 'INFO'.");
    rootLevel = Logger::INFO;
  }
  root->m_memoryLevel = rootLevel;

  forEachLoggerKey(props, PN::ROOT_MEMORY_NAME + ".", "log.memory", report, __func__,
                   [](const std::string& name, const std::string&, const std::string& value) {
                     Logger::GetGlobalLogger(name)->m_memoryLevel = levelFromName(value);
                   });

  if (props.getBool(PN::LOGGER_MEMORY_ENABLED, false)) {
    CircularBufferPtr ring = boost::atomic_load(&g_ring);
    if (ring && ring->init(report)) {
      VORN_LOG(report, Logger::INFO, "circular buffer has been enabled\n");
    } else {
      VORN_LOG(report, Logger::WARN, "circular buffer is not enabled\n");
    }
  }
}

// The body of the writer thread: runs the queue until it is interrupted.
void* logThreadBody(void* argument) {
  RunQueue* queue = static_cast<RunQueue*>(argument);
  t_onLogWriter = true;
  // Loggers this thread may write on, looked up now into its own table: a
  // later lookup in the process table could wait for a reconfiguration that
  // waits for stopThread, which waits for this thread.
  GetLogger("util.runqueue");
  GetLogger("util.file");
  try {
    queue->run();
  } catch (const QueueInterrupted&) {
  } catch (const std::exception& e) {
    ::syslog(LOG_WARNING, "Unexpected runqueue exception %s", e.what());
  }
  return nullptr;
}

// ---- Helpers ---------------------------------------------------------------

// Creates the table and the root logger when they do not exist yet.
void ensureTableLocked() REQUIRES(loggerTableMutex()) {
  if (g_table != nullptr) return;
  g_table = new LoggerTable();
  LoggerPtr root(new Logger(std::string(), LoggerPtr()));
  root->m_level = Logger::INFO;
  root->m_memoryLevel = Logger::INFO;
  root->m_facility = LOG_AUTH;
  root->m_showMore = 0;
  g_root = new LoggerPtr(root);
  createRingBuffer();
}

// A level admits a message when the message is at least that level; a
// DISABLED (or unresolved) level admits nothing.
inline bool admits(int threshold, int level) {
  return threshold >= Logger::TRACE && threshold < Logger::DISABLED && level >= threshold;
}

int syslogPriority(int level) {
  if (level < Logger::TRACE || level > Logger::DISABLED) return LOG_DEBUG;
  return SYSLOG_PRIORITIES[level];
}

// strtol in base 10, narrowed to int (the store's integer conversion).
int toInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The line being built: at most LINE_SIZE - 1 characters, the rest dropped.
class LineBuffer {
 public:
  LineBuffer() : m_pos(0) { m_buf[0] = '\0'; }
  void put(const char* text) {
    if (text == nullptr) return;
    while (*text != '\0' && m_pos < LINE_SIZE - 1) m_buf[m_pos++] = *text++;
  }
  void put(const std::string& text) { put(text.c_str()); }
  void put(char c) {
    if (m_pos < LINE_SIZE - 1) m_buf[m_pos++] = c;
  }
  const char* terminate() {
    m_buf[m_pos] = '\0';
    return m_buf;
  }

 private:
  char m_buf[LINE_SIZE];
  size_t m_pos;
};

// Reads the destination from props and opens the log file or syslog. The
// caller holds the store mutex and the writer mutex.
void configureDestinationLocked(Properties& props, bool force) REQUIRES(writerMutex()) {
  if (!force && g_destinationConfigured) return;
  std::string value = props.getProperty(PN::LOGGER_DESTINATION, "syslog");
  g_destinationConfigured = true;

  const bool fileWanted = value != "syslog";
  const std::string path = value == "file" ? std::string(DEFAULT_LOG_FILE) : value;
  int openError = 0;
  if (fileWanted) {
    openError = theFileLogging().open(path, props);
    if (openError == 0) return;
  } else {
    theFileLogging().close();
  }

  if (!g_syslogOpened) {
    const char* program = logProgramName();
    if (props.getBool(PN::LOGGER_OPENLOG + "." + program, true)) {
      if (g_syslogIdentity == nullptr) g_syslogIdentity = ::strdup(program);
      ::openlog(g_syslogIdentity, LOG_PID, LOG_AUTH);
      g_syslogOpened = true;
    }
  }

  if (fileWanted && ::geteuid() == 0) {
    errno = openError;
    ::syslog(LOG_ERR, "Could not open %s: %m", path.c_str());
  }
}

LoggerPtr rootLogger() {
  Lock guard(loggerTableMutex());
  if (g_shutDown) return LoggerPtr();
  ensureTableLocked();
  return *g_root;
}

}  // namespace

// The process's short program name. The C library fills it from argv[0];
// when it is empty, InitProgramName fills it from the kernel's record.
const char* logProgramName() {
  InitProgramName();
  const char* name = program_invocation_short_name;
  return name != nullptr ? name : "";
}

// ---- Logger ----------------------------------------------------------------

pthread_key_t Logger::g_LoggerTableKey;
pthread_once_t Logger::g_LoggerTableKeyOnce = PTHREAD_ONCE_INIT;

void Logger::MakeLoggerTableKey() { ::pthread_key_create(&g_LoggerTableKey, &Logger::DestroyLoggerTable); }

void Logger::DestroyLoggerTable(void* table) { delete static_cast<LoggerTable*>(table); }

Logger::Logger(const std::string& fullName, const boost::shared_ptr<Logger>& parent)
    : m_level(-1),
      m_memoryLevel(-1),
      m_facility(-1),
      m_showMore(-1),
      m_fullName(fullName),
      m_displayName(startsWith(fullName, DIAG_PREFIX) ? fullName.substr(std::strlen(DIAG_PREFIX)) : fullName),
      m_parent(parent) {}

Logger::~Logger() {}

LoggerPtr Logger::GetGlobalLogger(const std::string& fullName) {
  if (g_shutDown) return LoggerPtr();
  Lock guard(loggerTableMutex());
  if (g_shutDown) return LoggerPtr();
  ensureTableLocked();
  if (fullName.empty()) return *g_root;
  LoggerTable::const_iterator it = g_table->find(fullName);
  if (it != g_table->end()) return it->second;

  std::string::size_type dot = fullName.rfind('.');
  LoggerPtr parent = GetGlobalLogger(dot == std::string::npos ? std::string() : fullName.substr(0, dot));
  LoggerPtr logger(new Logger(fullName, parent));
  (*g_table)[fullName] = logger;
  return logger;
}

LoggerPtr Logger::GetThreadPrivateLogger(const std::string& fullName) {
  if (Thread::m_threadsActive < 1) return GetGlobalLogger(fullName);
  ::pthread_once(&g_LoggerTableKeyOnce, &Logger::MakeLoggerTableKey);
  LoggerTable* table = static_cast<LoggerTable*>(::pthread_getspecific(g_LoggerTableKey));
  if (table == nullptr) {
    Lock guard(loggerTableMutex());
    table = g_table != nullptr ? new LoggerTable(*g_table) : new LoggerTable();
    ::pthread_setspecific(g_LoggerTableKey, table);
  }
  LoggerTable::const_iterator it = table->find(fullName);
  if (it != table->end()) return it->second;
  LoggerPtr logger = GetGlobalLogger(fullName);
  if (logger) (*table)[fullName] = logger;
  return logger;
}

bool Logger::IsProgramIgnored(const char* programName) {
  if (programName == nullptr) return false;
  Properties* props = Props();
  if (props == nullptr) return false;
  ValueListPtr list = props->getValueList(PN::LOGGER_PROGRAM_IGNORE);
  if (!list) return false;
  return std::find(list->begin(), list->end(), std::string(programName)) != list->end();
}

void Logger::Shutdown() {
  Lock guard(loggerTableMutex());
  if (g_root != nullptr) {
    delete g_root;
    g_root = nullptr;
  }
  if (g_table != nullptr) {
    delete g_table;
    g_table = nullptr;
  }
  releaseRingBuffer();
  ::closelog();
  {
    Lock writer(writerMutex());
    g_syslogOpened = false;
  }
  g_shutDown = true;
}

std::string Logger::SetThreadTag(const char* tag) {
  ::pthread_once(&g_threadTagKeyOnce, makeThreadTagKey);
  char* old = static_cast<char*>(::pthread_getspecific(g_threadTagKey));
  std::string previous = old != nullptr ? old : "";
  std::free(old);
  ::pthread_setspecific(g_threadTagKey, tag != nullptr ? ::strdup(tag) : nullptr);
  return previous;
}

int Logger::effectiveLevel() {
  for (Logger* l = this; l != nullptr; l = l->m_parent.get())
    if (int v = l->m_level.load(std::memory_order_relaxed); v != -1) return v;
  return INFO;
}

int Logger::effectiveMemoryLevel() {
  for (Logger* l = this; l != nullptr; l = l->m_parent.get())
    if (int v = l->m_memoryLevel.load(std::memory_order_relaxed); v != -1) return v;
  return INFO;
}

int Logger::effectiveFacility() const {
  for (const Logger* l = this; l != nullptr; l = l->m_parent.get())
    if (int v = l->m_facility.load(std::memory_order_relaxed); v != -1) return v;
  return LOG_AUTH;
}

int Logger::effectiveShowMore() const {
  for (const Logger* l = this; l != nullptr; l = l->m_parent.get())
    if (int v = l->m_showMore.load(std::memory_order_relaxed); v != -1) return v;
  return 0;
}

bool Logger::isEnabled(int level) {
  int eff = effectiveLevel();
  m_level.store(eff, std::memory_order_relaxed);
  int mem = effectiveMemoryLevel();
  m_memoryLevel.store(mem, std::memory_order_relaxed);
  return admits(eff, level) || admits(mem, level);
}

void Logger::log(LogLevel level, const char* file, int line, const char* function, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  logv(level, false, 0, file, line, function, fmt, args);
  va_end(args);
}

void Logger::logSysErr(LogLevel level, int err, const char* file, int line, const char* function,
                       const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  logv(level, true, err, file, line, function, fmt, args);
  va_end(args);
}

void Logger::logv(int level, bool sysErr, int err, const char* file, int line, const char* function,
                  const char* fmt, va_list args) {
  int eff = effectiveLevel();
  m_level.store(eff, std::memory_order_relaxed);
  int mem = effectiveMemoryLevel();
  m_memoryLevel.store(mem, std::memory_order_relaxed);
  const bool toDestination = admits(eff, level);
  const bool toMemory = admits(mem, level);
  if (!toDestination && !toMemory) return;

  const int showMore = effectiveShowMore();
  LineBuffer out;

  char column[8];
  std::snprintf(column, sizeof column, "%-6.5s", levelName(level));
  out.put(column);

  ::pthread_once(&g_threadTagKeyOnce, makeThreadTagKey);
  const char* tag = static_cast<const char*>(::pthread_getspecific(g_threadTagKey));
  if (tag != nullptr) {
    out.put('<');
    out.put(tag);
    out.put("> ");
  }

  if (!(m_displayName == "client" || startsWith(m_displayName, "client."))) {
    out.put(m_displayName);
    out.put(' ');
  }

  const bool showFile = (showMore & 0x1) && file != nullptr && *file != '\0';
  const bool showFunction = (showMore & 0x4) && function != nullptr;
  if (showFile || (showFunction && *function != '\0')) {
    out.put('"');
    if (showFile) {
      out.put(lastComponent(file));
      if ((showMore & 0x2) && line > 0) {
        char number[16];
        std::snprintf(number, sizeof number, ":%d", line);
        out.put(number);
      }
    }
    if (showFunction) {
      if (showFile) out.put(':');
      out.put(function);
      if (*function != '\0') out.put("()");
    }
    out.put("\" ");
  }

  char message[LINE_SIZE] = "";
  if (fmt != nullptr) std::vsnprintf(message, sizeof message, fmt, args);
  out.put(message);

  if (sysErr) {
    char text[256];
    out.put(": ");
    out.put(::strerror_r(err, text, sizeof text));
  }

  const char* built = out.terminate();
  if (toMemory) ringBufferWrite(built);
  if (toDestination) WriteMessage(effectiveFacility(), level, built);
}

void Logger::hexData(LogLevel level, const char* message, const void* data, size_t count) {
  int eff = effectiveLevel();
  m_level.store(eff, std::memory_order_relaxed);
  int mem = effectiveMemoryLevel();
  m_memoryLevel.store(mem, std::memory_order_relaxed);
  if (!admits(eff, level) && !admits(mem, level)) return;

  LoggerPtr self = GetThreadPrivateLogger(m_fullName);
  Logger* target = self ? self.get() : this;
  // The message is written as text: a '%' in it must never act as a directive.
  target->log(level, nullptr, 0, "hexData", "%s", message != nullptr ? message : "");

  // Each line ends one blank after its last character.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t offset = 0; bytes != nullptr && offset < count; offset += 16) {
    const std::string text = hexLineText(bytes + offset, std::min<size_t>(16, count - offset), false);
    self = GetThreadPrivateLogger(m_fullName);
    target = self ? self.get() : this;
    target->log(level, nullptr, 0, "hexData", "%s", text.c_str());
  }
}

// ---- KeptLogger -------------------------------------------------------------

KeptLogger::KeptLogger(const char* fullName) : m_logger(Logger::GetGlobalLogger(fullName)) {}

const LoggerPtr& KeptLogger::get() const {
  static const LoggerPtr* const none = new LoggerPtr();
  return g_shutDown.load(std::memory_order_relaxed) ? *none : m_logger;
}

// ---- Free functions of the logger interface --------------------------------

LoggerPtr GetLogger(const char* name, bool diag) { return GetLogger(std::string(name != nullptr ? name : ""), diag); }

LoggerPtr GetLogger(const std::string& name, bool diag) {
  return Logger::GetThreadPrivateLogger(diag ? DIAG_PREFIX + name : name);
}

LoggerPtr getDiagLogger(const char* name) { return GetLogger(name, true); }

int levelFromName(const std::string& name) {
  if (name.empty()) return Logger::INFO;
  for (int i = Logger::TRACE; i <= Logger::DISABLED; ++i)
    if (strcasecmp(name.c_str(), LEVEL_NAMES[i]) == 0) return i;
  return -1;
}

int facilityFromName(const std::string& name) {
  for (const FacilityName& f : FACILITIES)
    if (strcasecmp(name.c_str(), f.name) == 0) return f.code;
  return -1;
}

const char* levelName(int level) {
  if (level < Logger::TRACE || level > Logger::DISABLED) return "";
  return LEVEL_NAMES[level];
}

}  // namespace vorn

using vorn::Logger;
using vorn::LoggerPtr;
using vorn::Properties;

LoggerPtr getDiagLogger(const LoggerPtr& logger) {
  if (!logger) return logger;
  if (vorn::startsWith(logger->fullName(), vorn::DIAG_PREFIX)) return logger;
  return Logger::GetGlobalLogger(vorn::DIAG_PREFIX + logger->fullName());
}

namespace {

int getFacility(Properties& props, const std::string& key, const LoggerPtr& report) {
  std::string value = props.getProperty(key);
  if (value.empty()) return -1;
  int code = vorn::facilityFromName(value);
  if (code != -1) return code;
  VORN_LOG(report, Logger::WARN, "Illegal value facility name: '%s' for '%s'. Using '%s'.", value.c_str(),
           key.c_str(), "auth");
  return LOG_AUTH;
}

void reconfigureFacilities(Properties& props, const std::string& name, const LoggerPtr& report) {
  int facility = getFacility(props, vorn::PN::LOGGER_FACILITY + "." + name, report);
  if (facility != -1) {
    LoggerPtr root = vorn::rootLogger();
    if (root) root->m_facility = facility;
  }

  vorn::forEachLoggerKey(props, vorn::PN::LOGGER_FACILITY + ".", "facility", report, __func__,
                         [&report](const std::string& loggerName, const std::string& key, const std::string& value) {
                           int code = vorn::facilityFromName(value);
                           if (code == -1) {
                             VORN_LOG(report, Logger::WARN, "Illegal log facility. Property: '%s', value: '%s'",
                                      key.c_str(), value.c_str());
                             return;
                           }
                           LoggerPtr logger = Logger::GetGlobalLogger(loggerName);
                           if (logger) logger->m_facility = code;
                         });
}

}  // namespace

void reconfigureShowMore(Properties& props, const LoggerPtr& report) {
  int flags = props.getInt(vorn::PN::LOGGER_SHOW_MORE, 0);
  if (flags == -1) flags = 0;
  LoggerPtr root = vorn::rootLogger();
  if (root) root->m_showMore = flags;

  vorn::forEachLoggerKey(props, vorn::PN::LOGGER_SHOW_MORE + ".", "log", report, __func__,
                         [](const std::string& loggerName, const std::string&, const std::string& value) {
                           LoggerPtr logger = Logger::GetGlobalLogger(loggerName);
                           if (logger) logger->m_showMore = value.empty() ? -1 : vorn::toInt(value);
                         });
}

void ReconfigureLevels(Properties& props) {
  vorn::Lock tableGuard(vorn::loggerTableMutex());
  if (vorn::g_shutDown) return;
  vorn::Lock writerGuard(vorn::writerMutex());

  // 1. The root stays quiet while the levels are rebuilt.
  vorn::ensureTableLocked();
  LoggerPtr root = *vorn::g_root;
  root->m_level = Logger::FATAL;

  // 2. Everything inherits again; memory levels are kept. The root's facility
  // is cleared too, so that a facility removed from the file falls back to
  // "auth" at step 9 instead of lingering from the previous load.
  root->m_facility = -1;
  for (auto& entry : *vorn::g_table) {
    entry.second->m_level = -1;
    entry.second->m_facility = -1;
    entry.second->m_showMore = -1;
  }

  // 3. The destination.
  vorn::configureDestinationLocked(props, true);

  // 4. The logger that reports problems of the configuration.
  LoggerPtr internal = Logger::GetGlobalLogger(vorn::INTERNAL_LOGGER);
  internal->m_level = Logger::WARN;
  internal->m_memoryLevel = Logger::WARN;
  internal->m_facility = LOG_AUTH;

  // 5. The root level.
  std::string rootValue = props.getProperty(vorn::PN::ROOT_LOGGER_NAME, "INFO");
  int rootLevel = vorn::levelFromName(rootValue);
  if (rootLevel == -1) {
    VORN_LOG(internal, Logger::WARN, "Illegal value for property 'log': '%s'. Using 'INFO'.", rootValue.c_str());
    rootLevel = Logger::INFO;
  }
  root->m_level = rootLevel;

  // 6. Levels per logger.
  vorn::forEachLoggerKey(props, vorn::PN::ROOT_LOGGER_NAME + ".", "log", internal, __func__,
                         [&internal](const std::string& loggerName, const std::string& key, const std::string& value) {
                           int level = vorn::levelFromName(value);
                           if (level == -1) {
                             VORN_LOG(internal, Logger::WARN, "Illegal log level. Property: '%s', value: '%s'",
                                      key.c_str(), value.c_str());
                             return;
                           }
                           Logger::GetGlobalLogger(loggerName)->m_level = level;
                         });

  // 7. Lines of client programs are always passed on.
  Logger::GetGlobalLogger("client")->m_level = Logger::TRACE;

  // 8, 9. Facilities: "*" first, then the program, which overrides it.
  reconfigureFacilities(props, "*", internal);
  reconfigureFacilities(props, vorn::logProgramName(), internal);
  if (root->m_facility == -1) root->m_facility = LOG_AUTH;

  // 10. Show-more flags.
  reconfigureShowMore(props, internal);

  // 11. The memory levels are applied only once the ring buffer is activated.
  if (vorn::ringBufferActive()) vorn::reconfigureMemoryLevels(props, internal);
}

namespace {

// Hands a built line to the log queue or writes it to the destination.
void WriteMessage(int facility, int level, const char* line) {
  const int priority = facility | vorn::syslogPriority(level);
  const char* text = line != nullptr ? line : "";
  // The first line configures the destination before the writer mutex is
  // taken: configuring takes the store mutex, which ranks before it.
  if (!vorn::g_destinationConfigured) ConfigureDestination(false);
  if (vorn::t_onLogWriter) {
    WriteToDestination(priority, text);
    return;
  }
  vorn::Lock writerGuard(vorn::writerMutex());
  if (vorn::logQueueExists()) {
    boost::shared_ptr<vorn::RunQueue> queue = vorn::g_logQueue;
    vorn::QueueAblePtr message(new vorn::QueuedMessage(priority, text));
    writerGuard.unLock();
    try {
      queue->post(message);
    } catch (const std::out_of_range& e) {
      queue->removeLast();
      VORN_LOG(vorn::GetLogger(vorn::PN::ROOT_LOGGER_NAME), Logger::ERROR,
               "Warning: Olvanti logger dropping messages:(%s) Please insure syslog is running correctly or "
               "increase the value of %s in morvex.conf.",
               e.what(), vorn::PN::LOGGER_QUEUE_SIZE.c_str());
    } catch (const vorn::EndOfFileException&) {
      // stopThread has begun on this queue since it was taken: the line is
      // written here, like every line that comes after the queue. The writer
      // mutex, which stopThread holds until the queued lines are out, keeps
      // it after them.
      writerGuard.doLock();
      WriteToDestination(priority, text);
    } catch (const VORNException&) {
    }
    return;
  }
  WriteToDestination(priority, text);
}
}  // namespace

void WriteToDestination(int priority, const char* line) {
  if (!vorn::g_destinationConfigured) ConfigureDestination(false);
  if (!vorn::theFileLogging().write(line)) ::syslog(priority, "%s", line);
}

void ConfigureDestination(bool force) {
  if (!force && vorn::g_destinationConfigured) return;
  // Loading the store logs; those lines must not come back here for the
  // store that is being created.
  static thread_local bool inStoreCreation = false;
  if (inStoreCreation) return;
  inStoreCreation = true;
  Properties* props = vorn::Props();
  inStoreCreation = false;
  if (props == nullptr) return;
  vorn::Lock storeGuard(props->mutex());
  vorn::Lock writerGuard(vorn::writerMutex());
  vorn::configureDestinationLocked(*props, force);
}

vorn::CircularBufferPtr vorn::theCircularBuffer() { return boost::atomic_load(&g_ring); }

void startThread(const LoggerPtr& logger) {
  {
    vorn::Lock writerGuard(vorn::writerMutex());
    if (vorn::g_logQueue || vorn::g_logThread != nullptr) return;
  }
  // The configuration is read, and the thread started, without the writer
  // mutex: the store mutex ranks before it.
  Properties* props = vorn::Props();
  const int size = props != nullptr ? props->getInt(vorn::PN::LOGGER_QUEUE_SIZE, 256) : 256;
  if (size <= 0) {
    VORN_LOG(logger, Logger::WARN, "LogQueue disabled.  Recommended for debugging only.");
    return;
  }
  VORN_LOG(logger, Logger::DEBUG, "starting background log thread");
  LoggerPtr logLogger = vorn::GetLogger(vorn::PN::ROOT_LOGGER_NAME);
  unsigned capacity = static_cast<unsigned>(size);
  if (logLogger && logLogger->isEnabled(Logger::DEBUG)) capacity *= 4;

  boost::shared_ptr<vorn::RunQueue> queue(new vorn::RunQueue("Log", capacity, true));
  std::unique_ptr<Thread> thread(new Thread());
  thread->start("com.olvanti.logger", vorn::logThreadBody, queue.get());
  {
    vorn::Lock writerGuard(vorn::writerMutex());
    if (!vorn::g_logQueue && vorn::g_logThread == nullptr) {
      vorn::g_logQueue = queue;
      vorn::g_logThread = thread.release();
      return;
    }
  }
  // Another caller started the queue meanwhile.
  queue->shutdown(thread.get());
}

void stopThread(const LoggerPtr& logger) {
  {
    vorn::Lock writerGuard(vorn::writerMutex());
    if (!vorn::g_logQueue || vorn::g_logThread == nullptr) return;
    // Forgotten first, so lines logged while the rest is written go straight
    // to the destination; other callers wait for the writer mutex, so their
    // lines follow the queued ones.
    boost::shared_ptr<vorn::RunQueue> queue = vorn::g_logQueue;
    std::unique_ptr<Thread> thread(vorn::g_logThread);
    vorn::g_logQueue.reset();
    vorn::g_logThread = nullptr;
    queue->shutdown(thread.get());
  }
  VORN_LOG(logger, Logger::DEBUG, "stopped background log thread");
}

void ActivateCircularBuffer(bool activate) {
  // The buffer is made with the logger table; make both when they do not exist yet.
  Logger::GetGlobalLogger(std::string());
  vorn::CircularBufferPtr ring = vorn::theCircularBuffer();
  if (ring) ring->activate(activate);
}

void ReconfigureCircularBuffer(bool enable, const std::string& levelName) {
  vorn::CircularBufferPtr ring = vorn::theCircularBuffer();
  if (ring) ring->reconfigure(enable, levelName);
}
