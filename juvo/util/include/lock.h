// The scoped lock used by nearly every critical section of the system. It does
// nothing while the process has no Thread object, and disables thread
// cancellation while it is held.
#ifndef JUVO_UTIL_INCLUDE_LOCK_H_
#define JUVO_UTIL_INCLUDE_LOCK_H_

#include <time.h>

#include "juvo/util/include/mutex.h"

namespace vorn {

const int DEFAULT_TRY_LOCK_SLEEP_SEC = 0;
const long DEFAULT_TRY_LOCK_SLEEP_NSEC = 10000000;

class SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(Mutex& mutex) ACQUIRE(mutex);
  // Takes the mutex by repeated tries, sleeping the interval between them
  // (0 s and 0 ns mean the default 10 ms).
  Lock(Mutex& mutex, int seconds, long nanoseconds) ACQUIRE(mutex);
  // One attempt; throws vorn::TryAgainException "Unable to lock the mutex." (-1) on failure.
  Lock(Mutex& mutex, bool tryOnly) ACQUIRE(mutex);
  // May act on a cancellation request that arrived while the lock was held.
  ~Lock() noexcept(false) RELEASE();

  void doLock() ACQUIRE();
  void unLock() RELEASE();
  bool tryLock() TRY_ACQUIRE(true);

  void wait();
  bool wait(const struct timespec* deadline);
  // Waits until now + seconds + nanoseconds (the deadline is normalised).
  bool wait(long seconds, long nanoseconds);
  void signalOne();
  void signalAll();

 private:
  Lock(const Lock&);
  Lock& operator=(const Lock&);

  Mutex& m_mutex;
  int m_prevCancelState;
  bool m_locked;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_LOCK_H_
