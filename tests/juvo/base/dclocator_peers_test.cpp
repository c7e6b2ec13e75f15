// The DC locator against real peers that the cases share, in the program's
// network namespace: the Samba AD DC of tests/peers (LDAP ping, sniff with
// port probes, UDP Kerberos probe, SMB negotiate) and the MIT KDC (UDP
// Kerberos probe).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adsettime.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/siteinfo.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/netstate.h"
#include "smb/client/include/smbnegotiate.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/shared_peers.h"
#include "support/standin_agent.h"

namespace {

using netstate_testing::LocatorTest;

// The peers that every case of this program joins: the Samba DC on
// 127.0.0.2 and the MIT KDC on 127.0.0.4 with its DNS server on 127.0.0.5.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc");
const shared_peers::Peer g_kdc("mit", "MIT_DIR=\"$PEER_DIR/run\" " + std::string(JUVO_TEST_SOURCE_DIR) +
                                          "/peers/mit-kdc.sh start",
                               "MIT_DIR=\"$PEER_DIR/run\" " + std::string(JUVO_TEST_SOURCE_DIR) +
                                   "/peers/mit-kdc.sh clean");

class PeerTest : public LocatorTest {
 protected:
  vorn_test::TempDir m_dir;
};

TEST_F(PeerTest, SambaDomainController) {
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"));
  std::string why;
  if (!g_dc.join(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;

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

  // The selection's functional-level read takes the DC's rootDSE over UDP,
  // by name (the cached address) or address.
  EXPECT_EQ(4, vorn::readDomainFunctionality("dc1.samdom.test"));
  EXPECT_EQ(4, vorn::readDomainFunctionality("127.0.0.2"));
  config("kelvard.udp.timeout: 1\n");
  EXPECT_THROW(vorn::readDomainFunctionality("127.0.0.9"), VORNException) << "a silent address";
}

TEST_F(PeerTest, MitKdcAnswersTheUdpProbe) {
  std::string why;
  if (!g_kdc.join(&why)) GTEST_SKIP() << "the MIT KDC did not start: " << why;
  EXPECT_FALSE(TryKerbUdp("127.0.0.4", 88, "mit.test"));
  config("krb5.forcetcp: no\n");
  EXPECT_TRUE(TryKerbUdp("127.0.0.4", 88, "mit.test"));
  EXPECT_TRUE(probeService(ServiceType::KDC, "127.0.0.4", "mit.test"));
}

// The environment of the test while it lives: never changes the machine's
// clock.
class NoClock : public env_testing::TestEnv {
 public:
  int adjustTime(struct timex*) override { return 0; }
  int setTimeOfDay(const struct timeval*) override { return 0; }
};

TEST_F(PeerTest, SambaDomainDiscoveryFavouritesAndClock) {
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n"));
  std::string why;
  if (!g_dc.join(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
  if (::access("/usr/sbin/chronyd", X_OK) != 0) GTEST_SKIP() << "chronyd is not installed";
  vorn_test::writeFile(m_dir.file("chrony.conf"), "bindaddress 127.0.0.2\nallow 127.0.0.0/8\nlocal stratum 10\n"
                                                  "cmdport 0\npidfile " + m_dir.file("chronyd.daemon.pid") +
                                                      "\ndriftfile " + m_dir.file("drift") + "\n");
  std::unique_ptr<netstate_testing::Background> chronyd(
      new netstate_testing::Background(m_dir, "chronyd", "/usr/sbin/chronyd -x -d -f " + m_dir.file("chrony.conf")));
  ASSERT_TRUE(vorn_test::spinUntil([&] { return netstate_testing::fileExists(m_dir.file("chronyd.daemon.pid")); }))
      << chronyd->output();
  // The daemon answers once it has set itself up; the sniff's NTP probe needs that.
  bool answering = false;
  for (int attempt = 0; attempt < 5 && !answering; ++attempt) {
    try {
      answering = vorn::getNtpTime("127.0.0.2") != 0;
    } catch (const VORNException&) {
      ::sleep(1);
    }
  }
  ASSERT_TRUE(answering) << chronyd->output();
  config("kelvard.sntp.enabled: true\n");
  vorn::saveSetting("domain", "samdom.test");
  vorn::saveSetting("forest", "samdom.test");

  // No site known: the site-learning sweep, then the site pass.
  EXPECT_EQ("Default-First-Site-Name", NetworkState::getPreferredSite("samdom.test"));
  EXPECT_TRUE(logged("DEBUG GetDCsFromDNS: Setting site to Default-First-Site-Name")) << log_testing::joined(lines());
  EXPECT_TRUE(logged("TRACE O:NST:GetDCsFromDNS: _ldap._tcp.Default-First-Site-Name._sites.samdom.test (Pinged) "
                     "dc1.samdom.test"));
  EXPECT_EQ("Default-First-Site-Name", vorn::readSettingFile("site"));

  // The DC selected for LDAP is the domain's favourite for every service.
  const std::string dc1 = "dc1.samdom.test,dc1.samdom.test";
  EXPECT_EQ("LDAP:" + dc1 + "\nGC:" + dc1 + "\nKDC:" + dc1 + "\nKPASSWD:" + dc1 + "\nSMB:" + dc1 + "\nNTP:" + dc1,
            vorn_test::readFile("/var/morvex/voru.dc.samdom.test"));
  EXPECT_EQ("dc1.samdom.test", vorn::readSettingFile("domaincontroller"));
  EXPECT_EQ("dc1.samdom.test", NetworkState::getDCForDomain("", ServiceType::LDAP, true, "none", false));
  std::list<HostPort> gcs;
  NetworkState::getDCsForDomain("samdom.test", ServiceType::GC, gcs, 0, false);
  EXPECT_EQ("dc1.samdom.test", hostListText(gcs));
  EXPECT_EQ("dc1.samdom.test", vorn::readSettingFile("globalcatalog"));

  // The clock follows the DC's time server.
  NoClock clock;
  EXPECT_EQ(0, domainSetTime("samdom.test"));
  chronyd.reset();
  EXPECT_EQ(-1, domainSetTime("samdom.test"));
  EXPECT_TRUE(logged("WARN Unable to update time from local site: RecvWait - timed out", "base.adsettime"))
      << log_testing::joined(lines("base.adsettime"));
}

TEST_F(PeerTest, MitRealmHasKdcsButNoDirectory) {
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.5"})));
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n"));
  std::string why;
  if (!g_kdc.join(&why)) GTEST_SKIP() << "the MIT KDC did not start: " << why;
  config("krb5.forcetcp: false\n");
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.addMITRealm("mit.test");
  agent.install(m_env);
  std::list<HostPort> out;
  try {
    NetworkState::getDCsForDomain("MIT.test", ServiceType::LDAP, out, 0, false);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_STREQ("There is no directory service for MIT realm: mit.test", e.what());
    EXPECT_EQ(1034, e.rc());
  }
  NetworkState::getDCsForDomain("mit.test", ServiceType::KDC, out, 0, false);
  EXPECT_EQ("kdc.mit.test", hostListText(out)) << log_testing::joined(lines());
  vorn::DCInfoPtr r = NetworkState::getDCInfo("kdc.mit.test", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(0x20, r->dsFlags);
}

}  // namespace
