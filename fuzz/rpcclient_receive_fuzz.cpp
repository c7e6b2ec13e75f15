// Feeds arbitrary answers to the DCE/RPC client's receive path (common
// header, bind answers, FAULT, response header, reassembly) through a
// scripted transport. Byte 0 picks the exchange: a bind then a call, a call
// alone, or a generic receive after a call. The rest is a list of answer
// PDUs, each a 16-bit little-endian length and that many bytes. The client
// may only refuse with vorn::RPCException or a buffer bounds error, and a
// completed call never holds more than the reassembly bound.
#include <cstdint>
#include <cstdlib>

#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "tests/support/rpc_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  boost::shared_ptr<rpc_testing::ScriptedTransport> transport(new rpc_testing::ScriptedTransport);
  size_t at = 1;
  while (at + 2 <= size) {
    const size_t n = data[at] | (data[at + 1] << 8);
    at += 2;
    const size_t take = n < size - at ? n : size - at;
    transport->queue(rpc_testing::Bytes(data + at, data + at + take));
    at += take;
  }
  vorn::RPCClient client(transport);
  try {
    const int mode = data[0] % 3;
    if (mode == 0) client.bindEndPoint("samr", 0);
    vorn::NetBuf stub;
    stub.putUint32(0x11223344);
    vorn::NetBuf response;
    client.transaction(17, stub, response);
    if (response.remaining() > vorn::RPC_MAX_RESPONSE_STUB) std::abort();
    if (mode == 2) {
      vorn::NetBuf pdu;
      vorn::RPCHeader header;
      client.recv(pdu, header);
    }
  } catch (const vorn::RPCException&) {
  } catch (const vorn::NetBufException& e) {
    if (e.rc() != vorn::NETBUF_OUT_OF_BOUNDS) std::abort();
  }
  return 0;
}
