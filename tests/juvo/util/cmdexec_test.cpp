// Command execution: argument vectors, CmdExec with real programs (arguments,
// environment, descriptors, output file, time-out, wait status and its log
// lines) and the start of the dynamic DNS update tool (its stand-in placed
// where the tool belongs, under the file trust check).
#include "juvo/util/include/cmdexec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "juvo/util/include/osport.h"
#include "support/testenv.h"

using log_testing::joined;
using log_testing::logBodies;

namespace {

const std::string WORK = "/tmp/cmdexec";

// ---- Test helpers ------------------------------------------------------------

std::vector<std::string> words(const vorn::ArgV& args) {
  std::vector<std::string> out;
  for (char** p = args.argv(); p != nullptr && *p != nullptr; ++p) out.push_back(*p);
  return out;
}

// Log lines that mention text anywhere.
int countContaining(const std::string& text) {
  int n = 0;
  for (const std::string& body : logBodies())
    if (body.find(text) != std::string::npos) ++n;
  return n;
}

// Log lines at the level that end with text.
int countLines(const std::string& level, const std::string& text) {
  int n = 0;
  for (const std::string& body : logBodies()) {
    if (body.compare(0, level.size(), level) == 0 && body.size() >= text.size() &&
        body.compare(body.size() - text.size(), text.size(), text) == 0)
      ++n;
  }
  return n;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Waits (bounded) for a child started without waiting; its wait status.
int waitChild(pid_t pid) {
  int status = -1;
  for (int i = 0; i < 1000; ++i) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Waits (bounded) until path holds a whole line; its text without newline.
std::string waitForLine(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::string text = vorn_test::readFile(path);
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::string();
}

// The targets of descriptors 0 to 2 of a child started on /bin/sleep ("" for
// a closed one), read once the child has exec'd, when they are final.
std::vector<std::string> childDescriptors(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  auto target = [](const std::string& link) {
    char buf[4096];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  };
  // The program's own loader opens its libraries on the lowest free
  // descriptors after the exec: read them once sleep is asleep in its
  // system call (nanosleep or clock_nanosleep), not merely started.
  auto asleep = [&] {
    const std::string exe = target(proc + "/exe");
    if (exe.size() < 6 || exe.compare(exe.size() - 6, 6, "/sleep") != 0) return false;
    std::ifstream in(proc + "/syscall");
    long nr = -1;
    return static_cast<bool>(in >> nr) && (nr == SYS_nanosleep || nr == SYS_clock_nanosleep);
  };
  for (int i = 0; i < 1000 && !asleep(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> fds;
  for (int fd = 0; fd < 3; ++fd) fds.push_back(target(proc + "/fd/" + std::to_string(fd)));
  return fds;
}

// Puts a descriptor of path in place of the process's descriptor 0 for the
// lifetime of the object.
class StdinReplacement {
 public:
  StdinReplacement(const std::string& path, int flags) : m_saved(::dup(0)) {
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd >= 0) {
      ::dup2(fd, 0);
      ::close(fd);
    }
  }
  ~StdinReplacement() {
    ::dup2(m_saved, 0);
    ::close(m_saved);
  }

 private:
  int m_saved;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- Argument vectors ----------------------------------------------------------

TEST(ArgVTest, SplitsAtBlanksOnly) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"  /bin/echo   one    two  ", {"/bin/echo", "one", "two"}},
      {"/bin/echo 'hello world'", {"/bin/echo", "'hello", "world'"}},
      {"/bin/echo\thello", {"/bin/echo\thello"}},
      {"/bin/echo a\\ b \"c d\"", {"/bin/echo", "a\\", "b", "\"c", "d\""}},
      {"/usr/sbin/feddick -U -m", {"/usr/sbin/feddick", "-U", "-m"}},
  };
  for (const Case& c : cases) {
    vorn::ArgV args(c.line);
    ASSERT_NE(nullptr, args.argv()) << c.line;
    EXPECT_EQ(c.words, words(args)) << c.line;
    EXPECT_EQ(nullptr, args.argv()[c.words.size()]) << c.line;
    EXPECT_STREQ(c.words[0].c_str(), args.program()) << c.line;
  }
}

TEST(ArgVTest, LineWithoutWordsHasNoProgram) {
  for (const char* line : {"", "    "}) {
    vorn::ArgV args(line);
    ASSERT_NE(nullptr, args.argv());
    EXPECT_EQ(nullptr, args.argv()[0]) << "'" << line << "'";
    EXPECT_STREQ("", args.program()) << "'" << line << "'";
  }
}

// ---- CmdExec -------------------------------------------------------------------

// Private /etc/morvex, /var/log and /tmp; every line of "util.cmdexec" goes
// to the test log.
class CmdExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/log", "/tmp"}) ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << err;
    ASSERT_EQ(0, ::mkdir(WORK.c_str(), 0755));
    log_testing::loadConfig(log_testing::fileConfig("log.util.cmdexec: DEBUG\n"));
  }

  // A shell script under the work directory, mode 0755; its path.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = WORK + "/" + name;
    vorn_test::writeFile(path, "#!/bin/sh\n" + body, 0755);
    return path;
  }
};

TEST_F(CmdExecTest, RunsProgramWithArgumentsIntoNewOutputFile) {
  const std::string out = WORK + "/out.log";
  ::umask(022);
  EXPECT_EQ(0, CmdExec("/bin/echo  one   two", out, true, 5, nullptr, false));
  EXPECT_EQ("one two\n", vorn_test::readFile(out));
  EXPECT_EQ(0600u, modeOf(out));
  // A clean exit leaves no line.
  EXPECT_EQ(0, countContaining("/bin/echo")) << joined(logBodies());
}

TEST_F(CmdExecTest, AppendsToExistingOutputFileAndKeepsItsMode) {
  const std::string out = WORK + "/out.log";
  vorn_test::writeFile(out, "old\n", 0644);
  EXPECT_EQ(0, CmdExec("/bin/echo new", out, true, 5, nullptr, false));
  EXPECT_EQ(0, CmdExec("/bin/echo newer", out, true, 5, nullptr, false));
  EXPECT_EQ("old\nnew\nnewer\n", vorn_test::readFile(out));
  EXPECT_EQ(0644u, modeOf(out));
}

TEST_F(CmdExecTest, StandardOutputAndErrorShareTheOutputFile) {
  const std::string prog = script("both.sh", "echo to-out\necho to-err >&2\necho to-out-again\n");
  const std::string out = WORK + "/out.log";
  EXPECT_EQ(0, CmdExec(prog, out, true, 5, nullptr, false));
  EXPECT_EQ("to-out\nto-err\nto-out-again\n", vorn_test::readFile(out));
}

TEST_F(CmdExecTest, EnvironmentIsExactlyTheGivenList) {
  const std::string out = WORK + "/env.out";
  char a[] = "CMDEXEC_A=1";
  char b[] = "CMDEXEC_B=two words";
  char* envp[] = {a, b, nullptr};
  EXPECT_EQ(0, CmdExec("/usr/bin/env", out, true, 5, envp, false));
  EXPECT_EQ("CMDEXEC_A=1\nCMDEXEC_B=two words\n", vorn_test::readFile(out));
}

TEST_F(CmdExecTest, NoEnvironmentListKeepsTheCallersEnvironment) {
  const std::string out = WORK + "/env.out";
  ASSERT_EQ(0, ::setenv("CMDEXEC_PROBE", "inherited", 1));
  EXPECT_EQ(0, CmdExec("/usr/bin/env", out, true, 5, nullptr, false));
  ::unsetenv("CMDEXEC_PROBE");
  EXPECT_NE(std::string::npos, vorn_test::readFile(out).find("\nCMDEXEC_PROBE=inherited\n"));
}

TEST_F(CmdExecTest, WithoutOutputFileTheChildWritesToDevNull) {
  // Whatever the caller's descriptor 0 is, the child's output must not land in it.
  const std::string callerStdin = WORK + "/caller-stdin";
  vorn_test::writeFile(callerStdin, "", 0644);
  const std::string prog = script("talk.sh", "echo out\necho err >&2\n");
  {
    StdinReplacement replaced(callerStdin, O_RDWR);
    EXPECT_EQ(0, CmdExec(prog, "", true, 5, nullptr, false));
    const int pid = CmdExec("/bin/sleep 30", "", false, 0, nullptr, false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(std::vector<std::string>({"/dev/null", "/dev/null", "/dev/null"}), childDescriptors(pid));
    ::kill(pid, SIGKILL);
    waitChild(pid);
  }
  EXPECT_EQ("", vorn_test::readFile(callerStdin));
}

TEST_F(CmdExecTest, StandardInputIsDevNullOrTheCallersDescriptorZero) {
  const std::string input = WORK + "/input";
  vorn_test::writeFile(input, "input line\n", 0644);
  struct Case {
    bool inheritStdin;
    const char* expected;
  } cases[] = {{true, "input line\n"}, {false, ""}};
  for (const Case& c : cases) {
    const std::string out = WORK + (c.inheritStdin ? "/cat-inherit.out" : "/cat-null.out");
    StdinReplacement replaced(input, O_RDONLY);
    EXPECT_EQ(0, CmdExec("/bin/cat", out, true, 5, nullptr, c.inheritStdin));
    EXPECT_EQ(c.expected, vorn_test::readFile(out)) << "inheritStdin " << c.inheritStdin;
  }
}

TEST_F(CmdExecTest, UnopenableOutputFileRunsTheProgramWithOutputClosed) {
  const int pid = CmdExec("/bin/sleep 30", WORK + "/missing-dir/out.log", false, 0, nullptr, false);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(std::vector<std::string>({"/dev/null", "", ""}), childDescriptors(pid));
  ::kill(pid, SIGKILL);
  waitChild(pid);
  EXPECT_FALSE(exists(WORK + "/missing-dir"));
}

TEST_F(CmdExecTest, WaitStatusAndItsLogLine) {
  struct Case {
    const char* name;
    const char* body;
    int status;
    const char* level;  // of the one expected line; null: no line
    const char* line;   // printf format, the program path filled in
  } cases[] = {
      {"exit0.sh", "exit 0\n", 0, nullptr, nullptr},
      {"exit3.sh", "exit 3\n", 0x300, "DEBUG", "'%s' exited with status 3"},
      {"exit255.sh", "exit 255\n", 0xff00, "DEBUG", "'%s' exited with status 255"},
      {"kill9.sh", "kill -9 $$\n", 9, "ERROR", "'%s' terminated by signal 9"},
      {"term.sh", "kill -TERM $$\n", SIGTERM, "ERROR", "'%s' terminated by signal 15"},
  };
  for (const Case& c : cases) {
    const std::string prog = script(c.name, c.body);
    EXPECT_EQ(c.status, CmdExec(prog, "", true, 5, nullptr, false)) << c.name;
    EXPECT_EQ(c.level ? 1 : 0, countContaining(prog)) << c.name << "\n" << joined(logBodies());
    if (c.level) {
      char line[256];
      std::snprintf(line, sizeof line, c.line, prog.c_str());
      EXPECT_EQ(1, countLines(c.level, line)) << c.name << "\n" << joined(logBodies());
    }
  }
}

TEST_F(CmdExecTest, TimeOutLeavesTheChildRunning) {
  struct Case {
    int timeout;
    double atLeast;  // seconds: the child gets about timeout + 0.5
  } cases[] = {{0, 0.45}, {1, 1.45}};
  for (const Case& c : cases) {
    const std::string pidFile = WORK + "/pid" + std::to_string(c.timeout);
    const std::string prog = script("slow" + std::to_string(c.timeout) + ".sh", "echo $$ > \"$1\"\nexec /bin/sleep 30\n");
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(-1, CmdExec(prog + " " + pidFile, "", true, c.timeout, nullptr, false));
    EXPECT_EQ(ETIMEDOUT, errno);
    const double took = secondsSince(start);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.atLeast + 10);
    EXPECT_EQ(1, countLines("ERROR", "Timeout waiting for " + prog + " to complete")) << joined(logBodies());

    const std::string pidText = waitForLine(pidFile);
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
    EXPECT_EQ(0, ::kill(pid, 0)) << "the child must still run";
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(pid, ::waitpid(pid, &status, 0));
  }
}

TEST_F(CmdExecTest, ProgramThatCannotStart) {
  const std::string plain = WORK + "/not-executable";
  vorn_test::writeFile(plain, "#!/bin/sh\nexit 0\n", 0644);
  ASSERT_EQ(0, ::chdir(WORK.c_str()));  // no file named "sh" here
  struct Case {
    std::string line;
    std::string program;
    int error;
  } cases[] = {
      {"/nonexistent/prog -x", "/nonexistent/prog", ENOENT},
      {"/bin/echo\thello", "/bin/echo\thello", ENOENT},
      {"sh -c true", "sh", ENOENT},
      {plain, plain, EACCES},
      {"   ", "", ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(-1, CmdExec(c.line, "", true, 5, nullptr, false)) << c.line;
    EXPECT_EQ(c.error, errno) << c.line;
    EXPECT_EQ(1, countLines("ERROR", "Cannot execute " + c.program + ": " + std::strerror(c.error)))
        << c.line << "\n" << joined(logBodies());
  }
  ASSERT_EQ(0, ::chdir("/"));
}

TEST_F(CmdExecTest, NotWaitingReturnsTheProcessId) {
  const std::string out = WORK + "/out.log";
  const int pid = CmdExec("/bin/echo started", out, false, 0, nullptr, false);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, waitChild(pid));
  EXPECT_EQ("started\n", vorn_test::readFile(out));
  errno = 0;
  EXPECT_EQ(-1, CmdExec("/nonexistent/prog", out, false, 0, nullptr, false));
  EXPECT_EQ(ENOENT, errno);
}

TEST_F(CmdExecTest, TrustChecksForwardTheFileChecks) {
  const std::string trusted = WORK + "/hook";
  const std::string groupWritable = WORK + "/hook-775";
  vorn_test::writeFile(trusted, "#!/bin/sh\n", 0755);
  vorn_test::writeFile(groupWritable, "#!/bin/sh\n", 0775);
  struct Case {
    std::string path;
    bool executable, rootOwned, follow;
    std::string expected;
  } cases[] = {
      {trusted, true, true, false, trusted},
      {trusted, true, true, true, trusted},
      {groupWritable, true, true, false, ""},
      {groupWritable, true, false, false, groupWritable},
      {"tmp/cmdexec/hook", true, true, false, ""},
      {"", false, false, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, vorn::checkFileSecurity(c.path, c.executable, c.rootOwned, c.follow)) << c.path;
    EXPECT_EQ(DoFileSecChk(c.path, c.executable, c.rootOwned, c.follow),
              vorn::checkFileSecurity(c.path, c.executable, c.rootOwned, c.follow))
        << c.path;
  }
  EXPECT_EQ(trusted, vorn::checkWorldWritable(trusted));
  ASSERT_EQ(0, ::chmod(WORK.c_str(), 0777));
  EXPECT_EQ("", vorn::checkWorldWritable(trusted));
  EXPECT_EQ(DoWorldWritableCheck(trusted), vorn::checkWorldWritable(trusted));
  EXPECT_EQ("", vorn::checkFileSecurity(trusted, true, true, false));
}

// ---- Dynamic DNS update ------------------------------------------------------------

const std::string TOOL = "/usr/sbin/feddick";

// The stand-in of the update tool copied, root-owned and mode 0755, to where
// the tool belongs (a private /usr/sbin); it records its arguments in RECORD.
class DynamicDnsTest : public CmdExecTest {
 protected:
  void SetUp() override {
    CmdExecTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/usr/sbin", &err)) << err;
    installTool(TOOL);
    ASSERT_EQ(0, ::setenv("DDNS_STANDIN_RECORD", RECORD.c_str(), 1));
  }
  void TearDown() override { ::unsetenv("DDNS_STANDIN_RECORD"); }

  static void installTool(const std::string& path) {
    const std::string standin =
        vorn_test::readFile(std::string(JUVO_TEST_SOURCE_DIR) + "/standins/ddns-update-standin.sh");
    ASSERT_FALSE(standin.empty());
    vorn_test::writeFile(path, standin, 0755);
    ASSERT_EQ(0, ::chown(path.c_str(), 0, 0));
    ASSERT_EQ(0755u, modeOf(path));
  }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log.util.cmdexec: DEBUG\n" + keys));
  }

  // Starts the update and waits for the tool; what it recorded.
  std::string runUpdate() {
    const int pid = DynamicDnsUpdate();
    EXPECT_GT(pid, 0) << joined(logBodies());
    if (pid <= 0) return std::string();
    EXPECT_EQ(0, waitChild(pid));
    return vorn_test::readFile(RECORD);
  }

  const std::string RECORD = WORK + "/ddns-record";
};

TEST_F(DynamicDnsTest, OffStartsNothing) {
  for (const char* keys : {"", "kelvard.dynamic.dns.enabled: no\n", "kelvard.dynamic.dns.enabled: false\n",
                           "kelvard.dynamic.dns.enabled: 0\n", "kelvard.dynamic.dns.enabled: enabled\n"}) {
    configure(keys);
    EXPECT_EQ(0, DynamicDnsUpdate()) << keys;
  }
  EXPECT_FALSE(exists(RECORD));
  EXPECT_EQ(0, countContaining("Dynamic DNS")) << joined(logBodies());
}

TEST_F(DynamicDnsTest, OnStartsTheDefaultCommandWithoutWaiting) {
  for (const char* value : {"Yes", "TRUE", "1", "yes"}) {
    ::unlink(RECORD.c_str());
    configure(std::string("kelvard.dynamic.dns.enabled: ") + value + "\n");
    EXPECT_EQ("-U\n-m\n", runUpdate()) << value;
  }
  EXPECT_EQ(4, countLines("DEBUG", "Dynamic DNS: Executing /usr/sbin/feddick -U -m")) << joined(logBodies());
}

TEST_F(DynamicDnsTest, LogsTheCommandAndTheProcessId) {
  configure("kelvard.dynamic.dns.enabled: yes\n");
  const int pid = DynamicDnsUpdate();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, waitChild(pid));
  EXPECT_EQ(1, countLines("DEBUG", "Dynamic DNS: Executing /usr/sbin/feddick -U -m"));
  EXPECT_EQ(1, countLines("DEBUG", "Dynamic DNS Command '/usr/sbin/feddick -U -m' returns: " + std::to_string(pid)))
      << joined(logBodies());
}

TEST_F(DynamicDnsTest, WithoutErrorFileTheToolWritesToDevNull) {
  const std::string callerStdin = WORK + "/caller-stdin";
  vorn_test::writeFile(callerStdin, "", 0644);
  configure("kelvard.dynamic.dns.enabled: yes\n");
  {
    StdinReplacement replaced(callerStdin, O_RDWR);
    EXPECT_EQ("-U\n-m\n", runUpdate());
  }
  EXPECT_EQ("", vorn_test::readFile(callerStdin));
}

TEST_F(DynamicDnsTest, ConfiguredCommandAndErrorFile) {
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/opt", &err)) << err;
  ASSERT_EQ(0, ::mkdir("/opt/ddns", 0755));
  installTool("/opt/ddns/update");
  configure(
      "kelvard.dynamic.dns.enabled: yes\n"
      "kelvard.dynamic.dns.command:   /opt/ddns/update  --zone   example.test -v\n"
      "kelvard.dynamic.dns.error_file: /var/log/ddns.err\n");
  EXPECT_EQ("--zone\nexample.test\n-v\n", runUpdate());
  EXPECT_EQ("ddns-update-standin: 3 arguments\nddns-update-standin: no server contacted\n",
            vorn_test::readFile("/var/log/ddns.err"));
  EXPECT_EQ(0600u, modeOf("/var/log/ddns.err"));
}

TEST_F(DynamicDnsTest, RootOwnedLinkInATrustedDirectoryRuns) {
  installTool("/usr/sbin/feddick.real");
  ASSERT_EQ(0, ::unlink(TOOL.c_str()));
  ASSERT_EQ(0, ::symlink("feddick.real", TOOL.c_str()));
  configure("kelvard.dynamic.dns.enabled: yes\n");
  EXPECT_EQ("-U\n-m\n", runUpdate());
  EXPECT_EQ(1, countLines("DEBUG", "Dynamic DNS: Executing /usr/sbin/feddick -U -m")) << joined(logBodies());
}

TEST_F(DynamicDnsTest, UntrustedToolIsNotStarted) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    mode_t dirMode;  // of /usr/sbin
    const char* command;
  } cases[] = {
      {"world-writable tool", 0757, 0, 0755, nullptr},
      {"group-writable tool", 0775, 0, 0755, nullptr},
      {"tool of an ordinary user", 0755, 1000, 0755, nullptr},
      {"tool without execute bit", 0644, 0, 0755, nullptr},
      {"tool in a world-writable directory", 0755, 0, 01777, nullptr},
      {"missing tool", 0755, 0, 0755, "/usr/sbin/missing -U -m"},
      {"relative tool path", 0755, 0, 0755, "usr/sbin/feddick -U -m"},
      {"empty command", 0755, 0, 0755, " "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, ::chmod(TOOL.c_str(), c.mode));
    ASSERT_EQ(0, ::chown(TOOL.c_str(), c.owner, 0));
    ASSERT_EQ(0, ::chmod("/usr/sbin", c.dirMode));
    ASSERT_EQ(0, ::chdir("/"));
    ASSERT_EQ(0, ::truncate(log_testing::TEST_LOG, 0));
    configure(std::string("kelvard.dynamic.dns.enabled: yes\n") +
              (c.command ? std::string("kelvard.dynamic.dns.command: ") + c.command + "\n" : ""));
    EXPECT_EQ(-1, DynamicDnsUpdate()) << c.what;
    EXPECT_FALSE(exists(RECORD)) << c.what;
    const std::string program = c.command ? vorn::ArgV(c.command).program() : TOOL;
    EXPECT_EQ(1, countLines("ERROR", "Dynamic DNS: '" + program + "' failed the file security check, not executed"))
        << c.what << "\n" << joined(logBodies());
    ASSERT_EQ(0, ::chmod("/usr/sbin", 0755));
    ASSERT_EQ(0, ::chown(TOOL.c_str(), 0, 0));
  }
  EXPECT_EQ(0, countContaining("Dynamic DNS: Executing")) << joined(logBodies());
}

}  // namespace
