// The process's environment: the system's answers, a test's environment put
// in its place and taken out again, slots and their stand-ins.
#include "juvo/util/include/env.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "support/env_testing.h"

namespace {

using env_testing::TestEnv;
using vorn::Env;
using vorn::EnvSlot;

typedef int (*Maker)(int);
const EnvSlot<Maker> MAKER("EnvTest.Maker");
const EnvSlot<std::vector<int>> NUMBERS("EnvTest.Numbers");

int twice(int n) { return 2 * n; }

TEST(Env, TheSystemsAnswersAreTheMachinesClockAndTheFixedRoots) {
  Env& env = Env::system();
  const time_t before = ::time(nullptr);
  const time_t now = env.now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, ::time(nullptr));
  struct timeval tv;
  ASSERT_EQ(0, env.getTimeOfDay(&tv));
  EXPECT_LE(before, tv.tv_sec);
  EXPECT_EQ("/etc/morvex/", env.configRoot());
  EXPECT_EQ("/var/morvex/", env.dataRoot());
  EXPECT_EQ(nullptr, env.standIn(MAKER.name()));
  EXPECT_EQ(&Env::system(), &Env::current());
}

TEST(Env, ATestEnvironmentAnswersWhileItLivesAndPutsBackTheOneBefore) {
  {
    TestEnv outer;
    outer.setNow(1000);
    EXPECT_EQ(&outer, &Env::current());
    {
      TestEnv inner;
      Maker maker = &twice;
      outer.put(MAKER, &maker);
      // The inner one asks the outer one for what it does not replace.
      EXPECT_EQ(1000, Env::current().now());
      EXPECT_EQ(&maker, MAKER.get());
      inner.setNow(2000);
      EXPECT_EQ(2000, Env::current().now());
      outer.put(MAKER, static_cast<Maker*>(nullptr));
    }
    EXPECT_EQ(&outer, &Env::current());
    EXPECT_EQ(1000, Env::current().now());
    outer.advance(5);
    EXPECT_EQ(1005, Env::current().now());
    // What a test environment does not replace is the system's.
    EXPECT_EQ("/var/morvex/", Env::current().dataRoot());
  }
  EXPECT_EQ(&Env::system(), &Env::current());
}

TEST(Env, ClockAndSleepFollowWhatTheTestSets) {
  TestEnv env;
  time_t fake = 50;
  std::vector<unsigned> slept;
  env.setClock([&fake] { return fake; });
  env.setSleep([&](unsigned ms) {
    slept.push_back(ms);
    fake += ms / 1000;
  });
  Env::current().sleepMilliseconds(3000);
  EXPECT_EQ(53, Env::current().now());
  EXPECT_EQ(std::vector<unsigned>{3000}, slept);
  env.useSystemClock();
  EXPECT_GE(Env::current().now(), ::time(nullptr) - 1);
}

TEST(Env, ASlotAnswersItsStandInUntilItIsEmptiedOrTheEnvironmentGoes) {
  Maker maker = &twice;
  std::vector<int> numbers{1, 2};
  {
    TestEnv env;
    EXPECT_EQ(nullptr, MAKER.get());
    env.put(MAKER, &maker);
    env.put(NUMBERS, &numbers);
    ASSERT_NE(nullptr, MAKER.get());
    EXPECT_EQ(6, (*MAKER.get())(3));
    EXPECT_EQ(&numbers, NUMBERS.get());
    env.put(NUMBERS, static_cast<std::vector<int>*>(nullptr));
    EXPECT_EQ(nullptr, NUMBERS.get());
    EXPECT_NE(nullptr, MAKER.get());
  }
  EXPECT_EQ(nullptr, MAKER.get());
}

}  // namespace
