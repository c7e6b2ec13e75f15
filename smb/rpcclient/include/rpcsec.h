// DCE/RPC security providers. The RPC client owns one provider per
// connection and calls it once per leg of the bind exchange
// (initBindContext), once per outgoing request PDU (encode) and once per
// incoming response PDU (decode). The base class is itself the provider of
// unauthenticated connections. A provider has no lock: it belongs to one
// connection, which runs one exchange at a time.
//
// Every authenticated PDU ends with the 8-byte verifier head
//   auth_type, auth_level, auth_pad_length, auth_reserved (one byte each),
//   auth_context_id (32 bits, 1)
// followed by the provider's token. A provider finds the PDU start at the
// buffer's cursor; request and response PDUs have a 24-byte header.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCSEC_H_
#define SMB_RPCCLIENT_INCLUDE_RPCSEC_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/log.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/strutil.h"

// Auth types written into the verifier head.
enum : uint32_t {
  RPC_C_AUTHN_NONE = 0,
  RPC_C_AUTHN_GSS_NEGOTIATE = 9,
  RPC_C_AUTHN_WINNT = 10,
  RPC_C_AUTHN_GSS_KERBEROS = 16,
  RPC_C_AUTHN_NETLOGON = 68,
};

// Auth levels.
enum : uint8_t {
  RPC_C_AUTHN_LEVEL_PKT_INTEGRITY = 5,
  RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6,
};

// Bind step codes answered by initBindContext.
enum : int {
  RPCSEC_BIND_DONE = 0,           // finished; nothing more is sent
  RPCSEC_BIND_SEND_BIND = 1,      // send a BIND with the verifier, call again with the BIND_ACK
  RPCSEC_BIND_SEND_AUTH3 = 2,     // send an AUTH3 with the verifier; finished
  RPCSEC_BIND_SEND_ALTER = 3,     // send an ALTER_CONTEXT, call again with its answer
  RPCSEC_BIND_STOP = 4,           // stop without sending (treated like DONE)
};

// Fixed PDU layout the providers read and rewrite.
enum : uint32_t {
  RPCSEC_PDU_TYPE_OFFSET = 2,
  RPCSEC_FRAG_LENGTH_OFFSET = 8,
  RPCSEC_AUTH_LENGTH_OFFSET = 10,
  RPCSEC_PDU_HEADER_SIZE = 24,
  RPCSEC_TRAILER_HEAD_SIZE = 8,
  RPCSEC_PTYPE_REQUEST = 0,
  RPCSEC_PTYPE_RESPONSE = 2,
};

namespace vorn {

class RpcSec {
 public:
  RpcSec();
  // Wipes the session key.
  virtual ~RpcSec();
  RpcSec(const RpcSec&) = delete;
  RpcSec& operator=(const RpcSec&) = delete;

  // On entry the buffer holds, from its cursor, the verifier of the server's
  // last bind answer (nothing before the first leg). On return it holds the
  // verifier to send, cursor at its start; answers a RPCSEC_BIND_* code. The
  // none provider answers SEND_BIND once (buffer untouched), then DONE.
  virtual int initBindContext(NetBuf& buffer);
  // Pads the stub of a request PDU, appends head and token and rewrites
  // frag_length and auth_length; other PDUs pass unchanged. Cursor left at
  // the PDU start.
  virtual void encode(NetBuf& pdu);
  // Checks and strips the verifier of a response PDU (unsealing when the
  // provider seals); frag_length becomes the remaining length and
  // auth_length 0. Cursor left at the PDU start.
  virtual void decode(NetBuf& pdu);
  // Size of the fixed verifier head.
  virtual uint32_t trailerHeaderSize();
  // Provisional token size; encode writes the real one.
  virtual uint32_t authTokenSize();
  // The padded length of a stub of length n.
  virtual uint32_t pad(uint32_t n);
  virtual std::string name();
  uint32_t getAuthType() const { return m_type; }

  uint32_t getBindState() const { return m_bindState; }
  uint8_t getAuthLevel() const { return m_authLevel; }
  uint32_t getSendSeqNum() const { return m_sendSeqNum; }
  uint32_t getRecvSeqNum() const { return m_recvSeqNum; }

 protected:
  // Writes the verifier head at the cursor: m_type, the level, pad, 0 and
  // context id 1.
  void putTrailerHead(NetBuf& buffer, uint8_t padLength);
  // Reads the verifier head of a bind answer at the cursor: auth_type must be
  // m_type, auth_level at most 6 (it becomes the provider's level), the
  // context id 1. Throws vorn::RPCException 0x8001FFFF "Received unexpected
  // authentication type (0x%x)", "Received invalid authentication level
  // (0x%x)" or "Recieved unexpected auth Context ID (0x%x)".
  void readBindAnswerHead(NetBuf& buffer);
  // Pads a request PDU with zeros to the next multiple of 8 from the start
  // of the buffer and leaves the cursor at the new end; answers the number
  // of bytes added.
  static uint8_t padStub(NetBuf& pdu);
  // Writes frag_length (the buffer's end minus start) and auth_length into
  // the PDU at start and puts the cursor back there.
  static void setLengths(NetBuf& pdu, uint32_t start, size_t authLength);
  // The providers' logger "smb.rpc.rpcsec", and its TRACE dump of a buffer
  // (nothing is formatted when TRACE is off).
  static const LoggerPtr& secLogger();
  static void traceBuffer(const char* title, const NetBuf& buffer);

  uint32_t m_bindState;   // 0 no leg yet, 1 answer awaited, 2 finished
  uint32_t m_type;        // RPC_C_AUTHN_*
  uint8_t m_authLevel;    // RPC_C_AUTHN_LEVEL_*
  uint8_t m_keysGiven;    // decoders also treat PDUs that are not responses
  MlockString m_sessionKey;
  uint32_t m_sendSeqNum;
  uint32_t m_recvSeqNum;
};

}  // namespace vorn

// A new provider for a session (the caller owns it):
//   0: none; 9, 16: Kerberos ("host/" + server, credentials from
//   ccacheName; 9 in SPNEGO mode); 10: NTLM as the machine account of
//   domain and host; 68: schannel with domain, host, sessKey and negFlags.
// Null pointers stand for absent arguments. Throws vorn::RPCException
// "Missing host or credential cache name", "Missing domain or host",
// "Missing domain, host, or session key" (0xC000000D) or "Unsupported RPC
// authenticator" (0xC0020053).
vorn::RpcSec* NewRpcSec(int type, const std::string* domain, const std::string* host, const std::string* sessKey,
                        uint32_t negFlags, const std::string* server, const std::string* ccacheName);

#endif  // SMB_RPCCLIENT_INCLUDE_RPCSEC_H_
