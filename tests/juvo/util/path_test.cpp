// Paths as values (parsing, printing, joining) and the whole-path operations
// and directory iteration on real trees.
#include "juvo/util/include/path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "support/testenv.h"

namespace {

using vorn::Path;

// The text is copied into a string at once, because strerror may reuse its buffer on a later call.
std::string errText(int err) { return std::strerror(err); }

using vorn_test::throwsWith;

// Looks at the entry itself and does not follow a link, so a dangling symlink counts as present.
// Whatever makes lstat fail reads as absent.
bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives the permission bits together with setuid, setgid and sticky, again without following a
// link. On failure it gives -1, which no value masked with 07777 can equal, so a comparison with a
// real mode fails.
mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// An ASSERT here leaves only this helper, not the test that calls it. The chmod is needed because
// mkdir takes the umask's bits out of the mode it is given.
void makeDir(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(0, ::mkdir(path.c_str(), mode)) << path << ": " << errText(errno);
  ASSERT_EQ(0, ::chmod(path.c_str(), mode));
}

// Sets the umask for a scope.
class UmaskScope {
 public:
  // umask sets the new mask and returns the old one in the same call. The mask belongs to the
  // whole process, so the destructor must put it back for the tests that follow.
  explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
  ~UmaskScope() { ::umask(m_old); }

 private:
  mode_t m_old;
};

// Returns to the working directory of construction at the end of a scope.
class CwdScope {
 public:
  // Holds the directory by descriptor, not by name, so the way back needs no path text. That
  // matters when a test stands in a directory whose path is too long for chdir.
  CwdScope() : m_fd(::open(".", O_RDONLY | O_DIRECTORY)) {}
  ~CwdScope() {
    if (m_fd >= 0) {
      int rc = ::fchdir(m_fd);
      (void)rc;
      ::close(m_fd);
    }
  }

 private:
  int m_fd;
};

// With a null buffer and size 0, getcwd allocates as much as the path needs, and the caller must
// free it. On failure the result is an empty string, and free accepts the null pointer.
std::string currentDir() {
  char* cwd = ::getcwd(nullptr, 0);
  std::string s = cwd ? cwd : "";
  std::free(cwd);
  return s;
}

// ---- Parsing and printing ------------------------------------------------------

struct ParseCase {
  // The text given to the constructor. In the table "\\" is one backslash.
  const char* text;
  // The names before the last separator. Empty names from doubled separators are dropped.
  std::vector<std::string> components;
  // What follows the last separator, so it is empty when the text ends in one.
  const char* leaf;
  bool absolute;
  // The normal form: forward slashes, no doubled ones and none at the end, except for the root
  // itself.
  const char* printed;
};

// "name" and "name/" print alike but are held differently: the first has name as its leaf, the
// second has it as a component with an empty leaf. In "//a///b//" the runs collapse to the
// components a and b, the leaf stays empty, and the leading slash makes it absolute, which prints
// as "/a/b".
const ParseCase kParseCases[] = {
    {"", {}, "", false, ""},
    {"/", {}, "", true, "/"},
    {"name", {}, "name", false, "name"},
    {"name/", {"name"}, "", false, "name"},
    {"/a/b/c", {"a", "b"}, "c", true, "/a/b/c"},
    {"a//b\\c", {"a", "b"}, "c", false, "a/b/c"},
    {"a/b/c", {"a", "b"}, "c", false, "a/b/c"},
    {"//a///b//", {"a", "b"}, "", true, "/a/b"},
    {"\\a", {}, "a", false, "a"},      // a leading backslash does not make it absolute
    {"a\\", {"a"}, "", false, "a"},    // a trailing backslash is a separator
    {"/x\\y/z", {"x", "y"}, "z", true, "/x/y/z"},
    {"///", {}, "", true, "/"},
};

class PathParse : public ::testing::TestWithParam<ParseCase> {};

// Runs once for each row of the table and checks the parts, both ways of printing and both
// constructors against it.
TEST_P(PathParse, SplitsAndPrintsBack) {
  const ParseCase& c = GetParam();
  Path p(c.text);
  // A vector and a list have no common equality, so the row's components are turned into a list
  // first.
  EXPECT_EQ(std::list<std::string>(c.components.begin(), c.components.end()), p.components());
  EXPECT_EQ(c.leaf, p.leaf());
  EXPECT_EQ(c.absolute, p.absolute());
  EXPECT_EQ(c.printed, p.toString('/', true));
  // Without arguments the result must match a slash separator with blanks kept. No row holds a
  // blank; their treatment is tested separately below.
  EXPECT_EQ(c.printed, p.toString());
  EXPECT_EQ(Path(std::string(c.text)).toString(), p.toString());
}

INSTANTIATE_TEST_SUITE_P(Texts, PathParse, ::testing::ValuesIn(kParseCases));

// The root has neither components nor a leaf, just like an empty path. Only its being absolute
// keeps it from counting as empty.
TEST(PathValue, EmptyAndRoot) {
  EXPECT_TRUE(Path("").empty());
  EXPECT_TRUE(Path().empty());
  EXPECT_FALSE(Path("/").empty());
  EXPECT_EQ("", Path().toString());
  // The root sign stays a forward slash even when another separator is asked for.
  EXPECT_EQ("/", Path("/").toString('\\', true));
}

// The second argument decides about blanks: true keeps them, false writes an underscore for each,
// in components and leaf alike.
TEST(PathValue, BlanksAreReplacedOnlyWhenAsked) {
  Path p("/my dir/a file");
  EXPECT_EQ("/my dir/a file", p.toString('/', true));
  EXPECT_EQ("/my_dir/a_file", p.toString('/', false));
}

// Only the separators between names become backslashes. A trailing separator is dropped here too,
// so "a/b/" gives a\b.
TEST(PathValue, WindowsTextUsesBackslashesAfterTheRoot) {
  EXPECT_EQ("/a\\b\\c", Path("/a/b/c").toWindowsString());
  EXPECT_EQ("a\\b", Path("a/b/").toWindowsString());
}

// The order must come from the printed form, not from the text as given. A backslash (92) sorts
// after a slash (47), so comparing the raw texts would put "a/c" before "a\b" and turn the first
// two results round.
TEST(PathValue, OrderAndStreamUseTheSlashText) {
  EXPECT_TRUE(Path("a\\b") < Path("a/c"));
  EXPECT_FALSE(Path("a/c") < Path("a\\b"));
  // Both sides print as a/b, so neither is less than the other and they count as equivalent, for
  // example as keys of a set.
  EXPECT_FALSE(Path("a\\b") < Path("a/b"));
  std::ostringstream out;
  out << Path("x\\y z");
  EXPECT_EQ("x/y z", out.str());
}

TEST(PathAppend, AbsoluteOtherIsRefused) {
  Path p("a");
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { p.append(Path("/b")); },
                                                  "Attempt to append root path", 0));
  // The constructor from two paths must refuse an absolute second part just as append does, even
  // when that part is the bare root.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { Path q(Path("a"), Path("/")); },
                                                  "Attempt to append root path", 0));
}

TEST(PathAppend, RefusalCarriesTheClassName) {
  try {
    Path("a").append(Path("/b"));
    // Without this line the test would pass if append simply returned.
    ADD_FAILURE() << "nothing thrown";
  } catch (const VORNException& e) {
    // The exception is caught through a reference to VORNException, yet the name must still be
    // that of the class that was thrown.
    EXPECT_STREQ("BadDataException", e.className());
  }
}

// "/a/b" starts with the component a and the leaf b. Appending c first moves b to the end of the
// components, then c becomes the leaf.
TEST(PathAppend, LeafBecomesLastComponent) {
  Path p("/a/b");
  p.append(Path("c"));
  EXPECT_EQ((std::list<std::string>{"a", "b"}), p.components());
  EXPECT_EQ("c", p.leaf());
  EXPECT_EQ("/a/b/c", p.toString());
}

// "/a/" has an empty leaf, so there is nothing to move. Pushing the empty leaf as a component
// would leave a nameless entry between a and c.
TEST(PathAppend, AfterTrailingSeparatorOnlySetsLeaf) {
  Path p("/a/");
  p.append(Path("c"));
  EXPECT_EQ((std::list<std::string>{"a"}), p.components());
  EXPECT_EQ("c", p.leaf());
}

// The leaf dir and the component x both go into the list, which makes base, dir, x with the leaf
// y.
TEST(PathAppend, TwoPathConstructorJoins) {
  Path p(Path("base/dir"), Path("x/y"));
  EXPECT_EQ("base/dir/x/y", p.toString());
  EXPECT_EQ("y", p.leaf());
}

// fromComponent takes its text as one name and does not split it. Parsed in the usual way, the
// same text would give the component ".." and the leaf x, a path that leads to the parent
// directory.
TEST(PathAppend, ComponentKeepsSeparatorsAsCharacters) {
  Path name = Path::fromComponent("..\\x");
  EXPECT_TRUE(name.components().empty());
  EXPECT_EQ("..\\x", name.leaf());
  // Joining must not parse the name again: t moves into the components and the leaf arrives with
  // its backslash intact.
  Path p(Path("/t"), name);
  EXPECT_EQ((std::list<std::string>{"t"}), p.components());
  EXPECT_EQ("/t/..\\x", p.toString());
}

// ---- exists and stat -----------------------------------------------------------

TEST(PathStat, ExistsFollowsLinksAndIsFalseForEmpty) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("f"), "x");
  ASSERT_EQ(0, ::symlink(dir.file("f").c_str(), dir.file("good").c_str()));
  // symlink does not check its target, so a link to a name that was never made can be created.
  ASSERT_EQ(0, ::symlink(dir.file("none").c_str(), dir.file("dangling").c_str()));
  EXPECT_FALSE(Path("").exists());
  EXPECT_TRUE(Path(dir.path()).exists());
  EXPECT_TRUE(Path(dir.file("f")).exists());
  EXPECT_TRUE(Path(dir.file("good")).exists());
  // The link itself is there, but exists asks about what it points to.
  EXPECT_FALSE(Path(dir.file("dangling")).exists());
  EXPECT_FALSE(Path(dir.file("none")).exists());
}

// stat answers true for a directory and false for a regular file. A missing path is no answer but
// an exception, and an empty path throws a different class than a missing one.
TEST(PathStat, TellsDirectoriesAndThrowsForMissing) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("f"), "x");
  EXPECT_TRUE(Path(dir.path()).stat());
  EXPECT_FALSE(Path(dir.file("f")).stat());
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { Path().stat(); }, "Empty path", 0));
  const std::string missing = dir.file("missing");
  EXPECT_TRUE(throwsWith<vorn::NotFoundException>([&] { Path(missing).stat(); },
                                                   "Cannot stat " + missing + ": " + errText(ENOENT), -1));
}

// The file name holds printf conversions. Used as a format string, the message would read
// arguments that were never passed, and %n would even write through one; the name must come out
// character for character.
TEST(PathStat, PercentInPathIsPrintedAsIs) {
  vorn_test::TempDir dir;
  const std::string missing = dir.file("100%s%d%n");
  EXPECT_TRUE(throwsWith<vorn::NotFoundException>([&] { Path(missing).stat(); },
                                                   "Cannot stat " + missing + ": " + errText(ENOENT), -1));
}

// ---- chdir, chmod, chown, rename ------------------------------------------------

TEST(PathChdir, ChangesDirectory) {
  vorn_test::TempDir dir;
  // Declared after dir and therefore destroyed before it, so the process has left the temporary
  // directory by the time dir is destroyed. The order matters in each chdir test.
  CwdScope keep;
  Path(dir.path()).chdir();
  // getcwd gives a path with its symlinks resolved, so this comparison relies on dir.path()
  // holding none.
  EXPECT_EQ(dir.path(), currentDir());
}

TEST(PathChdir, FailureNamesPathAndErrno) {
  vorn_test::TempDir dir;
  CwdScope keep;
  const std::string missing = dir.file("missing");
  // The number expected with the exception differs between operations: here it is the errno
  // itself, for chmod and chown it is 0, for stat and rename -1.
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(missing).chdir(); },
                                             "can't change current dir to " + missing + ": " + errText(ENOENT),
                                             ENOENT));
}

TEST(PathChdir, PathsOf4096CharactersAndMoreAreEnteredStepByStep) {
  vorn_test::TempDir dir;
  // Stays below the usual limit of 255 characters for one name, so only the length of the whole
  // path is put to the test.
  const std::string name(250, 'd');
  std::string full = dir.path();
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Each pass adds 251 characters, the name and its slash. From a base of 20 characters, 16 passes
  // give 4036 and the 17th ends the loop at 4287.
  while (full.size() < 4200) {
    // The tree is built relative to a descriptor, because its full path soon becomes too long to
    // pass to mkdir.
    ASSERT_EQ(0, ::mkdirat(fd, name.c_str(), 0755));
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    // The parent's descriptor is closed before this check, so a failed open leaves none behind.
    ASSERT_GE(next, 0);
    fd = next;
    full += "/" + name;
  }
  ::close(fd);
  ASSERT_GE(full.size(), 4096u);
  CwdScope keep;
  // Makes sure that a plain chdir really fails on this path. If it succeeded, the next line would
  // prove nothing about walking in steps.
  ASSERT_NE(0, ::chdir(full.c_str()));  // too long for the system in one call
  Path(full).chdir();
  EXPECT_EQ(full, currentDir());
}

// The message prints the mode in hexadecimal: 0755 is 7*64 + 5*8 + 5 = 493, which is 1ed.
TEST(PathChmod, SetsModeAndReportsInHex) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("f"), "x", 0600);
  Path(dir.file("f")).chmod(0640);
  EXPECT_EQ(0640u, modeOf(dir.file("f")));
  const std::string missing = dir.file("missing");
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(missing).chmod(0755); },
                                             "can't change permissions of " + missing + " to 1ed: " +
                                                 errText(ENOENT),
                                             0));
}

// The message shows user and group as numbers in the form uid/gid. This half needs no privileges,
// so it runs before the skip.
TEST(PathChown, ReportsOwnerPair) {
  vorn_test::TempDir dir;
  const std::string missing = dir.file("missing");
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(missing).chown(12, 34); },
                                             "can't change owner of " + missing + " to 12/34: " + errText(ENOENT),
                                             0));
  // GTEST_SKIP returns from the test, so the part that really changes an owner runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "changing an owner needs root";
  vorn_test::writeFile(dir.file("f"), "x");
  Path(dir.file("f")).chown(65534, 65534);
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("f").c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
}

TEST(PathRename, RenamesAndReports) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a"), "content");
  Path(dir.file("a")).rename(Path(dir.file("b")));
  EXPECT_FALSE(present(dir.file("a")));
  EXPECT_EQ("content", vorn_test::readFile(dir.file("b")));
  // An empty path is refused on either side, as source and as target, before b can be touched: b
  // is the other path in both calls.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { Path().rename(Path(dir.file("b"))); }, "Empty path", 0));
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { Path(dir.file("b")).rename(Path()); }, "Empty path", 0));
  const std::string from = dir.file("missing"), to = dir.file("c");
  // Both names appear in the message, since ENOENT alone does not tell which of the two was at
  // fault.
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(from).rename(Path(to)); },
                                             "Cannot rename " + from + " to " + to + ": " + errText(ENOENT), -1));
}

// ---- createDirectories ------------------------------------------------------------

TEST(PathCreateDirectories, CreatesMissingChainWithModeWhateverTheUmask) {
  vorn_test::TempDir dir;
  // Under this mask a plain mkdir with 0755 would leave 0700. Finding 0755 below shows that the
  // mode does not depend on the mask.
  UmaskScope mask(077);
  const std::string deepest = dir.file("a/b/c");
  Path(deepest).createDirectories(0755);
  // The directories made on the way get the mode as well, not just the last one.
  for (const char* sub : {"a", "a/b", "a/b/c"}) {
    EXPECT_TRUE(Path(dir.file(sub)).stat()) << sub;
    EXPECT_EQ(0755u, modeOf(dir.file(sub))) << sub;
  }
  // Parents that exist are passed over, but the last directory must be new. The second call
  // therefore gets as far as the deepest name and fails there with EEXIST.
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(deepest).createDirectories(0755); },
                                             "Cannot create directory " + deepest + ": " + errText(EEXIST), -1));
}

// The trailing separator leaves an empty leaf, so y is the last directory and no nameless one may
// be tried after it. The umask would cut 01777 down to 01755, and the sticky bit must arrive too.
TEST(PathCreateDirectories, TrailingSeparatorAndStickyMode) {
  vorn_test::TempDir dir;
  UmaskScope mask(022);
  Path(dir.file("x/y/")).createDirectories(01777);
  EXPECT_EQ(01777u, modeOf(dir.file("x")));
  EXPECT_EQ(01777u, modeOf(dir.file("x/y")));
}

TEST(PathCreateDirectories, EmptyPathIsRefused) {
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { Path().createDirectories(0755); }, "Empty path", 0));
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { Path().createDirectoriesOwned(0, 0, 0755); },
                                                  "Empty path", 0));
}

// The EEXIST must end the call before a mode is set. Otherwise asking for 0777 would open up a
// directory that someone had closed with 0700.
TEST(PathCreateDirectories, ExistingDirectoryKeepsItsMode) {
  vorn_test::TempDir dir;
  makeDir(dir.file("kept"), 0700);
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(dir.file("kept")).createDirectories(0777); },
                                             "Cannot create directory " + dir.file("kept") + ": " + errText(EEXIST),
                                             -1));
  EXPECT_EQ(0700u, modeOf(dir.file("kept")));
}

// mkdir reports EEXIST for a link whatever it points to. Taking that as "already there" and going
// on to set mode or owner by path would follow the link and change the target, so both variants
// must stop with an exception.
TEST(PathCreateDirectories, PlantedSymlinkKeepsItsTargetsMode) {
  vorn_test::TempDir dir;
  makeDir(dir.file("target"), 0700);
  vorn_test::writeFile(dir.file("file"), "x", 0600);
  ASSERT_EQ(0, ::symlink(dir.file("target").c_str(), dir.file("planted").c_str()));
  ASSERT_EQ(0, ::symlink(dir.file("file").c_str(), dir.file("planted-file").c_str()));
  for (const char* link : {"planted", "planted-file"}) {
    EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(dir.file(link)).createDirectories(0777); },
                                               "Cannot create directory " + dir.file(link) + ": " +
                                                   errText(EEXIST),
                                               -1))
        << link;
    EXPECT_TRUE(throwsWith<vorn::IOException>(
        [&] { Path(dir.file(link)).createDirectoriesOwned(65534, 65534, 0777); },
        "Cannot create directory " + dir.file(link) + ": " + errText(EEXIST), -1))
        << link;
  }
  EXPECT_EQ(0700u, modeOf(dir.file("target")));
  EXPECT_EQ(0600u, modeOf(dir.file("file")));
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("target").c_str(), &st));
  // The target still belongs to the user who made it. This says most when run as root, since an
  // ordinary user could not have given it away in any case.
  EXPECT_EQ(::geteuid(), st.st_uid);
}

TEST(PathCreateDirectories, OwnedChainGivesOnlyCreatedDirectoriesAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing an owner needs root";
  vorn_test::TempDir dir;
  // The mask alone would turn 0750 into 0700, so the check below covers mode and owner together.
  UmaskScope mask(077);
  Path(dir.file("p/q")).createDirectoriesOwned(65534, 65534, 0750);
  for (const char* sub : {"p", "p/q"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(dir.file(sub).c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid) << sub;
    EXPECT_EQ(65534u, st.st_gid) << sub;
    EXPECT_EQ(0750u, st.st_mode & 07777) << sub;
  }
  struct stat base;
  ASSERT_EQ(0, ::stat(dir.path().c_str(), &base));
  // The directory that already existed above p must stay with root; only p and p/q change hands.
  EXPECT_EQ(0u, base.st_uid);
}

// The new directories get their mode and owner through a descriptor of their
// own, which needs no /proc: a child with an empty tmpfs over it.
TEST(PathCreateDirectories, ModeAndOwnerWithoutProc) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::TempDir dir;
  // The work happens in a child because the new mount namespace and the changed umask must not
  // reach the other tests. The result comes back as one string, which is compared in the parent.
  const std::string got = file_testing::inChild([&dir] {
    // The mount is tried only after unshare has succeeded. Without a namespace of its own the
    // child would cover /proc in the one the test process uses.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("tmpfs", "/proc", "tmpfs", 0, "mode=0755") != 0)
      return std::string("<no private /proc: ") + std::strerror(errno) + ">";
    UmaskScope mask(077);
    Path(dir.file("a/b")).createDirectories(0755);
    Path(dir.file("p/q")).createDirectoriesOwned(65534, 65534, 0750);
    std::ostringstream out;
    for (const char* sub : {"a", "a/b", "p", "p/q"}) {
      struct stat st;
      if (::lstat(dir.file(sub).c_str(), &st) != 0) return std::string("<missing ") + sub + ">";
      // Modes are written in octal, and the stream is set back to decimal for the ids. A directory
      // a with mode 0755 owned by root becomes "a 755 0:0;".
      out << sub << " " << std::oct << (st.st_mode & 07777) << std::dec << " " << st.st_uid << ":" << st.st_gid
          << ";";
    }
    return out.str();
  });
  // The first pair keeps the creator's ids, the second has been given away. All four modes are
  // exact in spite of the mask.
  EXPECT_EQ("a 755 0:0;a/b 755 0:0;p 750 65534:65534;p/q 750 65534:65534;", got);
}

// A mode without read permission for the owner is given all the same, also
// to a caller without privileges.
TEST(PathCreateDirectories, UnreadableModeForAnUnprivilegedCaller) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
  vorn_test::TempDir dir;
  // The temporary directory is opened for passing through, so that nobody can reach own below it.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  // nobody must own this directory, as creating w inside it takes write permission there.
  file_testing::mkdirOwned(dir.file("own"), 0755, file_testing::NOBODY, file_testing::NOGROUP);
  const std::string got = file_testing::asNobody([&dir] {
    // Mode 0300 lets the owner create and enter but not read. Once w has it, opening w for reading
    // would fail with EACCES for nobody, while root would never notice; creating x inside w must
    // still work.
    Path(dir.file("own/w/x")).createDirectories(0300);
    return "done";
  });
  EXPECT_EQ("done", got);
  EXPECT_EQ(0300u, modeOf(dir.file("own/w")));
  EXPECT_EQ(0300u, modeOf(dir.file("own/w/x")));
}

// ---- removeAll ------------------------------------------------------------------

TEST(PathRemoveAll, MissingPathDoesNothingEmptyPathThrows) {
  vorn_test::TempDir dir;
  // A path that is already gone counts as removed, with and without recursion. Only an empty path
  // is an error.
  Path(dir.file("missing")).removeAll(true);
  Path(dir.file("missing")).removeAll(false);
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { Path().removeAll(true); }, "Empty path", 0));
}

TEST(PathRemoveAll, RemovesTreeButNotWhatItsLinksPointTo) {
  vorn_test::TempDir dir;
  // No directory is made beforehand: the tests rely on writeFile to create the missing parents.
  vorn_test::writeFile(dir.file("elsewhere/keep"), "keep");
  vorn_test::writeFile(dir.file("tree/f"), "1");
  vorn_test::writeFile(dir.file("tree/sub/g"), "2");
  vorn_test::writeFile(dir.file("tree/sub/deeper/h"), "3");
  // The link sits two levels down and leads to a directory outside. Following it during the
  // removal would delete keep.
  ASSERT_EQ(0, ::symlink(dir.file("elsewhere").c_str(), dir.file("tree/sub/link").c_str()));
  // A fifo has to be unlinked without being opened, because an ordinary open for reading would
  // wait for a writer.
  ASSERT_EQ(0, ::mkfifo(dir.file("tree/fifo").c_str(), 0600));
  Path(dir.file("tree")).removeAll(true);
  EXPECT_FALSE(present(dir.file("tree")));
  EXPECT_EQ("keep", vorn_test::readFile(dir.file("elsewhere/keep")));
}

// Here the argument itself is the link, not an entry found on the way. Even with recursion
// allowed, only the link goes.
TEST(PathRemoveAll, LinkToDirectoryIsUnlinkedNotEntered) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("real/keep"), "keep");
  ASSERT_EQ(0, ::symlink(dir.file("real").c_str(), dir.file("link").c_str()));
  Path(dir.file("link")).removeAll(true);
  EXPECT_FALSE(present(dir.file("link")));
  EXPECT_EQ("keep", vorn_test::readFile(dir.file("real/keep")));
}

// With false, a file and an empty directory are still removed. A directory with content fails with
// ENOTEMPTY and keeps that content.
TEST(PathRemoveAll, WithoutRecursionOnlyFilesAndEmptyDirectories) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("full/f"), "1");
  makeDir(dir.file("empty"));
  vorn_test::writeFile(dir.file("file"), "1");
  Path(dir.file("file")).removeAll(false);
  Path(dir.file("empty")).removeAll(false);
  EXPECT_FALSE(present(dir.file("file")));
  EXPECT_FALSE(present(dir.file("empty")));
  EXPECT_TRUE(throwsWith<vorn::IOException>([&] { Path(dir.file("full")).removeAll(false); },
                                             "Cannot remove directory " + dir.file("full") + ": " +
                                                 errText(ENOTEMPTY),
                                             -1));
  EXPECT_TRUE(present(dir.file("full/f")));
}

TEST(PathRemoveAll, FailureToUnlinkNamesTheFile) {
  // Root is not stopped by directory permissions: as root the removal runs
  // in a child process as nobody, on a tree that nobody owns.
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("locked/f"), "1");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(dir.path().c_str(), file_testing::NOBODY, file_testing::NOGROUP));
    ASSERT_EQ(0, ::chown(dir.file("locked").c_str(), file_testing::NOBODY, file_testing::NOGROUP));
    ASSERT_EQ(0, ::chown(dir.file("locked/f").c_str(), file_testing::NOBODY, file_testing::NOGROUP));
  }
  // Unlinking a file takes write permission on its directory, not on the file. With 0555 on
  // locked, the removal of f must fail with EACCES.
  ASSERT_EQ(0, ::chmod(dir.file("locked").c_str(), 0555));
  // Turns the outcome into text, message and code included, so that the same function can run here
  // or in the child, from which only a string comes back.
  auto attempt = [&dir]() -> std::string {
    try {
      Path(dir.file("locked/f")).removeAll(true);
      return "removed";
    } catch (const vorn::IOException& e) {
      return std::string(e.what()) + " / " + std::to_string(e.rc());
    }
  };
  std::string got = root ? file_testing::asNobody(attempt) : attempt();
  EXPECT_EQ("Cannot remove file " + dir.file("locked/f") + ": " + errText(EACCES) + " / -1", got);
  EXPECT_TRUE(present(dir.file("locked/f")));
  ::chmod(dir.file("locked").c_str(), 0755);
}

// Entry names holding a backslash name one entry of the tree, never a path
// that leads out of it.
TEST(PathRemoveAll, BackslashInEntryNamesStaysInsideTheTree) {
  vorn_test::TempDir dir;
  // These three files are the bait: each lies where a name in the tree would lead if its
  // backslashes were taken as separators.
  vorn_test::writeFile(dir.file("victim/keep"), "keep");
  vorn_test::writeFile(dir.file("x"), "outside");
  vorn_test::writeFile(dir.file("a/b"), "outside too");
  makeDir(dir.file("tree"));
  // One entry of tree whose name is ..\x. Split at the backslash it would become tree/../x, which
  // is the x outside.
  vorn_test::writeFile(dir.file("tree/..\\x"), "in");
  // Here the odd name belongs to a directory, so the removal must also go down into it without
  // ending up in victim.
  vorn_test::writeFile(dir.file("tree/..\\victim/f"), "in");
  vorn_test::writeFile(dir.file("tree/..\\a\\b"), "in");
  vorn_test::writeFile(dir.file("tree/a\\b"), "in");
  Path(dir.file("tree")).removeAll(true);
  EXPECT_FALSE(present(dir.file("tree")));
  EXPECT_EQ("keep", vorn_test::readFile(dir.file("victim/keep")));
  EXPECT_EQ("outside", vorn_test::readFile(dir.file("x")));
  EXPECT_EQ("outside too", vorn_test::readFile(dir.file("a/b")));
}

// ---- directory_iterator and openDirectory ------------------------------------------

TEST(DirectoryIterator, EmptyDirectoryEqualsEndAtOnce) {
  vorn_test::TempDir dir;
  vorn::directory_iterator it{Path(dir.path())};
  // The entries "." and ".." are not reported, so an iterator on an empty directory is at the end
  // as soon as it is made.
  EXPECT_TRUE(it == vorn::directory_iterator::end());
  EXPECT_FALSE(it != vorn::directory_iterator::end());
}

TEST(DirectoryIterator, ListsEntriesAsFullPaths) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("one"), "1");
  vorn_test::writeFile(dir.file("two words"), "2");
  vorn_test::writeFile(dir.file("back\\slash"), "3");
  makeDir(dir.file("sub"));
  // A directory gives its entries in no fixed order, so the names are gathered in a set before
  // they are compared.
  std::set<std::string> seen;
  // The trailing separator gives the base an empty leaf. Entries must come out the same as for a
  // base without it.
  vorn::directory_iterator it{Path(dir.path() + "/")};
  for (; it != vorn::directory_iterator::end(); it.increment()) {
    seen.insert(it.path().toString());
    // For a base /tmp/x the base has one component, tmp, and an entry has two, tmp and x, with its
    // own name as the leaf. A backslash in the name must not add a third.
    EXPECT_EQ(Path(dir.path()).components().size() + 1, it.path().components().size());
  }
  EXPECT_EQ((std::set<std::string>{dir.file("one"), dir.file("two words"), dir.file("back\\slash"),
                                   dir.file("sub")}),
            seen);
  EXPECT_TRUE(it == vorn::directory_iterator::end());
  it.increment();  // stays at the end
  EXPECT_TRUE(it == vorn::directory_iterator::end());
}

TEST(DirectoryIterator, BackslashNameIsOneLeaf) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a\\b"), "x");
  vorn::directory_iterator it{Path(dir.path())};
  ASSERT_TRUE(it != vorn::directory_iterator::end());
  EXPECT_EQ("a\\b", it->leaf());
  // The name a has the same parents as a\b and can be parsed without being split, so it supplies
  // the expected components.
  EXPECT_EQ(Path(dir.file("a")).components(), it->components());
}

TEST(DirectoryIterator, MissingDirectoryAndNonDirectory) {
  vorn_test::TempDir dir;
  const std::string missing = dir.file("missing");
  // The braces matter: with round brackets this would declare a function with a parameter called
  // missing, and no iterator would be made.
  EXPECT_TRUE(throwsWith<vorn::NotFoundException>([&] { vorn::directory_iterator it{Path(missing)}; },
                                                   missing + ": No such directory", 0));
  vorn_test::writeFile(dir.file("file"), "x");
  // A path that exists but is no directory raises a different class, with ENOTDIR as its number.
  EXPECT_TRUE(throwsWith<vorn::SystemException>([&] { vorn::directory_iterator it{Path(dir.file("file"))}; },
                                                 dir.file("file") + ": Failed to open", ENOTDIR));
}

TEST(OpenDirectory, OpensOrThrowsWithErrno) {
  vorn_test::TempDir dir;
  // The caller owns the returned stream and has to close it.
  DIR* d = vorn::openDirectory(dir.path());
  ASSERT_NE(nullptr, d);
  ::closedir(d);
  const std::string missing = dir.file("missing");
  // For the same missing directory the wording differs from the iterator's, and the number is
  // ENOENT where the iterator gives 0.
  EXPECT_TRUE(throwsWith<vorn::NotFoundException>([&] { vorn::openDirectory(missing); },
                                                   "Cannot open directory " + missing + ": " + errText(ENOENT),
                                                   ENOENT));
}

}  // namespace
