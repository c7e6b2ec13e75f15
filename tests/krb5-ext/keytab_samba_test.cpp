// Keytabs against the Samba AD DC of tests/peers/ that the cases share, in
// the program's network namespace: a computer's and a user's password
// changed over kpasswd (the server found through the KDC locator), their new
// keys written with the KDC's salt, and the stock tools reading and using the
// keytab.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/krb5ext_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC that every case of this program joins; each case changes the
// password of an account of its own.
const samba_dc_testing::SharedSambaDc g_dc;

class SambaKeytabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << why;
    const std::string address = m_dc.value("SAMBA_DC_ADDR");
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({address}),
                                                  address + " " + m_dc.value("SAMBA_DC_HOSTNAME") + "\n", &err))
        << err;
    ASSERT_TRUE(krb5ext_testing::bindLocateModule(m_plugins, &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    m_conf = m_dc.file("krb5.conf");
    vorn_test::writeFile(m_conf,
                         "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n"
                         " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n",
                         0644);
    // The stock tools find the KDC in their own configuration.
    m_toolConf = m_dc.file("tools.conf");
    vorn_test::writeFile(m_toolConf,
                         "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n"
                         " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n"
                         "[realms]\n SAMDOM.TEST = {\n  kdc = " + address + "\n }\n",
                         0644);
    m_keytab = m_dc.file("krb5.keytab");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf +
                                                    "\nkelvard.krb5.keytab: " + m_keytab + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    // The DC locator answers with the DC, forced and known up and writable,
    // at the port the library asks for (88, or 464 for a password change).
    m_forced.reset(new krb5ext_testing::ForcedKdc("samdom.test", m_dc.value("SAMBA_DC_HOSTNAME")));
    m_kctx.reset(new KerberosContext);
    ASSERT_EQ(0, krb5_set_context_user_data(m_kctx->context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  }
  void TearDown() override {
    m_kctx.reset();
    m_forced.reset();
    ::unsetenv("KRB5_CONFIG");
  }
  krb5_context ctx() { return m_kctx->context; }

  // Changes name's password over kpasswd with credentials for kadmin/changepw.
  void change(const std::string& name, const std::string& oldPassword, const std::string& newPassword) {
    KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx()});
    ASSERT_EQ(0, krb5_parse_name(ctx(), name.c_str(), vorn::outPtr(client)));
    krb5_creds creds;
    std::memset(&creds, 0, sizeof creds);
    krb5_error_code rc = krb5_get_init_creds_password(ctx(), &creds, client.get(), oldPassword.c_str(), nullptr,
                                                      nullptr, 0, "kadmin/changepw", nullptr);
    ASSERT_EQ(0, rc) << KerberosErrorMessage(rc);
    try {
      changeKrb5Password(ctx(), &creds, newPassword);
    } catch (const VORNException& e) {
      ADD_FAILURE() << e.what();
    }
    krb5_free_cred_contents(ctx(), &creds);
  }
  // The account's msDS-KeyVersionNumber.
  unsigned keyVersion(const std::string& account) {
    const std::string& out = m_lastShow =
        m_dc.python("for m in db.search(expression='(sAMAccountName=%s)' % sys.argv[1],\n"
                    "                   attrs=['msDS-KeyVersionNumber']):\n"
                    "    print('msDS-KeyVersionNumber: %s' % m['msDS-KeyVersionNumber'][0])\n",
                    "'" + account + "'");
    const std::string key = "msDS-KeyVersionNumber: ";
    std::string::size_type at = out.find(key);
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(out.substr(at + key.size())));
  }
  std::string tool(const std::string& command) {
    return vorn_test::commandOutput("KRB5_CONFIG=" + m_toolConf + " KRB5CCNAME=FILE:" + m_dc.file("cc") + " " +
                                    command + " 2>&1; echo rc=$?");
  }
  size_t keytabLinesWith(const std::string& text) {
    size_t n = 0;
    for (const std::string& l : log_testing::loggerLines("base.kerberos.keytab"))
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_plugins;
  std::string m_conf, m_toolConf, m_keytab;
  std::string m_lastShow;  // the output of the last key-version query
  std::unique_ptr<krb5ext_testing::ForcedKdc> m_forced;
  std::unique_ptr<KerberosContext> m_kctx;
};

TEST_F(SambaKeytabTest, MachinePasswordChangeAndKeytab) {
  m_dc.tool("samba-tool computer delete WS01");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool computer create WS01"));
  ASSERT_EQ(0, m_dc.tool("samba-tool user setpassword 'WS01$' --newpassword=Ws01.Machine.Pass"));
  const std::string newPassword = "Ws01.Machine.Pass.New-2";
  change("WS01$@SAMDOM.TEST", "Ws01.Machine.Pass", newPassword);
  const std::vector<std::string> located = log_testing::loggerLines("dns.findkdc");
  EXPECT_TRUE(log_testing::contains(located, "DEBUG DC locator for SAMDOM.TEST, service:KPASSWD(3), default port:464"))
      << log_testing::joined(located);
  const unsigned kvno = keyVersion("WS01$");
  ASSERT_GT(kvno, 1u) << m_lastShow;

  KrbPrincipalPtr machine(nullptr, KrbPrincipalDeleter{ctx()});
  ASSERT_EQ(0, krb5_parse_name(ctx(), "WS01$@SAMDOM.TEST", vorn::outPtr(machine)));
  krb5_data pw = {KV5M_DATA, static_cast<unsigned>(newPassword.size()), const_cast<char*>(newPassword.data())};
  const SpnList spns = {"host/ws01.samdom.test", "HOST/WS01"};
  writeKrb5Keytab(ctx(), pw, machine.get(), spns, "ws01$", kvno, defaultKeytabEnctypes(), false, "", "kelvard",
                  0);
  EXPECT_EQ(1u, keytabLinesWith("GetSaltFromKDC returns: SAMDOM.TESThostws01.samdom.test"));

  // One entry per name and supported type (this library knows no single
  // DES), at the key version, with one timestamp.
  const std::string klist = tool("klist -k -t -e " + m_keytab);
  const std::string names[] = {"host/ws01.samdom.test@SAMDOM.TEST", "HOST/WS01@SAMDOM.TEST", "ws01$@SAMDOM.TEST"};
  const std::string types[] = {"(DEPRECATED:arcfour-hmac)", "(aes128-cts-hmac-sha1-96)", "(aes256-cts-hmac-sha1-96)"};
  size_t lines = 0;
  std::string stamp;
  std::istringstream in(klist);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    unsigned v = 0;
    std::string date, time, name, type;
    if (!(words >> v >> date >> time >> name >> type)) continue;
    ++lines;
    EXPECT_EQ(kvno, v) << line;
    if (stamp.empty()) stamp = date + " " + time;
    EXPECT_EQ(stamp, date + " " + time) << line;
  }
  EXPECT_EQ(9u, lines) << klist;
  for (const std::string& n : names)
    for (const std::string& t : types)
      EXPECT_NE(std::string::npos, klist.find(n + " " + t)) << n << " " << t << "\n" << klist;
  const std::string ktutil = tool("printf 'rkt " + m_keytab + "\\nlist\\nquit\\n' | ktutil");
  size_t listed = 0;
  std::istringstream rows(ktutil);
  for (std::string line; std::getline(rows, line);) {
    std::istringstream words(line);
    unsigned slot = 0, v = 0;
    std::string name;
    if (words >> slot >> v >> name && v == kvno) ++listed;
  }
  EXPECT_EQ(9u, listed) << ktutil;

  // The stock kinit finds its key by a case-sensitive name: the account
  // name as written.
  const std::string kinit = tool("kinit -k -t " + m_keytab + " 'ws01$@SAMDOM.TEST'");
  EXPECT_NE(std::string::npos, kinit.find("rc=0")) << kinit;
  const std::string verified = tool("kvno -k " + m_keytab + " host/ws01.samdom.test");
  EXPECT_NE(std::string::npos,
            verified.find("host/ws01.samdom.test@SAMDOM.TEST: kvno = " + std::to_string(kvno) + ", keytab entry valid"))
      << verified;

  // The same run again adds nothing.
  const size_t skipped = keytabLinesWith("skipping duplicate keytab entry");
  writeKrb5Keytab(ctx(), pw, machine.get(), spns, "ws01$", kvno, defaultKeytabEnctypes(), false, "", "kelvard",
                  0);
  EXPECT_EQ(skipped + 9, keytabLinesWith("skipping duplicate keytab entry"));
  EXPECT_EQ(klist, tool("klist -k -t -e " + m_keytab));
}

TEST_F(SambaKeytabTest, UserPasswordChangeAndKeytab) {
  m_dc.tool("samba-tool user delete dave");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool user create dave Dave.Passw0rd.1"));
  const std::string newPassword = "Dave.Passw0rd.2-new";
  change("dave@SAMDOM.TEST", "Dave.Passw0rd.1", newPassword);
  const unsigned kvno = keyVersion("dave");
  ASSERT_GT(kvno, 1u) << m_lastShow;
  KrbPrincipalPtr user(nullptr, KrbPrincipalDeleter{ctx()});
  ASSERT_EQ(0, krb5_parse_name(ctx(), "dave@SAMDOM.TEST", vorn::outPtr(user)));
  krb5_data pw = {KV5M_DATA, static_cast<unsigned>(newPassword.size()), const_cast<char*>(newPassword.data())};
  writeKrb5Keytab(ctx(), pw, user.get(), {}, "dave", kvno, {18, 17}, false, "", "dave", 0);
  EXPECT_EQ(1u, keytabLinesWith("GetSaltFromKDC returns: SAMDOM.TESTdave"));
  const std::string out = tool("kinit -k -t " + m_keytab + " dave@SAMDOM.TEST");
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
}

}  // namespace
