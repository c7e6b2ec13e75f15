// The role-cache reader pool over the live cache file, which the sqlite3
// program writes: pooling, the swap after a reload, the enabled check and
// the diagnostic dump.
#include "juvo/base/include/samreader.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/error_util.h"
#include "support/env_testing.h"
#include "tests/support/qz_cache_testing.h"

namespace {

using qz_cache_testing::LIVE_CACHE;
using qz_cache_testing::writeCache;

// The zone chain as the test sets it: hierarchical or classic.
class TestZone : public vorn::ZoneHierarchy {
 public:
  // The zone registers itself in the environment's ZONE_HIERARCHY slot, so a test only has to keep
  // the object in scope. It holds a reference to the environment, which must therefore outlive it.
  TestZone(env_testing::TestEnv& env, bool hierarchical) : m_hierarchical(hierarchical), m_env(env) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~TestZone() override {
    // The slot is cleared only while it still points here; a zone installed later by other code
    // stays in place.
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  bool isHierarchical() override { return m_hierarchical; }

 private:
  bool m_hierarchical;
  env_testing::TestEnv& m_env;
};

vorn::ADObject alice() {
  vorn::ADObject user("CN=Alice,CN=Users,DC=samdom,DC=test");
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  return user;
}

// Builds the SQL for one visible role, its assignment to Alice and the cache's db_time. The
// principal is written in lower case while alice() carries a mixed-case DN, so each lookup that
// succeeds also shows that the case difference does not matter. The rights go in as decimal text.
std::string aliceHolds(unsigned sysrights) {
  return "insert into role(id, name, sysrights, dn, visible) values (1, 'r', " + std::to_string(sysrights) +
         ", 'cn=r', 1);\n"
         "insert into assignment(id, role, principal_type, principal) values (1, 1, 'u', "
         "'cn=alice,cn=users,dc=samdom,dc=test');\n"
         "insert into olvanti_sam_db_data(key, value) values ('db_time', '1700000000');\n";
}

// The return value and the visible flag are dropped, so 0 stands both for no rights found and for
// a role that grants none. The query borrows a pooled reader and gives it back.
uint32_t sysrightsOfAlice() {
  vorn::ADObject user = alice();
  uint32_t sysrights = 0;
  bool visible = false;
  sam::SamReader::GetSysRights(user, sysrights, visible, false);
  return sysrights;
}

bool fileExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

class SamReaderTest : public qz_cache_testing::QzCacheTest {
 protected:
  void TearDown() override {
    // The reader pool is static and outlives a test. Reloading under the writer lock empties it,
    // so the next test cannot be served by a reader still open on this test's file. The DNS flag
    // is also shared, and one test leaves it false.
    WriterLock writer(sam::g_dbBarrier);
    sam::SamReader::InternalReload();
    SetDnsAliveFlag(true);
  }
  void configure(const std::string& lines) {
    // The TRACE level comes first because the tests look for DEBUG and INFO lines in the log.
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + lines));
  }
  static bool logged(const std::string& line) { return timesLogged(line) > 0; }
  // Counts exact matches of the whole line, level prefix and trailing blanks included. A count,
  // unlike a yes or no, lets a test compare before and after when the same line may already have
  // been logged.
  static long timesLogged(const std::string& line) {
    const std::vector<std::string> lines = log_testing::loggerLines("qz.interface");
    return std::count(lines.begin(), lines.end(), line);
  }
};

TEST_F(SamReaderTest, SixReadersHeldAtOnceLeaveFivePooled) {
  TestZone zone(m_env, true);
  ASSERT_TRUE(writeCache(LIVE_CACHE, aliceHolds(0x1)));
  {
    // Each reader is borrowed under a reader lock of its own, and all six locks are held together,
    // so no reader can be reused within the loop.
    std::vector<std::unique_ptr<ReaderLock> > locks;
    std::vector<sam::SamReaderPtr> readers;
    for (int i = 0; i < 6; ++i) {
      locks.emplace_back(new ReaderLock(sam::g_dbBarrier));
      readers.push_back(sam::SamReader::GetReader(*locks.back(), false));
    }
    // Six distinct pointers in the set prove that no reader was lent twice.
    EXPECT_EQ(6U, std::set<sam::SamReaderPtr>(readers.begin(), readers.end()).size());
    for (const sam::SamReaderPtr& reader : readers) sam::SamReader::ReleaseReader(reader);
    // Readers are returned in order 0 to 5. The pool is full after readers[4], so readers[5] is
    // not kept.
    EXPECT_EQ(5U, sam::SamReader::PoolSize());
    // The most recently returned pooled reader is lent first.
    ReaderLock again(sam::g_dbBarrier);
    // This reader is taken and never released, which is why the pool holds 5 - 1 = 4 afterwards.
    EXPECT_EQ(readers[4], sam::SamReader::GetReader(again, false));
    while (!locks.empty()) locks.pop_back();
  }
  EXPECT_EQ(4U, sam::SamReader::PoolSize());
  EXPECT_EQ(0x1U, sysrightsOfAlice());
  // A complete query takes one reader and returns it, so the count stays at 4.
  EXPECT_EQ(4U, sam::SamReader::PoolSize());
}

TEST_F(SamReaderTest, AReplacedFileIsSeenAfterTheReloadAndNeverByAnOldReader) {
  TestZone zone(m_env, true);
  ASSERT_TRUE(writeCache(LIVE_CACHE, aliceHolds(0x1)));
  EXPECT_EQ(0x1U, sysrightsOfAlice());
  const std::string next = std::string(LIVE_CACHE) + ".new";
  ASSERT_TRUE(writeCache(next, aliceHolds(0x2)));
  // Renaming within one directory swaps the file in a single step. A handle already open keeps the
  // old file's contents, so the pooled reader still answers 0x1.
  ASSERT_EQ(0, ::rename(next.c_str(), LIVE_CACHE));
  // The pooled reader still reads the file it opened.
  EXPECT_EQ(0x1U, sysrightsOfAlice());
  {
    // The reload runs with the writer lock held, when no reader is out on loan. The block ends
    // before the next query, which has to borrow a reader again.
    WriterLock writer(sam::g_dbBarrier);
    sam::SamReader::InternalReload();
    EXPECT_EQ(0U, sam::SamReader::PoolSize());
  }
  EXPECT_EQ(0x2U, sysrightsOfAlice());
  int64_t when = 0;
  EXPECT_TRUE(sam::SamReader::GetDBTime(when));
  EXPECT_EQ(1700000000, when);
}

TEST_F(SamReaderTest, NoCacheFileGivesNoTimeAndCreatesNothing) {
  TestZone zone(m_env, true);
  // The 7 is a marker: a failed call must leave the caller's value untouched.
  int64_t when = 7;
  EXPECT_FALSE(sam::SamReader::GetDBTime(when));
  EXPECT_EQ(7, when);
  EXPECT_FALSE(fileExists(LIVE_CACHE));
  EXPECT_EQ(0U, sam::SamReader::PoolSize());
  // A role question builds the cache, which nothing can load yet.
  vorn::ADObject user = alice();
  uint32_t sysrights = 0;
  bool visible = false;
  EXPECT_THROW(sam::SamReader::GetSysRights(user, sysrights, visible, false), std::exception);
  // The trailing blank belongs to the logged text and is needed for the exact match.
  EXPECT_TRUE(logged("INFO Could not open database /var/morvex/qz.cache. Will make new one "));
}

TEST_F(SamReaderTest, TheConfigurationTurnsTheFeatureOffInAClassicZone) {
  TestZone zone(m_env, false);
  const struct {
    const char* value;
    bool disabledByConfig;
  } cases[] = {{"No", true}, {"FALSE", true}, {"0", true}, {"off", false}, {"", false}, {"yes", false}};
  for (const auto& c : cases) {
    configure(std::string("voru.schema: ZAV\nqz.enabled: ") + c.value + "\n");
    const long before = timesLogged("DEBUG Quorvent disabled in config file");
    // The zone's own store flag decides the rest; no store is readable here.
    EXPECT_FALSE(sam::SamReader::Enabled()) << c.value;
    EXPECT_EQ(c.disabledByConfig ? before + 1 : before, timesLogged("DEBUG Quorvent disabled in config file"))
        << c.value;
  }
}

TEST_F(SamReaderTest, AnAutoZoneAnswersEveryDefaultWithoutTheFile) {
  TestZone zone(m_env, false);
  configure("voru.schema: NULL_AUTO\n");
  vorn::ADObject user = alice();
  // The 9 must survive both overloads, which shows that a refused query does not write the rights.
  uint32_t sysrights = 9;
  bool visible = true;
  EXPECT_FALSE(sam::SamReader::GetSysRights(user, sysrights, visible, false));
  EXPECT_FALSE(sam::SamReader::GetSysRights("bob", "1005", "100", sysrights, visible, false));
  EXPECT_EQ(9U, sysrights);
  EXPECT_TRUE(sam::SamReader::GetRolesForUser(user).empty());
  EXPECT_FALSE(sam::SamReader::IsSandBoxed(user, false));
  EXPECT_EQ(0, sam::SamReader::NextCutoff(user, false));
  EXPECT_FALSE(sam::SamReader::PamAppOk(user, "sshd", false));
  std::set<std::string> a, b, c;
  bool all = true;
  sam::SamReader::GetAssignments(a, b, c, all, false);
  EXPECT_TRUE(all);
  EXPECT_FALSE(sam::SamReader::GetAlwaysPermitLoginRAs(a, b, c, all));
  EXPECT_FALSE(fileExists(LIVE_CACHE));
  EXPECT_EQ(0U, sam::SamReader::PoolSize());
  EXPECT_TRUE(logged("DEBUG Quorvent is not enabled in Auto Zone."));
}

TEST_F(SamReaderTest, NoRolesWhileDnsIsDownMarksTheHeaderOffline) {
  TestZone zone(m_env, true);
  // The file has its tables but no rows, so the one object returned for the user is the header
  // itself.
  ASSERT_TRUE(writeCache(LIVE_CACHE, ""));
  vorn::ADObject user = alice();
  for (bool dnsAlive : {true, false}) {
    SetDnsAliveFlag(dnsAlive);
    vorn::ADObjectList roles = sam::SamReader::GetRolesForUser(user);
    ASSERT_EQ(1U, roles.size());
    EXPECT_EQ(dnsAlive ? "" : "TRUE", roles.begin()->getString("offline", "")) << dnsAlive;
    EXPECT_EQ("2", roles.begin()->getString("version", ""));
  }
}

TEST_F(SamReaderTest, InfoCutsALongLineAtItsBuffer) {
  TestZone zone(m_env, true);
  const std::string longSid = "S-1-5-21-" + std::string(300, '7');
  ASSERT_TRUE(writeCache(LIVE_CACHE,
                         "insert into role(id, name, dn, visible) values (1, 'r', 'cn=r', 1);\n"
                         "insert into assignment(id, role, principal_type, principal) values (1, 1, 'g', "
                         "'S-1-5-21-1-513');\n"
                         "insert into assignment(id, role, principal_type, principal) values (2, 1, 'g', '" +
                             longSid + "');\n"));
  const std::string info = sam::SamReader::GetInfo();
  const std::string expected = std::string(17, '=') + " Rolvane Info " + std::string(53, '=') +
                               "\n"
                               "  Database: /var/morvex/qz.cache\n"
                               "  Cached connections: 0\n"
                               "  Active ZAGs\n"
                               "    S-1-5-21-1-513\n"
                               "    " +
                               longSid.substr(0, 195);
  EXPECT_EQ(expected, info);
}

}  // namespace
