// Main of every test program. As root it first enters a private mount
// namespace, so that tests may mount over the library's fixed paths.
#include <gtest/gtest.h>

namespace vorn_test {
void setUpPrivateMounts();
}

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  if (!listing) vorn_test::setUpPrivateMounts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
