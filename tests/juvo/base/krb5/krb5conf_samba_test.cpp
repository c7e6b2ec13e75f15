// The Kerberos configuration writer end to end: the real DC locator finds
// the Samba AD DC of tests/peers (the program's network namespace, private
// resolver files), the writer fills the default "/etc/krb5.conf" (a writable
// overlay over /etc) and MIT's kinit gets a TGT from its [realms] entries.
#include "juvo/base/include/krb5conf.h"

#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/properties.h"
#include "juvo/util/include/thread.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/peer_env.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The program's DC, on 127.0.0.2.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc");

// Gives the writer a machine of its own: an overlay takes the writes to /etc, a UTS namespace
// holds the host name, and bound resolver files lead to the DC. Tests are skipped where samba,
// kinit or the overlay mount is not available.
class Krb5ConfSambaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    if (::access("/usr/bin/kinit", X_OK) != 0) GTEST_SKIP() << "kinit is not installed";
    const std::string upper = m_dir.file("upper"), work = m_dir.file("work");
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + upper + " " + work));
    // The overlay has to be in place before anything below writes under /etc, since from here on
    // changes go to the scratch upper directory and not to the machine's files.
    if (vorn_test::runCommand("mount -t overlay overlay -o lowerdir=/etc,upperdir=" + upper + ",workdir=" + work +
                              " /etc") != 0)
      GTEST_SKIP() << "cannot mount an overlay over /etc";
    // TearDown runs after a skipped SetUp as well. Without this flag it would try to unmount /etc
    // when no overlay had been mounted.
    m_overlay = true;
    Thread::setThreadsActive(true);
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"})
      ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    // The host name set next is then seen in this namespace and not by the rest of the machine.
    // The 16 is the length of "ws01.samdom.test".
    ASSERT_EQ(0, ::unshare(CLONE_NEWUTS));
    ASSERT_EQ(0, ::sethostname("ws01.samdom.test", 16));
    vorn_test::writeFile("/etc/resolv.conf.test", dns_testing::resolvConf({"127.0.0.2"}));
    vorn_test::writeFile("/etc/hosts.test",
                         "127.0.0.1 localhost\n127.0.1.1 ws01.samdom.test ws01\n127.0.0.2 dc1.samdom.test dc1\n");
    ASSERT_TRUE(m_mounts.bind("/etc/resolv.conf.test", "/etc/resolv.conf", &err)) << err;
    ASSERT_TRUE(m_mounts.bind("/etc/hosts.test", "/etc/hosts", &err)) << err;
    ::unlink("/etc/krb5.conf");

    std::string why;
    if (!g_dc.join(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    m_peer = peer_env::exportsOf(g_dc.exports());
  }
  // The inner mounts sit on top of the overlay, so they are undone before /etc itself is
  // unmounted.
  void TearDown() override {
    m_mounts.undo();
    if (m_overlay) vorn_test::runCommand("umount -l /etc");
    Thread::setThreadsActive(false);
  }
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n" + extra));
  }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
  bool m_overlay = false;
  std::map<std::string, std::string> m_peer;
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Krb5ConfSambaTest, WritesDefaultFileThatKinitUses) {
  // With DNS lookup of KDCs off, kinit has to find its server through the [realms] entries.
  configure("krb5.use.dns.lookup.kdc: false\n");
  updateKrb5Conf("ws01.samdom.test", "samdom.test", "", {{"samdom.test", "Default-First-Site-Name"}}, nullptr,
                 nullptr);
  const std::string conf = vorn_test::readFile("/etc/krb5.conf");
  const std::string::size_type lib = conf.find("[libdefaults]\n"), dom = conf.find("[domain_realm]\n"),
                               realms = conf.find("[realms]\n"), plugins = conf.find("[plugins]\n");
  ASSERT_NE(std::string::npos, plugins) << conf;
  // A missing section gives npos, the largest value, so the chain also fails when one of the first
  // three headers is absent.
  EXPECT_TRUE(lib < dom && dom < realms && realms < plugins) << conf;
  EXPECT_TRUE(holds(conf,
                    "[realms]\nSAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n master_kdc = dc1.samdom.test:88\n"
                    " kpasswd = dc1.samdom.test:464\n kpasswd_server = dc1.samdom.test:464\n}\n"))
      << conf;
  EXPECT_TRUE(holds(conf, "[plugins]\nccselect = {\n disable = k5identity\n disable = realm\n}\n")) << conf;
  EXPECT_TRUE(holds(conf,
                    "[libdefaults]\n default_realm = SAMDOM.TEST\n default_tgs_enctypes = aes256-cts aes128-cts "
                    "arcfour-hmac-md5 des-cbc-md5 des-cbc-crc\n"))
      << conf;
  EXPECT_TRUE(holds(conf,
                    " dns_lookup_realm = true\n dns_lookup_kdc = false\n passwd_check_s_address = false\n"
                    " noaddresses = true\n udp_preference_limit = 1\n ccache_type = 3\n kdc_timesync = 0\n"
                    " allow_weak_crypto = true\n"))
      << conf;
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("base.kerberos.krb5conf"), "INFO Wrote /etc/krb5.conf"));

  const std::string pass = m_dir.file("pass");
  // kinit reads the password as a line from standard input, hence the newline; mode 0600 keeps the
  // file to its owner.
  vorn_test::writeFile(pass, m_peer["SAMBA_DC_ADMIN_PASSWORD"] + "\n", 0600);
  const std::string cache = "FILE:" + m_dir.file("cc");
  EXPECT_EQ(0, vorn_test::runCommand("KRB5_CONFIG=/etc/krb5.conf KRB5CCNAME=" + cache +
                                     " kinit Administrator@SAMDOM.TEST <" + pass + " >" + m_dir.file("kinit.out") +
                                     " 2>&1"))
      << vorn_test::readFile(m_dir.file("kinit.out"));
  // klist -s prints nothing and reports through its exit status whether the cache holds a usable
  // ticket, so this confirms what kinit stored.
  EXPECT_EQ(0, vorn_test::runCommand("KRB5CCNAME=" + cache + " klist -s"));

  // A second update gives the same bytes and makes the ".2" backup.
  updateKrb5Conf("ws01.samdom.test", "samdom.test", "", {{"samdom.test", "Default-First-Site-Name"}}, nullptr,
                 nullptr);
  EXPECT_EQ(conf, vorn_test::readFile("/etc/krb5.conf"));
  EXPECT_EQ(conf, vorn_test::readFile("/etc/krb5.conf.2"));
  // The first update found no file, so its backup ".1" has no text. The second update leaves that
  // one alone and takes ".2".
  EXPECT_EQ("", vorn_test::readFile("/etc/krb5.conf.1"));
}

}  // namespace
