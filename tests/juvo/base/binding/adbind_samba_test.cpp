// The AD binding against the Samba AD DC of tests/peers/samba-dc.sh that the
// cases share, in the program's network namespace, with the DC's DNS in a
// private resolv.conf and hosts file and the recipe's krb5.conf: the
// connection road, the global catalog, the domain check, the Kerberos bind
// from a cache or a password, the reporting to the DC locator, removeSubtree,
// and the machine cache refilled from a keytab the DC exported.
#include "juvo/base/include/adbind.h"

#include <lber.h>
#include <ldap.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adhelpers.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// Built once for these tests and copied for every run.
const char* const DC_SETTINGS = "SAMBA_DC_BASE=/tmp/juvo-adbind-samba SAMBA_DC_MODEL=single";
// The DC that every case of this program joins (but the read-only one's).
const samba_dc_testing::SharedSambaDc g_dc(DC_SETTINGS);
// SetUp compares this with the name of the running test, so it must match the TEST_F of the
// read-only case letter for letter. With a mismatch that case would run on the shared DC and find
// m_own null when it starts its read-only DC.
const char* const RODC_CASE = "ReadOnlyServerRefusesChangesUntilSteeredToAWritableOne";
const char* const EXTENDED_DN_OID = "1.2.840.113556.1.4.529";
const char* const SD_FLAGS_OID = "1.2.840.113556.1.4.801";
const char* const LOGGER = "base.bind.ad";

// Every case starts with a running DC, an administrator's ticket in a cache of its own and a
// Kerberos context. When samba, the namespace or the DC is not to be had, the case is skipped;
// when the name files or kinit fail, it fails.
class ADBindingSamba : public netstate_testing::LocatorTest {
 protected:
  // The order of the steps matters: the namespace comes before the DC, and the name files and
  // KRB5_CONFIG come before kinit, which relies on them. The context comes last, because the krb5
  // library reads KRB5_CONFIG when a context is created and a later change of the variable would
  // not reach it.
  void SetUp() override {
    LocatorTest::SetUp();
    // A fatal failure or a skip inside the base class's SetUp returns only from that function, so
    // its outcome has to be asked for before going on.
    if (HasFatalFailure() || IsSkipped()) return;
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    if (::testing::UnitTest::GetInstance()->current_test_info()->name() == std::string(RODC_CASE)) {
      // Joining a read-only DC changes the DC it joins for good: that case
      // has a DC of its own, in a network namespace of its own.
      m_ns.reset(new net_testing::PrivateNetns());
      if (!m_ns->ok()) GTEST_SKIP() << "no private network namespace: " << m_ns->reason();
      m_own.reset(new samba_dc_testing::SambaDc(samba_dc_testing::OWN_DC, DC_SETTINGS));
      m_dc = m_own.get();
    } else {
      m_dc = &m_shared;
    }
    std::string why;
    if (!m_dc->start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    // The cases read these from m_env by name. A name that is not in this list would give an empty
    // string there without any error, so add it here first.
    for (const char* name : {"SAMBA_DC_ADDR", "SAMBA_DC_ADMIN_PASSWORD", "SAMBA_DC_DIR", "SAMBA_DC_SMB_CONF",
                             "KRB5_CONFIG"})
      m_env[name] = m_dc->value(name);
    // Discovery asks this resolver for the domain's DCs, and the hosts entry on the next line
    // gives dc1 the same address 127.0.0.2.
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n"));
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_EQ(0, kinit(m_cache)) << "kinit of the administrator failed";
    // Without extra settings this still matters: the fixture's own config adds the log levels and
    // the audit trail that adLines and audited depend on.
    config("");
    m_context.reset(new KerberosContext());
  }
  // This runs after a SetUp that stopped early too, when some of the pointers are still null;
  // reset does nothing then. The base class comes last, as it did its part first.
  void TearDown() override {
    m_context.reset();
    // A DC of the case's own stops inside its namespace.
    m_own.reset();
    // Only after m_own is gone: the DC has to be stopped while its namespace is still there.
    m_ns.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }
  int kinit(const std::string& cache) {
    // KRB5CCNAME is set for this one command, so the program's own environment stays as it is. The
    // status of a pipe is that of its last command, so 0 means that kinit itself succeeded,
    // whatever printf returned.
    return vorn_test::runCommand("printf '%s\\n' '" + m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' | KRB5CCNAME=" + cache +
                                 " kinit administrator@SAMDOM.TEST >/dev/null 2>&1");
  }
  // A computer account with keys and the host's settings naming it as the
  // joined machine; the machine's cache (the DC helper's kinit filled it) is
  // removed, so the binding refills it from the keytab.
  void machineAccount(const std::string& host) {
    samba_dc_testing::MachineAccount machine;
    std::string why;
    // A failed ASSERT in a helper ends only the helper. The cases that call this one therefore
    // check HasFatalFailure before they go on.
    ASSERT_TRUE(m_dc->addMachine(host, &machine, &why)) << why;
    // Cache names have the form FILE:path. The unlink below needs the bare path, so substr(5) cuts
    // off the five characters of "FILE:"; a cache of another type would not work here.
    m_machineCache = machine.cache;
    ::unlink(machine.cache.substr(5).c_str());
    config(machine.becomeHost());
  }
  // Deletes dn and everything below it, when an earlier, failed run left it
  // on the shared DC.
  void removeTree(const std::string& dn) { m_dc->removeTree(dn); }
  // The locator's, the binding's and the audit trail's lines at every level.
  void config(const std::string& extra) {
    // This hides the base class's config, so a plain config call in a case keeps the log levels.
    // The extra text is appended as it is, which is why callers end each of their settings with a
    // newline.
    LocatorTest::config("log.base.bind.ad: TRACE\nlog.diag.base.bind.ad: TRACE\nlog.client.audittrail: TRACE\n"
                        "audittrail.targets: 2\n" +
                        extra);
  }
  std::vector<std::string> adLines() { return lines(LOGGER); }
  size_t count(const std::vector<std::string>& all, const std::string& line) {
    // Lines must be equal as a whole, not just contain the text. Each comparison gives 0 or 1,
    // which is added up.
    size_t n = 0;
    for (const std::string& l : all) n += l == line;
    return n;
  }
  // The position of the first log line (any logger) containing text; npos when none.
  size_t position(const std::string& text) {
    // The index counts over the lines of all loggers together, so two positions can be compared to
    // tell which event was logged first.
    std::vector<std::string> all = log_testing::logBodies();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return i;
    return std::string::npos;
  }
  // An audit-trail line (written without a logger name) containing text.
  bool audited(const std::string& text) {
    // Both texts must be in the same line; a marker in one line and the wanted text in another do
    // not count.
    for (const std::string& l : log_testing::logBodies())
      if (l.find("AUDIT_TRAIL|") != std::string::npos && l.find(text) != std::string::npos) return true;
    return false;
  }

  samba_dc_testing::SambaDc m_shared;
  // Declared before m_own, so that even without TearDown the DC would be destroyed first and its
  // namespace after it.
  std::unique_ptr<net_testing::PrivateNetns> m_ns;
  std::unique_ptr<samba_dc_testing::SambaDc> m_own;
  // Points to m_shared or to the object m_own holds and owns neither. It is set in SetUp and must
  // not be used once m_own has been reset.
  samba_dc_testing::SambaDc* m_dc = nullptr;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  // Filled by machineAccount only, and empty in the cases that do not call it.
  std::string m_machineCache;
  std::map<std::string, std::string> m_env;
  std::unique_ptr<KerberosContext> m_context;
};

// The LDAP library takes a list of attribute names that ends with a null pointer, and so do the
// lists in the cases below.
const char* ROOT_ATTRS[] = {"defaultNamingContext", nullptr};

// Nothing is connected by the constructor: the functional level is -1 until the first fetch, which
// discovers dc1, binds with the administrator's ticket and stores server, level, time and
// principal. The empty DN in that fetch is the rootDSE, the entry in which an LDAP server
// describes itself.
TEST_F(ADBindingSamba, TheRoadConnectsOnDemandAndSetsTheControls) {
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "", "", false, false);
  EXPECT_EQ(-1, b.getDomainFunctionality());
  vorn::ADObject root = b.fetch("", ROOT_ATTRS, "(objectclass=*)", false);
  ASSERT_FALSE(root.isNull());
  EXPECT_EQ("DC=samdom,DC=test", root.getString("defaultNamingContext", ""));
  EXPECT_TRUE(log_testing::contains(adLines(), "DEBUG Connected root=DC=samdom,DC=test, domain=SAMDOM.TEST functionality=4"))
      << log_testing::joined(adLines());
  EXPECT_TRUE(logged("TRACE NST:reportSuccess: dc1.samdom.test"));
  EXPECT_EQ("dc1.samdom.test", b.getServer());
  EXPECT_EQ(4, b.getDomainFunctionality());
  EXPECT_NE(0, b.getConnectTime());
  EXPECT_EQ("administrator@SAMDOM.TEST", b.getUserPrincipal());
  EXPECT_TRUE(audited("|Olvanti Suite|Trusted Path|1.0|2700|"));
  EXPECT_TRUE(audited("server=ldap/dc1.samdom.test@SAMDOM.TEST"));
  // The port in a socket address is in network byte order, hence ntohs before it is compared with
  // 389.
  EXPECT_EQ(389, ntohs(b.getPeerAddress().sin_port));

  b.fetch("", ROOT_ATTRS, "(objectclass=*)", false);
  // Counted over the whole case, so one line after two fetches shows that the second fetch did not
  // connect again.
  EXPECT_EQ(1u, count(adLines(), "DEBUG Connecting to dc1.samdom.test:389")) << "the connection is reused";

  // Exactly the extended-DN control (critical) and the SD-flags control.
  for (unsigned flags : {0u, 5u, 5u}) {
    // The first round, 0, leaves the binding's default alone, which shows up as 4 below. The value
    // 5 is set twice to show that setting it replaces the control and does not add another one.
    if (flags) b.setSDFlags(flags);
    LDAPControl** controls = nullptr;
    // The library hands out a copy of the list, which the caller has to release;
    // ldap_controls_free does so at the end of the round.
    ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(b.handle(), LDAP_OPT_SERVER_CONTROLS, &controls));
    std::map<std::string, LDAPControl*> byOid;
    size_t n = 0;
    // The controls are counted apart from the map, because two controls with the same OID would
    // fall together in the map and a duplicate would go unnoticed.
    for (LDAPControl** c = controls; c && *c; ++c, ++n) byOid[(*c)->ldctl_oid] = *c;
    EXPECT_EQ(2u, n);
    ASSERT_EQ(1u, byOid.count(EXTENDED_DN_OID));
    ASSERT_EQ(1u, byOid.count(SD_FLAGS_OID));
    EXPECT_NE(0, byOid[EXTENDED_DN_OID]->ldctl_iscritical);
    // The control's value in BER: a sequence (0x30) of 3 bytes that holds an integer (0x02) of 1
    // byte, the flags. With flags 5 the bytes are 30 03 02 01 05.
    const char expected[] = {0x30, 0x03, 0x02, 0x01, static_cast<char>(flags ? flags : 4)};
    EXPECT_EQ(std::string(expected, 5),
              std::string(byOid[SD_FLAGS_OID]->ldctl_value.bv_val, byOid[SD_FLAGS_OID]->ldctl_value.bv_len));
    ldap_controls_free(controls);
  }

  // With "$" as the domain the binding accepts the domain of the server it is given: after the
  // fetch getDomain answers SAMDOM.TEST.
  ADBinding any("$", m_cache, m_context.get(), false, "dc1.samdom.test", "", false, false);
  any.fetch("", ROOT_ATTRS, "(objectclass=*)", false);
  EXPECT_EQ("SAMDOM.TEST", any.getDomain());
}

TEST_F(ADBindingSamba, GlobalCatalogCopySearchesTheForest) {
  ADBinding dc("samdom.test", m_cache, m_context.get(), false, "", "", false, false);
  // The source has not connected and names no server, so the copy has to find its global catalog
  // by itself when the search runs.
  ADBinding gc(dc, true);
  EXPECT_EQ("SAMDOM.TEST", gc.getDomain());
  EXPECT_EQ("", gc.getServer());
  EXPECT_TRUE(gc.isGC());
  const char* attrs[] = {"dc", nullptr};
  // An empty base with subtree scope (2) covers the whole forest. An ordinary LDAP connection on
  // port 389 would treat the empty DN as the rootDSE, so the three names below also show that a
  // global catalog answered.
  vorn::ADObjectList domains = gc.search("(objectclass=domain)", "", attrs, 2, 0, false, false);
  ASSERT_FALSE(domains.isNull());
  // The domain and the forest's application partitions.
  std::set<std::string> dns;
  // Collected in a set, since a server may return the entries in any order.
  for (vorn::ADObjectList::iterator it = domains.begin(); it != domains.end(); ++it) dns.insert(it->dn());
  EXPECT_EQ((std::set<std::string>{"DC=samdom,DC=test", "DC=DomainDnsZones,DC=samdom,DC=test",
                                   "DC=ForestDnsZones,DC=samdom,DC=test"}),
            dns);
  EXPECT_EQ(3268, ntohs(gc.getPeerAddress().sin_port));
  EXPECT_TRUE(log_testing::contains(adLines(),
                                    "DIAG Attempting connection to GC in forest 'SAMDOM.TEST', server '', site ''"))
      << log_testing::joined(adLines());
}

TEST_F(ADBindingSamba, WrongDomain) {
  ADBinding b("OTHER.TEST", m_cache, m_context.get(), false, "", "", false, false);
  try {
    // With the last argument true only the named server is tried, so the error of the domain check
    // itself reaches the caller.
    b.connect("dc1.samdom.test", "", true);
    ADD_FAILURE() << "connected";
  } catch (const vorn::BadDataException& e) {
    EXPECT_STREQ("Connected to wrong domain. Expected OTHER.TEST, connected to SAMDOM.TEST", e.what());
  }
  EXPECT_FALSE(b.isConnected());
  try {
    // With false the road goes on to discovery after the refusal. No DNS record exists for
    // OTHER.TEST, so the caller sees the lookup's error -11 and not the mismatch.
    b.connect("dc1.samdom.test", "", false);
    ADD_FAILURE() << "connected";
  } catch (const LDAPException& e) {
    EXPECT_EQ(-11, e.rc());
    EXPECT_STREQ("Cannot resolve LDAP service providers for 'OTHER.TEST'. Check DNS.", e.what());
  }
}

TEST_F(ADBindingSamba, PasswordBindUsesAPrivateCacheOnce) {
  // A second context looks at the binding's cache from outside. This works because MEMORY caches
  // belong to the process and not to one context.
  KerberosContext probe;
  std::string name;
  {
    ADBinding b("samdom.test", "Administrator", m_env["SAMBA_DC_ADMIN_PASSWORD"], m_context.get(), "", false, "",
                false);
    name = b.getCCacheName();
    EXPECT_EQ(0u, name.find("MEMORY:0x")) << name;
    EXPECT_FALSE(b.fetch("", ROOT_ATTRS, "(objectclass=*)", false).isNull());
    // The first bind used up the password; from then on the ticket in the private cache is all the
    // binding has to bind with.
    EXPECT_FALSE(b.holdsPassword());
    b.connect("", "", false);
    EXPECT_TRUE(b.isConnected()) << "a reconnect binds from the cache";
    krb5_ccache cache = nullptr;
    krb5_principal principal = nullptr;
    // Resolving a MEMORY name succeeds even if no such cache exists, so the proof is the
    // principal: only an initialized cache has one. The same two calls after the block show that
    // the cache is gone.
    ASSERT_EQ(0, krb5_cc_resolve(probe.context, name.c_str(), &cache));
    EXPECT_EQ(0, krb5_cc_get_principal(probe.context, cache, &principal));
    krb5_free_principal(probe.context, principal);
    krb5_cc_close(probe.context, cache);
  }
  krb5_ccache cache = nullptr;
  krb5_principal principal = nullptr;
  ASSERT_EQ(0, krb5_cc_resolve(probe.context, name.c_str(), &cache));
  EXPECT_NE(0, krb5_cc_get_principal(probe.context, cache, &principal)) << "destroyed with the binding";
  krb5_cc_close(probe.context, cache);

  // The constructor does not check the password. The error comes from the fetch, as the first
  // operation that has to bind.
  ADBinding wrong("samdom.test", "Administrator", "not-the-password", m_context.get(), "", false, "", false);
  try {
    wrong.fetch("", ROOT_ATTRS, "(objectclass=*)", false);
    ADD_FAILURE() << "bound";
  } catch (const BaseException& e) {
    EXPECT_STREQ("bad password", e.what());
    EXPECT_EQ(1030, e.rc());
  }

  // The failed logon left dc1 reported failed: name it.
  ADBinding missing("samdom.test", "FILE:" + m_dir.file("none"), m_context.get(), false, "dc1.samdom.test", "",
                    false, false);
  try {
    missing.fetch("", ROOT_ATTRS, "(objectclass=*)", false);
    ADD_FAILURE() << "bound";
  } catch (const KerberosException& e) {
    // The library's own code for a cache file that does not exist reaches the caller unchanged.
    EXPECT_EQ(KRB5_FCC_NOFILE, e.rc());
  }
}

TEST_F(ADBindingSamba, CopiesConnectAfterTheirSourceIsGone) {
  std::unique_ptr<ADBinding> source(new ADBinding("samdom.test", "Administrator", m_env["SAMBA_DC_ADMIN_PASSWORD"],
                                                  "", false, "", nullptr, false));
  // This bind fills the source's private cache. The source was given no context, so it made its
  // own; the copies can bind later only if both outlive it.
  ASSERT_FALSE(source->fetch("", ROOT_ATTRS, "(objectclass=*)", false).isNull());
  ADBinding sameDomain("samdom.test", *source);
  ADBinding gc(*source, true);
  source.reset();
  EXPECT_FALSE(sameDomain.fetch("", ROOT_ATTRS, "(objectclass=*)", false).isNull());
  EXPECT_FALSE(gc.fetch("", ROOT_ATTRS, "(objectclass=*)", false).isNull());
  EXPECT_EQ(3268, ntohs(gc.getPeerAddress().sin_port));
}

TEST_F(ADBindingSamba, UnsealedBindIsRefused) {
  config("kelvard.ldap.packet.encrypt: DISABLED\n");
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "dc1.samdom.test", "", false, false);
  try {
    b.connect("", "", false);
    ADD_FAILURE() << "bound";
  } catch (const LDAPException& e) {
    // 8 is the LDAP result strongAuthRequired: the server itself turns down a bind without signing
    // or sealing. The audit trail records it under 2701, where a successful bind has 2700.
    EXPECT_EQ(8, e.rc()) << e.what();
  }
  EXPECT_TRUE(audited("|Trusted Path|1.0|2701|"));
}

TEST_F(ADBindingSamba, ADeadPreferredServerIsReportedBeforeTheDC) {
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "127.0.0.9", "", false, false);
  b.connect("", "", false);
  EXPECT_EQ("dc1.samdom.test", b.getServer());
  // Each position is that of the first match. Both are checked against npos before they are
  // compared, because npos is the largest size_t and would make the comparison meaningless.
  const size_t failure = position("NST:reportFailure: 127.0.0.9");
  const size_t dc1 = position("Connecting to dc1.samdom.test:389");
  ASSERT_NE(std::string::npos, failure) << log_testing::joined(lines());
  ASSERT_NE(std::string::npos, dc1);
  EXPECT_LT(failure, dc1);
  const std::string head = "DIAG connectToServiceInDomain: Failed to connect to 127.0.0.9:389: ";
  const std::string tail = "; tryPreferredServerOnly:0.";
  // The text between head and tail is the system's reason and may vary, so only the two ends are
  // compared. The size check demands that there is some reason between them.
  bool found = false;
  for (const std::string& l : adLines())
    found |= l.size() > head.size() + tail.size() && l.compare(0, head.size(), head) == 0 &&
             l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
  EXPECT_TRUE(found) << log_testing::joined(adLines());
}

// Adds an entry through the binding.
void addEntry(ADBinding& b, const std::string& dn, const std::string& objectClass) {
  vorn::ADObject o(dn);
  o["objectClass"] = objectClass;
  b.add(o);
}

TEST_F(ADBindingSamba, RemoveSubtreeTakesPassesAndKeepsTheRoot) {
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "", "", false, false);
  const std::string top = "OU=top,DC=samdom,DC=test";
  // Left by an earlier run: the subtree's root and the user stay.
  removeTree(top);
  removeTree("CN=lonely,CN=Users,DC=samdom,DC=test");
  // Parents are added before their children, since an LDAP server refuses an entry whose parent
  // does not exist. The removal has to go the other way, from the leaves up.
  addEntry(b, top, "organizationalUnit");
  addEntry(b, "OU=mid," + top, "organizationalUnit");
  addEntry(b, "CN=c1,OU=mid," + top, "contact");
  addEntry(b, "OU=low,OU=mid," + top, "organizationalUnit");
  addEntry(b, "CN=c2,OU=low,OU=mid," + top, "contact");
  vorn::ADObject root(top);
  removeSubtree(b, root, false);
  // "1.1" is LDAP's way to ask for no attributes at all, for when only the DNs matter.
  const char* attrs[] = {"1.1", nullptr};
  vorn::ADObjectList left = b.search("(objectclass=*)", top, attrs, 2, 0, false, false);
  // A subtree search returns its base as well, so one entry means that just the root is left.
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(top, left.begin()->dn());

  ASSERT_EQ(0, vorn_test::runCommand("samba-tool user create lonely 'Lonely-pass-1' -H " + m_env["SAMBA_DC_DIR"] +
                                     "/dc/private/sam.ldb -s " + m_env["SAMBA_DC_SMB_CONF"] + " >/dev/null 2>&1"));
  const std::string user = "CN=lonely,CN=Users,DC=samdom,DC=test";
  const char* uacAttrs[] = {"userAccountControl", nullptr};
  vorn::ADObject lonely = b.fetch(user, uacAttrs, "(objectclass=*)", false);
  ASSERT_FALSE(lonely.isNull());
  // 0x2 is the bit for a disabled account. It must be clear beforehand, or finding it set after
  // removeSubtree would prove nothing.
  EXPECT_EQ(0, lonely.getInt("userAccountControl", 0) & 0x2);
  removeSubtree(b, lonely, true);
  vorn::ADObject after = b.fetch(user, uacAttrs, "(objectclass=*)", false);
  ASSERT_FALSE(after.isNull()) << "the root stays";
  EXPECT_EQ(0x2, after.getInt("userAccountControl", 0) & 0x2);
}

// The entry is in the directory the binding reads.
bool exists(ADBinding& b, const std::string& dn) {
  const char* attrs[] = {"1.1", nullptr};
  try {
    return !b.fetch(dn, attrs, "(objectclass=*)", false).isNull();
  } catch (const LDAPException& e) {
    // Only "no such object" counts as absent. Any other error is passed on, so that a broken
    // connection is not mistaken for a deleted entry.
    if (e.rc() != LDAP_NO_SUCH_OBJECT) throw;
    return false;
  }
}

TEST_F(ADBindingSamba, RemoveSubtreeOfAComputerRunsAsTheMachine) {
  machineAccount("pc1");
  ASSERT_FALSE(HasFatalFailure());
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "", "", false, false);
  const std::string pc = "CN=pc1,CN=Computers,DC=samdom,DC=test";
  addEntry(b, "CN=svc," + pc, "serviceConnectionPoint");
  // The root carries its classes into removeSubtree, which treats a computer differently from the
  // plain container of the case before.
  const char* attrs[] = {"objectClass", nullptr};
  vorn::ADObject root = b.fetch(pc, attrs, "(objectclass=*)", false);
  ASSERT_FALSE(root.isNull());
  // The computer's own account may delete below its object.
  removeSubtree(b, root, false);
  EXPECT_FALSE(exists(b, "CN=svc," + pc));
  EXPECT_TRUE(audited("user=pc1$@SAMDOM.TEST")) << "the deletes ran as the machine";
  EXPECT_EQ("administrator@SAMDOM.TEST", b.getUserPrincipal());
  // klist -s prints nothing and succeeds only while the cache holds a valid ticket; the second
  // klist then checks whose it is. Together they show that the machine's logon did not overwrite
  // the caller's cache.
  EXPECT_EQ(0, vorn_test::runCommand("KRB5CCNAME=" + m_cache + " klist -s && KRB5CCNAME=" + m_cache +
                                     " klist | grep -q 'Default principal: administrator@SAMDOM.TEST'"))
      << "the caller's cache keeps its ticket";
  EXPECT_FALSE(b.fetch(pc, attrs, "(objectclass=*)", false).isNull()) << "the root stays";
}

TEST_F(ADBindingSamba, MachineCacheIsRefilledFromTheKeytabAndConfirmedByABinding) {
  machineAccount("ws01");
  ASSERT_FALSE(HasFatalFailure());
  const std::string cache = m_machineCache;
  // machineAccount deleted the file behind this name, so the call has to log on from the keytab.
  // No binding is made in this case itself, so the connection and the audit line checked below
  // stem from this call.
  EXPECT_EQ(cache, getMachineCCache());
  const std::string out = vorn_test::commandOutput("klist -c " + cache + " 2>&1");
  EXPECT_NE(std::string::npos, out.find("Default principal: ws01$@SAMDOM.TEST")) << out;
  EXPECT_NE(std::string::npos, out.find("krbtgt/SAMDOM.TEST@SAMDOM.TEST")) << out;
  EXPECT_TRUE(log_testing::contains(adLines(), "DEBUG Connected root=DC=samdom,DC=test, domain=SAMDOM.TEST functionality=4"))
      << log_testing::joined(adLines());
  EXPECT_TRUE(audited("user=ws01$@SAMDOM.TEST")) << "the binding bound as the machine";
}

TEST_F(ADBindingSamba, ReadOnlyServerRefusesChangesUntilSteeredToAWritableOne) {
  std::string why;
  if (!m_own->startRodc(&why) || m_own->value("SAMBA_RODC_ADDR").empty())
    GTEST_SKIP() << "the read-only DC did not start: " << why;
  // The new text replaces the earlier hosts file as a whole, which is why dc1 is listed again next
  // to rodc1.
  ASSERT_TRUE(dns_testing::bindFileOver(
      "/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n127.0.0.10 rodc1.samdom.test rodc1\n"));
  ADBinding b("samdom.test", m_cache, m_context.get(), false, "rodc1.samdom.test", "", false, false);
  const char* attrs[] = {"1.1", nullptr};
  vorn::ADObjectList users = b.search("(objectclass=user)", "CN=Users,DC=samdom,DC=test", attrs, 1, 0, false, false);
  ASSERT_FALSE(users.isNull());
  EXPECT_FALSE(users.empty());
  EXPECT_EQ("rodc1.samdom.test", b.getServer());
  EXPECT_FALSE(b.isWritable());

  const std::string dn = "OU=written,DC=samdom,DC=test";
  try {
    addEntry(b, dn, "organizationalUnit");
    ADD_FAILURE() << "added on the read-only DC";
  } catch (const LDAPException& e) {
    EXPECT_STREQ("The DC rodc1.samdom.test is not writable", e.what());
    // rc 0 with this message means that the binding refused by itself, without an LDAP result from
    // the server.
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_FALSE(exists(b, dn)) << "nothing was sent";

  connectToWritable(b);
  EXPECT_TRUE(log_testing::contains(adLines(), "DEBUG Preferred server rodc1.samdom.test is not writable"))
      << log_testing::joined(adLines());
  EXPECT_EQ("dc1.samdom.test", b.getServer());
  // Kerberos requests for the domain are steered to the writable DC as well, not just the LDAP
  // connection.
  EXPECT_EQ("dc1.samdom.test", NetworkState::getForcedKdc("samdom.test"));
  addEntry(b, dn, "organizationalUnit");
  EXPECT_TRUE(exists(b, dn));
}

// Exposes one server of the road.
class RoadStep : public ADBinding {
 public:
  // The cache does not exist, so a bind with it could not succeed. The four calls in the case
  // below pass only because no bind is tried.
  explicit RoadStep(KerberosContext* context)
      : ADBinding("samdom.test", "FILE:/nonexistent", context, false, "", "", false, false) {}
  using ADBinding::connectAndAuthenticate;
};

TEST_F(ADBindingSamba, OtherServicesOnlyWarn) {
  RoadStep b(m_context.get());
  for (ServiceType type : {ServiceType::KDC, ServiceType::KPasswd, ServiceType::SMB, ServiceType::NTP})
    b.connectAndAuthenticate(HostPort("dc1.samdom.test", "", 389, 0, 0), 389, static_cast<unsigned>(type));
  EXPECT_EQ(4u, count(adLines(), "WARN Connecting to Service Without authentication"));
  EXPECT_FALSE(b.isConnected());
}

// Whether a server serves a domain is the DC locator's record of it: a
// server without a live record is sniffed, once.
TEST_F(ADBindingSamba, ServerInDomainAsksTheLocator) {
  config("kelvard.udp.timeout: 1\n");
  struct Case {
    const char* server;
    const char* domain;
    bool serves;
  } cases[] = {
      {"DC1.samdom.test", "samdom.test", true}, {"dc1.samdom.test", "SAMDOM.TEST", true},
      {"dc1.samdom.test", "other.test", false}, {"", "samdom.test", false},
      {"127.0.0.9", "samdom.test", false},
  };
  // The order counts: the first case sniffs dc1 and leaves a record, and the next two are answered
  // from it, whatever the case of the letters or the domain asked for. The count of one sniff
  // below relies on this.
  for (const Case& c : cases) {
    EXPECT_EQ(c.serves, ServerInDomain(c.server, c.domain)) << c.server << " " << c.domain;
    const std::string notHosted =
        std::string("DEBUG ServerInDomain: Server ") + c.server + " does not host AD domain " + c.domain;
    EXPECT_EQ(!c.serves, log_testing::contains(adLines(), notHosted)) << notHosted;
  }
  const std::string sniffed = "TRACE Sniff DC dc1.samdom.test, Domain  to=1.000000 secs";
  EXPECT_EQ(1u, count(lines(), sniffed)) << log_testing::joined(lines());
  // A DC reported failed is sniffed again.
  NetworkState::reportFailure("dc1.samdom.test");
  EXPECT_TRUE(ServerInDomain("dc1.samdom.test", "samdom.test"));
  EXPECT_EQ(2u, count(lines(), sniffed));
}

// A preferred server that fails with a Kerberos error that is not fatal,
// and no DC from discovery: the road ends with that very error, or with
// "reconnect failed" when the error was that no KDC could be reached.
TEST_F(ADBindingSamba, APreferredServersKerberosErrorEndsTheRoadWhenNoOtherDCIsFound) {
  // The KDC on a port where nothing listens.
  std::string conf = vorn_test::readFile(m_env["KRB5_CONFIG"]);
  // Makes sure that the DC's configuration could be read before the text is replaced by one whose
  // KDC address has no listener.
  ASSERT_NE(std::string::npos, conf.find("[realms]")) << conf;
  conf = "[libdefaults]\n\tdefault_realm = SAMDOM.TEST\n\tdns_lookup_kdc = false\n\tdns_lookup_realm = false\n"
         "[realms]\n\tSAMDOM.TEST = {\n\t\tkdc = 127.0.0.2:9\n\t}\n";
  vorn_test::writeFile(m_dir.file("unreachable.conf"), conf, 0644);
  vorn_test::writeFile(m_dir.file("garbage"), "not a credentials cache\n", 0600);
  struct Case {
    const char* what;
    std::string cache, krb5conf;
    bool unreachable;
  } cases[] = {
      {"unreadable cache", "FILE:" + m_dir.file("garbage"), m_env["KRB5_CONFIG"], false},
      {"KDC unreachable", m_cache, m_dir.file("unreachable.conf"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("KRB5_CONFIG", c.krb5conf.c_str(), 1);
    // A context of its own for each round, made after the variable was set: the fixture's context
    // still has the configuration that was read in SetUp.
    KerberosContext context;
    // Discovery finds nothing for the domain.
    config("kelvard.excluded.domains: samdom.test\nkelvard.udp.timeout: 2\n");
    ADBinding b("samdom.test", c.cache, &context, false, "dc1.samdom.test", "", false, false);
    int rc = 0;
    std::string text;
    try {
      // First the named server alone, to learn the plain error. Its code and text are kept as the
      // measure for the second connect, which may also use discovery.
      b.connect("dc1.samdom.test", "", true);
      ADD_FAILURE() << "bound";
    } catch (const KerberosException& e) {
      rc = e.rc();
      text = e.what();
      EXPECT_FALSE(isFatalKerberosError(e)) << text;
    } catch (const VORNException& e) {
      ADD_FAILURE() << "not a Kerberos error: " << e.what() << " (" << e.rc() << ")";
    }
    ASSERT_NE(0, rc);
    // Checked in both directions: the unreachable KDC must give exactly this code, and the
    // unreadable cache must give some other one.
    EXPECT_EQ(c.unreachable, rc == KRB5_KDC_UNREACH) << text;

    try {
      // No server is named, so the one from the constructor is tried and then discovery, which is
      // blocked for this domain. The unreadable cache must come back with the same code and text,
      // the unreachable KDC as LDAP error -11.
      b.connect("", "", false);
      ADD_FAILURE() << "bound";
    } catch (const KerberosException& e) {
      EXPECT_FALSE(c.unreachable) << e.what();
      EXPECT_EQ(rc, e.rc());
      EXPECT_EQ(text, e.what());
    } catch (const LDAPException& e) {
      EXPECT_TRUE(c.unreachable) << e.what();
      EXPECT_EQ(-11, e.rc());
      EXPECT_STREQ("reconnect failed", e.what());
    } catch (const VORNException& e) {
      ADD_FAILURE() << e.what() << " (" << e.rc() << ")";
    }
    EXPECT_FALSE(b.isConnected());
    EXPECT_TRUE(logged("DEBUG Domain blocked: samdom.test (in black list)")) << log_testing::joined(lines());
    EXPECT_TRUE(log_testing::contains(adLines(),
                                      "DIAG Skipping connection to site controller because we didn't find any others"))
        << log_testing::joined(adLines());
  }
  ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
}

}  // namespace
