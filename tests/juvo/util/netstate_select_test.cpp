// Discovery and selection of a domain's DCs in a private network namespace:
// dnsmasq with the test's SRV records, scripted DCs (a connectionless LDAP
// responder and listeners on the LDAP, GC, Kerberos and password ports) and
// silent addresses.
#include "juvo/util/include/netstate.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/setting.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netlogon_testing.h"
#include "support/netstate_testing.h"
#include "support/standin_agent.h"

namespace {

using namespace netlogon_testing;
using netstate_testing::LocatorTest;

// A DC answering the LDAP ping for samdom.test with every flag, its TCP
// ports open (SMB stays closed).
class ScriptedDC {
 public:
  // Binds and listens on the four ports in turn and gives up at the first failure. A constructor
  // cannot report that, so the missing listeners are what makes ready() return false.
  ScriptedDC(const vorn_test::TempDir& dir, const std::string& address)
      : m_cldap(dir, address, "entry", exAnswer(0x1fd, "S1", le32(5) + le32(0), "S1")) {
    for (uint16_t port : {389, 3268, 88, 464}) {
      vorn::FdHolder fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in sin = net_testing::ipv4(address.c_str(), port);
      // No code here accepts a connection. The kernel completes the handshake for a listening
      // socket by itself, so a connect probe succeeds while the backlog has room.
      if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd.get(), 16) != 0)
        return;
      m_listeners.push_back(std::move(fd));
    }
  }
  // The 4 has to match the number of ports in the constructor's list. Adding a port there without
  // changing it here would make each DC look unready.
  bool ready() const { return m_listeners.size() == 4 && m_cldap.ready(); }
  std::string output() const { return m_cldap.output(); }

 private:
  CldapResponder m_cldap;
  // Keeps the sockets open, and so the ports answering, for as long as the object lives.
  std::vector<vorn::FdHolder> m_listeners;
};

// The addresses for dca, dcb and dcc must agree with those startDCs() uses. No responder is
// started on the silent ones, so those names resolve but no ping to them is answered.
const char* const HOSTS =
    "127.0.0.1 localhost\n"
    "127.0.0.11 dca.samdom.test\n127.0.0.12 dcb.samdom.test\n127.0.0.13 dcc.samdom.test\n"
    "127.0.0.20 silent1.samdom.test\n127.0.0.21 silent2.samdom.test\n127.0.0.22 silent.dead.test\n";

// Fixture for the selection tests. SetUp() replaces the resolver files, joins samdom.test and
// prepares the name server; each test then adds its SRV records, starts the server and, where it
// needs live DCs, calls startDCs().
class SelectTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // A skip or failed assertion in the base SetUp() returns from that function alone, so this one
    // has to look at the outcome before going on.
    if (HasFatalFailure() || IsSkipped()) return;
    // Everything below depends on the namespace: the name server's own loopback address and
    // listeners on low ports such as 88 and 389. Without one the tests are skipped, not failed.
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", HOSTS));
    config(BASE_CONFIG);
    vorn::saveSetting("domain", "samdom.test");
    // Makes dnsmasq log each query and write the log to stderr; srvQueries() counts from that
    // text.
    m_dns.line("log-queries").line("log-facility=-");
  }
  // Starts the name server with the records given so far.
  bool startDns() {
    // Leaves the reason in m_skip instead of skipping here, because GTEST_SKIP would return from
    // this helper and not from the test.
    std::string err;
    if (m_dns.start(&err)) return true;
    m_skip = err;
    return false;
  }
  // Three scripted DCs, all answering.
  bool startDCs() {
    for (const char* a : {"127.0.0.11", "127.0.0.12", "127.0.0.13"}) {
      // The DC is stored before it is checked, so after a failure m_dcs.back() is the one that
      // failed and callers can print its output.
      m_dcs.emplace_back(new ScriptedDC(m_dir, a));
      if (!m_dcs.back()->ready()) return false;
    }
    return true;
  }
  // Counts whole log lines equal to the text since the test began. The count is cumulative, so a
  // later check in the same test includes earlier calls.
  size_t count(const std::string& line) {
    const std::vector<std::string> l = lines();
    return static_cast<size_t>(std::count(l.begin(), l.end(), line));
  }
  // Counts the SRV lookups that reached dnsmasq by searching its log, resuming one character past
  // each match.
  size_t srvQueries() {
    const std::string log = m_dns.log();
    size_t n = 0;
    for (size_t at = log.find("query[SRV]"); at != std::string::npos; at = log.find("query[SRV]", at + 1)) ++n;
    return n;
  }

  // One short step per sweep pattern and a one-second connect timeout keep the silent addresses
  // cheap. config() replaces the earlier text, so a test that needs another setting appends it to
  // this string.
  static constexpr const char* BASE_CONFIG = "kelvard.tcp.connect.timeout: 1\ndc.fast.sweep.pattern: 0.5\n"
                                             "dc.deep.sweep.pattern: 0.5\n";
  // Declared first, so it is built before the name server and the DCs and destroyed after them.
  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
  dns_testing::Dnsmasq m_dns{"127.0.0.53"};
  std::vector<std::unique_ptr<ScriptedDC> > m_dcs;
  std::string m_skip;
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the test
// body. Use it after the srvHost() calls, since the server starts with the records known by then.
#define START_DNS()                                   \
  do {                                                \
    if (!startDns()) GTEST_SKIP() << m_skip;          \
  } while (0)

// The last two numbers of each record are priority and weight. The lower priority comes first,
// then the higher weight, so S1 gives dcc (0,50), dcb (0,10), dca (10,5).
TEST_F(SelectTest, SrvOrderAndMergedLists) {
  // Site S1 (preferred), site S2 (next closest) and the whole domain; dcc
  // is listed in all three and must appear once.
  m_dns.srvHost("_ldap._tcp.S1._sites.samdom.test", "dca.samdom.test", 389, 10, 5)
      .srvHost("_ldap._tcp.S1._sites.samdom.test", "dcb.samdom.test", 389, 0, 10)
      .srvHost("_ldap._tcp.S1._sites.samdom.test", "dcc.samdom.test", 389, 0, 50)
      .srvHost("_ldap._tcp.S2._sites.samdom.test", "dcc.samdom.test", 389, 0, 0)
      .srvHost("_ldap._tcp.S2._sites.samdom.test", "silent1.samdom.test", 389, 0, 0)
      .srvHost("_ldap._tcp.samdom.test", "silent2.samdom.test", 389, 0, 0)
      .srvHost("_ldap._tcp.samdom.test", "dcc.samdom.test", 389, 0, 0);
  START_DNS();
  vorn::saveSetting("site", "S1");
  vorn::saveSetting("nextclosestsite", "S2");

  std::list<HostPort> list;
  // With NO_PROBE the call returns false although it fills the list. Without ALL_SITES the answer
  // holds S1's DCs alone.
  EXPECT_FALSE(NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::LDAP, NO_PROBE, list, false));
  EXPECT_EQ("dcc.samdom.test, dcb.samdom.test, dca.samdom.test", hostListText(list)) << "(0,50), (0,10), (10,5)";

  list.clear();
  EXPECT_FALSE(NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::LDAP,
                                                         ALL_DCS | ALL_SITES | NO_PROBE, list, false));
  // S1's three come first, then S2 adds silent1 and the whole domain adds silent2. The entries for
  // dcc in the later lists are dropped, so seven records give five hosts.
  EXPECT_EQ("dcc.samdom.test, dcb.samdom.test, dca.samdom.test, silent1.samdom.test, silent2.samdom.test",
            hostListText(list));

  // With ALL_DCS the favourite leads; the SRV answer naming it on the same
  // port adds no second entry.
  vorn::saveSetting("dc.samdom.test", "dcb.samdom.test");
  list.clear();
  NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::LDAP, ALL_DCS | NO_PROBE, list, false);
  EXPECT_EQ("dcb.samdom.test, dcc.samdom.test, dca.samdom.test", hostListText(list));
  // Clears the favourite again, or dcb would lead the swept list below as well.
  vorn::saveSetting("dc.samdom.test", "");

  // Swept: the three lists are gathered first, then swept once.
  ASSERT_TRUE(startDCs()) << m_dcs.back()->output();
  list.clear();
  EXPECT_TRUE(NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::LDAP, ALL_DCS | ALL_SITES, list,
                                                        false));
  // silent1 and silent2 are gathered too but answer no ping, so the sweep removes them and keeps
  // the order of the rest.
  EXPECT_EQ("dcc.samdom.test, dcb.samdom.test, dca.samdom.test", hostListText(list));
  // The count covers the whole test, so a single line also shows that the NO_PROBE calls above
  // swept nothing.
  EXPECT_EQ(1u, count("TRACE NST: SniffList: domain=samdom.test")) << log_testing::joined(lines());
}

// Compares a request for one DC with a request for all of them. Equal priorities and weights 30,
// 20, 10 fix the order as dca, dcb, dcc.
TEST_F(SelectTest, SelectionOneOrAll) {
  m_dns.srvHost("_ldap._tcp.S1._sites.samdom.test", "dca.samdom.test", 389, 0, 30)
      .srvHost("_ldap._tcp.S1._sites.samdom.test", "dcb.samdom.test", 389, 0, 20)
      .srvHost("_ldap._tcp.S1._sites.samdom.test", "dcc.samdom.test", 389, 0, 10);
  START_DNS();
  ASSERT_TRUE(startDCs()) << m_dcs.back()->output();
  config(std::string(BASE_CONFIG) + "kelvard.next.closest.site.lookup.enabled: false\n");
  vorn::saveSetting("site", "S1");

  // The caller's list is not cleared. This entry shows that results go in front of what is already
  // there.
  std::list<HostPort> out = {HostPort("kept.test", "", 389, 0, 0)};
  NetworkState::getDCsForDomain("SAMDOM.test", ServiceType::LDAP, out, 0, false);
  EXPECT_EQ("dca.samdom.test, kept.test", hostListText(out));
  EXPECT_TRUE(logged("TRACE O:NST:getDCsForDomain: result: dca.samdom.test, kept.test"));
  // The setting's first line is the LDAP entry, holding the DC for any use and the writable one.
  // The length is 5 for "LDAP:", 15 for each name and 1 for the comma, 36 in all.
  EXPECT_EQ("LDAP:dca.samdom.test,dca.samdom.test", vorn::readSettingFile("dc.samdom.test").substr(0, 36));
  EXPECT_EQ("dca.samdom.test", vorn::readSettingFile("domaincontroller"));
  vorn::DomainInfoPtr d = NetworkState::getDomainMap()["samdom.test"];
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->dead);
  // One LDAP request fills these four slots from the same DC, so later requests for those services
  // have a candidate.
  ASSERT_TRUE(d->ldap && d->kdc && d->gc && d->ntp);
  EXPECT_EQ("dca.samdom.test", d->ldap->name);
  EXPECT_FALSE(d->smb) << "the SMB slot is set for SMB requests only";
  EXPECT_EQ("samdom", d->netbiosDomain);

  // The call before saved dca as the favourite. SKIP_FAVORITE keeps it out of play, so this order
  // comes from the records.
  out = {HostPort("kept.test", "", 389, 0, 0)};
  NetworkState::getDCsForDomain("samdom.test", ServiceType::LDAP, out, ALL_DCS | SKIP_FAVORITE, false);
  EXPECT_EQ("dca.samdom.test, dcb.samdom.test, dcc.samdom.test, kept.test", hostListText(out));
  // The empty domain name resolves to the joined domain saved in SetUp(), so the fallback text is
  // not returned.
  EXPECT_EQ("dca.samdom.test", NetworkState::getDCForDomain("", ServiceType::LDAP, false, "fallback", false));
}

// No SRV record is defined here, so the first answer can come from the saved favourite alone.
TEST_F(SelectTest, LiveFavouriteNeedsNoSrvQuery) {
  START_DNS();
  ASSERT_TRUE(startDCs()) << m_dcs.back()->output();
  vorn::saveSetting("dc.samdom.test", "dcb.samdom.test");
  std::list<HostPort> out;
  NetworkState::getDCsForDomain("samdom.test", ServiceType::LDAP, out, 0, false);
  EXPECT_EQ("dcb.samdom.test", hostListText(out));
  // The setting holds just a host name; the port is the one that goes with the LDAP service.
  EXPECT_EQ(389, out.front().port);
  EXPECT_TRUE(logged("TRACE O:NST:GetDCsFromDNS: dcb.samdom.test (favorite) sniffed? Yes"));
  EXPECT_EQ(0u, srvQueries()) << m_dns.log();

  // Cached down: the favourite is skipped and DNS is asked.
  NetworkState::reportFailure("dcb.samdom.test");
  out.clear();
  NetworkState::getDCsForDomain("samdom.test", ServiceType::LDAP, out, 0, false);
  // Only the rescan is checked, not its result: the zone has no SRV records to offer, so what
  // matters is that DNS was asked after all.
  EXPECT_TRUE(logged("DEBUG Favorite DC is marked dead (dcb.samdom.test). Rescan entire list"));
  EXPECT_LT(0u, srvQueries());
}

// The record points at a name that resolves but has no responder, so the sweep finds nothing. The
// domain is then kept in the map as dead, with "?" in its empty slots.
TEST_F(SelectTest, NoDCFound) {
  m_dns.srvHost("_ldap._tcp.dead.test", "silent.dead.test", 389, 0, 0);
  START_DNS();
  std::list<HostPort> out;
  NetworkState::getDCsForDomain("dead.test", ServiceType::LDAP, out, 0, false);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(logged("DEBUG GetDCsForDomain dead.test (0) flag 0: none found!"));
  const std::string dump = NetworkState::dump();
  EXPECT_NE(std::string::npos, dump.find(" dead.test\n\tdc:\t?\n\tgc:\t?\n\tforest:\t\n\tstate:\tdead\n")) << dump;
  EXPECT_EQ("fallback", NetworkState::getDCForDomain("dead.test", ServiceType::LDAP, false, "fallback", false));

  // A bad service type passes through selection and becomes the fallback.
  try {
    // 6 is one past NTP, the highest valid type. getDCsForDomain() lets the exception out, while
    // getDCForDomain() below turns it into its fallback and a warning.
    NetworkState::getDCsForDomain("dead.test", static_cast<ServiceType>(6), out, 0, false);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_STREQ("service type unrecognized", e.what());
    EXPECT_EQ(1008, e.rc());
  }
  EXPECT_EQ("fb", NetworkState::getDCForDomain("dead.test", static_cast<ServiceType>(6), false, "fb", false));
  EXPECT_TRUE(logged("WARN Unable to find a usable DC for domain:dead.test, reason:service type unrecognized"));
}

// Stands in for the reader that takes GCs from the directory configuration. It answers for
// samdom.test, and just when no server is named.
void configuredGC(const std::string& domain, const std::string&, const std::string& server,
                  std::list<HostPort>& out) {
  if (domain == "samdom.test" && server.empty()) out.push_back(HostPort("dcc.samdom.test", "", 3268, 0, 0));
}
// The environment slot takes the address of a locator pointer, so both pointers need storage that
// outlives the call. This one gives a filled slot whose locator is null.
GCConfigurationLocator g_noGCLocator = nullptr;
GCConfigurationLocator g_configuredGC = configuredGC;

TEST_F(SelectTest, GCWithoutGcRecords) {
  m_dns.srvHost("_ldap._tcp.samdom.test", "dca.samdom.test", 389, 0, 0);
  START_DNS();
  vorn::saveSetting("site", "S1");
  config(std::string(BASE_CONFIG) + "kelvard.next.closest.site.lookup.enabled: no\n");
  // Without a configuration reader (the agent registers one) none is found.
  m_env.put(GC_CONFIGURATION_LOCATOR, &g_noGCLocator);
  std::list<HostPort> list;
  NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::GC, 0, list, false);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(logged("DEBUG Failed to find all GC service providers for domain:samdom.test"));
  EXPECT_TRUE(logged("DEBUG NST:GetDCsFromDNS: No service records found"));

  // With the configuration reader installed its GCs are swept.
  ASSERT_TRUE(startDCs()) << m_dcs.back()->output();
  m_env.put(GC_CONFIGURATION_LOCATOR, &g_configuredGC);
  // The list is still empty from the first call, so dcc can come from the configured locator
  // alone. It survives the sweep because its scripted DC listens on 3268.
  EXPECT_TRUE(NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::GC, 0, list, false));
  // Empties the slot again so that the locator does not stay registered past this test.
  m_env.put(GC_CONFIGURATION_LOCATOR, nullptr);
  EXPECT_EQ("dcc.samdom.test", hostListText(list));
  EXPECT_TRUE(logged("TRACE O:NST:GetDCsFromDNS: GCFromConfig (sniffed=1) dcc.samdom.test"));
}

TEST_F(SelectTest, RefreshResweepsAgedDomains) {
  m_dns.srvHost("_ldap._tcp.S1._sites.samdom.test", "dca.samdom.test", 389, 0, 0);
  START_DNS();
  ASSERT_TRUE(startDCs()) << m_dcs.back()->output();
  config(std::string(BASE_CONFIG) + "kelvard.next.closest.site.lookup.enabled: no\n");
  vorn::saveSetting("site", "S1");
  std::list<HostPort> out;
  NetworkState::getDCsForDomain("samdom.test", ServiceType::LDAP, out, 0, false);
  ASSERT_EQ("dca.samdom.test", hostListText(out));

  // The flag value tells refresh()'s own requests from the plain request above, which was made
  // with flag 0.
  const char* const ldapLine = "TRACE NST:getDCsForDomain: domain=samdom.test serviceType:LDAP flag=0x78";
  NetworkState::refresh();
  EXPECT_EQ(0u, count(ldapLine)) << "swept just now";
  EXPECT_TRUE(logged("DEBUG CacheAccess purge"));

  // Moves the last sweep two hours back, so the domain counts as aged without any waiting.
  NetworkState::getDomainMap()["samdom.test"]->lastSweep -= 7200;
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.setShuttingDown(true);
  agent.install(m_env);
  NetworkState::refresh();
  EXPECT_EQ(0u, count(ldapLine)) << "the agent shuts down";

  // The domain is still aged because the refused refresh left it alone. The counts go from 0 to 1,
  // so the lines below belong to this refresh.
  agent.setShuttingDown(false);
  NetworkState::refresh();
  EXPECT_EQ(1u, count(ldapLine));
  EXPECT_EQ(1u, count("TRACE NST:getDCsForDomain: domain=samdom.test serviceType:SMB flag=0x78"));
  EXPECT_EQ(1u, count("TRACE NST:getDCsForDomain: domain=samdom.test serviceType:NTP flag=0x78"));
  EXPECT_GT(NetworkState::getDomainMap()["samdom.test"]->lastSweep, ::time(nullptr) - 60) << "a deep sweep";
}

}  // namespace
