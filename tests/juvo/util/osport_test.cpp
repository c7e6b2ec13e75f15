// The operating-system layer: Int64 text conversion, the private temporary
// directory and makeDirPath, lock files across processes, spawning with
// descriptor remapping, time-outs and reaping, and the small wrappers.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/logfile.h"
#include "juvo/util/include/osport.h"
#include "support/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock only moves forward, so a change of the system time cannot upset the bounds
// checked with this.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Uses lstat, so a symbolic link reports its own type rather than its target's. A failed lookup
// gives 0, which makes S_ISDIR and S_ISREG false for a missing path.
mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

// A dangling link counts as existing because lstat does not follow it. Any lstat failure, not just
// a missing entry, reads as false.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The object a descriptor of a process refers to ("pipe:[123]", a path).
std::string fdTarget(pid_t pid, int fd) {
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char buf[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// Every open descriptor of a process with what it refers to.
std::map<int, std::string> openFds(pid_t pid) {
  // A directory that cannot be opened gives an empty map, the same as a process without
  // descriptors. Called for the caller's own process, the map would also hold the descriptor that
  // opendir uses.
  std::map<int, std::string> fds;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return fds;
  while (struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    fds[fd] = fdTarget(pid, fd);
  }
  ::closedir(d);
  return fds;
}

// Waits (bounded) until the spawned sleep(1) has executed and finished
// starting up (the loader's own descriptors are closed again): it is then
// blocked in its sleep system call.
bool waitUntilAsleep(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  // The kernel's syscall file starts with the call number and a space. Keeping the space in the
  // prefix stops 35 from matching 350.
  const std::string nanosleep = std::to_string(SYS_nanosleep) + " ";
  const std::string clockNanosleep = std::to_string(SYS_clock_nanosleep) + " ";
  const auto start = Clock::now();
  // The bound turns a child that never reaches its sleep into a false result instead of a hanging
  // test.
  while (secondsSince(start) < 20) {
    // Between fork and exec the child still carries the test program's name, so the name check
    // shows that the exec has happened.
    if (vorn_test::readFile(proc + "/comm") == "sleep\n") {
      std::string call = vorn_test::readFile(proc + "/syscall");
      if (call.compare(0, nanosleep.size(), nanosleep) == 0 ||
          call.compare(0, clockNanosleep.size(), clockNanosleep) == 0)
        return true;
    }
    ::usleep(2000);
  }
  return false;
}

// Blocks until the child has ended, without collecting it.
bool waitUntilEnded(pid_t pid) {
  // WNOWAIT leaves the child a zombie, so a later ReapChildren or waitpid still finds it. Only
  // EINTR is retried; any other error, such as ECHILD for a child already collected, returns
  // false.
  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Reads everything from fd until its writers are gone.
std::string readAll(int fd) {
  // End of file comes only when the last write end is closed. A caller that holds one itself must
  // close it first, or this blocks for good.
  std::string text;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// A pipe whose ends are closed by the destructor.
struct Pipe {
  int fd[2] = {-1, -1};
  // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot be used
  // in a constructor.
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  int r() const { return fd[0]; }
  int w() const { return fd[1]; }
  // Resetting to -1 makes a second call and the destructor harmless. Otherwise they could close an
  // unrelated descriptor that has since been given the same number.
  void closeRead() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void closeWrite() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

// ---- Int64 ----------------------------------------------------------------------

struct Int64TextCase {
  const char* text;
  long long value;
};

// Each character adds its code minus that of '0' to ten times the value so far, so "1a" gives 1 *
// 10 + 49 = 59. An empty string and a lone minus both give 0. The LLONG_MIN text is the edge case,
// as its magnitude is one more than LLONG_MAX.
TEST(Int64, FromDecimalText) {
  const Int64TextCase cases[] = {
      {"-12", -12},
      {"", 0},
      {"0", 0},
      {"-", 0},
      {"123456789012", 123456789012LL},
      {"9223372036854775807", LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN},
      {"007", 7},
      {"1a", 59},   // no validation: 'a' counts as the digit 49
      {"1 ", -6},  // ' ' counts as -16: 1 * 10 - 16
  };
  for (const auto& c : cases) {
    Int64 v{std::string(c.text)};
    EXPECT_EQ(v.value(), c.value) << '"' << c.text << '"';
    EXPECT_EQ(v.toLongLong(), c.value) << '"' << c.text << '"';
  }
}

TEST(Int64, ToDecimalText) {
  const Int64TextCase cases[] = {
      {"0", 0}, {"-7", -7}, {"42", 42}, {"9223372036854775807", LLONG_MAX}, {"-9223372036854775808", LLONG_MIN},
  };
  // The string conversion, toString and the stream operator must agree. The '|' written afterwards
  // shows that the stream output ends right after the last digit.
  for (const auto& c : cases) {
    Int64 v(c.value);
    EXPECT_EQ(static_cast<std::string>(v), c.text);
    EXPECT_EQ(v.toString(), c.text);
    std::ostringstream out;
    out << v << '|';
    EXPECT_EQ(out.str(), std::string(c.text) + "|");
  }
}

TEST(Int64, ConstantsComparisonsAndArithmetic) {
  EXPECT_EQ(Int64::ZERO.value(), 0);
  EXPECT_EQ(Int64::MAXINT64.value(), LLONG_MAX);
  Int64 a(7), b(-3);
  EXPECT_TRUE(b < a);
  EXPECT_TRUE(a > b);
  EXPECT_TRUE(a <= Int64(7));
  EXPECT_TRUE(a >= Int64(7));
  EXPECT_TRUE(a == Int64(std::string("7")));
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a < a);
  EXPECT_EQ((a + b).value(), 4);
  EXPECT_EQ((a - b).value(), 10);
  EXPECT_EQ((a * b).value(), -21);
  // Division truncates towards zero as for built-in integers: 7 / -3 is -2, not -3.
  EXPECT_EQ((a / b).value(), -2);
  Int64 copy(a);
  EXPECT_EQ(copy.value(), 7);
  EXPECT_EQ(Int64().value(), 0);
  // The value does not fit a 32-bit int. Passing through one on the way to 64 bits would give
  // 4000000000 - 4294967296 = -294967296.
  EXPECT_EQ(Int64(4000000000U).value(), 4000000000LL);
}

// ---- Private temporary directory and makeDirPath ------------------------------------

TEST(TempDir, NonRootGetsTmpWhenItFits) {
  char buf[16];
  // The odd starting value shows that the function sets errno itself: ERANGE on failure here, and
  // 0 on success below.
  errno = 77;
  EXPECT_EQ(GetOlvantiTempDir(500, buf, 4), -1);
  EXPECT_EQ(errno, ERANGE);
  errno = 77;
  // "/tmp" takes four characters and a terminator, so 5 is the smallest size that works and 4
  // fails above.
  ASSERT_EQ(GetOlvantiTempDir(500, buf, 5), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_STREQ(buf, "/tmp");
  EXPECT_EQ(GetOlvantiTempDir(500, nullptr, 16), -1);
  EXPECT_EQ(errno, EFAULT);
}

// /var is a fresh tmpfs in these tests: nothing reaches the machine's own.
class RootTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without private mounts nothing is mounted over /var, so every test of this fixture must
    // start with REQUIRE_PRIVATE_MOUNTS before it touches that path.
    if (!vorn_test::havePrivateMounts()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var", &err)) << err;
    // This mode differs from the 0755 expected of the created directories, so a change to /var
    // itself would be noticed.
    ASSERT_EQ(::chmod("/var", 01777), 0);
  }
};

TEST_F(RootTempDirTest, CreatesVarOlvantiTmpOwnedByRoot) {
  REQUIRE_PRIVATE_MOUNTS();
  // With this mask a plain mkdir of mode 0755 would yield 0700. The 0755 checked below therefore
  // shows that the mode does not depend on the caller's mask.
  mode_t saved = ::umask(077);
  char buf[64];
  ASSERT_EQ(GetOlvantiTempDir(0, buf, sizeof(buf)), 0);
  // umask returns the mask it replaces, so this one call both checks the mask left by the function
  // and restores the saved one.
  EXPECT_EQ(::umask(saved), 077u) << "the file-creation mask is restored";
  EXPECT_STREQ(buf, "/var/olvanti/tmp");
  for (const char* dir : {"/var/olvanti", "/var/olvanti/tmp"}) {
    struct stat st;
    ASSERT_EQ(::stat(dir, &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
    EXPECT_EQ(st.st_uid, 0u) << dir;
    EXPECT_EQ(st.st_gid, 0u) << dir;
  }
  EXPECT_EQ(modeOf("/var") & 07777, 01777u) << "/var itself is left alone";

  // The variant without a user argument goes by the effective user, which is root here. The
  // directories exist by now, so this also covers a repeated call.
  char euidBuf[64];
  ASSERT_EQ(GetOlvantiTempDirForEuid(euidBuf, sizeof(euidBuf)), 0);
  EXPECT_STREQ(euidBuf, "/var/olvanti/tmp");
}

// "/var/olvanti/tmp" has 16 characters, so 16 bytes leave no room for the terminator and 17 fit
// exactly.
TEST_F(RootTempDirTest, ShortBufferForRootIsRange) {
  REQUIRE_PRIVATE_MOUNTS();
  char buf[16];
  EXPECT_EQ(GetOlvantiTempDir(0, buf, 16), -1);
  EXPECT_EQ(errno, ERANGE);
  char exact[17];
  EXPECT_EQ(GetOlvantiTempDir(0, exact, 17), 0);
  EXPECT_STREQ(exact, "/var/olvanti/tmp");
}

TEST_F(RootTempDirTest, PlainFileInTheWayBecomesDirectory) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::writeFile("/var/olvanti", "not a directory\n");
  // The file stands where a parent directory is needed, so it has to be replaced before the last
  // level can be created.
  ASSERT_EQ(makeDirPath("/var/olvanti/tmp", 0755, 0, 0), 0);
  EXPECT_TRUE(S_ISDIR(modeOf("/var/olvanti")));
  EXPECT_TRUE(S_ISDIR(modeOf("/var/olvanti/tmp")));
}

TEST_F(RootTempDirTest, ExistingDirectoriesGetModeAndOwner) {
  REQUIRE_PRIVATE_MOUNTS();
  // The parent starts with both the wrong mode and the wrong owner. The checks below cover it as
  // well as the last level, so correcting only the final directory would fail.
  ASSERT_EQ(::mkdir("/var/olvanti", 0700), 0);
  ASSERT_EQ(::chown("/var/olvanti", 1, 1), 0);
  ASSERT_EQ(::mkdir("/var/olvanti/tmp", 0777), 0);
  ASSERT_EQ(makeDirPath("/var/olvanti/tmp", 0755, 0, 0), 0);
  struct stat st;
  ASSERT_EQ(::stat("/var/olvanti", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  ASSERT_EQ(::stat("/var/olvanti/tmp", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(RootTempDirTest, FailureIsReportedWithErrno) {
  REQUIRE_PRIVATE_MOUNTS();
  // Permission bits do not stop root, so a read-only file system is used to make the creation
  // fail.
  ASSERT_EQ(::mount(nullptr, "/var", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  char buf[64];
  EXPECT_EQ(GetOlvantiTempDir(0, buf, sizeof(buf)), -1);
  EXPECT_EQ(errno, EROFS);
}

TEST(MakeDirPath, CreatesEveryLevelWithOwner) {
  // Every existing level is put to the mode, /tmp included: work on a private one.
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(vorn_test::mountTmpfs("/tmp"));
  vorn_test::TempDir tmp;
  std::string path = tmp.file("a/b/c");
  ASSERT_EQ(makeDirPath(path.c_str(), 0750, ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(modeOf(tmp.file("a")) & 07777, 0750u);
  EXPECT_EQ(modeOf(tmp.file("a/b/c")) & 07777, 0750u);
}

// The link is an inner component of the path. If it were followed, the target's mode would change
// from 01777 to 0755 and a tmp directory would appear inside it, so both are checked after the
// call.
TEST(MakeDirPath, PlantedLinkIsRefusedAndItsTargetLeftAlone) {
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(vorn_test::mountTmpfs("/tmp"));
  vorn_test::TempDir tmp;
  const std::string target = tmp.file("target");
  ASSERT_EQ(::mkdir(target.c_str(), 01777), 0);
  // The mode given to mkdir is reduced by the file-creation mask, so chmod sets the exact value
  // that is compared later.
  ASSERT_EQ(::chmod(target.c_str(), 01777), 0);
  ASSERT_EQ(::symlink(target.c_str(), tmp.file("link").c_str()), 0);
  errno = 0;
  EXPECT_EQ(makeDirPath(tmp.file("link/tmp").c_str(), 0755, ::geteuid(), ::getegid()), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(modeOf(target) & 07777, 01777u);
  EXPECT_FALSE(exists(target + "/tmp"));
}

TEST(MakeDirPath, PathTooLongForItsBufferFailsAndCreatesNothing) {
  // Every existing level is put to the mode, /tmp included: work on a private one.
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(vorn_test::mountTmpfs("/tmp"));
  vorn_test::TempDir tmp;
  // Components of 49 characters up to 254 bytes in all: the longest that fits.
  std::string fits = tmp.path();
  while (fits.size() + 50 <= 254) fits += "/" + std::string(49, 'd');
  // Fills the rest with one last component. From a 20-byte start the loop adds four times 50 bytes
  // to reach 220, then a slash and 33 characters make 254.
  fits += "/" + std::string(254 - fits.size() - 1, 'e');
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_EQ(makeDirPath(fits.c_str(), 0755, ::geteuid(), ::getegid()), 0);
  EXPECT_TRUE(S_ISDIR(modeOf(fits)));

  // One byte more would be cut to a parent of the wanted directory.
  std::string tooLong = fits.substr(0, fits.rfind('/')) + "/" + std::string(254 - fits.rfind('/'), 'f');
  // The last component is replaced by one that is a character longer. With the last slash at
  // offset 220 that is 220 + 1 + 34 = 255 bytes.
  ASSERT_EQ(tooLong.size(), 255u);
  errno = 0;
  EXPECT_EQ(makeDirPath(tooLong.c_str(), 0755, ::geteuid(), ::getegid()), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_FALSE(exists(tooLong));
  // The first 254 bytes are what a silently cut copy of the path would have created.
  EXPECT_FALSE(exists(tooLong.substr(0, 254)));
}

// ---- Lock files -----------------------------------------------------------------------

// Runs probe in a forked child and returns the int it reports.
template <typename F>
int inChild(F probe) {
  Pipe p;
  pid_t pid = ::fork();
  if (pid == 0) {
    int v = probe();
    ssize_t n = ::write(p.w(), &v, sizeof(v));
    ::_exit(n == sizeof(v) ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies before reporting gives end of file
  // instead of a hang, and v stays -99.
  p.closeWrite();
  int v = -99;
  EXPECT_EQ(::read(p.r(), &v, sizeof(v)), static_cast<ssize_t>(sizeof(v)));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return v;
}

TEST(LockFile, SecondHolderIsExcludedAcrossProcesses) {
  vorn_test::TempDir tmp;
  const std::string path = tmp.file("daemon.lock");
  int holder = 99;
  // The return value is the descriptor, and the holder comes back through the pointer: 0 when the
  // caller has the lock, otherwise the process id of the holder. A lock held elsewhere is thus not
  // an error.
  int fd = ZavLock(path.c_str(), &holder);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(holder, 0) << "nobody held it: the caller does now";
  EXPECT_TRUE(S_ISREG(modeOf(path)));
  EXPECT_EQ(modeOf(path) & 07777, 0700u);

  // The holder itself probing again: record locks belong to the process.
  int again = 99;
  int fd2 = ZavLock(path.c_str(), &again);
  ASSERT_GE(fd2, 0);
  EXPECT_EQ(again, 0);
  ::close(fd2);  // closing any descriptor of the file drops the process's lock
  // Closing fd2 dropped the lock, so it is taken again through the first descriptor. Without this
  // the child below would get the lock and report 0.
  ASSERT_EQ(ZavLock(fd), 0);

  const pid_t self = ::getpid();
  // Record locks are not inherited across fork, so the child competes for the lock like any other
  // process even though it has a copy of fd.
  int seen = inChild([&] {
    int h = 99;
    int cfd = ZavLock(path.c_str(), &h);
    // -100 means that no descriptor was returned. It cannot be mistaken for a process id, nor for
    // the -99 of a child that reported nothing.
    return cfd >= 0 ? h : -100;
  });
  EXPECT_EQ(seen, self) << "another process sees the holder's process id and gets a descriptor";

  EXPECT_EQ(ZavUnlock(fd), 0);
  EXPECT_TRUE(exists(path)) << "unlocking neither closes nor removes the file";
  seen = inChild([&] {
    int h = 99;
    int cfd = ZavLock(path.c_str(), &h);
    return cfd >= 0 ? h : -100;
  });
  EXPECT_EQ(seen, 0) << "released: the child could take it";
  ::close(fd);
}

TEST(LockFile, HolderReportedWhileChildHoldsIt) {
  vorn_test::TempDir tmp;
  const std::string path = tmp.file("daemon.lock");
  // Two pipes fix the order: ready tells the parent that the child has the lock, and done keeps
  // the child alive until the parent has seen it held.
  Pipe ready, done;
  pid_t pid = ::fork();
  if (pid == 0) {
    int h = 99;
    int fd = ZavLock(path.c_str(), &h);
    char c = (fd >= 0 && h == 0) ? 'y' : 'n';
    if (::write(ready.w(), &c, 1) != 1) ::_exit(2);
    if (::read(done.r(), &c, 1) < 0) ::_exit(3);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has tried the lock. Probing earlier could let the parent win it.
  ASSERT_EQ(::read(ready.r(), &c, 1), 1);
  EXPECT_EQ(c, 'y');
  int holder = 99;
  int fd = ZavLock(path.c_str(), &holder);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(holder, pid);
  // The descriptor form reports in its return value: the holder's process id while another process
  // has the lock, 0 once the caller has it.
  EXPECT_EQ(ZavLock(fd), pid);
  ASSERT_EQ(::write(done.w(), "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The kernel drops a process's record locks when it ends, so the descriptor opened while the
  // lock was held elsewhere can now take it.
  EXPECT_EQ(ZavLock(fd), 0) << "the child's lock ended with it";
  ::close(fd);
}

TEST(LockFile, ModeIsSetWhenGiven) {
  vorn_test::TempDir tmp;
  const std::string path = tmp.file("x.lock");
  int holder = 99;
  int fd = ZavLockMode(path.c_str(), &holder, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(modeOf(path) & 07777, 0644u);
  ::close(fd);
}

TEST(LockFile, EntriesInTheWayAreReplacedByARegularFile) {
  vorn_test::TempDir tmp;
  const std::string target = tmp.file("target");
  vorn_test::writeFile(target, "keep\n");
  struct Case {
    const char* name;
    bool symlink;
  } cases[] = {{"symlink", true}, {"empty directory", false}};
  for (const auto& c : cases) {
    const std::string path = tmp.file("lock");
    if (c.symlink)
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    else
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    int holder = 99;
    int fd = ZavLock(path.c_str(), &holder);
    ASSERT_GE(fd, 0) << c.name;
    EXPECT_EQ(holder, 0) << c.name;
    // modeOf does not follow links, so a symbolic link left in place would fail this check even
    // though its target is a regular file.
    EXPECT_TRUE(S_ISREG(modeOf(path))) << c.name;
    EXPECT_EQ(modeOf(path) & 07777, 0700u) << c.name;
    ::close(fd);
    // Frees the name for the next case, which uses the same path.
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
  EXPECT_EQ(vorn_test::readFile(target), "keep\n") << "a link's target is never touched";
}

TEST(LockFile, NonEmptyDirectoryFails) {
  vorn_test::TempDir tmp;
  const std::string path = tmp.file("lock");
  // The entry makes the directory non-empty, unlike the empty one that is replaced in the test
  // above. The holder must then be set to -1 rather than left at 99.
  vorn_test::writeFile(path + "/inside", "x");
  int holder = 99;
  EXPECT_EQ(ZavLock(path.c_str(), &holder), -1);
  EXPECT_EQ(holder, -1);
}

TEST(LockFile, DescriptorErrorsGiveMinusOne) {
  // These calls use the overload that takes an open descriptor, where -1 stands for an error and
  // not for a holder.
  EXPECT_EQ(ZavLock(-1), -1);
  EXPECT_EQ(ZavUnlock(-1), -1);
  vorn_test::TempDir tmp;
  vorn_test::writeFile(tmp.file("ro"), "x");
  int fd = ::open(tmp.file("ro").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ZavLock(fd), -1) << "a write lock needs a descriptor open for writing";
  ::close(fd);
}

// ---- Spawning -----------------------------------------------------------------------

std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return argv;
}

// The first argument selects the mode: 0 waits for the child, 1 returns its process id at once,
// and 2 replaces the caller. In mode 0 the result is the raw wait status, so exit code 3 arrives
// as 3 * 256 = 768 and needs the W macros.
TEST(Spawn, WaitsAndReturnsTheWaitStatus) {
  std::vector<std::string> args = {"sh", "-c", "exit 3"};
  auto argv = argvOf(args);
  int status = SpawnProcess(0, 0, nullptr, "/bin/sh", argv.data());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);

  status = SpawnProcessTimed(0, 0, nullptr, "/bin/sh", argv.data(), 10, true, false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(Spawn, NotExecutablePathFailsWithoutFork) {
  vorn_test::TempDir tmp;
  // Mode 0644 has no execute bit at all, which makes the file unusable as a program even for root.
  vorn_test::writeFile(tmp.file("plain"), "#!/bin/sh\nexit 0\n", 0644);
  std::vector<std::string> args = {"plain"};
  auto argv = argvOf(args);
  errno = 0;
  EXPECT_EQ(SpawnProcess(0, 0, nullptr, tmp.file("plain").c_str(), argv.data()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(SpawnProcess(1, 0, nullptr, tmp.file("missing").c_str(), argv.data()), -1);
  EXPECT_EQ(errno, ENOENT);
  int status = 0;
  // For any child, waitpid gives ECHILD only when the process has none at all. A child that was
  // still running would give 0.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "no child was started";
  EXPECT_EQ(errno, ECHILD);
}

TEST(Spawn, ExecFailureBecomesTheExitStatus) {
  vorn_test::TempDir tmp;
  // The file has its execute bits, so it passes the check made before the fork, and only the exec
  // in the child fails, with ENOEXEC.
  vorn_test::writeFile(tmp.file("garbage"), std::string("\x7f\x01\x02not a program", 16), 0755);
  std::vector<std::string> args = {"garbage"};
  auto argv = argvOf(args);
  int status = SpawnProcess(0, 0, nullptr, tmp.file("garbage").c_str(), argv.data());
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status keeps the low eight bits. ENOEXEC is 8 on Linux, so -8 is seen as 248.
  EXPECT_EQ(WEXITSTATUS(status), (256 - ENOEXEC) & 0xff);
}

// Each case lists parent descriptors by role; the child must hold exactly the
// expected ones, each referring to the same object as the parent's.
enum Role { NONE = -1, FILE_A, FILE_B, STDIN, STDOUT, STDERR };

// A NONE in fds becomes -1 in the list that is passed on. Descriptors that must be closed in the
// child are simply left out of expected.
struct FdCase {
  const char* name;
  int count;
  std::vector<Role> fds;
  std::vector<Role> expected;  // the child's descriptor i refers to expected[i]
};

TEST(Spawn, DescriptorsAreRemappedAndEverythingElseClosed) {
  vorn_test::TempDir tmp;
  vorn_test::writeFile(tmp.file("a"), "a");
  vorn_test::writeFile(tmp.file("b"), "b");
  int fileA = ::open(tmp.file("a").c_str(), O_RDONLY);
  int fileB = ::open(tmp.file("b").c_str(), O_RDONLY);
  int leak = ::open("/dev/null", O_RDONLY);  // not close-on-exec: must not reach the child
  // If one of the standard three were closed, an opened file would take its number and two roles
  // would name the same descriptor.
  ASSERT_GE(fileA, 3);
  ASSERT_GE(fileB, 3);
  ASSERT_GE(leak, 3);
  // Indexed by Role, so the order must match the enumerators from FILE_A to STDERR.
  const int byRole[] = {fileA, fileB, 0, 1, 2};
  const pid_t self = ::getpid();

  // The swap is the hard case: copying 1 onto 0 first would lose the old 0 unless it had been
  // saved elsewhere. Listing one descriptor twice checks that it is not closed after its first
  // use.
  const FdCase cases[] = {
      {"file as stdin, 1 and 2 kept", 3, {FILE_A, STDOUT, STDERR}, {FILE_A, STDOUT, STDERR}},
      {"negative entry leaves 2 closed", 3, {FILE_A, FILE_B, NONE}, {FILE_A, FILE_B}},
      {"0 and 1 swapped", 2, {STDOUT, STDIN}, {STDOUT, STDIN}},
      {"one descriptor listed twice", 2, {FILE_B, FILE_B}, {FILE_B, FILE_B}},
      {"no list keeps the standard three", 0, {}, {STDIN, STDOUT, STDERR}},
  };
  for (const auto& c : cases) {
    std::vector<int> fds;
    for (Role r : c.fds) fds.push_back(r == NONE ? -1 : byRole[r]);
    std::vector<std::string> args = {"sleep", "60"};
    auto argv = argvOf(args);
    pid_t pid = SpawnProcess(1, c.count, fds.data(), "/bin/sleep", argv.data());
    ASSERT_GT(pid, 0) << c.name;
    // Before this point the child may still have descriptors open from the remapping or from the
    // loader, which would spoil an exact comparison.
    ASSERT_TRUE(waitUntilAsleep(pid)) << c.name;

    std::map<int, std::string> expected;
    for (size_t i = 0; i < c.expected.size(); ++i)
      if (c.expected[i] != NONE) expected[static_cast<int>(i)] = fdTarget(self, byRole[c.expected[i]]);
    // Comparing whole maps catches missing and wrongly mapped descriptors as well as extra ones,
    // such as leak.
    EXPECT_EQ(openFds(pid), expected) << c.name;

    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  ::close(fileA);
  ::close(fileB);
  ::close(leak);
}

TEST(Spawn, EnvironmentAndPreExecHook) {
  ::setenv("OSPORT_TEST_VAR", "inherited", 1);
  // The first case passes a list with useEnv false, and the list must be ignored. In the last case
  // useEnv is true and the list is null, which must give an empty environment rather than the
  // inherited one.
  struct Case {
    const char* name;
    bool useEnv;
    std::vector<std::string> env;  // empty: no list (null)
    const char* expected;
  } cases[] = {
      {"current environment", false, {"OSPORT_TEST_VAR=given"}, "inherited\n"},
      {"given environment", true, {"OSPORT_TEST_VAR=given"}, "given\n"},
      {"empty environment", true, {}, "unset\n"},
  };
  for (const auto& c : cases) {
    Pipe out;
    int fds[3] = {0, out.w(), 2};
    std::vector<std::string> args = {"sh", "-c", "echo \"${OSPORT_TEST_VAR:-unset}\""};
    auto argv = argvOf(args);
    std::vector<std::string> env = c.env;
    // An environment list has the same null-terminated form as an argument list, so argvOf serves
    // for both.
    std::vector<char*> envp = argvOf(env);
    // The child has ended before its output is read. That works because the short line fits in the
    // pipe's buffer, whereas a large output would block the child and with it this wait.
    int status = SpawnProcessWithEnv(0, 3, fds, "/bin/sh", argv.data(), -1, false, c.useEnv, nullptr,
                                     c.env.empty() ? nullptr : envp.data());
    // The parent's own write end has to go first, or readAll would never see end of file.
    out.closeWrite();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_EQ(readAll(out.r()), c.expected) << c.name;
  }
  ::unsetenv("OSPORT_TEST_VAR");

  // The hook runs in the child after the remapping, just before the exec.
  Pipe out;
  int fds[3] = {0, out.w(), 2};
  std::vector<std::string> args = {"sh", "-c", "echo program"};
  auto argv = argvOf(args);
  SpawnPreExecHook hook = [] {
    // Writes straight to descriptor 1, because text still in a stdio buffer would be lost at the
    // exec. Its arrival in the pipe also shows that the remapping was done before the hook ran.
    if (::write(1, "hook\n", 5) != 5) ::_exit(9);
  };
  int status = spawnfv(0, 3, fds, "/bin/sh", argv.data(), -1, false, false, hook);
  out.closeWrite();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readAll(out.r()), "hook\nprogram\n");
}

TEST(Spawn, ModeTwoReplacesTheCallingProcess) {
  // Mode 2 does not return on success, so it is called in a forked child to keep the test program
  // itself alive.
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<std::string> args = {"sh", "-c", "exit 5"};
    auto argv = argvOf(args);
    SpawnProcess(2, 0, nullptr, "/bin/sh", argv.data());
    ::_exit(99);  // only reached when nothing was executed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(Spawn, ChildNotWaitedForIsReapedLater) {
  std::vector<std::string> args = {"sh", "-c", "exit 0"};
  auto argv = argvOf(args);
  pid_t pid = SpawnProcess(1, 0, nullptr, "/bin/sh", argv.data());
  ASSERT_GT(pid, 0);
  // ReapChildren is only certain to find something to collect once the child has ended, so the
  // test waits for that without collecting it.
  ASSERT_TRUE(waitUntilEnded(pid));
  EXPECT_TRUE(exists("/proc/" + std::to_string(pid))) << "ended but not yet collected";
  ReapChildren();
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "no zombie is left";
}

TEST(Spawn, TimeOutKillsTheChildWhichIsThenReaped) {
  std::vector<std::string> args = {"sleep", "60"};
  auto argv = argvOf(args);
  const auto start = Clock::now();
  errno = 0;
  EXPECT_EQ(SpawnProcessTimed(0, 0, nullptr, "/bin/sleep", argv.data(), 1, true, false), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  const double waited = secondsSince(start);
  // Three sleeps of half a second make 1.5 seconds, and 1.4 leaves a little slack. The upper bound
  // is far below the 60 seconds the child would sleep.
  EXPECT_GE(waited, 1.4) << "three polls half a second apart";
  EXPECT_LT(waited, 10.0);

  // The only child of this process: it ends by the termination signal.
  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  // The time-out returns -1 and no process id, so the child is found by waiting for any. The call
  // blocks until the signal has taken effect, and WNOWAIT leaves the zombie for ReapChildren.
  ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(info.si_code, CLD_KILLED);
  EXPECT_EQ(info.si_status, SIGTERM);
  ReapChildren();
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "no zombie is left";
  EXPECT_FALSE(exists("/proc/" + std::to_string(info.si_pid)));
}

TEST(Spawn, TimeOutWithoutKillLeavesTheChildRunning) {
  Pipe out;
  int fds[3] = {0, out.w(), 2};
  // The shell prints its own process id, and exec keeps that id for sleep. This is how the test
  // learns which process to watch, since the timed-out call returns only -1.
  std::vector<std::string> args = {"sh", "-c", "echo $$; exec sleep 60"};
  auto argv = argvOf(args);
  errno = 0;
  EXPECT_EQ(SpawnProcessTimed(0, 3, fds, "/bin/sh", argv.data(), 0, false, false), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  out.closeWrite();
  // Read only up to the newline: the sleeping child still holds the write end, so waiting for end
  // of file would take the whole 60 seconds.
  std::string text;
  char c;
  while (::read(out.r(), &c, 1) == 1 && c != '\n') text += c;
  pid_t pid = std::atoi(text.c_str());
  ASSERT_GT(pid, 0);

  // With the child still running, this must neither block nor forget it. The second call below,
  // after the kill, has to collect it.
  ReapChildren();
  EXPECT_EQ(::kill(pid, 0), 0) << "still running, still remembered";
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitUntilEnded(pid));
  ReapChildren();
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Spawn, OutOfRangeTimeOutsExpireAtOnce) {
  // One value is below the usable range and the other far above it: 1 << 30 seconds would be
  // 2147483648 half-second polls, one more than a 32-bit int can hold.
  for (int timeout : {-2, 1 << 30}) {
    std::vector<std::string> args = {"sleep", "60"};
    auto argv = argvOf(args);
    const auto start = Clock::now();
    errno = 0;
    EXPECT_EQ(SpawnProcessTimed(0, 0, nullptr, "/bin/sleep", argv.data(), timeout, true, false), -1) << timeout;
    EXPECT_EQ(errno, ETIMEDOUT) << timeout;
    EXPECT_LT(secondsSince(start), 0.45) << "no poll, no half-second sleep: " << timeout;
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    // Waits until the killed child has ended, so that ReapChildren can collect it and the next
    // round starts without children.
    ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);
    ReapChildren();
  }
}

// When the system cannot report the child's status (children are collected
// automatically while SIGCHLD is ignored), the spawn must not report success.
TEST(Spawn, FailedWaitIsNotSuccess) {
  // With SIGCHLD ignored, a wait still blocks until the child ends but then fails with ECHILD, as
  // its status was discarded.
  SignalHandler previous = SetSignalHandler(SIGCHLD, SIG_IGN);
  EXPECT_EQ(previous, SIG_DFL);
  std::vector<std::string> args = {"true"};
  auto argv = argvOf(args);
  errno = 0;
  EXPECT_EQ(SpawnProcess(0, 0, nullptr, "/usr/bin/true", argv.data()), -1);
  EXPECT_EQ(errno, ECHILD);
  errno = 0;
  EXPECT_EQ(SpawnProcessTimed(0, 0, nullptr, "/usr/bin/true", argv.data(), 5, false, false), -1);
  EXPECT_EQ(errno, ECHILD);
  // The default must be restored, or later waits in this process would fail in the same way.
  EXPECT_EQ(SetSignalHandler(SIGCHLD, SIG_DFL), SIG_IGN);
}

// ---- Wrappers -------------------------------------------------------------------------

void noteSignal(int) {}

TEST(Wrappers, SignalHandler) {
  EXPECT_EQ(SetSignalHandler(SIGUSR1, noteSignal), SIG_DFL);
  struct sigaction now;
  ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, noteSignal);
  // Only the listed flags are tested, as the C library may add one of its own. Without SA_RESTART,
  // a blocking call that the signal interrupts can fail with EINTR, so callers have to be ready
  // for that.
  EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_RESTART | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_NOCLDSTOP), 0);
  EXPECT_TRUE(sigisemptyset(&now.sa_mask));
  EXPECT_EQ(SetSignalHandler(SIGUSR1, SIG_DFL), noteSignal);
  // SIGKILL cannot be caught, so this is a sure way to reach the error result.
  EXPECT_EQ(SetSignalHandler(SIGKILL, noteSignal), SIG_ERR);
}

TEST(Wrappers, FileSystemIds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  EXPECT_EQ(currentFsUid(), 0u);
  EXPECT_EQ(currentFsGid(), 0u);
  // Each setter returns the previous id, not a success code: 0 here, then 1234 and 4321 when
  // root's ids are put back below. Leaving that out would make later file access run under the
  // wrong user.
  EXPECT_EQ(SetFsUid(1234), 0);
  EXPECT_EQ(SetFsGid(4321), 0);
  EXPECT_EQ(currentFsUid(), 1234u);
  EXPECT_EQ(currentFsUid(), 1234u) << "asking does not change it";
  EXPECT_EQ(currentFsGid(), 4321u);
  EXPECT_EQ(SetFsUid(0), 1234);
  EXPECT_EQ(SetFsGid(0), 4321);
  EXPECT_EQ(currentFsUid(), 0u);
}

TEST(Wrappers, ErrnoTextIsCutAndTerminated) {
  char buf[64];
  EXPECT_EQ(ErrnoTextBuffer(ENOENT, buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "No such file or directory");
  char small[8];
  // Filling the buffer with 'x' makes a missing terminator visible. "No such" and its terminator
  // use exactly 8 bytes, and cutting the text still counts as success.
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(ErrnoTextBuffer(ENOENT, small, sizeof(small)), 0);
  EXPECT_STREQ(small, "No such");
}

TEST(Wrappers, CTimeAndLoginNameLength) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The text has 25 characters with its newline, so at least 26 bytes are needed. TZ is set above
  // because the result is in local time.
  char buf[32];
  time_t epoch = 0;
  EXPECT_EQ(FormatCTime(&epoch, buf), buf);
  EXPECT_STREQ(buf, "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(GetMaxLoginNameLength(), 32);
}

TEST(Wrappers, PSelectReportsItsError) {
  Pipe p;
  ASSERT_EQ(::write(p.w(), "x", 1), 1);
  fd_set readSet;
  FD_ZERO(&readSet);
  FD_SET(p.r(), &readSet);
  // A zero time-out only polls, so the call cannot hang if the descriptor is not ready.
  struct timespec zero = {0, 0};
  int error = 77;
  EXPECT_EQ(PSelect(p.r() + 1, &readSet, nullptr, nullptr, &zero, nullptr, &error), 1);
  EXPECT_EQ(error, 0);

  // Duplicating and then closing yields a valid number that is no longer open, which the call must
  // reject with EBADF. The code is checked through the error argument.
  int closed = ::dup(p.r());
  ::close(closed);
  FD_ZERO(&readSet);
  FD_SET(closed, &readSet);
  EXPECT_EQ(PSelect(closed + 1, &readSet, nullptr, nullptr, &zero, nullptr, &error), -1);
  EXPECT_EQ(error, EBADF);
}

// ---- Program name -----------------------------------------------------------------------

TEST(ProgramName, KeptWhenSetFilledFromProcWhenEmpty) {
  // The name is a global of the C library, so it is saved here and put back at the end. The
  // replacements are static arrays, so the global never points at a dead local.
  char* original = program_invocation_short_name;
  static char given[] = "given";
  program_invocation_short_name = given;
  InitProgramName();
  EXPECT_STREQ(program_invocation_short_name, "given");

  static char empty[] = "";
  // Sets the name that /proc reports for the process. The kernel keeps at most 15 characters, and
  // this one has 11.
  ASSERT_EQ(::prctl(PR_SET_NAME, "osport-name", 0, 0, 0), 0);
  program_invocation_short_name = empty;
  InitProgramName();
  EXPECT_STREQ(program_invocation_short_name, "osport-name");

  // Emptied again so that the logger has to trigger the lookup itself instead of finding the name
  // filled in above.
  program_invocation_short_name = empty;
  EXPECT_STREQ(vorn::logProgramName(), "osport-name") << "the logger's program name comes from here";
  program_invocation_short_name = original;
}

TEST(ProgramName, UnknownWhenProcCannotTell) {
  REQUIRE_PRIVATE_MOUNTS();
  std::string err;
  // An empty file system over /proc hides the process's own entry, so there is no name to read.
  ASSERT_TRUE(vorn_test::mountTmpfs("/proc", &err)) << err;
  char* original = program_invocation_short_name;
  static char empty[] = "";
  program_invocation_short_name = empty;
  InitProgramName();
  EXPECT_STREQ(program_invocation_short_name, "unknown");
  program_invocation_short_name = original;
  // The lazy detach succeeds even if something still has a file open there, so /proc is visible
  // again for whatever runs next.
  EXPECT_EQ(::umount2("/proc", MNT_DETACH), 0);
}

}  // namespace
