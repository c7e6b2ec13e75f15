// Zone local profiles into the account maps, from a stand-in agent whose
// object cache holds the profiles and the two search markers: the states
// and visible-role rules of both merges, replacement of file entries in one
// map or both, the name-length rule, profiles that could not be local file
// lines, the password field of managed users, the filters by state and the
// local groups of each user.
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/samreader.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/mutex.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::LocalAccountHandler;

const char* const LAH = "base.lah";
const std::string CACHE_PATH = "/var/morvex/dc.cache";

// The handler with its fields open to the test; reload only counts.
class Handler : public LocalAccountHandler {
 public:
  using LocalAccountHandler::m_disabledPrefix;
  using LocalAccountHandler::m_hasShadow;
  using LocalAccountHandler::m_protectedUsers;
  using LocalAccountHandler::m_userPasswordField;

  Handler() { m_protectedUsers = {"root"}; }
  void reload(bool) override { ++reloads; }
  void publish(const LocalUserMap& users, const LocalUserMap& uids, const LocalGroupMap& groups,
               const LocalGroupMap& gids) {
    WriterLock lock(m_mapLock);
    m_localUserMap = users;
    m_localUidMap = uids;
    m_localGroupMap = groups;
    m_localGidMap = gids;
  }
  int reloads = 0;
};

// One profile: its GUID's fill byte and its attributes.
ADObject profile(unsigned char fill, const std::vector<std::pair<std::string, std::string>>& attributes) {
  ADObject o = makeObject("CN=p" + std::to_string(fill) + ",CN=Zone1,CN=Zones,DC=samdom,DC=test");
  o.setGuid(guidOf(static_cast<unsigned char>(fill)));
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

LocalAccountHandler::LocalUserPtr fileUser(const std::string& name, const std::string& uid) {
  auto user = std::make_shared<LocalAccountHandler::LocalUser>();
  user->name = name;
  user->uid = uid;
  user->gid = uid;
  return user;
}

LocalAccountHandler::LocalGroupPtr fileGroup(const std::string& name, const std::string& gid,
                                             const std::list<std::string>& members) {
  auto group = std::make_shared<LocalAccountHandler::LocalGroup>();
  group->name = name;
  group->gid = gid;
  group->members = members;
  return group;
}

template <class M>
std::vector<std::string> keys(const M& map) {
  std::vector<std::string> result;
  for (const auto& entry : map) result.push_back(entry.first);
  return result;
}

std::vector<std::string> names(const LocalAccountHandler::UserProfileSet& set) {
  std::vector<std::string> result;
  for (const auto& user : set) result.push_back(user->name);
  return result;
}

class ProfilesTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vorn::MarkerObjectHelper::getInstance()->clearAllIndexes();
    m_cache.reset(new VornCache(new vorn::DBStore(), CACHE_PATH, nullptr));
    m_cache->open(CACHE_PATH, VornCache::OpenOrCreate);
    m_agent.reset(new standin_agent::StandInAgent());
    object_helper_testing::standInForHelpers(*m_agent, m_env);
    m_agent->setJoinedDomain("SAMDOM.TEST");
    m_agent->setDCCache(m_cache.get());
    m_agent->setDCBinding(&m_binding);
    m_handler.reset(new Handler());
    m_handler->m_hasShadow = false;
  }
  void TearDown() override {
    m_handler.reset();
    if (m_agent) m_agent->setDCBinding(nullptr);
    m_agent.reset();
    m_cache.reset();
    HelperTest::TearDown();
  }

  // Caches the profiles and lists them (and the extra GUIDs, cached or not)
  // in the marker of type.
  void zone(int type, std::vector<ADObject> profiles, const std::vector<unsigned char>& uncached = {}) {
    vorn::ADObjectList listed;
    for (ADObject& p : profiles) {
      m_cache->store(p);
      listed.insert(listed.end(), p);
    }
    for (unsigned char fill : uncached) listed.insert(listed.end(), profile(fill, {}));
    vorn::LocalAccountObjectHelper::updateSearchMarker(listed, type, false);
  }

  object_helper_testing::StandInBinding m_binding;
  std::unique_ptr<VornCache> m_cache;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
  std::unique_ptr<Handler> m_handler;
};

TEST_F(ProfilesTest, MergesApplyStatesAndRolesAndReplaceFileEntries) {
  zone(DSObjectType_LocalGroup,
       {profile(0x21, {{VORN_GROUPNAME, "zops"}, {VORN_GID, "6001"}, {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x22, {{VORN_GROUPNAME, "zgone"}, {VORN_GID, "6002"}, {VORN_LOCAL_ACCOUNT_STATE, "3"}}),
        profile(0x23, {{VORN_GROUPNAME, "zdis"}, {VORN_GID, "6003"}, {VORN_LOCAL_ACCOUNT_STATE, "2"}}),
        profile(0x24, {{VORN_GROUPNAME, "zbad"}, {VORN_GID, "6004"}, {VORN_LOCAL_ACCOUNT_STATE, "x"}}),
        profile(0x25, {{VORN_GROUPNAME, "staff"}, {VORN_GID, "6005"}, {VORN_LOCAL_ACCOUNT_STATE, "1"}})});
  {
    // Members of profiles: all values in stored order; a removed group
    // takes none.
    ADObject ops = m_cache->fetch(guidOf(static_cast<unsigned char>(0x21)));
    ops[VORN_GROUP_MEMBERS] = std::list<std::string>{"zuser2", "ghost"};
    m_cache->store(ops);
    ADObject gone = m_cache->fetch(guidOf(static_cast<unsigned char>(0x22)));
    gone[VORN_GROUP_MEMBERS] = std::list<std::string>{"zuser1"};
    m_cache->store(gone);
  }
  zone(DSObjectType_LocalUser,
       {profile(0x31, {{VORN_USERNAME, "zuser1"}, {VORN_UID, "5001"}, {VORN_GID, "5001"},
                       {VORN_GECOS, "Zone User"}, {VORN_HOMEDIR, "/home/zuser1"}, {VORN_SHELL, "/bin/sh"},
                       {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x32, {{VORN_USERNAME, "zuser2"}, {VORN_UID, "5002"}, {VORN_GID, "7000"},
                       {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x33, {{VORN_USERNAME, "zuser3"}, {VORN_UID, "1003"}, {VORN_GID, "7000"},
                       {VORN_LOCAL_ACCOUNT_STATE, "2"}}),
        profile(0x34, {{VORN_USERNAME, "zuser4"}, {VORN_UID, "5004"}, {VORN_GID, "6001"},
                       {VORN_LOCAL_ACCOUNT_STATE, "3"}}),
        profile(0x35, {{VORN_USERNAME, "znorole"}, {VORN_UID, "5005"}, {VORN_GID, "6002"},
                       {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x36, {{VORN_USERNAME, "zstate"}, {VORN_UID, "5006"}, {VORN_GID, "5006"},
                       {VORN_LOCAL_ACCOUNT_STATE, "4"}})},
       {0x3f});

  LocalAccountHandler::LocalUserMap users{{"alice", fileUser("alice", "1001")}, {"olduid", fileUser("olduid", "1003")}};
  LocalAccountHandler::LocalUserMap uids{{"1001", users["alice"]}, {"1003", users["olduid"]}};
  LocalAccountHandler::LocalGroupMap groups{{"staff", fileGroup("staff", "100", {"alice"})}};
  LocalAccountHandler::LocalGroupMap gids{{"100", groups["staff"]}};
  m_handler->addGroups2Maps(groups, gids);
  LocalPrincipalSets sets;
  sets.userRA = {"zuser1", "zstate", "elsewhere"};
  sets.uidRA = {"1003"};
  sets.groupRA = {"absent", "zgone", "zops"};
  m_handler->addUsers2Maps(users, uids, groups, sets);

  // Groups: enabled and removed merged, the profile of a file group's name
  // replacing it in both maps; other states dropped.
  ASSERT_EQ((std::vector<std::string>{"staff", "zgone", "zops"}), keys(groups));
  EXPECT_EQ(1, groups["staff"]->managed);
  EXPECT_EQ(groups["staff"], gids["6005"]);
  EXPECT_EQ(0, gids["100"]->managed);  // the file group stays in the gid map
  EXPECT_EQ((std::list<std::string>{"zuser2", "ghost"}), groups["zops"]->members);
  EXPECT_TRUE(groups["zgone"]->members.empty());
  EXPECT_EQ(LocalAccountHandler::Removed, groups["zgone"]->state);
  EXPECT_EQ("x", groups["zops"]->password);
  EXPECT_TRUE(hasLine(LAH, "DEBUG Ignore managed local group zdis of unrecognized state 2"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Ignore managed local group zbad of unrecognized state x"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Added managed local group zops to local group map with members"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Added managed local group zgone to local group map without members"));

  // Users: the marker's uncached GUID is counted and skipped.
  EXPECT_TRUE(hasLine(LAH, "DEBUG userGuidList.size():7, userObjList.size():6"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Found visible role for user zuser1 by unix name"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Found visible role for user zuser2 by group membership"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Found visible role for user zuser3 by uid"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Found visible role for user zuser4 by primary group id"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Found no visible role assigned to managed local user znorole"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Ignore managed local user zstate of unrecognized state 4"));
  EXPECT_EQ((std::set<std::string>{"elsewhere"}), sets.userRA);  // matched names are taken out
  EXPECT_EQ((std::vector<std::string>{"alice", "olduid", "zuser1", "zuser2", "zuser3", "zuser4"}), keys(users));
  const LocalAccountHandler::LocalUser& z1 = *users["zuser1"];
  EXPECT_EQ(1, z1.managed);
  EXPECT_EQ(LocalAccountHandler::UserType, z1.type);
  EXPECT_EQ("5001", z1.uid);
  EXPECT_EQ("Zone User", z1.gecos);
  EXPECT_EQ("/home/zuser1", z1.home);
  EXPECT_EQ("/bin/sh", z1.shell);
  EXPECT_EQ("!", std::string(z1.password.c_str()));  // no shadow file: the prefix
  // A profile with a file user's uid replaces that user in the uid map only.
  EXPECT_EQ(users["zuser3"], uids["1003"]);
  EXPECT_EQ(0, users["olduid"]->managed);

  // The filters: managed records by state, in name order.
  LocalAccountHandler::UserProfileSet enabled, removed, disabled;
  m_handler->filterManagedUserProfiles(users, enabled, removed, disabled);
  EXPECT_EQ((std::vector<std::string>{"zuser1", "zuser2"}), names(enabled));
  EXPECT_EQ((std::vector<std::string>{"zuser4"}), names(removed));
  EXPECT_EQ((std::vector<std::string>{"zuser3"}), names(disabled));
  EXPECT_TRUE(hasLine(LAH, "DEBUG filterManagedUserProfiles ignore non-managed local user alice"));
  LocalAccountHandler::GroupProfileSet genabled, gremoved;
  m_handler->filterManagedGroupProfiles(groups, genabled, gremoved);
  EXPECT_EQ(2u, genabled.size());
  EXPECT_EQ(1u, gremoved.size());

  // Local groups of each user: members of enabled groups that are users.
  groups["zops"]->members.push_back("zuser2");
  m_handler->setLocalUserGroups(users, groups);
  EXPECT_EQ((std::set<std::string>{"zops"}), users["zuser2"]->groups);
  EXPECT_TRUE(users["alice"]->groups.empty());  // staff is now the zone's, without members
  EXPECT_TRUE(hasLine(LAH, "DEBUG ignore non-exsting member ghost of group zops"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG local user zuser2 will be treated as member of group zops of state 1"));

  m_handler->publish(users, uids, groups, gids);
  std::set<std::string> found{"kept"};
  EXPECT_TRUE(m_handler->getLocalUserGroups("zuser2", "6001", found));
  EXPECT_EQ((std::set<std::string>{"kept", "zops"}), found);
  found.clear();
  EXPECT_TRUE(m_handler->getLocalUserGroups("zuser1", "6002", found));  // a removed primary group
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(hasLine(LAH, "DEBUG local user zuser1 will not be treated as member of primary group zgone of state 3"));
  EXPECT_FALSE(m_handler->getLocalUserGroups("zuser4", "6001", found));  // removed
  EXPECT_FALSE(m_handler->getLocalUserGroups("nobody", "6001", found));
  EXPECT_TRUE(found.empty());
}

TEST_F(ProfilesTest, NoMarkerMergesNothing) {
  LocalAccountHandler::LocalUserMap users{{"alice", fileUser("alice", "1001")}}, uids;
  LocalAccountHandler::LocalGroupMap groups, gids;
  LocalPrincipalSets sets;
  m_handler->addGroups2Maps(groups, gids);
  m_handler->addUsers2Maps(users, uids, groups, sets);
  EXPECT_EQ(1u, users.size());
  EXPECT_TRUE(groups.empty());
  EXPECT_TRUE(hasLine(LAH, "DEBUG Local group search marker not found"));
  EXPECT_TRUE(hasLine(LAH, "DEBUG Local user search marker not found"));
}

TEST_F(ProfilesTest, NameLengthRule) {
  struct Case {
    const char* keys;
    size_t length;
    bool merged;
  };
  const Case cases[] = {
      {"", 40, true},
      {"kelvard.user.name.max.exceed.disallow: Yes\n", 32, true},
      {"kelvard.user.name.max.exceed.disallow: Yes\n", 33, false},
      {"kelvard.user.name.max.exceed.disallow: yes\nkelvard.user.name.max.override: 0x28\n", 40, true},
      {"kelvard.user.name.max.exceed.disallow: TRUE\nkelvard.user.name.max.override: 0x28\n", 41, false},
      {"kelvard.user.name.max.exceed.disallow: on\n", 60, true},
  };
  unsigned char fill = 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + std::to_string(c.length));
    configure(c.keys);
    const std::string name = "u" + std::string(c.length - 1, 'x');
    zone(DSObjectType_LocalUser, {profile(++fill, {{VORN_USERNAME, name}, {VORN_UID, "5100"}, {VORN_GID, "5100"},
                                                   {VORN_LOCAL_ACCOUNT_STATE, "1"}})});
    LocalAccountHandler::LocalUserMap users, uids;
    LocalPrincipalSets sets;
    sets.allLocals = true;
    m_handler->addUsers2Maps(users, uids, {}, sets);
    EXPECT_EQ(c.merged ? 1u : 0u, users.count(name));
    if (!c.merged) {
      const unsigned limit = c.length == 33 ? 32 : 40;
      EXPECT_TRUE(hasLine(LAH, "INFO Ignore managed local user " + name + " exceeded max login length " +
                                   std::to_string(limit)));
    }
  }
  EXPECT_TRUE(hasLine(LAH, "DEBUG login name max overridden to 40"));
}

TEST_F(ProfilesTest, ProfilesThatCannotBeFileLinesAreDropped) {
  zone(DSObjectType_LocalUser,
       {profile(0x51, {{VORN_USERNAME, "colon"}, {VORN_UID, "5201"}, {VORN_GID, "5201"},
                       {VORN_GECOS, "x:0:0::/:/bin/sh"}, {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x52, {{VORN_USERNAME, "newline"}, {VORN_UID, "5202"}, {VORN_GID, "5202"},
                       {VORN_HOMEDIR, "/home/n\nroot2::0:0::/:/bin/sh"}, {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x53, {{VORN_USERNAME, "hexuid"}, {VORN_UID, "0x10"}, {VORN_GID, "5203"},
                       {VORN_LOCAL_ACCOUNT_STATE, "1"}}),
        profile(0x54, {{VORN_USERNAME, "root"}, {VORN_UID, "0"}, {VORN_GID, "0"}, {VORN_LOCAL_ACCOUNT_STATE, "3"}}),
        profile(0x55, {{VORN_USERNAME, "fine"}, {VORN_UID, "5205"}, {VORN_GID, "5205"},
                       {VORN_LOCAL_ACCOUNT_STATE, "1"}})});
  zone(DSObjectType_LocalGroup, {profile(0x56, {{VORN_GROUPNAME, "comma"}, {VORN_GID, "5206"},
                                                {VORN_LOCAL_ACCOUNT_STATE, "1"}, {VORN_GROUP_MEMBERS, "a,b"}}),
                                 profile(0x57, {{VORN_GROUPNAME, "grp"}, {VORN_GID, "g1"},
                                                {VORN_LOCAL_ACCOUNT_STATE, "1"}})});
  LocalAccountHandler::LocalUserMap users, uids;
  LocalAccountHandler::LocalGroupMap groups, gids;
  LocalPrincipalSets sets;
  sets.allLocals = true;
  m_handler->addGroups2Maps(groups, gids);
  m_handler->addUsers2Maps(users, uids, groups, sets);
  EXPECT_EQ((std::vector<std::string>{"fine"}), keys(users));
  EXPECT_TRUE(groups.empty());
}

TEST_F(ProfilesTest, PasswordFieldOfManagedUsers) {
  struct Case {
    bool shadow;
    int forShadow;
    int state;
    const char* current;  // null: none
    const char* expected;
  };
  const Case cases[] = {
      {false, 0, LocalAccountHandler::Enabled, "!!$6$hash", "$6$hash"},
      {false, 0, LocalAccountHandler::Enabled, "!", "!"},
      {false, 0, LocalAccountHandler::Enabled, "!!!rest", "!rest"},
      {false, 0, LocalAccountHandler::Enabled, nullptr, "!"},
      {false, 0, LocalAccountHandler::Enabled, "", "!"},
      {false, 0, LocalAccountHandler::Enabled, "$6$hash", "$6$hash"},
      {false, 0, LocalAccountHandler::Disabled, "$6$hash", "!$6$hash"},
      {false, 0, LocalAccountHandler::Disabled, "!$6$hash", "!$6$hash"},
      {false, 0, LocalAccountHandler::Disabled, nullptr, "!"},
      {false, 0, LocalAccountHandler::Removed, "$6$hash", ""},
      {true, 0, LocalAccountHandler::Disabled, "$6$hash", "x"},
      {true, 0, LocalAccountHandler::Removed, nullptr, "x"},
      {true, 1, LocalAccountHandler::Disabled, "$6$hash", "!$6$hash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current ? c.current : "(none)") + " state " + std::to_string(c.state));
    m_handler->m_hasShadow = c.shadow;
    vorn::MlockString current(c.current ? c.current : "");
    vorn::MlockString result = m_handler->getUserPasswd(c.forShadow, c.state, c.current ? &current : nullptr);
    EXPECT_EQ(c.expected, std::string(result.c_str()));
  }
  m_handler->m_hasShadow = false;
  m_handler->m_disabledPrefix = "*LK*";
  EXPECT_EQ("*LK*hash", std::string(m_handler->getUserPasswd(0, LocalAccountHandler::Disabled, [] {
                                      static vorn::MlockString h("hash");
                                      return &h;
                                    }()).c_str()));
  EXPECT_TRUE(hasLine(LAH, "DEBUG LocalAccountHandler::getUserPasswd: state 3"));
}

}  // namespace
