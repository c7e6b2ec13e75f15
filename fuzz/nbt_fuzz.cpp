// Feeds arbitrary bytes, delivered in pieces of the sizes the first byte
// chooses, to the NetBIOS frame reader. It may only refuse with an exception
// of the exception tree; an accepted frame has the length its header says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "smb/client/include/nbt.h"

namespace {

// A connection whose receives hand out the fuzz bytes piece by piece.
class ScriptedIF : public vorn::NetIF {
 public:
  ScriptedIF(const std::string& bytes, size_t piece) : m_bytes(bytes), m_piece(piece ? piece : 1) {}
  vorn::NetAddr& resolveName(const char*) override { return m_peer; }
  void connect(const vorn::NetAddr&, int) override {}
  void disconnect() override {}
  void sendNetBuf(vorn::NetBuf&) override {}
  void send(const void*, uint64_t) override {}
  int recvNetBuf(vorn::NetBuf&) override { return 0; }
  int recv(void* buffer, int32_t capacity) override {
    if (m_at >= m_bytes.size()) VORN_THROW(vorn::IOException, 103, "peer closed");
    const size_t n = std::min({static_cast<size_t>(capacity), m_piece, m_bytes.size() - m_at});
    std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    return static_cast<int>(n);
  }
  uint32_t getSendTimeout() override { return 0; }
  void setSendTimeout(uint32_t) override {}
  uint32_t getRecvTimeout() override { return 0; }
  void setRecvTimeout(uint32_t) override {}
  int getSocket() override { return -1; }
  bool isClosed() override { return false; }

 private:
  std::string m_bytes;
  size_t m_piece;
  size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Frames longer than the input cannot complete: cap the claimed length so
  // that a run stays small.
  ScriptedIF connection(std::string(reinterpret_cast<const char*>(data + 1), size - 1), data[0] % 8 + 1);
  vorn::NBT nbt(&connection);
  vorn::NetBuf reply;
  try {
    nbt.recv(reply);
    const uint32_t length = (static_cast<uint32_t>(reply.getStart()[1]) << 16) |
                            (static_cast<uint32_t>(reply.getStart()[2]) << 8) | reply.getStart()[3];
    if (reply.getLength() != 4u + length || reply.getOffset() != 4) std::abort();
  } catch (const VORNException&) {
  }
  return 0;
}
