// The key/value store over real Berkeley DB 5.3 btree files (through the 1.85
// interface) in a private tmpfs: the datum, the key order against a std::map
// model and against the library's own db5.3_dump, the messages and codes of
// every failure the store reports, the closed-store state after close and
// closeAll, the open-store list, the library failures behind remove, unlink,
// sync and exists (logged or silent, never raised), and the write-through of every change (a killed process
// leaves a file that holds exactly what was stored).
#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/dbstoreBDB.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/thread.h"
#include "support/db_testing.h"
#include "support/leak_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

using vorn::DBDatum;
using vorn::DBIterator;
using vorn::DBStore;
using vorn::DBStoreInterface;
using vorn_test::throwsWith;

namespace {

const std::string CLOSED = "database is closed.  Probably due to shutdown signal.";

DBDatum D(const std::string& s) { return DBDatum(s); }
std::string S(const DBDatum& d) { return d.str(); }

// A private tmpfs over a fresh directory for each case.
class DBStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.path(), &err)) << err;
  }
  void TearDown() override { DBStoreInterface::closeAll(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;  // after m_dir: undone before the directory goes
};

// Every record of the store, walked with firstKey and next.
std::map<std::string, std::string> contents(DBStoreInterface& store) {
  std::map<std::string, std::string> all;
  for (DBDatum k = store.firstKey(); !k.empty(); k = store.next(k)) all[S(k)] = S(store.fetch(k));
  return all;
}

}  // namespace

// ---- The datum -------------------------------------------------------------

TEST(DBDatum, OwnsPrivateCopies) {
  const char bytes[] = {'a', '\0', '\xff'};
  DBDatum d(bytes, 3);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(3u, d.size());
  EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(d.data()));
  EXPECT_EQ(std::string(bytes, 3), S(d));

  DBDatum copy(d);
  EXPECT_NE(d.data(), copy.data());
  EXPECT_EQ(S(d), S(copy));

  DBDatum moved(std::move(copy));
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(0u, copy.size());
  EXPECT_EQ(S(d), S(moved));

  moved.assign(nullptr, 5);  // a null source empties the datum
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(0u, moved.size());

  DBDatum none;
  EXPECT_TRUE(none.empty());
  DBDatum zero(bytes, 0);  // zero bytes with a block: a datum, not "none"
  EXPECT_FALSE(zero.empty());
  EXPECT_EQ(0u, zero.size());
  EXPECT_FALSE(DBDatum(std::string()).empty());

  const DBDatum& same = d;
  d = same;  // self-assignment keeps the bytes
  EXPECT_EQ(std::string(bytes, 3), S(d));
  d.assign(d.data() + 1, 2);  // from its own block
  EXPECT_EQ(std::string(bytes + 1, 2), S(d));

  char* block = d.release();
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(std::string(bytes + 1, 2), std::string(block, 2));
  std::free(block);
}

// ---- Order and contents --------------------------------------------------------

TEST_F(DBStoreTest, KeysComeInUnsignedByteOrderWithPrefixesFirst) {
  DBStore s;
  s.open(file("order.db"), 1, 0600);
  for (const char* k : {"b", "\xff", "ab", "A", "aa", "a"}) s.store(D(k), D(std::string("v") + k), true);
  const std::vector<std::string> expected = {"A", "a", "aa", "ab", "b", "\xff"};

  std::vector<std::string> walked;
  boost::shared_ptr<DBIterator> it = s.begin();
  while (it->hasItem()) {
    const std::string k = S(it->key());
    EXPECT_EQ("v" + k, S(it->next()));
    walked.push_back(k);
  }
  EXPECT_EQ(expected, walked);

  std::vector<std::string> byKeys;
  for (DBDatum k = s.firstKey(); !k.empty(); k = s.next(k)) byKeys.push_back(S(k));
  EXPECT_EQ(expected, byKeys);
  EXPECT_EQ(expected, db_testing::keys(db_testing::records(file("order.db"))));
}

// A model run: random keys over a few bytes (shared prefixes, bytes above
// 0x7f, zero bytes, the empty key), with stores, overwrites and removes
// between the steps of both walks, among them removing the current key and
// storing the key just above it. Each step must land on the smallest key
// above the previous one as the map holds it at that moment.
TEST_F(DBStoreTest, WalksFollowAStdMapModelWhileTheStoreChanges) {
  const std::string path = file("model.db");
  DBStore s;
  s.open(path, 1, 0600);
  std::mt19937 rng(20261217);
  const std::string alphabet("Aab\\ \x7f\x80\xff\x01\x00", 10);
  auto randomKey = [&]() {
    const int length = static_cast<int>(rng() % 5);  // 0..4: the empty key too
    std::string k;
    for (int i = 0; i < length; ++i) k.push_back(alphabet[rng() % alphabet.size()]);
    return k;
  };
  // Each draw is a statement of its own, so that every compiler makes the
  // same keys and values from the seed.
  auto randomValue = [&]() {
    const size_t length = rng() % 40;
    const char fill = static_cast<char>('a' + rng() % 26);
    return std::string(length, fill) + std::to_string(rng());
  };
  std::map<std::string, std::string> model;
  auto put = [&](const std::string& k, const std::string& v) {
    s.store(D(k), D(v), true);
    model[k] = v;
  };
  auto erase = [&](const std::string& k) {
    s.remove(D(k));
    model.erase(k);
  };
  auto putRandom = [&]() {  // the key drawn first, then its value
    const std::string k = randomKey();
    put(k, randomValue());
  };
  for (int i = 0; i < 400; ++i) putRandom();
  put("", "the empty key");

  // Changes between two steps; current is the walk's current key.
  auto mutate = [&](const std::string& current) {
    switch (rng() % 6) {
      case 0:
        erase(current);
        break;
      case 1:
        put(current + std::string(1, '\0'), randomValue());  // the smallest key above current
        break;
      case 2:
        putRandom();
        break;
      case 3:
        erase(randomKey());  // often not stored: silent
        break;
      case 4:
        if (model.count(current)) put(current, randomValue());  // a new value for the current key
        break;
      default:
        break;
    }
  };

  // begin / key / next.
  boost::shared_ptr<DBIterator> it = s.begin();
  ASSERT_FALSE(model.empty());
  std::string heldKey = model.begin()->first;
  std::string heldValue = model.begin()->second;
  size_t steps = 0;
  while (it->hasItem()) {
    ASSERT_EQ(heldKey, S(it->key())) << "step " << steps;
    mutate(heldKey);
    ASSERT_EQ(heldValue, S(it->next())) << "the value held since the iterator got to " << heldKey;
    auto following = model.upper_bound(heldKey);
    if (following == model.end()) {
      EXPECT_FALSE(it->hasItem());
      break;
    }
    heldKey = following->first;
    heldValue = following->second;
    ++steps;
  }
  EXPECT_FALSE(it->hasItem());
  EXPECT_GT(steps, 200u);

  // firstKey / next.
  std::string previous;
  size_t visited = 0;
  DBDatum k = s.firstKey();
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(model.begin()->first, S(k));
  while (!k.empty()) {
    previous = S(k);
    ++visited;
    mutate(previous);
    k = s.next(k);
    auto following = model.upper_bound(previous);
    if (following == model.end()) {
      EXPECT_TRUE(k.empty());
    } else {
      ASSERT_EQ(following->first, S(k));
    }
  }
  EXPECT_GT(visited, 200u);

  // The file as the library's own reader sees it, while the store is open
  // (every change is written through) and after close.
  std::vector<std::pair<std::string, std::string>> expected(model.begin(), model.end());
  EXPECT_EQ(expected, db_testing::records(path));
  EXPECT_EQ(model, contents(s));
  s.close();
  EXPECT_EQ(expected, db_testing::records(path));
}

TEST_F(DBStoreTest, CreatedFilesHaveTheGivenPermissions) {
  const mode_t old = ::umask(0);
  DBStore a;
  a.open(file("a.db"), 1, 0600);
  DBStore b;
  b.open(file("b.db"), 2, 0640);
  ::umask(old);
  struct stat st;
  ASSERT_EQ(0, ::stat(file("a.db").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat(file("b.db").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(DBStoreTest, FetchStoreRemoveAndExists) {
  DBStore s;
  s.open(file("x.db"), 1, 0600);
  DBDatum missing = s.fetch(D("nothing"));
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(0u, missing.size());
  EXPECT_FALSE(s.exists(D("nothing")));

  s.store(D("k"), D("one"), true);
  s.store(D("k"), D("two"), true);  // overwrite replaces
  EXPECT_EQ("two", S(s.fetch(D("k"))));
  EXPECT_TRUE(s.exists(D("k")));

  // A stored empty value is found: a datum with a block and zero bytes.
  s.store(D("empty"), D(""), true);
  DBDatum e = s.fetch(D("empty"));
  EXPECT_FALSE(e.empty());
  EXPECT_EQ(0u, e.size());
  EXPECT_TRUE(s.exists(D("empty")));

  // Binary keys and values are kept unchanged.
  const std::string bin("\x00\x01\xfe\xff", 4);
  s.store(D(bin), D(bin + bin), true);
  EXPECT_EQ(bin + bin, S(s.fetch(D(bin))));

  s.remove(D("k"));
  EXPECT_TRUE(s.fetch(D("k")).empty());
  EXPECT_FALSE(s.exists(D("k")));
  s.remove(D("k"));  // a missing key is silent
  s.remove(D("never stored"));

  // Two datums handed out are copies of their own.
  DBDatum a = s.fetch(D(bin));
  DBDatum b = s.fetch(D(bin));
  EXPECT_NE(a.data(), b.data());
}

TEST_F(DBStoreTest, DuplicatedKeyWithoutOverwriteKeepsTheOldValue) {
  DBStore s;
  s.open(file("dup.db"), 1, 0600);
  s.store(D("name"), D("old"), true);
  EXPECT_TRUE(throwsWith<vorn::AlreadyException>([&] { s.store(D("name"), D("new"), false); }, "duplicated key", 0));
  EXPECT_EQ("old", S(s.fetch(D("name"))));
  s.store(D("other"), D("first"), false);  // a new key is stored without overwrite too
  EXPECT_EQ("first", S(s.fetch(D("other"))));
}

TEST_F(DBStoreTest, EmptyFileAndTheEndOfAWalk) {
  DBStore s;
  s.open(file("empty.db"), 1, 0600);
  EXPECT_TRUE(s.firstKey().empty());
  boost::shared_ptr<DBIterator> it = s.begin();
  EXPECT_FALSE(it->hasItem());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { it->key(); }, "No Key", -1));
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { it->next(); }, "No Item", -1));

  s.store(D("a"), D("1"), true);
  s.store(D("c"), D("3"), true);
  EXPECT_TRUE(s.next(D("c")).empty());         // the last key
  EXPECT_EQ("c", S(s.next(D("b"))));           // a key that is not stored: the smallest above it
  EXPECT_EQ("a", S(s.next(D(""))));            // below every stored key
  EXPECT_TRUE(s.next(D("zzz")).empty());       // above every stored key

  it = s.begin();
  EXPECT_EQ("a", S(it->key()));
  EXPECT_EQ("1", S(it->next()));
  EXPECT_EQ("3", S(it->next()));
  EXPECT_FALSE(it->hasItem());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { it->next(); }, "No Item", -1));
}

// ---- Closed stores -------------------------------------------------------------

namespace {

// Every data operation and an iterator step, by name.
std::vector<std::pair<std::string, std::function<void()>>> dataOperations(DBStore& s,
                                                                          boost::shared_ptr<DBIterator> it) {
  return {
      {"store", [&s] { s.store(D("k"), D("v"), true); }},
      {"fetch", [&s] { s.fetch(D("k")); }},
      {"exists", [&s] { s.exists(D("k")); }},
      {"remove", [&s] { s.remove(D("k")); }},
      {"begin", [&s] { s.begin(); }},
      {"firstKey", [&s] { s.firstKey(); }},
      {"next", [&s] { s.next(D("k")); }},
      {"iterator next", [it] { it->next(); }},
  };
}

}  // namespace

TEST_F(DBStoreTest, ClosedStoreRefusesEveryDataOperation) {
  DBStore s;
  s.open(file("c.db"), 1, 0600);
  s.store(D("k"), D("v"), true);
  s.store(D("l"), D("w"), true);
  boost::shared_ptr<DBIterator> it = s.begin();
  ASSERT_TRUE(it->hasItem());
  s.close();
  for (const auto& op : dataOperations(s, it))
    EXPECT_TRUE(throwsWith<vorn::IOException>(op.second, CLOSED, -1)) << op.first;
  // The iterator's own copy is still readable.
  EXPECT_EQ("k", S(it->key()));
  // sync and close do nothing on a closed store.
  s.sync();
  s.close();
  EXPECT_EQ(file("c.db"), s.path());
}

TEST_F(DBStoreTest, CloseAllClosesEveryOpenStore) {
  DBStore a, b;
  a.open(file("a.db"), 1, 0600);
  b.open(file("b.db"), 1, 0600);
  a.store(D("k"), D("v"), true);
  b.store(D("k"), D("v"), true);
  boost::shared_ptr<DBIterator> ia = a.begin();
  boost::shared_ptr<DBIterator> ib = b.begin();
  DBStoreInterface::closeAll();
  EXPECT_TRUE(DBStoreInterface::openStores().empty());
  for (DBStore* s : {&a, &b}) {
    for (const auto& op : dataOperations(*s, s == &a ? ia : ib))
      EXPECT_TRUE(throwsWith<vorn::IOException>(op.second, CLOSED, -1)) << op.first;
    s->sync();
    s->close();
  }
  // The files were closed properly: they open again with their records.
  a.open(file("a.db"), 0, 0600);
  EXPECT_EQ("v", S(a.fetch(D("k"))));
}

TEST_F(DBStoreTest, NewStoreIsClosedWithAnEmptyPath) {
  DBStore s;
  EXPECT_EQ("", s.path());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.fetch(D("k")); }, CLOSED, -1));
  s.sync();
  s.close();
  s.reserved();  // the unnamed slot does nothing
  EXPECT_FALSE(s.isEncrypted());
  s.flush();
  EXPECT_EQ(&s.getMutex(), &s.getMutex());
}

// ---- The open-store list -----------------------------------------------------------

TEST_F(DBStoreTest, GetDBFindsOpenStoresByExactPath) {
  DBStore a, b;
  a.open(file("Cache.db"), 1, 0600);
  b.open(file("other.db"), 1, 0600);
  EXPECT_EQ(&a, DBStoreInterface::getDB(file("Cache.db")));
  EXPECT_EQ(&b, DBStoreInterface::getDB(file("other.db")));
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("cache.db")));  // letter case counts
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("CACHE.DB")));
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(""));
  EXPECT_EQ((std::list<DBStoreInterface*>{&a, &b}), DBStoreInterface::openStores());

  // open on an open store changes nothing, not even with another path.
  a.open(file("third.db"), 1, 0600);
  EXPECT_EQ(file("Cache.db"), a.path());
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("third.db")));
  EXPECT_NE(0, ::access(file("third.db").c_str(), F_OK));

  // A closed store leaves the list; opening it again appends it at the end.
  a.close();
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("Cache.db")));
  EXPECT_EQ((std::list<DBStoreInterface*>{&b}), DBStoreInterface::openStores());
  a.open(file("third.db"), 1, 0600);
  EXPECT_EQ(file("third.db"), a.path());
  EXPECT_EQ((std::list<DBStoreInterface*>{&b, &a}), DBStoreInterface::openStores());
  EXPECT_EQ(&a, DBStoreInterface::getDB(file("third.db")));

  {
    DBStore gone;
    gone.open(file("gone.db"), 1, 0600);
    EXPECT_EQ(&gone, DBStoreInterface::getDB(file("gone.db")));
  }  // the destructor closes it and takes it off the list
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("gone.db")));
  EXPECT_EQ((std::list<DBStoreInterface*>{&b, &a}), DBStoreInterface::openStores());
}

namespace {

// A store of the test's own: counts flush and close, and throws from them
// when told to.
class RecordingStore : public DBStoreInterface {
 public:
  RecordingStore(std::vector<std::string>* calls, const std::string& name, bool fails)
      : m_calls(calls), m_name(name), m_fails(fails) {}
  ~RecordingStore() override { close(); }
  void open(const std::string& path, unsigned, unsigned) override {
    vorn::Lock lock(m_mutex);
    m_path = path;
    m_open = true;
    enterOpenList();
  }
  void close() override {
    vorn::Lock lock(m_mutex);
    if (!m_open) return;
    m_calls->push_back("close " + m_name);
    m_open = false;
    leaveOpenList();
    if (m_fails) VORN_THROW(vorn::IOException, 5, "close of %s failed", m_name.c_str());
  }
  void flush() override {
    m_calls->push_back("flush " + m_name);
    if (m_fails) VORN_THROW(vorn::IOException, 5, "flush of %s failed", m_name.c_str());
  }
  void store(const DBDatum&, const DBDatum&, bool) override {}
  DBDatum fetch(const DBDatum&) override { return DBDatum(); }
  bool exists(const DBDatum&) override { return false; }
  void remove(const DBDatum&) override {}
  void removeFile() override {}
  void sync() override {}
  void reserved() override {}
  boost::shared_ptr<DBIterator> begin() override {
    return boost::make_shared<DBIterator>(nullptr, DBDatum(), DBDatum());
  }
  DBDatum firstKey() override { return DBDatum(); }
  DBDatum next(const DBDatum&) override { return DBDatum(); }

 private:
  std::vector<std::string>* m_calls;
  std::string m_name;
  bool m_fails;
  bool m_open = false;
};

class DBStoreLogTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.path(), &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.util.dbstore: DEBUG\nlog.util.except: DEBUG\n"));
  }
  void TearDown() override { DBStoreInterface::closeAll(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }
  static std::vector<std::string> lines() { return log_testing::loggerLines("util.dbstore"); }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

}  // namespace

TEST_F(DBStoreLogTest, FlushAllAndCloseAllGoOnAfterAFailingStore) {
  std::vector<std::string> calls;
  RecordingStore one(&calls, "one", false), two(&calls, "two", true), three(&calls, "three", false);
  one.open("/one", 0, 0);
  two.open("/two", 0, 0);
  three.open("/three", 0, 0);
  DBStoreInterface::flushAll();
  DBStoreInterface::closeAll();
  EXPECT_EQ((std::vector<std::string>{"flush one", "flush two", "flush three", "close one", "close two",
                                      "close three"}),
            calls);
  EXPECT_TRUE(DBStoreInterface::openStores().empty());
  EXPECT_EQ((std::vector<std::string>{"DEBUG Couldn't flush db: flush of two failed",
                                      "DEBUG Couldn't close db: close of two failed"}),
            lines());
}

TEST_F(DBStoreLogTest, LookupMissAndFailingReadAreLogged) {
  DBStore s;
  s.open(file("x.db"), 1, 0600);
  EXPECT_EQ(nullptr, DBStoreInterface::getDB(file("X.db")));
  EXPECT_TRUE(s.fetch(D("not there")).empty());  // a plain miss logs nothing
  EXPECT_EQ((std::vector<std::string>{"DEBUG No DBStore object related with DB name:" + file("X.db") +
                                      " exists in DBStoreList"}),
            lines());
}

// The throw sites name their source units: the closed-store check is in
// util/dbstore, the store's own failures in util/dbstoreBDB.
TEST_F(DBStoreLogTest, ExceptionsRecordTheirSourceUnit) {
  DBStore s;
  s.open(file("x.db"), 1, 0600);
  s.store(D("k"), D("v"), true);
  EXPECT_THROW(s.store(D("k"), D("w"), false), vorn::AlreadyException);
  s.close();
  EXPECT_THROW(s.fetch(D("k")), vorn::IOException);
  const std::string all = log_testing::joined(log_testing::loggerLines("util.except"));
  EXPECT_NE(std::string::npos, all.find("(vorn::Already) : duplicated key (reference util/dbstoreBDB:")) << all;
  EXPECT_NE(std::string::npos, all.find("(vorn::IO) : " + CLOSED + " (reference util/dbstore:")) << all;
}

// ---- Opening files the library cannot read -----------------------------------------

TEST_F(DBStoreTest, OpenFailuresByMode) {
  const std::string text = file("notes.txt");
  vorn_test::writeFile(text, "this is a text file, not a btree\n", 0600);
  DBStore s;
  // libdb also prints "BDB0004 fop_read_meta: ..." on stderr for these.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { s.open(text, 1, 0600); },
                                                 "dbopen(" + text + ", 42): Invalid argument", -1));
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.open(text, 0, 0600); },
                                            "dbopen(" + text + ", 0): Invalid argument", -1));
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.open(text, 7, 0600); },
                                            "dbopen(" + text + ", 0): Invalid argument", -1));
  const std::string nowhere = file("no/such/dir/x.db");
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.open(nowhere, 2, 0600); },
                                            "dbopen(" + nowhere + ", 242): No such file or directory", -1));
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { s.open(nowhere, 1, 0600); },
                                                 "dbopen(" + nowhere + ", 42): No such file or directory", -1));
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.open(nowhere, 0, 0600); },
                                            "dbopen(" + nowhere + ", 0): No such file or directory", -1));
  // Every failure left the store closed, with its old (empty) path, off the list.
  EXPECT_EQ("", s.path());
  EXPECT_TRUE(DBStoreInterface::openStores().empty());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.fetch(D("k")); }, CLOSED, -1));
  EXPECT_EQ("this is a text file, not a btree\n", vorn_test::readFile(text));  // untouched

  // A failed open after a good one keeps the good one's path.
  s.open(file("good.db"), 1, 0600);
  s.close();
  EXPECT_THROW(s.open(text, 1, 0600), vorn::BadDataException);
  EXPECT_EQ(file("good.db"), s.path());

  // Mode 2 truncates: the text file becomes an empty btree.
  s.open(text, 2, 0600);
  EXPECT_TRUE(s.firstKey().empty());
  s.store(D("k"), D("v"), true);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"k", "v"}}), db_testing::records(text));
}

TEST_F(DBStoreTest, ModeTwoTruncatesAndModeZeroIsReadOnly) {
  DBStore s;
  s.open(file("t.db"), 1, 0600);
  s.store(D("a"), D("1"), true);
  s.close();
  s.open(file("t.db"), 1, 0600);  // mode 1 keeps the records
  EXPECT_EQ("1", S(s.fetch(D("a"))));
  s.close();
  s.open(file("t.db"), 2, 0600);
  EXPECT_TRUE(s.fetch(D("a")).empty());
  s.store(D("b"), D("2"), true);
  s.close();
  s.open(file("t.db"), 0, 0600);
  EXPECT_EQ("2", S(s.fetch(D("b"))));
  // libdb prints "BDB0111 DB->put: attempt to modify a read-only database".
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.store(D("c"), D("3"), true); }, "store: Permission denied", -1));
  EXPECT_TRUE(s.fetch(D("c")).empty());
}

// ---- Library failures behind remove, unlink, sync and exists ---------------------------

namespace {

const size_t PAGE = 4096;

// A btree of count records "key0001" -> "value-0001" ... written by the
// library's own db5.3_load with 4 KiB pages: 400 records need a root page
// (page 1, after the meta page) above several leaves.
void loadFile(const std::string& path, int count) {
  std::string input;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "key%04d\nvalue-%04d\n", i, i);
    input += line;
  }
  const std::string text = path + ".txt";
  vorn_test::writeFile(text, input, 0600);
  ASSERT_EQ(0, vorn_test::runCommand("/usr/bin/db5.3_load -T -t btree -c db_pagesize=4096 '" + path + "' <'" + text +
                                     "' 2>/dev/null"));
  ::unlink(text.c_str());
}

off_t sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

// Reads and deletes that the library fails raise nothing: fetch and exists
// log the failure at WARN and answer as for a key that is not stored,
// remove says nothing and leaves the record. Files made by db5.3_load: one
// opened read-only (the library refuses every delete), one cut after its
// root page (every read below the root fails).
TEST_F(DBStoreLogTest, FailedReadsAndDeletesAreNotRaised) {
  struct Case {
    const char* what;
    bool cut;
    unsigned mode;
    std::vector<std::string> logged;  // by fetch, exists and remove of key0200, in turn
    const char* fetched;              // the value fetch answers (null: none)
  };
  const Case cases[] = {
      // libdb prints "BDB0111 DB->del: attempt to modify a read-only database".
      {"read-only open", false, 0, {}, "value-0200"},
      {"cut after the root page",
       true,
       1,
       {"WARN fetch::DB->get(): Invalid argument", "WARN exists::DB->get(): Invalid argument"},
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = file(k.cut ? "cut.db" : "loaded.db");
    loadFile(path, 400);
    if (HasFatalFailure()) return;
    ASSERT_GT(sizeOf(path), static_cast<off_t>(3 * PAGE));  // leaves beyond the root
    if (k.cut) {
      ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(2 * PAGE)));
    }
    const size_t before = lines().size();
    DBStore s;
    s.open(path, k.mode, 0600);
    DBDatum value;
    bool present = false;
    EXPECT_NO_THROW(value = s.fetch(D("key0200")));
    EXPECT_NO_THROW(present = s.exists(D("key0200")));
    EXPECT_NO_THROW(s.remove(D("key0200")));
    EXPECT_NO_THROW(s.sync());
    std::vector<std::string> all = lines();
    EXPECT_EQ(k.logged, std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
    if (k.fetched == nullptr) {
      EXPECT_TRUE(value.empty());
      EXPECT_FALSE(present);
    } else {
      EXPECT_EQ(k.fetched, S(value));
      EXPECT_TRUE(present);
      // The delete was refused: the record is still there, for the store and on disk.
      EXPECT_EQ(k.fetched, S(s.fetch(D("key0200"))));
      s.close();
      const db_testing::Records records = db_testing::records(path);
      ASSERT_EQ(400u, records.size());
      EXPECT_EQ((std::pair<std::string, std::string>("key0200", "value-0200")), records[199]);
    }
    s.close();
  }
}

// removeFile closes the store and unlinks the file; an unlink that fails
// (a read-only bind mount, a directory in the file's place) is not reported.
TEST_F(DBStoreTest, FailingUnlinkIsNotReported) {
  const std::string dir = file("ro");
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
  const std::string path = dir + "/kept.db";
  loadFile(path, 3);
  if (HasFatalFailure()) return;
  std::string err;
  ASSERT_TRUE(m_mounts.bind(dir, dir, &err)) << err;
  ASSERT_EQ(0, ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
      << std::strerror(errno);
  ASSERT_NE(0, ::unlink(path.c_str()));
  ASSERT_EQ(EROFS, errno);

  DBStore s;
  s.open(path, 0, 0600);
  EXPECT_EQ("value-0002", S(s.fetch(D("key0002"))));
  EXPECT_NO_THROW(s.remove(D("key0002")));  // the library refuses it on a read-only file
  EXPECT_NO_THROW(s.removeFile());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.fetch(D("key0002")); }, CLOSED, -1));
  EXPECT_TRUE(DBStoreInterface::openStores().empty());
  EXPECT_EQ(3u, db_testing::records(path).size());  // still there, whole

  // A directory now stands where the file was: unlink fails with EISDIR.
  const std::string moved = file("dir.db");
  DBStore t;
  t.open(moved, 1, 0600);
  t.store(D("k"), D("v"), true);
  ASSERT_EQ(0, ::rename(moved.c_str(), file("moved.db").c_str()));
  ASSERT_EQ(0, ::mkdir(moved.c_str(), 0700));
  EXPECT_NO_THROW(t.removeFile());
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { t.fetch(D("k")); }, CLOSED, -1));
  struct stat st;
  ASSERT_EQ(0, ::stat(moved.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(DBStoreInterface::openStores().empty());
}

// A tmpfs of 64 KiB, filled up: the library can put a record in its memory
// but cannot write the new page, so the store's write-through fails with
// ENOSPC (store raises it), and so does the explicit sync, which says
// nothing. Once there is room the next sync writes what was kept in memory.
TEST_F(DBStoreTest, FailingSyncIsNotReported) {
  const std::string dir = file("small");
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
  ASSERT_EQ(0, ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k")) << std::strerror(errno);
  struct Unmount {
    std::string dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};

  const std::string path = dir + "/full.db";
  DBStore s;
  s.open(path, 1, 0600);
  s.store(D("first"), D("1"), true);
  const std::string filler = dir + "/filler";
  {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
    }
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
  }
  // libdb prints "BDB0137 write: ...: No space left on device" and more.
  const std::string big(3000, 'v');
  std::string failedKey;
  for (int i = 0; i < 20 && failedKey.empty(); ++i) {
    const std::string key = "big" + std::to_string(i);
    try {
      s.store(D(key), D(big), true);
    } catch (const vorn::IOException& e) {
      EXPECT_EQ("store: No space left on device", std::string(e.what()));
      EXPECT_EQ(-1, e.rc());
      failedKey = key;
    }
  }
  ASSERT_FALSE(failedKey.empty()) << "the full tmpfs took every record";
  const off_t full = sizeOf(path);
  EXPECT_NO_THROW(s.sync());
  EXPECT_EQ(full, sizeOf(path));  // still no room: nothing more was written

  ASSERT_EQ(0, ::unlink(filler.c_str()));
  s.sync();  // room again: the pages are written
  EXPECT_GT(sizeOf(path), full);
  s.close();
  s.open(path, 0, 0600);
  EXPECT_EQ("1", S(s.fetch(D("first"))));
  EXPECT_EQ(big, S(s.fetch(D(failedKey))));
  s.close();
}

// The library reads a page that was damaged after the open: its get fails
// (the library also prints "illegal page type" and PANIC lines); fetch and
// exists log it and answer as for a key that is not stored.
TEST_F(DBStoreLogTest, FailingReadIsLoggedInFetchAndExists) {
  const std::string path = file("bad.db");
  DBStore s;
  s.open(path, 1, 0600);
  for (int i = 0; i < 20; ++i) s.store(D("k" + std::to_string(i)), D("value"), true);
  s.close();
  // After its panic the library's close returns early and keeps the handle's
  // memory: not a leak of the store's.
  leak_testing::IgnoredLeaks libraryKeepsIt;
  s.open(path, 0, 0600);
  {
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const char bad = 99;  // the page type byte of the root page (page 1, offset 25)
    ASSERT_EQ(1, ::pwrite(fd, &bad, 1, 4096 + 25));
    ::close(fd);
  }
  EXPECT_FALSE(s.exists(D("k5")));
  EXPECT_TRUE(s.fetch(D("k5")).empty());
  EXPECT_EQ((std::vector<std::string>{"WARN exists::DB->get(): Bad address", "WARN fetch::DB->get(): Bad address"}),
            lines());
  s.close();
}

// ---- Write-through -----------------------------------------------------------------

namespace {

// Writes forced to stable storage by the process (fsync, fdatasync).
std::atomic<long> g_forced{0};

}  // namespace

// Counts the forced writes, then makes the C library's own call.
extern "C" int fdatasync(int fd) {
  static const auto library = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  g_forced.fetch_add(1);
  return library(fd);
}
extern "C" int fsync(int fd) {
  static const auto library = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  g_forced.fetch_add(1);
  return library(fd);
}

namespace {

// FNV-1a (64 bits) of a text, in lower-case hex.
std::string fnv1a(const std::string& text) {
  unsigned long long h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", h);
  return hex;
}

// A fixed sequence of changes: new keys over several pages, overwrites with
// values of other sizes, removals.
void applyFixedChanges(DBStore& s) {
  for (int i = 0; i < 300; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "key%04d", (i * 7919) % 300);
    s.store(D(key), D(std::string(10 + i % 90, static_cast<char>('a' + i % 26))), true);
  }
  for (int i = 0; i < 300; i += 3) {
    char key[16];
    std::snprintf(key, sizeof key, "key%04d", i);
    s.store(D(key), D(std::string(200 - i / 3, 'Z')), true);
  }
  for (int i = 1; i < 300; i += 5) {
    char key[16];
    std::snprintf(key, sizeof key, "key%04d", i);
    s.remove(D(key));
  }
}

}  // namespace

// A store's changes reach the file (another reader of the file sees them
// while the store stays open) without being forced to stable storage; only
// the explicit sync forces.
TEST_F(DBStoreTest, ChangesAreWrittenToTheFileWithoutForcing) {
  const std::string path = file("unforced.db");
  DBStore s;
  s.open(path, 1, 0600);
  const long afterOpen = g_forced.load();
  s.store(D("a"), D("1"), true);
  s.store(D("b"), D("2"), true);
  s.store(D("a"), D("3"), true);
  s.remove(D("b"));
  EXPECT_EQ(afterOpen, g_forced.load());
  EXPECT_EQ((db_testing::Records{{"a", "3"}}), db_testing::records(path));
  s.sync();
  EXPECT_LT(afterOpen, g_forced.load());
  s.close();
}

// The bytes the fixed sequence leaves in the file, as the library's own dump
// prints them: the same while the store is open and after its close.
TEST_F(DBStoreTest, FixedChangesLeaveTheSameFile) {
  const std::string path = file("fixed.db");
  const std::string dump = "/usr/bin/db5.3_dump '" + path + "' 2>&1";
  DBStore s;
  s.open(path, 1, 0600);
  applyFixedChanges(s);
  const std::string open = vorn_test::commandOutput(dump);
  s.close();
  const std::string closed = vorn_test::commandOutput(dump);
  EXPECT_EQ(open, closed);
  EXPECT_EQ(0u, closed.find("VERSION=3\nformat=bytevalue\ntype=btree\ndb_pagesize=4096\nHEADER=END\n"));
  EXPECT_EQ(240u, db_testing::records(path).size());
  EXPECT_EQ(44995u, closed.size());
  EXPECT_EQ("713b9be089b0beda", fnv1a(closed));
}

namespace {

// Runs child in a forked process that must end killed by SIGKILL.
void runKilledChild(const std::function<void(int)>& child, bool parentKills) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    child(fds[1]);
    ::_exit(3);  // not reached: the child kills itself or waits to be killed
  }
  ::close(fds[1]);
  if (parentKills) {
    char done = 0;
    ASSERT_EQ(1, ::read(fds[0], &done, 1));
    ::kill(pid, SIGKILL);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(SIGKILL, WTERMSIG(status));
}

}  // namespace

TEST_F(DBStoreTest, StoreThatReturnedSurvivesAKilledProcess) {
  const std::string path = file("kill.db");
  {
    DBStore before;
    before.open(path, 1, 0600);
    before.store(D("old"), D("kept"), true);
    before.store(D("changed"), D("before"), true);
  }
  runKilledChild(
      [&](int) {
        DBStore s;
        s.open(path, 1, 0600);
        s.store(D("changed"), D("after"), true);
        for (int i = 0; i < 50; ++i) s.store(D("new" + std::to_string(i)), D(std::string(200, 'n')), true);
        s.store(D("last"), D("stored just before the kill"), true);
        ::kill(::getpid(), SIGKILL);
      },
      false);
  std::map<std::string, std::string> expected = {
      {"old", "kept"}, {"changed", "after"}, {"last", "stored just before the kill"}};
  for (int i = 0; i < 50; ++i) expected["new" + std::to_string(i)] = std::string(200, 'n');
  DBStore s;
  s.open(path, 0, 0600);
  EXPECT_EQ(expected, contents(s));
  const std::vector<std::pair<std::string, std::string>> records(expected.begin(), expected.end());
  EXPECT_EQ(records, db_testing::records(path));
}

TEST_F(DBStoreTest, RemoveThatReturnedSurvivesAKilledProcess) {
  const std::string path = file("kill-remove.db");
  {
    DBStore before;
    before.open(path, 1, 0600);
    for (const char* k : {"a", "b", "c"}) before.store(D(k), D(k), true);
  }
  runKilledChild(
      [&](int done) {
        DBStore s;
        s.open(path, 1, 0600);
        s.store(D("d"), D("d"), true);
        s.remove(D("b"));
        const char byte = 1;
        (void)!::write(done, &byte, 1);  // the parent kills the process now
        for (;;) ::pause();
      },
      true);
  DBStore s;
  s.open(path, 1, 0600);
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "a"}, {"c", "c"}, {"d", "d"}}), contents(s));
}

// A brand-new file opened in mode 1 is on disk (and readable) at once.
TEST_F(DBStoreTest, NewFileIsWrittenAtOpen) {
  const std::string path = file("fresh.db");
  runKilledChild(
      [&](int) {
        DBStore s;
        s.open(path, 1, 0600);
        ::kill(::getpid(), SIGKILL);
      },
      false);
  DBStore s;
  s.open(path, 0, 0600);
  EXPECT_TRUE(s.firstKey().empty());
}

// ---- Threads ---------------------------------------------------------------------------

// With a Thread object alive the locks are real: writers, walkers and the
// list functions share two stores.
TEST_F(DBStoreTest, ThreadsShareStores) {
  ::Thread keepLocksOn;
  DBStore a, b;
  a.open(file("a.db"), 1, 0600);
  b.open(file("b.db"), 1, 0600);
  std::atomic<bool> stop(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      DBStore& s = t % 2 ? a : b;
      for (int i = 0; i < 100; ++i) {
        const std::string k = "t" + std::to_string(t) + "-" + std::to_string(i);
        s.store(D(k), D(k), true);
        EXPECT_EQ(k, S(s.fetch(D(k))));
        if (i % 3 == 0) s.remove(D(k));
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      for (DBStore* s : {&a, &b}) {
        vorn::Lock hold(s->getMutex());  // held across a whole walk
        std::string previous;
        bool first = true;
        for (boost::shared_ptr<DBIterator> it = s->begin(); it->hasItem();) {
          const std::string k = S(it->key());
          EXPECT_TRUE(first || previous < k);
          EXPECT_EQ(k, S(it->next()));
          previous = k;
          first = false;
        }
      }
      EXPECT_EQ(&a, DBStoreInterface::getDB(file("a.db")));
      DBStoreInterface::flushAll();
    }
  });
  for (size_t i = 0; i + 1 < threads.size(); ++i) threads[i].join();
  stop = true;
  threads.back().join();
  size_t total = 0;
  for (DBStore* s : {&a, &b}) total += contents(*s).size();
  EXPECT_EQ(4u * 66u, total);
}
