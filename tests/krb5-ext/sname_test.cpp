// Service principals with the joined name and the name-mapping plug-in (its
// stand-in at the fixed path in the test's mount namespace, recording each
// call), in a network namespace whose DNS port would see any query.
#include "krb5-ext/include/sname.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/fdholder.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

class SnameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({"127.0.0.53"}), "", &err)) << err;
    // A writable view of /usr/share for this namespace only.
    const std::string upper = m_dir.file("upper"), work = m_dir.file("work");
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + upper + " " + work));
    ASSERT_EQ(0, ::mount("overlay", "/usr/share", "overlay", 0,
                         ("lowerdir=/usr/share,upperdir=" + upper + ",workdir=" + work).c_str()))
        << strerror(errno);
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p /usr/share/morvex/lib64"));
    vorn_test::writeFile("/usr/share/morvex/lib64/libnamfold.so", vorn_test::readFile(NAMFOLD_STANDIN_LIB), 0755);
    m_record = m_dir.file("calls");
    ::setenv("NAMFOLD_RECORD", m_record.c_str(), 1);
    ::unsetenv("NAMFOLD_MAP");
    ::unsetenv("NAMFOLD_JOINED");
    // Any DNS query lands here.
    m_dns.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
    sockaddr_in at = net_testing::ipv4("127.0.0.53", 53);
    ASSERT_EQ(0, ::bind(m_dns.get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    const std::string conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(conf,
                         "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_realm = false\n"
                         " dns_canonicalize_hostname = true\n[domain_realm]\n .samdom.test = SAMDOM.TEST\n");
    ::setenv("KRB5_CONFIG", conf.c_str(), 1);
    ASSERT_EQ(0, krb5_init_context(&m_ctx));
    char host[65] = "";
    gethostname(host, 64);
    m_local = host;
    krb5_zav_secure_sname_to_principal_enabled = 1;
  }
  void TearDown() override {
    if (m_ctx) krb5_free_context(m_ctx);
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("NAMFOLD_RECORD");
    krb5_zav_secure_sname_to_principal_enabled = 1;
  }

  std::string principal(const char* host, const char* service, krb5_int32 type, krb5_error_code* rc) {
    krb5_principal p = nullptr;
    *rc = zav_krb5_sname_to_principal(m_ctx, host, service, type, &p);
    if (*rc != 0) return "";
    char* text = nullptr;
    krb5_unparse_name(m_ctx, p, &text);
    std::string out = text ? text : "";
    EXPECT_EQ(type, p->type);
    krb5_free_unparsed_name(m_ctx, text);
    krb5_free_principal(m_ctx, p);
    return out;
  }
  bool dnsWasAsked() {
    char buffer[512];
    return ::recv(m_dns.get(), buffer, sizeof(buffer), MSG_DONTWAIT) > 0;
  }
  std::string calls() { return vorn_test::readFile(m_record); }

  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
  std::string m_record;
  vorn::FdHolder m_dns;
  krb5_context m_ctx = nullptr;
  std::string m_local;
};

TEST_F(SnameTest, JoinedNameReplacesTheLocalHostWithoutDns) {
  ::setenv("NAMFOLD_JOINED", "ws01.samdom.test", 1);
  for (const char* host : {"localhost", m_local.c_str(), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(host ? host : "(null)");
    krb5_error_code rc = 0;
    EXPECT_EQ("host/ws01.samdom.test@SAMDOM.TEST", principal(host, nullptr, KRB5_NT_SRV_HST, &rc));
    EXPECT_EQ(0, rc);
  }
  EXPECT_FALSE(dnsWasAsked());
  // The mapping was asked with the joined name and fell back (its default answer).
  EXPECT_NE(std::string::npos, calls().find("map ws01.samdom.test (null) 3"));
}

TEST_F(SnameTest, MappingAnswersFirstUnlessDisabled) {
  ::setenv("NAMFOLD_MAP", "0:HTTP/mapped.samdom.test@SAMDOM.TEST", 1);
  krb5_error_code rc = 0;
  EXPECT_EQ("HTTP/mapped.samdom.test@SAMDOM.TEST", principal("web.samdom.test", "HTTP", KRB5_NT_UNKNOWN, &rc));
  EXPECT_EQ("map web.samdom.test HTTP 0\n", calls().substr(calls().find("map")));

  // Disabled, the mapping is never called; the standard way still uses the
  // joined name for the local host.
  ::truncate(m_record.c_str(), 0);
  krb5_zav_secure_sname_to_principal_enabled = 0;
  ::setenv("NAMFOLD_JOINED", "ws01.samdom.test", 1);
  EXPECT_EQ("host/ws01.samdom.test@SAMDOM.TEST", principal(m_local.c_str(), "host", KRB5_NT_SRV_HST, &rc));
  EXPECT_EQ(std::string::npos, calls().find("map"));
}

TEST_F(SnameTest, UnsupportedNameTypeFailsBeforeThePluginOpens) {
  krb5_error_code rc = 0;
  principal("ws01.samdom.test", "host", KRB5_NT_PRINCIPAL, &rc);
  EXPECT_EQ(KRB5_SNAME_UNSUPP_NAMETYPE, rc);
  EXPECT_EQ("", calls());
}

}  // namespace
