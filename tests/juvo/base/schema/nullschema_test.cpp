// The null schema: built for exactly "NULL", finds nothing, gives new empty
// lists, and refuses the enumeration and the extension's security
// descriptor with BaseException 1037.
#include "juvo/base/include/nullschema.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"

namespace {

using vorn::ADObject;

std::unique_ptr<vorn::ExtSchema> made(const std::string& spec) {
  return std::unique_ptr<vorn::ExtSchema>(vorn::ExtSchema::create(spec, "CN=Zone,CN=Zones,DC=samdom,DC=test", 1));
}

TEST(NullSchemaTest, FactoryBuildsItForExactlyNull) {
  std::unique_ptr<vorn::ExtSchema> schema = made("NULL");
  ASSERT_NE(nullptr, dynamic_cast<vorn::NullSchema*>(schema.get()));
  EXPECT_EQ("NULL", schema->getSchemaName());
  for (const char* spec : {"null", "NULL:5", "Null"}) {
    try {
      std::unique_ptr<vorn::ExtSchema> other = made(spec);
      EXPECT_EQ(nullptr, dynamic_cast<vorn::NullSchema*>(other.get())) << spec;
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(-1, e.rc()) << spec;
    }
  }
}

TEST(NullSchemaTest, LookupsFindNothingAndListsAreNewAndEmpty) {
  vorn::NullSchema schema;
  int ops = 7;
  ADObject object;
  EXPECT_TRUE(schema.findByUnixID(1001, "Person", &ops).isNull());
  EXPECT_TRUE(schema.findByUnixName("jdoe", "Person", &ops).isNull());
  EXPECT_TRUE(schema.findByUPN("jdoe@samdom.test", "Person", &ops).isNull());
  EXPECT_TRUE(schema.findByNssValue("", "x", "ipHost", &ops, false).isNull());
  EXPECT_TRUE(schema.findByNssValueWithFilter("", "x", "(cn=x)", "ipHost", &ops, false).isNull());
  EXPECT_TRUE(schema.fetchExtension(object, nullptr, &ops).isNull());
  EXPECT_TRUE(schema.makeExtendedObject(object, nullptr).isNull());
  EXPECT_TRUE(schema.nextItem(nullptr, DSObjectType_User).isNull());
  EXPECT_TRUE(schema.currentItem(nullptr, DSObjectType_Group).isNull());
  EXPECT_TRUE(schema.getZoneObject(nullptr, &ops).isNull());
  EXPECT_TRUE(schema.fetchZoneObject().isNull());
  EXPECT_EQ(nullptr, schema.getExtensionBinding(nullptr));
  EXPECT_FALSE(schema.supportsUnixObjects());
  EXPECT_FALSE(schema.supportsLocalAccounts());
  EXPECT_FALSE(schema.hasSeparateExtensions());
  std::set<std::string> domains = {"samdom.test"};
  schema.getDomainsOfForeignUsers(domains);
  EXPECT_EQ(1u, domains.size());

  const std::function<vorn::ADObjectList()> lists[] = {
      [&] { return schema.findByNssKeyValue("k", {}, "ipHost", &ops, true); },
      [&] { return schema.getZoneList(nullptr, ""); },
      [&] { return schema.getExtensionObjects({"S-1-5-21-1-2-3-1105"}, nullptr, &ops, 1); },
  };
  for (const auto& list : lists) {
    vorn::ADObjectList first = list();
    vorn::ADObjectList second = list();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first.empty());
    first.insert(first.end(), object);  // the caller may fill it
    EXPECT_TRUE(second.empty()) << "each call gives a list of its own";
  }
}

TEST(NullSchemaTest, EnumerationAndSecurityDescriptorsAreNotImplemented) {
  vorn::NullSchema schema;
  ADObject object;
  int ops = 0;
  const struct {
    const char* message;
    std::function<void()> call;
  } rows[] = {
      {"Null Schema getEnumerationAttrs: not implemented", [&] { schema.getEnumerationAttrs(DSObjectType_User); }},
      {"Null Schema getEnumerationBase: not implemented", [&] { schema.getEnumerationBase(DSObjectType_Group, 0); }},
      {"Null Schema getEnumerationFilter: not implemented", [&] { schema.getEnumerationFilter(DSObjectType_User); }},
      {"Null Schema getEnumerationObject: not implemented",
       [&] { schema.getEnumerationObject(object, "Person", &ops); }},
      {"Null Schema updateSecDesc4Extension: not implemented",
       [&] { schema.updateSecDesc4Extension(nullptr, object, object); }},
  };
  for (const auto& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.message;
    } catch (const BaseException& e) {
      EXPECT_EQ(1037, e.rc());
      EXPECT_STREQ(r.message, e.what());
    }
  }
}

}  // namespace
