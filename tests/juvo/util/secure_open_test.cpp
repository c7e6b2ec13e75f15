// Trusted file opening on real files: the refusal codes of every reading and
// writing function, the write modes, truncation, the refusal of symbolic links
// at open time, an unprivileged caller, and vorn::secure_ifstream.
#include "juvo/util/include/secure_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "juvo/util/include/secure_ifstream.h"
#include "support/testenv.h"

namespace {

using file_testing::NOBODY;
using file_testing::NOGROUP;
using file_testing::asNobody;
using file_testing::writeOwned;
using vorn_test::readFile;

// The content is five bytes before the terminating NUL, and
// CreateNewMakesTheFileAndRefusesAnExistingOne writes it with a literal length of 5, so changing
// the text means changing that count too. It must also stay under 256 bytes, because viaHandle
// reads only once.
const char kContent[] = "data\n";

// This has to be a macro: GTEST_SKIP returns from the function it is expanded in, so inside a
// helper it would leave only the helper and the test would run on. The do/while wrapper makes it
// one statement that takes a semicolon.
#define REQUIRE_ROOT() \
  do {                 \
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners"; \
  } while (0)

// Uses lstat, so a symbolic link counts as existing even when its target does not. Any lstat
// error, not just a missing file, reads as false.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Reads until read returns 0 at end of file or -1 on error; an error is not reported, and the
// caller gets whatever arrived before it.
std::string readAll(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything. Returns -1 if /proc/self/fd cannot be opened.
int countOpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// ---- One opener: a function of the family with a uniform shape ------------

struct Opener {
  const char* name;
  // Selects which column of a TrustCase applies: strictCode when true, lenientCode when false.
  bool strict;
  bool writes;  // opens for appending (write mode 1)
  // Opens path; returns the content read (readers) or "" (writers) through
  // *text, closes what it opened, and returns the result code.
  std::function<int(const std::string&, bool* opened, std::string* text)> open;
};

// Takes ownership of fd and closes it. *opened is derived from the descriptor alone and the code
// is passed through untouched, so the caller can check that the two agree. *text is left as it was
// for writers or when nothing was opened.
int viaDescriptor(int fd, int result, bool* opened, std::string* text, bool reads) {
  *opened = fd >= 0;
  if (fd >= 0) {
    if (reads) *text = readAll(fd);
    close(fd);
  }
  return result;
}

// The FILE* counterpart of viaDescriptor, with the same ownership and the same independence of
// *opened from the code. A single fread of up to 256 bytes is enough for kContent, but longer
// content would be cut.
int viaHandle(FILE* f, int result, bool* opened, std::string* text, bool reads) {
  *opened = f != nullptr;
  if (f) {
    if (reads) {
      char buf[256];
      size_t n = fread(buf, 1, sizeof buf, f);
      text->assign(buf, n);
    }
    fclose(f);
  }
  return result;
}

// Wraps ten calls in one signature so that a single loop can run them all. Every wrapper starts
// its result at -1, a value no table row expects, so a function that fails to store a code shows
// up as a mismatch. Writers use mode 1, which keeps existing content and lets the test compare the
// file before and after.
std::vector<Opener> openers() {
  std::vector<Opener> v;
  v.push_back({"SecureOpenForReading", true, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = SecureOpenForReading(p.c_str(), &r);
                 return viaDescriptor(fd, r, o, t, true);
               }});
  v.push_back({"SecureFOpenForReading", true, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 FILE* f = SecureFOpenForReading(p.c_str(), &r);
                 return viaHandle(f, r, o, t, true);
               }});
  // The fourth argument of SecureOpen decides how much is tolerated: 0 here must behave like the
  // strict readers, and 0xF in the lenient entry below like OpenForReading.
  v.push_back({"SecureOpen strict", true, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = SecureOpen(p.c_str(), O_RDONLY, 0, 0, &r);
                 return viaDescriptor(fd, r, o, t, true);
               }});
  v.push_back({"OpenForReading", false, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = OpenForReading(p.c_str(), &r);
                 return viaDescriptor(fd, r, o, t, true);
               }});
  v.push_back({"FOpenForReading", false, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 FILE* f = FOpenForReading(p.c_str(), &r);
                 return viaHandle(f, r, o, t, true);
               }});
  v.push_back({"SecureOpen lenient", false, false, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = SecureOpen(p.c_str(), O_RDONLY, 0, 0xF, &r);
                 return viaDescriptor(fd, r, o, t, true);
               }});
  v.push_back({"SecureOpenForWriting", true, true, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = SecureOpenForWriting(p.c_str(), 0644, 1, &r);
                 return viaDescriptor(fd, r, o, t, false);
               }});
  v.push_back({"SecureFOpenForWriting", true, true, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 FILE* f = SecureFOpenForWriting(p.c_str(), 0644, 1, &r);
                 return viaHandle(f, r, o, t, false);
               }});
  v.push_back({"OpenForWriting", false, true, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 int fd = OpenForWriting(p.c_str(), 0644, 1, &r);
                 return viaDescriptor(fd, r, o, t, false);
               }});
  v.push_back({"FOpenForWriting", false, true, [](const std::string& p, bool* o, std::string* t) {
                 int r = -1;
                 FILE* f = FOpenForWriting(p.c_str(), 0644, 1, &r);
                 return viaHandle(f, r, o, t, false);
               }});
  return v;
}

// ---- The table of trust cases -------------------------------------------------

struct TrustCase {
  const char* name;
  // Builds the object at dir + "/f" (and whatever else it needs).
  std::function<void(const std::string& dir)> setup;
  int strictCode;
  int lenientCode;
  // False for the missing file because append mode would create it, so the readers' code 1 cannot
  // apply to writers. Directories and fifos are likewise checked through readers only.
  bool forWriters;  // also checked through the appending writers
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it,
// failures would show the struct as raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

// The rows fix the boundaries and also the precedence of the strict checks. Owner uid 4 passes and
// uid 5 gives 2; group write passes and world write gives 3. Where several faults meet, one code
// wins: a world-writable file owned by nobody gives 3, not 2, and a hard-linked world-writable
// file gives 6, not 3. The lenient functions accept all of these, but still return 1 for a missing
// file and 9 for an object that is not a regular file.
const TrustCase kTrustCases[] = {
    {"root_0644", [](const std::string& d) { writeOwned(d + "/f", kContent, 0644); }, 0, 0, true},
    {"group_writable", [](const std::string& d) { writeOwned(d + "/f", kContent, 0664); }, 0, 0, true},
    {"world_writable", [](const std::string& d) { writeOwned(d + "/f", kContent, 0666); }, 3, 0, true},
    {"owner_uid4", [](const std::string& d) { writeOwned(d + "/f", kContent, 0644, 4, 4); }, 0, 0, true},
    {"owner_uid5", [](const std::string& d) { writeOwned(d + "/f", kContent, 0644, 5, 5); }, 2, 0, true},
    {"owner_nobody", [](const std::string& d) { writeOwned(d + "/f", kContent, 0644, NOBODY, NOGROUP); }, 2, 0, true},
    {"world_writable_before_owner",
     [](const std::string& d) { writeOwned(d + "/f", kContent, 0666, NOBODY, NOGROUP); }, 3, 0, true},
    {"hard_link",
     [](const std::string& d) {
       writeOwned(d + "/f", kContent, 0644);
       // The second name raises the link count to 2, which is what the strict functions refuse.
       ASSERT_EQ(0, link((d + "/f").c_str(), (d + "/other").c_str()));
     },
     6, 0, true},
    {"hard_link_before_world_writable",
     [](const std::string& d) {
       writeOwned(d + "/f", kContent, 0666);
       ASSERT_EQ(0, link((d + "/f").c_str(), (d + "/other").c_str()));
     },
     6, 0, true},
    {"symlink_to_good_file",
     [](const std::string& d) {
       writeOwned(d + "/target", kContent, 0644);
       ASSERT_EQ(0, symlink((d + "/target").c_str(), (d + "/f").c_str()));
     },
     5, 0, true},
    {"symlink_to_world_writable_file",
     [](const std::string& d) {
       // The target would give 3 if it were opened directly, so a 5 here shows that the link is
       // refused before the target's mode matters.
       writeOwned(d + "/target", kContent, 0666);
       ASSERT_EQ(0, symlink((d + "/target").c_str(), (d + "/f").c_str()));
     },
     5, 0, true},
    {"missing", [](const std::string&) {}, 1, 1, false},
    {"directory", [](const std::string& d) { ASSERT_EQ(0, mkdir((d + "/f").c_str(), 0755)); }, 9, 9, false},
    {"fifo", [](const std::string& d) { ASSERT_EQ(0, mkfifo((d + "/f").c_str(), 0644)); }, 9, 9, false},
};

class TrustCaseTest : public ::testing::TestWithParam<TrustCase> {};

// Runs each opener against an object built for it alone and checks four things: the code, that
// something was opened exactly when the code is 0, that readers got the real content, and that the
// file is unchanged.
TEST_P(TrustCaseTest, EveryFunctionGivesItsCode) {
  REQUIRE_ROOT();
  const TrustCase& tc = GetParam();
  for (const Opener& op : openers()) {
    if (op.writes && !tc.forWriters) continue;
    SCOPED_TRACE(op.name);
    // Declared inside the loop because the setups are not repeatable in one directory: link,
    // symlink, mkdir and mkfifo fail with EEXIST on a name that is already there.
    vorn_test::TempDir dir;
    tc.setup(dir.path());
    // An ASSERT inside a setup lambda returns only from that lambda, so the fatal failure has to
    // be looked up here to stop the test from going on with a half-built case.
    if (HasFatalFailure()) return;
    const std::string path = dir.file("f");
    const std::string before = tc.forWriters ? readFile(path) : std::string();
    const int expected = op.strict ? tc.strictCode : tc.lenientCode;
    bool opened = false;
    std::string text;
    EXPECT_EQ(expected, op.open(path, &opened, &text));
    EXPECT_EQ(expected == 0, opened);
    if (opened && !op.writes) {
      EXPECT_EQ(kContent, text);
    }
    if (tc.forWriters) {
      EXPECT_EQ(before, readFile(path));  // nothing written or cut
    }
  }
}

// Each row's name becomes the test's suffix, as in
// Table/TrustCaseTest.EveryFunctionGivesItsCode/root_0644. Names must therefore be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TrustCaseTest, ::testing::ValuesIn(kTrustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Write modes -----------------------------------------------------------------

TEST(WriteModes, CreateNewMakesTheFileAndRefusesAnExistingOne) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  const std::string path = dir.file("new");
  // The umask is process-wide, so it is pinned only around the call and restored at once. 022
  // removes group and other write, neither of which is in 0640, so the file must end up with
  // exactly 0640.
  mode_t old = umask(022);
  int r = -1;
  int fd = SecureOpenForWriting(path.c_str(), 0640, 2, &r);
  umask(old);
  EXPECT_EQ(0, r);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(5, write(fd, kContent, 5));
  close(fd);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // Mode 2 on the file just created must give 8. The lenient variant is checked as well, since
  // leniency does not turn create-new into an overwrite.
  fd = SecureOpenForWriting(path.c_str(), 0640, 2, &r);
  EXPECT_EQ(8, r);
  EXPECT_EQ(-1, fd);
  EXPECT_EQ(nullptr, FOpenForWriting(path.c_str(), 0640, 2, &r));
  EXPECT_EQ(8, r);
  EXPECT_EQ(kContent, readFile(path));
}

// The first open creates the file and the next two must add to it. An open that truncated would
// leave only the last line, and one that wrote from offset 0 would overwrite the earlier four-byte
// lines.
TEST(WriteModes, AppendCreatesThenAppends) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  const std::string path = dir.file("log");
  int r = -1;
  FILE* f = SecureFOpenForWriting(path.c_str(), 0644, 1, &r);
  EXPECT_EQ(0, r);
  ASSERT_NE(nullptr, f);
  fputs("one\n", f);
  fclose(f);
  f = SecureFOpenForWriting(path.c_str(), 0644, 1, &r);
  EXPECT_EQ(0, r);
  ASSERT_NE(nullptr, f);
  fputs("two\n", f);
  fclose(f);
  int fd = SecureOpenForWriting(path.c_str(), 0644, 1, &r);
  EXPECT_EQ(0, r);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(4, write(fd, "3rd\n", 4));
  close(fd);
  EXPECT_EQ("one\ntwo\n3rd\n", readFile(path));
}

TEST(WriteModes, ReplaceRemovesTheOldFileAndCreatesANewOne) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  const std::string path = dir.file("f");
  writeOwned(path, "old contents\n", 0644);
  struct stat before;
  ASSERT_EQ(0, stat(path.c_str(), &before));
  int r = -1;
  // Mode 0 asks for 0600 while the old file has 0644. Truncating the old file in place would keep
  // 0644, so the permission check below tells a newly created file from a reused one.
  FILE* f = SecureFOpenForWriting(path.c_str(), 0600, 0, &r);
  EXPECT_EQ(0, r);
  ASSERT_NE(nullptr, f);
  fputs("new\n", f);
  fclose(f);
  struct stat after;
  ASSERT_EQ(0, stat(path.c_str(), &after));
  EXPECT_EQ("new\n", readFile(path));
  EXPECT_EQ(0600u, after.st_mode & 07777);
  EXPECT_EQ(1u, after.st_nlink);
}

// The same hard link gives 6 in append mode, but replacing succeeds because only the name "f" is
// removed. Truncating the shared inode instead would empty "other" too.
TEST(WriteModes, ReplaceOnAHardLinkedFileLeavesTheOtherName) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("f"), "shared\n", 0644);
  ASSERT_EQ(0, link(dir.file("f").c_str(), dir.file("other").c_str()));
  int r = -1;
  int fd = SecureOpenForWriting(dir.file("f").c_str(), 0644, 0, &r);
  EXPECT_EQ(0, r);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ("", readFile(dir.file("f")));
  EXPECT_EQ("shared\n", readFile(dir.file("other")));
}

TEST(WriteModes, ReplaceRemovesASymlinkNotItsTarget) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("target"), "target\n", 0644);
  ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("f").c_str()));
  int r = -1;
  int fd = SecureOpenForWriting(dir.file("f").c_str(), 0644, 0, &r);
  EXPECT_EQ(0, r);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat st;
  // lstat is needed here: stat would follow a surviving link and report its regular target, and
  // the check would pass for the wrong reason.
  ASSERT_EQ(0, lstat(dir.file("f").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("target\n", readFile(dir.file("target")));
}

// A directory cannot be removed the way an old file is, so replacing gives 11 from both the strict
// and the lenient function, and the directory must still be there afterwards.
TEST(WriteModes, ReplaceOnADirectoryFailsWith11) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("d").c_str(), 0755));
  int r = -1;
  EXPECT_EQ(-1, SecureOpenForWriting(dir.file("d").c_str(), 0644, 0, &r));
  EXPECT_EQ(11, r);
  EXPECT_EQ(nullptr, FOpenForWriting(dir.file("d").c_str(), 0644, 0, &r));
  EXPECT_EQ(11, r);
  struct stat st;
  ASSERT_EQ(0, stat(dir.file("d").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// ---- Symbolic links are refused by the open itself ---------------------------------

TEST(SymlinkAtOpen, DanglingLinkInAppendModeGives5AndCreatesNothing) {
  // An open with O_CREAT that follows a dangling link creates the target. The target is therefore
  // checked after every call: a 5 returned after the file had been made would still be a failure.
  // The last call passes O_CREAT to SecureOpen directly, without the write-mode wrappers.
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  const std::string target = dir.file("planted");
  ASSERT_EQ(0, symlink(target.c_str(), dir.file("f").c_str()));
  int r = -1;
  EXPECT_EQ(-1, SecureOpenForWriting(dir.file("f").c_str(), 0644, 1, &r));
  EXPECT_EQ(5, r);
  EXPECT_FALSE(exists(target));
  EXPECT_EQ(nullptr, SecureFOpenForWriting(dir.file("f").c_str(), 0644, 1, &r));
  EXPECT_EQ(5, r);
  EXPECT_FALSE(exists(target));
  EXPECT_EQ(-1, SecureOpen(dir.file("f").c_str(), O_WRONLY | O_CREAT, 0644, 0, &r));
  EXPECT_EQ(5, r);
  EXPECT_FALSE(exists(target));
}

TEST(SymlinkAtOpen, DanglingLinkForStrictReadingGives5) {
  // The strict readers must report the link itself with 5, although its target is missing and
  // following it would give 1.
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  ASSERT_EQ(0, symlink(dir.file("nothing").c_str(), dir.file("f").c_str()));
  int r = -1;
  EXPECT_EQ(-1, SecureOpenForReading(dir.file("f").c_str(), &r));
  EXPECT_EQ(5, r);
  EXPECT_EQ(nullptr, SecureFOpenForReading(dir.file("f").c_str(), &r));
  EXPECT_EQ(5, r);
  // The lenient reader follows the link and finds nothing.
  EXPECT_EQ(-1, OpenForReading(dir.file("f").c_str(), &r));
  EXPECT_EQ(1, r);
}

TEST(SymlinkAtOpen, DanglingLinkInCreateNewModeGives8AndCreatesNothing) {
  // In create-new mode the link counts as an existing entry, just as open with O_CREAT and O_EXCL
  // treats it, so the code is 8 and not the 5 of append mode.
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  ASSERT_EQ(0, symlink(dir.file("planted").c_str(), dir.file("f").c_str()));
  int r = -1;
  EXPECT_EQ(-1, SecureOpenForWriting(dir.file("f").c_str(), 0644, 2, &r));
  EXPECT_EQ(8, r);
  EXPECT_FALSE(exists(dir.file("planted")));
}

TEST(SymlinkAtOpen, LinkInAPathComponentIsNotALinkAtThePath) {
  // Only the last path component may not be a link. In "alias/f" the link is "alias" while "f" is
  // a regular file, so strict reading succeeds.
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  ASSERT_EQ(0, mkdir(dir.file("real").c_str(), 0755));
  writeOwned(dir.file("real/f"), kContent, 0644);
  ASSERT_EQ(0, symlink(dir.file("real").c_str(), dir.file("alias").c_str()));
  int r = -1;
  int fd = SecureOpenForReading(dir.file("alias/f").c_str(), &r);
  EXPECT_EQ(0, r);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST(SymlinkAtOpen, LenientAppendFollowsTheLink) {
  // The counterpart of the strict append case: following the dangling link creates "target", and
  // the call reports 0.
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("f").c_str()));
  int r = -1;
  int fd = OpenForWriting(dir.file("f").c_str(), 0644, 1, &r);
  EXPECT_EQ(0, r);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(exists(dir.file("target")));
}

// ---- Truncation and descriptor flags ------------------------------------------------

TEST(Truncation, RefusedOnReadOnlyOpenAndLeavesTheFile) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("f"), kContent, 0644);
  int r = -1;
  // POSIX leaves O_TRUNC with O_RDONLY undefined, and on some systems it does cut the file. The
  // combination has to be refused before the open, which is why the content is compared as well as
  // the code.
  EXPECT_EQ(-1, SecureOpen(dir.file("f").c_str(), O_RDONLY | O_TRUNC, 0, 0, &r));
  EXPECT_EQ(7, r);
  EXPECT_EQ(kContent, readFile(dir.file("f")));
}

TEST(Truncation, OnlyAFileThatPassedTheChecksIsCut) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("bad"), kContent, 0666);
  int r = -1;
  // The file is world-writable, so the call ends with 3. Passing O_TRUNC straight to the kernel
  // would have emptied it before the mode could be examined; intact content shows that cutting
  // comes after the checks.
  EXPECT_EQ(-1, SecureOpen(dir.file("bad").c_str(), O_WRONLY | O_TRUNC, 0, 0, &r));
  EXPECT_EQ(3, r);
  EXPECT_EQ(kContent, readFile(dir.file("bad")));

  for (int access : {O_WRONLY, O_RDWR}) {
    // Written again on each pass, because the previous pass left the file empty and an empty file
    // could not show that O_RDWR truncates too.
    writeOwned(dir.file("good"), kContent, 0644);
    int fd = SecureOpen(dir.file("good").c_str(), access | O_TRUNC, 0, 0, &r);
    EXPECT_EQ(0, r);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ("", readFile(dir.file("good")));
  }
}

// Callers receive a descriptor with O_NONBLOCK still on. The flag lets a read-only open of a fifo
// return at once instead of waiting for a writer, and it has no effect on reads from a regular
// file.
TEST(Descriptors, NonBlockingFlagStaysSet) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("f"), kContent, 0644);
  int r = -1;
  int fd = SecureOpenForReading(dir.file("f").c_str(), &r);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  close(fd);
}

TEST(Descriptors, RefusalsLeakNoDescriptor) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("world"), kContent, 0666);
  writeOwned(dir.file("nobody"), kContent, 0644, NOBODY, NOGROUP);
  ASSERT_EQ(0, mkdir(dir.file("dir").c_str(), 0755));
  // Taken after the setup, so that only the refused opens below lie between the two counts.
  const int before = countOpenDescriptors();
  int r = -1;
  // The names reach different refusals: 3 for world write, 2 for the owner, 9 for the directory
  // and 1 for the missing file. The first three exist and could be held open when the check fails,
  // which is where a forgotten close would show.
  for (const char* name : {"world", "nobody", "dir", "missing"}) {
    EXPECT_EQ(-1, SecureOpenForReading(dir.file(name).c_str(), &r));
    EXPECT_EQ(nullptr, SecureFOpenForReading(dir.file(name).c_str(), &r));
  }
  EXPECT_EQ(-1, SecureOpenForWriting(dir.file("nobody").c_str(), 0644, 1, &r));
  // With 0xF the owner is tolerated, so this refusal comes from combining O_TRUNC with read-only
  // access and covers a different exit from the calls above.
  EXPECT_EQ(-1, SecureOpen(dir.file("nobody").c_str(), O_RDONLY | O_TRUNC, 0, 0xF, &r));
  EXPECT_EQ(before, countOpenDescriptors());
}

// ---- An unprivileged caller ---------------------------------------------------------

TEST(Unprivileged, PermissionDeniedGives4) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("private"), kContent, 0600);
  const std::string path = dir.file("private");
  // The callback hands its result back as a string, so the code is compared as text. A code that
  // was never stored would appear as "-1".
  EXPECT_EQ("4", asNobody([&] {
              int r = -1;
              int fd = SecureOpenForReading(path.c_str(), &r);
              if (fd >= 0) close(fd);
              return std::to_string(r);
            }));
  // The lenient reader gives 4 as well: it relaxes the library's own checks, not the kernel's file
  // permissions.
  EXPECT_EQ("4", asNobody([&] {
              int r = -1;
              FILE* f = FOpenForReading(path.c_str(), &r);
              if (f) fclose(f);
              return std::to_string(r);
            }));
}

TEST(Unprivileged, CreatedFileOfANonSystemOwnerGives2AndRemains) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  // The unprivileged caller needs write permission on the directory to create an entry in it.
  ASSERT_EQ(0, chown(dir.path().c_str(), NOBODY, NOGROUP));
  const std::string path = dir.file("created");
  // The creation itself succeeds, but the new file belongs to its creator, nobody, and so fails
  // the strict owner check with 2. The file is not removed again, so a caller that gets 2 in mode
  // 2 can leave an empty file behind, and a second attempt would find the name taken.
  EXPECT_EQ("2", asNobody([&] {
              int r = -1;
              int fd = SecureOpenForWriting(path.c_str(), 0644, 2, &r);
              if (fd >= 0) close(fd);
              return std::to_string(r);
            }));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  EXPECT_EQ(NOBODY, st.st_uid);
  // The lenient writer accepts the caller's own file.
  EXPECT_EQ("0", asNobody([&] {
              int r = -1;
              int fd = OpenForWriting(path.c_str(), 0644, 1, &r);
              if (fd >= 0) close(fd);
              return std::to_string(r);
            }));
}

// ---- vorn::secure_ifstream ------------------------------------------------------------

TEST(SecureIfstream, ReadsAGoodFile) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("list"), "alpha\nbeta\n", 0644);
  vorn::secure_ifstream in(dir.file("list"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), lines);
  // Tells a normal end of file from a loop that stopped on some other stream failure.
  EXPECT_TRUE(in.eof());
}

// The constructor reports refusal by throwing, with the same codes as the strict functions: a link
// to a good file gives 5. The exception must carry the code through both code() and rc(), the path
// unchanged, and a message made of the path followed directly by codeText of the code.
TEST(SecureIfstream, RefusedOpenThrowsWithCodeAndPath) {
  REQUIRE_ROOT();
  vorn_test::TempDir dir;
  writeOwned(dir.file("world"), kContent, 0666);
  writeOwned(dir.file("target"), kContent, 0644);
  ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("link").c_str()));
  struct {
    const char* name;
    int code;
  } cases[] = {{"world", 3}, {"missing", 1}, {"link", 5}};
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    try {
      vorn::secure_ifstream in(path.c_str());
      // Reached only if the constructor did not throw; without it, a wrongly accepted file would
      // pass unnoticed.
      ADD_FAILURE() << path << " opened";
    } catch (const vorn::FileSecurityException& e) {
      EXPECT_EQ(c.code, e.code()) << path;
      EXPECT_EQ(c.code, e.rc()) << path;
      EXPECT_EQ(path, e.path());
      EXPECT_EQ(path + vorn::FileSecurityException::codeText(c.code), e.what());
    }
  }
}

}  // namespace
