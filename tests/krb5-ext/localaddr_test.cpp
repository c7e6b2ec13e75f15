// Local addresses with the caller's or the profile's extra addresses and
// NetBIOS names, in a network namespace whose one interface address is
// known; and the IPv4-mapped address comparison.
#include "krb5-ext/include/localaddr.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// "type:text" per address: IPv4 and IPv6 as numeric text, NetBIOS as its
// 16 bytes between quotes.
std::vector<std::string> describe(krb5_address** list) {
  std::vector<std::string> out;
  for (krb5_address** a = list; a && *a; ++a) {
    char text[INET6_ADDRSTRLEN] = "";
    if ((*a)->addrtype == ADDRTYPE_INET)
      inet_ntop(AF_INET, (*a)->contents, text, sizeof(text));
    else if ((*a)->addrtype == ADDRTYPE_INET6)
      inet_ntop(AF_INET6, (*a)->contents, text, sizeof(text));
    else
      snprintf(text, sizeof(text), "'%.*s'", static_cast<int>((*a)->length), (*a)->contents);
    out.push_back(std::to_string((*a)->addrtype) + ":" + text);
  }
  return out;
}

class LocalAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    ASSERT_TRUE(m_ns.addSilentPeer());
    std::string err;
    ASSERT_TRUE(dns_testing::privateResolverFiles(dns_testing::resolvConf({"127.0.0.53"}),
                                                  "10.9.8.7 extra1.test\n10.9.8.8 profile1.test\n", &err))
        << err;
    m_conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(m_conf, "[libdefaults]\n extra_addresses = profile1.test, netbios:PROFILE\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ASSERT_EQ(0, krb5_init_context(&m_ctx));
  }
  void TearDown() override {
    if (m_ctx) krb5_free_context(m_ctx);
    ::unsetenv("KRB5_CONFIG");
  }

  std::vector<std::string> localAddresses(const char* extra) {
    krb5_address** list = nullptr;
    EXPECT_EQ(0, krb5_os_localaddr_extra(m_ctx, &list, extra));
    std::vector<std::string> out = describe(list);
    krb5_free_addresses(m_ctx, list);
    return out;
  }

  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
  std::string m_conf;
  krb5_context m_ctx = nullptr;
};

const std::string INTERFACE = "2:10.77.0.1";

TEST_F(LocalAddressTest, ExtraAddressesComeFirstThenTheInterfaces) {
  struct Case {
    const char* extra;  // null: no caller list
    std::vector<std::string> expected;
  };
  const std::vector<std::string> fromProfile = {"2:10.9.8.8", "20:'PROFILE         '", INTERFACE};
  const Case cases[] = {
      {",,extra1.test, netbios:WS01", {"2:10.9.8.7", "20:'WS01            '", INTERFACE}},
      {"netbios:ws01 extra1.test,NetBIOS:Two", {"20:'ws01            '", "2:10.9.8.7", "20:'Two             '", INTERFACE}},
      {nullptr, fromProfile},
      {"", fromProfile},
      {",,,", fromProfile},
      {"netbios:", {INTERFACE}},  // a host name that does not resolve
      {"no-such-host.test", {INTERFACE}},
      {"10.1.2.3", {"2:10.1.2.3", INTERFACE}},
      // A NetBIOS name has 16 bytes: a longer one is cut.
      {"netbios:ABCDEFGHIJKLMNOPQRS", {"20:'ABCDEFGHIJKLMNOP'", INTERFACE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra ? c.extra : "(null)");
    EXPECT_EQ(c.expected, localAddresses(c.extra));
  }
  krb5_address** list = nullptr;
  ASSERT_EQ(0, zav_krb5_os_localaddr(m_ctx, &list));
  EXPECT_EQ(fromProfile, describe(list));
  krb5_free_addresses(m_ctx, list);
}

krb5_address ipv4(const char* text, unsigned char* buffer) {
  inet_pton(AF_INET, text, buffer);
  return krb5_address{KV5M_ADDRESS, ADDRTYPE_INET, 4, buffer};
}

krb5_address ipv6(const char* text, unsigned char* buffer) {
  inet_pton(AF_INET6, text, buffer);
  return krb5_address{KV5M_ADDRESS, ADDRTYPE_INET6, 16, buffer};
}

TEST(AddressCompareTest, Ipv4EqualsItsMappedAndCompatibleForms) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"::ffff:10.1.2.3", "10.1.2.3", true}, {"10.1.2.3", "::ffff:10.1.2.3", true},
      {"::10.1.2.3", "10.1.2.3", true},      {"10.1.2.3", "::10.1.2.3", true},
      {"2001:db8::a01:203", "10.1.2.3", false}, {"10.1.2.3", "2001:db8::a01:203", false},
      {"::ffff:10.1.2.4", "10.1.2.3", false}, {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},       {"::ffff:10.1.2.3", "::ffff:10.1.2.3", true},
      {"::ffff:10.1.2.3", "::10.1.2.3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    unsigned char ba[16], bb[16];
    krb5_address a = strchr(c.a, ':') ? ipv6(c.a, ba) : ipv4(c.a, ba);
    krb5_address b = strchr(c.b, ':') ? ipv6(c.b, bb) : ipv4(c.b, bb);
    EXPECT_EQ(c.equal, zav_krb5_address_compare(nullptr, &a, &b) != 0);
  }
  // A NetBIOS address never equals an IPv4 one of the same bytes.
  unsigned char four[4] = {'W', 'S', '0', '1'};
  krb5_address netbios = {KV5M_ADDRESS, ZAV_ADDRTYPE_NETBIOS, 4, four};
  krb5_address inet = {KV5M_ADDRESS, ADDRTYPE_INET, 4, four};
  EXPECT_FALSE(zav_krb5_address_compare(nullptr, &netbios, &inet));
}

}  // namespace
