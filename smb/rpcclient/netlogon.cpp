#include "smb/rpcclient/include/netlogon.h"

#include <cstring>

#include "smb/rpcclient/include/rpcsec.h"

namespace vorn {

const char* const NETLOGON_GENERIC_INFO_PKG_KERB = "Kerberos";
const char* const NETLOGON_GENERIC_INFO_PKG_WDIGEST = "WDigest";

SamLogonParams::SamLogonParams() {}
SamLogonParams::~SamLogonParams() {}
void SamLogonParams::fillFromAgent() {
  RPCParams::fillFromAgent();
  negFlags = 0x000701FF;
}
void SamLogonParams::fill(const std::string& adDomainName, const std::string& netbiosDomain,
                          const std::string& server) {
  RPCParams::fill(adDomainName, netbiosDomain, server);
  negFlags = 0x000701FF;
}
void SamLogonParams::dump() { RPCParams::dump(); }

NetLogon::NetLogon(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security)
    : RPCClient(transport, security) {
  reset();
}
NetLogon::NetLogon(const RPCTransportPtr& transport) : RPCClient(transport) { reset(); }
NetLogon::~NetLogon() { wipeMlockString(sessionKey); }

void NetLogon::reset() {
  std::memset(clientChallenge, 0, 8);
  std::memset(serverChallenge, 0, 8);
  std::memset(clientCredential, 0, 8);
  std::memset(storedCredential, 0, 8);
  sequence = 0;
  negotiateFlags = 0x000001FF;
  channelOpen = false;
  m_referent = 0x00020000;
}

}  // namespace vorn
