// The log file destination: choice of destination, the file settings, the
// write cache and the rotation into plain and gzip-compressed backups.
#include "juvo/util/include/logfile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "support/log_testing.h"

using log_testing::fileConfig;
using log_testing::joined;
using log_testing::loadConfig;
using log_testing::logBodies;
using log_testing::TEST_LOG;
using vorn::Logger;

namespace {

// Follows symbolic links, and any stat failure counts as absent, so a path below a missing
// directory gives false too.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The message goes in as an argument of "%s", so a percent sign in it stays text. The fixed logger
// name and level make the body "INFO  rot " plus the message, which the tests below compare.
void info(const char* message) { VORN_LOG(vorn::GetLogger("rot"), Logger::INFO, "%s", message); }

class LogDestinationTest : public log_testing::LogTest {};
class LogRotationTest : public log_testing::LogTest {};

// ---- Destinations ----------------------------------------------------------

TEST_F(LogDestinationTest, FileMeansTheSystemLogFile) {
  // A flush frequency of 1 means no cache, so the line is already on disk when the file is read
  // back two lines later.
  loadConfig("logger.destination: file\nlogger.file.flush.frequency: 1\n");
  info("to the system file");
  EXPECT_EQ((std::vector<std::string>{"INFO  rot to the system file"}), logBodies("/var/log/morvex.log"));
  struct stat st;
  ASSERT_EQ(0, ::stat("/var/log/morvex.log", &st));
  // The mask 07777 drops the file type bits and keeps the permissions, with any setuid, setgid and
  // sticky bits.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ("/var/log/morvex.log", vorn::theFileLogging().path());
}

TEST_F(LogDestinationTest, AnyOtherValueIsAPath) {
  vorn_test::TempDir dir;
  loadConfig("logger.destination: " + dir.file("x.log") + "\nlogger.file.flush.frequency: 1\n");
  info("to my file");
  EXPECT_EQ((std::vector<std::string>{"INFO  rot to my file"}), logBodies(dir.file("x.log")));
  // A path as destination must not also create the system log file; this relies on the test
  // starting without one.
  EXPECT_FALSE(exists("/var/log/morvex.log"));
}

TEST_F(LogDestinationTest, SyslogClosesTheFile) {
  loadConfig(fileConfig());
  info("in the file");
  ASSERT_TRUE(vorn::theFileLogging().isOpen());
  // Loading the new destination is what closes the file, with no explicit close call. The line
  // logged afterwards must be missing from the file.
  loadConfig("logger.destination: syslog\n");
  EXPECT_FALSE(vorn::theFileLogging().isOpen());
  info("not in the file");
  EXPECT_EQ((std::vector<std::string>{"INFO  rot in the file"}), logBodies());
}

TEST_F(LogDestinationTest, UnopenableFileLeavesNoFileOpen) {
  loadConfig("logger.destination: /var/log/missing/dir/x.log\n");
  EXPECT_FALSE(vorn::theFileLogging().isOpen());
  info("goes to syslog");
  // A missing parent directory is not created on the way to opening the log file.
  EXPECT_FALSE(exists("/var/log/missing"));
}

// An open gives mode 0640 to the file it opened, and to nothing else: not
// to what the path names a moment later.
TEST_F(LogDestinationTest, ModeGoesToTheOpenedFileOnly) {
  vorn_test::TempDir dir;
  const std::string file = dir.file("file");
  const std::string other = dir.file("other");
  const std::string path = dir.file("x.log");
  vorn_test::writeFile(file, "", 0600);
  ASSERT_EQ(0, ::mkdir(other.c_str(), 0700));
  // The link starts at the file, so the first open below has something it can open unless the
  // flipper has already switched it.
  ASSERT_EQ(0, ::symlink(file.c_str(), path.c_str()));
  // The path names the file and the directory in turn.
  std::atomic<bool> stop(false);
  // Each turn makes the link under a spare name and renames it over the path. A rename replaces
  // the old link in one step, so the path never goes missing and an open meets either the file or
  // the directory.
  std::thread flipper([&] {
    const std::string next = dir.file("next");
    for (bool toOther = true; !stop; toOther = !toOther) {
      ::unlink(next.c_str());
      if (::symlink((toOther ? other : file).c_str(), next.c_str()) == 0) ::rename(next.c_str(), path.c_str());
    }
  });
  vorn::Properties props;
  // A separate object rather than theFileLogging(), with empty properties, so the reopen loop does
  // not disturb the log the process writes to.
  vorn::FileLogging log;
  log.open(path, props);
  struct stat st;
  int opened = 0;
  // Ends early once the directory no longer has mode 0700; the checks after the join then report
  // it. Otherwise it stops after 5000 reopens.
  for (int i = 0; i < 5000 && ::stat(other.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700; ++i) {
    log.reopen(true);
    // A reopen that meets the directory fails, since a directory cannot be opened for writing.
    // Counting the successes shows that the loop did exercise real opens.
    if (log.isOpen()) ++opened;
  }
  // Must come before the join, or the flipper would loop forever. No assertion may return between
  // starting the thread and joining it, because destroying a joinable std::thread ends the
  // process.
  stop = true;
  flipper.join();
  // Without one successful open, the unchanged mode of the directory would prove nothing.
  EXPECT_GT(opened, 0);
  ASSERT_EQ(0, ::stat(other.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  // The file was created with 0600, so 0640 here shows that an open also sets the mode of a file
  // that already exists.
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(LogDestinationTest, FileSettings) {
  // Each row gives the settings expected from its lines, with defaults for the rest. A negative
  // count or frequency falls back to its default, 5 or 10, while zero is kept. A frequency of 1000
  // is cut to 512, and 0 or 1 leaves no cache. "YES" switches compression on, "on" does not.
  struct Case {
    const char* config;
    // In bytes, while the setting counts units of 1048576: 2 becomes 2097152, and the default
    // 536870912 is 512 units. 4096 units are 2^32, which needs the 64-bit type.
    int64_t maxSize;
    int maxCount;
    bool compress;
    int frequency;
    bool cache;
  } cases[] = {
      {"", 536870912, 5, false, 10, true},
      {"logger.file.maxsize: 2\n", 2 * 1048576, 5, false, 10, true},
      {"logger.file.maxsize: 2048\n", 2048LL * 1048576, 5, false, 10, true},
      {"logger.file.maxsize: 4096\n", 4096LL * 1048576, 5, false, 10, true},
      {"logger.file.maxsize: 0\nlogger.file.maxcount: 0\n", 0, 0, false, 10, true},
      {"logger.file.maxcount: -3\nlogger.file.zip.backup: YES\n", 536870912, 5, true, 10, true},
      {"logger.file.zip.backup: on\nlogger.file.flush.frequency: 1000\n", 536870912, 5, false, 512, true},
      {"logger.file.flush.frequency: -1\n", 536870912, 5, false, 10, true},
      {"logger.file.flush.frequency: 1\n", 536870912, 5, false, 1, false},
      {"logger.file.flush.frequency: 0\n", 536870912, 5, false, 0, false},
  };
  for (const Case& c : cases) {
    // Each row loads a whole new configuration over the previous one, so a setting left over from
    // the row before would show up as a wrong default.
    loadConfig(std::string("logger.destination: ") + TEST_LOG + "\n" + c.config);
    vorn::FileLogging& f = vorn::theFileLogging();
    EXPECT_EQ(c.maxSize, f.maxSize()) << c.config;
    EXPECT_EQ(c.maxCount, f.maxCount()) << c.config;
    EXPECT_EQ(c.compress, f.compress()) << c.config;
    EXPECT_EQ(c.frequency, f.flushFrequency()) << c.config;
    EXPECT_EQ(c.cache, f.hasCache()) << c.config;
  }
}

TEST_F(LogDestinationTest, CacheWritesEveryNLines) {
  loadConfig(std::string("logger.destination: ") + TEST_LOG + "\nlogger.file.flush.frequency: 3\n");
  info("one");
  info("two");
  EXPECT_TRUE(logBodies().empty()) << joined(logBodies());
  info("three");
  EXPECT_EQ((std::vector<std::string>{"INFO  rot one", "INFO  rot two", "INFO  rot three"}), logBodies());
  info("four");
  // The fourth line starts a new round of three and stays in the cache, so the file still holds
  // three.
  EXPECT_EQ(3u, logBodies().size());
  // Reconfiguration closes the file, which writes out what is cached.
  loadConfig(fileConfig());
  EXPECT_EQ(4u, logBodies().size());
}

TEST_F(LogDestinationTest, NoCacheWritesEveryLineAtOnce) {
  loadConfig(fileConfig());
  EXPECT_FALSE(vorn::theFileLogging().hasCache());
  for (int i = 0; i < 3; ++i) {
    info("line");
    // The count is checked after each line, as a check after the loop could not tell immediate
    // writes from a late flush.
    EXPECT_EQ(static_cast<size_t>(i + 1), logBodies().size());
  }
}

// ---- The write cache ---------------------------------------------------------

struct TmpFile {
  // The system deletes a tmpfile when it is closed. The tests declare it before their cache, so it
  // is closed after the cache has been destroyed.
  TmpFile() : f(std::tmpfile()) {}
  ~TmpFile() { std::fclose(f); }
  // Shows what the cache has handed to the file so far; it does not flush the cache itself.
  // Seeking back to the end lets later writes append, and the C library requires such a seek
  // between reading and writing one stream.
  std::string content() {
    std::fflush(f);
    std::string all;
    std::rewind(f);
    // An int, so that EOF stays distinct from a byte of value 0xff.
    int c;
    while ((c = std::fgetc(f)) != EOF) all += static_cast<char>(c);
    std::fseek(f, 0, SEEK_END);
    return all;
  }
  FILE* f;
};

TEST(LogCache, FullBufferIsFlushedAndTheCopyContinues) {
  TmpFile file;
  vorn::LogCache cache(8, file.f);
  cache.append("abcdefghij");  // 7 fit (the limit is one byte before the end)
  EXPECT_EQ("abcdefg", file.content());
  // Ten characters came in and seven were flushed, which leaves "hij" in the buffer.
  EXPECT_EQ(3u, cache.used());
  cache.putChar('k');
  cache.flush();
  EXPECT_EQ("abcdefghijk", file.content());
  EXPECT_EQ(0u, cache.used());
}

TEST(LogCache, PutCharFlushesAFullBufferFirst) {
  TmpFile file;
  vorn::LogCache cache(4, file.f);
  cache.append("abc");
  EXPECT_EQ("", file.content());
  // Size 4 holds three characters. "abc" fills the buffer without a flush; the next character
  // forces one and is then alone in it.
  cache.putChar('d');
  EXPECT_EQ("abc", file.content());
  EXPECT_EQ(1u, cache.used());
}

TEST(LogCache, AppendFormattedTakes1023Characters) {
  TmpFile file;
  // Larger than the text, so the cut to 1023 comes from the formatting and not from a full buffer.
  vorn::LogCache cache(4096, file.f);
  std::string text(2000, 'y');
  cache.appendFormatted(text.c_str());
  cache.flush();
  EXPECT_EQ(std::string(1023, 'y'), file.content());
}

TEST(LogCache, WithoutAFileDataIsDiscarded) {
  TmpFile file;
  // With no file set, flush drops "lost". The later resize supplies both a size and a file, and
  // nothing from before may turn up there.
  vorn::LogCache cache(16);
  cache.append("lost");
  cache.flush();
  cache.resize(32, file.f);
  EXPECT_EQ(32u, cache.size());
  cache.append("kept");
  cache.flush();
  EXPECT_EQ("kept", file.content());
}

// ---- Rotation ----------------------------------------------------------------

std::string rotationConfig(const std::string& extra) {
  // Frequency 1 flushes after each line, which makes each line a chance to rotate. The extra
  // settings must be whole lines, each with its newline.
  return std::string("logger.destination: ") + TEST_LOG + "\nlogger.file.flush.frequency: 1\n" + extra;
}

// Number 1 is the newest backup; for 2 with gz set the name is the log path plus ".2.gz".
std::string backup(int i, bool gz = false) {
  return std::string(TEST_LOG) + "." + std::to_string(i) + (gz ? ".gz" : "");
}

TEST_F(LogRotationTest, BackupsShiftAndTheOldestGoes) {
  vorn_test::writeFile(TEST_LOG, "old\n");
  vorn_test::writeFile(backup(1), "one\n");
  vorn_test::writeFile(backup(2), "two\n");
  vorn_test::writeFile(backup(3), "three\n");
  // Size 0 rotates after the first line. With a count of 3, "three" is dropped, "two" moves to 3,
  // "one" to 2 and the log itself to 1.
  loadConfig(rotationConfig("logger.file.maxsize: 0\nlogger.file.maxcount: 3\n"));
  info("rotated");

  EXPECT_EQ("two\n", vorn_test::readFile(backup(3)));
  EXPECT_EQ("one\n", vorn_test::readFile(backup(2)));
  std::vector<std::string> first = logBodies(backup(1));
  // The line is appended first and the rotation follows, so the old content and the new line land
  // in the same backup.
  EXPECT_EQ((std::vector<std::string>{"old", "INFO  rot rotated"}), first);
  EXPECT_FALSE(exists(backup(4)));
  EXPECT_TRUE(exists(TEST_LOG));
  EXPECT_EQ("", vorn_test::readFile(TEST_LOG));
  EXPECT_TRUE(vorn::theFileLogging().isOpen());
}

TEST_F(LogRotationTest, MaxSizeZeroRotatesAtEveryFlush) {
  loadConfig(rotationConfig("logger.file.maxsize: 0\n"));
  info("first");
  info("second");
  info("third");
  // Three lines give three rotations, each pushing the earlier ones up by one, so the last line is
  // in backup 1.
  EXPECT_EQ((std::vector<std::string>{"INFO  rot third"}), logBodies(backup(1)));
  EXPECT_EQ((std::vector<std::string>{"INFO  rot second"}), logBodies(backup(2)));
  EXPECT_EQ((std::vector<std::string>{"INFO  rot first"}), logBodies(backup(3)));
  EXPECT_FALSE(exists(backup(4)));
  EXPECT_TRUE(logBodies().empty());
}

TEST_F(LogRotationTest, MaxCountZeroNeverRenames) {
  loadConfig(rotationConfig("logger.file.maxsize: 0\nlogger.file.maxcount: 0\n"));
  info("first");
  info("second");
  EXPECT_FALSE(exists(backup(1)));
  // With no backups allowed the file keeps growing, even though size 0 asks for a rotation at each
  // flush.
  EXPECT_EQ((std::vector<std::string>{"INFO  rot first", "INFO  rot second"}), logBodies());
}

TEST_F(LogRotationTest, CacheRotatesAfterItsFlush) {
  loadConfig(std::string("logger.destination: ") + TEST_LOG +
             "\nlogger.file.flush.frequency: 2\nlogger.file.maxsize: 0\n");
  info("first");
  // The size is looked at after a flush, and with a frequency of 2 the first line has not been
  // flushed yet.
  EXPECT_FALSE(exists(backup(1)));
  info("second");
  EXPECT_EQ((std::vector<std::string>{"INFO  rot first", "INFO  rot second"}), logBodies(backup(1)));
}

TEST_F(LogRotationTest, LargeMaxSizeDoesNotRotateASmallFile) {
  // 2048 units are 2^31 bytes and 4096 are 2^32. Held in 32 bits they would turn negative or zero,
  // and the small file would rotate at once.
  for (const char* size : {"2048", "4096"}) {
    loadConfig(rotationConfig(std::string("logger.file.maxsize: ") + size + "\n"));
    info(size);
  }
  EXPECT_FALSE(exists(backup(1)));
  EXPECT_EQ((std::vector<std::string>{"INFO  rot 2048", "INFO  rot 4096"}), logBodies());
}

TEST_F(LogRotationTest, CompressedBackups) {
  vorn_test::writeFile(backup(1), "stale plain backup\n");
  loadConfig(rotationConfig("logger.file.maxsize: 0\nlogger.file.maxcount: 3\nlogger.file.zip.backup: true\n"));
  const char* lines[] = {"first", "second", "third", "fourth"};
  // Four lines make four rotations with room for three backups, so "first" is gone and backups 1
  // to 3 hold "fourth", "third" and "second".
  for (const char* l : lines) info(l);

  EXPECT_FALSE(exists(backup(4, true)));
  EXPECT_EQ("stale plain backup\n", vorn_test::readFile(backup(1)));  // plain backups are not touched
  for (int i = 1; i <= 3; ++i) {
    const std::string name = backup(i, true);
    ASSERT_TRUE(exists(name)) << name;
    EXPECT_EQ(0, vorn_test::runCommand("gzip -t '" + name + "'")) << name;
    std::string plain = vorn_test::commandOutput("zcat '" + name + "'");
    // Backup 1 maps to lines[3] and backup 3 to lines[1].
    std::string expected = std::string("INFO  rot ") + lines[4 - i];
    ASSERT_GT(plain.size(), expected.size() + 1);
    // Cuts off the time, host, program and pid, which end in "]: ", and compares the rest up to
    // the end of the file, so a second line would fail.
    EXPECT_EQ(expected + "\n", plain.substr(plain.find("]: ") + 3)) << name;
  }
  EXPECT_EQ("", vorn_test::readFile(TEST_LOG));
}

TEST_F(LogRotationTest, FailedCompressionKeepsTheLogFile) {
  // A small file system: the compressed copy of an incompressible log file
  // does not fit beside it.
  ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", nullptr, "size=64k,mode=0755"));
  // The log takes 40960 of the 65536 bytes. Random data does not shrink, so a compressed copy
  // would need about as much again.
  ASSERT_EQ(0, vorn_test::runCommand(std::string("head -c 40960 /dev/urandom > ") + TEST_LOG));
  const std::string before = vorn_test::readFile(TEST_LOG);
  ASSERT_EQ(40960u, before.size());

  loadConfig(rotationConfig("logger.file.maxsize: 0\nlogger.file.zip.backup: true\n"));
  info("kept");
  const std::string after = vorn_test::readFile(TEST_LOG);
  ASSERT_GT(after.size(), before.size());
  // The original bytes must come first and unchanged. The new line is then searched for behind
  // them, because the write succeeded before the compression failed.
  EXPECT_EQ(before, after.substr(0, before.size()));
  EXPECT_NE(std::string::npos, after.find("INFO  rot kept\n", before.size()));
  EXPECT_TRUE(vorn::theFileLogging().isOpen());
}

}  // namespace
