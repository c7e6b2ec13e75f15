// Initial credentials against the MIT KDC of tests/peers/: the NT status of
// canned KDC e-data, and the salt of a principal from one AS exchange
// without a password.
#include "krb5-ext/include/initcreds.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "krb5-ext/include/context_ext.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

std::vector<unsigned char> tlv(unsigned char tag, const std::vector<unsigned char>& body) {
  std::vector<unsigned char> out = {tag, static_cast<unsigned char>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<unsigned char> padata(unsigned char type, const std::vector<unsigned char>& value) {
  std::vector<unsigned char> inner = tlv(0xa1, tlv(0x02, {type}));
  std::vector<unsigned char> v = tlv(0xa2, tlv(0x04, value));
  inner.insert(inner.end(), v.begin(), v.end());
  return tlv(0x30, inner);
}

std::vector<unsigned char> concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(KdcEdataTest, NtStatusOfThePolicyError) {
  const std::vector<unsigned char> status = {0x72, 0x00, 0x00, 0xc0, 0, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<unsigned char> whole = tlv(0x30, padata(3, status));
  struct Case {
    const char* what;
    std::vector<unsigned char> edata;
    bool found;
    uint32_t status;
  };
  const Case cases[] = {
      {"a PA-DATA sequence", tlv(0x30, padata(3, status)), true, 0xc0000072},
      {"a single PA-DATA", padata(3, status), true, 0xc0000072},
      {"exactly four bytes", padata(3, {0x6f, 0x00, 0x00, 0xc0}), true, 0xc000006f},
      {"three bytes", tlv(0x30, padata(3, {0x72, 0x00, 0x00})), false, 0},
      // An AD DC puts its encryption-type hints first.
      {"after the hints", tlv(0x30, concat(padata(19, {0x30, 0x00}), padata(3, status))), true, 0xc0000072},
      {"no element of type 3", tlv(0x30, concat(padata(19, {0x30, 0x00}), padata(11, status))), false, 0},
      {"the first of type 3 is short", tlv(0x30, concat(padata(3, {0x72}), padata(3, status))), false, 0},
      {"cut short", std::vector<unsigned char>(whole.begin(), whole.begin() + 10), false, 0},
      {"not DER", {0x01, 0x02, 0x03}, false, 0},
      {"empty", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t got = 7;
    EXPECT_EQ(c.found ? 1 : 0, zav_krb5_edata_ntstatus(c.edata.data(), c.edata.size(), &got));
    EXPECT_EQ(c.found ? c.status : 7u, got);
  }
}

class MitInitCredsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({m_kdc.dnsAddress()}), "", &err)) << err;
    m_conf = m_kdc.kdcFile("krb5.conf");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  size_t asRequests() {
    std::string log = vorn_test::readFile(m_kdc.kdcFile("kdc.log"));
    size_t n = 0;
    for (size_t at = log.find("AS_REQ"); at != std::string::npos; at = log.find("AS_REQ", at + 1)) ++n;
    return n;
  }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
};

TEST_F(MitInitCredsTest, SaltFromOneAsRequestWithoutPassword) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KerberosPrincipal holder(kctx.context, client);
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(kctx.context, &opts));
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_get_init_creds_opt_set_salt(opts, &salt);
  const size_t before = asRequests();
  krb5_error_code rc = krb5_get_salt_from_kdc(kctx.context, client, opts);
  EXPECT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  EXPECT_EQ("MIT.TESTalice", std::string(salt.data ? salt.data : "", salt.length));
  EXPECT_EQ(before + 1, asRequests());
  krb5_free_data_contents(kctx.context, &salt);
  krb5_get_init_creds_opt_free(kctx.context, opts);
}

TEST_F(MitInitCredsTest, SaltNeedsTheSaltOption) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KerberosPrincipal holder(kctx.context, client);
  EXPECT_EQ(EINVAL, krb5_get_salt_from_kdc(kctx.context, client, nullptr));
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(kctx.context, &opts));
  EXPECT_EQ(EINVAL, krb5_get_salt_from_kdc(kctx.context, client, opts));
  krb5_get_init_creds_opt_free(kctx.context, opts);
}

TEST_F(MitInitCredsTest, PasswordExchangeAsStockWithoutPolicyError) {
  KerberosContext kctx;
  krb5_principal client = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@MIT.TEST", &client));
  KerberosPrincipal holder(kctx.context, client);
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  krb5_error_code rc = zav_krb5_get_init_creds_password(kctx.context, &creds, client, m_kdc.password().c_str(),
                                                        nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  krb5_free_cred_contents(kctx.context, &creds);
  // alice needs no preauthentication: a wrong password fails on the reply.
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, zav_krb5_get_init_creds_password(kctx.context, &creds, client, "wrong",
                                                                            nullptr, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(0, krb5_get_ad_ntstatus(kctx.context));
}

}  // namespace
