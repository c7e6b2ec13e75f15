// System status codes and the subsystem health registry: a failure caught as
// an exception becomes a typed status (error system, code, authentication
// result, client API code), and each named subsystem of the agent remembers
// whether its last operation failed, how often, when and why.
#ifndef JUVO_UTIL_INCLUDE_SYSHEALTH_H_
#define JUVO_UTIL_INCLUDE_SYSHEALTH_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "juvo/util/include/error_util.h"

// The error system that a status code belongs to.
enum zavErrSystem {
  ZAV_ERR_SYS_NONE = 0,
  ZAV_ERR_SYS_KERBEROS = 1,  // MIT Kerberos codes; 0 to 7 are password-change results
  ZAV_ERR_SYS_LDAP = 2,      // LDAP result codes and the negative client codes
  ZAV_ERR_SYS_NTSTATUS = 3,  // Win32 errors, HRESULTs and NT status codes
  ZAV_ERR_SYS_BASE = 4,      // the base library's own codes 1000 to 1042
  ZAV_ERR_SYS_AZMAN = 5,
  ZAV_ERR_SYS_DNS = 6,
  ZAV_ERR_SYS_NETWORK = 7,   // errno values
  ZAV_ERR_SYS_GP = 8,
  ZAV_ERR_SYS_FIPS = 9,
  ZAV_ERR_SYS_EOL = 10
};

// The authentication result of a status.
enum ValidationResult {
  ValidationResult_Success = 0,
  ValidationResult_InvalidUser = 1,
  ValidationResult_InvalidPassword = 2,
  ValidationResult_AccountLocked = 3,
  ValidationResult_PasswordExpired = 4,
  ValidationResult_PasswordPolicyNotMatched = 5,
  ValidationResult_PasswordChangeRejected = 6,
  ValidationResult_AccountExpired = 7,
  ValidationResult_WorkstationDenied = 8,
  ValidationResult_ExtendedError = 9,  // a code that its system's table does not know
  ValidationResult_Permission = 10,
  ValidationResult_SystemError = 11,
  ValidationResult_BadPacket = 12,
  ValidationResult_Unknown = 13,
  ValidationResult_NotJoined = 14,
  ValidationResult_ValueNotSet = 15,
  ValidationResult_NoServer = 16,
  ValidationResult_NotFound = 17,
  ValidationResult_InAnotherDomain = 18,
  ValidationResult_ClientDisconnected = 19,
  ValidationResult_ProcessAuthentication = 20,
  ValidationResult_NetworkError = 21,
  ValidationResult_AlreadyJoined = 22,
  ValidationResult_NameMatchesDC = 23,
  ValidationResult_InvalidContainer = 24,
  ValidationResult_GroupPolicyNotFound = 25,
  ValidationResult_ZoneAccessPermission = 26,
  ValidationResult_OutBoundTrust = 27,
  ValidationResult_NoMemory = 28,
  ValidationResult_AccountDisabled = 29,
  ValidationResult_AccountRestriction = 30,
  ValidationResult_NoSuchAttr = 31,
  ValidationResult_NoSuchObject = 32,
  ValidationResult_BadParam = 33,
  ValidationResult_InProgress = 34,
  ValidationResult_NoDNS = 35,
  ValidationResult_LogonFailure = 36,
  ValidationResult_BadComputerObject = 37,
  ValidationResult_NoKelvard = 38,
  ValidationResult_BadData = 39,
  ValidationResult_LogonHours = 40,
  ValidationResult_WorkStation = 41,
  ValidationResult_NoMore = 42,
  ValidationResult_IOError = 43,
  ValidationResult_TryAgain = 44,
  ValidationResult_NotGroupMember = 45,
  ValidationResult_FipsNonCompliant = 46,
  ValidationResult_Blocked = 47,
  ValidationResult_LAST_ENTRY = 48  // end marker, no result
};

// The result code of the client API.
enum zavCode {
  ZAV_CODE_SUCCESS = 0,
  ZAV_CODE_FAILURE = 1,
  ZAV_CODE_NOMEM = 2,
  ZAV_CODE_BAD_OPTION = 3,
  ZAV_CODE_BAD_PARAM = 4,
  ZAV_CODE_BAD_SESSION = 5,
  ZAV_CODE_LUMO_FAILED = 6,
  ZAV_CODE_NO_MORE = 7,
  ZAV_CODE_NO_SUCH_ATTR = 8,
  ZAV_CODE_NO_SUCH_OBJECT = 9,
  ZAV_CODE_SERVER_UNREACHABLE = 10,
  ZAV_CODE_SEARCH_IN_PROGRESS = 11,
  ZAV_CODE_BAD_VERSION = 12,
  ZAV_CODE_INVALID_USER = 13,
  ZAV_CODE_INVALID_PASSWORD = 14,
  ZAV_CODE_ACCOUNT_LOCKED = 15,
  ZAV_CODE_PASSWORD_EXPIRED = 16,
  ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED = 17,
  ZAV_CODE_PASSWORD_CHANGE_REJECTED = 18,
  ZAV_CODE_ACCOUNT_EXPIRED = 19,
  ZAV_CODE_ACCOUNT_DISABLED = 20,
  ZAV_CODE_WORKSTATION_DENIED = 21,
  ZAV_CODE_PERMISSION = 22,
  ZAV_CODE_BAD_PACKET = 23,
  ZAV_CODE_BAD_DATA = 24,
  ZAV_CODE_NOT_JOINED = 25,
  ZAV_CODE_VALUE_NOT_SET = 26,
  ZAV_CODE_IO_ERROR = 27,
  ZAV_CODE_SYS_ERROR = 28,
  ZAV_CODE_NO_SYS_ERROR_INFO = 29,
  ZAV_CODE_WRONG_DATA_TYPE = 30,
  ZAV_CODE_MULTI_VALUE = 31,
  ZAV_CODE_NO_KELVARD = 32,
  ZAV_CODE_LOGON_FAILURE = 33,
  ZAV_CODE_NOT_GROUP_MEMBER = 34,
  ZAV_CODE_FOREIGN_DOMAIN = 35,
  ZAV_CODE_NOT_FOUND = 36,
  ZAV_CODE_EXISTS = 37,
  ZAV_CODE_TRUST_ERROR = 38,
  ZAV_CODE_ACCOUNT_LOGON_HOURS = 39,
  ZAV_CODE_ACCOUNT_WORKSTATION = 40,
  ZAV_TRY_AGAIN = 41,
  ZAV_CODE_NO_DNS = 42,
  ZAV_CODE_BAD_COMPUTER_OBJECT = 43,
  ZAV_CODE_ACCOUNT_RESTRICTION = 44,
  ZAV_CODE_ALREADY_JOINED = 45,
  ZAV_CODE_CLIENT_DISCONNECTED = 46,
  ZAV_CODE_GROUP_POLICY_NOT_FOUND = 47,
  ZAV_CODE_INVALID_CONTAINER = 48,
  ZAV_CODE_NAME_MATCHES_DC = 49,
  ZAV_CODE_NETWORK_ERROR = 50,
  ZAV_CODE_OUT_BOUND_TRUST = 51,
  ZAV_CODE_PROCESS_AUTHENTICATION = 52,
  ZAV_CODE_UNKNOWN = 53,
  ZAV_CODE_ZONE_ACCESS_PERMISSION = 54,
  ZAV_CODE_IN_ANOTHER_DOMAIN = 55,
  ZAV_CODE_FIPS_NONCOMPLIANT = 56,
  ZAV_CODE_BLOCKED = 57,
  ZAV_CODE_REENTERED = 58,
  ZAV_CODE_PASSWORD_DID_CHANGE = 59
};

namespace vorn {

// One row of a code table: a code of one error system and the results it
// maps to.
struct StatusCodeEntry {
  int code;
  int validationResult;  // a ValidationResult
  int apiCode;           // a zavCode
};

// One status: which exception class it came from, its error system and code
// within it, the matching authentication and client API results, the
// exception's message and a caller's detail text. A plain value, copied
// freely between threads.
class SysStatusMap {
 public:
  // The empty status: every number 0, both texts empty.
  SysStatusMap();
  SysStatusMap(const VORNException& exception, const std::string& detail);
  SysStatusMap(const SysStatusMap& other);
  SysStatusMap& operator=(const SysStatusMap& other);
  virtual ~SysStatusMap();

  void assign(int exceptionClass, int errSysCode, const std::string& message, int errSystem, int apiCode,
              int validationResult, const std::string& detail);
  // setStatus with the exception's class id, rc and what().
  void setFromException(const VORNException& exception, const std::string& detail);
  // Replaces the whole status. A code of 0 is stored as -1; the class id then
  // decides the error system, may replace the code, and picks the results
  // (fixed ones, or those of the system's code table).
  void setStatus(int exceptionClass, int rc, const std::string& message, const std::string& detail);
  void setCodes(int errSystem, int errSysCode, int validationResult, int apiCode);
  // Sets the error system and the results of the first row whose code equals
  // the status code; ValidationResult_ExtendedError and ZAV_CODE_SYS_ERROR
  // when no row matches.
  void setCodesFromTable(int errSystem, const StatusCodeEntry* table, int rowCount);

  // True when class id, code, API code and validation result are all 0.
  bool isOk() const;

  // The message (with withMessage) directly followed by the text that error
  // system errSystem gives code, then " (detail)" when both the text so far
  // and the detail are not empty.
  std::string getErrSystemString(int errSystem, int code, bool withMessage) const;

  int exceptionClass() const { return m_exceptionClass; }
  int errSysCode() const { return m_errSysCode; }
  const std::string& message() const { return m_message; }
  const std::string& detail() const { return m_detail; }
  int errSystem() const { return m_errSystem; }
  int apiCode() const { return m_apiCode; }
  int validationResult() const { return m_validationResult; }

 private:
  void clear();

  int m_exceptionClass;  // ecidMapper id; 0 for none
  int m_errSysCode;      // the code within m_errSystem
  std::string m_message;
  std::string m_detail;
  int m_errSystem;  // a zavErrSystem
  int m_apiCode;    // a zavCode
  int m_validationResult;
};

// The NT status for a caught exception: the rc of NTLM, SMB and RPC
// exceptions, 0xC00000C4 for every other one.
uint32_t exceptionToNtStatus(const VORNException& exception);

// The subsystem names the system records problems under ("Host" is defined
// but not used for problems).
extern const std::string SYS_HEALTH_HOST;         // "Host"
extern const std::string SYS_HEALTH_SMB;          // "SMB"
extern const std::string SYS_HEALTH_HOST_PASSWD;  // "HostPwd"
extern const std::string SYS_HEALTH_HOST_AUTH;    // "HostAuth"
extern const std::string SYS_HEALTH_PWD_VERIFY;   // "PwdVerify"

// The health record of one subsystem, made at its first problem.
class SSHealth {
 public:
  SSHealth();
  virtual ~SSHealth();

  bool m_healthy;          // a new record starts healthy
  int m_errCount;          // problems since the record was made; never lowered
  time_t m_lastSet;        // last problem; 0 for never
  time_t m_lastReset;      // last recovery; 0 for never
  SysStatusMap m_status;   // the last problem's status, kept after recovery
};

}  // namespace vorn

// The process-wide registry, guarded by one reader/writer lock.

// Records a problem of the subsystem name: unhealthy, one more error, the time
// and the status of the exception with operation as detail. The change from
// healthy is logged at WARN on "subsystem.health".
void SetSubSystemHealth(const std::string& name, const VORNException& exception, const std::string& operation);
// Marks an unhealthy subsystem healthy again (logged at INFO); count, time
// of the problem and status stay. Nothing happens for an unknown or healthy name.
void ResetSubSystemHealth(const std::string& name);
// Forgets every record.
void ClearSystemHealth();
// True unless the name has a record that is unhealthy.
bool IsSubSystemHealthy(const std::string& name);
// True unless some record is unhealthy.
bool IsSystemHealthy();
// A copy of the status of the unhealthy subsystem name; an empty status
// otherwise.
vorn::SysStatusMap GetSubSystemHealthStatus(const std::string& name);
// A copy of the status of the first unhealthy subsystem in byte order of the
// names; an empty status when all are healthy.
vorn::SysStatusMap GetSystemHealthStatus();
// The text report of every record in name order.
std::string GetSystemHealthReport();

#endif  // JUVO_UTIL_INCLUDE_SYSHEALTH_H_
