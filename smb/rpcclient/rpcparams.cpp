#include "smb/rpcclient/include/rpcparams.h"

#include <cstdio>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/osutil.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "smb/rpcclient/include/hostpwd.h"
#include "smb/rpcclient/include/rpcclient.h"

namespace vorn {

namespace {

const uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;

const LoggerPtr& rpcClientLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger("smb.rpc.rpcclient");
  return logger;
}

}  // namespace

RPCParams::RPCParams() {}

RPCParams::~RPCParams() { wipeString(machineKey); }

void RPCParams::fillFromAgent() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  const std::string joined = agent->getJoinedDomain();
  fill(joined, NtlmDomainMap::lookupViaAgent(agent, joined), agent->getDCBindingServer());
}

void RPCParams::fill(const std::string& adDomainName, const std::string& netbiosDomain, const std::string& server) {
  domain = toUpper(netbiosDomain);
  serverDnsName = server;
  serverShortName = server;
  adDomain = toUpper(adDomainName);
  localHostName = toUpper(preWin2kHostName());
  credCacheName = getMachineCCacheName();
  std::string account;
  std::string key;
  getHostPassword(account, key, true);
  wipeString(machineKey);
  machineKey.swap(key);
  wipeString(key);
}

const std::string& RPCParams::get(bool required, const char* name, const std::string& value) {
  if (value.empty() && required)
    VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "RPCParams: Missing required parameter: %s", name);
  return value;
}

void RPCParams::checkSize(const char* name, const std::string& value, size_t expected) {
  if (value.size() != expected)
    VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "RPCParams: %s is the wrong size (expected=%ld) (actual=%ld)", name,
                   static_cast<long>(expected), static_cast<long>(value.size()));
}

void RPCParams::dump() {
  const LoggerPtr& logger = rpcClientLogger();
  if (!logger || !logger->isEnabled(Logger::DEBUG)) return;
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("domain", domain).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("serverDnsName", serverDnsName).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("serverShortName", serverShortName).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("credCacheName", credCacheName).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatHex("ntStatus", ntStatus).c_str());
}

const std::string& RPCParams::formatText(const char* name, const std::string& value) {
  text = std::string(name) + ": " + (value.empty() ? std::string("<NULL>") : value);
  return text;
}

const std::string& RPCParams::formatBytes(const char* name, const std::string& value) {
  text = std::string(name) + ": " + (value.empty() ? std::string("<NULL>") : toHexString(value));
  return text;
}

const std::string& RPCParams::formatHex(const char* name, uint32_t value) {
  char number[16];
  std::snprintf(number, sizeof(number), "0x%x", value);
  text = std::string(name) + ": " + number;
  return text;
}

}  // namespace vorn
