// The SMB 3.0 packet layer (dialect 0x0300): the SMB2 messages of the base
// layer plus the SMB 3.0 security, that is the signing, encryption and
// decryption keys derived from the session key, AES-128-CMAC signing, the
// transform message that carries an encrypted request or reply, and the
// session and share flags that ask for encryption.
#ifndef SMB_CLIENT_INCLUDE_SMB3PACKET_H_
#define SMB_CLIENT_INCLUDE_SMB3PACKET_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "smb/client/include/smb2packet.h"

namespace vorn {

// Length of the transform header in front of an encrypted message (the
// NetBIOS placeholder not counted).
const uint32_t SMB2_TRANSFORM_HEADER_SIZE = 52;

class Smb3Packet : public Smb2Packet {
 public:
  // The session and share flags start at 0.
  Smb3Packet();
  ~Smb3Packet() override;

  // 65536 each, whatever the server announced.
  uint32_t getMaxReadSize() override;
  uint32_t getMaxWriteSize() override;
  uint32_t getMaxTransactSize() override;
  std::string getSigningAlgorithm() override;
  // A transform reply (0xFD) is decrypted with the key first; a plain SMB2
  // reply passes as it is. Then the SMB2 checks.
  void recvCommon(NetBuf& reply, const std::string& decryptionKey) override;
  // Also keeps the reply's SessionFlags.
  void processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) override;
  // Also keeps the low 16 bits of the reply's ShareFlags.
  void processTreeConnect(NetBuf& reply, uint32_t& treeId) override;
  bool isSessionEncrypted() override;
  bool isShareEncrypted() override;
  // The three 16-byte keys from the session key, cut or zero-padded to 16
  // bytes first.
  void deriveKeys(const std::string& sessionKey, std::string& signingKey, std::string& encryptionKey,
                  std::string& decryptionKey) override;
  // Replaces the request by its transform message (52 bytes longer; linked
  // buffers are folded in). An empty nonce draws 11 random bytes. A cipher
  // failure passes through and leaves the request as it was.
  void encryptData(const std::string& encryptionKey, NetBuf& msg, const std::string& nonce) override;
  // Replaces a transform reply by the plain reply with its NetBIOS header,
  // cursor at 0. A size or algorithm field that does not fit throws
  // SMBClientException rc 5 before any decryption; a failed tag check throws
  // the cipher's exception.
  void decryptData(const std::string& decryptionKey, NetBuf& reply) override;
  bool isDialectSupported(uint16_t dialect) override;

  // The SMB 3.0 key derivation: the first 16 bytes of HMAC-SHA256 under key
  // of counter 1, label and its NUL, a zero byte, context and its NUL, and
  // the output length 128 (counter and length big-endian). label and
  // context are given without their NULs.
  static std::string smb3Kdf(const std::string& key, const std::string& label, const std::string& context);
  // A new buffer holding the NetBIOS placeholder and the transform header of
  // the plain message: zero signature, the nonce (given, or 11 random bytes
  // and 5 zeros when empty), the message's length and SessionId.
  void putTransformHeader(NetBuf& plain, NetBuf& out, const std::string& nonce);

  uint16_t m_sessionFlags;
  uint32_t m_shareFlags;
};

typedef boost::shared_ptr<Smb3Packet> Smb3PacketPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMB3PACKET_H_
