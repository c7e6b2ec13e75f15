// The LDAP binding against the Samba AD DC (tests/peers/samba-dc.sh, simple
// binds allowed on plain LDAP) that the cases share, in the program's network
// namespace: extended DNs, tree delete and ranged values as the directory
// hands them out, and RDN values with every escaped byte.
#include <lber.h>
#include <ldap.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/base/include/ldaprange.h"
#include "juvo/lumo/names.h"
#include "support/peer_env.h"
#include "support/rdn_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC that every case of this program joins (its template is built once
// under the base and copied for every start).
const samba_dc_testing::SharedSambaDc g_dc(
    "SAMBA_DC_BASE=/tmp/juvo-ldapbind-samba SAMBA_DC_MODEL=single "
    "SAMBA_DC_CONF_EXTRA='ldap server require strong auth = no'");
const char* const EXTENDED_DN_OID = "1.2.840.113556.1.4.529";

class SambaDc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    m_env = peer_env::exportsOf(g_dc.exports());
    m_base = m_env["SAMBA_DC_BASEDN"];
    m_admin = "CN=Administrator,CN=Users," + m_base;
    m_binding.reset(new LDAPBinding());
    m_binding->connectToServer(m_env["SAMBA_DC_ADDR"]);
    m_binding->setServer(m_env["SAMBA_DC_ADDR"]);
    m_binding->bindSimple(m_admin, m_env["SAMBA_DC_ADMIN_PASSWORD"]);
  }
  void TearDown() override { m_binding.reset(); }
  // Makes the extended DN control a default control of the handle.
  void requestExtendedDns() {
    LDAPControl* control = nullptr;
    ASSERT_EQ(LDAP_SUCCESS, ldap_control_create(EXTENDED_DN_OID, 0, nullptr, 1, &control));
    LDAPControl* controls[] = {control, nullptr};
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_set_option(m_binding->handle(), LDAP_OPT_SERVER_CONTROLS, controls));
    ldap_control_free(control);
  }
  // ldapadd of an LDIF text as the administrator; its exit status.
  int ldapadd(const std::string& ldif) {
    std::string path = m_dc.file("add.ldif");
    vorn_test::writeFile(path, ldif, 0600);
    return vorn_test::runCommand("ldapadd -x -c -H ldap://" + m_env["SAMBA_DC_ADDR"] + " -D '" + m_admin + "' -w '" +
                                 m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' -f " + path + " >/dev/null 2>&1");
  }
  // Deletes an OU with everything under it, as an earlier, failed run of a
  // case may have left it in the shared DC; a missing OU is no error.
  void removeLeftoverOu(const std::string& dn) {
    m_dc.tool("samba-tool ou delete '" + dn + "' --force-subtree-delete");
  }

  samba_dc_testing::SambaDc m_dc;
  std::string m_base, m_admin;
  std::map<std::string, std::string> m_env;
  std::unique_ptr<LDAPBinding> m_binding;
};

TEST_F(SambaDc, ExtendedDnsGiveGuidSidAndFollowTheFlag) {
  requestExtendedDns();
  const char* attrs[] = {"memberOf", "objectGUID", nullptr};
  vorn::ADObject plain = m_binding->fetch(m_admin, attrs, "(objectClass=*)", false);
  ASSERT_FALSE(plain.isNull());
  EXPECT_FALSE(plain.guid() == vorn::Guid());
  EXPECT_EQ(m_admin, plain.dn());
  ASSERT_TRUE(plain.attributeExists("memberOf", true));
  for (const std::string& v : plain["memberOf"]) EXPECT_NE('<', v[0]) << v;
  vorn::ADObject kept = m_binding->fetch(m_admin, attrs, "(objectClass=*)", true);
  for (const std::string& v : kept["memberOf"]) {
    EXPECT_EQ(0u, v.find("<GUID=")) << v;
    EXPECT_NE(std::string::npos, v.find(">;<SID=")) << v;
  }
  // The SID part of the DN reached the object.
  EXPECT_EQ(0u, kept.toString().find("<GUID=")) << kept.toString();
  EXPECT_NE(std::string::npos, kept.toString().find("<SID=")) << kept.toString();
}

TEST_F(SambaDc, TreeDeleteRemovesAnOuWithChildren) {
  const std::string ou = "OU=tree," + m_base;
  removeLeftoverOu(ou);
  ASSERT_EQ(0, ldapadd("dn: " + ou + "\nobjectClass: organizationalUnit\n\ndn: OU=leaf," + ou +
                       "\nobjectClass: organizationalUnit\n\ndn: CN=c1,OU=leaf," + ou + "\nobjectClass: contact\n\n"));
  vorn::ADObject object(ou);
  auto e = vorn_test::caught<LDAPException>([&] { m_binding->remove(object, false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(66, e->rc());
  EXPECT_EQ(0u, std::string(e->what())
                    .find("ldap_result2error ldap_delete_ext " + ou +
                          " : Operation not allowed on non-leaf : 00002015: subtree_delete: "))
      << e->what();
  m_binding->remove(object, true);
  auto gone = vorn_test::caught<LDAPException>([&] { m_binding->fetch(ou, nullptr, "(objectClass=*)", false); });
  ASSERT_TRUE(gone);
  EXPECT_EQ(32, gone->rc());
}

TEST_F(SambaDc, SpecialRdnValuesReadBackAfterAddAndRename) {
  const std::string ou = "OU=esc," + m_base;
  removeLeftoverOu(ou);
  ASSERT_EQ(0, ldapadd("dn: " + ou + "\nobjectClass: organizationalUnit\n\n"));
  rdn_testing::checkRoundTrips(*m_binding, ou, [](vorn::ADObject& o) { o["objectClass"] = "contact"; });
  removeLeftoverOu(ou);
}

TEST_F(SambaDc, RangedValuesOfALargeGroup) {
  const int MEMBERS = 1600;
  const std::string ou = "OU=big," + m_base;
  removeLeftoverOu(ou);
  std::ostringstream ldif;
  ldif << "dn: " << ou << "\nobjectClass: organizationalUnit\n\n";
  for (int i = 0; i < MEMBERS; ++i) ldif << "dn: CN=m" << i << "," << ou << "\nobjectClass: contact\n\n";
  ldif << "dn: CN=biggroup," << ou << "\nobjectClass: group\n";
  for (int i = 0; i < MEMBERS; ++i) ldif << "member: CN=m" << i << "," << ou << "\n";
  ldif << "\n";
  ASSERT_EQ(0, ldapadd(ldif.str()));
  requestExtendedDns();
  const char* attrs[] = {"cn", nullptr};
  vorn::ADObject group = m_binding->fetch("CN=biggroup," + ou, attrs, "(objectClass=*)", false);
  ASSERT_FALSE(group.isNull());
  ASSERT_FALSE(group.guid() == vorn::Guid());

  m_binding->getAttributeValues(group, "member", false);
  ASSERT_EQ(static_cast<size_t>(MEMBERS), group["member"].size());
  for (const std::string& v : group["member"]) EXPECT_EQ(0u, v.find("CN=m")) << v;

  // Asked for a range, Samba answers under that name with the rest.
  std::string request = rangedAttributeName("member", 1500, -1);
  char* asked[] = {const_cast<char*>(request.c_str()), nullptr};
  vorn::LdapMessageHolder result;
  ASSERT_EQ(LDAP_SUCCESS, ldap_search_ext_s(m_binding->handle(), ("CN=biggroup," + ou).c_str(), LDAP_SCOPE_BASE,
                                            "(objectClass=*)", asked, 0, nullptr, nullptr, nullptr, 0, result.out()));
  LDAPMessage* entry = ldap_first_entry(m_binding->handle(), result.get());
  ASSERT_NE(nullptr, entry);
  int low = -7, high = -7;
  vorn::LdapValuesHolder values(findRangedValues(m_binding.get(), entry, "member", &low, &high));
  ASSERT_TRUE(values);
  EXPECT_EQ(1500, low);
  EXPECT_EQ(-1, high);
  EXPECT_EQ(100, ldap_count_values_len(values.get()));
}

}  // namespace
