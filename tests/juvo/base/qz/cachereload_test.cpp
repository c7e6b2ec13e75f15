// The background rebuild task of the role cache: its key, its queue, and the
// join of the loader's log lines.
#include "juvo/base/include/cachereload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "tests/support/queue_testing.h"

namespace {

// The key is what the queue compares to find duplicates, so its exact text matters: the origin,
// then both flags as 0 or 1.
TEST(CacheReloadTest, TheKeyNamesTheOriginAndBothFlags) {
  const struct {
    const char* origin;
    bool force;
    bool reloadFromAD;
    const char* key;
  } cases[] = {
      {"ADAgent:onConnect", false, false, "qzCacheReload: ADAgent:onConnect force:0 reloadFromAD:0"},
      {"SamLoader:DeleteCache", true, false, "qzCacheReload: SamLoader:DeleteCache force:1 reloadFromAD:0"},
      {"SamLoader:DeleteCache", true, true, "qzCacheReload: SamLoader:DeleteCache force:1 reloadFromAD:1"},
  };
  for (const auto& c : cases) {
    // The time 1234 is handed to the task but does not appear in the key, so requests that differ
    // in time alone count as equal.
    boost::shared_ptr<sam::CacheReload> task = sam::CacheReload::create(c.origin, 1234, c.force, c.reloadFromAD);
    EXPECT_EQ(c.key, task->getKey());
    EXPECT_TRUE(task->isDeDupable());
    EXPECT_FALSE(task->isPeriodic());
    EXPECT_EQ(1234, task->getTime());
    EXPECT_EQ(c.force, task->force());
    EXPECT_EQ(c.reloadFromAD, task->reloadFromAD());
  }
}

TEST(CacheReloadTest, WithoutTheSecondBackgroundQueueNothingIsPosted) {
  // The false argument looks the queue up without creating it. The same lookup after the request
  // proves that scheduling did not create the queue either.
  ASSERT_EQ(nullptr, vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false));
  sam::SamLoader::ScheduleBGRefresh("ADAgent:onConnect", 0, false, false);
  EXPECT_EQ(nullptr, vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false));
}

TEST(CacheReloadTest, EqualRequestsLeaveOneTaskAndOtherFlagsQueueBeside) {
  queue_testing::FixedQueueClock clock;
  // Makes the queue available under the name the scheduler looks up; without it the requests below
  // would be dropped, as in the test before.
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  sam::SamLoader::ScheduleBGRefresh("ADAgent:onConnect", 0, false, false);
  sam::SamLoader::ScheduleBGRefresh("ADAgent:onConnect", 0, false, false);
  EXPECT_EQ(std::vector<std::string>{"qzCacheReload: ADAgent:onConnect force:0 reloadFromAD:0"}, queue.keys());
  // These two differ in the force flag alone, so their keys differ and both stay. With the one
  // task left from the equal pair that makes 3.
  sam::SamLoader::ScheduleBGRefresh("SamLoader:DeleteCache", clock.NOW, true, false);
  sam::SamLoader::ScheduleBGRefresh("SamLoader:DeleteCache", clock.NOW, false, false);
  EXPECT_EQ(3U, queue.keys().size());
  // A queued task runs the loader's reload; with the feature off it builds nothing.
  for (const vorn::QueueAblePtr& task : queue.queued()) task->run();
}

TEST(JoinStringsTest, SeparatorsGoBetweenNeighboursOnly) {
  const struct {
    std::vector<std::string> texts;
    const char* joined;
  } cases[] = {{{"a", "b", "c"}, "a,b,c"}, {{"a"}, "a"}, {{}, ""}, {{"", ""}, ","}};
  // Two empty strings still have one separator between them, whereas an empty list gives an empty
  // text.
  for (const auto& c : cases) EXPECT_EQ(c.joined, vorn::joinStrings(c.texts, ",")) << c.joined;
}

}  // namespace
