// The program's versions of the standard name-lookup entry points: argument
// handling, error codes, the packing of host entries into caller buffers,
// the per-thread result areas, and lookups answered by the hosts file, the
// host's own identity and a DNS server on loopback.
#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include "support/dns_testing.h"
#include "juvo/util/include/dnsutil.h"
#include "juvo/util/include/getip.h"
#include "juvo/util/include/inet.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"
#include "juvo/util/include/zavaddrinfo.h"

using net_testing::ipv4;

namespace {

namespace r = vorn::resolver;

// The records of a getaddrinfo list, freed with the list.
struct AddrinfoList {
  struct addrinfo* head = nullptr;
  ~AddrinfoList() { r::freeaddrinfo(head); }
  std::vector<const struct addrinfo*> records() const {
    std::vector<const struct addrinfo*> out;
    for (const struct addrinfo* p = head; p != nullptr; p = p->ai_next) out.push_back(p);
    return out;
  }
};

std::string addressOf(const struct addrinfo* record) {
  const struct sockaddr_in* sin = reinterpret_cast<const struct sockaddr_in*>(record->ai_addr);
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
  return text;
}

uint16_t portOf(const struct addrinfo* record) {
  return ntohs(reinterpret_cast<const struct sockaddr_in*>(record->ai_addr)->sin_port);
}

struct addrinfo hintsFor(int family, int socktype, int flags) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  hints.ai_flags = flags;
  return hints;
}

std::string addressText(const char* bytes) {
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, bytes, text, sizeof text);
  return text;
}

std::vector<std::string> addressesOf(const struct hostent* entry) {
  std::vector<std::string> out;
  for (char** p = entry->h_addr_list; *p != nullptr; ++p) out.push_back(addressText(*p));
  return out;
}

std::vector<std::string> aliasesOf(const struct hostent* entry) {
  std::vector<std::string> out;
  for (char** p = entry->h_aliases; *p != nullptr; ++p) out.push_back(*p);
  return out;
}

// ---- Argument handling: no lookup is made -------------------------------

TEST(ResolverGetaddrinfo, OtherFamiliesAreRefusedWithNoData) {
  for (int family : {AF_INET6, AF_UNIX, AF_PACKET}) {
    struct addrinfo hints = hintsFor(family, 0, 0);
    struct addrinfo* res = reinterpret_cast<struct addrinfo*>(0x1);
    EXPECT_EQ(r::getaddrinfo("127.0.0.1", "80", &hints, &res), EAI_NODATA) << family;
    EXPECT_EQ(res, nullptr);
  }
}

TEST(ResolverGetaddrinfo, NoNodeGivesTheWildcardOrLoopbackAddress) {
  struct Case {
    int flags;
    const char* address;
  } cases[] = {{AI_PASSIVE, "0.0.0.0"}, {0, "127.0.0.1"}, {AI_PASSIVE | AI_CANONNAME, "0.0.0.0"}};
  for (const Case& c : cases) {
    struct addrinfo hints = hintsFor(AF_UNSPEC, SOCK_STREAM, c.flags);
    AddrinfoList list;
    ASSERT_EQ(r::getaddrinfo(nullptr, "389", &hints, &list.head), 0);
    ASSERT_EQ(list.records().size(), 1u);
    const struct addrinfo* record = list.head;
    EXPECT_EQ(addressOf(record), c.address);
    EXPECT_EQ(portOf(record), 389);
    EXPECT_EQ(record->ai_family, AF_INET);
    EXPECT_EQ(record->ai_socktype, SOCK_STREAM);
    EXPECT_EQ(record->ai_protocol, 0);
    EXPECT_EQ(record->ai_flags, 0);
    EXPECT_EQ(record->ai_addrlen, sizeof(struct sockaddr_in));
    EXPECT_EQ(record->ai_canonname, nullptr) << "a numeric host has no canonical name";
  }
}

TEST(ResolverGetaddrinfo, NumericHostsAreConvertedWithoutLookup) {
  struct addrinfo hints = hintsFor(AF_INET, SOCK_DGRAM, AI_NUMERICHOST);
  AddrinfoList list;
  ASSERT_EQ(r::getaddrinfo("10.1.2.3", "53", &hints, &list.head), 0);
  ASSERT_EQ(list.records().size(), 1u);
  EXPECT_EQ(addressOf(list.head), "10.1.2.3");
  EXPECT_EQ(portOf(list.head), 53);
  EXPECT_EQ(list.head->ai_socktype, SOCK_DGRAM);

  for (const char* bad : {"host.example.test", "10.1.2.3.4", "255.255.255.255", ""}) {
    struct addrinfo* res = nullptr;
    EXPECT_EQ(r::getaddrinfo(bad, nullptr, &hints, &res), EAI_NONAME) << bad;
    EXPECT_EQ(res, nullptr);
  }
}

TEST(ResolverGetaddrinfo, NumericServices) {
  struct Case {
    const char* service;
    int rc;
    uint16_t port;
  } cases[] = {
      {"1", 0, 1}, {"65535", 0, 65535}, {"00088", 0, 88}, {nullptr, 0, 0},
      {"0", EAI_NONAME, 0}, {"70000", EAI_NONAME, 0}, {"65536", EAI_NONAME, 0}, {"", EAI_NONAME, 0},
  };
  for (const Case& c : cases) {
    struct addrinfo* res = nullptr;
    EXPECT_EQ(r::getaddrinfo(nullptr, c.service, nullptr, &res), c.rc) << (c.service ? c.service : "(null)");
    if (c.rc == 0) {
      ASSERT_NE(res, nullptr);
      EXPECT_EQ(portOf(res), c.port);
      EXPECT_EQ(res->ai_socktype, 0) << "without hints the socket type stays open";
    } else {
      EXPECT_EQ(res, nullptr);
    }
    r::freeaddrinfo(res);
  }
}

TEST(ResolverGetaddrinfo, NamedServicesSettleTheSocketType) {
  struct Case {
    const char* service;
    int socktype;
    int rc;
    uint16_t port;
    int resultType;
  } cases[] = {
      {"ldap", 0, 0, 389, SOCK_STREAM},          // found under tcp first
      {"ldap", SOCK_DGRAM, 0, 389, SOCK_DGRAM},  // asked under udp
      {"kerberos", SOCK_STREAM, 0, 88, SOCK_STREAM},
      {"ntp", 0, 0, 123, SOCK_DGRAM},            // udp only: the second try
      {"ntp", SOCK_STREAM, EAI_SERVICE, 0, 0},
      {"no-such-service-here", 0, EAI_SERVICE, 0, 0},
      {"no-such-service-here", SOCK_RAW, EAI_SERVICE, 0, 0},
  };
  for (const Case& c : cases) {
    struct addrinfo hints = hintsFor(AF_UNSPEC, c.socktype, 0);
    struct addrinfo* res = nullptr;
    ASSERT_EQ(r::getaddrinfo(nullptr, c.service, &hints, &res), c.rc) << c.service << "/" << c.socktype;
    if (c.rc == 0) {
      EXPECT_EQ(portOf(res), c.port) << c.service;
      EXPECT_EQ(res->ai_socktype, c.resultType) << c.service;
    } else {
      EXPECT_EQ(res, nullptr);
    }
    r::freeaddrinfo(res);
  }
}

TEST(ResolverGetaddrinfo, FreeingNothingIsAllowed) { r::freeaddrinfo(nullptr); }

// No name is a name that no source knows, not a temporary failure.
TEST(ResolverGethostbyname, MissingNameIsNotFound) {
  struct hostent entry;
  char buf[512];
  struct hostent* result = reinterpret_cast<struct hostent*>(0x1);
  int hostError = 0;
  EXPECT_EQ(r::gethostbyname_r(nullptr, &entry, buf, sizeof buf, &result, &hostError), -1);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(hostError, HOST_NOT_FOUND);
  hostError = 0;
  EXPECT_EQ(r::gethostbyname_checked_r(nullptr, &entry, buf, sizeof buf, &hostError), nullptr);
  EXPECT_EQ(hostError, HOST_NOT_FOUND);
  h_errno = 0;
  EXPECT_EQ(r::gethostbyname(nullptr), nullptr);
  EXPECT_EQ(h_errno, HOST_NOT_FOUND);
  EXPECT_EQ(CanonicalHostName(nullptr), "");
}

TEST(ResolverGetnameinfo, ServiceTexts) {
  struct Case {
    uint16_t port;
    int flags;
    const char* text;
  } cases[] = {
      {80, NI_NUMERICSERV, "80"},
      {80, 0, "http"},
      {514, NI_DGRAM, "syslog"},
      {514, 0, "shell"},       // the tcp entry of port 514
      {123, NI_DGRAM, "ntp"},
      {123, 0, "123"},         // no tcp entry: the number
      {0, NI_NUMERICSERV, "0"},
  };
  for (const Case& c : cases) {
    struct sockaddr_in sin = ipv4("10.0.0.1", c.port);
    char serv[32];
    std::memset(serv, 'x', sizeof serv);
    ASSERT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(&sin), sizeof sin, nullptr, 0, serv, sizeof serv,
                             c.flags),
              0);
    EXPECT_STREQ(serv, c.text) << c.port;
  }
}

TEST(ResolverGetnameinfo, TextsMustFitWithTheirNul) {
  struct sockaddr_in sin = ipv4("10.20.30.40", 8080);
  const struct sockaddr* sa = reinterpret_cast<struct sockaddr*>(&sin);
  char buf[16];
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, nullptr, 0, buf, 4, NI_NUMERICSERV), EAI_OVERFLOW);
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, nullptr, 0, buf, 5, NI_NUMERICSERV), 0);
  EXPECT_STREQ(buf, "8080");
  // "10.20.30.40" has 11 characters.
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, buf, 11, nullptr, 0, NI_NUMERICHOST), EAI_OVERFLOW);
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, buf, 0, nullptr, 0, NI_NUMERICHOST), EAI_OVERFLOW);
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, buf, 12, nullptr, 0, NI_NUMERICHOST), 0);
  EXPECT_STREQ(buf, "10.20.30.40");
  char host[32], serv[8];
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV), 0);
  EXPECT_STREQ(host, "10.20.30.40");
  EXPECT_STREQ(serv, "8080");
}

TEST(ResolverGetnameinfo, NeitherHostNorServiceAsked) {
  struct sockaddr_in sin = ipv4("10.0.0.1", 80);
  EXPECT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(&sin), sizeof sin, nullptr, 0, nullptr, 0, 0),
            EAI_NONAME);
}

// Only a whole IPv4 socket address is read; anything else is refused before
// a byte of the address is looked at.
TEST(ResolverGetnameinfo, OnlyCompleteIpv4AddressesAreRead) {
  struct sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(80);
  ::inet_pton(AF_INET6, "2001:db8::1", &sin6.sin6_addr);
  char host[64], serv[16];
  EXPECT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(&sin6), sizeof sin6, host, sizeof host, serv,
                           sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV),
            EAI_FAMILY);
  struct sockaddr unspecified;
  std::memset(&unspecified, 0, sizeof unspecified);
  EXPECT_EQ(r::getnameinfo(&unspecified, sizeof unspecified, host, sizeof host, nullptr, 0, NI_NUMERICHOST),
            EAI_FAMILY);
  EXPECT_EQ(r::getnameinfo(nullptr, 16, host, sizeof host, nullptr, 0, NI_NUMERICHOST), EAI_FAMILY);

  // A short length on an exactly sized heap copy: the sanitizer would see a
  // read past it.
  struct sockaddr_in sin = ipv4("10.0.0.1", 80);
  for (socklen_t length : {socklen_t(0), socklen_t(2), socklen_t(8), socklen_t(15)}) {
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), &sin, length);
    EXPECT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(copy.get()), length, host, sizeof host, serv,
                             sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV),
              EAI_FAMILY)
        << length;
  }
}

// ---- Packing host entries into caller buffers ---------------------------

vorn::Hostent sampleHost() {
  vorn::Hostent host;
  host.name = "host.example.test";  // 17 characters
  host.addresses = {"10.0.0.1", "10.0.0.2"};
  host.aliases = {"a", "bb"};
  return host;
}

TEST(PackHostent, LayoutInsideTheBuffer) {
  struct alignas(8) {
    char bytes[256];
  } area;
  std::memset(area.bytes, 0x5a, sizeof area.bytes);
  struct hostent entry;
  ASSERT_EQ(packHostent(sampleHost(), area.bytes, sizeof area.bytes, &entry), 0);
  char* const b = area.bytes;
  // From the front: the name, padding to 8, the address and alias arrays.
  EXPECT_EQ(entry.h_name, b);
  EXPECT_STREQ(entry.h_name, "host.example.test");
  EXPECT_EQ(entry.h_addrtype, AF_INET);
  EXPECT_EQ(entry.h_length, 4);
  EXPECT_EQ(reinterpret_cast<char*>(entry.h_addr_list), b + 24);
  EXPECT_EQ(reinterpret_cast<char*>(entry.h_aliases), b + 48);
  // From the back: the first address in the highest 8-aligned slot, then
  // the alias texts unaligned below the addresses, last alias lowest.
  EXPECT_EQ(entry.h_addr_list[0], b + 248);
  EXPECT_EQ(entry.h_addr_list[1], b + 240);
  EXPECT_EQ(entry.h_addr_list[2], nullptr);
  EXPECT_EQ(addressText(entry.h_addr_list[0]), "10.0.0.1");
  EXPECT_EQ(addressText(entry.h_addr_list[1]), "10.0.0.2");
  EXPECT_EQ(entry.h_aliases[0], b + 238);
  EXPECT_EQ(entry.h_aliases[1], b + 235);
  EXPECT_EQ(entry.h_aliases[2], nullptr);
  EXPECT_EQ(aliasesOf(&entry), (std::vector<std::string>{"a", "bb"}));
  // The free space in the middle is left as it was.
  for (int i = 72; i < 235; ++i) ASSERT_EQ(area.bytes[i], 0x5a) << i;
}

TEST(PackHostent, NoAliasesStillGivesATerminatedArray) {
  vorn::Hostent host;
  host.name = "solo";
  host.addresses = {"192.0.2.7"};
  struct alignas(8) {
    char bytes[64];
  } area;
  struct hostent entry;
  ASSERT_EQ(packHostent(host, area.bytes, sizeof area.bytes, &entry), 0);
  ASSERT_NE(entry.h_aliases, nullptr);
  EXPECT_EQ(entry.h_aliases[0], nullptr);
  EXPECT_EQ(addressesOf(&entry), (std::vector<std::string>{"192.0.2.7"}));
}

// Every size of an exactly sized heap buffer: too small gives 28 and nothing
// is written outside the buffer; from the first size that fits, every larger
// one fits too and gives the same entry.
TEST(PackHostent, EverySizeEitherFitsOrReportsNoRoom) {
  const vorn::Hostent host = sampleHost();
  size_t firstFit = 0;
  for (size_t size = 0; size <= 160; ++size) {
    std::unique_ptr<char[]> buf(new char[size == 0 ? 1 : size]);
    struct hostent entry;
    const int rc = packHostent(host, size == 0 ? buf.get() : buf.get(), size, &entry);
    if (rc == 0) {
      if (firstFit == 0) firstFit = size;
      EXPECT_STREQ(entry.h_name, "host.example.test");
      EXPECT_EQ(addressesOf(&entry), host.addresses);
      EXPECT_EQ(aliasesOf(&entry), host.aliases);
    } else {
      EXPECT_EQ(rc, 28) << size;
      EXPECT_EQ(firstFit, 0u) << "size " << size << " failed after " << firstFit << " fitted";
    }
  }
  EXPECT_GT(firstFit, 72u);
  EXPECT_LE(firstFit, 160u);
}

TEST(PackHostent, NullBufferIsNoRoom) {
  struct hostent entry;
  EXPECT_EQ(packHostent(sampleHost(), nullptr, 0, &entry), 28);
}

// ---- Lookups: hosts file, DNS on loopback, the host's own identity -------

const char* const DNS_ADDRESS = "127.0.0.53";
// Nothing listens here: a query to it is refused at once.
const char* const DEAD_DNS_ADDRESS = "127.0.0.9";

std::string aliasLine(const std::string& address, const std::string& name, int aliases) {
  std::string line = address + " " + name;
  for (int i = 0; i < aliases; ++i) line += " alias-" + std::to_string(1000 + i) + ".example.test";
  return line + "\n";
}

const std::string HOSTS = "127.0.0.1 localhost\n"
                          "# the web server\n"
                          "10.0.0.5 Web web.example.test www # front end\n" +
                          aliasLine("10.0.0.6", "big.example.test", 250) +
                          aliasLine("10.0.0.7", "huge.example.test", 400);

// Every test runs in a network namespace of its own (only loopback and the
// interfaces a test adds), with private /etc/morvex, /var/morvex, /var/log,
// /etc/hosts and /etc/resolv.conf; the resolver asks only the servers a test
// names.
class ResolverTest : public dns_testing::ResolverFixture {
 protected:
  void SetUp() override {
    enterPrivateResolver(dns_testing::resolvConf({DEAD_DNS_ADDRESS}, "", "timeout:1 attempts:1"), HOSTS);
    if (IsSkipped() || HasFatalFailure()) return;
    configure(DEAD_DNS_ADDRESS);
  }

  // The resolver's configuration: the one DNS server it asks, short time-outs.
  void configure(const std::string& server, const std::string& extra = "") {
    vorn_test::writeFile("/etc/morvex/morvex.conf",
                         "dns.servers: " + server + "\ndns.udp.timeouts: 1\ndns.tcp.timeout: 1\n" + extra, 0644);
    vorn::Props(false, true);
  }

  dns_testing::Dnsmasq m_dns{DNS_ADDRESS};
};

// Starts the fixture's DNS server (or skips) and points the resolver at it.
#define START_DNS(extra)                        \
  do {                                          \
    REQUIRE_DNSMASQ(m_dns);                     \
    configure(m_dns.address(), (extra));        \
  } while (0)

TEST_F(ResolverTest, HostsFileEntryIsPackedIntoTheCallersBuffer) {
  struct hostent entry;
  char buf[1024];
  struct hostent* result = nullptr;
  int hostError = -7;
  ASSERT_EQ(r::gethostbyname_r("WEB.EXAMPLE.TEST", &entry, buf, sizeof buf, &result, &hostError), 0);
  EXPECT_EQ(result, &entry);
  EXPECT_EQ(hostError, 0);
  EXPECT_STREQ(entry.h_name, "Web") << "the canonical name as the file spells it";
  EXPECT_EQ(aliasesOf(&entry), (std::vector<std::string>{"web.example.test", "www"}));
  EXPECT_EQ(addressesOf(&entry), (std::vector<std::string>{"10.0.0.5"}));
  for (char** p = entry.h_addr_list; *p; ++p) EXPECT_TRUE(*p >= buf && *p + 4 <= buf + sizeof buf);
  EXPECT_TRUE(entry.h_name >= buf && entry.h_name < buf + sizeof buf);

  // The same record for the address, and from the other entry points.
  struct in_addr address;
  ::inet_pton(AF_INET, "10.0.0.5", &address);
  ASSERT_EQ(r::gethostbyaddr_r(&address, sizeof address, AF_INET, &entry, buf, sizeof buf, &result, &hostError), 0);
  EXPECT_STREQ(entry.h_name, "Web");
  EXPECT_EQ(aliasesOf(&entry), (std::vector<std::string>{"web.example.test", "www"}));

  struct hostent* byName = r::gethostbyname("www");
  ASSERT_NE(byName, nullptr);
  EXPECT_STREQ(byName->h_name, "Web");
  EXPECT_EQ(CanonicalHostName("www"), "web");
  EXPECT_EQ(CanonicalHostName("nowhere.example.test"), "");
}

TEST_F(ResolverTest, ResultsLargerThanTheBuffer) {
  struct hostent entry;
  char small[16];
  struct hostent* result = reinterpret_cast<struct hostent*>(0x1);
  int hostError = 0;
  errno = 0;
  EXPECT_EQ(r::gethostbyname_r("web.example.test", &entry, small, sizeof small, &result, &hostError), -1);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(hostError, NETDB_INTERNAL);
  EXPECT_EQ(errno, ERANGE);

  // Over the 4096 bytes of the per-thread area, within getaddrinfo's 8192.
  h_errno = 0;
  errno = 0;
  EXPECT_EQ(r::gethostbyname("big.example.test"), nullptr);
  EXPECT_EQ(h_errno, NETDB_INTERNAL);
  EXPECT_EQ(errno, ERANGE);
  AddrinfoList list;
  ASSERT_EQ(r::getaddrinfo("big.example.test", "80", nullptr, &list.head), 0);
  EXPECT_EQ(addressOf(list.head), "10.0.0.6");

  // Over 8192 bytes: a system error of getaddrinfo.
  struct addrinfo* res = reinterpret_cast<struct addrinfo*>(0x1);
  EXPECT_EQ(r::getaddrinfo("huge.example.test", "80", nullptr, &res), EAI_SYSTEM);
  EXPECT_EQ(res, nullptr);
}

TEST_F(ResolverTest, LogLines) {
  configure(DEAD_DNS_ADDRESS, log_testing::fileConfig("log.dns.addrinfo.cache: TRACE\n"));
  EXPECT_EQ(r::gethostbyname("big.example.test"), nullptr);
  struct in_addr address;
  ::inet_pton(AF_INET, "10.0.0.6", &address);
  EXPECT_EQ(r::gethostbyaddr(&address, sizeof address, AF_INET), nullptr);
  struct addrinfo* res = nullptr;
  EXPECT_EQ(r::getaddrinfo("huge.example.test", "80", nullptr, &res), EAI_SYSTEM);
  EXPECT_EQ(r::getaddrinfo(nullptr, "0", nullptr, &res), EAI_NONAME);

  const std::vector<std::string> lines = log_testing::logBodies();
  const char* expected[] = {
      "WARN  dns.addrinfo.cache gethostbyname() internal error, the result is larger than the hard limit of 4096 "
      "bytes. As the result could be from /etc/hosts, DNS or local hostname/IP, the error could be due to a long "
      "entry in the /etc/hosts file.",
      "WARN  dns.addrinfo.cache gethostbyaddr() internal error, the result is larger than the hard limit of 4096 "
      "bytes. As the result could be from /etc/hosts, DNS or local hostname/IP, the error could be due to a long "
      "entry in the /etc/hosts file.",
      "TRACE dns.addrinfo.cache Call real addrinfo for huge.example.test",
      "DEBUG dns.addrinfo.cache getaddrinfo failed to lookup huge.example.test rc=-11",
      "TRACE dns.addrinfo.cache Call real addrinfo for ",
      "DEBUG dns.addrinfo.cache getaddrinfo failed to lookup  rc=-2",
  };
  for (const char* line : expected)
    EXPECT_TRUE(log_testing::contains(lines, line)) << line << "\n" << log_testing::joined(lines);
}

TEST_F(ResolverTest, NonReentrantResultsLiveInAPerThreadArea) {
  struct hostent* first = r::gethostbyname("web.example.test");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->h_name, "Web");
  struct hostent* again = r::gethostbyname("localhost");
  ASSERT_EQ(again, first) << "a second call in one thread reuses the area";
  EXPECT_STREQ(first->h_name, "localhost");

  struct hostent* other = nullptr;
  std::string otherName;
  std::thread worker([&] {
    other = r::gethostbyname("web.example.test");
    if (other) otherName = other->h_name;
  });
  worker.join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(otherName, "Web");
  EXPECT_STREQ(first->h_name, "localhost") << "the other thread's call left this thread's result alone";

  struct in_addr address;
  ::inet_pton(AF_INET, "10.0.0.5", &address);
  struct hostent* byAddress = r::gethostbyaddr(&address, sizeof address, AF_INET);
  ASSERT_NE(byAddress, nullptr);
  EXPECT_NE(byAddress, first) << "each function has its own area";
  EXPECT_STREQ(byAddress->h_name, "Web");
  EXPECT_STREQ(first->h_name, "localhost");
}

TEST_F(ResolverTest, DnsAnswersReachEveryEntryPoint) {
  m_dns.hostRecord("web2.example.test", "192.0.2.10");
  START_DNS("");

  struct hostent* host = r::gethostbyname("web2.example.test");
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(host->h_name, "web2.example.test");
  EXPECT_EQ(addressesOf(host), (std::vector<std::string>{"192.0.2.10"}));

  struct addrinfo hints = hintsFor(AF_UNSPEC, SOCK_STREAM, AI_CANONNAME);
  AddrinfoList list;
  ASSERT_EQ(r::getaddrinfo("web2.example.test", "ldap", &hints, &list.head), 0);
  ASSERT_EQ(list.records().size(), 1u);
  EXPECT_EQ(addressOf(list.head), "192.0.2.10");
  EXPECT_EQ(portOf(list.head), 389);
  EXPECT_EQ(list.head->ai_socktype, SOCK_STREAM);
  ASSERT_NE(list.head->ai_canonname, nullptr);
  EXPECT_STREQ(list.head->ai_canonname, "web2.example.test");

  // The reverse direction through the PTR record.
  struct sockaddr_in sin = ipv4("192.0.2.10", 80);
  const struct sockaddr* sa = reinterpret_cast<struct sockaddr*>(&sin);
  char name[64], serv[16];
  ASSERT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, serv, sizeof serv, 0), 0);
  EXPECT_STREQ(name, "web2.example.test");
  EXPECT_STREQ(serv, "http");
  ASSERT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, nullptr, 0, NI_NOFQDN | NI_NAMEREQD), 0);
  EXPECT_STREQ(name, "web2");
  // "web2.example.test" has 17 characters: its NUL does not fit in 17.
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, name, 17, nullptr, 0, 0), EAI_OVERFLOW);
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, name, 18, nullptr, 0, 0), 0);

  struct hostent* byAddress = r::gethostbyaddr(&sin.sin_addr, sizeof sin.sin_addr, AF_INET);
  ASSERT_NE(byAddress, nullptr);
  EXPECT_STREQ(byAddress->h_name, "web2.example.test");
  EXPECT_EQ(SockAddress(sin).hostName(), "web2.example.test");
  EXPECT_EQ(hostNameOf(sa), "web2.example.test");
  EXPECT_EQ(CanonicalHostName("WEB2.example.test"), "web2.example.test");
}

TEST_F(ResolverTest, UnknownNamesWhileDnsIsUp) {
  m_dns.hostRecord("known.example.test", "192.0.2.20");
  START_DNS("");
  ASSERT_NE(r::gethostbyname("known.example.test"), nullptr);

  h_errno = 0;
  EXPECT_EQ(r::gethostbyname("unknown.example.test"), nullptr);
  EXPECT_EQ(h_errno, HOST_NOT_FOUND);
  struct hostent entry;
  char buf[512];
  struct hostent* result = nullptr;
  int hostError = 0;
  EXPECT_EQ(r::gethostbyname_r("unknown.example.test", &entry, buf, sizeof buf, &result, &hostError), -1);
  EXPECT_EQ(hostError, HOST_NOT_FOUND);
  struct addrinfo* res = reinterpret_cast<struct addrinfo*>(0x1);
  EXPECT_EQ(r::getaddrinfo("unknown.example.test", nullptr, nullptr, &res), EAI_NONAME);
  EXPECT_EQ(res, nullptr);

  struct sockaddr_in sin = ipv4("192.0.2.99", 443);
  const struct sockaddr* sa = reinterpret_cast<struct sockaddr*>(&sin);
  char name[64];
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, nullptr, 0, NI_NAMEREQD), EAI_NONAME);
  ASSERT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, nullptr, 0, 0), 0);
  EXPECT_STREQ(name, "192.0.2.99") << "without NI_NAMEREQD the numeric text stands";
  h_errno = 0;
  EXPECT_EQ(r::gethostbyaddr(&sin.sin_addr, sizeof sin.sin_addr, AF_INET), nullptr);
  EXPECT_EQ(h_errno, HOST_NOT_FOUND);
  EXPECT_EQ(SockAddress(sin).hostName(), "");
}

TEST_F(ResolverTest, UnknownNamesWhileDnsIsDown) {
  // The only configured server does not exist.
  h_errno = 0;
  EXPECT_EQ(r::gethostbyname("unknown.example.test"), nullptr);
  EXPECT_EQ(h_errno, TRY_AGAIN);
  struct addrinfo* res = reinterpret_cast<struct addrinfo*>(0x1);
  EXPECT_EQ(r::getaddrinfo("unknown.example.test", "88", nullptr, &res), EAI_AGAIN);
  EXPECT_EQ(res, nullptr);

  struct sockaddr_in sin = ipv4("192.0.2.99", 443);
  const struct sockaddr* sa = reinterpret_cast<struct sockaddr*>(&sin);
  char name[64];
  EXPECT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, nullptr, 0, NI_NAMEREQD), EAI_NONAME);
  ASSERT_EQ(r::getnameinfo(sa, sizeof sin, name, sizeof name, nullptr, 0, 0), 0);
  EXPECT_STREQ(name, "192.0.2.99");
  h_errno = 0;
  EXPECT_EQ(r::gethostbyaddr(&sin.sin_addr, sizeof sin.sin_addr, AF_INET), nullptr);
  EXPECT_EQ(h_errno, TRY_AGAIN);

  // Address texts, the hosts file and the host's own identity still answer.
  AddrinfoList literal;
  ASSERT_EQ(r::getaddrinfo("192.0.2.44", "389", nullptr, &literal.head), 0);
  EXPECT_EQ(addressOf(literal.head), "192.0.2.44");
  EXPECT_NE(r::gethostbyname("web.example.test"), nullptr);
  struct hostent* local = r::gethostbyname("LOCALHOST");
  ASSERT_NE(local, nullptr);
  EXPECT_STREQ(local->h_name, "localhost");
}

TEST_F(ResolverTest, RouteCheckCutsTheAnswersOfGetaddrinfo) {
  // Two addresses; a TCP port answers only on the second.
  const char* const reachable = "127.0.0.22";
  vorn::FdHolder listener(::socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in at = ipv4(reachable, 0);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<struct sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener.get(), 8), 0);
  const uint16_t port = net_testing::localPort(listener.get());
  m_dns.hostRecord("multi.example.test", "127.0.0.21").hostRecord("multi.example.test", reachable);
  m_dns.hostRecord("gone.example.test", "127.0.0.31").hostRecord("gone.example.test", "127.0.0.32");
  START_DNS("dns.route.check.port: " + std::to_string(port) + "\n");

  AddrinfoList list;
  ASSERT_EQ(r::getaddrinfo("multi.example.test", nullptr, nullptr, &list.head), 0);
  ASSERT_EQ(list.records().size(), 1u);
  EXPECT_EQ(addressOf(list.head), reachable);

  // Neither address answers: nothing is left of the answer.
  struct addrinfo* res = reinterpret_cast<struct addrinfo*>(0x1);
  EXPECT_EQ(r::getaddrinfo("gone.example.test", nullptr, nullptr, &res), EAI_NONAME);
  EXPECT_EQ(res, nullptr);
}

TEST_F(ResolverTest, GethostbynameRHasNoRouteCheck) {
  m_dns.hostRecord("multi.example.test", "127.0.0.21").hostRecord("multi.example.test", "127.0.0.22");
  START_DNS("dns.route.check.port: 9\n");
  struct hostent entry;
  char buf[512];
  struct hostent* result = nullptr;
  int hostError = 0;
  ASSERT_EQ(r::gethostbyname_r("multi.example.test", &entry, buf, sizeof buf, &result, &hostError), 0);
  std::vector<std::string> addresses = addressesOf(&entry);
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.21", "127.0.0.22"}));
}

TEST_F(ResolverTest, OwnNameGivesTheInterfacesInReverseOrder) {
  ASSERT_EQ(::unshare(CLONE_NEWUTS), 0) << std::strerror(errno);
  ASSERT_EQ(::sethostname("zavhost", 7), 0) << std::strerror(errno);
  ASSERT_TRUE(m_netns->run("ip link add zv0 type veth peer name zv1") && m_netns->run("ip link set zv0 up") &&
              m_netns->run("ip link set zv1 up"));
  for (const char* address : {"10.1.0.1/24", "10.2.0.1/24", "10.3.0.1/24"})
    ASSERT_TRUE(m_netns->run(std::string("ip addr add ") + address + " dev zv0")) << address;
  // A, B and C: the order in which the system lists the interface addresses.
  std::list<InterfaceAddress> interfaces;
  getip(interfaces, 1, false);
  std::vector<std::string> listed;
  for (const InterfaceAddress& entry : interfaces) listed.push_back(inaddrToString(static_cast<in_addr_t>(entry.ipv4)));
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted, (std::vector<std::string>{"10.1.0.1", "10.2.0.1", "10.3.0.1"}));
  START_DNS("");

  struct addrinfo hints = hintsFor(AF_INET, SOCK_STREAM, AI_CANONNAME);
  AddrinfoList list;
  ASSERT_EQ(r::getaddrinfo("ZavHost", "22", &hints, &list.head), 0);
  std::vector<const struct addrinfo*> records = list.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(addressOf(records[0]), listed[2]);
  EXPECT_EQ(addressOf(records[1]), listed[1]);
  EXPECT_EQ(addressOf(records[2]), listed[0]);
  ASSERT_NE(records[0]->ai_canonname, nullptr);
  EXPECT_STREQ(records[0]->ai_canonname, "zavhost");
  EXPECT_EQ(records[1]->ai_canonname, nullptr);
  EXPECT_EQ(records[2]->ai_canonname, nullptr);
  for (const struct addrinfo* record : records) EXPECT_EQ(portOf(record), 22);

  // An interface address names the host.
  struct sockaddr_in sin = ipv4("10.2.0.1", 0);
  char name[32];
  ASSERT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(&sin), sizeof sin, name, sizeof name, nullptr, 0,
                           NI_NAMEREQD),
            0);
  EXPECT_STREQ(name, "zavhost");
}

// Addresses of other families are never read as IPv4 ones: the PTR record of
// 127.0.0.1 and the hosts file entry of 10.0.0.5 would answer otherwise.
TEST_F(ResolverTest, OnlyIpv4AddressesAreLookedUp) {
  m_dns.ptrRecord("1.0.0.127.in-addr.arpa", "loop.example.test");
  START_DNS("");
  struct in6_addr six;
  ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &six);
  struct in6_addr sixStartingWithV4;
  ::inet_pton(AF_INET6, "a00:5::", &sixStartingWithV4);  // first bytes 10.0.0.5
  struct in_addr four;
  ::inet_pton(AF_INET, "10.0.0.5", &four);
  struct Case {
    const void* addr;
    socklen_t len;
    int type;
  } cases[] = {
      {&six, sizeof six, AF_INET6},
      {&sixStartingWithV4, sizeof sixStartingWithV4, AF_INET6},
      {&four, sizeof four, AF_INET6},
      {&four, sizeof four, AF_UNSPEC},
      {&four, 3, AF_INET},
      {&four, 0, AF_INET},
      {nullptr, 4, AF_INET},
  };
  for (const Case& c : cases) {
    struct hostent entry;
    char buf[512];
    struct hostent* result = reinterpret_cast<struct hostent*>(0x1);
    int hostError = 0;
    EXPECT_EQ(r::gethostbyaddr_r(c.addr, c.len, c.type, &entry, buf, sizeof buf, &result, &hostError), -1)
        << c.type << "/" << c.len;
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(hostError, HOST_NOT_FOUND);
    h_errno = 0;
    EXPECT_EQ(r::gethostbyaddr(c.addr, c.len, c.type), nullptr);
    EXPECT_EQ(h_errno, HOST_NOT_FOUND);
  }
  ASSERT_NE(r::gethostbyaddr(&four, sizeof four, AF_INET), nullptr) << "the IPv4 form is known";

  struct sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  sin6.sin6_addr = sixStartingWithV4;
  char name[64];
  EXPECT_EQ(r::getnameinfo(reinterpret_cast<struct sockaddr*>(&sin6), sizeof sin6, name, sizeof name, nullptr, 0,
                           NI_NAMEREQD),
            EAI_FAMILY);
  EXPECT_EQ(SockAddress(six).hostName(), "");
  EXPECT_EQ(hostNameOf(reinterpret_cast<struct sockaddr*>(&sin6)), "");
  struct sockaddr_in loop = ipv4("127.0.0.1", 0);
  EXPECT_EQ(hostNameOf(nullptr), "");
  EXPECT_EQ(hostNameOf(reinterpret_cast<struct sockaddr*>(&loop)), "localhost") << "the hosts file answers first";
}

}  // namespace
