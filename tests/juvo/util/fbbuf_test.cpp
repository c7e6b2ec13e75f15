// FBBufCtrl: pieces from both ends of a caller's buffer, alignment per end,
// and the exceptions (class, text, code) of bad set-ups and full buffers.
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fbbuf.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// A buffer whose start is 8-aligned, so that offsets are predictable.
struct alignas(8) Area {
  // The size is a multiple of 8 as well, so the end at offset 64 is aligned and back pieces have
  // predictable offsets too.
  char bytes[64];
};

// Runs call and checks that it throws Ex with the message, code and class name.
template <typename Ex, typename F>
void expectThrown(F call, const std::string& message, int rc, const char* className) {
  // ASSERT_TRUE leaves this helper when no exception was caught, which keeps the dereferences
  // below valid. The calling test goes on with its next statement.
  const std::optional<Ex> e = vorn_test::caught<Ex>(call);
  ASSERT_TRUE(e) << "no exception";
  EXPECT_EQ(std::string(e->what()), message);
  EXPECT_EQ(e->rc(), rc);
  EXPECT_STREQ(e->className(), className);
}

template <typename F>
void expectFull(F call, const std::string& message) {
  // A full buffer carries code 28, a bad set-up carries 0, so the code alone tells the two apart.
  expectThrown<vorn::BufferFullException>(call, message, 28, "BufferFullException");
}

template <typename F>
void expectBadData(F call, const std::string& message) {
  expectThrown<vorn::BadDataException>(call, message, 0, "BadDataException");
}

TEST(FBBufCtrl, FrontPiecesGrowUpwardsAligned) {
  Area area;
  // The third argument sets the alignment of both ends; setFrontAlign and setBackAlign then change
  // one end each.
  FBBufCtrl space(area.bytes, sizeof area.bytes, 8);
  EXPECT_EQ(space.fAlloc(3), area.bytes);
  // The front stands at 3 after the first piece and is rounded up to 8. Taking one byte leaves it
  // at 9, where the unaligned piece below starts.
  EXPECT_EQ(space.fAlloc(1), area.bytes + 8) << "padding up to the next multiple of 8 is skipped";
  space.setFrontAlign(0);
  EXPECT_EQ(space.fAlloc(1), area.bytes + 9);
  // Skipped padding counts as used: the pieces hold 5 bytes, but the front is at 10, which leaves
  // 54.
  EXPECT_EQ(space.freeSpace(), sizeof area.bytes - 10);
}

TEST(FBBufCtrl, BackPiecesGrowDownwardsAligned) {
  Area area;
  FBBufCtrl space(area.bytes, sizeof area.bytes, 8);
  // The size is subtracted first and the result rounded down: 64 - 4 = 60 gives 56, then 56 - 4 =
  // 52 gives 48. Without alignment, 48 - 3 = 45 is taken as it is.
  EXPECT_EQ(space.bAlloc(4), area.bytes + 56) << "rounded down to a multiple of 8";
  EXPECT_EQ(space.bAlloc(4), area.bytes + 48);
  space.setBackAlign(0);
  EXPECT_EQ(space.bAlloc(3), area.bytes + 45);
  EXPECT_EQ(space.freeSpace(), 45u);
}

TEST(FBBufCtrl, BackPieceTakingTheWholeRestLeavesNoSpace) {
  Area area;
  FBBufCtrl space(area.bytes, 20, 0);
  EXPECT_EQ(space.fAlloc(5), area.bytes);
  // 20 - 15 = 5 is exactly where the front stands. Meeting the front is allowed, crossing it is
  // not.
  EXPECT_EQ(space.bAlloc(15), area.bytes + 5);
  EXPECT_EQ(space.freeSpace(), 0u);
  EXPECT_EQ(space.fAlloc(0), area.bytes + 5) << "front and back now meet";
  expectFull([&] { space.bAlloc(1); }, "FBBufCtrl - Insufficient space");
}

TEST(FBBufCtrl, EmptyBufferRefusesEveryByte) {
  Area area;
  FBBufCtrl space(area.bytes, 0, 8);
  // A length of 0 with a real pointer is a valid set-up, so a request for no bytes succeeds
  // instead of being reported as bad data.
  EXPECT_EQ(space.fAlloc(0), area.bytes);
  expectFull([&] { space.fAlloc(1); }, "FBBufCtrl - Insufficient space");
  expectFull([&] { space.bAlloc(1); }, "FBBufCtrl - Insufficient space");
  expectFull([&] { space.fDup("x"); }, "FBBufCtrl - Insufficient space");
}

TEST(FBBufCtrl, AligningPastTheBackIsFull) {
  Area area;
  // front at offset 13, back at 15: rounding to 16 moves beyond the back.
  FBBufCtrl space(area.bytes + 13, 2, 8);
  // One byte would fit in the two that are free, so the refusal comes from the padding alone. It
  // also shows that the address is aligned, not the offset within the buffer, since offset 0 would
  // need no padding.
  expectFull([&] { space.fAlloc(1); }, "FBBufCtrl - Insufficient space");
  space.setFrontAlign(0);
  EXPECT_EQ(space.fAlloc(2), area.bytes + 13) << "the failed piece left the object unchanged";
}

TEST(FBBufCtrl, FullBackPieceLeavesTheObjectUnchanged) {
  Area area;
  FBBufCtrl space(area.bytes, 16, 8);
  expectFull([&] { space.bAlloc(17); }, "FBBufCtrl - Insufficient space");
  // The front is now at 1 with 15 bytes free. A back piece of 12 starts at 16 - 12 = 4, which
  // rounds down to 0 and lies before the front.
  space.fAlloc(1);
  // 12 bytes would fit by size, but aligning down to 0 crosses the front.
  expectFull([&] { space.bAlloc(12); }, "FBBufCtrl - Insufficient space");
  // 16 - 8 = 8 is aligned and past the front, so this piece fits, provided the two refused calls
  // did not move the back.
  EXPECT_EQ(space.bAlloc(8), area.bytes + 8);
}

TEST(FBBufCtrl, BadSetUpIsReportedAtTheFirstAllocation) {
  // With both ends wrong the front is reported. An alignment of 0 is accepted as none, and 12 is
  // refused although it is a multiple of 4.
  struct Case {
    size_t front, back;
    const char* message;
  } cases[] = {
      {3, 3, "FBBufCtrl - Front align size must be power of 2."},
      {0, 6, "FBBufCtrl - Back align size must be power of 2."},
      {12, 0, "FBBufCtrl - Front align size must be power of 2."},
  };
  for (const Case& c : cases) {
    Area area;
    FBBufCtrl space(area.bytes, sizeof area.bytes, c.front);
    space.setBackAlign(c.back);
    // Both alignments are checked whichever end is asked, so a wrong back value stops fAlloc and a
    // wrong front value stops bAlloc.
    expectBadData([&] { space.fAlloc(1); }, c.message);
    expectBadData([&] { space.bAlloc(1); }, c.message);
    expectBadData([&] { space.fsprintf("%d", 1); }, c.message);
  }
  FBBufCtrl none(nullptr, 100, 8);
  // Even a request for 0 bytes is refused here, unlike with the empty buffer above, because the
  // pointer is checked whatever the size.
  expectBadData([&] { none.fAlloc(0); }, "FBBufCtrl - Buffer is NULL.");
  expectBadData([&] { none.bDup("a"); }, "FBBufCtrl - Buffer is NULL.");
}

TEST(FBBufCtrl, DuplicatesAtBothEnds) {
  Area area;
  // The filler makes a terminator visible: a byte that was not written still reads 'z'.
  std::memset(area.bytes, 'z', sizeof area.bytes);
  FBBufCtrl space(area.bytes, sizeof area.bytes, 0);
  char* front = space.fDup("abc", 3, true);
  EXPECT_EQ(front, area.bytes);
  // The explicit length of 4 brings the NUL into the comparison.
  EXPECT_EQ(std::string(front, 4), std::string("abc\0", 4));
  char* raw = space.fDup("de", 2, false);
  EXPECT_EQ(raw, area.bytes + 4);
  EXPECT_EQ(area.bytes[6], 'z') << "no terminator without the flag";
  char* back = space.bDup(std::string("xyz"));
  // The string form adds a terminator, so it takes 4 bytes and starts at 64 - 4 = 60. The raw
  // piece below takes 2 and starts at 58.
  EXPECT_EQ(back, area.bytes + 60);
  EXPECT_STREQ(back, "xyz");
  char* backRaw = space.bDup("12", 2, false);
  EXPECT_EQ(backRaw, area.bytes + 58);
  EXPECT_EQ(std::string(backRaw, 2), "12");
  // The front is at 4 + 2 = 6 and the back at 58, which leaves 52.
  EXPECT_EQ(space.freeSpace(), 52u);
}

TEST(FBBufCtrl, FormattedTextThatExactlyFits) {
  Area area;
  FBBufCtrl space(area.bytes, 8, 8);
  space.fAlloc(1);
  space.setFrontAlign(0);
  // 7 bytes free: six characters and the NUL fit, unaligned.
  char* text = space.fsprintf("%s-%d", "ab", 123);
  EXPECT_EQ(text, area.bytes + 1);
  EXPECT_STREQ(text, "ab-123");
  EXPECT_EQ(space.freeSpace(), 0u);
}

TEST(FBBufCtrl, FormattedTextOneByteTooLong) {
  Area area;
  FBBufCtrl space(area.bytes, 7, 8);
  // Seven characters need 8 bytes with the NUL, one more than the buffer has. Six characters fill
  // it exactly, as the last check shows.
  expectFull([&] { space.fsprintf("%s", "1234567"); }, "FBBufCtrl - Buffer overflow");
  EXPECT_EQ(space.freeSpace(), 7u) << "front stays where it was";
  EXPECT_STREQ(space.fsprintf("%s", "123456"), "123456");
}

class FBBufCtrlLog : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or fatal failure in the base only leaves the base's own SetUp, so it has to be
    // checked before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log.util.fbbuf: DEBUG\n"));
  }
};

TEST_F(FBBufCtrlLog, FailuresAreLoggedAtDebug) {
  Area area;
  FBBufCtrl space(area.bytes, 4, 8);
  EXPECT_THROW(space.fAlloc(5), vorn::BufferFullException);
  EXPECT_THROW(space.bAlloc(5), vorn::BufferFullException);
  // The logged length includes the NUL: 9 characters give "len: 10".
  EXPECT_THROW(space.fsprintf("%s", "long text"), vorn::BufferFullException);
  // The constructor gives 6 to both ends. Clearing the front value lets the next call get as far
  // as the back one, so both messages appear.
  FBBufCtrl odd(area.bytes, 4, 6);
  EXPECT_THROW(odd.fAlloc(1), vorn::BadDataException);
  odd.setFrontAlign(0);
  EXPECT_THROW(odd.fAlloc(1), vorn::BadDataException);
  FBBufCtrl none(nullptr, 0, 0);
  EXPECT_THROW(none.fAlloc(1), vorn::BadDataException);
  const std::vector<std::string> lines = log_testing::logBodies();
  const char* expected[] = {
      "DEBUG util.fbbuf FBBufCtrl - fAlloc failed: Insufficient space",
      "DEBUG util.fbbuf FBBufCtrl - bAlloc failed: Insufficient space",
      "DEBUG util.fbbuf FBBufCtrl - fsprintf failed: Buffer overflow: len: 10 remained: 4.",
      "DEBUG util.fbbuf FBBufCtrl - checkValid failed: Front align size(6) is not power of 2.",
      "DEBUG util.fbbuf FBBufCtrl - checkValid failed: Back align size(6) is not power of 2.",
      "DEBUG util.fbbuf FBBufCtrl - checkValid failed: Buffer is NULL.",
  };
  for (const char* line : expected) EXPECT_TRUE(log_testing::contains(lines, line)) << line << "\n" << log_testing::joined(lines);
}

}  // namespace
