// The machine's credentials from its keytab against the MIT KDC of
// tests/peers/ that the cases share (in the program's network namespace): the encryption-type
// fallback, the remembered type, the failures and the callback.
#include "juvo/base/include/adhelpers.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/setting.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins; it takes RC4 keys.
const mit_kdc_testing::SharedMitKdc g_kdc("MIT_LIBDEFAULTS_EXTRA='allow_rc4 = true'");

TEST(MachineCredsRenewalTime, MidpointOfHalves) {
  EXPECT_EQ(19000, machineCredsRenewalTime(1000, 37001));
  EXPECT_EQ(0, machineCredsRenewalTime(1, 1));  // each half truncated on its own
  EXPECT_EQ(2147483646, machineCredsRenewalTime(2147483647, 2147483647));
}

class MachineCredsTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.domain", "mit.test\n", 0644);
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "WS01\n", 0644);
    m_keytab = m_dir.file("machine.keytab");
  }
  void configure(const std::string& keys) {
    FileLogTest::configure("log: DEBUG\nkelvard.krb5.keytab: " + m_keytab +
                           "\nkelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts arcfour-hmac\n" + keys);
  }
  std::vector<std::string> helperLog() { return messagesOf("base.kerberos.adhelpers"); }
  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : helperLog()) n += l == line;
    return n;
  }
  std::string preferred() { return vorn_test::readFile("/var/morvex/voru.preferred.enctype"); }

  std::string m_keytab;
};

TEST_F(MachineCredsTest, PrincipalNameFromTheJoinedNames) {
  configure("");
  EXPECT_EQ("ws01$@MIT.TEST", getMachinePrincipalName());
}

TEST_F(MachineCredsTest, CallbackTurnsAMissingKeytabIntoItsCode) {
  configure("");
  KerberosContext ctx;
  krb5_principal client = nullptr;
  getMachinePrincipal(ctx.context, &client);
  KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx.context});
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  krb5_error_code rc = gic_with_keytab_callback(ctx.context, &creds, client, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(0, rc);
  bool seen = false;
  for (const std::string& l : helperLog())
    seen = seen || l.find("Failed to get init credential for machine in gic callback, rc=" + std::to_string(rc)) == 0;
  EXPECT_TRUE(seen) << log_testing::joined(helperLog());
}

class MachineCredsKdcTest : public MachineCredsTest {
 protected:
  // The resolver files come first: they mount fresh /etc/morvex and /var/morvex.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    MachineCredsTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_conf = m_kdc.kdcFile("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }
  // The machine account with keys of the given types only, and its keytab.
  // The joined names make every case's account ws01$: it is made anew, over
  // the one of the case before.
  void machineAccount(const std::string& enctypes) {
    const std::string env = "KRB5_CONFIG=" + m_conf + " KRB5_KDC_PROFILE=" + m_kdc.kdcFile("kdc.conf") + " ";
    vorn_test::runCommand(env + "kadmin.local -r MIT.TEST -q 'delprinc -force ws01$' >/dev/null 2>&1");
    const std::string out = vorn_test::commandOutput(
        env + "kadmin.local -r MIT.TEST -q 'addprinc -randkey -e " + enctypes + " ws01$' 2>&1; " + env +
        "kadmin.local -r MIT.TEST -q 'ktadd -k " + m_keytab + " -e " + enctypes + " ws01$' 2>&1");
    ASSERT_NE(std::string::npos, out.find("added to keytab")) << out;
    // The KDC issues a session key only of a type the TGS takes.
    vorn_test::runCommand(env + "kadmin.local -r MIT.TEST -q 'setstr krbtgt/MIT.TEST session_enctypes "
                                "aes256-cts-hmac-sha1-96,aes128-cts-hmac-sha1-96,arcfour-hmac' >/dev/null 2>&1");

  }
  int machineCreds(KerberosContext& ctx, krb5_creds* creds) {
    krb5_principal client = nullptr;
    getMachinePrincipal(ctx.context, &client);
    KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx.context});
    std::memset(creds, 0, sizeof *creds);
    return getMachineCreds(ctx.context, client, creds, 3600, nullptr);
  }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
};

TEST_F(MachineCredsKdcTest, ArcfourOnlyAccountFallsBackAndIsNotRemembered) {
  machineAccount("arcfour-hmac:normal");
  configure("kelvard.krb5.conf.file: " + m_conf + "\n");
  KerberosContext ctx;
  krb5_creds creds;
  const int renew = machineCreds(ctx, &creds);
  EXPECT_EQ(ENCTYPE_ARCFOUR_HMAC, creds.keyblock.enctype);
  EXPECT_NEAR(machineCredsRenewalTime(creds.times.authtime, creds.times.endtime), renew, 5);
  krb5_free_cred_contents(ctx.context, &creds);
  EXPECT_EQ(1, count("Encryption (id 18) is not supported by KDC. Try next in the list"))
      << log_testing::joined(helperLog());
  EXPECT_EQ(1, count("Encryption (id 17) is not supported by KDC. Try next in the list"));
  EXPECT_EQ(1, count("Domain controller accepted credentials"));
  // A weaker type that worked after "not supported" answers is not pinned.
  EXPECT_EQ("", preferred());
}

TEST_F(MachineCredsKdcTest, PolicyFirstChoiceIsRememberedAndTriedOnce) {
  machineAccount("aes256-cts-hmac-sha1-96:normal");
  configure("kelvard.krb5.conf.file: " + m_conf + "\n");
  {
    KerberosContext ctx;
    krb5_creds creds;
    machineCreds(ctx, &creds);
    EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, creds.keyblock.enctype);
    krb5_free_cred_contents(ctx.context, &creds);
  }
  EXPECT_EQ("aes256-cts-hmac-sha1-96", preferred());
  // Next time the remembered type alone is asked for: no list walk.
  KerberosContext ctx;
  krb5_creds creds;
  machineCreds(ctx, &creds);
  krb5_free_cred_contents(ctx.context, &creds);
  EXPECT_EQ(0, count("Encryption (id 18) is not supported by KDC. Try next in the list"));
  EXPECT_EQ(2, count("Domain controller accepted credentials"));
}

TEST_F(MachineCredsKdcTest, UnknownPreferredNameIsWarnedAndTheListTried) {
  machineAccount("aes256-cts-hmac-sha1-96:normal");
  vorn_test::writeFile("/var/morvex/voru.preferred.enctype", "bogus-type\n", 0600);
  configure("kelvard.krb5.conf.file: " + m_conf + "\n");
  KerberosContext ctx;
  krb5_creds creds;
  machineCreds(ctx, &creds);
  krb5_free_cred_contents(ctx.context, &creds);
  EXPECT_EQ(1, count("VORU parameter: preferred.enctype has unknown value bogus-type"))
      << log_testing::joined(helperLog());
}

TEST_F(MachineCredsKdcTest, UnreachableKdcOnThePreferredTypeRaisesAtOnce) {
  machineAccount("aes256-cts-hmac-sha1-96:normal");
  const std::string dead = m_dir.file("dead.conf");
  vorn_test::writeFile(dead,
                       "[libdefaults]\n\tdefault_realm = MIT.TEST\n\tdns_lookup_kdc = false\n[realms]\n\tMIT.TEST = "
                       "{\n\t\tkdc = 127.0.0.9:88\n\t}\n");
  ::setenv("KRB5_CONFIG", dead.c_str(), 1);
  vorn_test::writeFile("/var/morvex/voru.preferred.enctype", "aes128-cts-hmac-sha1-96\n", 0600);
  configure("kelvard.krb5.conf.file: " + dead + "\n");
  KerberosContext ctx;
  krb5_creds creds;
  auto e = vorn_test::caught<KerberosException>([&] { machineCreds(ctx, &creds); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(KRB5_KDC_UNREACH, e->rc());
  EXPECT_EQ(std::string("get machine credentials:") + KerberosErrorMessage(KRB5_KDC_UNREACH), e->what());
  EXPECT_EQ(0, count("Encryption (id 18) is not supported by KDC. Try next in the list"));
}

TEST_F(MachineCredsKdcTest, NoTypeAcceptedGivesTheLastRefusal) {
  machineAccount("camellia128-cts-cmac:normal");
  configure("kelvard.krb5.conf.file: " + m_conf + "\n");
  KerberosContext ctx;
  krb5_creds creds;
  auto e = vorn_test::caught<KerberosException>([&] { machineCreds(ctx, &creds); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(KRB5KDC_ERR_ETYPE_NOSUPP, e->rc());
  EXPECT_EQ(std::string("KDC refused skey:") + KerberosErrorMessage(KRB5KDC_ERR_ETYPE_NOSUPP), e->what());
}

}  // namespace

namespace {

std::string g_connectedDomain, g_connectedCache;

std::string recordingConnector(const std::string& domain, const std::string& ccacheName, KerberosContext&) {
  g_connectedDomain = domain;
  g_connectedCache = ccacheName;
  return ccacheName;
}

int asRequests(const std::string& kdcLog) {
  int n = 0;
  for (std::string::size_type at = kdcLog.find("AS_REQ"); at != std::string::npos; at = kdcLog.find("AS_REQ", at + 1))
    ++n;
  return n;
}

TEST_F(MachineCredsKdcTest, MachineCacheIsRefilledOnceAndThenReused) {
  machineAccount("aes256-cts-hmac-sha1-96:normal");
  const std::string cache = m_dir.file("machine.ccache");
  configure("kelvard.krb5.conf.file: " + m_conf + "\nkelvard.krb5.ccache.file: " + cache + "\n");
  env_testing::TestEnv env;
  MachineBindingConnector recording = recordingConnector;
  env.put(MACHINE_BINDING_CONNECTOR, &recording);
  EXPECT_EQ("FILE:" + cache, getMachineCCache());
  EXPECT_EQ("mit.test", g_connectedDomain);
  EXPECT_EQ("FILE:" + cache, g_connectedCache);
  const std::string out = vorn_test::commandOutput("klist -c FILE:" + cache + " 2>&1");
  EXPECT_NE(std::string::npos, out.find("Default principal: ws01$@MIT.TEST")) << out;

  // A valid cache is answered as it is: no request reaches the KDC and no
  // binding is made.
  const int before = asRequests(vorn_test::readFile(m_kdc.kdcFile("kdc.log")));
  g_connectedCache.clear();
  EXPECT_EQ("FILE:" + cache, getMachineCCache());
  EXPECT_EQ(before, asRequests(vorn_test::readFile(m_kdc.kdcFile("kdc.log"))));
  EXPECT_EQ("", g_connectedCache);
}

}  // namespace
