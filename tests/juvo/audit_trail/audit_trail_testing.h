// Helpers of the audit-trail tests: private /etc/morvex, /var/log,
// /var/morvex and /tmp, a writable overlay over /usr/share so that the
// collector's client library can be put at its fixed path, the stand-in of
// that library, the lines it records, and event parameter lists.
#ifndef TESTS_JUVO_AUDIT_TRAIL_AUDIT_TRAIL_TESTING_H_
#define TESTS_JUVO_AUDIT_TRAIL_AUDIT_TRAIL_TESTING_H_

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "juvo/audit_trail/audit_trail_internal.h"
#include "support/testenv.h"

#ifndef ATAPI_STANDIN_LIB
#error "the stand-in client library is not known to this test (tests/standins/CMakeLists.txt)"
#endif

namespace audit_testing {

using log_testing::joined;

const char* const PQ_LIB_DIR = "/usr/share/morvex/lib64";
const char* const PQ_LIB_PATH = "/usr/share/morvex/lib64/libatpq.so";
const char* const RECORD = "/tmp/atapi-record";

// The configuration that writes every line, audit-trail DEBUG lines
// included, to the test log file at once.
inline std::string config(const std::string& extra = "") {
  return log_testing::fileConfig("log.audittrail: DEBUG\n" + extra);
}

inline void loadConfig(const std::string& extra = "") { log_testing::loadConfig(config(extra)); }

// Puts the library file at the collector library's path.
inline void installLibrary(const std::string& built = ATAPI_STANDIN_LIB) {
  ASSERT_EQ(0, vorn_test::runCommand("cp '" + built + "' " + PQ_LIB_PATH + " && chmod 0755 " + PQ_LIB_PATH));
}

inline void removeLibrary() { ::unlink(PQ_LIB_PATH); }

// The lines the stand-in recorded.
inline std::vector<std::string> recorded() { return log_testing::fileLines(RECORD); }

// The recorded lines that begin with prefix.
inline std::vector<std::string> recorded(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : recorded())
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// The log bodies that begin with prefix.
inline std::vector<std::string> logged(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : log_testing::logBodies())
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// The audit lines written ("INFO  AUDIT_TRAIL|...", without the level column).
inline std::vector<std::string> auditLines() {
  std::vector<std::string> found;
  for (const std::string& line : logged("INFO  AUDIT_TRAIL|")) found.push_back(line.substr(6));
  return found;
}

inline bool hasDebug(const std::string& logger, const std::string& message) {
  return log_testing::contains(log_testing::logBodies(), "DEBUG " + logger + " " + message);
}

// A parameter list owned by the test: every value is a malloc'd buffer, as
// the targets expect (they may replace it by its text), freed with the list.
class Params {
 public:
  Params() = default;
  ~Params() {
    for (ATParam* p : list) {
      std::free(p->value);
      delete p;
    }
  }
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;

  // A parameter holding the bytes of value.
  template <typename T>
  Params& add(ATParamType type, const T& value) {
    ATParam* p = new ATParam{type, sizeof value, std::malloc(sizeof value)};
    std::memcpy(p->value, &value, sizeof value);
    list.push_back(p);
    return *this;
  }
  // A text parameter with its NUL counted; null gives one without a value.
  Params& text(const char* s) {
    ATParam* p = new ATParam{AT_PARAM_UTF8STRING, 0, nullptr};
    if (s != nullptr) {
      p->length = static_cast<uint32_t>(std::strlen(s) + 1);
      p->value = ::strdup(s);
    }
    list.push_back(p);
    return *this;
  }
  // The value of parameter i read as a text.
  std::string at(size_t i) const { return static_cast<const char*>(list[i]->value); }

  ATParamList list;
};

// Private fixed paths for every test; the library directory exists and is
// empty, the stand-in's settings are cleared.
class AuditTrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/log", "/var/morvex", "/tmp"})
      ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << err;
    // /usr/share/morvex does not exist on the machine: an overlay with its
    // upper layer on the private /tmp lets the test create it unseen.
    if (vorn_test::runCommand("mkdir -p /tmp/share-overlay/upper /tmp/share-overlay/work && "
                              "mount -t overlay overlay -o lowerdir=/usr/share,"
                              "upperdir=/tmp/share-overlay/upper,workdir=/tmp/share-overlay/work /usr/share") != 0)
      GTEST_SKIP() << "cannot mount an overlay over /usr/share (needed for /usr/share/morvex)";
    ASSERT_TRUE(vorn_test::mountTmpfs("/usr/share/morvex", &err)) << err;
    ASSERT_EQ(0, ::mkdir(PQ_LIB_DIR, 0755));
    for (const char* name : {"ATAPI_STANDIN_VERSION", "ATAPI_STANDIN_MIN_VERSION", "ATAPI_STANDIN_INSTALLATION",
                             "ATAPI_STANDIN_FAIL", "ATAPI_STANDIN_FAIL_RC", "ATAPI_STANDIN_ERRNO", "PQ_SESSION_ID"})
      ::unsetenv(name);
    ::setenv("ATAPI_STANDIN_RECORD", RECORD, 1);
  }
};

}  // namespace audit_testing

#endif  // TESTS_JUVO_AUDIT_TRAIL_AUDIT_TRAIL_TESTING_H_
