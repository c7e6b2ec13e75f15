// Test environment helpers: private mount namespaces for the fixed paths the
// library uses (/etc/morvex, /var/morvex, /var/log, ...), and small file helpers.
#ifndef TESTS_SUPPORT_TESTENV_H_
#define TESTS_SUPPORT_TESTENV_H_

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

namespace vorn_test {

// True when the test process runs as root inside a mount namespace of its own
// (set up by the test main before any test runs). Mounts made by a test then
// vanish with the process and never touch the machine's own files.
bool havePrivateMounts();

// Why private mounts are not available (for skip messages).
const std::string& privateMountsReason();

// Mounts a fresh, empty tmpfs over dir (created first when missing), with
// the mount options given ("size=150m,mode=0755"). The project's trees below
// dir stay visible. Returns false and fills *err on failure.
bool mountTmpfs(const std::string& dir, std::string* err = nullptr, const std::string& options = "mode=0755");

// Keeps dir visible under every later tmpfs of mountTmpfs that would cover
// it, as the source and build trees are (a peer's directory that the cases
// of a program share).
void keepVisible(const std::string& dir);

// Bind-mounts src over dst (file or directory; dst must exist).
bool bindMount(const std::string& src, const std::string& dst, std::string* err = nullptr);

// Writes content to path (creating parent directories), with the given mode.
void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644);

// Reads the whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// A fresh directory under /tmp, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
 private:
  std::string m_path;
};

// A one-shot gate: threads wait until it is opened. The bound only keeps a
// broken lock from hanging the test run.
class Gate {
 public:
  explicit Gate(std::chrono::milliseconds bound = std::chrono::seconds(30)) : m_bound(bound) {}
  void open() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_open = true;
    }
    m_cv.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cv.wait_for(l, m_bound, [this] { return m_open; });
  }

 private:
  const std::chrono::milliseconds m_bound;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

// Spins (yielding) until pred holds; the bound only stops a broken build from hanging.
template <typename Pred>
bool spinUntil(Pred pred) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::sched_yield();
  }
  return true;
}

// Runs f and checks that it throws Ex with exactly this message and code.
template <typename Ex, typename F>
::testing::AssertionResult throwsWith(F f, const std::string& message, int rc) {
  try {
    f();
  } catch (const Ex& e) {
    if (message != e.what())
      return ::testing::AssertionFailure() << "message \"" << e.what() << "\", expected \"" << message << "\"";
    if (rc != e.rc()) return ::testing::AssertionFailure() << "rc " << e.rc() << ", expected " << rc;
    return ::testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "other exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "nothing thrown";
}

// Runs f and hands back a copy of the Ex it threw; empty when it threw nothing
// (another exception passes through).
template <typename Ex, typename F>
std::optional<Ex> caught(F f) {
  try {
    f();
  } catch (const Ex& e) {
    return e;
  }
  return std::nullopt;
}

// The mounts a test made (tmpfs or bind), undone in reverse order when the
// holder goes.
class Mounts {
 public:
  Mounts() = default;
  ~Mounts() { undo(); }
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  // A fresh tmpfs over dir; false (with *err) on failure.
  bool tmpfs(const std::string& dir, std::string* err = nullptr);
  // src bound over dst; false (with *err) on failure.
  bool bind(const std::string& src, const std::string& dst, std::string* err = nullptr);
  // An overlay over dir whose lower layer is dir itself, so that files put
  // below dir change nothing on the host; its upper layer lives on a fresh
  // tmpfs over scratch. false (with *err) on failure.
  bool overlay(const std::string& dir, const std::string& scratch, std::string* err = nullptr);
  // Detaches every mount made so far, newest first.
  void undo();

 private:
  std::vector<std::string> m_points;
};

// One tmpfs over /var/morvex for the whole process, mounted by the first
// call: the object helpers' singletons keep their index files there open
// until exit, so a program whose cases make helpers calls this before the
// first helper is made, and each case empties what it uses. false (with
// *err) when the mount failed.
bool processMorvexDir(std::string* err = nullptr);
// The library's directories made private for one test: fresh tmpfs over
// /etc/morvex and /var/log (undone with mounts) and the process's
// /var/morvex (processMorvexDir).
bool privateMorvexDirs(Mounts& mounts, std::string* err = nullptr);

// Runs a shell command, returns its exit status (or -1).
int runCommand(const std::string& cmd);

// Runs a shell command and returns its standard output.
std::string commandOutput(const std::string& cmd);

// Users logged in while it lives: a process of each uid that only waits
// (the owners of processes are the host's logged-in users). The processes
// are killed and reaped at the end.
class LoggedInUsers {
 public:
  explicit LoggedInUsers(const std::vector<uid_t>& uids);
  ~LoggedInUsers();
  LoggedInUsers(const LoggedInUsers&) = delete;
  LoggedInUsers& operator=(const LoggedInUsers&) = delete;
  // Every process was made and runs as its uid.
  bool ready() const { return m_ready; }

 private:
  std::vector<pid_t> m_children;
  bool m_ready = true;
};

// A time as klist prints it (the C locale's date and time).
std::string klistTime(time_t when);

// Sets TZ (and the C library's zone) for one scope, then restores both.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (m_had)
      ::setenv("TZ", m_old.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  bool m_had;
  std::string m_old;
};

}  // namespace vorn_test

// Skips the current test unless it runs as root in a private mount namespace.
#define REQUIRE_PRIVATE_MOUNTS()                                          \
  do {                                                                    \
    if (!vorn_test::havePrivateMounts())                                  \
      GTEST_SKIP() << "needs root and a private mount namespace: "        \
                   << vorn_test::privateMountsReason();                   \
  } while (0)

#endif  // TESTS_SUPPORT_TESTENV_H_
