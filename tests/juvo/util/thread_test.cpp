// Thread: the count that switches locking on, start, join, detach, cancel,
// kill, self, the cancellation-aware sleep and the processor binding.
#include "juvo/util/include/thread.h"

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

using vorn_test::Gate;
using vorn_test::spinUntil;

class Probe : public Thread {
 public:
  void onCancel() override { ++cancelHooks; }
  std::atomic<int> cancelHooks{0};
};

struct RunState {
  Gate started;
  Gate finish;
  std::atomic<bool> ended{false};
  Thread* selfSeen = nullptr;
  std::atomic<int> value{0};
};

void* waitThenEnd(void* arg) {
  RunState* r = static_cast<RunState*>(arg);
  r->selfSeen = Thread::self();
  r->started.open();
  r->finish.wait();
  r->ended = true;
  return nullptr;
}

void* returnAtOnce(void* arg) {
  static_cast<RunState*>(arg)->value = 42;
  return arg;
}

void* sleepLong(void* arg) {
  RunState* r = static_cast<RunState*>(arg);
  r->started.open();
  Thread::sleep(3600);
  r->ended = true;
  return nullptr;
}

}  // namespace

// ---- The thread count ----

TEST(ThreadCount, IsAtomic) {
  static_assert(std::is_same<decltype(Thread::m_threadsActive), std::atomic<int>>::value,
                "the count is read without a lock everywhere");
}

TEST(ThreadCount, FirstThreadSwitchesLockingOnLastSwitchesItOff) {
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::Mutex m;
  {
    Thread first;
    EXPECT_EQ(Thread::m_threadsActive.load(), 1);
    {
      vorn::Lock l(m);
      EXPECT_EQ(m.count(), 1);
    }
    {
      Thread second;
      EXPECT_EQ(Thread::m_threadsActive.load(), 2);
    }
    EXPECT_EQ(Thread::m_threadsActive.load(), 1);
  }
  EXPECT_EQ(Thread::m_threadsActive.load(), 0);
  vorn::Lock l(m);
  EXPECT_EQ(m.count(), 0);
}

TEST(ThreadCount, ConcurrentConstructionAndDestruction) {
  Thread marker;
  const int base = Thread::m_threadsActive.load();
  std::vector<std::thread> workers;
  std::atomic<bool> belowBase{false};
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      for (int j = 0; j < 2000; ++j) {
        Thread t;
        if (Thread::m_threadsActive.load() <= base) belowBase = true;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_FALSE(belowBase);
  EXPECT_EQ(Thread::m_threadsActive.load(), base);
}

TEST(ThreadCount, SetThreadsActive) {
  ASSERT_EQ(Thread::m_threadsActive.load(), 0);
  Thread::setThreadsActive(true);
  EXPECT_EQ(Thread::m_threadsActive.load(), 1);
  Thread::setThreadsActive(true);
  EXPECT_EQ(Thread::m_threadsActive.load(), 2);
  Thread::setThreadsActive(false);
  EXPECT_EQ(Thread::m_threadsActive.load(), 0);
}

TEST(ThreadCount, ThreadSupportIsKnownAndPresent) {
  EXPECT_TRUE(Thread::checkThreadSupport());
  EXPECT_TRUE(Thread::m_threadsSupported);
  EXPECT_TRUE(Thread::m_threadSupportKnown);
}

// ---- Start, join, detach ----

TEST(ThreadRun, StartRunsEntryWithArgumentAndName) {
  RunState r;
  Thread t;
  EXPECT_EQ(t.getThreadId(), pthread_t(0));
  t.start("worker-1", waitThenEnd, &r);
  ASSERT_TRUE(r.started.wait());
  EXPECT_EQ(t.getName(), "worker-1");
  EXPECT_NE(t.getThreadId(), pthread_t(0));
  EXPECT_TRUE(t.isRunning());
  EXPECT_EQ(r.selfSeen, &t);
  r.finish.open();
  t.join();
  EXPECT_TRUE(r.ended);
  EXPECT_FALSE(t.isRunning());
  EXPECT_FALSE(t.isCancelled());
  t.join();  // a second join returns at once
}

TEST(ThreadRun, NullNameKeepsTheEmptyName) {
  RunState r;
  Thread t;
  t.start(nullptr, returnAtOnce, &r);
  t.join();
  EXPECT_EQ(t.getName(), "");
  EXPECT_EQ(r.value, 42);
}

TEST(ThreadRun, SelfOnMainThreadIsNull) {
  EXPECT_EQ(Thread::self(), nullptr);
  Thread* seen = reinterpret_cast<Thread*>(1);
  std::thread([&] { seen = Thread::self(); }).join();
  EXPECT_EQ(seen, nullptr);
}

TEST(ThreadRun, DetachThenJoinReturnsAtOnce) {
  RunState r;
  Thread t;
  t.start("detached", waitThenEnd, &r);
  ASSERT_TRUE(r.started.wait());
  t.detach();
  t.join();
  r.finish.open();
  // The thread writes to its object until its entry function has returned.
  ASSERT_TRUE(spinUntil([&] { return r.ended && !t.isRunning(); }));
}

TEST(ThreadRun, ObjectMayBeDestroyedUnstarted) {
  const int before = Thread::m_threadsActive.load();
  { Thread t; }
  EXPECT_EQ(Thread::m_threadsActive.load(), before);
}

TEST(ThreadRun, JoinAndKillOfAnUnstartedThreadReturnAtOnce) {
  Thread t;
  t.join();
  t.kill();
  t.detach();
  EXPECT_EQ(t.getThreadId(), pthread_t(0));
  EXPECT_FALSE(t.isCancelled());
  // The object can still be started, and its thread joined.
  RunState r;
  t.start("late", returnAtOnce, &r);
  t.join();
  EXPECT_EQ(r.value, 42);
}

// ---- Cancel and kill ----

TEST(ThreadCancel, CancelEndsCancellationAwareSleep) {
  RunState r;
  Probe t;
  t.start("sleeper", sleepLong, &r);
  ASSERT_TRUE(r.started.wait());
  t.cancel();
  t.join();
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(t.isCancelled());
  EXPECT_FALSE(t.isRunning());
  EXPECT_EQ(t.cancelHooks.load(), 1);
}

TEST(ThreadCancel, KillCancelsAndJoins) {
  RunState r;
  Probe t;
  t.start("killed", sleepLong, &r);
  ASSERT_TRUE(r.started.wait());
  t.kill();
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(t.isCancelled());
  EXPECT_EQ(t.cancelHooks.load(), 1);
  t.join();
}

TEST(ThreadCancel, CancelAfterEntryReturnedSendsNothing) {
  RunState r;
  Probe t;
  t.start("short", returnAtOnce, &r);
  ASSERT_TRUE(spinUntil([&] { return r.value == 42 && !t.isRunning(); }));
  t.cancel();
  EXPECT_FALSE(t.isCancelled());
  t.join();
  EXPECT_EQ(t.cancelHooks.load(), 0);
}

namespace {
struct Deferred {
  Gate disabled;
  Gate requested;
  std::atomic<bool> pastEnable{false};
};
void* disableThenEnable(void* arg) {
  Deferred* d = static_cast<Deferred*>(arg);
  Thread::disableCancel();
  d->disabled.open();
  d->requested.wait();  // a cancellation point, but cancellation is off
  Thread::yield();
  Thread::enableCancel();  // acts on the pending request at once
  d->pastEnable = true;
  return nullptr;
}
}  // namespace

TEST(ThreadCancel, EnableCancelActsOnPendingRequest) {
  Deferred d;
  Probe t;
  t.start("deferred", disableThenEnable, &d);
  ASSERT_TRUE(d.disabled.wait());
  t.cancel();
  d.requested.open();
  t.join();
  EXPECT_FALSE(d.pastEnable);
  EXPECT_EQ(t.cancelHooks.load(), 1);
}

// ---- sleep ----

TEST(ThreadSleep, FullSleepReturnsTrue) {
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(Thread::sleep(0, 10));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(10));
  before = std::chrono::steady_clock::now();
  EXPECT_TRUE(Thread::sleep(0, 2, 500, 250000));  // 2 ms + 0.5 ms + 0.25 ms
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(2750));
}

TEST(ThreadSleep, NanosecondFieldOfASecondOrMoreThrows) {
  try {
    Thread::sleep(0, 1000);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_EQ(e.rc(), -1);
    EXPECT_STREQ(e.what(), "OS call failed: Invalid argument");
    EXPECT_STREQ(e.className(), "SystemException");
  }
}

namespace {
void onSignal(int) {}
}  // namespace

TEST(ThreadSleep, SignalCutsSleepShort) {
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  std::atomic<bool> done{false};
  bool result = true;
  std::thread sleeper([&] {
    result = Thread::sleep(3600);
    done = true;
  });
  pthread_t id = sleeper.native_handle();
  // The signal may land before the sleep begins; repeat until one cuts it.
  ASSERT_TRUE(spinUntil([&] {
    if (!done) pthread_kill(id, SIGUSR1);
    return done.load();
  }));
  sleeper.join();
  EXPECT_FALSE(result);
  sigaction(SIGUSR1, &old, nullptr);
}

// ---- Processor binding ----

TEST(ThreadCpu, MonoBindsToCpuZeroAndReleases) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));

  SetMonoProcessor(true);
  cpu_set_t now;
  ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
  // The kernel may grant CPU 0 even when the starting affinity left it out
  // (any CPU of the cgroup's set is allowed), so what the binding did is read
  // back rather than guessed from the starting set.
  const bool bound = CPU_COUNT(&now) == 1 && CPU_ISSET(0, &now);
  if (bound) {
    EXPECT_EQ(Thread::m_numCpuCoreInUse, 1);
  } else {
    // CPU 0 was not to be had: the binding failed, the affinity is as it was
    // and every core counts.
    EXPECT_FALSE(CPU_ISSET(0, &before));
    EXPECT_TRUE(CPU_EQUAL(&before, &now));
    EXPECT_EQ(Thread::m_numCpuCoreInUse, online);
  }

  SetMonoProcessor(false);
  EXPECT_EQ(Thread::m_numCpuCoreInUse, online);
  ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
  EXPECT_GE(CPU_COUNT(&now), CPU_COUNT(&before));
}

// ---- Configuration and log lines ----

namespace {

class ThreadConfigTest : public log_testing::FileLogTest {
 protected:
  // Messages of the logger "util.thread" (the text after the logger name).
  std::vector<std::string> threadLines() const { return messagesOf("util.thread"); }
};

// What a started thread finds about itself: its stack size and its
// scheduling policy and priority.
struct StackProbe {
  size_t stackSize = 0;
  int policy = -1;
  int priority = -1;
};

void* probeStack(void* arg) {
  StackProbe* p = static_cast<StackProbe*>(arg);
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &p->stackSize);
    pthread_attr_destroy(&attr);
  }
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &p->policy, &param) == 0) p->priority = param.sched_priority;
  return nullptr;
}

// Whether this process may run a thread with real-time scheduling.
bool realTimePermitted() {
  int rc = -1;
  std::thread([&] {
    sched_param param;
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }).join();
  return rc == 0;
}

// Takes real-time scheduling away from the calling process: no CAP_SYS_NICE
// and a real-time priority limit of 0.
bool dropRealTime() {
  struct rlimit none = {0, 0};
  if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return false;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << (CAP_SYS_NICE % 32);
  data[CAP_SYS_NICE / 32].effective &= ~bit;
  data[CAP_SYS_NICE / 32].permitted &= ~bit;
  data[CAP_SYS_NICE / 32].inheritable &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

size_t defaultStackSize() {
  size_t size = 0;
  std::thread([&] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
  }).join();
  return size;
}

}  // namespace

TEST_F(ThreadConfigTest, ConfiguredStackSize) {
  configure("log.util.thread: DEBUG\nkelvard.clients.threads.stacksize: 262144\n");
  StackProbe p;
  Thread t;
  t.start("stack", probeStack, &p);
  t.join();
  EXPECT_EQ(p.stackSize, 262144u);
  std::vector<std::string> lines = threadLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Set the pthread stack size to 262144");
}

TEST_F(ThreadConfigTest, UnusableStackSizesAreIgnoredSilently) {
  const size_t system = defaultStackSize();
  for (const char* value : {"0", "abc", "-4096"}) {
    configure(std::string("log.util.thread: DEBUG\nkelvard.clients.threads.stacksize: ") + value + "\n");
    StackProbe p;
    Thread t;
    t.start("stack", probeStack, &p);
    t.join();
    EXPECT_EQ(p.stackSize, system) << value;
  }
  EXPECT_TRUE(threadLines().empty());
}

TEST_F(ThreadConfigTest, RefusedStackSizeIsLogged) {
  configure("log.util.thread: DEBUG\nkelvard.clients.threads.stacksize: 100\n");
  StackProbe p;
  Thread t;
  t.start("stack", probeStack, &p);
  t.join();
  EXPECT_EQ(p.stackSize, defaultStackSize());
  std::vector<std::string> lines = threadLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Failed to set the thread stack size, using system default");
}

TEST_F(ThreadConfigTest, PriorityKeyStartsThreadsWithRealTimeScheduling) {
  if (geteuid() != 0 || !realTimePermitted()) GTEST_SKIP() << "real-time scheduling is not permitted here";
  configure("log.util.thread: DEBUG\nkelvard.clients.threads.priority: Yes\n");
  StackProbe p;
  Thread t;
  t.start("fifo", probeStack, &p);
  t.join();
  EXPECT_EQ(p.policy, SCHED_FIFO);
  EXPECT_EQ(p.priority, sched_get_priority_min(SCHED_FIFO));
  EXPECT_TRUE(threadLines().empty());

  configure("log.util.thread: DEBUG\nkelvard.clients.threads.priority: no\n");
  StackProbe off;
  Thread u;
  u.start("other", probeStack, &off);
  u.join();
  int mainPolicy;
  sched_param mainParam;
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &mainPolicy, &mainParam), 0);
  EXPECT_EQ(off.policy, mainPolicy);
  EXPECT_EQ(off.priority, mainParam.sched_priority);
}

TEST_F(ThreadConfigTest, PriorityKeyWithoutPrivilegeFallsBackToInheritedScheduling) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give up the privilege in a child";
  configure("log.util.thread: DEBUG\nkelvard.clients.threads.priority: true\n");
  int mainPolicy;
  sched_param mainParam;
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &mainPolicy, &mainParam), 0);
  const std::string result = file_testing::inChild([&] {
    if (!dropRealTime()) return std::string("<cannot drop real-time scheduling>");
    StackProbe p;
    Thread t;
    t.start("fallback", probeStack, &p);
    t.join();
    return std::to_string(p.policy) + " " + std::to_string(p.priority) + "\n" + log_testing::joined(threadLines());
  });
  EXPECT_EQ(result, std::to_string(mainPolicy) + " " + std::to_string(mainParam.sched_priority) +
                        "\nReal-time thread scheduling not permitted, using inherited scheduling\n");
}

TEST_F(ThreadConfigTest, MonoProcessorLogsCoreCount) {
  configure("log.util.thread: DEBUG\n");
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  if (!CPU_ISSET(0, &mine)) GTEST_SKIP() << "CPU 0 is not available to this process";
  SetMonoProcessor(true);
  SetMonoProcessor(false);
  std::vector<std::string> lines = threadLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kelvard will use 1 CPU core(s)");
  EXPECT_EQ(lines[1], "kelvard will use " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPU core(s)");
}

namespace {
struct Parked {
  Gate started;
  Gate finish;
};
void* park(void* arg) {
  Parked* p = static_cast<Parked*>(arg);
  p->started.open();
  p->finish.wait();
  return nullptr;
}
int priorityOf(const Thread& t) {
  int policy;
  sched_param param;
  if (pthread_getschedparam(t.getThreadId(), &policy, &param) != 0) return -1;
  return policy == SCHED_FIFO ? param.sched_priority : -1;
}
}  // namespace

TEST_F(ThreadConfigTest, ChangePriorityWhenConfigured) {
  configure("log.util.thread: DEBUG\nkelvard.clients.threads.priority: Yes\n");
  Parked p;
  Thread t;
  t.start("prio", park, &p);
  ASSERT_TRUE(p.started.wait());
  sched_param param;
  param.sched_priority = 10;
  int rc = pthread_setschedparam(t.getThreadId(), SCHED_FIFO, &param);
  if (rc != 0) {
    p.finish.open();
    t.join();
    GTEST_SKIP() << "real-time scheduling is not permitted here: " << rc;
  }
  changePriority(&t, 5);
  EXPECT_EQ(priorityOf(t), 15);
  changePriority(&t, -3);
  EXPECT_EQ(priorityOf(t), 12);
  p.finish.open();
  t.join();
  std::vector<std::string> lines = threadLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Increase thread priority to 15");
  EXPECT_EQ(lines[1], "Decrease thread priority to 12");
}

TEST_F(ThreadConfigTest, ChangePriorityDoesNothingUnlessConfigured) {
  for (const char* keys : {"kelvard.clients.threads.priority: no\n", ""}) {
    configure(std::string("log.util.thread: DEBUG\n") + keys);
    Parked p;
    Thread t;
    t.start("prio", park, &p);
    ASSERT_TRUE(p.started.wait());
    int policy;
    sched_param before;
    ASSERT_EQ(pthread_getschedparam(t.getThreadId(), &policy, &before), 0);
    changePriority(&t, 5);
    sched_param after;
    int policyAfter;
    ASSERT_EQ(pthread_getschedparam(t.getThreadId(), &policyAfter, &after), 0);
    EXPECT_EQ(policyAfter, policy);
    EXPECT_EQ(after.sched_priority, before.sched_priority);
    p.finish.open();
    t.join();
  }
  EXPECT_TRUE(threadLines().empty());
}
