// File utilities: renaming with a report, unique files, whole-file reads and
// writes with their modes, and the gzip copy.
#include "file_util.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "error_util.h"
#include "log.h"
#include "log_testing.h"
#include "testenv.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Bytes 0 to 255 over and over, with a tail that fills no whole block.
std::string binaryContent(size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// ---- renameFile --------------------------------------------------------------

TEST(RenameFile, EqualNamesDoNothing) {
  vorn_test::TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, renameFile(dir.file("missing"), dir.file("missing")));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(RenameFile, Renames) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a"), "content");
  EXPECT_EQ(0, renameFile(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(exists(dir.file("a")));
  EXPECT_EQ("content", vorn_test::readFile(dir.file("b")));
}

class RenameFileReport : public log_testing::LogTest {};

TEST_F(RenameFileReport, FailureIsReportedOnStandardErrorAndTheLog) {
  log_testing::loadConfig(log_testing::fileConfig());
  vorn_test::TempDir dir;
  const std::string from = dir.file("missing"), to = dir.file("b");
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, renameFile(from, to));
  const std::string text = "Unable to rename \"" + from + "\" to \"" + to + "\".";
  EXPECT_EQ(text + "\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ((std::vector<std::string>{"INFO  util.file " + text}), log_testing::logBodies());
}

TEST_F(RenameFileReport, StandardErrorLineAlsoWhenInfoIsOff) {
  log_testing::loadConfig(log_testing::fileConfig("log.util.file: ERROR\n"));
  vorn_test::TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, renameFile(dir.file("x"), dir.file("y")));
  EXPECT_NE("", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log_testing::logBodies().empty());
}

// ---- createUniqueFile ----------------------------------------------------------

TEST(CreateUniqueFile, CreatesAPrivateFileAndReturnsItsName) {
  vorn_test::TempDir dir;
  const std::string templ = dir.file(".VORU.TEMPXXXXXX");
  std::string name = templ;
  int fd = vorn::createUniqueFile(name);
  ASSERT_GE(fd, 0);
  EXPECT_NE(templ, name);
  EXPECT_EQ(templ.size(), name.size());
  EXPECT_EQ(0u, name.find(dir.file(".VORU.TEMP")));
  struct stat st;
  ASSERT_EQ(0, ::fstat(fd, &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(4, ::write(fd, "data", 4));
  ::close(fd);
  EXPECT_EQ("data", vorn_test::readFile(name));

  std::string second = templ;
  int fd2 = vorn::createUniqueFile(second);
  ASSERT_GE(fd2, 0);
  ::close(fd2);
  EXPECT_NE(name, second);
}

TEST(CreateUniqueFile, BadTemplateFails) {
  vorn_test::TempDir dir;
  std::string name = dir.file("noXXXXX1");
  errno = 0;
  EXPECT_EQ(-1, vorn::createUniqueFile(name));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(dir.file("noXXXXX1"), name);

  std::string missingDir = dir.file("no/such/XXXXXX");
  EXPECT_EQ(-1, vorn::createUniqueFile(missingDir));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(dir.file("no/such/XXXXXX"), missingDir);
}

// ---- readFile and writeFile ------------------------------------------------------

TEST(WholeFiles, ReadGivesContentAndMode) {
  vorn_test::TempDir dir;
  const std::string content = binaryContent(5000);
  vorn_test::writeFile(dir.file("f"), content, 0640);
  int mode = 0;
  EXPECT_EQ(content, vorn::readFile(dir.file("f"), &mode));
  EXPECT_EQ(static_cast<int>(S_IFREG | 0640), mode);
  EXPECT_EQ(content, vorn::readFile(dir.file("f")));
}

TEST(WholeFiles, UnreadableFileIsEmptyUnlessAModeIsAsked) {
  vorn_test::TempDir dir;
  EXPECT_EQ("", vorn::readFile(dir.file("missing")));
  int mode = 1234;
  try {
    vorn::readFile(dir.file("missing"), &mode);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: No such file or directory", e.what());
    EXPECT_EQ(-1, e.rc());
  }
  EXPECT_EQ(1234, mode);
}

TEST(WholeFiles, WriteReplacesContentAndSetsTheMode) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("f"), "a much longer old content", 0644);
  vorn::writeFile(dir.file("f"), "new");
  EXPECT_EQ("new", vorn_test::readFile(dir.file("f")));

  const int mode = 0600;
  vorn::writeFile(dir.file("g"), std::string("x\0y", 3), &mode);
  EXPECT_EQ(std::string("x\0y", 3), vorn_test::readFile(dir.file("g")));
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("g").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST(WholeFiles, WriteToAMissingDirectoryFailsOnlyWithAMode) {
  vorn_test::TempDir dir;
  EXPECT_NO_THROW(vorn::writeFile(dir.file("no/f"), "x"));
  const int mode = 0600;
  try {
    vorn::writeFile(dir.file("no/f"), "x", &mode);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: No such file or directory", e.what());
    EXPECT_EQ(-1, e.rc());
  }
}

TEST(WholeFiles, ReadAndWriteCarryContentAndModeOver) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("src"), "settings", 0751);
  int mode = 0;
  std::string content = vorn::readFile(dir.file("src"), &mode);
  vorn::writeFile(dir.file("dst"), content, &mode);
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("dst").c_str(), &st));
  EXPECT_EQ(0751u, st.st_mode & 07777);
  EXPECT_EQ("settings", vorn_test::readFile(dir.file("dst")));
}

// ---- GzipFile ------------------------------------------------------------------

TEST(GzipFile, CompressedCopyRestoresExactly) {
  vorn_test::TempDir dir;
  const std::string content = binaryContent(3 * 16384 + 123);
  vorn_test::writeFile(dir.file("log"), content);
  vorn_test::writeFile(dir.file("log.gz"), "an older file that is replaced");
  ASSERT_TRUE(GzipFile(dir.file("log").c_str(), dir.file("log.gz").c_str()));
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t '" + dir.file("log.gz") + "'"));
  EXPECT_EQ(content, vorn_test::commandOutput("zcat '" + dir.file("log.gz") + "'"));
  EXPECT_EQ(content, vorn_test::readFile(dir.file("log")));  // the source stays
}

TEST(GzipFile, EmptySourceGivesAnEmptyGzipFile) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("empty"), "");
  ASSERT_TRUE(GzipFile(dir.file("empty").c_str(), dir.file("empty.gz").c_str()));
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t '" + dir.file("empty.gz") + "'"));
  EXPECT_EQ("", vorn_test::commandOutput("zcat '" + dir.file("empty.gz") + "'"));
}

TEST(GzipFile, MissingSourceOrPathDoesNothing) {
  vorn_test::TempDir dir;
  EXPECT_FALSE(GzipFile(dir.file("missing").c_str(), dir.file("out.gz").c_str()));
  EXPECT_FALSE(exists(dir.file("out.gz")));
  vorn_test::writeFile(dir.file("src"), "x");
  EXPECT_FALSE(GzipFile(nullptr, dir.file("out.gz").c_str()));
  EXPECT_FALSE(GzipFile(dir.file("src").c_str(), nullptr));
  EXPECT_FALSE(exists(dir.file("out.gz")));
}

TEST(GzipFile, UnwritableDestinationIsReported) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("src"), "x");
  EXPECT_FALSE(GzipFile(dir.file("src").c_str(), dir.file("no/out.gz").c_str()));
}

}  // namespace
