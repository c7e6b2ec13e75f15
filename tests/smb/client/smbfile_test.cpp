// The file client's own logic without a server: a client whose chain is
// stood in for (the tree, the packet layer, the handles and the exchange),
// so that the splitting of writes and reads, the recovery rule, the
// whole-file copies, the path set and the directory cursor can be driven
// with the replies a server could give. The real server is the peer test's.
#include "smb/client/include/smbfile.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbtree.h"
#include "support/smbclient_standin_testing.h"
#include "support/testenv.h"

namespace {

using vorn::NetBuf;

using smbclient_standin::ScriptedPacket;
using smbclient_standin::StandInClient;
using smbclient_standin::failSmb;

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

TEST(SMBClientCopy, GetClosesAndThrowsOnAFullDisk) {
  StandInClient client;
  client.packet->fileSize = 4;
  client.packet->readReplies = {"abcd"};
  FILE* dst = std::fopen("/dev/full", "w");
  ASSERT_TRUE(dst);
  std::setvbuf(dst, nullptr, _IONBF, 0);
  try {
    client.getRemoteFile("src", dst, false);
    FAIL() << "a copy onto a full disk returned";
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(vorn::SMBC_DISK_FULL, e.rc());
    EXPECT_STREQ("Error disk full", e.what());
  }
  std::fclose(dst);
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
  client.packet->directoryReplies = {smbclient_standin::bothDirectoryEntries({"one", "two"}),
                                      smbclient_standin::bothDirectoryEntries({"three"})};
  client.packet->announcedExtra = 8;  // the last entry's offset 0 still ends the reply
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
