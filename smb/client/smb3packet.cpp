// The SMB 3.0 packet layer: key derivation, the transform message and the
// session and share encryption flags.
#include "smb/client/include/smb3packet.h"

#include <boost/shared_ptr.hpp>

#include <cstring>

#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const uint32_t SMB3_MAX_SIZE = 0x10000;
const uint16_t SMB3_SESSION_ENCRYPT_DATA = 0x0004;
const uint32_t SMB3_SHARE_ENCRYPT_DATA = 0x8000;
const uint16_t ENCRYPTION_AES128_CCM = 1;

// Buffer offsets of the transform header.
const uint32_t AT_TRANSFORM_SIGNATURE = 8;
const uint32_t AT_TRANSFORM_NONCE = 24;
const uint32_t TRANSFORM_END = 4 + SMB2_TRANSFORM_HEADER_SIZE;
// From the nonce to the end of SessionId: the cipher's additional data.
const uint32_t AAD_SIZE = 32;
const uint32_t NONCE_FIELD_SIZE = 16;
const int CCM_NONCE_SIZE = 11;
const int CCM_TAG_SIZE = 16;
const size_t DERIVED_KEY_SIZE = 16;

const LoggerPtr& smb3Logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smb3packet");
  return l;
}

void putBigEndian32(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 24));
  s.push_back(static_cast<char>(v >> 16));
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}

std::string bytesAt(const NetBuf& buf, uint32_t offset, size_t n) {
  return std::string(reinterpret_cast<const char*>(buf.getStart()) + offset, n);
}

}  // namespace

Smb3Packet::Smb3Packet() : m_sessionFlags(0), m_shareFlags(0) {}

Smb3Packet::~Smb3Packet() {}

uint32_t Smb3Packet::getMaxReadSize() { return SMB3_MAX_SIZE; }
uint32_t Smb3Packet::getMaxWriteSize() { return SMB3_MAX_SIZE; }
uint32_t Smb3Packet::getMaxTransactSize() { return SMB3_MAX_SIZE; }

std::string Smb3Packet::getSigningAlgorithm() { return "aes-128-cmac"; }

void Smb3Packet::recvCommon(NetBuf& reply, const std::string& decryptionKey) {
  checkFrame(reply);
  const uint8_t first = reply.getUint8At(4);
  if (reply.getUint8At(5) != 'S' || reply.getUint8At(6) != 'M' || reply.getUint8At(7) != 'B')
    VORN_THROW(vorn::SMBClientException, 2, "Bad SMB2 ProtocolId.");
  if (first == 0xFD) {
    decryptData(decryptionKey, reply);
    m_mesgIsEncrypted = true;
  } else {
    m_mesgIsEncrypted = false;
  }
  Smb2Packet::recvCommon(reply, decryptionKey);
}

void Smb3Packet::processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) {
  Smb2Packet::processSessionSetup(reply, securityBlob, sessionId);
  m_sessionFlags = reply.getUint16At(70);
  VORN_LOG(smb3Logger(), Logger::DEBUG, "sessionFlags: %x", m_sessionFlags);
}

void Smb3Packet::processTreeConnect(NetBuf& reply, uint32_t& treeId) {
  Smb2Packet::processTreeConnect(reply, treeId);
  m_shareFlags = reply.getUint32At(72) & 0xFFFF;
  VORN_LOG(smb3Logger(), Logger::DEBUG, "shareFlags: %x", m_shareFlags);
}

bool Smb3Packet::isSessionEncrypted() { return (m_sessionFlags & SMB3_SESSION_ENCRYPT_DATA) != 0; }

bool Smb3Packet::isShareEncrypted() { return (m_shareFlags & SMB3_SHARE_ENCRYPT_DATA) != 0; }

bool Smb3Packet::isDialectSupported(uint16_t dialect) { return dialect == 0x0300; }

// ---- Keys ----------------------------------------------------------------------

std::string Smb3Packet::smb3Kdf(const std::string& key, const std::string& label, const std::string& context) {
  std::string input;
  putBigEndian32(input, 1);  // counter
  input.append(label);
  input.push_back('\0');
  input.push_back('\0');
  input.append(context);
  input.push_back('\0');
  putBigEndian32(input, 128);  // output bits
  std::string digest;
  HmacSha256(key, input, digest);
  std::string derived = digest.substr(0, DERIVED_KEY_SIZE);
  wipeString(digest);
  return derived;
}

void Smb3Packet::deriveKeys(const std::string& sessionKey, std::string& signingKey, std::string& encryptionKey,
                            std::string& decryptionKey) {
  std::string key = sessionKey.substr(0, DERIVED_KEY_SIZE);
  key.resize(DERIVED_KEY_SIZE, '\0');
  try {
    signingKey = smb3Kdf(key, "SMB2AESCMAC", "SmbSign");
    encryptionKey = smb3Kdf(key, "SMB2AESCCM", "ServerIn ");
    decryptionKey = smb3Kdf(key, "SMB2AESCCM", "ServerOut");
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
}

// ---- Transform messages --------------------------------------------------------

void Smb3Packet::putTransformHeader(NetBuf& plain, NetBuf& out, const std::string& nonce) {
  const uint64_t sessionId = plain.getUint64At(44);
  out.setByteOrder(1);
  out.putUint32(0);  // NetBIOS session header, filled in by the framing
  const uint8_t marker[4] = {0xFD, 'S', 'M', 'B'};
  out.putBytes(marker, sizeof marker);
  out.fill(0, CCM_TAG_SIZE);  // Signature, written once the tag is known
  if (nonce.empty()) {
    std::string random = Random::instance()->Generate(CCM_NONCE_SIZE);
    out.putBytes(random.data(), random.size());
    wipeString(random);
    out.fill(0, NONCE_FIELD_SIZE - CCM_NONCE_SIZE);
  } else {
    const size_t n = nonce.size() < NONCE_FIELD_SIZE ? nonce.size() : NONCE_FIELD_SIZE;
    out.putBytes(nonce.data(), n);
    out.fill(0, NONCE_FIELD_SIZE - n);
  }
  out.putUint32(static_cast<uint32_t>(plain.getLength() - 4));  // OriginalMessageSize
  out.putUint16(0);                                              // Reserved
  out.putUint16(ENCRYPTION_AES128_CCM);
  out.putUint64(&sessionId);
}

void Smb3Packet::encryptData(const std::string& encryptionKey, NetBuf& msg, const std::string& nonce) {
  VORN_LOG(smb3Logger(), Logger::DEBUG, "encrypting the request");
  boost::shared_ptr<NetBuf> flat;
  NetBuf* plain = &msg;
  if (msg.getLinked()) {
    flat = msg.flatten();
    plain = flat.get();
  }
  NetBuf transform;
  putTransformHeader(*plain, transform, nonce);
  std::string message = bytesAt(*plain, 4, plain->getLength() - 4);
  const std::string aad = bytesAt(transform, AT_TRANSFORM_NONCE, AAD_SIZE);
  const std::string ccmNonce = bytesAt(transform, AT_TRANSFORM_NONCE, CCM_NONCE_SIZE);
  std::string sealed;
  try {
    KCrypt::aes128CcmEncrypt(message, sealed, encryptionKey, ccmNonce, CCM_TAG_SIZE, aad);
  } catch (...) {
    wipeString(message);
    throw;
  }
  wipeString(message);
  VORN_LOG(smb3Logger(), Logger::DEBUG, "successfully encrypted the request");
  const size_t cipherLength = sealed.size() - CCM_TAG_SIZE;
  transform.putBytesAt(sealed.data() + cipherLength, CCM_TAG_SIZE, AT_TRANSFORM_SIGNATURE);
  msg.reset();
  msg.putBytes(transform.getStart(), TRANSFORM_END);
  msg.putBytes(sealed.data(), cipherLength);
}

void Smb3Packet::decryptData(const std::string& decryptionKey, NetBuf& reply) {
  boost::shared_ptr<NetBuf> flat;
  NetBuf* sealed = &reply;
  if (reply.getLinked()) {
    flat = reply.flatten();
    sealed = flat.get();
  }
  sealed->setByteOrder(1);
  sealed->setCursor(AT_TRANSFORM_SIGNATURE);
  const std::string tag = sealed->getByteString(CCM_TAG_SIZE);
  const std::string nonceField = sealed->getByteString(NONCE_FIELD_SIZE);
  const uint32_t originalSize = sealed->getUint32();
  if (sealed->getLength() < TRANSFORM_END || originalSize != sealed->getLength() - TRANSFORM_END)
    VORN_THROW(vorn::SMBClientException, 5, "Bad SMB2 TRANSFORM_HEADER original msg size.");
  sealed->getUint16();  // Reserved
  if (sealed->getUint16() != ENCRYPTION_AES128_CCM) VORN_THROW(vorn::SMBClientException, 5, "Bad SMB2 enc type.");
  sealed->getUint64();  // SessionId
  const std::string aad = bytesAt(*sealed, AT_TRANSFORM_NONCE, AAD_SIZE);
  const std::string ccmNonce = nonceField.substr(0, CCM_NONCE_SIZE);
  // The message is opened where it lies (in the flattened copy when buffers
  // are linked to the reply) and moved down over the transform header: a
  // 64 KiB read reply is neither copied out nor back. A wrong tag leaves the
  // encrypted bytes cleared.
  uint8_t* base = sealed->getStart();
  const size_t opened = KCrypt::aes128CcmDecrypt(base + TRANSFORM_END, originalSize, tag.data(), base + TRANSFORM_END,
                                                 decryptionKey, ccmNonce, CCM_TAG_SIZE, aad);
  VORN_LOG(smb3Logger(), Logger::DEBUG, "successfully decrypted the response");
  std::memmove(base + 4, base + TRANSFORM_END, opened);
  if (flat) {
    reply.reset();
    reply.putBytes(base, 4 + opened);
    explicit_bzero(base, 4 + opened);
  }
  reply.setCursor(0);
  reply.setLength(4 + opened);
  reply.setByteOrder(0);
  reply.putUint32At(static_cast<uint32_t>(opened), 0);
  reply.setByteOrder(1);
}

}  // namespace vorn
