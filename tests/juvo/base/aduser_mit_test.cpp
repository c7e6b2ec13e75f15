// A user's initial credentials against the MIT KDC of tests/peers/ that the
// cases share, in the program's network namespace: the salt check after a failed pre-auth, the
// password expiry, the keytab request and the password callback.
#include "juvo/base/include/aduser.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/strutil.h"
#include "juvo/util/include/setting.h"
#include "krb5-ext/include/context_ext.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

class AdUserMitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.domain", "mit.test\n");
    configure("");
    ::setenv("KRB5_CONFIG", m_kdc.kdcFile("krb5.conf").c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    ASSERT_EQ(0, krb5_init_context(&m_ctx));
    ASSERT_EQ(0, krb5_parse_name(m_ctx, "alice@MIT.TEST", &m_alice));
    std::memset(&m_creds, 0, sizeof m_creds);
  }
  void TearDown() override {
    if (m_ctx) {
      krb5_free_cred_contents(m_ctx, &m_creds);
      if (m_alice) krb5_free_principal(m_ctx, m_alice);
      krb5_free_context(m_ctx);
    }
    ::unsetenv("KRB5_CONFIG");
  }

  // The KDC's keys are AES only; every line is logged.
  void configure(const std::string& keys) {
    log_testing::loadConfig(
        log_testing::fileConfig("log: DEBUG\nkelvard.krb5.tkt.encryption.types: aes256-cts aes128-cts\n" + keys));
    ConfigureDestination(true);
  }
  std::vector<std::string> diagLines() { return log_testing::loggerLines("base.aduser"); }

  // AS-REQs of a client the KDC has logged so far.
  int asRequests(const std::string& client = "alice@MIT.TEST") {
    std::ifstream in(m_kdc.kdcFile("kdc.log"));
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find("AS_REQ") != std::string::npos && line.find(client + " for") != std::string::npos) ++n;
    return n;
  }
  // The KDC logs each request before it answers it.
  int asRequestsSince(int before) { return asRequests() - before; }
  // AS-REQs of one plain request with the right salt and password.
  int plainRequestCost() {
    std::string salt = "MIT.TESTalice";
    const int before = asRequests();
    EXPECT_EQ(0, getCredentials(m_ctx, m_alice, m_kdc.password(), &m_creds, salt, nullptr, nullptr, "MIT.TEST", 3600,
                                nullptr));
    krb5_free_cred_contents(m_ctx, &m_creds);
    std::memset(&m_creds, 0, sizeof m_creds);
    return asRequestsSince(before);
  }

  mit_kdc_testing::MitKdc m_kdc;
  krb5_context m_ctx = nullptr;
  krb5_principal m_alice = nullptr;
  krb5_creds m_creds;
};

TEST_F(AdUserMitTest, WrongStoredSaltIsRetriedOnceWithTheKdcs) {
  // With the salt known, the pre-auth goes with the first request.
  const int plain = plainRequestCost();
  ASSERT_EQ(1, plain);
  std::string salt = "MIT.TESTnot-alice";
  int expiry = 12345;
  const int before = asRequests();
  ASSERT_EQ(0, getCredentials(m_ctx, m_alice, m_kdc.password(), &m_creds, salt, nullptr, &expiry, "MIT.TEST", 3600,
                              nullptr));
  EXPECT_EQ("MIT.TESTalice", salt);
  EXPECT_EQ(-1, expiry) << "the KDC sends no password expiry";
  // The failed attempt, one salt request, the retry that succeeds.
  EXPECT_EQ(plain + 1 + plain, asRequestsSince(before));
  const std::vector<std::string> diag = diagLines();
  EXPECT_TRUE(log_testing::contains(diag, "DIAG Pre-auth failed, checking salt")) << log_testing::joined(diag);
  EXPECT_TRUE(log_testing::contains(
      diag, "DIAG Salt was wrong triedSalt:MIT.TESTnot-alice realSalt:MIT.TESTalice. Retry with the same password"))
      << log_testing::joined(diag);
  for (const std::string& line : log_testing::fileLines(log_testing::TEST_LOG))
    EXPECT_EQ(std::string::npos, line.find(m_kdc.password())) << "a password in the log: " << line;
  char* client = nullptr;
  ASSERT_EQ(0, krb5_unparse_name(m_ctx, m_creds.client, &client));
  EXPECT_STREQ("alice@MIT.TEST", client);
  krb5_free_unparsed_name(m_ctx, client);
}

TEST_F(AdUserMitTest, RightSaltAndWrongPasswordAsksForTheSaltOnce) {
  const int plain = plainRequestCost();
  std::string salt = "MIT.TESTalice";
  const int before = asRequests();
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, getCredentials(m_ctx, m_alice, "wrong-" + m_kdc.password(), &m_creds, salt,
                                                       nullptr, nullptr, "MIT.TEST", 3600, nullptr));
  EXPECT_EQ("MIT.TESTalice", salt);
  EXPECT_EQ(plain + 1, asRequestsSince(before));
  const std::vector<std::string> diag = diagLines();
  EXPECT_TRUE(log_testing::contains(diag, "DIAG Salt was correct, bad password")) << log_testing::joined(diag);
  EXPECT_TRUE(log_testing::contains(diag, "DIAG Error: get creds: " +
                                              std::string(KerberosErrorMessage(KRB5KDC_ERR_PREAUTH_FAILED)) +
                                              " for user alice@MIT.TEST (enctype: aes256-cts-hmac-sha1-96)"))
      << log_testing::joined(diag);
}

TEST_F(AdUserMitTest, AdministratorTriesEveryEncryptionTypeOnce) {
  const std::string password = "Adm1n-" + m_kdc.password();
  const std::string kadmin = "KRB5_CONFIG='" + m_kdc.kdcFile("krb5.conf") + "' KRB5_KDC_PROFILE='" +
                             m_kdc.kdcFile("kdc.conf") + "' kadmin.local -r MIT.TEST -q ";
  // left by an earlier, failed run
  vorn_test::runCommand(kadmin + "'delprinc -force Administrator' >/dev/null 2>&1");
  ASSERT_EQ(0, vorn_test::runCommand(kadmin + "'addprinc -pw " + password + " Administrator' >/dev/null 2>&1"));
  krb5_principal admin = nullptr;
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "Administrator@MIT.TEST", &admin));
  KrbPrincipalPtr holder(admin, KrbPrincipalDeleter{m_ctx});
  std::string salt = "MIT.TESTAdministrator";
  const int before = asRequests("Administrator@MIT.TEST");
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, getCredentials(m_ctx, admin, "wrong", &m_creds, salt, nullptr, nullptr,
                                                       "MIT.TEST", 3600, nullptr));
  // One attempt with each of the two types, no salt request.
  EXPECT_EQ(2, asRequests("Administrator@MIT.TEST") - before);
  EXPECT_EQ(0, getCredentials(m_ctx, admin, password, &m_creds, salt, nullptr, nullptr, "MIT.TEST", 3600, nullptr));
}

TEST_F(AdUserMitTest, AddressesOnlyWhenSwitchedOn) {
  struct Case {
    const char* keys;
    bool addressed;
  } cases[] = {
      {"kelvard.krb5.extra_addresses: 127.0.0.9\n", false},
      {"kelvard.krb5.use.addresses: true\nkelvard.krb5.send.netbios.name: false\n"
       "kelvard.krb5.extra_addresses: 127.0.0.9\n",
       true},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    std::string salt = "MIT.TESTalice";
    ASSERT_EQ(0, getCredentials(m_ctx, m_alice, m_kdc.password(), &m_creds, salt, nullptr, nullptr, "MIT.TEST", 3600,
                                nullptr))
        << c.keys;
    bool found = false;
    for (krb5_address** a = m_creds.addresses; a && *a; ++a)
      if ((*a)->addrtype == ADDRTYPE_INET && (*a)->length == 4 && std::memcmp((*a)->contents, "\x7f\0\0\x09", 4) == 0)
        found = true;
    EXPECT_EQ(c.addressed, found) << c.keys;
    if (!c.addressed) {
      EXPECT_EQ(nullptr, m_creds.addresses) << c.keys;
    }
    krb5_free_cred_contents(m_ctx, &m_creds);
    std::memset(&m_creds, 0, sizeof m_creds);
  }
}

TEST_F(AdUserMitTest, SaltLookedUpFirstMakesAFailureFinal) {
  const int plain = plainRequestCost();
  std::string salt;
  const int before = asRequests();
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, getCredentials(m_ctx, m_alice, "wrong-" + m_kdc.password(), &m_creds, salt,
                                                       nullptr, nullptr, "MIT.TEST", 3600, nullptr));
  EXPECT_EQ("MIT.TESTalice", salt);
  EXPECT_EQ(1 + plain, asRequestsSince(before));
}

TEST_F(AdUserMitTest, ByNameWithAKeyAndWithTheCallback) {
  std::string salt;
  ASSERT_EQ(0, getCredentialsByName(m_ctx, "alice", m_kdc.password(), &m_creds, salt, nullptr, nullptr, "MIT.TEST",
                                    3600, nullptr));
  EXPECT_EQ("MIT.TESTalice", salt);
  krb5_free_cred_contents(m_ctx, &m_creds);
  std::memset(&m_creds, 0, sizeof m_creds);

  // The key made from the password and the KDC's salt stands in for the password.
  KerberosKeyblock key;
  KerberosData saltData;
  saltData.notOwned = true;
  saltData.data.data = const_cast<char*>(salt.data());
  saltData.data.length = static_cast<unsigned int>(salt.size());
  initKeyblock(key, m_ctx, ENCTYPE_AES256_CTS_HMAC_SHA1_96, m_kdc.password(), &saltData);
  std::string unused;
  EXPECT_EQ(0, getCredentials(m_ctx, m_alice, "", &m_creds, unused, nullptr, nullptr, "MIT.TEST", 3600, &key.keyblock));
  EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, m_creds.keyblock.enctype);
  krb5_free_cred_contents(m_ctx, &m_creds);
  std::memset(&m_creds, 0, sizeof m_creds);

  Shredder password(m_kdc.password());
  EXPECT_EQ(0, gic_with_password_callback(m_ctx, &m_creds, m_alice, &password, nullptr, nullptr, nullptr));
  krb5_free_cred_contents(m_ctx, &m_creds);
  std::memset(&m_creds, 0, sizeof m_creds);
  Shredder wrong("wrong");
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED,
            gic_with_password_callback(m_ctx, &m_creds, m_alice, &wrong, nullptr, nullptr, nullptr));
}

TEST_F(AdUserMitTest, KeytabRequest) {
  krb5_principal http = nullptr;
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "HTTP/www.mit.test@MIT.TEST", &http));
  KrbPrincipalPtr holder(http, KrbPrincipalDeleter{m_ctx});
  const std::string keytab = m_kdc.kdcFile("http.keytab");
  getCredentialWithKeytab(m_ctx, &m_creds, http, keytab, {"bogus-type", "aes256-cts"});
  EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, m_creds.keyblock.enctype);
  EXPECT_NE(0, m_creds.ticket_flags & TKT_FLG_FORWARDABLE);
  krb5_free_cred_contents(m_ctx, &m_creds);
  std::memset(&m_creds, 0, sizeof m_creds);
  try {
    getCredentialWithKeytab(m_ctx, &m_creds, m_alice, keytab, {"aes256-cts"});
    ADD_FAILURE() << "alice has no key in the service's keytab";
  } catch (const KerberosException& e) {
    EXPECT_EQ(0, std::string(e.what()).find("get initial credential using keytab:")) << e.what();
  }
}

}  // namespace
