// Samba's installation facts from the information script stand-in (Debian's
// smbd -b, smbstatus -V and testparm -s, and canned outputs), the detection
// of a Samba that shares the machine account, and the new password in
// secrets.tdb through Debian's libtdb and through Debian's net tool, in the
// test's own mount namespace.
#include "juvo/util/include/samba_interop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/libtdbso.h"
#include "juvo/util/include/strutil.h"
#include "support/samba_info_testing.h"
#include "support/testenv.h"

namespace {

using samba_info_testing::DEBIAN_LIBTDB;
using samba_info_testing::MEMBER_CONF;

class SambaInteropTest : public samba_info_testing::SambaInfoTest {
 protected:
  // A message of the logger is text.
  bool loggedLine(const std::string& text) const { return lineIndex(text) >= 0; }
  // The index of the first message of the logger that is text; -1 when none.
  int lineIndex(const std::string& text) const {
    const std::vector<std::string> messages = messagesOf("samba.interop");
    for (size_t i = 0; i < messages.size(); ++i)
      if (messages[i] == text) return static_cast<int>(i);
    return -1;
  }
  // The canned outputs of a member of samdom.test whose secrets live below
  // the test's directory: the path of its secrets.tdb.
  std::string cannedMember(const std::string& config, const std::string& version = "Version 4.17.12-Debian\n") {
    const std::string priv = m_dir.file("private");
    canned("build", "   BINDIR: /usr/bin\n   LIBDIR: /usr/lib/x86_64-linux-gnu\n   SHLIBEXT: so\n");
    canned("version", version);
    canned("config", "\tprivate dir = " + priv + "\n" + config);
    vorn_test::runCommand("mkdir -p " + priv);
    return priv + "/secrets.tdb";
  }
};

// ---- Facts -------------------------------------------------------------------

TEST_F(SambaInteropTest, FactsFromDebiansSambaTools) {
  std::string version = vorn::toUpper(vorn::trim(vorn_test::commandOutput("/usr/bin/smbstatus -V")));
  ASSERT_EQ(0u, version.find("VERSION ")) << version;
  version = version.substr(8);
  vorn::SambaInfo info("");
  ASSERT_TRUE(info.populate(""));
  EXPECT_EQ(m_base, info.basePath());
  EXPECT_EQ("/usr/sbin", info.sbinDir());
  EXPECT_EQ("/usr/bin", info.binDir());
  EXPECT_EQ("/usr/lib/x86_64-linux-gnu", info.libDir());
  EXPECT_EQ("so", info.shlibExt());
  EXPECT_EQ("/var/lib/samba/private/secrets.tdb", info.secretsPath());
  EXPECT_EQ(version, info.version());
  int major = 0, minor = 0, revision = 0;
  ASSERT_EQ(3, std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &revision));
  EXPECT_EQ(4, info.majorVersion());
  EXPECT_EQ(minor, info.minorVersion());
  EXPECT_EQ(revision, info.revision());
  EXPECT_EQ("WS1", info.netbiosName());
  EXPECT_EQ("SAMDOM", info.workgroup());
  EXPECT_EQ("SAMDOM.TEST", info.realm());
  EXPECT_TRUE(info.isJoined());
  EXPECT_EQ("/home/%U", info.homeDirTemplate());
  EXPECT_EQ("/bin/bash", info.shellTemplate());
  EXPECT_EQ("-b\n-v\n-c\n", runs());

  // The member configuration's private dir overrides the build's.
  vorn_test::writeFile(m_base + "/smb.conf", std::string(MEMBER_CONF) + "\tprivate dir = " + m_dir.file("priv") + "\n");
  ASSERT_TRUE(info.populate(""));
  EXPECT_EQ(m_dir.file("priv") + "/secrets.tdb", info.secretsPath());

  SambaInterop interop("samdom.test", "ws1", "");
  EXPECT_EQ(SambaInterop::SAMBA_SHARES_ACCOUNT, interop.joinStatus());
  const std::vector<std::string> summary = {
      "SambaInterop:",
      "Olvanti adDomain name = samdom.test",
      "Olvanti host name = ws1",
      "Samba Version = " + version,
      "Samba Realm = SAMDOM.TEST",
      "Samba Workgroup Name = SAMDOM",
      "Samba NetBIOS Name = WS1",
      "Machine Acct Database = " + m_dir.file("priv") + "/secrets.tdb",
      "Home Dir Template = /home/%U",
      "Shell Template = /bin/bash",
      "Samba Major Version = 4",
      "Samba Minor Version = " + std::to_string(minor),
      "Samba Revision = " + std::to_string(revision),
      "Samba Is Joined? = True",
      "Tested Samba Version? = True",
      "Samba and Olvanti in same Realm? = True",
      "Samba and Olvanti Share Machine account? = True",
      "Samba Join Status = Samba is joined to our AD domain and we share its MACHINE account",
  };
  int previous = -1;
  for (const std::string& line : summary) {
    const int at = lineIndex(line);
    EXPECT_LT(previous, at) << line;
    previous = at;
  }
  EXPECT_TRUE(loggedLine("I:SambaInterop adDomain=samdom.test host=ws1 basepath="));
}

TEST_F(SambaInteropTest, CannedOutputs) {
  const std::string note = vorn::SambaInfo::NO_VERSION_NOTE;
  const struct {
    const char* build;
    const char* version;
    const char* config;
    std::string versionText;
    int major, minor, revision;
    const char* logLine;  // "" for none
    const char* libDir;
    const char* binDir;
    const char* netbios;
    const char* workgroup;
    const char* realm;
    bool joined;
  } cases[] = {
      {"", "Samba version 3.6\n", "", "3.6", 3, 6, 0, "Unable to get Samba Version Information correctly(3.6.0).", "",
       "", "", "", "", false},
      {"", "no marker here\nversion: none\nVersion 9.9.9\n", "", note, 0, 0, 0, "", "", "", "", "", "", false},
      {"", "\r\nsmbstatus\r\nVersion 4.15.13-Ubuntu\r\n", "", "4.15.13-UBUNTU", 4, 15, 13, "", "", "", "", "", "",
       false},
      {"   BINDIR: /opt/b\n   LIBDIR:\n", "", "", note, 0, 0, 0, "", "", "/opt/b", "", "", "", false},
      {"   LIBDIR: /usr/lib\n   PRIVATE_LIBDIR: /usr/lib/private\n   SBINDIR: /usr/sbin\n", "", "", note, 0, 0, 0, "",
       "/usr/lib/private", "", "", "", "", false},
      {"", "", "\tnetbios name = \n\tworkgroup = samdom\n\trealm = samdom.test\n\tsecurity = ads\n", note, 0, 0, 0,
       "NETBIOS Name is not defined in smb.conf,use hostname(ws1) instead. ", "", "", "ws1", "SAMDOM", "samdom.test",
       false},
      {"", "", "\tnetbios name =\n", note, 0, 0, 0, "", "", "", "ws1", "", "", false},
      {"", "", "\tnetbios name = ABCDEFGHIJKLMNOP\n\tsecurity = ADS\n", note, 0, 0, 0,
       "NETBIOS name is longer than 15 chars.Trim down the name to 'ABCDEFGHIJKLMNO'", "", "", "ABCDEFGHIJKLMNO", "",
       "", true},
      {"", "", "\tnetbios name = ABCDEFGHIJKLMNO\n", note, 0, 0, 0, "", "", "", "ABCDEFGHIJKLMNO", "", "", false},
  };
  for (const auto& c : cases) {
    canned("build", c.build);
    canned("version", c.version);
    canned("config", c.config);
    configure("");
    vorn::SambaInfo info(m_base);
    ASSERT_TRUE(info.populate(""));
    const std::string row = std::string(c.build) + "|" + c.version + "|" + c.config;
    EXPECT_EQ(c.versionText, info.version()) << row;
    EXPECT_EQ(c.major, info.majorVersion()) << row;
    EXPECT_EQ(c.minor, info.minorVersion()) << row;
    EXPECT_EQ(c.revision, info.revision()) << row;
    if (c.logLine[0] != '\0') {
      EXPECT_TRUE(loggedLine(c.logLine)) << row;
    }
    EXPECT_EQ(c.libDir, info.libDir()) << row;
    EXPECT_EQ(c.binDir, info.binDir()) << row;
    EXPECT_EQ(c.netbios, info.netbiosName()) << row;
    EXPECT_EQ(c.workgroup, info.workgroup()) << row;
    EXPECT_EQ(c.realm, info.realm()) << row;
    EXPECT_EQ(c.joined, info.isJoined()) << row;
    EXPECT_EQ("/home/%U", info.homeDirTemplate()) << row;
  }
  // No script at all: detection answers false and nothing else runs.
  ASSERT_EQ(0, ::unlink(samba_info_testing::SCRIPT));
  vorn::SambaInfo missing("");
  EXPECT_FALSE(missing.populate(""));
  EXPECT_TRUE(loggedLine("Failed to populate information for samba installed on " + m_base));
}

// ---- Detection and the libtdb route ----------------------------------------------

TEST_F(SambaInteropTest, JoinStatusDecidesTheWrite) {
  const struct {
    const char* config;
    const char* version;
    int status;
    const char* logLine;
  } cases[] = {
      {"\tnetbios name = WS1\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ads\n", "Version 4.17.12\n",
       SambaInterop::SAMBA_NOT_JOINED, "Samba Join Status = Samba is not joined to an AD domain"},
      {"\tnetbios name = WS1\n\tworkgroup = OTHER\n\trealm = OTHER.TEST\n\tsecurity = ADS\n", "Version 4.17.12\n",
       SambaInterop::SAMBA_OTHER_DOMAIN, "Samba Join Status = Samba is joined to a different AD domain"},
      {"\tnetbios name = WS2\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ADS\n", "Version 4.17.12\n",
       SambaInterop::SAMBA_OTHER_ACCOUNT,
       "Samba Join Status = Samba is joined to our AD domain using a different MACHINE account"},
      {"\tnetbios name = Ws1\n\tworkgroup = samdom\n\trealm = samdom.TEST\n\tsecurity = ADS\n", "Version 3.0.1\n",
       SambaInterop::SAMBA_SHARES_ACCOUNT,
       "Samba Join Status = Samba is joined to our AD domain and we share its MACHINE account"},
      {"\tnetbios name = WS1\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ADS\n", "Version 2.2.8a\n",
       SambaInterop::SAMBA_NOT_DETECTED, "Skipping interoperability with old Samba version 2.2.8A."},
  };
  const char* const password = "Sync-Pw-7431";
  for (const auto& c : cases) {
    const std::string secrets = cannedMember(c.config, c.version);
    ::unlink(secrets.c_str());
    configure(std::string("samba.libtdb.path: ") + DEBIAN_LIBTDB + "\n");
    SambaInterop interop("SAMDOM.test", "ws1", "");
    EXPECT_EQ(c.status, interop.joinStatus()) << c.config;
    EXPECT_TRUE(loggedLine(c.logLine)) << c.logLine;
    interop.syncPassword(password);
    const bool written = c.status == SambaInterop::SAMBA_SHARES_ACCOUNT;
    EXPECT_EQ(written, ::access(secrets.c_str(), F_OK) == 0) << c.config;
    if (written) {
      EXPECT_EQ(password, interop.getPassword());
      EXPECT_TRUE(loggedLine("SambaInterop::setPassword: Success"));
    }
  }
  expectNotLogged(password);
}

TEST_F(SambaInteropTest, SyncSwitch) {
  const struct {
    const char* value;
    bool enabled;
  } cases[] = {{"no", false}, {"FALSE", false}, {"0", false}, {"maybe", true}, {"", true}};
  for (const auto& c : cases) {
    const std::string secrets =
        cannedMember("\tnetbios name = WS1\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ADS\n");
    ::unlink((m_base + "/runs").c_str());
    ::unlink(secrets.c_str());
    configure(std::string("samba.libtdb.path: ") + DEBIAN_LIBTDB + "\nkelvard.samba.sync: " + c.value + "\n");
    SambaInterop interop("samdom.test", "WS1", "");
    interop.syncPassword("pw-of-switch");
    EXPECT_EQ(c.enabled ? "-b\n-v\n-c\n" : "", runs()) << c.value;
    EXPECT_EQ(c.enabled ? SambaInterop::SAMBA_SHARES_ACCOUNT : SambaInterop::SAMBA_INTEROP_DISABLED,
              interop.joinStatus());
    EXPECT_EQ(c.enabled, ::access(secrets.c_str(), F_OK) == 0) << c.value;
  }
  EXPECT_TRUE(loggedLine(
      "The kelvard.samba.sync is set to false in morvex.conf, skipped password synchronization with samba."));
}

TEST_F(SambaInteropTest, FailedReadsAndWritesThrow) {
  const std::string secrets =
      cannedMember("\tnetbios name = WS1\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ADS\n");
  configure(std::string("samba.libtdb.path: ") + DEBIAN_LIBTDB + "\n");
  SambaInterop interop("samdom.test", "ws1", "");
  auto read = vorn_test::caught<vorn::IOException>([&] { interop.getPassword(); });
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(0u, std::string(read->what()).find("SambaInterop::getPassword  failed: ")) << read->what();
  EXPECT_EQ(vorn::LibTdbSo::TDB_OPEN_FAILED, read->rc());
  // A library that answers its own codes.
  configure(std::string("samba.libtdb.path: ") + LIBTDB_STANDIN_LIB + "\n");
  auto write = vorn_test::caught<vorn::IOException>([&] { interop.setPassword("pw-standin"); });
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(0u, std::string(write->what()).find("SambaInterop::setPassword failed: ")) << write->what();
  EXPECT_EQ(17, write->rc());
}

// ---- The net route --------------------------------------------------------------

// Fake net tools in a canned BINDIR: the arguments and standard input they
// get, and how their ends surface.
TEST_F(SambaInteropTest, NetToolStartedWithoutAShell) {
  const std::string bin = m_dir.file("bin");
  const std::string pwned = m_dir.file("pwned");
  const struct {
    std::string binDir;
    const char* body;  // the fake net tool; "" for none
    const char* message;
    int rc;
  } cases[] = {
      {bin, "/bin/cat > $0.stdin; echo \"$@\" > $0.args; echo out; echo err >&2", "", 0},
      {bin, "exit 255", "SambaInterop::setPassword: command failed with exit code 255", 1},
      {bin, "kill -9 $$", "SambaInterop::setPassword: command terminated unexpectedly", 1},
      {"/nonexistent;touch " + pwned + ";", "", "SambaInterop::setPassword: open pipe failed: ", -1},
  };
  const char* const password = "Net-Pw-5512";
  for (const auto& c : cases) {
    ASSERT_EQ(0, vorn_test::runCommand("rm -rf " + bin + " && mkdir -p " + bin));
    if (c.body[0] != '\0') vorn_test::writeFile(bin + "/net", std::string("#!/bin/sh\n") + c.body + "\n", 0755);
    cannedMember("\tnetbios name = WS1\n\tworkgroup = SAMDOM\n\trealm = SAMDOM.TEST\n\tsecurity = ADS\n");
    canned("build", "   BINDIR: " + c.binDir + "\n");
    configure("samba.interop.uselibtdb: false\n");
    SambaInterop interop("samdom.test", "ws1", "");
    ASSERT_EQ(SambaInterop::SAMBA_SHARES_ACCOUNT, interop.joinStatus());
    if (c.rc == 0) {
      EXPECT_NO_THROW(interop.syncPassword(password));
      EXPECT_EQ(std::string(password) + "\n", vorn_test::readFile(bin + "/net.stdin"));
      EXPECT_EQ("changesecretpw -f -i\n", vorn_test::readFile(bin + "/net.args"));
    } else if (c.rc == 1) {
      EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([&] { interop.syncPassword(password); }, c.message, 1));
    } else {
      auto e = vorn_test::caught<vorn::IOException>([&] { interop.syncPassword(password); });
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(0u, std::string(e->what()).find(c.message)) << e->what();
      EXPECT_EQ(-1, e->rc());
    }
  }
  EXPECT_NE(0, ::access(pwned.c_str(), F_OK));
  expectNotLogged(password);
}

// Debian's net tool on Samba's fixed paths, made private to this test: the
// member configuration bound over /etc/samba/smb.conf, tmpfs over the
// directories where net keeps its state.
TEST_F(SambaInteropTest, DebiansNetToolChangesTheSecret) {
  if (::access("/usr/bin/net", X_OK) != 0) GTEST_SKIP() << "Samba's net tool is not installed";
  std::string err;
  for (const char* dir : {"/run/samba", "/var/lib/samba", "/var/cache/samba"})
    ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
  ASSERT_TRUE(m_mounts.bind(m_base + "/smb.conf", "/etc/samba/smb.conf", &err)) << err;
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p /var/lib/samba/private"));
  const std::string secrets = "/var/lib/samba/private/secrets.tdb";
  configure(std::string("samba.interop.uselibtdb: false\nsamba.libtdb.path: ") + DEBIAN_LIBTDB + "\n");
  SambaInterop interop("samdom.test", "ws1", "");
  ASSERT_EQ(SambaInterop::SAMBA_SHARES_ACCOUNT, interop.joinStatus());
  ASSERT_EQ(secrets, interop.sambaInfo().secretsPath());

  // No machine records and no domain SID: net refuses.
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>(
      [&] { interop.syncPassword("First-Pw-1"); }, "SambaInterop::setPassword: command failed with exit code 1", 1));
  // With the records and the domain SID it changes the password record.
  {
    vorn::LibTdbSo lib("");
    ASSERT_EQ(vorn::LibTdbSo::TDB_SUCCESS, lib.setMachineInfo(secrets.c_str(), "SAMDOM", "Old-Pw-0", 2));
  }
  ASSERT_EQ(0, vorn_test::runCommand("/usr/bin/net setdomainsid S-1-5-21-1-2-3 >/dev/null 2>&1"));
  EXPECT_NO_THROW(interop.syncPassword("New-Pw-2"));
  EXPECT_EQ("New-Pw-2", interop.getPassword());
  const std::string dump = vorn_test::commandOutput("/usr/bin/tdbdump " + secrets);
  EXPECT_NE(std::string::npos, dump.find("\"SECRETS/MACHINE_DOMAIN_INFO/SAMDOM\"")) << dump;
  for (const char* pw : {"First-Pw-1", "Old-Pw-0", "New-Pw-2"}) expectNotLogged(pw);
}

// ---- The daemon lookup ------------------------------------------------------------

TEST_F(SambaInteropTest, FindSmbD) {
  const std::string base = m_dir.file("base");
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + base + "/sbin"));
  SambaInterop interop("samdom.test", "ws1", "");
  EXPECT_EQ(0, interop.findSmbD(base));
  EXPECT_TRUE(loggedLine("SambaInterop::findSmbD - not found " + base + "/sbin/smbd"));
  ASSERT_EQ(0, ::symlink("/usr/sbin/smbd", (base + "/sbin/smbd").c_str()));
  EXPECT_EQ(1, interop.findSmbD(base));
  EXPECT_TRUE(loggedLine("SambaInterop::findSmbD - found symbolic link " + base + "/sbin/smbd"));
  ASSERT_EQ(0, ::unlink((base + "/sbin/smbd").c_str()));
  vorn_test::writeFile(base + "/sbin/smbd", "");
  EXPECT_EQ(2, interop.findSmbD(base));
  // Without a base path: Samba's own SBINDIR.
  EXPECT_EQ(2, interop.findSmbD(""));
  EXPECT_TRUE(loggedLine("SambaInterop::findSmbD - found /usr/sbin/smbd"));
}

}  // namespace
