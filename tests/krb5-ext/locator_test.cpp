// The KDC locator callback over a DC locator of the test, and the locate
// module that hands the library's lookups to it: against the MIT KDC of
// tests/peers/ that the cases share, in the program's network namespace, with the module bound
// into the library's plug-in directory in the test's mount namespace.
#include "juvo/base/include/find_kdc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "krb5-ext/krb5ext_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

using krb5ext_testing::FakeLocator;
using krb5ext_testing::FAKE_SOURCE;
using krb5ext_testing::g_fake;

// "stream|dgram address:port" per entry.
std::vector<std::string> describe(const krb5_dc_addrlist& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.naddrs; ++i) {
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(list.addrs[i]->ai_addr);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
    out.push_back(std::string(list.addrs[i]->ai_socktype == SOCK_STREAM ? "stream " : "dgram ") + text + ":" +
                  std::to_string(ntohs(sin->sin_port)));
  }
  return out;
}

class LocatorCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({"127.0.0.1"}),
                                                  "127.0.0.2 dc1.samdom.test\n127.0.0.3 dc2.samdom.test\n"
                                                  "127.0.0.2 dc1-alias.samdom.test\n",
                                                  &err))
        << err;
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
    g_fake = FakeLocator();
    m_previous = setKdcLocatorSource(&FAKE_SOURCE);
  }
  void TearDown() override {
    setKdcLocatorSource(m_previous);
    freeDcAddrList(&m_list);
  }

  krb5_error_code locate(const char* realm, int socktype, const char* service = "_kerberos", int port = 88) {
    krb5_data r = {KV5M_DATA, static_cast<unsigned int>(strlen(realm)), const_cast<char*>(realm)};
    return krb5_dc_locator_callback(nullptr, &r, &m_list, socktype, AF_INET, service, port);
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines("dns.findkdc"); }

  krb5_dc_addrlist m_list = {nullptr, 0, 0};
  const KdcLocatorSource* m_previous = nullptr;
};

TEST_F(LocatorCallbackTest, ListOfTheLocatorInItsOrder) {
  g_fake.dcs["samdom.test"] = {HostPort("dc2.samdom.test", "", 88, 0, 0), HostPort("dc1.samdom.test", "", 88, 0, 0)};
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_DGRAM));
  EXPECT_EQ((std::vector<std::string>{"dgram 127.0.0.3:88", "dgram 127.0.0.2:88"}), describe(m_list));
  EXPECT_EQ((std::vector<std::string>{"samdom.test 2 0"}), g_fake.asked);
  EXPECT_EQ((std::vector<std::string>{"DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88",
                                      "DEBUG hostname dc2.samdom.test port 88 toAddrString dc2.samdom.test:88 ",
                                      "DEBUG hostname dc1.samdom.test port 88 toAddrString dc1.samdom.test:88 "}),
            lines());
}

TEST_F(LocatorCallbackTest, ForcedDcIsUsedWhenUpAndWritableEnough) {
  struct Case {
    const char* what;
    bool up;
    unsigned flags;
    bool forceKPasswd;
    const char* service;
    int port;
    std::vector<std::string> expected;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"forced and up", true, 0, false, "_kerberos", 88, {"stream 127.0.0.2:88"}, {}},
      {"forced, down", false, 0, false, "_kerberos", 88, {"stream 127.0.0.3:88"}, {"samdom.test 2 0"}},
      {"kpasswd, forced not writable", true, 0, true, "_kpasswd", 464, {"stream 127.0.0.3:464"}, {"samdom.test 3 2"}},
      {"kpasswd, forced writable", true, 0x100, true, "_kpasswd", 464, {"stream 127.0.0.2:464"}, {}},
      {"any other service is kpasswd", true, 0x100, false, "_kerberos-adm", 464, {"stream 127.0.0.2:464"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freeDcAddrList(&m_list);
    g_fake = FakeLocator();
    g_fake.dcs["samdom.test"] = {HostPort("dc2.samdom.test", "", c.port, 0, 0)};
    g_fake.forced = "DC1.SAMDOM.TEST";
    g_fake.forcedUp = c.up;
    g_fake.forcedFlags = c.flags;
    g_fake.forceKPasswd = c.forceKPasswd;
    ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_STREAM, c.service, c.port));
    EXPECT_EQ(c.expected, describe(m_list));
    EXPECT_EQ(c.asked, g_fake.asked);
  }
}

TEST_F(LocatorCallbackTest, AppendRules) {
  // One address per socket type: the same address for both types gives two
  // entries, twice for one type one entry.
  g_fake.dcs["samdom.test"] = {HostPort("dc1.samdom.test", "", 88, 0, 0),
                               HostPort("dc1-alias.samdom.test", "", 88, 0, 0)};
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_DGRAM));
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_STREAM));
  EXPECT_EQ((std::vector<std::string>{"dgram 127.0.0.2:88", "stream 127.0.0.2:88"}), describe(m_list));
  EXPECT_EQ(2, m_list.space);
}

TEST_F(LocatorCallbackTest, NothingFoundCannotResolve) {
  struct Case {
    const char* what;
    std::list<HostPort> dcs;
    int throws;
    bool source;
    std::string lastLine;
  };
  const Case cases[] = {
      {"no DC", {}, FakeLocator::NOTHING, true,
       "DEBUG Unable to locate service (type 2) (port:88) for domain SAMDOM.TEST "},
      {"no DC resolves", {HostPort("nowhere.samdom.test", "", 88, 0, 0)}, FakeLocator::NOTHING, true,
       "DEBUG Failed to find any service (type 2) for SAMDOM.TEST"},
      {"the locator throws", {}, FakeLocator::STD_EXCEPTION, true,
       "DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88"},
      {"the locator throws something else", {}, FakeLocator::OTHER, true,
       "DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88"},
      {"no DC locator", {}, FakeLocator::NOTHING, false,
       "DEBUG Unable to locate service (type 2) (port:88) for domain SAMDOM.TEST "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::truncate(log_testing::TEST_LOG, 0);
    g_fake = FakeLocator();
    g_fake.dcs["samdom.test"] = c.dcs;
    g_fake.throws = static_cast<decltype(g_fake.throws)>(c.throws);
    setKdcLocatorSource(c.source ? &FAKE_SOURCE : nullptr);
    EXPECT_EQ(KRB5_REALM_CANT_RESOLVE, locate("SAMDOM.TEST", SOCK_DGRAM));
    EXPECT_EQ(0, m_list.naddrs);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(c.lastLine, lines().back());
  }
}

// ---- Through the library and the locate module --------------------------------------

class LocateModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_TRUE(krb5ext_testing::bindLocateModule(m_plugins, &err)) << err;
    m_conf = m_kdc.file("krb5.conf");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n"));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    g_fake = FakeLocator();
    g_fake.dcs["mit.test"] = {HostPort("kdc.mit.test", "", 88, 0, 0)};
    m_previous = setKdcLocatorSource(&FAKE_SOURCE);
  }
  void TearDown() override {
    setKdcLocatorSource(m_previous);
    ::unsetenv("KRB5_CONFIG");
  }

  void writeConf(bool withRealm) {
    std::string text = "[libdefaults]\n default_realm = MIT.TEST\n dns_lookup_realm = false\n rdns = false\n"
                       " dns_canonicalize_hostname = false\n";
    if (withRealm)
      text += " dns_lookup_kdc = true\n[realms]\n MIT.TEST = {\n  kdc = 127.0.0.4:88\n }\n";
    else
      text += " dns_lookup_kdc = false\n";
    vorn_test::writeFile(m_conf, text, 0644);
  }

  krb5_error_code getTgt(krb5_context ctx) {
    krb5_principal client = nullptr;
    EXPECT_EQ(0, krb5_parse_name(ctx, "alice@MIT.TEST", &client));
    KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx});
    krb5_creds creds;
    memset(&creds, 0, sizeof(creds));
    krb5_error_code rc = krb5_get_init_creds_password(ctx, &creds, client, m_kdc.password().c_str(), nullptr,
                                                      nullptr, 0, nullptr, nullptr);
    if (rc == 0) krb5_free_cred_contents(ctx, &creds);
    return rc;
  }

  // The DNS server's query log so far (the start-up check asks for SRV too).
  std::string dnsLog() { return vorn_test::readFile(m_kdc.kdcFile("dnsmasq.log")); }

  mit_kdc_testing::MitKdc m_kdc;
  vorn_test::TempDir m_plugins;
  std::string m_conf;
  const KdcLocatorSource* m_previous = nullptr;
};

TEST_F(LocateModuleTest, ContextWithTheLocatorGetsItsTgtThroughTheModule) {
  writeConf(false);
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_context_user_data(kctx.context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  krb5_error_code rc = getTgt(kctx.context);
  EXPECT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc);
  std::vector<std::string> lines = log_testing::loggerLines("dns.findkdc");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("DEBUG DC locator for MIT.TEST, service:KDC(2), default port:88", lines[0]);
  // A clone carries the locator.
  KerberosContextHolder clone = kctx.clone();
  EXPECT_EQ(0, getTgt(clone.context));
}

TEST_F(LocateModuleTest, RealmTheLocatorCannotFindIsNotLookedUpElsewhere) {
  writeConf(true);
  g_fake.dcs.clear();
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_context_user_data(kctx.context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  const size_t before = dnsLog().size();
  EXPECT_EQ(KRB5_REALM_CANT_RESOLVE, getTgt(kctx.context));
  EXPECT_EQ(std::string::npos, dnsLog().find("_kerberos", before));
}

TEST_F(LocateModuleTest, WithoutTheLocatorTheLibraryLooksAsStock) {
  writeConf(true);
  KerberosContext kctx;
  EXPECT_EQ(0, getTgt(kctx.context));
  EXPECT_TRUE(log_testing::loggerLines("dns.findkdc").empty());
  // Stock programs load the module and are not changed by it.
  const std::string cache = "FILE:" + m_kdc.file("alice.cc");
  const std::string env = "KRB5_CONFIG='" + m_conf + "' KRB5CCNAME='" + cache + "' ";
  EXPECT_EQ(0, vorn_test::runCommand(env + "kinit alice <" + m_kdc.kdcFile("alice.pass") + " >/dev/null 2>&1"));
  EXPECT_NE(std::string::npos, vorn_test::commandOutput(env + "klist 2>&1").find("krbtgt/MIT.TEST@MIT.TEST"));
}

// The DC locator itself behind the callback: the MIT realm's KDC comes from
// the locator's discovery and cache, and krb5.conf names no KDC.
class NetworkStateLocatorTest : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_TRUE(krb5ext_testing::bindLocateModule(m_plugins, &err)) << err;
    m_conf = m_kdc.file("krb5.conf");
    vorn_test::writeFile(m_conf,
                         "[libdefaults]\n default_realm = MIT.TEST\n dns_lookup_realm = false\n"
                         " dns_lookup_kdc = false\n rdns = false\n dns_canonicalize_hostname = false\n",
                         0644);
    config("log.dns.findkdc: DEBUG\nkrb5.forcetcp: false\nkelvard.krb5.conf.file: " + m_conf + "\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    m_agent.mitRealms.insert("mit.test");
    m_agent.install();
  }
  void TearDown() override {
    NetworkState::clearForcedKdcs();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }

  krb5_error_code getTgt(krb5_context ctx) {
    krb5_principal client = nullptr;
    EXPECT_EQ(0, krb5_parse_name(ctx, "alice@MIT.TEST", &client));
    KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx});
    krb5_creds creds;
    memset(&creds, 0, sizeof(creds));
    krb5_error_code rc = krb5_get_init_creds_password(ctx, &creds, client, m_kdc.password().c_str(), nullptr,
                                                      nullptr, 0, nullptr, nullptr);
    if (rc == 0) krb5_free_cred_contents(ctx, &creds);
    return rc;
  }

  mit_kdc_testing::MitKdc m_kdc;
  vorn_test::TempDir m_plugins;
  std::string m_conf;
  netstate_testing::FakeAgent m_agent;
};

TEST_F(NetworkStateLocatorTest, KdcOfTheLocatorsCacheAnswers) {
  KerberosContext kctx;
  ASSERT_EQ(0, krb5_set_context_user_data(kctx.context, reinterpret_cast<void*>(krb5_dc_locator_callback)));
  krb5_error_code rc = getTgt(kctx.context);
  ASSERT_EQ(0, rc) << krb5_get_error_message(kctx.context, rc) << log_testing::joined(lines());
  std::vector<std::string> found = lines("dns.findkdc");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ("DEBUG DC locator for MIT.TEST, service:KDC(2), default port:88", found[0]);
  EXPECT_TRUE(log_testing::contains(found, "DEBUG hostname kdc.mit.test port 88 toAddrString kdc.mit.test:88 "))
      << log_testing::joined(found);
  vorn::DCInfoPtr record = NetworkState::getDCInfo("kdc.mit.test", false);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->up);

  // The thread's forced KDC is taken as it is, at the library's port.
  NetworkState::setForcedKdc("mit.test", "KDC.MIT.TEST");
  EXPECT_EQ(0, getTgt(kctx.context));
  EXPECT_TRUE(log_testing::contains(lines("dns.findkdc"), "DEBUG Using forced DC kdc.mit.test:88"));

  // A realm the locator cannot find is not resolved at all.
  krb5_principal other = nullptr;
  ASSERT_EQ(0, krb5_parse_name(kctx.context, "alice@NOWHERE.TEST", &other));
  KrbPrincipalPtr holder(other, KrbPrincipalDeleter{kctx.context});
  krb5_creds creds;
  memset(&creds, 0, sizeof(creds));
  EXPECT_EQ(KRB5_REALM_CANT_RESOLVE,
            krb5_get_init_creds_password(kctx.context, &creds, other, "x", nullptr, nullptr, 0, nullptr, nullptr));
}

}  // namespace
