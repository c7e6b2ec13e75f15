// The settings store on real files: "voru." + name in "/var/morvex/", written
// atomically, read through the cache, overridden from the configuration, kept
// apart for non-root processes, and the cleaning of leftover temporary files.
// Every test runs as root in a private mount namespace with fresh /var,
// /var/morvex, /etc/morvex and /tmp; the unprivileged cases run in a child
// process that drops to uid and gid 65534.
#include "juvo/util/include/setting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

// The closing slash is needed, since paths are built by plain concatenation, as in kData + "voru."
// + name.
const std::string kData = "/var/morvex/";
// Both the uid and the gid of the unprivileged child, and the owner given to files that should
// count as its own.
const uid_t kNobody = 65534;

// Expected messages take their system text from strerror, so they follow the C library's wording.
std::string errText(int err) { return std::strerror(err); }

using vorn_test::throwsWith;

// Uses lstat, so a dangling symbolic link counts as present.
bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Describes a link itself, not its target. If lstat fails the zeroed struct is returned, so a
// missing file shows mode 0, time 0 and inode 0.
struct stat statOf(const std::string& path) {
  struct stat st;
  std::memset(&st, 0, sizeof st);
  ::lstat(path.c_str(), &st);
  return st;
}

mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

using file_testing::entries;

// The temporary files of writes (left over ones would show a failed cleanup).
std::set<std::string> tempFiles(const std::string& dir) {
  // Matches the upper-case mark that the store puts into its own temporary names, as in
  // "voru.forest.VORU.TEMP.XXXXXX".
  std::set<std::string> names;
  for (const auto& name : entries(dir))
    if (name.find(".VORU.TEMP") != std::string::npos) names.insert(name);
  return names;
}

// lutimes sets the time of a link itself; utimes would follow the dangling link of the sweep test
// and fail. The ASSERT leaves this helper only, and the calling test goes on.
void setMtime(const std::string& path, time_t when) {
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(0, ::lutimes(path.c_str(), tv)) << path;
}

// Uses the uid as the group too. Giving a file to another user needs root, so this is called in
// the parent or by a plant function, not in the unprivileged child.
void writeAs(const std::string& path, const std::string& content, mode_t mode, uid_t uid) {
  vorn_test::writeFile(path, content, mode);
  ASSERT_EQ(0, ::lchown(path.c_str(), uid, uid)) << path;
}

// Runs body in a child process as uid/gid 65534 (nobody, no supplementary
// groups) and expects it to finish without a failed expectation.
void runAsNobody(const std::function<void()>& body) {
  // Expectations that fail in the child are not counted in the parent, so the result travels back
  // as text and is checked there.
  const std::string outcome = file_testing::asNobody([&body] {
    ::alarm(60);  // a read that blocks ends the child instead of the run
    std::string result;
    try {
      body();
      // HasFailure covers the test as a whole, so a failure recorded before the child started also
      // yields "failed".
      result = ::testing::Test::HasFailure() ? "failed" : "passed";
    } catch (const std::exception& e) {
      result = std::string("unexpected exception: ") + e.what();
    }
    std::fflush(nullptr);  // the child's failure reports
    return result;
  });
  EXPECT_EQ("passed", outcome) << "the unprivileged part failed (see its output above)";
}

// Tests run so far in this process (CTest gives each test a process of its own).
int gTestsInProcess = 0;

// Gives each test empty directories, an empty configuration, an empty cache and the default data
// directory. Tests that change the data directory or the configuration rely on SetUp to put them
// back.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ++gTestsInProcess;
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    // A fresh /var first, so that nothing this test creates (the data
    // directory, the private temporary directory) reaches the machine's own.
    ASSERT_TRUE(vorn_test::mountTmpfs("/var", &err)) << err;
    // A mount of its own lets a test turn the data directory read-only while the rest of /var
    // stays writable.
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    // The unprivileged child creates its files here, so the fresh /tmp needs the usual
    // world-writable, sticky mode.
    ASSERT_EQ(0, ::chmod("/tmp", 01777));
    ASSERT_EQ(0, ::mkdir("/var/log", 0755));
    // Has to come before chgDataDir: it leaves the cache empty, and the directory cannot be
    // changed while settings are cached.
    loadConfig("");
    chgDataDir(kData);
  }

  // Writes the configuration, reloads it and starts with an empty cache (the
  // load reads the host variables through the store).
  void loadConfig(const std::string& content) {
    vorn_test::writeFile("/etc/morvex/morvex.conf", content, 0644);
    vorn::Props(false, true);
    vorn::clearSettingsCache();
  }

  // Goes past the store: nothing is trimmed, checked or cached. The file lands in kData even after
  // a test has called chgDataDir.
  void writeSetting(const std::string& name, const std::string& content, mode_t mode = 0644) {
    vorn_test::writeFile(kData + "voru." + name, content, mode);
  }
};

// ---- Writing and reading -------------------------------------------------------

TEST_F(SettingsTest, SaveWritesTrimmedValueCacheKeepsItAsGiven) {
  // The file gets the trimmed text while the cache keeps the argument as given, so this process
  // reads back the blanks and a new one does not. Without an access argument the mode is 0600.
  vorn::saveSetting(SETTING_MACHINE_SITE, "  Default-First-Site-Name\n");
  EXPECT_EQ("Default-First-Site-Name", vorn_test::readFile(kData + "voru.site"));
  EXPECT_EQ(0600u, modeOf(kData + "voru.site"));
  EXPECT_EQ("  Default-First-Site-Name\n", vorn::loadSetting("site"));
  vorn::clearSettingsCache();  // as a new process would
  EXPECT_EQ("Default-First-Site-Name", vorn::loadSetting("site"));
}

TEST_F(SettingsTest, AccessGivesTheFileMode) {
  // Public gives 0644; private and default both give 0600.
  vorn::saveSetting("domain", "example.com", vorn::SETTING_PUBLIC);
  vorn::saveSetting("hostsid", "S-1-5-21-1", vorn::SETTING_PRIVATE);
  vorn::saveSetting("zone", "abc", SETTING_DEFAULT);
  EXPECT_EQ(0644u, modeOf(kData + "voru.domain"));
  EXPECT_EQ(0600u, modeOf(kData + "voru.hostsid"));
  EXPECT_EQ(0600u, modeOf(kData + "voru.zone"));
  EXPECT_EQ(::geteuid(), statOf(kData + "voru.domain").st_uid);
}

TEST_F(SettingsTest, WriteReplacesTheFileThroughRename) {
  vorn::saveSetting("domain", "old.example.com", vorn::SETTING_PUBLIC);
  // Holds on to the old inode, which outlives the rename that takes its name away.
  int before = ::open((kData + "voru.domain").c_str(), O_RDONLY);
  ASSERT_GE(before, 0);
  vorn::saveSetting("domain", "new.example.com", vorn::SETTING_PUBLIC);
  // The reader that had the old file open still sees it whole: the new
  // value arrived as a new file, not by rewriting the old one.
  char buf[64] = {0};
  // "old.example.com" has 15 characters. Reading at most 63 bytes into the zeroed buffer leaves a
  // terminating NUL for the string comparison.
  ASSERT_EQ(15, ::pread(before, buf, sizeof buf - 1, 0));
  EXPECT_STREQ("old.example.com", buf);
  ::close(before);
  EXPECT_EQ("new.example.com", vorn_test::readFile(kData + "voru.domain"));
  // The temporary file has become the setting file, so no second name is left behind.
  EXPECT_EQ((std::set<std::string>{"voru.domain"}), entries(kData));
}

TEST_F(SettingsTest, EmptyOrBlankValueRemovesTheFile) {
  // Both values are empty once trimmed, which deletes the file. The cache still holds the text as
  // given, so the load below returns it instead of reporting a missing file.
  for (const char* value : {"", "   \t\n"}) {
    vorn::saveSetting("forest", "example.com");
    ASSERT_TRUE(present(kData + "voru.forest"));
    vorn::saveSetting("forest", value);
    EXPECT_FALSE(present(kData + "voru.forest")) << "value \"" << value << "\"";
    EXPECT_EQ(value, vorn::loadSetting("forest"));
  }
}

TEST_F(SettingsTest, EmptyFileReadsAsEmptyAndIsCached) {
  writeSetting("schema", "");
  EXPECT_EQ("", vorn::loadSetting("schema"));
  ASSERT_EQ(0, ::unlink((kData + "voru.schema").c_str()));
  // An empty value is cached like another one; were it taken for "not cached", this load would
  // fail on the deleted file.
  EXPECT_EQ("", vorn::loadSetting("schema"));  // from the cache
}

TEST_F(SettingsTest, CachedValueHidesLaterFileChanges) {
  writeSetting("site", "First");
  EXPECT_EQ("First", vorn::loadSetting("site"));
  writeSetting("site", "Second");
  // The cache does not look at the file again, so an outside change shows up only after
  // clearSettingsCache.
  EXPECT_EQ("First", vorn::loadSetting("site"));
  vorn::clearSettingsCache();
  EXPECT_EQ("Second", vorn::loadSetting("site"));
}

TEST_F(SettingsTest, MissingFileThrowsAndNothingIsCached) {
  const std::string path = kData + "voru.nothere";
  EXPECT_TRUE(throwsWith<vorn::IOException>([] { vorn::loadSetting("nothere"); },
                                             "Cannot open file " + path + ": " + errText(ENOENT), ENOENT));
  // The default is handed back but not cached, and neither is the failure, so the file written
  // next is found at once.
  EXPECT_EQ("fallback", vorn::loadSettingWithDefault("nothere", "fallback"));
  writeSetting("nothere", "now");
  EXPECT_EQ("now", vorn::loadSetting("nothere"));
}

TEST_F(SettingsTest, ReadSettingFileOfAnotherDirectory) {
  vorn_test::writeFile("/var/morvex/other/voru.site", "  Elsewhere \n");
  EXPECT_EQ("Elsewhere", vorn::readSettingFile("site", "/var/morvex/other"));
  // The directory may be given with or without its closing slash.
  EXPECT_EQ("Elsewhere", vorn::readSettingFile("site", "/var/morvex/other/"));
  writeSetting("site", "Here");
  EXPECT_EQ("Here", vorn::readSettingFile("site"));
}

// A value length for a setting name, and whether the store accepts it on both write and read.
struct SizeCase {
  const char* name;
  size_t size;
  bool passes;
};

// The limit of 1024 is inclusive: 1024 passes and 1025 does not. "trusts", "cloud.connectors",
// "altupn" and names that start with "dc." may be longer. The "dc." prefix matches in either case,
// but "Trusts" is held to the limit, and so is "dcx", which lacks the dot.
const SizeCase kSizeCases[] = {
    {"site", 1024, true},           {"site", 1025, false},
    {"trusts", 5000, true},         {"cloud.connectors", 5000, true},
    {"altupn", 5000, true},         {"dc.example.com", 5000, true},
    {"DC.Example.COM", 5000, true}, {"Trusts", 1025, false},
    {"dcx", 1025, false},
};

TEST_F(SettingsTest, SizeLimitOnWriteAndRead) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    const std::string value(c.size, 'v');
    const std::string path = kData + "voru." + c.name;
    ::unlink(path.c_str());
    // "site" appears in two rows, so neither the file nor the cached value of the first may reach
    // the second.
    vorn::clearSettingsCache();
    if (c.passes) {
      vorn::saveSetting(c.name, value);
      EXPECT_EQ(value, vorn_test::readFile(path));
      vorn::clearSettingsCache();
      EXPECT_EQ(value, vorn::loadSetting(c.name));
    } else {
      // Both directions share this text after their verb; for the second row the write reports
      // "Write voru.site: size(1025) exceeds maximum (1024)".
      const std::string tail = std::string(" voru.") + c.name + ": size(" + std::to_string(c.size) +
                               ") exceeds maximum (1024)";
      EXPECT_TRUE(throwsWith<vorn::IOException>([&] { vorn::saveSetting(c.name, value); }, "Write" + tail, -1));
      EXPECT_FALSE(present(path));
      EXPECT_EQ((std::set<std::string>{}), tempFiles(kData));
      // Saving refuses a value this long, so the file for the read check is written directly.
      writeSetting(c.name, value);
      vorn::clearSettingsCache();
      EXPECT_TRUE(throwsWith<vorn::IOException>([&] { vorn::loadSetting(c.name); }, "Read" + tail, -1));
      ASSERT_EQ(0, ::unlink(path.c_str()));
    }
  }
}

// File content as found on disk; value is looked at only when readable is true.
struct ContentCase {
  const char* content;
  bool readable;
  const char* value;
};

// Line feeds inside the text are kept, blanks around it are trimmed, and bytes from 0x80 up pass
// even when they are not valid UTF-8. Tab, carriage return, bell and 0x7f are refused, the
// carriage return even at the end of a line.
const ContentCase kContentCases[] = {
    {"one\ntwo\n", true, "one\ntwo"},
    {"\n  padded  \n\n", true, "padded"},
    {"caf\xc3\xa9 \xff", true, "caf\xc3\xa9 \xff"},
    {"tab\there", false, ""},
    {"cr\r\n", false, ""},
    {"bell\a", false, ""},
    {"del\x7f", false, ""},
};

TEST_F(SettingsTest, ControlCharactersOtherThanLineFeedAreRefusedOnRead) {
  for (const ContentCase& c : kContentCases) {
    SCOPED_TRACE(c.content);
    // A readable row leaves its value in the cache, which would otherwise answer for the next
    // row's file.
    vorn::clearSettingsCache();
    writeSetting("zonename", c.content);
    if (c.readable) {
      EXPECT_EQ(c.value, vorn::loadSetting("zonename"));
    } else {
      EXPECT_TRUE(throwsWith<vorn::BadDataException>(
          [] { vorn::loadSetting("zonename"); },
          "Control character is disallowed in /var/morvex/voru.zonename file.", -1));
    }
  }
}

TEST_F(SettingsTest, TabIsWrittenButCannotBeReadBack) {
  // Control characters are checked on reading, not on writing. The cached copy hides this until
  // the cache is cleared.
  vorn::saveSetting("zonename", "a\tb");
  EXPECT_EQ("a\tb", vorn_test::readFile(kData + "voru.zonename"));
  EXPECT_EQ("a\tb", vorn::loadSetting("zonename"));  // cached
  vorn::clearSettingsCache();
  EXPECT_THROW(vorn::loadSetting("zonename"), vorn::BadDataException);
}

TEST_F(SettingsTest, UnchangedValueIsNotRewrittenUnlessForced) {
  vorn::saveSetting("site", "Site-A");
  const std::string path = kData + "voru.site";
  // An old time and the inode number mark the file: a write through rename would change both.
  setMtime(path, 1000000000);
  ino_t inode = statOf(path).st_ino;
  // The comparison is made on the trimmed text, so " Site-A \n" equals the stored "Site-A" and the
  // file is left alone.
  vorn::saveSetting("site", " Site-A \n");
  EXPECT_EQ(1000000000, statOf(path).st_mtime);
  EXPECT_EQ(inode, statOf(path).st_ino);
  // The fourth argument asks for queueing on failure, the last one forces the write. The old file
  // still exists while its replacement is created, so the two inode numbers must differ.
  vorn::saveSetting("site", "Site-A", vorn::SETTING_PRIVATE, false, true);
  EXPECT_NE(1000000000, statOf(path).st_mtime);
  EXPECT_NE(inode, statOf(path).st_ino);
}

TEST_F(SettingsTest, ExistenceAndTime) {
  EXPECT_FALSE(vorn::settingFileExists("site"));
  // A missing file has time 0 rather than raising an error.
  EXPECT_EQ(0, vorn::getSettingFileTime("site"));
  writeSetting("site", "x");
  setMtime(kData + "voru.site", 1234567890);
  EXPECT_TRUE(vorn::settingFileExists("site"));
  EXPECT_EQ(1234567890, vorn::getSettingFileTime("site"));
}

// ---- Configuration overrides -----------------------------------------------------

TEST_F(SettingsTest, ConfigurationOverrideWinsUnlessFileOnly) {
  // The property is spelled "VORU.Site" but asked for as "site", so the lookup ignores case.
  loadConfig("VORU.Site: Override-Site\n");
  EXPECT_EQ("Override-Site", vorn::loadSetting("site"));
  // The second argument skips the override and goes to the file, which does not exist yet.
  EXPECT_TRUE(throwsWith<vorn::IOException>([] { vorn::loadSetting("site", true); },
                                             "Cannot open file /var/morvex/voru.site: " + errText(ENOENT), ENOENT));
  writeSetting("site", "File-Site");
  EXPECT_EQ("Override-Site", vorn::loadSetting("site"));
  EXPECT_EQ("File-Site", vorn::loadSettingFromFile("site"));
  // Reading the file in between must not displace the override.
  EXPECT_EQ("Override-Site", vorn::loadSetting("site"));  // the override is not cached over
}

struct DisabledCase {
  const char* value;
  bool disabled;
};

// "yes", "true" and "1" in upper or lower case turn the files off; other words, "on" among them,
// leave them in use.
const DisabledCase kDisabledCases[] = {
    {"yes", true}, {"TRUE", true}, {"1", true}, {"Yes", true}, {"no", false}, {"0", false}, {"on", false},
};

TEST_F(SettingsTest, FilesDisabledSwitch) {
  for (const DisabledCase& c : kDisabledCases) {
    SCOPED_TRACE(c.value);
    loadConfig(std::string("voru.files.disabled: ") + c.value + "\n");
    writeSetting("zone", "from-file");
    if (c.disabled) {
      // The file exists, yet it is not opened. The code is -1 because no system call failed.
      EXPECT_TRUE(throwsWith<vorn::IOException>(
          [] { vorn::loadSetting("zone"); },
          "No property found for zone and file I/O disabled in properties file", -1));
      // A load that asks for the file alone is not stopped by the switch.
      EXPECT_EQ("from-file", vorn::loadSetting("zone", true));
    } else {
      EXPECT_EQ("from-file", vorn::loadSetting("zone"));
    }
    ASSERT_EQ(0, ::unlink((kData + "voru.zone").c_str()));
  }
}

TEST_F(SettingsTest, SaveWithFilesDisabledSetsOverrideAndWritesNothing) {
  loadConfig("voru.files.disabled: yes\n");
  // With files off the value becomes the in-memory property "voru.zone", which later loads find as
  // an override. It reaches neither the data directory nor the configuration file.
  vorn::saveSetting("zone", "memory-only");
  EXPECT_EQ("memory-only", vorn::Props()->getProperty("voru.zone"));
  EXPECT_EQ("memory-only", vorn::loadSetting("zone"));
  EXPECT_EQ((std::set<std::string>{}), entries(kData));
  EXPECT_EQ(std::string::npos, vorn_test::readFile("/etc/morvex/morvex.conf").find("memory-only"));
}

// ---- Data directory ------------------------------------------------------------------

TEST_F(SettingsTest, ChangingDataDirectoryOnlyWhileCacheIsEmpty) {
  chgDataDir("/var/morvex/elsewhere/");
  EXPECT_EQ("/var/morvex/elsewhere/", vorn::getDataDir());
  // This file goes to kData, not to the new directory, so the next call falls back to its default
  // and leaves the cache empty.
  writeSetting("site", "x");
  vorn::loadSettingWithDefault("site", "");
  // Caches a value; from here on chgDataDir throws and the directory stays as it is.
  vorn::saveSetting("domain", "example.com");
  EXPECT_EQ("example.com", vorn_test::readFile("/var/morvex/elsewhere/voru.domain"));
  EXPECT_TRUE(throwsWith<vorn::AlreadyException>([] { chgDataDir(kData); }, "change data dir", -1));
  EXPECT_EQ("/var/morvex/elsewhere/", vorn::getDataDir());
}

TEST_F(SettingsTest, WriteCreatesTheDataDirectoryWithMode0755) {
  ::umask(077);
  // Under the umask of 077 a plain mkdir with 0755 would give 0700, so the store has to set the
  // mode itself, for each directory on the path that it creates. The umask belongs to the whole
  // process and is put back afterwards.
  chgDataDir("/var/morvex/a/b/");
  vorn::saveSetting("domain", "example.com");
  ::umask(022);
  EXPECT_EQ(0755u, modeOf("/var/morvex/a"));
  EXPECT_EQ(0755u, modeOf("/var/morvex/a/b"));
  EXPECT_EQ("example.com", vorn_test::readFile("/var/morvex/a/b/voru.domain"));
  // Removes the last directory together with the setting in it, but not its parent.
  vorn::removeDataDir();
  EXPECT_FALSE(present("/var/morvex/a/b"));
  EXPECT_TRUE(present("/var/morvex/a"));
}

TEST_F(SettingsTest, DataDirectoryBelowPrecreateIsRecreatedEmpty) {
  vorn_test::writeFile("/var/olvanti/tmp/precreate/run/voru.old", "old");
  // The narrower mode shows that an existing precreate directory is set to 0755, not just left in
  // place. The directory below it loses its old content.
  ASSERT_EQ(0, ::chmod("/var/olvanti/tmp/precreate", 0700));
  chgDataDir("/var/olvanti/tmp/precreate/run/");
  createDataDir();
  EXPECT_EQ(0755u, modeOf("/var/olvanti/tmp/precreate"));
  EXPECT_EQ(0755u, modeOf("/var/olvanti/tmp/precreate/run"));
  EXPECT_EQ((std::set<std::string>{}), entries("/var/olvanti/tmp/precreate/run"));
}

TEST_F(SettingsTest, NonRootPrecreateAreaIsWorldWritableAndSticky) {
  // The child creates /tmp/precreate itself and so owns it, which changing its mode requires. As
  // non-root the area gets 01777 instead of 0755, while the directory inside keeps 0755.
  runAsNobody([] {
    vorn_test::writeFile("/tmp/precreate/run/voru.old", "old");
    chgDataDir("/tmp/precreate/run/");
    createDataDir();
    EXPECT_EQ(01777u, modeOf("/tmp/precreate"));
    EXPECT_EQ(0755u, modeOf("/tmp/precreate/run"));
    EXPECT_EQ((std::set<std::string>{}), entries("/tmp/precreate/run"));
  });
}

// ---- Retrying failed writes -------------------------------------------------------

TEST_F(SettingsTest, FailedWriteIsQueuedAndFlushedLater) {
  vorn::saveSetting("domain", "example.com");  // the first flush has run
  // Creating a file now fails with EROFS, for root too.
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << errText(errno);
  // Without the retry flag the failure goes to the caller, and the message names the temporary
  // file's template, since that is what could not be opened.
  EXPECT_TRUE(throwsWith<vorn::IOException>(
      [] { vorn::saveSetting("forest", "example.com"); },
      "Cannot open file /var/morvex/voru.forest.VORU.TEMP.XXXXXX: " + errText(EROFS), EROFS));
  vorn::saveSetting("site", "Queued-Site", vorn::SETTING_PUBLIC, true);
  vorn::saveSetting("zone", "Queued-Zone", vorn::SETTING_PRIVATE, true);
  // A later save of the same name takes the place of the queued one, so two entries are waiting,
  // not three.
  vorn::saveSetting("site", "Queued-Site-2", vorn::SETTING_PUBLIC, true);
  // Returns how many settings are still waiting: 2 while the directory is read-only, 0 once they
  // have been written.
  EXPECT_EQ(2, vorn::flushPendingSettings());
  // A queued value is already visible to this process through the cache.
  EXPECT_EQ("Queued-Site-2", vorn::loadSetting("site"));
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr)) << errText(errno);
  EXPECT_EQ(0, vorn::flushPendingSettings());
  EXPECT_EQ("Queued-Site-2", vorn_test::readFile(kData + "voru.site"));
  // Queued entries keep the access they were saved with, 0644 here and 0600 for "zone".
  EXPECT_EQ(0644u, modeOf(kData + "voru.site"));
  EXPECT_EQ("Queued-Zone", vorn_test::readFile(kData + "voru.zone"));
  EXPECT_EQ(0600u, modeOf(kData + "voru.zone"));
}

TEST_F(SettingsTest, SuccessfulSaveFlushesTheQueue) {
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << errText(errno);
  vorn::saveSetting("site", "Queued-Site", vorn::SETTING_PUBLIC, true);
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT, nullptr)) << errText(errno);
  // A save that succeeds also writes what is waiting, so the explicit flush below finds nothing
  // left.
  vorn::saveSetting("domain", "example.com");
  EXPECT_EQ("Queued-Site", vorn_test::readFile(kData + "voru.site"));
  EXPECT_EQ(0, vorn::flushPendingSettings());
}

TEST_F(SettingsTest, QueueingOnlyForTheRootDataDirectory) {
  ASSERT_EQ(0, ::mkdir("/var/morvex/ro", 0755));
  // Its own mount allows this directory to be made read-only separately from /var/morvex.
  ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex/ro"));
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex/ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
  chgDataDir("/var/morvex/ro/");
  // Outside /var/morvex/ the retry flag does not queue, and the caller gets the exception.
  EXPECT_THROW(vorn::saveSetting("site", "x", vorn::SETTING_PUBLIC, true), vorn::IOException);
}

// ---- Leftover temporary files -----------------------------------------------------

TEST_F(SettingsTest, OnlyStaleTemporaryFilesAreRemoved) {
  // Two hours is old enough for the sweep to take a file as left over, while one written just now
  // may still be in use.
  const time_t old = ::time(nullptr) - 2 * 3600;
  writeSetting("site.VORU.TEMP.abcdef", "old");
  setMtime(kData + "voru.site.VORU.TEMP.abcdef", old);
  // The mark is matched without regard to case.
  writeSetting("zone.voru.temp.ghijkl", "old, lower case");
  setMtime(kData + "voru.zone.voru.temp.ghijkl", old);
  writeSetting("domain.VORU.TEMP.fresh1", "being written");
  // Old but without the mark, so its age alone does not remove it.
  writeSetting("domain", "kept");
  setMtime(kData + "voru.domain", old);
  // A directory stays even with the mark and an old time.
  ASSERT_EQ(0, ::mkdir((kData + "dir.VORU.TEMP.x").c_str(), 0755));
  setMtime(kData + "dir.VORU.TEMP.x", old);
  // The link points nowhere. It is judged by its own time and removed as an entry of its own.
  ASSERT_EQ(0, ::symlink("/nonexistent", (kData + "link.VORU.TEMP.x").c_str()));
  setMtime(kData + "link.VORU.TEMP.x", old);
  vorn::removeStaleTempFiles(kData);
  EXPECT_EQ((std::set<std::string>{"voru.domain.VORU.TEMP.fresh1", "voru.domain", "dir.VORU.TEMP.x"}),
            entries(kData));
}

TEST_F(SettingsTest, FirstFlushSweepsStaleTemporaryFiles) {
  // The sweep is part of the first flush in a process, and an earlier test in the same process
  // would have used that up.
  if (gTestsInProcess > 1) GTEST_SKIP() << "the first flush of this process has run already";
  writeSetting("site.VORU.TEMP.abcdef", "old");
  setMtime(kData + "voru.site.VORU.TEMP.abcdef", ::time(nullptr) - 2 * 3600);
  // Saving runs the flush, and with it the sweep.
  vorn::saveSetting("domain", "example.com");
  EXPECT_EQ((std::set<std::string>{"voru.domain"}), entries(kData));
}

TEST_F(SettingsTest, MissingDirectoryForSweepThrows) {
  EXPECT_TRUE(throwsWith<vorn::NotFoundException>([] { vorn::removeStaleTempFiles("/var/morvex/none/"); },
                                                   "Cannot open directory /var/morvex/none/: " + errText(ENOENT),
                                                   ENOENT));
}

// A sweep running while another writer creates and renames its temporary
// files neither removes a file in use nor trips over one that vanished.
TEST_F(SettingsTest, SweepLeavesConcurrentWritersAlone) {
  std::atomic<bool> done(false);
  std::string writerError;
  // Calls writeSettingFile directly, so each round makes a temporary file and renames it, without
  // the cache coming in.
  std::thread writer([&] {
    try {
      for (int i = 0; i < 1500; ++i) writeSettingFile("site", "Site-" + std::to_string(i), vorn::SETTING_PUBLIC, kData);
    } catch (const std::exception& e) {
      writerError = e.what();
    }
    // Set after an exception as well, otherwise the sweeping loop would not end.
    done = true;
  });
  std::string sweepError;
  int sweeps = 0;
  while (!done) {
    try {
      vorn::removeStaleTempFiles(kData);
      ++sweeps;
    } catch (const std::exception& e) {
      sweepError = e.what();
      // Leaves the loop instead of the test, because a std::thread destroyed before it is joined
      // ends the program.
      break;
    }
  }
  // The join also makes it valid to read writerError here without a lock.
  writer.join();
  EXPECT_EQ("", writerError);
  EXPECT_EQ("", sweepError);
  // Zero would mean that the writer was finished before a sweep ran and nothing was tested.
  EXPECT_GT(sweeps, 0);
  EXPECT_EQ("Site-1499", vorn_test::readFile(kData + "voru.site"));
}

// A reader never sees part of a value, nor fails, while another process keeps
// replacing the file with values of other lengths. The writer is a process of
// its own: a thread would wait for the store's mutex.
TEST_F(SettingsTest, ReadDuringConcurrentReplacementSeesWholeValues) {
  // The two values share no letter and differ in length, so a cut or mixed read equals neither.
  const std::string longValue(600, 'L');
  const std::string shortValue(20, 's');
  // The file exists before the fork, so the first read cannot fail for want of it.
  writeSettingFile("site", longValue, vorn::SETTING_PUBLIC, kData);
  pid_t writer = ::fork();
  ASSERT_NE(-1, writer);
  if (writer == 0) {
    ::alarm(60);  // ends the writer should the test never stop it
    try {
      // Runs until it is killed. If a write throws, the child leaves through _exit, so it does not
      // carry on with the parent's test run.
      for (unsigned i = 0;; ++i) writeSettingFile("site", i % 2 ? shortValue : longValue, vorn::SETTING_PUBLIC, kData);
    } catch (...) {
    }
    ::_exit(1);
  }
  int cut = 0;
  std::string error;
  for (int i = 0; i < 50000 && error.empty(); ++i) {
    try {
      // Reads the file on each round; loadSetting would return its first result from the cache.
      std::string value = vorn::readSettingFile("site");
      if (value != longValue && value != shortValue) ++cut;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(writer, ::waitpid(writer, &status, 0));
  // Ending by a signal means the writer was not stopped by a failed write, which would have given
  // exit status 1.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped early";
  EXPECT_EQ("", error);
  EXPECT_EQ(0, cut);
}

// ---- DC settings and the user copy ----------------------------------------------------

TEST_F(SettingsTest, RootSavingDCSettingRemovesTheUserCopy) {
  // The copy belongs to the unprivileged user; when root saves the same DC setting, this one is
  // deleted so that only root's list remains.
  writeAs("/tmp/voru.dc.example.com", "user-list", 0600, kNobody);
  vorn::saveSetting("dc.example.com", "dc1.example.com dc2.example.com");
  EXPECT_EQ("dc1.example.com dc2.example.com", vorn_test::readFile(kData + "voru.dc.example.com"));
  EXPECT_FALSE(present("/tmp/voru.dc.example.com"));
}

// ---- Joined state and zone key sets -----------------------------------------------------

struct JoinCase {
  // A null in this or the next field means that the file is not written at all, unlike an empty
  // string, which gives an empty file.
  const char* domain;  // null: no file
  const char* host;
  bool marker;
  bool joined;
};

// Joined takes a domain and a host that are not blank, and no marker file. The host of two spaces
// is trimmed to nothing and counts as missing.
const JoinCase kJoinCases[] = {
    {"example.com", "myhost", false, true},
    {"example.com", "myhost", true, false},
    {nullptr, "myhost", false, false},
    {"example.com", nullptr, false, false},
    {"", "myhost", false, false},
    {"example.com", "  ", false, false},
};

TEST_F(SettingsTest, JoinedState) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(std::string(c.domain ? c.domain : "(none)") + "/" + (c.host ? c.host : "(none)") +
                 (c.marker ? " marker" : ""));
    // Values cached by the row before would stand in for files that this row leaves out.
    vorn::clearSettingsCache();
    ::unlink((kData + "voru.domain").c_str());
    ::unlink((kData + "voru.host").c_str());
    ::unlink("/var/morvex//ZAV_NESTREL_IN_PROGRESS");
    if (c.domain) writeSetting("domain", c.domain);
    if (c.host) writeSetting("host", c.host);
    if (c.marker) vorn_test::writeFile("/var/morvex/ZAV_NESTREL_IN_PROGRESS", "");
    EXPECT_EQ(c.joined, vorn::isJoined());
  }
}

// The four settings that checkZoneKeySets looks at, null for a missing file, and the message
// expected.
struct ZoneCase {
  const char* schema;
  const char* zoneName;
  const char* zone;
  const char* host;
  const char* error;  // null: accepted
};

// "NULL" needs no zone. "NULL_AUTO" takes a zone in lower-case hexadecimal: the same digits in
// upper case are refused, as is a zone name without a zone. "ZAV" needs both zone name and zone.
// The host is checked before the schema, so the last row, which lacks both, reports the host.
const ZoneCase kZoneCases[] = {
    {"NULL", nullptr, nullptr, "h", nullptr},
    {"NULL_AUTO", nullptr, "00112233445566778899aabbccddeeff", "h", nullptr},
    {"NULL_AUTO", nullptr, "00112233445566778899AABBCCDDEEFF", "h", "Incorrect key sets of zone guid for auto zone."},
    {"NULL_AUTO", "z", nullptr, "h", "Incorrect key sets of zone guid for auto zone."},
    {"ZAV", "zone1", "0123", "h", nullptr},
    {"ZAV", nullptr, "0123", "h", "Cannot find key sets of zone name or zone guid."},
    {"ZAV", "zone1", nullptr, "h", "Cannot find key sets of zone name or zone guid."},
    {nullptr, "zone1", "0123", "h", "Cannot find key sets of zone schema."},
    {"NULL", nullptr, nullptr, nullptr, "Cannot find key sets of host."},
    {nullptr, nullptr, nullptr, nullptr, "Cannot find key sets of host."},
};

TEST_F(SettingsTest, ZoneKeySets) {
  for (const ZoneCase& c : kZoneCases) {
    SCOPED_TRACE(std::string(c.schema ? c.schema : "(none)") + " " + (c.error ? c.error : "ok"));
    vorn::clearSettingsCache();
    // Removes what the previous row wrote, since a null field writes nothing over it.
    for (const char* name : {"schema", "zonename", "zone", "host"}) ::unlink((kData + "voru." + name).c_str());
    if (c.schema) writeSetting("schema", c.schema);
    if (c.zoneName) writeSetting("zonename", c.zoneName);
    if (c.zone) writeSetting("zone", c.zone);
    if (c.host) writeSetting("host", c.host);
    if (c.error)
      EXPECT_TRUE(throwsWith<vorn::IOException>([] { vorn::checkZoneKeySets(); }, c.error, 1));
    else
      EXPECT_NO_THROW(vorn::checkZoneKeySets());
  }
}

// ---- Log lines ------------------------------------------------------------------------------

TEST_F(SettingsTest, RefusedDataDirectoryChangeIsLogged) {
  loadConfig(log_testing::fileConfig("log.util.settings: DEBUG\n"));
  writeSetting("site", "x");
  // Fills the cache, which is what makes the change below be refused.
  vorn::loadSetting("site");
  EXPECT_THROW(chgDataDir("/var/morvex/x/"), vorn::AlreadyException);
  const auto lines = log_testing::logBodies();
  EXPECT_TRUE(log_testing::contains(
      lines, "WARN  util.settings Settings Map already been created, cannot change root of data directory."))
      << log_testing::joined(lines);
}

// Settings that a default (or "not joined") stands in for, missing: while
// the exception logger is at DEBUG, the exception that tells of each one
// still writes its line.
TEST_F(SettingsTest, MissingSettingsWithADefaultKeepTheExceptionsDebugLines) {
  loadConfig(log_testing::fileConfig("log.util.except: DEBUG\n"));
  ::unlink((kData + "voru.domain").c_str());
  // The exception is caught inside the store and the caller sees the default, so the log line is
  // the trace left of it.
  EXPECT_EQ("fallback", vorn::loadSettingWithDefault("nothere", "fallback"));
  EXPECT_FALSE(vorn::isJoined());
  const auto lines = log_testing::logBodies();
  for (const std::string name : {"nothere", "domain"}) {
    SCOPED_TRACE(name);
    const std::string text = "Cannot open file " + kData + "voru." + name + ": " + errText(ENOENT);
    // Exactly one line for each name: a second one would mean the same failure was raised or
    // logged twice.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find("DEBUG util.except") != std::string::npos && l.find(text) != std::string::npos;
              }))
        << log_testing::joined(lines);
  }
}

// ---- Unprivileged processes ---------------------------------------------------------------

TEST_F(SettingsTest, NonRootReadsRootSettingsAndWritesOnlyDCSettingsToTmp) {
  vorn::saveSetting("domain", "example.com", vorn::SETTING_PUBLIC);
  vorn::saveSetting("hostsid", "S-1-5-21-9", vorn::SETTING_PRIVATE);
  vorn::saveSetting("dc.example.com", "root-list", vorn::SETTING_PUBLIC);
  // The child starts with a copy of this process's memory, so the values are dropped to make it
  // read root's files.
  vorn::clearSettingsCache();
  runAsNobody([] {
    EXPECT_EQ("example.com", vorn::loadSetting("domain"));
    // An unprivileged process has /tmp/ as its data directory, although the ordinary setting above
    // came from /var/morvex/.
    EXPECT_EQ("/tmp/", vorn::getDataDir());
    EXPECT_EQ("none", vorn::loadSettingWithDefault("hostsid", "none"));  // 0600, root's
    // The third argument makes the load take root's copy of a DC setting; without it, as in the
    // next line, the file is looked for in /tmp/.
    EXPECT_EQ("root-list", vorn::loadSetting("dc.example.com", false, true));
    EXPECT_EQ("none", vorn::loadSettingWithDefault("dc.other.com", "none"));

    // An ordinary setting is not written for a non-root process. It stays in the child's cache, as
    // the parent's checks of both directories confirm.
    vorn::saveSetting("domain", "other.example.com", vorn::SETTING_PUBLIC);
    EXPECT_EQ("other.example.com", vorn::loadSetting("domain"));  // this process only
    // DC settings are the ones a non-root process may write, and they go to /tmp/.
    vorn::saveSetting("dc.other.com", "user-list", vorn::SETTING_PUBLIC);
    EXPECT_EQ("user-list", vorn::readSettingFile("dc.other.com", "/tmp/"));
  });
  EXPECT_EQ("example.com", vorn_test::readFile(kData + "voru.domain"));
  EXPECT_FALSE(present("/tmp/voru.domain"));
  EXPECT_FALSE(present(kData + "voru.dc.other.com"));
  EXPECT_EQ("user-list", vorn_test::readFile("/tmp/voru.dc.other.com"));
  // The file was created by the child itself and so carries its uid.
  EXPECT_EQ(kNobody, statOf("/tmp/voru.dc.other.com").st_uid);
  EXPECT_EQ(0644u, modeOf("/tmp/voru.dc.other.com"));
}

TEST_F(SettingsTest, NonRootRefusalIsLogged) {
  loadConfig(log_testing::fileConfig("log.util.settings: DEBUG\n"));
  ASSERT_EQ(0, ::chmod("/var/log", 0777));  // the child writes the log file too
  // Created ahead by root so that both processes can append to one file. The umask may narrow the
  // 0666 given to open, hence the chmod that follows.
  ASSERT_EQ(0, ::close(::open(log_testing::TEST_LOG, O_CREAT | O_WRONLY, 0666)));
  ASSERT_EQ(0, ::chmod(log_testing::TEST_LOG, 0666));
  runAsNobody([] { vorn::saveSetting("domain", "x.example.com"); });
  std::string all = vorn_test::readFile(log_testing::TEST_LOG);
  // The path is matched as it is logged, with the double slash from joining the directory and the
  // name.
  EXPECT_NE(std::string::npos, all.find("util.settings reject writting /tmp//voru.domain as normal user")) << all;
  EXPECT_NE(std::string::npos, all.find("util.settings user data dir changed to /tmp/")) << all;
}

// plant puts something at the given path; trusted tells whether the child's load is expected to
// return its content.
struct PlantCase {
  const char* what;
  std::function<void(const std::string& path)> plant;
  bool trusted;
};

// DC settings read from "/tmp/" are taken only from files that the reader
// itself or a system account owns, never through a link or from a file any
// user could change.
TEST_F(SettingsTest, NonRootReadsOnlyTrustedFilesFromTmp) {
  // Owner, mode and kind are varied one at a time. Uids 0 and 4 are accepted besides the reader's
  // own, 12345 is not. The reader's own file is refused when its mode is 0666, when it is reached
  // through a symbolic link, or when it has a second hard link. The fifo must be turned down
  // without waiting for a writer, or the child's alarm ends it.
  const std::vector<PlantCase> cases = {
      {"own file", [](const std::string& p) { writeAs(p, "own", 0644, kNobody); }, true},
      {"root's file", [](const std::string& p) { writeAs(p, "root", 0644, 0); }, true},
      {"system account's file", [](const std::string& p) { writeAs(p, "sys", 0644, 4); }, true},
      {"another user's file", [](const std::string& p) { writeAs(p, "planted", 0644, 12345); }, false},
      {"world-writable own file", [](const std::string& p) { writeAs(p, "planted", 0666, kNobody); }, false},
      {"link to own file",
       [](const std::string& p) {
         writeAs("/tmp/target", "planted", 0644, kNobody);
         ASSERT_EQ(0, ::symlink("/tmp/target", p.c_str()));
         ASSERT_EQ(0, ::lchown(p.c_str(), kNobody, kNobody));
       },
       false},
      {"second link of own file",
       [](const std::string& p) {
         writeAs("/tmp/target", "planted", 0644, kNobody);
         ASSERT_EQ(0, ::link("/tmp/target", p.c_str()));
       },
       false},
      {"fifo", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); }, false},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "/tmp/voru.dc.planted.com";
    ::unlink(path.c_str());
    ::unlink("/tmp/target");
    // Runs as root in the parent, because giving files to other users needs it; the child only
    // reads. Each case gets a new child, so no cached value carries over.
    c.plant(path);
    const bool trusted = c.trusted;
    runAsNobody([&] {
      if (trusted) {
        // The content differs from case to case, so the check is just that the default was not
        // used.
        EXPECT_NE("refused", vorn::loadSettingWithDefault("dc.planted.com", "refused"));
      } else {
        EXPECT_EQ("refused", vorn::loadSettingWithDefault("dc.planted.com", "refused"));
        // The call with a default hides the reason, so a plain load shows that the file was
        // refused and not merely missing.
        EXPECT_THROW(vorn::loadSetting("dc.planted.com"), vorn::FileSecurityException);
      }
    });
  }
}

TEST_F(SettingsTest, NonRootMissingTmpFileReadsAsMissing) {
  runAsNobody([] {
    // A file that is not there gives the ordinary open error with ENOENT, as in the root data
    // directory, and not the refusal of the test above.
    EXPECT_TRUE(throwsWith<vorn::IOException>([] { vorn::loadSetting("dc.none.com"); },
                                               "Cannot open file /tmp/voru.dc.none.com: " + errText(ENOENT), ENOENT));
  });
}

}  // namespace
