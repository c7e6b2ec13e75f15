// Snapshots and bulk copies of setting files on real directories: capture
// with modes, restore, copies of all, of the DC ones and of one file, and
// removal (which also empties the settings cache).
#include "juvo/util/include/setting.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "support/file_testing.h"
#include "support/testenv.h"

namespace {

using vorn::VOruSnapshot;

using file_testing::entries;

// Keeps the permission, setuid, setgid and sticky bits and drops the file type. When stat fails
// the result is mode_t(-1), which no masked mode can equal, so a missing file fails a comparison
// instead of passing as mode 0.
mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// One file name with the answers expected from isSettingFile and isDCSettingFile.
struct NameCase {
  const char* name;
  bool setting;
  bool dc;
};

// The rows sit at the edges of the prefix. "voru." with nothing after it counts as a setting,
// "voru" without the dot does not, and a leading space or "x" shows that the match starts at the
// first character. The DC prefix includes its closing dot, so "voru.dcx" is a setting but not a DC
// one.
const NameCase kNameCases[] = {
    {"voru.site", true, false},        {"VORU.Site", true, false},      {"Voru.dc.example.com", true, true},
    {"voru.DC.example.com", true, true}, {"voru.dc.", true, true},       {"voru.", true, false},
    {"voru", false, false},            {"xvoru.site", false, false},    {" voru.site", false, false},
    {".", false, false},               {"..", false, false},            {"voru.dcx", true, false},
};

TEST(VOruSnapshotNames, SettingAndDCTestsIgnoreCase) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(c.setting, VOruSnapshot::isSettingFile(c.name)) << c.name;
    EXPECT_EQ(c.dc, VOruSnapshot::isDCSettingFile(c.name)) << c.name;
  }
}

TEST(VOruSnapshot, CaptureOfEmptyDirectoryIsEmpty) {
  vorn_test::TempDir dir;
  VOruSnapshot snap(dir.path());
  snap.capture();
  EXPECT_TRUE(snap.getFiles().empty());
}

TEST(VOruSnapshot, CaptureReadsSettingFilesWithContentAndMode) {
  vorn_test::TempDir dir;
  // The explicit length of 6 keeps the NUL byte and the four bytes after it; built from the
  // literal alone, the string would end after "a".
  const std::string binary("a\0b\n\t\xff", 6);
  vorn_test::writeFile(dir.file("voru.site"), "Default-First-Site", 0600);
  vorn_test::writeFile(dir.file("VORU.Binary"), binary, 0644);
  vorn_test::writeFile(dir.file("notes.txt"), "not a setting", 0644);
  VOruSnapshot snap(dir.path());
  snap.capture(dir.path());
  const auto& files = snap.getFiles();
  std::set<std::string> names;
  for (const auto& f : files) names.insert(f.first);
  // The map is keyed by the file name in its original case. This has to be an ASSERT, because at()
  // below throws for a name that was not captured.
  ASSERT_EQ((std::set<std::string>{"VORU.Binary", "voru.site"}), names);
  EXPECT_EQ("Default-First-Site", files.at("voru.site")->content);
  EXPECT_EQ(0600, files.at("voru.site")->mode & 07777);
  // The stored mode still carries the file type, which is why the permission checks mask it with
  // 07777.
  EXPECT_TRUE(S_ISREG(files.at("voru.site")->mode));
  EXPECT_EQ(binary, files.at("VORU.Binary")->content);
  EXPECT_EQ(0644, files.at("VORU.Binary")->mode & 07777);
}

TEST(VOruSnapshot, LaterCaptureReplacesSameNames) {
  vorn_test::TempDir a, b;
  vorn_test::writeFile(a.file("voru.site"), "from-a");
  vorn_test::writeFile(a.file("voru.zone"), "zone-a");
  vorn_test::writeFile(b.file("voru.site"), "from-b");
  VOruSnapshot snap(a.path());
  snap.capture();
  // A second capture adds to the map rather than starting it afresh: "voru.site" is replaced by
  // b's content while "voru.zone" from a stays, so two entries remain.
  snap.capture(b.path());
  ASSERT_EQ(2u, snap.getFiles().size());
  EXPECT_EQ("from-b", snap.getFiles().at("voru.site")->content);
  EXPECT_EQ("zone-a", snap.getFiles().at("voru.zone")->content);
}

TEST(VOruSnapshot, RestoreBringsBackContentAndModesAndDropsOthers) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("voru.site"), "Site-A", 0600);
  vorn_test::writeFile(dir.file("voru.domain"), "example.com", 0640);
  VOruSnapshot snap(dir.path());
  snap.capture();
  // The directory moves on after the capture.
  vorn_test::writeFile(dir.file("voru.site"), "Site-B, much longer than before", 0644);
  // Together with the lines around it this covers a changed, a removed and two added setting
  // files, plus one file that is no setting.
  ASSERT_EQ(0, ::unlink(dir.file("voru.domain").c_str()));
  vorn_test::writeFile(dir.file("voru.added"), "new", 0644);
  vorn_test::writeFile(dir.file("Voru.Added.Too"), "new", 0644);
  vorn_test::writeFile(dir.file("other"), "kept", 0644);
  snap.restore();
  // Restore also deletes setting files that the snapshot lacks, matched without regard to case,
  // but leaves "other" alone.
  EXPECT_EQ((std::set<std::string>{"voru.site", "voru.domain", "other"}), entries(dir.path()));
  // The replacement text was longer than "Site-A", so a restore that wrote over it without
  // truncating would leave a tail here.
  EXPECT_EQ("Site-A", vorn_test::readFile(dir.file("voru.site")));
  EXPECT_EQ(0600u, modeOf(dir.file("voru.site")));
  EXPECT_EQ("example.com", vorn_test::readFile(dir.file("voru.domain")));
  EXPECT_EQ(0640u, modeOf(dir.file("voru.domain")));
  // A restore uses up the snapshot; restoring again needs a new capture first.
  EXPECT_TRUE(snap.getFiles().empty());
}

TEST(VOruSnapshot, RestoreOfNothingRemovesAllSettingFiles) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("voru.site"), "x");
  vorn_test::writeFile(dir.file("VORU.ZONE"), "x");
  vorn_test::writeFile(dir.file("keep.me"), "x");
  VOruSnapshot snap(dir.path());
  // Nothing was captured, so each setting file present counts as one to drop.
  snap.restore();
  EXPECT_EQ((std::set<std::string>{"keep.me"}), entries(dir.path()));
}

TEST(VOruSnapshot, RestoreIntoAnotherDirectory) {
  vorn_test::TempDir from, to;
  vorn_test::writeFile(from.file("voru.hostsid"), "S-1-5-21-1", 0600);
  VOruSnapshot snap(from.path());
  snap.capture();
  snap.restore(to.path());
  EXPECT_EQ("S-1-5-21-1", vorn_test::readFile(to.file("voru.hostsid")));
  EXPECT_EQ(0600u, modeOf(to.file("voru.hostsid")));
  EXPECT_EQ("S-1-5-21-1", vorn_test::readFile(from.file("voru.hostsid")));
}

TEST(VOruSnapshot, CopySettingFilesCopiesEverySettingFileWithMode) {
  vorn_test::TempDir from, to;
  vorn_test::writeFile(from.file("voru.site"), "Site", 0600);
  vorn_test::writeFile(from.file("voru.dc.example.com"), "dc1 dc2", 0644);
  vorn_test::writeFile(from.file("readme"), "no", 0644);
  vorn_test::writeFile(to.file("voru.site"), "overwritten", 0644);
  vorn_test::writeFile(to.file("voru.extra"), "stays", 0644);
  VOruSnapshot snap(from.path());
  // The destination comes first. The empty source stands for the directory given to the
  // constructor.
  snap.copySettingFiles(to.path(), "");
  // A copy merges into the destination: "voru.extra" stays, where a restore would have removed it.
  EXPECT_EQ((std::set<std::string>{"voru.site", "voru.dc.example.com", "voru.extra"}), entries(to.path()));
  EXPECT_EQ("Site", vorn_test::readFile(to.file("voru.site")));
  // The source's 0600 also replaces the 0644 of the file that was already there.
  EXPECT_EQ(0600u, modeOf(to.file("voru.site")));
  EXPECT_EQ("dc1 dc2", vorn_test::readFile(to.file("voru.dc.example.com")));
  // Copying goes from directory to directory and leaves the captured map as it was, here empty.
  EXPECT_TRUE(snap.getFiles().empty());
}

TEST(VOruSnapshot, CopyDCSettingFilesSkipsTheOthers) {
  vorn_test::TempDir from, to;
  vorn_test::writeFile(from.file("voru.site"), "Site", 0644);
  vorn_test::writeFile(from.file("voru.dc.example.com"), "dc1", 0600);
  vorn_test::writeFile(from.file("VORU.DC.Other.Com"), "dc2", 0644);
  vorn_test::writeFile(from.file("voru.dcx"), "no", 0644);
  VOruSnapshot snap(to.path());
  // This time the destination is empty and falls back to the constructor's directory.
  snap.copyDCSettingFiles("", from.path());
  EXPECT_EQ((std::set<std::string>{"voru.dc.example.com", "VORU.DC.Other.Com"}), entries(to.path()));
  EXPECT_EQ(0600u, modeOf(to.file("voru.dc.example.com")));
  EXPECT_EQ("dc2", vorn_test::readFile(to.file("VORU.DC.Other.Com")));
}

TEST(VOruSnapshot, CopySettingFileCopiesOneOrNothing) {
  vorn_test::TempDir from, to;
  vorn_test::writeFile(from.file("voru.site"), "Site", 0640);
  vorn_test::writeFile(from.file("voru.zone"), "Zone", 0644);
  VOruSnapshot snap(from.path());
  // The name is given without its "voru." prefix. A source file that does not exist, as in the
  // next call, is passed over without an error or an empty file.
  snap.copySettingFile(to.path(), from.path(), "site");
  EXPECT_NO_THROW(snap.copySettingFile(to.path(), from.path(), "missing"));
  EXPECT_EQ((std::set<std::string>{"voru.site"}), entries(to.path()));
  EXPECT_EQ("Site", vorn_test::readFile(to.file("voru.site")));
  EXPECT_EQ(0640u, modeOf(to.file("voru.site")));
}

TEST(VOruSnapshot, MissingDirectoryThrowsAndKeepsFiles) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("voru.site"), "Site");
  VOruSnapshot snap(dir.path());
  snap.capture();
  const std::string missing = dir.file("missing");
  // Runs the five operations that open a directory through the same expectations; an exception of
  // another type is not caught here and fails the test.
  for (int op = 0; op < 5; ++op) {
    try {
      switch (op) {
        case 0: snap.capture(missing); break;
        case 1: snap.restore(missing); break;
        case 2: snap.removeSettingFiles(missing); break;
        case 3: snap.copySettingFiles(dir.path(), missing); break;
        case 4: snap.copyDCSettingFiles(dir.path(), missing); break;
      }
      ADD_FAILURE() << "operation " << op << " did not throw";
    } catch (const vorn::NotFoundException& e) {
      EXPECT_EQ("Cannot open directory " + missing + ": " + std::strerror(ENOENT), std::string(e.what()));
      EXPECT_EQ(ENOENT, e.rc());
    }
  }
  // The failed restore must not empty the map, or the captured content would be lost without
  // having been written anywhere.
  EXPECT_EQ(1u, snap.getFiles().size());
}

TEST(VOruSnapshot, RemoveSettingFilesRemovesThemAndEmptiesTheCache) {
  REQUIRE_PRIVATE_MOUNTS();
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
  vorn_test::writeFile("/etc/morvex/morvex.conf", "", 0644);
  vorn::Props(false, true);
  // The cache has to be empty before chgDataDir, which throws once a setting is cached.
  vorn::clearSettingsCache();
  vorn_test::TempDir dir;
  chgDataDir(dir.path() + "/");
  vorn_test::writeFile(dir.file("voru.site"), "Cached-Site");
  vorn_test::writeFile(dir.file("VORU.ZONE"), "z");
  vorn_test::writeFile(dir.file("keep"), "k");
  // Puts the value into the cache, so that the last expectation can tell a cleared cache from a
  // deleted file.
  ASSERT_EQ("Cached-Site", vorn::loadSetting("site"));
  // Without an argument the snapshot takes the current data directory, so it is built after
  // chgDataDir.
  VOruSnapshot snap;
  EXPECT_EQ(dir.path() + "/", snap.getDefaultDirectory());
  snap.removeSettingFiles();
  EXPECT_EQ((std::set<std::string>{"keep"}), entries(dir.path()));
  EXPECT_THROW(vorn::loadSetting("site"), vorn::IOException);  // no longer cached
}

}  // namespace
