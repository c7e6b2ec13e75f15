// The two exception classes that every layer of the SMB client throws: what
// the server reported (SMBException) and what the client itself found wrong
// (SMBClientException). Callers catch them by their code.
#ifndef SMB_CLIENT_INCLUDE_SMBEXCEPTION_H_
#define SMB_CLIENT_INCLUDE_SMBEXCEPTION_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/error_util.h"

namespace vorn {

// An error reported by the server, or an operation the negotiated dialect
// cannot do. rc is the NT status of a failed reply or one of SmbLocalCode.
VORN_DECLARE_EXCEPTION(SMBException);

// A failure found on the client side; rc is one of SmbClientCode (or a
// value that the throwing operation documents, 0 for a full local disk).
VORN_DECLARE_EXCEPTION(SMBClientException);

// Local codes of SMBException.
enum SmbLocalCode : int {
  SMB_NOT_IMPLEMENTED = 12,      // not implemented for the negotiated dialect
  SMB_NEEDS_FILE_HANDLE = 14,    // the dialect needs a file handle for this operation
};

// Codes of SMBClientException; each has one meaning throughout the client.
enum SmbClientCode : int {
  SMBC_FOREIGN_PROCESS = 1,      // reply for a process not ours
  SMBC_NOT_SMB = 2,              // signature missing or not an SMB message
  SMBC_BAD_LENGTH = 3,           // a length field does not match the received length
  SMBC_NO_SECURITY_INFO = 4,     // security information missing from the server
  SMBC_MALFORMED_REPLY = 5,      // malformed reply
  SMBC_BAD_DATA = 6,             // data not in the expected form
  SMBC_TIMEOUT = 7,              // time-out waiting for the server
  SMBC_NO_NETWORK = 8,           // no local network structure
  SMBC_CONNECTION_LOST = 9,      // connection to the server lost
  SMBC_MISSING_PARAMETER = 10,   // required parameter missing
  SMBC_DISK_FULL = 0,            // the local disk is full
};

// The message of an SMBException for a failed reply's NT status: the
// SMB-server error mapper's sentence when it knows the status, else
// "Window Errors (status=0x%x) %s" with the status and WinErrorToString's text.
std::string smbStatusText(uint32_t status);

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBEXCEPTION_H_
