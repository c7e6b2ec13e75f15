// The NIS watchdog program: single-instance start, the probe by RPC null
// call, and the restart through the NIS flush tool.
#include "wardle/wardledog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <rpc/rpc.h>

#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"
#include "wardle/constants.h"

const char* const WARDLE_LOCKFILE = "/var/run/wardle.lock";
int lockfd = -1;
int32_t gNivaroPid = 0;

namespace {

const char* const LOGGER_NAME = "watchdog.nis";
const char* const FLUSH_TOOL = "/usr/share/morvex/bin/brindle";
const char* const FLUSH_RESTART_ARG = "-r";

// The NIS server protocol's program, version and null procedure.
const unsigned long YPPROG = 100004;
const unsigned long YPVERS = 2;
const unsigned long YPPROC_NULL = 0;

// xdr_void as the codec type of the RPC client (through the generic
// function pointer type, which converts to any other without a warning).
const xdrproc_t XDR_VOID = reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));

// Exit statuses of the program.
enum ExitStatus { EXIT_RESTARTED = 0, EXIT_OTHER = 1 };

// How many times a lock held by an older watchdog is tried again.
const int LOCK_RETRIES = 5;

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// The largest pid the kernel hands out (/proc/sys/kernel/pid_max); the
// kernel's own limit when the file cannot be read.
long long largestPid() {
  const long long limit = 4194304;
  const std::string text = vorn::readFile("/proc/sys/kernel/pid_max");
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || value < 1) return limit;
  return value;
}

// The daemon's pid from the leading decimal number of text (as strtol reads
// it); 0, which the caller refuses, when there is none or it lies outside 1
// to the largest pid: "-1" or "4294967295" would otherwise wrap around to
// pid -1, which kill() takes as every process.
int32_t parsePid(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno != 0 || value < 1 || value > largestPid()) return 0;
  return static_cast<int32_t>(value);
}

// The start time of a process (field 22 of /proc/PID/stat, clock ticks since
// boot); 0 when the process does not exist, has ended (a zombie waiting for
// its parent) or the file cannot be read.
unsigned long long processStartTime(int32_t pid) {
  if (pid <= 0) return 0;
  const std::string stat = vorn::readFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold blanks and parentheses: fields count from the last ")".
  std::string::size_type close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* p = stat.c_str() + close + 1;
  // Fields 3 (state) to 21 come before the start time.
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0') return 0;
    if (field == 3 && (*p == 'Z' || *p == 'X')) return 0;
    if (field == 22) return std::strtoull(p, nullptr, 10);
    while (*p != ' ' && *p != '\0') ++p;
  }
  return 0;
}

// Takes the lock file; an older watchdog holding it is killed. Problems are
// logged and the program goes on without the lock.
void takeLockFile() {
  vorn::LoggerPtr log = logger();
  int holder = 0;
  lockfd = ZavLock(WARDLE_LOCKFILE, &holder);
  if (lockfd == -1) {
    VORN_LOG_SYSERR(log, vorn::Logger::ERROR, errno, "create lock file(%s) failed", WARDLE_LOCKFILE);
    return;
  }
  if (holder == -1) {
    VORN_LOG_SYSERR(log, vorn::Logger::ERROR, errno, "lock lock file(%s) failed", WARDLE_LOCKFILE);
    return;
  }
  if (holder == 0) return;
  VORN_LOG(log, vorn::Logger::WARN, "Killing existing wardle process %d", holder);
  if (::kill(holder, SIGKILL) != 0) VORN_LOG(log, vorn::Logger::WARN, "couldn't kill the lock holder %d", holder);
  int result = holder;
  for (int attempt = 0; attempt < LOCK_RETRIES && result != 0; ++attempt) {
    ::sleep(1);
    result = ZavLock(lockfd);
    if (result > 0) holder = result;
  }
  if (result != 0)
    VORN_LOG(log, vorn::Logger::ERROR, "lock still held by %d.  There may be multiple watchdogs...", holder);
}

// The process that makes one RPC call. The RPC client keeps per-thread state
// that a thread cancelled inside the call leaves locked (the thread then
// hangs in its own exit), so the call runs in a child process, and a checker
// stopped while it waits kills and reaps that child on the way out.
class ProbeChild {
 public:
  explicit ProbeChild(pid_t pid) : m_pid(pid) {}
  ~ProbeChild() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  // Waits for the child to end (a cancellation point): its exit status, -1
  // when it did not exit normally.
  int wait() {
    int status = 0;
    pid_t done;
    do {
      done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    m_pid = 0;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid;  // 0 once reaped
};

}  // namespace

JUVO_CANCELLATION_POINT int RpcPingYP(std::string host) {
  int status = RPC_SYSTEMERROR;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child makes the call and hands its status back as exit status.
    ::_exit(::callrpc(host.c_str(), YPPROG, YPVERS, YPPROC_NULL, XDR_VOID, nullptr, XDR_VOID, nullptr));
  }
  if (pid > 0) {
    ProbeChild child(pid);
    const int exitStatus = child.wait();
    if (exitStatus >= 0) status = exitStatus;
  }
  vorn::LoggerPtr log = logger();
  VORN_LOG(log, vorn::Logger::TRACE, "rpc ping %s returned %d\n", host.c_str(), status);
  return status;
}

Wardledog::Wardledog(int64_t checkTimeout, int64_t checkFrequency, int64_t deathTimeout, int64_t maxTimeout,
                     uint32_t retryMax, int64_t startupDelay, int32_t daemonPid,
                     unsigned long long startTimeOfDaemon, const std::string& address)
    : Watchdog(checkTimeout, checkFrequency, maxTimeout, retryMax, nullptr, nullptr, nullptr),
      m_deathTimeout(deathTimeout),
      m_flushCommand{const_cast<char*>(FLUSH_TOOL), const_cast<char*>(FLUSH_RESTART_ARG), nullptr},
      m_daemonPid(daemonPid),
      m_daemonAddress(address),
      m_startupGrace(startupDelay + 1),
      m_daemonStartTime(startTimeOfDaemon) {}

Wardledog::~Wardledog() { cleanupThread(); }

bool Wardledog::isSameDaemon() const {
  return m_daemonStartTime != 0 && processStartTime(m_daemonPid) == m_daemonStartTime;
}

void Wardledog::restart(bool /*planned*/) {
  vorn::LoggerPtr log = logger();
  try {
    if (m_daemonPid != 0) {
      // A pid whose process has another start time was reused: the daemon
      // is gone and the other process is left alone.
      if (isSameDaemon()) {
        VORN_LOG(log, vorn::Logger::DEBUG, "signalling nivaro[%ld] with %s", static_cast<long>(m_daemonPid),
                 "SIGABRT");
        if (::kill(m_daemonPid, SIGABRT) == 0) {
          const time_t sent = ::time(nullptr);
          while (::time(nullptr) <= sent + m_deathTimeout) {
            ::sleep(1);
            if (::kill(m_daemonPid, 0) != 0 || !isSameDaemon()) break;
          }
        }
      }
    }
    if (lockfd != -1) {
      ZavUnlock(lockfd);
      ::close(lockfd);
      lockfd = -1;
    }
    VORN_LOG(log, vorn::Logger::INFO, "restarting nivaro");
    int fds[3] = {0, 1, 2};
    if (spawnfv(1, 3, fds, FLUSH_TOOL, m_flushCommand, -1, false, false, nullptr) < 0) {
      const int err = errno;
      VORN_LOG(log, vorn::Logger::ERROR, "error when restarting nivaro Morvex 5.7.0-207: %s(errno=%d)",
               std::strerror(err), err);
    }
  } catch (const std::exception& e) {
    VORN_LOG(log, vorn::Logger::ERROR, "error restarting nivaro Morvex 5.7.0-207: %s", e.what());
  }
  VORN_LOG(log, vorn::Logger::DEBUG, "exiting");
  ::exit(EXIT_RESTARTED);
}

void Wardledog::stop() {
  vorn::LoggerPtr log = logger();
  VORN_LOG(log, vorn::Logger::ERROR,
           "Watchdog could not reach here, because we have not set any flag file(m_flag_file_stop).");
  ::exit(EXIT_OTHER);
}

void Wardledog::expireCache() {}

JUVO_CANCELLATION_POINT bool Wardledog::checkRunning() {
  vorn::LoggerPtr log = logger();
  if (m_daemonPid == 0) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Skip checking as nivaro is not running");
    return false;
  }
  if (::time(nullptr) < startTime() + m_startupGrace) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Skip checking as nivaro is just up");
    return true;
  }
  VORN_LOG(log, vorn::Logger::DEBUG, "Checking if nivaro is running by rpc call...");
  const int status = RpcPingYP(m_daemonAddress);
  if (status != 0) {
    VORN_LOG(log, vorn::Logger::ERROR, "nivaro is not running properly (return code %i: %s)", status,
             ::clnt_sperrno(static_cast<enum clnt_stat>(status)));
    return false;
  }
  VORN_LOG(log, vorn::Logger::DEBUG, "nivaro is running and responses to rpc call");
  return true;
}

int main(int argc, char** argv) {
  try {
    vorn::LoggerPtr log = logger();
    vorn::Properties* props = vorn::Props(false, false);
    if (::setpgid(0, 0) != 0) VORN_LOG(log, vorn::Logger::WARN, "can't set session id");
    const uid_t uid = ::geteuid();
    if (uid != 0) {
      VORN_LOG(log, vorn::Logger::ERROR, "Watchdog was invoked by uid %d.  The watchdog must be invoked by root. ",
               static_cast<int>(uid));
      ::exit(EXIT_OTHER);
    }
    takeLockFile();
    if (argc < 2) {
      VORN_LOG(log, vorn::Logger::ERROR, "Watchdog invocation is missing the required pid argument");
      ::exit(EXIT_OTHER);
    }
    gNivaroPid = parsePid(argv[1]);
    if (gNivaroPid == 0) {
      VORN_LOG(log, vorn::Logger::ERROR, "Invalid pid of '%s'", argv[1]);
      ::exit(EXIT_OTHER);
    }
    const unsigned long long daemonStartTime = processStartTime(gNivaroPid);
    std::string args;
    for (int i = 2; i < argc; ++i) args += std::string(" ") + argv[i];
    VORN_LOG(log, vorn::Logger::DEBUG, "Starting watchdog on nivaro pid = %d, args = '%s'", gNivaroPid,
             args.c_str());

    const int64_t checkTimeout = props->getTime(nis::PROP_WATCH_CHECK_TIMEOUT, 's', 30);
    const int64_t checkFrequency = props->getTime(nis::PROP_WATCH_CHECK_FREQUENCY, 's', 20);
    const int64_t deathTimeout = props->getTime(nis::PROP_WATCH_DEATH_TIMEOUT, 's', 600);
    const int64_t maxTimeout = props->getTime(nis::PROP_WATCH_MAX_TIMEOUT, 's', 300);
    const std::string retryText = props->getProperty(nis::PROP_WATCH_RETRY_MAX, "");
    const uint32_t retryMax = retryText.empty() ? 2 : atoui(retryText.c_str());
    const int64_t startupDelay = props->getTime(nis::PROP_STARTUP_TIME, 's', 180);
    const std::string address = props->getProperty(nis::PROP_WATCH_NET_ADDR, "127.0.0.1");

    std::unique_ptr<Wardledog> watchdog(new Wardledog(checkTimeout, checkFrequency, deathTimeout, maxTimeout,
                                                      retryMax, startupDelay, gNivaroPid, daemonStartTime,
                                                      address));
    watchdog->run();
    watchdog.reset();
    VORN_LOG(log, vorn::Logger::ERROR, "exited unexpectedly");
    ::exit(EXIT_OTHER);
  } catch (const std::exception& e) {
    vorn::LoggerPtr log = logger();
    VORN_LOG(log, vorn::Logger::ERROR, "exiting with error: %s", e.what());
  }
  return EXIT_OTHER;
}
