// The AD helper's lists against the Samba AD DC of tests/peers/samba-dc.sh,
// one DC shared by this program, in its network namespace, with the DC's
// DNS in a private resolv.conf and hosts file: a user, a computer, a
// container and an organizational unit read through the AD binding with
// the list of their category come back with the category that routes them
// to their table rows, and the union list and an attribute array built on
// it are lists the directory takes.
#include "juvo/base/include/adobjecthelper.h"

#include <stdlib.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/lumo/names.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;
using vorn::ADObjectHelper;
using vorn::ObjectHelper;

const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

class ADHelperSamba : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"));
    ::setenv("KRB5_CONFIG", m_dc.value("KRB5_CONFIG").c_str(), 1);
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_EQ(0, vorn_test::runCommand("printf '%s\\n' '" + m_dc.value("SAMBA_DC_ADMIN_PASSWORD") + "' | KRB5CCNAME=" +
                                       m_cache + " kinit administrator@SAMDOM.TEST >/dev/null 2>&1"))
        << "kinit of the administrator failed";
    config("log.base.objecthelper.ad: TRACE\n");
    m_context.reset(new KerberosContext());
  }
  void TearDown() override {
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
};

std::vector<std::string> values(ADObject& object, const std::string& name) {
  if (!object.attributeExists(name)) return {};
  const std::list<std::string>& v = object[name].getValues();
  return std::vector<std::string>(v.begin(), v.end());
}

TEST_F(ADHelperSamba, ObjectsOfEachKindRouteToTheirRows) {
  // Made once on the shared DC; a later case of the same run finds them.
  m_dc.tool("samba-tool computer create ws01");
  m_dc.tool("samba-tool ou create OU=lab");

  // The DC named: the locator's site discovery is not what this case is about.
  ADBinding binding("samdom.test", m_cache, m_context.get(), false, "dc1.samdom.test", "", false, false);
  const char* extra[] = {"whenCreated", "sAMAccountName", nullptr};
  const char** array = ADObjectHelper::makeAttributeArray(extra);
  ASSERT_NE(nullptr, array);
  std::unique_ptr<const char*, void (*)(const char**)> arrayOwner(array, [](const char** a) { ::free(a); });

  struct {
    const char* dn;
    const char* category;
    int row;
  } const cases[] = {
      {"CN=Administrator,CN=Users,DC=samdom,DC=test", "Person", 0},
      {"CN=WS01,CN=Computers,DC=samdom,DC=test", "Computer", 2},
      {"CN=Users,DC=samdom,DC=test", "Container", 7},
      {"OU=lab,DC=samdom,DC=test", "Container", 7},
  };
  for (const auto& c : cases) {
    const char** list = ObjectHelper::getAttributesForCategory(c.category);
    ADObject object = binding.fetch(c.dn, list, "(objectclass=*)", false);
    ASSERT_FALSE(object.isNull()) << c.dn;
    EXPECT_EQ(c.category, object.category()) << c.dn << " " << object.getString(AD_OBJECT_CATEGORY, "");
    EXPECT_EQ(c.row, ADObjectHelper::categoryIndex(object.category())) << c.dn;
    EXPECT_EQ(ADObjectHelper::categoryHelper(c.row),
              ADObjectHelper::categoryHelper(ADObjectHelper::categoryIndex(object.category())));
    EXPECT_FALSE(values(object, AD_USN_CHANGED).empty()) << c.dn << ": the list's names were read";
    EXPECT_FALSE(values(object, AD_OBJECT_CLASS).empty()) << c.dn;
    EXPECT_TRUE(values(object, "whenCreated").empty()) << c.dn << ": only the list's names come back";

    // The union list and the array over it are taken as they are.
    ADObject all = binding.fetch(c.dn, ADObjectHelper::getAllAttributes(), "(objectclass=*)", false);
    ASSERT_FALSE(all.isNull()) << c.dn;
    EXPECT_EQ(values(object, AD_USN_CHANGED), values(all, AD_USN_CHANGED)) << c.dn;
    ADObject wide = binding.fetch(c.dn, array, "(objectclass=*)", false);
    ASSERT_FALSE(wide.isNull()) << c.dn;
    EXPECT_EQ(1u, values(wide, "whenCreated").size()) << c.dn;
    EXPECT_EQ(values(object, AD_OBJECT_CATEGORY), values(wide, AD_OBJECT_CATEGORY)) << c.dn;
  }
}

}  // namespace
