// The SFU zone schema without a directory: the attribute sets and their
// choice, the zone's mapping and NIS domain, the filters and attribute
// lists, the searches across the joined and alternate domains, and the
// extension operations on the directory objects themselves.
#include "juvo/base/include/sfuschema.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/setting.h"
#include "support/object_helper_testing.h"
#include "support/sfu_zone_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::HelperTest;
using sfu_zone_testing::KeywordZoneSchema;
using sfu_zone_testing::RecordingBinding;
using vorn::ADObject;

const std::vector<std::string> FULL_MAPPING = {
    "MapUserName:sAMAccountName", "MapUserId:employeeNumber", "MapUserGid:departmentNumber",
    "MapLoginShell:roomNumber",   "MapGecos:displayName",     "MapHomeDirectory:homeDirectory",
    "MapGroupName:name",          "MapGroupId:street"};

ADObject user(const std::string& dn) {
  ADObject o;
  o[AD_DN] = dn;
  o[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  o[AD_USERNAME] = "jdoe";
  for (auto& a : o) a.second.setClean();
  return o;
}

class SfuSchemaTest : public HelperTest {
 protected:
  std::unique_ptr<KeywordZoneSchema> zone(const std::vector<std::string>& keywords,
                                          const std::string& name = "SFU_3_0") {
    std::unique_ptr<KeywordZoneSchema> s(new KeywordZoneSchema(name, keywords));
    s->initialize(nullptr);
    return s;
  }
};

TEST_F(SfuSchemaTest, FactoryBuildsTheSchemaForBothNamesWithTheirFirstAttributeSet) {
  const struct {
    const char* spec;
    bool r2;
  } rows[] = {{"SFU_3_0", true}, {"SFU_3_0:5", true}, {"SFU_3_0V1", false}, {"SFU_3_0V1:9", false}};
  for (const auto& r : rows) {
    std::unique_ptr<vorn::ExtSchema> made(vorn::ExtSchema::create(r.spec, sfu_zone_testing::ZONE_DN, 1));
    vorn::SFUSchema* sfu = dynamic_cast<vorn::SFUSchema*>(made.get());
    ASSERT_NE(nullptr, sfu) << r.spec;
    EXPECT_EQ(r.r2, sfu->usesR2Attributes()) << r.spec;
    EXPECT_EQ("ZAV_RFC_2307", sfu->getSchemaName());
    EXPECT_FALSE(sfu->hasSeparateExtensions());
    EXPECT_FALSE(sfu->supportsLocalAccounts());
    EXPECT_EQ("msSFU30NisDomain", sfu->getNisDomainAttribute());
    EXPECT_TRUE(sfu->findByUPN("jdoe@samdom.test", "Person", nullptr).isNull());
    EXPECT_EQ("", sfu->getUpnFilter("jdoe@samdom.test", "Person", 0));
  }
}

TEST_F(SfuSchemaTest, DetectR2FollowsTheAttributesAnObjectCarriesUnlessForced) {
  const struct {
    std::vector<std::pair<const char*, const char*>> attributes;
    bool current;
    const char* force;
    bool r2;
  } rows[] = {
      {{{"uidNumber", "10"}}, false, "", true},
      {{{"msSFU30UidNumber", "10"}}, true, "", false},
      {{{"msSFU30Name", "x"}, {"gecos", "X"}}, false, "", true},  // both sets: RFC 2307
      {{}, true, "", true},                                       // neither: as it stands
      {{}, false, "", false},
      {{{"uid", "jdoe"}}, true, "YES", false},                    // forced to the SFU 3.0 set
      {{{"uid", "jdoe"}}, true, "maybe", true},
  };
  for (const auto& r : rows) {
    configure(std::string("kelvard.sfu.schema.force.mssfu30: ") + r.force + "\n");
    KeywordZoneSchema s(r.current ? "SFU_3_0" : "SFU_3_0V1", {});
    ADObject o = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
    for (const auto& a : r.attributes) o[a.first] = a.second;
    EXPECT_EQ(r.r2, s.detectR2(o)) << r.attributes.size() << " " << r.force;
  }
}

TEST_F(SfuSchemaTest, FiltersCarryTheEscapedNisDomainAtFullLength) {
  auto s = zone({"nisdomain:nis1"});
  EXPECT_EQ(
      "(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))(msSFU30NisDomain=nis1)"
      "(|(uid=jdoe)(msSFU30Name=jdoe)))",
      s->getUnixNameFilter("jdoe", "Person", 0));
  EXPECT_EQ("(&(objectCategory=group)(msSFU30NisDomain=nis1)(|(cn=a\\*b\\(c\\))(msSFU30Name=a\\*b\\(c\\))))",
            s->getUnixNameFilter("a*b(c)", "Group", 0));
  EXPECT_EQ(
      "(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))(msSFU30NisDomain=nis1)"
      "(|(uidNumber=-2)(msSFU30UidNumber=-2)(uidNumber=4294967294)(msSFU30UidNumber=4294967294)))",
      s->getUnixIdFilter(-2, "Person", 0));
  EXPECT_EQ("(&(objectCategory=group)(msSFU30NisDomain=nis1)"
            "(|(gidNumber=5)(msSFU30GidNumber=5)(gidNumber=5)(msSFU30GidNumber=5)))",
            s->getUnixIdFilter(5, "Group", 0));
  EXPECT_EQ("(&(objectCategory=user)(msSFU30NisDomain=nis1))", s->getEnumerationFilter(DSObjectType_User));
  EXPECT_EQ("(&(objectCategory=group)(msSFU30NisDomain=nis1))", s->getEnumerationFilter(DSObjectType_Group));
  EXPECT_EQ("", s->getUnixNameFilter("web", "Computer", 0));

  // A NIS domain with filter characters is escaped in every filter, and a
  // long name is never cut.
  auto odd = zone({"nisdomain:n(1)*"});
  const std::string longName(600, 'x');
  const std::string name = odd->getUnixNameFilter(longName, "Person", 0);
  EXPECT_NE(std::string::npos, name.find("(msSFU30NisDomain=n\\(1\\)\\*)(|(uid=" + longName + ")"));
  EXPECT_EQ(')', name.back());
  EXPECT_NE(std::string::npos, odd->getUnixIdFilter(7, "Group", 0).find("(msSFU30NisDomain=n\\(1\\)\\*)"));
  EXPECT_EQ("(&(objectCategory=user)(msSFU30NisDomain=n\\(1\\)\\*))", odd->getEnumerationFilter(DSObjectType_Shadow));
  std::string nss = "(&(objectClass=user)(cn=" + longName + "))";
  DSObjectType type = DSObjectType_Any;
  odd->getCategoryFromFilter(nss, type);
  EXPECT_EQ("(&(objectClass=user)(msSFU30NisDomain=n\\(1\\)\\*)(cn=" + longName + "))", nss);
  EXPECT_EQ(DSObjectType_User, type);
}

TEST_F(SfuSchemaTest, NssFiltersGetTheNisTermAfterThePreferredCategoryTerm) {
  auto s = zone({"nisdomain:nis1"});
  const struct {
    const char* in;
    const char* out;
    DSObjectType type;
  } rows[] = {
      {"(&(objectClass=GROUP)(cn=devs))", "(&(objectClass=GROUP)(msSFU30NisDomain=nis1)(cn=devs))", DSObjectType_Group},
      {"(&(objectClass=group)(objectCategory=Group)(cn=d))",
       "(&(objectClass=group)(objectCategory=Group)(msSFU30NisDomain=nis1)(cn=d))", DSObjectType_Group},
      {"(&(objectCategory=person)(uid=jdoe))", "(&(objectCategory=person)(msSFU30NisDomain=nis1)(uid=jdoe))",
       DSObjectType_User},
      {"(&(objectClass=User)(objectCategory=group))", "(&(objectClass=User)(objectCategory=group)(msSFU30NisDomain=nis1))",
       DSObjectType_Group},
      // Neither users nor groups: the zone schema's rule.
      {"(&(objectCategory=computer)(cn=h))", "(&(objectcategory=serviceconnectionpoint)(cn=h))",
       DSObjectType_Computer},
  };
  for (const auto& r : rows) {
    std::string filter = r.in;
    DSObjectType type = DSObjectType_Any;
    s->getCategoryFromFilter(filter, type);
    EXPECT_EQ(r.out, filter) << r.in;
    EXPECT_EQ(r.type, type) << r.in;
  }
}

TEST_F(SfuSchemaTest, ACustomMappingIsCompleteWithAllEightUserAndGroupKeys) {
  std::vector<std::string> withNis = FULL_MAPPING;
  withNis.push_back("MapNisDomain:carLicense");
  std::vector<std::string> seven(FULL_MAPPING.begin(), FULL_MAPPING.end() - 1);
  seven.push_back("MapNisDomain:carLicense");
  const struct {
    std::vector<std::string> mapping;
    bool complete;
    const char* nisAttribute;
  } rows[] = {{FULL_MAPPING, true, "msSFU30NisDomain"},
              {withNis, true, "carLicense"},
              {seven, false, "carLicense"},
              {{"MapNisDomain:carLicense"}, false, "carLicense"}};
  for (const auto& r : rows) {
    std::vector<std::string> keywords = {"nisdomain:nis1"};
    keywords.insert(keywords.end(), r.mapping.begin(), r.mapping.end());
    KeywordZoneSchema s("SFU_3_0V1", keywords);
    if (r.complete) {
      s.initialize(nullptr);
      EXPECT_TRUE(s.mappingLoaded());
    } else {
      try {
        s.initialize(nullptr);
        ADD_FAILURE() << r.mapping.size() << " keys are no complete mapping";
      } catch (const vorn::ZoneBadMapException& e) {
        EXPECT_STREQ("Alternate attribute mapping failure.  You need to map all 8 attributes", e.what());
                EXPECT_EQ(0, e.rc());
      }
      EXPECT_FALSE(s.mappingLoaded());
    }
    EXPECT_EQ(r.nisAttribute, s.getNisDomainAttribute());
    EXPECT_EQ("nis1", s.getNisDomain(nullptr));
  }
  EXPECT_TRUE(hasLine("base.schema.sfu", "INFO Mapping Unix user's uid to AD attribute employeeNumber"));
  EXPECT_TRUE(hasLine("base.schema.sfu", "INFO Mapping NIS Domain to AD attribute carLicense"));
}

TEST_F(SfuSchemaTest, ACompleteMappingDrivesFiltersAttributesAndWritesAndOutlivesTheSetSwitch) {
  std::vector<std::string> keywords = {"nisdomain:nis1"};
  keywords.insert(keywords.end(), FULL_MAPPING.begin(), FULL_MAPPING.end());
  auto s = zone(keywords);
  EXPECT_EQ(
      "(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))(msSFU30NisDomain=nis1)"
      "(sAMAccountName=jdoe))",
      s->getUnixNameFilter("jdoe", "Person", 0));
  EXPECT_EQ("(&(objectCategory=group)(msSFU30NisDomain=nis1)(|(street=-1)(street=4294967295)))",
            s->getUnixIdFilter(-1, "Group", 0));
  std::vector<const char*> list;
  s->getCategoryAttributes("Person", list);
  std::vector<std::string> names(list.begin(), list.end());
  EXPECT_EQ((std::vector<std::string>{"sAMAccountName", "employeeNumber", "departmentNumber", "roomNumber",
                                      "displayName", "homeDirectory", "msSFU30NisDomain"}),
            names);
  s->applyAttributeSet();
  ADObject o = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  o[VORN_UID] = "1001";
  o["uidNumber"] = "5";  // an RFC 2307 user: the switch must not touch the mapping
  o["uidNumber"].setClean();
  RecordingBinding dc("SAMDOM.TEST");
  s->updateExtendedObject(o, &dc, -1);
  ASSERT_EQ(1u, dc.updates.size());
  EXPECT_EQ((std::vector<std::string>{"employeeNumber=1001"}), dc.updates[0]);
}

TEST_F(SfuSchemaTest, DefaultAttributeListsNameBothSets) {
  auto s = zone({"nisdomain:nis1"});
  std::vector<const char*> users;
  s->getCategoryAttributes("Person", users);
  EXPECT_EQ(15u, users.size());
  EXPECT_STREQ("msSFU30Name", users.front());
  EXPECT_STREQ("modifyTimeStamp", users.back());
  std::vector<const char*> groups;
  s->getCategoryAttributes("Group", groups);
  std::vector<std::string> names(groups.begin(), groups.end());
  EXPECT_EQ((std::vector<std::string>{"msSFU30GidNumber", "msSFU30Name", "msSFU30NisDomain", "gidNumber",
                                      "modifyTimeStamp"}),
            names);
  std::vector<const char*> other;
  s->getCategoryAttributes("Computer", other);
  EXPECT_TRUE(other.empty());
}

TEST_F(SfuSchemaTest, NisDomainComesFromTheSettingWhenNoZoneWasReadAndIsAskedAgainWhileEmpty) {
  KeywordZoneSchema s("SFU_3_0", {"nisdomain:fromzone"});
  EXPECT_EQ("", s.getNisDomain(nullptr));
  vorn::saveSetting("sfudomain", "saved1");
  EXPECT_EQ("saved1", s.getNisDomain(nullptr));
  vorn::saveSetting("sfudomain", "saved2");
  EXPECT_EQ("saved1", s.getNisDomain(nullptr)) << "known once, kept";
  EXPECT_EQ(0, s.zoneReads);
  // With an agent, reading the zone records its NIS domain in the setting.
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  KeywordZoneSchema fresh("SFU_3_0", {"nisdomain:fromzone"});
  fresh.initialize(nullptr);
  EXPECT_EQ("fromzone", vorn::loadSettingWithDefault("sfudomain", ""));
}

TEST_F(SfuSchemaTest, ExtensionObjectsAreSearchedOnlyForParsableSids) {
  auto s = zone({"nisdomain:nis(1)"});
  RecordingBinding dc("SAMDOM.TEST");
  dc.results.push_back(user("CN=jdoe,CN=Users,DC=samdom,DC=test"));
  int ops = 7;
  vorn::ADObjectList none = s->getExtensionObjects({"not a sid", ""}, &dc, &ops, 4);
  ASSERT_FALSE(none.isNull());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(dc.searches.empty()) << "no SID, no search of every member of the zone";

  EXPECT_EQ(1u, s->getExtensionObjects({"S-1-5-21-1-2-3-1105", "junk"}, &dc, &ops, 1).size());
  EXPECT_EQ(1u, s->getExtensionObjects({"S-1-5-21-1-2-3-1105", "S-1-5-21-1-2-3-513"}, &dc, &ops, 4).size());
  ASSERT_EQ(2u, dc.searches.size());
  EXPECT_EQ("(&(msSFU30NisDomain=nis\\(1\\))(objectCategory=User)"
            "(objectSid=\\01\\05\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\01\\00\\00\\00\\02\\00\\00\\00\\03\\00\\00"
            "\\00\\51\\04\\00\\00))",
            dc.searches[0].filter);
  EXPECT_EQ(0u, dc.searches[1].filter.find("(&(msSFU30NisDomain=nis\\(1\\))(objectCategory=Group)(|(objectSid="));
  EXPECT_EQ("))", dc.searches[1].filter.substr(dc.searches[1].filter.size() - 2));
}

class SfuDomainsTest : public SfuSchemaTest {
 protected:
  void SetUp() override {
    SfuSchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    object_helper_testing::standInForHelpers(agent, m_env);
    agent.setJoinedDomain("SAMDOM.TEST");
    agent.setDCBinding(&joined);
    agent.setBinding("SAMDOM.TEST", &joined);
    agent.setBinding("OTHER.TEST", &other);
  }
  void TearDown() override {
    agent.setDCBinding(nullptr);
    SfuSchemaTest::TearDown();
  }
  standin_agent::StandInAgent agent;
  RecordingBinding joined{"SAMDOM.TEST"};
  RecordingBinding other{"OTHER.TEST"};
};

TEST_F(SfuDomainsTest, FindByFilterWalksTheJoinedThenTheAlternateDomains) {
  const std::string filter = "(uid=jdoe)";
  // No alternates: the joined domain only, ending quietly at index 1.
  auto plain = zone({"nisdomain:nis1"});
  EXPECT_TRUE(plain->findByFilter(filter, "Person", nullptr).isNull());
  EXPECT_EQ(1u, joined.searches.size());

  auto s = zone({"nisdomain:nis1", "alternateDomain:Other.Test", "searchBase:ou=Unix,dc=other,dc=test",
                 "searchBase:OU=Unix,DC=samdom,DC=test"});
  other.results.push_back(user("CN=jdoe,OU=Unix,DC=other,DC=test"));
  ADObject hit = s->findByFilter(filter, "Person", nullptr);
  ASSERT_FALSE(hit.isNull());
  EXPECT_EQ("CN=jdoe,OU=Unix,DC=other,DC=test", hit.getString(AD_DN, ""));
  ASSERT_EQ(2u, joined.searches.size());
  EXPECT_EQ("OU=Unix,DC=samdom,DC=test", joined.searches[1].base);
  ASSERT_EQ(1u, other.searches.size());
  EXPECT_EQ("ou=Unix,dc=other,dc=test", other.searches[0].base);

  // Two matches in the joined domain: nothing, a WARN, and the alternate
  // is not asked.
  joined.results = {user("CN=a,DC=samdom,DC=test"), user("CN=b,DC=samdom,DC=test")};
  EXPECT_TRUE(s->findByFilter(filter, "Person", nullptr).isNull());
  EXPECT_EQ(1u, other.searches.size());
  EXPECT_TRUE(hasLine("base.schema.sfu", "WARN found >1 entry matching (uid=jdoe) in zone"));

  // Groups blocked at this level find nothing.
  s->setZoneFlag(1);
  const size_t asked = joined.searches.size();
  EXPECT_TRUE(s->findByFilter(filter, "Group", nullptr).isNull());
  EXPECT_EQ(asked, joined.searches.size());
}

TEST_F(SfuDomainsTest, EnumerationBindingsAndBasesFollowTheAlternates) {
  auto plain = zone({"nisdomain:nis1"});
  EXPECT_EQ(&joined, plain->getEnumerationBind(0));
  try {
    plain->getEnumerationBind(1);
    ADD_FAILURE() << "no alternates";
  } catch (const vorn::DomainNotFoundException& e) {
    EXPECT_STREQ("No alternate domains specified", e.what());
  }
  auto s = zone({"nisdomain:nis1", "alternateDomain:other.test", "searchBase:OU=X,DC=other,DC=test"});
  EXPECT_EQ(&other, s->getEnumerationBind(1));
  EXPECT_EQ("", s->getEnumerationBase(DSObjectType_User, 0));
  EXPECT_EQ("OU=X,DC=other,DC=test", s->getEnumerationBase(DSObjectType_Group, 1));
  try {
    s->getEnumerationBind(2);
    ADD_FAILURE() << "one alternate";
  } catch (const vorn::DomainNotFoundException& e) {
    EXPECT_STREQ("domain index 2 is invalid", e.what());
    EXPECT_STREQ("DomainNotFoundException", e.className());
  }
}

TEST_F(SfuDomainsTest, PreExtendObjectChecksDomainSearchBaseAndNisDomain) {
  auto s = zone({"nisdomain:nis1", "alternateDomain:Other.Test", "searchBase:OU=Unix,DC=samdom,DC=test"});
  auto plain = zone({"nisdomain:nis1"});
  const struct {
    vorn::SFUSchema* schema;
    const char* dn;
    const char* nis;
    bool extend;
  } rows[] = {
      {s.get(), "CN=jdoe,OU=Unix,DC=samdom,DC=test", "nis1", true},
      {s.get(), "CN=jdoe,OU=Unix,DC=samdom,DC=test", "NIS1", false},  // letter case counts
      {s.get(), "CN=jdoe,OU=Unix,DC=samdom,DC=test", nullptr, false},
      {s.get(), "CN=jdoe,CN=Users,DC=samdom,DC=test", "nis1", false},  // outside the search base
      {s.get(), "CN=jdoe,CN=Users,DC=other,DC=test", "nis1", true},    // an alternate, any case
      {s.get(), "CN=jdoe,CN=Users,DC=third,DC=test", "nis1", false},
      {plain.get(), "CN=jdoe,CN=Users,DC=other,DC=test", "nis1", false},
      {plain.get(), "CN=jdoe,CN=Users,DC=samdom,DC=test", "nis1", true},
  };
  for (const auto& r : rows) {
    ADObject o = user(r.dn);
    if (r.nis != nullptr) o["msSFU30NisDomain"] = r.nis;
    ADObject unused;
    EXPECT_EQ(r.extend, r.schema->preExtendObject(o, unused)) << r.dn << " " << (r.nis ? r.nis : "-");
  }
  const std::string diag = log_testing::joined(lines("base.schema.sfu"));
  EXPECT_NE(std::string::npos,
            diag.find("NIS Domain name missing/mismatch in CN=jdoe,OU=Unix,DC=samdom,DC=test. \"NIS1\"(in "
                      "msSFU30NisDomain attribute) != \"nis1\""))
      << diag;
  EXPECT_NE(std::string::npos, diag.find("\"<Empty Domain Name>\"(in msSFU30NisDomain attribute)")) << diag;
  EXPECT_TRUE(hasLine("base.schema.sfu",
                      "DEBUG Not extending CN=jdoe,CN=Users,DC=other,DC=test because object is not from our joined "
                      "domain and there are no alternates"));
}

TEST_F(SfuSchemaTest, UpdatesRetryOnceWithTheOtherSetOnNoSuchAttribute) {
  auto s = zone({"nisdomain:nis1"}, "SFU_3_0V1");
  RecordingBinding dc("SAMDOM.TEST");
  dc.onUpdate = [](ADObject& written) {
    if (written.attributeExists("msSFU30UidNumber"))
      VORN_THROW(LDAPException, 16, "No such attribute");
  };
  ADObject o = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  o[VORN_UID] = "1234";
  o[VORN_SHELL] = "/bin/sh";
  s->addExtendedObject(o, &dc, false);
  ASSERT_EQ(2u, dc.updates.size());
  EXPECT_EQ((std::vector<std::string>{"msSFU30LoginShell=/bin/sh", "msSFU30NisDomain=nis1", "msSFU30UidNumber=1234"}),
            dc.updates[0]);
  EXPECT_EQ((std::vector<std::string>{"loginShell=/bin/sh", "msSFU30NisDomain=nis1", "uidNumber=1234"}),
            dc.updates[1]);
  EXPECT_TRUE(s->usesR2Attributes()) << "a successful retry keeps the other set";
  EXPECT_TRUE(hasLine("base.schema.sfu", "DEBUG Caught LDAP no such attribute, switching SFU schemas.."));

  // A retry that fails as well restores the set; other errors pass at once.
  const struct {
    int first;
    int second;
    size_t attempts;
    bool r2After;
  } rows[] = {{16, 16, 2, false}, {16, 50, 2, false}, {50, 0, 1, false}};
  for (const auto& r : rows) {
    auto v1 = zone({"nisdomain:nis1"}, "SFU_3_0V1");
    RecordingBinding failing("SAMDOM.TEST");
    int call = 0;
    failing.onUpdate = [&](ADObject&) {
      const int rc = call++ == 0 ? r.first : r.second;
      if (rc != 0) VORN_THROW(LDAPException, rc, "refused");
    };
    ADObject u = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
    u[VORN_UID] = "1234";
    EXPECT_THROW(v1->updateExtendedObject(u, &failing, -1), LDAPException);
    EXPECT_EQ(r.attempts, failing.updates.size()) << r.first << "/" << r.second;
    EXPECT_EQ(r.r2After, v1->usesR2Attributes()) << r.first << "/" << r.second;
  }
}

TEST_F(SfuSchemaTest, RemovingTheExtensionDeletesOnlyTheNisDomainStamp) {
  auto s = zone({"nisdomain:nis1"});
  RecordingBinding dc("SAMDOM.TEST");
  ADObject o = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  o["msSFU30NisDomain"] = "nis1";
  o["uidNumber"] = "1001";
  o["msSFU30NisDomain"].setClean();
  o["uidNumber"].setClean();
  o[AD_USERNAME].setClean();
  o[AD_DN].setClean();
  o[AD_OBJECT_CATEGORY].setClean();
  s->removeExtendedObject(o, &dc);
  ASSERT_EQ(1u, dc.updates.size());
  EXPECT_EQ((std::vector<std::string>{"msSFU30NisDomain="}), dc.updates[0]);
  EXPECT_EQ("1001", o.getString("uidNumber", ""));
}

TEST_F(SfuSchemaTest, TheObjectIsItsOwnExtensionAndZoneTypesAreTheSfuOnes) {
  auto s = zone({"nisdomain:nis1"});
  ADObject o = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  ADObject ext = s->fetchExtension(o, nullptr, nullptr);
  EXPECT_TRUE(ext == o);
  EXPECT_EQ("TRUE", o.getString(VORN_SHELL_ENABLED, ""));
  EXPECT_TRUE(s->fetchTarget(o, "Person", nullptr) == o);
  EXPECT_EQ("CN=jdoe,CN=Users,DC=samdom,DC=test", s->getTargetDN(o, nullptr));
  const struct {
    const char* marker;
    int type;
  } rows[] = {{"$VornZoneVersion9", 36}, {"$VornZoneVersion2", 29}, {"$VornZoneVersion6", 0}};
  for (const auto& r : rows) {
    ADObject z;
    z[AD_DN] = sfu_zone_testing::ZONE_DN;
    z[AD_OBJECT_CATEGORY] = "CN=Container,CN=Schema,CN=Configuration,DC=samdom,DC=test";
    z[AD_DISPLAY_NAME] = r.marker;
    EXPECT_EQ(r.type, s->getExtType(z)) << r.marker;
  }
  s->setZoneFlag(1);
  ADObject group;
  group[AD_DN] = "CN=devs,CN=Users,DC=samdom,DC=test";
  group[AD_OBJECT_CATEGORY] = "CN=Group,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  EXPECT_TRUE(s->fetchExtension(group, nullptr, nullptr).isNull());
  EXPECT_TRUE(s->getExtensionObjects({"S-1-5-21-1-2-3-513"}, nullptr, nullptr, 4).empty());
}

// Groups of an enumeration page are always read again by GUID; users are
// handed out as they are while fresh and the cache may be used.
TEST_F(SfuDomainsTest, EnumeratedGroupsAreReadAgainAndFreshUsersAreNot) {
  auto s = zone({"nisdomain:nis1"});
  ADObject fresh = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  fresh.setGuid(object_helper_testing::guidOf(0x11));
  fresh.server(joined.getServer());  // read from the server the binding talks to
  fresh.setAcquired(std::time(nullptr));
  ADObject reread = user("CN=jdoe,CN=Users,DC=samdom,DC=test");
  agent.putObject(fresh.guid().toString(), reread);
  int useCache = 1;
  EXPECT_TRUE(s->getEnumerationObject(fresh, "Person", &useCache) == fresh);
  EXPECT_TRUE(agent.guidFinds().empty());
  int noCache = 0;
  EXPECT_TRUE(s->getEnumerationObject(fresh, "Person", &noCache) == reread);
  ADObject group = fresh.clone();
  agent.putObject(group.guid().toString(), reread);
  EXPECT_TRUE(s->getEnumerationObject(group, "Group", &useCache) == reread);
  EXPECT_EQ(2u, agent.guidFinds().size());
}

}  // namespace
