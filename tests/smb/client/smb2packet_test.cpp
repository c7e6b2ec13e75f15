// The SMB2 packet layer on crafted bytes: every request layout, the reply
// check and its error statuses, the reply parsers (which must fail without
// reading past the reply), the signing fields, the name tables, and the
// conversions between UNIX time and Windows FILETIME.
#include "smb/client/include/smb2packet.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbobject.h"
#include "smb/client/include/smbsearchrecord.h"
#include "support/smb2_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using smb2_testing::codeOf;
using smb2_testing::contents;
using smb2_testing::le16;
using smb2_testing::le32;
using smb2_testing::le64;
using smb2_testing::le8;
using smb2_testing::utf16;
using vorn::NetBuf;
using vorn::Smb2Packet;
using wire_testing::hexOf;
using wire_testing::unhex;

struct TimeCase {
  time_t unixTime;
  uint32_t low;
  uint32_t high;
  bool both;  // the FILETIME converts back to unixTime
};

TEST(Smb2PacketTime, TableWithoutAdjustment) {
  const TimeCase cases[] = {
      {0, 0xD53E8000u, 0x019DB1DEu, true},           // 1970-01-01
      {1, 0xD5D71680u, 0x019DB1DEu, true},
      {-1, 0xD4A5E980u, 0x019DB1DEu, true},
      {1234567890, 0x3296F500u, 0x01C98E33u, true},  // 2009-02-13 23:31:30
      {-11644473600LL, 0, 0, true},                  // 1601-01-01
      {-11644473601LL, 0, 0, false},                 // before 1601: the earliest FILETIME
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.unixTime);
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(c.unixTime, false);
    EXPECT_EQ(c.low, ft.dwLowDateTime);
    EXPECT_EQ(c.high, ft.dwHighDateTime);
    if (c.both) {
      EXPECT_EQ(c.unixTime, vorn::fileTimeToUnixTime({c.low, c.high}, false));
    }
  }
  // Half a second before 1970 truncates toward zero, not down.
  EXPECT_EQ(0, vorn::fileTimeToUnixTime({0xD4F234C0u, 0x019DB1DEu}, false));
  // Past the FILETIME range: its largest value.
  const vorn::FILETIME last = vorn::unixTimeToFileTime(std::numeric_limits<time_t>::max() / 2, false);
  EXPECT_EQ(0xFFFFFFFFu, last.dwLowDateTime);
  EXPECT_EQ(0xFFFFFFFFu, last.dwHighDateTime);
}

TEST(Smb2PacketTime, DaylightSavingAdjustment) {
  const time_t january = 1704110400;  // 2024-01-01 12:00 UTC
  const time_t july = 1719835200;     // 2024-07-01 12:00 UTC
  {
    const vorn_test::TimeZone zone("UTC0");
    EXPECT_EQ(0, dstAdjustment(january));
    EXPECT_EQ(0, dstAdjustment(july));
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(july, true);
    const vorn::FILETIME plain = vorn::unixTimeToFileTime(july, false);
    EXPECT_EQ(plain.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(july, vorn::fileTimeToUnixTime(ft, true));
  }
  {
    // Central European time: summer time from the last Sunday of March to
    // the last Sunday of October. Whatever the season now, a summer time
    // counts 3600 s more than a winter time.
    const vorn_test::TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(3600, dstAdjustment(july) - dstAdjustment(january));
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(july, true);
    const vorn::FILETIME plain = vorn::unixTimeToFileTime(july + dstAdjustment(july), false);
    EXPECT_EQ(plain.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(plain.dwHighDateTime, ft.dwHighDateTime);
  }
  // A time that has no local time.
  try {
    dstAdjustment(std::numeric_limits<time_t>::max());
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("localtime EOVERFLOW?", e.what());
  }
}

// ---- Requests ----------------------------------------------------------------------

vorn::SmbHandle fileId(uint64_t persistentId, uint64_t volatileId) {
  vorn::SmbHandle h;
  h.persistentId = persistentId;
  h.volatileId = volatileId;
  h.handleKind = vorn::SMB_HANDLE_SMB2;
  return h;
}

// The FileId 0x1122, 0x3344 in hex.
const char* const FILE_ID = "2211000000000000 4433000000000000";

boost::shared_ptr<vorn::SmbFH> pipeHandle(const std::string& name) {
  // The RPC transport's values: disposition 1, desiredAccess 0x2019F,
  // createOptions 0x400040, shareAccess 3, impersonation 2.
  return boost::shared_ptr<vorn::SmbFH>(new vorn::SmbFH(boost::shared_ptr<vorn::SmbTree>(), name, 1, 0, 0x2019F, 0,
                                                         0, 0x400040, 3, 0, 2));
}

struct RequestCase {
  const char* name;
  uint16_t command;
  std::function<void(Smb2Packet&, NetBuf&)> build;
  std::string body;  // hex of everything after the 64-byte header
};

TEST(Smb2PacketRequests, EveryBodyAsLaidOut) {
  const vorn::SmbHandle h = fileId(0x1122, 0x3344);
  const std::string id = FILE_ID;
  const RequestCase cases[] = {
      {"session setup", 1, [](Smb2Packet& p, NetBuf& m) { p.sessionSetup(m, std::string("\x60\x01", 2)); },
       "1900 00 02 00000000 00000000 5800 0200 0000000000000000 6001"},
      {"logoff", 2, [](Smb2Packet& p, NetBuf& m) { p.logoff(m); }, "0400 0000"},
      {"tree connect", 3,
       [](Smb2Packet& p, NetBuf& m) {
         vorn::SmbParams params;
         params.setTree("//dc1/IPC$");
         p.treeConnect(m, params);
       },
       "0900 0000 4800 1400" + hexOf(utf16("\\\\dc1\\IPC$"))},
      {"tree disconnect", 4, [](Smb2Packet& p, NetBuf& m) { p.treeDisconnect(m, 7); }, "0400 0000"},
      {"create of a pipe", 5, [](Smb2Packet& p, NetBuf& m) { p.create(m, *pipeHandle("\\srvsvc")); },
       "3900 00 00 02000000 0000000000000000 0000000000000000 9f010200 00000000 03000000 01000000 40004000"
       " 7800 0c00 00000000 00000000" +
           hexOf(utf16("SRVSVC"))},
      {"create of a file", 5, [](Smb2Packet& p, NetBuf& m) { p.create(m, *pipeHandle("dir\\file")); },
       "3900 00 00 02000000 0000000000000000 0000000000000000 9f010200 00000000 03000000 01000000 40004000"
       " 7800 1000 00000000 00000000" +
           hexOf(utf16("dir\\file"))},
      {"create without a name", 5, [](Smb2Packet& p, NetBuf& m) { p.create(m, *pipeHandle("")); },
       "3900 00 00 02000000 0000000000000000 0000000000000000 9f010200 00000000 03000000 01000000 40004000"
       " 7800 0000 00000000 00000000 00"},
      {"print file", 5,
       [](Smb2Packet& p, NetBuf& m) {
         boost::shared_ptr<vorn::SmbFH> fh = pipeHandle("queue");
         p.openPrintFile(m, *fh);
         EXPECT_EQ("queue", fh->filename);  // restored after the call
       },
       "3900 00 00 02000000 0000000000000000 0000000000000000 9f010200 00000000 03000000 01000000 40004000"
       " 7800 0000 00000000 00000000 00"},
      {"close", 6, [h](Smb2Packet& p, NetBuf& m) { p.close(m, h); }, "1800 0000 00000000" + id},
      {"close print file", 6, [h](Smb2Packet& p, NetBuf& m) { p.closePrintFile(m, h); }, "1800 0000 00000000" + id},
      {"write", 9,
       [h](Smb2Packet& p, NetBuf& m) { p.write(m, h, reinterpret_cast<const uint8_t*>("abc"), 3, 0x100000000ULL); },
       "3100 7000 03000000 0000000001000000" + id + "00000000 03000000 0000 0000 00000000 616263"},
      {"read", 8, [h](Smb2Packet& p, NetBuf& m) { p.read(m, h, 5, 0x10000); },
       "3100 00 00 00000100 0500000000000000" + id + "00000000 00000000 00000000 0000 0000 00"},
      // OutputBufferLength never exceeds 16320 (0x3FC0).
      {"query info, large maximum", 16,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::FileInfo info(22);
         p.queryFileInfo(m, h, info, 65536);
       },
       "2900 01 16 c03f0000 6800 0000 00000000 00000000 00000000" + id},
      {"query info, small maximum", 16,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::FileInfo info(5);
         p.queryFileInfo(m, h, info, 100);
       },
       "2900 01 05 64000000 6800 0000 00000000 00000000 00000000" + id},
      {"query info, file system", 16,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::FileInfo info(5);
         info.infoType = 2;
         p.queryFileInfo(m, h, info, 16321);
       },
       "2900 02 00 c03f0000 6800 0000 00000000 00000000 00000000" + id},
      {"rename", 17,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::FileInfo info(10);
         info.fileName = "b.txt";
         info.replaceIfExists = false;
         p.setFileInfo(m, h, info);
       },
       "2100 01 0a 1e000000 6000 0000 00000000" + id + "00 00000000000000 0000000000000000 0a000000" +
           hexOf(utf16("b.txt")) + "00000000"},
      {"rename with replace", 17,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::FileInfo info(10);
         info.fileName = "c";
         info.replaceIfExists = true;
         p.setFileInfo(m, h, info);
       },
       "2100 01 0a 16000000 6000 0000 00000000" + id + "01 00000000000000 0000000000000000 02000000 6300 00000000"},
      {"query directory", 14,
       [h](Smb2Packet& p, NetBuf& m) {
         vorn::SmbSearchRecord search("d", "", 0x16, 37);
         search.dirHandle = pipeHandle("d");
         search.dirHandle->handle = h;
         p.queryDirectory(search, m, 1u << 20);
       },
       "2100 25 00 00000000" + id + "6000 0200 c03f0000 2a00"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    Smb2Packet p;
    NetBuf m;
    c.build(p, m);
    const std::string all = contents(m);
    ASSERT_GE(all.size(), 68u);
    EXPECT_EQ(std::string(4, '\0'), all.substr(0, 4));
    EXPECT_EQ("fe534d42", hexOf(all.substr(4, 4)));
    EXPECT_EQ(64, m.getUint16At(8));
    EXPECT_EQ(c.command, m.getUint16At(16));
    EXPECT_EQ(0u, m.getUint16At(18));  // CreditRequest
    EXPECT_EQ(0xFEFFu, m.getUint32At(36));
    EXPECT_EQ(c.command == 4 ? 7u : 0u, m.getUint32At(40));
    EXPECT_EQ(std::string(16, '\0'), all.substr(52, 16));
    EXPECT_EQ(hexOf(unhex(c.body)), hexOf(all.substr(68)));
  }
}

TEST(Smb2PacketRequests, SetInfoMarshalsTheClassAndTheTransactionLinksItsData) {
  const vorn::SmbHandle h = fileId(0x1122, 0x3344);
  Smb2Packet p;
  {
    NetBuf m;
    vorn::FileInfo info(4);  // basic information: four times and the attributes
    info.fileAttributes = 0x20;
    p.setFileInfo(m, h, info);
    const uint32_t length = info.getMarshalLength();
    EXPECT_EQ(length, m.getUint32At(72));
    EXPECT_EQ(100u + length, m.getLength());
    NetBuf expected;
    info.marshal(expected);
    EXPECT_EQ(contents(expected), contents(m).substr(100));
  }
  {
    NetBuf m;
    NetBuf data;
    data.putBytes("\x05\x00\x0b\x03", 4);
    p.transaction(m, h, &data, 4280);
    EXPECT_EQ(hexOf(unhex(std::string("3900 0000 17c01100") + FILE_ID +
                          "78000000 04000000 00000000 00000000 00000000 b8100000 01000000 00000000")),
              hexOf(contents(m).substr(68)));
    EXPECT_EQ(&data, m.getLinked());
    EXPECT_EQ(128u, NetBuf::totalLength(&m));
    m.unlink();
  }
}

TEST(Smb2PacketRequests, PathRequestsAndASearchWithoutHandleAreRefusedBeforeWriting) {
  Smb2Packet p;
  NetBuf m;
  vorn::FileInfo info(22);
  std::string text;
  EXPECT_EQ(14, codeOf<vorn::SMBException>([&] { p.queryPathInfo(m, "a", info); }, &text));
  EXPECT_EQ("Does not support query path info directly,you need to get a file handle ", text);
  EXPECT_EQ(14, codeOf<vorn::SMBException>([&] { p.setPathInfo(m, "a", info); }, &text));
  EXPECT_EQ("Does not support set path info directly,you need to get a file handle", text);
  vorn::SmbSearchRecord search("d", "*", 0x16, 37);
  EXPECT_EQ(14, codeOf<vorn::SMBException>([&] { p.queryDirectory(search, m, 4096); }, &text));
  EXPECT_EQ("you need to get a file handle for directory to query.", text);
  search.dirHandle = pipeHandle("d");  // opened, but no handle yet
  EXPECT_EQ(14, codeOf<vorn::SMBException>([&] { p.queryDirectory(search, m, 4096); }));
  EXPECT_EQ(0u, m.getLength());
}

TEST(Smb2PacketRequests, PipeNamesCommandNamesAndTheDump) {
  Smb2Packet p;
  const std::pair<const char*, const char*> names[] = {
      {"\\lsarpc", "LSARPC"}, {"\\samr", "SAMR"}, {"dir\\file", "dir\\file"}, {"", ""}, {"\\", ""},
      {"\\Net-Logon_1", "NET-LOGON_1"}};
  for (const auto& n : names) EXPECT_EQ(n.second, p.mapToSmb2PipeName(n.first));

  const char* const commands[] = {"SMB2 NEGOTIATE",   "SMB2 SESSION_SETUP", "SMB2 LOGOFF",     "SMB2 TREE_CONNECT",
                                  "SMB2 TREE_DISCONNECT", "SMB2 CREATE",    "SMB2 CLOSE",      "SMB2 FLUSH",
                                  "SMB2 READ",        "SMB2 WRITE",         "SMB2 LOCK",       "SMB2 IOCTL",
                                  "SMB2 CANCEL",      "SMB2 ECHO",          "SMB2 QUERY_DIRECTORY",
                                  "SMB2 CHANGE_NOTIFY", "SMB2 QUERY_INFO",  "SMB2 SET_INFO",   "SMB2 OPLOCK_BREAK"};
  for (uint16_t i = 0; i < 19; ++i) EXPECT_EQ(commands[i], p.commandName(i));
  EXPECT_EQ("Unknown SMB2 cmd 0x13", p.commandName(19));
  EXPECT_EQ("Unknown SMB2 cmd 0xfe", p.commandName(0xFE));
  NetBuf m;
  p.logoff(m);
  EXPECT_EQ("SMB2 LOGOFF", p.packetCommandName(m));

  EXPECT_EQ(2, p.getSmbVersion());
  EXPECT_FALSE(p.supportsRename());
  EXPECT_TRUE(p.isDialectSupported(0x0202));
  EXPECT_FALSE(p.isDialectSupported(0x0300));
  EXPECT_EQ("hmac-sha256", p.getSigningAlgorithm());
  p.m_maxWriteSize = 65536;
  testing::internal::CaptureStdout();
  p.print();
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, dump.find("m_pid:feff\n"));
  EXPECT_NE(std::string::npos, dump.find("m_vcNumber:0\nm_maxTransactSize:0\nm_maxReadSize:0\nm_maxWriteSize:65536\n"));
}

TEST(Smb2PacketRequests, SigningFields) {
  Smb2Packet p;
  uint8_t signature[16];
  for (int i = 0; i < 16; ++i) signature[i] = static_cast<uint8_t>(0xA0 + i);

  NetBuf setup;
  p.sessionSetup(setup, "x");
  p.putSignature(setup, signature);  // SESSION_SETUP stays unsigned
  EXPECT_FALSE(p.m_mesgIsSigned);
  EXPECT_EQ(0u, setup.getUint32At(20));
  EXPECT_EQ(std::string(16, '\0'), contents(setup).substr(52, 16));

  NetBuf m;
  p.m_pathIsDFS = true;
  p.logoff(m);
  p.setMessageId(m, 0x89ABCDEF);
  p.setSessionId(m, 0x0102030405060708ULL);
  p.setTreeId(m, 0x11223344);
  EXPECT_EQ(72u, m.getOffset());  // each restores the cursor
  p.putSignature(m, signature);
  EXPECT_TRUE(p.m_mesgIsSigned);
  EXPECT_EQ(0x10000008u, m.getUint32At(20));
  EXPECT_EQ(hexOf(unhex("efcdab8900000000")), hexOf(contents(m).substr(28, 8)));
  EXPECT_EQ(0x11223344u, m.getUint32At(40));
  EXPECT_EQ(0x0102030405060708ULL, m.getUint64At(44));
  EXPECT_EQ(hexOf(signature, 16), hexOf(contents(m).substr(52, 16)));

  uint8_t out[16] = {0};
  p.getSignature(m, out, nullptr);
  EXPECT_EQ(hexOf(signature, 16), hexOf(out, 16));
  EXPECT_EQ(hexOf(signature, 16), hexOf(contents(m).substr(52, 16)));
  const uint32_t sequence = 4;
  p.getSignature(m, out, &sequence);
  EXPECT_EQ(hexOf(signature, 16), hexOf(out, 16));
  EXPECT_EQ(std::string(16, '\0'), contents(m).substr(52, 16));
  p.putSignature(m, signature);
  p.prepareSignature(m, 9);
  EXPECT_EQ(std::string(16, '\0'), contents(m).substr(52, 16));

  // Later headers carry the signed flag; signing-capability bits.
  NetBuf next;
  p.m_pathIsDFS = false;
  p.logoff(next);
  EXPECT_EQ(0x00000008u, next.getUint32At(20));
  const std::pair<uint16_t, std::pair<bool, bool>> modes[] = {
      {0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}};
  for (const auto& m2 : modes) {
    p.m_secMode = m2.first;
    EXPECT_EQ(m2.second.first, p.isSigningEnabled());
    EXPECT_EQ(m2.second.second, p.isSigningRequired());
  }
}

// ---- Reply check ---------------------------------------------------------------------

struct CheckCase {
  const char* name;
  std::function<void(smb2_testing::Reply&)> change;
  const char* exceptionClass;  // "" when the check passes
  int rc;
  const char* text;
  uint32_t cursorAfter;  // when it passes, or for the statuses that keep the body
};

TEST(Smb2PacketReplies, TheReplyCheck) {
  const std::string errorBody = std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x00", 9);
  const CheckCase cases[] = {
      {"plain", [](smb2_testing::Reply&) {}, "", 0, "", 68},
      {"NetBIOS type", [](smb2_testing::Reply& r) { r.nbtType = 0x85; }, "SMBClientException", 2,
       "Bad NBT message type.", 0},
      {"NetBIOS length", [](smb2_testing::Reply& r) { r.lengthDelta = 1; }, "SMBClientException", 3,
       "Bad packet size: Expected=65Received=64", 0},
      {"SMB1 marker", [](smb2_testing::Reply& r) { r.marker0 = 0xFF; }, "SMBClientException", 2,
       "Bad SMB2 ProtocolId.", 0},
      {"transform marker", [](smb2_testing::Reply& r) { r.marker0 = 0xFD; }, "SMBClientException", 2,
       "Bad SMB2 ProtocolId.", 0},
      {"header size", [](smb2_testing::Reply& r) { r.structureSize = 65; }, "SMBClientException", 3,
       "Bad SMB2 Header size: Expected=64Received=65", 0},
      {"interim reply",
       [](smb2_testing::Reply& r) {
         r.flags |= 0x2;
         r.status = 0x103;
         r.command = 8;
         r.asyncId = 0x77;
       },
       "SMBException", 16, "Server responded rc 103 that  request is being processed (SMB2 cmd=8)", 68},
      {"pending without the async flag",
       [&](smb2_testing::Reply& r) {
         r.status = 0x103;
         r.body = errorBody;
       },
       "SMBException", 0x103, nullptr, 76},
      {"more processing",
       [](smb2_testing::Reply& r) {
         r.status = 0xC0000016;
         r.body = std::string("\x09\x00\x00\x00", 4);
       },
       "SMBException", static_cast<int>(0xC0000016), nullptr, 68},
      {"error without data",
       [&](smb2_testing::Reply& r) {
         r.status = 0xC0000034;
         r.body = errorBody;
       },
       "SMBException", static_cast<int>(0xC0000034), nullptr, 76},
      {"error with data",
       [](smb2_testing::Reply& r) {
         r.status = 0xC0000023;
         r.body = std::string("\x09\x00\x00\x00\x04\x00\x00\x00\x10\x00\x00\x00", 12);
       },
       "", 0, "", 76},
      {"error reply cut short",
       [](smb2_testing::Reply& r) {
         r.status = 0xC0000034;
         r.body = std::string("\x09\x00", 2);
       },
       "NetBufException", 3, nullptr, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    smb2_testing::Reply r;
    r.flags = 0x00000009;  // a signed reply
    c.change(r);
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::load(reply, r.bytes());
    const smb2_testing::Thrown t = smb2_testing::thrownBy([&] { p.recvCommon(reply, "ignored"); });
    const std::string& cls = t.cls;
    const std::string& text = t.text;
    const int rc = t.rc;
    EXPECT_EQ(c.exceptionClass, cls);
    EXPECT_EQ(c.rc, rc);
    if (c.text) {
      EXPECT_EQ(c.text, text);
    }
    if (c.cursorAfter) {
      EXPECT_EQ(c.cursorAfter, reply.getOffset());
    }
    if (cls.empty() || cls == "SMBException") {
      EXPECT_EQ(1, reply.getByteOrder());
      EXPECT_TRUE(p.m_mesgIsSigned);
      EXPECT_EQ((r.flags & 0x2) != 0, p.m_asyncResponse);
    }
  }
  // A server status reads as the error mapper's sentence.
  std::string text;
  smb2_testing::Reply r;
  r.status = 0xC0000034;
  r.body = errorBody;
  Smb2Packet p;
  NetBuf reply;
  smb2_testing::load(reply, r.bytes());
  codeOf<vorn::SMBException>([&] { p.recvCommon(reply, ""); }, &text);
  EXPECT_EQ(vorn::smbStatusText(0xC0000034), text);
  // Too short for a NetBIOS header: the buffer's own bounds check.
  NetBuf tiny;
  smb2_testing::load(tiny, std::string("\x00\x00", 2));
  EXPECT_EQ(3, codeOf<vorn::NetBufException>([&] { p.recvCommon(tiny, ""); }));
}

// ---- Reply parsers -----------------------------------------------------------------

// A NEGOTIATE reply body choosing dialect, with the blob.
std::string negotiateBody(uint16_t dialect, uint32_t maxWrite, const std::string& blob) {
  std::string b;
  le16(b, 65);
  le16(b, 3);  // SecurityMode
  le16(b, dialect);
  le16(b, 0);
  b += std::string(16, 'G');
  le32(b, 0x7);        // Capabilities
  le32(b, 8388608);    // MaxTransactSize
  le32(b, 8388608);    // MaxReadSize
  le32(b, maxWrite);   // MaxWriteSize
  le32(b, 0xD53E8000);  // SystemTime
  le32(b, 0x019DB1DE);
  le64(b, 0);  // ServerStartTime
  le16(b, 128);
  le16(b, static_cast<uint16_t>(blob.size()));
  le32(b, 0);
  return b + blob;
}

// Loads the reply and runs the reply check on it.
void received(Smb2Packet& p, NetBuf& reply, const smb2_testing::Reply& r) {
  smb2_testing::load(reply, r.bytes());
  p.recvCommon(reply, "");
}

TEST(Smb2PacketReplies, NegotiateAndSessionSetup) {
  {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.body = negotiateBody(0x0202, 65536, "\x60\x03\x06\x01\x05");
    received(p, reply, r);
    std::string blob;
    p.processNegotiate(reply, blob);
    EXPECT_EQ(3, p.m_secMode);
    EXPECT_EQ(7u, p.m_capabilities);
    EXPECT_EQ(8388608u, p.getMaxTransactSize());
    EXPECT_EQ(8388608u, p.getMaxReadSize());
    EXPECT_EQ(65536u, p.getMaxWriteSize());
    EXPECT_EQ(0, vorn::fileTimeToUnixTime(p.m_serverTime, false));
    EXPECT_EQ("\x60\x03\x06\x01\x05", blob);
    EXPECT_TRUE(p.isSigningRequired());
  }
  for (uint16_t dialect : {0x0210, 0x0300}) {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.body = negotiateBody(dialect, 65536, "");
    received(p, reply, r);
    std::string blob, text;
    EXPECT_EQ(12, codeOf<vorn::SMBClientException>([&] { p.processNegotiate(reply, blob); }, &text));
    EXPECT_EQ(dialect == 0x0210 ? "Unsupportd SMB2 dialect is used: 210" : "Unsupportd SMB2 dialect is used: 300",
              text);
  }
  {
    // A blob length past the reply.
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.body = negotiateBody(0x0202, 65536, "ab");
    r.body[58] = 3;
    received(p, reply, r);
    std::string blob;
    EXPECT_EQ(3, codeOf<vorn::NetBufException>([&] { p.processNegotiate(reply, blob); }));
    EXPECT_EQ("", blob);
  }
  {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 1;
    r.sessionId = 0x0000100000000011ULL;
    le16(r.body, 9);
    le16(r.body, 0);  // SessionFlags
    le16(r.body, 72);
    le16(r.body, 3);
    r.body += std::string("\xa1\x01\x00", 3);
    received(p, reply, r);
    std::string blob;
    uint64_t session = 0;
    p.processSessionSetup(reply, blob, session);
    EXPECT_EQ(std::string("\xa1\x01\x00", 3), blob);
    EXPECT_EQ(0x0000100000000011ULL, session);
  }
  {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 3;
    r.treeId = 5;
    le16(r.body, 16);
    le8(r.body, 2);  // ShareType: pipe
    le8(r.body, 0);
    le32(r.body, 0x8030);  // ShareFlags with encrypt data
    le32(r.body, 0);
    le32(r.body, 0x1F01FF);
    received(p, reply, r);
    uint32_t tree = 0;
    p.processTreeConnect(reply, tree);
    EXPECT_EQ(5u, tree);
    EXPECT_FALSE(p.isShareEncrypted());  // the SMB 3.0 layer's question
  }
}

// A CREATE reply body with the handle 0x1122, 0x3344 and the given contexts
// fields.
std::string createBody(uint32_t contextsOffset, uint32_t contextsLength, const std::string& contexts) {
  std::string b;
  le16(b, 89);
  le8(b, 0);   // OplockLevel
  le8(b, 0);   // Flags
  le32(b, 1);  // CreateAction: opened
  for (uint32_t t = 0; t < 4; ++t) {
    le32(b, 0xD53E8000 + t);
    le32(b, 0x019DB1DE);
  }
  le64(b, 4096);     // AllocationSize
  le64(b, 1000);     // EndofFile
  le32(b, 0x10);     // FileAttributes: directory
  le32(b, 0);        // Reserved2
  le64(b, 0x1122);
  le64(b, 0x3344);
  le32(b, contextsOffset);
  le32(b, contextsLength);
  return b + contexts;
}

TEST(Smb2PacketReplies, CreateWithAndWithoutContexts) {
  const std::string context = std::string(24, 'C');
  struct {
    const char* name;
    uint32_t offset, length;
    std::string contexts;
    bool ok;
  } cases[] = {
      {"no contexts", 0, 0, "", true},
      {"one context", 152, 24, context, true},
      {"context past the end", 152, 25, context, false},
      {"offset past the end", 0xFFFFFFF0u, 8, context, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 5;
    r.body = createBody(c.offset, c.length, c.contexts);
    received(p, reply, r);
    boost::shared_ptr<vorn::SmbFH> fh = pipeHandle("d");
    const int rc = codeOf<vorn::NetBufException>([&] { p.processCreate(reply, *fh); });
    if (!c.ok) {
      EXPECT_EQ(3, rc);
      continue;
    }
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(vorn::SMB_HANDLE_SMB2, fh->handle.handleKind);
    EXPECT_EQ(0x1122u, fh->handle.persistentId);
    EXPECT_EQ(0x3344u, fh->handle.volatileId);
    EXPECT_EQ(1u, fh->created.createAction);
    EXPECT_EQ(0xD53E8002u, fh->created.lastWriteTime.dwLowDateTime);
    EXPECT_EQ(0xD53E8003u, fh->created.changeTime.dwLowDateTime);
    EXPECT_EQ(4096u, fh->created.allocationSize);
    EXPECT_EQ(1000u, fh->created.endOfFile);
    EXPECT_EQ(0x10u, fh->created.fileAttributes);
    EXPECT_EQ("1122:3344", fh->handleText());
    EXPECT_EQ(c.offset ? 180u : 156u, reply.getOffset());
  }
}

TEST(Smb2PacketReplies, ReadWriteAndQueries) {
  // READ: DataLength bytes after the 16-byte body, never past the reply.
  for (uint32_t claimed : {5u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 8;
    le16(r.body, 17);
    le8(r.body, 80);
    le8(r.body, 0);
    le32(r.body, claimed);
    le32(r.body, 0);
    le32(r.body, 0);
    r.body += "hello";
    received(p, reply, r);
    NetBuf data;
    data.putBytes("xy", 2);
    uint32_t length = 99;
    std::string text;
    const int rc = codeOf<vorn::SMBClientException>([&] { p.processRead(reply, data, length); }, &text);
    if (claimed == 5) {
      EXPECT_EQ(-1, rc);
      EXPECT_EQ(5u, length);
      EXPECT_EQ("xyhello", contents(data));
    } else {
      EXPECT_EQ(3, rc);
      EXPECT_EQ(99u, length);
      EXPECT_EQ("xy", contents(data));
      EXPECT_NE(std::string::npos, text.find("Expected=" + std::to_string(claimed) + "Received=5"));
    }
  }
  {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 9;
    le16(r.body, 17);
    le16(r.body, 0);
    le32(r.body, 4000);
    le32(r.body, 0);
    le32(r.body, 0);
    received(p, reply, r);
    uint32_t count = 0;
    p.processWrite(reply, count);
    EXPECT_EQ(4000u, count);
  }
  // QUERY_INFO: data offset is the buffer offset of the data; the length
  // must lie inside the reply.
  for (uint32_t claimed : {4u, 5u}) {
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 16;
    le16(r.body, 9);
    le16(r.body, 72);
    le32(r.body, claimed);
    r.body += "DATA";
    received(p, reply, r);
    uint32_t offset = 0, length = 0;
    const int rc = codeOf<vorn::SMBClientException>([&] { p.processQueryPathInfo(reply, offset, length); });
    EXPECT_EQ(claimed == 4 ? -1 : 3, rc);
    if (claimed == 4) {
      EXPECT_EQ(76u, offset);
      EXPECT_EQ(4u, length);
      EXPECT_EQ(76u, reply.getOffset());
    }
  }
}

TEST(Smb2PacketReplies, QueryDirectoryStatusesAndLengths) {
  struct {
    uint32_t status;
    uint32_t claimed;
    int rc;
    bool end;
    uint32_t length;
  } cases[] = {
      {0, 8, -1, false, 8}, {0, 9, 3, false, 77}, {0x80000006, 0, -1, true, 0}, {0xC000000F, 0, -1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 14;
    r.status = c.status;
    if (c.status) {
      r.body = std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x00", 9);
      smb2_testing::load(reply, r.bytes());
      EXPECT_EQ(static_cast<int>(c.status), codeOf<vorn::SMBException>([&] { p.recvCommon(reply, ""); }));
    } else {
      le16(r.body, 9);
      le16(r.body, 72);
      le32(r.body, c.claimed);
      r.body += "ENTRIES!";
      received(p, reply, r);
    }
    vorn::SmbSearchRecord search("d", "*", 0x16, 37);
    search.outputLength = 77;
    EXPECT_EQ(c.rc, codeOf<vorn::SMBClientException>([&] { p.processQueryDirectory(reply, search); }));
    EXPECT_EQ(c.end, search.endOfSearch);
    EXPECT_EQ(c.length, search.outputLength);
    if (c.rc == -1 && c.status == 0) {
      EXPECT_EQ(76u, reply.getOffset());
    }
  }
}

// An IOCTL reply body whose output lies at outputOffset (an SMB2 offset).
std::string ioctlBody(uint32_t ctlCode, uint32_t outputOffset, uint32_t outputCount, const std::string& output) {
  std::string b;
  le16(b, 49);
  le16(b, 0);
  le32(b, ctlCode);
  le64(b, 0x1122);
  le64(b, 0x3344);
  le32(b, 112);  // InputOffset
  le32(b, 0);    // InputCount
  le32(b, outputOffset);
  le32(b, outputCount);
  le32(b, 0);
  le32(b, 0);
  return b + output;
}

TEST(Smb2PacketReplies, PipeTransaction) {
  const std::string bindAck = std::string("\x05\x00\x0c\x03", 4) + std::string(8, 'A');
  struct {
    const char* name;
    uint32_t ctlCode, offset, count;
    const char* cls;
    int rc;
  } cases[] = {
      {"bind ack", 0x0011C017, 112, 12, "", 0},
      {"other control code", 0x00060194, 112, 12, "SMBException", 15},
      {"count too large", 0x0011C017, 112, 13, "SMBException", 3},
      {"count too small", 0x0011C017, 112, 11, "SMBException", 3},
      {"offset past the end", 0x0011C017, 0x7FFFFFFF, 0, "NetBufException", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Smb2Packet p;
    NetBuf reply;
    smb2_testing::Reply r;
    r.command = 11;
    r.body = ioctlBody(c.ctlCode, c.offset, c.count, bindAck);
    received(p, reply, r);
    const smb2_testing::Thrown t = smb2_testing::thrownBy([&] { p.processTransaction(reply); });
    const std::string& cls = t.cls;
    const std::string& text = t.text;
    const int rc = t.rc;
    EXPECT_EQ(c.cls, cls);
    EXPECT_EQ(c.rc, rc);
    if (rc == 15) {
      EXPECT_EQ("Unsupported Control code (60194) received for SMB2 IOCTL, currently only PIPE_TRANSCEIVED is "
                "supported",
                text);
    }
    if (rc == 3 && cls == "SMBException") {
      EXPECT_EQ("Data length is not correct", text);
    }
    if (cls.empty()) {
      EXPECT_EQ(116u, reply.getOffset());
      EXPECT_EQ(12, reply.getUint8At(118));  // bind_ack
    }
  }
}

}  // namespace
