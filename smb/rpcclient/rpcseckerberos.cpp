#include "smb/rpcclient/include/rpcseckerberos.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "juvo/base/include/spnego.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "smb/rpcclient/include/rpcclient.h"

namespace vorn {

namespace {

const int RPC_S_SEC_PKG_ERROR = 1783;
const int RPC_NT_PROTOCOL_ERROR = static_cast<int>(0x8001FFFF);
const int SEC_E_INVALID_TOKEN = static_cast<int>(0x80090308);
const int STATUS_INVALID_PARAMETER = static_cast<int>(0xC000000D);

// A decimal setting, or fallback when it is absent or empty.
int levelSetting(const std::string& key, int fallback) {
  const std::string value = Props()->getProperty(key, "");
  return value.empty() ? fallback : std::atoi(value.c_str());
}

}  // namespace

const std::string& RpcSecKerberos::getRpcSecLevelPropName() {
  static const std::string name = PN::RPCSEC_SEC_LEVEL + ".kerberos";
  return name;
}

int RpcSecKerberos::gssFlagsForLevel(int level) {
  if (level == RPC_C_AUTHN_LEVEL_PKT_PRIVACY) return GSS_FLAG_DCE_STYLE | GSS_FLAG_INTEG | GSS_FLAG_CONF;
  if (level == RPC_C_AUTHN_LEVEL_PKT_INTEGRITY) return GSS_FLAG_DCE_STYLE | GSS_FLAG_INTEG;
  return GSS_FLAG_DCE_STYLE;
}

RpcSecKerberos::RpcSecKerberos(const std::string& targetName, const std::string& ccacheName, const void* dcLocator,
                               krb5_gic_callback_fn prompter, const boost::shared_ptr<void>& prompterData,
                               krb5_gic_data_copy_fn prompterCopy, krb5_gic_data_free_fn prompterFree)
    : m_gss(targetName.c_str(), 1) {
  const int level = levelSetting(getRpcSecLevelPropName(), levelSetting(PN::RPCSEC_SEC_LEVEL, 6));
  setup(level, ccacheName, dcLocator, prompter, prompterData, prompterCopy, prompterFree);
}

RpcSecKerberos::RpcSecKerberos(const std::string& targetName, const std::string& ccacheName, int level,
                               const void* dcLocator)
    : m_gss(targetName.c_str(), 1) {
  setup(level, ccacheName, dcLocator, nullptr, boost::shared_ptr<void>(), nullptr, nullptr);
}

RpcSecKerberos::~RpcSecKerberos() {}

void RpcSecKerberos::setup(int level, const std::string& ccacheName, const void* dcLocator,
                           krb5_gic_callback_fn prompter, const boost::shared_ptr<void>& prompterData,
                           krb5_gic_data_copy_fn prompterCopy, krb5_gic_data_free_fn prompterFree) {
  m_type = RPC_C_AUTHN_GSS_KERBEROS;
  m_authLevel = level == RPC_C_AUTHN_LEVEL_PKT_INTEGRITY ? RPC_C_AUTHN_LEVEL_PKT_INTEGRITY
                                                         : RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
  if (dcLocator != nullptr) m_gss.useDCLocator(dcLocator);
  m_gss.setCallbacks(prompter, prompterData, prompterCopy, prompterFree);
  m_gss.initCredentials(ccacheName.c_str(), nullptr);
}

void RpcSecKerberos::useSpnego(bool spnego) {
  if (m_bindState != 0) return;
  m_type = spnego ? RPC_C_AUTHN_GSS_NEGOTIATE : RPC_C_AUTHN_GSS_KERBEROS;
  VORN_LOG(secLogger(), Logger::DEBUG, "RpcSecKerberos::useSpnego(%d), m_type=%d", spnego ? 1 : 0,
           static_cast<int>(m_type));
}

void RpcSecKerberos::processAuthHeader(NetBuf& buffer) {
  if (buffer.getLength() < buffer.getOffset() + trailerHeaderSize())
    VORN_THROW_RPC(SEC_E_INVALID_TOKEN, "Invalid authentication token received.");
  VORN_LOG(secLogger(), Logger::TRACE,
           "RpcSecKerberos::processAuthHeader() - perform sanity check on received auth header token.");
  readBindAnswerHead(buffer);
}

void RpcSecKerberos::wrapSpnego(std::string& token, bool first) {
  if (m_type != RPC_C_AUTHN_GSS_NEGOTIATE) return;
  std::vector<unsigned char> wrapped;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(token.data());
  if (first)
    spnegoWrapInit(static_cast<int>(token.size()), bytes, wrapped, SPNEGO_FLAG_KERBEROS);
  else
    spnegoWrapResponse(static_cast<int>(token.size()), bytes, wrapped);
  token.assign(wrapped.begin(), wrapped.end());
}

int RpcSecKerberos::spnegoLeg(const unsigned char* input, int inputLength, int gssFlag, std::string& token) {
  SpnegoResponse answer;
  spnegoReadResponse(inputLength, input, answer);
  if (answer.tokenLength > 0) {
    NetBuf out;
    m_gss.initSecurityContext(answer.token, answer.tokenLength, out, gssFlag);
    if (out.getLength() > 0) {
      token.assign(reinterpret_cast<const char*>(out.getStart()), out.getLength());
      wrapSpnego(token, false);
      return RPCSEC_BIND_SEND_ALTER;
    }
  }
  // The acceptor's mechListMIC proves the offered list reached it intact;
  // a mismatch throws before anything more is sent.
  if (answer.micLength > 0)
    m_gss.verifyMIC(m_mechTypes.data(), static_cast<int>(m_mechTypes.size()), answer.mic, answer.micLength);
  if (answer.negState == SPNEGO_ACCEPT_COMPLETED || m_micSent) {
    m_bindState = 2;
    return RPCSEC_BIND_DONE;
  }
  NetBuf mic;
  m_gss.getMIC(m_mechTypes.data(), static_cast<int>(m_mechTypes.size()), mic);
  std::vector<unsigned char> wrapped;
  spnegoWrapMechListMic(static_cast<int>(mic.getLength()), mic.getStart(), wrapped);
  token.assign(wrapped.begin(), wrapped.end());
  m_micSent = true;
  return RPCSEC_BIND_SEND_ALTER;
}

int RpcSecKerberos::initBindContext(NetBuf& buffer) {
  const int gssFlag = gssFlagsForLevel(m_authLevel);
  VORN_LOG(secLogger(), Logger::DEBUG, "RpcSecKerberos::initBindContext: m_bindState=%d gssFlag=%d",
           static_cast<int>(m_bindState), gssFlag);
  std::string token;
  int answer = RPCSEC_BIND_STOP;
  if (m_bindState == 0) {
    NetBuf out;
    const int step = m_gss.initSecurityContext(nullptr, 0, out, gssFlag);
    token.assign(reinterpret_cast<const char*>(out.getStart()), out.getLength());
    if (step == 1) {
      if (m_type == RPC_C_AUTHN_GSS_NEGOTIATE) {
        m_mechTypes.clear();
        spnegoMechTypes(SPNEGO_FLAG_KERBEROS, m_mechTypes);
      }
      wrapSpnego(token, true);
      m_bindState = 1;
      answer = RPCSEC_BIND_SEND_BIND;
    }
  } else if (m_bindState == 1) {
    processAuthHeader(buffer);
    const unsigned char* input = buffer.getStart() + buffer.getOffset();
    int inputLength = static_cast<int>(buffer.getLength() - buffer.getOffset());
    if (m_type == RPC_C_AUTHN_GSS_NEGOTIATE && inputLength > 0) {
      answer = spnegoLeg(input, inputLength, gssFlag, token);
    } else if (inputLength > 0) {
      NetBuf out;
      const int step = m_gss.initSecurityContext(input, inputLength, out, gssFlag);
      token.assign(reinterpret_cast<const char*>(out.getStart()), out.getLength());
      if (step == 1 || (step == 0 && !token.empty())) {
        wrapSpnego(token, false);
        answer = RPCSEC_BIND_SEND_ALTER;
      } else {
        m_bindState = 2;
        answer = RPCSEC_BIND_DONE;
      }
    } else {
      m_bindState = 2;
      answer = RPCSEC_BIND_DONE;
    }
  } else {
    VORN_THROW_RPC(RPC_NT_PROTOCOL_ERROR, "Unexpected bind request");
  }
  buffer.reset();
  putTrailerHead(buffer, 0);
  buffer.putBytes(token.data(), token.size());
  traceBuffer("RpcSecKeberos::initBindContext", buffer);
  buffer.setCursor(0);
  return answer;
}

void RpcSecKerberos::encryptData(NetBuf& pdu, uint32_t regionStart, size_t regionLength, NetBuf& token) {
  m_gss.wrap(pdu.getStart() + regionStart, regionLength, token);
  const NetBuf* encrypted = token.getLinked();
  if (token.getLength() == 0 || encrypted == nullptr || encrypted->getLength() != regionLength) {
    VORN_LOG(secLogger(), Logger::DEBUG,
             "RpcSecKerberos::encode() Encrypted buffer only contain encrypted data, gss_wrapper header is missing!");
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR,
                   "Either authentication header or encrypted data is missing from gss_wrap() output!");
  }
  pdu.putBytesAt(encrypted->getStart(), regionLength, regionStart);
}

void RpcSecKerberos::encode(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  if (pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_REQUEST) return;
  const uint8_t padLength = padStub(pdu);
  const size_t padded = pdu.getLength();
  const uint32_t regionStart = s + RPCSEC_PDU_HEADER_SIZE;
  const size_t regionLength = padded - regionStart;

  NetBuf token;
  if (m_authLevel == RPC_C_AUTHN_LEVEL_PKT_INTEGRITY)
    m_gss.getMIC(pdu.getStart() + regionStart, static_cast<int>(regionLength), token);
  else if (m_authLevel == RPC_C_AUTHN_LEVEL_PKT_PRIVACY)
    encryptData(pdu, regionStart, regionLength, token);
  else
    VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "Invalid RPC auth level specified: %d", m_authLevel);

  pdu.setCursor(static_cast<uint32_t>(padded));
  putTrailerHead(pdu, padLength);
  pdu.putBytes(token.getStart(), token.getLength());
  setLengths(pdu, s, token.getLength());
  traceBuffer("RpcSecKeberos::encode", pdu);
}

void RpcSecKerberos::decode(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  const size_t total = pdu.getLength();
  if (total < s + RPCSEC_PDU_HEADER_SIZE) return;
  if (pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_RESPONSE) return;
  const size_t authLength = pdu.getUint16At(s + RPCSEC_AUTH_LENGTH_OFFSET);
  if (authLength + RPCSEC_PDU_HEADER_SIZE + RPCSEC_TRAILER_HEAD_SIZE > total - s)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Length: (0x%x)", static_cast<unsigned>(authLength));
  const uint32_t regionStart = s + RPCSEC_PDU_HEADER_SIZE;
  const size_t regionLength = total - s - RPCSEC_PDU_HEADER_SIZE - RPCSEC_TRAILER_HEAD_SIZE - authLength;
  const uint32_t headOffset = static_cast<uint32_t>(regionStart + regionLength);

  const uint8_t type = pdu.getUint8At(headOffset);
  const uint8_t level = pdu.getUint8At(headOffset + 1);
  const uint8_t padLength = pdu.getUint8At(headOffset + 2);
  const uint32_t contextId = pdu.getUint32At(headOffset + 4);
  if (type != m_type) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Type: (0x%x)", type);
  if (level != m_authLevel) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Level: (0x%x)", level);
  if (contextId != 1) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Context ID: (0x%x)", contextId);

  const uint8_t* token = pdu.getStart() + headOffset + RPCSEC_TRAILER_HEAD_SIZE;
  size_t plainLength = regionLength;
  if (m_authLevel == RPC_C_AUTHN_LEVEL_PKT_INTEGRITY) {
    m_gss.verifyMIC(pdu.getStart() + regionStart, static_cast<int>(regionLength), token,
                    static_cast<int>(authLength));
  } else if (m_authLevel == RPC_C_AUTHN_LEVEL_PKT_PRIVACY) {
    NetBuf header;
    header.putBytes(token, authLength);
    std::unique_ptr<NetBuf> encrypted(new NetBuf());
    encrypted->putBytes(pdu.getStart() + regionStart, regionLength);
    header.link(encrypted.get());
    header.setOwnsLinked(true);
    encrypted.release();
    NetBuf plain;
    m_gss.unwrap(header, plain);
    plainLength = plain.getLength();
    if (plainLength > regionLength)
      VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Length: (0x%x)", static_cast<unsigned>(authLength));
    pdu.putBytesAt(plain.getStart(), plainLength, regionStart);
  } else {
    VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "Invalid RPC auth level specified: %d", m_authLevel);
  }
  // Padding beyond the checked stub would put the new end before the header.
  if (padLength > plainLength) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Padding: (0x%x)", padLength);
  const size_t newLength = regionStart + plainLength - padLength;
  pdu.setLength(newLength);
  setLengths(pdu, s, 0);
  traceBuffer("RpcSecKeberos::decode", pdu);
}

}  // namespace vorn
