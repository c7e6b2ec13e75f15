// The search-marker helper over the real "search" index of a private
// /var/morvex: marker GUIDs made once and kept in /var/morvex/search.idx,
// markers indexed by their search key (under their alternate GUID when they
// carry one), and the ".search" ages.
#include "juvo/base/include/markerobjecthelper.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/guidindex.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::GuidIndex;
using vorn::MarkerObjectHelper;

const char* const INDEX_FILE = "/var/morvex/search.idx";
const std::string MARKER_DN = "CN=OLVANTI MARKER,CN=search,DC=example,DC=com";
const std::string OWN_GUID = "a2cfcf4ca78f064db096a0e9a41ddca5";

class MarkerHelperTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_helper = MarkerObjectHelper::getInstance();
    m_helper->clearAllIndexes();  // the singleton's index, in this test's /var/morvex
  }
  MarkerObjectHelper* m_helper = nullptr;
};

TEST_F(MarkerHelperTest, CreateMakesOneGuidPerKeyAndKeepsItInTheIndexFile) {
  const std::string key = "(&(objectCategory=Person)(uid=*))";
  EXPECT_EQ(GuidIndex::NullGuid, m_helper->getMarkerGuid(key, false));
  {
    GuidIndex file("search");
    EXPECT_EQ(0u, file.size()) << "a lookup without create stores nothing";
  }

  const vorn::Guid made = m_helper->getMarkerGuid(key, true);
  EXPECT_NE(GuidIndex::NullGuid, made);
  EXPECT_EQ(made, m_helper->getMarkerGuid(key, true));
  EXPECT_EQ(made, m_helper->getMarkerGuid(key, false));
  EXPECT_NE(made, m_helper->getMarkerGuid("another key", true));

  struct stat st;
  ASSERT_EQ(0, ::stat(INDEX_FILE, &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  GuidIndex file("search");  // what a restarted process finds
  EXPECT_EQ(made, file.get(key));
  EXPECT_EQ(2u, file.size());
}

TEST_F(MarkerHelperTest, MarkerIsIndexedByItsKeyUnderItsAlternateGuidWhenItHasOne) {
  struct Case {
    const char* what;
    const char* filter;  // null: the marker has none
    const char* altKey;  // null: none
    std::string indexed;  // the GUID found under the filter
  };
  const Case cases[] = {
      {"own GUID", "(uid=alice)", nullptr, OWN_GUID},
      {"alternate GUID, 32 digits", "(uid=bob)", "0badc0de00000000000000000000beef",
       "0badc0de00000000000000000000beef"},
      {"alternate GUID, hyphenated", "(uid=carol)", "4ccfcfa2-8fa7-4d06-b096-a0e9a41ddca5",
       "a2cfcf4ca78f064db096a0e9a41ddca5"},
  };
  for (const Case& c : cases) {
    ADObject marker = makeObject(MARKER_DN, OWN_GUID);
    marker[VORN_OBJECT_CATEGORY] = VORN_MARKER_CATEGORY;
    marker[VORN_LDAP_FILTER] = c.filter;
    if (c.altKey != nullptr) marker[VORN_ALT_KEY] = c.altKey;
    m_helper->index(marker);
    EXPECT_EQ(c.indexed, m_helper->getMarkerGuid(c.filter, false).toString()) << c.what;
    m_helper->unindex(marker);
    EXPECT_EQ(GuidIndex::NullGuid, m_helper->getMarkerGuid(c.filter, false)) << c.what;
  }
  ADObject keyless = makeObject(MARKER_DN, OWN_GUID);
  m_helper->index(keyless);
  EXPECT_EQ(0u, GuidIndex("search").size()) << "a marker without a search key is not indexed";
}

TEST_F(MarkerHelperTest, AgesAreTheBaseKeysWithSearchAppended) {
  struct Case {
    const char* keys;
    int expire, refresh;
  };
  const Case cases[] = {
      {"", 3600, 5},
      {"kelvard.cache.expires: 600\nkelvard.cache.refresh: 30\n", 600, 30},
      {"kelvard.cache.expires: 600\nkelvard.cache.expires.search: 120\nkelvard.cache.refresh.search: 2m\n", 120, 120},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.expire, m_helper->getExpireAge()) << c.keys;
    EXPECT_EQ(c.refresh, m_helper->getRefreshAge()) << c.keys;
  }
}

}  // namespace
