#include "smb/client/include/smbtree.h"

#include "juvo/util/include/log.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbserver.h"
#include "smb/client/include/smbuser.h"

namespace vorn {

namespace {

const LoggerPtr& treeLogger() {
  static const KeptLogger l("com.olvanti.smb.smbtree");
  return l.get();
}

}  // namespace

SmbTree::SmbTree(const SmbParams& params) : SmbObject(params) {}

SmbTree::~SmbTree() {
  disconnect();
  if (m_user) m_user->removeClient(this);
  m_user.reset();
}

boost::shared_ptr<SmbUser> SmbTree::getUser(bool connect) {
  if (!m_user) {
    m_user.reset(new SmbUser(m_params));
    m_user->addClient(this);
    m_user->connect();
    m_state = TREE_SESSION_UP;
  } else if (connect && m_state <= TREE_NOTHING + 1) {
    m_user->connect();
    m_state = TREE_SESSION_UP;
  }
  return m_user;
}

SmbPacketPtr SmbTree::getPacket() {
  SmbPacketPtr packet = getUser(false)->getServer(false)->getPacket();
  if (!packet)
    VORN_THROW(SMBClientException, SMBC_CONNECTION_LOST, "No SMB dialect negotiated with server %s",
               m_params.getServer().c_str());
  return packet;
}

void SmbTree::pktExchange(NetBuf& request, NetBuf& reply, bool fragment) {
  getPacket()->setTreeId(request, m_tid);
  getUser(true)->pktExchange(request, reply, fragment);
}

void SmbTree::send(NetBuf& request) {
  getPacket()->setTreeId(request, m_tid);
  getUser(true)->send(request);
}

void SmbTree::connect() {
  getUser(true)->connect();
  if (m_state <= TREE_SESSION_UP) {
    treeConnect();
    m_state = TREE_CONNECTED;
  }
}

void SmbTree::treeConnect() {
  VORN_LOG(treeLogger(), Logger::DEBUG, "SMB treeConnect to %s using service %s.",
           m_params.getTree(true).c_str(), m_params.getService().c_str());
  getUser(true);
  SmbPacketPtr packet = getPacket();
  NetBuf request;
  NetBuf reply;
  packet->treeConnect(request, m_params);
  pktExchange(request, reply, false);
  packet->processTreeConnect(reply, m_tid);
  if (packet->isShareEncrypted()) {
    VORN_LOG(treeLogger(), Logger::DEBUG, "SMB treeConnect requires data encryption");
    getUser(true)->setEncrypt(true);
  } else {
    VORN_LOG(treeLogger(), Logger::DEBUG, "SMB treeConnect DOES NOT require data encryption");
  }
}

void SmbTree::treeDisconnect() {
  if (m_state <= TREE_SESSION_UP) return;
  VORN_LOG(treeLogger(), Logger::DEBUG, "SMB treeDisconnect from tree %s using service %s.",
           m_params.getTree(true).c_str(), m_params.getService().c_str());
  if (!m_user) return;
  NetBuf request;
  NetBuf reply;
  getPacket()->treeDisconnect(request, m_tid);
  pktExchange(request, reply, false);
  m_state = TREE_SESSION_UP;
  m_tid = 0;
}

void SmbTree::disconnect() {
  try {
    treeDisconnect();
  } catch (const Base_Exception& e) {
    VORN_LOG(treeLogger(), Logger::DEBUG, "SMB tree disconnect failure: %s rc=%d (0x%x)", e.what(), e.rc(),
             static_cast<unsigned>(e.rc()));
    m_state = TREE_NOTHING;
    m_tid = 0;
  }
}

void SmbTree::abortConnect() {
  VORN_LOG(treeLogger(), Logger::DEBUG, "SMB abort tree connect %s", m_params.getTree(true).c_str());
  m_state = TREE_NOTHING;
  abortClients();
}

uint32_t SmbTree::getTid() { return m_tid; }

void SmbTree::setTid(uint32_t tid) { m_tid = tid & 0xFFFF; }

}  // namespace vorn
