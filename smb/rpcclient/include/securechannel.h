// The NETLOGON secure channel: a NETLOGON client on its own unauthenticated
// "\NetLogon" pipe that authenticates the machine account with its NT hash
// from the system keytab and so yields the session key and negotiate flags
// that the schannel provider of a protected session needs.
#ifndef SMB_RPCCLIENT_INCLUDE_SECURECHANNEL_H_
#define SMB_RPCCLIENT_INCLUDE_SECURECHANNEL_H_

#include <string>

#include <boost/shared_ptr.hpp>

#include "smb/rpcclient/include/netlogon.h"
#include "smb/rpcclient/include/rpctransport.h"

namespace vorn {

class SMBClient;
class SmbFH;

class SecureChannel : public NetLogon {
 public:
  // Keeps both pointers; the NETLOGON client runs over transport without
  // authentication. No pipe is open.
  SecureChannel(const boost::shared_ptr<SMBClient>& client, const RPCTransportPtr& transport);
  // close, then the pipe, the transport and the client are released.
  ~SecureChannel() override;
  SecureChannel(const SecureChannel&) = delete;
  SecureChannel& operator=(const SecureChannel&) = delete;

  // Opens "\NetLogon", binds NETLOGON and authenticates the machine account
  // (Authenticate3, flags 0x4017FFFF) against server. Nothing when the pipe
  // is already open. domain (may be null) is only logged. Failures pass to
  // the caller; after one the pipe stays open.
  void open(const std::string* domain, const std::string* server);
  // Gives the pipe back to the SMB client; a failure disconnects the client
  // and is only logged. Never throws.
  void close() override;
  // A copy of the session key; the caller wipes it.
  std::string getSessKey() const;
  // The negotiate flags the channel was authenticated with.
  uint32_t getNegFlags() const { return negotiateFlags; }
  // Whether the pipe handle exists and has a file id.
  bool isPipeOpen() const;

 private:
  boost::shared_ptr<SMBClient> m_client;
  RPCTransportPtr m_transport;
  boost::shared_ptr<SmbFH> m_fh;  // empty until open
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_SECURECHANNEL_H_
