// The LDAP binding against the slapd its cases share: connect and simple
// bind, the directory operations, result waiting (referrals, time-outs, a
// lost server), and the settings read at construction.
#include "juvo/base/include/ldapbind.h"

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/net_testing.h"
#include "support/rdn_testing.h"
#include "support/slapd_testing.h"
#include "support/testenv.h"

namespace {

using slapd_testing::SUFFIX;

// Drives LDAPBinding through its public calls and checks the result codes, the message texts and
// the dirty flags it leaves on ADObject attributes. The fixture connects and binds before each
// slapd case, so a case body starts with a usable m_binding and the entries e0 to e2 under this
// DN. The later cases need no server; those on settings write properties, construct a binding and
// look at what its constructor made of them. Properties and library options outlive a case, so
// they are reset first.
const std::string WORK = std::string("ou=work,") + SUFFIX;

// A referral entry whose URL holds "%" (an escaped blank).
const char* const REFERRAL_LDIF =
    "dn: ou=elsewhere,dc=juvo,dc=test\n"
    "objectClass: referral\n"
    "objectClass: extensibleObject\n"
    "ou: elsewhere\n"
    "ref: ldap://127.0.0.9/ou=a%20b,dc=other\n\n";

// The directory of every case.
std::vector<std::string> directory() { return {slapd_testing::unitLdif("work", 3), REFERRAL_LDIF}; }

// The slapd that every case joins.
const slapd_testing::SharedSlapd g_slapd(directory());

class LdapBindingSlapd : public ::testing::Test {
 protected:
  // The namespace has to exist before the slapd that is to run in it. A skip here returns before
  // m_binding is made; gtest then leaves out the case body but still calls TearDown, which copes
  // with the null pointers.
  void SetUp() override {
    if (stopsTheServer()) {
      m_ns.reset(new net_testing::PrivateNetns());
      if (!m_ns->ok()) GTEST_SKIP() << "no private network namespace: " << m_ns->reason();
      m_slapd.reset(new slapd_testing::Slapd(slapd_testing::OWN_SLAPD, directory()));
    } else {
      m_slapd.reset(new slapd_testing::Slapd());
    }
    if (!m_slapd->ok()) GTEST_SKIP() << m_slapd->reason();
    m_binding.reset(new LDAPBinding());
    m_binding->connectToServer(m_slapd->host());
    m_binding->setServer(m_slapd->host());
    m_binding->bindSimple(m_slapd->user(), m_slapd->password());
  }
  // Undoes SetUp in reverse: the binding goes while its server still exists, and the server goes
  // before its namespace.
  void TearDown() override {
    m_binding.reset();
    m_slapd.reset();
    m_ns.reset();
  }
  // The cases that stop or kill slapd have one of their own, in a network
  // namespace of their own.
  static bool stopsTheServer() {
    // The match is by literal name. A case that signals slapd and is missing here, or is renamed
    // in one place only, would stop or kill the server that the other cases share.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return name == "StoppedServerTimesOutAndIsAbandoned" || name == "KilledServerIsNotConnected";
  }

  std::unique_ptr<net_testing::PrivateNetns> m_ns;
  std::unique_ptr<slapd_testing::Slapd> m_slapd;
  std::unique_ptr<LDAPBinding> m_binding;
};

TEST_F(LdapBindingSlapd, WrongPasswordGivesInvalidCredentials) {
  LDAPBinding other;
  other.connectToServer(m_slapd->host());
  auto e = vorn_test::caught<LDAPException>([&] { other.bindSimple(m_slapd->user(), "wrong"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(49, e->rc());
  EXPECT_EQ(0u, std::string(e->what()).find("simple_bind user:" + m_slapd->user() + " : Invalid credentials"))
      << e->what();
  EXPECT_STREQ("LDAPException", e->className());
}

TEST_F(LdapBindingSlapd, FetchAndChildren) {
  vorn::ADObject o = m_binding->fetch("cn=e1," + WORK, nullptr, "(objectClass=*)", false);
  ASSERT_FALSE(o.isNull());
  EXPECT_EQ("cn=e1," + WORK, o.dn());
  EXPECT_EQ("entry 1", std::string(o["description"]));
  EXPECT_EQ(m_slapd->host(), std::string(o[AD_SERVER]));
  // AD_SERVER counts as dirty on a fetched object while attributes read from the directory do not;
  // UpdateWithOnlyLocalDirtySendsNothing builds on this.
  EXPECT_TRUE(o[AD_SERVER].isDirty());
  EXPECT_FALSE(o["description"].isDirty());
  // A filter that matches nothing is a null object, not a failure.
  EXPECT_TRUE(m_binding->fetch("cn=e1," + WORK, nullptr, "(sn=nobody)", false).isNull());

  vorn::ADObject parent(WORK);
  vorn::ADObjectList list = m_binding->children(parent, nullptr);
  ASSERT_EQ(3u, list.size());
  std::vector<std::string> dns;
  for (auto& child : list) dns.push_back(child.dn());
  EXPECT_EQ((std::vector<std::string>{"cn=e0," + WORK, "cn=e1," + WORK, "cn=e2," + WORK}), dns);
}

// Neither ou=gone nor the entry below it exists, so the nearest existing ancestor, the suffix, is
// what the server reports as matched. 32 is LDAP's noSuchObject.
TEST_F(LdapBindingSlapd, MissingDnGivesNoSuchObjectWithMatchedDn) {
  std::string dn = "cn=none,ou=gone," + std::string(SUFFIX);
  auto e = vorn_test::caught<LDAPException>([&] { m_binding->fetch(dn, nullptr, "(objectClass=*)", false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(32, e->rc());
  EXPECT_EQ("fetch " + dn + " : No such object matched " + SUFFIX, std::string(e->what()));
}

TEST_F(LdapBindingSlapd, AddUpdateRenameMoveRemoveRoundTrip) {
  // What an earlier, failed run of this case left.
  for (const std::string& dn : {"cn=new," + WORK, "cn=a\\,b," + WORK, "cn=a\\,b," + std::string(SUFFIX)}) {
    vorn::ADObject leftover(dn);
    try {
      m_binding->remove(leftover, false);
    } catch (const LDAPException&) {
    }
  }
  vorn::ADObject o("cn=new," + WORK);
  o["objectClass"] = "person";
  o["cn"] = "new";
  o["sn"] = "first";
  // A name with a leading underscore is local to the object: add leaves it out, as the read-back
  // below shows.
  o["_local"] = "never sent";
  m_binding->add(o);
  // A successful add clears the dirty flags, so the next update has only the attributes set after
  // it to send.
  EXPECT_FALSE(o["sn"].isDirty());
  vorn::ADObject read = m_binding->fetch("cn=new," + WORK, nullptr, "(objectClass=*)", false);
  ASSERT_FALSE(read.isNull());
  EXPECT_FALSE(read.attributeExists("_local"));

  o["sn"] = "second";
  o["description"] = "added";
  m_binding->update(o, -1);
  EXPECT_FALSE(o["sn"].isDirty());
  read = m_binding->fetch("cn=new," + WORK, nullptr, "(objectClass=*)", false);
  EXPECT_EQ("second", std::string(read["sn"]));
  EXPECT_EQ("added", std::string(read["description"]));

  // An emptied attribute is deleted.
  o["description"].clear();
  m_binding->update(o, -1);
  read = m_binding->fetch("cn=new," + WORK, nullptr, "(objectClass=*)", false);
  EXPECT_FALSE(read.attributeExists("description", true));

  // A bare name becomes an escaped CN value; the object keeps its DN.
  m_binding->rename(o, "a,b");
  EXPECT_EQ("cn=new," + WORK, o.dn());
  // The comma belongs to the value, so the DN needs it as "\," while the cn attribute holds the
  // bare "a,b".
  vorn::ADObject renamed = m_binding->fetch("cn=a\\,b," + WORK, nullptr, "(objectClass=*)", false);
  ASSERT_FALSE(renamed.isNull());
  EXPECT_EQ("a,b", std::string(renamed["cn"]));

  m_binding->move(renamed, SUFFIX);
  vorn::ADObject moved = m_binding->fetch("cn=a\\,b," + std::string(SUFFIX), nullptr, "(objectClass=*)", false);
  ASSERT_FALSE(moved.isNull());
  m_binding->remove(moved, false);
  // A missing base DN throws, unlike a filter without a match, which gives a null object; so the
  // exception proves the removal.
  EXPECT_TRUE(vorn_test::caught<LDAPException>([&] { m_binding->fetch(moved.dn(), nullptr, "(objectClass=*)", false); }));
}

// slapd takes only RFC 4514's escapes in a DN: a value with parentheses,
// blanks at its ends or a line feed is still added and renamed to.
TEST_F(LdapBindingSlapd, SpecialRdnValuesReadBackAfterAddAndRename) {
  rdn_testing::checkRoundTrips(*m_binding, WORK, [](vorn::ADObject& o) {
    o["objectClass"] = "person";
    o["sn"] = "special";
  });
}

TEST_F(LdapBindingSlapd, UpdateWithOnlyLocalDirtySendsNothing) {
  vorn::ADObject o = m_binding->fetch("cn=e0," + WORK, nullptr, "(objectClass=*)", false);
  ASSERT_TRUE(o[AD_SERVER].isDirty());
  // Other cases write to the same slapd's log, so the number of MOD lines is compared before and
  // after, not with zero.
  int before = m_slapd->countLog(" MOD ");
  m_binding->update(o, -1);
  // The search after it makes sure slapd has logged everything it received.
  m_binding->fetch("cn=e0," + WORK, nullptr, "(objectClass=*)", false);
  EXPECT_EQ(before, m_slapd->countLog(" MOD "));
  EXPECT_TRUE(o[AD_SERVER].isDirty());
}

// The parent is the referral entry, so the server answers the add with result 10, referral,
// instead of storing it. The exception's text is the bare URL.
TEST_F(LdapBindingSlapd, WriteBelowReferralThrowsReferralWithTheUrl) {
  vorn::ADObject o("cn=x,ou=elsewhere," + std::string(SUFFIX));
  o["objectClass"] = "person";
  o["cn"] = "x";
  o["sn"] = "x";
  auto e = vorn_test::caught<LDAPReferralException>([&] { m_binding->add(o); });
  ASSERT_TRUE(e);
  EXPECT_EQ(10, e->rc());
  std::string url = e->what();
  EXPECT_EQ(0u, url.find("ldap://127.0.0.9/")) << url;
  // The escape must come through intact; a URL used as a printf-style format would have it
  // mangled.
  EXPECT_NE(std::string::npos, url.find("%20")) << url;
  EXPECT_EQ(std::string::npos, url.find(" : ")) << url;
}

// A stopped process keeps its connection open but answers nothing, so the add runs into the
// one-second limit. -5 is the library's LDAP_TIMEOUT.
TEST_F(LdapBindingSlapd, StoppedServerTimesOutAndIsAbandoned) {
  m_binding->setTimeout({1, 0});
  vorn::ADObject o("cn=late," + WORK);
  o["objectClass"] = "person";
  o["cn"] = "late";
  o["sn"] = "late";
  m_slapd->signal(SIGSTOP);
  auto e = vorn_test::caught<LDAPException>([&] { m_binding->add(o); });
  ASSERT_TRUE(e);
  // slapd must run again before it can read and log the abandon request that the binding sent at
  // the time-out.
  m_slapd->signal(SIGCONT);
  EXPECT_EQ(-5, e->rc());
  EXPECT_EQ("ldap_add_ext cn=late," + WORK + " : Timed out", std::string(e->what()));
  EXPECT_TRUE(vorn_test::spinUntil([&] { return m_slapd->countLog(" ABANDON ") == 1; }));
  EXPECT_TRUE(o["sn"].isDirty());
}

// The loss shows up in the fetch, which fails with -1, LDAP_SERVER_DOWN; from then on the binding
// reports itself as not connected.
TEST_F(LdapBindingSlapd, KilledServerIsNotConnected) {
  EXPECT_TRUE(m_binding->isConnected());
  m_slapd->signal(SIGKILL);
  auto e = vorn_test::caught<LDAPException>(
      [&] { m_binding->fetch("cn=e0," + WORK, nullptr, "(objectClass=*)", false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(-1, e->rc());
  EXPECT_FALSE(m_binding->isConnected());
}

// ---- without a server

TEST(LdapBindingHandle, PortAndConnectedState) {
  LDAPBinding b;
  EXPECT_EQ(-1, b.getPort());
  EXPECT_FALSE(b.isConnected());
  // No traffic: the library connects on the first operation.
  b.connectToServer("127.0.0.6:3268");
  EXPECT_EQ(389, b.getPort());
  b.disconnect();
  EXPECT_FALSE(b.isConnected());
  EXPECT_EQ(-1, b.getPort());
}

struct EncryptCase {
  const char* value;  // nullptr: not configured
  int level;
};

class PacketEncryptSetting : public ::testing::TestWithParam<EncryptCase> {};

TEST_P(PacketEncryptSetting, ReadsTheLevel) {
  // Properties are shared by the process, so an earlier case's value would otherwise reach this
  // one. The binding reads them when constructed and so comes last.
  vorn::Props()->erase(vorn::PN::LDAP_PACKET_ENCRYPT);
  if (GetParam().value != nullptr) vorn::Props()->setProperty(vorn::PN::LDAP_PACKET_ENCRYPT, GetParam().value);
  LDAPBinding b;
  EXPECT_EQ(GetParam().level, b.packetEncryption());
}

// Letter case does not matter, as "Disabled" and "SIGNONLY" show; unset, empty and unknown values
// fall back to ALLOWED.
INSTANTIATE_TEST_SUITE_P(Values, PacketEncryptSetting,
                         ::testing::Values(EncryptCase{nullptr, LDAPBinding::ALLOWED},
                                           EncryptCase{"required", LDAPBinding::REQUIRED},
                                           EncryptCase{"Disabled", LDAPBinding::DISABLED},
                                           EncryptCase{"SIGNONLY", LDAPBinding::SIGNONLY},
                                           EncryptCase{"", LDAPBinding::ALLOWED},
                                           EncryptCase{"none", LDAPBinding::ALLOWED},
                                           EncryptCase{"allow", LDAPBinding::ALLOWED}));

struct TimeoutCase {
  const char* timeout;  // nullptr: not configured
  const char* search;   // nullptr: not configured
  long expectTimeout;
  long expectSearch;
};

class TimeoutSetting : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutSetting, ReadsBothTimeouts) {
  const TimeoutCase& c = GetParam();
  vorn::Props()->erase(vorn::PN::LDAP_BIND_TIMEOUT);
  vorn::Props()->erase(vorn::PN::LDAP_BIND_TIMEOUT + ".search");
  if (c.timeout != nullptr) vorn::Props()->setProperty(vorn::PN::LDAP_BIND_TIMEOUT, c.timeout);
  if (c.search != nullptr) vorn::Props()->setProperty(vorn::PN::LDAP_BIND_TIMEOUT + ".search", c.search);
  LDAPBinding b;
  EXPECT_EQ(c.expectTimeout, b.getTimeout().tv_sec);
  EXPECT_EQ(c.expectSearch, b.getSearchTimeout().tv_sec);
}

// Without a search value of its own the search limit is twice the general one: "10" gives 20 s,
// "2m" is 120 s and gives 240 s, and the default of 7 s gives 14 s. A configured search value is
// taken as it is, even below the general one.
INSTANTIATE_TEST_SUITE_P(Values, TimeoutSetting,
                         ::testing::Values(TimeoutCase{nullptr, nullptr, 7, 14}, TimeoutCase{"10", nullptr, 10, 20},
                                           TimeoutCase{"10", "3", 10, 3}, TimeoutCase{"2m", nullptr, 120, 240},
                                           // No limit on operations: none on searches either.
                                           TimeoutCase{"-1", nullptr, -1, -1}, TimeoutCase{"-1", "30", -1, 30}));

// Constructing a binding applies the debug settings to the whole library, not to the one handle. A
// level alone has no effect: with "no", the "5" is ignored.
TEST(LibraryDebugRouting, DefaultLevelLeavesOutTheDumps) {
  struct {
    const char* enabled;  // nullptr: not configured
    const char* level;    // nullptr: not configured
    int expected;         // the library's level afterwards
  } cases[] = {
      {nullptr, nullptr, 0},
      {"no", "5", 0},
      // Every bit but the packet (0x2) and BER (0x10) dumps, which would
      // carry a simple bind's password into the log.
      {"Yes", nullptr, ~0x12},
      {"true", "", ~0x12},
      {"1", "5", 5},
      {"yes", "-1", -1},  // a configured level is used as given
  };
  for (const auto& c : cases) {
    int zero = 0;
    // Starts each case from zero, or a case expecting no change would see the level of the one
    // before.
    ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &zero);
    vorn::Props()->erase(vorn::PN::OPENLDAP_LOGGING_ENABLED);
    vorn::Props()->erase(vorn::PN::OPENLDAP_LOGGING_LEVEL);
    if (c.enabled != nullptr) vorn::Props()->setProperty(vorn::PN::OPENLDAP_LOGGING_ENABLED, c.enabled);
    if (c.level != nullptr) vorn::Props()->setProperty(vorn::PN::OPENLDAP_LOGGING_LEVEL, c.level);
    LDAPBinding b;
    // A value no case expects, so a query that fails cannot pass for a match.
    int level = 12345;
    ldap_get_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
    EXPECT_EQ(c.expected, level) << (c.enabled ? c.enabled : "unset") << " " << (c.level ? c.level : "unset");
  }
  int zero = 0;
  ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &zero);
  ber_set_option(nullptr, LBER_OPT_DEBUG_LEVEL, &zero);
}

// The value runs from the "=" after the attribute name, found in any letter case, to the next ")"
// or ",". Without the attribute the result is empty.
TEST(LdapFilterValue, Table) {
  struct {
    const char* attribute;
    const char* text;
    const char* value;
  } cases[] = {
      {"cn", "(CN=Joe)", "Joe"},
      {"cn", "CN=Joe,OU=x", "Joe"},
      {"cn", "(sn=a)", ""},
      {"cn", "(fooCn=Bar)", "Bar"},  // a plain substring search
      {"ou", "(&(a=b)(Ou=Sales))", "Sales"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, getValueFromFilter(c.attribute, c.text)) << c.text;
  // The attribute is there in each, but the value has no end or is empty; both give code 21 and
  // the same message.
  for (const char* bad : {"(cn=Joe", "cn=", "(cn=)"}) {
    auto e = vorn_test::caught<LDAPException>([&] { getValueFromFilter("cn", bad); });
    ASSERT_TRUE(e) << bad;
    EXPECT_EQ(21, e->rc());
    EXPECT_EQ(std::string("Missing closing ')' in search filter or ',' in base: ") + bad, e->what());
  }
}

}  // namespace
