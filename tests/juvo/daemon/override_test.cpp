// The NSS overrides on real objects: entries read from root-owned files in
// /etc/morvex through "file:" (the configuration store's trust checks
// included), a stand-in agent that acts with the machine's identity, and the
// groups of "@group" entries found through a stand-in zone.
#include "juvo/daemon/include/override.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "support/nss_objects_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;
using vorn::ValueList;

const char* const LOG = "daemon.override";
const char* const PASSWD_OVR = "/etc/morvex/passwd.ovr";
const char* const GROUP_OVR = "/etc/morvex/group.ovr";
ADObject user(const std::string& name, int uid = 1001, int gid = 100) {
  ADObject u = nss_objects_testing::user(name, uid, gid);
  u[VORN_HOMEDIR] = "/home/" + name;
  u[VORN_SHELL] = "/bin/bash";
  return u;
}

using nss_objects_testing::group;

std::vector<std::string> values(ADObject& o, const std::string& name) {
  if (!o.attributeExists(name)) return {};
  const std::list<std::string>& v = o[name].getValues();
  return std::vector<std::string>(v.begin(), v.end());
}

long countOf(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

std::string fileText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& e : entries) text += e + "\n";
  return text;
}

class OverrideTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.setJoinedDomain("SAMDOM.TEST");
    m_agent.setBinding("SAMDOM.TEST", &m_binding);
    m_agent.setMachineIdentity(true);
    m_staff = group("Staff", "staff", 50, {"jdoe"});
    m_schema.byName["staff"] = m_staff;
  }

  // The two override files (root-owned, 0644) and further keys.
  void lists(const std::vector<std::string>& passwd, const std::vector<std::string>& groups,
             const std::string& keys = "") {
    vorn_test::writeFile(PASSWD_OVR, fileText(passwd), 0644);
    vorn_test::writeFile(GROUP_OVR, fileText(groups), 0644);
    configure(keys);
  }

  standin_agent::StandInAgent m_agent;
  object_helper_testing::StandInBinding m_binding;
  ADObject m_staff;
};

// One passwd list, one user, and what becomes of him.
struct UserCase {
  const char* label;
  std::vector<std::string> entries;
  const char* name;
  bool kept;
  const char* unixName;  // after the call
  int uid;
  const char* keys;
};

TEST_F(OverrideTest, PasswdEntriesDecideAndRewrite) {
  const UserCase cases[] = {
      {"renamed", {"+jdoe:john", "+:::::::"}, "jdoe", true, "john", 1001, ""},
      {"others pass the catch-all", {"+jdoe:john", "+:::::::"}, "alice", true, "alice", 1001, ""},
      {"others go without it", {"+jdoe:john"}, "alice", false, "alice", 1001, ""},
      {"excluded", {"-jdoe", "+:::::::"}, "jdoe", false, "jdoe", 1001, ""},
      {"exclusion ignores fields", {"-jdoe:anything", "+:::::::"}, "jdoe", false, "jdoe", 1001, ""},
      {"everyone excluded", {"-:"}, "alice", false, "alice", 1001, ""},
      {"hex uid", {"+jdoe:::0x3e8"}, "jdoe", true, "jdoe", 1000, ""},
      {"octal uid", {"+jdoe:::010"}, "jdoe", true, "jdoe", 8, ""},
      {"password only", {"+jdoe::secret"}, "jdoe", true, "jdoe", 1001, ""},
      {"case counts by default", {"+JDoe:john"}, "jdoe", false, "jdoe", 1001, ""},
      {"case ignored on request", {"+JDoe:john"}, "jdoe", true, "john", 1001,
       "kelvard.unixname.case.insensitive: true\n"},
      {"Kerberos form in any case", {"+JDOE@samdom.test:john"}, "jdoe", true, "john", 1001, ""},
      {"sign alone never matches", {"+", "+:::::::"}, "jdoe", true, "jdoe", 1001, ""},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.label);
    lists(c.entries, {}, c.keys);
    ADObject u = user(c.name);
    EXPECT_EQ(c.kept, NssOverrideUser(u));
    EXPECT_EQ(c.unixName, u.getString(VORN_USERNAME, ""));
    EXPECT_EQ(c.uid, u.getInt(VORN_UID, -1));
  }

  lists({"+jdoe:john:x::42:John Doe:/srv/john:/bin/zsh", "+:::::::"}, {});
  ADObject jdoe = user("jdoe");
  ASSERT_TRUE(NssOverrideUser(jdoe));
  EXPECT_EQ("jdoe", jdoe.getString(VORN_OVRD_NAME, ""));
  EXPECT_EQ("TRUE", jdoe.getString(VORN_UNIXNAME_OVR, ""));
  EXPECT_EQ(1001, jdoe.getInt(VORN_UID, -1));  // empty uid field
  EXPECT_EQ(42, jdoe.getInt(VORN_GID, -1));
  EXPECT_EQ("John Doe", jdoe.getString(VORN_GECOS, ""));
  EXPECT_EQ("/srv/john", jdoe.getString(VORN_HOMEDIR, ""));
  EXPECT_EQ("/bin/zsh", jdoe.getString(VORN_SHELL, ""));
  // The marker says whether the current lists rename the object.
  ADObject alice = user("alice");
  ASSERT_TRUE(NssOverrideUser(alice));
  EXPECT_EQ("FALSE", alice.getString(VORN_UNIXNAME_OVR, ""));

  lists({"+jdoe"}, {});
  ADObject bad = user("jdoe");
  EXPECT_TRUE(NssOverrideUser(bad));
  EXPECT_EQ("jdoe", bad.getString(VORN_USERNAME, ""));
  EXPECT_TRUE(hasLine(LOG, "WARN Bad override entry +jdoe"));
  lists({"+jdoe:john"}, {});
  ADObject other = user("alice");
  EXPECT_FALSE(NssOverrideUser(other));
  EXPECT_TRUE(hasLine(LOG, "DEBUG User alice didn't match anything in override, removing"));
}

TEST_F(OverrideTest, GroupEntriesMatchByEveryNameAndReplaceMembers) {
  lists({}, {"+staff:::5000:b, a,,c"});
  ADObject g = group("Staff", "staff", 50, {"old"});
  ASSERT_TRUE(NssOverrideGroup(g));
  EXPECT_EQ(5000, g.getInt(VORN_GID, -1));
  EXPECT_EQ(50, g.getInt(VORN_OVRD_ID, -1));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), values(g, VORN_GROUP_MEMBERS));
  EXPECT_EQ("TRUE", g.getString(VORN_MEMBERSHIP_OVR, ""));

  // The group's own gid: nothing to record.
  ADObject same = group("Staff", "staff", 5000, {});
  ASSERT_TRUE(NssOverrideGroup(same));
  EXPECT_FALSE(same.attributeExists(VORN_OVRD_ID));

  // The directory-side names compare without regard to case.
  for (const char* name : {"SAMDOM.TEST/Groups/staff", "STAFF", "staff@samdom.test", "Staff@SAMDOM.TEST"}) {
    SCOPED_TRACE(name);
    lists({}, {std::string("+") + name + ":renamed"});
    ADObject byName = group("Staff", "unixstaff", 50, {});
    ASSERT_TRUE(NssOverrideGroup(byName));
    EXPECT_EQ("renamed", byName.getString(VORN_GROUPNAME, ""));
    EXPECT_EQ("unixstaff", byName.getString(VORN_OVRD_NAME, ""));
  }

  // Lists without effect undo an earlier membership override.
  lists({}, {});
  ADObject earlier = group("Staff", "staff", 50, {"x"});
  earlier[VORN_MEMBERSHIP_OVR] = true;
  earlier[VORN_MEMBERSHIP_ACQUIRED] = "1";
  ASSERT_TRUE(NssOverrideGroup(earlier));
  EXPECT_EQ("FALSE", earlier.getString(VORN_MEMBERSHIP_OVR, ""));
  EXPECT_FALSE(earlier.attributeExists(VORN_GROUP_MEMBERS));
  EXPECT_FALSE(earlier.attributeExists(VORN_MEMBERSHIP_ACQUIRED));

  lists({}, {"+staff"});
  ADObject bad = group("Staff", "staff", 50, {});
  EXPECT_TRUE(NssOverrideGroup(bad));
  EXPECT_TRUE(hasLine(LOG, "WARN Bad group override entry +staff"));
}

TEST_F(OverrideTest, GroupEntriesOfThePasswdListAdmitMembers) {
  lists({"+@staff"}, {});
  ADObject jdoe = user("jdoe");
  ADObject alice = user("alice");
  EXPECT_TRUE(NssOverrideUser(jdoe));
  EXPECT_FALSE(NssOverrideUser(alice));

  // Only the primary gid, when asked.
  lists({"+@staff"}, {}, "nss.passwd.override.primary_group_only: true\n");
  ADObject member = user("jdoe");
  ADObject primary = user("alice", 1002, 50);
  EXPECT_FALSE(NssOverrideUser(member));
  EXPECT_TRUE(NssOverrideUser(primary));

  // In the group list, and with an empty name, it is a bad entry.
  lists({"+@:x", "+:::::::"}, {"+@staff", "+::::"});
  ADObject g = group("Staff", "staff", 50, {});
  EXPECT_TRUE(NssOverrideGroup(g));
  ADObject u = user("jdoe");
  EXPECT_TRUE(NssOverrideUser(u));
  EXPECT_TRUE(hasLine(LOG, "WARN Bad override entry +@staff"));
  EXPECT_TRUE(hasLine(LOG, "WARN Bad override entry +@:x"));
}

// An entry of any shape is refused with the WARN or matched, at every log
// level, and nothing is read past its end: the entry is tried alone, by
// MatchEntry and by the lookups that read it from the list.
TEST_F(OverrideTest, ShortAndOddEntriesAreRefusedOrMatchedAtEveryLevel) {
  struct Case {
    const char* label;
    std::string entry;
    bool userMatches;
    bool groupMatches;
    bool userRefused;  // with "Bad override entry %s"
    bool groupRefused;
  };
  const Case cases[] = {
      {"colon alone", ":", false, false, true, true},
      {"colon and sign", ":+", false, false, true, true},
      {"colon before a name", ":jdoe:john", false, false, true, true},
      {"colon before a NUL", std::string(":\0", 2), false, false, true, true},
      {"sign alone", "+", false, false, true, true},
      {"empty match part", "+:", true, true, false, false},
      {"two colons", "::", true, true, false, false},
      {"NUL before a colon", std::string("\0:", 2), true, true, false, false},
      {"NUL in the name", std::string("+jdoe\0:john", 11), false, false, false, false},
      {"group sign alone", "-@", false, false, true, true},
      {"unknown group", "+@x", false, false, false, true},
  };
  for (const char* level : {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"}) {
    const bool warns = std::string(level) != "ERROR";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(level) + ": " + c.label);
      lists({c.entry}, {c.entry});
      log_testing::loadConfig(log_testing::fileConfig(std::string("log: ") + level + "\n"));
      ConfigureDestination(true);
      ASSERT_EQ(ValueList({c.entry}), *NssGetPasswdOverrides());
      const std::string warning = "WARN Bad override entry " + std::string(c.entry.c_str());
      const size_t before = lines(LOG).size();
      ADObject u = user("jdoe");
      EXPECT_EQ(c.userMatches, MatchEntry(c.entry, u));
      EXPECT_EQ(c.userMatches, NssOverrideUser(u));
      EXPECT_EQ("jdoe", u.getString(VORN_USERNAME, ""));
      EXPECT_EQ(c.userRefused && warns ? 2 : 0, countOf(linesAfter(LOG, before), warning));

      const size_t groupBefore = lines(LOG).size();
      ADObject g = group("Staff", "staff", 50, {});
      EXPECT_EQ(c.groupMatches, MatchEntry(c.entry, g));
      EXPECT_EQ(c.groupMatches, NssOverrideGroup(g));
      EXPECT_EQ("staff", g.getString(VORN_GROUPNAME, ""));
      EXPECT_EQ(c.groupRefused && warns ? 2 : 0, countOf(linesAfter(LOG, groupBefore), warning));
    }
  }
}

TEST_F(OverrideTest, AliasLookupsFindTheStoredName) {
  lists({"+jdoe:john::5000", "-bob", "+@staff:carol", "+:::::::"}, {"+staff:crew::700", "+::::"});
  EXPECT_EQ("jdoe", NssPasswdOverrideAlias("john"));
  EXPECT_EQ("jdoe", NssPasswdOverrideAlias("jdoe"));
  EXPECT_EQ("bob", NssPasswdOverrideAlias("bob"));      // excluded: the search ends
  EXPECT_EQ("carol", NssPasswdOverrideAlias("carol"));  // "@" entries name no object
  EXPECT_EQ("jdoe", NssPasswdOverrideAliasById(5000));
  EXPECT_EQ("", NssPasswdOverrideAliasById(0));  // an empty uid field is no 0
  EXPECT_EQ("", NssPasswdOverrideAliasById(5001));
  EXPECT_EQ("staff", NssGroupOverrideAlias("crew"));
  EXPECT_EQ("staff", NssGroupOverrideAliasById(700));
}

TEST_F(OverrideTest, ListsCountOnlyWithTheMachineIdentityAndRealEntries) {
  struct Case {
    const char* label;
    std::vector<std::string> passwd;
    bool machine;
  };
  const Case cases[] = {
      {"lone passwd catch-all", {"+:::::::"}, true},
      {"lone group catch-all in the passwd list", {"+::::"}, true},
      {"empty list", {}, true},
      {"agent without the machine identity", {"-jdoe", "+jdoe:john::5000"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m_agent.setMachineIdentity(c.machine);
    lists(c.passwd, c.passwd);
    ADObject u = user("jdoe");
    EXPECT_TRUE(NssOverrideUser(u));
    EXPECT_EQ("jdoe", u.getString(VORN_USERNAME, ""));
    EXPECT_EQ("john", NssPasswdOverrideAlias("john"));
    EXPECT_EQ("", NssPasswdOverrideAliasById(5000));
    EXPECT_FALSE(NssOverrideEnabled());
    EXPECT_TRUE(NssGetOverrideGroupsWithMembers().empty());
  }
  m_agent.setMachineIdentity(true);
  lists({"-jdoe"}, {});
  EXPECT_TRUE(NssOverrideEnabled());

  // A file anyone may write is not read: the list is empty.
  lists({"-jdoe"}, {});
  ASSERT_EQ(0, ::chmod(PASSWD_OVR, 0666));
  configure("");
  ADObject u = user("jdoe");
  EXPECT_TRUE(NssOverrideUser(u));
  EXPECT_FALSE(NssOverrideEnabled());
  EXPECT_TRUE(hasLine("util.properties",
                      std::string("WARN Config file [") + PASSWD_OVR +
                          "] is world writable. Skip reading config file for property nss.passwd.override. Please "
                          "ensure the file is not world writable to enhance security."));
}

TEST_F(OverrideTest, GroupsWithReplacedMembersAndLocalMembers) {
  ADObject crew = group("Crew", "crew", 60, {"a"});
  crew[VORN_MEMBERSHIP_OVR] = true;
  m_schema.byName["crew"] = crew;
  lists({}, {"+staff:::", "+crew:::60:a", "-nosuch", "+::::"});
  vorn::ADObjectList found = NssGetOverrideGroupsWithMembers();
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("crew", found.begin()->getString(VORN_GROUPNAME, ""));
  EXPECT_TRUE(hasLine(LOG, "DEBUG Found 1 groups with membership override"));

  vorn_test::writeFile("/etc/morvex/group.local", "staff::51:eve\nstaff::50:bob,alice,bob\nstaff::50:zed\n", 0644);
  lists({}, {}, "kelvard.local.group.file: file:/etc/morvex/group.local\n");
  ADObject staff = group("Staff", "staff", 50, {"alice", "jdoe"});
  AddLocalGroupMembers(staff);
  EXPECT_EQ((std::vector<std::string>{"alice", "bob", "jdoe"}), values(staff, VORN_GROUP_MEMBERS));
}

TEST_F(OverrideTest, RefreshNamesGroupsThatAreMissing) {
  lists({"+@nosuch", "-@staff", "+:::::::"}, {});
  NssRefreshPasswdOverrideGroups();
  EXPECT_TRUE(hasLine(LOG, "WARN Invalid group entry +@nosuch in password overrides. Group not found."));
  EXPECT_FALSE(hasLine(LOG, "WARN Invalid group entry -@staff in password overrides. Group not found."));
}

TEST(OverrideSplitters, FieldsAndLines) {
  std::string text = "+jdoe:john::5000";
  EXPECT_EQ("jdoe", NextOverrideField(text));
  EXPECT_EQ(":john::5000", text);
  EXPECT_EQ("john", NextOverrideField(text));
  EXPECT_EQ("", NextOverrideField(text));
  EXPECT_EQ("5000", NextOverrideField(text));
  EXPECT_EQ("", text);
  EXPECT_EQ("", NextOverrideField(text));

  struct Case {
    const char* line;
    uint32_t preset;
    int count;
    char sign;
    const char* match;
    const char* a;
    const char* b;
    uint32_t number;
  };
  const Case cases[] = {
      {"+jdoe:john::5000", 0, 5, '+', "jdoe", "john", "", 5000},
      {"+jdoe:john:x:", 7, 5, '+', "jdoe", "john", "x", 7},  // empty field keeps the preset
      {"-bob", 0, 2, '-', "bob", "", "", 0},
      {"staff::50:bob,alice", 0, 3, '\0', "", "staff", "", 50},
      {"wheel:x:0:root", 9, 3, '\0', "", "wheel", "x", 0},  // "0" reads as 0
      {"x:y:abc", 9, 3, '\0', "", "x", "y", 9},             // not a number
      {"", 4, 0, '\0', "", "", "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char sign = 'q';
    std::string match, a, b;
    uint32_t number = c.preset;
    EXPECT_EQ(c.count, ParseOverrideEntry(c.line, sign, match, a, b, number));
    EXPECT_EQ(c.sign, sign);
    EXPECT_EQ(c.match, match);
    EXPECT_EQ(c.a, a);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.number, number);
  }
}

}  // namespace
