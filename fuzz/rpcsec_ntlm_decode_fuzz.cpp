// The NTLM provider's decode of outside bytes, with fixed keys. The first
// byte picks the level the provider runs at (bit 0: 5, else 6) and the form
// of the rest (bit 1): a whole PDU as received, or a stub that a provider
// keyed alike encodes before the byte at the position of the second input
// byte takes the value of the third (a position past the PDU changes
// nothing). A decode either fails with the provider's exceptions or leaves
// exactly a header and stub; an untouched encoded PDU always decodes to its
// stub.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcsecntlm.h"

namespace {

class FuzzNtlm : public vorn::RpcSecNtlm {
 public:
  explicit FuzzNtlm(uint8_t level)
      : RpcSecNtlm("SAMDOM", "WS1", "ws1$", std::string(16, '\x42')) {
    setSessionKeys(std::string(8, '\x11'), std::string(8, '\x22'), std::string(4, '\0'));
    m_authLevel = level;
  }
};

void putRequest(vorn::NetBuf& pdu, const uint8_t* stub, size_t n) {
  const uint8_t head[24] = {5, 0, 0, 3, 0x10, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0};
  pdu.putBytes(head, sizeof head);
  pdu.putBytes(stub, n);
  pdu.putUint16At(static_cast<uint16_t>(24 + n), 8);
  pdu.setCursor(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const uint8_t level = (data[0] & 1) ? 5 : 6;
  FuzzNtlm server(level);
  vorn::NetBuf pdu;
  std::string stub;
  bool intact = false;
  if (data[0] & 2) {
    if (size < 3) return 0;
    stub.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    FuzzNtlm client(level);
    putRequest(pdu, data + 3, size - 3);
    client.encode(pdu);
    const uint32_t at = data[1];
    intact = at >= pdu.getLength() || pdu.getStart()[at] == data[2];
    if (at < pdu.getLength()) pdu.putUint8At(data[2], at);
    pdu.setCursor(0);
  } else {
    pdu.putBytes(data + 1, size - 1);
    pdu.setCursor(0);
  }
  try {
    server.decode(pdu);
  } catch (const vorn::RPCException&) {
    if (intact) std::abort();
    return 0;
  } catch (const vorn::NetBufException&) {
    if (intact) std::abort();
    return 0;
  }
  if (pdu.getOffset() != 0 || pdu.getLength() < 24 || pdu.getUint16At(10) != 0) std::abort();
  if (intact && std::string(reinterpret_cast<const char*>(pdu.getStart()) + 24, pdu.getLength() - 24) != stub)
    std::abort();
  return 0;
}
