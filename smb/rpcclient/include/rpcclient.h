// The connection-oriented DCE/RPC (5.0) client: binds one presentation
// context with the NDR transfer syntax, runs the security provider's bind
// legs, sends requests, reassembles fragmented responses and turns faults
// and malformed PDUs into vorn::RPCException. The SAMR and NETLOGON clients
// derive from it and marshal their stubs themselves.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCCLIENT_H_
#define SMB_RPCCLIENT_INCLUDE_RPCCLIENT_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpctransport.h"

namespace vorn {

class RpcSec;

// The exception of the RPC code. Its code is an NT status, a Win32 error or
// the server's fault status; its message is the text, ": " and the code's
// status text, at most 511 characters.
class RPCException : public Base_Exception {
 public:
  RPCException(const char* file, int line, const char* message, const char* className, int rc)
      : Base_Exception(file, line, message, className, rc) {}
};

// Throws vorn::RPCException with a printf-style text followed by ": " and the
// text of rc.
#define VORN_THROW_RPC(rc, ...) ::vorn::throwRPCException(__FILE__, __LINE__, (rc), __VA_ARGS__)
[[noreturn]] void throwRPCException(const char* file, int line, int rc, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// PDU types and header flag bits.
enum {
  RPC_REQUEST = 0,
  RPC_RESPONSE = 2,
  RPC_FAULT = 3,
  RPC_BIND = 11,
  RPC_BIND_ACK = 12,
  RPC_BIND_NAK = 13,
  RPC_ALTER_CONTEXT = 14,
  RPC_ALTER_CONTEXT_RESP = 15,
  RPC_AUTH3 = 16,
};
const uint8_t RPC_FIRST_FRAG = 0x01;
const uint8_t RPC_LAST_FRAG = 0x02;

// The fragment size the client offers and the largest response it accepts
// from one transaction.
const uint16_t RPC_MAX_FRAG = 4280;
// The largest stub one REQUEST carries (its fragment length is 16 bits).
const uint32_t RPC_MAX_REQUEST_STUB = 65511;
// Reassembly stops once the joined stub passes this many bytes.
const uint32_t RPC_MAX_RESPONSE_STUB = 16u * 1024 * 1024;

struct RPCSyntaxId {
  uint8_t uuid[16];  // wire order: the first three groups little-endian
  uint16_t major;
  uint16_t minor;
};

struct RPCEndPoint {
  const char* name;
  RPCSyntaxId syntax;
};

// The well-known endpoints, looked up by name.
extern const RPCEndPoint endPoints[6];

// What the receive path reads of a PDU.
struct RPCHeader {
  uint8_t version = 0;
  uint8_t minorVersion = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t dataRep = 0;
  uint16_t fragLength = 0;
  uint16_t authLength = 0;
  uint32_t callId = 0;
  uint32_t allocHint = 0;
  uint16_t contextId = 0;
  uint16_t cancelCount = 0;
};

class RPCClient {
 public:
  // With the "No Authentication" provider.
  explicit RPCClient(const RPCTransportPtr& transport);
  RPCClient(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security);
  // close, then both shared pointers are released.
  virtual ~RPCClient();

  virtual void connectTo(const char* address, uint16_t port);
  virtual void connect();
  // The transport's close, its library exceptions swallowed; not bound.
  virtual void close();
  virtual void bind(const RPCSyntaxId& syntax, uint8_t flags);
  virtual void bindEndPoint(const char* name, uint8_t flags);
  virtual void unbind();
  virtual void sendRequest(uint16_t opnum, NetBuf& stub);
  virtual void recv(NetBuf& pdu, RPCHeader& header);
  // One call: the response's cursor ends at the first stub byte and its data
  // holds the stubs of every fragment in order.
  virtual void transaction(uint16_t opnum, NetBuf& stub, NetBuf& response);
  virtual void openPolicyHandle(uint16_t opnum, uint16_t closeOpnum, NetBuf& stub);
  virtual void closeHandle(uint16_t opnum, uint8_t* handle);
  virtual void closePolicyHandle();
  virtual std::string describe();
  virtual void sendBind(const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& response);
  virtual void sendAuth3(uint8_t flags, NetBuf& verifier);
  virtual void recvResponseHeader(NetBuf& pdu, RPCHeader& header);
  virtual void recvBindAck(NetBuf& pdu, RPCHeader& header);
  virtual void recvAlterContextResp(NetBuf& pdu, RPCHeader& header);
  virtual void recvRPCCommon(NetBuf& pdu, RPCHeader& header);

  void writeHeader(NetBuf& pdu, uint8_t type, uint16_t fragLength, uint16_t authLength, uint8_t flags);
  void sendAlterContext(const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& response);
  void defragResponse(NetBuf& response);
  void recvCommonBindResp(uint8_t expectedType, NetBuf& pdu, RPCHeader& header);
  // The table entry of a name (case-insensitive); RPCException 1700 when none.
  static const RPCEndPoint& getEndPoint(const char* name);

  bool isBound() const { return bound; }
  uint32_t getCallId() const { return callId; }
  const uint8_t* getPolicyHandle() const { return policyHandle; }
  bool isPolicyHandleOpen() const { return policyHandleOpen; }
  const boost::shared_ptr<RpcSec>& getSecurity() const { return security; }
  const RPCTransportPtr& getTransport() const { return transport; }

 protected:
  uint8_t policyHandle[20];
  bool policyHandleOpen;
  bool bound;
  uint16_t closeOpnum;
  RPCTransportPtr transport;
  boost::shared_ptr<RpcSec> security;
  uint32_t callId;

 private:
  void writeBindPdu(uint8_t type, const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& pdu);
  // Writes and sends a BIND or ALTER_CONTEXT and receives its answer.
  void exchangeBindPdu(uint8_t type, const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& response);
  void writeRequest(uint16_t opnum, NetBuf& stub, uint16_t fragLength, uint16_t authLength, NetBuf& pdu);
  void checkResponseType(const RPCHeader& header, const char* where);
};

}  // namespace vorn

// Whether name is one of the well-known endpoints.
bool isKnownEndPoint(const char* name);

#endif  // SMB_RPCCLIENT_INCLUDE_RPCCLIENT_H_
