// Helpers of the DNS tests: a dnsmasq that serves only the records a test
// gives it on a loopback address, port 53 (UDP and TCP), and a private
// /etc/resolv.conf and /etc/hosts bound over the real ones in the test's
// mount namespace, so that no lookup of a test ever reaches the machine's
// configured resolver; a scripted DNS server of the test's own (FakeDns);
// also the lines of the test log that hold a text.
//
// Port 53 of a loopback address is shared by every process of a network
// namespace: start servers inside a net_testing::PrivateNetns (net_testing.h),
// whose loopback interface carries all of 127.0.0.0/8, so that parallel
// tests never meet. Typical use:
//
//   net_testing::PrivateNetns ns;
//   REQUIRE_NETNS(ns);
//   REQUIRE_PRIVATE_MOUNTS();
//   dns_testing::Dnsmasq dns("127.0.0.53");
//   dns.hostRecord("web.example.test", "192.0.2.1");
//   REQUIRE_DNSMASQ(dns);                 // starts it, or skips with the reason
//   ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({dns.address()})));
#ifndef TESTS_SUPPORT_DNS_TESTING_H_
#define TESTS_SUPPORT_DNS_TESTING_H_

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace dns_testing {

const char* const DNSMASQ_PATH = "/usr/sbin/dnsmasq";

// Sends one A query for name to address:53 over UDP and waits at most
// millis for any answer from there. True when one came.
inline bool udpServerAnswers(const std::string& address, const std::string& name, int millis) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(53);
  bool ok = ::inet_pton(AF_INET, address.c_str(), &sin.sin_addr) == 1 &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
  if (ok) {
    std::string query("\x4a\x11\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    std::stringstream labels(name);
    std::string label;
    while (std::getline(labels, label, '.'))
      if (!label.empty()) query += static_cast<char>(label.size()) + label;
    query += std::string("\x00\x00\x01\x00\x01", 5);
    ok = ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size());
  }
  if (ok) {
    pollfd pfd = {fd, POLLIN, 0};
    char reply[512];
    ok = ::poll(&pfd, 1, millis) == 1 && ::recv(fd, reply, sizeof reply, 0) >= 12;
  }
  ::close(fd);
  return ok;
}

// A dnsmasq child process that answers from the records given before start()
// and nothing else: no upstream server, no hosts file, no resolv.conf, so it
// never forwards a query anywhere. Stopped (SIGTERM, then SIGKILL) by stop()
// or the destructor.
class Dnsmasq {
 public:
  // address: a loopback address 127.0.0.X on which it listens, port 53.
  explicit Dnsmasq(const std::string& address = "127.0.0.53") : m_address(address) {}
  ~Dnsmasq() { stop(); }
  Dnsmasq(const Dnsmasq&) = delete;
  Dnsmasq& operator=(const Dnsmasq&) = delete;

  // A records (and their PTR records) of one or more comma-separated names.
  Dnsmasq& hostRecord(const std::string& names, const std::string& ipv4) {
    return line("host-record=" + names + "," + ipv4);
  }
  // An SRV record of service ("_ldap._tcp.example.test") for target.
  Dnsmasq& srvHost(const std::string& service, const std::string& target, int port, int priority = 0,
                   int weight = 0) {
    return line("srv-host=" + service + "," + target + "," + std::to_string(port) + "," +
                std::to_string(priority) + "," + std::to_string(weight));
  }
  // A PTR record: ptrName ("10.2.0.192.in-addr.arpa") names target.
  Dnsmasq& ptrRecord(const std::string& ptrName, const std::string& target) {
    return line("ptr-record=" + ptrName + "," + target);
  }
  Dnsmasq& txtRecord(const std::string& name, const std::string& text) {
    return line("txt-record=" + name + ",\"" + text + "\"");
  }
  // Any further line of dnsmasq's configuration file syntax
  // ("cname=alias,target", "address=/blocked.test/", ...).
  Dnsmasq& line(const std::string& text) {
    m_lines.push_back(text);
    return *this;
  }

  // Writes the configuration, starts dnsmasq and waits (at most 5 s) until
  // it answers over UDP. False with the reason in *err when it cannot run.
  bool start(std::string* err = nullptr) {
    if (m_pid > 0) return true;
    if (::geteuid() != 0) return fail(err, "dnsmasq needs root for port 53");
    if (::access(DNSMASQ_PATH, X_OK) != 0) return fail(err, std::string(DNSMASQ_PATH) + " is not installed");
    m_dir.reset(new vorn_test::TempDir());
    // dnsmasq reads the file as root before it drops to its own user.
    std::string conf;
    for (const std::string& l : m_lines) conf += l + "\n";
    vorn_test::writeFile(confPath(), conf, 0644);
    const std::string listen = "--listen-address=" + m_address;
    const std::string confArg = "--conf-file=" + confPath();
    const std::string logFile = logPath();
    pid_t pid = ::fork();
    if (pid < 0) return fail(err, std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDONLY);
      int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null >= 0) ::dup2(null, 0);
      if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
      }
      const char* argv[] = {DNSMASQ_PATH, "--no-daemon", "--no-resolv", "--no-hosts", "--port=53",
                            listen.c_str(), "--bind-interfaces", confArg.c_str(), "--pid-file=", nullptr};
      ::execv(DNSMASQ_PATH, const_cast<char* const*>(argv));
      ::_exit(127);
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return fail(err, "dnsmasq exited at start: " + log());
      }
      if (udpServerAnswers(m_address, "ready.probe.test", 100)) return true;
    }
    stop();
    return fail(err, "dnsmasq did not answer on " + m_address + ":53 within 5 s: " + log());
  }

  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 300 && !reaped; ++i) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }

  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  const std::string& address() const { return m_address; }
  // What dnsmasq wrote to its standard output and error so far.
  std::string log() const { return m_dir ? vorn_test::readFile(logPath()) : std::string(); }

 private:
  static bool fail(std::string* err, const std::string& why) {
    if (err) *err = why;
    return false;
  }
  std::string confPath() const { return m_dir->file("dnsmasq.conf"); }
  std::string logPath() const { return m_dir->file("dnsmasq.log"); }

  const std::string m_address;
  std::vector<std::string> m_lines;
  std::unique_ptr<vorn_test::TempDir> m_dir;
  pid_t m_pid = -1;
};

// Starts the server or skips the test with the reason.
#define REQUIRE_DNSMASQ(server)                                          \
  do {                                                                   \
    std::string dnsmasq_err_;                                            \
    if (!(server).start(&dnsmasq_err_)) GTEST_SKIP() << dnsmasq_err_;    \
  } while (0)

// resolv.conf text naming only the given servers, with optional search and
// options lines.
inline std::string resolvConf(const std::vector<std::string>& servers, const std::string& search = "",
                              const std::string& options = "") {
  std::string text;
  for (const std::string& s : servers) text += "nameserver " + s + "\n";
  if (!search.empty()) text += "search " + search + "\n";
  if (!options.empty()) text += "options " + options + "\n";
  return text;
}

// The directory holding the files bound over the fixed paths; it lives as
// long as the test process.
inline const vorn_test::TempDir& boundFilesDir() {
  static vorn_test::TempDir dir;
  return dir;
}

// Writes content to a private file and binds it over target (which must
// exist) in the test's mount namespace. Needs REQUIRE_PRIVATE_MOUNTS().
// Binding again puts the new content on top.
inline bool bindFileOver(const std::string& target, const std::string& content, std::string* err = nullptr) {
  if (!vorn_test::havePrivateMounts()) {
    if (err) *err = "no private mount namespace: " + vorn_test::privateMountsReason();
    return false;
  }
  static int serial = 0;
  std::string name = target;
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string path = boundFilesDir().file(name + "." + std::to_string(++serial));
  vorn_test::writeFile(path, content, 0644);
  return vorn_test::bindMount(path, target, err);
}

// A private /etc/resolv.conf (use resolvConf() for the text).
inline bool bindResolvConf(const std::string& content, std::string* err = nullptr) {
  return bindFileOver("/etc/resolv.conf", content, err);
}

// A private /etc/hosts.
inline bool bindHosts(const std::string& content, std::string* err = nullptr) {
  return bindFileOver("/etc/hosts", content, err);
}

// The private files of a resolver test: fresh, empty /etc/morvex,
// /var/morvex and /var/log, and /etc/resolv.conf and /etc/hosts with the
// given texts, so that neither the machine's configuration and settings nor
// its name sources take part. Needs REQUIRE_PRIVATE_MOUNTS(). False with the
// reason in *err.
inline bool privateResolverFiles(const std::string& resolvConfText, const std::string& hostsText,
                                 std::string* err = nullptr) {
  for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"})
    if (!vorn_test::mountTmpfs(dir, err)) return false;
  return bindResolvConf(resolvConfText, err) && bindHosts(hostsText, err);
}

// The common set-up of a resolver test: a network namespace of its own (port
// 53 of every 127.0.0.x is the test's), and the private files of
// privateResolverFiles with the given texts.
class ResolverFixture : public ::testing::Test {
 protected:
  // Called first by SetUp, which returns when IsSkipped() || HasFatalFailure().
  void enterPrivateResolver(const std::string& resolvConfText, const std::string& hostsText) {
    REQUIRE_PRIVATE_MOUNTS();
    m_netns.reset(new net_testing::PrivateNetns);
    REQUIRE_NETNS(*m_netns);
    std::string err;
    ASSERT_TRUE(privateResolverFiles(resolvConfText, hostsText, &err)) << err;
  }
  std::unique_ptr<net_testing::PrivateNetns> m_netns;
};

// The lines of the test log (log_testing::TEST_LOG, prefix removed) that
// contain text.
inline std::vector<std::string> logLinesWith(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : log_testing::logBodies())
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// The host's name as gethostname gives it.
inline std::string localHostName() {
  char buf[264] = "";
  ::gethostname(buf, sizeof buf - 1);
  return buf;
}

// A DNS server of the test's own: it answers every query over UDP and TCP
// with one RCODE and the question alone (an address query with RCODE 0 also
// gets one PTR record naming ptrTarget, when set), or, with probesOnly,
// answers only the liveness probe (an A query for the local host name) and
// lets every other query go unanswered. It counts what it got per transport.
class FakeDns {
 public:
  FakeDns(const std::string& address, int rcode, bool probesOnly = false)
      : m_address(address), m_rcode(rcode), m_probesOnly(probesOnly) {}
  ~FakeDns() { stop(); }

  bool start() {
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_port = htons(53);
    if (::inet_pton(AF_INET, m_address.c_str(), &sin.sin_addr) != 1) return false;
    m_udp.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    m_tcp.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int one = 1;
    ::setsockopt(m_tcp.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_udp.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return false;
    if (::bind(m_tcp.get(), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return false;
    if (::listen(m_tcp.get(), 16) != 0) return false;
    if (::pipe(m_wake) != 0) return false;
    m_thread = std::thread([this] { loop(); });
    return true;
  }
  void stop() {
    if (!m_thread.joinable()) return;
    if (::write(m_wake[1], "x", 1) != 1) {
    }
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
  }
  void setPtrTarget(const std::string& name) { m_ptrTarget = name; }
  int udpQueries() const { return m_udpQueries.load(); }
  int tcpQueries() const { return m_tcpQueries.load(); }
  const std::string& address() const { return m_address; }

 private:
  // The reply to one query, or nothing.
  bool reply(const std::string& query, std::string& out) {
    if (query.size() < 12) return false;
    size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
      size_t len = static_cast<unsigned char>(query[at]);
      if (at + 1 + len > query.size()) return false;
      if (!name.empty()) name += ".";
      name += query.substr(at + 1, len);
      at += 1 + len;
    }
    if (at + 5 > query.size()) return false;
    const int type = (static_cast<unsigned char>(query[at + 1]) << 8) | static_cast<unsigned char>(query[at + 2]);
    if (m_probesOnly && !(type == 1 && name == localHostName())) return false;
    const bool ptr = type == 12 && m_rcode == 0 && !m_ptrTarget.empty();
    out = query.substr(0, 2);
    out += static_cast<char>(0x81);
    out += static_cast<char>(0x80 | m_rcode);
    out += std::string("\x00\x01\x00", 3);
    out += static_cast<char>(ptr ? 1 : 0);
    out += std::string("\x00\x00\x00\x00", 4);
    out += query.substr(12, at + 5 - 12);
    if (ptr) {
      std::string target;
      std::stringstream labels(m_ptrTarget);
      std::string label;
      while (std::getline(labels, label, '.')) target += static_cast<char>(label.size()) + label;
      target += '\0';
      out += std::string("\xc0\x0c\x00\x0c\x00\x01\x00\x00\x00\x3c", 10);
      out += static_cast<char>(target.size() >> 8);
      out += static_cast<char>(target.size() & 0xFF);
      out += target;
    }
    return true;
  }
  void loop() {
    std::vector<vorn::FdHolder> conns;
    for (;;) {
      std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_udp.get(), POLLIN, 0}, {m_tcp.get(), POLLIN, 0}};
      for (auto& c : conns) fds.push_back({c.get(), POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 10000) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        char buf[4096];
        sockaddr_in from;
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(m_udp.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n > 0) {
          ++m_udpQueries;
          std::string out;
          if (reply(std::string(buf, n), out))
            ::sendto(m_udp.get(), out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
      }
      if (fds[2].revents & POLLIN) conns.emplace_back(::accept(m_tcp.get(), nullptr, nullptr));
      for (size_t i = 3; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        vorn::FdHolder& fd = conns[i - 3];
        unsigned char len[2];
        if (::recv(fd.get(), len, 2, MSG_WAITALL) != 2) {
          fd.reset();
          continue;
        }
        std::string query((len[0] << 8) | len[1], '\0');
        if (!query.empty() && ::recv(fd.get(), &query[0], query.size(), MSG_WAITALL) != (ssize_t)query.size()) {
          fd.reset();
          continue;
        }
        ++m_tcpQueries;
        std::string out;
        if (reply(query, out)) {
          std::string framed;
          framed += static_cast<char>(out.size() >> 8);
          framed += static_cast<char>(out.size() & 0xFF);
          framed += out;
          ::send(fd.get(), framed.data(), framed.size(), MSG_NOSIGNAL);
        }
      }
      std::vector<vorn::FdHolder> open;
      for (auto& c : conns)
        if (c.get() >= 0) open.push_back(std::move(c));
      conns.swap(open);
    }
  }

  const std::string m_address;
  const int m_rcode;
  const bool m_probesOnly;
  std::string m_ptrTarget;
  vorn::FdHolder m_udp, m_tcp;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::atomic<int> m_udpQueries{0}, m_tcpQueries{0};
};

}  // namespace dns_testing

// Starts a FakeDns, or skips the test when its address cannot be bound.
#define REQUIRE_FAKE_DNS(server) \
  do {                           \
    if (!(server).start()) GTEST_SKIP() << "cannot bind " << (server).address() << ":53"; \
  } while (0)

#endif  // TESTS_SUPPORT_DNS_TESTING_H_
