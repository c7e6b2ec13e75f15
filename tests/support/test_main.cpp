// Main of every test program. As root it first enters a private mount
// namespace, so that tests may mount over the library's fixed paths.
#include <gtest/gtest.h>

#include "support/shared_peers.h"

// Threads cancelled inside instrumented code need fake stacks for
// use-after-return detection, or the sanitizer's own stack check aborts.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

namespace vorn_test {
void setUpPrivateMounts();
}

int main(int argc, char** argv) {
  // The CTest fixture of a program with shared peers starts and stops them.
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    if (arg.rfind("--juvo-peers=", 0) == 0) return shared_peers::runStep(arg.substr(13));
  }
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  if (!listing) vorn_test::setUpPrivateMounts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
