// The verdicts of the domain checks that rest on the run's own tables: the
// domain-name check, DC ranking and the choice of the current DC, the site
// checks, and the port-probe line.
#include "cli/tolvek/include/domainchecks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"

namespace {

class DomainChecksTest : public testing::Test {
 protected:
  void SetUp() override {
    gCheckOptions = CheckOptions();
    gResults.clear();
    gDcPerformance.clear();
  }
  void TearDown() override {
    gDcPerformance.clear();
  }
  // The last result with code.
  const ::Test* result(const std::string& code) {
    const ::Test* found = nullptr;
    for (const ::Test& t : gResults)
      if (t.code == code) found = &t;
    return found;
  }
  std::vector<std::string> comments(const std::string& code) {
    const ::Test* t = result(code);
    return t ? std::vector<std::string>(t->comments.begin(), t->comments.end()) : std::vector<std::string>();
  }
  // A DC of samdom.test answering LDAP UDP in seconds, in site.
  DCRecord& dc(const std::string& host, double seconds, const std::string& site, int status = DC_WORKING) {
    DCRecord& r = domainTable("samdom.test")[host];
    r.hostName = host;
    r.domain = "samdom.test";
    r.dcSite = site;
    r.clientSite = site;
    r.status = status;
    r.portResults["127.0.0.2"] = {PortResult{"ldap(389)/udp", PROBE_OK, seconds}};
    return r;
  }
};

struct NameCase {
  const char* domain;
  int level;
  size_t comments;
  const char* first;
};

TEST_F(DomainChecksTest, DomainNames) {
  const NameCase cases[] = {
      {"samdom.test", TEST_PASS, 0, nullptr},
      {"samdom", TEST_WARNING, 2, "samdom does not look like a domain name."},
      {"local", TEST_WARNING, 2, "local does not look like a domain name."},
      {" corp.local ", TEST_WARNING, 6, "The Active Directory domain name corp.local may cause"},
      {"corp.localx", TEST_PASS, 0, nullptr},
  };
  for (const NameCase& c : cases) {
    gResults.clear();
    gCheckOptions.domain = c.domain;
    domainNameCheck();
    const std::vector<std::string> got = comments("DOMNAME");
    ASSERT_NE(nullptr, result("DOMNAME")) << c.domain;
    EXPECT_EQ(c.level, result("DOMNAME")->level) << c.domain;
    ASSERT_EQ(c.comments, got.size()) << c.domain;
    if (c.first != nullptr) {
      EXPECT_EQ(c.first, got.front()) << c.domain;
    }
  }
  gCheckOptions.domain = "corp.local";
  domainNameCheck();
  EXPECT_EQ("system and ensure you have disabled multicast DNS.", comments("DOMNAME").back());
}

TEST_F(DomainChecksTest, FastestWorkingDcBecomesCurrent) {
  gCheckOptions.domain = "samdom.test";
  dc("b.samdom.test", 0.0231, "A");
  DCRecord& fast = dc("a.samdom.test", 0.0049, "A");
  DCRecord& other = dc("c.samdom.test", 0.001, "A");
  other.domain = "other.test";  // not ranked
  EXPECT_TRUE(dcUpCheck());
  ASSERT_EQ(2u, gDcPerformance.size());
  EXPECT_EQ(4, gDcPerformance.begin()->first);
  EXPECT_EQ(23, gDcPerformance.rbegin()->first);
  EXPECT_EQ(&fast, gCheckOptions.currentDc);
  EXPECT_EQ(TEST_PASS, result("DCUP")->level);
}

TEST_F(DomainChecksTest, NoWorkingDcFailsAndNamesThePartialScan) {
  gCheckOptions.domain = "samdom.test";
  gCheckOptions.partialDcScan = true;
  dc("a.samdom.test", 0.01, "A", DC_FAILED);
  EXPECT_FALSE(dcUpCheck());
  EXPECT_EQ((std::vector<std::string>{"No working domain controllers were found.",
                                      "Not all DCs were tested so it is possible that there might",
                                      "be some working DCs. You can force a full scan with --alldc."}),
            comments("DCUP"));
  EXPECT_EQ(TEST_FAILED, result("DCUP")->level);
}

struct SiteCase {
  double oursSeconds;  // LDAP UDP time of the DC of our site B; < 0: none
  int gsiteLevel;
};

TEST_F(DomainChecksTest, GuessedSiteWithinFiftyMilliseconds) {
  const SiteCase cases[] = {{0.070, TEST_WARNING}, {0.060, TEST_PASS}, {-1, TEST_PASS}};
  for (const SiteCase& c : cases) {
    SetUp();
    gCheckOptions.domain = "samdom.test";
    dc("a.samdom.test", 0.010, "A").clientSite = "B";
    if (c.oursSeconds >= 0) dc("b.samdom.test", c.oursSeconds, "B");
    ASSERT_TRUE(dcUpCheck());
    gCheckOptions.currentDc = &domainTable("samdom.test")["a.samdom.test"];
    siteCheck();
    EXPECT_EQ(TEST_PASS, result("ADSITE")->level);
    ASSERT_NE(nullptr, result("GSITE"));
    EXPECT_EQ(c.gsiteLevel, result("GSITE")->level) << c.oursSeconds;
    if (c.gsiteLevel == TEST_WARNING) {
      EXPECT_EQ((std::vector<std::string>{"You are in site B but we think you", "should be in A."}), comments("GSITE"));
    }
    TearDown();
  }
}

TEST_F(DomainChecksTest, UnknownSubnetEndsWithAdsite) {
  gCheckOptions.domain = "samdom.test";
  dc("a.samdom.test", 0.010, "A").clientSite = "";
  ASSERT_TRUE(dcUpCheck());
  siteCheck();
  EXPECT_EQ((std::vector<std::string>{"This machine's subnet is not known by AD.", "We guess you should be in the site A."}),
            comments("ADSITE"));
  EXPECT_EQ(nullptr, result("GSITE"));
}

TEST_F(DomainChecksTest, SiteUpCountsWorkingDcsOfOurSite) {
  gCheckOptions.domain = "samdom.test";
  gCheckOptions.site = "A";
  dc("a.samdom.test", 0.010, "A", DC_FAILED);
  dc("b.samdom.test", 0.010, "B");
  siteUpCheck("samdom.test");
  EXPECT_EQ(std::vector<std::string>{"No working domain controllers were found in this site."}, comments("SITEUP"));
  dc("c.samdom.test", 0.010, "A");
  gResults.clear();
  siteUpCheck("samdom.test");
  EXPECT_EQ(TEST_PASS, result("SITEUP")->level);
}

TEST_F(DomainChecksTest, ProbeLineRecordsAndFlags) {
  const struct {
    int outcome;
    bool failed;
  } cases[] = {{PROBE_OK, false}, {PROBE_TIMEOUT, true}, {PROBE_REFUSED, true}};
  for (const auto& c : cases) {
    std::list<PortResult> list;
    bool failed = false;
    portProbeLine(list, c.outcome, "kerb(88)/udp", "127.0.0.2", failed, nowSeconds());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("kerb(88)/udp", list.front().label);
    EXPECT_EQ(c.outcome, list.front().outcome);
    EXPECT_GE(list.front().elapsed, 0.0);
    EXPECT_EQ(c.failed, failed);
  }
}

}  // namespace
