// The DNS cache: the text forms of host entries and SRV answers, keys, expiry
// with and without the background queue, negative caching, the route check
// and its batches, and the alive flag.
#include "juvo/util/include/dnscache.h"

#include <ctime>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "juvo/util/include/dnswrap.h"
#include "support/log_testing.h"
#include "juvo/lumo/names.h"
#include "support/net_testing.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "support/testenv.h"

using dns_testing::logLinesWith;
using vorn::Hostent;
using vorn::HostentPtr;
using vorn::SrvRecord;
using vorn::SrvRecordList;
using vorn::SrvRecordPtr;

namespace {

// Each call makes a fresh object, which matters because the route check shortens the address list
// of the very entry it is given. A test that passes one entry to two calls would hand the second
// one the shortened list.
HostentPtr host(const std::string& name, const std::vector<std::string>& addresses,
                const std::vector<std::string>& aliases = {}) {
  HostentPtr h = boost::make_shared<Hostent>();
  h->name = name;
  h->addresses = addresses;
  h->aliases = aliases;
  return h;
}

// The arguments run port, weight, priority, the order of the cache's text form, so
// srv("dc1.example.com", 389, 100, 0) is stored as "dc1.example.com:389:100:0". On the wire the
// order is priority, weight, port. The record's own name stays unset, since the text form does not
// hold it.
SrvRecordPtr srv(const std::string& target, uint16_t port, uint16_t weight, uint16_t priority,
                 const std::vector<std::string>& addresses = {}) {
  SrvRecordPtr r = boost::make_shared<SrvRecord>();
  r->target = target;
  r->port = port;
  r->weight = weight;
  r->priority = priority;
  r->addresses = addresses;
  return r;
}

// A private configuration (logging to the test log, dns.resolver at TRACE)
// and private setting and log directories for every test.
class DnsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mounts come before configure(), so that the settings and the log it sets up land in the
    // private directories and not in those of the machine.
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/log", "/var/morvex"})
      ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << err;
    configure("");
  }
  // Replaces the whole configuration, so a test may call it again to change a setting midway. Each
  // extra line must bring its own line end, and the TRACE line is kept because the tests look for
  // cache messages in the log.
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log.dns.resolver: TRACE\n" + extra));
  }
};

// ---- Text forms --------------------------------------------------------------

TEST(HostentTextTest, SerializesNameAddressesAndAliases) {
  // A blank separates name, addresses and aliases, and a colon separates the values inside a
  // piece. Without aliases the third piece and its blank are left out.
  EXPECT_EQ("dc1.example.com 10.0.0.5:10.0.0.6 dc1",
            SerializeHostent(host("dc1.example.com", {"10.0.0.5", "10.0.0.6"}, {"dc1"})));
  EXPECT_EQ("dc1.example.com 10.0.0.5", SerializeHostent(host("dc1.example.com", {"10.0.0.5"})));
  EXPECT_EQ("dc1.example.com 10.0.0.5 a:b", SerializeHostent(host("dc1.example.com", {"10.0.0.5"}, {"a", "b"})));
  // A null entry becomes the empty text, which is also how a negative entry is stored in the
  // cache.
  EXPECT_EQ("", SerializeHostent(HostentPtr()));
}

TEST(HostentTextTest, DeserializesThePiecesKeepingEmptyOnes) {
  EXPECT_FALSE(DeserializeHostent(""));

  struct Case {
    const char* text;
    const char* name;
    std::vector<std::string> addresses;
    std::vector<std::string> aliases;
  } cases[] = {
      {"dc1.example.com 10.0.0.5:10.0.0.6 dc1", "dc1.example.com", {"10.0.0.5", "10.0.0.6"}, {"dc1"}},
      {"h 10.0.0.5", "h", {"10.0.0.5"}, {}},
      {"h ", "h", {""}, {}},
      {"h", "h", {}, {}},
      {"h 1.1.1.1::2.2.2.2 a::b", "h", {"1.1.1.1", "", "2.2.2.2"}, {"a", "", "b"}},
      // Aliases only when there are exactly three pieces.
      {"h 10.0.0.5 a b", "h", {"10.0.0.5"}, {}},
  };
  for (const Case& c : cases) {
    HostentPtr h = DeserializeHostent(c.text);
    // A null result has to end the test here, as the checks below dereference it.
    ASSERT_TRUE(h) << c.text;
    EXPECT_EQ(c.name, h->name) << c.text;
    EXPECT_EQ(c.addresses, h->addresses) << c.text;
    EXPECT_EQ(c.aliases, h->aliases) << c.text;
  }
}

// ---- Store and read ------------------------------------------------------------

TEST_F(DnsCacheTest, KeysAreKindAndLowerCaseName) {
  // The key is the kind followed by the name in lower case, here "Hhost.example.com". The value is
  // kept as written, and the read below finds it by the lower-case spelling.
  WriteToCache("H", "Host.Example.COM", "host.example.com 10.0.0.5");
  std::string value;
  EXPECT_TRUE(ReadFromCache("H", "host.example.com", value));
  EXPECT_EQ("host.example.com 10.0.0.5", value);
  // The kind belongs to the key, so the same name under "R" is a different entry and misses.
  EXPECT_FALSE(ReadFromCache("R", "host.example.com", value));
  EXPECT_EQ("=======DNS Cache contents==========\n Hhost.example.com=>host.example.com 10.0.0.5\n", dumpCache());
  EXPECT_EQ(dumpCache(), DnsCacheContents());
  EXPECT_FALSE(logLinesWith("DNS write cache Hhost.example.com: host.example.com 10.0.0.5").empty());
  EXPECT_FALSE(logLinesWith("DNS cache miss Rhost.example.com").empty());
}

TEST_F(DnsCacheTest, DumpListsEntriesInKeyOrder) {
  // The route check is on here, but an entry with a single address passes it without a connection,
  // so this store needs no network.
  storeHostRecord("dc1.example.com", host("dc1.example.com", {"10.0.0.5"}), true);
  storeReverseRecord("10.0.0.5", host("dc1.example.com", {"10.0.0.5"}));
  // An empty list is stored as empty text, which is why nothing follows the arrow in its dump
  // line.
  storeSrvRecord("_ldap._tcp.example.com", SrvRecordList());
  EXPECT_EQ(
      "=======DNS Cache contents==========\n"
      " Hdc1.example.com=>dc1.example.com 10.0.0.5\n"
      " R10.0.0.5=>dc1.example.com 10.0.0.5\n"
      " S_ldap._tcp.example.com=>\n",
      dumpCache());
  flush();
  EXPECT_EQ("=======DNS Cache contents==========\n", dumpCache());
  EXPECT_FALSE(logLinesWith("DNS cache flushed").empty());
}

TEST_F(DnsCacheTest, HostRecordsRoundTripAndNegativeEntriesHit) {
  HostentPtr out;
  EXPECT_FALSE(findHostRecord("dc1.example.com", out));
  // Stored and looked up in two different spellings, neither of them in lower case, so both paths
  // must fold the name to meet at the same key.
  storeHostRecord("DC1.example.com", host("dc1.example.com", {"10.0.0.5"}, {"dc1"}), false);
  ASSERT_TRUE(findHostRecord("dc1.EXAMPLE.com", out));
  ASSERT_TRUE(out);
  EXPECT_EQ("dc1.example.com", out->name);
  EXPECT_EQ(std::vector<std::string>({"10.0.0.5"}), out->addresses);
  EXPECT_EQ(std::vector<std::string>({"dc1"}), out->aliases);

  storeHostRecord("gone.example.com", HostentPtr(), true);
  // The output starts out non-null to show that the lookup itself clears it. A true result with a
  // null entry means the name is known not to exist, whereas a false result means nothing is
  // cached.
  out = host("x", {"1.1.1.1"});
  EXPECT_TRUE(findHostRecord("gone.example.com", out));
  EXPECT_FALSE(out);
  EXPECT_FALSE(logLinesWith("In storeHostRecord, before CheckRoutes, value is NULL").empty());

  // An entry without addresses names no host, with or without the route
  // check: stored as its name and a blank it would read back with one empty
  // address.
  for (bool routeCheck : {false, true}) {
    storeHostRecord("bare.example.com", host("bare.example.com", {}), routeCheck);
    // Preset so that an empty value read from the cache can be told from an output that was left
    // untouched.
    std::string value = "x";
    ASSERT_TRUE(ReadFromCache("H", "bare.example.com", value)) << routeCheck;
    EXPECT_EQ("", value) << routeCheck;
    out = host("x", {"1.1.1.1"});
    EXPECT_TRUE(findHostRecord("bare.example.com", out)) << routeCheck;
    EXPECT_FALSE(out) << routeCheck;
  }

  // An entry stored as a PTR record is found by both the PTR and the reverse lookup, under the
  // address text as its name.
  storePtrRecord("10.0.0.5", host("dc1.example.com", {"10.0.0.5"}));
  ASSERT_TRUE(findPtrRecord("10.0.0.5", out));
  EXPECT_EQ("dc1.example.com", out->name);
  EXPECT_TRUE(findReverseRecord("10.0.0.5", out));
}

TEST_F(DnsCacheTest, NegativeCachingFollowsTheSetting) {
  // "No", "FALSE" and "0" switch negative caching off whatever their case. A text that is no known
  // answer, such as "maybe", and an empty value leave it on.
  struct Case {
    const char* setting;
    bool stored;
  } cases[] = {{"No", false}, {"FALSE", false}, {"0", false}, {"maybe", true}, {"yes", true}, {"", true}};
  for (const Case& c : cases) {
    configure(std::string("dns.cache.negative: ") + c.setting + "\n");
    // Without the flush an entry stored under the previous setting could answer the reads of this
    // one.
    flush();
    // The second write tries to replace a good entry with a negative one. With "No" it is refused,
    // so the old address is still read and the new name misses. With "yes" both names are hits
    // with an empty value.
    WriteToCache("H", "old.example.com", "old.example.com 10.0.0.1");
    WriteToCache("H", "old.example.com", "");
    WriteToCache("H", "new.example.com", "");
    std::string value;
    EXPECT_TRUE(ReadFromCache("H", "old.example.com", value)) << c.setting;
    EXPECT_EQ(c.stored ? "" : "old.example.com 10.0.0.1", value) << c.setting;
    EXPECT_EQ(c.stored, ReadFromCache("H", "new.example.com", value)) << c.setting;
  }
  EXPECT_FALSE(logLinesWith("DNS refused to write cache for new.example.com:\"\" . Cause: Negative DNS caching "
                            "disabled in morvex.conf.")
                   .empty());
}

TEST_F(DnsCacheTest, TimeoutComesFromEitherKeyWithUnits) {
  // The default is 300 seconds. A number without a unit is taken as seconds, "5m" is 300 and "2h"
  // is 7200. When both keys are set the shorter one wins (7, not 60), but if its value is empty
  // the longer one is used.
  struct Case {
    const char* config;
    int64_t seconds;
  } cases[] = {
      {"", 300},
      {"dns.cache.timeout: 5m\n", 300},
      {"dns.cache.timeout: -1\n", -1},
      {"dns.cache.timeout: 42\n", 42},
      {"kelvard.dns.cache.timeout: 60\n", 60},
      {"dns.cache.timeout: 7\nkelvard.dns.cache.timeout: 60\n", 7},
      {"dns.cache.timeout:\nkelvard.dns.cache.timeout: 2h\n", 7200},
  };
  for (const Case& c : cases) {
    configure(c.config);
    EXPECT_EQ(c.seconds, getCacheTimeout()) << c.config;
  }
}

TEST_F(DnsCacheTest, EntryIsFreshUpToTheTimeoutAndDroppedAfterWithoutQueue) {
  configure("dns.cache.timeout: 0\n");
  // Stored and read within one second: age 0 is not above the time-out.
  std::string value;
  time_t stored;
  // Repeats until the store, the read and the closing clock check fall within the same second,
  // because a tick in between would make the age 1 and expire the entry.
  do {
    stored = ::time(nullptr);
    WriteToCache("H", "h.example.com", "h.example.com 10.0.0.5");
    ASSERT_TRUE(ReadFromCache("H", "h.example.com", value));
  } while (::time(nullptr) != stored);
  // One second later it is expired; without "bg-MAIN" it is erased.
  while (::time(nullptr) == stored) ::usleep(20000);
  EXPECT_FALSE(ReadFromCache("H", "h.example.com", value));
  EXPECT_FALSE(logLinesWith("DNS cache hit expired").empty());
  EXPECT_EQ("=======DNS Cache contents==========\n", dumpCache());
}

TEST_F(DnsCacheTest, ExpiredEntryIsServedWhileOneRefreshIsQueued) {
  // With a time-out of -1 even an age of 0 is above the limit, so the entry counts as expired at
  // once and the test need not wait.
  configure("dns.cache.timeout: -1\n");
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(MAIN_RUN_QUEUE, true);
  ASSERT_NE(nullptr, queue);
  WriteToCache("H", "Stale.example.com", "stale.example.com 10.0.0.5");
  std::string value;
  // Every read finds the entry expired, serves it and asks for a refresh. The requests carry the
  // same key, so the queue keeps one task.
  for (int i = 0; i < 3; ++i) {
    value.clear();
    EXPECT_TRUE(ReadFromCache("H", "stale.example.com", value));
    EXPECT_EQ("stale.example.com 10.0.0.5", value);
  }
  // The three reads left one task; DNS is not alive yet, so it only says so.
  queue->runQueue(0);
  EXPECT_TRUE(queue->isEmpty());
  EXPECT_EQ(1u, logLinesWith("Skipping Async cache reload because DNS is down").size());
  // The refresh that was skipped leaves the old entry in place, so it can still be served.
  EXPECT_TRUE(ReadFromCache("H", "stale.example.com", value));
  // The queue outlives the test unless it is removed, and while it exists expired entries are
  // served rather than erased, which is what other tests check.
  vorn::RunQueue::delRunQueue(MAIN_RUN_QUEUE, nullptr);
}

TEST(DnsCacheQueryTest, IsKeyedByTheCacheKey) {
  time_t before = ::time(nullptr);
  // The task's key is a fixed prefix plus the cache key, so two refreshes of the same entry
  // collide in the queue and those of different entries do not.
  DnsCacheQuery task("Hdc1.example.com");
  EXPECT_TRUE(task.isDeDupable());
  EXPECT_EQ("dnsCacheQuery:Hdc1.example.com", task.getKey());
  EXPECT_EQ("Hdc1.example.com", task.cacheKey());
  // The task is due at the moment it was made, so a queue run right afterwards picks it up.
  EXPECT_GE(task.getTime(), before);
  EXPECT_LE(task.getTime(), ::time(nullptr));
}

// ---- SRV answers ---------------------------------------------------------------

TEST_F(DnsCacheTest, SrvAnswersRoundTripInOrder) {
  SrvRecordList records = {srv("dc1.example.com", 389, 100, 0), srv("dc2.example.com", 389, 50, 10)};
  storeSrvRecord("_ldap._tcp.Example.com", records);
  std::string value;
  ASSERT_TRUE(ReadFromCache("S", "_ldap._tcp.example.com", value));
  EXPECT_EQ("dc1.example.com:389:100:0 dc2.example.com:389:50:10", value);

  SrvRecordList out;
  ASSERT_TRUE(findSrvRecord("_ldap._tcp.EXAMPLE.com", out));
  ASSERT_EQ(2u, out.size());
  // The stored text has no owner name, so each record gets the name as the caller spelled it, not
  // the lower-case form of the key.
  EXPECT_EQ("_ldap._tcp.EXAMPLE.com", out.front()->name);
  EXPECT_EQ("dc1.example.com", out.front()->target);
  EXPECT_EQ(389, out.front()->port);
  EXPECT_EQ(100, out.front()->weight);
  EXPECT_EQ(0, out.front()->priority);
  EXPECT_EQ("dc2.example.com", out.back()->target);
  EXPECT_EQ(50, out.back()->weight);
  EXPECT_EQ(10, out.back()->priority);
}

TEST_F(DnsCacheTest, MalformedSrvPiecesAreSkipped) {
  WriteToCache("S", "_ldap._tcp.example.com", "dc1.example.com:389:100:0 bad dc2.example.com:389:50:10");
  SrvRecordList out;
  ASSERT_TRUE(findSrvRecord("_ldap._tcp.example.com", out));
  EXPECT_EQ(2u, out.size());
  EXPECT_EQ(1u, logLinesWith("DNS host: bad is invalid, ignoring!").size());

  // Nothing valid: read as a miss. A negative entry: a hit with no records.
  WriteToCache("S", "_kerberos._tcp.example.com", "a:1 b:2:3:4:5");
  out.clear();
  EXPECT_FALSE(findSrvRecord("_kerberos._tcp.example.com", out));
  storeSrvRecord("_gc._tcp.example.com", SrvRecordList());
  EXPECT_TRUE(findSrvRecord("_gc._tcp.example.com", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(findSrvRecord("_gc._tcp.other.com", out));
}

TEST_F(DnsCacheTest, SrvTargetsWithAddressesBecomeHostEntries) {
  // Only dc1 brings an address, so storing the answer also creates a host entry for dc1. For dc2
  // none is made, and its lookup below misses instead of hitting a negative entry.
  SrvRecordList records = {srv("dc1.example.com", 389, 0, 0, {"10.0.0.5"}), srv("dc2.example.com", 389, 0, 0)};
  storeSrvRecord("_ldap._tcp.example.com", records);
  HostentPtr out;
  ASSERT_TRUE(findHostRecord("dc1.example.com", out));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::vector<std::string>({"10.0.0.5"}), out->addresses);
  EXPECT_FALSE(findHostRecord("dc2.example.com", out));
}

// ---- Route check ---------------------------------------------------------------

TEST_F(DnsCacheTest, CheckRoutesNeedsAnAddressAndProbesOnlySeveral) {
  EXPECT_FALSE(CheckRoutes("x", HostentPtr()));
  EXPECT_FALSE(CheckRoutes("x", host("x", {})));
  // One address passes unprobed, even with a port nothing listens on.
  configure("dns.route.check.port: 1\n");
  HostentPtr one = host("x", {"127.0.0.5"});
  EXPECT_TRUE(CheckRoutes("x", one));
  EXPECT_EQ(std::vector<std::string>({"127.0.0.5"}), one->addresses);
  // No RouteCheck message in the log shows that no connection was tried.
  EXPECT_TRUE(logLinesWith("RouteCheck").empty());
}

// Addresses on loopback of a private network namespace: 127.0.0.6 listens on
// the probed port, 127.0.0.5 refuses it.
class RouteCheckTest : public DnsCacheTest {
 protected:
  void SetUp() override {
    DnsCacheTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it is
    // checked here before anything is built on top.
    if (IsSkipped() || HasFatalFailure()) return;
    netns.reset(new net_testing::PrivateNetns);
    REQUIRE_NETNS(*netns);
    listener.reset(new net_testing::LoopbackPort("127.0.0.6", true, 8));
    ASSERT_TRUE(listener->ok());
    port = listener->port();
  }
  // Members are destroyed in reverse order, so the listener closes before the namespace object it
  // was made in goes away.
  std::unique_ptr<net_testing::PrivateNetns> netns;
  std::unique_ptr<net_testing::LoopbackPort> listener;
  uint16_t port = 0;
};

TEST_F(RouteCheckTest, KeepsTheFirstReachableAddress) {
  configure("dns.route.check.port: " + std::to_string(port) + "\nkelvard.tcp.connect.timeout: 2\n");
  HostentPtr h = host("web.example.com", {"127.0.0.5", "127.0.0.6", "127.0.0.7"});
  // The same object under a second name: the store trims the addresses in place, so the caller's
  // entry also goes from three addresses to the one that answered.
  HostentPtr caller = h;
  storeHostRecord("web.example.com", h, true);
  EXPECT_EQ(std::vector<std::string>({"127.0.0.6"}), caller->addresses);
  std::string value;
  ASSERT_TRUE(ReadFromCache("H", "web.example.com", value));
  EXPECT_EQ("web.example.com 127.0.0.6", value);
  EXPECT_FALSE(logLinesWith("In dnscache, after RouteCheck succeeded, the ipaddr=127.0.0.6").empty());
  EXPECT_FALSE(logLinesWith("In storeHostRecord, before CheckRoutes, number of IP = 3").empty());
  EXPECT_FALSE(logLinesWith("In storeHostRecord, after CheckRoutes, number of IP = 1").empty());
}

TEST_F(RouteCheckTest, NoReachableAddressStoresANegativeEntry) {
  configure("dns.route.check.port: " + std::to_string(port) + "\nkelvard.tcp.connect.timeout: 2\n");
  HostentPtr h = host("web.example.com", {"127.0.0.5", "127.0.0.7"});
  EXPECT_FALSE(CheckRoutes("web.example.com", h));
  EXPECT_TRUE(h->addresses.empty());
  // A new entry is passed because the failed check above emptied the address list of the first.
  storeHostRecord("web.example.com", host("web.example.com", {"127.0.0.5", "127.0.0.7"}), true);
  std::string value = "x";
  ASSERT_TRUE(ReadFromCache("H", "web.example.com", value));
  EXPECT_EQ("", value);
  // Without the route check the same entry is stored as it is.
  storeHostRecord("web.example.com", host("web.example.com", {"127.0.0.5", "127.0.0.7"}), false);
  ASSERT_TRUE(ReadFromCache("H", "web.example.com", value));
  EXPECT_EQ("web.example.com 127.0.0.5:127.0.0.7", value);
}

TEST_F(RouteCheckTest, PortsAreProbedInBatchesAndReportedCumulatively) {
  // Three refused ports, two per batch: the second message lists all three.
  net_testing::LoopbackPort a(false), b(false), c(false);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  const std::string pa = std::to_string(a.port()), pb = std::to_string(b.port()), pc = std::to_string(c.port());
  configure("dns.route.check.port.max: 2\nkelvard.tcp.connect.timeout: 2\n");
  // With two ports per batch, pa and pb are probed first and pc second. The list in the message
  // grows from batch to batch, while the connections made are those of the current batch.
  EXPECT_FALSE(RouteCheck("127.0.0.1", {pa, pb, pc}));
  std::vector<std::string> lines = logLinesWith("RouteCheck: Can't ping 127.0.0.1 with ports ");
  ASSERT_EQ(2u, lines.size()) << log_testing::joined(lines);
  EXPECT_NE(std::string::npos,
            lines[0].find("with ports " + pa + ", " + pb + ", retCode=111: Connection refused"))
      << lines[0];
  EXPECT_NE(std::string::npos,
            lines[1].find("with ports " + pa + ", " + pb + ", " + pc + ", retCode=111: Connection refused"))
      << lines[1];

  // A listening port in the second batch passes.
  EXPECT_TRUE(RouteCheck("127.0.0.6", {pa, "junk", std::to_string(port)}));
  // Texts that are no port are skipped; with no port at all nothing is checked.
  EXPECT_TRUE(RouteCheck("127.0.0.5", {"junk", "0"}));
}

// ---- Alive flag ----------------------------------------------------------------

TEST(DnsAliveFlagTest, IsTrueAtStartAndKeepsWhatIsSet) {
  EXPECT_TRUE(IsDnsAlive());
  SetDnsAliveFlag(false);
  EXPECT_FALSE(IsDnsAlive());
  // The flag is shared by the whole process, so it is put back to its starting value for the tests
  // that follow.
  SetDnsAliveFlag(true);
  EXPECT_TRUE(IsDnsAlive());
}

}  // namespace
