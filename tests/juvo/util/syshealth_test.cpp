// System status codes (the exception-to-status mapping, the code tables and
// the texts of every error system) and the subsystem health registry (state
// changes, queries, its report and its log lines).
#include "juvo/util/include/syshealth.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

// The com_err header carries no C++ linkage block of its own.
extern "C" {
#include <com_err.h>
}
#include <krb5.h>
#include <ldap.h>

#include <gtest/gtest.h>

#include "juvo/util/include/error_texts.h"
#include "support/log_testing.h"
#include "juvo/util/include/thread.h"

using log_testing::joined;
using log_testing::logBodies;
using vorn::SysStatusMap;

// Declared by hand so that the test can ask the library for its change-password texts. The C
// linkage must match, or the linker would look for a mangled C++ name.
extern "C" krb5_error_code KRB5_CALLCONV krb5_chpw_result_code_string(krb5_context context, int result_code,
                                                                      char** code_string);

namespace {

// An exception of the class name (its class id comes from the name) with rc.
VORNException make(const char* className, int rc, const char* message = "failure text") {
  // The exception takes its message first and the class name second, the reverse of this helper's
  // order. Both are strings, so a swap would still compile.
  return VORNException(message, className, rc);
}

// Codes such as 0xC000006D do not fit a signed int, and a bare literal in a braced int field would
// be a narrowing error. The cast keeps the 32 bits: 0xC000006D becomes -1073741715, the form in
// which the status stores it.
int code32(uint32_t code) { return static_cast<int>(code); }

// The ctime text of t without its newline.
std::string ctimeText(time_t t) {
  char buffer[64];
  std::string text = ::ctime_r(&t, buffer);
  // ctime_r ends its text with a newline, while recordText places its own line ends, so the
  // newline has to go.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Checks each field and not just isOk(), which is also true for a status that still carries a
// message, a detail or an error system.
void expectEmpty(const SysStatusMap& s) {
  EXPECT_EQ(0, s.exceptionClass());
  EXPECT_EQ(0, s.errSysCode());
  EXPECT_EQ("", s.message());
  EXPECT_EQ("", s.detail());
  EXPECT_EQ(0, s.errSystem());
  EXPECT_EQ(0, s.apiCode());
  EXPECT_EQ(0, s.validationResult());
  EXPECT_TRUE(s.isOk());
}

// ---- Status from an exception --------------------------------------------------

TEST(SysStatusMapTest, EmptyStatus) {
  expectEmpty(SysStatusMap());
  // Starts from a filled status so that the all-zero assign has something to overwrite. The
  // default-constructed status and the blanked one must be indistinguishable.
  SysStatusMap s(make("KerberosException", 5), "op");
  s.assign(0, 0, "", 0, 0, 0, "");
  expectEmpty(s);
}

// For classes with a rule, the system, code and results come from the class alone and rc is
// dropped: IOException with rc 7 gives 1003, TryAgainException with rc 9 gives -1. A class without
// a rule keeps its rc, except that 0 turns into -1. An unknown class name gets class id 0 but
// still keeps its code.
TEST(SysStatusMapTest, ExceptionClassDecidesSystemCodeAndResults) {
  struct Case {
    const char* className;
    int rc;
    int classId;
    int errSystem;
    int code;
    int validation;
    int api;
  } cases[] = {
      {"IOException", 7, 2, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"SystemException", -1, 3, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"DomainNotFoundException", 0, 8, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"ExtSchemaException", 1, 17, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"EndOfFileException", 1, 18, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"FileSecurityException", 3, 54, ZAV_ERR_SYS_BASE, 1003, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
      {"NotFoundException", 2, 4, ZAV_ERR_SYS_BASE, 1008, ValidationResult_NotFound, ZAV_CODE_NO_SUCH_OBJECT},
      {"TryAgainException", 9, 5, ZAV_ERR_SYS_BASE, -1, ValidationResult_TryAgain, ZAV_TRY_AGAIN},
      {"BadDataException", 0, 9, ZAV_ERR_SYS_BASE, 1004, ValidationResult_BadData, ZAV_CODE_BAD_DATA},
      {"AllocationFailedException", 12, 15, ZAV_ERR_SYS_BASE, 1026, ValidationResult_NoMemory, ZAV_CODE_NOMEM},
      {"DNSUnavailableException", 3, 16, ZAV_ERR_SYS_DNS, -1, ValidationResult_NoDNS, ZAV_CODE_NO_DNS},
      {"NetBufException", 3, 27, ZAV_ERR_SYS_NETWORK, 5, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
      {"NetIFException", 0, 39, ZAV_ERR_SYS_NETWORK, 5, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
      {"NetAddrException", 1, 43, ZAV_ERR_SYS_NETWORK, 5, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
      {"FipsNonCompliantException", 77, 52, ZAV_ERR_SYS_FIPS, 1, ValidationResult_FipsNonCompliant,
       ZAV_CODE_FIPS_NONCOMPLIANT},
      // Classes without a rule: no system, the code kept (0 becoming -1), no results.
      {"TimeoutException", 0, 13, ZAV_ERR_SYS_NONE, -1, 0, 0},
      {"TimeoutException", 110, 13, ZAV_ERR_SYS_NONE, 110, 0, 0},
      {"NoSuchClassAtAll", 4, 0, ZAV_ERR_SYS_NONE, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SysStatusMap s(make(c.className, c.rc, "what it said"), "the operation");
    EXPECT_EQ(c.classId, s.exceptionClass()) << c.className;
    EXPECT_EQ(c.errSystem, s.errSystem()) << c.className;
    EXPECT_EQ(c.code, s.errSysCode()) << c.className << " rc " << c.rc;
    EXPECT_EQ(c.validation, s.validationResult()) << c.className;
    EXPECT_EQ(c.api, s.apiCode()) << c.className;
    EXPECT_EQ("what it said", s.message()) << c.className;
    EXPECT_EQ("the operation", s.detail()) << c.className;
    // Even the unknown class is not ok. Its class id and both results are 0, so the kept code 4 is
    // what makes isOk() false.
    EXPECT_FALSE(s.isOk()) << c.className;
  }
}

// These classes keep rc as the system code and look the results up in the table of their error
// system. A code without a row gives ExtendedError and ZAV_CODE_SYS_ERROR. An rc of 0 is turned
// into -1 before the lookup, so the same 0 ends as NoServer for LDAP, which has a row for -1, but
// as ExtendedError for Kerberos and NT status.
TEST(SysStatusMapTest, CodeTablesOfTheErrorSystems) {
  struct Case {
    const char* className;
    int rc;
    int errSystem;
    int code;
    int validation;
    int api;
  } cases[] = {
      // Kerberos
      {"KerberosException", code32(0x96C73A18), ZAV_ERR_SYS_KERBEROS, code32(0x96C73A18),
       ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
      {"KerberosException", code32(0x96C73A00), ZAV_ERR_SYS_KERBEROS, code32(0x96C73A00), ValidationResult_Success,
       ZAV_CODE_SUCCESS},
      {"KerberosException", code32(0x96C73A12), ZAV_ERR_SYS_KERBEROS, code32(0x96C73A12),
       ValidationResult_AccountLocked, ZAV_CODE_ACCOUNT_LOCKED},
      {"KerberosException", code32(0x96C73A9C), ZAV_ERR_SYS_KERBEROS, code32(0x96C73A9C), ValidationResult_NoServer,
       ZAV_CODE_SERVER_UNREACHABLE},
      {"KerberosException", code32(0x96C73A19), ZAV_ERR_SYS_KERBEROS, code32(0x96C73A19),
       ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      {"KerberosException", 0, ZAV_ERR_SYS_KERBEROS, -1, ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      // LDAP: 0 becomes -1, which the table maps to no server
      {"LDAPException", 0, ZAV_ERR_SYS_LDAP, -1, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
      {"LDAPException", 49, ZAV_ERR_SYS_LDAP, 49, ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
      {"LDAPReferralException", 7, ZAV_ERR_SYS_LDAP, 7, ValidationResult_WorkstationDenied,
       ZAV_CODE_WORKSTATION_DENIED},
      {"LDAPNoSuchObjectException", 32, ZAV_ERR_SYS_LDAP, 32, ValidationResult_NoSuchObject,
       ZAV_CODE_NO_SUCH_OBJECT},
      {"LDAPException", -14, ZAV_ERR_SYS_LDAP, -14, ValidationResult_NoMore, ZAV_CODE_NO_MORE},
      {"LDAPException", -15, ZAV_ERR_SYS_LDAP, -15, ValidationResult_InProgress, ZAV_CODE_SEARCH_IN_PROGRESS},
      {"LDAPException", 68, ZAV_ERR_SYS_LDAP, 68, ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      // NT status
      {"SMBException", code32(0xC000006D), ZAV_ERR_SYS_NTSTATUS, code32(0xC000006D), ValidationResult_LogonFailure,
       ZAV_CODE_LOGON_FAILURE},
      {"NTLMException", code32(0xC0000234), ZAV_ERR_SYS_NTSTATUS, code32(0xC0000234),
       ValidationResult_AccountLocked, ZAV_CODE_ACCOUNT_LOCKED},
      {"RPCException", 1311, ZAV_ERR_SYS_NTSTATUS, 1311, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
      {"RPCException", 0, ZAV_ERR_SYS_NTSTATUS, -1, ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      // Network (errno values)
      {"BSDSocketsException", 113, ZAV_ERR_SYS_NETWORK, 113, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
      {"BSDSocketsException", 107, ZAV_ERR_SYS_NETWORK, 107, ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},
      {"BSDSocketsException", 111, ZAV_ERR_SYS_NETWORK, 111, ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      // Base library codes
      {"BaseException", 1004, ZAV_ERR_SYS_BASE, 1004, ValidationResult_BadData, ZAV_CODE_BAD_DATA},
      {"BaseException", 1034, ZAV_ERR_SYS_BASE, 1034, ValidationResult_InAnotherDomain, ZAV_CODE_FOREIGN_DOMAIN},
      {"BaseException", 1042, ZAV_ERR_SYS_BASE, 1042, ValidationResult_LogonFailure, ZAV_CODE_LOGON_FAILURE},
      {"BaseException", 1040, ZAV_ERR_SYS_BASE, 1040, ValidationResult_ExtendedError, ZAV_CODE_SYS_ERROR},
      {"BaseException", 1000, ZAV_ERR_SYS_BASE, 1000, ValidationResult_Success, ZAV_CODE_SUCCESS},
  };
  // Class and rc are both printed on failure because one class name fills several rows and would
  // not identify the row by itself.
  for (const Case& c : cases) {
    SysStatusMap s(make(c.className, c.rc), "");
    EXPECT_EQ(c.errSystem, s.errSystem()) << c.className << " " << c.rc;
    EXPECT_EQ(c.code, s.errSysCode()) << c.className << " " << c.rc;
    EXPECT_EQ(c.validation, s.validationResult()) << c.className << " " << c.rc;
    EXPECT_EQ(c.api, s.apiCode()) << c.className << " " << c.rc;
  }
}

TEST(SysStatusMapTest, TableSearchTakesTheFirstMatchingRow) {
  // A row holds the code, then the validation result, then the API code. Code 5 appears twice with
  // different results, so the outcome shows which row was taken.
  const vorn::StatusCodeEntry table[] = {{5, 1, 2}, {5, 3, 4}, {6, 7, 8}};
  SysStatusMap s;
  // The table search reads the code already stored in the status, so setCodes has to come first.
  // With 5 stored, the row {5, 1, 2} wins and {5, 3, 4} is not reached.
  s.setCodes(0, 5, 0, 0);
  s.setCodesFromTable(ZAV_ERR_SYS_AZMAN, table, 3);
  EXPECT_EQ(ZAV_ERR_SYS_AZMAN, s.errSystem());
  EXPECT_EQ(1, s.validationResult());
  EXPECT_EQ(2, s.apiCode());
  s.setCodes(0, 6, 0, 0);
  s.setCodesFromTable(ZAV_ERR_SYS_AZMAN, table, 2);  // the row of 6 lies outside the count
  // A code that is not found does not leave the results at 0: the search writes the generic pair,
  // so an unmapped error still reads as a failure.
  EXPECT_EQ(ValidationResult_ExtendedError, s.validationResult());
  EXPECT_EQ(ZAV_CODE_SYS_ERROR, s.apiCode());
}

TEST(SysStatusMapTest, CopiesCarryEveryField) {
  SysStatusMap s;
  // The values differ from one another so that a field copied into the wrong place shows up. Note
  // the argument order of assign: the API code (14) comes before the validation result (2), the
  // opposite of the table rows.
  s.assign(47, 11, "message", 1, 14, 2, "detail");
  SysStatusMap copy(s);
  SysStatusMap assigned;
  // Assigning to an existing object runs the assignment operator; writing it as an initialiser
  // would run the copy constructor a second time.
  assigned = s;
  for (const SysStatusMap* c : {&copy, &assigned}) {
    EXPECT_EQ(47, c->exceptionClass());
    EXPECT_EQ(11, c->errSysCode());
    EXPECT_EQ("message", c->message());
    EXPECT_EQ(1, c->errSystem());
    EXPECT_EQ(14, c->apiCode());
    EXPECT_EQ(2, c->validationResult());
    EXPECT_EQ("detail", c->detail());
  }
}

// Message, error system and detail do not count: system 7 with both texts set is still ok. Each
// later assign sets a single field to 1, first the API code, then the validation result, then the
// class, to show that each alone is enough to fail.
TEST(SysStatusMapTest, IsOkLooksAtClassCodeAndResultsOnly) {
  SysStatusMap s;
  s.assign(0, 0, "some message", 7, 0, 0, "some detail");
  EXPECT_TRUE(s.isOk());
  s.assign(0, 0, "", 0, 1, 0, "");
  EXPECT_FALSE(s.isOk());
  s.assign(0, 0, "", 0, 0, 1, "");
  EXPECT_FALSE(s.isOk());
  s.assign(1, 0, "", 0, 0, 0, "");
  EXPECT_FALSE(s.isOk());
}

// ---- Texts of the error systems --------------------------------------------------

TEST(SysStatusMapTest, TextOfEachErrorSystem) {
  krb5_context context = nullptr;  // makes the Kerberos library register its code texts
  ASSERT_EQ(0, krb5_init_context(&context));
  char* chpw5 = nullptr;
  // Must succeed before the table below is built, because a std::string is constructed from chpw5
  // and a null pointer is not allowed there.
  ASSERT_EQ(0, krb5_chpw_result_code_string(nullptr, 5, &chpw5));

  // Most expected texts come from the libraries themselves, since their wording can differ between
  // installations. The field is a std::string and not a pointer because functions such as strerror
  // may reuse their buffer on the next call. For Kerberos, the small code 5 gets the
  // change-password text and not a com_err text, and -1 is looked up as the unsigned 32-bit value
  // 0xFFFFFFFF, not as a sign-extended long.
  struct Case {
    int errSystem;
    int code;
    std::string text;
  } cases[] = {
      {ZAV_ERR_SYS_NONE, 5, ""},
      {ZAV_ERR_SYS_KERBEROS, 5, chpw5},
      {ZAV_ERR_SYS_KERBEROS, code32(0x96C73A18), "Preauthentication failed"},
      {ZAV_ERR_SYS_KERBEROS, -1, error_message(static_cast<long>(0xFFFFFFFFu))},
      {ZAV_ERR_SYS_LDAP, 49, ldap_err2string(49)},
      {ZAV_ERR_SYS_LDAP, -1, ldap_err2string(-1)},
      {ZAV_ERR_SYS_NTSTATUS, code32(0xC000006D), vorn::WinErrorToString(code32(0xC000006D))},
      {ZAV_ERR_SYS_BASE, 1004, vorn::BaseErrorToString(1004)},
      {ZAV_ERR_SYS_AZMAN, 1, "AZMAN error"},
      {ZAV_ERR_SYS_DNS, 1, "DNS error"},
      {ZAV_ERR_SYS_NETWORK, 2, std::strerror(2)},
      {ZAV_ERR_SYS_GP, 1, ""},
      {ZAV_ERR_SYS_FIPS, 1, "FIPS error"},
      {ZAV_ERR_SYS_EOL, 1, "EOL"},
      {11, 1, ""},
      {-1, 1, ""},
  };
  // An empty status has no message or detail to add, so the result is the bare text of the system
  // and code passed in. Systems 11 and -1 show that numbers outside the known ones give an empty
  // text.
  SysStatusMap plain;
  for (const Case& c : cases)
    EXPECT_EQ(c.text, plain.getErrSystemString(c.errSystem, c.code, false)) << c.errSystem << " " << c.code;
  // Pins one library text to a literal, so that the LDAP rows are not only compared with the
  // library's own answer.
  EXPECT_EQ(std::string("Invalid credentials"), ldap_err2string(49));
  krb5_free_context(context);
}

// The system and code come from the arguments, while message and detail come from the status. The
// last argument decides whether the message goes in front. It is joined without a separator, which
// is why the message here ends in a colon and a space.
TEST(SysStatusMapTest, TextWithMessageAndDetail) {
  SysStatusMap s;
  s.assign(44, 2, "connect failed: ", 7, 0, 0, "SMB Connect");
  EXPECT_EQ(std::string("connect failed: ") + std::strerror(2) + " (SMB Connect)", s.getErrSystemString(7, 2, true));
  EXPECT_EQ(std::string(std::strerror(2)) + " (SMB Connect)", s.getErrSystemString(7, 2, false));
  // The detail follows only a text that is not empty.
  EXPECT_EQ("", s.getErrSystemString(ZAV_ERR_SYS_NONE, 2, false));
  EXPECT_EQ("", s.getErrSystemString(ZAV_ERR_SYS_GP, 2, false));
  // The system has no text of its own, but the message makes the result non-empty, so the detail
  // follows. Of the two spaces, one ends the message and the other belongs to the detail's
  // bracket.
  EXPECT_EQ("connect failed:  (SMB Connect)", s.getErrSystemString(ZAV_ERR_SYS_GP, 2, true));
  s.assign(44, 2, "", 7, 0, 0, "");
  // With an empty detail no brackets are added, and the DNS text appears even for code 0.
  EXPECT_EQ("DNS error", s.getErrSystemString(ZAV_ERR_SYS_DNS, 0, true));
}

// The three NT classes hand their rc through unchanged, and here 0 stays 0, unlike in
// SysStatusMap, where it becomes -1. Any other class listed gives 0xC00000C4 whatever its rc: an
// LDAPException carrying 0xC000006D does not pass it on, and SMBClientException is not treated as
// an SMBException.
TEST(SysStatusMapTest, ExceptionToNtStatus) {
  struct Case {
    const char* className;
    int rc;
    uint32_t status;
  } cases[] = {
      {"SMBException", code32(0xC000006D), 0xC000006Du},
      {"NTLMException", code32(0xC0000022), 0xC0000022u},
      {"RPCException", 1311, 1311u},
      {"RPCException", 0, 0u},
      {"LDAPException", code32(0xC000006D), 0xC00000C4u},
      {"SMBClientException", 5, 0xC00000C4u},
      {"Unknown", 0, 0xC00000C4u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, vorn::exceptionToNtStatus(make(c.className, c.rc))) << c.className;
}

// ---- Health registry ------------------------------------------------------------

TEST(SysHealthNamesTest, DefinedSubsystemNames) {
  EXPECT_EQ("Host", vorn::SYS_HEALTH_HOST);
  EXPECT_EQ("SMB", vorn::SYS_HEALTH_SMB);
  EXPECT_EQ("HostPwd", vorn::SYS_HEALTH_HOST_PASSWD);
  EXPECT_EQ("HostAuth", vorn::SYS_HEALTH_HOST_AUTH);
  EXPECT_EQ("PwdVerify", vorn::SYS_HEALTH_PWD_VERIFY);
}

// Opens the report even when the registry holds no records, so the exact comparisons below start
// with it.
const char* const HEADER = "===============System Health===================\n";

// Every line of "subsystem.health" goes to the test log; the registry starts empty.
class SysHealthTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the log is used.
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log.subsystem.health: DEBUG\n"));
    // The registry is reached through free functions and outlives a single test, so records of an
    // earlier test would otherwise change the counts and reports of the next.
    ClearSystemHealth();
    // Clearing the registry writes a log line of its own, so the log is emptied after it. In the
    // other order, tests that check the total number of log lines would see one too many.
    ASSERT_EQ(0, ::truncate(log_testing::TEST_LOG, 0));
  }

  // Counts log lines that end with body and also name subsystem.health, so whatever the logger
  // puts in front does not matter. The length is compared first because the subtraction would wrap
  // around for a line shorter than body.
  static int count(const std::string& body) {
    int n = 0;
    for (const std::string& line : logBodies())
      if (line.size() >= body.size() && line.compare(line.size() - body.size(), body.size(), body) == 0 &&
          line.find("subsystem.health") != std::string::npos)
        ++n;
    return n;
  }

  static std::string recordText(const char* health, const std::string& name, int count, time_t set, time_t reset,
                                int code, const std::string& reason, const std::string& operation) {
    // Must match the report byte for byte, tabs and the closing blank line included, since callers
    // compare whole reports. A reset time of 0 stands for a record that was never reset and prints
    // as "Never".
    return std::string("\tHealthStatus:\t") + health + "\n\tSubSystem:\t" + name + "\n\tErrCount:\t" +
           std::to_string(count) + "\n\tLastSet:\t" + ctimeText(set) + "\n\tLastReset:\t" +
           (reset == 0 ? std::string("Never") : ctimeText(reset)) + "\n\tLastCode:\t" +
           std::to_string(code) + "\n\tLastReason:\t" + reason + "\n\tLastOperation:\t" + operation + "\n\n";
  }
};

TEST_F(SysHealthTest, EmptyRegistry) {
  EXPECT_TRUE(IsSystemHealthy());
  // A name without a record counts as healthy, and its status is the empty one.
  EXPECT_TRUE(IsSubSystemHealthy("SMB"));
  expectEmpty(GetSystemHealthStatus());
  expectEmpty(GetSubSystemHealthStatus("SMB"));
  EXPECT_EQ(std::string(HEADER) + "No health history\n\n", GetSystemHealthReport());
}

TEST_F(SysHealthTest, FirstProblemLogsOnceAndLaterOnesCount) {
  SetSubSystemHealth(vorn::SYS_HEALTH_SMB, make("SMBException", code32(0xC000006D), "logon failed"), "SMB Connect");
  // A second problem while the subsystem is already unhealthy replaces the stored status and
  // raises the count to 2, but writes no log line. A lasting fault therefore does not flood the
  // log.
  SetSubSystemHealth(vorn::SYS_HEALTH_SMB, make("SMBException", code32(0xC0000064), "no such user"), "Sam Bind");
  EXPECT_EQ(1, count("SMB: Subsystem health problem Operation: SMB Connect Reason: logon failed"))
      << joined(logBodies());
  EXPECT_EQ(0, count("Sam Bind Reason: no such user"));
  // The total is checked as well, so a line for the second problem would be noticed whatever its
  // wording.
  EXPECT_EQ(1u, logBodies().size()) << joined(logBodies());

  EXPECT_FALSE(IsSubSystemHealthy("SMB"));
  EXPECT_FALSE(IsSystemHealthy());
  EXPECT_TRUE(IsSubSystemHealthy("HostAuth"));
  SysStatusMap s = GetSubSystemHealthStatus("SMB");
  EXPECT_EQ(code32(0xC0000064), s.errSysCode());
  EXPECT_EQ("no such user", s.message());
  EXPECT_EQ("Sam Bind", s.detail());
  EXPECT_EQ(ValidationResult_InvalidUser, s.validationResult());
  EXPECT_NE(std::string::npos, GetSystemHealthReport().find("\tErrCount:\t2\n"));
}

TEST_F(SysHealthTest, ResetOfUnknownOrHealthyNameChangesNothing) {
  // Resetting a name that has no record must not create one, or the report would no longer say
  // that there is no history.
  ResetSubSystemHealth("HostPwd");
  EXPECT_EQ(std::string(HEADER) + "No health history\n\n", GetSystemHealthReport());
  SetSubSystemHealth("HostPwd", make("KerberosException", code32(0x96C73A18)), "Host change password");
  ResetSubSystemHealth("HostPwd");
  const std::string report = GetSystemHealthReport();
  ResetSubSystemHealth("HostPwd");
  EXPECT_EQ(report, GetSystemHealthReport());
  EXPECT_EQ(1, count("HostPwd: Subsystem health restored")) << joined(logBodies());
  // The two lines are the problem and the first reset. Neither the reset before the problem nor
  // the repeated one may log.
  EXPECT_EQ(2u, logBodies().size()) << joined(logBodies());
}

TEST_F(SysHealthTest, ProblemThenRecovery) {
  // The registry takes its own time stamps, so the test can only bracket them between two clock
  // readings.
  const time_t before = ::time(nullptr);
  SetSubSystemHealth("HostAuth", make("KerberosException", code32(0x96C73A18), "Preauthentication failed"),
                     "Host authenticate");
  ResetSubSystemHealth("HostAuth");
  const time_t after = ::time(nullptr);

  EXPECT_TRUE(IsSubSystemHealthy("HostAuth"));
  EXPECT_TRUE(IsSystemHealthy());
  // After recovery the status query gives an empty status, although the record keeps the last
  // code, reason and operation for the report checked below.
  expectEmpty(GetSubSystemHealthStatus("HostAuth"));
  expectEmpty(GetSystemHealthStatus());
  EXPECT_EQ(1, count("HostAuth: Subsystem health restored"));

  const std::string report = GetSystemHealthReport();
  bool matched = false;
  // Tries each possible pair of set and reset seconds, with the reset not before the set. Usually
  // before equals after and one pair is tried; if the clock goes from 100 to 101 in between, the
  // pairs are (100,100), (100,101) and (101,101).
  for (time_t set = before; set <= after && !matched; ++set)
    for (time_t reset = set; reset <= after && !matched; ++reset)
      matched = report == std::string(HEADER) + recordText("Healthy", "HostAuth", 1, set, reset, code32(0x96C73A18),
                                                           "Preauthentication failed", "Host authenticate");
  EXPECT_TRUE(matched) << report;

  // A new problem after the recovery logs again and counts on.
  SetSubSystemHealth("HostAuth", make("KerberosException", code32(0x96C73A9C), "no KDC"), "Host authenticate");
  EXPECT_EQ(1, count("HostAuth: Subsystem health problem Operation: Host authenticate Reason: no KDC"));
  EXPECT_NE(std::string::npos, GetSystemHealthReport().find("\tHealthStatus:\tUnhealthy\n\tSubSystem:\tHostAuth\n"
                                                            "\tErrCount:\t2\n"));
}

TEST_F(SysHealthTest, SystemStatusIsTheFirstUnhealthyNameInByteOrder) {
  // The problems are set in an order that differs from the byte order of the names, so neither the
  // oldest nor the newest problem would pass for the expected one. HostAuth comes first, then
  // PwdVerify, then SMB, and each reset uncovers the next.
  SetSubSystemHealth("SMB", make("SMBException", code32(0xC000006D), "smb"), "SMB Connect");
  SetSubSystemHealth("HostAuth", make("KerberosException", code32(0x96C73A18), "krb"), "Host authenticate");
  SetSubSystemHealth("PwdVerify", make("LDAPException", 49, "ldap"), "Verify credentials");
  EXPECT_EQ("krb", GetSystemHealthStatus().message());
  ResetSubSystemHealth("HostAuth");
  EXPECT_EQ("ldap", GetSystemHealthStatus().message());
  ResetSubSystemHealth("PwdVerify");
  EXPECT_EQ("smb", GetSystemHealthStatus().message());
  ResetSubSystemHealth("SMB");
  expectEmpty(GetSystemHealthStatus());

  // All three are healthy again by now, yet their records stay in the report, in the same name
  // order.
  const std::string report = GetSystemHealthReport();
  const size_t hostAuth = report.find("\tSubSystem:\tHostAuth\n");
  const size_t pwdVerify = report.find("\tSubSystem:\tPwdVerify\n");
  const size_t smb = report.find("\tSubSystem:\tSMB\n");
  // This one check covers all three searches. npos is the largest size_t, so a missing HostAuth or
  // PwdVerify would fail its less-than comparison below.
  ASSERT_NE(std::string::npos, smb) << report;
  EXPECT_LT(hostAuth, pwdVerify);
  EXPECT_LT(pwdVerify, smb);
}

TEST_F(SysHealthTest, ReportOfAnUnhealthyRecordWithCodeZero) {
  const time_t before = ::time(nullptr);
  // The class has no rule and rc is 0, so the report must show LastCode -1. No reset follows, so
  // LastReset reads "Never".
  SetSubSystemHealth("SMB", make("TimeoutException", 0, "timed out"), "Open NetLogon Secure Channel");
  const time_t after = ::time(nullptr);
  const std::string report = GetSystemHealthReport();
  bool matched = false;
  for (time_t set = before; set <= after && !matched; ++set)
    matched = report == std::string(HEADER) + recordText("Unhealthy", "SMB", 1, set, 0, -1, "timed out",
                                                         "Open NetLogon Secure Channel");
  EXPECT_TRUE(matched) << report;
}

TEST_F(SysHealthTest, ClearForgetsEveryRecord) {
  SetSubSystemHealth("SMB", make("SMBException", 5), "SMB Connect");
  // Brings the count to 2 before the clear. If the record survived, the next problem would make it
  // 3 and not the 1 expected below.
  SetSubSystemHealth("SMB", make("SMBException", 5), "SMB Connect");
  ClearSystemHealth();
  EXPECT_EQ(1, count("System health history cleared")) << joined(logBodies());
  EXPECT_TRUE(IsSystemHealthy());
  EXPECT_EQ(std::string(HEADER) + "No health history\n\n", GetSystemHealthReport());
  SetSubSystemHealth("SMB", make("SMBException", 5), "SMB Connect");
  EXPECT_NE(std::string::npos, GetSystemHealthReport().find("\tErrCount:\t1\n"));
  // One line comes from before the clear and one from after it: with the record gone, the next
  // problem is again a first one and is logged.
  EXPECT_EQ(2, count("SMB: Subsystem health problem Operation: SMB Connect Reason: failure text"));
}

// One subsystem's problems and recoveries, with queries in between.
void* churn(void* name) {
  // Each round ends with a reset, so the name is healthy when the thread finishes, and each round
  // adds exactly one problem to its count.
  for (int i = 0; i < 200; ++i) {
    SetSubSystemHealth(static_cast<const char*>(name), make("BaseException", 1007, "no server"), "op");
    (void)IsSystemHealthy();
    (void)GetSystemHealthStatus();
    (void)GetSystemHealthReport();
    ResetSubSystemHealth(static_cast<const char*>(name));
  }
  return nullptr;
}

TEST_F(SysHealthTest, ConcurrentUpdatesAndQueries) {
  // Every thread has a name of its own, so a record has a single writer and its final count is
  // predictable; what the threads share is the registry. The array is static and the strings are
  // literals, so the pointers stay valid for the threads.
  static const char* const names[] = {"SMB", "HostAuth", "HostPwd", "PwdVerify"};
  {
    Thread threads[4];
    // The cast only satisfies the void* parameter; churn reads the name and does not write to it.
    for (int i = 0; i < 4; ++i) threads[i].start(names[i], churn, const_cast<char*>(names[i]));
    // All threads must be finished before the checks below, which expect the final state.
    for (Thread& t : threads) t.join();
  }
  EXPECT_TRUE(IsSystemHealthy());
  const std::string report = GetSystemHealthReport();
  size_t counts = 0;
  // A lost update would leave a count below 200, so each of the four records has to show exactly
  // that number. The newline in the pattern rules out longer numbers, and the search resumes one
  // character after each hit so that it moves on.
  for (size_t at = report.find("\tErrCount:\t200\n"); at != std::string::npos;
       at = report.find("\tErrCount:\t200\n", at + 1))
    ++counts;
  EXPECT_EQ(4u, counts) << report;
}

}  // namespace
