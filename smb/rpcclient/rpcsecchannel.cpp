#include "smb/rpcclient/include/rpcsecchannel.h"

#include <krb5.h>

#include <cstdlib>
#include <cstring>

#include "juvo/lumo/names.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/crypto_ext.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/utils/include/ntlmssp.h"

namespace vorn {

namespace {

const int RPC_S_SEC_PKG_ERROR = 1783;
const int RPC_NT_PROTOCOL_ERROR = static_cast<int>(0x8001FFFF);
const int ENCTYPE_AES128_CFB8_RAW = -200;
const uint32_t NETLOGON_NEG_SUPPORTS_AES = 0x01000000;
const size_t SCHANNEL_MIN_SIGNATURE = 32;
const size_t CONFOUNDER_OFFSET = 24;

// The session key as a plain string for the hash objects; the caller wipes it.
std::string keyCopy(const MlockString& key) { return std::string(key.data(), key.size()); }

std::string hmacMd5(const std::string& key, const void* data, size_t length) {
  HMacMD5 mac(key, ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW);
  return mac.hash(data, static_cast<int>(length));
}

void rc4(const std::string& key, uint8_t* data, size_t length) {
  if (length == 0) return;
  Arc4 stream(key);
  stream.crypt(data, static_cast<int>(length));
}

void putLe16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// The 8-byte signature head: SignatureAlgorithm, SealAlgorithm, Pad, Flags.
std::string signatureHead(bool aes, bool sealed) {
  std::string head;
  putLe16(head, aes ? 0x0013 : 0x0077);
  putLe16(head, sealed ? (aes ? 0x001A : 0x007A) : 0xFFFF);
  putLe16(head, 0xFFFF);
  putLe16(head, 0x0000);
  return head;
}

// What a signature's checksum covers: its head, the confounder when the
// data is sealed, and the data.
std::string coveredBytes(const std::string& head, bool sealed, const std::string& confounder, const uint8_t* data,
                         size_t length) {
  std::string covered = head;
  if (sealed) covered += confounder;
  covered.append(reinterpret_cast<const char*>(data), length);
  return covered;
}

}  // namespace

void aes128Cfb8(unsigned char* buffer, size_t length, const unsigned char* key, const unsigned char* iv, bool encrypt) {
  if (length == 0) return;
  std::string keyText(reinterpret_cast<const char*>(key), 16);
  const KCrypt cipher(ENCTYPE_AES128_CFB8_RAW, keyText, ZAV_KEYUSAGE_RAW);
  wipeString(keyText);
  std::string vector(16, '\0');
  if (iv != nullptr) vector.assign(reinterpret_cast<const char*>(iv), 16);
  krb5_data state = {KV5M_DATA, 16, &vector[0]};
  // The cipher type works on whole 8-byte blocks; a stream cipher's prefix
  // does not depend on what follows it.
  std::string copy(reinterpret_cast<const char*>(buffer), length);
  copy.resize((length + 7) & ~static_cast<size_t>(7), '\0');
  char* out = nullptr;
  int outLength = 0;
  if (encrypt)
    cipher.encrypt(copy.data(), static_cast<int>(copy.size()), &out, &outLength, false, &state);
  else
    cipher.decrypt(copy.data(), static_cast<int>(copy.size()), &out, &outLength, false, false, &state);
  wipeString(copy);
  if (out != nullptr) {
    if (static_cast<size_t>(outLength) >= length) std::memcpy(buffer, out, length);
    explicit_bzero(out, static_cast<size_t>(outLength));
    std::free(out);
  }
}

RpcSecChannel::RpcSecChannel(const std::string& domain, const std::string& host, const std::string& sessionKey,
                             uint32_t negFlags)
    : m_domain(domain),
      m_computer(toUpper(host)),
      m_negFlags(negFlags),
      m_aes((negFlags & NETLOGON_NEG_SUPPORTS_AES) != 0 ? 1 : 0),
      m_seqCounter(0) {
  m_type = RPC_C_AUTHN_NETLOGON;
  m_sessionKey.assign(sessionKey.data(), sessionKey.size());
  const std::string level = Props()->getProperty(PN::NETLOGON_PKT_SEC_LEVEL_SCHANNEL, "");
  m_authLevel = (!level.empty() && std::atoi(level.c_str()) == 5) ? RPC_C_AUTHN_LEVEL_PKT_INTEGRITY
                                                                   : RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
}

RpcSecChannel::~RpcSecChannel() {}

std::string RpcSecChannel::makeSeqNumber(uint32_t counter, bool outgoing) {
  std::string seq(8, '\0');
  for (int i = 0; i < 4; ++i) seq[i] = static_cast<char>((counter >> (24 - 8 * i)) & 0xFF);
  if (outgoing) seq[4] = static_cast<char>(0x80);
  return seq;
}

std::string RpcSecChannel::makeConfounder() const {
  if (m_authLevel != RPC_C_AUTHN_LEVEL_PKT_PRIVACY) return std::string(8, '\0');
  const MlockString random = ntlmRandom(8, false);
  return std::string(random.data(), random.size());
}

std::string RpcSecChannel::genMD5Checksum(const std::string& confounder, const uint8_t* data, size_t length,
                                          std::string& head) {
  VORN_LOG(secLogger(), Logger::DEBUG, "Generating HMAC-MD5 signature");
  const bool sealed = m_authLevel == RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
  head = signatureHead(false, sealed);
  std::string covered = coveredBytes(head, sealed, confounder, data, length);
  std::string key = keyCopy(m_sessionKey);
  const std::string digest = Md5HashParts(2, static_cast<const void*>("\0\0\0\0"), static_cast<uint64_t>(4),
                                          static_cast<const void*>(covered.data()),
                                          static_cast<uint64_t>(covered.size()));
  std::string checksum = hmacMd5(key, digest.data(), digest.size());
  wipeString(key);
  wipeString(covered);
  return checksum;
}

std::string RpcSecChannel::genSHA256Checksum(const std::string& confounder, const uint8_t* data, size_t length,
                                             std::string& head) {
  VORN_LOG(secLogger(), Logger::DEBUG, "Generating HMAC-SHA256 signature");
  const bool sealed = m_authLevel == RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
  head = signatureHead(true, sealed);
  std::string covered = coveredBytes(head, sealed, confounder, data, length);
  std::string key = keyCopy(m_sessionKey);
  std::string checksum;
  HmacSha256(key, covered, checksum);
  wipeString(key);
  wipeString(covered);
  return checksum;
}

std::string RpcSecChannel::buildSignature(const std::string& seq, const std::string& confounder, const uint8_t* data,
                                          size_t length) {
  std::string head;
  const std::string checksum =
      m_aes ? genSHA256Checksum(confounder, data, length, head) : genMD5Checksum(confounder, data, length, head);
  std::string signature = head;
  signature += seq;
  signature.append(checksum, 0, 8);
  signature += confounder;
  while (signature.size() < signatureSize()) signature.append(8, '\0');
  return signature;
}

void RpcSecChannel::encodeSeqnum(std::string& signature) {
  uint8_t* seq = reinterpret_cast<uint8_t*>(&signature[8]);
  const std::string checksum8 = signature.substr(16, 8);
  std::string key = keyCopy(m_sessionKey);
  if (m_aes) {
    VORN_LOG(secLogger(), Logger::DEBUG, "Encrypt the seqNum using 1st 8 bytes of checksum(size=%d) as ivec", 16);
    const std::string iv = checksum8 + checksum8;
    aes128Cfb8(seq, 8, reinterpret_cast<const unsigned char*>(key.data()),
               reinterpret_cast<const unsigned char*>(iv.data()), true);
  } else {
    std::string k1 = hmacMd5(key, "\0\0\0\0", 4);
    std::string k2 = hmacMd5(k1, checksum8.data(), checksum8.size());
    rc4(k2, seq, 8);
    wipeString(k1);
    wipeString(k2);
  }
  wipeString(key);
}

std::string RpcSecChannel::getSealKey(const std::string& seq) const {
  if (m_authLevel != RPC_C_AUTHN_LEVEL_PKT_PRIVACY) return std::string();
  std::string x = keyCopy(m_sessionKey);
  for (char& c : x) c = static_cast<char>(c ^ 0xF0);
  if (m_aes) return x;
  std::string inner = hmacMd5(x, "\0\0\0\0", 4);
  std::string sealKey = hmacMd5(inner, seq.data(), seq.size());
  wipeString(inner);
  wipeString(x);
  return sealKey;
}

void RpcSecChannel::sealData(uint8_t* data, size_t length, uint8_t* confounder, const std::string& seq, bool encrypt) {
  if (m_authLevel != RPC_C_AUTHN_LEVEL_PKT_PRIVACY) return;
  std::string sealKey = getSealKey(seq);
  if (m_aes) {
    const unsigned char* key = reinterpret_cast<const unsigned char*>(sealKey.data());
    const std::string seqTwice = seq + seq;
    if (encrypt) {
      aes128Cfb8(confounder, 8, key, reinterpret_cast<const unsigned char*>(seqTwice.data()), true);
      const std::string iv = seq + std::string(reinterpret_cast<const char*>(confounder), 8);
      aes128Cfb8(data, length, key, reinterpret_cast<const unsigned char*>(iv.data()), true);
    } else {
      const std::string iv = seq + std::string(reinterpret_cast<const char*>(confounder), 8);
      aes128Cfb8(data, length, key, reinterpret_cast<const unsigned char*>(iv.data()), false);
      aes128Cfb8(confounder, 8, key, reinterpret_cast<const unsigned char*>(seqTwice.data()), false);
    }
  } else {
    rc4(sealKey, confounder, 8);
    rc4(sealKey, data, length);
  }
  wipeString(sealKey);
}

int RpcSecChannel::auth1(NetBuf& buffer) {
  buffer.reset();
  putTrailerHead(buffer, 0);
  buffer.putUint32(0);  // negotiate request
  buffer.putUint32(3);  // NetBIOS domain and computer names follow
  buffer.putString(m_domain, true);
  buffer.putString(m_computer, true);
  traceBuffer("RpcSecChannel::auth1", buffer);
  buffer.setCursor(0);
  m_bindState = 1;
  return RPCSEC_BIND_SEND_BIND;
}

int RpcSecChannel::initBindContext(NetBuf& buffer) {
  VORN_LOG(secLogger(), Logger::DEBUG, "RpcSecChannel::initBindContext: m_bindState=%d", static_cast<int>(m_bindState));
  switch (m_bindState) {
    case 0:
      return auth1(buffer);
    case 1:
      m_bindState = 2;
      return RPCSEC_BIND_DONE;
    default:
      VORN_THROW_RPC(RPC_NT_PROTOCOL_ERROR, "Unexpected bind request");
  }
}

void RpcSecChannel::encode(NetBuf& pdu) {
  traceBuffer("RpcSecChannel::encode", pdu);
  const uint32_t s = pdu.getOffset();
  if (pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_REQUEST) return;
  const uint8_t padLength = padStub(pdu);
  const size_t padded = pdu.getLength();
  const size_t dataLength = padded - s - RPCSEC_PDU_HEADER_SIZE;

  const std::string seq = makeSeqNumber(m_seqCounter++, true);
  const std::string confounder = makeConfounder();
  uint8_t* data = pdu.getStart() + s + RPCSEC_PDU_HEADER_SIZE;
  std::string signature = buildSignature(seq, confounder, data, dataLength);
  encodeSeqnum(signature);
  sealData(data, dataLength, reinterpret_cast<uint8_t*>(&signature[CONFOUNDER_OFFSET]), seq, true);

  pdu.setCursor(static_cast<uint32_t>(padded));
  putTrailerHead(pdu, padLength);
  pdu.putBytes(signature.data(), signature.size());
  setLengths(pdu, s, signature.size());
}

void RpcSecChannel::decode(NetBuf& pdu) {
  const uint32_t s = pdu.getOffset();
  const size_t total = pdu.getLength();
  if (total < s + RPCSEC_PDU_HEADER_SIZE) return;
  if (pdu.getUint8At(s + RPCSEC_PDU_TYPE_OFFSET) != RPCSEC_PTYPE_RESPONSE && !m_keysGiven) return;
  const size_t authLength = pdu.getUint16At(s + RPCSEC_AUTH_LENGTH_OFFSET);
  // The signature must hold its confounder and leave the header and the
  // verifier head inside the PDU, before anything is unsealed or counted.
  if (authLength < SCHANNEL_MIN_SIGNATURE ||
      authLength + RPCSEC_PDU_HEADER_SIZE + RPCSEC_TRAILER_HEAD_SIZE > total - s)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Length: (0x%x)", static_cast<unsigned>(authLength));

  const size_t dataLength = total - s - authLength - RPCSEC_PDU_HEADER_SIZE - RPCSEC_TRAILER_HEAD_SIZE;
  uint8_t* start = pdu.getStart();
  uint8_t* data = start + s + RPCSEC_PDU_HEADER_SIZE;
  uint8_t* received = start + total - authLength;

  const std::string seq = makeSeqNumber(m_seqCounter++, false);
  sealData(data, dataLength, received + CONFOUNDER_OFFSET, seq, false);
  const std::string confounder(reinterpret_cast<const char*>(received + CONFOUNDER_OFFSET), 8);
  std::string expected = buildSignature(seq, confounder, data, dataLength);
  encodeSeqnum(expected);

  const uint32_t headOffset = static_cast<uint32_t>(s + RPCSEC_PDU_HEADER_SIZE + dataLength);
  const uint8_t type = pdu.getUint8At(headOffset);
  const uint8_t level = pdu.getUint8At(headOffset + 1);
  const uint8_t padLength = pdu.getUint8At(headOffset + 2);
  const uint32_t contextId = pdu.getUint32At(headOffset + 4);
  if (type != RPC_C_AUTHN_NETLOGON) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Type: (0x%x)", type);
  if (level != m_authLevel) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Level: (0x%x)", level);
  // The padding also has to lie inside the stub, or the new length would
  // fall before the header.
  if (padLength >= authLength + RPCSEC_TRAILER_HEAD_SIZE || padLength > dataLength)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Padding: (0x%x)", padLength);
  if (contextId != 1) VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Bad Authentication Context ID: (0x%x)", contextId);
  if (std::memcmp(expected.data(), received, CONFOUNDER_OFFSET) != 0)
    VORN_THROW_RPC(RPC_S_SEC_PKG_ERROR, "Packet Signatures and/or checksum did not match");

  const size_t newLength = total - authLength - padLength - RPCSEC_TRAILER_HEAD_SIZE;
  pdu.setLength(newLength);
  setLengths(pdu, s, 0);
  traceBuffer("RpcSecChannel::decode", pdu);
}

}  // namespace vorn
