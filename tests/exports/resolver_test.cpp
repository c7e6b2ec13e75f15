// The program's getaddrinfo and the other name-lookup entry points replace
// the C library's for every library in the process: a library loaded at run
// time, the LDAP library's connect and the Kerberos library's KDC exchange
// all reach a name that only the test's DNS server knows, while the C
// library's own resolver, asked the same, fails.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <string>

#include <krb5/krb5.h>
#include <ldap.h>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/mit_kdc_testing.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/dnsutil.h"
#include "support/net_testing.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "support/testenv.h"

using net_testing::ipv4;

namespace {

typedef int (*GetaddrinfoFn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
typedef void (*FreeaddrinfoFn)(struct addrinfo*);
typedef int (*LibLookupFn)(const char*, char*, size_t);

// The C library's own getaddrinfo, behind the program's.
GetaddrinfoFn libcGetaddrinfo() { return reinterpret_cast<GetaddrinfoFn>(::dlsym(RTLD_NEXT, "getaddrinfo")); }

// The C library's resolver on its own: 0 when it found name.
int libcResolves(const char* name) {
  GetaddrinfoFn real = libcGetaddrinfo();
  if (real == nullptr) return -1000;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* res = nullptr;
  const int rc = real(name, "88", &hints, &res);
  // The C library's list is laid out its own way: only its own function frees it.
  FreeaddrinfoFn release = reinterpret_cast<FreeaddrinfoFn>(::dlsym(RTLD_NEXT, "freeaddrinfo"));
  if (rc == 0 && release != nullptr) release(res);
  return rc;
}

// Whether the program's resolver holds a host entry for name in its cache:
// the name went through it.
bool inResolverCache(const std::string& name) {
  boost::shared_ptr<vorn::Hostent> entry;
  return findHostRecord(name, entry) && entry;
}

TEST(ExportedResolver, TheNamesResolveToTheProgramsFunctions) {
  const char* const names[] = {"getaddrinfo", "freeaddrinfo", "getnameinfo", "gethostbyname",
                               "gethostbyname_r", "gethostbyaddr", "gethostbyaddr_r"};
  void* program = ::dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(program, nullptr);
  Dl_info mainInfo;
  ASSERT_NE(::dladdr(::dlsym(program, "main"), &mainInfo), 0);
  for (const char* name : names) {
    void* exported = ::dlsym(program, name);
    ASSERT_NE(exported, nullptr) << name;
    EXPECT_EQ(exported, ::dlsym(RTLD_DEFAULT, name)) << name << ": the program's definition comes first";
    Dl_info info;
    ASSERT_NE(::dladdr(exported, &info), 0) << name;
    EXPECT_EQ(info.dli_fbase, mainInfo.dli_fbase) << name << " lives in the program itself";
  }
  EXPECT_NE(reinterpret_cast<void*>(libcGetaddrinfo()), ::dlsym(RTLD_DEFAULT, "getaddrinfo"));
  ::dlclose(program);
}

const char* const DNS_ADDRESS = "127.0.0.53";
// Nothing listens here: the C library's resolver is pointed at it.
const char* const DEAD_DNS_ADDRESS = "127.0.0.9";

// A network namespace of the test's own with private /etc/morvex,
// /var/morvex, /var/log, /etc/hosts and /etc/resolv.conf. The C library's
// resolver reads a resolv.conf naming a server that is not there; the
// program's resolver is configured with the test's DNS server.
class ExportedResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_netns);
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(
        dns_testing::resolvConf({DEAD_DNS_ADDRESS}, "", "timeout:1 attempts:1"), "127.0.0.1 localhost\n", &err))
        << err;
    // Neither the LDAP library's configuration files nor the user's.
    ::setenv("LDAPNOINIT", "1", 1);
  }

  // The program's resolver asks only server.
  void configure(const std::string& server) {
    vorn_test::writeFile("/etc/morvex/morvex.conf",
                         "dns.servers: " + server + "\ndns.udp.timeouts: 1\ndns.tcp.timeout: 1\n", 0644);
    vorn::Props(false, true);
  }

  net_testing::PrivateNetns m_netns;
  dns_testing::Dnsmasq m_dns{DNS_ADDRESS};
};

// The library of the tests, loaded as a plug-in would be.
class LoadedLibrary {
 public:
  LoadedLibrary() : m_handle(::dlopen(JUVO_RESOLVER_LIB, RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) return;
    getaddrinfo = reinterpret_cast<LibLookupFn>(::dlsym(m_handle, "exports_lib_getaddrinfo"));
    gethostbyname = reinterpret_cast<LibLookupFn>(::dlsym(m_handle, "exports_lib_gethostbyname"));
    getnameinfo = reinterpret_cast<LibLookupFn>(::dlsym(m_handle, "exports_lib_getnameinfo"));
  }
  ~LoadedLibrary() {
    if (m_handle) ::dlclose(m_handle);
  }
  bool ok() const { return getaddrinfo && gethostbyname && getnameinfo; }

  LibLookupFn getaddrinfo = nullptr;
  LibLookupFn gethostbyname = nullptr;
  LibLookupFn getnameinfo = nullptr;

 private:
  void* m_handle;
};

TEST_F(ExportedResolverTest, LoadedLibraryResolvesThroughTheProgram) {
  m_dns.hostRecord("plugin.dns-only.test", "127.0.0.61").hostRecord("other.dns-only.test", "127.0.0.62");
  REQUIRE_DNSMASQ(m_dns);
  configure(m_dns.address());
  LoadedLibrary lib;
  ASSERT_TRUE(lib.ok()) << ::dlerror();

  ASSERT_EQ(libcResolves("localhost"), 0) << "the C library's resolver works, from the hosts file";
  EXPECT_NE(libcResolves("plugin.dns-only.test"), 0) << "the C library's resolver does not know the name";
  char text[64] = "";
  ASSERT_EQ(lib.getaddrinfo("plugin.dns-only.test", text, sizeof text), 0);
  EXPECT_STREQ(text, "127.0.0.61");
  EXPECT_TRUE(inResolverCache("plugin.dns-only.test"));
  ASSERT_EQ(lib.gethostbyname("other.dns-only.test", text, sizeof text), 0);
  EXPECT_STREQ(text, "127.0.0.62");
  ASSERT_EQ(lib.getnameinfo("127.0.0.61", text, sizeof text), 0);
  EXPECT_STREQ(text, "plugin.dns-only.test");

  // Failures carry the standard codes into the library.
  EXPECT_EQ(lib.getaddrinfo("missing.dns-only.test", text, sizeof text), EAI_NONAME);
  EXPECT_EQ(lib.gethostbyname("missing.dns-only.test", text, sizeof text), HOST_NOT_FOUND);
  EXPECT_EQ(lib.getnameinfo("127.0.0.99", text, sizeof text), EAI_NONAME);
}

TEST_F(ExportedResolverTest, LoadedLibrarySeesTemporaryFailuresWhileDnsIsDown) {
  configure(DEAD_DNS_ADDRESS);
  LoadedLibrary lib;
  ASSERT_TRUE(lib.ok()) << ::dlerror();
  char text[64] = "";
  EXPECT_EQ(lib.getaddrinfo("plugin.dns-only.test", text, sizeof text), EAI_AGAIN);
  EXPECT_EQ(lib.gethostbyname("plugin.dns-only.test", text, sizeof text), TRY_AGAIN);
  ASSERT_EQ(lib.gethostbyname("localhost", text, sizeof text), 0) << "the host's own identity still answers";
  EXPECT_STREQ(text, "127.0.0.1");
}

// An LDAP handle owned by the test.
struct LdapHandle {
  LDAP* ld = nullptr;
  ~LdapHandle() {
    if (ld) ::ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
};

TEST_F(ExportedResolverTest, LdapConnectsToTheAddressOnlyTheTestDnsGives) {
  const char* const serverAddress = "127.0.0.63";
  vorn::FdHolder listener(::socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in at = ipv4(serverAddress, 0);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<struct sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  const uint16_t port = net_testing::localPort(listener.get());
  m_dns.hostRecord("dc.dns-only.test", serverAddress);
  REQUIRE_DNSMASQ(m_dns);
  configure(m_dns.address());
  EXPECT_NE(libcResolves("dc.dns-only.test"), 0) << "the C library's resolver does not know the name";

  LdapHandle handle;
  const std::string url = "ldap://dc.dns-only.test:" + std::to_string(port);
  ASSERT_EQ(::ldap_initialize(&handle.ld, url.c_str()), LDAP_SUCCESS);
  const int version = LDAP_VERSION3;
  ::ldap_set_option(handle.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  struct timeval limit = {5, 0};
  ::ldap_set_option(handle.ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
  ASSERT_EQ(::ldap_connect(handle.ld), LDAP_SUCCESS);

  vorn::FdHolder accepted(::accept(listener.get(), nullptr, nullptr));
  ASSERT_GE(accepted.get(), 0) << "the connection reached the test's server";
  int fd = -1;
  ASSERT_EQ(::ldap_get_option(handle.ld, LDAP_OPT_DESC, &fd), LDAP_OPT_SUCCESS);
  struct sockaddr_in peer;
  socklen_t length = sizeof peer;
  ASSERT_EQ(::getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &length), 0);
  char text[INET_ADDRSTRLEN];
  EXPECT_STREQ(::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text), serverAddress);
  EXPECT_EQ(ntohs(peer.sin_port), port);
  EXPECT_TRUE(inResolverCache("dc.dns-only.test"));
}

// Kerberos handles owned by the test.
struct KerberosCall {
  krb5_context context = nullptr;
  krb5_principal client = nullptr;
  krb5_creds creds;
  bool haveCreds = false;
  KerberosCall() { std::memset(&creds, 0, sizeof creds); }
  ~KerberosCall() {
    if (haveCreds) ::krb5_free_cred_contents(context, &creds);
    if (client) ::krb5_free_principal(context, client);
    if (context) ::krb5_free_context(context);
  }
};

TEST_F(ExportedResolverTest, KerberosReachesTheKdcThatOnlyTheTestDnsNames) {
  mit_kdc_testing::MitKdc kdc;
  std::string why;
  if (!kdc.start(&why)) GTEST_SKIP() << why;
  configure(kdc.dnsAddress());
  const std::string kdcName = "kdc." + vorn::toLower(kdc.realm());
  EXPECT_NE(libcResolves(kdcName.c_str()), 0) << "the C library's resolver does not know " << kdcName;

  // The realm's KDC is given by name alone; the Kerberos library resolves it
  // when it sends the request.
  const std::string conf = kdc.file("krb5.conf");
  vorn_test::writeFile(conf,
                       "[libdefaults]\n\tdefault_realm = " + kdc.realm() +
                           "\n\tdns_lookup_kdc = false\n\tdns_lookup_realm = false\n\trdns = false\n"
                           "\tdns_canonicalize_hostname = false\n[realms]\n\t" +
                           kdc.realm() + " = {\n\t\tkdc = " + kdcName + ":88\n\t}\n",
                       0644);
  ::setenv("KRB5_CONFIG", conf.c_str(), 1);
  ::unsetenv("KRB5_KDC_PROFILE");

  KerberosCall call;
  ASSERT_EQ(::krb5_init_context(&call.context), 0);
  const std::string alice = "alice@" + kdc.realm();
  ASSERT_EQ(::krb5_parse_name(call.context, alice.c_str(), &call.client), 0);
  const krb5_error_code rc = ::krb5_get_init_creds_password(call.context, &call.creds, call.client,
                                                            kdc.password().c_str(), nullptr, nullptr, 0, nullptr,
                                                            nullptr);
  ASSERT_EQ(rc, 0) << ::krb5_get_error_message(call.context, rc);
  call.haveCreds = true;
  char* server = nullptr;
  ASSERT_EQ(::krb5_unparse_name(call.context, call.creds.server, &server), 0);
  EXPECT_EQ(std::string(server), "krbtgt/" + kdc.realm() + "@" + kdc.realm());
  ::krb5_free_unparsed_name(call.context, server);
  EXPECT_TRUE(inResolverCache(kdcName));
}

}  // namespace
