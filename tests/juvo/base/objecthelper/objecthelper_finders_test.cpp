// The finders of the base helper through stand-ins of the agent, the
// caching binding and the zone hierarchy: a canonical name through the
// agent's binding of its domain (with negative entries and the
// disconnected case), a UNIX name or id through the name and id index,
// the object cache and the schemas of two zone depths, and the zone walk
// they share.
#include "juvo/base/include/objecthelper.h"

#include <sys/mount.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::isNullHandle;
using object_helper_testing::makeObject;
using object_helper_testing::StandInBinding;
using object_helper_testing::StandInSchema;
using object_helper_testing::StandInZones;
using vorn::ADObject;
using vorn::ObjectHelper;

typedef std::vector<std::pair<std::string, std::string>> Attributes;

class ObjectHelperFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines("base.objecthelper"); }
  static bool logged(const std::string& line) { return log_testing::contains(lines(), line); }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
};

// ---- canonical names

TEST_F(ObjectHelperFinderTest, NamesThatAreNotCanonicalFindNothing) {
  struct Case {
    const char* name;
    const char* line;  // the DEBUG message; null: none
  };
  const Case cases[] = {
      {"bob.example.com", "DEBUG 'bob.example.com' is not a canonical name"},
      {"/example.com/Users/bob", "DEBUG '/example.com/Users/bob' is not a canonical name"},
      {"example/Users/bob", "DEBUG 'example/Users/bob' is not a canonical name"},
      {"Users/bob.smith", "DEBUG 'Users/bob.smith' is not a canonical name (2)"},
      // A canonical name; without an agent nothing is asked and nothing found.
      {"example.com/Users/bob", nullptr},
  };
  for (const Case& c : cases) {
    int ops = 7;
    ADObject found = ObjectHelper::findByCanonicalName(c.name, AD_USER_CATEGORY, &ops, nullptr);
    EXPECT_TRUE(found.isNull()) << c.name;
    if (c.line != nullptr) {
      EXPECT_TRUE(logged(c.line)) << c.name << "\n" << log_testing::joined(lines());
    }
  }
  for (const std::string& line : lines())
    EXPECT_EQ(std::string::npos, line.find("'example.com/Users/bob' is not")) << line;
}

// The directory of "example.com" (the joined domain) with bob in Users, and
// of "child.example.com" without anyone.
class ObjectHelperCanonicalTest : public ObjectHelperFinderTest {
 protected:
  void SetUp() override {
    ObjectHelperFinderTest::SetUp();
    if (IsSkipped()) return;
    m_joined.entries = {"DC=example,DC=com"};
    m_joined.searchResults = {makeObject(kBobDN)};
    m_joined.cached[kBobDN] = m_bob;
    m_child.entries = {"DC=child,DC=example,DC=com"};
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.setBinding("EXAMPLE.COM", &m_joined);
    m_agent.setBinding("CHILD.EXAMPLE.COM", &m_child);
  }

  static constexpr const char* kBobDN = "CN=bob,CN=Users,DC=example,DC=com";
  ADObject m_bob = makeObject(kBobDN, {{"sAMAccountName", "bob"}});
  StandInBinding m_joined, m_child;
  standin_agent::StandInAgent m_agent;
};

TEST_F(ObjectHelperCanonicalTest, FoundThroughTheBindingOfItsDomain) {
  const char* attrs[] = {"cn", nullptr};
  int ops = 0x3;
  ADObject found = ObjectHelper::findByCanonicalName("example.com/Users/bob", AD_USER_CATEGORY, &ops, attrs);
  EXPECT_TRUE(found == m_bob);
  ASSERT_EQ(1u, m_joined.fetches.size());
  EXPECT_EQ(kBobDN, m_joined.fetches[0].dn);
  EXPECT_EQ("(objectclass=*)", m_joined.fetches[0].filter);
  EXPECT_EQ(attrs, m_joined.fetches[0].attributes);
  EXPECT_EQ(&ops, m_joined.fetches[0].cacheOps);
  EXPECT_TRUE(m_joined.negatives.empty());
}

TEST_F(ObjectHelperCanonicalTest, MissesAndTheirNegativeEntries) {
  struct Case {
    const char* what;
    int cacheOps;
    bool dnsDown;      // the DN resolution meets a server-down error
    bool negative;     // a negative entry is stored and answered
  };
  const Case cases[] = {
      {"miss with 0x1 and 0x2", 0x3, false, true},
      {"miss with 0x1", 0x1, false, false},
      {"miss with 0x2", 0x2, false, false},
      {"server down", 0x3, true, false},
  };
  const std::string name = "child.example.com/Users/nobody";
  for (const Case& c : cases) {
    m_child.dnsDown = c.dnsDown;
    m_joined.negatives.clear();
    m_child.fetches.clear();
    int ops = c.cacheOps;
    ADObject found = ObjectHelper::findByCanonicalName(name, AD_USER_CATEGORY, &ops, nullptr);
    EXPECT_TRUE(m_child.fetches.empty()) << c.what;  // no DN, nothing fetched
    EXPECT_TRUE(m_child.negatives.empty()) << c.what;
    if (c.negative) {
      // Stored through the binding of the joined domain.
      EXPECT_EQ(std::vector<std::string>{"Person canonicalName=" + name}, m_joined.negatives) << c.what;
      EXPECT_TRUE(found.isNegative()) << c.what;
    } else {
      EXPECT_TRUE(m_joined.negatives.empty()) << c.what;
      EXPECT_TRUE(found.isNull()) << c.what;
    }
  }
  EXPECT_TRUE(logged("DEBUG Can't find object '" + name + "'")) << log_testing::joined(lines());
}

TEST_F(ObjectHelperCanonicalTest, AnUnknownDomainPassesTheAgentsError) {
  int ops = 0x3;
  EXPECT_TRUE(vorn_test::throwsWith<VORNException>(
      [&] { ObjectHelper::findByCanonicalName("other.example.com/Users/x", AD_USER_CATEGORY, &ops, nullptr); },
      "No such domain: other.example.com", KRB5_REALM_UNKNOWN));
}

// ---- UNIX names and ids over two zone depths

const char* const kThrows = "throws";

// A user helper of the base with its own name and id index: "bob" and 1000
// point at kGuid when indexed.
class PersonHelper : public ObjectHelper, public vorn::IDLookUp {
 public:
  PersonHelper() : ObjectHelper(AD_USER_CATEGORY) {}
  vorn::IDLookUp* getIDLookUp() override { return this; }
  vorn::Guid lookupID(uint32_t id) override { return indexed && id == 1000 ? guid : vorn::Guid(); }
  vorn::Guid indexOf(const std::string& name) override { return indexed && name == "bob" ? guid : vorn::Guid(); }

  bool indexed = false;
  const vorn::Guid guid = guidOf(0x11);
};

struct UnixCase {
  const char* what;
  bool byId;              // findByUnixID (1000), else findByUnixName ("bob")
  const char* cachedName; // "_UnixName" of the indexed copy; null: not indexed
  bool fresh;             // any lookup finds that copy, not only a disconnected one
  int depth0Fails;        // LDAP code the depth-0 search raises; 0: none
  Attributes depth0, depth1;  // the zone object of each depth; empty: none
  int cacheOps;
  const char* found;      // DN of the answer; "" none; kThrows
  const char* line;       // a DEBUG line; null: none asked
};

const char* const kD0 = "CN=bob,CN=Users,CN=zone0";
const char* const kD1 = "CN=bob,CN=Users,CN=zone1";
const char* const kCached = "CN=bob,CN=Users,DC=example,DC=com";
const std::string kGuidHex = "11111111111111111111111111111111";

const UnixCase kUnixCases[] = {
    {"renamed at depth 0, found at depth 1", false, nullptr, true, 0,
     {{AD_DN, kD0}, {VORN_UNIXNAME, "bobby"}}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0, kD1,
     "DEBUG Unix name bob was changed to bobby, therefore reject Person"},
    {"renamed by its override", false, nullptr, true, 0,
     {{AD_DN, kD0}, {VORN_UNIXNAME, "robert"}, {VORN_UNIXNAME_OVR, "TRUE"}, {VORN_OVRD_NAME, "bob"}},
     {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0, kD0,
     "DEBUG Unix Person name bob was changed to robert, matches override bob, do not reject"},
    {"indexed copy of another letter case", false, "Bob", true, 0, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0x1,
     kD1, nullptr},
    {"indexed copy", false, "bob", true, 0, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0x1, kCached, nullptr},
    {"index not asked without 0x1", false, "bob", true, 0, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0x2, kD1,
     nullptr},
    {"name: server down, the cached copy", false, "bob", false, -1, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}}, 0x1,
     kCached, "DEBUG Disconnected, return the object 'bob' <GUID=11111111111111111111111111111111> in cache"},
    {"name: server down, no cached copy", false, nullptr, false, -1, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}},
     0x1, kThrows, nullptr},
    {"name: other error skips the depth", false, nullptr, false, 32, {}, {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}},
     0x1, kD1, nullptr},
    {"uid changed at depth 0, found at depth 1", true, nullptr, true, 0,
     {{AD_DN, kD0}, {VORN_UNIXNAME, "bob"}, {VORN_UID, "1001"}},
     {{AD_DN, kD1}, {VORN_UNIXNAME, "bob"}, {VORN_UID, "1000"}}, 0, kD1,
     "DEBUG bob's UID/GID 1000 was changed to 1001, therefore reject Person"},
    {"id: indexed copy whatever its name", true, "Bob", true, 0, {}, {{AD_DN, kD1}, {VORN_UID, "1000"}}, 0x1,
     kCached, nullptr},
    {"id: server down, the cached copy", true, "bob", false, 52, {}, {{AD_DN, kD1}, {VORN_UID, "1000"}}, 0x1,
     kCached, "DEBUG Disconnected, return the object '1000' <GUID=11111111111111111111111111111111> in cache"},
    {"id: server down, cached copy not asked without 0x1", true, "bob", false, -1, {},
     {{AD_DN, kD1}, {VORN_UID, "1000"}}, 0, kThrows, nullptr},
    {"id: other error skips the depth", true, nullptr, false, 49, {}, {{AD_DN, kD1}, {VORN_UID, "1000"}}, 0x1, kD1,
     nullptr},
};

TEST_F(ObjectHelperFinderTest, UnixNamesAndIdsOverTheZoneDepths) {
  for (const UnixCase& c : kUnixCases) {
    StandInSchema depth0, depth1;
    StandInZones zones(m_env, {&depth0, &depth1});
    standin_agent::StandInAgent agent;
    object_helper_testing::standInForHelpers(agent, m_env);
    PersonHelper helper;
    if (c.cachedName != nullptr) {
      helper.indexed = true;
      ADObject copy = makeObject(kCached, {{VORN_UNIXNAME, c.cachedName}, {VORN_UID, "1000"}});
      (c.fresh ? agent.object(kGuidHex) : agent.cachedCopy(kGuidHex)) = copy;
    }
    depth0.failWith = c.depth0Fails;
    if (!c.depth0.empty()) depth0.byName["bob"] = depth0.byId[1000] = makeObject("", c.depth0);
    if (!c.depth1.empty()) depth1.byName["bob"] = depth1.byId[1000] = makeObject("", c.depth1);

    int ops = c.cacheOps;
    ADObject found = object_helper_testing::noObject();
    bool threw = false;
    try {
      found = c.byId ? helper.findByUnixID(1000, &ops) : helper.findByUnixName("bob", &ops);
    } catch (const LDAPException& e) {
      threw = true;
      EXPECT_EQ(c.depth0Fails, e.rc()) << c.what;
    }
    if (c.found == kThrows) {
      EXPECT_TRUE(threw) << c.what;
    } else if (*c.found == '\0') {
      EXPECT_TRUE(found.isNull()) << c.what;
    } else {
      ASSERT_FALSE(found.isNull()) << c.what;
      EXPECT_EQ(c.found, found.getString(AD_DN, "")) << c.what;
    }
    if (!depth0.asked.empty()) {
      EXPECT_EQ(c.byId ? "id 1000 Person" : "name bob Person", depth0.asked[0]) << c.what;
    }
    if (c.line != nullptr) {
      EXPECT_TRUE(logged(c.line)) << c.what << "\n" << log_testing::joined(lines());
    }
    // The index is asked with the caller's flags, the disconnected fallback
    // with 0x51.
    for (const std::string& f : agent.guidFinds())
      EXPECT_TRUE(f == kGuidHex + " 0x" + std::to_string(c.cacheOps) || f == kGuidHex + " 0x51")
          << c.what << ": " << f;
  }
  EXPECT_TRUE(logged("TRACE findByUnixName: name=bob category=Person, cacheOps=0x1"));
  EXPECT_TRUE(logged("TRACE findByUnixID: uid=1000 category=Person cacheOps=0x0"));
}

TEST_F(ObjectHelperFinderTest, ExtensionObjectOfTheJoinedZone) {
  StandInSchema computerZone, joined;
  joined.extension = makeObject("CN=bob,CN=Users,CN=zone1");
  StandInZones zones(m_env, {&computerZone, &joined});
  ADObject user = makeObject(kCached);
  ADObject extension = ObjectHelper::getInstance()->getVORNData(user, nullptr);
  EXPECT_TRUE(extension == joined.extension);
  EXPECT_EQ(7, joined.extensionOps);
  EXPECT_EQ(-1, computerZone.extensionOps);
  joined.extension = object_helper_testing::noObject();
  EXPECT_TRUE(ObjectHelper::getInstance()->getVORNData(user, nullptr).isNull());
  EXPECT_TRUE(logged(std::string("DEBUG ") + kCached + " has extended object CN=bob,CN=Users,CN=zone1 in forest."));
  EXPECT_TRUE(logged(std::string("DEBUG ") + kCached + " has extended object NONE in forest."));
}

TEST(ObjectHelperFinders, AHelperWithoutIdIndexFindsNoId) {
  StandInSchema depth0;
  depth0.byId[1000] = makeObject(kD0, {{VORN_UID, "1000"}});
  env_testing::TestEnv env;
  StandInZones zones(env, {&depth0});
  int ops = 0;
  EXPECT_TRUE(ObjectHelper::getInstance()->findByUnixID(1000, &ops).isNull());
  EXPECT_TRUE(depth0.asked.empty());
}

// ---- the zone walk of the finders

// Opens the walk to the test.
class ZoneWalker : public ObjectHelper {
 public:
  using ObjectHelper::walkZones;
};

TEST(ObjectHelperFinders, TheZoneWalkAsksTheDepthsInOrder) {
  StandInSchema depth1, depth2;
  // Depth 0 has no schema; depth 3 and beyond cannot be had.
  env_testing::TestEnv env;
  StandInZones zones(env, {nullptr, &depth1, &depth2});
  const char* const kTrue = "true";
  const char* const kFalse = "false";
  struct Case {
    const char* what;
    int deepest;
    int takes;         // the depth whose schema take answers true for; 0: none
    int fails;         // the depth whose schema take throws for; 0: none
    int failed;        // -1: no failed; else its answer (0 false, 1 true)
    const char* ends;  // kTrue, kFalse or kThrows
    const char* asked; // the depths take was given, in order
    int failures;      // the calls of failed
  };
  const Case cases[] = {
      {"the first depth that takes ends the walk", 2, 1, 0, 1, kTrue, "1", 0},
      {"a depth without a schema is passed over", 2, 2, 0, 1, kTrue, "12", 0},
      {"no depth takes", 2, 0, 0, 1, kFalse, "12", 0},
      {"a failure goes on when failed says so", 2, 2, 1, 1, kTrue, "12", 1},
      {"a failure ends the walk when failed says so", 2, 2, 1, 0, kFalse, "1", 1},
      {"without failed a failure passes on", 2, 2, 1, -1, kThrows, "1", 0},
      {"a schema that cannot be had is a failure", 3, 0, 0, 1, kFalse, "12", 1},
      {"no depth at all", -1, 1, 0, 1, kFalse, "", 0},
  };
  for (const Case& c : cases) {
    std::string asked;
    int failures = 0;
    auto take = [&](vorn::ExtSchema* schema) {
      const int depth = schema == &depth1 ? 1 : schema == &depth2 ? 2 : 9;
      asked += std::to_string(depth);
      if (depth == c.fails) VORN_THROW(vorn::SystemException, 0, "depth %d fails", depth);
      return depth == c.takes;
    };
    std::function<bool(const VORNException&)> failed;
    if (c.failed >= 0)
      failed = [&](const VORNException&) {
        ++failures;
        return c.failed == 1;
      };
    const char* ends = kThrows;
    try {
      ends = ZoneWalker::walkZones(&zones, c.deepest, take, failed) ? kTrue : kFalse;
    } catch (const vorn::SystemException&) {
    }
    EXPECT_STREQ(c.ends, ends) << c.what;
    EXPECT_EQ(c.asked, asked) << c.what;
    EXPECT_EQ(c.failures, failures) << c.what;
  }
}

}  // namespace
