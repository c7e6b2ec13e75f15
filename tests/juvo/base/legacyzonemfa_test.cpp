// The classic zone's MFA lists without a domain controller: the name forms
// that name a user (through an agent that is built but not started, joined
// to SAMDOM.TEST, so every domain counts as known), the required and rescue
// lists with "*", the required groups (without an agent no group is found,
// which makes every user with groups require MFA), the refusal in
// hierarchical zones and the refresh cycle on a real "bg-SECOND" queue.
#include "juvo/base/include/legacyzonemfa.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/sid.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/queue_testing.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;

// The fixture's log helpers read this one logger. Expected lines begin with the level and are
// compared whole, so a change of wording or level in the checked code breaks the tests here.
const char* const MFA_LOG = "base.legacyzone.mfa";
const char* const ALICE_DN = "CN=alice,CN=Users,DC=samdom,DC=test";
const char* const ALICE_GUID = "0123456789abcdef0123456789abcdef";
const char* const ALICE_SID = "S-1-5-21-1-2-3-1105";

ADObject user(const std::string& dn) {
  ADObject o = object_helper_testing::makeObject(dn, ALICE_GUID);
  o[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  o[AD_USERNAME] = "alice";
  o[AD_USER_PRINCIPAL_NAME] = "alice@samdom.test";
  o[VORN_UNIXNAME] = "alice";
  o.setSID(ALICE_SID);
  return o;
}

class LegacyZoneMfaTest : public agent_samba_testing::UnstartedAgentTest {
 protected:
  static std::vector<std::string> lines() { return log_testing::loggerLines(MFA_LOG); }
  static bool logged(const std::string& line) { return log_testing::contains(lines(), line); }
  // Counts exact repeats. The log keeps the lines of earlier cases in the same test, so checks on
  // how often something ran need a count or a difference of counts, where logged() only tells that
  // a line was written at some time.
  static size_t countLogged(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines()) n += l == line ? 1 : 0;
    return n;
  }
};

TEST_F(LegacyZoneMfaTest, EachNameFormNamesTheUserOnlyWhereItShould) {
  struct Case {
    const char* what;
    std::string dn;
    std::string entry;
    std::string keys;
    bool expected;
  };
  const std::string otherDn = "CN=alice,CN=Users,DC=other,DC=test";
  // Each entry is tried alone, so its form decides the result. "SAMDOM\alice" fails for the user
  // in DC=other although the name fits, because the NTLM form also compares the domain. The UPN
  // matches that same user, because it is compared with the object's UPN attribute and not with
  // the DN. The SID of the failing case differs only in its last part, 1106 against 1105.
  const Case cases[] = {
      {"NTLM form in the user's domain", ALICE_DN, "SAMDOM\\alice", "", true},
      {"NTLM form, the user lives in another domain", otherDn, "SAMDOM\\alice", "", false},
      {"NTLM form of another name", ALICE_DN, "SAMDOM\\bob", "", false},
      {"UPN in any case", ALICE_DN, "ALICE@SAMDOM.TEST", "kelvard.krb5.principal: UPN\n", true},
      {"UPN of another domain's user", otherDn, "alice@samdom.test", "", true},
      {"canonical name", ALICE_DN, "samdom.test/Users/alice", "", true},
      {"plain sAMAccountName in any case", ALICE_DN, "ALICE", "", true},
      {"plain other name", ALICE_DN, "bob", "", false},
      {"DN in another case", ALICE_DN, "cn=ALICE,cn=users,dc=samdom,dc=test", "", true},
      {"SID form", ALICE_DN, vorn::SID(ALICE_SID).toDN(), "", true},
      {"SID form of another user", ALICE_DN, vorn::SID("S-1-5-21-1-2-3-1106").toDN(), "", false},
      {"GUID form", ALICE_DN, std::string("<GUID=") + ALICE_GUID + ">", "", true},
      {"blocked NTLM domain", ALICE_DN, "BLOCKED\\alice", "kelvard.excluded.ntlm.domains: blocked\n", false},
  };
  for (const Case& c : cases) {
    // Loading replaces the previous case's keys, so the blocked NTLM domain applies to its own
    // case only.
    configure(c.keys);
    ADObject u = user(c.dn);
    EXPECT_EQ(c.expected, vorn::IsObjectInList(u, {c.entry})) << c.what << ": " << c.entry;
    EXPECT_TRUE(logged(std::string("DEBUG isObjectInList: ") + c.dn + " returns " + (c.expected ? "true" : "false")))
        << c.what;
  }
  // The message is accepted with or without a newline at its end. If neither form is found, the
  // collected log is printed to show what was written instead.
  EXPECT_TRUE(logged("DEBUG Name 'BLOCKED\\alice' is from NTLM domain being blocked, skipping.\n") ||
              logged("DEBUG Name 'BLOCKED\\alice' is from NTLM domain being blocked, skipping."))
      << log_testing::joined(lines());
  // These lines come from the fourth and seventh case. They show both sides as they were compared,
  // with the letter case still different, so the comparison itself ignores case.
  EXPECT_TRUE(logged("DEBUG isObjectInList (UPN): name=ALICE@SAMDOM.TEST, objUPN=alice@samdom.test"));
  EXPECT_TRUE(logged("DEBUG isObjectInList(SAM): domain=SAMDOM.TEST, name=ALICE, objname=alice"));
}

TEST_F(LegacyZoneMfaTest, LaterEntriesAreNotComparedAfterAMatch) {
  ADObject u = user(ALICE_DN);
  EXPECT_TRUE(vorn::IsObjectInList(u, {"alice", "bob"}));
  // The return value would be true even if "bob" were compared as well. Only the log shows that
  // the loop over the entries stopped: one line for "alice", none for "bob".
  EXPECT_EQ(1u, countLogged("DEBUG isObjectInList(SAM): domain=SAMDOM.TEST, name=alice, objname=alice"));
  EXPECT_EQ(0u, countLogged("DEBUG isObjectInList(SAM): domain=SAMDOM.TEST, name=bob, objname=alice"));
}

TEST_F(LegacyZoneMfaTest, RequiredAndRescueListsWithStarOrNames) {
  struct Case {
    std::string keys;
    bool required;
    bool rescue;
  };
  // The names may be separated by a comma or by a blank, and a match in second place counts: the
  // third case finds alice by UPN after "bob", the fourth by canonical name. Each of these two
  // sets one list only, which shows that a user on one list is not thereby on the other.
  const Case cases[] = {
      {"", false, false},
      {"kelvard.legacyzone.mfa.required.users: *\nkelvard.legacyzone.mfa.rescue.users: *\n", true, true},
      {"kelvard.legacyzone.mfa.required.users: bob, alice@samdom.test\n", true, false},
      {"kelvard.legacyzone.mfa.rescue.users: bob samdom.test/Users/alice\n", false, true},
      {"kelvard.legacyzone.mfa.required.users: bob\nkelvard.legacyzone.mfa.rescue.users: carol\n", false, false},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    ADObject u = user(ALICE_DN);
    EXPECT_EQ(c.required, vorn::IsMfaRequiredUser(u, nullptr)) << c.keys;
    EXPECT_EQ(c.rescue, vorn::IsMfaRescueUser(u)) << c.keys;
  }
  EXPECT_TRUE(logged("DEBUG User alice is in MFA required user list"));
  EXPECT_TRUE(logged("DEBUG User alice is in MFA rescue user list"));
  EXPECT_TRUE(logged("TRACE Check if user alice is in MFA required users/groups list"));
  EXPECT_TRUE(logged("TRACE Check if user alice is in MFA rescue users list"));
}

TEST_F(LegacyZoneMfaTest, StarAnswersWithoutLookingTheNameUp) {
  configure("kelvard.legacyzone.mfa.required.users: *\n");
  ADObject u = user(ALICE_DN);
  EXPECT_TRUE(vorn::IsMfaRequiredUser(u, nullptr));
  // No comparison line at all may appear, so "*" is decided before the list is searched.
  for (const std::string& line : lines()) EXPECT_EQ(std::string::npos, line.find("isObjectInList")) << line;
}

// Without an agent no group is found; the user's own groups decide.
TEST_F(LegacyZoneMfaTest, RequiredGroupsThatCannotBeFound) {
  // Takes the fixture's agent out of the environment, so that group lookups have nothing to ask.
  m_env.put(AD_AGENT, nullptr);
  struct Case {
    const char* what;
    std::string groups;
    bool hasGroups;
    bool expected;
    std::string line;
  };
  // The order of the decisions matters. An empty required list answers false even for a user with
  // groups, and a user without groups answers false before a missing group could count. Only then
  // does a group that cannot be resolved make the answer true, so that a failed lookup does not
  // let a possible member skip MFA.
  const Case cases[] = {
      {"no required groups", "", true, false, ""},
      {"user without groups", "admins", false, false, "DEBUG User alice has no group."},
      {"missing group", "admins", true, true, "DEBUG group 'admins' not found, user alice requires MFA"},
      {"missing group by domain name", "admins@samdom.test", true, true,
       "DEBUG group 'admins@samdom.test' not found, user alice requires MFA"},
  };
  for (const Case& c : cases) {
    configure(c.groups.empty() ? "" : "kelvard.legacyzone.mfa.required.groups: " + c.groups + "\n");
    ADObject u = user(ALICE_DN);
    // The value only makes the attribute exist. Since "admins" is not found, there is no group to
    // compare it with.
    if (c.hasGroups) u[VORN_GROUPS] = "S-1-5-21-1-2-3-513";
    EXPECT_EQ(c.expected, vorn::IsMfaRequiredUser(u, nullptr)) << c.what;
    if (!c.line.empty()) {
      EXPECT_TRUE(logged(c.line)) << c.what << "\n" << log_testing::joined(lines());
    }
  }
}

TEST_F(LegacyZoneMfaTest, HierarchicalZonesRefuseTheListsAndScheduleNothing) {
  object_helper_testing::StandInZones zones(m_env);
  zones.hierarchical = true;
  // Registered so that the empty queue checked below means a refusal to schedule, not the lack of
  // a queue to put the task in.
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  ADObject u = user(ALICE_DN);
  for (int check = 0; check < 2; ++check) {
    try {
      if (check == 0) {
        vorn::IsMfaRequiredUser(u, nullptr);
      } else {
        vorn::IsMfaRescueUser(u);
      }
      ADD_FAILURE() << "check " << check << " did not throw";
    } catch (const vorn::SystemException& e) {
      EXPECT_STREQ("Next gen zone should not call into this function.", e.what());
      EXPECT_EQ(0, e.rc());
    }
  }
  // Unlike the two checks, the refresh must return quietly here: an exception would end the test
  // as a failure.
  vorn::RefreshMfaGroups();
  EXPECT_TRUE(queue.keys().empty());
  EXPECT_TRUE(logged("DEBUG No need to fetch MFA groups for next gen zone."));
}

TEST_F(LegacyZoneMfaTest, RefreshSchedulesItsSuccessorByTheInterval) {
  m_env.put(AD_AGENT, nullptr);
  struct Case {
    const char* interval;  // nullptr: the default
    time_t delay;
    bool fetched;
  };
  // A plain number counts minutes and a suffix names the unit: "5" gives 300 seconds, "90s" gives
  // 90. A negative value falls back to the default of 1800. Zero turns off the fetch but still
  // queues the next run after 1800 seconds, so the chain of tasks goes on.
  const Case cases[] = {
      {nullptr, 1800, true},
      {"0", 1800, false},
      {"-1", 1800, true},
      {"5", 300, true},
      {"90s", 90, true},
  };
  // Holds the queue's time still, so that due times can be compared exactly.
  queue_testing::FixedQueueClock clock;
  for (const Case& c : cases) {
    const std::string what = c.interval != nullptr ? c.interval : "default";
    queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
    configure("kelvard.legacyzone.mfa.required.groups: admins\n" +
              (c.interval != nullptr
                   ? std::string("kelvard.legacyzone.mfa.background.fetch.interval: ") + c.interval + "\n"
                   : std::string()));
    // Earlier cases wrote this same line, so the check below needs the count from before the two
    // runs.
    const size_t fetchedBefore = countLogged("DEBUG group 'admins' not found");
    vorn::RefreshMfaGroups();
    // A second run replaces the queued task: at most one waits.
    vorn::RefreshMfaGroups();
    const std::vector<vorn::QueueAblePtr> queued = queue.queued();
    // Must stop the test on failure, because the lines below read queued[0].
    ASSERT_EQ(1u, queued.size()) << what;
    EXPECT_EQ("MfaUpdate", queued[0]->getKey()) << what;
    EXPECT_EQ(queue_testing::FixedQueueClock::NOW + c.delay, queued[0]->getTime()) << what;
    // Each of the two runs looks up "admins" once, hence plus 2; with interval "0" the count stays
    // as it was.
    EXPECT_EQ(c.fetched ? fetchedBefore + 2 : fetchedBefore, countLogged("DEBUG group 'admins' not found")) << what;
    EXPECT_TRUE(logged("DEBUG Next MFA required groups update in " + std::to_string(c.delay) + " seconds.")) << what;
  }
  EXPECT_TRUE(logged("DEBUG Background fetching MFA groups is disabled."));
}

TEST_F(LegacyZoneMfaTest, WithoutTheQueueARefreshFetchesOnceAndSchedulesNothing) {
  m_env.put(AD_AGENT, nullptr);
  configure("kelvard.legacyzone.mfa.required.groups: admins, staff\n");
  // A queue that is still registered would make the refresh schedule a task, so its absence is
  // checked first.
  ASSERT_EQ(nullptr, vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false));
  vorn::RefreshMfaGroups();
  EXPECT_EQ(1u, countLogged("DEBUG group 'admins' not found"));
  EXPECT_EQ(1u, countLogged("DEBUG group 'staff' not found"));
  for (const std::string& line : lines()) EXPECT_EQ(std::string::npos, line.find("Next MFA")) << line;
}

// The queued task runs the refresh, which queues its successor.
TEST_F(LegacyZoneMfaTest, TheTaskRunsTheRefresh) {
  m_env.put(AD_AGENT, nullptr);
  queue_testing::FixedQueueClock clock;
  queue_testing::RegisteredTimeQueue queue(SECOND_RUN_QUEUE);
  vorn::MfaUpdate task(42);
  EXPECT_TRUE(task.isDeDupable());
  EXPECT_FALSE(task.absorbDuplicate(0));
  EXPECT_EQ(42, task.getTime());
  // Run directly, without a queue worker. The due time of 42 plays no part in the result: the
  // successor is due 1800 seconds after the queue clock's NOW, not after 42.
  task.run();
  ASSERT_EQ(1u, queue.keys().size());
  EXPECT_EQ(queue_testing::FixedQueueClock::NOW + 1800, queue.queued()[0]->getTime());
}

}  // namespace
