// The resolver configuration (name servers of /etc/resolv.conf, read from
// fixtures bound over the real file in a private mount namespace), the
// statistics text of one DNS server and the DNS-down exception.
#include "juvo/util/include/dnsconfig.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

// Runs the line parser on text in memory. The table test needs no mounts this way and can run
// where the file tests are skipped.
std::list<std::string> serversOf(const std::string& text) {
  std::istringstream in(text);
  return GenericDNSConfig::readServers(in);
}

struct LineCase {
  const char* name;
  const char* text;
  std::list<std::string> expected;
};

TEST(ResolvConfLines, Table) {
  const LineCase cases[] = {
      {"blanks, mixed case, tab", "   NameServer 10.0.0.1\t\n", {"10.0.0.1"}},
      {"no separator after the keyword", "nameserver10.0.0.1\n", {"10.0.0.1"}},
      {"trailing comment stays", "nameserver 10.0.0.1 # office\n", {"10.0.0.1 # office"}},
      {"commented out", "#nameserver 10.0.0.1\n; nameserver 10.0.0.2\n", {}},
      {"other keywords ignored", "search example.com\ndomain example.com\noptions ndots:2\n", {}},
      {"file order kept", "nameserver 10.0.0.3\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n",
       {"10.0.0.3", "10.0.0.1", "10.0.0.2"}},
      {"carriage returns trimmed", "nameserver 10.0.0.1\r\nnameserver 10.0.0.2\r\n", {"10.0.0.1", "10.0.0.2"}},
      {"keyword alone gives an empty value", "nameserver\n", {""}},
      {"last line without line end", "nameserver 10.0.0.9", {"10.0.0.9"}},
      {"nameservers keyword is a prefix too", "nameservers 10.0.0.1\n", {"s 10.0.0.1"}},
      {"vertical tab and form feed trimmed", "\v\fnameserver\v10.0.0.1\f\n", {"10.0.0.1"}},
      {"IPv6 server kept as text", "nameserver ::1\n", {"::1"}},
      {"empty file", "", {}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(c.expected, serversOf(c.text)) << c.name;
}

class ResolvConfFile : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_PRIVATE_MOUNTS(); }
  // The mounts go again, so that later tests of the same process see the
  // namespace as it was.
  void TearDown() override {
    // Unmounted last to first, because one test mounts /etc/resolv.conf inside a tmpfs that it
    // mounted on /etc. The inner mount has to go before the outer one.
    for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }

  // Puts content over /etc/resolv.conf for this process only.
  void bindFixture(const std::string& content) {
    std::string fixture = m_dir.file("resolv.conf");
    vorn_test::writeFile(fixture, content);
    std::string err;
    ASSERT_TRUE(vorn_test::bindMount(fixture, "/etc/resolv.conf", &err)) << err;
    // Recorded only after the mount has succeeded, so TearDown does not unmount something this
    // test did not put there.
    m_mounts.push_back("/etc/resolv.conf");
  }

  void emptyTmpfs(const std::string& dir) {
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << err;
    m_mounts.push_back(dir);
  }

  std::list<std::string> servers() {
    // Asked through the base class, so the virtual call is covered as well. Each call makes a new
    // object and so reads the file as it is at that moment.
    std::unique_ptr<DNSConfig> config(new GenericDNSConfig());
    return config->getServers();
  }

  vorn_test::TempDir m_dir;
  std::vector<std::string> m_mounts;
};

TEST_F(ResolvConfFile, ReadsNameserverLines) {
  bindFixture(
      "# written by the test\n"
      "search corp.example.com example.com\n"
      "nameserver 127.0.0.53\n"
      "   NameServer 10.0.0.1\t\n"
      "#nameserver 10.0.0.99\n"
      "nameserver10.0.0.2\n"
      "options timeout:1\n"
      "nameserver 10.0.0.3 # lab\n");
  std::list<std::string> expected = {"127.0.0.53", "10.0.0.1", "10.0.0.2", "10.0.0.3 # lab"};
  EXPECT_EQ(expected, servers());
}

TEST_F(ResolvConfFile, EmptyFileGivesNoServers) {
  bindFixture("");
  EXPECT_TRUE(servers().empty());
}

TEST_F(ResolvConfFile, MissingFileGivesNoServers) {
  // An empty /etc for this process: no resolv.conf at all.
  emptyTmpfs("/etc");
  EXPECT_TRUE(servers().empty());
}

TEST_F(ResolvConfFile, DirectoryInPlaceOfTheFileGivesNoServers) {
  emptyTmpfs("/etc");
  // A mount point is a directory, so the path now exists but cannot be read as a file. The result
  // is an empty list and not an exception.
  emptyTmpfs("/etc/resolv.conf");
  EXPECT_TRUE(servers().empty());
}

std::string ctimeText(time_t t) {
  // ctime_r needs room for 26 bytes and ends its text with a line end, which is cut off below. It
  // uses the local time zone, so the expected text agrees with the tested one in whatever zone the
  // test runs.
  char buf[32];
  std::string text = ::ctime_r(&t, buf);
  return text.substr(0, text.size() - 1);
}

TEST(DnsSvrInfoText, FullRecord) {
  // Each counter gets a value of its own, so two counters printed under each other's label would
  // show up.
  vorn::DnsSvrInfo info("10.0.0.1");
  info.alive = true;
  info.udpSuccess = 1;
  info.tcpSuccess = 2;
  info.udpNoSuchName = 3;
  info.tcpNoSuchName = 4;
  info.udpTruncations = 5;
  info.tcpTruncations = 6;
  info.udpIOFailures = 7;
  info.tcpIOFailures = 8;
  info.udpTimeouts = 9;
  info.tcpTimeouts = 10;
  info.udpFailures = 11;
  info.tcpFailures = 12;
  info.udpServerFail = 13;
  // The largest 32-bit value would come out as -1 if the counter were printed as a signed number.
  info.tcpServerFail = 4294967295u;
  info.lastQueryTime = 1700000000;
  info.averageTime = 0.25;
  info.lastDnsCode = 3;
  const std::string expected =
      "IP:              10.0.0.1\n"
      "Status:          Alive\n"
      "udpSuccess:      1\n"
      "tcpSuccess:      2\n"
      "udpNoSuchName:   3\n"
      "tcpNoSuchName:   4\n"
      "udpTruncations:  5\n"
      "tcpTruncations:  6\n"
      "udpIOFailures:   7\n"
      "tcpIOFailures:   8\n"
      "udpTimeouts:     9\n"
      "tcpTimeouts:     10\n"
      "udpFailures:     11\n"
      "tcpFailures:     12\n"
      "udpServerFail:   13\n"
      "tcpServerFail:   4294967295\n"
      "lastQueryTime:   " +
      ctimeText(1700000000) +
      "\n"
      "lastDnsCode:     3\n"
      "Average Time:    0.25 seconds\n"
      "\n";
  EXPECT_EQ(expected, info.toString());
}

TEST(DnsSvrInfoText, NeverQueriedRecord) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The query time is left at its initial value of 0. With the zone set to UTC above, that prints
  // as the first second of 1970 on any machine.
  vorn::DnsSvrInfo info("192.0.2.53");
  info.alive = false;
  const std::string text = info.toString();
  EXPECT_NE(std::string::npos, text.find("Status:          Dead\n")) << text;
  EXPECT_NE(std::string::npos, text.find("lastQueryTime:   Thu Jan  1 00:00:00 1970\n")) << text;
  EXPECT_NE(std::string::npos, text.find("lastDnsCode:     65535\n")) << text;  // never asked
  EXPECT_NE(std::string::npos, text.find("Average Time:    0 seconds\n\n")) << text;
  // Nineteen labelled lines and the empty one.
  size_t lines = 0;
  // The comparison adds 1 for a line end and 0 for any other character.
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(20u, lines);
}

TEST(DnsSvrInfoText, AverageTimeSignificantDigits) {
  // The average is printed with six significant digits and no trailing zeros: 0.0123456789 becomes
  // 0.0123457, 123.4567891 becomes 123.457 and 2.0 becomes 2.
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0.25, "0.25"},        {1.5, "1.5"},       {0.0123456789, "0.0123457"},
               {2.0, "2"},            {123.4567891, "123.457"}, {0.000333, "0.000333"}};
  for (const Case& c : cases) {
    vorn::DnsSvrInfo info("10.0.0.1");
    info.averageTime = c.seconds;
    EXPECT_NE(std::string::npos, info.toString().find(std::string("Average Time:    ") + c.text + " seconds\n"))
        << c.seconds << "\n" << info.toString();
  }
}

TEST(DnsUnavailable, ExceptionIdentity) {
  try {
    VORN_THROW(vorn::DNSUnavailableException, -1, "DNS is down");
  } catch (const vorn::Base_Exception& e) {
    // Caught as the base class on purpose: name and class number must still be those of the
    // derived exception.
    EXPECT_STREQ("DNS is down", e.what());
    EXPECT_EQ(-1, e.rc());
    EXPECT_STREQ("DNSUnavailableException", e.className());
    EXPECT_EQ(16, e.classID());
  }
}

}  // namespace
