// File utilities: path texts and the file-name escape, file facts, renaming
// with a report, unique files, whole-file reads and writes with their modes
// and failures, symbolic-link resolution, copies and the gzip copies.
#include "juvo/util/include/file_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <regex.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// Every test works below a private /tmp where it can.
class RenameFile : public file_testing::PrivateTmp {};
// These fixtures are empty on purpose of use: each one gives its tests a suite name of their own,
// while set-up and clean-up come from the shared base.
class CreateUniqueFile : public file_testing::PrivateTmp {};
class WholeFiles : public file_testing::PrivateTmp {};
class GzipFileCopy : public file_testing::PrivateTmp {};
class FileFacts : public file_testing::PrivateTmp {};
class MoveFile : public file_testing::PrivateTmp {};

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any lstat
// failure reads as absent, a lack of permission on the directory included.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Bytes 0 to 255 over and over, with a tail that fills no whole block.
std::string binaryContent(size_t size) {
  // Multiplying by 7, which is odd, makes each run of 256 positions hold every byte value once,
  // and i / 256 shifts each run by one against the last. Position 0 gives 0, position 1 gives 7,
  // and position 256 gives (1792 + 1) & 0xFF = 1. A copy that loses, repeats or swaps a block
  // therefore differs from the original, and NUL and high bytes are covered too.
  std::string s;
  for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// ---- renameFile --------------------------------------------------------------

TEST_F(RenameFile, EqualNamesDoNothing) {
  // The file does not exist, so a real rename attempt would fail. The result 0 and the empty
  // standard error show that equal names are settled before the file system is asked.
  vorn_test::TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, renameFile(dir.file("missing"), dir.file("missing")));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(RenameFile, Renames) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a"), "content");
  EXPECT_EQ(0, renameFile(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(exists(dir.file("a")));
  EXPECT_EQ("content", vorn_test::readFile(dir.file("b")));
}

class RenameFileReport : public file_testing::PrivateTmpTest {};

TEST_F(RenameFileReport, FailureIsReportedOnStandardErrorAndTheLog) {
  // The configuration has to be loaded before the rename, as the log line is written during the
  // call.
  log_testing::loadConfig(log_testing::fileConfig());
  vorn_test::TempDir dir;
  const std::string from = dir.file("missing"), to = dir.file("b");
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, renameFile(from, to));
  // The same sentence goes to both outputs. It names the two paths but carries no errno text, and
  // standard error gets it with a line feed and no level or category.
  const std::string text = "Unable to rename \"" + from + "\" to \"" + to + "\".";
  EXPECT_EQ(text + "\n", testing::internal::GetCapturedStderr());
  // The level is padded to five columns, hence two blanks after INFO and one after DEBUG or TRACE
  // in the other expectations.
  EXPECT_EQ((std::vector<std::string>{"INFO  util.file " + text}), log_testing::logBodies());
}

TEST_F(RenameFileReport, StandardErrorLineAlsoWhenInfoIsOff) {
  // The failure is logged at INFO, so a threshold of ERROR drops it from the log. The line on
  // standard error does not depend on the log level.
  log_testing::loadConfig(log_testing::fileConfig("log.util.file: ERROR\n"));
  vorn_test::TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, renameFile(dir.file("x"), dir.file("y")));
  EXPECT_NE("", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log_testing::logBodies().empty());
}

// ---- createUniqueFile ----------------------------------------------------------

TEST_F(CreateUniqueFile, CreatesAPrivateFileAndReturnsItsName) {
  vorn_test::TempDir dir;
  // The six X at the end are the part that mkstemp-style templates need; they are replaced in
  // place, so the name keeps its length and its prefix.
  const std::string templ = dir.file(".VORU.TEMPXXXXXX");
  // The argument is both input and output: it brings the template and takes the created name, so
  // the template is kept apart for comparison and for the second call.
  std::string name = templ;
  int fd = vorn::createUniqueFile(name);
  ASSERT_GE(fd, 0);
  EXPECT_NE(templ, name);
  EXPECT_EQ(templ.size(), name.size());
  EXPECT_EQ(0u, name.find(dir.file(".VORU.TEMP")));
  struct stat st;
  ASSERT_EQ(0, ::fstat(fd, &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask 07777 strips the file-type bits and leaves the permission, set-id and sticky bits.
  EXPECT_EQ(0600u, st.st_mode & 07777);
  // The returned descriptor is open for writing and belongs to the caller, who has to close it.
  EXPECT_EQ(4, ::write(fd, "data", 4));
  ::close(fd);
  EXPECT_EQ("data", vorn_test::readFile(name));

  // The first file still exists, so the same template has to lead to another name.
  std::string second = templ;
  int fd2 = vorn::createUniqueFile(second);
  ASSERT_GE(fd2, 0);
  ::close(fd2);
  EXPECT_NE(name, second);
}

TEST_F(CreateUniqueFile, BadTemplateFails) {
  vorn_test::TempDir dir;
  // Only five X, followed by a digit: the template does not end in six X and is refused before a
  // file is created.
  std::string name = dir.file("noXXXXX1");
  // Cleared first, so that the EINVAL checked below can only come from this call.
  errno = 0;
  EXPECT_EQ(-1, vorn::createUniqueFile(name));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(dir.file("noXXXXX1"), name);

  // Here the template is well formed and the directory is what fails. The name keeps its X in this
  // case too, so a caller can tell from it that no file was made.
  std::string missingDir = dir.file("no/such/XXXXXX");
  EXPECT_EQ(-1, vorn::createUniqueFile(missingDir));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(dir.file("no/such/XXXXXX"), missingDir);
}

// ---- readFile and writeFile ------------------------------------------------------

TEST_F(WholeFiles, ReadGivesContentAndMode) {
  vorn_test::TempDir dir;
  // 5000 bytes are 19 runs of 256 and 136 bytes more, so the last piece read is a partial one.
  const std::string content = binaryContent(5000);
  vorn_test::writeFile(dir.file("f"), content, 0640);
  int mode = 0;
  EXPECT_EQ(content, vorn::readFile(dir.file("f"), &mode));
  // The mode is the whole st_mode with the file type in it: 0100640 for this file, not just 0640.
  EXPECT_EQ(static_cast<int>(S_IFREG | 0640), mode);
  EXPECT_EQ(content, vorn::readFile(dir.file("f")));
}

// Without a mode pointer, a file that cannot be read looks the same as an empty one. Callers who
// need to tell them apart have to pass the pointer, which turns the failure into an exception.
TEST_F(WholeFiles, UnreadableFileIsEmptyUnlessAModeIsAsked) {
  vorn_test::TempDir dir;
  EXPECT_EQ("", vorn::readFile(dir.file("missing")));
  // An arbitrary mark: it must still be there after the exception, as the mode is set only when
  // the file could be examined.
  int mode = 1234;
  try {
    vorn::readFile(dir.file("missing"), &mode);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: No such file or directory", e.what());
    // For SystemException, rc() is the -1 returned by the system call; the errno value shows only
    // as text in what(). IOException differs, its rc() is errno itself.
    EXPECT_EQ(-1, e.rc());
  }
  EXPECT_EQ(1234, mode);
}

TEST_F(WholeFiles, WriteReplacesContentAndSetsTheMode) {
  vorn_test::TempDir dir;
  // The old content is longer than the new, so a write that did not truncate would leave "new"
  // followed by the old tail.
  vorn_test::writeFile(dir.file("f"), "a much longer old content", 0644);
  vorn::writeFile(dir.file("f"), "new");
  EXPECT_EQ("new", vorn_test::readFile(dir.file("f")));

  const int mode = 0600;
  // The length 3 is given explicitly because a string built from the bare literal would end at the
  // NUL. The content has to pass through by length, not as a C string.
  vorn::writeFile(dir.file("g"), std::string("x\0y", 3), &mode);
  EXPECT_EQ(std::string("x\0y", 3), vorn_test::readFile(dir.file("g")));
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("g").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(WholeFiles, WriteToAMissingDirectoryFailsOnlyWithAMode) {
  vorn_test::TempDir dir;
  // Starts as true, so that the false checked below must have been assigned from the call.
  bool written = true;
  EXPECT_NO_THROW(written = vorn::writeFile(dir.file("no/f"), "x"));
  EXPECT_FALSE(written);  // reported by the result, not thrown
  const int mode = 0600;
  try {
    // The same write with a mode throws instead of returning false: the mode cannot be set on a
    // path that does not exist.
    vorn::writeFile(dir.file("no/f"), "x", &mode);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: No such file or directory", e.what());
    EXPECT_EQ(-1, e.rc());
  }
}

TEST_F(WholeFiles, ReadAndWriteCarryContentAndModeOver) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("src"), "settings", 0751);
  int mode = 0;
  // The mode read here still contains the file-type bits and is handed to writeFile as it is. This
  // pair of calls has to work without masking in between.
  std::string content = vorn::readFile(dir.file("src"), &mode);
  vorn::writeFile(dir.file("dst"), content, &mode);
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("dst").c_str(), &st));
  EXPECT_EQ(0751u, st.st_mode & 07777);
  EXPECT_EQ("settings", vorn_test::readFile(dir.file("dst")));
}

// ---- GzipFile and GunzipFile ----------------------------------------------------

TEST_F(GzipFileCopy, CompressedCopyRestoresExactly) {
  vorn_test::TempDir dir;
  // Three full pieces of 16 KiB and 123 bytes more, 49,275 in all, so a copy loop that works in
  // such pieces runs several times and ends on a short one.
  const std::string content = binaryContent(3 * 16384 + 123);
  vorn_test::writeFile(dir.file("log"), content);
  // If the copy were appended to this text, the file would not start with a gzip header and the
  // gzip -t check below would fail.
  vorn_test::writeFile(dir.file("log.gz"), "an older file that is replaced");
  ASSERT_TRUE(GzipFile(dir.file("log").c_str(), dir.file("log.gz").c_str()));
  // The result is checked with the gzip program and not with GunzipFile, so a format error shared
  // by the two functions would still show.
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t '" + dir.file("log.gz") + "'"));
  EXPECT_EQ(content, vorn_test::commandOutput("zcat '" + dir.file("log.gz") + "'"));
  EXPECT_EQ(content, vorn_test::readFile(dir.file("log")));  // the source stays
}

TEST_F(GzipFileCopy, EmptySourceGivesAnEmptyGzipFile) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("empty"), "");
  // Even with no content a gzip file has a header and a trailer, so the target is a valid stream
  // and not a file of zero bytes.
  ASSERT_TRUE(GzipFile(dir.file("empty").c_str(), dir.file("empty.gz").c_str()));
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t '" + dir.file("empty.gz") + "'"));
  EXPECT_EQ("", vorn_test::commandOutput("zcat '" + dir.file("empty.gz") + "'"));
}

TEST_F(GzipFileCopy, MissingSourceOrPathDoesNothing) {
  vorn_test::TempDir dir;
  // The source has to be opened before the target is created; in the other order a missing source
  // would leave an empty out.gz behind.
  EXPECT_FALSE(GzipFile(dir.file("missing").c_str(), dir.file("out.gz").c_str()));
  EXPECT_FALSE(exists(dir.file("out.gz")));
  vorn_test::writeFile(dir.file("src"), "x");
  // A null pointer for either path is an accepted input that gives false. The source exists here,
  // so the null is the sole reason for the second refusal.
  EXPECT_FALSE(GzipFile(nullptr, dir.file("out.gz").c_str()));
  EXPECT_FALSE(GzipFile(dir.file("src").c_str(), nullptr));
  EXPECT_FALSE(exists(dir.file("out.gz")));
}

TEST_F(GzipFileCopy, UnwritableDestinationIsReported) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("src"), "x");
  // The source is readable, so false can only stem from the target, whose directory does not
  // exist.
  EXPECT_FALSE(GzipFile(dir.file("src").c_str(), dir.file("no/out.gz").c_str()));
}

// Both copies on texts of several blocks, checked with gzip and zcat, and
// their failures; in WORK on a private /tmp, as the failure cases mount a
// file system of their own below it.
class GzipCopyTest : public ::testing::Test {
 protected:
  // WORK is created after the mount because a file system mounted on /tmp later would hide it. An
  // ASSERT that fails here also keeps the test body from running, so the tests do not write to
  // another /tmp.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    ASSERT_EQ(0, ::mkdir(WORK.c_str(), 0755));
  }

  // Text of several blocks, so that the copies loop.
  static std::string sample() {
    // Each line has 25 fixed characters and its number, so the text is 125,000 + 18,890 = 143,890
    // bytes. The result is the same on every call, which lets the tests call it once for the input
    // and again for the expected value.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + " of the rotated log\n";
    return text;
  }

  // A file system of one page (4 KiB) that the copies overflow; its path.
  static std::string smallFs() {
    // mkdir succeeds only on the first call in a test. A later call finds the directory, skips the
    // mount and returns the path, so a second file system is not stacked over the first.
    const std::string dir = WORK + "/small";
    if (::mkdir(dir.c_str(), 0755) == 0) {
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
      // compile in a function that returns a string.
      EXPECT_EQ(0, ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4k,mode=0755")) << std::strerror(errno);
    }
    return dir;
  }

  static const std::string WORK;
};

// A static member of class type needs this definition outside the class. All paths of the fixture
// are built from it, except those spelled out as literals in the case tables.
const std::string GzipCopyTest::WORK = "/tmp/gzip";

TEST_F(GzipCopyTest, CompressedCopyPassesGzipAndZcat) {
  const std::string source = WORK + "/morvex.log";
  const std::string target = source + ".1.gz";
  // The text is larger than any single read is likely to be, unlike the one-letter sources used
  // for the refusals above.
  vorn_test::writeFile(source, sample(), 0644);
  EXPECT_TRUE(GzipFile(source.c_str(), target.c_str()));
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t " + target));
  EXPECT_EQ(sample(), vorn_test::commandOutput("zcat " + target));
  EXPECT_EQ(sample(), vorn_test::readFile(source)) << "the source stays";
}

TEST_F(GzipCopyTest, DecompressedCopyOfAGzipFile) {
  const std::string plain = WORK + "/plain.txt";
  const std::string packed = WORK + "/packed.gz";
  const std::string target = WORK + "/unpacked.txt";
  vorn_test::writeFile(plain, sample(), 0644);
  // Packed by the gzip program, so GunzipFile is checked against a stream it has no part in
  // making.
  ASSERT_EQ(0, vorn_test::runCommand("gzip -c " + plain + " > " + packed));
  // The target exists already and has to be replaced, not appended to.
  vorn_test::writeFile(target, "old content that is replaced entirely", 0644);
  EXPECT_TRUE(GunzipFile(packed.c_str(), target.c_str()));
  EXPECT_EQ(sample(), vorn_test::readFile(target));
  EXPECT_TRUE(exists(packed)) << "the source stays";
}

TEST_F(GzipCopyTest, RoundTripOfAnEmptyFile) {
  const std::string source = WORK + "/empty";
  vorn_test::writeFile(source, "", 0644);
  EXPECT_TRUE(GzipFile(source.c_str(), (source + ".gz").c_str()));
  EXPECT_EQ(0, vorn_test::runCommand("gzip -t " + source + ".gz"));
  EXPECT_TRUE(GunzipFile((source + ".gz").c_str(), (source + ".out").c_str()));
  // The target has to be created although there was not a single byte to write to it.
  EXPECT_TRUE(exists(source + ".out"));
  EXPECT_EQ("", vorn_test::readFile(source + ".out"));
}

TEST_F(GzipCopyTest, FailedCompressionIsReported) {
  const std::string source = WORK + "/morvex.log";
  vorn_test::writeFile(source, sample(), 0644);
  // The source is a plain pointer so that it can be null; the target is a string, and an empty one
  // stands for null. The missing source is a literal because a pointer into a temporary WORK +
  // "..." would dangle once the table is built.
  struct Case {
    const char* what;
    const char* source;
    std::string target;
  } cases[] = {
      {"null source", nullptr, WORK + "/a.gz"},
      {"null target", source.c_str(), ""},
      {"missing source", "/tmp/gzip/missing.log", WORK + "/b.gz"},
      {"target in a missing directory", source.c_str(), WORK + "/no-dir/c.gz"},
      {"target on a full file system", source.c_str(), smallFs() + "/e.gz"},
  };
  for (const Case& c : cases) {
    // Turns the empty target of the table back into the null pointer that it stands for.
    const char* target = c.target.empty() ? nullptr : c.target.c_str();
    // All five causes give the same false: the caller learns that the copy failed but not why. The
    // full file system fails only while data is written, after both files have been opened.
    EXPECT_FALSE(GzipFile(c.source, target)) << c.what;
  }
  EXPECT_FALSE(exists(WORK + "/b.gz")) << "a missing source creates no target";
  EXPECT_EQ(sample(), vorn_test::readFile(source));
}

TEST_F(GzipCopyTest, FailedDecompressionIsReported) {
  const std::string plain = WORK + "/plain.txt";
  const std::string packed = WORK + "/packed.gz";
  const std::string truncated = WORK + "/truncated.gz";
  const std::string corrupt = WORK + "/corrupt.gz";
  vorn_test::writeFile(plain, sample(), 0644);
  ASSERT_EQ(0, vorn_test::runCommand("gzip -c " + plain + " > " + packed));
  const std::string bytes = vorn_test::readFile(packed);
  // Half of the stream ends inside the compressed data, before the trailer with checksum and
  // length. Reading runs into an early end that must not be taken for a normal one.
  vorn_test::writeFile(truncated, bytes.substr(0, bytes.size() / 2), 0644);
  std::string damaged = bytes;
  // The fixed gzip header has 10 bytes and the stored name "plain.txt" with its NUL another 10, so
  // byte 20 is where the compressed data begins. The header stays intact and the failure comes
  // from decoding. XOR with a non-zero value changes every byte it touches.
  for (size_t i = 20; i < 200 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  vorn_test::writeFile(corrupt, damaged, 0644);
  // As in the compression table, an empty target stands for null and the missing source is a
  // literal, so that its pointer stays valid.
  struct Case {
    const char* what;
    const char* source;
    std::string target;
    // Tells whether the target was already opened when the failure showed. A source that cannot be
    // opened leaves no target; one that opens but cannot be read or decoded leaves a partial one.
    // A directory belongs to the second kind, as opening it for reading works and reading it
    // fails.
    bool targetCreated;
  } cases[] = {
      {"null source", nullptr, WORK + "/a.txt", false},
      {"null target", packed.c_str(), "", false},
      {"missing source", "/tmp/gzip/missing.gz", WORK + "/b.txt", false},
      {"directory as source", WORK.c_str(), WORK + "/c.txt", true},
      {"target in a missing directory", packed.c_str(), WORK + "/no-dir/d.txt", false},
      {"truncated stream", truncated.c_str(), WORK + "/e.txt", true},
      {"corrupt stream", corrupt.c_str(), WORK + "/f.txt", true},
      {"target on a full file system", packed.c_str(), smallFs() + "/g.txt", true},
  };
  for (const Case& c : cases) {
    const char* target = c.target.empty() ? nullptr : c.target.c_str();
    EXPECT_FALSE(GunzipFile(c.source, target)) << c.what;
    if (target != nullptr) {
      // A failed copy does not remove what it has created. A caller who gets false has to expect
      // an incomplete target and delete it if it is in the way.
      EXPECT_EQ(c.targetCreated, exists(target)) << c.what;
    }
  }
  EXPECT_TRUE(exists(packed));
}


// ---- Path texts ------------------------------------------------------------------

struct TextCase {
  // C strings are enough here because no path text holds a NUL; the escape tests need BytesCase
  // for that.
  const char* input;
  const char* expected;
};

TEST(PathText, WithTrailingSlash) {
  // The empty text stays empty: adding a slash would turn "no directory" into the root. A slash
  // that is already there is not doubled.
  const TextCase cases[] = {{"", ""}, {"/etc", "/etc/"}, {"/etc/", "/etc/"}, {"a", "a/"}, {"/", "/"}};
  for (const TextCase& c : cases) EXPECT_EQ(c.expected, vorn::withTrailingSlash(c.input)) << c.input;
}

TEST(PathText, BaseName) {
  // The results follow POSIX basename: empty gives ".", slashes alone give "/", and trailing
  // slashes are dropped before the last component is taken. So "a//b//" becomes "a//b" and then
  // "b".
  const TextCase cases[] = {{"", "."},       {"///", "/"},       {"/", "/"},        {"/a/b/", "b"},
                            {"/a/b", "b"},   {"b", "b"},         {"a//b//", "b"},   {"/etc/krb5.conf", "krb5.conf"}};
  for (const TextCase& c : cases) EXPECT_EQ(c.expected, vorn::baseName(c.input)) << c.input;
}

// ---- File-name escape ------------------------------------------------------------

struct BytesCase {
  // Both fields are strings with a length of their own, so that a case can contain NUL bytes.
  std::string input;
  std::string expected;
};

TEST(EscapeFileName, ReplacesTheEscapeSetOnly) {
  // The percent sign is in the set itself, otherwise a name that already contains "%2F" could not
  // be told from an escaped slash. The control range ends at 30: byte 0x1e becomes "%1E" while
  // 0x1f passes, and 0x7f is escaped again. The lengths 8 and 9 are given where a literal holds a
  // NUL or unprintable bytes.
  const BytesCase cases[] = {
      {"", ""},
      {"a/b:c", "a%2Fb%3Ac"},
      {"100%", "100%25"},
      {"tab\there", "tab%09here"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"\"*/:<>?\\|%", "%22%2A%2F%3A%3C%3E%3F%5C%7C%25"},
      {std::string("\x1e\x1f\x20\x7e\x7f", 5), std::string("%1E\x1f ~%7F", 9)},
      {"user@EXAMPLE.COM", "user@EXAMPLE.COM"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // bytes above 127 pass unchanged
  };
  for (const BytesCase& c : cases) EXPECT_EQ(c.expected, vorn::escapeFileName(c.input)) << c.input;
}

TEST(EscapeFileName, EscapedNameIsOneSafeComponent) {
  // Runs through every byte value once, so a byte left out of the table above cannot slip by.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string escaped = vorn::escapeFileName(every);
  // The percent sign is not in this list, as every escape sequence begins with it.
  for (char c : std::string("\"*/:<>?\\|")) EXPECT_EQ(std::string::npos, escaped.find(c)) << c;
  for (char c : escaped) {
    // Where plain char is signed, bytes above 127 are negative and would wrongly count as being at
    // most 30.
    const unsigned char b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b <= 30 || b == 127) << static_cast<int>(b);
  }
  // Every byte but NUL comes back.
  EXPECT_EQ(every.substr(1), vorn::unescapeFileName(escaped));
}

TEST(UnescapeFileName, DecodesEitherCaseAndDropsNul) {
  // Decoding takes any valid pair of hex digits, not just those that the escape produces: "%41"
  // gives "A". A NUL is dropped whether it comes as "%00" or as a raw byte, so the result can be
  // shorter than expected and has no embedded NUL.
  const BytesCase cases[] = {
      {"", ""},
      {"%2f", "/"},
      {"%2F%3a", "/:"},
      {"a%2Fb%3Ac", "a/b:c"},
      {"100%25", "100%"},
      {"nul%00byte", "nulbyte"},
      {std::string("lit\0eral", 8), "literal"},
      {"%41%7e", "A~"},
      {"%C3%A9", "\xc3\xa9"},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(c.expected, vorn::unescapeFileName(c.input)) << c.input;
}

TEST(UnescapeFileName, MalformedSequencesThrow) {
  // Covers a sequence cut off after the sign or after one digit, and a wrong first or second
  // digit. "%%41" fails as well: a doubled percent sign is no shorthand for one, since the second
  // sign is not a hex digit.
  for (const char* bad : {"%", "abc%", "%4", "x%4", "%zz", "%g1", "%1g", "%%41"}) {
    try {
      vorn::unescapeFileName(bad);
      // ADD_FAILURE does not leave the function, so the remaining inputs are still tried after one
      // of them fails.
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const vorn::BadDataException& e) {
      EXPECT_STREQ("Malformed escape sequence", e.what()) << bad;
      // No system call stands behind this error, so the code is 0.
      EXPECT_EQ(0, e.rc());
    }
  }
}

TEST(UnescapeFileName, UndoesTheEscapeOfAsciiText) {
  // "%%%" becomes "%25%25%25" and comes back as three signs. No sample contains a NUL, the one
  // byte that the round trip loses.
  const std::string samples[] = {"C:\\Program Files\\x", "a|b<c>d?e*f\"g", "%%%", "50% off/now", "\x01\x1e\x1f\x7f"};
  for (const std::string& s : samples) EXPECT_EQ(s, vorn::unescapeFileName(vorn::escapeFileName(s))) << s;
}

// ---- File facts ------------------------------------------------------------------

TEST_F(FileFacts, SizeAndModeFollowLinks) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("f"), binaryContent(5000), 0640);
  // Set with chmod after the file is written, so neither the umask nor the mode used at creation
  // has a say. 04751 adds the set-user-id bit, which must be missing from the reported 0751.
  ASSERT_EQ(0, ::chmod(dir.file("f").c_str(), 04751));
  ASSERT_EQ(0, ::symlink(dir.file("f").c_str(), dir.file("link").c_str()));
  vorn_test::writeFile(dir.file("empty"), "");
  EXPECT_EQ(5000, vorn::getFileSize(dir.file("f")));
  // The size is that of the file behind the link; the link itself would report the length of the
  // path stored in it.
  EXPECT_EQ(5000, vorn::getFileSize(dir.file("link").c_str()));
  EXPECT_EQ(0, vorn::getFileSize(dir.file("empty")));
  EXPECT_EQ(0751u, vorn::getFileMode(dir.file("f")));  // no set-id or sticky bits
  EXPECT_EQ(0751u, vorn::getFileMode(dir.file("link").c_str()));
}

TEST_F(FileFacts, MissingFileThrows) {
  vorn_test::TempDir dir;
  const std::string missing = dir.file("missing");
  // One pass for the size and one for the mode, as both have to fail in the same way.
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0)
        vorn::getFileSize(missing);
      else
        vorn::getFileMode(missing);
      ADD_FAILURE() << "no exception";
    } catch (const vorn::SystemException& e) {
      EXPECT_STREQ("OS call failed: No such file or directory", e.what());
      EXPECT_EQ(-1, e.rc());
    }
  }
}

class FreeSpace : public file_testing::PrivateTmpTest {};

TEST_F(FreeSpace, KilobytesAreRoundedToWholeFragments) {
  // 2,500 free blocks of 4096 bytes: 2500 / 1024 = 2 fragments of 4 kB.
  ASSERT_EQ(0, ::mkdir("/tmp/small", 0755));
  std::string err;
  // 10,240,000 bytes are 2,500 blocks of 4,096. The exact size would be 10,000 kB, but the
  // division by 1024 comes first and drops the rest: 2500 / 1024 = 2, and 2 * 4096 = 8192. With
  // this block size the reported value therefore moves in steps of 4096 kB.
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/small", "size=10240000", &err)) << err;
  uint64_t kb = 1;
  EXPECT_EQ(0, GetFreeSpaceSize("/tmp/small", &kb));
  EXPECT_EQ(8192u, kb);
  // Reset, so that the second check cannot pass on the value left by the first call.
  kb = 1;
  EXPECT_EQ(0, GetFreeSpaceSize(std::string("/tmp/small"), &kb));
  EXPECT_EQ(8192u, kb);
}

TEST_F(FreeSpace, FailureIsLoggedAndLeavesTheCountAlone) {
  log_testing::loadConfig(log_testing::fileConfig());
  // An arbitrary mark that has to survive, so a caller must look at the return value before using
  // the count.
  uint64_t kb = 77;
  EXPECT_EQ(-1, GetFreeSpaceSize("/tmp/missing", &kb));
  EXPECT_EQ(77u, kb);
  EXPECT_EQ((std::vector<std::string>{
                "WARN  util.file statfs return (-1). Cannot detect free disk space.: No such file or directory"}),
            lines());
}

// ---- moveFile --------------------------------------------------------------------

TEST_F(MoveFile, MovesOrThrowsWithErrno) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a"), "content");
  EXPECT_TRUE(vorn::moveFile(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(exists(dir.file("a")));
  EXPECT_EQ("content", vorn_test::readFile(dir.file("b")));
  try {
    // The first move has taken "a" away, so this one fails for lack of a source. Failure is an
    // exception; false is not used for it here.
    vorn::moveFile(dir.file("a"), dir.file("c"));
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    EXPECT_EQ("Move " + dir.file("a") + " to " + dir.file("c") + " failed: No such file or directory",
              std::string(e.what()));
    // The errno value itself, unlike the -1 that SystemException carries.
    EXPECT_EQ(ENOENT, e.rc());
    EXPECT_STREQ("IOException", e.className());
  }
}

// ---- Unique files with a mode and an owner -------------------------------------------

class UniqueFiles : public file_testing::PrivateTmpTest {};

TEST_F(UniqueFiles, OwnedFileHasModeAndOwner) {
  std::string name = "/tmp/ownedXXXXXX";
  // Giving a file to another user takes root, so this test depends on running as root in its own
  // mounts.
  int fd = vorn::createUniqueFileOwned(name, 0640, file_testing::NOBODY, file_testing::NOGROUP);
  ASSERT_GE(fd, 0);
  EXPECT_NE("/tmp/ownedXXXXXX", name);
  struct stat st;
  ASSERT_EQ(0, ::fstat(fd, &st));
  ::close(fd);
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(file_testing::NOBODY, st.st_uid);
  EXPECT_EQ(file_testing::NOGROUP, st.st_gid);
  // The file must also be there under the returned name, not just behind the descriptor.
  ASSERT_EQ(0, ::lstat(name.c_str(), &st));
}

TEST_F(UniqueFiles, OwnedFileThatCannotBeGivenAwayIsRemoved) {
  // The directory belongs to nobody, so creating the file works and the failure can only come from
  // the change of owner.
  file_testing::mkdirOwned("/tmp/u", 0755, file_testing::NOBODY, file_testing::NOGROUP);
  // nobody may not give a file to root: the half-made file goes again.
  std::string result = file_testing::asNobody([] {
    std::string name = "/tmp/u/fXXXXXX";
    int fd = vorn::createUniqueFileOwned(name, 0600, 0, 0);
    // The outcome is packed into a string because that is what asNobody hands back. "created"
    // means that the X were replaced, so the call did get past the creation.
    return std::to_string(fd) + " " + (name == "/tmp/u/fXXXXXX" ? "same" : "created");
  });
  // The name has changed although no file is left: after a failure at this stage it refers to a
  // file that was removed again. Callers have to go by the -1, not by the name.
  EXPECT_EQ("-1 created", result);
  EXPECT_EQ("", vorn_test::commandOutput("ls -A /tmp/u"));

  std::string bad = "/tmp/u/noXXXXX1";
  // A bad template is refused before anything is created, and then the name stays as it was.
  EXPECT_EQ(-1, vorn::createUniqueFileOwned(bad, 0600, 0, 0));
  EXPECT_EQ("/tmp/u/noXXXXX1", bad);
}

TEST_F(UniqueFiles, StreamGetsModeAndContent) {
  ::umask(022);
  // An array and not a pointer to a literal, because the X are overwritten in place.
  char templ[] = "/tmp/streamXXXXXX";
  std::ofstream out;
  vorn::openUniqueFileStream(templ, 0606, out);  // fchmod: the umask does not apply
  ASSERT_TRUE(out.is_open());
  EXPECT_NE(std::string("/tmp/streamXXXXXX"), templ);
  out << "line\n";
  // Closing flushes the stream; before that the line may still be in its buffer and not in the
  // file.
  out.close();
  EXPECT_EQ("line\n", vorn_test::readFile(templ));
  // With the umask 022 applied, 0606 would have come out as 0604.
  EXPECT_EQ(0606u, vorn::getFileMode(templ));

  char owned[] = "/tmp/ownedXXXXXX";
  std::ofstream out2;
  vorn::openUniqueFileStreamOwned(owned, 0640, file_testing::NOBODY, file_testing::NOGROUP, out2);
  ASSERT_TRUE(out2.is_open());
  out2.close();
  struct stat st;
  ASSERT_EQ(0, ::stat(owned, &st));
  EXPECT_EQ(file_testing::NOBODY, st.st_uid);
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(UniqueFiles, StreamFailuresThrowAndKeepTheCreatedFile) {
  char bad[] = "/tmp/noXXXXX1";
  std::ofstream out;
  try {
    // The stream variants report by exception and have no descriptor to return; the stream passed
    // in stays closed.
    vorn::openUniqueFileStream(bad, 0600, out);
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: Invalid argument", e.what());
    EXPECT_EQ(-1, e.rc());
  }
  EXPECT_FALSE(out.is_open());

  file_testing::mkdirOwned("/tmp/u", 0755, file_testing::NOBODY, file_testing::NOGROUP);
  std::string result = file_testing::asNobody([] {
    char templ[] = "/tmp/u/fXXXXXX";
    std::ofstream s;
    try {
      // nobody can create the file in this directory but cannot give it to root, so the exception
      // comes after the creation. Unlike createUniqueFileOwned, this function does not remove the
      // file then, and a caller who catches the exception has to do it.
      vorn::openUniqueFileStreamOwned(templ, 0600, 0, 0, s);
      return std::string("no exception");
    } catch (const vorn::SystemException& e) {
      return std::string(e.what()) + (s.is_open() ? " open" : " closed");
    }
  });
  EXPECT_EQ("OS call failed: Operation not permitted closed", result);
  EXPECT_EQ("1\n", vorn_test::commandOutput("ls -A /tmp/u | wc -l"));  // the file stays
}

// ---- writeFile reports its failures ------------------------------------------------

class WriteFailures : public file_testing::PrivateTmpTest {};

TEST_F(WriteFailures, SuccessIsTrue) {
  EXPECT_TRUE(vorn::writeFile("/tmp/f", "content"));
  EXPECT_TRUE(vorn::writeFile("/tmp/empty", ""));
  const int mode = 0640;
  // Large enough to need several writes in usual buffer sizes, and with a mode, so both paths
  // through the function are seen to succeed.
  EXPECT_TRUE(vorn::writeFile("/tmp/g", binaryContent(100000), &mode));
  EXPECT_EQ(binaryContent(100000), vorn_test::readFile("/tmp/g"));
}

TEST_F(WriteFailures, FullDeviceIsReported) {
  // A private node of the full device: every write fails with ENOSPC.
  ASSERT_EQ(0, ::mknod("/tmp/full", S_IFCHR | 0666, makedev(1, 7)));
  // A single byte may wait in a buffer until the file is flushed or closed, so its failure can
  // show as late as that. The large content below reaches the device while it is still being
  // written.
  EXPECT_FALSE(vorn::writeFile("/tmp/full", "x"));
  EXPECT_FALSE(vorn::writeFile("/tmp/full", binaryContent(100000)));
}

TEST_F(WriteFailures, FullFileSystemIsReported) {
  ASSERT_EQ(0, ::mkdir("/tmp/small", 0755));
  std::string err;
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/small", "size=8k", &err)) << err;
  const int mode = 0600;
  // 64 KiB do not fit into 8 KiB. The result is false and not an exception even though a mode is
  // given: the file exists, so its mode can be set, and only a failure of that step throws.
  EXPECT_FALSE(vorn::writeFile("/tmp/small/f", binaryContent(64 * 1024), &mode));
  EXPECT_EQ(0600u, vorn::getFileMode("/tmp/small/f"));  // the mode is still set
}

TEST_F(WriteFailures, ReadOnlyFileSystemIsReported) {
  ASSERT_EQ(0, ::mkdir("/tmp/ro", 0755));
  std::string err;
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/ro", "mode=0755", &err)) << err;
  // Written before the remount, as nothing can be created afterwards.
  vorn_test::writeFile("/tmp/ro/old", "old");
  ASSERT_TRUE(file_testing::remountReadOnly("/tmp/ro", &err)) << err;
  EXPECT_FALSE(vorn::writeFile("/tmp/ro/new", "x"));
  // An existing file must be refused as well, and without being truncated, which the check of its
  // content confirms.
  EXPECT_FALSE(vorn::writeFile("/tmp/ro/old", "x"));
  EXPECT_EQ("old", vorn_test::readFile("/tmp/ro/old"));
}

TEST_F(WriteFailures, UnwritableFileIsReportedToAnOrdinaryUser) {
  file_testing::writeOwned("/tmp/rootonly", "root", 0644);
  // Run as nobody because root is not held back by permission bits. to_string turns the bool into
  // "0" for false.
  EXPECT_EQ("0", file_testing::asNobody([] { return std::to_string(vorn::writeFile("/tmp/rootonly", "x")); }));
  EXPECT_EQ("root", vorn_test::readFile("/tmp/rootonly"));
}

// ---- GetSymLinkPath ----------------------------------------------------------------

class SymLinks : public file_testing::PrivateTmpTest {};

TEST_F(SymLinks, PlainPathComesBackUnchanged) {
  vorn_test::writeFile("/tmp/f", "x");
  // Any old value is replaced on success, even when there was no link to follow.
  std::string out = "old";
  EXPECT_TRUE(GetSymLinkPath("/tmp/f", out, 0));
  EXPECT_EQ("/tmp/f", out);
  EXPECT_TRUE(GetSymLinkPath("/tmp", out, 0));
  EXPECT_EQ("/tmp", out);
}

TEST_F(SymLinks, AbsoluteAndRelativeLinks) {
  ASSERT_EQ(0, ::mkdir("/tmp/x", 0755));
  ASSERT_EQ(0, ::mkdir("/tmp/x/y", 0755));
  vorn_test::writeFile("/tmp/x/y/b", "x");
  // The arguments are in the order of symlink: the text stored in the link first, then the path of
  // the link.
  file_testing::symlinkOwned("b", "/tmp/x/y/a");              // relative: same directory
  file_testing::symlinkOwned("y/a", "/tmp/x/up");             // relative with a directory part
  file_testing::symlinkOwned("/tmp/x/up", "/tmp/abs");        // absolute
  file_testing::symlinkOwned("../y/b", "/tmp/x/y/dotdot");    // kept as written
  std::string out;
  // A relative text is joined to the directory of the link: "/tmp/x/y/" and "b".
  EXPECT_TRUE(GetSymLinkPath("/tmp/x/y/a", out, 0));
  EXPECT_EQ("/tmp/x/y/b", out);
  // Three hops: /tmp/abs leads to /tmp/x/up, whose text "y/a" is joined to /tmp/x and gives
  // /tmp/x/y/a, and that leads to /tmp/x/y/b. Each relative text is taken from the directory of
  // the link just read, not from that of the first one.
  EXPECT_TRUE(GetSymLinkPath("/tmp/abs", out, 0));
  EXPECT_EQ("/tmp/x/y/b", out);
  // The parts are joined but ".." is not folded away. Two results can thus name the same file and
  // still differ as text.
  EXPECT_TRUE(GetSymLinkPath("/tmp/x/y/dotdot", out, 0));
  EXPECT_EQ("/tmp/x/y/../y/b", out);
}

TEST_F(SymLinks, RelativeLinkWithoutSlashContinuesWithTheLinkText) {
  ASSERT_EQ(0, ::mkdir("/tmp/w", 0755));
  vorn_test::writeFile("/tmp/w/b", "x");
  file_testing::symlinkOwned("b", "/tmp/w/a");
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, ::chdir("/tmp/w"));
  std::string out;
  EXPECT_TRUE(GetSymLinkPath("a", out, 0));
  // The link has no directory part to join, so the result stays relative and is valid only from
  // the same working directory.
  EXPECT_EQ("b", out);
  ASSERT_EQ(0, ::chdir(cwd));
}

TEST_F(SymLinks, ChainOfAHundredLinksResolvesAndOneMoreFails) {
  vorn_test::writeFile("/tmp/end", "x");
  std::string prev = "/tmp/end";
  // Link l1 points to the file and each later one to its predecessor, so l100 takes exactly 100
  // hops to reach /tmp/end and l101 takes 101.
  for (int i = 1; i <= 101; ++i) {
    const std::string link = "/tmp/l" + std::to_string(i);
    file_testing::symlinkOwned(prev, link);
    prev = link;
  }
  std::string out;
  EXPECT_TRUE(GetSymLinkPath("/tmp/l100", out, 0));
  EXPECT_EQ("/tmp/end", out);
  logFileUtil("WARN");
  // The result is written only on success, so the caller's old value is still there after the
  // limit is hit.
  out = "untouched";
  EXPECT_FALSE(GetSymLinkPath("/tmp/l101", out, 0));
  EXPECT_EQ("untouched", out);
  // The limit counts hops and does not look for a repeated path. This chain has no loop and would
  // end at /tmp/end, yet it is refused; the warning names the path reached by the last hop.
  EXPECT_EQ((std::vector<std::string>{"WARN  util.file Detected a potential circular sym link in /tmp/end!"}),
            lines());
}

TEST_F(SymLinks, LoopWarnsOnceAtTheHundredAndFirstHop) {
  file_testing::symlinkOwned("/tmp/self", "/tmp/self");
  logFileUtil("TRACE");
  std::string out;
  EXPECT_FALSE(GetSymLinkPath("/tmp/self", out, 0));
  const std::vector<std::string> got = lines();
  // Every hop reads the link and logs its value before the limit is checked: 101 trace lines and
  // then the warning. ASSERT is needed because the lines are indexed below.
  ASSERT_EQ(102u, got.size());
  for (size_t i = 0; i < 101; ++i) EXPECT_EQ("TRACE util.file Value for symlink '/tmp/self' is '/tmp/self'", got[i]);
  EXPECT_EQ("WARN  util.file Detected a potential circular sym link in /tmp/self!", got[101]);
}

TEST_F(SymLinks, MissingPathLeavesOutAlone) {
  logFileUtil("INFO");
  std::string out = "untouched";
  EXPECT_FALSE(GetSymLinkPath("/tmp/missing", out, 0));
  EXPECT_EQ("untouched", out);
  // The link itself exists, but its target does not. The second log line therefore names the
  // target and not the path that was asked for.
  file_testing::symlinkOwned("/tmp/missing", "/tmp/dangling");
  EXPECT_FALSE(GetSymLinkPath("/tmp/dangling", out, 0));
  EXPECT_EQ("untouched", out);
  EXPECT_EQ((std::vector<std::string>{"INFO  util.file Path '/tmp/missing' does not exist!",
                                      "INFO  util.file Path '/tmp/missing' does not exist!"}),
            lines());
}

// ---- PreCopyFile, copyFile and CopyFiles -----------------------------------------------

class Copies : public file_testing::PrivateTmpTest {};

TEST_F(Copies, CopyTakesContentAndModeOfTheResolvedSource) {
  // The source has 0640, the target 0600, and the link in between has a mode of its own. The 0640
  // checked below shows which of them is used.
  vorn_test::writeFile("/tmp/src", binaryContent(20000), 0640);
  file_testing::symlinkOwned("/tmp/src", "/tmp/srclink");
  vorn_test::writeFile("/tmp/dst", "an older and longer content than needed", 0600);
  EXPECT_TRUE(vorn::copyFile("/tmp/srclink", "/tmp/dst"));
  EXPECT_EQ(binaryContent(20000), vorn_test::readFile("/tmp/dst"));
  EXPECT_EQ(0640u, vorn::getFileMode("/tmp/dst"));

  // An empty source still creates the target, sets its mode and counts as success.
  vorn_test::writeFile("/tmp/empty", "", 0604);
  EXPECT_TRUE(vorn::copyFile("/tmp/empty", "/tmp/empty2"));
  EXPECT_EQ("", vorn_test::readFile("/tmp/empty2"));
  EXPECT_EQ(0604u, vorn::getFileMode("/tmp/empty2"));
}

TEST_F(Copies, LinkAtTheTargetIsRemovedNotWrittenThrough) {
  vorn_test::writeFile("/tmp/src", "new", 0644);
  vorn_test::writeFile("/tmp/victim", "keep", 0600);
  // If the copy followed this link, the new content would land in the victim file and change its
  // mode too.
  file_testing::symlinkOwned("/tmp/victim", "/tmp/dst");
  logFileUtil();
  EXPECT_TRUE(vorn::copyFile("/tmp/src", "/tmp/dst"));
  EXPECT_EQ("keep", vorn_test::readFile("/tmp/victim"));
  // lstat is essential here: stat would follow a remaining link and report a regular file as well.
  struct stat st;
  ASSERT_EQ(0, ::lstat("/tmp/dst", &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("new", vorn_test::readFile("/tmp/dst"));
  EXPECT_TRUE(log_testing::contains(
      lines(), "DEBUG util.file Symlink file:'/tmp/dst' is pre-existence, should delete it first"));
}

TEST_F(Copies, LinkAtTheTargetGoesEvenWhenTheCopyFails) {
  vorn_test::writeFile("/tmp/victim", "keep", 0600);
  file_testing::symlinkOwned("/tmp/victim", "/tmp/dst");
  struct stat st;
  // The link at the target is deleted even though the source cannot be resolved, and it is not put
  // back. A failed copy therefore does not leave the target as it was.
  EXPECT_THROW(PreCopyFile("/tmp/missing", "/tmp/dst", st), vorn::IOException);
  EXPECT_NE(0, ::lstat("/tmp/dst", &st));
  EXPECT_EQ("keep", vorn_test::readFile("/tmp/victim"));
}

TEST_F(Copies, UnresolvableSourceThrows) {
  struct stat st;
  try {
    PreCopyFile("/tmp/missing", "/tmp/dst", st);
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    // The message has a line feed between the path and the errno text, which matters to anyone who
    // reads logs line by line.
    EXPECT_STREQ("Failed to get real path for file:'/tmp/missing'\n: No such file or directory", e.what());
    EXPECT_EQ(ENOENT, e.rc());
  }
  vorn_test::writeFile("/tmp/src", "x", 0751);
  file_testing::symlinkOwned("/tmp/src", "/tmp/link");
  // On success the stat buffer describes the file behind the link: a regular file with its 0751,
  // not the link.
  PreCopyFile("/tmp/link", "/tmp/dst", st);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0751u, st.st_mode & 07777);
}

TEST_F(Copies, UnresolvableSourceKeepsItsErrorWhileTheLogFileIsReopened) {
  // A log file of size 0 is rotated and opened anew after every line: the
  // "does not exist" line runs an open between the lookup and the throw.
  log_testing::loadConfig(log_testing::fileConfig("log.util.file: INFO\nlogger.file.maxsize: 0\n"));
  struct stat st;
  // Opening the new log file can change errno. The value from the failed lookup has to be saved
  // before the line is logged, or the message and rc() would report something else.
  const std::optional<vorn::IOException> e =
      vorn_test::caught<vorn::IOException>([&st] { PreCopyFile("/tmp/missing", "/tmp/dst", st); });
  ASSERT_TRUE(e.has_value());
  EXPECT_STREQ("Failed to get real path for file:'/tmp/missing'\n: No such file or directory", e->what());
  EXPECT_EQ(ENOENT, e->rc());
  // The line is looked for in the rotated file, as the log was moved aside right after it was
  // written.
  EXPECT_TRUE(log_testing::contains(log_testing::logBodies(std::string(log_testing::TEST_LOG) + ".1"),
                                    "INFO  util.file Path '/tmp/missing' does not exist!"));
}

TEST_F(Copies, LinkThatCannotBeRemovedThrows) {
  // Removing an entry needs write permission on the directory, not on the link. With 0755 nobody
  // can look into it but not delete from it.
  file_testing::mkdirOwned("/tmp/locked", 0755);
  // The link dangles, yet it is still found and has to go, so the check for a link at the target
  // cannot depend on what it points to.
  file_testing::symlinkOwned("/tmp/elsewhere", "/tmp/locked/dst");
  vorn_test::writeFile("/tmp/src", "x", 0644);
  std::string result = file_testing::asNobody([] {
    struct stat st;
    try {
      PreCopyFile("/tmp/src", "/tmp/locked/dst", st);
      return std::string("no exception");
    } catch (const vorn::IOException& e) {
      return std::string(e.what()) + " " + std::to_string(e.rc());
    }
  });
  EXPECT_EQ("Failed to delete symlink file:'/tmp/locked/dst'\n: Permission denied " + std::to_string(EACCES),
            result);
}

TEST_F(Copies, CopyReportsReadAndWriteFailures) {
  ASSERT_EQ(0, ::mkdir("/tmp/small", 0755));
  std::string err;
  ASSERT_TRUE(file_testing::mountTmpfsWith("/tmp/small", "size=8k", &err)) << err;
  vorn_test::writeFile("/tmp/big", binaryContent(64 * 1024), 0640);
  // A write that fails for lack of room gives false, and the target keeps the partial content with
  // the mode of the source.
  EXPECT_FALSE(vorn::copyFile("/tmp/big", "/tmp/small/big"));
  EXPECT_EQ(0640u, vorn::getFileMode("/tmp/small/big"));

  ASSERT_EQ(0, ::mknod("/tmp/full", S_IFCHR | 0666, makedev(1, 7)));
  EXPECT_FALSE(vorn::copyFile("/tmp/big", "/tmp/full"));

  ASSERT_EQ(0, ::mkdir("/tmp/adir", 0700));
  EXPECT_FALSE(vorn::copyFile("/tmp/adir", "/tmp/fromdir"));  // a directory reads nothing

  file_testing::mkdirOwned("/tmp/u", 0755, file_testing::NOBODY, file_testing::NOGROUP);
  file_testing::writeOwned("/tmp/secret", "secret", 0600);
  // nobody can look up the source but not open it, as it is 0600 for its owner. The expected text
  // is "0", a blank and nothing after it: the copy failed and holds no content.
  EXPECT_EQ("0 ", file_testing::asNobody([] {
              bool ok = vorn::copyFile("/tmp/secret", "/tmp/u/copy");
              return std::to_string(ok) + " " + vorn_test::readFile("/tmp/u/copy");
            }));
}

TEST_F(Copies, FailingChmodThrows) {
  vorn_test::writeFile("/tmp/src", "x", 0644);
  try {
    // The target can be neither opened nor given its mode. The failure to set the mode is what
    // throws, so a missing target directory shows as an exception and not as false.
    vorn::copyFile("/tmp/src", "/tmp/no/dst");
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("OS call failed: No such file or directory", e.what());
    EXPECT_EQ(-1, e.rc());
  }
}

TEST_F(Copies, CopyFilesSelectsNamesWithAMatchAnywhere) {
  ASSERT_EQ(0, ::mkdir("/tmp/from", 0755));
  ASSERT_EQ(0, ::mkdir("/tmp/to", 0755));
  for (const char* name : {"krb5.keytab", "apple", "banana", "cherry", "a"})
    vorn_test::writeFile(std::string("/tmp/from/") + name, name, 0640);

  // Two names start with "a", so an empty target directory shows that the anchor did not match
  // there.
  CopyFiles("/tmp/from", "/tmp/to", "^a");  // the anchors never match at the name's ends
  EXPECT_EQ("", vorn_test::commandOutput("ls /tmp/to"));
  CopyFiles("/tmp/from", "/tmp/to", "e$");
  EXPECT_EQ("", vorn_test::commandOutput("ls /tmp/to"));

  // The pattern may match anywhere in the name: "krb5.keytab" is taken for the "a" near its end,
  // while "cherry" has none and stays behind.
  CopyFiles("/tmp/from", "/tmp/to", "a");
  EXPECT_EQ("a\napple\nbanana\nkrb5.keytab\n", vorn_test::commandOutput("ls /tmp/to"));
  EXPECT_EQ("banana", vorn_test::readFile("/tmp/to/banana"));
  EXPECT_EQ(0640u, vorn::getFileMode("/tmp/to/apple"));

  // The plus sign and the bar work as operators, so patterns are extended regular expressions. In
  // "cherry", "r+" takes both r and is followed by y.
  CopyFiles("/tmp/from", "/tmp/to", "r+y|^$");
  EXPECT_TRUE(exists("/tmp/to/cherry"));
}

TEST_F(Copies, CopyFilesErrors) {
  ASSERT_EQ(0, ::mkdir("/tmp/from", 0755));
  regex_t re;
  // The pattern is compiled here as well to get the code and the text of the C library in use, so
  // the expectation does not depend on their wording. A failed regcomp leaves nothing to free.
  int code = ::regcomp(&re, "a(", REG_EXTENDED);
  ASSERT_NE(0, code);
  char text[4096];
  ::regerror(code, &re, text, sizeof text);
  try {
    CopyFiles("/tmp/from", "/tmp/to", "a(");
    FAIL() << "no exception";
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ(std::string("CopyFiles: Error compiling pattern: ") + text, e.what());
    // For a bad pattern, rc() is the code from regcomp and not an errno value.
    EXPECT_EQ(code, e.rc());
  }
  try {
    // The source directory is opened after the pattern has been compiled, and a failure there has
    // a type of its own, with errno in rc().
    CopyFiles("/tmp/nodir", "/tmp/to", "a");
    FAIL() << "no exception";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_STREQ("Cannot open directory /tmp/nodir: No such file or directory", e.what());
    EXPECT_EQ(ENOENT, e.rc());
  }
  // A copy that throws ends the whole operation.
  file_testing::symlinkOwned("/tmp/missing", "/tmp/from/dangling");
  ASSERT_EQ(0, ::mkdir("/tmp/to", 0755));
  // The name matches "dang" and its link leads nowhere, so the IOException of PreCopyFile passes
  // through CopyFiles to the caller. Files copied before that point would remain.
  EXPECT_THROW(CopyFiles("/tmp/from", "/tmp/to", "dang"), vorn::IOException);
}

}  // namespace
