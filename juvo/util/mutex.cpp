// Recursive mutexes, the scoped lock, the waiter-bounded mutex and the
// reader/writer lock.
#include "juvo/util/include/mutex.h"

#include <cerrno>
#include <pthread.h>
#include <syslog.h>
#include <time.h>

#include <algorithm>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/thread.h"

// The lock primitives themselves take and give back what their annotations
// promise through pthread calls the analysis cannot follow.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

// Set-up and tear-down failures must not stop construction or destruction
// (global mutexes are built before main and destroyed at exit).
void reportSetupFailure(int line, int err) {
  if (err != 0) ::syslog(LOG_WARNING, "%s:%d OS system call returned: %d", __FILE__, line, err);
}

inline bool noThreads() { return Thread::m_threadsActive.load(std::memory_order_relaxed) < 1; }

}  // namespace

namespace vorn {

Mutex::Mutex() : m_count(0), m_owner(0) {
  if (!Thread::checkThreadSupport()) return;
  pthread_mutexattr_t attr;
  int rc = ::pthread_mutexattr_init(&attr);
  reportSetupFailure(__LINE__, rc);
  rc = ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  reportSetupFailure(__LINE__, rc);
  rc = ::pthread_mutex_init(&m_mutex, &attr);
  reportSetupFailure(__LINE__, rc);
  ::pthread_mutexattr_destroy(&attr);
  rc = ::pthread_cond_init(&m_cond, nullptr);
  reportSetupFailure(__LINE__, rc);
}

Mutex::~Mutex() {
  if (!Thread::m_threadsSupported) return;
  reportSetupFailure(__LINE__, ::pthread_mutex_destroy(&m_mutex));
  reportSetupFailure(__LINE__, ::pthread_cond_destroy(&m_cond));
}

void Mutex::lock() {
  int rc = ::pthread_mutex_lock(&m_mutex);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  ++m_count;
  m_owner = ::pthread_self();
}

void Mutex::unlock() {
  if (m_count-- == 1) m_owner = 0;
  int rc = ::pthread_mutex_unlock(&m_mutex);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
}

bool Mutex::tryLock() {
  int rc = ::pthread_mutex_trylock(&m_mutex);
  if (rc == EBUSY) return false;
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  ++m_count;
  m_owner = ::pthread_self();
  return true;
}

bool Mutex::wait(const struct timespec* deadline) {
  const int savedCount = m_count;
  const pthread_t savedOwner = m_owner;
  if (savedCount != 1) {
    LoggerPtr logger = GetLogger("mutex");
    VORN_LOG(logger, Logger::WARN, "Mutex::wait called with lock held recursively: count = %d", savedCount);
  }
  m_count = 0;
  m_owner = 0;
  // Keep exactly one level for the condition wait, so others can get in.
  for (int i = 1; i < savedCount; ++i) {
    int rc = ::pthread_mutex_unlock(&m_mutex);
    if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  }
  bool woken = true;
  int rc = deadline ? ::pthread_cond_timedwait(&m_cond, &m_mutex, deadline) : ::pthread_cond_wait(&m_cond, &m_mutex);
  if (rc == ETIMEDOUT && deadline) {
    woken = false;
  } else if (rc != 0) {
    m_count = savedCount;
    m_owner = savedOwner;
    VORN_THROW_SYS(rc, rc, "OS call failed");
  }
  m_count = savedCount;
  m_owner = savedOwner;
  for (int i = 1; i < savedCount; ++i) {
    int lrc = ::pthread_mutex_lock(&m_mutex);
    if (lrc != 0) VORN_THROW_SYS(lrc, lrc, "OS call failed");
  }
  return woken;
}

void Mutex::signal() {
  if (Thread::m_threadsActive.load(std::memory_order_relaxed) <= 0) return;
  int rc = ::pthread_cond_signal(&m_cond);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
}

void Mutex::signalAll() {
  if (Thread::m_threadsActive.load(std::memory_order_relaxed) <= 0) return;
  int rc = ::pthread_cond_broadcast(&m_cond);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
}

MaxWaitMutex::MaxWaitMutex(int maxWaiters) : m_maxWaiters(maxWaiters), m_waiters(0) {}

bool MaxWaitMutex::checkWaiters() {
  if (Thread::m_threadsActive.load(std::memory_order_relaxed) <= 0 || m_maxWaiters == 0) return false;
  if (m_count > 0 && ::pthread_equal(m_owner, ::pthread_self())) return false;
  Lock guard(m_waiterMutex);
  if (m_waiters < m_maxWaiters) {
    ++m_waiters;
    return true;
  }
  VORN_THROW(vorn::TryAgainException, 11, "too many clients waiting for mutex (configure more threads?)");
}

void MaxWaitMutex::releaseWaiter() {
  Lock guard(m_waiterMutex);
  --m_waiters;
}

int MaxWaitMutex::waiterCount() {
  Lock guard(m_waiterMutex);
  return m_waiters;
}

void MaxWaitMutex::lock() {
  if (noThreads()) return;
  const bool counted = checkWaiters();
  try {
    Mutex::lock();
  } catch (...) {
    if (counted) releaseWaiter();
    throw;
  }
  if (counted) releaseWaiter();
}

bool MaxWaitMutex::tryLock() {
  if (noThreads()) return true;
  const bool counted = checkWaiters();
  bool locked;
  try {
    locked = Mutex::tryLock();
  } catch (...) {
    if (counted) releaseWaiter();
    throw;
  }
  if (counted) releaseWaiter();
  return locked;
}

Mutex& getMutex(Mutex*& slot) {
  if (slot == nullptr) slot = new Mutex;
  return *slot;
}

// ---- Lock ----

Lock::Lock(Mutex& mutex) : m_mutex(mutex), m_prevCancelState(PTHREAD_CANCEL_ENABLE), m_locked(false) { doLock(); }

Lock::Lock(Mutex& mutex, int seconds, long nanoseconds)
    : m_mutex(mutex), m_prevCancelState(PTHREAD_CANCEL_ENABLE), m_locked(false) {
  struct timespec interval;
  interval.tv_sec = seconds;
  interval.tv_nsec = nanoseconds;
  if (seconds == 0 && nanoseconds == 0) {
    interval.tv_sec = DEFAULT_TRY_LOCK_SLEEP_SEC;
    interval.tv_nsec = DEFAULT_TRY_LOCK_SLEEP_NSEC;
  }
  if (noThreads()) return;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_prevCancelState);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  try {
    for (;;) {
      if (m_mutex.tryLock()) {
        m_locked = true;
        return;
      }
      if (::nanosleep(&interval, nullptr) != 0 && errno != EINTR) {
        int err = errno;
        VORN_THROW_SYS(-1, err, "OS call failed");
      }
    }
  } catch (...) {
    // No lock is held and none will be released: the caller gets its
    // cancellation state back here, as a failed tryLock gives it back.
    int ignored;
    ::pthread_setcancelstate(m_prevCancelState, &ignored);
    throw;
  }
}

Lock::Lock(Mutex& mutex, bool tryOnly)
    : m_mutex(mutex), m_prevCancelState(PTHREAD_CANCEL_ENABLE), m_locked(false) {
  if (!tryOnly) {
    doLock();
    return;
  }
  if (!tryLock()) VORN_THROW(vorn::TryAgainException, -1, "Unable to lock the mutex.");
}

Lock::~Lock() noexcept(false) { unLock(); }

void Lock::doLock() {
  if (noThreads()) return;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_prevCancelState);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  try {
    m_mutex.lock();
  } catch (...) {
    // Nothing is held: the caller gets its cancellation state back.
    int ignored;
    ::pthread_setcancelstate(m_prevCancelState, &ignored);
    throw;
  }
  m_locked = true;
}

JUVO_CANCELLATION_POINT void Lock::unLock() {
  if (!m_locked) return;
  m_mutex.unlock();
  m_locked = false;
  if (m_prevCancelState == PTHREAD_CANCEL_DISABLE) return;
  int ignored;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &ignored);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  // A cancel that arrived inside the critical section takes effect here.
  ::pthread_testcancel();
}

bool Lock::tryLock() {
  if (noThreads()) return true;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_prevCancelState);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  if (m_mutex.tryLock()) {
    m_locked = true;
    return true;
  }
  int ignored;
  rc = ::pthread_setcancelstate(m_prevCancelState, &ignored);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  return false;
}

void Lock::wait() { m_mutex.wait(nullptr); }

bool Lock::wait(const struct timespec* deadline) { return m_mutex.wait(deadline); }

bool Lock::wait(long seconds, long nanoseconds) {
  // The deadline is now (with its nanoseconds) plus the interval, so a wait
  // never ends before the interval has passed.
  struct timespec deadline;
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds + nanoseconds / 1000000000L;
  deadline.tv_nsec += nanoseconds % 1000000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  } else if (deadline.tv_nsec < 0) {
    deadline.tv_sec -= 1;
    deadline.tv_nsec += 1000000000L;
  }
  return m_mutex.wait(&deadline);
}

void Lock::signalOne() { m_mutex.signal(); }

void Lock::signalAll() { m_mutex.signalAll(); }

}  // namespace vorn

// ---- ReaderWriterLock ----

ReaderWriterLock::ReaderWriterLock()
    : writerActive(0), readerCount(0), writersWaiting(0), upgradesPending(0), writeDepth(0), writerThread(0) {}

ReaderWriterLock::~ReaderWriterLock() {}

bool ReaderWriterLock::isReader() {
  const pthread_t me = ::pthread_self();
  return std::any_of(readerThreads.begin(), readerThreads.end(),
                     [me](pthread_t t) { return ::pthread_equal(t, me) != 0; });
}

bool ReaderWriterLock::isWriter() { return writerThread != 0 && ::pthread_equal(writerThread, ::pthread_self()); }

void ReaderWriterLock::removeReader() {
  const pthread_t me = ::pthread_self();
  for (auto it = readerThreads.begin(); it != readerThreads.end(); ++it) {
    if (::pthread_equal(*it, me)) {
      readerThreads.erase(it);
      --readerCount;
      return;
    }
  }
}

void ReaderWriterLock::addReader() {
  ++readerCount;
  readerThreads.push_back(::pthread_self());
}

void ReaderWriterLock::readLock() {
  vorn::Lock guard(mutex);
  if (!isWriter() && !isReader()) {
    while (writerActive == 1 || writersWaiting > 0 || upgradesPending > 0) mutex.wait(nullptr);
  }
  addReader();
}

void ReaderWriterLock::readUnlock() {
  vorn::Lock guard(mutex);
  removeReader();
  if (writersWaiting > 0 || upgradesPending > 0) mutex.signalAll();
}

void ReaderWriterLock::upgradeStep() {
  removeReader();
  if (isWriter()) {
    ++writeDepth;
    return;
  }
  ++upgradesPending;
  int holds = 0;
  while (isReader()) {
    removeReader();
    ++holds;
  }
  while (writerActive == 1 || readerCount > 0) mutex.wait(nullptr);
  writerActive = 1;
  writerThread = ::pthread_self();
  --upgradesPending;
  ++writeDepth;
  for (int i = 0; i < holds; ++i) addReader();
}

void ReaderWriterLock::writeLock() {
  vorn::Lock guard(mutex);
  if (isWriter()) {
    ++writeDepth;
  } else if (isReader()) {
    upgradeStep();
    addReader();
  } else {
    ++writersWaiting;
    while (writerActive == 1 || readerCount > 0 || upgradesPending > 0) mutex.wait(nullptr);
    writerActive = 1;
    writerThread = ::pthread_self();
    --writersWaiting;
    ++writeDepth;
  }
}

void ReaderWriterLock::writeUnlock() {
  vorn::Lock guard(mutex);
  if (writeDepth-- == 1) {
    writerActive = 0;
    writerThread = 0;
    mutex.signalAll();
  }
}

void ReaderWriterLock::upgrade() {
  vorn::Lock guard(mutex);
  upgradeStep();
}

ReaderLock::ReaderLock(ReaderWriterLock& lock) : m_lock(lock), upgraded(false) { m_lock.readLock(); }

ReaderLock::~ReaderLock() noexcept(false) {
  if (upgraded)
    m_lock.writeUnlock();
  else
    m_lock.readUnlock();
}

void ReaderLock::upgrade() {
  m_lock.upgrade();
  upgraded = true;
}

WriterLock::WriterLock(ReaderWriterLock& lock) : m_lock(lock) { m_lock.writeLock(); }

WriterLock::~WriterLock() noexcept(false) { m_lock.writeUnlock(); }
