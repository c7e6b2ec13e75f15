// Role cache fixtures written by the sqlite3 command-line program from a
// schema typed out here (not the code's own), inside a private /var/morvex,
// /etc/morvex and /var/log with a private /etc/group.
#ifndef TESTS_SUPPORT_QZ_CACHE_TESTING_H_
#define TESTS_SUPPORT_QZ_CACHE_TESTING_H_

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/log_testing.h"
#include "support/env_testing.h"
#include "tests/support/qz_cache_schema.h"
#include "tests/support/testenv.h"

namespace qz_cache_testing {

const char* const LIVE_CACHE = "/var/morvex/qz.cache";

// Runs sql through the sqlite3 program on path; its exit status.
inline int sqliteCli(const std::string& path, const std::string& sql) {
  const std::string command = "sqlite3 -bail '" + path + "' > /dev/null";
  FILE* in = ::popen(command.c_str(), "w");
  if (in == nullptr) return -1;
  ::fputs(sql.c_str(), in);
  return ::pclose(in);
}

// A new cache file at path: the schema, then rows (SQL statements).
inline ::testing::AssertionResult writeCache(const std::string& path, const std::string& rows) {
  ::unlink(path.c_str());
  const int status = sqliteCli(path, std::string(SCHEMA) + rows);
  if (status != 0) return ::testing::AssertionFailure() << "sqlite3 exit status " << status << " for " << rows;
  return ::testing::AssertionSuccess();
}

// The week-hour map with every bit clear but bit `bit` of byte `byte`, as
// an SQL blob literal; with invert every bit set but that one.
inline std::string timeboxLiteral(int byte, int bit, bool invert) {
  std::string hex = "x'";
  char digits[3];
  for (int i = 0; i < 21; ++i) {
    unsigned value = i == byte ? (1U << bit) : 0U;
    if (invert) value = ~value & 0xFFU;
    ::snprintf(digits, sizeof digits, "%02x", value);
    hex += digits;
  }
  return hex + "'";
}

// The byte and bit that govern time t in the map (local time).
inline void governingBit(time_t t, int& byte, int& bit) {
  struct tm local;
  ::localtime_r(&t, &local);
  byte = (3 * local.tm_wday + local.tm_hour / 8 + 1) % 21;
  bit = local.tm_hour % 8;
}

// The fixed paths every role cache test touches, private to the test, with
// an /etc/group of the test's own and the local time in UTC.
class QzCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile(m_dir.file("group"), "root:x:0:\nstaff:x:100:bob\n");
    ASSERT_TRUE(m_mounts.bind(m_dir.file("group"), "/etc/group", &err)) << err;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n"));
  }

  // The modification time of /etc/group, which a cache records as its
  // "groupstamp".
  static time_t groupStamp() {
    struct stat st;
    return ::stat("/etc/group", &st) == 0 ? st.st_mtime : 0;
  }
  // Moves /etc/group's modification time away from the recorded one.
  static void touchGroupFile(time_t when) {
    struct utimbuf times = {when, when};
    ::utime("/etc/group", &times);
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

}  // namespace qz_cache_testing

#endif  // TESTS_SUPPORT_QZ_CACHE_TESTING_H_
