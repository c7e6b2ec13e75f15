// Searches of the LDAP binding against the slapd its cases share: the
// conflict filter on the wire, size limits and the first page, paged
// searches and the ending of an abandoned one; and the page key and
// attribute-list copies.
#include "juvo/base/include/ldapsearch.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/slapd_testing.h"
#include "support/testenv.h"

namespace {

using slapd_testing::SUFFIX;

// The slapd that every case joins.
const slapd_testing::SharedSlapd g_slapd({slapd_testing::unitLdif("seven", 7), slapd_testing::unitLdif("many", 2500),
                                         slapd_testing::unitLdif("p250", 250)});

const std::string SEVEN = std::string("ou=seven,") + SUFFIX;
const std::string MANY = std::string("ou=many,") + SUFFIX;
const std::string P250 = std::string("ou=p250,") + SUFFIX;

// A binding whose default base is the suffix.
class SuffixBinding : public LDAPBinding {
 public:
  // With the unit of seven as the default base, a search with an empty base finds exactly seven
  // persons, a count no other unit gives.
  SuffixBinding() { setDefaultBase(SEVEN); }
};

// Gives each case its own Slapd object and a freshly bound connection, so a case may disconnect or
// drop lists without touching the next one.
class LdapSearchSlapd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_slapd.reset(new slapd_testing::Slapd());
    if (!m_slapd->ok()) GTEST_SKIP() << m_slapd->reason();
    // The properties outlast a case, and the wire test leaves "no" behind; without the erase a
    // later case would send other filters.
    vorn::Props()->erase(vorn::PN::LDAP_USE_CNF_FILTER);
    m_binding.reset(new SuffixBinding());
    m_binding->connectToServer(m_slapd->host());
    m_binding->bindSimple(m_slapd->user(), m_slapd->password());
  }
  void TearDown() override {
    // The binding goes first, while the server object it was connected through still exists.
    m_binding.reset();
    m_slapd.reset();
  }
  // The search requests slapd logged with that base.
  int searches(const std::string& base) { return m_slapd->countLog("SRCH base=\"" + base + "\""); }
  // A request after the ones counted, so that slapd has logged them.
  void sync() { m_binding->fetch(SUFFIX, nullptr, "(objectClass=*)", false); }

  std::unique_ptr<slapd_testing::Slapd> m_slapd;
  std::unique_ptr<LDAPBinding> m_binding;
};

// Seven results in each row also show that the added clause drops no ordinary entry.
TEST_F(LdapSearchSlapd, ConflictFilterOnTheWire) {
  struct {
    const char* setting;  // nullptr: not configured
    const char* logged;
  } cases[] = {
      // slapd logs substring values normalised: the "\0ACNF:" sent reads
      // "\0Acnf:" there.
      {nullptr, "filter=\"(&(objectClass=person)(!(|(cn=*\\0Acnf:*)(ou=*\\0Acnf:*))))\""},
      {"off", "filter=\"(&(objectClass=person)(!(|(cn=*\\0Acnf:*)(ou=*\\0Acnf:*))))\""},
      {"no", "filter=\"(objectClass=person)\""},
  };
  for (const auto& c : cases) {
    // The unset row has to come first: it relies on the erase in SetUp, and nothing clears the
    // setting between rows.
    if (c.setting != nullptr) vorn::Props()->setProperty(vorn::PN::LDAP_USE_CNF_FILTER, c.setting);
    // The first two rows log the same text, so only the difference shows that this row's search
    // was sent with it.
    int before = m_slapd->countLog(c.logged);
    EXPECT_EQ(7u, m_binding->search("(objectClass=person)", SEVEN, nullptr, 2, 0, false, false).size());
    sync();
    EXPECT_EQ(before + 1, m_slapd->countLog(c.logged)) << (c.setting ? c.setting : "unset") << "\n" << m_slapd->log();
  }
}

TEST_F(LdapSearchSlapd, SizeLimitsAndFirstPage) {
  // Reaching a limit the caller set is no error: five of the seven persons come back.
  EXPECT_EQ(5u, m_binding->search("(objectClass=person)", SEVEN, nullptr, 2, 5, false, false).size());
  // Without a caller's limit the 2500 entries run into the server's own, and the search throws
  // result code 4, sizeLimitExceeded, instead of returning a part.
  auto e = vorn_test::caught<LDAPException>(
      [&] { m_binding->search("(objectClass=person)", MANY, nullptr, 2, 0, false, false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(4, e->rc());
  EXPECT_EQ(0u, std::string(e->what()).find("ldap search : Size limit exceeded")) << e->what();
  // The last argument asks for the first page only, so the search that just threw now returns 1000
  // entries.
  EXPECT_EQ(1000u, m_binding->search("(objectClass=person)", MANY, nullptr, 2, 0, false, true).size());
}

TEST_F(LdapSearchSlapd, EmptyBaseIsTheDefaultBaseAndMissingBaseThrows) {
  // Seven tells the default base from the suffix, whose subtree would also take in the 2750
  // persons of the other two units.
  EXPECT_EQ(7u, m_binding->searchSubtree("(objectClass=person)", "", nullptr, false, false).size());
  std::string gone = std::string("ou=gone,") + SUFFIX;
  auto e = vorn_test::caught<LDAPNoSuchObjectException>(
      [&] { m_binding->searchScoped("(objectClass=*)", gone, nullptr, 1, false, false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(32, e->rc());
  EXPECT_EQ(0u, std::string(e->what()).find("ldap search, no such object : No such object")) << e->what();
}

TEST_F(LdapSearchSlapd, PagesOf100Over250) {
  // The counter is not tied to one list, so the checks compare with its value at the start.
  int active = PagedObjectListImpl::activeSearches();
  {
    // The list lives only in this block, so it is gone when the counter is checked again below.
    PagedObjectList list = m_binding->pagedSearch(100, "(objectClass=person)", P250, nullptr, 2, 0, false);
    EXPECT_EQ(active + 1, PagedObjectListImpl::activeSearches());
    std::vector<size_t> sizes{list->objects.size()};
    EXPECT_FALSE(list->lastPage);
    EXPECT_FALSE(list->cookie.empty());
    // The first page came with pagedSearch, so 250 entries at 100 a page leave two rounds here:
    // 100, then 50 with lastPage set.
    while (!list->lastPage) {
      nextPage(list);
      sizes.push_back(list->objects.size());
    }
    EXPECT_EQ((std::vector<size_t>{100, 100, 50}), sizes);
    EXPECT_TRUE(list->cookie.empty());
    // Pages count from 0, so the third page is number 2.
    EXPECT_EQ(2, list->pageNumber);
    EXPECT_EQ("cn=e249," + P250, std::prev(list->objects.end())->dn());
  }
  EXPECT_EQ(active, PagedObjectListImpl::activeSearches());
}

// The list is dropped after one page of three, while the server still holds a cookie for the rest.
TEST_F(LdapSearchSlapd, DroppedListEndsTheServerSearchOnce) {
  { PagedObjectList list = m_binding->pagedSearch(100, "(objectClass=person)", P250, nullptr, 2, 0, false); }
  sync();
  // The first page, then the size-0 request with the cookie.
  EXPECT_EQ(2, searches(P250));
}

// Dropping a list must send nothing in three states: last page already reached, cookie replaced by
// the cache marker, or connection closed. Each unit then shows just the request for its first
// page.
TEST_F(LdapSearchSlapd, NothingIsSentForFinishedCacheOrDisconnectedLists) {
  {
    // A page size of 1000 is more than the seven entries, so the first page is also the last.
    PagedObjectList list = m_binding->pagedSearch(1000, "(objectClass=person)", SEVEN, nullptr, 2, 0, false);
    EXPECT_TRUE(list->lastPage);
  }
  {
    PagedObjectList list = m_binding->pagedSearch(100, "(objectClass=person)", P250, nullptr, 2, 0, false);
    // Two pages are still open on the server here; only the marker in place of the real cookie
    // keeps the ending request back.
    list->cookie = vorn::CACHE_COOKIE;
  }
  sync();
  EXPECT_EQ(1, searches(SEVEN));
  EXPECT_EQ(1, searches(P250));
  {
    PagedObjectList list = m_binding->pagedSearch(100, "(objectClass=person)", MANY, nullptr, 2, 0, false);
    // Disconnects while the list is alive, so its destructor runs at the end of the block without
    // a connection.
    m_binding->disconnect();
  }
  // The binding needs a connection again before sync can send its request.
  m_binding->connectToServer(m_slapd->host());
  m_binding->bindSimple(m_slapd->user(), m_slapd->password());
  sync();
  EXPECT_EQ(1, searches(MANY));
}

// ---- without a server

TEST(ConflictFilter, SettingTable) {
  // The doubled backslash leaves the filter escape \0A, a line feed, in the string. Upper case
  // stays here because no server has normalised it.
  const std::string with = "(&(cn=a)(!(|(cn=*\\0ACNF:*)(ou=*\\0ACNF:*))))";
  // "off" keeps the clause just as "yes" does; in this table only FALSE, no and 0 remove it.
  struct {
    const char* setting;  // nullptr: not configured
    std::string sent;
  } cases[] = {{nullptr, with}, {"off", with}, {"yes", with}, {"FALSE", "(cn=a)"}, {"no", "(cn=a)"}, {"0", "(cn=a)"}};
  for (const auto& c : cases) {
    // Erasing in every round makes the unset row independent of row order and of earlier cases.
    vorn::Props()->erase(vorn::PN::LDAP_USE_CNF_FILTER);
    if (c.setting != nullptr) vorn::Props()->setProperty(vorn::PN::LDAP_USE_CNF_FILTER, c.setting);
    EXPECT_EQ(c.sent, ignoreReplicationErrors(nullptr, "(cn=a)")) << (c.setting ? c.setting : "unset");
  }
}

// The key joins base, filter, scope, size limit and page. Scope 2 is written S and 0 is written B,
// while 1 stays a digit. A page of -1 means the list's own page number, so the second row gives 3;
// the first row's explicit 2 wins over the list's 0.
TEST(PagedSearchKey, Table) {
  struct {
    const char* base;
    const char* filter;
    int scope;
    int sizeLimit;
    int pageNumber;
    int page;
    const char* key;
  } cases[] = {
      {"DC=x", "(cn=a)", 2, 0, 0, 2, "DC=x:(cn=a):S:0:page:2"},
      {"DC=x", "(cn=a)", 0, 5, 3, -1, "DC=x:(cn=a):B:5:page:3"},
      {"", "(cn=*)", 1, 0, 1, -1, ":(cn=*):1:0:page:1"},
  };
  for (const auto& c : cases) {
    PagedObjectList list(new PagedObjectListImpl(nullptr, c.base, c.filter, nullptr, c.scope, c.sizeLimit, 10, false));
    list->pageNumber = c.pageNumber;
    EXPECT_EQ(c.key, pagedSearchKey(list, c.page));
  }
}

TEST(CopyAttrList, NullEmptyAndDeep) {
  EXPECT_EQ(nullptr, copyAttrList(nullptr));
  // A list with only the terminator is copied to an array, not to null; vorn::cloneAttrList
  // returns null for the same input.
  const char* none[] = {nullptr};
  char** empty = copyAttrList(none);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(nullptr, empty[0]);
  freeCopiedAttrList(empty);
  std::string a = "cn";
  const char* two[] = {a.c_str(), "sn", nullptr};
  char** copy = copyAttrList(two);
  // Changing the source after the copy shows that the strings were copied and not just the
  // pointers.
  a = "xx";
  EXPECT_STREQ("cn", copy[0]);
  EXPECT_STREQ("sn", copy[1]);
  EXPECT_EQ(nullptr, copy[2]);
  freeCopiedAttrList(copy);
}

TEST(PagedControl, EncodesAndDecodesPageSizeAndCookie) {
  // The cookie is binary and has a NUL inside, so its length is given; built from the bare literal
  // it would end after "c".
  LDAPControl* control = makePagedControl(250, std::string("c\0k", 3), true);
  ASSERT_NE(nullptr, control);
  EXPECT_STREQ("1.2.840.113556.1.4.319", control->ldctl_oid);
  EXPECT_EQ(1, control->ldctl_iscritical);
  // SEQUENCE { INTEGER 250, OCTET STRING "c\0k" }
  const unsigned char expected[] = {0x30, 0x09, 0x02, 0x02, 0x00, 0xfa, 0x04, 0x03, 'c', 0x00, 'k'};
  // The value is 11 bytes: a 2-byte header, 4 for the integer and 5 for the string. 250 needs the
  // leading 00, since fa alone would read as a negative number. The assertion also keeps memcmp
  // within the buffer.
  ASSERT_EQ(sizeof expected, control->ldctl_value.bv_len);
  EXPECT_EQ(0, std::memcmp(expected, control->ldctl_value.bv_val, sizeof expected));
  int size = 0;
  std::string cookie;
  EXPECT_TRUE(decodePagedValue(control->ldctl_value, &size, &cookie));
  EXPECT_EQ(250, size);
  EXPECT_EQ(std::string("c\0k", 3), cookie);
  ldap_control_free(control);
}

TEST(PagedControl, ParseSetsLastPageAndRejectsForeignControls) {
  PagedObjectListImpl list(nullptr, "", "(cn=*)", nullptr, 2, 0, 10, false);
  // A reply without controls means that the server has no more pages.
  parsePagedControl(list, nullptr);
  EXPECT_TRUE(list.lastPage);
  LDAPControl other = {const_cast<char*>("1.2.3"), {0, nullptr}, 0};
  LDAPControl* controls[] = {&other, nullptr};
  // Controls that are present without the paged one among them are an error, unlike no controls at
  // all.
  auto e = vorn_test::caught<BaseException>([&] { parsePagedControl(list, controls); });
  ASSERT_TRUE(e);
  EXPECT_EQ(1, e->rc());
  EXPECT_STREQ("No paged control", e->what());
  // The sequence announces 3 bytes but only 2 follow, and they start a string where the page size,
  // an integer, belongs.
  char bad[] = {0x30, 0x03, 0x04, 0x01};
  LDAPControl broken = {const_cast<char*>("1.2.840.113556.1.4.319"), {sizeof bad, bad}, 0};
  LDAPControl* brokenList[] = {&broken, nullptr};
  auto d = vorn_test::caught<LDAPException>([&] { parsePagedControl(list, brokenList); });
  ASSERT_TRUE(d);
  // -4 is the LDAP library's code for a decoding error.
  EXPECT_EQ(-4, d->rc());
  EXPECT_STREQ("ber scanf in paged result", d->what());
}

}  // namespace
