// The zone schema's extension-object rules without a directory: which of
// the profiles found belongs to an object, the target DN of a profile
// (orphans reported once), and the profile built for a user whose UNIX
// data changed.
#include "juvo/base/include/zavschema.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/sid.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;

const char* const ZAV_LOG = "base.schema.zav";
const char* const ZONE_DN = "CN=Zone1,CN=Zones,DC=example,DC=com";
const char* const SID_TEXT = "S-1-5-21-1-2-3-1105";

ADObject profile(const std::string& cn, const std::string& marker, const std::vector<std::string>& keywords) {
  ADObject object("CN=" + cn + ",CN=Users," + std::string(ZONE_DN));
  object[AD_DISPLAY_NAME] = marker;
  for (const std::string& k : keywords) object[AD_KEYWORDS].addVal(k, false, false);
  return object;
}

vorn::ADObjectList listOf(const std::vector<ADObject>& objects) {
  vorn::ADObjectList list;
  for (const ADObject& o : objects) list.insert(list.end(), o);
  return list;
}

class ZAVExtTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_schema.reset(new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, ZONE_DN, 1));
  }
  size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines(ZAV_LOG)) n += l.find(line) != std::string::npos ? 1 : 0;
    return n;
  }

  std::unique_ptr<vorn::ZAVSchema> m_schema;
};

TEST_F(ZAVExtTest, ASecondaryUserProfileIsPassedOverForAUserLookup) {
  ADObject secondary = profile("ann2", "$VornUserVersion4", {"altGuid:0123"});
  ADObject primary = profile("ann", "$VornUserVersion4", {"uid:1000"});
  ADObject chosen = m_schema->matchExtension("CN=ann,DC=example,DC=com", vorn::EXT_USER, "Person",
                                             listOf({secondary, primary}));
  EXPECT_EQ(primary, chosen);
  EXPECT_EQ("1", chosen.getString(VORN_EXT_APPLIED, ""));
  EXPECT_TRUE(hasLine(ZAV_LOG, "DEBUG Skipping secondary user extension " + secondary.dn()));
  EXPECT_EQ(0u, count("Duplicate extension object types"));
}

TEST_F(ZAVExtTest, TheFirstProfileWinsAndOverlappingTypesAreReported) {
  const struct {
    const char* secondMarker;
    size_t duplicateLines;
  } rows[] = {{"$VornGroupVersion4", 0}, {"$VornUserVersion4", 1}};
  for (const auto& r : rows) {
    ADObject first = profile("a", "$VornUserVersion4", {});
    ADObject second = profile("b", r.secondMarker, {});
    const size_t before = count("Duplicate extension object types");
    EXPECT_EQ(first, m_schema->matchExtension("S", 0, "Person", listOf({first, second}))) << r.secondMarker;
    EXPECT_EQ(r.duplicateLines, count("Duplicate extension object types") - before) << r.secondMarker;
  }
}

TEST_F(ZAVExtTest, TargetDNComesFromTheLinkAndAnOrphanIsReportedOnce) {
  ADObject linked = profile("ann", "$VornUserVersion4", {"parentLink:" + std::string(SID_TEXT) + ":rest"});
  EXPECT_EQ(vorn::SID(SID_TEXT).toDN(), m_schema->getTargetDN(linked, nullptr));

  ADObject orphan = profile("lost", "$VornUserVersion4", {"uid:7"});
  const std::string line = "INFO Found orphaned object " + orphan.dn() +
                           ".  Please remove using ldapdelete or Analyze forest in the Virelant Console.";
  EXPECT_EQ("", m_schema->getTargetDN(orphan, nullptr));
  EXPECT_EQ("", m_schema->getTargetDN(orphan, nullptr));
  EXPECT_EQ(1u, count(line));
  EXPECT_TRUE(orphan.attributeExists(VORN_MANAGED_BY));
}

TEST_F(ZAVExtTest, ADirtyUidMakesADirtyKeyword) {
  ADObject user("CN=ann,CN=Users,DC=example,DC=com");
  user.setSID(SID_TEXT);
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  user[VORN_EXT_FILTER] = 1;
  user[VORN_USERNAME] = "ann";
  user[VORN_USERNAME].setClean();
  user[VORN_UID] = "1000";
  ADObject made = m_schema->makeExtendedObject(user, nullptr);
  EXPECT_EQ("CN=ann,CN=Users," + std::string(ZONE_DN), made.dn());
  EXPECT_EQ("$VornUserVersion4", made.getString(AD_DISPLAY_NAME, ""));
  EXPECT_EQ("serviceConnectionPoint", made.getString(AD_OBJECT_CLASS, ""));
  EXPECT_TRUE(made[AD_KEYWORDS].contains("uid:1000"));
  EXPECT_TRUE(made[AD_KEYWORDS].isDirty());
  EXPECT_EQ(SID_TEXT, user.getString(VORN_PARENT_LINK, ""));

  user[VORN_UID].setClean();
  user[VORN_PARENT_LINK].setClean();
  EXPECT_FALSE(m_schema->makeExtendedObject(user, nullptr)[AD_KEYWORDS].isDirty());
}

}  // namespace
