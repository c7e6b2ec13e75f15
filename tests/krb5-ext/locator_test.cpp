// The KDC locator callback over the program's DC locator, and the locate
// module that hands the library's lookups to it: the callback's cases in a
// network namespace of their own with a name server of the test, the module's
// against the MIT KDC of tests/peers/ that the cases share, in the program's
// network namespace, with the module bound into the library's plug-in
// directory in the test's mount namespace.
#include "juvo/base/include/find_kdc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/dnswrap.h"
#include "krb5-ext/krb5ext_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

using krb5ext_testing::WRITABLE_KDC_FLAGS;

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

// The name server of the callback's cases, and an address where none runs.
const char* const DNS_ADDRESS = "127.0.0.53";
const char* const SILENT_DNS_ADDRESS = "127.0.0.54";

const char* const HOSTS =
    "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test\n127.0.0.3 dc2.samdom.test\n127.0.0.2 dc1-alias.samdom.test\n";

// One SRV record of samdom.test: the service's prefix ("_kerberos"), the
// target, its port and priority.
struct Srv {
  std::string service;
  std::string target;
  int port;
  int priority;
};

// The callback over the DC locator in a network namespace of the case's own:
// the DCs' SRV records come from a dnsmasq the case starts, their addresses
// from the private hosts file, and their records are put into the locator's
// cache beforehand, so that the locator sniffs no DC it is to take.
class LocatorCallbackTest : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_NO_FATAL_FAILURE(useDns(DNS_ADDRESS));
    ASSERT_TRUE(dns_testing::bindHosts(HOSTS));
    config("log.dns.findkdc: DEBUG\nkelvard.udp.timeout: 1\n");
    krb5ext_testing::resetLocator();
  }
  void TearDown() override {
    freeDcAddrList(&m_list);
    krb5ext_testing::resetLocator();
    m_dns.reset();
    ResetDnsServers();
    LocatorTest::TearDown();
  }

  // The resolver names only address; the locator's resolver starts afresh.
  void useDns(const char* address) {
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({address})));
    ResetDnsServers();
  }
  // A fresh name server with the records, answering for samdom.test alone;
  // the locator's caches start empty. False with the reason in m_skip.
  bool serve(const std::vector<Srv>& records) {
    m_dns.reset();
    NetworkState::flush();
    m_dns.reset(new dns_testing::Dnsmasq(DNS_ADDRESS));
    m_dns->line("local=/samdom.test/");
    for (const Srv& r : records) m_dns->srvHost(r.service + "._tcp.samdom.test", r.target, r.port, r.priority, 0);
    return m_dns->start(&m_skip);
  }

  krb5_error_code locate(const char* realm, int socktype, const char* service = "_kerberos", int port = 88) {
    krb5_data r = {KV5M_DATA, static_cast<unsigned int>(strlen(realm)), const_cast<char*>(realm)};
    return krb5_dc_locator_callback(nullptr, &r, &m_list, socktype, AF_INET, service, port);
  }
  static std::vector<std::string> found() { return log_testing::loggerLines("dns.findkdc"); }
  // What the DC locator was asked for a domain's DCs, as it traces it.
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.rfind("TRACE NST:getDCsForDomain: ", 0) == 0) out.push_back(line);
    return out;
  }

  net_testing::PrivateNetns m_ns;
  std::unique_ptr<dns_testing::Dnsmasq> m_dns;
  std::string m_skip;
  krb5_dc_addrlist m_list = {nullptr, 0, 0};
};

#define SERVE(records)                           \
  do {                                           \
    if (!serve(records)) GTEST_SKIP() << m_skip; \
  } while (0)

TEST_F(LocatorCallbackTest, DcTheLocatorChooses) {
  // Both DCs are good; the SRV priority puts dc2 first, and the locator
  // hands over its best DC at the port of its record.
  SERVE((std::vector<Srv>{{"_kerberos", "dc1.samdom.test", 88, 10}, {"_kerberos", "dc2.samdom.test", 88, 0}}));
  netstate_testing::cachedDC("dc1.samdom.test", WRITABLE_KDC_FLAGS);
  netstate_testing::cachedDC("dc2.samdom.test", WRITABLE_KDC_FLAGS);
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_DGRAM));
  EXPECT_EQ((std::vector<std::string>{"dgram 127.0.0.3:88"}), describe(m_list));
  EXPECT_EQ((std::vector<std::string>{"TRACE NST:getDCsForDomain: domain=samdom.test serviceType:KDC flag=0x0"}),
            asked());
  EXPECT_EQ((std::vector<std::string>{"DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88",
                                      "DEBUG hostname dc2.samdom.test port 88 toAddrString dc2.samdom.test:88 "}),
            found());
}

TEST_F(LocatorCallbackTest, ForcedDcIsUsedWhenUpAndWritableEnough) {
  struct Case {
    const char* what;
    bool up;
    int32_t flags;
    bool forceKPasswd;
    const char* service;
    int port;
    std::vector<std::string> expected;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"forced and up", true, 0, false, "_kerberos", 88, {"stream 127.0.0.2:88"}, {}},
      {"forced, down", false, 0, false, "_kerberos", 88, {"stream 127.0.0.3:88"},
       {"TRACE NST:getDCsForDomain: domain=samdom.test serviceType:KDC flag=0x0"}},
      {"kpasswd, forced not writable", true, 0, true, "_kpasswd", 464, {"stream 127.0.0.3:464"},
       {"TRACE NST:getDCsForDomain: domain=samdom.test serviceType:KPasswd flag=0x2"}},
      {"kpasswd, forced writable", true, 0x100, true, "_kpasswd", 464, {"stream 127.0.0.2:464"}, {}},
      {"any other service is kpasswd", true, 0x100, false, "_kerberos-adm", 464, {"stream 127.0.0.2:464"}, {}},
  };
  // Not forced, the locator takes dc2 at the port of the service's record.
  SERVE((std::vector<Srv>{{"_kerberos", "dc2.samdom.test", 88, 0}, {"_kpasswd", "dc2.samdom.test", 464, 0}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freeDcAddrList(&m_list);
    ::truncate(log_testing::TEST_LOG, 0);
    netstate_testing::cachedDC("dc2.samdom.test", WRITABLE_KDC_FLAGS);
    // Down, the forced DC is sniffed again and does not answer.
    netstate_testing::cachedDC("dc1.samdom.test", c.flags, c.up);
    NetworkState::setForcedKdc("samdom.test", "DC1.SAMDOM.TEST");
    NetworkState::setForceKPasswd(c.forceKPasswd);
    ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_STREAM, c.service, c.port)) << log_testing::joined(found());
    EXPECT_EQ(c.expected, describe(m_list));
    EXPECT_EQ(c.asked, asked());
  }
}

TEST_F(LocatorCallbackTest, AppendRules) {
  // One address per socket type: the same address for both types gives two
  // entries, twice for one type one entry, also under another name.
  SERVE((std::vector<Srv>{{"_kerberos", "dc1.samdom.test", 88, 0}, {"_kerberos", "dc1-alias.samdom.test", 88, 10}}));
  netstate_testing::cachedDC("dc1.samdom.test", WRITABLE_KDC_FLAGS);
  netstate_testing::cachedDC("dc1-alias.samdom.test", WRITABLE_KDC_FLAGS);
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_DGRAM));
  // dc1 fails: the locator turns to its alias, which has the same address.
  NetworkState::reportFailure("dc1.samdom.test");
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_DGRAM));
  EXPECT_TRUE(log_testing::contains(
      found(), "DEBUG hostname dc1-alias.samdom.test port 88 toAddrString dc1-alias.samdom.test:88 "))
      << log_testing::joined(found());
  ASSERT_EQ(0, locate("SAMDOM.TEST", SOCK_STREAM));
  EXPECT_EQ((std::vector<std::string>{"dgram 127.0.0.2:88", "stream 127.0.0.2:88"}), describe(m_list));
  EXPECT_EQ(2, m_list.space);
}

TEST_F(LocatorCallbackTest, NothingFoundCannotResolve) {
  struct Case {
    const char* what;
    std::vector<Srv> srv;
    bool dnsDown;
    const char* extraConfig;
    std::string lastLine;
  };
  const Case cases[] = {
      {"no DC", {}, false, "", "DEBUG Unable to locate service (type 2) (port:88) for domain SAMDOM.TEST "},
      {"no DC resolves", {{"_kerberos", "nowhere.samdom.test", 88, 0}}, false, "",
       "DEBUG Failed to find any service (type 2) for SAMDOM.TEST"},
      // The locator throws: DNS is down.
      {"no name server answers", {}, true, "", "DEBUG DC locator for SAMDOM.TEST, service:KDC(2), default port:88"},
      {"the domain is excluded", {{"_kerberos", "dc1.samdom.test", 88, 0}}, false,
       "kelvard.excluded.domains: samdom.test\n",
       "DEBUG Unable to locate service (type 2) (port:88) for domain SAMDOM.TEST "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config(std::string("log.dns.findkdc: DEBUG\nkelvard.udp.timeout: 1\n") + c.extraConfig);
    SERVE(c.srv);
    ASSERT_NO_FATAL_FAILURE(useDns(c.dnsDown ? SILENT_DNS_ADDRESS : DNS_ADDRESS));
    netstate_testing::cachedDC("dc1.samdom.test", WRITABLE_KDC_FLAGS);
    netstate_testing::cachedDC("nowhere.samdom.test", WRITABLE_KDC_FLAGS);
    ::truncate(log_testing::TEST_LOG, 0);
    EXPECT_EQ(KRB5_REALM_CANT_RESOLVE, locate("SAMDOM.TEST", SOCK_DGRAM));
    EXPECT_EQ(0, m_list.naddrs);
    ASSERT_FALSE(found().empty());
    EXPECT_EQ(c.lastLine, found().back());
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
    m_forced.reset(new krb5ext_testing::ForcedKdc("mit.test", "kdc.mit.test"));
  }
  void TearDown() override {
    m_forced.reset();
    krb5ext_testing::resetLocator();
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
  std::unique_ptr<krb5ext_testing::ForcedKdc> m_forced;  // the DC locator's answer for MIT.TEST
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
  // The DC locator is told to leave the realm alone: it asks no name server
  // and finds nothing.
  m_forced.reset();
  log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf +
                                                  "\nkelvard.excluded.domains: mit.test\n"));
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
    m_agent.addMITRealm("mit.test");
    m_agent.install(m_env);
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
  standin_agent::StandInAgent m_agent;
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
