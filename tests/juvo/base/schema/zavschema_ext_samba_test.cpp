// The zone schema's writes and look-ups of zone data on the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program), with the zone
// data of tests/support/zav_zone_testing.h, through AD bindings with the
// administrator's credential cache and, where a path needs one, the test
// agent of tests/support/agent_testing.h: a profile's target gains read and
// write access to its keywords and displayName, profiles are found by their
// links (and for computers in the global catalog) and loaded into their
// targets, the zone container is found through the global catalog once and
// then remembered (or through the DC, or from the persisted zone name, when
// the global catalog fails), the zone of a computer profile is walked to
// once, and computer zones are created beside the zone's computer profiles.
#include "juvo/base/include/zavschema.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "support/agent_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

using vorn::ADObject;
namespace zz = zav_zone_testing;

const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

const char* const READ_ATTRS[] = {"keywords", "cn",          "objectCategory", "displayName", "managedBy",
                                  "uSNChanged", "description", "dNSHostName", "objectSid", nullptr};
const char* const ZAV_LOG = "base.schema.zav";
const char* const CONFIG = "log.base.schema.zav: TRACE\nkelvard.sntp.enabled: false\n";
// A loopback address of the program's namespace where nothing listens.
const char* const DEAD_SERVER = "127.0.0.9";

// An AD binding that counts the entries it reads.
class CountingBinding : public ADBinding {
 public:
  CountingBinding(const std::string& cache, KerberosContext* context, bool gc)
      : ADBinding("samdom.test", cache, context, gc, "dc1.samdom.test", "", false, false) {}
  using ADBinding::fetch;
  ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                 bool keepExtendedDN) override {
    ++fetches;
    return ADBinding::fetch(dn, attributes, filter, keepExtendedDN);
  }
  int fetches = 0;
};

// A caching binding of the test agent that counts the reads the zone walk
// makes through it.
class CountingRedar : public VARedarBinding {
 public:
  CountingRedar(ADAgent* agent, const std::string& cache, bool gc)
      : VARedarBinding(agent, cache, "SAMDOM.TEST", "", "dc1.samdom.test", gc) {}
  using VARedarBinding::fetch;
  ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter, int* cacheOps,
                 bool keepExtendedDN) override {
    ++fetches;
    return VARedarBinding::fetch(dn, attributes, filter, cacheOps, keepExtendedDN);
  }
  int fetches = 0;
};

class ZAVExtSamba : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(m_dc, &why)) << why;
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(m_dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    config(CONFIG);
    m_context.reset(new KerberosContext());
    m_binding.reset(new CountingBinding(m_cache, m_context.get(), false));
    ASSERT_TRUE(zz::load(m_dc, &m_zones, &why)) << why;
    ASSERT_TRUE(zz::loadLookups(m_dc, &m_lookups, &why)) << why;
  }
  void TearDown() override {
    m_binding.reset();
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }
  ADObject read(const std::string& dn) {
    return m_binding->ADBinding::fetch(dn, const_cast<const char**>(READ_ATTRS), "(objectclass=*)", false);
  }
  // The hyphenated GUID of the entry at dn.
  std::string guidOf(const std::string& dn) { return vorn::guidToString(read(dn).guid().data()); }
  // The entry's security descriptor in Samba's own SDDL rendering.
  std::string sddl(const std::string& dn) {
    int rc = -1;
    const std::string out = m_dc.python(
        "from samba.ndr import ndr_unpack\n"
        "from samba.dcerpc import security\n"
        "res = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['nTSecurityDescriptor'])\n"
        "sd = ndr_unpack(security.descriptor, res[0]['nTSecurityDescriptor'][0])\n"
        "print(sd.as_sddl(security.dom_sid(str(db.get_domain_sid()))))\n",
        "'" + dn + "'", &rc);
    EXPECT_EQ(0, rc) << out;
    return out;
  }
  bool logged(const std::string& line) { return log_testing::contains(log_testing::loggerLines(ZAV_LOG), line); }
  // How many lines of the zone schema's log begin with start.
  int countLogged(const std::string& start) {
    int n = 0;
    for (const std::string& line : log_testing::loggerLines(ZAV_LOG)) n += line.compare(0, start.size(), start) == 0;
    return n;
  }
  // An account of the fixture read from the DC, with its SID.
  ADObject account(const zz::Account& which) {
    ADObject object = read(which.dn);
    EXPECT_FALSE(object.isNull()) << which.dn;
    if (!object.isNull()) object.setSID(which.sid);
    return object;
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<CountingBinding> m_binding;
  zz::Zones m_zones;
  zz::Lookups m_lookups;
};

// The access entries of an SDDL text's DACL, "(...)" each.
std::vector<std::string> daclEntries(const std::string& text) {
  std::vector<std::string> entries;
  const size_t dacl = text.find("D:");
  const size_t sacl = text.find("S:", dacl == std::string::npos ? 0 : dacl);
  if (dacl == std::string::npos) return entries;
  size_t at = text.find('(', dacl);
  while (at != std::string::npos && (sacl == std::string::npos || at < sacl)) {
    const size_t close = text.find(')', at);
    if (close == std::string::npos) break;
    entries.push_back(text.substr(at, close - at + 1));
    at = text.find('(', close);
  }
  return entries;
}

TEST_F(ZAVExtSamba, TheTargetMayReadAndWriteItsProfilesKeywordsAndDisplayName) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  const std::string sid = m_zones.accounts[zz::USER4].sid;
  // A profile of its own, so that the program's other cases see the
  // fixture's descriptors unchanged.
  const std::string dn = "CN=secprofile,CN=Users," + zz::ZONE6;
  m_dc.removeTree(dn);
  ASSERT_EQ(0, m_dc.addLdif(zz::profileLdif("CN=Users," + zz::ZONE6, "secprofile", "$VornUserVersion4",
                                            m_zones.accounts[zz::USER4].dn, {"parentLink:" + sid, "uid:10009"})));
  const std::vector<std::string> before = daclEntries(sddl(dn));
  ASSERT_FALSE(before.empty());
  ADObject target(m_zones.accounts[zz::USER4].dn);
  schema.updateSecDesc4Extension(m_binding.get(), target, read(dn));
  const std::vector<std::string> after = daclEntries(sddl(dn));
  for (const char* guid : {"bf967993-0de6-11d0-a285-00aa003049e2", "bf967953-0de6-11d0-a285-00aa003049e2"}) {
    const std::string entry = "(OA;;RPWP;" + std::string(guid) + ";;" + sid + ")";
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), entry)) << entry;
  }
  for (const std::string& entry : before)
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), entry)) << "kept: " << entry;
  EXPECT_EQ(before.size() + 2, after.size());
}

TEST_F(ZAVExtSamba, AProfileWithoutTargetKeepsItsDescriptor) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  const std::string dn = "CN=nolink,CN=Users," + zz::ZONE6;
  m_dc.removeTree(dn);
  ASSERT_EQ(0, m_dc.addLdif(zz::profileLdif("CN=Users," + zz::ZONE6, "nolink", "$VornUserVersion4", "", {"uid:10010"})));
  const std::string before = sddl(dn);
  ADObject target("CN=nobody,CN=Users,DC=samdom,DC=test");
  try {
    schema.updateSecDesc4Extension(m_binding.get(), target, read(dn));
    ADD_FAILURE() << "a profile without parentLink is refused";
  } catch (const vorn::ExtSchemaException& e) {
    EXPECT_STREQ("Failed to update security descriptor for extension object.", e.what());
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_EQ(before, sddl(dn));
}

TEST_F(ZAVExtSamba, TheZoneContainerIsLookedUpOnceUntilItsGuidIsSetAgain) {
  CountingBinding gc(m_cache, m_context.get(), true);
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, "", 2);
  schema.setZoneGuid(guidOf(zz::ZONE6), false);
  EXPECT_EQ(zz::ZONE6, schema.getZoneContainer(&gc, false));
  EXPECT_EQ(1, gc.fetches);
  EXPECT_EQ(zz::ZONE6, schema.getZoneContainer(&gc, false));
  EXPECT_EQ(zz::ZONE6, schema.getZoneContainer(nullptr, false));
  EXPECT_EQ(1, gc.fetches) << "answered from memory";
  schema.setZoneGuid(guidOf(zz::ZONE6), true);
  EXPECT_EQ(zz::ZONE6, schema.getZoneContainer(&gc, false));
  EXPECT_EQ(2, gc.fetches);

  vorn::ZAVSchema unknown(6, vorn::SCHEMA_ZAV_V2_0, "", 2);
  const std::string missing = "0badc0de-0000-4000-8000-000000000044";
  unknown.setZoneGuid(missing, false);
  try {
    unknown.getZoneContainer(&gc, false);
    ADD_FAILURE() << "an unknown zone is not found";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_EQ("Zone " + missing + " not found", std::string(e.what()));
  }
  EXPECT_TRUE(logged("ERROR Can't find my zone object (" + missing + "). Don't know what to do."));
}

TEST_F(ZAVExtSamba, AComputerZoneHoldsOneLinkToItsComputerAndFourContainers) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  schema.setZoneGuid(guidOf(zz::ZONE6), false);
  ADObject computer = read(m_zones.accounts[zz::COMPUTER].dn);
  ASSERT_FALSE(computer.isNull());
  computer.setSID(m_zones.accounts[zz::COMPUTER].sid);
  ADObject source = read(zz::ZONE6);
  const std::string dn = "CN=" + std::string(zz::COMPUTER_DNS_NAME) + ":zone,CN=Computers," + zz::ZONE6;

  ADObject made = schema.makeComputerZone(computer, source, m_binding.get(), true);
  EXPECT_EQ(dn, made.dn());
  ADObject stored = read(dn);
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ(vorn::COMPUTER_ZONE_VERSION1, stored.getString(AD_DISPLAY_NAME, ""));
  int links = 0;
  for (const std::string& v : stored[AD_DESCRIPTION]) {
    if (v.find("parentLink:") == std::string::npos) continue;
    ++links;
    EXPECT_EQ("parentLink:" + m_zones.accounts[zz::COMPUTER].sid, v);
  }
  EXPECT_EQ(1, links);
  for (const char* child : {"Groups", "Users", "LocalGroups", "LocalUsers"})
    EXPECT_FALSE(read("CN=" + std::string(child) + "," + dn).isNull()) << child;

  try {
    schema.makeComputerZone(computer, source, m_binding.get(), false);
    ADD_FAILURE() << "an existing computer zone is kept";
  } catch (const vorn::AlreadyException& e) {
    EXPECT_EQ(5, e.rc());
    EXPECT_EQ(dn, std::string(e.what()));
  }
  m_dc.removeTree(dn);
}

TEST_F(ZAVExtSamba, AProfileLoadsIntoItsTargetOnceAndTargetKeywordsStayOut) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  schema.setZoneGuid(guidOf(zz::ZONE6), false);
  ADObject profile = read(m_zones.userProfile);
  ADObject user = account(m_zones.accounts[zz::USER]);
  ASSERT_FALSE(profile.isNull());
  schema.applyExtension(profile, user);
  EXPECT_EQ("10001", user.getString(VORN_UID, ""));
  EXPECT_EQ("20001", user.getString(VORN_GID, ""));
  EXPECT_EQ("alice", user.getString(VORN_USERNAME, ""));
  EXPECT_EQ("/home/alice", user.getString(VORN_HOMEDIR, ""));
  EXPECT_FALSE(user[VORN_UID].isDirty());

  // The same profile (same uSNChanged), last applied: nothing is read again.
  user[VORN_OBJ_EXTENDED_LAST] = profile.guid().toString();
  user[VORN_UID] = "1";
  schema.loadAttributes(profile, user);
  EXPECT_EQ("1", user.getString(VORN_UID, ""));
  // A newer profile is.
  profile[AD_USN_CHANGED] = std::to_string(std::stoll(profile.getString(AD_USN_CHANGED, "0")) + 1);
  schema.loadAttributes(profile, user);
  EXPECT_EQ("10001", user.getString(VORN_UID, ""));

  // A computer's profile: its zone (no agent: the schema's own), its
  // keywords, and none of the keywords that the computer keeps itself.
  ADObject computerProfile = read(m_zones.computerProfile);
  computerProfile[AD_KEYWORDS] += "CurrentDC:dc9.samdom.test";
  ADObject computer = account(m_zones.accounts[zz::COMPUTER]);
  schema.loadAttributes(computerProfile, computer);
  EXPECT_EQ(guidOf(zz::ZONE6), computer.getString(VORN_ZONE_GUID, ""));
  EXPECT_FALSE(computer[VORN_ZONE_GUID].isDirty());
  EXPECT_EQ("2", computer.getString(VORN_CPU, ""));
  EXPECT_FALSE(computer.attributeExists(VORN_CURRENT_DC));
  EXPECT_TRUE(logged("TRACE Ignoring attribute keywords name CurrentDC from " + computer.dn()));

  // The way back: a dirty uid becomes a dirty keyword of a new profile.
  ADObject bob = account(m_zones.accounts[zz::USER4]);
  bob[VORN_EXT_FILTER] = vorn::EXT_USER;
  bob[VORN_USERNAME] = "bob";
  bob[VORN_USERNAME].setClean();
  bob[VORN_UID] = "1000";
  ASSERT_TRUE(bob[VORN_UID].isDirty());
  ADObject made = schema.makeExtendedObject(bob, m_binding.get());
  EXPECT_TRUE(made[AD_KEYWORDS].contains("uid:1000"));
  EXPECT_TRUE(made[AD_KEYWORDS].contains("parentLink:" + m_zones.accounts[zz::USER4].sid));
  EXPECT_TRUE(made[AD_KEYWORDS].isDirty());
  EXPECT_EQ("CN=bob,CN=Users," + zz::ZONE6, made.dn());
  bob[VORN_UID].setClean();
  bob[VORN_PARENT_LINK].setClean();
  EXPECT_FALSE(schema.makeExtendedObject(bob, m_binding.get())[AD_KEYWORDS].isDirty());
}

TEST_F(ZAVExtSamba, ProfilesAreFoundByTheirLinksAndBlockedGroupsAreSkipped) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  schema.setZoneGuid(guidOf(zz::ZONE6), false);
  const struct {
    const char* account;
    std::string profile;
    int applied;
  } cases[] = {
      {zz::USER, m_zones.userProfile, vorn::EXT_USER},
      {zz::GROUP, m_zones.groupProfile, vorn::EXT_GROUP},
      {zz::COMPUTER, m_zones.computerProfile, vorn::EXT_COMPUTER},
  };
  for (const auto& c : cases) {
    int ops = 7;
    ADObject found = schema.fetchExtension(account(m_zones.accounts[c.account]), m_binding.get(), &ops);
    ASSERT_FALSE(found.isNull()) << c.account;
    EXPECT_EQ(c.profile, found.dn()) << c.account;
    EXPECT_EQ(c.applied, found.getInt(VORN_EXT_APPLIED, 0)) << c.account;
  }

  // A zone level that blocks group inheritance has no group profiles.
  vorn::ZAVSchema blocked(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 2);
  blocked.setZoneGuid(guidOf(zz::ZONE6), false);
  blocked.setZoneFlag(1);
  int ops = 7;
  m_binding->fetches = 0;
  ADObject none = blocked.fetchExtension(account(m_zones.accounts[zz::GROUP]), m_binding.get(), &ops);
  EXPECT_TRUE(none.isNull() || none.getString(AD_DN, "").empty());
  EXPECT_TRUE(logged("DEBUG Skip Group ext objects at zone level 2"));
  EXPECT_EQ(0, m_binding->fetches) << "no directory read";
  EXPECT_FALSE(blocked.fetchExtension(account(m_zones.accounts[zz::USER]), m_binding.get(), &ops).isNull());
}

TEST_F(ZAVExtSamba, ComputerProfilesOutsideTheDomainsSearchAreLookedForInTheGlobalCatalog) {
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1);
  schema.setZoneGuid(guidOf(zz::ZONE6), false);
  int ops = 7;
  ADObject lone = account(m_lookups.lone);
  ADObject none = schema.fetchExtension(lone, m_binding.get(), &ops);
  EXPECT_TRUE(none.isNull() || none.getString(AD_DN, "").empty());
  EXPECT_TRUE(logged("DIAG Computer " + lone.dn() +
                     " does not have dNSHostName attribute, skip searching for computer extension (returning NULL)!"));

  // A host name is directory data: a wildcard in it matches itself, not the
  // twin's profiles.
  ADObject wild = lone.clone();
  wild[AD_DNS_NAME] = "zavtwin*";
  none = schema.fetchExtension(wild, m_binding.get(), &ops);
  EXPECT_TRUE(none.isNull() || none.getString(AD_DN, "").empty());
  EXPECT_TRUE(logged("DEBUG Found 0 computer matching ext objs in GC search"));
  EXPECT_EQ(0, countLogged("WARN found >1 computer matching "));

  // Two profiles named after the host, neither linked to it: both reported,
  // the first taken, and as it lies in the binding's own domain, where the
  // domain's search did not see it, it counts as not yet replicated.
  ADObject twin = account(m_lookups.twin);
  none = schema.fetchExtension(twin, m_binding.get(), &ops);
  EXPECT_TRUE(none.isNull() || none.getString(AD_DN, "").empty());
  const std::string filter = "(&(displayName=$VornComputerVersion3)(cn=" + std::string(zz::TWIN_DNS_NAME) + "))";
  EXPECT_EQ(1, countLogged("WARN found >1 computer matching " + filter));
  EXPECT_EQ(2, countLogged("WARN Potential duplicate orphan "));
  for (const std::string& dn : {m_lookups.twinProfile6, m_lookups.twinProfile4})
    EXPECT_TRUE(logged("WARN Potential duplicate orphan " + dn)) << dn;
  EXPECT_EQ(1, countLogged("DEBUG Found in GC but not DC.  Assuming deleted object replication delay: "));

  // Such a profile is an orphan, reported once.
  ADObject orphan = read(m_lookups.twinProfile6);
  EXPECT_EQ("", schema.getTargetDN(orphan, &ops));
  EXPECT_EQ("", schema.getTargetDN(orphan, &ops));
  EXPECT_EQ(1, countLogged("INFO Found orphaned object " + m_lookups.twinProfile6 +
                           ".  Please remove using ldapdelete or Analyze forest in the Virelant Console."));
}

TEST_F(ZAVExtSamba, AFailingGlobalCatalogLeadsToTheDCOrToThePersistedZoneName) {
  // The joined zone's schema, its zone unknown to the directory: the zone
  // name that the join persisted, every time (it is not remembered).
  vorn::saveSetting(SETTING_ZONE_REALNAME, zz::ZONE6);
  vorn::ZAVSchema joined(6, vorn::SCHEMA_ZAV_V2_0, "", 1);
  const std::string missing = "0badc0de-0000-4000-8000-000000000045";
  joined.setZoneGuid(missing, false);
  const std::string fallback = "WARN Can't find zone object (" + missing + "). Return zone value in voru file.";
  EXPECT_EQ(zz::ZONE6, joined.getZoneContainer(m_binding.get(), false));
  EXPECT_EQ(zz::ZONE6, joined.getZoneContainer(m_binding.get(), false));
  EXPECT_EQ(2, countLogged(fallback));

  // An agent whose global catalog does not answer (kept to its server by a
  // fail-over delay): the zone comes from the DC binding the caller gave.
  config(std::string(CONFIG) + "kelvard.binding.dc.failover.delay: 10\n");
  agent_testing::TestDirectory directory("SAMDOM.TEST", m_cache, "dc1.samdom.test");
  directory.install(m_env);
  VARedarBinding dead(&directory.agent(), m_cache, "SAMDOM.TEST", "", DEAD_SERVER, true);
  directory.agent().setGCBinding(&dead);
  vorn::ZAVSchema parent(6, vorn::SCHEMA_ZAV_V2_0, "", 2);
  parent.setZoneGuid(guidOf(zz::ZONE6), false);
  m_binding->fetches = 0;
  EXPECT_EQ(zz::ZONE6, parent.getZoneContainer(m_binding.get(), false));
  EXPECT_EQ(1, m_binding->fetches);
  EXPECT_TRUE(logged("DIAG GC unavailable (exception type=LDAPException, rc=-1)"));
  EXPECT_TRUE(logged("DIAG Retrieving zone container from DC."));
  // Without a DC binding the parent zone is not found (no persisted name
  // stands in for a parent zone).
  vorn::ZAVSchema other(6, vorn::SCHEMA_ZAV_V2_0, "", 2);
  other.setZoneGuid(guidOf(zz::ZONE6), false);
  EXPECT_THROW(other.getZoneContainer(nullptr, false), vorn::NotFoundException);
  directory.agent().setGCBinding(nullptr);
}

TEST_F(ZAVExtSamba, TheZoneOfAComputerProfileIsWalkedToOnceThenRemembered) {
  agent_testing::TestDirectory directory("SAMDOM.TEST", m_cache, "dc1.samdom.test");
  directory.install(m_env);
  CountingRedar gc(&directory.agent(), m_cache, true);
  CountingRedar dc(&directory.agent(), m_cache, false);
  directory.agent().setGCBinding(&gc);
  directory.agent().setDCBinding(&dc);
  // The schema's own zone is another one: the answer is the walk's.
  vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE4, 1);
  schema.setZoneGuid(guidOf(zz::ZONE4), false);
  ADObject profile = read(m_zones.computerProfile);
  const std::string zone = guidOf(zz::ZONE6);
  EXPECT_EQ(zone, schema.getZoneGuid(profile));
  EXPECT_EQ(2, gc.fetches) << "the computer container, then the zone";
  EXPECT_EQ(0, dc.fetches);
  EXPECT_TRUE(logged("DEBUG Found zone container " + zz::ZONE6));
  EXPECT_EQ(zone, schema.getZoneGuid(profile));
  ADObject computer = account(m_zones.accounts[zz::COMPUTER]);
  schema.loadAttributes(profile, computer);
  EXPECT_EQ(zone, computer.getString(VORN_ZONE_GUID, ""));
  EXPECT_EQ(2, gc.fetches) << "answered from memory";
  EXPECT_EQ(0, dc.fetches);
  directory.agent().setGCBinding(nullptr);
  directory.agent().setDCBinding(nullptr);
}

}  // namespace
