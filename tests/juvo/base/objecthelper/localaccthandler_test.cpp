// The local account handler over real passwd, group and shadow files: the
// readers, the lock files against glibc's lock and the passwd package's
// tools, the rules of the three writers, the refused zone profiles, and a
// writer killed at each step of its commits. As root over overlays of /etc
// and /usr.
#include "juvo/base/include/localaccthandler.h"

#include <grp.h>
#include <shadow.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/hostconf_testing.h"
#include "support/localacct_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using vorn::LocalAccountHandler;
using Names = std::set<std::string>;

// The kill test passes its child's log path in this variable. LocalAcctWriterChild skips itself
// when it is unset, so running the binary with disabled tests enabled does not let that child
// write to the account files.
const char* const CHILD_VAR = "JUVO_LAH_CHILD_LOG";
const char* const LAH = "base.lah";

// The fixture's files: an existing home and shell, every user with its shadow
// line and every group with its gshadow line, so that pwck -r and grpck -r
// pass on them.
const char* const OLD_PASSWD = "root:x:0:0:root:/root:/bin/sh\n"
                           "daemon:x:1:1:daemon:/tmp:/bin/sh\n"
                           "alice:x:1001:1001:Alice:/tmp:/bin/sh\n";
const char* const OLD_SHADOW = "root:*:19000:0:99999:7:::\n"
                           "daemon:*:19000:0:99999:7:::\n"
                           "alice:$6$salt$hash:19000:0:99999:7:::\n";
// The group zgroup has gid 5001 because profile() gives its users 5001 as uid and gid by default.
// Without that group, pwck would report a zone user's primary group as unknown.
const char* const OLD_GROUP = "root:x:0:\n"
                          "daemon:x:1:\n"
                          "alice:x:1001:\n"
                          "shadow:x:42:\n"
                          "zgroup:x:5001:\n";
// writeFiles() writes this text together with a shadow file, whatever group text it is given. A
// grpck check therefore fits only a test that keeps OLD_GROUP.
const char* const OLD_GSHADOW = "root:*::\ndaemon:*::\nalice:!::\nshadow:*::\nzgroup:!::\n";

// A handler whose protected state a test sets.
class Handler : public LocalAccountHandler {
 public:
  // The audit check expects "user=root" in the event line, so the name is set here instead of
  // coming from a running service.
  Handler() { m_processUser = "root"; }
  using LocalAccountHandler::m_disabledPrefix;
  using LocalAccountHandler::m_groupStrictMode;
  using LocalAccountHandler::m_hasShadow;
  using LocalAccountHandler::m_protectedUsers;
  using LocalAccountHandler::m_userStrictMode;
  // Publishes groups as a reload would.
  void publishGroups(const LocalGroupMap& groups) {
    // The map is replaced under the handler's own map lock. The copied map shares its group
    // records with the caller's map, so a record changed later through one is seen through the
    // other.
    WriterLock lock(m_mapLock);
    m_localGroupMap = groups;
  }
};

// What one reading pass gives.
struct Read {
  LocalAccountHandler::LocalShadowList shadows;
  LocalAccountHandler::LocalUserList users;
  LocalAccountHandler::LocalUserMap byName, byUid;
  LocalAccountHandler::LocalGroupList groups;
  LocalAccountHandler::LocalGroupMap groupByName, byGid;
  // The shadow file is read first because the passwd reader takes the shadow list to decide
  // whether a user is enabled or disabled. Read in the other order, the users would get their
  // state from an empty list.
  void from(LocalAccountHandler& h) {
    h.loadLocalShadowFile(shadows);
    h.loadLocalPasswdFile(shadows, users, byName, byUid);
    h.loadLocalGroupFile(groups, groupByName, byGid);
  }
};

LocalAccountHandler::LocalUserPtr profile(const std::string& name, int state, const std::string& uid = "5001",
                                          const std::string& gecos = "Zone User") {
  // The one uid argument is also passed as the gid, so a profile with uid 5002 has gid 5002 too.
  return localacct_testing::managedUser(name, state, uid, uid, gecos, "/tmp");
}

LocalAccountHandler::LocalGroupPtr groupProfile(const std::string& name, int state, const std::string& gid,
                                                std::list<std::string> members) {
  return localacct_testing::managedGroup(name, state, gid, std::move(members));
}

// The user map of the read pass with the profiles merged in by name.
LocalAccountHandler::LocalUserMap merged(const Read& read, const std::vector<LocalAccountHandler::LocalUserPtr>& p) {
  // A profile replaces the file's record under the same name in this copy, while read.users still
  // holds the record as it was read. The writers get both and can compare the old line with the
  // wanted one. A profile whose name is not in the file is found in the map alone, which makes it
  // a new user.
  LocalAccountHandler::LocalUserMap map = read.byName;
  for (const auto& user : p) map[user->name] = user;
  return map;
}

// The machine's group "shadow", looked up before a test replaces /etc/group.
gid_t shadowGid() {
  // The static keeps the answer of the first call, so later calls do not see a replaced
  // /etc/group. The fallback 42 is the gid that OLD_GROUP gives to shadow.
  static const gid_t gid = [] {
    struct group* g = ::getgrnam("shadow");
    return g != nullptr ? g->gr_gid : static_cast<gid_t>(42);
  }();
  return gid;
}

void writeOwned(const std::string& path, const std::string& content, mode_t mode) {
  vorn_test::writeFile(path, content, mode);
  // The owner is set before the mode because a chown may clear mode bits, and the chmod then makes
  // the mode exact whatever the umask was. A failed ASSERT returns from this helper alone: the
  // test is marked as failed, but its caller goes on.
  ASSERT_EQ(0, ::chown(path.c_str(), 0, shadowGid()));
  ASSERT_EQ(0, ::chmod(path.c_str(), mode));
}

// The passwd package's tools (Debian's "passwd"), or why not.
bool haveTool(const char* tool) { return vorn_test::runCommand(std::string("command -v ") + tool + " >/dev/null") == 0; }

// Gives each test its own replaced /etc with the three old account files and an empty log. A test
// that wants other settings or files must call configure() and writeFiles() before it creates its
// Handler, because the handler picks up its password fields and the presence of /etc/shadow when
// it is constructed.
class LocalAcctHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    // The result is dropped on purpose: the call fills the static while /etc/group is still the
    // machine's own. A first call after writeFiles() would look the group up in the fixture's
    // file.
    shadowGid();
    m_world.reset(new vorn_test::HostConfWorld(AUTOEDIT_STANDIN));
    ASSERT_TRUE(m_world->ok()) << m_world->error();
    configure("");
    writeFiles(OLD_PASSWD, OLD_SHADOW, OLD_GROUP);
  }
  void TearDown() override { m_world.reset(); }

  // Also empties the log.
  void configure(const std::string& keys) {
    ::truncate(log_testing::TEST_LOG, 0);
    // The caller's keys follow the base settings. Many tests look for DEBUG lines of the handler,
    // so raising this level would make them fail.
    log_testing::loadConfig(
        log_testing::fileConfig("log: DEBUG\nlog.client.audittrail: TRACE\naudittrail.targets: 2\n" + keys));
  }
  // A null shadow text sets up a machine without /etc/shadow. Leftover lock files are removed as
  // well, so that a lock from an earlier case cannot block the next one.
  void writeFiles(const std::string& passwd, const char* shadow, const std::string& group) {
    vorn_test::writeFile("/etc/passwd", passwd, 0644);
    vorn_test::writeFile("/etc/group", group, 0644);
    for (const char* lock : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock", "/etc/passwd.lock"})
      ::unlink(lock);
    // Both shadow files get root as owner, the shadow group and mode 0640, which the rewrite tests
    // later expect to find on the new files. Without a shadow text, an existing /etc/gshadow is
    // left as it is.
    if (shadow != nullptr) {
      writeOwned("/etc/shadow", shadow, 0640);
      writeOwned("/etc/gshadow", OLD_GSHADOW, 0640);
    } else {
      ::unlink("/etc/shadow");
    }
  }
  std::vector<std::string> auditLines() const {
    std::vector<std::string> lines;
    for (const std::string& l : log_testing::fileLines(log_testing::TEST_LOG))
      if (l.find("AUDIT_TRAIL|") != std::string::npos) lines.push_back(l);
    return lines;
  }
  std::vector<std::string> lahLines() const { return log_testing::loggerLines(LAH); }
  bool logged(const std::string& line) const { return log_testing::contains(lahLines(), line); }
  // The audit-trail lines of the event.
  int audited(int event, const std::string& name) const {
    // The bars around the event number keep 100 from matching 1000 or 1001. The name is matched as
    // the beginning of a value, so "=zuser" would also count a line about "zuser2": names used
    // within one case should not begin with one another.
    int n = 0;
    for (const std::string& l : log_testing::fileLines(log_testing::TEST_LOG))
      if (l.find("AUDIT_TRAIL|Olvanti Suite|Local Account Management|1.0|" + std::to_string(event) + "|") !=
              std::string::npos &&
          l.find("=" + name) != std::string::npos)
        ++n;
    return n;
  }
  // The names in /etc of temporary copies left behind.
  static std::vector<std::string> leftovers() {
    // Gives bare names without the directory, such as a passwd copy with ".temp." in its name, so
    // callers put "/etc/" in front before they use one as a path.
    std::vector<std::string> names;
    for (const std::string& line : splitLines(vorn_test::commandOutput("ls -a /etc")))
      if (line.find(".temp.") != std::string::npos) names.push_back(line);
    return names;
  }
  static std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type at = 0;
    // A final newline adds no empty last element, but an empty line in the middle is kept:
    // "a\n\nb\n" gives "a", "" and "b". Text without a final newline still gives its last line,
    // since end then falls back to the size and the next start lies past it.
    while (at < text.size()) {
      std::string::size_type end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  std::unique_ptr<vorn_test::HostConfWorld> m_world;
};

// ---- Readers --------------------------------------------------------------------

TEST_F(LocalAcctHandlerTest, ReadersAcceptExactFieldCounts) {
  // Eight lines go in and five users come out: the six-field line, the lone "+" and the empty line
  // are skipped. Both dup lines are kept in the list, and the last line counts although it has no
  // newline.
  writeFiles("a:x:1:1:::\n"       // seven fields, empty ones kept
             "short:x:2:2::/\n"   // six fields
             "+\n"                // one field
             "+::::::\n"          // user "+"
             "\n"                 // empty line
             "dup:x:10:10:first:/:/bin/sh\n"
             "dup:!:11:11:second:/:/bin/sh\n"
             "last:x:12:12:no newline:/:/bin/sh",
             nullptr, "g:x:20:a,,b,\nempty:x:21:\nbad:x:22\n");
  Handler h;
  Read r;
  r.from(h);
  std::vector<std::string> names;
  for (const auto& u : r.users) names.push_back(u->name);
  EXPECT_EQ((std::vector<std::string>{"a", "+", "dup", "dup", "last"}), names);
  const auto& a = r.users.front();
  EXPECT_EQ("", a->gecos);
  EXPECT_EQ("", a->home);
  EXPECT_EQ("", a->shell);
  EXPECT_EQ(0, a->managed);
  EXPECT_EQ(LocalAccountHandler::UserType, a->type);
  // The two dup lines share a name but not a uid. By name the later line replaces the earlier one,
  // while uids 10 and 11 each keep their own record.
  EXPECT_EQ("second", r.byName["dup"]->gecos) << "the map holds the later line";
  EXPECT_EQ("first", r.byUid["10"]->gecos);
  // No shadow file was written, so the "!" in the password field of the second dup line starts
  // with the default prefix and marks the user as disabled.
  EXPECT_EQ(LocalAccountHandler::Disabled, r.byName["dup"]->state) << "without shadow, by the password field";
  EXPECT_EQ("no newline", r.byName["last"]->gecos);
  // The line "bad:x:22" has three fields where a group line needs four, so two of the three groups
  // remain.
  ASSERT_EQ(2u, r.groups.size());
  // The member text "a,,b," has an empty piece in the middle and one at the end, and both are
  // dropped.
  EXPECT_EQ((std::list<std::string>{"a", "b"}), r.groupByName["g"]->members);
  EXPECT_TRUE(r.groupByName["empty"]->members.empty());
  EXPECT_EQ("g", r.byGid["20"]->name);
  EXPECT_TRUE(logged("DEBUG Empty line is found, skipping it"));
  EXPECT_TRUE(logged("DEBUG Invalid line is found, skipping it"));
  EXPECT_TRUE(logged("DEBUG Start reading in entries in local passwd file"));
  EXPECT_TRUE(logged("DEBUG Finish reading in entries in local group file"));
}

TEST_F(LocalAcctHandlerTest, UserStateComesFromShadowOrThePasswordField) {
  // With a shadow file the passwd field no longer counts: "!x" without a shadow line gives an
  // enabled user. Just the configured prefix marks a disabled one, so with "*LK*" the field
  // "!hash" is enabled. An empty prefix stands at the start of any field, so the last row is
  // disabled even with a plain "hash".
  struct Case {
    bool shadow;
    const char* prefix;
    const char* passwdField;
    const char* shadowLine;  // for user u, or none
    int want;
  } cases[] = {
      {false, "!", "!hash", nullptr, LocalAccountHandler::Disabled},
      {false, "!", "hash", nullptr, LocalAccountHandler::Enabled},
      {false, "!", "", nullptr, LocalAccountHandler::Enabled},
      {false, "*LK*", "!hash", nullptr, LocalAccountHandler::Enabled},
      {false, "*LK*", "*LK*hash", nullptr, LocalAccountHandler::Disabled},
      {true, "!", "!x", nullptr, LocalAccountHandler::Enabled},
      {true, "!", "x", "u:!hash:::::::", LocalAccountHandler::Disabled},
      {true, "!", "x", "u:hash:::::::", LocalAccountHandler::Enabled},
      {true, "", "x", "u:hash:::::::", LocalAccountHandler::Disabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.passwdField + (c.shadow ? " shadow" : ""));
    configure(std::string("kelvard.local.account.disabled.user.shadow.prefix: ") + c.prefix + "\n");
    // The root line keeps the shadow file in place and readable in the row where user u has no
    // shadow line of its own.
    std::string shadow = std::string("root:*:::::::\n") + (c.shadowLine ? std::string(c.shadowLine) + "\n" : "");
    writeFiles(std::string("u:") + c.passwdField + ":5:5::/:/bin/sh\n", c.shadow ? shadow.c_str() : nullptr, OLD_GROUP);
    Handler h;
    // The handler already knows whether there is a shadow file when its constructor returns, so
    // the files have to be written before this point.
    EXPECT_EQ(c.shadow, h.m_hasShadow);
    Read r;
    r.from(h);
    ASSERT_EQ(1u, r.users.size());
    EXPECT_EQ(c.want, r.users.front()->state);
  }
}

TEST_F(LocalAcctHandlerTest, SettingsGiveThePasswordFields) {
  Handler plain;
  EXPECT_EQ("!", plain.m_disabledPrefix);
  EXPECT_TRUE(logged("DEBUG The password field for enabled zone local user is 'x'"));
  // configure() empties the log, so the lines checked after it come from the second handler. The
  // first handler had no keys set and reported "x" for enabled users.
  configure("kelvard.local.account.user.password.field: *\nkelvard.local.account.group.password.field: !\n");
  Handler set;
  EXPECT_TRUE(logged("DEBUG The password field for enabled zone local user is '*'"));
  EXPECT_TRUE(logged("DEBUG The password field for enabled zone local group is '!'"));
}

TEST_F(LocalAcctHandlerTest, OneInstanceForEveryThread) {
  // Each thread writes its own slot and both are joined before the slots are read, so the test
  // itself needs no lock. Both threads may ask for the instance first, and they must still get the
  // same pointer.
  LocalAccountHandler* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = LocalAccountHandler::getInstance(); });
  std::thread b([&] { seen[1] = LocalAccountHandler::getInstance(); });
  a.join();
  b.join();
  EXPECT_NE(nullptr, seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], LocalAccountHandler::getInstance());
}

TEST_F(LocalAcctHandlerTest, EitherPublishedMapEndsTheLoadOnFirstUse) {
  Handler h;
  EXPECT_TRUE(h.loadLocalMapsRequired());
  EXPECT_FALSE(h.isLoaded());
  Read r;
  r.from(h);
  h.publishGroups(r.groupByName);
  // One filled map is enough to stop the load on first use. Here the five groups of OLD_GROUP were
  // published and the user map is still empty, as the logged sizes 0 and 5 show.
  EXPECT_FALSE(h.loadLocalMapsRequired()) << "groups without users";
  EXPECT_TRUE(logged("DEBUG No need to reload local accounts into memory: m_localUserMap.size():0, "
                     "m_localGroupMap.size():5"));
  LocalAccountHandler::GroupProfileSet set;
  // The set already holds an alice with gid 9 when the published groups are added. The file's
  // alice with gid 1001 is not taken because the name is present, and the other four groups join
  // in name order.
  set.insert(groupProfile("alice", LocalAccountHandler::Enabled, "9", {}));
  h.getLocalGroups(set);
  std::vector<std::string> names;
  for (const auto& g : set) names.push_back(g->name + "/" + g->gid);
  EXPECT_EQ((std::vector<std::string>{"alice/9", "daemon/1", "root/0", "shadow/42", "zgroup/5001"}), names)
      << "a name the set holds stays as it was";
}

// ---- Rewrite with /etc/shadow -------------------------------------------------------

TEST_F(LocalAcctHandlerTest, EnabledProfileReachesPasswdAndShadow) {
  // The old passwd file lacks its final newline.
  std::string oldPasswd = std::string(OLD_PASSWD, std::string(OLD_PASSWD).size() - 1);
  // Without its last newline the file ends in alice's shell. The writer has to end that line
  // before it appends, or the new user would be glued to it as "/bin/shzuser:x:5001".
  writeFiles(oldPasswd, OLD_SHADOW, OLD_GROUP);
  Handler h;
  ASSERT_TRUE(h.m_hasShadow);
  Read r;
  r.from(h);
  auto users = merged(r, {profile("zuser", LocalAccountHandler::Enabled)});
  Names added, locked, unlocked, removed;
  // The passwd writer runs first and the shadow writer follows with the same user map, the order
  // in which the child of the kill test runs them too. The four name sets are filled by the passwd
  // writer alone.
  EXPECT_EQ(LocalAccountHandler::Updated,
            h.updateLocalPasswdFile(r.users, r.shadows, users, added, locked, unlocked, removed));
  EXPECT_EQ(LocalAccountHandler::Updated, h.updateLocalShadowFile(r.shadows, users));
  EXPECT_EQ((Names{"zuser"}), added);
  EXPECT_TRUE(locked.empty() && unlocked.empty() && removed.empty());

  const std::string line = "zuser:x:5001:5001:Zone User:/tmp:/bin/sh";
  EXPECT_EQ(std::string(OLD_PASSWD) + line + "\n", vorn_test::readFile("/etc/passwd"));
  // A new user gets "!" in the shadow file even though the profile is enabled, because no password
  // is known for it. The passwd line carries "x", which points to the shadow file.
  EXPECT_EQ(std::string(OLD_SHADOW) + "zuser:!:::::::\n", vorn_test::readFile("/etc/shadow"));
  EXPECT_EQ(std::string(OLD_PASSWD), vorn_test::readFile("/etc/passwd.pre_zav")) << "the old file, newline gained";
  EXPECT_EQ(std::string(OLD_SHADOW), vorn_test::readFile("/etc/shadow.pre_zav"));
  // The new shadow file and the backup must both keep owner, group and mode of the old file. A
  // wider mode on either would let other users read the password hashes.
  for (const char* path : {"/etc/shadow", "/etc/shadow.pre_zav"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(path, &st)) << path;
    EXPECT_EQ(0640u, st.st_mode & 07777) << path;
    EXPECT_EQ(0u, st.st_uid) << path;
    EXPECT_EQ(shadowGid(), st.st_gid) << path;
  }
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(logged("INFO Local passwd file is updated successfully"));
  EXPECT_TRUE(logged("INFO Local shadow file is updated successfully"));
  EXPECT_TRUE(logged("DEBUG add to shadow (enabled): zuser"));
  bool event = false;
  // The three parts must stand in the same line, so a match is made per line and then kept. The
  // process id is this test's own because the writer runs in this process.
  for (const std::string& l : auditLines())
    event = event || (l.find("AUDIT_TRAIL|Olvanti Suite|Local Account Management|1.0|100|Adding enabled local user to "
                             "local passwd file|5|user=root pid=" + std::to_string(::getpid())) != std::string::npos &&
                      l.find("olvantiEventID=51100 ") != std::string::npos &&
                      l.find(" status=SUCCESS enabledUser=zuser") != std::string::npos);
  EXPECT_TRUE(event) << log_testing::joined(auditLines());

  // GTEST_SKIP leaves the test at once, so the checks that need the tools come last and the ones
  // above have already been made.
  if (!haveTool("pwck")) GTEST_SKIP() << "pwck (Debian's passwd package) is not installed";
  EXPECT_EQ(0, vorn_test::runCommand("pwck -r >/dev/null 2>&1"));
  EXPECT_EQ(0, vorn_test::runCommand("grpck -r >/dev/null 2>&1"));
  EXPECT_EQ(line + "\n", vorn_test::commandOutput("getent passwd zuser"));
}

// ---- The rules ---------------------------------------------------------------------

struct RuleCase {
  // One row gives the files and profiles before the run and the results, files, name sets and
  // events after it. There is no field for the added names: new users are checked through the file
  // text and their events.
  const char* name;
  bool shadow;
  const char* passwd;  // the file before
  const char* shadowFile;
  std::vector<LocalAccountHandler::LocalUserPtr> profiles;
  bool strict;
  int passwdResult;
  int shadowResult;
  // A null here also means that no backup may appear, because /etc/passwd.pre_zav is expected
  // exactly when the passwd file is rewritten.
  const char* passwdAfter;  // nullptr: the old file
  const char* shadowAfter;
  Names locked, unlocked, removed;
  std::vector<std::pair<int, std::string>> events;  // each sent exactly once
};

TEST_F(LocalAcctHandlerTest, WriterRules) {
  using H = LocalAccountHandler;
  auto p = [](const char* name, int state, const char* uid = "5001", const char* gecos = "Zone User") {
    return profile(name, state, uid, gecos);
  };
  // This is the very line that the default zuser profile produces. A row whose file already holds
  // it has nothing to change in passwd.
  const char* zuserLine = "zuser:x:5001:5001:Zone User:/tmp:/bin/sh\n";
  // Disabling adds the prefix once: "hash" becomes "!hash", while "old" already has it and is
  // neither changed nor reported as locked. Enabling without a shadow file takes off up to two
  // prefixes but leaves no empty field: "!!!h" gives "!h", "!!" gives "!", and "!" stays. With a
  // shadow file "!!h" gives "h". In the first row passwd stays unchanged, yet the passwd writer
  // still reports zuser as locked, which it can tell from the shadow list it is given.
  const std::vector<RuleCase> cases = {
      {"disable with shadow: passwd unchanged, shadow prefixed",
       true, "root:x:0:0:root:/root:/bin/sh\nzuser:x:5001:5001:Zone User:/tmp:/bin/sh\n",
       "root:*:::::::\nzuser:hash:19000::::::\n", {p("zuser", H::Disabled)}, false, H::Unchanged, H::Updated,
       nullptr, "root:*:::::::\nzuser:!hash:19000::::::\n", {"zuser"}, {}, {}, {{400, "zuser"}}},
      {"disable without shadow: the prefix once",
       false, "root:x:0:0:root:/root:/bin/sh\nzuser:hash:5001:5001:Zone User:/tmp:/bin/sh\n"
              "old:!hash:5002:5002:Zone User:/tmp:/bin/sh\n",
       nullptr, {p("zuser", H::Disabled), p("old", H::Disabled, "5002")}, false, H::Updated, H::Unchanged,
       "root:x:0:0:root:/root:/bin/sh\nzuser:!hash:5001:5001:Zone User:/tmp:/bin/sh\n"
       "old:!hash:5002:5002:Zone User:/tmp:/bin/sh\n",
       nullptr, {"zuser"}, {}, {}, {{400, "zuser"}}},
      {"enable without shadow strips at most two prefixes",
       false, "a:!!!h:5001:5001:Zone User:/tmp:/bin/sh\nb:!!:5002:5002:Zone User:/tmp:/bin/sh\n"
              "c:!:5003:5003:Zone User:/tmp:/bin/sh\n",
       nullptr, {p("a", H::Enabled), p("b", H::Enabled, "5002"), p("c", H::Enabled, "5003")}, false, H::Updated,
       H::Unchanged,
       "a:!h:5001:5001:Zone User:/tmp:/bin/sh\nb:!:5002:5002:Zone User:/tmp:/bin/sh\n"
       "c:!:5003:5003:Zone User:/tmp:/bin/sh\n",
       nullptr, {}, {"a", "b", "c"}, {}, {{500, "a"}, {500, "b"}, {500, "c"}}},
      {"enable with shadow strips the shadow prefix",
       true, zuserLine, "zuser:!!h:::::::\n", {p("zuser", H::Enabled)}, false, H::Unchanged, H::Updated, nullptr,
       "zuser:h:::::::\n", {}, {"zuser"}, {}, {{500, "zuser"}}},
      {"removed: line gone, a later duplicate deleted",
       true, "root:x:0:0:root:/root:/bin/sh\nzuser:x:5001:5001:Zone User:/tmp:/bin/sh\nkeep:x:7:7::/:/bin/sh\n"
             "zuser:x:5009:5009:Again:/tmp:/bin/sh\n",
       "root:*:::::::\nzuser:h:::::::\nkeep:*:::::::\n", {p("zuser", H::Removed)}, false, H::Updated, H::Updated,
       "root:x:0:0:root:/root:/bin/sh\nkeep:x:7:7::/:/bin/sh\n", "root:*:::::::\nkeep:*:::::::\n", {}, {}, {"zuser"},
       {{300, "zuser"}}},
      {"two lines of an enabled user: the zone's, then the duplicate deleted",
       true, "zuser:x:5001:5001:Old:/tmp:/bin/sh\nzuser:x:5001:5001:Older:/tmp:/bin/sh\n", "zuser:h:::::::\n",
       {p("zuser", H::Enabled)}, false, H::Updated, H::Unchanged, zuserLine, nullptr, {}, {}, {}, {}},
      {"a password-only difference is no change",
       true, "zuser:other:5001:5001:Zone User:/tmp:/bin/sh\n", "zuser:h:::::::\n", {p("zuser", H::Enabled)}, false,
       H::Unchanged, H::Unchanged, nullptr, nullptr, {}, {}, {}, {}},
      {"new users: enabled, then disabled, in name order",
       true, "root:x:0:0:root:/root:/bin/sh\n", "root:*:::::::\n",
       {p("zz", H::Disabled, "5003"), p("b", H::Enabled, "5002"), p("a", H::Enabled, "5001")}, false, H::Updated,
       H::Updated,
       "root:x:0:0:root:/root:/bin/sh\na:x:5001:5001:Zone User:/tmp:/bin/sh\nb:x:5002:5002:Zone User:/tmp:/bin/sh\n"
       "zz:x:5003:5003:Zone User:/tmp:/bin/sh\n",
       "root:*:::::::\na:!:::::::\nb:!:::::::\nzz:!:::::::\n", {"zz"}, {}, {},
       {{100, "a"}, {100, "b"}, {200, "zz"}}},
      {"new users without shadow get the prefix",
       false, "root:x:0:0:root:/root:/bin/sh\n", nullptr, {p("a", H::Enabled)}, false, H::Updated, H::Unchanged,
       "root:x:0:0:root:/root:/bin/sh\na:x:5001:5001:Zone User:/tmp:/bin/sh\n", nullptr, {}, {}, {}, {{100, "a"}}},
      {"strict mode keeps only uid 0 lines",
       true, "root:x:0:0:root:/root:/bin/sh\ntoor:x:0:0::/root:/bin/sh\ndaemon:x:1:1::/:/bin/sh\n"
             "zuser:x:5001:5001:Zone User:/tmp:/bin/sh\n",
       "root:*:::::::\ntoor:*:::::::\ndaemon:*:::::::\nzuser:h:::::::\nghost:*:::::::\n", {p("zuser", H::Enabled)},
       true, H::Updated, H::Updated,
       "root:x:0:0:root:/root:/bin/sh\ntoor:x:0:0::/root:/bin/sh\nzuser:x:5001:5001:Zone User:/tmp:/bin/sh\n",
       "root:*:::::::\ntoor:*:::::::\nzuser:h:::::::\n", {}, {}, {}, {}},
      {"strict mode with nothing managed still applies",
       true, "root:x:0:0:root:/root:/bin/sh\ndaemon:x:1:1::/:/bin/sh\n", "root:*:::::::\ndaemon:*:::::::\n", {}, true,
       H::Updated, H::Updated, "root:x:0:0:root:/root:/bin/sh\n", "root:*:::::::\n", {}, {}, {}, {}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the log for each row lets the event counts below be exact, since an event of an
    // earlier row would otherwise be counted again.
    configure("");
    writeFiles(c.passwd, c.shadow ? c.shadowFile : nullptr, OLD_GROUP);
    ::unlink("/etc/passwd.pre_zav");
    ::unlink("/etc/shadow.pre_zav");
    // Created after the row's files are in place, so that it sees whether this row has a shadow
    // file. The strict flag and the protected users are then set directly instead of through the
    // settings.
    Handler h;
    h.m_userStrictMode = c.strict;
    h.m_protectedUsers = {"root"};
    Read r;
    r.from(h);
    std::vector<LocalAccountHandler::LocalUserPtr> fresh;
    // The writers get copies of the profiles, so whatever they do to a record cannot change the
    // table.
    for (const auto& pr : c.profiles) fresh.push_back(std::make_shared<LocalAccountHandler::LocalUser>(*pr));
    auto users = merged(r, fresh);
    Names added, locked, unlocked, removed;
    EXPECT_EQ(c.passwdResult, h.updateLocalPasswdFile(r.users, r.shadows, users, added, locked, unlocked, removed));
    EXPECT_EQ(c.shadowResult, h.updateLocalShadowFile(r.shadows, users));
    EXPECT_EQ(c.passwdAfter ? c.passwdAfter : c.passwd, vorn_test::readFile("/etc/passwd"));
    if (c.shadow) {
      EXPECT_EQ(c.shadowAfter ? c.shadowAfter : c.shadowFile, vorn_test::readFile("/etc/shadow"));
    }
    // The backups of earlier rows were deleted above, so a file found here was made by this row.
    EXPECT_EQ(c.passwdAfter != nullptr, ::access("/etc/passwd.pre_zav", F_OK) == 0);
    EXPECT_EQ(c.locked, locked);
    EXPECT_EQ(c.unlocked, unlocked);
    EXPECT_EQ(c.removed, removed);
    for (const auto& event : c.events) EXPECT_EQ(1, audited(event.first, event.second)) << event.first;
    if (c.strict) {
      // The second half lets a strict row without a toor line pass. In the row that has one, toor
      // is kept because its uid is 0, whatever its name.
      EXPECT_TRUE(logged("DEBUG The user's name is \"toor\", but its uid is \"0\", then will not delete this user.") ||
                  std::string(c.passwd).find("toor") == std::string::npos);
    }
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(LocalAcctHandlerTest, GroupRules) {
  using H = LocalAccountHandler;
  // The group writer returns no name sets, so what it added or removed is checked through the
  // audit events. Member order counts as a difference: "b,a" is rewritten as "a,b", although the
  // members are the same.
  struct Case {
    const char* name;
    const char* before;
    std::vector<LocalAccountHandler::LocalGroupPtr> profiles;
    bool strict;
    int result;
    const char* after;  // nullptr: unchanged
    std::vector<std::string> events;  // "1000 name", "1100 name"
  } cases[] = {
      {"same members in another order: rewritten in the zone's order", "root:x:0:\nzg:x:5001:b,a\n",
       {groupProfile("zg", H::Enabled, "5001", {"a", "b"})}, false, H::Updated, "root:x:0:\nzg:x:5001:a,b\n", {}},
      {"same members in the same order: no change", "root:x:0:\nzg:x:5001:a,b\n",
       {groupProfile("zg", H::Enabled, "5001", {"a", "b"})}, false, H::Unchanged, nullptr, {}},
      {"removed and appended", "root:x:0:\nold:x:5002:\n",
       {groupProfile("old", H::Removed, "5002", {}), groupProfile("new", H::Enabled, "5004", {"a"})}, false, H::Updated,
       "root:x:0:\nnew:x:5004:a\n", {"1100 old", "1000 new"}},
      {"strict keeps gid 0 only", "root:x:0:\nwheel:x:0:\nusers:x:100:\n", {}, true, H::Updated,
       "root:x:0:\nwheel:x:0:\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure("");
    writeFiles(OLD_PASSWD, OLD_SHADOW, c.before);
    Handler h;
    // Strict mode for groups has its own flag, apart from the one for users.
    h.m_groupStrictMode = c.strict;
    Read r;
    r.from(h);
    auto groups = r.groupByName;
    for (const auto& g : c.profiles) groups[g->name] = std::make_shared<LocalAccountHandler::LocalGroup>(*g);
    EXPECT_EQ(c.result, h.updateLocalGroupFile(r.groups, groups));
    EXPECT_EQ(c.after ? c.after : c.before, vorn_test::readFile("/etc/group"));
    for (const std::string& e : c.events) {
      // The event text is split at its first space: "1100 old" gives event 1100 and the name
      // "old".
      std::string::size_type sp = e.find(' ');
      EXPECT_EQ(1, audited(std::stoi(e.substr(0, sp)), e.substr(sp + 1))) << e;
    }
  }
  // The log was last emptied at the start of the last row, which is the strict one with wheel in
  // it. A row added after it would empty the log again and make this check fail.
  EXPECT_TRUE(logged("DEBUG The group's name is \"wheel\", but its gid is \"0\", then will not delete this group."));
}

TEST_F(LocalAcctHandlerTest, NothingManagedOpensNoFile) {
  ::unlink("/etc/passwd.pre_zav");
  // Both strict flags are left off. With strict mode on, a writer goes on even when no record is
  // managed, and it would then need the files that are deleted below.
  Handler h;
  Read r;
  r.from(h);
  // Without managed records no writer reaches its file: a missing one is no
  // failure.
  ::unlink("/etc/passwd");
  ::unlink("/etc/group");
  Names added, locked, unlocked, removed;
  // The map is passed as it was read, without profiles merged in, so it holds no managed user. The
  // result differs from Unchanged, which says that managed users were compared and found equal.
  EXPECT_EQ(LocalAccountHandler::NothingManaged,
            h.updateLocalPasswdFile(r.users, r.shadows, r.byName, added, locked, unlocked, removed));
  EXPECT_EQ(LocalAccountHandler::NothingManaged, h.updateLocalShadowFile(r.shadows, r.byName));
  EXPECT_EQ(LocalAccountHandler::NothingManaged, h.updateLocalGroupFile(r.groups, r.groupByName));
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(logged("DEBUG There's no managed local user, no need to update local passwd file."));
  EXPECT_TRUE(logged("DEBUG There's no managed local group, no need to update local group file."));
}

TEST_F(LocalAcctHandlerTest, MissingFileFailsWithItsEvent) {
  Handler h;
  Read r;
  // The files are read while they still exist and deleted afterwards, so the failure comes from
  // the writers and not from the readers.
  r.from(h);
  ::unlink("/etc/passwd");
  ::unlink("/etc/group");
  auto users = merged(r, {profile("zuser", LocalAccountHandler::Enabled)});
  Names added, locked, unlocked, removed;
  EXPECT_EQ(LocalAccountHandler::Failed,
            h.updateLocalPasswdFile(r.users, r.shadows, users, added, locked, unlocked, removed));
  // zuser was due to be added, but a name is reported when its line has reached the file, not when
  // it is planned. The audit trail follows the same rule.
  EXPECT_TRUE(added.empty()) << "nothing was added";
  EXPECT_EQ(0, audited(100, "zuser"));
  EXPECT_TRUE(logged("WARN Failed to update local /etc/passwd with managed local user's profiles: File does not exist"));
  auto groups = r.groupByName;
  groups["zg"] = groupProfile("zg", LocalAccountHandler::Enabled, "5001", {});
  EXPECT_EQ(LocalAccountHandler::Failed, h.updateLocalGroupFile(r.groups, groups));
  EXPECT_TRUE(logged("WARN Failed to update local /etc/group with managed local group's profiles: File does not exist"));
  int failures = 0;
  for (const std::string& l : log_testing::fileLines(log_testing::TEST_LOG))
    if (l.find("|1.0|101|") != std::string::npos || l.find("|1.0|1001|") != std::string::npos) ++failures;
  // One failure event comes from each writer: 101 for the passwd file and 1001 for the group file.
  EXPECT_EQ(2, failures);
  EXPECT_TRUE(leftovers().empty());
}

// ---- Refused zone profiles ---------------------------------------------------------------

TEST_F(LocalAcctHandlerTest, ProfilesThatCannotBeALineAreRefused) {
  using H = LocalAccountHandler;
  // Each refused row breaks one field, and that field must be the one named in the log. A colon
  // would shift the fields behind it, and a line break would start another line: the home with
  // "\nroot2::0:0::/:/bin/sh" would add a second account with uid 0. Names starting with "+" or
  // "-" have a special meaning in passwd files. Ids must be plain decimal digits, which rules out
  // "0x10", "-1" and "1e3".
  struct Case {
    const char* field;
    std::string name, uid, gid, gecos, home, shell;
    bool accepted;
  } cases[] = {
      {"", "zuser", "5001", "5001", "Zone User", "/tmp", "/bin/sh", true},
      {"name", "z:user", "5001", "5001", "", "/tmp", "/bin/sh", false},
      {"name", "", "5001", "5001", "", "/tmp", "/bin/sh", false},
      {"name", "+", "5001", "5001", "", "/tmp", "/bin/sh", false},
      {"name", "-zuser", "5001", "5001", "", "/tmp", "/bin/sh", false},
      {"gecos", "zuser", "5001", "5001", "a:0:0", "/tmp", "/bin/sh", false},
      {"gecos", "zuser", "5001", "5001", "two\nlines", "/tmp", "/bin/sh", false},
      {"home", "zuser", "5001", "5001", "", "/tmp\nroot2::0:0::/:/bin/sh", "/bin/sh", false},
      {"shell", "zuser", "5001", "5001", "", "/tmp", "/bin/sh:", false},
      {"uid", "zuser", "0x10", "5001", "", "/tmp", "/bin/sh", false},
      {"uid", "zuser", "-1", "5001", "", "/tmp", "/bin/sh", false},
      {"uid", "zuser", "", "5001", "", "/tmp", "/bin/sh", false},
      {"gid", "zuser", "5001", "1e3", "", "/tmp", "/bin/sh", false},
  };
  Handler h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.field);
    // Starts from a profile that would be accepted and then sets the fields from the row, so a
    // refusal can come from the row's one bad value alone.
    auto u = profile(c.name, H::Enabled, "5001");
    u->uid = c.uid;
    u->gid = c.gid;
    u->gecos = c.gecos;
    u->home = c.home;
    u->shell = c.shell;
    EXPECT_EQ(c.accepted, h.acceptUserProfile(*u));
    if (!c.accepted) {
      EXPECT_TRUE(logged("INFO Zone local user '" + c.name + "' is not applied: its " + c.field +
                         " cannot be written to a local file"));
    }
  }
  h.m_protectedUsers = {"root"};
  // The fields of this profile could all be written, so the refusal comes from the protected name
  // and has a message of its own.
  EXPECT_FALSE(h.acceptUserProfile(*profile("root", H::Enabled, "0")));
  EXPECT_TRUE(logged("INFO Zone local user 'root' is a protected local user, its profile is not applied"));
  EXPECT_EQ(0, audited(100, "root"));

  EXPECT_TRUE(h.acceptGroupProfile(*groupProfile("zg", H::Enabled, "5001", {"a", "b"})));
  // Members are joined with commas in the file, so the single member "a,root" would be read back
  // as two, a and root. A colon, a line break and an empty name are refused for the same kind of
  // reason.
  for (const auto& members : std::vector<std::list<std::string>>{{"a,root"}, {"a:b"}, {"a\nb"}, {""}}) {
    EXPECT_FALSE(h.acceptGroupProfile(*groupProfile("zg", H::Enabled, "5001", members)));
  }
  EXPECT_FALSE(h.acceptGroupProfile(*groupProfile("zg", H::Enabled, "50x", {})));
  EXPECT_FALSE(h.acceptGroupProfile(*groupProfile("z:g", H::Enabled, "5001", {})));
  EXPECT_TRUE(logged("INFO Zone local group 'zg' is not applied: its members cannot be written to a local file"));
}

// ---- Locks --------------------------------------------------------------------------

// A process holding glibc's lock of the account files until told to go.
class PwdLockHolder {
 public:
  // The lock is taken in another process because glibc's lock is a record lock on /etc/.pwd.lock,
  // which does not conflict within one process. The constructor returns once the child has
  // reported the outcome through the ready pipe, so held() is settled before the test tries its
  // own locks.
  PwdLockHolder() {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      char ok = ::lckpwdf() == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char c;
      // The child stays in this read until the parent closes its end of the pipe. That end was
      // also closed in the child, or the read would never see the end of the data.
      while (::read(go[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    m_go = go[1];
    char ok = 'n';
    // If the child dies before it reports, the read returns 0, because the parent has closed its
    // own copy of the write end. The lock then counts as not held instead of leaving the test
    // waiting.
    m_held = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~PwdLockHolder() {
    // Closing the pipe lets the child go, so it has to come before the wait. Waiting first would
    // block for good.
    if (m_go >= 0) ::close(m_go);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  bool held() const { return m_held; }

 private:
  // The values below stand if the pipes or the fork fail. The destructor then closes and waits for
  // nothing.
  pid_t m_pid = -1;
  int m_go = -1;
  bool m_held = false;
};

bool exists(const char* path) {
  // Looks at the name itself and does not follow a link, so a lock path that is a symbolic link
  // counts as present even if its target is gone.
  struct stat st;
  return ::lstat(path, &st) == 0;
}

TEST_F(LocalAcctHandlerTest, LockSetTakesAndReleasesInOrder) {
  ::unlink("/etc/.pwd.lock");
  {
    // The locks belong to this object and are released at the end of the block, which is why the
    // checks for their removal stand behind it.
    vorn::LocalFilesLock lock;
    ASSERT_TRUE(lock.acquireAll());
    EXPECT_TRUE(lock.locked);
    for (const char* path : {"/etc/ptmp", "/etc/.pwd.lock", "/etc/gtmp", "/etc/group.lock"})
      EXPECT_TRUE(exists(path)) << path;
    for (const char* path : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"})
      EXPECT_EQ(std::to_string(::getpid()), vorn_test::readFile(path)) << "the holder is recorded in " << path;
    struct stat st;
    ASSERT_EQ(0, ::stat("/etc/.pwd.lock", &st));
    // glibc's lock file was deleted before the block, so this is the mode with which the lock set
    // created it.
    EXPECT_EQ(0644u, st.st_mode & 0777);
    if (haveTool("groupadd")) {
      // groupadd waits in glibc's lckpwdf (15 s) before it gives up; its
      // alarm is sent at once when it is seen waiting in that lock.
      std::string err = m_world->dir().file("groupadd.err");
      pid_t pid = ::fork();
      if (pid == 0) {
        // The error text goes to a file because the test compares groupadd's message. A failure
        // here ends with 126 and a failed exec with 127, so neither can be taken for groupadd's
        // own status.
        if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        ::execl("/usr/sbin/groupadd", "groupadd", "zlocked", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ASSERT_GT(pid, 0);
      // While a process is blocked in a system call, this file begins with the number of the call.
      // The space after the number keeps a shorter number from matching the start of a longer one.
      const std::string sys = "/proc/" + std::to_string(pid) + "/syscall";
      const std::string wait = std::to_string(SYS_fcntl) + " ";  // F_SETLKW on /etc/.pwd.lock
      const bool waiting = vorn_test::spinUntil([&] {
        std::string s = vorn_test::readFile(sys);
        return s.compare(0, wait.size(), wait) == 0;
      });
      // The alarm may be sent only once the child waits for the lock. Sent before groupadd has set
      // up its handling of the signal, it would simply kill the process, and the exit status below
      // would not be there.
      EXPECT_TRUE(waiting) << vorn_test::readFile(sys);
      ::kill(pid, SIGALRM);
      int status = 0;
      ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      // Status 10 is groupadd's way of saying that it could not update the group file.
      EXPECT_EQ(10, WEXITSTATUS(status));
      EXPECT_NE(std::string::npos, vorn_test::readFile(err).find("cannot lock /etc/group; try again later."))
          << vorn_test::readFile(err);
      EXPECT_EQ(std::string(OLD_GROUP), vorn_test::readFile("/etc/group"));
    }
  }
  for (const char* path : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"}) EXPECT_FALSE(exists(path)) << path;
  EXPECT_TRUE(exists("/etc/.pwd.lock")) << "glibc's lock file stays";
  // The file of glibc's lock is still there, but its presence alone does not block. What counts
  // for that file is the record lock, and this was given up with the first set.
  vorn::LocalFilesLock again;
  EXPECT_TRUE(again.acquireAll()) << "taken again after release";
}

// Each row blocks another step of the order ptmp, .pwd.lock, gtmp, group.lock. The set must stop
// there, give back what it has taken so far, and leave the blocking file alone.
TEST_F(LocalAcctHandlerTest, LockSetFailsOnAnyHeldLock) {
  struct Case {
    const char* premade;  // a lock file left by another tool, or none
    bool holdPwdLock;
    const char* line;
  } cases[] = {
      {"/etc/ptmp", false, "INFO Lock file '/etc/ptmp' already exist, unable to continue to acquire locks!"},
      {nullptr, true,
       "INFO Failed to acquire lock for lockfile '/etc/.pwd.lock', unable to continue to acquire locks!"},
      {"/etc/gtmp", false, "INFO Lock file '/etc/gtmp' already exist, unable to continue to acquire locks!"},
      {"/etc/group.lock", false,
       "INFO Lock file '/etc/group.lock' already exist, unable to continue to acquire locks!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    configure("");
    // Another tool's lock file, recording a holder that runs.
    const std::string live = std::to_string(::getppid()) + "\n";
    if (c.premade) vorn_test::writeFile(c.premade, live);
    // Declared outside the inner block, so the other process keeps its lock until the set under
    // test has been destroyed and checked.
    std::unique_ptr<PwdLockHolder> holder;
    if (c.holdPwdLock) {
      holder.reset(new PwdLockHolder());
      ASSERT_TRUE(holder->held());
    }
    {
      vorn::LocalFilesLock lock;
      EXPECT_FALSE(lock.acquireAll());
      EXPECT_FALSE(lock.locked);
      EXPECT_TRUE(logged(c.line)) << log_testing::joined(lahLines());
      if (c.holdPwdLock) {
        // /etc/ptmp comes before glibc's lock and was therefore taken already. A failed
        // acquireAll() does not give it back itself, the destructor does.
        EXPECT_TRUE(exists("/etc/ptmp")) << "held until the set goes";
      }
    }
    for (const char* path : {"/etc/ptmp", "/etc/gtmp", "/etc/group.lock"}) {
      if (c.premade && std::string(path) == c.premade) {
        // The content is compared too, so a file that was deleted and made again, or overwritten
        // with this process's id, would be noticed.
        EXPECT_EQ(live, vorn_test::readFile(path)) << "another tool's lock file stays";
      } else {
        EXPECT_FALSE(exists(path)) << path;
      }
    }
    // Removed by hand because the set rightly leaves it, and it would block the next row at the
    // wrong step.
    if (c.premade) ::unlink(c.premade);
  }
  vorn::LocalFilesLock lock;
  // A null name is refused with -1 and a log line before any file is touched.
  EXPECT_EQ(-1, lock.doLock(nullptr, true));
  EXPECT_TRUE(logged("DEBUG Invalid file name which is NULL."));
}

// A process that has ended: reaped, or left unreaped as a zombie.
class EndedProcess {
 public:
  // The two kinds differ for whoever looks the process up. A reaped process is gone, while the id
  // of a zombie still exists and kill(pid, 0) still succeeds on it, so a check by that call alone
  // would take it for running.
  explicit EndedProcess(bool reap) {
    m_pid = ::fork();
    if (m_pid == 0) ::_exit(0);
    if (reap) {
      ::waitpid(m_pid, nullptr, 0);
      m_reaped = true;
    } else {
      siginfo_t info;
      ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);  // ended, still unreaped
    }
  }
  ~EndedProcess() {
    // A zombie lasts as long as this object and is collected here, so no ended child is left over
    // for later tests.
    if (!m_reaped) ::waitpid(m_pid, nullptr, 0);
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
};

// A lock file recording a process that no longer runs is taken over and
// then released as the set's own; one recording a running process, or no
// process at all, still blocks and stays.
TEST_F(LocalAcctHandlerTest, LockFileOfAProcessThatNoLongerRunsIsTakenOver) {
  // Both are created before the table because its rows contain their process ids. The zombie has
  // to outlive the loop, or its row would turn into a second case of a reaped process.
  EndedProcess reaped(true), zombie(false);
  // The content must be one process id, with at most a line end after it, before a takeover is
  // considered. An ended process's id followed by " x" still blocks, and so do this process's own
  // id and init's.
  struct Case {
    const char* what;
    std::string content;  // of /etc/gtmp; a link to /etc/passwd when empty and link is set
    bool link;
    bool takenOver;
  } cases[] = {
      {"a reaped holder", std::to_string(reaped.pid()), false, true},
      {"a holder with a line end", std::to_string(reaped.pid()) + "\n", false, true},
      {"an unreaped holder", std::to_string(zombie.pid()), false, true},
      {"a running holder", std::to_string(::getppid()), false, false},
      {"this process", std::to_string(::getpid()), false, false},
      {"init", "1\n", false, false},
      {"no holder", "", false, false},
      {"text", "locked by admin\n", false, false},
      {"a number and text", std::to_string(reaped.pid()) + " x\n", false, false},
      {"a link", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure("");
    if (c.link) {
      ASSERT_EQ(0, ::symlink("/etc/passwd", "/etc/gtmp"));
    } else {
      // /etc/gtmp is third of the four locks, so a row can show both that the earlier ones are
      // given back and whether the later /etc/group.lock is reached.
      vorn_test::writeFile("/etc/gtmp", c.content, 0600);
    }
    {
      vorn::LocalFilesLock lock;
      EXPECT_EQ(c.takenOver, lock.acquireAll());
      // The number is read in the takeover rows alone, because std::stoi throws on texts such as
      // "" or "locked by admin". It stops at the first character that is not a digit, so a line
      // end does no harm.
      const std::string takeOver = "INFO Lock file '/etc/gtmp' was left by process " +
                                   std::to_string(c.takenOver ? std::stoi(c.content) : 0) +
                                   ", which no longer runs: taking it over";
      if (c.takenOver) {
        EXPECT_TRUE(logged(takeOver)) << log_testing::joined(lahLines());
        // The old holder's id has been replaced by this process's id, so other programs that read
        // the file see the present holder.
        EXPECT_EQ(std::to_string(::getpid()), vorn_test::readFile("/etc/gtmp"));
        EXPECT_TRUE(exists("/etc/group.lock")) << "the locks after it are taken too";
      } else {
        EXPECT_TRUE(logged("INFO Lock file '/etc/gtmp' already exist, unable to continue to acquire locks!"))
            << log_testing::joined(lahLines());
        EXPECT_FALSE(exists("/etc/group.lock"));
      }
    }
    if (c.takenOver) {
      EXPECT_FALSE(exists("/etc/gtmp")) << "released as the set's own";
    } else if (c.link) {
      // readlink() does not end its result with a zero byte. The array starts out zeroed and one
      // byte is held back, so the text is always terminated.
      char target[64] = "";
      EXPECT_GT(::readlink("/etc/gtmp", target, sizeof target - 1), 0);
      EXPECT_STREQ("/etc/passwd", target);
    } else {
      EXPECT_EQ(c.content, vorn_test::readFile("/etc/gtmp")) << "stays as it was";
    }
    ::unlink("/etc/gtmp");
    EXPECT_FALSE(exists("/etc/ptmp"));
  }
  // One row made /etc/gtmp a link to this file. If the set had written its process id through the
  // link, the passwd file would have been overwritten.
  EXPECT_EQ(std::string(OLD_PASSWD), vorn_test::readFile("/etc/passwd"));
}

// ---- Killed mid-rewrite -------------------------------------------------------------

// The passwd and the shadow writer for zuser, as one reload runs them, in a
// child that strace acts on.
TEST(LocalAcctWriterChild, DISABLED_Run) {
  // This is a plain TEST without the fixture, since SetUp() would mount a new /etc and write the
  // old files again. The child works on the files that its parent has prepared, in the mounts it
  // inherits.
  const char* log = ::getenv(CHILD_VAR);
  if (log == nullptr) GTEST_SKIP() << "run by the kill cases only";
  log_testing::loadConfig(std::string("logger.destination: ") + log + "\nlogger.file.flush.frequency: 1\n");
  Handler h;
  h.m_protectedUsers = {"root"};
  Read r;
  r.from(h);
  auto users = merged(r, {profile("zuser", LocalAccountHandler::Enabled)});
  Names added, locked, unlocked, removed;
  // The shadow writer is skipped after a failure, so it adds no line for a user whose passwd line
  // was not written. Unchanged has to pass: after a kill between the two files, the next run finds
  // passwd complete and must still add the missing shadow line.
  if (h.updateLocalPasswdFile(r.users, r.shadows, users, added, locked, unlocked, removed) != LocalAccountHandler::Failed)
    h.updateLocalShadowFile(r.shadows, users);
}

TEST_F(LocalAcctHandlerTest, KilledRewriteLeavesWholeFiles) {
  if (!haveTool("strace")) GTEST_SKIP() << "strace is not installed";
  if (!haveTool("pwck")) GTEST_SKIP() << "pwck (Debian's passwd package) is not installed";
  char self[4096];
  // The test starts its own binary again as the child. The result of readlink() carries no zero
  // byte, so one byte is held back and the end is set by hand.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string childLog = m_world->dir().file("child.log");
  // Runs the writer child under strace and gives back its exit status. With an empty argument
  // nothing is injected and the child runs to its end.
  auto child = [&](const std::string& inject) {
    // LeakSanitizer cannot run under ptrace.
    return vorn_test::runCommand("env ASAN_OPTIONS=detect_leaks=0 " + std::string(CHILD_VAR) + "=" + childLog +
                                 " strace -f -qq -o /dev/null" + (inject.empty() ? "" : " -e inject=" + inject) +
                                 " " + self +
                                 " --gtest_also_run_disabled_tests --gtest_filter=LocalAcctWriterChild.DISABLED_Run"
                                 " >/dev/null 2>&1");
  };
  const std::string newPasswd = std::string(OLD_PASSWD) + "zuser:x:5001:5001:Zone User:/tmp:/bin/sh\n";
  const std::string newShadow = std::string(OLD_SHADOW) + "zuser:!:::::::\n";
  // The passwd writer finishes before the shadow writer starts, so a kill at the third fsync or
  // the third rename finds the new passwd file beside the old shadow file. The reverse, a new
  // shadow file beside the old passwd file, is expected in no row.
  struct Case {
    const char* point;
    bool passwdNew, shadowNew;
  } cases[] = {
      // A killed call never runs: the second rename is the one over
      // /etc/passwd, the fourth the one over /etc/shadow.
      {"fsync:when=1", false, false},  {"fsync:when=2", false, false}, {"rename:when=1", false, false},
      {"rename:when=2", false, false}, {"fsync:when=3", true, false},  {"rename:when=3", true, false},
      {"rename:when=4", true, false},  {"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.point ? c.point : "no kill");
    writeFiles(OLD_PASSWD, OLD_SHADOW, OLD_GROUP);
    // Copies left by the killed child of the row before are removed, so the ones examined below
    // come from this row.
    for (const std::string& name : leftovers()) ::unlink(("/etc/" + name).c_str());
    // The point and the signal are joined to one strace expression, for example
    // "rename:when=2:signal=KILL".
    int status = child(*c.point ? std::string(c.point) + ":signal=KILL" : "");
    // This also proves that the kill took place. If the writers made fewer calls than a row
    // counts, the child would end with status 0 and the row would fail here instead of passing
    // unnoticed.
    EXPECT_EQ(*c.point == '\0', status == 0) << status;
    EXPECT_EQ(c.passwdNew ? newPasswd : std::string(OLD_PASSWD), vorn_test::readFile("/etc/passwd"));
    EXPECT_EQ(c.shadowNew ? newShadow : std::string(OLD_SHADOW), vorn_test::readFile("/etc/shadow"));
    // No line is malformed; only the missing shadow line may be reported.
    std::string report = vorn_test::commandOutput("pwck -r 2>&1");
    EXPECT_EQ(std::string::npos, report.find("invalid")) << report;
    // pwck finds fault when zuser has a passwd line but no shadow line. It must therefore succeed
    // exactly when both files are old or both are new.
    EXPECT_EQ(c.passwdNew == c.shadowNew, vorn_test::runCommand("pwck -r >/dev/null 2>&1") == 0) << report;
    EXPECT_EQ(0, vorn_test::runCommand("grpck -r >/dev/null 2>&1"));
    for (const std::string& name : leftovers()) {
      const std::string path = "/etc/" + name;
      // The part before ".temp." is the path of the file that was being copied, so a copy of the
      // shadow file is compared with /etc/shadow itself.
      const std::string of = path.substr(0, path.find(".temp."));
      struct stat copy, file;
      ASSERT_EQ(0, ::stat(path.c_str(), &copy));
      ASSERT_EQ(0, ::stat(of.c_str(), &file));
      // A copy that a killed writer leaves behind can contain password hashes, so it must already
      // carry the mode and owner of the real file at each of these points.
      EXPECT_EQ(file.st_mode & 07777, copy.st_mode & 07777) << name;
      EXPECT_EQ(file.st_uid, copy.st_uid) << name;
      EXPECT_EQ(file.st_gid, copy.st_gid) << name;
    }
    // Applies to the kills at the third fsync and at the third and fourth rename. The repeat run
    // must not add zuser to passwd a second time, which the comparison with the full new text
    // would show.
    if (c.passwdNew && !c.shadowNew) {
      // The next run adds the missing shadow line alone.
      EXPECT_EQ(0, child(""));
      EXPECT_EQ(newPasswd, vorn_test::readFile("/etc/passwd"));
      EXPECT_EQ(newShadow, vorn_test::readFile("/etc/shadow"));
      EXPECT_EQ(0, vorn_test::runCommand("pwck -r >/dev/null 2>&1"));
    }
  }
}

}  // namespace
