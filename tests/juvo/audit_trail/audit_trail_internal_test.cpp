// Audit-trail events: validation, decoding of the parameter list, the target
// sets from the configuration, the completed facts, and the events as the
// syslog line and the stand-in collector library receive them.
#include "juvo/audit_trail/audit_trail_internal.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/audit_trail/audit_trail_pq_libloader.h"
#include "juvo/audit_trail/audit_trail_testing.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/thread.h"

using audit_testing::auditLines;
using audit_testing::hasDebug;
using audit_testing::joined;
using audit_testing::loadConfig;
using audit_testing::recorded;

namespace {

const char* const PRODUCT = "Olvanti Suite";
const char* const SESSION = "0f8fad5b-d9cb-469f-a165-70867728950e";
const struct timeval EVENT_TIME = {1600000000, 123456};

bool internalDebug(const std::string& message) { return hasDebug("audittrail.internal", message); }

class AuditEventTest : public audit_testing::AuditTrailTest {
 protected:
  // A trusted-path grant with explicit facts.
  unsigned trustedPath(const char* user = "alice", const char* server = "DC1") {
    return SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, &EVENT_TIME, "host1.example.com", user, nullptr,
                              SESSION, 4242, AT_PARAM_UTF8STRING, server, AT_PARAM_END);
  }
};

const std::string TRUSTED_PATH_LINE =
    "AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice pid=4242 "
    "utc=1600000000123 olvantiEventID=23700 PQSessID=0f8fad5b-d9cb-469f-a165-70867728950e PQInst=N/A "
    "status=GRANTED server=DC1";

const std::string TRUSTED_PATH_SENT =
    "Send|Olvanti Suite|Trusted Path|2700|1600000000.123456|host1.example.com|alice|sid=null|"
    "0f8fad5b-d9cb-469f-a165-70867728950e|4242|errno=0|pad=ok|1|8:DC1|rc=0";

// ---- Validation -----------------------------------------------------------------

TEST_F(AuditEventTest, InvalidNamesAreRefusedBeforeTheListIsRead) {
  loadConfig("audittrail.targets: 2\n");
  const struct {
    const char* product;
    const char* category;
    const char* user;
    const char* message;
  } cases[] = {
      {nullptr, "Trusted Path", "alice", "Invalid value for productName."},
      {"", "Trusted Path", "alice", "Invalid value for productName."},
      {PRODUCT, nullptr, "alice", "Invalid value for categoryName."},
      {PRODUCT, "", "alice", "Invalid value for categoryName."},
      {PRODUCT, "Trusted Path", nullptr, "Invalid value for userName."},
      {PRODUCT, "Trusted Path", "", "Invalid value for userName."},
  };
  for (const auto& c : cases) {
    // The list is malformed, but it is never read.
    EXPECT_EQ(2u, SetAuditTrailEvent(c.product, c.category, 2700, nullptr, nullptr, c.user, nullptr, nullptr, 0, 99,
                                     AT_PARAM_END))
        << c.message;
    EXPECT_TRUE(internalDebug(c.message)) << c.message;
  }
  EXPECT_TRUE(audit_testing::logged("DEBUG audittrail.internal Unknown parameter type").empty());
  EXPECT_TRUE(auditLines().empty());
}

TEST_F(AuditEventTest, NoTargetsMeansNothingIsReadOrSent) {
  loadConfig("audittrail.targets: 0\n");
  audit_testing::installLibrary();
  EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, nullptr, nullptr, "", nullptr, nullptr, 0, 16,
                                   AT_PARAM_END));
  EXPECT_EQ(0u, trustedPath());
  EXPECT_TRUE(internalDebug("No targets are specified, do nothing and return."));
  EXPECT_TRUE(audit_testing::logged("DEBUG audittrail.internal Unknown parameter type").empty());
  EXPECT_TRUE(auditLines().empty());
  EXPECT_TRUE(audit_testing::recorded("Send").empty());
}

// ---- Target sets ----------------------------------------------------------------

struct TargetCase {
  const char* config;
  const char* category;
  int expected;
  bool inherits;  // the inherit message is written
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  std::string config = c.config;
  for (char& ch : config)
    if (ch == '\n') ch = ';';
  *os << config;
}

class TargetSetTest : public AuditEventTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetSetTest, ComponentTargets) {
  const TargetCase& c = GetParam();
  loadConfig(c.config);
  EXPECT_EQ(c.expected, GetComponentAuditTrailTargets(PRODUCT, c.category));
  const std::string names = std::string(PRODUCT) + "/" + c.category;
  EXPECT_EQ(c.inherits, internalDebug("The targets setting of " + names +
                                      " is -1, don't known what value to override, so will inherit global targets "
                                      "setting"));
  EXPECT_TRUE(internalDebug("The final targets setting of " + names + " is " + std::to_string(c.expected) + "."))
      << joined(log_testing::logBodies());
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, TargetSetTest,
    ::testing::Values(
        TargetCase{"audittrail.targets: 3\n", "Trusted Path", 3, true},
        TargetCase{"audittrail.targets: 3\naudittrail.Olvanti_Suite.Trusted_Path.targets: 0\n"
                   "audittrail.Olvanti_Suite.Trusted_Path.overrides: 1\n",
                   "Trusted Path", 2, false},
        TargetCase{"audittrail.targets: 3\naudittrail.Olvanti_Suite.Trusted_Path.targets: 1\n"
                   "audittrail.Olvanti_Suite.Trusted_Path.overrides: 0\n",
                   "Trusted Path", 3, false},
        TargetCase{"audittrail.targets: 3\naudittrail.Olvanti_Suite.Trusted_Path.targets: 1\n", "Trusted Path", 3,
                   false},
        TargetCase{"audittrail.targets: 1\naudittrail.Olvanti_Suite.Trusted_Path.targets: 3\n"
                   "audittrail.Olvanti_Suite.Trusted_Path.overrides: 2\n",
                   "Trusted Path", 3, false},
        TargetCase{"audittrail.targets: 3\naudittrail.Olvanti_Suite.Trusted_Path.targets: -1\n"
                   "audittrail.Olvanti_Suite.Trusted_Path.overrides: 3\n",
                   "Trusted Path", 3, true},
        // Blanks become "_" and the keys are compared without case.
        TargetCase{"audittrail.targets: 2\nAUDITTRAIL.olvanti_suite.LOCAL_ACCOUNT_MANAGEMENT.Targets: 0\n"
                   "AuditTrail.Olvanti_Suite.Local_Account_Management.OVERRIDES: 2\n",
                   "Local Account Management", 0, false},
        // Another component's keys do not count.
        TargetCase{"audittrail.targets: 2\naudittrail.Olvanti_Suite.PAM.targets: 0\n"
                   "audittrail.Olvanti_Suite.PAM.overrides: 2\n",
                   "Trusted Path", 2, true},
        // Numbers are read as strtol reads them.
        TargetCase{"audittrail.targets: -1\n", "Trusted Path", -1, true},
        TargetCase{"audittrail.targets: none\n", "Trusted Path", 0, true},
        TargetCase{"audittrail.targets: 2x\n", "Trusted Path", 2, true}));

TEST_F(AuditEventTest, ComponentTargetsOfMissingNamesAreEmpty) {
  loadConfig("audittrail.targets: 3\n");
  EXPECT_EQ(0, GetComponentAuditTrailTargets(nullptr, "Trusted Path"));
  EXPECT_EQ(0, GetComponentAuditTrailTargets(PRODUCT, ""));
}

TEST_F(AuditEventTest, DefaultTargetsWithoutTheLibraryAreSyslogOnly) {
  loadConfig();
  EXPECT_EQ(-1, GetStoredDefaultAuditTrailTargets());
  EXPECT_EQ(2, GetComponentAuditTrailTargets(PRODUCT, "Trusted Path"));
  EXPECT_EQ(2, GetStoredDefaultAuditTrailTargets());
  // A library that becomes usable later does not change the decision.
  audit_testing::installLibrary();
  vorn::ATPqLibDynamicLoader::getInstance()->unload();
  EXPECT_EQ("2", GetDefaultAuditTrailTargets());
  EXPECT_EQ(0u, trustedPath());
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_LINE}), auditLines());
  EXPECT_TRUE(audit_testing::recorded("Send").empty());
}

TEST_F(AuditEventTest, DefaultTargetsWithACompatibleLibraryAreBoth) {
  loadConfig();
  audit_testing::installLibrary();
  EXPECT_EQ("3", GetDefaultAuditTrailTargets());
  EXPECT_TRUE(internalDebug("Set the default audit targets to syslog and vesk: [3]"));
  EXPECT_EQ(0u, trustedPath());
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_LINE}), auditLines());
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_SENT}), audit_testing::recorded("Send"));
}

TEST_F(AuditEventTest, ConfiguredTargetsNeverProbeTheLibrary) {
  loadConfig("audittrail.targets: 2\n");
  EXPECT_EQ(0u, trustedPath());
  EXPECT_EQ(-1, GetStoredDefaultAuditTrailTargets());
}

struct RouteCase {
  const char* targets;
  bool library;
  unsigned result;
  bool line;
  bool sent;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << "targets-" << c.targets << (c.library ? "-library" : "-nolibrary");
}

class RouteTest : public AuditEventTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, EventGoesWhereTheTargetsSay) {
  const RouteCase& c = GetParam();
  loadConfig(std::string("audittrail.targets: ") + c.targets + "\n");
  if (c.library) audit_testing::installLibrary();
  EXPECT_EQ(c.result, trustedPath());
  EXPECT_EQ(c.line ? std::vector<std::string>{TRUSTED_PATH_LINE} : std::vector<std::string>{}, auditLines());
  EXPECT_EQ(c.sent ? std::vector<std::string>{TRUSTED_PATH_SENT} : std::vector<std::string>{},
            audit_testing::recorded("Send"));
}

INSTANTIATE_TEST_SUITE_P(Targets, RouteTest,
                         ::testing::Values(RouteCase{"1", true, 0, false, true}, RouteCase{"2", true, 0, true, false},
                                           RouteCase{"3", true, 0, true, true}, RouteCase{"-1", true, 0, true, true},
                                           RouteCase{"4", true, 0, false, false},
                                           // Both enabled, collector missing: 1, and the line is still written.
                                           RouteCase{"3", false, 1, true, false},
                                           RouteCase{"1", false, 1, false, false}));

TEST_F(AuditEventTest, CollectorFailureWinsOverTheLine) {
  loadConfig("audittrail.targets: 3\n");
  ::setenv("ATAPI_STANDIN_FAIL", "Send=*", 1);
  audit_testing::installLibrary();
  EXPECT_EQ(7u, trustedPath());
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_LINE}), auditLines());
  EXPECT_EQ(2u, audit_testing::recorded("Send").size());
}

// ---- The parameter list ---------------------------------------------------------

TEST_F(AuditEventTest, EveryParameterKindIsDecodedAndReachesTheCollector) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  struct timeval tv = {1599999999, 5000};
  // Types the line cannot show make the syslog target refuse (9); the
  // collector still receives the event.
  // Thirteen parameters, as the event takes; none of them is one that this
  // category reads its facts from.
  EXPECT_EQ(9u, SetAuditTrailEvent(PRODUCT, "Skarnel Advanced Monitoring", 200, &EVENT_TIME, "host1", "alice", "S-1-5-32-544",
                                   SESSION, 4242, AT_PARAM_UINT16, 65535, AT_PARAM_UINT32, 4000000000u,
                                   AT_PARAM_UINT64, uint64_t(18446744073709551615ull), AT_PARAM_INT16, -7,
                                   AT_PARAM_INT32, -70000, AT_PARAM_INT64, int64_t(-5000000000ll), AT_PARAM_FLOAT,
                                   1.25f, AT_PARAM_UTF8STRING, "text", AT_PARAM_BYTE, 0x141, AT_PARAM_WCHAR, 0x263a,
                                   AT_PARAM_EPOCHTIME, &tv, AT_PARAM_UTF8STRING, static_cast<const char*>(nullptr),
                                   AT_PARAM_EPOCHTIME, static_cast<const struct timeval*>(nullptr), AT_PARAM_END));
  const std::vector<std::string> decoded = {
      "UINT16: 65535",       "UINT32: 4000000000",   "UINT64: 18446744073709551615",
      "INT16: -7",           "INT32: -70000",        "INT64: -5000000000",
      "FLOAT: 1.250000",     "UTF8STRING: text",     "BYTE: 0x41",
      "WCHAR: 0x263a",       "EPOCHTIME: tv_sec=1599999999, tv_usec=5000",
      "UTF8STRING: (null)",
  };
  for (const std::string& d : decoded) EXPECT_TRUE(internalDebug(d)) << d << "\n" << joined(log_testing::logBodies());
  EXPECT_TRUE(internalDebug("AuditTrailEvent: Olvanti Suite Skarnel Advanced Monitoring 200 1600000000.123456 host1 alice "
                            "<userSid> 0f8fad5b-d9cb-469f-a165-70867728950e 4242"))
      << joined(log_testing::logBodies());
  EXPECT_EQ((std::vector<std::string>{
                "Send|Olvanti Suite|Skarnel Advanced Monitoring|200|1600000000.123456|host1|alice|sid=null|"
                "0f8fad5b-d9cb-469f-a165-70867728950e|4242|errno=0|pad=ok|13|1:65535|2:4000000000|"
                "3:18446744073709551615|4:-7|5:-70000|6:-5000000000|7:1.25|8:text|10:321|11:9786|"
                "12:1599999999.005000|8:null|12:null|rc=0"}),
            audit_testing::recorded("Send"));
  EXPECT_TRUE(auditLines().empty());
}

TEST_F(AuditEventTest, UnsupportedTypeIsNoticedAfterTheWholeList) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  const struct {
    ATParamType type;
    const char* name;
  } cases[] = {{AT_PARAM_WSTRING, "WSTRING"},
               {AT_PARAM_GUID, "GUID"},
               {AT_PARAM_UTF8STRINGARRAY, "UTF8STRINGARRAY"},
               {AT_PARAM_WSTRINGARRAY, "WSTRINGARRAY"}};
  for (const auto& c : cases) {
    const char* later = c.name;  // a distinct text per case
    EXPECT_EQ(3u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2701, nullptr, nullptr, "alice", nullptr, nullptr, 0,
                                     AT_PARAM_UTF8STRING, "before", c.type, static_cast<const void*>(L"wide"),
                                     AT_PARAM_UTF8STRING, later, AT_PARAM_END))
        << c.name;
    EXPECT_TRUE(internalDebug(std::string(c.name) + ": <parameter type is not supported>")) << c.name;
    EXPECT_TRUE(internalDebug(std::string("UTF8STRING: ") + later)) << c.name;
  }
  EXPECT_TRUE(auditLines().empty());
  EXPECT_TRUE(audit_testing::recorded("Send").empty());
}

TEST_F(AuditEventTest, TagOfSixteenOrMoreStopsTheReading) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  EXPECT_EQ(4u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2701, nullptr, nullptr, "alice", nullptr, nullptr, 0,
                                   AT_PARAM_UTF8STRING, "before", 16, AT_PARAM_UTF8STRING, "after", AT_PARAM_END));
  EXPECT_TRUE(internalDebug("Unknown parameter type 16, parameter list is malformed."));
  EXPECT_TRUE(internalDebug("UTF8STRING: before"));
  EXPECT_FALSE(internalDebug("UTF8STRING: after"));
  // A negative tag is as malformed.
  EXPECT_EQ(4u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, nullptr, nullptr, "alice", nullptr, nullptr, 0, -1,
                                   AT_PARAM_END));
  EXPECT_TRUE(internalDebug("Unknown parameter type 4294967295, parameter list is malformed."));
  EXPECT_TRUE(auditLines().empty());
  EXPECT_TRUE(audit_testing::recorded("Send").empty());
}

TEST_F(AuditEventTest, NullTextHasNoValueAndTheEventIsStillSent) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  EXPECT_EQ(0u, trustedPath("alice", nullptr));
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_LINE.substr(0, TRUSTED_PATH_LINE.size() - 3)}), auditLines());
  EXPECT_EQ((std::vector<std::string>{TRUSTED_PATH_SENT.substr(0, TRUSTED_PATH_SENT.size() - 10) + "8:null|rc=0"}),
            audit_testing::recorded("Send"));
}

TEST_F(AuditEventTest, TypeNames) {
  EXPECT_EQ("END", ATParamTypeName(0));
  EXPECT_EQ("UTF8STRING", ATParamTypeName(8));
  EXPECT_EQ("EPOCHTIME", ATParamTypeName(12));
  EXPECT_EQ("WSTRINGARRAY", ATParamTypeName(15));
  EXPECT_EQ("<unknown>", ATParamTypeName(16));
  EXPECT_EQ("<unknown>", ATParamTypeName(-1));
}

// ---- Completed facts --------------------------------------------------------------

TEST_F(AuditEventTest, SessionIdFromTheCallerOrTheEnvironment) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  const struct {
    const char* env;     // null: unset
    const char* given;
    const char* carried; // in the collector's record
    const char* message;
  } cases[] = {
      {"11111111-2222-3333-4444-555555555555", SESSION, SESSION,
       "Session ID from audit trail proxy API: 0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"11111111-2222-3333-4444-555555555555", "", "11111111-2222-3333-4444-555555555555",
       "No session ID provided.  Get from environment variable value: 11111111-2222-3333-4444-555555555555"},
      {"not-a-guid", nullptr, "(null)",
       "No session ID provided. Read a string suppose to be session ID from environment variable, but it is not a "
       "valid GUID. Using NULL as the ID."},
      {nullptr, nullptr, "(null)",
       "No session ID provided. Read a string suppose to be session ID from environment variable, but it is not a "
       "valid GUID. Using NULL as the ID."},
  };
  for (const auto& c : cases) {
    if (c.env != nullptr)
      ::setenv("PQ_SESSION_ID", c.env, 1);
    else
      ::unsetenv("PQ_SESSION_ID");
    ::unlink(audit_testing::RECORD);
    EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, &EVENT_TIME, "h", "alice", nullptr, c.given, 7,
                                     AT_PARAM_UTF8STRING, "DC1", AT_PARAM_END));
    EXPECT_TRUE(internalDebug(c.message)) << c.message;
    std::vector<std::string> sent = audit_testing::recorded("Send");
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find(std::string("|sid=null|") + c.carried + "|7|")) << sent[0];
  }
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(4u, lines.size());
  EXPECT_NE(std::string::npos, lines[1].find("PQSessID=11111111-2222-3333-4444-555555555555 ")) << lines[1];
  EXPECT_NE(std::string::npos, lines[2].find("PQSessID=N/A ")) << lines[2];
}

TEST_F(AuditEventTest, MissingProcessTimeAndMachineAreFilledIn) {
  // The long host name is resolved through a private hosts file only.
  char name[256] = "";
  ASSERT_EQ(0, ::gethostname(name, sizeof name - 1));
  vorn_test::writeFile("/tmp/etc/hosts",
                       std::string("127.0.0.1 localhost\n127.0.1.1 auditbox.example.test auditbox ") + name + "\n");
  vorn_test::writeFile("/tmp/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
  vorn_test::writeFile("/tmp/etc/nsswitch.conf", "hosts: files\n");
  std::string err;
  for (const char* f : {"hosts", "resolv.conf", "nsswitch.conf"})
    ASSERT_TRUE(vorn_test::bindMount(std::string("/tmp/etc/") + f, std::string("/etc/") + f, &err)) << err;
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  const std::string host = longHostName();
  ASSERT_FALSE(host.empty());

  struct timeval before, after;
  ::gettimeofday(&before, nullptr);
  EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, nullptr, nullptr, "alice", nullptr, SESSION, 0,
                                   AT_PARAM_UTF8STRING, "DC1", AT_PARAM_END));
  ::gettimeofday(&after, nullptr);
  EXPECT_TRUE(internalDebug("No processID provided, getting process ID."));
  EXPECT_TRUE(internalDebug("No machine provided, use long local hostname " + host + "."))
      << joined(log_testing::logBodies());
  EXPECT_EQ(1u, audit_testing::logged("DEBUG audittrail.internal No eventTime provided, use now time ").size());

  std::vector<std::string> sent = audit_testing::recorded("Send");
  ASSERT_EQ(1u, sent.size());
  const std::string head = "Send|Olvanti Suite|Trusted Path|2700|";
  ASSERT_EQ(0u, sent[0].find(head)) << sent[0];
  const double when = std::atof(sent[0].c_str() + head.size());
  EXPECT_GE(when, before.tv_sec + before.tv_usec / 1e6 - 1e-6);
  EXPECT_LE(when, after.tv_sec + after.tv_usec / 1e6 + 1e-6);
  EXPECT_NE(std::string::npos, sent[0].find("|" + host + "|alice|sid=null|" + SESSION + "|" +
                                            std::to_string(::getpid()) + "|"))
      << sent[0];
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("|user=alice pid=" + std::to_string(::getpid()) + " utc=")) << lines[0];
}

// ---- Monitored-program events ---------------------------------------------------

TEST_F(AuditEventTest, MonitoredProgramEventWithEveryLineKind) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  struct timeval started = {1700000000, 987654};
  EXPECT_EQ(0u, SetAuditTrailEvent(
                    PRODUCT, "Skarnel Advanced Monitoring", 200, &EVENT_TIME, "host1", "alice", nullptr, SESSION, 1,
                    AT_PARAM_INT32, 59,                                   // syscall
                    AT_PARAM_INT64, int64_t(-2),                          // exitcode
                    AT_PARAM_EPOCHTIME, &started,                         // timestamp: the event time
                    AT_PARAM_UTF8STRING, "alice@EXAMPLE.TEST",            // auid: cut for the line
                    AT_PARAM_UINT32, 1000u,                               // uid
                    AT_PARAM_UINT64, uint64_t(5000000000ull),             // procid: the process id
                    AT_PARAM_UINT32, 1u,                                  // ppid
                    AT_PARAM_INT32, -1,                                   // gid
                    AT_PARAM_UINT32, 0u,                                  // euid
                    AT_PARAM_UTF8STRING, "/home/alice/my dir",            // cwd
                    AT_PARAM_UTF8STRING, "/usr/bin/env",                  // cmd
                    AT_PARAM_INT32, 2,                                    // argc
                    AT_PARAM_UTF8STRING, "env A=1|B\\2",                  // args
                    AT_PARAM_END));
  EXPECT_TRUE(internalDebug("Use 64-bit PID from PQ Advanced monitoring event: 5000000000"));
  EXPECT_TRUE(internalDebug("Use event time from PQ monitoring event: 1700000000 s 987654 us"));
  EXPECT_EQ((std::vector<std::string>{
                "AUDIT_TRAIL|Olvanti Suite|Skarnel Advanced Monitoring|1.0|200|Monitored program is executed|5|"
                "user=alice pid=5000000000 utc=1700000000987 olvantiEventID=57200 "
                "PQSessID=0f8fad5b-d9cb-469f-a165-70867728950e PQInst=N/A status=SUCCESS syscall=59 exitcode=-2 "
                "timestamp=1700000000.987 auid=alice uid=1000 procid=5000000000 ppid=1 gid=-1 euid=0 "
                "cwd=/home/alice/my dir cmd=/usr/bin/env argc=2 args=env A\\=1\\|B\\\\2"}),
            auditLines())
      << joined(log_testing::logBodies());
  EXPECT_EQ((std::vector<std::string>{
                "Send|Olvanti Suite|Skarnel Advanced Monitoring|200|1700000000.987654|host1|alice|sid=null|"
                "0f8fad5b-d9cb-469f-a165-70867728950e|5000000000|errno=0|pad=ok|13|5:59|6:-2|12:1700000000.987654|"
                "8:alice@EXAMPLE.TEST|2:1000|3:5000000000|2:1|5:-1|2:0|8:/home/alice/my dir|8:/usr/bin/env|5:2|"
                "8:env A=1|B\\2|rc=0"}),
            audit_testing::recorded("Send"));
}

TEST_F(AuditEventTest, MonitoredProgramEventWithA32BitPid) {
  loadConfig("audittrail.targets: 2\n");
  EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Skarnel Advanced Monitoring", 400, &EVENT_TIME, "host1", "alice",
                                   nullptr, nullptr, 1, AT_PARAM_INT32, 59, AT_PARAM_INT32, 0, AT_PARAM_UTF8STRING,
                                   "no time", AT_PARAM_UTF8STRING, "bob", AT_PARAM_UINT32, 1000u, AT_PARAM_UINT32,
                                   31337u, AT_PARAM_UINT32, 1u, AT_PARAM_INT32, 0, AT_PARAM_UINT32, 0u,
                                   AT_PARAM_UTF8STRING, "/", AT_PARAM_UTF8STRING, "id", AT_PARAM_INT32, 1,
                                   AT_PARAM_UTF8STRING, "id", AT_PARAM_END));
  EXPECT_TRUE(internalDebug("Use 32-bit PID from PQ Advanced monitoring event: 31337"));
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size());
  // The third parameter is no time: the given event time stays.
  EXPECT_NE(std::string::npos, lines[0].find("|user=alice pid=31337 utc=1600000000123 olvantiEventID=57400 "))
      << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(" auid=bob uid=1000 pid=31337 ")) << lines[0];
}

// ---- The machine account and the collector ----------------------------------------

struct MachineCase {
  bool joined;
  const char* user;
  const char* skipKey;  // null: unset
  bool sent;
};

void PrintTo(const MachineCase& c, std::ostream* os) {
  const char* skip = c.skipKey == nullptr ? "(unset)" : *c.skipKey == '\0' ? "(empty)" : c.skipKey;
  *os << (c.joined ? "joined-" : "notjoined-") << c.user << "-skippq-" << skip;
}

class MachineAccountTest : public AuditEventTest, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(MachineAccountTest, TrustedPathOfTheMachineAccountMaySkipTheCollector) {
  const MachineCase& c = GetParam();
  std::string cfg = "audittrail.targets: 3\n";
  if (c.joined) cfg += "voru.domain: example.test\nvoru.host: host1.example.test\nvoru.prew2k.host: HOST1\n";
  if (c.skipKey != nullptr)
    cfg += std::string("audittrail.Olvanti_Suite.Trusted_Path.machinecred.skippq: ") + c.skipKey + "\n";
  loadConfig(cfg);
  audit_testing::installLibrary();
  EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, &EVENT_TIME, "host1", c.user, nullptr, nullptr,
                                   4242, AT_PARAM_UTF8STRING, "DC1", AT_PARAM_END));
  EXPECT_EQ(c.sent ? 1u : 0u, audit_testing::recorded("Send").size()) << joined(recorded());
  // The line is written either way.
  EXPECT_EQ(1u, auditLines().size());
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, MachineAccountTest,
    ::testing::Values(
        // A host that is not joined has no machine account: nothing matches.
        MachineCase{false, "alice", nullptr, true}, MachineCase{false, "host1$", nullptr, true},
        MachineCase{false, "$", nullptr, true},
        // Joined: the machine account's own events skip, unless the key says no.
        MachineCase{true, "host1$", nullptr, false}, MachineCase{true, "host1$@EXAMPLE.TEST", "", false},
        MachineCase{true, "EXAMPLE\\host1$", "yes", false}, MachineCase{true, "host1$", "False", true},
        MachineCase{true, "host1$", "NO", true}, MachineCase{true, "host1$", "0", true},
        // The match is case-sensitive, and other users are never skipped.
        MachineCase{true, "HOST1$", nullptr, true}, MachineCase{true, "alice", nullptr, true}));

TEST_F(AuditEventTest, MachineAccountSkipAppliesToTrustedPathOnly) {
  loadConfig(
      "audittrail.targets: 3\nvoru.domain: example.test\nvoru.host: host1.example.test\nvoru.prew2k.host: host1\n");
  audit_testing::installLibrary();
  EXPECT_EQ(0u, SetAuditTrailEvent(PRODUCT, "Local Account Management", 100, &EVENT_TIME, "host1", "host1$", nullptr,
                                   nullptr, 4242, AT_PARAM_UTF8STRING, "u", AT_PARAM_END));
  EXPECT_EQ(1u, audit_testing::recorded("Send").size());
}

// ---- Threads ----------------------------------------------------------------------

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const int THREADS = 4;
const int EVENTS_PER_THREAD = 25;

void* sendEvents(void* argument) {
  const int thread = *static_cast<int*>(argument);
  for (int i = 0; i < EVENTS_PER_THREAD; ++i) {
    const std::string server = "DC" + std::to_string(thread) + "-" + std::to_string(i);
    SetAuditTrailEvent(PRODUCT, "Trusted Path", 2700, &EVENT_TIME, "host1", "alice", nullptr, nullptr, 4242,
                       AT_PARAM_UTF8STRING, server.c_str(), AT_PARAM_END);
  }
  return nullptr;
}

TEST_F(AuditEventTest, ThreadsLoadTheLibraryOnceAndNeverOverlapItsCommands) {
  loadConfig("audittrail.targets: 3\n");
  audit_testing::installLibrary();
  {
    Thread threads[THREADS];
    int numbers[THREADS];
    for (int t = 0; t < THREADS; ++t) {
      numbers[t] = t;
      threads[t].start(("audit-" + std::to_string(t)).c_str(), sendEvents, &numbers[t]);
    }
    for (Thread& t : threads) t.join();
  }
  EXPECT_EQ(1u, audit_testing::recorded("load").size());
  EXPECT_EQ(6u, audit_testing::recorded("query|").size());
  EXPECT_TRUE(audit_testing::recorded("overlap").empty());
  std::vector<std::string> sent = audit_testing::recorded("Send");
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(static_cast<size_t>(THREADS * EVENTS_PER_THREAD), sent.size());
  ASSERT_EQ(static_cast<size_t>(THREADS * EVENTS_PER_THREAD), lines.size());
  // Every event arrived whole, once.
  for (int t = 0; t < THREADS; ++t) {
    for (int i = 0; i < EVENTS_PER_THREAD; ++i) {
      const std::string server = "DC" + std::to_string(t) + "-" + std::to_string(i);
      const std::string sentTail = "|1|8:" + server + "|rc=0";
      const std::string lineTail = " server=" + server;
      int inSent = 0, inLines = 0;
      for (const std::string& s : sent) inSent += endsWith(s, sentTail);
      for (const std::string& l : lines) inLines += endsWith(l, lineTail);
      EXPECT_EQ(1, inSent) << server;
      EXPECT_EQ(1, inLines) << server;
    }
  }
}

}  // namespace
