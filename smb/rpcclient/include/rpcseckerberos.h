// The Kerberos security provider of DCE/RPC connections, auth type 16, or 9
// when the same exchange is wrapped in SPNEGO tokens: authenticates with
// GSS-API in DCE style, then protects requests and responses with GSS MICs
// (level 5) or GSS wrapping (level 6).
#ifndef SMB_RPCCLIENT_INCLUDE_RPCSECKERBEROS_H_
#define SMB_RPCCLIENT_INCLUDE_RPCSECKERBEROS_H_

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/utils/include/gsskerberos.h"

namespace vorn {

class RpcSecKerberos : public RpcSec {
 public:
  // A context for targetName with initiator credentials from ccacheName.
  // The level is 5 when "rpcsec.security.level" (replaced by the same key
  // followed by ".kerberos" when that is set) holds 5, else 6. A non-null
  // dcLocator installs the DC locator for finding KDCs; each callback is
  // handed to the context only when given. Credential failures pass.
  RpcSecKerberos(const std::string& targetName, const std::string& ccacheName, const void* dcLocator = nullptr,
                 krb5_gic_callback_fn prompter = nullptr,
                 const boost::shared_ptr<void>& prompterData = boost::shared_ptr<void>(),
                 krb5_gic_data_copy_fn prompterCopy = nullptr, krb5_gic_data_free_fn prompterFree = nullptr);
  // As above with the level given (5, else 6) instead of the configuration.
  RpcSecKerberos(const std::string& targetName, const std::string& ccacheName, int level, const void* dcLocator);
  ~RpcSecKerberos() override;

  // Before the first leg only: SPNEGO mode (type 9) or raw Kerberos (16).
  void useSpnego(bool spnego);

  // State 0: the first context token in a BIND; state 1: the server's
  // verifier checked, its token to the context, an ALTER_CONTEXT while the
  // context produces tokens. In SPNEGO mode state 1 then checks the
  // acceptor's mechListMIC over the offered list and sends the client's own
  // in one more ALTER_CONTEXT, until the acceptor completes. Throws
  // RPCException "Invalid authentication token received." (0x80090308) for
  // an answer shorter than the head.
  int initBindContext(NetBuf& buffer) override;
  void encode(NetBuf& pdu) override;
  // Response PDUs. Throws RPCException (1783) "Bad Authentication Length:
  // (0x%x)" when the token leaves no room for the header and the head,
  // before any GSS call, then the head failures.
  void decode(NetBuf& pdu) override;
  uint32_t trailerHeaderSize() override { return RPCSEC_TRAILER_HEAD_SIZE; }
  uint32_t authTokenSize() override { return 0; }
  uint32_t pad(uint32_t n) override { return n; }
  std::string name() override { return m_type == RPC_C_AUTHN_GSS_NEGOTIATE ? "SPNEGO" : "Kerberos"; }

  // "rpcsec.security.level.kerberos", made once per process.
  static const std::string& getRpcSecLevelPropName();
  // The GSS request flags for a level: 0x1030 (6), 0x1020 (5), else 0x1000.
  static int gssFlagsForLevel(int level);

 private:
  void setup(int level, const std::string& ccacheName, const void* dcLocator, krb5_gic_callback_fn prompter,
             const boost::shared_ptr<void>& prompterData, krb5_gic_data_copy_fn prompterCopy,
             krb5_gic_data_free_fn prompterFree);
  // Checks the verifier head at the cursor and takes its level; the cursor
  // is left after it.
  void processAuthHeader(NetBuf& buffer);
  // Wraps the token in SPNEGO (NegTokenInit on the first leg, else
  // NegTokenResp) in SPNEGO mode.
  void wrapSpnego(std::string& token, bool first);
  // One SPNEGO answer of state 1: the code for initBindContext, the next
  // token (already wrapped) in token.
  int spnegoLeg(const unsigned char* input, int inputLength, int gssFlag, std::string& token);
  void encryptData(NetBuf& pdu, uint32_t regionStart, size_t regionLength, NetBuf& token);

  GSSKerberos m_gss;
  std::vector<unsigned char> m_mechTypes;  // the DER list the NegTokenInit offered
  bool m_micSent = false;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_RPCSECKERBEROS_H_
