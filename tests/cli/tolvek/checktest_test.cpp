// Check records: counting of warnings and serious issues, the result line
// layout, comment cutting, deferred results and the -r override.
#include "cli/tolvek/include/checktest.h"

#include <string>

#include <gtest/gtest.h>

#include "cli/tolvek/include/checkoptions.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

namespace {

class CheckTestTest : public testing::Test {
 protected:
  void SetUp() override {
    gCheckOptions = CheckOptions();
    gResults.clear();
    testing::internal::CaptureStdout();
  }
  std::string output() { return testing::internal::GetCapturedStdout(); }
};

enum Step { WARN, FATAL, NOTE };

struct LevelCase {
  std::vector<Step> steps;
  int level;
  int warnings;
  int serious;
};

class LevelTest : public CheckTestTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, CountsChecksNotSetters) {
  const LevelCase& c = GetParam();
  {
    ::Test t("CODE", "desc");
    for (Step s : c.steps) {
      if (s == WARN) t.setWarning();
      if (s == FATAL) t.setFatal();
      if (s == NOTE) t.setNote();
    }
  }
  output();
  ASSERT_EQ(1u, gResults.size());
  EXPECT_EQ(c.level, gResults.front().level);
  EXPECT_TRUE(gResults.front().recordedCopy);
  EXPECT_EQ(c.warnings, gCheckOptions.warningCount);
  EXPECT_EQ(c.serious, gCheckOptions.seriousCount);
}

INSTANTIATE_TEST_SUITE_P(Setters, LevelTest,
                         testing::Values(LevelCase{{}, TEST_PASS, 0, 0}, LevelCase{{WARN, WARN}, TEST_WARNING, 1, 0},
                                         LevelCase{{WARN, FATAL}, TEST_FAILED, 0, 1},
                                         LevelCase{{FATAL, WARN, FATAL}, TEST_FAILED, 0, 1},
                                         LevelCase{{WARN, NOTE}, TEST_NOTE, 1, 0},
                                         LevelCase{{FATAL, NOTE}, TEST_NOTE, 0, 1}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return "steps" + std::to_string(info.index); });

TEST_F(CheckTestTest, PrintsHeaderVerdictAndComments) {
  {
    ::Test t("DNSCHECK", "Analyze basic health of DNS servers");
    t.setWarning();
    addComment(t, "Only %d DNS server", 1);
    addComment(t, "%s", std::string(600, 'x').c_str());
  }
  {
    ::Test t("AVERYLONGCODE", std::string(61, 'd'));
  }
  const std::string expected = "DNSCHECK : Analyze basic health of DNS servers" + std::string(25, ' ') +
                               ": Warning\n         : Only 1 DNS server\n         : " + std::string(499, 'x') +
                               "\n\nAVERYLONGCODE : " + std::string(61, 'd') + ": Pass\n";
  EXPECT_EQ(expected, output());
}

TEST_F(CheckTestTest, DeferredResultsPrintAtTheEndWithHeaders) {
  gCheckOptions.deferResults = true;
  {
    ::Test a("A", "first");
  }
  {
    ::Test b("B", "second");
    b.setNote();
  }
  EXPECT_EQ("", output());
  testing::internal::CaptureStdout();
  outputResults();
  EXPECT_EQ(headerText("A", "first") + "Pass\n" + headerText("B", "second") + "Note\n", output());
}

TEST_F(CheckTestTest, RecursiveOverrideWarnsOnceUnlessCachingIsConfigured) {
  gCheckOptions.recursive = true;
  vorn::Properties* props = vorn::Props(false, false);
  props->setProperty(vorn::PN::DNS_USE_CACHINGSERVER, "no");
  {
    ::Test a("A", "first");
  }
  {
    ::Test b("B", "second");
  }
  output();
  ASSERT_EQ(2u, gResults.size());
  EXPECT_EQ(TEST_WARNING, gResults.front().level);
  EXPECT_EQ((std::list<std::string>{"Option \"--recursive\" is specified, which conflicts with",
                                    "the configuration kelvard.dns.cachingserver",
                                    "in morvex.conf. This option will override the configuration."}),
            gResults.front().comments);
  EXPECT_EQ(TEST_PASS, gResults.back().level);
  EXPECT_EQ("true", props->getProperty(vorn::PN::DNS_USE_CACHINGSERVER, ""));

  props->setProperty(vorn::PN::DNS_USE_CACHINGSERVER, "YES");
  gResults.clear();
  testing::internal::CaptureStdout();
  {
    ::Test c("C", "third");
  }
  output();
  EXPECT_EQ(TEST_PASS, gResults.front().level);
}

TEST_F(CheckTestTest, SpinnerDrawsOnlyWhenEnabled) {
  spinnerEnabled = false;
  spinnerShown = false;
  spinnerTick();
  EXPECT_EQ("", output());
  testing::internal::CaptureStdout();
  spinnerEnabled = true;
  for (int i = 0; i < 9; ++i) spinnerTick();
  spinnerEnabled = false;
  EXPECT_EQ("-\b\\\b|\b/\b-\b\\\b|\b/\b-", output());
}

TEST(TimeTextTest, FormatsLocalTime) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ("Thu Jan, 01 00:01:40 UTC", formatTime(100));
  EXPECT_GT(nowSeconds(), 1.6e9);
}

}  // namespace
