// The library's one way up to the DCE/RPC services: the NETLOGON client of
// the process's cached secure channel. Until the RPC layer lands there is
// no channel: getOpenNetLogonClient answers null. The RPC units define the
// client class and the channel when they land.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
#define SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_

#include "smb/rpcclient/include/netlogon.h"

// The NETLOGON client of the cached secure channel when it is open, else
// null. The caller holds the channel's mutex while it reads the client.
vorn::NetLogon* getOpenNetLogonClient();

#endif  // SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
