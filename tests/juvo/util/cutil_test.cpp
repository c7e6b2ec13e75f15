// The plain C helpers: descriptor waits, bounded strings, the audit-trail
// escape, the number cursor and the range-checked character classes.
#include "juvo/util/include/cutil.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A pipe whose ends are closed by the destructor.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(0, pipe(fd)); }
  ~Pipe() { closeRead(); closeWrite(); }
  int rd() const { return fd[0]; }
  int wr() const { return fd[1]; }
  void closeRead() { if (fd[0] >= 0) close(fd[0]); fd[0] = -1; }
  void closeWrite() { if (fd[1] >= 0) close(fd[1]); fd[1] = -1; }
};

struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fd)); }
  ~SocketPair() { closeEnd(0); closeEnd(1); }
  void closeEnd(int i) { if (fd[i] >= 0) close(fd[i]); fd[i] = -1; }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- IOWait ---------------------------------------------------------------

TEST(IOWait, IdleDescriptorWithZeroSecondsTimesOutAtOnce) {
  Pipe p;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, RecvWait(p.rd(), 0));
  EXPECT_LT(secondsSince(start), 0.5);
}

TEST(IOWait, TimeoutFiresWithinItsBound) {
  Pipe p;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, RecvWait(p.rd(), 1));
  double elapsed = secondsSince(start);
  EXPECT_GE(elapsed, 0.95);
  EXPECT_LT(elapsed, 3.0);
}

TEST(IOWait, ReportsInputReady) {
  Pipe p;
  ASSERT_EQ(1, write(p.wr(), "x", 1));
  EXPECT_EQ(1, RecvWait(p.rd(), 5));
  EXPECT_EQ(1, IOWait(p.rd(), 5, POLLIN));
}

TEST(IOWait, NegativeSecondsWaitsWithoutLimitUntilReady) {
  Pipe p;
  ASSERT_EQ(1, write(p.wr(), "x", 1));
  EXPECT_EQ(1, IOWait(p.rd(), -1, POLLIN));
}

TEST(IOWait, ReportsOutputPossible) {
  Pipe p;
  EXPECT_EQ(1, SendWait(p.wr(), 0));
}

TEST(IOWait, AnyRequestedEventSuffices) {
  SocketPair s;  // writable, nothing to read
  EXPECT_EQ(1, IOWait(s.fd[0], 1, POLLIN | POLLOUT));
}

TEST(IOWait, PeerClosedSocketIsBrokenWithErrnoZero) {
  SocketPair s;
  s.closeEnd(1);
  errno = EINVAL;
  EXPECT_EQ(-1, RecvWait(s.fd[0], 1));
  EXPECT_EQ(0, errno);
}

TEST(IOWait, HungUpPipeIsBrokenWithErrnoZero) {
  Pipe p;
  p.closeWrite();
  errno = EINVAL;
  EXPECT_EQ(-1, RecvWait(p.rd(), 1));
  EXPECT_EQ(0, errno);
}

TEST(IOWait, InvalidDescriptorIsBrokenWithErrnoZero) {
  Pipe p;
  int fd = p.rd();
  p.closeRead();
  errno = EINVAL;
  EXPECT_EQ(-1, RecvWait(fd, 0));
  EXPECT_EQ(0, errno);
}

volatile sig_atomic_t gAlarms = 0;
void onAlarm(int) { gAlarms = gAlarms + 1; }

TEST(IOWait, SignalRestartsTheWait) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onAlarm;  // no SA_RESTART: poll returns EINTR
  struct sigaction old;
  ASSERT_EQ(0, sigaction(SIGALRM, &sa, &old));
  struct itimerval it;
  std::memset(&it, 0, sizeof it);
  it.it_value.tv_usec = 200000;
  ASSERT_EQ(0, setitimer(ITIMER_REAL, &it, nullptr));

  Pipe p;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, RecvWait(p.rd(), 1));
  double elapsed = secondsSince(start);
  EXPECT_EQ(1, gAlarms);
  // The wait starts again with the full time-out after the interruption.
  EXPECT_GE(elapsed, 1.1);
  EXPECT_LT(elapsed, 3.0);
  sigaction(SIGALRM, &old, nullptr);
}

// ---- StrFindChar ----------------------------------------------------------

struct FindCase {
  const char* label;
  const char* text;
  size_t length;
  char c;
  int expected;
};

void PrintTo(const FindCase& fc, std::ostream* os) {
  *os << (fc.text ? fc.text : "(null)") << " length " << fc.length << " char " << int(fc.c);
}

class StrFindCharTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(StrFindCharTest, Finds) {
  const FindCase& fc = GetParam();
  EXPECT_EQ(fc.expected, StrFindChar(fc.text, fc.length, fc.c));
}

INSTANTIATE_TEST_SUITE_P(Table, StrFindCharTest, ::testing::Values(
    FindCase{"unbounded", "hello", 0, 'l', 2},     // no bound
    FindCase{"bound_covers", "hello", 4, 'l', 2},     // searches "hel"
    FindCase{"bound_excludes", "hello", 3, 'l', -1},    // searches "he" only
    FindCase{"length_one", "hello", 1, 'h', -1},    // length 1 searches nothing
    FindCase{"null_text", nullptr, 0, 'h', -1},
    FindCase{"not_found", "hello", 0, 'z', -1},
    FindCase{"nul_finds_end", "hello", 0, '\0', 5},    // NUL finds the end
    FindCase{"end_beyond_bound", "hello", 6, '\0', -1},   // end just beyond the bound
    FindCase{"end_within_bound", "hello", 7, '\0', 5},
    FindCase{"stops_at_nul", "he\0lo", 0, 'l', -1},   // stops at the NUL
    FindCase{"empty_text", "", 0, 'a', -1}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.label); });

// ---- StrCopyBounded / StrDupBounded --------------------------------------

TEST(StrCopyBounded, CopiesAtMostSizeMinusOne) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(buf, StrCopyBounded(buf, "abcdef", 4));
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ('X', buf[4]);
  EXPECT_STREQ("abcdef", StrCopyBounded(buf, "abcdef", 8));
  EXPECT_STREQ("abcdef", StrCopyBounded(buf, "abcdef", 7));
}

TEST(StrCopyBounded, NullSourceOrTinySizeGivesEmptyString) {
  char buf[4] = {'X', 'X', 'X', 'X'};
  EXPECT_STREQ("", StrCopyBounded(buf, nullptr, 4));
  buf[0] = 'X';
  EXPECT_STREQ("", StrCopyBounded(buf, "abc", 1));
}

TEST(StrCopyBounded, NullDestinationGivesNull) {
  EXPECT_EQ(nullptr, StrCopyBounded(nullptr, "abc", 4));
}

TEST(StrDupBounded, DuplicatesAndTreatsNullAsEmpty) {
  char* p = StrDupBounded("secret");
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("secret", p);
  std::free(p);
  p = StrDupBounded(nullptr);
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("", p);
  std::free(p);
}

// ---- StrNCmpSafe ----------------------------------------------------------

struct CmpCase {
  const char* label;
  const char* a;
  const char* b;
  size_t n;
  int sign;
};

void PrintTo(const CmpCase& c, std::ostream* os) {
  *os << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)") << " n " << c.n;
}

class StrNCmpSafeTest : public ::testing::TestWithParam<CmpCase> {};

TEST_P(StrNCmpSafeTest, Compares) {
  const CmpCase& c = GetParam();
  int r = StrNCmpSafe(c.a, c.b, c.n);
  EXPECT_EQ(c.sign, (r > 0) - (r < 0));
  if (!c.a || !c.b) {
    EXPECT_EQ(c.sign, r);  // exactly -1, 0 or 1
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StrNCmpSafeTest, ::testing::Values(
    CmpCase{"null_vs_empty", nullptr, "", 5, 0},
    CmpCase{"empty_vs_null", "", nullptr, 5, 0},
    CmpCase{"null_vs_null", nullptr, nullptr, 5, 0},
    CmpCase{"null_vs_text", nullptr, "a", 5, -1},
    CmpCase{"text_vs_null", "a", nullptr, 5, 1},
    CmpCase{"equal_within_n", "abc", "abd", 2, 0},
    CmpCase{"less", "abc", "abd", 3, -1},
    CmpCase{"greater", "abd", "abc", 3, 1},
    CmpCase{"equal", "abc", "abc", 10, 0}),
    [](const ::testing::TestParamInfo<CmpCase>& info) { return std::string(info.param.label); });

// ---- CefEscape ------------------------------------------------------------

TEST(CefEscape, EscapesEqualsBackslashAndBar) {
  char buf[16];
  EXPECT_EQ(buf, CefEscape(buf, sizeof buf, "a=b|c"));
  EXPECT_STREQ("a\\=b\\|c", buf);
  EXPECT_EQ(buf, CefEscape(buf, sizeof buf, "x\\y"));
  EXPECT_STREQ("x\\\\y", buf);
  EXPECT_EQ(buf, CefEscape(buf, sizeof buf, ""));
  EXPECT_STREQ("", buf);
}

TEST(CefEscape, ExactFitIsNotCut) {
  char buf[8];
  EXPECT_EQ(buf, CefEscape(buf, sizeof buf, "a=b|c"));  // 7 characters + NUL
  EXPECT_STREQ("a\\=b\\|c", buf);
}

TEST(CefEscape, TooSmallCutsTerminatesAndGivesNull) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(nullptr, CefEscape(buf, 4, "a=b|c"));
  EXPECT_EQ('\0', buf[3]);
  EXPECT_STREQ("a\\=", buf);
  EXPECT_EQ('X', buf[4]);
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(nullptr, CefEscape(buf, 6, "a=b|c"));
  EXPECT_EQ('\0', buf[5]);
  EXPECT_STREQ("a\\=b", buf);  // the escape of '|' is not split
}

TEST(CefEscape, NullSourceOrZeroSizeLeavesBufferAlone) {
  char buf[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(nullptr, CefEscape(buf, sizeof buf, nullptr));
  EXPECT_EQ('X', buf[0]);
  EXPECT_EQ(nullptr, CefEscape(buf, 0, "abc"));
  EXPECT_EQ('X', buf[0]);
}

// ---- StrToULCursor --------------------------------------------------------

TEST(StrToULCursor, ReadsNumberAndSkipsOneSeparator) {
  char text[] = "21-7\\9--3x";
  char* cursor = text;
  EXPECT_EQ(21u, StrToULCursor(&cursor, 10));
  EXPECT_STREQ("7\\9--3x", cursor);
  EXPECT_EQ(7u, StrToULCursor(&cursor, 10));
  EXPECT_STREQ("9--3x", cursor);
  EXPECT_EQ(9u, StrToULCursor(&cursor, 10));
  EXPECT_STREQ("-3x", cursor);  // only one separator is skipped
}

TEST(StrToULCursor, CutsTo32BitsAndHonoursBase) {
  char big[] = "4294967297";
  char* cursor = big;
  EXPECT_EQ(1u, StrToULCursor(&cursor, 10));
  EXPECT_EQ('\0', *cursor);
  char hex[] = "ff-";
  cursor = hex;
  EXPECT_EQ(255u, StrToULCursor(&cursor, 16));
  EXPECT_EQ('\0', *cursor);
  char none[] = "x1";
  cursor = none;
  EXPECT_EQ(0u, StrToULCursor(&cursor, 10));
  EXPECT_EQ(none, cursor);
}

// ---- Character classes ----------------------------------------------------

struct ClassCase {
  const char* name;
  int (*safe)(int);
  int (*libc)(int);
};

int libcXDigit(int c) { return isxdigit(c); }
int libcUpper(int c) { return isupper(c); }
int libcLower(int c) { return islower(c); }
int libcAlpha(int c) { return isalpha(c); }
int libcDigit(int c) { return isdigit(c); }
int libcAlnum(int c) { return isalnum(c); }
int libcSpace(int c) { return isspace(c); }
int libcPunct(int c) { return ispunct(c); }
int libcPrint(int c) { return isprint(c); }
int libcGraph(int c) { return isgraph(c); }
int libcCntrl(int c) { return iscntrl(c); }

const ClassCase kClasses[] = {
    {"SafeIsXDigit", SafeIsXDigit, libcXDigit}, {"SafeIsUpper", SafeIsUpper, libcUpper},
    {"SafeIsLower", SafeIsLower, libcLower},    {"SafeIsAlpha", SafeIsAlpha, libcAlpha},
    {"SafeIsDigit", SafeIsDigit, libcDigit},    {"SafeIsAlnum", SafeIsAlnum, libcAlnum},
    {"SafeIsSpace", SafeIsSpace, libcSpace},    {"SafeIsPunct", SafeIsPunct, libcPunct},
    {"SafeIsPrint", SafeIsPrint, libcPrint},    {"SafeIsGraph", SafeIsGraph, libcGraph},
    {"SafeIsCntrl", SafeIsCntrl, libcCntrl},
};

TEST(SafeClasses, AgreeWithTheCLibraryInsideTheRange) {
  for (const ClassCase& cc : kClasses) {
    SCOPED_TRACE(cc.name);
    for (int c = -1; c <= 255; ++c) EXPECT_EQ(cc.libc(c) != 0, cc.safe(c) != 0) << c;
  }
}

TEST(SafeClasses, FalseOutsideTheRange) {
  const int outside[] = {-2, -128, 256, 300, INT_MIN, INT_MAX};
  for (const ClassCase& cc : kClasses) {
    SCOPED_TRACE(cc.name);
    for (int c : outside) EXPECT_FALSE(cc.safe(c)) << c;
  }
  EXPECT_FALSE(SafeIsDigit(-2));
  EXPECT_FALSE(SafeIsDigit(300));
}

TEST(SafeClasses, SpotChecks) {
  EXPECT_TRUE(SafeIsXDigit('F'));
  EXPECT_FALSE(SafeIsXDigit('g'));
  EXPECT_TRUE(SafeIsPrint(' '));
  EXPECT_FALSE(SafeIsGraph(' '));
  EXPECT_TRUE(SafeIsCntrl('\n'));
  EXPECT_FALSE(SafeIsAlpha(-1));
}

TEST(SafeCase, MapsLettersOnly) {
  for (int c = -128; c <= 255; ++c) {
    int up = (c >= -1 && isalpha(c) && islower(c)) ? toupper(c) : c;
    int low = (c >= -1 && isalpha(c) && isupper(c)) ? tolower(c) : c;
    EXPECT_EQ(up, SafeToUpper(c)) << c;
    EXPECT_EQ(low, SafeToLower(c)) << c;
  }
  EXPECT_EQ('A', SafeToUpper('a'));
  EXPECT_EQ('z', SafeToLower('Z'));
  EXPECT_EQ('1', SafeToUpper('1'));
  EXPECT_EQ(300, SafeToUpper(300));
  EXPECT_EQ(-200, SafeToLower(-200));
}

TEST(IsAllDigits, Cases) {
  EXPECT_TRUE(IsAllDigits("0"));
  EXPECT_TRUE(IsAllDigits("0123456789"));
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits(nullptr));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("-1"));
  EXPECT_FALSE(IsAllDigits(" 1"));
}

}  // namespace
