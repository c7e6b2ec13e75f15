// The LDAP ping: the request (its filter), the search over the
// connectionless search, the decoding of the NETLOGON answer into an answer
// record, and the configured site override. Logs on "dns.siteinfo".
#ifndef JUVO_BASE_INCLUDE_SITEINFO_H_
#define JUVO_BASE_INCLUDE_SITEINFO_H_

#include <cstdint>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/netbuf.h"

namespace vorn {

// The decoded answer of an LDAP ping. Owned by the caller; one record may
// serve several pings of the same DC.
struct LdapPingResponse {
  bool flag = false;              // not used by the ping
  ADObjectList objects;           // not used by the ping
  uint32_t opcode = 0;            // 19 or 23
  uint32_t flags = 0;             // DS flags
  uint8_t domainGuid[16] = {0};   // as received
  std::string forest;
  std::string domain;
  std::string hostName;
  std::string netbiosDomain;
  std::string netbiosHostName;
  std::string userName;
  std::string dcSite;
  std::string clientSite;
  std::string nextClosestSite;
  uint32_t version = 0;           // NtVersion
  uint32_t tokens = 0;            // LmNtToken low 16 bits, Lm20Token high
  uint64_t spare = 0;             // not used
  uint32_t requestedVersion = 0;  // NtVer of the last request, big-endian reading

  // Decode the body of an opcode-19 / opcode-23 answer; the cursor stands
  // behind the opcode. Throw BadDataException when opcode is not theirs.
  void decodeSamResponse(NetBuf& buffer);
  void decodeSamResponseEx(NetBuf& buffer);
};

// One LDAP ping request; every field empty when made.
class SiteInfo {
 public:
  SiteInfo() {}
  SiteInfo(const std::string& domain, const std::string& server) : m_domain(domain), m_server(server) {}

  std::string m_domain;          // DnsDomain
  std::string m_server;          // where the search goes
  std::string m_host;            // Host
  std::string m_user;            // User
  std::string m_accountControl;  // AAC, hex digits
  std::string m_domainSid;       // DomainSid, hex digits
  std::string m_domainGuid;      // DomainGuid, hex digits
  std::string m_versionOverride; // NtVer, eight hex digits; empty: the default

  // A ping with only domain and server set.
  static bool pingServer(const std::string& domain, const std::string& server, LdapPingResponse& answer,
                         float timeout);
  // One ping of m_server within timeout seconds; true when an answer was
  // decoded into answer. Failures of making the search pass to the caller.
  bool loadSiteInfo(LdapPingResponse& answer, float timeout);
  // Writes the filter and returns the requested-version word.
  uint32_t buildFilter(const std::string& defaultVersion, std::string& filter) const;

  // Decodes the "netlogon" value of object into answer and applies the
  // site override.
  static void decodeNetLogon(ADObject& object, LdapPingResponse& answer);
  // Decodes raw NETLOGON bytes (the value of the attribute).
  static void decodeNetLogonBytes(const std::string& value, LdapPingResponse& answer);
  static std::string getRFC1035String(NetBuf& buffer);
  static std::string getUnicodeString(NetBuf& buffer);
  // "kelvard.preferred.site.<forest>" or else "kelvard.preferred.site";
  // empty for an empty forest or when neither is set.
  static std::string getSiteOverride(const std::string& forest);
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_SITEINFO_H_
