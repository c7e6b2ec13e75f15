// The auto zone's lists over a stand-in agent and a real object cache: the
// scope markers (made, stored, flushed), the matching of account names, the
// allow rules and the SIDs they record, the group-list test against cached
// groups, the group expansion decision, the member lists rebuilt from cached
// users, the enumeration bases over the domain list, the objects an
// enumeration returns, and the return limit and index walk of nextItem.
#include "juvo/base/include/autoschema.h"

#include <pthread.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/thread.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::AutoSchema;

// The log category that each hasLine check in these tests reads.
const char* const AUTO_LOG = "base.schema.auto";
const std::string CACHE_PATH = "/var/morvex/dc.cache";
// The three scope markers carry this same DN, so the tests tell them apart by their filter and by
// the GUID made from it.
const std::string MARKER_DN = "CN=SearchMark,CN=OLVANTI MARKER,localhost";
const std::string PERSON = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
const std::string GROUP = "CN=Group,CN=Schema,CN=Configuration,DC=samdom,DC=test";

const std::string JSMITH_DN = "CN=John Smith,CN=Users,DC=samdom,DC=test";
const std::string JSMITH_SID = "S-1-5-21-111-222-333-1105";
const std::string JSMITH_GUID = "11111111111111111111111111111105";
const std::string JDOE_SID = "S-1-5-21-111-222-333-1106";
const std::string STAFF_DN = "CN=staff,CN=Users,DC=samdom,DC=test";
const std::string STAFF_SID = "S-1-5-21-111-222-333-2001";
const std::string LIST_DN = "CN=news,CN=Users,DC=samdom,DC=test";
const std::string LIST_SID = "S-1-5-21-111-222-333-2002";

// The name serves as both the CN and the account name. No UNIX name is set; a test that needs the
// user to count as a UNIX user adds one.
ADObject user(const std::string& name, const std::string& sid, const std::string& guid) {
  ADObject o = makeObject("CN=" + name + ",CN=Users,DC=samdom,DC=test", guid);
  o[AD_OBJECT_CATEGORY] = PERSON;
  o[AD_USERNAME] = name;
  o.setSID(sid);
  return o;
}

ADObject jsmith() {
  ADObject o = makeObject(JSMITH_DN, JSMITH_GUID);
  o[AD_OBJECT_CATEGORY] = PERSON;
  o[AD_USERNAME] = "jsmith";
  o[VORN_UPN] = "john.smith@corp.example";
  o.setSID(JSMITH_SID);
  return o;
}

// The type is the text of the AD groupType value, a signed 32-bit number whose top bit marks a
// security group. "-2147483646" is 0x80000002, a global security group; "2" is the same scope
// without that bit, a distribution group.
ADObject group(const std::string& dn, const std::string& sid, const std::string& guid, const std::string& type) {
  ADObject o = makeObject(dn, guid);
  o[AD_OBJECT_CATEGORY] = GROUP;
  // Cuts the first RDN's value out of the DN: in "CN=staff,CN=Users,..." the comma is at 8, so 8 -
  // 3 = 5 characters from position 3 give "staff". The DN has to start with "CN=", and an escaped
  // comma in the name would cut it short.
  o[AD_USERNAME] = dn.substr(3, dn.find(',') - 3);
  o[AD_GROUP_TYPE] = type;
  o.setSID(sid);
  return o;
}

// Fixture with a real cache on CACHE_PATH, an agent whose answers the tests control, and a fresh
// schema for each test. What the agent is asked is noted in m_sidFinds and m_markerHeld, so a test
// can also check which look-ups took place.
class AutoListsTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be checked
    // here before anything is built on top of it.
    if (IsSkipped() || HasFatalFailure()) return;
    // The helpers are process-wide singletons. SIDs and ids indexed by an earlier test would
    // otherwise still lead to objects that this test's cache doesn't hold.
    vorn::ADObjectHelper::getInstance()->clearAllIndexes();
    vorn::UserObjectHelper::getInstance()->clearAllIndexes();
    m_cache.reset(new VornCache(new vorn::DBStore(), CACHE_PATH, nullptr));
    m_cache->open(CACHE_PATH, VornCache::OpenOrCreate);
    // The stand-in agent finds no object by SID and notes, for every
    // binding asked for, whether the calling thread held the marker mutex.
    m_agent.reset(new standin_agent::StandInAgent());
    // Has to come before the schema is used, since the helpers then work with this agent and test
    // environment.
    object_helper_testing::standInForHelpers(*m_agent, m_env);
    m_agent->onFindBySid([this](const vorn::SID& sid, const char**, int*) {
      m_sidFinds.push_back(sid.toString());
      return object_helper_testing::noObject();
    });
    // The handler needs the agent itself to pass the request on to its binding table, so a test
    // still gets the binding it registered with setBinding.
    standin_agent::StandInAgent* agent = m_agent.get();
    m_agent->onGetBinding([this, agent](const std::string& domain) {
      const vorn::Mutex& marker = AutoSchema::gAutoMarkerAccess;
      // The count is tested first because a pthread_t has no "nobody" value: the owner means
      // something only while the mutex is held. The entry is true when the asking thread is the
      // holder, not when some other thread is.
      m_markerHeld.push_back(marker.count() > 0 && ::pthread_equal(marker.owner(), ::pthread_self()) != 0);
      return agent->tableBinding(domain);
    });
    m_agent->setJoinedDomain("SAMDOM.TEST");
    m_agent->setDomainInfoList();
    // The agent gets a bare pointer; m_cache keeps ownership and has to outlive the agent.
    m_agent->setDCCache(m_cache.get());
    m_schema.reset(new AutoSchema());
  }
  // GoogleTest runs this even when SetUp returned early, which is fine because resetting an empty
  // pointer does nothing. The schema goes first, then the agent it works through, then the cache
  // the agent points to.
  void TearDown() override {
    m_schema.reset();
    m_agent.reset();
    m_cache.reset();
    HelperTest::TearDown();
  }

  // Stores an object in the cache and its SID in the AD helper's index.
  void cacheWithSid(ADObject object) {
    // The cache is read by GUID and the index leads from a SID to that GUID, so finding a member
    // or group by its SID takes both steps.
    m_cache->store(object);
    vorn::ADObjectHelper::getInstance()->index(object);
  }

  // A stored marker of a scope type holding sids, populated or not.
  void storeMarker(int scope, const std::list<std::string>& sids, bool populated) {
    ADObject marker = m_schema->getScopeMarker(scope, true);
    // Replaces the whole list; SIDs recorded earlier in the same scope are lost unless the caller
    // passes them again.
    marker[VORN_SEARCH_SID_LIST] = sids;
    // With populated false the flag is left as it is, not cleared.
    if (populated) marker[VORN_SEARCH_SID_LIST_POPULATED] = "TRUE";
    m_cache->store(marker);
  }

  std::list<std::string> markerSids(int scope) {
    // Passing false keeps this a pure read: no marker is made just by looking. An empty result can
    // mean no marker, no list or an empty list, so a test that cares about the difference asks
    // getScopeMarker itself.
    ADObject marker = m_schema->getScopeMarker(scope, false);
    if (marker.isNull() || !marker.attributeExists(VORN_SEARCH_SID_LIST)) return {};
    return marker[VORN_SEARCH_SID_LIST].getValues();
  }

  // Declared before the agent and the schema so that plain member destruction, which runs in
  // reverse, also removes it after them.
  std::unique_ptr<VornCache> m_cache;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
  // SIDs the agent was asked for, in order and with repeats. A SID answered from the cache leaves
  // no entry.
  std::vector<std::string> m_sidFinds;
  // One entry for each binding requested. Tests that judge a single call clear it first.
  std::vector<bool> m_markerHeld;
  std::unique_ptr<AutoSchema> m_schema;
};

// ---- scope markers

TEST_F(AutoListsTest, ScopeMarkersAreMadeByFilterStoredByTheCallerAndFlushed) {
  const struct {
    int scope;
    const char* filter;
  } scopes[] = {{vorn::AUTO_USER_SCOPE, "(AutoZoneUserScope=*)"},
                {vorn::AUTO_GROUP_SCOPE, "(AutoZoneGroupScope=*)"},
                {vorn::AUTO_USER_GROUP_SCOPE, "(AutoZoneUserGroupScope=*)"}};
  for (const auto& s : scopes) {
    // Without the create flag, a scope that has no stored marker gives a null object.
    EXPECT_TRUE(m_schema->getScopeMarker(s.scope, false).isNull()) << s.filter;
    ADObject marker = m_schema->getScopeMarker(s.scope, true);
    ASSERT_FALSE(marker.isNull()) << s.filter;
    EXPECT_EQ(MARKER_DN, marker.getString(AD_DN, ""));
    EXPECT_EQ("localhost", marker.getString(AD_SERVER, ""));
    EXPECT_EQ("CN=AutoZoneGroup,CN=Schema,CN=Configuration,localhost", marker.getString(AD_OBJECT_CATEGORY, ""));
    EXPECT_EQ(s.filter, marker.getString(VORN_LDAP_FILTER, ""));
    EXPECT_FALSE(marker.getString(VORN_ATTRIBUTE_HASH, "").empty());
    // The GUID follows from the filter text alone, which is how a marker made later finds the same
    // place in the cache.
    EXPECT_EQ(vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(s.filter, false), marker.guid());
    EXPECT_TRUE(hasLine(AUTO_LOG, std::string("DEBUG New marker object for ") + s.filter));
    // Made, not stored.
    EXPECT_TRUE(m_schema->getScopeMarker(s.scope, false).isNull()) << s.filter;
  }
  // 4 is no scope, and even the create flag makes no marker for it.
  EXPECT_TRUE(m_schema->getScopeMarker(4, true).isNull());
  EXPECT_EQ("(AutoZoneUserScope=*)",
            m_schema->getScopeMarkerForCategory(AD_USER_CATEGORY, true).getString(VORN_LDAP_FILTER, ""));
  EXPECT_EQ("(AutoZoneGroupScope=*)",
            m_schema->getScopeMarkerForCategory(AD_GROUP_CATEGORY, true).getString(VORN_LDAP_FILTER, ""));
  EXPECT_TRUE(m_schema->getScopeMarkerForCategory("Computer", true).isNull());

  // Nothing to flush yet.
  m_schema->flushScopeMarkers();
  // This check has to stand before the next flush, which writes the very line that must be missing
  // here.
  EXPECT_FALSE(hasLine(AUTO_LOG, "DEBUG Cleared all scope marker object cached for AutoZone Person"));

  // Two of the three markers are stored, one populated and one not. The flush has to remove both
  // kinds and cope with the third one being absent.
  storeMarker(vorn::AUTO_USER_SCOPE, {JSMITH_SID}, true);
  storeMarker(vorn::AUTO_GROUP_SCOPE, {STAFF_SID}, false);
  // Taken before the flush, as the stored marker is gone afterwards.
  const vorn::Guid userGuid = m_schema->getScopeMarker(vorn::AUTO_USER_SCOPE, false).guid();
  EXPECT_EQ(std::list<std::string>{JSMITH_SID}, markerSids(vorn::AUTO_USER_SCOPE));
  m_schema->flushScopeMarkers();
  for (const auto& s : scopes) EXPECT_TRUE(m_schema->getScopeMarker(s.scope, false).isNull()) << s.filter;
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG Cleared all scope marker object cached for AutoZone Person"));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG Cleared all scope marker object cached for AutoZone Group"));
  // The markers come back under their GUIDs.
  EXPECT_EQ(userGuid, m_schema->getScopeMarker(vorn::AUTO_USER_SCOPE, true).guid());
}

// ---- name lists

TEST_F(AutoListsTest, AnEntryMatchesByItsForm) {
  const struct {
    std::list<std::string> names;
    bool matches;
  } cases[] = {
      {{"jsmith"}, true},
      {{"JSmith"}, true},
      {{"jdoe"}, false},
      {{"jdoe", "jsmith"}, true},
      {{"jsmith@samdom.test"}, true},
      {{"JSMITH@SAMDOM.TEST"}, true},
      {{"jsmith@other.test"}, false},
      {{"cn=john smith,cn=users,dc=samdom,dc=test"}, true},
      {{"CN=Jane Doe,CN=Users,DC=samdom,DC=test"}, false},
      {{"<GUID=" + JSMITH_GUID + ">"}, true},
      {{"<GUID=22222222222222222222222222222222>"}, false},
      {{"<SID=" + JSMITH_SID + ">"}, true},
      {{"<SID=" + JDOE_SID + ">"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // A new object for each row, so that nothing a call may leave on it reaches the next row.
    ADObject o = jsmith();
    std::string text;
    for (const std::string& n : c.names) text += n + " ";
    EXPECT_EQ(c.matches, m_schema->isObjectInList(o, c.names)) << text;
  }
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG isObjectInList: " + JSMITH_DN + " returns true"));
  // A bare entry such as "jdoe" is logged with the domain SAMDOM.TEST, although the entry itself
  // names none.
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG isObjectInList(SAM): domain=SAMDOM.TEST, name=jdoe, objname=jsmith"));
}

// ---- allow rules

TEST_F(AutoListsTest, AllowRulesByList) {
  // User lists narrow users and group lists narrow groups. With "auto.schema.groups: news", staff
  // is refused while both users pass; with "auto.schema.allow.users: jsmith", jdoe is refused
  // while staff passes. A user list or a group list also turns off the expansion of staff, even
  // where staff itself stays allowed.
  const struct {
    const char* keys;
    bool jsmith, jdoe, staff, computer, expandStaff;
  } cases[] = {
      {"", true, true, true, true, true},
      {"auto.schema.allow.users: jsmith\n", true, false, true, true, false},
      {"auto.schema.groups: staff\n", true, true, true, true, false},
      {"auto.schema.groups: news\n", true, true, false, true, false},
      {"kelvard.get.group.membership: no\n", true, true, false, true, true},
      {"auto.schema.allow.users: jsmith\nkelvard.get.group.membership: no\n", true, false, false, true, false},
  };
  for (const auto& c : cases) {
    // Each row relies on configure dropping the keys of the row before: the third row expects jdoe
    // to pass, which the second row's user list would prevent.
    configure(c.keys);
    // 0x2 stays out on purpose. With it, the SIDs allowed in one row would be recorded in the
    // marker and let the same users through in later rows whatever the list says.
    int ops = 0x1;
    ADObject u1 = jsmith();
    ADObject u2 = user("jdoe", JDOE_SID, "11111111111111111111111111111106");
    ADObject g = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
    // Neither a user nor a group, so no row's keys apply to it and it passes throughout.
    ADObject host = makeObject("CN=ws1,CN=Computers,DC=samdom,DC=test", "33333333333333333333333333333333");
    host[AD_OBJECT_CATEGORY] = "CN=Computer,CN=Schema,CN=Configuration,DC=samdom,DC=test";
    EXPECT_EQ(c.jsmith, m_schema->isObjectAllowed(u1, &ops)) << c.keys;
    EXPECT_EQ(c.jdoe, m_schema->isObjectAllowed(u2, &ops)) << c.keys;
    EXPECT_EQ(c.staff, m_schema->isObjectAllowed(g, &ops)) << c.keys;
    EXPECT_EQ(c.computer, m_schema->isObjectAllowed(host, &ops)) << c.keys;
    // The literal 1 can't turn into a pointer, so this calls the other overload, which decides
    // whether the group's members are to be expanded rather than whether the group is allowed.
    EXPECT_EQ(c.expandStaff, m_schema->isObjectAllowed(g, 1)) << c.keys;
    // With 0 in place of 1 the answer is true in every row, including those where the expansion is
    // refused.
    EXPECT_TRUE(m_schema->isObjectAllowed(g, 0)) << c.keys;
  }
  EXPECT_TRUE(hasLine(AUTO_LOG, "TRACE Disallow group object: " + STAFF_DN));
  // Without 0x2 nothing was recorded.
  EXPECT_TRUE(markerSids(vorn::AUTO_USER_SCOPE).empty());
  EXPECT_TRUE(markerSids(vorn::AUTO_GROUP_SCOPE).empty());

  // Unlike "auto.schema.groups: staff", which lets the group in but does not expand it, this key
  // expands the groups it names and no others.
  configure("auto.schema.allow.groups: staff\n");
  ADObject g = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
  ADObject other = group(LIST_DN, LIST_SID, "22222222222222222222222222222002", "-2147483646");
  EXPECT_TRUE(m_schema->isObjectAllowed(g, 1));
  EXPECT_FALSE(m_schema->isObjectAllowed(other, 1));
}

TEST_F(AutoListsTest, AllowedSidsGoIntoTheMarkerAndAPopulatedMarkerDecides) {
  configure("auto.schema.allow.users: jsmith jdoe\nauto.schema.groups: staff\n");
  // 7 includes 0x2, the bit that lets an allowed SID be recorded.
  int ops = 7;
  ADObject u1 = jsmith();
  std::list<std::string> sids;
  // This overload hands the SID to the caller's list and leaves the marker alone even though 0x2
  // is set. The caller is then the one to store what it collected.
  EXPECT_TRUE(m_schema->isObjectAllowed(u1, &ops, sids));
  EXPECT_EQ(std::list<std::string>{JSMITH_SID}, sids);
  EXPECT_TRUE(markerSids(vorn::AUTO_USER_SCOPE).empty());

  // Without a list to fill, the same check writes the SID into the stored marker at once.
  EXPECT_TRUE(m_schema->isObjectAllowed(u1, &ops));
  EXPECT_EQ(std::list<std::string>{JSMITH_SID}, markerSids(vorn::AUTO_USER_SCOPE));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG Update AutoZone Scope Marker object for Person"));
  ADObject u2 = user("jdoe", JDOE_SID, "11111111111111111111111111111106");
  EXPECT_TRUE(m_schema->isObjectAllowed(u2, &ops));
  // The comparison depends on order. 1105 comes before 1106 both by admission and by text, so this
  // doesn't settle which of the two orders the marker follows.
  EXPECT_EQ((std::list<std::string>{JSMITH_SID, JDOE_SID}), markerSids(vorn::AUTO_USER_SCOPE));
  ADObject g = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
  EXPECT_TRUE(m_schema->isObjectAllowed(g, &ops));
  // Groups have a marker of their own; the user marker is not touched by this.
  EXPECT_EQ(std::list<std::string>{STAFF_SID}, markerSids(vorn::AUTO_GROUP_SCOPE));

  // A SID in the marker needs no list match; a populated marker refuses
  // what it lacks, even when the list names it.
  configure("auto.schema.allow.users: nobody\n");
  std::list<std::string> none;
  EXPECT_TRUE(m_schema->isObjectAllowed(u1, &ops, none));
  // The SID is already in the marker, so there is nothing new to hand back.
  EXPECT_TRUE(none.empty());
  configure("auto.schema.allow.users: jsmith jdoe\n");
  // Replaces the recorded pair with jsmith alone and marks the list as complete. jdoe is then
  // refused although the key set just before names him.
  storeMarker(vorn::AUTO_USER_SCOPE, {JSMITH_SID}, true);
  EXPECT_TRUE(m_schema->isObjectAllowed(u1, &ops));
  EXPECT_FALSE(m_schema->isObjectAllowed(u2, &ops));
}

// Both users are members of a listed group, but news is a distribution group, so membership in it
// admits nobody. The groups are reached through the SIDs in the user-group marker.
TEST_F(AutoListsTest, GroupListAdmitsMembersOfSecurityGroupsOnly) {
  configure("auto.schema.allow.groups: staff news\n");
  // Stamps staff's cached membership as just acquired, so that its member list can be used as it
  // stands. news needs no stamps because it is skipped for its type.
  const long long now = static_cast<long long>(::time(nullptr));
  ADObject staff = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
  staff[VORN_EXPANDED_AD_MEMBERS] = std::list<std::string>{JSMITH_SID};
  staff[VORN_MEMBERSHIP_ACQUIRED] = now;
  staff[VORN_UNIX_MEMBERSHIP_ACQUIRED] = now;
  // Type "2" lacks the security bit. This is the one difference that matters between the two
  // groups, as each holds one of the users.
  ADObject news = group(LIST_DN, LIST_SID, "22222222222222222222222222222002", "2");
  news[VORN_EXPANDED_AD_MEMBERS] = std::list<std::string>{JDOE_SID};
  cacheWithSid(staff);
  cacheWithSid(news);
  std::list<std::string> groupSids{STAFF_SID, LIST_SID};
  groupSids.sort();
  storeMarker(vorn::AUTO_USER_GROUP_SCOPE, groupSids, true);

  int ops = 0x1;
  ADObject u1 = jsmith();
  ADObject u2 = user("jdoe", JDOE_SID, "11111111111111111111111111111106");
  const vorn::ValueList names{"staff", "news"};
  EXPECT_TRUE(m_schema->isObjectInGroupList(u1, names, &ops));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG AD User jsmith(sid:" + JSMITH_SID + ") is allowed in AutoZone."));
  EXPECT_FALSE(m_schema->isObjectInGroupList(u2, names, &ops));
  EXPECT_TRUE(hasLine(AUTO_LOG, "INFO Group '" + LIST_DN + "' was skipped because this is a distribution group"));
  // The general check comes to the same answers by way of the configured group list.
  EXPECT_TRUE(m_schema->isObjectAllowed(u1, &ops));
  EXPECT_FALSE(m_schema->isObjectAllowed(u2, &ops));

  // A group SID found neither in the cache nor by the agent.
  storeMarker(vorn::AUTO_USER_GROUP_SCOPE, {"S-1-5-21-111-222-333-2999"}, true);
  EXPECT_FALSE(m_schema->isObjectInGroupList(u1, names, &ops));
  EXPECT_TRUE(
      hasLine(AUTO_LOG, "DEBUG Group(sid=S-1-5-21-111-222-333-2999) not found in cache, search again in AD...."));
  EXPECT_TRUE(hasLine(AUTO_LOG, "INFO Unable to find group with sid 'S-1-5-21-111-222-333-2999' in AD. All users in "
                                "this group are not included in the AutoZone."));
  // The list covers the whole test, so a single entry also shows that staff and news were taken
  // from the cache without asking the agent.
  EXPECT_EQ(std::vector<std::string>{"S-1-5-21-111-222-333-2999"}, m_sidFinds);
}

// The binding handler notes whether the mutex was held at each request. Requests made while the
// marker is being refilled are thus the points at which the locking is observed.
TEST_F(AutoListsTest, PopulationHoldsTheMarkerMutexWhileItReplacesTheMarkers) {
  // Threading is switched on for this test, whose subject is a mutex, and off again at its end.
  Thread::setThreadsActive(true);
  const struct {
    const char* keys;
    DSObjectType type;
    int scope;
    const char* missing;
  } cases[] = {
      {"auto.schema.groups: staff\n", DSObjectType_Group, vorn::AUTO_GROUP_SCOPE,
       "INFO Unable to find group with name 'staff'."},
      {"auto.schema.allow.users: jdoe\n", DSObjectType_User, vorn::AUTO_USER_SCOPE,
       "INFO Unable to find user with name 'jdoe'."},
  };
  for (const auto& c : cases) {
    configure(c.keys);
    // Drops the requests of the previous row, so each row answers for its own population.
    m_markerHeld.clear();
    m_schema->populateCache(c.type, "");
    // Without this the loop below would pass on an empty vector and prove nothing.
    ASSERT_FALSE(m_markerHeld.empty()) << c.keys;
    for (bool held : m_markerHeld) EXPECT_TRUE(held) << c.keys;
    EXPECT_TRUE(hasLine(AUTO_LOG, c.missing)) << c.keys;
    // Nothing found, the limit of 1000 not reached: an empty, unpopulated list.
    ADObject marker = m_schema->getScopeMarker(c.scope, false);
    // Needed beside the check on the SIDs, because markerSids gives an empty list for a missing
    // marker as well.
    ASSERT_FALSE(marker.isNull()) << c.keys;
    EXPECT_TRUE(markerSids(c.scope).empty()) << c.keys;
    EXPECT_EQ(0, vorn::ThreadState::instance()->autoSchemaAllow) << c.keys;
  }
  // Each lock taken during the population has been released again.
  EXPECT_EQ(0, AutoSchema::gAutoMarkerAccess.count());
  Thread::setThreadsActive(false);
}

// ---- member lists

TEST_F(AutoListsTest, MemberListsComeFromCachedUsers) {
  const std::string A = "S-1-5-21-111-222-333-1201";
  // B is never cached, so it stands for a member whose user object can't be found. A and C have
  // different accounts but share the UNIX name "alice".
  const std::string B = "S-1-5-21-111-222-333-1202";
  const std::string C = "S-1-5-21-111-222-333-1203";
  ADObject a = user("alice", A, "44444444444444444444444444441201");
  a[VORN_UNIXNAME] = "alice";
  a[VORN_EXT_APPLIED] = "1";
  ADObject c = user("alice2", C, "44444444444444444444444444441203");
  c[VORN_UNIXNAME] = "alice";
  c[VORN_EXT_APPLIED] = "1";
  cacheWithSid(a);
  cacheWithSid(c);

  // collect says whether SIDs are gathered into the set, limit bounds how many are added (0 means
  // no bound), and added counts new ones only. Starting from {A}, just C is new, so the call
  // returns 1. With limit 1 it stops gathering after A, yet the group's member names are rebuilt
  // in full.
  const struct {
    std::set<std::string> before;
    bool collect;
    int limit;
    int added;
    std::set<std::string> after;
  } cases[] = {
      {{}, true, 0, 2, {A, C}},
      {{}, true, 1, 1, {A}},
      {{A}, true, 0, 1, {A, C}},
      {{}, false, 0, 0, {}},
  };
  for (const auto& k : cases) {
    ADObject staff = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
    staff[VORN_EXPANDED_AD_MEMBERS] = std::list<std::string>{A, B, C};
    // An old name that must be gone afterwards: the list is rebuilt, not added to.
    staff[VORN_GROUP_MEMBERS] = std::list<std::string>{"stale"};
    m_cache->store(staff);
    // The call changes the set, and the table row is const.
    std::set<std::string> sids = k.before;
    int ops = 0x1;
    EXPECT_EQ(k.added, m_schema->getUsersInGroup(staff, &ops, sids, k.collect, k.limit));
    EXPECT_EQ(k.after, sids);
    EXPECT_EQ(std::list<std::string>{"alice"}, staff[VORN_GROUP_MEMBERS].getValues());
    // Read again by GUID to show that the rebuilt list was stored in the cache and not just set on
    // the object passed in.
    ADObject cached = m_cache->fetch(staff.guid());
    EXPECT_EQ(std::list<std::string>{"alice"}, cached[VORN_GROUP_MEMBERS].getValues());
    EXPECT_FALSE(cached.getString(VORN_UNIX_MEMBERSHIP_ACQUIRED, "").empty());
  }
  // Three SIDs give one UNIX member: B is skipped as not cached, and A and C fall together under
  // the name "alice".
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG getUsersInGroup: " + STAFF_DN + " has 3 AD Members and 1 UNIX Members"));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG user " + B + " is not found in cache, skip it."));
  // The thread's pass through the allow lists ends with the call.
  EXPECT_EQ(0, vorn::ThreadState::instance()->autoSchemaAllow);

  // A group without members still gets its time stamp.
  ADObject empty = group(LIST_DN, LIST_SID, "22222222222222222222222222222002", "-2147483646");
  std::set<std::string> sids;
  int ops = 0x1;
  EXPECT_EQ(0, m_schema->getUsersInGroup(empty, &ops, sids, true, 0));
  EXPECT_TRUE(empty[VORN_GROUP_MEMBERS].getValues().empty());
  EXPECT_FALSE(empty.getString(VORN_UNIX_MEMBERSHIP_ACQUIRED, "").empty());

  // Only the groups of the user-group marker are refreshed here.
  ADObject staff = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
  staff[VORN_EXPANDED_AD_MEMBERS] = std::list<std::string>{A};
  // No user-group marker exists yet, so staff is not among the groups to refresh. The call says so
  // with false and leaves the object without a member list.
  EXPECT_FALSE(m_schema->refreshGroupMembers(staff));
  EXPECT_FALSE(staff.attributeExists(VORN_GROUP_MEMBERS));
  storeMarker(vorn::AUTO_USER_GROUP_SCOPE, {STAFF_SID}, true);
  EXPECT_TRUE(m_schema->refreshGroupMembers(staff));
  EXPECT_EQ(std::list<std::string>{"alice"}, staff[VORN_GROUP_MEMBERS].getValues());
}

// ---- enumeration

ADObject domainEntry(const std::string& cn, const char* direction) {
  ADObject o;
  o[AD_CN] = cn;
  // The trust direction as AD writes it: "3" is two-way, "1" is inbound. A null direction leaves
  // the attribute out altogether.
  if (direction != nullptr) o[AD_TRUST_DIRECTION] = direction;
  return o;
}

TEST_F(AutoListsTest, EnumerationBasesAreTheTwoWayDomains) {
  object_helper_testing::StandInBinding a;
  m_agent->setBinding("A.TEST", &a);
  *m_agent->heldDomainInfoList() = {domainEntry("a.test", "3"), domainEntry("b.test", "1"), domainEntry("c.test", "3")};
  // The index counts entries of the domain list, not usable domains. Index 1 is b.test, which is
  // one-way, so the search moves on to c.test; index 2 is c.test itself and gives the same base
  // again. Index 3 is past the end, which the empty string reports.
  const char* bases[] = {"DC=a,DC=test", "DC=c,DC=test", "DC=c,DC=test", ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bases[i], m_schema->getEnumerationBase(DSObjectType_User, i)) << i;
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG getEnumerationwBase skipping domain b.test"));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG getEnumerationwBase for domain c.test"));
  EXPECT_EQ("DC=a,DC=test", m_schema->getEnumerationBase(DSObjectType_Any, 0));
  // 8 is the netgroup type, which the auto schema does not enumerate, so it has no base at any
  // usable index.
  EXPECT_EQ("", m_schema->getEnumerationBase(static_cast<DSObjectType>(8), 0));
  EXPECT_TRUE(hasLine(AUTO_LOG, "DEBUG Skip enumeration of category 'NisNetgroup' on auto schema."));
  // The binding was registered as "A.TEST" and the domain list says "a.test"; the look-up has to
  // bridge the difference in case.
  EXPECT_EQ(&a, m_schema->getEnumerationBind(0));
  EXPECT_EQ(&a, m_schema->getEnumerationBind(0, DSObjectType_Group));
  // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
  try {
    m_schema->getEnumerationBind(3);
    ADD_FAILURE() << "index 3 has a binding";
  } catch (const vorn::DomainNotFoundException& e) {
    EXPECT_STREQ("No more domains", e.what());
  }

  // With no domains listed, the joined domain is the single base, in the case it was set with:
  // "SAMDOM.TEST" becomes "DC=SAMDOM,DC=TEST". Index 1 is then already past the end.
  m_agent->heldDomainInfoList()->clear();
  EXPECT_EQ("DC=SAMDOM,DC=TEST", m_schema->getEnumerationBase(DSObjectType_User, 0));
  EXPECT_EQ("", m_schema->getEnumerationBase(DSObjectType_User, 1));

  // Without an agent the two calls differ: the base comes back empty, while the binding throws,
  // having no value to stand for "none".
  m_agent.reset();
  EXPECT_EQ("", m_schema->getEnumerationBase(DSObjectType_User, 0));
  EXPECT_THROW(m_schema->getEnumerationBind(0), vorn::DomainNotFoundException);
}

// An enumerated object with a UNIX name and the given attributes.
ADObject withUnixName(ADObject o, const std::string& unixName,
                      const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
  o[VORN_UNIXNAME] = unixName;
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

// An enumerated object has to have a UNIX name and must not be disabled, built in or ruled out by
// the group settings. Each refused row breaks one of these conditions.
TEST_F(AutoListsTest, EnumerationReturnsEnabledUnixObjectsOnly) {
  const std::string unix = "jsmith";
  // Several rows use this group, each with its own clone, so the display name given to the "nis
  // servers" row stays out of the others.
  ADObject staff = group(STAFF_DN, STAFF_SID, "22222222222222222222222222222001", "-2147483646");
  // Type -2147483643 is 0x80000005: security, domain local and the built-in bit. It has a UNIX
  // name like the other groups, so a missing name can't be the reason it is refused.
  ADObject admins = group("CN=Administrators,CN=Builtin,DC=samdom,DC=test", "S-1-5-32-544",
                          "22222222222222222222222222220544", "-2147483643");
  // "514" is 512 + 2, a normal account with the disabled bit set. The same value passes once
  // "_SysRights" is "4", which lets disabled accounts in.
  const struct {
    const char* what;
    const char* keys;
    ADObject object;
    bool returned;
  } cases[] = {
      {"user", "", withUnixName(jsmith(), unix), true},
      {"no unix name", "", jsmith(), false},
      {"disabled", "", withUnixName(jsmith(), unix, {{AD_USER_ACCNT_CONTROL, "514"}}), false},
      {"disabled, allowed by the rights", "",
       withUnixName(jsmith(), unix, {{AD_USER_ACCNT_CONTROL, "514"}, {"_SysRights", "4"}}), true},
      {"group", "", withUnixName(staff.clone(), "staff"), true},
      {"groups off", "kelvard.get.group.membership: no\n", withUnixName(staff.clone(), "staff"), false},
      {"nis servers", "", withUnixName(staff.clone(), "staff", {{AD_DISPLAY_NAME, "zone_nis_servers"}}), false},
      {"built-in", "", withUnixName(admins, "administrators"), false},
  };
  for (const auto& c : cases) {
    configure(c.keys);
    ADObject o = c.object;
    // With 0x1 the object found by the enumeration is used as it is, so the result is compared
    // with the very object passed in.
    int ops = 0x1;
    ADObject r = m_schema->getEnumerationObject(o, o.category(), &ops);
    EXPECT_EQ(c.returned, !r.isNull()) << c.what;
    if (c.returned) {
      EXPECT_TRUE(o == r) << c.what;
    }
  }
  // Without 0x1 the object is read again by its GUID.
  ADObject fresh = jsmith();
  fresh[VORN_UNIXNAME] = unix;
  m_agent->putObject(JSMITH_GUID, fresh);
  ADObject found = jsmith();
  found[VORN_UNIXNAME] = unix;
  int ops = 0;
  EXPECT_TRUE(fresh == m_schema->getEnumerationObject(found, AD_USER_CATEGORY, &ops));
  // Exactly one read by GUID in the whole test: the rows above, run with 0x1, caused none, and
  // this call passed its flags on as 0x0.
  EXPECT_EQ(std::vector<std::string>{JSMITH_GUID + " 0x0"}, m_agent->guidFinds());
}

TEST_F(AutoListsTest, NextItemStopsAtTheReturnLimitAndWalksTheUidIndex) {
  vorn::SessionData session;
  configure("auto.schema.search.return.max: 3\n");
  vorn::SessionData::ListCursor& c = session.cursor(DSObjectType_User);
  c.started = true;
  // The count already equals the maximum of 3, so the next call must stop before it looks for
  // another object.
  c.itemCount = 3;
  c.domainIndex = 2;
  EXPECT_TRUE(m_schema->nextItem(&session, DSObjectType_User).isNull());
  EXPECT_TRUE(c.schemaEnd);
  // Reaching the limit also puts the domain index back, from 2 to 0, and leaves nothing of the old
  // position behind.
  EXPECT_EQ(0, c.domainIndex);

  configure("auto.schema.iterate.cache: Yes\n");
  // Never started: no type check.
  EXPECT_TRUE(m_schema->currentItem(&session, DSObjectType_Computer).isNull());
  try {
    // Walking the cache index supports certain types only; for a computer, type 4, it throws
    // instead of returning the null that would look like a normal end.
    m_schema->nextItem(&session, DSObjectType_Computer);
    ADD_FAILURE() << "a computer walk over the index";
  } catch (const VORNException& e) {
    EXPECT_EQ(1004, e.rc());
    EXPECT_STREQ("Illegal DSObjectType value in  AutoSchema::nextItem: 4", e.what());
  }

  // Two users and a negative entry between them in the uid index.
  vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();
  // The negative entry sits in the middle so that the walk has to step over it. Were it returned
  // as null, the loop below would end there and u3 would be missing.
  const struct {
    const char* name;
    const char* uid;
    const char* guid;
    bool negative;
  } entries[] = {{"u1", "1001", "55555555555555555555555555551001", false},
                 {"gone", "1002", "55555555555555555555555555551002", true},
                 {"u3", "1003", "55555555555555555555555555551003", false}};
  for (const auto& e : entries) {
    ADObject o = user(e.name, "S-1-5-21-111-222-333-" + std::string(e.uid), e.guid);
    o[VORN_UID] = e.uid;
    o[VORN_UNIXNAME] = e.name;
    // Indexed before the negative mark is set, so the uid index lists "gone" like the other two
    // and only the stored object says that it doesn't exist.
    users->index(o);
    if (e.negative) o[VORN_NONEXIST] = "TRUE";
    m_cache->store(o);
  }
  // A new session, because the cursor of the first one has already reached its end.
  vorn::SessionData walk;
  vorn::SessionData::ListCursor& w = walk.cursor(DSObjectType_User);
  // Set by hand to the state of a walk that has begun but returned nothing yet.
  w.started = true;
  w.first = true;
  std::vector<std::string> names;
  for (ADObject o = m_schema->nextItem(&walk, DSObjectType_User); !o.isNull();
       o = m_schema->nextItem(&walk, DSObjectType_User)) {
    names.push_back(o.getString(VORN_UNIXNAME, ""));
    // Asking for the current item must not move the cursor: the names collected would otherwise
    // skip an entry.
    EXPECT_EQ(o.guid(), m_schema->currentItem(&walk, DSObjectType_User).guid());
  }
  EXPECT_EQ((std::vector<std::string>{"u1", "u3"}), names);
  EXPECT_TRUE(w.schemaEnd);
}

}  // namespace
