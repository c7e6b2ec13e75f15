// Run queues and time queues: the registry, posting order, throttling and
// refusal at a full queue, keyed de-duplication, due times, periodic
// re-posting, the random start delay, postEvent, interruption and shutdown,
// and workers under load.
#include "juvo/util/include/runqueue.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testenv.h"

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "juvo/util/include/thread.h"

using log_testing::contains;
using log_testing::fileConfig;
using log_testing::joined;
using log_testing::loadConfig;
using log_testing::logBodies;
using log_testing::Runner;

namespace {

// The longest a test waits for another thread. The waits end as soon as their condition holds, so
// the 30 seconds are spent only when something is stuck, and the caller then gets false instead of
// hanging.
const auto BOUND = std::chrono::seconds(30);

// ---- Clock and sleep of the queues under test control ------------------------

std::atomic<time_t> g_fakeNow(1000);
// Handed to the test environment as a plain function pointer, so its state has to be global. The
// value is atomic because a test moves the time while other threads may be reading it.
time_t fakeNow() { return g_fakeNow.load(); }

// Guards g_sleeps; g_sleepCv tells waitForSleeps that an entry was added.
std::mutex g_sleepMutex;
std::condition_variable g_sleepCv;
std::vector<unsigned> g_sleeps;
// Real milliseconds slept per requested 10 ms (0: do not sleep at all).
std::atomic<unsigned> g_realSleepPerTen(0);

// Stands in for the queues' sleep: it notes the requested length first and only then waits, so a
// test can see that a poster has begun to wait while that poster is still inside the call.
void recordSleep(unsigned milliseconds) {
  {
    std::lock_guard<std::mutex> l(g_sleepMutex);
    g_sleeps.push_back(milliseconds);
  }
  g_sleepCv.notify_all();
  // The division is done in whole tens: with a factor of 1, a request for 990 gives 99 real ms,
  // and a request below 10 gives 0. With the factor at 0 the thread only yields, so long waits
  // cost no test time.
  unsigned real = milliseconds / 10 * g_realSleepPerTen.load();
  if (real > 0) std::this_thread::sleep_for(std::chrono::milliseconds(real));
  else sched_yield();
}

// Returns a copy taken under the lock, so the caller can compare it while posters go on recording.
std::vector<unsigned> sleeps() {
  std::lock_guard<std::mutex> l(g_sleepMutex);
  return g_sleeps;
}

void clearSleeps() {
  std::lock_guard<std::mutex> l(g_sleepMutex);
  g_sleeps.clear();
}

// Counts the entries since the last clearSleeps, so a test has to clear before the action whose
// sleep it wants to see. Answers false if BOUND passes first.
bool waitForSleeps(size_t n) {
  std::unique_lock<std::mutex> l(g_sleepMutex);
  return g_sleepCv.wait_for(l, BOUND, [n] { return g_sleeps.size() >= n; });
}

// ---- Test tasks and helpers --------------------------------------------------

// Records what ran, in order, and lets a test wait for a count.
class Journal {
 public:
  // The entry is complete and the lock released before waiters are woken, so a woken thread does
  // not at once block on the mutex again.
  void add(const std::string& entry) {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_entries.push_back(entry);
    }
    m_cv.notify_all();
  }
  // Returns when at least n entries exist; more may follow or be there already. Tests that need an
  // exact sequence compare entries() afterwards.
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cv.wait_for(l, BOUND, [&] { return m_entries.size() >= n; });
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_entries;
  }
  size_t size() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_entries.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_entries;
};

using vorn_test::Gate;

// For conditions that have no condition variable to wait on. The predicate is called again and
// again without any lock held here, so it has to read atomics or take its own lock, as the Peek
// accessors do.
template <typename Pred>
bool spinUntil(Pred pred) {
  auto end = std::chrono::steady_clock::now() + BOUND;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    sched_yield();
  }
  return true;
}

// A task with a key, a due time and a body; de-duplication and absorption
// on request.
class Task : public vorn::QueueAble {
 public:
  // An m_absorbed of -1 means that no duplicate has been offered to this task yet; the due times
  // used by the tests are not negative, so the two cannot be confused.
  explicit Task(const std::string& key, std::function<void()> body = nullptr, time_t due = 0, bool deDup = false,
                bool absorb = false)
      : m_key(key), m_body(std::move(body)), m_due(due), m_deDup(deDup), m_absorb(absorb), m_absorbed(-1) {}
  void run() override {
    // A task may be made without a body when only its place in the queue matters; calling an empty
    // std::function would throw std::bad_function_call.
    if (m_body) m_body();
  }
  bool isDeDupable() override { return m_deDup; }
  const std::string& getKey() override { return m_key; }
  time_t getTime() override { return m_due; }
  void setTime(time_t when) override { m_due = when; }
  bool absorbDuplicate(time_t newTime) override {
    // The offered time is noted before answering, so a test can tell that the queued task was
    // asked even when it declined.
    m_absorbed = newTime;
    return m_absorb;
  }
  time_t absorbed() const { return m_absorbed; }

 private:
  std::string m_key;
  std::function<void()> m_body;
  time_t m_due;
  bool m_deDup;
  bool m_absorb;
  time_t m_absorbed;
};

// Hides the concrete type. A test that needs absorbed() has to make the Task itself and keep a
// pointer to it.
vorn::QueueAblePtr task(const std::string& key, std::function<void()> body = nullptr, time_t due = 0,
                        bool deDup = false, bool absorb = false) {
  return vorn::QueueAblePtr(new Task(key, std::move(body), due, deDup, absorb));
}

// Queues whose state a test may look at.
template <class Q>
class Peek : public Q {
 public:
  // Passes the queue's own constructor arguments on; a maxSize of 0 means no bound, and logQueue
  // marks a queue that carries log lines and reports less about itself.
  explicit Peek(const std::string& name, unsigned maxSize = 0, bool logQueue = false) : Q(name, maxSize, logQueue) {}
  std::vector<std::string> keys() {
    // The accessors take the queue's own mutex, so they may be called while a worker is running.
    // The "this->" is required: Q is a template parameter, and unqualified names are not looked up
    // in a base class that depends on it.
    vorn::Lock guard(this->mutex);
    std::vector<std::string> out;
    for (const vorn::QueueAblePtr& t : this->tasks) out.push_back(t->getKey());
    return out;
  }
  std::vector<time_t> times() {
    vorn::Lock guard(this->mutex);
    std::vector<time_t> out;
    for (const vorn::QueueAblePtr& t : this->tasks) out.push_back(t->getTime());
    return out;
  }
  vorn::QueueAblePtr front() {
    vorn::Lock guard(this->mutex);
    // An empty queue gives a null pointer, since calling front() on an empty container is
    // undefined.
    return this->tasks.empty() ? vorn::QueueAblePtr() : this->tasks.front();
  }
  bool isThrottling() {
    vorn::Lock guard(this->mutex);
    return this->throttling;
  }
  bool isWasFull() {
    vorn::Lock guard(this->mutex);
    return this->wasFull;
  }
  size_t count() {
    vorn::Lock guard(this->mutex);
    return this->tasks.size();
  }
};

typedef Peek<vorn::RunQueue> PeekRunQueue;
typedef Peek<vorn::TimeQueue> PeekTimeQueue;

// A worker thread for a queue: a run queue is run until interrupted, a time
// queue is run again and again (each call returns after its time is up).
class Worker {
 public:
  // Keeps only a reference, so the queue has to outlive the worker's run. The tests declare the
  // worker after the queue and the journal, which makes it the first of them to be destroyed.
  explicit Worker(vorn::RunQueue& queue, bool timeQueue = false) : m_queue(queue), m_timeQueue(timeQueue) {}
  // Waits for the thread, so the queue must have been interrupted or shut down before the worker
  // goes out of scope; body() has no other way to be told to stop.
  ~Worker() { m_thread.join(); }
  void start() { m_thread.start("queue-worker", &Worker::body, this); }
  Thread* thread() { return &m_thread; }
  bool endedByInterrupt() const { return m_interrupted; }
  bool finished() const { return m_finished; }

 private:
  // Static because the thread is started with a function and one void pointer; the Worker itself
  // travels in that pointer.
  static void* body(void* self) {
    Worker* w = static_cast<Worker*>(self);
    try {
      if (w->m_timeQueue) {
        // Has no exit condition of its own: the QueueInterrupted thrown out of runQueue is what
        // ends it.
        for (;;) w->m_queue.runQueue(3600);
      } else {
        w->m_queue.run();
      }
    } catch (const vorn::QueueInterrupted&) {
      w->m_interrupted = true;
    }
    // Set last, so that a test which has seen finished() can rely on endedByInterrupt() being
    // final.
    w->m_finished = true;
    return nullptr;
  }

  vorn::RunQueue& m_queue;
  bool m_timeQueue;
  Thread m_thread;
  // Atomic because the worker thread writes both flags while the test thread polls them.
  std::atomic<bool> m_interrupted{false};
  std::atomic<bool> m_finished{false};
};

// Every test: private /etc/morvex and /var/log, a Thread object alive (so
// that the queues really lock), and a test environment that gives the
// queues their clock and sleep (the system's unless a test sets them).
class QueueTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the configuration is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    loadConfig(fileConfig("log.util.runqueue: DEBUG\n"));
    clearSleeps();
    g_realSleepPerTen = 0;
  }
  // Registered queues live until they are deleted; the tests leave none behind.
  void TearDown() override {
    // The system's clock and sleep come back before the queues are deleted, so the deletions below
    // do not run on a test's fake time or add to the recorded sleeps.
    m_env.useSystemClock();
    m_env.setSleep(nullptr);
    std::vector<std::string> names;
    {
      // The names are copied under the registry's lock and the queues deleted after it is
      // released: delRunQueue takes entries out of gQueues, which would upset a loop still walking
      // it.
      vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
      for (const auto& entry : vorn::RunQueue::gQueues) names.push_back(entry.first);
    }
    for (const std::string& name : names) vorn::RunQueue::delRunQueue(name, nullptr);
  }

  // Loads the configuration into an emptied log file.
  static void reloadWithEmptyLog(const std::string& config) {
    ::truncate(log_testing::TEST_LOG, 0);
    loadConfig(config);
  }

  void useFakeClock(time_t now) {
    // The time is set before the clock is installed, so the queues cannot read a value left by an
    // earlier test.
    g_fakeNow = now;
    m_env.setClock(&fakeNow);
    m_env.setSleep(&recordSleep);
  }
  void useRecordedSleep() { m_env.setSleep(&recordSleep); }

  env_testing::TestEnv m_env;
  Thread m_lockingOn;
};

// The derived fixtures add nothing; they give each area its own suite name, so that it can be
// selected with a test filter.
class RegistryTest : public QueueTest {};
class RunQueueTest : public QueueTest {};
class ThrottleTest : public QueueTest {};
class TimeQueueTest : public QueueTest {};
class RandomDelayTest : public QueueTest {};
class PostEventTest : public QueueTest {};
class QueueLoadTest : public QueueTest {};

// ---- Registry ----------------------------------------------------------------

TEST_F(RegistryTest, LookupCreatesOnceAndTellsTheKindsApart) {
  // With the create flag false, an unknown name gives null and makes no queue.
  EXPECT_EQ(nullptr, vorn::RunQueue::getRunQueue("jobs", false, 0));
  vorn::RunQueue* jobs = vorn::RunQueue::getRunQueue("jobs", true, 7);
  ASSERT_NE(nullptr, jobs);
  EXPECT_EQ("jobs", jobs->getName());
  // The second call asks for a different size, 0 instead of 7, and must still get the same object:
  // the name alone decides which queue is returned.
  EXPECT_EQ(jobs, vorn::RunQueue::getRunQueue("jobs", true, 0));
  // A plain run queue is no time queue, and asking for one makes none.
  EXPECT_EQ(nullptr, vorn::RunQueue::getTimeQueue("jobs", true, 0));
  // The refused request for a time queue must have left the run queue registered under this name.
  EXPECT_EQ(jobs, vorn::RunQueue::getRunQueue("jobs", false, 0));

  EXPECT_EQ(nullptr, vorn::RunQueue::getTimeQueue("timers", false, 0));
  vorn::TimeQueue* timers = vorn::RunQueue::getTimeQueue("timers", true, 0);
  ASSERT_NE(nullptr, timers);
  EXPECT_EQ(timers, vorn::RunQueue::getTimeQueue("timers", false, 0));
  // A time queue is also a run queue, so the general lookup finds it. The cast brings both
  // pointers to the same type for the comparison.
  EXPECT_EQ(static_cast<vorn::RunQueue*>(timers), vorn::RunQueue::getRunQueue("timers", false, 0));

  std::vector<std::string> bodies = logBodies();
  EXPECT_TRUE(contains(bodies, "DEBUG util.runqueue Created new RunQueue jobs")) << joined(bodies);
  EXPECT_TRUE(contains(bodies, "DEBUG util.runqueue Created new TimeQueue timers")) << joined(bodies);
  // Exactly the two creations are logged; repeated and failed lookups write nothing.
  EXPECT_EQ(2u, bodies.size()) << joined(bodies);
  // The background queues of the agent are never made by this system.
  EXPECT_EQ(nullptr, vorn::RunQueue::getRunQueue("bg-MAIN", false, 0));
  EXPECT_EQ(nullptr, vorn::RunQueue::getRunQueue("bg-SECOND", false, 0));
}

// The first task parks the worker in a gate, so three more stay queued. The gate opens only once
// the queue reports that it is shutting down; the worker then leaves by interrupt, and the thread
// that called delRunQueue runs the remaining three.
TEST_F(RegistryTest, DelRunQueueShutsDownRunsTheRestAndForgets) {
  vorn::RunQueue::delRunQueue("missing", nullptr);

  vorn::RunQueue* queue = vorn::RunQueue::getRunQueue("work", true, 0);
  Journal journal;
  Gate gate;
  Worker worker(*queue);
  worker.start();
  queue->post(task("gate", [&] {
    journal.add("gate");
    gate.wait();
  }));
  // Until the gate task has started, the worker could still be idle; from here on it cannot take
  // any of the tasks posted next.
  ASSERT_TRUE(journal.waitFor(1));
  const pthread_t me = ::pthread_self();
  bool restOnCaller = true;
  for (int i = 0; i < 3; ++i)
    queue->post(task("rest", [&, i] {
      if (!::pthread_equal(me, ::pthread_self())) restOnCaller = false;
      journal.add("rest" + std::to_string(i));
    }));

  // A thread of its own is needed because delRunQueue blocks the test thread until the worker has
  // ended, and the worker cannot end while the gate is closed.
  Runner opener([&] {
    spinUntil([&] { return queue->isShuttingDown(); });
    gate.open();
  });
  vorn::RunQueue::delRunQueue("work", worker.thread());
  EXPECT_TRUE(worker.endedByInterrupt());
  // The journal shows that the drain keeps posting order behind the task that was already running.
  EXPECT_EQ((std::vector<std::string>{"gate", "rest0", "rest1", "rest2"}), journal.entries());
  EXPECT_TRUE(restOnCaller);
  EXPECT_EQ(nullptr, vorn::RunQueue::getRunQueue("work", false, 0));

  std::vector<std::string> bodies = logBodies();
  // The complete log in order. The first size is 0 because TearDown empties the registry after
  // each test; by the second deletion "work" is the one entry.
  const char* expected[] = {
      "DEBUG util.runqueue delRunQueue missing: start. gQueues Size=0.",
      "DEBUG util.runqueue delRunQueue missing: Not found.",
      "DEBUG util.runqueue Created new RunQueue work",
      "DEBUG util.runqueue delRunQueue work: start. gQueues Size=1.",
      "DEBUG util.runqueue delRunQueue work: Removing from gQueues",
      "DEBUG util.runqueue delRunQueue work: Shutting down",
      "DEBUG util.runqueue delRunQueue work: Deleting",
  };
  // A fatal check, because the loop below indexes expected[] by the number of lines logged.
  ASSERT_EQ(sizeof expected / sizeof expected[0], bodies.size()) << joined(bodies);
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(expected[i], bodies[i]);
}

// ---- Run queue: order, draining, removal -------------------------------------

TEST_F(RunQueueTest, WorkerRunsTasksInPostingOrderUnderLoad) {
  // Repeated because the interleaving of poster and worker differs from run to run; one round
  // could pass by luck.
  for (int round = 0; round < 50; ++round) {
    vorn::RunQueue queue("fifo");
    Journal journal;
    Worker worker(queue);
    worker.start();
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
      expected.push_back(std::to_string(i));
      queue.post(task("t", [&journal, i] { journal.add(std::to_string(i)); }));
    }
    // Waiting for all 40 before the shutdown makes sure that the worker ran them; otherwise the
    // shutdown would run what is left on the calling thread.
    ASSERT_TRUE(journal.waitFor(40)) << "round " << round;
    queue.shutdown(worker.thread());
    ASSERT_EQ(expected, journal.entries()) << "round " << round;
    ASSERT_TRUE(worker.endedByInterrupt());
  }
}

TEST_F(RunQueueTest, NegativeSecondsDrainsTheQueueAndReturns) {
  vorn::RunQueue queue("drain");
  Journal journal;
  for (int i = 0; i < 5; ++i) queue.post(task("t", [&journal, i] { journal.add(std::to_string(i)); }));
  // No worker is involved: the tasks run on the test thread, and the call comes back when nothing
  // is left.
  queue.runQueue(-1);
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4"}), journal.entries());
  EXPECT_TRUE(queue.isEmpty());
}

TEST_F(RunQueueTest, PositiveSecondsReturnsOnceTheTimeIsUpAndTheQueueEmpty) {
  vorn::RunQueue queue("timed");
  Journal journal;
  queue.post(task("t", [&] { journal.add("ran"); }));
  const time_t start = ::time(nullptr);
  queue.runQueue(1);
  const time_t end = ::time(nullptr);
  EXPECT_EQ(1u, journal.size());
  // Both readings are whole seconds, so a run slightly longer than 1 s can show as 2, for instance
  // from 100.97 to 102.02. The upper limit of 3 leaves a slow machine some room.
  EXPECT_GE(end - start, 1);
  EXPECT_LE(end - start, 3);
}

TEST_F(RunQueueTest, RemoveLastDropsTheNewestAndNothingWhenEmpty) {
  PeekRunQueue queue("rm");
  // On an empty queue the call must do nothing at all, not fail.
  queue.removeLast();
  EXPECT_TRUE(queue.isEmpty());
  queue.post(task("a"));
  queue.post(task("b"));
  queue.post(task("c"));
  queue.removeLast();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), queue.keys());
  EXPECT_FALSE(queue.isEmpty());
}

TEST_F(RunQueueTest, InterruptEndsTheWorkerAndIsCleared) {
  for (int round = 0; round < 50; ++round) {
    vorn::RunQueue queue("intr");
    Journal journal;
    {
      Worker worker(queue);
      worker.start();
      queue.post(task("t", [&] { journal.add("first"); }));
      // Makes sure that the task has run before the interrupt is sent, so the interrupt cannot get
      // ahead of it.
      ASSERT_TRUE(journal.waitFor(1));
      queue.interrupt();
      // interrupt() only asks the worker to stop, so its end has to be awaited. The end of this
      // block then joins the thread, and the drain below has the queue to itself.
      ASSERT_TRUE(spinUntil([&] { return worker.finished(); })) << "round " << round;
      EXPECT_TRUE(worker.endedByInterrupt());
    }
    // The flag was consumed: the queue can be drained again.
    queue.post(task("t", [&] { journal.add("second"); }));
    // If the interrupt were still pending, this call would throw QueueInterrupted instead of
    // running the second task.
    queue.runQueue(-1);
    ASSERT_EQ((std::vector<std::string>{"first", "second"}), journal.entries());
  }
}

TEST_F(RunQueueTest, ShutdownRefusesPostsAndRunsTheRestInTheCaller) {
  for (int round = 0; round < 50; ++round) {
    vorn::RunQueue queue("down");
    Journal journal;
    Gate gate;
    Worker worker(queue);
    worker.start();
    queue.post(task("gate", [&] {
      journal.add("gate");
      gate.wait();
    }));
    ASSERT_TRUE(journal.waitFor(1));
    const pthread_t me = ::pthread_self();
    // Atomic because the test has to stay well defined even if the worker, and not the caller, ran
    // one of these tasks.
    std::atomic<int> onCaller(0);
    for (int i = 0; i < 5; ++i)
      queue.post(task("rest", [&, i] {
        if (::pthread_equal(me, ::pthread_self())) ++onCaller;
        journal.add("rest" + std::to_string(i));
      }));

    Runner opener([&] {
      spinUntil([&] { return queue.isShuttingDown(); });
      gate.open();
    });
    // Returns only after the worker has ended and the five waiting tasks have run here, which is
    // why the counts below can be checked without waiting.
    queue.shutdown(worker.thread());
    opener.join();
    // One gate task plus the five that were queued behind it.
    ASSERT_EQ(6u, journal.size());
    EXPECT_EQ(5, onCaller.load());
    EXPECT_TRUE(worker.endedByInterrupt());
    EXPECT_TRUE(queue.isShuttingDown());

    // Written as try and catch because EXPECT_THROW would not let the message and the return code
    // be checked.
    try {
      queue.post(task("late"));
      FAIL() << "a post after shutdown was accepted";
    } catch (const vorn::EndOfFileException& e) {
      EXPECT_STREQ("Queue is shutting down", e.what());
      EXPECT_EQ(-1, e.rc());
    }
  }
  // A refused post writes no throw-site line.
  loadConfig(fileConfig("log: DEBUG\n"));
  vorn::RunQueue queue("quiet");
  queue.shutdown(nullptr);
  EXPECT_THROW(queue.post(task("late")), vorn::EndOfFileException);
  for (const std::string& b : logBodies()) EXPECT_EQ(std::string::npos, b.find("shutting down")) << b;
}

TEST_F(RunQueueTest, FailingTasksDoNotStopTheWorker) {
  vorn::RunQueue queue("failing");
  vorn::RunQueue logQueue("Log", 0, true);
  Journal journal;
  // The same two tasks go through a plain queue and through one marked as a log queue; the task
  // after the failing one must run in both.
  for (vorn::RunQueue* q : {&queue, &logQueue}) {
    q->post(task("bad", [] { VORN_THROW(vorn::NotFoundException, 2, "no such thing"); }));
    q->post(task("good", [&] { journal.add("after"); }));
    q->runQueue(-1);
  }
  EXPECT_EQ(2u, journal.size());
  std::vector<std::string> bodies = logBodies();
  int unhandled = 0;
  for (const std::string& b : bodies)
    if (b == "DEBUG util.runqueue unhandled exception no such thing") ++unhandled;
  // Two failures but one line: the queue that carries log lines keeps quiet about its own.
  EXPECT_EQ(1, unhandled) << joined(bodies);

  // Anything but the exception tree leaves the loop.
  queue.post(task("odd", [] { throw std::runtime_error("odd"); }));
  queue.post(task("left", [&] { journal.add("left"); }));
  // The exception escapes before the next task is taken, so "left" stays queued and the journal
  // still holds 2 entries. The following drain picks it up, which makes 3.
  EXPECT_THROW(queue.runQueue(-1), std::runtime_error);
  EXPECT_EQ(2u, journal.size());
  queue.runQueue(-1);
  EXPECT_EQ(3u, journal.size());
}

TEST_F(RunQueueTest, RandomDelayTaskOnARunQueueIsAcceptedWithANote) {
  class Refresh : public vorn::RandomDelayQueueAble {
   public:
    void run() override {}
    const std::string& getKey() override { return m_key; }
    std::string m_key = "refresh-7";
  };
  vorn::RunQueue queue("plain");
  // The task is queued as usual; the wrong kind of queue only earns a debug line with the task's
  // key.
  queue.post(vorn::QueueAblePtr(new Refresh()));
  EXPECT_FALSE(queue.isEmpty());
  EXPECT_TRUE(contains(logBodies(),
                       "DEBUG util.runqueue This RandomDelayQueueAble task (ID: refresh-7) should post to "
                       "TimeQueue, not RunQueue"))
      << joined(logBodies());
}

// ---- De-duplication ----------------------------------------------------------

TEST_F(RunQueueTest, DeDuplicationByKey) {
  struct Case {
    const char* name;
    bool newDeDup;
    bool absorb;
    bool logQueue;
    std::vector<std::string> keys;  // queue after posting a, b, then the new "a"
    bool removedLine;
  } cases[] = {
      {"queued duplicate is replaced at the back", true, false, false, {"b", "a"}, true},
      {"queued duplicate absorbs the new task", true, true, false, {"a", "b"}, false},
      {"new task without de-duplication is added", false, false, false, {"a", "b", "a"}, false},
      {"log queue replaces without a line", true, false, true, {"b", "a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reloadWithEmptyLog(fileConfig("log.util.runqueue: DEBUG\n"));
    PeekRunQueue queue("dedup", 0, c.logQueue);
    // The raw pointer is for absorbed(), and keepFirst keeps the object alive: in the cases where
    // the duplicate is replaced, the queue gives up its own reference before the test reads the
    // result.
    Task* first = new Task("a", nullptr, 11, true, c.absorb);
    vorn::QueueAblePtr keepFirst(first);
    queue.post(keepFirst);
    queue.post(task("b", nullptr, 0, true));
    vorn::QueueAblePtr second = task("a", nullptr, 42, c.newDeDup);
    queue.post(second);
    EXPECT_EQ(c.keys, queue.keys());
    if (c.newDeDup) {
      // The queued task is offered the due time of the new one, 42, whether or not it then absorbs
      // it; it is replaced only if it declines.
      EXPECT_EQ(42, first->absorbed());
    }
    if (c.absorb) {
      // The keys alone would not show which of the two objects stayed at the front, so the
      // pointers are compared.
      EXPECT_NE(second, queue.front());
    }
    EXPECT_EQ(c.removedLine, contains(logBodies(), "DEBUG util.runqueue removed duplicate request a"))
        << joined(logBodies());
  }
}

// ---- Throttling --------------------------------------------------------------

TEST_F(ThrottleTest, UnboundedQueueIsNeverThrottled) {
  // The sleeps are recorded so that a single one would show up in the check below.
  useRecordedSleep();
  PeekRunQueue queue("free", 0);
  for (int i = 0; i < 1000; ++i) queue.post(task("t"));
  EXPECT_TRUE(sleeps().empty());
  EXPECT_FALSE(queue.isThrottling());
  EXPECT_EQ(1000u, queue.count());
}

TEST_F(ThrottleTest, HalfFullSlowsPostersAndTheWorkerClearsAtOneThird) {
  useRecordedSleep();
  PeekRunQueue queue("ten", 10);
  std::vector<bool> seen;
  // Each task notes the throttling flag at the moment it runs, which makes the worker's decisions
  // visible pass by pass. Posting and draining share the test thread, so the plain vector needs no
  // lock.
  for (int i = 1; i <= 4; ++i) queue.post(task("t", [&] { seen.push_back(queue.isThrottling()); }));
  EXPECT_TRUE(sleeps().empty());
  EXPECT_FALSE(queue.isThrottling());
  queue.post(task("t", [&] { seen.push_back(queue.isThrottling()); }));
  // The fifth post into a queue of 10 is the first to be slowed, by a single sleep of 10 ms; the
  // four before it went through freely.
  EXPECT_EQ(std::vector<unsigned>{10}, sleeps());
  EXPECT_TRUE(queue.isThrottling());

  // The worker looks at each pass: 5 and 4 queued keep it, 3 clears it.
  queue.runQueue(-1);
  // One entry per pass, with 5, 4, 3, 2 and 1 tasks queued at its start. A third of 10 is 3 in
  // whole numbers, so the third pass clears the flag before its task runs.
  EXPECT_EQ((std::vector<bool>{true, true, false, false, false}), seen);
  EXPECT_FALSE(queue.isThrottling());
}

TEST_F(ThrottleTest, FullQueueWaitsInGrowingStepsThenRefuses) {
  struct Case {
    bool logQueue;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logQueue ? "log queue" : "run queue");
    reloadWithEmptyLog(fileConfig("log.util.runqueue: DEBUG\n"));
    clearSleeps();
    useRecordedSleep();
    PeekRunQueue queue("bounded", 10, c.logQueue);
    for (int i = 0; i < 10; ++i) queue.post(task("t" + std::to_string(i)));
    // Posts 1 to 4 are free, and posts 5 to 10 sleep once each, which makes six sleeps of 10 ms.
    EXPECT_EQ(std::vector<unsigned>(6, 10), sleeps());
    clearSleeps();

    std::string text;
    // The kind of queue decides the exception type: a log queue throws std::out_of_range, a plain
    // one BufferFullException with return code -1. The text is the same.
    if (c.logQueue) {
      try {
        queue.post(task("refused"));
      } catch (const std::out_of_range& e) {
        text = e.what();
      }
    } else {
      try {
        queue.post(task("refused"));
      } catch (const vorn::BufferFullException& e) {
        text = e.what();
        EXPECT_EQ(-1, e.rc());
      }
    }
    EXPECT_EQ("runqueue full 10", text);
    std::vector<unsigned> expected;
    // One refused post asks for 100 sleeps of 0, 10, 20 up to 990 ms, 49.5 seconds in total. They
    // are only recorded here, so the test does not wait them out.
    for (unsigned d = 0; d <= 990; d += 10) expected.push_back(d);
    EXPECT_EQ(expected, sleeps());
    // The refused task must not have been added and nothing queued may have been pushed out for
    // it, so t9 is still the last.
    EXPECT_EQ(10u, queue.count());
    EXPECT_EQ("t9", queue.keys().back());
    EXPECT_TRUE(queue.isWasFull());

    // The worker reports the refusal once, at its next pass.
    queue.runQueue(-1);
    std::vector<std::string> bodies = logBodies();
    int warnings = 0;
    for (const std::string& b : bodies)
      if (b == "WARN  util.runqueue bounded queue is full.  You may need to increase the value of "
               "logger.queue.size in morvex.conf.")
        ++warnings;
    // Unlike the lines about failing tasks, this warning is written for the log queue too. The
    // check holds in both cases, and the log was emptied at the start of each.
    EXPECT_EQ(1, warnings) << joined(bodies);
    EXPECT_FALSE(queue.isWasFull());
  }
}

// The worker is the only thread that empties the queue, so if its own posts waited for space,
// nothing could make that space while it waited.
TEST_F(ThrottleTest, WorkerPostingToItsOwnFullQueueIsNeverSlowedOrRefused) {
  for (int round = 0; round < 20; ++round) {
    clearSleeps();
    useRecordedSleep();
    vorn::RunQueue queue("self", 10);
    Journal journal;
    std::atomic<bool> refused(false);
    Worker worker(queue);
    worker.start();
    queue.post(task("spawner", [&] {
      // Twenty children are twice the limit of 10, and none can start before the spawner returns,
      // so the queue really goes past its bound.
      for (int i = 0; i < 20; ++i) {
        try {
          queue.post(task("child", [&] { journal.add("child"); }));
        } catch (const std::exception&) {
          refused = true;
        }
      }
      journal.add("spawner");
    }));
    // Twenty children plus the spawner's own entry.
    ASSERT_TRUE(journal.waitFor(21)) << "round " << round;
    queue.shutdown(worker.thread());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(sleeps().empty()) << "round " << round;
  }
}

TEST_F(ThrottleTest, WaitingPosterGetsInOnceTheWorkerCatchesUp) {
  for (int round = 0; round < 20; ++round) {
    clearSleeps();
    useRecordedSleep();
    g_realSleepPerTen = 1;  // the 100 waits last about 5 s in all
    PeekRunQueue queue("catchup", 10);
    Journal journal;
    Gate gate;
    Worker worker(queue);
    worker.start();
    queue.post(task("gate", [&] {
      gate.wait();
      journal.add("gate");
    }));
    // An empty queue means that the worker has taken the gate task out and is held in it. Only
    // then do the next ten posts fill the queue to exactly 10.
    ASSERT_TRUE(spinUntil([&] { return queue.count() == 0; }));
    for (int i = 0; i < 10; ++i) queue.post(task("t", [&] { journal.add("t"); }));
    ASSERT_EQ(10u, queue.count());
    // Filling the queue has recorded sleeps of its own; they are dropped so that waitForSleeps(1)
    // answers to the late poster alone.
    clearSleeps();

    std::atomic<bool> refused(false);
    Runner poster([&] {
      try {
        queue.post(task("late", [&] { journal.add("late"); }));
      } catch (const vorn::BufferFullException&) {
        refused = true;
      }
    });
    ASSERT_TRUE(waitForSleeps(1));  // the poster waits for the worker
    // From here the worker races the poster's 100 waits. The real sleeping gives it time to win;
    // with mere yields the poster could use up its waits and be refused first.
    gate.open();
    poster.join();
    EXPECT_FALSE(refused) << "round " << round;
    // The gate task, the ten that filled the queue, and the late one.
    ASSERT_TRUE(journal.waitFor(12)) << "round " << round;
    EXPECT_EQ("late", journal.entries().back());
    queue.shutdown(worker.thread());
  }
}

// ---- Time queue --------------------------------------------------------------

TEST_F(TimeQueueTest, TasksAreKeptInDueOrderAndEqualTimesInPostingOrder) {
  // The due times all lie in the past of this clock, but nothing runs them here, so only the
  // sorting on insertion is seen.
  useFakeClock(1000);
  PeekTimeQueue queue("tq");
  queue.post(task("ten", nullptr, 10));
  queue.post(task("twenty-1", nullptr, 20));
  queue.post(task("twenty-2", nullptr, 20));
  struct Case {
    const char* key;
    time_t due;
    std::vector<std::string> after;
  } cases[] = {
      {"twenty-3", 20, {"ten", "twenty-1", "twenty-2", "twenty-3"}},
      {"five", 5, {"five", "ten", "twenty-1", "twenty-2", "twenty-3"}},
      {"fifteen", 15, {"five", "ten", "fifteen", "twenty-1", "twenty-2", "twenty-3"}},
      {"thirty", 30, {"five", "ten", "fifteen", "twenty-1", "twenty-2", "twenty-3", "thirty"}},
  };
  // The cases build on each other: the queue is not emptied between them, and each expected list
  // includes the keys added before. They cover insertion behind equals, at the front, in the
  // middle and at the back.
  for (const Case& c : cases) {
    queue.post(task(c.key, nullptr, c.due));
    EXPECT_EQ(c.after, queue.keys()) << c.key;
  }
  // The id a task gets by being posted is the queue's name, a colon and the task's key.
  EXPECT_EQ("tq:five", queue.front()->getId());
}

TEST_F(TimeQueueTest, RunsOnlyDueTasksAndAtMostOnePerCallWithZero) {
  useFakeClock(150);
  PeekTimeQueue queue("due");
  Journal journal;
  for (time_t due : {100, 110, 200, 300})
    queue.post(task(std::to_string(due), [&journal, due] { journal.add(std::to_string(due)); }, due));

  queue.runQueue(0);
  EXPECT_EQ(std::vector<std::string>{"100"}, journal.entries());
  // The first of these two calls runs 110; the second finds 200 at the front, which is later than
  // 150, and runs nothing.
  queue.runQueue(0);
  queue.runQueue(0);
  EXPECT_EQ((std::vector<std::string>{"100", "110"}), journal.entries());
  g_fakeNow = 250;
  queue.runQueue(0);
  EXPECT_EQ((std::vector<std::string>{"100", "110", "200"}), journal.entries());
  EXPECT_EQ(std::vector<std::string>{"300"}, queue.keys());
  // The shutdown's drain runs at most one due task as well.
  g_fakeNow = 400;
  queue.post(task("301", nullptr, 301));
  // At 400 both 300 and 301 are due. The drain runs 300 and leaves 301 in the queue.
  queue.shutdown(nullptr);
  EXPECT_EQ(std::vector<std::string>{"301"}, queue.keys());
}

TEST_F(TimeQueueTest, PeriodicEventIsRescheduledAndPostedAgain) {
  useFakeClock(1000);
  // Taken from the registry because postEvent finds its queue by name.
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("periodic", true, 0);
  std::atomic<int> calls(0);
  // The two flags ask for de-duplication and for periodic running, in that order. The counter is
  // passed through the void pointer, since the callback takes no captures.
  ASSERT_TRUE(postEvent("tick", 60, [](void* arg) { ++*static_cast<std::atomic<int>*>(arg); }, &calls, false, true,
                        "periodic"));
  // The event is first due at 1060, one interval after posting, so nothing runs at 1000.
  queue->runQueue(0);
  EXPECT_EQ(0, calls.load());
  for (int i = 1; i <= 5; ++i) {
    // The clock lands exactly on each due time, 1060, 1120 and so on up to 1300, so a task counts
    // as due in the very second it names.
    g_fakeNow = 1000 + 60 * i;
    queue->runQueue(0);
    EXPECT_EQ(i, calls.load());
  }
  EXPECT_FALSE(queue->isEmpty());
  // Once shutting down, a periodic task is not posted again.
  g_fakeNow = 1000 + 60 * 6;
  queue->shutdown(nullptr);
  // The shutdown's drain runs the event due at 1360 once more, which makes six calls, and then
  // leaves the queue empty.
  EXPECT_EQ(6, calls.load());
  EXPECT_TRUE(queue->isEmpty());
}

TEST_F(TimeQueueTest, RePostKeepsIdAndDueTime) {
  useFakeClock(1000);
  PeekTimeQueue queue("rp");
  vorn::QueueAblePtr event(new vorn::TimedEvent("rp", "beat", 30, nullptr, nullptr, false, true));
  // The interval is added when the event is made: 1000 + 30.
  EXPECT_EQ(1030, event->getTime());
  queue.post(event);
  EXPECT_EQ("rp:beat", event->getId());
  g_fakeNow = 1031;
  queue.runQueue(0);
  // The next due time is counted from the clock at the run, 1031 + 30 = 1061, and not from the old
  // due time, which would give 1060.
  EXPECT_EQ(std::vector<time_t>{1061}, queue.times());
  // The same object goes back into the queue; no copy is made.
  EXPECT_EQ(event, queue.front());
}

TEST_F(TimeQueueTest, FailedRePostIsLogged) {
  class Flaky : public vorn::QueueAble {
   public:
    void run() override {}
    bool isPeriodic() override { return true; }
    long getRandomDelay() override {
      // Posting asks for the random delay, so this is a hook into it: the first post sees m_posts
      // at 0 and passes, the re-post after the run sees 1 and throws.
      if (m_posts++ > 0) throw std::runtime_error("cannot post again");
      return 0;
    }
    int m_posts = 0;
  };
  useFakeClock(1000);
  PeekTimeQueue queue("flaky");
  queue.post(vorn::QueueAblePtr(new Flaky()));
  queue.runQueue(0);
  // The task was already out of the queue when posting it again failed, so it is lost, and the
  // call returns normally.
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_TRUE(contains(logBodies(), "ERROR util.runqueue Timequeue::runQueue: (post periodic) cannot post again"))
      << joined(logBodies());
}

TEST_F(TimeQueueTest, TaskRunsUnderItsIdAsThreadTagAndFailuresAreLogged) {
  useFakeClock(1000);
  vorn::TimeQueue queue("tagged");
  // An outer tag is set so that the test can see whether the queue puts it back after each task.
  vorn::Logger::SetThreadTag("outer");
  queue.post(task("job", [] { VORN_LOG(vorn::GetLogger("app"), vorn::Logger::INFO, "inside"); }, 1000));
  queue.post(task("std", [] { throw std::runtime_error("broken"); }, 1000));
  // Throws something that is not derived from std::exception. A time queue catches this and the
  // runtime_error above, whereas the plain run queue lets a runtime_error out of its loop.
  queue.post(task("other", [] { throw 7; }, 1000));
  for (int i = 0; i < 3; ++i) queue.runQueue(0);
  // SetThreadTag returns the tag it replaces, so this line checks the restored tag and also clears
  // it for the tests that follow.
  EXPECT_EQ("outer", vorn::Logger::SetThreadTag(nullptr));

  std::vector<std::string> bodies = logBodies();
  EXPECT_TRUE(contains(bodies, "INFO  <tagged:job> app inside")) << joined(bodies);
  EXPECT_TRUE(contains(bodies, "DEBUG <tagged:std> util.runqueue unhandled exception broken")) << joined(bodies);
  EXPECT_TRUE(contains(bodies, "DEBUG <tagged:other> util.runqueue Timequeue::runQueue: got unknown exception"))
      << joined(bodies);

  // A time queue carrying log lines reports none of it.
  reloadWithEmptyLog(fileConfig("log.util.runqueue: DEBUG\n"));
  vorn::TimeQueue quiet("quiet", 0, true);
  quiet.post(task("std", [] { throw std::runtime_error("broken"); }, 1000));
  quiet.post(task("other", [] { throw 7; }, 1000));
  for (int i = 0; i < 2; ++i) quiet.runQueue(0);
  EXPECT_TRUE(logBodies().empty()) << joined(logBodies());
}

TEST_F(TimeQueueTest, WorkerWakesForATaskThatBecomesTheFront) {
  for (int round = 0; round < 50; ++round) {
    vorn::TimeQueue queue("wake");
    Journal journal;
    Worker worker(queue, true);
    worker.start();
    queue.post(task("later", [&] { journal.add("later"); }, ::time(nullptr) + 1000));
    // The worker may already be waiting for the task due in 1000 s. If this post did not wake it
    // or make it look at the new front, the wait below would run into its limit of 30 s.
    queue.post(task("now", [&] { journal.add("now"); }, ::time(nullptr)));
    ASSERT_TRUE(journal.waitFor(1)) << "round " << round;
    EXPECT_EQ(std::vector<std::string>{"now"}, journal.entries());
    queue.interrupt();
    ASSERT_TRUE(spinUntil([&] { return worker.finished(); }));
    EXPECT_TRUE(worker.endedByInterrupt());
    // The interrupt does not drain the queue: the later task is still in it.
    EXPECT_FALSE(queue.isEmpty());
  }
}

TEST_F(TimeQueueTest, PeriodicEventKeepsRunningOnItsWorker) {
  for (int round = 0; round < 20; ++round) {
    vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("beat", true, 0);
    Worker worker(*queue, true);
    worker.start();
    struct Count {
      std::mutex m;
      std::condition_variable cv;
      int n = 0;
    } count;
    // With an interval of 0 the event is due again as soon as it has run, so the worker keeps
    // re-posting it without pause.
    ASSERT_TRUE(postEvent("beat", 0,
                          [](void* arg) {
                            Count* c = static_cast<Count*>(arg);
                            {
                              std::lock_guard<std::mutex> l(c->m);
                              ++c->n;
                            }
                            c->cv.notify_all();
                          },
                          &count, false, true, "beat"));
    {
      std::unique_lock<std::mutex> l(count.m);
      ASSERT_TRUE(count.cv.wait_for(l, BOUND, [&] { return count.n >= 25; })) << "round " << round;
    }
    // Has to come before count goes out of scope, because the event keeps a pointer to it until
    // the queue is gone. It also frees the name, so the next round starts with a new queue.
    vorn::RunQueue::delRunQueue("beat", worker.thread());
    EXPECT_TRUE(worker.endedByInterrupt());
  }
}

// ---- Random start delay ------------------------------------------------------

class Refresh : public vorn::RandomDelayQueueAble {
 public:
  explicit Refresh(const std::string& key) : m_key(key) {}
  void run() override {}
  const std::string& getKey() override { return m_key; }

 private:
  std::string m_key;
};

TEST_F(RandomDelayTest, OneDelayForAllTasksUntilTheIntervalChanges) {
  useFakeClock(5000);
  loadConfig(fileConfig("log.util.runqueue: DEBUG\nqueueable.random.delay.interval: 2\n"));
  PeekTimeQueue queue("rd");
  std::vector<vorn::QueueAblePtr> posted;
  for (int i = 0; i < 5; ++i) {
    posted.push_back(vorn::QueueAblePtr(new Refresh("r" + std::to_string(i))));
    queue.post(posted.back());
  }
  // The delay is drawn at random, so it is worked out from the first task and then expected of the
  // others. A bare number in the setting counts minutes: 2 allows 0 to 120 seconds.
  const time_t delay = posted[0]->getTime() - 5000;
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, 120);
  for (const vorn::QueueAblePtr& t : posted) EXPECT_EQ(5000 + delay, t->getTime());
  std::vector<std::string> bodies = logBodies();
  const std::string line0 =
      "DEBUG util.runqueue Added random delay " + std::to_string(delay) + " seconds to the task (ID: r0)";
  // A draw of 0 is valid and writes no line, so the line is expected only for a delay other than
  // 0.
  EXPECT_EQ(delay != 0, contains(bodies, line0)) << joined(bodies);

  // Plain tasks and timed events get no delay.
  vorn::QueueAblePtr plain = task("plain", nullptr, 5000);
  queue.post(plain);
  EXPECT_EQ(5000, plain->getTime());

  // A new interval draws anew, within the new range ("1h" is 3600 s).
  loadConfig(fileConfig("queueable.random.delay.interval: 1h\n"));
  Refresh later("later");
  const long redrawn = later.getRandomDelay();
  EXPECT_GE(redrawn, 0);
  EXPECT_LE(redrawn, 3600);
  // A different object gets the same value: the draw belongs to the interval setting and not to
  // the task.
  EXPECT_EQ(redrawn, Refresh("again").getRandomDelay());
}

TEST_F(RandomDelayTest, NoIntervalMeansNoDelayAndNoLine) {
  // The setting is absent, zero and negative in turn.
  struct Case {
    const char* config;
  } cases[] = {{""}, {"queueable.random.delay.interval: 0\n"}, {"queueable.random.delay.interval: -1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    useFakeClock(7000);
    reloadWithEmptyLog(fileConfig(std::string("log.util.runqueue: DEBUG\n") + c.config));
    PeekTimeQueue queue("nodelay");
    vorn::QueueAblePtr t(new Refresh("r"));
    queue.post(t);
    // Without a delay the task is due at the time of posting.
    EXPECT_EQ(7000, t->getTime());
    EXPECT_EQ(0, t->getRandomDelay());
    for (const std::string& b : logBodies()) EXPECT_EQ(std::string::npos, b.find("Added random delay")) << b;
  }
}

// ---- postEvent ---------------------------------------------------------------

TEST_F(PostEventTest, AnswersFalseWithoutATimeQueue) {
  auto noop = [](void*) {};
  EXPECT_FALSE(postEvent("e", 0, noop, nullptr, false, false, "nowhere"));
  // The name exists but belongs to a plain run queue, which postEvent does not accept.
  vorn::RunQueue::getRunQueue("plain", true, 0);
  EXPECT_FALSE(postEvent("e", 0, noop, nullptr, false, false, "plain"));
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("closing", true, 0);
  queue->shutdown(nullptr);
  // A post to a queue that is shutting down is turned into the answer false; no exception reaches
  // the caller.
  EXPECT_FALSE(postEvent("e", 0, noop, nullptr, false, false, "closing"));
  for (const std::string& b : logBodies()) EXPECT_EQ(std::string::npos, b.find("postEvent")) << b;
}

TEST_F(PostEventTest, DuplicateEventReplacesTheQueuedOne) {
  useFakeClock(100);
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("events", true, 0);
  std::vector<int> ran;
  auto record = [](void* arg) { static_cast<std::vector<int>*>(arg)->push_back(1); };
  auto record2 = [](void* arg) { static_cast<std::vector<int>*>(arg)->push_back(2); };
  // Here the first flag asks for de-duplication and the second leaves the event one-shot. The
  // event's name serves as the key.
  ASSERT_TRUE(postEvent("refresh", 5, record, &ran, true, false, "events"));
  ASSERT_TRUE(postEvent("refresh", 5, record2, &ran, true, false, "events"));
  g_fakeNow = 105;
  // A call with 0 runs at most one task, so two calls are made: had both events stayed queued, the
  // second call would have added another entry to ran.
  queue->runQueue(0);
  queue->runQueue(0);
  EXPECT_EQ(std::vector<int>{2}, ran);
  EXPECT_TRUE(queue->isEmpty());
  EXPECT_TRUE(contains(logBodies(), "DEBUG util.runqueue removed duplicate request refresh")) << joined(logBodies());
}

// ---- Under load --------------------------------------------------------------

TEST_F(QueueLoadTest, ManyPostersOneWorkerKeepEachPostersOrder) {
  for (int round = 0; round < 20; ++round) {
    vorn::RunQueue queue("load");
    std::mutex m;
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> total(0);
    Worker worker(queue);
    worker.start();
    {
      // The end of this block destroys the Runners before the test goes on to wait for the total.
      std::vector<std::unique_ptr<Runner>> posters;
      for (int p = 0; p < 4; ++p)
        posters.emplace_back(new Runner([&, p] {
          for (int i = 0; i < 250; ++i)
            queue.post(task("p", [&, p, i] {
              std::lock_guard<std::mutex> l(m);
              seen[p].push_back(i);
              ++total;
            }));
        }));
    }
    // Four posters with 250 tasks each.
    ASSERT_TRUE(spinUntil([&] { return total.load() == 1000; })) << "round " << round;
    queue.shutdown(worker.thread());
    // After the shutdown no task can still write to seen, so it is read without the mutex. The
    // order between posters is left open; only the order within each one is fixed.
    for (int p = 0; p < 4; ++p) {
      ASSERT_EQ(250u, seen[p].size());
      for (int i = 0; i < 250; ++i) ASSERT_EQ(i, seen[p][i]);
    }
  }
}

// Posters racing a shutdown: each post is either refused or run before
// shutdown returns.
TEST_F(QueueLoadTest, PostsRacingAShutdownAreRefusedOrRun) {
  for (int round = 0; round < 50; ++round) {
    vorn::RunQueue queue("closing");
    std::atomic<int> accepted(0);
    std::atomic<int> refused(0);
    std::atomic<int> ran(0);
    int ranByShutdown = 0;
    Worker worker(queue);
    worker.start();
    {
      std::vector<std::unique_ptr<Runner>> posters;
      for (int p = 0; p < 4; ++p)
        posters.emplace_back(new Runner([&] {
          for (;;) {
            try {
              queue.post(task("t", [&] { ++ran; }));
              // Counted after post() has returned, so for a moment a task can have run without
              // being counted as accepted.
              ++accepted;
            } catch (const vorn::EndOfFileException&) {
              ++refused;
              return;
            }
          }
        }));
      // Lets the posters get into full flow, so that the shutdown really meets posts in progress.
      EXPECT_TRUE(spinUntil([&] { return ran.load() > 100; })) << "round " << round;
      queue.shutdown(worker.thread());
      // Taken directly after the shutdown returns, to prove that nothing accepted runs later. It
      // is compared with accepted only after the block has ended the posters, since one of them
      // may not have counted its last post yet.
      ranByShutdown = ran.load();
    }
    // A poster leaves its endless loop at its first refusal, so each of the four is refused
    // exactly once.
    EXPECT_EQ(4, refused.load()) << "round " << round;
    EXPECT_EQ(accepted.load(), ranByShutdown) << "round " << round;
    EXPECT_TRUE(queue.isEmpty()) << "round " << round;
  }
}

TEST_F(QueueLoadTest, BoundedQueueUnderPressureLosesNothingItAccepted) {
  // The sleeps only yield here, so a poster's waits pass quickly and real refusals can occur next
  // to accepted posts.
  useRecordedSleep();
  for (int round = 0; round < 20; ++round) {
    clearSleeps();
    vorn::RunQueue queue("pressure", 16);
    std::atomic<int> ran(0);
    std::atomic<int> refused(0);
    Worker worker(queue);
    worker.start();
    {
      std::vector<std::unique_ptr<Runner>> posters;
      for (int p = 0; p < 4; ++p)
        posters.emplace_back(new Runner([&, p] {
          for (int i = 0; i < 200; ++i) {
            try {
              // Every tenth task shares its key with the other posters' and
              // replaces a queued one.
              const bool shared = i % 10 == 0;
              queue.post(vorn::QueueAblePtr(new Task(shared ? "shared" : "own" + std::to_string(p),
                                                     [&] { ++ran; }, 0, shared)));
            } catch (const vorn::BufferFullException&) {
              ++refused;
            }
          }
        }));
    }
    // Runs what is still queued before it returns, so both counters are final afterwards.
    queue.shutdown(worker.thread());
    // Each task ran, was refused, or was replaced by a later one of the key.
    EXPECT_LE(ran.load() + refused.load(), 800) << "round " << round;
    // Each poster sends 20 shared tasks (i = 0, 10, up to 190), 80 in all. Only those can be
    // replaced, so at least 720 of the 800 tasks must have run or been refused.
    EXPECT_GE(ran.load() + refused.load(), 800 - 4 * 20) << "round " << round;
    EXPECT_TRUE(queue.isEmpty());
  }
}

}  // namespace
