// Status code texts and hex helpers.
#include "juvo/util/include/error_texts.h"

#include <algorithm>
#include <iomanip>

namespace {

struct WinErrorText {
  uint32_t code;
  const char* text;
};

// Win32 error codes, then HRESULTs, then NT status codes. A code may occur in
// more than one run; the lookup takes the earliest row.
const WinErrorText kWinErrors[] = {
    // ---- Win32 error codes ----
    {0x00000000, "ERROR_SUCCESS"},
    {0x00000001, "Incorrect function."},
    {0x00000002, "The system cannot find the file specified."},
    {0x00000003, "The system cannot find the path specified."},
    {0x00000004, "The system cannot open the file."},
    {0x00000005, "Access is denied."},
    {0x00000006, "The handle is invalid."},
    {0x00000007, "The storage control blocks were destroyed."},
    {0x00000008, "Not enough storage is available to process this command."},
    {0x00000009, "The storage control block address is invalid."},
    {0x0000000A, "The environment is incorrect."},
    {0x0000000B, "An attempt was made to load a program with an incorrect format."},
    {0x0000000C, "The access code is invalid."},
    {0x0000000D, "The data is invalid."},
    {0x0000000E, "Not enough storage is available to complete this operation."},
    {0x0000000F, "The system cannot find the drive specified."},
    {0x00000010, "The directory cannot be removed."},
    {0x00000011, "The system cannot move the file to a different disk drive."},
    {0x00000012, "There are no more files."},
    {0x00000013, "The media is write protected."},
    {0x00000014, "The system cannot find the device specified."},
    {0x00000015, "The device is not ready."},
    {0x00000016, "The device does not recognize the command."},
    {0x00000017, "Data error (cyclic redundancy check)."},
    {0x00000018, "The program issued a command but the command length is incorrect."},
    {0x00000019, "The drive cannot locate a specific area or track on the disk."},
    {0x0000001A, "The specified disk or diskette cannot be accessed."},
    {0x0000001B, "The drive cannot find the sector requested."},
    {0x0000001C, "The printer is out of paper."},
    {0x0000001D, "The system cannot write to the specified device."},
    {0x0000001E, "The system cannot read from the specified device."},
    {0x0000001F, "A device attached to the system is not functioning."},
    {0x00000020, "The process cannot access the file because it is being used by another process."},
    {0x00000021, "The process cannot access the file because another process has locked a portion of the file."},
    {0x00000024, "Too many files opened for sharing."},
    {0x00000026, "Reached the end of the file."},
    {0x00000027, "The disk is full."},
    {0x00000032, "The request is not supported."},
    {0x00000035, "The network path was not found."},
    {0x00000036, "The network is busy."},
    {0x00000037, "The specified network resource or device is no longer available."},
    {0x0000003A, "The specified server cannot perform the requested operation."},
    {0x0000003B, "An unexpected network error occurred."},
    {0x00000040, "The specified network name is no longer available."},
    {0x00000041, "Network access is denied."},
    {0x00000043, "The network name cannot be found."},
    {0x00000050, "The file exists."},
    {0x00000052, "The directory or file cannot be created."},
    {0x00000057, "The parameter is incorrect."},
    {0x0000006D, "The pipe has been ended."},
    {0x0000006E, "The system cannot open the device or file specified."},
    {0x0000006F, "The file name is too long."},
    {0x00000070, "There is not enough space on the disk."},
    {0x00000078, "This function is not supported on this system."},
    {0x0000007A, "The data area passed to a system call is too small."},
    {0x0000007B, "The filename, directory name, or volume label syntax is incorrect."},
    {0x0000007E, "The specified module could not be found."},
    {0x0000007F, "The specified procedure could not be found."},
    {0x000000B7, "Cannot create a file when that file already exists."},
    {0x000000CB, "The system could not find the environment option that was entered."},
    {0x000000E6, "The pipe state is invalid."},
    {0x000000E7, "All pipe instances are busy."},
    {0x000000E8, "The pipe is being closed."},
    {0x000000E9, "No process is on the other end of the pipe."},
    {0x000000EA, "More data is available."},
    {0x00000102, "The wait operation timed out."},
    {0x00000103, "No more data is available."},
    {0x0000010B, "The directory name is invalid."},
    {0x000001E7, "Attempt to access invalid address."},
    {0x000003E5, "Overlapped I/O operation is in progress."},
    {0x00000422, "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
    {0x00000424, "The specified service does not exist as an installed service."},
    {0x00000426, "The service has not been started."},
    {0x00000490, "Element not found."},
    {0x000004C6, "The network is not present or not started."},
    {0x000004C7, "The operation was canceled by the user."},
    {0x000004C9, "The remote computer refused the network connection."},
    {0x000004CF, "The network location cannot be reached. For information about network troubleshooting, see Windows Help."},
    {0x000004D4, "The network connection was aborted by the local system."},
    {0x000004D8, "The account is not authorized to log in from this station."},
    {0x000004DC, "The operation being requested was not performed because the user has not been authenticated."},
    {0x0000051F, "There are currently no logon servers available to service the logon request."},
    {0x00000520, "A specified logon session does not exist. It may already have been terminated."},
    {0x00000522, "A required privilege is not held by the client."},
    {0x00000524, "The specified account already exists."},
    {0x00000525, "The specified account does not exist."},
    {0x0000052B, "Unable to update the password. The value provided as the current password is incorrect."},
    {0x0000052C, "Unable to update the password. The value provided for the new password contains values that are not allowed in passwords."},
    {0x0000052D, "Unable to update the password. The value provided for the new password does not meet the length, complexity, or history requirements of the domain."},
    {0x0000052E, "Logon failure: unknown user name or bad password."},
    {0x00000530, "Logon failure: account logon time restriction violation."},
    {0x00000531, "Logon failure: user not allowed to log on to this computer."},
    {0x00000532, "Logon failure: the specified account password has expired."},
    {0x00000533, "Logon failure: account currently disabled."},
    {0x00000534, "No mapping between account names and security IDs was done."},
    {0x0000054B, "The specified domain either does not exist or could not be contacted."},
    {0x00000569, "Logon failure: the user has not been granted the requested logon type at this computer."},
    {0x00000576, "There is a time and/or date difference between the client and server."},
    {0x000006A4, "The string binding is invalid."},
    {0x000006A8, "The RPC protocol sequence is invalid."},
    {0x000006B6, "There are no bindings."},
    {0x000006BA, "The RPC server is unavailable."},
    {0x000006BE, "The remote procedure call failed."},
    {0x000006BF, "The remote procedure call failed and did not execute."},
    {0x000006C2, "The transfer syntax is not supported by the RPC server."},
    {0x000006C4, "The universal unique identifier (UUID) type is not supported."},
    {0x000006D9, "There are no more endpoints available from the endpoint mapper."},
    {0x000006DC, "The version option is invalid."},
    {0x000006F7, "The stub received bad data."},
    {0x000006FC, "The trust relationship between the primary domain and the trusted domain failed."},
    {0x000006FD, "The trust relationship between this workstation and the primary domain failed."},
    {0x000006FE, "The network logon failed."},
    {0x00000700, "An attempt was made to logon, but the network logon service was not started."},
    {0x00000701, "The user's account has expired."},
    {0x00000773, "The user's password must be changed before logging on the first time."},
    {0x00000775, "The referenced account is currently locked out and may not be logged on to."},

    // ---- HRESULT codes ----
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000000A, "The data necessary to complete this operation is not yet available."},
    {0x8000FFFF, "Catastrophic failure"},
    {0x8001FFFF, "An internal error occurred."},
    {0x80070005, "General access denied error"},
    {0x80070006, "Invalid handle"},
    {0x8007000E, "Ran out of memory"},
    {0x80070057, "One or more arguments are invalid"},
    {0x80090300, "Not enough memory is available to complete this request"},
    {0x80090301, "The handle specified is invalid"},
    {0x80090302, "The function requested is not supported"},
    {0x80090303, "The specified target is unknown or unreachable"},
    {0x80090304, "The Local Security Authority cannot be contacted"},
    {0x80090305, "The requested security package does not exist"},
    {0x80090306, "The caller is not the owner of the desired credentials"},
    {0x80090307, "The security package failed to initialize, and cannot be installed"},
    {0x80090308, "The token supplied to the function is invalid"},
    {0x80090309, "The security package is not able to marshall the logon buffer, so the logon attempt has failed"},
    {0x8009030A, "The per-message Quality of Protection is not supported by the security package"},
    {0x8009030B, "The security context does not allow impersonation of the client"},
    {0x8009030C, "The logon attempt failed"},
    {0x8009030D, "The credentials supplied to the package were not recognized"},
    {0x8009030E, "No credentials are available in the security package"},
    {0x8009030F, "The message or signature supplied for verification has been altered"},
    {0x80090310, "The message supplied for verification is out of sequence"},
    {0x80090311, "No authority could be contacted for authentication."},
    {0x80090321, "The buffers supplied to a function was too small."},
    {0x80090322, "The target principal name is incorrect."},
    {0x80090324, "The clocks on the client and server machines are skewed."},

    // ---- NT status codes ----
    {0x00000000, "STATUS_WAIT_0"},
    {0x00000080, "STATUS_ABANDONED_WAIT_0"},
    {0x000000C0, "STATUS_USER_APC"},
    {0x00000102, "STATUS_TIMEOUT"},
    {0x00000103, "STATUS_PENDING"},
    {0x8000000A, "Handles Closed"},
    {0xC0000001, "{Operation Failed} The requested operation was unsuccessful."},
    {0xC0000002, "{Not Implemented} The requested operation is not implemented."},
    {0xC0000008, "An invalid HANDLE was specified."},
    {0xC000000D, "An invalid parameter was passed to a service or function."},
    {0xC0000022, "Access Denied"},
    {0xC0000034, "Object Name not found."},
    {0xC0000035, "Object Name already exists."},
    {0xC000005E, "There are currently no logon servers available to service the logon request."},
    {0xC0000061, "A required privilege is not held by the client."},
    {0xC0000064, "The specified account does not exist."},
    {0xC000006A, "When trying to update a password, this return status indicates that the value provided as the current password is not correct."},
    {0xC000006C, "When trying to update a password, this status indicates that some password update rule has been violated. For example, the password might not meet length criteria."},
    {0xC000006D, "The attempted logon is invalid. This is either due to a bad username or authentication information."},
    {0xC000006E, "Indicates a referenced user name and authentication information are valid, but some user account restriction has prevented successful authentication (such as time-of-day restrictions)."},
    {0xC000006F, "The user account has time restrictions and may not be logged onto at this time."},
    {0xC0000070, "The user account is restricted so that it may not be used to log on from the source workstation."},
    {0xC0000071, "The user account's password has expired."},
    {0xC0000072, "The referenced account is currently disabled and may not be logged on to."},
    {0xC0000073, "None of the information to be translated has been translated."},
    {0xC000009A, "Insufficient system resources exist to complete the API."},
    {0xC00000BB, "The request is not supported."},
    {0xC0000133, "The time at the primary domain controller is different from the time at the backup domain controller or member server by too large an amount."},
    {0xC000015B, "A user has requested a type of logon (for example, interactive or network) that has not been granted. An administrator has control over who may logon interactively and through the network."},
    {0xC000018B, "The SAM database on the Windows Server does not have a computer account for this workstation trust relationship."},
    {0xC0000193, "The user's account has expired."},
    {0xC0000224, "The user's password must be changed before logging on the first time."},
    {0xC0000234, "The user account has been automatically locked because too many invalid logon attempts or password change attempts have been requested."},
    {0xC0020053, "The requested authentication level is not supported."},
    {0xC003000C, "The stub received bad data."},
};

struct BaseErrorText {
  vorn::BaseError code;
  const char* text;
};

// One row per BaseError, in the order of the enum.
constexpr BaseErrorText kBaseErrors[] = {
    {vorn::BASE_SUCCESS, "Success"},
    {vorn::BASE_INVALID_USER, "Invalid User"},
    {vorn::BASE_BAD_PACKET, "Bad Packet"},
    {vorn::BASE_UNKNOWN_ERROR, "Unknown Error"},
    {vorn::BASE_BAD_DATA, "Bad Data"},
    {vorn::BASE_NOT_JOINED, "Not Joined"},
    {vorn::BASE_VALUE_NOT_SET, "Value Not Set"},
    {vorn::BASE_NO_SERVER, "No Server"},
    {vorn::BASE_NOT_FOUND, "Not Found"},
    {vorn::BASE_PERMISSION_ERROR, "Permission Error"},
    {vorn::BASE_IO_ERROR, "IO Error"},
    {vorn::BASE_ACCOUNT_EXPIRED, "Account Expired"},
    {vorn::BASE_PASSWORD_EXPIRED, "Password Expired"},
    {vorn::BASE_PASSWORD_POLICY_NOT_MATCHED, "Password Policy Not Matched"},
    {vorn::BASE_PASSWORD_CHANGE_REJECTED, "Password Change Rejected"},
    {vorn::BASE_WORKSTATION_DENIED, "Workstation Denied"},
    {vorn::BASE_IN_ANOTHER_DOMAIN, "In Another Domain"},
    {vorn::BASE_CLIENT_DISCONNECTED, "Client Disconnected"},
    {vorn::BASE_PROCESS_AUTHENTICATION, "Process Authentication"},
    {vorn::BASE_NETWORK_ERROR, "Network Error"},
    {vorn::BASE_ALREADY_JOINED, "Already Joined"},
    {vorn::BASE_NAME_MATCHES_DC, "Name Matches DC"},
    {vorn::BASE_INVALID_CONTAINER, "Invalid Container"},
    {vorn::BASE_GROUP_POLICY_NOT_FOUND, "Group Policy Not Found"},
    {vorn::BASE_HOST_ZONE_ACCESS, "Host Zone Access Permission"},
    {vorn::BASE_OUTBOUND_TRUST, "OutBound Trust"},
    {vorn::BASE_NO_MEMORY, "No Memory"},
    {vorn::BASE_ACCOUNT_DISABLED, "Account disabled"},
    {vorn::BASE_ACCOUNT_LOCKED_OUT, "Account locked out"},
    {vorn::BASE_LOGON_HOUR_RESTRICTIONS, "Account logon hour restrictions"},
    {vorn::BASE_INVALID_PASSWORD, "Invalid Password"},
    {vorn::BASE_INVALID_HOST_NAME, "Invalid Host name"},
    {vorn::BASE_NO_WRITABLE_DC, "Writable Domain Controller Not Found"},
    {vorn::BASE_TICKET_NOT_CACHED, "User service ticket not cached"},
    {vorn::BASE_MIT_REALM_NO_DIRECTORY, "There is no directory service for MIT Realm"},
    {vorn::BASE_OPERATION_ABORTED, "Operation was aborted"},
    {vorn::BASE_NAME_BLOCKED, "Name is blocked in configuration file"},
    {vorn::BASE_NULL_SCHEMA_NOT_IMPLEMENTED, "Not implemented in NULL Schema"},
    {vorn::BASE_NOT_SAME_FOREST, "Zone server AD domain and AD domain that you are going to join are not located in the same forest."},
    {vorn::BASE_IN_PROGRESS, "Operation is in progress"},
    {vorn::BASE_PAC_NOT_VALIDATED, "PAC Information cannot be validated, probably is being tampered."},
};

// Rows from BASE_SUCCESS to BASE_PAC_NOT_VALIDATED in ascending order, 41 of
// them (1000 to 1042 without 1040 and 1041): no code without its text, none twice.
constexpr bool baseRowsComplete() {
  constexpr size_t kRows = sizeof(kBaseErrors) / sizeof(kBaseErrors[0]);
  if (kRows != 41 || kBaseErrors[0].code != vorn::BASE_SUCCESS ||
      kBaseErrors[kRows - 1].code != vorn::BASE_PAC_NOT_VALIDATED)
    return false;
  for (size_t i = 1; i < kRows; ++i)
    if (kBaseErrors[i].code <= kBaseErrors[i - 1].code) return false;
  return true;
}
static_assert(baseRowsComplete(), "kBaseErrors must have one row per BaseError");

const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

}  // namespace

int hexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int hexDigitValue(char c) {
  const int v = hexNibble(c);
  return v < 0 ? 0 : v;
}

namespace vorn {

const char* WinErrorToString(int code) {
  const uint32_t c = static_cast<uint32_t>(code);
  for (const WinErrorText& row : kWinErrors)
    if (row.code == c) return row.text;
  return "Unknown error";
}

const char* BaseErrorToString(int code) {
  for (const BaseErrorText& row : kBaseErrors)
    if (row.code == code) return row.text;
  return "Unknown";
}

void hexToBytes(const std::string& hex, uint8_t* out, int n, bool reversed) {
  const long len = static_cast<long>(hex.size());
  // The value of the character at position pos, 0 when it lies outside the text.
  auto digit = [&](long pos) { return (pos >= 0 && pos < len) ? hexDigitValue(hex[pos]) : 0; };
  for (int i = 0; i < n; ++i) {
    long hi, lo;
    if (reversed) {
      lo = len - 1 - 2L * i;
      hi = lo - 1;
    } else {
      hi = 2L * i;
      lo = hi + 1;
    }
    out[i] = static_cast<uint8_t>((digit(hi) << 4) | digit(lo));
  }
}

void hexToBytesReversed(const std::string& hex, uint8_t* out, int n) {
  hexToBytes(hex, out, n, true);
}

uint64_t bytesToInteger(const uint8_t* bytes, int n) {
  uint64_t value = 0;
  for (int i = 0; i < n && i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

std::string escapeHexPairs(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() + hex.size() / 2 + 1);
  for (size_t i = 0; i < hex.size(); ++i) {
    if (i % 2 == 0) out += '\\';
    out += hex[i];
  }
  return out;
}

std::string bytesToHex(const uint8_t* bytes, int n, bool reversed) {
  std::string out;
  if (n < 1) return out;
  out.reserve(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t b = bytes[reversed ? n - 1 - i : i];
    out += kUpperHex[b >> 4];
    out += kUpperHex[b & 0x0F];
  }
  return out;
}

std::string bytesToHexReversed(const uint8_t* bytes, int n) { return bytesToHex(bytes, n, true); }

std::string hexLineText(const uint8_t* bytes, size_t n, bool fullWidth) {
  if (n > 16) n = 16;
  // 16 hex columns of 3 characters and two blanks, then the characters and a blank.
  std::string line(50 + (fullWidth ? 16 : n) + 1, ' ');
  for (size_t j = 0; j < n; ++j) {
    const uint8_t b = bytes[j];
    line[3 * j] = kLowerHex[b >> 4];
    line[3 * j + 1] = kLowerHex[b & 0x0F];
    line[50 + j] = (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
  }
  return line;
}

void hexDump(std::ostream& out, const uint8_t* bytes, size_t count) {
  for (size_t offset = 0; offset < count; offset += 16) {
    const std::string line = hexLineText(bytes + offset, std::min<size_t>(16, count - offset), true);
    out << "\t " << std::hex << std::setfill('0') << std::setw(8) << offset << "   " << line
        << std::endl;
  }
  out << std::hex << std::setfill('0') << std::endl;
}

}  // namespace vorn
