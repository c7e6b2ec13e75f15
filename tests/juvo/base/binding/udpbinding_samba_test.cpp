// The connectionless binding against a Samba AD DC (tests/peers/samba-dc.sh)
// in a private network namespace: the LDAP ping, a rootDSE read, and the
// host the DC cache's record chooses.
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
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/peer_env.h"
#include "support/testenv.h"

namespace {

const char* const DC_BASE = "/tmp/juvo-udpbinding-samba";

class SambaDc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    m_script = std::string(JUVO_TEST_SOURCE_DIR) + "/peers/samba-dc.sh";
    m_dir = std::string(DC_BASE) + "/run-" + std::to_string(::getpid());
    m_envPrefix = std::string("SAMBA_DC_BASE=") + DC_BASE + " SAMBA_DC_DIR=" + m_dir + " SAMBA_DC_MODEL=single ";
    vorn_test::runCommand(std::string("mkdir -p ") + DC_BASE);
    const std::string errFile = std::string(DC_BASE) + "/start-" + std::to_string(::getpid()) + ".err";
    m_env = peer_env::exportsOf(vorn_test::commandOutput(m_envPrefix + m_script + " start 2>" + errFile));
    if (m_env.count("SAMBA_DC_ADDR") == 0) {
      std::string err = vorn_test::readFile(errFile);
      if (err.size() > 1500) err = err.substr(err.size() - 1500);
      GTEST_SKIP() << "the Samba DC did not start: " << err;
    }
    m_started = true;
  }
  void TearDown() override {
    if (m_started) vorn_test::runCommand(m_envPrefix + m_script + " clean >/dev/null 2>&1");
    vorn_test::runCommand("rm -f " + std::string(DC_BASE) + "/start-" + std::to_string(::getpid()) + ".err");
  }

  net_testing::PrivateNetns m_ns;
  std::string m_script, m_dir, m_envPrefix;
  std::map<std::string, std::string> m_env;
  bool m_started = false;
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
