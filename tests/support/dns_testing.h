// Helpers of the DNS tests: a dnsmasq that serves only the records a test
// gives it on a loopback address, port 53 (UDP and TCP), and a private
// /etc/resolv.conf and /etc/hosts bound over the real ones in the test's
// mount namespace, so that no lookup of a test ever reaches the machine's
// configured resolver; also the lines of the test log that hold a text.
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

#include "support/log_testing.h"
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

// The lines of the test log (log_testing::TEST_LOG, prefix removed) that
// contain text.
inline std::vector<std::string> logLinesWith(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : log_testing::logBodies())
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace dns_testing

#endif  // TESTS_SUPPORT_DNS_TESTING_H_
