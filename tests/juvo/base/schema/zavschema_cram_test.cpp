// The zone schema's crammed values without a directory: keyword reads from
// "keywords" and, for zone objects, "description"; the checked domain-id
// map of a zone; and the refusal to touch a profile's security descriptor
// through a binding that is no directory binding.
#include "juvo/base/include/zavschema.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;

const char* const ZAV_LOG = "base.schema.zav";
const char* const ZONE_DN = "CN=Zone1,CN=Zones,DC=example,DC=com";

ADObject withValues(const std::string& attribute, const std::vector<std::string>& values, bool zone) {
  ADObject object("CN=alice,CN=Users," + std::string(ZONE_DN));
  if (zone) object[VORN_OBJECT_CATEGORY] = VORN_ZONE_CATEGORY;
  for (const std::string& v : values) object[attribute].addVal(v, false, false);
  return object;
}

class ZAVCramTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_schema.reset(makeSchema());
    ASSERT_NE(nullptr, m_schema);
  }
  static vorn::ZAVSchema* makeSchema() { return new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, ZONE_DN, 1); }

  std::unique_ptr<vorn::ZAVSchema> m_schema;
};

const char* const SID_TEXT = "S-1-5-21-1-2-3-1105";

TEST_F(ZAVCramTest, KeywordReadsTakeTheTextAfterTheFirstColon) {
  const std::vector<std::string> keywords = {"uid:1000", "stray", "parentLink:" + std::string(SID_TEXT) + ":x",
                                             "gid:100", "upn:ann@one.example", "upn:bob@two.example", "empty:"};
  ADObject profile = withValues(AD_KEYWORDS, keywords, false);
  const struct {
    const char* keyword;
    const char* first;
    const char* all;
  } rows[] = {
      {"parentLink", "S-1-5-21-1-2-3-1105:x", "S-1-5-21-1-2-3-1105:x"},
      {"uid", "1000", "1000"},
      {"login", "", ""},
      {"upn", "ann@one.example", "ann@one.example,bob@two.example"},
      {"empty", "", ""},
      {"stray", "", "stray"},
      {"UID", "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.first, m_schema->fetchCramValue(profile, r.keyword)) << r.keyword;
    EXPECT_EQ(r.all, m_schema->fetchCramValues(profile, r.keyword)) << r.keyword;
  }
  EXPECT_TRUE(hasLine(ZAV_LOG, "DEBUG Invalid cram key-value-pair 'stray', ignore it."));
}

TEST_F(ZAVCramTest, ZoneObjectsKeepTheirKeywordsInDescription) {
  ADObject zone = withValues(AD_DESCRIPTION, {"sid2iddomainmap:a.example=1"}, true);
  zone[AD_KEYWORDS].addVal("sid2iddomainmap:b.example=2", false, false);
  EXPECT_EQ("a.example=1", m_schema->fetchCramValue(zone, "sid2iddomainmap"));
  ADObject user = withValues(AD_DESCRIPTION, {"uid:5"}, false);
  EXPECT_EQ("", m_schema->fetchCramValue(user, "uid"));
  EXPECT_EQ(nullptr, m_schema->fetchCramAttribute(user));
  EXPECT_TRUE(hasLine(ZAV_LOG, "TRACE Missing extension attribute keywords for CN=alice,CN=Users," + std::string(ZONE_DN)));
}

TEST_F(ZAVCramTest, DomainIdMapKeepsWellFormedUniqueEntries) {
  const struct {
    std::vector<std::string> values;
    const char* map;
    std::vector<std::string> wrong;
    std::vector<std::string> duplicate;
  } rows[] = {
      {{"Dom1.Example=5,dom2.example=5", "dom3.example=600"}, "dom1.example=5", {"dom3.example=600"},
       {"dom2.example=5"}},
      {{"=5,dom.example=,dom.example,dom.example=5x"}, "", {"=5", "dom.example=", "dom.example", "dom.example=5x"}, {}},
      {{"a.example=511", "b.example=512"}, "a.example=511", {"b.example=512"}, {}},
      {{"a.example=7,b.example=07,A.EXAMPLE=8"}, "a.example=7,b.example=07", {}, {"A.EXAMPLE=8"}},
      {{"x.example=0,,y.example=-1"}, "x.example=0", {"", "y.example=-1"}, {}},
      {{}, "", {""}, {}},
  };
  for (const auto& r : rows) {
    ADObject zone = withValues(AD_DESCRIPTION, {}, true);
    for (const std::string& v : r.values) zone[AD_DESCRIPTION].addVal("sid2iddomainmap:" + v, false, false);
    const size_t from = lines(ZAV_LOG).size();
    EXPECT_EQ(r.map, m_schema->getZoneDomainIdMap(zone)) << r.map;
    const std::vector<std::string> logged = linesAfter(ZAV_LOG, from);
    for (const std::string& piece : r.wrong)
      EXPECT_TRUE(log_testing::contains(logged, "DEBUG Wrong domain id entry: " + piece)) << piece;
    for (const std::string& piece : r.duplicate)
      EXPECT_TRUE(log_testing::contains(logged, "DEBUG Duplicate domain id entry: " + piece)) << piece;
  }
}


TEST_F(ZAVCramTest, SecurityUpdateRefusesABindingThatIsNoDirectoryBinding) {
  ADObject profile = withValues(AD_KEYWORDS, {"parentLink:" + std::string(SID_TEXT)}, false);
  ADObject target("CN=alice,CN=Users,DC=example,DC=com");
  try {
    m_schema->updateSecDesc4Extension(nullptr, target, profile);
    FAIL() << "no failure";
  } catch (const vorn::ExtSchemaException& e) {
    EXPECT_STREQ("Failed to update security descriptor for extension object CN=alice,CN=Users,DC=example,DC=com ",
                 e.what());
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_TRUE(hasLine(ZAV_LOG, "ERROR Can't find security descriptor for my zone object without a valid bind"));
}

}  // namespace
