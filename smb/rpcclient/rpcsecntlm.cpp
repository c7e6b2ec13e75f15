// NTLM security of DCE/RPC connections: the NTLMSSP messages travel in the
// bind legs' verifiers, and every request and response carries the 16-byte
// NTLMSSP message signature (version 1, sealed checksum, sequence number).
#include "smb/rpcclient/include/rpcsecntlm.h"

#include <cstring>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/strutil.h"
#include "smb/rpcclient/include/hostpwd.h"
#include "smb/rpcclient/include/rpcclient.h"

namespace vorn {

namespace {

const int RPC_S_PROTOCOL_ERROR = static_cast<int>(0x8001FFFFu);
const int RPC_S_SEC_PKG_ERROR = 1783;
const uint32_t NTLMSSP_SIGNATURE_VERSION = 1;
// The highest auth_pad_length a response may name: padding never reaches
// 8 bytes, and no peer pads by more than 23.
const uint8_t MAX_AUTH_PAD = 23;

void emptyBuffer(NetBuf& buffer) {
  buffer.setCursor(0);
  buffer.setLength(0);
}

}  // namespace

RpcSecNtlm::RpcSecNtlm(const std::string& domain, const std::string& host, const std::string& user,
                       const std::string& ntHash) {
  FipsCheckAlgorithm("NTLM");
  m_type = RPC_C_AUTHN_WINNT;
  std::string account = user;
  std::string machineHash;
  const std::string* hash = &ntHash;
  if (account.empty()) {
    getHostPassword(account, machineHash, true);
    hash = &machineHash;
  }
  m_ntlm.init(domain, host, account, MlockString(), NTLMSSP_RPC_FLAGS, 2, false);
  m_ntlm.setNtHash(MlockString(hash->data(), hash->size()));
  wipeString(machineHash);
  VORN_LOG(secLogger(), Logger::TRACE, "RpcSecNTLM::ctor - user=%s", account.c_str());
}

RpcSecNtlm::~RpcSecNtlm() = default;

int RpcSecNtlm::initBindContext(NetBuf& buffer) {
  VORN_LOG(secLogger(), Logger::DEBUG, "RpcSecNtlm::initBindContext: m_bindState=%d", static_cast<int>(m_bindState));
  switch (m_bindState) {
    case 0:
      ntlmAuth1(buffer);
      m_bindState = 1;
      buffer.setCursor(0);
      return RPCSEC_BIND_SEND_BIND;
    case 1:
      ntlmAuth2(buffer);
      ntlmAuth3(buffer);
      m_bindState = 2;
      buffer.setCursor(0);
      return RPCSEC_BIND_SEND_AUTH3;
    default:
      VORN_THROW_RPC(RPC_S_PROTOCOL_ERROR, "Unexpected bind request");
  }
}

void RpcSecNtlm::ntlmAuth1(NetBuf& buffer) {
  emptyBuffer(buffer);
  putTrailerHead(buffer, 0);
  m_ntlm.genNegotiate(buffer);
  traceBuffer("RpcSecNtlm::ntlmAuth1", buffer);
}

void RpcSecNtlm::ntlmAuth2(NetBuf& buffer) {
  const LoggerPtr& log = secLogger();
  if (log && log->isEnabled(Logger::TRACE))
    log->hexData(Logger::TRACE, "RpcSecNtlm::ntlmAuth2", buffer.getStart() + buffer.getOffset(),
                 buffer.getLength() - buffer.getOffset());
  readBindAnswerHead(buffer);
  m_ntlm.setMsgType2(buffer);
}

void RpcSecNtlm::ntlmAuth3(NetBuf& buffer) {
  emptyBuffer(buffer);
  putTrailerHead(buffer, 0);
  m_ntlm.ntlmAuth3(buffer);
  traceBuffer("RpcSecNtlm::ntlmAuth3", buffer);
}

void RpcSecNtlm::setSessionKeys(const std::string& serverChallenge, const std::string& clientChallenge,
                                const std::string& targetInfo) {
  m_keysGiven = 1;
  m_ntlm.genSessionKeys(serverChallenge, clientChallenge, targetInfo);
}

std::string RpcSecNtlm::checksum(const HMacMD5& signing, uint32_t seq, const uint8_t* data, size_t n) {
  uint8_t seqBytes[4] = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq >> 16),
                         static_cast<uint8_t>(seq >> 24)};
  return signing
      .hashParts(2, static_cast<const void*>(seqBytes), static_cast<uint64_t>(4), static_cast<const void*>(data),
                 static_cast<uint64_t>(n))
      .substr(0, 8);
}

void RpcSecNtlm::encode(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  if (pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_REQUEST) return;
  if (!(m_ntlm.negotiateFlags() & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY)) return;
  encodeNtlmV2(pdu);
}

void RpcSecNtlm::encodeNtlmV2(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  traceBuffer("RpcSecNtlm::encodeNtlmV2", pdu);
  const uint32_t l0 = static_cast<uint32_t>(pdu.getLength());
  if (l0 < s + RPCSEC_PDU_HEADER_SIZE)
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "RpcSecNtlm::encodeNtlmV2 - PDU shorter than its header");
  putTrailerHead(pdu, padStub(pdu));
  const uint32_t m = static_cast<uint32_t>(pdu.getLength()) - s;
  // The lengths are signed: they take their final values first.
  pdu.putUint16At(static_cast<uint16_t>(m + TOKEN_SIZE), s + RPCSEC_FRAG_LENGTH_OFFSET);
  pdu.putUint16At(static_cast<uint16_t>(TOKEN_SIZE), s + RPCSEC_AUTH_LENGTH_OFFSET);

  const uint32_t seq = m_sendSeqNum++;
  const std::string sum = checksum(m_ntlm.clientSigning(), seq, pdu.getStart() + s, m);
  // Stub and padding first, then the checksum, on one continuing stream.
  pdu.setCursor(s + RPCSEC_PDU_HEADER_SIZE);
  m_ntlm.seal(pdu, m - RPCSEC_PDU_HEADER_SIZE - RPCSEC_TRAILER_HEAD_SIZE);
  pdu.setCursor(s + m);
  pdu.putUint32(NTLMSSP_SIGNATURE_VERSION);
  const uint32_t sumAt = pdu.putBytes(sum.data(), sum.size());
  pdu.putUint32(seq);
  pdu.setCursor(sumAt);
  m_ntlm.seal(pdu, sum.size());
  pdu.setCursor(s);
}

void RpcSecNtlm::decode(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  if (!m_keysGiven && pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_RESPONSE) return;
  if (!(m_ntlm.negotiateFlags() & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY)) return;
  decodeNtlmV2(pdu);
}

void RpcSecNtlm::decodeNtlmV2(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  const size_t l = pdu.getLength();
  const uint32_t fixed = RPCSEC_PDU_HEADER_SIZE + RPCSEC_TRAILER_HEAD_SIZE + TOKEN_SIZE;
  // Everything the unsealing and the cut rely on is checked before a byte
  // of the PDU changes.
  if (l < s || l - s < fixed)
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "RpcSecNtlm::decodeNtlmV2 - PDU too short (%zu bytes)",
               l < s ? static_cast<size_t>(0) : l - s);
  const uint16_t authLength = pdu.getUint16At(s + RPCSEC_AUTH_LENGTH_OFFSET);
  if (authLength != TOKEN_SIZE)
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "RpcSecNtlm::decodeNtlmV2 - bad auth_length %u",
               static_cast<unsigned>(authLength));
  const uint32_t sealed = static_cast<uint32_t>(l - s - fixed);
  const uint32_t headAt = static_cast<uint32_t>(l - TOKEN_SIZE - RPCSEC_TRAILER_HEAD_SIZE);

  const uint32_t seq = m_recvSeqNum++;
  const uint8_t type = pdu.getUint8At(headAt);
  const uint8_t level = pdu.getUint8At(headAt + 1);
  const uint8_t padLength = pdu.getUint8At(headAt + 2);
  const uint32_t contextId = pdu.getUint32At(headAt + 4);
  if (type != RPC_C_AUTHN_WINNT) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Type: (0x%x)", type);
  if (level != m_authLevel) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Level: (0x%x)", level);
  if (padLength > MAX_AUTH_PAD)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Padding: (0x%x)", padLength);
  if (padLength > sealed)
    VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS, "RpcSecNtlm::decodeNtlmV2 - padding longer than the stub");
  if (contextId != 1) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Context ID: (0x%x)", contextId);

  pdu.setCursor(s + RPCSEC_PDU_HEADER_SIZE);
  m_ntlm.unseal(pdu, sealed);
  NetBuf expected;
  expected.putUint32(NTLMSSP_SIGNATURE_VERSION);
  expected.putString(checksum(m_ntlm.serverSigning(), seq, pdu.getStart() + s, l - s - TOKEN_SIZE), false);
  expected.putUint32(seq);
  expected.setCursor(4);
  m_ntlm.unseal(expected, 8);
  if (std::memcmp(expected.getStart(), pdu.getStart() + l - TOKEN_SIZE, TOKEN_SIZE) != 0)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Packet Signatures did not match");

  const size_t newLength = l - padLength - RPCSEC_TRAILER_HEAD_SIZE - TOKEN_SIZE;
  pdu.setCursor(0);
  pdu.setLength(newLength);
  setLengths(pdu, s, 0);
  traceBuffer("RpcSecNtlm::decodeNtlmV2", pdu);
}

}  // namespace vorn
