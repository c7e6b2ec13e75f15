// The Samba AD DC of tests/peers/samba-dc.sh for tests: started in the
// test's own network namespace (make a net_testing::PrivateNetns first) with
// a run directory of the test's own and a template directory of these test
// programs, stopped at the end; and changes to its directory made with
// Samba's own tools.
#ifndef TESTS_SUPPORT_SAMBA_DC_TESTING_H_
#define TESTS_SUPPORT_SAMBA_DC_TESTING_H_

#include <string>

#include <unistd.h>

#include "support/testenv.h"

namespace samba_dc_testing {

class SambaDc {
 public:
  SambaDc()
      : m_env("SAMBA_DC_BASE=/tmp/juvo-samba-krb5ext SAMBA_DC_MODEL=single SAMBA_DC_DIR='" + m_dir.path() +
              "/run' ") {}
  ~SambaDc() {
    if (m_started) vorn_test::runCommand(m_env + script() + " stop >/dev/null 2>&1");
  }
  SambaDc(const SambaDc&) = delete;
  SambaDc& operator=(const SambaDc&) = delete;

  // Starts the DC; false with the script's words in *why.
  bool start(std::string* why) {
    if (::geteuid() != 0) {
      *why = "the Samba DC needs root";
      return false;
    }
    const std::string log = m_dir.file("start.log");
    const std::string out = vorn_test::commandOutput(m_env + script() + " start 2>" + log + "; echo rc=$?");
    m_started = true;
    if (out.find("rc=0") == std::string::npos) {
      std::string text = vorn_test::readFile(log);
      if (text.size() > 1500) text = text.substr(text.size() - 1500);
      *why = "samba-dc.sh start failed: " + text;
      return false;
    }
    m_exports = out;
    if (value("SAMBA_DC_ADDR").empty() || value("SAMBA_DC_ADMIN_PASSWORD").empty()) {
      *why = "unexpected output of samba-dc.sh: " + out;
      return false;
    }
    return true;
  }

  // Joins and starts the read-only DC (rodc1) of the running DC, whose
  // "SAMBA_RODC_..." variables value() then answers too; stopping the DC ends
  // it. False with the script's words in *why.
  bool startRodc(std::string* why) {
    const std::string log = m_dir.file("rodc-start.log");
    const std::string out = vorn_test::commandOutput(m_env + script() + " rodc-start 2>" + log + "; echo rc=$?");
    if (out.find("rc=0") == std::string::npos) {
      std::string text = vorn_test::readFile(log);
      if (text.size() > 1500) text = text.substr(text.size() - 1500);
      *why = "samba-dc.sh rodc-start failed: " + text;
      return false;
    }
    m_exports += out;
    return true;
  }

  // The value of an exported variable ("SAMBA_DC_ADDR", "SAMBA_DC_REALM", ...).
  std::string value(const std::string& name) const {
    const std::string key = "export " + name + "='";
    const std::string::size_type at = m_exports.find(key);
    if (at == std::string::npos) return std::string();
    const std::string::size_type start = at + key.size();
    const std::string::size_type end = m_exports.find('\'', start);
    return end == std::string::npos ? std::string() : m_exports.substr(start, end - start);
  }

  // Runs a Samba tool ("samba-tool ...") on the DC's database; its exit code.
  int tool(const std::string& command) const {
    return vorn_test::runCommand(command + " -H " + samDb() + " -s " + value("SAMBA_DC_SMB_CONF") + " >>" +
                                 m_dir.file("tool.log") + " 2>&1");
  }

  // Replaces one attribute of dn with bytes (Samba's Python bindings).
  int setBinaryAttribute(const std::string& dn, const std::string& attribute, const std::string& pythonBytes) const {
    const std::string program = m_dir.file("set_attribute.py");
    vorn_test::writeFile(program,
                         "import sys, ldb, samba.param\n"
                         "from samba.samdb import SamDB\n"
                         "from samba.auth import system_session\n"
                         "lp = samba.param.LoadParm(); lp.load(sys.argv[2])\n"
                         "db = SamDB(url=sys.argv[1], session_info=system_session(), lp=lp)\n"
                         "m = ldb.Message(); m.dn = ldb.Dn(db, sys.argv[3])\n"
                         "m[sys.argv[4]] = ldb.MessageElement(" + pythonBytes +
                             ", ldb.FLAG_MOD_REPLACE, sys.argv[4])\n"
                             "db.modify(m)\n");
    return vorn_test::runCommand("/usr/bin/python3 " + program + " " + samDb() + " " +
                                 value("SAMBA_DC_SMB_CONF") + " '" + dn + "' " + attribute + " >>" +
                                 m_dir.file("tool.log") + " 2>&1");
  }

  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  static std::string script() { return std::string(JUVO_TEST_SOURCE_DIR) + "/peers/samba-dc.sh"; }
  std::string samDb() const { return value("SAMBA_DC_DIR") + "/dc/private/sam.ldb"; }

  vorn_test::TempDir m_dir;
  const std::string m_env;
  bool m_started = false;
  std::string m_exports;
};

}  // namespace samba_dc_testing

#endif  // TESTS_SUPPORT_SAMBA_DC_TESTING_H_
