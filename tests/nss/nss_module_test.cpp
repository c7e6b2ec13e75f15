// The audit NSS module end to end: the 64-bit build in-process (sanitizers)
// and the shipped i386 object through a 32-bit probe under qemu-i386-static,
// each in a private mount namespace holding the module's configuration,
// /etc/passwd, the host's join files, an overlay of /usr (agent program,
// audited-shell wrapper, client API stand-in) and the stand-in collector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "nss/include/nsslam.h"
#include "support/testenv.h"

namespace {

using vorn_test::readFile;
using vorn_test::writeFile;

const char kPasswd[] =
    "root:x:0:0:root:/root:/bin/bash\n"
    "alice:x:1001:1001::/home/alice:/bin/bash\n"
    "bob:x:1002:1002:Bob:/home/bob:/bin/bash\n"
    "nolog:x:1003:1003::/home/nolog:/usr/sbin/nologin\n"
    "nowrap:x:1006:1006::/home/nowrap:/bin/sh\n";

// What the collector knows: not bob.
const char kCollectorUsers[] =
    "alice:x:1001:1001::/home/alice:/bin/bash\n"
    "svc:*:1005:1005:Service:/home/svc:/bin/bash\n"
    "nolog:x:1003:1003::/home/nolog:/usr/sbin/nologin\n"
    "nowrap:x:1006:1006::/home/nowrap:/bin/sh\n";

enum class Collector { Up, Away, NoListener, Silent };
enum class Mode { InProcess64, Direct32, Glibc32 };

struct Case {
  const char* name;
  const char* user;  // queried by name, unless uid is set
  long uid;          // -1: by name
  Collector collector;
  const char* conf;         // extra lines of pelquin.conf
  const char* userIgnore;   // /etc/morvex/user.ignore
  const char* apu;          // /etc/morvex/share/apu.lst
  const char* fenxLevel;    // nullptr: no client API library
  bool joined;
  bool kelvard;
  bool overrideMode;
  const char* programName;  // 32-bit only: the probe's name
  int status;
  int err;
  const char* line;      // the entry, or "none"
  const char* record;    // the request lines the collector must have seen ("" none), exactly
  const char* glibcLine; // what glibc answers ("passwd: pelquin files"); nullptr: not run through glibc
};

constexpr int S = NSS_STATUS_SUCCESS, NF = NSS_STATUS_NOTFOUND, UA = NSS_STATUS_UNAVAIL;
constexpr const char* kAliceAudited = "alice:x:1001:1001::/home/alice:/bin/zorqx/bash";
constexpr const char* kAliceOwn = "alice:x:1001:1001::/home/alice:/bin/bash";

const Case kCases[] = {
    {"KnownByName", "alice", -1, Collector::Up, "", "", "", "0", false, true, false, nullptr, S, 0, kAliceAudited,
     "1500 String alice Bool 0\n", kAliceAudited},
    {"KnownByUid", nullptr, 1001, Collector::Up, "", "", "", "0", false, true, false, nullptr, S, 0, kAliceAudited,
     "1501 UInt32 1001 Bool 0\n", kAliceAudited},
    {"UnknownToCollectorIsNotFound", "bob", -1, Collector::Up, "", "", "", "0", false, true, false, nullptr, NF,
     ENOENT, "none", "1500 String bob Bool 0\n", "bob:x:1002:1002:Bob:/home/bob:/bin/bash"},
    {"NoListenerFallsBackToPasswd", "alice", -1, Collector::NoListener, "", "", "", "0", false, true, false, nullptr,
     UA, EIO, "none", nullptr, kAliceOwn},
    {"NoListenerAuditRequiredPermittedGetsWrapper", "alice", -1, Collector::NoListener, "", "", "alice:x:1:1::/h:/bin/sh\n",
     "2", false, true, false, nullptr, S, 0, kAliceAudited, nullptr, nullptr},
    {"IgnoredUserReadLocally", "alice", -1, Collector::Up, "", "alice:no_audit\n", "", "0", false, true, false,
     nullptr, S, 0, kAliceOwn, "", nullptr},
    {"WithoutAgentNotFound", "alice", -1, Collector::Up, "", "", "", "0", false, false, false, nullptr, NF, 0, "none",
     "", nullptr},
    {"CrondNotFound", "alice", -1, Collector::Up, "", "", "", "0", false, true, false, "crond", NF, 0, "none", "",
     nullptr},
    {"OverrideModeAddsLocalhost", "alice", -1, Collector::Up, "", "", "", "0", false, true, true, nullptr, NF,
     ENOENT, "none", "1500 String alice@localhost Bool 0\n", nullptr},
    {"SysrightsAuditIfPossible", "alice", -1, Collector::Up, "", "", "", "0", false, true, false, nullptr, S, 0,
     kAliceAudited, "1500 String alice Bool 0\n", nullptr},
    {"OverrideListNoAudit", "alice", -1, Collector::Up, "nss.user.override.userlist = alice:no_audit\n", "", "", "0",
     false, true, false, nullptr, S, 0, kAliceOwn, "1500 String alice Bool 0\n", nullptr},
    {"SkipListNoAudit", "alice", -1, Collector::Up, "pqsh.user.skiplist = alice\n", "", "", "0", false, true, false,
     nullptr, S, 0, kAliceOwn, "1500 String alice Bool 0\n", nullptr},
    {"AuditRequiredCollectorAwayNoLogin", "alice", -1, Collector::Away, "", "", "", "2", false, true, false, nullptr,
     S, 0, "alice:x:1001:1001::/home/alice:/bin/false", "", nullptr},
    {"AuditRequiredCollectorAwayApuGetsWrapper", "alice", -1, Collector::Away, "", "", "alice:x:1:1::/home/alice:/bin/sh\n",
     "2", false, true, false, nullptr, S, 0, kAliceAudited, "", nullptr},
    {"AuditIfPossibleCollectorAwayUnavail", "alice", -1, Collector::Away, "", "", "", "0", false, true, false, nullptr,
     UA, EIO, "none", "", kAliceOwn},
    {"NoLibfenxJoinedHostAuditRequired", "alice", -1, Collector::Away, "", "", "", nullptr, true, true, false,
     nullptr, S, 0, "alice:x:1001:1001::/home/alice:/bin/false", "", nullptr},
    {"NoLibfenxUnjoinedHostAuditIfPossible", "alice", -1, Collector::Away, "", "", "", nullptr, false, true, false,
     nullptr, UA, EIO, "none", "", nullptr},
    {"NoLoginShellKept", "nolog", -1, Collector::Up, "", "", "", "0", false, true, false, nullptr, S, 0,
     "nolog:x:1003:1003::/home/nolog:/usr/sbin/nologin", "1500 String nolog Bool 0\n", nullptr},
    {"MissingWrapperGivesLastResort", "nowrap", -1, Collector::Up, "", "", "", "0", false, true, false, nullptr, S, 0,
     "nowrap:x:1006:1006::/home/nowrap:/bin/pelquin", "1500 String nowrap Bool 0\n", nullptr},
    {"CollectorOnlyUser", "svc", -1, Collector::Up, "", "", "", "1", false, true, false, nullptr, S, 0,
     "svc:*:1005:1005:Service:/home/svc:/bin/bash", "1500 String svc Bool 0\n", nullptr},
    {"SigningRequiredBothEnds", "alice", -1, Collector::Up, "lumo2.message.signing = required\n", "", "", "0", false,
     true, false, nullptr, S, 0, kAliceAudited, "1500 String alice Bool 0\n", nullptr},
    // The one slow case: the collector's fixed 60-second operation time-out.
    {"SilentCollectorTimesOutToPasswd", "alice", -1, Collector::Silent, "", "", "", "1", false, true, false, nullptr,
     S, 0, kAliceOwn, "1500 String alice Bool 0\n", nullptr},
};

struct Param {
  const Case* c;
  Mode mode;
};

std::string modeName(Mode m) {
  return m == Mode::InProcess64 ? "InProcess64" : m == Mode::Direct32 ? "Direct32" : "Glibc32";
}

void PrintTo(const Param& p, std::ostream* os) { *os << p.c->name << "/" << modeName(p.mode); }

std::vector<Param> allParams() {
  std::vector<Param> out;
  for (const Case& c : kCases) {
    if (c.programName == nullptr) out.push_back({&c, Mode::InProcess64});
    out.push_back({&c, Mode::Direct32});
    if (c.glibcLine != nullptr) out.push_back({&c, Mode::Glibc32});
  }
  return out;
}

// The private file system of one lookup and the stand-in collector.
class NssWorld {
 public:
  ~NssWorld() {
    stopCollector();
    // The overlay must not outlive the world: the next one would stack on it.
    if (m_overlay) ::umount2("/usr", MNT_DETACH);
  }

  // Empty string on success, else why the world cannot be built.
  std::string build(const Case& c, bool bits32) {
    std::string err;
    for (const char* d : {"/etc/pelquin", "/etc/morvex", "/var/morvex", "/var/pelquin", "/var/log"})
      if (!m_mounts.tmpfs(d, &err)) return err;
    std::string conf = "log = DEBUG\n";
    conf += c.conf;
    if (std::strstr(c.conf, "lumo2.message.signing") != nullptr) m_signing = "required";
    writeFile("/etc/pelquin/pelquin.conf", conf);
    writeFile(m_tmp.file("passwd"), kPasswd);
    if (!m_mounts.bind(m_tmp.file("passwd"), "/etc/passwd", &err)) return err;
    writeFile(m_tmp.file("nsswitch.conf"), "passwd: pelquin files\ngroup: files\n");
    if (!m_mounts.bind(m_tmp.file("nsswitch.conf"), "/etc/nsswitch.conf", &err)) return err;
    writeFile("/etc/morvex/user.ignore", c.userIgnore);
    writeFile("/etc/morvex/uid.ignore", "");
    writeFile("/etc/morvex/share/apu.lst", c.apu);
    writeFile("/etc/morvex/morvex.conf", "nss.shell.nologin = /bin/false\n");
    writeFile("/var/morvex/voru.host", c.joined ? "host1\n" : "");
    writeFile("/var/morvex/voru.domain", c.joined ? "example.test\n" : "");
    if (c.fenxLevel != nullptr) {
      // The client API stand-in gives every user this level.
      writeFile(m_tmp.file("fenx"), std::string("auditlevel ") + c.fenxLevel + "\n");
      ::setenv("FENX_STANDIN_FIXTURE", m_tmp.file("fenx").c_str(), 1);
    } else {
      ::unsetenv("FENX_STANDIN_FIXTURE");
    }
    // /usr as an overlay: what the module expects of the installed product.
    if (!m_mounts.tmpfs(m_tmp.file("ovl"), &err)) return err;
    ::mkdir(m_tmp.file("ovl/up").c_str(), 0755);
    ::mkdir(m_tmp.file("ovl/work").c_str(), 0755);
    std::string opts = "lowerdir=/usr,upperdir=" + m_tmp.file("ovl/up") + ",workdir=" + m_tmp.file("ovl/work");
    if (::mount("overlay", "/usr", "overlay", 0, opts.c_str()) != 0) return std::string("overlay: ") + strerror(errno);
    m_overlay = true;
    if (c.kelvard) writeFile("/usr/sbin/kelvard", "");
    else ::unlink("/usr/sbin/kelvard");
    writeFile("/usr/bin/zorqx/bash", "", 0755);
    if (c.fenxLevel != nullptr) {
#ifdef FENX_STANDIN32_LIB
      const char* lib = bits32 ? FENX_STANDIN32_LIB : FENX_STANDIN_LIB;
#else
      const char* lib = FENX_STANDIN_LIB;
#endif
      writeFile("/usr/share/morvex/lib/libfenx.so", readFile(lib), 0755);
    }
    if (c.collector == Collector::NoListener) {
      // A socket file nobody listens on.
      if (vorn_test::runCommand("python3 -c 'import socket; s=socket.socket(socket.AF_UNIX); s.bind(\"/var/pelquin/audit\")'") != 0)
        return "cannot make a dead socket";
    } else if (c.collector == Collector::Up || c.collector == Collector::Silent) {
      writeFile(m_tmp.file("users"), kCollectorUsers);
      startCollector(c.collector == Collector::Silent);
      if (!vorn_test::spinUntil([] { return ::access("/var/pelquin/audit", F_OK) == 0; }))
        return "the stand-in collector did not start";
    }
    return "";
  }

  std::string records() const { return readFile(m_tmp.file("record")); }
  // The request lines, without the log records.
  std::string requests() const {
    std::istringstream in(records());
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("107 ", 0) != 0) out += line + "\n";
    return out;
  }
  std::string dir() const { return m_tmp.path(); }

 private:
  void startCollector(bool silent) {
    std::string users = m_tmp.file("users"), record = m_tmp.file("record");
    m_pid = ::fork();
    if (m_pid == 0) {
      if (silent)
        ::execl(VESK_NSS_STANDIN_BIN, "vesk_nss_standin", "/var/pelquin/audit", users.c_str(), record.c_str(),
                "--signing", m_signing.c_str(), "--silent", (char*)nullptr);
      else
        ::execl(VESK_NSS_STANDIN_BIN, "vesk_nss_standin", "/var/pelquin/audit", users.c_str(), record.c_str(),
                "--signing", m_signing.c_str(), (char*)nullptr);
      ::_exit(127);
    }
  }
  void stopCollector() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  vorn_test::TempDir m_tmp;
  vorn_test::Mounts m_mounts;
  std::string m_signing = "disabled";
  pid_t m_pid = -1;
  bool m_overlay = false;
};

std::string inProcess(const Case& c, size_t buflen) {
  NssModuleLoad();
  std::vector<char> buffer(buflen + 1);
  struct passwd pw;
  int err = -1;
  enum nss_status st = c.uid >= 0 ? _nss_pelquin_getpwuid_r(static_cast<uid_t>(c.uid), &pw, buffer.data(), buflen, &err)
                                  : _nss_pelquin_getpwnam_r(c.user, &pw, buffer.data(), buflen, &err);
  std::ostringstream out;
  out << "status=" << st << " errno=" << err << "\n";
  if (st == NSS_STATUS_SUCCESS)
    out << pw.pw_name << ":" << pw.pw_passwd << ":" << pw.pw_uid << ":" << pw.pw_gid << ":" << pw.pw_gecos << ":"
        << pw.pw_dir << ":" << pw.pw_shell << "\n";
  else
    out << "none\n";
  return out.str();
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class NssModuleTest : public ::testing::TestWithParam<Param> {};

TEST_P(NssModuleTest, Lookup) {
  REQUIRE_PRIVATE_MOUNTS();
  const Case& c = *GetParam().c;
  Mode mode = GetParam().mode;
  NssWorld world;
#if !defined(NSS32_PROBE_BIN) || !defined(QEMU_I386_BIN)
  if (mode != Mode::InProcess64) GTEST_SKIP() << "no i386 build of the module or no qemu-i386-static";
#endif
  std::string why = world.build(c, mode != Mode::InProcess64);
  ASSERT_EQ(why, "");
  std::string got;
  // Only this case's lookup may see override mode, also when one process runs every case.
  ::unsetenv("ZAV_OVERRIDE_MODE");
  if (mode == Mode::InProcess64) {
    if (c.overrideMode) ::setenv("ZAV_OVERRIDE_MODE", "1", 1);
    got = inProcess(c, 4096);
  } else {
#if defined(NSS32_PROBE_BIN) && defined(QEMU_I386_BIN)
    std::string probe = NSS32_PROBE_BIN;
    if (c.programName != nullptr) {
      probe = world.dir() + "/" + c.programName;
      writeFile(probe, readFile(NSS32_PROBE_BIN), 0755);
    }
    std::string env = c.overrideMode ? "ZAV_OVERRIDE_MODE=1 " : "";
    std::string cmd;
    if (mode == Mode::Direct32) {
      cmd = env + QEMU_I386_BIN " " + probe + (c.uid >= 0 ? " directuid " : " direct ") + NSS32_MODULE + " " +
            (c.uid >= 0 ? std::to_string(c.uid) : quoted(c.user)) + " 4096";
    } else {
      std::string libdir = world.dir() + "/lib";
      ::mkdir(libdir.c_str(), 0755);
      ASSERT_EQ(::symlink(NSS32_MODULE, (libdir + "/libnss_pelquin.so.2").c_str()), 0);
      cmd = env + "LD_LIBRARY_PATH=" + libdir + " " QEMU_I386_BIN " " + probe +
            (c.uid >= 0 ? " getpwuid " + std::to_string(c.uid) : " getpwnam " + quoted(c.user));
    }
    got = vorn_test::commandOutput(cmd + " 2>&1");
#endif
  }
  if (mode == Mode::Glibc32) {
    EXPECT_EQ(got, std::string(c.glibcLine) + "\n");
  } else {
    std::ostringstream want;
    want << "status=" << c.status << " errno=" << c.err << "\n" << c.line << "\n";
    EXPECT_EQ(got, want.str());
    if (c.record != nullptr) {
      EXPECT_EQ(world.requests(), c.record);
    }
  }
  if (c.collector == Collector::Up && c.kelvard && c.programName == nullptr) {
    EXPECT_NE(world.records().find("107 1 -> _nss_pelquin_core_r\n"), std::string::npos) << world.records();
  }
  if (c.collector == Collector::Silent) {
    EXPECT_NE(world.records().find("107 1 pq nss: timeout getting user profile from vesk, will try local\n"),
              std::string::npos)
        << world.records();
    if (c.record != nullptr && c.record[0] != '\0') {
      EXPECT_NE(world.records().find("107 1 pq nss: Query "), std::string::npos) << world.records();
    }
  }
}

// A set-uid program started by an ordinary user ignores the environment that
// would redirect its lookups or its debug log.
TEST(NssSetuid, IgnoresOverrideAndDebugEnvironment) {
  REQUIRE_PRIVATE_MOUNTS();
  NssWorld world;
  ASSERT_EQ(world.build(kCases[0], false), "");
  const std::string probe = "/var/pelquin/probe";
  writeFile(probe, readFile(NSS64_PROBE_BIN), 0755);
  ASSERT_EQ(::chown(probe.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(probe.c_str(), 04755), 0);
  ::chmod("/var/pelquin", 0777);
  std::string out = vorn_test::commandOutput(
      "setpriv --reuid=65534 --regid=65534 --clear-groups env ZAV_OVERRIDE_MODE=1 ZFW_PROPERTIES2_DEBUG=9 "
      "ASAN_OPTIONS=detect_leaks=0 " + probe + " self alice 4096 2>&1");
  EXPECT_EQ(out, std::string("status=1 errno=0\n") + kAliceAudited + "\n");
  EXPECT_EQ(world.requests(), "1500 String alice Bool 0\n");
  EXPECT_EQ(vorn_test::commandOutput("ls /var/pelquin | grep -c zproperties.log"), "0\n");
  // The same program without set-uid follows the environment.
  ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
  out = vorn_test::commandOutput("env ZAV_OVERRIDE_MODE=1 ZFW_PROPERTIES2_DEBUG=9 " + probe + " self alice 4096 2>&1");
  EXPECT_EQ(out, "status=0 errno=2\nnone\n");
  EXPECT_EQ(world.requests(), "1500 String alice Bool 0\n1500 String alice@localhost Bool 0\n");
  EXPECT_NE(vorn_test::commandOutput("ls /var/pelquin | grep -c zproperties.log"), "0\n");
}

// getpwnam_r through the 32-bit glibc: a short buffer is ERANGE, which glibc
// hands back to its caller; a large one gets the audited entry.
TEST(NssGlibc32, GetpwnamRBufferSizes) {
  REQUIRE_PRIVATE_MOUNTS();
#if defined(NSS32_PROBE_BIN) && defined(QEMU_I386_BIN)
  NssWorld world;
  ASSERT_EQ(world.build(kCases[0], true), "");
  std::string libdir = world.dir() + "/lib";
  ::mkdir(libdir.c_str(), 0755);
  ASSERT_EQ(::symlink(NSS32_MODULE, (libdir + "/libnss_pelquin.so.2").c_str()), 0);
  std::string cmd = "LD_LIBRARY_PATH=" + libdir + " " QEMU_I386_BIN " " NSS32_PROBE_BIN " getpwnam_r alice ";
  // The five texts with their zero bytes: 5 + 1 + 0 + 11 + 15 + 5 = 37 bytes.
  EXPECT_EQ(vorn_test::commandOutput(cmd + "36 2>&1"), "rc=34\nnone\n");
  EXPECT_EQ(vorn_test::commandOutput(cmd + "37 2>&1"), std::string("rc=0\n") + kAliceAudited + "\n");
#else
  GTEST_SKIP() << "no i386 build of the module or no qemu-i386-static";
#endif
}

// The shipped object as the ELF says: a 32-bit i386 shared object named
// "libnss_pelquin32.so.0" that defines no dynamic symbol but the two passwd
// entry points, and needs nothing but the C library.
TEST(NssModuleElf, ShippedObjectIsI386WithItsSonameAndTwoSymbols) {
#if defined(NSS32_MODULE)
  const std::string header = vorn_test::commandOutput("readelf -h " NSS32_MODULE " 2>&1");
  EXPECT_NE(header.find("ELF32"), std::string::npos) << header;
  EXPECT_NE(header.find("Intel 80386"), std::string::npos) << header;
  EXPECT_NE(header.find("DYN (Shared object file)"), std::string::npos) << header;
  std::vector<std::string> soname, needed;
  std::istringstream dynamic(vorn_test::commandOutput("readelf -d " NSS32_MODULE " 2>&1"));
  for (std::string line; std::getline(dynamic, line);) {
    size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string value = line.substr(open + 1, close - open - 1);
    if (line.find("(SONAME)") != std::string::npos) soname.push_back(value);
    if (line.find("(NEEDED)") != std::string::npos) needed.push_back(value);
  }
  EXPECT_EQ(soname, std::vector<std::string>{"libnss_pelquin32.so.0"});
  for (const std::string& n : needed)
    EXPECT_TRUE(n == "libc.so.6" || n.rfind("libcrypto.so", 0) == 0) << n;
  // Defined dynamic symbols (not undefined, not the version node), by name.
  EXPECT_EQ(vorn_test::commandOutput("nm -D --defined-only " NSS32_MODULE
                                     " | awk '$2 != \"A\" {print $3}' | sort"),
            "_nss_pelquin_getpwnam_r\n_nss_pelquin_getpwuid_r\n");
#else
  GTEST_SKIP() << "no i386 build of the module";
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, NssModuleTest, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(i.param.c->name) + "_" + modeName(i.param.mode);
                         });

}  // namespace
