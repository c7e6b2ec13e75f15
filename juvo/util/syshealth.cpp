// System status codes (exception to typed status, texts of the error
// systems' codes) and the process-wide subsystem health registry.
#include "juvo/util/include/syshealth.h"

#include <map>

#include <boost/shared_ptr.hpp>
// The com_err header carries no C++ linkage block of its own.
extern "C" {
#include <com_err.h>
}
#include <krb5.h>
#include <ldap.h>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/strutil.h"

// Exported by the Kerberos library without a declaration in its public
// header. It only picks a constant text; the context is not used.
extern "C" krb5_error_code KRB5_CALLCONV krb5_chpw_result_code_string(krb5_context context, int result_code,
                                                                      char** code_string);

namespace {

using vorn::StatusCodeEntry;

// Exception class ids (ecidMapper) that the status mapping knows.
enum {
  // These values are compared with what classID() of an exception returns, so an id cannot be
  // renumbered here alone. An id that has no name in this list falls to the default branch of
  // setStatus.
  ECID_IO = 2,
  ECID_SYSTEM = 3,
  ECID_NOT_FOUND = 4,
  ECID_TRY_AGAIN = 5,
  ECID_DOMAIN_NOT_FOUND = 8,
  ECID_BAD_DATA = 9,
  ECID_ALLOCATION_FAILED = 15,
  ECID_DNS_UNAVAILABLE = 16,
  ECID_EXT_SCHEMA = 17,
  ECID_END_OF_FILE = 18,
  ECID_BASE = 23,
  ECID_NETBUF = 27,
  ECID_NET_IF = 39,
  ECID_NTLM = 40,
  ECID_SMB = 41,
  ECID_RPC = 42,
  ECID_NET_ADDR = 43,
  ECID_BSD_SOCKETS = 44,
  ECID_KERBEROS = 47,
  ECID_LDAP = 48,
  ECID_LDAP_REFERRAL = 49,
  ECID_LDAP_NO_SUCH_OBJECT = 50,
  ECID_FIPS_NON_COMPLIANT = 52,
  ECID_FILE_SECURITY = 54
};

// Codes above 0x7FFFFFFF are stored in the int code fields as their 32-bit pattern.
constexpr int code32(uint32_t code) { return static_cast<int>(code); }

// Each row reads: code of the error system, validation result, API code. Several codes may share
// one result, for example BASE_NO_SERVER and BASE_NO_WRITABLE_DC both give
// ValidationResult_NoServer, so a result cannot be turned back into its code.
const StatusCodeEntry BASE_TABLE[] = {
    {vorn::BASE_SUCCESS, ValidationResult_Success, ZAV_CODE_SUCCESS},
    {vorn::BASE_INVALID_USER, ValidationResult_InvalidUser, ZAV_CODE_INVALID_USER},
    {vorn::BASE_BAD_PACKET, ValidationResult_BadPacket, ZAV_CODE_BAD_PACKET},
    {vorn::BASE_UNKNOWN_ERROR, ValidationResult_Unknown, ZAV_CODE_UNKNOWN},
    {vorn::BASE_BAD_DATA, ValidationResult_BadData, ZAV_CODE_BAD_DATA},
    {vorn::BASE_NOT_JOINED, ValidationResult_NotJoined, ZAV_CODE_NOT_JOINED},
    {vorn::BASE_VALUE_NOT_SET, ValidationResult_ValueNotSet, ZAV_CODE_VALUE_NOT_SET},
    {vorn::BASE_NO_SERVER, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {vorn::BASE_NOT_FOUND, ValidationResult_NoSuchObject, ZAV_CODE_NO_SUCH_OBJECT},
    {vorn::BASE_PERMISSION_ERROR, ValidationResult_Permission, ZAV_CODE_PERMISSION},
    {vorn::BASE_IO_ERROR, ValidationResult_IOError, ZAV_CODE_IO_ERROR},
    {vorn::BASE_ACCOUNT_EXPIRED, ValidationResult_AccountExpired, ZAV_CODE_ACCOUNT_EXPIRED},
    {vorn::BASE_PASSWORD_EXPIRED, ValidationResult_PasswordExpired, ZAV_CODE_PASSWORD_EXPIRED},
    {vorn::BASE_PASSWORD_POLICY_NOT_MATCHED, ValidationResult_PasswordPolicyNotMatched, ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED},
    {vorn::BASE_PASSWORD_CHANGE_REJECTED, ValidationResult_PasswordChangeRejected, ZAV_CODE_PASSWORD_CHANGE_REJECTED},
    {vorn::BASE_WORKSTATION_DENIED, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {vorn::BASE_IN_ANOTHER_DOMAIN, ValidationResult_InAnotherDomain, ZAV_CODE_IN_ANOTHER_DOMAIN},
    {vorn::BASE_CLIENT_DISCONNECTED, ValidationResult_ClientDisconnected, ZAV_CODE_CLIENT_DISCONNECTED},
    {vorn::BASE_PROCESS_AUTHENTICATION, ValidationResult_ProcessAuthentication, ZAV_CODE_PROCESS_AUTHENTICATION},
    {vorn::BASE_NETWORK_ERROR, ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},
    {vorn::BASE_ALREADY_JOINED, ValidationResult_AlreadyJoined, ZAV_CODE_ALREADY_JOINED},
    {vorn::BASE_NAME_MATCHES_DC, ValidationResult_NameMatchesDC, ZAV_CODE_NAME_MATCHES_DC},
    {vorn::BASE_INVALID_CONTAINER, ValidationResult_InvalidContainer, ZAV_CODE_INVALID_CONTAINER},
    {vorn::BASE_GROUP_POLICY_NOT_FOUND, ValidationResult_GroupPolicyNotFound, ZAV_CODE_GROUP_POLICY_NOT_FOUND},
    {vorn::BASE_HOST_ZONE_ACCESS, ValidationResult_ZoneAccessPermission, ZAV_CODE_ZONE_ACCESS_PERMISSION},
    {vorn::BASE_OUTBOUND_TRUST, ValidationResult_OutBoundTrust, ZAV_CODE_OUT_BOUND_TRUST},
    {vorn::BASE_NO_MEMORY, ValidationResult_NoMemory, ZAV_CODE_NOMEM},
    {vorn::BASE_ACCOUNT_DISABLED, ValidationResult_AccountDisabled, ZAV_CODE_ACCOUNT_DISABLED},
    {vorn::BASE_ACCOUNT_LOCKED_OUT, ValidationResult_AccountLocked, ZAV_CODE_ACCOUNT_LOCKED},
    {vorn::BASE_LOGON_HOUR_RESTRICTIONS, ValidationResult_AccountRestriction, ZAV_CODE_ACCOUNT_RESTRICTION},
    {vorn::BASE_INVALID_PASSWORD, ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {vorn::BASE_INVALID_HOST_NAME, ValidationResult_BadComputerObject, ZAV_CODE_BAD_COMPUTER_OBJECT},
    {vorn::BASE_NO_WRITABLE_DC, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {vorn::BASE_TICKET_NOT_CACHED, ValidationResult_LogonFailure, ZAV_CODE_LOGON_FAILURE},
    {vorn::BASE_MIT_REALM_NO_DIRECTORY, ValidationResult_InAnotherDomain, ZAV_CODE_FOREIGN_DOMAIN},
    {vorn::BASE_OPERATION_ABORTED, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR},
    {vorn::BASE_NAME_BLOCKED, ValidationResult_Blocked, ZAV_CODE_BLOCKED},
    {vorn::BASE_NULL_SCHEMA_NOT_IMPLEMENTED, ValidationResult_ValueNotSet, ZAV_CODE_VALUE_NOT_SET},
    {vorn::BASE_NOT_SAME_FOREST, ValidationResult_InAnotherDomain, ZAV_CODE_IN_ANOTHER_DOMAIN},
    {vorn::BASE_IN_PROGRESS, ValidationResult_InProgress, ZAV_CODE_SEARCH_IN_PROGRESS},
    {vorn::BASE_PAC_NOT_VALIDATED, ValidationResult_LogonFailure, ZAV_CODE_LOGON_FAILURE},
};

// The codes are 32-bit patterns that turn negative as int: 0x96C73A18 is stored as -1765328360,
// which is the form rc() has to deliver for the row to match. The rows are not sorted, and the
// lookup does not need them to be. The small codes 0 to 7 that kerberosText knows have no row
// here, so they end as ValidationResult_ExtendedError.
const StatusCodeEntry KERBEROS_TABLE[] = {
    {code32(0x96C73A00), ValidationResult_Success, ZAV_CODE_SUCCESS},
    {code32(0x96C73A01), ValidationResult_AccountExpired, ZAV_CODE_ACCOUNT_EXPIRED},
    {code32(0x96C73A0D), ValidationResult_ValueNotSet, ZAV_CODE_VALUE_NOT_SET},
    {code32(0x96C73A06), ValidationResult_NoSuchObject, ZAV_CODE_NO_SUCH_OBJECT},
    {code32(0x96C73A07), ValidationResult_AccountDisabled, ZAV_CODE_ACCOUNT_DISABLED},
    {code32(0x96C73A12), ValidationResult_AccountLocked, ZAV_CODE_ACCOUNT_LOCKED},
    {code32(0x96C73A14), ValidationResult_AccountDisabled, ZAV_CODE_ACCOUNT_DISABLED},
    {code32(0x96C73A15), ValidationResult_InvalidUser, ZAV_CODE_INVALID_USER},
    {code32(0x96C73A17), ValidationResult_PasswordExpired, ZAV_CODE_PASSWORD_EXPIRED},
    {code32(0x96C73A18), ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {code32(0x96C73A1F), ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {code32(0x96C73A83), ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {code32(0x96C73A89), ValidationResult_NoMemory, ZAV_CODE_NOMEM},
    {code32(0x96C73A90), ValidationResult_InvalidUser, ZAV_CODE_INVALID_USER},
    {code32(0x96C73A9C), ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
};

// The leading rows of code 0 in this table and the next two never match (a
// status code is never 0); they are kept so the tables stay row for row.
const StatusCodeEntry LDAP_TABLE[] = {
    {0, ValidationResult_Success, ZAV_CODE_SUCCESS},
    {7, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {7, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {8, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {13, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {16, ValidationResult_NoSuchAttr, ZAV_CODE_NO_SUCH_ATTR},
    {32, ValidationResult_NoSuchObject, ZAV_CODE_NO_SUCH_OBJECT},
    {34, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
    {47, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {48, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {49, ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {50, ValidationResult_Permission, ZAV_CODE_PERMISSION},
    {64, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
    {-1, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {-5, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {-6, ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {-7, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
    {-9, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM},
    {-10, ValidationResult_NoMemory, ZAV_CODE_NOMEM},
    {-11, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {-14, ValidationResult_NoMore, ZAV_CODE_NO_MORE},
    {-15, ValidationResult_InProgress, ZAV_CODE_SEARCH_IN_PROGRESS},
};

// Two ranges of codes share this table. The 0xC... patterns are negative as int (0xC000006A is
// -1073741718), while the decimal rows at the end stay positive, so the two can never be mistaken
// for each other.
const StatusCodeEntry NTSTATUS_TABLE[] = {
    {0, ValidationResult_Success, ZAV_CODE_SUCCESS},
    {code32(0xC0000064), ValidationResult_InvalidUser, ZAV_CODE_INVALID_USER},
    {code32(0xC000006A), ValidationResult_InvalidPassword, ZAV_CODE_INVALID_PASSWORD},
    {code32(0xC000006D), ValidationResult_LogonFailure, ZAV_CODE_LOGON_FAILURE},
    {code32(0xC0000234), ValidationResult_AccountLocked, ZAV_CODE_ACCOUNT_LOCKED},
    {code32(0xC0000071), ValidationResult_PasswordExpired, ZAV_CODE_PASSWORD_EXPIRED},
    {code32(0xC000006E), ValidationResult_AccountRestriction, ZAV_CODE_ACCOUNT_RESTRICTION},
    {code32(0xC000006F), ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {code32(0xC0000070), ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {code32(0xC000025A), ValidationResult_PasswordChangeRejected, ZAV_CODE_PASSWORD_CHANGE_REJECTED},
    {code32(0xC000025B), ValidationResult_PasswordChangeRejected, ZAV_CODE_PASSWORD_CHANGE_REJECTED},
    {code32(0xC000025C), ValidationResult_PasswordChangeRejected, ZAV_CODE_PASSWORD_CHANGE_REJECTED},
    {code32(0xC0000193), ValidationResult_AccountExpired, ZAV_CODE_ACCOUNT_EXPIRED},
    {code32(0xC0000199), ValidationResult_WorkstationDenied, ZAV_CODE_WORKSTATION_DENIED},
    {code32(0xC0000022), ValidationResult_Permission, ZAV_CODE_PERMISSION},
    {code32(0xC00000C4), ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},
    {code32(0xC000018B), ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {code32(0xC000018D), ValidationResult_BadComputerObject, ZAV_CODE_BAD_COMPUTER_OBJECT},
    {code32(0xC0000072), ValidationResult_AccountDisabled, ZAV_CODE_ACCOUNT_DISABLED},
    {code32(0xC000020D), ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
    {1331, ValidationResult_AccountDisabled, ZAV_CODE_ACCOUNT_DISABLED},
    {1329, ValidationResult_BadComputerObject, ZAV_CODE_BAD_COMPUTER_OBJECT},
    {1311, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},
};

// The codes are written as Linux errno numbers, not as macros, so the rows hold only on a platform
// with the same numbering. An errno without a row still gets a result, the fallback of
// setCodesFromTable.
const StatusCodeEntry NETWORK_TABLE[] = {
    {0, ValidationResult_Success, ZAV_CODE_SUCCESS},
    {62, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},     // ETIME
    {113, ValidationResult_NoServer, ZAV_CODE_SERVER_UNREACHABLE},    // EHOSTUNREACH
    {114, ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},     // EALREADY
    {97, ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},      // EAFNOSUPPORT
    {107, ValidationResult_NetworkError, ZAV_CODE_NETWORK_ERROR},     // ENOTCONN
};

// Taking the array by reference lets the compiler deduce the row count, so a table can grow
// without a count to keep in step. A plain pointer does not compile here, which rules out a wrong
// size.
template <size_t N>
int rows(const StatusCodeEntry (&)[N]) {
  return static_cast<int>(N);
}

// Kerberos codes come from two number ranges with separate text sources: 0 to 7 are results of a
// password change, and everything else is looked up through com_err. A code in the first range
// never falls through to the second, even when no text is found.
std::string kerberosText(int code) {
  if (code >= 0 && code <= 7) {
    char* text = nullptr;
    // The returned text is constant and belongs to the library, so it is copied into the result
    // and not freed.
    if (krb5_chpw_result_code_string(nullptr, code, &text) == 0 && text != nullptr) return text;
    return std::string();
  }
  // Going through unsigned int stops a negative code from being sign-extended where long has 64
  // bits: -1765328360 is passed as 2529638936, that is 0x96C73A18.
  const char* text = error_message(static_cast<long>(static_cast<unsigned int>(code)));
  // The null check is needed because building a std::string from a null pointer is undefined
  // behaviour.
  return text != nullptr ? text : std::string();
}

}  // namespace

namespace vorn {

// ---- SysStatusMap ------------------------------------------------------------

SysStatusMap::SysStatusMap()
    : m_exceptionClass(0), m_errSysCode(0), m_errSystem(0), m_apiCode(0), m_validationResult(0) {}

// Delegating to the default constructor gives the numeric fields defined values before
// setFromException runs.
SysStatusMap::SysStatusMap(const VORNException& exception, const std::string& detail) : SysStatusMap() {
  setFromException(exception, detail);
}

// Copies are member by member and share nothing with the source. The health lookups rely on this
// when they hand out a status that outlives their lock.
SysStatusMap::SysStatusMap(const SysStatusMap& other) = default;

SysStatusMap& SysStatusMap::operator=(const SysStatusMap& other) = default;

SysStatusMap::~SysStatusMap() {}

// Produces the state that isOk accepts: all codes zero and both texts empty.
void SysStatusMap::clear() { assign(0, 0, std::string(), 0, 0, 0, std::string()); }

// Stores the values exactly as given. Unlike setStatus it does no table lookup and does not
// replace a zero code, so the caller is responsible for a consistent set.
void SysStatusMap::assign(int exceptionClass, int errSysCode, const std::string& message, int errSystem,
                          int apiCode, int validationResult, const std::string& detail) {
  m_exceptionClass = exceptionClass;
  m_errSysCode = errSysCode;
  m_message = message;
  m_errSystem = errSystem;
  m_apiCode = apiCode;
  m_validationResult = validationResult;
  m_detail = detail;
}

// The text of the exception becomes the message, and detail stays a separate field so that it can
// be printed on its own. SetSubSystemHealth passes the name of the failed operation as detail.
void SysStatusMap::setFromException(const VORNException& exception, const std::string& detail) {
  setStatus(exception.classID(), exception.rc(), exception.what(), detail);
}

// Works in two steps: first the raw values are stored, then the class id selects how the code is
// translated. The raw code must be in m_errSysCode before the switch, because setCodesFromTable
// searches for that member. Since clear() runs first, message and detail must not refer to this
// object's own strings.
void SysStatusMap::setStatus(int exceptionClass, int rc, const std::string& message, const std::string& detail) {
  clear();
  m_exceptionClass = exceptionClass;
  m_errSysCode = rc;
  m_message = message;
  m_detail = detail;
  // An exception is a failure even when it carries code 0, and -1 keeps isOk from answering true.
  // The replacement also takes part in the lookup: an ECID_LDAP exception with rc 0 matches the -1
  // row of LDAP_TABLE and becomes ValidationResult_NoServer, while a Kerberos one finds no row and
  // gets the fallback.
  if (m_errSysCode == 0) m_errSysCode = -1;

  switch (exceptionClass) {
    case ECID_IO:
    case ECID_SYSTEM:
    case ECID_DOMAIN_NOT_FOUND:
    case ECID_EXT_SCHEMA:
    case ECID_END_OF_FILE:
    case ECID_FILE_SECURITY:
      // The rc of these classes is replaced by a general code. What went wrong can afterwards be
      // read only from the message and the detail.
      setCodes(ZAV_ERR_SYS_BASE, vorn::BASE_UNKNOWN_ERROR, ValidationResult_SystemError, ZAV_CODE_SYS_ERROR);
      break;
    case ECID_NOT_FOUND:
      setCodes(ZAV_ERR_SYS_BASE, vorn::BASE_NOT_FOUND, ValidationResult_NotFound, ZAV_CODE_NO_SUCH_OBJECT);
      break;
    case ECID_TRY_AGAIN:
      // There is no specific code for this case, so -1 stands in the code field. The validation
      // result is what tells a caller that a retry makes sense.
      setCodes(ZAV_ERR_SYS_BASE, -1, ValidationResult_TryAgain, ZAV_TRY_AGAIN);
      break;
    case ECID_BAD_DATA:
      setCodes(ZAV_ERR_SYS_BASE, vorn::BASE_BAD_DATA, ValidationResult_BadData, ZAV_CODE_BAD_DATA);
      break;
    case ECID_ALLOCATION_FAILED:
      setCodes(ZAV_ERR_SYS_BASE, vorn::BASE_NO_MEMORY, ValidationResult_NoMemory, ZAV_CODE_NOMEM);
      break;
    case ECID_DNS_UNAVAILABLE:
      setCodes(ZAV_ERR_SYS_DNS, -1, ValidationResult_NoDNS, ZAV_CODE_NO_DNS);
      break;
    case ECID_BASE:
      setCodesFromTable(ZAV_ERR_SYS_BASE, BASE_TABLE, rows(BASE_TABLE));
      break;
    case ECID_NETBUF:
    case ECID_NET_IF:
    case ECID_NET_ADDR:
      // Code 5 is reported whatever rc the exception had. As the system is ZAV_ERR_SYS_NETWORK,
      // getErrSystemString will pass such a code to ErrnoText.
      setCodes(ZAV_ERR_SYS_NETWORK, 5, ValidationResult_BadParam, ZAV_CODE_BAD_PARAM);
      break;
    case ECID_NTLM:
    case ECID_SMB:
    case ECID_RPC:
      // exceptionToNtStatus tests for the same three classes. A class added here whose rc is also
      // an NT status belongs in that test too.
      setCodesFromTable(ZAV_ERR_SYS_NTSTATUS, NTSTATUS_TABLE, rows(NTSTATUS_TABLE));
      break;
    case ECID_BSD_SOCKETS:
      setCodesFromTable(ZAV_ERR_SYS_NETWORK, NETWORK_TABLE, rows(NETWORK_TABLE));
      break;
    case ECID_KERBEROS:
      setCodesFromTable(ZAV_ERR_SYS_KERBEROS, KERBEROS_TABLE, rows(KERBEROS_TABLE));
      break;
    case ECID_LDAP:
    case ECID_LDAP_REFERRAL:
    case ECID_LDAP_NO_SUCH_OBJECT:
      // The referral and no-such-object classes get no result of their own; as for plain LDAP
      // errors, the rc alone decides.
      setCodesFromTable(ZAV_ERR_SYS_LDAP, LDAP_TABLE, rows(LDAP_TABLE));
      break;
    case ECID_FIPS_NON_COMPLIANT:
      setCodes(ZAV_ERR_SYS_FIPS, 1, ValidationResult_FipsNonCompliant, ZAV_CODE_FIPS_NONCOMPLIANT);
      break;
    default:
      // An id without a case, such as 7, keeps its code but belongs to no error system. isOk still
      // answers false, because m_errSysCode cannot be 0 at this point, so callers should ask isOk
      // and not look at the validation result alone.
      setCodes(ZAV_ERR_SYS_NONE, m_errSysCode, ValidationResult_Success, ZAV_CODE_SUCCESS);
      break;
  }
}

// Overwrites m_errSysCode, so the rc of the exception is lost. setCodesFromTable, in contrast,
// leaves that code as it is.
void SysStatusMap::setCodes(int errSystem, int errSysCode, int validationResult, int apiCode) {
  m_errSystem = errSystem;
  m_errSysCode = errSysCode;
  m_validationResult = validationResult;
  m_apiCode = apiCode;
}

// Looks up m_errSysCode, which must already be set. The fallback is written first and replaced on
// a match, so a code without a row still yields a failure. With LDAP_TABLE, code 49 gives
// ValidationResult_InvalidPassword, while code 2 has no row and stays
// ValidationResult_ExtendedError with ZAV_CODE_SYS_ERROR.
void SysStatusMap::setCodesFromTable(int errSystem, const StatusCodeEntry* table, int rowCount) {
  m_errSystem = errSystem;
  m_validationResult = ValidationResult_ExtendedError;
  m_apiCode = ZAV_CODE_SYS_ERROR;
  for (int i = 0; table != nullptr && i < rowCount; ++i) {
    // The first matching row wins, so a second row with the same code has no effect.
    if (table[i].code == m_errSysCode) {
      m_validationResult = table[i].validationResult;
      m_apiCode = table[i].apiCode;
      return;
    }
  }
}

// All four numbers must be zero. The error system and the two texts are not consulted, so a status
// that carries only a message still counts as ok.
bool SysStatusMap::isOk() const {
  return m_exceptionClass == 0 && m_errSysCode == 0 && m_apiCode == 0 && m_validationResult == 0;
}

// The system and code to describe come from the arguments, not from the stored fields, so a caller
// can ask about any pair. The message and the detail, however, are always those of this object.
std::string SysStatusMap::getErrSystemString(int errSystem, int code, bool withMessage) const {
  std::string text = withMessage ? m_message : std::string();
  switch (errSystem) {
    case ZAV_ERR_SYS_KERBEROS:
      text += kerberosText(code);
      break;
    case ZAV_ERR_SYS_LDAP: {
      // The LDAP library owns this string; it is copied and must not be freed.
      const char* ldapText = ldap_err2string(code);
      if (ldapText != nullptr) text += ldapText;
      break;
    }
    case ZAV_ERR_SYS_NTSTATUS:
      text += WinErrorToString(code);
      break;
    case ZAV_ERR_SYS_BASE:
      text += BaseErrorToString(code);
      break;
    case ZAV_ERR_SYS_AZMAN:
      text += "AZMAN error";
      break;
    case ZAV_ERR_SYS_DNS:
      text += "DNS error";
      break;
    case ZAV_ERR_SYS_NETWORK:
      text += ErrnoText(code);
      break;
    case ZAV_ERR_SYS_FIPS:
      text += "FIPS error";
      break;
    case ZAV_ERR_SYS_EOL:
      text += "EOL";
      break;
    default:  // ZAV_ERR_SYS_NONE, ZAV_ERR_SYS_GP and unknown systems have no texts
      break;
  }
  // The detail only qualifies a text that is already there. "DNS error" with detail "lookup"
  // becomes "DNS error (lookup)", but a system without texts and without a message returns an
  // empty string even when a detail is set.
  if (!text.empty() && !m_detail.empty()) text += " (" + m_detail + ")";
  return text;
}

// Only for these three classes is rc an NT status already, and the cast restores its unsigned
// form: -1073741718 becomes 0xC000006A. Every other class is reduced to one code, the same one
// that NTSTATUS_TABLE maps to ValidationResult_NetworkError.
uint32_t exceptionToNtStatus(const VORNException& exception) {
  const int id = exception.classID();
  if (id == ECID_NTLM || id == ECID_SMB || id == ECID_RPC) return static_cast<uint32_t>(exception.rc());
  return 0xC00000C4u;
}

// ---- Health records ----------------------------------------------------------

const std::string SYS_HEALTH_HOST("Host");
// These names serve as keys of the registry. The functions below take any string and do not check
// it against this list, so a misspelt name silently starts a record of its own.
const std::string SYS_HEALTH_SMB("SMB");
const std::string SYS_HEALTH_HOST_PASSWD("HostPwd");
const std::string SYS_HEALTH_HOST_AUTH("HostAuth");
const std::string SYS_HEALTH_PWD_VERIFY("PwdVerify");

// A new record starts healthy so that the first failure is seen as a change of state and gets
// logged. Zero in either time field means that the event has not happened yet.
SSHealth::SSHealth() : m_healthy(true), m_errCount(0), m_lastSet(0), m_lastReset(0) {}

SSHealth::~SSHealth() {}

}  // namespace vorn

namespace {

// A copied pointer keeps its record alive even if the map drops it, but it gives no right to touch
// the record without the lock.
typedef boost::shared_ptr<vorn::SSHealth> SSHealthPtr;
// The map is ordered by name. That order decides which failure GetSystemHealthStatus returns and
// how the report is sorted.
typedef std::map<std::string, SSHealthPtr> SysHealthMap;

// The registry and its lock. The records the map points to are read and
// changed under the same lock.
struct State {
  ReaderWriterLock lock;
  SysHealthMap map GUARDED_BY(lock);
};

// The registry lives until the process ends: made on first use and never
// destroyed, so that a late call during exit still finds it.
State& state() {
  // The language makes the first initialisation of a local static thread-safe, so no lock is
  // needed to obtain the lock itself.
  static State* s = new State;
  return *s;
}

// The record of name, or an empty pointer.
SSHealthPtr findRecord(State& s, const std::string& name) REQUIRES_SHARED(s.lock) {
  // Uses find and not the index operator, which would insert an empty pointer for an unknown name.
  // That would change the map under a lock that may be held only for reading, and the loops below
  // dereference every entry without a check.
  SysHealthMap::const_iterator it = s.map.find(name);
  return it == s.map.end() ? SSHealthPtr() : it->second;
}

vorn::LoggerPtr healthLogger() { return vorn::GetLogger("subsystem.health"); }

}  // namespace

// Records a failure, creating the record on first need. The writer lock spans lookup, insertion
// and update, so two threads reporting the same new name cannot create two records. Three failures
// in a row give one warning, an error count of 3 and the status of the third.
void SetSubSystemHealth(const std::string& name, const VORNException& exception, const std::string& operation) {
  State& s = state();
  WriterLock hold(s.lock);
  SSHealthPtr record = findRecord(s, name);
  if (!record) {
    record.reset(new vorn::SSHealth);
    s.map[name] = record;
  }
  // Must be tested before the flag is cleared below. Only the change from healthy to unhealthy is
  // logged, which keeps a lasting fault from flooding the log.
  if (record->m_healthy) {
    VORN_LOG(healthLogger(), vorn::Logger::WARN, "%s: Subsystem health problem Operation: %s Reason: %s",
             name.c_str(), operation.c_str(), exception.what());
  }
  record->m_healthy = false;
  // The count runs over the whole life of the record. A reset does not set it back; only
  // ClearSystemHealth does, by dropping the record.
  ++record->m_errCount;
  record->m_lastSet = ::time(nullptr);
  record->m_status.setFromException(exception, operation);
}

// Marks a subsystem as working again. The error count and the last status are kept, so the report
// still shows what the last failure was, while GetSubSystemHealthStatus stops returning it.
void ResetSubSystemHealth(const std::string& name) {
  State& s = state();
  WriterLock hold(s.lock);
  SSHealthPtr record = findRecord(s, name);
  // Nothing is created, stamped or logged for an unknown or already healthy name, so this may be
  // called after each successful operation. m_lastReset therefore holds the time of the last real
  // recovery.
  if (!record || record->m_healthy) return;
  record->m_healthy = true;
  record->m_lastReset = ::time(nullptr);
  VORN_LOG(healthLogger(), vorn::Logger::INFO, "%s: Subsystem health restored", name.c_str());
}

// Forgets counts, times and statuses along with the health flags. Every name then counts as
// healthy, and the next failure of a subsystem is logged as a first one.
void ClearSystemHealth() {
  State& s = state();
  WriterLock hold(s.lock);
  VORN_LOG(healthLogger(), vorn::Logger::INFO, "System health history cleared");
  s.map.clear();
}

// A name without a record is healthy, because records come into being only through a reported
// failure.
bool IsSubSystemHealthy(const std::string& name) {
  State& s = state();
  ReaderLock hold(s.lock);
  SSHealthPtr record = findRecord(s, name);
  return !record || record->m_healthy;
}

// One unhealthy record is enough for false; an empty registry gives true.
bool IsSystemHealthy() {
  State& s = state();
  ReaderLock hold(s.lock);
  for (const SysHealthMap::value_type& entry : s.map)
    if (!entry.second->m_healthy) return false;
  return true;
}

vorn::SysStatusMap GetSubSystemHealthStatus(const std::string& name) {
  State& s = state();
  ReaderLock hold(s.lock);
  SSHealthPtr record = findRecord(s, name);
  // The returned copy is made before the reader lock is released, so the caller's status does not
  // change with later failures.
  if (record && !record->m_healthy) return record->m_status;
  // An unknown or recovered subsystem yields a default status, for which isOk is true.
  return vorn::SysStatusMap();
}

// Returns the first unhealthy record in name order, which is neither the latest nor the gravest
// failure. With "HostPwd" and "SMB" both down, the status of "HostPwd" is returned.
vorn::SysStatusMap GetSystemHealthStatus() {
  State& s = state();
  ReaderLock hold(s.lock);
  for (const SysHealthMap::value_type& entry : s.map) {
    SSHealthPtr record = entry.second;
    if (!record->m_healthy) return record->m_status;
  }
  return vorn::SysStatusMap();
}

// Lists healthy records as well, because their counts and last errors are the history. The reader
// lock is held for the whole loop, so all entries belong to the same moment.
std::string GetSystemHealthReport() {
  std::string report = "===============System Health===================\n";
  State& s = state();
  ReaderLock hold(s.lock);
  if (s.map.empty()) return report + "No health history\n\n";
  for (const SysHealthMap::value_type& entry : s.map) {
    SSHealthPtr record = entry.second;
    // A reference is enough here: the record stays in place and unchanged while the lock is held.
    const vorn::SysStatusMap& status = record->m_status;
    report += "\tHealthStatus:\t" + std::string(record->m_healthy ? "Healthy" : "Unhealthy") + "\n";
    report += "\tSubSystem:\t" + entry.first + "\n";
    report += "\tErrCount:\t" + std::to_string(record->m_errCount) + "\n";
    // This time needs no test for zero, since SetSubSystemHealth creates each record and stamps it
    // under the same lock.
    report += "\tLastSet:\t" + vorn::timeToString(&record->m_lastSet) + "\n";
    // A zero time would otherwise be printed as a date, so a subsystem that has not recovered yet
    // shows "Never".
    report += "\tLastReset:\t" +
              (record->m_lastReset == 0 ? std::string("Never") : vorn::timeToString(&record->m_lastReset)) + "\n";
    // This is the code after translation by setStatus, not always the rc of the exception: a
    // try-again failure shows -1 here.
    report += "\tLastCode:\t" + std::to_string(status.errSysCode()) + "\n";
    report += "\tLastReason:\t" + status.message() + "\n";
    // The detail is the operation name that was handed to SetSubSystemHealth.
    report += "\tLastOperation:\t" + status.detail() + "\n";
    report += "\n";
  }
  return report;
}
