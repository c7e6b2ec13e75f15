// A private slapd for the benchmark programs: the program moves itself into a
// network namespace of its own (only loopback, so nothing else is contacted)
// and starts a disposable OpenLDAP server there through tests/peers/slapd.sh,
// loaded with the LDIF text it gives. Needs JUVO_SOURCE_DIR (the repository
// root) defined by the build.
#ifndef BENCH_BENCH_SLAPD_H_
#define BENCH_BENCH_SLAPD_H_

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/peer_env.h"

namespace bench_slapd {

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

// A network namespace holding only an up loopback; false (with a message on
// stderr, the program's name first) when that is not possible.
inline bool enterPrivateNetwork(const char* program) {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "%s: run as root (it makes a network namespace)\n", program);
    return false;
  }
  if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
    std::fprintf(stderr, "%s: no private network namespace\n", program);
    return false;
  }
  return true;
}

// One slapd under a fresh directory in /tmp, stopped and removed with the
// object. env holds the start script's exports (SLAPD_ADDR, SLAPD_USER,
// SLAPD_PASSWORD ...); without SLAPD_PID the server did not start.
class Server {
 public:
  // Starts the server with the entries of ldif below the base entries.
  explicit Server(const std::string& ldif) {
    char tmpl[] = "/tmp/juvo-benchslapd.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    m_dir = tmpl;
    std::ofstream out(m_dir + "/bench.ldif");
    out << ldif;
    out.close();
    env = peer_env::exportsOf(run("SLAPD_DIR=" + m_dir + "/run SLAPD_LDIF=" + m_dir + "/bench.ldif " +
                                  JUVO_SOURCE_DIR + "/tests/peers/slapd.sh start"));
  }
  ~Server() {
    if (m_dir.empty()) return;
    if (started()) run("SLAPD_DIR=" + m_dir + "/run " + std::string(JUVO_SOURCE_DIR) + "/tests/peers/slapd.sh stop");
    run("rm -rf '" + m_dir + "'");
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool started() const { return env.count("SLAPD_PID") != 0; }

  std::map<std::string, std::string> env;

 private:
  std::string m_dir;
};

}  // namespace bench_slapd

#endif  // BENCH_BENCH_SLAPD_H_
