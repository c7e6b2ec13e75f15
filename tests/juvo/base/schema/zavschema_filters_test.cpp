// The zone schema's filters, search bases, enumeration texts and category
// rule, its search-filter transform, its extension-object bookkeeping, the
// computer write-back and the loading of plain values, all without a
// directory.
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
#include "support/standin_agent.h"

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

TEST_F(ZavFiltersTest, RFC2307UsersAreFoundByTheirOwnAttributesOtherCategoriesAsInTheZoneSchema) {
  std::unique_ptr<vorn::ExtSchema> r2(vorn::ExtSchema::create("ZAV_RFC_2307:7", ZONE_DN, 1));
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchemaR2*>(r2.get()));
  const struct {
    std::function<std::string()> call;
    const char* filter;
  } rows[] = {
      {[&] { return r2->getUnixIdFilter(-2, "Person", 0); },
       "(&(|(uidNumber=4294967294)(uidNumber=-2))(displayName=$VornUserVersion*))"},
      {[&] { return r2->getUnixIdFilter(0, "Person", 0); }, "(&(uidNumber=0)(displayName=$VornUserVersion*))"},
      {[&] { return r2->getUnixIdFilter(20001, "Group", 0); }, "(&(gidNumber=20001)(displayName=$VornGroupVersion*))"},
      {[&] { return r2->getUnixNameFilter("a*b", "Person", 0); }, "(&(uid=a\\*b)(displayName=$VornUserVersion*))"},
      {[&] { return r2->getUnixNameFilter("a(b)\\", "Person", 0); },
       "(&(uid=a\\(b\\)\\\\)(displayName=$VornUserVersion*))"},
      {[&] { return r2->getUnixNameFilter("devs", "Group", 0); },
       "(&(|(CN=devs)(keywords=login:devs))(displayName=$VornGroupVersion*))"},
      {[&] { return r2->getUnixNameFilter("web", "ipHost", 0); }, "(&(description=web)(!(CN=\\01*)))"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.filter, r.call());
  try {
    r2->getUnixIdFilter(7, "Computer", 0);
    ADD_FAILURE() << "computers have no RFC 2307 id attribute";
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ(-1, e.rc());
    EXPECT_STREQ("Bad category for extension object ID name: Computer", e.what());
  }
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
  // A level that blocks group inheritance answers group searches without
  // searching at all.
  schema->setZoneFlag(1);
  EXPECT_TRUE(schema->findExtByFilter("(cn=g)", "Group", &ops).isNull());
  EXPECT_THROW(schema->findExtByFilter("(cn=u)", "Person", &ops), vorn::SystemException);
}

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;

// A version-4 zone's user profile of alice (UNIX name from cn) and its user.
ADObject aliceProfile() {
  ADObject ext = makeObject("CN=alice,CN=Users," + std::string(ZONE_DN), "00112233445566778899aabbccddeeff");
  ext[VORN_OBJECT_CATEGORY] = "serviceConnectionPoint";
  ext[AD_DISPLAY_NAME] = "$VornUserVersion2";
  ext[AD_CN] = "alice";
  ext[AD_USN_CHANGED] = "100";
  return ext;
}

ADObject aliceUser() {
  ADObject user = makeObject("CN=alice,CN=Users,DC=samdom,DC=test", "ffeeddccbbaa99887766554433221100");
  user[VORN_OBJECT_CATEGORY] = "Person";
  return user;
}

TEST_F(ZavFiltersTest, ProfileLinksAndExtensionFilters) {
  ADObject nothing(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_EQ("(keywords=parentLink:S-1-5-21-1-2-3-1000)",
            schema->getParentLinkFilter("S-1-5-21-1-2-3-1000", nothing, true));
  ADObject user = aliceUser();
  user.setSID("S-1-5-21-1-2-3-1000");
  EXPECT_EQ("(keywords=parentLink:S-1-5-21-1-2-3-1000)", schema->getParentLinkFilter("", user, true));
  user[AD_SID_HISTORY] = "S-1-5-21-9-9-9-7";
  EXPECT_EQ("(|(keywords=parentLink:S-1-5-21-1-2-3-1000)(keywords=parentLink:S-1-5-21-9-9-9-7))",
            schema->getParentLinkFilter("", user, true));
  EXPECT_EQ("(|(managedBy=CN=a\\*b,DC=x)(keywords=parentLink:S-1))",
            schema->getManagedByFilter("CN=a*b,DC=x", "S-1", nothing));

  const struct {
    const char* setting;
    const char* category;
    bool managedBy;
  } rows[] = {{"", "Person", false}, {"Yes", "Person", true}, {"on", "Person", false}, {"false", "Computer", true}};
  for (const auto& r : rows) {
    configure(*r.setting ? std::string("kelvard.version2.compatible: ") + r.setting + "\n" : std::string());
    ADObject object = aliceUser();
    object.setSID("S-1-5-21-1-2-3-1000");
    object[VORN_OBJECT_CATEGORY] = r.category;
    const std::string filter = schema->getExtensionFilter(object);
    EXPECT_EQ(0u, filter.find("(&(objectCategory=ServiceConnectionPoint)")) << filter;
    EXPECT_EQ(r.managedBy, filter.find("(managedBy=CN=alice,CN=Users,DC=samdom,DC=test)") != std::string::npos)
        << r.setting << " " << filter;
  }
}

TEST_F(ZavFiltersTest, ExtensionBookkeeping) {
  ADObject object;
  object[VORN_EXT_FILTER] = "1";
  EXPECT_EQ("$VornUserVersion3", schema->getExtensionMarker(object, 3));
  object[VORN_EXT_FILTER] = "2";
  EXPECT_EQ("$VornComputerVersion5", schema->getExtensionMarker(object, 5));
  object.erase(VORN_EXT_FILTER);
  object[AD_DN] = "CN=x";
  EXPECT_THROW(schema->getExtensionMarker(object, 3), vorn::BadDataException);

  ADObject source;
  source[VORN_EXT_FILTER] = "1";
  source[VORN_USERNAME] = "ann";
  ADObject ext;
  EXPECT_EQ("ann", schema->getExtensionCommonName(source, ext));
  EXPECT_EQ("ann", ext.getString(AD_CN, ""));

  ADObject profile = aliceProfile();
  schema->setExtensionsApplied(profile);
  EXPECT_EQ(1, profile.getInt(VORN_EXT_APPLIED, 0));
  profile[VORN_EXT_APPLIED] = "4";
  schema->setExtensionsApplied(profile);
  EXPECT_EQ(4, profile.getInt(VORN_EXT_APPLIED, 0));
  EXPECT_FALSE(schema->extObjNotMatchedOrUnknown(profile, 4));
  EXPECT_TRUE(schema->extObjNotMatchedOrUnknown(profile, 1));

  ADObject user = aliceUser();
  ADObject userProfile = aliceProfile();
  EXPECT_FALSE(schema->isLastExtension(user, userProfile));
  user[VORN_OBJ_EXTENDED_LAST] = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(schema->isLastExtension(user, userProfile));
}

TEST_F(ZavFiltersTest, ComputerWriteBackKeepsUnknownPairsSorted) {
  ADObject computer = makeObject("CN=h1,CN=Computers,DC=samdom,DC=test", "0102030405060708090a0b0c0d0e0f10");
  computer[VORN_OBJECT_CATEGORY] = "Computer";
  computer[AD_DISPLAY_NAME] = "h1";
  computer[AD_POSTAL_ADDRESS] = std::list<std::string>{"zz:1", "CurrentDC:old", "aa:2", "aa:2"};
  computer["_CurrentDC"] = "dc1.samdom.test";
  computer["_CurrentDC"].setClean();
  ADObject packed = schema->packVORNData4Target(computer);
  EXPECT_EQ((std::list<std::string>{"CurrentDC:dc1.samdom.test", "aa:2", "zz:1"}),
            packed[AD_POSTAL_ADDRESS].getValues());
  EXPECT_FALSE(packed[AD_POSTAL_ADDRESS].isDirty());
  EXPECT_FALSE(packed[AD_DN].isDirty());
  EXPECT_EQ("CN=h1,CN=Computers,DC=samdom,DC=test", packed.getString(AD_DN, ""));

  ADObject user = aliceUser();
  ADObject plain = schema->packVORNData4Target(user);
  EXPECT_FALSE(plain.attributeExists(AD_POSTAL_ADDRESS, true));
  EXPECT_EQ("Person", plain.getString(VORN_OBJECT_CATEGORY, ""));
}

TEST_F(ZavFiltersTest, RFC2307ValuesAreLoadedAndARootIdIsSquashedAfterwards) {
  std::unique_ptr<vorn::ExtSchema> r2(vorn::ExtSchema::create("ZAV_RFC_2307:7", ZONE_DN, 1));
  const struct {
    const char* uidNumber;
    const char* uid;        // after squashRoot
    const char* unixName;   // after squashRoot
  } rows[] = {{"10701", "10701", "alice7"}, {"0", "-2", "nobody"}};
  for (const auto& r : rows) {
    ADObject ext = aliceProfile();
    ext[AD_DISPLAY_NAME] = "$VornUserVersion5";
    ext["uid"] = "alice7";
    ext["uidNumber"] = r.uidNumber;
    ext["gidNumber"] = "20701";
    ext["loginShell"] = "/bin/sh";
    ext[AD_KEYWORDS] = "uid:99";  // a keyword zone's data is not read here
    ADObject user = aliceUser();
    r2->loadAttributes(ext, user);
    EXPECT_EQ("alice7", user.getString(VORN_USERNAME, "")) << r.uidNumber;
    EXPECT_EQ(r.uidNumber, user.getString(VORN_UID, "")) << r.uidNumber;
    EXPECT_EQ("/bin/sh", user.getString(VORN_SHELL, "")) << r.uidNumber;
    EXPECT_FALSE(user[VORN_UID].isDirty());
    vorn::ExtSchema::squashRoot(user);
    EXPECT_EQ(r.uid, user.getString(VORN_UID, "")) << r.uidNumber;
    EXPECT_EQ(r.unixName, user.getString(VORN_USERNAME, "")) << r.uidNumber;
  }
}

TEST_F(ZavFiltersTest, LoadingCopiesPlainValuesOnceAndNamesFakeUsers) {
  std::unique_ptr<vorn::ExtSchema> four(vorn::ExtSchema::create("Dynamic_Schema_2_0:4", ZONE_DN, 1));
  ADObject ext = aliceProfile();
  ADObject user = aliceUser();
  four->loadAttributes(ext, user);
  EXPECT_EQ("alice", user.getString(VORN_USERNAME, ""));
  EXPECT_FALSE(user[VORN_USERNAME].isDirty());

  // The target holds this extension's data: nothing changes.
  user[VORN_EXTOBJ_USN + ext.guid().toString()] = "100";
  user[VORN_OBJ_EXTENDED_LAST] = ext.guid().toString();
  ext[AD_CN] = "renamed";
  four->loadAttributes(ext, user);
  EXPECT_EQ("alice", user.getString(VORN_USERNAME, ""));
  ext[AD_USN_CHANGED] = "101";
  four->loadAttributes(ext, user);
  EXPECT_EQ("renamed", user.getString(VORN_USERNAME, ""));

  ADObject fake = aliceUser();
  fake[VORN_IS_FAKEOBJECT] = "1";
  fake[VORN_UPN] = "ann@sub.example";
  ADObject fresh = aliceProfile();
  four->loadAttributes(fresh, fake);
  EXPECT_EQ("CN=ffeeddccbbaa99887766554433221100,CN=Foreign User,CN=One Way Trust,DC=sub,DC=example",
            fake.getString(AD_DN, ""));
  EXPECT_EQ("ann", fake.getString(AD_USERNAME, ""));
  EXPECT_EQ("ann@sub.example", fake.getString(AD_USER_PRINCIPAL_NAME, ""));

  ADObject map = makeObject("CN=auto.home,CN=NisMaps," + std::string(ZONE_DN), "0a0b0c0d0e0f10111213141516171819");
  map[VORN_OBJECT_CATEGORY] = "automountMap";
  map[VORN_AUTO_MAPNAME] = "auto.home";
  ADObject mapExt = map.clone();
  schema->loadAttributes(mapExt, map);
  EXPECT_EQ("auto.home", map.getString(AD_OU, ""));
  EXPECT_EQ("$VornAutomountMapVersion1", map.getString(AD_DISPLAY_NAME, ""));
}

// A zone schema of an agent that has chosen its extension binding already
// (with an agent the first choice stays for the schema's life).
class ChosenExtensionSchema : public ZAVSchema {
 public:
  explicit ChosenExtensionSchema(Binding* extension) : ZAVSchema(0, "Dynamic_Schema_2_0", ZONE_DN, 1) {
    m_extBinding = extension;
    m_ownsExtBinding = false;
  }
};

TEST_F(ZavFiltersTest, OneLevelSearchGoesThroughTheAgentsCachingBindings) {
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  object_helper_testing::StandInBinding gc;
  gc.searchResults.push_back(aliceProfile());  // what a search past the cache would find
  agent.setGCBinding(&gc);
  ChosenExtensionSchema chosen(&gc);
  int ops = 0;
  vorn::ADObjectList found = chosen.findListByFilter("(cn=x)", std::string("CN=Users,") + ZONE_DN, nullptr, &ops);
  ASSERT_FALSE(found.isNull());
  EXPECT_TRUE(found.empty());
  // A base in another domain asks the agent for that domain's binding.
  EXPECT_THROW(chosen.findListByFilter("(cn=x)", "CN=Users,CN=Z,DC=other,DC=test", nullptr, &ops),
               KerberosException);
}

}  // namespace
