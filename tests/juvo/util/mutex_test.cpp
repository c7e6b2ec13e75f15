// Recursive mutexes, the scoped lock with its no-thread rule and cancellation
// switch, the waiter-bounded mutex and the reader/writer lock.
#include "juvo/util/include/mutex.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"
#include "juvo/util/include/thread.h"

namespace {

using vorn_test::Gate;
using vorn_test::spinUntil;

// Reads the calling thread's cancel state and leaves it as it was. POSIX threads offer no plain
// getter, so the first call switches cancellation off just to learn the previous state, and the
// second call puts that state back; tmp receives the interim value and is dropped.
int cancelState() {
  int old;
  int tmp;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  pthread_setcancelstate(old, &tmp);
  return old;
}

// Uses CLOCK_REALTIME, the clock against which POSIX condition waits measure an absolute deadline
// by default, so a time taken here can be shifted and passed to wait as its deadline.
timespec realNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

// Gives b minus a, negative when b is earlier. The LL constant keeps the product in long long, and
// a negative nanosecond difference simply borrows from the seconds: from 1 s 900000000 ns to 3 s
// 100000000 ns it is 2 * 1000000000 - 800000000 = 1200000000.
long long nanosBetween(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
}

// Switches real locking on for the length of a test, as any Thread object does.
class ThreadsOn : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so m_marker is already in the count here.
  void SetUp() override { ASSERT_GE(Thread::m_threadsActive.load(), 1); }
  // The object is not started; its existence is enough. gtest builds a fresh fixture for each test
  // and destroys it afterwards, which lets the count fall back to 0 for the tests that require no
  // Thread at all.
  Thread m_marker;
};

}  // namespace

// ---- vorn::Mutex ----

TEST(Mutex, RecursionCountsAndOwner) {
  vorn::Mutex m;
  EXPECT_EQ(m.count(), 0);
  // A zero pthread_t stands for "no owner"; the last unlock below has to bring this value back
  // together with the count of 0.
  EXPECT_EQ(m.owner(), pthread_t(0));
  m.lock();
  EXPECT_EQ(m.count(), 1);
  EXPECT_TRUE(pthread_equal(m.owner(), pthread_self()));
  m.lock();
  EXPECT_EQ(m.count(), 2);
  ASSERT_TRUE(m.tryLock());
  EXPECT_EQ(m.count(), 3);
  // Three levels are held now, two from lock and one from tryLock, so two unlocks must leave count
  // 1 with this thread still the owner. A successful tryLock owes an unlock just as lock does.
  m.unlock();
  m.unlock();
  EXPECT_EQ(m.count(), 1);
  EXPECT_TRUE(pthread_equal(m.owner(), pthread_self()));
  m.unlock();
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.owner(), pthread_t(0));
}

TEST(Mutex, TryLockFromAnotherThread) {
  vorn::Mutex m;
  m.lock();
  bool whileHeld = true;
  // The attempt has to come from a second thread, because the owner's own tryLock would succeed by
  // recursion. The join in the same statement makes sure whileHeld is written before it is read.
  std::thread([&] { whileHeld = m.tryLock(); }).join();
  EXPECT_FALSE(whileHeld);
  m.unlock();

  bool afterRelease = false;
  pthread_t taker = 0;
  std::thread([&] {
    afterRelease = m.tryLock();
    // Read before the unlock, while the new thread still owns the mutex; after its release the
    // owner would be 0 and the comparison below would prove nothing.
    taker = m.owner();
    if (afterRelease) m.unlock();
  }).join();
  EXPECT_TRUE(afterRelease);
  EXPECT_FALSE(pthread_equal(taker, pthread_self()));
  EXPECT_EQ(m.count(), 0);
}

TEST(Mutex, GetMutexCreatesOnceIntoEmptySlot) {
  // The slot is static and keeps its mutex until the process ends. If the test is repeated in one
  // process the slot is already filled, and the checks still hold, since they compare addresses
  // and do not demand a new object.
  static vorn::Mutex* slot = nullptr;
  vorn::Mutex& first = vorn::getMutex(slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(&first, slot);
  EXPECT_EQ(&vorn::getMutex(slot), &first);
}

// ---- The no-thread rule ----

namespace {
// Carries the mutex into rawTryLock and the result out, as pthread_create passes a single pointer.
// It lives on the creating test's stack, so that test must join the thread before the struct goes
// out of scope.
struct RawTry {
  vorn::Mutex* mutex;
  bool took;
};
// Thread body started with pthread_create, so no Thread object is made and the count of active
// threads stays 0. What it takes it gives back itself, because a recursive mutex must be unlocked
// by its owner.
void* rawTryLock(void* arg) {
  RawTry* t = static_cast<RawTry*>(arg);
  t->took = t->mutex->tryLock();
  if (t->took) t->mutex->unlock();
  return nullptr;
}
}  // namespace

TEST(LockWithoutThreads, LocksNothing) {
  // The count of Thread objects decides whether a Lock really locks. One left alive by an earlier
  // test would make the lock below take the mutex, and the zero counts would fail.
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::Mutex m;
  {
    vorn::Lock l(m);
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
    // A thread of the raw threads library takes the very same mutex.
    RawTry t{&m, false};
    pthread_t id;
    ASSERT_EQ(pthread_create(&id, nullptr, rawTryLock, &t), 0);
    pthread_join(id, nullptr);
    EXPECT_TRUE(t.took);
    // With locking off, tryLock answers true although it takes nothing, so a caller that tests the
    // result goes on into its guarded code as usual. The count of 0 on the next line shows that no
    // level was added.
    EXPECT_TRUE(l.tryLock());
    EXPECT_EQ(m.count(), 0);
    l.signalAll();
    l.signalOne();
  }
  EXPECT_EQ(m.count(), 0);
}

TEST(LockWithoutThreads, TakenBeforeFirstThreadReleasesNothingAfter) {
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::Mutex m;
  {
    // Built while the count of Thread objects is 0, so it takes nothing and has to remember that.
    // The next statement raises the count to 1, yet the later unLock must not release a level that
    // was not acquired.
    vorn::Lock l(m);
    Thread first;
    EXPECT_EQ(Thread::m_threadsActive.load(), 1);
    EXPECT_EQ(m.count(), 0);
    // Leaving the scope destroys the Thread first, then the lock: build the
    // opposite order explicitly.
    l.unLock();
    EXPECT_EQ(m.count(), 0);
    // Now that a Thread exists the same lock really locks.
    l.doLock();
    // The rule is applied at the moment of doLock, not fixed when the lock is constructed: the
    // same object that took nothing before now moves the count from 0 to 1.
    EXPECT_EQ(m.count(), 1);
    // Released by hand while the Thread still exists. As first is declared after l it is destroyed
    // before it, so the destructor of l runs with the count of Thread objects back at 0.
    l.unLock();
    EXPECT_EQ(m.count(), 0);
  }
  EXPECT_EQ(Thread::m_threadsActive.load(), 0);
}

TEST(LockWithoutThreads, SignalsDoNothing) {
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::Mutex m;
  Gate holding;
  bool woken = true;
  // A std::thread does not raise the count of Thread objects, so signals stay switched off, while
  // the Mutex itself, used directly without a Lock, still locks and waits for real.
  std::thread waiter([&] {
    m.lock();
    holding.open();
    timespec deadline = realNow();
    // The sum can reach a whole second, which is not a valid nanosecond field for a deadline. With
    // 800000000 it becomes 1100000000, turned into one more second and 100000000. One carry is
    // enough, because the sum stays below 1300000000.
    deadline.tv_nsec += 300000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    woken = m.wait(&deadline);
    m.unlock();
  });
  ASSERT_TRUE(holding.wait());
  // Succeeds only once the waiter sits in its condition wait.
  m.lock();
  m.signal();
  m.signalAll();
  // The waiter needs the mutex back before its wait can return, so it must be free before the
  // join.
  m.unlock();
  waiter.join();
  // False means the wait ended at its deadline: both signals came while the thread was waiting,
  // and neither woke it.
  EXPECT_FALSE(woken);
}

// ---- vorn::Lock with threads ----

TEST_F(ThreadsOn, NestedLocksCountAndCancellation) {
  vorn::Mutex m;
  ASSERT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
  {
    vorn::Lock outer(m);
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(cancelState(), PTHREAD_CANCEL_DISABLE);
    {
      vorn::Lock inner(m);
      EXPECT_EQ(m.count(), 2);
    }
    // The inner lock gives back one level and no more. Cancellation must stay off, since a cancel
    // acting here would hit a thread that still holds the mutex.
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(cancelState(), PTHREAD_CANCEL_DISABLE);
  }
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
}

TEST_F(ThreadsOn, LeaveAndReenter) {
  vorn::Mutex m;
  vorn::Lock l(m);
  EXPECT_EQ(m.count(), 1);
  l.unLock();
  EXPECT_EQ(m.count(), 0);
  // A second unLock on a lock that holds nothing has to leave the count at 0. After doLock the
  // object holds a level again, which its destructor releases.
  l.unLock();
  EXPECT_EQ(m.count(), 0);
  l.doLock();
  EXPECT_EQ(m.count(), 1);
}

TEST_F(ThreadsOn, TryConstructor) {
  vorn::Mutex m;
  {
    // The second argument asks for an attempt instead of a blocking wait: a free mutex is taken as
    // by the plain constructor, a busy one leads to the exception tested below.
    vorn::Lock free(m, true);
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(cancelState(), PTHREAD_CANCEL_DISABLE);
  }
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);

  Gate held;
  Gate release;
  std::thread holder([&] {
    vorn::Lock l(m);
    held.open();
    release.wait();
  });
  // Without this wait the attempt could run before holder has the mutex, and would then succeed.
  ASSERT_TRUE(held.wait());
  bool thrown = false;
  try {
    // When a constructor throws, no destructor runs for the object. The constructor therefore has
    // to leave cancellation enabled by itself, which is checked after the catch block.
    vorn::Lock busy(m, true);
    ADD_FAILURE() << "a busy mutex was taken";
  } catch (const vorn::TryAgainException& e) {
    thrown = true;
    EXPECT_STREQ(e.what(), "Unable to lock the mutex.");
    EXPECT_EQ(e.rc(), -1);
    EXPECT_STREQ(e.className(), "TryAgainException");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
  release.open();
  holder.join();
  EXPECT_EQ(m.count(), 0);
}

TEST_F(ThreadsOn, TryLockMethod) {
  vorn::Mutex m;
  vorn::Lock l(m);
  // Drops the level taken by the constructor, so that holder can get the mutex; the Lock object
  // stays usable for the attempts below.
  l.unLock();
  Gate held;
  Gate release;
  std::thread holder([&] {
    m.lock();
    held.open();
    release.wait();
    m.unlock();
  });
  ASSERT_TRUE(held.wait());
  // A busy mutex gives false here, where the trying constructor throws. The failed attempt must
  // also leave cancellation enabled, since nothing is held.
  EXPECT_FALSE(l.tryLock());
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
  release.open();
  holder.join();
  EXPECT_TRUE(l.tryLock());
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_DISABLE);
  l.unLock();
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
}

namespace {
// True while thread tid of this process sleeps in nanosleep (a thread that
// runs, or waits in anything else, gives false).
bool inNanosleep(pid_t tid) {
  // The kernel writes the number of the system call in which the thread is blocked as the first
  // word of this file. For a running thread the word is text, so reading a number fails, as it
  // does when the file cannot be opened.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;  // "running"
  // The C library may carry out nanosleep through either system call, so both numbers count. The
  // second is not defined on every architecture, hence the guard around it.
  if (number == SYS_clock_nanosleep) return true;
#ifdef SYS_nanosleep
  if (number == SYS_nanosleep) return true;
#endif
  return false;
}
}  // namespace

TEST_F(ThreadsOn, PollingConstructorWaitsForRelease) {
  vorn::Mutex m;
  // The /proc path needs the kernel's thread id, not a pthread_t. It is taken in the thread that
  // will poll, and holder then uses it to watch that thread.
  const pid_t me = static_cast<pid_t>(::syscall(SYS_gettid));
  if (!std::ifstream("/proc/self/task/" + std::to_string(me) + "/syscall"))
    GTEST_SKIP() << "the system call of a thread cannot be read here";
  Gate held;
  std::atomic<bool> sawSleep{false};
  std::thread holder([&] {
    m.lock();
    held.open();
    // The mutex is released only once the polling lock, having failed its
    // first attempt, sleeps between attempts; a lock that blocked in the
    // mutex instead is never seen sleeping.
    sawSleep = spinUntil([&] { return inNanosleep(me); });
    m.unlock();
  });
  ASSERT_TRUE(held.wait());
  // Taken while holder surely has the mutex, since holder lets go only after it has seen the sleep
  // or its spin has ended. The measured time therefore covers the failed first attempt and the
  // sleep after it.
  const auto before = std::chrono::steady_clock::now();
  {
    vorn::Lock l(m, 0, 0);  // the 10 ms default interval
    // Taken at the next attempt after the release: one whole interval at least.
    EXPECT_GE(std::chrono::steady_clock::now() - before,
              std::chrono::seconds(vorn::DEFAULT_TRY_LOCK_SLEEP_SEC) +
                  std::chrono::nanoseconds(vorn::DEFAULT_TRY_LOCK_SLEEP_NSEC));
    EXPECT_EQ(m.count(), 1);
    EXPECT_TRUE(pthread_equal(m.owner(), pthread_self()));
    EXPECT_EQ(cancelState(), PTHREAD_CANCEL_DISABLE);
  }
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
  holder.join();
  EXPECT_TRUE(sawSleep);
}

TEST_F(ThreadsOn, PollingConstructorFailureRestoresCancellation) {
  vorn::Mutex m;
  Gate held;
  Gate release;
  std::thread holder([&] {
    m.lock();
    held.open();
    release.wait();
    m.unlock();
  });
  ASSERT_TRUE(held.wait());
  ASSERT_EQ(cancelState(), PTHREAD_CANCEL_ENABLE);
  // The mutex is busy, so the constructor sleeps, and a nanosecond field of a
  // whole second makes that sleep fail.
  std::optional<vorn::SystemException> e =
      vorn_test::caught<vorn::SystemException>([&] { vorn::Lock l(m, 0, 1000000000L); });
  const int stateAfter = cancelState();
  // The holder is released and joined before the exception is asserted, so a missing exception
  // ends the test with no thread left behind.
  release.open();
  holder.join();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->rc(), -1);
  EXPECT_STREQ(e->what(), "OS call failed: Invalid argument");
  EXPECT_EQ(stateAfter, PTHREAD_CANCEL_ENABLE);
  EXPECT_EQ(m.count(), 0);
}

// ---- Condition waits ----

TEST_F(ThreadsOn, TimedWaitEndsAtItsDeadlineNotBefore) {
  vorn::Mutex m;
  vorn::Lock l(m);
  // A whole-second interval with no nanoseconds must not end early, whatever
  // the current time's nanoseconds are.
  for (int round = 0; round < 2; ++round) {
    timespec before = realNow();
    // False reports a timeout. The start time is read before the call and the end time after it,
    // so the measured span cannot be shorter than the wait itself.
    EXPECT_FALSE(l.wait(1, 0));
    timespec after = realNow();
    EXPECT_GE(nanosBetween(before, after), 1000000000LL);
    // The wait gives the mutex up while it sleeps and must have it again, at the same depth, when
    // it returns.
    EXPECT_EQ(m.count(), 1);
  }
  timespec before = realNow();
  // A fraction of a second can carry too: started at 0.9 s past a full second, the deadline falls
  // at 0.15 s past the next one.
  EXPECT_FALSE(l.wait(0, 250000000L));
  EXPECT_GE(nanosBetween(before, realNow()), 250000000LL);
}

TEST_F(ThreadsOn, PastDeadlineReturnsFalseAtOnce) {
  vorn::Mutex m;
  vorn::Lock l(m);
  timespec past = realNow();
  past.tv_sec -= 10;
  // The deadline lies ten seconds back, so there is nothing to wait for; even so the mutex must be
  // held by this thread at count 1 on return.
  EXPECT_FALSE(l.wait(&past));
  EXPECT_EQ(m.count(), 1);
  EXPECT_TRUE(pthread_equal(m.owner(), pthread_self()));
}

TEST_F(ThreadsOn, SignalWakesWaiter) {
  vorn::Mutex m;
  // A plain bool is enough: ready is written and tested with m held, and woken is read after the
  // join.
  bool ready = false;
  bool woken = false;
  Gate waiting;
  std::thread waiter([&] {
    vorn::Lock l(m);
    // Opened with m held, so whoever gets the mutex after this knows that the thread has reached
    // its wait. The loop around the wait tests ready again, because a condition wait may also
    // return without a signal.
    waiting.open();
    while (!ready) woken = l.wait(60, 0);
  });
  ASSERT_TRUE(waiting.wait());
  {
    vorn::Lock l(m);  // the waiter has released the mutex in its wait
    ready = true;
    l.signalOne();
  }
  waiter.join();
  EXPECT_TRUE(woken);
}

TEST_F(ThreadsOn, SignalAllWakesEveryWaiter) {
  vorn::Mutex m;
  bool ready = false;
  int inWait = 0;
  int done = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      vorn::Lock l(m);
      // Counted with the mutex held, and the mutex is given up only in the wait. When the main
      // thread reads 4, all four threads are waiting, and a single signalAll has to reach them
      // all.
      ++inWait;
      while (!ready) l.wait();
      ++done;
    });
  }
  ASSERT_TRUE(spinUntil([&] {
    vorn::Lock l(m);
    return inWait == 4;
  }));
  {
    vorn::Lock l(m);
    ready = true;
    l.signalAll();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(done, 4);
}

TEST_F(ThreadsOn, WaitWithRecursiveHoldReleasesAllButOneLevel) {
  vorn::Mutex m;
  bool ready = false;
  int countInWaiterAfter = 0;
  Gate waiting;
  std::thread waiter([&] {
    vorn::Lock outer(m);
    // The second Lock raises the count to 2. If the wait released just one level, the mutex would
    // stay held and the main thread could not get in to set ready.
    vorn::Lock inner(m);
    waiting.open();
    while (!ready) inner.wait();
    countInWaiterAfter = m.count();
  });
  ASSERT_TRUE(waiting.wait());
  {
    // Only possible when the waiter's two levels were both released.
    vorn::Lock l(m);
    EXPECT_EQ(m.count(), 1);
    ready = true;
    l.signalAll();
  }
  waiter.join();
  // After the wait the depth must be 2 again, because two destructors each release one level.
  EXPECT_EQ(countInWaiterAfter, 2);
  EXPECT_EQ(m.count(), 0);
}

// ---- Cancellation while a lock is held ----

namespace {

// Records that the cancellation hook ran. The flag is atomic, so it may be set in one thread and
// read in another.
class CancelProbe : public Thread {
 public:
  void onCancel() override { cancelledHook = true; }
  std::atomic<bool> cancelledHook{false};
};

// Shared by the test and the holder thread. held reports that both locks are taken, and go lets
// the thread continue once the cancel has been requested. The flags record how far it came:
// innerReleased is expected, the other two are not.
struct HeldCancel {
  vorn::Mutex mutex;
  Gate held;
  Gate go;
  std::atomic<bool> innerReleased{false};
  std::atomic<bool> outerReleased{false};
  std::atomic<bool> endReached{false};
};

void* holdAcrossCancel(void* arg) {
  HeldCancel* s = static_cast<HeldCancel*>(arg);
  {
    vorn::Lock outer(s->mutex);
    {
      vorn::Lock inner(s->mutex);
      s->held.open();
      // A cancellation point, but cancellation is off while the lock is held.
      s->go.wait();
    }
    s->innerReleased = true;
    Thread::yield();  // still disabled: the outer lock is held
  }
  // The outer lock's destructor has just switched cancellation on again, and the pending request
  // must end the thread there. Reaching this line would mean that the cancel was lost or came too
  // late.
  s->outerReleased = true;
  s->endReached = true;
  return nullptr;
}

}  // namespace

TEST(LockCancellation, ActsWhenOutermostLockIsReleased) {
  HeldCancel s;
  CancelProbe t;
  t.start("holder", holdAcrossCancel, &s);
  ASSERT_TRUE(s.held.wait());
  // Requested while the thread holds both locks and waits at go, so the request stays pending.
  // Opening go first could let the thread run to its end uncancelled.
  t.cancel();
  s.go.open();
  t.join();
  EXPECT_TRUE(s.innerReleased);
  EXPECT_FALSE(s.outerReleased);
  EXPECT_FALSE(s.endReached);
  EXPECT_TRUE(t.cancelledHook);
  EXPECT_TRUE(t.isCancelled());
  EXPECT_FALSE(t.isRunning());
  // The cancelled holder left the mutex free.
  EXPECT_TRUE(s.mutex.tryLock());
  s.mutex.unlock();
}

// ---- vorn::MaxWaitMutex ----

TEST_F(ThreadsOn, MaxWaitMutexRefusesWaitersOverItsBound) {
  vorn::MaxWaitMutex m(2);
  m.lock();
  std::vector<std::thread> blocked;
  for (int i = 0; i < 2; ++i) {
    blocked.emplace_back([&] {
      m.lock();
      m.unlock();
    });
  }
  // The bound of 2 must be used up first. With a place still free, the third thread would wait for
  // the mutex held here instead of being refused, and its join would not return.
  ASSERT_TRUE(spinUntil([&] { return m.waiterCount() == 2; }));

  bool refused = false;
  std::thread third([&] {
    try {
      m.lock();
      m.unlock();
    } catch (const vorn::TryAgainException& e) {
      refused = true;
      EXPECT_STREQ(e.what(), "too many clients waiting for mutex (configure more threads?)");
      EXPECT_EQ(e.rc(), 11);
    }
  });
  third.join();
  EXPECT_TRUE(refused);
  // The refused thread must not remain in the count, or the bound would shrink with each refusal.
  EXPECT_EQ(m.waiterCount(), 2);

  // The owner is never counted when it locks again.
  m.lock();
  EXPECT_EQ(m.count(), 2);
  EXPECT_TRUE(m.tryLock());
  // Three unlocks answer two lock calls and one tryLock; the last of them lets the blocked threads
  // through.
  m.unlock();
  m.unlock();
  m.unlock();
  for (auto& t : blocked) t.join();
  EXPECT_EQ(m.waiterCount(), 0);
  EXPECT_EQ(m.count(), 0);
}

TEST(MaxWaitMutexWithoutThreads, LocksNothing) {
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::MaxWaitMutex m(1);
  m.lock();
  // No unlock follows in this test and none is owed, as neither call takes a level while no Thread
  // exists.
  EXPECT_EQ(m.count(), 0);
  EXPECT_TRUE(m.tryLock());
  EXPECT_EQ(m.count(), 0);
}

// ---- ReaderWriterLock ----

namespace {

// Exposes the lock's state and reports when a reader reaches its wait test.
class ProbedRWLock : public ReaderWriterLock {
 public:
  // Counts the calls before passing on to the base class. A test notes the count, starts a reader
  // and waits for a rise; the reader may still be on its way into its wait then, which is why
  // syncWithWaiter follows.
  bool isReader() override {
    ++readerChecks;
    return ReaderWriterLock::isReader();
  }
  // A copy of the lock's fields, filled in one go by state() with the internal mutex held, so the
  // values belong to the same moment.
  struct State {
    int writerActive, readerCount, writersWaiting, upgradesPending, writeDepth;
    size_t readerEntries;
  };
  State state() {
    vorn::Lock l(mutex);
    return State{writerActive, readerCount, writersWaiting, upgradesPending, writeDepth, readerThreads.size()};
  }
  // Looks at all six fields, so a hold that was only partly given back shows up, for example a
  // reader entry left behind with readerCount at 0.
  bool free() {
    State s = state();
    return s.writerActive == 0 && s.readerCount == 0 && s.writeDepth == 0 && s.readerEntries == 0 &&
           s.writersWaiting == 0 && s.upgradesPending == 0;
  }
  // Returns once a thread that tested its wait condition sits in its wait
  // (it holds the lock's mutex until the wait releases it).
  void syncWithWaiter() { vorn::Lock l(mutex); }
  bool writerIs(pthread_t t) {
    vorn::Lock l(mutex);
    return writerThread != 0 && pthread_equal(writerThread, t);
  }
  std::atomic<int> readerChecks{0};
};

class RWLockTest : public ::testing::Test {
 protected:
  Thread m_marker;  // switches real locking on
  // Declared after m_marker, so real locking is on before this lock is built and stays on until it
  // is gone.
  ProbedRWLock m_lock;
};

}  // namespace

TEST_F(RWLockTest, SeveralReadersAtOnce) {
  const int readers = 4;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  std::atomic<int> allSeen{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < readers; ++i) {
    threads.emplace_back([&] {
      ReaderLock r(m_lock);
      std::unique_lock<std::mutex> l(m);
      ++inside;
      cv.notify_all();
      // Each reader keeps its read lock while it waits for all four to be inside. If readers
      // excluded one another, inside would stop at 1 and the waits would run out after 30 seconds
      // with allSeen too low.
      if (cv.wait_for(l, std::chrono::seconds(30), [&] { return inside == readers; })) ++allSeen;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(allSeen.load(), readers);
  EXPECT_TRUE(m_lock.free());
}

TEST_F(RWLockTest, WriterExcludesReadersAndWriters) {
  std::atomic<bool> readerIn{false};
  std::atomic<bool> writerIn{false};
  // Declared outside the writer's block: both threads start while w holds the lock, can get in
  // only after w is gone, and are joined after that.
  std::thread reader, writer;
  {
    WriterLock w(m_lock);
    EXPECT_TRUE(m_lock.isWriter());
    int checksBefore = m_lock.readerChecks;
    reader = std::thread([&] {
      ReaderLock r(m_lock);
      readerIn = true;
    });
    ASSERT_TRUE(spinUntil([&] { return m_lock.readerChecks > checksBefore; }));
    // Once this returns, the reader has given the internal mutex up in its wait, so a false
    // readerIn means that it is blocked and not merely slow.
    m_lock.syncWithWaiter();
    writer = std::thread([&] {
      WriterLock w2(m_lock);
      writerIn = true;
    });
    ASSERT_TRUE(spinUntil([&] { return m_lock.state().writersWaiting == 1; }));
    EXPECT_FALSE(readerIn);
    EXPECT_FALSE(writerIn);
    EXPECT_EQ(m_lock.state().writeDepth, 1);
  }
  reader.join();
  writer.join();
  EXPECT_TRUE(readerIn);
  EXPECT_TRUE(writerIn);
  EXPECT_TRUE(m_lock.free());
}

TEST_F(RWLockTest, WriterRecursionAndReadsByTheWriter) {
  {
    WriterLock w1(m_lock);
    {
      WriterLock w2(m_lock);
      EXPECT_EQ(m_lock.state().writeDepth, 2);
      ReaderLock r(m_lock);  // the writer reads without blocking
      EXPECT_EQ(m_lock.state().readerCount, 1);
    }
    // Leaving the inner block released the read hold first and then one write level. The outer
    // write hold keeps writerActive at 1 with depth 1.
    EXPECT_EQ(m_lock.state().writeDepth, 1);
    EXPECT_EQ(m_lock.state().writerActive, 1);
    EXPECT_EQ(m_lock.state().readerCount, 0);
  }
  EXPECT_TRUE(m_lock.free());
  // Another thread can now write.
  bool wrote = false;
  std::thread([&] {
    WriterLock w(m_lock);
    wrote = true;
  }).join();
  EXPECT_TRUE(wrote);
}

TEST_F(RWLockTest, ReaderUpgradeWaitsForOtherReaders) {
  Gate otherHolds;
  Gate otherLeave;
  std::thread other([&] {
    ReaderLock r(m_lock);
    otherHolds.open();
    otherLeave.wait();
  });
  ASSERT_TRUE(otherHolds.wait());
  std::atomic<bool> upgraded{false};
  pthread_t upgraderId = 0;
  Gate upgraderDone;
  std::thread upgrader([&] {
    upgraderId = pthread_self();
    ReaderLock r(m_lock);
    r.upgrade();
    upgraded = true;
    EXPECT_TRUE(m_lock.isWriter());
    EXPECT_FALSE(m_lock.isReader());
    // Keeps the write hold until the main thread has looked at the state; without it the lock
    // could be free again before the checks.
    upgraderDone.wait();
  });
  ASSERT_TRUE(spinUntil([&] { return m_lock.state().upgradesPending == 1; }));
  EXPECT_FALSE(upgraded);
  // The upgrading thread has already given up its own read hold while it waits, so the 1 is the
  // other reader.
  EXPECT_EQ(m_lock.state().readerCount, 1);
  otherLeave.open();
  other.join();
  ASSERT_TRUE(spinUntil([&] { return upgraded.load(); }));
  EXPECT_EQ(m_lock.state().writerActive, 1);
  EXPECT_EQ(m_lock.state().readerCount, 0);
  upgraderDone.open();
  upgrader.join();
  EXPECT_TRUE(m_lock.free());
}

TEST_F(RWLockTest, ReaderTakingWriteLockKeepsItsReadHold) {
  Gate otherHolds;
  Gate otherLeave;
  std::thread other([&] {
    ReaderLock r(m_lock);
    otherHolds.open();
    otherLeave.wait();
  });
  ASSERT_TRUE(otherHolds.wait());
  std::atomic<bool> writing{false};
  Gate check;
  std::thread mixed([&] {
    // Two read levels are kept while the write lock is requested. The request counts as a pending
    // upgrade and waits for the other reader alone, and once granted the state shows one writer
    // beside two read holds.
    m_lock.readLock();
    m_lock.readLock();
    m_lock.writeLock();
    writing = true;
    check.wait();
    // Each hold is given back by its own call, the write level first; the lock is free only after
    // the second readUnlock.
    m_lock.writeUnlock();
    m_lock.readUnlock();
    m_lock.readUnlock();
  });
  ASSERT_TRUE(spinUntil([&] { return m_lock.state().upgradesPending == 1; }));
  EXPECT_FALSE(writing);
  otherLeave.open();
  other.join();
  ASSERT_TRUE(spinUntil([&] { return writing.load(); }));
  ProbedRWLock::State s = m_lock.state();
  EXPECT_EQ(s.writerActive, 1);
  EXPECT_EQ(s.readerCount, 2);
  EXPECT_EQ(s.readerEntries, 2u);
  check.open();
  mixed.join();
  EXPECT_TRUE(m_lock.free());
}

TEST_F(RWLockTest, NewReaderWaitsBehindWaitingWriter) {
  std::mutex orderMutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> l(orderMutex);
    order.push_back(what);
  };
  std::thread writer, lateReader;
  {
    ReaderLock first(m_lock);
    writer = std::thread([&] {
      WriterLock w(m_lock);
      note("writer");
    });
    ASSERT_TRUE(spinUntil([&] { return m_lock.state().writersWaiting == 1; }));
    int checksBefore = m_lock.readerChecks;
    // Started only when the writer is known to be waiting. Although a reader is already inside,
    // this one must queue behind the writer; otherwise a steady stream of readers could keep
    // writers out for good.
    lateReader = std::thread([&] {
      ReaderLock r(m_lock);
      note("reader");
    });
    ASSERT_TRUE(spinUntil([&] { return m_lock.readerChecks > checksBefore; }));
    m_lock.syncWithWaiter();
    EXPECT_EQ(m_lock.state().readerCount, 1);  // only the first reader is in
  }
  writer.join();
  lateReader.join();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "writer");
  EXPECT_EQ(order[1], "reader");
  EXPECT_TRUE(m_lock.free());
}

TEST_F(RWLockTest, StressKeepsReadersAndWritersApart) {
  const int threads = 6;
  const int rounds = 1500;
  std::atomic<int> readersIn{0};
  std::atomic<int> writersIn{0};
  std::atomic<int> violations{0};
  long shared[2] = {0, 0};  // a writer keeps both equal
  std::vector<std::thread> pool;
  for (int n = 0; n < threads; ++n) {
    pool.emplace_back([&, n] {
      // Each thread runs its own generator from its own seed, so its sequence of choices is the
      // same in every run, though the interleaving is not. The unsigned arithmetic wraps by
      // definition.
      unsigned seed = 12345u + n;
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes two bits from the middle of the number, because the low bits of such a generator
        // repeat after few steps. Kind 0 writes, 1 reads and upgrades, 2 and 3 read, so about half
        // of the rounds are plain reads.
        int kind = (seed >> 16) % 4;
        if (kind == 0) {
          WriterLock w(m_lock);
          // fetch_add returns the value from before the addition, so anything but 0 means that
          // another writer is inside.
          if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) ++violations;
          ++shared[0];
          // Gives up the processor while shared[0] is one ahead of shared[1], so that a reader let
          // in by mistake has a good chance of seeing them differ.
          sched_yield();
          ++shared[1];
          writersIn.fetch_sub(1);
        } else if (kind == 1) {
          ReaderLock r(m_lock);
          // Several threads may upgrade at the same time. A pending upgrade holds no read lock, so
          // two of them do not wait for each other's read hold.
          r.upgrade();
          if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) ++violations;
          ++shared[0];
          ++shared[1];
          writersIn.fetch_sub(1);
        } else {
          ReaderLock r(m_lock);
          readersIn.fetch_add(1);
          if (writersIn.load() != 0) ++violations;
          if (shared[0] != shared[1]) ++violations;
          readersIn.fetch_sub(1);
        }
      }
    });
  }
  for (auto& t : pool) t.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(shared[0], shared[1]);
  EXPECT_TRUE(m_lock.free());
}

// ---- The warning of a recursive wait ----

TEST_F(ThreadsOn, RecursiveWaitWarnsWithTheCount) {
  // The next step covers a directory under /etc with an empty file system, which must not be
  // visible outside the test's own mounts.
  REQUIRE_PRIVATE_MOUNTS();
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
  vorn_test::TempDir dir;
  const std::string logPath = dir.file("x.log");
  // The file has to exist before ConfigureDestination runs, and that has to come before the waits,
  // for the warnings to reach the log that is read back at the end.
  vorn_test::writeFile("/etc/morvex/morvex.conf",
                       "logger.destination: " + logPath + "\nlogger.file.flush.frequency: 1\n");
  vorn::Props(false, true);
  ConfigureDestination(true);

  vorn::Mutex m;
  {
    vorn::Lock outer(m);
    vorn::Lock inner(m);
    timespec past = realNow();
    past.tv_sec -= 1;
    EXPECT_FALSE(inner.wait(&past));
    EXPECT_EQ(m.count(), 2);
    EXPECT_FALSE(outer.wait(&past));  // the count belongs to the mutex, whichever Lock waits
  }
  {
    vorn::Lock once(m);
    timespec past = realNow();
    past.tv_sec -= 1;
    EXPECT_FALSE(once.wait(&past));  // the normal case warns nothing
  }
  std::istringstream in(vorn_test::readFile(logPath));
  std::vector<std::string> warnings;
  std::string line;
  // Keeps the lines that speak of the mutex and cuts each one behind "]: ", so the varying text in
  // front of the message does not enter the comparison.
  while (std::getline(in, line))
    if (line.find(" mutex ") != std::string::npos) warnings.push_back(line.substr(line.find("]: ") + 3));
  // Two waits at depth 2 give two lines; the wait at depth 1 adds none.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "WARN  mutex Mutex::wait called with lock held recursively: count = 2");
  EXPECT_EQ(warnings[1], warnings[0]);
}
