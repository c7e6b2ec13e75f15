// Helpers for tests of the run and time queues' users.
#ifndef TESTS_SUPPORT_QUEUE_TESTING_H_
#define TESTS_SUPPORT_QUEUE_TESTING_H_

#include <ctime>
#include <string>
#include <vector>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/runqueue.h"

namespace queue_testing {

// The queue clock stands still at a fixed time while it lives, so due times
// can be compared exactly.
class FixedQueueClock {
 public:
  static constexpr time_t NOW = 1700000000;
  FixedQueueClock() { vorn::setQueueClock(&now, nullptr); }
  ~FixedQueueClock() { vorn::setQueueClock(nullptr, nullptr); }
  FixedQueueClock(const FixedQueueClock&) = delete;
  FixedQueueClock& operator=(const FixedQueueClock&) = delete;

 private:
  static time_t now() { return NOW; }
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

}  // namespace queue_testing

#endif  // TESTS_SUPPORT_QUEUE_TESTING_H_
