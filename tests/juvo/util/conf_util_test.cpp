// The host-file modifier: inert names, created files, kept modes and owners,
// the commit by result code, restores, the PAM link rotation, and a commit
// killed at each of its steps.
#include "juvo/util/include/conf_util.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

const char* const CRASH_PATH_VAR = "JUVO_CONF_CRASH_PATH";
const char* const CHILD_LOG_VAR = "JUVO_CONF_CHILD_LOG";

// What the edit routines below do and saw.
int g_result = EDIT_CHANGED;
int g_calls = 0;
std::vector<struct stat> g_copies;  // the temporary copies as the routine left them

// The names in dir, "." and ".." left out.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  ::closedir(d);
  return names;
}

std::string dirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Copies the file into both copies and adds "added" to the edited one.
int appendLine(const std::string& path, bool createIfMissing) {
  ++g_calls;
  vorn::ConfigEditCopies copies(path);
  if (!copies.prepare(createIfMissing)) return EDIT_FAILED;
  g_copies.clear();
  for (const std::string& name : entries(dirOf(path))) {
    if (name.find(".temp.") == std::string::npos) continue;
    struct stat st;
    if (::stat((dirOf(path) + "/" + name).c_str(), &st) == 0) g_copies.push_back(st);
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    copies.edited << line << "\n";
    copies.backup << line << "\n";
  }
  copies.edited << "added\n";
  return copies.finish(g_result);
}

int editModifier(vorn::FileModifier& m) { return appendLine(m.getRealPath(), m.createsMissing()); }
int editFile(const std::string& path, int /*kind*/) { return appendLine(path, false); }

// Undoes appendLine by rewriting the file without its "added" lines.
int dropAdded(const std::string& path) {
  std::string text = vorn_test::readFile(path), kept;
  std::string::size_type at = 0;
  while (at < text.size()) {
    std::string::size_type end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line != "added") kept += line + "\n";
    at = end == std::string::npos ? text.size() : end + 1;
  }
  vorn_test::writeFile(path, kept);
  return 0;
}

int throwingRestore(const std::string&) { VORN_THROW(vorn::IOException, 5, "broken"); }

std::string linkOf(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

class ModifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.file("d"), &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
    g_result = EDIT_CHANGED;
    g_calls = 0;
  }
  std::string file(const std::string& name) const { return m_dir.file("d/" + name); }
  std::vector<std::string> logged() const { return log_testing::loggerLines("util.conf"); }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

TEST_F(ModifierTest, BackupAndLinkNamesGiveInertModifiers) {
  for (const char* name : {"a.zav", "a.pre_zav", "a.pre_zav.x", "b.zav-old", "c"}) {
    SCOPED_TRACE(name);
    const std::string path = file(name);
    if (std::string(name) != "c") vorn_test::writeFile(path, "x\n");
    vorn::FileModifier m(path.c_str(), nullptr, false);  // "c" is missing and may not be created
    EXPECT_EQ(0, m.apply(editModifier));
    EXPECT_EQ(0, m.restoreConfig(nullptr));
    EXPECT_EQ("", m.getBackupPath());
    EXPECT_FALSE(m.hasBackup());
  }
  EXPECT_EQ(0, g_calls);
  EXPECT_TRUE(log_testing::contains(logged(), "ERROR Missing file '" + file("c") + "'"));
  ASSERT_EQ(0, ::symlink(file("nowhere").c_str(), file("dangling").c_str()));
  vorn::FileModifier dangling(file("dangling").c_str(), nullptr, true);
  EXPECT_EQ(0, dangling.apply(editModifier));
  EXPECT_EQ(0, g_calls) << "a dangling link is never created through";
}

TEST_F(ModifierTest, MissingFileIsCreatedRootOwned) {
  const std::string path = file("new.conf");
  vorn::FileModifier m(path.c_str(), nullptr, true);
  EXPECT_EQ(EDIT_CHANGED, m.apply(editModifier));
  EXPECT_EQ("added\n", vorn_test::readFile(path));
  for (const std::string& name : {path, path + ".pre_zav"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(name.c_str(), &st)) << name;
    EXPECT_EQ(0644u, st.st_mode & 07777) << name;
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(0u, st.st_gid);
  }
  EXPECT_EQ("", vorn_test::readFile(path + ".pre_zav"));
  EXPECT_EQ((std::set<std::string>{"new.conf", "new.conf.pre_zav"}), entries(file("")));
}

TEST_F(ModifierTest, ModeAndOwnerAreKept) {
  const std::string path = file("secret.conf");
  vorn_test::writeFile(path, "one\n", 0600);
  ASSERT_EQ(0, ::chown(path.c_str(), 1234, 5678));
  vorn::FileModifier m(path.c_str(), nullptr, false);
  EXPECT_EQ(EDIT_CHANGED, m.apply(editModifier));
  ASSERT_EQ(2u, g_copies.size());
  std::vector<struct stat> seen = g_copies;
  for (const std::string& name : {path, path + ".pre_zav"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(name.c_str(), &st));
    seen.push_back(st);
  }
  for (const struct stat& st : seen) {
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(5678u, st.st_gid);
  }
}

// Only a change is committed; every copy is gone afterwards.
TEST_F(ModifierTest, CommitByResultCode) {
  struct Case {
    int result;
    const char* file;
    const char* backup;
    const char* line;
  } cases[] = {
      {EDIT_UNCHANGED, "orig\n", "older\n", "DEBUG %s OK"},
      {EDIT_IGNORED, "orig\n", "older\n", "DEBUG %s Ignored"},
      {EDIT_FAILED, "orig\n", "older\n", "ERROR Modify %s operation failed"},
      {EDIT_CHANGED, "orig\nadded\n", "orig\n", "INFO Wrote %s"},
  };
  const std::string path = file("f.conf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    vorn_test::writeFile(path, "orig\n");
    vorn_test::writeFile(path + ".pre_zav", "older\n");
    g_result = c.result;
    vorn::FileModifier m(path.c_str(), nullptr, false);
    EXPECT_EQ(c.result, m.apply(editModifier));
    EXPECT_EQ(c.file, vorn_test::readFile(path));
    EXPECT_EQ(c.backup, vorn_test::readFile(path + ".pre_zav"));
    EXPECT_EQ((std::set<std::string>{"f.conf", "f.conf.pre_zav"}), entries(file("")));
    EXPECT_TRUE(log_testing::contains(logged(), vorn::formatMessage(c.line, path.c_str())));
  }
}

TEST_F(ModifierTest, Restores) {
  const std::string path = file("r.conf");
  struct Case {
    const char* name;
    ConfigRestoreRoutine routine;
    bool fileGone;
    int want;
    const char* file;  // "" when the backup stays beside an untouched file
  } cases[] = {
      {"backup back", nullptr, false, 0, "orig\n"},
      {"file gone", nullptr, true, 0, "orig\n"},
      {"routine", dropAdded, false, 0, "orig\n"},
      {"routine throws", throwingRestore, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vorn_test::writeFile(path, "orig\n");
    {
      vorn::FileModifier m(path.c_str(), nullptr, false);
      ASSERT_EQ(EDIT_CHANGED, m.apply(editModifier));
      EXPECT_TRUE(m.hasBackup());
      EXPECT_EQ(path + ".pre_zav", m.getBackupPath());
    }
    if (c.fileGone) {
      ASSERT_EQ(0, ::unlink(path.c_str()));
    }
    vorn::FileModifier m(path.c_str(), nullptr, c.fileGone);
    EXPECT_EQ(c.want, m.restoreConfig(c.routine));
    if (*c.file) {
      EXPECT_EQ(c.file, vorn_test::readFile(path));
      EXPECT_EQ((std::set<std::string>{"r.conf"}), entries(file("")));
    } else {
      EXPECT_EQ("orig\nadded\n", vorn_test::readFile(path));
      EXPECT_EQ((std::set<std::string>{"r.conf", "r.conf.pre_zav"}), entries(file("")));
      EXPECT_TRUE(log_testing::contains(logged(), "INFO Error while restoring file \"" + path + "\""));
    }
    ::unlink((path + ".pre_zav").c_str());
  }
  // A name that now names a directory is left alone.
  vorn_test::writeFile(path + ".pre_zav", "orig\n");
  ::unlink(path.c_str());
  ASSERT_EQ(0, ::mkdir(path.c_str(), 0755));
  EXPECT_EQ(1, restoreBackupFile(path + ".pre_zav", false));
  EXPECT_TRUE(backupFileExists(path + ".pre_zav"));
  EXPECT_FALSE(backupFileExists(path));
}

// A PAM file F linked to T: the edited T becomes T.zav, the link follows it;
// the restore turns both back.
TEST_F(ModifierTest, LinkTargetRotatesToItsZavNameAndBack) {
  const std::string target = file("common-auth.real"), link = file("common-auth");
  vorn_test::writeFile(target, "orig\n");
  ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
  {
    vorn::PAMModifier m(link.c_str(), 1, false);
    m.modify(editFile);
  }
  EXPECT_EQ(target + ".zav", linkOf(link));
  EXPECT_EQ("orig\nadded\n", vorn_test::readFile(link));
  EXPECT_EQ("orig\n", vorn_test::readFile(target + ".pre_zav"));
  EXPECT_NE(0, ::access(target.c_str(), F_OK)) << "T itself is renamed";
  {
    vorn::PAMModifier again(link.c_str(), 1, false);
    EXPECT_TRUE(again.hasBackup());
    again.modify(editFile);
  }
  EXPECT_EQ(1, g_calls) << "an edited link is not edited again";

  vorn::PAMModifier m(link.c_str(), 0, false);
  EXPECT_EQ(0, m.restoreConfig(dropAdded));
  EXPECT_EQ(target, linkOf(link));
  EXPECT_EQ("orig\n", vorn_test::readFile(link));
  EXPECT_EQ((std::set<std::string>{"common-auth", "common-auth.real"}), entries(file("")));
}

TEST_F(ModifierTest, PlainPamFileIsMadeALink) {
  const std::string path = file("su");
  vorn_test::writeFile(path, "orig\n");
  vorn::PAMModifier m(path.c_str(), 7, true);
  m.modify(editFile);
  EXPECT_EQ(path + "-ac.zav", linkOf(path));
  EXPECT_EQ("orig\nadded\n", vorn_test::readFile(path));
  EXPECT_EQ("orig\n", vorn_test::readFile(path + "-ac.pre_zav"));
  EXPECT_EQ((std::set<std::string>{"su", "su-ac.zav", "su-ac.pre_zav"}), entries(file("")));
}

// ---- Crashes and failed system calls, in a child that strace acts on ----

// The commit or link step the parent names, on the file it names, in the
// parent's directories.
TEST(ModifierChild, DISABLED_Run) {
  const char* path = ::getenv(CRASH_PATH_VAR);
  if (path == nullptr) GTEST_SKIP() << "run by the strace cases only";
  // This process's own /etc/morvex and /var/log are fresh: log where the
  // parent reads.
  log_testing::loadConfig(std::string("logger.destination: ") + ::getenv(CHILD_LOG_VAR) +
                          "\nlogger.file.flush.frequency: 1\nlog: DEBUG\n");
  if (::getenv("JUVO_CONF_MAKE_LINK")) {
    vorn::PAMModifier m(path, 0, true);
    m.modify(editFile);
  } else {
    vorn::FileModifier m(path, nullptr, false);
    m.apply(editModifier);
  }
}

class StraceTest : public ModifierTest {
 protected:
  void SetUp() override {
    ModifierTest::SetUp();
    if (IsSkipped()) return;
    if (vorn_test::runCommand("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  }
  std::string childLog() const { return m_dir.file("child.log"); }
  // Runs the child case under strace with the injection; its exit status.
  int child(const std::string& path, const std::string& inject, const std::string& env = "") {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    // LeakSanitizer cannot run under ptrace.
    return vorn_test::runCommand("env ASAN_OPTIONS=detect_leaks=0 " + env + " " + CHILD_LOG_VAR + "=" + childLog() +
                                 " " + CRASH_PATH_VAR + "=" + path +
                                 " strace -f -qq -o /dev/null" + (inject.empty() ? "" : " -e inject=" + inject) +
                                 " " + self +
                                 " --gtest_also_run_disabled_tests --gtest_filter=ModifierChild.DISABLED_Run"
                                 " >/dev/null 2>&1");
  }
};

// Killed at each step of the commit, the file is whole, old or new, and so
// is its backup.
TEST_F(StraceTest, KilledCommitLeavesAWholeFile) {
  const std::string path = file("k.conf");
  const std::string old = "line one\nline two\n", fresh = old + "added\n";
  // Both syncs, the backup's rename, the file's rename, and no kill.
  const char* const points[] = {"fsync:when=1", "fsync:when=2", "rename:when=1", "rename:when=2", ""};
  for (const char* point : points) {
    SCOPED_TRACE(*point ? point : "no kill");
    vorn_test::writeFile(path, old);
    ::unlink((path + ".pre_zav").c_str());
    int status = child(path, *point ? std::string(point) + ":signal=KILL" : "");
    std::string now = vorn_test::readFile(path);
    EXPECT_TRUE(now == old || now == fresh) << now;
    if (::access((path + ".pre_zav").c_str(), F_OK) == 0) {
      EXPECT_EQ(old, vorn_test::readFile(path + ".pre_zav"));
    }
    if (*point) {
      EXPECT_NE(0, status);
      if (std::string(point) != "rename:when=2") {
        EXPECT_EQ(old, now) << "killed before the file's rename";
      }
    } else {
      EXPECT_EQ(0, status);
      EXPECT_EQ(fresh, now);
    }
    for (const std::string& name : entries(file("")))
      if (name.find(".temp.") != std::string::npos) ::unlink(file(name).c_str());
  }
}

// A link that cannot be made puts the plain file back and skips the edit.
TEST_F(StraceTest, FailedSymlinkPutsTheFileBack) {
  const std::string path = file("sshd");
  vorn_test::writeFile(path, "orig\n");
  EXPECT_EQ(0, child(path, "symlink:error=EACCES", "JUVO_CONF_MAKE_LINK=1"));
  struct stat st;
  ASSERT_EQ(0, ::lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("orig\n", vorn_test::readFile(path));
  EXPECT_EQ((std::set<std::string>{"sshd"}), entries(file("")));
  std::string want = "ERROR Cannot create symbolic link to " + path + "-ac for " + path +
                     " (error: 13)Please run 'ln -sf " + path + "-ac " + path +
                     "' to create the symbolic link manually.";
  std::vector<std::string> lines = log_testing::loggerLines("util.conf", childLog());
  EXPECT_TRUE(log_testing::contains(lines, want)) << log_testing::joined(lines);
}

}  // namespace
