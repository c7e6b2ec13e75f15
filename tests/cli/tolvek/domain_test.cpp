// Whole runs of the ad family against the project's Samba AD DC in the
// test's own network namespace: the DC's DNS at 127.0.0.2, a dnsmasq at
// 127.0.0.53 forwarding the domain to it, and chronyd as the DC's clock.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"

#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

using tolvek_testing::commentsOf;
using tolvek_testing::lines;
using tolvek_testing::RunResult;
using tolvek_testing::runTolvek;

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

// Someone holds address:port over UDP.
bool udpPortHeld(const char* address, uint16_t port) {
  vorn::FdHolder fd(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in sin = net_testing::ipv4(address, port);
  return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 && errno == EADDRINUSE;
}

bool hasText(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class DomainRunTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_HOST(m_host);
    // Made after the private /tmp is mounted.
    m_tmp.reset(new vorn_test::TempDir);
    if (netstate_testing::fileExists("/etc/samba/smb.conf")) {
      ASSERT_TRUE(dns_testing::bindFileOver("/etc/samba/smb.conf", "[global]\nsecurity = user\n"));
    }
    ASSERT_TRUE(dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.2 " + DC + " dc1\n", nullptr));
    m_dcCommand = "SAMBA_DC_BASE=" + m_tmp->file("samba") + " " + std::string(JUVO_TEST_SOURCE_DIR) +
                  "/peers/samba-dc.sh";
    if (vorn_test::runCommand(m_dcCommand + " start >" + m_tmp->file("dc.env") + " 2>" + m_tmp->file("dc.log")) != 0)
      GTEST_SKIP() << "the Samba DC did not start: " << vorn_test::readFile(m_tmp->file("dc.log"));
    m_dcStarted = true;
    m_host.dns1.line("server=/samdom.test/127.0.0.2");
    std::string why;
    if (!m_host.dns1.start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(m_host.resolvConf({"127.0.0.2", "127.0.0.53"}, &why)) << why;
    if (!startChronyd()) GTEST_SKIP() << "chronyd did not start";
  }
  void TearDown() override {
    m_chronyd.reset();
    if (m_dcStarted) vorn_test::runCommand(m_dcCommand + " stop >/dev/null 2>&1");
  }
  bool startChronyd() {
    vorn_test::writeFile(m_tmp->file("chrony.conf"), "bindaddress 127.0.0.2\nallow 127.0.0.0/8\ncmdport 0\n"
                                                    "local stratum 10\npidfile " +
                                                        m_tmp->file("chronyd.daemon.pid") + "\ndriftfile " +
                                                        m_tmp->file("drift") + "\n");
    m_chronyd.reset(new netstate_testing::Background(*m_tmp, "chronyd",
                                                     "/usr/sbin/chronyd -x -d -f " + m_tmp->file("chrony.conf")));
    return m_chronyd->started() &&
           vorn_test::spinUntil([] { return udpPortHeld("127.0.0.2", 123); });
  }

  tolvek_testing::PrivateHost m_host;
  std::unique_ptr<vorn_test::TempDir> m_tmp;
  std::string m_dcCommand;
  bool m_dcStarted = false;
  std::unique_ptr<netstate_testing::Background> m_chronyd;
};

// Disabled while the connectionless LDAP search gets no entry from the Samba DC
// (every LDAP UDP probe reads refused, so DCUP fails and the run ends 3).
TEST_F(DomainRunTest, DISABLED_HealthyDomainThenSkippedClockThenClosedNtpPort) {
  RunResult r = runTolvek({"samdom.test", "-t", "ad", "-V"});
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

  r = runTolvek({"samdom.test", "-t", "ad", "-N", "-V"});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(std::vector<std::string>{"NTP test is skipped."}, commentsOf(r.out, "TIME"));
  EXPECT_FALSE(hasText(r.err, "NTP port test")) << r.err;

  m_chronyd.reset();
  ASSERT_TRUE(vorn_test::spinUntil([] { return !udpPortHeld("127.0.0.2", 123); }));
  r = runTolvek({"samdom.test", "-t", "ad"});
  EXPECT_EQ(3, r.exitCode) << r.out;
  EXPECT_EQ((std::vector<std::string>{"One or more ports failed to respond correctly. Either:",
                                      "  a) the DC with this IP address is offline",
                                      "  b) a firewall is preventing access to a port",
                                      "The following is a list of failed ports:", "   ntp(123)/udp - timeout"}),
            commentsOf(r.out, "ADPORT"));
  EXPECT_EQ(std::vector<std::string>{"No working domain controllers were found."}, commentsOf(r.out, "DCUP"));
  EXPECT_FALSE(hasText(r.out, "SITEUP")) << r.out;
}

}  // namespace
