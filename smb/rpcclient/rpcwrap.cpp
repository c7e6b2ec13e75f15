// The answer of the RPC services while they are not there: no secure
// channel is open.
#include "smb/rpcclient/include/rpcwrap.h"

vorn::NetLogon* getOpenNetLogonClient() { return nullptr; }
