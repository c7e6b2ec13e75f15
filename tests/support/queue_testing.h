// Helpers for tests of the run and time queues' users.
#ifndef TESTS_SUPPORT_QUEUE_TESTING_H_
#define TESTS_SUPPORT_QUEUE_TESTING_H_

#include <ctime>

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

}  // namespace queue_testing

#endif  // TESTS_SUPPORT_QUEUE_TESTING_H_
