// The SMB1 packet layer on crafted bytes: request layouts, the tables, and
// replies that must fail with the right code without reading past the buffer.
#include "smb/client/include/smb1packet.h"

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/smb_testing.h"

#include "juvo/util/include/error_texts.h"
#include "smb/client/include/smbexception.h"

namespace {

using vorn::NetBuf;
using vorn::Smb1Packet;

// A received SMB1 reply: NetBIOS header, 32-byte SMB header, body.
struct Reply {
  uint8_t nbtType = 0;
  uint8_t marker0 = 0xFF;
  uint8_t command = 0x72;
  uint32_t status = 0;
  uint16_t pidLow = 0xFEFF;
  uint16_t tid = 0;
  uint16_t uid = 0;
  int lengthDelta = 0;  // added to the NetBIOS length
  std::string body;

  void load(NetBuf& buf) const {
    std::string smb;
    smb += static_cast<char>(marker0);
    smb += "SMB";
    smb += static_cast<char>(command);
    for (int i = 0; i < 4; ++i) smb += static_cast<char>((status >> (8 * i)) & 0xFF);
    smb += '\x98';                   // Flags
    smb += std::string("\x03\xC8", 2);  // Flags2
    smb += std::string(12, '\0');    // PIDHigh, signature, reserved
    smb += static_cast<char>(tid & 0xFF);
    smb += static_cast<char>(tid >> 8);
    smb += static_cast<char>(pidLow & 0xFF);
    smb += static_cast<char>(pidLow >> 8);
    smb += static_cast<char>(uid & 0xFF);
    smb += static_cast<char>(uid >> 8);
    smb += std::string(2, '\0');  // MID
    smb += body;
    const uint32_t length = static_cast<uint32_t>(static_cast<int>(smb.size()) + lengthDelta);
    std::string all;
    all += static_cast<char>(nbtType);
    all += static_cast<char>((length >> 16) & 0xFF);
    all += static_cast<char>((length >> 8) & 0xFF);
    all += static_cast<char>(length & 0xFF);
    all += smb;
    buf.putBytes(all.data(), all.size());
    buf.setCursor(0);
  }
};

Reply makeReply(uint8_t command, const std::string& body, uint32_t status = 0) {
  Reply r;
  r.command = command;
  r.body = body;
  r.status = status;
  return r;
}

void le16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void le32(std::string& s, uint32_t v) {
  le16(s, static_cast<uint16_t>(v & 0xFFFF));
  le16(s, static_cast<uint16_t>(v >> 16));
}

// A NEGOTIATE reply body (extended security) with the given blob.
std::string negotiateBody(uint32_t maxBuffer, uint8_t challengeLength, uint16_t byteCount, const std::string& blob) {
  std::string b;
  b += '\x11';      // WordCount
  le16(b, 0);       // DialectIndex
  b += '\x03';      // SecurityMode
  le16(b, 50);      // MaxMpxCount
  le16(b, 1);       // MaxNumberVcs
  le32(b, maxBuffer);
  le32(b, 65536);   // MaxRawSize
  le32(b, 0x1234);  // SessionKey
  le32(b, 0x8000E3FD);
  le32(b, 1);  // SystemTime
  le32(b, 2);
  le16(b, 0);  // ServerTimeZone
  b += static_cast<char>(challengeLength);
  le16(b, byteCount);
  b += std::string(16, 'G');
  return b + blob;
}

using smb_testing::codeOf;

TEST(Smb1Packet, CommandNamesAndTheUnknownCode) {
  Smb1Packet p;
  const std::pair<uint16_t, const char*> names[] = {
      {0x00, "SMB MKDIR"},          {0x01, "SMB RMDIR"},           {0x04, "SMB CLOSE"},
      {0x06, "SMB DELETE"},         {0x07, "SMB RENAME"},          {0x25, "SMB TRANSACTION"},
      {0x26, "SMB TRANS_SECONDARY"}, {0x2D, "SMB OPEN_ANDX"},      {0x2E, "SMB READ_ANDX"},
      {0x2F, "SMB WRITE_ANDX"},     {0x32, "SMB TRANS2"},          {0x70, "SMB TREE_CONNECT"},
      {0x71, "SMB TREE_DISCONNECT"}, {0x72, "SMB NEGOTIATE"},      {0x73, "SMB SESSION_SETUP_ANDX"},
      {0x74, "SMB LOGOFF_ANDX"},    {0x75, "SMB TREE_CONNECT_ANDX"}, {0xA0, "SMB NT_TRANSACT"},
      {0xA1, "SMB NT_TRANSACT_2"},  {0xA2, "SMB NT_CREATE_ANDX"},  {0xA4, "SMB CANCEL"},
      {0xC0, "SMB OPEN_PRINT_FILE"}, {0xC2, "SMB CLOSE_PRINT_FILE"}, {0xFF, "SMB NO_ANDX"}};
  std::set<std::string> distinct;
  for (const auto& n : names) {
    EXPECT_EQ(n.second, p.commandName(n.first));
    distinct.insert(p.commandName(n.first));
  }
  EXPECT_EQ(24u, distinct.size());
  NetBuf msg;
  p.putHeader(msg, 0x99);
  EXPECT_EQ("Unknown SMB cmd 0x99", p.packetCommandName(msg));
  EXPECT_EQ("Unknown SMB cmd 0x3", p.commandName(3));
  EXPECT_EQ(36u, msg.getOffset());  // the cursor is not moved
}

TEST(Smb1Packet, MidWrapsAndCancelCarriesZero) {
  Smb1Packet p;
  uint16_t last = Smb1Packet::nextMid();
  for (int i = 0; i < 70000 && last != 65535; ++i) last = Smb1Packet::nextMid();
  ASSERT_EQ(65535, last);
  NetBuf cancel;
  p.putHeader(cancel, 0xA4);
  EXPECT_EQ(0, cancel.getUint16At(34));
  NetBuf next;
  p.putHeader(next, 0x71);
  EXPECT_EQ(0, next.getUint16At(34));  // the cancel took no MID
  EXPECT_EQ(1, Smb1Packet::nextMid());
}

TEST(Smb1Packet, MidCounterGivesEveryValueOnceAcrossThreads) {
  static const int perThread = 20000;
  std::vector<uint16_t> a, b;
  auto take = [](std::vector<uint16_t>* out) {
    for (int i = 0; i < perThread; ++i) out->push_back(Smb1Packet::nextMid());
  };
  std::thread t1(take, &a), t2(take, &b);
  t1.join();
  t2.join();
  std::set<uint16_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(static_cast<size_t>(2 * perThread), all.size());
}

TEST(Smb1Packet, HeaderFieldsFollowTheMembers) {
  Smb1Packet p;
  p.m_pid = 0x12345678;
  NetBuf neg;
  p.putHeader(neg, 0x72);
  EXPECT_EQ(0, neg.getUint16At(16));       // PIDHigh
  EXPECT_EQ(0xFEFF, neg.getUint16At(30));  // PIDLow
  EXPECT_EQ(0x18, neg.getUint8At(13));
  EXPECT_EQ(0xC807, neg.getUint16At(14));
  NetBuf other;
  p.m_pathIsCaseless = false;
  p.m_capabilities = 0x80000000;
  p.m_pathIsDFS = true;
  p.putHeader(other, 0x75);
  EXPECT_EQ(0x1234, other.getUint16At(16));
  EXPECT_EQ(0x5678, other.getUint16At(30));
  EXPECT_EQ(0x10, other.getUint8At(13));
  EXPECT_EQ(0xD817, other.getUint16At(14));
  p.setSessionId(other, 0x10064);
  p.setTreeId(other, 0x7);
  EXPECT_EQ(0x64, other.getUint16At(32));
  EXPECT_EQ(7, other.getUint16At(28));
  EXPECT_EQ(36u, other.getLength());
}

TEST(Smb1Packet, SignatureFields) {
  Smb1Packet p;
  NetBuf msg;
  p.putHeader(msg, 0x71);
  const uint8_t sig[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  p.putSignature(msg, sig);
  const std::string before(reinterpret_cast<const char*>(msg.getStart()), msg.getLength());
  uint8_t out[8] = {0};
  p.getSignature(msg, out, nullptr);
  EXPECT_EQ(0, std::memcmp(sig, out, 8));
  EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(msg.getStart()), msg.getLength()));
  const uint32_t seq = 9;
  p.getSignature(msg, out, &seq);
  EXPECT_EQ(9u, msg.getUint32At(18));
  EXPECT_EQ(0u, msg.getUint32At(22));
  p.m_secMode = 0x04;
  EXPECT_TRUE(p.isSigningEnabled());
  EXPECT_FALSE(p.isSigningRequired());
  p.m_secMode = 0x0C;
  EXPECT_TRUE(p.isSigningRequired());
  EXPECT_EQ("md5", p.getSigningAlgorithm());
  EXPECT_EQ(1, p.getSmbVersion());
  EXPECT_TRUE(p.supportsRename());
}

TEST(Smb1Packet, InformationLevels) {
  const std::pair<uint32_t, uint16_t> table[] = {
      {1, 0x0101},  {2, 0x0102},  {3, 0x0104},  {4, 0x0101},   {5, 0x0102},   {6, 0x03EE},  {7, 0x0103},
      {12, 0x0104}, {13, 0x0102}, {18, 0x0107}, {21, 0x0108},  {22, 0x0109},  {28, 0x010B}, {0x200, 0x200},
      {0x203, 0x203}, {0x204, 0x204}, {9, 9}};
  for (const auto& row : table) EXPECT_EQ(row.second, Smb1Packet::toFindInfoLevel(row.first)) << row.first;
}

TEST(Smb1Packet, AllInformationGoesPassThroughWhenTheServerOffersIt) {
  Smb1Packet p;
  vorn::SmbHandle h;
  h.fid = 0x4001;
  h.handleKind = vorn::SMB_HANDLE_SMB1;
  vorn::FileInfo all(18);
  NetBuf msg;
  p.queryFileInfo(msg, h, all, 4096);
  EXPECT_EQ(0x0107, msg.getUint16At(74));
  p.m_capabilities = 0x00002000;
  p.queryFileInfo(msg, h, all, 4096);
  EXPECT_EQ(0x4001, msg.getUint16At(72));
  EXPECT_EQ(0x03FA, msg.getUint16At(74));
  vorn::FileInfo basic(4);
  p.queryPathInfo(msg, "a\\b", basic);
  EXPECT_EQ(0x0101, msg.getUint16At(72));
}

TEST(Smb1Packet, Trans2RequestSizes) {
  Smb1Packet p;
  // FIND_FIRST2 of pattern "x.txt" in "dir": search path of 9 characters.
  vorn::SmbSearchRecord search("dir", "x.txt", 0x16, 3);
  NetBuf msg;
  p.queryDirectory(search, msg, 0);
  EXPECT_EQ(0x32, msg.getUint8At(8));
  EXPECT_EQ(15, msg.getUint8At(36));
  EXPECT_EQ(32, msg.getUint16At(37));  // TotalParameterCount
  EXPECT_EQ(32, msg.getUint16At(55));  // ParameterCount
  EXPECT_EQ(68, msg.getUint16At(57));  // ParameterOffset
  EXPECT_EQ(1, msg.getUint16At(65));   // Setup[0]: FIND_FIRST2
  EXPECT_EQ(35, msg.getUint16At(67));  // ByteCount
  EXPECT_EQ(72u + 32u, msg.getLength());
  EXPECT_EQ(0x104, msg.getUint16At(78));  // level of class 3
  EXPECT_EQ('d', msg.getUint16At(84));
  EXPECT_EQ('\\', msg.getUint16At(90));

  // FIND_NEXT2 carries the search id, resume key and resume name.
  search.firstCall = false;
  search.searchId = 0x77;
  search.resumeKey = 0xABCDEF;
  search.setResumeName("f32");
  p.queryDirectory(search, msg, 0);
  EXPECT_EQ(2, msg.getUint16At(65));
  EXPECT_EQ(2 * 3 + 14, msg.getUint16At(37));
  EXPECT_EQ(0x77, msg.getUint16At(72));
  EXPECT_EQ(32, msg.getUint16At(74));
  EXPECT_EQ(0xABCDEFu, msg.getUint32At(78));
  EXPECT_EQ(6, msg.getUint16At(82));
  EXPECT_EQ('f', msg.getUint16At(84));

  // A rename set of a 4-character name: 20 data bytes.
  vorn::FileInfo rename(10);
  rename.fileName = "n\xC5\x81me";  // UTF-8 name of 4 characters
  rename.replaceIfExists = true;
  vorn::SmbHandle h;
  h.fid = 9;
  p.setFileInfo(msg, h, rename);
  EXPECT_EQ(20, msg.getUint16At(39));  // TotalDataCount
  EXPECT_EQ(20, msg.getUint16At(59));  // DataCount
  EXPECT_EQ(76, msg.getUint16At(61));  // DataOffset
  EXPECT_EQ(31, msg.getUint16At(67));  // ByteCount
  EXPECT_EQ(1, msg.getUint8At(80));
  EXPECT_EQ(8u, msg.getUint32At(88));
  EXPECT_EQ(0x141, msg.getUint16At(94));  // the name goes out as UTF-16
  EXPECT_EQ(100u, msg.getLength());

  // A disposition set marshals one byte.
  vorn::FileInfo disposition(13);
  p.setFileInfo(msg, h, disposition);
  EXPECT_EQ(1, msg.getUint16At(59));
  EXPECT_EQ(12, msg.getUint16At(67));
  EXPECT_EQ(1, msg.getUint8At(80));
}

TEST(Smb1Packet, PipeTransactionLinksItsData) {
  Smb1Packet p;
  vorn::SmbHandle h;
  h.fid = 0x4001;
  NetBuf empty;
  NetBuf msg;
  p.transaction(msg, h, &empty, 1024);
  EXPECT_EQ(0, msg.getUint16At(39));  // TotalDataCount
  EXPECT_EQ(0, msg.getUint16At(59));  // DataCount
  EXPECT_EQ(15, msg.getUint16At(69));
  EXPECT_EQ(86u, msg.getLength());
  EXPECT_EQ(82, msg.getUint16At(57));  // ParameterOffset: behind "\PIPE\"
  EXPECT_EQ(82, msg.getUint16At(61));

  NetBuf pdu;
  pdu.putBytes("0123456789", 10);
  NetBuf msg2;
  p.transaction(msg2, h, &pdu, 1024);
  EXPECT_EQ(&pdu, msg2.getLinked());
  EXPECT_EQ(10, msg2.getUint16At(39));
  EXPECT_EQ(25, msg2.getUint16At(69));
  EXPECT_EQ(0x26, msg2.getUint16At(65));
  EXPECT_EQ(0x4001, msg2.getUint16At(67));
  EXPECT_EQ(96u, NetBuf::totalLength(&msg2));
  msg2.unlink();
}

TEST(Smb1Packet, EmptyCreateNameAndRename) {
  Smb1Packet p;
  vorn::SmbFH fh(boost::shared_ptr<vorn::SmbTree>(), "", 1, 0, 0x81, 0, 0, 0, 3, 0, 2);
  NetBuf msg;
  p.create(msg, fh);
  EXPECT_EQ(24, msg.getUint8At(36));
  EXPECT_EQ(0, msg.getUint16At(42));            // NameLength
  EXPECT_EQ(3, msg.getUint16At(36 + 1 + 48));   // ByteCount
  EXPECT_EQ(36u + 1 + 48 + 2 + 1 + 2, msg.getLength());

  NetBuf ren;
  p.rename(ren, "ab", "c", 0x16);
  EXPECT_EQ(0x07, ren.getUint8At(8));
  EXPECT_EQ(2 * 3 + 7, ren.getUint16At(39));
  EXPECT_EQ(41u + 13, ren.getLength());
  EXPECT_EQ(0, (ren.getLength() - 6) % 2);  // the new name starts at an even offset
}

TEST(Smb1Packet, NegotiateReplyValues) {
  Smb1Packet p;
  NetBuf r;
  makeReply(0x72, negotiateBody(0xFFFF, 0, 16 + 300, std::string(300, '\x60'))).load(r);
  p.recvCommon(r, "");
  std::string blob;
  p.processNegotiate(r, blob);
  EXPECT_EQ(300u, blob.size());
  EXPECT_EQ(0xFFFFu, p.m_maxBufferSize);
  EXPECT_EQ(50, p.m_maxMpx);
  EXPECT_EQ(0x8000E3FDu, p.m_capabilities);
  EXPECT_EQ(2u, p.m_serverTime.dwHighDateTime);

  NetBuf e;
  makeReply(0x72, negotiateBody(4096, 0, 16, "")).load(e);
  p.recvCommon(e, "");
  std::string none;
  p.processNegotiate(e, none);
  EXPECT_TRUE(none.empty());
}

TEST(Smb1Packet, BadNegotiateReplies) {
  std::string text;
  {
    Smb1Packet p;
    NetBuf r;
    makeReply(0x72, negotiateBody(0x10000, 0, 16, "")).load(r);
    p.recvCommon(r, "");
    std::string blob;
    EXPECT_EQ(static_cast<int>(0xC0000023), codeOf([&] { p.processNegotiate(r, blob); }, &text));
    EXPECT_EQ("SMB Negotiate: Maximum negotiated buffer size 65536 greater than 16-bit!!", text);
    EXPECT_EQ(0x10000u, p.m_maxBufferSize);
    EXPECT_EQ(0u, p.m_maxRawSize);  // nothing after it was read
    EXPECT_EQ(36u + 12, r.getOffset());  // just behind MaxBufferSize
  }
  {
    Smb1Packet p;
    NetBuf r;
    makeReply(0x72, negotiateBody(4096, 0, 16 + 10, std::string(9, 'x'))).load(r);
    p.recvCommon(r, "");
    std::string blob;
    EXPECT_EQ(3, codeOf([&] { p.processNegotiate(r, blob); }, &text));
    EXPECT_EQ("SMB Negotiate: Bad bloblen (expected=9) (actual=10)", text);
    EXPECT_TRUE(blob.empty());
  }
  {
    Smb1Packet p;
    NetBuf r;
    std::string cut = negotiateBody(4096, 0, 16, "");
    cut.resize(20);
    makeReply(0x72, cut).load(r);
    p.recvCommon(r, "");
    std::string blob;
    EXPECT_THROW(p.processNegotiate(r, blob), vorn::NetBufException);
  }
}

TEST(Smb1Packet, BadReplyHeaders) {
  Smb1Packet p;
  p.m_pid = 0x00010203;
  std::string text;
  struct Case {
    Reply reply;
    int code;
    const char* text;
  };
  Reply keepAlive;
  keepAlive.nbtType = 0x85;
  Reply smb2;
  smb2.marker0 = 0xFE;
  Reply longer;
  longer.lengthDelta = 4;
  Reply foreign;
  foreign.pidLow = 0x1111;
  const Case cases[] = {
      {keepAlive, 2, "Bad NBT message type or SMB signature."},
      {smb2, 11, "Message is a SMB2 Protocol"},
      {longer, 3, "Bad packet size: Expected=36Received=32"},
      {foreign, 1, "Bad Process ID (received=4369)(expected 66051)"},
  };
  for (const Case& c : cases) {
    NetBuf r;
    c.reply.load(r);
    EXPECT_EQ(c.code, codeOf([&] { p.recvCommon(r, ""); }, &text));
    EXPECT_EQ(c.text, text);
  }
  Reply ours;
  ours.pidLow = 0x0203;
  NetBuf r;
  ours.load(r);
  p.recvCommon(r, "");
  EXPECT_EQ(36u, r.getOffset());

  NetBuf tiny;
  tiny.putBytes("\0\0", 2);
  EXPECT_THROW(p.recvCommon(tiny, ""), vorn::NetBufException);
}

TEST(Smb1Packet, FailedStatusKeepsTheCursorOnTheBody) {
  Smb1Packet p;
  Reply failed;
  failed.status = 0xC0000001;
  failed.body = std::string("\0\0\0", 3);
  NetBuf r;
  failed.load(r);
  try {
    p.recvCommon(r, "");
    FAIL() << "no exception";
  } catch (const vorn::SMBException& e) {
    EXPECT_EQ(static_cast<int>(0xC0000001), e.rc());
    EXPECT_EQ(vorn::format("Window Errors (status=0xc0000001) %s", vorn::WinErrorToString(static_cast<int>(0xC0000001))),
              e.what());
  }
  EXPECT_EQ(36u, r.getOffset());
}

TEST(Smb1Packet, BadTransactionReplies) {
  Smb1Packet p;
  std::string text;
  {
    NetBuf r;
    makeReply(0x32, std::string("\x09") + std::string(30, '\0')).load(r);
    p.recvCommon(r, "");
    uint32_t off = 0, len = 0;
    EXPECT_EQ(5, codeOf([&] { p.processQueryFileInfo(r, off, len); }, &text));
    EXPECT_EQ("SMBClient::recvTrans2Common - bad word count (9).", text);
  }
  {
    std::string body(1, '\x12');  // WordCount 18 with SetupCount 1
    body += std::string(3 + 32, '\0');
    body += '\x01';
    body += std::string(2 + 2 + 3 + 4, '\0');  // setup, ByteCount, pad, LengthNeeded
    NetBuf r;
    makeReply(0xA0, body).load(r);
    p.recvCommon(r, "");
    uint32_t needed = 0;
    EXPECT_EQ(5, codeOf([&] { p.processNTTransQuerySecDesc(r, needed); }, &text));
    EXPECT_EQ("SMBClient::recvNTTransCommon - bad word count (18).", text);
    body[0] = '\x13';
    NetBuf ok;
    makeReply(0xA0, body).load(ok);
    p.recvCommon(ok, "");
    EXPECT_NO_THROW(p.processNTTransQuerySecDesc(ok, needed));
  }
  {
    // No such file: the entry count is 0 and nothing of the body is read.
    vorn::SmbSearchRecord search("", "nomatch*", 0x16, 260);
    search.entryCount = 5;
    NetBuf r;
    makeReply(0x32, "", 0xC000000F).load(r);
    r.setCursor(36);
    p.processQueryDirectory(r, search);
    EXPECT_EQ(0, search.entryCount);
    EXPECT_TRUE(search.firstCall);
  }
  {
    // A TRANS2 reply cut inside its words.
    NetBuf r;
    makeReply(0x32, std::string("\x0a\x01", 2)).load(r);
    p.recvCommon(r, "");
    EXPECT_THROW(p.processSetFileInfo(r), vorn::NetBufException);
  }
}

TEST(Smb1Packet, SecurityDescriptorRequests) {
  Smb1Packet p;
  NetBuf query;
  p.ntTransQuerySecDesc(query, 0x4001, 0x7, 16);
  EXPECT_EQ(0xA0, query.getUint8At(8));
  EXPECT_EQ(19, query.getUint8At(36));
  EXPECT_EQ(8u, query.getUint32At(40));   // TotalParameterCount
  EXPECT_EQ(4u, query.getUint32At(48));   // MaxParameterCount
  EXPECT_EQ(16u, query.getUint32At(52));  // MaxDataCount
  EXPECT_EQ(76u, query.getUint32At(60));  // ParameterOffset
  EXPECT_EQ(0u, query.getUint32At(68));   // DataOffset: no data
  EXPECT_EQ(0, query.getUint8At(72));     // SetupCount
  EXPECT_EQ(6, query.getUint16At(73));    // QUERY_SECURITY_DESC
  EXPECT_EQ(11, query.getUint16At(75));
  EXPECT_EQ(0x4001, query.getUint16At(80));
  EXPECT_EQ(0x7u, query.getUint32At(84));
  EXPECT_EQ(88u, query.getLength());

  vorn::SecurityDescriptor sd(1, 0x8004);
  sd.setOwner(vorn::SID("S-1-5-32-544"));
  NetBuf set;
  p.ntTransSetSecDesc(set, 0x4001, sd);
  EXPECT_EQ(sd.size(), set.getUint32At(44));  // TotalDataCount
  EXPECT_EQ(0u, set.getUint32At(48));         // MaxParameterCount
  EXPECT_EQ(84u, set.getUint32At(68));        // DataOffset
  EXPECT_EQ(3, set.getUint16At(73));
  EXPECT_EQ(sd.size() + 11, set.getUint16At(75));
  EXPECT_EQ(static_cast<uint32_t>(sd.populated & 0xF) + 0x20000000u, set.getUint32At(84));
}

TEST(Smb1Packet, PrintWritesTheMembers) {
  Smb1Packet p;
  p.m_pid = 0xABC;
  p.m_maxBufferSize = 16644;
  p.m_sessionKey = 0xBEEF;
  testing::internal::CaptureStdout();
  p.print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("m_pid:abc\nm_pathIsCaseless:true\n"));
  EXPECT_NE(std::string::npos, out.find("m_vcNumber:1\nm_maxBufferSize:16644\n"));
  EXPECT_NE(std::string::npos, out.find("m_async:false\n"));
  EXPECT_EQ(out.size() - 18, out.find("m_sessionKey:beef\n"));
}

}  // namespace
