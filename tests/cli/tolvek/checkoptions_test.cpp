// The command line: values read into the option record, and the usage
// errors, help, version and temporary-path refusals of the installed program.
#include "cli/tolvek/include/checkoptions.h"

#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/tolvek/include/runframe.h"
#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

using tolvek_testing::lines;
using tolvek_testing::runTolvek;

// Parses argv in this process with a fresh record. As root the private
// temporary directory lies under /var, so the test mounts a tmpfs there.
int parse(std::vector<std::string> args) {
  gCheckOptions = CheckOptions();
  gTmpBase.clear();
  gCreatedVarDir = false;
  ::optind = 0;
  args.insert(args.begin(), "tolvek");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int rc = parseOptions(static_cast<int>(args.size()), argv.data());
  testing::internal::GetCapturedStdout();
  return rc;
}

class ParseOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) {
      REQUIRE_PRIVATE_MOUNTS();
      ASSERT_TRUE(vorn_test::mountTmpfs("/var"));
    }
  }
};

TEST_F(ParseOptionsTest, ValuesReachTheRecord) {
  ASSERT_EQ(0, parse({"-b", "12abc", "-T", "x", "EXAMPLE.Test"}));
  EXPECT_EQ(12, gCheckOptions.bigDomain);
  EXPECT_EQ(0.0, gCheckOptions.dnsMargin);
  EXPECT_EQ("example.test", gCheckOptions.domain);

  ASSERT_EQ(0, parse({"-t", "AD", "dom.test"}));
  EXPECT_TRUE(gCheckOptions.testNet);
  EXPECT_TRUE(gCheckOptions.testAd);
  EXPECT_FALSE(gCheckOptions.testOs);

  // Permuted: options after the domain, long names and unambiguous prefixes.
  ASSERT_EQ(0, parse({"dom.test", "--verb", "--check-space=1:2:3", "-x", "-", "-T", "0.25", "-rPNXaS",
                      "--servername", "dc1", "--user", "u1"}));
  EXPECT_EQ("dom.test", gCheckOptions.domain);
  EXPECT_TRUE(gCheckOptions.verbose);
  EXPECT_EQ("1:2:3", gCheckOptions.checkSpace);
  EXPECT_EQ("-", gCheckOptions.xmlFile);
  EXPECT_EQ(0.25, gCheckOptions.dnsMargin);
  EXPECT_TRUE(gCheckOptions.recursive && gCheckOptions.performance && gCheckOptions.skipNtp &&
              gCheckOptions.xdomain && gCheckOptions.allDcs && gCheckOptions.siteOnly);
  EXPECT_EQ("dc1", gCheckOptions.server);
  EXPECT_EQ("u1", gCheckOptions.user);
  EXPECT_EQ(::geteuid() == 0 ? "/var/olvanti/tmp" : "/tmp", gTmpBase);
}

TEST_F(ParseOptionsTest, OsFamilyAloneReadsNoDomain) {
  ASSERT_EQ(0, parse({"-t", "os", "ignored.test"}));
  EXPECT_TRUE(gCheckOptions.testOs);
  EXPECT_EQ("", gCheckOptions.domain);
  // Any family besides os needs the domain.
  EXPECT_EQ(1, parse({"-t", "os", "-t", "net"}));
}

TEST_F(ParseOptionsTest, PasswordLeavesTheCommandLine) {
  gCheckOptions = CheckOptions();
  gTmpBase.clear();
  ::optind = 0;
  std::string a0 = "tolvek", a1 = "-p", a2 = "s3cret", a3 = "dom.test";
  char* argv[] = {&a0[0], &a1[0], &a2[0], &a3[0], nullptr};
  ASSERT_EQ(0, parseOptions(4, argv));
  EXPECT_EQ("s3cret", gCheckOptions.password);
  EXPECT_EQ(std::string(6, '\0'), a2);
}

TEST_F(ParseOptionsTest, RootCreatesVarDirOnlyWhenNothingIsThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "the private temporary directory of root only";
  ASSERT_EQ(0, parse({"dom.test"}));
  EXPECT_TRUE(gCreatedVarDir);
  // Now it exists: another run must not remove it.
  ASSERT_EQ(0, parse({"dom.test"}));
  EXPECT_FALSE(gCreatedVarDir);
  // A link planted there is not the run's own: the run refuses it as a system
  // error and leaves the link's target as it was.
  vorn_test::TempDir planted;
  ASSERT_EQ(0, ::chmod(planted.path().c_str(), 01777));
  vorn_test::runCommand("rm -rf /var/olvanti && ln -s " + planted.path() + " /var/olvanti");
  EXPECT_EXIT(parse({"dom.test"}), testing::ExitedWithCode(4), "Error in getting the temporary directory");
  struct stat st;
  ASSERT_EQ(0, ::stat(planted.path().c_str(), &st));
  EXPECT_EQ(01777u, st.st_mode & 07777);
}

TEST(SecurePathTest, RootOwnedChainsOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "owner checks need files owned by root";
  // A root-owned chain from / down: a private /tmp that only root may write.
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(vorn_test::mountTmpfs("/tmp"));
  ASSERT_EQ(0, ::chmod("/tmp", 0755));
  vorn_test::TempDir dir;
  ::chmod(dir.file("").c_str(), 0755);
  const std::string good = dir.file("a/b");
  vorn_test::runCommand("mkdir -p " + good + " && chmod 755 " + dir.file("a") + " " + good);
  EXPECT_TRUE(isSecurePath(good));
  EXPECT_TRUE(isSecurePath(good + "/"));
  vorn_test::runCommand("mkdir -m 1777 " + dir.file("open"));
  EXPECT_FALSE(isSecurePath(dir.file("open")));
  EXPECT_FALSE(isSecurePath(dir.file("missing")));
  vorn_test::runCommand("ln -s " + good + " " + dir.file("link"));
  EXPECT_FALSE(isSecurePath(dir.file("link")));
  vorn_test::runCommand("chown 65534 " + good);
  EXPECT_FALSE(isSecurePath(good));
}

// The 55 usage lines, as they stand first and last.
void expectUsage(const std::string& out) {
  std::vector<std::string> l = lines(out);
  ASSERT_EQ(55u, l.size()) << out;
  EXPECT_EQ(" ", l[0]);
  EXPECT_EQ("Usage: tolvek [domain] [options]", l[1]);
  EXPECT_EQ("  4  System error.", l[54]);
}

struct UsageCase {
  std::vector<std::string> args;
  int exitCode;
};

// The program's runs happen on a private host: should one get past the
// options, it meets no outside resolver.
template <class Case>
class ProgramTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) REQUIRE_PRIVATE_HOST(m_host);
  }
  tolvek_testing::PrivateHost m_host;
};

class UsageTest : public ProgramTest<UsageCase> {};

TEST_P(UsageTest, PrintsTheUsageText) {
  const UsageCase& c = GetParam();
  tolvek_testing::RunResult r = runTolvek(c.args);
  EXPECT_EQ(c.exitCode, r.exitCode);
  expectUsage(r.out);
  EXPECT_EQ("", r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Argv, UsageTest,
    testing::Values(UsageCase{{}, 1}, UsageCase{{"-t", "foo", "d.test"}, 1}, UsageCase{{"-b", "0", "d.test"}, 1},
                    UsageCase{{"-b", "-3", "d.test"}, 1}, UsageCase{{"-b", "abc", "d.test"}, 1},
                    UsageCase{{"-x", "-foo", "d.test"}, 1}, UsageCase{{"-s", "-x", "d.test"}, 1},
                    UsageCase{{"-d", "-x", "d.test"}, 1}, UsageCase{{"--bogus", "d.test"}, 1},
                    UsageCase{{"--ver"}, 1}, UsageCase{{"d.test", "-s"}, 1}, UsageCase{{"-q", "-h"}, 1},
                    UsageCase{{"-h"}, 0}, UsageCase{{"--he", "-v"}, 0}),
    [](const testing::TestParamInfo<UsageCase>& info) { return "argv" + std::to_string(info.index); });

TEST(VersionTest, NamesTheBuild) {
  tolvek_testing::PrivateHost host;
  if (::geteuid() == 0) REQUIRE_PRIVATE_HOST(host);
  tolvek_testing::RunResult r = runTolvek({"--verb", "-v", "--bogus"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("tolvek (Morvex " TOLVEK_PROJECT_VERSION ")\n", r.out);
}

struct TmpPathCase {
  std::string path;
  bool needsRoot;
  std::string err;
};

class TmpPathTest : public ProgramTest<TmpPathCase> {};

TEST_P(TmpPathTest, RefusesThePath) {
  const TmpPathCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "the secure-path test is made for root only";
  tolvek_testing::RunResult r = runTolvek({"-m", c.path, "d.test"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(c.err, r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TmpPathTest,
    testing::Values(
        TmpPathCase{"/", false, "The temporary file path '/' must start with '/' and not be the root directory.\n"},
        TmpPathCase{"rel/dir", false,
                    "The temporary file path 'rel/dir' must start with '/' and not be the root directory.\n"},
        TmpPathCase{"", false, "The temporary file path '' must start with '/' and not be the root directory.\n"},
        TmpPathCase{"/tmp", true,
                    "The temporary file path '/tmp' is not a secure path.\n"
                    "Either there exists directory along the path that is a symlink, writable by users other "
                    "than root or does not exist.\n"}),
    [](const testing::TestParamInfo<TmpPathCase>& info) { return "path" + std::to_string(info.index); });

}  // namespace
