// The schannel provider's decode of a server's PDU under a fixed session
// key: the first byte picks the variant (bit 0: AES) and the level (bit 1:
// integrity only), the rest is the PDU. Whatever the bytes, nothing outside
// the PDU is read or written, and a PDU that passes is no longer than given.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/properties.h"
#include "smb/rpcclient/include/rpcsecchannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65535) return 0;
  static const std::string key("\x10\x21\x32\x43\x54\x65\x76\x87\x98\xa9\xba\xcb\xdc\xed\xfe\x0f", 16);
  vorn::Props()->setProperty(vorn::PN::NETLOGON_PKT_SEC_LEVEL_SCHANNEL, (data[0] & 2) ? "5" : "6");
  vorn::RpcSecChannel channel("corp", "ws1", key, (data[0] & 1) ? 0x01000000u : 0u);
  vorn::NetBuf pdu;
  pdu.putBytes(data + 1, size - 1);
  pdu.setCursor(0);
  try {
    channel.decode(pdu);
  } catch (const std::exception&) {
    return 0;
  }
  fuzz_support::check(pdu.getLength() <= size - 1);
  fuzz_support::check(pdu.getOffset() == 0);
  return 0;
}
