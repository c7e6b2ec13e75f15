// Port probes against listeners and sweeps over silent candidates, in a
// private network namespace with private resolver files.
#include "juvo/util/include/netstate.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/strutil.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netlogon_testing.h"
#include "support/netstate_testing.h"
#include "support/standin_agent.h"

namespace {

using netstate_testing::LocatorTest;
using vorn::DCInfoPtr;

// A socket of the type bound to 127.0.0.1 on a fixed port (listening for TCP).
vorn::FdHolder boundSocket(int type, uint16_t port) {
  // An empty holder reports failure, so callers check get() before they rely on the port.
  vorn::FdHolder fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  // SO_REUSEADDR lets the fixed port be bound again while connections of an earlier test linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sin = net_testing::loopback(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return vorn::FdHolder();
  // Listening applies to stream sockets alone; a datagram socket is ready once it is bound.
  if (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0) return vorn::FdHolder();
  return fd;
}

// Base fixture of the sweep tests: a private namespace whose resolver file names 127.0.0.53.
// Nothing listens there unless a test starts a name server.
class NetLocatorTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // Repeats the check in each derived SetUp(), because a skip or failed assertion in the base
    // call does not end the caller.
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
  }
  // Exact matches over the whole log of the test, so the tests below reason with running totals.
  size_t count(const std::string& line) {
    const std::vector<std::string> l = lines();
    return static_cast<size_t>(std::count(l.begin(), l.end(), line));
  }
  net_testing::PrivateNetns m_ns;
};

TEST_F(NetLocatorTest, TcpProbesSetTheBlockedBitsOfClosedPorts) {
  config("kelvard.tcp.connect.timeout: 1\n");
  vorn::FdHolder ldap = boundSocket(SOCK_STREAM, 389);
  vorn::FdHolder kdc = boundSocket(SOCK_STREAM, 88);
  ASSERT_TRUE(ldap.get() >= 0 && kdc.get() >= 0);
  int32_t bits = 0;
  // 0x1F asks for the five TCP services. LDAP (0x01) and KDC (0x04) are open, so GC 0x02, KPasswd
  // 0x08 and SMB 0x10 are set, which makes 0x1A.
  probeTcpPorts("127.0.0.1", 0x1F, bits);
  EXPECT_EQ(0x1A, bits);
  vorn::DCInfo r;
  r.blockedServices = bits;
  EXPECT_EQ(" GC KPasswd SMB", blockedServicesText(r));
  // 0x20 is the NTP bit, which has no TCP probe. The call must leave the caller's other bits as
  // they were, here 0x40.
  int32_t unchanged = 0x40;
  probeTcpPorts("127.0.0.1", 0x20, unchanged);
  EXPECT_EQ(0x40, unchanged);
  // The port in the address is left at 0, since TryConnect() takes the port to use as its second
  // argument.
  sockaddr_in sin = net_testing::loopback(0);
  EXPECT_TRUE(TryConnect(sin, 389));
  EXPECT_FALSE(TryConnect(sin, 464));
  EXPECT_TRUE(probeService(ServiceType::LDAP, "127.0.0.1", "x.test"));
  EXPECT_FALSE(probeService(ServiceType::GC, "127.0.0.1", "x.test"));
  EXPECT_TRUE(probeService(ServiceType::KDC, "127.0.0.1", "x.test"));  // TCP 88 alone
  // An unknown type has no port to test and passes, so refusing it is left to other checks.
  EXPECT_TRUE(probeService(static_cast<ServiceType>(9), "127.0.0.1", "x.test"));
}

TEST_F(NetLocatorTest, UdpKerberosProbeSendsNothingUnlessUdpIsAllowed) {
  vorn::FdHolder udp = boundSocket(SOCK_DGRAM, 88);
  ASSERT_GE(udp.get(), 0);
  EXPECT_FALSE(TryKerbUdp("127.0.0.1", 88, "samdom.test"));
  char buf[1024];
  // MSG_DONTWAIT makes recv() fail at once on an empty queue, so -1 here means no datagram
  // arrived.
  EXPECT_LT(::recv(udp.get(), buf, sizeof buf, MSG_DONTWAIT), 0) << "the probe sent a request";
  EXPECT_TRUE(logged("TRACE skipping KDC UDP probe - configured for TCP only"));

  // The 0 in the pattern is rejected with a warning, which leaves a single wait of 0.5 seconds for
  // the answer.
  config("krb5.forcetcp: false\ndc.deep.sweep.pattern: 0, 0.5\n");
  // Plays the KDC for one request. It writes the shared buf, so the main thread must not read buf
  // before the join.
  std::thread kdc([&] {
    sockaddr_in from;
    socklen_t length = sizeof from;
    // Bounds the wait to five seconds, so that join() returns even if the probe never sends
    // anything.
    struct timeval tv = {5, 0};
    ::setsockopt(udp.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t n = ::recvfrom(udp.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // A single byte is enough: the probe counts the KDC as alive once a reply arrives.
    if (n > 0) ::sendto(udp.get(), "\x7e", 1, 0, reinterpret_cast<sockaddr*>(&from), length);
  });
  EXPECT_TRUE(TryKerbUdp("127.0.0.1", 88, "samdom.test"));
  kdc.join();
  // 0x60 marks a constructed application tag and 10 is the tag number, so the first byte is 0x6a.
  EXPECT_EQ(0x6a, static_cast<unsigned char>(buf[0])) << "an AS-REQ ([APPLICATION 10])";
  EXPECT_TRUE(logged("WARN Invalid sweep timer value 0"));
  // A preference limit of 1 makes the probe report failure again, even with forcetcp off.
  config("krb5.forcetcp: false\nkrb5.udp.preference.limit: 1\n");
  EXPECT_FALSE(TryKerbUdp("127.0.0.1", 88, "samdom.test"));
}

// Sweeps over names that all resolve to one address where nothing answers, so each ping has to run
// into its timeout.
class SilentSweep : public NetLocatorTest {
 protected:
  void SetUp() override {
    NetLocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(m_ns.addSilentPeer());
    ASSERT_TRUE(dns_testing::bindFileOver(
        "/etc/hosts", std::string("127.0.0.1 localhost\n") + net_testing::SILENT_ADDRESS +
                          " dc1.silent.test dc2.silent.test dc3.silent.test\n"));
  }
  // Builds dc1 to dcN anew for each sweep, because SniffList() removes the candidates that fail.
  std::list<HostPort> candidates(int n = 3) {
    std::list<HostPort> list;
    for (int i = 1; i <= n; ++i) list.push_back(HostPort(vorn::format("dc%d.silent.test", i), "", 389, 0, 0));
    return list;
  }
};

// Each pattern step pings the candidates that have not answered yet, so three silent DCs and two
// steps give six pings and leave three records marked down.
TEST_F(SilentSweep, FastPatternThenKnownDead) {
  config("dc.fast.sweep.pattern: 0.1, 0.2\n");
  std::list<HostPort> list = candidates();
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "silent.test");
  EXPECT_TRUE(list.empty());
  for (int i = 1; i <= 3; ++i) {
    for (const char* to : {"0.100000", "0.200000"})
      EXPECT_EQ(1u, count(vorn::format("TRACE Sniff DC dc%d.silent.test, Domain silent.test to=%s secs", i, to)))
          << log_testing::joined(lines());
    DCInfoPtr r = NetworkState::internalGetDCInfo(vorn::format("dc%d.silent.test", i), true);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->up);
  }
  // One failure for each of the two steps.
  EXPECT_EQ(2u, count("DEBUG Sniff DC dc1.silent.test: failed to load site info"));

  // The same candidates again: the cached down records rule them out without a new ping.
  list = candidates();
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "silent.test");
  EXPECT_TRUE(list.empty());
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(1u, count(vorn::format("DEBUG DC dc%d.silent.test is known to be dead", i)));
  // The total for dc1 stays at 1 + 1 from the first sweep.
  EXPECT_EQ(2u, count("TRACE Sniff DC dc1.silent.test, Domain silent.test to=0.100000 secs") +
                    count("TRACE Sniff DC dc1.silent.test, Domain silent.test to=0.200000 secs"));

  // IGNORE_CACHE pings dc1 in spite of its down record, which brings the 0.1 second line to two.
  list = candidates(1);
  NetworkState::SniffList(list, IGNORE_CACHE, ServiceType::LDAP, "silent.test");
  EXPECT_EQ(2u, count("TRACE Sniff DC dc1.silent.test, Domain silent.test to=0.100000 secs"));
}

// Two of the three pattern values are unusable, which leaves one step of 0.15 seconds. The limit
// of 2 cuts the three candidates, so dc3 is neither pinged nor given a record.
TEST_F(SilentSweep, DeepPatternLimitsAndBadValues) {
  config("dc.deep.sweep.pattern: 0, word, 0.15\nkelvard.server.try.max: 2\n");
  std::list<HostPort> list = candidates();
  NetworkState::SniffList(list, DEEP_SWEEP, ServiceType::LDAP, "silent.test");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(1u, count("WARN Invalid sweep timer value 0"));
  EXPECT_EQ(1u, count("WARN Invalid sweep timer value word"));
  EXPECT_EQ(1u, count("DEBUG NST: SniffList: max server limit exceeded. kelvard.server.try.max = 2, real = 3"));
  EXPECT_EQ(1u, count("TRACE Sniff DC dc2.silent.test, Domain silent.test to=0.150000 secs"));
  EXPECT_EQ(0u, count("TRACE Sniff DC dc3.silent.test, Domain silent.test to=0.150000 secs"));
  EXPECT_FALSE(NetworkState::internalGetDCInfo("dc3.silent.test", true));
}

// For an outbound trust (direction 2) a KDC that gives no ping answer still gets a record marked
// up.
TEST_F(SilentSweep, OutboundTrustKdcIsAcceptedWithoutAReply) {
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.setTrustDirection("silent.test", 2);
  agent.install(m_env);
  config("dc.fast.sweep.pattern: 0.1\nkelvard.tcp.connect.timeout: 1\n");
  std::list<HostPort> list = candidates(1);
  NetworkState::SniffList(list, 0, ServiceType::KDC, "silent.test");
  DCInfoPtr r = NetworkState::internalGetDCInfo("dc1.silent.test", true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->up);
  // No answer supplied these values: the record gets the KDC flag, version 5 and a ping of 10
  // seconds. The names come from the input, with "DC1" being the upper-cased first label of the
  // host.
  EXPECT_EQ(0x20, r->dsFlags);
  EXPECT_EQ(5, r->version);
  EXPECT_EQ(10.0, r->ping);
  EXPECT_EQ("silent.test", r->forest);
  EXPECT_EQ("DC1", r->netbiosHost);
  // Being up and serving the request are separate results. The record stays up while the failed
  // port check removes the DC from the list.
  EXPECT_EQ("SILENT.TEST", r->netbiosDomain);
  // Every port of the silent address stays closed, so the KDC check fails.
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(BLOCKED_KDC | BLOCKED_SMB, r->blockedServices);
  EXPECT_TRUE(logged("DEBUG Outbound Trust: dc1.silent.test"));
}

// The agent's shutdown is noticed before the pings go out. The candidates are dropped all the
// same, so a caller sees an empty list, not untested hosts.
TEST_F(SilentSweep, ShuttingDownAgentStopsTheSweep) {
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.setShuttingDown(true);
  agent.install(m_env);
  std::list<HostPort> list = candidates();
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "silent.test");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0u, count("TRACE Sniff DC dc1.silent.test, Domain silent.test to=0.100000 secs"));
}

}  // namespace

namespace {

using namespace netlogon_testing;

// DCs answered by scripted responders on loopback addresses whose names the
// private hosts file knows; every service port there refuses at once.
class AnsweringSweep : public NetLocatorTest {
 protected:
  // Gives each scripted responder a name of its own and makes samdom.test the joined domain, which
  // is what lets a sweep update the machine's own sites.
  void SetUp() override {
    NetLocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts",
                                          "127.0.0.1 localhost\n127.0.0.6 dcs.samdom.test\n127.0.0.7 dcn.samdom.test\n"));
    config("kelvard.tcp.connect.timeout: 1\n");
    vorn::saveSetting("domain", "samdom.test");
  }
  vorn_test::TempDir m_dir;
};

TEST_F(AnsweringSweep, SitesAreStoredForTheForestAndTheJoinedDomain) {
  // The two answers differ in the last argument alone. The default names "Client-Site", as the
  // checks below show, while the empty text names no client site.
  CldapResponder withSite(m_dir, "127.0.0.6", "entry", exAnswer(0x1fd, "DC-Site", le32(5) + le32(0)));
  CldapResponder noSite(m_dir, "127.0.0.7", "entry", exAnswer(0x1fd, "DC-Site", le32(5) + le32(0), ""));
  ASSERT_TRUE(withSite.ready() && noSite.ready()) << withSite.output() << noSite.output();

  std::list<HostPort> list = {HostPort("dcs.samdom.test", "", 389, 0, 0)};
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "samdom.test");
  EXPECT_TRUE(list.empty()) << "every port refuses, so the DC serves nothing";
  vorn::DCInfoPtr r = NetworkState::internalGetDCInfo("dcs.samdom.test", true);
  // The ping was answered, so the record is up although the DC was dropped from the list.
  ASSERT_TRUE(r && r->up);
  // A time server is probed for NTP unless "kelvard.sntp.enabled" says no;
  // nothing answers SNTP here either.
  EXPECT_EQ(BLOCKED_LDAP | BLOCKED_GC | BLOCKED_KDC | BLOCKED_KPASSWD | BLOCKED_SMB | BLOCKED_NTP, r->blockedServices);
  EXPECT_EQ("Client-Site", r->clientSite);
  // The client site from the answer becomes both the preferred and the subnet site of the forest.
  // As samdom.test is also the joined domain, the machine's stored sites follow.
  vorn::Sites sites = NetworkState::getSitesFor("samdom.test");
  EXPECT_EQ("Client-Site", sites.preferredSite);
  EXPECT_EQ("Client-Site", sites.subnetSite);
  EXPECT_EQ("Client-Site", voruMachineSite());
  EXPECT_EQ("Client-Site", voruSubnetSite());

  // A DC that names no client site leaves the stored sites alone.
  vorn::saveSetting("site", "Saved-Site");
  list = {HostPort("dcn.samdom.test", "", 389, 0, 0)};
  NetworkState::SniffList(list, 0, ServiceType::LDAP, "samdom.test");
  ASSERT_TRUE(NetworkState::internalGetDCInfo("dcn.samdom.test", true));
  EXPECT_EQ("Client-Site", NetworkState::getSitesFor("samdom.test").preferredSite);
  EXPECT_EQ("Client-Site", voruMachineSite()) << "the map's sites are written back";
}

TEST_F(AnsweringSweep, BackgroundRequeryUsesTheUdpTimeout) {
  // A name server that knows nothing: the DC name is not found at once.
  dns_testing::Dnsmasq dns("127.0.0.53");
  // An unrelated record, so that the server runs but has no answer for nowhere.test.
  dns.hostRecord("other.test", "192.0.2.1");
  REQUIRE_DNSMASQ(dns);
  // Without a setting the wait is 15 seconds; with "kelvard.udp.timeout: 7" it is 7. The domain in
  // the line is empty because a re-query knows just the DC's name.
  struct Case {
    const char* config;
    const char* line;
  } cases[] = {{"", "TRACE Sniff DC nowhere.test, Domain  to=15.000000 secs"},
               {"kelvard.udp.timeout: 7\n", "TRACE Sniff DC nowhere.test, Domain  to=7.000000 secs"}};
  for (const Case& c : cases) {
    config(c.config);
    vorn::NetstateQuery query("nowhere.test");
    EXPECT_EQ("netStateQuery:nowhere.test", query.getKey());
    // Runs the query in this thread, without a background queue, so its log lines are there when
    // it returns.
    query.run();
    EXPECT_TRUE(logged(c.line)) << log_testing::joined(lines());
  }
  EXPECT_TRUE(logged("DEBUG Async netstate reload for nowhere.test"));
  EXPECT_TRUE(logged("DEBUG DC nowhere.test can not be resolved"));
  // The lookup hands the caller a record marked down, so it is not null, yet the cache stays
  // without an entry for the name.
  vorn::DCInfoPtr r = NetworkState::getDCInfo("NOWHERE.test", true);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->up);
  EXPECT_FALSE(NetworkState::internalGetDCInfo("nowhere.test", true)) << "a down sniff is not stored";
}

}  // namespace
