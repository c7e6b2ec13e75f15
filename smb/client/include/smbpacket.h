// The SMB packet layer's interface: the one place that knows the byte layout
// of SMB messages. A connection owns one packet object for the dialect its
// negotiation settled; the session, tree and file objects ask it to build
// requests into a NetBuf and to check and parse the replies.
//
// Buffer convention: every request begins with a 4-byte placeholder for the
// NetBIOS session header, and a reply begins with the received header, so all
// offsets named here are SMB header offsets plus 4. SMB fields are
// little-endian, strings UTF-16LE.
//
// Request builders write at the cursor of the buffer they are given;
// sessionSetup, rename and every TRANS2 and NT_TRANSACT builder reset it
// first, the others append (so they are handed an empty buffer). Reply
// parsers run after recvCommon and read from the cursor it left at the start
// of the reply body.
#ifndef SMB_CLIENT_INCLUDE_SMBPACKET_H_
#define SMB_CLIENT_INCLUDE_SMBPACKET_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/filetime.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbsearchrecord.h"

namespace vorn {

class SmbParams;

// Abstract packet layer; the order of the virtual operations is part of the
// interface every dialect shares. No socket, no lock: the owning connection
// serialises its use.
class SmbPacket {
 public:
  SmbPacket();
  virtual ~SmbPacket();

  virtual uint32_t getMaxReadSize() = 0;
  virtual uint32_t getMaxWriteSize() = 0;
  virtual uint32_t getMaxTransactSize() = 0;

  // Signing fields. The signature itself is computed by the connection.
  virtual void prepareSignature(NetBuf& msg, uint32_t sequence) = 0;
  virtual void setMessageId(NetBuf& msg, uint32_t messageId);
  virtual void setSessionId(NetBuf& msg, uint64_t sessionId) = 0;
  virtual void setTreeId(NetBuf& msg, uint32_t treeId) = 0;
  virtual void putSignature(NetBuf& msg, const uint8_t* signature) = 0;
  // Copies the signature out; with a sequence number, writes it in its
  // place so that the message can be signed again for comparison.
  virtual void getSignature(NetBuf& msg, uint8_t* signature, const uint32_t* sequence) = 0;
  virtual bool isSigningEnabled() = 0;
  virtual bool isSigningRequired() = 0;
  virtual std::string getSigningAlgorithm() = 0;

  virtual void putHeader(NetBuf& msg, uint16_t command) = 0;
  // Checks a received reply and turns a failed status into an exception.
  virtual void recvCommon(NetBuf& reply, const std::string& decryptionKey) = 0;

  virtual void processNegotiate(NetBuf& reply, std::string& securityBlob) = 0;
  virtual void sessionSetup(NetBuf& msg, const std::string& securityBlob) = 0;
  virtual void processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) = 0;
  virtual void logoff(NetBuf& msg) = 0;
  virtual void treeConnect(NetBuf& msg, SmbParams& params) = 0;
  virtual void processTreeConnect(NetBuf& reply, uint32_t& treeId) = 0;
  virtual void treeDisconnect(NetBuf& msg, uint32_t treeId) = 0;

  virtual void create(NetBuf& msg, SmbFH& fh) = 0;
  virtual void processCreate(NetBuf& reply, SmbFH& fh) = 0;
  virtual void close(NetBuf& msg, const SmbHandle& handle) = 0;
  virtual void openPrintFile(NetBuf& msg, SmbFH& fh) = 0;
  virtual void processOpenPrintFile(NetBuf& reply, SmbFH& fh) = 0;
  virtual void closePrintFile(NetBuf& msg, const SmbHandle& handle) = 0;
  virtual void write(NetBuf& msg, const SmbHandle& handle, const uint8_t* data, uint32_t length,
                     uint64_t offset) = 0;
  virtual void processWrite(NetBuf& reply, uint32_t& count) = 0;
  virtual void read(NetBuf& msg, const SmbHandle& handle, uint64_t offset, uint32_t length) = 0;
  // Appends the returned bytes to data; length is their number.
  virtual void processRead(NetBuf& reply, NetBuf& data, uint32_t& length) = 0;

  virtual void queryFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info, uint32_t maxLength) = 0;
  // dataOffset is relative to the SMB header.
  virtual void processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) = 0;
  virtual void queryPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) = 0;
  virtual void processQueryPathInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) = 0;
  virtual void setFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info) = 0;
  virtual void processSetFileInfo(NetBuf& reply) = 0;
  virtual void setPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) = 0;
  virtual void queryDirectory(SmbSearchRecord& search, NetBuf& msg, uint32_t maxLength) = 0;
  virtual void processQueryDirectory(NetBuf& reply, SmbSearchRecord& search) = 0;
  // A named-pipe exchange; data is linked behind msg, not copied, and must
  // outlive the send.
  virtual void transaction(NetBuf& msg, const SmbHandle& handle, NetBuf* data, uint16_t maxData) = 0;
  // Leaves the cursor on the returned data.
  virtual void processTransaction(NetBuf& reply) = 0;

  virtual int getSmbVersion();
  // Writes the members to standard output, one line each.
  virtual void print();
  virtual bool supportsRename();
  virtual void rename(NetBuf& msg, const std::string& oldName, const std::string& newName, uint16_t attributes);
  virtual bool isSessionEncrypted();
  virtual bool isShareEncrypted();
  // The signing key is the session key; the other two are left alone.
  virtual void deriveKeys(const std::string& sessionKey, std::string& signingKey, std::string& encryptionKey,
                          std::string& decryptionKey);
  virtual void encryptData(const std::string& encryptionKey, NetBuf& msg, const std::string& nonce);
  virtual void decryptData(const std::string& decryptionKey, NetBuf& reply);
  virtual bool isDialectSupported(uint16_t dialect);
  virtual std::string commandName(uint16_t command) = 0;
  // commandName of the command field of a built or received message.
  virtual std::string packetCommandName(NetBuf& buffer) = 0;

  uint32_t m_pid;
  bool m_pathIsCaseless;
  bool m_supportLongName;
  bool m_knowExtendedAttr;
  bool m_pathIsDFS;
  bool m_mesgIsSigned;
  bool m_mesgIsEncrypted;
  bool m_async;
  uint16_t m_secMode;
  uint32_t m_capabilities;
  FILETIME m_serverTime;
  uint16_t m_serverTimeZone;
  uint16_t m_vcNumber;
};

typedef boost::shared_ptr<SmbPacket> SmbPacketPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBPACKET_H_
