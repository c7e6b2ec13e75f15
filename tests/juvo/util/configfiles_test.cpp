// The auto-edit's script runners and command lines, the LDAP client and
// slapd edits and the update manager, as root over overlays of /etc and /usr
// with the stand-in installed under every outside script's name.
#include "juvo/util/include/configfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ldap.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "ldap-ext/saslopts.h"
#include "support/hostconf_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using Args = std::vector<std::string>;
using vorn_test::HostConfWorld;
using vorn_test::ScriptRun;

// Both the file that updateLDAPConfig edits and, with ".pre_zav" appended, the name of its backup.
const char* const LDAP_CONF = "/etc/morvex/openldap/ldap.conf";

// The pid of a running process whose executable is path; 0 when none.
pid_t runningExe(const std::string& path) {
  // The first match in directory order wins, so callers need at most one live process per
  // executable path to get a definite answer.
  vorn::DirHolder proc(::opendir("/proc"));
  if (!proc.get()) return 0;
  while (struct dirent* entry = ::readdir(proc.get())) {
    char target[4096];
    std::string link = std::string("/proc/") + entry->d_name + "/exe";
    // readlink writes no terminating NUL, so one byte is kept back for it. Entries that are not
    // processes, kernel threads and processes that have just gone give no link and are skipped.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (path == target) {
      // The command name stands in parentheses and may itself hold spaces or parentheses, so the
      // search is for the last one. The state letter is two places further: in "412 (nss) S" the
      // parenthesis is at 8 and S at 10. State Z, an exited process not yet reaped, does not count
      // as running.
      std::string stat = vorn_test::readFile(std::string("/proc/") + entry->d_name + "/stat");
      std::string::size_type close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
        return static_cast<pid_t>(std::atoi(entry->d_name));
    }
  }
  return 0;
}

// The process sleeps (the stand-in's hold loop between its polls).
bool holding(pid_t pid) {
  // The kernel puts the number of the blocking system call first in this file. A process on the
  // CPU shows "running" instead, and one that has gone reads as empty, so both give false.
  const std::string call = vorn_test::readFile("/proc/" + std::to_string(pid) + "/syscall");
  for (long number : {static_cast<long>(SYS_clock_nanosleep), static_cast<long>(SYS_nanosleep)}) {
    // The trailing space ends the number, so that 35 does not match a call numbered 350.
    const std::string prefix = std::to_string(number) + " ";
    if (call.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

class ConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    m_world.reset(new HostConfWorld(AUTOEDIT_STANDIN));
    ASSERT_TRUE(m_world->ok()) << m_world->error();
    std::string err;
    // These come up empty for each test, so logs, listings and caches from an earlier test or from
    // the host cannot be seen. The configuration is loaded after them.
    for (const char* dir : {"/var/log", "/var/morvex", "/var/olvanti"})
      ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    configure("");
  }
  void TearDown() override {
    // Leftover processes go first, because one still executing from an overlay keeps that mount in
    // use. The world and the mounts then go in the reverse order of SetUp.
    for (pid_t pid : m_kill) ::kill(pid, SIGKILL);
    m_world.reset();
    m_mounts.undo();
  }

  // The keys are appended to a DEBUG log level, since many expectations look for DEBUG lines. The
  // text must be whole lines, each with its newline.
  void configure(const std::string& keys) { log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n" + keys)); }
  std::vector<ScriptRun> runs(const char* script) const { return m_world->runs(script); }
  bool logged(const std::string& logger, const std::string& line) const {
    return log_testing::contains(log_testing::loggerLines(logger), line);
  }

  std::unique_ptr<HostConfWorld> m_world;
  vorn_test::Mounts m_mounts;
  // Processes meant to outlive the call that started them; a test adds the pid as soon as it knows
  // it.
  std::vector<pid_t> m_kill;
};

// ---- Runners -----------------------------------------------------------------

TEST_F(ConfigFilesTest, WaitTimeoutFollowsTheDeathTimeout) {
  // Above 300 the wait is capped at 300; from 300 down the values fit four fifths in integer
  // arithmetic: 300 gives 240, 200 gives 160 and 2 gives 1. That makes a step at the border, as
  // 301 still gives 300. Zero and negative timeouts give 0.
  struct Case {
    const char* keys;
    int want;
  } cases[] = {
      {"", 300},
      {"kelvard.watch.death.timeout: 600\n", 300},
      {"kelvard.watch.death.timeout: 301\n", 300},
      {"kelvard.watch.death.timeout: 300\n", 240},
      {"kelvard.watch.death.timeout: 200\n", 160},
      {"kelvard.watch.death.timeout: 2\n", 1},
      {"kelvard.watch.death.timeout: 0\n", 0},
      {"kelvard.watch.death.timeout: -1\n", 0},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.want, configWaitTimeout()) << c.keys;
  }
}

TEST_F(ConfigFilesTest, AutoEditScriptResultIsItsWaitStatus) {
  struct Case {
    const char* action;
    // Raw wait statuses, not exit codes: exit 2 is 2 << 8 = 512, while death by signal 15 leaves
    // 15 in the low bits.
    int want;
  } cases[] = {{"", 0}, {"exit 2", 512}, {"signal 15", 15}};
  for (const Case& c : cases) {
    m_world->setAction(vorn_test::SLAPD_SCRIPT, c.action);
    // The second argument has an inner and a trailing space and must arrive as one unchanged word,
    // which splitting by a shell would not allow.
    EXPECT_EQ(c.want, RunAutoEditScript(vorn_test::SLAPD_SCRIPT, {"--a", "b c "})) << c.action;
  }
  std::vector<ScriptRun> got = runs(vorn_test::SLAPD_SCRIPT);
  ASSERT_EQ(3u, got.size());
  for (const ScriptRun& run : got) {
    EXPECT_EQ((Args{"autoedit_default_slapd.pl", "--a", "b c "}), run.argv);
    EXPECT_EQ(3, run.nullStdio) << "standard descriptors on /dev/null";
  }

  // With the script gone the result is -1, which none of the wait statuses above equals, so
  // callers can tell "not started" from "failed".
  ASSERT_EQ(0, ::unlink(vorn_test::SLAPD_SCRIPT));
  EXPECT_EQ(-1, RunAutoEditScript(vorn_test::SLAPD_SCRIPT, {}));
  EXPECT_TRUE(logged("util.configfiles",
                     "DEBUG Can't find /usr/share/morvex/scripts/autoedit_default_slapd.pl config script"));
}

// A script that root did not keep to itself is never run.
TEST_F(ConfigFilesTest, UntrustedScriptIsNotRun) {
  // One condition per case: writable by the group, writable by others, not executable, not owned
  // by root.
  const char* const changes[] = {"chmod 0775 ", "chmod 0757 ", "chmod 0644 ", "chown 1234 "};
  for (const char* change : changes) {
    ASSERT_EQ(0, vorn_test::runCommand(std::string("install -o root -g root -m 0755 ") + AUTOEDIT_STANDIN + " " +
                                       vorn_test::PAM_SCRIPT + " && " + change + vorn_test::PAM_SCRIPT));
    EXPECT_EQ(-1, RunAutoEditScript(vorn_test::PAM_SCRIPT, {})) << change;
  }
  // The result alone would not show that nothing ran; the missing record does.
  EXPECT_TRUE(runs(vorn_test::PAM_SCRIPT).empty());
  EXPECT_TRUE(logged("util.configfiles", "WARN " + std::string(vorn_test::PAM_SCRIPT) +
                                             " failed the file security check, not executed"));
}

TEST_F(ConfigFilesTest, ScriptOutlastingTheWaitGivesMinusOneAndGoesOn) {
  // A timeout of 2 gives a wait of 1 second, far below the script's 30, so the test is quick and
  // the outcome does not hang on timing.
  configure("kelvard.watch.death.timeout: 2\n");
  ASSERT_EQ(1, configWaitTimeout());
  m_world->setAction(vorn_test::NSS_SCRIPT, "sleep 30");
  EXPECT_EQ(-1, RunAutoEditScript(vorn_test::NSS_SCRIPT, {"--do_revert"}));
  pid_t still = runningExe(vorn_test::NSS_SCRIPT);
  EXPECT_GT(still, 0) << "the script goes on running";
  if (still > 0) m_kill.push_back(still);
}

TEST_F(ConfigFilesTest, ServicesScriptRunsWithoutWaiting) {
  m_world->setAction(vorn_test::NSCD_RESTART_SCRIPT, "sleep 30");
  // Without waiting, the result is the child's pid; with waiting, as further down, it is the wait
  // status. The second argument decides how the number must be read.
  int pid = ReConfigSystemServices("flush", false);
  ASSERT_GT(pid, 0);
  m_kill.push_back(pid);
  // The call returns before the child has done anything, so its record has to be awaited.
  ASSERT_TRUE(vorn_test::spinUntil([&] { return !runs(vorn_test::NSCD_RESTART_SCRIPT).empty(); }));
  EXPECT_EQ((Args{"nscdrestart.sh", "flush"}), runs(vorn_test::NSCD_RESTART_SCRIPT)[0].argv);
  // The returned pid belongs to the script's own process and not to some process in between, so it
  // can be signalled directly.
  EXPECT_EQ(pid, runningExe(vorn_test::NSCD_RESTART_SCRIPT));

  m_world->setAction(vorn_test::NSCD_RESTART_SCRIPT, "exit 3");
  EXPECT_EQ(3 << 8, ReConfigSystemServices("restart", true));
}

TEST_F(ConfigFilesTest, ProcessIsFoundByItsExactName) {
  const std::string zavproc = m_world->dir().file("zavproc"), zavproc2 = m_world->dir().file("zavproc2");
  // Copies of sleep give two long-lived processes whose names are chosen here, one being a prefix
  // of the other.
  ASSERT_EQ(0, vorn_test::runCommand("cp /bin/sleep " + zavproc + " && cp /bin/sleep " + zavproc2));
  std::vector<pid_t> pids;
  // A lookup matching by prefix or substring would then meet zavproc2 first and return the wrong
  // pid for "zavproc".
  for (const std::string& program : {zavproc2, zavproc}) {  // the longer name listed first
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    m_kill.push_back(pid);
    pids.push_back(pid);
  }
  // Until its exec the child still runs the test's own executable, so a lookup by name right after
  // the fork could miss it.
  ASSERT_TRUE(vorn_test::spinUntil([&] { return runningExe(zavproc) == pids[1]; }));
  EXPECT_EQ(pids[1], GetProcessIdByName("zavproc"));
  EXPECT_EQ(pids[0], GetProcessIdByName("zavproc2"));
  // A mere prefix of both running names must find nothing, which is reported as 0.
  EXPECT_EQ(0, GetProcessIdByName("zavpro"));
  DIR* left = ::opendir("/var/olvanti/tmp");
  ASSERT_NE(nullptr, left);
  int entries = 0;
  while (struct dirent* e = ::readdir(left)) entries += e->d_name[0] != '.';
  ::closedir(left);
  EXPECT_EQ(0, entries) << "the listing file is removed";
}

TEST_F(ConfigFilesTest, ExternalCommandOutputIsCollectedWhole) {
  std::string out;
  // The output is 13893 bytes, enough to need several reads with a buffer of a few kilobytes, so
  // lost or cut pieces would show.
  ASSERT_TRUE(RunExternalCmd("seq 1 3000", out));
  std::string want;
  for (int i = 1; i <= 3000; ++i) want += std::to_string(i) + "\n";
  EXPECT_EQ(want, out);
  // A command that exits with 4 still counts as run: the result is true. The output string is
  // replaced, not appended to, so the former text is gone.
  ASSERT_TRUE(RunExternalCmd("exit 4", out));
  EXPECT_EQ("", out);
}

// ---- Command lines -------------------------------------------------------------

TEST_F(ConfigFilesTest, PamAppArmorAndSlapdCommandLines) {
  // With no keys set the built-in lists apply. Restoring takes just the library and the ignored
  // programs, without the excluded modules and the extra programs.
  EXPECT_EQ((Args{"--zav_pam_lib", "pam_morvex.so", "--auth_libs_excluded",
                  "pam_allowroot,pam_rootok,pam_rhosts_auth,pam_wheel,pam_listfile,pam_mount,libmapr_pam",
                  "--pam_d_ignored", "useradd,shadow", "--pam_d_extra", "ftp,pure-ftpd,vsftpd,wu-ftpd,qzdo,sasauth"}),
            pamApplyArguments());
  EXPECT_EQ((Args{"--zav_pam_lib", "pam_morvex.so", "--pam_d_ignored", "useradd,shadow"}), pamRestoreArguments());
  configure(
      "pam.config.preceding.authlibs: pam_a, pam_b\npam.config.program.ignore: passwd\n"
      "pam.config.program.check: sshd\n");
  // Configured values replace the built-in lists and pass through as written: "pam_a, pam_b" keeps
  // its space and remains one argument.
  EXPECT_EQ((Args{"--zav_pam_lib", "pam_morvex.so", "--auth_libs_excluded", "pam_a, pam_b", "--pam_d_ignored",
                  "passwd", "--pam_d_extra", "sshd"}),
            pamApplyArguments());

  // The files are joined into a single argument with a space after each, the last one included.
  // Reverting appends one option and leaves the rest alike.
  const Args files{"/etc/apparmor.d/abstractions/authentication", "/etc/apparmor.d/abstractions/nameservice"};
  EXPECT_EQ((Args{"--cfg_files",
                  "/etc/apparmor.d/abstractions/authentication /etc/apparmor.d/abstractions/nameservice "}),
            appArmorArguments(files, false));
  EXPECT_EQ((Args{"--cfg_files",
                  "/etc/apparmor.d/abstractions/authentication /etc/apparmor.d/abstractions/nameservice ",
                  "--do_revert"}),
            appArmorArguments(files, true));

  EXPECT_EQ(0, vorn::applySlapdConf());
  ASSERT_EQ(1u, runs(vorn_test::SLAPD_SCRIPT).size());
  EXPECT_EQ((Args{"autoedit_default_slapd.pl", "--cfg_file", "/etc/morvex/openldap/slapd.conf"}),
            runs(vorn_test::SLAPD_SCRIPT)[0].argv);
  configure("kelvard.autoedit.slapd: false\n");
  // Switched off counts as success, 0, whereas a missing script further down gives -1. The run
  // count staying at 1 shows that the 0 did not come from another run.
  EXPECT_EQ(0, vorn::applySlapdConf());
  EXPECT_EQ(1u, runs(vorn_test::SLAPD_SCRIPT).size()) << "switched off: nothing started";
  configure("");
  ASSERT_EQ(0, ::unlink(vorn_test::SLAPD_SCRIPT));
  EXPECT_EQ(-1, vorn::applySlapdConf());
}

// The xmaps pair follows the zone's schema; the switch's file is last.
TEST_F(ConfigFilesTest, NssCommandLine) {
  // An empty schema keeps the pair even when its value is empty. Both NULL schemas drop it
  // although the configuration names maps, so the schema outweighs the key.
  struct Case {
    const char* schema;
    const char* keys;
    bool pair;
    const char* value;
  } cases[] = {
      {"", "", true, ""},
      {"RFC2307", "kelvard.autoedit.nss.xmaps: hosts,netgroup\n", true, "hosts,netgroup"},
      {"NULL", "kelvard.autoedit.nss.xmaps: hosts\n", false, ""},
      {"NULL_AUTO", "kelvard.autoedit.nss.xmaps: hosts\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    // The schema comes from a saved setting and the maps from the configuration; both must be in
    // place before the arguments are built.
    vorn::saveSetting(SETTING_SCHEMA, c.schema);
    configure(c.keys);
    Args args = nssApplyArguments();
    // Guards the slices and the indexes 2 and 3 used below, which would otherwise reach past the
    // end of a short list.
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ((Args{"--lib_name", "morvex"}), Args(args.begin(), args.begin() + 2));
    EXPECT_EQ((Args{"--cfg_file", "/etc/nsswitch.conf"}), Args(args.end() - 2, args.end()));
    bool hasPair = args[2] == "--nss_xmaps";
    EXPECT_EQ(c.pair, hasPair);
    if (hasPair) {
      EXPECT_EQ(c.value, args[3]);
    }
    // Every other word pairs a database's reaction option with its reaction.
    for (size_t i = hasPair ? 4 : 2; i + 2 < args.size(); i += 2) {
      // The loop stops before the final --cfg_file pair: with 8 words and the xmaps pair present,
      // i = 4 is checked and i = 6 ends it, as 6 + 2 is not below 8.
      EXPECT_EQ(0u, args[i].rfind("--", 0)) << args[i];
      EXPECT_NE(std::string::npos, args[i].find("_reaction")) << args[i];
    }
  }
}

// ---- LDAP client file ------------------------------------------------------------

// The URI and both machine values that a fresh process's LDAP layer reads
// from the system's LDAP client file, one per line.
std::string ldapLayerReads() {
  // libldap reads its client file once per process, so the reading is done in a child and the test
  // process's own library state is left untouched.
  int fds[2];
  if (::pipe(fds) != 0) return "";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string text, uri;
    if (ldapext::configuredUri(&uri)) text += "URI " + uri + "\n";
    LDAP* ld = nullptr;
    // Initialising makes no connection, so no server has to listen on this address; the handle
    // just carries the options read from the file.
    if (ldap_initialize(&ld, "ldap://127.0.0.1") == LDAP_SUCCESS && ldapext::saslAdopt(ld) == LDAP_SUCCESS) {
      ldapext::withSaslOptions(ld, [&](ldapext::SaslOptions* o) {
        // A value that was not set adds no line, so a missing entry shows up as a difference in
        // the compared text.
        if (o->hasMachineCcache) text += "CCACHE " + o->machineCcache + "\n";
        if (o->hasMachineKeytab) text += "KEYTAB " + o->machineKeytab + "\n";
      });
    }
    // The few short lines fit into the pipe at once. The child then leaves through _exit, so that
    // the parent's exit handlers and buffered test output are not run or written twice.
    ssize_t ignored = ::write(fds[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now; otherwise the read loop would not see end of
  // file after the child's exit.
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return got;
}

TEST_F(ConfigFilesTest, LdapClientFileGainsOneBlockPerCall) {
  const std::string block =
      "BASE    dc=r,dc=test\n"
      "URI     ldap://\n"
      "SASL_MACHINE_CCACHE    FILE:/etc/krb5.ccache\n"
      "SASL_MACHINE_KEYTAB    /etc/krb5.keytab\n";
  ASSERT_EQ(0, ::mkdir("/etc/morvex/openldap", 0755));
  // A missing file is treated as an empty one: it is created with mode 0644 and the block is its
  // whole content.
  updateLDAPConfig("dc=r,dc=test", LDAP_CONF);
  EXPECT_EQ(block, vorn_test::readFile(LDAP_CONF));
  struct stat st;
  ASSERT_EQ(0, ::stat(LDAP_CONF, &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(0u, st.st_uid);
  ASSERT_EQ(0, ::stat((std::string(LDAP_CONF) + ".pre_zav").c_str(), &st));
  EXPECT_EQ(0, st.st_size) << "the backup of a missing file is empty";
  EXPECT_EQ("URI ldap://\nCCACHE FILE:/etc/krb5.ccache\nKEYTAB /etc/krb5.keytab\n", ldapLayerReads());

  // A second call appends another block instead of replacing the first. The backup is overwritten
  // and holds the state just before this call, one block.
  updateLDAPConfig("dc=r,dc=test", LDAP_CONF);
  EXPECT_EQ(block + block, vorn_test::readFile(LDAP_CONF));
  EXPECT_EQ(block, vorn_test::readFile(std::string(LDAP_CONF) + ".pre_zav"));

  configure("kelvard.krb5.ccache.file: /var/morvex/m.cc\nkelvard.krb5.keytab: /etc/m.keytab\n");
  // Without an added newline, "never" and "BASE" would run together into one line. The backup gets
  // that newline too, so it is not byte for byte the file written here.
  vorn_test::writeFile(LDAP_CONF, "TLS_REQCERT never", 0600);  // no newline at its end
  updateLDAPConfig("dc=x", LDAP_CONF);
  EXPECT_EQ(
      "TLS_REQCERT never\nBASE    dc=x\nURI     ldap://\nSASL_MACHINE_CCACHE    FILE:/var/morvex/m.cc\n"
      "SASL_MACHINE_KEYTAB    /etc/m.keytab\n",
      vorn_test::readFile(LDAP_CONF));
  EXPECT_EQ("TLS_REQCERT never\n", vorn_test::readFile(std::string(LDAP_CONF) + ".pre_zav"));
  ASSERT_EQ(0, ::stat(LDAP_CONF, &st));
  EXPECT_EQ(0600u, st.st_mode & 07777) << "the file keeps its mode";
}

// ---- Update manager --------------------------------------------------------------

struct Caller {
  Thread thread;
  // None of the expected results equals -99, so a caller whose update did not complete is noticed.
  int32_t result = -99;
  // The thread receives the Caller as a plain pointer, so the object must stay in place until the
  // join; result may be read only after that.
  static void* run(void* self) {
    static_cast<Caller*>(self)->result = vorn::ConfigUpdateManager::getInstance()->updateConfig("slapd.conf");
    return nullptr;
  }
};

// Callers arriving during a run wait once for it: they share its success;
// after a failure the waiter woken first runs the update again, and one
// woken while that run is under way leaves the file to it and answers 0 at
// once.
TEST_F(ConfigFilesTest, OverlappingCallersWaitOnceForARun) {
  // Exit status 1 arrives as 1 << 8 = 256. With three callers and failing runs, the first gets
  // 256, the waiter that runs again gets 256 and the last gives up with 0: two runs, sorted {0,
  // 256, 256}.
  struct Case {
    const char* exitStatus;
    size_t callers;
    std::vector<int32_t> results;  // the callers', sorted
    size_t runs;
    size_t stillUpdated;  // callers that left the file to a run under way
  } cases[] = {{"0", 2, {0, 0}, 1, 0},
               {"0", 3, {0, 0, 0}, 1, 0},
               {"1", 2, {256, 256}, 2, 0},
               {"1", 3, {0, 256, 256}, 2, 1}};
  const char* const still = "DEBUG config file slapd.conf is still being updated, done.";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exitStatus) + " " + std::to_string(c.callers));
    configure("");
    // Two release files let the first run end while the second stays held.
    const std::string release = m_world->dir().file("release");
    const std::string releaseSecond = m_world->dir().file("release2");
    ::unlink(release.c_str());
    ::unlink(releaseSecond.c_str());
    ::unlink(m_world->dir().file("records/autoedit_default_slapd.pl.record").c_str());
    // The stand-in holds each run until its release file appears.
    m_world->setAction(vorn_test::SLAPD_SCRIPT, std::string("hold ") + c.exitStatus + " " + release);
    // Held by pointer, because the threads keep the addresses of these objects while the vector
    // grows.
    std::vector<std::unique_ptr<Caller>> callers;
    for (size_t i = 0; i < c.callers; ++i) callers.emplace_back(new Caller);
    callers[0]->thread.start("first", &Caller::run, callers[0].get());
    // The others start only once the first run has left its record, so they surely arrive while it
    // is under way.
    ASSERT_TRUE(vorn_test::spinUntil([&] { return runs(vorn_test::SLAPD_SCRIPT).size() == 1; }));
    for (size_t i = 1; i < c.callers; ++i) callers[i]->thread.start("waiter", &Caller::run, callers[i].get());
    ASSERT_TRUE(vorn_test::spinUntil([&] {
      // Each waiter logs this line once. The log is removed at the end of a case, so the count
      // starts from zero.
      size_t waiting = 0;
      for (const std::string& line : log_testing::loggerLines("util.configfiles"))
        waiting += line == "DEBUG config file slapd.conf is being updated, waiting.";
      return waiting == c.callers - 1;
    }));
    // The first run has read its action once it sleeps in its hold.
    ASSERT_TRUE(vorn_test::spinUntil([&] {
      const pid_t pid = runningExe(vorn_test::SLAPD_SCRIPT);
      return pid > 0 && holding(pid);
    }));
    // This has to come before the first release: a second run may start right after the first ends
    // and must find the action naming the second file. Set any earlier, it could be picked up by
    // the first run, which would then not react to its own release.
    m_world->setAction(vorn_test::SLAPD_SCRIPT, std::string("hold ") + c.exitStatus + " " + releaseSecond);
    vorn_test::writeFile(release, "");
    if (c.stillUpdated > 0) {
      // The second run is held until the last waiter has given up on it.
      ASSERT_TRUE(vorn_test::spinUntil([&] {
        return log_testing::contains(log_testing::loggerLines("util.configfiles"), still);
      }));
      EXPECT_TRUE(vorn_test::spinUntil([&] { return runs(vorn_test::SLAPD_SCRIPT).size() == 2; }));
    }
    // Must precede the joins, since a second run would stay in its hold and its caller would not
    // return. Where the first run succeeded there is no second one and the file has no effect.
    vorn_test::writeFile(releaseSecond, "");
    for (auto& caller : callers) caller->thread.join();
    std::vector<int32_t> results;
    for (auto& caller : callers) results.push_back(caller->result);
    // Which waiter wakes first is not fixed, so results are compared without regard to the caller.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(c.results, results);
    EXPECT_EQ(c.runs, runs(vorn_test::SLAPD_SCRIPT).size());
    size_t gaveUp = 0;
    for (const std::string& line : log_testing::loggerLines("util.configfiles")) gaveUp += line == still;
    EXPECT_EQ(c.stillUpdated, gaveUp);
    ::unlink(log_testing::TEST_LOG);
  }
}

TEST_F(ConfigFilesTest, UpdateOfNamesAndTheSwitch) {
  vorn::ConfigUpdateManager* manager = vorn::ConfigUpdateManager::getInstance();
  EXPECT_EQ(manager, vorn::ConfigUpdateManager::getInstance());
  EXPECT_EQ(-1, manager->updateConfig(""));
  // Names are matched with regard to case, so this one is unknown.
  EXPECT_EQ(-1, manager->updateConfig("Slapd.conf"));
  EXPECT_TRUE(logged("util.configfiles", "DEBUG invalid config file requested: Slapd.conf"));
  EXPECT_EQ(0, manager->updateConfig("slapd.conf"));
  // A finished success is not remembered; sharing a result needs overlapping calls.
  EXPECT_EQ(0, manager->updateConfig("slapd.conf"));
  EXPECT_EQ(2u, runs(vorn_test::SLAPD_SCRIPT).size()) << "callers one after the other each run it";

  configure("kelvard.autoedit: false\n");
  EXPECT_EQ(0, manager->updateConfig("slapd.conf"));
  // With auto-edit off even an unknown name gives 0, so the switch is tested before the name is
  // looked up. The empty name still gives -1, so that check comes before the switch.
  EXPECT_EQ(0, manager->updateConfig("Slapd.conf"));
  EXPECT_EQ(-1, manager->updateConfig(""));
  EXPECT_EQ(2u, runs(vorn_test::SLAPD_SCRIPT).size()) << "auto-edit off: nothing started";
}

}  // namespace
