// The root of every SMB object chain: one TCP connection to one server on
// port 445, the dialect negotiated on it and the packet layer that goes with
// it, the signing counters, message signing and checking, and the single
// place where a request goes out and its reply comes back.
#ifndef SMB_CLIENT_INCLUDE_SMBSERVER_H_
#define SMB_CLIENT_INCLUDE_SMBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/thread_annotations.h"
#include "smb/client/include/smbobject.h"
#include "smb/client/include/smbpacket.h"
#include "smb/utils/include/bsdsockets.h"

namespace vorn {

class GSSKerberos;

// Connection states.
enum SmbServerState : uint16_t {
  SMBSRV_NOT_CONNECTED = 0,
  SMBSRV_TCP_CONNECTED = 1,
  SMBSRV_NEGOTIATING = 2,
  SMBSRV_READY = 3,
  SMBSRV_ABORTED = 4,  // final for the object
};

// One connection carries one exchange at a time: its sessions must not run
// two exchanges (or an exchange and a send) on it concurrently. The server
// mutex guards connect, disconnect and the two counters only.
class SmbServer : public SmbObject {
 public:
  SmbServer();
  explicit SmbServer(const SmbParams& params);
  // Disconnects and wipes the security blob.
  ~SmbServer() override;

  // Does nothing: the server's exchange is the five-argument one below.
  void pktExchange(NetBuf& request, NetBuf& reply, bool fragment) override;
  // Sends without reading a reply.
  void send(NetBuf& request) override;
  // The same, the request first encrypted when encryptionKey is not empty.
  void send(const std::string& encryptionKey, NetBuf& request);
  // Connects and negotiates under the server mutex; nothing in state 3.
  void connect() override;
  // Closes the connection; state 0, signing context forgotten.
  void disconnect() override;
  // Closes the connection for good (state 4) and aborts the chain above.
  void abortConnect() override;
  // One request and its reply. A non-empty encryptionKey encrypts the
  // request; replyArgument goes unchanged to the packet layer's recvCommon.
  // One interim (pending) reply is waited past with four times the receive
  // time-out; a second throws SMBClientException 7. The receive time-out is
  // restored on every path. A NetIFException aborts the connection and is
  // rethrown.
  virtual void pktExchange(const std::string& encryptionKey, const std::string& replyArgument, NetBuf& request,
                           NetBuf& reply, bool fragment);

  // The interface, made and connected on first use; with reconnect, a
  // disconnected one is connected again. State 4: SMBClientException
  // 0xC0000241 "pktExchange: Connection to server %s aborted".
  NetIF* getNetIF(bool reconnect);
  // The SMB1 sequence number; unless fragment, the message counter then
  // advances by 1 and the sequence number by 2.
  uint32_t getSequence(bool fragment);
  // 0 before negotiation, else the packet layer's version.
  int getSmbVersion();
  bool hasUnixExtensions();
  // Signing starts with the first context given; later calls do nothing.
  void startSigning(GSSKerberos* gss);
  void recvCommon(NetBuf& reply, const std::string& argument);

  // Stamps the message id and signature field of a request and signs it
  // while signing is active; the request's cursor is kept.
  void signPacket(const std::string& signingKey, uint32_t sequence, NetBuf& scratch, NetBuf& request);
  // Verifies a signed, unencrypted reply while signing is active: a
  // mismatch throws SMBClientException 2 "SMB Check Signature: Received
  // Signature is different from computed signature.", a reply neither
  // signed nor encrypted throws SMBClientException 2 "SMB Check Signature:
  // %s response is not signed.". The reply's cursor is kept.
  void checkSignature(const std::string& signingKey, uint32_t sequence, NetBuf& reply);
  // Appends the raw signature of length bytes under the algorithm ("md5",
  // "hmac-sha256", "aes-128-cmac"; any other appends nothing).
  void generateSignature(const std::string& signingKey, const uint8_t* bytes, size_t length, NetBuf& output,
                         const std::string& algorithm);

  // The negotiated packet layer; empty before negotiation.
  SmbPacketPtr getPacket() { return m_packet; }
  // The security blob of the server's NEGOTIATE reply.
  const std::string& getSecurityBlob() const { return m_securityBlob; }
  uint16_t getState() const { return m_state; }
  uint32_t getMessageCounter();
  bool isSigningActive() const { return m_gss != nullptr && m_signingRequired; }

 private:
  void negotiate() REQUIRES(m_serverMutex);
  // Encrypts the request when a key is given, then frames and sends it.
  void sendOn(NetIF* netif, const std::string& encryptionKey, NetBuf& request);
  // Writes the SMB2 NEGOTIATE offering 0x0202 and 0x0300 through a new
  // SMB 3.0 packet layer.
  void negotiate2(NetBuf& request);
  // An SMB 3.0 layer whose server chose 0x0202 becomes an SMB2 layer.
  void fallBackToSmb2(NetBuf& reply);
  // The server name for messages.
  std::string serverName();

 protected:

  KerberosContext m_kctx;  // for the MD5 checksum, cloned per computation
  Mutex m_serverMutex;     // recursive
  std::string m_securityBlob;
  uint32_t m_sequence GUARDED_BY(m_serverMutex);
  uint32_t m_messageCounter GUARDED_BY(m_serverMutex);
  bool m_signingRequired;
  uint16_t m_state;
  std::unique_ptr<BSDSockets> m_netIF;
  GSSKerberos* m_gss;  // the signing session's context, not owned
  SmbPacketPtr m_packet;
};

typedef boost::shared_ptr<SmbServer> SmbServerPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBSERVER_H_
