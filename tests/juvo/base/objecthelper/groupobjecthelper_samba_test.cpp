// The group helper against a Samba AD DC of the program's own (provisioned
// with RFC 2307 attributes), through the started agent, its caching binding
// and object cache; the host joins the SFU zone of the NIS domain samdom
// (support/sfu_zone_testing.h), whose schema the agent's start loads from
// the "zone" and "schema" settings. The directory: staff2 (gid 5002) beside
// svc2 (uid and gid 5002), svc1 (uid and gid 5000) without a group of its
// gid; big with 250 users made in one pass; the loop gloop > aloop > gloop;
// hosts with host1 (dNSHostName with blanks and capitals) and host2 (no
// dNSHostName), directly and through the nested hostsub; nestt > nestx >
// {nesta, nesty}, nesty > nestb > {nesta, svc2}, nesta > svc1.
#include "juvo/base/include/groupobjecthelper.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/capture_testing.h"
#include "support/db_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/sfu_zone_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-groups-samba SAMBA_DC_MODEL=single");

const char* const PASSWORD = "Groups-Pass-1234";
const char* const GROUP_LOG = "base.objecthelper.group";
const char* const MARKER_LOG = "base.objecthelper.group.marker";
const std::string USERS = ",CN=Users,DC=samdom,DC=test";
const std::string BIG = "CN=big" + USERS;
const char* const LDAP_PORTS = "tcp port 389 or tcp port 3268";

using vorn::ADObject;
using vorn::GroupObjectHelper;

using object_helper_testing::listOf;

bool hasLine(const char* logger, const std::string& line) {
  return log_testing::contains(log_testing::loggerLines(logger), line);
}

class GroupHelperSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  GroupHelperSamba()
      : AgentSambaTest(g_env,
                       "log.base.objecthelper.group: DEBUG\nlog.base.objecthelper.group.marker: DEBUG\n"
                       "kelvard.ntlm.domains: samdom.test:SAMDOM\n") {
    useLibraryZones();
  }

  std::string prepareDirectory() override {
    const std::string p = std::string(" '") + PASSWORD + "'";
    const std::string commands[] = {
        "samba-tool group add staff2 --gid-number=5002 --nis-domain=samdom",
        "samba-tool user add svc1" + p +
            " --nis-domain=samdom --uid=svc1 --uid-number=5000 --gid-number=5000 --unix-home=/home/svc1"
            " --login-shell=/bin/sh",
        "samba-tool user add svc2" + p +
            " --nis-domain=samdom --uid=svc2 --uid-number=5002 --gid-number=5002 --unix-home=/home/svc2"
            " --login-shell=/bin/sh",
        "samba-tool group add big --gid-number=6000 --nis-domain=samdom",
        "samba-tool group add gloop --gid-number=6001 --nis-domain=samdom",
        "samba-tool group add aloop --gid-number=6002 --nis-domain=samdom",
        "samba-tool group addmembers gloop aloop,svc1 --object-types=group,user",
        "samba-tool group addmembers aloop gloop,svc2 --object-types=group,user",
        "samba-tool group add hosts --gid-number=6003 --nis-domain=samdom",
        "samba-tool group add hostsub --gid-number=6004 --nis-domain=samdom",
        "samba-tool computer add host1",
        "samba-tool computer add host2",
        "samba-tool group addmembers hostsub host1$ --object-types=computer",
        "samba-tool group addmembers hosts hostsub,host1$,host2$,svc1 --object-types=group,computer,user",
        "samba-tool group add dist --group-scope=Domain --group-type=Distribution",
        "samba-tool group add g3 --gid-number=6010 --nis-domain=samdom",
        "samba-tool group add a3 --gid-number=6011 --nis-domain=samdom",
        "samba-tool group add b3 --gid-number=6012 --nis-domain=samdom",
        "samba-tool group add c3 --gid-number=6013 --nis-domain=samdom",
        "samba-tool group addmembers c3 svc1 --object-types=user",
        "samba-tool group addmembers a3 c3 --object-types=group",
        "samba-tool group addmembers b3 c3 --object-types=group",
        "samba-tool group addmembers g3 a3,b3 --object-types=group",
        "samba-tool group add dl --group-scope=Domain --gid-number=6005 --nis-domain=samdom",
        "samba-tool group addmembers dl svc1 --object-types=user",
    };
    for (const std::string& c : commands)
      if (dc().tool(c) != 0) return c + " failed: " + vorn_test::readFile(dc().file("tool.log"));
    int rc = -1;
    // The 250 members of big in one pass: users without passwords, then one
    // modification of big's member attribute.
    const std::string out = dc().python(
        "dns = []\n"
        "for i in range(250):\n"
        "    dn = 'CN=m%03d,CN=Users,DC=samdom,DC=test' % i\n"
        "    db.add({'dn': dn, 'objectClass': 'user', 'sAMAccountName': 'm%03d' % i})\n"
        "    dns.append(dn)\n"
        "m = ldb.Message(); m.dn = ldb.Dn(db, 'CN=big,CN=Users,DC=samdom,DC=test')\n"
        "m['member'] = ldb.MessageElement(dns, ldb.FLAG_MOD_ADD, 'member')\n"
        "db.modify(m)\n"
        "for name, host in (('host1', ' HOST1.Samdom.TEST '), ('host2', None)):\n"
        "    m = ldb.Message(); m.dn = ldb.Dn(db, 'CN=%s,CN=Computers,DC=samdom,DC=test' % name)\n"
        "    if host is None:\n"
        "        m['dNSHostName'] = ldb.MessageElement([], ldb.FLAG_MOD_DELETE, 'dNSHostName')\n"
        "    else:\n"
        "        m['dNSHostName'] = ldb.MessageElement([host], ldb.FLAG_MOD_REPLACE, 'dNSHostName')\n"
        "    try:\n"
        "        db.modify(m)\n"
        "    except ldb.LdbError as e:\n"
        "        if e.args[0] != ldb.ERR_NO_SUCH_ATTRIBUTE: raise\n",
        "", &rc);
    if (rc != 0) return "making big's members failed: " + out;
    // The nested groups, in one pass through what samba-tool's group add
    // and addmembers call.
    const std::string nested = dc().python(
        "for gid, name in enumerate(('nestt', 'nestx', 'nesta', 'nesty', 'nestb'), 6030):\n"
        "    db.newgroup(name, gidnumber=gid, nisdomain='samdom')\n"
        "for name, members in (('nesta', ['svc1']), ('nestb', ['nesta', 'svc2']), ('nesty', ['nestb']),\n"
        "                      ('nestx', ['nesta', 'nesty']), ('nestt', ['nestx'])):\n"
        "    db.add_remove_group_members(name, members, add_members_operation=True)\n",
        "", &rc);
    if (rc != 0) return "making the nested groups failed: " + nested;
    return sfu_zone_testing::makeJoinedZone(dc(), &s_zoneGuid);
  }
  // The host joined to the SFU zone; the agent's start loads its schema.
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    agent_samba_testing::writeSetting("zone", s_zoneGuid);
    agent_samba_testing::writeSetting("schema", sfu_zone_testing::JOINED_SCHEMA);
    m_zones.reset(new schema_stub_testing::ChainZones(m_testEnv, {}, vorn::ADObject(), false, false));
    startAgent();
    auto* schema = dynamic_cast<vorn::SFUSchema*>(vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr));
    ASSERT_NE(nullptr, schema) << "the joined zone's schema";
    ASSERT_EQ(sfu_zone_testing::JOINED_NIS_DOMAIN, schema->getNisDomain(nullptr));
    GroupObjectHelper::getInstance()->clearAllIndexes();
  }
  void TearDown() override {
    AgentSambaTest::TearDown();
    m_zones.reset();
  }
  // A hierarchy of the library's own kind, loaded by the agent's start.
  std::unique_ptr<schema_stub_testing::ChainZones> m_zones;
  ADAgent& agent() { return *getADAgent(false, true); }
  ADObject group(const std::string& dn) {
    int ops = 7;
    return agent().find(dn, GroupObjectHelper::getAttributes(), &ops);
  }

  // The objectGUID of the joined zone (the "zone" setting).
  static std::string s_zoneGuid;
};

std::string GroupHelperSamba::s_zoneGuid;

TEST_F(GroupHelperSamba, FindBySamAccountNameIndexesTheGroup) {
  int ops = 7;
  vorn_test::TempDir dir;
  ADObject first;
  {
    capture_testing::Capture capture(dir.file("first"), LDAP_PORTS);
    ASSERT_TRUE(capture.ok()) << capture.reason();
    first = GroupObjectHelper::findGroupBySamAccountName("Domain Admins", &ops);
    EXPECT_LT(0u, capture.settleAndStop()) << "the first lookup reads the directory";
  }
  ASSERT_FALSE(first.isNull());
  ASSERT_EQ("samdom.test/Users/Domain Admins", first.getString(AD_CANONICAL_NAME, ""));
  const std::vector<std::string> keys = db_testing::keys(db_testing::records("/var/morvex/gname.idx"));
  EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), "~:SAM:DOMAIN ADMINS@SAMDOM.TEST"));
  EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), "samdom.test/Users/Domain Admins"));
  // The second answer comes from the object cache by the index: nothing
  // crosses the wire to the directory.
  capture_testing::Capture capture(dir.file("again"), LDAP_PORTS);
  ASSERT_TRUE(capture.ok()) << capture.reason();
  ADObject second = GroupObjectHelper::findGroupBySamAccountName("Domain Admins", &ops);
  EXPECT_EQ(0u, capture.settleAndStop()) << "the second lookup asked the directory";
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(first.guid(), second.guid());
  EXPECT_NE(nullptr, second.getCache());

  ADObject staff = GroupObjectHelper::findGroupByUnixName("staff2", false, &ops);
  ASSERT_FALSE(staff.isNull());
  const db_testing::Records gids = db_testing::records("/var/morvex/gid.idx");
  bool held = false;
  for (const auto& r : gids) held = held || r.first == "5002";
  EXPECT_TRUE(held);
}

TEST_F(GroupHelperSamba, AutoPrivateGroups) {
  int ops = 7;
  // A local group of gid 5000 stops the private group of svc1's gid.
  std::string err;
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", "root:x:0:\nlocalg:x:5000:\n", &err)) << err;
  int readOnly = 1;
  EXPECT_TRUE(GroupObjectHelper::getInstance()->findGroupByGID(5000, true, &readOnly).isNull());
  ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", "root:x:0:\n", &err)) << err;
  ADObject byGid = GroupObjectHelper::getInstance()->findGroupByGID(5000, true, &ops);
  ASSERT_FALSE(byGid.isNull());
  EXPECT_EQ("TRUE", byGid.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_EQ("svc1", byGid.getString(VORN_GROUPNAME, ""));

  ADObject svc1 = GroupObjectHelper::findGroupByUnixName("svc1", true, &ops);
  ASSERT_FALSE(svc1.isNull());
  EXPECT_EQ("CN=AutoPrivateGroup,CN=svc1" + USERS, svc1.getString(AD_DN, ""));
  EXPECT_EQ("TRUE", svc1.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_EQ("5000", svc1.getString(VORN_GID, ""));
  EXPECT_EQ("-2147483644", svc1.getString(AD_GROUP_TYPE, ""));
  EXPECT_EQ("65535", svc1.getString(AD_PRIMARY_GROUP_TOKEN, ""));
  EXPECT_EQ("S-99-", svc1.sid().toString().substr(0, 5));
  EXPECT_EQ(std::vector<std::string>{"svc1"}, listOf(svc1, VORN_GROUP_MEMBERS));

  ADObject hidden = GroupObjectHelper::findGroupByUnixName("svc2", true, &ops);
  EXPECT_TRUE(hidden.isNull() || hidden.attributeExists(VORN_NONEXIST));
  EXPECT_TRUE(hasLine(GROUP_LOG, "INFO findByName: Group staff2(5002) hides private group for User svc2(5002)"));

  // No such group, no such user: a negative entry with 0x3.
  int store = 3;
  ADObject missing = GroupObjectHelper::findGroupByUnixName("nosuch", true, &store);
  ASSERT_FALSE(missing.isNull());
  EXPECT_TRUE(missing.attributeExists(VORN_NONEXIST));
}

TEST_F(GroupHelperSamba, BigGroupInThreeBatches) {
  ADObject big = group(BIG);
  ASSERT_FALSE(big.isNull());
  std::list<std::string> done;
  int ops = 0x207;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(big, done, &ops));
  const std::vector<std::string> marker = log_testing::loggerLines(MARKER_LOG);
  std::vector<std::string> found;
  for (const std::string& line : marker)
    if (line.find("fetchGroupMembers found") != std::string::npos) found.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"DEBUG fetchGroupMembers found 100/100 members",
                                      "DEBUG fetchGroupMembers found 100/100 members",
                                      "DEBUG fetchGroupMembers found 50/50 members"}),
            found);
  EXPECT_TRUE(log_testing::contains(marker, "DEBUG FetchGroupUsers Begin: " + BIG + " (cacheOps=207)"));
  EXPECT_TRUE(log_testing::contains(marker, "DEBUG FetchGroupUsers End: " + BIG));
  std::vector<std::string> sids = listOf(big, VORN_EXPANDED_AD_MEMBERS);
  EXPECT_EQ(250u, sids.size());
  EXPECT_TRUE(std::is_sorted(sids.begin(), sids.end()));
  EXPECT_EQ(sids.end(), std::adjacent_find(sids.begin(), sids.end()));
  // Written into the object cache.
  ADObject cached = agent().getDCCache()->fetch(big.guid());
  EXPECT_EQ(sids, listOf(cached, VORN_EXPANDED_AD_MEMBERS));
}

TEST_F(GroupHelperSamba, LoopAndForeignPrincipal) {
  ADObject gloop = group("CN=gloop" + USERS);
  ASSERT_FALSE(gloop.isNull());
  std::list<std::string> done;
  int ops = 7;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(gloop, done, &ops));
  EXPECT_FALSE(gloop.attributeExists("_SubGroupsIncompletelyExpanded"));
  EXPECT_EQ((std::vector<std::string>{"svc1", "svc2"}), listOf(gloop, VORN_GROUP_MEMBERS));
  EXPECT_EQ(std::vector<std::string>{"CN=aloop" + USERS}, listOf(gloop, VORN_SUB_GROUPS));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG group CN=aloop" + USERS + " skipping donegroup CN=gloop" + USERS + " "))
      << log_testing::joined(log_testing::loggerLines(GROUP_LOG));
  // The inner group, incomplete, is cached without member lists.
  ADObject aloop = agent().getDCCache()->fetch(group("CN=aloop" + USERS).guid());
  EXPECT_FALSE(aloop.attributeExists(VORN_GROUP_MEMBERS));

  // g3 holds a3 and b3, which both hold c3. The outermost group
  // ends complete; of a3 and b3 the one expanded second meets c3 done and
  // is cached without member lists.
  ADObject g3 = group("CN=g3" + USERS);
  ASSERT_FALSE(g3.isNull());
  std::list<std::string> done3;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(g3, done3, &ops));
  EXPECT_FALSE(g3.attributeExists("_SubGroupsIncompletelyExpanded"));
  EXPECT_EQ(std::vector<std::string>{"svc1"}, listOf(g3, VORN_GROUP_MEMBERS));
  EXPECT_EQ((std::vector<std::string>{"CN=a3" + USERS, "CN=b3" + USERS, "CN=c3" + USERS}),
            listOf(g3, VORN_SUB_GROUPS));
  int withoutLists = 0;
  for (const char* name : {"a3", "b3"}) {
    ADObject cached = agent().getDCCache()->fetch(group(std::string("CN=") + name + USERS).guid());
    if (!cached.attributeExists(VORN_GROUP_MEMBERS)) ++withoutLists;
  }
  EXPECT_EQ(1, withoutLists);

  // Authenticated Users in a builtin group: a well-known SID, which the
  // agent places in the joined domain; it is searched for there, in one
  // search by SID, and left out when the domain does not hold it.
  ADObject pre = group("CN=Pre-Windows 2000 Compatible Access,CN=Builtin,DC=samdom,DC=test");
  ASSERT_FALSE(pre.isNull());
  std::list<std::string> done2;
  int ops2 = 0x207;
  GroupObjectHelper::fetchGroupUsers(pre, done2, &ops2);
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG fetching members of group from other foreign forest domain 'S-1-5'"))
      << log_testing::joined(log_testing::loggerLines(GROUP_LOG));
  EXPECT_FALSE(hasLine(GROUP_LOG, "DEBUG Foreign forest SID S-1-5 is a one-way outbound trusted domain."));
  EXPECT_EQ(std::vector<std::string>{}, listOf(pre, VORN_EXPANDED_AD_MEMBERS));
}

// nestt holds nestx, which holds nesta and nesty; nesty holds nestb, which
// holds nesta again. nesta, looked up first, is fresh in the cache, so the
// expansion of nestt merges it into nestx before nestx's fetched member
// nesty is expanded: nestb then meets nesta as a group already traversed and
// ends incomplete, and so, through nesty, does nestx, which itself met no
// traversed group. Neither is cached with member lists; nestt, the
// outermost group, ends complete. A later lookup of nestx expands it again.
TEST_F(GroupHelperSamba, IncompleteSubGroupMakesItsParentsIncomplete) {
  const std::string nestb = "CN=nestb" + USERS, nesty = "CN=nesty" + USERS, nestx = "CN=nestx" + USERS;
  const char* const INCOMPLETE = "_SubGroupsIncompletelyExpanded";
  int ops = 7;
  ADObject a = GroupObjectHelper::fetchGroupMembersDN("CN=nesta" + USERS, &ops);
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(std::vector<std::string>{"svc1"}, listOf(a, VORN_GROUP_MEMBERS));

  const size_t before = log_testing::loggerLines(GROUP_LOG).size();
  ADObject t = GroupObjectHelper::fetchGroupMembersDN("CN=nestt" + USERS, &ops);
  ASSERT_FALSE(t.isNull());
  const std::string log = log_testing::joined(log_testing::loggerLines(GROUP_LOG));
  // nesta came from the cache, not from the directory's answer.
  EXPECT_EQ(0u, agent_samba_testing::countStarting(agent_samba_testing::linesFrom(before, GROUP_LOG),
                                                   "DEBUG prepare CN=nesta" + USERS))
      << log;
  EXPECT_EQ((std::vector<std::string>{"svc1", "svc2"}), listOf(t, VORN_GROUP_MEMBERS)) << log;
  EXPECT_FALSE(t.attributeExists(INCOMPLETE));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG group " + nestb + " skipping donegroup CN=nesta" + USERS + " ")) << log;
  for (const std::string& parent : {nesty, nestx})
    EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG group " + parent +
                                       " is incompletely expanded as one of its direct sub group is incompletely "
                                       "expanded"))
        << parent << "\n" << log;
  struct Cached {
    const std::string dn;
    bool withLists;
  };
  const Cached cached[] = {{"CN=nestt" + USERS, true}, {nestx, false}, {nesty, false}, {nestb, false},
                           {"CN=nesta" + USERS, true}};
  for (const Cached& c : cached) {
    ADObject held = agent().getDCCache()->fetch(group(c.dn).guid());
    ASSERT_FALSE(held.isNull()) << c.dn;
    EXPECT_EQ(c.withLists, held.attributeExists(VORN_GROUP_MEMBERS)) << c.dn;
  }

  // nestx looked up by itself: its cached copy holds no members, so it is
  // expanded again, now as the outermost group, and cached complete.
  const size_t mark = log_testing::loggerLines(GROUP_LOG).size();
  ADObject x = GroupObjectHelper::fetchGroupMembersDN(nestx, &ops);
  ASSERT_FALSE(x.isNull());
  const std::vector<std::string> again = agent_samba_testing::linesFrom(mark, GROUP_LOG);
  EXPECT_EQ(1u, agent_samba_testing::countStarting(again, "DEBUG Fetching members of " + nestx + " (cacheOps="))
      << log_testing::joined(again);
  EXPECT_EQ((std::vector<std::string>{"svc1", "svc2"}), listOf(x, VORN_GROUP_MEMBERS));
  EXPECT_TRUE(agent().getDCCache()->fetch(x.guid()).attributeExists(VORN_GROUP_MEMBERS));
}

// A member the cache holds a negative entry for by its DN (looked up before
// the directory had it) is dropped from "member" rather than fetched.
TEST_F(GroupHelperSamba, MemberWithANegativeDNEntryLeavesMember) {
  const std::string late = "CN=late1" + USERS;
  int store = 3;
  ADObject missing = agent().find(late, GroupObjectHelper::getUserAndGroupAttributes(), &store);
  ASSERT_TRUE(missing.isNull() || missing.isNegative());
  ASSERT_TRUE(agent().getDCCache()->fetch(vorn::ADObjectHelper::getInstance()->indexOf(late)).isNegative());
  const std::string p = std::string(" '") + PASSWORD + "'";
  const std::string commands[] = {"samba-tool user add late1" + p,
                                  "samba-tool group add negmem --gid-number=6020 --nis-domain=samdom",
                                  "samba-tool group addmembers negmem late1,svc1 --object-types=user"};
  for (const std::string& c : commands)
    ASSERT_EQ(0, dc().tool(c)) << c << vorn_test::readFile(dc().file("tool.log"));
  ADObject negmem = group("CN=negmem" + USERS);
  ASSERT_FALSE(negmem.isNull());
  std::list<std::string> done;
  int ops = 7;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(negmem, done, &ops));
  const std::vector<std::string> members = listOf(negmem, "member");
  ASSERT_EQ(1u, members.size());
  EXPECT_NE(std::string::npos, members[0].find("CN=svc1" + USERS)) << members[0];
  EXPECT_EQ(std::vector<std::string>{"svc1"}, listOf(negmem, VORN_GROUP_MEMBERS));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG Remove dn(" + late + ") from members attribute, as member was deleted in AD."))
      << log_testing::joined(log_testing::loggerLines(GROUP_LOG));
}

TEST_F(GroupHelperSamba, ComputersAndBackgroundRefresh) {
  ADObject hosts = group("CN=hosts" + USERS);
  ASSERT_FALSE(hosts.isNull());
  std::list<std::string> done;
  int ops = 7;
  GroupObjectHelper::fetchGroupComputers(hosts, done, &ops);
  EXPECT_EQ((std::vector<std::string>{"host1.samdom.test", "host2.samdom.test"}),
            listOf(hosts, VORN_COMPUTER_MEMBERS))
      << log_testing::joined(log_testing::loggerLines(GROUP_LOG));

  ADObject dist = group("CN=dist" + USERS);
  ASSERT_FALSE(dist.isNull());
  agent().getDCCache()->update(dist);
  vorn::RefreshMembers task(dist, 7);
  task.run();
  EXPECT_TRUE(hasLine(GROUP_LOG, "INFO Group 'CN=dist" + USERS + "' was skipped because this is a distribution group"));
}

TEST_F(GroupHelperSamba, DomainLocalAndPrimaryGroupMembers) {
  ADObject dl = group("CN=dl" + USERS);
  ASSERT_FALSE(dl.isNull());
  ASSERT_EQ("-2147483644", dl.getString(AD_GROUP_TYPE, ""));
  std::list<std::string> done;
  int ops = 7;
  EXPECT_TRUE(GroupObjectHelper::fetchGroupUsers(dl, done, &ops));
  EXPECT_EQ(std::vector<std::string>{"svc1"}, listOf(dl, VORN_GROUP_MEMBERS));

  config("kelvard.get.primarygroup.membership: yes\nkelvard.paged.search.max:\n");
  ADObject users = group("CN=Domain Users" + USERS);
  ASSERT_FALSE(users.isNull());
  std::list<std::string> done2;
  int ops2 = 0x207;
  GroupObjectHelper::fetchGroupUsers(users, done2, &ops2);
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG Finding users that have CN=Domain Users" + USERS +
                                     " as their primary group, token 513"));
  const std::vector<std::string> sids = listOf(users, VORN_EXPANDED_AD_MEMBERS);
  const std::string svc1 = group("CN=svc1" + USERS).sid().toString();
  EXPECT_NE(sids.end(), std::find(sids.begin(), sids.end(), svc1));
  EXPECT_LT(250u, sids.size());
}

TEST_F(GroupHelperSamba, SubGroupChangeNeedsRefresh) {
  ADObject hosts = group("CN=hosts" + USERS);
  ASSERT_FALSE(hosts.isNull());
  std::list<std::string> done;
  int ops = 7;
  GroupObjectHelper::fetchGroupUsers(hosts, done, &ops);
  ASSERT_EQ(std::vector<std::string>{"CN=hostsub" + USERS}, listOf(hosts, VORN_SUB_GROUPS));
  EXPECT_FALSE(GroupObjectHelper::subGroupsNeedRefresh(hosts, &ops))
      << log_testing::joined(log_testing::loggerLines(GROUP_LOG));
  ASSERT_EQ(0, dc().tool("samba-tool group addmembers hostsub svc2 --object-types=user"));
  EXPECT_TRUE(GroupObjectHelper::subGroupsNeedRefresh(hosts, &ops));
  EXPECT_TRUE(hasLine(GROUP_LOG, "DEBUG group CN=hosts" + USERS + " found 1 sub groups changed"));
  ASSERT_EQ(0, dc().tool("samba-tool group removemembers hostsub svc2"));
}

}  // namespace

// The NSS override names of a group as the directory gives it: its canonical
// name and its sAMAccountName with or without "@" and the domain, in any
// letter case; a group entry naming it that way renames it.
TEST_F(GroupHelperSamba, OverrideEntriesNameTheDirectoryGroup) {
  int ops = 7;
  ADObject users = GroupObjectHelper::findGroupBySamAccountName("Domain Users", &ops);
  ASSERT_FALSE(users.isNull());
  for (const char* name : {"samdom.test/Users/Domain Users", "SAMDOM.TEST/users/DOMAIN USERS",
                           "Domain Users@SAMDOM.TEST", "domain users@samdom.test", "DOMAIN USERS"}) {
    EXPECT_TRUE(NssOverridingNameMatchesObj(name, users)) << name;
  }
  EXPECT_FALSE(NssOverridingNameMatchesObj("samdom.test/Users/Domain Admins", users));

  vorn_test::writeFile("/etc/morvex/group.ovr", "+samdom.test/users/domain users:dusers\n+::::\n", 0644);
  vorn::Props(false, true);
  ASSERT_TRUE(NssOverrideGroup(users));
  EXPECT_EQ("dusers", users.getString(VORN_GROUPNAME, ""));
  EXPECT_EQ("TRUE", users.getString(VORN_UNIXNAME_OVR, ""));
}
