// Background work: tasks posted to named queues, each queue drained by one
// worker thread. The run queue is first-in-first-out with an optional size
// bound (posters are slowed down and finally refused when the worker falls
// behind) and de-duplication of equal tasks; the time queue runs each task
// when it is due, re-posts periodic tasks and can spread task starts by a
// random delay. Queues are found by name in a process-wide registry.
#ifndef JUVO_UTIL_INCLUDE_RUNQUEUE_H_
#define JUVO_UTIL_INCLUDE_RUNQUEUE_H_

#include <atomic>
#include <ctime>
#include <list>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

class Thread;

// The root of everything a worker can run.
class Runnable {
 public:
  virtual void run() = 0;
  virtual ~Runnable();
};

namespace vorn {

// A task of a run queue or time queue. The defaults describe a plain task:
// no de-duplication, no due time, not periodic, no random delay.
class QueueAble : public Runnable {
 public:
  QueueAble();
  void run() override = 0;
  ~QueueAble() override;

  // Whether a queued task with the same key is looked for when this one is posted.
  virtual bool isDeDupable();
  // The de-duplication key, also shown as the task's "ID" in log lines.
  virtual const std::string& getKey();
  // When the task is due (seconds since the epoch).
  virtual time_t getTime();
  virtual void setTime(time_t when);
  // Re-posted after running.
  virtual bool isPeriodic();
  // Computes the next due time before a re-post.
  virtual time_t reschedule();
  // Called on a queued task with the due time of a newly posted task of the
  // same key; true means the queued task takes over and the new one is dropped.
  virtual bool absorbDuplicate(time_t newTime);
  // The id: the queue name, ":" and the key, set when posted to a time queue.
  virtual void setId(const std::string& newId);
  virtual const std::string& getId();
  // Seconds added to the due time when the task is posted to a time queue.
  virtual long getRandomDelay();

 protected:
  std::string id;
};

typedef boost::shared_ptr<QueueAble> QueueAblePtr;

// A task of a time queue whose start is spread by the process's random
// delay. It is due when it is made, unless setTime says otherwise.
class RandomDelayQueueAble : public QueueAble {
 public:
  RandomDelayQueueAble();
  time_t getTime() override;
  void setTime(time_t when) override;
  // One delay for the whole process, between 0 and the configured
  // "queueable.random.delay.interval" (minutes by default), drawn anew only
  // when the configured interval changes; 0 when none is configured.
  long getRandomDelay() override;

 protected:
  time_t dueTime;
};

// The callback of a timed event.
typedef void (*TimedEventCallback)(void* argument);

// A plain callback scheduled on a time queue (see postEvent).
class TimedEvent : public QueueAble {
 public:
  // Due at now + interval.
  TimedEvent(const std::string& queueName, const std::string& eventName, time_t interval,
             TimedEventCallback callback, void* argument, bool deDup, bool periodic);
  void run() override;
  bool isDeDupable() override;
  const std::string& getKey() override;
  time_t getTime() override;
  bool isPeriodic() override;
  // The next due time: now + interval.
  time_t reschedule() override;

 protected:
  std::string queueName;
  std::string eventName;
  time_t interval;
  TimedEventCallback callback;
  void* argument;
  bool deDup;
  bool periodic;
  time_t dueTime;
};

// The containers of the queue registry: a standard container, the map over
// it, and the check wrapper that joins a container with its access policy.
template <class C>
class Container : public C {};

template <class K, class V>
class Map : public Container<std::map<K, V> > {};

namespace Wrapper {

// Access policy: the container carries a mutex that every access holds.
class Locked {
 public:
  Mutex& mutex() const { return m_mutex; }

 private:
  mutable Mutex m_mutex;
};

template <class C, class Policy>
class Check : public C, public Policy {};

}  // namespace Wrapper

class TimeQueue;

// A first-in-first-out task queue drained by one worker thread.
class RunQueue {
 public:
  typedef Wrapper::Check<Map<std::string, RunQueue*>, Wrapper::Locked> QueueRegistry;

  // A queue that is not registered (the registry makes its own through
  // getRunQueue). maxSize 0 means unbounded. A log queue carries log lines:
  // it refuses a post with std::out_of_range and logs nothing about removed
  // duplicates and failed tasks.
  explicit RunQueue(const std::string& name, unsigned maxSize = 0, bool logQueue = false);
  // Takes and releases the lock once, then drops every queued task without
  // running it. The worker is not stopped.
  virtual ~RunQueue();
  RunQueue(const RunQueue&) = delete;
  RunQueue& operator=(const RunQueue&) = delete;

  // Adds a task at the back. Other posters than the worker are slowed down
  // while the queue is throttled and, at a full queue, refused after waiting
  // for the worker: vorn::BufferFullException "runqueue full <count>" (-1).
  // Throws vorn::EndOfFileException "Queue is shutting down" (-1) once
  // shutdown has begun.
  virtual void post(const QueueAblePtr& task);
  // True when the new task must be dropped: a queued task of the same key
  // absorbed it. Otherwise a queued duplicate is removed. The lock is held.
  virtual bool doDeDup(const QueueAblePtr& task) REQUIRES(mutex);
  // The worker loop. 0 runs until interrupted; a positive value returns the
  // first time the queue is found empty at or after now + seconds; a
  // negative value drains the queue and returns. Interruption throws
  // vorn::QueueInterrupted.
  virtual void runQueue(int seconds);
  // runQueue(0): the body of a worker thread, which ends at QueueInterrupted.
  virtual void run();
  // Makes the worker's runQueue throw vorn::QueueInterrupted.
  virtual void interrupt();
  // Drops the most recently queued task (nothing when empty).
  virtual void removeLast();
  virtual bool isEmpty();
  // Refuses further posts, interrupts and joins the worker (the queue's own
  // worker thread), then runs what is left in the calling thread.
  virtual void shutdown(Thread* worker);
  virtual bool isShuttingDown();

  const std::string& getName() const { return name; }

  // The registered queue of the name, of either kind; a new run queue with
  // the bound is created and registered when there is none and create is set.
  static RunQueue* getRunQueue(const std::string& name, bool create, unsigned maxSize = 0);
  // The registered time queue of the name; null when the name belongs to a
  // plain run queue. A new one is created when there is none and create is set.
  static TimeQueue* getTimeQueue(const std::string& name, bool create, unsigned maxSize = 0);
  // Removes the queue from the registry, shuts it down with the worker and
  // deletes it.
  static void delRunQueue(const std::string& name, Thread* worker);

  static QueueRegistry gQueues;

 protected:
  // The poster is the queue's own worker thread. The lock is held.
  bool isWorkerLocked() const REQUIRES(mutex);

  std::string name;
  Mutex mutex;                                     // its condition wakes the worker and throttled posters
  std::list<QueueAblePtr> tasks GUARDED_BY(mutex);  // front: next to run
  bool interrupted GUARDED_BY(mutex);
  std::atomic<bool> shuttingDown;  // read before the lock by post
  unsigned maxSize;                // 0: unbounded
  bool logQueue;
  bool throttling GUARDED_BY(mutex);  // posters are being slowed down
  bool wasFull GUARDED_BY(mutex);     // a post found the queue full since the worker last looked
  Thread* worker GUARDED_BY(mutex);   // null until the first runQueue caller attaches
};

// A run queue ordered by due time. No size bound applies.
class TimeQueue : public RunQueue {
 public:
  explicit TimeQueue(const std::string& name, unsigned maxSize = 0, bool logQueue = false);
  ~TimeQueue() override;

  // Sets the task's id, de-duplicates, adds the random delay and inserts the
  // task after every queued task due at or before it.
  void post(const QueueAblePtr& task) override;
  // Runs the due tasks, re-posting periodic ones, until now reaches start +
  // seconds (so 0 runs at most one due task and returns); waits for the next
  // due time in between. Interruption throws vorn::QueueInterrupted.
  void runQueue(int seconds) override;
};

// The clock of the queues' due times and time-outs: the environment's,
// Env::current().now(). A throttled poster sleeps through the environment
// too (sleepMilliseconds).
time_t queueNow();

}  // namespace vorn

// Schedules callback(argument) on the registered time queue queueName, due
// in seconds (and every seconds when periodic; with deDup an earlier event
// of the same name still queued is replaced). False when there is no such
// queue or the post fails; never throws.
bool postEvent(const char* eventName, time_t seconds, vorn::TimedEventCallback callback, void* argument,
               bool deDup, bool periodic, const std::string& queueName);

#endif  // JUVO_UTIL_INCLUDE_RUNQUEUE_H_
