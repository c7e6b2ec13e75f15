// SPN parsing, and the owner search over stand-in bindings that answer by
// the SPN of the filter: the host form only when the name found nothing,
// the escaped filter, and two owners refused with their DNs.
#include "juvo/base/include/canonicalspn.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

// Answers a search by the servicePrincipalName value of its filter.
class SpnBinding : public object_helper_testing::StandInBinding {
 public:
  using StandInBinding::search;
  std::map<std::string, std::vector<vorn::ADObject>> holders;  // escaped SPN -> objects
  std::vector<std::string> filters;

  vorn::ADObjectList search(const std::string& filter, const std::string&, const char**, int, int, bool,
                            bool) override {
    filters.push_back(filter);
    vorn::ADObjectList list;
    const std::string key = "(servicePrincipalName=";
    const std::string::size_type at = filter.find(key);
    const std::string value = filter.substr(at + key.size(), filter.size() - at - key.size() - 2);
    for (const vorn::ADObject& o : holders[value]) list.insert(list.end(), o);
    return list;
  }
};

vorn::ADObject account(const std::string& dn, const std::string& guid, const std::vector<std::string>& spns) {
  vorn::ADObject o = object_helper_testing::makeObject(dn, guid);
  o["userAccountControl"] = "4096";
  o["servicePrincipalName"] = std::list<std::string>(spns.begin(), spns.end());
  return o;
}

SpnLookedUpBinding none(const std::string&, Binding*) { return SpnLookedUpBinding(); }

class CanonicalSpnTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("log: TRACE\n");
  }
  std::vector<std::string> spnLog() { return messagesOf("base.krb5spn"); }
  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : spnLog()) n += l == line;
    return n;
  }
  SpnBinding m_dc;
};

TEST(CanonicalSpnParse, Parts) {
  struct Case {
    const char* name;
    bool valid;
    const char* service;
    const char* shortprincname;
    const char* domain;
    const char* realm;
  };
  const Case cases[] = {
      {"host/web.samdom.test@SAMDOM.TEST", true, "host", "web", "samdom.test", "SAMDOM.TEST"},
      {"http/web", true, "http", "web", "", ""},
      {"MSSQLSvc/db.samdom.test:1433", true, "MSSQLSvc", "db", "samdom.test:1433", ""},
      {"a/b/c.d@E@F", true, "a", "b/c", "d", "E@F"},
      {"host/@R", true, "host", "@R", "", ""},
      {"host/.d", true, "host", ".d", "", ""},
      {"/web.samdom.test", false, "", "", "", ""},
      {"web.samdom.test", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    CanonicalSpn spn(c.name);
    EXPECT_EQ(c.valid, spn.valid) << c.name;
    EXPECT_EQ(c.service, spn.service) << c.name;
    EXPECT_EQ(c.shortprincname, spn.shortprincname) << c.name;
    EXPECT_EQ(c.domain, spn.domain) << c.name;
    EXPECT_EQ(c.realm, spn.realm) << c.name;
  }
}

TEST_F(CanonicalSpnTest, HostFormOnlyWhenTheNameFoundNothing) {
  const vorn::ADObject service =
      account("CN=websvc,CN=Users,DC=samdom,DC=test", "0100000000000000000000000000000a", {"http/web.samdom.test"});
  const vorn::ADObject computer = account("CN=web,CN=Computers,DC=samdom,DC=test",
                                          "0200000000000000000000000000000b", {"host/web", "host/web.samdom.test"});
  m_dc.holders["http/web.samdom.test"] = {service};
  m_dc.holders["host/web.samdom.test"] = {computer};
  m_dc.holders["host/web"] = {computer};
  // The SPN's own holder is the answer; the computer behind the host form
  // is not asked for.
  CanonicalSpn own("http/web.samdom.test");
  EXPECT_EQ("http/web.samdom.test@SAMDOM.TEST", CanonicalSpn::canonicalize(own, &m_dc, nullptr, none));
  EXPECT_EQ(0, count("Searching for SPN host/web.samdom.test for object category Person"))
      << log_testing::joined(spnLog());
  // Held by nobody: the host form's computer answers, under the caller's
  // service (no value of the owner begins "www/web.").
  CanonicalSpn www("www/web");
  EXPECT_EQ("www/web@SAMDOM.TEST", CanonicalSpn::canonicalize(www, &m_dc, nullptr, none));
  EXPECT_EQ(2, count("service 'www' is in SPNMappings of host"));
}

TEST_F(CanonicalSpnTest, FilterEscapesAndTwoOwnersAreRefused) {
  CanonicalSpn odd("svc/a(b)*\\c");
  CanonicalSpn::findObjsWithSpn(odd, &m_dc, nullptr, none, "Computer");
  ASSERT_EQ(1u, m_dc.filters.size());
  EXPECT_EQ("(&(objectcategory=Computer)(servicePrincipalName=svc/a\\(b\\)\\*\\\\c))", m_dc.filters[0]);

  m_dc.holders["dup/x"] = {account("CN=one,CN=Users,DC=samdom,DC=test", "0100000000000000000000000000000c", {}),
                           account("CN=two,CN=Computers,DC=samdom,DC=test", "0200000000000000000000000000000d", {})};
  CanonicalSpn dup("dup/x");
  EXPECT_EQ("", CanonicalSpn::canonicalize(dup, &m_dc, nullptr, none));
  // Each search of the two categories finds both.
  EXPECT_EQ(1, count("Found 2 computers/service accounts [CN=one,CN=Users,DC=samdom,DC=test; "
                     "CN=two,CN=Computers,DC=samdom,DC=test; ] with service principal name dup/x"))
      << log_testing::joined(spnLog());
}

}  // namespace
