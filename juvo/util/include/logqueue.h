// Beside the normal path of a log line: the background log queue, which lets
// a long-running process hand its lines to one writer thread, and the
// circular buffer, which keeps the most recent lines in a fixed block of
// memory where a memory image of the process shows them.
#ifndef JUVO_UTIL_INCLUDE_LOGQUEUE_H_
#define JUVO_UTIL_INCLUDE_LOGQUEUE_H_

#include <atomic>
#include <cstddef>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"

namespace vorn {

// One line waiting in the background log queue: the syslog priority
// combined with the facility, and the text (at most 1023 characters).
class QueuedMessage : public QueueAble {
 public:
  QueuedMessage(int priority, const char* text);
  // Writes the text to the destination with its priority.
  void run() override;
  ~QueuedMessage() override;

  int priority() const { return m_priority; }
  const char* text() const { return m_text; }

 private:
  int m_priority;
  char m_text[1024];
};

// The ring of the most recent log lines. Entries follow one another, each
// ending in a newline; right after the newest stands the end marker
// "_cbuf_END__" and a newline. Older entries continue after the marker up to
// where the writer last wrapped; the room left at the end of the block at
// that wrap is filled with blanks.
class CircularBuffer {
 public:
  // The text that follows the newest entry: its own newline, the marker and a newline.
  static const char* const END_TEXT;  // "\n_cbuf_END__\n"
  static const size_t END_TEXT_LENGTH = 13;

  // Neither activated nor in use, without a block.
  CircularBuffer();
  // Frees the block and the line buffer.
  ~CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Allocates the block ("logger.memory.bufsize" KiB, at least 10240
  // bytes, 128 KiB when not set) once the buffer has been activated,
  // reporting on the logger. True when the buffer is in use afterwards.
  bool init(const LoggerPtr& report);
  // Makes the level of the name the root memory level (INFO for a name
  // that is no level) and, with enable, initialises the buffer.
  void reconfigure(bool enable, const std::string& levelName);
  // Copies one entry ("_cbuf " and the file-line prefix, then the line; at
  // most 1023 characters) into the block; nothing while not in use.
  void write(const char* line);

  void activate(bool on) { m_activated = on; }
  bool isActivated() const { return m_activated; }
  bool isInUse() const { return m_inUse; }

  // The block as a reader of the process memory sees it (null before init),
  // its size and the write position, each read under the buffer's mutex.
  // Valid while the buffer lives.
  const char* block() const { Lock guard(m_mutex); return m_block; }
  size_t size() const { Lock guard(m_mutex); return m_size; }
  size_t position() const { Lock guard(m_mutex); return m_position; }

 private:
  mutable Mutex m_mutex;  // entries never interleave
  // From calloc; null until init. Its content is written under the mutex;
  // a memory image, like the user of block(), reads it without.
  char* m_block GUARDED_BY(m_mutex);
  size_t m_size GUARDED_BY(m_mutex);      // bytes of the block
  size_t m_position GUARDED_BY(m_mutex);  // where the next entry goes
  std::atomic<bool> m_inUse;
  std::atomic<bool> m_activated;
  // 1025 bytes from malloc, in which each entry is assembled.
  char* m_line GUARDED_BY(m_mutex) PT_GUARDED_BY(m_mutex);
};

typedef boost::shared_ptr<CircularBuffer> CircularBufferPtr;

// The process's circular buffer, created with the logger table; empty
// before that and after logger shutdown.
CircularBufferPtr theCircularBuffer();

}  // namespace vorn

// Starts the background log queue "Log" and its writer thread
// "com.olvanti.logger" when they do not exist yet; a "logger.queue.size" of
// 0 or less starts nothing. Reports on the logger.
void startThread(const vorn::LoggerPtr& logger);
// Stops them: the lines still queued are written before it returns, and
// later lines are written by their callers.
void stopThread(const vorn::LoggerPtr& logger);
// Allows (or forbids) the process's circular buffer to be used at all.
void ActivateCircularBuffer(bool activate);
// CircularBuffer::reconfigure on the process's buffer.
void ReconfigureCircularBuffer(bool enable, const std::string& levelName);

#endif  // JUVO_UTIL_INCLUDE_LOGQUEUE_H_
