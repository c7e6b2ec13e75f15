// Main of every test program. As root it first enters a private mount
// namespace, so that tests may mount over the library's fixed paths.
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "support/shared_peers.h"
#include "support/testenv.h"

// Threads cancelled inside instrumented code need fake stacks for
// use-after-return detection, or the sanitizer's own stack check aborts.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

namespace vorn_test {
void setUpPrivateMounts();
}

// The exit status of a program that refuses to run; CTest reports it as a skip.
const int REFUSED = 77;

int main(int argc, char** argv) {
  // The CTest fixture of a program with shared peers starts and stops them.
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    if (arg.rfind("--juvo-peers=", 0) == 0) return shared_peers::runStep(arg.substr(13));
  }
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  if (!listing) {
    vorn_test::setUpPrivateMounts();
    // As root, a test writes the system's fixed paths: never on the machine.
    if (::geteuid() == 0 && !vorn_test::havePrivateMounts()) {
      std::fprintf(stderr, "%s: refusing to run without private mounts over the system's fixed paths: %s\n", argv[0],
                   vorn_test::privateMountsReason().c_str());
      return REFUSED;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
