// evquill as the audit dispatcher runs it: records written into its standard
// input through a pipe in pieces, forwarded to the stand-in collector on
// "/var/pelquin/event", its lines read back from a private rsyslogd.
#include "evquill/include/evquill.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/syslog_testing.h"
#include "support/testenv.h"

namespace {

const char* const LOGIN_TEXT =
    "audit(1700000000.123:456): pid=4242 uid=0 auid=1000 ses=3 msg='op=login acct=\"alice\" "
    "exe=\"/usr/sbin/sshd\" hostname=? addr=127.0.0.1 terminal=ssh res=success'";
const char* const SYSCALL_TEXT =
    "audit(1700000000.124:457): arch=c000003e syscall=59 success=yes exit=0 a0=55d0 a1=55d1 a2=55d2 a3=0 "
    "items=2 ppid=4241 pid=4242 auid=1000 uid=0 gid=0 euid=0 suid=0 fsuid=0 egid=0 sgid=0 fsgid=0 tty=pts0 "
    "ses=3 comm=\"id\" exe=\"/usr/bin/id\" key=(null)";

// One record as the dispatcher writes it: the header and the whole data
// area, the payload's first size bytes meaningful.
std::string record(uint32_t ver, uint32_t hlen, uint32_t type, uint32_t size, const std::string& payload) {
  std::string bytes(EVQUILL_RECORD_SIZE, '\0');
  const uint32_t header[4] = {ver, hlen, type, size};
  std::memcpy(&bytes[0], header, sizeof(header));
  std::memcpy(&bytes[EVQUILL_HEADER_SIZE], payload.data(), std::min<size_t>(payload.size(), EVQUILL_MAX_DATA));
  return bytes;
}

std::string textRecord(uint32_t type, const std::string& text) {
  return record(0, 16, type, static_cast<uint32_t>(text.size()), text);
}

// What the collector must get of a valid record.
std::string forwarded(const std::string& rec) {
  uint32_t size;
  std::memcpy(&size, rec.data() + 12, 4);
  return rec.substr(0, EVQUILL_HEADER_SIZE + size);
}

// The stand-in collector, run as a child; its connections are recorded under
// the scratch directory.
class Collector {
 public:
  ~Collector() { stop(); }
  void start(const std::string& dir, long limit = 0) {
    m_dir = dir;
    ::unlink(EVQUILL_EVENT_SOCKET);
    m_pid = ::fork();
    if (m_pid == 0) {
      std::string l = std::to_string(limit);
      ::execl(VESK_EVENT_STANDIN_BIN, VESK_EVENT_STANDIN_BIN, EVQUILL_EVENT_SOCKET, dir.c_str(), l.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    struct stat st;
    ASSERT_TRUE(vorn_test::spinUntil([] {
      struct stat s;
      return ::stat(EVQUILL_EVENT_SOCKET, &s) == 0;
    }));
    (void)st;
  }
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }
  // The bytes of connection n, once it holds size bytes (or after the bound).
  std::string connection(int n, size_t size) const {
    std::string path = m_dir + "/connection." + std::to_string(n);
    vorn_test::spinUntil([&] { return vorn_test::readFile(path).size() >= size; });
    return vorn_test::readFile(path);
  }
  bool exists(int n) const { return ::access((m_dir + "/connection." + std::to_string(n)).c_str(), F_OK) == 0; }
  bool waitDone(int n) const {
    std::string path = m_dir + "/connection." + std::to_string(n) + ".done";
    return vorn_test::spinUntil([&] { return ::access(path.c_str(), F_OK) == 0; });
  }

 private:
  std::string m_dir;
  pid_t m_pid = 0;
};

class EvquillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!syslog_testing::haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/pelquin", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/pelquin", &err)) << err;
    ::mkdir(m_collectorDir.c_str(), 0755);
    writeConfig("log: TRACE\n");
    std::string out;
    ASSERT_TRUE(m_syslog.start(m_scratch.path(), &out)) << "rsyslogd did not start: " << out;
  }

  void TearDown() override {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_input >= 0) ::close(m_input);
    m_collector.stop();
    m_syslog.stop();
  }

  void writeConfig(const std::string& text) { vorn_test::writeFile("/etc/pelquin/pelquin.conf", text, 0644); }

  // Starts evquill reading the pipe; as nobody when asked.
  void start(bool asNobody = false) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                       ::setresuid(65534, 65534, 65534) != 0))
        ::_exit(126);
      ::execl(EVQUILL_BIN, EVQUILL_BIN, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    m_input = fds[1];
    m_tag = "|evquill[" + std::to_string(m_pid) + "]:| ";
  }

  // Writes bytes into the pipe in pieces of the given size.
  void feed(const std::string& bytes, size_t piece = 1000) {
    for (size_t off = 0; off < bytes.size(); off += piece) {
      size_t n = std::min(piece, bytes.size() - off);
      ASSERT_EQ(static_cast<ssize_t>(n), ::write(m_input, bytes.data() + off, n));
    }
  }

  // Waits until evquill has taken everything out of the pipe.
  void drained() {
    ASSERT_TRUE(vorn_test::spinUntil([this] {
      int pending = 0;
      return ::ioctl(m_input, FIONREAD, &pending) == 0 && pending == 0;
    }));
  }

  int pending() const {
    int n = -1;
    ::ioctl(m_input, FIONREAD, &n);
    return n;
  }

  void closeInput() {
    ::close(m_input);
    m_input = -1;
  }

  // The exit code (-1 when it did not exit normally).
  int waitExit() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // severity|tag|message as rsyslogd wrote it for evquill.
  std::string line(const std::string& severity, const std::string& level, const std::string& message) const {
    return "auth|" + severity + m_tag + level + ": " + message;
  }

  // evquill's lines containing marker, once there are count of them.
  std::vector<std::string> lines(const std::string& marker, size_t count) {
    std::vector<std::string> found;
    for (const std::string& l : m_syslog.messages(marker, count))
      if (l.find(m_tag) != std::string::npos) found.push_back(l);
    return found;
  }

  bool logged(const std::string& expected) {
    auto got = lines(expected, 1);
    return got.size() == 1 && got[0] == expected;
  }

  vorn_test::TempDir m_scratch;
  std::string m_collectorDir = m_scratch.path() + "/collector";
  vorn_test::Mounts m_mounts;
  syslog_testing::RsyslogPeer m_syslog;
  Collector m_collector;
  pid_t m_pid = 0;
  int m_input = -1;
  std::string m_tag;
};

const char* const STARTING = "Olvanti Event Dispatcher starting...";
const char* const EXITING = "Pelquin Event Dispatcher exiting...";

TEST_F(EvquillTest, ForwardsEachValidRecordBackToBackOnOneConnection) {
  m_collector.start(m_collectorDir);
  start();
  const std::vector<std::string> records = {
      textRecord(1112, LOGIN_TEXT),
      textRecord(1300, SYSCALL_TEXT),
      record(1, 16, 1300, EVQUILL_MAX_DATA, std::string(EVQUILL_MAX_DATA, 'x')),
      record(0, 16, 1305, 0, ""),
  };
  std::string all, expected;
  for (const std::string& r : records) {
    all += r;
    expected += forwarded(r);
  }
  feed(all, 777);
  ASSERT_EQ(size_t{4 * 16 + 8970} + std::strlen(LOGIN_TEXT) + std::strlen(SYSCALL_TEXT), expected.size());
  EXPECT_EQ(expected, m_collector.connection(1, expected.size()));
  drained();
  closeInput();
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  EXPECT_TRUE(logged(line("info", "INFO", STARTING)));
  EXPECT_EQ(1u, lines("Connected to Skarnel daemon.", 1).size());
  // rc is the record's last read, which depends on how the pipe was filled.
  std::string tail = std::string(", ver=0, hlen=16, type=1112, size=") + std::to_string(std::strlen(LOGIN_TEXT)) +
                     ", data=\"" + LOGIN_TEXT + "\"";
  std::vector<std::string> data = lines(tail, 1);
  ASSERT_EQ(1u, data.size());
  EXPECT_EQ(0u, data[0].find(line("debug", "TRACE", "Data got from audispd: rc="))) << data[0];
  EXPECT_EQ(data[0].size() - tail.size(), data[0].rfind(tail)) << data[0];
  EXPECT_TRUE(logged(line("debug", "TRACE", "Event written (rc=16). (Protocol: 0 Type: 1305 Size: 0)")));
  EXPECT_TRUE(logged(line("info", "INFO", EXITING)));
  EXPECT_FALSE(m_collector.exists(2));
}

struct BadHeaderCase {
  const char* name;
  uint32_t ver, hlen, size;
  const char* message;
};

class EvquillBadHeaderTest : public EvquillTest, public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(EvquillBadHeaderTest, IsCountedAndSkippedAndTheNextRecordStillGoes) {
  const BadHeaderCase& c = GetParam();
  m_collector.start(m_collectorDir);
  start();
  std::string good = textRecord(1112, LOGIN_TEXT);
  feed(record(c.ver, c.hlen, 1112, c.size, LOGIN_TEXT) + good, 4000);
  EXPECT_EQ(forwarded(good), m_collector.connection(1, forwarded(good).size()));
  EXPECT_TRUE(logged(line("info", "INFO", c.message)));
  drained();
  ::kill(m_pid, SIGUSR1);
  EXPECT_TRUE(logged(line("info", "INFO", "Events received: 1.  Bad events: 1. Events dropped: 0")));
  closeInput();
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  EXPECT_EQ(forwarded(good), m_collector.connection(1, 0)) << "nothing of the bad record was sent";
}

const BadHeaderCase BAD_HEADERS[] = {
    {"Version2", 2, 16, 100,
     "Error in reading audit event header from OS. Protocol version (2) not supported. Event may be lost!"},
    {"HeaderLength12", 0, 12, 100,
     "Error in reading audit event header from OS. Header size (12) not match. Event may be lost!"},
    {"Size8971", 1, 16, 8971,
     "Error in reading audit event header from OS.Data size (8971) exceeds limit (8970).  Event may be lost!"},
};
INSTANTIATE_TEST_SUITE_P(Headers, EvquillBadHeaderTest, ::testing::ValuesIn(BAD_HEADERS),
                         [](const ::testing::TestParamInfo<BadHeaderCase>& i) { return std::string(i.param.name); });

TEST_F(EvquillTest, InputEndingInsideARecordStopsWithoutSendingAPart) {
  m_collector.start(m_collectorDir);
  start();
  feed(textRecord(1112, LOGIN_TEXT).substr(0, 5000));
  drained();
  closeInput();
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  EXPECT_TRUE(logged(line("err", "ERROR",
                          "Error in reading event from OS. Please check if libaudit is installed properly. "
                          "0(0:Success)")));
  EXPECT_TRUE(logged(line("info", "INFO", EXITING)));
  EXPECT_FALSE(m_collector.exists(1));
}

TEST_F(EvquillTest, CollectorAwayDropsRecordsAndSaysSoOnce) {
  start();
  std::string good = textRecord(1112, LOGIN_TEXT);
  feed(good + good + record(2, 16, 1112, 10, "x"));
  drained();  // both valid records tried and dropped, the bad one read
  m_collector.start(m_collectorDir);
  std::string last = textRecord(1300, SYSCALL_TEXT);
  feed(last);
  EXPECT_EQ(forwarded(last), m_collector.connection(1, forwarded(last).size()));
  drained();
  ::kill(m_pid, SIGUSR1);
  EXPECT_TRUE(logged(line("info", "INFO", "Events received: 3.  Bad events: 1. Events dropped: 2")));
  EXPECT_EQ((std::vector<std::string>{line(
                "info", "INFO", "Cannot connect to Skarnel daemon. Try again later. (error=2: No such file or directory)")}),
            lines("Cannot connect to Skarnel daemon.", 1));
  EXPECT_TRUE(logged(line("info", "INFO", "Connected to Skarnel daemon.")));
}

TEST_F(EvquillTest, CollectorClosingItsEndLosesOneRecordAndTheNextReconnects) {
  std::string first = record(1, 16, 1112, EVQUILL_MAX_DATA, std::string(EVQUILL_MAX_DATA, 'a'));
  m_collector.start(m_collectorDir, EVQUILL_RECORD_SIZE);  // closes after one whole record
  start();
  feed(first);
  ASSERT_TRUE(m_collector.waitDone(1));
  std::string lost = textRecord(1112, LOGIN_TEXT);
  std::string next = textRecord(1300, SYSCALL_TEXT);
  feed(lost);
  EXPECT_TRUE(logged(line("err", "ERROR",
                          "Event lost due to error when writing to Skarnel daemon, err = -1(Broken pipe). Please "
                          "check if Skarnel service is running properly.")));
  feed(next);
  EXPECT_EQ(forwarded(next), m_collector.connection(2, forwarded(next).size()));
  EXPECT_EQ(first, m_collector.connection(1, first.size()));
  EXPECT_EQ(2u, lines("Connected to Skarnel daemon.", 2).size());
  EXPECT_EQ(0, ::kill(m_pid, 0)) << "evquill lives on";
}

TEST_F(EvquillTest, SighupInsideARecordFinishesItThenReconnectsWithoutSendingIt) {
  m_collector.start(m_collectorDir);
  start();
  std::string first = textRecord(1112, LOGIN_TEXT);
  std::string consumed = textRecord(1300, SYSCALL_TEXT);
  std::string after = textRecord(1112, "audit(1700000001.000:458): after the reconnection");
  feed(first);
  EXPECT_EQ(forwarded(first), m_collector.connection(1, forwarded(first).size()));
  feed(consumed.substr(0, 3000));
  drained();  // evquill is inside the record
  ::kill(m_pid, SIGHUP);
  feed(consumed.substr(3000));
  EXPECT_TRUE(logged(line("info", "INFO", "Got SIGHUP, will disconnect then reconnect to vesk socket.")));
  feed(after);
  EXPECT_EQ(forwarded(after), m_collector.connection(2, forwarded(after).size()))
      << "the records after the signal stay on their boundaries";
  EXPECT_TRUE(m_collector.waitDone(1));
  EXPECT_EQ(forwarded(first), m_collector.connection(1, 0));
  drained();
  ::kill(m_pid, SIGUSR1);
  EXPECT_TRUE(logged(line("info", "INFO", "Events received: 2.  Bad events: 0. Events dropped: 0")));
}

TEST_F(EvquillTest, SigtermEndsTheProgram) {
  start();
  EXPECT_TRUE(logged(line("info", "INFO", STARTING)));
  ::kill(m_pid, SIGTERM);
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  EXPECT_TRUE(logged(line("info", "INFO", EXITING)));
}

TEST_F(EvquillTest, ClosedPipeEndsTheProgram) {
  start();
  closeInput();
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  EXPECT_TRUE(logged(line("err", "ERROR",
                          "Error in waiting event from OS. Please check if libaudit is installed properly. "
                          "Error: 0(Success)")));
}

TEST_F(EvquillTest, StartedAsNobodyRefusesAndReadsNothing) {
  start(/*asNobody=*/true);
  std::string rec = textRecord(1112, LOGIN_TEXT);
  feed(rec);
  EXPECT_EQ(EVQUILL_EXIT_NOT_ROOT, waitExit());
  EXPECT_EQ(static_cast<int>(rec.size()), pending()) << "the input is left unread";
  EXPECT_TRUE(logged(line("err", "ERROR", "Pelquin Event Dispatcher must be started by root")));
}

struct LogLevelCase {
  const char* name;
  const char* config;
  bool info;   // INFO lines are written
  bool trace;  // TRACE lines are written
};

class EvquillLogLevelTest : public EvquillTest, public ::testing::WithParamInterface<LogLevelCase> {};

TEST_P(EvquillLogLevelTest, LogKeyGivesTheLevel) {
  const LogLevelCase& c = GetParam();
  writeConfig(c.config);
  m_collector.start(m_collectorDir);
  start();
  std::string rec = textRecord(1112, LOGIN_TEXT);
  feed(rec);
  m_collector.connection(1, forwarded(rec).size());
  drained();
  closeInput();
  EXPECT_EQ(EVQUILL_EXIT_OK, waitExit());
  // The ERROR line at the end is always written, and comes last.
  ASSERT_EQ(1u, lines("Error in waiting event from OS.", 1).size());
  EXPECT_EQ(c.info, !lines(STARTING, 0).empty());
  EXPECT_EQ(c.info, !lines("Connected to Skarnel daemon.", 0).empty());
  EXPECT_EQ(c.trace, !lines("Data got from audispd", 0).empty());
}

const LogLevelCase LOG_LEVELS[] = {
    {"Trace", "log: TRACE\n", true, true},      {"DebugLowerCase", "LOG = debug\n", true, false},
    {"Info", "log: INFO\n", true, false},       {"WarnLowerCase", "log: warn\n", false, false},
    {"WarningIsInfo", "log: WARNING\n", true, false}, {"FatalIsInfo", "log: FATAL\n", true, false},
    {"Error", "log: ERROR\n", false, false},    {"Absent", "other: 1\n", true, false},
};
INSTANTIATE_TEST_SUITE_P(Values, EvquillLogLevelTest, ::testing::ValuesIn(LOG_LEVELS),
                         [](const ::testing::TestParamInfo<LogLevelCase>& i) { return std::string(i.param.name); });

}  // namespace
