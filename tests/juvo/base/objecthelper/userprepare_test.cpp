// The preparation of fetched users without a directory: a stand-in zone
// hierarchy (which sees the users the test names and carries the zone
// object), a stand-in role cache, a stand-in agent with a 42-day password
// policy, and the real user helper with its GUID index files in the private
// /var/morvex. Covered: prepare's steps (negative entries, objects without
// sAMAccountName, the GECOS default, the colon check, the index decision,
// the bulk marker and its repair by the AD helper), the carry-over of what
// only the cache knew, the shell decision table with the restricted shell,
// its cut-off and its flush event, the password times, the password-hash
// source, censoring and the shadow attributes, the membership expiry rules,
// the SID-history filter and the handling of changed groups.
#include "juvo/base/include/userprepare.h"

#include <unistd.h>

#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/usergroups.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/sid.h"
#include "support/agent_testing.h"
#include "support/db_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

using object_helper_testing::makeObject;
using object_helper_testing::noObject;
using vorn::ADObject;
using vorn::UserObjectHelper;

const char* const USER_LOG = "base.objecthelper.user";
const char* const GROUPS_LOG = "base.objecthelper.user.groups";
const int64_t DAY_TICKS = 86400LL * 10000000LL;
const int64_t FORTY_TWO_DAYS = 42 * 86400;

std::string valueOf(ADObject o, const std::string& name) {
  return o.attributeExists(name, true) ? o.getString(name, "") : std::string("<absent>");
}

// A user as the directory gives him: DN, GUID, category "Person".
ADObject user(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes = {}) {
  ADObject o = makeObject("CN=" + name + ",CN=Users,DC=samdom,DC=test", "000000000000000000000000000000a1");
  o[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  o[AD_CN] = name;
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

using TestRoles = object_helper_testing::StandInRoles;

// The helper tests' agent, put in env, with a password policy of 42 days, 1 day
// minimum, finding the objects of bySid by SID (none for other SIDs).
void policyAgent(standin_agent::StandInAgent& agent, env_testing::TestEnv& env,
                 const std::map<std::string, ADObject>& bySid) {
  object_helper_testing::standInForHelpers(agent, env);
  agent.onMaxPwage([](ADObject&) { return static_cast<int>(FORTY_TWO_DAYS); });
  agent.onMinPwage([](ADObject&) { return 86400; });
  agent.onFindBySid([&bySid](const vorn::SID& sid, const char**, int*) {
    auto it = bySid.find(sid.toString());
    return it == bySid.end() ? noObject() : it->second;
  });
}

// The group helper: records the member refreshes it is asked for and
// knows the groups of gids.
class TestGroups : public object_helper_testing::StandInGroups {
 public:
  using object_helper_testing::StandInGroups::StandInGroups;
  std::vector<std::string> scheduled;
  bool scheduleMemberRefresh(ADObject& group, int* cacheOps) override {
    char ops[16];
    std::snprintf(ops, sizeof ops, "0x%x", static_cast<unsigned>(*cacheOps));
    scheduled.push_back(group.getString(AD_CN, "") + " " + ops);
    return true;
  }
};

// "bg-MAIN" while it lives; nothing runs its events.
class MainQueue : public vorn::TimeQueue {
 public:
  MainQueue() : TimeQueue(MAIN_RUN_QUEUE) {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues[MAIN_RUN_QUEUE] = this;
  }
  ~MainQueue() override {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues.erase(MAIN_RUN_QUEUE);
  }
  size_t queued() {
    vorn::Lock guard(mutex);
    return tasks.size();
  }
  void clear() {
    vorn::Lock guard(mutex);
    tasks.clear();
  }
};

class UserPrepareTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    helper().clearAllIndexes();
    vorn::ThreadState::instance()->samShortCircuit = 0;
  }
  static UserObjectHelper& helper() { return *UserObjectHelper::getInstance(); }
  // Configuration keys besides the log levels.
  static void keys(const std::string& text) { configure(text); }
};

// ---- prepare

TEST_F(UserPrepareTest, NegativeEntriesAndUsersWithoutAccountNamePassAlmostUnchanged) {
  ADObject negative = user("nobody", {{VORN_NONEXIST, "TRUE"}, {VORN_SHELL_ENABLED, "TRUE"}});
  ADObject previous = noObject();
  int ops = 7;
  helper().prepare(negative, previous, &ops);
  EXPECT_EQ("TRUE", valueOf(negative, VORN_SHELL_ENABLED));

  ADObject bare = user("bare", {{VORN_SHELL_ENABLED, "TRUE"}, {"displayName", "Bare User"}});
  helper().prepare(bare, previous, &ops);
  EXPECT_EQ("<absent>", valueOf(bare, VORN_SHELL_ENABLED));
  EXPECT_EQ("<absent>", valueOf(bare, VORN_GECOS));
  EXPECT_EQ("<absent>", valueOf(bare, "_maxPwdAge"));
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG user CN=bare,CN=Users,DC=samdom,DC=test has no AD_USERNAME."));
}

TEST_F(UserPrepareTest, GecosDefaultChainAndColonCheck) {
  struct Case {
    const char* keys;
    std::vector<std::pair<std::string, std::string>> attributes;
    const char* gecos;
  } cases[] = {
      {"", {{"displayName", "Alice A"}, {AD_CN, "alice cn"}}, "Alice A"},
      {"nss.gecos.attribute: description\n", {{"description", "From description"}, {"displayName", "x"}},
       "From description"},
      {"nss.gecos.attribute: description\n", {{"displayName", "Display"}}, "Display"},
      {"", {{AD_CN, ""}}, "alice"},
      {"", {{VORN_GECOS, "Kept: as is"}}, "Kept_ as is"},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    ADObject u = user("alice", c.attributes);
    if (std::string(c.gecos) == "alice") u.erase(AD_CN);
    u[AD_USERNAME] = "alice";
    u[VORN_USER_PRINCIPAL_NAME] = "alice@SAMDOM.TEST";
    ADObject previous = noObject();
    int ops = 7;
    helper().prepare(u, previous, &ops);
    EXPECT_EQ(c.gecos, valueOf(u, VORN_GECOS)) << c.keys << c.gecos;
  }

  ADObject u = user("alice", {{VORN_UNIXNAME, "a:b"}, {"_HomeDirectory", "/home/ab"}, {VORN_GECOS, "x:y:z"}});
  EXPECT_FALSE(UserObjectHelper::attributeSanityCheck(u));
  EXPECT_EQ("a_b", valueOf(u, VORN_UNIXNAME));
  EXPECT_EQ("/home/ab", valueOf(u, "_HomeDirectory"));
  EXPECT_EQ("x_y_z", valueOf(u, VORN_GECOS));
  EXPECT_TRUE(hasLine(USER_LOG, "INFO Replacing colons with underscores in _UnixName:a:b"));
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG Replacing colons with underscores in _GECOS:x:y:z"));
  EXPECT_TRUE(UserObjectHelper::attributeSanityCheck(u));
}

TEST_F(UserPrepareTest, ChangedIndexAttributeRewritesTheIndexesWith0x2Only) {
  ADObject previous = user("alice", {{AD_USERNAME, "alice"}, {VORN_UNIXNAME, "alice"}, {VORN_UID, "10001"},
                                     {VORN_USER_PRINCIPAL_NAME, "alice@SAMDOM.TEST"}});
  helper().index(previous);
  previous.setIndexed(true);
  ASSERT_EQ(previous.guid(), helper().indexOf("alice"));

  struct Case {
    int ops;
    bool erased;
  } cases[] = {{0x1, false}, {0x3, true}};
  for (const Case& c : cases) {
    ADObject fresh = previous.clone();
    fresh[VORN_UNIXNAME] = "alice2";
    int ops = c.ops;
    helper().prepare(fresh, previous, &ops);
    const db_testing::Records records = db_testing::records("/var/morvex/uname.idx");
    bool stillThere = false;
    for (const auto& r : records) stillThere = stillThere || r.first == "alice";
    EXPECT_EQ(c.erased, !stillThere) << c.ops << "\n" << db_testing::keys(records).size();
    EXPECT_EQ(!c.erased, fresh.isIndexed()) << c.ops;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE re-writing indexes for alice"));
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE using existing indexes for alice"));
}

TEST_F(UserPrepareTest, BulkFetchMarksPartialUsersAndTheAdHelperRepairsThem) {
  m_zones.visible = {"alice"};
  ADObject u = user("alice", {{AD_USERNAME, "alice"}, {VORN_UNIXNAME, "alice"}, {VORN_SHELL, "/bin/bash"},
                              {VORN_USER_PRINCIPAL_NAME, "alice@SAMDOM.TEST"}, {"_ZoneVisible", "1"},
                              {"_SysRights", "1"}});
  ADObject previous = noObject();
  int ops = 7;
  vorn::ThreadState::instance()->samShortCircuit = 1;
  helper().prepare(u, previous, &ops);
  EXPECT_EQ("TRUE", valueOf(u, VORN_PARTIAL_USER_INFO));
  // Still in bulk: the expiry check leaves him partial.
  vorn::ADObjectHelper::getInstance()->expired(u, &ops);
  EXPECT_EQ("TRUE", valueOf(u, VORN_PARTIAL_USER_INFO));

  vorn::ThreadState::instance()->samShortCircuit = 0;
  TestRoles roles(m_env);
  roles.sandboxed = true;
  agent_testing::TestDirectory directory("SAMDOM.TEST", "", "", false);
  directory.install(m_env);
  vorn::ADObjectHelper::getInstance()->expired(u, &ops);
  EXPECT_EQ("<absent>", valueOf(u, VORN_PARTIAL_USER_INFO));
  EXPECT_EQ(vorn::RESTRICTED_SHELL, valueOf(u, VORN_SHELL));
  EXPECT_EQ("/bin/bash", valueOf(u, "_UserRealShell"));
  // The repaired user went back into the object cache.
  ADObject cached = directory.agent().getDCCache()->fetch(u.guid());
  EXPECT_EQ(vorn::RESTRICTED_SHELL, valueOf(cached, VORN_SHELL));
  EXPECT_EQ("<absent>", valueOf(cached, VORN_PARTIAL_USER_INFO));
  EXPECT_TRUE(hasLine("base.objecthelper.ad",
                      "DEBUG ADObjectHelper::Fixing users sysrights, shell, timebox: CN=alice,CN=Users,DC=samdom,DC=test"));
}

// ---- carry-over

TEST_F(UserPrepareTest, CarryOverColumnsOfPrepareAndPreserveCachedAttrs) {
  const char* const PREPARE_ONLY[] = {"_PwSync",       "_UserRealShell", "_userPrincipalName",      "_preferAdLogin",
                                      "_SysRights",    "_SysRightsFromUserGroups", "_ZoneVisible"};
  const char* const BOTH[] = {"_hashTimestamp", "pwdLastSet", "_userServiceTicket", "_ticketUsn", "_userSalt"};
  ADObject previous = user("alice");
  for (const char* name : PREPARE_ONLY) previous[name] = std::string("old") + name;
  for (const char* name : BOTH) previous[name] = std::string("old") + name;
  previous["_passwordHash"] = "oldhash";
  previous["_passwordSalt"] = "oldsalt";
  previous["_MSPAMTGTExpireTime"] = "20301231000000.0Z";

  struct Case {
    bool preserve;  // preserveCachedAttrs, else prepare
    bool fromCache;
    bool feature;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  // An object read back from a cache knows it; a disabled one will do.
  VornCache owning(new vorn::DBStore(), "", nullptr, true);
  VornCache* someCache = &owning;
  for (const Case& c : cases) {
    keys(c.feature ? "microsoft.pam.privilege.escalation.enabled: true\n" : "");
    ADObject fresh = user("alice", {{AD_USERNAME, "alice"}, {"_passwordHash", ""}});
    if (c.fromCache) fresh.setCache(someCache);
    int ops = 7;
    if (c.preserve)
      helper().preserveCachedAttrs(fresh, previous, &ops);
    else
      helper().prepare(fresh, previous, &ops);
    fresh.setCache(nullptr);
    for (const char* name : BOTH)
      EXPECT_EQ(c.fromCache ? "<absent>" : std::string("old") + name, valueOf(fresh, name)) << name;
    // prepare names the user's principal before it carries anything over.
    for (const char* name : PREPARE_ONLY)
      EXPECT_EQ(c.preserve                                           ? "<absent>"
                : std::string(name) == VORN_USER_PRINCIPAL_NAME ? std::string("alice@SAMDOM.TEST")
                                                                 : std::string("old") + name,
                valueOf(fresh, name))
          << name;
    EXPECT_EQ("oldhash", valueOf(fresh, "_passwordHash"));
    EXPECT_EQ("oldsalt", valueOf(fresh, "_passwordSalt"));
    EXPECT_EQ(c.feature ? "20301231000000.0Z" : "<absent>", valueOf(fresh, "_MSPAMTGTExpireTime"));
    // The previous copy has no membership: it must be recomputed.
    EXPECT_EQ("TRUE", valueOf(fresh, "_updateMembershipNeeded"));
  }
  EXPECT_TRUE(hasLine(USER_LOG,
                      "DEBUG Cached obj for alice has expired, set flag to force update of user's group membership."));

  ADObject lone = user("alice");
  ADObject none = noObject();
  int ops = 7;
  helper().preserveCachedAttrs(lone, none, &ops);
  EXPECT_EQ("<absent>", valueOf(lone, "_updateMembershipNeeded"));
}

TEST_F(UserPrepareTest, InheritableAttributesComeFromTheParentDepth) {
  ADObject nearer = user("alice", {{VORN_UNIXNAME, "alice"}, {VORN_SHELL, "/bin/zsh"}});
  ADObject parent = user("alice", {{VORN_UNIXNAME, "other"}, {"_HomeDirectory", "/home/alice"}, {VORN_SHELL, "/bin/sh"},
                                   {VORN_GID, "100"}, {VORN_GECOS, "Parent"}, {"_depth", "2"}});
  EXPECT_FALSE(helper().mergeInheritableAttrs(nearer, parent));  // no "_Uid" anywhere
  EXPECT_EQ("alice", valueOf(nearer, VORN_UNIXNAME));
  EXPECT_EQ("/home/alice", valueOf(nearer, "_HomeDirectory"));
  EXPECT_EQ("/bin/zsh", valueOf(nearer, VORN_SHELL));
  EXPECT_EQ("100", valueOf(nearer, VORN_GID));
  EXPECT_EQ("<absent>", valueOf(nearer, VORN_GECOS));  // not hierarchical
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE Taking _HomeDirectory (/home/alice) from depth 2"));
  m_zones.hierarchical = true;
  parent[VORN_UID] = "10001";
  EXPECT_TRUE(helper().mergeInheritableAttrs(nearer, parent));
  EXPECT_EQ("Parent", valueOf(nearer, VORN_GECOS));
}

// ---- login shell

TEST_F(UserPrepareTest, ShellDecisionTable) {
  TestRoles roles(m_env);
  struct Case {
    const char* keys;
    bool visible;
    const char* rights;  // "_SysRights"; "_ZoneVisible" 1 when not empty
    bool rolesOn;
    bool sandboxed;
    bool raise;
    const char* profile;  // "" none
    const char* realShell;
    const char* shell;    // "_LoginShell" afterwards
    const char* saved;    // "_UserRealShell" afterwards
    const char* unixName;
  } cases[] = {
      {"", false, "1", false, false, false, "/bin/bash", "", "/bin/bash", "<absent>", "<absent>"},
      {"", true, "8", false, false, false, "/bin/bash", "", "/bin/false", "<absent>", "alice"},
      {"nss.shell.nologin:\n", true, "8", false, false, false, "/bin/bash", "", "<absent>", "<absent>", "alice"},
      {"nss.shell.nologin: /sbin/nologin\n", true, "1", false, false, false, "", "", "/sbin/nologin", "<absent>",
       "alice"},
      {"", true, "1", false, false, false, "/bin/bash", "", "/bin/bash", "<absent>", "alice"},
      {"", true, "1", true, true, false, "/bin/bash", "", vorn::RESTRICTED_SHELL, "/bin/bash", "alice"},
      {"", true, "1", true, false, false, "/usr/bin/qzsh", "/bin/ksh", "/bin/ksh", "/bin/ksh", "alice"},
      {"", true, "1", true, false, false, "/bin/bash", "", "/bin/bash", "<absent>", "alice"},
      // A role cache that cannot answer confines the user.
      {"", true, "1", true, false, true, "/bin/bash", "", vorn::RESTRICTED_SHELL, "/bin/bash", "alice"},
      {"nss.shell.nologin:\n", true, "1", true, false, true, "", "", "<absent>", "<absent>", "alice"},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    m_zones.visible.clear();
    if (c.visible) m_zones.visible.insert("alice");
    roles.on = c.rolesOn;
    roles.sandboxed = c.sandboxed;
    roles.raise = c.raise;
    ADObject u = user("alice", {{VORN_UNIXNAME, "alice"}, {VORN_UID, "10001"}, {VORN_GID, "10000"},
                                {"_ZoneVisible", "1"}, {"_SysRights", c.rights}, {VORN_PARTIAL_USER_INFO, "TRUE"}});
    if (*c.profile) u[VORN_SHELL] = c.profile;
    if (*c.realShell) u["_UserRealShell"] = c.realShell;
    int ops = 7;
    UserObjectHelper::setShell(u, false, &ops);
    const std::string label = std::string(c.keys) + c.rights + c.profile + (c.sandboxed ? " sandboxed" : "");
    EXPECT_EQ(c.shell, valueOf(u, VORN_SHELL)) << label;
    EXPECT_EQ(c.saved, valueOf(u, "_UserRealShell")) << label;
    EXPECT_EQ(c.unixName, valueOf(u, VORN_UNIXNAME)) << label;
    EXPECT_EQ("<absent>", valueOf(u, VORN_PARTIAL_USER_INFO)) << label;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "ERROR Exception from Quorvent for user alice: role cache unreadable"));
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG User(CN=alice,CN=Users,DC=samdom,DC=test) is not visible, erase unixname, "
                                "uid and gid."));

  // Refused by the PAM lists is not covered here: without the local
  // accounts the lists allow everyone.
  ADObject reentered = user("alice", {{VORN_UNIXNAME, "alice"}});
  UserObjectHelper::setSetShellInProgress();
  int ops = 7;
  UserObjectHelper::setShell(reentered, false, &ops);
  UserObjectHelper::clearSetShellInProgress();
  EXPECT_EQ("<absent>", valueOf(reentered, VORN_SHELL));
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG setShell is in progress. Skipping further call to setShell"));
}

TEST_F(UserPrepareTest, RestrictedShellPostsOneFlushAndRoleCutoffsLowerTheExpiry) {
  TestRoles roles(m_env);
  MainQueue queue;
  m_zones.visible = {"alice"};
  ADObject u = user("alice", {{VORN_UNIXNAME, "alice"}, {VORN_SHELL, "/bin/bash"}, {"_ZoneVisible", "1"},
                              {"_SysRights", "1"}});
  int ops = 7;
  roles.sandboxed = true;
  UserObjectHelper::setShell(u, true, &ops);
  EXPECT_EQ(1u, queue.queued());
  // Already restricted: nothing to post.
  queue.clear();
  UserObjectHelper::setShell(u, true, &ops);
  EXPECT_EQ(vorn::RESTRICTED_SHELL, valueOf(u, VORN_SHELL));
  EXPECT_EQ(0u, queue.queued());
  // No longer sandboxed: the shell comes back and a flush is posted even
  // without the post flag.
  roles.sandboxed = false;
  UserObjectHelper::setShell(u, false, &ops);
  EXPECT_EQ("/bin/bash", valueOf(u, VORN_SHELL));
  EXPECT_EQ("/bin/bash", valueOf(u, "_UserRealShell"));
  EXPECT_EQ(1u, queue.queued());
  // Two changes within the 5 s: one flush.
  queue.clear();
  roles.sandboxed = true;
  UserObjectHelper::setShell(u, true, &ops);
  roles.sandboxed = false;
  UserObjectHelper::setShell(u, true, &ops);
  EXPECT_EQ(1u, queue.queued());

  struct Case {
    const char* expiry;
    time_t cutoff;
    const char* after;
  } cases[] = {{"", 2000000000, "2000000000"}, {"2100000000", 2000000000, "2000000000"},
               {"1900000000", 2000000000, "1900000000"}, {"1900000000", 0, "1900000000"}};
  for (const Case& c : cases) {
    u.erase(VORN_OBJECT_EXPIRETIME);
    if (*c.expiry) u[VORN_OBJECT_EXPIRETIME] = c.expiry;
    roles.cutoff = c.cutoff;
    UserObjectHelper::setShell(u, false, &ops);
    EXPECT_EQ(c.after, valueOf(u, VORN_OBJECT_EXPIRETIME)) << c.expiry;
  }
}

// ---- password times

TEST_F(UserPrepareTest, PasswordTimesOfPreparedUsers) {
  std::map<std::string, ADObject> bySid;
  standin_agent::StandInAgent agent;
  policyAgent(agent, m_env, bySid);
  const int64_t L = 133000000000000000LL;
  const std::string last = std::to_string(L);
  const std::string expiry = std::to_string(L + 42 * DAY_TICKS);
  const std::string minimum = std::to_string(L + DAY_TICKS);
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string maxAge, display, minAge;
  } cases[] = {
      {{{"pwdLastSet", "0"}}, "0", "0", "0"},
      {{{"pwdLastSet", last}}, expiry, expiry, minimum},
      {{}, "-1", "-1", "-1"},
      {{{"pwdLastSet", last}, {"userAccountControl", "66048"}}, "-1", "-2", minimum},
      {{{"pwdLastSet", last}, {"userAccountControl", "262656"}}, "-1", expiry, minimum},
      {{{"pwdLastSet", "0"}, {"userAccountControl", "262656"}}, "-1", "0", "0"},
      {{{"pwdLastSet", last}, {"msDS-UserPasswordExpiryTimeComputed", "133999"}}, "133999", "133999", minimum},
      {{{"pwdLastSet", last}, {"_minPwdAge", "7"}}, expiry, expiry, "7"},
  };
  for (const Case& c : cases) {
    ADObject u = user("alice", c.attributes);
    u[AD_USERNAME] = "alice";
    u[VORN_USER_PRINCIPAL_NAME] = "alice@SAMDOM.TEST";
    ADObject previous = noObject();
    int ops = 7;
    helper().prepare(u, previous, &ops);
    const std::string label = c.attributes.empty() ? "none" : c.attributes.back().second;
    EXPECT_EQ(c.maxAge, valueOf(u, "_maxPwdAge")) << label;
    EXPECT_EQ(c.display, valueOf(u, "_maxPwdAgeDisplay")) << label;
    EXPECT_EQ(c.minAge, valueOf(u, "_minPwdAge")) << label;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG Get AD_PWCHG_MAX from AD directly: 133999"));

  // A PSO whose domain has no binding: logged, the computation goes on.
  ADObject pso = user("alice", {{AD_USERNAME, "alice"}, {VORN_USER_PRINCIPAL_NAME, "alice@SAMDOM.TEST"},
                                {"msDS-ResultantPSO", "CN=pso1,CN=Password Settings Container,CN=System,DC=other,DC=test"}});
  ADObject previous = noObject();
  int ops = 7;
  helper().prepare(pso, previous, &ops);
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG Could not get PSO: No such domain: OTHER.TEST"));
  EXPECT_EQ("-1", valueOf(pso, "_maxPwdAge"));
}

TEST_F(UserPrepareTest, UpdatePasswordTimesAfterAChange) {
  struct Case {
    const char* control;
    int32_t seconds;
    const char* maxAgeBefore;
    std::string maxAge, display, lastSet;
  };
  const int64_t now = ::time(nullptr);
  const Case cases[] = {
      {"", 86400, "", "day", "day", "<absent>"},
      {"", -1, "", "-1", "-1", "<absent>"},
      {"", -2, "133000", "-1", "133000", "-1"},
      {"66048", 86400, "", "-1", "-2", "<absent>"},
  };
  for (const Case& c : cases) {
    ADObject u = user("alice");
    if (*c.control) u["userAccountControl"] = c.control;
    if (*c.maxAgeBefore) u["_maxPwdAge"] = c.maxAgeBefore;
    UserObjectHelper::updatePasswordTimes(u, nullptr, c.seconds);
    if (c.maxAge == "day") {
      const int64_t at = u.getInt64("_maxPwdAge", Int64(0)).value();
      const int64_t expected = (now + 86400 + 11644473600LL) * 10000000LL;
      EXPECT_LE(expected, at);
      EXPECT_GE(expected + 5 * 10000000LL, at);
      EXPECT_EQ(valueOf(u, "_maxPwdAge"), valueOf(u, "_maxPwdAgeDisplay"));
    } else {
      EXPECT_EQ(c.maxAge, valueOf(u, "_maxPwdAge")) << c.seconds;
      EXPECT_EQ(c.display, valueOf(u, "_maxPwdAgeDisplay")) << c.seconds;
    }
    EXPECT_EQ(c.lastSet, valueOf(u, "pwdLastSet")) << c.seconds;
  }

  // No ticket can be had: the times stay, or with the key the password
  // never expires.
  for (const bool unknownExpires : {false, true}) {
    keys(unknownExpires ? "kelvard.unknown.password.expire: true\n" : "");
    ADObject u = user("alice", {{"_maxPwdAge", "133000"}});
    UserObjectHelper::refreshPwdTimes(u);
    EXPECT_EQ(unknownExpires ? "-1" : "133000", valueOf(u, "_maxPwdAge"));
    EXPECT_EQ("133000", valueOf(u, "_maxPwdAgeDisplay"));
  }
}

// ---- password hash and censoring

TEST_F(UserPrepareTest, PasswordHashSourceAndHash) {
  struct Case {
    const char* zonePwSync;
    std::vector<std::pair<std::string, std::string>> attributes;
    const char* pwSync;
    const char* hash;
  } cases[] = {
      {"", {{"_AltPasswordHash", "$alt"}, {"unixUserPassword", "$unix"}}, "_AltPasswordHash", "$alt"},
      {"unixUserPassword", {{"msSFU30Password", "$sfu"}}, "unixUserPassword", "unchanged"},
      {"", {{"msSFU30Password", "$sfu"}}, "msSFU30Password", "$sfu"},
      {"", {{"altSecurityIdentities", "zavPasswordHash:$tagged"}}, "altSecurityIdentities", "$tagged"},
      {"", {{"altSecurityIdentities", "ZAVPASSWORDHASH:$other"}}, "<absent>", "unchanged"},
      {"", {}, "<absent>", "unchanged"},
  };
  for (const Case& c : cases) {
    ADObject zone = noObject();
    if (*c.zonePwSync) {
      zone = makeObject("CN=Zone1,CN=Zones,DC=example,DC=com", {{VORN_ZONE_PWSYNC, c.zonePwSync}});
    }
    m_schema.zoneObject = zone;
    ADObject u = user("alice", c.attributes);
    u[AD_USERNAME] = "alice";
    ADObject previous = noObject();
    int ops = 7;
    helper().prepare(u, previous, &ops);
    EXPECT_EQ(c.pwSync, valueOf(u, "_PwSync"));
    std::string hash = "unchanged";
    UserObjectHelper::getPasswordHash(u, hash);
    EXPECT_EQ(c.hash, hash) << c.pwSync;
  }
  // Two altSecurityIdentities values: the tagged one gives the hash.
  ADObject both = user("alice", {{"_PwSync", "altSecurityIdentities"}});
  both["altSecurityIdentities"] = std::list<std::string>{"X509:<I>issuer", "zavPasswordHash:$second"};
  std::string hash;
  UserObjectHelper::getPasswordHash(both, hash);
  EXPECT_EQ("$second", hash);

  ADObject none = user("alice");
  int ops = 7;
  UserObjectHelper::fillShadowAttributes(none, &ops);
  EXPECT_EQ("NP", valueOf(none, "_userPassword"));
  EXPECT_EQ("0", valueOf(none, VORN_SHADOW_LASTCHANGE));
  EXPECT_EQ("-1", valueOf(none, "_shadowExpire"));
  EXPECT_EQ("1", valueOf(none, "_shadowFlag"));
}

TEST_F(UserPrepareTest, CensorRemovesWhatTheKeysDoNotLetOut) {
  const char* const TIMES[] = {"_maxPwdAge", "_maxPwdAgeDisplay", "_minPwdAge", "_pwdChangeWarn", "pwdLastSet"};
  const char* const SOURCES[] = {"_PwSync", "msSFU30Password", "unixUserPassword", "_AltPasswordHash"};
  struct Case {
    const char* keys;
    bool timesKept, sourcesKept, altKept;
  } cases[] = {
      {"", false, false, false},
      {"nss.passwd.info.hide: No\n", true, false, false},
      {"nss.passwd.info.hide: maybe\n", false, false, false},
      {"nss.passwd.hash: yes\nsmartcard.name.mapping: 1\n", false, true, true},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    ADObject u = user("alice", {{"_passwordHash", "h"}, {"userAccountControl", "512"},
                                {"msDS-User-Account-Control-Computed", "0"}, {"altSecurityIdentities", "x"}});
    for (const char* name : TIMES) u[name] = "1";
    for (const char* name : SOURCES) u[name] = "s";
    helper().censor(u);
    EXPECT_EQ("<absent>", valueOf(u, "_passwordHash"));
    EXPECT_EQ("<absent>", valueOf(u, "userAccountControl"));
    EXPECT_EQ("<absent>", valueOf(u, "msDS-User-Account-Control-Computed"));
    for (const char* name : TIMES) EXPECT_EQ(c.timesKept ? "1" : "<absent>", valueOf(u, name)) << c.keys << name;
    for (const char* name : SOURCES) EXPECT_EQ(c.sourcesKept ? "s" : "<absent>", valueOf(u, name)) << c.keys << name;
    EXPECT_EQ(c.altKept ? "x" : "<absent>", valueOf(u, "altSecurityIdentities")) << c.keys;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE nss.passwd.info is set to false, thus not censoring PWCHG_ (MAX, "
                                "MAX_DISPLAY, MIN, WARN, LAST)"));
}

TEST_F(UserPrepareTest, RequiredAttributes) {
  ADObject computer = user("ws01$");
  computer[VORN_OBJECT_CATEGORY] = AD_COMPUTER_CATEGORY;
  EXPECT_TRUE(helper().hasRequiredAttrs(computer));
  ADObject full = user("alice", {{VORN_UNIXNAME, "alice"}, {"_HomeDirectory", "/home/alice"}, {VORN_SHELL, "/bin/sh"},
                                 {VORN_GID, "1"}, {VORN_UID, "2"}});
  EXPECT_TRUE(helper().hasRequiredAttrs(full));
  full.erase(VORN_UID);
  EXPECT_FALSE(helper().hasRequiredAttrs(full));
  ADObject noShell = user("alice", {{VORN_UNIXNAME, "alice"}, {"_HomeDirectory", "/home/alice"}, {VORN_GID, "1"},
                                    {VORN_UID, "2"}, {"_ZoneVisible", "1"}, {"_SysRights", "1"}});
  EXPECT_FALSE(helper().hasRequiredAttrs(noShell));
  keys("nss.shell.nologin:\n");
  EXPECT_TRUE(helper().hasRequiredAttrs(noShell));
}

// ---- membership expiry and changes

TEST_F(UserPrepareTest, MembershipExpiryRules) {
  std::map<std::string, ADObject> bySid;
  standin_agent::StandInAgent agent;
  policyAgent(agent, m_env, bySid);
  object_helper_testing::StandInBinding binding("dc1", true);
  agent.setStarted(true);
  agent.setDCBinding(&binding);
  const time_t now = ::time(nullptr);
  struct Case {
    const char* keys;
    time_t age;  // 0: no "_MembershipAcquired"
    int ops;
    bool connected;
    bool expired;
  } cases[] = {
      {"", 0, 7, true, true},
      {"", 0, 7, false, false},
      {"kelvard.cache.expires.user.membership: -1\n", 10, 7, true, true},
      {"", 4, 0x807, true, false},
      {"", 7, 0x807, true, true},
      {"kelvard.cache.expires.user.membership: 60\n", 60, 7, true, false},
      {"kelvard.cache.expires.user.membership: 60\n", 62, 7, true, true},
      // The membership age falls back on the user age before the base age.
      {"kelvard.cache.expires: 10\nkelvard.cache.expires.user: 100\n", 60, 7, true, false},
      {"kelvard.cache.expires: 100\nkelvard.cache.expires.user: 10\n", 60, 7, true, true},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    binding.connected = c.connected;
    // An age on the boundary is decided only within one second of the clock:
    // a case that the clock ticked through is asked again.
    for (int attempt = 0;; ++attempt) {
      const time_t asked = ::time(nullptr);
      ADObject u = user("alice", {{VORN_GROUPS, "S-1-5-21-1-2-3-513"}});
      if (c.age != 0) u["_MembershipAcquired"] = static_cast<long long>(asked - c.age);
      int ops = c.ops;
      const bool expired = helper().expiredGroup(u, &ops, nullptr);
      const bool updated = UserObjectHelper::isMembershipUpdated(u, &ops);
      if (::time(nullptr) != asked && attempt < 5) continue;
      EXPECT_EQ(c.expired, expired) << c.keys << c.age << " " << c.ops;
      EXPECT_EQ(!c.expired, updated) << c.keys << c.age;
      break;
    }
  }
  binding.connected = true;
  ADObject pam = user("alice", {{VORN_GROUPS, "S-1-5-21-1-2-3-513"}});
  pam["_MembershipAcquired"] = static_cast<long long>(now);
  pam["_MSPAMTGTExpireTime"] = static_cast<long long>(now);
  int ops = 7;
  EXPECT_TRUE(helper().expiredGroup(pam, &ops, nullptr));
  agent.setDCBinding(nullptr);
}

TEST_F(UserPrepareTest, SidHistoryFilterAndChangedGroups) {
  const std::string g1 = "S-1-5-21-1-2-3-1101";
  const std::string g2 = "S-1-5-21-1-2-3-1102";
  ADObject u = user("alice");
  std::list<std::string> list = {g1, g2, "not a sid"};
  EXPECT_FALSE(UserObjectHelper::fixGroupList(u, list));
  u[AD_SID_HISTORY] = vorn::SID(g1).bytes();
  EXPECT_TRUE(UserObjectHelper::fixGroupList(u, list));
  EXPECT_EQ((std::list<std::string>{g2, "not a sid"}), list);
  EXPECT_TRUE(hasLine(GROUPS_LOG, "DEBUG Removing SID " + g1 +
                                      " from group list (in sidHistory) for user CN=alice,CN=Users,DC=samdom,DC=test"));

  std::map<std::string, ADObject> bySid;
  standin_agent::StandInAgent agent;
  policyAgent(agent, m_env, bySid);
  TestGroups groups(m_env);
  for (const auto& g : {std::make_pair(g1, "g1"), std::make_pair(g2, "g2")}) {
    ADObject group = makeObject("CN=" + std::string(g.second) + ",CN=Users,DC=samdom,DC=test",
                                {{AD_CN, g.second}, {VORN_OBJECT_CATEGORY, AD_GROUP_CATEGORY}});
    bySid[g.first] = group;
  }
  bySid[g2][VORN_UNIXNAME] = "g2";
  struct Case {
    const char* keys;
    std::vector<std::string> scheduled;
    bool marker;
  } cases[] = {
      {"", {"g1 0x90f", "g2 0x90f"}, false},
      {"kelvard.user.trigger.group.refresh.force.expire: no\n", {"g1 0x807", "g2 0x807"}, false},
      {"kelvard.user.flush.changed.parent.groups: true\n", {}, false},
      {"kelvard.user.trigger.group.refresh.only.zone.groups: true\n", {"g2 0x90f"}, true},
      {"kelvard.user.trigger.group.refresh: false\n", {}, false},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    groups.scheduled.clear();
    ::unlink(vorn::ROLE_CACHE_REFRESH_MARKER);
    vorn::ScheduleGroupMemberRefreshIfDifferent({g1, "S-1-5-21-1-2-3-513"}, {g2, "S-1-5-21-1-2-3-513"});
    EXPECT_EQ(c.scheduled, groups.scheduled) << c.keys;
    EXPECT_EQ(c.marker, ::access(vorn::ROLE_CACHE_REFRESH_MARKER, F_OK) == 0) << c.keys;
  }
}

// A PAC that cannot be applied: the exception passes, the membership the
// user had stays on him.
TEST_F(UserPrepareTest, AFailedFetchLeavesTheOldMembership) {
  // The agent of these cases with a Kerberos context, an S4U2Self ticket
  // for everyone and a PAC that cannot be read.
  std::map<std::string, ADObject> bySid;
  standin_agent::StandInAgent agent;
  policyAgent(agent, m_env, bySid);
  KerberosContext context;
  agent.onGetKerberosContext([&context] { return &context; });
  agent.onGetS4U2Self([](ADObject&, krb5_context, vorn::ScopedKrb5Ticket&) {});
  agent.onParsePACInfo([](ADObject&, vorn::ScopedKrb5Ticket&, const vorn::PacUpdateOptions&, int*) {
    throw std::runtime_error("PAC broken");
  });
  object_helper_testing::StandInBinding binding("dc1", true);
  agent.setStarted(true);
  agent.setDCBinding(&binding);
  ADObject u = user("alice", {{"_updateMembershipNeeded", "TRUE"}});
  u[VORN_GROUPS] = std::list<std::string>{"S-1-5-21-1-2-3-1101", "S-1-5-21-1-2-3-513"};
  int ops = 7;
  EXPECT_THROW(UserObjectHelper::fetchGroups(u, &ops), std::runtime_error);
  EXPECT_EQ((std::list<std::string>{"S-1-5-21-1-2-3-1101", "S-1-5-21-1-2-3-513"}), u[VORN_GROUPS].getValues());
  EXPECT_EQ("TRUE", valueOf(u, "_updateMembershipNeeded"));
  agent.setDCBinding(nullptr);

  // No agent: nothing happens.
  agent.uninstall();
  ADObject lone = user("alice");
  UserObjectHelper::fetchGroups(lone, &ops);
  EXPECT_EQ("<absent>", valueOf(lone, VORN_GROUPS));
}

TEST_F(UserPrepareTest, UnixGroupsOfAUser) {
  TestGroups groups(m_env);
  const auto group = [](const std::string& name, const std::string& gid, bool required) {
    ADObject g = makeObject("CN=" + name + ",CN=Users,DC=samdom,DC=test",
                            {{VORN_UNIXNAME, name}, {VORN_GID, gid}, {VORN_OBJECT_CATEGORY, AD_GROUP_CATEGORY}});
    if (required) g["_Required"] = "TRUE";
    return g;
  };
  m_schema.groupsBySid = {{"S-1-5-21-1-2-3-1101", group("staff", "10000", false)},
                          {"S-1-5-21-1-2-3-1102", group("wheel", "20001", true)},
                          {"S-1-5-21-1-2-3-1103", group("devs", "20003", false)},
                          {"S-1-5-21-1-2-3-1104", group("admins", "20002", false)}};
  groups.byGid[10000] = group("users", "10000", false);
  struct Case {
    const char* keys;
    const char* gid;
    std::string primary;
    std::vector<std::string> batches;
  } cases[] = {
      {"", "10000", "staff", {"S-1-5-21-1-2-3-1101, S-1-5-21-1-2-3-1102, S-1-5-21-1-2-3-1103, S-1-5-21-1-2-3-1104"}},
      {"kelvard.fetch.object.count: 0\n", "", "",
       {"S-1-5-21-1-2-3-1101, S-1-5-21-1-2-3-1102, S-1-5-21-1-2-3-1103, S-1-5-21-1-2-3-1104"}},
      {"kelvard.fetch.object.count: 3\n", "10000", "staff",
       {"S-1-5-21-1-2-3-1101, S-1-5-21-1-2-3-1102, S-1-5-21-1-2-3-1103", "S-1-5-21-1-2-3-1104"}},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    m_schema.batches.clear();
    ADObject u = user("alice", {{VORN_UNIXNAME, "alice"}});
    if (*c.gid) u[VORN_GID] = c.gid;
    u[VORN_GROUPS] = std::list<std::string>{"S-1-5-21-1-2-3-1101", "S-1-5-21-1-2-3-1102", "S-1-5-21-1-2-3-1103",
                                            "S-1-5-21-1-2-3-1104"};
    vorn::ADObjectList used;
    UserObjectHelper::refreshUnixGroups(u, &used, false);
    // The empty text is an attribute without a value.
    EXPECT_TRUE(u.attributeExists("_primaryGroup")) << c.keys;
    EXPECT_EQ(c.primary, u.getString("_primaryGroup", "")) << c.keys;
    EXPECT_EQ(c.batches, m_schema.batches) << c.keys;
    EXPECT_EQ((std::list<std::string>{"wheel"}), u["_requiredGroups"].getValues()) << c.keys;
    EXPECT_EQ((std::list<std::string>{"20001"}), u["_requiredGIDs"].getValues()) << c.keys;
    // The primary group's zone group is in neither list.
    const std::list<std::string> names = *c.gid ? std::list<std::string>{"admins", "devs"}
                                                 : std::list<std::string>{"admins", "devs", "staff"};
    EXPECT_EQ(names, u["_unixGroups"].getValues()) << c.keys;
    const std::list<std::string> gids = *c.gid ? std::list<std::string>{"20002", "20003"}
                                                : std::list<std::string>{"20002", "20003", "10000"};
    EXPECT_EQ(gids, u["_unixGIDs"].getValues()) << c.keys;
    EXPECT_EQ(*c.gid ? 5u : 4u, used.size()) << c.keys;
  }
  EXPECT_TRUE(hasLine(GROUPS_LOG, "INFO No primary group with gid 65534 found for user alice."));

  // At least "kelvard.zone.group.count" SIDs: one walk of the zone's
  // groups, whose count is written back.
  keys("kelvard.zone.group.count: 1\n");
  ADObject u = user("alice", {{VORN_UNIXNAME, "alice"}, {VORN_GID, "10000"}, {VORN_GROUPS, "S-1-5-21-1-2-3-1101"}});
  m_schema.batches.clear();
  UserObjectHelper::refreshUnixGroups(u, nullptr, false);
  EXPECT_TRUE(m_schema.batches.empty());
  EXPECT_EQ("0", vorn::Props()->getProperty("kelvard.zone.group.count", ""));
  EXPECT_TRUE(hasLine(GROUPS_LOG, "DEBUG getUserGroupsByZone: alice is a member of 0 zone groups vs 1 AD groups (0 "
                                  "total zone groups)"));
}

}  // namespace
