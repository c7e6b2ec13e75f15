// The role data reader over caches that the sqlite3 program writes: the
// role SQL functions, the decisions for one user and the assignment lists.
#include "juvo/base/include/qzdatareader.h"

#include <time.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/qzcache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/sqlwrap.h"
#include "support/env_testing.h"
#include "tests/support/qz_cache_testing.h"

namespace {

using qz_cache_testing::LIVE_CACHE;
using qz_cache_testing::timeboxLiteral;
using qz_cache_testing::writeCache;

// Lower-case form of the DN that person() carries. The same text goes into the "u" assignment rows
// and into setUser(), which is how a row is tied to the user under test.
const std::string ALICE_DN = "cn=alice,cn=users,dc=samdom,dc=test";

// A directory user as the user helper keeps him.
vorn::ADObject person(const std::vector<std::string>& groupSids = {}) {
  vorn::ADObject user("CN=alice,CN=Users,DC=samdom,DC=test");
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  user[VORN_UNIXNAME] = "alice";
  user[VORN_GID] = "500";
  // += adds one more value to the attribute, so two SIDs give a list of two. With no SIDs the
  // attribute is not touched at all.
  for (const std::string& sid : groupSids) user[VORN_GROUPS] += sid;
  return user;
}

// timebox and rsh are pasted in as raw SQL, so a caller passes NULL, a blob literal or a string
// that brings its own quotes, such as "'qzsh'". For example role(2, 0x13) inserts (2, 'r2', NULL,
// 19, NULL, 'cn=r2', 1).
std::string role(int id, unsigned sysrights, int visible = 1, const std::string& timebox = "NULL",
                 const std::string& rsh = "NULL") {
  return "insert into role(id, name, timebox, sysrights, rsh, dn, visible) values (" + std::to_string(id) + ", 'r" +
         std::to_string(id) + "', " + timebox + ", " + std::to_string(sysrights) + ", " + rsh + ", 'cn=r" +
         std::to_string(id) + "', " + std::to_string(visible) + ");\n";
}

// kind and principal are quoted here and must hold no single quote themselves. start and end are
// raw SQL: NULL for an open side, or the decimal text of a time in seconds.
std::string assign(int id, int roleId, const std::string& kind, const std::string& principal,
                   const std::string& start = "NULL", const std::string& end = "NULL") {
  return "insert into assignment(id, role, principal_type, principal, start, end) values (" + std::to_string(id) +
         ", " + std::to_string(roleId) + ", '" + kind + "', '" + principal + "', " + start + ", " + end + ");\n";
}

// The tests write three keys: "adgroup" and "lgroup" are the figures behind the group thresholds,
// and "groupstamp" is the time of the group file for which the member rows hold.
std::string stat(const std::string& key, long long value) {
  return "insert into olvanti_sam_stat1(key, value) values ('" + key + "', " + std::to_string(value) + ");\n";
}

// The local groups the local-account code knows, while a test runs.
class TestLocalAccounts : public vorn::LocalAccountHandler {
 public:
  // Registers itself as the process-wide handler, so the object must live as long as the reader
  // may ask for local groups.
  explicit TestLocalAccounts(env_testing::TestEnv& env) {
    m_env = &env;
    env.put(vorn::LOCAL_ACCOUNT_HANDLER, this);
  }
  ~TestLocalAccounts() override {
    // Clears the slot only while this object still fills it; a handler registered later stays in
    // place.
    if (vorn::LOCAL_ACCOUNT_HANDLER.get() == this) m_env->put(vorn::LOCAL_ACCOUNT_HANDLER, nullptr);
  }
  bool getLocalUserGroups(const std::string& name, const std::string& gid, std::set<std::string>& groups) override {
    // Each call leaves a "name/gid" entry, which lets a test prove both that the handler was asked
    // and that it was not.
    asked.push_back(name + "/" + gid);
    groups.insert(known.begin(), known.end());
    return true;
  }
  std::set<std::string> known;
  std::vector<std::string> asked;

 private:
  // Not owned. The environment must outlive this object, because the destructor still uses it.
  env_testing::TestEnv* m_env = nullptr;
};

class QZDataReaderTest : public qz_cache_testing::QzCacheTest {
 protected:
  // A reader over a cache of rows (hierarchical or classic zone), owned by
  // the fixture. The reader before it goes first: read-only connections
  // share one page cache per path, which would still show the old file.
  sam::QZDataReader* reader(const std::string& rows, bool hierarchical = true) {
    // The pointer returned by an earlier call is dead from here on, so a test that calls reader()
    // again must go on with the new result.
    m_reader.reset();
    m_cache.reset();
    EXPECT_TRUE(writeCache(LIVE_CACHE, rows));
    m_cache = sam::QZCache::Open(LIVE_CACHE, sam::QZCache::OPEN_READONLY);
    m_reader = sam::QZDataReader::create(hierarchical, m_cache, false);
    return m_reader.get();
  }
  // One value of an SQL expression on the reader's connection.
  int sqlValue(const std::string& expression) {
    // SQLite keeps application-defined functions per connection, so the expression has to run on
    // m_cache, the connection the reader was created with.
    boost::shared_ptr<Sqlite::Statement> s = m_cache->prepare("select " + expression);
    return s->getSingleInt();
  }
  boost::shared_ptr<sam::QZCache> m_cache;
  // Declared after m_cache and therefore destroyed before it, the same order as in reader().
  boost::shared_ptr<sam::QZDataReader> m_reader;
};

// ---- SQL functions ---------------------------------------------------------

TEST_F(QZDataReaderTest, TimeboxAndAlwaysPermitLoginFunctionsAnswerInSql) {
  // The result is not needed; the call sets up m_cache, which sqlValue() queries.
  reader("");
  // A timebox holds 21 bytes, one bit for each of the 168 hours of a week. The 21-byte cases are
  // all ones or all zeros, so their answers do not depend on when the test runs. NULL and the
  // empty blob mean no limit. 64 is bit 0x40, while 63 has the six bits below it and not that one;
  // the text '64' is not converted to a number.
  const struct {
    const char* expression;
    int expected;
  } cases[] = {
      {"timebox(NULL)", 1},
      {"timebox(x'')", 1},
      {"timebox(x'ffffffffffffffffffffffffffffffffffffffffff')", 1},
      {"timebox(x'000000000000000000000000000000000000000000')", 0},
      {"timebox(x'ffffffffffffffffffffffffffffffffffffffff')", 0},  // 20 bytes: not allowed
      {"isalwayspermitloginrole(64)", 1},
      {"isalwayspermitloginrole(63)", 0},
      {"isalwayspermitloginrole(NULL)", 0},
      {"isalwayspermitloginrole('64')", 0},
      {"islmember('staff')", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, sqlValue(c.expression)) << c.expression;
}

// Both cases fit hours counted from Sunday 00:00 UTC with the bytes moved on by one. Sunday 09:30
// is hour 9: 9 / 8 = 1, plus 1 is byte 2, and 9 % 8 is bit 1. Saturday 23:59 is hour 167: 167 / 8
// = 20, plus 1 wraps from 21 to byte 0, and 167 % 8 is bit 7.
TEST_F(QZDataReaderTest, TimeboxReadsTheGoverningBitOfItsHour) {
  // Sunday 09:30 UTC is bit 1 of byte 2; Saturday 23:59 bit 7 of byte 0.
  const struct {
    time_t t;
    int byte;
    int bit;
  } cases[] = {{1797759000, 2, 1}, {1797724740, 0, 7}};
  for (const auto& c : cases) {
    // Two opposite masks: one allows just the hour under test, the other allows all hours but that
    // one. A wrong byte or bit fails on both.
    std::string only(21, '\0');
    only[c.byte] = static_cast<char>(1 << c.bit);
    std::string allBut(21, '\xff');
    // ~ works on an int, and the cast keeps its low byte: bit 1 gives 0xfd.
    allBut[c.byte] = static_cast<char>(~(1 << c.bit));
    EXPECT_TRUE(sam::timeBoxAllows(only, c.t)) << c.t;
    EXPECT_FALSE(sam::timeBoxAllows(allBut, c.t)) << c.t;
    // One hour later a different bit governs. For the Saturday case this also crosses from byte 0
    // to byte 1, the start of Sunday.
    EXPECT_FALSE(sam::timeBoxAllows(only, c.t + 3600)) << c.t;
  }
  // An empty string means no limit, as NULL and the empty blob do in SQL.
  EXPECT_TRUE(sam::timeBoxAllows("", 1797759000));
  // Shorter than a week: not allowed, and nothing past the bytes is read.
  for (size_t n : {1, 2, 20}) EXPECT_FALSE(sam::timeBoxAllows(std::string(n, '\xff'), 1797759000)) << n;
}

TEST_F(QZDataReaderTest, IsMemberSearchesTheSortedGroupListOrTheMemberRows) {
  // Assignments of group kind only: with no "adgroup" figure the threshold
  // is 0, so the function statement asks "ismember" of every group row.
  const struct {
    const char* group;
    bool member;
  } cases[] = {{"S-1-5-21-1-513", true}, {"S-1-5-21-1-1105", true}, {"S-1-5-21-1-51", false}, {"S-9", false},
               {"S-1-5-21-1-0", false}};
  // The names that must not match probe the edges of a search over sorted text: "...-0" sorts
  // before both groups, "S-9" after both, and "...-51" is a mere prefix of "...-513".
  for (const auto& c : cases) {
    auto r = reader(role(1, 0x1) + assign(1, 1, "g", c.group));
    r->setUser(person({"S-1-5-21-1-1105", "S-1-5-21-1-513"}), ALICE_DN);
    uint32_t sysrights = 0;
    bool visible = false;
    // The return value tells whether an assignment matched the user. The last argument false asks
    // for his own assignments and not for the summary of a single-role cache.
    EXPECT_EQ(c.member, r->getSysRights(sysrights, visible, false)) << c.group;
    EXPECT_EQ(c.member ? 0x1U : 0U, sysrights) << c.group;
  }
  // Without a group list the cache's member rows answer.
  auto r = reader("insert into member values ('" + ALICE_DN + "', 'S-1-5-21-1-777');\n");
  // A null object brings no group list, so membership is looked up in the member table under the
  // DN.
  r->setUser(vorn::ADObject(), ALICE_DN);
  EXPECT_EQ(1, sqlValue("ismember('S-1-5-21-1-777')"));
  EXPECT_EQ(0, sqlValue("ismember('S-1-5-21-1-778')"));
}

// ---- Decisions -------------------------------------------------------------

TEST_F(QZDataReaderTest, GroupThresholdsFollowTheNumberOfGroupPrincipals) {
  // The expected values fit a quarter of the figure, with 1 as the least for a figure above zero
  // and 100 as the most: 8 gives 2, 16 gives 4, 1 gives 1, and 1000 gives 100 instead of 250.
  const struct {
    long long n;
    int threshold;
  } cases[] = {{0, 0}, {1, 1}, {8, 2}, {16, 4}, {1000, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.threshold, sam::QZDataReader::groupThreshold(c.n)) << c.n;
    auto r = reader(stat("adgroup", c.n) + stat("lgroup", c.n));
    EXPECT_EQ(c.threshold, r->adGroupThreshold()) << c.n;
    EXPECT_EQ(c.threshold, r->localGroupThreshold()) << c.n;
  }
  // A missing row counts like a figure of 0.
  auto none = reader("");
  EXPECT_EQ(0, none->adGroupThreshold());
  EXPECT_EQ(0, none->localGroupThreshold());
}

TEST_F(QZDataReaderTest, SysrightsMergeTheRolesInForceNow) {
  // Read once for all cases. The offsets of an hour ahead and ten seconds back leave room for the
  // time the test itself takes.
  const long long now = ::time(nullptr);
  // The merge does not treat all bits alike. 0x11 with 0x03 gives 0x03: bit 0x02 is granted though
  // one role has it, but 0x10 is lost because the second role lacks it. 0x11 with 0x13 keeps 0x10,
  // since both roles carry it.
  const struct {
    std::string rows;
    bool assigned;
    uint32_t sysrights;
    bool visible;
  } cases[] = {
      // A start in the future: assigned and visible, nothing granted.
      {role(1, 0x3) + assign(1, 1, "u", ALICE_DN, std::to_string(now + 3600)), true, 0, true},
      {role(1, 0x11) + role(2, 0x03) + assign(1, 1, "u", ALICE_DN) + assign(2, 2, "a", "x"), true, 0x03, true},
      {role(1, 0x11) + role(2, 0x13) + assign(1, 1, "u", ALICE_DN) + assign(2, 2, "u", ALICE_DN), true, 0x13, true},
      // An ended assignment and a role of no visible value.
      {role(1, 0x7, 0) + assign(1, 1, "u", ALICE_DN, "NULL", std::to_string(now - 10)), true, 0, false},
      {role(1, 0x7) + assign(1, 1, "u", "cn=someone else"), false, 0, false},
  };
  for (const auto& c : cases) {
    auto r = reader(c.rows);
    r->setUser(person(), ALICE_DN);
    // Both outputs start with wrong values, so the checks prove that the call writes them even
    // when it returns false.
    uint32_t sysrights = 0xdead;
    bool visible = !c.visible;
    EXPECT_EQ(c.assigned, r->getSysRights(sysrights, visible, false)) << c.rows;
    EXPECT_EQ(c.sysrights, sysrights) << c.rows;
    EXPECT_EQ(c.visible, visible) << c.rows;
  }
}

TEST_F(QZDataReaderTest, ASingleRoleCacheAnswersEveryUserWithTheSummary) {
  // Neither assignment names alice, so any right she gets must come from the summary.
  auto r = reader(role(1, 0x49, 0) + assign(1, 1, "u", "cn=bob") + assign(2, 1, "g", "S-1-5-21-1-1"));
  ASSERT_TRUE(r->singleRights());
  r->setUser(person(), ALICE_DN);
  uint32_t sysrights = 0;
  bool visible = true;
  EXPECT_TRUE(r->getSysRights(sysrights, visible, true));
  EXPECT_EQ(0x49U, sysrights);
  EXPECT_FALSE(visible);
  // Without the summary the same user has no assignment.
  EXPECT_FALSE(r->getSysRights(sysrights, visible, false));
  // No role is not a single role. This call replaces the reader that r points to, so it has to
  // come last.
  EXPECT_FALSE(reader("")->singleRights());
}

TEST_F(QZDataReaderTest, PamServicesOfAUserInAClassicZone) {
  // Role 1 gets one PAM right whose application pattern is 'ssh*'. It matches sshd and not login.
  const std::string rows = role(1, 0x1) + assign(1, 1, "u", ALICE_DN) +
                           "insert into pam values (1, 'p', NULL, 'ssh*', 0, 'cn=p');\n"
                           "insert into role_pam values (1, 1);\n";
  // A classic zone with no PAM right in the cache lets all services through, even for a user
  // without an assignment. Once a right exists, the service must match one of his. A hierarchical
  // zone denies from the start, except for " QZDOshell", whose leading space is part of the name.
  const struct {
    bool withPamRight;
    bool hierarchical;
    const char* service;
    bool allowed;
  } cases[] = {
      {false, false, "sshd", true},  {false, false, "login", true}, {true, false, "sshd", true},
      {true, false, "login", false}, {false, true, "sshd", false},  {false, true, " QZDOshell", true},
  };
  for (const auto& c : cases) {
    auto r = reader(c.withPamRight ? rows : role(1, 0x1), c.hierarchical);
    r->setUser(person(), ALICE_DN);
    EXPECT_EQ(c.allowed, r->pamAppOk(c.service, false)) << c.service << " pam:" << c.withPamRight;
  }
}

TEST_F(QZDataReaderTest, RestrictedShellOfAClassicZoneUser) {
  // One role with a shell in rsh confines the user. A second role in force without one lifts that,
  // and a user with no assignment is not confined.
  const struct {
    std::string rows;
    bool sandboxed;
  } cases[] = {
      {role(1, 0x1, 1, "NULL", "'qzsh'") + assign(1, 1, "u", ALICE_DN), true},
      {role(1, 0x1, 1, "NULL", "'qzsh'") + role(2, 0x1) + assign(1, 1, "u", ALICE_DN) + assign(2, 2, "u", ALICE_DN),
       false},
      {role(1, 0x1), false},
  };
  for (const auto& c : cases) {
    auto r = reader(c.rows, false);
    r->setUser(person(), ALICE_DN);
    EXPECT_EQ(c.sandboxed, r->isSandBoxed(false)) << c.rows;
  }
}

TEST_F(QZDataReaderTest, NextCutoffIsTheNextFlipOrAnEarlierEnd) {
  const time_t now = ::time(nullptr);
  int byte = 0;
  int bit = 0;
  // Finds the byte and bit that govern the present hour, so the test gives the same result at any
  // time of the week.
  qz_cache_testing::governingBit(now, byte, bit);
  // Every hour allowed but the present one: the first probe an hour on.
  auto r = reader(role(1, 0x1, 1, timeboxLiteral(byte, bit, true)) + assign(1, 1, "u", ALICE_DN));
  r->setUser(person(), ALICE_DN);
  const int64_t flip = r->nextCutoff(false);
  // nextCutoff() reads the clock itself, somewhere between the two readings of this test, so the
  // result is held between two bounds and not compared with one value.
  EXPECT_GE(flip, now + 3600);
  EXPECT_LE(flip, ::time(nullptr) + 3600);

  // The present and the next two hours allowed; an end in one hour wins.
  std::string timebox(21, '\0');
  // The bit is looked up anew for each hour, as three hours can run into the next byte: bits 6 and
  // 7 of one, then bit 0 of another. The timebox alone would flip only after three hours, later
  // than the end set below.
  for (int h = 0; h < 3; ++h) {
    qz_cache_testing::governingBit(now + 3600 * h, byte, bit);
    timebox[byte] = static_cast<char>(timebox[byte] | (1 << bit));
  }
  std::string literal = "x'";
  // The loop variable is unsigned for the sake of %02x. A negative char would widen to ffffff80,
  // and the three-byte buffer would keep just "ff" of it.
  for (unsigned char b : timebox) {
    char d[3];
    ::snprintf(d, sizeof d, "%02x", b);
    literal += d;
  }
  literal += "'";
  const long long end = now + 3600;
  r = reader(role(1, 0x1, 1, literal) + assign(1, 1, "u", ALICE_DN, "NULL", std::to_string(end)));
  r->setUser(person(), ALICE_DN);
  // The end comes straight from the row, so this comparison can be exact.
  EXPECT_EQ(end, r->nextCutoff(false));

  // No time limits at all: no cut-off.
  r = reader(role(1, 0x1) + assign(1, 1, "u", ALICE_DN));
  r->setUser(person(), ALICE_DN);
  EXPECT_TRUE(r->noTimeLimits());
  // 0 stands for no cut-off.
  EXPECT_EQ(0, r->nextCutoff(false));
}

// The types of the rows a role listing holds, in order.
std::vector<std::string> rowKinds(vorn::ADObjectList& list) {
  std::vector<std::string> kinds;
  // An entry without a tname is the header, and a missing id adds nothing, so the header shows as
  // plain "header".
  for (vorn::ADObject& o : list) kinds.push_back(o.getString("tname", "header") + o.getString("id", ""));
  return kinds;
}

TEST_F(QZDataReaderTest, RolesListATwiceMatchedAssignmentOnceThenRightsByRoleId) {
  // bob is in staff by name and by his primary gid: two member rows match
  // the one assignment of staff.
  const std::string rows =
      "insert into member values ('bob', 'staff');\n"
      "insert into member values ('#100', 'staff');\n" +
      role(3, 0x1) + role(2, 0x1) + assign(7, 3, "%", "staff") + assign(8, 2, "#", "bob") +
      "insert into pam values (11, 'p11', NULL, 'sshd', 0, 'cn=p11');\n"
      "insert into pam values (12, 'p12', NULL, 'login', 0, 'cn=p12');\n"
      "insert into role_pam values (3, 12);\ninsert into role_pam values (2, 11);\n"
      "insert into command(id, name, dn) values (21, 'c21', 'cn=c21');\n"
      "insert into role_cmd values (3, 21);\n" +
      stat("groupstamp", groupStamp());
  auto r = reader(rows, false);
  r->setUserByName("bob", "1005", "100");
  vorn::ADObjectList roles = r->getRolesForUser();
  // The number after "a" is the role's id, 2 and 3, not the assignment's 8 and 7. Role 3 appears
  // once although two member rows lead to it.
  const std::vector<std::string> expected = {"header", "a2", "a3", "p11", "p12", "c21"};
  EXPECT_EQ(expected, rowKinds(roles));
  EXPECT_EQ("1", roles.begin()->getString("version", ""));

  // "all users" binds none of bob's ids: his primary group's rows stay out.
  r->setUserByName(sam::QZDataReader::ALL_USERS, "1005", "100");
  vorn::ADObjectList everyone = r->getRolesForUser();
  EXPECT_EQ(std::vector<std::string>{"header"}, rowKinds(everyone));
}

TEST_F(QZDataReaderTest, LocalGroupsComeFromMemberRowsUntilTheGroupFileChanges) {
  TestLocalAccounts accounts(m_env);
  // The two sources name different groups, so the rights show which one answered: staff from the
  // member rows leads to 0x1, devs from the handler to 0x2.
  accounts.known = {"devs"};
  const std::string rows = "insert into member values ('bob', 'staff');\n" + role(1, 0x1) + role(2, 0x2) +
                           assign(1, 1, "%", "staff") + assign(2, 2, "%", "devs") +
                           stat("groupstamp", groupStamp());
  // lgroup 0: the "islmember" statement; 16: one bound run per group.
  for (long long lgroup : {0LL, 16LL}) {
    auto r = reader(rows + stat("lgroup", lgroup), false);
    r->setUserByName("bob", "1005", "100");
    uint32_t sysrights = 0;
    bool visible = false;
    EXPECT_TRUE(r->getSysRights(sysrights, visible, false));
    EXPECT_EQ(0x1U, sysrights) << "unchanged /etc/group, lgroup " << lgroup;
    // While the stamp matches, the local-account code is not asked at all.
    EXPECT_TRUE(accounts.asked.empty());

    // The stamp no longer equals the groupstamp row. The same reader notices this without another
    // setUserByName().
    touchGroupFile(groupStamp() + 60);
    EXPECT_TRUE(r->getSysRights(sysrights, visible, false));
    // 0x2 and not 0x3: the fresh groups replace those of the member rows and are not added to
    // them.
    EXPECT_EQ(0x2U, sysrights) << "changed /etc/group, lgroup " << lgroup;
    EXPECT_EQ(std::vector<std::string>{"bob/100"}, accounts.asked);
    EXPECT_EQ(std::set<std::string>{"devs"}, r->localGroups());
    // rows was built once with the first stamp, so the file time has to go back before the second
    // pass. The list of questions is emptied for the same reason.
    touchGroupFile(groupStamp() - 60);
    accounts.asked.clear();
  }
}

// ---- Lists -----------------------------------------------------------------

TEST_F(QZDataReaderTest, AssignmentListsSortPrincipalsByKind) {
  auto r = reader(role(1, 0x1) + role(2, 0x1, 0) + assign(1, 1, "a", "any") + assign(2, 1, "u", "cn=p") +
                  assign(3, 2, "g", "S-1-5-21-1-1") + assign(4, 2, "%", "hidden"));
  std::set<std::string> groups, users, localGroups;
  bool allUsers = false;
  // true limits the lists to visible roles. Role 2 is not visible, so its group and local group
  // stay out until the second call.
  r->getAssignments(groups, users, localGroups, allUsers, true);
  EXPECT_EQ(std::set<std::string>{"cn=p"}, users);
  EXPECT_TRUE(allUsers);
  EXPECT_TRUE(groups.empty());
  EXPECT_TRUE(localGroups.empty());
  r->getAssignments(groups, users, localGroups, allUsers, false);
  EXPECT_EQ(std::set<std::string>{"S-1-5-21-1-1"}, groups);
  EXPECT_EQ(std::set<std::string>{"hidden"}, localGroups);
}

TEST_F(QZDataReaderTest, LocalAssignmentsSplitUsersUidsAndGroups) {
  // Kind "#" covers two things: a principal that itself starts with "#" is a uid and is listed
  // without the mark, any other is a user name. Assignment 6 points at role 9, which has no row,
  // and so it is in none of the lists.
  auto r = reader(role(1, 0x1) + role(2, 0x1, 0) + assign(1, 1, "#", "#1005") + assign(2, 1, "#", "bob") +
                  assign(3, 2, "#", "bob") + assign(4, 1, "%", "staff") + assign(5, 2, "x", "all") +
                  assign(6, 9, "#", "norole"));
  std::set<std::string> localGroups, localUsers, uids;
  // Starts as true, so the later check proves that the call sets it to false.
  bool allLocal = true;
  r->getAssignmentsForLocal(localGroups, localUsers, uids, allLocal, true);
  EXPECT_EQ(std::set<std::string>{"1005"}, uids);
  EXPECT_EQ(std::set<std::string>{"bob"}, localUsers);
  EXPECT_EQ(std::set<std::string>{"staff"}, localGroups);
  EXPECT_FALSE(allLocal);
  r->getAssignmentsForLocal(localGroups, localUsers, uids, allLocal, false);
  EXPECT_TRUE(allLocal);
  EXPECT_EQ(std::set<std::string>{"bob"}, localUsers);
}

TEST_F(QZDataReaderTest, AlwaysPermitLoginListsFollowBit0x40) {
  // 0x41 holds bit 0x40, while 0x3F has the six bits below it and not that one, so carol and the
  // "x" entry of role 2 do not count. In the first case the entry for all users makes single names
  // needless, and bob is left out.
  const struct {
    std::string rows;
    bool all;
    std::set<std::string> users, uids, groups;
  } cases[] = {
      {role(1, 0x41) + assign(1, 1, "x", "all") + assign(2, 1, "#", "bob"), true, {}, {}, {}},
      {role(1, 0x41) + role(2, 0x3F) + assign(1, 1, "#", "bob") + assign(2, 1, "#", "#1005") +
           assign(3, 1, "%", "staff") + assign(4, 2, "#", "carol") + assign(5, 2, "x", "all"),
       false, {"bob"}, {"1005"}, {"staff"}},
  };
  for (const auto& c : cases) {
    auto r = reader(c.rows);
    std::set<std::string> users, uids, groups;
    bool all = false;
    EXPECT_TRUE(r->getAlwaysPermitLoginRAs(users, uids, groups, all));
    EXPECT_EQ(c.all, all);
    EXPECT_EQ(c.users, users);
    EXPECT_EQ(c.uids, uids);
    EXPECT_EQ(c.groups, groups);
  }
}

}  // namespace
