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

#include "bench/bench_netns.h"
#include "juvo/util/include/properties.h"

namespace {

using namespace bench_netns;

const char DNS_ADDRESS[] = "127.0.0.53";
const char BENCH_NAME[] = "bench.example.test";
const char BENCH_ADDRESS[] = "192.0.2.80";

typedef int (*GetaddrinfoFn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
typedef void (*FreeaddrinfoFn)(struct addrinfo*);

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
  bench_netns::programName() = "resolver_bench";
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
  writeText("/etc/morvex/morvex.conf", std::string("dns.servers: ") + DNS_ADDRESS + "\n");
  vorn::Props(false, true);

  const pid_t dnsmasq =
      startDnsmasq(dir, DNS_ADDRESS, std::string("host-record=") + BENCH_NAME + "," + BENCH_ADDRESS + "\n");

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

  stopProcess(dnsmasq);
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
