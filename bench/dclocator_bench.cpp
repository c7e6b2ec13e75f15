// Time to the first usable DC of a domain through getDCForDomain (cold
// caches, no favourite) against Samba's "net ads lookup" on the same
// records, with k silent candidates at SRV priority 0 ahead of the live DC
// at priority 10. A program to run by hand as root, not a test:
//
//   dclocator_bench [source directory of the repository, default .]
//
// It moves itself into private mount and network namespaces (only
// loopback), starts dnsmasq on 127.0.0.53 and a scripted DC on 127.0.0.2
// (the connectionless LDAP responder of the tests answering with the
// captured Samba reply, listeners on its TCP ports, and chronyd serving SNTP
// as the time server that the reply's flags announce); silent candidates are
// UDP sockets on further addresses that never answer. Each locator run is
// a fresh child process, so that no cache, site or favourite carries over.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "juvo/util/include/netstate.h"

namespace {

using namespace bench_netns;

const char DNS_ADDRESS[] = "127.0.0.53";
const char DC_ADDRESS[] = "127.0.0.2";
const char DOMAIN[] = "samdom.test";
const char SITE[] = "Default-First-Site-Name";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string silentAddress(int i) { return "127.0.1." + std::to_string(10 + i); }
std::string silentName(int i) { return "silent" + std::to_string(i) + "." + DOMAIN; }

int boundSocket(int type, const std::string& address, uint16_t port) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof sin) != 0)
    die(sysError("bind " + address + ":" + std::to_string(port)));
  if (type == SOCK_STREAM && ::listen(fd, 64) != 0) die(sysError("listen"));
  return fd;
}

// The records of one round: k silent candidates and the live DC, under the
// whole domain, the DC locator name and the site, both kinds.
std::string dnsConfig(int k) {
  std::string conf = std::string("host-record=dc1.") + DOMAIN + "," + DC_ADDRESS + "\n";
  for (int i = 0; i < k; ++i) conf += "host-record=" + silentName(i) + "," + silentAddress(i) + "\n";
  const std::string names[] = {std::string("_ldap._tcp.") + DOMAIN, std::string("_ldap._tcp.dc._msdcs.") + DOMAIN,
                               std::string("_ldap._tcp.") + SITE + "._sites." + DOMAIN,
                               std::string("_ldap._tcp.") + SITE + "._sites.dc._msdcs." + DOMAIN};
  for (const std::string& name : names) {
    for (int i = 0; i < k; ++i) conf += "srv-host=" + name + "," + silentName(i) + ",389,0,100\n";
    conf += "srv-host=" + name + ",dc1." + DOMAIN + ",389,10,100\n";
  }
  return conf;
}

// getDCForDomain in a child process; the seconds it took, -1 when it found none.
double locatorRun() {
  // No favourite and no site of an earlier round.
  if (std::system("rm -f /var/morvex/*") != 0) die("cannot empty /var/morvex");
  int fds[2];
  if (::pipe(fds) != 0) die(sysError("pipe"));
  pid_t pid = ::fork();
  if (pid < 0) die(sysError("fork"));
  if (pid == 0) {
    ::close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const std::string dc = NetworkState::getDCForDomain(DOMAIN, ServiceType::LDAP, false, "", false);
    double seconds = dc.empty() ? -1.0 : secondsSince(start);
    if (::write(fds[1], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  double seconds = -1.0;
  if (::read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1.0;
  ::close(fds[0]);
  int status;
  ::waitpid(pid, &status, 0);
  return seconds;
}

// "net ads lookup" with the scratch configuration (its caches in
// samba/ emptied first); -1 when it failed.
double netRun(const std::string& dir) {
  if (std::system(("rm -rf " + dir + "/samba && mkdir " + dir + "/samba").c_str()) != 0) die("cannot empty samba/");
  const std::string conf = dir + "/smb.conf";
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(("/usr/bin/net ads lookup -s " + conf + " >/dev/null 2>&1").c_str());
  const double seconds = secondsSince(start);
  return rc == 0 ? seconds : -1.0;
}

pid_t startResponder(const std::string& source, const std::string& dir) {
  std::ifstream in(source + "/tests/fixtures/siteinfo/samba_netlogon.hex");
  std::stringstream hex;
  hex << in.rdbuf();
  std::string answer = hex.str();
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  if (answer.empty()) die("no captured reply under " + source + "/tests/fixtures/siteinfo");
  const std::string ready = dir + "/ready";
  const std::string script = source + "/tests/fixtures/siteinfo/cldap_responder.py";
  pid_t pid = ::fork();
  if (pid < 0) die(sysError("fork"));
  if (pid == 0) {
    const std::string log = dir + "/requests";
    const char* argv[] = {"/usr/bin/python3", script.c_str(), DC_ADDRESS, "entry", answer.c_str(), ready.c_str(),
                          log.c_str(), nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::access(ready.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline) die("the scripted DC did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  programName() = "dclocator_bench";
  const std::string source = argc > 1 ? argv[1] : ".";
  isolate();
  char scratch[] = "/tmp/dclocator_bench.XXXXXX";
  if (::mkdtemp(scratch) == nullptr) die(sysError("mkdtemp"));
  const std::string dir = scratch;
  writeText(dir + "/resolv.conf", std::string("nameserver ") + DNS_ADDRESS + "\n");
  writeText(dir + "/hosts", "127.0.0.1 localhost\n");
  bindOver(dir + "/resolv.conf", "/etc/resolv.conf");
  bindOver(dir + "/hosts", "/etc/hosts");
  writeText(dir + "/smb.conf", std::string("[global]\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ads\n"
                                           "\tname resolve order = host\n\tdisable netbios = yes\n\tlock directory = ") +
                                   dir + "/samba\n\tstate directory = " + dir + "/samba\n\tcache directory = " +
                                   dir + "/samba\n\tprivate dir = " + dir + "/samba\n");

  const int kMax = 8;
  std::vector<int> sockets;
  for (uint16_t port : {389, 3268, 88, 464}) sockets.push_back(boundSocket(SOCK_STREAM, DC_ADDRESS, port));
  for (int i = 0; i < kMax; ++i) sockets.push_back(boundSocket(SOCK_DGRAM, silentAddress(i), 389));
  const pid_t responder = startResponder(source, dir);
  const pid_t timeServer = startChronyd(dir, DC_ADDRESS);

  std::printf("first DC of %s, k silent candidates ahead of the live DC\n", DOMAIN);
  std::printf("%3s %14s %14s %8s\n", "k", "locator (s)", "net ads (s)", "ratio");
  for (int k : {0, 1, 2, 4, 8}) {
    const pid_t dns = startDnsmasq(dir, DNS_ADDRESS, dnsConfig(k));
    const double locator = locatorRun();
    const double net = netRun(dir);
    stopProcess(dns);
    if (locator < 0 || net < 0)
      std::printf("%3d %14.3f %14.3f %8s\n", k, locator, net, "failed");
    else
      std::printf("%3d %14.3f %14.3f %8.2f\n", k, locator, net, net / locator);
  }
  stopProcess(timeServer);
  stopProcess(responder);
  for (int fd : sockets) ::close(fd);
  return 0;
}
