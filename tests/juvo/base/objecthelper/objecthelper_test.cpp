// The attribute lists of the object helpers: the DN-only list, a list that
// never frees or moves what it handed out, the custom attributes of the
// configuration, the list built once from the generic, schema and custom
// names; and the one plain helper for every thread.
#include "juvo/base/include/objecthelper.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using vorn::AttributeList;
using vorn::ObjectHelper;

std::vector<std::string> namesOf(const char** list) {
  std::vector<std::string> names;
  for (const char** p = list; p != nullptr && *p != nullptr; ++p) names.push_back(*p);
  return names;
}

TEST(ObjectHelperLists, DnOnlyListIsTheDnAndTheCategory) {
  const char** list = ObjectHelper::dnOnlyAttrs();
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("1.1", list[0]);
  EXPECT_STREQ("objectCategory", list[1]);
  EXPECT_EQ(nullptr, list[2]);
  EXPECT_EQ(list, ObjectHelper::getDNOnlyAttrs());
  EXPECT_EQ(list, vorn::ADObjectHelper::dnOnlyAttrs());
}

// The lists are meant to live in static storage (their destructor frees
// nothing), as these do.
AttributeList gList, gBuilt, gBare;

TEST(ObjectHelperLists, AListHandedOutIsNeverFreedOrMoved) {
  AttributeList& list = gList;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(nullptr, list.data());

  EXPECT_TRUE(list.fillIfEmpty({"a", "b"}));
  const char** first = list.data();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), namesOf(first));
  EXPECT_EQ(nullptr, first[2]);
  EXPECT_FALSE(list.fillIfEmpty({"c"}));
  EXPECT_EQ(first, list.data());

  list.reset();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(nullptr, list.data());
  // The retired list is still there for whoever holds it.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), namesOf(first));

  EXPECT_TRUE(list.fillIfEmpty({}));
  ASSERT_NE(nullptr, list.data());
  EXPECT_NE(first, list.data());
  EXPECT_EQ(nullptr, list.data()[0]);
  EXPECT_FALSE(list.empty());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), namesOf(first));
}

TEST(ObjectHelperLists, EveryThreadGetsTheSameHelperAndLists) {
  // Library threads, so that the library's locking is on.
  const size_t kThreads = 8;
  std::vector<ObjectHelper*> helpers(kThreads);
  std::vector<const char**> dnOnly(kThreads);
  {
    std::vector<std::unique_ptr<log_testing::Runner>> runners;
    for (size_t i = 0; i < kThreads; ++i)
      runners.emplace_back(new log_testing::Runner([&helpers, &dnOnly, i] {
        helpers[i] = ObjectHelper::getInstance();
        dnOnly[i] = ObjectHelper::dnOnlyAttrs();
      }));
  }
  for (size_t i = 0; i < kThreads; ++i) {
    EXPECT_EQ(ObjectHelper::getInstance(), helpers[i]) << i;
    EXPECT_EQ(ObjectHelper::dnOnlyAttrs(), dnOnly[i]) << i;
  }
  EXPECT_FALSE(ObjectHelper::getInstance()->isExtendable());
  EXPECT_EQ(nullptr, ObjectHelper::getInstance()->getIDLookUp());
}

class ObjectHelperCustomAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
  }
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n" + keys));
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
};

TEST_F(ObjectHelperCustomAttributesTest, EveryOccurrenceIsAppendedAndStaysValid) {
  configure("kelvard.custom.attributes: plain\nkelvard.custom.attributes.group: extA, extB extA\n");
  std::vector<const char*> group = {"cn"};
  ObjectHelper::addCustomAttributes(group, "group");
  std::vector<const char*> plain;
  ObjectHelper::addCustomAttributes(plain, "");
  std::vector<const char*> none;
  ObjectHelper::addCustomAttributes(none, "user");

  ASSERT_EQ(4u, group.size());
  EXPECT_STREQ("cn", group[0]);
  EXPECT_STREQ("extA", group[1]);
  EXPECT_STREQ("extB", group[2]);
  EXPECT_STREQ("extA", group[3]);
  ASSERT_EQ(1u, plain.size());
  EXPECT_STREQ("plain", plain[0]);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("base.objecthelper"),
                                    "DEBUG Added customed attribute: extB into target attr list"));

  // Many more names later: the first pointers still read their names.
  std::string many = "kelvard.custom.attributes.group:";
  for (int i = 0; i < 200; ++i) many += " name" + std::to_string(i);
  configure(many + "\n");
  std::vector<const char*> more;
  ObjectHelper::addCustomAttributes(more, "group");
  ASSERT_EQ(200u, more.size());
  EXPECT_STREQ("name199", more[199]);
  EXPECT_STREQ("extA", group[1]);
  EXPECT_STREQ("extB", group[2]);
  EXPECT_STREQ("plain", plain[0]);
}

TEST_F(ObjectHelperCustomAttributesTest, BuildAttributeListFillsOnce) {
  configure("kelvard.custom.attributes.netgroup: triple\n");
  object_helper_testing::StandInSchema joined;
  joined.categoryAttributes = {"nisNetgroupTriple", "memberNisNetgroup"};
  object_helper_testing::StandInZones zones(m_env, {nullptr, &joined});

  AttributeList& list = gBuilt;
  ObjectHelper::buildAttributeList(list, "netgroup", "netgroup");
  std::vector<std::string> expected = namesOf(vorn::ADObjectHelper::getAttributes());
  expected.insert(expected.end(), {"nisNetgroupTriple", "memberNisNetgroup", "triple"});
  const char** built = list.data();
  EXPECT_EQ(expected, namesOf(built));

  // A second build changes nothing, whatever the schema and keys say now.
  joined.categoryAttributes = {"other"};
  configure("kelvard.custom.attributes.netgroup: changed\n");
  ObjectHelper::buildAttributeList(list, "netgroup", "netgroup");
  EXPECT_EQ(built, list.data());
  EXPECT_EQ(expected, namesOf(list.data()));

  // Without a depth-1 schema: the generic and custom names.
  object_helper_testing::StandInZones noSchema(m_env);
  AttributeList& bare = gBare;
  ObjectHelper::buildAttributeList(bare, "netgroup", "netgroup");
  expected = namesOf(vorn::ADObjectHelper::getAttributes());
  expected.push_back("changed");
  EXPECT_EQ(expected, namesOf(bare.data()));
}

}  // namespace
