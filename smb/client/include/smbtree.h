// The tree-connection node of an SMB object chain: one connected share of one
// session. It sends TREE_CONNECT and TREE_DISCONNECT, keeps the tree id,
// raises the session's encryption requirement when the share demands it and
// stamps its tree id into every request on its way to the session.
#ifndef SMB_CLIENT_INCLUDE_SMBTREE_H_
#define SMB_CLIENT_INCLUDE_SMBTREE_H_

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "smb/client/include/smbobject.h"
#include "smb/client/include/smbpacket.h"

namespace vorn {

class SmbUser;

class SmbTree : public SmbObject {
 public:
  // Tree states; values up to TREE_NOTHING + 1 count as "not connected".
  enum State : int32_t {
    TREE_NOTHING = 0,
    TREE_SESSION_UP = 2,  // the session is established, the share not connected
    TREE_CONNECTED = 3,
  };

  explicit SmbTree(const SmbParams& params);
  // disconnect (a failure is only logged), then the session is released.
  ~SmbTree() override;

  // Stamps the tree id, then the session's exchange.
  void pktExchange(NetBuf& request, NetBuf& reply, bool fragment) override;
  void send(NetBuf& request) override;
  // Brings the session up as needed and connects the share unless it is.
  void connect() override;
  // treeDisconnect; a failure is logged, the tree ends in state 0, tree id 0.
  void disconnect() override;
  // Drops the tree without talking to the server (the tree id is kept) and
  // aborts its clients.
  void abortConnect() override;
  virtual uint32_t getTid();
  // Keeps the low 16 bits.
  virtual void setTid(uint32_t tid);

  // The session, created, registered with and connected on first need; with
  // connect, a session that is not up is connected again.
  boost::shared_ptr<SmbUser> getUser(bool connect);
  // The packet layer of the session's server connection (never reconnects
  // an existing chain). A connection that never negotiated:
  // SMBClientException 9.
  SmbPacketPtr getPacket();
  void treeConnect();
  // Only in state 3; back to state 2 and tree id 0.
  void treeDisconnect();
  bool isConnected() const { return m_state == TREE_CONNECTED; }
  int32_t getState() const { return m_state; }

 private:
  uint32_t m_tid = 0;
  boost::shared_ptr<SmbUser> m_user;
  int32_t m_state = TREE_NOTHING;
};

typedef boost::shared_ptr<SmbTree> SmbTreePtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBTREE_H_
