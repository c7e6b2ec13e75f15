#include "smb/client/include/nbt.h"

#include "juvo/util/include/log.h"

namespace vorn {

namespace {

const uint32_t MAX_MESSAGE = 0xFFFFFF;
const size_t RECV_ROOM = 8192;

const LoggerPtr& traceLogger() {
  static const LoggerPtr l = GetLogger("net.trace");
  return l;
}

}  // namespace

void NBT::send(NetBuf& request) {
  const uint32_t cursor = request.getOffset();
  const int order = request.setByteOrder(0);
  request.setCursor(0);
  const size_t total = NetBuf::totalLength(&request);
  const size_t length = total >= 4 ? total - 4 : 0;
  if (length > MAX_MESSAGE) {
    request.setByteOrder(order);
    request.setCursor(cursor);
    VORN_THROW(NBTException, NBT_TOO_LARGE, "Packet size:%u, larger that 0xFFFFFF.", static_cast<unsigned>(length));
  }
  request.putUint8At(0, 0);
  request.putUint8At(static_cast<uint8_t>(length >> 16), 1);
  request.putUint16At(static_cast<uint16_t>(length & 0xFFFF), 2);
  request.setByteOrder(order);
  request.setCursor(cursor);
  m_connection->fsm(NetIF::FSM_EV_SEND, &request);
}

void NBT::recv(NetBuf& reply) {
  const uint32_t start = reply.getOffset();
  if (reply.getCapacity() < start + RECV_ROOM) reply.expandBuffer(start + RECV_ROOM - reply.getCapacity());
  const int got = m_connection->recv(reply.getStart(), 4);
  if (got != 4)
    VORN_THROW(NBTException, NBT_RECV_FAILED, "Unable to receive NBT header. Expected %d bytes : received %d bytes", 4,
               got);
  reply.setCursor(0);
  reply.setLength(4);
  reply.setByteOrder(0);
  const uint8_t type = reply.getUint8At(0);
  const uint32_t header = reply.getUint32At(0);
  reply.setByteOrder(1);
  const uint32_t length = header & 0xFFFFFF;
  if (type != 0)
    VORN_THROW(NBTException, NBT_RECV_FAILED, "Invalid received NBT header (msgtype=0x%x) (length=0x%x)", type, length);
  if (length + 4 > reply.getCapacity()) reply.expandBuffer(length + 4 - reply.getCapacity());
  size_t received = 0;
  while (received < length) {
    const int n = m_connection->recv(reply.getStart() + 4 + received, static_cast<int32_t>(length - received));
    received += static_cast<size_t>(n);
    VORN_LOG(traceLogger(), Logger::TRACE, "%p NBT recv: received=%lu remaining=%lu", static_cast<void*>(&reply),
             static_cast<unsigned long>(n), static_cast<unsigned long>(length - received));
  }
  reply.setLength(4 + length);
  reply.setCursor(4);
}

}  // namespace vorn
