// The zone hierarchy's user answers without a domain controller: a stand-in
// zone hierarchy (classic or hierarchical, with zone objects whose keyword
// values define profile variables), a stand-in role cache, a stand-in agent
// whose connected binding makes group memberships expire, the real user
// helper and a real "bg-SECOND" time queue. Covered: the classic-zone
// access with the MFA bits, the cached answer and its strict times, the
// hierarchical access from the role cache (shell off, bulk loads, the own
// computer account, stale groups and the background task, a failing role
// cache that leaves nothing granted), the batch fetch filter, and the
// expansion of profile variables and user attribute references.
#include "juvo/base/include/zonehier.h"

#include <time.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/runqueue.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/queue_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::makeObject;
using object_helper_testing::noObject;
using vorn::ADObject;

// The logger whose lines logged() and countLogged() compare, each line given as "LEVEL message".
const char* const USER_LOG = "base.zonehier.user";
const char* const ALICE_DN = "CN=alice,CN=Users,DC=samdom,DC=test";
const char* const ALICE_GUID = "0123456789abcdef0123456789abcdef";

// A missing attribute reads as "<absent>", so an expectation can tell it from one that is present
// but empty. The object comes in as its own handle, so callers can pass temporaries.
std::string valueOf(ADObject o, const std::string& name) {
  return o.attributeExists(name, true) ? o.getString(name, "") : std::string("<absent>");
}

// alice as the zone extension leaves her, read from the directory 60 s ago.
ADObject alice(std::vector<std::pair<std::string, std::string>> attributes = {}) {
  ADObject o = makeObject(ALICE_DN, ALICE_GUID, 60);
  o[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  o[AD_USERNAME] = "alice";
  o[VORN_UNIXNAME] = "alice";
  // The caller's attributes are written last, so they can also replace one of the defaults set
  // above.
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

using TestRoles = object_helper_testing::StandInRoles;
using TestGroups = object_helper_testing::StandInGroups;

// A caching binding that records the filters of its searches and finds
// `found` users.
class SearchBinding : public object_helper_testing::StandInBinding {
 public:
  using StandInBinding::search;
  // Gets one entry per search, so an empty vector proves that no search was sent and a vector of
  // one proves that a batch was not split.
  std::vector<std::string> filters;
  std::vector<std::string> bases;
  size_t found = 0;
  // Answers without looking at the filter: the list holds `found` copies of alice whatever was
  // asked, so a test must set `found` itself to the number of users it expects back. The using
  // declaration above keeps the base's other overloads of search callable, which this override
  // would hide.
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char**, int, int, int*, bool,
                            bool) override {
    filters.push_back(filter);
    bases.push_back(base);
    vorn::ADObjectList list;
    for (size_t i = 0; i < found; ++i) list.insert(list.end(), alice());
    return list;
  }
};

// The zones keep plain pointers to the two schemas, which is why the schemas are declared before
// m_zones: members are destroyed in reverse order, so the schemas outlive the object that points
// at them.
class ZoneUserTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    // A skip or a fatal failure in the base's SetUp returns from that function alone, so this one
    // has to stop by itself before it builds on an environment that is not there.
    if (IsSkipped() || HasFatalFailure()) return;
    // The position in this list is the zone depth: the computer zone is depth 0 and is searched
    // first, the joined zone is depth 1. The profile variable tests rely on this order.
    m_zones.schemas = {&m_computerZone, &m_joinedZone};
    m_computerZone.zoneObject = makeObject("CN=host:zone,CN=Computers,CN=z1,CN=Zones,DC=samdom,DC=test");
    m_joinedZone.zoneObject = makeObject("CN=z1,CN=Zones,DC=samdom,DC=test");
  }
  // These flags belong to the thread, not to the fixture, so a value left set would change the
  // answers of the next test run in the same process.
  void TearDown() override {
    vorn::ThreadState::instance()->samShortCircuit = 0;
    vorn::ThreadState::instance()->refreshGroupsNow = 0;
    HelperTest::TearDown();
  }

  // An agent whose connected caching binding lets memberships expire.
  void connectAgent() {
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.setStarted(true);
    m_agent.setDCBinding(&m_binding);
  }
  vorn::ZoneHierarchy& zones() { return m_zones; }
  static bool logged(const std::string& line) { return hasLine(USER_LOG, line); }
  // Counts whole-line matches, for tests where a line must come an exact number of times; logged()
  // is already satisfied by one.
  static size_t countLogged(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines(USER_LOG)) n += l == line ? 1 : 0;
    return n;
  }

  object_helper_testing::StandInSchema m_computerZone;
  object_helper_testing::StandInSchema m_joinedZone;
  object_helper_testing::StandInZones m_zones{m_env};
  standin_agent::StandInAgent m_agent;
  SearchBinding m_binding;
};

// ---- access in a classic zone

TEST_F(ZoneUserTest, ClassicZoneRightsComeFromTheShellAndTheMfaLists) {
  struct Case {
    const char* what;
    std::string shell;  // "" absent
    std::string keys;
    int rights;
    bool allowed;
  };
  const std::string bothLists =
      "kelvard.legacyzone.mfa.required.users: *\nkelvard.legacyzone.mfa.rescue.users: *\n";
  // The expected rights add up from three parts. The shell flag alone gives 3, the required list
  // adds 512 once MFA is enabled (3 + 512 = 515), and the rescue list adds 64 more (515 + 64 =
  // 579). With MFA off the lists change nothing, and without a shell flag of "TRUE" in either case
  // the result is 0 whatever the lists say.
  const Case cases[] = {
      {"shell on, both lists, MFA on", "TRUE", bothLists + "kelvard.legacyzone.mfa.enabled: true\n", 579, true},
      {"shell on, both lists, MFA off", "TRUE", bothLists, 3, true},
      {"shell on in lower case, required only, MFA on", "true",
       "kelvard.legacyzone.mfa.required.users: *\nkelvard.legacyzone.mfa.enabled: true\n", 515, true},
      {"shell off", "FALSE", bothLists + "kelvard.legacyzone.mfa.enabled: true\n", 0, false},
      {"no shell flag", "", bothLists + "kelvard.legacyzone.mfa.enabled: true\n", 0, false},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    // A new object for each case, so that no rights or acquired time from the case before can be
    // taken for a cached answer.
    ADObject u = alice();
    // An empty string in the table means the attribute is left off, which in a classic zone counts
    // as shell off. A hierarchical zone treats the missing flag the other way round.
    if (!c.shell.empty()) u[VORN_SHELL_ENABLED] = c.shell;
    const time_t before = ::time(nullptr);
    // A nonzero value that is easy to find again: the log line checked after the loop must show it
    // as cacheOps=0x7.
    int ops = 7;
    EXPECT_EQ(c.allowed, zones().checkUserAllowedLogin(u, &ops)) << c.what;
    EXPECT_EQ(std::to_string(c.rights), valueOf(u, VORN_SYSRIGHTS)) << c.what;
    EXPECT_EQ("1", valueOf(u, VORN_ZONE_VISIBLE)) << c.what;
    // The stamp is checked for the refused cases too: a classic zone records the time of a
    // refusal, while the shell-off case of a hierarchical zone leaves no stamp. The start time is
    // in whole seconds, so an equal value passes.
    EXPECT_GE(u.getInt64(VORN_SYSRIGHTS_ACQUIRED, Int64(0)).value(), before) << c.what;
  }
  EXPECT_TRUE(logged("DEBUG User alice requires MFA"));
  EXPECT_TRUE(logged("DEBUG User alice is MFA rescue user"));
  EXPECT_TRUE(logged("DEBUG getUserAccess: user=" + std::string(ALICE_DN) + " cacheOps=0x7"));
}

TEST_F(ZoneUserTest, ACachedAnswerStandsOnlyWhileItIsStrictlyNewer) {
  struct Case {
    const char* what;
    long rightsAfterRead;   // "_SysRightsAcquired" - the object's acquired time
    long groupsBeforeRights;  // "_SysRightsAcquired" - "_MembershipAcquired"
    bool cached;
  };
  // With the object read at time T, the first case has rights from T+10 and groups from T+5, so
  // the cached answer is newer than both and stands. The second has rights from T itself, the
  // third has rights and groups both from T+10, and the fourth has rights from T-10. A tie with
  // either time is enough to compute the rights again.
  const Case cases[] = {
      {"newer than the read and the groups", 10, 5, true},
      {"equal to the object's read", 0, 5, false},
      {"groups acquired at the same time", 10, 0, false},
      {"older than the read", -10, 5, false},
  };
  for (const Case& c : cases) {
    // The stored 5 is a value the computation would not give here: a classic zone with the shell
    // on and no MFA settings yields 3. The result therefore shows which path was taken.
    ADObject u = alice({{VORN_SHELL_ENABLED, "TRUE"}, {VORN_SYSRIGHTS, "5"}, {VORN_ZONE_VISIBLE, "1"}});
    // alice was read 60 s ago, so even the latest time in the table, 10 s after the read, still
    // lies 50 s in the past.
    const long rightsAt = static_cast<long>(u.getAcquired()) + c.rightsAfterRead;
    u[VORN_SYSRIGHTS_ACQUIRED] = rightsAt;
    u[VORN_MEMBERSHIP_ACQUIRED] = rightsAt - c.groupsBeforeRights;
    zones().getUserAccess(u, nullptr);
    EXPECT_EQ(c.cached ? "5" : "3", valueOf(u, VORN_SYSRIGHTS)) << c.what;
  }
  EXPECT_TRUE(logged("DEBUG Cached Sysrights for user still up-to-date: isUserAllowedLogin alice 5(zone visible:1)"));
}

// ---- access in hierarchical zones

TEST_F(ZoneUserTest, HierarchicalRightsComeFromTheRoleCache) {
  m_zones.hierarchical = true;
  struct Case {
    const char* what;
    std::string shell;
    bool answers;
    bool visible;
    std::string rights;
    std::string zoneVisible;
    bool stamped;
    int asked;
  };
  const Case cases[] = {
      {"no shell flag counts as on", "", true, true, "7", "1", true, 1},
      {"a hidden role", "TRUE", true, false, "7", "2", true, 1},
      {"no assignment", "TRUE", false, true, "0", "2", true, 1},
      {"shell off", "FALSE", true, true, "0", "1", false, 0},
  };
  for (const Case& c : cases) {
    // Made anew for each case so that its count of questions starts at zero.
    TestRoles roles(m_env);
    roles.answers = c.answers;
    roles.visible = c.visible;
    ADObject u = alice();
    if (!c.shell.empty()) u[VORN_SHELL_ENABLED] = c.shell;
    zones().getUserAccess(u, nullptr);
    EXPECT_EQ(c.rights, valueOf(u, VORN_SYSRIGHTS)) << c.what;
    EXPECT_EQ(c.zoneVisible, valueOf(u, VORN_ZONE_VISIBLE)) << c.what;
    EXPECT_EQ(c.stamped, u.attributeExists(VORN_SYSRIGHTS_ACQUIRED, true)) << c.what;
    EXPECT_EQ(c.asked, roles.asked) << c.what;
    // The attribute is checked just where the role cache was asked. "FALSE" marks an answer that
    // does not rest on outdated groups; the stale groups test below expects "TRUE".
    if (c.asked != 0) {
      EXPECT_EQ("FALSE", valueOf(u, VORN_SYSRIGHTS_FROM_USERGROUPS)) << c.what;
    }
  }
  EXPECT_TRUE(logged("TRACE Login was disabled via pamalice "));
  EXPECT_TRUE(logged("DEBUG isUserAllowedLogin alice 7(visible:1)"));
}

TEST_F(ZoneUserTest, ABulkLoadTakesEveryoneAndWritesNothing) {
  m_zones.hierarchical = true;
  TestRoles roles(m_env);
  vorn::ThreadState::instance()->samShortCircuit = 1;
  // The stored "2" says hidden, so the true result below cannot come from the attribute.
  ADObject u = alice({{VORN_ZONE_VISIBLE, "2"}});
  EXPECT_TRUE(zones().vorn::ZoneHierarchy::isUserVisible(u, nullptr));
  EXPECT_EQ("2", valueOf(u, VORN_ZONE_VISIBLE));
  EXPECT_EQ("<absent>", valueOf(u, VORN_SYSRIGHTS));
  EXPECT_EQ(0, roles.asked);
  // The access itself, asked on such a thread, lets the reader answer from
  // what it remembers and stamps the answer.
  roles.answers = false;
  zones().getUserAccess(u, nullptr);
  EXPECT_TRUE(roles.lastRemembered);
  EXPECT_EQ("0", valueOf(u, VORN_SYSRIGHTS));
  EXPECT_EQ("2", valueOf(u, VORN_ZONE_VISIBLE));
  EXPECT_TRUE(u.attributeExists(VORN_SYSRIGHTS_ACQUIRED, true));
}

TEST_F(ZoneUserTest, TheHostsOwnComputerAccountIsVisibleWithoutTheRoleCache) {
  const std::string account = machineAccountName();
  m_zones.hierarchical = true;
  TestRoles roles(m_env);
  // The role cache would refuse, so a granted login shows that it was not consulted. The same
  // setting makes the other computer's refusal below come from the role cache.
  roles.answers = false;
  ADObject computer = makeObject("CN=host,CN=Computers,DC=samdom,DC=test", ALICE_GUID);
  computer[VORN_OBJECT_CATEGORY] = AD_COMPUTER_CATEGORY;
  // The account name is derived in lower case, such as "host1$". Storing it as "HOST1$" checks
  // that the comparison ignores case.
  computer[AD_USERNAME] = vorn::toUpper(account);
  EXPECT_TRUE(zones().checkUserAllowedLogin(computer, nullptr));
  EXPECT_EQ("3", valueOf(computer, VORN_SYSRIGHTS));
  EXPECT_TRUE(zones().vorn::ZoneHierarchy::isUserVisible(computer, nullptr));
  EXPECT_EQ(0, roles.asked);
  // Another computer goes to the role cache.
  ADObject other = makeObject("CN=other,CN=Computers,DC=samdom,DC=test", ALICE_GUID);
  other[VORN_OBJECT_CATEGORY] = AD_COMPUTER_CATEGORY;
  other[AD_USERNAME] = "other$";
  EXPECT_FALSE(zones().vorn::ZoneHierarchy::isUserVisible(other, nullptr));
  EXPECT_EQ(1, roles.asked);
}

TEST_F(ZoneUserTest, StaleGroupsAnswerNowAndPostOneRefreshPerCall) {
  m_zones.hierarchical = true;
  connectAgent();
  TestRoles roles(m_env);
  // The refresh is posted to the queue registered under this name. scheduleRefreshUserSysrights
  // returns false and posts nothing when there is none.
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  ADObject u = alice({{VORN_SYSRIGHTS_ACQUIRED, "1000"}});
  // About 28 hours old, which counts as expired while the agent is connected. Unlike in the next
  // test the membership does have an acquired time, so it can still serve for an immediate answer.
  u[VORN_MEMBERSHIP_ACQUIRED] = static_cast<long>(::time(nullptr) - 100000);
  zones().getUserAccess(u, nullptr);
  zones().getUserAccess(u, nullptr);
  EXPECT_EQ("7", valueOf(u, VORN_SYSRIGHTS));
  EXPECT_EQ("1", valueOf(u, VORN_ZONE_VISIBLE));
  EXPECT_EQ("TRUE", valueOf(u, VORN_SYSRIGHTS_FROM_USERGROUPS));
  // The old stamp is kept, because an answer from stale groups must not pass for a fresh one. That
  // is also why the second call takes the same path and posts a second task.
  EXPECT_EQ("1000", valueOf(u, VORN_SYSRIGHTS_ACQUIRED));
  EXPECT_TRUE(u.attributeExists("ScheduledRefresh", true));
  const std::string key = "RefreshUserSysrights: alice@SAMDOM.TEST (GUID:" + std::string(ALICE_GUID) + ") ";
  EXPECT_EQ(std::vector<std::string>({key, key}), queue.keys());
  EXPECT_EQ(2u, countLogged("DEBUG schedule update old sysrights 7 acquired 1000"));
  EXPECT_TRUE(logged("DEBUG schedule to refresh user's sysrights: alice@SAMDOM.TEST (GUID:" + std::string(ALICE_GUID) +
                     ")"));
}

// Never acquired and expired: the first pass finds no answer, the second
// fetches the groups; a fetch that acquires nothing ends the passes.
TEST_F(ZoneUserTest, AMembershipNeverAcquiredIsFetchedInTheSecondPass) {
  m_zones.hierarchical = true;
  connectAgent();
  TestRoles roles(m_env);
  roles.answers = false;
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  ADObject u = alice();
  zones().getUserAccess(u, nullptr);
  // Asked once before the groups are fetched and once after. A third question would mean that a
  // fetch without result does not end the passes.
  EXPECT_EQ(2, roles.asked);
  EXPECT_EQ("0", valueOf(u, VORN_SYSRIGHTS));
  EXPECT_EQ("2", valueOf(u, VORN_ZONE_VISIBLE));
  EXPECT_TRUE(u.attributeExists(VORN_SYSRIGHTS_ACQUIRED, true));
  // The fetch happened within the call itself, so no background refresh is left to post.
  EXPECT_TRUE(queue.keys().empty());
  EXPECT_TRUE(logged("DEBUG Group membership for user (alice) was not available to determine sysrights, fetch "
                     "them now!"));
  EXPECT_TRUE(logged("DIAG User (alice) group membership was not updated after fetchGroups, expiredGroup:true; "
                     "connection might not be healthy ! "));
}

TEST_F(ZoneUserTest, TheRefreshTaskIsKeyedByTheCacheEntry) {
  struct Case {
    const char* what;
    std::string altKey;
    std::string guid;
  };
  // An alternative key of 32 hex digits takes the place of the object's own GUID in the task's
  // key, so the task looks for the cache entry under that key.
  const Case cases[] = {
      {"own GUID", "", ALICE_GUID},
      {"32 hex digits", "fedcba9876543210fedcba9876543210", "fedcba9876543210fedcba9876543210"},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop. Its end takes the queue away again, which the check after
    // the loop depends on.
    queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
    ADObject u = alice();
    if (!c.altKey.empty()) u[VORN_ALT_KEY] = c.altKey;
    EXPECT_TRUE(zones().scheduleRefreshUserSysrights(u)) << c.what;
    ASSERT_EQ(1u, queue.queued().size()) << c.what;
    vorn::QueueAblePtr task = queue.queued()[0];
    EXPECT_EQ("RefreshUserSysrights: alice@SAMDOM.TEST (GUID:" + c.guid + ") ", task->getKey()) << c.what;
    EXPECT_EQ("bg-SECOND:" + task->getKey(), task->getId()) << c.what;
    // Not being open to deduplication is what lets two tasks with the same key stand in the queue
    // side by side, as the stale groups test expects.
    EXPECT_FALSE(task->isDeDupable()) << c.what;
  }
  // Without the queue nothing is posted.
  ADObject u = alice();
  EXPECT_FALSE(zones().scheduleRefreshUserSysrights(u));
  EXPECT_EQ("<absent>", valueOf(u, "ScheduledRefresh"));
}

TEST_F(ZoneUserTest, TheRefreshTaskRunsWithTheBackgroundFlagAndSkipsAnUncachedUser) {
  vorn::RefreshUserSysrights task("alice@SAMDOM.TEST", object_helper_testing::guidOf(ALICE_GUID));
  task.run();
  // run() is called directly on this thread, so a flag it left raised would show here. It has to
  // be lowered on the path that skips the user as well.
  EXPECT_EQ(0, vorn::ThreadState::instance()->refreshGroupsNow);
  EXPECT_TRUE(logged("DEBUG Can't find GUID " + std::string(ALICE_GUID) +
                     " in cache. Skipping user's sysrights update."));
  EXPECT_TRUE(logged("DEBUG Background sysrights and group members refresh finished"));
}

// A lookup that fails half-way must not leave an answer that lets the user
// in: the access attributes go, the error passes.
TEST_F(ZoneUserTest, AFailingRoleCacheLeavesNothingGranted) {
  m_zones.hierarchical = true;
  TestRoles roles(m_env);
  roles.raise = true;
  // Starts with rights that would let alice in. There is no acquired time, so they do not count as
  // a cached answer and the role cache is asked, which then throws.
  ADObject u = alice({{VORN_SYSRIGHTS, "7"}, {VORN_ZONE_VISIBLE, "1"}});
  EXPECT_THROW(zones().getUserAccess(u, nullptr), std::runtime_error);
  EXPECT_EQ("<absent>", valueOf(u, VORN_SYSRIGHTS));
  EXPECT_EQ("<absent>", valueOf(u, VORN_ZONE_VISIBLE));
  EXPECT_FALSE(zones().isUserAllowedLogin(u));
}

// ---- the batch fetch

TEST_F(ZoneUserTest, BatchFetchSendsOneSearchOfEscapedDistinguishedNames) {
  struct Case {
    std::vector<std::string> dns;
    std::string filter;  // "" no search
  };
  // The literals double each backslash: "\\(" is a backslash and a parenthesis. One name gives a
  // bare comparison, several are joined in "(|...)". The GUID and SID parts in front of an
  // extended name are cut off, and a backslash already in the name is escaped too, so y\,z is sent
  // as y\\,z. An empty list sends no search.
  const Case cases[] = {
      {{"CN=a(b),CN=Users,DC=samdom,DC=test"}, "(distinguishedName=CN=a\\(b\\),CN=Users,DC=samdom,DC=test)"},
      {{"<GUID=0123>;<SID=S-1-5>;CN=x*,DC=samdom,DC=test", "CN=y\\,z,DC=samdom,DC=test"},
       "(|(distinguishedName=CN=x\\*,DC=samdom,DC=test)(distinguishedName=CN=y\\\\,z,DC=samdom,DC=test))"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SearchBinding binding;
    binding.found = c.dns.size();
    int ops = 3;
    vorn::ADObjectList users = zones().batchFetchUsers(&binding, c.dns, &ops);
    EXPECT_EQ(c.dns.size(), users.size());
    if (c.filter.empty()) {
      EXPECT_TRUE(binding.filters.empty());
    } else {
      EXPECT_EQ(std::vector<std::string>({c.filter}), binding.filters);
      EXPECT_EQ(std::vector<std::string>({""}), binding.bases);
    }
  }
  EXPECT_TRUE(logged("DEBUG 2 users found"));
  EXPECT_TRUE(logged("DEBUG 0 users found"));
}

// ---- profile variables

TEST_F(ZoneUserTest, ProfileVariablesAndAttributeReferences) {
  m_zones.hierarchical = true;
  // A zone defines a variable by a keyword of the form %name:value. site is defined at both depths
  // so that the nearer zone must win; team exists in the joined zone alone, so the search has to
  // go on to depth 1.
  m_computerZone.zoneObject["keywords"] += "%site:computer-zone";
  m_joinedZone.zoneObject["keywords"] += "%site:joined-zone";
  m_joinedZone.zoneObject["keywords"] += "%team:ops";
  m_joinedZone.zoneObject["keywords"] += "%loop:%{user}";
  TestGroups groups(m_env);
  ADObject staff;
  staff[VORN_UNIXNAME] = "staff";
  groups.byGid[5000] = staff;
  std::string err;
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", "root:x:0:\nlocalg:x:5001:\n", &err)) << err;
  struct Case {
    const char* text;
    std::string keys;
    std::string gid;
    std::string expected;
  };
  // A value is looked for in order: nss.runtime.var, then the built-in names and the zones, then
  // nss.runtime.defaultvalue. So "conf" beats the computer zone, while "ops" beats "dflt". A gid
  // of 2147483648 or -2147483648, the same 32 bits read unsigned or signed, gives the user's own
  // name as group. Inserted text is not expanded again, so loop yields "%{user}". A missing user
  // attribute becomes empty, and an unclosed reference stays as written after the ones before it
  // are expanded.
  const Case cases[] = {
      {"/home/%{user}", "", "5000", "/home/alice"},
      {"/home/%{user}", "nss.runtime.var.User: boss\n", "5000", "/home/boss"},
      {"/srv/%{site}/%{team}", "", "5000", "/srv/computer-zone/ops"},
      {"/srv/%{site}", "nss.runtime.var.site: conf\n", "5000", "/srv/conf"},
      {"%{shell}", "nss.runtime.defaultvalue.var.shell: /bin/sh\n", "5000", "/bin/sh"},
      {"%{team}", "nss.runtime.defaultvalue.var.team: dflt\n", "5000", "ops"},
      {"/g/%{pgroup}", "", "2147483648", "/g/alice"},
      {"/g/%{pgroup}", "", "-2147483648", "/g/alice"},
      {"/g/%{pgroup}", "", "5000", "/g/staff"},
      {"/g/%{pgroup}", "", "5001", "/g/localg"},
      {"%{u:sAMAccountName}-%{u:nothing}!", "", "5000", "alice-!"},
      {"%{loop}", "", "5000", "%{user}"},
      {"a}b%{user}", "", "5000", "a}balice"},
      {"/home/%{user", "", "5000", "/home/%{user"},
      {"%{user}/%{u:uid", "", "5000", "alice/%{u:uid"},
      {"%{host}", "", "5000", shortLocalHostName()},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    ADObject u = alice({{VORN_GID, c.gid}});
    EXPECT_EQ(c.expected, zones().doExpansion(u, c.text, nullptr)) << c.text << " " << c.keys;
  }
  EXPECT_TRUE(logged("DEBUG Variable %{site}, expanded to computer-zone from zone depth 0"));
  EXPECT_TRUE(logged("DEBUG Invalid Profile Variable /home/%{user, not end with '}'."));
}

TEST_F(ZoneUserTest, AVariableWithoutAValueThrows) {
  m_zones.hierarchical = true;
  TestGroups groups(m_env);
  std::string err;
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", "root:x:0:\n", &err)) << err;
  struct Case {
    const char* text;
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {"/home/%{USER}", "undefined profile variable",
       "WARN Profile Variable %{USER}, not found for user alice, therefore this user has a partial profile"},
      {"/g/%{pgroup}", "primary group name not found",
       "INFO Profile Variable %{pgroup}, pgroup name not found for gid 6000, therefore this user has a partial "
       "profile"},
  };
  for (const Case& c : cases) {
    ADObject u = alice({{VORN_GID, "6000"}});
    try {
      zones().doExpansion(u, c.text, nullptr);
      // Records the failure without leaving the loop, so the remaining case still runs.
      ADD_FAILURE() << c.text << " did not throw";
    } catch (const vorn::NotFoundException& e) {
      EXPECT_STREQ(c.message, e.what()) << c.text;
      EXPECT_EQ(0, e.rc()) << c.text;
    }
    EXPECT_TRUE(logged(c.line)) << log_testing::joined(lines(USER_LOG));
  }
}

TEST_F(ZoneUserTest, AZoneThatCannotBeReadEndsTheZoneSearch) {
  m_zones.hierarchical = true;
  // A depth without a schema is passed over and the search goes on to depth 1. That differs from
  // the schema further down whose read throws, which ends the search.
  m_zones.schemas = {nullptr, &m_joinedZone};
  m_joinedZone.zoneObject["keywords"] += "%site:joined-zone";
  // Set before the first expansion as well, which shows that a zone's value goes before the
  // configured default.
  configure("nss.runtime.defaultvalue.var.site: fallback\n");
  ADObject u = alice();
  EXPECT_EQ("joined-zone", zones().doExpansion(u, "%{site}", nullptr));
  // The computer zone cannot be read: the joined zone is not asked, the
  // default takes over.
  class Raising : public object_helper_testing::StandInSchema {
   public:
    ADObject fetchZoneObject() override {
      throw vorn::NotFoundException(__FILE__, __LINE__, "gone", "NotFoundException", 0);
    }
  } raising;
  m_zones.schemas = {&raising, &m_joinedZone};
  EXPECT_EQ("fallback", zones().doExpansion(u, "%{site}", nullptr));
  EXPECT_TRUE(logged("WARN Failed to get zone object at depth 0:gone! Skipping searching remaining zones depth."));
}

TEST_F(ZoneUserTest, ExpandUserProfileRewritesTheProfileOfUsersInHierarchicalZones) {
  struct Case {
    const char* what;
    bool hierarchical;
    std::string category;
    std::string gecos;  // "<absent>": none
    std::string home, expectedGecos, shell;
  };
  // A GECOS that expands to nothing is stored as one space, while a user without the attribute
  // does not gain one. Local users are expanded like directory users; groups, and users in a
  // classic zone, keep their text with the variables in it.
  const Case cases[] = {
      {"a user", true, AD_USER_CATEGORY, "%{user} the user", "/home/alice", "alice the user", "/bin/alice"},
      {"an empty GECOS", true, AD_USER_CATEGORY, "%{u:nothing}", "/home/alice", " ", "/bin/alice"},
      {"no GECOS", true, AD_USER_CATEGORY, "<absent>", "/home/alice", "<absent>", "/bin/alice"},
      {"a local user", true, AD_LOCAL_USER_CATEGORY, "x", "/home/alice", "x", "/bin/alice"},
      {"a classic zone", false, AD_USER_CATEGORY, "%{user}", "/home/%{user}", "%{user}", "/bin/%{user}"},
      {"a group", true, AD_GROUP_CATEGORY, "%{user}", "/home/%{user}", "%{user}", "/bin/%{user}"},
  };
  for (const Case& c : cases) {
    // The zones object is shared by all cases, so the mode has to be set again for each.
    m_zones.hierarchical = c.hierarchical;
    ADObject u = alice({{VORN_HOMEDIR, "/home/%{user}"}, {VORN_SHELL, "/bin/%{user}"}});
    u[VORN_OBJECT_CATEGORY] = c.category;
    if (c.gecos != "<absent>") u[VORN_GECOS] = c.gecos;
    zones().expandUserProfile(u, nullptr);
    EXPECT_EQ(c.home, valueOf(u, VORN_HOMEDIR)) << c.what;
    EXPECT_EQ(c.expectedGecos, valueOf(u, VORN_GECOS)) << c.what;
    EXPECT_EQ(c.shell, valueOf(u, VORN_SHELL)) << c.what;
  }
}

}  // namespace
