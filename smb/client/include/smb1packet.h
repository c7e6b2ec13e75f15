// The SMB1 packet layer for the dialect "NT LM 0.12": headers, the reply
// check, the session, tree, file and data commands, and the TRANS2,
// TRANSACTION and NT_TRANSACT transactions.
#ifndef SMB_CLIENT_INCLUDE_SMB1PACKET_H_
#define SMB_CLIENT_INCLUDE_SMB1PACKET_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/secdesc.h"
#include "smb/client/include/smbpacket.h"

namespace vorn {

class Smb1Packet : public SmbPacket {
 public:
  // SMB1 information levels, as TRANS2 requests carry them.
  typedef uint16_t SMB_QUERY_FIND_INFO_LVL;

  // The words of a TRANS2 or NT_TRANSACT reply head.
  struct Trans2Words {
    uint8_t wordCount;
    uint16_t totalParameterCount;
    uint16_t totalDataCount;
    uint16_t parameterCount;
    uint16_t parameterOffset;
    uint16_t parameterDisplacement;
    uint16_t dataCount;
    uint16_t dataOffset;
    uint16_t dataDisplacement;
    uint8_t setupCount;
    uint16_t byteCount;
  };
  struct NTTransWords {
    uint8_t wordCount;
    uint32_t totalParameterCount;
    uint32_t totalDataCount;
    uint32_t parameterCount;
    uint32_t parameterOffset;
    uint32_t parameterDisplacement;
    uint32_t dataCount;
    uint32_t dataOffset;
    uint32_t dataDisplacement;
    uint8_t setupCount;
    uint16_t byteCount;
  };

  // m_pid is the process id, m_vcNumber 1, the negotiated values 0.
  Smb1Packet();
  ~Smb1Packet() override;

  uint32_t getMaxReadSize() override;
  uint32_t getMaxWriteSize() override;
  uint32_t getMaxTransactSize() override;
  void prepareSignature(NetBuf& msg, uint32_t sequence) override;
  void setMessageId(NetBuf& msg, uint32_t messageId) override;
  void setSessionId(NetBuf& msg, uint64_t sessionId) override;
  void setTreeId(NetBuf& msg, uint32_t treeId) override;
  void putSignature(NetBuf& msg, const uint8_t* signature) override;
  void getSignature(NetBuf& msg, uint8_t* signature, const uint32_t* sequence) override;
  bool isSigningEnabled() override;
  bool isSigningRequired() override;
  std::string getSigningAlgorithm() override;
  void putHeader(NetBuf& msg, uint16_t command) override;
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
  void processRead(NetBuf& reply, NetBuf& data, uint32_t& length) override;
  void queryFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info, uint32_t maxLength) override;
  void processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) override;
  void queryPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) override;
  void processQueryPathInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) override;
  void setFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info) override;
  void processSetFileInfo(NetBuf& reply) override;
  void setPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) override;
  void queryDirectory(SmbSearchRecord& search, NetBuf& msg, uint32_t maxLength) override;
  void processQueryDirectory(NetBuf& reply, SmbSearchRecord& search) override;
  void transaction(NetBuf& msg, const SmbHandle& handle, NetBuf* data, uint16_t maxData) override;
  void processTransaction(NetBuf& reply) override;
  int getSmbVersion() override;
  void print() override;
  bool supportsRename() override;
  void rename(NetBuf& msg, const std::string& oldName, const std::string& newName, uint16_t attributes) override;
  std::string commandName(uint16_t command) override;
  std::string packetCommandName(NetBuf& buffer) override;

  // Flags and Flags2 of a request header from the current members.
  void headerFlags(uint8_t& flags, uint16_t& flags2);
  // The process-wide MID counter: returns its value and increments it
  // atomically; wraps at 65536.
  static uint16_t nextMid();

  // TRANS2: the common request head (resets msg), the two FIND requests and
  // the information-level table.
  void trans2Request(NetBuf& msg, uint16_t byteCountBase, uint8_t wordCount, const uint16_t* words);
  void findFirst2(SmbSearchRecord& search, NetBuf& msg);
  void findNext2(SmbSearchRecord& search, NetBuf& msg);
  // The information-level table of the file information classes.
  static SMB_QUERY_FIND_INFO_LVL toFindInfoLevel(uint32_t infoClass);
  // The common reply heads; the cursor ends where the parameters start.
  void recvTrans2Common(NetBuf& reply, Trans2Words& words);
  void recvNTTransCommon(NetBuf& reply, NTTransWords& words);

  // NT_TRANSACT: security descriptors of an open handle.
  void ntTransRequest(NetBuf& msg, uint8_t setupCount, uint32_t totalParameterCount, uint32_t maxParameterCount,
                      uint32_t totalDataCount, uint32_t maxDataCount, uint16_t function);
  void ntTransQuerySecDesc(NetBuf& msg, uint16_t fid, uint32_t securityInformation, uint32_t maxData);
  // Leaves the cursor on the descriptor.
  void processNTTransQuerySecDesc(NetBuf& reply, uint32_t& lengthNeeded);
  // The caller appends the descriptor's self-relative form.
  void ntTransSetSecDesc(NetBuf& msg, uint16_t fid, const SecurityDescriptor& sd);
  void processNTTransSetSecDesc(NetBuf& reply);

  uint32_t m_maxBufferSize;
  uint16_t m_maxMpx;
  uint16_t m_maxVCs;
  uint32_t m_maxRawSize;
  uint32_t m_sessionKey;

 private:
  // The level a request about info carries: class 18 goes as its
  // pass-through level when the server announces pass-through levels.
  SMB_QUERY_FIND_INFO_LVL infoLevel(FileInfo& info) const;
  void putPathTrans2(NetBuf& msg, uint16_t setup, const std::string& path, FileInfo& info, bool set);
};

typedef boost::shared_ptr<Smb1Packet> Smb1PacketPtr;

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMB1PACKET_H_
