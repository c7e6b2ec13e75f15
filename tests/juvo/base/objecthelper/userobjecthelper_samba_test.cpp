// The user and computer helpers against a Samba AD DC of the program's own,
// through the started agent, its caching bindings and its object cache. The
// host is joined to an SFU zone ("SFU_3_0": the users carry the RFC 2307
// attributes that samba-tool's NIS options write on the user object, and the
// NIS domain in msSFU30NisDomain), loaded by the agent's start through the
// library's own zone hierarchy and schema classes.
// Every search the process sends is counted, and its filter recorded, at
// ldap_search_ext. Zone containers: CN=samdom,CN=SfuZones holds the joined
// SFU zone of the NIS domain samdom; OU=zone holds OU=cz (a computer zone),
// which holds the extension object CN=ws01; CN=ws02 sits below OU=plain, in
// no zone.
#include "juvo/base/include/userobjecthelper.h"

#include <ldap.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/search_counting.h"
#include "support/sfu_zone_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-userhelper-samba SAMBA_DC_MODEL=single");

const char* const PASSWORD = "Helper-Pass-1234";
const char* const NIS_DOMAIN = "samdom";
const std::string SFU_ZONES_DN = "CN=SfuZones,DC=samdom,DC=test";
const std::string SFU_ZONE_DN = "CN=samdom," + SFU_ZONES_DN;
const std::string ZONE_DN = "OU=zone,DC=samdom,DC=test";
const std::string COMPUTER_ZONE_DN = "OU=cz," + ZONE_DN;
const std::string EXTENSION_DN = "CN=ws01," + COMPUTER_ZONE_DN;
const std::string LONE_EXTENSION_DN = "CN=ws02,OU=plain,DC=samdom,DC=test";
// The objectGUID of the SFU zone (32 hex digits in storage order), read
// when the directory is prepared.
std::string g_sfuZoneGuid;

// The SFU zone's filter of a user by UNIX name (the caching binding sends
// it inside a term that leaves out conflict objects).
std::string userNameFilter(const std::string& name) {
  return std::string("(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))(msSFU30NisDomain=") +
         NIS_DOMAIN + ")(|(uid=" + name + ")(msSFU30Name=" + name + ")))";
}
// Whether the filters are exactly one search of the zone for that name.
bool oneNameSearch(const std::vector<std::string>& filters, const std::string& name) {
  return filters.size() == 1 && filters[0].find(userNameFilter(name)) != std::string::npos;
}

// The filters of the searches sent while a Recorder lives.
class Recorder {
 public:
  Recorder() {
    clear();
    search_counting::hook() = &record;
  }
  ~Recorder() { search_counting::hook() = nullptr; }
  static void clear() {
    std::lock_guard<std::mutex> guard(mutex());
    filters().clear();
    attributeLists().clear();
  }
  // The attributes each recorded search asked for, in the order of taken().
  static std::vector<std::vector<std::string>> attributes() {
    std::lock_guard<std::mutex> guard(mutex());
    return attributeLists();
  }
  static std::vector<std::string> taken() {
    std::lock_guard<std::mutex> guard(mutex());
    return filters();
  }
  // The recorded filters that search the SFU zone's users (its NIS term).
  static std::vector<std::string> zoneSearches() {
    std::vector<std::string> found;
    for (const std::string& f : taken())
      if (f.find(std::string("(msSFU30NisDomain=") + NIS_DOMAIN + ")") != std::string::npos) found.push_back(f);
    return found;
  }

 private:
  static void record(const char*, int, const char* filter, char** attrs) {
    std::lock_guard<std::mutex> guard(mutex());
    filters().push_back(filter != nullptr ? filter : "");
    attributeLists().emplace_back();
    for (char** a = attrs; a != nullptr && *a != nullptr; ++a) attributeLists().back().push_back(*a);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& filters() {
    static std::vector<std::string> f;
    return f;
  }
  static std::vector<std::vector<std::string>>& attributeLists() {
    static std::vector<std::vector<std::string>> a;
    return a;
  }
};

bool negative(vorn::ADObject o) { return !o.isNull() && o.isNegative(); }

// The first value of an attribute; "" for an empty object.
std::string valueOf(vorn::ADObject o, const std::string& name) {
  return o.isNull() || !o.attributeExists(name, true) ? std::string() : o.getString(name, "");
}

class UserHelperSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  UserHelperSamba()
      : AgentSambaTest(g_env, "log.base.objecthelper.user: TRACE\nlog.base.objecthelper.computer: DEBUG\n"
                              "log.base.zonehier: DEBUG\nkelvard.ntlm.domains: samdom.test:SAMDOM\n") {
    useLibraryZones();
  }

  std::string prepareDirectory() override {
    if (dc().tool(std::string("samba-tool user create alice '") + PASSWORD + "' --nis-domain=" + NIS_DOMAIN +
                  " --uid=alice --uid-number=10001 --gid-number=10000 --unix-home=/home/alice "
                  "--login-shell=/bin/bash") != 0)
      return "samba-tool user create alice failed: " + vorn_test::readFile(dc().file("tool.log"));
    if (dc().tool("samba-tool computer create ws01") != 0 && dc().tool("samba-tool computer add ws01") != 0)
      return "samba-tool computer create ws01 failed: " + vorn_test::readFile(dc().file("tool.log"));
    int rc = -1;
    const std::string out = dc().python(
        "for dn, kind in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    db.add({'dn': dn, 'objectClass': kind})\n",
        "'" + ZONE_DN + "' organizationalUnit '" + COMPUTER_ZONE_DN + "' organizationalUnit '" + EXTENSION_DN +
            "' container 'OU=plain,DC=samdom,DC=test' organizationalUnit '" + LONE_EXTENSION_DN + "' container",
        &rc);
    if (rc != 0) return "making the zone containers failed: " + out;
    if (dc().setBinaryAttribute(ZONE_DN, "displayName", "b'$VornZoneVersion3'") != 0 ||
        dc().setBinaryAttribute(COMPUTER_ZONE_DN, "displayName", "b'$VornComputerZoneVersion3'") != 0)
      return "setting the zones' displayName failed: " + vorn_test::readFile(dc().file("tool.log"));
    // The classic SFU zone of the NIS domain, as the zone's console makes it.
    return sfu_zone_testing::makeZone(dc(),
                                      sfu_zone_testing::classicZoneLdif(SFU_ZONES_DN, "samdom", "$VornZoneVersion2",
                                                                        {"schema:" + vorn::SCHEMA_SFU_V3_0,
                                                                         std::string("nisdomain:") + NIS_DOMAIN}),
                                      SFU_ZONE_DN, &g_sfuZoneGuid);
  }
  // The objectGUID of dn as the DC's own tools read it, in hex.
  std::string objectGuidHex(const std::string& dn) {
    const std::string out = dc().python(
        "print(bytes(db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectGUID'])[0]['objectGUID'][0])"
        ".hex())\n",
        "'" + dn + "'");
    return out.substr(0, out.find('\n'));
  }
  Binding* joinedBinding() {
    ADAgent* agent = getADAgent(false, true);
    return agent->getBinding(agent->getJoinedDomain());
  }
  // The host joined to the SFU zone: its zone and schema settings; the
  // agent's start loads the zone hierarchy afresh.
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    agent_samba_testing::writeSetting("zone", g_sfuZoneGuid);
    agent_samba_testing::writeSetting("zonename", SFU_ZONE_DN);
    agent_samba_testing::writeSetting("schema", vorn::SCHEMA_SFU_V3_0);
    m_zones.reset(new schema_stub_testing::ChainZones(m_testEnv, {}, vorn::ADObject(), false, false));
    startAgent();
    vorn::UserObjectHelper::getInstance()->clearAllIndexes();
  }
  void TearDown() override {
    AgentSambaTest::TearDown();
    m_zones.reset();
  }
  // A hierarchy of the library's own kind, loaded by the agent's start.
  std::unique_ptr<schema_stub_testing::ChainZones> m_zones;
  vorn::UserObjectHelper& users() { return *vorn::UserObjectHelper::getInstance(); }
  std::vector<std::string> userLines() { return log_testing::loggerLines("base.objecthelper.user"); }
  // The schema of the joined zone.
  vorn::ExtSchema* joinedSchema() { return vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr); }

  Recorder m_recorder;
};

// The joined zone is the SFU zone of the DC's directory: the schema
// partition holds the RFC 2307 attributes that samba-tool writes on the user
// object (and the NIS-domain attribute), not the SFU 3.0 ones; the agent's
// start loaded that zone with the SFU schema of its NIS domain.
TEST_F(UserHelperSamba, JoinedZoneIsTheDirectorysSfuZone) {
  int rc = -1;
  const std::string out = dc().python(
      "for name in sys.argv[1:]:\n"
      "    found = db.search(base=db.get_schema_basedn(), scope=ldb.SCOPE_ONELEVEL,\n"
      "                      expression='(lDAPDisplayName=%s)' % name, attrs=['cn'])\n"
      "    print('%s=%d' % (name, len(found)))\n",
      "uid uidNumber gidNumber unixHomeDirectory loginShell gecos msSFU30NisDomain msSFU30UidNumber "
      "msSFU30HomeDirectory",
      &rc);
  ASSERT_EQ(0, rc) << out;
  std::map<std::string, std::string> held = agent_samba_testing::keyValues(out);
  for (const char* name : {"uid", "uidNumber", "gidNumber", "unixHomeDirectory", "loginShell", "gecos",
                           "msSFU30NisDomain"})
    EXPECT_EQ("1", held[name]) << name << "\n" << out;
  for (const char* name : {"msSFU30UidNumber", "msSFU30HomeDirectory"}) EXPECT_EQ("0", held[name]) << name;

  vorn::SFUSchema* sfu = dynamic_cast<vorn::SFUSchema*>(joinedSchema());
  ASSERT_NE(nullptr, sfu) << log_testing::joined(log_testing::loggerLines("base.zonehier"));
  EXPECT_TRUE(sfu->usesR2Attributes());
  EXPECT_EQ(NIS_DOMAIN, sfu->getNisDomain(nullptr));
  vorn::ADObject zone = vorn::ZoneHierarchy::getInstance()->zoneObject();
  ASSERT_FALSE(zone.isNull()) << log_testing::joined(log_testing::loggerLines("base.zonehier"));
  EXPECT_EQ(vorn::toLower(SFU_ZONE_DN), vorn::toLower(zone.dn()));
  EXPECT_FALSE(vorn::ZoneHierarchy::getInstance()->isHierarchical());
}

TEST_F(UserHelperSamba, UnixNameLookupThenIndexAndCache) {
  int ops = 0x3;
  vorn::ADObject alice = users().findUserByUnixName("alice", &ops, true);
  ASSERT_FALSE(alice.isNull()) << log_testing::joined(Recorder::taken());
  // What samba-tool wrote on alice, through the zone's RFC 2307 mapping.
  EXPECT_EQ("alice", valueOf(alice, VORN_UNIXNAME));
  EXPECT_EQ("10001", valueOf(alice, VORN_UID));
  EXPECT_EQ("10000", valueOf(alice, VORN_GID));
  EXPECT_EQ("/home/alice", valueOf(alice, VORN_HOMEDIR));
  EXPECT_EQ("/bin/bash", valueOf(alice, VORN_SHELL));
  EXPECT_TRUE(oneNameSearch(Recorder::zoneSearches(), "alice")) << log_testing::joined(Recorder::taken());
  // It asked for the user helper's list, which holds the zone's attributes
  // (once the zone hierarchy has added them), and nothing besides.
  std::vector<std::string> userList;
  for (const char** a = vorn::UserObjectHelper::getAttributes(); *a != nullptr; ++a) userList.push_back(*a);
  for (const char* name : {"uid", "uidNumber", "gidNumber", "unixHomeDirectory", "loginShell", "gecos",
                           "msSFU30NisDomain"})
    EXPECT_NE(userList.end(), std::find(userList.begin(), userList.end(), std::string(name))) << name;
  const std::vector<std::string> filters = Recorder::taken();
  const std::vector<std::vector<std::string>> lists = Recorder::attributes();
  for (size_t i = 0; i < filters.size() && i < lists.size(); ++i)
    if (filters[i].find(userNameFilter("alice")) != std::string::npos) {
      EXPECT_EQ(userList, lists[i]);
    }
  EXPECT_EQ(alice.guid(), users().indexOf("alice"));
  EXPECT_EQ(alice.guid(), users().lookupID(10001));

  const long before = search_counting::searches().load();
  ops = 0x1;
  vorn::ADObject again = users().findUserByUnixName("alice", &ops, true);
  EXPECT_EQ(0, search_counting::searches().load() - before) << "index and object cache, no search\n"
                                           << log_testing::joined(log_testing::loggerLines("base.objecthelper"));
  EXPECT_EQ("10001", valueOf(again, VORN_UID));
  ops = 0x1;
  EXPECT_EQ("alice", valueOf(users().findUserByUID(10001, &ops), VORN_UNIXNAME));
  EXPECT_EQ(0, search_counting::searches().load() - before);
}

TEST_F(UserHelperSamba, MissesAndTheirNegativeEntries) {
  int ops = 0x3;
  vorn::ADObject miss = users().findUserByUnixName("nobody", &ops, true);
  EXPECT_TRUE(negative(miss));
  EXPECT_EQ("nobody", valueOf(miss, VORN_UNIXNAME));
  ops = 0x1;
  EXPECT_TRUE(users().findUserByUnixName("nobody2", &ops, true).isNull());
  ops = 0x3;
  vorn::ADObject uidMiss = users().findUserByUID(-2, &ops);
  EXPECT_TRUE(negative(uidMiss));
  EXPECT_EQ("4294967294", valueOf(uidMiss, VORN_UID));
}

TEST_F(UserHelperSamba, ComputersByNameAndBySid) {
  int ops = 0x3;
  vorn::ADObject ws01 = vorn::ComputerObjectHelper::findComputerByName("ws01$", &ops);
  ASSERT_FALSE(ws01.isNull());
  EXPECT_EQ("ws01$", vorn::toLower(ws01.getString(AD_USERNAME, "")));
  ops = 0x3;
  vorn::ADObject miss = vorn::ComputerObjectHelper::findComputerByName("ws99$", &ops);
  EXPECT_TRUE(negative(miss));
  EXPECT_EQ("ws99$", valueOf(miss, AD_USERNAME));
  ops = 0;
  EXPECT_TRUE(vorn::ComputerObjectHelper::findComputerByName("ws98$", &ops).isNull());

  ASSERT_FALSE(ws01.sid().isEmpty());
  ADAgent* agent = getADAgent(false, true);
  vorn::ADObjectList found =
      vorn::ComputerObjectHelper::getComputerObjects({ws01.sid().toDN()}, agent->getBinding(agent->getJoinedDomain()));
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(ws01.guid(), found.begin()->guid());
}

// Names that never become a UNIX-name search of the zone: directory name
// forms (the agent finds alice), a name on the ignore list and any name
// while the joined zone's schema is the null schema (the host's schema
// setting "NULL": empty, and no negative entry even with 0x3).
TEST_F(UserHelperSamba, NamesThatNeverReachTheZoneSearch) {
  int ops = 0x3;
  const vorn::Guid alice = users().findUserByUnixName("alice", &ops, true).guid();
  ASSERT_NE(vorn::Guid(), alice);
  struct Row {
    const char* name;
    bool byName;  // findUserByName with 7, else findUserByUnixName with 0x3
    const char* config;
    const char* schema;  // the host's schema setting
    bool found;
    std::string line;
  } const rows[] = {
      {"alice@samdom.test", true, "", vorn::SCHEMA_SFU_V3_0.c_str(), true, ""},
      {"SAMDOM\\alice", true, "", vorn::SCHEMA_SFU_V3_0.c_str(), true, ""},
      {"SAMDOM+alice", true, "", vorn::SCHEMA_SFU_V3_0.c_str(), true, ""},
      {"alice", false, "nss.user.ignore: bob alice\n", vorn::SCHEMA_SFU_V3_0.c_str(), false, ""},
      {"alice", false, "", vorn::SCHEMA_NULL.c_str(), false,
       std::string("TRACE Schema ") + vorn::SCHEMA_NULL + " does not support Unix objects"},
  };
  std::string schema = vorn::SCHEMA_SFU_V3_0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name + std::string(" ") + r.schema);
    config(r.config);
    if (schema != r.schema) {
      // The host's schema setting changed: the zone hierarchy is loaded again.
      schema = r.schema;
      agent_samba_testing::writeSetting("schema", schema);
      m_zones->setChain({}, vorn::ADObject(), false, false);
      vorn::ZoneHierarchy::getInstance()->loadZoneHierarchy();
      ASSERT_NE(nullptr, joinedSchema());
      ASSERT_EQ(vorn::SCHEMA_NULL, joinedSchema()->getSchemaName());
    }
    Recorder::clear();
    const long before = search_counting::searches().load();
    ops = r.byName ? 7 : 0x3;
    vorn::ADObject found =
        r.byName ? users().findUserByName(r.name, &ops, false, false) : users().findUserByUnixName(r.name, &ops, true);
    EXPECT_TRUE(Recorder::zoneSearches().empty()) << log_testing::joined(Recorder::zoneSearches());
    EXPECT_FALSE(negative(found));
    EXPECT_EQ(r.found ? alice : vorn::Guid(), found.isNull() ? vorn::Guid() : found.guid());
    if (!r.found) {
      EXPECT_EQ(0, search_counting::searches().load() - before) << log_testing::joined(Recorder::taken());
    }
    if (!r.line.empty()) {
      EXPECT_TRUE(log_testing::contains(userLines(), r.line)) << log_testing::joined(userLines());
    }
  }
}

// A cached copy of alice whose UNIX name is another (case, rename) while
// "alice" still points at her is not served from the index step: the zone
// is searched once and answers the copy that carries the name. The copy
// comes from a lookup by directory name, so that no earlier search of the
// zone for "alice" is cached.
TEST_F(UserHelperSamba, CachedCopyWithAnotherUnixNameIsNotServed) {
  for (const char* other : {"Alice", "alice2"}) {
    SCOPED_TRACE(other);
    ASSERT_TRUE(m_dcCache->flush(true));
    users().clearAllIndexes();
    int ops = 7;
    vorn::ADObject alice = users().findUserByName("SAMDOM\\alice", &ops, false, false);
    ASSERT_FALSE(alice.isNull());
    vorn::ADObject renamed = m_dcCache->fetch(alice.guid());
    ASSERT_FALSE(renamed.isNull());
    renamed[VORN_UNIXNAME] = std::string(other);
    m_dcCache->store(renamed);
    alice[VORN_UNIXNAME] = std::string("alice");
    users().index(alice);
    ASSERT_EQ(alice.guid(), users().indexOf("alice"));
    ASSERT_EQ(other, valueOf(m_dcCache->fetch(alice.guid()), VORN_UNIXNAME));

    Recorder::clear();
    const long before = search_counting::searches().load();
    ops = 0x1;
    vorn::ADObject found = users().findUserByUnixName("alice", &ops, true);
    ASSERT_FALSE(found.isNull()) << log_testing::joined(Recorder::taken());
    EXPECT_EQ("alice", valueOf(found, VORN_UNIXNAME));
    EXPECT_EQ(alice.guid(), found.guid());
    EXPECT_TRUE(oneNameSearch(Recorder::taken(), "alice")) << log_testing::joined(Recorder::taken());
    EXPECT_EQ(1, search_counting::searches().load() - before) << "the cached copy came without a search";
  }
}

// The zone container of a computer's extension object: the computer zone
// above it is passed, the zone above that is taken with its objectGUID; an
// extension in no zone walks up to the root and is refused.
TEST_F(UserHelperSamba, ZoneContainerAboveAComputerExtension) {
  Binding* binding = joinedBinding();
  ASSERT_NE(nullptr, binding);
  const std::string zoneGuid = objectGuidHex(ZONE_DN);
  ASSERT_EQ(32u, zoneGuid.size()) << zoneGuid;
  vorn::ComputerObjectHelper* computers = vorn::ComputerObjectHelper::getInstance();
  const char* attrs[] = {"displayName", nullptr};

  vorn::ADObject extension = binding->fetch(EXTENSION_DN, attrs, "(objectclass=*)", false);
  ASSERT_FALSE(extension.isNull());
  vorn::ADObject zone = computers->getZoneContainer(extension, binding);
  EXPECT_EQ(vorn::toLower(ZONE_DN), vorn::toLower(zone.dn()));
  EXPECT_EQ(zoneGuid, valueOf(zone, VORN_ZONE_GUID));
  EXPECT_EQ("$VornZoneVersion3", valueOf(zone, AD_DISPLAY_NAME));
  const std::vector<std::string> found = log_testing::loggerLines("base.objecthelper.computer");
  EXPECT_TRUE(log_testing::contains(found, "DEBUG Found zone container " + ZONE_DN)) << log_testing::joined(found);
  EXPECT_FALSE(log_testing::contains(found, "DEBUG Found zone container " + COMPUTER_ZONE_DN));

  vorn::ADObject lone = binding->fetch(LONE_EXTENSION_DN, attrs, "(objectclass=*)", false);
  ASSERT_FALSE(lone.isNull());
  EXPECT_TRUE(vorn_test::throwsWith<vorn::ZoneNotFoundException>(
      [&] { computers->getZoneContainer(lone, binding); },
      "Cannot find Virelant zone for extension object " + LONE_EXTENSION_DN + ".", 0));
  const std::vector<std::string> lines = log_testing::loggerLines("base.objecthelper.computer");
  EXPECT_TRUE(log_testing::contains(lines, "WARN Unable to determine zone container for computer extension " +
                                               LONE_EXTENSION_DN + " (error finding parent for 'DC=test':bad DN)!"))
      << log_testing::joined(lines);
}

// A refresh read through the caching binding with 0x200 carries over from
// the expired cached copy what only the object cache knows (the DC's copy
// has none of it): the password hashes, the hash time and salt, the ticket
// and the group membership. The DC's own pwdLastSet stands, the rights that
// only prepare carries go, and a membership that is absent or past its age
// is marked for an update. A DN that names another object by then carries
// nothing of the old one over.
TEST_F(UserHelperSamba, CarryOverRefreshKeepsWhatOnlyTheCacheKnows) {
  const std::string dn = "CN=alice,CN=Users,DC=samdom,DC=test";
  ADAgent* agent = getADAgent(false, true);
  VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
  ASSERT_NE(nullptr, binding);
  const char** attrs = vorn::UserObjectHelper::getAttributes();
  auto fetch = [&](const std::string& target, int ops) {
    return binding->fetch(target, attrs, "(objectclass=*)", &ops, false);
  };
  const char* const carried[] = {"_passwordHash", "_passwordSalt", "_hashTimestamp", "_userServiceTicket",
                                 "_ticketUsn", "_userSalt"};
  const char* const membership[] = {"_groupSidList", "_MembershipAcquired", "_unixGroups", "_unixGIDs"};
  const char* const FLAG = "_updateMembershipNeeded";
  // The expired copy the refresh finds: cache-only values, the rights, an
  // old pwdLastSet and the membership of age (absent when age is negative).
  auto plant = [&](const vorn::Guid& guid, long age) {
    vorn::ADObject copy = m_dcCache->fetch(guid);
    EXPECT_FALSE(copy.isNull());
    if (copy.isNull()) return copy;
    for (const char* name : carried) copy[name] = std::string("cached") + name;
    copy["pwdLastSet"] = "1";
    copy["_SysRights"] = 7;
    for (const char* name : membership) copy.erase(name);
    copy.erase(FLAG);
    if (age >= 0) {
      copy["_groupSidList"] = std::string("S-1-5-21-1-2-3-513");
      copy["_MembershipAcquired"] = std::to_string(static_cast<long long>(::time(nullptr) - age));
      copy["_unixGroups"] = std::string("staff");
      copy["_unixGIDs"] = std::string("10000");
      copy[FLAG] = false;
    }
    copy.setAcquired(::time(nullptr) - 7200);
    m_dcCache->update(copy);
    return copy;
  };

  vorn::ADObject first = fetch(dn, 0x7);
  ASSERT_FALSE(first.isNull());
  const std::string pwdLastSet = valueOf(first, "pwdLastSet");
  ASSERT_NE("", pwdLastSet);
  ASSERT_NE("1", pwdLastSet);
  const struct {
    const char* what;
    long age;  // of the cached membership; negative: none
    const char* flag;
  } rows[] = {
      {"current membership", 60, "FALSE"},
      {"membership past its age", 2 * 86400, "TRUE"},
      {"no membership", -1, "TRUE"},
  };
  for (const auto& r : rows) {
    vorn::ADObject planted = plant(first.guid(), r.age);
    ASSERT_FALSE(planted.isNull()) << r.what;
    vorn::ADObject refreshed = fetch(dn, 0x203);
    ASSERT_FALSE(refreshed.isNull()) << r.what;
    EXPECT_EQ("TRUE", valueOf(refreshed, VORN_OBJ_REFRESHED_FROM_AD)) << r.what << ": read from the DC";
    vorn::ADObject stored = m_dcCache->fetch(first.guid());
    for (vorn::ADObject* o : {&refreshed, &stored}) {
      const char* which = o == &refreshed ? "answer" : "stored copy";
      for (const char* name : carried)
        EXPECT_EQ(std::string("cached") + name, valueOf(*o, name)) << r.what << ", " << which << ": " << name;
      for (const char* name : membership)
        EXPECT_EQ(valueOf(planted, name), valueOf(*o, name)) << r.what << ", " << which << ": " << name;
      EXPECT_EQ(r.flag, valueOf(*o, FLAG)) << r.what << ", " << which;
      EXPECT_EQ(pwdLastSet, valueOf(*o, "pwdLastSet")) << r.what << ", " << which << ": the DC's own value";
      EXPECT_EQ("", valueOf(*o, "_SysRights")) << r.what << ", " << which << ": carried by prepare only";
    }
  }

  // The same DN names another object: nothing of the old one comes over.
  const std::string otherDn = "CN=u-carry,CN=Users,DC=samdom,DC=test";
  const std::string add = "db.add({'dn': sys.argv[1], 'objectClass': 'user', 'sAMAccountName': 'u-carry'})\n";
  int rc = -1;
  std::string out = dc().python(add, "'" + otherDn + "'", &rc);
  ASSERT_EQ(0, rc) << out;
  vorn::ADObject old = fetch(otherDn, 0x7);
  ASSERT_FALSE(old.isNull());
  ASSERT_FALSE(plant(old.guid(), 60).isNull());
  out = dc().python("db.delete(sys.argv[1])\n" + add, "'" + otherDn + "'", &rc);
  ASSERT_EQ(0, rc) << out;
  vorn::ADObject other = fetch(otherDn, 0x203);
  ASSERT_FALSE(other.isNull());
  EXPECT_NE(old.guid(), other.guid());
  for (const char* name : carried) EXPECT_EQ("", valueOf(other, name)) << name;
  for (const char* name : membership) EXPECT_EQ("", valueOf(other, name)) << name;
  EXPECT_EQ("", valueOf(other, FLAG));
  EXPECT_TRUE(m_dcCache->fetch(old.guid()).isNull()) << "the old object left the cache";
  dc().python("db.delete(sys.argv[1])\n", "'" + otherDn + "'");
}

// Last: the DC is stopped and started again.
TEST_F(UserHelperSamba, ServerDownLeavesNoNegativeEntry) {
  std::string why;
  ASSERT_TRUE(dc().stop(&why)) << why;
  int ops = 0x3;
  vorn::ADObject found = users().findUserByUnixName("carol", &ops, true);
  EXPECT_TRUE(found.isNull());
  EXPECT_FALSE(negative(found));
  EXPECT_TRUE(dc().restart(&why)) << why;
}

}  // namespace
