// A file client whose chain below it is stood in for: the tree is never
// connected, handles are made locally, every exchange is counted and may be
// told to fail, and the packet layer (SMB1 builders, scripted parsers)
// records what it is asked and answers what the caller queued. For driving
// vorn::SMBClient and vorn::SMBSrchList without a server.
#ifndef TESTS_SUPPORT_SMBCLIENT_STANDIN_TESTING_H_
#define TESTS_SUPPORT_SMBCLIENT_STANDIN_TESTING_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfile.h"
#include "smb/client/include/smbtree.h"

namespace smbclient_standin {

using vorn::NetBuf;

// An SMB1 packet layer whose replies the test writes: the builders record
// what they were asked, the parsers give what the test queued.
class ScriptedPacket : public vorn::Smb1Packet {
 public:
  uint32_t getMaxReadSize() override { return maxRead; }
  uint32_t getMaxWriteSize() override { return maxWrite; }
  uint32_t getMaxTransactSize() override { return 4096; }

  void write(NetBuf&, const vorn::SmbHandle&, const uint8_t* data, uint32_t length, uint64_t offset) override {
    writes.push_back({offset, std::string(reinterpret_cast<const char*>(data), length)});
  }
  void processWrite(NetBuf&, uint32_t& count) override {
    count = writeCounts.empty() ? static_cast<uint32_t>(writes.back().second.size()) : writeCounts.front();
    if (!writeCounts.empty()) writeCounts.pop_front();
  }
  void read(NetBuf&, const vorn::SmbHandle&, uint64_t offset, uint32_t length) override {
    reads.push_back({offset, length});
  }
  void processRead(NetBuf&, NetBuf& data, uint32_t& length) override {
    std::string bytes;
    if (!readReplies.empty()) {
      bytes = readReplies.front();
      readReplies.pop_front();
    }
    length = static_cast<uint32_t>(bytes.size());
    if (length) data.putBytes(bytes.data(), length);
  }
  void queryFileInfo(NetBuf&, const vorn::SmbHandle&, vorn::FileInfo&, uint32_t) override {}
  // The reply holds one FileStreamInformation entry of fileSize bytes.
  void processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) override {
    reply.reset();
    reply.putUint32(0);
    reply.putUint32(0);
    reply.putUint64(&fileSize);
    reply.putUint64(&fileSize);
    reply.setCursor(0);
    dataOffset = 0;
    dataLength = 24;
  }
  void setPathInfo(NetBuf&, const std::string&, vorn::FileInfo&) override {
    VORN_THROW(vorn::SMBException, vorn::SMB_NEEDS_FILE_HANDLE, "no path-based set");
  }
  void setFileInfo(NetBuf&, const vorn::SmbHandle&, vorn::FileInfo& info) override {
    setClasses.push_back(info.infoClass);
  }
  void processSetFileInfo(NetBuf&) override {}
  // Like the SMB2 layer: no request without the directory handle.
  void queryDirectory(vorn::SmbSearchRecord& search, NetBuf&, uint32_t) override {
    if (!search.dirHandle) VORN_THROW(vorn::SMBException, vorn::SMB_NEEDS_FILE_HANDLE, "needs a handle");
    ++queries;
  }
  // Each queued reply is the entry data of one QUERY_DIRECTORY answer,
  // counted in bytes as SMB2 counts it; none left is the reply of status
  // 0x80000006.
  void processQueryDirectory(NetBuf& reply, vorn::SmbSearchRecord& search) override {
    reply.reset();
    if (directoryReplies.empty()) {
      search.outputLength = 0;
      search.endOfSearch = true;
      return;
    }
    const std::string bytes = directoryReplies.front();
    directoryReplies.pop_front();
    reply.putBytes(bytes.data(), bytes.size());
    search.outputLength = static_cast<uint32_t>(bytes.size()) + announcedExtra;
    reply.setCursor(0);
  }
  uint32_t maxRead = 100;
  uint32_t maxWrite = 10;
  uint64_t fileSize = 0;
  std::vector<std::pair<uint64_t, std::string>> writes;
  std::deque<uint32_t> writeCounts;
  std::vector<std::pair<uint64_t, uint32_t>> reads;
  std::deque<std::string> readReplies;
  std::vector<uint32_t> setClasses;
  int queries = 0;
  std::deque<std::string> directoryReplies;
  uint32_t announcedExtra = 0;  // OutputBufferLength beyond the entries
};

// A client on a tree that is never connected: handles are made locally,
// every exchange is counted and may be told to fail.
class StandInClient : public vorn::SMBClient {
 public:
  StandInClient()
      : vorn::SMBClient("samdom.test", "\\\\dc1.samdom.test\\netlogon", nullptr, "FILE:/nonexistent", nullptr,
                        nullptr, EMPTY_CBDATA, nullptr, nullptr),
        packet(new ScriptedPacket),
        tree(new vorn::SmbTree(params())) {}

  vorn::SmbTreePtr getTree(bool) override {
    ++treeCalls;
    return tree;
  }
  vorn::SmbPacketPtr getPacket() override { return packet; }
  vorn::SmbFHPtr openFile(const char* name, uint32_t disposition, uint32_t mode, uint32_t desiredAccess,
                          uint32_t rootFID, uint32_t createFlags, uint32_t createOptions, uint32_t shareAccess,
                          uint32_t fileAttrs, uint32_t impersonation) override {
    vorn::SmbFHPtr fh(new vorn::SmbFH(vorn::SmbTreePtr(), name, disposition, mode, desiredAccess, rootFID,
                                      createFlags, createOptions, shareAccess, fileAttrs, impersonation));
    fh->handle.handleKind = vorn::SMB_HANDLE_SMB1;
    fh->handle.fid = static_cast<uint16_t>(0x40 + opened.size());
    opened.push_back(fh);
    return fh;
  }
  void closeFile(const vorn::SmbFHPtr& fh) override { closed.push_back(fh); }
  void pktExchange(NetBuf&, NetBuf&, bool) override {
    ++exchanges;
    if (!failures.empty()) {
      std::function<void()> fail = failures.front();
      failures.pop_front();
      if (fail) fail();
    }
  }

  boost::shared_ptr<ScriptedPacket> packet;
  vorn::SmbTreePtr tree;
  int treeCalls = 0;
  int exchanges = 0;
  std::deque<std::function<void()>> failures;  // one per exchange; empty = success
  std::vector<vorn::SmbFHPtr> opened;
  std::vector<vorn::SmbFHPtr> closed;
};

// Throws what a server refusing with rc makes the packet layer throw.
inline void failSmb(int rc) { VORN_THROW(vorn::SMBException, rc, "server says no"); }

// Class-3 (FileBothDirectoryInformation) entries of names, file indexes
// from 100 on; the last has NextEntryOffset 0.
inline std::string bothDirectoryEntries(const std::vector<std::string>& names) {
  NetBuf out;
  for (size_t i = 0; i < names.size(); ++i) {
    const uint32_t size = static_cast<uint32_t>(94 + 2 * names[i].size());
    out.putUint32(i + 1 < names.size() ? size : 0);
    out.putUint32(static_cast<uint32_t>(100 + i));  // FileIndex
    out.fill(0, 52);                                // times, sizes, attributes
    out.putUint32(static_cast<uint32_t>(2 * names[i].size()));
    out.putUint32(0);  // EaSize
    out.fill(0, 26);   // short name length, reserved, short name
    out.putUnicodeFromString(names[i], false);
  }
  return std::string(reinterpret_cast<const char*>(out.getStart()), out.getLength());
}

}  // namespace smbclient_standin

#endif  // TESTS_SUPPORT_SMBCLIENT_STANDIN_TESTING_H_
