#include "smb/client/include/smbuser.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/spnego.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/context_ext.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smbuser");
  return l;
}

const int STATUS_MORE_PROCESSING_REQUIRED = static_cast<int>(0xC0000016);
// What an SMB1 SESSION_SETUP adds around its blob: the native OS "Unix",
// the LAN manager "ZAV SMB Client" and the empty primary domain, each
// UTF-16 with its terminator, and the padding.
const uint64_t SMB1_SESSION_OVERHEAD = 2 * (4 + 14 + 0) + 7;
const uint64_t SESSION_SETUP_HEADROOM = 184;

void wipeVector(std::vector<unsigned char>& v) {
  std::fill(v.begin(), v.end(), 0);
  v.clear();
}

}  // namespace

SmbUser::SmbUser() { clear(); }

SmbUser::SmbUser(const SmbParams& params) : SmbObject(params) { clear(); }

SmbUser::~SmbUser() {
  try {
    disconnect();
  } catch (...) {
    // disconnect only logs; nothing may leave a destructor.
  }
  wipeString(m_signingKey);
  wipeString(m_encryptionKey);
  wipeString(m_decryptionKey);
  // The connection keeps plain pointers to its sessions; it may outlive
  // this one.
  if (m_server) m_server->removeClient(this);
}

void SmbUser::clear() {
  m_sessionId = 0;
  m_state = SMBUSER_NONE;
  m_encrypt = false;
}

SmbServerPtr SmbUser::getServer(bool connect) {
  if (!m_server) {
    m_server.reset(new SmbServer(m_params));
    m_server->addClient(this);
    m_server->connect();
    m_state = SMBUSER_SERVER_UP;
  } else if (connect && m_state <= 1) {
    m_server->connect();
    m_state = SMBUSER_SERVER_UP;
  }
  return m_server;
}

void SmbUser::connect() {
  SmbServerPtr server = getServer(true);
  server->connect();
  if (m_state <= SMBUSER_SERVER_UP) {
    sessSetupAndX();
    m_state = SMBUSER_ESTABLISHED;
  }
}

uint32_t SmbUser::prepareRequest(NetBuf& request, bool fragment, SmbServer& server) {
  const uint32_t sequence = server.getSequence(fragment);
  server.getPacket()->setSessionId(request, m_sessionId);
  NetBuf scratch;
  server.signPacket(m_signingKey, sequence, scratch, request);
  return sequence;
}

std::string SmbUser::requestKey(NetBuf& request, SmbServer& server) {
  const std::string command = server.getPacket()->packetCommandName(request);
  if (m_encrypt) {
    VORN_LOG(logger(), Logger::TRACE, "SMB client encrypts %s request", command.c_str());
    return m_encryptionKey;
  }
  VORN_LOG(logger(), Logger::TRACE, "SMB client DOES NOT encrypt %s request", command.c_str());
  return std::string();
}

void SmbUser::pktExchangeNoSignatureCheck(NetBuf& request, NetBuf& reply, bool fragment) {
  SmbServerPtr server = getServer(false);
  prepareRequest(request, fragment, *server);
  std::string key = requestKey(request, *server);
  try {
    server->pktExchange(key, m_decryptionKey, request, reply, fragment);
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
}

void SmbUser::pktExchange(NetBuf& request, NetBuf& reply, bool fragment) {
  SmbServerPtr server = getServer(false);
  const uint32_t sequence = server->getSequence(true);
  pktExchangeNoSignatureCheck(request, reply, fragment);
  server->checkSignature(m_signingKey, sequence + 1, reply);
}

void SmbUser::send(NetBuf& request) {
  SmbServerPtr server = getServer(false);
  prepareRequest(request, false, *server);
  // A session that requires encryption sends nothing in the clear, replies
  // or not.
  std::string key = requestKey(request, *server);
  try {
    server->send(key, request);
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
}

void SmbUser::sessSetupAndX() {
  SmbServerPtr server = getServer(true);
  const uint64_t overhead = server->getSmbVersion() == 1 ? SMB1_SESSION_OVERHEAD : 0;
  SmbPacketPtr packet = server->getPacket();
  const uint64_t chunk = static_cast<uint64_t>(packet->getMaxWriteSize()) - SESSION_SETUP_HEADROOM - overhead;
  const std::string serverName = m_params.getServer();
  VORN_LOG(logger(), Logger::TRACE, "Open SMB Session to %s using credential %s", serverName.c_str(),
           m_params.getCredCache(true).c_str());

  const std::string& negotiateBlob = server->getSecurityBlob();
  if (negotiateBlob.empty())
    VORN_THROW(SMBClientException, SMBC_NO_SECURITY_INFO, "sessSetupAndX - Missing Security Blob");
  {
    OidList mechs;
    std::string hint;
    spnegoUnwrapNegotiateResponse(static_cast<int>(negotiateBlob.size()),
                                  reinterpret_cast<const unsigned char*>(negotiateBlob.data()), mechs, hint);
  }

  const std::string target = "cifs/" + serverName + "@" + m_params.getDomain();
  VORN_LOG(logger(), Logger::TRACE, "Target name %s will be used for initSecurityContext!", target.c_str());
  m_gssContext.cleanup();
  m_gssContext.resetContext();
  m_gssContext.initCredentials(m_params.getCredCache(true).c_str(),
                               reinterpret_cast<krb5_dc_locator_fn>(m_params.kdcLocatorCallback));
  m_gssContext.setCallbacks(reinterpret_cast<krb5_gic_callback_fn>(m_params.initCredsCallback),
                            m_params.callbackData, reinterpret_cast<krb5_gic_data_copy_fn>(m_params.prompter[0]),
                            reinterpret_cast<krb5_gic_data_free_fn>(m_params.prompter[1]));
  m_gssContext.setTargetName(target);
  m_gssContext.setFlags(1);

  NetBuf out;
  int status = m_gssContext.initSecurityContext(nullptr, 0, out, 0);
  std::vector<unsigned char> token(out.getStart(), out.getStart() + out.getLength());
  out.reset();

  m_sessionId = 0;
  uint64_t offset = 0;
  uint64_t remaining = 0;
  std::string replyBlob;
  try {
    do {
      NetBuf request, reply;
      std::string requestBlob;
      if (!token.empty()) {
        if (remaining == 0) {
          std::vector<unsigned char> wrapped;
          spnegoWrapInit(static_cast<int>(token.size()), token.data(), wrapped, SPNEGO_FLAG_KERBEROS);
          wipeVector(token);
          token.swap(wrapped);
          remaining = token.size();
          offset = 0;
        }
        const uint64_t n = std::min(chunk, remaining);
        requestBlob.assign(reinterpret_cast<const char*>(token.data() + offset), static_cast<size_t>(n));
        remaining -= n;
        VORN_LOG(logger(), Logger::TRACE, "krbRemainingSize=%ld krbSize=%ld secBufSize=%ld secBufOffset=%ld",
                 static_cast<long>(remaining), static_cast<long>(n), static_cast<long>(token.size()),
                 static_cast<long>(offset));
        offset += n;
      }
      packet->sessionSetup(request, requestBlob);
      wipeString(requestBlob);
      const uint32_t sequence = server->getSequence(true);
      try {
        pktExchangeNoSignatureCheck(request, reply, remaining != 0);
      } catch (const SMBException& e) {
        if (e.rc() != STATUS_MORE_PROCESSING_REQUIRED) throw;
        VORN_LOG(logger(), Logger::TRACE,
                 "More Processing is required. Continue to perform security context initialization.");
      }
      packet->processSessionSetup(reply, replyBlob, m_sessionId);
      if (packet->isSessionEncrypted()) {
        VORN_LOG(logger(), Logger::DEBUG, "SMB session requires data encryption");
        m_encrypt = true;
      } else {
        VORN_LOG(logger(), Logger::DEBUG, "SMB session DOES NOT require data encryption");
      }
      if (remaining == 0) {
        int length = 0;
        const unsigned char* gssToken = nullptr;
        spnegoUnWrap(static_cast<int>(replyBlob.size()), reinterpret_cast<const unsigned char*>(replyBlob.data()),
                     length, gssToken, SPNEGO_FLAG_KERBEROS);
        wipeVector(token);
        status = m_gssContext.initSecurityContext(gssToken, length, out, 0);
        token.assign(out.getStart(), out.getStart() + out.getLength());
        out.reset();
        if (status == 0) {
          std::string sessionKey = m_gssContext.getCryptoKey();
          packet->deriveKeys(sessionKey, m_signingKey, m_encryptionKey, m_decryptionKey);
          wipeString(sessionKey);
          VORN_LOG(logger(), Logger::DEBUG, "SMB session keys OK");
          if (packet->isSigningEnabled()) {
            server->startSigning(&m_gssContext);
            VORN_LOG(logger(), Logger::DEBUG, "SMB server supports signing");
          } else {
            VORN_LOG(logger(), Logger::DEBUG, "SMB server DOES NOT support signing");
          }
        }
      }
      server->checkSignature(m_signingKey, sequence + 1, reply);
      wipeString(replyBlob);
    } while (status == 1 || remaining != 0);
  } catch (...) {
    wipeVector(token);
    wipeString(replyBlob);
    throw;
  }
  wipeVector(token);
  VORN_LOG(logger(), Logger::TRACE, "Session established with %s", serverName.c_str());
}

uint32_t SmbUser::ntlmNegotiate(const std::string& negotiateMessage, std::string& challenge) {
  SmbServerPtr server = getServer(true);
  SmbPacketPtr packet = server->getPacket();
  m_sessionId = 0;
  std::vector<unsigned char> wrapped;
  spnegoWrapInit(static_cast<int>(negotiateMessage.size()),
                 reinterpret_cast<const unsigned char*>(negotiateMessage.data()), wrapped, SPNEGO_FLAG_NTLMSSP);
  std::string blob(wrapped.begin(), wrapped.end());
  wipeVector(wrapped);
  NetBuf request, reply;
  packet->sessionSetup(request, blob);
  wipeString(blob);
  try {
    pktExchangeNoSignatureCheck(request, reply, false);
  } catch (const SMBException& e) {
    if (e.rc() == STATUS_MORE_PROCESSING_REQUIRED) {
      std::string replyBlob;
      packet->processSessionSetup(reply, replyBlob, m_sessionId);
      if (packet->isSessionEncrypted()) {
        VORN_LOG(logger(), Logger::DEBUG, "SMB session requires data encryption");
        m_encrypt = true;
      }
      int length = 0;
      const unsigned char* message = nullptr;
      try {
        spnegoUnWrap(static_cast<int>(replyBlob.size()), reinterpret_cast<const unsigned char*>(replyBlob.data()),
                     length, message, SPNEGO_FLAG_NTLMSSP);
        challenge.assign(reinterpret_cast<const char*>(message), length > 0 ? static_cast<size_t>(length) : 0);
      } catch (...) {
        wipeString(replyBlob);
        throw;
      }
      wipeString(replyBlob);
    }
    return static_cast<uint32_t>(e.rc());
  }
  return 0;
}

uint32_t SmbUser::ntlmAuthenticate(const std::string& authenticateMessage) {
  SmbServerPtr server = getServer(true);
  std::vector<unsigned char> wrapped;
  spnegoWrapSMBResponse(static_cast<int>(authenticateMessage.size()),
                        reinterpret_cast<const unsigned char*>(authenticateMessage.data()), wrapped);
  std::string blob(wrapped.begin(), wrapped.end());
  wipeVector(wrapped);
  NetBuf request, reply;
  server->getPacket()->sessionSetup(request, blob);
  wipeString(blob);
  try {
    pktExchangeNoSignatureCheck(request, reply, false);
  } catch (const SMBException& e) {
    return static_cast<uint32_t>(e.rc());
  }
  return 0;
}

void SmbUser::logoffAndX() {
  VORN_LOG(logger(), Logger::TRACE, "Disconnect SMB Session to server=%s ", m_params.getServer().c_str());
  if (m_sessionId == 0) return;
  SmbServerPtr server = getServer(true);
  NetBuf request, reply;
  server->getPacket()->logoff(request);
  pktExchange(request, reply, false);
  m_sessionId = 0;
  m_state = SMBUSER_SERVER_UP;
}

void SmbUser::disconnect() {
  try {
    logoffAndX();
  } catch (const Base_Exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "SMB logoffAndX failed: %s rc=%d (0x%x)", e.what(), e.rc(),
             static_cast<unsigned>(e.rc()));
    m_state = SMBUSER_NONE;
    m_sessionId = 0;
  }
}

void SmbUser::abortConnect() {
  VORN_LOG(logger(), Logger::DEBUG, "Abort session with server %s", m_params.server().c_str());
  m_state = SMBUSER_NONE;
  m_sessionId = 0;
  abortClients();
}

}  // namespace vorn
