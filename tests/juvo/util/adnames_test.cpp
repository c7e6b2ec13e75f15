// Canonical names and partial DNs to full DNs, against an in-memory directory.
#include "juvo/util/include/adnames.h"

#include <strings.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "support/log_testing.h"
#include "juvo/lumo/names.h"

namespace {

// One call the code under test made.
struct Call {
  std::string op;  // "fetch" or "search"
  std::string dn;  // fetch: the DN; search: the base
  std::string filter;
  // Only the pointer is kept. The tests compare it with the list they expect, so equality means
  // the very same array and not just equal names.
  const char** attributes;
  // A fetch has no scope, size limit or first-page flag, so its records hold 0 and false in these
  // fields.
  int scope;
  int sizeLimit;
  bool keepExtendedDN;
  bool firstPageOnly;
};

// A directory in memory: entries that exist (DNs compared without case) and
// the answer to every search, with optional failures.
class FakeBinding : public Binding {
 public:
  // LDAP stands for an LDAPException and OTHER for a different exception type, because the code
  // under test treats the two differently when it reads the domain. fetch() looks only for OTHER,
  // since a DN missing from the entries already makes it throw an LDAPException.
  enum Failure { NONE, LDAP, OTHER };

  std::vector<std::string> entries;
  // Each object of a search answer: the values of its "_dn".
  std::vector<std::vector<std::string>> searchAnswer;
  Failure fetchFailure = NONE;
  Failure searchFailure = NONE;
  std::vector<Call> calls;

  std::string getServer() override { return "dc1.example.com"; }

  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                       bool keepExtendedDN) override {
    // Recorded before anything can throw, so failed reads are counted too.
    calls.push_back(Call{"fetch", dn, filter, attributes, 0, 0, keepExtendedDN, false});
    if (fetchFailure == OTHER) VORN_THROW(vorn::SystemException, 5, "server gone");
    for (const std::string& e : entries) {
      if (strcasecmp(e.c_str(), dn.c_str()) == 0) {
        vorn::ADObject object;
        // Answers with the stored spelling of the DN, not the requested one. A test can therefore
        // tell whether a result was taken from the directory or built from the request.
        object[AD_DN] = e;
        return object;
      }
    }
    // The message is part of the expected text in the NameCheckLines test, so the two must change
    // together.
    VORN_THROW(LDAPException, 32, "fetch %s : No such object", dn.c_str());
  }

  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                            int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) override {
    // The filter and base are recorded but not applied: the prepared answer comes back whatever
    // was asked. Choosing the right object is left to the code under test.
    calls.push_back(Call{"search", base, filter, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly});
    if (searchFailure == LDAP) VORN_THROW(LDAPException, 1, "search %s : Operations error", filter.c_str());
    if (searchFailure == OTHER) VORN_THROW(vorn::TimeoutException, 0, "search timed out");
    vorn::ADObjectList list;
    for (const std::vector<std::string>& dns : searchAnswer) {
      vorn::ADObject object;
      // The += adds a further value to the attribute, so one object can carry several DNs. Plain
      // assignment would leave only the last.
      for (const std::string& dn : dns) object[AD_DN] += dn;
      // Appends at the end to keep the order of searchAnswer, which matters where a bad DN has to
      // be met before a good one.
      list.insert(list.end(), object);
    }
    return list;
  }

  // Not used by the name forms.
  vorn::ADObjectList children(vorn::ADObject&, const char**) override { return unused<vorn::ADObjectList>(); }
  void add(vorn::ADObject&) override { unused<int>(); }
  void rename(vorn::ADObject&, const std::string&) override { unused<int>(); }
  void update(vorn::ADObject&, int) override { unused<int>(); }
  void remove(vorn::ADObject&, bool) override { unused<int>(); }
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl>, int) override { unused<int>(); }
  void doPagedSearch(PagedObjectListImpl&, int) override { unused<int>(); }
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int, const std::string&, const std::string&,
                                                     const char**, bool) override {
    return unused<boost::shared_ptr<PagedObjectListImpl>>();
  }
  bool isConnected() override { return true; }

  size_t count(const std::string& op) const {
    size_t n = 0;
    // The comparison yields 1 or 0, so the sum is the number of matching calls.
    for (const Call& c : calls) n += c.op == op;
    return n;
  }
  // Walks backwards to the most recent call of the given kind and gives nullptr when there is
  // none. The pointer refers to an element of calls, and a further call on the binding may move
  // it, so it should be read before then.
  const Call* last(const std::string& op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->op == op) return &*it;
    }
    return nullptr;
  }

 private:
  // Marks the running test as failed but still returns a default value, so the caller can go on.
  // The void operations use int as the type and drop the result.
  template <class T>
  T unused() {
    ADD_FAILURE() << "unexpected binding operation";
    return T();
  }
};

const char* const kDomainDN = "DC=example,DC=com";

// ---- parseCanonicalName -------------------------------------------------

struct ParseCase {
  std::string canonical;
  std::string name;
  std::string domain;
};

class ParseCanonicalName : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCanonicalName, SplitsNameAndDomain) {
  // Starts with leftover text so that the cases expecting an empty name or domain show that the
  // outputs are really overwritten.
  std::string name = "stale";
  std::string domain = "stale";
  parseCanonicalName(GetParam().canonical, name, domain);
  EXPECT_EQ(name, GetParam().name) << GetParam().canonical;
  EXPECT_EQ(domain, GetParam().domain) << GetParam().canonical;
}

// The domain ends at the first unescaped "/" after offset 0, and each of its dotted parts becomes
// a DC component. The name is the last component, with one closing "/" ignored. In
// "sub.example.com/a/b/c" the containers a and b appear in neither result.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseCanonicalName,
    ::testing::Values(ParseCase{"example.com", "", kDomainDN},
                      ParseCase{"example.com/", "", kDomainDN},
                      ParseCase{"example.com/Users", "Users", kDomainDN},
                      ParseCase{"example.com/Users/John", "John", kDomainDN},
                      ParseCase{"example.com/Users/John/", "John", kDomainDN},
                      ParseCase{"sub.example.com/a/b/c", "c", "DC=sub,DC=example,DC=com"},
                      // Escaped "/" belong to their component, escapes are kept.
                      ParseCase{"example.com/Sales\\/East/Jo\\/hn", "Jo\\/hn", kDomainDN},
                      ParseCase{"example.com/Sales/John\\/", "John\\/", kDomainDN},
                      ParseCase{"exa\\/mple.com/x", "x", "DC=exa\\/mple,DC=com"},
                      // A "/" at offset 0 does not end the domain.
                      ParseCase{"/example.com/x", "x", "DC=/example,DC=com"},
                      ParseCase{"", "", ""}));

// ---- dnFromCanonical ----------------------------------------------------

class DnFromCanonical : public ::testing::Test {
 protected:
  // Makes the domain readable by default, since the lookup reads the domain object before it
  // searches.
  void SetUp() override { dir.entries = {kDomainDN}; }

  FakeBinding dir;
  // Ends with a null pointer, as lists of this type do. Its address lets a test recognise the list
  // in a recorded call.
  const char* attrs[3] = {"cn", "description", nullptr};
};

TEST_F(DnFromCanonical, DomainAloneIsTheDomainDNOnceItIsRead) {
  EXPECT_EQ(dnFromCanonical("example.com", dir, attrs, ""), kDomainDN);
  ASSERT_EQ(dir.calls.size(), 1u);
  const Call& fetch = dir.calls[0];
  EXPECT_EQ(fetch.op, "fetch");
  EXPECT_EQ(fetch.dn, kDomainDN);
  // The domain read uses the helper's full attribute list. The caller's list goes to the search
  // instead.
  EXPECT_EQ(fetch.attributes, vorn::ADObjectHelper::getAllAttributes());
  EXPECT_EQ(fetch.filter, "(objectclass=*)");
  EXPECT_FALSE(fetch.keepExtendedDN);
}

TEST_F(DnFromCanonical, UnreadableDomainGivesEmptyWithoutSearching) {
  // DC=other,DC=com is not among the entries, so the fetch throws an LDAPException, which the
  // lookup turns into an empty result.
  EXPECT_EQ(dnFromCanonical("other.com", dir, attrs, ""), "");
  EXPECT_EQ(dnFromCanonical("other.com/Users/John", dir, attrs, ""), "");
  EXPECT_EQ(dir.count("search"), 0u);
}

TEST_F(DnFromCanonical, OtherFailuresOfTheDomainReadPassToTheCaller) {
  // Unlike an LDAPException, another exception from the domain read is not swallowed, so callers
  // have to be ready for it.
  dir.fetchFailure = FakeBinding::OTHER;
  EXPECT_THROW(dnFromCanonical("example.com/Users/John", dir, attrs, ""), vorn::SystemException);
  EXPECT_EQ(dir.count("search"), 0u);
}

TEST_F(DnFromCanonical, PicksTheObjectWhoseCanonicalNameMatchesInAnyCase) {
  // Both objects are named John and both come back from every search. Only the container tells
  // them apart: their canonical names are example.com/Sales/John and example.com/Users/John.
  dir.searchAnswer = {{"CN=John,OU=Sales,DC=example,DC=com"}, {"CN=John,CN=Users,DC=example,DC=com"}};
  EXPECT_EQ(dnFromCanonical("EXAMPLE.COM/users/john", dir, attrs, ""),
            "CN=John,CN=Users,DC=example,DC=com");
  EXPECT_EQ(dnFromCanonical("example.com/Sales/John", dir, attrs, ""),
            "CN=John,OU=Sales,DC=example,DC=com");
  EXPECT_EQ(dnFromCanonical("example.com/Sales/John/", dir, attrs, ""),
            "CN=John,OU=Sales,DC=example,DC=com");
  // The search still returns two objects, but neither canonical name matches, so a hit on the name
  // alone is not enough.
  EXPECT_EQ(dnFromCanonical("example.com/Staff/John", dir, attrs, ""), "");

  const Call* search = dir.last("search");
  ASSERT_NE(search, nullptr);
  // The filter holds just the last component of the canonical name. The container is checked
  // afterwards against the DNs that were found.
  EXPECT_EQ(search->filter, "(name=John)");
  EXPECT_EQ(search->dn, "");
  EXPECT_EQ(search->attributes, attrs);
  EXPECT_EQ(search->scope, 2);
  EXPECT_EQ(search->sizeLimit, 0);
  EXPECT_FALSE(search->keepExtendedDN);
  EXPECT_FALSE(search->firstPageOnly);
}

TEST_F(DnFromCanonical, EveryDNValueOfAnObjectIsTried) {
  // One object with two DN values, of which the second matches. A lookup that read only the first
  // would give an empty result.
  dir.searchAnswer = {{"CN=John,OU=Sales,DC=example,DC=com", "CN=John,CN=Users,DC=example,DC=com"}};
  EXPECT_EQ(dnFromCanonical("example.com/Users/John", dir, attrs, ""),
            "CN=John,CN=Users,DC=example,DC=com");
}

TEST_F(DnFromCanonical, CategoryWrapsTheFilter) {
  dir.searchAnswer = {{"CN=John,CN=Users,DC=example,DC=com"}};
  EXPECT_EQ(dnFromCanonical("example.com/Users/John", dir, attrs, "person"),
            "CN=John,CN=Users,DC=example,DC=com");
  ASSERT_NE(dir.last("search"), nullptr);
  EXPECT_EQ(dir.last("search")->filter, "(&(objectCategory=person)(name=John))");
}

TEST_F(DnFromCanonical, NameIsUnescapedForTheFilterAndEscapedAsAnLdapValue) {
  // The name passes through two steps. Unescaping turns "\/" into "/", and then "*", "(" and ")"
  // get a backslash so that the filter takes them as plain characters and not as a wildcard or as
  // grouping.
  dir.searchAnswer = {{"CN=J*hn /x (2),CN=Users,DC=example,DC=com"}};
  EXPECT_EQ(dnFromCanonical("example.com/Users/J*hn \\/x (2)", dir, attrs, ""),
            "CN=J*hn /x (2),CN=Users,DC=example,DC=com");
  ASSERT_NE(dir.last("search"), nullptr);
  EXPECT_EQ(dir.last("search")->filter, "(name=J\\*hn /x \\(2\\))");
}

TEST_F(DnFromCanonical, BadEscapeGivesEmptyWithoutReading) {
  // The C++ literal ends in a single backslash with nothing after it to escape. The name is
  // rejected before the domain is read, so no call is recorded.
  EXPECT_EQ(dnFromCanonical("example.com/Users/John\\", dir, attrs, ""), "");
  EXPECT_TRUE(dir.calls.empty());
}

TEST_F(DnFromCanonical, FailuresOfTheSearchOrTheWalkGiveEmpty) {
  dir.searchAnswer = {{"CN=John,CN=Users,DC=example,DC=com"}};
  // The domain read still succeeds here and only the search fails. At this stage both exception
  // types give an empty result, while a failure of the domain read that is not an LDAPException
  // reaches the caller.
  dir.searchFailure = FakeBinding::LDAP;
  EXPECT_EQ(dnFromCanonical("example.com/Users/John", dir, attrs, ""), "");
  dir.searchFailure = FakeBinding::OTHER;
  EXPECT_EQ(dnFromCanonical("example.com/Users/John", dir, attrs, ""), "");

  // A DN the canonical conversion rejects ends the walk, even before a match.
  dir.searchFailure = FakeBinding::NONE;
  // The first DN has an empty CN value. It stands ahead of the matching object, so the empty
  // result shows that the walk stopped there and did not skip to the next one.
  dir.searchAnswer = {{"CN=,CN=Users,DC=example,DC=com"}, {"CN=John,CN=Users,DC=example,DC=com"}};
  EXPECT_EQ(dnFromCanonical("example.com/Users/John", dir, attrs, ""), "");
}

// ---- dnFromName ---------------------------------------------------------

class DnFromName : public ::testing::Test {
 protected:
  FakeBinding dir;
};

TEST_F(DnFromName, PartialDNGetsTheDomainAndComesBackUpperCased) {
  dir.entries = {"CN=John,OU=Sales,DC=example,DC=com"};
  // The partial name is upper-cased first and the domain is then added as given, which leaves
  // "example" in small letters. The result is the DN that was built, not the spelling stored in
  // the directory.
  EXPECT_EQ(dnFromName("cn=John,ou=Sales", dir, kDomainDN), "CN=JOHN,OU=SALES,DC=example,DC=com");
  ASSERT_EQ(dir.calls.size(), 1u);
  EXPECT_EQ(dir.calls[0].op, "fetch");
  EXPECT_EQ(dir.calls[0].dn, "CN=JOHN,OU=SALES,DC=example,DC=com");
  // The read only has to show that the object exists, so the list asking for the DN alone is used.
  EXPECT_EQ(dir.calls[0].attributes, vorn::ObjectHelper::dnOnlyAttrs());
  EXPECT_EQ(dir.calls[0].filter, "(objectclass=*)");
  EXPECT_FALSE(dir.calls[0].keepExtendedDN);
}

TEST_F(DnFromName, MissingObjectGivesEmpty) {
  EXPECT_EQ(dnFromName("cn=John,ou=Sales", dir, kDomainDN), "");
  EXPECT_EQ(dnFromName("OU=Sales", dir, kDomainDN), "");
  // One read for each of the two names, with no second attempt under another form.
  EXPECT_EQ(dir.count("fetch"), 2u);
  dir.entries = {"CN=John,OU=Sales,DC=example,DC=com"};
  // The object now exists, but the read fails with a SystemException. This path gives an empty
  // result for it, where dnFromCanonical() passes such an exception on from its domain read.
  dir.fetchFailure = FakeBinding::OTHER;
  EXPECT_EQ(dnFromName("cn=John,ou=Sales", dir, kDomainDN), "");
}

TEST_F(DnFromName, FullDNIsOnlyUpperCased) {
  dir.entries = {"CN=John,OU=Sales,DC=example,DC=com"};
  // The name already contains DC components, so the domain argument is not added. It is a
  // different domain here to make a wrong addition visible. The DC parts are upper-cased with the
  // rest.
  EXPECT_EQ(dnFromName("cn=John,ou=Sales,dc=example,dc=com", dir, "DC=other,DC=org"),
            "CN=JOHN,OU=SALES,DC=EXAMPLE,DC=COM");
  ASSERT_NE(dir.last("fetch"), nullptr);
  EXPECT_EQ(dir.last("fetch")->dn, "CN=JOHN,OU=SALES,DC=EXAMPLE,DC=COM");
}

TEST_F(DnFromName, CanonicalNameIsLookedUpWithTheDNOnlyList) {
  dir.entries = {kDomainDN};
  dir.searchAnswer = {{"CN=John,CN=Users,DC=example,DC=com"}};
  // A name in canonical form goes through the search, so the result keeps the directory's spelling
  // and is not upper-cased.
  EXPECT_EQ(dnFromName("example.com/Users/John", dir, kDomainDN), "CN=John,CN=Users,DC=example,DC=com");
  const Call* search = dir.last("search");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->attributes, vorn::ObjectHelper::dnOnlyAttrs());
  EXPECT_EQ(search->filter, "(name=John)");
  // A canonical name brings its own domain, so the argument has no effect on the result.
  EXPECT_EQ(dnFromName("example.com", dir, "ignored"), kDomainDN);
}

// ---- Log lines ----------------------------------------------------------

class AdnamesLog : public log_testing::LogTest {
 protected:
  void SetUp() override {
    log_testing::LogTest::SetUp();
    // A skip or a fatal failure in the base SetUp() only returns from that function. Without this
    // check the configuration would be loaded although the log support is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log.util.adnames: DEBUG\n"));
  }

  // The lines of this unit's logger.
  std::string bodies() {
    std::vector<std::string> own;
    // The blanks around the logger name keep out a logger whose name merely begins or ends with
    // this text.
    for (const std::string& line : log_testing::logBodies())
      if (line.find(" util.adnames ") != std::string::npos) own.push_back(line);
    return log_testing::joined(own);
  }
};

TEST_F(AdnamesLog, CanonicalLookupLines) {
  FakeBinding dir;
  dir.entries = {kDomainDN};
  dir.searchAnswer = {{"CN=John,CN=Users,DC=example,DC=com"}};
  const char* attrs[] = {"cn", nullptr};
  // The result is dropped because only the log lines matter. This call writes two: one after the
  // name is split and one with the DN that was found.
  dnFromCanonical("example.com/Users/John", dir, attrs, "");
  // Fails while unescaping, before the line with the split name is written, so it adds just one
  // line.
  dnFromCanonical("example.com/Users/John\\", dir, attrs, "");
  EXPECT_EQ(bodies(),
            "DEBUG util.adnames Canonical name = example.com/Users/John, name = John, domain = "
            "DC=example,DC=com\n"
            "DEBUG util.adnames Canonical name = example.com/Users/John, distinguished name = "
            "CN=John,CN=Users,DC=example,DC=com\n"
            "DEBUG util.adnames Failed to unescape canonical name 'example.com/Users/John\\': "
            "Invalid escape sequence example.com/Users/John\\\n");
}

TEST_F(AdnamesLog, NameCheckLines) {
  FakeBinding dir;
  // The directory is empty, so the read throws. The first line carries the text of that exception,
  // and the closing line is still written, with an empty distinguished name.
  dnFromName("cn=John", dir, kDomainDN);
  EXPECT_EQ(bodies(),
            "DEBUG util.adnames Distinguished name CN=JOHN,DC=example,DC=com check failed: "
            "fetch CN=JOHN,DC=example,DC=com : No such object\n"
            "DEBUG util.adnames name = cn=John, distinguished name = \n");
}

}  // namespace
