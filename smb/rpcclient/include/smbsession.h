// The sessions of the DCE/RPC services: one SMB connection to a domain
// controller's IPC$ share, the pipe transport on it, the security provider
// the configuration chooses (for the schannel provider also the secure
// channel that yields its key) and the service's pipe. SamSession carries
// the SAMR client on "\samr", OpenNetLogon the NETLOGON client on
// "\NetLogon" with its authenticated credential chain. Every step marks the
// health of "SMB".
#ifndef SMB_RPCCLIENT_INCLUDE_SMBSESSION_H_
#define SMB_RPCCLIENT_INCLUDE_SMBSESSION_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "smb/rpcclient/include/netlogon.h"
#include "smb/rpcclient/include/rpcparams.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "smb/rpcclient/include/samr.h"
#include "smb/rpcclient/include/securechannel.h"

namespace vorn {

class SMBClient;
class SmbFH;

// The authentication type a session's provider gets from
// "kelvard.netlogon.packet.security.type": unset or empty 3; "1" NTLM (10),
// "2" schannel (68), "0" or text that is no number none (0), any other
// Kerberos (16).
uint32_t configuredRpcAuthType();

class SmbSession {
 public:
  // Chooses the authentication type and connects.
  explicit SmbSession(RPCParams& params);
  // close once more; a failure is logged, never thrown.
  virtual ~SmbSession();
  SmbSession(const SmbSession&) = delete;
  SmbSession& operator=(const SmbSession&) = delete;

  // Closes the pipe and the secure channel (failures logged at WARN), then
  // disconnects the SMB client (its failures are thrown).
  virtual void close();
  virtual void setAuthType(uint32_t type);
  // SMB connection, the schannel set-up for type 68 and the provider;
  // nothing when connected.
  virtual void connect(RPCParams& params);
  virtual void bind(RPCParams& params);

  // The session's state, each read under the session's mutex.
  uint32_t getAuthType() const { Lock lock(mutex); return authType; }
  bool isConnected() const { Lock lock(mutex); return connected; }
  boost::shared_ptr<SMBClient> getClient() const { Lock lock(mutex); return client; }
  boost::shared_ptr<SMBRPCTransport> getTransport() const { Lock lock(mutex); return transport; }
  boost::shared_ptr<RpcSec> getSecurity() const { Lock lock(mutex); return security; }
  boost::shared_ptr<SecureChannel> getSecureChannel() const { Lock lock(mutex); return secureChannel; }

 protected:
  // Opens the service's pipe on client and hands it to the transport.
  void openPipe(const char* name) REQUIRES(mutex);
  // The base's close steps.
  void closeBase();

  // Recursive: connect and closeBase take it again inside the subclasses'
  // bind, open and close.
  mutable Mutex mutex;
  boost::shared_ptr<SMBClient> client GUARDED_BY(mutex);
  boost::shared_ptr<SMBRPCTransport> transport GUARDED_BY(mutex);
  boost::shared_ptr<SecureChannel> secureChannel GUARDED_BY(mutex);
  boost::shared_ptr<RpcSec> security GUARDED_BY(mutex);
  boost::shared_ptr<SmbFH> pipe GUARDED_BY(mutex);
  uint32_t authType GUARDED_BY(mutex);
  bool connected GUARDED_BY(mutex);
};

class SamSession : public SmbSession {
 public:
  explicit SamSession(RPCParams& params);
  ~SamSession() override;
  // The SAM client's close, then the base's.
  void close() override;
  // Connects, opens "\samr" and binds SAMR; nothing once bound.
  void bind(RPCParams& params) override;

  SAM& getSam() { return *sam; }

 private:
  // Set by the constructor and dropped by the destructor only.
  boost::shared_ptr<SAM> sam;
};

class OpenNetLogon : public SmbSession {
 public:
  explicit OpenNetLogon(SamLogonParams& params);
  ~OpenNetLogon() override;
  // Clears channelOpen and closes everything; failures only logged at
  // DEBUG, never thrown.
  void close() override;
  // Connects, opens "\NetLogon", binds NETLOGON and runs its logon;
  // nothing while the channel is open. Audit event 2700 on success, 2701
  // with the server and the reason on failure.
  virtual void open(SamLogonParams& params);

  NetLogon& getNetLogon() { return *netLogon; }

 private:
  // Set by the constructor and dropped by the destructor only.
  boost::shared_ptr<NetLogon> netLogon;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_SMBSESSION_H_
