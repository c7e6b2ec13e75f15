// The KCM daemon stand-in (tests/standins/kcm_standin.c) for tests: started
// on a socket of a scratch directory whose Kerberos profile names it as
// kcm_socket, stopped at the end.
#ifndef TESTS_SUPPORT_KCM_TESTING_H_
#define TESTS_SUPPORT_KCM_TESTING_H_

#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testenv.h"

namespace kcm_testing {

class KcmStandin {
 public:
  KcmStandin() : m_socket(m_dir.file("kcm.sock")) {}
  ~KcmStandin() { stop(); }
  KcmStandin(const KcmStandin&) = delete;
  KcmStandin& operator=(const KcmStandin&) = delete;

  // Starts the daemon with the options ("--short-stat", "--gen-name NAME")
  // and waits until its socket is in place; false when it never appears.
  bool start(const std::string& daemon, const std::vector<std::string>& options = {}) {
    std::vector<const char*> argv = {daemon.c_str(), m_socket.c_str()};
    for (const std::string& o : options) argv.push_back(o.c_str());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::execv(daemon.c_str(), const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    if (m_pid < 0) return false;
    return vorn_test::spinUntil([this] {
      struct stat st;
      return ::stat(m_socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    });
  }
  void stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  // A profile for the daemon (kcm_socket, KCM default caches) with extra
  // text appended, written to the scratch directory; returns its path.
  std::string writeProfile(const std::string& extra = "") const {
    const std::string path = m_dir.file("krb5.conf");
    vorn_test::writeFile(path, "[libdefaults]\n\tkcm_socket = " + m_socket +
                                   "\n\tdefault_ccache_name = KCM:\n" + extra);
    return path;
  }

  const std::string& socket() const { return m_socket; }
  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  vorn_test::TempDir m_dir;
  const std::string m_socket;
  pid_t m_pid = -1;
};

}  // namespace kcm_testing

#endif  // TESTS_SUPPORT_KCM_TESTING_H_
