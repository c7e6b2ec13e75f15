// The zone schema's data model without a directory: the profile markers by
// zone version, the accepted zone markers, the extension type of an object,
// the choice of attribute map, the map entries that decide where an internal
// attribute comes from, and the factory's zone schema branches.
#include "juvo/base/include/zavschema.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;
using vorn::SchemaAttrMap;
using vorn::ZAVSchema;

// Opens the members the data model fixes.
class Probe : public ZAVSchema {
 public:
  // The version is the one thing that varies; name, zone and level are fixed so that any
  // difference between two probes comes from the version. The using-declarations below make the
  // inherited members public.
  explicit Probe(int version) : ZAVSchema(version, "Dynamic_Schema_2_0", "CN=z,CN=Zones,DC=samdom,DC=test", 1) {}
  using ZAVSchema::m_computerAttributes;
  using ZAVSchema::m_computerMarker;
  using ZAVSchema::m_groupAttributes;
  using ZAVSchema::m_groupMarker;
  using ZAVSchema::m_hostAttributes;
  using ZAVSchema::m_localGroupAttributes;
  using ZAVSchema::m_localUserAttributes;
  using ZAVSchema::m_netgroupAttributes;
  using ZAVSchema::m_userAttributes;
  using ZAVSchema::m_userMarker;
  using ZAVSchema::m_zoneAttributes;
  using ZAVSchema::m_zoneMarkers;
};

// The RFC 2307 zone schema's members.
class R2Probe : public vorn::ZAVSchemaR2 {
 public:
  // This constructor takes no schema name, because the class supplies its own.
  explicit R2Probe(int version) : ZAVSchemaR2(version, "CN=z,CN=Zones,DC=samdom,DC=test", 1) {}
  using ZAVSchemaR2::m_computerMarker;
  using ZAVSchemaR2::m_extensionAttrs;
  using ZAVSchemaR2::m_groupAttributes;
  using ZAVSchemaR2::m_groupMarker;
  using ZAVSchemaR2::m_localGroupAttributes;
  using ZAVSchemaR2::m_localUserAttributes;
  using ZAVSchemaR2::m_userAttributes;
  using ZAVSchemaR2::m_userMarker;
  using ZAVSchemaR2::m_zoneMarkers;
};

// A binding that only counts its destruction.
class CountedBinding : public Binding {
 public:
  // The counter is borrowed and is written in the destructor, so it must outlive the binding.
  explicit CountedBinding(int* destroyed) : m_destroyed(destroyed) {}
  // The destructor is virtual, so a delete through a Binding pointer is counted as well.
  ~CountedBinding() override { ++*m_destroyed; }
  std::string getServer() override { return std::string(); }
  // This and the overrides below are stubs that do nothing or return empty results, enough to make
  // the class concrete for the ownership test.
  ADObject fetch(const std::string&, const char**, const std::string&, bool) override { return ADObject(); }
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, bool, bool) override {
    return vorn::ADObjectList();
  }
  vorn::ADObjectList children(ADObject&, const char**) override { return vorn::ADObjectList(); }
  void add(ADObject&) override {}
  void rename(ADObject&, const std::string&) override {}
  void update(ADObject&, int) override {}
  void remove(ADObject&, bool) override {}
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl>, int) override {}
  void doPagedSearch(PagedObjectListImpl&, int) override {}
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int, const std::string&, const std::string&, const char**,
                                                     bool) override {
    return boost::shared_ptr<PagedObjectListImpl>();
  }
  bool isConnected() override { return true; }

 private:
  int* m_destroyed;
};

// Sets the extension binding and who owns it.
class BindingProbe : public ZAVSchema {
 public:
  // Writes the inherited members directly, so that a test can choose either kind of ownership
  // without any lookup of a binding. What happens to the pointer is then up to the base class
  // destructor.
  BindingProbe(Binding* binding, bool owned) : ZAVSchema(6, "Dynamic_Schema_2_0", "", 1) {
    m_extBinding = binding;
    m_ownsExtBinding = owned;
  }
};

// An empty argument leaves the attribute unset instead of storing an empty value, so a row can
// test an object that has no category or no display name at all. The DN is always set.
ADObject object(const std::string& category, const std::string& displayName) {
  ADObject o("CN=p,CN=Users,CN=z,CN=Zones,DC=samdom,DC=test");
  if (!category.empty()) o[VORN_OBJECT_CATEGORY] = category;
  if (!displayName.empty()) o[AD_DISPLAY_NAME] = displayName;
  return o;
}

class ZAVSchemaModelTest : public HelperTest {};

// The markers change at zone version 6, and the rows 5 and 6 sit on both sides of that step. A
// keyword zone goes from user marker 2 to 4, an RFC 2307 zone from 3 to 5, while the computer
// marker goes from 2 to 3 in both.
TEST_F(ZAVSchemaModelTest, ProfileMarkersFollowTheZoneVersionAndTheSchemaAcceptsItsZones) {
  // Keyword zones have the even versions and RFC 2307 zones the odd ones. Each schema accepts its
  // full list whatever its own version is, so a version 0 schema still accepts version 6 zones.
  const std::vector<std::string> keywordZones = {"$VornZoneVersion2", "$VornZoneVersion4", "$VornZoneVersion6"};
  const std::vector<std::string> rfc2307Zones = {"$VornZoneVersion3", "$VornZoneVersion5", "$VornZoneVersion7"};
  const struct {
    bool rfc2307;
    int version;
    const char* user;
    const char* group;
    const char* computer;
  } cases[] = {
      {false, 0, "$VornUserVersion2", "$VornGroupVersion2", "$VornComputerVersion2"},
      {false, 5, "$VornUserVersion2", "$VornGroupVersion2", "$VornComputerVersion2"},
      {false, 6, "$VornUserVersion4", "$VornGroupVersion4", "$VornComputerVersion3"},
      {false, 7, "$VornUserVersion4", "$VornGroupVersion4", "$VornComputerVersion3"},
      {true, 0, "$VornUserVersion3", "$VornGroupVersion3", "$VornComputerVersion2"},
      {true, 5, "$VornUserVersion3", "$VornGroupVersion3", "$VornComputerVersion2"},
      {true, 6, "$VornUserVersion5", "$VornGroupVersion5", "$VornComputerVersion3"},
      {true, 7, "$VornUserVersion5", "$VornGroupVersion5", "$VornComputerVersion3"},
  };
  for (const auto& c : cases) {
    std::string user, group, computer, name;
    std::vector<std::string> zones;
    // The lambda is generic because the two probes are separate classes that each open their own
    // members. It copies the values out, since each schema lives only until the end of its branch
    // below.
    const auto take = [&](auto& schema) {
      user = schema.m_userMarker;
      group = schema.m_groupMarker;
      computer = schema.m_computerMarker;
      zones = schema.m_zoneMarkers;
      name = schema.getSchemaName();
    };
    if (c.rfc2307) {
      R2Probe schema(c.version);
      take(schema);
      // extensionAttrs() returns a pointer, so this compares addresses: the member has to refer to
      // that very array, not to an equal copy.
      EXPECT_EQ(vorn::ZAVSchemaR2::extensionAttrs(), schema.m_extensionAttrs);
    } else {
      Probe schema(c.version);
      take(schema);
    }
    // Labels a failure with its row, for example "7 rfc2307".
    const std::string row = std::to_string(c.version) + (c.rfc2307 ? " rfc2307" : "");
    EXPECT_EQ(c.user, user) << row;
    EXPECT_EQ(c.group, group) << row;
    EXPECT_EQ(c.computer, computer) << row;
    EXPECT_EQ(c.rfc2307 ? rfc2307Zones : keywordZones, zones) << row;
    EXPECT_EQ(c.rfc2307 ? "ZAV_RFC_2307" : "Dynamic_Schema_2_0", name) << row;
  }
  std::vector<std::string> names;
  // The array ends with a null pointer. The comparison below fixes the order and the repeated cn
  // as well as the names.
  for (const char** name = vorn::ZAVSchemaR2::extensionAttrs(); *name != nullptr; ++name) names.push_back(*name);
  EXPECT_EQ((std::vector<std::string>{"keywords", "cn", "objectCategory", "managedBy", "displayName", "uSNChanged",
                                      "uid", "cn", "uidNumber", "gidNumber", "loginShell", "unixHomeDirectory",
                                      "gecos", "whenCreated"}),
            names);
}

// The first row has a user's category and a group's marker and must give 1, so the category wins.
// User, group and computer markers match by prefix, which is why "$VornUserVersionAnything" gives
// 1. Zone markers match in full: "$VornZoneVersion6" gives 33, but "$VornZoneVersion66" gives 0,
// the value for no type.
TEST_F(ZAVSchemaModelTest, ExtensionTypeLooksAtTheCategoryFirstThenTheDisplayName) {
  Probe schema(6);
  const struct {
    const char* category;
    const char* displayName;
    int type;
  } cases[] = {
      {"Person", "$VornGroupVersion4", 1},
      {"Group", "", 4},
      {"Computer", "", 2},
      {"NisNetgroup", "", 7},
      {"ipHost", "", 10},
      {"automountMap", "", 25},
      {"person", "", 0},  // categories compare with letter case
      {"", "$VornUserVersionAnything", 1},
      {"", "$VornGroupVersion2", 4},
      {"", "$VornComputerVersion3", 2},
      {"", "$VornZoneVersion2", 28},
      {"", "$VornZoneVersion6", 33},
      {"", "$VornZoneVersion9", 36},
      {"", "$VornComputerZoneVersion1", 35},
      {"", "$VornZoneVersion8", 0},
      {"", "$VornZoneVersion66", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    ADObject o = object(c.category, c.displayName);
    // The expected types are plain numbers, so the test also notices when an enumerator changes
    // its value.
    EXPECT_EQ(c.type, schema.getExtType(o)) << c.category << " " << c.displayName;
  }
}

// A forced type beats the argument, and the argument beats the object. Person with 7 forced and 4
// passed gives the netgroup map, with only 4 passed the group map, and with neither the user map,
// found through the category.
TEST_F(ZAVSchemaModelTest, AttributeMapComesFromTheForcedTypeTheArgumentOrTheObject) {
  Probe schema(6);
  const struct {
    const char* category;
    int forced;  // "_ExtensionsFilter", 0 for none
    int type;
    const SchemaAttrMap* map;
  } cases[] = {
      {"Person", 7, 0, &schema.m_netgroupAttributes},
      {"Person", 7, 4, &schema.m_netgroupAttributes},
      {"Person", 0, 4, &schema.m_groupAttributes},
      {"Person", 0, 0, &schema.m_userAttributes},
      {"Person", 0, 26, &schema.m_zoneAttributes},
      {"Person", 0, 35, &schema.m_zoneAttributes},
      {"Person", 26, 1, &schema.m_zoneAttributes},
      {"ipHost", 0, 0, &schema.m_hostAttributes},
      {"LocalGroup", 0, 0, &schema.m_localGroupAttributes},
  };
  for (const auto& c : cases) {
    ADObject o = object(c.category, "");
    // A 0 in the row means that the filter stays unset, not that it is stored as 0.
    if (c.forced != 0) o[VORN_EXT_FILTER] = c.forced;
    // The addresses are compared, so getExtAttrMap must return a reference to the schema's own
    // map; an equal copy would fail.
    EXPECT_EQ(c.map, &schema.getExtAttrMap(o, c.type)) << c.category << " " << c.forced << " " << c.type;
  }
  // An empty object asks getExtType, which finds nothing.
  ADObject empty = object("", "");
  // object() always sets a DN, so it has to be erased to leave the object without attributes.
  empty.erase(AD_DN);
  // The argument 0 sends the lookup to getExtType, which returns 0 here, and no map belongs to
  // that type.
  EXPECT_THROW(schema.getExtAttrMap(empty, 0), vorn::BadDataException);
  // A usable argument is enough by itself: with 4 the same empty object gets the group map.
  EXPECT_EQ(&schema.m_groupAttributes, &schema.getExtAttrMap(empty, 4));
}

TEST_F(ZAVSchemaModelTest, UnusableExtensionTypesThrowWithTheCategory) {
  Probe schema(6);
  // Neither value has a map. The object's category alone would give the user map, so the exception
  // shows that a bad argument is not quietly replaced by the object's own type.
  for (int type : {3, -1}) {
    ADObject o = object("Person", "");
    try {
      schema.getExtAttrMap(o, type);
      // Reached when nothing was thrown; it records the failure and lets the loop go on to the
      // next type.
      ADD_FAILURE() << type;
    } catch (const vorn::BadDataException& e) {
      // The code and the full text are both fixed, because the message ends with the category of
      // the object at hand.
      EXPECT_EQ(-1, e.rc());
      EXPECT_STREQ("Bad extension type for extension attribute map: Person", e.what());
    }
  }
  // This marker belongs to no known zone version, so the type is 0 although a display name is
  // present.
  ADObject unknown = object("", "$VornZoneVersion8");
  EXPECT_THROW(schema.getExtAttrMap(unknown, 0), vorn::BadDataException);
}

// The source changes at version 6. Up to 5 the name is the plain cn attribute; from 6 it is the
// login keyword, stored among the profile's keywords in the form login:alice.
TEST_F(ZAVSchemaModelTest, UnixNamesComeFromCnUpToVersion5AndFromLoginFrom6) {
  const struct {
    int version;
    const char* source;
    bool crammed;
  } cases[] = {{4, "cn", false}, {5, "cn", false}, {6, "login", true}, {7, "login", true}};
  for (const auto& c : cases) {
    Probe schema(c.version);
    // Users and groups have to switch at the same version, so both maps are checked against the
    // same row.
    for (const SchemaAttrMap* map : {&schema.m_userAttributes, &schema.m_groupAttributes}) {
      const vorn::schemaAttrMapping& entry = map->at("_UnixName");
      EXPECT_EQ(c.source, entry.m_name) << c.version;
      // m_crammed is what tells a keyword from an attribute: true means the value is packed into
      // the keywords under the name in m_name, false means m_name is an attribute of its own.
      EXPECT_EQ(c.crammed, entry.m_crammed) << c.version;
    }
    // Local accounts always take the login keyword.
    EXPECT_EQ("login", schema.m_localUserAttributes.at("_UnixName").m_name);
    // Checked for each version in the table, so the step at version 6 must not reach the local
    // maps.
    EXPECT_EQ("login", schema.m_localGroupAttributes.at("_UnixName").m_name);
  }
}

// Each row fixes the source name and the flags of one entry. "_Uid" with the source uid and
// crammed set stands for a keyword such as uid:10001, while "_ZoneName" is read from the plain
// attribute name. A wrong flag would make the schema look in the wrong place even if the name were
// right.
TEST_F(ZAVSchemaModelTest, MapEntriesSayWhereEachInternalAttributeComesFrom) {
  Probe schema(6);
  const struct {
    const SchemaAttrMap* map;
    const char* key;
    const char* source;
    bool crammed;
    bool multiValued;
    bool fromTarget;
  } cases[] = {
      {&schema.m_userAttributes, "_Uid", "uid", true, false, false},
      {&schema.m_userAttributes, "_ParentLink", "parentLink", true, false, false},
      {&schema.m_userAttributes, "_AltKey", "altGuid", true, false, false},
      {&schema.m_groupAttributes, "_Gid", "gid", true, false, false},
      {&schema.m_computerAttributes, "_Cpu", "cpus", true, false, false},
      {&schema.m_computerAttributes, "_JoinTime", "JoinTime", true, false, true},
      {&schema.m_computerAttributes, "_CurrentDC", "CurrentDC", true, false, true},
      {&schema.m_zoneAttributes, "_ZoneName", "name", false, false, false},
      {&schema.m_zoneAttributes, "_BlockGrpInheritance", "block.parent.zgroup", true, false, false},
      {&schema.m_localUserAttributes, "_State", "profileflag", true, false, false},
      {&schema.m_localUserAttributes, "_Auth1", "aix.auth1", true, true, false},
      {&schema.m_localGroupAttributes, "_Members", "member", true, true, false},
      {&schema.m_hostAttributes, "_hostIpaddr", "description", false, false, false},
      {&schema.m_netgroupAttributes, "_ngrName", "description", false, false, false},
  };
  for (const auto& c : cases) {
    // Stops at a missing key with its name in the message, since at() would throw without saying
    // which key it was.
    ASSERT_EQ(1u, c.map->count(c.key)) << c.key;
    const vorn::schemaAttrMapping& entry = c.map->at(c.key);
    EXPECT_EQ(c.source, entry.m_name) << c.key;
    EXPECT_EQ(c.crammed, entry.m_crammed) << c.key;
    EXPECT_EQ(c.multiValued, entry.m_multiValued) << c.key;
    EXPECT_EQ(c.fromTarget, entry.m_fromTarget) << c.key;
    // The left side is true for "_Members" alone, so that entry must have a separator and every
    // other row must have none.
    EXPECT_EQ(std::string(c.key) == "_Members", entry.m_separator != nullptr) << c.key;
  }
  // A local-only extended attribute stays out of the users' map.
  EXPECT_EQ(0u, schema.m_userAttributes.count("_Auth1"));
  EXPECT_EQ(1u, schema.m_groupAttributes.count("_UnixName"));
}

// The separator travels with the map entry, so the test takes its delimiters and its empty-piece
// setting from the entry and splits the way a reader of the map would.
TEST_F(ZAVSchemaModelTest, LocalGroupMembersSplitAtUnescapedCommasWithoutEmptyPieces) {
  Probe schema(6);
  // A copy on purpose: the check below compares its separator with that of the stored entry.
  const vorn::schemaAttrMapping entry = schema.m_localGroupAttributes.at("_Members");
  ASSERT_NE(nullptr, entry.m_separator);
  // Copies share the separator.
  EXPECT_EQ(entry.m_separator.get(), schema.m_localGroupAttributes.at("_Members").m_separator.get());
  const struct {
    const char* value;
    std::list<std::string> pieces;
  } cases[] = {
      {"ann,,bob", {"ann", "bob"}},
      {"ann,bob", {"ann", "bob"}},
      {"a\\,b,c", {"a\\,b", "c"}},
  };
  for (const auto& c : cases) {
    std::list<std::string> pieces;
    // "ann,,bob" gives two pieces, since the empty one is dropped. The third value is a\,b,c once
    // the compiler has read it: the escaped comma does not split, and the backslash stays in the
    // piece, giving a\,b and c.
    vorn::splitEscaped(c.value, entry.m_separator->m_delimiters, pieces, entry.m_separator->m_keepEmpty);
    EXPECT_EQ(c.pieces, pieces) << c.value;
  }
}

// The RFC 2307 schema replaces the keyword sources of the UNIX data by attributes of the profile,
// for domain and local users alike. Version 5 is included for the name because the keyword schema
// would take it from cn there.
TEST_F(ZAVSchemaModelTest, RFC2307UserDataComesFromPlainAttributesOfTheProfile) {
  const struct {
    int version;
    const char* key;
    const char* source;
  } users[] = {
      {7, "_UnixName", "uid"},          {5, "_UnixName", "uid"},
      {7, "_Uid", "uidNumber"},         {7, "_Gid", "gidNumber"},
      {7, "_LoginShell", "loginShell"}, {7, "_HomeDirectory", "unixHomeDirectory"},
      {7, "_GECOS", "gecos"},
  };
  for (const auto& c : users) {
    R2Probe schema(c.version);
    // Both maps are filled for these keys, so a change to one has to be made in the other too.
    for (const SchemaAttrMap* map : {&schema.m_userAttributes, &schema.m_localUserAttributes}) {
      ASSERT_EQ(1u, map->count(c.key)) << c.key;
      const vorn::schemaAttrMapping& entry = map->at(c.key);
      EXPECT_EQ(c.source, entry.m_name) << c.key;
      EXPECT_FALSE(entry.m_crammed) << c.key;
      EXPECT_FALSE(entry.m_multiValued) << c.key;
      EXPECT_FALSE(entry.m_fromTarget) << c.key;
      EXPECT_EQ(nullptr, entry.m_separator) << c.key;
    }
    // The links stay keywords.
    EXPECT_EQ("parentLink", schema.m_userAttributes.at("_ParentLink").m_name);
    // The account link has no posix attribute in this schema, so it must still be looked up among
    // the keywords.
    EXPECT_TRUE(schema.m_userAttributes.at("_ParentLink").m_crammed);
  }
  // A group's id comes from gidNumber; its UNIX name as the zone schema
  // takes it: the login keyword from version 6, else the cn.
  const struct {
    int version;
    const char* name;
    bool crammed;
  } groups[] = {{7, "login", true}, {5, "cn", false}};
  // Groups differ from users here: the id moves to gidNumber, but the name keeps the rule of the
  // keyword schema, with its step at version 6.
  for (const auto& c : groups) {
    R2Probe schema(c.version);
    EXPECT_EQ(c.name, schema.m_groupAttributes.at("_UnixName").m_name) << c.version;
    EXPECT_EQ(c.crammed, schema.m_groupAttributes.at("_UnixName").m_crammed) << c.version;
    for (const SchemaAttrMap* map : {&schema.m_groupAttributes, &schema.m_localGroupAttributes}) {
      EXPECT_EQ("gidNumber", map->at("_Gid").m_name) << c.version;
      EXPECT_FALSE(map->at("_Gid").m_crammed) << c.version;
    }
    // Holds for version 5 as well, where the group map above takes the cn.
    EXPECT_EQ("login", schema.m_localGroupAttributes.at("_UnixName").m_name);
  }
}

// makeExtendedObject gets no binding, so the profiles are built in memory and can be checked
// without a directory. One account of each kind is turned into a profile: user and group gain a
// posix class, the computer does not.
TEST_F(ZAVSchemaModelTest, NewRFC2307ProfilesHoldTheirDataAndThePosixClass) {
  R2Probe schema(7);
  ADObject user("CN=carol,CN=Users,DC=samdom,DC=test");
  user[VORN_OBJECT_CATEGORY] = "Person";
  // Forces the type to user, which selects the user map and the user marker for the new profile.
  user[VORN_EXT_FILTER] = 1;
  user.setSID("S-1-5-21-1-2-3-1107");
  user[VORN_UNIXNAME] = "carol";
  user[VORN_UID] = "10077";
  user[VORN_SHELL] = "/bin/zsh";
  ADObject profile = schema.makeExtendedObject(user, nullptr);
  EXPECT_EQ((std::list<std::string>{"serviceConnectionPoint", "posixAccount"}),
            profile[AD_OBJECT_CLASS].getValues());
  // The classes must not count as a pending change of the new profile, although they were just
  // set.
  EXPECT_FALSE(profile[AD_OBJECT_CLASS].isDirty());
  // Version 7 is past the step at 6, so the RFC 2307 user marker is 5 and not 3.
  EXPECT_EQ("$VornUserVersion5", profile.getString(AD_DISPLAY_NAME, ""));
  EXPECT_EQ("carol", profile.getString("uid", ""));
  EXPECT_EQ("10077", profile.getString("uidNumber", ""));
  EXPECT_EQ("/bin/zsh", profile.getString("loginShell", ""));
  // The link is made from the SID set on the account above.
  EXPECT_TRUE(profile[AD_KEYWORDS].contains("parentLink:S-1-5-21-1-2-3-1107"));
  // The id and the shell now have attributes of their own, so no keyword may start with uid: or
  // shell:. A second copy there could drift away from the attribute.
  for (const std::string& k : profile[AD_KEYWORDS].getValues()) {
    EXPECT_NE(0u, k.find("uid:")) << k;
    EXPECT_NE(0u, k.find("shell:")) << k;
  }

  // The group's name is given under VORN_GROUPNAME, where the user above has VORN_UNIXNAME.
  ADObject group("CN=devs,CN=Users,DC=samdom,DC=test");
  group[VORN_OBJECT_CATEGORY] = "Group";
  group[VORN_EXT_FILTER] = 4;
  group[VORN_GROUPNAME] = "devs";
  group.setSID("S-1-5-21-1-2-3-1108");
  group[VORN_GID] = "20077";
  ADObject groupProfile = schema.makeExtendedObject(group, nullptr);
  EXPECT_EQ((std::list<std::string>{"serviceConnectionPoint", "posixGroup"}),
            groupProfile[AD_OBJECT_CLASS].getValues());
  EXPECT_EQ("20077", groupProfile.getString("gidNumber", ""));

  // A computer has no UNIX id of its own here, so its profile stays a bare serviceConnectionPoint
  // even in an RFC 2307 zone.
  ADObject computer("CN=box,CN=Computers,DC=samdom,DC=test");
  computer[VORN_OBJECT_CATEGORY] = "Computer";
  computer[VORN_EXT_FILTER] = 2;
  computer.setSID("S-1-5-21-1-2-3-1109");
  computer[AD_DNS_NAME] = "box.samdom.test";
  ADObject computerProfile = schema.makeExtendedObject(computer, nullptr);
  EXPECT_EQ((std::list<std::string>{"serviceConnectionPoint"}), computerProfile[AD_OBJECT_CLASS].getValues());
}

// The generic schema's markers.
class GenericProbe : public vorn::ZAVSchemaGeneric {
 public:
  using ZAVSchemaGeneric::m_userMarker;
  using ZAVSchemaGeneric::m_zoneMarkers;
};

// The last entry ends in an asterisk, which opens the list to zone versions it does not name, such
// as 3, 5 and 7. The profile marker stays at version 2, the one keyword zones have below version
// 6.
TEST_F(ZAVSchemaModelTest, TheGenericSchemaAcceptsEveryZoneWithVersion2Profiles) {
  GenericProbe generic;
  EXPECT_EQ("$VornUserVersion2", generic.m_userMarker);
  EXPECT_EQ((std::vector<std::string>{"$VornZoneVersion2", "$VornZoneVersion4", "$VornZoneVersion6",
                                      "$VornZoneVersion*"}),
            generic.m_zoneMarkers);
}

// The factory takes the schema name with an optional version after a colon, then the zone's DN and
// level. The test checks the class that each name gives, what is kept of the other arguments, and
// how the version reaches the profile markers.
TEST_F(ZAVSchemaModelTest, FactoryBuildsTheZoneSchemasByName) {
  std::unique_ptr<vorn::ExtSchema> zone(
      vorn::ExtSchema::create("Dynamic_Schema_2_0:7", "CN=z,CN=Zones,DC=samdom,DC=test", 2));
  ASSERT_NE(nullptr, dynamic_cast<ZAVSchema*>(zone.get()));
  EXPECT_EQ("Dynamic_Schema_2_0", zone->getSchemaName());
  EXPECT_EQ("CN=z,CN=Zones,DC=samdom,DC=test", zone->zoneDN());
  EXPECT_EQ(2, zone->zoneLevel());
  // No category is set, so the type has to come from the display name.
  ADObject profile = object("", "$VornUserVersion4");
  EXPECT_EQ(1, zone->getExtType(profile));
  EXPECT_TRUE(zone->hasSeparateExtensions());
  EXPECT_TRUE(zone->supportsLocalAccounts());

  std::unique_ptr<vorn::ExtSchema> rfc2307(
      vorn::ExtSchema::create("ZAV_RFC_2307:7", "CN=z,CN=Zones,DC=samdom,DC=test", 3));
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchemaR2*>(rfc2307.get()));
  EXPECT_EQ("ZAV_RFC_2307", rfc2307->getSchemaName());
  EXPECT_EQ("CN=z,CN=Zones,DC=samdom,DC=test", rfc2307->zoneDN());
  EXPECT_EQ(3, rfc2307->zoneLevel());
  ADObject r2Profile = object("", "$VornUserVersion5");
  EXPECT_EQ(1, rfc2307->getExtType(r2Profile));
  // A name without a version must still give the RFC 2307 class, and so must an empty zone DN.
  std::unique_ptr<vorn::ExtSchema> rfc2307v5(vorn::ExtSchema::create("ZAV_RFC_2307", "", 1));
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchemaR2*>(rfc2307v5.get()));
  // The id filter asks for the plain uidNumber, not a keyword, and the wildcard in the marker lets
  // profiles of every user version match, so a schema finds users written under another zone
  // version.
  EXPECT_EQ("(&(uidNumber=5)(displayName=$VornUserVersion*))", rfc2307v5->getUnixIdFilter(5, "Person", 0));

  // The version after the colon picks the profile markers.
  const struct {
    const char* spec;
    const char* userMarker;
  } versions[] = {
      {"Dynamic_Schema_2_0:7", "$VornUserVersion4"},
      {"Dynamic_Schema_2_0", "$VornUserVersion2"},
      {"Dynamic_Schema_2_0:x", "$VornUserVersion2"},
      {"ZAV_RFC_2307:7", "$VornUserVersion5"},
      {"ZAV_RFC_2307:5", "$VornUserVersion3"},
  };
  // A missing version and one that is not a number, such as x, both lead to user marker 2, the one
  // for versions below 6; neither makes the factory fail.
  for (const auto& v : versions) {
    std::unique_ptr<vorn::ExtSchema> made(vorn::ExtSchema::create(v.spec, "CN=z,CN=Zones,DC=samdom,DC=test", 1));
    // The cast must succeed for the RFC 2307 names too, because ZAVSchemaR2 is itself a ZAVSchema.
    ZAVSchema* built = dynamic_cast<ZAVSchema*>(made.get());
    ASSERT_NE(nullptr, built) << v.spec;
    ADObject user = object("Person", "");
    user[VORN_EXT_FILTER] = vorn::EXT_USER;
    // The type argument is 0, so the forced filter on the object decides that the user marker is
    // meant.
    EXPECT_EQ(v.userMarker, built->getExtensionMarker(user, 0)) << v.spec;
  }

  std::unique_ptr<vorn::ExtSchema> generic(
      vorn::ExtSchema::create("ZAV_GENERIC", "CN=z,CN=Zones,DC=samdom,DC=test", 2));
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchemaGeneric*>(generic.get()));
  EXPECT_EQ("ZAV_GENERIC", generic->getSchemaName());
  // The generic schema belongs to no single zone, so the DN and the level 2 passed above are
  // dropped: it reports an empty DN and level 0.
  EXPECT_EQ("", generic->zoneDN());
  EXPECT_EQ(0, generic->zoneLevel());
}

// The inner blocks end each schema's life before the counter is read, so the checks see what its
// destructor did to the binding.
TEST_F(ZAVSchemaModelTest, TheSchemaDeletesOnlyTheExtensionBindingItOwns) {
  int destroyed = 0;
  // This binding lives on the stack, so a delete by the schema would be undefined behaviour. It is
  // declared after the counter because its own destructor still writes to it.
  CountedBinding agents(&destroyed);
  { BindingProbe schema(&agents, false); }
  EXPECT_EQ(0, destroyed) << "the agent's binding stays alive";
  { BindingProbe schema(new CountedBinding(&destroyed), true); }
  // The count comes from the owned binding alone; the one on the stack is still alive at this
  // point.
  EXPECT_EQ(1, destroyed);
}

// A new schema blocks nothing. Flag 1 blocks groups, and users stay unaffected by it.
TEST_F(ZAVSchemaModelTest, ZoneFlagsAccumulateAndBlockGroupsOnly) {
  Probe schema(6);
  EXPECT_FALSE(schema.hasZoneFlag(DSObjectType_Group));
  schema.setZoneFlag(1);
  // Flags are added to those already set, so passing 0 must not clear the 1 from the line before.
  schema.setZoneFlag(0);
  EXPECT_TRUE(schema.hasZoneFlag(DSObjectType_Group));
  EXPECT_FALSE(schema.hasZoneFlag(DSObjectType_User));
}

}  // namespace
