// Feeds arbitrary reply stubs to every reader of the NETLOGON client over a
// scripted transport without authentication. Byte 0 picks the call: the
// challenge, the authenticate exchange (behind a fixed challenge answer),
// the network logon, the logon without authenticators, the generic logon,
// the workstation-information update, the trust list or the DC name; its
// high bit selects the AES variant of the session key. The rest is the
// reply stub, its last word the status. The client may only refuse with
// vorn::RPCException or a buffer bounds error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/netlogon.h"
#include "tests/support/rpc_testing.h"

namespace {

rpc_testing::Bytes answer(const rpc_testing::Bytes& stub, uint32_t callId) {
  rpc_testing::Head head;
  head.callId = callId;
  return rpc_testing::response(stub, static_cast<uint32_t>(stub.size()), head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = (data[0] & 0x7F) % 8;
  const bool aes = (data[0] & 0x80) != 0;
  const rpc_testing::Bytes stub(data + 1, data + size);
  boost::shared_ptr<rpc_testing::ScriptedTransport> transport(new rpc_testing::ScriptedTransport);
  vorn::NetLogon client(transport);
  const std::string machineKey(16, '\x42');
  client.sessionKey.assign(16, '\x24');
  client.negotiateFlags = aes ? 0x4117FFFF : 0x4017FFFF;
  client.logonServer = "\\\\DC1";
  client.computerName = "WS1";
  client.workstationName = "\\\\WS1";
  try {
    switch (mode) {
      case 0:
        transport->queue(answer(stub, 1));
        client.requestChallenge("DC1", "WS1");
        break;
      case 1: {
        rpc_testing::Bytes challenge(12, 0x5A);
        for (int i = 8; i < 12; ++i) challenge[i] = 0;
        transport->queue(answer(challenge, 1));
        transport->queue(answer(stub, 2));
        transport->queue(answer(stub, 3));
        client.logon("DC1", "WS1", machineKey, 0x4017FFFF, true);
        break;
      }
      case 2: {
        transport->queue(answer(stub, 1));
        std::string key;
        std::string validation;
        client.samLogonNetworkLogon("alice", "SAMDOM", "12345678", std::string(24, 'r'), 0, key, validation);
        break;
      }
      case 3: {
        transport->queue(answer(stub, 1));
        vorn::NetLogonLogonInfo info;
        info.level = 2;
        info.ntResponse = std::string(24, 'r');
        client.samLogonEx(info, 3);
        break;
      }
      case 4: {
        transport->queue(answer(stub, 1));
        std::string validation;
        client.samLogonGenericInfo("Kerberos", "SAMDOM", "request", validation);
        break;
      }
      case 5: {
        transport->queue(answer(stub, 1));
        vorn::WorkstationInfo info;
        info.dnsHostName = "ws1.samdom.test";
        client.getDomainInfo(info);
        break;
      }
      case 6: {
        transport->queue(answer(stub, 1));
        std::vector<vorn::ADObject> trusts;
        client.getDomainTrusts("DC1", trusts);
        break;
      }
      default: {
        transport->queue(answer(stub, 1));
        vorn::DomainControllerInfo info;
        client.getDcNameEx2("DC1", "samdom.test", nullptr, 0x40000000, info);
        break;
      }
    }
  } catch (const vorn::RPCException&) {
  } catch (const vorn::NetBufException& e) {
    if (e.rc() != vorn::NETBUF_OUT_OF_BOUNDS) std::abort();
  }
  return 0;
}
