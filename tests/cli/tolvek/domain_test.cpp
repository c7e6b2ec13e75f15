// Whole runs of the ad family against the project's Samba AD DC that the
// cases share, in the program's network namespace: the DC's DNS at
// 127.0.0.2, and per case a dnsmasq at 127.0.0.53 forwarding the domain to
// it and chronyd as the DC's clock. A case that changes the DC's directory
// (DNS records, sites, trusted domains) puts it back at its end.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/trustchecks.h"
#include "juvo/base/include/aduser.h"
#include "support/dns_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

// The DC that every case joins. Its own DNS records are the cases' to
// delete and put back: the periodic re-registration of them is off.
const samba_dc_testing::SharedSambaDc g_dc(
    "SAMBA_DC_BASE=/tmp/juvo-tolvek-domain SAMBA_DC_CONF_EXTRA='dns update command = /bin/true'");

using tolvek_testing::commentsOf;
using tolvek_testing::hasText;
using tolvek_testing::lines;
using tolvek_testing::RunResult;
using tolvek_testing::RunOptions;

// A run against the DC; the DNS marginal threshold is raised from 0.1 s to
// 2 s, since a loaded test machine can make the DC's DNS answer slowly.
RunResult runAgainstDc(std::vector<std::string> args, const RunOptions& options = RunOptions()) {
  args.insert(args.end(), {"-T", "2"});
  return tolvek_testing::runTolvek(args, options);
}
using tolvek_testing::udpPortHeld;

const std::string DC = "dc1.samdom.test";

// "CODE description word" of every result line, in order.
std::vector<std::string> verdicts(const std::string& out) {
  static const std::regex line("^(\\S+) *: (.{60}): (\\S+)$");
  std::vector<std::string> found;
  for (const std::string& l : lines(out)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::string description = m[2];
    description.erase(description.find_last_not_of(' ') + 1);
    found.push_back(m[1].str() + " " + description + " " + m[3].str());
  }
  return found;
}


class DomainRunTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Joined first: that moves the test into the DC's network namespace,
    // where the host is then made.
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    REQUIRE_PRIVATE_HOST(m_host);
    // Made after the private /tmp is mounted.
    m_tmp.reset(new vorn_test::TempDir);
    if (netstate_testing::fileExists("/etc/samba/smb.conf")) {
      ASSERT_TRUE(dns_testing::bindFileOver("/etc/samba/smb.conf", "[global]\nsecurity = user\n"));
    }
    ASSERT_TRUE(dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.2 " + DC + " dc1\n", nullptr));
    m_host.dns1.line("server=/samdom.test/127.0.0.2");
    if (!m_host.dns1.start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(m_host.resolvConf({"127.0.0.2", "127.0.0.53"}, &why)) << why;
    if (!startChronyd()) GTEST_SKIP() << "chronyd did not start: " << m_chronyd->output();
  }
  void TearDown() override {
    m_clock.reset();
    m_chronyd.reset();
    // What the case changed on the shared DC, put back, the last change first.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) (*it)();
    m_undo.clear();
  }
  bool startChronyd() {
    vorn_test::writeFile(m_tmp->file("chrony.conf"), "bindaddress 127.0.0.2\nallow 127.0.0.0/8\ncmdport 0\n"
                                                    "local stratum 10\npidfile " +
                                                        m_tmp->file("chronyd.daemon.pid") + "\ndriftfile " +
                                                        m_tmp->file("drift") + "\n");
    return netstate_testing::startChronyd(*m_tmp, "chronyd", m_tmp->file("chrony.conf"), m_chronyd,
                                          [] { return udpPortHeld("127.0.0.2", 123); });
  }

  // The DC's clock served by the SNTP responder, offset seconds ahead.
  bool startSkewedClock(int offset) {
    m_chronyd.reset();
    m_clock.reset();
    if (!vorn_test::spinUntil([] { return !udpPortHeld("127.0.0.2", 123); })) return false;
    const std::string ready = m_tmp->file("sntp.ready");
    ::unlink(ready.c_str());
    m_clock.reset(new netstate_testing::Background(
        *m_tmp, "sntp",
        "/usr/bin/python3 " + std::string(JUVO_TEST_SOURCE_DIR) + "/peers/sntp-responder.py 127.0.0.2 " +
            std::to_string(offset) + " " + ready));
    return m_clock->started() && vorn_test::spinUntil([&] { return netstate_testing::fileExists(ready); });
  }
  // A value of the DC's "export NAME='value'" lines.
  std::string dcValue(const std::string& name) const { return m_dc.value(name); }
  // samba-tool as the DC's administrator; true on success.
  bool sambaTool(const std::string& args) {
    const std::string command = "/usr/bin/samba-tool " + args + " -U 'Administrator%" +
                                dcValue("SAMBA_DC_ADMIN_PASSWORD") + "' >>" + m_tmp->file("samba-tool.log") + " 2>&1";
    return vorn_test::runCommand(command) == 0;
  }
  std::string sambaToolLog() const { return vorn_test::readFile(m_tmp->file("samba-tool.log")); }

  // Deletes one of the DC's own SRV records ("_ldap._tcp SRV 'dc1.samdom.test
  // 389 0 100'") for the rest of the case: put back at its end, and first
  // when an earlier run that was cut short left it deleted.
  bool deleteDcRecord(const std::string& record) {
    const std::string add = "dns add 127.0.0.2 samdom.test " + record;
    sambaTool(add);
    m_undo.push_back([this, add] { sambaTool(add); });
    return sambaTool("dns delete 127.0.0.2 samdom.test " + record);
  }

  samba_dc_testing::SambaDc m_dc;
  tolvek_testing::PrivateHost m_host{tolvek_testing::CURRENT_NETWORK};
  std::unique_ptr<vorn_test::TempDir> m_tmp;
  std::vector<std::function<void()>> m_undo;
  std::unique_ptr<netstate_testing::Background> m_chronyd;
  std::unique_ptr<netstate_testing::Background> m_clock;
};

TEST_F(DomainRunTest, HealthyDomainThenSkippedClockThenClosedNtpPort) {
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-V"});
  std::vector<std::string> got = verdicts(r.out);
  const std::vector<std::string> domainPart = {
      "DOMNAME Check that the domain name is reasonable Pass",
      "ADDC Find domain controllers in DNS Pass",
      "FEDDICK DNS lookup of DC " + DC + " Pass",
      "ADPORT Port scan of DC " + DC + " 127.0.0.2 Pass",
      "ADDC Check Domain Controllers Pass",
      "FEDDICK DNS lookup of DC " + DC + " Pass",
      "GCPORT Port scan of GC " + DC + " 127.0.0.2 Pass",
      "ADGC Check Global Catalog servers Pass",
      "DCUP Check for operational DCs in samdom.test Pass",
      "SITEUP Check DCs for samdom.test in our site Pass",
      "DNSSYM Check DNS server symmetry Pass",
      "ADSITE Check that this machine's subnet is in a site known by AD Pass",
      "GSITE See if we think this is the correct site Pass",
      "TIME Check clock synchronization Pass",
      "ADSYNC Check domains all synchronized Pass",
  };
  auto at = std::find(got.begin(), got.end(), domainPart.front());
  ASSERT_NE(got.end(), at) << r.out << r.err;
  EXPECT_EQ(domainPart, std::vector<std::string>(at, got.end())) << r.out << r.err;
  EXPECT_EQ("WHATSSH Is this an SSH that Olvanti Virelant Agent works well with Note", *(at - 1));
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(hasText(r.err, "Domain Name:            samdom.test\n")) << r.err;
  EXPECT_TRUE(hasText(r.err, "domainFunctionality:           4\n")) << r.err;
  for (const char* heading : {"LDAP UDP port test", "NTP port test", "SMB port test", "Kerberos TCP port test",
                              "Kerberos UDP port test", "kpassword TCP port test", "LDAP TCP port test"})
    EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string(heading) +
                                                    " OK for IP 127\\.0\\.0\\.2, response time = \\d+\\.\\d{4}\n")))
        << heading << "\n" << r.err;
  EXPECT_TRUE(hasText(r.err, "Kpass UDP port test not probed\n")) << r.err;
  EXPECT_TRUE(hasText(r.err, "server " + DC + " ( 127.0.0.2 ) says the time is ")) << r.err;

  const std::string report = m_tmp->file("ad.xml");
  r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-V", "-x", report});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(std::vector<std::string>{"NTP test is skipped."}, commentsOf(r.out, "TIME"));
  EXPECT_FALSE(hasText(r.err, "NTP port test")) << r.err;
  std::string why;
  EXPECT_TRUE(tolvek_testing::reportValidates(vorn_test::readFile(report), &why)) << why;
  EXPECT_TRUE(hasText(vorn_test::readFile(report), "<result test=\"ADSYNC\" desc=\"Check domains all synchronized\""));

  // With the DC's own DNS server alone only the DNS check warns.
  ASSERT_TRUE(m_host.resolvConf({"127.0.0.2"}, &why)) << why;
  r = runAgainstDc({"samdom.test", "-t", "ad", "-N"});
  EXPECT_EQ(2, r.exitCode) << r.out << r.err;
  std::vector<std::string> notPassed;
  for (const std::string& v : verdicts(r.out))
    if (v.compare(v.size() - 5, 5, " Pass") != 0 && v.compare(0, 8, "WHATSSH ") != 0) notPassed.push_back(v);
  EXPECT_EQ(std::vector<std::string>{"DNSCHECK Analyze basic health of DNS servers Warning"}, notPassed) << r.out;
  EXPECT_TRUE(hasText(r.out, "ADSYNC ")) << r.out;
  ASSERT_TRUE(m_host.resolvConf({"127.0.0.2", "127.0.0.53"}, &why)) << why;

  m_chronyd.reset();
  ASSERT_TRUE(vorn_test::spinUntil([] { return !udpPortHeld("127.0.0.2", 123); }));
  r = runAgainstDc({"samdom.test", "-t", "ad"});
  EXPECT_EQ(3, r.exitCode) << r.out;
  EXPECT_EQ((std::vector<std::string>{"One or more ports failed to respond correctly. Either:",
                                      "  a) the DC with this IP address is offline",
                                      "  b) a firewall is preventing access to a port",
                                      "The following is a list of failed ports:", "   ntp(123)/udp - timeout"}),
            commentsOf(r.out, "ADPORT"));
  EXPECT_EQ(std::vector<std::string>{"No working domain controllers were found."}, commentsOf(r.out, "DCUP"));
  EXPECT_FALSE(hasText(r.out, "SITEUP")) << r.out;
}

struct ClockCase {
  int offset;     // seconds the DC's clock runs ahead
  bool asRoot;    // as root the responder's port reads as a local NTP daemon
  const char* verdict;
  std::vector<std::string> leading;  // the comments before the two time lines
  int exitCode;
};

TEST_F(DomainRunTest, ClockSkewBeyondOneMinuteIsReported) {
  const ClockCase cases[] = {
      {120, true, "Failed", {"This system seems to be running NTP but its clock does not", "agree with AD."}, 3},
      {120, false, "Note", {"This system's clock will be synchronized with AD when you join."}, -1},
      {61, true, "Failed", {"This system seems to be running NTP but its clock does not", "agree with AD."}, 3},
      {60, true, "Pass", {}, 0},
  };
  const std::regex thinks("This system thinks the time is .+,");
  const std::regex adThinks("AD thinks the time is .+\\.");
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + (c.asRoot ? " as root" : " as nobody"));
    ASSERT_TRUE(startSkewedClock(c.offset)) << m_clock->output();
    tolvek_testing::RunOptions as;
    if (!c.asRoot) as.uid = 65534;
    RunResult r = runAgainstDc({"samdom.test", "-t", "ad"}, as);
    EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("TIME", c.verdict))) << r.out << r.err;
    std::vector<std::string> comments = commentsOf(r.out, "TIME");
    if (c.leading.empty()) {
      EXPECT_TRUE(comments.empty()) << r.out;
    } else {
      ASSERT_EQ(c.leading.size() + 2, comments.size()) << r.out;
      EXPECT_EQ(c.leading, std::vector<std::string>(comments.begin(), comments.begin() + c.leading.size()));
      EXPECT_TRUE(std::regex_match(comments[c.leading.size()], thinks)) << comments[c.leading.size()];
      EXPECT_TRUE(std::regex_match(comments[c.leading.size() + 1], adThinks)) << comments[c.leading.size() + 1];
    }
    EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("ADSYNC", "Pass"))) << r.out;
    if (c.exitCode >= 0) {
      EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
    }
  }
}

TEST_F(DomainRunTest, MissingLdapSrvRecordEndsTheFamilyAfterAddc) {
  ASSERT_TRUE(deleteDcRecord("_ldap._tcp SRV 'dc1.samdom.test 389 0 100'")) << sambaToolLog();
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad"});
  EXPECT_EQ(3, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("ADDC", "Failed"))) << r.out;
  std::vector<std::string> comments = commentsOf(r.out, "ADDC");
  ASSERT_GE(comments.size(), 8u) << r.out;
  EXPECT_EQ((std::vector<std::string>{"Cannot find information for domain samdom.test in DNS.",
                                      "Most likely causes are:",
                                      " a) The domain name, samdom.test, that you entered is wrong",
                                      " b) /etc/resolv.conf does not point to a DNS server that knows",
                                      "    about the domain", "Configured DNS servers are:"}),
            std::vector<std::string>(comments.begin(), comments.begin() + 6));
  EXPECT_EQ((std::vector<std::string>{"If you cannot resolve this issue then get the name of a Domain",
                                      "Controller for samdom.test and rerun tolvek with the", "-s <server> option."}),
            std::vector<std::string>(comments.end() - 3, comments.end()));
  for (const char* later : {"ADPORT", "ADGC", "DCUP", "TIME"}) EXPECT_FALSE(hasText(r.out, later)) << later;
}

TEST_F(DomainRunTest, ClientSubnetInASiteWithoutDcsFailsSiteup) {
  // The site and its subnet go at the end, and first when an earlier run
  // that was cut short left them.
  const auto removeBranch = [this] {
    sambaTool("sites subnet remove 127.0.0.0/8 -H ldap://127.0.0.2");
    sambaTool("sites remove Branch -H ldap://127.0.0.2");
  };
  removeBranch();
  m_undo.push_back(removeBranch);
  ASSERT_TRUE(sambaTool("sites create Branch -H ldap://127.0.0.2")) << sambaToolLog();
  ASSERT_TRUE(sambaTool("sites subnet create 127.0.0.0/8 Branch -H ldap://127.0.0.2")) << sambaToolLog();
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad"});
  EXPECT_EQ(3, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("SITEUP", "Failed"))) << r.out;
  EXPECT_EQ(std::vector<std::string>{"No working domain controllers were found in this site."},
            commentsOf(r.out, "SITEUP"));
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("GSITE", "Pass"))) << r.out;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("DCUP", "Pass"))) << r.out;
}

// Without trusted domains the pass only binds: a good password leaves no
// trace in the results, a wrong one is the Failed TRUST test.
TEST_F(DomainRunTest, TrustPassBindsWithTheCommandLineCredentials) {
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-X", "-V", "-u", "Administrator", "-p",
                           dcValue("SAMBA_DC_ADMIN_PASSWORD")});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_FALSE(hasText(r.out, "TRUST")) << r.out;
  EXPECT_FALSE(hasText(r.err, "Trust Domain Diagnostics:")) << r.err;

  // The binding the pass made keeps the password's callback for its later
  // binds, also after a reconnect.
  gCheckOptions = CheckOptions();
  gCheckOptions.domain = "samdom.test";
  gCheckOptions.user = "Administrator";
  gCheckOptions.password = dcValue("SAMBA_DC_ADMIN_PASSWORD");
  gTrustBinding.reset();
  trustCheck();
  ASSERT_TRUE(gTrustBinding);
  EXPECT_EQ(gic_with_password_callback, gTrustBinding->getGicCallback());
  gTrustBinding->disconnect();
  EXPECT_NO_THROW(gTrustBinding->connect("", "", false));
  EXPECT_EQ(gic_with_password_callback, gTrustBinding->getGicCallback());
  gTrustBinding.reset();

  r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-X", "-V", "-u", "Administrator", "-p", "wrong"});
  EXPECT_EQ(3, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("TRUST", "Failed"))) << r.out;
  EXPECT_EQ(std::vector<std::string>{"Failed to authenticate to the domain."}, commentsOf(r.out, "TRUST"));
  EXPECT_TRUE(hasText(r.err, "Please check if the correct password was supplied: ")) << r.err;
  EXPECT_FALSE(hasText(r.err, "Trust Domain Diagnostics:")) << r.err;
}

// Without -u the pass binds with the caller's own cache (KRB5CCNAME first):
// no password is asked for. With the cache gone it asks, and from /dev/null
// gets none.
TEST_F(DomainRunTest, TrustPassBindsWithTheCallersCache) {
  const std::string cache = "FILE:" + m_tmp->file("admin.cc");
  const std::string kinit = "printf '%s\\n' '" + dcValue("SAMBA_DC_ADMIN_PASSWORD") + "' | KRB5_CONFIG=" +
                            dcValue("KRB5_CONFIG") + " KRB5CCNAME=" + cache + " /usr/bin/kinit " +
                            dcValue("SAMBA_DC_ADMIN_PRINCIPAL") + " >" + m_tmp->file("kinit.log") + " 2>&1";
  ASSERT_EQ(0, vorn_test::runCommand(kinit)) << vorn_test::readFile(m_tmp->file("kinit.log"));

  tolvek_testing::RunOptions withCache;
  withCache.env = {"KRB5CCNAME=" + cache};
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-X", "-V"}, withCache);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_FALSE(hasText(r.out, "TRUST")) << r.out;
  EXPECT_FALSE(hasText(r.out + r.err, "password: ")) << r.out << r.err;

  tolvek_testing::RunOptions noCache;
  noCache.env = {"KRB5CCNAME=FILE:" + m_tmp->file("missing.cc")};
  r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-X", "-V"}, noCache);
  EXPECT_NE(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("TRUST", "Failed"))) << r.out;
}

TEST_F(DomainRunTest, MissingGcRecordWarnsAndANamedServerSkipsTheGcCheck) {
  ASSERT_TRUE(deleteDcRecord("_gc._tcp SRV 'dc1.samdom.test 3268 0 100'")) << sambaToolLog();
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad"});
  EXPECT_EQ(2, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("ADGC", "Warning"))) << r.out;
  EXPECT_EQ((std::vector<std::string>{"There is no GC in site \"Default-First-Site-Name\".",
                                      "It is recommended that a GC exist in each site."}),
            commentsOf(r.out, "ADGC"));
  EXPECT_FALSE(hasText(r.out, "GCPORT")) << r.out;

  r = runAgainstDc({"samdom.test", "-t", "ad", "-s", DC});
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("ADGC", "Note"))) << r.out;
  EXPECT_EQ(std::vector<std::string>{"Server is specified. GC check is skipped."}, commentsOf(r.out, "ADGC"));
  EXPECT_FALSE(hasText(r.out, "Find domain controllers in DNS")) << r.out;
  EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("DCUP", "Pass"))) << r.out;
}

// What comes from fd until want is in it (or, with want empty, until the
// end); gives up after 60 s without output.
std::string readFrom(int fd, const std::string& want) {
  std::string text;
  char buffer[4096];
  while (want.empty() || text.find(want) == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const char* const ADMIN_PROMPT = "Administrator@SAMDOM.TEST's password: ";

// Without -p the trust pass asks for the administrator's password: on a
// terminal with the prompt and no echo, from a pipe the first line.
TEST_F(DomainRunTest, TrustPassAsksForThePassword) {
  const std::string password = dcValue("SAMBA_DC_ADMIN_PASSWORD");
  const std::string tolvek = tolvek_testing::tolvekPath();
  const char* const argv[] = {tolvek.c_str(), "samdom.test", "-t", "ad", "-N", "-X", "-T", "2", nullptr};

  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  const std::string before = readFrom(master, ADMIN_PROMPT);
  ASSERT_TRUE(hasText(before, ADMIN_PROMPT)) << before;
  const std::string typed = password + "\n";
  ASSERT_EQ(static_cast<ssize_t>(typed.size()), ::write(master, typed.data(), typed.size()));
  const std::string after = readFrom(master, "");
  ::close(master);
  EXPECT_EQ(0, exitCodeOf(pid)) << before << after;
  EXPECT_FALSE(hasText(before + after, password)) << before << after;
  EXPECT_FALSE(hasText(after, "TRUST ")) << after;

  int in[2], out[2];
  ASSERT_EQ(0, ::pipe(in));
  ASSERT_EQ(0, ::pipe(out));
  pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();  // no terminal: the password comes from standard input
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(in[1]);
    ::close(out[0]);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string lines = password + "\nsecond line\n";
  ASSERT_EQ(static_cast<ssize_t>(lines.size()), ::write(in[1], lines.data(), lines.size()));
  ::close(in[1]);
  const std::string printed = readFrom(out[0], "");
  ::close(out[0]);
  EXPECT_EQ(0, exitCodeOf(pid)) << printed;
  EXPECT_FALSE(hasText(printed, "password: ")) << printed;
  EXPECT_FALSE(hasText(printed, "TRUST ")) << printed;
}

struct SymmetryCase {
  bool deleteOnDc;                  // the DC's own _ldap record deleted first
  std::vector<std::string> copies;  // targets of dnsmasq's own copy of the record
  const char* verdict;
  std::vector<std::string> leading;  // DNSSYM's first comments
  int exitCode;
};

// dnsmasq at 127.0.0.53 answers the domain's _ldap record from its own copy.
TEST_F(DomainRunTest, DnsServersWithDifferentSrvListsAreNotSymmetric) {
  const SymmetryCase cases[] = {
      {false,
       {DC, "dc9.samdom.test"},
       "Failed",
       {"Not all the configured DNS servers are serving the same names.", "I.e. they are not duplicates of each other."},
       3},
      {true, {DC}, "Warning", {"Some DNS servers can not get srv list from domain."}, 2},
  };
  m_host.dns1.stop();
  for (const SymmetryCase& c : cases) {
    SCOPED_TRACE(c.verdict);
    if (c.deleteOnDc) {
      ASSERT_TRUE(deleteDcRecord("_ldap._tcp SRV 'dc1.samdom.test 389 0 100'")) << sambaToolLog();
    }
    dns_testing::Dnsmasq copy("127.0.0.53");
    copy.line("server=/samdom.test/127.0.0.2");
    for (const std::string& target : c.copies) copy.srvHost("_ldap._tcp.samdom.test", target, 389, 0, 100);
    std::string why;
    ASSERT_TRUE(copy.start(&why)) << why;
    RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-N"});
    EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("ADDC", "Pass"))) << r.out;
    EXPECT_TRUE(tolvek_testing::hasLine(r.out, tolvek_testing::resultPattern("DNSSYM", c.verdict))) << r.out;
    const std::vector<std::string> comments = commentsOf(r.out, "DNSSYM");
    ASSERT_GE(comments.size(), c.leading.size()) << r.out;
    EXPECT_EQ(c.leading, std::vector<std::string>(comments.begin(), comments.begin() + c.leading.size()));
  }
}

// Trust objects written straight into the DC's database (the directory
// refuses them over LDAP): b.test forest transitive, c.test, and one naming
// the domain under test itself. They are deleted at the end, and first when
// an earlier run that was cut short left them.
TEST_F(DomainRunTest, TrustedDomainsAreCheckedOnceAndForestTrustsDescended) {
  const std::string script = m_tmp->file("trusts.py");
  vorn_test::writeFile(
      script,
      "import sys, ldb\nfrom samba.samdb import SamDB\nfrom samba.auth import system_session\n"
      "from samba.param import LoadParm\nlp = LoadParm()\nlp.load('" + dcValue("SAMBA_DC_SMB_CONF") + "')\n"
      "db = SamDB(url='" + dcValue("SAMBA_DC_DIR") + "/dc/private/sam.ldb', lp=lp, session_info=system_session())\n"
      "for i, (cn, attributes) in enumerate((('b.test', 8), ('c.test', 0), ('samdom.test', 8))):\n"
      "    dn = 'CN=%s,CN=System," + dcValue("SAMBA_DC_BASEDN") + "' % cn\n"
      "    if sys.argv[1] == 'delete':\n"
      "        try:\n"
      "            db.delete(dn)\n"
      "        except ldb.LdbError as e:\n"
      "            if e.args[0] != ldb.ERR_NO_SUCH_OBJECT: raise\n"
      "        continue\n"
      "    sid = bytes([1, 4, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 50 + i, 0, 0, 0])\n"
      "    db.add({'dn': dn, 'objectClass': 'trustedDomain',\n"
      "            'cn': cn, 'trustPartner': cn, 'flatName': cn.split('.')[0].upper() + 'X',\n"
      "            'trustDirection': '3', 'trustType': '2', 'trustAttributes': str(attributes),\n"
      "            'securityIdentifier': ldb.MessageElement(sid, ldb.FLAG_MOD_ADD, 'securityIdentifier')})\n");
  const auto run = [this, script](const std::string& mode) {
    return vorn_test::runCommand("/usr/bin/python3 " + script + " " + mode + " >>" + m_tmp->file("trusts.log") +
                                 " 2>&1");
  };
  run("delete");
  m_undo.push_back([run] { run("delete"); });
  ASSERT_EQ(0, run("add")) << vorn_test::readFile(m_tmp->file("trusts.log"));
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-N", "-X", "-V", "-u", "Administrator", "-p",
                           dcValue("SAMBA_DC_ADMIN_PASSWORD")});
  // The runs and the trust queries of the trusted domains, in order.
  std::vector<std::string> steps;
  for (const std::string& l : lines(r.err)) {
    if (l.compare(0, 25, "Trust Domain Diagnostics:") == 0) steps.push_back("run " + l.substr(25));
    if (hasText(l, " unavailable. Some forest and domain trust relationships may be unavailable"))
      steps.push_back("query " + l.substr(0, l.find(' ')));
  }
  // The directory's answer order is its own; each trusted domain runs once,
  // and only the forest-transitive one is asked for its trusts, at once.
  const std::vector<std::string> bFirst = {"run B.TEST", "query B.TEST", "run C.TEST"};
  const std::vector<std::string> cFirst = {"run C.TEST", "run B.TEST", "query B.TEST"};
  EXPECT_TRUE(steps == bFirst || steps == cFirst) << r.err;
  EXPECT_FALSE(hasText(r.out, "TRUST ")) << r.out;
  EXPECT_EQ(3, r.exitCode) << r.out;
}

}  // namespace
