// The host-configuration tests' world: overlays of /etc and /usr (Debian's
// own files in place, every change on a tmpfs), a private /etc/morvex, and
// the stand-in of the outside scripts installed under their fixed names.
#ifndef TESTS_SUPPORT_HOSTCONF_TESTING_H_
#define TESTS_SUPPORT_HOSTCONF_TESTING_H_

#include <stdlib.h>

#include <string>
#include <vector>

#include "support/testenv.h"

namespace vorn_test {

// The fixed paths of the outside scripts.
const char* const NSS_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_nss.pl";
const char* const NSCD_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_nscd.pl";
const char* const PAM_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_pam.pl";
const char* const PAM_RESTORE_SCRIPT = "/usr/share/morvex/scripts/restore_default_pam.pl";
const char* const APPARMOR_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_apparmor.pl";
const char* const SLAPD_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_slapd.pl";
const char* const NSCD_RESTART_SCRIPT = "/usr/share/morvex/bin/nscdrestart.sh";
const char* const APPARMOR_INIT_SCRIPT = "/etc/init.d/apparmor";

// One recorded run of a stand-in: its arguments from argument 0 on, and how
// many of descriptors 0 to 2 were on /dev/null.
struct ScriptRun {
  std::vector<std::string> argv;
  int nullStdio = 0;
};

// The overlays and the stand-ins of one test; undone when it goes.
class HostConfWorld {
 public:
  // standin is the built stand-in program. Check ok() (and error()) after.
  explicit HostConfWorld(const std::string& standin) {
    std::string err;
    m_ok = m_mounts.overlay("/etc", m_dir.file("etc-overlay"), &err) &&
           m_mounts.overlay("/usr", m_dir.file("usr-overlay"), &err) && m_mounts.tmpfs("/etc/morvex", &err);
    if (!m_ok) {
      m_error = err;
      return;
    }
    for (const char* script : {NSS_SCRIPT, NSCD_SCRIPT, PAM_SCRIPT, PAM_RESTORE_SCRIPT, APPARMOR_SCRIPT, SLAPD_SCRIPT,
                               NSCD_RESTART_SCRIPT, APPARMOR_INIT_SCRIPT}) {
      if (runCommand("install -D -o root -g root -m 0755 " + standin + " " + script) != 0) {
        m_ok = false;
        m_error = std::string("cannot install ") + script;
        return;
      }
    }
    if (runCommand("mkdir -p " + m_dir.file("records")) != 0) {
      m_ok = false;
      m_error = "cannot make the record directory";
      return;
    }
    ::setenv("AUTOEDIT_STANDIN_DIR", m_dir.file("records").c_str(), 1);
  }
  ~HostConfWorld() {
    ::unsetenv("AUTOEDIT_STANDIN_DIR");
    m_mounts.undo();  // the overlays go before the scratch directory
  }
  HostConfWorld(const HostConfWorld&) = delete;
  HostConfWorld& operator=(const HostConfWorld&) = delete;

  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }
  const TempDir& dir() const { return m_dir; }

  // What the stand-in at path does from now on: "exit N", "signal N" or
  // "sleep N"; "" for a plain exit 0.
  void setAction(const std::string& path, const std::string& action) const {
    std::string file = m_dir.file("records/" + baseOf(path) + ".action");
    if (action.empty()) {
      ::unlink(file.c_str());
    } else {
      writeFile(file, action + "\n");
    }
  }

  // The runs of the stand-in at path so far, oldest first.
  std::vector<ScriptRun> runs(const std::string& path) const {
    std::vector<ScriptRun> result;
    std::string text = readFile(m_dir.file("records/" + baseOf(path) + ".record"));
    std::string::size_type at = 0;
    while (at < text.size()) {
      std::string::size_type end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line == "run") {
        result.emplace_back();
      } else if (!result.empty() && line.compare(0, 4, "arg ") == 0) {
        result.back().argv.push_back(line.substr(4));
      } else if (!result.empty() && line.compare(0, 6, "stdio ") == 0) {
        result.back().nullStdio = std::atoi(line.c_str() + 6);
      }
    }
    return result;
  }

 private:
  static std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  TempDir m_dir;
  Mounts m_mounts;
  bool m_ok = false;
  std::string m_error;
};

}  // namespace vorn_test

#endif  // TESTS_SUPPORT_HOSTCONF_TESTING_H_
