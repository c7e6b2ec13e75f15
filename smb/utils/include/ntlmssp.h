// The NTLM security support provider: one NtlmSSP object carries one NTLM
// exchange. As a client it writes the NEGOTIATE message, reads the CHALLENGE,
// computes the NTLMv2 (or NTLMv1) responses and writes the AUTHENTICATE
// message; afterwards it holds the session keys, the signing objects and the
// RC4 sealing streams of NTLM session security. It also reads and writes the
// server-side messages, but never verifies a response. Logs on
// "smb.util.ntlmssp".
#ifndef SMB_UTILS_INCLUDE_NTLMSSP_H_
#define SMB_UTILS_INCLUDE_NTLMSSP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

// Failures of the NTLM messages and of sealing; code NTLM_STATUS_FAILURE.
VORN_DECLARE_EXCEPTION(NTLMException);

}  // namespace vorn

// The code of every vorn::NTLMException (STATUS_INVALID_PARAMETER).
const int NTLM_STATUS_FAILURE = static_cast<int>(0xC00000EFu);

// Negotiate flags.
enum : uint32_t {
  NTLMSSP_NEGOTIATE_UNICODE = 0x00000001,
  NTLMSSP_NEGOTIATE_OEM = 0x00000002,
  NTLMSSP_REQUEST_TARGET = 0x00000004,
  NTLMSSP_NEGOTIATE_SIGN = 0x00000010,
  NTLMSSP_NEGOTIATE_SEAL = 0x00000020,
  NTLMSSP_NEGOTIATE_LM_KEY = 0x00000080,
  NTLMSSP_NEGOTIATE_NTLM = 0x00000200,
  NTLMSSP_NEGOTIATE_OEM_DOMAIN_SUPPLIED = 0x00001000,
  NTLMSSP_NEGOTIATE_OEM_WORKSTATION_SUPPLIED = 0x00002000,
  NTLMSSP_NEGOTIATE_ALWAYS_SIGN = 0x00008000,
  NTLMSSP_TARGET_TYPE_DOMAIN = 0x00010000,
  NTLMSSP_TARGET_TYPE_SERVER = 0x00020000,
  NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000,
  NTLMSSP_NEGOTIATE_TARGET_INFO = 0x00800000,
  NTLMSSP_NEGOTIATE_128 = 0x20000000,
  NTLMSSP_NEGOTIATE_KEY_EXCH = 0x40000000,
  NTLMSSP_NEGOTIATE_56 = 0x80000000,
  // What a default object offers, and what the DCE/RPC provider offers.
  NTLMSSP_DEFAULT_FLAGS = 0xE008B297,
  NTLMSSP_RPC_FLAGS = 0x60080235,
};

// NTLMSSP message types.
enum : uint32_t {
  NTLMSSP_NEGOTIATE = 1,
  NTLMSSP_CHALLENGE = 2,
  NTLMSSP_AUTHENTICATE = 3,
};

class NtlmSSP {
 public:
  // Empty names and password, flags NTLMSSP_DEFAULT_FLAGS, version 2, no LM
  // response.
  NtlmSSP();
  NtlmSSP(const std::string& domain, const std::string& workstation, const std::string& user,
          const vorn::MlockString& password, uint32_t negotiateFlags, int version, bool lmResponse);
  // Wipes every secret.
  ~NtlmSSP();
  NtlmSSP(const NtlmSSP&) = delete;
  NtlmSSP& operator=(const NtlmSSP&) = delete;

  // (Re)initialises the exchange: clears test and NETLOGON mode and the
  // server flags, stores the upper-cased domain, the names, the password
  // (and its NT hash when it is not empty; else the NT hash stays), the
  // flags, version 2 (NTLMv2) or any other (NTLMv1), and fresh keyless
  // signing and sealing objects. Challenges, target info, responses and
  // keys keep their values until a later step overwrites them.
  void init(const std::string& domain, const std::string& workstation, const std::string& user,
            const vorn::MlockString& password, uint32_t negotiateFlags, int version, bool lmResponse);

  // ---- Client messages ----------------------------------------------------
  // The NetBuf forms read or write at the buffer's cursor (the message starts
  // there); the string forms read a copy with a NUL after it, or return the
  // whole message.

  // The NEGOTIATE message.
  void genNegotiate(vorn::NetBuf& out);
  void genNegotiate(std::string& out);
  // Reads the CHALLENGE: server flags and challenge; the target info only
  // when the server flags include extended session security. Throws
  // vorn::NTLMException for a bad signature or type, vorn::NetBufException
  // for a message cut short or a field outside it.
  void setMsgType2(vorn::NetBuf& in);
  void setMsgType2(const std::string& in);
  // Computes the responses (and with NTLMv2 the session keys) and writes the
  // AUTHENTICATE message.
  void ntlmAuth3(vorn::NetBuf& out);
  void ntlmAuth3(std::string& out);
  // setMsgType2 of challenge, then the AUTHENTICATE message.
  std::string authenticate(const std::string& challenge);

  // ---- Server-side messages -----------------------------------------------

  // Reads a NEGOTIATE: its flags, domain and workstation as received.
  void setMsgType1(vorn::NetBuf& in);
  void setMsgType1(const std::string& in);
  // A CHALLENGE with a fresh server challenge and the target info of the
  // five names; flags challengeFlags(negotiate flags).
  std::string genChallenge(const std::string& nbDomain, const std::string& nbComputer, const std::string& dnsDomain,
                           const std::string& dnsComputer, const std::string& dnsTree);
  // The AV pairs of the names (NetBIOS ones upper-cased, DNS ones
  // lower-cased, UTF-16LE) and the terminating pair.
  std::string buildTargetInfo(const std::string& nbDomain, const std::string& nbComputer, const std::string& dnsDomain,
                              const std::string& dnsComputer, const std::string& dnsTree);
  // Reads an AUTHENTICATE: both responses, domain, user and workstation as
  // the bytes received (UTF-16 stays UTF-16). Nothing is verified.
  void setMsgType3(vorn::NetBuf& in);
  void setMsgType3(const std::string& in);
  // Reads a CHALLENGE as the server that wrote it holds it: the target name
  // as the domain, the flags as the negotiate flags, the challenge, and
  // always the target info.
  void loadChallenge(vorn::NetBuf& in);
  // 0 gives NTLMSSP_DEFAULT_FLAGS; other flags lose NEGOTIATE_OEM and gain
  // NEGOTIATE_UNICODE, TARGET_TYPE_DOMAIN and NEGOTIATE_TARGET_INFO.
  static uint32_t challengeFlags(uint32_t clientFlags);

  // ---- Responses ----------------------------------------------------------

  // NTLMv2: client challenge, response key, NT response (and the session
  // keys), LMv2 response; otherwise the NTLMv1 NT and LM responses.
  void genResponses();
  // 8 fresh bytes (the test constant's in test mode).
  void genClientChallenge();
  // Keys the response key object with NTOWFv2 of NT hash, user and domain.
  void setResponseKey();
  // The NTLMv2 NT response over the target info; outside NETLOGON mode also
  // the session base key, a new exported session key and the keyed signing
  // and sealing objects.
  void genNtlmV2ResponseAndSessKey();
  // HMAC of server and client challenge, then the client challenge; only
  // when the LM response is wanted.
  void genLmV2Response();
  // DESL of the (extended) challenge under the NT hash.
  void genNtlmV1Response();
  // With extended session security the client challenge and 16 zero bytes;
  // else, when wanted, DESL of the server challenge under the LM hash (a
  // password of more than 14 bytes, which has none, sends the NT response
  // again).
  void genLmV1Response();

  // ---- Keys, signing and sealing ------------------------------------------

  // RC4 in place of the n bytes at the cursor with the client (seal) or
  // server (unseal) stream, which continues from call to call; the cursor
  // moves past them. Throws vorn::NetBufException when they pass the
  // buffer's length, and vorn::NTLMException "NtlmSSP::seal - no sealing
  // key" (or unseal's) when no NTLMv2 exchange keyed the streams; then the
  // buffer is untouched.
  void seal(vorn::NetBuf& buffer, size_t n);
  void unseal(vorn::NetBuf& buffer, size_t n);
  // MD5 of the exported session key and the magic text with its 0 byte.
  vorn::MlockString deriveKey(const char* magic) const;
  // Test hook: the NTLMv2 computation in test mode (fixed time stamp, server
  // challenge, exported key; both directions keyed alike) over the given
  // client challenge and target info, storing the four derived keys.
  void genSessionKeys(const std::string& serverChallenge, const std::string& clientChallenge,
                      const std::string& targetInfo);

  // ---- State read and set by the owner ------------------------------------

  // The owner that has the account's NT hash (not its password) stores it
  // after init.
  void setNtHash(const vorn::MlockString& ntHash);
  // Responses for a NETLOGON pass-through logon: no session key is derived.
  void setNetlogonMode(bool on) { m_netlogonMode = on; }

  bool testMode() const { return m_testMode; }
  bool netlogonMode() const { return m_netlogonMode; }
  int version() const { return m_version; }
  uint32_t negotiateFlags() const { return m_negotiateFlags; }
  uint32_t serverFlags() const { return m_serverFlags; }
  const std::string& domain() const { return m_domain; }
  const std::string& workstation() const { return m_workstation; }
  const std::string& user() const { return m_user; }
  const vorn::MlockString& ntHash() const { return m_ntHash; }
  const std::string& targetInfo() const { return m_targetInfo; }
  const std::string& clientChallenge() const { return m_clientChallenge; }
  const std::string& serverChallenge() const { return m_serverChallenge; }
  const vorn::MlockString& lmResponse() const { return m_lmResponse; }
  const vorn::MlockString& ntResponse() const { return m_ntResponse; }
  const vorn::MlockString& exportedSessionKey() const { return m_exportedSessionKey; }
  const vorn::MlockString& sessionBaseKey() const { return m_sessionBaseKey; }
  // The keys stored by genSessionKeys.
  const vorn::MlockString& clientSigningKey() const { return m_clientSigningKey; }
  const vorn::MlockString& serverSigningKey() const { return m_serverSigningKey; }
  const vorn::MlockString& clientSealingKey() const { return m_clientSealingKey; }
  const vorn::MlockString& serverSealingKey() const { return m_serverSealingKey; }
  // The owner's signatures: HMAC-MD5 of the sequence number and message.
  const vorn::HMacMD5& clientSigning() const { return *m_clientSigning; }
  const vorn::HMacMD5& serverSigning() const { return *m_serverSigning; }

 private:
  // A new exported session key, and the keys derived from it into the
  // signing and sealing objects.
  void deriveSessionKeys();
  // RC4 of the n bytes at the cursor with stream; text names the operation.
  void crypt(vorn::Arc4& stream, vorn::NetBuf& buffer, size_t n, const char* text);

  bool m_testMode;
  bool m_netlogonMode;
  int m_version;
  bool m_lmResponseWanted;
  uint32_t m_negotiateFlags;
  uint32_t m_serverFlags;
  std::string m_domain;
  std::string m_workstation;
  std::string m_user;
  vorn::MlockString m_password;
  vorn::MlockString m_ntHash;
  std::string m_targetInfo;
  std::string m_clientChallenge;  // 8 bytes
  std::string m_serverChallenge;  // 8 bytes
  vorn::MlockString m_lmResponse;
  vorn::MlockString m_ntResponse;
  vorn::MlockString m_exportedSessionKey;
  vorn::MlockString m_sessionBaseKey;
  vorn::MlockString m_clientSigningKey;
  vorn::MlockString m_serverSigningKey;
  vorn::MlockString m_clientSealingKey;
  vorn::MlockString m_serverSealingKey;
  std::shared_ptr<vorn::HMacMD5> m_responseKey;
  std::shared_ptr<vorn::HMacMD5> m_clientSigning;
  std::shared_ptr<vorn::HMacMD5> m_serverSigning;
  std::shared_ptr<vorn::Arc4> m_clientSealing;
  std::shared_ptr<vorn::Arc4> m_serverSealing;
  bool m_sealingKeyed;  // the two streams have keys
};

// Reads the 8-byte signature "NTLMSSP\0" and the 32-bit message type at the
// cursor. Throws vorn::NTLMException "chkSigAndMsgType: Missing signature"
// or "chkSigAndMsgType: Bad message type %d - expected %d".
void chkSigAndMsgType(vorn::NetBuf& in, uint32_t expected);

// n random bytes (n at most 16), or in test mode the first n bytes of the
// test constant (sixteen 0x55 bytes).
vorn::MlockString ntlmRandom(int n, bool testMode);

#endif  // SMB_UTILS_INCLUDE_NTLMSSP_H_
