#include "smb/client/include/smbserver.h"

#include <krb5/krb5.h>
#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "juvo/util/include/dnsutil.h"  // vorn::NetIFException
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/nbt.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smb2packet.h"
#include "smb/client/include/smb3packet.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smbserver");
  return l;
}

const uint16_t SMB_PORT = 445;
const uint16_t SMB1_NEGOTIATE = 0x72;
const int SMB_PENDING = 16;            // the SMB2 layer's code for an interim reply
const int SMB_SMB2_REPLY = 11;         // the SMB1 layer's code for an SMB2 reply
const int SMB_FIPS_NO_SIGNING = 17;
const int STATUS_CONNECTION_ABORTED = static_cast<int>(0xC0000241);

// Frees a block of getRemainingBuf after wiping it.
struct WipedBlock {
  WipedBlock(uint8_t* bytes, size_t length) : p(bytes), n(length) {}
  ~WipedBlock() {
    if (p) {
      std::memset(p, 0, n);
      std::free(p);
    }
  }
  WipedBlock(const WipedBlock&) = delete;
  WipedBlock& operator=(const WipedBlock&) = delete;
  uint8_t* p;
  size_t n;
};

// The bytes of a message from its cursor on, linked buffers included: the
// buffer's own storage when nothing is linked to it, else a flattened copy
// that is wiped and freed at the end of the scope.
class MessageBytes {
 public:
  explicit MessageBytes(const NetBuf& message)
      : m_length(message.remaining()), m_copy(message.getLinked() ? message.getRemainingBuf() : nullptr, m_length) {
    m_bytes = message.getLinked() ? m_copy.p : message.getStart() + message.getOffset();
  }
  MessageBytes(const MessageBytes&) = delete;
  MessageBytes& operator=(const MessageBytes&) = delete;
  const uint8_t* bytes() const { return m_bytes; }
  size_t length() const { return m_length; }

 private:
  const size_t m_length;
  WipedBlock m_copy;
  const uint8_t* m_bytes;
};

// Restores a receive time-out when the exchange ends, however it ends.
class RecvTimeoutGuard {
 public:
  explicit RecvTimeoutGuard(NetIF* netif) : m_netif(netif), m_seconds(netif->getRecvTimeout()) {}
  ~RecvTimeoutGuard() {
    // The interface may have been destroyed by an abort on the way out.
    if (m_netif) m_netif->setRecvTimeout(m_seconds);
  }
  RecvTimeoutGuard(const RecvTimeoutGuard&) = delete;
  RecvTimeoutGuard& operator=(const RecvTimeoutGuard&) = delete;
  uint32_t seconds() const { return m_seconds; }
  void forget() { m_netif = nullptr; }

 private:
  NetIF* m_netif;
  uint32_t m_seconds;
};

// DialectRevision of a NEGOTIATE reply: 4 bytes into the body behind the
// 64-byte SMB2 header and the frame header.
const uint32_t NEGOTIATE_DIALECT_AT = 4 + 64 + 4;
const uint16_t DIALECT_SMB2_002 = 0x0202;

}  // namespace

void SmbServer::fallBackToSmb2(NetBuf& reply) {
  if (reply.getLength() < NEGOTIATE_DIALECT_AT + 2 || reply.getUint16At(NEGOTIATE_DIALECT_AT) != DIALECT_SMB2_002)
    return;
  Smb3Packet* smb3 = dynamic_cast<Smb3Packet*>(m_packet.get());
  if (!smb3) return;
  m_packet.reset(new Smb2Packet(static_cast<const Smb2Packet&>(*smb3)));
  VORN_LOG(logger(), Logger::TRACE, "back to Smb2Packet...");
}

SmbServer::SmbServer()
    : m_sequence(0), m_messageCounter(0), m_signingRequired(false), m_state(SMBSRV_NOT_CONNECTED), m_gss(nullptr) {}

SmbServer::SmbServer(const SmbParams& params)
    : SmbObject(params),
      m_sequence(0),
      m_messageCounter(0),
      m_signingRequired(false),
      m_state(SMBSRV_NOT_CONNECTED),
      m_gss(nullptr) {}

SmbServer::~SmbServer() {
  try {
    disconnect();
  } catch (...) {
    // A destructor reports nothing; the socket is closed by the interface's
    // own destructor in any case.
  }
  m_packet.reset();
  wipeString(m_securityBlob);
}

std::string SmbServer::serverName() {
  try {
    return m_params.getServer();
  } catch (const Base_Exception&) {
    return m_params.server();
  }
}

void SmbServer::pktExchange(NetBuf& /*request*/, NetBuf& /*reply*/, bool /*fragment*/) {}

NetIF* SmbServer::getNetIF(bool reconnect) {
  if (m_state == SMBSRV_ABORTED)
    VORN_THROW(SMBClientException, STATUS_CONNECTION_ABORTED, "pktExchange: Connection to server %s aborted",
               serverName().c_str());
  if (!m_netIF) {
    std::unique_ptr<BSDSockets> netif(new BSDSockets());
    NetAddr address = netif->resolveName(m_params.getServer().c_str());
    address.setPort(SMB_PORT);
    netif->fsm(NetIF::FSM_EV_CONNECT, &address);
    m_netIF = std::move(netif);
    m_state = SMBSRV_TCP_CONNECTED;
    Lock lock(m_netIF->usersMutex());
    m_netIF->users().push_back(this);
  } else if (reconnect && m_state == SMBSRV_NOT_CONNECTED) {
    VORN_LOG(logger(), Logger::DEBUG, "Reconnecting to server %s.", serverName().c_str());
    m_netIF->fsm(NetIF::FSM_EV_CONNECT, nullptr);
    m_state = SMBSRV_TCP_CONNECTED;
  }
  return m_netIF.get();
}

void SmbServer::connect() {
  Lock lock(m_serverMutex);
  getNetIF(true);
  if (m_state <= SMBSRV_NEGOTIATING) {
    m_state = SMBSRV_NEGOTIATING;
    VORN_LOG(logger(), Logger::DEBUG, "SMB Connect to server %s", serverName().c_str());
    negotiate();
    m_state = SMBSRV_READY;
  }
}

void SmbServer::disconnect() {
  Lock lock(m_serverMutex);
  if (m_netIF) {
    VORN_LOG(logger(), Logger::DEBUG, "SMB disconnect from server %s", serverName().c_str());
    m_netIF.reset();
  }
  m_state = SMBSRV_NOT_CONNECTED;
  m_gss = nullptr;
}

void SmbServer::abortConnect() {
  VORN_LOG(logger(), Logger::DEBUG, "SMB abort connect with server %s", serverName().c_str());
  disconnect();
  m_state = SMBSRV_ABORTED;
  abortClients();
}

void SmbServer::send(NetBuf& request) { send(std::string(), request); }

void SmbServer::send(const std::string& encryptionKey, NetBuf& request) {
  NetIF* netif = getNetIF(true);
  VORN_LOG(logger(), Logger::TRACE, "Send %s", serverName().c_str());
  sendOn(netif, encryptionKey, request);
}

void SmbServer::sendOn(NetIF* netif, const std::string& encryptionKey, NetBuf& request) {
  if (!encryptionKey.empty()) m_packet->encryptData(encryptionKey, request, std::string());
  NBT(netif).send(request);
}

void SmbServer::pktExchange(const std::string& encryptionKey, const std::string& replyArgument, NetBuf& request,
                            NetBuf& reply, bool fragment) {
  VORN_LOG(logger(), Logger::TRACE, "PktExchange(fragment=%s)", fragment ? "true" : "false");
  NetIF* netif = getNetIF(true);
  RecvTimeoutGuard timeout(netif);
  try {
    for (int pass = 0;; ++pass) {
      reply.reset();
      if (pass == 0) sendOn(netif, encryptionKey, request);
      NBT(netif).recv(reply);
      try {
        recvCommon(reply, replyArgument);
        return;
      } catch (const SMBException& e) {
        if (e.rc() != SMB_PENDING) throw;
        // One interim reply is waited past; a second means the server
        // never settles within the time we grant it.
        if (pass > 0)
          VORN_THROW(SMBClientException, SMBC_TIMEOUT, "SMB server %s sent a second interim response",
                     serverName().c_str());
        const uint32_t longer = timeout.seconds() * 4;
        netif->setRecvTimeout(longer);
        VORN_LOG(logger(), Logger::DEBUG,
                 "SMB Server is processing our request, so wait for server to send SMB response again within "
                 "timeout %u ....",
                 longer);
      }
    }
  } catch (const NetIFException&) {
    VORN_LOG(logger(), Logger::WARN, "SMB abort exchange packets with server %s", serverName().c_str());
    timeout.forget();
    abortConnect();
    throw;
  }
}

void SmbServer::negotiate() {
  bool smb2 = false;
  int restarts = 0;
  for (;;) {
    NetBuf request, reply;
    try {
      if (smb2 || IsFipsModeEnabled()) {
        negotiate2(request);
        smb2 = true;
      } else {
        m_packet.reset(new Smb1Packet());
        m_packet->putHeader(request, SMB1_NEGOTIATE);
        request.putUint8(0);
        request.putSmbDialects();
      }
      m_messageCounter = 0;
      VORN_LOG(logger(), Logger::TRACE, "Send Negotiate message to server %s", serverName().c_str());
      pktExchange(std::string(), std::string(), request, reply, false);
      if (smb2) fallBackToSmb2(reply);
      m_packet->processNegotiate(reply, m_securityBlob);
      if (!m_packet->isSigningEnabled() && IsFipsModeEnabled()) {
        VORN_LOG(logger(), Logger::ERROR, "Server does not support signing, and signing is required when in FIPS Mode.");
        VORN_THROW(SMBClientException, SMB_FIPS_NO_SIGNING,
                   "Server does not support signing, and signing is required when in FIPS Mode.");
      }
      return;
    } catch (const SMBClientException& e) {
      if (e.rc() != SMB_SMB2_REPLY) throw;
      VORN_LOG(logger(), Logger::DEBUG, "Server response with SMB2 response, reprocess.");
      disconnect();
      m_state = SMBSRV_NEGOTIATING;
      if (++restarts >= 2) return;
      smb2 = true;
    } catch (const NetIFException& e) {
      VORN_LOG(logger(), Logger::ERROR, "SMB Negotiate: Unable to send/receive packet to/from the server (%s)",
               e.what());
      throw;
    }
  }
}

uint32_t SmbServer::getSequence(bool fragment) {
  Lock lock(m_serverMutex);
  const uint32_t sequence = m_sequence;
  if (!fragment) {
    m_messageCounter += 1;
    m_sequence += 2;
  }
  return sequence;
}

uint32_t SmbServer::getMessageCounter() {
  Lock lock(m_serverMutex);
  return m_messageCounter;
}

int SmbServer::getSmbVersion() { return m_packet ? m_packet->getSmbVersion() : 0; }

bool SmbServer::hasUnixExtensions() {
  return getSmbVersion() == 1 && (m_packet->m_capabilities & 0x00800000) != 0;
}

void SmbServer::startSigning(GSSKerberos* gss) {
  if (m_gss != nullptr) return;
  m_gss = gss;
  m_signingRequired = true;
}

void SmbServer::recvCommon(NetBuf& reply, const std::string& argument) { m_packet->recvCommon(reply, argument); }

void SmbServer::negotiate2(NetBuf& request) {
  VORN_LOG(logger(), Logger::TRACE, "Prepare SMB2 Negotiate message to send to server %s", serverName().c_str());
  m_packet.reset(new Smb3Packet());
  m_packet->putHeader(request, 0);
  request.putUint16(36);      // StructureSize
  request.putUint16(2);       // DialectCount
  request.putUint16(0x0003);  // SecurityMode: signing enabled and required
  request.putUint16(0);       // Reserved
  request.putUint32(0x40);    // Capabilities: encryption
  uuid_t guid;
  uuid_generate(guid);
  request.putBytes(guid, sizeof guid);  // ClientGuid
  const uint64_t startTime = 0;
  request.putUint64(&startTime);  // ClientStartTime
  request.putUint16(0x0202);
  request.putUint16(0x0300);
}

// ---- Signing ------------------------------------------------------------------

void SmbServer::signPacket(const std::string& signingKey, uint32_t sequence, NetBuf& scratch, NetBuf& request) {
  const uint32_t cursor = request.getOffset();
  const std::string command = m_packet->packetCommandName(request);
  if (isSigningActive()) {
    m_packet->prepareSignature(request, sequence);
    m_packet->setMessageId(request, getMessageCounter());
    // The signed flag is part of what the other side checks: set it (with a
    // blank signature) before computing, then restore the field.
    const uint8_t blank[16] = {0};
    m_packet->putSignature(request, blank);
    m_packet->prepareSignature(request, sequence);
    request.setCursor(4);
    const MessageBytes message(request);
    scratch.reset();
    generateSignature(signingKey, message.bytes(), message.length(), scratch, m_packet->getSigningAlgorithm());
    VORN_LOG(logger(), Logger::TRACE, "SMB client signs %s request", command.c_str());
    m_packet->putSignature(request, scratch.getStart());
  } else {
    m_packet->prepareSignature(request, 0);
    m_packet->setMessageId(request, getMessageCounter());
    VORN_LOG(logger(), Logger::TRACE, "SMB client DOSE NOT sign %s request", command.c_str());
  }
  request.setCursor(cursor);
}

void SmbServer::checkSignature(const std::string& signingKey, uint32_t sequence, NetBuf& reply) {
  VORN_LOG(logger(), Logger::TRACE, "SMB Check Signature (ssn=%d) m_gss=%p m_signingRequired=%d ",
           static_cast<int>(sequence), static_cast<void*>(m_gss), m_signingRequired ? 1 : 0);
  const std::string command = m_packet->packetCommandName(reply);
  if (m_packet->m_mesgIsEncrypted) {
    VORN_LOG(logger(), Logger::TRACE, "SMB client DOES NOT verify signature for %s response because it's encrypted",
             command.c_str());
    return;
  }
  if (!m_packet->m_mesgIsSigned) {
    // While signing is active an unsigned plain reply may have been
    // changed on the way: it is refused, not trusted.
    if (isSigningActive())
      VORN_THROW(SMBClientException, SMBC_NOT_SMB, "SMB Check Signature: %s response is not signed.",
                 command.c_str());
    VORN_LOG(logger(), Logger::TRACE,
             "SMB client DOES NOT verify signature for %s response because it's NOT signed", command.c_str());
    return;
  }
  if (!isSigningActive()) {
    VORN_LOG(logger(), Logger::TRACE,
             "SMB client DOES NOT verify signature for %s response because signing is not ready on client side",
             command.c_str());
    return;
  }
  const uint32_t cursor = reply.getOffset();
  const size_t width = getSmbVersion() == 1 ? 8 : 16;
  uint8_t received[16] = {0};
  m_packet->getSignature(reply, received, &sequence);
  m_packet->prepareSignature(reply, sequence);
  reply.setCursor(4);
  NetBuf computed;
  {
    const MessageBytes message(reply);
    generateSignature(signingKey, message.bytes(), message.length(), computed, m_packet->getSigningAlgorithm());
  }
  reply.setCursor(cursor);
  if (computed.getLength() < width || std::memcmp(computed.getStart(), received, width) != 0)
    VORN_THROW(SMBClientException, SMBC_NOT_SMB,
               "SMB Check Signature: Received Signature is different from computed signature.");
  VORN_LOG(logger(), Logger::TRACE, "SMB client successfully verified signature for %s response", command.c_str());
}

void SmbServer::generateSignature(const std::string& signingKey, const uint8_t* bytes, size_t length, NetBuf& output,
                                  const std::string& algorithm) {
  if (!bytes) length = 0;
  std::string digest;
  if (algorithm == "md5") {
    if (signingKey.empty())
      VORN_LOG(logger(), Logger::WARN, "generateSignature - Session key length < = 0 (length=%d)",
               static_cast<int>(signingKey.size()));
    std::string input = signingKey;
    input.append(reinterpret_cast<const char*>(bytes), length);
    KerberosContextHolder ctx = m_kctx.clone();
    krb5_data data;
    data.magic = KV5M_DATA;
    data.length = static_cast<unsigned int>(input.size());
    data.data = &input[0];
    krb5_checksum sum;
    std::memset(&sum, 0, sizeof sum);
    const krb5_error_code rc = krb5_c_make_checksum(ctx.context, CKSUMTYPE_RSA_MD5, nullptr, 0, &data, &sum);
    wipeString(input);
    if (rc != 0)
      VORN_THROW(KerberosException, rc, "generateSignature - Unable to make checksum (err=%d)", static_cast<int>(rc));
    digest.assign(reinterpret_cast<const char*>(sum.contents), sum.length);
    krb5_free_checksum_contents(ctx.context, &sum);
  } else if (algorithm == "hmac-sha256") {
    std::string key = signingKey;
    key.resize(16, '\0');
    const std::string message(reinterpret_cast<const char*>(bytes), length);
    HmacSha256(key, message, digest);
    wipeString(key);
  } else if (algorithm == "aes-128-cmac") {
    // Straight over the caller's bytes: a reply of a full read is 64 KiB.
    KCrypt::aes128CmacSign(bytes, length, digest, signingKey);
  } else {
    return;
  }
  output.putBytes(digest.data(), digest.size());
  wipeString(digest);
}

}  // namespace vorn
