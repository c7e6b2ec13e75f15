// The named, typed parameters the RPC layer hands from the service wrappers
// to the sessions and the SAMR and NETLOGON clients: which domain and server
// to talk to, the host's own names, the machine credential cache and the
// machine account key. Operation-specific records derive from it.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCPARAMS_H_
#define SMB_RPCCLIENT_INCLUDE_RPCPARAMS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/strutil.h"

namespace vorn {

// One record belongs to one call on one thread: the formatting operations
// share the scratch text. An empty string means "not set".
class RPCParams {
 public:
  RPCParams();
  // Wipes the machine key.
  virtual ~RPCParams();
  RPCParams(const RPCParams&) = delete;
  RPCParams& operator=(const RPCParams&) = delete;

  // fill with the existing agent's joined domain, its NetBIOS name from the
  // agent's NTLM domain map (empty when unknown) and the server of its
  // domain-controller binding. Without an agent nothing is filled, so the
  // first required get names the missing parameter.
  virtual void fillFromAgent();
  // Sets every member from the arguments and the host: the domains upper
  // case, both server names to server, the pre-Windows-2000 host name upper
  // case, the machine credential cache and the machine key from the host
  // keytab. Failures of the keytab read and the host-name lookup pass.
  virtual void fill(const std::string& adDomainName, const std::string& netbiosDomain, const std::string& server);
  // The value when it is set; an empty value is returned as it is unless
  // required, which throws RPCException "RPCParams: Missing required
  // parameter: " + name (0xC000000D).
  virtual const std::string& get(bool required, const char* name, const std::string& value);
  // Throws RPCException "RPCParams: %s is the wrong size (expected=%ld)
  // (actual=%ld)" (0xC000000D) when value is not expected bytes long.
  virtual void checkSize(const char* name, const std::string& value, size_t expected);
  // At DEBUG on "smb.rpc.rpcclient": domain, serverDnsName, serverShortName,
  // credCacheName and ntStatus, one line each. The AD domain, the host name
  // and the key are never logged.
  virtual void dump();
  // name + ": " + the value ("<NULL>" when empty); the result lives in text
  // until the next formatting call.
  virtual const std::string& formatText(const char* name, const std::string& value);
  // As formatText with the bytes as lower-case hex digits.
  virtual const std::string& formatBytes(const char* name, const std::string& value);
  // name + ": " + the value in "0x%x".
  virtual const std::string& formatHex(const char* name, uint32_t value);

  std::string text;
  std::string domain;
  std::string adDomain;
  std::string serverDnsName;
  std::string serverShortName;
  std::string localHostName;
  std::string credCacheName;
  std::string machineKey;  // secret, wiped before release; 16 bytes when set
  uint32_t ntStatus = 0;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_RPCPARAMS_H_
