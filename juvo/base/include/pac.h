// The PAC of a Kerberos ticket: the bounds-checked reader both PAC readers
// use, the parsed record, the walk of the buffer table with its signatures and
// logon information, the NETLOGON validation information of an NTLM logon in
// the same record, and the verify-PAC request built from the signatures.
#ifndef JUVO_BASE_INCLUDE_PAC_H_
#define JUVO_BASE_INCLUDE_PAC_H_

#include <krb5/krb5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "juvo/util/include/sid.h"

// A forward reader over bytes it does not own; they must outlive it. Values
// are little-endian except getBigEndian. In aligned (NDR) mode 4-byte values
// are aligned to 4 and 2-byte values to 2, counted from the start. Every
// failure throws vorn::BadDataException with code 0; nothing is read outside
// the length bytes from the start.
class Buffer {
 public:
  Buffer(const unsigned char* start, int length, bool aligned);

  // The byte at the cursor; "getByte PAC Buffer overrun" when none is left.
  unsigned char getByte();
  // "peekByte PAC Buffer overrun" when the cursor lies beyond the end (a
  // cursor exactly at the end passes).
  void peekByte() const;
  // Two bytes (aligned to 2 in aligned mode).
  uint16_t getUShort();
  // Four bytes (aligned to 4 in aligned mode).
  uint32_t getULong();
  // Two getULong, low half first.
  uint64_t getFileTime();
  // n bytes big-endian (n at most 8, else "PAC length too long"; 0 gives 0).
  uint64_t getBigEndian(uint64_t n);
  // An ASN.1 length (one byte, or with bit 7 set a count for getBigEndian).
  uint64_t getLength();
  // The NDR form of a SID: the conformant count, then the binary SID.
  vorn::SID getSID();
  // Moves the cursor n bytes on (then peekByte).
  void skip(size_t n);
  // Moves the cursor to the next multiple of n from the start (then peekByte).
  void align(size_t n);

  // A pointer from fixed; when non-zero, the SID it refers to from deferred.
  static vorn::SID getSIDPtr(Buffer& fixed, Buffer& deferred);
  // An RPC_UNICODE_STRING: its header and pointer from fixed, its characters
  // from deferred, converted to UTF-8; empty for a null pointer.
  static std::string getUnicodeString(Buffer& fixed, Buffer& deferred);

  // Prints the bytes to standard output (a debugging aid).
  void dump() const;

  const unsigned char* start() const { return m_start; }
  const unsigned char* cursor() const { return m_start + m_pos; }
  int length() const { return m_length; }
  // Offset of the cursor from the start.
  size_t offset() const { return m_pos; }
  // Bytes from the cursor to the end (0 when the cursor lies beyond it).
  size_t remaining() const { return m_pos < static_cast<size_t>(m_length) ? m_length - m_pos : 0; }
  bool aligned() const { return m_aligned; }

 private:
  const unsigned char* const m_start;
  const int m_length;  // 0 for a negative length
  const bool m_aligned;
  size_t m_pos = 0;
};

// One PAC signature buffer.
struct PacSignature {
  uint32_t SignatureType = 0;   // a Kerberos checksum type
  std::string Signature;        // the checksum bytes
  uint16_t RODCIdentifier = 0;  // key version of a read-only DC; 0 when absent
};

// The parsed PAC (or NETLOGON validation information); a new record holds
// zeros, empty strings and empty SIDs.
struct PacInfo {
  // FILETIME values (100 ns since 1601), kept raw.
  uint64_t LogonTime = 0;
  uint64_t LogoffTime = 0;
  uint64_t KickOffTime = 0;
  uint64_t PasswordLastSet = 0;
  uint64_t PasswordCanChange = 0;
  uint64_t PasswordMustChange = 0;
  std::string EffectiveName;
  std::string FullName;
  std::string LogonScript;
  std::string ProfilePath;
  std::string HomeDirectory;
  std::string HomeDirectoryDrive;
  uint16_t LogonCount = 0;
  uint16_t BadPasswordCount = 0;
  unsigned UserId = 0;
  unsigned UserFlags = 0;
  unsigned PrimaryGroupId = 0;
  std::string LogonServer;
  std::string LogonDomainName;
  vorn::SID LogonDomainSid;
  unsigned UserAccountControl = 0;
  unsigned SidCount = 0;
  vorn::SID ResourceGroupDomainSid;  // PAC form only
  unsigned ResourceGroupCount = 0;   // PAC form only
  // Account-domain groups, then extra SIDs, then resource groups.
  std::vector<vorn::SID> groups;
  // The first extra SID when UserId is 0; empty otherwise.
  vorn::SID UserSid;
  PacSignature ServerSignature;  // buffer type 6
  PacSignature KdcSignature;     // buffer type 7
};

// The PAC in the first entry of an AD-IF-RELEVANT authorization-data
// element, into info. Throws vorn::BadDataException on a format error; info
// keeps what was read before it.
void ParseAuthData(const krb5_authdata& element, PacInfo& info);
// The PAC (PACTYPE) from the buffer's cursor to its end.
void ParseADWin2KPAC(Buffer& buffer, PacInfo& info);
// The PAC of length bare bytes.
void parsePacBytes(int length, const unsigned char* bytes, PacInfo& info);
// One signature buffer into signature; logs and keeps what it read instead of
// throwing for bad data.
void parsePacSignature(Buffer& buffer, PacSignature& signature);
// Assigns the verify-PAC request (KERB_VERIFY_PAC_REQUEST) of the record's
// signatures to request.
void BuildVerifyPacRequest(const PacInfo& info, std::string& request);

// The logon information at the buffer's start into info: the PAC's
// KERB_VALIDATION_INFO, or with ntlm the NETLOGON validation information of
// an NTLM logon. Throws vorn::BadDataException on malformed data.
void DoLogonInfo(Buffer& buffer, PacInfo& info, bool ntlm);
// DoLogonInfo in the NTLM form over the bytes.
void parseNtlmValidationInfo(const std::string& bytes, PacInfo& info);

#endif  // JUVO_BASE_INCLUDE_PAC_H_
