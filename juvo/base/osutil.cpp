// Facts about the local host: active users, host names and the joined names,
// and the TCP connect probe.
#include "juvo/base/include/osutil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmp.h>

#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "base.osutil";
const char* const PROC_DIR = "/proc";
const char* const USER_ACCOUNTING_FILE = "/var/run/utmp";

const size_t USER_CHARS = 32;
const size_t LINE_CHARS = 32;
const size_t HOST_CHARS = 256;

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// The user-accounting interface has one cursor per process: scans are
// serialised on this mutex.
vorn::Mutex g_userAccountingMutex;

// 0 not yet chosen, 1 the utmp interface, 2 the utmpx interface.
int g_userAccountingMode = 0;
const int MODE_UTMP = 1;
const int MODE_UTMPX = 2;

// In utmp mode each entry is copied here; valid until the next read.
struct utmpx g_utmpEntry;

bool isDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

std::string upToFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

std::string localHostName(bool* ok) {
  char buffer[263];
  std::memset(buffer, 0, sizeof buffer);
  *ok = ::gethostname(buffer, sizeof buffer - 1) == 0;
  return *ok ? std::string(buffer) : std::string();
}

// Calls visit with the owner of every entry of /proc (the processes) until it
// returns false; an entry that cannot be read is logged at DEBUG as
// "<caller>: Skipping <path>: stat failed: ..." and passed over. False when
// /proc cannot be opened (errno tells why).
bool walkProcOwners(const char* caller, const std::function<bool(uid_t owner)>& visit) {
  vorn::DirHolder dir(::opendir(PROC_DIR));
  if (!dir.get()) return false;
  while (struct dirent* entry = ::readdir(dir.get())) {
    if (isDotEntry(entry->d_name)) continue;
    std::string path = std::string(PROC_DIR) + "/" + entry->d_name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      int err = errno;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s: Skipping %s: stat failed: (%d) %s", caller, path.c_str(), err,
               std::strerror(err));
      continue;
    }
    if (!visit(st.st_uid)) break;
  }
  return true;
}

}  // namespace

std::set<int> CurrentUsers() {
  std::set<int> uids;
  if (!walkProcOwners("CurrentUsers", [&uids](uid_t owner) {
        uids.insert(static_cast<int>(owner));
        return true;
      })) {
    int err = errno;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "CurrentUsers: can't read /proc directory: (%d) %s", err,
             std::strerror(err));
    return uids;
  }
  vorn::LoggerPtr log = logger();
  VORN_LOG(log, vorn::Logger::TRACE, "%d users currently logged in:", static_cast<int>(uids.size()));
  for (int uid : uids) VORN_LOG(log, vorn::Logger::TRACE, "currently logged in uid %d", uid);
  return uids;
}

std::set<std::string> CurrentUsers_UTMP() {
  std::set<std::string> names;
  vorn::Lock lock(g_userAccountingMutex);
  vorn::openUserAccounting();
  while (struct utmpx* entry = vorn::nextUserAccountingEntry()) {
    if (entry->ut_type != USER_PROCESS || entry->ut_user[0] == '\0') continue;
    std::string user(entry->ut_user, ::strnlen(entry->ut_user, std::min(sizeof entry->ut_user, USER_CHARS)));
    if (names.count(user)) continue;
    if (::kill(entry->ut_pid, 0) == 0) names.insert(user);
  }
  vorn::closeUserAccounting();
  vorn::LoggerPtr log = logger();
  VORN_LOG(log, vorn::Logger::TRACE, "%d users currently logged in:", static_cast<int>(names.size()));
  for (const std::string& name : names) VORN_LOG(log, vorn::Logger::TRACE, "user %s", name.c_str());
  return names;
}

bool IsActiveUsername(const std::string& name, int uid) {
  (void)name;
  bool found = false;
  if (!walkProcOwners("IsActiveUsername", [&found, uid](uid_t owner) {
        found = static_cast<int>(owner) == uid;
        return !found;
      })) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "can't find /proc directory.");
    return false;
  }
  return found;
}

std::string joinedHostName() { return vorn::toLower(vorn::loadSettingWithDefault(SETTING_HOST_NAME, "")); }

std::string shortLocalHostName() {
  bool ok = false;
  std::string name = localHostName(&ok);
  if (!ok) return std::string();
  return vorn::toLower(upToFirstDot(name));
}

std::string longHostName() {
  bool ok = false;
  std::string name = localHostName(&ok);
  if (!ok) return std::string();
  // The resolver's result area is shared: the name is copied under the lock,
  // one for the process, made at the first call whichever thread makes it.
  static vorn::Mutex resolverMutex;
  vorn::Lock lock(resolverMutex);
  struct hostent* host = ::gethostbyname(name.c_str());
  if (host && host->h_name) name = host->h_name;
  return vorn::toLower(name);
}

std::string shortJoinedHostName() {
  std::string joined = joinedHostName();
  if (joined.find('.') == std::string::npos) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "No dots found in the joinname %s.", joined.c_str());
    return std::string();
  }
  return vorn::toLower(upToFirstDot(joined));
}

std::string preWin2kHostName() {
  std::string name = vorn::loadSettingWithDefault(SETTING_PREW2K_HOST_NAME, "");
  if (!name.empty()) return name;
  name = shortJoinedHostName();
  if (::getuid() == 0) vorn::saveSetting(SETTING_PREW2K_HOST_NAME, name, vorn::SETTING_PUBLIC, true, true);
  return name;
}

std::string machineAccountName() { return vorn::toLower(preWin2kHostName() + "$"); }

int TcpConnectProbe(const struct sockaddr_in& address) {
  const int64_t timeout = vorn::Props()->getTime(vorn::PN::KELVARD_TCP_CONNECT_TIMEOUT, 's', 10);
  vorn::FdHolder sock(::socket(AF_INET, SOCK_STREAM, 0));
  if (sock.get() < 0) return 1;
  int flags = ::fcntl(sock.get(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(sock.get(), F_SETFL, flags | O_NONBLOCK) < 0) return 1;
  if (::connect(sock.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof(struct sockaddr_in)) == 0)
    return 0;
  if (errno != EINPROGRESS) return 1;

  // poll, not select: a daemon's descriptors may lie beyond what a select set
  // can name. A negative time-out is no valid wait: the probe fails. Waits
  // beyond what poll can express in milliseconds (24 days) are cut to that.
  if (timeout < 0) return 1;
  struct pollfd writable;
  writable.fd = sock.get();
  writable.events = POLLOUT;
  writable.revents = 0;
  const int waitMs = timeout > INT_MAX / 1000 ? INT_MAX : static_cast<int>(timeout * 1000);
  int ready = ::poll(&writable, 1, waitMs);
  if (ready == 0) return -1;
  if (ready < 0) return errno == EINTR ? -1 : 1;

  int soError = 0;
  socklen_t length = sizeof soError;
  if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) return 1;
  return soError == 0 ? 0 : 1;
}

namespace vorn {

void openUserAccounting() {
  if (g_userAccountingMode == 0) g_userAccountingMode = ::access(USER_ACCOUNTING_FILE, F_OK) == 0 ? MODE_UTMPX : MODE_UTMP;
  if (g_userAccountingMode == MODE_UTMPX)
    ::setutxent();
  else
    ::setutent();
}

struct utmpx* nextUserAccountingEntry() {
  if (g_userAccountingMode == MODE_UTMPX) return ::getutxent();
  while (struct utmp* entry = ::getutent()) {
    if (entry->ut_user[0] == '\0') continue;
    std::memset(&g_utmpEntry, 0, sizeof g_utmpEntry);
    g_utmpEntry.ut_type = USER_PROCESS;
    g_utmpEntry.ut_pid = entry->ut_pid;
    std::strncpy(g_utmpEntry.ut_user, entry->ut_user,
                 std::min(std::min(sizeof g_utmpEntry.ut_user, sizeof entry->ut_user), USER_CHARS));
    std::strncpy(g_utmpEntry.ut_line, entry->ut_line,
                 std::min(std::min(sizeof g_utmpEntry.ut_line, sizeof entry->ut_line), LINE_CHARS));
    std::strncpy(g_utmpEntry.ut_host, entry->ut_host,
                 std::min(std::min(sizeof g_utmpEntry.ut_host, sizeof entry->ut_host), HOST_CHARS));
    g_utmpEntry.ut_tv.tv_sec = entry->ut_tv.tv_sec;
    return &g_utmpEntry;
  }
  return nullptr;
}

void closeUserAccounting() {
  if (g_userAccountingMode == MODE_UTMPX)
    ::endutxent();
  else
    ::endutent();
}

time_t currentTime() { return ::time(nullptr); }

}  // namespace vorn
