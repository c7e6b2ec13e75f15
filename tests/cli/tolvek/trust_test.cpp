// The trust pass of whole ad runs against the two forests of
// support/two_forest_testing.h (SAMDOM.TEST and OTHER.TEST, joined by a
// two-way forest trust) in the test's own network namespace.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testenv.h"
#include "support/tolvek_testing.h"
#include "support/two_forest_testing.h"

namespace {

using tolvek_testing::commentsOf;
using tolvek_testing::hasLine;
using tolvek_testing::hasText;
using tolvek_testing::resultPattern;
using tolvek_testing::RunResult;
using tolvek_testing::RunOptions;

// A run against the DC; the DNS marginal threshold is raised from 0.1 s to
// 2 s, since a loaded test machine can make the DC's DNS answer slowly.
RunResult runAgainstDc(std::vector<std::string> args, const RunOptions& options = RunOptions()) {
  args.insert(args.end(), {"-T", "2"});
  return tolvek_testing::runTolvek(args, options);
}

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

class TrustRunTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_HOST(m_host);
    m_tmp.reset(new vorn_test::TempDir);
    m_forests.reset(new two_forest_testing::TwoForests(*m_tmp));
    std::string skip, fail;
    if (!m_forests->start(m_host.dns1, &skip, &fail)) {
      ASSERT_TRUE(fail.empty()) << fail;
      GTEST_SKIP() << skip;
    }
  }
  void TearDown() override { m_forests.reset(); }
  std::string dcValue(const std::string& name) const { return m_forests->dc1().value(name); }

  tolvek_testing::PrivateHost m_host;
  std::unique_ptr<vorn_test::TempDir> m_tmp;
  std::unique_ptr<two_forest_testing::TwoForests> m_forests;
};

TEST_F(TrustRunTest, ForestTrustRunsTheTrustedDomainsFamily) {
  ASSERT_TRUE(m_forests->createTrust()) << m_forests->trustLog();
  const std::string report = m_tmp->file("trust.xml");
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-X", "-V", "-u", "Administrator", "-p",
                           dcValue("SAMBA_DC_ADMIN_PASSWORD"), "-x", report});
  EXPECT_EQ(1u, countOf(r.err, "Trust Domain Diagnostics:OTHER.TEST\n")) << r.err;
  EXPECT_FALSE(hasText(r.err, "Trust Domain Diagnostics:SAMDOM.TEST")) << r.err;
  EXPECT_TRUE(hasLine(r.out, resultPattern("DCUP", "Pass"))) << r.out;
  EXPECT_TRUE(hasText(r.out, "Check for operational DCs in samdom.test")) << r.out;
  EXPECT_TRUE(hasText(r.out, "Check for operational DCs in OTHER.TEST")) << r.out;
  EXPECT_FALSE(hasText(r.out, "TRUST ")) << r.out;
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  // The report holds both families and validates.
  const std::string xml = vorn_test::readFile(report);
  std::string why;
  EXPECT_TRUE(tolvek_testing::reportValidates(xml, &why)) << why << xml;
  EXPECT_TRUE(hasText(xml, "desc=\"Check for operational DCs in samdom.test\"")) << xml;
  EXPECT_TRUE(hasText(xml, "desc=\"Check for operational DCs in OTHER.TEST\"")) << xml;
}

}  // namespace
