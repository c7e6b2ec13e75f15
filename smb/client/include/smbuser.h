// The session node of the SMB object chain: Kerberos logon through SPNEGO
// (SESSION_SETUP), the session id and keys, the encryption requirement,
// logoff, and the road of every request of the trees beneath it to the
// server connection (session id stamped, signed, encrypted when the session
// requires it, the reply's signature checked).
#ifndef SMB_CLIENT_INCLUDE_SMBUSER_H_
#define SMB_CLIENT_INCLUDE_SMBUSER_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/netbuf.h"
#include "smb/client/include/smbobject.h"
#include "smb/client/include/smbserver.h"
#include "smb/utils/include/gsskerberos.h"

namespace vorn {

// Session states: values up to 1 count as not connected.
enum SmbUserState : int32_t {
  SMBUSER_NONE = 0,
  SMBUSER_SERVER_UP = 2,     // the connection is up, no session
  SMBUSER_ESTABLISHED = 3,
};

// No lock of its own: callers serialise the use of one session. The keys
// are wiped before they are released.
class SmbUser : public SmbObject {
 public:
  SmbUser();
  explicit SmbUser(const SmbParams& params);
  // Logs a live session off (failures only logged) and wipes the keys.
  ~SmbUser() override;

  // The connection, made, registered with and connected on first use; with
  // connect, a connection of a session in state 1 or less is connected
  // again (state 2).
  SmbServerPtr getServer(bool connect);

  // One signed exchange whose reply signature is checked.
  void pktExchange(NetBuf& request, NetBuf& reply, bool fragment) override;
  // One signed (and, when the session requires it, encrypted) exchange
  // without the reply signature check.
  void pktExchangeNoSignatureCheck(NetBuf& request, NetBuf& reply, bool fragment);
  // One signed request for which no reply is read; encrypted like the
  // exchanges when the session requires it.
  void send(NetBuf& request) override;
  // Connection, then the session setup unless established.
  void connect() override;
  // Logoff; failures are logged and leave the session gone (state 0).
  void disconnect() override;
  // Drops the session without a word to the server; aborts the trees.
  void abortConnect() override;

  // The Kerberos session setup. No security blob from the server:
  // SMBClientException 4 "sessSetupAndX - Missing Security Blob".
  void sessSetupAndX();
  // LOGOFF of an established session; nothing without a session id.
  void logoffAndX();

  // The two SESSION_SETUP legs of an NTLMSSP logon; each returns 0 or the
  // rc of the server's failure.
  uint32_t ntlmNegotiate(const std::string& negotiateMessage, std::string& challenge);
  uint32_t ntlmAuthenticate(const std::string& authenticateMessage);

  int32_t getState() const { return m_state; }
  uint64_t getSessionId() const { return m_sessionId; }
  bool isEncrypted() const { return m_encrypt; }
  // Set by a tree connection whose share demands encryption.
  void setEncrypt(bool encrypt) { m_encrypt = m_encrypt || encrypt; }

 private:
  void clear();
  // Session id stamped and signed; returns the sequence number used.
  uint32_t prepareRequest(NetBuf& request, bool fragment, SmbServer& server);
  // The key the request goes out under (a copy, empty for none), with its
  // trace line.
  std::string requestKey(NetBuf& request, SmbServer& server);

  SmbServerPtr m_server;
  GSSKerberos m_gssContext;
  int32_t m_state;
  uint64_t m_sessionId;
  bool m_encrypt;
  std::string m_signingKey;
  std::string m_encryptionKey;
  std::string m_decryptionKey;
};

typedef boost::shared_ptr<SmbUser> SmbUserPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBUSER_H_
