// The two exception classes that every layer of the SMB client throws: what
// the server reported (SMBException) and what the client itself found wrong
// (SMBClientException). Callers catch them by their code. Also the interface
// of the error-code mappers and the mapper of the status codes a server
// returns, whose sentences a failed reply's exception carries; the other
// mappers and their registry are smb/rpcclient/include/errmapper.h.
#ifndef SMB_CLIENT_INCLUDE_SMBEXCEPTION_H_
#define SMB_CLIENT_INCLUDE_SMBEXCEPTION_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/error_util.h"

// One row of a mapper's table.
struct SmbErrEntry {
  int32_t code;        // the code in the mapper's family
  int32_t errnoValue;  // the Linux errno value it maps to
  const char* text;    // the sentence shown to a user
};

namespace vorn {

// A stateless translator of one family of codes into a Linux errno value and
// a sentence for a user. Thread-safe: the mappers read only constant tables.
class ErrMapper {
 public:
  virtual ~ErrMapper();
  // True with the errno value of code in out; false (out untouched) when the
  // family does not know the code.
  virtual bool getErrno(int code, int& out) = 0;
  // Searches the first count rows of table; on a hit writes the row's errno
  // value and answers true, else answers false and leaves out alone.
  virtual bool lookupErrno(const SmbErrEntry* table, int count, int code, int& out);
  // True with the text of code in out; false (out untouched) when unknown.
  virtual bool getErrText(int code, std::string& out) = 0;
  // As lookupErrno, replacing out by the row's text on a hit.
  virtual bool lookupErrText(const SmbErrEntry* table, int count, int code, std::string& out);
  // Called by the registry whenever it drops the mapper; does nothing here.
  virtual void release();
};

// The status codes an SMB or DCE/RPC server returns (19 of them).
class SmbServerErrMapper : public ErrMapper {
 public:
  bool getErrno(int code, int& out) override;
  bool getErrText(int code, std::string& out) override;
};

// The one process-wide SMB-server mapper.
extern SmbServerErrMapper g_smbServerErrMapper;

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
