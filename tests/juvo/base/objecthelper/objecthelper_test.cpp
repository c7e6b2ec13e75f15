// The attribute lists of the object helpers: their contents, and one list
// for every caller, also when threads ask for it at the same time.
#include "juvo/base/include/userdirectory.h"
#include "juvo/base/include/ldapbind.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"

namespace {

TEST(ObjectHelperLists, DnOnlyListIsTheDnAndTheCategory) {
  const char** list = vorn::ObjectHelper::dnOnlyAttrs();
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("1.1", list[0]);
  EXPECT_STREQ("objectCategory", list[1]);
  EXPECT_EQ(nullptr, list[2]);
  EXPECT_EQ(list, vorn::ObjectHelper::dnOnlyAttrs());
  EXPECT_EQ(list, vorn::ADObjectHelper::dnOnlyAttrs());
}

TEST(ObjectHelperLists, AllAttributesIsAnEmptySelection) {
  const char** list = vorn::ADObjectHelper::getAllAttributes();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(nullptr, list[0]);
}

TEST(ObjectHelperLists, EveryThreadGetsTheSameLists) {
  // Library threads, so that the library's locking is on.
  const size_t kThreads = 8;
  std::vector<const char**> all(kThreads), dnOnly(kThreads);
  {
    std::vector<std::unique_ptr<log_testing::Runner>> runners;
    for (size_t i = 0; i < kThreads; ++i)
      runners.emplace_back(new log_testing::Runner([&all, &dnOnly, i] {
        all[i] = vorn::ADObjectHelper::getAllAttributes();
        dnOnly[i] = vorn::ObjectHelper::dnOnlyAttrs();
      }));
  }
  for (size_t i = 0; i < kThreads; ++i) {
    EXPECT_EQ(vorn::ADObjectHelper::getAllAttributes(), all[i]) << i;
    EXPECT_EQ(vorn::ObjectHelper::dnOnlyAttrs(), dnOnly[i]) << i;
  }
}

}  // namespace
