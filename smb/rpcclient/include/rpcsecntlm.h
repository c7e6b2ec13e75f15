// The NTLM security provider (auth type 10): authenticates a DCE/RPC
// connection with NTLMSSP, then signs and seals every request and checks and
// unseals every response with NTLM2 session security. Logs on
// "smb.rpc.rpcsec".
#ifndef SMB_RPCCLIENT_INCLUDE_RPCSECNTLM_H_
#define SMB_RPCCLIENT_INCLUDE_RPCSECNTLM_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/utils/include/ntlmssp.h"

namespace vorn {

class RpcSecNtlm : public RpcSec {
 public:
  // An empty user logs on as the machine account with the NT hash of the
  // system keytab (getHostPassword); otherwise ntHash is used as given. No
  // password is ever held. Throws what getHostPassword throws.
  RpcSecNtlm(const std::string& domain, const std::string& host, const std::string& user, const std::string& ntHash);
  ~RpcSecNtlm() override;

  // State 0: verifier head and NEGOTIATE (answers SEND_BIND). State 1: reads
  // the server's head and CHALLENGE, takes its level, writes head and
  // AUTHENTICATE (answers SEND_AUTH3). Later: "Unexpected bind request".
  int initBindContext(NetBuf& buffer) override;
  // Signs and seals a request PDU.
  void encode(NetBuf& pdu) override;
  // Checks and unseals a response PDU (any PDU once setSessionKeys ran).
  // Lengths and padding are checked before a byte of the PDU changes.
  void decode(NetBuf& pdu) override;
  uint32_t trailerHeaderSize() override { return RPCSEC_TRAILER_HEAD_SIZE; }
  uint32_t authTokenSize() override { return TOKEN_SIZE; }
  uint32_t pad(uint32_t n) override { return (n + 7u) & ~7u; }
  std::string name() override { return "NTLM"; }

  // Keys the provider from the challenges and target information alone,
  // without a bind exchange; decode then also treats requests.
  void setSessionKeys(const std::string& serverChallenge, const std::string& clientChallenge,
                      const std::string& targetInfo);

  const NtlmSSP& ntlm() const { return m_ntlm; }

  static const uint32_t TOKEN_SIZE = 16;

 private:
  void ntlmAuth1(NetBuf& buffer);
  void ntlmAuth2(NetBuf& buffer);
  void ntlmAuth3(NetBuf& buffer);
  void encodeNtlmV2(NetBuf& pdu);
  void decodeNtlmV2(NetBuf& pdu);
  // The 8 checksum bytes over the sequence number and n bytes at data.
  static std::string checksum(const HMacMD5& signing, uint32_t seq, const uint8_t* data, size_t n);

  NtlmSSP m_ntlm;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_RPCSECNTLM_H_
