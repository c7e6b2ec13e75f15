// Helpers of the file utility tests: a private /tmp on a tmpfs of its own
// (so that its mode may be changed), small and read-only file systems, and
// running a piece of a test as the unprivileged user nobody, the names in a
// directory.
#ifndef TESTS_SUPPORT_FILE_TESTING_H_
#define TESTS_SUPPORT_FILE_TESTING_H_

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <dirent.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace file_testing {

// The names in dir, without "." and ".."; empty when it cannot be read.
inline std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  vorn::DirHolder d(::opendir(dir.c_str()));
  if (!d.get()) return names;
  while (struct dirent* e = ::readdir(d.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  return names;
}

const uid_t NOBODY = 65534;
const gid_t NOGROUP = 65534;

// Mounts a tmpfs with the mount options over dir, which must exist.
inline bool mountTmpfsWith(const std::string& dir, const std::string& options, std::string* err) {
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    *err = "mount tmpfs (" + options + ") on " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Makes the file system mounted at dir read-only.
inline bool remountReadOnly(const std::string& dir, std::string* err) {
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    *err = "remount " + dir + " read-only: " + std::strerror(errno);
    return false;
  }
  return true;
}

inline void mkdirOwned(const std::string& dir, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  ::mkdir(dir.c_str(), mode);
  ::chmod(dir.c_str(), mode);  // whatever the umask
  if (::chown(dir.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << dir << ": " << std::strerror(errno);
}

inline void writeOwned(const std::string& path, const std::string& content, mode_t mode, uid_t uid = 0,
                       gid_t gid = 0) {
  vorn_test::writeFile(path, content, mode);
  ::chmod(path.c_str(), mode);
  if (::chown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
}

inline void symlinkOwned(const std::string& target, const std::string& link, uid_t uid = 0, gid_t gid = 0) {
  if (::symlink(target.c_str(), link.c_str()) != 0)
    ADD_FAILURE() << "symlink " << link << ": " << std::strerror(errno);
  if (::lchown(link.c_str(), uid, gid) != 0) ADD_FAILURE() << "lchown " << link << ": " << std::strerror(errno);
}

// Runs fn in a child process and returns the text it returned (or a text
// naming the exception it threw).
inline std::string inChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "<pipe failed>";
  pid_t pid = ::fork();
  if (pid < 0) return "<fork failed>";
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = fn();
    } catch (const std::exception& e) {
      result = std::string("<exception: ") + e.what() + ">";
    }
    size_t off = 0;
    while (off < result.size()) {
      ssize_t n = ::write(fds[1], result.data() + off, result.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// Runs fn in a child process whose real, effective and saved ids are
// nobody's and which has no supplementary groups.
inline std::string asNobody(const std::function<std::string()>& fn) {
  return inChild([&fn]() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
        ::setresuid(NOBODY, NOBODY, NOBODY) != 0)
      return std::string("<cannot become nobody: ") + std::strerror(errno) + ">";
    return fn();
  });
}

// Runs fn in a child process whose root directory is dir.
inline std::string inChroot(const std::string& dir, const std::function<std::string()>& fn) {
  return inChild([&dir, &fn]() {
    if (::chroot(dir.c_str()) != 0 || ::chdir("/") != 0)
      return std::string("<chroot failed: ") + std::strerror(errno) + ">";
    return fn();
  });
}

// A private /tmp on a fresh tmpfs (mode 0755) when the test runs as root in
// a mount namespace of its own, so that the machine's /tmp is never written;
// otherwise the machine's /tmp. Temporary directories are to be made in the
// test body, after this set-up.
class PrivateTmp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
  }
};

// A private /tmp on a fresh tmpfs of mode 0755 (not world-writable, unlike the
// machine's), with /etc/morvex and /var/log of its own for the log file.
class PrivateTmpTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    ASSERT_EQ(0, ::chmod("/tmp", 0755));
  }

  // Loads a configuration that logs "util.file" from the given level on.
  void logFileUtil(const char* level = "DEBUG") {
    log_testing::loadConfig(log_testing::fileConfig(std::string("log.util.file: ") + level + "\n"));
  }

  // The log lines written since the configuration was loaded, as
  // "<LEVEL> util.file <text>" bodies.
  std::vector<std::string> lines() { return log_testing::logBodies(); }
};

}  // namespace file_testing

#endif  // TESTS_SUPPORT_FILE_TESTING_H_
