// The frame of the SMB reply fuzz targets: each parser runs on its own copy
// of the input after the packet layer's reply check.
#ifndef FUZZ_SMB_REPLY_FUZZING_H_
#define FUZZ_SMB_REPLY_FUZZING_H_

#include <cstddef>
#include <cstdint>

#include "juvo/util/include/netbuf.h"
#include "smb/client/include/smbexception.h"

namespace smb_reply_fuzzing {

// The input in a buffer of its own, checked by the packet layer; false when
// the check threw something other than a server status (whose body is
// still parsed).
template <typename P>
bool load(P& packet, vorn::NetBuf& reply, const uint8_t* data, size_t size) {
  reply.putBytes(data, size);
  reply.setCursor(0);
  try {
    packet.recvCommon(reply, "");
  } catch (const vorn::SMBException&) {
  } catch (const VORNException&) {
    return false;
  }
  return true;
}

// f (packet, reply) on a fresh packet object and copy of the input that
// passed the check; the layer's exceptions end it.
template <typename P, typename F>
void parse(const uint8_t* data, size_t size, F f) {
  P packet;
  vorn::NetBuf reply;
  if (!load(packet, reply, data, size)) return;
  try {
    f(packet, reply);
  } catch (const VORNException&) {
  }
}

}  // namespace smb_reply_fuzzing

#endif  // FUZZ_SMB_REPLY_FUZZING_H_
