// The zone hierarchy without a directory: depth 1 built on demand from the
// settings, the schemas that clear() drops staying usable, and the
// extension of users through chains of in-memory zone levels (depths,
// extension GUIDs and USNs, conflicts, the errors that skip a level, the
// login name limit, private groups, and a failing check after the
// extension).
#include "juvo/base/include/zonehier.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"
#include "support/zone_schema_testing.h"

namespace {

using vorn::ADObject;
using vorn::ZoneHierarchy;
using zone_schema_testing::LevelSchema;

// count() matches against this logger alone, so text written by other loggers doesn't satisfy an
// expectation.
const char* const LOGGER = "base.zonehier";
const std::string ZONES = "CN=Zones,DC=example,DC=com";
const std::string ALICE = "CN=alice,CN=Users,DC=example,DC=com";
// The three GUIDs differ, so the order of the values in the extended-by list shows which level was
// merged first.
const std::string EXT1 = "11111111111111111111111111111111";
const std::string EXT2 = "22222222222222222222222222222222";
const std::string GROUP_EXT = "33333333333333333333333333333333";

// A directory user with a category, a login name and the extension filter set, but no UNIX
// attributes. Any uid, shell or UNIX name a test later finds on him therefore came from a zone
// level.
ADObject makeUser(const std::string& dn) {
  ADObject user = object_helper_testing::makeObject(dn, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  user[AD_USERNAME] = "alice";
  user[VORN_EXT_FILTER] = 1;
  return user;
}

// The order of the pairs matters: the private group test overwrites the gid by its index, 1.
// Insert new attributes at the end.
std::vector<std::pair<std::string, std::string>> fullProfile(const std::string& uid, const std::string& name) {
  return {{VORN_UID, uid}, {VORN_GID, "500"}, {VORN_UNIXNAME, name}, {VORN_SHELL, "/bin/sh"},
          {VORN_HOMEDIR, "/home/" + name}};
}

class ZoneHierTest : public log_testing::FileLogTest {
 protected:
  // The base fixture may skip or fail, and its return doesn't end this function, hence the
  // explicit test. The settings cache is cleared so that values read by an earlier test don't
  // reach this one.
  void SetUp() override {
    FileLogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    configure("log.base.zonehier: TRACE\nlog.diag.base.zonehier: TRACE\n");
    vorn::clearSettingsCache();
    // The process's hierarchy: a fresh one of the library's kind.
    m_chain.reset(new schema_stub_testing::ChainZones(m_env));
  }
  // The chain is emptied before the ChainZones object goes away. The thread flag is reset here
  // because one test switches it on, and it is static state that would carry over to the next
  // test.
  void TearDown() override {
    if (m_zones != nullptr) m_zones->clear();
    m_chain.reset();
    Thread::setThreadsActive(false);
  }
  // A fresh log with the configuration keys.
  void restart(const std::string& keys) {
    // Emptying the log first limits logged() and count() to the current case of a looped test. The
    // logger keys are written again in front of the keys of the case.
    vorn_test::writeFile(m_log, "");
    configure("log.base.zonehier: TRACE\nlog.diag.base.zonehier: TRACE\n" + keys);
  }
  // The tests reach the hierarchy through this method, so setting m_zones redirects extendAlice()
  // and the direct calls alike; otherwise they get the singleton.
  ZoneHierarchy* zones() { return m_zones != nullptr ? m_zones : ZoneHierarchy::getInstance(); }

  // Puts levels 0 .. n-1 (new schemas, owned by the hierarchy) into the
  // chain of the process's hierarchy, or of target; the zone object is a
  // plain one.
  std::vector<LevelSchema*> chain(int n, bool hierarchical) { return chainOf(*m_chain, n, hierarchical); }
  // A template, so that setChain is looked up in the concrete class: FailingCheck makes it public
  // with a using-declaration.
  template <class Zones>
  std::vector<LevelSchema*> chainOf(Zones& target, int n, bool hierarchical) {
    // The same objects are held twice, as LevelSchema for the test to fill and as ExtSchema for
    // setChain. The index in the returned vector is the depth. The caller must not delete the
    // pointers.
    std::vector<LevelSchema*> levels;
    std::vector<vorn::ExtSchema*> schemas;
    for (int i = 0; i < n; ++i) {
      levels.push_back(new LevelSchema());
      schemas.push_back(levels.back());
    }
    ADObject zone = object_helper_testing::makeObject("CN=z1," + ZONES, "99999999999999999999999999999999");
    target.setChain(schemas, zone, hierarchical);
    return levels;
  }
  // Alice extended through the chain.
  ADObject extendAlice() {
    // Starts from a new user on each call, so nothing extended in an earlier case of a loop is
    // left on him.
    ADObject user = makeUser(ALICE);
    int ops = 0;
    zones()->extendObject(user, nullptr, &ops);
    return user;
  }
  bool logged(const std::string& text) { return count(text) > 0; }
  std::string joined() { return log_testing::joined(lines()); }
  // Counts messages, not occurrences: a message that contains the text twice adds one.
  int count(const std::string& text) {
    int n = 0;
    for (const std::string& m : messagesOf(LOGGER))
      if (m.find(text) != std::string::npos) ++n;
    return n;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  std::unique_ptr<schema_stub_testing::ChainZones> m_chain;
  // Not owned. A test that points it at a local hierarchy must set it back to null before that
  // object dies, because TearDown calls clear() through it.
  ZoneHierarchy* m_zones = nullptr;
  // Every user holds a visible role with the login rights, so the zone's
  // visibility check after an extension lets him pass.
  object_helper_testing::StandInRoles m_roles{m_env};
};

// ---- depth 1

TEST_F(ZoneHierTest, DepthOneDefaultsOnceAndOtherDepthsFollowTheChain) {
  // With nothing loaded, asking for depth 2 throws instead of building a default, and it leaves no
  // schema behind: the depth is still -1 afterwards.
  EXPECT_THROW(zones()->getSchema(2, nullptr), vorn::SystemException);
  try {
    zones()->getSchema(2, nullptr);
  } catch (const vorn::SystemException& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot load parent zones"), std::string::npos) << e.what();
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_EQ(-1, zones()->getSchemaDepth(nullptr));

  // The second request must return the same pointer, and the default's log line must appear once
  // although depth 1 is asked for twice. Depth 0 stays null, and depth 2 still throws once the
  // default exists.
  vorn::ExtSchema* first = zones()->getSchema(1, nullptr);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(vorn::SCHEMA_ZAV_GENERIC, first->getSchemaName());
  EXPECT_EQ(first, zones()->getSchema(1, nullptr));
  EXPECT_EQ(nullptr, zones()->getSchema(0, nullptr));
  EXPECT_EQ(1, zones()->getSchemaDepth(nullptr));
  EXPECT_EQ(1, zones()->getSchemaDepth(first));
  EXPECT_EQ(1, count("No pre-existing zone or schema info.  Default to ZAV_GENERIC.")) << joined();
  EXPECT_THROW(zones()->getSchema(2, nullptr), vorn::SystemException);
}

// ---- clear keeps handed-out schemas alive

TEST_F(ZoneHierTest, ClearedSchemasStayUsableOnOtherThreads) {
  // Switched on before the schema is handed out, so that clear() runs with the process marked as
  // threaded. TearDown switches it off.
  Thread::setThreadsActive(true);
  vorn::ExtSchema* kept = zones()->getSchema(1, nullptr);
  ASSERT_NE(nullptr, kept);
  zones()->clear();
  // The hierarchy has forgotten the schema, hence depth -1, while the pointer taken before still
  // has to answer.
  EXPECT_EQ(-1, zones()->getSchemaDepth(nullptr));
  // Freed, this would be a use after free under the address sanitizer.
  EXPECT_EQ(vorn::SCHEMA_ZAV_GENERIC, kept->getSchemaName());

  std::atomic<bool> stop{false};
  std::atomic<int> lookups{0};
  // Each lookup meets either a schema that is still in place or an emptied hierarchy that has to
  // build the default again. It reads the name at once, while the main thread may be clearing.
  std::thread reader([&] {
    while (!stop.load()) {
      vorn::ExtSchema* s = zones()->getSchema(1, nullptr);
      if (s != nullptr && !s->getSchemaName().empty()) ++lookups;
    }
  });
  // Runs at least 200 times and goes on until the reader has made 50 lookups. With a fixed count
  // alone, the loop could end before the reader thread was scheduled, and the two would never
  // overlap.
  for (int i = 0; i < 200 || lookups.load() < 50; ++i) zones()->clear();
  stop.store(true);
  reader.join();
  EXPECT_GE(lookups.load(), 50);
}

// ---- extension through the levels

TEST_F(ZoneHierTest, ExtensionAtDepthTwoOnly) {
  // Levels 0 and 1 hold nothing for alice, so the search must pass both to reach depth 2. The USN
  // is stored under a key that ends in the extension's GUID, and level 0 is fetched just once.
  std::vector<LevelSchema*> levels = chain(3, true);
  levels[2]->addExtension(ALICE, "CN=alice,CN=Users,CN=z3," + ZONES, EXT2, fullProfile("1001", "alice"), "4711");
  ADObject user = extendAlice();
  EXPECT_EQ("2", user.getString(VORN_OBJ_DEPTH, ""));
  EXPECT_EQ("1001", user.getString(VORN_UID, ""));
  EXPECT_EQ(std::list<std::string>{EXT2}, user[VORN_OBJ_EXTENDED].getValues());
  EXPECT_EQ("4711", user.getString(VORN_EXTOBJ_USN + EXT2, ""));
  EXPECT_EQ("1", user.getString(VORN_EXT_APPLIED, ""));
  EXPECT_EQ(1, levels[0]->fetches);
}

// Level 1 gives only uid 1001, level 2 a full profile with uid 2002. The nearer uid wins, the
// missing shell is filled from level 2, and the recorded depth is 1, that of the nearest
// extension.
TEST_F(ZoneHierTest, LevelsMergeNearestFirst) {
  std::vector<LevelSchema*> levels = chain(3, true);
  levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, {{VORN_UID, "1001"}}, "10");
  levels[2]->addExtension(ALICE, "CN=alice,CN=Users,CN=z2," + ZONES, EXT2, fullProfile("2002", "alice"), "20");
  ADObject user = extendAlice();
  EXPECT_EQ("1", user.getString(VORN_OBJ_DEPTH, ""));
  EXPECT_EQ("1001", user.getString(VORN_UID, ""));
  EXPECT_EQ("/bin/sh", user.getString(VORN_SHELL, ""));
  EXPECT_EQ((std::list<std::string>{EXT1, EXT2}), user[VORN_OBJ_EXTENDED].getValues());
}

// The group at level 0 shares only the name with alice's extension at level 1; its gid 77 matches
// nothing of hers. The name alone is enough for the user to lose the UNIX name.
TEST_F(ZoneHierTest, LowerLevelGroupOfTheSameNameRejectsTheUser) {
  std::vector<LevelSchema*> levels = chain(2, true);
  levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, fullProfile("1001", "alice"));
  levels[0]->addOther("CN=alice,CN=Groups,CN=cz," + ZONES, GROUP_EXT, {{VORN_UNIXNAME, "alice"}, {VORN_GID, "77"}});
  ADObject user = extendAlice();
  EXPECT_FALSE(user.attributeExists(VORN_UNIXNAME, true));
  EXPECT_TRUE(logged("Rejecting alice there is a uid or unixname conflict, with the extension object CN=alice,"
                     "CN=Groups,CN=cz," + ZONES + ", depth 0"))
      << joined();
}

// With skipped true, the lookup goes on to the next level after the error; with false, the error
// ends the whole extension.
struct LevelError {
  const char* name;
  std::function<void()> thrower;
  bool skipped;
};

TEST_F(ZoneHierTest, ErrorsAtOneLevel) {
  const LevelError cases[] = {
      {"server down", [] { VORN_THROW(LDAPException, -1, "down"); }, true},
      {"time-out", [] { VORN_THROW(LDAPException, -5, "slow"); }, true},
      {"connect error", [] { VORN_THROW(LDAPException, -11, "refused"); }, true},
      {"busy", [] { VORN_THROW(LDAPException, 51, "busy"); }, true},
      {"unavailable", [] { VORN_THROW(LDAPException, 52, "unavailable"); }, true},
      {"DNS", [] { VORN_THROW(vorn::DNSUnavailableException, 0, "DNS is down"); }, true},
      {"no such object", [] { VORN_THROW(LDAPException, 32, "gone"); }, false},
      {"other", [] { throw std::runtime_error("broken"); }, false},
  };
  for (const LevelError& c : cases) {
    SCOPED_TRACE(c.name);
    restart("");
    std::vector<LevelSchema*> levels = chain(2, true);
    // The failing level is 0 and the profile sits at level 1, so the user has a UNIX name only if
    // the lookup went on past the error.
    levels[0]->failure = c.thrower;
    levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, fullProfile("1001", "alice"));
    ADObject user = extendAlice();
    EXPECT_EQ(c.skipped, user.attributeExists(VORN_UNIXNAME, true));
    // Searched in the raw lines because the level word DIAG is part of the match. The two
    // fragments are tested separately since the error's own text stands between them and differs
    // by case.
    bool skippedLine = false;
    for (const std::string& l : lines())
      if (l.find("DIAG  base.zonehier Extension object cannot be found in zone level 0: ") != std::string::npos &&
          l.find(". Continue to look up ..... ") != std::string::npos)
        skippedLine = true;
    EXPECT_EQ(c.skipped, skippedLine) << log_testing::joined(lines());
    EXPECT_EQ(!c.skipped, logged("Failed to extend object for " + ALICE)) << joined();
    zones()->clear();
  }
}

// The name has 33 characters, one over the limit of 32. It is kept without the disallow key,
// rejected with it, and kept again when the override raises the limit to 40.
TEST_F(ZoneHierTest, LoginNameLimit) {
  const std::string name(33, 'n');
  struct Case {
    const char* keys;
    bool kept;
  } cases[] = {
      {"", true},
      {"kelvard.user.name.max.exceed.disallow: true\n", false},
      {"kelvard.user.name.max.exceed.disallow: true\nkelvard.user.name.max.override: 40\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    restart(c.keys);
    std::vector<LevelSchema*> levels = chain(2, true);
    levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, fullProfile("1001", name));
    ADObject user = extendAlice();
    EXPECT_EQ(c.kept, user.attributeExists(VORN_UNIXNAME, true));
    EXPECT_EQ(!c.kept, logged("Rejecting " + name + " name exceeded login name max 32")) << joined();
    zones()->clear();
  }
}

// The same gid value is replaced by the uid, 1001, in a hierarchical zone and left as it is in a
// classic one.
TEST_F(ZoneHierTest, PrivateGroupGidTakesTheUidInHierarchicalZonesOnly) {
  for (bool hierarchical : {true, false}) {
    SCOPED_TRACE(hierarchical);
    std::vector<LevelSchema*> levels = chain(2, hierarchical);
    std::vector<std::pair<std::string, std::string>> unix = fullProfile("1001", "alice");
    unix[1].second = "-2147483648";
    levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, unix);
    ADObject user = extendAlice();
    EXPECT_EQ(hierarchical ? "1001" : "-2147483648", user.getString(VORN_GID, ""));
    zones()->clear();
  }
}

// A hierarchy whose visibility check fails as a role cache that cannot be
// read does.
class FailingCheck : public ZoneHierarchy {
 public:
  using ZoneHierarchy::setChain;
  // Throws in place of the real check, which runs after the levels have been merged.
  bool isUserVisible(ADObject&, int*) override { throw std::runtime_error("role cache unreadable"); }
};

// The shell surviving proves that the extension had already been applied when the check threw.
// UNIX name, uid and gid are then taken away, so the user is left without a UNIX identity.
TEST_F(ZoneHierTest, FailedCheckAfterTheExtensionRemovesTheIdentity) {
  FailingCheck failing;
  m_zones = &failing;
  std::vector<LevelSchema*> levels = chainOf(failing, 2, true);
  levels[1]->addExtension(ALICE, "CN=alice,CN=Users,CN=z1," + ZONES, EXT1, fullProfile("1001", "alice"));
  ADObject user = extendAlice();
  EXPECT_FALSE(user.attributeExists(VORN_UNIXNAME, true));
  EXPECT_FALSE(user.attributeExists(VORN_UID, true));
  EXPECT_FALSE(user.attributeExists(VORN_GID, true));
  EXPECT_EQ("/bin/sh", user.getString(VORN_SHELL, ""));
  EXPECT_TRUE(logged("Failed to load extended data for " + ALICE + ": role cache unreadable")) << joined();
  // The hierarchy is a local object, so it is cleared and m_zones is reset here, before TearDown
  // could use it.
  failing.clear();
  m_zones = nullptr;
}

// The depth comes from the container in the DN. A user under CN=Users in z2 is at depth 2, while
// one under CN=LocalUsers in the same zone counts one level nearer, 2 - 1 = 1. A container of no
// level gives -1.
TEST_F(ZoneHierTest, ZoneDepthOfAnExtensionByItsContainer) {
  std::vector<LevelSchema*> levels = chain(3, true);
  levels[1]->zoneContainer = "CN=z1," + ZONES;
  levels[2]->zoneContainer = "CN=z2," + ZONES;
  struct Case {
    std::string dn;
    int depth;
  } cases[] = {
      {"CN=alice,CN=Users,CN=z2," + ZONES, 2},
      {"CN=g,CN=Groups,CN=z1," + ZONES, 1},
      {"CN=alice,CN=LocalUsers,CN=z2," + ZONES, 1},
      {"CN=alice,CN=Users,CN=elsewhere," + ZONES, -1},
  };
  for (const Case& c : cases) {
    ADObject ext = object_helper_testing::makeObject(c.dn, EXT1);
    EXPECT_EQ(c.depth, zones()->getZoneDepth(ext)) << c.dn;
  }
}

TEST_F(ZoneHierTest, InheritableZonePropertiesComeFromTheNearestAncestor) {
  ADObject zone = object_helper_testing::makeObject("CN=z1," + ZONES, EXT1);
  ADObject parent = object_helper_testing::makeObject("CN=a," + ZONES, EXT2);
  ADObject grand = object_helper_testing::makeObject("CN=b," + ZONES, GROUP_EXT);
  grand[VORN_ZONE_TENANT_ID] = "tenant-b";
  grand[VORN_ZONE_CLOUD_URL] = "https://b";
  parent[VORN_ZONE_CLOUD_URL] = "https://a";
  zones()->mergeInheritableZoneAttrs(parent, zone);
  zones()->mergeInheritableZoneAttrs(grand, zone);
  EXPECT_EQ("tenant-b", zone.getString(VORN_ZONE_TENANT_ID, ""));
  EXPECT_EQ("https://a", zone.getString(VORN_ZONE_CLOUD_URL, ""));
}

// Each kind of zone has its own key and default: on for hierarchical, off for classic. An unknown
// word such as "maybe" leaves the default in force, so it gives true in one and false in the
// other.
TEST_F(ZoneHierTest, MfaSwitchWords) {
  struct Case {
    bool hierarchical;
    const char* value;
    bool enabled;
  } cases[] = {
      {true, nullptr, true},  {true, "no", false},     {true, "0", false},   {true, "maybe", true},
      {true, "YES", true},    {false, nullptr, false}, {false, "yes", true}, {false, "1", true},
      {false, "maybe", false},
  };
  for (const Case& c : cases) {
    const std::string key = c.hierarchical ? "kelvard.mfa.enabled.override" : "kelvard.legacyzone.mfa.enabled";
    configure(c.value == nullptr ? std::string() : key + ": " + c.value + "\n");
    chain(2, c.hierarchical);
    EXPECT_EQ(c.enabled, zones()->isMfaEnabled()) << key << "=" << (c.value ? c.value : "(unset)");
  }
}

// ---- population

TEST_F(ZoneHierTest, PopulationWorksInHierarchicalZonesOnly) {
  // The list of each level is compared as a whole, so the two calls together must leave exactly
  // one entry per level in a hierarchical zone, and none in a classic one.
  for (bool hierarchical : {false, true}) {
    SCOPED_TRACE(hierarchical);
    std::vector<LevelSchema*> levels = chain(3, hierarchical);
    EXPECT_EQ(hierarchical ? 1 : 0, zones()->populateLocalAccounts(false));
    zones()->populateCache();
    for (LevelSchema* level : levels) {
      if (hierarchical) {
        EXPECT_EQ(std::vector<std::string>{"0 (keywords=altGuid:*)"}, level->populated);
      } else {
        EXPECT_TRUE(level->populated.empty());
      }
    }
    zones()->clear();
  }
}

}  // namespace
