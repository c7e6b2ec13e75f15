// The client of the NETLOGON interface over the "\NetLogon" pipe of a domain
// controller: the challenge and authenticate exchange that turns the machine
// account's NT hash into a session key and a credential chain, the
// authenticator of every authenticated call, and the network and generic
// logons, the workstation-information update, the trusted-domain list and
// the DC-name lookup. Stubs are marshalled by hand in little-endian NetBufs.
#ifndef SMB_RPCCLIENT_INCLUDE_NETLOGON_H_
#define SMB_RPCCLIENT_INCLUDE_NETLOGON_H_

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcparams.h"

namespace vorn {

class RpcSec;

// Negotiate flag bits this client names.
const uint32_t NETLOGON_NEG_RC4 = 0x00000004;
const uint32_t NETLOGON_NEG_STRONG_KEYS = 0x00004000;
const uint32_t NETLOGON_NEG_AES = 0x01000000;

// The packages a generic logon accepts.
extern const char* const NETLOGON_GENERIC_INFO_PKG_KERB;     // "Kerberos"
extern const char* const NETLOGON_GENERIC_INFO_PKG_WDIGEST;  // "WDigest"

// The parameter set from which a NETLOGON channel is opened.
class SamLogonParams : public RPCParams {
 public:
  SamLogonParams();
  ~SamLogonParams() override;

  // The base's fill, then negFlags 0x000701FF.
  void fillFromAgent() override;
  void fill(const std::string& adDomainName, const std::string& netbiosDomain, const std::string& server) override;
  // At DEBUG on "smb.rpc.netlogon": the base's lines, then negFlags,
  // localHostName, challenge, user and authLevel. The NT response is never
  // logged.
  void dump() override;

  std::string user;
  std::string challenge;
  std::string ntresponse;
  uint32_t negFlags = 0;
  uint16_t authLevel = 0;  // the authenticate opnum: 26 selects the newer call
  std::string workstation;  // kept for callers; no operation here reads it
  std::string package;      // kept for callers; no operation here reads it
};

// The logon information record of NetrLogonSamLogon(Ex).
struct NetLogonLogonInfo {
  uint16_t level = 0;  // 2 network, 4 generic
  std::string domain;
  uint32_t paramControl = 0;
  std::string user;
  std::string workstation;
  std::string lmChallenge;  // 8 bytes
  std::string ntResponse;
  std::string packageName;
  uint32_t dataLength = 0;
  std::string data;
};

// The answer of DsrGetDcNameEx2.
struct DomainControllerInfo {
  std::string dcName;
  uint8_t dcGuid[16] = {};
  uint32_t flags = 0;
  std::string dcAddress;
  uint32_t addressType = 0;
  std::string domainName;
  std::string forestName;
  std::string dcSite;
  std::string clientSite;
};

// The input of NetrLogonGetDomainInfo.
struct WorkstationInfo {
  std::string dnsHostName;
  std::string siteName;
  std::string osName;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
  std::string servicePack;
  uint16_t servicePackMajor = 0;
  uint16_t servicePackMinor = 0;
  uint16_t suiteMask = 0;
  uint8_t productType = 0;
  uint8_t reserved = 0;
};

class NetLogon : public RPCClient {
 public:
  // Over the transport with the given provider (a protected session).
  NetLogon(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security);
  // Over the transport without authentication (the secure channel's pipe).
  explicit NetLogon(const RPCTransportPtr& transport);
  // Wipes the session key.
  ~NetLogon() override;
  NetLogon(const NetLogon&) = delete;
  NetLogon& operator=(const NetLogon&) = delete;

  // ReqChallenge then Authenticate3 (useAuthenticate3) or Authenticate2; a
  // weak derived DES key restarts with a new challenge, at most ten times.
  // Throws vorn::RPCException on failure; channelOpen is set on success.
  void logon(const std::string& server, const std::string& computer, const std::string& machineKey,
             uint32_t flags, bool useAuthenticate3);
  // Sets the names and a new client challenge and reads the DC's challenge.
  // Throws "NetLogon::requestChallenge failed".
  void requestChallenge(const std::string& server, const std::string& computer);
  // At most two attempts (the second without AES after 0xC0000022). Throws
  // "NetLogon::authenticate failed"; a refused credential gives 0xC000018D.
  void authenticate(const std::string& machineKey, uint32_t flags, bool useAuthenticate3);

  // A network logon with an 8-byte challenge and a response of at least 24
  // bytes (else 0xC000000D before sending). On status 0 validation holds the
  // reply stub without the status and userSessionKey the decrypted user
  // session key; an all-zero key gives 0xC0000202. Answers the NT status.
  uint32_t samLogonNetworkLogon(const std::string& user, const std::string& domain, const std::string& challenge,
                                const std::string& response, uint32_t paramControl, std::string& userSessionKey,
                                std::string& validation);
  // A generic logon to package "Kerberos" or "WDigest" (else 0xC000000D);
  // validationData is replaced only after a successful reply.
  uint32_t samLogonGenericInfo(const std::string& packageName, const std::string& domain,
                               const std::string& logonData, std::string& validationData);
  // NetrLogonSamLogon (opnum 2), one authenticator of the chain; answers the
  // status after the return-authenticator check. The reply stays in the
  // reply buffer, cursor at its start.
  uint32_t samLogon(const NetLogonLogonInfo& info, uint16_t validationLevel);
  // NetrLogonSamLogonEx (opnum 39), without authenticators.
  uint32_t samLogonEx(const NetLogonLogonInfo& info, uint16_t validationLevel);
  // The data encrypted under the session key (AES-CFB8 or RC4).
  std::string encryptGenericData(const std::string& data);
  // NetrLogonGetDomainInfo, level 1; answers the status after the
  // return-authenticator check.
  uint32_t getDomainInfo(const WorkstationInfo& info);
  // NetrEnumerateTrustedDomainsEx; on status 0 one object per trust is
  // appended to trusts.
  uint32_t getDomainTrusts(const std::string& serverName, std::vector<ADObject>& trusts);
  // DsrGetDcNameEx2; site may be null. dcInfo is filled on status 0.
  uint32_t getDcNameEx2(const std::string& server, const std::string& domain, const std::string* site,
                        uint32_t flags, DomainControllerInfo& dcInfo);
  // The session key for the challenges under the machine key of the keytab
  // and the current negotiateFlags; the challenges are kept.
  std::string computeSessionKeyFor(const std::string& clientChallenge, const std::string& serverChallenge);

  // What the agent's internals report shows: the server and computer names
  // and whether the channel is open ("open" or "closed").
  std::string getLogonServer() const { return logonServer; }
  std::string getComputerName() const { return computerName; }
  std::string getStateText() const { return channelOpen ? "open" : "closed"; }

  // The key of the given variant (by flags) for the challenges; the three
  // variants of the session key computation, exposed for the channel and
  // its tests.
  static std::string sessionKeyOf(const std::string& machineKey, const uint8_t clientChallenge[8],
                                  const uint8_t serverChallenge[8], uint32_t flags);
  // The credential of an 8-byte value under a session key and flags.
  static void credentialOf(const std::string& key, uint32_t flags, const uint8_t in[8], uint8_t out[8]);

  std::string logonServer;
  std::string serverDnsName;  // set by the session after logon
  std::string computerName;
  std::string accountName;
  std::string workstationName;
  bool channelOpen;
  uint8_t clientChallenge[8];
  uint8_t serverChallenge[8];
  uint8_t clientCredential[8];
  uint8_t storedCredential[8];
  uint32_t sequence;
  MlockString sessionKey;
  uint32_t negotiateFlags;

 protected:
  // Cursor and length 0 and the referent counter back to 0x00020000.
  void resetBuffers();
  // The next NDR pointer referent of the request.
  uint32_t nextReferent();
  // The next authenticator written to the request (credential, time stamp);
  // advances the chain.
  void putAuthenticator(NetBuf& out);
  // The credential of in under the session key and the negotiate flags.
  void credentialUnderSessionKey(const uint8_t in[8], uint8_t out[8]) const;
  // On status 0 the reply's return credential at offset must match the
  // stored credential; else 0xC0000022.
  uint32_t checkReturnAuthenticator(uint32_t status, uint32_t offset);
  // The NETLOGON_LEVEL union of a logon.
  void putLogonInfo(const NetLogonLogonInfo& info);
  // Both logon calls; ex selects opnum 39.
  uint32_t samLogonCall(const NetLogonLogonInfo& info, uint16_t validationLevel, bool ex);
  // Whether the connection is protected by the schannel provider.
  bool overSchannel() const;

  NetBuf request;
  NetBuf reply;

 private:
  void reset();

  uint32_t m_referent;  // next pointer referent of the request
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_NETLOGON_H_
