// The operating-system layer of the base library: lock files, spawning,
// wrappers, the program name, the private temporary directory and Int64.
#include "juvo/util/include/osport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmpx.h>
#include <vector>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"

namespace {

// ---- Spawned children ----------------------------------------------------------

// Children started without waiting, or given up after a time-out; they are
// collected by ReapChildren so that none is left as a zombie.
vorn::Mutex g_childrenMutex;
std::list<pid_t> g_children;

void rememberChild(pid_t pid) {
  vorn::Lock hold(g_childrenMutex);
  g_children.push_back(pid);
}

// The open-files limit, read once and used by every later spawn.
long maxDescriptors() {
  static const long limit = [] {
    long n = ::sysconf(_SC_OPEN_MAX);
    return n > 0 ? n : 1024L;
  }();
  return limit;
}

// Closes every descriptor in [from, to) (to may be past the limit).
void closeRange(long from, long to) {
  if (from >= to) return;
  if (::close_range(static_cast<unsigned>(from), static_cast<unsigned>(to - 1), 0) == 0) return;
  for (long fd = from; fd < to; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor below limit that is not in keep (sorted, unique).
void closeAllBut(const std::vector<int>& keep, long limit) {
  long next = 0;
  for (int fd : keep) {
    if (fd >= limit) break;
    closeRange(next, fd);
    next = fd + 1;
  }
  closeRange(next, limit);
}

// Runs in the child (or, in mode 2, the calling process) before the exec.
// Only async-signal-safe calls: the parent may have other threads.
void remapDescriptors(int count, const int* fds, const std::vector<int>& keep, long limit) {
  closeAllBut(keep, limit);
  if (count <= 0) return;
  int largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, fds[i]);
  const int top = largest + 1;
  // Move every listed descriptor out of the way first, so that a listed
  // number that is also a target (fds = {1, 0}) is not overwritten early.
  for (int i = 0; i < count; ++i)
    if (fds[i] >= 0) ::dup2(fds[i], top + i);
  for (int i = 0; i < count; ++i)
    if (fds[i] >= 0) ::close(fds[i]);
  for (int i = 0; i < count; ++i) {
    if (fds[i] < 0) continue;
    ::dup2(top + i, i);
    ::close(top + i);
  }
}

void sleepHalfSecond() {
  struct timespec half = {0, 500000000L};
  while (::nanosleep(&half, &half) != 0 && errno == EINTR) {
  }
}

// Waits for the child without limit; the wait status, or -1 with errno.
int waitBlocking(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WUNTRACED);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
  }
}

// Polls the child every 0.5 s, 2 * timeout + 1 times at most.
int waitTimed(pid_t pid, int timeout, bool killOnTimeout) {
  long polls = 0;
  if (timeout >= 0 && timeout < (1 << 30)) polls = 2L * timeout + 1;
  for (long i = 0; i < polls; ++i) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid) return status;
    // A failed check must not read as the child's success (status 0).
    if (r < 0 && errno != EINTR) return -1;
    sleepHalfSecond();
  }
  if (killOnTimeout) ::kill(pid, SIGTERM);
  rememberChild(pid);
  errno = ETIMEDOUT;
  return -1;
}

// ---- Program name ----------------------------------------------------------------

pthread_mutex_t g_programNameMutex = PTHREAD_MUTEX_INITIALIZER;
char g_programName[4096];

// The text between the first "(" of /proc/self/stat and the ")" after it.
bool programNameFromProc(char* out, size_t size) {
  int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  size_t have = 0;
  while (have < sizeof(buf) - 1) {
    ssize_t n = ::read(fd, buf + have, sizeof(buf) - 1 - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  buf[have] = '\0';
  const char* open = std::strchr(buf, '(');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, ')');
  if (close == nullptr || close == open + 1) return false;
  size_t len = std::min(static_cast<size_t>(close - open - 1), size - 1);
  std::memcpy(out, open + 1, len);
  out[len] = '\0';
  return true;
}

// ---- Int64 -------------------------------------------------------------------------

int64_t parseDecimal(const std::string& text) {
  size_t start = 0;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    start = 1;
  }
  uint64_t value = 0;
  uint64_t power = 1;
  for (size_t i = text.size(); i > start; --i) {
    int64_t digit = static_cast<unsigned char>(text[i - 1]) - '0';
    value += static_cast<uint64_t>(digit) * power;
    power *= 10;
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

}  // namespace

// ---- Lock files ----------------------------------------------------------------------

int ZavLock(const char* path, int* holder) { return ZavLockMode(path, holder, 0); }

int ZavLockMode(const char* path, int* holder, mode_t mode) {
  *holder = -1;
  int fd = -1;
  struct stat st;
  bool exists = ::lstat(path, &st) == 0;
  if (exists && S_ISREG(st.st_mode)) {
    fd = ::open(path, O_RDWR);
  } else {
    // A link, directory or other entry in the way is replaced by a fresh file.
    if (exists && ::remove(path) != 0) return -1;
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL, 0700);
  }
  if (fd < 0) return -1;
  if (mode != 0) ::fchmod(fd, mode);
  *holder = ZavLock(fd);
  return fd;
}

namespace {

// A refused lock request: the holder's process id as the system reports it
// (0 when the lock went away in between), or -1.
int lockHolder(int fd) {
  if (errno != EACCES && errno != EAGAIN) return -1;
  struct flock fl;
  std::memset(&fl, 0, sizeof(fl));
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &fl) != 0) return -1;
  return fl.l_type == F_UNLCK ? 0 : fl.l_pid;
}

int setWholeFileLock(int fd, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof(fl));
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
  return lockHolder(fd);
}

}  // namespace

int ZavLock(int fd) { return setWholeFileLock(fd, F_WRLCK); }

int ZavUnlock(int fd) { return setWholeFileLock(fd, F_UNLCK); }

// ---- Processes --------------------------------------------------------------------------

namespace {

// The child's part of a spawn: only async-signal-safe calls from here on.
[[noreturn]] void execChild(int count, int* fds, const std::vector<int>& keep, long limit,
                            SpawnPreExecHook preExec, bool useEnv, const char* path, char* const argv[],
                            char* const environment[]) {
  remapDescriptors(count, fds, keep, limit);
  if (preExec != nullptr) preExec();
  if (useEnv)
    ::execve(path, argv, environment);
  else
    ::execv(path, argv);
  ::_exit(-errno);
}

}  // namespace

int SpawnProcessWithEnv(int mode, int count, int* fds, const char* path, char* const argv[], int timeout,
                        bool killOnTimeout, bool useEnv, SpawnPreExecHook preExec, char* const envp[]) {
  if (::access(path, X_OK) != 0) return -1;
  const long limit = maxDescriptors();

  // Everything the child needs is prepared here: after a fork in a threaded
  // process it may only make async-signal-safe calls.
  std::vector<int> keep;
  if (count > 0) {
    for (int i = 0; i < count; ++i)
      if (fds[i] >= 0) keep.push_back(fds[i]);
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  } else {
    // No list: the child keeps the standard three, nothing else leaks into it.
    keep = {0, 1, 2};
  }
  static char* const emptyEnv[] = {nullptr};
  char* const* environment = envp != nullptr ? envp : emptyEnv;

  pid_t pid = 0;
  {
    vorn::Lock hold(g_childrenMutex);
    if (mode != 2) pid = ::fork();
    // The child never leaves this scope: the mutex it inherited belongs to
    // the parent's thread, and unlocking it there would fail.
    if (pid == 0) execChild(count, fds, keep, limit, preExec, useEnv, path, argv, environment);
  }
  if (mode != 0 || pid < 0) {
    if (pid > 0) rememberChild(pid);
    return pid;
  }
  if (timeout == -1) return waitBlocking(pid);
  return waitTimed(pid, timeout, killOnTimeout);
}

int spawnfv(int mode, int count, int* fds, const char* path, char* const argv[], int timeout, bool killOnTimeout,
            bool useEnv, SpawnPreExecHook preExec) {
  return SpawnProcessWithEnv(mode, count, fds, path, argv, timeout, killOnTimeout, useEnv, preExec, nullptr);
}

int SpawnProcessTimed(int mode, int count, int* fds, const char* path, char* const argv[], int timeout,
                      bool killOnTimeout, bool useEnv) {
  return spawnfv(mode, count, fds, path, argv, timeout, killOnTimeout, useEnv, nullptr);
}

int SpawnProcess(int mode, int count, int* fds, const char* path, char* const argv[]) {
  return SpawnProcessTimed(mode, count, fds, path, argv, -1, false, false);
}

void ReapChildren() {
  vorn::Lock hold(g_childrenMutex);
  for (auto it = g_children.begin(); it != g_children.end();) {
    int status = 0;
    if (::waitpid(*it, &status, WNOHANG | WUNTRACED) == *it)
      it = g_children.erase(it);
    else
      ++it;
  }
}

// ---- Wrappers -------------------------------------------------------------------------------

SignalHandler SetSignalHandler(int signal, SignalHandler handler) {
  struct sigaction act;
  struct sigaction old;
  std::memset(&act, 0, sizeof(act));
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;
  if (::sigaction(signal, &act, &old) != 0) return SIG_ERR;
  return old.sa_handler;
}

int SetFsUid(uid_t uid) { return ::setfsuid(uid); }

int SetFsGid(gid_t gid) { return ::setfsgid(gid); }

uid_t currentFsUid() {
  uid_t euid = ::geteuid();
  uid_t current = static_cast<uid_t>(::setfsuid(euid));
  if (current != euid) ::setfsuid(current);
  return current;
}

gid_t currentFsGid() {
  gid_t egid = ::getegid();
  gid_t current = static_cast<gid_t>(::setfsgid(egid));
  if (current != egid) ::setfsgid(current);
  return current;
}

int ErrnoTextBuffer(int error, char* buffer, size_t length) {
  if (buffer == nullptr || length == 0) return 0;
  char work[1024];
  const char* text = ::strerror_r(error, work, sizeof(work));
  std::strncpy(buffer, text, length);
  buffer[length - 1] = '\0';
  return 0;
}

std::string ErrnoText(int error) {
  char work[1024];
  return ::strerror_r(error, work, sizeof(work));
}

char* FormatCTime(const time_t* when, char* buffer) { return ::ctime_r(when, buffer); }

int PSelect(int count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const struct timespec* timeout,
            const sigset_t* mask, int* error) {
  int r = ::pselect(count, readSet, writeSet, errorSet, timeout, mask);
  *error = r < 0 ? errno : 0;
  return r;
}

int GetMaxLoginNameLength() {
  static const int length = static_cast<int>(sizeof(((struct utmpx*)nullptr)->ut_user));
  return length;
}

void InitProgramName() {
  int err = ::pthread_mutex_lock(&g_programNameMutex);
  if (err != 0) VORN_THROW_SYS(err, err, "OS call failed");
  const char* name = program_invocation_short_name;
  if (name == nullptr || name[0] == '\0') {
    if (!programNameFromProc(g_programName, sizeof(g_programName)))
      std::snprintf(g_programName, sizeof(g_programName), "%s", "unknown");
    program_invocation_short_name = g_programName;
  }
  ::pthread_mutex_unlock(&g_programNameMutex);
}

// ---- Int64 ------------------------------------------------------------------------------

Int64::Int64(const std::string& text) { m_val = parseDecimal(text); }

const Int64 Int64::ZERO(0);
const Int64 Int64::MAXINT64(std::string("9223372036854775807"));

std::string Int64::toString() const {
  if (m_val == 0) return "0";
  uint64_t magnitude = m_val < 0 ? 0 - static_cast<uint64_t>(m_val) : static_cast<uint64_t>(m_val);
  char digits[24];
  size_t pos = sizeof(digits);
  digits[--pos] = '\0';
  while (magnitude != 0) {
    digits[--pos] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (m_val < 0) digits[--pos] = '-';
  return std::string(digits + pos);
}

std::ostream& operator<<(std::ostream& out, const Int64& v) { return out << v.toString(); }
