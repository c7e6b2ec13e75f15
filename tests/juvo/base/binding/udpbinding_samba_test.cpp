// The connectionless binding against a Samba AD DC (tests/peers/samba-dc.sh)
// in a private network namespace: the LDAP ping and a rootDSE read.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/netlogonsearch.h"
#include "juvo/base/include/udpbinding.h"
#include "support/net_testing.h"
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

}  // namespace
