// Helpers for tests of the run and time queues' users.
#ifndef TESTS_SUPPORT_QUEUE_TESTING_H_
#define TESTS_SUPPORT_QUEUE_TESTING_H_

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread.h"
#include "support/env_testing.h"

namespace queue_testing {

// A test environment whose clock, the queues' among others, stands still
// at a fixed time while it lives, so due times can be compared exactly.
class FixedQueueClock : public env_testing::TestEnv {
 public:
  static constexpr time_t NOW = 1700000000;
  FixedQueueClock() { setNow(NOW); }
};

// A time queue registered under a name while it lives (for instance
// "bg-SECOND", where the background tasks go), with a look at its queued
// tasks; nothing runs them unless the test does.
class RegisteredTimeQueue : public vorn::TimeQueue {
 public:
  explicit RegisteredTimeQueue(const std::string& queueName) : TimeQueue(queueName) {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues[queueName] = this;
  }
  ~RegisteredTimeQueue() override {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues.erase(getName());
  }
  std::vector<vorn::QueueAblePtr> queued() {
    vorn::Lock guard(mutex);
    return std::vector<vorn::QueueAblePtr>(tasks.begin(), tasks.end());
  }
  // The keys of the queued tasks, in queue order.
  std::vector<std::string> keys() {
    std::vector<std::string> result;
    for (const vorn::QueueAblePtr& task : queued()) result.push_back(task->getKey());
    return result;
  }
};

// A time queue made in the registry under a name, as a daemon makes its
// background queues ("bg-SECOND"), whose tasks a worker thread of its own
// runs while it lives. The destructor removes the queue, stops the worker
// and runs what is left on the calling thread.
class WorkedTimeQueue {
 public:
  explicit WorkedTimeQueue(const std::string& queueName)
      : m_name(queueName), m_queue(vorn::RunQueue::getTimeQueue(queueName, true)) {
    m_worker.start(("worker-" + queueName).c_str(), &WorkedTimeQueue::body, m_queue);
  }
  ~WorkedTimeQueue() { vorn::RunQueue::delRunQueue(m_name, &m_worker); }
  WorkedTimeQueue(const WorkedTimeQueue&) = delete;
  WorkedTimeQueue& operator=(const WorkedTimeQueue&) = delete;

  vorn::TimeQueue& queue() { return *m_queue; }
  // Waits until the worker has run every task due now that was queued
  // before the call (a marker task due now goes behind them); false when
  // that took longer than seconds.
  bool drain(int seconds = 60) {
    std::shared_ptr<std::atomic<bool>> ran(new std::atomic<bool>(false));
    m_queue->post(vorn::QueueAblePtr(new Marker(ran)));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!*ran) {
      if (std::chrono::steady_clock::now() > end) return false;
      ::usleep(10 * 1000);
    }
    return true;
  }

 private:
  class Marker : public vorn::QueueAble {
   public:
    explicit Marker(std::shared_ptr<std::atomic<bool>> ran) : m_ran(std::move(ran)), m_due(vorn::queueNow()) {}
    void run() override { *m_ran = true; }
    time_t getTime() override { return m_due; }

   private:
    std::shared_ptr<std::atomic<bool>> m_ran;
    const time_t m_due;
  };
  static void* body(void* queue) {
    try {
      for (;;) static_cast<vorn::TimeQueue*>(queue)->runQueue(3600);
    } catch (const vorn::QueueInterrupted&) {
    }
    return nullptr;
  }

  const std::string m_name;
  vorn::TimeQueue* const m_queue;
  Thread m_worker;
};

}  // namespace queue_testing

#endif  // TESTS_SUPPORT_QUEUE_TESTING_H_
