// The DCE/RPC byte transport and its SMB named-pipe implementation.
#include "smb/rpcclient/include/rpctransport.h"

#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/client/include/smbpacket.h"
#include "smb/client/include/smbserver.h"
#include "smb/client/include/smbtree.h"
#include "smb/client/include/smbuser.h"

namespace vorn {

namespace {

// What a pipe read leaves room for below the negotiated size.
const uint32_t kReadReserve = 76;

}  // namespace

RPCTransport::~RPCTransport() {}

void RPCTransport::setEndPoint(const char*) {}

void RPCTransport::unbind() {}

uint16_t RPCTransport::getMaxXmitFrag() { return maxXmitFrag; }

void RPCTransport::setMaxXmitFrag(uint16_t size) { maxXmitFrag = size; }

uint16_t RPCTransport::getMaxRecvFrag() { return maxRecvFrag; }

void RPCTransport::setMaxRecvFrag(uint16_t size) { maxRecvFrag = size; }

SMBRPCTransport::SMBRPCTransport(const boost::shared_ptr<SMBClient>& smbClient) : client(smbClient) {}

SMBRPCTransport::~SMBRPCTransport() {
  try {
    close();
  } catch (const VORNException&) {
    // A destructor reports nothing; the client's own destructor disconnects.
  }
  pipe.reset();
  client.reset();
}

void SMBRPCTransport::connect() { client->connectTree(); }

void SMBRPCTransport::connectTo(const char*, uint16_t) { connect(); }

void SMBRPCTransport::close() {
  if (!client) return;
  if (pipe) client->closeFile(pipe);
  client->disconnect();
}

void SMBRPCTransport::transact(NetBuf& request, NetBuf& response, uint16_t maxResponse) {
  client->transaction(pipe, request, response, maxResponse);
}

void SMBRPCTransport::send(NetBuf& pdu) {
  pdu.setCursor(0);
  client->write(pipe, 0, pdu);
}

void SMBRPCTransport::receive(NetBuf& pdu) {
  SmbServerPtr server = client->getTree(false)->getUser(false)->getServer(false);
  SmbPacketPtr packet = server ? server->getPacket() : SmbPacketPtr();
  const uint32_t limit = packet ? packet->getMaxWriteSize() : 0;
  const uint16_t size = static_cast<uint16_t>(limit > kReadReserve ? limit - kReadReserve : 0);
  maxRecvFrag = size;
  client->read(pipe, pdu, 0, size);
}

int SMBRPCTransport::getProtocolId() { return 15; }

std::string SMBRPCTransport::getName() { return "RPC over SMB"; }

void SMBRPCTransport::setPipe(const boost::shared_ptr<SmbFH>& newPipe) { pipe = newPipe; }

void SMBRPCTransport::openPipe(const char* pipeName, NetBuf& request, NetBuf& response) {
  client->connectTree();
  client->closeFile(pipe);
  pipe = client->openFile(pipeName, 1, 0, 0, 0, 0, 0, 3, 0, 2);
  send(request);
  receive(response);
}

}  // namespace vorn
