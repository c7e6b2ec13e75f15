// Feeds arbitrary reply stubs to every reader of the SAMR client through a
// scripted transport with no authentication. Byte 0 picks the operation;
// the rest is the stub of its reply (carried in one RESPONSE PDU; a user
// creation also gets the same bytes as the answer to the handle close). The
// client may only refuse with vorn::RPCException or a buffer bounds error.
#include <cstdint>
#include <cstdlib>

#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/samr.h"
#include "tests/support/rpc_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  boost::shared_ptr<rpc_testing::ScriptedTransport> transport(new rpc_testing::ScriptedTransport);
  const rpc_testing::Bytes stub(data + 1, data + size);
  for (uint32_t id = 1; id <= 2; ++id) {
    rpc_testing::Head h;
    h.callId = id;
    transport->queue(rpc_testing::response(stub, static_cast<uint32_t>(stub.size()), h));
  }
  vorn::SAM sam(transport, boost::shared_ptr<vorn::RpcSec>(new vorn::RpcSec));
  const uint8_t handle[20] = {1, 2, 3};
  uint32_t a = 0;
  uint32_t b = 0;
  try {
    switch (data[0] % 8) {
      case 0:
        sam.connect2("\\\\DC1", 0x02000000);
        break;
      case 1:
        sam.openDomain(0x200, vorn::SID("S-1-5-21-1-2-3"));
        break;
      case 2:
        sam.createUser2("bob", 0x10, 0x02000000, a, b);
        break;
      case 3: {
        uint8_t user[20];
        sam.openUser(500, 0x02000000, user);
        break;
      }
      case 4:
        sam.setUserInformation(handle, 16, 0x210);
        break;
      case 5:
        sam.queryInformationUser(handle, 16, a);
        break;
      case 6:
        sam.lookupNamesInDomain("Administrator", a);
        break;
      default: {
        vorn::SamChgPwdUserParams p;
        p.serverShortName = "DC1";
        p.user = "alice";
        p.ntNewPassword.assign(516, 'n');
        p.ntVerifier.assign(16, 'v');
        sam.changePasswordUser(p);
        break;
      }
    }
  } catch (const vorn::RPCException&) {
  } catch (const vorn::NetBufException& e) {
    if (e.rc() != vorn::NETBUF_OUT_OF_BOUNDS) std::abort();
  }
  return 0;
}
