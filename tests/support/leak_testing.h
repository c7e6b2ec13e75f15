// Keeps the leak checker away from allocations that a library keeps by its
// own fault (memory the code under test cannot free): what a scope of
// IgnoredLeaks allocates is never reported. Without the address sanitizer the
// scope does nothing.
#ifndef TESTS_SUPPORT_LEAK_TESTING_H_
#define TESTS_SUPPORT_LEAK_TESTING_H_

#if defined(__SANITIZE_ADDRESS__)
#define JUVO_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JUVO_TEST_LSAN 1
#endif
#endif
#ifdef JUVO_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace leak_testing {

class IgnoredLeaks {
 public:
  IgnoredLeaks() {
#ifdef JUVO_TEST_LSAN
    __lsan_disable();
#endif
  }
  ~IgnoredLeaks() {
#ifdef JUVO_TEST_LSAN
    __lsan_enable();
#endif
  }
  IgnoredLeaks(const IgnoredLeaks&) = delete;
  IgnoredLeaks& operator=(const IgnoredLeaks&) = delete;
};

}  // namespace leak_testing

#endif  // TESTS_SUPPORT_LEAK_TESTING_H_
