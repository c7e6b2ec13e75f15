// The object cache over real Berkeley DB files in a private /var/morvex,
// read back with the real db5.3_dump, with its configuration in a private
// /etc/morvex and its log in a private /var/log. Covers the file format (the
// two reserved records, the record keys, and the records of the cache and
// index files for a fixed set of objects, kept under
// tests/fixtures/objectcache), the files that are thrown
// away when opened, the failures that turn the cache off, the operations on
// the way to the store (null GUIDs, negative entries, merged attributes,
// age-based removal and its bounded walk), the process-wide no-cache mode
// and the way back from it, the refused flush while a helper fills the
// cache, the DN/SID index kept through the cache, and the lock order under
// concurrent use.
#include "juvo/base/include/cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/cachedobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"
#include "support/db_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

using vorn::ADObject;
using vorn::DBDatum;
using vorn::Guid;

namespace {

const char* const LOGGER = "base.cache";
const std::string DC = "/var/morvex/dc.cache";
const std::string GC = "/var/morvex/gc.cache";
const std::string INDEX = "/var/morvex/dcdn.idx";
const std::string VERSION_KEY = "ffff0000ffff0000ffffb9e0dfadb440";
const std::string DICTIONARY_KEY = "ffff0000ffff0000ffff0d1c7102a513";
// In btree (byte) order.
const std::vector<std::string> RESERVED_KEYS = {DICTIONARY_KEY, VERSION_KEY};
const std::string DISABLING = "WARN Disabling the agent directory cache";

const std::string G1 = "a2cfcf4ca78f064db096a0e9a41ddca5";
const std::string G2 = "0badc0de00000000000000000000beef";
const std::string G3 = "ffeeddccbbaa99887766554433221100";
const std::string G4 = "1234567890abcdef1234567890abcdef";
const std::string G5 = "00112233445566778899aabbccddeeff";
const std::string ALICE = "CN=Alice,CN=Users,DC=example,DC=com";
const std::string BOB = "CN=Bob,CN=Users,DC=example,DC=com";
const std::string SID_A = "S-1-5-21-1111-2222-3333-1001";
const std::string SID_B = "S-1-5-21-1111-2222-3333-1002";
const std::string HISTORY_1 = "S-1-5-21-4444-5555-6666-2001";
const std::string HISTORY_2 = "S-1-5-21-4444-5555-6666-2002";

Guid guidOf(const std::string& hex) {
  Guid guid;
  vorn::guidFromString(hex, guid.data());
  return guid;
}

// A directory object with a DN and a GUID, acquired ageSeconds ago.
ADObject makeObject(const std::string& dn, const std::string& guidHex, time_t ageSeconds = 0) {
  ADObject object;
  object.dn(dn);
  object.setGuid(guidOf(guidHex));
  object.setAcquired(::time(nullptr) - ageSeconds);
  return object;
}

// An object over serialised bytes as the cache file holds them.
ADObject decode(const std::string& bytes) {
  char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
  std::memcpy(copy, bytes.data(), bytes.size());
  return ADObject(bytes.size(), copy, true, nullptr);
}

uint32_t word(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  if (bytes.size() >= offset + 4) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Serialised bytes whose one record lies past their end: every read of an
// attribute raises the serialiser's bad-data error.
std::string damagedValue(const std::string& guidHex) {
  std::string bytes(40, '\0');
  std::memcpy(&bytes[4], guidOf(guidHex).data(), 16);
  const uint32_t count = 1, offset = 1000;
  std::memcpy(&bytes[32], &count, 4);
  std::memcpy(&bytes[36], &offset, 4);
  return bytes;
}

std::string serialised(ADObject object) {
  vorn::ADSerializer* s = object.getSerialized();
  return std::string(s->get(), s->len());
}

// The keys of a cache file (hex) in the file's order, as db5.3_dump reads them.
std::vector<std::string> keysOf(const std::string& path) { return db_testing::keys(db_testing::hexRecords(path)); }

// The value of one record of a file (hex key), empty when it has none.
std::string valueOf(const std::string& path, const std::string& hexKey) {
  for (const auto& r : db_testing::records(path))
    if (db_testing::toHex(r.first) == hexKey) return r.second;
  return std::string();
}

// The DN/SID index file: key text -> GUID (hex).
std::map<std::string, std::string> indexOf(const std::string& path) {
  std::map<std::string, std::string> entries;
  for (const auto& r : db_testing::records(path)) entries[r.first] = db_testing::toHex(r.second);
  return entries;
}

std::string sidKey(const std::string& sid) { return vorn::toLower(vorn::SID(sid).toDN()); }

mode_t fileMode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Writes a btree file with the given records (hex key -> value) through a
// plain store, mode 0644.
void writeCacheFile(const std::string& path, const std::map<std::string, std::string>& records) {
  vorn::DBStore store;
  store.open(path, 2, 0644);
  for (const auto& r : records) store.store(DBDatum(db_testing::fromHex(r.first)), DBDatum(r.second), true);
  store.close();
}

// A Cache Version record holding checksum (none when empty).
std::string versionRecord(const std::string& checksum) {
  ADObject version(guidOf(VERSION_KEY).toDN() + ";CN=Cache Version,DC=$");
  if (!checksum.empty()) version[vorn::DICTIONARY_CHECKSUM_ATTR] = checksum;
  return serialised(version);
}

// The DN and SID index of a domain cache.
class DnIndex : public vorn::CachedObjectHelper {
 public:
  DnIndex() : CachedObjectHelper("dcdn") {}
  const char** attributesForCategory(const std::string&) override { return dnOnlyAttrs(); }
  vorn::GuidIndex& entries() { return m_index; }
};

// A Berkeley DB store that misbehaves on request, and counts the reads and
// writes that reach it.
class TestStore : public vorn::DBStore {
 public:
  enum Quirk {
    NONE,
    REFUSE_RECREATE,  // bad data when opened in mode 2
    KEEP_ON_RECREATE,  // mode 2 does not truncate
    BAD_FIRST_KEY,     // bad data when asked for the first key
    NEXT_WRAPS,        // next of the last key is the first key (a looping cursor)
  };
  explicit TestStore(Quirk quirk = NONE) : m_quirk(quirk) {}

  void open(const std::string& path, unsigned mode, unsigned permissions) override {
    if (mode == 2 && m_quirk == REFUSE_RECREATE) refuse();
    DBStore::open(path, mode == 2 && m_quirk == KEEP_ON_RECREATE ? 1 : mode, permissions);
  }
  DBDatum firstKey() override {
    if (m_quirk == BAD_FIRST_KEY) refuse();
    return DBStore::firstKey();
  }
  DBDatum next(const DBDatum& key) override {
    DBDatum following = DBStore::next(key);
    if (following.empty() && m_quirk == NEXT_WRAPS) return DBStore::firstKey();
    return following;
  }
  DBDatum fetch(const DBDatum& key) override {
    ++fetches;
    return DBStore::fetch(key);
  }
  void store(const DBDatum& key, const DBDatum& value, bool overwrite) override {
    ++stores;
    DBStore::store(key, value, overwrite);
  }
  void remove(const DBDatum& key) override {
    ++removes;
    DBStore::remove(key);
  }

  std::atomic<int> fetches{0}, stores{0}, removes{0};

 private:
  [[noreturn]] static void refuse() {
    throw vorn::BadDataException("test", 0, "refused by the test store", "BadDataException", -1);
  }
  const Quirk m_quirk;
};

// abort tests for flushOld: true from call number g_abortAfter + 1 on.
int g_abortAfter = 0;
int g_abortCalls = 0;
bool abortAfterCalls() { return ++g_abortCalls > g_abortAfter; }
bool never() { return false; }

class ObjectCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    configure("");
    vorn::gNoCacheMode.reset();  // "kelvard.cache.disable" absent: the cache is on
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
  }
  // The no-cache switch is process-wide: leave it off.
  void TearDown() override {
    if (!vorn_test::havePrivateMounts()) return;
    m_caches.clear();
    m_helper.reset();
    ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr);
    configure("");
    vorn::gNoCacheMode.reset();
  }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static std::vector<std::string> lines(const char* logger = LOGGER) { return log_testing::loggerLines(logger); }
  static bool hasLine(const std::string& line, const char* logger = LOGGER) {
    return log_testing::contains(lines(logger), line);
  }
  // The lines the logger wrote from line number from on.
  static std::vector<std::string> linesFrom(size_t from, const char* logger = LOGGER) {
    std::vector<std::string> all = lines(logger);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  // Whether wanted occur in this order among the lines (others between them).
  static ::testing::AssertionResult inOrder(const std::vector<std::string>& all,
                                            const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
      while (at < all.size() && all[at] != w) ++at;
      if (at == all.size()) return ::testing::AssertionFailure() << "missing or out of order: " << w << "\nin:\n"
                                                                 << log_testing::joined(all);
      ++at;
    }
    return ::testing::AssertionSuccess();
  }

  DnIndex& helper() {
    if (!m_helper) m_helper.reset(new DnIndex());
    return *m_helper;
  }
  // A cache over store (a plain Berkeley DB store when null), opened in mode 1.
  VornCache& cache(const std::string& path = DC, vorn::DBStoreInterface* store = nullptr,
                   vorn::CachedObjectHelper* indexHelper = nullptr) {
    m_caches.emplace_back(new VornCache(store ? store : new vorn::DBStore(), path, indexHelper));
    m_caches.back()->open(path, VornCache::OpenOrCreate);
    return *m_caches.back();
  }

  vorn_test::Mounts m_mounts;  // first: undone after the caches and the helper are gone
  std::unique_ptr<DnIndex> m_helper;
  std::vector<std::unique_ptr<VornCache>> m_caches;
};

// ---- The file format ------------------------------------------------------------

TEST_F(ObjectCacheTest, ANewFileHoldsTheTwoReservedRecordsAndObjectsLieUnderTheirKeys) {
  // No file, or a zero-length one (a new database to the store; it keeps
  // the mode it was made with).
  for (const bool zeroLength : {false, true}) {
    SCOPED_TRACE(zeroLength ? "zero-length file" : "no file");
    m_caches.clear();
    ::unlink(DC.c_str());
    if (zeroLength) vorn_test::writeFile(DC, "", 0600);
    VornCache& c = cache();
    ASSERT_FALSE(c.isDisabled());
    EXPECT_EQ(DC, c.path());
    EXPECT_EQ(0600u, fileMode(DC));
    ASSERT_EQ(RESERVED_KEYS, keysOf(DC));

    // The Cache Version record: header (acquired time cut to its low 32
    // bits, the key's GUID, not indexed), then the checksum.
    const std::string versionBytes = valueOf(DC, VERSION_KEY);
    EXPECT_EQ(0xffffffffu, word(versionBytes, 0));
    EXPECT_EQ(VERSION_KEY, db_testing::toHex(versionBytes.substr(4, 16)));
    EXPECT_EQ(0u, word(versionBytes, 28));
    ADObject version = decode(versionBytes);
    EXPECT_EQ(4294967295, version.getAcquired());
    EXPECT_EQ(VERSION_KEY, version.guid().toString());
    EXPECT_EQ("CN=Cache Version,DC=$", version.getString("_dn", ""));
    EXPECT_EQ("<GUID=ffff0000ffff0000ffffb9e0dfadb440>;CN=Cache Version,DC=$", version.toString());
    ASSERT_EQ(1u, version["VORN_DICTIONARY_CHECKSUM"].size());
    EXPECT_EQ("135207", version.getString("VORN_DICTIONARY_CHECKSUM", ""));

    // The String Dictionary record: the dictionary's names in order, each
    // behind the prefix.
    const std::string dictionaryBytes = valueOf(DC, DICTIONARY_KEY);
    EXPECT_EQ(0xffffffffu, word(dictionaryBytes, 0));
    ADObject dictionary = decode(dictionaryBytes);
    EXPECT_EQ("<GUID=ffff0000ffff0000ffff0d1c7102a513>;CN=String Dictionary,DC=$", dictionary.toString());
    const std::list<std::string> values = dictionary["VORN_DICTIONARY_VECTOR"].getValues();
    const std::vector<std::string>& names = vorn::ADSerializer::dictionaryVector();
    ASSERT_EQ(531u, values.size());
    ASSERT_EQ(531u, names.size());
    EXPECT_EQ("UNMAPPED_ATTR_PREFIX$VornGroupVersion2", values.front());
    size_t i = 0;
    for (const std::string& v : values) {
      EXPECT_EQ("UNMAPPED_ATTR_PREFIX" + names[i], v) << i;
      ++i;
    }
  }
  VornCache& c = *m_caches.back();

  // Objects lie under their objectGUID, or under the GUID of "_AltKey" (32
  // digits in stored order, or the hyphenated form in Windows order).
  struct Case {
    const char* what;
    std::string dn, guid, altKey, key;
  };
  const Case cases[] = {
      {"user", ALICE, G1, "", G1},
      {"alternate key", "CN=Alt One,DC=example,DC=com", G3, G2, G2},
      {"hyphenated alternate key", "CN=Alt Two,DC=example,DC=com", G5, "4ccfcfa2-8fa7-4d06-b096-a0e9a41ddca6",
       "a2cfcf4ca78f064db096a0e9a41ddca6"},
  };
  for (const Case& k : cases) {
    ADObject object = makeObject(k.dn, k.guid);
    if (!k.altKey.empty()) object[VORN_ALT_KEY] = k.altKey;
    c.store(object);
    EXPECT_EQ(&c, object.getCache()) << k.what;
    ADObject stored = decode(valueOf(DC, k.key));
    ASSERT_FALSE(stored.isNull()) << k.what;
    EXPECT_EQ(k.dn, stored.getString("_dn", "")) << k.what;
    EXPECT_EQ(k.guid, stored.guid().toString()) << k.what;
  }
  EXPECT_EQ(5u, keysOf(DC).size());

  // A second cache over the same file accepts it as it is.
  const size_t before = lines().size();
  VornCache& again = cache();
  EXPECT_FALSE(again.isDisabled());
  for (const std::string& line : linesFrom(before)) {
    EXPECT_EQ(std::string::npos, line.find("Flushing")) << line;
    EXPECT_EQ(std::string::npos, line.find("Removing")) << line;
  }
  EXPECT_EQ(5u, keysOf(DC).size());
  const vorn::ADObjectList found =
      again.fetchList(std::list<std::string>{G1, "4ccfcfa2-8fa7-4d06-b096-a0e9a41ddca6", G4});
  ASSERT_EQ(2u, found.size());
  vorn::ADObjectList list = found;
  EXPECT_EQ(ALICE, list.begin()->dn());
  EXPECT_EQ(&again, list.begin()->getCache());
  EXPECT_EQ("CN=Alt Two,DC=example,DC=com", (++list.begin())->dn());
}

TEST_F(ObjectCacheTest, AFileOfAnotherDictionaryOrThatTheStoreRefusesIsReplacedInModeOne) {
  const std::string FLUSHING = "INFO Flushing old object cache from previous version";
  struct Case {
    const char* what;
    std::map<std::string, std::string> records;  // hex key -> value; none: random bytes
    std::vector<std::string> wanted;              // log lines, in this order
  };
  const std::string user = serialised(makeObject(ALICE, G1));
  const Case cases[] = {
      {"checksum of another dictionary", {{VERSION_KEY, versionRecord("135206")}, {G1, user}}, {FLUSHING}},
      {"no checksum record", {{G1, user}}, {FLUSHING}},
      {"checksum record without a checksum", {{VERSION_KEY, versionRecord("")}}, {FLUSHING}},
      {"unreadable checksum record",
       {{VERSION_KEY, damagedValue(VERSION_KEY)}, {G1, user}},
       {"WARN Unable to fetch checksum object for cache file /var/morvex/dc.cache, reason=", FLUSHING}},
      {"random bytes", {}, {"INFO Removing corrupt cache file /var/morvex/dc.cache"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    m_caches.clear();
    ::unlink(DC.c_str());
    if (k.records.empty()) {
      std::mt19937 random(7);
      std::string bytes(8192, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      vorn_test::writeFile(DC, bytes, 0644);
    } else {
      writeCacheFile(DC, k.records);
    }
    ASSERT_EQ(0644u, fileMode(DC));
    const size_t before = lines().size();

    VornCache& c = cache();
    std::vector<std::string> logged = linesFrom(before);
    // The reason is the serialiser's text: compare the line up to it.
    for (std::string& line : logged)
      if (line.rfind(k.wanted.front(), 0) == 0 && line.size() > k.wanted.front().size()) {
        EXPECT_EQ(' ', line.back()) << line;
        line = k.wanted.front();
      }
    std::vector<std::string> wanted = k.wanted;
    wanted.push_back("TRACE Flushing cache: /var/morvex/dc.cache");
    EXPECT_TRUE(inOrder(logged, wanted));
    // A fresh file: recreated with mode 0600, the reserved records only.
    EXPECT_FALSE(c.isDisabled());
    EXPECT_FALSE(vorn::gNoCacheMode.isSet());
    EXPECT_EQ(0600u, fileMode(DC));
    EXPECT_EQ(RESERVED_KEYS, keysOf(DC));
    EXPECT_EQ("135207", decode(valueOf(DC, VERSION_KEY)).getString("VORN_DICTIONARY_CHECKSUM", ""));
  }
}

TEST_F(ObjectCacheTest, FailuresThatCannotBeRepairedTurnTheCacheAndTheProcessOff) {
  struct Case {
    const char* what;
    TestStore::Quirk quirk;
    bool oldFile;  // a file of another dictionary is there first
    bool readOnly;  // /var/morvex is read-only
    int mode;
    std::vector<std::string> wanted;
  };
  const Case cases[] = {
      {"store refuses the recreated file", TestStore::REFUSE_RECREATE, false, false, 2,
       {"WARN Problem recreating cache, please run pomfrit -f and join again"}},
      {"recreated file keeps another dictionary", TestStore::KEEP_ON_RECREATE, true, false, 2,
       {"WARN Problem upgrading cache from previous version, please run trosk -f"}},
      {"bad data after the file opened", TestStore::BAD_FIRST_KEY, false, false, 1,
       {"WARN Failed to open cache:/var/morvex/dc.cache, reason: refused by the test store; using nocache mode"}},
      {"read-only directory", TestStore::NONE, false, true, 1,
       {"INFO Removing corrupt cache file /var/morvex/dc.cache", "TRACE Flushing cache: /var/morvex/dc.cache",
        "DEBUG /var/morvex/dc.cache: IO exception"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    m_caches.clear();
    ::unlink(DC.c_str());
    if (k.oldFile) writeCacheFile(DC, {{VERSION_KEY, versionRecord("135206")}});
    if (k.readOnly) {
      ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
    }
    const size_t before = lines().size();
    const size_t switchBefore = lines("base.nocachemode").size();

    m_caches.emplace_back(new VornCache(new TestStore(k.quirk), DC, nullptr));
    VornCache& c = *m_caches.back();
    c.open(DC, k.mode);
    std::vector<std::string> wanted = k.wanted;
    wanted.push_back("DEBUG VornCache::disable cache: /var/morvex/dc.cache");
    EXPECT_TRUE(inOrder(linesFrom(before), wanted));
    EXPECT_EQ(std::vector<std::string>{DISABLING}, linesFrom(switchBefore, "base.nocachemode"));
    EXPECT_TRUE(c.isDisabled());
    EXPECT_TRUE(vorn::gNoCacheMode.isSet());
    EXPECT_FALSE(exists(DC));
    EXPECT_TRUE(c.fetch(guidOf(VERSION_KEY)).isNull());

    if (k.readOnly) {
      ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr));
    }
    vorn::gNoCacheMode.reset();
  }
}

TEST_F(ObjectCacheTest, ACacheWithoutAFileAnswersNothingAndStaysOff) {
  m_caches.emplace_back(new VornCache(new vorn::DBStore(), "", nullptr, true));
  VornCache& c = *m_caches.back();
  ADObject object = makeObject(ALICE, G1);
  c.store(object);
  EXPECT_TRUE(hasLine("TRACE VornCache::store:  nocache"));
  EXPECT_TRUE(c.fetch(guidOf(G1)).isNull());
  EXPECT_TRUE(hasLine("TRACE VornCache::fetch:  nocache"));
  EXPECT_EQ(0, c.flushOld(0, false, never));
  c.flush(object);
  c.check();
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());

  EXPECT_TRUE(c.flush(true));
  EXPECT_TRUE(c.isDisabled());
  EXPECT_TRUE(vorn::gNoCacheMode.isSet());
  EXPECT_TRUE(c.fetch(guidOf(G1)).isNull());
}

// The records of a cache file or an index file as text: per record, in the
// file's order, one line with the key and one with the value, both in hex.
std::string recordText(const std::string& path) {
  std::string text;
  for (const auto& r : db_testing::hexRecords(path)) text += r.first + "\n" + r.second + "\n";
  return text;
}

TEST_F(ObjectCacheTest, TheFilesWrittenForAFixedSetOfObjectsKeepTheirRecords) {
  // The same objects, stored, merged and flushed in the same order, give
  // the same records in the cache file and in its index, byte for byte.
  const time_t ACQUIRED = 1766000000;
  VornCache& c = cache(DC, nullptr, &helper());
  ADObject alice = makeObject(ALICE, G1);
  alice.setAcquired(ACQUIRED);
  alice.setSID(SID_A);
  alice[AD_SID_HISTORY].addVal(HISTORY_1, true, false);
  alice["objectClass"] = std::list<std::string>{"top", "person", "organizationalPerson", "user"};
  alice["sAMAccountName"] = "alice";
  alice["userPrincipalName"] = "alice@example.com";
  alice["uidNumber"] = 20001;
  alice["gidNumber"] = 20000;
  alice["unixHomeDirectory"] = "/home/alice";
  alice["loginShell"] = "/bin/bash";
  alice["userAccountControl"] = 512;
  alice["uSNChanged"] = "40001";
  c.store(alice);

  ADObject bob = makeObject("CN=OLVANTI NEGATIVE RESPONSE," + BOB, G2);
  bob.setAcquired(ACQUIRED + 1);
  bob.setSID(SID_B);
  c.store(bob);

  ADObject carol = makeObject("CN=Carol,DC=example,DC=com", G3);
  carol.setAcquired(ACQUIRED + 2);
  carol[VORN_ALT_KEY] = G4;
  carol["description"] = std::list<std::string>{"first", "second"};
  c.store(carol);

  ADObject dave = makeObject("CN=Dave,CN=Users,DC=example,DC=com", G5);
  dave.setAcquired(ACQUIRED + 3);
  dave.setSID("S-1-5-21-1111-2222-3333-1004");
  c.update(dave);

  // A fresher read of Alice with a new shell and no home directory.
  ADObject fresh = makeObject(ALICE, G1);
  fresh.setAcquired(ACQUIRED + 10);
  fresh["loginShell"] = "/bin/sh";
  c.storeUpdateAttrs(fresh, {"loginShell", "unixHomeDirectory"}, false);

  c.flush(guidOf(G2));
  m_caches.clear();

  const std::string fixtures = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/objectcache/";
  EXPECT_EQ(vorn_test::readFile(fixtures + "dc.cache.records"), recordText(DC));
  EXPECT_EQ(vorn_test::readFile(fixtures + "dcdn.idx.records"), recordText(INDEX));
}

// ---- Operations on the way to the store -------------------------------------

TEST_F(ObjectCacheTest, TheNullGuidNeverReachesTheStoreAndNegativeHitsAreMarked) {
  TestStore* store = new TestStore();
  VornCache& c = cache(DC, store);
  ADObject plain = makeObject(ALICE, G1);
  ADObject negative = makeObject("CN=OLVANTI NEGATIVE RESPONSE,CN=bob,DC=example,DC=com", G2);
  negative[VORN_NONEXIST] = "TRUE";
  ADObject emptyMark = makeObject(BOB, G3);
  emptyMark[VORN_NONEXIST];  // present without a value: not a negative entry
  for (ADObject* o : {&plain, &negative, &emptyMark}) c.store(*o);

  struct Case {
    const char* what;
    std::string guid;
    std::string line;
    bool found;
    int storeReads;
  };
  const Case cases[] = {
      {"null guid", "00000000000000000000000000000000", "TRACE Cache miss with null guid", false, 0},
      {"not cached", G4, "TRACE Cache miss with guid " + G4, false, 1},
      {"plain object", G1, "TRACE Cache hit with guid " + G1, true, 1},
      {"negative entry", G2, "TRACE Cache hit with guid " + G2 + " (neg)", true, 1},
      {"empty negative mark", G3, "TRACE Cache hit with guid " + G3, true, 1},
  };
  for (const Case& k : cases) {
    const size_t before = lines().size();
    const int reads = store->fetches;
    ADObject got = c.fetch(guidOf(k.guid));
    EXPECT_EQ(k.found, !got.isNull()) << k.what;
    EXPECT_EQ(std::vector<std::string>{k.line}, linesFrom(before)) << k.what;
    EXPECT_EQ(k.storeReads, store->fetches - reads) << k.what;
  }

  // store refuses an object with the null GUID; flush of the null GUID does
  // nothing; a list skips it.
  const int writes = store->stores, reads = store->fetches;
  ADObject nullGuid = makeObject("CN=Nobody,DC=example,DC=com", "00000000000000000000000000000000");
  const size_t before = lines().size();
  c.store(nullGuid);
  EXPECT_EQ(std::vector<std::string>{"TRACE Cache rejected null guid"}, linesFrom(before));
  c.flush(vorn::NULL_GUID);
  vorn::GuidList list;
  list.addUnique(vorn::NULL_GUID.data());
  list.addUnique(guidOf(G1).data());
  EXPECT_EQ(1u, c.fetchList(list).size());
  EXPECT_EQ(0, store->stores - writes);
  EXPECT_EQ(1, store->fetches - reads);
  EXPECT_EQ(0, store->removes.load());
  EXPECT_EQ(5u, keysOf(DC).size());

  // update writes under whatever key the object gives, the null one too;
  // fetch still never asks for it.
  c.update(nullGuid);
  EXPECT_EQ(6u, keysOf(DC).size());
  EXPECT_EQ("CN=Nobody,DC=example,DC=com", decode(valueOf(DC, "00000000000000000000000000000000")).dn());
  EXPECT_TRUE(c.fetch(vorn::NULL_GUID).isNull());
  EXPECT_EQ(1, store->fetches - reads);
}

TEST_F(ObjectCacheTest, StoreUpdateAttrsMergesTheNamedAttributesIntoTheCachedCopy) {
  const std::vector<std::string> names = {"description", "mail", "telephoneNumber"};
  struct Case {
    const char* what;
    bool cached;
    bool altKey;
    bool updateOnly;
  };
  const Case cases[] = {
      {"cached, stored", true, false, false},   {"cached, updated", true, false, true},
      {"not cached, stored", false, false, false}, {"not cached, updated", false, false, true},
      {"cached under an alternate key", true, true, false},
  };
  VornCache& c = cache(DC, nullptr, &helper());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(c.flush(true));
    const std::string key = k.altKey ? G2 : G1;
    if (k.cached) {
      ADObject old = makeObject(ALICE, G1);
      old["description"] = "old";
      old["mail"] = "alice@old.example.com";
      old["title"] = "kept";
      if (k.altKey) old[VORN_ALT_KEY] = G2;
      c.store(old);
      helper().clearAllIndexes();  // a store of the merged copy writes the entries again
    }
    ADObject fresh = makeObject(ALICE, G1);
    fresh["description"] = "new";
    fresh["telephoneNumber"];  // present without values
    fresh["department"] = "not named";
    if (k.altKey) fresh[VORN_ALT_KEY] = G2;
    serialised(fresh);  // the fresh object's attributes match its own serialised form
    const size_t before = lines().size();

    c.storeUpdateAttrs(fresh, names, k.updateOnly);

    std::vector<std::string> wanted;
    if (k.altKey) wanted.push_back("DEBUG storeUpdateAttrs: get the object's GUID from alternate key");
    wanted.push_back("DEBUG storeUpdateAttrs: the object GUID: " + key);
    wanted.push_back(std::string("DEBUG storeUpdateAttrs ") + (k.cached ? "in cache " : "not in cache ") + ALICE);
    EXPECT_TRUE(inOrder(linesFrom(before), wanted));

    ADObject stored = decode(valueOf(DC, key));
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ("new", stored.getString("description", ""));
    EXPECT_FALSE(stored.attributeExists("mail"));
    ASSERT_TRUE(stored.attributeExists("telephoneNumber"));
    EXPECT_EQ(0u, stored["telephoneNumber"].size());
    // The cached copy keeps what was not named; an object not cached is
    // stored whole.
    EXPECT_EQ(k.cached ? "kept" : "", stored.getString("title", ""));
    EXPECT_EQ(k.cached ? "" : "not named", stored.getString("department", ""));
    // store indexes, update does not; an object under an alternate key is
    // never indexed.
    const bool indexed = !k.updateOnly && !k.altKey;
    const std::map<std::string, std::string> entries = indexOf(INDEX);
    EXPECT_EQ(indexed ? 1u : 0u, entries.count(vorn::toLower(ALICE)));
    EXPECT_EQ(RESERVED_KEYS.size() + 1, keysOf(DC).size());
  }
}

TEST_F(ObjectCacheTest, FlushOldCollectsTheOldObjectsThenRemovesThem) {
  struct Object {
    const char* name;
    std::string guid;
    time_t age;
    bool negative;
    std::string altKey;
  };
  const Object objects[] = {
      {"old negative", G1, 7200, true, ""},
      {"new negative", G2, 600, true, ""},
      {"old plain", G3, 7200, false, ""},
      {"new plain", G4, 600, false, ""},
      {"old under an alternate key", G5, 7200, false, "cafe0000000000000000000000000001"},
  };
  struct Case {
    const char* what;
    long maxAge;
    bool negativeOnly;
    int abortAfter;  // abort answers true from this call on (0: never)
    int found;
    std::vector<const char*> removed;
  };
  const int records = static_cast<int>(RESERVED_KEYS.size()) + 5;
  const Case cases[] = {
      {"negative entries older than an hour", 3600, true, 0, 1, {"old negative"}},
      {"everything older than an hour", 3600, false, 0, 3, {"old negative", "old plain", "old under an alternate key"}},
      {"everything but the reserved records", 0, false, 0, 5,
       {"old negative", "new negative", "old plain", "new plain", "old under an alternate key"}},
      {"abort before the first record", 3600, false, 1, 0, {}},
      {"abort before the first removal", 3600, false, records + 1, 3, {}},
      {"abort after the first removal", 3600, false, records + 2, 3, {"old negative"}},
  };
  VornCache& c = cache();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(c.flush(true));
    for (const Object& o : objects) {
      ADObject object = makeObject(std::string("CN=") + o.name + ",DC=example,DC=com", o.guid, o.age);
      if (o.negative) object[VORN_NONEXIST] = "TRUE";
      if (!o.altKey.empty()) object[VORN_ALT_KEY] = o.altKey;
      c.store(object);
    }
    ASSERT_EQ(static_cast<size_t>(records), keysOf(DC).size());
    g_abortCalls = 0;
    g_abortAfter = k.abortAfter == 0 ? 1 << 30 : k.abortAfter - 1;

    EXPECT_EQ(k.found, c.flushOld(k.maxAge, k.negativeOnly, abortAfterCalls));

    const std::vector<std::string> keys = keysOf(DC);
    for (const Object& o : objects) {
      bool gone = false;
      for (const char* r : k.removed) gone = gone || std::string(r) == o.name;
      const std::string key = o.altKey.empty() ? o.guid : o.altKey;
      EXPECT_EQ(!gone, std::find(keys.begin(), keys.end(), key) != keys.end()) << o.name;
    }
    for (const std::string& reserved : RESERVED_KEYS)
      EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), reserved));
  }
}

TEST_F(ObjectCacheTest, FlushOldBoundsItsWalkByTheFileSize) {
  VornCache& c = cache(DC, new TestStore(TestStore::NEXT_WRAPS));
  for (const std::string& g : {G1, G2, G3}) {
    ADObject object = makeObject(ALICE, g, 7200);
    c.store(object);
  }
  struct stat st;
  ASSERT_EQ(0, ::stat(DC.c_str(), &st));
  const long limit = std::max<long>(10, static_cast<long>(st.st_size / 16));
  const size_t before = lines().size();

  EXPECT_EQ(0, c.flushOld(3600, false, never));
  EXPECT_TRUE(inOrder(linesFrom(before),
                      {"WARN Suspect infinite iterations caused by corrupt cache: " + std::to_string(limit + 1) +
                           ". Clearing existing cache.",
                       "DEBUG VornCache::disable cache: /var/morvex/dc.cache"}));
  EXPECT_TRUE(c.isDisabled());
  EXPECT_TRUE(vorn::gNoCacheMode.isSet());
  EXPECT_FALSE(exists(DC));
  EXPECT_EQ(0, c.flushOld(3600, false, never));  // disabled now
  EXPECT_TRUE(hasLine("TRACE VornCache::flushOld: /var/morvex/dc.cache nocache"));

  // A file that is gone while the cache is on: the status error reaches the
  // caller.
  vorn::gNoCacheMode.reset();
  VornCache& other = cache(GC);
  ASSERT_FALSE(other.isDisabled());
  ASSERT_EQ(0, ::unlink(GC.c_str()));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { other.flushOld(3600, false, never); },
                                                       "stat(/var/morvex/gc.cache) failed: No such file or directory",
                                                       ENOENT));
}

TEST_F(ObjectCacheTest, CheckWalksTheRecordsAndReplacesAFileWithAnUnreadableOne) {
  VornCache& c = cache();
  ADObject object = makeObject(ALICE, G1);
  c.store(object);
  size_t before = lines().size();
  c.check();
  EXPECT_EQ((std::vector<std::string>{"TRACE Cache load #1 " + ALICE, "TRACE Cache load #2 CN=String Dictionary,DC=$",
                                      "TRACE Cache load #3 CN=Cache Version,DC=$"}),
            linesFrom(before));

  c.getStore()->store(DBDatum(db_testing::fromHex(G2)), DBDatum(damagedValue(G2)), true);
  before = lines().size();
  c.check();
  const std::vector<std::string> logged = linesFrom(before);
  const std::string problem = "INFO Problem reading cache (";
  const std::string tail = "), deleting old cache file /var/morvex/dc.cache";
  bool reported = false;
  for (const std::string& line : logged)
    reported = reported || (line.rfind(problem, 0) == 0 && line.size() > problem.size() + tail.size() &&
                            line.compare(line.size() - tail.size(), tail.size(), tail) == 0);
  EXPECT_TRUE(reported) << log_testing::joined(logged);
  EXPECT_FALSE(c.isDisabled());
  EXPECT_EQ(RESERVED_KEYS, keysOf(DC));
}

// ---- No-cache mode ---------------------------------------------------------------

TEST_F(ObjectCacheTest, AnIoFailureSwitchesTheProcessOffAndEachCacheRebuildsAfterReset) {
  struct Case {
    const char* what;
    std::function<void(VornCache&, ADObject&)> fail;
  };
  const Case cases[] = {
      {"fetch", [](VornCache& c, ADObject& o) { c.fetch(o.guid()); }},
      {"update", [](VornCache& c, ADObject& o) { c.update(o); }},
      {"store", [](VornCache& c, ADObject& o) { c.store(o); }},
      {"flush of an object", [](VornCache& c, ADObject& o) { c.flush(o); }},
      {"check", [](VornCache& c, ADObject&) { c.check(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    m_caches.clear();
    ::unlink(DC.c_str());
    ::unlink(GC.c_str());
    VornCache& dc = cache(DC);
    VornCache& gc = cache(GC);
    ADObject alice = makeObject(ALICE, G1);
    ADObject bob = makeObject(BOB, G2);
    dc.store(alice);
    gc.store(bob);
    const size_t before = lines().size();
    const size_t switchBefore = lines("base.nocachemode").size();

    dc.getStore()->close();
    k.fail(dc, alice);
    EXPECT_TRUE(inOrder(linesFrom(before), {"DEBUG /var/morvex/dc.cache: IO exception",
                                            "DEBUG VornCache::disable cache: /var/morvex/dc.cache"}));
    EXPECT_EQ(std::vector<std::string>{DISABLING}, linesFrom(switchBefore, "base.nocachemode"));
    EXPECT_TRUE(vorn::gNoCacheMode.isSet());
    EXPECT_TRUE(dc.isDisabled());
    EXPECT_FALSE(exists(DC));
    EXPECT_TRUE(dc.fetch(alice.guid()).isNull());

    // The other cache follows at its next update; it keeps its file but
    // ignores it.
    EXPECT_FALSE(gc.isDisabled());
    EXPECT_FALSE(gc.fetch(bob.guid()).isNull());
    ADObject carol = makeObject("CN=Carol,DC=example,DC=com", G3);
    gc.update(carol);
    EXPECT_TRUE(gc.isDisabled());
    EXPECT_TRUE(hasLine("TRACE VornCache::update: /var/morvex/gc.cache nocache"));
    EXPECT_TRUE(gc.fetch(bob.guid()).isNull());
    EXPECT_EQ((std::vector<std::string>{G2, DICTIONARY_KEY, VERSION_KEY}), keysOf(GC));

    // Lifted by the configuration: the next update of each cache recreates
    // its file and then writes.
    configure("kelvard.cache.disable: false\n");
    vorn::gNoCacheMode.reset();
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
    const size_t afterReset = lines().size();
    dc.update(carol);
    gc.update(carol);
    EXPECT_TRUE(inOrder(linesFrom(afterReset),
                        {"DEBUG VornCache::recover: /var/morvex/dc.cache", "TRACE Flushing cache: /var/morvex/dc.cache",
                         "DEBUG VornCache::recover: /var/morvex/gc.cache",
                         "TRACE Flushing cache: /var/morvex/gc.cache"}));
    for (VornCache* c : {&dc, &gc}) {
      EXPECT_FALSE(c->isDisabled()) << c->path();
      EXPECT_EQ((std::vector<std::string>{G3, DICTIONARY_KEY, VERSION_KEY}), keysOf(c->path())) << c->path();
      EXPECT_EQ(0600u, fileMode(c->path()));
    }
    EXPECT_FALSE(vorn::gNoCacheMode.isSet());
  }
}

// A delete that the store cannot make is no I/O failure of the cache: the
// flush of one object leaves the record (and its index entries) where they
// are, and the cache, its index and the process stay on. The cache file is
// opened read-only under the cache (the library refuses every delete); the
// DN/SID index file is a btree cut after its root page (every delete below
// the root fails).
TEST_F(ObjectCacheTest, ADeleteTheStoreCannotMakeLeavesTheCacheOn) {
  {
    VornCache& c = cache(DC, nullptr, &helper());
    ADObject alice = makeObject(ALICE, G1);
    alice.setSID(SID_A);
    c.store(alice);
  }
  m_caches.clear();
  m_helper.reset();
  ASSERT_EQ((std::vector<std::string>{G1, DICTIONARY_KEY, VERSION_KEY}), keysOf(DC));
  ASSERT_EQ(2u, indexOf(INDEX).size());
  {
    vorn::DBStore index;
    index.open(INDEX, 1, 0600);
    for (int i = 0; i < 400; ++i)
      index.store(DBDatum("cn=filler" + std::to_string(i) + ",dc=example,dc=com"), DBDatum(guidOf(G5).data(), 16),
                  true);
    index.close();
  }
  struct stat st;
  ASSERT_EQ(0, ::stat(INDEX.c_str(), &st));
  ASSERT_GT(st.st_size, 3 * 4096);  // leaves beyond the root page
  ASSERT_EQ(0, ::truncate(INDEX.c_str(), 2 * 4096));

  TestStore* store = new TestStore();
  store->open(DC, 0, 0600);  // read-only: the cache's own open finds it open
  m_caches.emplace_back(new VornCache(store, DC, &helper()));
  VornCache& c = *m_caches.back();
  c.open(DC, VornCache::OpenOrCreate);
  ASSERT_FALSE(c.isDisabled());
  ADObject cached = c.fetch(guidOf(G1));
  ASSERT_FALSE(cached.isNull());
  const size_t before = lines().size();
  const size_t indexBefore = lines("base.guidindex").size();
  const size_t switchBefore = lines("base.nocachemode").size();

  c.flush(cached);
  EXPECT_EQ(1, store->removes.load());  // the delete reached the store, which refused it
  EXPECT_FALSE(c.isDisabled());
  EXPECT_FALSE(helper().entries().isDisabled());
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());
  EXPECT_TRUE(linesFrom(switchBefore, "base.nocachemode").empty());
  for (const std::string& line : linesFrom(before)) EXPECT_EQ(std::string::npos, line.find("IO exception")) << line;
  for (const std::string& line : linesFrom(indexBefore, "base.guidindex"))
    EXPECT_EQ(std::string::npos, line.find("IO exception")) << line;
  // The files stay, and the record is still served.
  EXPECT_TRUE(exists(DC));
  EXPECT_TRUE(exists(INDEX));
  EXPECT_FALSE(c.fetch(guidOf(G1)).isNull());
  EXPECT_EQ((std::vector<std::string>{G1, DICTIONARY_KEY, VERSION_KEY}), keysOf(DC));
}

TEST_F(ObjectCacheTest, FlushWithoutForceWaitsForTheUserHelperToFinishFilling) {
  env_testing::TestEnv env;
  user_directory_testing::FakeUserDirectory users(env);
  VornCache& c = cache(DC, nullptr, &helper());
  ADObject alice = makeObject(ALICE, G1);
  c.store(alice);
  const std::vector<std::string> keys = keysOf(DC);
  const std::map<std::string, std::string> index = indexOf(INDEX);
  ASSERT_EQ(3u, keys.size());
  ASSERT_EQ(1u, index.size());

  users.setPopulating();
  size_t before = lines().size();
  EXPECT_FALSE(c.flush(false));
  EXPECT_EQ(std::vector<std::string>{"TRACE Flushing cache: /var/morvex/dc.cache"}, linesFrom(before));
  EXPECT_EQ(keys, keysOf(DC));
  EXPECT_EQ(index, indexOf(INDEX));
  EXPECT_FALSE(c.isDisabled());

  EXPECT_TRUE(c.flush(true));
  EXPECT_EQ(RESERVED_KEYS, keysOf(DC));
  EXPECT_TRUE(indexOf(INDEX).empty());

  users.setIndexComplete();
  c.store(alice);
  EXPECT_TRUE(c.flush(false));
  EXPECT_EQ(RESERVED_KEYS, keysOf(DC));
}

// ---- The DN and SID index through the cache ---------------------------------

TEST_F(ObjectCacheTest, StoreIndexesByDnAndSidAndFlushesRemoveTheEntries) {
  VornCache& c = cache(DC, nullptr, &helper());
  struct Case {
    const char* what;
    std::string dn, guid, sid;
    std::vector<std::string> history;
    std::string altKey;
    std::vector<std::string> keys;  // the index keys it gets
  };
  const std::string negativeDn = "CN=OLVANTI NEGATIVE RESPONSE,CN=Bob,DC=example,DC=com";
  const Case cases[] = {
      {"user", ALICE, G1, SID_A, {HISTORY_1, HISTORY_2}, "",
       {vorn::toLower(ALICE), sidKey(SID_A), sidKey(HISTORY_1), sidKey(HISTORY_2)}},
      {"negative entry", negativeDn, G2, SID_B, {}, "", {sidKey(SID_B)}},
      {"alternate key", "CN=Carol,DC=example,DC=com", G3, "S-1-5-21-1111-2222-3333-1003", {}, G4, {}},
  };
  // The SID key in full: "<sid=" and the SID bytes in hex, lower case.
  ASSERT_EQ("<sid=01050000000000051500000057040000ae080000050d0000e9030000>", sidKey(SID_A));

  std::map<std::string, std::string> expected;
  std::vector<ADObject> stored;
  for (const Case& k : cases) {
    ADObject object = makeObject(k.dn, k.guid);
    object.setSID(k.sid);
    for (const std::string& h : k.history) object[AD_SID_HISTORY].addVal(h, true, false);
    if (!k.altKey.empty()) object[VORN_ALT_KEY] = k.altKey;
    const size_t before = lines().size();
    c.store(object);
    EXPECT_TRUE(inOrder(linesFrom(before), {"DEBUG Cache store " + object.toString() + " : update indexes Yes"}))
        << k.what;
    EXPECT_TRUE(object.isIndexed()) << k.what;
    // The header bit of the stored bytes.
    EXPECT_EQ(1u, word(valueOf(DC, k.altKey.empty() ? k.guid : k.altKey), 28)) << k.what;
    for (const std::string& key : k.keys) expected[key] = k.guid;
    stored.push_back(object);
  }
  EXPECT_EQ(expected, indexOf(INDEX));

  // A copy read back is indexed already: nothing is written to the index.
  ADObject again = c.fetch(guidOf(G1));
  ASSERT_TRUE(again.isIndexed());
  size_t before = lines().size();
  c.store(again);
  EXPECT_TRUE(inOrder(linesFrom(before), {"DEBUG Cache store " + again.toString() + " : update indexes No"}));
  EXPECT_EQ(expected, indexOf(INDEX));

  // flush of an object removes its record and its entries; an object under
  // an alternate key leaves the index alone.
  // Entries another object wrote under the keys of the object kept under
  // an alternate key stay.
  for (const std::string& key : {vorn::toLower(cases[2].dn), sidKey(cases[2].sid)}) {
    helper().entries().put(key, guidOf(G5));
    expected[key] = G5;
  }
  c.flush(stored[2]);
  EXPECT_EQ(expected, indexOf(INDEX));
  EXPECT_EQ(4u, keysOf(DC).size());
  c.flush(stored[0]);
  for (const std::string& key : cases[0].keys) expected.erase(key);
  EXPECT_EQ(expected, indexOf(INDEX));
  c.flush(guidOf(G2));  // by GUID: fetched, then flushed
  expected.erase(sidKey(SID_B));
  EXPECT_EQ(expected, indexOf(INDEX));
  EXPECT_EQ(RESERVED_KEYS, keysOf(DC));

  // A whole flush empties the index.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(c.flush(true));
  EXPECT_TRUE(indexOf(INDEX).empty());
  EXPECT_EQ(RESERVED_KEYS, keysOf(DC));
}

// ---- Locks -----------------------------------------------------------------------

TEST_F(ObjectCacheTest, ConcurrentStoresFlushesAndModeSwitchesKeepTheLockOrder) {
  // Few log lines: the workers are to meet in the locks, not in the log.
  // TRACE on the cache's logger all the same, so that check reads the
  // records.
  log_testing::loadConfig(log_testing::fileConfig("log: INFO\nlog.base.cache: TRACE\n"));
  ConfigureDestination(true);
  VornCache& dc = cache(DC, nullptr, &helper());
  VornCache& gc = cache(GC);
  const std::vector<std::string> pool = {G1, G2, G3, G4, G5};
  const std::string DAMAGED = "deadbeef000000000000000000000000";  // no other worker writes it
  std::mutex modeSwitch;  // held by whoever switches the no-cache mode

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  auto running = [deadline] { return std::chrono::steady_clock::now() < deadline; };
  std::atomic<int> done{0}, operations{0};
  const int workers = 6;
  vorn_test::Gate allDone(std::chrono::seconds(20));
  auto worker = [&](std::function<void(int)> step) {
    return [&, step] {
      for (int i = 0; running(); ++i) {
        step(i);
        ++operations;
      }
      if (++done == workers) allDone.open();
    };
  };
  auto objectAt = [&](int i) {
    ADObject o = makeObject("CN=User " + std::to_string(i % 5) + ",DC=example,DC=com", pool[i % 5]);
    o.setSID("S-1-5-21-1111-2222-3333-" + std::to_string(2000 + i % 5));
    o["description"] = std::to_string(i);
    return o;
  };
  {
    std::vector<std::unique_ptr<log_testing::Runner>> runners;
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      ADObject o = objectAt(i);
      (i % 2 ? dc : gc).store(o);
    })));
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      ADObject o = objectAt(i + 1);
      (i % 2 ? dc : gc).storeUpdateAttrs(o, {"description", "mail"}, i % 3 == 0);
    })));
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      VornCache& c = i % 2 ? dc : gc;
      ADObject got = c.fetch(guidOf(pool[i % 5]));
      if (!got.isNull()) c.flush(got);
      c.flush(guidOf(pool[(i + 2) % 5]));
    })));
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      VornCache& c = i % 20 < 10 ? dc : gc;
      if (i % 10 == 0) c.flush(true);
      if (i % 10 == 5) c.flushOld(0, false, never);
      if (i % 10 == 3 || i % 10 == 7) {
        // open and check start whole-cache flushes themselves, on another
        // dictionary and on an unreadable record: plant one while the
        // process stays out of no-cache mode.
        std::lock_guard<std::mutex> still(modeSwitch);
        vorn::gNoCacheMode.reset();
        ADObject o = objectAt(i);
        c.update(o);  // recreates the file when the cache is off
        if (i % 10 == 3) {
          c.getStore()->store(DBDatum(db_testing::fromHex(VERSION_KEY)), DBDatum(versionRecord("135206")), true);
          c.open(c.path(), VornCache::OpenOrCreate);
        } else {
          c.getStore()->store(DBDatum(db_testing::fromHex(DAMAGED)), DBDatum(damagedValue(DAMAGED)), true);
          c.check();
        }
      }
      ::usleep(1000);
    })));
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      // The process leaves and re-enters no-cache mode: the next update of
      // each cache then recreates its file through recover.
      {
        std::lock_guard<std::mutex> still(modeSwitch);
        if (i % 2 == 0)
          vorn::gNoCacheMode.set();
        else
          vorn::gNoCacheMode.reset();
      }
      ::usleep(3000);
    })));
    runners.emplace_back(new log_testing::Runner(worker([&](int i) {
      ADObject o = objectAt(i + 3);
      (i % 2 ? gc : dc).update(o);
    })));
    if (!allDone.wait()) {
      ADD_FAILURE() << "the workers did not finish: a lock cycle";
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  EXPECT_GT(operations.load(), 100);
  // Each of the flushes that start under the store mutex ran: open's (an
  // old dictionary), check's (an unreadable record) and recover's (the
  // process left no-cache mode).
  size_t oldDictionary = 0, unreadable = 0, recovered = 0;
  for (const std::string& line : lines()) {
    if (line == "INFO Flushing old object cache from previous version") ++oldDictionary;
    if (line.rfind("INFO Problem reading cache (", 0) == 0) ++unreadable;
    if (line.rfind("DEBUG VornCache::recover: ", 0) == 0) ++recovered;
  }
  EXPECT_GT(oldDictionary, 0u);
  EXPECT_GT(unreadable, 0u);
  EXPECT_GT(recovered, 0u);

  // Both caches work afterwards.
  vorn::gNoCacheMode.reset();
  ASSERT_FALSE(vorn::gNoCacheMode.isSet());
  for (VornCache* c : {&dc, &gc}) {
    ADObject o = makeObject(ALICE, G1);
    c->update(o);
    ASSERT_FALSE(c->isDisabled()) << c->path();
    EXPECT_FALSE(c->fetch(guidOf(G1)).isNull()) << c->path();
    const std::vector<std::string> keys = keysOf(c->path());
    for (const std::string& reserved : RESERVED_KEYS)
      EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), reserved)) << c->path();
  }
}

}  // namespace
