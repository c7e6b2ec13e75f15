#include "smb/rpcclient/include/rpcwrap.h"

#include <strings.h>

#include <cstdlib>
#include <list>
#include <memory>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/findsrv.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/syshealth.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/samr.h"
#include "smb/rpcclient/include/smbsession.h"

namespace vorn {

OpenNetLogon* gOpenNetLogon = nullptr;
time_t gNetLogonChannelStart = 0;
Mutex gNetLogonMutex;

}  // namespace vorn

namespace {

using vorn::Logger;
using vorn::LoggerPtr;

const uint32_t STATUS_SUCCESS = 0;
const uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
const uint32_t STATUS_NO_SUCH_USER = 0xC0000064;
const uint32_t STATUS_WRONG_PASSWORD = 0xC000006A;
const uint32_t STATUS_LOGON_FAILURE = 0xC000006D;
const uint32_t STATUS_INVALID_SERVER_STATE = 0xC00000BB;
const uint32_t STATUS_INTERNAL_ERROR = 0xC00000C4;

const char* const DEFAULT_BENIGN_ERRORS =
    "0xC0000234 0xC0000202 0xC0000224 0xC0000062 0xC0000063 0xC0000064 0xC0000065 0xC0000066 0xC0000067 "
    "0xC0000068 0xC0000069 0xC0000070 0xC0000071 0xC0000072 0xC0000073";

const LoggerPtr& wrapLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger("smb.rpc.rpcwrap");
  return logger;
}

const LoggerPtr& traceLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger("net.trace");
  return logger;
}

const LoggerPtr& diagLogger() {
  static const LoggerPtr logger = vorn::GetLogger("smb.rpc.rpcwrap", true);
  return logger;
}

// A number as the configuration writes it: decimal, hexadecimal after "0x",
// octal after a leading 0.
unsigned long readNumber(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

bool cacheConnections() { return vorn::Props()->getBool(vorn::PN::NETLOGON_CACHE_CONNECTION, true); }

// The DC the channel was opened on, as the locator names it.
std::string channelDc(vorn::NetLogon* client) {
  std::string server = client->logonServer;
  if (server.compare(0, 2, "\\\\") == 0) server.erase(0, 2);
  return server;
}

void destroyChannel() REQUIRES(vorn::gNetLogonMutex) {
  delete vorn::gOpenNetLogon;
  vorn::gOpenNetLogon = nullptr;
}

bool channelIsOpen() REQUIRES(vorn::gNetLogonMutex) {
  return vorn::gOpenNetLogon && vorn::gOpenNetLogon->getNetLogon().channelOpen;
}

void retryConnectEvent(void*) { NetLogonRetryConnect(); }

// One logon attempt loop over the cached channel, the caller holding the
// mutex. call runs the logon on a client and answers its status; ends
// tells which statuses end the attempts without a report and a new channel.
template <typename Call, typename Ends>
uint32_t overChannel(Call call, Ends ends) REQUIRES(vorn::gNetLogonMutex) {
  uint32_t status = STATUS_INTERNAL_ERROR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    vorn::NetLogon* client = nullptr;
    try {
      client = GetCachedNetLogon(attempt > 0);
      status = call(*client);
    } catch (const VORNException& e) {
      status = ExceptionToWinCode(e);
    }
    if (ends(status)) break;
    if (client) NetworkState::reportFailure(channelDc(client));
  }
  ReleaseNetLogonConnection(false);
  return status;
}

}  // namespace

uint32_t ExceptionToWinCode(const VORNException& e) {
  const uint32_t status = vorn::exceptionToNtStatus(e);
  VORN_LOG(wrapLogger(), Logger::DEBUG, "ExceptionToWinCode: 0x%x", status);
  return status;
}

bool isConfiguredError(uint32_t status) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(vorn::PN::NETLOGON_BENIGN_ERRORS, DEFAULT_BENIGN_ERRORS);
  if (list) {
    for (const std::string& item : *list) {
      if (static_cast<uint32_t>(readNumber(item)) == status) {
        VORN_LOG(wrapLogger(), Logger::DEBUG, "NTStatus 0x%08X will not close the NETLOGON secure channel", status);
        return true;
      }
    }
  }
  VORN_LOG(wrapLogger(), Logger::INFO,
           "NTStatus 0x%08X received. Abort the NETLOGON secure channel and attempt to re-establish...", status);
  return false;
}

void getUserDomainInfo(std::string& user, std::string& dnsDomain, std::string& ntlmDomain) {
  vorn::ADObject object;
  try {
    int cacheOps = 7;
    vorn::UserObjectHelper* helper = vorn::UserObjectHelper::getInstance();
    if (helper) object = helper->findUserByName(user, &cacheOps, true, false);
  } catch (const BaseException& e) {
    if (e.rc() == vorn::BASE_NAME_BLOCKED) throw;
    VORN_LOG(wrapLogger(), Logger::DEBUG, "Failed to find user or host '%s': %s", user.c_str(), e.what());
    VORN_THROW_RPC(static_cast<int>(STATUS_NO_SUCH_USER), "Unable to find user or host %s", user.c_str());
  } catch (const VORNException& e) {
    VORN_LOG(wrapLogger(), Logger::DEBUG, "Failed to find user or host '%s': %s", user.c_str(), e.what());
    VORN_THROW_RPC(static_cast<int>(STATUS_NO_SUCH_USER), "Unable to find user or host %s", user.c_str());
  }
  if (object.isNull() || object.attributeExists(VORN_NONEXIST))
    VORN_THROW_RPC(static_cast<int>(STATUS_NO_SUCH_USER), "Unable to find user %s", user.c_str());
  user = static_cast<std::string>(object["sAMAccountName"]);
  dnsDomain = vorn::toUpper(vorn::DN::DNToDomain(object.dn()));
  ntlmDomain = vorn::NtlmDomainMap::lookupViaAgent(getADAgent(false, true), dnsDomain);
}

void SamChangePasswordUser(vorn::SamChgPwdUserParams& params) {
  params.dump();
  std::string user = params.get(true, "user", params.user);
  std::string dnsDomain;
  std::string ntlmDomain;
  getUserDomainInfo(user, dnsDomain, ntlmDomain);
  params.user = user;
  if (ntlmDomain != params.get(true, "domain", params.domain)) {
    std::list<HostPort> dcs;
    NetworkState::getDCsForDomain(dnsDomain, ServiceType::SMB, dcs, 0, false);
    vorn::DCInfoPtr record;
    if (!dcs.empty()) record = NetworkState::getDCInfo(dcs.front().host, true);
    if (record && record->up) {
      params.adDomain = record->name;
      params.serverShortName = record->netbiosHost;
      params.serverDnsName = dcs.front().host;
    } else {
      VORN_LOG(wrapLogger(), Logger::WARN, "Failed to get domain info for %s", dnsDomain.c_str());
    }
  }
  vorn::SamSession session(params);
  session.bind(params);
  session.getSam().changePasswordUser(params);
  VORN_LOG(traceLogger(), Logger::TRACE, "O:SamChangePasswordUser ntStatus=0x%x", params.ntStatus);
}

namespace {

// Checks value's size and keeps it in the parameter set's member.
void setSized(vorn::SamChgPwdUserParams& params, const char* name, const std::string& value, size_t size,
              std::string& member) {
  params.checkSize(name, value, size);
  member = value;
}

// The sizes are checked before the agent's facts and the keytab are read:
// a malformed request costs nothing. Then the change runs.
uint32_t changeWith(vorn::SamChgPwdUserParams& params) {
  params.fillFromAgent();
  SamChangePasswordUser(params);
  return params.ntStatus;
}

}  // namespace

uint32_t SamChangePasswordUser2(const std::string& user, const std::string& ntNewPassword,
                                const std::string& ntVerifier, const std::string& lmNewPassword,
                                const std::string& lmVerifier) {
  vorn::SamChgPwdUserParams params;
  params.user = user;
  setSized(params, "ntNewPassword", ntNewPassword, 516, params.ntNewPassword);
  setSized(params, "ntVerifier", ntVerifier, 16, params.ntVerifier);
  if (!lmNewPassword.empty()) {
    VORN_LOG(wrapLogger(), Logger::DEBUG, "lmNewPassword and lmVerifier are available, setting to params");
    setSized(params, "lmNewPassword", lmNewPassword, 516, params.lmNewPassword);
    setSized(params, "lmVerifier", lmVerifier, 16, params.lmVerifier);
  }
  return changeWith(params);
}

uint32_t SamChangePasswordUserHash(const std::string& user, const std::string& ntNewHash,
                                   const std::string& ntOldHash, const std::string& lmNewHash,
                                   const std::string& lmOldHash) {
  vorn::SamChgPwdUserParams params;
  params.user = user;
  setSized(params, "ntNewHash", ntNewHash, 16, params.ntNewHash);
  setSized(params, "ntOldHash", ntOldHash, 16, params.ntOldHash);
  setSized(params, "lmNewHash", lmNewHash, 16, params.lmNewHash);
  setSized(params, "lmOldHash", lmOldHash, 16, params.lmOldHash);
  // The one request form needs the encrypted buffers, which hashes alone
  // do not give: fail before any DC work rather than after the bind.
  params.get(true, "ntNewPassword", params.ntNewPassword);
  return changeWith(params);
}

vorn::NetLogon* _getCachedNetLogon(bool forceNew) {
  if (!forceNew) {
    const time_t now = time(nullptr);
    if (vorn::gNetLogonChannelStart == 0) {
      vorn::gNetLogonChannelStart = now;
    } else {
      const unsigned long limit =
          readNumber(vorn::Props()->getProperty(vorn::PN::NETLOGON_CACHE_CONN_TIMEOUT, ""));
      if (limit != 0 && now - vorn::gNetLogonChannelStart > static_cast<time_t>(limit)) {
        vorn::gNetLogonChannelStart = 0;
        forceNew = true;
      }
    }
  }
  if (!forceNew && channelIsOpen()) return &vorn::gOpenNetLogon->getNetLogon();
  destroyChannel();

  uint32_t status = STATUS_INTERNAL_ERROR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    destroyChannel();
    std::string dcName;
    try {
      vorn::SamLogonParams params;
      params.fillFromAgent();
      params.negFlags = 0x0017FFFF;
      params.authLevel = 26;
      if (params.adDomain.empty())
        VORN_THROW_RPC(87, "Missing domain while getting writable DC");
      std::list<HostPort> dcs;
      NetworkState::getDCsForDomain(params.adDomain, ServiceType::SMB, dcs, WRITABLE | IGNORE_CACHE, false);
      if (dcs.empty()) VORN_THROW_RPC(1311, "No suitable SMB servers found.");
      dcName = dcs.front().host;
      params.serverDnsName = dcName;
      params.serverShortName = dcName;
      VORN_LOG(diagLogger(), Logger::DIAG, "Creating a new cached NetLogon channel (dc=%s)", dcName.c_str());
      vorn::gOpenNetLogon = new vorn::OpenNetLogon(params);
      vorn::gOpenNetLogon->open(params);
      VORN_LOG(diagLogger(), Logger::DIAG, "Netlogon secure channel established (dcname=%s)", dcName.c_str());
      ResetSubSystemHealth(vorn::SYS_HEALTH_SMB);
      NetworkState::reportSuccess(dcName);
      break;
    } catch (const VORNException& e) {
      status = ExceptionToWinCode(e);
      VORN_LOG(diagLogger(), Logger::DIAG, "Netlogon secure channel failed: (dcName=%s) (ntStatus=0x%x)",
               dcName.c_str(), status);
      SetSubSystemHealth(vorn::SYS_HEALTH_SMB, e, "Netlogon Secure Channel Setup");
      if (status == STATUS_INVALID_SERVER_STATE) break;
      if (!dcName.empty()) NetworkState::reportFailure(dcName);
    }
  }
  if (channelIsOpen()) return &vorn::gOpenNetLogon->getNetLogon();
  VORN_THROW_RPC(static_cast<int>(status), "Get Netlogon Secure Channel failed");
}

vorn::NetLogon* GetCachedNetLogon(bool forceNew) {
  try {
    return _getCachedNetLogon(forceNew);
  } catch (const VORNException&) {
    const int64_t delay = vorn::Props()->getTime(vorn::PN::NETLOGON_RETRY_CONNECT_TIME, 's', 0);
    if (delay > 0) {
      VORN_LOG(wrapLogger(), Logger::DEBUG, "NetLogon Connect Failed. Will retry later");
      postEvent("NetLogonRetryConnect", static_cast<time_t>(delay), retryConnectEvent, nullptr, true, false,
                MAIN_RUN_QUEUE);
    } else {
      VORN_LOG(wrapLogger(), Logger::DEBUG, "NetLogon Connect Failed. Will not retry");
    }
    throw;
  }
}

void NetLogonRetryConnect() {
  VORN_LOG(wrapLogger(), Logger::DEBUG, "NetLogon Retry Connect...");
  try {
    vorn::Lock lock(vorn::gNetLogonMutex);
    if (!channelIsOpen()) {
      GetCachedNetLogon(true);
      VORN_LOG(wrapLogger(), Logger::INFO, "NetLogon retry connect success");
    }
  } catch (const VORNException&) {
    // The failure has posted the next retry.
  }
}

void ReleaseNetLogonConnection(bool force) {
  if (!vorn::gOpenNetLogon) return;
  if (!force && cacheConnections()) return;
  VORN_LOG(wrapLogger(), Logger::TRACE, "Closing NetLogon connection...");
  vorn::gOpenNetLogon->close();
  destroyChannel();
}

vorn::NetLogon* getOpenNetLogonClient() {
  return channelIsOpen() ? &vorn::gOpenNetLogon->getNetLogon() : nullptr;
}

uint32_t NetLogonSamLogon(const std::string& user, const std::string& challenge, const std::string& response,
                          uint32_t paramControl, std::string& userSessionKey, std::string& validation) {
  std::string account = user;
  std::string dnsDomain;
  std::string ntlmDomain;
  getUserDomainInfo(account, dnsDomain, ntlmDomain);
  vorn::Lock lock(vorn::gNetLogonMutex);
  // A wrong password or a refused logon is the user's answer, not the
  // channel's fault: asking again would count twice against the account's
  // lockout and mark a healthy DC failed.
  const uint32_t status = overChannel(
      [&](vorn::NetLogon& client) {
        return client.samLogonNetworkLogon(account, ntlmDomain, challenge, response, paramControl, userSessionKey,
                                           validation);
      },
      [](uint32_t s) {
        return s == STATUS_SUCCESS || s == STATUS_WRONG_PASSWORD || s == STATUS_LOGON_FAILURE || isConfiguredError(s);
      });
  VORN_LOG(traceLogger(), Logger::TRACE, "O:NetLogonSamLogon ntStatus=0x%x", status);
  return status;
}

uint32_t NetLogonSamLogonGenericInfo(const std::string& packageName, const std::string& domain,
                                     const std::string& logonData, std::string& validationData) {
  vorn::Lock lock(vorn::gNetLogonMutex);
  const uint32_t status = overChannel(
      [&](vorn::NetLogon& client) {
        const std::string data =
            packageName == vorn::NETLOGON_GENERIC_INFO_PKG_KERB ? client.encryptGenericData(logonData) : logonData;
        return client.samLogonGenericInfo(packageName, domain, data, validationData);
      },
      [](uint32_t s) {
        return s == STATUS_SUCCESS || s == STATUS_INVALID_PARAMETER || s == STATUS_NO_SUCH_USER ||
               s == STATUS_LOGON_FAILURE || isConfiguredError(s);
      });
  VORN_LOG(traceLogger(), Logger::TRACE, "O:NetLogonSamLogon ntStatus=0x%x", status);
  return status;
}

uint32_t NetLogonValidatePac(const std::string& domain, const std::string& message) {
  std::string validation;
  return NetLogonSamLogonGenericInfo(vorn::NETLOGON_GENERIC_INFO_PKG_KERB, domain, message, validation);
}

uint32_t NetLogonGetDomainInfo(const vorn::WorkstationInfo& info) {
  vorn::Lock lock(vorn::gNetLogonMutex);
  uint32_t status = STATUS_INTERNAL_ERROR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      status = GetCachedNetLogon(attempt > 0)->getDomainInfo(info);
    } catch (const VORNException& e) {
      status = ExceptionToWinCode(e);
    }
    ReleaseNetLogonConnection(false);
    if (status == STATUS_SUCCESS) break;
  }
  return status;
}
