// The Kerberos layer against the Samba AD DC of tests/peers/ that the cases
// share, in the program's network namespace, with a private resolv.conf, hosts file and
// morvex.conf: a TGT through the locate module and the KDC locator, the NT
// status of a logon-hours refusal, a computer's salt, and the DC locator
// itself finding the DC for the KDC locator.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/gss_ext.h"
#include "krb5-ext/include/initcreds.h"
#include "krb5-ext/krb5ext_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc;

class SambaDcKerberosTest : public ::testing::Test {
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
    m_conf = m_dc.file("krb5.conf");
    vorn_test::writeFile(m_conf,
                         "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n"
                         " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n",
                         0644);
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    // The DC locator answers with the DC, forced and known up and writable.
    m_forced.reset(new krb5ext_testing::ForcedKdc("samdom.test", m_dc.value("SAMBA_DC_HOSTNAME")));
    m_kctx.reset(new KerberosContext);
    ASSERT_EQ(0, krb5_set_context_user_data(m_kctx->context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  }
  void TearDown() override {
    m_kctx.reset();
    m_forced.reset();
    ::unsetenv("KRB5_CONFIG");
  }

  krb5_error_code getTgt(const std::string& name, const std::string& password) {
    KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{m_kctx->context});
    EXPECT_EQ(0, krb5_parse_name(m_kctx->context, name.c_str(), vorn::outPtr(client)));
    krb5_creds creds;
    memset(&creds, 0, sizeof(creds));
    krb5_error_code rc = zav_krb5_get_init_creds_password(m_kctx->context, &creds, client.get(),
                                                          password.c_str(), nullptr, nullptr, 0, nullptr, nullptr);
    if (rc == 0) krb5_free_cred_contents(m_kctx->context, &creds);
    return rc;
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_plugins;
  std::string m_conf;
  std::unique_ptr<krb5ext_testing::ForcedKdc> m_forced;
  std::unique_ptr<KerberosContext> m_kctx;  // made once the private files are in place
};

TEST_F(SambaDcKerberosTest, TgtThroughTheLocator) {
  krb5_error_code rc = getTgt("Administrator@SAMDOM.TEST", m_dc.value("SAMBA_DC_ADMIN_PASSWORD"));
  ASSERT_EQ(0, rc) << krb5_get_error_message(m_kctx->context, rc);
  std::vector<std::string> lines = log_testing::loggerLines("dns.findkdc");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88", lines[0]);
  EXPECT_EQ(0, krb5_get_ad_ntstatus(m_kctx->context));
}

TEST_F(SambaDcKerberosTest, LogonHoursRefusalCarriesTheNtStatus) {
  m_dc.tool("samba-tool user delete bob");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool user create bob Passw0rd.1234"));
  // 21 zero bytes: no hour of the week allowed.
  ASSERT_EQ(0, m_dc.setBinaryAttribute("CN=bob,CN=Users," + m_dc.value("SAMBA_DC_BASEDN"), "logonHours",
                                       "bytes(21)"));
  // The DC refuses with "client revoked" and puts the status after its
  // encryption-type hints.
  EXPECT_EQ(KRB5KDC_ERR_CLIENT_REVOKED, getTgt("bob@SAMDOM.TEST", "Passw0rd.1234"));
  EXPECT_EQ(static_cast<int>(0xc000006f), krb5_get_ad_ntstatus(m_kctx->context));  // invalid logon hours
  std::vector<std::string> trace = log_testing::loggerLines("krb5.trace");
  EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "DEBUG Active Directory KDC returned ntstatus 3221225583."));
  krb5_clear_ad_ntstatus(m_kctx->context);
  EXPECT_EQ(0, krb5_get_ad_ntstatus(m_kctx->context));
}

TEST_F(SambaDcKerberosTest, ComputerSaltFromOneAsRequest) {
  // A joined computer has keys: give the new account a password.
  m_dc.tool("samba-tool computer delete WS01");  // left by an earlier, failed run
  ASSERT_EQ(0, m_dc.tool("samba-tool computer create WS01"));
  ASSERT_EQ(0, m_dc.tool("samba-tool user setpassword 'WS01$' --newpassword=Ws01.Machine.Pass"));
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{m_kctx->context});
  ASSERT_EQ(0, krb5_parse_name(m_kctx->context, "WS01$@SAMDOM.TEST", vorn::outPtr(client)));
  krb5_get_init_creds_opt* opts = nullptr;
  ASSERT_EQ(0, krb5_get_init_creds_opt_alloc(m_kctx->context, &opts));
  krb5_data salt = {KV5M_DATA, 0, nullptr};
  krb5_get_init_creds_opt_set_salt(opts, &salt);
  const size_t before = log_testing::loggerLines("krb5.trace").size();
  krb5_error_code rc = krb5_get_salt_from_kdc(m_kctx->context, client.get(), opts);
  EXPECT_EQ(0, rc) << krb5_get_error_message(m_kctx->context, rc);
  EXPECT_EQ("SAMDOM.TESThostws01.samdom.test", std::string(salt.data ? salt.data : "", salt.length));
  std::vector<std::string> trace = log_testing::loggerLines("krb5.trace");
  trace.erase(trace.begin(), trace.begin() + before);
  EXPECT_EQ(1, std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
              return line.find("Sending request (") != std::string::npos;
            }));
  krb5_free_data_contents(m_kctx->context, &salt);
  krb5_get_init_creds_opt_free(m_kctx->context, opts);
}

// ---- GSS-API initiator ---------------------------------------------------------------

namespace gss {

struct GssName {
  gss_name_t name = GSS_C_NO_NAME;
  ~GssName() {
    OM_uint32 minor = 0;
    if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
  }
};

struct GssContext {
  gss_ctx_id_t handle = GSS_C_NO_CONTEXT;
  ~GssContext() {
    OM_uint32 minor = 0;
    zav_gss_forget_settings(&handle);
    if (handle != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &handle, GSS_C_NO_BUFFER);
  }
};

class SambaDcGssTest : public SambaDcKerberosTest {
 protected:
  void SetUp() override {
    SambaDcKerberosTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The administrator's TGT in the cache the mechanism reads.
    m_cache = "FILE:" + m_dc.file("admin.cc");
    ::setenv("KRB5CCNAME", m_cache.c_str(), 1);
    KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{m_kctx->context});
    ASSERT_EQ(0, krb5_parse_name(m_kctx->context, "Administrator@SAMDOM.TEST", vorn::outPtr(client)));
    krb5_creds creds;
    memset(&creds, 0, sizeof(creds));
    ASSERT_EQ(0, zav_krb5_get_init_creds_password(m_kctx->context, &creds, client.get(),
                                                  m_dc.value("SAMBA_DC_ADMIN_PASSWORD").c_str(), nullptr, nullptr, 0,
                                                  nullptr, nullptr));
    KerberosCCache cache(m_kctx->context);
    ASSERT_EQ(0, krb5_cc_resolve(m_kctx->context, m_cache.c_str(), &cache.cache));
    cache.closeOnRelease = true;
    ASSERT_EQ(0, krb5_cc_initialize(m_kctx->context, cache.cache, client.get()));
    ASSERT_EQ(0, krb5_cc_store_cred(m_kctx->context, cache.cache, &creds));
    krb5_free_cred_contents(m_kctx->context, &creds);
  }
  void TearDown() override {
    ::unsetenv("KRB5CCNAME");
    SambaDcKerberosTest::TearDown();
  }

  // The first initiator call for ldap@<the DC's host name>.
  OM_uint32 initiate(bool withLocator, OM_uint32* minor) {
    GssName target;
    const std::string service = "ldap@" + m_dc.value("SAMBA_DC_HOSTNAME");
    gss_buffer_desc nameBuffer = {service.size(), const_cast<char*>(service.data())};
    EXPECT_EQ(GSS_S_COMPLETE, gss_import_name(minor, &nameBuffer, GSS_C_NT_HOSTBASED_SERVICE, &target.name));
    GssContext context;
    if (withLocator) {
      EXPECT_EQ(GSS_S_COMPLETE, gss_init_server_locator(minor, &context.handle, GSS_C_NO_OID, krb5_dc_locator_callback));
      EXPECT_EQ(GSS_C_NO_CONTEXT, context.handle);
    }
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = zav_gss_init_sec_context(minor, GSS_C_NO_CREDENTIAL, &context.handle, target.name, GSS_C_NO_OID,
                                               GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER,
                                               nullptr, &out, nullptr, nullptr);
    if (!GSS_ERROR(major)) {
      EXPECT_GT(out.length, 0u);
    }
    OM_uint32 ignored = 0;
    gss_release_buffer(&ignored, &out);
    return major;
  }

  std::string m_cache;
};

TEST_F(SambaDcGssTest, InitiatorFindsTheKdcThroughTheLocator) {
  OM_uint32 minor = 0;
  OM_uint32 major = initiate(true, &minor);
  EXPECT_FALSE(GSS_ERROR(major)) << "major " << major << " minor " << static_cast<krb5_error_code>(minor);
  std::vector<std::string> lines = log_testing::loggerLines("dns.findkdc");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88", lines[0]);
}

TEST_F(SambaDcGssTest, WithoutTheLocatorTheKdcIsNotFound) {
  const size_t before = log_testing::loggerLines("dns.findkdc").size();
  OM_uint32 minor = 0;
  EXPECT_TRUE(GSS_ERROR(initiate(false, &minor)));
  EXPECT_EQ(before, log_testing::loggerLines("dns.findkdc").size());
}

}  // namespace gss

// ---- the DC locator behind the callback ------------------------------------------------

// NetworkState finds the DC (DNS, LDAP ping, port probes) for the KDC
// locator; nothing is forced or cached beforehand.
class SambaDcNetworkStateTest : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << why;
    const std::string address = m_dc.value("SAMBA_DC_ADDR");
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({address}),
                                                  address + " " + m_dc.value("SAMBA_DC_HOSTNAME") + "\n", &err))
        << err;
    ASSERT_TRUE(krb5ext_testing::bindLocateModule(m_plugins, &err)) << err;
    m_conf = m_dc.file("krb5.conf");
    vorn_test::writeFile(m_conf,
                         "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n"
                         " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n",
                         0644);
    config("log.dns.findkdc: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
  }
  void TearDown() override {
    NetworkState::clearForcedKdcs();
    NetworkState::setForceKPasswd(false);
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_plugins;
  std::string m_conf;
};

TEST_F(SambaDcNetworkStateTest, TgtFromTheDcTheLocatorFinds) {
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_context_user_data(kctx.context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{kctx.context});
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "Administrator@SAMDOM.TEST", vorn::outPtr(client)));
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  krb5_error_code rc =
      zav_krb5_get_init_creds_password(kctx.context, &creds, client.get(),
                                       m_dc.value("SAMBA_DC_ADMIN_PASSWORD").c_str(), nullptr, nullptr, 0, nullptr,
                                       nullptr);
  ASSERT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc) << log_testing::joined(lines());
  krb5_free_cred_contents(kctx.context, &creds);
  std::vector<std::string> found = lines("dns.findkdc");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ("DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88", found[0]);
  const std::string host = m_dc.value("SAMBA_DC_HOSTNAME");
  EXPECT_TRUE(log_testing::contains(found, "DEBUG hostname " + host + " port 88 toAddrString " + host + ":88 "))
      << log_testing::joined(found);
  vorn::DCInfoPtr record = NetworkState::getDCInfo(host, false);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->dsFlags & DS_WRITABLE_FLAG);

  // A password change forced on the writable DC takes it at the kpasswd port.
  NetworkState::setForcedKdc("samdom.test", host);
  NetworkState::setForceKPasswd(true);
  krb5_dc_addrlist list = {nullptr, 0, 0};
  krb5_data realm = {KV5M_DATA, 11, const_cast<char*>("SAMDOM.TEST")};
  EXPECT_EQ(0, krb5_dc_locator_callback(kctx.context, &realm, &list, SOCK_STREAM, AF_INET, "_kpasswd", 464));
  EXPECT_EQ(1, list.naddrs);
  freeDcAddrList(&list);
  EXPECT_TRUE(log_testing::contains(lines("dns.findkdc"), "DEBUG Using forced DC " + host + ":464"));
}

}  // namespace
