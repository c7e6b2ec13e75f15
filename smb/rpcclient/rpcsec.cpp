// The common part of the DCE/RPC security providers, the provider of
// unauthenticated connections and the factory that picks a session's
// provider.
#include "smb/rpcclient/include/rpcsec.h"

#include <new>

#include "juvo/util/include/log.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcsecchannel.h"
#include "smb/rpcclient/include/rpcseckerberos.h"
#include "smb/rpcclient/include/rpcsecntlm.h"

namespace {

const char* const LOGGER_NAME = "smb.rpc.rpcsec";

const int STATUS_INVALID_PARAMETER = static_cast<int>(0xC000000Du);
const int RPC_NT_UNKNOWN_AUTHN_SERVICE = static_cast<int>(0xC0020053u);
const int STATUS_NO_MEMORY = static_cast<int>(0xC0000017u);
const int RPC_NT_PROTOCOL_ERROR = static_cast<int>(0x8001FFFFu);

const char* orNull(const std::string* s) { return s ? s->c_str() : "<NULL>"; }

vorn::RpcSec* made(vorn::RpcSec* provider) {
  if (!provider) VORN_THROW_RPC(STATUS_NO_MEMORY, "RPC authenticator creation failed");
  return provider;
}

}  // namespace

namespace vorn {

RpcSec::RpcSec()
    : m_bindState(0),
      m_type(RPC_C_AUTHN_NONE),
      m_authLevel(RPC_C_AUTHN_LEVEL_PKT_PRIVACY),
      m_keysGiven(0),
      m_sendSeqNum(0),
      m_recvSeqNum(0) {}

RpcSec::~RpcSec() { wipeMlockString(m_sessionKey); }

int RpcSec::initBindContext(NetBuf& /*buffer*/) {
  if (m_bindState == 0) {
    m_bindState = 1;
    return RPCSEC_BIND_SEND_BIND;
  }
  m_bindState = 2;
  return RPCSEC_BIND_DONE;
}

void RpcSec::encode(NetBuf& /*pdu*/) {}

void RpcSec::decode(NetBuf& /*pdu*/) {}

uint32_t RpcSec::trailerHeaderSize() { return 0; }

uint32_t RpcSec::authTokenSize() { return 0; }

uint32_t RpcSec::pad(uint32_t n) { return n; }

std::string RpcSec::name() { return "No Authentication"; }

void RpcSec::putTrailerHead(NetBuf& buffer, uint8_t padLength) {
  buffer.putUint8(static_cast<uint8_t>(m_type));
  buffer.putUint8(m_authLevel);
  buffer.putUint8(padLength);
  buffer.putUint8(0);
  buffer.putUint32(1);
}

void RpcSec::readBindAnswerHead(NetBuf& buffer) {
  const uint8_t type = buffer.getUint8();
  if (type != m_type) VORN_THROW_RPC(RPC_NT_PROTOCOL_ERROR, "Received unexpected authentication type (0x%x)", type);
  const uint8_t level = buffer.getUint8();
  if (level > RPC_C_AUTHN_LEVEL_PKT_PRIVACY)
    VORN_THROW_RPC(RPC_NT_PROTOCOL_ERROR, "Received invalid authentication level (0x%x)", level);
  buffer.getUint8();  // pad
  buffer.getUint8();  // reserved
  const uint32_t contextId = buffer.getUint32();
  if (contextId != 1) VORN_THROW_RPC(RPC_NT_PROTOCOL_ERROR, "Recieved unexpected auth Context ID (0x%x)", contextId);
  m_authLevel = level;
}

uint8_t RpcSec::padStub(NetBuf& pdu) {
  const size_t length = pdu.getLength();
  const uint8_t padLength = static_cast<uint8_t>(((length + 7) & ~static_cast<size_t>(7)) - length);
  pdu.setCursor(static_cast<uint32_t>(length));
  pdu.fill(0, padLength);
  return padLength;
}

void RpcSec::setLengths(NetBuf& pdu, uint32_t start, size_t authLength) {
  pdu.putUint16At(static_cast<uint16_t>(pdu.getLength() - start), start + RPCSEC_FRAG_LENGTH_OFFSET);
  pdu.putUint16At(static_cast<uint16_t>(authLength), start + RPCSEC_AUTH_LENGTH_OFFSET);
  pdu.setCursor(start);
}

const LoggerPtr& RpcSec::secLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger(LOGGER_NAME);
  return logger;
}

void RpcSec::traceBuffer(const char* title, const NetBuf& buffer) {
  const LoggerPtr& logger = secLogger();
  if (logger && logger->isEnabled(Logger::TRACE))
    logger->hexData(Logger::TRACE, title, buffer.getStart(), buffer.getLength());
}

}  // namespace vorn

vorn::RpcSec* NewRpcSec(int type, const std::string* domain, const std::string* host, const std::string* sessKey,
                        uint32_t negFlags, const std::string* server, const std::string* ccacheName) {
  // The session key is shown as an address only: it is a secret.
  VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::DEBUG,
           "NewRpcSec: type=%d domain=%s host=%s sessKey=%p negFlags=%x server=%s ccachename=%s", type,
           orNull(domain), orNull(host), static_cast<const void*>(sessKey), negFlags, orNull(server),
           orNull(ccacheName));
  switch (type) {
    case RPC_C_AUTHN_NONE:
      return made(new (std::nothrow) vorn::RpcSec());
    case RPC_C_AUTHN_WINNT:
      if (!domain || !host) VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "Missing domain or host");
      return made(new (std::nothrow) vorn::RpcSecNtlm(*domain, *host, std::string(), std::string()));
    case RPC_C_AUTHN_GSS_NEGOTIATE:
    case RPC_C_AUTHN_GSS_KERBEROS:
      if (!server || !ccacheName) VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "Missing host or credential cache name");
      {
        vorn::RpcSecKerberos* kerberos = new (std::nothrow) vorn::RpcSecKerberos("host/" + *server, *ccacheName);
        made(kerberos);
        if (type == RPC_C_AUTHN_GSS_NEGOTIATE) kerberos->useSpnego(true);
        return kerberos;
      }
    case RPC_C_AUTHN_NETLOGON:
      if (!domain || !host || !sessKey)
        VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "Missing domain, host, or session key");
      return made(new (std::nothrow) vorn::RpcSecChannel(*domain, *host, *sessKey, negFlags));
    default:
      break;
  }
  VORN_THROW_RPC(RPC_NT_UNKNOWN_AUTHN_SERVICE, "Unsupported RPC authenticator");
}
