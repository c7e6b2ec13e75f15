// The Samba AD DC of tests/peers/samba-dc.sh for tests, and changes to its
// directory made with Samba's own tools.
//
// A program's cases share one DC: the program declares it once at namespace
// scope with the settings of its start,
//
//   const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-x SAMBA_DC_MODEL=single");
//
// and a SambaDc of a case then joins it (support/shared_peers.h: the DC runs
// in the program's network namespace, started before the first case). A case
// that needs a DC of its own (one it stops, or changes beyond undoing) makes
// SambaDc(OWN_DC) in its own network namespace (a net_testing::PrivateNetns
// made first): started from the template for that case, stopped at its end.
#ifndef TESTS_SUPPORT_SAMBA_DC_TESTING_H_
#define TESTS_SUPPORT_SAMBA_DC_TESTING_H_

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/shared_peers.h"
#include "support/testenv.h"

namespace samba_dc_testing {

inline std::string dcScript() { return std::string(JUVO_TEST_SOURCE_DIR) + "/peers/samba-dc.sh"; }

// The settings of a DC that no declaration names.
const char* const DEFAULT_SETTINGS = "SAMBA_DC_BASE=/tmp/juvo-samba-krb5ext SAMBA_DC_MODEL=single";

// The program's one DC, shared by its cases; settings are the script's
// "NAME=value" words (SAMBA_DC_BASE, SAMBA_DC_MODEL, SAMBA_DC_CONF_EXTRA, ...).
class SharedSambaDc : public shared_peers::Declared<SharedSambaDc> {
 public:
  explicit SharedSambaDc(const std::string& settings = DEFAULT_SETTINGS)
      : Declared("samba", settings + " SAMBA_DC_DIR=\"$PEER_DIR/run\" " + dcScript() + " start",
                 settings + " SAMBA_DC_DIR=\"$PEER_DIR/run\" " + dcScript() + " clean") {}
};

enum OwnDc { OWN_DC };

class SambaDc {
 public:
  // The program's shared DC (see SharedSambaDc).
  SambaDc() : m_shared(SharedSambaDc::declared()), m_env(ownEnv(DEFAULT_SETTINGS)) {}
  // A DC of this case alone, with the given settings.
  explicit SambaDc(OwnDc, const std::string& settings = DEFAULT_SETTINGS) : m_env(ownEnv(settings)) {}
  ~SambaDc() {
    if (m_started) vorn_test::runCommand(m_env + script() + " stop >/dev/null 2>&1");
  }
  SambaDc(const SambaDc&) = delete;
  SambaDc& operator=(const SambaDc&) = delete;

  // Joins the shared DC, or starts this case's own; false with the script's
  // words in *why.
  bool start(std::string* why) {
    if (::geteuid() != 0) {
      *why = "the Samba DC needs root";
      return false;
    }
    if (m_shared) {
      if (!m_shared->join(why)) return false;
      m_exports = m_shared->exports();
      if (value("SAMBA_DC_ADDR").empty() || value("SAMBA_DC_ADMIN_PASSWORD").empty()) {
        *why = "unexpected output of samba-dc.sh: " + m_exports;
        return false;
      }
      return true;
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

  // Joins and starts the read-only DC (rodc1) of this case's own DC, whose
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

  // Runs a Python program on the DC's database through Samba's bindings: the
  // body finds sys, ldb and db (a SamDB) ready, and its arguments (shell
  // words) in sys.argv[1:]. Its output, and its exit code in *rc when given.
  std::string python(const std::string& body, const std::string& args, int* rc = nullptr) const {
    const std::string program = m_dir.file("samdb.py");
    vorn_test::writeFile(program,
                         "import sys, ldb, samba.param\n"
                         "from samba.samdb import SamDB\n"
                         "from samba.auth import system_session\n"
                         "lp = samba.param.LoadParm(); lp.load(" + quotedArg(value("SAMBA_DC_SMB_CONF")) + ")\n"
                         "db = SamDB(url=" + quotedArg(samDb()) + ", session_info=system_session(), lp=lp)\n" +
                             body);
    const std::string out =
        vorn_test::commandOutput("/usr/bin/python3 " + program + " " + args + " 2>&1; echo \"rc=$?\"");
    const std::string::size_type at = out.rfind("rc=");
    if (rc) *rc = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 3);
    return at == std::string::npos ? out : out.substr(0, at);
  }

  // Replaces one attribute of dn with bytes (Samba's Python bindings).
  int setBinaryAttribute(const std::string& dn, const std::string& attribute, const std::string& pythonBytes) const {
    int rc = -1;
    logTool(python("m = ldb.Message(); m.dn = ldb.Dn(db, sys.argv[1])\n"
                   "m[sys.argv[2]] = ldb.MessageElement(" + pythonBytes + ", ldb.FLAG_MOD_REPLACE, sys.argv[2])\n"
                   "db.modify(m)\n",
                   "'" + dn + "' " + attribute, &rc));
    return rc;
  }

  // Deletes dn and everything below it, when it is there (what an earlier,
  // failed run left on the shared DC).
  void removeTree(const std::string& dn) const {
    logTool(python("try:\n"
                   "    db.delete(sys.argv[1], ['tree_delete:1'])\n"
                   "except ldb.LdbError as e:\n"
                   "    if e.args[0] != ldb.ERR_NO_SUCH_OBJECT: raise\n",
                   "'" + dn + "'"));
  }

  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  static std::string script() { return dcScript(); }
  std::string samDb() const { return value("SAMBA_DC_DIR") + "/dc/private/sam.ldb"; }
  static std::string quotedArg(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "'";
  }
  void logTool(const std::string& text) const {
    std::ofstream(m_dir.file("tool.log"), std::ios::app) << text;
  }
  std::string ownEnv(const std::string& settings) const {
    return settings + " SAMBA_DC_DIR='" + m_dir.path() + "/run' ";
  }

  vorn_test::TempDir m_dir;
  const SharedSambaDc* const m_shared = nullptr;
  const std::string m_env;
  bool m_started = false;
  std::string m_exports;
};

}  // namespace samba_dc_testing

#endif  // TESTS_SUPPORT_SAMBA_DC_TESTING_H_
