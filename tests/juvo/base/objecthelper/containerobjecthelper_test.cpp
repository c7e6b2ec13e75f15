// The container, zone and global-catalog helpers with a stand-in zone chain,
// agent and global-catalog binding, over the real "gcdn" and "search"
// indexes of a private /var/morvex: the zone object's own zone data, the
// global-catalog ages, copies served while the global catalog is
// unreachable, search markers in the marker index, and the container list.
#include "juvo/base/include/containerobjecthelper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::GCObjectHelper;
using vorn::GuidIndex;
using vorn::MarkerObjectHelper;

const std::string ZONE = object_helper_testing::JOINED_ZONE;
const std::string MARKER_DN = "CN=OLVANTI MARKER,CN=search,DC=example,DC=com";
const std::string GUID_A = "a2cfcf4ca78f064db096a0e9a41ddca5";
const std::string GUID_B = "0badc0de00000000000000000000beef";
const std::string NULL_HEX = "00000000000000000000000000000000";

class ContainerHelpersTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_gc = GCObjectHelper::getInstance();
    m_gc->clearAllIndexes();
    m_markers = MarkerObjectHelper::getInstance();
    m_markers->clearAllIndexes();
  }

  GCObjectHelper* m_gc = nullptr;
  MarkerObjectHelper* m_markers = nullptr;
};

TEST_F(ContainerHelpersTest, ZoneObjectLoadsItsOwnZoneDataAndLeavesWithoutTheFilter) {
  struct Case {
    const char* what;
    bool negative;
    int loads;
  };
  const Case cases[] = {{"zone object", false, 1}, {"negative entry", true, 0}};
  for (const Case& c : cases) {
    m_schema.ownLoads = 0;
    ADObject zone = makeObject(ZONE, GUID_A);
    zone[AD_USN_CHANGED] = "42";
    if (c.negative) zone[VORN_NONEXIST] = "TRUE";
    ADObject previous = makeObject(ZONE, GUID_A);
    previous[AD_USN_CHANGED] = "42";
    int ops = 7;
    vorn::ZoneObjectHelper::getInstance()->prepare(zone, previous, &ops);
    EXPECT_EQ(c.loads, m_schema.ownLoads) << c.what;
    EXPECT_FALSE(zone.attributeExists(VORN_EXT_FILTER)) << c.what;
    if (c.loads == 0) continue;
    EXPECT_EQ("26", m_schema.filterSeen) << c.what;
    EXPECT_TRUE(m_schema.sameObject) << c.what;
    EXPECT_EQ(GUID_A, zone.getString(VORN_OBJ_EXTENDED, "")) << c.what;
    // The base upkeep followed: an unchanged object keeps its entries.
    EXPECT_TRUE(zone.isIndexed()) << c.what;
  }
}

TEST_F(ContainerHelpersTest, GlobalCatalogExpiryIgnoresTheBaseExpiryKey) {
  struct Case {
    const char* keys;
    int expire, refresh;
  };
  const Case cases[] = {
      {"kelvard.cache.expires: 60\nkelvard.cache.refresh: 30\n", 3600, 30},
      {"kelvard.cache.expires: 60\nkelvard.cache.expires.gc: 2m\nkelvard.cache.refresh.gc: 1\n", 120, 5},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.expire, m_gc->getExpireAge()) << c.keys;
    EXPECT_EQ(c.refresh, m_gc->getRefreshAge()) << c.keys;
  }
  configure("kelvard.cache.expires: 60\n");
  ADObject object = makeObject("CN=Alice,CN=Users,DC=example,DC=com", GUID_A, 100);
  int ops = 0;
  EXPECT_FALSE(m_gc->expired(object, &ops));
}

TEST_F(ContainerHelpersTest, DisconnectedGlobalCatalogKeepsOldCopiesInUse) {
  struct Case {
    const char* what;
    bool agent, binding, connected;
    bool expired;
  };
  const Case cases[] = {
      {"no agent", false, false, false, true},
      {"agent without a global-catalog binding", true, false, false, true},
      {"connected", true, true, true, true},
      {"disconnected", true, true, false, false},
  };
  for (const Case& c : cases) {
    object_helper_testing::StandInBinding gc;
    gc.connected = c.connected;
    standin_agent::StandInAgent agent;
    object_helper_testing::standInForHelpers(agent, m_env);
    agent.setBinding("$", c.binding ? &gc : nullptr);
    m_env.put(AD_AGENT, c.agent ? &agent : nullptr);
    ADObject object = makeObject("CN=Alice,CN=Users,DC=example,DC=com", GUID_A, 7200);
    int ops = 0;
    EXPECT_EQ(c.expired, m_gc->expired(object, &ops)) << c.what;
    m_env.put(AD_AGENT, nullptr);
  }
}

TEST_F(ContainerHelpersTest, GlobalCatalogPutsSearchMarkersIntoTheMarkerIndex) {
  ADObject marker = makeObject(MARKER_DN, GUID_A);
  marker[VORN_OBJECT_CATEGORY] = VORN_MARKER_CATEGORY;
  marker[VORN_LDAP_FILTER] = "(uid=*)";
  ADObject user = makeObject("CN=Alice,CN=Users,DC=example,DC=com", GUID_B);
  user[VORN_LDAP_FILTER] = "(uid=alice)";  // no marker: the key means nothing here

  m_gc->index(marker);
  m_gc->index(user);
  EXPECT_EQ(GUID_A, m_markers->getMarkerGuid("(uid=*)", false).toString());
  EXPECT_EQ(NULL_HEX, m_markers->getMarkerGuid("(uid=alice)", false).toString());
  EXPECT_EQ(NULL_HEX, m_gc->indexOf(MARKER_DN).toString()) << "marker DNs are not indexed by DN";
  EXPECT_EQ(GUID_B, m_gc->indexOf(user.dn()).toString());

  // A marker replaced by one of another key drops the old key; the caller
  // indexes the new copy.
  ADObject renewed = marker.clone();
  renewed[VORN_LDAP_FILTER] = "(uid=a*)";
  m_gc->clearIndexes(renewed, marker);
  EXPECT_EQ(NULL_HEX, m_markers->getMarkerGuid("(uid=*)", false).toString());
  m_gc->index(renewed);
  EXPECT_EQ(GUID_A, m_markers->getMarkerGuid("(uid=a*)", false).toString());
  m_gc->unindex(renewed);
  EXPECT_EQ(NULL_HEX, m_markers->getMarkerGuid("(uid=a*)", false).toString());

  ::testing::internal::CaptureStdout();
  m_gc->dump();
  EXPECT_EQ("GC:dnIndex:1\n", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(vorn::ObjectHelper::dnOnlyAttrs(), m_gc->attributesForCategory("Person"));
}

TEST_F(ContainerHelpersTest, ContainerListIsGenericThenZoneThenCustomAttributes) {
  m_zones.containerAttrs = {"zoneContainerA", "zoneContainerB"};
  configure("kelvard.custom.attributes.container: customX, customY\n");
  std::vector<std::string> expected;
  for (const char** p = vorn::ADObjectHelper::getAttributes(); *p != nullptr; ++p) expected.push_back(*p);
  for (const char* name : {"zoneContainerA", "zoneContainerB", "customX", "customY"}) expected.push_back(name);

  const char** list = vorn::ContainerObjectHelper::getAttributes();
  std::vector<std::string> got;
  for (const char** p = list; *p != nullptr; ++p) got.push_back(*p);
  EXPECT_EQ(expected, got);
  EXPECT_EQ(list, vorn::ContainerObjectHelper::getAttributes()) << "built once";
}

}  // namespace
