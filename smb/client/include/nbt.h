// NetBIOS session framing of SMB messages over a NetIF connection: a 4-byte
// header (type 0, 24-bit big-endian length) before every message.
#ifndef SMB_CLIENT_INCLUDE_NBT_H_
#define SMB_CLIENT_INCLUDE_NBT_H_

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "smb/utils/include/bsdsockets.h"

namespace vorn {

// Codes: 1 receive failures, 2 an oversized outgoing message.
VORN_DECLARE_EXCEPTION(NBTException);

enum { NBT_RECV_FAILED = 1, NBT_TOO_LARGE = 2 };

// Frames messages on one connection, which must outlive it. No state of
// its own; one exchange at a time per connection.
class NBT {
 public:
  explicit NBT(NetIF* connection) : m_connection(connection) {}
  virtual ~NBT() {}

  // The buffer's first 4 bytes are reserved for the header; writes it and
  // sends the buffer (and its linked buffers) through the send event.
  void send(NetBuf& request);
  // Reads one frame: on return the buffer holds the header and the message,
  // its cursor at 4, little-endian.
  void recv(NetBuf& reply);

 private:
  NetIF* m_connection;  // not owned
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_NBT_H_
