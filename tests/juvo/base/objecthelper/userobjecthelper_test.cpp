// The user and computer object helpers over stand-ins for the zones, the
// schemas and the agent, with the real index files (read back with
// db5.3_dump) and a real object cache: index keys, index changes and name
// lookups, the walks, the attribute lists, the NTLM name, the AIX and HP-UX
// tables, the lookups' negative entries and the computer lookups.
#include "juvo/base/include/userobjecthelper.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "support/db_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::ComputerObjectHelper;
using vorn::Guid;
using vorn::UserObjectHelper;

// Each helper logs under a category of its own, so a line expected from the user helper is not
// found among the computer helper's lines.
const char* const USER_LOG = "base.objecthelper.user";
const char* const COMPUTER_LOG = "base.objecthelper.computer";
// Two GUIDs as 32 hex digits each. G is the usual identity of the user, A serves wherever a second
// one is needed: the alternate key, the computer and the zone.
const std::string G = "0123456789abcdef0123456789abcdef";
const std::string A = "aaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb";
// uid.idx maps a uid to a GUID. uname.idx holds UNIX names and, beside them, the "~:SAM:" and
// "~:UPN:" keys in upper case, so a walk by name has to tell the kinds apart.
const std::string UID_IDX = "/var/morvex/uid.idx";
const std::string UNAME_IDX = "/var/morvex/uname.idx";

// The index files hold a GUID as raw bytes, so 32 hex digits have to become 16 bytes before
// records can be compared.
std::string bytesOf(const std::string& hex) { return db_testing::fromHex(hex); }

// A null object and a negative entry are different answers: the first is no result at all, the
// second a remembered miss. Null is ruled out first, so that isNegative is only asked of a real
// object.
bool negative(ADObject o) { return !o.isNull() && o.isNegative(); }

// The UNIX name "alice" and the account name "Alice" differ in letter case on purpose, so a lookup
// shows which attribute it matched. The domain samdom.test comes from the DC parts of the DN.
ADObject alice(const std::string& guid = G) {
  ADObject o = makeObject("CN=Alice,CN=Users,DC=samdom,DC=test", guid);
  o[VORN_UID] = "10001";
  o[VORN_UNIXNAME] = "alice";
  o[AD_USERNAME] = "Alice";
  o[AD_USER_PRINCIPAL_NAME] = "alice@samdom.test";
  return o;
}

// A zone level whose ignore list and zone can be set.
class TestSchema : public object_helper_testing::StandInSchema {
 public:
  std::string name = "test";
  std::string zone;
  // Each entry is the filter the object carried at the moment of the call. The helper takes the
  // attribute off again, so it could not be read from the object afterwards.
  std::vector<std::string> extensionsMade;  // "_ExtensionsFilter" while made
  std::string getSchemaName() override { return name; }
  // Named SCHEMA_NULL, it stands in for the null schema.
  bool supportsUnixObjects() override { return name != vorn::SCHEMA_NULL; }
  std::string zoneGuid() override { return zone; }
  // Keeps the GUID so that a test can see which zone the helper chose; the flag is ignored.
  void setZoneGuid(const std::string& guid, bool) override { zone = guid; }
  // Records the filter before answering, and answers with a fresh object, so a null result from
  // the helper means that this method was not reached.
  ADObject addExtendedObject(ADObject& object, Binding*, bool) override {
    extensionsMade.push_back(object.getString(VORN_EXT_FILTER, ""));
    return makeObject("CN=ext");
  }
};

// The caching binding of the joined domain: its searches are recorded, and
// its plain reads serve zone containers by DN.
class TestBinding : public object_helper_testing::StandInBinding {
 public:
  using StandInBinding::fetch;
  using StandInBinding::search;
  std::vector<std::string> filters;
  std::map<std::string, ADObject> containers;
  // What every caching search finds.
  std::vector<ADObject> found;
  // The filter does not select anything: every search gets all of "found". Tests judge the search
  // by the recorded filter text and not by what comes back.
  vorn::ADObjectList search(const std::string& filter, const std::string&, const char**, int, int, int*, bool,
                            bool) override {
    filters.push_back(filter);
    vorn::ADObjectList list(true);
    for (const ADObject& o : found) list.insert(list.end(), o);
    return list;
  }
  // A DN that is not in the map fails as a directory server would, with LDAP result 32
  // (noSuchObject), which lets a test drive a climb through parent containers to its end.
  ADObject fetch(const std::string& dn, const char**, const std::string&, bool) override {
    auto it = containers.find(dn);
    if (it != containers.end()) return it->second;
    VORN_THROW(LDAPNoSuchObjectException, 32, "No such object");
  }
};

class UserHelperTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before anything is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    m_zones.schemas = {nullptr, &m_schema};
    object_helper_testing::standInForHelpers(m_agent, m_env);
    m_agent.setJoinedDomain("SAMDOM.TEST");
    m_agent.setBinding("SAMDOM.TEST", &m_binding);
    // The helper is a singleton and its indexes are files, so records from an earlier test could
    // still be there. The tests compare whole files and need an empty start.
    UserObjectHelper::getInstance()->clearAllIndexes();
  }
  UserObjectHelper& helper() { return *UserObjectHelper::getInstance(); }
  static db_testing::Records indexRecords(const std::string& path) { return db_testing::records(path); }

  TestSchema m_schema;
  object_helper_testing::StandInZones m_zones{m_env};
  standin_agent::StandInAgent m_agent;
  TestBinding m_binding;
};

// ---- index keys

TEST_F(UserHelperTest, IndexKeysOfAUser) {
  const std::string g = bytesOf(G);
  const std::string a = bytesOf(A);
  // uids and names are the complete expected contents of the two index files, not just keys that
  // must be present, so an extra key fails the row as well.
  struct Row {
    const char* config;
    const char* uid;
    const char* altKey;
    db_testing::Records uids;
    db_testing::Records names;
  } const rows[] = {
      {"", "10001", nullptr, {{"10001", g}}, {{"alice", g}, {"~:SAM:ALICE@SAMDOM.TEST", g}}},
      {"kelvard.cache.upn.index: true\n",
       "10001",
       nullptr,
       {{"10001", g}},
       {{"alice", g}, {"~:SAM:ALICE@SAMDOM.TEST", g}, {"~:UPN:ALICE@SAMDOM.TEST", g}}},
      // The alternate key takes the uid and name entries; the UPN stays the
      // user's own, and there is no SAM key.
      {"kelvard.cache.upn.index: true\n", "10001", A.c_str(), {{"10001", a}}, {{"alice", a}, {"~:UPN:ALICE@SAMDOM.TEST", g}}},
      {"", "-2", nullptr, {{"4294967294", g}}, {{"alice", g}, {"~:SAM:ALICE@SAMDOM.TEST", g}}},
  };
  // Settings come first, then the clearing, then the indexing, so each row sees only its own
  // records. In the last row the uid "-2" is keyed as an unsigned 32-bit number: 4294967296 - 2 =
  // 4294967294.
  for (const Row& row : rows) {
    configure(row.config);
    helper().clearAllIndexes();
    ADObject user = alice();
    user[VORN_UID] = row.uid;
    if (row.altKey != nullptr) user[VORN_ALT_KEY] = row.altKey;
    helper().index(user);
    EXPECT_EQ(row.uids, indexRecords(UID_IDX)) << row.config << row.uid;
    EXPECT_EQ(row.names, indexRecords(UNAME_IDX)) << row.config << row.uid;
  }

  // The UPN key goes with the user also once the setting is off.
  configure("kelvard.cache.upn.index: true\n");
  helper().clearAllIndexes();
  ADObject user = alice();
  helper().index(user);
  configure("");
  // The setting is off again while the "~:UPN:" record is still in the file. Were the key removed
  // only while the setting is on, it would be left pointing at a user whose other keys are gone.
  helper().clearIndexes(user);
  EXPECT_TRUE(indexRecords(UID_IDX).empty());
  EXPECT_TRUE(indexRecords(UNAME_IDX).empty());
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE UserIndexing: UPN Name=~:UPN:ALICE@SAMDOM.TEST"));
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE clearIndexes CN=Alice,CN=Users,DC=samdom,DC=test"));

  // A DN without a domain fails at the SAM key; the entries before it stay.
  ADObject bad = alice();
  // With no DC part in the DN there is no domain from which to build "~:SAM:ALICE@...". The file
  // was empty after clearIndexes, so the one record found below was written by this failing call.
  bad[AD_DN] = "CN=Alice";
  EXPECT_THROW(helper().index(bad), vorn::BadDataException);
  EXPECT_EQ((db_testing::Records{{"alice", g}}), indexRecords(UNAME_IDX));
}

// First the decision whether a refreshed object needs new index entries, then the two forms of
// indexOf: by a bare name, and by an attribute with a value and a domain.
TEST_F(UserHelperTest, IndexChangedAndIndexOf) {
  struct Change {
    const char* attribute;
    const char* fresh;
    bool changed;
  } const changes[] = {
      {"mail", "x@y", false},
      {"_UnixName", "Alice", true},  // letter case counts
      {"_Uid", "10002", true},
      {"_vornldapFilter", "(uid=a)", true},
      {"canonicalName", "samdom.test/Users/Alice", false},  // same uSNChanged
  };
  // The clone differs from the cached object in the row's attribute alone, and uSNChanged stays at
  // 10 in both. The UNIX name, the uid and the filter count even so.
  for (const Change& c : changes) {
    ADObject cached = alice();
    cached[AD_USN_CHANGED] = "10";
    ADObject fresh = cached.clone();
    fresh[c.attribute] = c.fresh;
    EXPECT_EQ(c.changed, helper().indexChanged(cached, fresh)) << c.attribute;
  }
  ADObject cached = alice();
  cached[AD_USN_CHANGED] = "10";
  ADObject fresh = cached.clone();
  // Going from 10 to 11 makes the account name count, but is no index change by itself: with
  // "Alice" on both sides the answer is still no.
  fresh[AD_USN_CHANGED] = "11";
  fresh[AD_USERNAME] = "alice2";
  EXPECT_TRUE(helper().indexChanged(cached, fresh)) << "a new uSNChanged and another sAMAccountName";
  fresh[AD_USERNAME] = "Alice";
  EXPECT_FALSE(helper().indexChanged(cached, fresh)) << "a new uSNChanged alone";
  fresh[AD_USERNAME] = "alice2";
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE indexing for CN=Alice,CN=Users,DC=samdom,DC=test changed? YES"));

  ADObject user = alice();
  configure("kelvard.cache.upn.index: true\n");
  // Indexed once with the UPN setting on, so the UNIX name, "~:SAM:" and "~:UPN:" keys all exist
  // for the rows below. The rows change only the settings in force at lookup time.
  helper().index(user);
  const Guid g = guidOf(G);
  // A default Guid is how indexOf reports that nothing was found.
  const Guid none;
  struct ByName {
    const char* config;
    const char* name;
    Guid expected;
  } const byName[] = {
      {"", "alice", g},
      {"", "Alice@samdom.test", g},  // through the "~:SAM:" fallback
      {"", "bob@samdom.test", none},
      {"kelvard.cache.use.preferred.login.domains: true\nkelvard.preferred.login.domains: other.test samdom.test\n",
       "Alice", g},
      // UPN index and preferred domains: only the UPN keys of a bare name.
      {"kelvard.cache.upn.index: true\nkelvard.preferred.login.domains: samdom.test\n", "alice", g},
      {"kelvard.cache.upn.index: true\nkelvard.preferred.login.domains: other.test\n", "alice", none},
  };
  for (const ByName& b : byName) {
    configure(b.config);
    EXPECT_EQ(b.expected, helper().indexOf(b.name)) << b.config << b.name;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG Found GUID <" + G +
                                    "> in the cache, for the preferred login domain user Alice@samdom.test"));
  struct ByAttribute {
    const char* config;
    const char* attribute;
    const char* value;
    const char* domain;
    Guid expected;
  } const byAttribute[] = {
      {"kelvard.cache.upn.index: true\n", "userPrincipalName", "ALICE@samdom.test", "", g},
      {"", "userPrincipalName", "alice@samdom.test", "", none},
      {"", "sAMAccountName", "alice", "samdom.test", g},
      {"", "sAMAccountName", "alice@samdom.test", "other.test", g},  // the value's own domain
      // A preferred domain before the one given.
      {"kelvard.cache.use.preferred.login.domains: true\nkelvard.preferred.login.domains: other.test samdom.test\n",
       "sAMAccountName", "Alice", "other.test", g},
      {"", "_UnixName", "alice", "", g},
      {"", "_UnixName", "Alice", "", none},
      {"", "mail", "alice@samdom.test", "samdom.test", none},
  };
  // The "~:UPN:" record is there for every row, yet the second row misses: with the setting off, a
  // lookup by userPrincipalName does not use it.
  for (const ByAttribute& b : byAttribute) {
    configure(b.config);
    EXPECT_EQ(b.expected, helper().indexOf(b.attribute, b.value, b.domain)) << b.attribute << " " << b.value;
  }
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG (attr = samAccountName) Found GUID <" + G +
                                    "> in the cache, for the preferred login domain user Alice@samdom.test"));
}

// ---- walks

TEST_F(UserHelperTest, WalksFollowTheIndexOrderAndSkipWhatTheCacheLacks) {
  VornCache cache(new vorn::DBStore(), "/var/morvex/dc.cache", nullptr);
  cache.open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
  m_agent.setDCCache(&cache);
  // The uids are chosen so that text order differs from number order: "1000", "20", "500", "7".
  // The user that is not cached sorts last among the uids and among the UNIX names.
  const struct {
    const char* name;
    const char* uid;
    const char* guid;
    bool cached;
  } users[] = {{"u20", "20", "20202020202020202020202020202020", true},
               {"u1000", "1000", "10001000100010001000100010001000", true},
               {"u500", "500", "50050050050050050050050050050050", true},
               {"zflushed", "7", "77777777777777777777777777777777", false}};
  for (const auto& u : users) {
    ADObject o = makeObject("CN=" + std::string(u.name) + ",CN=Users,DC=samdom,DC=test", u.guid);
    o[VORN_UID] = u.uid;
    o[VORN_UNIXNAME] = u.name;
    o[AD_USERNAME] = u.name;
    // Every user is indexed, but "zflushed" is not stored. Its index entries therefore lead to a
    // GUID the cache cannot resolve, which is the case the walks have to skip.
    helper().index(o);
    if (u.cached) cache.store(o);
  }
  std::vector<std::string> uids;
  std::string key;
  // getFirstByID sets the key of the entry it returns. getNextByID takes that key and hands back
  // the following one in "next", which must be carried over before the next round or the walk
  // would not advance. A null object ends it.
  for (ADObject o = helper().getFirstByID(key); !o.isNull();) {
    uids.push_back(o.getString(VORN_UID, ""));
    std::string next;
    o = helper().getNextByID(key, next);
    key = next;
  }
  EXPECT_EQ((std::vector<std::string>{"1000", "20", "500"}), uids);

  std::vector<std::string> names;
  // "~" sorts after the letters, so the "~:SAM:" keys follow the UNIX names. To reach its end the
  // walk passes "zflushed", which is not cached, and then the account keys, which are no UNIX
  // names.
  for (ADObject o = helper().getFirstByName(key); !o.isNull();) {
    names.push_back(key);
    std::string next;
    o = helper().getNextByName(key, next);
    key = next;
  }
  EXPECT_EQ((std::vector<std::string>{"u1000", "u20", "u500"}), names);
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG guid 77777777777777777777777777777777 not found in cache for user/group "
                                "name zflushed"));
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE Skip non-Unix name for user/group ~:SAM:U1000@SAMDOM.TEST"));
  // lookupID reads the index directly and needs no walk; an unknown uid gives the empty Guid.
  EXPECT_EQ(Guid(), helper().lookupID(4242));
  EXPECT_EQ(guidOf(users[0].guid), helper().lookupID(20));

  // Without an agent nothing is cached.
  m_agent.setDCCache(nullptr);
  // Only the agent's cache has been taken away. The index files still have their records, so the
  // walk starts at uid 1000 as before, fails to resolve its GUID and ends with a null object.
  EXPECT_TRUE(helper().getFirstByID(key).isNull());
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG guid 10001000100010001000100010001000 not found in cache for user name 1000"));
}

// ---- lists, names and per-user rules

TEST_F(UserHelperTest, AttributeListsAndNames) {
  // This has to stay ahead of getAttributes. Before the list is built the name comes back as
  // given; afterwards the same call returns the list's own spelling, "sAMAccountName".
  EXPECT_EQ("SAMACCOUNTNAME", UserObjectHelper::getAttributeName("SAMACCOUNTNAME"));
  const std::vector<std::string> golden = {
      "objectCategory", "objectClass", "displayName", "cn", "uSNChanged", "sIDHistory", "sAMAccountName", "name",
      "primaryGroupID", "userPrincipalName", "servicePrincipalName", "userWorkstations", "userAccountControl",
      "msDS-User-Account-Control-Computed", "lockoutTime", "pwdLastSet", "accountExpires", "logonHours",
      "msDS-KeyVersionNumber", "homeDirectory", "homeDrive", "msDS-ResultantPSO",
      "msDS-UserPasswordExpiryTimeComputed", "altSecurityIdentities", "gecos", "mail", "department", "description",
      "mobile", "title", "telephoneNumber"};
  // The lists are plain arrays of C strings that end with a null pointer, and the helper hands out
  // no length.
  auto names = [](const char** list) {
    std::vector<std::string> out;
    for (; *list != nullptr; ++list) out.push_back(*list);
    return out;
  };
  const char** users = UserObjectHelper::getAttributes();
  EXPECT_EQ(golden, names(users));
  EXPECT_EQ("sAMAccountName", UserObjectHelper::getAttributeName("SAMACCOUNTNAME"));
  EXPECT_EQ("nosuch", UserObjectHelper::getAttributeName("nosuch"));

  // The principal list adds what the computer list has beyond the users'.
  std::vector<std::string> principal = golden;
  for (const char* extra : {"operatingSystem", "operatingSystemVersion", "operatingSystemServicePack", "dNSHostName",
                            "localPolicyFlags", "msDS-SupportedEncryptionTypes", "managedBy", "postalAddress"})
    principal.push_back(extra);
  EXPECT_EQ(principal, names(UserObjectHelper::getPrincipalAttributes()));
  // This compares pointers, not contents: both helpers hand out the very same list.
  EXPECT_EQ(UserObjectHelper::getPrincipalAttributes(), ComputerObjectHelper::getAttributes());
  // A list is recognised by its address, so the id can be asked only of a pointer that a helper
  // handed out. The shared principal list has id 5, the computers' own list has id 2.
  EXPECT_EQ(0u, vorn::ADObjectHelper::attributeListId(users));
  EXPECT_EQ(5u, vorn::ADObjectHelper::attributeListId(ComputerObjectHelper::getAttributes()));
  EXPECT_EQ(2u, vorn::ADObjectHelper::attributeListId(ComputerObjectHelper::getComputerAttributes()));

  // A reset retires the lists; the next one reads the settings again.
  configure("nss.gecos.attribute: DISPLAYNAME\nkelvard.custom.attributes.user: pager\n");
  vorn::ObjectHelper::resetAttributeLists();
  // The gecos attribute is now mapped to DISPLAYNAME. The list already has that as "displayName",
  // compared without regard to case, so "gecos" goes and nothing takes its place. The custom
  // attribute is added at the end.
  std::vector<std::string> again = golden;
  again.erase(std::find(again.begin(), again.end(), "gecos"));
  again.push_back("pager");
  EXPECT_EQ(again, names(UserObjectHelper::getAttributes()));
  // Callers may still hold the old pointer after a reset, so a retired list must stay readable and
  // unchanged.
  EXPECT_EQ(golden, names(users)) << "a list handed out stays as it was";
  EXPECT_EQ(vorn::ADObjectHelper::getInstance(), vorn::ADObjectHelper::getInstance());
  EXPECT_EQ(UserObjectHelper::getInstance(), vorn::ADObjectHelper::categoryHelper(0));
  EXPECT_EQ(ComputerObjectHelper::getInstance(), vorn::ADObjectHelper::categoryHelper(2));
}

TEST_F(UserHelperTest, SmallRules) {
  // A setting for one category wins over the general one, which is the fallback. Users take the
  // general expiry, 2h = 7200 seconds, and their own refresh, 1m = 60. Computers take their own
  // expiry of 60 and the general refresh of 30.
  configure("kelvard.cache.expires: 2h\nkelvard.cache.refresh: 30\nkelvard.cache.refresh.user: 1m\n"
            "kelvard.cache.expires.computer: 60\n");
  EXPECT_EQ(7200, helper().getExpireAge());
  EXPECT_EQ(60, helper().getRefreshAge());
  EXPECT_EQ(60, ComputerObjectHelper::getInstance()->getExpireAge());
  EXPECT_EQ(30, ComputerObjectHelper::getInstance()->getRefreshAge());
  EXPECT_TRUE(helper().isExtendable());

  ADObject user = alice();
  // The missing names come in a fixed order, each with a space before it. alice() sets the UNIX
  // name and the uid, so three of the five required attributes are left.
  EXPECT_EQ(" _HomeDirectory _LoginShell _Gid", helper().missingRequiredAttrs(user));
  for (const char* a : {"_HomeDirectory", "_LoginShell", "_Gid"}) user[a] = "x";
  EXPECT_EQ("", helper().missingRequiredAttrs(user));
  user[VORN_GECOS] = "Alice";
  user["_Maxage"] = "5";
  helper().removeInheritableAttrs(user);
  // All five are missing now, so the removal also took the UNIX name and uid that alice() had set.
  EXPECT_EQ(" _UnixName _HomeDirectory _LoginShell _Gid _Uid", helper().missingRequiredAttrs(user));
  EXPECT_TRUE(user.attributeExists(VORN_GECOS)) << "a classic zone keeps the gecos";
  EXPECT_TRUE(user.attributeExists("_Maxage")) << "extended attributes stay unless inherited";
  configure("aix.user.inherit.attrs: yes\n");
  m_zones.hierarchical = true;
  // Two conditions have changed since the first removal: the zone is hierarchical, which lets the
  // gecos go, and AIX attributes are inherited, which lets "_Maxage" go.
  helper().removeInheritableAttrs(user);
  EXPECT_FALSE(user.attributeExists(VORN_GECOS));
  EXPECT_FALSE(user.attributeExists("_Maxage"));

  struct Key {
    const char* key;
    bool unix;
  } const keys[] = {{"alice", true}, {"~:SAM:ALICE@X", false}, {"~:UPN:A@X", false}, {"x~:SAM:", true}, {"~:", true}};
  // Only the complete "~:SAM:" or "~:UPN:" at the very start marks a key that is no UNIX name.
  // "x~:SAM:" has it too late and "~:" is too short, so both count as UNIX names.
  for (const Key& k : keys) EXPECT_EQ(k.unix, helper().isUnixNameKey(k.key)) << k.key;

  ADObject pwd;
  // An unrelated attribute keeps the object from being null, so the call sees a real object that
  // merely lacks the maximum age. The display value is then "-1".
  pwd["x"] = "1";
  vorn::setMaxPwdAgeDisplay(pwd);
  EXPECT_EQ("-1", pwd.getString(AD_PWCHG_MAX_DISPLAY, ""));
  ADObject pwd2;
  pwd2[AD_PWCHG_MAX] = "3628800";
  vorn::setMaxPwdAgeDisplay(pwd2);
  EXPECT_EQ("3628800", pwd2.getString(AD_PWCHG_MAX_DISPLAY, ""));

  // The flag is reached through static methods and belongs to no single helper object, so the test
  // must leave it cleared for whatever runs next.
  EXPECT_FALSE(UserObjectHelper::isSetShellInProgress());
  UserObjectHelper::setSetShellInProgress();
  EXPECT_TRUE(UserObjectHelper::isSetShellInProgress());
  UserObjectHelper::clearSetShellInProgress();
  EXPECT_FALSE(UserObjectHelper::isSetShellInProgress());
}

TEST_F(UserHelperTest, NtlmNameFromTheAgentsMap) {
  m_agent.setNtlmDomainMap(new vorn::NtlmDomainMap(ADAgent::logger()));
  m_agent.getNtlmDomainMap()->addMap("samdom.test", "SAMDOM");
  struct Row {
    const char* sam;
    const char* upn;
    const char* existing;
    const char* expected;
    const char* line;
  } const rows[] = {
      {"alice", "alice@samdom.test", "", "SAMDOM+alice", nullptr},
      {"alice", "alice@samdom.test", "OTHER+al", "OTHER+al", nullptr},
      {"alice", "", "", "", "DEBUG Missing user attribute(s): SAM=alice UPN="},
      {"alice", "alice@other.test", "", "", "DEBUG User's NTLM domain name unknown: UPN=alice@other.test Domain=other.test"},
  };
  // An empty upn or existing value means that the attribute is not set at all. In the third row
  // the user still has the directory's UPN from alice(), yet the log shows "UPN=" as empty: the
  // name is made from VORN_USER_PRINCIPAL_NAME alone.
  for (const Row& r : rows) {
    ADObject user = alice();
    user[AD_USERNAME] = r.sam;
    if (*r.upn) user[VORN_USER_PRINCIPAL_NAME] = r.upn;
    if (*r.existing) user[VORN_NTLM_USERNAME] = r.existing;
    helper().genNtlmName(user);
    EXPECT_EQ(r.expected, user.getString(VORN_NTLM_USERNAME, "")) << r.upn;
    if (r.line) {
      EXPECT_TRUE(hasLine(USER_LOG, r.line)) << log_testing::joined(lines(USER_LOG));
    }
  }
  // With the agent gone from the environment there is no domain map to ask. The call must leave
  // the user as it is and not fail.
  m_env.put(AD_AGENT, nullptr);
  ADObject user = alice();
  user[VORN_USER_PRINCIPAL_NAME] = "alice@samdom.test";
  helper().genNtlmName(user);
  EXPECT_FALSE(user.attributeExists(VORN_NTLM_USERNAME));
}

// ---- AIX and HP-UX tables

TEST_F(UserHelperTest, ExtendedAttributeTablesAndTheirMerge) {
  // The fixture lists the expected entries one per line, AIX before HP-UX, in table order. Blank
  // lines and lines starting with "#" are left out.
  std::ifstream fixture(std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/objecthelper/user_extended_attributes.txt");
  ASSERT_TRUE(fixture.good());
  std::vector<std::string> expected;
  for (std::string line; std::getline(fixture, line);)
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  std::vector<std::string> actual;
  // Writes each entry in the fixture's format: table, name, internal name, kind as a number, the
  // two flags, and the default, with an empty default shown as two quotation marks. It also checks
  // that the map key equals the entry's own name.
  auto walk = [&actual](const vorn::ExtendedAttributeTable& table, const char* name) {
    for (const auto& entry : table) {
      const vorn::ExtendedAttribute& e = entry.second;
      EXPECT_EQ(entry.first, e.name);
      actual.push_back(std::string(name) + " " + e.name + " " + e.vornName + " " + std::to_string(e.kind) +
                       (e.multiValued ? " true" : " false") + (e.localOnly ? " true " : " false ") +
                       (e.defaultValue.empty() ? std::string("\"\"") : e.defaultValue));
    }
  };
  walk(vorn::AixUserExtendedAttributes::Instance(), "aix");
  walk(vorn::HpuxUserExtendedAttributes::Instance(), "hpux");
  EXPECT_EQ(expected, actual);
  EXPECT_EQ(88u, vorn::AixUserExtendedAttributes::Instance().size());
  EXPECT_EQ(27u, vorn::HpuxUserExtendedAttributes::Instance().size());
  // The tables are walked in key order. Capitals sort before small letters, which puts
  // "aix.SYSTEM" first.
  EXPECT_EQ("aix.SYSTEM", vorn::AixUserExtendedAttributes::Instance().begin()->first);
  EXPECT_EQ("hpu.u_exp", vorn::HpuxUserExtendedAttributes::Instance().begin()->first);
  EXPECT_EQ("_MinUpperrAlpha",
            vorn::AixUserExtendedAttributes::Instance().lookupExtendedAttribute("aix.minupperalpha").vornName);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NotFoundException>(
      [] { vorn::AixUserExtendedAttributes::Instance().lookupExtendedAttribute("aix.nope"); },
      "No such attribute 'aix.nope'", 0));

  // The target covers two cases of the merge: "_Maxage" has a value that must survive the source's
  // "9", and "_Minage" exists without values and must be filled from the source.
  ADObject target;
  target["_Maxage"] = "5";
  target["_Minage"].clear();  // present without values: missing
  ADObject source;
  source["_Maxage"] = "9";
  source["_Minage"] = "1";
  // The two tables have different types, and a braced list in a range loop needs one element type,
  // hence the casts to their common base. Everything but three attributes gets a value in the
  // source; "_Tty" stays out of both objects.
  for (const auto& t : {&static_cast<const vorn::ExtendedAttributeTable&>(vorn::AixUserExtendedAttributes::Instance()),
                        &static_cast<const vorn::ExtendedAttributeTable&>(vorn::HpuxUserExtendedAttributes::Instance())})
    for (const auto& entry : *t)
      if (entry.second.vornName != "_Maxage" && entry.second.vornName != "_Minage" &&
          entry.second.vornName != "_Tty")
        source[entry.second.vornName] = "v";
  // The log grows over the whole test, so its present length is kept and only lines from this
  // merge are counted.
  const size_t before = lines(USER_LOG).size();
  EXPECT_FALSE(helper().mergeExtendedAttr(target, source)) << "_Tty is in neither";
  const std::vector<std::string> merged = linesAfter(USER_LOG, before);
  // One line for each table entry: 88 + 27 = 115. The AIX entries take positions 0 to 87, so
  // position 88 holds the first HP-UX line.
  EXPECT_EQ(115u, merged.size());
  EXPECT_EQ("DEBUG merged aix user extended attr _System", merged.front());
  EXPECT_EQ("DEBUG merged hpux user extended attr _Hpux_u_exp", merged[88]);
  EXPECT_EQ("5", target.getString("_Maxage", ""));
  EXPECT_EQ("1", target.getString("_Minage", ""));
  // A value taken over from the source is marked as changed on the target.
  EXPECT_TRUE(target["_Minage"].isDirty());
  EXPECT_FALSE(target.attributeExists("_Tty"));
  source["_Tty"] = "ALL";
  // The result tells whether every attribute in the tables now has a value. With "_Tty" in the
  // source the last gap is closed.
  EXPECT_TRUE(helper().mergeExtendedAttr(target, source));
  UserObjectHelper::removeExtendedAttrs(target);
  // The target held nothing but extended attributes, and an object without attributes is null.
  EXPECT_TRUE(target.isNull());
}

// ---- lookups over the stand-in zone

TEST_F(UserHelperTest, UnixNameAndUidLookupsAndTheirNegativeEntries) {
  m_schema.byName["alice"] = alice();
  m_schema.byId[10001] = alice();
  // The lookups take these flags by pointer, so the tests set them afresh before a call that
  // depends on them. As the rows below show, a negative entry needs both bits, 0x1 and 0x2.
  int ops = 0x3;
  EXPECT_EQ("10001", helper().findUserByUnixName("alice", &ops, true).getString(VORN_UID, ""));

  struct Row {
    const char* what;
    int ops;
    int failWith;
    std::vector<std::string> negatives;
  } const rows[] = {
      {"bob", 0x3, 0, {"Person _UnixName=bob"}},
      {"bob", 0x1, 0, {}},
      {"bob", 0x2, 0, {}},
      {"bob", 0x3, -1, {}},  // the server is down: no negative entry
      {"bob", 0x3, 32, {"Person _UnixName=bob"}},
  };
  for (const Row& r : rows) {
    m_binding.negatives.clear();
    m_schema.failWith = r.failWith;
    int o = r.ops;
    ADObject found = helper().findUserByUnixName(r.what, &o, true);
    EXPECT_EQ(r.negatives, m_binding.negatives) << r.ops << " " << r.failWith;
    // The caller gets a negative object exactly when a negative entry was stored; in the other
    // rows the result must not claim a remembered miss.
    EXPECT_EQ(!r.negatives.empty(), negative(found)) << r.ops << " " << r.failWith;
  }
  m_schema.failWith = 0;
  m_binding.negatives.clear();
  ops = 0x3;
  // The negative entry uses the same unsigned form as the index key, 4294967294, while the trace
  // line prints the uid as it was passed, -2.
  EXPECT_TRUE(negative(helper().findUserByUID(-2, &ops)));
  EXPECT_EQ(std::vector<std::string>{"Person _Uid=4294967294"}, m_binding.negatives);
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE findUserByUID: uid=-2 cacheOps=0x3"));

  // Ignored names: empty, nothing stored, not even with 0x3.
  m_agent.setMachineIdentity(true);
  vorn::Props()->setProperty(vorn::PN::NSS_USER_IGNORE, "alice");
  m_binding.negatives.clear();
  m_schema.asked.clear();
  ops = 0x3;
  // The schema still has "alice", so a null result together with an empty "asked" shows that the
  // ignore list is checked before the zone.
  EXPECT_TRUE(helper().findUserByUnixName("alice", &ops, true).isNull());
  EXPECT_TRUE(m_binding.negatives.empty());
  EXPECT_TRUE(m_schema.asked.empty());
  vorn::Props()->setProperty(vorn::PN::NSS_USER_IGNORE, "");

  // The null schema holds no UNIX users; the uid lookup does not ask.
  m_schema.name = vorn::SCHEMA_NULL;
  EXPECT_TRUE(helper().findUserByUnixName("alice", &ops, true).isNull());
  EXPECT_TRUE(hasLine(USER_LOG, std::string("TRACE Schema ") + vorn::SCHEMA_NULL + " does not support Unix objects"));
  EXPECT_FALSE(helper().findUserByUID(10001, &ops).isNull());
  m_schema.name = "test";

  // A cached copy whose UNIX name is another (a rename, or another case)
  // is not served from the index: the zone is asked.
  ADObject renamed = alice();
  renamed[VORN_UNIXNAME] = "Alice";
  m_agent.putObject(G, renamed);
  ADObject indexed = alice();
  // Both objects have the GUID G. The index leads from "alice" to G, but the copy cached under G
  // is named "Alice", so the hit has to be thrown away.
  helper().index(indexed);
  m_schema.asked.clear();
  ops = 0x1;
  EXPECT_EQ("alice", helper().findUserByUnixName("alice", &ops, true).getString(VORN_UNIXNAME, ""));
  EXPECT_EQ(std::vector<std::string>{"name alice Person"}, m_schema.asked);
  // The cached copy was fetched once, with the caller's flags. So the index was tried first, and
  // the zone was asked only after the names had been compared.
  EXPECT_EQ(std::vector<std::string>{G + " 0x1"}, m_agent.guidFinds());

  // Names with "@" or a name separator never go to the zone as UNIX names.
  for (const char* name : {"alice@samdom.test", "SAMDOM\\alice", "SAMDOM+alice", "SAMDOM/alice"}) {
    m_schema.asked.clear();
    ops = 0x1;
    // The result does not matter here, only that the zone was not asked for a UNIX name.
    helper().findUserByName(name, &ops, false, false);
    EXPECT_TRUE(m_schema.asked.empty()) << name;
  }
  ops = 0x1;
  EXPECT_EQ("alice", helper().findUserByName("alice", &ops, false, true).getString(VORN_UNIXNAME, ""));
  EXPECT_TRUE(hasLine(USER_LOG, "TRACE findUserByName: name=alice cacheOps=0x1 allowForeign=No unixOnly = Yes"));

  // "nss.user.ignore.all": the directory-name lookup ignores listed names.
  configure("nss.user.ignore.all: true\n");
  vorn::Props()->setProperty(vorn::PN::NSS_USER_IGNORE, "carol");
  ops = 0x3;
  // unixOnly is false, so the search goes on to the lookup by directory name, and it is there that
  // the ignore list takes effect, as the log line shows.
  EXPECT_TRUE(helper().findUserByName("carol", &ops, false, false).isNull());
  EXPECT_TRUE(hasLine(USER_LOG, "DEBUG findUserByADName: carol ignored"));

  // Tells an unreachable or unavailable server from a real answer. No exception at all is no
  // server error, LDAP result 32 (noSuchObject) is an answer, and 52 (unavailable) is not.
  EXPECT_FALSE(vorn::isServerDownError(nullptr));
  const LDAPException noSuchObject(__FILE__, __LINE__, "x", "LDAPException", 32);
  const LDAPException unavailable(__FILE__, __LINE__, "x", "LDAPException", 52);
  EXPECT_FALSE(vorn::isServerDownError(&noSuchObject));
  EXPECT_TRUE(vorn::isServerDownError(&unavailable));
}

// ---- computers

TEST_F(UserHelperTest, ComputerLookups) {
  // The SIDs are in the extended DN form with hex digits. In a search filter each byte must be
  // written as a backslash and two digits, so "a1b2" becomes "\a1\b2".
  const std::string sid1 = "<SID=010200000000000515000000a1b2c3d4>";
  const std::string sid2 = "<SID=010200000000000515000000a1b2c3d5>";
  struct Row {
    std::list<std::string> dns;
    std::vector<std::string> filters;
  } const rows[] = {
      {{sid1}, {"(&(objectCategory=Computer)(objectSID=\\01\\02\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\a1\\b2\\c3\\d4))"}},
      {{sid1, "CN=x,DC=samdom,DC=test", sid2},
       {"(&(objectCategory=Computer)(|(objectSID=\\01\\02\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\a1\\b2\\c3\\d4)"
        "(objectSID=\\01\\02\\00\\00\\00\\00\\00\\05\\15\\00\\00\\00\\a1\\b2\\c3\\d5)))"}},
      // Nothing asked for: no search at all (never every computer).
      {{}, {}},
      {{"CN=x,DC=samdom,DC=test"}, {}},
  };
  m_binding.found = {makeObject("CN=ws01,CN=Computers,DC=samdom,DC=test")};
  for (const Row& r : rows) {
    m_binding.filters.clear();
    vorn::ADObjectList found = ComputerObjectHelper::getComputerObjects(r.dns, &m_binding);
    EXPECT_EQ(r.filters, m_binding.filters);
    EXPECT_EQ(r.filters.empty() ? 0u : 1u, found.size());
  }
  EXPECT_TRUE(hasLine(COMPUTER_LOG, "DEBUG Unexpected DN passed to getComputerObjects() : CN=x,DC=samdom,DC=test"));
  m_binding.found.clear();

  // By name: an index hit must carry the very name; a miss with 0x3 is a
  // negative entry, with 0 neither the index nor a negative.
  ADObject ws01 = makeObject("CN=WS01,CN=Computers,DC=samdom,DC=test", A);
  // The index key is the UNIX name "ws01$", while the account name on the object is "WS01$". The
  // index therefore finds the object, but the first lookup must reject it.
  ws01[VORN_UNIXNAME] = "ws01$";
  ws01[AD_USERNAME] = "WS01$";
  helper().index(ws01);
  m_agent.putObject(A, ws01);
  int ops = 0x3;
  EXPECT_TRUE(negative(ComputerObjectHelper::findComputerByName("ws01$", &ops)));
  EXPECT_EQ(std::vector<std::string>{"Computer sAMAccountName=ws01$"}, m_binding.negatives);
  // Changes the copy the agent holds. The account name now matches to the letter, so the same
  // index entry becomes a valid hit.
  m_agent.object(A)[AD_USERNAME] = "ws01$";
  EXPECT_EQ(ws01, ComputerObjectHelper::findComputerByName("ws01$", &ops));
  m_agent.clearGuidFinds();
  m_binding.negatives.clear();
  ops = 0;
  EXPECT_TRUE(ComputerObjectHelper::findComputerByName("pc9$", &ops).isNull());
  EXPECT_TRUE(m_agent.guidFinds().empty());
  EXPECT_TRUE(m_binding.negatives.empty());

  // Zone containers: a computer zone is passed, the zone above is taken.
  ADObject computerZone = makeObject("OU=cz,OU=zone,DC=samdom,DC=test", G);
  computerZone[AD_DISPLAY_NAME] = "$VornComputerZoneVersion2";
  ADObject zone = makeObject("OU=zone,DC=samdom,DC=test", A);
  zone[AD_DISPLAY_NAME] = "$VornZoneVersion2";
  m_binding.containers = {{computerZone.dn(), computerZone}, {zone.dn(), zone}};
  ADObject extension = makeObject("CN=ws01,OU=cz,OU=zone,DC=samdom,DC=test");
  ADObject found = ComputerObjectHelper::getInstance()->getZoneContainer(extension, &m_binding);
  EXPECT_EQ(zone.dn(), found.dn());
  // The container's own GUID is also stored as its zone GUID, so the result can be used as a zone
  // without a further lookup.
  EXPECT_EQ(A, found.getString(VORN_ZONE_GUID, ""));
  EXPECT_EQ("26", m_schema.filterSeen);
  // The extension filter is set only while the schema is asked; the schema saw it, and the
  // returned container no longer has it.
  EXPECT_FALSE(found.attributeExists(VORN_EXT_FILTER));
  EXPECT_TRUE(hasLine(COMPUTER_LOG, "DEBUG Found zone container OU=zone,DC=samdom,DC=test"));
  // Now no container can be fetched, so the climb goes on up to "DC=test", which has no parent.
  // The helper logs that failure as a warning and throws an exception naming the extension object.
  m_binding.containers.clear();
  EXPECT_TRUE(vorn_test::throwsWith<vorn::ZoneNotFoundException>(
      [&] { ComputerObjectHelper::getInstance()->getZoneContainer(extension, &m_binding); },
      "Cannot find Virelant zone for extension object CN=ws01,OU=cz,OU=zone,DC=samdom,DC=test.", 0));
  EXPECT_TRUE(hasLine(COMPUTER_LOG,
                      "WARN Unable to determine zone container for computer extension "
                      "CN=ws01,OU=cz,OU=zone,DC=samdom,DC=test (error finding parent for 'DC=test':bad DN)!"))
      << log_testing::joined(lines(COMPUTER_LOG));

  // Extension objects agree with the joined zone.
  ADObject computer = makeObject("CN=WS01,CN=Computers,DC=samdom,DC=test", A);
  // Without a zone GUID on the computer the helper returns null and does not ask the schema, as
  // the single entry in extensionsMade further down confirms.
  EXPECT_TRUE(ComputerObjectHelper::getInstance()->addExtendedObject(computer, &m_binding).isNull());
  computer[VORN_ZONE_GUID] = "zone1";
  EXPECT_FALSE(ComputerObjectHelper::getInstance()->addExtendedObject(computer, &m_binding).isNull());
  // The schema had no zone yet, so it took over the computer's. From then on it is the one that
  // later computers have to match.
  EXPECT_EQ("zone1", m_schema.zone);
  EXPECT_EQ(std::vector<std::string>{"2"}, m_schema.extensionsMade);
  EXPECT_FALSE(computer.attributeExists(VORN_EXT_FILTER));
  computer[VORN_ZONE_GUID] = "zone2";
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { ComputerObjectHelper::getInstance()->addExtendedObject(computer, &m_binding); },
      "zone mismatch between computer object and schema: zone2 != zone1", 0));
  // The filter must not stay on the caller's object when the call fails either.
  EXPECT_FALSE(computer.attributeExists(VORN_EXT_FILTER));
}

}  // namespace
