// A plain (non-recursive) mutex and its scoped holder that the thread-safety
// analysis knows, for state reached from threads the library did not start:
// vorn::Lock takes no lock while the process has no Thread object, so such
// state cannot rely on vorn::Mutex.
#ifndef JUVO_UTIL_INCLUDE_PLAIN_MUTEX_H_
#define JUVO_UTIL_INCLUDE_PLAIN_MUTEX_H_

#include <mutex>

#include "juvo/util/include/thread_annotations.h"

namespace vorn {

// A std::mutex that always locks, whatever threads the process has.
class CAPABILITY("mutex") PlainMutex {
 public:
  PlainMutex() = default;
  PlainMutex(const PlainMutex&) = delete;
  PlainMutex& operator=(const PlainMutex&) = delete;

  void lock() ACQUIRE() { m_mutex.lock(); }
  void unlock() RELEASE() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};

// Holds a PlainMutex for its scope.
class SCOPED_CAPABILITY PlainLock {
 public:
  explicit PlainLock(PlainMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
  ~PlainLock() RELEASE() { m_mutex.unlock(); }
  PlainLock(const PlainLock&) = delete;
  PlainLock& operator=(const PlainLock&) = delete;

 private:
  PlainMutex& m_mutex;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_PLAIN_MUTEX_H_
