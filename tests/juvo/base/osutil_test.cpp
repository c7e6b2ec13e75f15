// Host facts: users owning processes, users logged in according to the
// user-accounting file, host names (through a private hosts file and a
// resolver configuration that names only loopback), the joined names from
// the settings store and the TCP connect probe.
#include "juvo/base/include/osutil.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_testing.h"
#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "support/testenv.h"
#include "juvo/util/include/thread.h"

namespace {

using file_testing::inChild;

const int TEST_UID = 54321;  // owns no process on the machine

// A process of another uid that lives until release(). The constructor
// returns once the child runs as that uid (pid() is -1 when it could not).
class ProcessOf {
 public:
  explicit ProcessOf(uid_t uid) {
    int fds[2];
    int ready[2];
    if (::pipe(fds) != 0) return;
    if (::pipe(ready) != 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[1]);
      ::close(ready[0]);
      if (::setresuid(uid, uid, uid) != 0) ::_exit(1);
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      ::close(ready[1]);
      while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(fds[0]);
    ::close(ready[1]);
    m_release = fds[1];
    char c = 0;
    ssize_t n;
    while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (n != 1) release();
  }
  ~ProcessOf() { release(); }
  ProcessOf(const ProcessOf&) = delete;
  ProcessOf& operator=(const ProcessOf&) = delete;
  pid_t pid() const { return m_pid; }
  void release() {
    if (m_release >= 0) ::close(m_release);
    m_release = -1;
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
};

// A pid that belonged to a process which is gone.
pid_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Private /etc/morvex, /var/morvex and /var/log for every test; log lines of
// every level go to the test log file. A child of inChild shares the test's
// mount namespace unless it unshares its own.
class OsUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    mount("/etc/morvex");
    // Saving a setting as root also creates /var/olvanti/tmp: keep it private.
    mount("/var/olvanti");
    mount("/var/morvex");
    mount("/var/log");
    configure("");
    vorn::clearSettingsCache();
    // The log file is opened while the whole file system is visible.
    VORN_LOG(vorn::GetLogger("osutil.test"), vorn::Logger::INFO, "start");
  }

  void TearDown() override { m_mounts.undo(); }

  void mount(const std::string& dir) {
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
  }

  void bind(const std::string& src, const std::string& dst) {
    std::string err;
    ASSERT_TRUE(m_mounts.bind(src, dst, &err)) << err;
  }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
  }

  // Whether "base.osutil" wrote this "LEVEL message" line.
  static bool hasLine(const std::string& line) {
    return log_testing::contains(log_testing::loggerLines("base.osutil"), line);
  }

  vorn_test::Mounts m_mounts;
};

// ---- Users owning processes -------------------------------------------------------

TEST_F(OsUtilTest, CurrentUsersAreTheOwnersOfProcEntries) {
  // A uid of this test alone: the other tests of this file run at the same
  // time in other processes and start processes of TEST_UID.
  const int OWN_UID = 54329;
  ProcessOf other(OWN_UID);
  ASSERT_GT(other.pid(), 0);
  std::set<int> users = CurrentUsers();
  EXPECT_TRUE(users.count(0));
  EXPECT_TRUE(users.count(OWN_UID));
  EXPECT_TRUE(IsActiveUsername("anyname", OWN_UID));
  EXPECT_TRUE(IsActiveUsername("", 0));
  EXPECT_TRUE(hasLine("TRACE " + std::to_string(users.size()) + " users currently logged in:"));
  EXPECT_TRUE(hasLine("TRACE currently logged in uid " + std::to_string(OWN_UID)));
  other.release();
  EXPECT_FALSE(CurrentUsers().count(OWN_UID));
  EXPECT_FALSE(IsActiveUsername("anyname", OWN_UID));
}

TEST_F(OsUtilTest, EmptyProcGivesNoUsers) {
  std::string got = inChild([] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("tmpfs", "/proc", "tmpfs", 0, "mode=0755") != 0) return std::string("setup");
    return std::to_string(CurrentUsers().size()) + (IsActiveUsername("root", 0) ? " active" : " inactive");
  });
  EXPECT_EQ("0 inactive", got);
}

TEST_F(OsUtilTest, UnreadableProcGivesNoUsers) {
  std::string got = inChild([] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("tmpfs", "/proc", "tmpfs", 0, "mode=0700") != 0) return std::string("setup");
    if (::setresuid(TEST_UID, TEST_UID, TEST_UID) != 0) return std::string("setuid");
    return std::to_string(CurrentUsers().size()) + (IsActiveUsername("x", TEST_UID) ? " active" : " inactive");
  });
  EXPECT_EQ("0 inactive", got);
  EXPECT_TRUE(hasLine("DEBUG CurrentUsers: can't read /proc directory: (13) Permission denied"));
  EXPECT_TRUE(hasLine("DEBUG can't find /proc directory."));
}

// ---- Users logged in -----------------------------------------------------------------

struct UtmpRecord {
  short type;
  pid_t pid;
  std::string user;
  const char* line;
};

void writeUtmp(const std::string& path, const std::vector<UtmpRecord>& records) {
  std::string bytes;
  for (const UtmpRecord& r : records) {
    struct utmpx entry;
    std::memset(&entry, 0, sizeof entry);
    entry.ut_type = r.type;
    entry.ut_pid = r.pid;
    std::strncpy(entry.ut_user, r.user.c_str(), sizeof entry.ut_user);  // a full field has no NUL
    std::strncpy(entry.ut_line, r.line, sizeof entry.ut_line - 1);
    std::strncpy(entry.ut_host, "client.example.com", sizeof entry.ut_host - 1);
    entry.ut_tv.tv_sec = static_cast<int32_t>(::time(nullptr));
    bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  vorn_test::writeFile(path, bytes, 0664);
}

// The user-accounting mode is chosen once per process: whether a scan ran
// in this process before (CTest runs every test in a process of its own).
bool g_scanned = false;
bool g_utmpMode = false;  // a first scan found no /var/run/utmp

class LoggedInTest : public OsUtilTest {
 protected:
  void SetUp() override {
    OsUtilTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // /var/run is /run on this system; a private one holds the test's file.
    mount("/run");
  }

  std::set<std::string> scan() {
    g_scanned = true;
    return CurrentUsers_UTMP();
  }
};

const std::string LONG_NAME = "abcdefghijklmnopqrstuvwxyz012345";  // 32 characters

TEST_F(LoggedInTest, UsersWithALiveLoginProcess) {
  if (g_utmpMode) GTEST_SKIP() << "an earlier test of this process chose the utmp interface";
  ProcessOf second(0);
  writeUtmp("/var/run/utmp", {
                                 {BOOT_TIME, 0, "reboot", "~"},
                                 {LOGIN_PROCESS, ::getpid(), "LOGIN", "tty1"},
                                 {USER_PROCESS, ::getpid(), "alice", "pts/0"},
                                 {USER_PROCESS, second.pid(), "alice", "pts/1"},
                                 {USER_PROCESS, deadPid(), "bob", "pts/2"},
                                 {DEAD_PROCESS, ::getpid(), "carol", "pts/3"},
                                 {USER_PROCESS, ::getpid(), "", "pts/4"},
                                 {USER_PROCESS, second.pid(), LONG_NAME, "pts/5"},
                             });
  EXPECT_EQ((std::set<std::string>{"alice", LONG_NAME}), scan());
  EXPECT_TRUE(hasLine("TRACE 2 users currently logged in:"));
  EXPECT_TRUE(hasLine("TRACE user alice"));
  EXPECT_TRUE(hasLine("TRACE user " + LONG_NAME));
  // A second scan starts again from the top.
  EXPECT_EQ(2u, scan().size());
}

TEST_F(LoggedInTest, UsersWhoseProcessCannotBeSignalledAreLeftOut) {
  std::string got;
  // The file is written before the child starts.
  ProcessOf own(TEST_UID);
  writeUtmp("/var/run/utmp", {
                                 {USER_PROCESS, 1, "rootsession", "pts/0"},
                                 {USER_PROCESS, own.pid(), "dave", "pts/1"},
                             });
  got = inChild([] {
    if (::setresuid(TEST_UID, TEST_UID, TEST_UID) != 0) return std::string("setuid");
    std::string names;
    for (const std::string& name : CurrentUsers_UTMP()) names += name + ";";
    return names;
  });
  EXPECT_EQ("dave;", got);
}

// Without /var/run/utmp at the first scan the utmp interface is chosen for
// the rest of the process; it reports every entry with a user name as a login.
TEST_F(LoggedInTest, ModeIsChosenAtTheFirstScan) {
  if (g_scanned) GTEST_SKIP() << "an earlier test of this process chose the mode";
  g_utmpMode = true;
  EXPECT_TRUE(scan().empty());
  writeUtmp("/var/run/utmp", {
                                 {USER_PROCESS, ::getpid(), "alice", "pts/0"},
                                 {DEAD_PROCESS, ::getpid(), "carol", "pts/3"},
                                 {USER_PROCESS, deadPid(), "bob", "pts/2"},
                             });
  EXPECT_EQ((std::set<std::string>{"alice", "carol"}), scan());

  vorn::openUserAccounting();
  struct utmpx* entry = vorn::nextUserAccountingEntry();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(USER_PROCESS, entry->ut_type);
  EXPECT_STREQ("alice", entry->ut_user);
  EXPECT_STREQ("pts/0", entry->ut_line);
  EXPECT_STREQ("client.example.com", entry->ut_host);
  EXPECT_EQ(::getpid(), entry->ut_pid);
  entry = vorn::nextUserAccountingEntry();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(USER_PROCESS, entry->ut_type);  // the dead entry counts as a login here
  EXPECT_STREQ("carol", entry->ut_user);
  vorn::closeUserAccounting();
}

TEST_F(LoggedInTest, UtmpxModeReportsEntriesAsTheyAre) {
  if (g_utmpMode) GTEST_SKIP() << "an earlier test of this process chose the utmp interface";
  writeUtmp("/var/run/utmp", {{DEAD_PROCESS, ::getpid(), "carol", "pts/3"}});
  EXPECT_TRUE(scan().empty());
  vorn::openUserAccounting();
  struct utmpx* entry = vorn::nextUserAccountingEntry();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(DEAD_PROCESS, entry->ut_type);
  EXPECT_EQ(nullptr, vorn::nextUserAccountingEntry());
  vorn::closeUserAccounting();
}

// ---- Host names -------------------------------------------------------------------------

class HostNameTest : public OsUtilTest {
 protected:
  void SetUp() override {
    OsUtilTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Names resolve from the private hosts file; a name it lacks goes to a
    // resolver on loopback where nothing listens, never to the machine's DNS.
    vorn_test::writeFile(m_files.file("hosts"),
                         "127.0.0.1 localhost\n10.11.12.13 Host1.Example.COM host1 web\n");
    vorn_test::writeFile(m_files.file("resolv.conf"), "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    vorn_test::writeFile(m_files.file("nsswitch.conf"), "hosts: files dns\n");
    bind(m_files.file("hosts"), "/etc/hosts");
    bind(m_files.file("resolv.conf"), "/etc/resolv.conf");
    bind(m_files.file("nsswitch.conf"), "/etc/nsswitch.conf");
  }

  // The short and long names in a child with its own host name.
  static std::string namesWithHostName(const std::string& hostName) {
    return inChild([&hostName] {
      if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(hostName.data(), hostName.size()) != 0)
        return std::string("setup");
      return shortLocalHostName() + "|" + longHostName();
    });
  }

  vorn_test::TempDir m_files;
};

TEST_F(HostNameTest, ShortAndLongNames) {
  EXPECT_EQ("host1|host1.example.com", namesWithHostName("host1"));
  EXPECT_EQ("web|host1.example.com", namesWithHostName("WEB"));
  EXPECT_EQ("host1|host1.example.com", namesWithHostName("Host1.Example.COM"));
}

// Threads that look the name up at once, the first calls of the process among
// them, share one lock around the resolver and all get the canonical name. (A
// lock made twice would also show as a leak when the program ends.)
TEST_F(HostNameTest, ConcurrentFirstLookUpsShareTheResolverLock) {
  ASSERT_EQ(0, ::unshare(CLONE_NEWUTS)) << std::strerror(errno);  // this test process only
  ASSERT_EQ(0, ::sethostname("host1", 5)) << std::strerror(errno);
  Thread lockingOn;  // while a Thread object lives the library's locks are taken
  const int THREADS = 8;
  std::atomic<int> ready(0);
  std::atomic<bool> go(false);
  std::vector<std::string> names(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i)
    threads.emplace_back([&ready, &go, &names, i] {
      ++ready;
      while (!go) {
      }
      names[static_cast<size_t>(i)] = longHostName();
    });
  while (ready < THREADS) {
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::vector<std::string>(THREADS, "host1.example.com"), names);
}

TEST_F(HostNameTest, UnresolvableNameStaysAsItIs) {
  EXPECT_EQ("db7|db7.unlisted.example", namesWithHostName("DB7.Unlisted.Example"));
  EXPECT_EQ("lonely|lonely", namesWithHostName("Lonely"));
}

// ---- Joined names -------------------------------------------------------------------------

TEST_F(OsUtilTest, JoinedNames) {
  vorn_test::writeFile("/var/morvex/voru.host", "Host1.Example.COM\n");
  EXPECT_EQ("host1.example.com", joinedHostName());
  EXPECT_EQ("host1", shortJoinedHostName());
  EXPECT_FALSE(hasLine("ERROR No dots found in the joinname host1.example.com."));
}

TEST_F(OsUtilTest, JoinedNameWithoutDots) {
  vorn_test::writeFile("/var/morvex/voru.host", "HOST1");
  EXPECT_EQ("host1", joinedHostName());
  EXPECT_EQ("", shortJoinedHostName());
  EXPECT_TRUE(hasLine("ERROR No dots found in the joinname host1."));
}

TEST_F(OsUtilTest, NotJoined) {
  EXPECT_EQ("", joinedHostName());
  EXPECT_EQ("", shortJoinedHostName());
  EXPECT_TRUE(hasLine("ERROR No dots found in the joinname ."));
}

TEST_F(OsUtilTest, StoredPreWindows2000Name) {
  vorn_test::writeFile("/var/morvex/voru.host", "other.example.com");
  vorn_test::writeFile("/var/morvex/voru.prew2k.host", "HOST1");
  EXPECT_EQ("HOST1", preWin2kHostName());
  EXPECT_EQ("host1$", machineAccountName());
}

TEST_F(OsUtilTest, PreWindows2000NameFromTheJoinedNameIsStored) {
  vorn_test::writeFile("/var/morvex/voru.host", "Web7.Example.com");
  EXPECT_EQ("web7", preWin2kHostName());
  EXPECT_EQ("web7", vorn_test::readFile("/var/morvex/voru.prew2k.host"));
  struct stat st;
  ASSERT_EQ(0, ::stat("/var/morvex/voru.prew2k.host", &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ("web7$", machineAccountName());
}

TEST_F(OsUtilTest, PreWindows2000NameFromTheConfigurationOverride) {
  configure("voru.prew2k.host: MixedCase\n");
  EXPECT_EQ("MixedCase", preWin2kHostName());
  EXPECT_EQ("mixedcase$", machineAccountName());
}

// ---- TCP connect probe ----------------------------------------------------------------------

struct sockaddr_in loopback(uint16_t port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A listening socket on a loopback port chosen by the system.
struct Listener {
  explicit Listener(int backlog) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = loopback(0);
    ::bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
    ::listen(fd, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd;
  uint16_t port;
};

TEST_F(OsUtilTest, ProbeOfAListeningPort) {
  Listener listener(4);
  EXPECT_EQ(0, TcpConnectProbe(loopback(listener.port)));
}

TEST_F(OsUtilTest, ProbeOfAClosedPort) {
  uint16_t port;
  {
    Listener gone(1);
    port = gone.port;
  }
  EXPECT_EQ(1, TcpConnectProbe(loopback(port)));
}

TEST_F(OsUtilTest, ProbeOfAPortThatDropsConnectionsTimesOut) {
  configure("kelvard.tcp.connect.timeout: 1\n");
  // A listener whose accept queue (of one) is full drops every further SYN.
  Listener listener(0);
  int queued = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = loopback(listener.port);
  ASSERT_EQ(0, ::connect(queued, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, TcpConnectProbe(loopback(listener.port)));
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  // The configured second, give or take the scheduler.
  EXPECT_GE(spent.count(), 0.9);
  EXPECT_LE(spent.count(), 3.0);
  ::close(queued);
}

// A daemon may hold more descriptors than a select set can name: the probe
// works with its socket above FD_SETSIZE. In a child whose descriptors below
// that are all taken, so that the probe's socket comes above it.
TEST_F(OsUtilTest, ProbeWithASocketAboveTheSelectLimit) {
  configure("kelvard.tcp.connect.timeout: 1\n");
  Listener listening(4);
  uint16_t closedPort;
  {
    Listener gone(1);
    closedPort = gone.port;
  }
  Listener dropping(0);
  int queued = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = loopback(dropping.port);
  ASSERT_EQ(0, ::connect(queued, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr));

  const int filled = FD_SETSIZE + 64;
  std::string got = inChild([&] {
    struct rlimit limit = {static_cast<rlim_t>(filled + 64), static_cast<rlim_t>(filled + 64)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit");
    int filler = ::open("/dev/null", O_RDONLY);
    if (filler < 0) return std::string("open");
    for (int fd = 0; fd < filled; ++fd)
      if (::fcntl(fd, F_GETFD) < 0 && ::dup2(filler, fd) != fd) return std::string("dup2");
    // The lowest free descriptor, the one the probe's socket gets.
    int next = ::dup(filler);
    ::close(next);
    return std::to_string(next >= FD_SETSIZE) + " " + std::to_string(TcpConnectProbe(loopback(listening.port))) +
           " " + std::to_string(TcpConnectProbe(loopback(closedPort))) + " " +
           std::to_string(TcpConnectProbe(loopback(dropping.port)));
  });
  EXPECT_EQ("1 0 1 -1", got);
  ::close(queued);
}

TEST(OsUtilTime, CurrentTime) {
  time_t before = ::time(nullptr);
  time_t now = vorn::currentTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, ::time(nullptr));
}

}  // namespace
