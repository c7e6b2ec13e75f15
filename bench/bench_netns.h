// Helpers of the benchmark programs that run their peers in private mount
// and network namespaces: failing with a message, files, bind and tmpfs
// mounts, the isolation itself and a dnsmasq on a loopback address. Every
// benchmark starts on its private host (private_host.cpp): /etc, /var and
// /usr are copy-on-write, /etc/morvex, /var/morvex and /var/log fresh tmpfs,
// so the mounts made here only ever cover that host.
#ifndef BENCH_BENCH_NETNS_H_
#define BENCH_BENCH_NETNS_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace bench_netns {

// The program's name in its error messages; each program sets it first.
inline const char*& programName() {
  static const char* name = "bench";
  return name;
}

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", programName(), what.c_str());
  std::exit(1);
}

inline std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) die("cannot write " + path);
}

inline void bindOver(const std::string& source, const std::string& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
    die(sysError("bind " + source + " over " + target));
}

// A tmpfs over the directory dir, which must be there.
inline void tmpfsOver(const std::string& dir) {
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0) die(sysError("tmpfs over " + dir));
}

// The standard output of a shell command.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Whether the program runs as the machine's root: a program started by
// another user is root of the user namespace of its private host only.
inline bool hostRoot() {
  if (::geteuid() != 0) return false;
  std::ifstream map("/proc/self/uid_map");
  long inside = -1, outside = -1;
  return static_cast<bool>(map >> inside >> outside) && inside == 0 && outside == 0;
}

// A network namespace holding only an up loopback, beside the private host's
// mounts.
inline void isolate() {
  if (!hostRoot()) die("needs root (private namespaces, dnsmasq on port 53)");
  if (::unshare(CLONE_NEWNET) != 0) die(sysError("unshare"));
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) die(sysError("read loopback flags"));
  ifr.ifr_flags |= IFF_UP;
  if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) die(sysError("bring loopback up"));
  ::close(fd);
}

// One UDP request to address:port; true when a reply of at least minReply
// bytes came within millis.
inline bool udpAnswers(const char* address, uint16_t port, const void* request, size_t size, ssize_t minReply,
                       int millis) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &sin.sin_addr);
  bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof sin) == 0 &&
            ::send(fd, request, size, 0) == static_cast<ssize_t>(size);
  if (ok) {
    struct pollfd pfd = {fd, POLLIN, 0};
    char reply[512];
    ok = ::poll(&pfd, 1, millis) == 1 && ::recv(fd, reply, sizeof reply, 0) >= minReply;
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

// One A query to the server at address:53; true when any answer came within millis.
inline bool serverAnswers(const char* address, int millis) {
  static const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x05ready\x04test\x00\x00\x01\x00\x01";
  return udpAnswers(address, 53, query, sizeof query - 1, 12, millis);
}

// One SNTP client request to address:123; true when a reply came within millis.
inline bool timeServerAnswers(const char* address, int millis) {
  const unsigned char request[48] = {0x1b};  // version 3, client mode
  return udpAnswers(address, 123, request, sizeof request, 48, millis);
}

// argv[0] started in a child with stdin from /dev/null and its output in log.
inline pid_t spawnLogged(const char* const* argv, const std::string& log) {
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
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  return pid;
}

// Waits by the clock (a refused probe returns at once) until answers() holds,
// at most seconds; false when it never did. Dies when the server ended.
template <typename Answers>
bool awaitAnswer(pid_t pid, const std::string& what, const std::string& log, int seconds, Answers answers) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) die(what + " did not start; see " + log);
    if (answers()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// dnsmasq on address:53 with the configuration lines, its log in dir.
inline pid_t startDnsmasq(const std::string& dir, const char* address, const std::string& configuration) {
  const std::string conf = dir + "/dnsmasq.conf";
  writeText(conf, configuration);
  const std::string listen = std::string("--listen-address=") + address;
  const std::string confArg = "--conf-file=" + conf;
  const std::string log = dir + "/dnsmasq.log";
  const char* argv[] = {"/usr/sbin/dnsmasq", "--no-daemon", "--no-resolv", "--no-hosts", "--port=53",
                        listen.c_str(), "--bind-interfaces", confArg.c_str(), "--pid-file=", nullptr};
  const pid_t pid = spawnLogged(argv, log);
  if (awaitAnswer(pid, "dnsmasq", log, 5, [&] { return serverAnswers(address, 100); })) return pid;
  ::kill(pid, SIGKILL);
  die(std::string("dnsmasq did not answer on ") + address + ":53");
}

// A DC's time service: "chronyd -x" (never touching the clock) serving SNTP
// on address:123 from its local clock, its files in dir. Under load chronyd
// now and then runs on without its server socket, so a start that does not
// answer within 10 s is made again, up to three times.
inline pid_t startChronyd(const std::string& dir, const char* address) {
  const std::string conf = dir + "/chrony.conf";
  writeText(conf, std::string("bindaddress ") + address + "\nallow 127.0.0.0/8\ncmdport 0\nlocal stratum 10\npidfile " +
                      dir + "/chronyd.pid\ndriftfile " + dir + "/drift\n");
  const std::string log = dir + "/chronyd.log";
  const char* argv[] = {"/usr/sbin/chronyd", "-x", "-d", "-f", conf.c_str(), nullptr};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t pid = spawnLogged(argv, log);
    if (awaitAnswer(pid, "chronyd", log, 10, [&] { return timeServerAnswers(address, 100); })) return pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  die(std::string("chronyd did not answer on ") + address + ":123; see " + log);
}

inline void stopProcess(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

}  // namespace bench_netns

#endif  // BENCH_BENCH_NETNS_H_
