// The trust pass of whole ad runs against two Samba AD DCs in the test's
// own network namespace: SAMDOM.TEST on 127.0.0.2 and OTHER.TEST on
// 127.0.0.3, each forwarding DNS to a dnsmasq at 127.0.0.53 that forwards
// each domain to its DC, joined by a two-way forest trust.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

using tolvek_testing::commentsOf;
using tolvek_testing::hasLine;
using tolvek_testing::hasText;
using tolvek_testing::lines;
using tolvek_testing::resultPattern;
using tolvek_testing::RunResult;
using tolvek_testing::RunOptions;

// A run against the DC; the DNS marginal threshold is raised from 0.1 s to
// 2 s, since a loaded test machine can make the DC's DNS answer slowly.
RunResult runAgainstDc(std::vector<std::string> args, const RunOptions& options = RunOptions()) {
  args.insert(args.end(), {"-T", "2"});
  return tolvek_testing::runTolvek(args, options);
}

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

class TrustRunTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_HOST(m_host);
    m_tmp.reset(new vorn_test::TempDir);
    if (netstate_testing::fileExists("/etc/samba/smb.conf")) {
      ASSERT_TRUE(dns_testing::bindFileOver("/etc/samba/smb.conf", "[global]\nsecurity = user\n"));
    }
    ASSERT_TRUE(dns_testing::bindHosts(
        "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n127.0.0.3 dc2.other.test dc2\n", nullptr));
    const std::string common = "SAMBA_DC_BASE=" + m_tmp->file("samba") +
                               " SAMBA_DC_CONF_EXTRA='dns forwarder = 127.0.0.53' " +
                               std::string(JUVO_TEST_SOURCE_DIR) + "/peers/samba-dc.sh";
    m_dc1 = common;
    m_dc2 = "SAMBA_DC_ADDR=127.0.0.3 SAMBA_DC_REALM=OTHER.TEST SAMBA_DC_DOMAIN=OTHER SAMBA_DC_HOST=dc2 " + common;
    if (!startDc(m_dc1, "dc1")) GTEST_SKIP() << "the first Samba DC did not start: " << log("dc1");
    m_dc1Started = true;
    if (!startDc(m_dc2, "dc2")) GTEST_SKIP() << "the second Samba DC did not start: " << log("dc2");
    m_dc2Started = true;
    m_host.dns1.line("server=/samdom.test/127.0.0.2");
    m_host.dns1.line("server=/other.test/127.0.0.3");
    std::string why;
    if (!m_host.dns1.start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(m_host.resolvConf({"127.0.0.2", "127.0.0.53"}, &why)) << why;
    for (const char* address : {"127.0.0.2", "127.0.0.3"})
      if (!startChronyd(address)) GTEST_SKIP() << "chronyd did not start on " << address;
  }
  // chronyd -x as the clock of the DC at address.
  bool startChronyd(const std::string& address) {
    const std::string conf = m_tmp->file("chrony-" + address + ".conf");
    vorn_test::writeFile(conf, "bindaddress " + address + "\nallow 127.0.0.0/8\ncmdport 0\nlocal stratum 10\n"
                               "pidfile " + m_tmp->file("chronyd-" + address + ".daemon.pid") + "\ndriftfile " +
                               m_tmp->file("drift-" + address) + "\n");
    m_chronyds.emplace_back();
    return netstate_testing::startChronyd(*m_tmp, "chronyd-" + address, conf, m_chronyds.back(),
                                          [&] { return tolvek_testing::udpPortHeld(address.c_str(), 123); });
  }
  void TearDown() override {
    m_chronyds.clear();
    if (m_dc2Started) vorn_test::runCommand(m_dc2 + " stop >/dev/null 2>&1");
    if (m_dc1Started) vorn_test::runCommand(m_dc1 + " stop >/dev/null 2>&1");
  }
  bool startDc(const std::string& command, const std::string& name) {
    return vorn_test::runCommand(command + " start >" + m_tmp->file(name + ".env") + " 2>" +
                                 m_tmp->file(name + ".log")) == 0;
  }
  std::string log(const std::string& name) const { return vorn_test::readFile(m_tmp->file(name + ".log")); }
  // A value of a DC's "export NAME='value'" lines.
  std::string dcValue(const std::string& dc, const std::string& name) const {
    const std::string prefix = "export " + name + "='";
    for (const std::string& l : lines(vorn_test::readFile(m_tmp->file(dc + ".env"))))
      if (l.compare(0, prefix.size(), prefix) == 0 && l.size() > prefix.size())
        return l.substr(prefix.size(), l.size() - prefix.size() - 1);
    return std::string();
  }
  // The two-way forest trust, made from the first DC's side.
  bool createTrust() {
    const std::string command =
        "/usr/bin/samba-tool domain trust create other.test --type=forest --direction=both "
        "--create-location=both -s " +
        dcValue("dc1", "SAMBA_DC_CLIENT_CONF") +
        " --local-dc-ipaddress=127.0.0.2 --local-dc-username=Administrator --local-dc-password='" +
        dcValue("dc1", "SAMBA_DC_ADMIN_PASSWORD") + "' -U 'OTHER\\Administrator%" +
        dcValue("dc2", "SAMBA_DC_ADMIN_PASSWORD") + "' >" + m_tmp->file("trust.log") + " 2>&1";
    return vorn_test::runCommand(command) == 0;
  }

  tolvek_testing::PrivateHost m_host;
  std::unique_ptr<vorn_test::TempDir> m_tmp;
  std::string m_dc1, m_dc2;
  bool m_dc1Started = false, m_dc2Started = false;
  std::vector<std::unique_ptr<netstate_testing::Background>> m_chronyds;
};

TEST_F(TrustRunTest, ForestTrustRunsTheTrustedDomainsFamily) {
  ASSERT_TRUE(createTrust()) << vorn_test::readFile(m_tmp->file("trust.log"));
  const std::string report = m_tmp->file("trust.xml");
  RunResult r = runAgainstDc({"samdom.test", "-t", "ad", "-X", "-V", "-u", "Administrator", "-p",
                           dcValue("dc1", "SAMBA_DC_ADMIN_PASSWORD"), "-x", report});
  EXPECT_EQ(1u, countOf(r.err, "Trust Domain Diagnostics:OTHER.TEST\n")) << r.err;
  EXPECT_FALSE(hasText(r.err, "Trust Domain Diagnostics:SAMDOM.TEST")) << r.err;
  EXPECT_TRUE(hasLine(r.out, resultPattern("DCUP", "Pass"))) << r.out;
  EXPECT_TRUE(hasText(r.out, "Check for operational DCs in samdom.test")) << r.out;
  EXPECT_TRUE(hasText(r.out, "Check for operational DCs in OTHER.TEST")) << r.out;
  EXPECT_FALSE(hasText(r.out, "TRUST ")) << r.out;
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  // The report holds both families and validates.
  const std::string xml = vorn_test::readFile(report);
  std::string why;
  EXPECT_TRUE(tolvek_testing::reportValidates(xml, &why)) << why << xml;
  EXPECT_TRUE(hasText(xml, "desc=\"Check for operational DCs in samdom.test\"")) << xml;
  EXPECT_TRUE(hasText(xml, "desc=\"Check for operational DCs in OTHER.TEST\"")) << xml;
}

}  // namespace
