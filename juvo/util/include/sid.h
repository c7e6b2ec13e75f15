// Windows security identifiers: the binary SID and its text forms (S-1-5-21-...,
// the "<SID=...>" part of an extended DN, the backslash-escaped LDAP filter
// form and Base64), the well-known SIDs and the domain-SID derivation.
#ifndef JUVO_UTIL_INCLUDE_SID_H_
#define JUVO_UTIL_INCLUDE_SID_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// Bits of a UNIX id derived from a SID that hold the relative id (auto zones).
const uint32_t RID_BITS = 22;

namespace WELL_KNOWN_RID {
// Position of the domain among the parts of a derived id.
const uint64_t DOMAIN_INDEX = 2;
}  // namespace WELL_KNOWN_RID

// A security identifier, kept in its binary form:
//   offset 0: revision (1; the system's placeholder SIDs use 99)
//   offset 1: sub-authority count (at most 15)
//   offset 2: identifier authority, 6 bytes, most significant first (only the
//             last byte is read or written)
//   offset 8: count sub-authorities, each 32 bits little-endian.
// An empty SID is the null SID. A non-empty SID holds exactly 8 + 4 × count bytes.
class SID {
 public:
  SID();
  SID(const SID& other);
  // Parses any text form: "S-..." text, text holding "<SID=", escaped text
  // (first byte '\'), Base64 (first byte 'A') or binary bytes (first byte 1).
  // Never throws for bad text: the SID stays empty and a line is logged.
  explicit SID(const std::string& text);
  SID& operator=(const SID& other);
  virtual ~SID();

  // Empties the SID (68 bytes reserved).
  void clear();
  bool isEmpty() const { return m_bytes.empty(); }
  // Number of binary bytes (0 for the null SID).
  size_t size() const { return m_bytes.size(); }
  // The binary bytes as a byte string (empty for the null SID).
  const std::string& bytes() const { return m_bytes; }
  // Same bytes.
  bool operator==(const SID& other) const { return m_bytes == other.m_bytes; }
  bool operator!=(const SID& other) const { return m_bytes != other.m_bytes; }

  // The binary bytes (size() of them). Null SID: vorn::BadDataException "SID is Null".
  const uint8_t* getBytes() const;
  uint8_t getSubAuthorityCount() const;
  // Sub-authority i; 0 when i >= count.
  uint32_t getSubAuthority(size_t i) const;
  // The relative id of a domain account SID (sub-authority 4).
  uint32_t getRid() const;
  // Sets sub-authority i (i <= 14, else BaseException BASE_BAD_DATA), growing the count
  // to i + 1 with zero sub-authorities when needed.
  void setSubAuthority(size_t i, uint32_t value);
  void setRid(uint32_t rid);
  // Takes the first 8 + 4 × p[1] of n bytes; false (SID empty) when p is null,
  // n <= 1 or n is shorter than that.
  bool fromBinary(const void* p, size_t n);

  // "S-1-5-21-..." ; "<NULL>" for the null SID.
  std::string toString() const;
  // "\xx" per byte, lower-case hex. Null SID: vorn::BadDataException.
  std::string toEscapedString() const;
  // "<SID=" + hex of the bytes + ">".
  std::string toDN() const;

  // The parsers below throw BaseException (BASE_BAD_DATA) for text they cannot
  // take; fromMSString and fromDN then leave the SID empty.
  // "S-" revision "-" authority ("-" sub-authority)*, decimal numbers.
  void fromMSString(const std::string& text);
  // The "<SID=" hex ">" part of an extended DN.
  void fromDN(const std::string& text);
  // "\xx" per byte.
  void fromEscapedString(const std::string& text);
  // Base64 of the binary SID.
  void fromB64String(const std::string& text);

  // S-1-5-32..., S-1-5-5... (plain text prefixes) or one of WELL_KNOWN_SID::LIST.
  bool isWellKnown() const;
  // The text begins with S-1-5-21.
  bool isDomain() const;
  // A domain account SID (S-1-5-21-a-b-c-RID) without its last sub-authority;
  // the null SID for any other SID. Null SID: vorn::BadDataException.
  SID domainSID() const;

 private:
  // Throws vorn::BadDataException "SID is Null" for the null SID.
  void checkNotNull() const;

  std::string m_bytes;
};

// The null SID; every unit that includes this header has its own copy.
static const SID NULL_SID;

namespace WELL_KNOWN_SID {
extern const char* const NULL_AUTHORITY;
extern const char* const NOBODY;
extern const char* const WORLD_AUTHORIY;
extern const char* const EVERYONE;
extern const char* const LOCAL_AUTHORITY;
extern const char* const LOCAL;
extern const char* const CONSOLE_LOGON;
extern const char* const CREATOR_AUTHORITY;
extern const char* const CREATOR_OWNER;
extern const char* const CREATOR_GROUP;
extern const char* const CREATOR_OWNER_SERVER;
extern const char* const CREATOR_GROUP_SERVER;
extern const char* const OWNER_RIGHTS;
extern const char* const NON_UNIQUE_AUTHORITY;
extern const char* const NT_AUTHORITY;
extern const char* const DIALUP;
extern const char* const NETWORK;
extern const char* const BATCH;
extern const char* const INTERACTIVE;
extern const char* const SERVICE;
extern const char* const ANONYMOUS;
extern const char* const PROXY;
extern const char* const ENTERPRISE_DOMAIN_CONTROLLERS;
extern const char* const PRINCIPAL_SELF;
extern const char* const AUTHENTICATED_USERS;
extern const char* const RESTRICTED_CODE;
extern const char* const TERMINAL_SERVER_USERS;
extern const char* const REMOTE_INTERACTIVE_LOGON;
extern const char* const THIS_ORGANIZATION;
extern const char* const LOCAL_SYSTEM;
extern const char* const LOCAL_SERVICE;
extern const char* const NETWORK_SERVICE;
extern const char* const COMPOUNDED_AUTHENTICATION;
extern const char* const CLAIMS_VALID;
extern const char* const WRITE_RESTRICTED_CODE;
extern const char* const THIS_ORGANIZATION_CERTIFICATE;
extern const char* const VIRTUAL_MACHINES;
extern const char* const USER_MODE_DRIVERS;
extern const char* const LOCAL_ACCOUNT;
extern const char* const LOCAL_ACCOUNT_AND_MEMBER_OF_ADMINISTRATORS_GROUP;
extern const char* const OTHER_ORGANIZATION;
extern const char* const ALL_APP_PACKAGES;
extern const char* const NT_SERVICE;
extern const char* const ALL_SERVICES;
extern const char* const AUTHENTICATION_AUTHORITY_ASSERTED_IDENTITY;
extern const char* const SERVICE_ASSERTED_IDENTITY;

extern const char* const LOGON_SESSION_PREFIX;      // "S-1-5-5"
extern const char* const DOMAIN_PREFIX;             // "S-1-5-21"
extern const char* const BUILTIN_GROUP_PREFIX;      // "S-1-5-32"
extern const char* const ASSERTED_IDENTITY_PREFIX;  // "S-1-18"
extern const char* const FAKE_SID_REVISION;         // "99", revision of placeholder SIDs
extern const char* const MIT_REALM_SID;             // "S-1-5-21-11-11-11", SID of MIT realms
extern const std::string MIT_FAKE_SID;              // MIT_REALM_SID as a string

// The 46 well-known SID texts above, from NULL_AUTHORITY to SERVICE_ASSERTED_IDENTITY.
extern const char* LIST[46];
}  // namespace WELL_KNOWN_SID

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_SID_H_
