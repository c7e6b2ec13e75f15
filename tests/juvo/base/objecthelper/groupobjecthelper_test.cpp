// The group object helper over stand-ins for the zones and the agent, with
// the real index files (read back with db5.3_dump) and a real object cache:
// index keys and their removal, index changes and name lookups, the member
// list expiry and refresh decisions, the carrying-over of member lists, the
// member filters, the background refresh queue, auto private groups, the
// AIX group attributes and the cache ages.
#include "juvo/base/include/groupobjecthelper.h"

#include <list>
#include <string>
#include <vector>

#include <ldap.h>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/cache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/runqueue.h"
#include "support/db_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/queue_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::GroupObjectHelper;

// Expected lines are written as the level, a space and the message, so a changed level fails a
// test just as a changed text does.
const char* const GROUP_LOG = "base.objecthelper.group";
// One GUID serves nearly every group here. guidOf(G) gives the form that indexOf and the cache
// work with, and db_testing::fromHex(G) gives the bytes that the index files hold as a record's
// value.
const std::string G = "0123456789abcdef0123456789abcdef";
const std::string GID_IDX = "/var/morvex/gid.idx";
const std::string GNAME_IDX = "/var/morvex/gname.idx";
const std::string STAFF_DN = "CN=Staff,CN=Users,DC=samdom,DC=test";

// Builds a new object on each call, so a test may change it freely. The AD name "Staff" and the
// UNIX name "staff" differ in case on purpose: an index key or a log line then shows which of the
// two it was made from. The group type has the security bit set (-2147483648 + 2); the background
// refresh test swaps in "8", which lacks that bit.
ADObject staff(time_t age = 0) {
  ADObject o = makeObject(STAFF_DN, G, age);
  o[VORN_OBJECT_CATEGORY] = AD_GROUP_CATEGORY;
  o[VORN_GID] = "5000";
  o[VORN_GROUPNAME] = "staff";
  o[AD_GROUPNAME] = "Staff";
  o[AD_CANONICAL_NAME] = "samdom.test/Users/Staff";
  o[AD_GROUP_TYPE] = "-2147483646";
  return o;
}

// "bg-SECOND" while it lives; nothing runs its tasks unless the test does.
class SecondQueue : public queue_testing::RegisteredTimeQueue {
 public:
  // The base class registers the queue under this name. Until an object of this class exists there
  // is no such queue, and scheduleMemberRefresh answers false.
  SecondQueue() : RegisteredTimeQueue(SECOND_RUN_QUEUE) {}
};

// Gives its tests the configuration, the log capture and empty index files. The plain TEST cases
// call static functions of the helper and do without it.
class GroupHelperTest : public object_helper_testing::HelperTest {
 protected:
  // The base set-up runs first and may skip or fail the test. Neither ends this function, hence
  // the check before the index files are touched. Clearing them matters because the tests compare
  // the whole contents of a file, so a record left by an earlier test would count as a difference.
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    helper().clearAllIndexes();
  }
  GroupObjectHelper& helper() { return *GroupObjectHelper::getInstance(); }
  static db_testing::Records records(const std::string& path) { return db_testing::records(path); }
};

TEST(GroupNames, NameKeysAndGidKeys) {
  // A key is a plain name unless it carries a complete "~:SAM:" or "~:UPN:" prefix or is a
  // canonical name with slashes. A backslash, as in DOMAIN\staff, does not disqualify it, and
  // "~:SA" is still a name because the prefix is cut short.
  const struct {
    const char* key;
    bool name;
  } keys[] = {{"staff", true},
              {"DOMAIN\\staff", true},
              {"~:SAM:STAFF@SAMDOM.TEST", false},
              {"~:UPN:STAFF@SAMDOM.TEST", false},
              {"samdom.test/Users/Staff", false},
              {"~:SA", true}};
  for (const auto& k : keys) EXPECT_EQ(k.name, GroupObjectHelper::isNameKey(k.key)) << k.key;
  // A gid is keyed as an unsigned 32-bit number: "-1" becomes 2^32 - 1 = 4294967295, the same key
  // as the text "4294967295". Both spellings of one gid therefore meet in one index record.
  const struct {
    const char* gid;
    const char* key;
  } gids[] = {{"5000", "5000"}, {"-1", "4294967295"}, {"0", "0"}, {"4294967295", "4294967295"}};
  for (const auto& g : gids) EXPECT_EQ(g.key, GroupObjectHelper::gidKey(g.gid)) << g.gid;
}

TEST(GroupNames, SamAccountWithDomain) {
  ADObject computer = makeObject("CN=HOST,CN=Computers,DC=samdom,DC=test", G);
  // Blanks around the account name and the "$" at its end must go: " HOST$ " becomes "HOST". The
  // domain comes from the DC parts of the DN, in capitals, and so wins over the domain passed in.
  computer[AD_GROUPNAME] = " HOST$ ";
  EXPECT_EQ("HOST.SAMDOM.TEST", GroupObjectHelper::getSAMAcctWithDomain(computer, "OTHER.TEST"));
  // A DN without DC parts gives no domain, so the second argument is used instead.
  computer[AD_DN] = "CN=HOST";
  EXPECT_EQ("HOST.OTHER.TEST", GroupObjectHelper::getSAMAcctWithDomain(computer, "OTHER.TEST"));
}

TEST(GroupFilters, MemberAndUsnFilters) {
  // No entries give an empty filter, one entry stands alone, and several are joined by "(|...)".
  // The GUID and SID parts of an extended DN are dropped before the DN is used. Backslash,
  // brackets and star each get a backslash in front, so CN=b\,c (d*) is sent as CN=b\\,c \(d\*\).
  // With groupsOnly the whole is wrapped in an "&" with the group category, and with bySid an
  // entry is sought as a current and as a former SID.
  const struct {
    std::list<std::string> entries;
    bool groupsOnly;
    bool bySid;
    const char* filter;
  } rows[] = {
      {{}, false, false, ""},
      {{"CN=a,DC=x"}, false, false, "(distinguishedName=CN=a,DC=x)"},
      {{"<GUID=00>;<SID=S-1-5>;CN=a,DC=x", "CN=b\\,c (d*),DC=x"},
       false,
       false,
       "(|(distinguishedName=CN=a,DC=x)(distinguishedName=CN=b\\\\,c \\(d\\*\\),DC=x))"},
      {{"CN=a,DC=x", "CN=b,DC=x"},
       true,
       false,
       "(&(objectCategory=Group)(|(distinguishedName=CN=a,DC=x)(distinguishedName=CN=b,DC=x)))"},
      {{"S-1-5-21-1-2-3-1001"}, false, true, "(|(objectSid=S-1-5-21-1-2-3-1001)(sidHistory=S-1-5-21-1-2-3-1001))"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.filter, GroupObjectHelper::memberFilter(row.entries, row.groupsOnly, row.bySid)) << row.filter;
  // Each DN is tied to its own USN inside an "&", so a group matches only while it is still at
  // that USN. As with the member filter, the "|" appears from two pairs on.
  EXPECT_EQ("(&(distinguishedName=CN=a,DC=x)(uSNChanged=7))", GroupObjectHelper::usnFilter({{"CN=a,DC=x", "7"}}));
  EXPECT_EQ("(|(&(distinguishedName=CN=a,DC=x)(uSNChanged=7))(&(distinguishedName=CN=b,DC=x)(uSNChanged=8)))",
            GroupObjectHelper::usnFilter({{"CN=a,DC=x", "7"}, {"CN=b,DC=x", "8"}}));
}

TEST(GroupWorkingList, PushAndPop) {
  // Popping the empty list must be harmless: it neither fails nor leaves anything behind.
  GroupObjectHelper::popWorkingGroup();
  EXPECT_TRUE(GroupObjectHelper::getWorkingGroups().empty());
  GroupObjectHelper::pushWorkingGroup("CN=A");
  GroupObjectHelper::pushWorkingGroup("CN=B");
  // The list works as a stack: the pop takes "CN=B", the last one pushed, and "CN=A" stays.
  GroupObjectHelper::popWorkingGroup();
  EXPECT_EQ(std::list<std::string>{"CN=A"}, GroupObjectHelper::getWorkingGroups());
  // The list is reached through static functions and not through a fixture, so the test empties it
  // itself before it ends.
  GroupObjectHelper::popWorkingGroup();
}

TEST_F(GroupHelperTest, IndexKeysAndTheirRemoval) {
  const std::string g = db_testing::fromHex(G);
  configure("");
  ADObject group = staff();
  helper().index(group);
  // The gid file maps the gid text to the raw GUID bytes, not to the DN. One group leaves exactly
  // one record there.
  EXPECT_EQ((db_testing::Records{{"5000", g}}), records(GID_IDX));
  // Three keys lead to the same GUID: the canonical name as it stands, the UNIX name, and the AD
  // name with the domain taken from the DN, in capitals behind "~:SAM:".
  EXPECT_EQ((db_testing::Records{{"samdom.test/Users/Staff", g}, {"staff", g}, {"~:SAM:STAFF@SAMDOM.TEST", g}}),
            records(GNAME_IDX));
  // Starts the second round from empty files, so that the records compared next come from the
  // second index call alone.
  helper().clearAllIndexes();

  configure("kelvard.cache.upn.index: yes\n");
  // The negative gid must be stored under its unsigned form, as gidKey gives it, or a lookup by
  // 4294967295 would miss the group.
  group[VORN_GID] = "-1";
  helper().index(group);
  EXPECT_EQ((db_testing::Records{{"4294967295", g}}), records(GID_IDX));
  EXPECT_EQ((db_testing::Records{{"samdom.test/Users/Staff", g},
                                 {"staff", g},
                                 {"~:SAM:STAFF@SAMDOM.TEST", g},
                                 {"~:UPN:STAFF@SAMDOM.TEST", g}}),
            records(GNAME_IDX));
  // The log shows the key with the name as the object spells it, "Staff", while the stored record
  // has "STAFF".
  EXPECT_TRUE(hasLine(GROUP_LOG, "TRACE Create index for " + STAFF_DN + " - ~:SAM:Staff@SAMDOM.TEST"));
  // The caller's text is in small letters but the stored "@" keys are in capitals, so the lookup
  // has to bring both to one case. The next check goes through the canonical name, which is stored
  // as it is.
  EXPECT_EQ(vorn::Guid(guidOf(G)), helper().indexOf("staff@samdom.test"));
  EXPECT_EQ(vorn::Guid(guidOf(G)), helper().indexOf("samdom.test/Users/Staff"));

  // Every key goes, the UPN key too: an old name must not find the group.
  configure("");
  // The UPN setting was switched off just before, although the UPN key was written while it was
  // on. Removal must therefore not depend on the present setting, or keys would stay behind after
  // a configuration change.
  helper().clearIndexes(group);
  EXPECT_TRUE(records(GID_IDX).empty());
  EXPECT_TRUE(records(GNAME_IDX).empty());
  EXPECT_TRUE(hasLine(GROUP_LOG, "TRACE clearIndexes " + STAFF_DN));
}

TEST_F(GroupHelperTest, IndexOfPreferredDomains) {
  configure("kelvard.cache.upn.index: true\nkelvard.preferred.login.domains: other.test samdom.test\n");
  ADObject group = staff();
  helper().index(group);
  EXPECT_EQ(guidOf(G), helper().indexOf("Staff"));
  EXPECT_TRUE(hasLine(GROUP_LOG, "TRACE found group object with index:~:UPN:STAFF@SAMDOM.TEST"));
  // The plain name is not tried once the UPN keys are.
  EXPECT_EQ(vorn::Guid(), helper().indexOf("staff_x"));
  // The index files still hold "staff" and the UPN key for SAMDOM.TEST. With only other.test
  // preferred neither is consulted, and the answer is the empty GUID.
  configure("kelvard.cache.upn.index: true\nkelvard.preferred.login.domains: other.test\n");
  EXPECT_EQ(vorn::Guid(), helper().indexOf("staff"));
}

TEST_F(GroupHelperTest, IndexChanged) {
  // The gid and the UNIX name count as index changes even at an equal USN. The canonical name
  // counts only when the USN differs as well: the same new value gives false at "10" and true at
  // "11". A description is part of no key, so it does not count even at a new USN.
  const struct {
    const char* attribute;
    const char* value;
    // The USN of the fresh object. The cached one is at "10", so "10" here stands for an entry
    // that has not changed in the directory.
    const char* usn;
    bool changed;
  } rows[] = {
      {VORN_GID.c_str(), "5001", "10", true},
      {VORN_GROUPNAME.c_str(), "staff2", "10", true},
      {AD_CANONICAL_NAME.c_str(), "samdom.test/Users/Other", "10", false},
      {AD_CANONICAL_NAME.c_str(), "samdom.test/Users/Other", "11", true},
      {AD_GROUPNAME.c_str(), "Other", "11", true},
      {AD_DESCRIPTION.c_str(), "x", "11", false},
  };
  for (const auto& row : rows) {
    ADObject cached = staff();
    cached[AD_USN_CHANGED] = "10";
    ADObject fresh = staff();
    fresh[AD_USN_CHANGED] = row.usn;
    fresh[row.attribute] = row.value;
    EXPECT_EQ(row.changed, helper().indexChanged(cached, fresh)) << row.attribute << " " << row.usn;
  }
}

TEST_F(GroupHelperTest, RequiredAttributes) {
  ADObject group = makeObject(STAFF_DN, G);
  EXPECT_FALSE(helper().hasRequiredAttrs(group));
  // Each missing attribute is added with a blank in front, the name before the gid, so the text
  // can be appended directly to a message. A complete group gives the empty string.
  EXPECT_EQ(" _UnixName _Gid", helper().missingRequiredAttrs(group));
  group[VORN_GROUPNAME] = "staff";
  EXPECT_EQ(" _Gid", helper().missingRequiredAttrs(group));
  group[VORN_GID] = "5000";
  EXPECT_TRUE(helper().hasRequiredAttrs(group));
  EXPECT_EQ("", helper().missingRequiredAttrs(group));
}

TEST_F(GroupHelperTest, MemberExpiryAndRefreshDecisions) {
  // The default limit is 3600 seconds and is exclusive: 3600 is still fresh, 3601 is expired. A
  // list without an acquired time is expired however long the configured age. The flags 0x807 (7
  // plus 0x800) force a refresh, which is honoured at 60 seconds but not at 3, so repeated
  // requests do not fetch again at once. A membership age of -1 expires even a list one second
  // old.
  const struct {
    const char* config;
    long long acquiredAgo;  // -1: no acquired time
    int flags;
    bool fake;
    bool expired;
    const char* line;
  } rows[] = {
      {"", -1, 7, false, true, "Group expired members: first time (AD)"},
      {"kelvard.cache.expires: 100000\n", -1, 7, false, true, "Group expired members: first time (AD)"},
      {"", 3600, 7, false, false, nullptr},
      {"", 3601, 7, false, true, "Group expired members: expired (AD)"},
      {"", 60, 0x807, false, true, "Group expired members: user forced (AD)"},
      {"", 3, 0x807, false, false, nullptr},
      {"kelvard.cache.expires.group.membership: -1\n", 1, 7, false, true, "Group expired members: caching disabled"},
  };
  for (const auto& row : rows) {
    configure(row.config);
    // An age on the boundary (3600 of 3600 seconds) is decided only within
    // one second of the clock: a row that the clock ticked through is asked
    // again.
    for (int attempt = 0;; ++attempt) {
      const long long asked = static_cast<long long>(::time(nullptr));
      ADObject group = staff();
      // The attribute must exist, even if empty. Without it _chkMemberRefresh answers 1 for a
      // group that has no members yet and never gets as far as the age.
      group[VORN_EXPANDED_AD_MEMBERS] = std::list<std::string>();
      if (row.acquiredAgo >= 0) group["_MembershipAcquired"] = asked - row.acquiredAgo;
      // A fresh copy for every attempt, since both calls receive a pointer and could write to it.
      int flags = row.flags;
      const bool expired = helper().expiredMembers(group, &flags, true);
      const int refresh = GroupObjectHelper::_chkMemberRefresh(group, &flags, true);
      // At most five repeats: the sixth attempt is judged even if the clock moved, so the loop
      // cannot run forever.
      if (static_cast<long long>(::time(nullptr)) != asked && attempt < 5) continue;
      EXPECT_EQ(row.expired, expired) << row.config << row.acquiredAgo;
      if (row.line != nullptr) {
        EXPECT_TRUE(hasLine(GROUP_LOG, std::string("TRACE ") + row.line)) << row.line;
      }
      // The answer has three values: 0 for nothing to do, 1 when there is no usable member data at
      // all, and 2 for a list that is there but expired.
      EXPECT_EQ(row.expired ? 2 : 0, refresh) << row.config << row.acquiredAgo;
      break;
    }
  }
  configure("");
  int flags = 7;
  ADObject group = staff();
  EXPECT_EQ(1, GroupObjectHelper::_chkMemberRefresh(group, &flags, true));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG ChkMemberRefresh " + STAFF_DN + ": no members (AD)"));
  // A fake object has no counterpart to refresh from, so the answer drops from 1 to 0 for both
  // values of the last argument.
  group[VORN_IS_FAKEOBJECT] = "TRUE";
  EXPECT_EQ(0, GroupObjectHelper::_chkMemberRefresh(group, &flags, true));
  EXPECT_EQ(0, GroupObjectHelper::_chkMemberRefresh(group, &flags, false));
  ADObject over = staff();
  // The override mark stops the refresh only when the last argument is false. With true, the AD
  // list is still missing and the answer stays 1.
  over["_MembershipOver"] = "TRUE";
  EXPECT_EQ(0, GroupObjectHelper::_chkMemberRefresh(over, &flags, false));
  EXPECT_EQ(1, GroupObjectHelper::_chkMemberRefresh(over, &flags, true));
  // Without a UNIX name and a gid the object is partial, which by itself calls for a refresh.
  ADObject partial = makeObject(STAFF_DN, G);
  EXPECT_EQ(1, GroupObjectHelper::_chkMemberRefresh(partial, &flags, false));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG ChkMemberRefresh " + STAFF_DN + ": Partial object"));
}

TEST_F(GroupHelperTest, CarryOver) {
  // The cached copy holds every list the carry-over deals with, and two different acquired times,
  // 100 and 101, so that a mix-up of the two would show.
  ADObject cached = staff();
  cached[AD_USN_CHANGED] = "10";
  cached[VORN_SUB_GROUPS] = "CN=Sub,DC=samdom,DC=test";
  cached[VORN_COMPUTER_MEMBERS] = "host1.samdom.test";
  cached[VORN_GROUP_MEMBERS] = "alice";
  cached[VORN_GROUP_MEMBERS_DN] = "CN=Alice,DC=samdom,DC=test";
  cached[VORN_EXPANDED_AD_MEMBERS] = "S-1-5-21-1-2-3-1001";
  cached["_MembershipAcquired"] = "100";
  cached["_UnixMembershipAcquired"] = "101";
  cached.setIndexed(true);

  ADObject same = staff();
  // The same USN as the cached copy means that the directory entry is unchanged. The sub groups
  // and the indexed mark are then still valid and are taken along.
  same[AD_USN_CHANGED] = "10";
  helper().carryOver(same, cached);
  EXPECT_EQ("CN=Sub,DC=samdom,DC=test", same.getString(VORN_SUB_GROUPS, ""));
  EXPECT_FALSE(same.attributeExists(VORN_COMPUTER_MEMBERS));  // the cached copy has sub groups
  EXPECT_TRUE(same.isIndexed());
  EXPECT_EQ("alice", same.getString(VORN_GROUP_MEMBERS, ""));
  EXPECT_EQ("101", same.getString("_UnixMembershipAcquired", ""));

  ADObject changed = staff();
  // With a new USN the sub groups may be out of date and the index keys may differ, so neither the
  // list nor the indexed mark is carried. The member lists are carried all the same: their age is
  // judged by the acquired times, not by the USN.
  changed[AD_USN_CHANGED] = "11";
  helper().carryOver(changed, cached);
  EXPECT_FALSE(changed.attributeExists(VORN_SUB_GROUPS));
  EXPECT_FALSE(changed.isIndexed());
  EXPECT_EQ("S-1-5-21-1-2-3-1001", changed.getString(VORN_EXPANDED_AD_MEMBERS, ""));
  EXPECT_EQ("CN=Alice,DC=samdom,DC=test", changed.getString(VORN_GROUP_MEMBERS_DN, ""));

  ADObject overridden = staff();
  // With the override mark the object's UNIX members are not to come from the cache, nor the time
  // that belongs to them. The AD side keeps its time, 100.
  overridden["_MembershipOver"] = "TRUE";
  helper().carryOver(overridden, cached);
  EXPECT_FALSE(overridden.attributeExists(VORN_GROUP_MEMBERS));
  EXPECT_FALSE(overridden.attributeExists("_UnixMembershipAcquired"));
  EXPECT_EQ("100", overridden.getString("_MembershipAcquired", ""));
}

TEST_F(GroupHelperTest, BatchSizeBelowOneIsTheDefault) {
  // A batch of 0 could carry no entries, so any value below 1 is replaced by 100 with a warning,
  // while 7 is taken as it is.
  configure("kelvard.fetch.object.count: 0\n");
  EXPECT_EQ(100, GroupObjectHelper::batchSize());
  EXPECT_TRUE(hasLine(GROUP_LOG, "WARN kelvard.fetch.object.count 0 is below 1, using 100"));
  configure("kelvard.fetch.object.count: 7\n");
  EXPECT_EQ(7, GroupObjectHelper::batchSize());
}

TEST_F(GroupHelperTest, ScheduleMemberRefresh) {
  ADObject group = staff();
  int flags = 7;
  // No queue is registered yet. The false result tells the caller that the refresh has not been
  // scheduled.
  EXPECT_FALSE(helper().scheduleMemberRefresh(group, &flags));
  SecondQueue queue;
  EXPECT_TRUE(helper().scheduleMemberRefresh(group, &flags));
  // The second request also answers true, but the queue keeps one task: the key is made of the DN
  // and the flags in hex, and both are the same.
  EXPECT_TRUE(helper().scheduleMemberRefresh(group, &flags));
  EXPECT_EQ(std::vector<std::string>{"MemberRefresh: " + STAFF_DN + " ops:0x7"}, queue.keys());
  // Different flags give a different key, so a forced refresh is not swallowed by an ordinary one
  // that is already waiting.
  int other = 0x807;
  EXPECT_TRUE(helper().scheduleMemberRefresh(group, &other));
  EXPECT_EQ(2u, queue.keys().size());
}

TEST_F(GroupHelperTest, BackgroundRefreshSkips) {
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  VornCache cache(new vorn::DBStore(), "/var/morvex/dc.cache", nullptr);
  cache.open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
  agent.setDCCache(&cache);
  const long long now = static_cast<long long>(::time(nullptr));

  ADObject distribution = staff();
  distribution[AD_GROUP_TYPE] = "8";
  // The task needs the cached copy of the group, found by its GUID. The object handed to it is not
  // enough, and with nothing in the cache it gives up.
  vorn::RefreshMembers missing(distribution, 7);
  missing.run();
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG Can't find GUID " + G + " in cache. Skipping member update."));
  // The same group is now found, so the run gets past the cache lookup and stops at the group
  // type.
  cache.update(distribution);
  vorn::RefreshMembers skipped(distribution, 7);
  skipped.run();
  EXPECT_TRUE(hasLine(GROUP_LOG, "INFO Group '" + STAFF_DN + "' was skipped because this is a distribution group"));

  ADObject fresh = staff();
  // Both acquired times must be current. The group has the GUID of the distribution group, so the
  // update replaces that copy, and the task finds lists that were renewed while it was waiting.
  fresh["_MembershipAcquired"] = now;
  fresh["_UnixMembershipAcquired"] = now;
  cache.update(fresh);
  vorn::RefreshMembers current(fresh, 7);
  current.run();
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG BG member refresh for " + STAFF_DN + " skipped: no longer expired"));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG Background group members refresh finished"));
}

TEST_F(GroupHelperTest, AutoPrivateGroup) {
  ADObject user = makeObject("CN=svc1,CN=Users,DC=samdom,DC=test", G);
  user.setSID("S-1-5-21-1-2-3-1105");
  user[AD_GROUPNAME] = "svc1";
  user[VORN_UNIXNAME] = "svc1";
  user[VORN_UID] = "5000";
  user[VORN_GID] = "5000";
  // The group is made up from the user alone. Its DN is the user's with one part in front, its SID
  // is the user's with the leading 1 replaced by 99, and its only member is the user, by UNIX name
  // and by DN.
  ADObject group = GroupObjectHelper::makeAutoPrivateGroup(user);
  EXPECT_EQ("CN=AutoPrivateGroup,CN=svc1,CN=Users,DC=samdom,DC=test", group.getString(AD_DN, ""));
  EXPECT_EQ("TRUE", group.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_EQ("-2147483644", group.getString(AD_GROUP_TYPE, ""));
  EXPECT_EQ("65535", group.getString(AD_PRIMARY_GROUP_TOKEN, ""));
  EXPECT_EQ("S-99-5-21-1-2-3-1105", group.sid().toString());
  EXPECT_EQ("svc1", group.getString(VORN_GROUPNAME, ""));
  EXPECT_EQ("5000", group.getString(VORN_GID, ""));
  EXPECT_EQ(std::list<std::string>{"svc1"}, group[VORN_GROUP_MEMBERS].getValues());
  EXPECT_EQ("CN=svc1,CN=Users,DC=samdom,DC=test", group.getString(VORN_GROUP_MEMBERS_DN, ""));
  EXPECT_EQ("CN=Group,CN=Schema,CN=Configuration,SAMDOM.TEST", group.getString("objectCategory", ""));
  // The cache finds objects by GUID, so a group with the user's GUID would collide with the user.
  EXPECT_NE(guidOf(G), group.guid());
}

TEST_F(GroupHelperTest, AixAttributesAndAges) {
  ADObject level = makeObject("CN=ext", G);
  level[VORN_GROUPNAME] = "staff";
  level[VORN_GID] = "5000";
  level["_Required"] = "TRUE";
  level["_Projects"] = "p1";
  level["_Admin"] = "true";
  ADObject group = makeObject(STAFF_DN, G);
  group["_Adms"] = "root";
  // Without the AIX setting the AIX attributes of the level are left out of the merge and do not
  // affect the result, which is true here.
  EXPECT_TRUE(helper().mergeInheritableAttrs(group, level));
  EXPECT_FALSE(group.attributeExists("_Projects"));
  // Removal takes out the UNIX name that the merge brought in, but leaves "_Required" and, with
  // the AIX setting off, the group's own "_Adms".
  helper().removeInheritableAttrs(group);
  EXPECT_TRUE(group.attributeExists("_Adms"));
  EXPECT_FALSE(group.attributeExists(VORN_GROUPNAME));
  EXPECT_TRUE(group.attributeExists("_Required"));

  configure("aix.group.inherit.attrs: yes\n");
  // Remembers how far the log has got, so that only the lines of the next merge are compared.
  const size_t before = lines(GROUP_LOG).size();
  ADObject aix = makeObject(STAFF_DN, G);
  EXPECT_FALSE(helper().mergeInheritableAttrs(aix, level));  // most AIX rows are in neither
  EXPECT_EQ("p1", aix.getString("_Projects", ""));
  const std::vector<std::string> merged = linesAfter(GROUP_LOG, before);
  std::vector<std::string> aixLines;
  for (const std::string& line : merged)
    if (line.find("merged aix group extended attr") != std::string::npos) aixLines.push_back(line);
  // One line per AIX attribute, in a fixed order that is not alphabetical: "_Efs_ks_mode" precedes
  // "_Efs_ks_access". The line appears even for attributes that neither object has, such as
  // "_Dce_export", so it is no proof that a value was copied.
  const std::vector<std::string> expected = {
      "DEBUG merged aix group extended attr _Admin",        "DEBUG merged aix group extended attr _Adms",
      "DEBUG merged aix group extended attr _Dce_export",   "DEBUG merged aix group extended attr _Efs_ks_mode",
      "DEBUG merged aix group extended attr _Efs_ks_access", "DEBUG merged aix group extended attr _Efs_ks_algo",
      "DEBUG merged aix group extended attr _Projects",     "DEBUG merged aix group extended attr _Registry"};
  EXPECT_EQ(expected, aixLines);
  // With the setting on, the inherited AIX attributes are removed too; with it off, "_Adms"
  // survived the same call.
  helper().removeInheritableAttrs(aix);
  EXPECT_FALSE(aix.attributeExists("_Projects"));

  configure("kelvard.cache.expires: 2h\n");
  // "2h" is read as 2 * 3600 = 7200 seconds. The setting for groups, tried next, takes precedence
  // over this general one.
  EXPECT_EQ(7200, helper().getExpireAge());
  EXPECT_EQ(5, helper().getRefreshAge());
  configure("kelvard.cache.expires: 2h\nkelvard.cache.expires.group: 60\n");
  EXPECT_EQ(60, helper().getExpireAge());
}

TEST_F(GroupHelperTest, WithoutAnAgent) {
  ADObject group = staff();
  group[VORN_SUB_GROUPS] = std::list<std::string>();
  group[VORN_GROUP_MEMBERS] = std::list<std::string>();
  std::list<std::string> done;
  int flags = 7;
  // With no connection the fetch returns false and logs its reason to a logger of its own, not to
  // GROUP_LOG.
  EXPECT_FALSE(GroupObjectHelper::fetchGroupUsers(group, done, &flags));
  EXPECT_TRUE(hasLine("base.objecthelper.group.marker", "DEBUG FetchGroupUsers Skip (disconnected): " + STAFF_DN));
  EXPECT_TRUE(GroupObjectHelper::subGroupsNeedRefresh(group, &flags));
  // Nothing to look a group up with: the marker of the member fetch is
  // cleared on the way out.
  EXPECT_TRUE(GroupObjectHelper::fetchGroupMembersDN(STAFF_DN, &flags).isNull());
  EXPECT_EQ(0, vorn::ThreadState::instance()->samShortCircuit);
}

// The inner binding of a directory that answers the first range of a
// group's "member" values and then refuses the next range (an error that is
// no lost server): the values of the first range stay in the object.
class FirstRangeOnly : public ADBinding {
 public:
  explicit FirstRangeOnly(std::list<std::string> firstRange)
      : ADBinding("samdom.test", "FILE:/nonexistent", nullptr, false, "dc1", "", false, false),
        m_firstRange(std::move(firstRange)) {}
  // Connecting and disconnecting do nothing, so the binding never touches the network.
  void connect(const std::string&, const std::string&, bool) override {}
  void disconnect() override {}
  void getAttributeValues(ADObject& object, const std::string& name, bool) override {
    // Counted before the throw, so that failed reads are included and the test can tell that there
    // was no second try.
    ++reads;
    for (const std::string& value : m_firstRange) object[name].addVal(value, false, false);
    VORN_THROW(LDAPException, LDAP_ADMINLIMIT_EXCEEDED, "getAttributeValues search for member;range=1-* failed");
  }
  int reads = 0;

 private:
  const std::list<std::string> m_firstRange;
};

// A caching binding over that directory, connected.
class PartialRangeBinding : public object_helper_testing::StandInBinding {
 public:
  explicit PartialRangeBinding(FirstRangeOnly* inner) : StandInBinding("dc1", true) {
    // The inner binding is put in place before the state is set. The state is set by hand because
    // nothing here really connects.
    setBinding(inner);
    setState(Connected);
  }
};

// A re-read of "member" that fails after a part of the values came in: the
// group is expanded over every value it held before the read (never over
// the part), and no list built then reaches the cache, whose copy keeps its
// complete lists and their acquisition time. Lists built from the part and
// stored as freshly acquired would drop the other members from the group
// for as long as the cached copy is fresh.
TEST_F(GroupHelperTest, AFailedMemberReReadKeepsTheHeldValuesOutOfTheCache) {
  // The DEBUG level is needed for the message about the failed read, which is checked below.
  configure("kelvard.group.membership.subgroup.usncheck: false\nlog.diag.base.objecthelper.group: DEBUG\n");
  object_helper_testing::StandInSchema schema;
  object_helper_testing::StandInZones zones(m_env, {nullptr, &schema});
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  VornCache cache(new vorn::DBStore(), "/var/morvex/dc.cache", nullptr);
  cache.open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
  agent.setDCCache(&cache);
  agent.setJoinedDomain("SAMDOM.TEST");

  // Three member users, fresh in the cache, named by extended DNs.
  const std::vector<std::string> names = {"u1", "u2", "u3"};
  std::list<std::string> values;
  for (size_t i = 0; i < names.size(); ++i) {
    // The digits 100 to 102 at the end keep the three GUIDs apart; with equal ones the users would
    // overwrite each other in the cache.
    const std::string guid = "00000000000000000000000000000" + std::to_string(100 + i);
    const std::string dn = "CN=" + names[i] + ",CN=Users,DC=samdom,DC=test";
    ADObject user = makeObject(dn, guid);
    user[VORN_OBJECT_CATEGORY] = "Person";
    user[VORN_UNIXNAME] = names[i];
    user[AD_SERVER] = "dc1";
    user.setSID("S-1-5-21-1-2-3-" + std::to_string(1100 + i));
    cache.update(user);
    values.push_back("<GUID=" + guid + ">;" + dn);
  }
  // Far enough back to differ from the present time, so a copy stamped anew would be noticed, yet
  // well inside the default limit of 3600 seconds.
  const long long acquired = static_cast<long long>(::time(nullptr)) - 100;
  ADObject group = staff();
  group[AD_GROUP_MEMBERS] = values;
  group[AD_SERVER] = "dc1";
  group[VORN_GROUP_MEMBERS] = std::list<std::string>(names.begin(), names.end());
  group[VORN_SUB_GROUPS] = std::list<std::string>();
  group["_MembershipAcquired"] = acquired;
  group["_UnixMembershipAcquired"] = acquired;
  cache.update(group);

  // The first range holds u1 alone. A list built from it would have one member instead of three.
  FirstRangeOnly* inner = new FirstRangeOnly({values.front()});
  PartialRangeBinding binding(inner);
  agent.setStarted(true);
  agent.setDCBinding(&binding);
  agent.setBinding("SAMDOM.TEST", &binding);

  std::list<std::string> done;
  int flags = 7;
  // The result is true although the read fails: the lists are rebuilt in memory from the values
  // held before.
  const bool rebuilt = GroupObjectHelper::fetchGroupUsers(group, done, &flags);
  agent.setDCBinding(nullptr);
  EXPECT_EQ(1, inner->reads);
  EXPECT_TRUE(rebuilt);
  EXPECT_TRUE(hasLine(GROUP_LOG,
                      "DEBUG getAttributeValues threw getAttributeValues search for member;range=1-* failed. "
                      "Continuing to process 3 members for group " +
                          STAFF_DN))
      << log_testing::joined(lines(GROUP_LOG));
  // In memory: every member held before the read.
  EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()),
            object_helper_testing::listOf(group, AD_GROUP_MEMBERS));
  EXPECT_EQ(names, object_helper_testing::listOf(group, VORN_GROUP_MEMBERS));
  // In the cache: the copy from before, lists and acquisition time.
  ADObject cached = cache.fetch(guidOf(G));
  ASSERT_FALSE(cached.isNull());
  EXPECT_EQ(names, object_helper_testing::listOf(cached, VORN_GROUP_MEMBERS));
  EXPECT_EQ(std::to_string(acquired), cached.getString("_MembershipAcquired", ""));
  EXPECT_EQ(std::to_string(acquired), cached.getString("_UnixMembershipAcquired", ""));
}

TEST_F(GroupHelperTest, MemberFetchByDNMarksTheThread) {
  // An agent whose finds by DN record the thread's member-fetch flag.
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  std::vector<int> marks;
  // The flag is noted at the moment of the find, as it is 0 again by the time the fetch returns.
  agent.onFindByDn([&marks](const std::string&, const char**, int*) {
    marks.push_back(vorn::ThreadState::instance()->samShortCircuit);
    return object_helper_testing::noObject();
  });
  int flags = 7;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupMembersDN(STAFF_DN, &flags).isNull());
  // One entry means one find, made with the flag set. The flag must be cleared after a miss too,
  // or later lookups on this thread would run as if inside a member fetch.
  EXPECT_EQ(std::vector<int>{1}, marks);
  EXPECT_EQ(0, vorn::ThreadState::instance()->samShortCircuit);
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG fetchGroupMembersDN " + vorn::toLower(STAFF_DN) + " cacheOps 7"));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG fetchGroupMembersDN group " + STAFF_DN + " not found"));
}

// The negative entries of the UNIX-name and gid finders: stored after a
// lookup that raised nothing, never after a failed one.
TEST_F(GroupHelperTest, NegativeEntriesOnlyAfterAClearMiss) {
  object_helper_testing::StandInSchema schema;
  object_helper_testing::StandInZones zones(m_env, {nullptr, &schema});
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  object_helper_testing::StandInBinding binding;
  agent.setJoinedDomain("SAMDOM.TEST");
  agent.setBinding("SAMDOM.TEST", &binding);
  // 3 includes 0x2, without which no negative entry is stored.
  int flags = 3;
  ADObject miss = GroupObjectHelper::findGroupByUnixName("nosuch", true, &flags);
  // A stored miss is not a null object but one that carries the VORN_NONEXIST mark, so callers
  // have to look for the mark as well as for null.
  ASSERT_FALSE(miss.isNull());
  EXPECT_TRUE(miss.attributeExists(VORN_NONEXIST));
  ADObject gidMiss = helper().findGroupByGID(7777, true, &flags);
  ASSERT_FALSE(gidMiss.isNull());
  EXPECT_TRUE(gidMiss.attributeExists(VORN_NONEXIST));
  std::vector<std::string> groupNegatives;
  for (const std::string& n : binding.negatives)
    if (n.compare(0, 6, "Group ") == 0) groupNegatives.push_back(n);
  EXPECT_EQ((std::vector<std::string>{"Group _UnixName=nosuch", "Group _Gid=7777"}), groupNegatives);

  // Without the switch or without 0x2: a plain miss.
  EXPECT_TRUE(GroupObjectHelper::findGroupByUnixName("nosuch", false, &flags).isNull());
  int readOnly = 1;
  EXPECT_TRUE(GroupObjectHelper::findGroupByUnixName("nosuch", true, &readOnly).isNull());
  // A name with "/" is a miss without any lookup.
  const size_t asked = schema.asked.size();
  EXPECT_TRUE(GroupObjectHelper::findGroupByUnixName("a/b", true, &flags).isNull());
  EXPECT_EQ(asked, schema.asked.size());

  // The directory out of reach: a plain miss.
  binding.negatives.clear();
  schema.failWith = -1;
  EXPECT_TRUE(GroupObjectHelper::findGroupByUnixName("nosuch", true, &flags).isNull());
  EXPECT_TRUE(helper().findGroupByGID(7777, true, &flags).isNull());
  // An outage says nothing about whether the group exists. Remembering it as a miss would hide a
  // real group even after the directory is back.
  for (const std::string& n : binding.negatives) EXPECT_NE(0, n.compare(0, 6, "Group ")) << n;
}

}  // namespace
