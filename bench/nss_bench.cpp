// Lookups per second of getpwnam_r through the audit NSS module (a client
// context and a collector connection per lookup, against the stand-in
// collector) beside glibc's files module for the same user in the same run.
// Prints both rates and their ratio. Run by hand as root (it makes its own
// mount namespace): nss_bench [lookups]
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nss/include/nsslam.h"

namespace {

void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void writeFile(const std::string& path, const std::string& text) {
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) die("mkdir");
  std::ofstream(path) << text;
}

void tmpfs(const char* dir) {
  ::mkdir(dir, 0755);
  if (::mount("tmpfs", dir, "tmpfs", 0, "mode=0755") != 0) die(dir);
}

void bind(const std::string& src, const char* dst) {
  if (::mount(src.c_str(), dst, nullptr, MS_BIND, nullptr) != 0) die(dst);
}

std::string copyOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  const int lookups = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (::unshare(CLONE_NEWNS) != 0) die("unshare (run as root)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) die("private mounts");
  char scratch[] = "/tmp/nss_bench.XXXXXX";
  if (::mkdtemp(scratch) == nullptr) die("mkdtemp");
  const std::string dir = scratch;
  tmpfs(scratch);
  for (const char* d : {"/etc/pelquin", "/etc/morvex", "/var/morvex", "/var/pelquin", "/var/log"}) tmpfs(d);
  const std::string alice = "alice:x:1001:1001::/home/alice:/bin/bash\n";
  writeFile(dir + "/passwd", "root:x:0:0:root:/root:/bin/bash\n" + alice);
  writeFile(dir + "/users", alice);
  writeFile(dir + "/nsswitch.conf", "passwd: files\n");
  bind(dir + "/passwd", "/etc/passwd");
  bind(dir + "/nsswitch.conf", "/etc/nsswitch.conf");
  writeFile("/etc/pelquin/pelquin.conf", "log = INFO\n");
  writeFile("/etc/morvex/user.ignore", "");
  writeFile(dir + "/fenx", "auditlevel 0\n");
  ::setenv("FENX_STANDIN_FIXTURE", (dir + "/fenx").c_str(), 1);
  ::mkdir((dir + "/up").c_str(), 0755);
  ::mkdir((dir + "/work").c_str(), 0755);
  std::string opts = "lowerdir=/usr,upperdir=" + dir + "/up,workdir=" + dir + "/work";
  if (::mount("overlay", "/usr", "overlay", 0, opts.c_str()) != 0) die("overlay /usr");
  writeFile("/usr/sbin/kelvard", "");
  writeFile("/usr/bin/zorqx/bash", "");
  writeFile("/usr/share/morvex/lib/libfenx.so", copyOf(FENX_STANDIN_LIB));

  pid_t collector = ::fork();
  if (collector == 0) {
    ::execl(VESK_NSS_STANDIN_BIN, "vesk_nss_standin", "/var/pelquin/audit", (dir + "/users").c_str(),
            (dir + "/record").c_str(), (char*)nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 5000 && ::access("/var/pelquin/audit", F_OK) != 0; ++i) ::usleep(1000);
  NssModuleLoad();

  std::vector<char> buffer(4096);
  struct passwd pw;
  int err = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i)
    if (_nss_pelquin_getpwnam_r("alice", &pw, buffer.data(), buffer.size(), &err) != NSS_STATUS_SUCCESS)
      die("module lookup");
  double module = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) {
    struct passwd* out = nullptr;
    if (::getpwnam_r("alice", &pw, buffer.data(), buffer.size(), &out) != 0 || out == nullptr) die("files lookup");
  }
  double files = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::kill(collector, SIGTERM);
  ::waitpid(collector, nullptr, 0);
  std::printf("module (collector): %.0f lookups/s\n", lookups / module);
  std::printf("glibc files:        %.0f lookups/s\n", lookups / files);
  std::printf("ratio files/module: %.1f\n", files > 0 ? module / files : 0.0);
  return 0;
}
