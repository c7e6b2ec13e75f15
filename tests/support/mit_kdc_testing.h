// The MIT KDC of tests/peers/mit-kdc.sh for tests: started in the test's
// own network namespace and scratch directory, stopped at the end.
#ifndef TESTS_SUPPORT_MIT_KDC_TESTING_H_
#define TESTS_SUPPORT_MIT_KDC_TESTING_H_

#include <string>

#include <unistd.h>

#include "support/testenv.h"

namespace mit_kdc_testing {

// The MIT KDC of tests/peers/mit-kdc.sh (KDC on 127.0.0.4, a DNS server on
// 127.0.0.5 that names it kdc.mit.test), run in the test's own network
// namespace and scratch directory.
class MitKdc {
 public:
  MitKdc() : m_env("MIT_DIR='" + m_dir.path() + "/kdc' ") {}
  // environment: further "NAME='value' " assignments for the script and the
  // servers it starts (MIT_KDC_CONF_EXTRA, MIT_LIBDEFAULTS_EXTRA).
  explicit MitKdc(const std::string& environment) : m_env("MIT_DIR='" + m_dir.path() + "/kdc' " + environment) {}
  ~MitKdc() {
    if (m_started) vorn_test::runCommand(m_env + script() + " stop >/dev/null 2>&1");
  }
  MitKdc(const MitKdc&) = delete;
  MitKdc& operator=(const MitKdc&) = delete;

  // Starts both servers; false with the script's words in *why.
  bool start(std::string* why) {
    if (::geteuid() != 0) {
      *why = "the KDC needs root";
      return false;
    }
    const std::string log = m_dir.file("start.log");
    const std::string out = vorn_test::commandOutput(m_env + script() + " start 2>" + log + "; echo rc=$?");
    m_started = true;
    if (out.find("rc=0") == std::string::npos) {
      *why = "mit-kdc.sh start failed: " + vorn_test::readFile(log);
      return false;
    }
    m_dnsAddress = exported(out, "MIT_DNS");
    m_dnsAddress = m_dnsAddress.substr(0, m_dnsAddress.find(':'));
    m_realm = exported(out, "MIT_REALM");
    m_password = vorn_test::readFile(m_dir.path() + "/kdc/alice.pass");
    if (m_dnsAddress.empty() || m_realm.empty() || m_password.empty()) {
      *why = "unexpected output of mit-kdc.sh: " + out;
      return false;
    }
    return true;
  }

  const std::string& dnsAddress() const { return m_dnsAddress; }
  const std::string& realm() const { return m_realm; }
  const std::string& password() const { return m_password; }
  std::string file(const std::string& name) const { return m_dir.file(name); }
  // A file of the KDC's own scratch directory (kdc.log, dnsmasq.log, ...).
  std::string kdcFile(const std::string& name) const { return m_dir.path() + "/kdc/" + name; }

 private:
  static std::string script() { return std::string(JUVO_TEST_SOURCE_DIR) + "/peers/mit-kdc.sh"; }
  // The value of an "export NAME='value'" line.
  static std::string exported(const std::string& out, const std::string& name) {
    const std::string key = "export " + name + "='";
    const std::string::size_type at = out.find(key);
    if (at == std::string::npos) return std::string();
    const std::string::size_type start = at + key.size();
    const std::string::size_type end = out.find('\'', start);
    return end == std::string::npos ? std::string() : out.substr(start, end - start);
  }

  vorn_test::TempDir m_dir;
  const std::string m_env;
  bool m_started = false;
  std::string m_dnsAddress, m_realm, m_password;
};

}  // namespace mit_kdc_testing

#endif  // TESTS_SUPPORT_MIT_KDC_TESTING_H_
