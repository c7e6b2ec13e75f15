// The feature switch for privilege escalation: read from the configuration
// at every call, on only for "true", "yes" and "1" in any case.
#include "juvo/util/include/feature.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// The same text without ".enabled" is the feature name in ENABLED_LINE; the two constants have to
// change together.
const char* const KEY = "microsoft.pam.privilege.escalation.enabled";
const char* const ENABLED_LINE = "TRACE util.feature Feature microsoft.pam.privilege.escalation is enabled.";

class FeatureSwitch : public log_testing::LogTest {
 protected:
  // Loads a configuration with TRACE on "util.feature" and the given lines.
  void configure(const std::string& lines) {
    // The level line comes first and ends in a newline, so callers can append complete "key:
    // value" lines or nothing at all.
    log_testing::loadConfig(log_testing::fileConfig("log.util.feature: TRACE\n" + lines));
  }
};

TEST_F(FeatureSwitch, AbsentKeyIsOffAndLogsNothing) {
  configure("");
  EXPECT_FALSE(msPamPrivEscalationFeatureEnabled());
  // TRACE is on here, so the empty log means that a switched-off feature is not reported.
  EXPECT_TRUE(log_testing::logBodies().empty());
}

struct ValueCase {
  const char* value;
  bool enabled;
};

TEST_F(FeatureSwitch, ValuesThatSwitchItOn) {
  // "true1" shows that the whole value has to match, not just its beginning, and "2" that a number
  // other than 1 does not count.
  const ValueCase cases[] = {{"TRUE", true},    {"Yes", true},  {"1", true},         {"true", true},
                             {"yEs", true},     {"", false},    {"on", false},       {"enabled", false},
                             {"2", false},      {"false", false}, {"no", false},     {"0", false},
                             {"true1", false}};
  for (const ValueCase& c : cases) {
    configure(std::string(KEY) + ": " + c.value + "\n");
    // Log lines pile up over the loop, so each case is judged by the growth of the log: one line
    // when on, none when off.
    const size_t before = log_testing::logBodies().size();
    EXPECT_EQ(c.enabled, msPamPrivEscalationFeatureEnabled()) << "'" << c.value << "'";
    const std::vector<std::string> after = log_testing::logBodies();
    EXPECT_EQ(before + (c.enabled ? 1 : 0), after.size()) << "'" << c.value << "'";
    if (c.enabled && !after.empty()) {
      EXPECT_EQ(ENABLED_LINE, after.back());
    }
  }
}

TEST_F(FeatureSwitch, KeyIsFoundWithoutRegardToCase) {
  configure("Microsoft.PAM.Privilege.Escalation.Enabled: yes\n");
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
}

TEST_F(FeatureSwitch, EveryCallLogsOnceWhenOn) {
  configure(std::string(KEY) + ": true\n");
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
  // Comparing the whole log proves exactly one line per call; the second call is neither silent
  // nor doubled.
  EXPECT_EQ((std::vector<std::string>{ENABLED_LINE, ENABLED_LINE}), log_testing::logBodies());
}

TEST_F(FeatureSwitch, NoLineBelowTrace) {
  // DEBUG hides the TRACE line, yet the result stays true: the answer does not depend on the log
  // level.
  log_testing::loadConfig(log_testing::fileConfig("log.util.feature: DEBUG\n" + std::string(KEY) + ": true\n"));
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
  EXPECT_TRUE(log_testing::logBodies().empty());
}

TEST_F(FeatureSwitch, ReloadTakesEffectAtTheNextCall) {
  // Going on, off and on again would fail if the first answer were kept.
  configure(std::string(KEY) + ": true\n");
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
  configure(std::string(KEY) + ": false\n");
  EXPECT_FALSE(msPamPrivEscalationFeatureEnabled());
  configure(std::string(KEY) + ": 1\n");
  EXPECT_TRUE(msPamPrivEscalationFeatureEnabled());
}

}  // namespace
