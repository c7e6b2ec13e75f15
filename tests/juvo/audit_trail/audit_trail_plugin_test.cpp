// The audit-trail targets: the event catalogue, the escaping of parameter
// texts and the "AUDIT_TRAIL|" line written through the log file and a real
// rsyslogd.
#include "juvo/audit_trail/audit_trail_plugin.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/syslog_testing.h"
#include "juvo/audit_trail/audit_trail_testing.h"
#include "juvo/util/include/log.h"

using audit_testing::auditLines;
using audit_testing::hasDebug;
using audit_testing::joined;
using audit_testing::Params;

namespace {

// ---- The catalogue ------------------------------------------------------------

TEST(ATCatalogueTest, CategoriesAndTheirNumbers) {
  // The map is compared as a whole, so an added, missing or renumbered category fails here. The
  // number also goes into the written line: in the lines expected further down, olvantiEventID is
  // category number * 3000 + event ID, so Trusted Path 2700 gives 7 * 3000 + 2700 = 23700.
  const ATCategoryMap expected = {
      {"Olvanti Commands", 6}, {"Olvanti sshd", 9}, {"Command", 16},     {"Skarnel Advanced Monitoring", 19},
      {"Skarnel UNIX Agent", 15}, {"Virelant UNIX Agent", 5}, {"Kerberos", 21}, {"Local Account Management", 17},
      {"MFA", 18},            {"PAM", 8},           {"Trusted Path", 7}, {"qzdo", 10},
      {"qzinfo", 13},         {"qzsh", 11},
  };
  EXPECT_EQ(expected, GetATCategoryMap());
}

TEST(ATCatalogueTest, EventCountsPerCategory) {
  const std::vector<std::pair<std::string, size_t>> counts = {
      {"Olvanti Commands", 32}, {"Olvanti sshd", 11}, {"Command", 2},  {"Skarnel Advanced Monitoring", 6},
      {"Skarnel UNIX Agent", 4}, {"Virelant UNIX Agent", 4}, {"Kerberos", 26}, {"Local Account Management", 13},
      {"MFA", 4},               {"PAM", 15},          {"Trusted Path", 2}, {"qzdo", 7},
      {"qzinfo", 2},            {"qzsh", 6},
  };
  size_t total = 0;
  for (const auto& c : counts) {
    const ATEventTable* table = GetATEventTable(c.first);
    // A missing table has to end the test here, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, table) << c.first;
    EXPECT_EQ(c.second, table->size()) << c.first;
    total += table->size();
  }
  // The expected counts add up to this sum (32 + 11 + 2 + 6 and so on), so adding an event to the
  // catalogue means changing its category's count and this total together.
  EXPECT_EQ(134u, total);
}

// Every format takes exactly its parameter count of "%s" and nothing else;
// every event has severity 5 and at most 15 parameters.
TEST(ATCatalogueTest, EveryFormatMatchesItsParameterCount) {
  for (const auto& category : GetATCategoryMap()) {
    const ATEventTable* table = GetATEventTable(category.first);
    ASSERT_NE(nullptr, table) << category.first;
    for (const auto& event : *table) {
      const std::string format = event.second.format;
      int conversions = 0, percents = 0;
      // Walks from one '%' to the next. A "%d" raises percents but not conversions, and a "%%"
      // raises percents twice, so either one makes the two counters differ. Parameters reach the
      // format as text, which leaves "%s" as the one conversion that suits them.
      for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 1)) {
        ++percents;
        if (format.compare(at, 2, "%s") == 0) ++conversions;
      }
      EXPECT_EQ(event.second.paramCount, conversions) << category.first << " " << event.first;
      EXPECT_EQ(conversions, percents) << category.first << " " << event.first;
      // The severity is the field between the event name and "user=" in the written line, the "5"
      // in "|Trusted path granted|5|user=".
      EXPECT_EQ(5, event.second.severity) << category.first << " " << event.first;
      // MFA 103 sits exactly on this limit with its 15 parameters.
      EXPECT_LE(event.second.paramCount, 15);
      EXPECT_NE(std::string(), event.second.name);
    }
  }
}

struct EventCase {
  const char* category;
  // An ID is unique within its category only: 101 is used by both "Command" and "Skarnel UNIX
  // Agent", and 301 by both "Olvanti sshd" and "Skarnel Advanced Monitoring". A lookup therefore
  // needs both keys.
  int id;
  // Counts the "%s" in the format, not its fields. Join failed (2101) has eight fields, but status
  // and service are fixed text, which leaves six parameters.
  int count;
  const char* name;
  const char* format;
};

// A sample with at least one event from each category, from no parameters up to 15. The texts are
// pinned as they stand, including their differences: some categories write status=FAILED and
// others status=FAILURE, and Skarnel event 301 says procid where event 400 says pid.
const EventCase EVENTS[] = {
    {"Olvanti Commands", 0, 1, "Auditing enabled", "status=GRANTED service=%s"},
    {"Olvanti Commands", 500, 0, "Session auditing started", "status=SUCCESS"},
    {"Olvanti Commands", 2101, 6, "Join failed",
     "status=FAILURE service=nestrel parameters=%s zone=%s domain=%s computer=%s runas=%s reason=%s"},
    {"Olvanti Commands", 2500, 1, "Configuration settings (morvex.conf) reloaded",
     "status=SUCCESS service=relvin parameters=%s"},
    {"Olvanti Commands", 3101, 2, "Changing web proxy configuration failed",
     "status=FAILURE service=plinkett parameters=%s reason=%s"},
    {"Olvanti sshd", 100, 6, "SSHD granted",
     "status=GRANTED service=%s tty=%s authMechanism=%s client=%s sshRights=%s command=%s"},
    {"Olvanti sshd", 104, 8, "SSHD granted",
     "status=GRANTED service=%s tty=%s authMechanism=%s client=%s sshRights=%s command=%s MfaRequired=%s "
     "EntityName=%s"},
    {"Olvanti sshd", 301, 3, "SFTP command execution failed",
     "status=FAILURE service=sftp operation=%s arguments=%s reason=%s"},
    {"Command", 101, 2, "Audited command fails to be executed", "status=FAILURE command=%s reason=%s"},
    {"Skarnel Advanced Monitoring", 301, 14, "Monitored file modification attempt failed",
     "status=FAILED syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s procid=%s ppid=%s gid=%s euid=%s cwd=%s "
     "accType=%s cmd=%s argc=%s args=%s"},
    {"Skarnel Advanced Monitoring", 400, 13, "Command execution is started",
     "status=SUCCESS syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s pid=%s ppid=%s gid=%s euid=%s cwd=%s "
     "command=%s argc=%s args=%s"},
    {"Skarnel UNIX Agent", 101, 1, "Skarnel agent (vesk) failed to stop", "status=FAILURE service=vesk reason=%s"},
    {"Virelant UNIX Agent", 2000, 0, "Olvanti agent (kelvard) started", "status=SUCCESS service=kelvard"},
    {"Kerberos", 100, 3, "Generating new KCM credential cache name succeeded",
     "status=SUCCESS service=kcm process=%s pid=%s ccache=%s"},
    {"Kerberos", 1301, 4, "Reading status for the given KCM credential cache failed",
     "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s"},
    {"Local Account Management", 100, 1, "Adding enabled local user to local passwd file",
     "status=SUCCESS enabledUser=%s"},
    {"Local Account Management", 2001, 2, "Managing local accounts failed",
     "status=FAILURE parameters=%s reason=%s"},
    {"MFA", 103, 15, "MFA challenge failed",
     "status=FAILED service=%s tty=%s authmethod=%s factorcount=%s factors=%s mfaresult=%s sourcehost=%s "
     "username=%s entityname=%s devicetype=%s initiatortype=%s entitytype=%s rolename=%s command=%s reason=%s"},
    {"PAM", 700, 3, "The user logins to the system in rescue mode", "status=SUCCESS service=%s tty=%s client=%s"},
    {"Trusted Path", 2700, 1, "Trusted path granted", "status=GRANTED server=%s"},
    {"Trusted Path", 2701, 2, "Trusted path denied", "status=DENIED server=%s reason=%s"},
    {"qzdo", 5, 5, "qzdo denied",
     "status=DENIED service=qzdo command=%s runas=%s reason=%s MfaRequired=%s EntityName=%s"},
    {"qzinfo", 3001, 2, "Qzinfo failed", "status=FAILURE service=qzinfo parameters=%s reason=%s"},
    {"qzsh", 1001, 3, "qzsh role change denied", "status=DENIED service=qzsh fromRole=%s toRole=%s reason=%s"},
};

// A missing event ends the loop at once, since its fields are read next. A wrong count, name or
// format is reported and the loop goes on, so one run shows the differences of all the events it
// finds.
TEST(ATCatalogueTest, EventsAcrossTheCategories) {
  for (const EventCase& c : EVENTS) {
    const _ATEventProperties* event = FindATEvent(c.category, c.id);
    ASSERT_NE(nullptr, event) << c.category << " " << c.id;
    EXPECT_EQ(c.count, event->paramCount) << c.category << " " << c.id;
    EXPECT_STREQ(c.name, event->name) << c.category << " " << c.id;
    EXPECT_STREQ(c.format, event->format) << c.category << " " << c.id;
  }
}

// Category names match exactly, including case, and an unknown category or ID gives a null
// pointer. 2702 is a free ID in a category that does exist.
TEST(ATCatalogueTest, LookupsThatFindNothing) {
  EXPECT_EQ(nullptr, FindATEvent("Trusted Path", 2702));
  EXPECT_EQ(nullptr, FindATEvent("trusted path", 2700));
  EXPECT_EQ(nullptr, GetATEventTable("trusted path"));
  EXPECT_EQ(nullptr, GetATEventTable("Unknown"));
  // Comparing these iterators is valid only if both calls return the same map object, so
  // GetATCategoryMap must not return a copy.
  EXPECT_EQ(GetATCategoryMap().end(), GetATCategoryMap().find("TRUSTED PATH"));
}

// ---- Parameter texts ----------------------------------------------------------

TEST(ATEscapeTest, EveryConvertibleTypeBecomesItsText) {
  // The fraction is written as milliseconds, padded to three digits and cut off rather than
  // rounded: 5000 microseconds become ".005", and 999999 become ".999" without carrying into the
  // seconds.
  struct timeval tv = {1600000000, 5000};
  struct timeval early = {7, 999999};
  Params p;
  // Quotes stay as they are, while '=', '|' and the backslash each get a backslash in front. The
  // integers are the limits of their types. The two minimums are written as a subtraction because
  // the positive literal would not fit the signed type before the minus sign is applied.
  p.text("plain text \"quoted\" 'single'")
      .text("a=b|c\\d")
      .add(AT_PARAM_UINT32, unsigned(4294967295u))
      .add(AT_PARAM_INT32, int(-2147483647 - 1))
      .add(AT_PARAM_UINT64, uint64_t(18446744073709551615ull))
      .add(AT_PARAM_INT64, int64_t(-9223372036854775807ll - 1))
      .add(AT_PARAM_EPOCHTIME, tv)
      .add(AT_PARAM_EPOCHTIME, early)
      .text("");
  ASSERT_TRUE(EscapeATParamCefString(p.list));
  const std::vector<std::string> expected = {
      "plain text \"quoted\" 'single'", "a\\=b\\|c\\\\d", "4294967295", "-2147483648", "18446744073709551615",
      "-9223372036854775808",           "1600000000.005", "7.999",     "",
  };
  // Has to hold before the loop, which indexes both lists with the same i.
  ASSERT_EQ(expected.size(), p.list.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], p.at(i)) << i;
    EXPECT_EQ(expected[i].size(), p.list[i]->length) << i;  // the NUL is not counted any more
  }
}

// CR and LF each become two printable characters, a backslash and a letter. Left raw, they would
// split one event over several log lines, and the text after the break could pass for an event of
// its own.
TEST(ATEscapeTest, LineBreaksAreWrittenAsEscapes) {
  Params p;
  p.text("first\nAUDIT_TRAIL|forged\r\nlast");
  ASSERT_TRUE(EscapeATParamCefString(p.list));
  EXPECT_EQ("first\\nAUDIT_TRAIL\\|forged\\r\\nlast", p.at(0));
}

// Escaping at most doubles a text, so 300 '=' need 600 characters plus the NUL. The short second
// parameter checks the same bound with line breaks: four characters in, eight out.
TEST(ATEscapeTest, WorstCaseTextFitsItsBuffer) {
  const std::string all(300, '=');
  Params p;
  p.text(all.c_str()).text("\n\n\n|");
  ASSERT_TRUE(EscapeATParamCefString(p.list));
  std::string doubled;
  for (int i = 0; i < 300; ++i) doubled += "\\=";
  EXPECT_EQ(doubled, p.at(0));
  EXPECT_EQ("\\n\\n\\n\\|", p.at(1));
}

// A null value counts as success and stays null with length 0, unlike an empty text. The line
// writer later shows it as an empty field. An empty list is a success too.
TEST(ATEscapeTest, ParameterWithoutValueStaysAsItIs) {
  Params p;
  p.text(nullptr);
  ASSERT_TRUE(EscapeATParamCefString(p.list));
  EXPECT_EQ(0u, p.list[0]->length);
  EXPECT_EQ(nullptr, p.list[0]->value);
  Params empty;
  EXPECT_TRUE(EscapeATParamCefString(empty.list));
}

// Conversion runs through the list in order, in place, and stops at the first type it cannot
// convert. After a false result the list is a mix of converted texts and raw values.
TEST(ATEscapeTest, UnsupportedTypesStopTheConversion) {
  const struct {
    ATParamType type;
    // Used only to label failures here. For AT_PARAM_FLOAT it is the same 7 that the refusal
    // message "Parameter type 7 not supported" carries.
    int number;
  } cases[] = {{AT_PARAM_UINT16, 1}, {AT_PARAM_INT16, 4}, {AT_PARAM_FLOAT, 7}, {AT_PARAM_BYTE, 10},
               {AT_PARAM_WCHAR, 11}};
  for (const auto& c : cases) {
    Params p;
    p.text("x=1");
    if (c.type == AT_PARAM_FLOAT)
      p.add(c.type, double(1.5));
    else
      p.add(c.type, int(3));
    p.add(AT_PARAM_UINT32, unsigned(5));
    EXPECT_FALSE(EscapeATParamCefString(p.list)) << c.number;
    // The first stays converted, the third untouched.
    EXPECT_EQ("x\\=1", p.at(0)) << c.number;
    // Four bytes is the size of the raw unsigned value. Converted to the text "5" it would have
    // length 1.
    EXPECT_EQ(4u, p.list[2]->length) << c.number;
    unsigned v = 0;
    // The value is still binary, so its bytes are copied into an unsigned instead of being read as
    // text or through a cast pointer.
    std::memcpy(&v, p.list[2]->value, sizeof v);
    EXPECT_EQ(5u, v) << c.number;
  }
}

// The buffer size includes the NUL. "ab=c" grows to five characters and fills the six bytes
// exactly, while "abc=d" grows to six and would need seven. A text that does not fit, a null text
// and a zero size all give null, so callers must check the result before using the buffer.
TEST(ATEscapeFieldTest, ReportsATextThatDoesNotFit) {
  char buf[6];
  EXPECT_EQ(buf, ATEscapeField(buf, sizeof buf, "ab=c"));
  EXPECT_STREQ("ab\\=c", buf);
  EXPECT_EQ(nullptr, ATEscapeField(buf, sizeof buf, "abc=d"));
  EXPECT_EQ(nullptr, ATEscapeField(buf, sizeof buf, nullptr));
  EXPECT_EQ(nullptr, ATEscapeField(buf, 0, "a"));
}

// ---- The syslog target --------------------------------------------------------

class SyslogTargetTest : public audit_testing::AuditTrailTest {
 protected:
  void SetUp() override {
    audit_testing::AuditTrailTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be tested here to keep the rest of the setup from running.
    if (IsSkipped() || HasFatalFailure()) return;
    audit_testing::loadConfig();
  }

  // Fills in the arguments the tests share. The user and session can be chosen per call, and a
  // null session is written as N/A. The host name passed here does not show up in the expected
  // lines.
  int write(const char* category, int id, Params& p, const char* user = "alice", const char* session = nullptr) {
    return SetAuditTrailEvent_Syslog("Olvanti Suite", category, id, &m_time, "host1", user, nullptr, session, 4242,
                                     p.list);
  }

  // Written as utc in whole milliseconds, with the rest cut off: 1600000000 s and 123456 us give
  // 1600000000123.
  struct timeval m_time = {1600000000, 123456};
};

// The line for one "DC1" parameter with the defaults of write(). Several tests compare against it
// whole, so a change to those defaults or to m_time has to be made here too.
const char* const EXAMPLE_LINE =
    "AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice pid=4242 "
    "utc=1600000000123 olvantiEventID=23700 PQSessID=N/A PQInst=N/A status=GRANTED server=DC1";

TEST_F(SyslogTargetTest, LineOfATrustedPathEvent) {
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p));
  EXPECT_EQ((std::vector<std::string>{EXAMPLE_LINE}), auditLines()) << joined(log_testing::logBodies());
  // No collector library is installed in this test. That is reported in the debug log and gives
  // PQInst=N/A, but the event is still written and the call returns 0.
  EXPECT_TRUE(hasDebug("audittrail.plugin", "PQ audit trail library is unavailable"));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "Escape the audit trail event parameter to [DC1]"));
}

// The type of a parameter is not tied to its field: a time may fill ccache, and -1 may fill
// process. The product name passed in is not what gets written, as "Any Product" still yields
// "Olvanti Suite" in the line.
TEST_F(SyslogTargetTest, LineWithEveryConvertibleKind) {
  // "Kerberos" 200: process, pid, ccache, principal.
  Params p;
  struct timeval tv = {1599999999, 1000};
  // 1 << 40 is 1099511627776, which does not fit in 32 bits, so a conversion that narrowed the
  // value would show up in the pid field.
  p.text("kcm|daemon").add(AT_PARAM_UINT64, uint64_t(1ull << 40)).add(AT_PARAM_EPOCHTIME, tv).text("a=b");
  EXPECT_EQ(0, SetAuditTrailEvent_Syslog("Any Product", "Kerberos", 200, &m_time, nullptr, "bob", nullptr,
                                         "0f8fad5b-d9cb-469f-a165-70867728950e", 1, p.list));
  Params q;
  q.add(AT_PARAM_INT32, int(-1)).add(AT_PARAM_UINT32, unsigned(77)).add(AT_PARAM_INT64, int64_t(-12));
  EXPECT_EQ(0, write("Kerberos", 100, q));
  EXPECT_EQ((std::vector<std::string>{
                "AUDIT_TRAIL|Olvanti Suite|Kerberos|1.0|200|Initializing KCM credential cache succeeded|5|user=bob "
                "pid=1 utc=1600000000123 olvantiEventID=63200 PQSessID=0f8fad5b-d9cb-469f-a165-70867728950e "
                "PQInst=N/A status=SUCCESS service=kcm process=kcm\\|daemon pid=1099511627776 "
                "ccache=1599999999.001 principal=a\\=b",
                "AUDIT_TRAIL|Olvanti Suite|Kerberos|1.0|100|Generating new KCM credential cache name succeeded|5|"
                "user=alice pid=4242 utc=1600000000123 olvantiEventID=63100 PQSessID=N/A PQInst=N/A status=SUCCESS "
                "service=kcm process=-1 pid=77 ccache=-12",
            }),
            auditLines());
  EXPECT_TRUE(hasDebug("audittrail.plugin", "UINT64 parameter value: [1099511627776]"));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "EPOCHTIME parameter value: [1599999999.001]"));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "INT32 parameter value: [-1]"));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "UINT32 parameter value: [77]"));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "INT64 parameter value: [-12]"));
}

// No parameters is valid when the event defines none. A null text still counts as a parameter, so
// event 2700 passes its count check and ends in "server=" with nothing after it.
TEST_F(SyslogTargetTest, EventWithoutParametersAndParameterWithoutValue) {
  Params none;
  EXPECT_EQ(0, write("Olvanti Commands", 500, none));
  Params nullText;
  nullText.text(nullptr);
  EXPECT_EQ(0, write("Trusted Path", 2700, nullText));
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(2u, lines.size()) << joined(log_testing::logBodies());
  EXPECT_EQ("AUDIT_TRAIL|Olvanti Suite|Olvanti Commands|1.0|500|Session auditing started|5|user=alice pid=4242 "
            "utc=1600000000123 olvantiEventID=18500 PQSessID=N/A PQInst=N/A status=SUCCESS",
            lines[0]);
  EXPECT_EQ("AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice pid=4242 "
            "utc=1600000000123 olvantiEventID=23700 PQSessID=N/A PQInst=N/A status=GRANTED server=",
            lines[1]);
}

struct RefusalCase {
  const char* category;
  int id;
  int params;  // UTF8STRING parameters given
  // Adds one float after the texts, so the event is given params + 1 parameters.
  bool withFloat;
  // 5 for an unknown category, 6 for an unknown event ID, 7 for a wrong parameter count and 9 for
  // a type that cannot be converted.
  int result;
  std::vector<std::string> messages;
};

// In the last case one text and one float make up the two parameters that 2701 defines. The count
// is therefore right, and the refusal comes from the type alone.
TEST_F(SyslogTargetTest, RefusalsWriteNoLine) {
  const RefusalCase cases[] = {
      {"trusted path", 2700, 1, false, 5, {"Invalid category trusted path", "Failed to get category ID for trusted path"}},
      {"Nowhere", 1, 0, false, 5, {"Invalid category Nowhere", "Failed to get category ID for Nowhere"}},
      {"Trusted Path", 2702, 1, false, 6, {"Invalid event ID 2702"}},
      {"Trusted Path", 2700, 0, false, 7,
       {"Invalid number of parameters for the event ID 2700: 1 parameter(s) is defined but the event is set with 0 "
        "parameter(s)."}},
      {"Trusted Path", 2701, 3, false, 7,
       {"Invalid number of parameters for the event ID 2701: 2 parameter(s) is defined but the event is set with 3 "
        "parameter(s)."}},
      {"Trusted Path", 2701, 1, true, 9, {"Parameter type 7 not supported"}},
  };
  for (const RefusalCase& c : cases) {
    Params p;
    for (int i = 0; i < c.params; ++i) p.text("x");
    if (c.withFloat) p.add(AT_PARAM_FLOAT, double(2.5));
    EXPECT_EQ(c.result, write(c.category, c.id, p)) << c.category << " " << c.id;
    for (const std::string& m : c.messages)
      EXPECT_TRUE(hasDebug("audittrail.plugin", m)) << m << "\n" << joined(log_testing::logBodies());
  }
  // Checked once after the loop, which covers every case because the log keeps growing during the
  // test.
  EXPECT_TRUE(auditLines().empty()) << joined(auditLines());
}

TEST_F(SyslogTargetTest, LongEventsWriteTheirFormatToTheDebugLog) {
  Params thirteen;
  // The string from to_string is gone at the end of this statement, so text() has to keep its own
  // copy for the values to be readable later.
  for (int i = 0; i < 13; ++i) thirteen.text(std::to_string(i).c_str());
  EXPECT_EQ(0, write("Skarnel Advanced Monitoring", 200, thirteen));
  EXPECT_TRUE(hasDebug("audittrail.plugin",
                       "event format: status=SUCCESS syscall=0 exitcode=1 timestamp=2 auid=3 uid=4 procid=5 ppid=6 "
                       "gid=7 euid=8 cwd=9 cmd=10 argc=11 args=12"))
      << joined(log_testing::logBodies());
  Params fifteen;
  for (int i = 0; i < 15; ++i) fifteen.text("v");
  EXPECT_EQ(0, write("MFA", 103, fifteen));
  // The message for 15 parameters has a semicolon after "event format" where the one for 13 has a
  // colon. The 13-parameter event written before is therefore not counted here.
  EXPECT_EQ(1u, audit_testing::logged("DEBUG audittrail.plugin event format; status=FAILED service=v").size());
  EXPECT_EQ(2u, auditLines().size());
}

TEST_F(SyslogTargetTest, UserNameIsKeptExceptWhatEndsAFieldOrTheLine) {
  // A down-level name reads as the user it names; "|", CR and LF are escaped
  // as in a parameter, so that a chosen name can neither add a field nor end
  // the line.
  struct Case {
    const char* user;
    // Unlike in a parameter, '=' and the backslash stay as they are in a user name: "eve|x=y"
    // gains a backslash before the '|' only.
    const char* written;
  } cases[] = {
      {"EXAMPLE\\alice", "EXAMPLE\\alice"},
      {"alice@EXAMPLE.TEST", "alice@EXAMPLE.TEST"},
      {"eve|x=y", "eve\\|x=y"},
      {"eve\nAUDIT_TRAIL|Olvanti Suite|forged", "eve\\nAUDIT_TRAIL\\|Olvanti Suite\\|forged"},
      {"eve\r", "eve\\r"},
  };
  size_t written = 0;
  for (const Case& c : cases) {
    Params p;
    p.text("DC1");
    EXPECT_EQ(0, write("Trusted Path", 2700, p, c.user));
    std::vector<std::string> bodies = log_testing::logBodies();
    std::vector<std::string> lines = auditLines();
    // The log is not cleared between rounds, so the number of lines must grow by exactly one each
    // time, and the newest line is the last.
    ASSERT_EQ(++written, lines.size()) << joined(bodies);
    EXPECT_EQ(std::string("AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=") +
                  c.written +
                  " pid=4242 utc=1600000000123 olvantiEventID=23700 PQSessID=N/A PQInst=N/A status=GRANTED "
                  "server=DC1",
              lines.back());
    // Searches all log bodies, debug messages included. The escaped form has a backslash before
    // each '|', so it does not match this raw text.
    for (const std::string& b : bodies) EXPECT_EQ(std::string::npos, b.find("AUDIT_TRAIL|Olvanti Suite|forged")) << b;
  }
}

// The text after the line break imitates a complete log entry, level included. Because the
// parameter begins with "DC1", the result must be EXAMPLE_LINE with the escaped remainder attached
// to the same line.
TEST_F(SyslogTargetTest, ChosenParameterCannotStartANewLine) {
  Params p;
  p.text("DC1\nINFO  AUDIT_TRAIL|Olvanti Suite|Trusted Path|forged\r");
  EXPECT_EQ(0, write("Trusted Path", 2700, p));
  std::vector<std::string> bodies = log_testing::logBodies();
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size()) << joined(bodies);
  EXPECT_EQ(std::string(EXAMPLE_LINE) + "\\nINFO  AUDIT_TRAIL\\|Olvanti Suite\\|Trusted Path\\|forged\\r", lines[0]);
}

TEST_F(SyslogTargetTest, ThreadTagIsKeptButNotWritten) {
  vorn::Logger::SetThreadTag("worker-7");
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p));
  // SetThreadTag returns the tag that was set before. This one call both proves that writing the
  // event left "worker-7" in place and clears it again.
  EXPECT_EQ("worker-7", vorn::Logger::SetThreadTag(nullptr));
  EXPECT_EQ((std::vector<std::string>{EXAMPLE_LINE}), auditLines()) << joined(log_testing::logBodies());
}

// The event line is logged at INFO, so a threshold of WARN drops it. The call still returns 0:
// success does not mean that a line was written.
TEST_F(SyslogTargetTest, LineFollowsTheLoggerLevel) {
  audit_testing::loadConfig("log.client.audittrail: WARN\n");
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p));
  EXPECT_TRUE(auditLines().empty());
}

// ---- The installation name from the collector library ------------------------

struct InstallationCase {
  const char* library;
  const char* name;  // null: the library gives none
  const char* session;
  const char* field;  // expected "PQSessID=... PQInst=..."
};

// GoogleTest finds this overload by the argument's type and uses it to print the case. Without a
// '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is kept.
void PrintTo(const InstallationCase& c, std::ostream* os) {
  const std::string library = c.library;
  *os << library.substr(library.rfind('/') + 1) << "-" << (c.name != nullptr ? c.name : "(none)");
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base next to the one SyslogTargetTest already has.
class InstallationNameTest : public SyslogTargetTest, public ::testing::WithParamInterface<InstallationCase> {};

TEST_P(InstallationNameTest, SessionAndInstallationFields) {
  const InstallationCase& c = GetParam();
  // Set before the library is installed and the event written. A null name leaves the environment
  // variable untouched.
  if (c.name != nullptr) ::setenv("ATAPI_STANDIN_INSTALLATION", c.name, 1);
  audit_testing::installLibrary(c.library);
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p, "alice", c.session));
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size()) << joined(log_testing::logBodies());
  EXPECT_EQ(std::string("AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice "
                        "pid=4242 utc=1600000000123 olvantiEventID=23700 ") +
                c.field + " status=GRANTED server=DC1",
            lines[0]);
}

// A usable name and session are escaped like parameters. An empty text reads N/A just as a null
// one does. The last two libraries yield N/A even though a name is set in the environment.
INSTANTIATE_TEST_SUITE_P(
    Fields, InstallationNameTest,
    ::testing::Values(
        InstallationCase{ATAPI_STANDIN_LIB, "Zone=West|2", "s-1", "PQSessID=s-1 PQInst=Zone\\=West\\|2"},
        InstallationCase{ATAPI_STANDIN_LIB, "", "", "PQSessID=N/A PQInst=N/A"},
        InstallationCase{ATAPI_STANDIN_LIB, nullptr, nullptr, "PQSessID=N/A PQInst=N/A"},
        InstallationCase{ATAPI_STANDIN_NOINSTALLATION_LIB, "Ignored", nullptr, "PQSessID=N/A PQInst=N/A"},
        InstallationCase{ATAPI_STANDIN_NOCOMMAND_LIB, "Unbound", nullptr, "PQSessID=N/A PQInst=N/A"}));

// Session and installation follow the parameter rules, not those of the user name: '|', CR, LF,
// '=' and the backslash are all escaped.
TEST_F(SyslogTargetTest, SessionAndInstallationSeparatorsAreEscaped) {
  ::setenv("ATAPI_STANDIN_INSTALLATION", "I|n\nst\r=\\", 1);
  audit_testing::installLibrary();
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p, "alice", "S|e\nss\r=\\"));
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size()) << joined(log_testing::logBodies());
  EXPECT_EQ("AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice pid=4242 "
            "utc=1600000000123 olvantiEventID=23700 PQSessID=S\\|e\\nss\\r\\=\\\\ PQInst=I\\|n\\nst\\r\\=\\\\ "
            "status=GRANTED server=DC1",
            lines[0]);
}

// Spaces are kept, so it is the escaped '=' that keeps "user=root" inside the session value: it is
// written as "user\=root" and does not read as a second user field.
TEST_F(SyslogTargetTest, ChosenSessionAndInstallationCannotForgeFieldsOrLines) {
  ::setenv("ATAPI_STANDIN_INSTALLATION", "West\r\nINFO  AUDIT_TRAIL|Olvanti Suite|forged-by-installation", 1);
  audit_testing::installLibrary();
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p, "alice", "s-1 user=root\nINFO  AUDIT_TRAIL|Olvanti Suite|forged"));
  std::vector<std::string> bodies = log_testing::logBodies();
  std::vector<std::string> lines = auditLines();
  ASSERT_EQ(1u, lines.size()) << joined(bodies);
  EXPECT_EQ("AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice pid=4242 "
            "utc=1600000000123 olvantiEventID=23700 PQSessID=s-1 user\\=root\\nINFO  AUDIT_TRAIL\\|Olvanti Suite\\|"
            "forged PQInst=West\\r\\nINFO  AUDIT_TRAIL\\|Olvanti Suite\\|forged-by-installation status=GRANTED "
            "server=DC1",
            lines[0]);
  // The installation text begins with the same characters, so this one search covers both chosen
  // values.
  for (const std::string& b : bodies) EXPECT_EQ(std::string::npos, b.find("AUDIT_TRAIL|Olvanti Suite|forged")) << b;
}

// Escaped, the name would take 1200 characters. A name that does not fit is replaced by N/A as a
// whole instead of being cut, which could split an escape pair, and the event itself is still
// written.
TEST_F(SyslogTargetTest, InstallationNameThatDoesNotFitReadsNA) {
  ::setenv("ATAPI_STANDIN_INSTALLATION", std::string(600, '|').c_str(), 1);
  audit_testing::installLibrary();
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, write("Trusted Path", 2700, p));
  EXPECT_EQ((std::vector<std::string>{EXAMPLE_LINE}), auditLines());
}

// ---- Through a real syslog daemon ---------------------------------------------

class AuditSyslogDaemonTest : public audit_testing::AuditTrailTest {
 protected:
  void SetUp() override {
    audit_testing::AuditTrailTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!syslog_testing::haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
    // The working directory has to exist before the daemon is started in it.
    vorn_test::runCommand("mkdir -p /tmp/rsyslog");
    std::string out;
    ASSERT_TRUE(m_syslog.start("/tmp/rsyslog", &out)) << "rsyslogd did not start: " << out;
  }

  // GoogleTest runs TearDown even when SetUp skipped or failed, so stop() must cope with a daemon
  // that was never started.
  void TearDown() override { m_syslog.stop(); }

  // The daemon's lines that contain marker, once count have arrived (at most
  // ten seconds).
  std::vector<std::string> messages(const std::string& marker, size_t count) {
    return m_syslog.messages(marker, count);
  }

  syslog_testing::RsyslogPeer m_syslog;
};

TEST_F(AuditSyslogDaemonTest, LineReachesTheSystemLogAtInfo) {
  // The facility has to be configured before the event is written, as the daemon's line is
  // expected to begin with it. SetUp loads no logging configuration in this fixture.
  log_testing::loadConfig("logger.facility.client: authpriv\n");
  struct timeval t = {1600000000, 123456};
  const char* const user = "alice\nAUDIT_TRAIL|forged";
  Params p;
  p.text("DC1");
  EXPECT_EQ(0, SetAuditTrailEvent_Syslog("Olvanti Suite", "Trusted Path", 2700, &t, "host1", user, nullptr, nullptr,
                                         4242, p.list));
  // The tag is the program's short name and process ID, as in "name[123]". It is built at run time
  // because both depend on how the test is run.
  const std::string tag = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]";
  EXPECT_EQ((std::vector<std::string>{
                "authpriv|info|" + tag +
                ":| INFO  AUDIT_TRAIL|Olvanti Suite|Trusted Path|1.0|2700|Trusted path granted|5|user=alice\\n"
                "AUDIT_TRAIL\\|forged pid=4242 utc=1600000000123 olvantiEventID=23700 PQSessID=N/A PQInst=N/A "
                "status=GRANTED server=DC1"}),
            messages("AUDIT_TRAIL", 1));
}

}  // namespace
