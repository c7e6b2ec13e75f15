// SRV lookups for the DC locator: the class and domain of an SRV name, the
// configured overrides, the resolver's answer (from the DNS cache or a real
// server) and the block list.
#include "juvo/base/include/findsrv.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/dnswrap.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

using dns_testing::logLinesWith;

namespace {

// Turns a result into "host:port" strings in list order, so one comparison covers the number of
// records, their order and their ports. Priority and weight do not show in the text and need
// checks of their own.
std::vector<std::string> texts(const std::list<HostPort>& list) {
  std::vector<std::string> out;
  for (const HostPort& hp : list) out.push_back(hp.toString());
  return out;
}

TEST(HostPortTest, TextShowsThePortUnlessThereIsNone) {
  HostPort none;
  EXPECT_EQ("", none.host);
  EXPECT_EQ("", none.address);
  EXPECT_EQ(HostPort::NO_PORT, none.port);
  EXPECT_EQ(0, none.priority);
  EXPECT_EQ(0, none.weight);
  EXPECT_EQ("dc1.example.com", HostPort("dc1.example.com", "", HostPort::NO_PORT, 0, 0).toString());
  EXPECT_EQ("dc1.example.com:389", HostPort("dc1.example.com", "", 389, 0, 0).toString());
}

// A private configuration, settings, log directory, /etc/hosts and
// /etc/resolv.conf (naming no DNS server unless a test binds its own), in a
// private network namespace.
class FindSrvTest : public dns_testing::ResolverFixture {
 protected:
  void SetUp() override {
    // The second host is written DC2 in the hosts file, while the tests expect dc2.example.com, so
    // a result naming it also shows that names come back in lower case.
    enterPrivateResolver("", "10.0.0.1 dc1.example.com dc1\n10.0.0.2 DC2.example.com dc2\n");
    // A skip or fatal failure inside the helper ends only the helper, so it has to be tested here
    // before the setup goes on.
    if (IsSkipped() || HasFatalFailure()) return;
    configure("");
  }
  void configure(const std::string& extra) {
    // Each call replaces the configuration, so overrides and block lists of an earlier call do not
    // carry over. The TRACE levels are needed because the tests read the parsed type, domain and
    // port from the log.
    log_testing::loadConfig(log_testing::fileConfig("log.dns.findsrv: TRACE\nlog.dns.resolver: TRACE\n" + extra));
  }
};

// ---- Overrides ----------------------------------------------------------------------

TEST_F(FindSrvTest, TheNameGivesClassPortAndOverrideKey) {
  // The two classes name different hosts, so the host in a result tells which override key was
  // used.
  configure(
      "dns.dc.example.com: dc1\n"
      "dns.gc.example.com: dc2\n");
  // A null record means that no override applies. The site part is dropped and the domain
  // lower-cased, but the service name is matched by case: _LDAP still counts as a DC lookup, yet
  // gets port 0 and a record without a port. In the last row dc._msdcs stays part of the domain,
  // and no override is configured for that domain.
  struct Case {
    const char* name;
    const char* parsed;
    const char* record;
  } cases[] = {
      {"_ldap._tcp.Site1._sites.Example.COM", "Parsed to type: DC, domain: example.com, port: 389", "dc1.example.com:389"},
      {"_ldap._tcp.example.com", "Parsed to type: DC, domain: example.com, port: 389", "dc1.example.com:389"},
      {"_gc._tcp.example.com", "Parsed to type: GC, domain: example.com, port: 3268", "dc2.example.com:3268"},
      {"_kerberos._tcp.example.com", "Parsed to type: DC, domain: example.com, port: 88", "dc1.example.com:88"},
      {"_kpasswd._tcp.example.com", "Parsed to type: DC, domain: example.com, port: 464", "dc1.example.com:464"},
      {"_LDAP._tcp.example.com", "Parsed to type: DC, domain: example.com, port: 0", "dc1.example.com"},
      {"_ldap._tcp.dc._msdcs.example.com", "Parsed to type: DC, domain: dc._msdcs.example.com, port: 389", nullptr},
  };
  for (const Case& c : cases) {
    std::list<HostPort> out;
    EXPECT_EQ(c.record ? 0 : -1, PropLookup(c.name, out)) << c.name;
    EXPECT_FALSE(logLinesWith(c.parsed).empty()) << c.name;
    if (c.record) {
      EXPECT_EQ(std::vector<std::string>({c.record}), texts(out)) << c.name;
      // An override supplies a host name and a port at most. Priority and weight stay 0, and the
      // address stays empty although the hosts file has one for the name.
      EXPECT_EQ(0, out.front().priority);
      EXPECT_EQ(0, out.front().weight);
      EXPECT_EQ("", out.front().address);
    } else {
      EXPECT_TRUE(out.empty()) << c.name;
    }
  }
  // The request is logged as the caller spelled it, before the domain is lower-cased.
  EXPECT_FALSE(logLinesWith("SRV request for _ldap._tcp.Site1._sites.Example.COM").empty());
}

TEST_F(FindSrvTest, OverrideListsOnlyTheHostsThatResolve) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // The server answers for example.com from its own data alone, so dcX is a name that does not
  // exist. With no server at all the lookup would throw instead.
  dns.line("local=/example.com/");
  REQUIRE_DNSMASQ(dns);
  std::string err;
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"}, "example.com"), &err)) << err;
  configure("dns.dc.example.com: dcX, dc2\n");
  std::list<HostPort> out;
  EXPECT_EQ(0, FindSrv("_ldap._tcp.example.com", out));
  // dcX is dropped without failing the call, and the short name dc2 comes back as the full name
  // from the hosts file. Port 389 follows from the _ldap service.
  EXPECT_EQ(std::vector<std::string>({"dc2.example.com:389"}), texts(out));
  EXPECT_FALSE(logLinesWith("Return lookup dc2:389  from prop file").empty());
  // Resolving dc2 went through the hosts file and was cached under dc2.
  std::string value;
  // The failed lookup of dcX leaves an entry with an empty value. ReadFromCache returning true
  // with an empty string therefore means "known not to exist", while false means nothing is
  // cached.
  EXPECT_TRUE(ReadFromCache("H", "dcX", value));
  EXPECT_EQ("", value);
}

TEST_F(FindSrvTest, OverrideThatResolvesNothingStillAnswersAndIsNotBlocked) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // The server does hold an SRV record for the service, so an override that fell through to DNS
  // would show up as a filled list.
  dns.line("local=/invalid/").srvHost("_gc._tcp.example.com", "gc.example.com", 3268);
  REQUIRE_DNSMASQ(dns);
  std::string err;
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"}), &err)) << err;
  configure("dns.gc.example.com: nowhere.invalid.\ndns.dc.example.com: dc1\ndns.block: dc1*, gc*\n");
  std::list<HostPort> out;
  // Result 0 says that an override was found, even though none of its hosts resolved.
  EXPECT_EQ(0, FindSrv("_gc._tcp.example.com", out));
  EXPECT_TRUE(out.empty());
  // DNS was not asked for the service.
  std::string value;
  EXPECT_FALSE(ReadFromCache("S", "_gc._tcp.example.com", value));
  EXPECT_TRUE(logLinesWith("FindSrvFromDns").empty());

  // The list is still empty from the first call. The host matches the blocked pattern dc1* and is
  // returned all the same, because the block list is not applied to overrides.
  EXPECT_EQ(0, FindSrv("_kerberos._tcp.example.com", out));
  EXPECT_EQ(std::vector<std::string>({"dc1.example.com:88"}), texts(out));
}

TEST_F(FindSrvTest, FailuresOfTheResolverReachTheCaller) {
  configure("dns.dc.example.com: nowhere.invalid.\n");
  std::list<HostPort> out;
  // No DNS server is configured: DNS is down.
  EXPECT_THROW(FindSrv("_ldap._tcp.example.com", out), vorn::DNSUnavailableException);
  configure("");
  // With the override gone it is the SRV query that fails, where before it was the lookup of the
  // configured host. Both throw rather than return -1, so a caller can tell DNS being down from a
  // service without records.
  EXPECT_THROW(FindSrv("_ldap._tcp.example.com", out), vorn::DNSUnavailableException);
}

// ---- Answers from DNS and the block list --------------------------------------------

TEST_F(FindSrvTest, DnsRecordsKeepTheResolverOrderInLowerCase) {
  // A cached record reads host:port:weight:priority, with blanks between records.
  // "dc10.example.com:3268:50:10" thus has weight 50 and priority 10.
  WriteToCache("S", "_ldap._tcp.example.com",
               "DC1.Example.com:389:100:0 dc10.example.com:3268:50:10 dc2.example.com:389:0:5");
  std::list<HostPort> out;
  // The last argument turns up in the log line as "FindSrvFromDns(7)".
  EXPECT_EQ(1, FindSrvFromDns("_ldap._tcp.example.com", out, 7));
  ASSERT_EQ(3u, out.size());
  // The priorities are 0, 10 and 5 in this order, so a list sorted by priority would fail here.
  EXPECT_EQ(std::vector<std::string>({"dc1.example.com:389", "dc10.example.com:3268", "dc2.example.com:389"}),
            texts(out));
  EXPECT_EQ(100, out.front().weight);
  EXPECT_EQ(0, out.front().priority);
  EXPECT_EQ(50, std::next(out.begin())->weight);
  EXPECT_EQ(10, std::next(out.begin())->priority);
  EXPECT_FALSE(logLinesWith("FindSrvFromDns(7): _ldap._tcp.example.com").empty());
}

TEST_F(FindSrvTest, BlockListRemovesMatchingHostsFromDnsAnswers) {
  const char* answer = "dc1.example.com:389:0:0 dc10.example.com:389:0:0 dc2.example.com:389:0:0 "
                       "dc2.example.com:3268:0:0";
  struct Case {
    const char* block;
    int result;
    std::vector<std::string> hosts;
  } cases[] = {
      {"", 1, {"dc1.example.com:389", "dc10.example.com:389", "dc2.example.com:389", "dc2.example.com:3268"}},
      {"dc1*", 1, {"dc2.example.com:389", "dc2.example.com:3268"}},
      {"DC2.EXAMPLE.COM", 1, {"dc1.example.com:389", "dc10.example.com:389"}},
      {"dc?.example.com, dc10.*", -1, {}},
      {"[a-c]*", 1, {"dc1.example.com:389", "dc10.example.com:389", "dc2.example.com:389", "dc2.example.com:3268"}},
  };
  // Patterns are compared with the host name without regard to case or port: "dc1*" also takes out
  // dc10, and the full name of dc2 removes both of its ports. When nothing is left the result is
  // -1, as if there were no records.
  for (const Case& c : cases) {
    configure(std::string("dns.block: ") + c.block + "\n");
    WriteToCache("S", "_ldap._tcp.example.com", answer);
    std::list<HostPort> out;
    EXPECT_EQ(c.result, FindSrv("_ldap._tcp.example.com", out)) << c.block;
    EXPECT_EQ(c.hosts, texts(out)) << c.block;
  }
}

TEST_F(FindSrvTest, NegativeCacheEntryAnswersWithoutAQuery) {
  // An empty record list is stored as a negative entry. No DNS server is configured here, so a
  // real query would throw; getting -1 shows that the cache answered.
  storeSrvRecord("_ldap._tcp.example.com", vorn::SrvRecordList());
  std::list<HostPort> out;
  EXPECT_EQ(-1, FindSrv("_ldap._tcp.example.com", out));
  EXPECT_EQ(-1, FindSrvFromDns("_ldap._tcp.example.com", out, 0));
  EXPECT_TRUE(out.empty());
}

TEST_F(FindSrvTest, RealServerAnswersAreFilteredAndCached) {
  dns_testing::Dnsmasq dns("127.0.0.2");
  // The last two arguments are priority and weight, the reverse of their order in the cache text;
  // the 100 comes back as the weight below.
  dns.srvHost("_ldap._tcp.example.com", "dc1.example.com", 389, 0, 100)
      .srvHost("_ldap._tcp.example.com", "dc2.example.com", 389, 10, 50)
      .srvHost("_kerberos._tcp.Site1._sites.example.com", "dc3.example.com", 88, 0, 0)
      .hostRecord("dc1.example.com", "192.0.2.1");
  REQUIRE_DNSMASQ(dns);
  std::string err;
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"}), &err)) << err;
  configure("dns.block: dc2.example.com\n");
  std::list<HostPort> out;
  EXPECT_EQ(1, FindSrv("_ldap._tcp.example.com", out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("dc1.example.com:389", out.front().toString());
  EXPECT_EQ(100, out.front().weight);

  out.clear();
  EXPECT_EQ(1, FindSrv("_kerberos._tcp.Site1._sites.example.com", out));
  EXPECT_EQ(std::vector<std::string>({"dc3.example.com:88"}), texts(out));

  // Later calls are answered from the cache.
  dns.stop();
  out.clear();
  // The cache holds the answer as the server gave it, and the block list is applied by FindSrv on
  // top. Asking FindSrvFromDns directly therefore brings back the blocked dc2 as well, two records
  // instead of one.
  EXPECT_EQ(1, FindSrvFromDns("_ldap._tcp.example.com", out, 0));
  EXPECT_EQ(2u, out.size());
}

}  // namespace
