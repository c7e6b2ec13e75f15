// The zone schema's writes and look-ups of zone data on the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program), with the zone
// data of tests/support/zav_zone_testing.h, through AD bindings with the
// administrator's credential cache and no agent: a profile's target gains
// read and write access to its keywords and displayName, the zone container
// is found through the global catalog once and then remembered, and
// computer zones are created beside the zone's computer profiles.
#include "juvo/base/include/zavschema.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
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
    config("log.base.schema.zav: TRACE\nkelvard.sntp.enabled: false\n");
    m_context.reset(new KerberosContext());
    m_binding.reset(new CountingBinding(m_cache, m_context.get(), false));
    ASSERT_TRUE(zz::load(m_dc, &m_zones, &why)) << why;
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

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<CountingBinding> m_binding;
  zz::Zones m_zones;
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

}  // namespace
