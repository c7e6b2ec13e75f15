// The DCE/RPC client: PDU writing, the bind legs, calls and reassembly.
#include "smb/rpcclient/include/rpcclient.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/log.h"
#include "smb/rpcclient/include/rpcsec.h"

namespace vorn {

namespace {

const LoggerPtr& rpcLogger() {
  static const KeptLogger l("smb.rpc.rpcclient");
  return l.get();
}

const LoggerPtr& traceLogger() {
  static const LoggerPtr l = GetLogger("net.trace");
  return l;
}

// NDR, version 2.
const uint8_t kNdrUuid[16] = {0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11,
                              0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60};
const uint32_t kNdrVersion = 2;

const uint32_t kDataRepresentation = 0x10;
const uint16_t kBindSize = 72;
const uint16_t kRequestHeaderSize = 24;
const uint16_t kAuth3Size = 20;

const int kErrNotFound = 1700;       // the string binding is invalid
const int kErrCallId = 1704;         // the protocol sequence is invalid
const int kErrRefused = 1718;        // there are no bindings
const int kErrSyntax = 1730;         // the transfer syntax is not supported
const int kErrUnknown = 1732;        // unsupported type
const int kErrVersion = 1756;        // the version option is invalid
const int kErrInternal = static_cast<int>(0x8001FFFF);
const int kErrBadStub = static_cast<int>(0xC003000C);
const int kErrInvalidParameter = static_cast<int>(0xC000000D);

// Appends src's bytes from its cursor on, and those of every buffer linked
// behind it, at dst's cursor.
void appendRest(NetBuf& dst, const NetBuf& src) {
  const uint32_t off = src.getOffset();
  if (src.getLength() > off) dst.putBytes(src.getStart() + off, src.getLength() - off);
  for (const NetBuf* b = src.getLinked(); b; b = b->getLinked())
    if (b->getLength()) dst.putBytes(b->getStart(), b->getLength());
}

// The whole of src (from its start) and its chain, at dst's cursor.
void appendAll(NetBuf& dst, const NetBuf& src) {
  if (src.getLength()) dst.putBytes(src.getStart(), src.getLength());
  for (const NetBuf* b = src.getLinked(); b; b = b->getLinked())
    if (b->getLength()) dst.putBytes(b->getStart(), b->getLength());
}

void checkStubSize(size_t n) {
  if (n > RPC_MAX_REQUEST_STUB)
    VORN_THROW_RPC(kErrInvalidParameter, "RPCClient - request stub of %zu bytes exceeds %u", n,
                   RPC_MAX_REQUEST_STUB);
}

}  // namespace

void throwRPCException(const char* file, int line, int rc, const char* fmt, ...) {
  char text[MAX_MESSAGE_LENGTH + 1];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  std::string message = cutMessage(std::string(text) + ": " + WinErrorToString(rc));
  throw RPCException(sourceUnit(file), line, message.c_str(), "vorn::RPCException", rc);
}

const RPCEndPoint endPoints[6] = {
    {"NETLOGON",
     {{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0xcd, 0xab, 0xef, 0x00, 0x01, 0x23, 0x45, 0x67, 0xcf, 0xfb}, 1, 0}},
    {"SAMR", {{0x78, 0x57, 0x34, 0x12, 0x34, 0x12, 0xcd, 0xab, 0xef, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xac}, 1, 0}},
    {"LSARPC",
     {{0x78, 0x57, 0x34, 0x12, 0x34, 0x12, 0xcd, 0xab, 0xef, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab}, 0, 0}},
    {"EPM", {{0x08, 0x83, 0xaf, 0xe1, 0x1f, 0x5d, 0xc9, 0x11, 0x91, 0xa4, 0x08, 0x00, 0x2b, 0x14, 0xa0, 0xfa}, 3, 0}},
    {"DRSUAPI",
     {{0x35, 0x42, 0x51, 0xe3, 0x06, 0x4b, 0xd1, 0x11, 0xab, 0x04, 0x00, 0xc0, 0x4f, 0xc2, 0xdc, 0xd2}, 4, 0}},
    {"SPOOLSS",
     {{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0xcd, 0xab, 0xef, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab}, 1, 0}},
};

RPCClient::RPCClient(const RPCTransportPtr& t) : RPCClient(t, boost::shared_ptr<RpcSec>(new RpcSec())) {}

RPCClient::RPCClient(const RPCTransportPtr& t, const boost::shared_ptr<RpcSec>& s)
    : policyHandleOpen(false), bound(false), closeOpnum(0), transport(t), security(s), callId(0) {
  memset(policyHandle, 0, sizeof(policyHandle));
}

RPCClient::~RPCClient() {
  RPCClient::close();
  transport.reset();
  security.reset();
}

void RPCClient::connectTo(const char* address, uint16_t port) { transport->connectTo(address, port); }

void RPCClient::connect() { transport->connect(); }

void RPCClient::close() {
  if (transport) {
    try {
      transport->close();
    } catch (const Base_Exception&) {
      // Closing is best effort: the pipe or the connection may be gone.
    }
  }
  bound = false;
}

void RPCClient::bind(const RPCSyntaxId& syntax, uint8_t flags) {
  NetBuf verifier;
  NetBuf response;
  for (;;) {
    verifier.reset();
    appendRest(verifier, response);
    verifier.setCursor(0);
    const int code = security->initBindContext(verifier);
    callId = 0;
    if (code == RPCSEC_BIND_SEND_BIND) {
      response.reset();
      sendBind(syntax, flags, verifier, response);
    } else if (code == RPCSEC_BIND_SEND_ALTER) {
      response.reset();
      sendAlterContext(syntax, flags, verifier, response);
    } else if (code == RPCSEC_BIND_SEND_AUTH3) {
      sendAuth3(flags, verifier);
      break;
    } else if (code == RPCSEC_BIND_DONE || code == RPCSEC_BIND_STOP) {
      break;
    } else {
      VORN_THROW_RPC(kErrUnknown, "RPCClient::bind - unknown binding return code");
    }
  }
  bound = true;
}

void RPCClient::bindEndPoint(const char* name, uint8_t flags) {
  const RPCEndPoint& ep = getEndPoint(name);
  transport->setEndPoint(name);
  bind(ep.syntax, flags);
}

void RPCClient::unbind() {
  transport->unbind();
  bound = false;
}

void RPCClient::writeHeader(NetBuf& pdu, uint8_t type, uint16_t fragLength, uint16_t authLength, uint8_t flags) {
  pdu.putUint8(5);
  pdu.putUint8(0);
  pdu.putUint8(type);
  pdu.putUint8(static_cast<uint8_t>(RPC_FIRST_FRAG + RPC_LAST_FRAG + flags));
  pdu.putUint32(kDataRepresentation);
  pdu.putUint16(fragLength);
  pdu.putUint16(authLength);
  pdu.putUint32(++callId);
}

void RPCClient::writeBindPdu(uint8_t type, const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& pdu) {
  const size_t n = NetBuf::totalLength(&verifier);
  const uint16_t authLength = static_cast<uint16_t>(n > 0 ? n - security->trailerHeaderSize() : 0);
  writeHeader(pdu, type, static_cast<uint16_t>(kBindSize + n), authLength, flags);
  pdu.putUint16(RPC_MAX_FRAG);
  pdu.putUint16(RPC_MAX_FRAG);
  pdu.putUint32(0);  // association group
  pdu.putUint8(1);   // one context element
  pdu.fill(0, 3);
  pdu.putUint16(0);  // presentation context id
  pdu.putUint8(1);   // one transfer syntax
  pdu.putUint8(0);
  pdu.putBytes(syntax.uuid, sizeof(syntax.uuid));
  pdu.putUint16(syntax.major);
  pdu.putUint16(syntax.minor);
  pdu.putBytes(kNdrUuid, sizeof(kNdrUuid));
  pdu.putUint32(kNdrVersion);
  appendAll(pdu, verifier);
}

void RPCClient::exchangeBindPdu(uint8_t type, const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier,
                                NetBuf& response) {
  NetBuf pdu;
  writeBindPdu(type, syntax, flags, verifier, pdu);
  transport->send(pdu);
  transport->receive(response);
}

void RPCClient::sendBind(const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& response) {
  exchangeBindPdu(RPC_BIND, syntax, flags, verifier, response);
  RPCHeader header;
  recvBindAck(response, header);
}

void RPCClient::sendAlterContext(const RPCSyntaxId& syntax, uint8_t flags, NetBuf& verifier, NetBuf& response) {
  exchangeBindPdu(RPC_ALTER_CONTEXT, syntax, flags, verifier, response);
  RPCHeader header;
  recvAlterContextResp(response, header);
}

void RPCClient::sendAuth3(uint8_t flags, NetBuf& verifier) {
  const size_t n = NetBuf::totalLength(&verifier);
  const uint16_t authLength = static_cast<uint16_t>(n > 0 ? n - security->trailerHeaderSize() : 0);
  NetBuf pdu;
  writeHeader(pdu, RPC_AUTH3, static_cast<uint16_t>(kAuth3Size + n), authLength, flags);
  pdu.putUint32(0);
  appendAll(pdu, verifier);
  transport->send(pdu);
}

void RPCClient::writeRequest(uint16_t opnum, NetBuf& stub, uint16_t fragLength, uint16_t authLength, NetBuf& pdu) {
  const size_t stubLength = NetBuf::totalLength(&stub);
  writeHeader(pdu, RPC_REQUEST, fragLength, authLength, 0);
  pdu.putUint32(static_cast<uint32_t>(stubLength));
  pdu.putUint16(0);
  pdu.putUint16(opnum);
  appendAll(pdu, stub);
  pdu.setCursor(0);
  security->encode(pdu);
}

void RPCClient::sendRequest(uint16_t opnum, NetBuf& stub) {
  const size_t stubLength = NetBuf::totalLength(&stub);
  checkStubSize(stubLength);
  const uint32_t token = security->authTokenSize();
  const uint32_t fragLength =
      token + security->pad(static_cast<uint32_t>(stubLength + kRequestHeaderSize)) + security->trailerHeaderSize();
  NetBuf pdu;
  writeRequest(opnum, stub, static_cast<uint16_t>(fragLength), static_cast<uint16_t>(token), pdu);
  transport->send(pdu);
}

void RPCClient::checkResponseType(const RPCHeader& header, const char* where) {
  if (header.type != RPC_RESPONSE)
    VORN_THROW_RPC(kErrInternal, "RPCClient::%s expected a command response but got: 0x%x", where, header.type);
}

void RPCClient::transaction(uint16_t opnum, NetBuf& stub, NetBuf& response) {
  const size_t stubLength = NetBuf::totalLength(&stub);
  checkStubSize(stubLength);
  NetBuf pdu;
  writeRequest(opnum, stub, static_cast<uint16_t>(stubLength + kRequestHeaderSize), 0, pdu);
  VORN_LOG(traceLogger(), Logger::TRACE, "%p RPCClient::transaction sendSize=%lu", static_cast<void*>(&stub),
           static_cast<unsigned long>(stubLength));
  transport->transact(pdu, response, RPC_MAX_FRAG);
  security->decode(response);
  VORN_LOG(traceLogger(), Logger::TRACE, "%p RPCClient::transaction recvSize=%lu", static_cast<void*>(&stub),
           static_cast<unsigned long>(response.getLength()));
  RPCHeader header;
  recvRPCCommon(response, header);
  checkResponseType(header, "transaction");
  recvResponseHeader(response, header);
  if (!(header.flags & RPC_LAST_FRAG)) defragResponse(response);
}

void RPCClient::defragResponse(NetBuf& response) {
  const uint32_t stubStart = response.getOffset();
  // The first fragment's hint (8 bytes before its stub) announces the whole
  // stub: room for it at once, never more than the bound allows.
  const uint32_t hint = std::min(response.getUint32At(stubStart - 8), RPC_MAX_RESPONSE_STUB);
  response.setCursor(static_cast<uint32_t>(response.getLength()));
  if (response.getCapacity() < size_t(stubStart) + hint) response.expandBuffer(stubStart + hint - response.getCapacity());
  NetBuf scratch;
  for (;;) {
    scratch.reset();
    transport->receive(scratch);
    security->decode(scratch);
    RPCHeader header;
    recvRPCCommon(scratch, header);
    checkResponseType(header, "defragResponse");
    recvResponseHeader(scratch, header);
    const size_t joined = response.getLength() - stubStart + scratch.remaining();
    if (joined > RPC_MAX_RESPONSE_STUB)
      VORN_THROW_RPC(kErrBadStub, "RPCClient::defragResponse - response stub over %u bytes", RPC_MAX_RESPONSE_STUB);
    appendRest(response, scratch);
    if (header.flags & RPC_LAST_FRAG) break;
  }
  response.setCursor(stubStart);
}

void RPCClient::recvRPCCommon(NetBuf& pdu, RPCHeader& header) {
  const size_t available = pdu.remaining();
  header.version = pdu.getUint8();
  header.minorVersion = pdu.getUint8();
  header.type = pdu.getUint8();
  header.flags = pdu.getUint8();
  header.dataRep = pdu.getUint32();
  header.fragLength = pdu.getUint16();
  header.authLength = pdu.getUint16();
  header.callId = pdu.getUint32();
  if (header.type == RPC_RESPONSE) {
    const unsigned sum = unsigned(header.fragLength) + header.authLength;
    if (sum != available)
      VORN_THROW_RPC(kErrBadStub, "RPC Response: size mismatch: expected=%u actual=%u", sum,
                     static_cast<unsigned>(available));
  }
  if ((header.version | (header.minorVersion << 8)) != 5)
    VORN_THROW_RPC(kErrVersion, "RPCClient::recvRPCCommon bad version number(s)");
  if (header.dataRep != kDataRepresentation)
    VORN_THROW_RPC(kErrSyntax, "RPCClient::recvRPCCommon bad data representation");
  if (header.callId != callId) VORN_THROW_RPC(kErrCallId, "RPCClient::recvRPCCommon callID mismatch");
  if (header.type == RPC_FAULT) {
    header.allocHint = pdu.getUint32();
    header.contextId = pdu.getUint16();
    header.cancelCount = pdu.getUint16();
    const uint32_t status = pdu.getUint32();
    VORN_THROW_RPC(static_cast<int>(status), "RPCClient::recvRPCCommon - DCERPC Fault response (status:0x%X) received",
                   status);
  }
  if (header.type == RPC_BIND_ACK || header.type == RPC_ALTER_CONTEXT_RESP) {
    transport->setMaxXmitFrag(pdu.getUint16());
    transport->setMaxRecvFrag(pdu.getUint16());
  }
}

void RPCClient::recvResponseHeader(NetBuf& pdu, RPCHeader& header) {
  header.allocHint = pdu.getUint32();
  header.contextId = pdu.getUint16();
  header.cancelCount = pdu.getUint16();
}

void RPCClient::recvCommonBindResp(uint8_t expectedType, NetBuf& pdu, RPCHeader& header) {
  const uint32_t start = pdu.getOffset();
  recvRPCCommon(pdu, header);
  if (header.type != expectedType)
    VORN_THROW_RPC(kErrInternal, "RPCClient::recvCommonBindResp(cmd=%d) unexpected rpcType=0x%x", expectedType,
                   header.type);
  pdu.getUint32();  // association group
  const uint16_t secondary = pdu.getUint16();
  pdu.getBytes(secondary);
  const uint32_t used = pdu.getOffset() - start;
  pdu.getBytes((4 - used % 4) % 4);
  pdu.getUint32();  // number of results and reserved bytes
  const uint16_t result = pdu.getUint16();
  pdu.getUint16();  // reason
  const uint8_t* syntax = pdu.getBytes(sizeof(kNdrUuid));
  const bool ndr = memcmp(syntax, kNdrUuid, sizeof(kNdrUuid)) == 0;
  const uint32_t version = pdu.getUint32();
  if (result != 0)
    VORN_THROW_RPC(kErrRefused, "RPCClient::recvCommonBindResp(%d) - ackResults=%d", expectedType, result);
  if (!ndr) VORN_THROW_RPC(kErrSyntax, "RPCClient::recvCommonBindResp(%d) - Unsupported Transfer Syntax", expectedType);
  if (version != kNdrVersion)
    VORN_THROW_RPC(kErrSyntax, "RPCClient::recvCommonBindResp(%d) - syntaxVersion=%d", expectedType,
                   static_cast<int>(version));
}

void RPCClient::recvBindAck(NetBuf& pdu, RPCHeader& header) { recvCommonBindResp(RPC_BIND_ACK, pdu, header); }

void RPCClient::recvAlterContextResp(NetBuf& pdu, RPCHeader& header) {
  recvCommonBindResp(RPC_ALTER_CONTEXT_RESP, pdu, header);
}

void RPCClient::recv(NetBuf& pdu, RPCHeader& header) {
  transport->receive(pdu);
  const uint32_t start = pdu.getOffset();
  recvRPCCommon(pdu, header);
  switch (header.type) {
    case RPC_RESPONSE:
      recvResponseHeader(pdu, header);
      break;
    case RPC_BIND_ACK:
      // The bind answer's reader starts from the common header again.
      pdu.setCursor(start);
      recvBindAck(pdu, header);
      break;
    case RPC_ALTER_CONTEXT_RESP:
      pdu.setCursor(start);
      recvAlterContextResp(pdu, header);
      break;
    case RPC_BIND_NAK:
      VORN_THROW_RPC(kErrRefused, "RPCClient::recv bind nack");
    default:
      VORN_THROW_RPC(kErrUnknown, "RPCClient::recv unknown rpcType=%d", header.type);
  }
}

void RPCClient::openPolicyHandle(uint16_t opnum, uint16_t closeOp, NetBuf& stub) {
  NetBuf response;
  transaction(opnum, stub, response);
  memcpy(policyHandle, response.getBytes(sizeof(policyHandle)), sizeof(policyHandle));
  const uint32_t status = response.getUint32();
  if (status != 0)
    VORN_THROW_RPC(static_cast<int>(status), "RPCClient::openPolicyHandle failed, reason=\"%s\"",
                   WinErrorToString(static_cast<int>(status)));
  closeOpnum = closeOp;
  policyHandleOpen = true;
}

void RPCClient::closeHandle(uint16_t opnum, uint8_t* handle) {
  NetBuf stub;
  stub.putBytes(handle, 20);
  NetBuf response;
  transaction(opnum, stub, response);
  memset(handle, 0, 20);
}

void RPCClient::closePolicyHandle() {
  if (!policyHandleOpen) return;
  closeHandle(closeOpnum, policyHandle);
  policyHandleOpen = false;
}

std::string RPCClient::describe() {
  return "Tranport: " + (transport ? transport->getName() : std::string("unknown")) +
         "; Security Provider: " + (security ? security->name() : std::string("unknown"));
}

const RPCEndPoint& RPCClient::getEndPoint(const char* name) {
  for (const RPCEndPoint& ep : endPoints)
    if (strcasecmp(ep.name, name) == 0) return ep;
  VORN_THROW_RPC(kErrNotFound, "RPCClient::getEndPoint - Not Found: %s", name);
}

}  // namespace vorn

bool isKnownEndPoint(const char* name) {
  try {
    vorn::RPCClient::getEndPoint(name);
    return true;
  } catch (const vorn::RPCException&) {
    VORN_LOG(vorn::rpcLogger(), vorn::Logger::TRACE, "%s - Not a well-known endpoint name", name);
    return false;
  }
}
