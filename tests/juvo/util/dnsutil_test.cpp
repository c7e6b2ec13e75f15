// The DNS client: query encoding, reply decoding (compression pointers and
// their limits, hostile input), the record builders, the client socket's
// receive operations, and the query engine against dnsmasq, against scripted
// servers that misbehave on purpose, and against the Samba DC's DNS.
//
// Every server of these tests listens on a loopback address, port 53, inside
// a network namespace of the test's own; the Samba DC, started once for the
// program, listens on its own loopback address in the program's network
// namespace. No query goes anywhere else.
#include "juvo/util/include/dnsutil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "juvo/lumo/names.h"
#include "support/net_testing.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

using vorn::BsdSocket;
using vorn::DnsMessage;
using vorn::DnsMessagePtr;
using vorn::DnsRecord;
using vorn::DnsRecordPtr;
using vorn::HostentPtr;
using vorn::NetBuf;
using vorn::NSLooker;
using vorn::SrvRecordList;
using vorn::SrvRecordPtr;

namespace {

// ---- Wire building ------------------------------------------------------------

std::string be16(unsigned v) {
  // The high byte goes first and bits above the sixteenth are dropped, so be16(0x0185) gives the
  // bytes 01 85.
  std::string s(2, '\0');
  s[0] = static_cast<char>((v >> 8) & 0xFF);
  s[1] = static_cast<char>(v & 0xFF);
  return s;
}

// Upper half first, so 0x01020304 becomes the bytes 01 02 03 04.
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Labels as length byte and bytes, then the zero byte.
std::string wireName(const std::string& name) {
  std::string out;
  std::string::size_type start = 0;
  while (start <= name.size()) {
    std::string::size_type dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    // Empty pieces from leading, doubled or trailing dots are skipped, since a zero length byte
    // would end the name early. "c.d" becomes 01 'c' 01 'd' 00. The length is not limited here, so
    // a label over 63 bytes yields a length byte that is no longer a label's.
    if (dot > start) out += static_cast<char>(dot - start) + name.substr(start, dot - start);
    start = dot + 1;
  }
  return out + std::string(1, '\0');
}

// The two top bits mark a pointer and the other fourteen hold an offset from the start of the
// message. ptrTo(12) is C0 0C and leads to the first byte after the header, which in these
// messages is the name of the question.
std::string ptrTo(unsigned offset) { return be16(0xC000 | offset); }

// Six 16-bit fields make the 12 bytes that the offsets in the tests count from. The four counts
// are written as given, so a test can promise more records than it supplies.
std::string header(uint16_t id, uint16_t word, uint16_t qd, uint16_t an, uint16_t ns, uint16_t ar) {
  return be16(id) + be16(word) + be16(qd) + be16(an) + be16(ns) + be16(ar);
}

// The class defaults to 1, the Internet class; another value is used to build a question that must
// not match.
std::string question(const std::string& name, uint16_t type, uint16_t cls = 1) {
  return wireName(name) + be16(type) + be16(cls);
}

// One resource record; owner is already in wire form (labels or a pointer).
std::string rr(const std::string& owner, uint16_t type, const std::string& rdata, uint32_t ttl = 300) {
  // The length field is taken from the data, so a record made here is consistent in itself. Tests
  // that want a short one cut the finished bytes afterwards.
  return owner + be16(type) + be16(1) + be32(ttl) + be16(static_cast<unsigned>(rdata.size())) + rdata;
}

std::string aData(const char* dotted) {
  in_addr a;
  ::inet_pton(AF_INET, dotted, &a);
  // inet_pton leaves the address in network order, so the four bytes can be copied in the order of
  // the dotted text.
  return std::string(reinterpret_cast<const char*>(&a), 4);
}

// The target has to come in wire form, either labels with their zero byte or labels that end in a
// pointer. The fixed fields before it take six bytes.
std::string srvData(uint16_t priority, uint16_t weight, uint16_t port, const std::string& targetWire) {
  return be16(priority) + be16(weight) + be16(port) + targetWire;
}

boost::shared_ptr<NetBuf> bufferOf(const std::string& bytes) {
  boost::shared_ptr<NetBuf> b = boost::make_shared<NetBuf>();
  // Byte order 0 makes the buffer big-endian, as DNS numbers are. Writing moves the cursor to the
  // end, so it is set back to 0 for the decoder to start at the header.
  b->setByteOrder(0);
  b->putBytes(bytes.data(), bytes.size());
  b->setCursor(0);
  return b;
}

std::string bytesOf(const NetBuf& b) {
  // Takes the whole content from its start, wherever the cursor stands.
  return std::string(reinterpret_cast<const char*>(b.getStart()), b.getLength());
}

uint32_t inetAddr(const char* dotted) {
  in_addr a;
  ::inet_pton(AF_INET, dotted, &a);
  // The value stays in network byte order, which is the form lookupPtr is called with.
  return a.s_addr;
}

// The top bit of the flag word tells a reply from a query. The decoder refuses a message without
// it.
const uint16_t REPLY = 0x8000;

// ---- Encoding -------------------------------------------------------------------

TEST(DnsMessageEncode, QueryBytesFollowTheHeaderLayout) {
  DnsMessage q;
  q.reset(0, vorn::DNS_FLAG_RD);
  q.addQuestion("www.example.test", vorn::DNS_TYPE_A, vorn::DNS_CLASS_IN);
  boost::shared_ptr<NetBuf> out = q.toNetBuf();
  const std::string bytes = bytesOf(*out);
  // The id is drawn while the message is encoded, so it can be read back only after toNetBuf().
  const uint16_t id = q.header().id;
  EXPECT_EQ(header(id, 0x0100, 1, 0, 0, 0) + question("www.example.test", 1), bytes);
  EXPECT_NE(1, out->getByteOrder()) << "big-endian buffer";

  DnsMessage plain;
  plain.reset(0, 0);
  plain.addQuestion("x.test", vorn::DNS_TYPE_SRV, vorn::DNS_CLASS_IN);
  const std::string p = bytesOf(*plain.toNetBuf());
  EXPECT_EQ(header(plain.header().id, 0x0000, 1, 0, 0, 0) + question("x.test", 33), p);
}

TEST(DnsMessageEncode, OpcodeAndFlagsArePlacedInTheFlagWord) {
  DnsMessage q;
  // The flags occupy seven bits from bit 4 and the opcode starts at bit 11. Here that gives 0x07F0
  // | 0x1000 = 0x17F0. The eighth flag bit would land on bit 11 and turn opcode 2 into 3, so it
  // must be masked off.
  q.reset(2, 0x7F | 0x80);  // the top bit of the flag byte is not written
  boost::shared_ptr<NetBuf> out = q.toNetBuf();
  EXPECT_EQ(be16((0x7F << 4) | (2 << 11)), bytesOf(*out).substr(2, 2));
}

TEST(DnsMessageEncode, TrailingAndDoubledDotsGiveTheSameBytes) {
  const char* forms[] = {"www.example.test", "www.example.test.", "www..example.test", ".www.example..test."};
  std::string expected;
  for (const char* name : forms) {
    DnsMessage q;
    q.reset(0, vorn::DNS_FLAG_RD);
    q.addQuestion(name, 1, 1);
    // The id differs from one encoding to the next, so the first two bytes are left out of the
    // comparison. The plain form comes first and sets the bytes the others have to match.
    std::string bytes = bytesOf(*q.toNetBuf()).substr(2);  // without the id
    if (expected.empty()) expected = bytes;
    EXPECT_EQ(expected, bytes) << name;
  }
}

TEST(DnsMessageEncode, EveryEncodingDrawsANewId) {
  DnsMessage q;
  q.reset(0, 0);
  q.addQuestion("a.test", 1, 1);
  std::set<uint16_t> ids;
  for (int i = 0; i < 4; ++i) {
    boost::shared_ptr<NetBuf> out = q.toNetBuf();
    uint16_t wire = static_cast<uint16_t>((out->getStart()[0] << 8) | out->getStart()[1]);
    EXPECT_EQ(q.header().id, wire) << "the message keeps the id it wrote last";
    ids.insert(wire);
  }
  // Only two different ids out of four are asked for, since 16-bit ids may repeat by chance.
  EXPECT_GE(ids.size(), 2u);
}

TEST(DnsMessageEncode, RecordsAreWrittenWithTheirLengths) {
  DnsMessage m;
  m.reset(0, 0);
  DnsRecordPtr a(new DnsRecord());
  a->name = "h.test";
  a->type = 1;
  a->dnsClass = 1;
  a->ttl = 0x01020304;
  const std::string data("\xC0\x00\x02\x01", 4);
  a->data.putBytes(data.data(), data.size());
  // The same record object goes into two sections. The header counts are not set by hand; encoding
  // takes them from the lists, and the checks below read them back as 1, 1 and 0.
  m.answers().push_back(a);
  m.additional().push_back(a);
  const std::string bytes = bytesOf(*m.toNetBuf());
  const std::string record = wireName("h.test") + be16(1) + be16(1) + be32(0x01020304) + be16(4) + data;
  EXPECT_EQ(header(m.header().id, 0, 0, 1, 0, 1) + record + record, bytes);
  EXPECT_EQ(1, m.getHeader().ancount);
  EXPECT_EQ(1, m.getHeader().arcount);
  EXPECT_EQ(0, m.getHeader().qdcount);
}

TEST(DnsMessageEncode, OverlongNamesAndLabelsAreRefused) {
  const std::string label64(64, 'a');
  // The two names each break one limit. 63 + 1 + 63 + 1 + 63 + 1 + 62 is 254, one above the limit
  // for a name, while each of its labels stays within 63 bytes. The other name is short but has a
  // label of 64.
  const std::string name254 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                              std::string(62, 'd');
  ASSERT_EQ(254u, name254.size());
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {label64 + ".test", "the length(64) of label '" + label64 + "' exceeds the DNS label size limit"},
      {name254, "the length(254) of name '" + name254 + "' exceeds the DNS name size limit"},
  };
  for (const Case& c : cases) {
    DnsMessage q;
    q.reset(0, 0);
    // The question is accepted whatever its length. The limits are applied when the message is
    // encoded, so the exception is expected from toNetBuf().
    q.addQuestion(c.name, 1, 1);
    try {
      q.toNetBuf();
      ADD_FAILURE() << c.name;
    } catch (const vorn::BadDataException& e) {
      EXPECT_EQ(c.message, e.what());
      EXPECT_EQ(0, e.rc());
    }
  }
}

TEST(DnsMessage, ResetEmptiesEverything) {
  boost::shared_ptr<NetBuf> in =
      bufferOf(header(7, REPLY | 0x0003, 1, 1, 0, 0) + question("a.test", 1) + rr(ptrTo(12), 1, aData("192.0.2.1")));
  DnsMessage m(in);
  // The message was filled by decoding a reply with id 7 and rcode 3, so the zeros below can only
  // come from the reset. The flags are the one header field that reset takes from its argument
  // here.
  m.reset(0, 0x10);
  EXPECT_TRUE(m.questions().empty());
  EXPECT_TRUE(m.answers().empty());
  EXPECT_EQ(0, m.header().id);
  EXPECT_EQ(0, m.header().rcode);
  EXPECT_EQ(0x10, m.header().flags);
  EXPECT_EQ(0, m.lastAdditionalOffset());
}

// ---- Decoding ---------------------------------------------------------------------

TEST(DnsMessageDecode, QueryPacketIsRefusedBeforeAnySection) {
  // QR clear; the counts promise sections that are not there.
  boost::shared_ptr<NetBuf> in = bufferOf(header(1, 0x0100, 5, 5, 5, 5));
  try {
    DnsMessage m(in);
    FAIL() << "decoded a query";
  } catch (const vorn::VEVavException& e) {
    EXPECT_STREQ("DNS Header - Not a reply packet", e.what());
    EXPECT_EQ(1, e.rc());
    EXPECT_STREQ("VEVavException", e.className());
  }
}

TEST(DnsMessageDecode, HeaderFieldsAreSplitOut) {
  // The flags are the six bits from bit 4 up and the opcode the four bits from bit 11. For the
  // last case 0x0380 >> 4 is 0x38. The AA bit, 0x0400, lies between the two and shows up in
  // neither.
  struct Case {
    uint16_t word;
    uint8_t opcode, flags, rcode;
  } cases[] = {
      {0xFFFF, 15, 0x3F, 15},
      {REPLY | (1 << 11) | 0x07F0 | 5, 1, 0x3F, 5},  // AA dropped
      {REPLY | 0x0400, 0, 0x00, 0},                  // AA alone
      {REPLY | 0x0200 | 0x0100 | 0x0080 | 3, 0, 0x38, 3},
  };
  for (const Case& c : cases) {
    DnsMessage m(bufferOf(header(0xBEEF, c.word, 0, 0, 0, 0)));
    EXPECT_EQ(0xBEEF, m.header().id);
    EXPECT_EQ(c.opcode, m.header().opcode) << std::hex << c.word;
    EXPECT_EQ(c.flags, m.header().flags) << std::hex << c.word;
    EXPECT_EQ(c.rcode, m.header().rcode) << std::hex << c.word;
  }
}

TEST(DnsMessageDecode, SectionsRecordsAndTheLastAdditionalOffset) {
  const std::string q = question("_ldap._tcp.example.test", 33);
  const std::string ans = rr(ptrTo(12), 33, srvData(0, 100, 389, wireName("dc1.example.test")));
  const std::string ns = rr(wireName("example.test"), 2, wireName("ns.example.test"));
  const std::string ad1 = rr(wireName("dc1.example.test"), 1, aData("192.0.2.10"));
  const std::string ad2 = rr(wireName("dc2.example.test"), 1, aData("192.0.2.11"), 7);
  const std::string head = header(0x1234, REPLY | 0x0180, 1, 1, 1, 2);
  // The text after the last record is not covered by any count, so the decoder must stop before
  // it.
  boost::shared_ptr<NetBuf> in = bufferOf(head + q + ans + ns + ad1 + ad2 + "trailing bytes are ignored");
  DnsMessage m(in);
  EXPECT_EQ(0, in->getOffset()) << "the message buffer is rewound";
  EXPECT_EQ(in, m.messageBuffer());
  ASSERT_EQ(1u, m.questions().size());
  EXPECT_EQ("_ldap._tcp.example.test", m.questions().front()->name);
  EXPECT_EQ(33, m.questions().front()->type);
  EXPECT_EQ(1, m.questions().front()->dnsClass);
  ASSERT_EQ(1u, m.answers().size());
  ASSERT_EQ(1u, m.authority().size());
  ASSERT_EQ(2u, m.additional().size());
  EXPECT_EQ(m.authority().front(), m.firstAuthority());
  EXPECT_EQ("example.test", m.firstAuthority()->name);
  const DnsRecordPtr& last = m.additional().back();
  EXPECT_EQ("dc2.example.test", last->name);
  EXPECT_EQ(1, last->type);
  EXPECT_EQ(7u, last->ttl);
  EXPECT_EQ(aData("192.0.2.11"), bytesOf(last->data));
  // The data of a record is a buffer of its own, with its cursor at the start, ready for a record
  // builder to read.
  EXPECT_EQ(0u, last->data.getOffset());
  // The offset is where the last additional record begins: the sizes of everything before ad2
  // added up, counted from the start of the header.
  EXPECT_EQ(static_cast<int32_t>((head + q + ans + ns + ad1).size()), m.lastAdditionalOffset());
  EXPECT_EQ(2, m.header().arcount);

  // Without additional records the offset is 0, which cannot be confused with a real one because
  // the header occupies that place.
  DnsMessage none(bufferOf(header(1, REPLY, 1, 0, 0, 0) + q));
  EXPECT_EQ(0, none.lastAdditionalOffset());
}

TEST(DnsMessageDecode, CountsBeyondTheDataEndInTheReadCheck) {
  const std::string head = header(1, REPLY, 1, 2, 0, 0);
  const std::string q = question("a.test", 1);
  const std::string one = rr(ptrTo(12), 1, aData("192.0.2.1"));
  // Each message ends before what its counts or length bytes promise. The literals are split after
  // the escape, as in "\x03" "abc", because a, b and c are hex digits and would otherwise be read
  // into the escape.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short header", head.substr(0, 11)},
      {"second answer missing", head + q + one},
      {"answer data cut", head + q + one + one.substr(0, one.size() - 2)},
      {"question type cut", header(1, REPLY, 1, 0, 0, 0) + q.substr(0, q.size() - 3)},
      {"name without its end", header(1, REPLY, 1, 0, 0, 0) + "\x03" "abc"},
      {"label longer than the data", header(1, REPLY, 1, 0, 0, 0) + "\x3F" "abc"},
      {"pointer cut in half", header(1, REPLY, 1, 0, 0, 0) + "\xC0"},
  };
  for (const Case& c : cases) {
    try {
      DnsMessage m(bufferOf(c.bytes));
      ADD_FAILURE() << c.what;
    } catch (const vorn::NetBufException& e) {
      EXPECT_EQ(3, e.rc()) << c.what;
    }
  }
}

// Decodes the question name of a message made of a header and bytes.
std::string questionName(const std::string& afterHeader) {
  // The whole message is decoded and not just the name, so the bytes passed in must also hold the
  // type and class that follow it.
  DnsMessage m(bufferOf(header(1, REPLY, 1, 0, 0, 0) + afterHeader));
  return m.questions().front()->name;
}

TEST(GetDnsName, LabelsAndPointersJoinIntoOneName) {
  // c.d at offset 12, then a.b and a pointer to it.
  std::string bytes = header(1, REPLY, 0, 0, 0, 0) + wireName("c.d") + "\x01" "a" "\x01" "b" + ptrTo(12) + "rest";
  boost::shared_ptr<NetBuf> b = bufferOf(bytes);
  b->setCursor(12);
  EXPECT_EQ("c.d", vorn::GetDnsName(*b, *b, 0));
  // c.d takes five bytes, offsets 12 to 16, so the second name starts at 17. Its own bytes are two
  // labels of two bytes and a two-byte pointer, six in total, and the cursor must advance by those
  // and not follow the pointer.
  const uint32_t start = b->getOffset();
  EXPECT_EQ("a.b.c.d", vorn::GetDnsName(*b, *b, 0));
  EXPECT_EQ(start + 6, b->getOffset()) << "the cursor stands after the pointer";
}

TEST(GetDnsName, RootIsEmptyAndLabelsAreCopiedAsBytes) {
  EXPECT_EQ("", questionName(std::string(1, '\0') + be16(1) + be16(1)));
  EXPECT_EQ("A.b.C", questionName(wireName("A.b.C") + be16(1) + be16(1)));
  // A dot inside a label and blanks at the ends are copied, then the ends trimmed.
  EXPECT_EQ("x.y.z", questionName(std::string("\x03x.y\x01z\x00", 7) + be16(1) + be16(1)));
  // The labels are " a", " b" and a tab with a line end. Joined with dots and trimmed at both
  // ends, they leave "a. b.": the inner blank stays, and so does the dot before the label that was
  // trimmed away. The explicit length keeps the zero byte in the string.
  EXPECT_EQ("a. b.", questionName(std::string("\x02 a\x02 b\x02\t\n\x00", 10) + be16(1) + be16(1)));
}

TEST(GetDnsName, NameLengthLimitIs253) {
  const std::string n253 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                           std::string(61, 'd');
  const std::string n254 = n253 + "e";
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 is 253, the longest name accepted. One more letter in the last
  // label makes 254 while that label, now 62 bytes, is still allowed.
  ASSERT_EQ(253u, n253.size());
  EXPECT_EQ(n253, questionName(wireName(n253) + be16(1) + be16(1)));
  // Label bytes decode fine: only the joined name is over the limit.
  std::string wire254 = std::string(1, 63) + std::string(63, 'a') + std::string(1, 63) + std::string(63, 'b') +
                        std::string(1, 63) + std::string(63, 'c') + std::string(1, 62) + std::string(61, 'd') + "e" +
                        std::string(1, '\0');
  try {
    questionName(wire254 + be16(1) + be16(1));
    FAIL();
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ("the length(254) of name '" + n254 + "' exceeds the DNS name size limit", std::string(e.what()));
    EXPECT_EQ(0, e.rc());
  }
}

TEST(GetDnsName, LengthBytes64To191AreRefused) {
  // A label's length byte goes up to 63 and a pointer's first byte starts at 192. The values
  // between are neither, and both ends of that range are tested.
  const unsigned lengths[] = {64, 100, 128, 191};
  for (unsigned n : lengths) {
    std::string label;
    for (unsigned i = 0; i < n; ++i) label += static_cast<char>(i % 2 ? 0xE9 : '.');  // any bytes, as they are
    try {
      questionName(std::string(1, static_cast<char>(n)) + label + std::string(1, '\0') + be16(1) + be16(1));
      ADD_FAILURE() << n;
    } catch (const vorn::BadDataException& e) {
      // The label is quoted byte for byte, dots and bytes above 127 included, so the expected text
      // is built from the same string that was sent.
      EXPECT_EQ("the length(" + std::to_string(n) + ") of label '" + label + "' exceeds the DNS label size limit",
                std::string(e.what()))
          << n;
      EXPECT_EQ(0, e.rc());
    }
  }
  // The label's bytes must be there to be quoted.
  EXPECT_THROW(questionName(std::string(1, 64) + "xy"), vorn::NetBufException);
}

TEST(GetDnsName, PointerAtOrPastTheEndOfTheMessageIsRefused) {
  for (int beyond = 0; beyond < 2; ++beyond) {
    std::string body = "\x01" "a";
    // The message ends right after the pointer and the type/class fields.
    const unsigned length = static_cast<unsigned>(12 + body.size() + 2 + 4);
    try {
      questionName(body + ptrTo(length + beyond) + be16(1) + be16(1));
      ADD_FAILURE() << beyond;
    } catch (const vorn::NetBufException& e) {
      EXPECT_STREQ("getDnsName - Attempt to access past end of data", e.what());
      EXPECT_EQ(3, e.rc());
      EXPECT_STREQ("NetBufException", e.className());
    }
  }
  // The largest 14-bit offset.
  EXPECT_THROW(questionName(ptrTo(0x3FFF) + be16(1) + be16(1)), vorn::NetBufException);
}

// Logging to a file in a private /etc/morvex and /var/log, for the WARN lines.
class DnsLogTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The configuration is loaded after the base SetUp, and only if that neither skipped nor
    // failed, because it writes its log into the directories prepared there.
    log_testing::loadConfig(log_testing::fileConfig());
  }
  bool logged(const std::string& body) {
    // The level and the category are part of the text compared, so a message logged at another
    // level does not count.
    return log_testing::contains(log_testing::logBodies(), "WARN  dns.resolver " + body);
  }
  std::string logText() { return log_testing::joined(log_testing::logBodies()); }
};

TEST_F(DnsLogTest, ZeroPointerEndsTheName) {
  std::string after = "\x01" "a" + ptrTo(0) + be16(1) + be16(1);
  DnsMessage m(bufferOf(header(1, REPLY, 1, 0, 0, 0) + after));
  // The labels read before the pointer are kept and decoding goes on behind it. A bad pointer of
  // this kind costs the name its ending but not the message.
  EXPECT_EQ("a", m.questions().front()->name);
  EXPECT_EQ(1, m.questions().front()->type) << "type and class follow the pointer";
  EXPECT_TRUE(logged("GetDnsName: pointer is zero")) << logText();
}

TEST_F(DnsLogTest, PointerToItselfEndsTheName) {
  // At offset 12 a pointer to 12; then type 1, class 1.
  DnsMessage m(bufferOf(header(1, REPLY, 1, 0, 0, 0) + ptrTo(12) + be16(28) + be16(1)));
  EXPECT_EQ("", m.questions().front()->name);
  EXPECT_EQ(28, m.questions().front()->type);
  EXPECT_EQ(1, m.questions().front()->dnsClass);
  EXPECT_TRUE(logged("GetDnsName: pointer is recursive: name empty")) << logText();

  // A label, then a pointer at offset 14 to 14.
  DnsMessage n(bufferOf(header(1, REPLY, 1, 0, 0, 0) + "\x01" "h" + ptrTo(14) + be16(16) + be16(1)));
  EXPECT_EQ("h", n.questions().front()->name);
  EXPECT_EQ(16, n.questions().front()->type);
  EXPECT_TRUE(logged("GetDnsName: pointer is recursive: name h")) << logText();
}

// A question whose name is prefix followed by a chain of `pointers` pointers
// (the first in the name itself) that ends at the name "y".
std::string pointerChain(const std::string& prefix, int pointers) {
  // The question takes the prefix, a pointer and four bytes of type and class, so the first cell
  // lies at 12 + nameLength + 4. Each cell holds one pointer to the cell after it, and the last
  // leads to "y". With pointers = 3 the name leads to cells, that to cells + 2, and that to cells
  // + 4, where "y" stands.
  const unsigned nameLength = static_cast<unsigned>(prefix.size() + 2);
  const unsigned cells = 12 + nameLength + 4;  // after the question's type and class
  std::string bytes = prefix + ptrTo(cells) + be16(1) + be16(1);
  for (int i = 1; i < pointers; ++i) bytes += ptrTo(cells + 2 * i);
  bytes += wireName("y");
  return bytes;
}

TEST_F(DnsLogTest, PointerChainsEndAfterTenNestedPointers) {
  EXPECT_EQ("x.y", questionName(pointerChain("\x01x", 1)));
  // Ten pointers is the last depth that still resolves. With eleven the name ends at what was
  // gathered so far, and the dot put before the unresolved rest remains, hence "x.".
  EXPECT_EQ("x.y", questionName(pointerChain("\x01x", 10)));
  EXPECT_FALSE(logged("GetDnsName: recursive count reached max"));
  EXPECT_EQ("x.", questionName(pointerChain("\x01x", 11)));
  EXPECT_TRUE(logged("GetDnsName: recursive count reached max")) << logText();
  // With no label before the pointer there is nothing to put a dot after, so the name comes out
  // empty.
  EXPECT_EQ("", questionName(pointerChain("", 11)));
  EXPECT_EQ("x.", questionName(pointerChain("\x01x", 40)));
}

TEST_F(DnsLogTest, CompressionLoopsEnd) {
  // Two pointers at offsets 20 and 22 pointing at each other, and a name
  // that enters the loop.
  DnsMessage m(bufferOf(header(1, REPLY, 1, 0, 0, 0) + "\x01" "z" + ptrTo(20) + be16(1) + be16(1) + ptrTo(22) +
                        ptrTo(20)));
  EXPECT_EQ("z.", m.questions().front()->name);
  EXPECT_TRUE(logged("GetDnsName: recursive count reached max")) << logText();
}

// ---- Record data ----------------------------------------------------------------

// A reply to one question with the answers given.
DnsMessagePtr replyWith(const std::string& qname, uint16_t qtype, const std::vector<std::string>& answers,
                        const std::vector<std::string>& additional = {}) {
  // The counts come from the lists, and the question sits right behind the header. An answer can
  // therefore use ptrTo(12) as its owner to mean the name asked for.
  std::string bytes = header(9, REPLY | 0x0180, 1, static_cast<uint16_t>(answers.size()), 0,
                             static_cast<uint16_t>(additional.size())) +
                      question(qname, qtype);
  for (const std::string& a : answers) bytes += a;
  for (const std::string& a : additional) bytes += a;
  return DnsMessagePtr(new DnsMessage(bufferOf(bytes)));
}

TEST(SrvRecordBuilding, FieldsAndTargetThroughThePointerBase) {
  // The target is "dc1" followed by a pointer to the owner's domain part
  // inside the question (offset 12 + "_ldap" + "_tcp" labels = 12 + 6 + 5).
  DnsMessagePtr reply =
      replyWith("_ldap._tcp.example.test", 33, {rr(ptrTo(12), 33, srvData(5, 100, 389, "\x03" "dc1" + ptrTo(23)), 600)});
  const DnsRecordPtr& record = reply->answers().front();
  // The record's data was copied out of the message, but a pointer inside it counts from the start
  // of the message. The builder therefore needs both buffers.
  SrvRecordPtr srv = vorn::makeSrvRecord(record, *reply->messageBuffer());
  EXPECT_EQ("_ldap._tcp.example.test", srv->name);
  EXPECT_EQ(33, srv->type);
  EXPECT_EQ(1, srv->dnsClass);
  EXPECT_EQ(600u, srv->ttl);
  EXPECT_EQ(5, srv->priority);
  EXPECT_EQ(100, srv->weight);
  EXPECT_EQ(389, srv->port);
  EXPECT_EQ("dc1.example.test", srv->target);
  EXPECT_TRUE(srv->addresses.empty());
  // Building again rewinds the data.
  EXPECT_EQ("dc1.example.test", vorn::makeSrvRecord(record, *reply->messageBuffer())->target);
}

TEST(SrvRecordBuilding, ShortOrBadDataIsRefused) {
  struct Case {
    const char* what;
    std::string data;
    bool badData;  // BadDataException rather than NetBufException
  } cases[] = {
      {"empty", "", false},
      {"five bytes", std::string(5, '\0'), false},
      {"no target", std::string(6, '\0'), false},
      {"target cut", srvData(0, 0, 88, "\x05" "ab"), false},
      {"pointer outside the message", srvData(0, 0, 88, ptrTo(4000)), false},
      {"label length 65", srvData(0, 0, 88, std::string(1, 65) + std::string(65, 'k') + std::string(1, '\0')), true},
      // The pointer leads to a bad label in the bytes after the answer
      // (header 12, question 20, answer 12 + 8).
      {"refused name behind a pointer", srvData(0, 0, 88, ptrTo(52)), true},
  };
  for (const Case& c : cases) {
    // Length 66 lies in the range that is neither a label nor a pointer. The label is placed
    // behind the only answer, so decoding the message does not touch it and it is met only through
    // the pointer of the last case.
    const std::string bad = std::string(1, 66) + std::string(66, 'o') + std::string(1, '\0');
    DnsMessagePtr reply(new DnsMessage(
        bufferOf(header(9, REPLY, 1, 1, 0, 0) + question("s.example.test", 33) + rr(ptrTo(12), 33, c.data) + bad)));
    try {
      vorn::makeSrvRecord(reply->answers().front(), *reply->messageBuffer());
      ADD_FAILURE() << c.what;
    } catch (const vorn::NetBufException& e) {
      EXPECT_FALSE(c.badData) << c.what;
      EXPECT_EQ(3, e.rc()) << c.what;
    } catch (const vorn::BadDataException&) {
      EXPECT_TRUE(c.badData) << c.what;
    }
    // The name is read through the cursor of the message buffer, which other records share. It
    // must be put back on the failing paths too, or the next reader would start at the wrong
    // place.
    EXPECT_EQ(0u, reply->messageBuffer()->getOffset()) << c.what << ": the message cursor is left where it was";
  }
}

TEST(HostRecordBuilding, OnlyFourByteDataIsAnAddress) {
  DnsMessagePtr reply = replyWith("h.test", 1,
                                  {rr(ptrTo(12), 1, aData("192.0.2.77"), 30), rr(ptrTo(12), 1, std::string(16, '\1')),
                                   rr(ptrTo(12), 1, "\1\2\3"), rr(ptrTo(12), 1, "")});
  std::vector<DnsRecordPtr> records(reply->answers().begin(), reply->answers().end());
  vorn::HostRecordPtr host = vorn::makeHostRecord(records[0]);
  EXPECT_EQ("h.test", host->name);
  EXPECT_EQ(30u, host->ttl);
  EXPECT_EQ("192.0.2.77", host->address.toString());
  // Sixteen bytes and three bytes both fail with the same exception and text, as anything but four
  // bytes is taken for the other address family. Empty data, checked last, fails with a different
  // exception.
  for (int i = 1; i <= 2; ++i) {
    try {
      vorn::makeHostRecord(records[i]);
      ADD_FAILURE() << i;
    } catch (const vorn::BadDataException& e) {
      EXPECT_STREQ("NetAddr::init - IPv6 Address type is not supported!! ", e.what());
    }
  }
  EXPECT_THROW(vorn::makeHostRecord(records[3]), vorn::NetAddrException);
}

TEST(HostentFromReply, ChainsAliasesAndAddresses) {
  // www CNAME web, web A 192.0.2.1, web A 192.0.2.2
  DnsMessagePtr chain = replyWith("www.example.test", 1,
                                  {rr(ptrTo(12), 5, "\x03" "web" + ptrTo(16)),
                                   rr(wireName("web.example.test"), 1, aData("192.0.2.1")),
                                   rr(wireName("web.example.test"), 1, aData("192.0.2.2"))});
  // The www label takes four bytes from offset 12, so ptrTo(16) means "example.test" and the CNAME
  // target is web.example.test. That target becomes the name, its owner www becomes the alias, and
  // the addresses keep the order of the reply.
  HostentPtr h = NSLooker::hostentFromReply(*chain);
  ASSERT_TRUE(h);
  EXPECT_EQ("web.example.test", h->name);
  EXPECT_EQ(std::vector<std::string>({"www.example.test"}), h->aliases);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1", "192.0.2.2"}), h->addresses);

  // A alone: the owner is the name and no alias is left.
  HostentPtr plain = NSLooker::hostentFromReply(*replyWith("a.test", 1, {rr(ptrTo(12), 1, aData("192.0.2.9"))}));
  EXPECT_EQ("a.test", plain->name);
  EXPECT_TRUE(plain->aliases.empty());
  EXPECT_EQ(std::vector<std::string>({"192.0.2.9"}), plain->addresses);

  // PTR: the name from the data; other types are ignored.
  HostentPtr ptr = NSLooker::hostentFromReply(*replyWith(
      "10.2.0.192.in-addr.arpa", 12, {rr(ptrTo(12), 16, "\x03txt"), rr(ptrTo(12), 12, wireName("dc1.example.test"))}));
  EXPECT_EQ("dc1.example.test", ptr->name);
  EXPECT_TRUE(ptr->aliases.empty());
  EXPECT_TRUE(ptr->addresses.empty());

  // A records under two owners before a CNAME: aliases in order, the
  // first alias equal to the final name removed.
  HostentPtr two = NSLooker::hostentFromReply(*replyWith(
      "a.test", 1,
      {rr(wireName("a.test"), 1, aData("192.0.2.1")), rr(wireName("b.test"), 1, aData("192.0.2.2")),
       rr(wireName("b.test"), 5, wireName("a.test"))}));
  // The CNAME's target decides the name. a.test had been collected as the owner of the first
  // address and is taken out of the aliases again, leaving b.test.
  EXPECT_EQ("a.test", two->name);
  EXPECT_EQ(std::vector<std::string>({"b.test"}), two->aliases);
}

TEST(HostentFromReply, BadAddressDataPropagates) {
  // One bad address record makes the whole reply fail; it is not skipped in favour of others.
  EXPECT_THROW(NSLooker::hostentFromReply(*replyWith("a.test", 1, {rr(ptrTo(12), 1, std::string(16, '\0'))})),
               vorn::BadDataException);
  EXPECT_THROW(NSLooker::hostentFromReply(*replyWith("a.test", 1, {rr(ptrTo(12), 1, "")})), vorn::NetAddrException);
}

// ---- Site names --------------------------------------------------------------------

// Loads /etc/morvex/morvex.conf (in a private tmpfs) with the lines given.
void configure(const std::string& lines) { log_testing::loadConfig(log_testing::fileConfig(lines)); }

class SiteSrvNames : public log_testing::LogTest {};

TEST_F(SiteSrvNames, TableOfNames) {
  // A list for the domain replaces the global one, but an empty list falls back to it. Sites may
  // be separated by commas or blanks, and each gives one name with "<site>._sites" after the first
  // two labels. A name that holds "_sites" in any case is returned unchanged, and one with fewer
  // than three labels gives no names.
  struct Case {
    const char* global;  // "kelvard.lookup.sites"; null: unset
    const char* domain;  // "kelvard.lookup.sites.ad.test"; null: unset
    const char* name;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, nullptr, "_ldap._tcp.ad.test", {"_ldap._tcp.ad.test"}},
      {"HQ, Lab", nullptr, "_ldap._tcp.ad.test", {"_ldap._tcp.HQ._sites.ad.test", "_ldap._tcp.Lab._sites.ad.test"}},
      {"HQ", "East West", "_ldap._tcp.AD.Test", {"_ldap._tcp.East._sites.AD.Test", "_ldap._tcp.West._sites.AD.Test"}},
      {"HQ", "", "_kerberos._udp.ad.test", {"_kerberos._udp.HQ._sites.ad.test"}},
      {"HQ", nullptr, "_ldap._tcp.Lab._SITES.ad.test", {"_ldap._tcp.Lab._SITES.ad.test"}},
      {"HQ", nullptr, "_ldap._tcp..ad.test.", {"_ldap._tcp.HQ._sites.ad.test"}},
      {"HQ", nullptr, "_ldap.test", {}},
      {nullptr, nullptr, "_ldap..test", {}},
      {nullptr, nullptr, "", {}},
  };
  for (const Case& c : cases) {
    std::string lines;
    // A null means the line is left out, while an empty text writes the key with no value. The two
    // differ, and the table covers both for the domain's key.
    if (c.global) lines += vorn::PN::LOOKUP_SITES + ": " + c.global + "\n";
    // The setting is written in lower case, yet the table expects it to apply to AD.Test as well.
    // The names built keep the caller's spelling.
    if (c.domain) lines += vorn::PN::LOOKUP_SITES + ".ad.test: " + c.domain + "\n";
    configure(lines);
    std::list<std::string> names = NSLooker::siteSrvNames(c.name);
    EXPECT_EQ(c.expected, std::vector<std::string>(names.begin(), names.end())) << c.name;
  }
}

// ---- Client socket -------------------------------------------------------------

// A BsdSocket connected to a loopback listener, with the accepted side.
struct SocketPair {
  net_testing::LoopbackPort listener;
  BsdSocket socket;
  vorn::FdHolder peer;
  bool ok = false;
  explicit SocketPair(int type = SOCK_STREAM) {
    if (type == SOCK_STREAM) {
      // Leaving early keeps ok false. A constructor cannot use the fatal assertions, so each test
      // has to check ok before it uses the pair.
      if (!listener.ok()) return;
      vorn::NetAddr address;
      address.init(vorn::NetAddr::IPV4, ("127.0.0.1:" + std::to_string(listener.port())).c_str());
      // The kernel completes the connection from the listen queue, so connecting and accepting one
      // after the other on the same thread does not block.
      socket.connect(address, SOCK_STREAM);
      peer = listener.accept();
      ok = peer.get() >= 0;
    } else {
      peer.reset(::socket(AF_INET, SOCK_DGRAM, 0));
      // Port 0 lets the system pick a free port, which is read back below for the socket under
      // test to connect to.
      sockaddr_in sin = net_testing::loopback(0);
      if (::bind(peer.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return;
      vorn::NetAddr address;
      address.init(vorn::NetAddr::IPV4, ("127.0.0.1:" + std::to_string(net_testing::localPort(peer.get()))).c_str());
      socket.connect(address, SOCK_DGRAM);
      sockaddr_in mine;
      // The peer learns the port the socket was given and connects back to it. After that send()
      // works without an address, as it does for a stream.
      socklen_t length = sizeof mine;
      ::getsockname(socket.getSocket(), reinterpret_cast<sockaddr*>(&mine), &length);
      ok = ::connect(peer.get(), reinterpret_cast<sockaddr*>(&mine), length) == 0;
    }
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; the signal would
  // otherwise end the whole test program.
  void send(const std::string& bytes) { ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL)); }
};

TEST(BsdSocketReceive, StartsClosedLikeItsBase) {
  BsdSocket s;
  EXPECT_TRUE(s.isClosed());
  EXPECT_EQ(-1, s.getSocket());
  EXPECT_EQ(8192, s.getRecvBufSize());
}

TEST(BsdSocketReceive, RecvNetBufAppendsAtTheCursor) {
  SocketPair p;
  ASSERT_TRUE(p.ok);
  NetBuf buf;
  buf.putBytes("ab", 2);
  p.send("xyz");
  // Received bytes go where the cursor stands, behind the "ab" already written, and the result
  // counts the new bytes only.
  EXPECT_EQ(3, p.socket.recvNetBuf(buf));
  EXPECT_EQ("abxyz", bytesOf(buf));
  EXPECT_EQ(5u, buf.getOffset()) << "the cursor is not rewound";
}

TEST(BsdSocketReceive, RecvTakesExactlyTheCountInPieces) {
  SocketPair p;
  ASSERT_TRUE(p.ok);
  std::thread writer([&] {
    ::send(p.peer.get(), "hel", 3, MSG_NOSIGNAL);
    // The pause makes the first receive return just three bytes, so recv has to go round again for
    // the other two. It must stop after "hello" although more has arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::send(p.peer.get(), "lo world", 8, MSG_NOSIGNAL);
  });
  char out[5] = {};
  EXPECT_EQ(5, p.socket.recv(out, 5));
  writer.join();
  EXPECT_EQ("hello", std::string(out, 5));
  // A count of 0 returns at once; it does not wait for data.
  EXPECT_EQ(0, p.socket.recv(out, 0));
}

TEST(BsdSocketReceive, RecvNetBufExactSpansSeveralReceiveBuffers) {
  SocketPair p;
  ASSERT_TRUE(p.ok);
  std::string big;
  // 20000 bytes are more than two receive buffers of 8192, so at least three rounds are needed.
  // The running alphabet would reveal a piece that was lost, doubled or put in the wrong place.
  for (int i = 0; i < 20000; ++i) big += static_cast<char>('a' + i % 26);
  std::thread writer([&] { ::send(p.peer.get(), big.data(), big.size(), MSG_NOSIGNAL); });
  NetBuf buf;
  EXPECT_EQ(20000, p.socket.recvNetBufExact(buf, 20000));
  writer.join();
  EXPECT_EQ(big, bytesOf(buf));
  // Asking for nothing leaves the buffer as it was.
  EXPECT_EQ(0, p.socket.recvNetBufExact(buf, 0));
  EXPECT_EQ(20000u, buf.getLength());
}

TEST(BsdSocketReceive, PeerClosingHalfWayIsANetIFException) {
  SocketPair p;
  ASSERT_TRUE(p.ok);
  p.send("half");
  // The peer closes after four of the eight bytes. The next receive returns 0, and that 0 is what
  // the exception reports as its code.
  p.peer.reset();
  char out[8];
  try {
    p.socket.recv(out, 8);
    FAIL();
  } catch (const vorn::NetIFException& e) {
    EXPECT_STREQ("BSDSockets::recv - Failed to received data from the socket (ret=0)!!", e.what());
    EXPECT_EQ(0, e.rc());
    EXPECT_STREQ("NetIFException", e.className());
  }
  NetBuf buf;
  // At the end of the stream the buffer variant fails the same way and does not return an empty
  // result.
  EXPECT_THROW(p.socket.recvNetBuf(buf), vorn::NetIFException);
}

TEST(BsdSocketReceive, TimeOutIsATimeoutException) {
  SocketPair p;
  ASSERT_TRUE(p.ok);
  p.socket.setRecvTimeout(1);
  const auto start = std::chrono::steady_clock::now();
  NetBuf buf;
  try {
    p.socket.recvNetBuf(buf);
    FAIL();
  } catch (const vorn::TimeoutException& e) {
    EXPECT_STREQ("timeout during receive", e.what());
    EXPECT_EQ(-2, e.rc());
  }
  // A little under the configured second, to allow for clock rounding.
  EXPECT_GE(net_testing::secondsSince(start), 0.9);
  char out[2];
  // With 0 the receive does not wait at all, and nothing has been sent, so it times out
  // immediately.
  p.socket.setRecvTimeout(0);  // only what is there already
  EXPECT_THROW(p.socket.recv(out, 2), vorn::TimeoutException);
}

TEST(BsdSocketReceive, OneDatagramPerReceive) {
  SocketPair p(SOCK_DGRAM);
  ASSERT_TRUE(p.ok);
  p.send("first");
  p.send("second!");
  NetBuf buf;
  // Both datagrams are already waiting, yet each receive takes one: five bytes, then seven. A
  // stream could have delivered all twelve together.
  EXPECT_EQ(5, p.socket.recvNetBuf(buf));
  EXPECT_EQ(7, p.socket.recvNetBuf(buf));
  EXPECT_EQ("firstsecond!", bytesOf(buf));
}

// ---- Scripted servers ---------------------------------------------------------------

uint16_t idOf(const std::string& query) {
  // The bytes are made unsigned before they are combined. A plain char of 0x80 or more may be
  // negative and would spill ones into the high byte.
  return static_cast<uint16_t>((static_cast<uint8_t>(query[0]) << 8) | static_cast<uint8_t>(query[1]));
}

// What a query asks: the bytes after its header (one question, nothing else).
std::string questionOf(const std::string& query) { return query.substr(12); }

struct ReplySpec {
  // With the defaults a reply has rcode 0, no records, the id of its query and the same question.
  // A test changes just the field it is about.
  int rcode = 0;
  bool truncated = false;
  std::vector<std::string> answers;
  std::vector<std::string> additional;
  int idDelta = 0;           // added to the query's id
  std::string questionWire;  // empty: the query's own question
};

std::string replyTo(const std::string& query, const ReplySpec& spec) {
  // The reply bit and 0x0080, recursion available, are set in every reply. The recursion-desired
  // bit is copied from the query, where it is the lowest bit of the third byte; 0x0200 marks
  // truncation and the rcode fills the lowest bits.
  uint16_t word = REPLY | (query[2] & 0x01 ? 0x0100 : 0) | 0x0080 | (spec.truncated ? 0x0200 : 0) | spec.rcode;
  // Adding to the id may pass 65535; the cast wraps it, and the result still differs from the
  // query's id.
  std::string bytes = header(static_cast<uint16_t>(idOf(query) + spec.idDelta), word, 1,
                             static_cast<uint16_t>(spec.answers.size()), 0,
                             static_cast<uint16_t>(spec.additional.size())) +
                      (spec.questionWire.empty() ? questionOf(query) : spec.questionWire);
  for (const std::string& a : spec.answers) bytes += a;
  for (const std::string& a : spec.additional) bytes += a;
  return bytes;
}

// One thing a scripted server sends back: a message (framed with its
// length over TCP) or raw bytes, after a delay.
struct Send {
  std::string bytes;
  int delayMillis = 0;
  // Sends the bytes over TCP without the length in front, so that a test can write a length that
  // does not match what follows.
  bool raw = false;
};

// A DNS server on address:53 over UDP or TCP whose answers come from a
// handler (the query message and the number of queries before it). It runs
// on its own thread until destroyed.
class ScriptedServer {
 public:
  typedef std::function<std::vector<Send>(const std::string& query, int index)> Handler;

  ScriptedServer(const std::string& address, bool tcp, Handler handler) : m_tcp(tcp), m_handler(handler) {
    m_fd.reset(::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0));
    // Several tests start one server after another on the same port. This option lets the next one
    // bind although closed connections of the last may still linger.
    int one = 1;
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_port = htons(53);
    ::inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
    if (::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
      m_error = std::string("bind ") + address + ":53: " + std::strerror(errno);
      return;
    }
    if (tcp && ::listen(m_fd.get(), 8) != 0) {
      m_error = std::string("listen: ") + std::strerror(errno);
      return;
    }
    // The thread starts last. The socket is bound by then, so a query sent as soon as the
    // constructor returns waits in the kernel until the loop reads it.
    m_thread = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    // The loop looks at this flag at least every 20 ms when it is idle, so the join ends soon.
    // After a failed bind there is no thread, which is why it is tested for being joinable.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }
  std::vector<std::string> queries() {
    // Returns a copy taken under the lock, because the server thread may be adding a query at the
    // same time.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries;
  }
  int connections() const { return m_connections; }

 private:
  void run() {
    std::vector<vorn::FdHolder> conns;
    while (!m_stop) {
      std::vector<pollfd> fds;
      // Entry 0 is the server's own socket and entry i belongs to conns[i - 1]. The loop further
      // down depends on this, so connections may not be removed before it is finished.
      fds.push_back({m_fd.get(), POLLIN, 0});
      for (vorn::FdHolder& c : conns) fds.push_back({c.get(), POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        if (m_tcp) {
          // The new connection has no entry in fds yet. The loop below is bounded by fds and so
          // leaves it alone; it is polled from the next round on.
          conns.emplace_back(::accept(m_fd.get(), nullptr, nullptr));
          ++m_connections;
        } else {
          // Large enough for any UDP payload, so a query is not cut short by the server.
          char buf[65536];
          sockaddr_in from;
          socklen_t length = sizeof from;
          ssize_t n = ::recvfrom(m_fd.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
          if (n > 0) answer(std::string(buf, n), [&](const std::string& b) {
            ::sendto(m_fd.get(), b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
          });
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        vorn::FdHolder& c = conns[i - 1];
        std::string message;
        // The client closing its side also ends up here, as the first read then returns 0. The
        // holder is emptied and stays in its place until the sweep after the loop.
        if (!readFramed(c.get(), message)) {
          c.reset();
          continue;
        }
        int fd = c.get();
        answer(message, [fd](const std::string& b) { ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); });
      }
      conns.erase(std::remove_if(conns.begin(), conns.end(), [](const vorn::FdHolder& f) { return f.get() < 0; }),
                  conns.end());
    }
  }
  static bool readAll(int fd, char* out, size_t n) {
    size_t done = 0;
    // TCP may deliver a message in pieces, so this reads until the count is reached. Each piece
    // may take two seconds, after which the connection is given up and the server thread is free
    // again.
    while (done < n) {
      pollfd pfd = {fd, POLLIN, 0};
      if (::poll(&pfd, 1, 2000) != 1) return false;
      ssize_t got = ::recv(fd, out + done, n - done, 0);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  static bool readFramed(int fd, std::string& message) {
    unsigned char prefix[2];
    if (!readAll(fd, reinterpret_cast<char*>(prefix), 2)) return false;
    // Over TCP a message follows its length in two bytes, high byte first: 00 1D announces 29
    // bytes. The string is sized first and then filled in place.
    message.assign((prefix[0] << 8) | prefix[1], '\0');
    return readAll(fd, &message[0], message.size());
  }
  void answer(const std::string& query, const std::function<void(const std::string&)>& out) {
    int index;
    {
      // The query is recorded before its answer goes out. Once a client has its reply, queries()
      // is therefore certain to include it. The lock is released before the handler runs, so a
      // delayed answer does not hold up a test that asks for the list.
      std::lock_guard<std::mutex> lock(m_mutex);
      index = static_cast<int>(m_queries.size());
      m_queries.push_back(query);
    }
    for (const Send& s : m_handler(query, index)) {
      if (s.delayMillis) std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMillis));
      // The length is put in front only for TCP messages that are not raw. A datagram carries its
      // own length.
      out(m_tcp && !s.raw ? be16(static_cast<unsigned>(s.bytes.size())) + s.bytes : s.bytes);
    }
  }

  const bool m_tcp;
  Handler m_handler;
  vorn::FdHolder m_fd;
  std::string m_error;
  // The thread uses members declared after it. That works because it is started in the
  // constructor's body, when they all exist, and joined in the destructor's body, while they still
  // do.
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_queries;
  std::atomic<int> m_connections{0};
};

const char* const SERVER = "127.0.0.53";
const char* const SECOND_SERVER = "127.0.0.54";

std::vector<Send> reply(const std::string& query, const ReplySpec& spec, int delayMillis = 0) {
  Send s;
  s.bytes = replyTo(query, spec);
  s.delayMillis = delayMillis;
  return {s};
}

// The answers may name their owner with ptrTo(12), since replyTo puts the question directly behind
// the header.
ReplySpec answering(const std::vector<std::string>& answers, int rcode = 0) {
  ReplySpec spec;
  spec.answers = answers;
  spec.rcode = rcode;
  return spec;
}

// Private network namespace (the servers' port 53 is the test's own),
// private /etc/morvex, /var/log, /etc/resolv.conf and /etc/hosts.
class DnsNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The namespace is checked first because every server here binds port 53, which has to be the
    // test's own. The configuration is loaded only once its directory and that of the log are
    // private.
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig());
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({SERVER}), &err)) << err;
    ASSERT_TRUE(dns_testing::bindHosts("127.0.0.1 localhost\n", &err)) << err;
  }
  net_testing::PrivateNetns m_ns;
};

#define REQUIRE_SERVER(s) \
  ASSERT_TRUE((s).ok()) << (s).error()

std::string socketTypeOf(NSLooker& looker) {
  int type = 0;
  socklen_t length = sizeof type;
  // A closed socket has the descriptor -1, for which the call fails, and that is reported as
  // "closed".
  if (::getsockopt(looker.getSocket().getSocket(), SOL_SOCKET, SO_TYPE, &type, &length) != 0) return "closed";
  return type == SOCK_STREAM ? "tcp" : type == SOCK_DGRAM ? "udp" : "other";
}

// ---- The query engine against dnsmasq ---------------------------------------------

class DnsmasqTest : public DnsNetTest {
 protected:
  void SetUp() override {
    DnsNetTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_dns.line("local=/example.test/")  // authoritative: unknown names are NXDOMAIN
        .line("local=/2.0.192.in-addr.arpa/")
        .hostRecord("web.example.test", "192.0.2.1")
        .hostRecord("dc1.example.test", "192.0.2.10")
        .hostRecord("dc2.example.test", "192.0.2.11")
        .line("cname=www.example.test,web.example.test")
        .ptrRecord("20.2.0.192.in-addr.arpa", "printer.example.test")
        .srvHost("_ldap._tcp.example.test", "dc1.example.test", 389, 0, 100)
        .srvHost("_kerberos._tcp.example.test", "dc2.example.test", 88, 10, 50)
        .srvHost("_ldap._tcp.HQ._sites.example.test", "dc1.example.test", 389, 0, 100)
        .txtRecord("_ldap._tcp.example.test", "not a service");
    // Thirty SRV records with names this long do not fit into a UDP answer of 512 bytes, so the
    // Lab site always produces a truncated one. Host i gets the address 192.0.2.(100 + i), which
    // lets a test check that each address landed on the right target.
    for (int i = 0; i < 30; ++i) {
      std::string host = "many-servers-host-" + std::to_string(i) + ".example.test";
      m_dns.hostRecord(host, "192.0.2." + std::to_string(100 + i));
      m_dns.srvHost("_ldap._tcp.Lab._sites.example.test", host, 389, static_cast<int>(i % 3), 100);
    }
    // The hook runs before the server is started, because dnsmasq is given its records at the
    // start.
    extraRecords(m_dns);
    REQUIRE_DNSMASQ(m_dns);
  }
  virtual void extraRecords(dns_testing::Dnsmasq&) {}

  dns_testing::Dnsmasq m_dns{SERVER};
};

TEST_F(DnsmasqTest, ALookupOverUdp) {
  NSLooker looker(SERVER, 2, false);
  HostentPtr h = looker.lookup("web.example.test", true);
  ASSERT_TRUE(h);
  EXPECT_EQ("web.example.test", h->name);
  EXPECT_TRUE(h->aliases.empty());
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  EXPECT_EQ(0, looker.getStatus());
  EXPECT_EQ("udp", socketTypeOf(looker));
  // The server was given as a bare address, so the port is the default one for DNS.
  EXPECT_EQ(53, looker.getSocket().getAddress().getPort());

  HostentPtr cname = looker.lookup("www.example.test", true);
  ASSERT_TRUE(cname);
  // The name is the target of the CNAME and the name asked for becomes an alias, so a caller can
  // tell that it was redirected.
  EXPECT_EQ("web.example.test", cname->name);
  EXPECT_EQ(std::vector<std::string>({"www.example.test"}), cname->aliases);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), cname->addresses);
}

TEST_F(DnsmasqTest, MissingNameIsAnEmptyResult) {
  NSLooker looker(SERVER, 2, false);
  // A name that does not exist is an answer and not an error: the result is null or an empty list,
  // nothing is thrown, and the reason is found in the status.
  EXPECT_FALSE(looker.lookup("nothing-here.example.test", true));
  EXPECT_EQ(vorn::DNS_RCODE_NXDOMAIN, looker.getStatus());
  EXPECT_FALSE(looker.lookupPtr(inetAddr("192.0.2.99"), true));
  SrvRecordList out;
  looker.lookupSrv("_ldap._tcp.nowhere.example.test", true, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(vorn::DNS_RCODE_NXDOMAIN, looker.getStatus());
  // The looker keeps its socket across lookups.
  EXPECT_FALSE(looker.getSocket().isClosed());
}

TEST_F(DnsmasqTest, PtrLookup) {
  NSLooker looker(SERVER, 2, false);
  HostentPtr h = looker.lookupPtr(inetAddr("192.0.2.20"), true);
  ASSERT_TRUE(h);
  EXPECT_EQ("printer.example.test", h->name);
  // The PTR reply contains no address record. The address is the one the caller asked about, and
  // it must not come out in the reversed order used in the query name.
  EXPECT_EQ(std::vector<std::string>({"192.0.2.20"}), h->addresses) << "the queried address, in natural order";
  // A host record's own reverse entry.
  HostentPtr dc = looker.lookupPtr(inetAddr("192.0.2.10"), true);
  ASSERT_TRUE(dc);
  EXPECT_EQ("dc1.example.test", dc->name);
}

TEST_F(DnsmasqTest, SrvLookupWithTargetAddresses) {
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  looker.lookupSrv("_kerberos._tcp.example.test", true, out);
  ASSERT_EQ(1u, out.size());
  const SrvRecordPtr& srv = out.front();
  EXPECT_EQ("_kerberos._tcp.example.test", srv->name);
  EXPECT_EQ(vorn::DNS_TYPE_SRV, srv->type);
  EXPECT_EQ("dc2.example.test", srv->target);
  EXPECT_EQ(88, srv->port);
  EXPECT_EQ(10, srv->priority);
  EXPECT_EQ(50, srv->weight);
  // The address was not asked for separately; it comes from the additional section of the same
  // reply.
  EXPECT_EQ(std::vector<std::string>({"192.0.2.11"}), srv->addresses);
  EXPECT_EQ(0, looker.getStatus());

  // Appended behind what the list held.
  looker.lookupSrv("_ldap._tcp.example.test", false, out);
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ("dc1.example.test", out.back()->target);
  EXPECT_EQ(389, out.back()->port);
}

TEST_F(DnsmasqTest, SrvNameWithTooFewLabelsSendsNothing) {
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  try {
    // Two labels are not enough for service, protocol and domain. The name is refused before a
    // socket is opened, and the status tells this case from a failed exchange.
    looker.lookupSrv("_ldap.test", true, out);
    FAIL();
  } catch (const vorn::BadDataException& e) {
    EXPECT_STREQ("Invalid srv record name for dns search:'_ldap.test'", e.what());
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_EQ(NSLooker::STATUS_BAD_SRV_NAME, looker.getStatus());
  EXPECT_TRUE(looker.getSocket().isClosed()) << "nothing was sent";
}

TEST_F(DnsmasqTest, ConfiguredSitesAreQueriedInOrder) {
  configure("kelvard.lookup.sites.example.test: HQ Nowhere\n");
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  looker.lookupSrv("_ldap._tcp.example.test", true, out);
  // HQ gives one record and Nowhere does not exist. A site without an answer neither stops the
  // lookup nor removes what earlier sites gave, but the status is overwritten with each reply.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("_ldap._tcp.HQ._sites.example.test", out.front()->name);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10"}), out.front()->addresses);
  EXPECT_EQ(vorn::DNS_RCODE_NXDOMAIN, looker.getStatus()) << "the status of the last site's reply";

  // A name that holds a site ignores the list.
  SrvRecordList direct;
  looker.lookupSrv("_ldap._tcp.HQ._sites.example.test", true, direct);
  EXPECT_EQ(1u, direct.size());
  EXPECT_EQ(0, looker.getStatus());
}

TEST_F(DnsmasqTest, TruncatedSrvAnswerIsRetriedOverTcp) {
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  try {
    looker.lookupSrv("_ldap._tcp.Lab._sites.example.test", true, out);
    FAIL() << "30 SRV records fit in 512 bytes?";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_STREQ("DNS trunc, retry with tcp", e.what());
    EXPECT_EQ(0, e.rc());
  }
  // Truncation is reported to the caller as an exception and the looker does not change to TCP by
  // itself. The UDP socket stays open, as the exchange itself succeeded.
  EXPECT_EQ(NSLooker::STATUS_TRUNCATED, looker.getStatus());
  EXPECT_EQ("udp", socketTypeOf(looker));

  // As a caller does: the same lookup over TCP.
  looker.setTcp(true);
  EXPECT_TRUE(looker.getSocket().isClosed()) << "changing the transport closes the socket";
  out.clear();
  looker.lookupSrv("_ldap._tcp.Lab._sites.example.test", true, out);
  EXPECT_EQ("tcp", socketTypeOf(looker));
  EXPECT_EQ(53, looker.getSocket().getAddress().getPort());
  ASSERT_EQ(30u, out.size());
  std::set<std::string> targets;
  for (const SrvRecordPtr& srv : out) {
    targets.insert(srv->target);
    EXPECT_EQ(389, srv->port);
    // Each target's address came in the additional section.
    const std::string index = srv->target.substr(std::string("many-servers-host-").size(),
                                                 srv->target.find('.') - std::string("many-servers-host-").size());
    EXPECT_EQ(std::vector<std::string>({"192.0.2." + std::to_string(100 + std::stoi(index))}), srv->addresses)
        << srv->target;
  }
  EXPECT_EQ(30u, targets.size());

  // TCP lookups of other kinds on the same connection.
  HostentPtr h = looker.lookup("web.example.test", true);
  // The connection that carried the large answer is used again, which works only if that answer
  // was read to its last byte.
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  looker.setTcp(true);
  EXPECT_FALSE(looker.getSocket().isClosed()) << "the same transport keeps the socket";
}

TEST_F(DnsmasqTest, TruncationForTheSecondSiteKeepsTheFirstSitesRecords) {
  configure("kelvard.lookup.sites: HQ,Lab\n");
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  EXPECT_THROW(looker.lookupSrv("_ldap._tcp.example.test", true, out), vorn::TryAgainException);
  // The exception leaves the list as far as it got, with HQ's record in it. A caller that repeats
  // the lookup over TCP with the same list would have that record twice, so this test goes on with
  // a new one.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("_ldap._tcp.HQ._sites.example.test", out.front()->name);
  EXPECT_EQ(NSLooker::STATUS_TRUNCATED, looker.getStatus());

  looker.setTcp(true);
  SrvRecordList all;
  looker.lookupSrv("_ldap._tcp.example.test", true, all);
  // One record from HQ and thirty from Lab, in the order of the configured sites.
  EXPECT_EQ(31u, all.size());
  EXPECT_EQ("_ldap._tcp.HQ._sites.example.test", all.front()->name);
  EXPECT_EQ("_ldap._tcp.Lab._sites.example.test", all.back()->name);
}

// ---- The query engine against scripted servers -----------------------------------

TEST_F(DnsNetTest, QueriesCarryTheQuestionAndTheRecursionBit) {
  // An empty reply without an error is enough here: no lookup throws on it, and only the recorded
  // queries matter.
  ScriptedServer server(SERVER, false, [](const std::string& q, int) { return reply(q, ReplySpec()); });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 2, false);
  looker.lookup("Host.Example.test.", true);
  looker.lookupPtr(inetAddr("192.0.2.10"), false);
  SrvRecordList out;
  looker.lookupSrv("_gc._tcp.example.test", true, out);
  std::vector<std::string> queries = server.queries();
  ASSERT_EQ(3u, queries.size());
  // The two id bytes are skipped. What remains are the flag word, with only the recursion bit set,
  // and the counts for a single question.
  EXPECT_EQ(be16(0x0100) + be16(1) + be16(0) + be16(0) + be16(0), queries[0].substr(2, 10));
  // The trailing dot adds nothing to the wire form, and the spelling is sent as the caller gave
  // it.
  EXPECT_EQ(question("Host.Example.test", 1), questionOf(queries[0]));
  // The second argument of a lookup decides the recursion bit; false leaves the whole flag word at
  // zero.
  EXPECT_EQ(be16(0x0000), queries[1].substr(2, 2));
  EXPECT_EQ(question("10.2.0.192.in-addr.arpa", 12), questionOf(queries[1]));
  EXPECT_EQ(question("_gc._tcp.example.test", 33), questionOf(queries[2]));
}

TEST_F(DnsNetTest, ResultsByRcode) {
  // Rcodes 0, 2 and 3 give an empty result in every kind of lookup. For 1, 5 and 15 the PTR and
  // SRV lookups throw, while the host lookup returns null for these as well and leaves the code in
  // the status.
  struct Case {
    int rcode;
    bool ptrThrows;  // and lookupSrv
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {5, true}, {15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rcode);
    // Each case has its own server, which the end of the loop body destroys. Port 53 is thus free
    // again for the next one.
    ScriptedServer server(SERVER, false, [&](const std::string& q, int) { return reply(q, answering({}, c.rcode)); });
    REQUIRE_SERVER(server);
    NSLooker looker(SERVER, 2, false);
    EXPECT_FALSE(looker.lookup("a.example.test", true));
    EXPECT_EQ(c.rcode, looker.getStatus());
    if (c.ptrThrows) {
      try {
        looker.lookupPtr(inetAddr("192.0.2.10"), true);
        ADD_FAILURE();
      } catch (const vorn::IOException& e) {
        EXPECT_STREQ("DNS error looking up 10.2.0.192.in-addr.arpa", e.what());
        EXPECT_EQ(c.rcode, e.rc());
      }
      // With a site configured, the name sent differs from the name given, which makes visible
      // which of the two the message quotes.
      configure("kelvard.lookup.sites: HQ\n");
      SrvRecordList out;
      try {
        looker.lookupSrv("_ldap._tcp.example.test", true, out);
        ADD_FAILURE();
      } catch (const vorn::IOException& e) {
        EXPECT_STREQ("DNS error looking up _ldap._tcp.example.test", e.what()) << "the name given, not the site's";
        EXPECT_EQ(c.rcode, e.rc());
      }
      // The site list is taken away again so that the next case asks for the plain name.
      configure("");
    } else {
      EXPECT_FALSE(looker.lookupPtr(inetAddr("192.0.2.10"), true));
      SrvRecordList out;
      looker.lookupSrv("_ldap._tcp.example.test", true, out);
      EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(c.rcode, looker.getStatus());
  }
}

TEST_F(DnsNetTest, SilentServerGetsOneSendPerScheduleEntry) {
  ScriptedServer server(SERVER, false, [](const std::string&, int) { return std::vector<Send>(); });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, std::list<std::string>({"1", "2", "4"}), false);
  const auto start = std::chrono::steady_clock::now();
  try {
    looker.lookup("a.example.test", true);
    FAIL();
  } catch (const vorn::TimeoutException& e) {
    EXPECT_STREQ("timeout during DNS lookup", e.what());
    EXPECT_EQ(0, e.rc());
  }
  const double took = net_testing::secondsSince(start);
  // The entries are waited out one after the other, 1 + 2 + 4 = 7 seconds. The lower bound leaves
  // room for rounding and the upper one for a slow machine.
  EXPECT_GE(took, 6.8);
  EXPECT_LT(took, 9.0);
  EXPECT_EQ(NSLooker::STATUS_TIMEOUT, looker.getStatus());
  std::vector<std::string> queries = server.queries();
  ASSERT_EQ(3u, queries.size());
  std::set<uint16_t> ids;
  for (const std::string& q : queries) ids.insert(idOf(q));
  EXPECT_EQ(3u, ids.size()) << "every send carries a new id";
  // Each entry sets the receive time-out of the socket anew, so it is left at 4 after the schedule
  // has run out.
  EXPECT_EQ(4u, looker.getSocket().getRecvTimeout()) << "the time-outs of the last entry used";
}

TEST_F(DnsNetTest, EmptyScheduleSendsNothing) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) { return reply(q, ReplySpec()); });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, std::list<std::string>(), false);
  EXPECT_EQ(0u, looker.getSocket().getRecvTimeout());
  try {
    looker.lookup("a.example.test", true);
    FAIL();
  } catch (const vorn::TimeoutException& e) {
    EXPECT_STREQ("timeout during DNS lookup", e.what());
  }
  // The status is the same as after a schedule that was waited out, although no query left the
  // machine.
  EXPECT_EQ(NSLooker::STATUS_TIMEOUT, looker.getStatus());
  EXPECT_TRUE(server.queries().empty());
}

TEST_F(DnsNetTest, ZeroEntryTakesOnlyAReplyAlreadyThere) {
  // Each reply comes 300 ms after its query.
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.5"))}), 300);
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, std::list<std::string>({"0", " 3", "junk"}), false);
  // Blanks around a number are ignored and a text that is no number counts as 0.
  EXPECT_EQ(std::list<int32_t>({0, 3, 0}), looker.getTimeouts());
  EXPECT_EQ(3u, looker.getSocket().getRecvTimeout()) << "the first non-zero entry";
  // The entry 0 sends and looks once, without waiting. The entry 3 sends again with a new id. The
  // reply to the first query comes during that wait with the old id and is passed over, and the
  // second one follows within the three seconds.
  HostentPtr h = looker.lookup("a.example.test", true);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.5"}), h->addresses);
  // The first send was not waited on; the late reply to it was dropped.
  EXPECT_EQ(2u, server.queries().size());
}

TEST_F(DnsNetTest, ForeignIdIsDroppedWithoutASecondSend) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    ReplySpec spec = answering({rr(ptrTo(12), 1, aData("192.0.2.66"))});
    // The answer is well formed and arrives in time. Only the id tells that it does not belong to
    // the query.
    spec.idDelta = 1;
    return reply(q, spec);
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, std::list<std::string>({"1", "1", "1"}), false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(looker.lookup("a.example.test", true), vorn::TimeoutException);
  // The reply is ignored but the looker has heard from the server, so it waits out the current
  // entry and does not use the other two. Silence would have taken three seconds and three sends.
  EXPECT_LT(net_testing::secondsSince(start), 1.9) << "a datagram ends the schedule";
  EXPECT_EQ(NSLooker::STATUS_TIMEOUT, looker.getStatus());
  EXPECT_EQ(1u, server.queries().size());
}

TEST_F(DnsNetTest, ReplyToAnotherQuestionIsDropped) {
  // Each query gets a forged reply first (its id, another question), then
  // the true one.
  struct Case {
    const char* what;
    std::string forgedQuestion;
  } cases[] = {
      {"other name", question("evil.example.test", 1)},
      {"other type", question("a.example.test", 16)},
      {"other class", question("a.example.test", 1, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(SERVER, false, [&](const std::string& q, int) {
      // The forged reply has the right id and is sent first, so a looker that compared ids alone
      // would return 6.6.6.6. Name, type and class of the question must match too.
      ReplySpec forged = answering({rr(ptrTo(12), 1, aData("6.6.6.6"))});
      forged.questionWire = c.forgedQuestion;
      std::vector<Send> sends = reply(q, forged);
      std::vector<Send> real = reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.1"))}), 50);
      sends.insert(sends.end(), real.begin(), real.end());
      return sends;
    });
    REQUIRE_SERVER(server);
    NSLooker looker(SERVER, 2, false);
    HostentPtr h = looker.lookup("a.example.test", true);
    ASSERT_TRUE(h);
    EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
    // The looker went on waiting after the wrong reply and did not ask again.
    EXPECT_EQ(1u, server.queries().size());
  }
}

TEST_F(DnsNetTest, OnlyAForgedReplyIsATimeout) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    ReplySpec forged = answering({rr(ptrTo(12), 1, aData("6.6.6.6"))});
    forged.questionWire = question("evil.example.test", 1);
    return reply(q, forged);
  });
  REQUIRE_SERVER(server);
  // With a single entry of one second the dropped reply leaves nothing to return, and the result
  // is that of a server that did not answer.
  NSLooker looker(SERVER, 1, false);
  EXPECT_THROW(looker.lookup("a.example.test", true), vorn::TimeoutException);
  EXPECT_EQ(NSLooker::STATUS_TIMEOUT, looker.getStatus());
}

TEST_F(DnsNetTest, QuestionEchoedInAnotherCaseIsTheSameQuestion) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    ReplySpec spec = answering({rr(ptrTo(12), 1, aData("192.0.2.3"))});
    // Letter case carries no meaning in DNS names, so a server may echo the question in another
    // spelling. The answer's owner points to that question, which is why the result shows the
    // server's spelling.
    spec.questionWire = question("A.EXAMPLE.Test", 1);
    return reply(q, spec);
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 2, false);
  HostentPtr h = looker.lookup("a.example.test", true);
  ASSERT_TRUE(h);
  EXPECT_EQ("A.EXAMPLE.Test", h->name) << "the owner name as the server wrote it";
  EXPECT_EQ(std::vector<std::string>({"192.0.2.3"}), h->addresses);
}

TEST_F(DnsNetTest, ReplyFailuresPropagateAndCloseTheSocket) {
  // One case for each way a reply can fail to decode: the reply bit is clear, the bytes stop two
  // after the header, or a length byte of 70 is neither label nor pointer.
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> bytes;
    std::function<void(NSLooker&)> expectThrow;
  } cases[] = {
      {"not a reply", [](const std::string& q) { return q; },
       [](NSLooker& l) { EXPECT_THROW(l.lookup("a.example.test", true), vorn::VEVavException); }},
      {"short", [](const std::string& q) { return replyTo(q, ReplySpec()).substr(0, 14); },
       [](NSLooker& l) { EXPECT_THROW(l.lookup("a.example.test", true), vorn::NetBufException); }},
      {"bad label", [](const std::string& q) {
         ReplySpec spec;
         spec.questionWire = std::string(1, 70) + std::string(70, 'x') + std::string(1, '\0') + be16(1) + be16(1);
         return replyTo(q, spec);
       },
       [](NSLooker& l) { EXPECT_THROW(l.lookup("a.example.test", true), vorn::BadDataException); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(SERVER, false, [&](const std::string& q, int index) {
      Send s;
      // Only the first query gets the broken reply. The second lookup then shows that the looker
      // opens a new socket and recovers.
      s.bytes = index == 0 ? c.bytes(q) : replyTo(q, answering({rr(ptrTo(12), 1, aData("192.0.2.1"))}));
      return std::vector<Send>({s});
    });
    REQUIRE_SERVER(server);
    NSLooker looker(SERVER, 2, false);
    c.expectThrow(looker);
    EXPECT_EQ(NSLooker::STATUS_NO_REPLY, looker.getStatus());
    // The socket is closed after a reply that could not be decoded, so whatever else may still
    // arrive on it cannot be taken for the answer to the next query.
    EXPECT_TRUE(looker.getSocket().isClosed());
    HostentPtr h = looker.lookup("a.example.test", true);  // the looker stays usable
    ASSERT_TRUE(h);
    EXPECT_EQ(0, looker.getStatus());
  }
}

TEST_F(DnsNetTest, NothingListeningIsAFailureOfTheReceive) {
  // UDP: the refusal comes back as a failed receive; TCP: the connect fails.
  NSLooker udp(SERVER, 1, false);
  // A refused datagram is reported by the system on the connected socket, at the receive that
  // follows the send. The lookup therefore ends at once with a receive error and not after the
  // time-out.
  EXPECT_THROW(udp.lookup("a.example.test", true), vorn::NetIFException);
  EXPECT_EQ(NSLooker::STATUS_NO_REPLY, udp.getStatus());
  NSLooker tcp(SERVER, 1, true);
  EXPECT_THROW(tcp.lookup("a.example.test", true), vorn::BSDSocketsException);
  NSLooker bad("not-an-address", 1, false);
  // The address text is accepted by the constructor and fails only when the lookup needs it.
  EXPECT_THROW(bad.lookup("a.example.test", true), vorn::NetAddrException);
}

TEST_F(DnsNetTest, TcpTimeOutIsNotRetried) {
  ScriptedServer server(SERVER, true, [](const std::string&, int) { return std::vector<Send>(); });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, std::list<std::string>({"1", "1", "1"}), true);
  const auto start = std::chrono::steady_clock::now();
  try {
    looker.lookup("a.example.test", true);
    FAIL();
  } catch (const vorn::TimeoutException& e) {
    // The exception is the one of the receive itself, with its code -2. The schedule's own
    // time-out has another text and the code 0, and it leaves STATUS_TIMEOUT where this one leaves
    // STATUS_NO_REPLY.
    EXPECT_STREQ("timeout during receive", e.what());
    EXPECT_EQ(-2, e.rc());
  }
  EXPECT_LT(net_testing::secondsSince(start), 1.9);
  EXPECT_EQ(NSLooker::STATUS_NO_REPLY, looker.getStatus());
  EXPECT_EQ(1u, server.queries().size());
}

TEST_F(DnsNetTest, TcpIsFramedAndMatchedLikeUdp) {
  ScriptedServer server(SERVER, true, [](const std::string& q, int) {
    ReplySpec foreign = answering({rr(ptrTo(12), 1, aData("6.6.6.6"))});
    // The first framed message has a foreign id. The looker drops it and reads the next one from
    // the same stream, so the length in front has to be followed exactly.
    foreign.idDelta = 7;
    std::vector<Send> sends = reply(q, foreign);
    std::vector<Send> real = reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.8"))}));
    sends.insert(sends.end(), real.begin(), real.end());
    return sends;
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 2, false);
  looker.setTcp(true);
  HostentPtr h = looker.lookup("a.example.test", true);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.8"}), h->addresses);
  EXPECT_EQ("tcp", socketTypeOf(looker));
  EXPECT_EQ(1, server.connections());
  ASSERT_TRUE(looker.lookup("b.example.test", true));
  EXPECT_EQ(1, server.connections()) << "the connection is kept across exchanges";
}

TEST_F(DnsNetTest, TcpExchangeThatFailedPartWayLeavesNothingForTheNext) {
  // The first reply promises 100 bytes and sends 10; every later query on
  // any connection gets a whole reply.
  ScriptedServer server(SERVER, true, [](const std::string& q, int index) {
    Send s;
    if (index == 0) {
      s.raw = true;
      // The length says 100 but only ten bytes follow, so the looker waits for the rest until its
      // second is over.
      s.bytes = be16(100) + replyTo(q, ReplySpec()).substr(0, 10);
    } else {
      s.bytes = replyTo(q, answering({rr(ptrTo(12), 1, aData("192.0.2.4"))}));
    }
    return std::vector<Send>({s});
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 1, true);
  EXPECT_THROW(looker.lookup("a.example.test", true), vorn::TimeoutException);
  // The connection has to go: its stream stands in the middle of a message, and bytes that came
  // later would be taken for the length of the next reply. The second lookup therefore counts as a
  // second connection.
  EXPECT_TRUE(looker.getSocket().isClosed());
  HostentPtr h = looker.lookup("a.example.test", true);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.4"}), h->addresses);
  EXPECT_EQ(2, server.connections());
}

TEST_F(DnsNetTest, SrvAnswerRecordsOfOtherTypesAreSkipped) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 5, wireName("alias.example.test")),
                               rr(ptrTo(12), 16, std::string("\x06" "abcdef", 7)),
                               rr(ptrTo(12), 33, srvData(1, 2, 3268, wireName("gc.example.test")))}));
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  looker.lookupSrv("_gc._tcp.example.test", true, out);
  // The CNAME and the TXT record share the owner of the SRV record. They are passed over by type
  // and do not cause an error.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("gc.example.test", out.front()->target);
  EXPECT_EQ(3268, out.front()->port);
  EXPECT_EQ(1, out.front()->priority);
  EXPECT_EQ(2, out.front()->weight);
}

TEST_F(DnsNetTest, AdditionalAddressesGoToEveryTargetOfTheSameName) {
  ScriptedServer server(SERVER, false, [](const std::string& q, int) {
    ReplySpec spec = answering({rr(ptrTo(12), 33, srvData(0, 0, 389, wireName("dc1.example.test"))),
                                rr(ptrTo(12), 33, srvData(0, 0, 389, wireName("dc2.example.test")))});
    spec.additional = {rr(wireName("DC2.example.test"), 1, aData("192.0.2.99")),
                       rr(wireName("dc1.example.test"), 1, aData("192.0.2.10")),
                       rr(wireName("dc1.example.test"), 16, "\x01z"),
                       rr(wireName("dc1.example.test"), 1, aData("192.0.2.12"))};
    return reply(q, spec);
  });
  REQUIRE_SERVER(server);
  NSLooker looker(SERVER, 2, false);
  SrvRecordList out;
  // A record that was in the list before the lookup, with the same target as one of the answers.
  // Addresses are given out over the whole list, so it receives them as well.
  SrvRecordPtr earlier(new vorn::SrvRecord());
  earlier->target = "dc1.example.test";
  out.push_back(earlier);
  looker.lookupSrv("_ldap._tcp.example.test", true, out);
  ASSERT_EQ(3u, out.size());
  std::vector<SrvRecordPtr> records(out.begin(), out.end());
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10", "192.0.2.12"}), records[0]->addresses) << "the caller's record";
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10", "192.0.2.12"}), records[1]->addresses);
  // The additional record is spelled "DC2" and the target "dc2", so its address reaches nobody.
  // This is stricter than the comparison of questions, which ignores case.
  EXPECT_TRUE(records[2]->addresses.empty()) << "owner names are compared byte for byte";
}

TEST_F(DnsNetTest, ChangingTheTransportReconnects) {
  ScriptedServer udpServer(SERVER, false, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.1"))}));
  });
  ScriptedServer tcpServer(SERVER, true, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.2"))}));
  });
  REQUIRE_SERVER(udpServer);
  REQUIRE_SERVER(tcpServer);
  NSLooker looker(SERVER, 2, false);
  EXPECT_EQ("192.0.2.1", looker.lookup("a.example.test", true)->addresses.at(0));
  // The descriptor is kept to show that setting the transport already in use leaves the open
  // socket alone.
  const int udpFd = looker.getSocket().getSocket();
  EXPECT_EQ("udp", socketTypeOf(looker));
  looker.setTcp(false);
  EXPECT_EQ(udpFd, looker.getSocket().getSocket());
  looker.setTcp(true);
  EXPECT_TRUE(looker.isTcp());
  EXPECT_TRUE(looker.getSocket().isClosed());
  EXPECT_EQ("192.0.2.2", looker.lookup("a.example.test", true)->addresses.at(0));
  EXPECT_EQ("tcp", socketTypeOf(looker));
  looker.setTcp(false);
  EXPECT_EQ("192.0.2.1", looker.lookup("a.example.test", true)->addresses.at(0));
  // Both servers listen on the same address and port and differ only in transport and answer. One
  // query over TCP and two over UDP prove that each lookup took the transport set just before it.
  EXPECT_EQ(1u, tcpServer.queries().size());
  EXPECT_EQ(2u, udpServer.queries().size());
}

TEST_F(DnsNetTest, TwoLookersAskTheirOwnServers) {
  ScriptedServer first(SERVER, false, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.1"))}));
  });
  ScriptedServer second(SECOND_SERVER, false, [](const std::string& q, int) {
    return reply(q, answering({rr(ptrTo(12), 1, aData("192.0.2.2"))}));
  });
  REQUIRE_SERVER(first);
  REQUIRE_SERVER(second);
  // Both lookers are open at the same time and ask for the same name; different answers show that
  // they share neither socket nor result.
  NSLooker a(SERVER, 2, false), b(SECOND_SERVER, 2, false);
  EXPECT_EQ("192.0.2.1", a.lookup("x.example.test", true)->addresses.at(0));
  EXPECT_EQ("192.0.2.2", b.lookup("x.example.test", true)->addresses.at(0));
  EXPECT_EQ(SECOND_SERVER, b.getServer());
}

// ---- The Samba DC's DNS ---------------------------------------------------------

// The DC of the DnsSambaDc case; only that case joins its namespace.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc");

std::string exportedValue(const std::string& exports, const std::string& name) {
  const std::string key = "export " + name + "='";
  std::string::size_type at = exports.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  return exports.substr(at, exports.find('\'', at) - at);
}

TEST(DnsSambaDc, RealDirectoryServiceRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "the Samba DC needs root";
  if (vorn_test::havePrivateMounts()) {
    // No configured site list may change the names asked.
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    vorn::Props(false, true);
  }
  std::string why;
  // Joining moves the test into the namespace where the DC listens. If the DC could not be started
  // the test is skipped and not failed, with the reason in the message.
  if (!g_dc.join(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
  const std::string exports = g_dc.exports();
  const std::string address = exportedValue(exports, "SAMBA_DC_ADDR");
  const std::string domain = exportedValue(exports, "SAMBA_DC_DNSDOMAIN");
  const std::string host = exportedValue(exports, "SAMBA_DC_HOSTNAME");
  ASSERT_FALSE(address.empty()) << exports;
  // Ends the test before the first query if the address is not a loopback one, so that no query
  // can leave the machine.
  ASSERT_EQ("127.", address.substr(0, 4)) << "the DC's DNS must be on loopback";
  ASSERT_FALSE(domain.empty()) << exports;

  struct Case {
    std::string name;
    uint16_t port;
  } cases[] = {
      {"_ldap._tcp.dc._msdcs." + domain, 389},
      {"_kerberos._tcp." + domain, 88},
      {"_gc._tcp." + domain, 3268},
      {"_ldap._tcp.Default-First-Site-Name._sites." + domain, 389},
  };
  for (bool tcp : {false, true}) {
    // One looker per transport serves all the names in turn, so its socket is used again with a
    // real server too.
    NSLooker looker(address, std::list<std::string>({"2", "4"}), tcp);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (tcp ? " over tcp" : " over udp"));
      SrvRecordList out;
      looker.lookupSrv(c.name, true, out);
      EXPECT_EQ(0, looker.getStatus());
      ASSERT_EQ(1u, out.size());
      const SrvRecordPtr& srv = out.front();
      // The case of the names is up to the server, so both sides are put in lower case before they
      // are compared.
      EXPECT_TRUE(vorn::toLower(srv->name) == vorn::toLower(c.name)) << srv->name;
      EXPECT_EQ(vorn::toLower(host), vorn::toLower(srv->target));
      EXPECT_EQ(c.port, srv->port);
      // The server may leave out the additional section, so an empty address list passes. An
      // address that is there must be the DC's own.
      for (const std::string& a : srv->addresses) EXPECT_EQ(address, a);
    }
    HostentPtr dc = looker.lookup(host, true);
    ASSERT_TRUE(dc);
    EXPECT_EQ(std::vector<std::string>({address}), dc->addresses);
    EXPECT_FALSE(looker.lookup("no-such-host." + domain, true));
    EXPECT_EQ(vorn::DNS_RCODE_NXDOMAIN, looker.getStatus());
  }
}

}  // namespace
