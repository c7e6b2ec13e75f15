// The byte transport under the DCE/RPC client: it moves whole PDUs held in
// NetBufs and remembers the fragment sizes the server announced. Its one
// implementation carries the PDUs over a named pipe on an SMB client's IPC$
// tree.
#ifndef SMB_RPCCLIENT_INCLUDE_RPCTRANSPORT_H_
#define SMB_RPCCLIENT_INCLUDE_RPCTRANSPORT_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/netbuf.h"

namespace vorn {

class SMBClient;
class SmbFH;

class RPCTransport {
 public:
  virtual ~RPCTransport();
  virtual void connect() = 0;
  virtual void connectTo(const char* address, uint16_t port) = 0;
  virtual void close() = 0;
  // The request out and the first answer PDU back into response.
  virtual void transact(NetBuf& request, NetBuf& response, uint16_t maxResponse) = 0;
  // One PDU out; nothing is read back.
  virtual void send(NetBuf& pdu) = 0;
  // One PDU fragment in, cursor at its first byte.
  virtual void receive(NetBuf& pdu) = 0;
  virtual void setEndPoint(const char* name);
  virtual void unbind();
  virtual uint16_t getMaxXmitFrag();
  virtual void setMaxXmitFrag(uint16_t size);
  virtual uint16_t getMaxRecvFrag();
  virtual void setMaxRecvFrag(uint16_t size);
  virtual int getProtocolId() = 0;
  virtual std::string getName() = 0;

 protected:
  uint16_t maxXmitFrag = 0;
  uint16_t maxRecvFrag = 0;
};

typedef boost::shared_ptr<RPCTransport> RPCTransportPtr;

// PDUs over a named pipe open on the IPC$ tree of a shared SMB client. The
// pipe is normally opened by the session and handed over with setPipe.
class SMBRPCTransport : public RPCTransport {
 public:
  explicit SMBRPCTransport(const boost::shared_ptr<SMBClient>& client);
  // close, then the pipe and the client are released.
  ~SMBRPCTransport() override;

  // Connects the server, the session and the IPC$ tree as needed.
  void connect() override;
  // As connect; the address and the port are not used.
  void connectTo(const char* address, uint16_t port) override;
  // Closes the pipe (when there is one), then disconnects the client.
  void close() override;
  void transact(NetBuf& request, NetBuf& response, uint16_t maxResponse) override;
  void send(NetBuf& pdu) override;
  // Reads at most the negotiated size minus 76 bytes, which becomes
  // maxRecvFrag.
  void receive(NetBuf& pdu) override;
  int getProtocolId() override;
  std::string getName() override;

  // Replaces the pipe; the previous handle is released, not closed.
  void setPipe(const boost::shared_ptr<SmbFH>& pipe);
  // Opens the named pipe on the client's IPC$ tree (closing the current
  // one), sends request and receives the answer into response.
  void openPipe(const char* pipeName, NetBuf& request, NetBuf& response);

 private:
  boost::shared_ptr<SMBClient> client;
  boost::shared_ptr<SmbFH> pipe;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_RPCTRANSPORT_H_
