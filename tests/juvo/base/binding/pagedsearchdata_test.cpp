// The paged search iterators over uncached slapd pages: object and page
// walks, and the schema iterators over slapd subtrees standing for the
// domains of two zone levels.
#include "juvo/base/include/pagedsearchdata.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/schema_stub_testing.h"
#include "support/slapd_testing.h"
#include "support/testenv.h"

namespace {

using slapd_testing::SUFFIX;

std::string unit(const std::string& ou) { return "ou=" + ou + "," + SUFFIX; }

// A caching binding that caches nothing: every page comes from slapd, through
// an inner AD binding bound simply to it.
class UncachedRedar : public VARedarBinding {
 public:
  using VARedarBinding::fetch;
  using VARedarBinding::pagedSearch;
  using VARedarBinding::search;

  // The inner binding is connected and bound before it is handed over, and only then is the state
  // set to Connected. The qualified connectToServer call runs the LDAPBinding version directly, so
  // no override in ADBinding takes part.
  explicit UncachedRedar(slapd_testing::Slapd& slapd) : VARedarBinding(nullptr, "", "SLAPD.TEST", "", "", false) {
    ADBinding* inner = new ADBinding("SLAPD.TEST", "", nullptr, false, "", "", false, false);
    inner->LDAPBinding::connectToServer(slapd.host());
    inner->bindSimple(slapd.user(), slapd.password());
    setBinding(inner);
    setState(Connected);
  }
  PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                              const char** attributes, int scope, int sizeLimit, int*, bool,
                              bool keepExtendedDN) override {
    // The list is made with this object as its binding, and doPagedSearch then fills in the first
    // page. The unnamed parameters are ignored.
    PagedObjectList list =
        makePagedObjectList(pageSize, attributes, filter, base, scope, sizeLimit, this, keepExtendedDN);
    doPagedSearch(list, pageSize);
    return list;
  }
  // Counts only the pages after the first, since that one comes from pagedSearch. The emptied page
  // leaves lastPage and the cookie as they were, so the list still looks unfinished. The leading
  // :: on the last call picks the free function; without it the member would be found first.
  void nextPage(PagedObjectList& list, int*) override {
    ++pagesAsked;
    if (emptyNextPage) {
      list->objects.clear();
      return;
    }
    ::nextPage(list);
  }
  // Calls the ADHealingBinding version by name, which passes by the search of the caching class in
  // between; fetch below does the same.
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes, int scope,
                            int sizeLimit, int*, bool keepExtendedDN, bool firstPageOnly) override {
    return ADHealingBinding::search(filter, base, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly);
  }
  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter, int*,
                       bool) override {
    return ADHealingBinding::fetch(dn, attributes, filter, false);
  }
  // Hands back a null object and stores nothing, so a miss is never remembered.
  vorn::ADObject storeNegative(const std::string&, const std::string&, const std::string&) override {
    return vorn::ADObject();
  }
  bool isConnectedMode() override { return true; }
  int pagesAsked = 0;
  bool emptyNextPage = false;  // serve empty next pages that are not the last
};

// Persons with an employee number (ou=<ou>, numbers from first).
std::string numberedLdif(const std::string& ou, int n, int first) {
  // Numbers run up from first: d0, made with 3 and 998, gets 998, 999 and 1000. The empty line
  // after each entry ends its LDIF record.
  std::ostringstream out;
  out << "dn: " << unit(ou) << "\nobjectClass: organizationalUnit\nou: " << ou << "\n\n";
  for (int i = 0; i < n; ++i)
    out << "dn: cn=" << ou << "-" << i << "," << unit(ou) << "\nobjectClass: inetOrgPerson\ncn: " << ou << "-" << i
        << "\nsn: s\nemployeeNumber: " << first + i << "\n\n";
  return out.str();
}

// The slapd that every case joins.
const slapd_testing::SharedSlapd g_slapd({slapd_testing::unitLdif("p25", 25), numberedLdif("d0", 3, 998),
                                         numberedLdif("d1", 2, 900), numberedLdif("d2", 2, 910)});

// When slapd cannot be had, SetUp skips before the binding is made, so m_binding is null then and
// TearDown has to cope with that.
class IteratorSlapd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_slapd.reset(new slapd_testing::Slapd());
    if (!m_slapd->ok()) GTEST_SKIP() << m_slapd->reason();
    m_binding.reset(new UncachedRedar(*m_slapd));
  }
  void TearDown() override {
    // The binding goes before the server object it is connected to.
    m_binding.reset();
    m_slapd.reset();
  }

  // Declared first, so it is built before the other members and destroyed after them.
  env_testing::TestEnv m_env;
  std::unique_ptr<slapd_testing::Slapd> m_slapd;
  std::unique_ptr<UncachedRedar> m_binding;
};

// Reads to the first null object, which is how the iterator reports its end, and keeps each cn in
// the order it came.
std::vector<std::string> walk(vorn::LdapPagedSearchData2& it) {
  std::vector<std::string> cns;
  for (vorn::ADObject o = it.nextObject(); o != static_cast<vorn::ADObjectImpl*>(nullptr); o = it.nextObject())
    cns.push_back(o["cn"]);
  return cns;
}

// 25 persons at 10 a page come as 10, 10 and 5. The first page is part of the search itself, so
// nextPage is asked twice.
TEST_F(IteratorSlapd, ObjectsComeOutInPageOrder) {
  unsigned ops = 7;
  vorn::LdapPagedSearchData2 it(10, m_binding.get(), "(objectClass=person)", unit("p25"), nullptr, 2, 0, &ops);
  std::vector<std::string> expected;
  for (int i = 0; i < 25; ++i) expected.push_back("e" + std::to_string(i));
  EXPECT_EQ(expected, walk(it));
  EXPECT_EQ(2, m_binding->pagesAsked);
  EXPECT_EQ(25, it.fetched());
  // The end stays the end, without further pages.
  EXPECT_TRUE(it.nextObject() == static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_EQ(2, m_binding->pagesAsked);
}

TEST_F(IteratorSlapd, EmptyNextPageEndsTheWalk) {
  // Only the next pages are emptied, so the first ten objects still come from slapd.
  m_binding->emptyNextPage = true;
  vorn::LdapPagedSearchData2 it(10, m_binding.get(), "(objectClass=person)", unit("p25"), nullptr, 2, 0, nullptr);
  EXPECT_EQ(10u, walk(it).size());
  EXPECT_EQ(1, m_binding->pagesAsked);
  // The list never said it was finished, so it was the empty page that ended the walk. An iterator
  // that trusted lastPage alone would keep asking.
  EXPECT_FALSE(it.pageState()->lastPage);
}

TEST_F(IteratorSlapd, PagesComeOutWhole) {
  vorn::LdapPagedSearchData1 it(10, m_binding.get(), "(objectClass=person)", unit("p25"), nullptr, 2, 0, nullptr);
  std::vector<size_t> sizes;
  // This iterator hands out whole pages, and an empty one marks the end.
  for (vorn::ADObjectList page = it.nextPage(); !page.empty(); page = it.nextPage()) sizes.push_back(page.size());
  EXPECT_EQ((std::vector<size_t>{10, 10, 5}), sizes);
}

// A zone level whose domains are slapd units; "fail" stands for a domain
// whose binding cannot be had.
class UnitSchema : public schema_stub_testing::SchemaStub {
 public:
  // The binding and the owner map are kept as plain pointers, so both must outlive the schema; the
  // domain names are copied.
  UnitSchema(UncachedRedar* binding, std::vector<std::string> domains, std::map<std::string, int>* owner)
      : m_binding(binding), m_domains(domains), m_owner(owner) {}
  using SchemaStub::getEnumerationBind;
  // The failure comes from check, before any search is made: one exception type for an index past
  // the last domain, another for the domain named "fail".
  VARedarBinding* getEnumerationBind(int index, DSObjectType) override {
    check(index);
    return m_binding;
  }
  std::string getEnumerationBase(DSObjectType, int index) override {
    check(index);
    return unit(m_domains[index]);
  }
  const char** getEnumerationAttrs(DSObjectType) override {
    // Static, because the caller gets a pointer to the array and uses it after the return.
    // entryUUID is an operational attribute, which a server returns only when it is asked for.
    static const char* attrs[] = {"cn", "employeeNumber", "entryUUID", nullptr};
    return attrs;
  }
  // The zone object: the directory object with its GUID from entryUUID and
  // the depth of the zone level that owns its unit.
  vorn::ADObject getEnumerationObject(vorn::ADObject& object, const std::string& category, int*) override {
    // The searches here are for users, whose category is "Person" in the table at the end.
    EXPECT_EQ("Person", category);
    vorn::ADObject zone = object.clone();
    unsigned char guid[16];
    // The GUID comes from the entry itself, so a person found through both levels carries the same
    // one each time.
    vorn::guidFromString(object["entryUUID"], guid);
    zone.setGuid(vorn::Guid(guid));
    // Takes the unit out of the DN: "cn=d1-0,ou=d1," and the suffix is first cut to "d1," and the
    // suffix, then at the comma to "d1".
    std::string ou = object.dn().substr(object.dn().find(",ou=") + 4);
    ou = ou.substr(0, ou.find(','));
    // The depth depends on the unit and not on the level that found it, so d1 has depth 0 through
    // either one. A unit that is not in the map would be added with 0.
    zone[VORN_OBJ_DEPTH] = (*m_owner)[ou];
    return zone;
  }
  // Passes the first argument on as the filter, unchanged, and leaves the other outputs alone.
  bool transformSchemaSearchFilter(const std::string& attribute, const std::string&, const std::string&,
                                   const char**, std::string& outFilter, std::string&, int&, std::string&,
                                   DSObjectType&, bool&, bool&) override {
    outFilter = attribute;
    return true;
  }
  std::string containerName(const std::string&, Binding*, const std::string& mapName) override {
    return unit(mapName);
  }

 private:
  void check(int index) {
    // The range is tested before the name is read. With two domains, index 2 is the first one to
    // throw.
    if (index >= static_cast<int>(m_domains.size())) VORN_THROW(vorn::DomainNotFoundException, 1, "no domain %d", index);
    if (m_domains[index] == "fail") VORN_THROW(vorn::NotFoundException, 1, "domain %d unreachable", index);
  }
  UncachedRedar* m_binding;
  std::vector<std::string> m_domains;
  std::map<std::string, int>* m_owner;
};

class SchemaIterators : public IteratorSlapd {
 protected:
  void SetUp() override {
    IteratorSlapd::SetUp();
    // GTEST_SKIP in the base only leaves the base's SetUp; without this return the schemas would
    // be built on a null binding.
    if (IsSkipped()) return;
    // d1 is listed in both levels below but belongs to the top one.
    m_owner = {{"d0", 0}, {"d1", 0}, {"d2", 1}};
    // The process's hierarchy gets the two levels (and owns them).
    m_top = new UnitSchema(m_binding.get(), {"d0", "d1"}, &m_owner);
    m_below = new UnitSchema(m_binding.get(), {"d1", "d2"}, &m_owner);
    m_zones.reset(new schema_stub_testing::ChainZones(m_env, {m_top, m_below}, vorn::ADObject(), false));
  }
  void TearDown() override {
    // Releases the schemas while the binding they point to still exists. m_top and m_below must
    // not be used after this.
    m_zones.reset();
    IteratorSlapd::TearDown();
  }
  // A template, so that the paged and the whole iterator go through the same loop.
  template <class It>
  std::vector<std::string> cns(It& it) {
    std::vector<std::string> out;
    for (vorn::ADObject o = it.nextObject(); o != static_cast<vorn::ADObjectImpl*>(nullptr); o = it.nextObject())
      out.push_back(o["cn"]);
    return out;
  }

  // Declared before m_zones, so it also outlives the schemas that hold its address.
  std::map<std::string, int> m_owner;
  UnitSchema* m_top = nullptr;
  UnitSchema* m_below = nullptr;
  std::unique_ptr<schema_stub_testing::ChainZones> m_zones;
};

// Three, two and two persons, the top level's domains first. Without dropping repeats d1 would
// come twice and make nine.
const std::vector<std::string> ALL = {"d0-0", "d0-1", "d0-2", "d1-0", "d1-1", "d2-0", "d2-1"};
const char* const PERSONS = "(objectClass=person)";

TEST_F(SchemaIterators, ObjectAtBothLevelsComesOnce) {
  // With two objects a page, the three of d0 need a second page, so the walk turns a page inside a
  // domain as well as moving between domains and levels. The empty attribute and operator mean no
  // comparison, and the 0 after the type means no object limit.
  vorn::SchemaLdapPagedSearchData paged(m_top, 2, PERSONS, "", "", 0, DSObjectType_User, 0, PERSONS, "", "",
                                        true);
  EXPECT_EQ(ALL, cns(paged));
  vorn::SchemaLdapSearchData whole(m_top, PERSONS, "", "", 0, DSObjectType_User, PERSONS, "", "", true);
  EXPECT_EQ(ALL, cns(whole));
  // Not hierarchical: the top level only.
  vorn::SchemaLdapPagedSearchData flat(m_top, 2, PERSONS, "", "", 0, DSObjectType_User, 0, PERSONS, "", "",
                                       false);
  EXPECT_EQ((std::vector<std::string>{"d0-0", "d0-1", "d0-2", "d1-0", "d1-1"}), cns(flat));
}

TEST_F(SchemaIterators, ObjectLimitAndComparisons) {
  // The 3 after the type limits the objects handed out, not the page size, so the walk stops
  // within the seven.
  vorn::SchemaLdapPagedSearchData limited(m_top, 2, PERSONS, "", "", 0, DSObjectType_User, 3, PERSONS, "", "",
                                          true);
  EXPECT_EQ(3u, cns(limited).size());
  // The comparison has to be numeric: as text, "998" sorts after "1000" and the first two rows
  // would let other persons through. Only d0-2 has 998 + 2 = 1000, the highest number, so ">"
  // finds nobody.
  struct {
    const char* op;
    std::vector<std::string> expected;
  } cases[] = {
      {">=", {"d0-2"}},  // employeeNumber 1000
      {">", {}},
      {"<", {"d0-0", "d0-1", "d1-0", "d1-1", "d2-0", "d2-1"}},
      {"=", {}},  // not an operator: rejects everything
  };
  for (const auto& c : cases) {
    vorn::SchemaLdapPagedSearchData paged(m_top, 2, PERSONS, "employeeNumber", c.op, 1000, DSObjectType_User, 0,
                                          PERSONS, "", "", true);
    EXPECT_EQ(c.expected, cns(paged)) << c.op;
    vorn::SchemaLdapSearchData whole(m_top, PERSONS, "employeeNumber", c.op, 1000, DSObjectType_User, PERSONS,
                                     "", "", true);
    EXPECT_EQ(c.expected, cns(whole)) << c.op;
  }
  // An object without the attribute is rejected.
  vorn::SchemaLdapPagedSearchData missing(m_top, 2, PERSONS, "uidNumber", ">=", 0, DSObjectType_User, 0,
                                          PERSONS, "", "", true);
  EXPECT_TRUE(cns(missing).empty());
}

TEST_F(SchemaIterators, FailingDomainIsLoggedAndPassedOver) {
  // The case mounts over /etc/morvex and /var/log, which must not reach the real system.
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &err)) << err;
  // Comes after the mounts, so what the logging reads or writes in those two directories stays
  // inside them.
  log_testing::loadConfig(log_testing::fileConfig());
  // The failing domain stands between two good ones, so the persons of d1 prove that the walk went
  // on after it. The schema is a local object outside the hierarchy, and both searches run with
  // the hierarchy off.
  UnitSchema failing(m_binding.get(), {"d0", "fail", "d1"}, &m_owner);
  vorn::SchemaLdapPagedSearchData paged(&failing, 2, PERSONS, "", "", 0, DSObjectType_User, 0, PERSONS, "", "", false);
  EXPECT_EQ((std::vector<std::string>{"d0-0", "d0-1", "d0-2", "d1-0", "d1-1"}), cns(paged));
  vorn::SchemaLdapSearchData whole(&failing, PERSONS, "", "", 0, DSObjectType_User, PERSONS, "", "", false);
  EXPECT_EQ((std::vector<std::string>{"d0-0", "d0-1", "d0-2", "d1-0", "d1-1"}), cns(whole));
  std::vector<std::string> lines = log_testing::loggerLines("base.pagedsearchdata");
  // Each of the two iterators meets the failing domain once, which makes two warnings. The text in
  // quotes is the message thrown by check.
  int warned = 0;
  for (const std::string& l : lines)
    if (l == "WARN nextObject got exception 'domain 1 unreachable' -- moving to next domain") ++warned;
  EXPECT_EQ(2, warned) << log_testing::joined(lines);
}

// ---- without a server

TEST(AttrLists, CloneAndFree) {
  EXPECT_EQ(nullptr, vorn::cloneAttrList(nullptr));
  const char* none[] = {nullptr};
  // An empty list clones to null, the same as no list at all, so a caller cannot tell the two
  // apart afterwards.
  EXPECT_EQ(nullptr, vorn::cloneAttrList(none));
  vorn::freeAttrList(nullptr);
  const char* two[] = {"cn", "sn", nullptr};
  char** copy = vorn::cloneAttrList(two);
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("cn", copy[0]);
  EXPECT_STREQ("sn", copy[1]);
  EXPECT_EQ(nullptr, copy[2]);
  // A different address shows that the string itself was copied; the clone belongs to the caller,
  // who gives it to freeAttrList.
  EXPECT_NE(two[0], copy[0]);
  vorn::freeAttrList(copy);
}

TEST(ListIterators, WalkTheGivenList) {
  vorn::ADObjectList list;
  list.insert(list.end(), vorn::ADObject(std::string("cn=a")));
  list.insert(list.end(), vorn::ADObject(std::string("cn=b")));
  // Built from a list alone, the iterator has no binding to ask. Its page state therefore counts
  // as the last page, and the walk ends after the second object.
  vorn::LdapPagedSearchData2 it(list);
  EXPECT_EQ("cn=a", it.nextObject().dn());
  EXPECT_EQ("cn=b", it.nextObject().dn());
  EXPECT_TRUE(it.nextObject() == static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_TRUE(it.pageState()->lastPage);
}

TEST(ObjectTypeCategories, Table) {
  // Several types share "Person". The value cast from 3 and the type for any object both give an
  // empty category instead of failing.
  struct {
    DSObjectType type;
    const char* category;
  } cases[] = {{DSObjectType_User, "Person"},        {DSObjectType_Shadow, "Person"},
               {DSObjectType_AliasUser, "Person"},   {DSObjectType_Group, "Group"},
               {static_cast<DSObjectType>(3), ""},   {DSObjectType_Computer, "Computer"},
               {DSObjectType_Netgroup, "NisNetgroup"}, {DSObjectType_Automount, "automount"},
               {DSObjectType_AutoMap, "automountMap"}, {DSObjectType_Any, ""}};
  for (const auto& c : cases) EXPECT_EQ(c.category, vorn::categoryOfObjectType(c.type)) << c.type;
}

}  // namespace
