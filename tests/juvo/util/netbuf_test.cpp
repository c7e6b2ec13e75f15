// The wire buffer: storage, cursor, growth, bounds and linking, and the exact
// bytes of every typed encoding written to and read from it.
#include "juvo/util/include/netbuf.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/log_testing.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

using vorn::NetBuf;
using vorn::UString16;

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

// Lower-case hex of the bytes [0, length) of the buffer.
std::string hexOf(const NetBuf& b) { return hexOf(b.getStart(), b.getLength()); }

// The hex of a Python bytes expression (struct and codecs), computed by an
// independent encoder.
std::string py(const std::string& expr) {
  // The shell takes the program between single quotes, so expr must not contain one; callers use
  // double quotes inside it. Callers also double their backslashes, so that Python and not C++
  // turns the escapes into characters.
  return vorn_test::commandOutput("python3 -c 'import struct,sys; sys.stdout.write((" + expr +
                                  ").hex())'");
}

// A buffer holding the bytes of hex, its cursor at 0.
void load(NetBuf& b, const std::string& hex) {
  // Meant for a fresh buffer, since putBytes writes at the current cursor. "0102" gives a length
  // of 2, and setting the cursor back to 0 leaves that length alone, ready for reading.
  const std::string bytes = unhex(hex);
  b.putBytes(bytes.data(), bytes.size());
  b.setCursor(0);
}

UString16 u16(const char* ascii) {
  UString16 s;
  // Each char becomes one unit without any decoding, which is right for ASCII. The cast to uint8_t
  // keeps a char above 0x7F from being sign-extended. No closing zero unit is added.
  for (; *ascii; ++ascii) s.push_back(static_cast<uint8_t>(*ascii));
  return s;
}

// Runs stmt in a lambda and checks the type, code and full text of what it throws. The details are
// looked at only when something was caught, as an empty optional has none. A comma in stmt must
// stand inside parentheses, or the preprocessor splits the argument there. The do-while makes the
// macro a single statement.
#define EXPECT_NETBUF_ERROR(stmt, code, message)                              \
  do {                                                                        \
    const auto e_ = vorn_test::caught<vorn::NetBufException>([&] { stmt; }); \
    EXPECT_TRUE(e_.has_value()) << "no exception from " #stmt;                \
    if (e_) {                                                                 \
      EXPECT_EQ((code), e_->rc());                                            \
      EXPECT_STREQ((message), e_->what());                                    \
      EXPECT_STREQ("NetBufException", e_->className());                       \
    }                                                                         \
  } while (0)

// Both texts are compared character by character, spacing included, so they have to match what the
// buffer throws exactly.
const char kPastEnd[] = "NetBuf::chkEOB -  Attempt toaccess past end of buffer!!";
const char kCursorPastCapacity[] = "NetBuf::setCursor -  attempt to access out of buffer capacity!!";

// ---- Storage, cursor and growth ---------------------------------------------------

TEST(NetBufStorage, FreshBuffer) {
  NetBuf b;
  EXPECT_EQ(4096u, b.getCapacity());
  EXPECT_EQ(0u, b.getLength());
  EXPECT_EQ(0u, b.getOffset());
  EXPECT_EQ(1, b.getAlignment());
  // Byte order 1 writes the low byte first and 0 the high byte first, as the integer tests further
  // down show.
  EXPECT_EQ(1, b.getByteOrder());
  EXPECT_EQ(nullptr, b.getLinked());
  // The whole storage is checked, not just the data: later tests count on zeros in gaps, in
  // padding and behind the length.
  for (size_t i = 0; i < b.getCapacity(); ++i) ASSERT_EQ(0, b.getStart()[i]);
  // Reads are bounded by the length and not by the storage, so one byte is too many here although
  // 4096 are allocated. The failed read leaves the cursor where it was.
  EXPECT_NETBUF_ERROR(b.getUint8(), 3, kPastEnd);
  EXPECT_EQ(0u, b.getOffset());
}

TEST(NetBufStorage, GrowsInSteps) {
  NetBuf b;
  std::vector<uint8_t> block(4096, 0x5A);
  // A put returns the offset at which its value starts: 0 here and 4096 for the byte after it.
  // Filling the storage exactly does not make it grow; the next byte does.
  EXPECT_EQ(0u, b.putBytes(block.data(), block.size()));
  EXPECT_EQ(4096u, b.getCapacity());
  EXPECT_EQ(4096u, b.putUint8(0x01));
  EXPECT_EQ(8192u, b.getCapacity());
  EXPECT_EQ(4097u, b.getLength());
  EXPECT_EQ(0x5A, b.getStart()[4095]);
  EXPECT_EQ(0x01, b.getStart()[4096]);
  // The added storage reads as zero.
  for (size_t i = 4097; i < 8192; ++i) ASSERT_EQ(0, b.getStart()[i]);

  // A block longer than 4096 bytes adds its size rounded up to 4096.
  NetBuf c;
  std::vector<uint8_t> big(5000, 1);
  c.putBytes(big.data(), big.size());
  // 5000 rounds up to 8192, and this is added to the existing 4096, giving 12288, even though 8192
  // in all would have held the block.
  EXPECT_EQ(4096u + 8192u, c.getCapacity());
  EXPECT_EQ(5000u, c.getLength());
}

TEST(NetBufStorage, SetCursorWithinCapacity) {
  NetBuf b;
  // The cursor may stand at the capacity itself, one past the last byte, but not at 4097. The
  // return value is the previous position, so this call gives 0 and the last one 4096.
  EXPECT_EQ(0u, b.setCursor(4096));
  EXPECT_EQ(4096u, b.getOffset());
  EXPECT_NETBUF_ERROR(b.setCursor(4097), 3, kCursorPastCapacity);
  EXPECT_EQ(4096u, b.getOffset());
  EXPECT_EQ(4096u, b.setCursor(0));
  EXPECT_EQ(0u, b.getLength());  // the cursor never changes the length
}

TEST(NetBufStorage, ReadBeyondLengthFailsWithinCapacity) {
  NetBuf b;
  b.putUint32(0x11223344);
  // Offset 8 is inside the storage but behind the 4 bytes of data, so setCursor accepts it and the
  // read refuses.
  b.setCursor(8);
  EXPECT_NETBUF_ERROR(b.getUint8(), 3, kPastEnd);
  EXPECT_EQ(8u, b.getOffset());
}

TEST(NetBufStorage, AlignmentPadsAndCountsTowardsLength) {
  NetBuf b;
  // The setter returns the former alignment, 1.
  EXPECT_EQ(1, b.setAlignment(4));
  EXPECT_EQ(0u, b.putUint8(0xAA));
  // After the first byte the cursor went from 1 up to 4, so the second value starts at 4. The
  // padding behind it counts as data as well, which makes the length 8 rather than 5.
  EXPECT_EQ(4u, b.putUint8(0xBB));
  EXPECT_EQ(8u, b.getLength());
  EXPECT_EQ("aa000000bb000000", hexOf(b));

  b.reset();
  EXPECT_EQ(4, b.getAlignment());
  b.putUint8(0xAA);
  b.putUint8(0xBB);
  // Padding is not written: it keeps the 0x44 of the reset.
  EXPECT_EQ("aa444444bb444444", hexOf(b));

  b.setCursor(0);
  EXPECT_EQ(0xAA, b.getUint8());
  // Reads round the cursor up in the same way as writes, so a reader needs the alignment that the
  // writer used.
  EXPECT_EQ(4u, b.getOffset());
}

TEST(NetBufStorage, WriteBeyondLengthKeepsTheGap) {
  NetBuf b;
  b.putUint8(0x01);
  // The cursor goes past the length of 1. The write then carries the length to 8, and bytes 1 to 5
  // show what the storage already held, which is zero in a fresh buffer.
  b.setCursor(6);
  b.putUint16(0xBEEF);
  EXPECT_EQ(8u, b.getLength());
  EXPECT_EQ("010000000000efbe", hexOf(b));
}

TEST(NetBufStorage, SetLengthGrowsAndPullsTheCursorBack) {
  NetBuf b;
  b.setCursor(100);
  // Cutting the length to 50 takes the cursor at 100 along, since it would otherwise stand behind
  // the data. Raising it to 10000 leaves a cursor of 0 alone but has to enlarge the storage beyond
  // 4096.
  b.setLength(50);
  EXPECT_EQ(50u, b.getLength());
  EXPECT_EQ(50u, b.getOffset());
  b.setCursor(0);
  b.setLength(10000);
  EXPECT_EQ(10000u, b.getLength());
  EXPECT_GE(b.getCapacity(), 10000u);
  EXPECT_EQ(0u, b.getOffset());
}

TEST(NetBufStorage, AlignMovesCursorOnly) {
  NetBuf b;
  b.putUint8(1);
  // Rounds the cursor from 1 up to 4 and takes the length with it, so the three skipped bytes
  // become data. The alignment setting itself stays at 1, and later puts are not padded.
  b.align(4);
  EXPECT_EQ(4u, b.getOffset());
  EXPECT_EQ(4u, b.getLength());
  b.align(4);  // already aligned
  EXPECT_EQ(4u, b.getOffset());
  EXPECT_EQ(1, b.getAlignment());
}

TEST(NetBufStorage, FillWritesCopies) {
  NetBuf b;
  b.putUint8(9);
  // Writes three copies of one byte from the cursor on and returns their start, 1.
  EXPECT_EQ(1u, b.fill(0x7E, 3));
  EXPECT_EQ("097e7e7e", hexOf(b));
}

TEST(NetBufStorage, ByteOrderConversion) {
  NetBuf b;
  EXPECT_EQ(0x1234, b.toWire16(0x1234));
  EXPECT_EQ(0x12345678u, b.toWire32(0x12345678));
  // Returns the former order, 1. From here on the conversions swap the bytes, where before they
  // handed the value back unchanged.
  EXPECT_EQ(1, b.setByteOrder(0));
  EXPECT_EQ(0x3412, b.toWire16(0x1234));
  EXPECT_EQ(0x78563412u, b.toWire32(0x12345678));
}

TEST(NetBufStorage, ResetKeepsGrownCapacityAndSettings) {
  NetBuf b;
  b.setAlignment(2);
  b.setByteOrder(0);
  std::vector<uint8_t> big(5000, 1);
  b.putBytes(big.data(), big.size());
  // The block of 5000 bytes made the storage grow. reset keeps that size, so its fill byte must
  // reach the added part too and not just the first 4096 bytes.
  const size_t capacity = b.getCapacity();
  b.reset();
  EXPECT_EQ(capacity, b.getCapacity());
  EXPECT_EQ(0u, b.getLength());
  EXPECT_EQ(0u, b.getOffset());
  EXPECT_EQ(2, b.getAlignment());
  EXPECT_EQ(0, b.getByteOrder());
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(0x44, b.getStart()[i]);
}

TEST(NetBufStorage, CopyHoldsTheDataAndSharesTheLink) {
  NetBuf next;
  next.putUint8(0x99);
  NetBuf b;
  b.setAlignment(2);
  b.putUint32(0xA1B2C3D4);
  // Puts the cursor inside the word just written, so that the copy has a cursor away from both
  // ends to reproduce. The header written next covers bytes 2 to 9 and ends at 10.
  b.setCursor(2);
  b.link(&next);
  std::string referent = "ab";
  b.putUnicodeStringHeader(&referent, 2);  // consumes referent id 0x20000

  NetBuf copy(b);
  EXPECT_EQ(hexOf(b), hexOf(copy));
  EXPECT_EQ(b.getOffset(), copy.getOffset());
  EXPECT_EQ(b.getCapacity(), copy.getCapacity());
  EXPECT_EQ(2, copy.getAlignment());
  EXPECT_EQ(&next, copy.getLinked());
  // The link is shared but its ownership is not copied; with two owners, the linked buffer would
  // be deleted twice.
  EXPECT_FALSE(copy.getOwnsLinked());
  EXPECT_NE(b.getStart(), copy.getStart());
  // The referent ids continue where the original stood.
  copy.setCursor(static_cast<uint32_t>(copy.getLength()));
  // The header is two 16-bit lengths followed by the referent id, hence h + 4. Ids go up in steps
  // of 4, so after the original's 0x20000 the copy hands out 0x20004.
  const uint32_t h = copy.putUnicodeStringHeader(&referent, 2);
  EXPECT_EQ(0x20004u, copy.getUint32At(h + 4));
}

TEST(NetBufStorage, TakeMovesStateAndRenewsTheSource) {
  NetBuf a;
  a.putUint16(0x0102);
  // Changed after the value was written. take moves the bytes as they are, 02 01, together with
  // the order setting, and converts nothing; the 0xFF that b held before is gone.
  a.setByteOrder(0);
  NetBuf b;
  b.putUint8(0xFF);
  b.take(a);
  EXPECT_EQ("0201", hexOf(b));
  EXPECT_EQ(0, b.getByteOrder());
  EXPECT_EQ(2u, b.getOffset());
  // The source must be usable again like a new buffer, with its own storage of 4096 bytes, length
  // 0 and byte order 1.
  EXPECT_EQ(0u, a.getLength());
  EXPECT_EQ(4096u, a.getCapacity());
  EXPECT_EQ(1, a.getByteOrder());
  EXPECT_NE(nullptr, a.getStart());
}

TEST(NetBufStorage, TakeOfTheOwnedLinkedBufferKeepsItsChain) {
  // The old chain holds the source itself: it may go only after the source
  // has been read (AddressSanitizer reports a use after free otherwise).
  NetBuf head;
  load(head, "aa");
  NetBuf* next = new NetBuf;
  load(*next, "bbcc");
  NetBuf* last = new NetBuf;
  load(*last, "dd");
  next->link(last);
  // Each buffer owns the one behind it, so head is responsible for next and, through it, for last.
  next->setOwnsLinked(true);
  head.link(next);
  head.setOwnsLinked(true);

  head.take(*head.getLinked());
  EXPECT_EQ("bbcc", hexOf(head));
  EXPECT_EQ(last, head.getLinked());
  EXPECT_TRUE(head.getOwnsLinked());
  // Two bytes of its own from the cursor at 0 and one from last, which is still linked behind it.
  EXPECT_EQ(3u, head.remaining());

  // Taking an unrelated buffer destroys the owned chain (LeakSanitizer fails
  // the test when it survives).
  NetBuf other;
  load(other, "ee");
  head.take(other);
  EXPECT_EQ("ee", hexOf(head));
  EXPECT_EQ(nullptr, head.getLinked());
}

// ---- Linking ---------------------------------------------------------------------------

TEST(NetBufLink, SecondLinkFailsAndKeepsTheFirst) {
  NetBuf a, b, c;
  a.link(&b);
  // A link in use is not replaced silently, which could lose the only pointer to an owned buffer.
  // It has to be taken off with unlink, which returns the pointer, before another one can be set.
  EXPECT_NETBUF_ERROR(a.link(&c), 2, "NetBuf::link - already linked to another buffer!");
  EXPECT_EQ(&b, a.getLinked());
  EXPECT_EQ(&b, a.unlink());
  EXPECT_EQ(nullptr, a.getLinked());
  a.link(&c);
  EXPECT_EQ(&c, a.getLinked());
  a.unlink();
}

TEST(NetBufLink, LengthsAndRemainingOverTheChain) {
  NetBuf a, b, c;
  load(a, "01020304");
  load(b, "0506");
  load(c, "070809");
  a.link(&b);
  b.link(&c);
  EXPECT_EQ(9u, NetBuf::totalLength(&a));
  EXPECT_EQ(0u, NetBuf::totalLength(nullptr));
  a.setCursor(1);
  // Nine bytes in the chain less the one already passed in the first buffer.
  EXPECT_EQ(8u, a.remaining());
  a.setCursor(100);  // past the length
  // With the cursor behind its 4 bytes the first buffer adds nothing, instead of a negative
  // amount, and the other two give 2 + 3.
  EXPECT_EQ(5u, a.remaining());

  // Starts at the first byte of the head, although its cursor stands at 100 here. The result is
  // one separate buffer with its own cursor at 0.
  boost::shared_ptr<NetBuf> flat = a.flatten();
  EXPECT_EQ("010203040506070809", hexOf(*flat));
  EXPECT_EQ(0u, flat->getOffset());
  EXPECT_EQ(nullptr, flat->getLinked());

  a.setCursor(2);
  // Unlike flatten this starts at the cursor: two bytes of the head and then the rest of the
  // chain, 7 in all, the number that remaining() gives. The caller owns the block and releases it
  // with free, not delete.
  uint8_t* rest = a.getRemainingBuf();
  ASSERT_NE(nullptr, rest);
  EXPECT_EQ("03040506070809", hexOf(rest, 7));
  std::free(rest);

  a.setCursor(4);
  rest = a.getRemainingBuf();
  ASSERT_NE(nullptr, rest);
  EXPECT_EQ("0506070809", hexOf(rest, 5));
  std::free(rest);
  b.unlink();
  a.unlink();
}

TEST(NetBufLink, RemainingBufHoldsTheChainWithoutPadding) {
  // The aligned buffer in the chain pads what flatten appends behind it;
  // remaining() counts only the lengths, and so must the block.
  NetBuf a, b, c, d;
  load(a, "aa");
  load(b, "b1");
  // Set after the load, so the buffer holds just its single byte and no padding of its own.
  b.setAlignment(4);
  load(c, "c1");
  load(d, "d1");
  a.link(&b);
  b.link(&c);
  c.link(&d);
  ASSERT_EQ(4u, a.remaining());
  uint8_t* rest = a.getRemainingBuf();
  ASSERT_NE(nullptr, rest);
  EXPECT_EQ("aab1c1d1", hexOf(rest, 4));
  std::free(rest);

  // From a cursor at the length: exactly the chain.
  a.setCursor(1);
  rest = a.getRemainingBuf();
  ASSERT_NE(nullptr, rest);
  EXPECT_EQ("b1c1d1", hexOf(rest, 3));
  std::free(rest);
  c.unlink();
  b.unlink();
  a.unlink();
}

TEST(NetBufLink, RemainingBufIsNullWhenNothingRemains) {
  NetBuf a;
  load(a, "0102");
  a.setCursor(2);
  // With the cursor at the length and nothing linked, the answer is a null pointer and not an
  // empty block, so there is nothing to release.
  EXPECT_EQ(nullptr, a.getRemainingBuf());
}

TEST(NetBufLink, OwnedChainIsDestroyedWithTheBuffer) {
  // LeakSanitizer fails the test when the owned buffers survive.
  NetBuf* head = new NetBuf;
  NetBuf* mid = new NetBuf;
  // This last buffer can be reached only through mid. Deleting head has to follow the ownership
  // flags down the chain and destroy all three.
  mid->link(new NetBuf);
  mid->setOwnsLinked(true);
  head->link(mid);
  head->setOwnsLinked(true);
  delete head;

  NetBuf r;
  r.link(new NetBuf);
  r.setOwnsLinked(true);
  // reset destroys an owned link as the destructor does, and afterwards clears both the pointer
  // and the flag.
  r.reset();
  EXPECT_EQ(nullptr, r.getLinked());
  EXPECT_FALSE(r.getOwnsLinked());
}

TEST(NetBufLink, ResetRestartsReferentIds) {
  NetBuf b;
  std::string s = "x";
  b.putUnicodeStringHeader(&s, 2);
  b.putUnicodeStringHeader(&s, 2);
  b.reset();
  b.putUnicodeStringHeader(&s, 2);
  // Two ids had been handed out before the reset. The first header after it gets 0x20000 again,
  // not 0x20008; the id sits 4 bytes into the header, behind the two lengths.
  EXPECT_EQ(0x20000u, b.getUint32At(4));
}

TEST(NetBufDiag, LastUint32) {
  NetBuf b;
  load(b, "0000000078563412");
  b.setCursor(1);
  // Reads the last 4 bytes of the data, from offset 8 - 4 = 4, wherever the cursor stands, and
  // puts the cursor back to 1.
  EXPECT_EQ(0x12345678u, b.getLastUint32());
  EXPECT_EQ(1u, b.getOffset());

  NetBuf shortBuf;
  load(shortBuf, "010203");
  // With 3 bytes there is no such offset, and the failure shows the text of the cursor check
  // rather than that of a read past the end.
  EXPECT_NETBUF_ERROR(shortBuf.getLastUint32(), 3, kCursorPastCapacity);
}

TEST(NetBufDiag, DumpOfEveryLevelDoesNotDisturbTheBuffer) {
  NetBuf b;
  load(b, "00112233445566778899aabbccddeeff00");
  for (int level = vorn::Logger::TRACE; level <= vorn::Logger::FATAL; ++level) b.dump(level);
  EXPECT_EQ(0u, b.getOffset());
  EXPECT_EQ(17u, b.getLength());
}

// The diagnostic lines: "LEVEL message" of the buffer loggers.
class NetBufLogLines : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or a fatal failure in the base class only returns from its own SetUp, so this
    // override has to ask before it goes on.
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log.net.trace: TRACE\nlog.util.io.netbuf: TRACE\n"));
  }
  // Addresses change from run to run, so the expected lines are built from the actual pointers.
  static std::string ptr(const void* p) { return vorn::format("%p", p); }
};

TEST_F(NetBufLogLines, ResetAndLastUint32) {
  NetBuf b;
  load(b, "0000000078563412");
  b.setCursor(1);
  EXPECT_EQ(0x12345678u, b.getLastUint32());
  b.reset();
  // lastOffset=4 is the length 8 less the 4 bytes read. The reset line gives size=0, so it
  // describes the buffer after it was cleared.
  EXPECT_EQ((std::vector<std::string>{
                "TRACE " + ptr(&b) + " NetBuf::getLastUint32 curOffset=1 lastOffset=4 val=0x12345678",
                "TRACE " + ptr(&b) + " NetBuf::reset size=0 capacity=4096"}),
            log_testing::loggerLines("net.trace"));
}

TEST_F(NetBufLogLines, DumpOfEveryLevel) {
  NetBuf b;
  load(b, "00112233445566778899aabbccddeeff00");
  b.setCursor(3);
  const char* const names[] = {"TRACE", "DEBUG", "DIAG", "INFO", "WARN", "ERROR", "FATAL"};
  std::vector<std::string> expected;
  for (int level = vorn::Logger::TRACE; level <= vorn::Logger::FATAL; ++level) {
    b.dump(level);
    // The level serves directly as the index, so the levels must run from 0 to 6 without gaps and
    // in the order of the array.
    const std::string name = names[level];
    expected.push_back(name + " NetBuf::dump buffer " + ptr(b.getStart()) + " size 17 cursor " +
                       ptr(b.getStart() + 3));
    expected.push_back(name + " NetBuf::dump ");
    // A row shows 16 bytes as hex and then as text, with a dot for each one that is not printable:
    // 0x33 appears as 3 and 0x44 as D.
    expected.push_back(name + " 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff   ..\"3DUfw........ ");
    // The seventeenth byte gets a row of its own. Its 15 empty columns take 3 spaces each, and 3
    // more separate the text, which makes 48.
    expected.push_back(name + " 00" + std::string(48, ' ') + ". ");
  }
  EXPECT_EQ(3u, b.getOffset());
  EXPECT_EQ(17u, b.getLength());
  EXPECT_EQ(expected, log_testing::loggerLines("util.io.netbuf"));
}

TEST_F(NetBufLogLines, ReadPastTheLengthDumpsAtDebug) {
  NetBuf b;
  load(b, "0102");
  b.setCursor(1);
  // One byte is left and two are needed. The buffer dumps itself at DEBUG before it throws; the
  // row of two bytes is filled up with 14 * 3 + 3 = 45 spaces.
  EXPECT_NETBUF_ERROR(b.getUint16(), 3, kPastEnd);
  EXPECT_EQ((std::vector<std::string>{
                "DEBUG NetBuf::dump buffer " + ptr(b.getStart()) + " size 2 cursor " + ptr(b.getStart() + 1),
                "DEBUG NetBuf::dump ", "DEBUG 01 02" + std::string(45, ' ') + ".. "}),
            log_testing::loggerLines("util.io.netbuf"));
}

// ---- Integers ----------------------------------------------------------------------------

TEST(NetBufIntegers, LittleEndianMatchesStructPack) {
  NetBuf b;
  b.putUint8(0xF1);
  b.putUint16(0xA1B2);
  b.putUint32(0x01020304);
  const uint64_t v = 0x0102030405060708ull;
  b.putUint64(&v);
  EXPECT_EQ("f1b2a1040302010807060504030201", hexOf(b));
  // In struct, "<" also switches off padding, so the four values take 1 + 2 + 4 + 8 = 15 bytes,
  // the offset checked at the end of the test.
  EXPECT_EQ(py("struct.pack(\"<BHIQ\", 0xF1, 0xA1B2, 0x01020304, 0x0102030405060708)"), hexOf(b));

  b.setCursor(0);
  EXPECT_EQ(0xF1, b.getUint8());
  EXPECT_EQ(0xA1B2, b.getUint16());
  EXPECT_EQ(0x01020304u, b.getUint32());
  EXPECT_EQ(v, b.getUint64());
  EXPECT_EQ(15u, b.getOffset());
}

TEST(NetBufIntegers, BigEndianKeepsTheLowHalfFirst) {
  NetBuf b;
  b.setByteOrder(0);
  b.putUint16(0xA1B2);
  b.putUint32(0x01020304);
  const uint64_t v = 0x0102030405060708ull;
  b.putUint64(&v);
  EXPECT_EQ("a1b2010203040506070801020304", hexOf(b));
  EXPECT_EQ(py("struct.pack(\">HIII\", 0xA1B2, 0x01020304, 0x05060708, 0x01020304)"), hexOf(b));
  b.setCursor(0);
  EXPECT_EQ(0xA1B2, b.getUint16());
  EXPECT_EQ(0x01020304u, b.getUint32());
  EXPECT_EQ(v, b.getUint64());
}

TEST(NetBufIntegers, PutAtRestoresTheCursor) {
  NetBuf b;
  b.fill(0, 20);
  // The At form returns the offset behind the value, 10 + 2 = 12, where the plain puts return its
  // start. It works by moving the cursor and putting it back, and getSavedOffset shows the
  // position it remembered.
  EXPECT_EQ(12u, b.putUint16At(0xBEEF, 10));
  EXPECT_EQ(20u, b.getOffset());
  EXPECT_EQ(20u, b.getSavedOffset());
  EXPECT_EQ(1u, b.putUint8At(0x11, 0));
  EXPECT_EQ(8u, b.putUint32At(0xCAFEBABE, 4));
  const uint64_t v = 0x1122334455667788ull;
  EXPECT_EQ(20u, b.putUint64At(&v, 12));
  EXPECT_EQ(20u, b.getOffset());
  // Bytes 1 to 3, 8 and 9 were not written to and keep the zeros of the fill.
  EXPECT_EQ("11000000" "bebafeca" "0000" "efbe" "8877665544332211", hexOf(b));

  EXPECT_EQ(0x11, b.getUint8At(0));
  EXPECT_EQ(0xBEEF, b.getUint16At(10));
  EXPECT_EQ(0xCAFEBABEu, b.getUint32At(4));
  EXPECT_EQ(v, b.getUint64At(12));
  EXPECT_EQ(20u, b.getOffset());

  // With alignment 4 the result is the aligned offset after the value.
  b.setAlignment(4);
  EXPECT_EQ(4u, b.putUint8At(0x22, 0));
}

TEST(NetBufIntegers, GetAtPastTheDataRestoresTheCursor) {
  NetBuf b;
  b.fill(0, 6);
  b.setCursor(1);
  // Bytes 4 to 7 are wanted and the data ends at 6. The At form has already moved the cursor by
  // then and must put it back to 1 before the exception leaves.
  EXPECT_NETBUF_ERROR(b.getUint32At(4), 3, kPastEnd);
  EXPECT_EQ(1u, b.getOffset());
  EXPECT_NETBUF_ERROR(b.getUint64At(0), 3, kPastEnd);
  EXPECT_EQ(1u, b.getOffset());
  // Offset 5000 is beyond the storage, so moving the cursor fails before any read is tried, which
  // is why the other message appears.
  EXPECT_NETBUF_ERROR(b.getUint8At(5000), 3, kCursorPastCapacity);
  EXPECT_EQ(1u, b.getOffset());
}

TEST(NetBufIntegers, AlignedReadsAndWrites) {
  NetBuf b;
  b.setAlignment(4);
  b.putUint16(0x0102);
  b.putUint8(0x03);
  b.putUint32(0x04050607);
  // The 16-bit value ends at 2 and is padded to 4, the byte ends at 5 and is padded to 8, and the
  // 32-bit value ends at 12 with no padding.
  EXPECT_EQ("0201000003000000" "07060504", hexOf(b));
  b.setCursor(0);
  EXPECT_EQ(0x0102, b.getUint16());
  EXPECT_EQ(4u, b.getOffset());
  EXPECT_EQ(0x03, b.getUint8());
  EXPECT_EQ(0x04050607u, b.getUint32());
}

// ---- Bytes, strings, fixed blocks --------------------------------------------------------

TEST(NetBufBytes, NullOrEmptyBlocksWriteNothing) {
  NetBuf b;
  b.setAlignment(4);
  b.putUint8(1);
  const uint8_t x[] = {9};
  // A null pointer wins over the length of 5. Such a put returns the current cursor and changes
  // neither the length nor the cursor.
  EXPECT_EQ(4u, b.putBytes(nullptr, 5));
  EXPECT_EQ(4u, b.putBytes(x, 0));
  EXPECT_EQ(4u, b.putBuffer(nullptr, 3));
  EXPECT_EQ(4u, b.getLength());
  EXPECT_EQ(4u, b.getOffset());
}

TEST(NetBufBytes, BlocksAndCStrings) {
  NetBuf b;
  const uint8_t block[] = {0xDE, 0xAD};
  EXPECT_EQ(0u, b.putBytes(block, 2));
  EXPECT_EQ(2u, b.putString("abc", true));
  EXPECT_EQ(6u, b.putString("de", false));
  EXPECT_EQ(8u, b.putString("", false));
  // An empty string without its terminator wrote nothing, so the length is still 8. With the
  // terminator it adds one zero byte.
  EXPECT_EQ(8u, b.getLength());
  EXPECT_EQ(8u, b.putString("", true));
  EXPECT_EQ("dead" "61626300" "6465" "00", hexOf(b));
  // Overwrites bytes 1 and 2, the 0xAD of the block and the "a" of "abc". Reading from byte 1 then
  // gives "XYbc", followed by the zero byte, which reads as an empty string.
  EXPECT_EQ(3u, b.putBytesAt("XY", 2, 1));
  EXPECT_EQ(9u, b.getOffset());

  b.setCursor(0);
  const uint8_t* p = b.getBytes(1);
  // getBytes returns a pointer into the buffer's own storage and not a copy.
  EXPECT_EQ(b.getStart(), p);
  EXPECT_EQ("XYbc", b.getByteString(4));
  EXPECT_EQ("", b.getString());
  EXPECT_EQ(6u, b.getOffset());
  EXPECT_EQ("de", b.getString());
  EXPECT_EQ(9u, b.getOffset());
}

TEST(NetBufBytes, GetStringLeavesTheCursorPastTheNul) {
  NetBuf b;
  b.putString("abc", true);
  b.putString("xyz", true);
  b.setCursor(0);
  EXPECT_EQ("abc", b.getString());
  EXPECT_EQ(4u, b.getOffset());
  EXPECT_EQ("xyz", b.getString());
  EXPECT_EQ(8u, b.getOffset());
}

TEST(NetBufBytes, GetStringNeedsItsNulInsideTheData) {
  // The storage past the length is zero in a fresh buffer: a string without
  // its 0 byte in the received data must not run on into it.
  NetBuf b;
  b.putString("abc", false);
  b.setCursor(0);
  EXPECT_NETBUF_ERROR(b.getString(), 3, "getString attempt to access out of buffer capacity");
  EXPECT_EQ(0u, b.getOffset());

  // The same after the length was cut below the 0 byte.
  NetBuf c;
  c.putString("abc", true);
  c.setLength(3);
  c.setCursor(0);
  EXPECT_NETBUF_ERROR(c.getString(), 3, "getString attempt to access out of buffer capacity");

  NetBuf d;
  d.putString("abc", true);
  // The cursor stands at the length, so not even a terminator is left to read.
  d.setCursor(4);
  EXPECT_NETBUF_ERROR(d.getString(), 3, "getString attempt to access out of buffer capacity");
}

TEST(NetBufBytes, HandlesAndGuids) {
  uint8_t handle[20], guid[16];
  for (int i = 0; i < 20; ++i) handle[i] = static_cast<uint8_t>(i + 1);
  for (int i = 0; i < 16; ++i) guid[i] = static_cast<uint8_t>(0xF0 + i);
  NetBuf b;
  EXPECT_EQ(0u, b.putHandle(handle));
  EXPECT_EQ(20u, b.putGUID(guid));
  EXPECT_EQ(36u, b.getLength());
  b.setCursor(0);
  EXPECT_EQ(0, std::memcmp(handle, b.getHandle(), 20));
  EXPECT_EQ(0, std::memcmp(guid, b.getGUID(), 16));
  EXPECT_NETBUF_ERROR(b.getGUID(), 3, kPastEnd);
  EXPECT_EQ(36u, b.getOffset());
}

TEST(NetBufBytes, TakeNextPairMovesExactlySixteen) {
  NetBuf b;
  for (int i = 0; i < 40; ++i) b.putUint8(static_cast<uint8_t>(i));
  b.setCursor(0);
  // An ordinary read of 16 bytes would carry the cursor on to 32 with this alignment. takeNextPair
  // has to stop at 16, as what follows starts right there.
  b.setAlignment(32);
  std::array<uint8_t, 16> g = vorn::takeNextPair(b);
  EXPECT_EQ(16u, b.getOffset());
  EXPECT_EQ(0, g[0]);
  EXPECT_EQ(15, g[15]);
  b.setCursor(0);
  b.getGUID();
  EXPECT_EQ(32u, b.getOffset());  // the ordinary read aligns

  // Ten bytes are left of the 40, fewer than the 16 needed, and the cursor stays.
  b.setCursor(30);
  EXPECT_NETBUF_ERROR(vorn::takeNextPair(b), 3, kPastEnd);
  EXPECT_EQ(30u, b.getOffset());
}

// ---- SIDs ---------------------------------------------------------------------------------

const char kDomainUserSidHex[] = "010500000000000515000000a86a9c0310d7e174c532e449f4010000";

TEST(NetBufSid, PutAndGet) {
  NetBuf b;
  // On the wire: revision 1, the count of 5 sub-authorities, the authority 5 in six bytes with the
  // high byte first, then each sub-authority in four bytes with the low byte first, so 21 becomes
  // 15000000 and 500 becomes f4010000.
  vorn::SID sid("S-1-5-21-60582568-1960957712-1239691973-500");
  b.putUint8(0xEE);
  EXPECT_EQ(1u, b.putSID(sid));
  EXPECT_EQ(std::string("ee") + kDomainUserSidHex, hexOf(b));

  // With this alignment an ordinary read ending at 29 would move on to 32, so the offset checked
  // below shows whether getSID aligns.
  b.setAlignment(8);
  b.setCursor(1);
  vorn::SID back = b.getSID();
  EXPECT_EQ(sid, back);
  // 5 sub-authorities: 28 bytes, no alignment step.
  EXPECT_EQ(29u, b.getOffset());
}

TEST(NetBufSid, NullSidIsRefused) {
  NetBuf b;
  try {
    b.putSID(vorn::SID());
    ADD_FAILURE() << "no exception";
  } catch (const vorn::BadDataException& e) {
    EXPECT_STREQ("SID is Null", e.what());
    EXPECT_EQ(0, e.rc());
  }
  // The refusal comes before the first byte is written, so the buffer is left empty.
  EXPECT_EQ(0u, b.getLength());
}

TEST(NetBufSid, SidThatDoesNotFitTheData) {
  NetBuf b;
  // 54 hex digits are 27 bytes, while the count byte in the data calls for 8 + 5 * 4 = 28.
  load(b, std::string(kDomainUserSidHex).substr(0, 54));  // one byte short
  EXPECT_NETBUF_ERROR(b.getSID(), 3, "NetBuf::getSID - SID cannot be extracted");
  EXPECT_EQ(0u, b.getOffset());
  // One byte is left at 26, none at 27, and at 100 the cursor is behind the data. The same error
  // must come in all three cases, without taking a count from bytes that are not data.
  b.setCursor(26);
  EXPECT_NETBUF_ERROR(b.getSID(), 3, "NetBuf::getSID - SID cannot be extracted");
  b.setCursor(27);
  EXPECT_NETBUF_ERROR(b.getSID(), 3, "NetBuf::getSID - SID cannot be extracted");
  b.setCursor(100);
  EXPECT_NETBUF_ERROR(b.getSID(), 3, "NetBuf::getSID - SID cannot be extracted");
}

// ---- UTF-16 strings ------------------------------------------------------------------------

TEST(NetBufUnicode, ArraysAndTerminators) {
  NetBuf b;
  const UString16 ab = u16("ab");
  EXPECT_EQ(0u, b.putUnicode(ab, false));
  EXPECT_EQ(4u, b.putUnicode(ab, true));
  // The count limits what is written: one unit of the two, and no terminator.
  EXPECT_EQ(10u, b.putUint16Array(ab, 1));
  EXPECT_EQ("61006200" "610062000000" "6100", hexOf(b));

  NetBuf be;
  be.setByteOrder(0);
  be.putUnicode(ab, true);
  EXPECT_EQ("006100620000", hexOf(be));
}

TEST(NetBufUnicode, FromUtf8MatchesPythonEncoder) {
  NetBuf b;
  // The accented letter takes two bytes in UTF-8 and the currency sign three, yet each becomes a
  // single 16-bit unit.
  b.putUnicodeFromChars("h\xc3\xa9llo \xe2\x82\xac", true);
  EXPECT_EQ(py("\"h\\u00e9llo \\u20ac\\0\".encode(\"utf-16-le\")"), hexOf(b));

  NetBuf c;
  c.putUnicodeFromString("\xc3\xa9", false);
  EXPECT_EQ("e900", hexOf(c));

  NetBuf be;
  be.setByteOrder(0);
  be.putUnicodeFromString("h\xc3\xa9", false);
  EXPECT_EQ(py("\"h\\u00e9\".encode(\"utf-16-be\")"), hexOf(be));

  NetBuf empty;
  // Empty text writes nothing without a terminator, and one zero unit with it.
  EXPECT_EQ(0u, empty.putUnicodeFromChars("", false));
  EXPECT_EQ(0u, empty.getLength());
  empty.putUnicodeFromChars("", true);
  EXPECT_EQ("0000", hexOf(empty));
}

TEST(NetBufUnicode, WithLengthPrefix) {
  NetBuf b;
  // Writes the given number, then the length in bytes, then the text without a terminator: 2 + 2 +
  // 4 bytes.
  EXPECT_EQ(0u, b.putUnicodeWithLength(7, "ab"));
  EXPECT_EQ("0700" "0400" "61006200", hexOf(b));
  // The length is twice the byte length of the UTF-8 text.
  NetBuf c;
  c.putUnicodeWithLength(1, "\xc3\xa9");
  EXPECT_EQ("0100" "0400" "e900", hexOf(c));
}

TEST(NetBufUnicode, GetUnicodeCharsUpToTheZeroUnit) {
  NetBuf b;
  load(b, "610062000000" "7a00");
  UString16 out;
  // A count of 0 means "up to the zero unit". That unit is consumed and also kept in the result,
  // hence three units and offset 6; the unit behind it stays unread.
  b.getUnicodeChars(out, 0);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ('a', out[0]);
  EXPECT_EQ('b', out[1]);
  EXPECT_EQ(0, out[2]);
  EXPECT_EQ(6u, b.getOffset());

  b.setCursor(0);
  UString16 z = b.getUnicodeZ();
  EXPECT_EQ(3u, z.size());

  b.setCursor(0);
  UString16 two = u16("x");
  // A count other than 0 reads exactly that many units and appends them to what the string already
  // holds, so "x" becomes "xab".
  b.getUnicodeChars(two, 2);
  EXPECT_EQ(u16("xab"), two);
}

TEST(NetBufUnicode, GetUnicodeCharsWithoutZeroUnitFails) {
  NetBuf b;
  load(b, "610062006300");
  b.setCursor(2);
  UString16 out = u16("keep");
  // Two units are left from the cursor and neither is zero. The failure puts the cursor back but
  // empties the output string, so a caller does not find its earlier text there and take it for a
  // result.
  EXPECT_NETBUF_ERROR(b.getUnicodeChars(out, 0), 3, kPastEnd);
  EXPECT_EQ(2u, b.getOffset());
  EXPECT_TRUE(out.empty());

  out = u16("x");
  // Three units need 6 bytes, and 4 are left.
  EXPECT_NETBUF_ERROR(b.getUnicodeChars(out, 3), 3, kPastEnd);
  EXPECT_EQ(2u, b.getOffset());
  EXPECT_TRUE(out.empty());

  EXPECT_NETBUF_ERROR(b.getUnicodeZ(), 3, kPastEnd);
}

// ---- NDR ------------------------------------------------------------------------------------

TEST(NetBufNdr, UnicodeStringWithTerminatorAndAlignment) {
  NetBuf b;
  // The header is three 32-bit numbers: maximum count, offset and actual count. Both counts are 3
  // because the terminator is included. With 12 + 6 = 18 bytes written, the last flag pads to 20.
  EXPECT_EQ(0u, b.putNdrUnicodeString("ab", true, true));
  EXPECT_EQ(py("struct.pack(\"<III\", 3, 0, 3) + \"ab\\0\".encode(\"utf-16-le\") + bytes(2)"),
            hexOf(b));
  EXPECT_EQ(20u, b.getOffset());

  NetBuf c;
  // Without terminator and alignment the counts are 2, and the record ends right behind the text
  // at 16.
  c.putNdrUnicodeString("ab", false, false);
  EXPECT_EQ("02000000" "00000000" "02000000" "61006200", hexOf(c));
}

TEST(NetBufNdr, ArrayRecord) {
  vorn::NdrUnicodeArray a;
  a.maxCount = 5;
  a.offset = 1;
  a.actualCount = 3;
  a.units = u16("xyz");
  NetBuf b;
  // One byte in front shows that the alignment refers to the position in the buffer and not to the
  // record: 1 + 12 + 6 = 19, so a single padding byte leads to 20.
  b.putUint8(0xAA);
  EXPECT_EQ(1u, b.putNdrUnicodeArray(a, true));
  EXPECT_EQ("aa" "05000000" "01000000" "03000000" "780079007a00" "00", hexOf(b));
  EXPECT_EQ(20u, b.getLength());

  b.setCursor(1);
  vorn::NdrUnicodeArray r;
  b.getNdrUnicodeArray(r);
  EXPECT_EQ(5u, r.maxCount);
  EXPECT_EQ(1u, r.offset);
  EXPECT_EQ(3u, r.actualCount);
  EXPECT_EQ(u16("xyz"), r.units);
  EXPECT_EQ(20u, b.getOffset());
}

TEST(NetBufNdr, EmptyArrayReadLeavesTheCursorAfterTheHeader) {
  NetBuf b;
  load(b, "0000" "02000000" "00000000" "00000000");
  b.setCursor(2);
  vorn::NdrUnicodeArray r;
  // Old content in the output, so the test can tell that reading an array of no units clears it.
  r.units = u16("old");
  b.getNdrUnicodeArray(r);
  EXPECT_TRUE(r.units.empty());
  EXPECT_EQ(16u, b.getOffset());  // 2 + 12, rounded up to 4
}

TEST(NetBufNdr, TruncatedArrayRestoresTheCursor) {
  NetBuf b;
  // The header promises 3 units and 2 follow. The header itself reads well, so the cursor has to
  // go back over it too.
  load(b, "03000000" "00000000" "03000000" "61006200");
  vorn::NdrUnicodeArray r;
  EXPECT_NETBUF_ERROR(b.getNdrUnicodeArray(r), 3, kPastEnd);
  EXPECT_EQ(0u, b.getOffset());
}

TEST(NetBufNdr, ByteStrings) {
  NetBuf b;
  const uint8_t xyz[] = {'x', 'y', 'z'};
  // Here the counts are in bytes. 12 + 3 = 15, padded to 16.
  EXPECT_EQ(0u, b.putNdrByteString(xyz, 3, true));
  EXPECT_EQ(py("struct.pack(\"<III\", 3, 0, 3) + b\"xyz\" + bytes(1)"), hexOf(b));

  NetBuf c;
  std::string s = "xyz";
  // A null string writes nothing at all, not even a header of zeros, and returns the cursor.
  EXPECT_EQ(0u, c.putNdrString(nullptr, true, true));
  EXPECT_EQ(0u, c.getLength());
  c.putNdrString(&s, false, false);
  EXPECT_EQ("03000000" "00000000" "03000000" "78797a", hexOf(c));

  NetBuf d;
  // The first flag chooses between 16-bit units and single bytes for the text. The counts are 3
  // either way, as they count characters and not bytes.
  d.putNdrString(&s, true, false);
  EXPECT_EQ("03000000" "00000000" "03000000" "780079007a00", hexOf(d));
}

TEST(NetBufNdr, StringHeadersHandOutReferentIds) {
  NetBuf b;
  std::string two = "ab", empty, three = "abc";
  EXPECT_EQ(0u, b.putUnicodeStringHeader(&two, 2));
  EXPECT_EQ(8u, b.putUnicodeStringHeader(&empty, 2));
  EXPECT_EQ(16u, b.putUnicodeStringHeader(&three, 2));
  EXPECT_EQ(24u, b.putUnicodeStringHeader(nullptr, 2));
  EXPECT_EQ(32u, b.putUnicodeStringHeader(&two, 1));
  // Each header holds the length twice and a referent id, 8 bytes in all, the length being
  // characters times the given size: 4 for "ab" with 2 and 2 with 1. An empty or null string gets
  // zeros and uses up no id, so "abc" follows with 0x20004.
  EXPECT_EQ(py("struct.pack(\"<HHI HHI HHI HHI HHI\", 4, 4, 0x20000, 0, 0, 0, 6, 6, 0x20004,"
               " 0, 0, 0, 2, 2, 0x20008)"),
            hexOf(b));
}

TEST(NetBufNdr, DeferredStringBodiesPatchTheirHeaders) {
  NetBuf b;
  std::string name = "ab", empty;
  const uint32_t h1 = b.putUnicodeStringHeader(&name, 1);  // lengths patched below
  const uint32_t h2 = b.putUnicodeStringHeader(&empty, 2);
  b.putUint32(0x12345678);  // pointer field that an empty body overwrites
  b.setCursor(h2 + 4);
  b.putUint32(0xFFFFFFFF);
  b.setCursor(16);
  // Writes the body at 16, 12 bytes of header and 4 of text, and goes back to set both lengths at
  // h1 from 2 to 4. The referent id there stays.
  EXPECT_EQ(16u, b.putUnicodeStringAt(&name, h1, true));
  EXPECT_EQ(32u, b.getOffset());
  // An empty body is still written, as three zero numbers from 32 to 44, and the pointer field at
  // h2 becomes 0 in place of 0xFFFFFFFF. A null string, in the next call, writes nothing and
  // changes no header.
  EXPECT_EQ(32u, b.putUnicodeStringAt(&empty, h2, true));
  EXPECT_EQ(44u, b.getOffset());
  EXPECT_EQ(44u, b.putUnicodeStringAt(nullptr, h2, true));
  EXPECT_EQ(py("struct.pack(\"<HHI HHI\", 4, 4, 0x20000, 0, 0, 0)"
               " + struct.pack(\"<III\", 2, 0, 2) + \"ab\".encode(\"utf-16-le\")"
               " + struct.pack(\"<III\", 0, 0, 0)"),
            hexOf(b));
}

TEST(NetBufNdr, PointersToStringsAndSids) {
  // Fixed part: referent ids of a string, a null string, a SID; then the
  // deferred bodies in the same order, each aligned to 4.
  NetBuf b;
  b.putUint32(0x20000);
  b.putUint32(0);
  b.putUint32(0x20004);
  const uint32_t deferred = b.getOffset();  // 12
  std::string s = "abc";
  b.putNdrUnicodeString(s.c_str(), false, true);  // 12 + 6 -> 20 bytes
  b.putUint32(5);                                 // conformant count of the SID
  vorn::SID sid("S-1-5-21-60582568-1960957712-1239691973-500");
  b.putSID(sid);

  b.setCursor(0);
  // Carried from call to call: how far the deferred bodies have been read, counted from deferred.
  // It starts at 0, and the pointers must be read in the order in which their bodies were written.
  uint32_t running = 0;
  EXPECT_EQ("abc", b.getUnicodeStringPtr(deferred, running, true));
  // The cursor moves over the 4 bytes of the pointer alone; the body is read elsewhere and the
  // position restored.
  EXPECT_EQ(4u, b.getOffset());
  EXPECT_EQ(18u, running);  // 12 + 2 × maxCount
  // A null pointer has no body, so running stays at 18.
  EXPECT_EQ("", b.getUnicodeStringPtr(deferred, running, true));
  EXPECT_EQ(18u, running);
  EXPECT_EQ(8u, b.getOffset());
  // The string's body ended at 12 + 18 = 30. With alignment the next one starts at 32, where the
  // count and then the SID are found.
  EXPECT_EQ(sid, b.getSIDPtr(deferred, running, true));
  EXPECT_EQ(12u, b.getOffset());
  EXPECT_EQ(20u + 4u + 28u, running);  // from the aligned 20, the count and the SID

  b.setCursor(4);
  EXPECT_TRUE(b.getSIDPtr(deferred, running, true).isEmpty());
  EXPECT_EQ(8u, b.getOffset());
}

TEST(NetBufNdr, PointerBodiesPastTheDataFail) {
  NetBuf b;
  b.putUint32(0x20000);
  b.putUint32(0x20004);
  b.setCursor(0);
  uint32_t running = 0;
  // The data ends at 8, where the body should start. After the failure both the cursor and running
  // must be unchanged.
  EXPECT_NETBUF_ERROR(b.getUnicodeStringPtr(8, running, true), 3, kPastEnd);
  EXPECT_EQ(0u, b.getOffset());
  EXPECT_EQ(0u, running);
  b.setCursor(4);
  EXPECT_NETBUF_ERROR(b.getSIDPtr(8, running, true), 3, kPastEnd);
  EXPECT_EQ(4u, b.getOffset());
  // Offset 5000 is beyond the storage, so this fails on the cursor and not on the end of the data.
  EXPECT_NETBUF_ERROR(b.getSIDPtr(5000, running, true), 3, kCursorPastCapacity);
  EXPECT_EQ(4u, b.getOffset());
}

// ---- Security buffers ------------------------------------------------------------------------

TEST(NetBufSecBuffer, HeadersAdvanceThePayloadOffset) {
  NetBuf b;
  uint32_t payload = 64;
  // The header states where the text will be put later. payload then moves on past that place: 64
  // + 3 = 67, rounded up to 68. With the terminator the length is 4, so it goes from 68 to 72.
  EXPECT_EQ(0u, b.putSecBufferHeader(payload, "abc", false));
  EXPECT_EQ(68u, payload);
  EXPECT_EQ(8u, b.putSecBufferHeader(payload, "abc", true));
  EXPECT_EQ(72u, payload);
  EXPECT_EQ(16u, b.putSecBufferHeader(payload, "", false));
  EXPECT_EQ(72u, payload);
  EXPECT_EQ(24u, b.putSecBufferHeaderUnicode(payload, u16("ab"), true));
  EXPECT_EQ(78u, payload);
  // The two forms treat an empty text differently: the Unicode form records the current payload
  // offset, 78, while the byte form above recorded 0. Neither moves payload.
  EXPECT_EQ(32u, b.putSecBufferHeaderUnicode(payload, UString16(), false));
  EXPECT_EQ(78u, payload);
  EXPECT_EQ(py("struct.pack(\"<HHI HHI HHI HHI HHI\", 3, 3, 64, 4, 4, 68, 0, 0, 0, 6, 6, 72,"
               " 0, 0, 78)"),
            hexOf(b));
}

TEST(NetBufSecBuffer, ReadsPayloadsAtBasePlusOffset) {
  NetBuf b;
  b.putUint32(0xAAAAAAAA);  // base 4: the message starts after this word
  // Three headers of 8 bytes come first, so counted from the base the payloads start at 24. The
  // first text takes 4 bytes there and the second follows at 28.
  uint32_t payload = 24;
  b.putSecBufferHeaderUnicode(payload, u16("hi"), false);
  b.putSecBufferHeader(payload, "xyz", false);
  b.putUint16(1);  // Length 1: no unit
  b.putUint16(1);
  b.putUint32(24);
  b.setCursor(4 + 24);
  b.putUnicode(u16("hi"), false);
  b.putString("xyz", false);

  b.setCursor(4);
  EXPECT_EQ(u16("hi"), b.getSecBufferUnicode(4));
  // Each read moves the cursor over the 8 bytes of its header; the payload is fetched at base plus
  // offset, here 4 + 24 = 28.
  EXPECT_EQ(12u, b.getOffset());
  EXPECT_EQ("xyz", b.getSecBufferBytes(4));
  EXPECT_EQ(20u, b.getOffset());
  EXPECT_TRUE(b.getSecBufferUnicode(4).empty());
  EXPECT_EQ(28u, b.getOffset());
}

TEST(NetBufSecBuffer, PayloadPastTheDataFails) {
  NetBuf b;
  b.putUint16(8);
  b.putUint16(8);
  b.putUint32(8);
  b.putUint32(0x00610061);  // only 4 of the 8 payload bytes
  b.setCursor(0);
  // The header is complete, and the payload should run from 8 to 16 while the data ends at 12. The
  // cursor goes back in front of the header.
  EXPECT_NETBUF_ERROR(b.getSecBufferUnicode(0), 3, kPastEnd);
  EXPECT_EQ(0u, b.getOffset());
  EXPECT_NETBUF_ERROR(b.getSecBufferBytes(0), 3, kPastEnd);
  EXPECT_EQ(0u, b.getOffset());
}

TEST(NetBufSecBuffer, OffsetWrappingAroundIsOutOfBounds) {
  // Base 8 plus offset 0xFFFFFFFA would wrap to 2, inside the data.
  NetBuf b;
  b.putString("abcdefgh", false);
  b.putUint16(2);
  b.putUint16(2);
  b.putUint32(0xFFFFFFFAu);
  b.setCursor(8);
  EXPECT_NETBUF_ERROR(b.getSecBufferBytes(8), 3, kPastEnd);
  EXPECT_EQ(8u, b.getOffset());
  EXPECT_NETBUF_ERROR(b.getSecBufferUnicode(8), 3, kPastEnd);
  EXPECT_EQ(8u, b.getOffset());
}

// ---- DNS names -----------------------------------------------------------------------------

TEST(NetBufDns, LabelsWithoutEmptyPieces) {
  NetBuf b;
  // Each label is preceded by its length, and one zero byte ends the name. The dot at the end adds
  // no empty label, since that would be a second zero byte behind the name.
  EXPECT_EQ(0u, b.putDnsName("example.com."));
  EXPECT_EQ(py("b\"\\x07example\\x03com\\x00\""), hexOf(b));
  NetBuf c;
  c.putDnsName("a..b");
  EXPECT_EQ("0161" "0162" "00", hexOf(c));
  NetBuf d;
  // A name without labels is just the closing zero byte.
  d.putDnsName("");
  EXPECT_EQ("00", hexOf(d));
}

TEST(NetBufDns, LimitsOfNamesAndLabels) {
  const std::string label63(63, 'x');
  // Three labels of 63, one of 61 and three dots make 253 characters. On the wire each label gets
  // a length byte and the name a closing zero: 3 * 64 + 62 + 1 = 255.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'y');
  ASSERT_EQ(253u, longest.size());
  NetBuf ok;
  ok.putDnsName(longest);
  EXPECT_EQ(255u, ok.getLength());

  const std::string tooLong(254, 'a');
  NetBuf b;
  try {
    b.putDnsName(tooLong);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ(0, e.rc());
    EXPECT_EQ("the length(254) of name '" + tooLong + "' exceeds the DNS name size limit",
              std::string(e.what()));
  }
  // The length of the whole name is checked before anything is written. The length of a label is
  // checked when its turn comes, so the case below leaves the labels before it in the buffer.
  EXPECT_EQ(0u, b.getLength());

  const std::string label64(64, 'z');
  NetBuf c;
  try {
    c.putDnsName("ab." + label64 + ".com");
    ADD_FAILURE() << "no exception";
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ("the length(64) of label '" + label64 + "' exceeds the DNS label size limit",
              std::string(e.what()));
  }
  EXPECT_EQ("026162", hexOf(c));  // the first label was written
}

// ---- Every read at the end of the data -------------------------------------------------

struct ReadCase {
  const char* name;
  std::string hex;                        // one complete encoding
  std::function<void(NetBuf&)> read;      // reads it from the cursor at 0
  bool cursorKept;                        // a failed read leaves the cursor at 0
};

class NetBufReadAtEnd : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NetBufReadAtEnd, EveryTruncationFailsWithCode3) {
  const ReadCase& c = GetParam();
  {
    NetBuf full;
    load(full, c.hex);
    EXPECT_NO_THROW(c.read(full)) << c.name;
    EXPECT_LE(full.getOffset(), full.getCapacity());
  }
  const size_t n = c.hex.size() / 2;
  // Tries each shorter length from 0 to one byte less than complete, so a check that is off by a
  // single byte shows up.
  for (size_t len = 0; len < n; ++len) {
    NetBuf cut;
    load(cut, c.hex);
    cut.setLength(len);  // the rest stays in the storage, past the data
    cut.setCursor(0);
    try {
      c.read(cut);
      ADD_FAILURE() << c.name << " read " << len << " of " << n << " bytes without error";
    } catch (const vorn::NetBufException& e) {
      // The text is not compared, because the reads fail with different messages; the code 3 is
      // what they share.
      EXPECT_EQ(3, e.rc()) << c.name;
      if (c.cursorKept) {
        EXPECT_EQ(0u, cut.getOffset()) << c.name << " at " << len;
      }
    }
    // A failed read must not change the length either.
    EXPECT_EQ(len, cut.getLength());
  }
}

// Returns a std::string so that it can be joined to the literals in the table, which two character
// arrays cannot be.
std::string sidHex() { return kDomainUserSidHex; }

// Each encoding ends with the last byte its read needs. A spare byte at the end would let the read
// succeed after the first cut and fail the test. The At cases carry two bytes in front and read
// from offset 2, and pointer cases use a nonzero id, since a null pointer would skip the body.
const ReadCase kReadCases[] = {
    {"getUint8", "ab", [](NetBuf& b) { b.getUint8(); }, true},
    {"getUint16", "abcd", [](NetBuf& b) { b.getUint16(); }, true},
    {"getUint32", "01020304", [](NetBuf& b) { b.getUint32(); }, true},
    {"getUint64", "0102030405060708", [](NetBuf& b) { b.getUint64(); }, true},
    {"getUint8At", "0000ab", [](NetBuf& b) { b.getUint8At(2); }, true},
    {"getUint16At", "0000abcd", [](NetBuf& b) { b.getUint16At(2); }, true},
    {"getUint32At", "000001020304", [](NetBuf& b) { b.getUint32At(2); }, true},
    {"getUint64At", "00000102030405060708", [](NetBuf& b) { b.getUint64At(2); }, true},
    {"getBytes", "0102030405", [](NetBuf& b) { b.getBytes(5); }, true},
    {"getByteString", "0102030405", [](NetBuf& b) { b.getByteString(5); }, true},
    {"getHandle", std::string(40, '7'), [](NetBuf& b) { b.getHandle(); }, true},
    {"getGUID", std::string(32, '7'), [](NetBuf& b) { b.getGUID(); }, true},
    {"takeNextPair", std::string(32, '7'), [](NetBuf& b) { vorn::takeNextPair(b); }, true},
    {"getString", "61626300", [](NetBuf& b) { b.getString(); }, true},
    {"getSID", sidHex(), [](NetBuf& b) { b.getSID(); }, true},
    {"getUnicodeChars", "61006200", [](NetBuf& b) { UString16 u; b.getUnicodeChars(u, 2); }, true},
    {"getUnicodeZ", "610062000000", [](NetBuf& b) { b.getUnicodeZ(); }, true},
    {"getNdrUnicodeArray", "03000000" "00000000" "03000000" "610062006300",
     [](NetBuf& b) { vorn::NdrUnicodeArray a; b.getNdrUnicodeArray(a); }, true},
    {"getUnicodeStringPtr", "00000200" "02000000" "00000000" "02000000" "61006200",
     [](NetBuf& b) { uint32_t r = 0; b.getUnicodeStringPtr(4, r, true); }, true},
    {"getSIDPtr", "04000200" "05000000" + sidHex(),
     [](NetBuf& b) { uint32_t r = 0; b.getSIDPtr(4, r, true); }, true},
    {"getSecBufferUnicode", "0400" "0400" "08000000" "61006200",
     [](NetBuf& b) { b.getSecBufferUnicode(0); }, true},
    {"getSecBufferBytes", "0300" "0300" "08000000" "78797a",
     [](NetBuf& b) { b.getSecBufferBytes(0); }, true},
    {"getLastUint32", "01020304", [](NetBuf& b) { b.getLastUint32(); }, true},
};

INSTANTIATE_TEST_SUITE_P(AllReads, NetBufReadAtEnd, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           // Names each case after its read. gtest wants such names to be unique
                           // and made of letters, digits and underscores, so a new entry in the
                           // table must keep to that.
                           return std::string(info.param.name);
                         });

}  // namespace
