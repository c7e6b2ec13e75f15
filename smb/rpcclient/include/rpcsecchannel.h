// The NETLOGON secure-channel (schannel) security provider, auth type 68:
// signs and, at privacy level, seals the NETLOGON calls of a session under
// the session key of the NETLOGON authenticate exchange, in the HMAC-MD5 and
// RC4 variant or, when the negotiate flags carry 0x01000000, the
// HMAC-SHA256 and AES-128-CFB8 variant. Also the AES-128-CFB8 helper of the
// NETLOGON credential computations.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCSECCHANNEL_H_
#define SMB_RPCCLIENT_INCLUDE_RPCSECCHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcsec.h"

namespace vorn {

// AES-128 in CFB mode with 8-bit feedback over length bytes in place, under
// the 16-byte key and the 16-byte iv (all zero when null). Throws the
// failures of vorn::KCrypt.
void aes128Cfb8(unsigned char* buffer, size_t length, const unsigned char* key, const unsigned char* iv, bool encrypt);

class RpcSecChannel : public RpcSec {
 public:
  // The level is 5 when "kelvard.netlogon.packet.security.level.schannel"
  // holds 5, else 6. host is kept upper case; the key is copied.
  RpcSecChannel(const std::string& domain, const std::string& host, const std::string& sessionKey,
                uint32_t negFlags);
  ~RpcSecChannel() override;

  // One BIND carrying the negotiate message, then done; the server's answer
  // is not examined.
  int initBindContext(NetBuf& buffer) override;
  // Request PDUs: pads, signs, seals at level 6, appends head and signature.
  void encode(NetBuf& pdu) override;
  // Response PDUs (any PDU when keys are given): unseals, checks head and
  // signature, strips the verifier. Counts one sequence number per PDU
  // once the verifier's size has been checked. Throws RPCException (1783):
  // "Bad Authentication Length: (0x%x)" for a signature below 32 bytes or
  // one that leaves no room for the header and head, then the head and
  // signature failures.
  void decode(NetBuf& pdu) override;
  uint32_t trailerHeaderSize() override { return RPCSEC_TRAILER_HEAD_SIZE; }
  uint32_t authTokenSize() override { return 16; }
  uint32_t pad(uint32_t n) override { return (n + 7u) & ~7u; }
  std::string name() override { return "NetLogon (aka SChannel)"; }

  // The 8-byte sequence number: counter big-endian, then 0x80000000
  // big-endian for a PDU the client sends, 0 for one it receives.
  static std::string makeSeqNumber(uint32_t counter, bool outgoing);
  // 32 (RC4 variant) or 56 (AES variant).
  size_t signatureSize() const { return m_aes ? 56 : 32; }
  bool isAes() const { return m_aes != 0; }
  uint32_t getSeqCounter() const { return m_seqCounter; }
  uint32_t getNegFlags() const { return m_negFlags; }

 private:
  // The RC4 variant's checksum (16 bytes): HMAC-MD5 of the MD5 digest of
  // four zero bytes, head, confounder (level 6) and data. head receives the
  // 8-byte signature head it covers.
  std::string genMD5Checksum(const std::string& confounder, const uint8_t* data, size_t length, std::string& head);
  // The AES variant's checksum (32 bytes): HMAC-SHA256 of head, confounder
  // (level 6) and data. head receives the 8-byte signature head.
  std::string genSHA256Checksum(const std::string& confounder, const uint8_t* data, size_t length,
                                std::string& head);
  // Head, plain sequence number, 8 checksum bytes, confounder, zero fill.
  std::string buildSignature(const std::string& seq, const std::string& confounder, const uint8_t* data,
                             size_t length);
  // Encrypts bytes 8 to 15 of the signature.
  void encodeSeqnum(std::string& signature);
  // The sealing key for the plain sequence number seq: at level 6 the session
  // key XORed with 0xF0 (AES variant) or HMAC-MD5 of seq under HMAC-MD5 of
  // four zero bytes under that key (RC4 variant); empty at level 5. The
  // caller wipes it.
  std::string getSealKey(const std::string& seq) const;
  // Level 6 only: the confounder and the data under the sealing key.
  void sealData(uint8_t* data, size_t length, uint8_t* confounder, const std::string& seq, bool encrypt);
  std::string makeConfounder() const;
  // The first bind leg: the verifier head and the negotiate message with
  // the domain and computer names; the cursor at the start, state 1.
  int auth1(NetBuf& buffer);

  std::string m_domain;
  std::string m_computer;  // upper case
  uint32_t m_negFlags;
  int m_aes;
  uint32_t m_seqCounter;  // one counter for both directions
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_RPCSECCHANNEL_H_
