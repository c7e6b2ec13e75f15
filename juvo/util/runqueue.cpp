// Run queues and time queues: posting with throttling and de-duplication,
// the worker loops, interruption and shutdown, the queue registry, the
// process-wide random start delay and postEvent.
#include "juvo/util/include/runqueue.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "juvo/util/include/env.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/thread.h"

Runnable::~Runnable() {}

namespace vorn {

namespace {

const char* const LOGGER_NAME = "util.runqueue";

// How long a throttled poster sleeps before returning, and the growth of
// its waits at a full queue (0, 10, ..., 990 ms).
const unsigned THROTTLE_SLEEP_MS = 10;
const int FULL_WAIT_ROUNDS = 100;
const unsigned FULL_WAIT_STEP_MS = 10;

void queueSleep(unsigned milliseconds) { Env::current().sleepMilliseconds(milliseconds); }

LoggerPtr queueLogger() { return GetLogger(LOGGER_NAME); }

// The wall-clock time at which a condition wait for the queue time `when`
// ends. Under the system clock that is `when` itself; under another clock
// the wait lasts as long as that clock says.
struct timespec waitDeadline(time_t when) {
  struct timespec deadline;
  deadline.tv_nsec = 0;
  Env& env = Env::current();
  deadline.tv_sec = &env == &Env::system() ? when : when - (env.now() - ::time(nullptr));
  return deadline;
}

// The random delay drawn for the configured interval, kept until the
// interval changes; shared by every delayed task of the process.
struct State {
  Mutex mutex;
  int64_t rememberedInterval GUARDED_BY(mutex) = 0;
  long rememberedDelay GUARDED_BY(mutex) = 0;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

time_t queueNow() { return Env::current().now(); }

// ---- Tasks -------------------------------------------------------------------

QueueAble::QueueAble() {}
QueueAble::~QueueAble() {}
bool QueueAble::isDeDupable() { return false; }

const std::string& QueueAble::getKey() {
  static const std::string empty;
  return empty;
}

time_t QueueAble::getTime() { return 0; }
void QueueAble::setTime(time_t /*when*/) {}
bool QueueAble::isPeriodic() { return false; }
time_t QueueAble::reschedule() { return 0; }
bool QueueAble::absorbDuplicate(time_t /*newTime*/) { return false; }
void QueueAble::setId(const std::string& newId) { id = newId; }
const std::string& QueueAble::getId() { return id; }
long QueueAble::getRandomDelay() { return 0; }

RandomDelayQueueAble::RandomDelayQueueAble() : dueTime(queueNow()) {}
time_t RandomDelayQueueAble::getTime() { return dueTime; }
void RandomDelayQueueAble::setTime(time_t when) { dueTime = when; }

long RandomDelayQueueAble::getRandomDelay() {
  Properties* props = Props();
  int64_t interval = props != nullptr ? props->getTime(PN::QUEUEABLE_RANDOM_DELAY_INTERVAL, 'm', 0) : 0;
  // A negative interval ("-1" reads as never) means no delay, like 0: the
  // draw below needs a positive range.
  if (interval < 0) interval = 0;

  State& s = state();
  Lock guard(s.mutex);
  if (interval == 0) {
    s.rememberedInterval = 0;
    s.rememberedDelay = 0;
  } else if (interval != s.rememberedInterval) {
    s.rememberedInterval = interval;
    s.rememberedDelay = static_cast<long>(::random() % (interval + 1));
  }
  return s.rememberedDelay;
}

TimedEvent::TimedEvent(const std::string& queue, const std::string& event, time_t seconds,
                       TimedEventCallback function, void* arg, bool dedup, bool isPeriodicEvent)
    : queueName(queue),
      eventName(event),
      interval(seconds),
      callback(function),
      argument(arg),
      deDup(dedup),
      periodic(isPeriodicEvent),
      dueTime(queueNow() + seconds) {}

void TimedEvent::run() {
  if (callback != nullptr) callback(argument);
}

bool TimedEvent::isDeDupable() { return deDup; }
const std::string& TimedEvent::getKey() { return eventName; }
time_t TimedEvent::getTime() { return dueTime; }
bool TimedEvent::isPeriodic() { return periodic; }

time_t TimedEvent::reschedule() {
  dueTime = queueNow() + interval;
  return dueTime;
}

// ---- RunQueue ----------------------------------------------------------------

RunQueue::QueueRegistry RunQueue::gQueues;

RunQueue::RunQueue(const std::string& queueName, unsigned bound, bool carriesLogLines)
    : name(queueName),
      interrupted(false),
      shuttingDown(false),
      maxSize(bound),
      logQueue(carriesLogLines),
      throttling(false),
      wasFull(false),
      worker(nullptr) {}

RunQueue::~RunQueue() {
  // Wait for a current holder (a poster on its way out) before the mutex goes.
  { Lock guard(mutex); }
  tasks.clear();
}

bool RunQueue::isWorkerLocked() const {
  return worker != nullptr && worker == Thread::self() && ::pthread_equal(worker->getThreadId(), ::pthread_self());
}

void RunQueue::post(const QueueAblePtr& task) {
  if (shuttingDown) VORN_THROW(EndOfFileException, -1, "Queue is shutting down");
  Lock guard(mutex);
  // Tested again under the lock, here and after every wait without it: the
  // shutdown drains the queue under the lock, and a task added after that
  // would never run.
  if (shuttingDown) VORN_THROW(EndOfFileException, -1, "Queue is shutting down");
  if (dynamic_cast<RandomDelayQueueAble*>(task.get()) != nullptr) {
    VORN_LOG(queueLogger(), Logger::DEBUG,
             "This RandomDelayQueueAble task (ID: %s) should post to TimeQueue, not RunQueue",
             task->getKey().c_str());
  }

  // The worker is never slowed down or refused: it would wait for itself.
  const bool fromWorker = isWorkerLocked();
  if (!fromWorker && maxSize > 0 && tasks.size() >= maxSize) {
    wasFull = true;
    if (throttling) {
      unsigned delay = 0;
      for (int round = 0; round < FULL_WAIT_ROUNDS; ++round) {
        guard.signalAll();
        guard.unLock();
        queueSleep(delay);
        guard.doLock();
        if (shuttingDown || !throttling) break;
        delay += FULL_WAIT_STEP_MS;
      }
      if (shuttingDown) VORN_THROW(EndOfFileException, -1, "Queue is shutting down");
    }
    if (tasks.size() >= maxSize) {
      const long count = static_cast<long>(tasks.size());
      // A log queue must not log the refusal through an exception that logs.
      if (logQueue) throw std::out_of_range(formatMessage("runqueue full %ld", count));
      VORN_THROW(BufferFullException, -1, "runqueue full %ld", count);
    }
  }

  if (!doDeDup(task)) {
    tasks.push_back(task);
    guard.signalAll();
  }

  if (maxSize > 0 && tasks.size() >= maxSize / 2) {
    throttling = true;
    guard.unLock();
    if (!fromWorker) queueSleep(THROTTLE_SLEEP_MS);
  }
}

bool RunQueue::doDeDup(const QueueAblePtr& task) {
  if (!task->isDeDupable()) return false;
  const std::string& key = task->getKey();
  for (std::list<QueueAblePtr>::iterator it = tasks.begin(); it != tasks.end(); ++it) {
    if ((*it)->getKey() != key) continue;
    if ((*it)->absorbDuplicate(task->getTime())) return true;
    tasks.erase(it);
    if (!logQueue) VORN_LOG(queueLogger(), Logger::DEBUG, "removed duplicate request %s", key.c_str());
    return false;
  }
  return false;
}

void RunQueue::runQueue(int seconds) {
  const time_t deadline = queueNow() + seconds;
  Thread* attached = nullptr;
  {
    Lock guard(mutex);
    if (worker == nullptr) worker = Thread::self();
    if (isWorkerLocked()) attached = worker;
  }
  if (logQueue && !shuttingDown && attached != nullptr) changePriority(attached, 5);

  for (;;) {
    Lock guard(mutex);
    if (wasFull) {
      VORN_LOG(queueLogger(), Logger::WARN,
               "%s queue is full.  You may need to increase the value of %s in morvex.conf.", name.c_str(),
               PN::LOGGER_QUEUE_SIZE.c_str());
      wasFull = false;
    }
    if (maxSize > 0 && tasks.size() <= maxSize / 3) throttling = false;

    for (;;) {
      if (interrupted) {
        interrupted = false;
        throw QueueInterrupted();
      }
      if (!tasks.empty()) break;
      if (seconds == 0) {
        guard.wait();
      } else {
        if (queueNow() >= deadline) return;
        struct timespec until = waitDeadline(deadline);
        guard.wait(&until);
      }
    }

    QueueAblePtr task = tasks.front();
    tasks.pop_front();
    guard.unLock();
    try {
      task->run();
    } catch (const VORNException& e) {
      if (!logQueue) VORN_LOG(queueLogger(), Logger::DEBUG, "unhandled exception %s", e.what());
    }
  }
}

void RunQueue::run() { runQueue(0); }

void RunQueue::interrupt() {
  Lock guard(mutex);
  interrupted = true;
  guard.signalAll();
}

void RunQueue::removeLast() {
  Lock guard(mutex);
  if (!tasks.empty()) tasks.pop_back();
}

bool RunQueue::isEmpty() {
  // Under the lock: the list may be changing in another thread.
  Lock guard(mutex);
  return tasks.empty();
}

void RunQueue::shutdown(Thread* queueWorker) {
  shuttingDown = true;
  interrupt();
  if (queueWorker != nullptr) queueWorker->join();
  {
    Lock guard(mutex);
    interrupted = false;
  }
  runQueue(-1);
}

bool RunQueue::isShuttingDown() { return shuttingDown; }

RunQueue* RunQueue::getRunQueue(const std::string& queueName, bool create, unsigned bound) {
  Lock guard(gQueues.mutex());
  QueueRegistry::iterator it = gQueues.find(queueName);
  if (it != gQueues.end()) return it->second;
  if (!create) return nullptr;
  RunQueue* queue = new RunQueue(queueName, bound);
  gQueues[queueName] = queue;
  VORN_LOG(queueLogger(), Logger::DEBUG, "Created new RunQueue %s", queueName.c_str());
  return queue;
}

TimeQueue* RunQueue::getTimeQueue(const std::string& queueName, bool create, unsigned bound) {
  Lock guard(gQueues.mutex());
  QueueRegistry::iterator it = gQueues.find(queueName);
  if (it != gQueues.end()) return dynamic_cast<TimeQueue*>(it->second);
  if (!create) return nullptr;
  TimeQueue* queue = new TimeQueue(queueName, bound);
  gQueues[queueName] = queue;
  VORN_LOG(queueLogger(), Logger::DEBUG, "Created new TimeQueue %s", queueName.c_str());
  return queue;
}

void RunQueue::delRunQueue(const std::string& queueName, Thread* queueWorker) {
  LoggerPtr logger = queueLogger();
  RunQueue* queue = nullptr;
  {
    Lock guard(gQueues.mutex());
    VORN_LOG(logger, Logger::DEBUG, "delRunQueue %s: start. gQueues Size=%lu.", queueName.c_str(),
             static_cast<unsigned long>(gQueues.size()));
    QueueRegistry::iterator it = gQueues.find(queueName);
    if (it == gQueues.end()) {
      VORN_LOG(logger, Logger::DEBUG, "delRunQueue %s: Not found.", queueName.c_str());
      return;
    }
    VORN_LOG(logger, Logger::DEBUG, "delRunQueue %s: Removing from gQueues", queueName.c_str());
    queue = it->second;
    gQueues.erase(it);
  }
  VORN_LOG(logger, Logger::DEBUG, "delRunQueue %s: Shutting down", queueName.c_str());
  queue->shutdown(queueWorker);
  VORN_LOG(logger, Logger::DEBUG, "delRunQueue %s: Deleting", queueName.c_str());
  delete queue;
}

// ---- TimeQueue ---------------------------------------------------------------

TimeQueue::TimeQueue(const std::string& queueName, unsigned bound, bool carriesLogLines)
    : RunQueue(queueName, bound, carriesLogLines) {}

TimeQueue::~TimeQueue() {}

void TimeQueue::post(const QueueAblePtr& task) {
  if (shuttingDown) VORN_THROW(EndOfFileException, -1, "Queue is shutting down");
  task->setId(name + ":" + task->getKey());
  Lock guard(mutex);
  if (doDeDup(task)) return;

  time_t due = task->getTime();
  const long delay = task->getRandomDelay();
  if (delay != 0) {
    due += delay;
    task->setTime(due);
    VORN_LOG(queueLogger(), Logger::DEBUG, "Added random delay %ld seconds to the task (ID: %s)", delay,
             task->getKey().c_str());
  }

  // After every task due at or before it: equal due times run in posting order.
  std::list<QueueAblePtr>::iterator at = tasks.begin();
  while (at != tasks.end() && (*at)->getTime() <= due) ++at;
  const bool atFront = at == tasks.begin();
  const bool atEnd = at == tasks.end();
  tasks.insert(at, task);
  if (atFront || atEnd) guard.signalAll();
}

void TimeQueue::runQueue(int seconds) {
  const time_t start = queueNow();
  const time_t deadline = start + seconds;
  time_t now = start;
  LoggerPtr logger = queueLogger();

  Lock guard(mutex);
  for (;;) {
    while (!tasks.empty()) {
      if (interrupted) break;
      if (tasks.front()->getTime() > now) break;

      QueueAblePtr task = tasks.front();
      tasks.pop_front();
      guard.unLock();
      const std::string previousTag = Logger::SetThreadTag(task->getId().c_str());
      try {
        task->run();
      } catch (const std::exception& e) {
        if (!logQueue) VORN_LOG(logger, Logger::DEBUG, "unhandled exception %s", e.what());
      } catch (abi::__forced_unwind&) {
        // A cancelled worker must unwind.
        Logger::SetThreadTag(previousTag.empty() ? nullptr : previousTag.c_str());
        throw;
      } catch (...) {
        if (!logQueue) VORN_LOG(logger, Logger::DEBUG, "Timequeue::runQueue: got unknown exception");
      }
      Logger::SetThreadTag(previousTag.empty() ? nullptr : previousTag.c_str());

      guard.doLock();
      if (!shuttingDown && task->isPeriodic()) {
        try {
          task->reschedule();
          post(task);
        } catch (const EndOfFileException&) {
        } catch (const std::exception& e) {
          if (!logQueue) VORN_LOG(logger, Logger::ERROR, "Timequeue::runQueue: (post periodic) %s", e.what());
        }
      }
      now = queueNow();
      if (now >= deadline) break;
    }

    if (interrupted) {
      interrupted = false;
      guard.unLock();
      throw QueueInterrupted();
    }
    if (now >= deadline) return;

    time_t until = deadline;
    if (!tasks.empty() && tasks.front()->getTime() < until) until = tasks.front()->getTime();
    struct timespec wakeAt = waitDeadline(until);
    guard.wait(&wakeAt);
    now = queueNow();
  }
}

}  // namespace vorn

bool postEvent(const char* eventName, time_t seconds, vorn::TimedEventCallback callback, void* argument,
               bool deDup, bool periodic, const std::string& queueName) {
  try {
    vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(queueName, false, 0);
    if (queue == nullptr) return false;
    vorn::QueueAblePtr event(new vorn::TimedEvent(queueName, eventName != nullptr ? eventName : "", seconds,
                                                  callback, argument, deDup, periodic));
    queue->post(event);
    return true;
  } catch (const vorn::EndOfFileException&) {
    return false;
  } catch (const std::exception& e) {
    VORN_LOG(vorn::GetLogger("util.runqueue"), vorn::Logger::ERROR, "postEvent: %s", e.what());
    return false;
  }
}
