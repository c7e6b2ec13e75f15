// The GUID index over real Berkeley DB files in a private
// /var/morvex, read back with the real db5.3_dump and written by the real
// db5.3_load where a test needs a file the index would never write; with a
// configuration file in a private /etc/morvex and the log in a private
// /var/log. Covers the records on disk (one per name, case-sensitive keys,
// 16-byte values, mode 0600), the walk in byte-wise key order, a foreign
// file replaced at construction, the index given up on an unusable
// directory and re-created after no-cache mode is lifted, and values of
// the wrong length.
#include "juvo/base/include/guidindex.h"

#include <string>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/error_util.h"
#include "support/db_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

using vorn::Guid;
using vorn::GuidIndex;

namespace {

const std::string FILE_PATH = "/var/morvex/uname.idx";
const std::string WARN_LINE = "WARN Disabling the agent directory cache";

Guid guidOf(const std::string& hex) {
  unsigned char bytes[16];
  vorn::guidFromString(hex, bytes);
  return Guid(bytes);
}

const Guid G1 = guidOf("a2cfcf4ca78f064db096a0e9a41ddca5");
const Guid G2 = guidOf("0badc0de00000000000000000000beef");
const Guid G3 = guidOf("ffeeddccbbaa99887766554433221100");

class GuidIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
    vorn::gNoCacheMode.reset();  // "kelvard.cache.disable" absent: the cache is on
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
  }

  // The no-cache switch is process-wide: leave it enabled.
  void TearDown() override {
    if (!vorn_test::havePrivateMounts()) return;
    ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr);
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
    vorn::gNoCacheMode.reset();
  }

  static std::vector<std::string> lines(const char* logger) { return log_testing::loggerLines(logger); }
  static bool hasLine(const char* logger, const std::string& line) {
    return log_testing::contains(lines(logger), line);
  }

  vorn_test::Mounts m_mounts;
};

// ---- Records on disk ------------------------------------------------------------

TEST_F(GuidIndexTest, OneRecordPerNameWithCaseSensitiveKeysInARealBtreeFile) {
  {
    GuidIndex index("uname");
    EXPECT_EQ(FILE_PATH, index.path());
    EXPECT_FALSE(index.isDisabled());
    index.put("Alice", G1);
    index.put("alice", G2);
    index.put("Alice", G3);  // replaces G1: still one record for "Alice"

    struct Case {
      const char* name;
      Guid guid;
    };
    const Case cases[] = {{"Alice", G3}, {"alice", G2}, {"ALICE", GuidIndex::NullGuid},
                          {"Alic", GuidIndex::NullGuid}, {"", GuidIndex::NullGuid}};
    for (const Case& c : cases) EXPECT_EQ(c.guid.toString(), index.get(c.name).toString()) << c.name;
    EXPECT_EQ(2u, index.size());

    struct stat st;
    ASSERT_EQ(0, ::stat(FILE_PATH.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // Keys as given (no terminating zero), byte-wise order ("A" < "a"),
    // values the 16 raw GUID bytes.
    const db_testing::Records expected = {{"416c696365", G3.toString()}, {"616c696365", G2.toString()}};
    EXPECT_EQ(expected, db_testing::hexRecords(FILE_PATH));
    for (const auto& r : db_testing::hexRecords(FILE_PATH)) EXPECT_EQ(32u, r.second.size());

    index.erase("Alice");
    index.erase("nobody");  // absent: nothing
    EXPECT_EQ(GuidIndex::NullGuid.toString(), index.get("Alice").toString());
    EXPECT_EQ(1u, index.size());
  }
  // The file survives the index: a new one reads it back.
  GuidIndex again("uname");
  EXPECT_FALSE(again.isDisabled());
  EXPECT_EQ(G2.toString(), again.get("alice").toString());
  EXPECT_EQ(1u, again.size());
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());
  // clear starts an empty file.
  again.clear();
  EXPECT_EQ(0u, again.size());
  EXPECT_TRUE(db_testing::hexRecords(FILE_PATH).empty());
  EXPECT_FALSE(hasLine("base.nocachemode", WARN_LINE));
}

// ---- The walk -------------------------------------------------------------------

TEST_F(GuidIndexTest, WalkGoesInByteWiseKeyOrderToTheEndFlag) {
  GuidIndex index("uname");
  std::string key = "untouched";
  bool end = false;
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.getFirst(key, end).toString());
  EXPECT_TRUE(end);  // empty index

  index.put("20", G1);
  index.put("1000", G2);
  index.put("500", G3);
  struct Step {
    const char* key;
    Guid guid;
  };
  const Step walk[] = {{"1000", G2}, {"20", G1}, {"500", G3}};
  Guid g = index.getFirst(key, end);
  for (const Step& s : walk) {
    ASSERT_FALSE(end) << s.key;
    EXPECT_EQ(s.key, key);
    EXPECT_EQ(s.guid.toString(), g.toString()) << s.key;
    std::string next;
    g = index.getNext(key, next, end);
    key = next;
  }
  EXPECT_TRUE(end);
  EXPECT_EQ(GuidIndex::NullGuid.toString(), g.toString());

  // A previous key that is gone: the walk goes on at the next greater key.
  index.erase("20");
  std::string next;
  EXPECT_EQ(G3.toString(), index.getNext("20", next, end).toString());
  EXPECT_FALSE(end);
  EXPECT_EQ("500", next);

  // begin walks the same records.
  std::vector<std::string> keys;
  for (boost::shared_ptr<vorn::DBIterator> it = index.begin(); it->hasItem(); it->next())
    keys.push_back(it->key().str());
  EXPECT_EQ((std::vector<std::string>{"1000", "500"}), keys);
}

// ---- Files the index would never write ------------------------------------------

TEST_F(GuidIndexTest, ATextFileIsReplacedByAnEmptyIndexWithoutNoCacheMode) {
  vorn_test::writeFile(FILE_PATH, "alice 0badc0de00000000000000000000beef\nnot a btree file\n", 0644);
  GuidIndex index("uname");
  EXPECT_FALSE(index.isDisabled());
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());
  EXPECT_EQ(0u, index.size());
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.get("alice").toString());
  EXPECT_TRUE(db_testing::hexRecords(FILE_PATH).empty());  // a real, empty btree file now
  index.put("alice", G1);
  EXPECT_EQ(G1.toString(), index.get("alice").toString());
  EXPECT_EQ((db_testing::Records{{"616c696365", G1.toString()}}), db_testing::hexRecords(FILE_PATH));
  EXPECT_FALSE(hasLine("base.nocachemode", WARN_LINE));
}

TEST_F(GuidIndexTest, AValueOfTheWrongLengthNeverReadsPastItsEnd) {
  // Written by the real db5.3_load: values of 2, 0, 16 and 20 bytes.
  vorn_test::writeFile("/var/morvex/load.txt",
                       "VERSION=3\nformat=bytevalue\ntype=btree\nHEADER=END\n"
                       " 616c696365\n 0102\n"                                          // "alice": 2 bytes
                       " 626f62\n \n"                                                  // "bob": empty
                       " 6361726f6c\n " + G2.toString() + "\n"                         // "carol": 16 bytes
                       " 64617665\n " + G3.toString() + "0a0b0c0d\n"                   // "dave": 20 bytes
                       "DATA=END\n");
  ASSERT_EQ(0, vorn_test::runCommand("db5.3_load -f /var/morvex/load.txt " + FILE_PATH));
  ASSERT_EQ(4u, db_testing::hexRecords(FILE_PATH).size());

  GuidIndex index("uname");
  ASSERT_FALSE(index.isDisabled());
  struct Case {
    const char* name;
    Guid guid;
    const char* debugLine;  // the line of a value that is no GUID, or null
  };
  const Case cases[] = {
      {"alice", GuidIndex::NullGuid, "DEBUG GuidIndex::get: /var/morvex/uname.idx alice: value of 2 bytes is no GUID"},
      {"bob", GuidIndex::NullGuid, "DEBUG GuidIndex::get: /var/morvex/uname.idx bob: value of 0 bytes is no GUID"},
      {"carol", G2, nullptr},
      {"dave", G3, nullptr},  // the first 16 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.guid.toString(), index.get(c.name).toString()) << c.name;
    if (c.debugLine != nullptr) {
      EXPECT_TRUE(hasLine("base.guidindex", c.debugLine)) << c.debugLine;
    }
  }
  // The walk gives the same answers; the index stays enabled.
  std::string key;
  bool end = false;
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.getFirst(key, end).toString());
  EXPECT_EQ("alice", key);
  EXPECT_EQ(4u, index.size());
  EXPECT_FALSE(index.isDisabled());
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());
}

// ---- Giving up and coming back ----------------------------------------------------

TEST_F(GuidIndexTest, AReadOnlyDirectoryDisablesTheIndexUntilNoCacheModeIsLifted) {
  {
    GuidIndex earlier("uname");
    earlier.put("old", G1);
  }
  ASSERT_EQ(1u, db_testing::hexRecords(FILE_PATH).size());
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));

  GuidIndex index("uname");
  EXPECT_TRUE(index.isDisabled());
  EXPECT_TRUE(vorn::gNoCacheMode.isSet());
  EXPECT_TRUE(hasLine("base.nocachemode", WARN_LINE));
  EXPECT_TRUE(hasLine("base.guidindex", "DEBUG /var/morvex/uname.idx: IO exception, Cannot open database"));
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.get("old").toString());
  EXPECT_EQ(0u, index.size());
  index.put("new", G2);  // still in no-cache mode: dropped
  EXPECT_TRUE(hasLine("base.guidindex", "TRACE GuidIndex::put: /var/morvex/uname.idx nocache"));
  EXPECT_TRUE(index.isDisabled());
  // No file is open: the walk reports the closed store.
  std::string key;
  bool end = false;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { index.getFirst(key, end); },
                                                       "database is closed.  Probably due to shutdown signal.", -1));

  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr));
  const size_t before = lines("base.nocachemode").size();
  vorn::gNoCacheMode.reset();  // "kelvard.cache.disable" absent
  EXPECT_FALSE(vorn::gNoCacheMode.isSet());
  const std::vector<std::string> now = lines("base.nocachemode");
  EXPECT_EQ(std::vector<std::string>{"INFO Enabling the agent directory cache"},
            std::vector<std::string>(now.begin() + static_cast<long>(before), now.end()));
  EXPECT_TRUE(index.isDisabled());  // nothing but a put leaves the disabled state
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.get("old").toString());

  index.put("alice", G3);  // re-creates the file empty, then stores
  EXPECT_FALSE(index.isDisabled());
  EXPECT_TRUE(hasLine("base.guidindex", "DEBUG GuidIndex::recover: /var/morvex/uname.idx"));
  EXPECT_EQ(G3.toString(), index.get("alice").toString());
  EXPECT_EQ(GuidIndex::NullGuid.toString(), index.get("old").toString());
  EXPECT_EQ(1u, index.size());
  EXPECT_EQ((db_testing::Records{{"616c696365", G3.toString()}}), db_testing::hexRecords(FILE_PATH));
}

TEST_F(GuidIndexTest, AnIndexBuiltInNoCacheModeTouchesNoFile) {
  struct Case {
    const char* name;
    bool configured;  // disabled by "kelvard.cache.disable" rather than by set
  };
  const Case cases[] = {{"uid", false}, {"gname", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/var/morvex/") + c.name + ".idx";
    if (c.configured) {
      log_testing::loadConfig(log_testing::fileConfig("log: TRACE\nkelvard.cache.disable: Yes\n"));
      vorn::gNoCacheMode.reset();
    } else {
      vorn::gNoCacheMode.set();
    }
    ASSERT_TRUE(vorn::gNoCacheMode.isSet());
    GuidIndex index(c.name);
    EXPECT_TRUE(index.isDisabled());
    EXPECT_NE(0, ::access(path.c_str(), F_OK));
    EXPECT_TRUE(hasLine("base.guidindex", "DEBUG cache disabled, not creating guid index"));
    index.put("x", G1);
    EXPECT_NE(0, ::access(path.c_str(), F_OK));

    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
    vorn::gNoCacheMode.reset();
    index.put("x", G1);
    EXPECT_FALSE(index.isDisabled());
    EXPECT_EQ(G1.toString(), index.get("x").toString());
    EXPECT_EQ((db_testing::Records{{"78", G1.toString()}}), db_testing::hexRecords(path));
  }
}

}  // namespace
