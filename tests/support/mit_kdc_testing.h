// The MIT KDC of tests/peers/mit-kdc.sh for tests.
//
// A program's cases share one KDC: the program declares it once at namespace
// scope, with the script's further settings when it needs any,
//
//   const mit_kdc_testing::SharedMitKdc g_kdc("MIT_LIBDEFAULTS_EXTRA='allow_rc4 = true'");
//
// and a MitKdc of a case then joins it (support/shared_peers.h: the KDC runs
// in the program's network namespace, started before the first case). A case
// that needs a KDC of its own (one configured differently, one it stops, or
// changes beyond undoing) makes MitKdc(OWN_KDC) in its own network namespace
// (a net_testing::PrivateNetns made first): started in the case's scratch
// directory, stopped at its end. So does every MitKdc of a program that
// declares no SharedMitKdc.
#ifndef TESTS_SUPPORT_MIT_KDC_TESTING_H_
#define TESTS_SUPPORT_MIT_KDC_TESTING_H_

#include <cstring>
#include <string>

#include <krb5.h>
#include <unistd.h>

#include "juvo/base/include/kerb_wrap.h"

#include "support/dns_testing.h"
#include "support/shared_peers.h"
#include "support/testenv.h"

// In a case's SetUp: starts (or joins) the KDC, skipping the case with the
// reason when it cannot start, and binds a private resolv.conf naming only the
// KDC's DNS server. Needs REQUIRE_PRIVATE_MOUNTS() first.
#define JOIN_MIT_KDC_WITH_RESOLVER(kdc)                                                                   \
  do {                                                                                                  \
    std::string kdc_why_;                                                                               \
    if (!(kdc).start(&kdc_why_)) GTEST_SKIP() << kdc_why_;                                              \
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({(kdc).dnsAddress()}), "", &kdc_why_)) \
        << kdc_why_;                                                                                    \
  } while (0)

namespace mit_kdc_testing {

inline std::string kdcScript() { return std::string(JUVO_TEST_SOURCE_DIR) + "/peers/mit-kdc.sh"; }

// The program's one KDC, shared by its cases; environment holds further
// "NAME='value'" words for the script and the servers it starts
// (MIT_KDC_CONF_EXTRA, MIT_LIBDEFAULTS_EXTRA). Its scratch directory is the
// peer's "kdc".
class SharedMitKdc : public shared_peers::Declared<SharedMitKdc> {
 public:
  explicit SharedMitKdc(const std::string& environment = std::string())
      : Declared("mitkdc", environment + " MIT_DIR=\"$PEER_DIR/kdc\" " + kdcScript() + " start",
                 environment + " MIT_DIR=\"$PEER_DIR/kdc\" " + kdcScript() + " clean") {}
};

enum OwnKdc { OWN_KDC };

// The MIT KDC of tests/peers/mit-kdc.sh (KDC on 127.0.0.4, a DNS server on
// 127.0.0.5 that names it kdc.mit.test): the program's shared one, or one of
// the case's own network namespace and scratch directory.
class MitKdc {
 public:
  // The program's shared KDC (see SharedMitKdc); without a declaration, a KDC
  // of this case alone.
  MitKdc() : m_shared(SharedMitKdc::declared()), m_env(ownEnv(std::string())) {}
  // A KDC of this case alone; environment: further "NAME='value' "
  // assignments for the script and the servers it starts
  // (MIT_KDC_CONF_EXTRA, MIT_LIBDEFAULTS_EXTRA).
  explicit MitKdc(OwnKdc, const std::string& environment = std::string()) : m_env(ownEnv(environment)) {}
  ~MitKdc() {
    if (m_started) vorn_test::runCommand(m_env + kdcScript() + " stop >/dev/null 2>&1");
  }
  MitKdc(const MitKdc&) = delete;
  MitKdc& operator=(const MitKdc&) = delete;

  // Joins the shared KDC, or starts both servers of this case's own; false
  // with the script's words in *why.
  bool start(std::string* why) {
    if (::geteuid() != 0) {
      *why = "the KDC needs root";
      return false;
    }
    std::string out;
    if (m_shared) {
      if (!m_shared->join(why)) return false;
      m_kdcDir = m_shared->dir() + "/kdc";
      out = m_shared->exports();
    } else {
      const std::string log = m_dir.file("start.log");
      out = vorn_test::commandOutput(m_env + kdcScript() + " start 2>" + log + "; echo rc=$?");
      m_started = true;
      if (out.find("rc=0") == std::string::npos) {
        *why = "mit-kdc.sh start failed: " + vorn_test::readFile(log);
        return false;
      }
    }
    m_dnsAddress = exported(out, "MIT_DNS");
    m_dnsAddress = m_dnsAddress.substr(0, m_dnsAddress.find(':'));
    m_realm = exported(out, "MIT_REALM");
    m_password = vorn_test::readFile(kdcFile("alice.pass"));
    if (m_dnsAddress.empty() || m_realm.empty() || m_password.empty()) {
      *why = "unexpected output of mit-kdc.sh: " + out;
      return false;
    }
    return true;
  }

  const std::string& dnsAddress() const { return m_dnsAddress; }
  const std::string& realm() const { return m_realm; }
  const std::string& password() const { return m_password; }
  // A file of this case's own scratch directory, also with a shared KDC.
  std::string file(const std::string& name) const { return m_dir.file(name); }
  // A file of the KDC's scratch directory (kdc.log, dnsmasq.log, krb5.conf, ...).
  std::string kdcFile(const std::string& name) const { return m_kdcDir + "/" + name; }

 private:
  std::string ownEnv(const std::string& environment) const {
    return "MIT_DIR='" + m_dir.path() + "/kdc' " + environment;
  }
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
  const SharedMitKdc* const m_shared = nullptr;
  const std::string m_env;
  std::string m_kdcDir = m_dir.path() + "/kdc";
  bool m_started = false;
  std::string m_dnsAddress, m_realm, m_password;
};

// A TGT of principal, got with its password, in the cache of that name,
// which is made anew; the ticket's authentication time (0 on failure).
inline krb5_timestamp storeTgt(const std::string& principal, const std::string& password,
                               const std::string& cacheName) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  krb5_ccache cache = nullptr;
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  krb5_timestamp authtime = 0;
  if (krb5_parse_name(kctx.context, principal.c_str(), &client) == 0 &&
      krb5_cc_resolve(kctx.context, cacheName.c_str(), &cache) == 0 &&
      krb5_cc_initialize(kctx.context, cache, client) == 0 &&
      krb5_get_init_creds_password(kctx.context, &creds, client, password.c_str(), nullptr, nullptr, 0, nullptr,
                                   nullptr) == 0 &&
      krb5_cc_store_cred(kctx.context, cache, &creds) == 0)
    authtime = creds.times.authtime;
  krb5_free_cred_contents(kctx.context, &creds);
  if (cache) krb5_cc_close(kctx.context, cache);
  if (client) krb5_free_principal(kctx.context, client);
  return authtime;
}

}  // namespace mit_kdc_testing

#endif  // TESTS_SUPPORT_MIT_KDC_TESTING_H_
