// The built-in edits of the PAM, AppArmor, NSS switch and nscd files and the
// apply and restore on both roads, as root over overlays of /etc and /usr
// (Debian's own files in place), with getent, pamtester and apparmor_parser
// reading the results.
#include "juvo/util/include/configfiles.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/setting.h"
#include "support/hostconf_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using Args = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
using vorn_test::HostConfWorld;
using vorn_test::readFile;
using vorn_test::writeFile;

const std::string FIXTURES = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/hostconf/";
const char* const HEADER = "# lines inserted by Olvanti Virelant (Morvex 5.7.0-207)\n";
const char* const SWITCHES_OFF =
    "kelvard.autoedit.nss: false\nkelvard.autoedit.pam: false\nkelvard.autoedit.apparmor: false\n"
    "kelvard.autoedit.nscd: false\nkelvard.krb5.autoedit: false\n";
const char* const PAM_MODULE_DIR = "/usr/lib/x86_64-linux-gnu/security";

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every entry of a directory with its content (a link as "-> target").
Tree snapshot(const std::string& dir) {
  Tree tree;
  vorn::DirHolder listing(::opendir(dir.c_str()));
  if (!listing.get()) return tree;
  while (struct dirent* entry = ::readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    char target[4096];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    tree[name] = n > 0 ? "-> " + std::string(target, static_cast<size_t>(n)) : readFile(path);
  }
  return tree;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::string::size_type at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ConfigEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    m_world.reset(new HostConfWorld(AUTOEDIT_STANDIN));
    ASSERT_TRUE(m_world->ok()) << m_world->error();
    std::string err;
    for (const char* dir : {"/var/log", "/var/morvex", "/var/olvanti"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    configure("");
    vorn::saveSetting(SETTING_SCHEMA, "");
  }
  void TearDown() override {
    m_world.reset();
    m_mounts.undo();
  }

  void configure(const std::string& keys) { log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n" + keys)); }
  bool logged(const std::string& line) const {
    return log_testing::contains(log_testing::loggerLines("util.configfiles"), line);
  }
  std::vector<vorn_test::ScriptRun> runs(const char* script) const { return m_world->runs(script); }
  // Replaces /etc/pam.d by the fixture tree (none: no directory at all).
  void pamTree(const char* fixture) {
    ASSERT_EQ(0, vorn_test::runCommand("rm -rf /etc/pam.d /etc/pam.conf"));
    if (fixture) {
      ASSERT_EQ(0, vorn_test::runCommand("cp -a " + FIXTURES + fixture + " /etc/pam.d"));
    }
  }

  std::unique_ptr<HostConfWorld> m_world;
  vorn_test::Mounts m_mounts;
};

// ---- Line operations -----------------------------------------------------------

TEST_F(ConfigEditTest, NssLineEdits) {
  configure("kelvard.autoedit.nss.hosts.reaction: [NOTFOUND=return]\n");
  struct Case {
    const char* before;
    const char* database;
    int mode;
    int want;
    const char* after;
  } cases[] = {
      {"passwd:     files", "passwd:", 0, 2, "passwd: morvex      files"},
      {"passwd:files", "passwd:", 0, 2, "passwd: morvex files"},
      {"netgroup: files nis", "netgroup:", 0, 2, "netgroup: morvex [NOTFOUND=return]  files nis"},
      {"hosts: files dns", "hosts:", 0, 2, "hosts: morvex [NOTFOUND=return]  files dns"},
      {"passwd: morvex files", "passwd:", 0, 1, "passwd: morvex files"},
      {"passwd: files # morvex", "passwd:", 0, 1, "passwd: files # morvex"},
      {"passwd: files:morvex", "passwd:", 0, 1, "passwd: files:morvex"},
      {"passwd: morvexd files", "passwd:", 0, 2, "passwd: morvex  morvexd files"},
      {"  ::passwd: files", "passwd:", 0, 2, "  ::passwd: morvex  files"},
      {"group: files", "passwd:", 0, 0, "group: files"},
      {"Passwd: files", "passwd:", 0, 0, "Passwd: files"},
      {"", "passwd:", 0, 0, ""},
      {"passwd: pelquin files", "passwd:", 1, 1, "passwd: pelquin files"},
      {"passwd: files", "passwd:", 1, 2, "passwd: files"},
      {"hosts: files", "hosts:", 2, 2, "#ZAV commented out by morvex\n#ZAV hosts: files"},
  };
  for (const Case& c : cases) {
    std::string line = c.before;
    EXPECT_EQ(c.want, ProcessNSSLine(line, c.database, c.mode)) << c.before;
    EXPECT_EQ(c.after, line) << c.before;
  }
}

TEST_F(ConfigEditTest, NssReactions) {
  struct Case {
    const char* keys;
    const char* database;
    const char* want;
    bool warned;
  } cases[] = {
      {"", "netgroup:", "[NOTFOUND=return] ", false},
      {"", "hosts:", "", false},
      {"kelvard.autoedit.nss.netgroup.reaction:\n", "netgroup:", "", true},
      {"kelvard.autoedit.nss.hosts.reaction: [NOTFOUND=return]\n", "hosts:", "[NOTFOUND=return] ", false},
      {"kelvard.autoedit.nss.hosts.reaction: [NOTFOUND=return] more words\n", "hosts:", "[NOTFOUND=return] ",
       false},
      {"kelvard.autoedit.nss.hosts.reaction: [a][b]\n", "hosts:", "[a] ", false},
      {"KELVARD.AUTOEDIT.NSS.RPC.REACTION: x[a]\n", "rpc:", "x[a] ", false},
      {"kelvard.autoedit.nss.hosts.reaction: NOTFOUND=return\n", "hosts:", "", true},
      {"kelvard.autoedit.nss.hosts.reaction: ]x[\n", "hosts:", "", true},
      {"kelvard.autoedit.nss.hosts.reaction: [[a]\n", "hosts:", "", true},
      {"kelvard.autoedit.nss.passwd.reaction: [a]\n", "passwd:", "kept", false},
  };
  auto warnings = [] {
    size_t n = 0;
    for (const std::string& line : log_testing::loggerLines("util.configfiles"))
      n += line.find("Ignore invalid NSS reaction") != std::string::npos;
    return n;
  };
  size_t before = warnings();
  for (const Case& c : cases) {
    configure(c.keys);
    std::string reaction = "kept";
    if (std::string(c.database) != "passwd:") reaction.clear();
    GetNSSReaction(c.database, reaction);
    EXPECT_EQ(c.want, reaction) << c.keys;
    EXPECT_EQ(c.warned ? 1u : 0u, warnings() - before) << c.keys;
    before = warnings();
  }
  EXPECT_TRUE(logged("WARN Ignore invalid NSS reaction 'NOTFOUND=return' specified for 'hosts'! Please append "
                     "valid NSS reaction manually after ' morvex '."));
}

TEST_F(ConfigEditTest, NssLineRestores) {
  struct Case {
    const char* before;
    bool changed;
    const char* after;
  } cases[] = {
      {"passwd: morvex      files", true, "passwd:     files"},
      {"netgroup: morvex [NOTFOUND=return]  files nis", true, "netgroup: files nis"},
      {"passwd: morvex files", true, "passwd: files"},
      {"hosts: morvex [NOTFOUND=return] ", true, "hosts: "},
      {"passwd: files", false, "passwd: files"},
      {"passwd: files # morvex", false, "passwd: files # morvex"},
      {"passwd: morvex files # morvex", true, "passwd: files # morvex"},
      {"passwd: morvex files# note", true, "passwd: files # note"},
      {"passwd: xmorvexy", true, "passwd: x y"},
      {"morvex files", true, " files"},
      {"hosts: morvex [a [b] dns", true, "hosts: [a [b] dns"},
  };
  for (const Case& c : cases) {
    std::string line = c.before;
    EXPECT_EQ(c.changed, RestoreNSSLine(line)) << c.before;
    EXPECT_EQ(c.after, line) << c.before;
  }
}

TEST_F(ConfigEditTest, NscdLineEdits) {
  struct Case {
    const char* before;
    const char* service;
    int want;
    const char* after;
  } cases[] = {
      {"enable-cache passwd yes", "passwd", 2, "enable-cache passwd no"},
      {"enable-cache passwd no", "passwd", 1, "enable-cache passwd no"},
      {"\tenable-cache\t\tgroup\t\tyes\t# keep", "group", 2, "\tenable-cache\t\tgroup\t\tno\t# keep"},
      {"enable-cache passwd", "passwd", 2, "enable-cache passwd no"},
      {"enable-cache passwd \t", "passwd", 2, "enable-cache passwd \tno"},
      {"enable-cache hosts yes", "passwd", 0, "enable-cache hosts yes"},
      {"enable-cache passwd No", "passwd", 2, "enable-cache passwd no"},
      {"enable-cache group no # cached elsewhere", "group", 1, "enable-cache group no # cached elsewhere"},
      {"enable-cache", "passwd", 0, "enable-cache"},
      {"enable-caches passwd yes", "passwd", 0, "enable-caches passwd yes"},
      {"enable-cache passwdx yes", "passwd", 0, "enable-cache passwdx yes"},
      {"", "passwd", 0, ""},
  };
  for (const Case& c : cases) {
    std::string line = c.before;
    EXPECT_EQ(c.want, ProcessNSCDLine(line, c.service)) << c.before;
    EXPECT_EQ(c.after, line) << c.before;
  }
}

TEST_F(ConfigEditTest, PamLineTests) {
  struct Word {
    const char* line;
    const char* word;
    int flags;
    bool want;
  } words[] = {
      {"auth required pam_unix.so", "auth", 3, true},
      {"account include system-auth", "auth", 2, true},
      {"account include system-auth", "auth", 1, false},
      {"xauth auth", "auth", 1, false},  // only the first occurrence counts
      {"session pam_morvex.so.1", "pam_morvex.so", 2, false},
      {"session pam_morvex.so", "pam_morvex.so", 2, true},
      {"session\tpam_morvex.so\targ", "pam_morvex.so", 3, true},
      {"nothing here", "auth", 0, false},
  };
  for (const Word& w : words) EXPECT_EQ(w.want, containsWord(w.line, w.word, w.flags)) << w.line;
  EXPECT_TRUE(containsWord("a auth", "auth", 0, 2));
  EXPECT_FALSE(containsWord("a auth", "auth", 0, 1));

  struct Module {
    const char* line;
    bool want;
  } modules[] = {
      {"auth sufficient pam_rootok.so", true},
      {"auth sufficient /lib/security/pam_rootok.so", true},
      {"auth sufficient libpam_rootok.so", true},
      {"auth sufficient xpam_rootok.so", false},
      {"auth sufficient xlibpam_rootok.so", false},
      {"auth sufficient pam_rootokx.so", false},
      {"pam_rootok", true},
      {"auth sufficient pam_unix.so", false},
  };
  for (const Module& m : modules) EXPECT_EQ(m.want, usesPamModule(m.line, "pam_rootok")) << m.line;

  EXPECT_TRUE(isCommentLine("  \t# x"));
  EXPECT_FALSE(isCommentLine("   "));
  EXPECT_FALSE(isCommentLine("auth # x"));
}

// ---- NSS switch ---------------------------------------------------------------

// The getent answer for the stand-in source's user, with the stand-in on the
// library path.
std::string probeUser(const std::string& libDir) {
  return vorn_test::commandOutput("LD_LIBRARY_PATH=" + libDir + " getent passwd morvexprobe");
}

TEST_F(ConfigEditTest, NssBuiltInOnDebianFile) {
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.nss: true\nautoedit.via.binary: true\n");
  const std::string original = readFile("/etc/nsswitch.conf");
  ASSERT_NE(std::string::npos, original.find("passwd:         files systemd")) << "Debian's nsswitch.conf";
  const std::string libDir = m_world->dir().file("nsslib");
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + libDir + " && cp " NSS_MORVEX_STANDIN " " + libDir +
                                     "/libnss_morvex.so.2"));
  const std::string probe = "morvexprobe:x:4242:4242::/nonexistent:/bin/false\n";
  EXPECT_EQ("", probeUser(libDir)) << "not listed yet";

  applyConfig();
  std::string want = original;
  want = replaced(want, "passwd:         files", "passwd: morvex          files");
  want = replaced(want, "group:          files", "group: morvex           files");
  want = replaced(want, "shadow:         files", "shadow: morvex          files");
  EXPECT_EQ(want, readFile("/etc/nsswitch.conf"));
  EXPECT_EQ(original, readFile("/etc/nsswitch.conf.pre_zav"));
  EXPECT_NE("", vorn_test::commandOutput("getent passwd root"));
  EXPECT_EQ(probe, probeUser(libDir));

  EXPECT_EQ(0, restoreConfig());
  EXPECT_EQ(original, readFile("/etc/nsswitch.conf"));
  EXPECT_FALSE(exists("/etc/nsswitch.conf.pre_zav"));
  EXPECT_EQ("", probeUser(libDir));
}

TEST_F(ConfigEditTest, NssBuiltInEditsFollowTheMapsAndTheSchema) {
  struct Case {
    const char* schema;
    const char* xmaps;
    const char* before;
    const char* after;
  } cases[] = {
      {"", "", "hosts: files\n# passwd: files\n", "hosts: files\n# passwd: files\npasswd: morvex files\ngroup: morvex files\n"},
      {"", "", "", "passwd: morvex files\ngroup: morvex files\n"},
      {"RFC2307", "hosts netgroup", "passwd: files\ngroup: files\nhosts: dns\nhosts: files\nnetgroup: nis\nnetgroup: files",
       "passwd: morvex  files\ngroup: morvex  files\nhosts: morvex  dns\nhosts: files\n"
       "netgroup: morvex [NOTFOUND=return]  nis\nnetgroup: morvex [NOTFOUND=return]  files\n"},
      {"NULL", "hosts,netgroup,rpc", "passwd: files\ngroup: files\nhosts: dns\nnetgroup: nis\nrpc: files\n",
       "passwd: morvex  files\ngroup: morvex  files\nhosts: morvex  dns\nnetgroup: nis\nrpc: files\n"},
      {"NULL_AUTO", "netgroup", "passwd: files\ngroup: files\nnetgroup: nis\n",
       "passwd: morvex  files\ngroup: morvex  files\nnetgroup: nis\n"},
      {"", "", "passwd: files\npasswd: nis\ngroup: morvex files\ninitgroups: files\ninitgroups: db\n",
       "passwd: morvex  files\npasswd: nis\ngroup: morvex files\ninitgroups: morvex  files\ninitgroups: morvex  db\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    configure(std::string("kelvard.autoedit.nss.xmaps: ") + c.xmaps + "\n");
    vorn::saveSetting(SETTING_SCHEMA, c.schema);
    writeFile("/etc/nsswitch.conf", c.before);
    ::unlink("/etc/nsswitch.conf.pre_zav");
    vorn::FileModifier modifier("/etc/nsswitch.conf", nullptr, false);
    EXPECT_EQ(1, modifier.apply(DoNSSConfig));
    EXPECT_EQ(c.after, readFile("/etc/nsswitch.conf"));
    // The backup holds the lines read, each with its newline.
    std::string read = c.before;
    if (!read.empty() && read.back() != '\n') read += "\n";
    EXPECT_EQ(read, readFile("/etc/nsswitch.conf.pre_zav"));
    EXPECT_EQ(2, modifier.apply(DoNSSConfig)) << "a second edit changes nothing";
    EXPECT_EQ(read, readFile("/etc/nsswitch.conf.pre_zav"));
  }
}

TEST_F(ConfigEditTest, NssRestoreTakesMarkersOnlyWithTheSource) {
  const std::string marked = "#ZAV commented out by morvex\n#ZAV hosts: files\n";
  writeFile("/etc/nsswitch.conf", marked + "passwd: files\n");
  EXPECT_EQ(0, restoreNSSFile("/etc/nsswitch.conf"));
  EXPECT_EQ(marked + "passwd: files\n", readFile("/etc/nsswitch.conf")) << "no source word: untouched";
  writeFile("/etc/nsswitch.conf", marked + "passwd: morvex files");
  EXPECT_EQ(0, restoreNSSFile("/etc/nsswitch.conf"));
  EXPECT_EQ("hosts: files\npasswd: files\n", readFile("/etc/nsswitch.conf"));
  EXPECT_EQ(-1, restoreNSSFile("/etc/nsswitch.conf.missing"));
}

// ---- PAM ----------------------------------------------------------------------

// The stand-in module's record of the calls pamtester made.
std::string pamCalls(const std::string& record, const std::string& service) {
  ::unlink(record.c_str());
  vorn_test::runCommand("PAM_STANDIN_RECORD=" + record + " pamtester " + service +
                        " root authenticate acct_mgmt open_session close_session </dev/null >/dev/null 2>&1");
  return exists(record) ? readFile(record) : "";
}

TEST_F(ConfigEditTest, PamBuiltInOnDebianCommonLayout) {
  if (!exists("/usr/bin/pamtester")) GTEST_SKIP() << "pamtester is not installed";
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.pam: true\n");
  ASSERT_EQ(0, vorn_test::runCommand(std::string("install -m 0644 ") + PAM_MORVEX_STANDIN + " " + PAM_MODULE_DIR +
                                     "/pam_morvex.so"));
  writeFile("/etc/pam.d/morvextest",
            "@include common-auth\n@include common-account\n@include common-session\n@include common-password\n");
  const Tree before = snapshot("/etc/pam.d");
  const std::string record = m_world->dir().file("pam.record");
  EXPECT_EQ("", pamCalls(record, "morvextest"));

  applyConfig2();
  const std::string auth = std::string(HEADER) + "auth       sufficient     pam_morvex.so\n" +
                           "auth       requisite      pam_morvex.so deny\n";
  EXPECT_EQ(auth + before.at("common-auth"), readFile("/etc/pam.d/common-auth"));
  {
    // The jump over one module line still lands behind pam_deny.
    std::istringstream in(readFile("/etc/pam.d/common-auth"));
    std::string line;
    while (std::getline(in, line) && line.find("[success=1 default=ignore]") == std::string::npos) {
    }
    while (std::getline(in, line) && isCommentLine(line)) {
    }
    EXPECT_NE(std::string::npos, line.find("pam_deny.so")) << line;
  }
  EXPECT_EQ(std::string(HEADER) + "account    sufficient     pam_morvex.so\n" +
                "account    requisite      pam_morvex.so deny\n" + before.at("common-account"),
            readFile("/etc/pam.d/common-account"));
  EXPECT_EQ(std::string(HEADER) + "password   sufficient     pam_morvex.so try_first_pass\n" +
                "password   requisite      pam_morvex.so deny\n" + before.at("common-password"),
            readFile("/etc/pam.d/common-password"));
  EXPECT_EQ(std::string(HEADER) + "session    required       pam_morvex.so homedir\n" + before.at("common-session"),
            readFile("/etc/pam.d/common-session"));
  const std::string rootok = "pam_rootok.so\n";
  std::string su = before.at("su");
  su.insert(su.find(rootok) + rootok.size(),
            std::string(HEADER) + "auth       sufficient     pam_morvex.so enable_qzpamgate\n");
  EXPECT_EQ(su, readFile("/etc/pam.d/su"));
  for (const char* name : {"common-auth", "common-account", "common-password", "common-session", "su"}) {
    EXPECT_EQ(before.at(name), readFile(std::string("/etc/pam.d/") + name + ".pre_zav")) << name;
  }
  EXPECT_EQ(before.at("login"), readFile("/etc/pam.d/login")) << "only the shared files and su";

  const Tree edited = snapshot("/etc/pam.d");
  applyConfig2();
  EXPECT_EQ(edited, snapshot("/etc/pam.d")) << "a second apply changes nothing";

  EXPECT_EQ("authenticate\nacct_mgmt\nopen_session homedir\nclose_session homedir\n",
            pamCalls(record, "morvextest"));

  EXPECT_EQ(0, restoreConfig2());
  EXPECT_EQ(before, snapshot("/etc/pam.d")) << "every file as it was, no backup";
  EXPECT_EQ("", pamCalls(record, "morvextest"));
}

TEST_F(ConfigEditTest, PamSystemAuthLayout) {
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.pam: true\n");
  pamTree("pam-system-auth");
  const Tree before = snapshot("/etc/pam.d");
  applyPAMConfig();
  const std::string hdr = HEADER;
  const std::string agentTail = "account    sufficient     pam_morvex.so\naccount    requisite      pam_morvex.so deny\n"
                                "session    required       pam_morvex.so homedir\n"
                                "password   sufficient     pam_morvex.so try_first_pass\n"
                                "password   requisite      pam_morvex.so deny\n";
  const std::string authTop = "auth       sufficient     pam_morvex.so\nauth       requisite      pam_morvex.so deny\n";
  // The vsftpd example, line for line.
  EXPECT_EQ(hdr + agentTail +
                "#%PAM-1.0\nsession optional pam_keyinit.so force revoke\n"
                "auth required pam_listfile.so item=user sense=deny file=/etc/vsftpd/ftpusers onerr=succeed\n" +
                hdr + "auth       sufficient     pam_morvex.so try_first_pass\nauth       requisite      pam_morvex.so deny\n" +
                "auth required pam_shells.so\nauth include password-auth\naccount include password-auth\n"
                "session include password-auth\n",
            readFile("/etc/pam.d/vsftpd"));
  EXPECT_EQ(before.at("vsftpd"), readFile("/etc/pam.d/vsftpd.pre_zav"));
  EXPECT_EQ(before.at("ftp"), readFile("/etc/pam.d/ftp")) << "draws on system-auth";
  // system-auth and password-auth become links to their edited "-ac" copies.
  for (const char* name : {"system-auth", "password-auth"}) {
    std::string link = std::string("/etc/pam.d/") + name;
    EXPECT_EQ("-> " + link + "-ac.zav", snapshot("/etc/pam.d").at(name)) << name;
    EXPECT_EQ(hdr + authTop + agentTail + before.at(name), readFile(link)) << name;
    EXPECT_EQ(before.at(name), readFile(link + "-ac.pre_zav")) << name;
  }
  std::string su = before.at("su");
  su.insert(su.find("pam_rootok.so\n") + 14, hdr + "auth       sufficient     pam_morvex.so enable_qzpamgate\n");
  EXPECT_EQ(su, readFile("/etc/pam.d/su"));

  EXPECT_EQ(0, restoreConfig2());
  for (const char* name : {"vsftpd", "su", "ftp", "system-auth", "password-auth"}) {
    EXPECT_EQ(before.at(name), readFile(std::string("/etc/pam.d/") + name)) << name;
  }
  EXPECT_FALSE(exists("/etc/pam.d/vsftpd.pre_zav"));
  EXPECT_FALSE(exists("/etc/pam.d/system-auth-ac.pre_zav"));
  EXPECT_EQ("-> /etc/pam.d/system-auth-ac", snapshot("/etc/pam.d").at("system-auth"));
}

TEST_F(ConfigEditTest, PamDirectoryLayoutAndPamConf) {
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.pam: true\n");
  pamTree("pam-directory");
  const Tree before = snapshot("/etc/pam.d");
  applyPAMConfig();
  const std::string hdr = HEADER;
  const std::string account = "account    sufficient     pam_morvex.so\naccount    requisite      pam_morvex.so deny\n";
  const std::string rest = "session    required       pam_morvex.so homedir\n"
                           "password   sufficient     pam_morvex.so try_first_pass\n"
                           "password   requisite      pam_morvex.so deny\n";
  const std::string authTop = "auth       sufficient     pam_morvex.so\nauth       requisite      pam_morvex.so deny\n";
  const std::string gate = "auth       sufficient     pam_morvex.so enable_qzpamgate\n";
  const std::string deny = "auth       requisite      pam_morvex.so deny\n";
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"login", hdr + authTop + account + rest + before.at("login")},
      {"rsh", hdr + account + rest + before.at("rsh")},  // type 5: no auth lines, whatever N is
      {"su", hdr + account + rest + "auth sufficient pam_rootok.so\n" + hdr + gate + deny +
                 "auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_unix.so\n"
                 "password required pam_unix.so\n"},
      {"passwd", hdr + authTop + account + rest + before.at("passwd")},
      {"useradd", before.at("useradd")},
      {"rsh.pre_zav", before.at("rsh.pre_zav")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, readFile(std::string("/etc/pam.d/") + c.name)) << c.name;
  EXPECT_FALSE(exists("/etc/pam.d/useradd.pre_zav"));

  // Without /etc/pam.d the single file gets the header and its three
  // services' agent lines commented out.
  pamTree(nullptr);
  const std::string conf = readFile(FIXTURES + "pam.conf");
  writeFile("/etc/pam.conf", conf);
  applyPAMConfig();
  EXPECT_EQ(hdr + replaced(conf, "rsh\tauth", "#rsh\tauth"), readFile("/etc/pam.conf"));
  EXPECT_EQ(conf, readFile("/etc/pam.conf.pre_zav"));
  EXPECT_EQ(0, restoreConfig2());
  EXPECT_EQ(replaced(conf, "rsh\tauth", "#rsh\tauth"), readFile("/etc/pam.conf"))
      << "the header goes; a line the edit commented out stays so";
  EXPECT_FALSE(exists("/etc/pam.conf.pre_zav"));
}

// ---- AppArmor -----------------------------------------------------------------

TEST_F(ConfigEditTest, AppArmorBuiltIn) {
  if (!exists("/sbin/apparmor_parser") && !exists("/usr/sbin/apparmor_parser"))
    GTEST_SKIP() << "apparmor is not installed";
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.apparmor: true\n");
  const std::string dir = "/etc/apparmor.d/abstractions/";
  const Tree before = snapshot("/etc/apparmor.d/abstractions");
  const std::string block = std::string(HEADER) + "  # Morvex name service and authentication\n" +
                            "  #include <abstractions/morvex>\n";
  // One of the two already has the include: only the other changes.
  writeFile(dir + "nameservice", before.at("nameservice") + "  #INCLUDE <abstractions/morvex>\n");
  applyConfig2();
  EXPECT_EQ(before.at("authentication") + block, readFile(dir + "authentication"));
  EXPECT_EQ(before.at("authentication"), readFile(dir + "authentication.pre_zav"));
  EXPECT_FALSE(exists(dir + "nameservice.pre_zav"));
  ASSERT_EQ(1u, runs(vorn_test::APPARMOR_INIT_SCRIPT).size());
  EXPECT_EQ((Args{"apparmor", "restart"}), runs(vorn_test::APPARMOR_INIT_SCRIPT)[0].argv);
  applyConfig2();
  EXPECT_EQ(1u, runs(vorn_test::APPARMOR_INIT_SCRIPT).size()) << "nothing changed: no restart";

  writeFile(dir + "nameservice", before.at("nameservice"));
  applyConfig2();
  EXPECT_EQ(before.at("nameservice") + block, readFile(dir + "nameservice"));
  // The real parser takes a profile including both and the agent's own
  // abstraction, without loading into the kernel or touching its cache.
  writeFile(dir + "morvex", "  /etc/morvex/** r,\n");
  writeFile(m_world->dir().file("profile"),
            "#include <tunables/global>\nprofile morvextest /usr/bin/morvextest {\n  #include <abstractions/authentication>\n"
            "  #include <abstractions/nameservice>\n}\n");
  EXPECT_EQ(0, vorn_test::runCommand("apparmor_parser --skip-kernel-load --skip-cache --quiet " +
                                     m_world->dir().file("profile")));

  ::unlink((dir + "morvex").c_str());
  EXPECT_EQ(0, restoreConfig2());
  EXPECT_EQ(before.at("authentication"), readFile(dir + "authentication"));
  EXPECT_EQ(before.at("nameservice"), readFile(dir + "nameservice"));
  EXPECT_FALSE(exists(dir + "authentication.pre_zav"));
  EXPECT_EQ(before, snapshot("/etc/apparmor.d/abstractions"));
}

// An abstraction whose configured name is a link: the edited regular file
// takes the link's place and the backup lands beside it, both with the mode
// and owner of the link's target, which itself stays as it was.
TEST_F(ConfigEditTest, AppArmorLinkIsReplacedByTheEditedFile) {
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.apparmor: true\napparmor.config.profiles: nameservice\n");
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p /etc/apparmor.d/abstractions /etc/apparmor.d/shared"));
  const std::string name = "/etc/apparmor.d/abstractions/nameservice";
  const std::string target = "/etc/apparmor.d/shared/nameservice";
  const std::string original = "  #include <abstractions/base>\n  /etc/hosts r,\n";
  writeFile(target, original, 0640);
  ASSERT_EQ(0, ::chown(target.c_str(), 1234, 5678));
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
  ::unlink(name.c_str());
  ::unlink((name + ".pre_zav").c_str());
  ASSERT_EQ(0, ::symlink("../shared/nameservice", name.c_str()));

  applyConfig2();
  const std::string block = std::string(HEADER) + "  # Morvex name service and authentication\n" +
                            "  #include <abstractions/morvex>\n";
  for (const std::string& path : {name, name + ".pre_zav"}) {
    struct stat st;
    ASSERT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(0640u, st.st_mode & 07777) << path;
    EXPECT_EQ(1234u, st.st_uid) << path;
    EXPECT_EQ(5678u, st.st_gid) << path;
  }
  EXPECT_EQ(original + block, readFile(name));
  EXPECT_EQ(original, readFile(name + ".pre_zav"));
  EXPECT_EQ(original, readFile(target)) << "the link's target is not edited";
  EXPECT_FALSE(exists(target + ".pre_zav"));
  EXPECT_EQ(1u, runs(vorn_test::APPARMOR_INIT_SCRIPT).size());

  EXPECT_EQ(0, restoreConfig2());
  EXPECT_EQ(original, readFile(name));
  EXPECT_FALSE(exists(name + ".pre_zav"));
  EXPECT_EQ(original, readFile(target));
}

TEST_F(ConfigEditTest, AppArmorRestoreKeepsOtherComments) {
  const std::string path = m_world->dir().file("abstraction");
  writeFile(path, "  # keep me\n  #include <abstractions/base>\n  # Morvex name service and authentication\n"
                  "include <abstractions/morvex>\n  #Include <abstractions/morvex>\n");
  EXPECT_EQ(0, restoreAppArmorProfFiles(path));
  EXPECT_EQ("  # keep me\n  #include <abstractions/base>\ninclude <abstractions/morvex>\n", readFile(path));
  EXPECT_EQ(0, restoreAppArmorProfFiles(path)) << "nothing left to drop";
  EXPECT_EQ(-1, restoreAppArmorProfFiles(path + ".missing"));
}

// ---- nscd ---------------------------------------------------------------------

TEST_F(ConfigEditTest, NscdBuiltInOnDebianDefault) {
  configure(std::string(SWITCHES_OFF) + "kelvard.autoedit.nscd: true\n");
  const std::string debian = readFile(FIXTURES + "nscd.conf");
  writeFile("/etc/nscd.conf", debian);
  applyConfig2();
  std::string want = replaced(debian, "enable-cache\t\tpasswd\t\tyes", "enable-cache\t\tpasswd\t\tno");
  want = replaced(want, "enable-cache\t\tgroup\t\tyes", "enable-cache\t\tgroup\t\tno");
  EXPECT_NE(debian, want);
  EXPECT_EQ(want, readFile("/etc/nscd.conf"));
  EXPECT_EQ(debian, readFile("/etc/nscd.conf.pre_zav"));
  EXPECT_EQ(0, restoreConfig2());
  EXPECT_EQ(debian, readFile("/etc/nscd.conf"));
  EXPECT_FALSE(exists("/etc/nscd.conf.pre_zav"));

  writeFile("/etc/nscd.conf", "");
  vorn::FileModifier modifier("/etc/nscd.conf", nullptr, false);
  EXPECT_EQ(1, modifier.apply(DoNSCDConfig));
  EXPECT_EQ("enable-cache passwd no\nenable-cache group no\n", readFile("/etc/nscd.conf"));
  EXPECT_EQ(2, modifier.apply(DoNSCDConfig));
  ::unlink("/etc/nscd.conf");
  vorn::FileModifier created("/etc/nscd.conf", nullptr, true);
  EXPECT_EQ(1, created.apply(DoNSCDConfig));
}

// ---- Restores on a full disk --------------------------------------------------

// A restore whose copy cannot be written whole keeps the file and leaves no
// copy behind.
TEST_F(ConfigEditTest, RestoreKeepsTheFileWhenTheCopyCannotBeWritten) {
  const std::string dir = m_world->dir().file("small");
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + dir + " && mount -t tmpfs -o size=64k tmpfs " + dir));
  struct Unmount {
    std::string dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  std::string padding;
  for (int i = 0; i < 200; ++i) padding += "auth required pam_env.so readenv=1 # a line that stays in place\n";
  struct Case {
    const char* name;
    int (*restore)(const std::string&);
    std::string text;
  } cases[] = {
      {"pam", restorePAMFile, std::string(HEADER) + "auth sufficient pam_morvex.so\n" + padding},
      {"apparmor", restoreAppArmorProfFiles, padding + HEADER + "  #include <abstractions/morvex>\n"},
      {"nss", restoreNSSFile, "passwd: morvex files\n" + padding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    writeFile(path, c.text);
    vorn_test::runCommand("dd if=/dev/zero of=" + dir + "/fill bs=1k >/dev/null 2>&1");
    EXPECT_EQ(-1, c.restore(path));
    EXPECT_EQ(c.text, readFile(path));
    Tree left = snapshot(dir);
    EXPECT_EQ(2u, left.size()) << "no copy left beside the file";
    ::unlink((dir + "/fill").c_str());
    ::unlink(path.c_str());
  }
}

// ---- Script road --------------------------------------------------------------

TEST_F(ConfigEditTest, ScriptRoadApply) {
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p /etc/apparmor.d/abstractions"));
  applyConfig();
  ASSERT_EQ(1u, runs(vorn_test::NSS_SCRIPT).size());
  EXPECT_EQ((Args{"autoedit_default_nss.pl", "--lib_name", "morvex", "--nss_xmaps", "", "--netgroup_reaction",
                  "[NOTFOUND=return] ", "--cfg_file", "/etc/nsswitch.conf"}),
            runs(vorn_test::NSS_SCRIPT)[0].argv);
  EXPECT_EQ(3, runs(vorn_test::NSS_SCRIPT)[0].nullStdio);
  EXPECT_TRUE(runs(vorn_test::NSCD_SCRIPT).empty()) << "nscd is left alone unless switched on";
  ASSERT_EQ(1u, runs(vorn_test::APPARMOR_SCRIPT).size());
  EXPECT_EQ((Args{"autoedit_default_apparmor.pl", "--cfg_files",
                  "/etc/apparmor.d/abstractions/authentication /etc/apparmor.d/abstractions/nameservice "}),
            runs(vorn_test::APPARMOR_SCRIPT)[0].argv);
  ASSERT_EQ(1u, runs(vorn_test::PAM_SCRIPT).size());
  EXPECT_EQ("autoedit_default_pam.pl", runs(vorn_test::PAM_SCRIPT)[0].argv.at(0));
  EXPECT_EQ(1u, runs(vorn_test::SLAPD_SCRIPT).size());
  EXPECT_TRUE(vorn_test::spinUntil([&] { return runs(vorn_test::NSCD_RESTART_SCRIPT).size() == 1; }));
  EXPECT_EQ((Args{"nscdrestart.sh", "restart"}), runs(vorn_test::NSCD_RESTART_SCRIPT)[0].argv);

  // A missing PAM script: the later steps still run, then the apply fails.
  ASSERT_EQ(0, ::unlink(vorn_test::PAM_SCRIPT));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([] { applyConfig(); },
                                                           "met error when run AutoEdit Perl scripts", 0));
  EXPECT_TRUE(logged("DEBUG Can't find /usr/share/morvex/scripts/autoedit_default_pam.pl config script"));
  EXPECT_EQ(2u, runs(vorn_test::SLAPD_SCRIPT).size());
  EXPECT_TRUE(vorn_test::spinUntil([&] { return runs(vorn_test::NSCD_RESTART_SCRIPT).size() == 2; }));
}

TEST_F(ConfigEditTest, ScriptRoadRestore) {
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p /etc/apparmor.d/abstractions"));
  writeFile("/etc/krb5.conf", "edited\n");
  writeFile("/etc/krb5.conf.pre_zav", "saved\n");
  writeFile("/etc/nscd.conf", "");
  m_world->setAction(vorn_test::NSS_SCRIPT, "exit 2");
  m_world->setAction(vorn_test::APPARMOR_SCRIPT, "exit 1");
  EXPECT_EQ(512 | 256, restoreConfig());
  EXPECT_EQ("saved\n", readFile("/etc/krb5.conf"));
  EXPECT_FALSE(exists("/etc/krb5.conf.pre_zav"));
  ASSERT_EQ(1u, runs(vorn_test::PAM_RESTORE_SCRIPT).size());
  EXPECT_EQ((Args{"restore_default_pam.pl", "--zav_pam_lib", "pam_morvex.so", "--pam_d_ignored", "useradd,shadow"}),
            runs(vorn_test::PAM_RESTORE_SCRIPT)[0].argv);
  ASSERT_EQ(1u, runs(vorn_test::NSS_SCRIPT).size());
  EXPECT_EQ((Args{"autoedit_default_nss.pl", "--do_revert", "--cfg_file", "/etc/nsswitch.conf"}),
            runs(vorn_test::NSS_SCRIPT)[0].argv);
  ASSERT_EQ(1u, runs(vorn_test::APPARMOR_SCRIPT).size());
  EXPECT_EQ("--do_revert", runs(vorn_test::APPARMOR_SCRIPT)[0].argv.back());
  ASSERT_EQ(1u, runs(vorn_test::NSCD_SCRIPT).size());
  EXPECT_EQ((Args{"autoedit_default_nscd.pl", "--cfg_file", "/etc/nscd.conf", "--do_revert"}),
            runs(vorn_test::NSCD_SCRIPT)[0].argv);
  EXPECT_TRUE(logged("DEBUG nscd is not running"));

  // Without a backup the krb5 file goes; with the built-in road chosen the
  // scripts are not run.
  m_world->setAction(vorn_test::NSS_SCRIPT, "");
  m_world->setAction(vorn_test::APPARMOR_SCRIPT, "");
  configure("autoedit.via.binary: true\n");
  EXPECT_EQ(0, restoreConfig());
  EXPECT_FALSE(exists("/etc/krb5.conf"));
  EXPECT_EQ(1u, runs(vorn_test::NSS_SCRIPT).size());
}

}  // namespace
