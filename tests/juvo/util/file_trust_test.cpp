// File trust checks on real trees: root-owned and foreign files, group- and
// world-writable directories, symbolic links inside and outside safe
// directories, run as root and as an unprivileged user; the secure output
// stream and the secure copy.
#include "juvo/util/include/file_util.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using file_testing::NOBODY;
using file_testing::NOGROUP;

// The tree every check below runs on (all root-owned unless noted):
//   /tmp/t              0755
//   /tmp/t/bin          0755   hook 0755, hook775 0775, noexec 0644,
//                              userhook 0755 (nobody), subdir/,
//                              link -> /tmp/t/bin/hook, rellink -> hook,
//                              userlink -> hook (the link nobody's),
//                              linktouser -> userhook, towwhook -> ../ww/hook,
//                              dangling -> missing, loop -> loop
//   /tmp/t/user         0755 (nobody)   link -> /tmp/t/bin/hook
//   /tmp/t/ww           1777   hook 0755, link -> /tmp/t/bin/hook, sub/hook
//   /tmp/t/g            0775   hook 0755
//   /tmp/t/private      0700   hook 0755
class TrustTest : public file_testing::PrivateTmpTest {
 protected:
  void SetUp() override {
    file_testing::PrivateTmpTest::SetUp();
    // ASSERT failures and skips in the base SetUp only return from that function. Without this
    // check the tree would be built even though the private /tmp may not be in place.
    if (IsSkipped() || HasFatalFailure()) return;
    ::umask(022);
    using file_testing::mkdirOwned;
    using file_testing::symlinkOwned;
    using file_testing::writeOwned;
    mkdirOwned("/tmp/t", 0755);
    mkdirOwned("/tmp/t/bin", 0755);
    // The trusted target of most links below, so that a refusal through a link comes from the link
    // or its directory and not from this file.
    writeOwned("/tmp/t/bin/hook", "#!/bin/sh\n", 0755);
    writeOwned("/tmp/t/bin/hook775", "#!/bin/sh\n", 0775);
    writeOwned("/tmp/t/bin/noexec", "data\n", 0644);
    writeOwned("/tmp/t/bin/userhook", "#!/bin/sh\n", 0755, NOBODY, NOGROUP);
    mkdirOwned("/tmp/t/bin/subdir", 0755);
    symlinkOwned("/tmp/t/bin/hook", "/tmp/t/bin/link");
    symlinkOwned("hook", "/tmp/t/bin/rellink");
    // Here the link belongs to nobody and its target to root; linktouser below is the reverse.
    // Together they show that both owners are checked.
    symlinkOwned("hook", "/tmp/t/bin/userlink", NOBODY, NOGROUP);
    symlinkOwned("userhook", "/tmp/t/bin/linktouser");
    // The link sits in a safe directory while its target does not, so a check of the link's own
    // directory alone would let it through.
    symlinkOwned("/tmp/t/ww/hook", "/tmp/t/bin/towwhook");
    symlinkOwned("missing", "/tmp/t/bin/dangling");
    symlinkOwned("loop", "/tmp/t/bin/loop");
    // Owned by nobody but not world writable. This separates the ownership test on a link's
    // directory from the writability test that ww triggers.
    mkdirOwned("/tmp/t/user", 0755, NOBODY, NOGROUP);
    symlinkOwned("/tmp/t/bin/hook", "/tmp/t/user/link");
    // The sticky bit is set as on a usual /tmp. The cases below expect refusal all the same.
    mkdirOwned("/tmp/t/ww", 01777);
    writeOwned("/tmp/t/ww/hook", "#!/bin/sh\n", 0755);
    symlinkOwned("/tmp/t/bin/hook", "/tmp/t/ww/link");
    // The directory itself is 0755, so a refusal of the file in it can only come from ww further
    // up the path.
    mkdirOwned("/tmp/t/ww/sub", 0755);
    writeOwned("/tmp/t/ww/sub/hook", "#!/bin/sh\n", 0755);
    mkdirOwned("/tmp/t/g", 0775);
    writeOwned("/tmp/t/g/hook", "#!/bin/sh\n", 0755);
    // Mode 0700 matters to the unprivileged test: nobody cannot search this directory and so
    // cannot reach the hook in it.
    mkdirOwned("/tmp/t/private", 0700);
    writeOwned("/tmp/t/private/hook", "#!/bin/sh\n", 0755);
    logFileUtil();
  }

  // Runs fn and returns the log lines it added.
  template <typename Fn>
  std::vector<std::string> newLines(Fn fn) {
    // The log is cumulative, so the lines of fn are those past the old count. The min keeps the
    // start iterator within the vector should the log have become shorter.
    const size_t before = lines().size();
    fn();
    std::vector<std::string> all = lines();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  }
};

// One call of DoFileSecChk and its outcome. An empty expected value stands for a refusal, and
// lastLine then names the reason.
struct SecChkCase {
  const char* path;
  bool requireExecutable;
  bool requireRootOwned;
  bool followSymlink;
  const char* expected;  // the result
  const char* lastLine;  // the refusal (last DEBUG line), or null for a result
};

// The rows also pin down which flag brings which check. hook775 is refused with requireRootOwned
// and accepted without it, so group writability is tested only along with ownership. An unfollowed
// link has mode 0777 on Linux and fails that same test first; without requireRootOwned it gets as
// far as "Not a regular file".
const SecChkCase SEC_CHK_CASES[] = {
    // absolute paths only, before any system call
    {"", true, true, true, "", "DoFileSecChk : The path specified must be an absolute path"},
    {"tmp/t/bin/hook", false, false, false, "",
     "DoFileSecChk tmp/t/bin/hook: The path specified must be an absolute path"},
    {"/tmp/t/bin/missing", false, false, false, "",
     "DoFileSecChk: Cannot check /tmp/t/bin/missing: No such file or directory"},
    // plain files
    {"/tmp/t/bin/hook", true, true, true, "/tmp/t/bin/hook", nullptr},
    {"/tmp/t/bin/hook", false, false, false, "/tmp/t/bin/hook", nullptr},
    {"/tmp/t/bin/hook775", true, true, false, "",
     "DoFileSecChk /tmp/t/bin/hook775: Must not be writable by group or other users."},
    {"/tmp/t/bin/hook775", true, false, false, "/tmp/t/bin/hook775", nullptr},
    {"/tmp/t/bin/noexec", true, false, false, "", "DoFileSecChk /tmp/t/bin/noexec: Not a executable file."},
    {"/tmp/t/bin/noexec", false, true, false, "/tmp/t/bin/noexec", nullptr},
    {"/tmp/t/bin/userhook", true, true, true, "", "DoFileSecChk /tmp/t/bin/userhook: Owner must be root."},
    {"/tmp/t/bin/userhook", true, false, false, "/tmp/t/bin/userhook", nullptr},
    {"/tmp/t/bin/subdir", false, false, false, "", "DoFileSecChk /tmp/t/bin/subdir: Not a regular file."},
    // links that are not followed are never trusted
    {"/tmp/t/bin/link", true, true, false, "",
     "DoFileSecChk /tmp/t/bin/link: Must not be writable by group or other users."},
    {"/tmp/t/bin/link", false, false, false, "", "DoFileSecChk /tmp/t/bin/link: Not a regular file."},
    // followed links in a safe directory come back as the link itself
    {"/tmp/t/bin/link", true, true, true, "/tmp/t/bin/link", nullptr},
    {"/tmp/t/bin/rellink", true, true, true, "/tmp/t/bin/rellink", nullptr},
    {"/tmp/t/bin/userlink", true, true, true, "", "DoFileSecChk /tmp/t/bin/userlink: Owner must be root."},
    {"/tmp/t/bin/userlink", true, false, true, "/tmp/t/bin/userlink", nullptr},
    {"/tmp/t/bin/linktouser", true, true, true, "", "DoFileSecChk /tmp/t/bin/userhook: Owner must be root."},
    {"/tmp/t/bin/linktouser", true, false, true, "/tmp/t/bin/linktouser", nullptr},
    {"/tmp/t/bin/dangling", false, false, true, "",
     "DoFileSecChk: the file[/tmp/t/bin/dangling] is SymLink, but failed to get its real path."},
    {"/tmp/t/bin/loop", false, false, true, "",
     "DoFileSecChk: the file[/tmp/t/bin/loop] is SymLink, but failed to get its real path."},
    {"/tmp/t/bin/towwhook", true, true, true, "",
     "DoFileSecChk /tmp/t/ww/hook: The directory of the file must not be world writable."},
    // followed links in an unsafe directory come back as their target
    {"/tmp/t/user/link", true, true, true, "/tmp/t/bin/hook", nullptr},
    {"/tmp/t/ww/link", true, true, true, "/tmp/t/bin/hook", nullptr},
    // world-writable directories; group-writable ones do not count
    {"/tmp/t/ww/hook", true, true, true, "",
     "DoFileSecChk /tmp/t/ww/hook: The directory of the file must not be world writable."},
    {"/tmp/t/ww/sub/hook", false, false, false, "",
     "DoFileSecChk /tmp/t/ww/sub/hook: The directory of the file must not be world writable."},
    {"/tmp/t/g/hook", true, true, true, "/tmp/t/g/hook", nullptr},
};

TEST_F(TrustTest, DoFileSecChkCases) {
  for (const SecChkCase& c : SEC_CHK_CASES) {
    // Names the row in every failure message of this turn of the loop, since all rows share the
    // same check lines.
    SCOPED_TRACE(std::string(c.path) + " exec=" + std::to_string(c.requireExecutable) +
                 " root=" + std::to_string(c.requireRootOwned) + " follow=" + std::to_string(c.followSymlink));
    std::string result;
    std::vector<std::string> added =
        newLines([&] { result = DoFileSecChk(c.path, c.requireExecutable, c.requireRootOwned, c.followSymlink); });
    EXPECT_EQ(c.expected, result);
    // back() on an empty vector is undefined, so a row that logs nothing has to stop the test
    // here.
    ASSERT_FALSE(added.empty());
    if (c.lastLine != nullptr) {
      // The reason for a refusal has to be the last line added; lines logged on the way to it are
      // not compared.
      EXPECT_EQ(std::string("DEBUG util.file ") + c.lastLine, added.back());
    } else {
      // A trusted file ends with the walk over the directories above it.
      EXPECT_EQ(0u, added.back().find("DEBUG util.file The  path[/tmp/t/")) << added.back();
      // The walk goes from the top down, so the last line names the directory that holds the file,
      // such as /tmp/t/bin. The slash after /tmp/t in the prefix rules out a walk that ended at
      // /tmp or /tmp/t. The two spaces after "The" are part of the logged text.
      EXPECT_NE(std::string::npos, added.back().find("] is not world writable")) << added.back();
    }
  }
}

TEST_F(TrustTest, FollowedLinkLogsItsWay) {
  std::vector<std::string> added = newLines([] { EXPECT_EQ("/tmp/t/bin/hook", DoFileSecChk("/tmp/t/user/link", true, true, true)); });
  EXPECT_TRUE(log_testing::contains(
      added, "DEBUG util.file DoFileSecChk: the file[/tmp/t/user/link] is SymLink,  its real path:/tmp/t/bin/hook"));
  // The text after the colon is the result of the writability check on the link's directory. It is
  // the path itself here, so the check passed and it is the owner, nobody, that makes the function
  // return the target.
  EXPECT_TRUE(log_testing::contains(
      added, "DEBUG util.file DoFileSecChk: the parent dir[/tmp/t/user]  worldwritablecheck:/tmp/t/user"));
  EXPECT_TRUE(log_testing::contains(added,
                                    "DEBUG util.file DoFileSecChk: the symlink directory is not owned by safe system "
                                    "account, return the realpath"));

  added = newLines([] { EXPECT_EQ("/tmp/t/bin/hook", DoFileSecChk("/tmp/t/ww/link", true, true, true)); });
  // Nothing follows the colon this time: the check refused /tmp/t/ww, and the target is returned
  // for that reason instead of for the owner.
  EXPECT_TRUE(log_testing::contains(added, "DEBUG util.file DoFileSecChk: the parent dir[/tmp/t/ww]  worldwritablecheck:"));
  EXPECT_TRUE(log_testing::contains(added,
                                    "DEBUG util.file DoFileSecChk: the symlink directory is under world writable "
                                    "directory or world write check fails, return the realpath"));
}

TEST_F(TrustTest, WorldWritableTmpWithStickyBit) {
  // Up to here /tmp was not world writable, which is why the paths below it could be trusted at
  // all.
  ASSERT_EQ(0, ::chmod("/tmp", 01777));  // the private tmpfs, as the machine's /tmp is
  file_testing::writeOwned("/tmp/hook", "#!/bin/sh\n", 0755);
  std::vector<std::string> added = newLines([] { EXPECT_EQ("", DoFileSecChk("/tmp/hook", true, true, true)); });
  // Guards the index size() - 2 below, which would wrap round with fewer than two lines.
  ASSERT_LE(2u, added.size());
  // The line before the refusal names the directory at fault, which the refusal itself does not.
  EXPECT_EQ("DEBUG util.file The check path[/tmp] is world writable", added[added.size() - 2]);
  EXPECT_EQ("DEBUG util.file DoFileSecChk /tmp/hook: The directory of the file must not be world writable.",
            added.back());
  // The same call is accepted in the table above. Only the mode of /tmp has changed, so one
  // world-writable directory high up the path is enough for a refusal.
  EXPECT_EQ("", DoFileSecChk("/tmp/t/bin/hook", true, true, true));

  // A root-owned link under /tmp to a trusted target outside gives the target.
  std::string err;
  // With /tmp open to all, a trusted target has to lie elsewhere, so a second file system is
  // mounted on /mnt.
  ASSERT_TRUE(vorn_test::mountTmpfs("/mnt", &err)) << err;
  file_testing::mkdirOwned("/mnt/bin", 0755);
  file_testing::writeOwned("/mnt/bin/hook", "#!/bin/sh\n", 0755);
  file_testing::symlinkOwned("/mnt/bin/hook", "/tmp/link");
  // The link's directory is world writable, so the caller gets the resolved path and does not
  // depend on a link that sits there.
  EXPECT_EQ("/mnt/bin/hook", DoFileSecChk("/tmp/link", true, true, true));
  // The same link in a safe directory comes back as itself.
  file_testing::symlinkOwned("/mnt/bin/hook", "/mnt/link");
  EXPECT_EQ("/mnt/link", DoFileSecChk("/mnt/link", true, true, true));
}

TEST_F(TrustTest, AsAnUnprivilegedUser) {
  // Six results are joined with bars, so an empty field between two bars is a refusal. The third
  // and fifth fail because nobody cannot enter the 0700 directory. The fourth fails because the
  // owner has to be root, even when the caller owns the file.
  std::string result = file_testing::asNobody([] {
    return DoFileSecChk("/tmp/t/bin/hook", true, true, true) + "|" + DoFileSecChk("/tmp/t/user/link", true, true, true) +
           "|" + DoFileSecChk("/tmp/t/private/hook", false, false, false) + "|" +
           DoFileSecChk("/tmp/t/bin/userhook", true, true, false) + "|" +
           DoWorldWritableCheck("/tmp/t/private/hook") + "|" + DoWorldWritableCheck("/tmp/t/bin/link");
  });
  EXPECT_EQ("/tmp/t/bin/hook|/tmp/t/bin/hook||||/tmp/t/bin/hook", result);
}

// ---- DoWorldWritableCheck ----------------------------------------------------------

TEST_F(TrustTest, WorldWritableCheckExaminesTheDirectoriesOnThePath) {
  std::vector<std::string> added = newLines([] { EXPECT_EQ("/tmp/t/bin/hook", DoWorldWritableCheck("/tmp/t/bin/hook")); });
  // The whole list is compared: the walk runs from the top down, leaves out "/" and does not
  // report the file itself.
  EXPECT_EQ((std::vector<std::string>{"DEBUG util.file The  path[/tmp] is not world writable",
                                      "DEBUG util.file The  path[/tmp/t] is not world writable",
                                      "DEBUG util.file The  path[/tmp/t/bin] is not world writable"}),
            added);

  added = newLines([] { EXPECT_EQ("/tmp/t/bin", DoWorldWritableCheck("/tmp/t/bin")); });
  // A path that is itself a directory is examined too, and once more with "/." at the end, which a
  // regular file does not get.
  EXPECT_EQ((std::vector<std::string>{"DEBUG util.file The  path[/tmp] is not world writable",
                                      "DEBUG util.file The  path[/tmp/t] is not world writable",
                                      "DEBUG util.file The  path[/tmp/t/bin] is not world writable",
                                      "DEBUG util.file The  path[/tmp/t/bin/.] is not world writable"}),
            added);

  added = newLines([] { EXPECT_EQ("/", DoWorldWritableCheck("/")); });
  // The root has no component to step through, so the "/." line for a directory is all that is
  // left.
  EXPECT_EQ((std::vector<std::string>{"DEBUG util.file The  path[/.] is not world writable"}), added);
}

TEST_F(TrustTest, WorldWritableCheckResolvesLinksAndRefuses) {
  // The result is the resolved path and not the one passed in, so callers should go on with what
  // is returned.
  EXPECT_EQ("/tmp/t/bin/hook", DoWorldWritableCheck("/tmp/t/bin/link"));
  EXPECT_EQ("/tmp/t/bin/hook", DoWorldWritableCheck("/tmp/t/ww/link"));  // judged by the target
  // The directory g is 0775: write access for the group does not count as world writable.
  EXPECT_EQ("/tmp/t/g/hook", DoWorldWritableCheck("/tmp/t/g/hook"));

  std::vector<std::string> added = newLines([] { EXPECT_EQ("", DoWorldWritableCheck("/tmp/t/ww/sub/hook")); });
  // This being the last line shows that the walk stops at the first bad directory; /tmp/t/ww/sub
  // is not reported after it.
  EXPECT_EQ("DEBUG util.file The check path[/tmp/t/ww] is world writable", added.back());
  added = newLines([] { EXPECT_EQ("", DoWorldWritableCheck("/tmp/t/ww")); });  // the directory itself
  EXPECT_EQ("DEBUG util.file The check path[/tmp/t/ww] is world writable", added.back());
  added = newLines([] { EXPECT_EQ("", DoWorldWritableCheck("/tmp/t/bin/loop")); });
  // A link to itself cannot be resolved, so the check fails with a message of its own before any
  // directory is walked.
  EXPECT_EQ("DEBUG util.file DoWorldWritableCheck: Error, Can't get the real path for /tmp/t/bin/loop", added.back());
  EXPECT_EQ("", DoWorldWritableCheck("/tmp/t/bin/missing"));
  EXPECT_EQ("", DoWorldWritableCheck("tmp/t/bin/hook"));
  EXPECT_EQ("", DoWorldWritableCheck(""));
}

TEST_F(TrustTest, FileDirectlyBelowTheRootExaminesNothing) {
  file_testing::mkdirOwned("/tmp/root", 0755);
  file_testing::writeOwned("/tmp/root/prog", "x", 0755);
  // Inside the chroot the path is "/prog", with no directory between the root and the file, so the
  // walk has nothing to refuse.
  EXPECT_EQ("/prog", file_testing::inChroot("/tmp/root", [] { return DoWorldWritableCheck("/prog"); }));
  EXPECT_EQ("/prog", file_testing::inChroot("/tmp/root", [] { return DoFileSecChk("/prog", true, true, false); }));
  // A link directly below the root: its directory is "/", root-owned.
  file_testing::symlinkOwned("/prog", "/tmp/root/link");
  // The link's directory comes out as "/", which is root-owned and not world writable here, so the
  // link itself is returned, as for links in other safe directories.
  EXPECT_EQ("/link", file_testing::inChroot("/tmp/root", [] { return DoFileSecChk("/link", true, true, true); }));
  // The root itself is examined only as "/.".
  ASSERT_EQ(0, ::chmod("/tmp/root", 0777));
  EXPECT_EQ("/prog|", file_testing::inChroot("/tmp/root", [] {
              return DoWorldWritableCheck("/prog") + "|" + DoWorldWritableCheck("/");
            }));
}

// ---- fileSecurityMessage -------------------------------------------------------------

TEST(FileSecurityMessage, PhraseOfEveryCode) {
  // The index is the code. Codes 0, 7, 11 and 12 have no phrase of their own and share the general
  // one.
  const char* const phrases[] = {
      " has other security issues.",                      // 0
      " does not exist.",                                 // 1
      " is not root owned.",                              // 2
      " is world writable.",                              // 3
      " cannot be accessed (insufficient permission).",   // 4
      " is a symlink.",                                   // 5
      " has more than one hardlink.",                     // 6
      " has other security issues.",                      // 7
      " already exists.",                                 // 8
      " is not a regular file.",                          // 9
      " access is blocked.",                              // 10
      " has other security issues.",                      // 11
      " has other security issues.",                      // 12
  };
  // The bound has to match the 13 entries of the table; raising it without adding a phrase would
  // read past the end.
  for (int code = 0; code <= 12; ++code)
    EXPECT_EQ(std::string("/etc/x") + phrases[code], vorn::fileSecurityMessage("/etc/x", code)) << code;
  // Codes below the range get the general phrase as well, and a null path gives an empty message
  // whatever the code.
  EXPECT_EQ("/etc/x has other security issues.", vorn::fileSecurityMessage("/etc/x", -1));
  EXPECT_EQ("", vorn::fileSecurityMessage(nullptr, 6));
}

// ---- secure_ofstream ----------------------------------------------------------------

class SecureStreams : public file_testing::PrivateTmpTest {
 protected:
  // The umask set here is part of the expected modes in the tests below: 0666 becomes 0644, while
  // 0640 and 0600 lose nothing.
  void SetUp() override {
    file_testing::PrivateTmpTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ::umask(022);
  }
};

TEST_F(SecureStreams, CreatesTheFileWithTheModeLessTheUmask) {
  {
    // The inner scope matters: the destructor writes out and closes the stream before the file is
    // read back below.
    vorn::secure_ofstream out("/tmp/new", 0666);
    out << "line one\n" << 42 << "\n";
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ("line one\n42\n", vorn_test::readFile("/tmp/new"));
  EXPECT_EQ(0644u, vorn::getFileMode("/tmp/new"));
}

TEST_F(SecureStreams, ExistingTargetIsCreatedAnew) {
  vorn_test::writeFile("/tmp/old", "old content", 0600);
  // The second name keeps the old inode reachable. Had the stream truncated the file in place,
  // /tmp/other would have lost its content too.
  ASSERT_EQ(0, ::link("/tmp/old", "/tmp/other"));  // a second name of the old file
  {
    // The old file had mode 0600, so finding 0640 afterwards shows that the mode comes from the
    // argument and is not taken over from the old file.
    vorn::secure_ofstream out("/tmp/old", 0640);
    out << "new";
    EXPECT_TRUE(out.close());
    // The first close reports success and a second one failure, so its result cannot be asked for
    // twice. Writing after the close sets the bad bit instead of throwing.
    EXPECT_FALSE(out.close());
    out << "more";
    EXPECT_TRUE(out.bad());
  }
  EXPECT_EQ("new", vorn_test::readFile("/tmp/old"));
  EXPECT_EQ("old content", vorn_test::readFile("/tmp/other"));
  EXPECT_EQ(0640u, vorn::getFileMode("/tmp/old"));
}

TEST_F(SecureStreams, RefusedOpenThrowsWithTheCode) {
  try {
    // The constructor itself throws, so there is no stream object to test afterwards. The missing
    // directory is reported with the path of the file.
    vorn::secure_ofstream out("/tmp/nodir/f", 0600);
    FAIL() << "no exception";
  } catch (const vorn::FileSecurityException& e) {
    EXPECT_STREQ("/tmp/nodir/f does not exist.", e.what());
    // rc() and code() give the same number, the one that fileSecurityMessage turns into "does not
    // exist".
    EXPECT_EQ(1, e.rc());
    EXPECT_EQ(1, e.code());
    EXPECT_EQ("/tmp/nodir/f", e.path());
    EXPECT_STREQ("FileSecurityException", e.className());
  }
}

TEST_F(SecureStreams, OrdinaryUserIsRefusedAsNotRootOwned) {
  // The directory belongs to nobody, so ordinary permissions would let this user create the file.
  // The refusal with code 2 is therefore the stream's own rule.
  file_testing::mkdirOwned("/tmp/u", 0755, NOBODY, NOGROUP);
  std::string result = file_testing::asNobody([] {
    try {
      vorn::secure_ofstream out("/tmp/u/f", 0600);
      // Returned as text so that an unexpected success shows up in the comparison outside the
      // lambda.
      return std::string("opened");
    } catch (const vorn::FileSecurityException& e) {
      return std::string(e.what()) + " " + std::to_string(e.rc());
    }
  });
  EXPECT_EQ("/tmp/u/f is not root owned. 2", result);
}

TEST_F(SecureStreams, CloseReportsAFullFileSystem) {
  ASSERT_EQ(0, ::mkdir("/tmp/small", 0755));
  std::string err;
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/small", "size=8k", &err)) << err;
  vorn::secure_ofstream out("/tmp/small/f", 0600);
  // 64 KiB cannot fit into 8 KiB. Output is buffered, so the failure may not show until the flush,
  // and the result of close() is what a caller has to check.
  out << std::string(64 * 1024, 'x');
  EXPECT_FALSE(out.close());
}

// ---- secureCopyFile ----------------------------------------------------------------

TEST_F(SecureStreams, CopyTakesContentAndMode) {
  // The distinct ending after 20000 equal bytes shows that the copy reaches the end of the file
  // and keeps the order.
  file_testing::writeOwned("/tmp/src", std::string(20000, 'k') + "end", 0640);
  vorn_test::writeFile("/tmp/victim", "keep", 0600);
  // The target name is a link to another file. The copy has to replace the link, or the content
  // would land in /tmp/victim.
  file_testing::symlinkOwned("/tmp/victim", "/tmp/dst");
  EXPECT_TRUE(vorn::secureCopyFile("/tmp/src", "/tmp/dst"));
  EXPECT_EQ(std::string(20000, 'k') + "end", vorn_test::readFile("/tmp/dst"));
  EXPECT_EQ(0640u, vorn::getFileMode("/tmp/dst"));
  EXPECT_EQ("keep", vorn_test::readFile("/tmp/victim"));  // the link went, not written through

  file_testing::writeOwned("/tmp/empty", "", 0600);
  // An empty source counts as a successful copy, although there is nothing to write.
  EXPECT_TRUE(vorn::secureCopyFile("/tmp/empty", "/tmp/empty.copy"));
  EXPECT_EQ("", vorn_test::readFile("/tmp/empty.copy"));
}

// A source that has to be refused and the code expected for it, numbered as in
// fileSecurityMessage.
struct RefusedSource {
  const char* name;
  int code;
};

TEST_F(SecureStreams, CopyRefusesUntrustedSources) {
  file_testing::writeOwned("/tmp/real", "x", 0644);
  file_testing::symlinkOwned("/tmp/real", "/tmp/link");
  file_testing::writeOwned("/tmp/users", "x", 0644, NOBODY, NOGROUP);
  file_testing::writeOwned("/tmp/everyones", "x", 0666);
  // The extra name gives the file a link count of 2, which is the reason for code 6. The file is
  // otherwise root-owned and 0644.
  ASSERT_EQ(0, ::link("/tmp/real", "/tmp/hardlink"));
  const RefusedSource cases[] = {{"/tmp/link", 5}, {"/tmp/users", 2}, {"/tmp/everyones", 3}, {"/tmp/hardlink", 6}};
  for (const RefusedSource& c : cases) {
    try {
      vorn::secureCopyFile(c.name, "/tmp/target");
      // ADD_FAILURE records the missing exception and lets the loop go on, so one wrong case does
      // not hide the others.
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const vorn::FileSecurityException& e) {
      EXPECT_EQ(c.code, e.rc()) << c.name;
      EXPECT_EQ(vorn::fileSecurityMessage(c.name, c.code), e.what());
    }
    struct stat st;
    // lstat rather than stat, so that even a dangling link left at the target name would be
    // noticed. The sources are refused before the target is created.
    EXPECT_NE(0, ::lstat("/tmp/target", &st)) << c.name;  // nothing written
  }
}

TEST_F(SecureStreams, CopyWithAnUnopenableTargetWritesNothing) {
  file_testing::writeOwned("/tmp/src", "x", 0644);
  EXPECT_THROW(vorn::secureCopyFile("/tmp/src", "/tmp/nodir/dst"), vorn::FileSecurityException);
  // A missing source raises a different type from an untrusted one, so a caller that handles only
  // FileSecurityException does not catch it.
  EXPECT_THROW(vorn::secureCopyFile("/tmp/missing", "/tmp/dst"), vorn::IOException);  // from the preparation

  file_testing::mkdirOwned("/tmp/u", 0755, NOBODY, NOGROUP);
  // nobody can read the source and write to the directory, yet the target is refused with code 2,
  // the same rule as for secure_ofstream.
  EXPECT_EQ("2", file_testing::asNobody([] {
              try {
                vorn::secureCopyFile("/tmp/src", "/tmp/u/dst");
                return std::string("copied");
              } catch (const vorn::FileSecurityException& e) {
                return std::to_string(e.rc());
              }
            }));
}

TEST_F(SecureStreams, CopyReportsWriteFailures) {
  ASSERT_EQ(0, ::mkdir("/tmp/small", 0755));
  std::string err;
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/small", "size=8k", &err)) << err;
  // The source lies on the larger /tmp, outside the small mount, so that only writing the target
  // can run out of space.
  file_testing::writeOwned("/tmp/big", std::string(64 * 1024, 'b'), 0644);
  // Running out of space is reported by the return value, whereas refused paths throw. Callers
  // have to handle both.
  EXPECT_FALSE(vorn::secureCopyFile("/tmp/big", "/tmp/small/big"));
}

}  // namespace
