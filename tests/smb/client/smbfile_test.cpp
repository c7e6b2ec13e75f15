// The file client's own logic without a server: a client whose chain is
// stood in for (the tree, the packet layer, the handles and the exchange),
// so that the splitting of writes and reads, the recovery rule, the
// whole-file copies, the path set and the directory cursor can be driven
// with the replies a server could give. The real server is the peer test's.
#include "smb/client/include/smbfile.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbtree.h"
#include "support/testenv.h"

namespace {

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
  // Each queued batch is one reply of class-3 entries; no batch left is the
  // reply of status 0x80000006. The last entry of a batch has
  // NextEntryOffset 0 while the length announced is 8 bytes more.
  void processQueryDirectory(NetBuf& reply, vorn::SmbSearchRecord& search) override {
    reply.reset();
    if (batches.empty()) {
      search.outputLength = 0;
      search.endOfSearch = true;
      return;
    }
    const std::vector<std::string> names = batches.front();
    batches.pop_front();
    for (size_t i = 0; i < names.size(); ++i) {
      const uint32_t size = static_cast<uint32_t>(94 + 2 * names[i].size());
      reply.putUint32(i + 1 < names.size() ? size : 0);
      reply.putUint32(static_cast<uint32_t>(100 + i));  // FileIndex
      reply.fill(0, 52);                                // times, sizes, attributes
      reply.putUint32(static_cast<uint32_t>(2 * names[i].size()));
      reply.putUint32(0);  // EaSize
      reply.fill(0, 26);   // short name length, reserved, short name
      reply.putUnicodeFromString(names[i], false);
    }
    search.outputLength = static_cast<uint32_t>(reply.getLength()) + 8;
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
  std::deque<std::vector<std::string>> batches;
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

void failSmb(int rc) { VORN_THROW(vorn::SMBException, rc, "server says no"); }

vorn::SmbFHPtr pipeHandle(StandInClient& client) {
  return client.openFile("\\srvsvc", 1, 0, 0x2019F, 0, 0, 0x400040, 0x3, 0, 2);
}

TEST(SMBClientText, LineEndConversionBothWays) {
  struct Case {
    std::string plain, crlf, back;
  } cases[] = {
      {"a\nb", "a\r\nb", "a\nb"},
      {"\r\n", "\r\r\n", "\n"},
      {"x\ry", "x\ry", "xy"},
      {"", "", ""},
      {"\n\n", "\r\n\r\n", "\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.crlf, vorn::toCrlf(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size())) << c.plain;
    EXPECT_EQ(c.back, vorn::fromCrlf(reinterpret_cast<const uint8_t*>(c.crlf.data()), c.crlf.size())) << c.plain;
  }
}

TEST(SMBClientWrite, SplitsByTheWriteLimit) {
  struct Case {
    size_t n;
    std::vector<uint64_t> offsets;
    size_t last;
  } cases[] = {{0, {}, 0}, {7, {100}, 7}, {10, {100}, 10}, {25, {100, 110, 120}, 5}, {30, {100, 110, 120}, 10}};
  for (const Case& c : cases) {
    StandInClient client;
    vorn::SmbFHPtr fh = pipeHandle(client);
    NetBuf data;
    const std::string bytes(c.n, 'q');
    data.putBytes(bytes.data(), bytes.size());
    client.write(fh, 100, data);
    ASSERT_EQ(c.offsets.size(), client.packet->writes.size()) << c.n;
    EXPECT_EQ(static_cast<int>(c.offsets.size()), client.exchanges);
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(c.offsets[i], client.packet->writes[i].first);
    if (c.n) {
      EXPECT_EQ(c.last, client.packet->writes.back().second.size());
    }
  }
}

TEST(SMBClientWrite, LinkedBuffersGoAsOne) {
  StandInClient client;
  vorn::SmbFHPtr fh = pipeHandle(client);
  NetBuf tail;  // linked, not owned: outlives head
  tail.putBytes("789abcdef", 9);
  NetBuf head;
  head.putBytes("0123456", 7);
  head.link(&tail);
  client.write(fh, 0, head);
  ASSERT_EQ(2u, client.packet->writes.size());
  EXPECT_EQ("0123456789", client.packet->writes[0].second);
  EXPECT_EQ("abcdef", client.packet->writes[1].second);
}

TEST(SMBClientWrite, ShortWriteContinuesWhereTheServerStopped) {
  StandInClient client;
  vorn::SmbFHPtr fh = pipeHandle(client);
  NetBuf data;
  data.putBytes("0123456789ABCD", 14);
  client.packet->writeCounts = {3, 7};  // then the whole of what is sent
  client.write(fh, 50, data);
  const auto& w = client.packet->writes;
  ASSERT_EQ(3u, w.size());
  EXPECT_EQ(std::make_pair(uint64_t(50), std::string("0123456789")), w[0]);
  EXPECT_EQ(std::make_pair(uint64_t(53), std::string("3456789ABC")), w[1]);
  EXPECT_EQ(std::make_pair(uint64_t(60), std::string("ABCD")), w[2]);
}

TEST(SMBClientWrite, NothingWrittenThrowsBadLength) {
  StandInClient client;
  vorn::SmbFHPtr fh = pipeHandle(client);
  NetBuf data;
  data.putBytes("0123", 4);
  client.packet->writeCounts = {0};
  try {
    client.write(fh, 0, data);
    FAIL() << "a write the server took none of returned";
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(vorn::SMBC_BAD_LENGTH, e.rc());
  }
  EXPECT_EQ(1u, client.packet->writes.size());
}

TEST(SMBClientRead, StopsAtAShortReplyAndAtTheSize) {
  StandInClient client;
  vorn::SmbFHPtr fh = pipeHandle(client);
  NetBuf data;
  EXPECT_EQ(0u, client.read(fh, data, 0, 0));
  EXPECT_EQ(0u, client.read(fh, data, 0, -5));
  EXPECT_EQ(0, client.exchanges);

  client.packet->readReplies = {"0123456789", "abcd", "never asked"};
  EXPECT_EQ(14u, client.read(fh, data, 8, 25));
  ASSERT_EQ(2u, client.packet->reads.size());
  EXPECT_EQ(std::make_pair(uint64_t(8), 10u), client.packet->reads[0]);
  EXPECT_EQ(std::make_pair(uint64_t(18), 10u), client.packet->reads[1]);
  EXPECT_EQ(0u, data.getOffset());
  EXPECT_EQ("0123456789abcd", std::string(reinterpret_cast<const char*>(data.getStart()), data.getLength()));
}

TEST(SMBClientExchange, RecoveryRepeatsOnlyWhenAskedAndOnce) {
  struct Case {
    bool recover;
    int failures;
    int exchanges;
    bool throws;
  } cases[] = {{false, 1, 1, true}, {true, 1, 2, false}, {true, 2, 2, true}, {false, 0, 1, false}};
  for (const Case& c : cases) {
    StandInClient client;
    for (int i = 0; i < c.failures; ++i) client.failures.push_back([] { failSmb(0xC000020C); });
    NetBuf request, reply;
    const int treeCallsBefore = client.treeCalls;
    bool threw = false;
    try {
      client.doPktExchange(request, reply, c.recover);
    } catch (const vorn::SMBException& e) {
      threw = true;
      EXPECT_EQ(static_cast<int>(0xC000020C), e.rc());
    }
    EXPECT_EQ(c.throws, threw);
    EXPECT_EQ(c.exchanges, client.exchanges);
    EXPECT_EQ(c.recover && c.failures ? 1 : 0, client.treeCalls - treeCallsBefore);
  }
}

TEST(SMBClientExchange, ForeignExceptionsPassWithoutRecovery) {
  StandInClient client;
  client.failures.push_back([] { throw std::runtime_error("not ours"); });
  NetBuf request, reply;
  EXPECT_THROW(client.doPktExchange(request, reply, true), std::runtime_error);
  EXPECT_EQ(1, client.exchanges);
}

TEST(SMBClientCopy, PutConvertsAndAdvancesByTheConvertedLength) {
  StandInClient client;
  client.packet->maxRead = 68 + 3;  // three source bytes a chunk
  vorn_test::TempDir dir;
  const std::string path = dir.path() + "/src";
  vorn_test::writeFile(path, "a\nbc\n");
  FILE* src = std::fopen(path.c_str(), "r");
  ASSERT_TRUE(src);
  client.putRemoteFile("dst", src, true);
  std::fclose(src);
  const auto& w = client.packet->writes;
  ASSERT_EQ(2u, w.size());
  EXPECT_EQ(std::make_pair(uint64_t(0), std::string("a\r\nb")), w[0]);
  EXPECT_EQ(std::make_pair(uint64_t(4), std::string("c\r\n")), w[1]);
  ASSERT_EQ(1u, client.opened.size());
  EXPECT_EQ(0u, client.opened[0]->disposition);
  EXPECT_EQ(0x120116u, client.opened[0]->desiredAccess);
  ASSERT_EQ(1u, client.closed.size());
}

TEST(SMBClientCopy, PutClosesAndThrowsOnALocalReadError) {
  StandInClient client;
  vorn_test::TempDir dir;
  FILE* src = std::fopen(dir.path().c_str(), "r");  // a directory: every read fails
  ASSERT_TRUE(src);
  try {
    client.putRemoteFile("dst", src, false);
    FAIL() << "a failed local read ended the copy quietly";
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(0, e.rc());
    EXPECT_STREQ("Error reading local file", e.what());
  }
  std::fclose(src);
  EXPECT_TRUE(client.packet->writes.empty());
  ASSERT_EQ(1u, client.closed.size());
  EXPECT_EQ(client.opened[0], client.closed[0]);
}

TEST(SMBClientCopy, GetDropsCarriageReturnsInChunksOfTheWriteLimit) {
  StandInClient client;
  client.packet->maxWrite = 68 + 4;
  client.packet->fileSize = 9;
  client.packet->readReplies = {"a\r\nb", "\rcd\r", "e"};
  vorn_test::TempDir dir;
  const std::string path = dir.path() + "/dst";
  FILE* dst = std::fopen(path.c_str(), "w");
  client.getRemoteFile("src", dst, true);
  std::fclose(dst);
  EXPECT_EQ("a\nbcde", vorn_test::readFile(path));
  ASSERT_EQ(3u, client.packet->reads.size());
  EXPECT_EQ(std::make_pair(uint64_t(4), 4u), client.packet->reads[1]);
  EXPECT_EQ(std::make_pair(uint64_t(8), 1u), client.packet->reads[2]);
  EXPECT_EQ(1u, client.closed.size());
}

TEST(SMBClientCopy, GetThrowsWhenTheServerGivesNothingBeforeTheSize) {
  StandInClient client;
  client.packet->maxWrite = 68 + 4;
  client.packet->fileSize = 9;
  client.packet->readReplies = {"abcd", ""};
  vorn_test::TempDir dir;
  FILE* dst = std::fopen((dir.path() + "/dst").c_str(), "w");
  try {
    client.getRemoteFile("src", dst, false);
    FAIL() << "a copy that got no bytes returned";
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(vorn::SMBC_BAD_LENGTH, e.rc());
  }
  std::fclose(dst);
  EXPECT_EQ(2u, client.packet->reads.size());
  EXPECT_EQ(1u, client.closed.size());
}

TEST(SMBClientPathSet, SecondRefusalIsRethrownAndTheBitStays) {
  StandInClient client;
  vorn::FileInfo info(vorn::SMB_QUERY_FILE_UNIX_LINK);
  // The path set is refused locally (14); the handle's set is refused (124).
  client.failures.push_back([] { failSmb(124); });
  try {
    client.setPathInfo("link", info);
    FAIL() << "a set refused twice was reported done";
  } catch (const vorn::SMBException& e) {
    EXPECT_EQ(124, e.rc());
  }
  EXPECT_EQ(vorn::SMBCLIENT_SET_THROUGH_HANDLE, client.getOptions());
  ASSERT_EQ(1u, client.opened.size());
  EXPECT_EQ(0x20198u, client.opened[0]->desiredAccess);

  // The bit stays: the next set goes through a handle at once.
  client.setPathInfo("link", info);
  EXPECT_EQ(2u, client.opened.size());
  EXPECT_EQ(2u, client.packet->setClasses.size());
}

TEST(SMBClientPathSet, CreateLinkReportsTheFailedSet) {
  StandInClient client;
  // The supersede open is stood in; the handle's set is refused (14).
  client.failures.push_back([] { failSmb(14); });
  EXPECT_THROW(client.createLink("link", "target", vorn::SMB_QUERY_FILE_UNIX_LINK), vorn::SMBException);
  ASSERT_EQ(2u, client.opened.size());
  EXPECT_EQ(0x2019Fu, client.opened[0]->desiredAccess);
}

TEST(SMBClientFile, DeleteAndRemoveSetTheDispositionThroughAHandle) {
  StandInClient client;
  client.deleteFile("f");
  client.removeDirectory("d");
  ASSERT_EQ(2u, client.opened.size());
  EXPECT_EQ(0x40u, client.opened[0]->createOptions);
  EXPECT_EQ(0x1u, client.opened[1]->createOptions);
  EXPECT_EQ(0x7u, client.opened[1]->shareAccess);
  EXPECT_EQ((std::vector<uint32_t>{13, 13}), client.packet->setClasses);
  EXPECT_EQ(2u, client.closed.size());
}

// A chain whose connection never negotiated (nothing listens on the
// loopback's port 445) has no packet layer: operations fail with rc 9
// instead of going on.
TEST(SMBClientChain, NoNegotiatedPacketLayerIsALostConnection) {
  vorn::SMBClient client("samdom.test", "//127.0.0.1/netlogon", nullptr, "FILE:/nonexistent", nullptr, nullptr,
                         EMPTY_CBDATA, nullptr, nullptr);
  EXPECT_ANY_THROW(client.connectTree());
  try {
    NetBuf data;
    data.putBytes("x", 1);
    client.write(vorn::SmbFHPtr(new vorn::SmbFH(vorn::SmbTreePtr(), "f", 1, 0, 1, 0, 0, 0, 3, 0, 2)), 0, data);
    FAIL() << "a write without a packet layer returned";
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(vorn::SMBC_CONNECTION_LOST, e.rc()) << e.what();
  }
  EXPECT_FALSE(client.getTree(false)->isConnected());
}

TEST(SMBSrchList, OpensTheDirectoryOnRefusalAndWalksByteCountedReplies) {
  StandInClient client;
  client.packet->batches = {{"one", "two"}, {"three"}};
  client.failures = {nullptr, nullptr, [] { failSmb(0x80000006); }};
  std::vector<std::string> names;
  std::vector<uint32_t> keys;
  {
    vorn::SMBSrchList search(&client, "dir", "", 0x16, vorn::FileBothDirectoryInformation);
    EXPECT_EQ("*", search.record().pattern);
    ASSERT_EQ(1u, client.opened.size());
    EXPECT_EQ("dir", client.opened[0]->filename);
    EXPECT_EQ(0x81u, client.opened[0]->desiredAccess);
    EXPECT_EQ(0x3u, client.opened[0]->shareAccess);
    vorn::FileInfo entry(vorn::FileBothDirectoryInformation);
    while (search.next(entry)) {
      names.push_back(entry.fileName);
      keys.push_back(search.record().resumeKey);
    }
    EXPECT_FALSE(search.next(entry));  // no request after the end
    EXPECT_TRUE(search.record().endOfSearch);
    EXPECT_TRUE(client.closed.empty());
  }
  EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), names);
  EXPECT_EQ((std::vector<uint32_t>{100, 101, 100}), keys);
  EXPECT_EQ(3, client.packet->queries);
  EXPECT_EQ(3, client.exchanges);
  ASSERT_EQ(1u, client.closed.size());  // the cursor's end closes the directory
  EXPECT_EQ(client.opened[0], client.closed[0]);
}

TEST(SmbTree, SetTidKeepsTheLowHalf) {
  vorn::SmbParams params;
  vorn::SmbTree tree(params);
  tree.setTid(0x12345);
  EXPECT_EQ(0x2345u, tree.getTid());
  EXPECT_FALSE(tree.isConnected());
  tree.disconnect();  // state 0: nothing to send, nothing thrown
  EXPECT_EQ(0x2345u, tree.getTid());
}

TEST(SmbFH, PrintShowsTheSearchValues) {
  vorn::SmbFH fh(vorn::SmbTreePtr(), "dir", 1, 0, 0x81, 0, 0, 0, 3, 0, 2);
  testing::internal::CaptureStdout();
  fh.print();
  EXPECT_EQ(
      "SmbFH\nfilename: dir\nhandle:0\n\ndisposition: 1\nmode: 0\ndesiredAccess: 129\nrootFID: 0\n"
      "createFlags: 0\ncreateOptions: 0\nshareAccess: 3\nfileAttrs: 0\nimpersonation: 2\ndoPrint: 0\n",
      testing::internal::GetCapturedStdout());
  fh.close();  // not set: nothing to do
}

}  // namespace
