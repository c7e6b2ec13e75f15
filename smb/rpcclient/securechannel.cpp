#include "smb/rpcclient/include/securechannel.h"

#include "smb/client/include/smbfile.h"

namespace vorn {

SecureChannel::SecureChannel(const boost::shared_ptr<SMBClient>& client, const RPCTransportPtr& transport)
    : NetLogon(transport), m_client(client), m_transport(transport) {}
SecureChannel::~SecureChannel() {}
void SecureChannel::open(const std::string*, const std::string*) {}
void SecureChannel::close() {}
std::string SecureChannel::getSessKey() const { return std::string(sessionKey.data(), sessionKey.size()); }
bool SecureChannel::isPipeOpen() const { return false; }

}  // namespace vorn
