// The ZFW string helpers: escapes, quotes, lists, in-place edits and the lock
// file shared between processes.
#include "lib/zorqfw/include/misc.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

// Runs an in-place helper on a copy of text with room to spare.
template <typename F>
std::string edited(const std::string& text, F f) {
  std::string buffer = text;
  // The extra 64 zero bytes give helpers that lengthen the text, such as ZFWStringInsert, room to
  // write.
  buffer.resize(text.size() + 64, '\0');
  f(&buffer[0]);
  // Going through c_str() cuts the result at its first zero byte, so the padding is not compared.
  return std::string(buffer.c_str());
}

TEST(ZfwHex2Str, WritesUpperCaseDigitsOnlyIntoBuffersOfNine) {
  char buffer[16];
  // 2469 is 9 * 256 + 10 * 16 + 5. Nine bytes hold the eight digits of a 32-bit value and the
  // terminator.
  ZFWHex2Str(2469, buffer, 9);
  EXPECT_STREQ("9A5", buffer);
  ZFWHex2Str(0, buffer, 9);
  EXPECT_STREQ("0", buffer);
  ZFWHex2Str(0x7fffffff, buffer, 9);
  EXPECT_STREQ("7FFFFFFF", buffer);
  // A refused call must leave the buffer untouched, both for a size of 8 and for a negative
  // number.
  std::strcpy(buffer, "keep");
  ZFWHex2Str(2469, buffer, 8);
  EXPECT_STREQ("keep", buffer);
  ZFWHex2Str(-1, buffer, 9);
  EXPECT_STREQ("keep", buffer);
}

TEST(ZfwClasses, LineEndsWhiteSpaceAndDelimiters) {
  for (int c : {'\n', '\r', '\f'}) EXPECT_TRUE(ZFWIsLineEnd(c) && ZFWIsWhiteSpace(c) && isTokenDelimiter(c));
  EXPECT_TRUE(ZFWIsWhiteSpace(' ') && ZFWIsWhiteSpace('\t'));
  // A vertical tab is not white space here, although the escape "\v" produces one.
  EXPECT_FALSE(ZFWIsWhiteSpace('\v'));
  EXPECT_TRUE(isTokenDelimiter(','));
  EXPECT_FALSE(isTokenDelimiter(';'));
  EXPECT_EQ('\t', ZFWProcessEscape('t'));
  EXPECT_EQ('\v', ZFWProcessEscape('v'));
  // A letter without a special meaning stands for itself.
  EXPECT_EQ('q', ZFWProcessEscape('q'));
  EXPECT_TRUE(ZFWIsOneOf('b', "abc"));
  // The terminator is not a member of the set, which a plain strchr would report as found.
  EXPECT_FALSE(ZFWIsOneOf('\0', "abc"));
  EXPECT_FALSE(ZFWIsOneOf('a', nullptr));
}

TEST(ZfwIsEscaped, CountsTrailingBackslashes) {
  // Position -1 means the end of the text. An even run of backslashes escapes itself, so only an
  // odd run escapes what follows.
  EXPECT_EQ(0, ZFWIsEscaped("ab\\\\", -1));
  EXPECT_EQ(1, ZFWIsEscaped("ab\\\\\\", -1));
  EXPECT_EQ(1, ZFWIsEscaped("a\\b", 2));
  EXPECT_EQ(0, ZFWIsEscaped("a\\b", 0));
  // Negative positions other than -1 count as not escaped, as does a null text.
  EXPECT_EQ(0, ZFWIsEscaped("a\\b", -2));
  EXPECT_EQ(0, ZFWIsEscaped(nullptr, -1));
}

struct QuotedCase {
  const char* text;
  int position;
  int quoted;
};

TEST(ZfwIsQuoted, FollowsTheQuotingRules) {
  // Position -1 asks about the end of the text. A quote of the other kind inside quotes is plain
  // text, an escaped quote opens nothing, and the closing quote itself no longer counts as quoted.
  const QuotedCase cases[] = {
      {"\"ab\"", 1, 1}, {"\"ab\"", 3, 0},    {"\"ab\"", -1, 0},    {"'a\"b", 2, 1}, {"'a\"b'", -1, 0},
      {"\\\"ab", 2, 0}, {"\"a'b\"", 3, 1},   {"\"a'b\"", -1, 0},   {"x", 0, 0},     {"", -1, 0},
  };
  for (const QuotedCase& c : cases) EXPECT_EQ(c.quoted, ZFWIsQuoted(c.text, c.position)) << c.text << " @" << c.position;
}

struct ListCase {
  const char* list;
  const char* wanted;
  int found;
};

TEST(ZfwIsStringInList, MatchesWholeTokensOnly) {
  // Escapes are decoded before comparing, so x\,y is the one token "x,y". Two adjacent commas
  // enclose an empty token, but a comma followed by a blank does not. Case matters.
  const ListCase cases[] = {
      {"a, b, c", "b", 1},  {"a,b,c", "c", 1},       {"a b\tc", "a", 1},    {"abc, d", "ab", 0},
      {"x\\,y, z", "x,y", 1}, {"x\\,y, z", "x", 0},  {"a,,b", "", 1},       {"a, b", "", 0},
      {"", "a", 0},         {"a\\tb", "a\tb", 1},    {"  lead", "lead", 1}, {"a, b", "B", 0},
  };
  for (const ListCase& c : cases)
    EXPECT_EQ(c.found, ZFWIsStringInList(c.list, c.wanted)) << "[" << c.list << "] [" << c.wanted << "]";
  EXPECT_EQ(0, ZFWIsStringInList(nullptr, "a"));
  EXPECT_EQ(0, ZFWIsStringInList("a", nullptr));
}

// Text before and after an in-place edit, shared by the table tests below.
struct EditCase {
  const char* text;
  const char* result;
};

TEST(ZfwRemoveQuotes, DecodesInsideDoubleQuotesOnly) {
  // Inside double quotes \t and \x41 are decoded. Inside single quotes, and outside quotes,
  // backslashes stay as they are.
  const EditCase cases[] = {
      {"\"a b\"", "a b"},        {"'a b'", "a b"},         {"\"a\\tb\"", "a\tb"},   {"'a\\tb'", "a\\tb"},
      {"x\"y\"z", "xyz"},        {"\"it's\"", "it's"},     {"\\\"a\\\"", "\\\"a\\\""}, {"\"\\x41\"", "A"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(c.result, edited(c.text, ZFWRemoveQuotes)) << c.text;
}

TEST(ZfwUnescapeValue, UnquotesOnlyOneWholeQuotedPart) {
  // "a" "b" begins and ends with a quote but holds two parts, so it is left alone, and so is a
  // single quote mark.
  const EditCase cases[] = {
      {"\"a b\"", "a b"}, {"\"a\" \"b\"", "\"a\" \"b\""}, {"'x'", "x"}, {"\"", "\""},
      {"\"a\\\"b\"", "a\"b"}, {"plain", "plain"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(c.result, edited(c.text, ZFWUnescapeValue)) << c.text;
}

TEST(ZfwRemoveEscapes, DecodesOutsideQuotesOnly) {
  // Incomplete escapes stay as written: a backslash at the very end, and \x with only one digit.
  const EditCase cases[] = {
      {"a\\,b", "a,b"}, {"a\\x41", "aA"}, {"\"a\\,b\"", "\"a\\,b\""}, {"a\\\\b", "a\\b"},
      {"end\\", "end\\"}, {"\\x4", "\\x4"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(c.result, edited(c.text, ZFWRemoveEscapes)) << c.text;
}

TEST(ZfwWhiteSpace, TrimAndNormalise) {
  EXPECT_EQ("a b", edited("  a b \t", ZFWTrimWhiteSpace));
  // A text of nothing but blanks is returned unchanged, not emptied.
  EXPECT_EQ("   ", edited("   ", ZFWTrimWhiteSpace));
  // Runs of white space shrink to one blank except inside quotes. An escaped blank at the end
  // survives, while the plain one after it goes.
  const EditCase cases[] = {
      {"  a   b  ", "a b"}, {"a \t\n b", "a b"}, {"\"a   b\"  c", "\"a   b\" c"}, {"a\\ ", "a\\ "},
      {"x\\  ", "x\\ "},     {"", ""},
  };
  for (const EditCase& c : cases) EXPECT_EQ(c.result, edited(c.text, ZFWRemoveWhiteSpaces)) << c.text;
  EXPECT_EQ("a\tb\nc", edited("a\\tb\\nc", ZFWReplaceSpecials));
  // The first backslash escapes the second, so the t is an ordinary letter and no tab appears.
  EXPECT_EQ("a\\\\tb", edited("a\\\\tb", ZFWReplaceSpecials));
}

TEST(ZfwTextEdits, ShiftInsertAndFind) {
  EXPECT_EQ("cdef", edited("abcdef", [](char* t) { ZFWStringShift(t, 2); }));
  // A shift beyond the end empties the text, and a negative one changes nothing.
  EXPECT_EQ("", edited("abc", [](char* t) { ZFWStringShift(t, 9); }));
  EXPECT_EQ("abc", edited("abc", [](char* t) { ZFWStringShift(t, -1); }));
  EXPECT_EQ("abXYc", edited("abc", [](char* t) { ZFWStringInsert(t, "XY", 2); }));
  // Inserting at the length appends; one position further is ignored.
  EXPECT_EQ("abcXY", edited("abc", [](char* t) { ZFWStringInsert(t, "XY", 3); }));
  EXPECT_EQ("abc", edited("abc", [](char* t) { ZFWStringInsert(t, "XY", 4); }));
  EXPECT_EQ(2, ZFWFindFirstNotOf("  x", " ", 0));
  // When nothing matches, the length of the text is returned, also for a start beyond the end. A
  // negative start counts as 0.
  EXPECT_EQ(3, ZFWFindFirstNotOf("   ", " ", 0));
  EXPECT_EQ(3, ZFWFindFirstNotOf("abc", "x", 7));
  EXPECT_EQ(0, ZFWFindFirstNotOf("abc", "x", -1));
  EXPECT_EQ(4, ZFWFindFirstOf("key = v", "=:", 0));
  EXPECT_EQ(3, ZFWFindFirstOf("abc", "=", 1));
}

TEST(ZfwFileReference, PrefixAndPath) {
  EXPECT_TRUE(ZFWIsFileReference("file:/etc/x"));
  // Escapes are removed before the prefix is compared, so \l counts as l. The comparison minds
  // case.
  EXPECT_TRUE(ZFWIsFileReference("fi\\le:/etc/x"));
  EXPECT_FALSE(ZFWIsFileReference("File:/etc/x"));
  EXPECT_FALSE(ZFWIsFileReference("file"));
  EXPECT_EQ("/etc/users list", edited("file:  /etc/users\\ list ", ZFWGetFileNameFromFileReference));
  EXPECT_EQ("plain", edited("plain", ZFWGetFileNameFromFileReference));
  // Room for the backslash, the x, two digits and the terminator.
  char hex[5];
  ZFWEscapeToHex('A', hex);
  EXPECT_STREQ("\\x41", hex);
  ZFWEscapeToHex(0xfe, hex);
  EXPECT_STREQ("\\xFE", hex);
}

struct EscapeCase {
  const char* text;
  int escapeDollars;
  int keepMarks;
  const char* result;
};

TEST(ZfwEscapeValue, EscapesForAPropertyFile) {
  // A value with blanks is wrapped in double quotes, which spares its comma an escape. A "$" that
  // ends a reference is removed unless marks are kept, and a letter right after it is written in
  // hex: x becomes \x78, or it would join the name.
  const EscapeCase cases[] = {
      {"say \"hi\" now", 0, 0, "\"say \\\"hi\\\" now\""},
      {"a\tb", 0, 0, "a\\tb"},
      {"a,b", 0, 0, "a\\,b"},
      {"a, b", 0, 0, "\"a, b\""},
      {"back\\slash 'q'", 0, 0, "\"back\\\\slash \\'q\\'\""},
      {"cost$5", 1, 0, "cost\\$5"},
      {"$HOME$/x", 0, 0, "$HOME/x"},
      {"$HOME$/x", 0, 1, "$HOME$/x"},
      {"$HOME$x", 0, 0, "$HOME\\x78"},
      {"a$$b", 0, 0, "a\\$b"},
      {"a$$b", 0, 1, "a$$b"},
      {"end$", 0, 0, "end\\$"},
      {"$alone", 0, 0, "$alone"},
  };
  for (const EscapeCase& c : cases) {
    // The helper takes the address of the pointer and can replace the text, so it needs memory
    // that free() accepts.
    char* text = strdup(c.text);
    ZFWEscapeValue(&text, c.escapeDollars, c.keepMarks);
    EXPECT_STREQ(c.result, text) << c.text;
    std::free(text);
  }
  ZFWEscapeValue(nullptr, 0, 0);
}

TEST(ZfwSafeCharTime, CtimeWithoutNewline) {
  const time_t when = 1700000000;
  // Copied at once, because ctime returns a static buffer that a later call may overwrite.
  std::string expected = ::ctime(&when);
  expected.pop_back();
  std::string got = ZFWGetSafeCharTime(when);
  EXPECT_EQ(expected, got);
}

class ZfwLockFileTest : public ::testing::Test {
 protected:
  vorn_test::TempDir m_dir;
  std::string m_lock = m_dir.file("pelquin.conf.lock");
};

TEST_F(ZfwLockFileTest, CreatesAndReleases) {
  int fd = ZFWCreateLockFile(m_lock.c_str());
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(0, ::stat(m_lock.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // Releasing also deletes the file, which the access check confirms.
  EXPECT_EQ(0, ZFWReleaseLockFile(m_lock.c_str(), fd));
  EXPECT_NE(0, ::access(m_lock.c_str(), F_OK));
  EXPECT_EQ(-1, ZFWReleaseLockFile(m_lock.c_str(), -1));
  EXPECT_EQ(-1, ZFWReleaseLockFile(nullptr, 3));
}

TEST_F(ZfwLockFileTest, AFreshLockHeldByAnotherProcessIsRefused) {
  // One pipe tells the parent that the lock is taken, the other tells the child to let go, so the
  // result does not depend on timing.
  int ready[2];
  int release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  pid_t pid = ::fork();
  // The child leaves through _exit, so the fixture's destructors and gtest's reporting do not run
  // a second time.
  if (pid == 0) {
    int fd = ZFWCreateLockFile(m_lock.c_str());
    char c = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(ZFWReleaseLockFile(m_lock.c_str(), fd) == 0 ? 0 : 1);
  }
  char c = 0;
  // Blocks until the child has tried for the lock.
  ASSERT_EQ(1, ::read(ready[0], &c, 1));
  ASSERT_EQ('y', c);
  EXPECT_EQ(-1, ZFWCreateLockFile(m_lock.c_str())) << "after its 100 waits of 10 ms";
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int fd = ZFWCreateLockFile(m_lock.c_str());
  EXPECT_GE(fd, 0) << "free again once the holder released it";
  ZFWReleaseLockFile(m_lock.c_str(), fd);
}

TEST_F(ZfwLockFileTest, ALockUntouchedForNinetySecondsIsRemoved) {
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  pid_t pid = ::fork();
  if (pid == 0) {
    // Another process left its lock behind and went away.
    int fd = ZFWCreateLockFile(m_lock.c_str());
    // Both file times are moved back 90 seconds, and the child exits without releasing, so the
    // file stays behind.
    struct timespec times[2] = {{::time(nullptr) - 90, 0}, {::time(nullptr) - 90, 0}};
    ::_exit(fd >= 0 && ::futimens(fd, times) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int fd = ZFWCreateLockFile(m_lock.c_str());
  EXPECT_GE(fd, 0);
  struct stat st;
  // The returned descriptor is examined: a reused old file would still show an access time 90
  // seconds back.
  ASSERT_EQ(0, ::fstat(fd, &st));
  EXPECT_GT(st.st_atime, ::time(nullptr) - 60) << "a new lock file";
  ZFWReleaseLockFile(m_lock.c_str(), fd);
}

}  // namespace
