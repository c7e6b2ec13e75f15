// The Samba information script stand-in at its fixed path on an overlay of
// /usr, a Samba base path for it (member configuration, canned outputs, the
// record of its runs), a private configuration and log, and the settings of
// the joined host, for the tests of the Samba units.
#ifndef TESTS_SUPPORT_SAMBA_INFO_TESTING_H_
#define TESTS_SUPPORT_SAMBA_INFO_TESTING_H_

#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/testenv.h"

namespace samba_info_testing {

const char* const SCRIPT = "/usr/share/morvex/bin/samba_info.sh";
const char* const DEBIAN_LIBTDB = "/usr/lib/x86_64-linux-gnu/libtdb.so.1";

// The member configuration of host ws1 in samdom.test, as written by hand
// (testparm prints it with the names upper-cased).
const char* const MEMBER_CONF =
    "[global]\n"
    "\tnetbios name = ws1\n"
    "\tworkgroup = samdom\n"
    "\trealm = SAMDOM.TEST\n"
    "\tsecurity = ads\n"
    "\ttemplate homedir = /home/%U\n"
    "\ttemplate shell = /bin/bash\n";

class SambaInfoTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    for (const char* peer :
         {"/usr/sbin/smbd", "/usr/bin/smbstatus", "/usr/bin/testparm", "/usr/bin/tdbdump", DEBIAN_LIBTDB})
      if (::access(peer, F_OK) != 0) GTEST_SKIP() << "Debian's Samba peer " << peer << " is not installed";
    if (vorn_test::runCommand("/usr/bin/python3 -c 'import tdb' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3's tdb module is not installed";
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "ws1\n", 0644);
    ASSERT_TRUE(m_mounts.overlay("/usr", m_dir.file("usr-overlay"), &err)) << err;
    ASSERT_EQ(0, vorn_test::runCommand(std::string("mkdir -p /usr/share/morvex/bin && cp ") + SAMBA_INFO_STANDIN + " " +
                                       SCRIPT + " && chmod 755 " + SCRIPT));
    m_base = m_dir.file("samba");
    ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + m_base));
    vorn_test::writeFile(m_base + "/smb.conf", MEMBER_CONF);
    configure("");
  }

  // The configuration: TRACE logging to the test's log, the base path, keys.
  void configure(const std::string& keys) {
    FileLogTest::configure("log: TRACE\nsamba.base.path: " + m_base + "\n" + keys);
  }

  // A canned output of the script ("build", "version" or "config").
  void canned(const std::string& run, const std::string& text) {
    vorn_test::writeFile(m_base + "/" + run + ".out", text);
  }

  // The options of the script's runs so far, one a line.
  std::string runs() const { return vorn_test::readFile(m_base + "/runs"); }

  // No line of the log holds text.
  void expectNotLogged(const std::string& text) const {
    for (const std::string& line : lines()) EXPECT_EQ(std::string::npos, line.find(text)) << line;
  }

  bool logged(const std::string& logger, const std::string& message) const {
    for (const std::string& m : messagesOf(logger))
      if (m.find(message) != std::string::npos) return true;
    return false;
  }

  vorn_test::Mounts m_mounts;
  std::string m_base;
};

}  // namespace samba_info_testing

#endif  // TESTS_SUPPORT_SAMBA_INFO_TESTING_H_
