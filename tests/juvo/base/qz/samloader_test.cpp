// The role-data loader's steps on objects built here, written into a new
// role cache file of a private /var/morvex: rights and role definitions of
// both zone modes, the store times, the cache-flag choice, the classic
// store switch, the attribute lists, the computer-role algorithm and
// filter, and the expansion of AD groups, /etc/group and /etc/passwd.
#include "juvo/base/include/samloader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/appdata.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

using sam::SamLoader;
using vorn::ADObject;

// Drives SamLoader one step at a time without a directory: AD objects are built in memory and
// handed to methods such as loadRight, writeRole and expandGroup, and the resulting SQLite rows
// and log lines are checked. The SamLoaderSteps fixture holds a loader with an open cache; right()
// feeds it and rows() reads it back. Order counts there, since a right must be loaded before a
// role can link to it. The SamLoaderStore and SamLoaderComputerRoles tests call static functions
// and need no fixture.
const char* const LOGGER = "sam.loader";
// Only the text of these DNs matters, because nothing in this file is looked up in a directory.
const std::string OPS = "CN=AzOpObjectContainer-SystemAuthorization,CN=SystemAuthorization,CN=Authorization,CN=z1";
const std::string TASKS =
    "CN=AzTaskObjectContainer-SystemAuthorization,CN=SystemAuthorization,CN=Authorization,CN=z1";

ADObject object(const std::string& dn, const std::vector<std::pair<std::string, std::string>>& values) {
  ADObject o(dn);
  // Values are appended, so a name listed twice gives an attribute with two values.
  for (const auto& v : values) o[v.first] += v.second;
  return o;
}

class SamLoaderSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    // The private directories must be in place before the cache is opened below, or the file would
    // land in the machine's own /var/morvex.
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.sam.loader: TRACE\n"));
    sam::g_commandSeq = 0;
    // Set by hand, because the steps under test write through m_cache and none of these tests
    // opens the stores first.
    m_loader.m_cache = sam::QZCache::Open("/var/morvex/qz.cache.new", 10);
    // Hierarchical is the starting mode; tests of classic zones change it before they call the
    // loader.
    m_loader.m_zoneMode = SamLoader::ZONE_HIERARCHICAL;
  }
  // The rows of a query, each as its columns joined by "|" ("NULL" for null).
  std::vector<std::string> rows(const std::string& sql) {
    boost::shared_ptr<Sqlite::Statement> s = m_loader.m_cache->prepare(sql);
    std::vector<std::string> out;
    while (s->step()) {
      std::string row;
      for (int c = 0; c < s->getColumnCount(); ++c) {
        // An empty text column leaves two bars side by side, so the expected strings below must
        // keep each bar.
        if (c > 0) row += "|";
        boost::shared_ptr<Sqlite::Statement> t;
        row += s->getString(c);
      }
      out.push_back(row);
    }
    s->reset();
    return out;
  }
  // Builds one operation object and loads it as a right of zone z1. Several back links are
  // separated by semicolons, because the DNs themselves contain commas.
  void right(const std::string& cn, int id, const std::string& data, const std::string& backLinks = "") {
    ADObject op = object("CN=" + cn + "," + OPS, {{"cn", cn}, {"msDS-AzApplicationData", data}});
    // An id of 0 leaves the attribute out.
    if (id != 0) op["msDS-AzOperationID"] = id;
    std::vector<std::string> links;
    vorn::splitKeepEmpty(";", backLinks, links);
    for (const std::string& l : links)
      if (!l.empty()) op["msDS-OperationsForAzTaskBL"] += l;
    SamLoader::RightStatements st = m_loader.prepareRights();
    m_loader.loadRight(op, "z1", st);
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }

  vorn_test::Mounts m_mounts;
  SamLoader m_loader;
};

TEST_F(SamLoaderSteps, RightsTable) {
  // One command is encoded in both formats, so differences between the expected rows come from the
  // zone mode and the name, not from the command.
  sam::CommandRightData command;
  command.cmd = "/bin/ls";
  command.runAs = "root";
  const std::string hier = sam::formatCommandRightData(command);
  const std::string classic = sam::formatClassicCommandRightData(command);
  struct Case {
    int mode;
    std::string cn;
    int id;
    std::string data;
    std::string backLinks;
    std::string table;  // the query of the expected rows
    std::vector<std::string> expected;
  };
  const std::string pamQuery = "select name, application, operation, dn from pam";
  const std::string cmdQuery = "select name, operation, flags, qzdo_runas, qzsh_runas, serole, add_env is null from command";
  // Mode 2 is hierarchical and 1 classic. By top byte, pc-ls becomes 0x05 in mode 2 and stays 0x01
  // in mode 1, and an rs- command with one back link becomes 0x04. No row is expected for the pam-
  // name with type byte 0x03, for two back links, or for the prefix xx. The pam-x query joins both
  // tables to show that the right ended up in neither.
  const std::vector<Case> cases = {
      {2, "pam-sshd", 0x02000005, "app=sshd", "", pamQuery, {"pam-sshd/z1|sshd|33554437|CN=pam-sshd," + OPS}},
      {2, "pam-x", 0x03000001, "app=sshd", "", pamQuery + " union all select name, 0, 0, 0 from command", {}},
      {2, "pc-ls", 0x01000001, hier, "", cmdQuery, {"ls/z1|" + std::to_string(0x05000001) + "|0|root|||1"}},
      {1, "pc-ls", 0x01000001, classic, "", cmdQuery,
       {"ls|" + std::to_string(0x01000001) + "|" + std::to_string(0x08000000) + "|root|root||1"}},
      {1, "rs-env-ls", 0x01000001, classic, "CN=rs-env,CN=t", cmdQuery,
       {"ls|" + std::to_string(0x04000001) + "|" + std::to_string(0x08000000) + "|root|root||1"}},
      {1, "rs-env-ls", 0x01000001, classic, "CN=rs-env,CN=t;CN=rs-other,CN=t", cmdQuery, {}},
      {1, "xx-ls", 0x01000001, classic, "", cmdQuery, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cn + " mode " + std::to_string(c.mode));
    // The rows and the loader's own m_rights are both cleared, since otherwise a right from an
    // earlier case would still count in the checks below.
    m_loader.m_cache->exec("delete from pam; delete from command;");
    m_loader.m_rights.clear();
    sam::g_commandSeq = 0;
    m_loader.m_zoneMode = c.mode;
    right(c.cn, c.id, c.data, c.backLinks);
    EXPECT_EQ(c.expected, rows(c.table));
    // The loader must remember exactly the rights it wrote: an entry for a skipped right would let
    // a role link to a row that does not exist.
    EXPECT_EQ(c.expected.size(), m_loader.m_rights.size());
  }
  // The log gathers lines over the whole loop, so the messages of the two skipped commands can be
  // looked for once at the end.
  EXPECT_TRUE(log_testing::contains(
      lines(), "DEBUG will ignore such rs command because more than one rs environment found associated to it"));
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG cannot parse command xx-ls"));
}

TEST_F(SamLoaderSteps, BadCommandDataIsSkippedWithItsId) {
  m_loader.m_zoneMode = SamLoader::ZONE_CLASSIC;
  // The parse error must stay inside loadRight, which logs the id in decimal (0x01000002 is
  // 16777218) and writes no row.
  right("pc-ls", 0x01000002, "zz");
  EXPECT_TRUE(rows("select id from command").empty());
  EXPECT_TRUE(log_testing::contains(lines(), "WARN Skipping right with id 16777218 due to parse error: bad app data"))
      << log_testing::joined(lines());
}

TEST_F(SamLoaderSteps, RolesTable) {
  // These two rights stay loaded for the whole test, as writeRole can link only to rights that are
  // already known.
  right("pam-sshd", 0x02000005, "app=sshd");
  right("pc-ls", 0x01000001, sam::formatCommandRightData(sam::CommandRightData()));
  const std::string pamDN = "CN=pam-sshd," + OPS;
  const std::string cmdDN = "CN=pc-ls," + OPS;
  sam::RoleData limited;
  limited.timebox = sam::fullTimebox();
  // One cleared entry is enough to make the timebox less than full. A full one is stored as null,
  // so only this variant shows up in the timebox column.
  limited.timebox[3] = 0;
  limited.sysrights = 0x8;
  struct Case {
    int mode;
    std::string cn;
    std::string data;
    bool withEnv;
    std::string expected;  // name, timebox is null, sysrights, rsh
  };
  // An environment passed in supplies rsh in both modes. Without one, a hierarchical role with
  // empty data gets its own name, admin/z1, while the limited role and the classic role get none.
  // The value 8 of sysrights shows up only in the hierarchical rows.
  const std::vector<Case> cases = {
      {2, "role-admin", "", false, "admin/z1|1|0|admin/z1"},
      {2, "role-admin", sam::formatRoleData(limited), false, "admin/z1|0|8|"},
      {2, "role-admin", sam::formatRoleData(limited), true, "admin/z1|0|8|jail"},
      {1, "role-admin", sam::formatClassicRoleData(sam::fullTimebox()), false, "admin|1|0|"},
      {1, "role-admin", sam::formatClassicRoleData(limited.timebox), true, "admin|0|0|jail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cn + " mode " + std::to_string(c.mode) + (c.withEnv ? " env" : ""));
    // Unlike in the rights test, m_rights is left alone here, because the links of the next case
    // still need it.
    m_loader.m_cache->exec("delete from role; delete from role_pam; delete from role_cmd;");
    m_loader.m_zoneMode = c.mode;
    ADObject task = object("CN=" + c.cn + "," + TASKS,
                           {{"cn", c.cn}, {"msDS-AzApplicationData", c.data}, {AZ_TASK_OPS, pamDN}});
    // The cast picks the constructor that makes a null object, which here means that the role has
    // no restricted environment.
    ADObject env(static_cast<vorn::ADObjectImpl*>(nullptr));
    // The command is linked through the environment alone, so a role_cmd row is due only when the
    // environment is given. The stored name is "jail", without the "rs-".
    if (c.withEnv) env = object("CN=rs-jail," + TASKS, {{"cn", "rs-jail"}, {AZ_TASK_OPS, cmdDN}});
    SamLoader::RoleStatements st = m_loader.prepareRoles();
    m_loader.writeRole(task, env, "z1", st);
    EXPECT_EQ(std::vector<std::string>{c.expected},
              rows("select name, timebox is null, sysrights, ifnull(rsh, '') from role"));
    EXPECT_EQ(1u, rows("select * from role_pam").size());
    EXPECT_EQ(c.withEnv ? 1u : 0u, rows("select * from role_cmd").size());
  }
}

TEST_F(SamLoaderSteps, LinksOnlyKnownRightsOfTheThreePrefixes) {
  right("pam-sshd", 0x02000005, "app=sshd");
  // Three links are tried: a loaded right, a pam- name that was never loaded, and a name with none
  // of the known prefixes. Only the first may give a row, and the other two must be passed over
  // without an error.
  ADObject task = object("CN=role-a," + TASKS, {{"cn", "role-a"}});
  task[AZ_TASK_OPS] += "CN=pam-sshd," + OPS;
  task[AZ_TASK_OPS] += "CN=pam-gone," + OPS;
  task[AZ_TASK_OPS] += "CN=other,CN=x";
  m_loader.addRoleRights(task, 7);
  EXPECT_EQ(std::vector<std::string>{"7|1"}, rows("select role, pam from role_pam"));
  // A value too short for its RDN ends the role's links with an error.
  ADObject bad = object("CN=role-b," + TASKS, {{"cn", "role-b"}, {AZ_TASK_OPS, "CN"}});
  // The exception leaves addRoleRights, so a caller has to be ready for it.
  EXPECT_THROW(m_loader.addRoleRights(bad, 8), std::out_of_range);
}

TEST_F(SamLoaderSteps, ShortRoleNameIsLoggedAndSkipped) {
  // The name has four characters and the prefix "role-" five, so there is nothing left to cut a
  // role name from. The log line shows an empty name for that reason.
  ADObject task = object("CN=role," + TASKS, {{"cn", "role"}});
  ADObject env(static_cast<vorn::ADObjectImpl*>(nullptr));
  m_loader.m_zoneMode = SamLoader::ZONE_CLASSIC;
  SamLoader::RoleStatements st = m_loader.prepareRoles();
  // Here the parse error is caught inside writeRole, so one badly named role does not stop the
  // load.
  m_loader.writeRole(task, env, "z1", st);
  EXPECT_TRUE(rows("select * from role").empty());
  bool warned = false;
  // Only the start of the message is compared, because the rest is the text of the exception.
  for (const std::string& l : lines()) warned |= l.find("WARN Unable to load role '' due to parse error:") == 0;
  EXPECT_TRUE(warned) << log_testing::joined(lines());
}

TEST(SamLoaderStore, TimesOfBothModes) {
  struct Case {
    int mode;
    std::string wbemPath;
    std::string data;
    int asg, role, right;
  };
  // In classic mode one wbemPath time fills all three values: 13200000000 s since 1601 less
  // 11644473600 s gives 1555526400. A missing path, or one without the part before the colon,
  // gives 0. In hierarchical mode each time comes from its own key, and righttime, which is
  // absent, also gives 0.
  const std::vector<Case> cases = {
      {1, "x:132000000000000000", "", 1555526400, 1555526400, 1555526400},
      {1, "", "", 0, 0, 0},
      {1, "132000000000000000", "", 0, 0, 0},
      {2, "", "asgtime=0|roletime=132000000000000000", 0, 1555526400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wbemPath + c.data);
    ADObject store("CN=Authorization,CN=z");
    if (!c.wbemPath.empty()) store["wbemPath"] = c.wbemPath;
    if (!c.data.empty()) store["msDS-AzApplicationData"] = c.data;
    ADObject application("CN=SystemAuthorization,CN=Authorization,CN=z");
    SamLoader::setStoreTimes(store, application, c.mode);
    // The default of -1 would show up if setStoreTimes left an attribute unset, so the zeros in
    // the table are values that were really stored.
    EXPECT_EQ(c.asg, application.getInt("_asgTime", -1));
    EXPECT_EQ(c.role, application.getInt("_roleTime", -1));
    EXPECT_EQ(c.right, application.getInt("_rightTime", -1));
  }
}

TEST(SamLoaderStore, DecideCacheops) {
  ADObject application("CN=a");
  // With the last argument true the answer is 15 whatever the times are; here the application has
  // no time at all.
  EXPECT_EQ(15, SamLoader::DecideCacheops(application, {"_asgTime"}, 100, true));
  EXPECT_EQ(19, SamLoader::DecideCacheops(application, {"_asgTime"}, 100, false));
  application["_roleTime"] = 100;
  // The comparison is strict: a time of 100 against 100 still gives 19, and 101 gives 15. One
  // later time among the names is enough, and the missing _asgTime does not count as later.
  EXPECT_EQ(19, SamLoader::DecideCacheops(application, {"_asgTime", "_roleTime"}, 100, false));
  application["_roleTime"] = 101;
  EXPECT_EQ(15, SamLoader::DecideCacheops(application, {"_asgTime", "_roleTime"}, 100, false));
}

// The first two values differ only in their last two digits, which decide the switch. Data that is
// too short, of odd length or empty throws instead of being read as switched off, so callers must
// handle BadDataException.
TEST(SamLoaderStore, ClassicStoreSwitch) {
  EXPECT_TRUE(SamLoader::storeDataEnabled("02ab01"));
  EXPECT_FALSE(SamLoader::storeDataEnabled("02ab00"));
  EXPECT_THROW(SamLoader::storeDataEnabled("02ab"), vorn::BadDataException);
  EXPECT_THROW(SamLoader::storeDataEnabled("2ab01"), vorn::BadDataException);
  EXPECT_THROW(SamLoader::storeDataEnabled(""), vorn::BadDataException);
  EXPECT_TRUE(SamLoader::storeDataEnabled(sam::formatClassicStoreData(true)));
  EXPECT_FALSE(SamLoader::storeDataEnabled(sam::formatClassicStoreData(false)));
}

TEST(SamLoaderStore, AttributeListsByClass) {
  // These compare pointers and not contents: the lookup by class must return the very same array
  // as the getter.
  EXPECT_EQ(SamLoader::getScopeAttributes(), SamLoader::getAttributesForClass("msDS-AzScope"));
  EXPECT_EQ(SamLoader::getTaskAttributes(), SamLoader::getAttributesForClass("msDS-AzTask"));
  // The class name is matched with regard to case, and a class that is not known gives a null
  // pointer, which callers must check before walking the list.
  EXPECT_EQ(nullptr, SamLoader::getAttributesForClass("msds-azscope"));
  EXPECT_EQ(nullptr, SamLoader::getAttributesForClass("user"));
  const char** store = SamLoader::getAdminManagerAttributes();
  EXPECT_STREQ("wbemPath", store[3]);
  // The list ends with a null pointer after six names. Adding or moving an attribute shifts both
  // positions checked here.
  EXPECT_EQ(nullptr, store[6]);
}

TEST(SamLoaderComputerRoles, AlgorithmAndFilter) {
  // A number outside the known choices falls back to 2, and so does an empty text. Hexadecimal is
  // accepted, but text that is no number gives 0 and not the fallback.
  EXPECT_EQ(2, SamLoader::computerRoleAlgorithm("7"));
  EXPECT_EQ(1, SamLoader::computerRoleAlgorithm("0x1"));
  EXPECT_EQ(0, SamLoader::computerRoleAlgorithm("abc"));
  EXPECT_EQ(2, SamLoader::computerRoleAlgorithm(""));
  // Each group needs two terms: one for data that is exactly the group, and one for data that goes
  // on after a "|". A single term ending in a bare star would also match longer group names.
  EXPECT_EQ("(&(objectClass=msDS-AzScope)(|(msDS-AzApplicationData=group=webhosts@SAMDOM.TEST)"
            "(msDS-AzApplicationData=group=webhosts@SAMDOM.TEST|*)))",
            SamLoader::computerRoleFilterOf({"webhosts@SAMDOM.TEST"}, 2));
  // The star inside the name is escaped so that it stands for itself; only the star added after
  // the "|" remains a wildcard.
  EXPECT_EQ("(&(objectClass=msDS-AzScope)(|(msDS-AzApplicationData=group=a\\*b@D)"
            "(msDS-AzApplicationData=group=a\\*b@D|*)))",
            SamLoader::computerRoleFilterOf({"a*b@D"}, 2));
  // With no groups the filter falls back to the class alone instead of holding an empty "or" part.
  // Algorithm 1 gives the same filter even when it has keys.
  EXPECT_EQ("(objectClass=msDS-AzScope)", SamLoader::computerRoleFilterOf({}, 2));
  EXPECT_EQ("(objectClass=msDS-AzScope)", SamLoader::computerRoleFilterOf({"k@D"}, 1));
}

TEST_F(SamLoaderSteps, AdGroupMembersOnceEach) {
  ADObject group("CN=g,DC=d");
  group.setSID("S-1-5-21-1-2-3-1100");
  group[VORN_GROUP_MEMBERS_DN] += "CN=a,DC=d";
  // The repeated member makes the second insert fail. That must only be logged at DEBUG, and the
  // loop must go on, or CN=b would be missing from the rows.
  group[VORN_GROUP_MEMBERS_DN] += "CN=a,DC=d";
  group[VORN_GROUP_MEMBERS_DN] += "CN=b,DC=d";
  m_loader.expandGroup(group);
  EXPECT_EQ((std::vector<std::string>{"CN=a,DC=d|S-1-5-21-1-2-3-1100", "CN=b,DC=d|S-1-5-21-1-2-3-1100"}),
            rows("select user, \"group\" from member order by user"));
  bool logged = false;
  for (const std::string& l : lines())
    logged |= l.find("DEBUG Failed to insert group member 'CN=a,DC=d' into qz.cache due to error:") == 0;
  EXPECT_TRUE(logged) << log_testing::joined(lines());
}

TEST_F(SamLoaderSteps, LocalGroupsFromTheGroupFile) {
  std::string err;
  // The entries cover a comment, an empty member name, a line with too few fields, a group nobody
  // asked for, a second staff line with another gid, and a third that repeats gid 50.
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/group",
                                        "# comment\nstaff:x:50:alice,,bob\nshort:x\nother:x:60:carol\n"
                                        "staff:x:51:\nstaff:x:50:dave\n",
                                        &err))
      << err;
  m_loader.expandLocalGroup({"staff", "absent"});
  // Each staff line adds a row "#gid" besides its members. The third line repeats #50 and fails as
  // a whole, which is why dave has no row. The group "absent" adds nothing and raises no error.
  EXPECT_EQ((std::vector<std::string>{"#50|staff", "#51|staff", "alice|staff", "bob|staff"}),
            rows("select user, \"group\" from member order by user"));
  EXPECT_EQ(1u, rows("select value from olvanti_sam_stat1 where key='groupstamp' and value > 0").size());
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG Invalid group entry short:x"));
  bool warned = false;
  for (const std::string& l : lines()) warned |= l.find("WARN Failed to process entry 'staff:x:50:dave'") == 0;
  EXPECT_TRUE(warned) << log_testing::joined(lines());
}

TEST_F(SamLoaderSteps, LocalUsersFromThePasswdFile) {
  std::string err;
  // toor shares uid 0 with root, and the line starting with "+" is no real account. The uid
  // 4294967294 is 2^32 - 2, too large for a signed 32-bit integer, so it would come back negative
  // if it were narrowed on the way.
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/passwd",
                                        "root:x:0:0:root:/root:/bin/sh\ntoor:x:0:0::/:/bin/sh\n+nis::::::\n"
                                        "big:x:4294967294:4294967294::/:/bin/sh\n",
                                        &err))
      << err;
  m_loader.loadLocalUsers();
  // The first entry with a given uid wins: root is kept, and toor, which comes later, is refused
  // and logged without ending the load.
  EXPECT_EQ((std::vector<std::string>{"big|4294967294|4294967294", "root|0|0"}),
            rows("select user, uid, gid from user_info order by user"));
  EXPECT_EQ(1u, rows("select value from olvanti_sam_stat1 where key='passwdstamp' and value > 0").size());
  // The error text ends in a line feed: the message's tail is a line of
  // its own, without the logger's prefix.
  const std::string log = log_testing::joined(lines());
  EXPECT_NE(std::string::npos, log.find("WARN Fail to insert local passwd 'toor:0' into QZ DB (error: ")) << log;
}

}  // namespace
