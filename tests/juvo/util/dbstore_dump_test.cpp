// The text dumps of store files over real btree files in a
// private tmpfs: a GUID index ("<dir>/name.idx", names to 16-byte GUIDs) and
// object-cache files whose values are serialised directory objects, written
// the way the object cache writes them (the object's serialised form). Also
// quiet mode as a consistency walk, the encrypted-cache refusal, the record
// limit on a walk that never ends, a failing stat, and damaged copies of a
// real cache file.
#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/dbstoreBDB.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "support/log_testing.h"
#include "support/testenv.h"

using vorn::ADObject;
using vorn::DBDatum;
using vorn::DBIterator;
using vorn::DBStore;
using vorn::DBStoreInterface;
using vorn_test::throwsWith;

namespace {

const std::string HY(62, '-');

std::string header(const std::string& path) { return HY + "\n" + "Dumping " + path + "\n" + HY + "\n"; }

std::string guidBytes(const std::string& hex) {
  unsigned char g[16];
  vorn::guidFromString(hex, g);
  return std::string(reinterpret_cast<const char*>(g), 16);
}

// A user-like directory object and its serialised form, as the object cache
// stores it under the object's 16 GUID bytes.
struct CachedObject {
  std::string hex;
  std::string key;    // 16 GUID bytes
  std::string bytes;  // the serialised object
};

CachedObject cachedObject(const std::string& hex, const std::string& name, int uid) {
  ADObject o("<GUID=" + hex + ">;CN=" + name + ",CN=Users,DC=samdom,DC=test");
  o.setAcquired(1797464073);
  o.setIndexed(true);
  o["objectClass"] = std::list<std::string>{"top", "person", "user"};
  o["cn"] = name;
  o["sAMAccountName"] = name;
  o["uidNumber"] = uid;
  o["uSNChanged"] = "4242";
  o["_server"] = "dc1.samdom.test";
  vorn::ADSerializer* s = o.getSerialized();
  return CachedObject{hex, guidBytes(hex), std::string(s->get(), s->len())};
}

// The object's dump as the dumps print it: over a private copy of the bytes,
// unpacked first (dumpOneDB) or as read (dumpKeyOneDB).
std::string objectDump(const std::string& bytes, bool unpacked) {
  char* block = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
  std::memcpy(block, bytes.data(), bytes.size());
  ADObject o(bytes.size(), block, true, nullptr);
  if (unpacked) o.deSerialize(false);
  std::ostringstream out;
  o.dump(out);
  return out.str();
}

// The text of the exception that unpacking these bytes raises.
std::string unpackError(const std::string& bytes) {
  char* block = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
  std::memcpy(block, bytes.data(), bytes.size());
  ADObject o(bytes.size(), block, true, nullptr);
  try {
    o.deSerialize(false);
  } catch (const vorn::BadDataException& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Made on first use: the object model's tables are not ready for the
// initialisers of this file.
const CachedObject& alice() {
  static const CachedObject o = cachedObject("a2cfcf4ca78f064db096a0e9a41ddca5", "alice", 10001);
  return o;
}
const CachedObject& bob() {
  static const CachedObject o = cachedObject("0badc0de00000000000000000000beef", "bob", 10002);
  return o;
}
const CachedObject& carol() {
  static const CachedObject o = cachedObject("ffeeddccbbaa99887766554433221100", "carol", 10003);
  return o;
}


class DBStoreDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.path(), &err)) << err;
  }
  void TearDown() override { DBStoreInterface::closeAll(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }

  // An object-cache file holding the objects.
  void makeCache(DBStore& s, const std::string& path, const std::vector<CachedObject>& objects) {
    s.open(path, 1, 0600);
    for (const CachedObject& o : objects) s.store(DBDatum(o.key), DBDatum(o.bytes), true);
  }
  // The index "<dir>/name.idx": names to GUIDs.
  void makeIndex(DBStore& s, const std::string& path) {
    s.open(path, 1, 0600);
    s.store(DBDatum(std::string("alice")), DBDatum(alice().key), true);
    s.store(DBDatum(std::string("bob")), DBDatum(bob().key), true);
    s.store(DBDatum(std::string("Carol")), DBDatum(carol().key), true);
  }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

std::string dumpOne(DBStoreInterface* s, bool quiet) {
  std::ostringstream out;
  vorn::dumpOneDB(out, s, quiet);
  return out.str();
}

std::string dumpKeyOne(DBStoreInterface* s, const std::string& key) {
  std::ostringstream out;
  vorn::dumpKeyOneDB(out, s, key);
  return out.str();
}

// The expected text of dumpOneDB over a sound cache file of these objects
// (in key order).
std::string cacheDump(const std::string& path, std::vector<CachedObject> objects) {
  std::map<std::string, CachedObject> byKey;
  for (const CachedObject& o : objects) byKey.emplace(o.key, o);
  std::string text = header(path);
  int n = 1;
  for (const auto& entry : byKey) {
    text += "Key[" + std::to_string(n++) + "]: <GUID=" + entry.second.hex + ">\n";
    text += objectDump(entry.second.bytes, true) + HY + "\n";
  }
  return text + "\n\n\n";
}

}  // namespace

// ---- Sound files -----------------------------------------------------------------

TEST_F(DBStoreDumpTest, IndexFile) {
  const std::string path = file("name.idx");
  DBStore index;
  makeIndex(index, path);
  EXPECT_EQ(header(path) +                                  // keys in byte order: "Carol" first
                "Key[1]: Carol\n   Value: <GUID=" + carol().hex + ">\n" +
                "Key[2]: alice\n   Value: <GUID=" + alice().hex + ">\n" +
                "Key[3]: bob\n   Value: <GUID=" + bob().hex + ">\n" + "\n\n\n",
            dumpOne(&index, false));
  EXPECT_EQ("", dumpOne(&index, true));
}

TEST_F(DBStoreDumpTest, ObjectCacheFile) {
  const std::string path = file("dc.cache");
  DBStore cache;
  makeCache(cache, path, {alice(), bob(), carol()});
  const std::string text = dumpOne(&cache, false);
  EXPECT_EQ(cacheDump(path, {alice(), bob(), carol()}), text);
  // The record lines in GUID byte order, and the unpacked attributes.
  EXPECT_NE(std::string::npos, text.find("Key[1]: <GUID=" + bob().hex + ">\nADObject: <GUID=" + bob().hex + ">\n"));
  EXPECT_NE(std::string::npos, text.find("Key[3]: <GUID=" + carol().hex + ">\n"));
  EXPECT_NE(std::string::npos, text.find("Deserialized data:"));
  EXPECT_NE(std::string::npos, text.find("alice"));
  EXPECT_EQ("", dumpOne(&cache, true));
}

TEST_F(DBStoreDumpTest, NullStoreAndUnknownNamesPrintNothing) {
  EXPECT_EQ("", dumpOne(nullptr, false));
  EXPECT_EQ("", dumpKeyOne(nullptr, "alice"));
  std::ostringstream out;
  vorn::dumpDB(out, file("nothing.idx"), false);
  vorn::dumpKeyDB(out, file("nothing.idx"), "alice");
  vorn::dumpDB(out, "", false);  // no store is open
  vorn::dumpKeyDB(out, "", "alice");
  EXPECT_EQ("", out.str());
}

// ---- Quiet mode is a consistency walk --------------------------------------------------

TEST_F(DBStoreDumpTest, QuietModeUnpacksEveryObject) {
  const std::string path = file("dc.cache");
  DBStore cache;
  makeCache(cache, path, {alice(), bob(), carol()});
  ASSERT_EQ("", dumpOne(&cache, true));
  // A damaged serialised value under the last key in order.
  const std::string damaged = alice().bytes.substr(0, 20);
  const std::string lastKey = guidBytes("ffffffffffffffffffffffffffffff00");
  cache.store(DBDatum(lastKey), DBDatum(damaged), true);
  const std::string message = unpackError(damaged);
  ASSERT_NE("(nothing raised)", message);

  std::ostringstream quiet;
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { vorn::dumpOneDB(quiet, &cache, true); }, message, -1));
  EXPECT_EQ("Error while dumping cache db: " + message + "\n\n", quiet.str());

  // Without quiet mode the records before it are printed, then its key line.
  std::ostringstream loud;
  EXPECT_THROW(vorn::dumpOneDB(loud, &cache, false), vorn::BadDataException);
  std::string expected = cacheDump(path, {alice(), bob(), carol()});
  expected.resize(expected.size() - 3);  // no closing empty lines
  expected += "Key[4]: <GUID=ffffffffffffffffffffffffffffff00>\nError while dumping cache db: " + message + "\n\n";
  EXPECT_EQ(expected, loud.str());
}

// ---- One key ----------------------------------------------------------------------------

TEST_F(DBStoreDumpTest, KeyOnACacheFile) {
  const std::string path = file("gc.cache");
  DBStore cache;
  makeCache(cache, path, {alice(), bob()});
  EXPECT_EQ(header(path) + objectDump(bob().bytes, false) + HY + "\n\n",
            dumpKeyOne(&cache, "<GUID=" + bob().hex + ">;"));
  // The key text may go on after the GUID (an extended DN).
  EXPECT_EQ(header(path) + objectDump(alice().bytes, false) + HY + "\n\n",
            dumpKeyOne(&cache, "<GUID=" + alice().hex + ">;<SID=01>;CN=alice,DC=samdom,DC=test"));
  EXPECT_EQ("", dumpKeyOne(&cache, "<GUID=" + carol().hex + ">;"));  // not held
  // A text that begins with "<" and holds ";" must name a GUID.
  EXPECT_THROW(dumpKeyOne(&cache, "<not a guid>;"), vorn::BadDataException);
}

TEST_F(DBStoreDumpTest, NameOnTheIndexPrintsTheGuidAndTheCachedObject) {
  std::string err;
  ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
  const std::string indexPath = file("name.idx");
  DBStore index;
  makeIndex(index, indexPath);
  DBStore dc;
  makeCache(dc, "/var/morvex/dc.cache", {alice(), bob()});
  DBStore gc;
  makeCache(gc, "/var/morvex/gc.cache", {bob()});  // open, but without alice

  std::ostringstream out;
  vorn::dumpKeyDB(out, indexPath, "alice");
  EXPECT_EQ(header(indexPath) + "   Value: <GUID=" + alice().hex + ">\n" + header("/var/morvex/dc.cache") +
                objectDump(alice().bytes, false) + HY + "\n\n" + "\n",
            out.str());

  // bob is in both caches.
  EXPECT_EQ(header(indexPath) + "   Value: <GUID=" + bob().hex + ">\n" + header("/var/morvex/dc.cache") +
                objectDump(bob().bytes, false) + HY + "\n\n" + header("/var/morvex/gc.cache") +
                objectDump(bob().bytes, false) + HY + "\n\n" + "\n",
            dumpKeyOne(&index, "bob"));

  // Without the caches open only the GUID is printed.
  dc.close();
  gc.close();
  EXPECT_EQ(header(indexPath) + "   Value: <GUID=" + alice().hex + ">\n" + "\n", dumpKeyOne(&index, "alice"));
  EXPECT_EQ("", dumpKeyOne(&index, "dave"));
  EXPECT_EQ("", dumpKeyOne(&index, "alice()"));
}

TEST_F(DBStoreDumpTest, EveryOpenStoreInListOrder) {
  const std::string indexPath = file("name.idx");
  const std::string cachePath = file("dc.cache");
  DBStore cache;
  makeCache(cache, cachePath, {bob()});
  DBStore index;
  makeIndex(index, indexPath);
  std::ostringstream all;
  vorn::dumpDB(all, "", false);
  EXPECT_EQ(dumpOne(&cache, false) + dumpOne(&index, false), all.str());
  std::ostringstream byName;
  vorn::dumpDB(byName, indexPath, false);
  EXPECT_EQ(dumpOne(&index, false), byName.str());

  std::ostringstream keys;
  vorn::dumpKeyDB(keys, "", "<GUID=" + bob().hex + ">;");  // in the cache only
  EXPECT_EQ(dumpKeyOne(&cache, "<GUID=" + bob().hex + ">;"), keys.str());
  std::ostringstream names;
  vorn::dumpKeyDB(names, "", "bob");  // in the index only
  EXPECT_EQ(dumpKeyOne(&index, "bob"), names.str());
}

// ---- Encrypted caches --------------------------------------------------------------------

namespace {

class EncryptingStore : public DBStore {
 public:
  bool isEncrypted() override { return true; }
};

}  // namespace

TEST_F(DBStoreDumpTest, EncryptedCachesAreRefused) {
  const std::string path = file("dc.cache");
  DBStore cache;
  makeCache(cache, path, {alice()});
  const std::string marker = guidBytes("ffff0000ffff0000ffffB9EEDfadb440");
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(vorn::ENCRYPTED_CACHE_VERSION_GUID.data()), 16), marker);
  cache.store(DBDatum(marker), DBDatum(std::string("version")), true);
  const std::string refusal = "Cannot run brontel on an encrypted cache " + path + "\n";
  EXPECT_EQ(header(path) + refusal, dumpOne(&cache, false));
  EXPECT_EQ(refusal, dumpOne(&cache, true));
  EXPECT_EQ(header(path) + refusal, dumpKeyOne(&cache, "<GUID=" + alice().hex + ">;"));
  EXPECT_EQ("", dumpKeyOne(&cache, "<GUID=" + bob().hex + ">;"));  // nothing to print first

  // A store that says it encrypts is refused without the marker.
  const std::string other = file("other.cache");
  EncryptingStore encrypting;
  makeCache(encrypting, other, {alice()});
  EXPECT_EQ(header(other) + "Cannot run brontel on an encrypted cache " + other + "\n", dumpOne(&encrypting, false));

  // The marker means nothing in an index file.
  const std::string indexPath = file("marker.idx");
  DBStore index;
  index.open(indexPath, 1, 0600);
  index.store(DBDatum(marker), DBDatum(alice().key), true);
  EXPECT_EQ(header(indexPath) + "Key[1]: " + marker + "\n   Value: <GUID=" + alice().hex + ">\n\n\n\n",
            dumpOne(&index, false));
}

// ---- Damaged files -----------------------------------------------------------------------

namespace {

// A walk that never ends: the iterator stays on its one record.
class EndlessIterator : public DBIterator {
 public:
  EndlessIterator() : DBIterator(nullptr, DBDatum(std::string("loop")), DBDatum(alice().key)) {}
  DBDatum key() override { return m_key; }
  DBDatum next() override { return m_value; }
};

class EndlessStore : public DBStoreInterface {
 public:
  void open(const std::string& path, unsigned, unsigned) override {
    vorn::Lock lock(m_mutex);
    m_path = path;
  }
  void close() override {}
  void store(const DBDatum&, const DBDatum&, bool) override {}
  DBDatum fetch(const DBDatum&) override { return DBDatum(); }
  bool exists(const DBDatum&) override { return false; }
  void remove(const DBDatum&) override {}
  void removeFile() override {}
  void sync() override {}
  void reserved() override {}
  boost::shared_ptr<DBIterator> begin() override { return boost::make_shared<EndlessIterator>(); }
  DBDatum firstKey() override { return DBDatum(); }
  DBDatum next(const DBDatum&) override { return DBDatum(); }
};

std::string loopRecords(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "Key[" + std::to_string(i) + "]: loop\n   Value: <GUID=" + alice().hex + ">\n";
  return text;
}

}  // namespace

TEST_F(DBStoreDumpTest, WalkThatNeverEndsStopsAtTheRecordLimit) {
  // A file of 160 bytes allows 10 records; the eleventh is printed, then the walk is declared corrupt.
  const std::string path = file("loop.idx");
  vorn_test::writeFile(path, std::string(160, 'x'), 0600);
  EndlessStore endless;
  endless.open(path, 0, 0);
  const std::string message = "Iterated 11 times, assuming " + path + " is corrupt";
  std::ostringstream out;
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { vorn::dumpOneDB(out, &endless, false); }, message, -1));
  EXPECT_EQ(header(path) + loopRecords(11) + "Error while dumping cache db: " + message + "\n\n", out.str());
  std::ostringstream quiet;
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { vorn::dumpOneDB(quiet, &endless, true); }, message, -1));
  EXPECT_EQ("Error while dumping cache db: " + message + "\n\n", quiet.str());

  // 64 KiB allow 4096 records; 175 bytes still 10.
  vorn_test::writeFile(path, std::string(65536, 'x'), 0600);
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { dumpOne(&endless, true); },
                                                 "Iterated 4097 times, assuming " + path + " is corrupt", -1));
  vorn_test::writeFile(path, std::string(175, 'x'), 0600);
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { dumpOne(&endless, true); }, message, -1));
}

TEST_F(DBStoreDumpTest, MissingFileEndsTheDumpWithTheErrorNumber) {
  const std::string path = file("gone.idx");
  DBStore index;
  makeIndex(index, path);
  ASSERT_EQ(0, ::unlink(path.c_str()));
  const std::string message = "stat(" + path + ") failed: No such file or directory";
  std::ostringstream out;
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { vorn::dumpOneDB(out, &index, false); }, message, ENOENT));
  EXPECT_EQ("Error while dumping cache db: " + message + "\n\n", out.str());
}

TEST_F(DBStoreDumpTest, ClosedStoreEndsTheDump) {
  const std::string path = file("closed.idx");
  DBStore index;
  makeIndex(index, path);
  index.close();
  const std::string message = "database is closed.  Probably due to shutdown signal.";
  std::ostringstream out;
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { vorn::dumpOneDB(out, &index, false); }, message, -1));
  EXPECT_EQ(header(path) + "Error while dumping cache db: " + message + "\n\n", out.str());
  // dumpKeyOneDB has no handler: the store's own exception passes.
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { dumpKeyOne(&index, "alice"); }, message, -1));
}

// A copy of a real cache file of many pages, cut at page boundaries: the
// library opens it, and the walk fails where a page is missing (libdb reports
// EINVAL); the dump ends with the error line and a BadDataException, never
// an endless or silent walk. The encrypted-cache check reads too: a failed
// read there finds no marker, so a damaged plain cache is never refused as
// an encrypted one (which would end a quiet walk without an error). A cut
// that is not a multiple of the page size fails at open.
TEST_F(DBStoreDumpTest, CutCopiesOfACacheFileFail) {
  const std::string path = file("full.cache");
  std::vector<CachedObject> objects;
  for (int i = 0; i < 300; ++i) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08x%024x", static_cast<unsigned>(i * 2654435761u), i);
    objects.push_back(cachedObject(hex, "user" + std::to_string(i), 20000 + i));
  }
  {
    DBStore full;
    makeCache(full, path, objects);
    ASSERT_EQ("", dumpOne(&full, true));
  }
  const std::string all = vorn_test::readFile(path);
  ASSERT_EQ(0u, all.size() % 4096);
  const size_t pages = all.size() / 4096;
  ASSERT_GT(pages, 8u);

  int failed = 0;
  for (size_t keep : {size_t(2), pages / 4, pages / 2, pages - 1}) {
    const std::string cut = file("cut" + std::to_string(keep) + ".cache");
    vorn_test::writeFile(cut, all.substr(0, keep * 4096), 0600);
    DBStore s;
    s.open(cut, 0, 0600);
    std::ostringstream out;
    std::string message;
    try {
      vorn::dumpOneDB(out, &s, true);
      message = "(no error)";
    } catch (const vorn::BadDataException& e) {
      message = e.what();
      ++failed;
    }
    // The walk positions, steps or reads the object through the library;
    // one of them fails.
    EXPECT_TRUE(message.find(": Invalid argument") != std::string::npos) << keep << " pages: " << message;
    EXPECT_EQ("Error while dumping cache db: " + message + "\n\n", out.str()) << keep << " pages";
    s.close();
  }
  EXPECT_EQ(4, failed);

  const std::string odd = file("odd.cache");
  vorn_test::writeFile(odd, all.substr(0, 3 * 4096 + 1000), 0600);
  DBStore s;
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { s.open(odd, 0, 0600); },
                                            "dbopen(" + odd + ", 0): Invalid argument", -1));
}

// ---- Log lines --------------------------------------------------------------------------

namespace {

class DBStoreDumpLogTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.path(), &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.util.dbstore: DEBUG\n"));
  }
  void TearDown() override { DBStoreInterface::closeAll(); }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

}  // namespace

TEST_F(DBStoreDumpLogTest, DebugLines) {
  const std::string path = m_dir.file("name.idx");
  DBStore index;
  index.open(path, 1, 0600);
  index.store(DBDatum(std::string("alice")), DBDatum(alice().key), true);
  std::ostringstream out;
  vorn::dumpOneDB(out, &index, true);
  vorn::dumpKeyOneDB(out, &index, "alice");
  index.close();
  EXPECT_THROW(vorn::dumpOneDB(out, &index, true), vorn::BadDataException);
  const std::string closed = "database is closed.  Probably due to shutdown signal.";
  EXPECT_EQ((std::vector<std::string>{
                "DEBUG Dumping all cache in DB " + path + ".",
                "DEBUG Dumping cache item with key value (alice) in DB " + path + ".",
                "DEBUG No DBStore object related with DB name:/var/morvex/dc.cache exists in DBStoreList",
                "DEBUG No DBStore object related with DB name:/var/morvex/gc.cache exists in DBStoreList",
                "DEBUG Dumping all cache in DB " + path + ".",
                "DEBUG Error(rc=-1) while dumping cache db: " + closed,
            }),
            log_testing::loggerLines("util.dbstore"));
}
