// SMB2 transform replies under a fixed decryption key: the SMB 3.0 reply
// check decrypts them, then the parsers read the plain reply. Malformed
// headers and failed tag checks must end in the layer's or the cipher's
// exceptions; nothing may be read past the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/client/include/smb3packet.h"
#include "smb/client/include/smbexception.h"

namespace {

// The key the seed corpus is encrypted under.
const std::string KEY("\x26\x1b\x72\xb3\xb2\xbd\x9d\x3f\xa5\xcb\x35\xe5\xb1\xd8\xd1\xe1", 16);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    vorn::Smb3Packet packet;
    vorn::NetBuf reply;
    reply.putBytes(data, size);
    reply.setCursor(0);
    try {
      packet.decryptData(KEY, reply);
    } catch (const VORNException&) {
    }
  }
  vorn::Smb3Packet packet;
  vorn::NetBuf reply;
  reply.putBytes(data, size);
  reply.setCursor(0);
  try {
    packet.recvCommon(reply, KEY);
  } catch (const vorn::SMBException&) {
  } catch (const VORNException&) {
    return 0;
  }
  try {
    const uint32_t body = reply.getOffset();
    vorn::NetBuf out;
    uint32_t length = 0;
    packet.processRead(reply, out, length);
    reply.setCursor(body);
    packet.processTransaction(reply);
  } catch (const VORNException&) {
  }
  return 0;
}
