// Enumeration sessions and the cache-populated markers over a test agent
// with real object caches and no directory: a zone whose population stores
// fixture users and groups in the agent's DC cache and fills the name
// indexes of test user and group helpers, and zone schemas whose walks the
// tests set. Covered: the choice between the cache and the schema walk,
// population in the caller's thread and by another thread, the background
// refresh of an expired marker, a flush during a population, the skipping
// rules of the cache walk, the schema walk by zone depth, the unusable
// objects of currentGroup and the refetch pass of the background task.
#include "juvo/daemon/include/session_data.h"

#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread.h"
#include "support/agent_testing.h"
#include "support/env_testing.h"
#include "support/object_helper_testing.h"
#include "support/queue_testing.h"

namespace {

using object_helper_testing::noObject;
using vorn::ADObject;
using vorn::SessionData;

const char* const DOMAIN = "SAMDOM.TEST";
const char* const SERVER = "dc1.samdom.test";
const char* const SESSION_LOG = "kelvard.session";
const char* const POPULATE_LOG = "kelvard.session.populate";
const time_t HOURS_AGO = 2 * 3600;  // older than every default expire age

ADAgent* agent() { return getADAgent(false, true); }
VornCache& dcCache() { return *agent()->getDCCache(); }

std::string userDN(const std::string& name) { return "CN=" + name + ",CN=Users,DC=samdom,DC=test"; }
std::string groupDN(const std::string& name) { return "CN=" + name + ",CN=Groups,DC=samdom,DC=test"; }

// The name index of a test helper: UNIX names in key order and the GUIDs
// of their objects, which the walk reads from the agent's DC cache.
class NameIndex : public vorn::IDLookUp {
 public:
  std::map<std::string, vorn::Guid> names;
  // getNext answers the key it was given again (a corrupt index).
  bool repeatKey = false;

  vorn::Guid lookupID(uint32_t) override { return vorn::Guid(); }
  vorn::Guid indexOf(const std::string& name) override {
    auto it = names.find(name);
    return it == names.end() ? vorn::Guid() : it->second;
  }
  ADObject getFirst(Index, std::string& key) override { return at(names.begin(), key); }
  ADObject getNext(Index, const std::string& key, std::string& nextKey) override {
    return at(repeatKey ? names.find(key) : names.upper_bound(key), nextKey);
  }

 private:
  ADObject at(std::map<std::string, vorn::Guid>::const_iterator it, std::string& key) {
    if (it == names.end()) {
      key.clear();
      return noObject();
    }
    key = it->first;
    return dcCache().fetch(it->second);
  }
};

class TestUsers : public vorn::UserObjectHelper, public NameIndex {
 public:
  vorn::IDLookUp* getIDLookUp() override { return static_cast<NameIndex*>(this); }
  void setState(int state) { setIndexState(state); }
  void reset() {
    names.clear();
    repeatKey = false;
    setState(NotBuilt);
  }
};

class TestGroups : public vorn::GroupObjectHelper, public NameIndex {
 public:
  vorn::IDLookUp* getIDLookUp() override { return static_cast<NameIndex*>(this); }
  void setState(int state) { setIndexState(state); }
  void reset() {
    names.clear();
    repeatKey = false;
    setState(NotBuilt);
  }
};

TestUsers& users() {
  static TestUsers* helper = new TestUsers;
  return *helper;
}
TestGroups& groups() {
  static TestGroups* helper = new TestGroups;
  return *helper;
}

// The group helper goes in before anything reads the category table; the
// environment the helpers stand in stays for the whole program.
struct InstallHelpers {
  InstallHelpers() : env(new env_testing::TestEnv()) {
    env->put(vorn::USER_OBJECT_HELPER, &users());
    env->put(vorn::GROUP_OBJECT_HELPER, &groups());
  }
  env_testing::TestEnv* const env;
} g_installHelpers;

// The zone's users and groups, and what a population of them does: it
// stores them in the DC cache and fills the helper's name index.
struct Directory {
  std::vector<ADObject> users;
  std::vector<ADObject> groups;
  int populations[2] = {0, 0};  // users, groups
  // Runs at the start of each population with the type populated.
  std::function<void(int)> onPopulate;

  void reset() {
    users.clear();
    groups.clear();
    populations[0] = populations[1] = 0;
    onPopulate = nullptr;
    m_next = 1;
  }

  // The object added (a handle sharing its body).
  ADObject addUser(const std::string& name, time_t age = 0) {
    users.push_back(make(userDN(name), name, AD_USER_CATEGORY, age));
    return users.back();
  }
  ADObject addGroup(const std::string& name, const std::string& dn = "") {
    groups.push_back(make(dn.empty() ? groupDN(name) : dn, name, AD_GROUP_CATEGORY, 0));
    return groups.back();
  }
  // A directory object that no list holds.
  ADObject object(const std::string& name, const std::string& category) {
    return make("CN=" + name + ",CN=Objects,DC=samdom,DC=test", name, category, 0);
  }

  // Stores the objects of the type's kind and indexes them by UNIX name.
  void load(int type) {
    const bool group = type == DSObjectType_Group;
    NameIndex& index = group ? static_cast<NameIndex&>(::groups()) : static_cast<NameIndex&>(::users());
    for (ADObject& o : group ? groups : users) {
      dcCache().store(o);
      index.names[o.getString(VORN_UNIXNAME, o.getString(AD_CN, ""))] = o.guid();
    }
  }
  void populate(int type) {
    ++populations[type == DSObjectType_Group ? 1 : 0];
    if (onPopulate) onPopulate(type);
    load(type);
  }

 private:
  ADObject make(const std::string& dn, const std::string& name, const std::string& category, time_t age) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%032x", m_next++);
    ADObject o;
    o.dn(dn);
    o.setGuid(object_helper_testing::guidOf(hex));
    o.server(SERVER);
    o.setAcquired(::time(nullptr) - age);
    o[VORN_OBJECT_CATEGORY] = category;
    o[AD_CN] = name;
    o[VORN_UNIXNAME] = name;
    return o;
  }

  unsigned m_next = 1;
};

Directory& directory() {
  static Directory d;
  return d;
}

// A zone level whose walks the test sets per object type: nextItem
// answers the object at its position and moves past it, currentItem
// answers that object and stays. Objects are read through the agent's
// find when throughAgent is set (an object the agent reports gone throws
// vorn::NotFoundException); currentItem throws std::runtime_error when
// currentUnavailable is set. Its population is the directory's.
class SessionSchema : public object_helper_testing::StandInSchema {
 public:
  std::string name = "zone";
  std::map<int, std::vector<ADObject>> walks;
  bool throughAgent = false;
  bool currentUnavailable = false;
  std::vector<std::string> calls;  // "next <type>", "current <type>", "end <type>", "populate <type>"

  ADObject nextItem(SessionData*, DSObjectType type) override {
    calls.push_back("next " + std::to_string(type));
    std::vector<ADObject>& walk = walks[type];
    size_t& at = m_positions[type];
    if (at >= walk.size()) return noObject();
    return read(walk[at++]);
  }
  ADObject currentItem(SessionData*, DSObjectType type) override {
    calls.push_back("current " + std::to_string(type));
    if (currentUnavailable) throw std::runtime_error("directory unavailable");
    std::vector<ADObject>& walk = walks[type];
    const size_t at = m_positions[type];
    return at < walk.size() ? read(walk[at]) : noObject();
  }
  void doEndList(SessionData* session, DSObjectType type) override {
    calls.push_back("end " + std::to_string(type));
    ExtSchema::doEndList(session, type);
  }
  void populateCache(DSObjectType type, const std::string&) override {
    calls.push_back("populate " + std::to_string(type));
    directory().populate(type);
  }
  std::string getSchemaName() override { return name; }

 private:
  ADObject read(ADObject& object) {
    if (!throughAgent) return object;
    int ops = vorn::CACHE_OPS_7;
    agent()->find(object.getString(AD_DN, ""), nullptr, &ops);
    return object;
  }

  std::map<int, size_t> m_positions;
};

// The zone hierarchy; a hierarchical zone populates both kinds at once.
class SessionZones : public object_helper_testing::StandInZones {
 public:
  using object_helper_testing::StandInZones::StandInZones;
  int populations = 0;
  void populateCache() override {
    ++populations;
    directory().populate(DSObjectType_User);
    directory().populate(DSObjectType_Group);
  }
};

// "bg-SECOND" while it lives, with a look at its queued tasks; nothing
// runs them.
class TestTimeQueue : public queue_testing::RegisteredTimeQueue {
 public:
  TestTimeQueue() : RegisteredTimeQueue(SECOND_RUN_QUEUE) {}
};

using queue_testing::FixedQueueClock;

// The UNIX names a session walk answers until its first empty answer.
std::vector<std::string> walk(SessionData& session, DSObjectType type) {
  std::vector<std::string> names;
  for (int guard = 0; guard < 100; ++guard) {
    ADObject o = session.nextItem(type);
    if (o.isNull()) break;
    names.push_back(o.getString(VORN_UNIXNAME, ""));
  }
  return names;
}

typedef std::vector<std::string> Names;

class SessionDataTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_agent.reset(new agent_testing::TestDirectory(DOMAIN, "", "", false));
    m_agent->install(m_env);
    m_agent->dcCache().flush(true);
    // Markers carry the server of the joined domain's binding.
    m_agent->getBinding(DOMAIN)->setServer(SERVER);
    directory().reset();
    users().reset();
    groups().reset();
    vorn::ThreadState::instance()->refreshGroupsNow = 0;
    m_zones.schemas = {nullptr, &m_schema};
  }
  void TearDown() override {
    m_agent.reset();
    HelperTest::TearDown();
  }

  static vorn::Guid markerGuid(const std::string& category) {
    return vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(category, true);
  }
  // A marker of the category written by an earlier population, acquired
  // age seconds ago.
  static void storeMarker(const std::string& category, time_t age) {
    ADObject marker;
    marker.dn("CN=SearchMark,CN=Markers,DC=samdom,DC=test");
    marker.setGuid(markerGuid(category));
    marker.server(SERVER);
    marker.setAcquired(::time(nullptr) - age);
    marker[VORN_OBJECT_CATEGORY] = VORN_MARKER_CATEGORY;
    dcCache().store(marker);
  }
  static ADObject marker(const std::string& category) { return dcCache().fetch(markerGuid(category)); }

  // From here on, logged() sees only the lines written later (a table
  // case marks the log at its start).
  void markLogs() {
    for (const char* logger : {SESSION_LOG, POPULATE_LOG}) m_marks[logger] = lines(logger).size();
  }
  bool logged(const char* logger, const std::string& line) {
    return log_testing::contains(linesAfter(logger, m_marks[logger]), line);
  }
  // A fresh start for one table case: empty caches, indexes and log.
  void resetCase(const std::string& keys = "") {
    m_agent->dcCache().flush(true);
    configure(keys);
    directory().reset();
    users().reset();
    groups().reset();
    m_agent->finds.clear();
    m_agent->notFound.clear();
    markLogs();
  }

  std::unique_ptr<agent_testing::TestDirectory> m_agent;
  SessionSchema m_schema;
  SessionZones m_zones{m_env};
  std::map<std::string, size_t> m_marks;
};

// ---- population in the caller's thread and by another thread

TEST_F(SessionDataTest, FirstWalkPopulatesInTheCallersThreadAndTheNextReadsTheIndex) {
  directory().addUser("bob");
  directory().addUser("alice");

  SessionData first;
  EXPECT_EQ(Names({"alice", "bob"}), walk(first, DSObjectType_User));
  EXPECT_TRUE(first.cursor(DSObjectType_User).fromCache);
  EXPECT_TRUE(first.isEndOfList(DSObjectType_User));
  EXPECT_EQ(1, directory().populations[0]);
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG Cache Populated Marker status for Person: Marker DOES NOT EXIST."));
  EXPECT_TRUE(logged(POPULATE_LOG, "DEBUG populateCache for Person, successful"));
  ASSERT_FALSE(marker("Person").isNull());
  EXPECT_EQ(vorn::MARKER_VALID, vorn::checkSearchMarker(DSObjectType_User));
  EXPECT_TRUE(users().isIndexComplete());

  SessionData second;
  EXPECT_EQ(Names({"alice", "bob"}), walk(second, DSObjectType_User));
  EXPECT_EQ(1, directory().populations[0]);
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG using cached Person index"));
}

// The walk of one thread, for the two-thread test.
struct ThreadWalk {
  Names names;
  std::string failure;
  static void* run(void* argument) {
    ThreadWalk* self = static_cast<ThreadWalk*>(argument);
    try {
      SessionData session;
      self->names = walk(session, DSObjectType_User);
    } catch (const std::exception& e) {
      self->failure = e.what();
    }
    return nullptr;
  }
};

TEST_F(SessionDataTest, SecondWalkWithoutMarkerWaitsForTheFirstPopulationAndReadsItsResult) {
  directory().addUser("alice");
  directory().addUser("bob");
  Thread::setThreadsActive(true);

  // The first population goes on only once the second walk waits for it.
  std::mutex m;
  std::condition_variable changed;
  bool populating = false;
  bool secondWaited = false;
  directory().onPopulate = [&](int) {
    {
      std::lock_guard<std::mutex> hold(m);
      populating = true;
    }
    changed.notify_all();
    for (int tries = 0; tries < 10000 && !secondWaited; ++tries) {
      secondWaited = vorn::populationWaiters(DSObjectType_User) == 1;
      if (!secondWaited) Thread::sleep(0, 1);
    }
  };

  ThreadWalk first, second;
  Thread one, two;
  one.start("walk-1", &ThreadWalk::run, &first);
  {
    std::unique_lock<std::mutex> hold(m);
    changed.wait(hold, [&] { return populating; });
  }
  two.start("walk-2", &ThreadWalk::run, &second);
  one.join();
  two.join();
  Thread::setThreadsActive(false);

  EXPECT_TRUE(secondWaited);
  EXPECT_EQ("", first.failure);
  EXPECT_EQ("", second.failure);
  EXPECT_EQ(Names({"alice", "bob"}), first.names);
  EXPECT_EQ(Names({"alice", "bob"}), second.names);
  EXPECT_EQ(1, directory().populations[0]);
  EXPECT_TRUE(
      logged(POPULATE_LOG, "DEBUG populateCache for Person, successfully completed by another cache population."));
  EXPECT_EQ(0, vorn::populationWaiters(DSObjectType_User));
}

// ---- an expired marker

TEST_F(SessionDataTest, ExpiredMarkerWalksTheCacheAndRefreshesInTheBackgroundOnlyWhenConnected) {
  struct Case {
    bool connected;
    size_t queued;
    bool diag;
  };
  const Case cases[] = {{true, 1, false}, {false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connected ? "connected" : "disconnected");
    resetCase();
    directory().addUser("alice");
    directory().addUser("bob");
    directory().load(DSObjectType_User);
    storeMarker("Person", HOURS_AGO);
    m_agent->connected = c.connected;
    FixedQueueClock clock;
    TestTimeQueue queue;

    SessionData session;
    EXPECT_EQ(Names({"alice", "bob"}), walk(session, DSObjectType_User));
    EXPECT_EQ(0, directory().populations[0]);

    std::vector<vorn::QueueAblePtr> tasks = queue.queued();
    ASSERT_EQ(c.queued, tasks.size());
    if (c.queued == 1) {
      EXPECT_EQ("IterationRefresh:Person", tasks[0]->getKey());
      EXPECT_EQ("bg-SECOND:IterationRefresh:Person", tasks[0]->getId());
      EXPECT_EQ(FixedQueueClock::NOW, tasks[0]->getTime());
    }
    EXPECT_EQ(c.queued == 1, logged(POPULATE_LOG, "DEBUG Schedule bg IterationRefresh:Person."));
    EXPECT_EQ(c.diag,
              logged(SESSION_LOG, "DIAG System is unhealthy, skip scheduling background refresh for object (Person) "));
    EXPECT_TRUE(logged(SESSION_LOG, "DEBUG using cached Person index"));
  }
}

TEST_F(SessionDataTest, TwoBackgroundRequestsForUsersLeaveOneTaskDueAtTheLaterTime) {
  FixedQueueClock clock;
  TestTimeQueue queue;
  EXPECT_TRUE(vorn::ScheduleBGIterationTask(DSObjectType_User, 0));
  EXPECT_TRUE(vorn::ScheduleBGIterationTask(DSObjectType_Shadow, 30));

  std::vector<vorn::QueueAblePtr> tasks = queue.queued();
  ASSERT_EQ(1u, tasks.size());
  EXPECT_EQ("IterationRefresh:Person", tasks[0]->getKey());
  EXPECT_EQ(FixedQueueClock::NOW + 30, tasks[0]->getTime());
  vorn::IterationRefresh* task = dynamic_cast<vorn::IterationRefresh*>(tasks[0].get());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(DSObjectType_Shadow, task->type());
  EXPECT_TRUE(tasks[0]->isDeDupable());
  EXPECT_FALSE(tasks[0]->isPeriodic());
}

TEST_F(SessionDataTest, BackgroundRequestWithoutTheQueueIsRefused) {
  EXPECT_FALSE(vorn::ScheduleBGIterationTask(DSObjectType_User, 0));
}

// ---- a flush during a population

TEST_F(SessionDataTest, FlushDuringPopulationExpiresTheMarkerOrLeavesItUnwritten) {
  struct Case {
    bool markerBefore;
    const char* line;
  };
  const Case cases[] = {{true, "DEBUG Person index modified, expires marker"},
                        {false, "DEBUG Person index modified, do not write marker"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    resetCase();
    directory().addUser("alice");
    if (c.markerBefore) storeMarker("Person", HOURS_AGO);
    // The cache flush clears the indexes while the zone is being loaded.
    directory().onPopulate = [](int) { users().setState(vorn::ObjectHelper::Incomplete); };

    EXPECT_TRUE(vorn::populateCache(DSObjectType_User));
    EXPECT_TRUE(logged(SESSION_LOG, c.line));
    EXPECT_TRUE(logged(SESSION_LOG, "DEBUG zone user iteration result would be incomplete until rebuilt"));
    EXPECT_TRUE(users().isIndexIncomplete());
    ADObject after = marker("Person");
    EXPECT_EQ(c.markerBefore, !after.isNull());
    if (c.markerBefore) {
      EXPECT_EQ(0, after.getAcquired());
      EXPECT_EQ(vorn::MARKER_EXPIRED, vorn::checkSearchMarker(DSObjectType_User));
    }
  }
}

TEST_F(SessionDataTest, GroupPopulationOverTheNullSchemaAnswersFalseAndWritesNoMarker) {
  m_schema.name = vorn::SCHEMA_NULL;
  directory().addGroup("staff");

  EXPECT_FALSE(vorn::populateCache(DSObjectType_Group));
  EXPECT_EQ(0, directory().populations[1]);
  EXPECT_TRUE(marker("Group").isNull());
  // The population had begun: the index state stays until a later one ends.
  EXPECT_TRUE(groups().isPopulating());
}

// ---- the cache walk's skipping rules

TEST_F(SessionDataTest, PrivateGroupsAreHiddenUnlessTheirEnumerationIsOn) {
  struct Case {
    const char* keys;
    Names groups;
  };
  const Case cases[] = {{"", {"staff"}}, {"kelvard.iterate.private.groups: yes\n", {"jdoe", "staff"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    resetCase(c.keys);
    directory().addGroup("staff");
    directory().addGroup("jdoe", "CN=jdoe,CN=AutoPrivateGroup,CN=Zone1,CN=Zones,DC=samdom,DC=test");

    SessionData session;
    EXPECT_EQ(c.groups, walk(session, DSObjectType_Group));
  }
}

TEST_F(SessionDataTest, CacheWalkSkipsNegativeNamelessAndIgnoredObjectsAndRepairsPartialUsers) {
  directory().addUser("alice");
  directory().addUser("bob")[VORN_NONEXIST] = "TRUE";
  directory().addUser("carol").erase(VORN_UNIXNAME);
  directory().addUser("dave");
  directory().addUser("erin")[VORN_PARTIAL_USER_INFO] = "TRUE";
  // The NSS ignore list of users, read by an agent with the machine's
  // credentials.
  vorn::Props()->setProperty(vorn::PN::NSS_USER_IGNORE, "dave");
  // The zone sees erin but grants her no login: the real shell decision
  // gives her the NoLogin shell.
  m_zones.visible = {"erin"};

  SessionData session;
  EXPECT_EQ(Names({"alice", "erin"}), walk(session, DSObjectType_User));
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG SessionData::nextItem skip carol, because it has no unix name"));
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG SessionData::nextItem skip dave, because it is ignored"));
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG SessionData::nextItem Fixing users erin "));
  // The repaired copy went back to the cache.
  ADObject erin = dcCache().fetch(users().names["erin"]);
  EXPECT_FALSE(erin.attributeExists(VORN_PARTIAL_USER_INFO));
  EXPECT_EQ("/bin/false", erin.getString(VORN_SHELL, ""));
}

TEST_F(SessionDataTest, RepeatingIndexKeyEndsTheAnswersWithoutEndingTheList) {
  directory().addUser("alice");
  directory().addUser("bob");
  users().repeatKey = true;

  SessionData session;
  EXPECT_EQ(Names({"alice"}), walk(session, DSObjectType_User));
  EXPECT_TRUE(logged(SESSION_LOG, "ERROR current item == next item. Cache corruption?"));
  EXPECT_FALSE(session.isEndOfList(DSObjectType_User));
}

// ---- the schema walk

TEST_F(SessionDataTest, SchemaWalkAsksEveryDepthButEndsAMapListAtTheFirstEmptyAnswer) {
  struct Case {
    DSObjectType type;
    const char* category;
    Names names;
    std::vector<std::string> lastDepthCalls;
  };
  const Case cases[] = {
      {DSObjectType_Netgroup, "NisNetgroup", {"ng0"}, {}},
      {DSObjectType_Computer, "Computer", {"c0", "c2"}, {"next 4", "next 4", "end 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    SessionSchema depths[3];
    m_zones.schemas = {&depths[0], &depths[1], &depths[2]};
    depths[0].walks[c.type] = {directory().object(c.type == DSObjectType_Netgroup ? "ng0" : "c0", c.category)};
    depths[1].walks[c.type] = {};
    depths[2].walks[c.type] = {directory().object(c.type == DSObjectType_Netgroup ? "ng2" : "c2", c.category)};

    SessionData session;
    EXPECT_FALSE(session.isListStarted(c.type));
    EXPECT_EQ(c.names, walk(session, c.type));
    EXPECT_TRUE(session.isListStarted(c.type));
    EXPECT_EQ(vorn::CACHE_OPS_7, session.cursor(c.type).cacheFlags);
    EXPECT_FALSE(session.cursor(c.type).fromCache);
    EXPECT_TRUE(session.isEndOfList(c.type));
    EXPECT_EQ(c.lastDepthCalls, depths[2].calls);
    if (c.type == DSObjectType_Netgroup) {
      EXPECT_TRUE(depths[1].calls.empty());
    }
    // The list ended from the schemas with 0x2: its marker is written.
    EXPECT_FALSE(marker(c.category).isNull());
    m_zones.schemas = {nullptr, &m_schema};
  }
}

TEST_F(SessionDataTest, ListFlagsChooseTheSchemaWalkAndTheMarkerAtItsEnd) {
  struct Case {
    int flags;
    bool fromCache;
    bool marker;
  };
  // A valid marker lets only a list with 0x1 read the cache; a schema walk
  // rewrites it at its end only with 0x2.
  const Case cases[] = {{0x3, true, false}, {0x2, false, true}, {0x0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    resetCase();
    directory().addUser("alice");
    directory().load(DSObjectType_User);
    storeMarker("Person", 600);
    m_schema.walks[DSObjectType_User] = {};

    SessionData session;
    int flags = c.flags;
    session.startList(DSObjectType_User, &flags);
    EXPECT_EQ(c.fromCache, session.cursor(DSObjectType_User).fromCache);
    EXPECT_EQ(c.fromCache ? Names({"alice"}) : Names(), walk(session, DSObjectType_User));
    const time_t acquired = marker("Person").getAcquired();
    EXPECT_EQ(c.marker, acquired > ::time(nullptr) - 600);
  }
}

// ---- currentGroup and the unfinished group

TEST_F(SessionDataTest, CurrentGroupAnswersFalseWhenEveryRemainingGroupIsUnusable) {
  struct Case {
    bool orphaned;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true,
       {"INFO Skipping orphaned group",
        "INFO Aborting enumeration(Group) error 'No such object " + groupDN("staff") + "'"}},
      {false, {"DEBUG Skipping unavailable group"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orphaned ? "orphaned" : "unavailable");
    resetCase();
    SessionSchema zone;
    m_zones.schemas = {&zone};
    if (c.orphaned) {
      zone.walks[DSObjectType_Group] = {directory().addGroup("staff"), directory().addGroup("wheel")};
      zone.throughAgent = true;
      m_agent->notFound = {groupDN("staff"), groupDN("wheel")};
    } else {
      zone.currentUnavailable = true;
    }

    SessionData session;
    int flags = 0;
    session.startList(DSObjectType_Group, &flags);
    ADObject group = noObject();
    EXPECT_FALSE(session.currentGroup(group));
    for (const std::string& line : c.lines) EXPECT_TRUE(logged(SESSION_LOG, line)) << line;
    m_zones.schemas = {nullptr, &m_schema};
  }
}

TEST_F(SessionDataTest, UnfinishedGroupIsAnsweredAgainUntilItsPositionIsCleared) {
  directory().addGroup("staff");
  directory().addGroup("wheel");
  ADObject unfinished = directory().object("big", AD_GROUP_CATEGORY);

  SessionData session;
  session.cursor(DSObjectType_Group).unfinishedGroup = 3;
  session.cursor(DSObjectType_Group).current = unfinished;
  EXPECT_TRUE(session.nextItem(DSObjectType_Group) == unfinished);
  EXPECT_TRUE(session.nextItem(DSObjectType_Group) == unfinished);
  EXPECT_TRUE(logged(SESSION_LOG, "DEBUG nextItem returning unfinished group at 3"));
  EXPECT_FALSE(session.isListStarted(DSObjectType_Group));

  session.cursor(DSObjectType_Group).unfinishedGroup = 0;
  EXPECT_EQ(Names({"staff", "wheel"}), walk(session, DSObjectType_Group));
}

// ---- the background task

TEST_F(SessionDataTest, BackgroundRefreshOfUsersRefetchesExpiredUsersOnlyWithoutForcedRoleReload) {
  struct Case {
    const char* keys;
    const char* force;
    std::vector<std::string> finds;
  };
  const Case cases[] = {
      {"kelvard.iteration.refresh.qz.force: no\n", "false", {userDN("olduser")}},
      {"", "true", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.force);
    resetCase(c.keys);
    directory().addUser("alice");
    directory().addUser("olduser", HOURS_AGO);
    m_agent->notFound = {userDN("olduser")};
    storeMarker("Person", HOURS_AGO);

    vorn::IterationRefresh task(DSObjectType_User);
    EXPECT_EQ("IterationRefresh:Person", task.getKey());
    task.run();

    EXPECT_EQ(1, directory().populations[0]);
    EXPECT_EQ(c.finds, m_agent->finds);
    EXPECT_TRUE(logged(POPULATE_LOG, std::string("DEBUG Marker expired: need to force refresh of qz.cache before "
                                                  "iteration - ") + c.force + " ..."));
    EXPECT_TRUE(logged(POPULATE_LOG, "DEBUG Background cache population of Person finished"));
    EXPECT_EQ(vorn::MARKER_VALID, vorn::checkSearchMarker(DSObjectType_User));
    EXPECT_EQ(0, vorn::ThreadState::instance()->refreshGroupsNow);
  }
}

}  // namespace
