// The verdicts of the domain checks that rest on the run's own tables: the
// domain-name check, DC ranking and the choice of the current DC, the site
// checks, and the port-probe line.
#include "cli/tolvek/include/domainchecks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/runframe.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

class DomainChecksTest : public testing::Test {
 protected:
  void SetUp() override {
    gCheckOptions = CheckOptions();
    gResults.clear();
    gDcPerformance.clear();
  }
  void TearDown() override {
    gDcPerformance.clear();
  }
  // The last result with code.
  const ::Test* result(const std::string& code) {
    const ::Test* found = nullptr;
    for (const ::Test& t : gResults)
      if (t.code == code) found = &t;
    return found;
  }
  std::vector<std::string> comments(const std::string& code) {
    const ::Test* t = result(code);
    return t ? std::vector<std::string>(t->comments.begin(), t->comments.end()) : std::vector<std::string>();
  }
  // A DC of samdom.test answering LDAP UDP in seconds, in site.
  DCRecord& dc(const std::string& host, double seconds, const std::string& site, int status = DC_WORKING) {
    DCRecord& r = domainTable("samdom.test")[host];
    r.hostName = host;
    r.domain = "samdom.test";
    r.dcSite = site;
    r.clientSite = site;
    r.status = status;
    r.portResults["127.0.0.2"] = {PortResult{"ldap(389)/udp", PROBE_OK, seconds}};
    return r;
  }
};

struct NameCase {
  const char* domain;
  int level;
  size_t comments;
  const char* first;
};

TEST_F(DomainChecksTest, DomainNames) {
  const NameCase cases[] = {
      {"samdom.test", TEST_PASS, 0, nullptr},
      {"samdom", TEST_WARNING, 2, "samdom does not look like a domain name."},
      {"local", TEST_WARNING, 2, "local does not look like a domain name."},
      {" corp.local ", TEST_WARNING, 6, "The Active Directory domain name corp.local may cause"},
      {"corp.localx", TEST_PASS, 0, nullptr},
  };
  for (const NameCase& c : cases) {
    gResults.clear();
    gCheckOptions.domain = c.domain;
    domainNameCheck();
    const std::vector<std::string> got = comments("DOMNAME");
    ASSERT_NE(nullptr, result("DOMNAME")) << c.domain;
    EXPECT_EQ(c.level, result("DOMNAME")->level) << c.domain;
    ASSERT_EQ(c.comments, got.size()) << c.domain;
    if (c.first != nullptr) {
      EXPECT_EQ(c.first, got.front()) << c.domain;
    }
  }
  gCheckOptions.domain = "corp.local";
  domainNameCheck();
  EXPECT_EQ("system and ensure you have disabled multicast DNS.", comments("DOMNAME").back());
}

TEST_F(DomainChecksTest, FastestWorkingDcBecomesCurrent) {
  gCheckOptions.domain = "samdom.test";
  dc("b.samdom.test", 0.0231, "A");
  DCRecord& fast = dc("a.samdom.test", 0.0049, "A");
  DCRecord& other = dc("c.samdom.test", 0.001, "A");
  other.domain = "other.test";  // not ranked
  EXPECT_TRUE(dcUpCheck());
  ASSERT_EQ(2u, gDcPerformance.size());
  EXPECT_EQ(4, gDcPerformance.begin()->first);
  EXPECT_EQ(23, gDcPerformance.rbegin()->first);
  EXPECT_EQ(&fast, gCheckOptions.currentDc);
  EXPECT_EQ(TEST_PASS, result("DCUP")->level);
}

TEST_F(DomainChecksTest, NoWorkingDcFailsAndNamesThePartialScan) {
  gCheckOptions.domain = "samdom.test";
  gCheckOptions.partialDcScan = true;
  dc("a.samdom.test", 0.01, "A", DC_FAILED);
  EXPECT_FALSE(dcUpCheck());
  EXPECT_EQ((std::vector<std::string>{"No working domain controllers were found.",
                                      "Not all DCs were tested so it is possible that there might",
                                      "be some working DCs. You can force a full scan with --alldc."}),
            comments("DCUP"));
  EXPECT_EQ(TEST_FAILED, result("DCUP")->level);
}

struct SiteCase {
  double oursSeconds;  // LDAP UDP time of the DC of our site B; < 0: none
  int gsiteLevel;
};

TEST_F(DomainChecksTest, GuessedSiteWithinFiftyMilliseconds) {
  const SiteCase cases[] = {{0.070, TEST_WARNING}, {0.060, TEST_PASS}, {-1, TEST_PASS}};
  for (const SiteCase& c : cases) {
    SetUp();
    gCheckOptions.domain = "samdom.test";
    dc("a.samdom.test", 0.010, "A").clientSite = "B";
    if (c.oursSeconds >= 0) dc("b.samdom.test", c.oursSeconds, "B");
    ASSERT_TRUE(dcUpCheck());
    gCheckOptions.currentDc = &domainTable("samdom.test")["a.samdom.test"];
    siteCheck();
    EXPECT_EQ(TEST_PASS, result("ADSITE")->level);
    ASSERT_NE(nullptr, result("GSITE"));
    EXPECT_EQ(c.gsiteLevel, result("GSITE")->level) << c.oursSeconds;
    if (c.gsiteLevel == TEST_WARNING) {
      EXPECT_EQ((std::vector<std::string>{"You are in site B but we think you", "should be in A."}), comments("GSITE"));
    }
    TearDown();
  }
}

TEST_F(DomainChecksTest, UnknownSubnetEndsWithAdsite) {
  gCheckOptions.domain = "samdom.test";
  dc("a.samdom.test", 0.010, "A").clientSite = "";
  ASSERT_TRUE(dcUpCheck());
  siteCheck();
  EXPECT_EQ((std::vector<std::string>{"This machine's subnet is not known by AD.", "We guess you should be in the site A."}),
            comments("ADSITE"));
  EXPECT_EQ(nullptr, result("GSITE"));
}

TEST_F(DomainChecksTest, SiteUpCountsWorkingDcsOfOurSite) {
  gCheckOptions.domain = "samdom.test";
  gCheckOptions.site = "A";
  dc("a.samdom.test", 0.010, "A", DC_FAILED);
  dc("b.samdom.test", 0.010, "B");
  siteUpCheck("samdom.test");
  EXPECT_EQ(std::vector<std::string>{"No working domain controllers were found in this site."}, comments("SITEUP"));
  dc("c.samdom.test", 0.010, "A");
  gResults.clear();
  siteUpCheck("samdom.test");
  EXPECT_EQ(TEST_PASS, result("SITEUP")->level);
}

TEST_F(DomainChecksTest, ProbeLineRecordsAndFlags) {
  const struct {
    int outcome;
    bool failed;
  } cases[] = {{PROBE_OK, false}, {PROBE_TIMEOUT, true}, {PROBE_REFUSED, true}};
  for (const auto& c : cases) {
    std::list<PortResult> list;
    bool failed = false;
    portProbeLine(list, c.outcome, "kerb(88)/udp", "127.0.0.2", failed, nowSeconds());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("kerb(88)/udp", list.front().label);
    EXPECT_EQ(c.outcome, list.front().outcome);
    EXPECT_GE(list.front().elapsed, 0.0);
    EXPECT_EQ(c.failed, failed);
  }
}

// A UDP peer on address:port that answers every datagram with what reply
// makes of it (nothing for an empty answer), on a thread of its own.
class UdpPeer {
 public:
  typedef std::function<std::string(const std::string&)> Reply;
  UdpPeer(const char* address, uint16_t port, Reply reply) : m_reply(reply) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin = net_testing::ipv4(address, port);
    m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    if (m_ok) m_thread = std::thread([this] { serve(); });
  }
  ~UdpPeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  bool ok() const { return m_ok; }

 private:
  void serve() {
    while (!m_stop) {
      pollfd p = {m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[2048];
      sockaddr_in from;
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      const std::string answer = m_reply(std::string(buffer, static_cast<size_t>(n)));
      if (!answer.empty())
        ::sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
  Reply m_reply;
  int m_fd = -1;
  bool m_ok = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

const uint32_t NTP_EPOCH_OFFSET = 2208988800u;
// A clock that answers with the NTP time of the Unix epoch: a reading of 0.
const int ZERO_CLOCK = 1000000;

// An SNTP server reply to request whose transmit time is now + ahead
// seconds, or the Unix epoch itself for ZERO_CLOCK.
std::string ntpReply(const std::string& request, int ahead) {
  if (request.size() < 48) return std::string();
  std::string reply(48, '\0');
  reply[0] = 0x24;  // version 4, server
  reply[1] = 2;
  reply.replace(24, 8, request, 40, 8);  // originate = the client's transmit time
  const uint32_t seconds = ahead == ZERO_CLOCK ? NTP_EPOCH_OFFSET
                                               : static_cast<uint32_t>(::time(nullptr) + ahead + NTP_EPOCH_OFFSET);
  for (size_t at : {size_t(32), size_t(40)})
    for (int i = 0; i < 4; ++i) reply[at + i] = static_cast<char>((seconds >> (24 - 8 * i)) & 0xff);
  return reply;
}

// A connectionless LDAP answer to a search: only its end, with result code
// 53 (unwilling to perform), under the request's message id.
std::string ldapRefusal(const std::string& request) {
  if (request.size() < 5 || request[0] != 0x30) return std::string();
  size_t at = 2;
  if (static_cast<unsigned char>(request[1]) & 0x80) at += static_cast<unsigned char>(request[1]) & 0x7f;
  if (at + 2 > request.size() || request[at] != 0x02) return std::string();
  const size_t idLength = static_cast<unsigned char>(request[at + 1]);
  const std::string id = request.substr(at, 2 + idLength);
  const std::string done = std::string("\x65\x07\x0a\x01\x35\x04\x00\x04\x00", 9);
  const std::string body = id + done;
  return std::string(1, '\x30') + static_cast<char>(body.size()) + body;
}

// Peers on loopback addresses of the test's own network namespace; the
// detail stream goes to a file.
class DomainPeersTest : public DomainChecksTest {
 protected:
  void SetUp() override {
    DomainChecksTest::SetUp();
    REQUIRE_NETNS(m_ns);
    m_detail = m_tmp.file("detail");
    switchDetailToFile(m_detail);
    gCheckOptions.domain = "samdom.test";
  }
  void TearDown() override {
    domainTable("samdom.test").clear();
    DomainChecksTest::TearDown();
  }
  std::string detail() {
    detailStream().flush();
    return vorn_test::readFile(m_detail);
  }
  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_tmp;
  std::string m_detail;
};

struct SyncCase {
  const char* name;
  std::vector<int> clocks;  // seconds each DC runs ahead, or ZERO_CLOCK
  int level;
  const char* firstComment;  // null: none
};

// A DC whose clock reads 0 has not answered: it must not count as a DC
// whose clock is more than fifty years behind.
TEST_F(DomainPeersTest, SyncCheckCountsAZeroClockAsNoAnswer) {
  const SyncCase cases[] = {
      {"a clock that reads 0", {0, ZERO_CLOCK}, TEST_WARNING, "One or more DCs failed to respond correctly. Either:"},
      {"a clock two minutes ahead", {0, 120}, TEST_FAILED, "The DCs are NOT all synchronized."},
      {"clocks two seconds apart", {0, 2}, TEST_PASS, nullptr},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    domainTable("samdom.test").clear();
    gResults.clear();
    std::vector<std::unique_ptr<UdpPeer>> clocks;
    for (size_t i = 0; i < c.clocks.size(); ++i) {
      const std::string address = "127.0.0." + std::to_string(2 + i);
      const int ahead = c.clocks[i];
      clocks.emplace_back(new UdpPeer(address.c_str(), 123, [ahead](const std::string& r) { return ntpReply(r, ahead); }));
      ASSERT_TRUE(clocks.back()->ok()) << address;
      DCRecord& record = domainTable("samdom.test")[address];
      record.hostName = address;
      record.domain = "samdom.test";
    }
    syncCheck();
    ASSERT_NE(nullptr, result("ADSYNC"));
    EXPECT_EQ(c.level, result("ADSYNC")->level);
    const std::vector<std::string> got = comments("ADSYNC");
    if (c.firstComment == nullptr) {
      EXPECT_TRUE(got.empty()) << got.front();
    } else {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(c.firstComment, got.front());
    }
  }
  EXPECT_NE(std::string::npos, detail().find("couldnt get clock of domain 127.0.0.3: no answer\n")) << detail();
}

// A DC whose LDAP service answers the UDP probe with an error is that
// probe's "refused", with the error on the detail stream; the run goes on.
TEST_F(DomainPeersTest, LdapUdpProbeErrorIsARefusal) {
  UdpPeer ldap("127.0.0.5", 389, ldapRefusal);
  ASSERT_TRUE(ldap.ok());
  int outcome = PROBE_OK;
  EXPECT_NO_THROW(outcome = ldapUdpProbe("127.0.0.5"));
  EXPECT_EQ(PROBE_REFUSED, outcome);
  EXPECT_NE(std::string::npos, detail().find("Server is unwilling to perform")) << detail();
}

}  // namespace
