// The automount helpers: an entry of a map found by the joined zone's map
// search (the first of a key held twice), and a map object read through
// the agent's global-catalog binding with the container list, the caller's
// flags and the filter of all objects; without an agent an empty object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::dnOrNone;
using object_helper_testing::JOINED_ZONE;
using object_helper_testing::StandInBinding;
using object_helper_testing::StandInSchema;
using vorn::ADObject;
using vorn::AutoMapObjectHelper;
using vorn::AutomountObjectHelper;

class Automount : public object_helper_testing::JoinedZoneTest {
 protected:
  void add(const std::string& cn, const std::string& map, const std::string& key) {
    m_schema.entries.push_back(StandInSchema::entry(AD_AUTOMOUNT_CATEGORY,
                                                    "CN=" + cn + ",CN=" + map + ",CN=automount," + JOINED_ZONE, key,
                                                    {{VORN_AUTO_MAPNAME, map}}));
  }
};

TEST_F(Automount, EntryOfAKeyIsTheFirstTheZoneLists) {
  // Entries as the zone lists them: CN, map, key.
  for (const auto& e : {std::vector<std::string>{"alice1", "auto.home", "alice"},
                        std::vector<std::string>{"alice2", "auto.home", "alice"},
                        std::vector<std::string>{"alice3", "auto.misc", "alice"},
                        std::vector<std::string>{"any", "auto.home", "*"}})
    add(e[0], e[1], e[2]);
  const struct {
    const char* map;
    const char* key;
    std::string found;
  } cases[] = {
      {"auto.home", "alice", "CN=alice1,CN=auto.home,CN=automount," + std::string(JOINED_ZONE)},
      {"auto.misc", "alice", "CN=alice3,CN=auto.misc,CN=automount," + std::string(JOINED_ZONE)},
      {"auto.home", "Alice", "<none>"},
      {"auto.none", "alice", "<none>"},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    m_schema.nssCacheOps.clear();
    int ops = 7;
    EXPECT_EQ(c.found, dnOrNone(AutomountObjectHelper::getInstance()->findAutomountEntry(c.map, c.key, &ops))) << c.key;
    const std::vector<std::string> asked = {"nss " + std::string(c.key) + "|_automountMapName=" + c.map +
                                            " automount cs"};
    EXPECT_EQ(asked, m_schema.asked);
    EXPECT_EQ(std::vector<int*>{&ops}, m_schema.nssCacheOps);
  }
}

TEST_F(Automount, MapObjectIsReadThroughTheGlobalCatalogBinding) {
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  StandInBinding gc;
  agent.setBinding("$", &gc);
  const std::string dn = "CN=auto.home,CN=automountMap," + std::string(JOINED_ZONE);
  gc.cached[dn] = object_helper_testing::makeObject(dn, {{"cn", "auto.home"}});
  int ops = 5;
  ADObject map = AutoMapObjectHelper::getInstance()->findAutomountMap("auto.home", &ops);
  EXPECT_EQ(dn, dnOrNone(map));
  EXPECT_EQ(std::vector<std::string>{"container automountMap auto.home"}, m_schema.asked);
  EXPECT_EQ(std::vector<Binding*>{&gc}, m_schema.offered);
  ASSERT_EQ(1u, gc.fetches.size());
  EXPECT_EQ(dn, gc.fetches[0].dn);
  EXPECT_EQ(vorn::ContainerObjectHelper::getAttributes(), gc.fetches[0].attributes);
  EXPECT_EQ("(objectclass=*)", gc.fetches[0].filter);
  EXPECT_EQ(&ops, gc.fetches[0].cacheOps);
  EXPECT_EQ(5, ops);

  // The binding the zone chooses is the one read.
  StandInBinding own;
  own.cached[dn] = object_helper_testing::makeObject(dn, {{"cn", "own"}});
  m_schema.extensionBinding = &own;
  EXPECT_EQ("own", AutoMapObjectHelper::getInstance()->findAutomountMap("auto.home", &ops).getString("cn", ""));
  EXPECT_EQ(1u, gc.fetches.size());
  EXPECT_EQ(1u, own.fetches.size());
}

TEST_F(Automount, MapWithoutAnAgentIsAnEmptyObject) {
  int ops = 7;
  ADObject map = AutoMapObjectHelper::getInstance()->findAutomountMap("auto.home", &ops);
  EXPECT_TRUE(map.isNull());
  EXPECT_TRUE(m_schema.offered.empty());
}

}  // namespace
