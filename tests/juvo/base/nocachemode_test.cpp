// The process-wide no-cache switch over a real configuration
// file in a private /etc/morvex and a log file in a private /var/log: the
// values of "kelvard.cache.disable" that disable the cache, the INFO line
// written only when reset changes the flag, and the WARN line of every set.
#include "juvo/base/include/nocachemode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

const char* const LOGGER = "base.nocachemode";
const char* const ABSENT = nullptr;

class NoCacheModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    configure(ABSENT);
    vorn::gNoCacheMode.reset();
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
  }

  // The switch is process-wide: leave it enabled for whatever runs next.
  void TearDown() override {
    if (!vorn_test::havePrivateMounts()) return;
    configure(ABSENT);
    vorn::gNoCacheMode.reset();
  }

  // The configuration with "kelvard.cache.disable" set to value (absent: null).
  static void configure(const char* value) {
    std::string keys = "log: TRACE\n";
    if (value != nullptr) keys += vorn::PN::VORND_CACHE_DISABLE + ": " + value + "\n";
    log_testing::loadConfig(log_testing::fileConfig(keys));
  }

  static std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }

  vorn_test::Mounts m_mounts;
};

// ---- The configured switch ------------------------------------------------------

TEST_F(NoCacheModeTest, ResetReadsTheKeyLowerCasedAsABoolean) {
  struct Case {
    const char* value;
    bool disabled;
  };
  const Case cases[] = {
      {"Yes", true}, {"TRUE", true}, {"1", true},   {"yes", true},  {"on", false},
      {"no", false}, {"0", false},   {"off", false}, {"", false},   {ABSENT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("absent"));
    // From each state, so that every case is a change of the flag.
    for (bool from : {false, true}) {
      configure(from ? "true" : "false");
      vorn::gNoCacheMode.reset();
      ASSERT_EQ(from, vorn::gNoCacheMode.isSet());
      configure(c.value);
      const size_t before = lines().size();
      vorn::gNoCacheMode.reset();
      EXPECT_EQ(c.disabled, vorn::gNoCacheMode.isSet());
      const std::vector<std::string> now = lines();
      std::vector<std::string> added(now.begin() + static_cast<long>(before), now.end());
      if (c.disabled == from)
        EXPECT_TRUE(added.empty()) << log_testing::joined(added);
      else
        EXPECT_EQ(std::vector<std::string>{std::string("INFO ") + (c.disabled ? "Disabling" : "Enabling") +
                                           " the agent directory cache"},
                  added);
    }
  }
}

// ---- A sequence of set and reset --------------------------------------------------

TEST_F(NoCacheModeTest, InfoOnlyOnAChangeAndWarnOnEverySet) {
  enum Op { RESET, SET };
  struct Step {
    Op op;
    const char* value;  // the configured key before the step (RESET only)
    bool disabled;      // the flag after the step
    const char* line;   // the one line the step writes, or null for none
  };
  const Step steps[] = {
      {RESET, ABSENT, false, nullptr},                                  // unchanged: nothing
      {RESET, "Yes", true, "INFO Disabling the agent directory cache"},  // a change
      {RESET, "TRUE", true, nullptr},                                   // still disabled: nothing
      {RESET, "on", false, "INFO Enabling the agent directory cache"},
      {RESET, "on", false, nullptr},
      {SET, nullptr, true, "WARN Disabling the agent directory cache"},
      {SET, nullptr, true, "WARN Disabling the agent directory cache"},  // again, flag already set
      {RESET, "yes", true, nullptr},                                    // the configuration agrees
      {RESET, ABSENT, false, "INFO Enabling the agent directory cache"},  // a failure's set undone
      {SET, nullptr, true, "WARN Disabling the agent directory cache"},
      {RESET, "off", false, "INFO Enabling the agent directory cache"},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    if (s.op == RESET) configure(s.value);
    const size_t before = lines().size();
    if (s.op == RESET)
      vorn::gNoCacheMode.reset();
    else
      vorn::gNoCacheMode.set();
    EXPECT_EQ(s.disabled, vorn::gNoCacheMode.isSet());
    const std::vector<std::string> now = lines();
    const std::vector<std::string> added(now.begin() + static_cast<long>(before), now.end());
    if (s.line == nullptr)
      EXPECT_TRUE(added.empty()) << log_testing::joined(added);
    else
      EXPECT_EQ(std::vector<std::string>{s.line}, added);
  }
}

}  // namespace
