// The SQLite wrapper against the library and its command line: steps,
// single values, byte-exact columns, binds and the exact failure texts.
#include "juvo/util/include/sqlwrap.h"

#include <functional>
#include <memory>

#include <sys/stat.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

using Sqlite::DB;
using Sqlite::DBException;
using vorn_test::throwsWith;

class SqlWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.reset(new DB(dir_.file("t.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    db_->exec("create table t(a integer, b blob); insert into t values (1, NULL); "
              "insert into t values (2, x'610062');");
  }
  vorn_test::TempDir dir_;
  std::unique_ptr<DB> db_;
};

TEST_F(SqlWrapTest, StepGivesRowsThenFalse) {
  struct Case {
    const char* sql;
    int rows;
  } cases[] = {
      {"select a from t where a > 5", 0},
      {"", 0},  // no statement at all
      {"select a from t order by a", 2},
      {"select count(*) from t where 0", 1},
  };
  for (const Case& c : cases) {
    auto st = db_->prepare(c.sql);
    int rows = 0;
    while (st->step()) ++rows;
    EXPECT_EQ(c.rows, rows) << c.sql;
  }
}

TEST_F(SqlWrapTest, ExecuteOnARowThrowsAndLeavesTheStatementReusable) {
  auto st = db_->prepare("select a from t where a = ?");
  st->bind(1, 2);
  EXPECT_TRUE(throwsWith<DBException>([&] { st->execute(); }, "Failed to step: another row available\n", 0));
  // Cleared: the binding is gone (NULL matches nothing) and the run starts over.
  EXPECT_FALSE(st->step());
  st->reset();
  st->bind(1, 1);
  ASSERT_TRUE(st->step());
  EXPECT_EQ(1, st->getInt(0));

  auto ins = db_->prepare("insert into t(a) values (?)");
  ins->bind(1, static_cast<int64_t>(1) << 40);
  ins->execute();
  EXPECT_EQ(1, db_->prepare("select count(*) from t where a = 1099511627776")->getSingleInt());
}

TEST_F(SqlWrapTest, SingleValues) {
  auto count = db_->prepare("select count(*) from t");
  EXPECT_EQ(2, count->getSingleInt());
  EXPECT_EQ(2, count->getSingleInt());  // cleared after each use
  EXPECT_EQ(INT64_C(1) << 40, db_->prepare("select 1099511627776")->getSingleInt64());
  auto none = db_->prepare("select a from t where a = 7");
  EXPECT_TRUE(throwsWith<DBException>([&] { none->getSingleInt(); }, "No result\n", 0));
  EXPECT_TRUE(throwsWith<DBException>([&] { none->getSingleInt64(); }, "No result\n", 0));
}

TEST_F(SqlWrapTest, ColumnsAreByteExact) {
  auto st = db_->prepare("select t.a, b as payload, 'x' || a from t order by a");
  ASSERT_EQ(3, st->getColumnCount());
  EXPECT_EQ("a", st->getColumnName(0));
  EXPECT_EQ("payload", st->getColumnName(1));
  ASSERT_TRUE(st->step());
  EXPECT_EQ("", st->getString(1));  // NULL
  EXPECT_EQ(0, st->getInt(1));
  EXPECT_EQ("x1", st->getString(2));
  ASSERT_TRUE(st->step());
  EXPECT_EQ(std::string("a\0b", 3), st->getString(1));
  EXPECT_EQ(2, st->getInt64(0));
}

TEST_F(SqlWrapTest, BoundTextIsCopied) {
  auto st = db_->prepare("select length(?), ?");
  {
    std::string gone(100, 'q');
    gone[50] = '\0';
    st->bind(1, gone);
    st->bind(2, gone);
  }
  std::string overwrite(100, 'z');
  ASSERT_TRUE(st->step());
  EXPECT_EQ(50, st->getInt(0));  // length() of text stops at the zero byte
  std::string want(100, 'q');
  want[50] = '\0';
  EXPECT_EQ(want, st->getString(1));
}

TEST_F(SqlWrapTest, FailureTexts) {
  const std::string missing = dir_.file("missing.db");
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"read-only open of a missing file", [&] { DB db(missing, SQLITE_OPEN_READONLY); },
       "Failed to open database " + missing + ": unable to open database file\n"},
      {"exec", [&] { db_->exec("create table t(x)"); },
       "Failed to execute statement: create table t(x) : table t already exists\n"},
      {"prepare", [&] { db_->prepare("select nope from t"); },
       "Failed to prepare statement: select nope from t : no such column: nope\n"},
      {"bind out of range", [&] { db_->prepare("select ?")->bind(2, 1); },
       "Failed to bind: column index out of range\n"},
      {"step", [&] { db_->prepare("select abs(-9223372036854775807 - 1)")->step(); },
       // The legacy prepare leaves a failed step's text generic.
       "Failed to step: SQL logic error\n"},
  };
  for (const Case& c : cases) {
    auto e = vorn_test::caught<DBException>(c.run);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(c.message, e->what()) << c.name;
    EXPECT_STREQ("DBException", e->className()) << c.name;
    EXPECT_EQ(0, e->rc()) << c.name;
  }
  struct stat sb;
  EXPECT_NE(0, ::stat(missing.c_str(), &sb));
}

TEST_F(SqlWrapTest, LongMessagesAreCut) {
  std::string sql = "select " + std::string(600, 'x');
  auto e = vorn_test::caught<DBException>([&] { db_->prepare(sql); });
  ASSERT_TRUE(e);
  EXPECT_EQ(511u, std::string(e->what()).size());
}

TEST(SqlWrapCreate, CreatesExactlyTheScriptWithTheMode) {
  vorn_test::TempDir dir;
  const std::string path = dir.file("new.db");
  vorn_test::writeFile(path, "not a database", 0644);
  DB::createDatabase(path, "create table k(v text); insert into k values ('one'); insert into k values ('two');", 0600);
  struct stat sb;
  ASSERT_EQ(0, ::stat(path.c_str(), &sb));
  EXPECT_EQ(0600u, sb.st_mode & 07777);
  EXPECT_EQ("k\none\ntwo\n", vorn_test::commandOutput("sqlite3 " + path +
                                                      " \"select name from sqlite_master; select v from k;\""));

  EXPECT_TRUE(throwsWith<DBException>(
      [&] { DB::createDatabase(path, "create tabel x", 0600); },
      "Failed to execute statement: create tabel x : near \"tabel\": syntax error\n", 0));
}

}  // namespace
