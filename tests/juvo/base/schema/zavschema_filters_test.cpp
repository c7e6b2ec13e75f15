// The zone schema's filters, search bases, enumeration texts and category
// rule, its search-filter transform and its extension-object bookkeeping,
// all without a directory.
#include "juvo/base/include/zavschema.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;
using vorn::ZAVSchema;

const char* const ZONE_DN = "CN=Zone1,CN=Zones,DC=samdom,DC=test";

class ZavFiltersTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    made.reset(vorn::ExtSchema::create("Dynamic_Schema_2_0", ZONE_DN, 1));
    ASSERT_NE(nullptr, made);
    schema = dynamic_cast<ZAVSchema*>(made.get());
    ASSERT_NE(nullptr, schema);
  }
  std::unique_ptr<vorn::ExtSchema> made;
  ZAVSchema* schema = nullptr;
};

TEST_F(ZavFiltersTest, KeyFiltersEscapeTheirValues) {
  EXPECT_EQ("(&(keywords=uid:0)(displayName=$VornUserVersion*))", schema->getUnixIdFilter(0, "Person", 0));
  EXPECT_EQ("(&(|(keywords=gid:4294967295)(keywords=gid:-1))(displayName=$VornGroupVersion*))",
            schema->getUnixIdFilter(static_cast<int32_t>(4294967295u), "Group", 0));
  EXPECT_EQ("(&(keywords=uid:7)(displayName=$VornComputerVersion*))", schema->getUnixIdFilter(7, "Computer", 0));
  EXPECT_EQ("(&(|(CN=a\\*b\\(c\\)d\\\\)(keywords=login:a\\*b\\(c\\)d\\\\))(displayName=$VornUserVersion*))",
            schema->getUnixNameFilter("a*b(c)d\\", "Person", 0));
  EXPECT_EQ("(&(description=web)(!(CN=\\01*)))", schema->getUnixNameFilter("web", "ipHost", 0));
  EXPECT_EQ("(&(keywords=upn:a\\*@samdom.test)(displayName=$VornUserVersion*))",
            schema->getUpnFilter("a*@samdom.test", "user", 0));
  EXPECT_EQ("(&(adminDescription=*x\\*y*)(!(CN=\\01*)))", schema->getNssValueFilter("", "x*y", "NisNetgroup", 0));
  EXPECT_EQ("(&(adminDescription=x*)(!(CN=\\01*)))", schema->getNssValueFilter("", "x", "ipService", 0));
  EXPECT_EQ("", schema->getNssValueFilter("", "x", "Person", 0));
}

TEST_F(ZavFiltersTest, UnknownCategoriesAreRefused) {
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } rows[] = {
      {"id of user", [&] { schema->getUnixIdFilter(1, "user", 0); }, "Bad category for extension object ID name: user"},
      {"name of ipHost display", [&] { schema->getZoneDisplayName("ipHost"); },
       "Bad category for zone display name: ipHost"},
      {"container of Fish", [&] { schema->containerName("Fish", nullptr, ""); },
       "Bad category for extension object searching: Fish"},
  };
  for (const auto& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.what;
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(-1, e.rc()) << r.what;
      EXPECT_NE(std::string::npos, std::string(e.what()).find(r.message)) << e.what();
    }
  }
}

TEST_F(ZavFiltersTest, EnumerationTextsByType) {
  const struct {
    DSObjectType type;
    const char* filter;
  } rows[] = {
      {DSObjectType_User, "(displayName=$VornUserVersion*)"},
      {DSObjectType_Shadow, "(displayName=$VornUserVersion*)"},
      {DSObjectType_Group, "(displayName=$VornGroupVersion*)"},
      {DSObjectType_LocalGroup, "(displayName=$VornLocalGroupVersion*)"},
      {DSObjectType_Computer, "(displayName=)"},
      {DSObjectType_Any, "(displayName=)"},
      {DSObjectType_Host, "(&(objectClass=classStore)(!(CN=\\01*)))"},
      {DSObjectType_Automount, "(&(displayName=$VornAutomountVersion*)(!(CN=\\01*)))"},
      {DSObjectType_AutoMap, "(displayName=$VornAutomountMapVersion*)"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.filter, schema->getEnumerationFilter(r.type)) << r.type;
  EXPECT_THROW(schema->getEnumerationBase(DSObjectType_Host, 1), vorn::DomainNotFoundException);
}

TEST_F(ZavFiltersTest, SearchBasesWithoutAnAgentLieInTheZone) {
  const std::string zone = ZONE_DN;
  const struct {
    const char* category;
    const char* map;
    std::string base;
  } rows[] = {
      {"automount", "auto.home", "CN=auto.home,CN=NisMaps," + zone},
      {"automount", "", "CN=NisMaps," + zone},
      {"Person", "", "CN=Users," + zone},
      {"user", "", "CN=Users," + zone},
      {"Group", "", "CN=Groups," + zone},
      {"Computer", "", "CN=Computers," + zone},
      {"ipHost", "", "CN=hosts,CN=NisMaps," + zone},
      {"SolarisUserAttr", "", "CN=user_attr,CN=NisMaps," + zone},
  };
  for (const auto& r : rows) EXPECT_EQ(r.base, schema->containerName(r.category, nullptr, r.map)) << r.category;
}

TEST_F(ZavFiltersTest, CategoryRuleRewritesTheFirstKnownTerm) {
  const struct {
    const char* filter;
    DSObjectType type;
    const char* rewritten;
  } rows[] = {
      {"(&(objectCategory=Person)(objectClass=GROUP))", DSObjectType_Group,
       "(&(objectCategory=Person)(displayName=$VornGroupVersion*))"},
      {"(&(objectclass=user)(cn=a))", DSObjectType_User, "(&(displayName=$VornUserVersion*)(cn=a))"},
      {"(objectCategory=Computer)", DSObjectType_Computer, "(objectcategory=serviceconnectionpoint)"},
      {"(&(objectClass=ipService)(cn=ssh))", DSObjectType_Service, "(&(objectClass=ipService)(cn=ssh))"},
  };
  for (const auto& r : rows) {
    std::string filter = r.filter;
    DSObjectType type = DSObjectType_Any;
    schema->getCategoryFromFilter(filter, type);
    EXPECT_EQ(r.type, type) << r.filter;
    EXPECT_EQ(r.rewritten, filter) << r.filter;
  }
  const struct {
    const char* filter;
    const char* message;
  } refused[] = {
      {"(cn=a)", "Can't determine category or objectClass from search filter: (cn=a)"},
      {"(objectClass=Person)", "filter too complex for Zone search: (objectClass=Person)"},
      {"(objectClass=LocalUser)", "filter must specify an well-know NIS or RFC2307 objectCategory"},
  };
  for (const auto& r : refused) {
    std::string filter = r.filter;
    DSObjectType type = DSObjectType_Any;
    try {
      schema->getCategoryFromFilter(filter, type);
      ADD_FAILURE() << r.filter;
    } catch (const LDAPException& e) {
      EXPECT_EQ(-7, e.rc());
      EXPECT_NE(std::string::npos, std::string(e.what()).find(r.message)) << e.what();
    }
  }
}

struct Transformed {
  bool ok = false;
  std::string out, idAttr, op;
  int id = -1;
  DSObjectType type = DSObjectType_Any;
  bool nis = true, iterate = true;
};

Transformed transform(ZAVSchema* schema, const std::string& attribute, const std::string& filter,
                      const char** attrs = nullptr) {
  Transformed t;
  t.ok = schema->transformSchemaSearchFilter(attribute, "", filter, attrs, t.out, t.idAttr, t.id, t.op, t.type, t.nis,
                                             t.iterate);
  return t;
}

TEST_F(ZavFiltersTest, TransformTurnsInternalTermsIntoKeywordTerms) {
  const struct {
    const char* attribute;
    const char* filter;
    bool ok;
    const char* out;
    DSObjectType type;
    const char* idAttr;
    int id;
    const char* op;
    bool nis;
    bool iterate;
  } rows[] = {
      {"_Uid", "(&(objectCategory=Person)(_Uid=1000))", true, "(&(displayName=$VornUserVersion*)(keywords=uid:1000))",
       DSObjectType_User, "", 0, "=", false, false},
      {"_Uid", "(&(objectCategory=Person)(_Uid>=1000))", true, "(displayName=$VornUserVersion*)", DSObjectType_User,
       "_Uid", 1000, ">=", false, false},
      {"_Gid", "(&(objectClass=group)(_Gid<=20))", true, "(displayName=$VornGroupVersion*)", DSObjectType_Group,
       "_Gid", 20, "<=", false, false},
      {"_UnixName", "(&(objectCategory=Person)(_UnixName = * ))", true,
       "(&(displayName=$VornUserVersion*)(cn = * ))", DSObjectType_User, "", 0, "none", false, true},
      {"", "(&(objectCategory=Person)(cn=x))", true, "(&(displayName=$VornUserVersion*)(cn=x))", DSObjectType_User,
       "", 0, "none", false, false},
      {"", "(objectClass=ipHost)", true, "(&(objectClass=classStore)(!(CN=\\01*)))", DSObjectType_Host, "", 0, "none",
       true, false},
      {"", "(&(objectClass=ipHost)(cn=web))", false, "(&(objectClass=ipHost)(cn=web))", DSObjectType_Host, "", 0,
       "none", true, false},
  };
  for (const auto& r : rows) {
    const Transformed t = transform(schema, r.attribute, r.filter);
    EXPECT_EQ(r.ok, t.ok) << r.filter;
    EXPECT_EQ(r.out, t.out) << r.filter;
    EXPECT_EQ(r.type, t.type) << r.filter;
    EXPECT_EQ(r.idAttr, t.idAttr) << r.filter;
    EXPECT_EQ(r.id, t.id) << r.filter;
    EXPECT_EQ(r.op, t.op) << r.filter;
    EXPECT_EQ(r.nis, t.nis) << r.filter;
    EXPECT_EQ(r.iterate, t.iterate) << r.filter;
  }
}

TEST_F(ZavFiltersTest, TransformRefusesWhatItCannotExpress) {
  const struct {
    const char* attribute;
    const char* filter;
    int rc;
    const char* message;
  } rows[] = {
      {"_Uid", "(&(objectCategory=Computer)(_Uid=1))", -7,
       "Miss-match between Computer object type and attribute _Uid"},
      {"_Uid", "(&(objectCategory=Person)(cn=1))", 16, "zoneSearch: Missing expected attribute: _Uid filter:"},
      {"_Uid", "(&(objectCategory=Person)(_Uid))", 21, "zoneSearch: Missing start operator:"},
      {"_Uid", "(&(objectCategory=Person)(_Uid>=12", -7, "Bad search filter"},
      {"", "(objectClass=LocalGroup)", -7, "filter must specify an well-know NIS or RFC2307 objectCategory"},
  };
  for (const auto& r : rows) {
    try {
      transform(schema, r.attribute, r.filter);
      ADD_FAILURE() << r.filter;
    } catch (const LDAPException& e) {
      EXPECT_EQ(r.rc, e.rc()) << r.filter;
      EXPECT_NE(std::string::npos, std::string(e.what()).find(r.message)) << e.what();
    }
  }
}

TEST_F(ZavFiltersTest, NetworkSearchesAskingForNetmasksBecomeNetmaskSearches) {
  const char* attrs[] = {"cn", "NetMask", nullptr};
  const Transformed t = transform(schema, "", "(&(objectClass=ipNetwork)(_NETNAME=x))", attrs);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(DSObjectType_Netmask, t.type);
  EXPECT_EQ("(&(objectClass=ipNetwork)(_netmaskName=x))", t.out);
  const Transformed single = transform(schema, "", "(objectClass=ipNetwork)", attrs);
  EXPECT_TRUE(single.ok);
  EXPECT_EQ("(&(objectClass=classStore)(!(CN=\\01*)))", single.out);
}

TEST_F(ZavFiltersTest, OneLevelSearchWithoutAnAgentFailsInOrder) {
  int ops = 0;
  EXPECT_THROW(schema->findListByFilter("(cn=x)", std::string("CN=Users,") + ZONE_DN, nullptr, &ops),
               vorn::SystemException);
}

}  // namespace
