// Operating-system and distribution detection: the os-release detector, the
// release-file detector and the dispatch over the OS families, each run
// against a fixture tree bound over /etc in the test's private mount
// namespace, with an injected uname for the non-Linux systems.
#include "juvo/util/include/osversion.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_testing.h"
#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

// Ends with a slash, so a tree name from the tables is appended as it stands. It is defined above
// the tables and tests of this file that build paths from it.
const std::string FIXTURES = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/osversion/";
const char* const UNKNOWN_VERSION = "/etc/os-release exists but OS version is unknown";

// ---- The injected uname ----------------------------------------------------

struct FakeSystem {
  // The three strings are what the system call would report. They are ignored when fail is true.
  const char* sysname;
  const char* release;
  const char* version;
  // When true, fakeUname returns -1 with errno set to EFAULT and leaves the caller's buffer
  // untouched.
  bool fail;
};
// Shared by every test that uses the fake. fakeUname reads it on each call, so a test may change
// it after SetUp and the next detection sees the new system. SetUp puts the Linux values back,
// which keeps one test's system out of the next.
FakeSystem g_system = {"Linux", "6.1.0-test", "#1 SMP", false};

// Has the signature of uname, so that SetOSVersionUname can take its address. The answer comes
// from g_system, except for machine, which is fixed.
int fakeUname(struct utsname* info) {
  if (g_system.fail) {
    errno = EFAULT;
    return -1;
  }
  // Zeroing first is what terminates the strings: strncpy writes at most size - 1 bytes and adds
  // no terminator when the source is longer, so the last byte has to be zero already. Fields not
  // set below, such as nodename, stay empty.
  std::memset(info, 0, sizeof *info);
  std::strncpy(info->sysname, g_system.sysname, sizeof info->sysname - 1);
  std::strncpy(info->release, g_system.release, sizeof info->release - 1);
  std::strncpy(info->version, g_system.version, sizeof info->version - 1);
  std::strncpy(info->machine, "x86_64", sizeof info->machine - 1);
  return 0;
}

// lstat does not follow a symbolic link, so a dangling link counts as existing. Any error, not
// just a missing path, gives false.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The members stand in the order of the detectors' output arguments, which is also the order the
// tables use in their braces.
struct Identity {
  std::string name, major, minor, edition;
  // Needed by EXPECT_EQ. All four fields count, so a wrong edition alone fails a case.
  bool operator==(const Identity& o) const {
    return name == o.name && major == o.major && minor == o.minor && edition == o.edition;
  }
};

// Lets GoogleTest print both identities when a comparison fails. It must stay in the namespace of
// Identity, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Identity& id) {
  return out << "{" << id.name << ", " << id.major << ", " << id.minor << ", " << id.edition << "}";
}

// The expected result when nothing was recognised: the word "unknown" in each field, not empty
// strings. The tables copy it during static initialisation, so it has to be defined above them.
const Identity UNKNOWN_ID = {"unknown", "unknown", "unknown", "unknown"};

// Every test gets a private /etc/morvex with a configuration that sends all
// DEBUG lines to the test log file, a private /var/log, and the Linux uname.
class OsVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    mount("/etc/morvex");
    mount("/var/log");
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
    // The log file is opened now, while the whole file system is visible.
    VORN_LOG(vorn::GetLogger("osversion.test"), vorn::Logger::INFO, "start");
    // Undoes whatever an earlier test wrote to g_system; the tests that set another system or the
    // fail flag do not restore it themselves.
    g_system = FakeSystem{"Linux", "6.1.0-test", "#1 SMP", false};
    SetOSVersionUname(&fakeUname);
    // Set only after the fake is installed, so TearDown knows whether there is something to take
    // out again.
    m_unameSet = true;
  }

  // GoogleTest calls this even when SetUp failed or skipped the test, hence the check of
  // m_unameSet. Taking the fake out matters to OsVersionRealSystem, which expects the real
  // system's answer.
  void TearDown() override {
    if (m_unameSet) SetOSVersionUname(nullptr);
    m_mounts.undo();
  }

  // Puts an empty tmpfs over dir and records it in m_mounts for TearDown. It returns void because
  // the ASSERT macros need that.
  void mount(const std::string& dir) {
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
  }

  // Static, with the mount list passed in, so that a test can use a list that lives shorter than
  // the fixture's own, as the loop over version texts does.
  static void bind(vorn_test::Mounts& mounts, const std::string& src, const std::string& dst) {
    std::string err;
    ASSERT_TRUE(mounts.bind(src, dst, &err)) << err;
  }

  // Puts the fixture tree's etc over /etc; its usr/lib/os-release, when it
  // has one, goes over the real /usr/lib/os-release (the target of a
  // symbolic link /etc/os-release), never written through. The mounts are
  // kept in mounts (by default the test's own, undone at its end).
  void useTree(const std::string& tree) { useTree(tree, m_mounts); }
  static void useTree(const std::string& tree, vorn_test::Mounts& mounts) {
    // Checked first, so that a misspelt tree name fails with that name in the message.
    ASSERT_TRUE(exists(FIXTURES + tree + "/etc")) << tree;
    // From here on the fixture hides the whole of /etc, including the /etc/morvex mounted in
    // SetUp. The logging configuration must therefore be loaded before a tree is put in place.
    bind(mounts, FIXTURES + tree + "/etc", "/etc");
    if (exists(FIXTURES + tree + "/usr/lib/os-release")) {
      // A bind mount needs an existing target, so a tree with its own usr/lib/os-release can only
      // be used where the machine has that file too.
      ASSERT_TRUE(exists("/usr/lib/os-release"));
      bind(mounts, FIXTURES + tree + "/usr/lib/os-release", "/usr/lib/os-release");
    }
  }

  // The DEBUG lines of "util.osversion", without their level.
  static std::vector<std::string> debugLines() {
    // The trailing space belongs to the prefix, so it is cut off together with the level. Lines
    // add up over a test and nothing here clears them: a second detection in the same test appends
    // to those of the first.
    const std::string debug = "DEBUG ";
    std::vector<std::string> lines;
    for (const std::string& line : log_testing::loggerLines("util.osversion"))
      if (line.compare(0, debug.size(), debug) == 0) lines.push_back(line.substr(debug.size()));
    return lines;
  }

  // Runs the whole dispatch, from the OS family down to the detector for it, whereas the table
  // tests for Linux also call the single detectors directly.
  static Identity detect() {
    Identity id;
    DetectOSRev(id.name, id.major, id.minor, id.edition);
    return id;
  }

  // Holds the mounts made by SetUp and by the one-argument useTree until TearDown undoes them.
  vorn_test::Mounts m_mounts;
  bool m_unameSet = false;
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so
// "coreos-1235.6.0" becomes "coreos_1235_6_0". Two trees that differ only in punctuation would get
// the same name, which GoogleTest rejects.
std::string testName(const std::string& tree) {
  std::string name;
  for (char c : tree) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---- MatchRegex ----------------------------------------------------------------

TEST_F(OsVersionTest, MatchRegexSkipsGroupsThatTookNoPart) {
  // The old entry shows that the output is replaced, not appended to.
  std::vector<std::string> groups{"stale"};
  // The result counts the whole match plus the groups that took part. In "abc" the optional (x)
  // matches nothing, so only "b" is stored and the count is 1. A skipped group leaves no empty
  // slot, so later groups move down by one index.
  EXPECT_EQ(1, MatchRegex("abc", "(x)?b", groups));
  EXPECT_EQ(std::vector<std::string>{"b"}, groups);
  // The whole match "5.5" comes first, then its two groups, which makes 3.
  EXPECT_EQ(3, MatchRegex("release 5.5 x", "([0-9]+)\\.([0-9]+)", groups));
  EXPECT_EQ((std::vector<std::string>{"5.5", "5", "5"}), groups);
  EXPECT_TRUE(debugLines().empty());
}

// Keeps the two kinds of failure apart: 0 means a valid pattern that did not match and logs
// nothing, -1 means a pattern that does not compile and logs one line. Both leave groups empty.
TEST_F(OsVersionTest, MatchRegexNoMatchAndBadPattern) {
  std::vector<std::string> groups{"stale"};
  EXPECT_EQ(0, MatchRegex("abc", "x+", groups));
  EXPECT_TRUE(groups.empty());
  groups.push_back("stale");
  EXPECT_EQ(-1, MatchRegex("abc", "(", groups));
  EXPECT_TRUE(groups.empty());
  std::vector<std::string> lines = debugLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].find("MatchRegex: Error compiling pattern: ")) << lines[0];
  // Some reason must follow the prefix. Its wording is left open.
  EXPECT_GT(lines[0].size(), std::strlen("MatchRegex: Error compiling pattern: "));
}

TEST_F(OsVersionTest, MatchRegexIsCaseSensitiveAndSpansLines) {
  std::vector<std::string> groups;
  EXPECT_EQ(0, MatchRegex("RELEASE 5", "release", groups));
  // The dot has to match the newline after "a", so a pattern can reach across lines of a file read
  // as one string. The count is 2: the whole match and "11".
  EXPECT_EQ(2, MatchRegex("a\nVERSION = 11\n", "a.VERSION = ([0-9]+)", groups));
  EXPECT_EQ("11", groups[1]);
}

// ---- The os-release detector ---------------------------------------------------

struct OsReleaseCase {
  // Directory name below FIXTURES; it also becomes the test name through testName.
  const char* tree;
  // The expected return value of DetectOSRevLinux2. True means the answer stands; false sends the
  // dispatch on to the release files. It is independent of id: fedora20-quoted is false with a
  // filled identity, and ubuntu-lsb-no-release is true with an unknown one.
  bool final;
  Identity id;
  // The exact DEBUG lines in order. An empty list demands silence.
  std::vector<std::string> lines;
};

// These texts are compared in full, so the difference between "Fail" and "Failed" in the three
// constants matters: they stand for different messages and cannot be merged.
const std::string CENTOS_FAIL = "Fail to detect CentOS version from /etc/os-release";
const std::string FAIL_OSR = "Fail to detect OS version from /etc/os-release";
const std::string FAILED_OSR = "Failed to detect OS version from /etc/os-release";

// The version is split at the first dot and kept as text: 1235.6.0 gives major "1235" and minor
// "6.0", 14.04 keeps the zero in "04", and a version without a minor part gives "0". A "does not
// support" line does not settle the return value: amazon-ami-2016.09 logs one and is still true,
// while fedora20-quoted logs one and is false.
const OsReleaseCase OS_RELEASE_CASES[] = {
    {"centos7", true, {"CentOS", "7", "0", "standard"}, {}},
    {"centos-version-on-first-line", false, UNKNOWN_ID, {CENTOS_FAIL, UNKNOWN_VERSION}},
    {"centos-and-debian", true, {"CentOS", "7", "2", "standard"}, {}},
    {"debian12", true, {"Debian", "12", "0", "standard"}, {}},
    {"debian-no-version", false, UNKNOWN_ID, {FAILED_OSR, UNKNOWN_VERSION}},
    {"fedora20-unquoted", false, UNKNOWN_ID, {FAIL_OSR, UNKNOWN_VERSION}},
    {"fedora20-quoted",
     false,
     {"Fedora", "20", "0", "standard"},
     {"Fedora version 20 detected, does not support", UNKNOWN_VERSION}},
    {"fedora21", true, {"Fedora", "21", "0", "standard"}, {}},
    // Outside a super-privileged container the release files decide.
    {"rhel79", false, {"Red Hat Enterprise Linux", "7", "9", "standard"}, {}},
    {"rhel-no-version", false, UNKNOWN_ID, {FAILED_OSR}},
    {"sles125", true, {"SUSE Linux", "12", "5", "standard"}, {}},
    {"sled12", true, {"SUSE Linux", "12", "0", "standard"}, {}},
    {"coreos-1235.6.0", true, {"Container Linux by CoreOS", "1235", "6.0", "standard"}, {}},
    {"coreos-1235", true, {"Container Linux by CoreOS", "1235", "0", "standard"}, {}},
    {"coreos-no-version", false, UNKNOWN_ID, {FAILED_OSR}},
    {"opensuse-20201010", true, {"openSUSE", "20201010", "0", "standard"}, {}},
    {"opensuse-15.2", true, {"openSUSE", "15", "2", "standard"}, {}},
    {"opensuse-no-version", false, UNKNOWN_ID, {FAILED_OSR}},
    {"amazon-ami-2016.09",
     true,
     {"Amazon Linux AMI", "2016", "09", "standard"},
     {"Amazon Linux AMI earlier version detected, does not support"}},
    {"amazon-ami-2017.03", true, {"Amazon Linux AMI", "2017", "03", "standard"}, {}},
    {"amazon-linux-2", true, {"Amazon Linux", "2", "0", "standard"}, {}},
    {"amazon-no-version", false, UNKNOWN_ID, {UNKNOWN_VERSION}},
    {"oracle86", true, {"Oracle Linux", "8", "6", "standard"}, {}},
    {"scientific72", true, {"Scientific Linux", "7", "2", "standard"}, {}},
    {"lmde2", true, {"Linux Mint LMDE", "2", "0", "standard"}, {}},
    {"linuxmint-not-lmde", false, UNKNOWN_ID, {FAIL_OSR}},
    {"ubuntu1404", true, {"Ubuntu", "14", "04", "standard"}, {}},
    {"ubuntu1410", true, {"Ubuntu", "14", "10", "standard"}, {"ubuntu version 14.10 detected, does not support"}},
    {"ubuntu-no-lsb", false, UNKNOWN_ID, {"Failed to detect OS version from /etc/lsb-release"}},
    {"ubuntu-lsb-no-release", true, UNKNOWN_ID, {}},
    {"ubuntu-lsb-major-only", true, {"Ubuntu", "22", "0", "standard"}, {}},
    {"mint12",
     true,
     {"Linux Mint", "12", "0", "standard"},
     {"Linux Mint version 12 or 14detected, does not support"}},
    {"mint16",
     true,
     {"Linux Mint", "16", "1", "standard"},
     {"Linux Mint version 15 or 16 detected, does not support"}},
    {"mint173", true, {"Linux Mint", "17", "3", "standard"}, {}},
    {"mint-no-release", false, UNKNOWN_ID, {UNKNOWN_VERSION}},
    {"os-release-empty", false, UNKNOWN_ID, {"Failed to read file /etc/os-release"}},
    {"os-release-unknown-distribution", false, UNKNOWN_ID, {FAIL_OSR}},
    {"os-release-dangling-link", false, UNKNOWN_ID, {"Failed to open file /etc/os-release"}},
    // No /etc/os-release at all: false without a word.
    {"no-release-files", false, UNKNOWN_ID, {}},
};

class OsReleaseTest : public OsVersionTest, public ::testing::WithParamInterface<OsReleaseCase> {};

TEST_P(OsReleaseTest, Detects) {
  const OsReleaseCase& c = GetParam();
  useTree(c.tree);
  // Starts from values no detector produces, so a field the detector failed to write would show up
  // as "x" even in the rows that expect "unknown".
  Identity id{"x", "x", "x", "x"};
  EXPECT_EQ(c.final, DetectOSRevLinux2(id.name, id.major, id.minor, id.edition));
  EXPECT_EQ(c.id, id);
  EXPECT_EQ(c.lines, debugLines());
}

INSTANTIATE_TEST_SUITE_P(Distributions, OsReleaseTest, ::testing::ValuesIn(OS_RELEASE_CASES),
                         [](const ::testing::TestParamInfo<OsReleaseCase>& info) { return testName(info.param.tree); });

// ---- The release-file detector -------------------------------------------------

struct ReleaseFileCase {
  const char* tree;
  Identity id;
  std::vector<std::string> lines;
};

const ReleaseFileCase RELEASE_FILE_CASES[] = {
    {"rhel55-server", {"Red Hat Enterprise Linux", "5", "5", "server"}, {}},
    {"rhel55-client", {"Red Hat Enterprise Linux", "5", "5", "desktop"}, {}},
    {"rhel60-workstation", {"Red Hat Enterprise Linux", "6", "0", "unknown"}, {}},
    {"rhel4-as-update8", {"Red Hat Enterprise Linux", "4", "8", "server"}, {}},
    {"rhel6-no-update", {"Red Hat Enterprise Linux", "6", "0", "server"}, {}},
    {"rhel-release-unversioned", UNKNOWN_ID, {"Fail to detect OS version from /etc/redhat-release"}},
    {"redhat-release-empty", UNKNOWN_ID, {}},
    {"oracle-redhat-and-oracle-release", {"Oracle Linux", "5", "8", "server"}, {}},
    {"oracle-enterprise-release", {"Oracle Linux", "4", "7", "server"}, {}},
    // The Oracle group decides even when it finds nothing: no later case.
    {"oracle-without-enterprise-linux", UNKNOWN_ID, {}},
    {"fedora13", {"Fedora", "13", "0", "standard"}, {"Fedora 13 or earlier version detected, does not support"}},
    {"fedora20", {"Fedora", "20", "0", "standard"}, {}},
    {"centos65", {"CentOS", "6", "5", "standard"}, {}},
    {"centos7-release", {"CentOS", "7", "9", "standard"}, {}},
    {"centos-release-unversioned", UNKNOWN_ID, {"Fail to detect CentOS version from /etc/redhat-release"}},
    {"scientific61", {"Scientific Linux", "6", "1", "standard"}, {}},
    {"scientific-unversioned", UNKNOWN_ID, {"Fail to detect Scientific Linux version from /etc/redhat-release"}},
    {"mandriva-enterprise-server", {"Mandriva Linux", "5", "2", "server"}, {}},
    {"mandriva-2010", {"Mandriva Linux", "2010", "0", "desktop"}, {}},
    {"mandriva-powerpack", {"Mandriva Linux", "2009", "1", "unknown"}, {}},
    {"mandriva-unversioned", UNKNOWN_ID, {"Fail to detect Mandriva Linux version from /etc/redhat-release"}},
    {"xenserver62", {"XenServer", "6", "2", "standard"}, {}},
    {"xenserver-unversioned", UNKNOWN_ID, {"Fail to detect XenServer version from /etc/redhat-release"}},
    {"redhat-release-other", UNKNOWN_ID, {"Fail to detect OS version from /etc/system-release"}},
    {"redhat-release-other-amazon",
     {"Amazon Linux AMI", "unknown", "unknown", "unknown"},
     {"Amazon Linux AMI earlier version detected, does not support"}},
    {"sles11", {"SUSE Linux", "11", "0", "server"}, {}},
    {"sles10-sp", {"SUSE Linux", "10", "4", "server"}, {}},
    {"sled11", {"SUSE Linux", "11", "0", "desktop"}, {}},
    {"suse-no-edition", {"SUSE Linux", "9", "1", "unknown"}, {}},
    {"suse-unversioned", UNKNOWN_ID, {"Failed to detect OS version from /etc/SuSE-release"}},
    {"suse-release-other", UNKNOWN_ID, {"Failed to detect OS version from /etc/SuSE-release"}},
    {"opensuse114", {"openSUSE", "11", "4", "standard"}, {}},
    {"opensuse-unversioned", UNKNOWN_ID, {"Failed to detect OS version from /etc/SuSE-release"}},
    {"unitedlinux10", {"SUSE Linux", "8", "0", "standard"}, {}},
    {"unitedlinux-other", UNKNOWN_ID, {"Failed to detect OS version from /etc/UnitedLinux-release"}},
    {"lsb-ubuntu-13.04", {"Ubuntu", "13", "04", "standard"}, {}},
    {"lsb-ubuntu-6.06", {"Ubuntu", "6", "06", "standard"}, {}},
    {"lsb-ubuntu-6.10", {"Ubuntu", "7", "04", "standard"}, {}},
    {"lsb-ubuntu-12.10", {"Ubuntu", "12", "10", "standard"}, {}},
    {"lsb-ubuntu-11.11", {"Ubuntu", "12", "04", "standard"}, {}},
    {"lsb-ubuntu-no-minor", UNKNOWN_ID, {}},
    {"lsb-linuxmint", UNKNOWN_ID, {"Failed to detect OS version from /etc/lsb-release"}},
    {"lsb-coreos-1235.6.0", {"Container Linux by CoreOS", "1235", "6.0", "standard"}, {}},
    {"lsb-coreos-835.12", {"Container Linux by CoreOS", "835", "12", "standard"}, {}},
    {"lsb-coreos-835", {"Container Linux by CoreOS", "835", "0", "standard"}, {}},
    {"lsb-coreos-unversioned", UNKNOWN_ID, {"Failed to detect OS version from /etc/lsb-release"}},
    {"debian-7.8", {"Debian", "7", "8", "standard"}, {}},
    {"debian-4.0",
     {"Debian", "unknown", "unknown", "standard"},
     {"Debian 4 or earlier version detected, does not support"}},
    {"debian-sid", UNKNOWN_ID, {"Failed to detect OS version from /etc/debian_version"}},
    {"system-release-amazon",
     {"Amazon Linux AMI", "unknown", "unknown", "unknown"},
     {"Amazon Linux AMI earlier version detected, does not support"}},
    {"system-release-other", UNKNOWN_ID, {}},
    {"no-release-files", UNKNOWN_ID, {"Failed to detect this Linux distribution"}},
};

class ReleaseFileTest : public OsVersionTest, public ::testing::WithParamInterface<ReleaseFileCase> {};

// The log is compared before detect() runs, since that second detection may write the same lines
// again. A tree added to this table must have no etc/os-release, or the last check could get its
// answer from the other detector.
TEST_P(ReleaseFileTest, Detects) {
  const ReleaseFileCase& c = GetParam();
  useTree(c.tree);
  Identity id{"x", "x", "x", "x"};
  DetectOSRevLinux(id.name, id.major, id.minor, id.edition);
  EXPECT_EQ(c.id, id);
  EXPECT_EQ(c.lines, debugLines());
  // With no /etc/os-release the whole detection gives the same answer.
  EXPECT_EQ(c.id, detect());
}

INSTANTIATE_TEST_SUITE_P(Distributions, ReleaseFileTest, ::testing::ValuesIn(RELEASE_FILE_CASES),
                         [](const ::testing::TestParamInfo<ReleaseFileCase>& info) {
                           return testName(info.param.tree);
                         });

// ---- Linux dispatch --------------------------------------------------------------

TEST_F(OsVersionTest, ReleaseFilesDecideWhenOsReleaseIsNotFinal) {
  useTree("fedora20-unquoted");
  EXPECT_EQ((Identity{"Fedora", "20", "0", "standard"}), detect());
  EXPECT_EQ((std::vector<std::string>{FAIL_OSR, UNKNOWN_VERSION}), debugLines());
}

TEST_F(OsVersionTest, RedHatHostTakesTheEditionFromTheReleaseFile) {
  useTree("rhel79");
  // For the same tree DetectOSRevLinux2 alone gives the edition "standard". Getting "server" here
  // proves that the release-file result replaced it.
  EXPECT_EQ((Identity{"Red Hat Enterprise Linux", "7", "9", "server"}), detect());
  std::string name, version;
  GetOSRevString(name, version);
  EXPECT_EQ("Red Hat Enterprise Linux", name);
  EXPECT_EQ("7.9", version);
}

// Compares the two public forms of a version. The text joins major and minor with a dot and keeps
// them as detected, so Ubuntu stays "14.04"; the numbers are converted, so the same minor becomes
// 4, and CoreOS "6.0" becomes 6. The word "unknown" converts to 0. With a known name the text is
// "unknown.unknown", with an unknown name just "unknown".
TEST_F(OsVersionTest, VersionTextsAsTheSourceWritesThem) {
  struct Case {
    const char* tree;
    const char* name;
    const char* version;
    int major;
    int minor;
  };
  const Case cases[] = {
      {"ubuntu1404", "Ubuntu", "14.04", 14, 4},
      {"coreos-1235.6.0", "Container Linux by CoreOS", "1235.6.0", 1235, 6},
      {"debian12", "Debian", "12.0", 12, 0},
      // A name without a version.
      {"debian-4.0", "Debian", "unknown.unknown", 0, 0},
      {"no-release-files", "unknown", "unknown", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    vorn_test::Mounts tree;  // undone before the next case
    useTree(c.tree, tree);
    std::string name, version;
    GetOSRevString(name, version);
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.version, version);
    // Starting at -1 tells a written 0 from an output that was never set.
    int major = -1, minor = -1;
    GetOSRevNumbers(name, major, minor);
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.major, major);
    EXPECT_EQ(c.minor, minor);
  }
}

// Inside a super-privileged container (/.dockerinit present) the os-release
// answer for Red Hat counts. The container root is a chroot in a child.
TEST_F(OsVersionTest, RedHatInsideSuperPrivilegedContainer) {
  vorn_test::TempDir root;
  // The fixture is read here, outside the chroot, because its path cannot be reached from inside.
  // The copy and the empty .dockerinit are the files this test puts into the new root.
  vorn_test::writeFile(root.file("etc/os-release"), vorn_test::readFile(FIXTURES + "rhel79/etc/os-release"));
  vorn_test::writeFile(root.file(".dockerinit"), "");
  // The function runs in a child process, so its variables and any failed expectation there would
  // not reach this test. All results are therefore packed into one string and compared in the
  // parent.
  std::string got = file_testing::inChroot(root.path(), [] {
    Identity id;
    bool final = DetectOSRevLinux2(id.name, id.major, id.minor, id.edition);
    return std::string(final ? "true" : "false") + "|" + id.name + "|" + id.major + "|" + id.minor + "|" +
           id.edition + "|" + (DetectAtomic() ? "atomic" : "plain");
  });
  EXPECT_EQ("true|Red Hat Enterprise Linux|7|9|standard|atomic", got);
  // The line appears twice because DetectOSRevLinux2 and DetectAtomic each look for the file and
  // log it. Without .dockerinit the same os-release gives false, as the rhel79 row shows.
  EXPECT_EQ((std::vector<std::string>{"Found /.dockerinit file so this is a Super Privileged container.",
                                      "Found /.dockerinit file so this is a Super Privileged container."}),
            debugLines());
}

TEST_F(OsVersionTest, NoContainerWithoutDockerInit) {
  // Looks at the real root directory, since no chroot is made here, so the test needs a machine
  // without /.dockerinit.
  EXPECT_FALSE(DetectAtomic());
  EXPECT_TRUE(debugLines().empty());
}

// ---- Other operating systems -----------------------------------------------------

struct SystemCase {
  // Used directly as the test name without going through testName, so it may hold only letters,
  // digits and underscores, and must be unique.
  const char* label;
  FakeSystem system;
  const char* tree;  // what /etc holds
  Identity id;
  std::vector<std::string> lines;
};

// Each family keeps its version in different uname fields. Solaris takes the major from release
// (5.10 gives 10) and, for 5.11, the minor from version (11.4.0.15.0 gives 4). AIX has the major
// in version and the minor in release, so "2" and "7" give 7.2. HP-UX splits B.11.31 into 11 and
// 31. The Darwin, FreeBSD and failing rows have the debian12 tree in /etc yet expect unknown,
// which proves that the Linux files are not consulted for them.
const SystemCase SYSTEM_CASES[] = {
    {"Solaris10", {"SunOS", "5.10", "Generic_147148-26", false}, "no-release-files",
     {"Solaris", "10", "0", "standard"}, {}},
    {"Solaris11_4", {"SunOS", "5.11", "11.4.0.15.0", false}, "no-release-files",
     {"Solaris", "11", "4", "standard"}, {}},
    {"Solaris11Express", {"SunOS", "5.11", "snv_151a", false}, "solaris-express",
     {"Solaris", "11", "0", "standard"},
     {"OpenSolaris or Solaris Express detected", "Solaris 11 Express release detected."}},
    {"Solaris11NoVersion", {"SunOS", "5.11", "snv_151a", false}, "no-release-files", UNKNOWN_ID,
     {"OpenSolaris or Solaris Express detected"}},
    {"OpenSolaris", {"SunOS", "5.11", "11.1", false}, "opensolaris", UNKNOWN_ID,
     {"OpenSolaris detected, we do not support it"}},
    {"SolarisReleaseWithoutDot", {"SunOS", "5", "x", false}, "solaris-express",
     {"Solaris", "0", "0", "standard"}, {"Solaris 0 Express release detected."}},
    {"Aix72", {"AIX", "2", "7", false}, "no-release-files", {"AIX", "7", "2", "standard"}, {}},
    {"AixVersion0", {"AIX", "2", "0", false}, "no-release-files", UNKNOWN_ID, {"Failed to detect AIX version."}},
    {"Hpux1131", {"HP-UX", "B.11.31", "U", false}, "no-release-files", {"HP-UX", "11", "31", "standard"}, {}},
    {"HpuxShortRelease", {"HP-UX", "B.11", "U", false}, "no-release-files", UNKNOWN_ID,
     {"Failed to detect HPUX version"}},
    {"Darwin", {"Darwin", "22.1.0", "Darwin Kernel Version 22.1.0", false}, "debian12", UNKNOWN_ID, {}},
    {"OtherFamily", {"FreeBSD", "13.1-RELEASE", "FreeBSD 13.1", false}, "debian12", UNKNOWN_ID, {}},
    {"UnameFails", {"Linux", "", "", true}, "debian12", UNKNOWN_ID, {"Failed to detect OS family"}},
    // The family test is a case-sensitive substring test.
    {"LinuxInName", {"GNU/Linux", "6.1", "#1", false}, "debian12", {"Debian", "12", "0", "standard"}, {}},
    {"LowerCaseLinux", {"linux", "6.1", "#1", false}, "debian12", UNKNOWN_ID, {}},
};

class SystemTest : public OsVersionTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemTest, Detects) {
  const SystemCase& c = GetParam();
  useTree(c.tree);
  // Must come after SetUp, which has just installed the Linux values; fakeUname picks up the
  // change at the next call.
  g_system = c.system;
  EXPECT_EQ(c.id, detect());
  // Compared before GetOSRevString, whose own detection could add further lines.
  EXPECT_EQ(c.lines, debugLines());
  std::string name, version;
  GetOSRevString(name, version);
  EXPECT_EQ(c.id.name, name);
  // An unknown name gives the single word "unknown"; otherwise the parts are joined, so HP-UX with
  // 11 and 31 expects "11.31".
  EXPECT_EQ(c.id.name == "unknown" ? std::string("unknown") : c.id.major + "." + c.id.minor, version);
}

INSTANTIATE_TEST_SUITE_P(Families, SystemTest, ::testing::ValuesIn(SYSTEM_CASES),
                         [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.label); });

TEST_F(OsVersionTest, FamilyFromUname) {
  g_system = FakeSystem{"HP-UX", "B.11.31", "U", false};
  // The family is the sysname exactly as reported. Only a failing call turns it into "unknown" and
  // logs a line.
  EXPECT_EQ("HP-UX", DetectOSFamily());
  g_system.fail = true;
  EXPECT_EQ("unknown", DetectOSFamily());
  EXPECT_EQ(std::vector<std::string>{"Failed to detect OS family"}, debugLines());
}

TEST_F(OsVersionTest, UnknownSystemGivesZeroNumbers) {
  g_system = FakeSystem{"Darwin", "22.1.0", "x", false};
  std::string name;
  int major = -1, minor = -1;
  // Both numbers start at -1, so the zeros below must have been written by the call.
  GetOSRevNumbers(name, major, minor);
  EXPECT_EQ("unknown", name);
  EXPECT_EQ(0, major);
  EXPECT_EQ(0, minor);
}

// Calls the detectors directly, because with a failing uname the dispatch would stop at the family
// and not reach them. The identity starts empty, so the Solaris call has to write "unknown"
// itself; the two later calls must leave it at that. Solaris logs nothing here, so just the AIX
// and HP-UX lines are expected.
TEST_F(OsVersionTest, UnameFailureInTheFamilyDetectors) {
  g_system.fail = true;
  Identity id;
  DetectOSRevSolaris(id.name, id.major, id.minor, id.edition);
  EXPECT_EQ(UNKNOWN_ID, id);
  DetectOSRevAix(id.name, id.major, id.minor, id.edition);
  EXPECT_EQ(UNKNOWN_ID, id);
  DetectOSRevHpux(id.name, id.major, id.minor, id.edition);
  EXPECT_EQ(UNKNOWN_ID, id);
  EXPECT_EQ((std::vector<std::string>{"Failed to detect AIX version.", "Failed to detect HPUX version"}),
            debugLines());
}

// ---- This machine ----------------------------------------------------------------

// The real uname and the real /etc/os-release, no mounts.
TEST(OsVersionRealSystem, ThisMachineIsDebian12) {
  EXPECT_EQ("Linux", DetectOSFamily());
  std::string name, major, minor, edition;
  DetectOSRev(name, major, minor, edition);
  EXPECT_EQ("Debian", name);
  EXPECT_EQ("12", major);
  EXPECT_EQ("0", minor);
  EXPECT_EQ("standard", edition);
  std::string version;
  GetOSRevString(name, version);
  EXPECT_EQ("Debian", name);
  EXPECT_EQ("12.0", version);
  // The starting values differ from the expected 12 and 0, so an output left unset would fail.
  int majorNumber = 0, minorNumber = -1;
  GetOSRevNumbers(name, majorNumber, minorNumber);
  EXPECT_EQ(12, majorNumber);
  EXPECT_EQ(0, minorNumber);
}

}  // namespace
