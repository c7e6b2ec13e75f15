// The LDAP binding against a Samba AD DC (tests/peers/samba-dc.sh, simple
// binds allowed on plain LDAP) in a private network namespace: extended DNs,
// tree delete and ranged values as the directory hands them out.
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
#include "support/net_testing.h"
#include "support/peer_env.h"
#include "support/testenv.h"

namespace {

// The template is built once under this base and copied for every run (the
// script serialises the building).
const char* const DC_BASE = "/tmp/juvo-ldapbind-samba";
const char* const EXTENDED_DN_OID = "1.2.840.113556.1.4.529";

class SambaDc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    m_script = std::string(JUVO_TEST_SOURCE_DIR) + "/peers/samba-dc.sh";
    m_dir = std::string(DC_BASE) + "/run-" + std::to_string(::getpid());
    m_envPrefix = std::string("SAMBA_DC_BASE=") + DC_BASE + " SAMBA_DC_DIR=" + m_dir +
                  " SAMBA_DC_MODEL=single SAMBA_DC_CONF_EXTRA='ldap server require strong auth = no' ";
    vorn_test::runCommand(std::string("mkdir -p ") + DC_BASE);
    std::string out = vorn_test::commandOutput(m_envPrefix + m_script + " start 2>" + DC_BASE + "/start-" +
                                               std::to_string(::getpid()) + ".err");
    m_env = peer_env::exportsOf(out);
    if (m_env.count("SAMBA_DC_ADDR") == 0) {
      std::string err = vorn_test::readFile(std::string(DC_BASE) + "/start-" + std::to_string(::getpid()) + ".err");
      if (err.size() > 1500) err = err.substr(err.size() - 1500);
      GTEST_SKIP() << "the Samba DC did not start: " << err;
    }
    m_started = true;
    m_base = m_env["SAMBA_DC_BASEDN"];
    m_admin = "CN=Administrator,CN=Users," + m_base;
    m_binding.reset(new LDAPBinding());
    m_binding->connectToServer(m_env["SAMBA_DC_ADDR"]);
    m_binding->setServer(m_env["SAMBA_DC_ADDR"]);
    m_binding->bindSimple(m_admin, m_env["SAMBA_DC_ADMIN_PASSWORD"]);
  }
  void TearDown() override {
    m_binding.reset();
    if (m_started) vorn_test::runCommand(m_envPrefix + m_script + " clean >/dev/null 2>&1");
    vorn_test::runCommand("rm -f " + std::string(DC_BASE) + "/start-" + std::to_string(::getpid()) + ".err");
  }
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
    std::string path = m_dir + "/add.ldif";
    vorn_test::writeFile(path, ldif, 0600);
    return vorn_test::runCommand("ldapadd -x -c -H ldap://" + m_env["SAMBA_DC_ADDR"] + " -D '" + m_admin + "' -w '" +
                                 m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' -f " + path + " >/dev/null 2>&1");
  }

  net_testing::PrivateNetns m_ns;
  std::string m_script, m_dir, m_envPrefix, m_base, m_admin;
  std::map<std::string, std::string> m_env;
  bool m_started = false;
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

TEST_F(SambaDc, RangedValuesOfALargeGroup) {
  const int MEMBERS = 1600;
  const std::string ou = "OU=big," + m_base;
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
