// Writing the configuration store back into "/etc/morvex/morvex.conf" (on a
// private tmpfs): line-by-line rewriting that keeps the administrator's text,
// the lock file shared between processes, the temporary file and the rename,
// and every failure path.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

const std::string CONF = "/etc/morvex/morvex.conf";
// This name and the next must match what saveProperty derives from the path it is given, as the
// tests look for leftovers under them.
const std::string LOCK = CONF + ".lock";
const std::string TEMP = CONF + ".new";

// Does not follow links, so a symlink left at one of these names is noticed too.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Each test gets a fresh /etc/morvex; the store is loaded from the file the
// test writes, which starts with the lines that send this unit's log, down
// to DEBUG, to a file of the test's own.
class PropertiesSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without private mounts nothing is mounted, so the machine's own /etc/morvex is not covered.
    // The tests of this fixture therefore begin with REQUIRE_PRIVATE_MOUNTS.
    if (!vorn_test::havePrivateMounts()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    // The log lies outside the tmpfs, in a directory that belongs to this test alone.
    m_log = m_dir.file("x.log");
  }

  // Contains m_log, so it is only of use after SetUp has set that name.
  std::string header() const {
    return "logger.destination: " + m_log + "\nlogger.file.flush.frequency: 1\nlog.util.properties: DEBUG\n";
  }

  // Writes the file first and then has the store read it, so the store starts out equal to the
  // file. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  vorn::Properties* load(const std::string& body) {
    vorn_test::writeFile(CONF, header() + body);
    vorn::Properties* p = vorn::Props(false, true);
    EXPECT_TRUE(p->isLoaded());
    return p;
  }

  // The file after the header lines (which a save keeps as they are).
  std::string body() const {
    // Checks that the header came through unchanged and then cuts it off, so that the tests
    // compare only their own lines. If the file is shorter than the header, min keeps substr from
    // throwing and the result is empty.
    std::string text = vorn_test::readFile(CONF);
    EXPECT_EQ(text.compare(0, header().size(), header()), 0) << text;
    return text.substr(std::min(header().size(), text.size()));
  }

  std::string logText() const { return vorn_test::readFile(m_log); }
  // Finds the text anywhere in the log, so a message may have more before and after it.
  bool logHas(const std::string& text) const { return logText().find(text) != std::string::npos; }

  vorn_test::TempDir m_dir;
  std::string m_log;
};

// One save: the file's lines, what is done to the store, and the lines expected afterwards, all
// without the header.
struct RewriteCase {
  const char* name;
  const char* before;
  std::function<void(vorn::Properties*)> change;
  const char* after;
};

TEST_F(PropertiesSaveTest, RewritesLineByLineKeepingTheFile) {
  REQUIRE_PRIVATE_MOUNTS();
  // Changes nothing in the store. The save still goes through the file and tidies it.
  auto none = [](vorn::Properties*) {};
  // The first line that mentions a key, live or commented out, receives its value, and later live
  // lines become comments. With a.x: 1, z: 1, a.x: 2 the store holds 2, so the first line becomes
  // a.x: 2 and the last "# a.x: 2". A deleted property is commented out on each of its
  // continuation lines, since a single mark would leave the rest live. Values with a blank are
  // quoted; comma, dollar and quote get a backslash.
  const RewriteCase cases[] = {
      {"unchanged file: empty runs shrink, every line ends with a line feed",
       "# comment\n\n\n\na.b: 1\n! other comment\nc.d = x y \\\n  z\n\n\nplain\ne:5",
       none,
       "# comment\n\na.b: 1\n! other comment\nc.d = x y \\\n  z\n\nplain\ne:5\n"},
      {"a value with a blank is quoted, in place",
       "x: 0\na.b: 1\ny: 2\n",
       [](vorn::Properties* p) { p->setProperty("a.b", "x y"); },
       "x: 0\na.b: \"x y\"\ny: 2\n"},
      {"a comma is escaped",
       "a.b: 1\n",
       [](vorn::Properties* p) { p->setProperty("a.b", "x,y"); },
       "a.b: x\\,y\n"},
      {"a commented-out default comes back",
       "# a.b: 5\nz: 1\n",
       [](vorn::Properties* p) { p->setProperty("a.b", "7"); },
       "a.b: 7\nz: 1\n"},
      {"a commented-out default before the live line takes its place",
       "#a.b: 5\nz: 1\na.b: 6\n",
       none,
       "a.b: 6\nz: 1\n# a.b: 6\n"},
      {"a later duplicate is commented out",
       "a.x: 1\nz: 1\na.x: 2\n",
       none,
       "a.x: 2\nz: 1\n# a.x: 2\n"},
      {"a deleted property is commented out with its continuation lines",
       "a.b: one \\\n  two\nz: 1\n",
       [](vorn::Properties* p) { p->deleteProperty("a.b"); },
       "# a.b: one \\\n#   two\nz: 1\n"},
      {"a key the file does not mention is appended",
       "z: 1\n",
       [](vorn::Properties* p) { p->setProperty("new.key", "v w"); },
       "z: 1\nnew.key: \"v w\"\n"},
      {"ordinary comments and commented-out properties of other keys stay",
       "# see the manual: chapter 2\n# x.y: 1\n#word\n! q = 1\nz: 1\n",
       none,
       "# see the manual: chapter 2\n# x.y: 1\n#word\n! q = 1\nz: 1\n"},
      {"a comment whose key has no dot but a separator counts as a property",
       "#foo = 3\n",
       [](vorn::Properties* p) { p->setProperty("foo", "4"); },
       "foo: 4\n"},
      {"a continued commented-out default becomes one line",
       "# a.b: 1 \\\n## 2\nz: 1\n",
       [](vorn::Properties* p) { p->setProperty("a.b", "3"); },
       "a.b: 3\nz: 1\n"},
      {"a value list is written from its written items",
       "l.k: old\n",
       [](vorn::Properties* p) { p->setValueList("l.k", {"a b", "c$"}, true); },
       "l.k: \"a b\" c\\$\n"},
      {"a dollar sign and a quote are escaped",
       "",
       [](vorn::Properties* p) { p->setProperty("m.n", "$HOME'"); },
       "m.n: \\$HOME\\'\n"},
      {"unchanged properties keep their exact text",
       "k1   =   v\nk2:\"q\"\nk3 $HOME\n",
       none,
       "k1   =   v\nk2:\"q\"\nk3 $HOME\n"},
  };
  // Each row writes and loads a file of its own, so no row builds on the one before.
  for (const auto& c : cases) {
    vorn::Properties* p = load(c.before);
    c.change(p);
    ASSERT_EQ(p->saveProperty(CONF), 0) << c.name << "\nlog:\n" << logText();
    EXPECT_EQ(body(), c.after) << c.name;
    // A successful save clears the changed mark. The failure tests below expect it to stay set.
    EXPECT_FALSE(p->isChanged()) << c.name;
    EXPECT_FALSE(exists(LOCK)) << c.name;
    EXPECT_FALSE(exists(TEMP)) << c.name << ": the temporary file was renamed";
  }
}

TEST_F(PropertiesSaveTest, SavedFileReadsBackAsTheStore) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  // Tab, comma, quotes and backslash each have a special written form, so this value shows that
  // writing and reading undo each other.
  p->setProperty("a.b", "tab\there, \"quoted\" and \\ back");
  p->setProperty("c.d", "x,y");
  ASSERT_EQ(p->saveProperty(CONF), 0);
  // Loads from the file again, so the values checked next come from what was written and not from
  // memory.
  p = vorn::Props(false, true);
  EXPECT_EQ(p->getProperty("a.b"), "tab\there, \"quoted\" and \\ back");
  EXPECT_EQ(p->getProperty("c.d"), "x,y");
}

TEST_F(PropertiesSaveTest, ReplacesTheFileUnderItsLockWithMode0644) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  // Starts from 0600 so that finding 0644 later cannot be the old mode carried over.
  ASSERT_EQ(::chmod(CONF.c_str(), 0600), 0);
  struct stat before;
  ASSERT_EQ(::stat(CONF.c_str(), &before), 0);
  p->setProperty("a.b", "2");
  ASSERT_EQ(p->saveProperty(CONF), 0);
  struct stat after;
  ASSERT_EQ(::stat(CONF.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0644u);
  // The old and the new file exist side by side until the rename, so they cannot share an inode
  // number. An equal number would mean that the file was overwritten in place.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed over the old one";
  EXPECT_TRUE(logHas("DEBUG util.properties Create lock file " + LOCK)) << logText();
  EXPECT_TRUE(logHas("DEBUG util.properties Remove lock file " + LOCK));
  EXPECT_EQ(p->getProperty("a.b"), "2") << "the store's values are left as they are";
}

// Another writer's saves between this store's load and its save survive it.
TEST_F(PropertiesSaveTest, KeepsWhatAnotherWriterSavedSinceTheLoad) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\nc.d: 1\ngone: 1\n");
  p->setProperty("a.b", "2");
  // Meanwhile someone else changed c.d, removed gone and added e.f.
  vorn_test::writeFile(CONF, header() + "a.b: 1\nc.d: 9\n# gone: 1\ne.f: 5\n");
  ASSERT_EQ(p->saveProperty(CONF), 0);
  // Only the store's own change is put into the file as it is now. c.d stays 9 although the store
  // still holds 1, gone stays a comment although the store still has it, and e.f stays although
  // the store never saw it.
  EXPECT_EQ(body(), "a.b: 2\nc.d: 9\n# gone: 1\ne.f: 5\n");
}

// A store that saves twice: what another writer saved between its two saves
// survives the second one, and so do this store's own earlier changes.
TEST_F(PropertiesSaveTest, SecondSaveKeepsWhatAnotherWriterSavedSinceTheFirst) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\nc.d: 1\ngone: 1\n");
  p->setProperty("a.b", "2");
  p->deleteProperty("gone");
  ASSERT_EQ(p->saveProperty(CONF), 0);
  // Confirms the state after the first save, from which the second one has to tell new changes
  // from old.
  ASSERT_EQ(body(), "a.b: 2\nc.d: 1\n# gone: 1\n");
  // Another writer changes a.b back, changes c.d and brings gone back.
  vorn_test::writeFile(CONF, header() + "a.b: 3\nc.d: 9\ngone: 4\n");
  p->setProperty("x.y", "5");
  ASSERT_EQ(p->saveProperty(CONF), 0);
  // Only x.y changed since the first save, so only x.y is written. The earlier 2 for a.b and the
  // earlier deletion of gone are already done with, and applying them again would undo the other
  // writer's 3 and 4.
  EXPECT_EQ(body(), "a.b: 3\nc.d: 9\ngone: 4\nx.y: 5\n");
}

// Two processes, each changing an existing key and adding one, save at the
// same moment; whichever order the lock gives them, neither change is lost.
TEST_F(PropertiesSaveTest, TwoProcessesSavingAtOnceLoseNoChange) {
  REQUIRE_PRIVATE_MOUNTS();
  load("shared.a: 0\nshared.b: 0\n");
  for (int round = 1; round <= 10; ++round) {
    const std::string r = std::to_string(round);
    // The two children wait on this pipe until both have loaded, so that both save from the same
    // starting state.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    int ready[2][2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::pipe(ready[i]), 0);
      children[i] = ::fork();
      if (children[i] == 0) {
        const std::string who = i == 0 ? "a" : "b";
        // Each child loads a store of its own, which holds the results of the earlier rounds but
        // nothing of its rival's change.
        vorn::Properties* p = vorn::Props(false, true);
        p->setProperty("shared." + who, r);
        p->setProperty("added." + who + "." + r, "round " + r);
        char c = 'r';
        // Reports that the load and the changes are done, then blocks until the parent lets go.
        // Status 2 means that the pipes failed, 1 that the save did. The child leaves with _exit
        // so that it runs neither the destructors nor the rest of the tests.
        if (::write(ready[i][1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
        ::_exit(p->saveProperty(CONF) == 0 ? 0 : 1);
      }
      char c;
      // Waits for this child's report. After the loop both children are known to stand ready.
      ASSERT_EQ(::read(ready[i][0], &c, 1), 1);
      ::close(ready[i][0]);
      ::close(ready[i][1]);
    }
    // Two bytes, one for each child, so one write releases both.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << r << "\n" << logText();
    }
    // A fresh load shows what is really in the file after both saves.
    vorn::Properties* p = vorn::Props(false, true);
    EXPECT_EQ(p->getProperty("shared.a"), r);
    EXPECT_EQ(p->getProperty("shared.b"), r);
    // Looks at the keys of all rounds so far, since a save from an outdated state could also drop
    // lines added earlier.
    for (int k = 1; k <= round; ++k) {
      EXPECT_EQ(p->getProperty("added.a." + std::to_string(k)), "round " + std::to_string(k)) << round;
      EXPECT_EQ(p->getProperty("added.b." + std::to_string(k)), "round " + std::to_string(k)) << round;
    }
    EXPECT_FALSE(exists(LOCK));
  }
  // A key that was lost and written again, or written twice, would leave a commented-out line
  // behind.
  EXPECT_EQ(body().find("# "), std::string::npos) << "nothing was commented out:\n" << body();
}

// ---- Failures -----------------------------------------------------------------------

void ageFile(const std::string& path, int seconds) {
  struct timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  // Moves access and modification time back alike, which makes the file look as if it had been
  // written that many seconds ago.
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST_F(PropertiesSaveTest, BusyLockFailsAfterAboutOneSecond) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  p->setProperty("a.b", "2");
  vorn_test::writeFile(LOCK, "", 0200);
  // A lock 30 seconds old still counts as held, while the next test has one of 61 seconds taken
  // over.
  ageFile(LOCK, 30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p->saveProperty(CONF), -1);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the save kept trying before it gave up. The upper one is wide, so
  // that a slow machine does not fail the test.
  EXPECT_GE(waited, 0.9);
  EXPECT_LT(waited, 10.0);
  EXPECT_TRUE(logHas("ERROR util.properties Unable to create lock file " + LOCK + ": File exists")) << logText();
  EXPECT_TRUE(exists(LOCK)) << "another writer's lock is not ours to remove";
  EXPECT_EQ(body(), "a.b: 1\n");
  // The change is still marked as unsaved, so a later save can write it.
  EXPECT_TRUE(p->isChanged());
}

TEST_F(PropertiesSaveTest, StaleLockIsTakenOver) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  p->setProperty("a.b", "2");
  vorn_test::writeFile(LOCK, "", 0200);
  ageFile(LOCK, 61);
  EXPECT_EQ(p->saveProperty(CONF), 0) << logText();
  EXPECT_EQ(body(), "a.b: 2\n");
  // Having taken the old lock over, the save removes it at the end like one of its own.
  EXPECT_FALSE(exists(LOCK));
}

TEST_F(PropertiesSaveTest, MissingFileFailsAndCreatesNothing) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  // The store still has everything in memory, but it must not make a new file out of that.
  ASSERT_EQ(::unlink(CONF.c_str()), 0);
  EXPECT_EQ(p->saveProperty(CONF), -1);
  EXPECT_TRUE(logHas("ERROR util.properties Unable to open config file " + CONF)) << logText();
  EXPECT_FALSE(exists(CONF));
  EXPECT_FALSE(exists(TEMP));
  EXPECT_FALSE(exists(LOCK)) << "the lock is released";
}

TEST_F(PropertiesSaveTest, TemporaryFileThatCannotBeOpenedFails) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  p->setProperty("a.b", "2");
  // A directory under the temporary name cannot be opened for writing, not even by root, whom
  // permission bits would not stop.
  ASSERT_EQ(::mkdir(TEMP.c_str(), 0755), 0);
  EXPECT_EQ(p->saveProperty(CONF), -1);
  EXPECT_TRUE(logHas("ERROR util.properties Unable to open temporary config file " + TEMP)) << logText();
  EXPECT_FALSE(exists(LOCK));
  EXPECT_EQ(body(), "a.b: 1\n");
  EXPECT_TRUE(p->isChanged());
}

TEST_F(PropertiesSaveTest, FailedWriteKeepsTheOldFile) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  p->setProperty("a.b", "2");
  // /dev/full can be opened, but writes to it fail with ENOSPC. This reaches the failure after the
  // open, when the temporary file is already in use.
  ASSERT_EQ(::symlink("/dev/full", TEMP.c_str()), 0);
  EXPECT_EQ(p->saveProperty(CONF), -1);
  EXPECT_TRUE(logHas("DEBUG util.properties Cannot write file " + TEMP + ": No space left on device")) << logText();
  // The cause goes out at DEBUG and the outcome at INFO. The two blanks are there because the
  // level is padded to five characters.
  EXPECT_TRUE(logHas("INFO  util.properties Failed to write config file " + TEMP));
  EXPECT_FALSE(exists(LOCK));
  EXPECT_EQ(body(), "a.b: 1\n");
  EXPECT_TRUE(p->isChanged());
}

TEST_F(PropertiesSaveTest, FailedRenameKeepsTheOldFile) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("a.b: 1\n");
  p->setProperty("a.b", "2");
  // A file mounted over the configuration path cannot be renamed over.
  vorn_test::writeFile(m_dir.file("over"), header() + "a.b: 1\n");
  std::string err;
  // Makes the configuration path a mount point, which rename refuses to replace. The file mounted
  // there has the same content as the loaded one, so body() can still be compared.
  ASSERT_TRUE(vorn_test::bindMount(m_dir.file("over"), CONF, &err)) << err;
  EXPECT_EQ(p->saveProperty(CONF), -1);
  EXPECT_TRUE(logHas("INFO  util.properties Unable to save property to config file " + CONF)) << logText();
  EXPECT_FALSE(exists(LOCK));
  EXPECT_TRUE(exists(TEMP)) << "the temporary file is left as it is";
  EXPECT_EQ(body(), "a.b: 1\n");
  EXPECT_TRUE(p->isChanged());
}

// A store whose load failed knows nothing of the file: saving it would
// comment out every line. The file is left alone.
TEST_F(PropertiesSaveTest, StoreThatWasNotLoadedIsNotSaved) {
  REQUIRE_PRIVATE_MOUNTS();
  // The fresh tmpfs holds no configuration file, and that is what makes the load below fail.
  ASSERT_FALSE(exists(CONF));
  vorn::Properties* p = vorn::Props(false, true);
  ASSERT_FALSE(p->isLoaded());
  p->setProperty("a.b", "2");
  const std::string admin = "# the administrator's file\nkeep.me: 1\nother: 2\n";
  // The file turns up only after the failed load, so nothing but the store's own state can tell
  // the save to keep away from it.
  vorn_test::writeFile(CONF, admin);
  EXPECT_EQ(p->saveProperty(CONF), -1);
  EXPECT_EQ(vorn_test::readFile(CONF), admin);
  EXPECT_FALSE(exists(LOCK));
  EXPECT_FALSE(exists(TEMP));
}

// ---- Helpers ------------------------------------------------------------------------

TEST_F(PropertiesSaveTest, LockFileCreateAndRelease) {
  REQUIRE_PRIVATE_MOUNTS();
  int fd = vorn::Properties::createLockFile(LOCK);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::stat(LOCK.c_str(), &st), 0);
  // Writable for the owner and readable for no one by mode; the lock files that the other tests
  // plant have the same mode.
  EXPECT_EQ(st.st_mode & 07777, 0200u);
  EXPECT_EQ(vorn::Properties::releaseLockFile(LOCK, fd), 0);
  EXPECT_FALSE(exists(LOCK));

  vorn_test::writeFile(LOCK, "", 0200);
  // Closing descriptor -1 fails, and the release must then stop before it removes the file.
  EXPECT_EQ(vorn::Properties::releaseLockFile(LOCK, -1), -1);
  EXPECT_TRUE(exists(LOCK)) << "a failed close leaves the file";
  ASSERT_EQ(::unlink(LOCK.c_str()), 0);
  // A missing parent directory also ends in -1, with no descriptor to release.
  fd = vorn::Properties::createLockFile("/etc/morvex/missing-dir/x.lock");
  EXPECT_EQ(fd, -1);
}

TEST(PutPropertyToLine, WrittenForms) {
  std::string line;
  // The line is filled anew by each call: it is used again below without being cleared. A key with
  // a blank is quoted just as a value would be.
  EXPECT_TRUE(vorn::Properties::putPropertyToLine(line, "a b", "x$y", true));
  EXPECT_EQ(line, "\"a b\": x\\$y");
  EXPECT_TRUE(vorn::Properties::putPropertyToLine(line, "k", "tab\t", true));
  EXPECT_EQ(line, "k: tab\\t");
  // The items of a list are joined with blanks, so each is quoted or escaped by itself. Quoting
  // the whole text would turn three items into one.
  EXPECT_TRUE(vorn::Properties::putPropertyToLine(line, "k", vorn::ValueList{"x y", "z,", "$"}, true));
  EXPECT_EQ(line, "k: \"x y\" z\\, \\$");
}

}  // namespace
