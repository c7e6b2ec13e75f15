// The AD helper: the category table, the shared attribute lists and their
// ids (a list handed out before a reset stays as it was), the attribute
// array of directory searches, the checks of cached attribute lists, the
// preparation of fetched objects and the expiry check with a stand-in agent
// and stand-in domain bindings. The helpers' index files and the log live
// in private /etc/morvex, /var/morvex and /var/log.
#include "juvo/base/include/adobjecthelper.h"

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/extobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/samloader.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::StandInBinding;
using vorn::ADObject;
using vorn::ADObjectHelper;
using vorn::ObjectHelper;

const char* const LOGGER = "base.objecthelper.ad";

// Private configuration, index and log directories; the AD helper's lines
// at every level.
class ADHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the mounts, which would otherwise cover the real directories of the
    // machine running the test.
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    config("");
  }
  // Writes a whole new configuration, so keys given in an earlier call are gone unless they are
  // passed again. Lists that were already built do not follow by themselves; a test that changes
  // the attribute keys also calls resetAttributeLists().
  void config(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log.base.objecthelper.ad: TRACE\n" + extra));
    ConfigureDestination(true);
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
};

// Copies the names of a null-terminated list. A null pointer and a list holding just the
// terminator both give an empty vector, so a test that must tell them apart has to look at the
// pointer. The strings are copies, which lets a test keep the content of a list and compare it
// after a reset.
std::vector<std::string> names(const char** list) {
  std::vector<std::string> out;
  for (const char** p = list; p && *p; ++p) out.push_back(*p);
  return out;
}

// The order is part of the expectation: the tests compare whole vectors, and the union list has to
// begin with these six names.
const std::vector<std::string> GENERIC = {"objectCategory", "objectClass", "displayName", "cn",
                                          "uSNChanged",     "sIDHistory"};

// ---- the category table

TEST_F(ADHelperTest, CategoryTableAnswers) {
  // getCategory looks for a category name inside the text, ignoring letter case, and the first
  // table row that fits wins. "automountMap" therefore gives "automount" (row 27), although a row
  // 28 with the full name exists, and "LocalUser" gives "user" (row 6) before its own row 8.
  // Moving a row can change these answers. Text without a known name gives an empty string.
  struct {
    const char* text;
    const char* category;
  } const categories[] = {
      {"SolarisUserAttr", "user"},  // "user" (row 6) comes before its own row
      {"LocalUser", "user"},
      {"automountMap", "automount"},
      {"CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test", "Person"},
      {"computer", "Computer"},
      {"(objectCategory=ipNetwork)", "ipNetwork"},
      {"nothing to see", ""},
  };
  for (const auto& c : categories) EXPECT_EQ(c.category, ObjectHelper::getCategory(c.text)) << c.text;

  // Here the whole name must be equal, including letter case and blanks: "person" and "Person "
  // give -1. That is why "automountMap" reaches its own row 28 here, while getCategory settles for
  // "automount".
  struct {
    const char* category;
    int row;
  } const rows[] = {
      {"Person", 0},    {"person", -1},       {"", -1},       {"Service-Connection-Point", 4}, {"user", 6},
      {"Container", 7}, {"automountMap", 28}, {"Person ", -1}};
  for (const auto& r : rows) EXPECT_EQ(r.row, ADObjectHelper::categoryIndex(r.category)) << r.category;

  // The type numbers are not the row numbers of the table: Computer is type 4 but row 2, and
  // automountMap is type 26 but row 28. Passing one where the other is expected picks the wrong
  // category. Type 3 and numbers outside the range give "<unknown>" and not an error.
  struct {
    int type;
    const char* name;
  } const types[] = {{0, "Person"},      {1, "Group"},      {2, "shadow"},     {3, "<unknown>"},
                     {4, "Computer"},    {5, "LocalUser"},  {6, "LocalGroup"}, {7, "user based alias"},
                     {8, "NisNetgroup"}, {15, "ipService"}, {18, "SolarisExecAttr"}, {19, "BootableDevice"},
                     {20, "IpNetmask"},  {21, "sunPrinter"}, {22, "SolarisProject"}, {23, "SolarisAuthAttr"},
                     {24, "SolarisUserAttr"}, {25, "automount"}, {26, "automountMap"},
                     {27, "any"},        {28, "<unknown>"}, {-1, "<unknown>"}};
  for (const auto& t : types) EXPECT_EQ(t.name, ObjectHelper::categoryName(t.type)) << t.type;

  // Every row holds its helper's singleton.
  ObjectHelper* const helpers[ADObjectHelper::CATEGORY_COUNT] = {
      vorn::UserObjectHelper::getInstance(),
      vorn::GroupObjectHelper::getInstance(),
      vorn::ComputerObjectHelper::getInstance(),
      vorn::MarkerObjectHelper::getInstance(),
      vorn::ExtensionObjectHelper::getInstance(),
      vorn::ZoneObjectHelper::getInstance(),
      ObjectHelper::getInstance(),
      vorn::ContainerObjectHelper::getInstance(),
      vorn::LocalUserObjectHelper::getInstance(),
      vorn::LocalGroupObjectHelper::getInstance(),
      vorn::NetgroupObjectHelper::getInstance(),
      vorn::ProtocolObjectHelper::getInstance(),
      vorn::RpcObjectHelper::getInstance(),
      vorn::HostObjectHelper::getInstance(),
      vorn::EtherObjectHelper::getInstance(),
      vorn::NetObjectHelper::getInstance(),
      vorn::AliasObjectHelper::getInstance(),
      vorn::ServiceObjectHelper::getInstance(),
      vorn::AuUserObjectHelper::getInstance(),
      vorn::ProfAttrObjectHelper::getInstance(),
      vorn::ExecAttrObjectHelper::getInstance(),
      vorn::AuthAttrObjectHelper::getInstance(),
      vorn::UserAttrObjectHelper::getInstance(),
      vorn::BootparamsObjectHelper::getInstance(),
      vorn::NetmaskObjectHelper::getInstance(),
      vorn::PrinterObjectHelper::getInstance(),
      vorn::ProjectObjectHelper::getInstance(),
      vorn::AutomountObjectHelper::getInstance(),
      vorn::AutoMapObjectHelper::getInstance(),
  };
  // The array above is in row order and has CATEGORY_COUNT elements. If a row is added to the
  // table without a line here, the rest of the array is filled with nulls and the comparison fails
  // at that row.
  for (int row = 0; row < ADObjectHelper::CATEGORY_COUNT; ++row)
    EXPECT_EQ(helpers[row], ADObjectHelper::categoryHelper(row)) << row;
  // Equality alone would also hold for two null pointers, so the marker row is checked to hold a
  // real helper.
  EXPECT_NE(nullptr, ADObjectHelper::categoryHelper(3));
  // A row outside the table gives null, at both ends. The -1 that categoryIndex returns for an
  // unknown category can therefore be passed on, as long as the caller checks the helper for null.
  EXPECT_EQ(nullptr, ADObjectHelper::categoryHelper(-1));
  EXPECT_EQ(nullptr, ADObjectHelper::categoryHelper(ADObjectHelper::CATEGORY_COUNT));
  EXPECT_EQ(ADObjectHelper::getInstance(), ADObjectHelper::getInstance());
}

// ---- attribute lists and their ids

TEST_F(ADHelperTest, ListsAndTheirIds) {
  EXPECT_EQ(GENERIC, names(ADObjectHelper::getAttributes()));
  // Rows without a list of their own fetch the generic list; an unknown
  // category with no role-store list too. A role-store class fetches the
  // role loader's list.
  for (const char* category : {"_marker", "Service-Connection-Point", "_zone", "LocalUser", "Nope"})
    EXPECT_EQ(ADObjectHelper::getAttributes(), ObjectHelper::getAttributesForCategory(category)) << category;
  // These comparisons are of addresses, not of names: the category lookup has to hand out the very
  // list that its owner hands out, not an equal copy.
  EXPECT_EQ(sam::SamLoader::getRoleAttributes(), ObjectHelper::getAttributesForCategory("msDS-AzRole"));
  EXPECT_EQ(vorn::ContainerObjectHelper::getAttributes(), ObjectHelper::getAttributesForCategory("Container"));
  EXPECT_EQ(vorn::AutoMapObjectHelper::getAttributes(), ObjectHelper::getAttributesForCategory("automountMap"));

  // The union holds every row's names once, the generic ones first.
  const std::vector<std::string> all = names(ADObjectHelper::getAllAttributes());
  // Guards the next line, which would read past the end of a shorter union.
  ASSERT_GE(all.size(), GENERIC.size());
  EXPECT_EQ(GENERIC, std::vector<std::string>(all.begin(), all.begin() + GENERIC.size()));
  for (const char* name : {"cn", "objectCategory"}) EXPECT_EQ(1, std::count(all.begin(), all.end(), name)) << name;

  const char* none[] = {nullptr};
  const char* cn[] = {"cn", nullptr};
  const char* upperCn[] = {"CN", nullptr};
  const char* emptyName[] = {"", nullptr};
  const char* cnSn[] = {"cn", "sn", nullptr};
  // 3179 + (-102 * 31 - 12) falls to 5 by wrapping, and is raised by 37.
  const char* wraps[] = {"cn", "\x9a\xf4", nullptr};
  // The shared lists have small fixed ids. Other lists get a sum over their names, lower-cased,
  // each name hashed with factor 31: "cn" is 99 * 31 + 110 = 3179, the same as "CN", and "sn" adds
  // 115 * 31 + 110 = 3675, making 6854. A sum that would fall among the small ids is raised by 37,
  // so the empty name with sum 0 gives 37. No list and an empty list share 38. The two bytes of
  // the wrapping case count as signed, -102 and -12.
  struct {
    const char** list;
    uint32_t id;
    const char* what;
  } const ids[] = {
      {ADObjectHelper::getAttributes(), 27, "generic"},
      {ObjectHelper::dnOnlyAttrs(), 30, "DN only"},
      {vorn::ContainerObjectHelper::getAttributes(), 6, "container"},
      {vorn::AutoMapObjectHelper::getAttributes(), 6, "automount map (the container list)"},
      {ADObjectHelper::getAllAttributes(), 26, "union"},
      {vorn::ExtSchema::zoneAttrs(), 3, "zone"},
      {vorn::ZAVSchema::extensionAttrs(), 29, "extension"},
      {vorn::ZAVSchemaR2::extensionAttrs(), 28, "RFC 2307 extension"},
      {nullptr, 38, "no list"},
      {none, 38, "empty list"},
      {cn, 3179, "cn"},
      {upperCn, 3179, "CN"},
      {emptyName, 37, "the empty name"},
      {cnSn, 3179 + 115 * 31 + 110, "cn sn"},
      {wraps, 42, "wrapping sum"},
  };
  for (const auto& i : ids) EXPECT_EQ(i.id, ADObjectHelper::attributeListId(i.list)) << i.what;

  // One known id among the values is enough, as {"3179", "26"} shows. The border lies between 36
  // and 37, where the computed ids begin. Values are read as numbers with the usual prefixes:
  // "0x24" and "044" are both 36 and known, "0x25" is 37 and not.
  struct {
    std::vector<std::string> hashes;
    bool known;
  } const known[] = {{{}, false},     {{"3179"}, false}, {{"3179", "26"}, true}, {{"36"}, true},
                     {{"37"}, false}, {{"0x24"}, true},  {{"044"}, true},        {{"0x25"}, false}};
  for (const auto& k : known) {
    ADObject o;
    o[AD_DN] = "CN=o,DC=samdom,DC=test";
    // Values are added, not assigned, so that an object can carry several ids at once.
    for (const std::string& h : k.hashes) o[VORN_ATTRIBUTE_HASH].addVal(h, true, false);
    EXPECT_EQ(k.known, ADObjectHelper::hasKnownAttributeList(o)) << ::testing::PrintToString(k.hashes);
  }
}

// A search on another thread may still read the lists when the zone
// hierarchy is reloaded: the reset leaves them as they were and the next
// request builds new ones from the configuration of that time.
TEST_F(ADHelperTest, ResetKeepsHandedOutListsAndRebuildsFromTheConfiguration) {
  config("kelvard.custom.attributes: drink\n");
  ObjectHelper::resetAttributeLists();  // lists an earlier case of this process built
  const char** generic = ADObjectHelper::getAttributes();
  const char** all = ADObjectHelper::getAllAttributes();
  const char** container = vorn::ContainerObjectHelper::getAttributes();
  std::vector<std::string> before = GENERIC;
  before.push_back("drink");
  ASSERT_EQ(before, names(generic));
  // The names are copied now. Later the old pointer is read again and compared with this copy,
  // which shows a change that comparing the pointer with itself would hide.
  const std::vector<std::string> allBefore = names(all);

  // Loaded before the new lists are requested, because they take the custom names from the
  // configuration in force when they are built.
  config("kelvard.custom.attributes: pager, title\n");
  ObjectHelper::resetAttributeLists();

  // Reads through the old pointers after the reset. Freeing the old lists in the reset would make
  // this a read of freed memory, and the same would happen to a search still using them.
  EXPECT_EQ(before, names(generic)) << "a list handed out stays readable and unchanged";
  EXPECT_EQ(allBefore, names(all));
  std::vector<std::string> after = GENERIC;
  after.push_back("pager");
  after.push_back("title");
  const char** fresh = ADObjectHelper::getAttributes();
  // The old list is still allocated, so a rebuilt one cannot land on its address and the
  // comparison of pointers is reliable.
  EXPECT_NE(generic, fresh);
  EXPECT_EQ(after, names(fresh));
  // The union is built from the other lists, so it has to be dropped together with them: "pager"
  // must appear and "drink" must be gone.
  const std::vector<std::string> allAfter = names(ADObjectHelper::getAllAttributes());
  EXPECT_NE(allAfter.end(), std::find(allAfter.begin(), allAfter.end(), "pager"));
  EXPECT_EQ(allAfter.end(), std::find(allAfter.begin(), allAfter.end(), "drink"));
  EXPECT_NE(container, vorn::ContainerObjectHelper::getAttributes());

  // Ids compare with the current lists: the old generic list is now hashed.
  EXPECT_EQ(27u, ADObjectHelper::attributeListId(fresh));
  // The exact sum is not checked, only that it lies at 37 or above, outside the fixed ids. An
  // object read with the old list is thus not taken for one read with the current generic list,
  // which has other custom names.
  EXPECT_LE(37u, ADObjectHelper::attributeListId(generic));
  EXPECT_EQ(26u, ADObjectHelper::attributeListId(ADObjectHelper::getAllAttributes()));
  EXPECT_NE(26u, ADObjectHelper::attributeListId(all));
}

TEST_F(ADHelperTest, AttributeArrayIsTheUnionFollowedByTheExtraNames) {
  const char* none[] = {nullptr};
  // Without extra names the result is null and not a copy of the union, so a caller cannot take
  // null for a failure alone.
  EXPECT_EQ(nullptr, ADObjectHelper::makeAttributeArray(nullptr));
  EXPECT_EQ(nullptr, ADObjectHelper::makeAttributeArray(none));

  const std::vector<std::string> all = names(ADObjectHelper::getAllAttributes());
  // One name, a name of the union (kept twice), and enough names to make
  // the array grow twice.
  std::vector<std::string> many;
  // The names live in this vector while the lists below hold only pointers to them, so it must
  // outlive each array made from it.
  for (int i = 0; i < 100; ++i) many.push_back("extra" + std::to_string(i));
  const std::vector<std::vector<std::string>> extras = {{"mail"}, {"cn", "mail"}, many};
  for (const std::vector<std::string>& extra : extras) {
    std::vector<const char*> list;
    for (const std::string& n : extra) list.push_back(n.c_str());
    // makeAttributeArray takes no length and finds the end of the names by this null.
    list.push_back(nullptr);
    const char** array = ADObjectHelper::makeAttributeArray(list.data());
    ASSERT_NE(nullptr, array);
    std::vector<std::string> expected = all;
    // Names are appended without a search for duplicates: with {"cn", "mail"} the result has "cn"
    // once from the union and once more at the end.
    expected.insert(expected.end(), extra.begin(), extra.end());
    EXPECT_EQ(expected, names(array)) << extra.size();
    // The names are the caller's and the union's, not copies.
    EXPECT_EQ(list[0], array[all.size()]);
    ::free(array);
  }
}

// ---- checks of cached attribute lists

TEST_F(ADHelperTest, CachedAttributesMatch) {
  const char* cn[] = {"cn", nullptr};
  const char** generic = ADObjectHelper::getAttributes();
  const char** container = vorn::ContainerObjectHelper::getAttributes();
  const char** all = ADObjectHelper::getAllAttributes();
  // In the table the generic list has id 27, the container list 6 and the union 26. A stored "26"
  // serves a request for 6, since the union contains that list, but not one for 27. The stored
  // text must equal the decimal id: "0x1b" is also 27 but does not match, unlike in
  // hasKnownAttributeList, which reads it as a number. An object without an id matches nothing
  // unless it is a negative entry.
  struct {
    const char* category;
    std::vector<std::string> stored;
    const char** requested;
    bool negative;
    bool match;
  } const cases[] = {
      {"Container", {}, generic, true, true},    // a negative entry serves any list
      {"Container", {}, generic, false, false},  // nothing recorded
      {"Container", {"6", "27"}, generic, false, true},
      {"Container", {"26"}, container, false, true},   // the union covers the lists up to 25
      {"Container", {"26"}, generic, false, false},    // but not the generic list
      {"Container", {"0x1b"}, generic, false, false},  // ids compare as text
      {"Container", {"3179"}, cn, false, true},
      {"Person", {"0"}, all, false, true},  // a principal's copy read with the user list
      {"Person", {"5"}, all, false, true},
      {"Person", {"1"}, all, false, false},
      {"Group", {"4"}, all, false, true},
      {"Group", {"0"}, all, false, false},
      {"Computer", {"5"}, all, false, true},
      {"Container", {"6"}, all, false, false},
  };
  // When the union is requested, the category says which stored id will do. A Person is served by
  // "0" or "5", a Group by "4" and a Computer by "5". The same "0" that serves a Person is refused
  // for a Group, and a Container with "6" is refused because it lacks the other lists' names.
  for (const auto& c : cases) {
    ADObject o;
    o[AD_DN] = "CN=o,DC=samdom,DC=test";
    o[VORN_OBJECT_CATEGORY] = c.category;
    if (c.negative) o[VORN_NONEXIST] = "TRUE";
    for (const std::string& h : c.stored) o[VORN_ATTRIBUTE_HASH].addVal(h, true, false);
    EXPECT_EQ(c.match, ADObjectHelper::cachedAttributesMatch(o, c.requested))
        << c.category << " " << ::testing::PrintToString(c.stored) << " "
        << ADObjectHelper::attributeListId(c.requested);
  }
  // The stored id is printed as its text, but the requested one in hexadecimal without a prefix:
  // 1b is 27, the generic list. In the same way, 1a in the next check would be 26, the union.
  EXPECT_TRUE(log_testing::contains(
      lines(), "DEBUG cached object CN=o,DC=samdom,DC=test attribute list (26) didn't contain requested list 1b"))
      << log_testing::joined(lines());
  EXPECT_FALSE(log_testing::contains(
      lines(), "DEBUG cached object CN=o,DC=samdom,DC=test attribute list (6) didn't contain requested list 1a"))
      << "principal requests are decided by the category, silently";
}

TEST_F(ADHelperTest, ValidateAttributes) {
  // Neither null nor a requested name, so the test can tell an output that was set to null from
  // one that was not written.
  const char* const SENTINEL = "untouched";
  const char* unixAndPager[] = {"_UnixName", "pager", nullptr};
  const char* unixAndCn[] = {"_UnixName", "CN", "USNCHANGED", nullptr};
  const char* none[] = {nullptr};
  const char* mailFirst[] = {"mail", "pager", nullptr};
  // Validation reports a rejected name through the last argument. An accepted list sets it to
  // null, even when the list is empty, while a null list returns true and leaves it alone. A
  // caller that passes a null list must therefore initialise the variable itself. Names starting
  // with an underscore such as "_UnixName" take part in the check and can be valid.
  struct {
    const char* category;
    const char** requested;
    bool valid;
    const char* rejected;
  } const cases[] = {
      {"Person", unixAndPager, false, "pager"},  // decided by "pager" alone
      {"Person", unixAndCn, true, nullptr},    // letter case does not count
      {"Container", none, true, nullptr},
      {"Container", nullptr, true, SENTINEL},  // no list: the output is left alone
      {"msDS-AzRole", mailFirst, false, "mail"},
  };
  // A host without a zone: no zone schema adds attributes to the lists.
  schema_stub_testing::ChainZones zones(m_env, {nullptr, nullptr}, vorn::ADObject(), false);
  for (const auto& c : cases) {
    // Set again for each case, so that a name rejected in the previous one cannot satisfy this
    // one.
    const char* rejected = SENTINEL;
    EXPECT_EQ(c.valid, ADObjectHelper::validateAttributes(c.category, c.requested, &rejected)) << c.category;
    EXPECT_STREQ(c.rejected, rejected) << c.category;
  }
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG pager is not a cached attribute for Person objects"))
      << log_testing::joined(lines());
  // The hierarchy is shared by the whole process; clearing it keeps the zones of this test out of
  // the next one.
  vorn::ZoneHierarchy::getInstance()->clear();
}

// ---- preparation

// With 0x2 the membership a fetch brought is dropped unless the cached copy
// has the same USN; an unchanged object takes what the cached copy has.
TEST_F(ADHelperTest, PrepareKeepsMembershipOnlyForTheSameUsn) {
  // NONE is a null object and EMPTY an object without attributes, so it has no USN to compare.
  // SAME and OTHER carry the USN 100 and 99 against the fetched 100.
  enum Cached { NONE, EMPTY, SAME, OTHER };
  // With bit 0x2 set, a Group fetched at USN 100 keeps its members beside a cached copy at 100 and
  // loses them beside one at 99, an empty one or none. With ops 0 the members stay although the
  // USN differs. The rule covers Group and Person; the Container case keeps its members even with
  // the bit set and another USN.
  struct {
    const char* category;
    Cached cached;
    int ops;
    bool membershipKept;
  } const cases[] = {
      {"Group", SAME, 2, true},    {"Group", OTHER, 2, false}, {"Group", NONE, 2, false},
      {"Group", EMPTY, 2, false},  {"Group", OTHER, 0, true},  {"Person", SAME, 2, true},
      {"Person", OTHER, 2, false}, {"Person", NONE, 2, false}, {"Container", OTHER, 2, true},
  };
  for (const auto& c : cases) {
    ADObject fetched;
    fetched[AD_DN] = "CN=g,CN=Users,DC=samdom,DC=test";
    fetched[VORN_OBJECT_CATEGORY] = c.category;
    fetched[AD_USN_CHANGED] = "100";
    fetched[VORN_ATTRIBUTE_HASH] = "27";
    // A user's membership is held in the two token group attributes, a group's in its member list,
    // so the attributes to fill and to check depend on the category.
    const bool person = std::string(c.category) == "Person";
    if (person) {
      fetched[AD_TOKEN_GROUPS] = "S-1-5-32-545";
      fetched[AD_TOKEN_GROUPS_GAU] = "S-1-5-21-1-2-3-513";
    } else {
      fetched[AD_GROUP_MEMBERS] = "CN=m,DC=samdom,DC=test";
    }
    // The cast selects the constructor that takes an implementation pointer and gives a null
    // object. A default-constructed ADObject is not null, which is the difference between NONE and
    // EMPTY.
    ADObject cached(static_cast<vorn::ADObjectImpl*>(nullptr));
    if (c.cached != NONE) cached = ADObject();
    if (c.cached == SAME || c.cached == OTHER) {
      cached[AD_DN] = "CN=g,CN=Users,DC=samdom,DC=test";
      cached[AD_USN_CHANGED] = c.cached == SAME ? "100" : "99";
      // The fetched object has no description, so finding one afterwards proves that the cached
      // attributes were merged in.
      cached["description"] = "from the cache";
      cached[VORN_ATTRIBUTE_HASH] = "26";
    }
    int ops = c.ops;
    ADObjectHelper::getInstance()->prepare(fetched, cached, &ops);
    const std::string what = std::string(c.category) + " " + std::to_string(c.cached) + " " + std::to_string(c.ops);
    if (person) {
      EXPECT_EQ(c.membershipKept, fetched.attributeExists(AD_TOKEN_GROUPS)) << what;
      EXPECT_EQ(c.membershipKept, fetched.attributeExists(AD_TOKEN_GROUPS_GAU)) << what;
    } else {
      EXPECT_EQ(c.membershipKept, fetched.attributeExists(AD_GROUP_MEMBERS)) << what;
    }
    // Keeping the membership and merging are separate decisions: the Group case with OTHER and ops
    // 0 keeps its members but takes nothing from the cache, whose copy is of another USN.
    EXPECT_EQ(c.cached == SAME, fetched.attributeExists("description")) << what << ": merged only when unchanged";
    if (c.cached == SAME) {
      // A merged object has the attributes of the cached copy, so its first list id is the cached
      // "26" and no longer the fetched "27". With the old id, a later request for the union's
      // names would be judged by the wrong list.
      EXPECT_EQ("26", fetched[VORN_ATTRIBUTE_HASH].getValues().front()) << what;
    }
  }
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG CN=g,CN=Users,DC=samdom,DC=test merged with cached version"))
      << log_testing::joined(lines());
  EXPECT_TRUE(log_testing::contains(lines(), "TRACE ADOH::prepare: objCategory=Group cacheObj=no"));
  EXPECT_TRUE(log_testing::contains(lines(), "TRACE ADOH::prepare: usnChanged=1"));
}

// ---- expiry

TEST_F(ADHelperTest, ExpiryFollowsTheDomainBinding) {
  // Only containers get the short life of 10 seconds. At age 60 a Container is expired, while an
  // object of the unknown category "Nope" still lives by the general limit.
  config("kelvard.cache.expires.container: 10\n");
  StandInBinding healthy("dc1.samdom.test", true);
  StandInBinding disconnected("dc1.samdom.test", false);
  enum Agent { NO_AGENT, HEALTHY, DISCONNECTED };
  const char* const USER = "CN=u1,CN=Users,DC=samdom,DC=test";
  const char* const OTHER = "CN=u2,CN=Users,DC=other,DC=test";
  // For a healthy binding to dc1, a copy read from dc2 is expired even at age 0, and so is one
  // without a server. USN values are local to a domain controller, so copies from two of them
  // cannot be compared. A disconnected binding expires nothing, not even at age 7200 with another
  // server, so the cache can still answer while the domain is out of reach. A domain without a
  // binding keeps its objects too. Made-up objects skip the server comparison: dc9 at age 0 is not
  // expired.
  struct {
    Agent agent;
    const char* dn;
    bool fake;
    const char* server;  // null: none
    int age;
    const char* category;
    bool expired;
    const char* line;  // null: not checked
  } const cases[] = {
      {HEALTHY, USER, false, "dc2.samdom.test", 0, "Nope", true,
       "DEBUG domain binding server is not the same with obj server"},
      {HEALTHY, USER, false, "dc1.samdom.test", 0, "Nope", false, nullptr},
      {HEALTHY, USER, false, "dc1.samdom.test", 7200, "Nope", true,
       "DEBUG Cache expired 00000000000000000000000000000000, CN=u1,CN=Users,DC=samdom,DC=test"},
      {HEALTHY, USER, false, nullptr, 0, "Nope", true,
       "DEBUG object CN=u1,CN=Users,DC=samdom,DC=test has no _server attribute"},
      {DISCONNECTED, USER, false, "dc2.samdom.test", 7200, "Nope", false,
       "DEBUG Domain bind (SAMDOM.TEST) is not healthy, not expiring object (CN=u1,CN=Users,DC=samdom,DC=test)!"},
      {HEALTHY, OTHER, false, "dc9.other.test", 7200, "Nope", false,
       "DEBUG get domain binding failed: No such domain: OTHER.TEST"},
      // Made-up objects are judged by the agent's own domain, whatever
      // their DN says.
      {HEALTHY, OTHER, true, "dc9.other.test", 7200, "Nope", true, nullptr},
      {HEALTHY, OTHER, true, "dc9.other.test", 0, "Nope", false, nullptr},
      {DISCONNECTED, OTHER, true, "dc9.other.test", 7200, "Nope", false,
       "DEBUG Domain bind (SAMDOM.TEST) is not healthy, not expiring fake object (CN=u2,CN=Users,DC=other,DC=test)!"},
      // Without an agent the age rule alone decides.
      {NO_AGENT, OTHER, false, "dc2.samdom.test", 7200, "Nope", true, nullptr},
      {NO_AGENT, OTHER, false, "dc2.samdom.test", 0, "Nope", false, nullptr},
      // The ages are those of the category's helper.
      {HEALTHY, USER, false, "dc1.samdom.test", 60, "Container", true, nullptr},
      {HEALTHY, USER, false, "dc1.samdom.test", 60, "Nope", false, nullptr},
  };
  // Joined to SAMDOM.TEST with the bindings below; any other domain is
  // unknown to it.
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setJoinedDomain("SAMDOM.TEST");
  for (const auto& c : cases) {
    // Set for each case because the table switches between healthy and disconnected. For NO_AGENT
    // the binding does not matter, since the next line takes the agent away.
    agent.setBinding("SAMDOM.TEST", c.agent == DISCONNECTED ? &disconnected : &healthy);
    m_env.put(AD_AGENT, c.agent == NO_AGENT ? nullptr : &agent);
    ADObject o;
    o[AD_DN] = c.dn;
    o[VORN_OBJECT_CATEGORY] = c.category;
    if (c.fake) o[VORN_IS_FAKEOBJECT] = "TRUE";
    // Left out altogether when null, because the missing attribute is a case of its own with its
    // own log line.
    if (c.server) o[AD_SERVER] = c.server;
    // The age is made by moving the acquisition time back from the real clock. The ages lie far
    // from the limits, such as 60 against 10 seconds, so a second passing during the test does not
    // change a result.
    o.setAcquired(::time(nullptr) - c.age);
    int ops = 0;
    const std::string what = std::string(c.dn) + " agent " + std::to_string(c.agent) + " fake " +
                             std::to_string(c.fake) + " age " + std::to_string(c.age) + " " + c.category;
    EXPECT_EQ(c.expired, ADObjectHelper::getInstance()->expired(o, &ops)) << what;
    if (c.line) {
      EXPECT_TRUE(log_testing::contains(lines(), c.line)) << what << "\n" << log_testing::joined(lines());
    }
  }
}

}  // namespace
