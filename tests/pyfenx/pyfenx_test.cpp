// pyfenx loaded by the system interpreter /usr/bin/python3 over the client
// API library stand-in: one check script, one case per test.
#include <string>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

class PyfenxTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PyfenxTest, Case) {
  vorn_test::TempDir scratch;
  std::string preload = PYFENX_PRELOAD;
  const std::string command = std::string("env PYTHONPATH=") + PYFENX_MODULE_DIR +
                              (preload.empty() ? "" : " LD_PRELOAD=" + preload) +
                              " ASAN_OPTIONS=detect_leaks=0 /usr/bin/python3 " + PYFENX_CHECK + " " + GetParam() +
                              " " + scratch.path() + " 2>&1";
  EXPECT_EQ("ok\n", vorn_test::commandOutput(command));
}

INSTANTIATE_TEST_SUITE_P(Module, PyfenxTest,
                         ::testing::Values("module", "sessions", "objects", "sets", "codes", "arguments", "misuse"));

}  // namespace
