// The Samba AD DC of the benchmarks that speak SMB to it: the DC of
// tests/peers/samba-dc.sh in the program's private namespaces, its names
// bound over the host's, the administrator's ticket in a cache of the run
// directory; and the isolation and log file the programs start with.
#ifndef BENCH_BENCH_DC_H_
#define BENCH_BENCH_DC_H_

#include <cstdlib>
#include <map>
#include <string>

#include "bench/bench_netns.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "tests/support/peer_env.h"

namespace bench_dc {

// A private network namespace beside the private host's fresh agent
// directories, the program's log lines in base/bench.log.
inline void isolate(const std::string& base) {
  bench_netns::isolate();
  bench_netns::writeText("/etc/morvex/morvex.conf", "logger.destination: " + base + "/bench.log\n");
  vorn::Props(false, true);
  ConfigureDestination(true);
}

// Stops the DC of a run directory at the program's end, also when it dies
// on the way (bench_netns::die exits).
inline std::string& atExitSettings() {
  static std::string settings;
  return settings;
}
inline void stopAtExit() {
  if (!atExitSettings().empty())
    bench_netns::run(atExitSettings() + JUVO_SOURCE_DIR "/tests/peers/samba-dc.sh stop >/dev/null 2>&1");
}

class Dc {
 public:
  explicit Dc(const std::string& base)
      : m_base(base), m_prefix("SAMBA_DC_BASE=" + base + " SAMBA_DC_DIR=" + base + "/run SAMBA_DC_MODEL=single ") {}
  ~Dc() { stop(); }
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  // Starts the DC (again on its database when keep), with extra smb.conf
  // lines; binds its names over the host's and logs the administrator on.
  void start(const std::string& extra, bool keep) {
    bench_netns::run("mkdir -p " + m_base);
    if (atExitSettings().empty()) std::atexit(stopAtExit);
    atExitSettings() = m_prefix;
    const std::string settings = m_prefix + (keep ? "SAMBA_DC_KEEP=1 " : "") + "SAMBA_DC_CONF_EXTRA='" + extra + "' ";
    m_env = peer_env::exportsOf(
        bench_netns::run(settings + JUVO_SOURCE_DIR "/tests/peers/samba-dc.sh start 2>" + m_base + "/dc.log"));
    m_started = true;
    if (m_env.count("SAMBA_DC_ADDR") == 0)
      bench_netns::die("the Samba DC did not start: " + bench_netns::run("tail -c 1500 " + m_base + "/dc.log"));
    if (!m_bound) {
      bench_netns::bindOver(m_env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf");
      bench_netns::bindOver(m_env["SAMBA_DC_HOSTS"], "/etc/hosts");
      m_bound = true;
    }
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    m_cache = "FILE:" + m_base + "/admin.cc";
    ::setenv("KRB5CCNAME", m_cache.c_str(), 1);
    if (std::system(("printf '%s\\n' '" + m_env["SAMBA_DC_ADMIN_PASSWORD"] +
                     "' | kinit administrator@SAMDOM.TEST >/dev/null 2>&1")
                        .c_str()) != 0)
      bench_netns::die("kinit of the administrator failed");
  }
  void stop() {
    if (m_started) bench_netns::run(m_prefix + JUVO_SOURCE_DIR "/tests/peers/samba-dc.sh stop >/dev/null 2>&1");
    m_started = false;
  }
  std::string host() { return m_env["SAMBA_DC_HOSTNAME"]; }
  // An exported variable ("SAMBA_DC_ADDR", ...).
  std::string value(const std::string& name) { return m_env[name]; }
  std::string netlogon() {
    return m_env["SAMBA_DC_DIR"] + "/dc/state/sysvol/" + m_env["SAMBA_DC_DNSDOMAIN"] + "/scripts";
  }
  const std::string& cache() const { return m_cache; }

 private:
  std::string m_base;
  std::string m_prefix;
  std::map<std::string, std::string> m_env;
  std::string m_cache;
  bool m_started = false;
  bool m_bound = false;
};

}  // namespace bench_dc

#endif  // BENCH_BENCH_DC_H_
