// Whole runs of the installed program on a private host: each exit code,
// the result lines, the host, OS, DNS, IP and SSH checks, the XML report,
// the spinner on a terminal and the life of the run directory.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

using tolvek_testing::commentsOf;
using tolvek_testing::hasLine;
using tolvek_testing::lines;
using tolvek_testing::resultPattern;
using tolvek_testing::RunOptions;
using tolvek_testing::RunResult;

// A run of the program; unless the test names its own, the DNS marginal
// threshold is raised from 0.1 s to 2 s, since a loaded test machine can
// make a local DNS server answer slowly.
RunResult runNet(std::vector<std::string> args, const RunOptions& options = RunOptions()) {
  // The match is on a whole argument, so only a separate "-T" counts as the test's own. The pair
  // goes at the end: example.test -t net becomes example.test -t net -T 2.
  if (std::find(args.begin(), args.end(), "-T") == args.end()) args.insert(args.end(), {"-T", "2"});
  return tolvek_testing::runTolvek(args, options);
}

// Both scripts the tests start, dns_responder.py and banner_server.py, are looked up in this
// directory.
const std::string TEST_FILES = TOLVEK_TEST_FILES;
const std::string PYTHON = "/usr/bin/python3";

// A helper process of a test (a DNS responder, a banner server), ended
// with the test.
class Child {
 public:
  // Starts argv[0] with the rest as its arguments. execv does not search PATH, so argv[0] must be
  // a full path, as PYTHON is. The constructor returns at once, before the helper has opened its
  // port, so a test has to waitFor an answer before it runs the program.
  explicit Child(const std::vector<std::string>& argv) {
    m_pid = ::fork();
    if (m_pid == 0) {
      // The pointers lead into the strings of argv, which stay alive in the forked copy until
      // execv replaces it. The cast is needed because execv takes non-const pointers.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      // execv finds the end of the arguments by this null pointer.
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  // SIGKILL cannot be caught or ignored, so the wait that follows ends. Waiting also reaps the
  // process, and by then its sockets are closed.
  ~Child() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the test may
    // signal; 0 would mean the test's own process group.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  // A copy would kill and wait for the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t m_pid = -1;
};

// Polls ready up to 100 times, 50 ms apart: about 5 seconds in all, plus whatever the calls to
// ready take themselves. A true result ends the wait at once; false means that no try succeeded.
bool waitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 100; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// True once a TCP handshake with the loopback port succeeds; nothing is read. For a helper server
// this is a connection of its own ahead of the program's, so the server has to go on accepting
// after it.
bool tcpAnswers(uint16_t port) {
  vorn::FdHolder fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in sin = net_testing::loopback(port);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
}

// The names in dir, in the order readdir gives them, hidden ones included. A directory that cannot
// be opened gives an empty list, the same as an empty directory.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
  ::closedir(d);
  return out;
}

// lstat does not follow a symbolic link, so a link whose target is gone still exists here. A path
// that cannot be examined counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A secure temporary base for -m: root-owned, mode 0755, on the private
// /etc/morvex.
std::string secureBase() {
  // The result of mkdir is not checked: a base that is there already is used as it stands.
  const std::string base = "/etc/morvex/run";
  ::mkdir(base.c_str(), 0755);
  return base;
}

class RunTest : public testing::Test {
 protected:
  // The private host comes first, because the file bound over smb.conf below and the mounts that
  // the tests make later belong to it.
  void SetUp() override {
    REQUIRE_PRIVATE_HOST(m_host);
    // A Samba configuration that asks nothing of the agent, when Samba is there.
    if (exists("/etc/samba/smb.conf")) {
      // With security = user the SAMBA check passes, so it adds no warning to the exit codes of
      // the OS runs. SambaForAdsWarns binds its own text over this one.
      ASSERT_TRUE(dns_testing::bindFileOver("/etc/samba/smb.conf", "[global]\nsecurity = user\n"));
    }
  }
  // GTEST_SKIP returns from this function only, not from the test that called it. Each caller
  // therefore asks IsSkipped() right after the call and returns; without that the test body would
  // go on with no DNS server.
  void startDns(int count) {
    std::string why;
    if (!m_host.startDns(count, &why)) GTEST_SKIP() << why;
  }
  tolvek_testing::PrivateHost m_host;
};

// A pattern for hasLine, not plain text: " {25}" stands for 25 spaces. The description is padded
// to 60 columns, and this one has 35 characters, so 35 + 25 = 60. The verdict is appended by each
// test.
const std::string DNSCHECK_LINE = "DNSCHECK : Analyze basic health of DNS servers {25}: ";

TEST_F(RunTest, HealthyNetworkEndsWithZeroAndNoSummary) {
  startDns(2);
  if (IsSkipped()) return;
  RunResult r = runNet({"example.test", "-t", "net"});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  const std::vector<std::string> l = lines(r.out);
  const std::vector<std::string> expected = {
      "NSHOSTS  : Check hosts line in /etc/nsswitch.conf                      : Pass",
      "DNSPROBE : Probe DNS server 127.0.0.53                                 : Pass",
      "DNSPROBE : Probe DNS server 127.0.0.54                                 : Pass",
      "DNSCHECK : Analyze basic health of DNS servers                         : Pass",
      "WHATSSH  : Is this an SSH that Olvanti Virelant Agent works well with  : Note",
      "         : No SSH daemon running on this computer.",
      ""};
  // Comparing the whole output fixes the order of the checks, the column widths and the absence of
  // a summary at once. A new or reworded result line has to be entered above.
  EXPECT_EQ(expected, l);
  EXPECT_EQ("", r.err);
}

// Two conditions hit the same check: only one server is configured (the first three comments) and
// only one is good (the last four). They are still counted as one warning in the summary, since it
// counts checks and not reasons.
TEST_F(RunTest, OneServerWarnsTwiceOnOneCheck) {
  startDns(1);
  if (IsSkipped()) return;
  RunResult r = runNet({"example.test", "-t", "net"});
  EXPECT_EQ(2, r.exitCode) << r.out;
  EXPECT_TRUE(hasLine(r.out, DNSCHECK_LINE + "Warning")) << r.out;
  EXPECT_EQ((std::vector<std::string>{"Only one DNS server was found in /etc/resolv.conf.",
                                      "At least one backup DNS server is recommended for",
                                      "enterprise installations.", "Only one good DNS server was found",
                                      "You might be able to continue but it is likely that you",
                                      "will have problems.", "Add more good DNS servers into /etc/resolv.conf."}),
            commentsOf(r.out, "DNSCHECK"));
  EXPECT_EQ("1 warning was encountered during check. We recommend checking this before proceeding",
            lines(r.out).back());
}

// NSCD is the only check of the family that warns here, so it alone accounts for exit code 2. The
// family needs no domain argument and no DNS server.
TEST_F(RunTest, OsFamilyWithoutNscdWarns) {
  if (::access("/usr/sbin/nscd", X_OK) == 0) GTEST_SKIP() << "nscd is installed here";
  RunResult r = runNet({"-t", "os"});
  EXPECT_EQ(2, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(hasLine(r.out, resultPattern("NSCD", "Warning"))) << r.out;
  EXPECT_EQ(std::vector<std::string>{"Name Service Caching Daemon is not running"}, commentsOf(r.out, "NSCD"));
  for (const char* code : {"OSCHK", "PATCH", "PERL", "SAMBA", "SPACECHK", "HOSTNAME"})
    EXPECT_TRUE(hasLine(r.out, resultPattern(code, "Pass"))) << code << "\n" << r.out;
  EXPECT_EQ("", r.err);
}

TEST_F(RunTest, DeadServerIsSeriousAndStopsTheFamily) {
  ASSERT_TRUE(m_host.resolvConf({"127.0.0.9"}, nullptr));
  RunResult r = runNet({"example.test", "-t", "ad"});
  // A failed check outranks a warning: the run has one of each, and the exit code is 3 rather than
  // 2.
  EXPECT_EQ(3, r.exitCode) << r.out;
  EXPECT_EQ(std::vector<std::string>{"This DNS server does not respond to requests. This is a serious problem"},
            commentsOf(r.out, "DNSPROBE"));
  EXPECT_TRUE(hasLine(r.out, DNSCHECK_LINE + "Failed"));
  EXPECT_EQ((std::vector<std::string>{"No good DNS servers were found.", "You must fix this issue before continuing.",
                                      "Check the IP addresses in /etc/resolv.conf",
                                      "Alternatively you can use the -s <server> option and",
                                      "place all required system names in /etc/hosts,", "but this is not recommended.",
                                      "", "The following table lists the state of all configured", "DNS servers.",
                                      " 127.0.0.9 (unknown): dead"}),
            commentsOf(r.out, "DNSCHECK"));
  // In a healthy run WHATSSH follows DNSCHECK, so its absence shows that the failed DNS check
  // ended the family.
  EXPECT_EQ(std::string::npos, r.out.find("WHATSSH"));
  // The dead server's own probe is a warning besides.
  const std::vector<std::string> l = lines(r.out);
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ("1 serious issue was encountered during check. This must be fixed before proceeding", l[l.size() - 2]);
  EXPECT_EQ("1 warning was encountered during check. We recommend checking this before proceeding", l.back());
}

TEST_F(RunTest, NoTemporaryDirectoryIsASystemError) {
  // A remount changes the flags of an existing mount, so source and type may be null, but /var has
  // to be a mount point of its own. Without -m the run needs a directory below /var, which it can
  // no longer create.
  ASSERT_EQ(0, ::mount(nullptr, "/var", nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
  RunResult r = runNet({"-t", "os"});
  EXPECT_EQ(4, r.exitCode);
  EXPECT_EQ("Error in getting the temporary directory\n", r.err);
  // No result line at all: the run stops before its first check.
  EXPECT_EQ("", r.out);
}

// Uid 65534 may enter the 0755 base but not create anything in it, so the run directory cannot be
// made. The failure has to end as exit code 4 with a message on standard error.
TEST_F(RunTest, UnwritableBaseIsASystemErrorNotAnEscape) {
  const std::string base = secureBase();  // root's, mode 0755
  RunOptions as;
  as.uid = 65534;
  RunResult r = runNet({"-t", "os", "-m", base}, as);
  EXPECT_EQ(4, r.exitCode) << r.err;
  EXPECT_NE("", r.err);
  EXPECT_EQ(std::string::npos, r.err.find("Error: ")) << r.err;
  EXPECT_EQ("", r.out);
}

// One os-release text and the verdict it should bring. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores.
struct OsReleaseCase {
  const char* name;
  std::string text;
  bool supported;
};

class OsReleaseTest : public RunTest, public testing::WithParamInterface<OsReleaseCase> {};

TEST_P(OsReleaseTest, DecidesTheOsCheck) {
  const OsReleaseCase& c = GetParam();
  // A bind mount needs an existing target. Where /etc/os-release is a link to this file, as is
  // usual, covering the target changes what both paths show.
  if (!exists("/usr/lib/os-release")) GTEST_SKIP() << "no /usr/lib/os-release to bind over";
  ASSERT_TRUE(dns_testing::bindFileOver("/usr/lib/os-release", c.text));
  RunResult r = runNet({"-t", "os"});
  // The exit code is left alone, because other checks of the family, such as NSCD, may warn on the
  // same machine.
  EXPECT_TRUE(hasLine(r.out, resultPattern("OSCHK", c.supported ? "Pass" : "Failed"))) << r.out;
  if (!c.supported) {
    std::vector<std::string> comments = commentsOf(r.out, "OSCHK");
    ASSERT_EQ(2u, comments.size());
    // client1 is the name of the private host. The middle of the line is left open, while
    // regex_match still ties down both ends.
    EXPECT_TRUE(std::regex_match(comments[0], std::regex("Linux client1 .* is a version of Linux that is not supported")))
        << comments[0];
    EXPECT_EQ("by Virelant.", comments[1]);
  }
}

// The Fedora cases sit on either side of the limit: 29 passes and 28 fails. An unknown NAME fails
// whatever its version. Quoted and bare values both occur, so the parser has to take either form.
INSTANTIATE_TEST_SUITE_P(
    Releases, OsReleaseTest,
    testing::Values(OsReleaseCase{"debian12", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", true},
                    OsReleaseCase{"fedora29", "NAME=Fedora\nVERSION_ID=29\n", true},
                    OsReleaseCase{"debian7", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"7\"\n", false},
                    OsReleaseCase{"fedora28", "NAME=Fedora\nVERSION_ID=28\n", false},
                    OsReleaseCase{"unknown", "NAME=\"Plan 9\"\nVERSION_ID=4\n", false}),
    [](const testing::TestParamInfo<OsReleaseCase>& info) { return std::string(info.param.name); });

// The contents of nsswitch.conf, the verdict word at the end of the NSHOSTS line, and the full
// list of its comments, empty when there should be none.
struct NsswitchCase {
  const char* name;
  std::string text;
  const char* word;
  std::vector<std::string> comments;
};

class NsswitchTest : public RunTest, public testing::WithParamInterface<NsswitchCase> {};

TEST_P(NsswitchTest, JudgesTheLastHostsLine) {
  const NsswitchCase& c = GetParam();
  startDns(2);
  if (IsSkipped()) return;
  ASSERT_TRUE(m_host.nsswitch(c.text, nullptr));
  RunResult r = runNet({"example.test", "-t", "net"});
  // The description has 38 characters, so 22 spaces fill it up to column 60.
  EXPECT_TRUE(hasLine(r.out, "NSHOSTS  : Check hosts line in /etc/nsswitch.conf {22}: " + std::string(c.word))) << r.out;
  EXPECT_EQ(c.comments, commentsOf(r.out, "NSHOSTS"));
}

// "bracketed" has dns behind an action in brackets, which must not hide it. In "twolines" the last
// line is indented and separated by a comma, yet it counts and names dns. Judging the first line,
// "files", would give Failed; the Warning comes only from there being two lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, NsswitchTest,
    testing::Values(
        NsswitchCase{"filesonly", "hosts: files\n", "Failed",
                     {"tolvek needs dns to resolve hosts", "Please add dns to the hosts line in /etc/nsswitch.conf ."}},
        NsswitchCase{"bracketed", "hosts:   files mdns4_minimal [NOTFOUND=return] dns\n", "Pass", {}},
        NsswitchCase{"twolines", "hosts: files\n  hosts: dns,files\n", "Warning",
                     {"Multiple lines for hosts have been detected in /etc/nsswitch.conf",
                      "Only the last one will be inspected"}}),
    [](const testing::TestParamInfo<NsswitchCase>& info) { return std::string(info.param.name); });

TEST_F(RunTest, SambaForAdsWarns) {
  if (!exists("/etc/samba/smb.conf") || ::access("/usr/bin/testparm", X_OK) != 0)
    GTEST_SKIP() << "Samba's smbstatus and testparm with /etc/samba/smb.conf are needed";
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/samba/smb.conf",
                                        "[global]\nworkgroup = EXAMPLE\nrealm = EXAMPLE.TEST\nsecurity = ADS\n"));
  RunResult r = runNet({"-t", "os"});
  EXPECT_TRUE(hasLine(r.out, resultPattern("SAMBA", "Warning"))) << r.out;
  // The trailing spaces in these strings are part of the output and are compared like the rest.
  EXPECT_EQ((std::vector<std::string>{"The installed version of Samba is configured for ADS or SERVER ",
                                      "security mode and may be incompatible with Virelant. ",
                                      "We suggest you install Olvanti's Tessemar v.5.3.0 which is optimized for ",
                                      "interoperability with both Virelant and Active Directory."}),
            commentsOf(r.out, "SAMBA"));
}

// The first part of -c asks for 200 MB and the tmpfs over /var holds 150 MB, so the comment asks
// for 50 MB more. The base given with -m lies outside /var, so the run's own files take nothing
// from those 150 MB.
TEST_F(RunTest, SpaceRequirementsShareAFileSystem) {
  const std::string base = secureBase();
  // The build tree may lie under /var: it stays visible over the small tmpfs.
  std::string why;
  ASSERT_TRUE(vorn_test::mountTmpfs("/var", &why, "size=150m,mode=0755")) << why;
  RunResult r = runNet({"-t", "os", "-m", base, "-c", "200:1:1"});
  EXPECT_TRUE(hasLine(r.out, resultPattern("SPACECHK", "Failed"))) << r.out;
  EXPECT_EQ(std::vector<std::string>{"Additional 50 MB required for directory /var ."}, commentsOf(r.out, "SPACECHK"));
  // Two or four parts, or zeros, keep the defaults, which 150 MB hold.
  for (const char* value : {"200:1", "200:1:1:1", "0:0:0"}) {
    r = runNet({"-t", "os", "-m", base, "-c", value});
    EXPECT_TRUE(hasLine(r.out, resultPattern("SPACECHK", "Pass"))) << value << "\n" << r.out;
  }
}

TEST_F(RunTest, LocalhostNameWarns) {
  ASSERT_TRUE(m_host.setHostName("localhost", nullptr));
  RunResult r = runNet({"-t", "os"});
  EXPECT_TRUE(hasLine(r.out, resultPattern("HOSTNAME", "Warning"))) << r.out;
  EXPECT_EQ((std::vector<std::string>{"Computer name should not be localhost or",
                                      "localhost.localdomain. You may edit /etc/hosts or your",
                                      "DNS server to set your hostname correctly or you must",
                                      "use the --name option when running nestrel."}),
            commentsOf(r.out, "HOSTNAME"));
}

// The kernel here may lack netem, so the late server is a responder that
// waits before it answers.
TEST_F(RunTest, LateAndUdpOnlyServersAreMarginal) {
  // This starts only 127.0.0.53. The two helpers are added below, and resolv.conf is rewritten
  // once both of them answer.
  startDns(1);
  if (IsSkipped()) return;
  // The second argument is the delay in seconds. 0.2 lies above the 0.1 that this run passes with
  // -T, so the server is marginal; under runNet's usual threshold of 2 it would not be.
  Child late({PYTHON, TEST_FILES + "/dns_responder.py", "127.0.0.55", "0.2"});
  Child udpOnly({PYTHON, TEST_FILES + "/dns_responder.py", "127.0.0.56", "0", "--no-tcp"});
  // Without these waits a Python process that is still starting would look like a dead server.
  ASSERT_TRUE(waitFor([] { return dns_testing::udpServerAnswers("127.0.0.55", "ready.test", 500); }));
  ASSERT_TRUE(waitFor([] { return dns_testing::udpServerAnswers("127.0.0.56", "ready.test", 500); }));
  ASSERT_TRUE(m_host.resolvConf({"127.0.0.53", "127.0.0.55", "127.0.0.56"}, nullptr));
  // The test's own -T keeps runNet from adding 2. -V puts the details of the probes on standard
  // error, where the failed TCP probe is looked for below.
  RunResult r = runNet({"example.test", "-t", "net", "-V", "-T", "0.1"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_TRUE(hasLine(r.out, DNSCHECK_LINE + "Warning")) << r.out;
  const std::vector<std::string> comments = commentsOf(r.out, "DNSCHECK");
  EXPECT_NE(comments.end(), std::find(comments.begin(), comments.end(), " 127.0.0.55 (unknown): marginal"));
  EXPECT_NE(comments.end(), std::find(comments.begin(), comments.end(), " 127.0.0.56 (unknown): TCP dead but UDP OK"));
  EXPECT_TRUE(hasLine(r.err, " *TCP probe failed: rejected")) << r.err;
  EXPECT_TRUE(hasLine(r.out, "DNSPROBE : Probe DNS server 127.0.0.56 {33}: Warning")) << r.out;
}

// One SSH daemon as the checks see it: the banner on port 22, the configuration file and the
// environment, with the verdicts and full comment lists expected of WHATSSH and SSH.
struct SshCase {
  const char* name;
  // In the cases \\r\\n is backslash text, not the two control characters; it reaches
  // banner_server.py as such in an argument.
  std::string banner;
  std::string config;          // sshd_config; empty: no SSH check script expected
  std::vector<std::string> env;
  const char* whatssh;
  std::vector<std::string> whatsshComments;
  const char* ssh;             // verdict of the SSH check; null: none
  std::vector<std::string> sshComments;
};

class SshTest : public RunTest, public testing::WithParamInterface<SshCase> {};

const std::vector<std::string> PAM_CONFIG_COMMENTS = {
    "You are running OpenSSH_9.2p1.",
    "",
    "This version of OpenSSH does not seem to be configured for PAM,",
    "ChallengeResponse and Kerberos/GSSAPI support.",
    "To get Active Directory users to successfully login,",
    "you need to configure your OpenSSH with the following options:",
    "(display the ones we identified were not set)",
    "ChallengeResponseAuthentication yes",
    "UsePAM Yes",
    "",
    "Olvanti provides a version of OpenSSH that's configured properly",
    "to allow AD users to login and provides Kerberos GSSAPI support."};

TEST_P(SshTest, JudgesTheLocalDaemon) {
  const SshCase& c = GetParam();
  for (const char* dir : {"/usr/share/morvex/sbin", "/sbin", "/usr/sbin", "/usr/local/sbin"})
    if (exists(std::string(dir) + "/sshd")) GTEST_SKIP() << "a real sshd in " << dir << " comes before the stand-in";
  startDns(2);
  if (IsSkipped()) return;
  // The tmpfs hides the machine's own /etc/ssh, so sshd_config can be written freely.
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/ssh"));
  vorn_test::writeFile("/etc/ssh/sshd_config", c.config);
  vorn_test::TempDir bin;
  vorn_test::runCommand("cp " TOLVEK_STANDINS "/sshd-standin.sh " + bin.file("sshd"));
  Child server({PYTHON, TEST_FILES + "/banner_server.py", c.banner});
  // Port 22 must be open before the run, or WHATSSH would report that no daemon is running.
  ASSERT_TRUE(waitFor([] { return tcpAnswers(22); }));
  const std::string base = secureBase();
  RunOptions options;
  options.env = c.env;
  options.env.push_back("PATH=" + std::string(::getenv("PATH")) + ":" + bin.file(""));
  options.env.push_back("SSHD_STANDIN_SEEN=" + bin.file("seen.conf"));
  // The scripts must see the run's own base, whatever the caller exported.
  options.env.push_back("TOLVEK_TMP_DIR=/elsewhere");
  RunResult r = runNet({"example.test", "-t", "net", "-m", base}, options);
  EXPECT_TRUE(hasLine(r.out, resultPattern("WHATSSH", c.whatssh))) << r.out << r.err;
  EXPECT_EQ(c.whatsshComments, commentsOf(r.out, "WHATSSH"));
  if (c.ssh == nullptr) {
    // The code is padded to eight columns, so SSH has six spaces before the colon. WHATSSH has
    // only two, so its line does not match this text.
    EXPECT_EQ(std::string::npos, r.out.find("SSH      :")) << r.out;
    return;
  }
  EXPECT_TRUE(hasLine(r.out, resultPattern("SSH", c.ssh))) << r.out << r.err;
  EXPECT_EQ(c.sshComments, commentsOf(r.out, "SSH"));
  EXPECT_EQ("", r.err);
  // The PAM test configuration was written under a fresh name in the base
  // and removed again.
  EXPECT_EQ("ChallengeResponseAuthentication yes\nUsePAM yes\n", vorn_test::readFile(bin.file("seen.conf")));
  // Without -V the run directory is removed too, so nothing at all may be left in the base.
  EXPECT_TRUE(entries(base).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, SshTest,
    testing::Values(
        SshCase{"pamconfigured", "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\\r\\n", "UsePAM yes\n", {}, "Pass", {}, "Note",
                {"You are running OpenSSH_9.2p1."}},
        SshCase{"pamoff", "SSH-2.0-OpenSSH_9.2p1\\r\\n", "UsePAM no\nChallengeResponseAuthentication yes\n", {}, "Pass",
                {}, "Warning", PAM_CONFIG_COMMENTS},
        SshCase{"nopamsupport", "SSH-2.0-OpenSSH_9.2p1\\r\\n", "UsePAM yes\n", {"SSHD_STANDIN_PAM=no"}, "Pass", {},
                "Warning",
                {"You are running OpenSSH_9.2p1.", "", "Your OpenSSH was not built with PAM support. In order",
                 "for Active Directory users to be able to log in, you", "should use an OpenSSH that supports PAM."}},
        SshCase{"other", "SSH-2.0-OtherSSH_1.0\\r\\n", "", {}, "Warning",
                {"There is an SSH, other than OpenSSH, running on this computer.",
                 "It says it is SSH-2.0-OtherSSH_1.0.", "We are not sure if this is supported by Olvanti Virelant."},
                nullptr, {}}),
    [](const testing::TestParamInfo<SshCase>& info) { return std::string(info.param.name); });

TEST_F(RunTest, XmlReportIsValidAndRelativeToTheStartDirectory) {
  m_host.dns1.ptrRecord("5.0.78.10.in-addr.arpa", "client1.example.test");
  startDns(2);
  if (IsSkipped()) return;
  net_testing::PrivateNetns& ns = m_host.netns();
  // A veth pair gives the host an address other than loopback to report. Both ends have to be up,
  // since an end has no carrier while its peer is down.
  ASSERT_TRUE(ns.run("ip link add v0 type veth peer name v1") && ns.run("ip addr add 10.78.0.5/24 dev v0") &&
              ns.run("ip link set v0 up") && ns.run("ip link set v1 up"));
  // A banner that carries the CDATA end marker into a comment.
  Child server({PYTHON, TEST_FILES + "/banner_server.py", "SSH-2.0-Other]]>SSH\\r\\n"});
  ASSERT_TRUE(waitFor([] { return tcpAnswers(22); }));
  vorn_test::TempDir start;
  RunOptions in;
  // r.xml is a relative name, so the report must appear in this directory, where the program was
  // started.
  in.cwd = start.file("");
  RunResult r = runNet({"example.test", "-t", "net", "-V", "-x", "r.xml"}, in);
  EXPECT_EQ(2, r.exitCode) << r.out;
  EXPECT_TRUE(hasLine(r.err, " *Local IP Address: 10.78.0.5")) << r.err;
  EXPECT_TRUE(hasLine(r.err, " *FQDN host name:client1.example.test")) << r.err;
  const std::string xml = vorn_test::readFile(start.file("r.xml"));
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", lines(xml)[0]);
  EXPECT_NE(std::string::npos, xml.find("<address ip=\"10.78.0.5\" />"));
  EXPECT_NE(std::string::npos, xml.find("<hostname host=\"client1.example.test\" />"));
  // A CDATA section cannot contain ]]>, so the marker is split over two sections: the first ends
  // after its ]] and the second begins with its >. A parser joins them again to the banner's own
  // text.
  EXPECT_NE(std::string::npos, xml.find("<comment><![CDATA[It says it is SSH-2.0-Other]]]]><![CDATA[>SSH.]]></comment>"));
  std::string why;
  EXPECT_TRUE(tolvek_testing::reportValidates(xml, &why)) << why;
  // The summary follows the report as usual.
  EXPECT_EQ("1 warning was encountered during check. We recommend checking this before proceeding",
            lines(r.out).back());
}

// With one DNS server DNSCHECK warns, which a plain run turns into exit code 2. With the report on
// standard output the exit code is 0, and the warning shows only as result="2" in the report.
TEST_F(RunTest, XmlOnStandardOutputIsTheWholeOutput) {
  startDns(1);
  if (IsSkipped()) return;
  RunResult r = runNet({"example.test", "-t", "net", "-x", "-"});
  EXPECT_EQ(0, r.exitCode);  // whatever the checks found
  ASSERT_EQ(0u, r.out.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tolvek>\n"));
  // "</tolvek>\n" has 10 characters, so its last occurrence starting 10 before the end means that
  // nothing follows the report, not even a summary.
  EXPECT_EQ(r.out.size() - 10, r.out.rfind("</tolvek>\n"));
  EXPECT_NE(std::string::npos, r.out.find("<result test=\"DNSCHECK\" desc=\"Analyze basic health of DNS servers\" result=\"2\">"));
  EXPECT_EQ(std::string::npos, r.out.find('\b'));
}

// The directory does not exist, so the report cannot be opened. The checks still run and print
// their results, and the exit code is theirs.
TEST_F(RunTest, UnopenableReportCostsOnlyTheReport) {
  startDns(2);
  if (IsSkipped()) return;
  RunResult r = runNet({"example.test", "-t", "net", "-x", "/nonexistent/r.xml"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("Failed to create or write to file: /nonexistent/r.xml\n"
            "Please ensure the user has permission to create or write to the file.\n",
            r.err);
  EXPECT_TRUE(hasLine(r.out, DNSCHECK_LINE + "Pass"));
}

TEST_F(RunTest, SpinnerTurnsOnATerminalOnly) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is needed for a terminal";
  startDns(2);
  if (IsSkipped()) return;
  // script(1) gives the program a terminal as its standard output, and /dev/null takes the
  // transcript. This run bypasses runNet, so the DNS threshold keeps the program's own default.
  RunResult tty = tolvek_testing::runProgram(
      {"/usr/bin/script", "-qec", tolvek_testing::tolvekPath() + " example.test -t net", "/dev/null"});
  // One spinner character, then any number of backspaces each followed by the next character, then
  // a last backspace before the verdict, as in "-\b|\bPass". The single \b is the backspace
  // character itself; a word boundary would be written \\b.
  EXPECT_TRUE(std::regex_search(tty.out, std::regex("Probe DNS server 127\\.0\\.0\\.53 {33}: [-\\\\|/](\b[-\\\\|/])*\bPass")))
      << tty.out;
  // Through a pipe no backspace may appear, whether in a plain run, a verbose one or one that
  // writes the report to standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"example.test", "-t", "net"}, std::vector<std::string>{"example.test", "-t", "net", "-V"},
        std::vector<std::string>{"example.test", "-t", "net", "-x", "-"}}) {
    RunResult piped = runNet(args);
    EXPECT_EQ(std::string::npos, piped.out.find('\b')) << args.back();
  }
}

TEST_F(RunTest, VerboseKeepsTheRunDirectory) {
  startDns(2);
  if (IsSkipped()) return;
  const std::string base = secureBase();
  RunResult r = runNet({"example.test", "-t", "net", "-V", "-m", base});
  EXPECT_EQ(0u, r.err.find("tolvek (Morvex " TOLVEK_PROJECT_VERSION ")\n\nHost Diagnostics\n")) << r.err;
  // Results come at the end, with their headers.
  EXPECT_TRUE(hasLine(r.out, DNSCHECK_LINE + "Pass"));
  std::vector<std::string> runDirs;
  // The base also holds tolvek_var, so the run directory is picked out by the nine characters of
  // its prefix.
  for (const std::string& e : entries(base))
    if (e.compare(0, 9, "tolvek_0_") == 0) runDirs.push_back(e);
  ASSERT_EQ(1u, runDirs.size());
  const std::string runDir = base + "/" + runDirs[0];
  for (const char* script : {"perlcheck.sh", "ch_tools.sh", "netcheck.sh", "sshcheck.sh", "sambacheck.sh",
                             "linuxcheck.sh", "nscdcheck.sh"}) {
    struct stat st;
    ASSERT_EQ(0, ::lstat((runDir + "/" + script).c_str(), &st)) << script;
    // The mask keeps the set-id and sticky bits, so the mode has to be exactly 0755. lstat would
    // also show a symbolic link in place of a script by its different mode.
    EXPECT_EQ(0755u, st.st_mode & 07777) << script;
  }
  EXPECT_TRUE(exists(base + "/tolvek_var"));
}

TEST_F(RunTest, PlainRunLeavesNothingBehind) {
  startDns(2);
  if (IsSkipped()) return;
  // Makes sure that the directory is not there beforehand; otherwise the check after the run would
  // prove nothing.
  ASSERT_FALSE(exists("/var/olvanti"));
  RunResult r = runNet({"example.test", "-t", "net"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_FALSE(exists("/var/olvanti"));
  const std::string base = secureBase();
  r = runNet({"example.test", "-t", "net", "-m", base});
  EXPECT_EQ(0, r.exitCode);
  // tolvek_var, which a verbose run leaves in the base, has to be gone as well.
  EXPECT_TRUE(entries(base).empty());
}

// The scripts start without a shell: a base whose name a shell would
// read as two commands is only a name.
TEST_F(RunTest, ShellTextInTheBaseIsOnlyAName) {
  startDns(2);
  if (IsSkipped()) return;
  // A shell would split this at the semicolon and run touch planted as a second command.
  const std::string base = "/etc/morvex/r x;touch planted";
  ASSERT_EQ(0, ::mkdir(base.c_str(), 0755));
  RunResult r = runNet({"example.test", "-t", "net", "-m", base});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(hasLine(r.out, resultPattern("NSHOSTS", "Pass"))) << r.out;
  EXPECT_EQ("", r.err);
  // The file is looked for in the test's current directory and below the base's name as cut off at
  // the semicolon.
  EXPECT_FALSE(exists("planted"));
  EXPECT_FALSE(exists("/etc/morvex/r x/planted"));
}

// Neither DNS nor /etc/hosts knows dc9.example.test. The failed SRVOPT gives exit code 3 and ends
// the family before WHATSSH.
TEST_F(RunTest, NamedServerMustResolve) {
  startDns(2);
  if (IsSkipped()) return;
  RunResult r = runNet({"example.test", "-t", "net", "-s", "dc9.example.test"});
  EXPECT_EQ(3, r.exitCode) << r.out;
  EXPECT_TRUE(hasLine(r.out, resultPattern("SRVOPT", "Failed"))) << r.out;
  EXPECT_EQ((std::vector<std::string>{"Server dc9.example.test is not known by DNS or /etc/hosts.",
                                      "If you are sure the name is correct then add it to /etc/hosts."}),
            commentsOf(r.out, "SRVOPT"));
  EXPECT_EQ(std::string::npos, r.out.find("WHATSSH"));
  const std::vector<std::string> l = lines(r.out);
  ASSERT_GE(l.size(), 2u);
  // The note about -s comes last in the output, and it is printed even though the named server
  // failed its check.
  EXPECT_EQ("Note: You specified a server name on the command line. You must specify this on the nestrel command",
            l[l.size() - 2]);
  EXPECT_EQ("   and in the Olvanti configuration file once you have installed Olvanti Virelant", l.back());
}

}  // namespace
