// The connectionless binding against the Samba AD DC (tests/peers/samba-dc.sh)
// that the cases share, in the program's network namespace: the LDAP ping, a
// rootDSE read, and the host the DC cache's record chooses.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/base/include/netlogonsearch.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/util/include/strutil.h"
#include "support/netstate_testing.h"
#include "support/peer_env.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-udpbinding-samba SAMBA_DC_MODEL=single");

class SambaDc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    m_env = peer_env::exportsOf(g_dc.exports());
  }

  samba_dc_testing::SambaDc m_dc;
  std::map<std::string, std::string> m_env;
};

TEST_F(SambaDc, PingAndRootDseOverUdp) {
  vorn::UDPBinding binding(m_env["SAMBA_DC_ADDR"]);
  const std::string filter = "(&(DnsDomain=" + m_env["SAMBA_DC_DNSDOMAIN"] + ")(NtVer=\\06\\00\\00\\00))";
  const char* attrs[] = {"Netlogon", nullptr};
  vorn::ADObjectList found = binding.search(filter, "", attrs);
  ASSERT_EQ(1u, found.size());
  const std::string value = std::string((*found.begin())["Netlogon"]);
  ASSERT_GE(value.size(), 8u);
  const unsigned char* nl = reinterpret_cast<const unsigned char*>(value.data());
  EXPECT_EQ(23u, nl[0] | nl[1] << 8);
  EXPECT_EQ(0x000013fdu, static_cast<uint32_t>(nl[4] | nl[5] << 8 | nl[6] << 16 | static_cast<uint32_t>(nl[7]) << 24));

  LDAP* handle = binding.handle();
  const char* level[] = {"domainFunctionality", nullptr};
  vorn::ADObject root = binding.fetch("", level, "(objectclass=*)");
  ASSERT_FALSE(root.isNull());
  EXPECT_EQ("4", std::string(root["domainFunctionality"]));
  EXPECT_EQ(handle, binding.handle()) << "the fetch reconnected";
}

// The seam the site lookup and the DC locator ping through runs over the
// connectionless binding.
TEST_F(SambaDc, NetlogonSearchSeamRunsOverTheBinding) {
  struct timeval tv = {5, 0};
  vorn::NetlogonSearchPtr search = vorn::makeNetlogonSearch(m_env["SAMBA_DC_ADDR"], tv);
  std::vector<vorn::ADObject> objects;
  search->search("(&(DnsDomain=" + m_env["SAMBA_DC_DNSDOMAIN"] + ")(NtVer=\\06\\00\\00\\00))", objects);
  ASSERT_EQ(1u, objects.size());
  EXPECT_GE(std::string((*objects.begin())["netlogon"]).size(), 8u);
}

// The DC cache decides where the binding sends: a record's address, or the
// lower-cased server name when the record has none, each on port 389; a
// server without a record is used as given. The names resolve only through
// the DC's own hosts file and DNS server.
TEST_F(SambaDc, TheDcRecordChoosesTheHost) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  std::string err;
  ASSERT_TRUE(mounts.bind(m_env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf", &err)) << err;
  ASSERT_TRUE(mounts.bind(m_env["SAMBA_DC_HOSTS"], "/etc/hosts", &err)) << err;
  const std::string address = m_env["SAMBA_DC_ADDR"];
  const std::string upper = "DC1." + m_env["SAMBA_DC_REALM"];
  const struct {
    std::string server;
    bool record;
    std::string recordAddress;
    std::string uri;  // of the handle the binding opens
  } cases[] = {
      {upper, false, "", "ldap://" + upper + ":389"},
      {upper, true, "", "ldap://dc1." + m_env["SAMBA_DC_DNSDOMAIN"] + ":389"},
      {"ALIAS." + m_env["SAMBA_DC_REALM"], true, address, "ldap://" + address + ":389"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server + (c.record ? " with a record" : " without a record"));
    if (c.record) netstate_testing::cachedDC(vorn::toLower(c.server), 0x13fd, true, c.recordAddress);
    vorn::UDPBinding binding(c.server);
    const char* level[] = {"domainFunctionality", nullptr};
    vorn::ADObject root = binding.fetch("", level, "(objectclass=*)");
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ("4", std::string(root["domainFunctionality"]));
    vorn::LdapMemHolder uri;
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(binding.handle(), LDAP_OPT_URI, uri.out()));
    EXPECT_EQ(c.uri, std::string(uri.get()));
  }
  // Without a record an unknown name is not reached at all.
  vorn::UDPBinding unknown("NOWHERE." + m_env["SAMBA_DC_REALM"]);
  const char* level[] = {"domainFunctionality", nullptr};
  auto e = vorn_test::caught<LDAPException>([&] { unknown.fetch("", level, "(objectclass=*)"); });
  ASSERT_TRUE(e);
  EXPECT_NE(std::string::npos, std::string(e->what()).find("UDPBinding::connectToServer - ldap init returned a null ld"))
      << e->what();
}

}  // namespace
