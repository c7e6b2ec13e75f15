// A private slapd for the benchmark programs: the program isolates itself
// first (bench_netns::isolate: only loopback, so nothing else is contacted)
// and starts a disposable OpenLDAP server there through tests/peers/slapd.sh,
// loaded with the LDIF text it gives. Needs JUVO_SOURCE_DIR (the repository
// root) defined by the build.
#ifndef BENCH_BENCH_SLAPD_H_
#define BENCH_BENCH_SLAPD_H_

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_netns.h"
#include "tests/support/peer_env.h"

namespace bench_slapd {

using bench_netns::run;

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
