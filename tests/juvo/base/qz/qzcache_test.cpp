// The role cache file against the sqlite3 command line, which reads every
// file written here and writes the older-version fixtures from schemas typed
// out below. Runs on a private tmpfs over /var/morvex.
#include "juvo/base/include/qzcache.h"

#include <ctime>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

using sam::QZCache;

const std::string PATH = "/var/morvex/qz.cache";

// The oldest file layout: no computer roles, local-user flags, visibility,
// SELinux fields, digests, statistics, user ids or file data.
const char* const SCHEMA_0_0_0 =
    "CREATE TABLE [assignment] ([id] INTEGER PRIMARY KEY NOT NULL, [role] INTEGER NOT NULL, "
    "[principal_type] VARCHAR(1) NOT NULL, [principal] text NOT NULL, [start] integer NULL, [end] integer NULL);"
    "CREATE TABLE [command] ([id] INTEGER NOT NULL PRIMARY KEY, [name] text not null, [description] text, "
    "[cmd] text, [form] integer, [qzdo_runas] text, [flags] int, [priority] int, [umask] int, [keep_env] text, "
    "[del_env] text, [add_env] text, [path] text, [operation] int, [qzsh_runas] text, [dn] text not null);"
    "CREATE TABLE [pam] ([id] INTEGER NOT NULL PRIMARY KEY, [name] text NULL, [description] text null, "
    "[application] text not null, [operation] int not null, [dn] text not null);"
    "CREATE TABLE [role] ([id] INTEGER PRIMARY KEY NOT NULL, [name] text NOT NULL, [timebox] blob, "
    "[sysrights] INTEGER NULL, [rsh] text null, [description] text null, [dn] not null);"
    "CREATE TABLE [role_pam] ([role] integer not null, [pam] integer not null);"
    "CREATE TABLE [role_cmd] ([role] integer not null, [cmd] integer not null);"
    "CREATE TABLE [member] ([user] not null, [group] not null);"
    "INSERT INTO role VALUES (1, 'r', NULL, 15, NULL, NULL, 'cn=r');"
    "INSERT INTO assignment VALUES (1, 1, 'g', 'S-1-5-21-1-513', 0, 0);"
    "INSERT INTO assignment VALUES (2, 1, 'g', 'S-1-5-21-1-513', 0, 0);"
    "INSERT INTO assignment VALUES (3, 1, '%', 'wheel', 0, 0);";

// What each later version added, in order.
const char* const ADDED[] = {
    "ALTER TABLE assignment ADD COLUMN [computer_role] text null;"
    "ALTER TABLE role ADD COLUMN [allowlocaluser] integer null;"
    "CREATE TABLE [olvanti_sam_stat1] ([id] INTEGER PRIMARY KEY NOT NULL, [key] text NOT NULL, "
    "[value] INTEGER NOT NULL);",
    "CREATE TABLE [user_info] ([user] not null, [uid] integer not null, [gid] integer not null);"
    "CREATE TABLE [olvanti_sam_db_data] ([key] text NOT NULL, [value] text NULL);"
    "INSERT INTO olvanti_sam_db_data VALUES ('schema_version', '1.0.0');"
    "INSERT INTO olvanti_sam_db_data VALUES ('db_time', '12345');",
    "ALTER TABLE role ADD COLUMN [visible] INTEGER NOT NULL DEFAULT 1;"
    "UPDATE olvanti_sam_db_data SET value = '1.0.1' WHERE key = 'schema_version';",
    "ALTER TABLE command ADD COLUMN [serole] text; ALTER TABLE command ADD COLUMN [setype] text;"
    "UPDATE olvanti_sam_db_data SET value = '1.0.2' WHERE key = 'schema_version';",
};

// Runs sql through the command line on path; its output.
std::string cli(const std::string& path, const std::string& sql) {
  // The statements go through a file on standard input, so their quotes, brackets and globs never
  // meet the shell. Errors are merged into the output, which lets a caller that expects an empty
  // result notice a failed statement.
  vorn_test::writeFile("/var/morvex/cli.sql", sql + "\n");
  return vorn_test::commandOutput("sqlite3 -batch " + path + " < /var/morvex/cli.sql 2>&1");
}

// A file of the version with index version, written by the command line.
void writeFixture(int version) {
  ::unlink(PATH.c_str());
  // The index is the number of later steps applied to the oldest layout, from 0 to 4. Indexes 0
  // and 1 have no stored version; 2, 3 and 4 carry 1.0.0, 1.0.1 and 1.0.2.
  std::string sql = SCHEMA_0_0_0;
  for (int i = 0; i < version; ++i) sql += ADDED[i];
  ASSERT_EQ("", cli(PATH, sql));
}

// Every table's column names and types, as the command line lists them.
std::string columns(const std::string& path) {
  // Sorting by table name and then column position makes the listing independent of the order in
  // which tables were created. The order of columns inside a table still counts.
  return cli(path,
             "select m.name, p.name, p.type from sqlite_master m, pragma_table_info(m.name) p "
             "where m.type = 'table' order by m.name, p.cid;");
}

// Gives each test its own empty /var/morvex, since gtest builds a new fixture object for each one.
// A skip or failed assertion in SetUp also keeps the test body from running.
class QZCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    std::string err;
    // The mount comes before anything is written, because the tests delete and overwrite files at
    // the fixed path of the cache.
    ASSERT_TRUE(mounts_.tmpfs("/var/morvex", &err)) << err;
    if (vorn_test::runCommand("sqlite3 -version > /dev/null") != 0) GTEST_SKIP() << "no sqlite3 command line";
  }
  // A member rather than a local of SetUp, so that it lives as long as the test body.
  vorn_test::Mounts mounts_;
};

TEST_F(QZCacheTest, TruncateGivesAFreshFileWithItsIndexes) {
  // Starts from an old-version file with rows in it, so that truncation has something to replace.
  writeFixture(2);
  {
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, QZCache::OPEN_READWRITE | QZCache::OPEN_TRUNCATE);
    // True although a file was already there: truncating counts as creating.
    EXPECT_TRUE(cache->created());
    // Two of the four rows repeat the same group. The counts are of distinct principals: type g
    // has S-1 and S-2, so adgroup is 2, and type % has wheel, so lgroup is 1.
    cache->exec("insert into assignment(role, principal_type, principal) values (1, 'g', 'S-1'), (1, 'g', 'S-1'), "
                "(2, 'g', 'S-2'), (1, '%', 'wheel');");
  }
  // Read after the block above has ended, because the indexes and the group counts are made when
  // the cache closes.
  EXPECT_EQ("1.0.3\n12\n",
            cli(PATH, "select value from olvanti_sam_db_data where key='schema_version'; "
                      "select count(*) from sqlite_master where type='index' and name glob 'idx*';"));
  EXPECT_EQ("adgroup|2\nlgroup|1\n", cli(PATH, "select key, value from olvanti_sam_stat1 order by key;"));
  struct stat sb;
  ASSERT_EQ(0, ::stat(PATH.c_str(), &sb));
  // The mask also covers the set-id and sticky bits, so exactly owner read and write is required.
  EXPECT_EQ(0600u, sb.st_mode & 07777);

  // An empty load counts no groups; the file is a fresh one (no old rows).
  { QZCache::Open(PATH, 10); }
  // Both count rows exist with 0 instead of being absent, and the build time is a single row.
  EXPECT_EQ("adgroup|0\nlgroup|0\n0\n1\n",
            cli(PATH, "select key, value from olvanti_sam_stat1 order by key; select count(*) from assignment; "
                      "select count(*) from olvanti_sam_db_data where key = 'db_time';"));
}

TEST_F(QZCacheTest, ReadOnlyCombinedWithAnotherFlagTouchesNothing) {
  writeFixture(4);
  const std::string before = vorn_test::readFile(PATH);
  // Pairs the read-only flag, 1, with each of the other three in turn.
  for (int flags : {1 | 8, 1 | 2, 1 | 4}) {
    auto e = vorn_test::caught<Sqlite::DBException>([&] { QZCache::Open(PATH, flags); });
    ASSERT_TRUE(e) << flags;
    EXPECT_STREQ(
        "QZCache flag incorrect: cannot set readonly flag when readwrite, truncate or convert flag is set.",
        e->what());
    EXPECT_STREQ("Sqlite::DBException", e->className());
    // A result code of 0 goes with a refusal made on the flags themselves, not on an error from
    // SQLite.
    EXPECT_EQ(0, e->rc());
  }
  // Equal bytes prove that the check comes before any change, even for the combination with
  // truncate.
  EXPECT_EQ(before, vorn_test::readFile(PATH));
  // Read-only alone leaves the file as it is too, and a missing file fails.
  { EXPECT_EQ(12345, QZCache::Open(PATH, QZCache::OPEN_READONLY)->dbTime()); }
  EXPECT_EQ(before, vorn_test::readFile(PATH));
  EXPECT_TRUE(vorn_test::caught<Sqlite::DBException>([] { QZCache::Open("/var/morvex/none", 1); }));
  struct stat sb;
  // A read-only open must not leave an empty file behind when it fails.
  EXPECT_NE(0, ::stat("/var/morvex/none", &sb));
}

TEST_F(QZCacheTest, BuildTime) {
  writeFixture(4);
  { QZCache::Open(PATH, QZCache::OPEN_CONVERT); }
  // Converting changes the layout but not the data, so the build time stays at the fixture's
  // 12345.
  EXPECT_EQ("12345\n", cli(PATH, "select value from olvanti_sam_db_data where key = 'db_time';"));
  // Taken before the open, so that the time written at close must lie between this and the clock
  // after it.
  const time_t before = ::time(nullptr);
  {
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, QZCache::OPEN_READWRITE);
    EXPECT_FALSE(cache->created());
    // While open, the cache reports the build time it found. The new one is written on closing,
    // when the block ends.
    EXPECT_EQ(12345, cache->dbTime());
  }
  std::string rows = cli(PATH, "select value from olvanti_sam_db_data where key = 'db_time';");
  const long written = std::stol(rows);
  // The number is parsed and printed again, and a second row in the output would make the two
  // texts differ.
  EXPECT_EQ(std::to_string(written) + "\n", rows);  // one row
  EXPECT_GE(written, before);
  EXPECT_LE(written, ::time(nullptr));

  // The live cache opened without flags keeps its build time.
  cli(PATH, "update olvanti_sam_db_data set value = '777' where key = 'db_time';");
  {
    // Opened with no arguments, it reads the same file, as the 777 just stored shows.
    QZCache live;
    EXPECT_EQ(777, live.dbTime());
    live.close();
  }
  EXPECT_EQ("777\n", cli(PATH, "select value from olvanti_sam_db_data where key = 'db_time';"));

  cli(PATH, "delete from olvanti_sam_db_data where key = 'db_time';");
  // A missing row reads as 0 and is not an error.
  EXPECT_EQ(0, QZCache::Open(PATH, 1)->getDBTimeFromCache());
}

// The version text comes from the stored row and the index from the layout as well. Fixtures 0 and
// 1 both say 0.0.0 for lack of a stored version, and what the tables contain tells them apart.
TEST_F(QZCacheTest, Versions) {
  struct Case {
    int fixture;
    const char* extra;
    const char* version;
    int index;
  } cases[] = {
      {0, "", "0.0.0", 0},
      {1, "", "0.0.0", 1},
      {2, "", "1.0.0", 2},
      {4, "", "1.0.2", 4},
      {2, "delete from olvanti_sam_db_data where key = 'schema_version';", "0.0.0", 1},
      {2, "update olvanti_sam_db_data set value = '2.0.0';", "2.0.0", -1},
  };
  for (const Case& c : cases) {
    writeFixture(c.fixture);
    // Deleting the version row of fixture 2 makes it look like index 1, the newest layout without
    // a stored version. The update to 2.0.0 has no where clause and so changes the build time row
    // too; a version that is not known gives index -1.
    cli(PATH, c.extra);
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, 1);
    EXPECT_EQ(c.version, cache->getSchemaVersion()) << c.fixture << " " << c.extra;
    EXPECT_EQ(c.index, cache->getVersionIndex()) << c.fixture << " " << c.extra;
  }
}

TEST_F(QZCacheTest, ConversionFromEveryOlderVersion) {
  { QZCache::Open("/var/morvex/fresh", 10); }
  // The freshly made file is the yardstick: a converted file must match it in column names, types
  // and order, so a column added to the layout has to go at the end of its table, where ALTER
  // TABLE puts it.
  const std::string fresh = columns("/var/morvex/fresh");
  for (int version = 0; version <= 4; ++version) {
    writeFixture(version);
    ASSERT_TRUE(sam::ConvertQZCache(PATH)) << version;
    EXPECT_EQ("1.0.3\n", cli(PATH, "select value from olvanti_sam_db_data where key='schema_version';")) << version;
    EXPECT_EQ(fresh, columns(PATH)) << version;
    // The role row survives the conversion, and a role from before visibility existed becomes
    // visible.
    EXPECT_EQ("1|1\n", cli(PATH, "select id, visible from role;")) << version;
  }
  // From the oldest, the group counts are made.
  writeFixture(0);
  ASSERT_TRUE(sam::ConvertQZCache(PATH));
  // The fixture has the same group SID in two rows and wheel in one, so each count is 1.
  EXPECT_EQ("adgroup|1\nlgroup|1\n", cli(PATH, "select key, value from olvanti_sam_stat1 order by key;"));
  // Current and unknown versions.
  EXPECT_TRUE(sam::ConvertQZCache(PATH));
  cli(PATH, "update olvanti_sam_db_data set value = '9.9.9' where key = 'schema_version';");
  // A version that is not in the known list is refused with false rather than treated as current.
  EXPECT_FALSE(sam::ConvertQZCache(PATH));
  vorn_test::writeFile("/var/morvex/junk", std::string(4096, 'j'));
  // Content that is no database at all also ends in a false result, not in an exception that
  // reaches the caller.
  EXPECT_FALSE(sam::ConvertQZCache("/var/morvex/junk"));
}

// A step that fails leaves the file at the last version whose changes are
// all in, and a later conversion resumes there.
TEST_F(QZCacheTest, AFailedConversionResumesWhereItStopped) {
  writeFixture(2);
  // The step from 1.0.0 to 1.0.1 touches the role table and still works. The next one adds columns
  // to command and now fails.
  cli(PATH, "drop table command;");
  EXPECT_FALSE(sam::ConvertQZCache(PATH));
  // The stored version and the visible column agree, so the version is moved on after each step
  // and not once at the end.
  EXPECT_EQ("1.0.1\n1\n",
            cli(PATH, "select value from olvanti_sam_db_data where key='schema_version'; "
                      "select count(*) from pragma_table_info('role') where name = 'visible';"));
  // Puts the table back with serole but without setype, as if the step had stopped halfway. The
  // resumed conversion must accept the column that is there and add the missing one.
  cli(PATH, std::string("CREATE TABLE [command] ([id] INTEGER NOT NULL PRIMARY KEY, [name] text not null, "
                        "[description] text, [cmd] text, [form] integer, [qzdo_runas] text, [flags] int, "
                        "[priority] int, [umask] int, [keep_env] text, [del_env] text, [add_env] text, [path] text, "
                        "[operation] int, [qzsh_runas] text, [dn] text not null, [serole] text);"));
  ASSERT_TRUE(sam::ConvertQZCache(PATH));
  { QZCache::Open("/var/morvex/fresh", 10); }
  EXPECT_EQ(columns("/var/morvex/fresh"), columns(PATH));
  EXPECT_EQ("1.0.3\n", cli(PATH, "select value from olvanti_sam_db_data where key='schema_version';"));
}

// Closing builds the indexes and may fail. commit() does that work where an exception can reach
// the caller; leaving it to the shared pointer's deleter hides the failure.
TEST_F(QZCacheTest, CommitReportsAFailureTheDeleterSwallows) {
  {
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, 10);
    cache->exec("insert into role(id, name, dn, visible) values (7, 'r', 'cn=r', 1);");
    cache->exec("create index idx4 on role(name);");  // the index build at commit then fails
    auto e = vorn_test::caught<Sqlite::DBException>([&] { cache->commit(); });
    ASSERT_TRUE(e);
    // Compares the first 29 characters, the fixed part of the message; what follows may vary with
    // the SQLite library.
    EXPECT_STREQ("Failed to execute statement: ", std::string(e->what()).substr(0, 29).c_str());
    EXPECT_NO_THROW(cache->commit());  // closed: nothing more happens
  }
  {
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, 10);
    // Takes a name that the closing index build needs, as idx4 did above, but nobody calls
    // commit() here, so an exception that got out of the deleter would end the test.
    cache->exec("create index idx9 on role(name);");
  }  // the deleter's close swallows the same failure
  {
    boost::shared_ptr<QZCache> cache = QZCache::Open(PATH, 10);
    cache->exec("insert into role(id, name, dn, visible) values (8, 'r', 'cn=r', 1);");
    cache->commit();
    cache->close();  // commits once
  }
  // Role 7 is gone because each open started a fresh file. All 12 indexes are there although two
  // earlier attempts failed.
  EXPECT_EQ("8\n12\n", cli(PATH, "select id from role; "
                                 "select count(*) from sqlite_master where type='index' and name glob 'idx*';"));
}

}  // namespace
