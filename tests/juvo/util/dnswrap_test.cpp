// The resolver around the DNS client, against real servers on loopback
// addresses of a private network namespace: the server list and where it
// comes from, the walk over it and its statistics, sweeps and the DNS state,
// the lookups through the cache (host, address, service), and the integrated
// host lookup over a private /etc/hosts, /etc/resolv.conf and configuration.
#include "juvo/util/include/dnswrap.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/base/include/findsrv.h"
#include "support/log_testing.h"
#include "juvo/lumo/names.h"
#include "support/net_testing.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/setting.h"
#include "support/testenv.h"
#include "juvo/util/include/thread.h"
#include "juvo/util/include/zavaddrinfo.h"

using dns_testing::FakeDns;
using dns_testing::localHostName;
using dns_testing::logLinesWith;
using net_testing::secondsSince;
using vorn::DnsSvrInfoPtr;
using vorn::HostentPtr;
using vorn::SrvRecordList;

namespace {

// Finds a server's statistics record by its address text in the current list. The result is an
// empty pointer when the address is not there, so callers either assert it first or use it
// straight away for an address they configured themselves.
DnsSvrInfoPtr serverRecord(const std::string& address) {
  for (const DnsSvrInfoPtr& s : vorn::GetDnsServerList())
    if (s->address == address) return s;
  return DnsSvrInfoPtr();
}

// Reduces the current list to addresses in list order, so a test can compare position as well as
// membership. The order matters because the walk asks servers from the front.
std::vector<std::string> serverOrder() {
  std::vector<std::string> order;
  for (const DnsSvrInfoPtr& s : vorn::GetDnsServerList()) order.push_back(s->address);
  return order;
}

// Every test: a private network namespace (so that port 53 of 127.0.0.x is
// the test's own), a private configuration, settings and log directory, and
// a private /etc/hosts and /etc/resolv.conf naming no server at all until the
// test binds its own.
class DnsWrapTest : public dns_testing::ResolverFixture {
 protected:
  void SetUp() override {
    enterPrivateResolver("", "");
    // A skip or fatal failure inside enterPrivateResolver returns from that helper alone, so it
    // has to be checked here before a configuration is loaded outside the private environment.
    if (IsSkipped() || HasFatalFailure()) return;
    configure("");
  }
  void configure(const std::string& extra) {
    // The text passed in replaces the earlier configuration: after configure(""), a dns.servers
    // line from a previous call no longer holds. The resolver's TRACE level is set each time
    // because many checks read its log lines.
    log_testing::loadConfig(log_testing::fileConfig("log.dns.resolver: TRACE\n" + extra));
  }
  void resolvConf(const std::string& text) {
    std::string err;
    // In a helper the assertion ends the helper, not the test that called it. The error text is
    // streamed so that a failed bind can still be understood from the test output.
    ASSERT_TRUE(dns_testing::bindResolvConf(text, &err)) << err;
  }
  void hosts(const std::string& text) {
    std::string err;
    ASSERT_TRUE(dns_testing::bindHosts(text, &err)) << err;
  }
};

// ---- The server list -------------------------------------------------------------

TEST_F(DnsWrapTest, PropertyListKeepsItsOrderAndTheStoredFavouriteGoesFirst) {
  FakeDns a("127.0.0.2", 0), b("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  // Constructing the walk is enough to load the server list and run the first sweep; no server has
  // to be taken from it. With no stored favourite the sweep tries the configured order and stops
  // at 127.0.0.2.
  vorn::DnsServers walk(false, false);
  EXPECT_EQ(std::vector<std::string>({"127.0.0.2", "127.0.0.3"}), serverOrder());
  EXPECT_EQ("127.0.0.2", vorn::GetFavoriteDnsServer());
  // The sweep's choice is stored for later runs (the process runs as root).
  EXPECT_EQ("127.0.0.2", vorn_test::readFile("/var/morvex/voru.dns.server"));
}

TEST_F(DnsWrapTest, StoredFavouriteIsMovedToTheFront) {
  FakeDns a("127.0.0.2", 0), b("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  vorn_test::writeFile("/var/morvex/voru.dns.server", "127.0.0.3", 0644);
  configure("dns.servers: 127.0.0.2 127.0.0.3\n");
  vorn::DnsServers walk(false, false);
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3", "127.0.0.2"}), serverOrder());
  // The fast sweep tried the favourite first and took it.
  EXPECT_EQ(0, a.tcpQueries());
  // The single TCP query is the sweep's probe. Had the sweep begun with the configured order, this
  // count would be 0 and the other server's would be 1.
  EXPECT_EQ(1, b.tcpQueries());
  EXPECT_FALSE(logLinesWith("Favorite DNS server is 127.0.0.3").empty());
}

TEST_F(DnsWrapTest, StoredFavouriteNotInTheListIsDiscarded) {
  FakeDns a("127.0.0.2", 0);
  REQUIRE_FAKE_DNS(a);
  vorn_test::writeFile("/var/morvex/voru.dns.server", "127.0.0.9", 0644);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  vorn::DnsServers walk(false, false);
  EXPECT_FALSE(logLinesWith("Discarding favorite DNS server (not in list) 127.0.0.9").empty());
  EXPECT_EQ(std::vector<std::string>({"127.0.0.2"}), serverOrder());
  EXPECT_EQ("127.0.0.2", vorn::GetFavoriteDnsServer());
}

TEST_F(DnsWrapTest, ChangesOfTheServerSourceResetTheState) {
  FakeDns a("127.0.0.2", 0), b("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  resolvConf(dns_testing::resolvConf({"127.0.0.3"}));
  configure("dns.servers: 127.0.0.2\n");
  { vorn::DnsServers walk(false, false); }
  EXPECT_EQ(std::vector<std::string>({"127.0.0.2"}), serverOrder());

  configure("dns.servers: 127.0.0.3\n");
  { vorn::DnsServers walk(false, false); }
  EXPECT_FALSE(logLinesWith("DNS server list has changed (old=127.0.0.2) (new=127.0.0.3)").empty());
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3"}), serverOrder());
  // Two walks have run but one flush is counted: loading the first list is not a flush, replacing
  // it is.
  EXPECT_EQ(1u, vorn::GetDnsStatistics().dnsFlushes);

  configure("");
  { vorn::DnsServers walk(false, false); }
  EXPECT_FALSE(logLinesWith("Changed to use /etc/resolv.conf").empty());
  // The address is the same as before the switch, so the log line and the flush count are what
  // show that a change of source resets the state even when the servers are equal.
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3"}), serverOrder());

  configure("dns.servers: 127.0.0.2\n");
  { vorn::DnsServers walk(false, false); }
  EXPECT_FALSE(logLinesWith("Changed to use morvex.conf").empty());
  EXPECT_EQ(std::vector<std::string>({"127.0.0.2"}), serverOrder());
  // The three flushes are the changed list, the switch to resolv.conf and the switch back. Each
  // reset forces a new sweep, which together with the initial one makes four.
  EXPECT_EQ(3u, vorn::GetDnsStatistics().dnsFlushes);
  EXPECT_EQ(4u, vorn::GetDnsStatistics().totalSweeps);
}

TEST_F(DnsWrapTest, RewrittenResolvConfIsNoticedOnceTheCheckIntervalPassed) {
  FakeDns a("127.0.0.2", 0), b("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  configure("dns.change.check.interval: 2\n");
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  // Taken before the first walk, so the resolver's own check time may be one second later. The
  // loop below therefore waits for 3 and not 2: with 100 here and 101 in the resolver, 103 is at
  // least two seconds after both.
  time_t checked = ::time(nullptr);
  { vorn::DnsServers walk(false, false); }

  // A new file with another modification time.
  resolvConf(dns_testing::resolvConf({"127.0.0.3"}));
  // Both files may be written within the same second. Moving the time 100 seconds ahead makes the
  // difference visible even to a comparison in whole seconds.
  struct utimbuf times = {checked + 100, checked + 100};
  ASSERT_EQ(0, ::utime("/etc/resolv.conf", &times));
  { vorn::DnsServers walk(false, false); }
  // The old list is expected only while the interval is still running. On a slow machine it may
  // already have passed, and then either list would be right, so the check is left out.
  if (::time(nullptr) - checked < 2) {
    EXPECT_EQ(std::vector<std::string>({"127.0.0.2"}), serverOrder());
  }

  while (::time(nullptr) - checked < 3) ::usleep(50000);
  { vorn::DnsServers walk(false, false); }
  EXPECT_FALSE(logLinesWith("/etc/resolv.conf has changed").empty());
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3"}), serverOrder());
}

TEST_F(DnsWrapTest, ResolvDomainAndSearchLinesAreRead) {
  std::string domain = "keep", search = "keep";
  // One text covers several rules: the keyword matches in either case and after leading blanks, a
  // line starting with # does not count, outer blanks are trimmed, and the two blanks between the
  // search domains are kept as they are.
  resolvConf("search a.test  b.test\n# domain no.test\n  Domain x.test \nnameserver 127.0.0.2\n");
  ReadResolvDomainAndSearch(domain, search);
  EXPECT_EQ("x.test", domain);
  EXPECT_EQ("a.test  b.test", search);

  // The prefix test also matches longer words; the last line wins.
  resolvConf("domain first.test\ndomainname foo\nsearchlist bar\n");
  ReadResolvDomainAndSearch(domain, search);
  // Taking the six characters of "domain" off "domainname foo" leaves "name foo", which replaces
  // first.test. In the same way "searchlist bar" without "search" becomes "list bar".
  EXPECT_EQ("name foo", domain);
  EXPECT_EQ("list bar", search);
}

TEST_F(DnsWrapTest, ResolvDomainAndSearchLeaveOutputsWithoutTheFile) {
  std::string err;
  // An empty file system over /etc hides resolv.conf, so it cannot be opened at all. This differs
  // from an empty file, and the preset "keep" values show that the outputs are not even cleared.
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc", &err)) << err;
  std::string domain = "keep", search = "keep";
  ReadResolvDomainAndSearch(domain, search);
  EXPECT_EQ("keep", domain);
  EXPECT_EQ("keep", search);
}

// ---- The walk and its statistics ---------------------------------------------------

TEST_F(DnsWrapTest, ServerFailureIsAskedAgainOverTcpThenTheNextServer) {
  FakeDns a("127.0.0.2", 2);
  dns_testing::Dnsmasq b("127.0.0.3");
  b.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_FAKE_DNS(a);
  REQUIRE_DNSMASQ(b);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  HostentPtr h = DnsHostLookup("web.example.test", true, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  EXPECT_EQ(1, a.udpQueries());
  EXPECT_EQ(2, a.tcpQueries());  // the sweep's probe and the query
  DnsSvrInfoPtr ra = serverRecord("127.0.0.2"), rb = serverRecord("127.0.0.3");
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(1u, ra->udpServerFail);
  EXPECT_EQ(1u, ra->tcpServerFail);
  EXPECT_EQ(1u, ra->tcpSuccess);  // the probe
  // The code belongs to the latest exchange: the probe succeeded, but the query after it brought
  // the server failure code 2.
  EXPECT_EQ(2u, ra->lastDnsCode);
  EXPECT_EQ(1u, rb->udpSuccess);
  EXPECT_EQ(0u, rb->lastDnsCode);
  // The answering server became the favourite and moved to the front.
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3", "127.0.0.2"}), serverOrder());
  EXPECT_EQ("127.0.0.3", vorn_test::readFile("/var/morvex/voru.dns.server"));
}

TEST_F(DnsWrapTest, NoSuchNameMovesStraightToTheNextServer) {
  FakeDns a("127.0.0.2", 3), b("127.0.0.3", 3);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  // Code 3 is a definite answer, so repeating it over TCP would gain nothing. The second server is
  // still asked because by default one server's "no such name" does not settle the question.
  EXPECT_FALSE(DnsHostLookup("nope.example.test", true, false));
  EXPECT_EQ(1, a.udpQueries());
  EXPECT_EQ(1, a.tcpQueries());  // only the probe
  EXPECT_EQ(1, b.udpQueries());
  // The fast sweep stopped at the first server, so this one was not even probed.
  EXPECT_EQ(0, b.tcpQueries());
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->udpNoSuchName);
  EXPECT_EQ(1u, serverRecord("127.0.0.3")->udpNoSuchName);
  EXPECT_EQ(0u, vorn::GetDnsStatistics().deepSweeps);
}

TEST_F(DnsWrapTest, NoSuchNameEndsTheWalkWhenNotAllServersAreAsked) {
  FakeDns a("127.0.0.2", 3), b("127.0.0.3", 3);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  // With this switch off, the first definite answer is final, even a negative one. The second
  // server then sees neither a probe nor a query.
  configure("dns.servers: 127.0.0.2, 127.0.0.3\ndns.query.all.servers: No\n");
  EXPECT_FALSE(DnsHostLookup("nope.example.test", true, false));
  EXPECT_EQ(1, a.udpQueries());
  EXPECT_EQ(0, b.udpQueries() + b.tcpQueries());
  // The answer counts: no deep sweep follows.
  EXPECT_EQ(0u, vorn::GetDnsStatistics().deepSweeps);
}

TEST_F(DnsWrapTest, RefusedAddressQueryAsksTheSameServerOverTcp) {
  FakeDns a("127.0.0.2", 5), b("127.0.0.3", 3);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  EXPECT_FALSE(DnsPtrLookup("192.0.2.10", true));
  EXPECT_EQ(1, a.udpQueries());
  EXPECT_EQ(2, a.tcpQueries());
  EXPECT_EQ(1, b.udpQueries());
  EXPECT_EQ(0, b.tcpQueries());
  // The refusal is an I/O failure of the server.
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->udpIOFailures);
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->tcpIOFailures);
}

TEST_F(DnsWrapTest, AddressQueryStopsAtTheFirstServerThatAnswers) {
  struct Case {
    int rcode;
  } cases[] = {{2}, {3}};
  // For address lookups a server failure (2) ends the walk just like "no such name" (3). A host
  // lookup treats 2 differently and goes on to TCP and the next server.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rcode);
    // The servers live for one round, so their destructors give the addresses back before the next
    // round binds them again.
    FakeDns a("127.0.0.2", c.rcode), b("127.0.0.3", 0);
    REQUIRE_FAKE_DNS(a);
    REQUIRE_FAKE_DNS(b);
    // Both rounds ask for the same address. Without a reset, the empty entry cached in the first
    // round could answer the second, and no query would reach the server.
    ResetDnsServers();
    configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
    EXPECT_FALSE(DnsPtrLookup("192.0.2.10", true));
    EXPECT_EQ(1, a.udpQueries());
    EXPECT_EQ(0, b.udpQueries() + b.tcpQueries());
    // The preset "x" makes sure that the empty string was really read from the cache. The type "R"
    // keeps address lookups apart from host ("H") and service ("S") entries.
    std::string value = "x";
    EXPECT_TRUE(ReadFromCache("R", "192.0.2.10", value));
    EXPECT_EQ("", value);
  }
}

// ---- Failover and sweeps -------------------------------------------------------------

TEST_F(DnsWrapTest, FastSweepPassesOverAServerThatNeverAnswers) {
  FakeDns silent("127.0.0.2", 0, true);
  REQUIRE_FAKE_DNS(silent);
  dns_testing::Dnsmasq live("127.0.0.3");
  REQUIRE_DNSMASQ(live);
  silent.stop();  // bound, listening, and never answering from now on
  resolvConf(dns_testing::resolvConf({"127.0.0.2", "127.0.0.3"}));
  auto start = std::chrono::steady_clock::now();
  { vorn::DnsServers walk(false, false); }
  const double took = secondsSince(start);
  EXPECT_EQ("127.0.0.3", vorn::GetFavoriteDnsServer());
  EXPECT_GE(took, 0.9);  // the 1 s TCP probe of the first step
  EXPECT_LT(took, 3.0);
  DnsSvrInfoPtr a = serverRecord("127.0.0.2"), b = serverRecord("127.0.0.3");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->alive);
  EXPECT_EQ(1u, a->tcpTimeouts);
  // The value -2 held in 16 unsigned bits reads as 65536 - 2 = 65534.
  EXPECT_EQ(65534u, a->lastDnsCode);  // -2
  EXPECT_TRUE(b->alive);
  EXPECT_EQ(1u, b->tcpSuccess);
  // The sweep also reorders the list, so later walks begin with the live server and do not wait
  // for the dead one.
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3", "127.0.0.2"}), serverOrder());
  EXPECT_TRUE(IsDnsUp());
  EXPECT_FALSE(logLinesWith("DNS server 127.0.0.2 is dead. Gaveup after").empty());
  EXPECT_FALSE(logLinesWith("selected 127.0.0.3").empty());
}

TEST_F(DnsWrapTest, WalkFailsOverFromAServerThatStoppedAnswering) {
  // Alive in the sweep, silent for every query after it.
  FakeDns first("127.0.0.2", 0, true);
  dns_testing::Dnsmasq second("127.0.0.3");
  second.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_FAKE_DNS(first);
  REQUIRE_DNSMASQ(second);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  { vorn::DnsServers walk(false, false); }
  // Fatal on purpose: the timings and counts below mean something only if the walk starts with the
  // server that is about to fall silent.
  ASSERT_EQ("127.0.0.2", vorn::GetFavoriteDnsServer());

  // UDP sends waited on for 1, 2 and 4 s, one TCP try of 1 s, then the next
  // server answers.
  auto start = std::chrono::steady_clock::now();
  HostentPtr h = DnsHostLookup("web.example.test", true, false);
  const double took = secondsSince(start);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  // The waits add up to 1 + 2 + 4 + 1 = 8 seconds. The lower bound leaves half a second for timer
  // slack, the upper one leaves room for a busy machine.
  EXPECT_GE(took, 7.5);
  EXPECT_LT(took, 12.0);
  EXPECT_EQ(3, first.udpQueries());
  EXPECT_EQ(2, first.tcpQueries());  // probe and query
  // Three packets were sent but one timeout is counted: the counter stands for the whole series of
  // UDP sends to a server, not for a single send.
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->udpTimeouts);
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->tcpTimeouts);
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3", "127.0.0.2"}), serverOrder());
}

TEST_F(DnsWrapTest, WalkFailsOverFromAServerWithNothingListening) {
  dns_testing::Dnsmasq first("127.0.0.2"), second("127.0.0.3");
  second.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_DNSMASQ(first);
  REQUIRE_DNSMASQ(second);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  { vorn::DnsServers walk(false, false); }
  ASSERT_EQ("127.0.0.2", vorn::GetFavoriteDnsServer());
  // Stopped after the sweep, so the list still holds the server as alive and in front. The walk
  // has to discover the failure itself; stopping it earlier would test the sweep instead.
  first.stop();

  auto start = std::chrono::steady_clock::now();
  HostentPtr h = DnsHostLookup("web.example.test", true, false);
  EXPECT_LT(secondsSince(start), 2.0);  // refusals need no waiting
  ASSERT_TRUE(h);
  // A refused connection is counted as an I/O failure and not as a timeout. The walk still tries
  // TCP after UDP before it moves on, hence one failure on each transport.
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->udpIOFailures);
  EXPECT_EQ(1u, serverRecord("127.0.0.2")->tcpIOFailures);
  EXPECT_EQ(1u, serverRecord("127.0.0.3")->udpSuccess);
}

TEST_F(DnsWrapTest, DeadServerIsNotAskedUntilASweepRevivesIt) {
  dns_testing::Dnsmasq live("127.0.0.3");
  live.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_DNSMASQ(live);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  ASSERT_TRUE(DnsHostLookup("web.example.test", false, false));
  DnsSvrInfoPtr dead = serverRecord("127.0.0.2");
  ASSERT_TRUE(dead);
  EXPECT_FALSE(dead->alive);
  // The sum stays at zero, so the lookup did not try the dead server on either transport and went
  // straight to the next one.
  EXPECT_EQ(0u, dead->udpIOFailures + dead->tcpIOFailures + dead->udpSuccess);

  // Starting the server changes nothing by itself, because lookups pass over servers marked dead.
  // The deep sweep that follows probes the whole list and so finds it again, although a working
  // server is already known.
  dns_testing::Dnsmasq revived("127.0.0.2");
  REQUIRE_DNSMASQ(revived);
  { vorn::DnsServers walk(true, true); }
  EXPECT_TRUE(serverRecord("127.0.0.2")->alive);
}

TEST_F(DnsWrapTest, WalkWithoutAnyAnswerEndsInADeepSweep) {
  // Held by pointer so that the test can destroy the server halfway and free its port. This one
  // answers the sweeps' probes but no lookup.
  std::unique_ptr<FakeDns> only(new FakeDns("127.0.0.2", 0, true));
  REQUIRE_FAKE_DNS(*only);
  // One UDP wait of a second replaces the default series of 1, 2 and 4, which keeps the unanswered
  // lookups short.
  configure("dns.servers: 127.0.0.2\ndns.udp.timeouts: 1\n");
  { vorn::DnsServers walk(false, false); }
  // The deep sweep still finds the server alive: nothing found, no error.
  EXPECT_FALSE(DnsHostLookup("web.example.test", true, false));
  vorn::DnsStatistics stats = vorn::GetDnsStatistics();
  EXPECT_EQ(1u, stats.fastSweeps);
  EXPECT_EQ(1u, stats.deepSweeps);
  // Both sweeps count as okay: the fast one before the walk and the deep one after it each reached
  // the server, although the lookup between them got no answer.
  EXPECT_EQ(2u, stats.okaySweeps);

  // When that sweep finds nothing, DNS is down.
  only.reset();
  // Another name is used so that nothing cached for the first one can answer. The walk fails, the
  // deep sweep after it finds no server, and the lookup throws instead of returning an empty
  // result.
  EXPECT_THROW(DnsHostLookup("web2.example.test", true, false), vorn::DNSUnavailableException);
  EXPECT_FALSE(IsDnsUp());
  EXPECT_FALSE(IsDnsAlive());
  EXPECT_EQ(1u, vorn::GetDnsStatistics().failedSweeps);
}

TEST_F(DnsWrapTest, DeepSweepProbesEveryServerAndSortsByAnswer) {
  FakeDns a("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  { vorn::DnsServers walk(false, true); }
  EXPECT_EQ(1u, vorn::GetDnsStatistics().deepSweeps);
  // The live server moves ahead of the one configured before it, which shows that a deep sweep
  // sorts the list by its results.
  EXPECT_EQ(std::vector<std::string>({"127.0.0.3", "127.0.0.2"}), serverOrder());
  EXPECT_EQ(0u, serverRecord("127.0.0.3")->lastDnsCode);
  // A refused probe leaves the same code as one that timed out, so this value tells that there was
  // no answer but not why.
  EXPECT_EQ(65534u, serverRecord("127.0.0.2")->lastDnsCode);
}

TEST_F(DnsWrapTest, SweepWithoutServersDeclaresDnsDownAndRefusesTheNext) {
  // Written out instead of EXPECT_THROW because the message and the return code of the exception
  // are checked too.
  try {
    vorn::DnsServers walk(false, false);
    FAIL() << "no exception";
  } catch (const vorn::DNSUnavailableException& e) {
    EXPECT_STREQ("DNS is down", e.what());
    EXPECT_EQ(-1, e.rc());
  }
  vorn::DnsStatistics stats = vorn::GetDnsStatistics();
  EXPECT_EQ(1u, stats.failedSweeps);
  EXPECT_EQ(1u, stats.totalSweeps);
  EXPECT_FALSE(logLinesWith("No working DNS servers found during Fast sweep").empty());

  // Refused without probing or counting while the dead interval runs.
  EXPECT_THROW(sweep(true), vorn::DNSUnavailableException);
  EXPECT_THROW(CheckDeadResweep(), vorn::DNSUnavailableException);
  stats = vorn::GetDnsStatistics();
  // Unchanged counters show that the two refusals came before any sweep was started. A sweep that
  // ran and failed would have raised the total to 2.
  EXPECT_EQ(1u, stats.totalSweeps);
  EXPECT_EQ(0u, stats.deepSweeps);

  // Once it has passed, a sweep probes again.
  configure("dns.dead.resweep.interval: 0\n");
  EXPECT_NO_THROW(CheckDeadResweep());
  // The exception is the same as before, but its cause is not: this time a deep sweep really ran
  // and found nothing, which is why the counters move now.
  EXPECT_THROW(sweep(true), vorn::DNSUnavailableException);
  EXPECT_EQ(1u, vorn::GetDnsStatistics().deepSweeps);
  EXPECT_EQ(2u, vorn::GetDnsStatistics().failedSweeps);
}

TEST_F(DnsWrapTest, SweepsCloserThanTheSpacingReturnTheFavourite) {
  FakeDns a("127.0.0.2", 0);
  REQUIRE_FAKE_DNS(a);
  // With no free sweeps at startup and a spacing of one hour, the second sweep falls within the
  // spacing however slowly the test runs.
  configure("dns.servers: 127.0.0.2\ndns.startup.sweep.count: 0\ndns.resweep.interval: 1h\n");
  { vorn::DnsServers walk(false, false); }
  const int probes = a.tcpQueries();
  EXPECT_EQ("127.0.0.2", sweep(true));
  // An equal probe count shows that the returned address is the remembered favourite and not the
  // result of a new probe.
  EXPECT_EQ(probes, a.tcpQueries());
  EXPECT_EQ(0u, vorn::GetDnsStatistics().deepSweeps);
  EXPECT_EQ(1u, vorn::GetDnsStatistics().totalSweeps);

  // No favourite: refused.
  setFavoriteDnsServer("");
  EXPECT_THROW(sweep(true), vorn::DNSUnavailableException);
}

TEST_F(DnsWrapTest, SweepPatternStepsChooseTransportAndTimeout) {
  FakeDns a("127.0.0.2", 0);
  REQUIRE_FAKE_DNS(a);
  // In "x, X1" the step without a timeout is reported and skipped, and X1 sends one UDP probe. T1
  // sends one over TCP. The pattern "u" has no valid step, so nothing is probed and the sweep
  // fails although the server is running.
  struct Case {
    const char* pattern;
    int udp, tcp;
  } cases[] = {{"x, X1", 1, 0}, {"T1", 0, 1}, {"u", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The rounds share one server and one process-wide state. The reset makes each pattern start
    // with a sweep of its own.
    ResetDnsServers();
    configure(std::string("dns.servers: 127.0.0.2\ndns.sweep.pattern: ") + c.pattern + "\n");
    // The server's counters run on through the rounds, so each round compares the difference from
    // these starting values.
    const int udp = a.udpQueries(), tcp = a.tcpQueries();
    const bool ok = c.udp + c.tcp > 0;
    if (ok)
      EXPECT_NO_THROW(vorn::DnsServers(false, false));
    else
      EXPECT_THROW(vorn::DnsServers(false, false), vorn::DNSUnavailableException);
    EXPECT_EQ(c.udp, a.udpQueries() - udp);
    EXPECT_EQ(c.tcp, a.tcpQueries() - tcp);
  }
  EXPECT_FALSE(logLinesWith("invalid sweep pattern : x").empty());
  EXPECT_FALSE(logLinesWith("invalid sweep pattern : u").empty());
}

TEST_F(DnsWrapTest, StateChangesLogAndFlushOnce) {
  // Written before the change to alive, so the flush that comes with the change removes it. The
  // entry for b is written afterwards and survives, because the second DnsAlive(true) changes
  // nothing and must not flush.
  WriteToCache("H", "a.example.test", "a.example.test 192.0.2.1");
  DnsAlive(true);
  WriteToCache("H", "b.example.test", "b.example.test 192.0.2.2");
  DnsAlive(true);
  EXPECT_EQ(1u, logLinesWith("DNS is alive").size());
  // The dump puts the type letter directly in front of the name, so host entry b.example.test
  // appears as Hb.example.test.
  EXPECT_EQ("=======DNS Cache contents==========\n Hb.example.test=>b.example.test 192.0.2.2\n", dumpCache());
  EXPECT_TRUE(IsDnsUp());
  EXPECT_TRUE(IsDnsUpLocked());
  EXPECT_TRUE(DnsAliveState());
  DnsAlive(false);
  EXPECT_FALSE(IsDnsAlive());
  EXPECT_EQ(1u, logLinesWith("DNS is dead").size());
  EXPECT_EQ("=======DNS Cache contents==========\n", dumpCache());
}

TEST_F(DnsWrapTest, ProbeReportsWhyAServerIsDown) {
  // Nothing listens on this address. Over TCP the refusal shows up as the system error 111, which
  // is ECONNREFUSED on Linux; the UDP probe below reports the same state in another wording.
  EXPECT_FALSE(IsDnsServerAlive("127.0.0.2", 1, true));
  EXPECT_FALSE(logLinesWith("DNS server 127.0.0.2 is down. (ErrCode: 111) : Connection refused").empty())
      << log_testing::joined(log_testing::logBodies());
  EXPECT_FALSE(IsDnsServerAlive("127.0.0.2", 1, false));
  EXPECT_FALSE(logLinesWith("DNS server 127.0.0.2 is down. (err: ").empty());
}

TEST_F(DnsWrapTest, ReportsBeforeAnySweep) {
  // No sweep yet: the time of the last one is the epoch.
  const time_t never = 0;
  // The whole report is compared, so a change in its layout fails here. The date goes through
  // timeToString because the text of the epoch depends on the time zone. No server follows the
  // last heading, since the list has not been loaded.
  EXPECT_EQ(
      "=======DNS Server Info=======\n"
      "Last Sweep:    " + vorn::timeToString(&never) + "\n"
      "Total Sweeps:  0\nFast Sweeps:   0\nDeep Sweeps:   0\nOkay Sweeps:   0\nFailed Sweeps: 0\n"
      "Cache Hits:    0\nCache Misses:  0\nDNS Flushes:   0\n\n"
      "=======DNS Server List=======\n",
      GetDnsServerInfo());
}

TEST_F(DnsWrapTest, StateReportWithoutAnswersShowsUnavailable) {
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  // The report runs the first sweep itself, as no walk came before it. The sweep fails here, but
  // its exception does not reach the caller and shows only as the "Down" status.
  const std::string text = GetDnsServersState();
  // Position 0 requires the text to start with these lines. The rest is searched in pieces because
  // it contains times that differ from run to run.
  EXPECT_EQ(0u, text.find("=======DNS Servers State==========\n DNS Server Used: <unavailable>\n DNS Status: Down\n\n"
                          "=======DNS Server Info=======\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("IP:              127.0.0.2\nStatus:          Dead\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n\n=======DNS Cache contents==========\n\n")) << text;
}

TEST_F(DnsWrapTest, StateReportNamesTheServerInUse) {
  FakeDns a("127.0.0.2", 0);
  REQUIRE_FAKE_DNS(a);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  const std::string text = GetDnsServersState();
  EXPECT_EQ(0u, text.find("=======DNS Servers State==========\n DNS Server Used: 127.0.0.2\n DNS Status: Up\n")) << text;
  EXPECT_EQ("127.0.0.2", FindGoodDnsServer(false));
  vorn::NSLookerPtr tcp = GetGoodDnsSocket(true, false);
  ASSERT_TRUE(tcp);
  EXPECT_TRUE(tcp->isTcp());
  EXPECT_EQ("127.0.0.2", tcp->getServer());
  // These are the default waits in seconds, one for TCP and three for UDP. They are the ones that
  // add up in the test where a server stops answering.
  EXPECT_EQ(std::list<int32_t>({1}), tcp->getTimeouts());
  vorn::NSLookerPtr udp = GetGoodDnsSocket(false, false);
  ASSERT_TRUE(udp);
  EXPECT_EQ(std::list<int32_t>({1, 2, 4}), udp->getTimeouts());
}

TEST_F(DnsWrapTest, ResweepReloadsAndPeriodicCheckFollowsTheState) {
  std::unique_ptr<FakeDns> a(new FakeDns("127.0.0.2", 0));
  REQUIRE_FAKE_DNS(*a);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  ResweepDnsServers();
  // A single call on a fresh state accounts for one flush and two fast sweeps, so later counts in
  // this test start from 2.
  EXPECT_EQ(1u, vorn::GetDnsStatistics().dnsFlushes);
  EXPECT_EQ(2u, vorn::GetDnsStatistics().fastSweeps);
  EXPECT_TRUE(IsDnsUp());

  // Alive: the next re-sweep is an hour away unless forced, and then deep.
  EXPECT_EQ(60, RunDnsResweepCheck());
  // The periodic check ran but did not sweep, because the state is alive and the time has not
  // come. The forced call below skips the waiting.
  EXPECT_EQ(0u, vorn::GetDnsStatistics().deepSweeps);
  CheckDnsResweep(true);
  EXPECT_EQ(1u, vorn::GetDnsStatistics().deepSweeps);

  // Dead: a fast sweep; its failure stays inside.
  a.reset();
  // Without this the dead interval would refuse the coming sweep before it is counted.
  // DnsAlive(false) then sets the state by hand, so that the check takes the path for dead DNS.
  configure("dns.dead.resweep.interval: 0\n");
  DnsAlive(false);
  CheckDnsResweep(true);
  EXPECT_EQ(3u, vorn::GetDnsStatistics().fastSweeps);
  // When DNS is down this returns an empty pointer and does not throw, unlike the lookups.
  EXPECT_FALSE(GetGoodDnsSocket(false, false));
  EXPECT_FALSE(IsDnsUp());
}

// ---- Lookups through the cache ------------------------------------------------------

TEST_F(DnsWrapTest, AddressLiteralsNeedNoDns) {
  // Without any server a DNS query would end in "DNS is down".
  HostentPtr h = DnsHostLookup("192.0.2.7", true, true);
  ASSERT_TRUE(h);
  EXPECT_EQ("192.0.2.7", h->name);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.7"}), h->addresses);
  // The address is turned into a result before the cache is consulted, so it counts no miss and
  // leaves no entry behind.
  EXPECT_EQ(0u, vorn::GetDnsStatistics().cacheMisses);
  EXPECT_EQ("=======DNS Cache contents==========\n", dumpCache());
  // 255.255.255.255 is not accepted by inet_addr, so it is a name.
  EXPECT_THROW(DnsHostLookup("255.255.255.255", true, false), vorn::DNSUnavailableException);
  // DNS has just been declared down, yet the empty texts bring no exception: they are turned away
  // before any server is needed. The service lookup reports this as -1, the other two as an empty
  // pointer.
  EXPECT_FALSE(DnsHostLookup("", true, false));
  EXPECT_FALSE(DnsPtrLookup("", true));
  SrvRecordList none;
  EXPECT_EQ(-1, DnsSrvLookup("", none, true));
}

TEST_F(DnsWrapTest, HostAnswersAreCachedAndServedFromTheCache) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.hostRecord("web.example.test", "192.0.2.1").line("cname=www.example.test,web.example.test");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));

  HostentPtr h = DnsHostLookup("www.example.test", true, false);
  ASSERT_TRUE(h);
  // The result carries the canonical name at the end of the CNAME, and the name that was asked for
  // moves to the aliases.
  EXPECT_EQ("web.example.test", h->name);
  EXPECT_EQ(std::vector<std::string>({"www.example.test"}), h->aliases);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  EXPECT_EQ(1u, vorn::GetDnsStatistics().cacheMisses);

  // From here on a query could not succeed, so a result for the same name has to come from the
  // cache.
  dns.stop();
  HostentPtr again = DnsHostLookup("www.example.test", true, false);
  ASSERT_TRUE(again);
  EXPECT_EQ("web.example.test", again->name);
  EXPECT_EQ(h->addresses, again->addresses);
  EXPECT_EQ(1u, vorn::GetDnsStatistics().cacheHits);
}

TEST_F(DnsWrapTest, LookupsWithoutTheCacheOnlyWriteIt) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  WriteToCache("H", "web.example.test", "stale.example.test 192.0.2.99");
  HostentPtr h = DnsHostLookup("web.example.test", false, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  vorn::DnsStatistics stats = vorn::GetDnsStatistics();
  // A lookup that does not read the cache is neither a hit nor a miss. It still stores its answer,
  // which replaces the planted text below.
  EXPECT_EQ(0u, stats.cacheHits + stats.cacheMisses);
  std::string value;
  ASSERT_TRUE(ReadFromCache("H", "web.example.test", value));
  EXPECT_EQ("web.example.test 192.0.2.1", value);
}

TEST_F(DnsWrapTest, NegativeAnswersAreCached) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // A local= line makes dnsmasq answer for the domain from its own data and forward nothing, so
  // unknown names get an immediate "no such name". The reverse zone spells 192.0.2 backwards.
  dns.line("local=/example.test/").line("local=/2.0.192.in-addr.arpa/");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  EXPECT_FALSE(DnsHostLookup("nope.example.test", true, false));
  std::string value = "x";
  ASSERT_TRUE(ReadFromCache("H", "nope.example.test", value));
  EXPECT_EQ("", value);

  SrvRecordList records;
  EXPECT_EQ(-1, DnsSrvLookup("_ldap._tcp.example.test", records, true));
  EXPECT_TRUE(ReadFromCache("S", "_ldap._tcp.example.test", value));
  EXPECT_EQ("", value);

  EXPECT_FALSE(DnsPtrLookup("192.0.2.77", true));

  // Asked again with nobody to ask: the negative entries answer at once.
  dns.stop();
  EXPECT_FALSE(DnsHostLookup("nope.example.test", true, false));
  // The return value differs from the first call: a stored empty answer counts as found and gives
  // 1, while the query itself gave -1. Callers therefore have to look at the list as well as the
  // result.
  EXPECT_EQ(1, DnsSrvLookup("_ldap._tcp.example.test", records, true));
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(DnsPtrLookup("192.0.2.77", true));
  // One hit for each of the three repeated lookups. The direct ReadFromCache calls above do not
  // count.
  EXPECT_EQ(3u, vorn::GetDnsStatistics().cacheHits);
}

TEST_F(DnsWrapTest, AddressLookupsGiveTheName) {
  FakeDns dns("127.0.0.2", 0);
  dns.setPtrTarget("Host.Example.Test");
  REQUIRE_FAKE_DNS(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  HostentPtr h = DnsPtrLookup("192.0.2.10", true);
  ASSERT_TRUE(h);
  // The lookup keeps the spelling of the DNS answer. FindPtrFromDns below turns the same name into
  // lower case, so the two results are not interchangeable in an exact comparison.
  EXPECT_EQ("Host.Example.Test", h->name);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10"}), h->addresses);

  std::list<HostPort> out;
  EXPECT_EQ(0, FindPtrFromDns("192.0.2.10", out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("host.example.test", out.front().host);
  // A PTR answer supplies nothing but the name, so address, port, priority and weight are expected
  // at their neutral values.
  EXPECT_EQ("", out.front().address);
  EXPECT_EQ(HostPort::NO_PORT, out.front().port);
  EXPECT_EQ(0, out.front().priority);
  EXPECT_EQ(0, out.front().weight);

  EXPECT_EQ(1, dns.udpQueries());  // the second came from the cache
  EXPECT_EQ(1u, vorn::GetDnsStatistics().cacheHits);
}

TEST_F(DnsWrapTest, AddressLookupsOfARealServer) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.hostRecord("web.example.test", "192.0.2.1").line("local=/100.51.198.in-addr.arpa/");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  std::list<HostPort> out;
  EXPECT_EQ(0, FindPtrFromDns("192.0.2.1", out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("web.example.test", out.back().host);
  EXPECT_EQ(-1, FindPtrFromDns("198.51.100.1", out));
  // Results are added to the caller's list. A failed lookup adds nothing and does not remove what
  // an earlier call put there.
  EXPECT_EQ(1u, out.size());
  EXPECT_FALSE(logLinesWith("FindPtrFromDns failed: No PTR answer").empty());
}

TEST_F(DnsWrapTest, AddressLookupOfATextThatIsNoIPv4AddressAsksNobody) {
  // Any query would end in "DNS is down": there is no server.
  for (const char* text : {"::1", "fe80::1", "2001:db8::10", "not-an-address"}) {
    EXPECT_FALSE(DnsPtrLookup(text, true)) << text;
    EXPECT_FALSE(IntegratedLookup(text, true, false)) << text;
  }
  // The texts are turned away before the cache is read, so there is neither a miss nor a negative
  // entry for them.
  EXPECT_EQ(0u, vorn::GetDnsStatistics().cacheMisses);
  EXPECT_EQ("=======DNS Cache contents==========\n", dumpCache());
}

TEST_F(DnsWrapTest, ServiceRecordsComeWithTheirAddresses) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // The last two numbers are priority and weight. The second target has no host record, so its
  // service record must be returned even though no address comes with it.
  dns.srvHost("_ldap._tcp.example.test", "dc1.example.test", 389, 0, 100)
      .srvHost("_ldap._tcp.example.test", "dc2.example.test", 389, 10, 50)
      .hostRecord("dc1.example.test", "192.0.2.11");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  SrvRecordList records;
  EXPECT_EQ(1, DnsSrvLookup("_ldap._tcp.example.test", records, true));
  ASSERT_EQ(2u, records.size());
  // Indexed by target because the order of the records in the answer is not part of what is
  // tested.
  std::map<std::string, vorn::SrvRecordPtr> byTarget;
  for (const vorn::SrvRecordPtr& r : records) byTarget[r->target] = r;
  ASSERT_TRUE(byTarget.count("dc1.example.test") && byTarget.count("dc2.example.test"));
  EXPECT_EQ(100, byTarget["dc1.example.test"]->weight);
  EXPECT_EQ(10, byTarget["dc2.example.test"]->priority);
  EXPECT_EQ(389, byTarget["dc2.example.test"]->port);
  // The target's address from the additional section is cached as a host.
  HostentPtr dc1;
  ASSERT_TRUE(findHostRecord("dc1.example.test", dc1));
  ASSERT_TRUE(dc1);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.11"}), dc1->addresses);

  // With the server gone, the second lookup has to rebuild both service records from the cached
  // text.
  dns.stop();
  SrvRecordList cached;
  EXPECT_EQ(1, DnsSrvLookup("_ldap._tcp.example.test", cached, true));
  EXPECT_EQ(2u, cached.size());
}

TEST_F(DnsWrapTest, TruncatedServiceAnswerIsAskedAgainOverTcp) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // A record takes at least 12 bytes of header and 6 of priority, weight and port. Thirty of them
  // need 540 bytes before any target name is added, more than the 512 of a plain DNS answer over
  // UDP.
  for (int i = 1; i <= 30; ++i)
    dns.srvHost("_ldap._tcp.big.example.test", "dc" + std::to_string(i) + ".big.example.test", 389, 0, 100);
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  SrvRecordList records;
  EXPECT_EQ(1, DnsSrvLookup("_ldap._tcp.big.example.test", records, true));
  EXPECT_EQ(30u, records.size());
  DnsSvrInfoPtr s = serverRecord("127.0.0.2");
  ASSERT_TRUE(s);
  EXPECT_EQ(1u, s->udpTruncations);
  EXPECT_EQ(2u, s->tcpSuccess);  // the probe and the second try
}

TEST_F(DnsWrapTest, ServiceNameWithoutRecordsIsAskedTwicePerTransport) {
  FakeDns a("127.0.0.2", 0), b("127.0.0.3", 0);
  REQUIRE_FAKE_DNS(a);
  REQUIRE_FAKE_DNS(b);
  configure("dns.servers: 127.0.0.2, 127.0.0.3\n");
  SrvRecordList records;
  EXPECT_EQ(-1, DnsSrvLookup("_ldap._tcp.example.test", records, true));
  EXPECT_EQ(2, a.udpQueries());
  // The empty answer is tried twice, each time over UDP and then TCP, before the walk moves on.
  // The first server has the sweep's probe on top, 2 + 1 = 3, while the second was not probed.
  EXPECT_EQ(3, a.tcpQueries());  // probe and two tries
  EXPECT_EQ(2, b.udpQueries());
  EXPECT_EQ(2, b.tcpQueries());
  // A bad service name is a failure of the try, not of the lookup.
  EXPECT_EQ(-1, DnsSrvLookup("_ldap.test", records, false));
  EXPECT_EQ(4u, serverRecord("127.0.0.2")->udpFailures + serverRecord("127.0.0.3")->udpFailures +
                    serverRecord("127.0.0.2")->tcpFailures + serverRecord("127.0.0.3")->tcpFailures);
}

TEST_F(DnsWrapTest, ExpiredEntryIsRefreshedInTheBackground) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  // With a negative lifetime an entry counts as expired as soon as it is written, so the test does
  // not have to wait.
  configure("dns.cache.timeout: -1\n");
  { vorn::DnsServers walk(false, false); }  // DNS alive (which flushes the cache)
  WriteToCache("H", "web.example.test", "web.example.test 192.0.2.99");

  // The background reload is posted to this queue. No thread serves it here, so the reload stays
  // pending until the test runs the queue itself.
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(MAIN_RUN_QUEUE, true);
  ASSERT_NE(nullptr, queue);
  HostentPtr stale = DnsHostLookup("web.example.test", true, false);
  ASSERT_TRUE(stale);
  // The expired address is returned at once. The caller does not wait for the refresh, and a later
  // lookup benefits from it.
  EXPECT_EQ(std::vector<std::string>({"192.0.2.99"}), stale->addresses);
  // Runs the pending reload on this thread, so the new value is certain to be in place for the
  // checks below.
  queue->runQueue(0);
  EXPECT_FALSE(logLinesWith("Async cache reload for Hweb.example.test").empty());
  std::string value;
  EXPECT_TRUE(ReadFromCache("H", "web.example.test", value));
  EXPECT_EQ("web.example.test 192.0.2.1", value);
  // The queue is shared by the whole process and would otherwise outlive this test.
  vorn::RunQueue::delRunQueue(MAIN_RUN_QUEUE, nullptr);
}

// Each thread gets an object of its own, so the counters need no lock. They are read after the
// threads have been joined.
struct LookupWork {
  int wrong = 0;
  int failed = 0;
};

// Mixes positive, negative, address and service lookups on one shared cache. Exceptions are
// counted here because one that left the thread function could end the whole process.
void* lookupMany(void* arg) {
  LookupWork* work = static_cast<LookupWork*>(arg);
  for (int i = 0; i < 20; ++i) {
    try {
      // Alternates the spelling, so that lookups differing only in case also run against each
      // other.
      HostentPtr web = IntegratedLookup(i % 2 ? "web.example.test" : "WEB.example.test", false, false);
      if (!web || web->addresses != std::vector<std::string>({"192.0.2.1"})) ++work->wrong;
      if (IntegratedLookup("nope.example.test", false, false)) ++work->wrong;
      HostentPtr name = IntegratedLookup("192.0.2.1", true, false);
      if (!name || name->name != "web.example.test") ++work->wrong;
      SrvRecordList records;
      if (DnsSrvLookup("_ldap._tcp.example.test", records, true) != 1 || records.size() != 1) ++work->wrong;
      // In rounds 0, 5, 10 and 15 the cache is emptied while other threads may be reading it. This
      // mixes refilling, reading and flushing instead of serving hits after the first round.
      if (i % 5 == 0) flush();
    } catch (const std::exception&) {
      ++work->failed;
    }
  }
  return nullptr;
}

TEST_F(DnsWrapTest, LookupsRunInParallelThreads) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.line("local=/example.test/")
      .hostRecord("web.example.test", "192.0.2.1")
      .srvHost("_ldap._tcp.example.test", "web.example.test", 389);
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  const int count = 4;
  Thread threads[count];
  LookupWork work[count];
  for (int i = 0; i < count; ++i) threads[i].start("lookup", lookupMany, &work[i]);
  for (int i = 0; i < count; ++i) threads[i].join();
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(0, work[i].wrong) << i;
    EXPECT_EQ(0, work[i].failed) << i;
  }
  vorn::DnsStatistics stats = vorn::GetDnsStatistics();
  // The threads start with no sweep done, yet they share a single one: those that arrive while it
  // runs must not start another.
  EXPECT_EQ(1u, stats.totalSweeps);
  EXPECT_GT(stats.cacheHits, 0u);
}

// ---- Integrated host lookup ---------------------------------------------------------

TEST(HostsLineTest, LinesAreSplitAndOnlyIPv4LinesKept) {
  // An accepted line gives the address first and then its names. A # ends the line even inside a
  // word, and an address with no name left after that is refused. "10.0.0" is refused as well,
  // although inet_addr would accept such a short form.
  struct Case {
    const char* line;
    bool accepted;
    std::list<std::string> tokens;
  } cases[] = {
      {"10.0.0.5 Web web.example.test www # the web server", true, {"10.0.0.5", "Web", "web.example.test", "www"}},
      {"10.0.0.5\tweb\t\twww", true, {"10.0.0.5", "web", "www"}},
      {"  10.0.0.5 web", true, {"10.0.0.5", "web"}},
      {"10.0.0.5 web#comment", true, {"10.0.0.5", "web"}},
      {"", false, {}},
      {"# 10.0.0.5 web", false, {}},
      {"10.0.0.5", false, {}},
      {"10.0.0.5 #web", false, {}},
      {"::1 localhost ip6-localhost", false, {}},
      {"fe80::1%lo0 linklocal", false, {}},
      {"10.0.0 short", false, {}},
      {"999.0.0.1 big", false, {}},
  };
  for (const Case& c : cases) {
    std::list<std::string> tokens;
    EXPECT_EQ(c.accepted, ParseHostsLine(c.line, tokens)) << c.line;
    // The token list is compared for accepted lines alone; what a refused line leaves in it is not
    // specified here.
    if (c.accepted) {
      EXPECT_EQ(c.tokens, tokens) << c.line;
    }
  }
}

TEST_F(DnsWrapTest, HostsFileMatchesAnyNameTokenRegardlessOfCase) {
  // web.example.test stands on two lines with different addresses, so the table below shows that
  // the first matching line wins. The second line can still be found by its own address.
  hosts("# local names\n\n10.0.0.9\n10.0.0.5 Web web.example.test www # web\n10.0.0.6 web.example.test\n"
        "10.0.0.7 db#comment\n");
  struct Case {
    const char* text;
    bool isAddress;
    const char* name;
    const char* address;
  } cases[] = {
      {"WEB.EXAMPLE.TEST", false, "Web", "10.0.0.5"},
      {"www", false, "Web", "10.0.0.5"},
      {"10.0.0.5", true, "Web", "10.0.0.5"},
      {"10.0.0.6", true, "web.example.test", "10.0.0.6"},
      {"db", false, "db", "10.0.0.7"},
  };
  for (const Case& c : cases) {
    HostentPtr h = EtcHostsLookup(c.text, c.isAddress);
    ASSERT_TRUE(h) << c.text;
    // The name is the first one on the line in the file's spelling, whichever name or case was
    // asked for.
    EXPECT_EQ(c.name, h->name) << c.text;
    EXPECT_EQ(std::vector<std::string>({c.address}), h->addresses) << c.text;
  }
  HostentPtr web = EtcHostsLookup("web.example.test", false);
  EXPECT_EQ(std::vector<std::string>({"web.example.test", "www"}), web->aliases);
  // Words from comments do not match, and neither does an address asked for as a name. The check
  // after the loop covers the reverse, a name asked for as an address.
  for (const char* missing : {"10.0.0.9", "comment", "#", "local", "names"})
    EXPECT_FALSE(EtcHostsLookup(missing, false)) << missing;
  EXPECT_FALSE(EtcHostsLookup("WEB", true));
  EXPECT_FALSE(logLinesWith("EtcHostsLookup: found 10.0.0.5 Web web.example.test www ").empty());
}

TEST_F(DnsWrapTest, HostsLinesWithoutAnIPv4AddressAreSkipped) {
  // The name localhost stands first on an IPv6 line. That line must be skipped and the search
  // continued, instead of ending at the first line that contains the name.
  hosts("::1 localhost ip6-localhost\n127.0.0.1 localhost\n::1 six-only\n");
  HostentPtr h = EtcHostsLookup("localhost", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"127.0.0.1"}), h->addresses);
  EXPECT_FALSE(EtcHostsLookup("ip6-localhost", false));
  EXPECT_FALSE(EtcHostsLookup("six-only", false));
  EXPECT_FALSE(EtcHostsLookup("::1", true));
}

// Rewrites /etc/hosts in place (same inode) and, when mtime is given, sets
// its modification time to it.
void rewriteHostsInPlace(const std::string& text, const struct timespec* mtime) {
  // Mode "r+" neither creates nor truncates the file, which keeps the inode. The new text must
  // therefore be as long as the old one, or the end of the old text would stay behind.
  FILE* f = std::fopen("/etc/hosts", "r+");
  ASSERT_NE(nullptr, f) << std::strerror(errno);
  ASSERT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), f));
  ASSERT_EQ(0, std::fclose(f));
  // Without a given time the file keeps the one set by the write itself.
  if (mtime) {
    const struct timespec times[2] = {*mtime, *mtime};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, "/etc/hosts", times, 0)) << std::strerror(errno);
  }
}

TEST_F(DnsWrapTest, AnEditOfTheHostsFileIsSeenByTheNextLookup) {
  // Same size, same inode, new content: written at once after the lookup
  // (within the clock tick of the read), or with modification times far in
  // the past that differ only in nanoseconds.
  const struct timespec first = {1000000000, 100};
  // Equal to the first time in whole seconds and 100 nanoseconds later, so a comparison that drops
  // the nanoseconds would miss the edit.
  const struct timespec second = {1000000000, 200};
  struct Case {
    const char* what;
    const struct timespec* before;
    const struct timespec* after;
  } cases[] = {
      {"at once", nullptr, nullptr},
      {"old times", &first, &second},
  };
  for (const Case& c : cases) {
    hosts("10.0.0.5 web.example.test\n");
    // Writes the same text again to give the file its starting modification time before the first
    // lookup.
    rewriteHostsInPlace("10.0.0.5 web.example.test\n", c.before);
    // The second pass gives the resolver the chance to answer from whatever it kept of the first
    // read, which is the state the edit has to invalidate.
    for (int i = 0; i < 2; ++i) {
      HostentPtr h = EtcHostsLookup("web.example.test", false);
      ASSERT_TRUE(h) << c.what;
      EXPECT_EQ(std::vector<std::string>({"10.0.0.5"}), h->addresses) << c.what;
    }
    // One digit changes and the length does not, so the file size gives no hint of the edit.
    rewriteHostsInPlace("10.0.0.6 web.example.test\n", c.after);
    HostentPtr h = EtcHostsLookup("web.example.test", false);
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(std::vector<std::string>({"10.0.0.6"}), h->addresses) << c.what;
  }
}

TEST_F(DnsWrapTest, AReplacedOrRemovedHostsFileIsSeenByTheNextLookup) {
  hosts("10.0.0.5 web.example.test\n");
  ASSERT_TRUE(EtcHostsLookup("web.example.test", false));
  // This binds a newly written file instead of editing the old one. The third version then drops
  // the name, which must not be answered from what was read before.
  hosts("10.0.0.7 web.example.test\n");
  HostentPtr h = EtcHostsLookup("web.example.test", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"10.0.0.7"}), h->addresses);
  hosts("10.0.0.7 db.example.test\n");
  EXPECT_FALSE(EtcHostsLookup("web.example.test", false));
}

TEST_F(DnsWrapTest, HostsFileComesFirstUnlessSwitchedOff) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.hostRecord("web.example.test", "192.0.2.1");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  // The file and the DNS server give different addresses for the name, so the result tells which
  // source was used.
  hosts("10.0.0.5 web.example.test\n");
  HostentPtr h = IntegratedLookup("web.example.test", false, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"10.0.0.5"}), h->addresses);
  // The match in the file ends the lookup before the DNS cache is reached.
  EXPECT_EQ(0u, vorn::GetDnsStatistics().cacheMisses);

  configure("dns.check.etc.hosts: No\n");
  h = IntegratedLookup("web.example.test", false, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), h->addresses);
  EXPECT_FALSE(logLinesWith("dns.check.etc.hosts is false, skipping check on /etc/hosts").empty());
  // The single line comes from the first lookup. With the switch off the file is not searched at
  // all, rather than searched and ignored.
  EXPECT_EQ(1u, logLinesWith("EtcHostsLookup: looking up").size());
}

TEST_F(DnsWrapTest, ShortNamesAreTriedUnderTheConfiguredSearchDomains) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.line("local=/test/").hostRecord("host.b.test", "192.0.2.2").hostRecord("host.c.test", "192.0.2.3");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}, "z.test"));
  // The domains are separated by a comma once and by a blank once, and both work. The z.test from
  // resolv.conf must not be used while this setting is present.
  configure("dns.search: a.test, b.test c.test\n");
  HostentPtr h = IntegratedLookup("host", false, false);
  ASSERT_TRUE(h);
  EXPECT_EQ("host.b.test", h->name);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.2"}), h->addresses);
  std::string value;
  // The hit is also stored under the short name, so a repeated lookup does not have to go through
  // the domains again.
  ASSERT_TRUE(ReadFromCache("H", "host", value));
  EXPECT_EQ("host.b.test 192.0.2.2", value);
  // The candidates leave a trace of the search: host.a.test was asked and cached as unknown,
  // host.b.test matched, and host.c.test was not reached.
  ASSERT_TRUE(ReadFromCache("H", "host.a.test", value));
  EXPECT_EQ("", value);
  EXPECT_FALSE(ReadFromCache("H", "host.c.test", value));
  EXPECT_FALSE(ReadFromCache("H", "host.z.test", value));

  // A name with a dot, a trailing one too, is not extended.
  EXPECT_FALSE(IntegratedLookup("other.", false, false));
  EXPECT_FALSE(ReadFromCache("H", "other..a.test", value));
}

TEST_F(DnsWrapTest, WithoutConfiguredDomainsTheResolvConfLinesServe) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.line("local=/test/").hostRecord("host.c.test", "192.0.2.3");
  REQUIRE_DNSMASQ(dns);
  resolvConf("nameserver 127.0.0.2\ndomain a.test\nsearch b.test c.test\n");
  HostentPtr h = SearchListLookup("host", true, false);
  ASSERT_TRUE(h);
  EXPECT_EQ("host.c.test", h->name);
  std::vector<std::string> writes = logLinesWith("DNS write cache Hhost");
  // The writes show the order of the search: the domain line first, then the search domains from
  // left to right. The fourth write stores the final result under the short name.
  ASSERT_EQ(4u, writes.size()) << log_testing::joined(writes);
  EXPECT_NE(std::string::npos, writes[0].find("Hhost.a.test: "));
  EXPECT_NE(std::string::npos, writes[1].find("Hhost.b.test: "));
  EXPECT_NE(std::string::npos, writes[2].find("Hhost.c.test: host.c.test 192.0.2.3"));
  EXPECT_NE(std::string::npos, writes[3].find("Hhost: host.c.test 192.0.2.3"));
  // Without skipping, the bare name is asked first.
  EXPECT_FALSE(SearchListLookup("", false, false));
  // The bare name is found directly here, so no domain has to be appended.
  h = SearchListLookup("host.c.test", false, false);
  ASSERT_TRUE(h);
  EXPECT_EQ("host.c.test", h->name);
}

// The candidate's two addresses fail the route check (nothing listens on
// them), so the short name resolves to nothing, the second time as well: no
// entry without addresses is cached under it, and none can come back as
// 255.255.255.255.
TEST_F(DnsWrapTest, SearchListCandidateWithoutReachableAddressesIsNoHit) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  dns.line("local=/test/").hostRecord("host.example.test", "127.0.0.61").hostRecord("host.example.test", "127.0.0.62");
  REQUIRE_DNSMASQ(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  configure("dns.search: example.test\n");
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    struct hostent entry;
    char buf[512];
    // A marker that is not null, so the check below proves that the call itself set the pointer to
    // null.
    struct hostent* result = reinterpret_cast<struct hostent*>(0x1);
    int hostError = 0;
    EXPECT_EQ(-1, vorn::resolver::gethostbyname_r("host", &entry, buf, sizeof buf, &result, &hostError));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(HOST_NOT_FOUND, hostError);
  }
  std::string value = "x";
  ASSERT_TRUE(ReadFromCache("H", "host", value));
  // What is cached is an empty text, which stands for "no such name". A name without addresses
  // would be a different entry and would look like a hit when read back.
  EXPECT_EQ("", value);
  ASSERT_TRUE(ReadFromCache("H", "host.example.test", value));
  EXPECT_EQ("", value);
  EXPECT_FALSE(IntegratedLookup("host", false, false));

  // Asked afresh, the candidate's answer is cut to no address again: no hit.
  flush();
  EXPECT_FALSE(SearchListLookup("host", true, false));
}

TEST_F(DnsWrapTest, TheHostKnowsItsOwnNames) {
  ASSERT_TRUE(m_netns->addSilentPeer());
  // A second address on the interface, so that the lookup by name has more than one address to
  // collect.
  ASSERT_TRUE(m_netns->run("ip addr add 10.77.0.3/24 dev v0"));
  const std::string shortName = vorn::toLower(shortLocalHostName());
  ASSERT_FALSE(shortName.empty());
  FakeDns dns("127.0.0.2", 3);  // knows no name at all
  REQUIRE_FAKE_DNS(dns);
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));

  for (const char* text : {"LOCALHOST", "127.0.0.1"}) {
    // The second argument says whether the text is an address, so one loop covers both directions
    // for localhost.
    HostentPtr h = IntegratedLookup(text, std::string(text) == "127.0.0.1", false);
    ASSERT_TRUE(h) << text;
    EXPECT_EQ("localhost", h->name);
    EXPECT_EQ(std::vector<std::string>({"127.0.0.1"}), h->addresses);
  }
  HostentPtr self = LocalIFLookup(vorn::toUpper(shortName), false);
  ASSERT_TRUE(self);
  EXPECT_EQ(shortName, self->name);
  // By name the host gets its interface addresses without the loopback one. By address, further
  // down, the result holds just the address that was asked for.
  EXPECT_EQ(std::vector<std::string>({"10.77.0.1", "10.77.0.3"}), self->addresses);
  // Only the short name counts as the host's own here; with a domain appended it is not
  // recognised.
  EXPECT_FALSE(LocalIFLookup(shortName + ".example.test", false));
  HostentPtr byAddress = LocalIFLookup("10.77.0.3", true);
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(shortName, byAddress->name);
  EXPECT_EQ(std::vector<std::string>({"10.77.0.3"}), byAddress->addresses);
  // An address in the same subnet that is not on the interface. The match is made on the exact
  // address, not on the network.
  EXPECT_FALSE(LocalIFLookup("10.77.0.2", true));
}

TEST_F(DnsWrapTest, WhenDnsIsDownTheHostStillFindsItself) {
  ASSERT_TRUE(m_netns->addSilentPeer());
  resolvConf(dns_testing::resolvConf({"127.0.0.2"}));
  // No server listens, so the DNS step fails. That failure must not end the lookup before the
  // local interfaces have been tried, and the status checked below confirms that DNS was found to
  // be down.
  HostentPtr self = IntegratedLookup("10.77.0.1", true, false);
  ASSERT_TRUE(self);
  EXPECT_EQ(vorn::toLower(shortLocalHostName()), self->name);
  EXPECT_FALSE(IsDnsUp());
  try {
    // This name belongs neither to the hosts file nor to the host itself, so nothing can replace
    // the DNS answer and the caller gets the exception.
    IntegratedLookup("nobody.example.test", false, true);
    FAIL() << "no exception";
  } catch (const vorn::DNSUnavailableException& e) {
    EXPECT_STREQ("DNS is down", e.what());
  }
}

}  // namespace
