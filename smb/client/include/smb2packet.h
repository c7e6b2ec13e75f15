// The SMB 2.002 packet layer (dialect 0x0202) and the base of the SMB 3.0
// layer: the 64-byte SMB2 header, the reply check, the request builders and
// reply parsers of every command the client sends. Its FILETIMEs convert to
// and from UNIX time with juvo/util/include/filetime.h.
#ifndef SMB_CLIENT_INCLUDE_SMB2PACKET_H_
#define SMB_CLIENT_INCLUDE_SMB2PACKET_H_

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/filetime.h"
#include "smb/client/include/smbpacket.h"

namespace vorn {

// Largest OutputBufferLength a QUERY_INFO or QUERY_DIRECTORY asks for.
const uint32_t SMB2_MAX_OUTPUT_BUFFER = 16320;

// Every header carries m_pid 0xFEFF in its process-id field; m_vcNumber is 0
// and the negotiated sizes 0 until processNegotiate.
//
// Reply parsers read only inside the reply's length: a field or a data
// length that points past it throws (NetBufException, or SMBClientException
// rc 3 where a length field is checked) before anything is copied.
class Smb2Packet : public SmbPacket {
 public:
  Smb2Packet();
  ~Smb2Packet() override;

  uint32_t getMaxReadSize() override;
  uint32_t getMaxWriteSize() override;
  uint32_t getMaxTransactSize() override;
  // Zeroes the signature field; the sequence number is not used in SMB2.
  void prepareSignature(NetBuf& msg, uint32_t sequence) override;
  void setMessageId(NetBuf& msg, uint32_t messageId) override;
  void setSessionId(NetBuf& msg, uint64_t sessionId) override;
  void setTreeId(NetBuf& msg, uint32_t treeId) override;
  // Sets the signed flag and writes the signature, except on SESSION_SETUP.
  void putSignature(NetBuf& msg, const uint8_t* signature) override;
  // With a non-null third argument the field is zeroed after the copy.
  void getSignature(NetBuf& msg, uint8_t* signature, const uint32_t* sequence) override;
  bool isSigningEnabled() override;
  bool isSigningRequired() override;
  std::string getSigningAlgorithm() override;
  void putHeader(NetBuf& msg, uint16_t command) override;
  // The decryption key is not used by this dialect.
  void recvCommon(NetBuf& reply, const std::string& decryptionKey) override;
  void processNegotiate(NetBuf& reply, std::string& securityBlob) override;
  void sessionSetup(NetBuf& msg, const std::string& securityBlob) override;
  void processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) override;
  void logoff(NetBuf& msg) override;
  void treeConnect(NetBuf& msg, SmbParams& params) override;
  void processTreeConnect(NetBuf& reply, uint32_t& treeId) override;
  void treeDisconnect(NetBuf& msg, uint32_t treeId) override;
  void create(NetBuf& msg, SmbFH& fh) override;
  void processCreate(NetBuf& reply, SmbFH& fh) override;
  void close(NetBuf& msg, const SmbHandle& handle) override;
  void openPrintFile(NetBuf& msg, SmbFH& fh) override;
  void processOpenPrintFile(NetBuf& reply, SmbFH& fh) override;
  void closePrintFile(NetBuf& msg, const SmbHandle& handle) override;
  void write(NetBuf& msg, const SmbHandle& handle, const uint8_t* data, uint32_t length, uint64_t offset) override;
  void processWrite(NetBuf& reply, uint32_t& count) override;
  void read(NetBuf& msg, const SmbHandle& handle, uint64_t offset, uint32_t length) override;
  // A DataLength past the end of the reply throws SMBClientException rc 3
  // and appends nothing.
  void processRead(NetBuf& reply, NetBuf& data, uint32_t& length) override;
  void queryFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info, uint32_t maxLength) override;
  // dataOffset is the buffer offset of the data, where the cursor is left;
  // a dataLength past the reply throws SMBClientException rc 3.
  void processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) override;
  // SMB2 has no path-based information requests: both throw SMBException
  // rc 14, and the caller retries through an opened handle.
  void queryPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) override;
  void processQueryPathInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) override;
  void setFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info) override;
  void processSetFileInfo(NetBuf& reply) override;
  void setPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) override;
  // Needs the record's open directory handle (SMBException rc 14 without).
  void queryDirectory(SmbSearchRecord& search, NetBuf& msg, uint32_t maxLength) override;
  // Leaves the cursor on the first entry; the end of the search and "no such
  // file" give an output length of 0.
  void processQueryDirectory(NetBuf& reply, SmbSearchRecord& search) override;
  // An IOCTL pipe transceive; data is linked behind msg.
  void transaction(NetBuf& msg, const SmbHandle& handle, NetBuf* data, uint16_t maxData) override;
  void processTransaction(NetBuf& reply) override;
  int getSmbVersion() override;
  void print() override;
  bool isDialectSupported(uint16_t dialect) override;
  std::string commandName(uint16_t command) override;
  std::string packetCommandName(NetBuf& buffer) override;

  // The NetBIOS header of a reply: type 0 (else SMBClientException rc 2)
  // and a length equal to the bytes behind it (else rc 3). Leaves the buffer
  // big-endian with its cursor after the header.
  void checkNbtHeader(NetBuf& reply);
  // An error reply's status as an SMBException, except that a body with a
  // non-zero ByteCount returns with the cursor 8 bytes into the body.
  // 0xC0000016 throws at once with the cursor still at the body.
  void processSmb2Error(NetBuf& reply, uint32_t status);
  // A name beginning with a backslash loses it and is upper-cased (a pipe
  // name); any other name is returned unchanged.
  std::string mapToSmb2PipeName(const std::string& name);

  uint32_t m_maxTransactSize;
  uint32_t m_maxReadSize;
  uint32_t m_maxWriteSize;
  bool m_asyncResponse;  // the last reply header carried the async flag

 protected:
  // checkNbtHeader, after which the buffer is little-endian again, whether
  // the check passed or threw.
  void checkFrame(NetBuf& reply);
};

typedef boost::shared_ptr<Smb2Packet> Smb2PacketPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMB2PACKET_H_
