// The persisted favourite DCs: reading a domain's list, merging a selected
// DC into it and the joined domain's "domaincontroller" and "globalcatalog".
#include "juvo/util/include/netstate.h"

#include <gtest/gtest.h>

#include "juvo/util/include/setting.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"

namespace {

using netstate_testing::LocatorTest;

// The two masks differ in the single bit 0x100, so cases that pass one or the other differ in
// nothing else about the DC's flags.
const int32_t WRITABLE_DC = 0x1fd;   // W C T K L G and more
const int32_t READ_ONLY_DC = 0xfd;   // the same without W

// Builds the record by hand so that saveDC can be called directly, with no lookup or sniff of the
// name first.
vorn::DCInfoPtr record(const std::string& name, int32_t flags, const std::string& domain, const std::string& forest) {
  vorn::DCInfoPtr r(new vorn::DCInfo);
  r->up = true;
  r->name = name;
  r->dsFlags = flags;
  r->domain = domain;
  r->forest = forest;
  r->sniffed = ::time(nullptr);
  return r;
}

// The stored list (the setting is stored trimmed).
std::string six(const std::string& ldap, const std::string& gc, const std::string& kdc, const std::string& kpasswd,
                const std::string& smb, const std::string& ntp) {
  // Each argument is a pair "any,writable": the first name may be any DC, the second must be a
  // writable one. The files are compared as whole strings, so the order of the groups matters
  // here, and there is no newline after NTP.
  return "LDAP:" + ldap + "\nGC:" + gc + "\nKDC:" + kdc + "\nKPASSWD:" + kpasswd + "\nSMB:" + smb + "\nNTP:" + ntp;
}

class FavoritesTest : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // An ASSERT or GTEST_SKIP in the base SetUp returns from that function only, so this one has
    // to stop by itself.
    if (HasFatalFailure() || IsSkipped()) return;
    // A DC that is sniffed is looked up only inside this namespace.
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
    // gone.samdom.test gets a loopback address here, so its name resolves and a test that uses it
    // gets as far as a DC that stays silent.
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.99 gone.samdom.test\n"));
    // The domain and forest settings differ in case on purpose. The records carry "samdom.test" as
    // their forest, so the GC case of SaveDC passes only if forests are compared without regard to
    // case.
    vorn::saveSetting("domain", "samdom.test");
    vorn::saveSetting("forest", "SAMDOM.test");
  }
  net_testing::PrivateNetns m_ns;
  // The setting's file as written; empty when there is none.
  std::string file(const std::string& name) {
    const std::string path = "/var/morvex/voru." + name;
    // A missing file and an empty one both read as "", so expecting "" does not tell a setting
    // that was cleared from one that was never written.
    return netstate_testing::fileExists(path) ? vorn_test::readFile(path) : std::string();
  }
};

TEST_F(FavoritesTest, SaveDC) {
  const std::string dc1 = "dc1.samdom.test";
  // In the read-only case, "LDAP:,w1" becomes "ro.samdom.test,w1": the DC takes the first name and
  // leaves the writable one, while GC had no writable name and stays empty after its comma. In the
  // first GC case, LDAP and KDC keep "old", GC is replaced although it was filled, and the empty
  // groups take the new DC.
  struct Case {
    const char* what;
    // An empty domain stands for the joined one; the read-only case passes "" and still expects
    // its list in dc.samdom.test.
    const char* saveDomain;
    const char* stored;  // the domain's list before, "" for none
    const char* dc;
    int32_t flags;
    const char* dcDomain;
    const char* dcForest;
    ServiceType type;
    std::string expected;  // the domain's list after, "" for none
    // The controller follows the first LDAP name of the merged list, not the DC just saved: after
    // gc1 is saved as a GC it is still "old".
    const char* controller;
    // Set only by a save of type GC whose DC is in the joined forest; the LDAP cases fill the
    // list's GC group and still expect "" here.
    const char* gc;
  } cases[] = {
      {"writable LDAP favourite of the joined domain", "SAMDOM.test", "", "dc1.samdom.test", WRITABLE_DC,
       "samdom.test", "samdom.test", ServiceType::LDAP,
       six(dc1 + "," + dc1, dc1 + "," + dc1, dc1 + "," + dc1, dc1 + "," + dc1, dc1 + "," + dc1, dc1 + "," + dc1),
       "dc1.samdom.test", ""},
      {"read-only DC keeps the writable names", "", "LDAP:,w1\nKDC:,w1\nKPASSWD:,w1\n", "ro.samdom.test",
       READ_ONLY_DC, "samdom.test", "samdom.test", ServiceType::LDAP,
       six("ro.samdom.test,w1", "ro.samdom.test,", "ro.samdom.test,w1", "ro.samdom.test,w1", "ro.samdom.test,",
           "ro.samdom.test,"),
       "ro.samdom.test", ""},
      {"a GC fills the LDAP group only where empty", "samdom.test", "LDAP:old,old\nKDC:old,old\nGC:oldgc,oldgc\n",
       "gc1.samdom.test", WRITABLE_DC, "samdom.test", "samdom.test", ServiceType::GC,
       six("old,old", "gc1.samdom.test,gc1.samdom.test", "old,old", "gc1.samdom.test,gc1.samdom.test",
           "gc1.samdom.test,gc1.samdom.test", "gc1.samdom.test,gc1.samdom.test"),
       "old", "gc1.samdom.test"},
      {"a GC of another forest is no globalcatalog", "samdom.test", "", "gcx.samdom.test", WRITABLE_DC, "samdom.test",
       "other.test", ServiceType::GC,
       six("gcx.samdom.test,gcx.samdom.test", "gcx.samdom.test,gcx.samdom.test", "gcx.samdom.test,gcx.samdom.test",
           "gcx.samdom.test,gcx.samdom.test", "gcx.samdom.test,gcx.samdom.test", "gcx.samdom.test,gcx.samdom.test"),
       "gcx.samdom.test", ""},
      {"a DC of another domain is not saved", "samdom.test", "", "dcx.other.test", WRITABLE_DC, "other.test",
       "other.test", ServiceType::LDAP, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings outlive an iteration, so all three are cleared or the merge would start from the
    // previous case's list.
    for (const char* name : {"dc.samdom.test", "domaincontroller", "globalcatalog"}) vorn::saveSetting(name, "");
    if (*c.stored) vorn::saveSetting("dc.samdom.test", c.stored);
    saveDC(c.saveDomain, record(c.dc, c.flags, c.dcDomain, c.dcForest), c.type);
    // An empty expectation means the list must be left as it was stored.
    EXPECT_EQ(c.expected.empty() ? std::string(c.stored) : c.expected, file("dc.samdom.test"));
    EXPECT_EQ(c.controller, file("domaincontroller"));
    EXPECT_EQ(c.gc, file("globalcatalog"));
  }
  EXPECT_TRUE(logged("TRACE Server dcx.other.test in domain other.test instead of current domain samdom.test, won't "
                     "save into voru."));
  EXPECT_TRUE(logged("DEBUG SaveDC: domain=SAMDOM.test, server=dc1.samdom.test serviceType:LDAP"));
}

TEST_F(FavoritesTest, OtherDomainsKeepTheirOwnListOnly) {
  saveDC("child.samdom.test", record("c1.child.samdom.test", WRITABLE_DC, "child.samdom.test", "samdom.test"),
         ServiceType::KDC);
  // The first line is 47 characters long: 5 for "LDAP:", 20 for each name, the comma and the
  // newline. It is filled although the DC was saved for KDC, because the list was empty.
  EXPECT_EQ("LDAP:c1.child.samdom.test,c1.child.samdom.test\n", file("dc.child.samdom.test").substr(0, 47));
  EXPECT_EQ("", file("domaincontroller"));
}

TEST_F(FavoritesTest, UpdateFromTheCachedRecordOrNot) {
  // The domain is set on the cached record itself, since saveDC refuses a DC whose domain is not
  // the one being saved.
  netstate_testing::cachedDC("dc2.samdom.test", WRITABLE_DC)->domain = "samdom.test";
  updateVoruFromDCList("samdom.test", "dc2.samdom.test", ServiceType::SMB);
  const std::string dc2 = "dc2.samdom.test,dc2.samdom.test";
  EXPECT_EQ(six(dc2, dc2, dc2, dc2, dc2, dc2), file("dc.samdom.test"));
  EXPECT_EQ("dc2.samdom.test", file("domaincontroller"));

  // A DC without a record that does not answer its sniff is not saved.
  config("kelvard.udp.timeout: 1\n");
  updateVoruFromDCList("samdom.test", "gone.samdom.test", ServiceType::LDAP);
  EXPECT_TRUE(logged("WARN Unable to get DCInfo for server:gone.samdom.test,this server may be dead now,voru update "
                     "abandoned"));
  // The abandoned update leaves the earlier favourites in place.
  EXPECT_EQ(six(dc2, dc2, dc2, dc2, dc2, dc2), file("dc.samdom.test"));
}

// Nor does a silent DC become the joined domain's controller when the
// domain has no LDAP favourite.
TEST_F(FavoritesTest, ASilentDCBecomesNoController) {
  config("kelvard.udp.timeout: 1\n");
  updateVoruFromDCList("samdom.test", "gone.samdom.test", ServiceType::LDAP);
  EXPECT_TRUE(logged("WARN Unable to get DCInfo for server:gone.samdom.test,this server may be dead now,voru update "
                     "abandoned"));
  EXPECT_EQ("", file("dc.samdom.test"));
  EXPECT_EQ("", file("domaincontroller"));
}

TEST_F(FavoritesTest, GetDCFromVoru) {
  struct Case {
    const char* what;
    const char* domain;
    const char* stored;
    const char* config;
    ServiceType type;
    // False asks for the first name and falls back to the writable one when the first is empty, so
    // "KDC:,w1" gives w1.
    bool writable;
    // A blocked favourite gives "" and not the group's other name: with a1 blocked, "LDAP:a1,w1"
    // does not fall back to w1.
    const char* expected;
  } cases[] = {
      {"no list", "samdom.test", "", "", ServiceType::LDAP, false, ""},
      {"any name", "", "LDAP:a1,w1\n", "", ServiceType::LDAP, false, "a1"},
      {"writable name on request", "SAMDOM.TEST", "LDAP:a1,w1\n", "", ServiceType::LDAP, true, "w1"},
      {"writable name when any is empty", "samdom.test", "KDC:,w1\n", "", ServiceType::KDC, false, "w1"},
      {"one name for every service", "samdom.test", "only.samdom.test", "", ServiceType::NTP, true,
       "only.samdom.test"},
      {"blocked favourite", "samdom.test", "LDAP:a1,w1\n", "dns.block: a1\n", ServiceType::LDAP, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config(c.config);
    vorn::saveSetting("dc.samdom.test", c.stored);
    EXPECT_EQ(c.expected, NetworkState::getDCFromVoru(c.domain, c.type, c.writable, false));
  }
  // A lookup that finds nothing is logged too, with no name after "dc:".
  EXPECT_TRUE(logged("DEBUG Got favorite dc: from voru for serviceType:LDAP"));
  EXPECT_TRUE(logged("DEBUG Got favorite dc:w1 from voru for serviceType:KDC"));
}

// A domain taken from a ping answer becomes part of a file name: only DNS
// names are read or written.
TEST_F(FavoritesTest, DomainsThatAreNoDnsNamesKeepNoFavourites) {
  // Single labels, hyphens and underscores pass; empty labels, slashes, spaces and the empty name
  // do not.
  struct Case {
    const char* name;
    bool dns;
  } cases[] = {{"samdom.test", true}, {"a-b_c.d1", true},   {"x", true},      {"../etc", false},
               {"a..b", false},       {".a", false},        {"a.", false},    {"a/b", false},
               {"", false},           {"a b", false}};
  for (const Case& c : cases) EXPECT_EQ(c.dns, isDnsDomainName(c.name)) << c.name;

  // The record's domain equals the requested one, so the refusal must come from the name check and
  // not from a domain mismatch.
  saveDC("../evil", record("dc1.evil", WRITABLE_DC, "../evil", "evil"), ServiceType::LDAP);
  EXPECT_FALSE(netstate_testing::fileExists("/var/morvex/dc.../evil"));
  EXPECT_FALSE(netstate_testing::fileExists("/var/evil"));
  EXPECT_TRUE(logged("WARN NST: domain ../evil is no DNS name, no favorite DC kept for it"));
  EXPECT_EQ("", NetworkState::getDCFromVoru("../evil", ServiceType::LDAP, false, false));
}

// Uses the joined domain, the one for which a real save would write "domaincontroller".
TEST_F(FavoritesTest, SaveDomainDCOnlyLogs) {
  NetworkState::saveDomainDC("samdom.test", "dc1.samdom.test");
  EXPECT_TRUE(logged("DEBUG saveDomainDC (NOP): domain:samdom.test dc:dc1.samdom.test"));
  EXPECT_EQ("", file("domaincontroller"));
}

}  // namespace
