// The script runner: protocol lines into check records, internal-failure
// reports, the written payload, and the shared shell functions.
#include "cli/tolvek/include/scriptrunner.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/runframe.h"
#include "support/testenv.h"

namespace {

struct Expected {
  std::string code;
  std::string description;
  int level;
  std::vector<std::string> comments;
};

struct RunnerCase {
  const char* name;
  std::string body;  // shell text after the #! line
  std::vector<Expected> checks;
  int warnings;
  int serious;
  std::string stderrText;  // what the runner writes to standard error
  std::string detail;      // what reaches the detail stream
};

class RunnerTest : public testing::TestWithParam<RunnerCase> {
 protected:
  void SetUp() override {
    gCheckOptions = CheckOptions();
    gCheckOptions.deferResults = true;
    gResults.clear();
    verboseIndent = 0;
    gRunDir = m_dir.file("");
    gStderrFile = m_dir.file("stderr");
    switchDetailToFile(m_dir.file("log"));
  }
  std::string run(const std::string& body) {
    const std::string script = m_dir.file("t.sh");
    vorn_test::writeFile(script, "#!/bin/sh\n" + body, 0755);
    testing::internal::CaptureStderr();
    runScript(script);
    detailStream().flush();
    return testing::internal::GetCapturedStderr();
  }
  vorn_test::TempDir m_dir;
};

std::string failureReport(const std::string& path, const std::string& content, int code) {
  return "\n******** Internal test failure in " + path + " ********\n" + content + "return code =" +
         std::to_string(code) + "\n";
}

TEST_P(RunnerTest, TurnsLinesIntoChecks) {
  const RunnerCase& c = GetParam();
  const std::string err = run(c.body);
  ASSERT_EQ(c.checks.size(), gResults.size());
  auto it = gResults.begin();
  for (const Expected& e : c.checks) {
    EXPECT_EQ(e.code, it->code);
    EXPECT_EQ(e.description, it->description);
    EXPECT_EQ(e.level, it->level);
    EXPECT_EQ(e.comments, std::vector<std::string>(it->comments.begin(), it->comments.end()));
    ++it;
  }
  EXPECT_EQ(c.warnings, gCheckOptions.warningCount);
  EXPECT_EQ(c.serious, gCheckOptions.seriousCount);
  std::string expectedErr = c.stderrText;
  const std::string marker = "@SCRIPT@";
  for (size_t p; (p = expectedErr.find(marker)) != std::string::npos;) expectedErr.replace(p, marker.size(), m_dir.file("t.sh"));
  EXPECT_EQ(expectedErr, err);
  EXPECT_EQ(c.detail, vorn_test::readFile(m_dir.file("log")));
  EXPECT_EQ(0, verboseIndent);
  EXPECT_FALSE(spinnerActive);
}

const std::string LONG(600, 'c');

INSTANTIATE_TEST_SUITE_P(
    Protocol, RunnerTest,
    testing::Values(
        RunnerCase{"plain", "echo 'BCODE a description'; echo 'Ca comment'; echo E\n",
                   {{"CODE", "a description", 0, {"a comment"}}}, 0, 0, "", ""},
        RunnerCase{"noblank", "echo BNOBLANK; echo B; echo E\n", {{"NOBLANK", "", 0, {}}, {"", "", 0, {}}}, 0, 0, "",
                   ""},
        RunnerCase{"secondclosesfirst", "echo 'BA one'; echo W; echo 'BB two'; echo F\n",
                   {{"A", "one", 2, {}}, {"B", "two", 3, {}}}, 1, 1, "", ""},
        RunnerCase{"percent", "echo 'BX x'; echo 'C100%s %d%n'; echo E\n", {{"X", "x", 0, {"100%s %d%n"}}}, 0, 0, "",
                   ""},
        RunnerCase{"longcomment", "echo 'BX x'; echo C" + LONG + "; echo E\n",
                   {{"X", "x", 0, {std::string(499, 'c')}}}, 0, 0, "", ""},
        RunnerCase{"warnafterfatal", "echo 'BX x'; echo F; echo W; echo N; echo E\n", {{"X", "x", 1, {}}}, 0, 1, "", ""},
        RunnerCase{"noteafterwarning", "echo 'BX x'; echo W; echo W; echo N; echo E\n", {{"X", "x", 1, {}}}, 1, 0, "",
                   ""},
        RunnerCase{"withoutopencheck", "echo F; echo W; echo Cnothing; echo E; echo Zunknown\n", {}, 0, 0, "", ""},
        RunnerCase{"verboseonly", "echo Vone; echo +; echo Vtwo; echo -; echo Vthree\n", {}, 0, 0, "",
                   "    one\n        two\n    three\n"},
        RunnerCase{"crlfandemptylines", "printf 'BX x\\r\\n\\r\\n\\nCa\\rb\\r\\nE\\r\\n'\n", {{"X", "x", 0, {"ab"}}}, 0, 0,
                   "", ""},
        RunnerCase{"lastlinewithoutnewline", "printf 'BX x\\nCfirst\\nClast'\n", {{"X", "x", 0, {"first"}}}, 0, 0, "",
                   ""},
        RunnerCase{"exitwithoutstderr", "echo 'BX x'; exit 1\n", {{"X", "x", 0, {}}}, 0, 0,
                   failureReport("@SCRIPT@", "", 1), ""},
        RunnerCase{"stderrdumped", "echo 'BX x'; echo F; printf 'bad\\001\\377 line\\n' >&2; echo E\n",
                   {{"X", "x", 3, {}}}, 0, 1, failureReport("@SCRIPT@", "bad\\01\\ff line\n", 0), ""}),
    [](const testing::TestParamInfo<RunnerCase>& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, UnstartableScriptAndStderrFileAreReported) {
  testing::internal::CaptureStderr();
  runScript(m_dir.file("missing.sh"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, err.find(" Error running " + m_dir.file("missing.sh") + "\neror is : "));
  gStderrFile = m_dir.file("nodir/stderr");
  testing::internal::CaptureStderr();
  runScript(m_dir.file("missing.sh"));
  EXPECT_EQ("cannot create: " + gStderrFile + "\n", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(gResults.empty());
}

TEST_F(RunnerTest, DumpEscapesAndReportsUnreadableFiles) {
  vorn_test::writeFile(m_dir.file("e"), std::string("ok\t\x7f\x00z", 6));
  testing::internal::CaptureStderr();
  dumpStderrFile(m_dir.file("e"), 5);
  dumpStderrFile(m_dir.file("none"), 5);
  EXPECT_EQ("ok\t\\7f\\00Problem accessing " + m_dir.file("none") + "\n", testing::internal::GetCapturedStderr());
}

TEST_F(RunnerTest, PayloadIsWrittenExecutableOverWhatStoodThere) {
  ASSERT_EQ(7u, PAYLOAD_SCRIPT_COUNT);
  vorn_test::runCommand("ln -s /etc/passwd " + m_dir.file("perlcheck.sh"));
  makePayloadFiles(m_dir.file(""));
  const char* names[] = {"perlcheck.sh", "ch_tools.sh", "netcheck.sh", "sshcheck.sh",
                         "sambacheck.sh", "linuxcheck.sh", "nscdcheck.sh"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(names[i], PAYLOAD_SCRIPTS[i].name);
    struct stat st;
    ASSERT_EQ(0, ::lstat(m_dir.file(names[i]).c_str(), &st)) << names[i];
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0755u, st.st_mode & 07777) << names[i];
    EXPECT_EQ(PAYLOAD_SCRIPTS[i].text, vorn_test::readFile(m_dir.file(names[i])));
  }
  EXPECT_NE(std::string::npos, vorn_test::readFile("/etc/passwd").find("root"));
  try {
    makePayloadFiles(m_dir.file("nodir/"));
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    EXPECT_EQ("Cannot create file " + m_dir.file("nodir/perlcheck.sh") + ": No such file or directory",
              std::string(e.what()));
  }
}

TEST_F(RunnerTest, CheckTempDirNeedsTheBase) {
  makePayloadFiles(m_dir.file(""));
  ASSERT_EQ(0, ::chdir(m_dir.file("").c_str()));
  ::unsetenv("TOLVEK_TMP_DIR");
  run(". ./ch_tools.sh\nbegin_test T 'temp dir'\ncheck_temp_dir\nbegin_test NEVER reached\n");
  ASSERT_EQ(1u, gResults.size());
  EXPECT_EQ(TEST_FAILED, gResults.front().level);
  EXPECT_EQ(std::list<std::string>{"Internal Error. TOLVEK_TMP_DIR is not set"}, gResults.front().comments);
}

TEST(SetupTempDirTest, ExportsTheBaseOverTheCallersValue) {
  if (::geteuid() == 0) {
    REQUIRE_PRIVATE_MOUNTS();
    ASSERT_TRUE(vorn_test::mountTmpfs("/var"));
  }
  vorn_test::TempDir base;
  ::setenv("TOLVEK_TMP_DIR", "/elsewhere", 1);
  ASSERT_EQ(0, setupTempDir(base.file("")));
  EXPECT_STREQ(base.file("").substr(0, base.file("").size() - 1).c_str(), ::getenv("TOLVEK_TMP_DIR"));
  const std::string expectedRunDir = base.file("tolvek_" + std::to_string(::geteuid()) + "_" +
                                               std::to_string(::getpid()) + "/");
  EXPECT_EQ(expectedRunDir, gRunDir);
  EXPECT_EQ(expectedRunDir + "stderr", gStderrFile);
  EXPECT_EQ(base.file("tolvek_var/"), gDataDir);
  struct stat st;
  EXPECT_EQ(0, ::stat(gDataDir.c_str(), &st));
}

TEST(SetupTempDirTest, ForeignDataDirIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "a directory of another user needs root to make";
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(vorn_test::mountTmpfs("/var"));
  vorn_test::TempDir base;
  vorn_test::runCommand("mkdir -m 777 " + base.file("tolvek_var") + " && chown 65534 " + base.file("tolvek_var"));
  ASSERT_EQ(0, setupTempDir(base.file("")));
  EXPECT_EQ(gRunDir + "tolvek_var/", gDataDir);
  // The run directory the data directory made is the run's own.
  EXPECT_TRUE(createRunDir());
  // One planted by another user is not.
  vorn_test::runCommand("rm -rf " + gRunDir + " && mkdir -m 777 " + gRunDir + " && chown 65534 " + gRunDir);
  EXPECT_FALSE(createRunDir());
}

}  // namespace
