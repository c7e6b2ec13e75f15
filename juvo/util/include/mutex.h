// Recursive mutexes with one built-in condition variable, the waiter-bounded
// mutex and the reader/writer lock with its scoped holders. The scoped lock
// (lock.h) skips all locking while the process has no Thread object.
#ifndef JUVO_UTIL_INCLUDE_MUTEX_H_
#define JUVO_UTIL_INCLUDE_MUTEX_H_

#include <list>
#include <pthread.h>
#include <time.h>

#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  virtual void lock() ACQUIRE();
  virtual void unlock() RELEASE();
  // False at once when another thread holds the mutex.
  virtual bool tryLock() TRY_ACQUIRE(true);

  // Waits on the condition. deadline is absolute wall-clock time, or null for
  // no limit. True when woken, false when the deadline passed.
  bool wait(const struct timespec* deadline);
  // Wake one / all waiters; nothing while no Thread object exists.
  void signal();
  void signalAll();

  int count() const { return m_count; }
  pthread_t owner() const { return m_owner; }

 protected:
  pthread_mutex_t m_mutex;
  pthread_cond_t m_cond;
  int m_count;
  pthread_t m_owner;
};

// A mutex that lets at most maxWaiters threads wait for it at once (0: no limit).
class MaxWaitMutex : public Mutex {
 public:
  explicit MaxWaitMutex(int maxWaiters);
  void lock() override ACQUIRE();
  bool tryLock() override TRY_ACQUIRE(true);
  // Threads currently counted as waiting for the mutex.
  int waiterCount();

 private:
  // Counts the caller as a waiter when the bound applies to it; throws
  // vorn::TryAgainException (11) when the bound is reached.
  bool checkWaiters();
  void releaseWaiter();

  int m_maxWaiters;
  Mutex m_waiterMutex;
  int m_waiters;
};

// Creates a Mutex into an empty slot on first use and returns it.
Mutex& getMutex(Mutex*& slot);

}  // namespace vorn

// Reader/writer lock: many readers or one (recursive) writer; a reader may upgrade.
class CAPABILITY("reader/writer lock") ReaderWriterLock {
 public:
  ReaderWriterLock();
  virtual bool isReader();
  virtual bool isWriter();
  virtual void removeReader();
  virtual void addReader();
  virtual ~ReaderWriterLock();

  void readLock() ACQUIRE_SHARED();
  void readUnlock() RELEASE_SHARED();
  void writeLock() ACQUIRE();
  void writeUnlock() RELEASE();
  void upgrade();

 protected:
  // One read hold of the caller becomes the write lock; runs with mutex held.
  void upgradeStep();

  vorn::Mutex mutex;
  int writerActive;
  int readerCount;
  int writersWaiting;
  int upgradesPending;
  int writeDepth;
  std::list<pthread_t> readerThreads;
  pthread_t writerThread;
};

// Scoped shared hold of a ReaderWriterLock.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(ReaderWriterLock& lock) ACQUIRE_SHARED(lock);
  virtual ~ReaderLock() noexcept(false) RELEASE();
  void upgrade();
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  ReaderWriterLock& m_lock;
  bool upgraded;
};

// Scoped exclusive hold of a ReaderWriterLock.
class SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(ReaderWriterLock& lock) ACQUIRE(lock);
  virtual ~WriterLock() noexcept(false) RELEASE();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  ReaderWriterLock& m_lock;
};

#endif  // JUVO_UTIL_INCLUDE_MUTEX_H_
