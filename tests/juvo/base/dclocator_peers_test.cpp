// The DC locator against real peers in a private network namespace: the
// Samba AD DC of tests/peers (LDAP ping, sniff with port probes, UDP
// Kerberos probe, SMB negotiate) and the MIT KDC (UDP Kerberos probe).
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/siteinfo.h"
#include "juvo/util/include/netstate.h"
#include "smb/client/include/smbnegotiate.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::LocatorTest;

// A peer script started with a private state directory; stopped at the end.
class PeerScript {
 public:
  PeerScript(const std::string& script, const std::string& environment, const vorn_test::TempDir& dir)
      : m_command(environment + " " + std::string(JUVO_TEST_SOURCE_DIR) + "/peers/" + script) {
    m_rc = vorn_test::runCommand(m_command + " start >" + dir.file("env") + " 2>" + dir.file("log"));
    m_log = vorn_test::readFile(dir.file("log"));
    if (m_log.size() > 1500) m_log = m_log.substr(m_log.size() - 1500);
  }
  ~PeerScript() { vorn_test::runCommand(m_command + " stop >/dev/null 2>&1"); }
  bool started() const { return m_rc == 0; }
  const std::string& log() const { return m_log; }

 private:
  std::string m_command;
  int m_rc;
  std::string m_log;
};

class PeerTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
  }
  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
};

TEST_F(PeerTest, SambaDomainController) {
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"));
  PeerScript dc("samba-dc.sh", "SAMBA_DC_BASE=" + m_dir.file("samba"), m_dir);
  if (!dc.started()) GTEST_SKIP() << "the Samba DC did not start: " << dc.log();

  // The ping as the locator sends it: only the NtVer term.
  vorn::LdapPingResponse answer;
  ASSERT_TRUE(vorn::SiteInfo::pingServer("", "127.0.0.2", answer, 2.0f));
  EXPECT_EQ(0x16000000u, answer.requestedVersion) << "answered without the retry";
  EXPECT_EQ(23u, answer.opcode);
  EXPECT_EQ(0x13fdu, answer.flags);
  EXPECT_EQ("samdom.test", answer.forest);
  EXPECT_EQ("samdom.test", answer.domain);
  EXPECT_EQ("dc1.samdom.test", answer.hostName);
  EXPECT_EQ("SAMDOM", answer.netbiosDomain);
  EXPECT_EQ("DC1", answer.netbiosHostName);
  EXPECT_EQ("Default-First-Site-Name", answer.dcSite);
  EXPECT_EQ("Default-First-Site-Name", answer.clientSite);
  EXPECT_EQ(5u, answer.version);
  EXPECT_TRUE(logged("DEBUG Requested the next closest site, but not included in response!", "dns.siteinfo"));

  // The KDC answers the UDP probe only when UDP is allowed.
  EXPECT_FALSE(TryKerbUdp("127.0.0.2", 88, "samdom.test"));
  config("krb5.forcetcp: false\n");
  EXPECT_TRUE(TryKerbUdp("127.0.0.2", 88, "samdom.test"));

  // Samba answers the SMB negotiate with and without the SMB2 dialects.
  for (const char* setting : {"", "smb.negotiate.smb2: No\n"}) {
    config(setting);
    std::string message;
    EXPECT_EQ(SMB_PROBE_ANSWERED, SmbNegotiateProbe(net_testing::ipv4("127.0.0.2", 445), message)) << message;
  }

  // The sniff: up, every port open but NTP (no SNTP server on the address).
  config("kelvard.sntp.enabled: true\n");
  vorn::DCInfoPtr r = NetworkState::SniffDC("dc1.samdom.test", "samdom.test", 2.0f);
  ASSERT_TRUE(r->up);
  EXPECT_EQ("127.0.0.2", r->address);
  EXPECT_EQ("samdom.test", r->domain);
  EXPECT_EQ("samdom", r->netbiosDomain);
  EXPECT_EQ("dc1", r->netbiosHost);
  EXPECT_EQ(0x13fd, r->dsFlags);
  EXPECT_EQ(BLOCKED_NTP, r->blockedServices);
  EXPECT_TRUE(logged("INFO The following services appear to be blocked for DC dc1.samdom.test:  NTP"))
      << log_testing::joined(lines());
  const std::string dump = NetworkState::dump();
  EXPECT_NE(std::string::npos, dump.find("\tflags:\tWCTKLG\n\tBlocked Services:\t NTP\n")) << dump;
  EXPECT_EQ(r, NetworkState::getDCInfo("DC1.samdom.test", false));

  std::list<HostPort> list = {HostPort("dc1.samdom.test", "", 389, 0, 0)};
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "samdom.test");
  EXPECT_EQ("dc1.samdom.test", hostListText(list));
  EXPECT_TRUE(logged("TRACE DC dc1.samdom.test is known to be good"));
  list = {HostPort("dc1.samdom.test", "", 389, 0, 0)};
  NetworkState::SniffList(list, 0, ServiceType::NTP, "samdom.test");
  EXPECT_TRUE(list.empty());
}

TEST_F(PeerTest, MitKdcAnswersTheUdpProbe) {
  PeerScript kdc("mit-kdc.sh", "MIT_DIR=" + m_dir.file("mit"), m_dir);
  if (!kdc.started()) GTEST_SKIP() << "the MIT KDC did not start: " << kdc.log();
  EXPECT_FALSE(TryKerbUdp("127.0.0.4", 88, "mit.test"));
  config("krb5.forcetcp: no\n");
  EXPECT_TRUE(TryKerbUdp("127.0.0.4", 88, "mit.test"));
  EXPECT_TRUE(probeService(ServiceType::KDC, "127.0.0.4", "mit.test"));
}

}  // namespace
