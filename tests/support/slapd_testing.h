// The slapd of tests/peers/slapd.sh for the binding tests, and the LDIF of
// generated entries.
//
// A program's cases share one slapd: the program declares it once at
// namespace scope with the LDIF texts to load (and the script's settings
// words when it needs any),
//
//   const slapd_testing::SharedSlapd g_slapd({slapd_testing::unitLdif("work", 3)});
//
// and a default-constructed Slapd of a case then joins it
// (support/shared_peers.h: slapd runs in the program's network namespace,
// started before the first case). Its log() and countLog() see only what was
// logged after the join. A case that needs a slapd of its own (one it stops
// or kills) makes Slapd(OWN_SLAPD, ldifs) in a network namespace of its own
// (a net_testing::PrivateNetns made first): started with the LDIF texts
// loaded, stopped and removed when the object goes. Without a declaration a
// default-constructed Slapd is one of the case's own too.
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

#include "support/peer_env.h"
#include "support/shared_peers.h"
#include "support/testenv.h"

namespace slapd_testing {

const char* const SUFFIX = "dc=juvo,dc=test";

inline std::string slapdScript() { return std::string(JUVO_TEST_SOURCE_DIR) + "/peers/slapd.sh"; }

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

// The program's one slapd, shared by its cases, with the LDIF texts loaded
// (each after the base entries); settings are the script's "NAME=value"
// words (SLAPD_ADDR, SLAPD_SUFFIX, SLAPD_TIMEOUT, ...). It runs from
// "$PEER_DIR/run", made afresh at each start and removed at the stop.
class SharedSlapd : public shared_peers::Declared<SharedSlapd> {
 public:
  explicit SharedSlapd(const std::vector<std::string>& ldifs = {}, const std::string& settings = "")
      : Declared("slapd", startWith(ldifs.size(), settings),
                 settings + " SLAPD_DIR=\"$PEER_DIR/run\" " + slapdScript() + " stop; rm -rf \"$PEER_DIR/run\"",
                 files(ldifs)) {}

 private:
  // The LDIF texts wait in the peer's directory as data<i>.ldif.
  static std::vector<std::pair<std::string, std::string>> files(const std::vector<std::string>& ldifs) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < ldifs.size(); ++i) out.emplace_back("data" + std::to_string(i) + ".ldif", ldifs[i]);
    return out;
  }
  static std::string startWith(size_t ldifs, const std::string& settings) {
    std::string names;
    for (size_t i = 0; i < ldifs; ++i) names += (i ? " " : "") + std::string("$PEER_DIR/data") + std::to_string(i) + ".ldif";
    return "rm -rf \"$PEER_DIR/run\" && " + settings + " SLAPD_DIR=\"$PEER_DIR/run\" SLAPD_LDIF=\"" + names + "\" " +
           slapdScript() + " start";
  }
};

enum OwnSlapd { OWN_SLAPD };

class Slapd {
 public:
  // Joins the program's shared slapd (see SharedSlapd); without a
  // declaration, starts one of this case's own with the base entries only.
  Slapd() {
    if (!prepare()) return;
    if (SharedSlapd::declared() != nullptr)
      join(*SharedSlapd::declared());
    else
      startOwn({});
  }
  // Starts a slapd of this case's own with the LDIF texts loaded (each after
  // the base entries), in the calling thread's network namespace.
  explicit Slapd(OwnSlapd, const std::vector<std::string>& ldifs = {}) {
    if (prepare()) startOwn(ldifs);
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
  // The stats log so far (of a shared slapd: since the join).
  std::string log() const {
    const std::string text = vorn_test::readFile(env("SLAPD_LOG"));
    return text.size() > m_logStart ? text.substr(m_logStart) : std::string();
  }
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
  // Stops a slapd of this case's own; a shared one is left running.
  void stop() {
    if (m_own)
      vorn_test::runCommand("SLAPD_DIR=" + env("SLAPD_DIR") + " " + slapdScript() + " stop >/dev/null 2>&1");
    m_ok = false;
  }

 private:
  bool prepare() {
    if (::geteuid() != 0) {
      m_reason = "needs root";
      return false;
    }
    if (::access("/usr/sbin/slapd", X_OK) != 0) {
      m_reason = "slapd is not installed";
      return false;
    }
    return true;
  }

  void startOwn(const std::vector<std::string>& ldifs) {
    char tmpl[] = "/tmp/juvo-slapd-test.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      m_reason = "mkdtemp failed";
      return;
    }
    m_dir = tmpl;
    m_own = true;
    std::string files;
    for (size_t i = 0; i < ldifs.size(); ++i) {
      std::string path = m_dir + "/data" + std::to_string(i) + ".ldif";
      vorn_test::writeFile(path, ldifs[i], 0600);
      files += (files.empty() ? "" : " ") + path;
    }
    std::string out = vorn_test::commandOutput("SLAPD_DIR=" + m_dir + "/run SLAPD_LDIF='" + files + "' " +
                                               slapdScript() + " start 2>" + m_dir + "/start.err");
    m_env = peer_env::exportsOf(out);
    if (m_env.count("SLAPD_PID") == 0) {
      m_reason = "slapd did not start: " + vorn_test::readFile(m_dir + "/start.err");
      return;
    }
    m_ok = true;
  }

  void join(const SharedSlapd& shared) {
    if (!shared.join(&m_reason)) return;
    m_env = peer_env::exportsOf(shared.exports());
    if (m_env.count("SLAPD_PID") == 0 || host().empty()) {
      m_reason = "unexpected output of slapd.sh: " + shared.exports();
      return;
    }
    m_logStart = vorn_test::readFile(env("SLAPD_LOG")).size();
    m_ok = true;
  }

  bool m_ok = false;
  bool m_own = false;
  std::string m_reason;
  std::string m_dir;
  std::map<std::string, std::string> m_env;
  std::string::size_type m_logStart = 0;
};

}  // namespace slapd_testing

#endif  // TESTS_SUPPORT_SLAPD_TESTING_H_
