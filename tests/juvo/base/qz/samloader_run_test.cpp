// The role-data loader run without a directory: the run control between
// concurrent runs, the install of a built file (its finish, the disconnect
// test, the marker files), the cache time and deleting the cache.
#include "juvo/base/include/samloader.h"

#include <fcntl.h>
#include <string.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/samreader.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/thread.h"
#include "support/env_testing.h"
#include "tests/support/qz_cache_testing.h"

namespace {

// The build writes to NEW_CACHE and a successful finish moves it over the live cache. PRESTAGE
// goes with a successful install; REFRESH is a request whose file time decides whether it goes
// too.
const char* const NEW_CACHE = "/var/morvex/qz.cache.new";
const char* const PRESTAGE = "/var/morvex/.prestage.success";
const char* const REFRESH = "/var/morvex/.qz.cache.needs.refreshing";

// The authorization feature switched on, whatever the configuration says.
class EnabledFeature : public sam::SamReader {
 protected:
  // Takes effect while m_feature is registered as SAM_READER; a test that leaves this out runs
  // with the feature off.
  bool enabled() override { return true; }
};

// Any failure of stat counts as absent, not just a missing file.
bool fileExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

struct timespec mtimeOf(const char* path) {
  struct stat st;
  EXPECT_EQ(0, ::stat(path, &st)) << path;
  return st.st_mtim;
}

// What the sqlite3 program prints for sql on path.
std::string sqliteOutput(const std::string& path, const std::string& sql) {
  // The shell sees sql inside double quotes, so it may hold single quotes but no double quote,
  // dollar sign or backtick.
  const std::string command = "sqlite3 '" + path + "' \"" + sql + "\"";
  FILE* out = ::popen(command.c_str(), "r");
  // This text equals none of the expected outputs, so the caller's comparison fails visibly.
  if (out == nullptr) return "popen failed";
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  ::pclose(out);
  return text;
}

class SamLoaderRunTest : public qz_cache_testing::QzCacheTest {
 protected:
  void SetUp() override {
    qz_cache_testing::QzCacheTest::SetUp();
    // These counters and flags are static or belong to the thread, so they outlive a test and
    // would leak into the next one.
    sam::SamLoader::s_activeLoaders = 0;
    sam::SamLoader::m_dbReloaded = false;
    vorn::ThreadState::instance()->threadKind = 0;
    vorn::ThreadState::instance()->disconnectCount = 0;
  }
  void TearDown() override {
    // The registered pointer leads to m_feature, a member of this fixture, so it must be taken out
    // before the fixture is destroyed.
    m_env.put(sam::SAM_READER, nullptr);
    // The reload changes state shared by all readers and runs under the write side of the barrier.
    WriterLock writer(sam::g_dbBarrier);
    sam::SamReader::InternalReload();
    sam::SamLoader::s_activeLoaders = 0;
  }

  static std::vector<std::string> lines(const char* logger) { return log_testing::loggerLines(logger); }
  static bool logged(const char* logger, const std::string& line) {
    return log_testing::contains(lines(logger), line);
  }

  // The old cache the tests expect to survive, and its bytes.
  std::string writeOldCache() {
    EXPECT_TRUE(qz_cache_testing::writeCache(qz_cache_testing::LIVE_CACHE,
                                             "insert into role values(1, 'old/z1', NULL, 0, NULL, NULL, "
                                             "'cn=old', NULL, 1);\n"));
    // The bytes let a test prove that a failed install left the file alone. The role name 'old/z1'
    // differs from the new file's 'admin/z1', which tells the two apart after a successful one.
    return vorn_test::readFile(qz_cache_testing::LIVE_CACHE);
  }
  // A new file as the build leaves it before its finish; an index already
  // there under a name the finish creates makes the finish fail.
  void openNewCache(sam::SamLoader& loader, bool breakFinish) {
    // Truncating matters for tests that loop: the file of a failed pass is still there when the
    // next one opens it.
    loader.m_cache = sam::QZCache::Open(NEW_CACHE, sam::QZCache::OPEN_READWRITE | sam::QZCache::OPEN_TRUNCATE);
    loader.m_cache->exec("insert into role values(1, 'admin/z1', NULL, 0, NULL, NULL, 'cn=role-admin', NULL, 1);");
    if (breakFinish) {
      loader.m_cache->exec("create index idx1 on role(name);");
    }
  }

  EnabledFeature m_feature;
};

TEST_F(SamLoaderRunTest, ARunRefusedBesideAnActiveOneGivesTheBitsOfItsRequest) {
  m_env.put(sam::SAM_READER, &m_feature);
  // The status is a sum of bits: 1 for the refusal, 2 for force, 4 for reloadFromAD, so a forced
  // reload gives 1 + 2 + 4 = 7. Being a background worker adds no bit. A forced run on another
  // thread is not listed because it waits instead of being refused.
  const struct {
    bool force;
    bool reloadFromAD;
    bool bgWorker;
    int status;
  } cases[] = {
      {false, false, false, 1},
      {false, true, false, 5},
      {false, false, true, 1},
      {true, false, true, 3},
      {true, true, true, 7},
  };
  for (const auto& c : cases) {
    // Stands in for another run. It is set again for each case, and the refused run must leave it
    // at 1.
    sam::SamLoader::s_activeLoaders = 1;
    vorn::ThreadState::instance()->threadKind = c.bgWorker ? 0x1 : 0;
    int status = 0;
    sam::SamLoader loader;
    EXPECT_FALSE(loader.loadSam(c.force, c.reloadFromAD, &status));
    EXPECT_EQ(c.status, status) << c.force << c.reloadFromAD << c.bgWorker;
    EXPECT_EQ(1, sam::SamLoader::s_activeLoaders) << "the other run is still counted";
  }
  const std::string skip = std::string("DEBUG ping active loaders found: force to update or bgWorker(1) skipping.");
  EXPECT_TRUE(logged("sam.loader.marker", skip));
  EXPECT_TRUE(logged("sam.loader.marker", "DEBUG ping active loaders found: not force to update or bgWorker(0) "
                                          "skipping."));
  // A refused run stops before it opens a new file.
  EXPECT_FALSE(fileExists(NEW_CACHE));
}

TEST_F(SamLoaderRunTest, AForcedRunWaitsForTheActiveOneAndBuildsOnlyWhenItInstalledNothing) {
  m_env.put(sam::SAM_READER, &m_feature);
  Thread::setThreadsActive(true);
  // Both passes return false, so the log tells them apart: after an install by the first run the
  // waiter stops, otherwise it goes on to a run of its own.
  for (bool firstInstalled : {true, false}) {
    // Each pass starts with a fresh log, removed again at its end. Otherwise the "waiting" line of
    // the first pass would satisfy the wait of the second at once.
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
    sam::SamLoader::s_activeLoaders = 1;
    bool result = true;
    // The thread writes result through a reference, so it may be read only after join().
    std::thread second([&result] {
      sam::SamLoader loader;
      result = loader.loadSam(true, false, nullptr);
    });
    ASSERT_TRUE(vorn_test::spinUntil(
        [] { return logged("sam.loader.marker", "DEBUG ping active loaders found, waiting"); }));
    {
      // The waiter logged while holding the mutex: once we hold it, it waits.
      vorn::Lock guard(sam::SamLoader::s_loaderMutex);
      // Count and flag change under the mutex and before the signal, so the waiter sees both new
      // values when it wakes.
      sam::SamLoader::s_activeLoaders = 0;
      sam::SamLoader::m_dbReloaded = firstInstalled;
      guard.signalAll();
    }
    // The inner block has released the mutex by now. Joining while still holding it would block
    // for good, as the waiter needs it to return from its wait.
    second.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(logged("sam.loader.marker", "DEBUG ping active loaders found, done"));
    EXPECT_EQ(!firstInstalled, logged("sam.loader.marker", "DEBUG ping no active loaders")) << firstInstalled;
    EXPECT_EQ(0, sam::SamLoader::s_activeLoaders) << "every way out of a run lowers the count";
    ::unlink(log_testing::TEST_LOG);
  }
  Thread::setThreadsActive(false);
}

TEST_F(SamLoaderRunTest, AFinishedBuildReplacesTheCacheAndRemovesOnlyTheRefreshRequestItFound) {
  // The three ways a request file can relate to a run: the one seen at the start, that one touched
  // again since, and one that was not there at the start. Only the first has been served by this
  // build, so the other two must survive for a later run.
  enum Request { FOUND_UNCHANGED, TOUCHED_SINCE, WRITTEN_DURING_RUN };
  const struct {
    Request request;
    bool kept;
  } cases[] = {{FOUND_UNCHANGED, false}, {TOUCHED_SINCE, true}, {WRITTEN_DURING_RUN, true}};
  for (const auto& c : cases) {
    writeOldCache();
    vorn_test::writeFile(PRESTAGE, "");
    vorn_test::writeFile(REFRESH, "");
    // The time a run would note at its start, taken before the file is touched again.
    struct timespec seen = mtimeOf(REFRESH);
    if (c.request == TOUCHED_SINCE) {
      // Within the same second as the request the run found.
      struct timespec times[2] = {seen, seen};
      // One nanosecond more is enough to count as a new request, so whole seconds must not be all
      // that is compared. The modulo keeps the field valid: 999999999 becomes 0, which still
      // differs.
      times[1].tv_nsec = (seen.tv_nsec + 1) % 1000000000L;
      ASSERT_EQ(0, ::utimensat(AT_FDCWD, REFRESH, times, 0));
    }
    sam::SamLoader loader;
    openNewCache(loader, false);
    vorn::ADObject marker;
    // A null time says that no request existed when the run began, so a request file found now is
    // newer and is kept. The first argument is the disconnect count at the start of the run.
    EXPECT_TRUE(loader.finishLoad(0, c.request == WRITTEN_DURING_RUN ? nullptr : &seen, marker));
    EXPECT_TRUE(sam::SamLoader::m_dbReloaded);
    EXPECT_FALSE(fileExists(NEW_CACHE));
    EXPECT_FALSE(fileExists(PRESTAGE));
    EXPECT_EQ(c.kept, fileExists(REFRESH)) << c.request;
    struct stat st;
    ASSERT_EQ(0, ::stat(qz_cache_testing::LIVE_CACHE, &st));
    EXPECT_EQ(0600U, st.st_mode & 07777U);
    // 'admin/z1' shows that the new file took the place of the old one, whose role was 'old/z1'.
    EXPECT_EQ("admin/z1\n1.0.3\n",
              sqliteOutput(qz_cache_testing::LIVE_CACHE,
                           "select name from role; select value from olvanti_sam_db_data where key='schema_version';"));
    EXPECT_TRUE(logged("sam.loader", "INFO DB: /var/morvex/qz.cache update successfully"));
    EXPECT_TRUE(logged("sam.loader",
                       "DEBUG Computer role search marker not available, unable to cache the search marker!"));
  }
}

TEST_F(SamLoaderRunTest, AFailedFinishOrALostConnectionKeepsTheOldCacheAndTheMarkers) {
  // Two ways to fail: an index name that is already taken breaks the finish, and a disconnect
  // count that moved from 0 to 1 during the build shows up as [0][1] in the warning.
  const struct {
    bool breakFinish;
    int disconnects;
    const char* warning;
  } cases[] = {
      {true, 0, "WARN DB: /var/morvex/qz.cache.new update fail: cannot finish the new file ("},
      {false, 1, "WARN Disconnection detected. DB: /var/morvex/qz.cache.new update fail [0][1]"},
  };
  for (const auto& c : cases) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
    const std::string old = writeOldCache();
    vorn_test::writeFile(PRESTAGE, "");
    vorn_test::writeFile(REFRESH, "");
    struct timespec seen = mtimeOf(REFRESH);
    sam::SamLoader::m_dbReloaded = false;
    vorn::ThreadState::instance()->disconnectCount = 0;
    sam::SamLoader loader;
    openNewCache(loader, c.breakFinish);
    // Raised after the file is opened, as if the connection dropped in the middle of the build.
    vorn::ThreadState::instance()->disconnectCount += c.disconnects;
    vorn::ADObject marker;
    EXPECT_FALSE(loader.finishLoad(0, &seen, marker));
    EXPECT_FALSE(sam::SamLoader::m_dbReloaded);
    EXPECT_EQ(old, vorn_test::readFile(qz_cache_testing::LIVE_CACHE)) << "the old cache byte for byte";
    EXPECT_TRUE(fileExists(NEW_CACHE)) << "the partial file stays beside it";
    EXPECT_TRUE(fileExists(PRESTAGE));
    EXPECT_TRUE(fileExists(REFRESH));
    bool warned = false;
    // Just the start of the line is compared, since the first warning goes on with error text that
    // the test does not fix.
    for (const std::string& line : lines("sam.loader")) warned |= line.compare(0, strlen(c.warning), c.warning) == 0;
    EXPECT_TRUE(warned) << c.warning;
    EXPECT_FALSE(logged("sam.loader", "INFO DB: /var/morvex/qz.cache update successfully"));
    ::unlink(log_testing::TEST_LOG);
  }
}

TEST_F(SamLoaderRunTest, TheCacheTimeIsTheBuildTimeElseTheFileTimeElseZero) {
  EXPECT_EQ(0, sam::SamLoader::GetCacheTime());
  EXPECT_TRUE(logged("sam.loader", "DEBUG Cannot stat /var/morvex/qz.cache(errno=2)."));

  ASSERT_TRUE(qz_cache_testing::writeCache(qz_cache_testing::LIVE_CACHE,
                                           "insert into olvanti_sam_db_data values('db_time', '1555526400');\n"));
  // The file time is set apart from the stored db_time of 1555526400, so the result shows which of
  // the two was used.
  struct utimbuf times = {1500000000, 1500000000};
  ASSERT_EQ(0, ::utime(qz_cache_testing::LIVE_CACHE, &times));
  EXPECT_EQ(1500000000, sam::SamLoader::GetCacheTime()) << "the feature off reads no build time";
  m_env.put(sam::SAM_READER, &m_feature);
  // With the feature on the stored build time wins over the file time.
  EXPECT_EQ(1555526400, sam::SamLoader::GetCacheTime());
}

TEST_F(SamLoaderRunTest, DeletingWithoutReloadRemovesTheFileAndEmptiesThePoolOnly) {
  ASSERT_TRUE(qz_cache_testing::writeCache(qz_cache_testing::LIVE_CACHE,
                                           "insert into olvanti_sam_db_data values('db_time', '1555526400');\n"));
  m_env.put(sam::SAM_READER, &m_feature);
  int64_t dbTime = 0;
  // Reading the time leaves one connection in the pool, which gives the delete something to empty.
  ASSERT_TRUE(sam::SamReader::GetDBTime(dbTime));
  ASSERT_EQ(1U, sam::SamReader::PoolSize());
  sam::SamLoader::DeleteCache(false, true, false);
  EXPECT_FALSE(fileExists(qz_cache_testing::LIVE_CACHE));
  EXPECT_EQ(0U, sam::SamReader::PoolSize());
  EXPECT_TRUE(logged("sam.loader.marker", "DEBUG deleting qz cache"));
  EXPECT_TRUE(logged("sam.loader", "TRACE SamLoader:DeleteCache 0: 0"));
  // This line would come from a load started by the delete; its absence shows that the cache was
  // removed and not rebuilt.
  EXPECT_FALSE(logged("sam.loader.marker", "DEBUG ping reloading, force=1, reloadFromAD=1")) << "nothing loaded";
}

TEST_F(SamLoaderRunTest, WithTheFeatureOffNoRunStarts) {
  EXPECT_FALSE(sam::SamLoader::ForceLoad());
  // An empty marker log shows that the call returned before it reached the run control.
  EXPECT_TRUE(lines("sam.loader.marker").empty());
  EXPECT_FALSE(fileExists(NEW_CACHE));
}

// ---- the assignments of one object, written into a new file

const char* const ROLES = "CN=AzTaskObjectContainer-SystemAuthorization,CN=Authorization,CN=z1,CN=Zones";

// Calls loadAssignment() directly on a loader with an open new file, with no run around it.
// freshCache() prepares file and statements, and rows() closes both again to read the result.
class SamLoaderAssignmentTest : public SamLoaderRunTest {
 protected:
  void SetUp() override {
    SamLoaderRunTest::SetUp();
    // A skip or fatal failure in the base SetUp() ends just that function, so it has to be checked
    // here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    freshCache();
  }
  void TearDown() override {
    // The statements belong to the cache's connection, so they are released before it is closed.
    m_statements = sam::SamLoader::AssignmentStatements();
    m_loader.m_cache.reset();
    SamLoaderRunTest::TearDown();
  }
  // A new file holding the two roles the objects link to.
  void freshCache() {
    m_statements = sam::SamLoader::AssignmentStatements();
    m_loader.m_cache.reset();
    // The loader gathers local groups across calls, so one case would see those of the case
    // before.
    m_loader.m_localGroups.clear();
    m_loader.m_zoneMode = sam::SamLoader::ZONE_HIERARCHICAL;
    openNewCache(m_loader, false);
    m_loader.m_cache->exec(std::string("insert into role values(2, 'ops/z1', NULL, 0, NULL, NULL, 'CN=role-ops,") +
                           ROLES + "', NULL, 1);");
    // openNewCache() gives role 1 a short dn. The role links built by assignment() end in ROLES,
    // so the stored dn must do the same to be found.
    m_loader.m_cache->exec(std::string("update role set dn='CN=role-admin,") + ROLES + "' where id=1;");
    // Comes last because the statements are prepared on the connection opened above.
    m_statements = m_loader.prepareAssignments();
  }
  // Each role is completed with ROLES, so "CN=role-admin" becomes the full dn stored in the role
  // table. Members go into displayName, where the loader reads local users and groups. Empty
  // arguments leave their attribute unset.
  static vorn::ADObject assignment(const std::string& data, const std::vector<std::string>& roles,
                                   const std::vector<std::string>& members) {
    vorn::ADObject object("CN=asg1,CN=AzRoleObjectContainer-SystemAuthorization,CN=Authorization,CN=z1,CN=Zones");
    if (!data.empty()) object["msDS-AzApplicationData"] = data;
    for (const std::string& role : roles) object["msDS-TasksForAzRole"] += role + "," + ROLES;
    for (const std::string& member : members) object["displayName"] += member;
    return object;
  }
  // The assignment rows as the sqlite3 program prints them.
  std::string rows() {
    // Statements and cache are closed so that the sqlite3 program reads a finished file. After
    // this, freshCache() must run before another object is loaded.
    m_statements = sam::SamLoader::AssignmentStatements();
    m_loader.m_cache->commit();
    m_loader.m_cache.reset();
    return sqliteOutput(NEW_CACHE,
                        "select role, principal_type, principal, ifnull(start, 'NULL'), ifnull(end, 'NULL'), "
                        "ifnull(computer_role, 'NULL') from assignment order by id;");
  }

  sam::SamLoader m_loader;
  sam::SamLoader::AssignmentStatements m_statements;
};

// Times arrive in units of 100 ns since 1601 and are stored as Unix seconds: 132000000000000000 /
// 10000000 - 11644473600 = 1555526400.
TEST_F(SamLoaderAssignmentTest, TwoRolesAndThreeMembersGiveSixFullRows) {
  // 132000000000000000 and 133000000000000000 are 1555526400 and 1655526400.
  vorn::ADObject object = assignment("ptype=#|start=132000000000000000|end=133000000000000000",
                                     {"CN=role-admin", "CN=role-ops"},
                                     {"alice@localhost", "bob@localhost", "#1001@localhost"});
  m_loader.loadAssignment(object, "web", m_statements, nullptr);
  // Members form the outer loop and roles the inner one. "@localhost" is cut off, while a uid
  // keeps its "#". The computer role "web" is written to all six rows.
  EXPECT_EQ("1|#|alice|1555526400|1655526400|web\n2|#|alice|1555526400|1655526400|web\n"
            "1|#|bob|1555526400|1655526400|web\n2|#|bob|1555526400|1655526400|web\n"
            "1|#|#1001|1555526400|1655526400|web\n2|#|#1001|1555526400|1655526400|web\n",
            rows());
}

TEST_F(SamLoaderAssignmentTest, EachKindOfObjectWritesItsRows) {
  // An extended DN puts GUID and SID parts before the real DN. The expected role 2 shows that they
  // are dropped before the lookup.
  const std::string extended = "<GUID=0123456789abcdef0123456789abcdef>;<SID=S-1-5-21-1-2-3-1111>;CN=role-ops";
  // A malformed member stops the object at that point: carol is already written and stays, dave is
  // never reached. A missing role costs just its own rows, as the same object's link to role 1
  // still gives one. A local group needs the "%" mark on its name, which is cut off in the row.
  const struct {
    const char* name;
    std::string data;
    std::vector<std::string> roles;
    std::vector<std::string> members;
    const char* rows;
    const char* line;
  } cases[] = {
      {"a member without the local suffix ends the object, keeping earlier rows", "ptype=#", {"CN=role-admin"},
       {"carol@localhost", "alice", "dave@localhost"}, "1|#|carol|NULL|NULL|NULL\n",
       "WARN Unable to load role assignment "
       "'CN=asg1,CN=AzRoleObjectContainer-SystemAuthorization,CN=Authorization,CN=z1,CN=Zones' due to parse error: "
       "Invalid local user/group format: alice"},
      {"a local group without its mark", "ptype=%", {"CN=role-admin"}, {"staff@localhost"}, "",
       "WARN Unable to load role assignment "
       "'CN=asg1,CN=AzRoleObjectContainer-SystemAuthorization,CN=Authorization,CN=z1,CN=Zones' due to parse error: "
       "Invalid local group format: staff@localhost"},
      {"a local group", "ptype=%", {"CN=role-admin"}, {"%staff@localhost"}, "1|%|staff|NULL|NULL|NULL\n",
       "DEBUG Adding role(s) for staff, ptype=%"},
      {"every local user, by an extended role link", "ptype=x", {extended}, {}, "2|x||NULL|NULL|NULL\n",
       "DEBUG Adding role(s) for special entity, ptype=x"},
      {"a role that is not in the file", "ptype=#", {"CN=role-gone", "CN=role-admin"}, {"alice@localhost"},
       "1|#|alice|NULL|NULL|NULL\n",
       "DEBUG missing role CN=role-gone,CN=AzTaskObjectContainer-SystemAuthorization,CN=Authorization,CN=z1,"
       "CN=Zones (reason:No result"},
      {"no role at all", "ptype=#", {}, {"alice@localhost"}, "", "TRACE Skip role assignment have no role: alice"},
      {"no member value", "ptype=#", {"CN=role-admin"}, {}, "", "DEBUG No members in role assignment, ptype=#"},
  };
  for (const auto& c : cases) {
    freshCache();
    vorn::ADObject object = assignment(c.data, c.roles, c.members);
    m_loader.loadAssignment(object, "", m_statements, nullptr);
    // A local group is remembered only when its name parsed, so the "ptype=%" case that writes no
    // row must leave the set empty.
    const bool localGroup = c.data == "ptype=%" && std::string(c.rows).size() > 0;
    EXPECT_EQ(localGroup ? std::set<std::string>{"staff"} : std::set<std::string>{}, m_loader.m_localGroups)
        << c.name;
    EXPECT_EQ(c.rows, rows()) << c.name;
    const std::vector<std::string> logged = lines("sam.loader");
    bool found = false;
    // Matches the start of the line, as some messages go on after the expected text. The log is
    // not reset between cases; each case looks for its own text.
    for (const std::string& line : logged) found |= line.compare(0, strlen(c.line), c.line) == 0;
    EXPECT_TRUE(found) << c.name << ": " << c.line;
  }
}

TEST_F(SamLoaderAssignmentTest, BadApplicationDataEndsTheWholeScope) {
  m_loader.m_zoneMode = sam::SamLoader::ZONE_CLASSIC;
  vorn::ADObject object = assignment("not hex", {"CN=role-admin"}, {"alice@localhost"});
  // Unreadable application data is thrown to the caller, unlike a malformed member, which is
  // logged and ends one object.
  EXPECT_THROW(m_loader.loadAssignment(object, "", m_statements, nullptr), vorn::BadDataException);
  EXPECT_EQ("", rows());
}

// computerRoleOf() is static and reads just the object, so no cache fixture is needed. The role is
// the scope name, given only when displayName is "$VornAccessZone1"; an unset or empty scope name
// gives an empty role.
TEST(SamLoaderComputerRoleTest, OnlyAComputerRoleScopeNamesItsRole) {
  const struct {
    const char* displayName;
    const char* scopeName;
    const char* role;
  } cases[] = {
      {"$VornAccessZone1", "web", "web"},
      {"$VornAccessZone1", "", ""},
      {"$VornAccessZone1", nullptr, ""},
      {"plain scope", "web", ""},
      {nullptr, "web", ""},
  };
  for (const auto& c : cases) {
    vorn::ADObject scope("CN=web,CN=SystemAuthorization,CN=Authorization,CN=z1");
    // A null leaves the attribute unset, which is a different case from the empty string in the
    // second row.
    if (c.displayName != nullptr) scope["displayName"] = c.displayName;
    if (c.scopeName != nullptr) scope["msDS-AzScopeName"] = c.scopeName;
    EXPECT_EQ(c.role, sam::SamLoader::computerRoleOf(scope)) << (c.displayName ? c.displayName : "(none)");
  }
}

}  // namespace
