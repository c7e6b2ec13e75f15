// The PAM allow and deny lists, the group-membership test, the uid-to-name
// answer and the id ignore-list files, on real objects, real root-owned list
// files under the configuration store's trust checks and private
// /etc/passwd and /etc/group files; the audit name service's own reader
// checks the uid list it is given.
#include "juvo/daemon/include/nss_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "lib/zorqfw/include/nss_query_daemon.h"
#include "lib/zorqfw/include/pq_auditlevel.h"
#include "support/dns_testing.h"
#include "support/nss_objects_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;

const char* const LOG = "daemon.nss_utils";
ADObject user(const std::string& name, int gid = 100) { return nss_objects_testing::user(name, 1001, gid); }

ADObject group(const std::string& name, int gid, const std::vector<std::string>& members, bool withMembers = true) {
  return nss_objects_testing::group(name, name, gid, members, withMembers);
}

// The stand-in agent's full membership test: what it was asked, its answer,
// or a failure.
class LoginListTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The agent records the membership questions and answers them with
    // m_answer, or fails with m_fail.
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.onValidateUserGroup([this](ADObject& who, const std::vector<std::string>& groups, int kind, int* ops) {
      std::string names;
      for (const std::string& g : groups) names += (names.empty() ? "" : ",") + g;
      m_asked.push_back(who.getString(VORN_USERNAME, "") + " " + names + " " + std::to_string(kind) + " " +
                        std::to_string(ops ? *ops : -1));
      if (m_fail) VORN_THROW(vorn::SystemException, -1, "directory gone");
      return m_answer;
    });
    m_agent.setJoinedDomain("SAMDOM.TEST");
    m_agent.setBinding("SAMDOM.TEST", &m_binding);
    m_agent.setMachineIdentity(true);
    m_schema.byName["staff"] = group("staff", 50, {"alice", "jdoe"});
    m_schema.byName["wheel"] = group("wheel", 10, {"root"});
    m_schema.byName["remote"] = group("remote", 70, {}, false);
  }

  standin_agent::StandInAgent m_agent;
  std::vector<std::string> m_asked;
  bool m_answer = false;
  bool m_fail = false;
  object_helper_testing::StandInBinding m_binding;
};

TEST_F(LoginListTest, AllowAndDenyRules) {
  struct Case {
    const char* label;
    const char* keys;
    const char* name;
    int gid;
    bool allowed;
    const char* line;  // a DEBUG line of the decision, or ""
  };
  const Case cases[] = {
      {"no lists", "", "bob", 100, true, ""},
      {"allowed user", "pam.allow.users: jdoe\n", "jdoe", 100, true, ""},
      {"others refused", "pam.allow.users: jdoe\n", "bob", 100, false,
       "User [name:bob, upn:bob@SAMDOM.TEST] is not a member of pam.allow.users or pam.allow.groups. User rejected."},
      {"allow beats deny", "pam.allow.users: jdoe\npam.deny.users: jdoe\n", "jdoe", 100, true, ""},
      {"allowed group", "pam.allow.groups: staff\n", "alice", 100, true,
       "User [name:alice, upn:alice@SAMDOM.TEST] is a member of pam.allow.groups. User allowed."},
      {"allowed group by primary gid", "pam.allow.groups: staff\n", "bob", 50, true, ""},
      {"denied group", "pam.deny.groups: wheel\n", "root", 100, false,
       "User [name:root, upn:root@SAMDOM.TEST] is a member of pam.deny.groups. User rejected."},
      {"not in the denied group", "pam.deny.groups: wheel\n", "bob", 100, true, ""},
      {"denied user", "pam.deny.users: bob\n", "bob", 100, false,
       "User [name:bob, upn:bob@SAMDOM.TEST] is a member of pam.deny.users. User rejected."},
      {"Kerberos form, domain in any case", "pam.allow.users: jdoe@samdom.test\n", "jdoe", 100, true, ""},
      {"Kerberos form, name case counts", "pam.allow.users: JDOE@samdom.test\n", "jdoe", 100, false, ""},
      {"a missing group refuses nobody by itself", "pam.deny.groups: nosuch\n", "bob", 100, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    configure(c.keys);
    ADObject u = user(c.name, c.gid);
    EXPECT_EQ(c.allowed, IsUserAllowed(u));
    if (*c.line) {
      EXPECT_TRUE(hasLine(LOG, std::string("DEBUG ") + c.line));
    }
  }
  EXPECT_TRUE(m_asked.empty());
}

TEST_F(LoginListTest, GroupsWithoutMemberListsAskTheAgentOnce) {
  configure("pam.allow.groups: remote, staff, nosuch, wheel\n");
  ADObject bob = user("bob");
  m_answer = true;
  EXPECT_TRUE(IsUserAllowed(bob));
  EXPECT_EQ((std::vector<std::string>{"bob remote 2 7"}), m_asked);
  EXPECT_TRUE(hasLine(LOG, "DEBUG Group not found: nosuch"));

  // A directory failure refuses.
  m_fail = true;
  EXPECT_FALSE(IsUserAllowed(bob));
  EXPECT_TRUE(hasLine(LOG, "DEBUG directory gone caught while validating user group"));
}

TEST_F(LoginListTest, OverriddenGroupsAndWorkingGroups) {
  ADObject crew = group("crew", 5000, {"carol"});
  crew[VORN_OVRD_ID] = 60;
  crew[VORN_GROUP_MEMBERS_OVRD] = "dave";
  m_schema.byName["crew"] = crew;
  std::list<std::string> crewList(1, "crew");
  ADObject old = user("old", 60);
  EXPECT_FALSE(IsUserInGroup(crewList, old, 2, true));
  configure("nss.passwd.override.gid.overridden.ignore: yes\n");
  EXPECT_TRUE(IsUserInGroup(crewList, old, 2, true));

  // Further members count unless an override replaced the list.
  ADObject dave = user("dave");
  EXPECT_TRUE(IsUserInGroup(crewList, dave, 2, false));
  crew[VORN_MEMBERSHIP_OVR] = true;
  m_schema.byName["crew"] = crew;
  EXPECT_FALSE(IsUserInGroup(crewList, dave, 2, false));

  // A group this thread is expanding holds everyone.
  vorn::GroupObjectHelper::pushWorkingGroup("CN=crew,CN=Groups,DC=samdom,DC=test");
  EXPECT_TRUE(IsUserInGroup(crewList, dave, 2, false));
  EXPECT_TRUE(hasLine(LOG, "DEBUG Assuming dave is a member of working group crew"));
}

TEST_F(LoginListTest, AllowListFromAFileThatCannotBeReadNamesNobody) {
  vorn_test::writeFile("/etc/morvex/allow.users", "jdoe\n", 0666);
  vorn_test::writeFile("/etc/morvex/deny.users", "bob\n", 0666);
  configure("pam.allow.users: file:/etc/morvex/allow.users\n");
  ADObject bob = user("bob");
  ADObject jdoe = user("jdoe");
  EXPECT_FALSE(IsUserAllowed(bob));
  EXPECT_FALSE(IsUserAllowed(jdoe));
  const std::string warn =
      "WARN The file /etc/morvex/allow.users of pam.allow.users cannot be read: the list names nobody until the file "
      "is readable and trusted.";
  std::vector<std::string> all = lines(LOG);
  EXPECT_EQ(1, std::count(all.begin(), all.end(), warn));

  // Once trusted, its entries count; a deny list's unreadable file names
  // nobody and refuses nobody.
  ASSERT_EQ(0, ::chmod("/etc/morvex/allow.users", 0644));
  configure("pam.allow.users: file:/etc/morvex/allow.users\n");
  EXPECT_TRUE(IsUserAllowed(jdoe));
  configure("pam.deny.users: file:/etc/morvex/deny.users\n");
  EXPECT_TRUE(IsUserAllowed(bob));
}

TEST_F(LoginListTest, UidToName) {
  std::string err;
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/passwd", "root:x:0:0::/root:/bin/sh\nlocal:x:4321:100::/:/bin/sh\n",
                                        &err))
      << err;
  int flags = 7;
  EXPECT_EQ("local", GetUserNameByUid(4321, &flags));
  EXPECT_EQ("", GetUserNameByUid(4322, &flags));
  EXPECT_TRUE(hasLine(LOG, "DEBUG Cannot translate uid to name: unknown uid(4322): (2)No such file or directory"));

  ADObject zoned = user("zoned");
  zoned[VORN_UID] = 7000;
  m_schema.byId[7000] = zoned;
  EXPECT_EQ("zoned", GetUserNameByUid(7000, &flags));
}

TEST(UserList, Entries) {
  const std::list<std::string> list = {"", "jdoe", "ann@samdom.test"};
  EXPECT_TRUE(IsUserInList(list, "jdoe", "x@Y"));
  EXPECT_TRUE(IsUserInList(list, "other", "ann@SAMDOM.TEST"));
  EXPECT_FALSE(IsUserInList(list, "Ann", "Ann@SAMDOM.TEST"));
  EXPECT_FALSE(IsUserInList({}, "", ""));
}

// ---- the id ignore lists

const char* const PASSWD =
    "root:x:0:0::/root:/bin/sh\nfive:x:5:5::/:/bin/sh\ntwenty:x:20:20::/:/bin/sh\nhundred:x:100:100::/:/bin/sh\n";
const char* const GROUPS = "root:x:0:\nfive:x:5:\ntwenty:x:20:\n";
const char* const HEADER_UID = "#\n# File:/etc/morvex/uid.ignore\n#\n#\n# DO NOT HAND EDIT THIS FILE\n#\n\n";
const char* const HEADER_GID = "#\n# File:/etc/morvex/gid.ignore\n#\n#\n# DO NOT HAND EDIT THIS FILE\n#\n\n";

class IgnoreListTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/passwd", PASSWD, &err)) << err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", GROUPS, &err)) << err;
  }
  static time_t mtime(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  static void setMtime(const std::string& path, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
};

TEST_F(IgnoreListTest, NamesBecomeIdsAndRangesSurvive) {
  vorn_test::writeFile("/etc/morvex/user.ignore", "hundred\ntwenty\nnobody-here\nfive\nfive\n", 0644);
  vorn_test::writeFile("/etc/morvex/group.ignore", "twenty\nfive\n", 0644);
  vorn_test::writeFile("/etc/morvex/uid.ignore", std::string(HEADER_UID) + "1000-1999\n1999 - 1000\nabc-def\n42\n",
                       0600);
  configure("nss.uid.ignore: file:/etc/morvex/uid.ignore\n");
  EXPECT_EQ(0, UpdateIgnoreList(true));
  EXPECT_EQ(std::string(HEADER_UID) + "100\n1000 - 1999\n20\n5\n", vorn_test::readFile("/etc/morvex/uid.ignore"));
  EXPECT_EQ(std::string(HEADER_GID) + "20\n5\n", vorn_test::readFile("/etc/morvex/gid.ignore"));
  struct stat st;
  ASSERT_EQ(0, ::stat("/etc/morvex/uid.ignore", &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_TRUE(hasLine(LOG, "DEBUG Failed to resolve legacy username 'nobody-here'"));
  // The loaded uid list is the new one; the gid key names no file.
  vorn::ValueListPtr loaded = vorn::Props()->getValueList("nss.uid.ignore", "");
  EXPECT_EQ((vorn::ValueList{"100", "1000 - 1999", "20", "5"}), *loaded);

  // The audit name service reads the same file.
  ClientContext context;
  InitClientContext(&context, GetVeskMsgTable(), 107, nullptr, nullptr, "auditlevel.logdest", "file /dev/null", "log",
                    "INFO");
  EXPECT_TRUE(ZORQIsNonBlockingUID(&context, 20));
  EXPECT_FALSE(ZORQIsNonBlockingUID(&context, 21));
  FreeClientContext(&context);
}

TEST_F(IgnoreListTest, OnlyStaleListsAreRegenerated) {
  vorn_test::writeFile("/etc/morvex/user.ignore", "five\n", 0644);
  vorn_test::writeFile("/etc/morvex/group.ignore", "five\n", 0644);
  configure("");
  EXPECT_EQ(0, UpdateIgnoreList(false));  // no id files yet
  EXPECT_TRUE(hasLine(LOG, "INFO File /etc/morvex/uid.ignore does not exists"));
  const time_t t = ::time(nullptr) - 100;
  for (const char* f : {"/etc/morvex/user.ignore", "/etc/morvex/uid.ignore", "/etc/morvex/group.ignore",
                        "/etc/morvex/gid.ignore"})
    setMtime(f, t);
  vorn_test::writeFile("/etc/morvex/uid.ignore", std::string(HEADER_UID) + "77\n", 0644);
  setMtime("/etc/morvex/uid.ignore", t);
  EXPECT_EQ(0, UpdateIgnoreList(false));  // equal times: untouched
  EXPECT_EQ(std::string(HEADER_UID) + "77\n", vorn_test::readFile("/etc/morvex/uid.ignore"));
  setMtime("/etc/morvex/user.ignore", t + 10);
  EXPECT_EQ(0, UpdateIgnoreList(false));  // newer names
  EXPECT_EQ(std::string(HEADER_UID) + "5\n", vorn_test::readFile("/etc/morvex/uid.ignore"));

  // Names given inline are always regenerated.
  configure("nss.user.ignore: root, twenty\n");
  setMtime("/etc/morvex/uid.ignore", t + 50);
  EXPECT_EQ(0, UpdateIgnoreList(false));
  EXPECT_EQ(std::string(HEADER_UID) + "0\n20\n", vorn_test::readFile("/etc/morvex/uid.ignore"));

  // Nothing resolved and no ranges: the file stays as it was.
  configure("nss.user.ignore: ghost\n");
  EXPECT_EQ(0, UpdateIgnoreList(true));
  EXPECT_EQ(std::string(HEADER_UID) + "0\n20\n", vorn_test::readFile("/etc/morvex/uid.ignore"));
  EXPECT_TRUE(hasLine(LOG, "DEBUG nss.uid.ignore list empty"));
}

TEST_F(IgnoreListTest, AFailedListLeavesTheOtherWritten) {
  vorn_test::writeFile("/etc/morvex/user.ignore", "five\n", 0666);  // refused: world writable
  vorn_test::writeFile("/etc/morvex/group.ignore", "twenty\n", 0644);
  ASSERT_EQ(0, ::mkdir("/etc/morvex/uid.ignore", 0755));
  configure("nss.user.ignore: five\n");
  EXPECT_EQ(1, UpdateIgnoreList(true));
  EXPECT_EQ(std::string(HEADER_GID) + "20\n", vorn_test::readFile("/etc/morvex/gid.ignore"));
  bool warned = false;
  for (const std::string& line : lines(LOG))
    warned |= line.rfind("WARN Failed to generate id ignore list -  OS call failed: ", 0) == 0;
  EXPECT_TRUE(warned);
  // No temporary file is left beside the id file.
  EXPECT_EQ(0, vorn_test::runCommand("test -z \"$(ls /etc/morvex | grep 'uid.ignore.')\""));

  // A names file anyone may write is not read.
  configure("");
  EXPECT_EQ(0, UpdateIgnoreList(true));
  EXPECT_TRUE(hasLine("util.properties",
                      "WARN Config file [/etc/morvex/user.ignore] is world writable. Skip reading config file for "
                      "property nss.user.ignore. Please ensure the file is not world writable to enhance security."));
}

}  // namespace
