// SPN canonicalisation against the Samba AD DC of tests/peers/samba-dc.sh
// that the cases share: accounts made with samba-tool, the domain's AD
// binding and a global-catalog copy of it as the second binding.
#include "juvo/base/include/canonicalspn.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

const char* const DC_SETTINGS = "SAMBA_DC_BASE=/tmp/juvo-spn-samba SAMBA_DC_MODEL=single";
// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc(DC_SETTINGS);
const char* const SPN_LOGGER = "base.krb5spn";

// No domain besides the DC's own is known.
SpnLookedUpBinding noOtherDomain(const std::string&, Binding*) { return SpnLookedUpBinding(); }

class CanonicalSpnSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    for (const char* name : {"SAMBA_DC_ADMIN_PASSWORD", "SAMBA_DC_DIR", "SAMBA_DC_SMB_CONF", "KRB5_CONFIG"})
      m_env[name] = m_dc.value(name);
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"})
      ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << err;
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"));
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_EQ(0, vorn_test::runCommand("printf '%s\\n' '" + m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' | KRB5CCNAME=" +
                                       m_cache + " kinit administrator@SAMDOM.TEST >/dev/null 2>&1"));
    vorn_test::writeFile("/etc/morvex/morvex.conf", "logger.destination: /var/log/juvo-test.log\n"
                                                    "logger.file.flush.frequency: 1\nlog: TRACE\n");
    vorn::Props(false, true);
    ConfigureDestination(true);
    m_context.reset(new KerberosContext());
    m_binding.reset(new ADBinding("samdom.test", m_cache, m_context.get(), false, "", "", false, false));
    m_binding->connect("dc1.samdom.test", "", false);
    m_gc.reset(new ADBinding(*m_binding, true));
    // The accounts, once for the shared DC.
    computer("spnweb", {"host/spnweb", "host/spnweb.samdom.test"});
    computer("spncase", {"cifs/spncase", "CIFS/spncase.samdom.test"});
  }
  void TearDown() override {
    m_gc.reset();
    m_binding.reset();
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
  }
  std::string tool(const std::string& args) {
    return vorn_test::commandOutput("samba-tool " + args + " -H " + m_env["SAMBA_DC_DIR"] +
                                    "/dc/private/sam.ldb -s " + m_env["SAMBA_DC_SMB_CONF"] + " 2>&1; echo rc=$?");
  }
  void computer(const std::string& name, const std::vector<std::string>& spns) {
    std::string args = "computer add " + name;
    for (const std::string& spn : spns) args += " --service-principal-name=" + spn;
    const std::string out = tool(args);
    ASSERT_TRUE(out.find("rc=0") != std::string::npos || out.find("already exists") != std::string::npos) << out;
  }
  std::string canonical(const std::string& name) {
    CanonicalSpn spn(name);
    return CanonicalSpn::canonicalize(spn, m_binding.get(), m_gc.get(), noOtherDomain);
  }
  std::vector<std::string> spnLog() { return log_testing::loggerLines(SPN_LOGGER, "/var/log/juvo-test.log"); }
  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : spnLog()) n += l == line;
    return n;
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::map<std::string, std::string> m_env;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<ADBinding> m_binding;
  std::unique_ptr<ADBinding> m_gc;
};

TEST_F(CanonicalSpnSamba, CanonicalPrincipals) {
  struct Case {
    const char* name;
    const char* canonical;
  };
  const Case cases[] = {
      // A short host becomes the owner's fully qualified value.
      {"host/spnweb", "host/spnweb.samdom.test@SAMDOM.TEST"},
      {"host/spnweb.samdom.test", "host/spnweb.samdom.test@SAMDOM.TEST"},
      // Found through the host alias; the caller's service stays.
      {"http/spnweb", "http/spnweb@SAMDOM.TEST"},
      {"HTTP/spnweb.samdom.test", "HTTP/spnweb.samdom.test@SAMDOM.TEST"},
      // Not in the alias list: searched only as given.
      {"MSSQLSvc/spnweb.samdom.test:1433", ""},
      // The fully qualified value differs in letter case: not expanded.
      {"cifs/spncase", "cifs/spncase@SAMDOM.TEST"},
      {"nohost", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.canonical, canonical(c.name)) << c.name;
  // Each line once for the computers and once for the persons.
  EXPECT_EQ(2, count("DEBUG service 'http' is in SPNMappings of host")) << log_testing::joined(spnLog());
  EXPECT_EQ(0, count("DEBUG Searching for SPN host/spnweb.samdom.test:1433 for object category Computer"));
  EXPECT_EQ(1, count("DEBUG Searching for SPN MSSQLSvc/spnweb.samdom.test:1433 for object category Computer"));
  EXPECT_EQ(2, count("DEBUG Invalid service principal name format: nohost"));
}

TEST_F(CanonicalSpnSamba, ObjectFoundThroughBothBindingsCountsOnce) {
  CanonicalSpn spn("host/spnweb.samdom.test");
  SpnObjectList both = CanonicalSpn::findObjsWithSpn(spn, m_binding.get(), m_gc.get(), noOtherDomain, "Computer");
  ASSERT_EQ(1u, both->size()) << log_testing::joined(spnLog());
  EXPECT_EQ("CN=spnweb,CN=Computers,DC=samdom,DC=test", both->front().getString(AD_DN, ""));
  // The global catalog's DN-only answer alone is read again in full through
  // the binding that the lookup gives for its domain, released at the end.
  int lookups = 0, releases = 0;
  SpnBindingLookup lookup = [&](const std::string& domain, Binding*) {
    SpnLookedUpBinding found;
    if (domain != "SAMDOM.TEST") return found;
    ++lookups;
    found.binding = m_binding.get();
    found.release = [&](Binding*) { ++releases; };
    return found;
  };
  SpnObjectList gcOnly = CanonicalSpn::findObjsWithSpn(spn, nullptr, m_gc.get(), lookup, "Computer");
  ASSERT_EQ(1u, gcOnly->size());
  EXPECT_TRUE(gcOnly->front().attributeExists("userAccountControl", true));
  EXPECT_EQ(1, lookups);
  EXPECT_EQ(1, releases);
  // No binding for the domain: the object is dropped with a line.
  EXPECT_EQ(0u, CanonicalSpn::findObjsWithSpn(spn, nullptr, m_gc.get(), noOtherDomain, "Computer")->size());
  EXPECT_EQ(1, count("DEBUG Failed to fetch object 'CN=spnweb,CN=Computers,DC=samdom,DC=test':No such domain: "
                     "SAMDOM.TEST"))
      << log_testing::joined(spnLog());
}

TEST_F(CanonicalSpnSamba, TwoOwnersAreRefusedNamingBoth) {
  const std::string user = tool("user create spnsvc 'Pa55-word-Spn!'");
  ASSERT_TRUE(user.find("rc=0") != std::string::npos || user.find("already exists") != std::string::npos) << user;
  const std::string first = tool("spn add dup/spnshared spnsvc");
  // samba-tool refuses a second holder; the directory itself is asked too.
  vorn_test::writeFile(m_dir.file("dup.py"),
                       "import sys, ldb, samba.auth\nfrom samba.samdb import SamDB\nfrom samba.param import LoadParm\n"
                       "lp = LoadParm()\nlp.load(sys.argv[2])\n"
                       "db = SamDB(url=sys.argv[1], lp=lp, session_info=samba.auth.system_session())\n"
                       "m = ldb.Message()\nm.dn = ldb.Dn(db, 'CN=spnweb,CN=Computers,DC=samdom,DC=test')\n"
                       "m['spn'] = ldb.MessageElement('dup/spnshared', ldb.FLAG_MOD_ADD, 'servicePrincipalName')\n"
                       "db.modify(m)\n");
  const std::string second = vorn_test::commandOutput("/usr/bin/python3 " + m_dir.file("dup.py") + " " + m_env["SAMBA_DC_DIR"] +
                                                      "/dc/private/sam.ldb " + m_env["SAMBA_DC_SMB_CONF"] +
                                                      " 2>&1; echo rc=$?");
  if (second.find("rc=0") == std::string::npos)
    GTEST_SKIP() << "the DC keeps SPNs unique: " << first << second;
  EXPECT_EQ("", canonical("dup/spnshared"));
  // The owners in the order of their GUIDs.
  const std::string svc = "CN=spnsvc,CN=Users,DC=samdom,DC=test; ", web = "CN=spnweb,CN=Computers,DC=samdom,DC=test; ";
  const std::string text = "ERROR Found 2 computers/service accounts [%s] with service principal name dup/spnshared";
  EXPECT_EQ(1, count(vorn::format(text.c_str(), (svc + web).c_str())) +
                   count(vorn::format(text.c_str(), (web + svc).c_str())))
      << log_testing::joined(spnLog());
}

}  // namespace
