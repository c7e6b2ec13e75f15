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
//
// A program whose cases stop, restart or pause the DC has one DC of its own
// for all of its cases, in a network namespace of the program: it registers
// the environment below at namespace scope,
//
//   samba_dc_testing::OwnDcEnvironment* const g_env = samba_dc_testing::OwnDcEnvironment::add(
//       "SAMBA_DC_BASE=/tmp/juvo-x SAMBA_DC_MODEL=single");
//
// and its cases use g_env->dc() after checking g_env->ok() (a skip with
// g_env->reason() otherwise). Such a program is one CTest entry (the test
// registration finds "OwnDcEnvironment" in its source): its cases run one
// after another in one process, each leaving the DC running.
#ifndef TESTS_SUPPORT_SAMBA_DC_TESTING_H_
#define TESTS_SUPPORT_SAMBA_DC_TESTING_H_

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/setting.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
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

// A computer account of the DC with its keys: the keytab the DC's own tool
// exported and a cache holding the machine's ticket-granting ticket.
struct MachineAccount {
  std::string host;       // the pre-Windows 2000 name, as "ws1"
  std::string principal;  // "ws1$@SAMDOM.TEST"
  std::string keytab;     // a path
  std::string cache;      // "FILE:<path>", filled by kinit from the keytab
  std::string krb5Conf;   // the DC's krb5.conf

  // Makes the calling test's host this machine: voru.domain and
  // voru.prew2k.host in /var/morvex (the test's private one) name the domain
  // and the host. The answer is the host's Kerberos settings naming the
  // keytab and the cache, for the test's configuration.
  std::string becomeHost() const {
    vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test\n", 0644);
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", host + "\n", 0644);
    // The process caches settings once read: a second machine of one
    // program would otherwise keep the first one's names.
    vorn::clearSettingsCache();
    return "kelvard.krb5.conf.file: " + krb5Conf + "\nkelvard.krb5.keytab: " + keytab +
           "\nkelvard.krb5.ccache.file: " + cache.substr(5) +
           "\nkelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts arcfour-hmac\n";
  }
};

enum OwnDc { OWN_DC };

class SambaDc {
 public:
  // The program's shared DC (see SharedSambaDc).
  SambaDc() : m_shared(SharedSambaDc::declared()), m_env(ownEnv(DEFAULT_SETTINGS)) {}
  // Another DC that the program shares (a second forest's, declared as a
  // peer of its own).
  explicit SambaDc(const shared_peers::Peer* shared) : m_shared(shared), m_env(ownEnv(DEFAULT_SETTINGS)) {}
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
    } else if (!runStart("", "start.log", why)) {
      return false;
    }
    if (value("SAMBA_DC_ADDR").empty() || value("SAMBA_DC_ADMIN_PASSWORD").empty())
      return fail(why, "unexpected output of samba-dc.sh: " + m_exports);
    return true;
  }

  // Joins and starts the read-only DC (rodc1) of this case's own DC, whose
  // "SAMBA_RODC_..." variables value() then answers too; stopping the DC ends
  // it. False with the script's words in *why.
  bool startRodc(std::string* why) {
    const std::string log = m_dir.file("rodc-start.log");
    const std::string out = vorn_test::commandOutput(m_env + script() + " rodc-start 2>" + log + "; echo rc=$?");
    if (out.find("rc=0") == std::string::npos) return fail(why, "samba-dc.sh rodc-start failed: " + tail(log));
    m_exports += out;
    return true;
  }

  // Stops this case's own DC (and its read-only DC); false with the
  // script's words in *why.
  bool stop(std::string* why) {
    if (m_shared) return fail(why, "the shared DC is not stopped by a case");
    const std::string log = m_dir.file("stop.log");
    if (vorn_test::runCommand(m_env + script() + " stop 2>" + log) != 0)
      return fail(why, "samba-dc.sh stop failed: " + tail(log));
    return true;
  }

  // Ends this case's own DC alone, its read-only DC running on (stop ends
  // both); false with the reason in *why.
  bool stopKeepingRodc(std::string* why) {
    if (m_shared) return fail(why, "the shared DC is not stopped by a case");
    if (!sendSignal(SIGTERM, why)) return false;
    const pid_t pid = samba();
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) ::usleep(50000);
    if (::kill(pid, 0) == 0) return fail(why, "samba did not end within 10 s of SIGTERM");
    return true;
  }

  // Starts this case's own DC again on the database it had (objects made
  // since the first start stay); the exports are read again (the pid
  // changes). False with the script's words in *why.
  bool restart(std::string* why) {
    if (m_shared) return fail(why, "the shared DC is not restarted by a case");
    return runStart("SAMBA_DC_KEEP=1 ", "restart.log", why);
  }

  // Stops this case's own DC and starts it again on its database with
  // settings (script words) that win over those of its first start: with
  // "SAMBA_DC_CONF_EXTRA=''" it runs without the extra lines, and with ""
  // it runs as first started.
  bool restartWith(const std::string& settings, std::string* why) {
    if (!stop(why)) return false;
    return runStart("SAMBA_DC_KEEP=1 ", "restart.log", why, settings);
  }

  // Stops (SIGSTOP) and continues (SIGCONT) the DC's samba process: with the
  // single process model it serves LDAP, Kerberos and DNS itself, so while
  // paused connections are accepted by the kernel and never answered.
  bool pause(std::string* why) { return sendSignal(SIGSTOP, why); }
  bool resume(std::string* why) { return sendSignal(SIGCONT, why); }

  // The value of an exported variable ("SAMBA_DC_ADDR", "SAMBA_DC_REALM", ...).
  std::string value(const std::string& name) const {
    const std::string key = "export " + name + "='";
    const std::string::size_type at = m_exports.find(key);
    if (at == std::string::npos) return std::string();
    const std::string::size_type start = at + key.size();
    const std::string::size_type end = m_exports.find('\'', start);
    return end == std::string::npos ? std::string() : m_exports.substr(start, end - start);
  }

  // kinit of the administrator into the credential cache cacheName (such
  // as "FILE:/path") with the DC's krb5.conf; true on success.
  bool kinitAdministrator(const std::string& cacheName) const {
    return vorn_test::runCommand("printf '%s\\n' '" + value("SAMBA_DC_ADMIN_PASSWORD") + "' | KRB5_CONFIG=" +
                                 value("KRB5_CONFIG") + " KRB5CCNAME=" + cacheName + " kinit administrator@" +
                                 value("SAMBA_DC_REALM") + " >/dev/null 2>&1") == 0;
  }

  // The calling process as a client of this DC: private resolver files
  // naming only the DC, its krb5.conf in KRB5_CONFIG and the administrator's
  // ticket in cacheName, which KRB5CCNAME then names. False with the reason
  // in *why.
  bool useAsAdministrator(const std::string& cacheName, std::string* why) const {
    const std::string address = value("SAMBA_DC_ADDR");
    if (!dns_testing::privateResolverFiles(dns_testing::resolvConf({address}),
                                           address + " " + value("SAMBA_DC_HOSTNAME") + "\n", why))
      return false;
    ::setenv("KRB5_CONFIG", value("KRB5_CONFIG").c_str(), 1);
    ::setenv("KRB5CCNAME", cacheName.c_str(), 1);
    return kinitAdministrator(cacheName) || fail(why, "kinit of the administrator failed");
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

  // Adds the entries of an LDIF text to the DC's database (Samba's Python
  // bindings); 0 when every entry was added.
  int addLdif(const std::string& ldif) const {
    const std::string path = m_dir.file("add.ldif");
    vorn_test::writeFile(path, ldif);
    int rc = -1;
    logTool(python("db.add_ldif(open(sys.argv[1]).read())\n", "'" + path + "'", &rc));
    return rc;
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

  // Adds the computer account host ("ws1") with keys, as an old-style join
  // prepares it (an account left by an earlier, failed run is replaced),
  // exports its keytab and fills a cache from it; one program may add
  // several. False with the tools' words in *why.
  bool addMachine(const std::string& host, MachineAccount* machine, std::string* why) const {
    const std::string realm = value("SAMBA_DC_REALM").empty() ? "SAMDOM.TEST" : value("SAMBA_DC_REALM");
    removeTree("CN=" + host + ",CN=Computers,DC=samdom,DC=test");
    if (tool("samba-tool computer add " + host + " --prepare-oldjoin") != 0)
      return fail(why, "samba-tool computer add " + host + " failed: " + tail(m_dir.file("tool.log")));
    MachineAccount m;
    m.host = host;
    m.principal = host + "$@" + realm;
    m.keytab = m_dir.file(host + ".keytab");
    m.cache = "FILE:" + m_dir.file(host + ".ccache");
    m.krb5Conf = value("KRB5_CONFIG");
    ::unlink(m.keytab.c_str());
    const std::string out = vorn_test::commandOutput(
        "samba-tool domain exportkeytab " + m.keytab + " --principal='" + host + "$' -s " +
        value("SAMBA_DC_SMB_CONF") + " 2>&1; klist -k " + m.keytab + " 2>&1");
    if (out.find(m.principal) == std::string::npos) return fail(why, "no keys of " + m.principal + ": " + out);
    if (vorn_test::runCommand("KRB5_CONFIG=" + m.krb5Conf + " KRB5CCNAME=" + m.cache + " kinit -k -t " + m.keytab +
                              " '" + m.principal + "' >>" + m_dir.file("tool.log") + " 2>&1") != 0)
      return fail(why, "kinit of " + m.principal + " from its keytab failed: " + tail(m_dir.file("tool.log")));
    *machine = m;
    return true;
  }

  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  static std::string script() { return dcScript(); }
  static bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }
  static std::string tail(const std::string& log) {
    std::string text = vorn_test::readFile(log);
    return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
  }
  // Runs the script's start (its environment words after prefix) and takes
  // its exports; false with the end of its messages in *why.
  bool runStart(const std::string& prefix, const std::string& logName, std::string* why,
                const std::string& overrides = "") {
    const std::string log = m_dir.file(logName);
    const std::string out = vorn_test::commandOutput(prefix + m_env + overrides + " " + script() + " start 2>" + log +
                                                     "; echo rc=$?");
    m_started = true;
    if (out.find("rc=0") == std::string::npos) return fail(why, "samba-dc.sh start failed: " + tail(log));
    m_exports = out;
    return true;
  }
  // The DC's samba process, as the exports name it (0 when they do not).
  pid_t samba() const { return static_cast<pid_t>(std::atol(value("SAMBA_DC_PID").c_str())); }
  bool sendSignal(int number, std::string* why) {
    const pid_t pid = samba();
    if (pid <= 0) return fail(why, "no SAMBA_DC_PID in the exports");
    if (::kill(pid, number) != 0) return fail(why, std::string("kill: ") + std::strerror(errno));
    return true;
  }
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
  const shared_peers::Peer* const m_shared = nullptr;
  const std::string m_env;
  bool m_started = false;
  std::string m_exports;
};

// The one DC of a program that stops, restarts or pauses it, started in a
// network namespace of the program before the first case and stopped after
// the last (see the head of this file).
class OwnDcEnvironment : public ::testing::Environment {
 public:
  static OwnDcEnvironment* add(const std::string& settings) {
    OwnDcEnvironment* env = new OwnDcEnvironment(settings);
    ::testing::AddGlobalTestEnvironment(env);
    return env;
  }

  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) {
      m_reason = "samba is not installed";
      return;
    }
    if (::geteuid() != 0) {
      m_reason = "the Samba DC needs root";
      return;
    }
    m_ns.reset(new net_testing::PrivateNetns());
    if (!m_ns->ok()) {
      m_reason = "no private network namespace: " + m_ns->reason();
      return;
    }
    m_dc.reset(new SambaDc(OWN_DC, m_settings));
    std::string why;
    if (!m_dc->start(&why)) {
      m_reason = "the Samba DC did not start: " + why;
      return;
    }
    m_ok = true;
  }
  void TearDown() override {
    m_dc.reset();  // stops the DC inside the namespace
    m_ns.reset();
  }
  // A forked child that exits runs the framework's static teardown too: the
  // DC and its namespace are the parent's, so a child leaves them alone.
  ~OwnDcEnvironment() override {
    if (::getpid() != m_owner) {
      (void)m_dc.release();
      (void)m_ns.release();
    }
  }

  bool ok() const { return m_ok; }
  const std::string& reason() const { return m_reason; }
  SambaDc& dc() { return *m_dc; }

 private:
  explicit OwnDcEnvironment(const std::string& settings) : m_settings(settings), m_owner(::getpid()) {}

  const std::string m_settings;
  const pid_t m_owner;
  std::unique_ptr<net_testing::PrivateNetns> m_ns;
  std::unique_ptr<SambaDc> m_dc;
  bool m_ok = false;
  std::string m_reason = "not set up";
};

// Points the calling test at the program's own DC: a private resolv.conf
// naming its DNS (127.0.0.2), a private hosts file naming dc1 (and rodc1 at
// 127.0.0.10) and KRB5_CONFIG set to its krb5.conf. The test's mount
// namespace undoes the files; the test unsets KRB5_CONFIG.
inline bool useOwnDc(const SambaDc& dc, std::string* why) {
  std::string err;
  if (!dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"}), &err) ||
      !dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"
                              "127.0.0.10 rodc1.samdom.test rodc1\n",
                              &err)) {
    if (why != nullptr) *why = err;
    return false;
  }
  ::setenv("KRB5_CONFIG", dc.value("KRB5_CONFIG").c_str(), 1);
  return true;
}

}  // namespace samba_dc_testing

#endif  // TESTS_SUPPORT_SAMBA_DC_TESTING_H_
