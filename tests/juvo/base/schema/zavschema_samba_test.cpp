// The zone data of tests/support/zav_zone_testing.h on the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program), read back through
// an AD binding with the administrator's credential cache and no agent:
// the zone schema classifies every profile and zone object as it is stored,
// and the profiles carry the keywords and links the later cases rely on.
#include "juvo/base/include/zavschema.h"

#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

using vorn::ADObject;
namespace zz = zav_zone_testing;

const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

const char* const READ_ATTRS[] = {"keywords",    "cn",          "objectCategory", "displayName", "managedBy",
                                  "uSNChanged",  "description", "name",           nullptr};

class ZAVZoneSamba : public netstate_testing::LocatorTest {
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
    config("kelvard.sntp.enabled: false\n");
    m_context.reset(new KerberosContext());
    m_binding.reset(new ADBinding("samdom.test", m_cache, m_context.get(), false, "dc1.samdom.test", "", false,
                                  false));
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

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<ADBinding> m_binding;
  zz::Zones m_zones;
};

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
  };
  for (const auto& c : cases) {
    ADObject object = read(c.dn);
    ASSERT_FALSE(object.isNull()) << c.dn;
    EXPECT_EQ(c.type, schema.getExtType(object)) << c.dn;
    // A zone object is read through the zone map when forced as zones are.
    if (c.type > vorn::EXT_AUTOMOUNT_MAP) {
      object[VORN_EXT_FILTER] = 26;
      EXPECT_EQ(1u, schema.getExtAttrMap(object, 0).count("_ZoneName")) << c.dn;
    }
  }
}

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
    const zz::Account& account = m_zones.accounts.at(c.account);
    ASSERT_FALSE(profile.isNull()) << c.profile;
    EXPECT_EQ(account.dn, profile.getString(AD_MANAGED_BY, "")) << c.profile;
    EXPECT_TRUE(profile[AD_KEYWORDS].contains("parentLink:" + account.sid)) << c.profile;
    EXPECT_TRUE(profile[AD_KEYWORDS].contains(c.keyword)) << c.profile;
    EXPECT_EQ(0u, account.sid.find("S-1-5-21-")) << account.sid;
  }
  ADObject zone = read(zz::ZONE6);
  EXPECT_TRUE(zone[AD_DESCRIPTION].contains("schema:Dynamic_Schema_2_0"));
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

}  // namespace
