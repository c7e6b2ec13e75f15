// The library's one way up to the DCE/RPC services: the NETLOGON client of
// the process's cached secure channel. Until the RPC layer lands there is
// no channel: getOpenNetLogonClient answers null. The RPC units define the
// client class and the channel when they land.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
#define SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_

#include <string>

namespace vorn {

// The NETLOGON client of a secure channel; what the agent's dump reads of
// it: the server and computer names the channel was opened with and the
// text of its state.
class NetLogon {
 public:
  virtual ~NetLogon();
  virtual std::string getLogonServer() const = 0;
  virtual std::string getComputerName() const = 0;
  virtual std::string getStateText() const = 0;
};

}  // namespace vorn

// The NETLOGON client of the cached secure channel when it is open, else
// null. The caller holds the channel's mutex while it reads the client.
vorn::NetLogon* getOpenNetLogonClient();

#endif  // SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
