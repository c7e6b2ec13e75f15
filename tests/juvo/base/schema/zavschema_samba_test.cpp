// The zone data of tests/support/zav_zone_testing.h on the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program), read back through
// an AD binding with the administrator's credential cache and no agent:
// the zone schema classifies every profile and zone object as it is stored,
// and the profiles carry the keywords and links the later cases rely on.
// The RFC 2307 zone's profiles are posixAccount and posixGroup entries, are
// written and found through its schema; the factory's schemas find profiles
// by UNIX name and id.
#include "juvo/base/include/zavschema.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/netstate_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

using vorn::ADObject;
namespace zz = zav_zone_testing;

// Static storage lets the object outlive the fixtures, which are built and destroyed once per
// test.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

// The list ends with a null pointer because fetch gets no length. getExtType needs objectCategory
// and displayName, the link test needs keywords and managedBy. An attribute that is not listed,
// such as dNSHostName, has to be fetched with a list of its own.
const char* const READ_ATTRS[] = {"keywords",    "cn",          "objectCategory", "displayName", "managedBy",
                                  "uSNChanged",  "description", "name",           nullptr};

// Every test gets its own ticket cache, Kerberos context and binding, and loads the zone data
// again. Changes a test makes in the directory are not undone by the fixture, so a test that
// writes removes its own entries.
class ZAVZoneSamba : public netstate_testing::LocatorTest {
 protected:
  // The steps depend on each other: the DC must run before the ticket can be fetched, the ticket
  // cache must be filled before the binding uses it, and the zones are loaded last. A machine
  // without Samba, or a DC that does not start, skips the test; later problems fail it.
  void SetUp() override {
    LocatorTest::SetUp();
    // A fatal assertion or a skip inside the base SetUp returns from that function alone, so
    // without this check the setup would carry on here with half a fixture.
    if (HasFatalFailure() || IsSkipped()) return;
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(m_dc, &why)) << why;
    // The FILE: prefix tells Kerberos that the cache is a plain file. It lies in the test's own
    // temporary directory, so tests do not share tickets.
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(m_dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    config("kelvard.sntp.enabled: false\n");
    m_context.reset(new KerberosContext());
    // The binding receives the context as a raw pointer, so the context has to exist first and has
    // to be released last.
    m_binding.reset(new ADBinding("samdom.test", m_cache, m_context.get(), false, "dc1.samdom.test", "", false,
                                  false));
    ASSERT_TRUE(zz::load(m_dc, &m_zones, &why)) << why;
  }
  // GoogleTest calls TearDown even when SetUp skipped or failed, so both pointers may still be
  // empty here; reset() on an empty pointer does nothing.
  void TearDown() override {
    // The binding goes before the context it was given, the reverse of the order in SetUp.
    m_binding.reset();
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }
  ADObject read(const std::string& dn) {
    // The qualified name calls ADBinding's own fetch without virtual dispatch. The cast drops the
    // const of the array itself, so fetch must not write to the list. Callers test the result with
    // isNull() before they use it.
    return m_binding->ADBinding::fetch(dn, const_cast<const char**>(READ_ATTRS), "(objectclass=*)", false);
  }
  // The zone's GUID handed to schema, as the zone hierarchy does.
  void setZoneGuid(vorn::ExtSchema& schema, const std::string& zone) {
    // The GUID is read from the stored zone object as raw bytes and passed on in string form, so
    // the zone must already be loaded.
    schema.setZoneGuid(vorn::guidToString(read(zone).guid().data()), false);
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  // Declared before m_binding, so that even plain member destruction, which runs in reverse order,
  // destroys the binding first.
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<ADBinding> m_binding;
  zz::Zones m_zones;
};

// One version 6 schema bound to ZONE6 also has to classify the objects of ZONE4 and ZONE7, so the
// type must follow from the stored object and not from the schema's own version or zone.
TEST_F(ZAVZoneSamba, StoredProfilesAndZonesAreClassifiedByTheirMarkers) {
  vorn::ZAVSchema schema(6, "Dynamic_Schema_2_0", zz::ZONE6, 1);
  const struct {
    std::string dn;
    int type;
  } cases[] = {
      {m_zones.userProfile, vorn::EXT_USER},
      {m_zones.groupProfile, vorn::EXT_GROUP},
      {m_zones.computerProfile, vorn::EXT_COMPUTER},
      {m_zones.bareComputerProfile, vorn::EXT_COMPUTER},
      {m_zones.user4Profile, vorn::EXT_USER},
      {zz::ZONE6, vorn::EXT_ZONE_V6},
      {zz::ZONE4, vorn::EXT_ZONE_V4},
      {zz::rfc2307UserProfile(), vorn::EXT_USER},
      {zz::rfc2307GroupProfile(), vorn::EXT_GROUP},
      {zz::ZONE7, vorn::EXT_ZONE_V7},
  };
  for (const auto& c : cases) {
    ADObject object = read(c.dn);
    ASSERT_FALSE(object.isNull()) << c.dn;
    EXPECT_EQ(c.type, schema.getExtType(object)) << c.dn;
    // A zone object is read through the zone map when forced as zones are.
    if (c.type > vorn::EXT_AUTOMOUNT_MAP) {
      // The 0 passed to getExtAttrMap names no type, so the forced filter alone picks the map. The
      // value 26 selects the zone map whichever zone version the object has.
      object[VORN_EXT_FILTER] = 26;
      EXPECT_EQ(1u, schema.getExtAttrMap(object, 0).count("_ZoneName")) << c.dn;
    }
  }
}

// A profile points to its account twice: managedBy holds the account's DN, and a parentLink
// keyword holds its SID. Each row checks both links and one more keyword, which is why the user
// profile has two rows.
TEST_F(ZAVZoneSamba, ProfilesLinkTheirAccountsByManagedByAndParentLink) {
  const struct {
    std::string profile;
    const char* account;
    const char* keyword;
  } cases[] = {
      {m_zones.userProfile, zz::USER, "uid:10001"},
      {m_zones.userProfile, zz::USER, "login:alice"},
      {m_zones.groupProfile, zz::GROUP, "gid:20001"},
      {m_zones.computerProfile, zz::COMPUTER, "cpus:2"},
      {m_zones.user4Profile, zz::USER4, "login:notbob"},
  };
  for (const auto& c : cases) {
    ADObject profile = read(c.profile);
    // at() throws for an unknown account name, where operator[] on a map would silently make an
    // empty account to compare with.
    const zz::Account& account = m_zones.accounts.at(c.account);
    ASSERT_FALSE(profile.isNull()) << c.profile;
    EXPECT_EQ(account.dn, profile.getString(AD_MANAGED_BY, "")) << c.profile;
    EXPECT_TRUE(profile[AD_KEYWORDS].contains("parentLink:" + account.sid)) << c.profile;
    EXPECT_TRUE(profile[AD_KEYWORDS].contains(c.keyword)) << c.profile;
    // find() returning 0 means the SID starts with the prefix of domain accounts, so the
    // parentLink check above did not compare an empty SID.
    EXPECT_EQ(0u, account.sid.find("S-1-5-21-")) << account.sid;
  }
  ADObject zone = read(zz::ZONE6);
  EXPECT_TRUE(zone[AD_DESCRIPTION].contains("schema:Dynamic_Schema_2_0"));
  // Each entry is joined to the zone's DN as it stands, so it has to bring its own trailing comma.
  for (const std::string& rdn : zz::childContainers()) EXPECT_FALSE(read(rdn + zz::ZONE6).isNull()) << rdn;
}

TEST_F(ZAVZoneSamba, OneComputerHasAHostNameAndTheOtherNone) {
  const char* const attrs[] = {"dNSHostName", nullptr};
  ADObject host = m_binding->ADBinding::fetch(m_zones.accounts.at(zz::COMPUTER).dn, const_cast<const char**>(attrs),
                                              "(objectclass=*)", false);
  EXPECT_EQ(zz::COMPUTER_DNS_NAME, host.getString("dNSHostName", ""));
  ADObject bare = m_binding->ADBinding::fetch(m_zones.accounts.at(zz::BARE_COMPUTER).dn,
                                              const_cast<const char**>(attrs), "(objectclass=*)", false);
  EXPECT_FALSE(bare.attributeExists("dNSHostName", true));
}

// ---- the RFC 2307 zone

// The objectClass values of the entry at dn as ldapsearch reads them over
// GSSAPI with the administrator's ticket.
std::vector<std::string> objectClassesByLdapsearch(const std::string& cache, const std::string& dn) {
  // Standard error is merged into the output, and -o ldif-wrap=no keeps long values on one line.
  // The DN sits in single quotes for the shell, so it must not contain one.
  const std::string out = vorn_test::commandOutput("KRB5CCNAME=" + cache +
                                                   " ldapsearch -Q -LLL -o ldif-wrap=no -Y GSSAPI -H "
                                                   "ldap://dc1.samdom.test -s base -b '" + dn + "' objectClass 2>&1");
  std::vector<std::string> classes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, 13, "objectClass: ") == 0) classes.push_back(line.substr(13));
  // The prefix is 13 characters long, so "objectClass: posixAccount" yields "posixAccount". Error
  // text does not match it, hence a missing entry and a failed search both give an empty list.
  return classes;
}

bool holds(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// One profile goes through its whole life here: added, overwritten, refused, updated, renamed and
// removed. Each step starts from the state the previous one left, so the order matters.
TEST_F(ZAVZoneSamba, AnRFC2307UserProfileWrittenThroughTheSchemaIsAPosixAccount) {
  std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create("ZAV_RFC_2307:7", zz::ZONE7, 1));
  // The cast gives null both for a failed creation and for a schema of another class, so one
  // assertion covers the two.
  ASSERT_NE(nullptr, dynamic_cast<vorn::ZAVSchemaR2*>(schema.get()));
  setZoneGuid(*schema, zz::ZONE7);
  const zz::Account& bob = m_zones.accounts.at(zz::USER4);
  const std::string dn = "CN=bob7,CN=Users," + zz::ZONE7;
  // Clears an entry that an interrupted run may have left behind.
  m_dc.removeTree(dn);
  // The object carries the account's DN. The schema builds the profile's DN itself: the name bob7
  // becomes CN=bob7 under CN=Users of the zone, which the check on written.dn() confirms.
  ADObject user(bob.dn);
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  user[VORN_EXT_FILTER] = vorn::EXT_USER;
  user.setSID(bob.sid);
  user[VORN_USERNAME] = "bob7";
  user[VORN_UID] = "10702";
  user[VORN_GID] = "20701";
  user[VORN_SHELL] = "/bin/bash";
  user[VORN_HOMEDIR] = "/home/bob7";
  ADObject written = schema->addExtendedObject(user, m_binding.get(), true);
  EXPECT_EQ(dn, written.dn());
  const std::vector<std::string> classes = objectClassesByLdapsearch(m_cache, dn);
  // The size in the message tells a failed search, 0 classes, from an entry that lacks this class.
  EXPECT_TRUE(holds(classes, "serviceConnectionPoint")) << classes.size();
  EXPECT_TRUE(holds(classes, "posixAccount")) << classes.size();

  const char* const attrs[] = {"uid", "uidNumber", "gidNumber", "loginShell", "unixHomeDirectory", "keywords", nullptr};
  ADObject stored = m_binding->ADBinding::fetch(dn, const_cast<const char**>(attrs), "(objectclass=*)", false);
  EXPECT_EQ("bob7", stored.getString("uid", ""));
  EXPECT_EQ("10702", stored.getString("uidNumber", ""));
  EXPECT_EQ("20701", stored.getString("gidNumber", ""));
  EXPECT_EQ("/bin/bash", stored.getString("loginShell", ""));
  EXPECT_EQ("/home/bob7", stored.getString("unixHomeDirectory", ""));
  EXPECT_TRUE(stored[AD_KEYWORDS].contains("parentLink:" + bob.sid));
  EXPECT_FALSE(stored[AD_KEYWORDS].contains("uid:10702"));

  // Written again with overwrite: the profile is replaced, not refused.
  EXPECT_NO_THROW(schema->addExtendedObject(user, m_binding.get(), true));
  // The profile still exists from the calls above, so without overwrite the add must be refused.
  EXPECT_THROW(schema->addExtendedObject(user, m_binding.get(), false), LDAPException);

  // An update writes the changed id into uidNumber; a new UNIX name renames
  // the profile first.
  for (const char* name : {VORN_USERNAME.c_str(), VORN_GID.c_str(), VORN_SHELL.c_str(), VORN_HOMEDIR.c_str(),
                           VORN_PARENT_LINK.c_str()})
    user[name].setClean();
  // With the other values marked clean, the changed id is what this update has to write; the shell
  // must survive it.
  user[VORN_UID] = "10703";
  schema->updateExtendedObject(user, m_binding.get(), 2);
  stored = m_binding->ADBinding::fetch(dn, const_cast<const char**>(attrs), "(objectclass=*)", false);
  EXPECT_EQ("10703", stored.getString("uidNumber", ""));
  EXPECT_EQ("/bin/bash", stored.getString("loginShell", ""));
  const std::string renamed = "CN=bob8,CN=Users," + zz::ZONE7;
  // A rename onto an existing entry would fail, so the new name is freed first.
  m_dc.removeTree(renamed);
  // Now the id is clean and the name is changed, so 10703 must come through the rename untouched.
  user[VORN_UID].setClean();
  user[VORN_USERNAME] = "bob8";
  schema->updateExtendedObject(user, m_binding.get(), 2);
  EXPECT_TRUE(objectClassesByLdapsearch(m_cache, dn).empty()) << "renamed away";
  stored = m_binding->ADBinding::fetch(renamed, const_cast<const char**>(attrs), "(objectclass=*)", false);
  EXPECT_EQ("bob8", stored.getString("uid", ""));
  EXPECT_EQ("10703", stored.getString("uidNumber", ""));

  // The object now carries the name bob8, so the removal has to hit the renamed entry.
  schema->removeExtendedObject(user, m_binding.get());
  EXPECT_TRUE(objectClassesByLdapsearch(m_cache, renamed).empty()) << "removed";
  // Failed EXPECT checks do not end the test, so the entries are removed here whatever the outcome
  // above.
  m_dc.removeTree(renamed);
  m_dc.removeTree(dn);
}

TEST_F(ZAVZoneSamba, RFC2307ProfilesAreFoundByUnixNameAndByIdAndLoaded) {
  vorn::ZAVSchemaR2 schema(7, zz::ZONE7, 1);
  setZoneGuid(schema, zz::ZONE7);
  // The plain binding is the extension binding; the finders then search it
  // through the agent's path.
  ASSERT_EQ(m_binding.get(), schema.getExtensionBinding(m_binding.get()));
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setJoinedDomain("SAMDOM.TEST");
  int ops = 0;
  ADObject byName = schema.findExtByUnixName(zz::RFC2307_LOGIN, AD_USER_CATEGORY, &ops);
  ASSERT_FALSE(byName.isNull());
  EXPECT_EQ(zz::rfc2307UserProfile(), byName.dn());
  ADObject byId = schema.findExtByUnixID(10701, AD_USER_CATEGORY, &ops);
  ASSERT_FALSE(byId.isNull());
  EXPECT_EQ(zz::rfc2307UserProfile(), byId.dn());
  ADObject group = schema.findExtByUnixID(20701, AD_GROUP_CATEGORY, &ops);
  ASSERT_FALSE(group.isNull());
  EXPECT_EQ(zz::rfc2307GroupProfile(), group.dn());
  // Wildcards in a name are literal text; the keyword zone's data is not
  // searched.
  EXPECT_TRUE(schema.findExtByUnixName("alice*", AD_USER_CATEGORY, &ops).isNull());
  // 10001 is the uid keyword of ZONE6's user profile, so the id does exist in the directory, but
  // outside this zone.
  EXPECT_TRUE(schema.findExtByUnixID(10001, AD_USER_CATEGORY, &ops).isNull());

  // The target is the account, not the profile; loadAttributes fills it from the profile under the
  // internal attribute names.
  ADObject target = read(m_zones.accounts.at(zz::USER).dn);
  ASSERT_FALSE(target.isNull());
  target[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  schema.loadAttributes(byName, target);
  EXPECT_EQ(zz::RFC2307_LOGIN, target.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ(zz::RFC2307_UID, target.getString(VORN_UID, ""));
  EXPECT_EQ(zz::RFC2307_GID, target.getString(VORN_GID, ""));
  EXPECT_EQ("/bin/sh", target.getString(VORN_SHELL, ""));
  EXPECT_EQ("/home/alice7", target.getString(VORN_HOMEDIR, ""));
  EXPECT_EQ("Alice Posix", target.getString(VORN_GECOS, ""));
}

TEST_F(ZAVZoneSamba, TheFactorysZoneSchemaFindsTheKeywordZonesProfiles) {
  std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create("Dynamic_Schema_2_0:6", zz::ZONE6, 1));
  ASSERT_NE(nullptr, schema);
  setZoneGuid(*schema, zz::ZONE6);
  ASSERT_EQ(m_binding.get(), schema->getExtensionBinding(m_binding.get()));
  standin_agent::StandInAgent agent;
  object_helper_testing::standInForHelpers(agent, m_env);
  agent.setJoinedDomain("SAMDOM.TEST");
  int ops = 0;
  // The finders run while the array is initialised, in row order. The last row gives an id that
  // exists and a name that does not match, so the id alone must be enough.
  struct {
    ADObject found;
    std::string dn;
  } rows[] = {
      {schema->findExtByUnixName("alice", AD_USER_CATEGORY, &ops), m_zones.userProfile},
      {schema->findExtByUnixID(10001, AD_USER_CATEGORY, &ops), m_zones.userProfile},
      {schema->findExtByUnixName(zz::GROUP, AD_GROUP_CATEGORY, &ops), m_zones.groupProfile},
      {schema->findExtByUnixIDOrName(20001, "nogroup", AD_GROUP_CATEGORY, &ops), m_zones.groupProfile},
  };
  for (auto& r : rows) {
    ASSERT_FALSE(r.found.isNull()) << r.dn;
    EXPECT_EQ(r.dn, r.found.dn());
  }
  // The previous test finds 10701 in ZONE7, so a hit here would mean that the search left ZONE6.
  EXPECT_TRUE(schema->findExtByUnixID(10701, AD_USER_CATEGORY, &ops).isNull()) << "the RFC 2307 zone's";
}

}  // namespace
