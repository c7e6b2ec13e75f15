#include "support/testenv.h"

#include "support/private_mounts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <krb5.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn_test {

namespace {
bool g_privateMounts = false;
std::string g_reason = "not set up";
// The mount namespace the process started in, kept open once it has entered
// its private one; -1 otherwise.
int g_originalMountNs = -1;

// The source and build trees of the tests, and those kept visible (below).
std::vector<std::string> projectRoots();

}  // namespace

// Called once by the test main.
void setUpPrivateMounts() {
  if (::geteuid() != 0) {
    g_reason = "not running as root";
    return;
  }
  int original = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  // The system's own configuration, state and log directories are fresh
  // tmpfs in every test process from the start, and /etc, /var and /usr are
  // copy-on-write: a test that writes there without mounting a directory
  // itself changes nothing on the machine and meets no other test's files.
  std::string why;
  if (!private_mounts::enter(projectRoots(), &why)) {
    g_reason = why;
    if (original >= 0) ::close(original);
    return;
  }
  g_originalMountNs = original;
  g_privateMounts = true;
  g_reason.clear();
}

bool havePrivateMounts() { return g_privateMounts; }
const std::string& privateMountsReason() { return g_reason; }

namespace {
// The source tree and the build tree of the tests: a tmpfs mounted over a
// directory that holds them (the checkout may live under /tmp) must not hide
// the test programs, stand-ins and fixtures.
std::vector<std::string>& keptTrees() {
  static std::vector<std::string> trees;
  return trees;
}

std::vector<std::string> projectRoots() {
  std::vector<std::string> roots;
  for (const char* testsDir : {JUVO_TEST_SOURCE_DIR, JUVO_TEST_BINARY_DIR}) {
    std::string d(testsDir);
    std::string::size_type slash = d.rfind('/');
    if (slash != std::string::npos && slash > 0) d.erase(slash);
    roots.push_back(d);
  }
  for (const std::string& tree : keptTrees()) roots.push_back(tree);
  return roots;
}
}  // namespace

void keepVisible(const std::string& dir) {
  for (const std::string& tree : keptTrees())
    if (tree == dir) return;
  keptTrees().push_back(dir);
}

bool processMorvexDir(std::string* err) {
  static bool mounted = false;
  static std::string failure;
  if (!mounted && failure.empty()) {
    mounted = mountTmpfs("/var/morvex", &failure);
    if (mounted) failure.clear();
    if (!mounted && failure.empty()) failure = "mount of /var/morvex failed";
  }
  if (!mounted && err != nullptr) *err = failure;
  return mounted;
}

bool privateMorvexDirs(Mounts& mounts, std::string* err) {
  return mounts.tmpfs("/etc/morvex", err) && mounts.tmpfs("/var/log", err) && processMorvexDir(err);
}

bool mountTmpfs(const std::string& dir, std::string* err, const std::string& options) {
  // The project trees that lie below dir stay visible in the new tmpfs.
  return private_mounts::freshTmpfs(dir, projectRoots(), options, err);
}

bool bindMount(const std::string& src, const std::string& dst, std::string* err) {
  if (::mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    if (err) *err = "bind " + src + " on " + dst + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) private_mounts::makeDirectories(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/juvotest.XXXXXX";
  char* d = ::mkdtemp(tmpl);
  m_path = d ? d : "/tmp";
  ::chmod(m_path.c_str(), 0755);
}

namespace {

// Detaches every mount of this process's namespace that shows a file of dir
// (bound over a fixed path) or lies inside dir, so that dir can be removed.
void detachMountsOf(const std::string& dir) {
  const std::string base = dir.substr(dir.rfind('/') + 1) + "/";
  for (int round = 0; round < 64; ++round) {
    std::ifstream in("/proc/self/mountinfo");
    std::vector<std::string> targets;
    std::string line;
    while (std::getline(in, line)) {
      // "id parent major:minor root mountpoint ..."
      std::istringstream fields(line);
      std::string id, parent, device, root, point;
      fields >> id >> parent >> device >> root >> point;
      if (root.find(base) != std::string::npos || point.compare(0, dir.size() + 1, dir + "/") == 0)
        targets.push_back(point);
    }
    if (targets.empty()) return;
    bool detached = false;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
      detached = ::umount2(it->c_str(), MNT_DETACH) == 0 || detached;
    if (!detached) return;
  }
}

// Removes dir from the mount namespace the process started in, where none of
// this namespace's mounts exist: a file of dir bound over a path that a later
// mount covers cannot be detached by that path, so it stays a mount point
// here and cannot be removed here. The kernel drops such mounts when their
// file is removed from another namespace. Only when dir is the same directory
// there (it is not when it lies in a file system mounted in this namespace).
// True when the directory is gone.
bool removeFromOriginalNamespace(const std::string& dir) {
  struct stat here;
  if (g_originalMountNs < 0 || ::stat(dir.c_str(), &here) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    struct stat there;
    if (::setns(g_originalMountNs, CLONE_NEWNS) != 0 || ::stat(dir.c_str(), &there) != 0 ||
        there.st_dev != here.st_dev || there.st_ino != here.st_ino)
      ::_exit(2);
    ::execl("/bin/rm", "rm", "-rf", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::access(dir.c_str(), F_OK) != 0;
}

}  // namespace

TempDir::~TempDir() {
  if (m_path != "/tmp" && !m_path.empty()) {
    if (havePrivateMounts()) {
      detachMountsOf(m_path);
      if (removeFromOriginalNamespace(m_path)) return;
    }
    std::string cmd = "rm -rf '" + m_path + "'";
    int rc = std::system(cmd.c_str());
    (void)rc;
  }
}

int runCommand(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  if (st == -1) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

LoggedInUsers::LoggedInUsers(const std::vector<uid_t>& uids) {
  for (uid_t uid : uids) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Forked from a process that may have threads: only ids and waiting.
      if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
      for (;;) ::pause();
    }
    if (child < 0) {
      m_ready = false;
      continue;
    }
    m_children.push_back(child);
    const std::string proc = "/proc/" + std::to_string(child);
    m_ready = m_ready && spinUntil([&] {
      struct stat st;
      return ::stat(proc.c_str(), &st) == 0 && st.st_uid == uid;
    });
  }
}

LoggedInUsers::~LoggedInUsers() {
  for (pid_t child : m_children) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

std::string klistTime(time_t when) {
  char text[32] = {0};
  char fill = ' ';
  // klist's own choice: the first of the library's formats that fits.
  krb5_timestamp_to_sfstring(static_cast<krb5_timestamp>(when), text, 20, &fill);
  return text;
}

std::string commandOutput(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool Mounts::tmpfs(const std::string& dir, std::string* err) {
  if (!mountTmpfs(dir, err)) return false;
  m_points.push_back(dir);
  return true;
}

bool Mounts::bind(const std::string& src, const std::string& dst, std::string* err) {
  if (!bindMount(src, dst, err)) return false;
  m_points.push_back(dst);
  return true;
}

bool Mounts::overlay(const std::string& dir, const std::string& scratch, std::string* err) {
  if (!tmpfs(scratch, err)) return false;
  for (const char* layer : {"/upper", "/work"}) {
    if (::mkdir((scratch + layer).c_str(), 0755) != 0) {
      if (err) *err = "mkdir " + scratch + layer + ": " + std::strerror(errno);
      return false;
    }
  }
  const std::string options = "lowerdir=" + dir + ",upperdir=" + scratch + "/upper,workdir=" + scratch + "/work";
  if (::mount("overlay", dir.c_str(), "overlay", 0, options.c_str()) != 0) {
    if (err) *err = "overlay over " + dir + ": " + std::strerror(errno);
    return false;
  }
  m_points.push_back(dir);
  return true;
}

void Mounts::undo() {
  for (auto it = m_points.rbegin(); it != m_points.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  m_points.clear();
}

}  // namespace vorn_test
