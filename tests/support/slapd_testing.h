// A private slapd for the binding tests (tests/peers/slapd.sh): started in the
// calling thread's network namespace with the LDIF texts given, stopped and
// removed when the object goes; and the LDIF of generated entries.
#ifndef TESTS_SUPPORT_SLAPD_TESTING_H_
#define TESTS_SUPPORT_SLAPD_TESTING_H_

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/testenv.h"
#include "support/peer_env.h"

namespace slapd_testing {

const char* const SUFFIX = "dc=juvo,dc=test";

// An organizational unit ou=<ou>,<SUFFIX> holding n persons cn=<prefix><i>
// (i from 0), each with sn and description "entry <i>".
inline std::string unitLdif(const std::string& ou, int n, const std::string& prefix = "e") {
  std::ostringstream out;
  out << "dn: ou=" << ou << "," << SUFFIX << "\nobjectClass: organizationalUnit\nou: " << ou << "\n\n";
  for (int i = 0; i < n; ++i)
    out << "dn: cn=" << prefix << i << ",ou=" << ou << "," << SUFFIX << "\nobjectClass: person\ncn: " << prefix
        << i << "\nsn: s" << i << "\ndescription: entry " << i << "\n\n";
  return out.str();
}

class Slapd {
 public:
  // Starts slapd with the LDIF texts loaded (each after the base entries).
  explicit Slapd(const std::vector<std::string>& ldifs) {
    if (::geteuid() != 0) {
      m_reason = "needs root";
      return;
    }
    if (::access("/usr/sbin/slapd", X_OK) != 0) {
      m_reason = "slapd is not installed";
      return;
    }
    char tmpl[] = "/tmp/juvo-slapd-test.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      m_reason = "mkdtemp failed";
      return;
    }
    m_dir = tmpl;
    std::string files;
    for (size_t i = 0; i < ldifs.size(); ++i) {
      std::string path = m_dir + "/data" + std::to_string(i) + ".ldif";
      vorn_test::writeFile(path, ldifs[i], 0600);
      files += (files.empty() ? "" : " ") + path;
    }
    std::string script = std::string(JUVO_TEST_SOURCE_DIR) + "/peers/slapd.sh";
    std::string out = vorn_test::commandOutput("SLAPD_DIR=" + m_dir + "/run SLAPD_LDIF='" + files + "' " + script +
                                               " start 2>" + m_dir + "/start.err");
    m_env = peer_env::exportsOf(out);
    if (m_env.count("SLAPD_PID") == 0) {
      m_reason = "slapd did not start: " + vorn_test::readFile(m_dir + "/start.err");
      return;
    }
    m_ok = true;
  }
  ~Slapd() {
    if (m_ok) stop();
    if (!m_dir.empty()) vorn_test::runCommand("rm -rf '" + m_dir + "'");
  }
  Slapd(const Slapd&) = delete;
  Slapd& operator=(const Slapd&) = delete;

  bool ok() const { return m_ok; }
  const std::string& reason() const { return m_reason; }
  std::string env(const std::string& name) const {
    auto it = m_env.find(name);
    return it == m_env.end() ? std::string() : it->second;
  }
  // "127.0.0.6" (the host the binding connects to).
  std::string host() const { return env("SLAPD_ADDR"); }
  std::string user() const { return env("SLAPD_USER"); }
  std::string password() const { return env("SLAPD_PASSWORD"); }
  pid_t pid() const { return static_cast<pid_t>(std::atoi(env("SLAPD_PID").c_str())); }
  // The stats log so far.
  std::string log() const { return vorn_test::readFile(env("SLAPD_LOG")); }
  // The number of stats lines holding text.
  int countLog(const std::string& text) const {
    std::istringstream lines(log());
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  void signal(int sig) const { ::kill(pid(), sig); }
  void stop() {
    std::string script = std::string(JUVO_TEST_SOURCE_DIR) + "/peers/slapd.sh";
    vorn_test::runCommand("SLAPD_DIR=" + env("SLAPD_DIR") + " " + script + " stop >/dev/null 2>&1");
    m_ok = false;
  }

 private:
  bool m_ok = false;
  std::string m_reason;
  std::string m_dir;
  std::map<std::string, std::string> m_env;
};

}  // namespace slapd_testing

#endif  // TESTS_SUPPORT_SLAPD_TESTING_H_
