// The schema interface without a directory: its tables, the page size it
// reads, the factory's answers, the account name rules (separators, root
// squashing, the ignore lists) and the record applyExtension leaves on a
// target. Every case runs with private /etc/morvex and /var/morvex.
#include "juvo/base/include/extschema.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"
#include "support/schema_stub_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;
using vorn::ExtSchema;

const char* const SCHEMA_LOG = "base.schema";

// A schema whose loadAttributes only counts its calls.
class CountingSchema : public schema_stub_testing::SchemaStub {
 public:
  void loadAttributes(ADObject&, ADObject&) override { ++loads; }
  int loads = 0;
};

class ExtSchemaTest : public HelperTest {};

TEST_F(ExtSchemaTest, ZoneTypeNamesKeepTheirExactTexts) {
  const struct {
    int code;
    const char* text;
  } rows[] = {
      {27, "Unknown Zone Type"},
      {28, "Classic 2.x Standard Zone"},
      {29, "Classic R2 SFU  zone"},
      {30, "Classic 3.x RFC2307 Standard zone"},
      {31, "Classic 4.x Standard zone"},
      {32, "Classic 4.x RFC2307 Standard zone"},
      {33, "Hierarchical Standard Zone"},
      {34, "Hierarchical  RFC2307 Standard Zone"},
      {35, "Hierarchical  Computer Zone"},
      {36, "Hierarchical SFU Zone"},
      {37, "Unknown Zone Type"},
      {-1, "Unknown Zone Type"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.text, ExtSchema::zoneTypeName(r.code)) << r.code;
}

TEST_F(ExtSchemaTest, CategoriesMapToObjectTypesWhateverTheirCase) {
  const struct {
    const char* category;
    int type;
  } rows[] = {
      {"PERSON", 0},        {"group", 1},         {"Computer", 4},          {"localuser", 5},
      {"LocalGroup", 6},    {"nisnetgroup", 8},   {"ipService", 15},        {"ipservice", 15},
      {"BootableDevice", 19}, {"automount", 25},  {"automountmap", 26},     {"Container", 27},
      {"", 27},
  };
  for (const auto& r : rows) EXPECT_EQ(r.type, ExtSchema::categoryToObjectType(r.category)) << r.category;
  EXPECT_EQ(1, ExtSchema::zoneFlagMask(DSObjectType_Group));
  EXPECT_EQ(0, ExtSchema::zoneFlagMask(DSObjectType_User));
}

TEST_F(ExtSchemaTest, CategoryFiltersAreOneParenthesisedCategoryTerm) {
  CountingSchema schema;
  const struct {
    const char* filter;
    bool category;
  } rows[] = {
      {"(objectclass=ipService)", true},
      {"(objectCategory=Person)", true},
      {"(OBJECTCATEGORY=group)", true},
      {"objectCategory=Person", false},
      {"(objectCategory=Person))", false},
      {"(&(objectCategory=Person)(cn=x))", false},
      {"(cn=Person)", false},
      {"(objectClass=nothingKnown)", false},
      {"(objectClass=user", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.category, schema.isCategoryFilter(r.filter)) << r.filter;
}

TEST_F(ExtSchemaTest, PageSizeIsReadOnceWhenTheSchemaIsMade) {
  const struct {
    const char* config;
    int pageSize;
  } rows[] = {
      {"", 100},
      {"kelvard.paged.search.max: 0\n", 0},
      {"kelvard.paged.search.max: -5\n", 100},
      {"kelvard.paged.search.max: abc\n", 0},
      {"kelvard.paged.search.max: 250\n", 250},
  };
  for (const auto& r : rows) {
    configure(r.config);
    CountingSchema schema;
    EXPECT_EQ(r.pageSize, schema.pageSize()) << r.config;
    configure("kelvard.paged.search.max: 7\n");
    EXPECT_EQ(r.pageSize, schema.pageSize()) << "a made schema keeps its size";
  }
}

TEST_F(ExtSchemaTest, TheBaseVersionsAnswerAsASchemaWithoutData) {
  CountingSchema schema;
  EXPECT_EQ("test", schema.getSchemaName());
  EXPECT_EQ("", schema.zoneGuid());
  schema.setZoneGuid("guid-1", true);
  EXPECT_EQ("guid-1", schema.zoneGuid());
  EXPECT_EQ("member", schema.getGroupMemberAttr());
  EXPECT_EQ(-1, schema.getDomainIndex(vorn::SID(), "SAMDOM.TEST"));
  EXPECT_EQ(42, schema.getSearchReturnMax(42));
  EXPECT_TRUE(schema.supportsUnixObjects());
  EXPECT_FALSE(schema.supportsLocalAccounts());
  ADObject object;
  EXPECT_TRUE(schema.isObjectAllowed(object, DSObjectType_Group));
  EXPECT_TRUE(schema.preExtendObject(object, object));
  EXPECT_FALSE(schema.refreshGroupMembers(object));
  EXPECT_EQ(nullptr, schema.ExtSchema::getEnumerationAttrs(DSObjectType_User));
  EXPECT_EQ("", schema.ExtSchema::getEnumerationFilter(DSObjectType_User));
  std::string filter = "(objectCategory=Person)";
  DSObjectType type = DSObjectType_Any;
  schema.ExtSchema::getCategoryFromFilter(filter, type);
  EXPECT_EQ("(objectCategory=Person)", filter);
  EXPECT_EQ(DSObjectType_Any, type);
}

TEST_F(ExtSchemaTest, WithoutAnAgentOrItsBindingNoZoneObjectIsRead) {
  CountingSchema schema;
  schema.setZoneGuid("00112233445566778899aabbccddeeff", false);
  EXPECT_TRUE(schema.ExtSchema::fetchZoneObject().isNull()) << "no agent";
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  EXPECT_TRUE(schema.ExtSchema::fetchZoneObject().isNull()) << "an agent without its domain binding";
  EXPECT_EQ(0, schema.loads);
}

// ---- applyExtension

TEST_F(ExtSchemaTest, ApplyingAnExtensionRecordsItsGuidAndUsnOnTheTarget) {
  CountingSchema schema;
  const struct {
    const char* guid;
    const char* usn;  // null: no uSNChanged
    const char* recorded;
  } rows[] = {
      {"00112233445566778899aabbccddeeff", "4711", "4711"},
      {"ffeeddccbbaa99887766554433221100", nullptr, "X"},
  };
  ADObject target;
  target[VORN_OBJ_EXTENDED] += "ffeeddccbbaa99887766554433221100";
  for (const auto& r : rows) {
    unsigned char bytes[16];
    vorn::guidFromString(r.guid, bytes);
    ADObject extension;
    extension.setGuid(vorn::Guid(bytes));
    extension[AD_CN] = "profile";
    if (r.usn != nullptr) extension[AD_USN_CHANGED] = r.usn;
    schema.applyExtension(extension, target);
    EXPECT_EQ(r.recorded, target.getString(VORN_EXTOBJ_USN + r.guid, "")) << r.guid;
  }
  EXPECT_EQ(2, schema.loads);
  // Sorted, each GUID once.
  EXPECT_EQ((std::list<std::string>{"00112233445566778899aabbccddeeff", "ffeeddccbbaa99887766554433221100"}),
            target[VORN_OBJ_EXTENDED].getValues());

  ADObject none(static_cast<vorn::ADObjectImpl*>(nullptr));
  try {
    schema.applyExtension(none, target);
    ADD_FAILURE() << "a null extension object is refused";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("Null adobject", e.what());
  }
  EXPECT_EQ(3, schema.loads) << "loadAttributes runs before the check";
}

// ---- the factory

TEST_F(ExtSchemaTest, FactoryBuildsNothingForALevelWithoutSchemaAndRefusesUnknownNames) {
  // Levels without a schema, and names whose classes are not in this
  // library yet: no object.
  for (const char* spec : {"Dynamic_Schema_1_0", "Dynamic_Schema_1_0:9"}) {
    ExtSchema* schema = ExtSchema::create(spec, "CN=Zone1,CN=Zones,DC=samdom,DC=test", 1);
    EXPECT_EQ(nullptr, schema) << spec;
    delete schema;
  }
  for (const char* spec : {"NULL:5", "ZAV_GENERIC:7", "NULL_AUTO:1", "dynamic_schema_2_0", "", "Dynamic_Schema_2_0x"}) {
    try {
      delete ExtSchema::create(spec, "", 1);
      ADD_FAILURE() << spec << " is refused";
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(-1, e.rc()) << spec;
      EXPECT_EQ(std::string("Unknown schema \"") + spec +
                    "\".  Check your morvex.conf file.\nPossible schema values are\n\tDynamic_Schema_2_0\n"
                    "\tZAV_RFC_2307\n",
                e.what());
    }
  }
}

// ---- account name rules

TEST_F(ExtSchemaTest, NameSeparatorsComeFromTheirKeysAndAreNeverEmpty) {
  const struct {
    const char* config;
    const char* separators;
  } rows[] = {
      {"", "+/\\"},
      {"kelvard.ntlm.separators: \\\\\n", "\\"},
      {"auto.schema.separator:\n", "+/\\"},
      {"auto.schema.separator: #\n", "#"},
      {"kelvard.ntlm.separators: /\nauto.schema.separator: #\n", "/"},
  };
  for (const auto& r : rows) {
    configure(r.config);
    EXPECT_EQ(r.separators, ExtSchema::getNameSeparators()) << r.config;
    EXPECT_EQ(std::string(r.separators).substr(0, 1), ExtSchema::getNameSeparator()) << r.config;
  }
}

TEST_F(ExtSchemaTest, RootSquashingGivesRootIdentitiesTheNobodyOnes) {
  const struct {
    const char* config;
    const char* category;
    const char* name;
    const char* uid;  // null: absent
    const char* gid;
    const char* wantName;
    const char* wantUid;
    const char* wantGid;
  } rows[] = {
      {"", "Person", "Root", "1000", "1000", "Root", "1000", "1000"},
      {"", "Person", "admin", "1000", "0", "nobody", "-2", "-2"},
      {"", "Person", "root", "1000", "1000", "nobody", "-2", "-2"},
      {"", "Person", "bob", nullptr, nullptr, "bob", nullptr, nullptr},
      {"", "Person", "toor", "0", "100", "nobody", "-2", "-2"},
      {"nss.nobody.uid: 65534\nnss.nobody.gid: 65533\nnss.nobody.user: nfsnobody\n", "Person", "root", "5", "5",
       "nfsnobody", "65534", "65533"},
      // A mistyped nobody id counts as unset, never as 0.
      {"nss.nobody.uid: abc\nnss.nobody.gid: x1\n", "Person", "admin", "0", "0", "nobody", "-2", "-2"},
      {"nss.squash.root: No\n", "Person", "admin", "0", "0", "admin", "0", "0"},
      {"nss.squash.root: maybe\n", "Person", "admin", "0", "0", "nobody", "-2", "-2"},
      {"nss.nobody.gid: 65534\nnss.nobody.group: nogroup\n", "Group", "wheel", nullptr, "10", "nogroup", nullptr,
       "65534"},
      {"", "Group", "Wheel", nullptr, "10", "Wheel", nullptr, "10"},
      {"", "Group", "staff", nullptr, "0", "nobody", nullptr, "-2"},
      {"nss.nobody.gid: none\n", "Group", "root", nullptr, "7", "nobody", nullptr, "-2"},
      {"", "Computer", "root", "0", "0", "root", "0", "0"},
  };
  for (const auto& r : rows) {
    configure(r.config);
    ADObject object;
    object[VORN_OBJECT_CATEGORY] = r.category;
    object[VORN_UNIXNAME] = r.name;
    if (r.uid != nullptr) object[VORN_UID] = r.uid;
    if (r.gid != nullptr) object[VORN_GID] = r.gid;
    ExtSchema::squashRoot(object);
    const std::string row = std::string(r.config) + r.category + " " + r.name;
    EXPECT_EQ(r.wantName, object.getString(VORN_UNIXNAME, "")) << row;
    EXPECT_EQ(r.wantUid != nullptr, object.attributeExists(VORN_UID, true)) << row;
    if (r.wantUid != nullptr) {
      EXPECT_EQ(r.wantUid, object.getString(VORN_UID, "")) << row;
    }
    EXPECT_EQ(r.wantGid != nullptr, object.attributeExists(VORN_GID, true)) << row;
    if (r.wantGid != nullptr) {
      EXPECT_EQ(r.wantGid, object.getString(VORN_GID, "")) << row;
    }
  }
  EXPECT_TRUE(hasLine(SCHEMA_LOG,
                      "DEBUG Squashed AD user \"admin\" because it name was root or its uid or gid were 0"));
}

TEST_F(ExtSchemaTest, IgnoreListsApplyToAnAgentWithTheMachinesCredentials) {
  vorn_test::writeFile("/etc/morvex/user.ignore", "x\n", 0644);
  // A world-writable list is not read.
  vorn_test::writeFile("/etc/morvex/group.ignore", "staff\n", 0644);
  ASSERT_EQ(0, ::chmod("/etc/morvex/group.ignore", 0666));
  configure("pam.ignore.users: y\n");

  EXPECT_FALSE(ExtSchema::ignoreUnixName("x", 0)) << "no agent";
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setMachineIdentity(false);
  EXPECT_FALSE(ExtSchema::ignoreUnixName("x", 0)) << "an agent without the machine's credentials";
  agent.setMachineIdentity(true);

  const struct {
    const char* name;
    int kind;
    bool ignored;
  } rows[] = {
      {"x", 0, true}, {"y", 0, true}, {"z", 0, false}, {"X", 0, false},
      {"y", 1, false}, {"staff", 1, false}, {"x", 4, false}, {"x", 1, false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.ignored, ExtSchema::ignoreUnixName(r.name, r.kind)) << r.name << r.kind;
  EXPECT_TRUE(hasLine(SCHEMA_LOG, "DEBUG ExtSchema: NSS ignoring user 'x'"));
  EXPECT_TRUE(hasLine(SCHEMA_LOG, "DEBUG ExtSchema: PAM ignoring user 'y'"));
  EXPECT_TRUE(hasLine("util.properties",
                      "WARN Config file [/etc/morvex/group.ignore] is world writable. Skip reading config file for "
                      "property nss.group.ignore. Please ensure the file is not world writable to enhance "
                      "security."));

  // The group list, once safe.
  ASSERT_EQ(0, ::chmod("/etc/morvex/group.ignore", 0644));
  configure("nss.group.ignore: file:/etc/morvex/group.ignore\n");
  EXPECT_TRUE(ExtSchema::ignoreUnixName("staff", 1));
  EXPECT_TRUE(hasLine(SCHEMA_LOG, "DEBUG ExtSchema: NSS ignoring group 'staff'"));
}

}  // namespace
