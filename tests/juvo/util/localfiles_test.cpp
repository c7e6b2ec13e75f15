// Direct readers of the local passwd and group files: line reading, entry
// parsing with its odd lines, buffer sizes, the finders and name lookups, the
// group-list collector, and agreement with the C library's own files service
// on real fixtures bound over /etc/passwd and /etc/group.
#include "juvo/util/include/localfiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "support/file_testing.h"
#include "support/testenv.h"

namespace {

// A stream over the bytes of text.
vorn::FileHolder streamOf(const std::string& text) {
  // fmemopen needs a buffer that outlives the stream: keep one per call.
  static std::vector<std::unique_ptr<std::string>> keep;
  // The stream reads straight from the string's bytes. Each string has its own heap object, so
  // growing the vector moves the pointers and leaves the bytes where they are; strings held by
  // value could move their characters and leave earlier streams dangling.
  keep.emplace_back(new std::string(text));
  std::string& s = *keep.back();
  // fmemopen may refuse a size of zero, so empty text is read from /dev/null, which is at its end
  // from the first read.
  if (s.empty()) return vorn::FileHolder(std::fopen("/dev/null", "r"));
  // The size leaves out the terminating NUL, so the stream ends right after the last character of
  // the text, with or without a newline.
  return vorn::FileHolder(::fmemopen(&s[0], s.size(), "r"));
}

// An empty name is allowed: its first character is then the NUL, which matches neither sign. A
// null name is not.
bool isSpecial(const char* name) { return name[0] == '+' || name[0] == '-'; }

// An entry as getent prints it (compatibility lines without ids).
std::string format(const struct passwd& pw) {
  std::ostringstream out;
  out << pw.pw_name << ':' << pw.pw_passwd << ':';
  // The ids in the struct are zero for such lines, but printing them would give "+::0:0:::" where
  // getent prints "+::::::".
  if (!isSpecial(pw.pw_name)) out << pw.pw_uid;
  out << ':';
  if (!isSpecial(pw.pw_name)) out << pw.pw_gid;
  out << ':' << pw.pw_gecos << ':' << pw.pw_dir << ':' << pw.pw_shell;
  return out.str();
}

std::string format(const struct group& gr) {
  std::ostringstream out;
  out << gr.gr_name << ':' << gr.gr_passwd << ':';
  if (!isSpecial(gr.gr_name)) out << gr.gr_gid;
  out << ':';
  // Members are joined with commas, the first one being known by its address rather than by a
  // flag. A null vector prints as no members, the same as a vector holding just its final NULL.
  for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m) out << (m == gr.gr_mem ? "" : ",") << *m;
  return out.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end of the text adds no extra empty line, while empty lines in the middle are
  // kept.
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Every entry of the stream, formatted; results other than 0 and -1 are
// recorded as "<rc>".
template <typename Entry, typename Next>
std::vector<std::string> readAll(FILE* file, int length, Next next) {
  // Entry picks the format overload, and next is the reader under test. One entry and one buffer
  // serve all calls, so each result has to be turned into text before the next call overwrites
  // what its pointers refer to.
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(length));
  Entry entry;
  // The bound keeps a reader that fails to report the end from hanging the test run; the fixtures
  // here stay far below it.
  for (int guard = 0; guard < 100000; ++guard) {
    int rc = next(&entry, buffer.data(), length, file);
    if (rc == -1) break;
    // An error code takes a place in the list, so a test can check where among the entries it
    // came, and that reading went on after it.
    out.push_back(rc == 0 ? format(entry) : "<" + std::to_string(rc) + ">");
  }
  return out;
}

// The holder keeps the stream open until readAll has finished. What comes back are copies, so
// nothing refers to the stream or the buffer afterwards.
std::vector<std::string> passwdEntries(const std::string& text, int length = 4096) {
  vorn::FileHolder f = streamOf(text);
  return readAll<struct passwd>(f.get(), length, LocalNextPasswdEntry);
}

std::vector<std::string> groupEntries(const std::string& text, int length = 4096) {
  vorn::FileHolder f = streamOf(text);
  return readAll<struct group>(f.get(), length, LocalNextGroupEntry);
}

// ---- Reading lines -------------------------------------------------------------

TEST(LocalReadLine, LinesAndTheirEnd) {
  vorn::FileHolder f = streamOf("abc\n\nlonger line\nxy\nlast");
  char buf[8];
  // With no NUL bytes to start from, the string comparisons below can succeed just when the reader
  // writes its own terminator. "abc" with its NUL fills the length of 4 exactly.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(0, LocalReadLine(buf, 4, f.get()));
  EXPECT_STREQ("abc", buf);
  // The return value is the same as for a line with text, so a caller that has to notice empty
  // lines must reset the buffer before the call.
  EXPECT_EQ(0, LocalReadLine(buf, 4, f.get()));  // an empty line leaves the buffer alone
  EXPECT_STREQ("abc", buf);
  // "longer line" has 11 characters and there is room for 3. Because the rest is thrown away too,
  // the next call starts at "xy" and not in the middle of this line.
  EXPECT_EQ(ERANGE, LocalReadLine(buf, 4, f.get()));  // consumed to its newline
  EXPECT_EQ(0, LocalReadLine(buf, 4, f.get()));
  EXPECT_STREQ("xy", buf);
  EXPECT_EQ(0, LocalReadLine(buf, 8, f.get()));  // no newline at the end: still a line
  EXPECT_STREQ("last", buf);
  EXPECT_EQ(-1, LocalReadLine(buf, 8, f.get()));
  // Asking again after the end gives the end again, so a loop may call once more without harm.
  EXPECT_EQ(-1, LocalReadLine(buf, 8, f.get()));
}

TEST(LocalReadLine, Arguments) {
  vorn::FileHolder f = streamOf("abc\n");
  char buf[4];
  // A missing stream gives 1 here, whereas the entry readers below answer ENOENT for it.
  EXPECT_EQ(1, LocalReadLine(buf, 4, nullptr));
  EXPECT_EQ(ERANGE, LocalReadLine(nullptr, 4, f.get()));
  EXPECT_EQ(ERANGE, LocalReadLine(buf, 0, f.get()));
  EXPECT_EQ(ERANGE, LocalReadLine(buf, 1, f.get()));  // room for the NUL only
  // The one line is gone by now, so at least one of the refused calls above read it up to its
  // newline. The entry readers differ: their refused calls leave the stream where it was.
  EXPECT_EQ(-1, LocalReadLine(buf, 4, f.get()));
  vorn::FileHolder empty = streamOf("");
  EXPECT_EQ(-1, LocalReadLine(buf, 4, empty.get()));
}

// ---- Parsing passwd lines ------------------------------------------------------------

struct LineCase {
  // Used for passwd and group lines alike. The text has no newline; the loops add it.
  const char* line;
  // The expected text is in the form that format gives, so a compatibility line is written without
  // ids.
  const char* entry;  // null: the line is passed over
};

TEST(LocalNextPasswdEntry, LineForms) {
  // An ordinary line needs a name, a password and two numeric ids; the fields after them may be
  // missing and come out empty. Blanks before the name or an id are skipped, but a letter inside
  // an id or an empty id drops the line. An id of -2 wraps in the unsigned 32-bit type to
  // 4294967296 - 2 = 4294967294.
  const LineCase cases[] = {
      {"root:x:0:0:root:/root:/bin/bash", "root:x:0:0:root:/root:/bin/bash"},
      {"root:x:0:0:root:/root:/bin/bash:more:fields", "root:x:0:0:root:/root:/bin/bash"},
      {"four:x:5:6", "four:x:5:6:::"},
      {"five:x:5:6:gecos", "five:x:5:6:gecos::"},
      {"+", "+::::::"},
      {"+nis::::::", "+nis::::::"},
      {"-minus", "-minus::::::"},
      {"+z:pw", "+z:pw:::::"},
      {"plain:x", nullptr},
      {"plain:x:1", nullptr},
      {"plain:x:1:", nullptr},
      {"emptyuid:x::5:E:/:/bin/sh", nullptr},
      {"letter:x:12a:100:Bad:/home/bad:/bin/sh", nullptr},
      {"letter:x:12:1b:Bad:/home/bad:/bin/sh", nullptr},
      {"  lead:x:1:2:g:/d:/s", "lead:x:1:2:g:/d:/s"},
      {"\t \tlead:x:1:2:g:/d:/s", "lead:x:1:2:g:/d:/s"},
      {"space:x: 7:7:S:/:/bin/sh", "space:x:7:7:S:/:/bin/sh"},
      {"big:x:4294967294:4294967294:B:/:/s", "big:x:4294967294:4294967294:B:/:/s"},
      {"neg:x:-2:-2:N:/:/s", "neg:x:4294967294:4294967294:N:/:/s"},
      {"", nullptr},
      {"   ", nullptr},
      {"# a comment line", nullptr},
  };
  for (const LineCase& c : cases) {
    // Each line gets a stream of its own, so one case cannot affect the next. An error code would
    // show up as "<rc>" in the list, so an empty list means the line was skipped silently, not
    // reported.
    std::vector<std::string> got = passwdEntries(std::string(c.line) + "\n");
    if (c.entry == nullptr)
      EXPECT_TRUE(got.empty()) << c.line << " gave " << (got.empty() ? "" : got[0]);
    else
      EXPECT_EQ(std::vector<std::string>{c.entry}, got) << c.line;
  }
}

TEST(LocalNextPasswdEntry, SpecialLineHasZeroIdsAndEmptyTexts) {
  vorn::FileHolder f = streamOf("+\n");
  struct passwd pw;
  char buf[64];
  ASSERT_EQ(0, LocalNextPasswdEntry(&pw, buf, sizeof buf, f.get()));
  EXPECT_STREQ("+", pw.pw_name);
  EXPECT_EQ(0u, pw.pw_uid);
  EXPECT_EQ(0u, pw.pw_gid);
  // The pointers must be usable as strings without a null check, even for fields that the line
  // does not have.
  for (const char* text : {pw.pw_passwd, pw.pw_gecos, pw.pw_dir, pw.pw_shell}) {
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
  }
  EXPECT_EQ(-1, LocalNextPasswdEntry(&pw, buf, sizeof buf, f.get()));
}

// The texts a line does not reach share one constant empty text: the readers
// never write it, so no call races with another thread's reading of it. A
// write through it faults.
TEST(LocalNextPasswdEntry, UnreachedTextsShareAConstantEmptyText) {
  vorn::FileHolder f = streamOf("+\n");
  struct passwd pw;
  char buf[64];
  ASSERT_EQ(0, LocalNextPasswdEntry(&pw, buf, sizeof buf, f.get()));
  // Comparing the pointers, not the characters, shows that the fields refer to one and the same
  // text.
  EXPECT_EQ(pw.pw_passwd, pw.pw_gecos);
  EXPECT_EQ(pw.pw_passwd, pw.pw_shell);
  char* shared = pw.pw_passwd;
  // The write is done in a child process because the fault would otherwise end the whole test
  // program. The volatile access keeps the compiler from dropping a store whose result nobody
  // reads. The child must not get as far as returning its text.
  EXPECT_EQ("", file_testing::inChild([shared] {
              *static_cast<volatile char*>(shared) = 'x';
              return std::string("written");
            }));
  EXPECT_STREQ("", shared);
}

TEST(LocalNextPasswdEntry, TextsLieInTheCallersBuffer) {
  vorn::FileHolder f = streamOf("alice:x:1000:1000:Alice A:/home/alice:/bin/sh\n");
  struct passwd pw;
  char buf[128];
  ASSERT_EQ(0, LocalNextPasswdEntry(&pw, buf, sizeof buf, f.get()));
  // Since the texts of a full line point into the buffer, an entry is good just as long as that
  // buffer lives and is not passed to another call.
  for (const char* text : {pw.pw_name, pw.pw_passwd, pw.pw_gecos, pw.pw_dir, pw.pw_shell}) {
    EXPECT_GE(text, buf);
    EXPECT_LT(text, buf + sizeof buf);
  }
  EXPECT_STREQ("Alice A", pw.pw_gecos);
}

TEST(LocalNextPasswdEntry, LastLineWithoutNewlineIsDelivered) {
  EXPECT_EQ((std::vector<std::string>{"a:x:1:1:::", "last:x:2:2:L:/:/s"}),
            passwdEntries("a:x:1:1\nlast:x:2:2:L:/:/s"));
  EXPECT_EQ((std::vector<std::string>{"only:x:3:3:::"}), passwdEntries("only:x:3:3"));
}

TEST(LocalNextPasswdEntry, OverLongLineIsReportedAndReadingGoesOn) {
  // The line has 11 + 100 + 5 = 116 characters against a buffer of 32 bytes. It yields a single
  // "<34>", which is ERANGE on Linux, and the entry after it is still delivered.
  const std::string longLine = "long:x:1:1:" + std::string(100, 'g') + ":/:/s";
  EXPECT_EQ((std::vector<std::string>{"a:x:1:1:::", "<34>", "b:x:2:2:::"}),
            passwdEntries("a:x:1:1\n" + longLine + "\nb:x:2:2\n", 32));
}

TEST(LocalNextPasswdEntry, Arguments) {
  vorn::FileHolder f = streamOf("a:x:1:1\n");
  struct passwd pw;
  char buf[64];
  // The entry, the buffer and the length are checked before anything is read, which is why the
  // last call below still finds the line. A negative length counts as no room.
  EXPECT_EQ(ERANGE, LocalNextPasswdEntry(nullptr, buf, sizeof buf, f.get()));
  EXPECT_EQ(ERANGE, LocalNextPasswdEntry(&pw, nullptr, sizeof buf, f.get()));
  EXPECT_EQ(ERANGE, LocalNextPasswdEntry(&pw, buf, 0, f.get()));
  EXPECT_EQ(ERANGE, LocalNextPasswdEntry(&pw, buf, -5, f.get()));
  EXPECT_EQ(ENOENT, LocalNextPasswdEntry(&pw, buf, sizeof buf, nullptr));
  EXPECT_EQ(0, LocalNextPasswdEntry(&pw, buf, sizeof buf, f.get()));  // nothing was consumed before
}

// ---- Parsing group lines ---------------------------------------------------------------

TEST(LocalNextGroupEntry, LineForms) {
  // Three fields are enough for a group, the member list being optional. Blanks before a member
  // are skipped but those after it stay, so " alice , bob" gives "alice " and "bob". Empty members
  // between commas take no place in the list, and a further colon ends it.
  const LineCase cases[] = {
      {"root:x:0:", "root:x:0:"},
      {"nomembers:x:103", "nomembers:x:103:"},
      {"sudo:x:27:alice,bob", "sudo:x:27:alice,bob"},
      {"spaced:x:101: alice , bob,,carol", "spaced:x:101:alice ,bob,carol"},
      {"tabs:x:102:\talice,\tbob\t", "tabs:x:102:alice,bob\t"},
      {"commas:x:105:,,,alice,,", "commas:x:105:alice"},
      {"extra:x:104:alice:more", "extra:x:104:alice"},
      {"  indented:x:100:carol", "indented:x:100:carol"},
      {"+", "+:::"},
      {"+nis:::", "+nis:::"},
      {"-minus", "-minus:::"},
      {"short:x", nullptr},
      {"emptygid:x::alice", nullptr},
      {"badgid:x:1a:alice", nullptr},
      {"", nullptr},
      {"# comment", nullptr},
  };
  for (const LineCase& c : cases) {
    std::vector<std::string> got = groupEntries(std::string(c.line) + "\n");
    if (c.entry == nullptr)
      EXPECT_TRUE(got.empty()) << c.line << " gave " << (got.empty() ? "" : got[0]);
    else
      EXPECT_EQ(std::vector<std::string>{c.entry}, got) << c.line;
  }
}

TEST(LocalNextGroupEntry, MemberVectorFollowsTheLineOnAnEightByteBoundary) {
  vorn::FileHolder f = streamOf("g:x:5:a,b,c\n");
  struct group gr;
  // The vector is placed by address, not by offset. Without the alignment the buffer could start
  // off an 8-byte boundary, and the vector would then not begin at buf + 16.
  alignas(8) char buf[64];
  ASSERT_EQ(0, LocalNextGroupEntry(&gr, buf, sizeof buf, f.get()));
  // "g:x:5:a,b,c" is 11 bytes; its NUL is at 11, so the vector starts at 16.
  EXPECT_EQ(reinterpret_cast<char**>(buf + 16), gr.gr_mem);
  ASSERT_NE(nullptr, gr.gr_mem);
  EXPECT_STREQ("a", gr.gr_mem[0]);
  EXPECT_STREQ("c", gr.gr_mem[2]);
  // The list is closed by a NULL slot, which needs room in the buffer too.
  EXPECT_EQ(nullptr, gr.gr_mem[3]);
}

TEST(LocalNextGroupEntry, VectorThatDoesNotFitDropsTheLine) {
  // 16 bytes of line and 5 slots need 56 bytes; 2 slots after "small:x:2:z"
  // fit in 16 + 16.
  vorn::FileHolder f = streamOf("big:x:1:a,b,c,d\nsmall:x:2:z\n");
  struct group gr;
  // 40 bytes lie between the two needs: the first line itself fits and fails on its vector, while
  // the second entry fits whole.
  std::vector<char> buf(40);
  // Cleared first, so that the value checked below must come from this call.
  errno = 0;
  // The call succeeds with the second entry, and the dropped line shows up in errno alone. A line
  // that is itself too long is returned as ERANGE instead. A caller therefore must not take a set
  // errno for a failed call.
  ASSERT_EQ(0, LocalNextGroupEntry(&gr, buf.data(), static_cast<int>(buf.size()), f.get()));
  EXPECT_EQ(ERANGE, errno);
  EXPECT_EQ("small:x:2:z", format(gr));
  EXPECT_EQ(-1, LocalNextGroupEntry(&gr, buf.data(), static_cast<int>(buf.size()), f.get()));
}

TEST(LocalNextGroupEntry, LastLineWithoutNewlineIsDelivered) {
  EXPECT_EQ((std::vector<std::string>{"a:x:1:", "last:x:107:alice,dave"}),
            groupEntries("a:x:1:\nlast:x:107:alice,dave"));
}

TEST(LocalNextGroupEntry, Arguments) {
  vorn::FileHolder f = streamOf("a:x:1:\n");
  struct group gr;
  char buf[64];
  EXPECT_EQ(ERANGE, LocalNextGroupEntry(nullptr, buf, sizeof buf, f.get()));
  EXPECT_EQ(ERANGE, LocalNextGroupEntry(&gr, nullptr, sizeof buf, f.get()));
  EXPECT_EQ(ERANGE, LocalNextGroupEntry(&gr, buf, 0, f.get()));
  // As with passwd entries, a missing stream is ENOENT, while a bad entry, buffer or length is
  // ERANGE.
  EXPECT_EQ(ENOENT, LocalNextGroupEntry(&gr, buf, sizeof buf, nullptr));
}

// ---- Files, finders and lookups --------------------------------------------------------------

const char* const PASSWD_TEXT =
    "root:x:0:0:root:/root:/bin/bash\n"
    "alice:x:1000:1000:Alice:/home/alice:/bin/sh\n"
    "bob:x:1001:100:Bob:/home/bob:/bin/sh\n"
    "dup:x:1002:1002:first:/:/bin/sh\n"
    "dup:x:1003:1003:second:/:/bin/sh\n"
    "exactlyfifteen1:x:1004:1004:::\n"
    "last:x:1005:1005:Last:/:/bin/sh";
const char* const GROUP_TEXT =
    "root:x:0:\n"
    "users:x:100:alice,bob\n"
    "staff:x:50:bob,alice\n"
    "again:x:51:alice\n"
    "again2:x:51:alice\n"
    "alices:x:1000:alice\n"
    "nomembers:x:52:\n"
    "exactlyfifteen2:x:1004:\n"
    "last:x:1005:carol,alice";

// Points the readers at two small files made for each test. The paths are settings shared by the
// whole process, so they are put back afterwards, or later tests would read files that are gone.
class LocalFiles : public file_testing::PrivateTmp {
 protected:
  void SetUp() override {
    file_testing::PrivateTmp::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    m_tmp.reset(new vorn_test::TempDir);
    vorn_test::writeFile(m_tmp->file("passwd"), PASSWD_TEXT);
    vorn_test::writeFile(m_tmp->file("group"), GROUP_TEXT);
    // The path string is a temporary that dies at the end of this statement, so the setter has to
    // keep a copy of the characters.
    LocalSetPasswdFile(m_tmp->file("passwd").c_str());
    LocalSetGroupFile(m_tmp->file("group").c_str());
  }
  void TearDown() override {
    // GoogleTest runs this after a failed test body as well, so the default paths come back in
    // that case too.
    LocalSetPasswdFile("/etc/passwd");
    LocalSetGroupFile("/etc/group");
  }
  std::unique_ptr<vorn_test::TempDir> m_tmp;
};

TEST_F(LocalFiles, OpenAndClose) {
  // A non-null value that no stream has, so a pointer left untouched would not pass for one that
  // was set to null.
  FILE* f = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(1, LocalOpenPasswdFile(nullptr));
  EXPECT_EQ(1, LocalOpenGroupFile(nullptr));
  ASSERT_EQ(0, LocalOpenPasswdFile(&f));
  EXPECT_EQ(0, LocalClosePasswdFile(f));
  ASSERT_EQ(0, LocalOpenGroupFile(&f));
  EXPECT_EQ(0, LocalCloseGroupFile(f));
  EXPECT_EQ(0, LocalClosePasswdFile(nullptr));
  EXPECT_EQ(0, LocalCloseGroupFile(nullptr));

  LocalSetPasswdFile(m_tmp->file("missing").c_str());
  EXPECT_EQ(ENOENT, LocalOpenPasswdFile(&f));
  EXPECT_EQ(nullptr, f);
  LocalSetGroupFile(m_tmp->file("missing").c_str());
  // The failed passwd open has just set f to null. It is made non-null again to show that the
  // group open clears it by itself.
  f = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(ENOENT, LocalOpenGroupFile(&f));
  EXPECT_EQ(nullptr, f);
}

TEST_F(LocalFiles, LongPathKeepsItsFirst255Characters) {
  // A real file whose path is 255 characters long; the set path is longer.
  const std::string prefix = m_tmp->path() + "/";
  // Padded with the number of letters that brings the whole path, directory included, to 255
  // characters.
  const std::string path255 = prefix + std::string(255 - prefix.size(), 'p');
  ASSERT_EQ(255u, path255.size());
  vorn_test::writeFile(path255, "cut:x:7:7\n");
  // The path set here has 255 + 45 = 300 characters and names no file. The lookup below succeeds
  // because the cut drops exactly the 45 added letters and leaves the path of the real file.
  LocalSetPasswdFile((path255 + std::string(45, 'q')).c_str());
  struct passwd pw;
  char buf[256];
  ASSERT_EQ(0, LocalFindPasswdByName("cut", &pw, buf, sizeof buf));
  EXPECT_EQ(7u, pw.pw_uid);
}

TEST_F(LocalFiles, FindersByIdAndName) {
  struct passwd pw;
  char buf[256];
  ASSERT_EQ(0, LocalFindPasswdByName("dup", &pw, buf, sizeof buf));
  EXPECT_EQ("dup:x:1002:1002:first:/:/bin/sh", format(pw));  // the first one
  // The search compares ids line by line, so the second "dup" can be reached by its uid although
  // its name leads to the first.
  ASSERT_EQ(0, LocalFindPasswdByUid(1003, &pw, buf, sizeof buf));
  EXPECT_EQ("dup:x:1003:1003:second:/:/bin/sh", format(pw));
  ASSERT_EQ(0, LocalFindPasswdByName("last", &pw, buf, sizeof buf));  // the line without newline
  EXPECT_EQ(1005u, pw.pw_uid);
  EXPECT_EQ(ENOENT, LocalFindPasswdByName("Alice", &pw, buf, sizeof buf));  // case counts
  EXPECT_EQ(ENOENT, LocalFindPasswdByUid(4242, &pw, buf, sizeof buf));
  // Bad arguments give ERANGE and not ENOENT, so they can be told apart from an entry that does
  // not exist.
  EXPECT_EQ(ERANGE, LocalFindPasswdByUid(0, nullptr, buf, sizeof buf));
  EXPECT_EQ(ERANGE, LocalFindPasswdByName("root", &pw, nullptr, sizeof buf));
  EXPECT_EQ(ERANGE, LocalFindPasswdByName("root", &pw, buf, 0));

  struct group gr;
  // Two lines carry gid 51; the one nearer the top of the file is returned.
  ASSERT_EQ(0, LocalFindGroupByGid(51, &gr, buf, sizeof buf));
  EXPECT_EQ("again:x:51:alice", format(gr));
  ASSERT_EQ(0, LocalFindGroupByName("last", &gr, buf, sizeof buf));
  EXPECT_EQ("last:x:1005:carol,alice", format(gr));
  EXPECT_EQ(ENOENT, LocalFindGroupByName("nosuch", &gr, buf, sizeof buf));
  EXPECT_EQ(ENOENT, LocalFindGroupByGid(4242, &gr, buf, sizeof buf));

  LocalSetPasswdFile(m_tmp->file("missing").c_str());
  LocalSetGroupFile(m_tmp->file("missing").c_str());
  // A file that cannot be found gives the same code as an entry that is not in it, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(ENOENT, LocalFindPasswdByName("root", &pw, buf, sizeof buf));
  EXPECT_EQ(ENOENT, LocalFindGroupByGid(0, &gr, buf, sizeof buf));
}

TEST_F(LocalFiles, CountedLookups) {
  struct passwd pw;
  struct group gr;
  char buf[256];
  // The depth is read outside of lookups, so it must be zero both before and after them.
  EXPECT_EQ(0, LocalLookupDepth());
  EXPECT_EQ(0, LocalGetPasswdByName("bob", &pw, buf, sizeof buf));
  EXPECT_EQ(1001u, pw.pw_uid);
  EXPECT_EQ(0, LocalGetGroupByName("staff", &gr, buf, sizeof buf));
  EXPECT_EQ(50u, gr.gr_gid);
  // A lookup that finds nothing must bring the depth back down just as a successful one does.
  EXPECT_EQ(ENOENT, LocalGetPasswdByName("nosuch", &pw, buf, sizeof buf));
  EXPECT_EQ(0, LocalLookupDepth());
}

TEST_F(LocalFiles, NameLookupsAndTheirOutputSize) {
  char out[32];
  EXPECT_EQ(0, LocalUserNameByUid(1004, out, 16));  // 15 characters and the NUL
  EXPECT_STREQ("exactlyfifteen1", out);
  // One byte short is an error, not a shortened name. The size counts the NUL, so 15 characters
  // need 16 bytes.
  EXPECT_EQ(ERANGE, LocalUserNameByUid(1004, out, 15));
  EXPECT_EQ(ENOENT, LocalUserNameByUid(4242, out, sizeof out));
  EXPECT_EQ(0, LocalGroupNameByGid(1004, out, 16));
  EXPECT_STREQ("exactlyfifteen2", out);
  EXPECT_EQ(ERANGE, LocalGroupNameByGid(1004, out, 15));
  EXPECT_EQ(ENOENT, LocalGroupNameByGid(4242, out, sizeof out));
  EXPECT_EQ(0, LocalUserNameByUid(1005, out, sizeof out));
  EXPECT_STREQ("last", out);
  EXPECT_EQ(0, LocalLookupDepth());
}

TEST_F(LocalFiles, GroupListCollectsMembershipsOnce) {
  // The filler value is none of the gids in the file, so a slot counted but not written would
  // show.
  std::vector<gid_t> storage(16, 9999);
  gid_t* groups = storage.data();
  long count = 0, capacity = 16;
  // After the primary group the gids follow in file order: 100, 50, 51, then 51 again and 1000,
  // which are already present, and last 1005. That leaves five, well under the limit of 16.
  EXPECT_EQ(0, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 16));
  // The primary group first; its own line (alices) and gid 51 twice count once.
  EXPECT_EQ((std::vector<gid_t>{1000, 100, 50, 51, 1005}), std::vector<gid_t>(storage.begin(), storage.begin() + count));

  // The collector goes on from the count it is given, so the caller has to reset it for a new
  // list. Old gids stay in the storage behind the new count, which is why just the counted part is
  // compared.
  count = 0;
  EXPECT_EQ(0, LocalGetGroupList("carol", nullptr, 7, &count, &capacity, &groups, 16));
  EXPECT_EQ((std::vector<gid_t>{7, 1005}), std::vector<gid_t>(storage.begin(), storage.begin() + count));
}

TEST_F(LocalFiles, GroupListLimits) {
  gid_t one[1] = {12345};
  gid_t* groups = one;
  long count = 0, capacity = 1;
  // The primary group takes the single slot and brings the count to the limit of 1, which is
  // reported as -1.
  EXPECT_EQ(-1, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 1));
  EXPECT_EQ(1, count);
  EXPECT_EQ(1000u, one[0]);
  count = 0;
  one[0] = 12345;
  // The array is just as full, but the count stays below the limit of 5, so the result is 0
  // although alice has four more groups. A return of 0 therefore does not mean the list is
  // complete.
  EXPECT_EQ(0, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 5));
  EXPECT_EQ(1, count);
  EXPECT_EQ(1000u, one[0]);
  // Already full: nothing stored.
  EXPECT_EQ(-1, LocalGetGroupList("alice", nullptr, 77, &count, &capacity, &groups, 5));
  // The count was left at 1 on purpose, equal to the capacity, so there was no slot for group 77
  // and the earlier entry stays.
  EXPECT_EQ(1, count);
  EXPECT_EQ(1000u, one[0]);

  std::vector<gid_t> storage(3);
  groups = storage.data();
  count = 0;
  capacity = 3;
  EXPECT_EQ(0, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 10));  // below the limit
  EXPECT_EQ(3, count);
  count = 0;
  // Same array and same three gids as before; lowering the limit from 10 to 3 is what turns the
  // result into -1.
  EXPECT_EQ(-1, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 3));
  EXPECT_EQ(3, count);
}

TEST_F(LocalFiles, GroupListWithoutAGroupFileHasThePrimaryOnly) {
  LocalSetGroupFile(m_tmp->file("missing").c_str());
  std::vector<gid_t> storage(4);
  gid_t* groups = storage.data();
  long count = 0, capacity = 4;
  // A missing group file is not a failure here, unlike in the finders, which answer ENOENT.
  EXPECT_EQ(0, LocalGetGroupList("alice", nullptr, 1000, &count, &capacity, &groups, 4));
  EXPECT_EQ(1, count);
  EXPECT_EQ(1000u, storage[0]);
}

// ---- Agreement with the C library's files service on /etc/passwd and /etc/group ---------

// Fixture lines on which the entry rules and the C library agree: comments,
// blank and indented lines, short and malformed lines, compatibility lines,
// duplicates, long member lists and a last line without a newline.
std::string passwdFixture() {
  // Of the 20 lines, 15 are entries. The comment, the empty line, badid, nogid and emptyuid are
  // passed over.
  return "root:x:0:0:root:/root:/bin/bash\n"
         "# a comment line\n"
         "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
         "\n"
         "   indented:x:1001:1001:Indented User:/home/indented:/bin/sh\n"
         "\ttabbed:x:1002:1002::/home/tabbed:/bin/sh\n"
         "short:x:1003:1003\n"
         "badid:x:12a:100:Bad:/home/bad:/bin/sh\n"
         "nogid:x:1005\n"
         "emptyuid:x::5:E:/:/bin/sh\n"
         "big:x:4294967294:4294967294:Big:/home/big:/bin/sh\n"
         "spaceid:x: 7:7:S:/:/bin/sh\n"
         "emptygecos:x:1006:1006:::\n"
         "+\n"
         "+nis::::::\n"
         "-minus\n"
         "dup:x:1008:1008:first:/:/bin/sh\n"
         "dup:x:1009:1009:second:/:/bin/sh\n"
         "gecos:x:1010:1010:" + std::string(600, 'g') + ":/home/gecos:/bin/sh\n"
         "last:x:1007:1007:Last:/home/last:/bin/sh";
}

std::string groupFixture() {
  std::string many;
  // The names add up to 25893 characters, which makes one line that forces both a large buffer and
  // a long member vector.
  for (int i = 1; i <= 3000; ++i) many += "user" + std::to_string(i) + ",";
  return "root:x:0:\n"
         "# comment\n"
         "sudo:x:27:alice,bob\n"
         "\n"
         "  indented:x:100:carol\n"
         "spaced:x:101: alice , bob,,carol\n"
         "tabs:x:102:\talice,\tbob\t\n"
         "nomembers:x:103\n"
         "emptygid:x::alice\n"
         "badgid:x:1a:alice\n"
         "+\n"
         "+nis:::\n"
         "-minus\n"
         "commas:x:105:,,,alice,,\n"
         "long:x:106:" + many + "alice\n"
         "last:x:107:alice,dave";
}

// Mounts the fixture files over /etc/passwd and /etc/group, so that getent and the readers under
// test work from the same bytes and their output can be compared as text.
class AgainstGetent : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes before the mounts, since in a shared mount namespace they would hide the real
    // account files from other processes.
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    // The files have to exist before the bind mounts below, which need a source to attach.
    vorn_test::writeFile("/tmp/fx/passwd", passwdFixture());
    vorn_test::writeFile("/tmp/fx/group", groupFixture());
    ASSERT_TRUE(vorn_test::bindMount("/tmp/fx/passwd", "/etc/passwd", &err)) << err;
    ASSERT_TRUE(vorn_test::bindMount("/tmp/fx/group", "/etc/group", &err)) << err;
    LocalSetPasswdFile("/etc/passwd");
    LocalSetGroupFile("/etc/group");
  }

  static std::vector<std::string> getent(const std::string& args) {
    // Naming the files service keeps other configured sources out of the answer. Error output is
    // dropped, so a key that is not found gives an empty list.
    return splitLines(vorn_test::commandOutput("getent -s files " + args + " 2>/dev/null"));
  }
};

TEST_F(AgainstGetent, PasswdEnumerationAndLookups) {
  const std::vector<std::string> expected = getent("passwd");
  // Guards against a getent that prints nothing, which would let the comparison and the loop below
  // pass without testing anything.
  ASSERT_GE(expected.size(), 15u);
  FILE* f = nullptr;
  ASSERT_EQ(0, LocalOpenPasswdFile(&f));
  EXPECT_EQ(expected, readAll<struct passwd>(f, 1024, LocalNextPasswdEntry));
  LocalClosePasswdFile(f);

  for (const std::string& line : expected) {
    const std::string name = line.substr(0, line.find(':'));
    // These entries carry uid 0, so looking them up by id would find root instead.
    if (isSpecial(name.c_str())) continue;
    struct passwd pw;
    std::vector<char> buf(1024);
    ASSERT_EQ(0, LocalFindPasswdByName(name.c_str(), &pw, buf.data(), static_cast<int>(buf.size()))) << name;
    EXPECT_EQ(getent("passwd " + name), std::vector<std::string>{format(pw)}) << name;
    // Copied out because the next lookup overwrites pw. For both "dup" lines the lookup by name
    // gives the first entry, so the uid tried here is 1008 each time.
    const uid_t uid = pw.pw_uid;
    ASSERT_EQ(0, LocalFindPasswdByUid(uid, &pw, buf.data(), static_cast<int>(buf.size()))) << uid;
    EXPECT_EQ(getent("passwd " + std::to_string(uid)), std::vector<std::string>{format(pw)}) << uid;
    char out[64];
    ASSERT_EQ(0, LocalUserNameByUid(uid, out, sizeof out));
    EXPECT_EQ(format(pw).substr(0, format(pw).find(':')), out);
  }
}

TEST_F(AgainstGetent, GroupEnumerationLookupsAndLists) {
  const std::vector<std::string> expected = getent("group");
  ASSERT_GE(expected.size(), 10u);
  FILE* f = nullptr;
  ASSERT_EQ(0, LocalOpenGroupFile(&f));
  // The long line needs 25909 characters and a NUL, rounded up to 25912, plus 3002 slots of 8
  // bytes: 49928 bytes in all, which fits in 65535.
  EXPECT_EQ(expected, readAll<struct group>(f, 65535, LocalNextGroupEntry));
  LocalCloseGroupFile(f);

  for (const std::string& line : expected) {
    const std::string name = line.substr(0, line.find(':'));
    if (isSpecial(name.c_str())) continue;
    struct group gr;
    std::vector<char> buf(65535);
    ASSERT_EQ(0, LocalFindGroupByName(name.c_str(), &gr, buf.data(), static_cast<int>(buf.size()))) << name;
    EXPECT_EQ(getent("group " + name), std::vector<std::string>{format(gr)}) << name;
    const gid_t gid = gr.gr_gid;
    ASSERT_EQ(0, LocalFindGroupByGid(gid, &gr, buf.data(), static_cast<int>(buf.size()))) << gid;
    EXPECT_EQ(getent("group " + std::to_string(gid)), std::vector<std::string>{format(gr)}) << gid;
    char out[64];
    ASSERT_EQ(0, LocalGroupNameByGid(gid, out, sizeof out));
    EXPECT_EQ(name, out);
  }

  // The groups of a user, after a primary group that lists nobody.
  for (const char* user : {"alice", "bob", "carol", "dave", "user2999", "nosuch"}) {
    std::vector<gid_t> storage(64);
    gid_t* groups = storage.data();
    long count = 0, capacity = 64;
    // No line has gid 4000, so the primary group adds one entry at index 0 and cannot hide a gid
    // from the file. The comparison therefore starts at index 1.
    EXPECT_EQ(0, LocalGetGroupList(user, nullptr, 4000, &count, &capacity, &groups, 64));
    std::string ours;
    for (long i = 1; i < count; ++i) ours += " " + std::to_string(storage[static_cast<size_t>(i)]);
    // getent prints the user name, then the gids.
    std::string theirs;
    std::vector<std::string> out = getent(std::string("initgroups ") + user);
    if (!out.empty()) {
      // Reading word by word makes the amount of padding between getent's columns irrelevant. The
      // first word, the user name, is dropped.
      std::istringstream words(out[0]);
      std::string w;
      words >> w;
      while (words >> w) theirs += " " + w;
    }
    EXPECT_EQ(theirs, ours) << user;
  }
}

// The smallest buffer that holds an entry: the line and its NUL; for groups
// also the member vector from the next 8-byte boundary, one slot per member
// and the final NULL. One byte less and the entry is not found.
TEST_F(AgainstGetent, BufferSizes) {
  for (const std::string& raw : splitLines(passwdFixture())) {
    // Each line is parsed alone to learn whether it is an entry and what its name is; the lookups
    // below then search the whole mounted file.
    std::vector<std::string> entry = passwdEntries(raw + "\n");
    if (entry.empty() || isSpecial(entry[0].c_str())) continue;
    const std::string name = entry[0].substr(0, entry[0].find(':'));
    // "first" is one character shorter than "second", so a buffer one byte too small for the
    // second line would still hold the first, and the lookup would succeed.
    if (name == "dup") continue;
    // The raw line counts, not the formatted entry, because leading blanks are read into the
    // buffer as well.
    const int need = static_cast<int>(raw.size()) + 1;
    struct passwd pw;
    std::vector<char> exact(static_cast<size_t>(need));
    // The search has to pass over earlier lines that do not fit. "short:x:1003:1003" gets 18
    // bytes, while root's line above it needs 32.
    EXPECT_EQ(0, LocalFindPasswdByName(name.c_str(), &pw, exact.data(), need)) << name;
    std::vector<char> small(static_cast<size_t>(need - 1));
    // The finder reports a buffer that is too small for the wanted line as ENOENT, the same as a
    // name that is not there.
    EXPECT_EQ(ENOENT, LocalFindPasswdByName(name.c_str(), &pw, small.data(), need - 1)) << name;
  }
  for (const std::string& raw : splitLines(groupFixture())) {
    std::vector<std::string> entry = groupEntries(raw + "\n", 65535);
    if (entry.empty() || isSpecial(entry[0].c_str())) continue;
    const std::string name = entry[0].substr(0, entry[0].find(':'));
    const std::string members = entry[0].substr(entry[0].rfind(':') + 1);
    // Counted from the formatted entry, in which empty members are already gone: ",,,alice,,"
    // needs one slot for a name, not six.
    size_t count = members.empty() ? 0 : 1;
    for (char c : members) count += c == ',' ? 1 : 0;
    // Heap buffers start on a 16-byte boundary.
    const int need = static_cast<int>(((raw.size() + 1 + 7) / 8) * 8 + (count + 1) * sizeof(char*));
    struct group gr;
    std::vector<char> exact(static_cast<size_t>(need));
    EXPECT_EQ(0, LocalFindGroupByName(name.c_str(), &gr, exact.data(), need)) << name;
    std::vector<char> small(static_cast<size_t>(need - 1));
    // For the sudo line, 47 bytes still hold the text but not the vector. The line is dropped and
    // the search runs on to the end of the file.
    EXPECT_EQ(ENOENT, LocalFindGroupByName(name.c_str(), &gr, small.data(), need - 1)) << name;
  }
}

// Where the entry rules deliberately differ from the C library: fields after
// the last one are ignored rather than spoiling the line, ids go through
// strtol, and a compatibility line may end after any field.
TEST_F(AgainstGetent, LinesTheEntryRulesAcceptBeyondTheCLibrary) {
  // A bind mount is tied to the file and not to its name, so the new text appears under
  // /etc/passwd just as long as the same file is overwritten in place, not replaced.
  vorn_test::writeFile("/tmp/fx/passwd",
                       "extra:x:1004:1004:Extra:/home/extra:/bin/sh:more:fields\n"
                       "neg:x:-2:-2:N:/:/bin/sh\n"
                       "+z:pw:7\n");
  vorn_test::writeFile("/tmp/fx/group", "extra:x:104:alice:more\n");
  // The C library takes none of these lines, so whatever the readers return below comes from their
  // own rules.
  EXPECT_TRUE(getent("passwd").empty());
  EXPECT_TRUE(getent("group").empty());
  FILE* f = nullptr;
  // The uid 7 of the "+z" line does not appear in the expected text, because format leaves out the
  // ids of compatibility lines.
  ASSERT_EQ(0, LocalOpenPasswdFile(&f));
  EXPECT_EQ((std::vector<std::string>{"extra:x:1004:1004:Extra:/home/extra:/bin/sh",
                                      "neg:x:4294967294:4294967294:N:/:/bin/sh", "+z:pw:::::"}),
            readAll<struct passwd>(f, 1024, LocalNextPasswdEntry));
  LocalClosePasswdFile(f);
  ASSERT_EQ(0, LocalOpenGroupFile(&f));
  EXPECT_EQ((std::vector<std::string>{"extra:x:104:alice"}), readAll<struct group>(f, 1024, LocalNextGroupEntry));
  LocalCloseGroupFile(f);
}

}  // namespace
