// The queued log line and the circular buffer of recent log lines. The
// process-wide queue, its writer thread and the process's buffer live with
// the logger table (log.cpp).
#include "juvo/util/include/logqueue.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/logfile.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

namespace vorn {

namespace {

const char* const INTERNAL_LOGGER = "com.olvanti.logger";
const char* const ENTRY_LEAD = "_cbuf ";
const size_t LINE_BUFFER_SIZE = 1025;
const size_t ENTRY_LIMIT = 1023;
const size_t MIN_BLOCK_SIZE = 10240;
const size_t DEFAULT_BLOCK_SIZE = 131072;

// The block size for the value of "logger.memory.bufsize"; 0 when the value
// asks for more than can be addressed.
size_t blockSizeFor(const std::string& value) {
  if (value.empty()) return DEFAULT_BLOCK_SIZE;
  long kib = std::strtol(value.c_str(), nullptr, 10);
  if (kib > LONG_MAX / 1024) return 0;
  long bytes = kib * 1024;
  return bytes < static_cast<long>(MIN_BLOCK_SIZE) ? MIN_BLOCK_SIZE : static_cast<size_t>(bytes);
}

}  // namespace

// ---- QueuedMessage -----------------------------------------------------------

QueuedMessage::QueuedMessage(int priority, const char* text) : m_priority(priority) {
  std::strncpy(m_text, text != nullptr ? text : "", sizeof m_text - 1);
  m_text[sizeof m_text - 1] = '\0';
}

QueuedMessage::~QueuedMessage() {}

void QueuedMessage::run() { WriteToDestination(m_priority, m_text); }

// ---- CircularBuffer ----------------------------------------------------------

const char* const CircularBuffer::END_TEXT = "\n_cbuf_END__\n";

CircularBuffer::CircularBuffer()
    : m_block(nullptr), m_size(0), m_position(0), m_inUse(false), m_activated(false), m_line(nullptr) {}

CircularBuffer::~CircularBuffer() {
  std::free(m_block);
  std::free(m_line);
}

bool CircularBuffer::init(const LoggerPtr& report) {
  if (!m_activated) {
    VORN_LOG(report, Logger::WARN, "CircularBuffer.init() -  not activated");
    return false;
  }
  if (m_inUse) {
    VORN_LOG(report, Logger::INFO, "CircularBuffer.init() - already initialized");
    return true;
  }

  Properties* props = Props();
  const size_t size = blockSizeFor(props != nullptr ? props->getProperty(PN::LOGGER_MEMORY_SIZE) : std::string());
  {
    Lock guard(m_mutex);
    // Another thread may have got here first; then its block stays.
    if (!m_inUse) {
      if (m_line == nullptr) m_line = static_cast<char*>(std::malloc(LINE_BUFFER_SIZE));
      char* block = size != 0 ? static_cast<char*>(std::calloc(size, 1)) : nullptr;
      // Without memory the buffer stays out of use; a later init tries again.
      if (block == nullptr || m_line == nullptr) {
        std::free(block);
        return false;
      }
      m_block = block;
      m_size = size;
      m_position = 0;
      m_inUse = true;
    }
  }
  // Written without the buffer's mutex: the line itself goes into the buffer.
  VORN_LOG(report, Logger::INFO, "CircularBuffer.init() - initialized and enabled");
  return true;
}

void CircularBuffer::reconfigure(bool enable, const std::string& levelName) {
  LoggerPtr internal = Logger::GetGlobalLogger(INTERNAL_LOGGER);
  if (!m_activated) {
    VORN_LOG(internal, Logger::WARN, "Cannot reconfigure circular buffer, as its not activated");
    return;
  }
  int level = levelFromName(levelName);
  if (level == -1) {
    VORN_LOG(internal, Logger::WARN, "Circular buffer log level cannot be NONE. Using 'INFO'.");
    level = Logger::INFO;
  }
  LoggerPtr root = Logger::GetGlobalLogger(std::string());
  if (root) root->m_memoryLevel = level;
  if (enable) init(internal);
}

void CircularBuffer::write(const char* line) {
  if (!m_inUse) return;
  Lock guard(m_mutex);
  size_t length = formatLinePrefix(m_line, ENTRY_LIMIT + 1, ENTRY_LEAD);
  for (const char* p = line != nullptr ? line : ""; *p != '\0' && length < ENTRY_LIMIT; ++p) m_line[length++] = *p;
  m_line[length] = '\0';

  if (m_size - m_position < length + END_TEXT_LENGTH) {
    std::memset(m_block + m_position, ' ', m_size - m_position);
    m_position = 0;
  }
  std::memcpy(m_block + m_position, m_line, length);
  std::memcpy(m_block + m_position + length, END_TEXT, END_TEXT_LENGTH);
  // The next entry overwrites the marker but keeps this entry's newline.
  m_position += length + 1;
}

}  // namespace vorn
