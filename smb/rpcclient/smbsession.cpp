#include "smb/rpcclient/include/smbsession.h"

#include <unistd.h>

#include <cstdlib>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/syshealth.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"

namespace vorn {

namespace {

const LoggerPtr& sessionLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger("smb.rpc.smbsession");
  return logger;
}

void markFailed(const VORNException& e, const char* operation) { SetSubSystemHealth(SYS_HEALTH_SMB, e, operation); }

// The machine account as the audit trail names it.
std::string machineAccount() { return toUpper(preWin2kHostName()) + "$"; }

void auditTrustedPath(int event, const std::string& server, const char* reason) {
  const std::string user = machineAccount();
  if (reason) {
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, server.c_str(), AT_PARAM_UTF8STRING,
                       reason, AT_PARAM_END);
  } else {
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, server.c_str(), AT_PARAM_END);
  }
}

}  // namespace

uint32_t configuredRpcAuthType() {
  const std::string text = Props()->getProperty(PN::NETLOGON_PKT_SEC_TYPE, "");
  unsigned long value = 3;
  if (!text.empty()) {
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str()) value = 0;
  }
  switch (value) {
    case 0:
      return RPC_C_AUTHN_NONE;
    case 1:
      return RPC_C_AUTHN_WINNT;
    case 2:
      return RPC_C_AUTHN_NETLOGON;
    default:
      return RPC_C_AUTHN_GSS_KERBEROS;
  }
}

SmbSession::SmbSession(RPCParams& params) : authType(configuredRpcAuthType()), connected(false) {
  SmbSession::connect(params);
}

SmbSession::~SmbSession() {
  try {
    closeBase();
  } catch (const std::exception& e) {
    VORN_LOG(sessionLogger(), Logger::WARN, "SmbSession: the disconnect on release failed: %s", e.what());
  }
}

void SmbSession::setAuthType(uint32_t type) {
  Lock lock(mutex);
  authType = type;
}

void SmbSession::connect(RPCParams& params) {
  Lock lock(mutex);
  if (connected) return;
  try {
    const std::string unc = "\\\\" + params.get(true, "serverDnsName", params.serverDnsName) + "\\IPC$";
    const std::string& adDomain = params.get(true, "adDomain", params.adDomain);
    const std::string& ccache = params.get(true, "credCacheName", params.credCacheName);
    client.reset(new SMBClient(adDomain.c_str(), unc, "IPC", ccache.c_str(), nullptr, nullptr, EMPTY_CBDATA, nullptr,
                               nullptr));
    transport.reset(new SMBRPCTransport(client));
    secureChannel.reset(new SecureChannel(client, transport));
    client->connect();
    std::string sessionKey;
    uint32_t negFlags = 0;
    if (authType == RPC_C_AUTHN_NETLOGON) {
      const std::string& shortName = params.get(true, "serverShortName", params.serverShortName);
      const std::string& domain = params.get(true, "domain", params.domain);
      secureChannel->open(&domain, &shortName);
      sessionKey = secureChannel->getSessKey();
      negFlags = secureChannel->getNegFlags();
    }
    try {
      const std::string& ccacheName = params.get(true, "credCacheName", params.credCacheName);
      const std::string& shortName = params.get(true, "serverShortName", params.serverShortName);
      const std::string& host = params.get(true, "localHostName", params.localHostName);
      const std::string& domain = params.get(true, "domain", params.domain);
      security.reset(NewRpcSec(static_cast<int>(authType), &domain, &host,
                               authType == RPC_C_AUTHN_NETLOGON ? &sessionKey : nullptr, negFlags, &shortName,
                               &ccacheName));
    } catch (...) {
      wipeString(sessionKey);
      throw;
    }
    wipeString(sessionKey);
    ResetSubSystemHealth(SYS_HEALTH_SMB);
    connected = true;
  } catch (const VORNException& e) {
    markFailed(e, "SMB Connect");
    throw;
  }
}

void SmbSession::bind(RPCParams&) {}

void SmbSession::openPipe(const char* name) {
  pipe = client->openFile(name, 1, 0, 0x2019F, 0, 0, 0x400040, 3, 0, 2);
  transport->setPipe(pipe);
}

void SmbSession::closeBase() {
  Lock lock(mutex);
  try {
    if (pipe && pipe->handle.isSet() && client) client->closeFile(pipe);
    if (secureChannel) secureChannel->close();
  } catch (const VORNException&) {
    VORN_LOG(sessionLogger(), Logger::WARN, "SmbSession::close: Failed to close connection.... ");
  }
  if (client) client->disconnect();
  connected = false;
}

void SmbSession::close() { closeBase(); }

SamSession::SamSession(RPCParams& params) : SmbSession(params), sam(new SAM(transport, security)) {}

SamSession::~SamSession() {
  try {
    SamSession::close();
  } catch (const std::exception& e) {
    VORN_LOG(sessionLogger(), Logger::WARN, "SamSession: the disconnect on release failed: %s", e.what());
  }
  sam.reset();
}

void SamSession::close() {
  Lock lock(mutex);
  sam->close();
  closeBase();
}

void SamSession::bind(RPCParams& params) {
  Lock lock(mutex);
  if (sam->isBound()) return;
  try {
    connect(params);
    openPipe("\\samr");
    sam->bindEndPoint("samr", 0);
    ResetSubSystemHealth(SYS_HEALTH_SMB);
  } catch (const VORNException& e) {
    markFailed(e, "Sam Bind");
    throw;
  }
}

// A connection that fails while the session is made (for the schannel
// provider that is the machine's authentication) is a failed open as well:
// recorded and audited the same way before it passes on.
OpenNetLogon::OpenNetLogon(SamLogonParams& params) try : SmbSession(params),
                                                          netLogon(new NetLogon(transport, security)) {
} catch (const VORNException& e) {
  markFailed(e, "Open NetLogon Secure Channel");
  auditTrustedPath(2701, params.serverDnsName, e.what());
}

OpenNetLogon::~OpenNetLogon() {
  OpenNetLogon::close();
  netLogon.reset();
}

void OpenNetLogon::close() {
  Lock lock(mutex);
  netLogon->channelOpen = false;
  try {
    netLogon->close();
  } catch (const VORNException& e) {
    VORN_LOG(sessionLogger(), Logger::DEBUG, "Ignoring secure channel close failure: %s", e.what());
  }
  try {
    closeBase();
  } catch (const VORNException& e) {
    VORN_LOG(sessionLogger(), Logger::DEBUG, "Ignoring SMB Session close failure: %s", e.what());
  }
}

void OpenNetLogon::open(SamLogonParams& params) {
  Lock lock(mutex);
  if (netLogon->channelOpen) return;
  std::string server;
  try {
    server = params.get(true, "serverDnsName", params.serverDnsName);
    connect(params);
    openPipe("\\NetLogon");
    netLogon->bindEndPoint("NETLOGON", 0);
    netLogon->logon(params.get(true, "serverShortName", params.serverShortName),
                    params.get(true, "localHostName", params.localHostName), params.machineKey, params.negFlags,
                    params.authLevel == 26);
    netLogon->serverDnsName = params.get(true, "serverDnsName", params.serverDnsName);
    ResetSubSystemHealth(SYS_HEALTH_SMB);
  } catch (const VORNException& e) {
    markFailed(e, "Open NetLogon Secure Channel");
    auditTrustedPath(2701, server, e.what());
    throw;
  }
  auditTrustedPath(2700, server, nullptr);
}

}  // namespace vorn
