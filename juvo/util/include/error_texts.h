// Message texts of status codes (the Win32, HRESULT and NT status codes that
// Windows servers return, and the base library's own codes 1000 and up), and
// small helpers that turn bytes into hex text and back.
#ifndef JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_
#define JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', 0 for any other character.
int hexDigitValue(char c);
// As hexDigitValue, but -1 for a character that is not a hex digit, for
// parsers that must refuse such a character rather than read it as 0.
int hexNibble(char c);

namespace vorn {

// The text of a Win32 error, HRESULT or NT status code (compared as 32-bit
// values; the first matching row wins), or "Unknown error". The result is a
// constant string that is never freed.
const char* WinErrorToString(int code);

// The base library's own status codes, the return codes of its exceptions.
// A plain enum, so that a code goes wherever an int return code is expected.
// 1040 and 1041 are not assigned.
enum BaseError : int {
  BASE_SUCCESS = 1000,
  BASE_INVALID_USER = 1001,
  BASE_BAD_PACKET = 1002,
  BASE_UNKNOWN_ERROR = 1003,
  BASE_BAD_DATA = 1004,
  BASE_NOT_JOINED = 1005,
  BASE_VALUE_NOT_SET = 1006,
  BASE_NO_SERVER = 1007,
  BASE_NOT_FOUND = 1008,
  BASE_PERMISSION_ERROR = 1009,
  BASE_IO_ERROR = 1010,
  BASE_ACCOUNT_EXPIRED = 1011,
  BASE_PASSWORD_EXPIRED = 1012,
  BASE_PASSWORD_POLICY_NOT_MATCHED = 1013,
  BASE_PASSWORD_CHANGE_REJECTED = 1014,
  BASE_WORKSTATION_DENIED = 1015,
  BASE_IN_ANOTHER_DOMAIN = 1016,
  BASE_CLIENT_DISCONNECTED = 1017,
  BASE_PROCESS_AUTHENTICATION = 1018,
  BASE_NETWORK_ERROR = 1019,
  BASE_ALREADY_JOINED = 1020,
  BASE_NAME_MATCHES_DC = 1021,
  BASE_INVALID_CONTAINER = 1022,
  BASE_GROUP_POLICY_NOT_FOUND = 1023,
  BASE_HOST_ZONE_ACCESS = 1024,
  BASE_OUTBOUND_TRUST = 1025,
  BASE_NO_MEMORY = 1026,
  BASE_ACCOUNT_DISABLED = 1027,
  BASE_ACCOUNT_LOCKED_OUT = 1028,
  BASE_LOGON_HOUR_RESTRICTIONS = 1029,
  BASE_INVALID_PASSWORD = 1030,
  BASE_INVALID_HOST_NAME = 1031,
  BASE_NO_WRITABLE_DC = 1032,
  BASE_TICKET_NOT_CACHED = 1033,
  BASE_MIT_REALM_NO_DIRECTORY = 1034,
  BASE_OPERATION_ABORTED = 1035,
  BASE_NAME_BLOCKED = 1036,
  BASE_NULL_SCHEMA_NOT_IMPLEMENTED = 1037,
  BASE_NOT_SAME_FOREST = 1038,
  BASE_IN_PROGRESS = 1039,
  BASE_PAC_NOT_VALIDATED = 1042
};

// The text of one of the base library's status codes, or "Unknown".
const char* BaseErrorToString(int code);

// Fills out[0, n) from hex text. Forward: byte i from characters 2i (high
// half) and 2i+1; text shorter than 2n characters gives zero for the missing
// halves. Reversed: the last two characters give byte 0, the two before them
// byte 1 and so on; characters before the start of the text count as absent
// (a byte with one character gets only its low half, one with none is 0).
void hexToBytes(const std::string& hex, uint8_t* out, int n, bool reversed);
void hexToBytesReversed(const std::string& hex, uint8_t* out, int n);

// The little-endian value of n bytes (the first byte lowest); 0 for n < 1.
// Only the first eight bytes can contribute.
uint64_t bytesToInteger(const uint8_t* bytes, int n);

// A backslash in front of every pair of characters ("0a1b" gives "\0a\1b");
// an odd last character gets its own backslash. For binary values in LDAP
// search filters.
std::string escapeHexPairs(const std::string& hex);

// Two upper-case hex digits per byte; reversed walks from the last byte.
std::string bytesToHex(const uint8_t* bytes, int n, bool reversed);
std::string bytesToHexReversed(const uint8_t* bytes, int n);

// The text of one hex line for n bytes (1 to 16), shared by hexDump and the
// logger's hex lines: byte j as two lower-case hex digits and a blank at
// column 3j, and at column 50 + j as itself when it lies in 0x20-0x7F, else
// as '.'; blanks elsewhere. fullWidth: the character column is always 16 wide
// and followed by one blank (67 columns, also for a short last run); else the
// text ends one blank after the last character.
std::string hexLineText(const uint8_t* bytes, size_t n, bool fullWidth);

// One line per 16 bytes (tab, blank, 8-digit offset, three blanks, and the
// full-width hexLineText), then an empty line. The stream is left in
// hexadecimal mode with '0' as its fill character.
void hexDump(std::ostream& out, const uint8_t* bytes, size_t count);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_ERROR_TEXTS_H_
