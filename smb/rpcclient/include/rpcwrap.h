// The service layer of the DCE/RPC code: password changes through SAMR,
// logons through the DC's NETLOGON service (network logon, generic logon,
// PAC validation), the workstation information, and the mapping of library
// exceptions to Windows status codes. NETLOGON calls share one cached
// secure channel, guarded by vorn::gNetLogonMutex: reused while open and
// young, dropped after a failure that is not benign, and reopened by a
// background event after a failed set-up. The library's other units reach
// the DCE/RPC services only through this header.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
#define SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/mutex.h"
#include "smb/rpcclient/include/netlogon.h"

namespace vorn {

class OpenNetLogon;
class SamChgPwdUserParams;

// The mutex every user of the channel holds; the cached channel or null;
// its age clock in seconds since the epoch (0 when not running).
extern Mutex gNetLogonMutex;
extern OpenNetLogon* gOpenNetLogon GUARDED_BY(gNetLogonMutex) PT_GUARDED_BY(gNetLogonMutex);
extern time_t gNetLogonChannelStart GUARDED_BY(gNetLogonMutex);

}  // namespace vorn

// The NT status of a caught library exception (0xC00000C4 for one that
// carries none).
uint32_t ExceptionToWinCode(const VORNException& e);
// The status is one of "kelvard.netlogon.benign.errors": it leaves the
// channel in place.
bool isConfiguredError(uint32_t status);
// The account name, the upper-case DNS domain and the NetBIOS domain of a
// user the user helper knows; vorn::RPCException 0xC0000064 otherwise.
void getUserDomainInfo(std::string& user, std::string& dnsDomain, std::string& ntlmDomain);

// The change's status lands in the parameter set's ntStatus.
void SamChangePasswordUser(vorn::SamChgPwdUserParams& params);
// The encrypted buffers: ntNewPassword 516 bytes, ntVerifier 16, the LM pair
// the same or empty. A wrong size raises 0xC000000D before any connection.
uint32_t SamChangePasswordUser2(const std::string& user, const std::string& ntNewPassword,
                                const std::string& ntVerifier, const std::string& lmNewPassword,
                                const std::string& lmVerifier);
// The change request carries encrypted buffers only: with the four hashes
// alone it raises the missing-parameter exception for "ntNewPassword"
// before any DC work.
uint32_t SamChangePasswordUserHash(const std::string& user, const std::string& ntNewHash,
                                   const std::string& ntOldHash, const std::string& lmNewHash,
                                   const std::string& lmOldHash);

// The cached channel's client, made or remade as needed; a failure posts
// the background reconnect when "kelvard.netlogon.retry.connect.timeout" is
// set and is thrown on. The caller holds vorn::gNetLogonMutex.
vorn::NetLogon* GetCachedNetLogon(bool forceNew) REQUIRES(vorn::gNetLogonMutex);
// The same without the background reconnect.
vorn::NetLogon* _getCachedNetLogon(bool forceNew) REQUIRES(vorn::gNetLogonMutex);
// Closes and drops the cached channel when forced or when caching is off.
// The caller holds vorn::gNetLogonMutex.
void ReleaseNetLogonConnection(bool force) REQUIRES(vorn::gNetLogonMutex);
// The timed event "NetLogonRetryConnect": reopens a channel that is not
// open; failures are swallowed.
void NetLogonRetryConnect();

// The NETLOGON client of the cached secure channel when it is open, else
// null. The caller holds the channel's mutex while it reads the client.
vorn::NetLogon* getOpenNetLogonClient() REQUIRES(vorn::gNetLogonMutex);

// Network (NTLM pass-through) logon of a user the user helper knows. Answers
// the NT status; failures inside the channel use are statuses too.
uint32_t NetLogonSamLogon(const std::string& user, const std::string& challenge, const std::string& response,
                          uint32_t paramControl, std::string& userSessionKey, std::string& validation);
uint32_t NetLogonSamLogonGenericInfo(const std::string& packageName, const std::string& domain,
                                     const std::string& logonData, std::string& validationData);
// 0 when the DC finds the PAC's server signature valid.
uint32_t NetLogonValidatePac(const std::string& domain, const std::string& message);
uint32_t NetLogonGetDomainInfo(const vorn::WorkstationInfo& info);

#endif  // SMB_RPCCLIENT_INCLUDE_RPCWRAP_H_
