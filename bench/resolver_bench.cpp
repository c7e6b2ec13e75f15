// Rates of cached host lookups through the program's getaddrinfo (linked as
// tolvek links it, exporting the resolver entry points) against the C
// library's own resolver, both asking the same dnsmasq on loopback. A program
// to run by hand as root, not a test:
//
//   resolver_bench [seconds per side, default 2]
//
// It moves itself into private mount and network namespaces (only loopback),
// starts dnsmasq on 127.0.0.53 with one host record, binds a resolv.conf,
// hosts file and nsswitch.conf naming only that server over the real ones and
// points the program's resolver at it, so that no query leaves the namespace.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "juvo/util/include/properties.h"

namespace {

const char DNS_ADDRESS[] = "127.0.0.53";
const char BENCH_NAME[] = "bench.example.test";
const char BENCH_ADDRESS[] = "192.0.2.80";

typedef int (*GetaddrinfoFn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
typedef void (*FreeaddrinfoFn)(struct addrinfo*);

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "resolver_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) die("cannot write " + path);
}

void bindOver(const std::string& source, const std::string& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
    die(sysError("bind " + source + " over " + target));
}

void tmpfsOver(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0) die(sysError("tmpfs over " + dir));
}

// Private mounts and a network namespace holding only an up loopback.
void isolate() {
  if (::geteuid() != 0) die("needs root (private namespaces, dnsmasq on port 53)");
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) die(sysError("unshare"));
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) die(sysError("make mounts private"));
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) die(sysError("read loopback flags"));
  ifr.ifr_flags |= IFF_UP;
  if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) die(sysError("bring loopback up"));
  ::close(fd);
}

// One A query to the server; true when any answer came within millis.
bool serverAnswers(int millis) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(53);
  ::inet_pton(AF_INET, DNS_ADDRESS, &sin.sin_addr);
  static const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x05ready\x04test\x00\x00\x01\x00\x01";
  bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof sin) == 0 &&
            ::send(fd, query, sizeof query - 1, 0) == static_cast<ssize_t>(sizeof query - 1);
  if (ok) {
    struct pollfd pfd = {fd, POLLIN, 0};
    char reply[512];
    ok = ::poll(&pfd, 1, millis) == 1 && ::recv(fd, reply, sizeof reply, 0) >= 12;
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

pid_t startDnsmasq(const std::string& dir) {
  const std::string conf = dir + "/dnsmasq.conf";
  writeText(conf, std::string("host-record=") + BENCH_NAME + "," + BENCH_ADDRESS + "\n");
  const std::string listen = std::string("--listen-address=") + DNS_ADDRESS;
  const std::string confArg = "--conf-file=" + conf;
  const std::string log = dir + "/dnsmasq.log";
  pid_t pid = ::fork();
  if (pid < 0) die(sysError("fork"));
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null >= 0) ::dup2(null, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    const char* argv[] = {"/usr/sbin/dnsmasq", "--no-daemon", "--no-resolv", "--no-hosts", "--port=53",
                          listen.c_str(), "--bind-interfaces", confArg.c_str(), "--pid-file=", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  // A refused probe returns at once: wait by the clock, at most 5 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) die("dnsmasq did not start; see " + log);
    if (serverAnswers(100)) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  die("dnsmasq did not answer on 127.0.0.53:53");
}

void stopDnsmasq(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

struct Rate {
  long lookups = 0;
  double seconds = 0;
  double perSecond() const { return seconds > 0 ? lookups / seconds : 0; }
};

// Lookups of the bench name through one getaddrinfo for about seconds;
// every answer must be the record of the server.
Rate measure(GetaddrinfoFn lookup, FreeaddrinfoFn release, double seconds) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  Rate rate;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      struct addrinfo* res = nullptr;
      const int rc = lookup(BENCH_NAME, "389", &hints, &res);
      if (rc != 0) die(std::string("lookup failed: ") + ::gai_strerror(rc));
      char text[INET_ADDRSTRLEN] = "";
      ::inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
      release(res);
      if (std::strcmp(text, BENCH_ADDRESS) != 0) die(std::string("unexpected answer ") + text);
      ++rate.lookups;
    }
    rate.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rate.seconds >= seconds) return rate;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (seconds <= 0) die("usage: resolver_bench [seconds per side]");

  isolate();
  char scratch[] = "/tmp/resolver-bench.XXXXXX";
  if (::mkdtemp(scratch) == nullptr) die(sysError("mkdtemp"));
  const std::string dir = scratch;
  writeText(dir + "/resolv.conf", std::string("nameserver ") + DNS_ADDRESS + "\n");
  writeText(dir + "/hosts", "127.0.0.1 localhost\n");
  writeText(dir + "/nsswitch.conf", "hosts: files dns\nservices: files\n");
  bindOver(dir + "/resolv.conf", "/etc/resolv.conf");
  bindOver(dir + "/hosts", "/etc/hosts");
  bindOver(dir + "/nsswitch.conf", "/etc/nsswitch.conf");
  struct stat st;
  if (::stat("/run/nscd", &st) == 0) tmpfsOver("/run/nscd");  // no cache daemon between glibc and the server
  tmpfsOver("/etc/morvex");
  tmpfsOver("/var/morvex");
  writeText("/etc/morvex/morvex.conf", std::string("dns.servers: ") + DNS_ADDRESS + "\n");
  vorn::Props(false, true);

  const pid_t dnsmasq = startDnsmasq(dir);

  // The C library's own functions, whatever the program exports.
  void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (libc == nullptr) die(std::string("libc: ") + ::dlerror());
  GetaddrinfoFn libcLookup = reinterpret_cast<GetaddrinfoFn>(::dlsym(libc, "getaddrinfo"));
  FreeaddrinfoFn libcFree = reinterpret_cast<FreeaddrinfoFn>(::dlsym(libc, "freeaddrinfo"));
  if (libcLookup == nullptr || libcFree == nullptr) die("no getaddrinfo in libc");
  if (reinterpret_cast<void*>(libcLookup) == reinterpret_cast<void*>(&::getaddrinfo))
    die("the program does not export its own getaddrinfo");

  // The first lookup of ours fills its DNS cache; later ones are answered from it.
  measure(&::getaddrinfo, &::freeaddrinfo, 0);
  measure(libcLookup, libcFree, 0);
  const Rate ours = measure(&::getaddrinfo, &::freeaddrinfo, seconds);
  const Rate theirs = measure(libcLookup, libcFree, seconds);

  stopDnsmasq(dnsmasq);
  ::dlclose(libc);
  ::unlink((dir + "/dnsmasq.conf").c_str());
  ::unlink((dir + "/dnsmasq.log").c_str());
  ::unlink((dir + "/resolv.conf").c_str());
  ::unlink((dir + "/hosts").c_str());
  ::unlink((dir + "/nsswitch.conf").c_str());
  ::rmdir(dir.c_str());

  std::printf("lookups of %s against dnsmasq on %s:53, %.1f s each\n", BENCH_NAME, DNS_ADDRESS, seconds);
  std::printf("  program's getaddrinfo (cached): %10.0f lookups/s (%ld in %.2f s)\n", ours.perSecond(), ours.lookups,
              ours.seconds);
  std::printf("  C library's getaddrinfo:        %10.0f lookups/s (%ld in %.2f s)\n", theirs.perSecond(),
              theirs.lookups, theirs.seconds);
  if (theirs.perSecond() > 0) std::printf("  ratio: %.1f\n", ours.perSecond() / theirs.perSecond());
  return 0;
}
