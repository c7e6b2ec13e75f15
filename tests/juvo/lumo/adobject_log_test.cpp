// What the object model writes to the log: the debug lines of name lookups,
// the DN constructor, copies and failed time conversions, and the FATAL line of
// ADObjAssert with its dump file, in which secret attributes show no value.
#include "juvo/lumo/adobject.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "juvo/lumo/names.h"
#include "support/testenv.h"

using log_testing::joined;
using log_testing::loadConfig;
using log_testing::logBodies;
using vorn::ADObject;

namespace {

const char* const DUMP_FILE = "/var/morvex/adobject.txt";

// The log body of a line from the logger "lumo.adobject".
std::string line(const char* level, const std::string& text) { return std::string(level) + " lumo.adobject " + text; }

class ADObjectLog : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    loadConfig(log_testing::fileConfig("log.lumo.adobject: DEBUG\n"));
  }
};

TEST_F(ADObjectLog, DebugLines) {
  ADObject o("CN=x,DC=y");
  (void)o["notInTheDictionary"];
  (void)o["CN"];
  o["whenCreated"] = "not a time";
  EXPECT_EQ(5, o.getTime("whenCreated", 5));
  const char* names[] = {"absent", nullptr};
  o.copy(names);
  const std::vector<std::string> bodies = logBodies();
  const std::vector<std::string> expected = {
      line("DEBUG", "new object: CN=x,DC=y"),
      line("DEBUG", "key not in dictionary: notInTheDictionary"),
      line("DEBUG",
           "Failed to convert attribute whenCreated to time. Error: ADAttribute 'whenCreated' is not a UTC time, "
           "time value is not a time "),
      line("DEBUG", "new object: CN=x,DC=y"),
      line("DEBUG", "copy attribute absent not found"),
  };
  std::vector<std::string> ours;
  for (const std::string& b : bodies) {
    if (b.find(" lumo.adobject ") != std::string::npos) ours.push_back(b);
  }
  EXPECT_EQ(joined(expected), joined(ours));
}

// With the function names shown, the dictionary miss is the lookup's own line.
TEST_F(ADObjectLog, DictionaryMissIsLoggedUnderTheLookup) {
  loadConfig(log_testing::fileConfig("log.lumo.adobject: DEBUG\nlogger.showmore: 4\n"));
  ADObject o;
  (void)o["notInTheDictionary"];
  std::vector<std::string> ours;
  for (const std::string& b : logBodies())
    if (b.find(" lumo.adobject ") != std::string::npos) ours.push_back(b);
  EXPECT_EQ(joined({line("DEBUG", "\"operator[]()\" key not in dictionary: notInTheDictionary")}), joined(ours));
}

TEST_F(ADObjectLog, AssertWithATrueConditionDoesNothing) {
  vorn_test::writeFile(DUMP_FILE, "old\n");
  ADObject o("CN=x");
  vorn::ADObjAssert(o, true, "x != 0", "helper.cpp", 12);
  EXPECT_EQ("old\n", vorn_test::readFile(DUMP_FILE));
  for (const std::string& b : logBodies()) EXPECT_EQ(std::string::npos, b.find("ADObjAssert")) << b;
}

TEST_F(ADObjectLog, AssertLogsTheDumpJoinedAndCensorsSecrets) {
  vorn_test::writeFile(DUMP_FILE, "an older and much longer dump that must go away\n");
  ADObject o("<GUID=00112233445566778899aabbccddeeff>;CN=u,DC=x");
  o.setAcquired(0);
  o["_passwordHash"] = "hash-secret";
  o["_passwordSalt"] = "salt-secret";
  o["_userServiceTicket"] = "ticket-secret";
  o["_userPassword"] = "password-secret";
  o["unixUserPassword"] = "unix-secret";
  o["msSFU30Password"] = "sfu-secret";
  o["cn"] = "u";
  vorn::ADObjAssert(o, false, "obj.isValid()", "objecthelper.cpp", 321);

  time_t t = 0;
  char when[64];
  ctime_r(&t, when);
  std::string acquired(when);
  acquired.erase(acquired.size() - 1);
  const std::string dump = "ADObject: <GUID=00112233445566778899aabbccddeeff>\nAcquired: " + acquired +
                           "\nIsIndexed: No\nDeserialized data:\n_dn(d):CN=u,DC=x\n_passwordHash(d):<censored>\n"
                           "_passwordSalt(d):<censored>\n_userPassword(d):<censored>\n"
                           "_userServiceTicket(d):<censored>\ncn(d):u\nmsSFU30Password(d):<censored>\n"
                           "unixUserPassword(d):<censored>\n";
  EXPECT_EQ(dump, vorn_test::readFile(DUMP_FILE));

  std::string joinedDump;
  size_t start = 0;
  for (size_t nl; (nl = dump.find('\n', start)) != std::string::npos; start = nl + 1) {
    joinedDump += dump.substr(start, nl - start) + "; ";
  }
  const std::string expected =
      line("FATAL", "ADObjAssert: objecthelper.cpp:321 assertion obj.isValid() failed, obj = " + joinedDump);
  const std::vector<std::string> bodies = logBodies();
  EXPECT_TRUE(log_testing::contains(bodies, expected)) << expected << "\n" << joined(bodies);
  const std::string all = joined(bodies) + vorn_test::readFile(DUMP_FILE);
  for (const char* secret : {"hash-secret", "salt-secret", "ticket-secret", "password-secret", "unix-secret", "sfu-secret"}) {
    EXPECT_EQ(std::string::npos, all.find(secret)) << secret;
  }
}

TEST_F(ADObjectLog, SecretsStillSerialisedAreCensoredToo) {
  vorn_test::writeFile(DUMP_FILE, "");
  ADObject source;
  source.setAcquired(0);
  source["_passwordHash"] = "packed-hash";
  source["_AltPasswordHash"] = "packed-alt";
  source["cn"] = "packed";
  vorn::ADSerializer* s = source.getSerialized();
  char* bytes = static_cast<char*>(std::malloc(s->len()));
  std::memcpy(bytes, s->get(), s->len());
  ADObject o(s->len(), bytes, true, nullptr);
  vorn::ADObjAssert(o, false, "c", "f.cpp", 1);
  const std::string file = vorn_test::readFile(DUMP_FILE);
  EXPECT_NE(std::string::npos, file.find("  _passwordHash(s):<censored>\n")) << file;
  EXPECT_NE(std::string::npos, file.find("  _AltPasswordHash(s):<censored>\n")) << file;
  EXPECT_NE(std::string::npos, file.find("  cn(s):packed\n")) << file;
  const std::string all = joined(logBodies()) + file;
  EXPECT_EQ(std::string::npos, all.find("packed-hash"));
  EXPECT_EQ(std::string::npos, all.find("packed-alt"));
  // The ordinary dump is not censored.
  std::ostringstream plain;
  o.dump(plain);
  EXPECT_NE(std::string::npos, plain.str().find("packed-hash"));
}

TEST_F(ADObjectLog, AssertWithoutTheDumpFileLogsAnEmptyDump) {
  ADObject o("CN=x");
  vorn::ADObjAssert(o, false, "false", "g.cpp", 7);
  EXPECT_FALSE(vorn_test::readFile(DUMP_FILE).size() > 0);
  const std::vector<std::string> bodies = logBodies();
  EXPECT_TRUE(log_testing::contains(bodies, line("FATAL", "ADObjAssert: g.cpp:7 assertion false failed, obj = ")))
      << joined(bodies);
}

TEST_F(ADObjectLog, AssertOnDamagedBytesKeepsWhatWasDumped) {
  vorn_test::writeFile(DUMP_FILE, "");
  // A header with one record, cn, whose one value claims 100 bytes.
  std::string bytes(36, '\0');
  bytes[32] = 1;
  bytes += std::string("\x28\x00\x00\x00", 4);  // offset 40
  bytes += std::string("\x93\x01\x00\x80", 4);  // name: index 403
  bytes += std::string("\x01\x00\x00\x00", 4);  // one value
  bytes += std::string("\x64\x00\x00\x00", 4);  // of 100 bytes
  char* p = static_cast<char*>(std::malloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  ADObject o(bytes.size(), p, true, nullptr);
  vorn::ADObjAssert(o, false, "damaged", "h.cpp", 9);
  const std::string file = vorn_test::readFile(DUMP_FILE);
  EXPECT_EQ(0u, file.find("ADObject: <GUID=00000000000000000000000000000000>\n")) << file;
  EXPECT_NE(std::string::npos, file.find("Serialized Data\n")) << file;
  bool found = false;
  for (const std::string& b : logBodies()) found = found || b.find("ADObjAssert: h.cpp:9 assertion damaged failed") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
