// The searching side of the caching binding without a directory: the keys
// and objects of search markers; searches, name lookups and paged searches
// answered from markers and objects the cases store themselves; the stale or
// unusable markers that send a search to the directory (here a connect that
// fails at once, since the agent has no machine credentials, and counts
// itself); the flush of a paged search's markers; the write-back of a paged
// search over a stand-in directory; the paged-search slots; and connect.
// The object caches are real ones in a private /var/morvex.
#include "juvo/base/include/varedarbind.h"

#include <krb5.h>
#include <time.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread.h"
#include "support/agent_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::isNullHandle;

// Passed to the agent and to the bindings in this case. Marker keys begin with the domain key in
// upper case, so a key compared with a literal has to start with "SAMDOM.TEST", as the table in
// MarkerKeysTellSearchesApartAndKeepColonsAsGiven shows; "other.test" becomes "OTHER.TEST" there.
const char* const DOMAIN = "SAMDOM.TEST";
const char* const SERVER = "dc1.samdom.test";
const char* const USERS = "CN=Users,DC=samdom,DC=test";
const char* const FILTER = "(objectclass=user)";
const char* const LOGGER = "base.bind.cache";
// NULL-terminated. storeUsers and storeMarker both stamp the id of this list on what they store,
// and a search that asks with another list does not accept a marker that lists objects. A case
// that wants a cache answer must therefore search with this same array, unless the marker
// remembers an empty answer.
const char* ATTRS[] = {"cn", "sAMAccountName", nullptr};
// One level, which a marker key prints as "1". The paged helpers pass 2 instead, printed as "S",
// so a marker stored for search() does not answer pagedSearch().
const int SEARCH_SCOPE = 1;
const time_t STALE = 2 * 3600;  // older than the default expiry age of markers

// A directory of canned objects behind a caching binding: its paged reads
// serve pageSize objects at a time (the cookie is the offset), on the
// binding itself, which the cases make sure of by holding every slot.
class PagedDirectoryBinding : public VARedarBinding {
 public:
  explicit PagedDirectoryBinding(ADAgent* agent) : VARedarBinding(agent, "", DOMAIN, "", SERVER, false) {}

  using VARedarBinding::doPagedSearch;
  // The cookie is the offset of the next entry in decimal, empty at the start and again at the
  // end. With seven entries and a page size of 3 the reads start at 0, 3 and 6, leave the cookies
  // "3", "6" and "", and the third sets lastPage. An exact multiple ends with its last full page:
  // six entries take two reads, not three. No entries at all still cost one read, which gives an
  // empty last page.
  void doPagedSearch(PagedObjectListImpl& list, int pageSize) override {
    ++pagesRead;
    const size_t from = list.cookie.empty() ? 0 : std::stoul(list.cookie);
    vorn::ADObjectList page;
    size_t at = from;
    for (; at < entries.size() && at < from + static_cast<size_t>(pageSize); ++at) {
      // A fresh copy, as a directory read gives one.
      vorn::ADObject copy = entries[at].clone();
      // The entries were made by storeUsers and so have been through the DC cache. Clearing the
      // pointer gives the binding an object without a cache, as it would have after a real read,
      // so that what cached() finds later was put there by the write-back.
      copy.setCache(nullptr);
      page.insert(page.end(), copy);
    }
    list.objects = page;
    list.cookie = at < entries.size() ? std::to_string(at) : std::string();
    list.lastPage = list.cookie.empty();
  }
  // Both overloads are overridden because the binding may call either one. This one forwards, so a
  // page counts once in pagesRead whichever way it was asked for.
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) override {
    doPagedSearch(*list, pageSize);
  }

  std::vector<vorn::ADObject> entries;
  // Reads since construction, not reset between searches. Cases compare it with a running total,
  // for example 3 after the first round of seven entries and 6 after the second.
  int pagesRead = 0;
};

// An inner binding whose connect fails with a Kerberos error of the
// ticket request.
class TicketFailingADBinding : public ADBinding {
 public:
  TicketFailingADBinding(KerberosContext* context, int code)
      : ADBinding("samdom.test", "FILE:/nonexistent/machine-cc", context, false, SERVER, "", false, false),
        m_code(code) {}
  // Ignores its arguments and throws the code given at construction, so a case picks which
  // Kerberos failure the outer connect has to deal with, and no network is touched.
  void connect(const std::string&, const std::string&, bool) override {
    VORN_THROW(KerberosException, m_code, "ldap service ticket refused");
  }

 private:
  int m_code;
};

std::vector<std::string> hexes(vorn::ADObjectList list) {
  std::vector<std::string> out;
  for (vorn::ADObject& o : list) out.push_back(o.guid().toString());
  return out;
}

// The GUIDs of the half-open range from..to, cut at the end of the vector: with seven users (6, 7)
// gives the last one and (7, 7) gives none. This lets an expected page be written as two offsets
// into the list of users.
std::vector<std::string> hexes(const std::vector<vorn::ADObject>& objects, size_t from = 0, size_t to = 1000) {
  std::vector<std::string> out;
  for (size_t i = from; i < objects.size() && i < to; ++i) out.push_back(objects[i].guid().toString());
  return out;
}

// A filter of exactly length characters.
std::string filterOfLength(size_t length) { return "(cn=" + std::string(length - 5, 'a') + ")"; }

// Private /etc/morvex and /var/log, one /var/morvex for the process (the
// helper singletons keep their index files open), empty caches and marker
// index, the log at TRACE; the agent installed.
class SearchMarkerTest : public ::testing::Test {
 protected:
  // The order matters: the private directories must exist before the log configuration and the
  // caches use them, and the agent must have its credential hook before install() makes it the one
  // the code under test finds. A skip or a fatal failure here returns early and leaves m_agent
  // empty.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    configure("");
    vorn::gNoCacheMode.reset();
    // An agent that never reaches a directory: its machine credentials
    // cannot be had (with m_failCreds), so every connect of its bindings
    // fails at once. Each attempt is one entry of initCreds.
    m_agent.reset(new agent_testing::TestDirectory(DOMAIN, "FILE:/nonexistent/machine-cc", SERVER));
    agent_testing::TestDirectory* directory = m_agent.get();
    // The hook captures this, so m_failCreds is read at each attempt and a case can switch the
    // failure off after SetUp has run.
    m_agent->agent().onGetInitCreds([this, directory](bool checkStale, bool second, bool force) {
      // Recorded before the throw. The other way round a failing attempt would leave no entry, and
      // directoryAttempts() would stay 0 in the cases that expect the directory to be asked.
      directory->recordInitCreds(checkStale, second, force);
      if (m_failCreds) VORN_THROW(KerberosException, KRB5_CC_NOTFOUND, "no machine credentials");
    });
    m_agent->emptyCaches();
    m_agent->install(m_env);
  }
  // The agent goes first, while m_env and the mounts it was set up with are still there. Threads
  // are then switched off again because the slot case turns them on, and that setting belongs to
  // the process, not to the fixture.
  void TearDown() override {
    m_agent.reset();
    Thread::setThreadsActive(false);
  }

  // The log at TRACE and the keys (one "key: value" per line). Bindings
  // made afterwards read the slots of the paged searches.
  static void configure(const std::string& keys) {
    // The log level comes before the keys, so each call keeps the log at TRACE, which the checks
    // on "TRACE ..." lines need. A binding that already exists keeps its slots; a case that
    // changes them has to make a new binding afterwards.
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }
  static bool logged(const std::string& line) { return log_testing::contains(lines(), line); }
  // Counts whole lines, level included, over everything logged so far. A case that loops either
  // takes the count before the step and compares with one more, or checks the total of all its
  // rounds at the end.
  static size_t countLogged(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines()) n += l == line;
    return n;
  }

  // Asks the agent each time instead of keeping a reference. After dropBindings() the next call
  // gives a binding made with the current configuration, and references taken earlier must no
  // longer be used.
  VARedarBinding& binding() { return *m_agent->getBinding(DOMAIN); }
  VornCache& cache() { return m_agent->dcCache(); }

  // n users stored in the DC cache, read now from the DC.
  std::vector<vorn::ADObject> storeUsers(int n, const std::string& prefix = "user") {
    std::vector<vorn::ADObject> users;
    for (int i = 0; i < n; ++i) {
      char hex[33];
      // Thirty-two digits and the terminator fill the buffer: two hex digits from the prefix
      // length and the index, then the index plus one in thirty decimal digits. "user0" starts
      // with 40 (4 * 16 + 0 = 0x40) and "entry0" with 50, so the two sets differ. The same prefix
      // and index give the same GUID in each call, which means that storing the users again
      // replaces the earlier ones.
      std::snprintf(hex, sizeof hex, "%02x%030d", static_cast<unsigned>(prefix.size() * 16 + i), i + 1);
      vorn::ADObject user = object_helper_testing::makeObject(
          "CN=" + prefix + std::to_string(i) + "," + USERS, std::string(hex));
      user.server(SERVER);
      user[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
      user["sAMAccountName"] = prefix + std::to_string(i);
      // Marks the object as read with ATTRS, the same id that storeMarker puts on the marker. Both
      // have to agree with the list a search asks for before the cached copy can stand in for a
      // directory read.
      user[VORN_ATTRIBUTE_HASH] = vorn::ADObjectHelper::attributeListId(ATTRS);
      cache().store(user);
      users.push_back(user);
    }
    return users;
  }

  // A marker for key listing the objects, read with ATTRS ageSeconds ago
  // (negative: one that remembers an empty answer), stored; its GUID.
  vorn::Guid storeMarker(VARedarBinding& b, const std::string& key, const std::vector<vorn::ADObject>& objects,
                         time_t ageSeconds = 0, bool negative = false) {
    // Starts as the null GUID so that markerObject fills in the one the marker index records for
    // the key. The search under test finds the marker through that same index entry, and the
    // caller gets the GUID back to check later whether the marker was flushed.
    vorn::Guid guid;
    vorn::ADObject marker = b.markerObject(guid, VORN_SEARCH_MARKER, key);
    std::list<std::string> listed;
    for (const vorn::ADObject& o : objects) listed.push_back(o.guid().toString());
    marker[VORN_SEARCH_LIST] = listed;
    marker[VORN_ATTRIBUTE_HASH] = vorn::ADObjectHelper::attributeListId(ATTRS);
    if (negative) marker[VORN_NONEXIST] = "TRUE";
    // Age is made by moving the time of reading back, not by waiting. With 0 the marker is fresh;
    // with STALE it was read 7200 seconds ago and counts as expired.
    marker.setAcquired(::time(nullptr) - ageSeconds);
    cache().store(marker);
    return guid;
  }
  vorn::Guid storeMarker(const std::string& key, const std::vector<vorn::ADObject>& objects, time_t age = 0) {
    return storeMarker(binding(), key, objects, age);
  }
  bool cached(const vorn::Guid& guid) { return !cache().fetch(guid).isNull(); }
  // A lookup that does not make an entry: a key without a marker gives NULL_GUID. The cache-only
  // case relies on this to show that its search left nothing in the index.
  static vorn::Guid recorded(const std::string& key) {
    return vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(key, false);
  }

  // The cases show what the bits of ops do: 0x1 lets the cache answer, 0x2 writes the result back,
  // 0x8 forbids a background refresh, 0x20 leaves markers out, and 0x40 together with 0x1 keeps
  // the search away from the directory. ops is taken by value, so whatever the binding writes
  // through the pointer does not reach the next call.
  vorn::ADObjectList search(VARedarBinding& b, const std::string& filter, int ops) {
    return b.search(filter, USERS, ATTRS, SEARCH_SCOPE, 0, &ops, false, false);
  }
  // Page size 3, subtree scope, no limit. pageKey repeats these arguments to find the marker of
  // the same search, so a change here has to be made there too; otherwise the markers the cases
  // store would belong to another search and would not be found.
  PagedObjectList pagedSearch(VARedarBinding& b, int ops, bool background = true) {
    return b.pagedSearch(3, FILTER, USERS, ATTRS, 2, 0, &ops, background, false);
  }
  // The page-0 key of pagedSearch's searches.
  std::string pageKey(int page) {
    // The cursor is built just to compute a key and no search is run. The companion markers of a
    // page use this key with "PagingInterrupted" or "LastPage" appended directly.
    PagedObjectList cursor = makePagedObjectList(3, ATTRS, FILTER, USERS, 2, 0, &binding(), false);
    return pagedSearchKey(cursor, page);
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  std::unique_ptr<agent_testing::TestDirectory> m_agent;
  // Read by the credential hook on each attempt. While it is true, a connect through the agent
  // ends in a KerberosException; a case that wants to get past the credentials to the inner
  // binding sets it to false.
  bool m_failCreds = true;
  // The agent's attempts to reach the directory.
  size_t directoryAttempts() const { return m_agent->initCreds.size(); }
};

// ---- marker keys and marker objects

TEST_F(SearchMarkerTest, MarkerKeysTellSearchesApartAndKeepColonsAsGiven) {
  VARedarBinding& domain = binding();
  VARedarBinding& gc = *m_agent->getBinding("$");
  VARedarBinding& other = *m_agent->getBinding("other.test");
  struct Case {
    VARedarBinding* binding;
    const char* base;
    const char* filter;
    int scope;
    int limit;
    const char* key;
  };
  // A key is domain key, base, filter, scope and limit joined by colons. Scope 2 is written "S", 1
  // is "1" and 0 is "B", and an empty base leaves two colons in a row. Apart from the last row,
  // each row changes one part of the second one, so a part dropped from the key would make two
  // searches share a marker; the last row has colons inside the base and the filter, which stay as
  // they are.
  const Case cases[] = {
      {&domain, "", "(cn=a)", 2, 0, "SAMDOM.TEST::(cn=a):S:0"},
      {&domain, USERS, "(cn=a)", 2, 0, "SAMDOM.TEST:CN=Users,DC=samdom,DC=test:(cn=a):S:0"},
      {&domain, USERS, "(cn=a)", 1, 0, "SAMDOM.TEST:CN=Users,DC=samdom,DC=test:(cn=a):1:0"},
      {&domain, USERS, "(cn=a)", 0, 0, "SAMDOM.TEST:CN=Users,DC=samdom,DC=test:(cn=a):B:0"},
      {&domain, USERS, "(cn=a)", 2, 10, "SAMDOM.TEST:CN=Users,DC=samdom,DC=test:(cn=a):S:10"},
      {&other, USERS, "(cn=a)", 2, 0, "OTHER.TEST:CN=Users,DC=samdom,DC=test:(cn=a):S:0"},
      {&gc, USERS, "(cn=a)", 2, 0, "$:CN=Users,DC=samdom,DC=test:(cn=a):S:0"},
      {&domain, "OU=a:b,DC=samdom,DC=test", "(description=x:y)", 2, 0,
       "SAMDOM.TEST:OU=a:b,DC=samdom,DC=test:(description=x:y):S:0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.key, c.binding->searchMarkerKey(c.filter, c.base, c.scope, c.limit)) << c.key;
}

TEST_F(SearchMarkerTest, MarkerObjectIsNamedForItsKeyAndNotStored) {
  struct Case {
    const char* domainKey;
    const char* name;
    const char* dn;
  };
  // The DN is made from the marker's name and the domain key, with one DC part for each label:
  // "SAMDOM.TEST" gives DC=SAMDOM,DC=TEST, while "$" has no dot and gives the single part DC=$.
  const Case cases[] = {
      {DOMAIN, "SearchMark", "CN=SearchMark,CN=OLVANTI MARKER,DC=SAMDOM,DC=TEST"},
      {"$", "SearchMark", "CN=SearchMark,CN=OLVANTI MARKER,DC=$"},
      {DOMAIN, "Person", "CN=Person,CN=OLVANTI MARKER,DC=SAMDOM,DC=TEST"},
  };
  for (const Case& c : cases) {
    VARedarBinding& b = *m_agent->getBinding(c.domainKey);
    // Domain key and name together make this key different in each row, so each row creates a new
    // marker and logs its own "New marker object" line instead of finding the one from the row
    // before.
    const std::string key = std::string(c.domainKey) + "::(cn=" + c.name + "):S:0";
    vorn::Guid guid;
    vorn::ADObject marker = b.markerObject(guid, c.name, key);
    ASSERT_NE(vorn::NULL_GUID, guid) << c.dn;
    EXPECT_EQ(guid, recorded(key)) << "the GUID the marker index records for the key";
    EXPECT_EQ(guid, marker.guid()) << c.dn;
    EXPECT_EQ(c.dn, marker.getString(AD_DN, "")) << c.dn;
    EXPECT_EQ(key, marker.getString(VORN_LDAP_FILTER, "")) << c.dn;
    EXPECT_FALSE(marker.attributeExists(VORN_NONEXIST)) << c.dn;
    EXPECT_EQ(VORN_MARKER_CATEGORY, marker.category()) << c.dn;
    EXPECT_EQ(SERVER, marker.getString(AD_SERVER, "")) << c.dn;
    EXPECT_FALSE(cached(guid)) << "storing is the caller's business";
    EXPECT_TRUE(logged("TRACE New marker object for " + key)) << log_testing::joined(lines());

    // A GUID the caller gives is kept.
    vorn::Guid given = object_helper_testing::guidOf(0x5a);
    // The added "x" makes a key the index has not seen. The GUID goes in by reference, which is
    // why the next check looks at the variable itself as well as at the GUID of the marker.
    EXPECT_EQ(given, b.markerObject(given, c.name, key + "x").guid());
    EXPECT_EQ(object_helper_testing::guidOf(0x5a), given);
  }
}

// ---- cached searches

TEST_F(SearchMarkerTest, FreshMarkerAnswersTheSearchWithoutTheDirectory) {
  struct Case {
    const char* what;
    int objects;
    bool negative;
    const char** attributes;
  };
  const char* otherAttrs[] = {"description", nullptr};
  const Case cases[] = {
      {"three objects", 3, false, ATTRS},
      {"a remembered empty answer", 0, true, ATTRS},
      {"a remembered empty answer serves any attribute list", 0, true, otherAttrs},
  };
  for (const Case& c : cases) {
    // The description becomes part of the filter and so of the marker key. Without that the rows
    // would share one key, and the positive marker of the first could answer for the others.
    const std::string filter = std::string("(cn=") + c.what + ")";
    std::vector<vorn::ADObject> users = storeUsers(c.objects);
    // Built with the same filter, base, scope and limit as the search below, since the key must
    // match exactly. In the negative rows the marker lists no objects, so there is nothing whose
    // attributes could be missing, and any attribute list is served.
    storeMarker(binding(), binding().searchMarkerKey(filter, USERS, SEARCH_SCOPE, 0), users, 0, c.negative);
    int ops = 7;
    vorn::ADObjectList found = binding().search(filter, USERS, c.attributes, SEARCH_SCOPE, 0, &ops, false, false);
    EXPECT_EQ(hexes(users), hexes(found)) << c.what;
    EXPECT_EQ(0u, directoryAttempts()) << c.what;
  }
  EXPECT_TRUE(logged("TRACE ADCB::search: returning cached list"));
  EXPECT_TRUE(logged("TRACE ADCB::search: search marker has no objects"));
}

TEST_F(SearchMarkerTest, CacheOnlyWithoutAMarkerAnswersEmptyWithoutTheDirectory) {
  const std::string key = binding().searchMarkerKey(FILTER, USERS, SEARCH_SCOPE, 0);
  // Here "nothing cached" is an answer, not a failure. If the search did go to the directory it
  // would throw, because the agent has no credentials, so an empty list together with zero
  // attempts shows that it stopped at the cache.
  vorn::ADObjectList found = search(binding(), FILTER, 0x41);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(0u, directoryAttempts());
  EXPECT_EQ(vorn::NULL_GUID, recorded(key)) << "no marker GUID is made for a cache-only search";

  // Without 0x1 the cache is not consulted: the directory is asked.
  EXPECT_THROW(search(binding(), FILTER, 0x40), KerberosException);
  EXPECT_EQ(1u, directoryAttempts());
}

TEST_F(SearchMarkerTest, FiltersOf400CharactersNeverUseAMarker) {
  struct Case {
    size_t length;
    int ops;
    bool directory;  // asked of the directory (which fails here)
    size_t found;
  };
  // The limit lies between 399 and 400 characters. The marker is stored for the long filter too,
  // so the rows with 400 show that it is left unread, not that it is missing: with ops 7 the
  // directory is asked and found stays empty, and with 0x41 the answer is empty without an
  // attempt.
  const Case cases[] = {
      {399, 7, false, 3},
      {400, 7, true, 0},
      {399, 0x41, false, 3},
      {400, 0x41, false, 0},  // cache only: its marker is not read, and the directory is not asked
  };
  std::vector<vorn::ADObject> users = storeUsers(3);
  for (const Case& c : cases) {
    const std::string filter = filterOfLength(c.length);
    ASSERT_EQ(c.length, filter.size());
    storeMarker(binding().searchMarkerKey(filter, USERS, SEARCH_SCOPE, 0), users);
    const size_t before = directoryAttempts();
    vorn::ADObjectList found;
    if (c.directory) {
      EXPECT_THROW(found = search(binding(), filter, c.ops), KerberosException) << c.length;
    } else {
      found = search(binding(), filter, c.ops);
    }
    EXPECT_EQ(c.found, found.size()) << c.length << " ops " << c.ops;
    EXPECT_EQ(before + (c.directory ? 1 : 0), directoryAttempts()) << c.length << " ops " << c.ops;
  }
}

TEST_F(SearchMarkerTest, FlushedObjectMakesTheMarkerStale) {
  struct Case {
    int ops;
    bool directory;
  };
  // The directory is asked and fails: the objects still held come back.
  const Case cases[] = {{7, true}, {0x41, false}};
  for (const Case& c : cases) {
    // Both rows use the same key and, through storeUsers, the same GUIDs. The flush keeps what the
    // first row left behind out of the second.
    cache().flush(true);
    std::vector<vorn::ADObject> users = storeUsers(3);
    storeMarker(binding().searchMarkerKey(FILTER, USERS, SEARCH_SCOPE, 0), users);
    cache().flush(users[1]);
    const size_t before = directoryAttempts();
    vorn::ADObjectList found = search(binding(), FILTER, c.ops);
    EXPECT_EQ((std::vector<std::string>{users[0].guid().toString(), users[2].guid().toString()}), hexes(found))
        << c.ops;
    EXPECT_EQ(before + (c.directory ? 1 : 0), directoryAttempts()) << c.ops;
  }
  // One line from each row. The marker lists three GUIDs and two objects are left, so it is
  // expired in both modes; the modes differ in whether the directory is then tried before the two
  // remaining objects are returned.
  EXPECT_EQ(2u, countLogged("DEBUG Search result object(s) flushed: 2 != 3. expiring search marker"));
}

TEST_F(SearchMarkerTest, StaleMarkerOrNoneLetsTheDirectoryFailureThrough) {
  // Expired by age: its objects come back when the directory fails.
  std::vector<vorn::ADObject> users = storeUsers(2);
  storeMarker(binding().searchMarkerKey(FILTER, USERS, SEARCH_SCOPE, 0), users, STALE);
  EXPECT_EQ(hexes(users), hexes(search(binding(), FILTER, 7)));
  EXPECT_EQ(1u, directoryAttempts());
  EXPECT_TRUE(logged("DEBUG LDAP search CN=Users,DC=samdom,DC=test:(objectclass=user) threw unexpected exception: "
                     "no machine credentials"))
      << log_testing::joined(lines());

  // Without a marker the failure reaches the caller.
  EXPECT_THROW(search(binding(), "(cn=nobody)", 7), KerberosException);
  // A marker of another attribute list is no marker.
  const char* otherAttrs[] = {"description", nullptr};
  int ops = 7;
  // The stale marker from the start of the case still lies under this key and its objects are
  // still cached. They are not used as a fallback, because they were read with ATTRS and may lack
  // the attribute asked for here, so the failure goes through to the caller.
  EXPECT_THROW(binding().search(FILTER, USERS, otherAttrs, SEARCH_SCOPE, 0, &ops, false, false), KerberosException);
  // With 0x20 no marker is used at all.
  EXPECT_THROW(search(binding(), FILTER, 0x27), KerberosException);
  // One attempt for the expired marker, one for the unknown name, one for the other attribute list
  // and one for 0x27. The first of them returned cached objects, but only after the directory had
  // been tried.
  EXPECT_EQ(4u, directoryAttempts());
}

// ---- names

TEST_F(SearchMarkerTest, FetchByNameTakesAFreshUserFromTheNameIndex) {
  // The real user helper's name index: "~:SAM:USER0@SAMDOM.TEST" and
  // "~:SAM:USER1@SAMDOM.TEST" lead to the two users.
  vorn::UserObjectHelper* helper = vorn::UserObjectHelper::getInstance();
  // The helper is a singleton that outlives the test, so names indexed by an earlier case could
  // still lead to objects that are gone.
  helper->clearAllIndexes();
  std::vector<vorn::ADObject> users = storeUsers(2);
  // user0 alone gets a UNIX name, which is what the rows with unixOnly true tell apart. The object
  // is stored again after the change so that the cached copy has the name as well, and both users
  // are indexed after that.
  users[0][VORN_USERNAME] = "alice";
  cache().store(users[0]);
  for (vorn::ADObject& user : users) helper->index(user);
  ASSERT_EQ(users[0].guid(), helper->indexOf(AD_USERNAME, "user0", "SAMDOM.TEST"));
  ASSERT_EQ(users[1].guid(), helper->indexOf(AD_USERNAME, "user1", "SAMDOM.TEST"));
  struct Case {
    const char* name;
    bool unixOnly;
    bool found;
  };
  const Case cases[] = {
      {"user0", false, true},
      {"user0", true, true},
      {"user1", false, true},
      {"user1", true, false},  // no UNIX name in this zone: no search either
  };
  for (const Case& c : cases) {
    int ops = 7;
    vorn::ADObject found = binding().fetchByName(AD_USER_CATEGORY, AD_USERNAME, c.name, c.unixOnly, &ops, nullptr);
    EXPECT_EQ(c.found, !isNullHandle(found)) << c.name << " " << c.unixOnly;
    if (c.found) {
      EXPECT_EQ(std::string("CN=") + c.name + "," + USERS, found.getString(AD_DN, ""));
    }
  }
  EXPECT_EQ(0u, directoryAttempts());
  EXPECT_TRUE(logged("DEBUG Skipping user1 from cache since the object is not enabled in the current zone"));

  // The global catalog never uses the index: the search goes out.
  int ops = 7;
  EXPECT_THROW(m_agent->getBinding("$")->fetchByName(AD_USER_CATEGORY, AD_USERNAME, "user0", false, &ops, nullptr),
               KerberosException);
  EXPECT_EQ(1u, directoryAttempts());
}

// ---- flushing the markers of a paged search

TEST_F(SearchMarkerTest, FlushAllMarkersStopsAfterTheLastPage) {
  PagedObjectList cursor = makePagedObjectList(3, ATTRS, FILTER, USERS, 2, 0, &binding(), false);
  const std::string k0 = pagedSearchKey(cursor, 0);
  const std::string k1 = pagedSearchKey(cursor, 1);
  const std::string k2 = pagedSearchKey(cursor, 2);
  const vorn::Guid page0 = storeMarker(k0, {});
  const vorn::Guid page1 = storeMarker(k1, {});
  // Page 1 is marked as the last one by this companion. The flush walks the pages upwards,
  // dropping each page marker and its companions, and stops once it has met a last-page marker;
  // that is why page 2 survives although it was stored under the next key.
  const vorn::Guid last1 = storeMarker(k1 + "LastPage", {});
  const vorn::Guid page2 = storeMarker(k2, {});
  binding().flushAllMarkers(cursor);
  EXPECT_FALSE(cached(page0));
  EXPECT_FALSE(cached(page1));
  EXPECT_FALSE(cached(last1));
  EXPECT_TRUE(cached(page2)) << "the flush ends at the last page";
  const std::vector<std::string> expected = {"TRACE Flushing " + k0, "TRACE Flushing " + k1,
                                             "TRACE Flushing " + k1 + ":LastPage",
                                             "TRACE Found the last page marker, ending flush"};
  for (const std::string& line : expected) EXPECT_TRUE(logged(line)) << line << "\n" << log_testing::joined(lines());
}

TEST_F(SearchMarkerTest, FlushAllMarkersWithoutAPageZeroMarkerFlushesItsCompanionsOnly) {
  PagedObjectList cursor = makePagedObjectList(3, ATTRS, FILTER, USERS, 2, 0, &binding(), false);
  const std::string k0 = pagedSearchKey(cursor, 0);
  const vorn::Guid interrupted = storeMarker(k0 + "PagingInterrupted", {});
  // Page 1 has a marker but page 0 has none. The walk drops the companions of page 0, takes the
  // missing page marker as the end of the search, and does not get as far as page 1.
  const vorn::Guid page1 = storeMarker(pagedSearchKey(cursor, 1), {});
  binding().flushAllMarkers(cursor);
  EXPECT_FALSE(cached(interrupted));
  EXPECT_TRUE(cached(page1));
  EXPECT_TRUE(logged("TRACE Flushing " + k0 + ":PagingInterrupted")) << log_testing::joined(lines());
  EXPECT_TRUE(logged("TRACE Can't find " + k0 + ", considered as no more page, ending flush"));
}

// ---- cached paged searches

TEST_F(SearchMarkerTest, FreshPagedMarkerServesEveryPageFromTheCache) {
  std::vector<vorn::ADObject> users = storeUsers(7);
  storeMarker(pageKey(0), users);
  PagedObjectList cursor = pagedSearch(binding(), 3);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie);
  // The marker lists seven objects and the first page takes three, so four wait in the cursor's
  // queue for the calls of nextPage.
  EXPECT_EQ(4u, cursor->queue.size());
  struct Page {
    size_t from, to;
    bool done;
  };
  // Seven objects in pages of three: three, three and one, the last page being flagged as soon as
  // it is handed out. The fourth row asks once more past the end, which gives an empty page, keeps
  // lastPage set and still counts the page number up to 3.
  const Page pages[] = {{0, 3, false}, {3, 6, false}, {6, 7, true}, {7, 7, true}};
  for (size_t n = 0; n < sizeof pages / sizeof pages[0]; ++n) {
    if (n > 0) {
      int ops = 7;
      binding().nextPage(cursor, &ops);
    }
    EXPECT_EQ(hexes(users, pages[n].from, pages[n].to), hexes(cursor->objects)) << "page " << n;
    EXPECT_EQ(pages[n].done, cursor->lastPage) << "page " << n;
    EXPECT_EQ(static_cast<int>(n), cursor->pageNumber);
  }
  EXPECT_EQ(0u, directoryAttempts());
}

TEST_F(SearchMarkerTest, StaleMarkerAnswersWhileABackgroundSearchRefreshesIt) {
  struct Case {
    const char* what;
    bool queue;
    int ops;
    bool background;
    bool fromCache;
  };
  // A stale marker answers if a refresh can be put in the background, which takes three things: a
  // queue that exists, a caller that allows it, and ops without 0x8 (0xb is 0x3 with that bit
  // added). Each of the later rows takes one of them away, and the search then goes to the
  // directory and fails.
  const Case cases[] = {
      {"background refresh", true, 0x3, true, true},
      {"0x8: no background refresh", true, 0xb, true, false},
      {"no queue", false, 0x3, true, false},
      {"background not allowed", true, 0x3, false, false},
  };
  std::vector<vorn::ADObject> users = storeUsers(7);
  for (const Case& c : cases) {
    // Stored again for each row, since the search of the row before may have changed or flushed
    // it.
    storeMarker(pageKey(0), users, STALE);
    vorn::TimeQueue* queue = c.queue ? vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, true) : nullptr;
    const size_t before = directoryAttempts();
    if (c.fromCache) {
      PagedObjectList cursor = pagedSearch(binding(), c.ops, c.background);
      EXPECT_EQ(hexes(users, 0, 3), hexes(cursor->objects)) << c.what;
      EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie) << c.what;
    } else {
      EXPECT_THROW(pagedSearch(binding(), c.ops, c.background), KerberosException) << c.what;
    }
    EXPECT_EQ(c.fromCache ? before : before + 1, directoryAttempts()) << c.what;
    if (queue != nullptr) {
      // The refresh waits in the queue (no worker runs it here).
      EXPECT_EQ(c.fromCache, !queue->isEmpty()) << c.what;
      // Taking off one task and finding the queue empty shows that the search queued a single
      // refresh, not one for each page. The queue is then deleted, because the "no queue" row
      // needs it to be gone.
      queue->removeLast();
      EXPECT_TRUE(queue->isEmpty()) << c.what << ": one task only";
      vorn::RunQueue::delRunQueue(SECOND_RUN_QUEUE, nullptr);
    }
  }
  EXPECT_EQ(1u, countLogged("DEBUG starting background pagedSearch update"));
  EXPECT_EQ(3u, countLogged("DEBUG pagedSearch: ignoring cache, search expired: "
                            "CN=Users,DC=samdom,DC=test:(objectclass=user):S:0"));
}

// A background queue that is shutting down takes no refresh; the stale
// answer from the cache stands.
TEST_F(SearchMarkerTest, StaleMarkerAnswersWhileTheBackgroundQueueShutsDown) {
  std::vector<vorn::ADObject> users = storeUsers(7);
  storeMarker(pageKey(0), users, STALE);
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, true);
  // Shut down before the search, so the refresh is refused at the moment it is queued. The search
  // has to ignore that: it neither fails nor turns to the directory, and no task is left in the
  // queue.
  queue->shutdown(nullptr);
  const size_t before = directoryAttempts();
  PagedObjectList cursor = pagedSearch(binding(), 0x3, true);
  EXPECT_EQ(hexes(users, 0, 3), hexes(cursor->objects));
  EXPECT_EQ(before, directoryAttempts());
  EXPECT_TRUE(queue->isEmpty());
  vorn::RunQueue::delRunQueue(SECOND_RUN_QUEUE, nullptr);
}

TEST_F(SearchMarkerTest, UnfinishedPagingOrAPageOneMarkerFlushesEveryMarker) {
  struct Case {
    const char* companion;
    const char* line;
  };
  const Case cases[] = {
      {"PagingInterrupted", "DEBUG paging not finished: CN=Users,DC=samdom,DC=test:(objectclass=user):S:0:page:0"},
      {"page 1", "DEBUG Multiple paged search markers exist"},
  };
  std::vector<vorn::ADObject> users = storeUsers(7);
  for (const Case& c : cases) {
    const vorn::Guid page0 = storeMarker(pageKey(0), users);
    // The first row puts a companion beside page 0, the second a marker of its own for page 1.
    // Either one means that the page-0 marker does not stand for the complete result, so both
    // markers are flushed and the search starts again from the directory, although page 0 is
    // fresh.
    const std::string companionKey =
        std::string(c.companion) == "page 1" ? pageKey(1) : pageKey(0) + c.companion;
    const vorn::Guid companion = storeMarker(companionKey, {});
    const size_t before = directoryAttempts();
    EXPECT_THROW(pagedSearch(binding(), 0x3), KerberosException) << c.companion;
    EXPECT_EQ(before + 1, directoryAttempts()) << c.companion << ": the fresh marker is not used";
    EXPECT_FALSE(cached(page0)) << c.companion;
    EXPECT_FALSE(cached(companion)) << c.companion;
    EXPECT_TRUE(logged(c.line)) << c.companion << "\n" << log_testing::joined(lines());
  }
  EXPECT_EQ(2u, countLogged("DEBUG Flushing all paged search markers"));
}

TEST_F(SearchMarkerTest, MissingObjectOnALaterPageDropsTheMarkersOrRefreshesThem) {
  struct Case {
    const char* what;
    bool queue;
  };
  const Case cases[] = {{"no background queue", false}, {"background queue", true}};
  for (const Case& c : cases) {
    cache().flush(true);
    // Eight users so that a page is left after the loss: page 0 holds users 0 to 2, and with user
    // 4 gone page 1 becomes 3, 5 and 6, which leaves user 7 for the last page.
    std::vector<vorn::ADObject> users = storeUsers(8);
    const vorn::Guid page0 = storeMarker(pageKey(0), users);
    vorn::TimeQueue* queue = c.queue ? vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, true) : nullptr;
    // The background is refused for this call, so the task found in the queue later was put there
    // by nextPage when it noticed the missing object, not by the search itself.
    PagedObjectList cursor = pagedSearch(binding(), 0x3, false);
    ASSERT_EQ(3u, cursor->objects.size()) << c.what;
    cache().flush(users[4]);
    int ops = 7;
    binding().nextPage(cursor, &ops);
    // The page is filled from the objects still there.
    EXPECT_EQ((std::vector<std::string>{users[3].guid().toString(), users[5].guid().toString(),
                                        users[6].guid().toString()}),
              hexes(cursor->objects))
        << c.what;
    EXPECT_FALSE(cursor->lastPage) << c.what;
    if (queue != nullptr) {
      EXPECT_FALSE(queue->isEmpty()) << c.what;
      queue->removeLast();
      EXPECT_TRUE(queue->isEmpty()) << c.what;
      vorn::RunQueue::delRunQueue(SECOND_RUN_QUEUE, nullptr);
      EXPECT_TRUE(cached(page0)) << c.what << ": the refresh rewrites it";
      EXPECT_TRUE(logged("DEBUG Next paged search result object(s) flushed. Starting background pagedSearch update"));
    } else {
      // The next search does not give the same short answer: it goes out.
      EXPECT_FALSE(cached(page0)) << c.what;
      const size_t before = directoryAttempts();
      EXPECT_THROW(pagedSearch(binding(), 0x3, false), KerberosException) << c.what;
      EXPECT_EQ(before + 1, directoryAttempts()) << c.what;
    }
    // The rest of the page comes all the same.
    binding().nextPage(cursor, &ops);
    EXPECT_EQ(hexes(users, 7, 8), hexes(cursor->objects)) << c.what;
    EXPECT_TRUE(cursor->lastPage) << c.what;
  }
}

// ---- the write-back over a stand-in directory

class PagedWriteBackTest : public SearchMarkerTest {
 protected:
  void SetUp() override {
    SearchMarkerTest::SetUp();
    // A return inside the base SetUp leaves just that function. Without this check a skipped test
    // would go on and use the agent that was not made.
    if (IsSkipped() || HasFatalFailure()) return;
    // Every slot held: the searches run on the stand-in itself.
    configure("kelvard.paged.search.max_conn: 1\nkelvard.paged.search.wait.ms: 0\n");
    m_directory.reset(new PagedDirectoryBinding(&m_agent->agent()));
    ASSERT_TRUE(m_directory->getPagedSearchSemaphore()->take(nullptr));
  }
  void TearDown() override {
    if (m_directory) m_directory->getPagedSearchSemaphore()->post();
    m_directory.reset();
    SearchMarkerTest::TearDown();
  }
  // No zone joined: the written-back entries are extended by no zone level.
  object_helper_testing::StandInZones m_zones{m_env};
  // n directory entries (not cached).
  void entries(int n) {
    std::vector<vorn::ADObject> users = storeUsers(n, "entry");
    // storeUsers is used for its ready-made objects; flushing them again leaves the handles in the
    // vector but nothing in the cache, so an entry that is found there later came from the
    // write-back.
    for (vorn::ADObject& u : users) cache().flush(u);
    m_directory->entries = users;
  }
  vorn::ADObject pageMarker() { return cache().fetch(recorded(pageKey(0))); }

  std::unique_ptr<PagedDirectoryBinding> m_directory;
};

TEST_F(PagedWriteBackTest, WriteBackWithoutTheCacheFillsTheCursorMarkerAndCache) {
  entries(7);
  // The second round finds a fresh marker from the first and still reads the directory, because
  // 0x2 lets the search write the cache but not answer from it. Seven entries in pages of three
  // make three reads a round: 3, then 6.
  for (int round = 0; round < 2; ++round) {
    PagedObjectList cursor = pagedSearch(*m_directory, 0x2, false);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(3 * (round + 1), m_directory->pagesRead) << "the whole search is read at once";
    EXPECT_EQ(hexes(m_directory->entries, 0, 3), hexes(cursor->objects));
    EXPECT_EQ(4u, cursor->queue.size());
    EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie);
    EXPECT_FALSE(cursor->lastPage);

    vorn::ADObject marker = pageMarker();
    ASSERT_FALSE(marker.isNull()) << round;
    const std::list<std::string>& listed = marker[VORN_SEARCH_LIST].getValues();
    EXPECT_EQ(hexes(m_directory->entries), std::vector<std::string>(listed.begin(), listed.end()))
        << "each GUID once, in result order";
    EXPECT_FALSE(marker.attributeExists(VORN_NONEXIST, true));
    EXPECT_EQ(std::to_string(vorn::ADObjectHelper::attributeListId(ATTRS)), marker.getString(VORN_ATTRIBUTE_HASH, ""));
    for (const vorn::ADObject& e : m_directory->entries) EXPECT_TRUE(cached(e.guid()));

    // The later pages come from the cache.
    int ops = 7;
    m_directory->nextPage(cursor, &ops);
    EXPECT_EQ(hexes(m_directory->entries, 3, 6), hexes(cursor->objects));
    m_directory->nextPage(cursor, &ops);
    EXPECT_EQ(hexes(m_directory->entries, 6, 7), hexes(cursor->objects));
    EXPECT_TRUE(cursor->lastPage);
    EXPECT_EQ(3 * (round + 1), m_directory->pagesRead);
  }
  EXPECT_TRUE(logged("DEBUG ADCB::pagedSearch failed to get semaphore"));
  EXPECT_EQ(0u, directoryAttempts());
}

TEST_F(PagedWriteBackTest, EmptyAnswerIsRememberedAndServedWithoutTheDirectory) {
  entries(0);
  PagedObjectList cursor = pagedSearch(*m_directory, 0x3, false);
  EXPECT_TRUE(cursor->objects.empty());
  EXPECT_TRUE(cursor->lastPage);
  vorn::ADObject marker = pageMarker();
  ASSERT_FALSE(marker.isNull());
  EXPECT_EQ("TRUE", marker.getString(VORN_NONEXIST, ""));
  EXPECT_FALSE(marker.attributeExists(VORN_SEARCH_LIST, true));
  // An empty directory still costs one page read, and that is how the search learns there is
  // nothing. The second search may read the cache, finds the marker with VORN_NONEXIST and leaves
  // the count at 1.
  ASSERT_EQ(1, m_directory->pagesRead);

  cursor = pagedSearch(*m_directory, 0x3, false);
  EXPECT_TRUE(cursor->objects.empty());
  EXPECT_TRUE(cursor->lastPage);
  EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie);
  EXPECT_EQ(1, m_directory->pagesRead);
}

TEST_F(PagedWriteBackTest, WithoutWriteBackTheLaterPagesComeFromTheDirectoryUnstored) {
  entries(5);
  PagedObjectList cursor = pagedSearch(*m_directory, 0x0, false);
  EXPECT_EQ(hexes(m_directory->entries, 0, 3), hexes(cursor->objects));
  EXPECT_NE(vorn::CACHE_COOKIE, cursor->cookie);
  int ops = 7;
  // ops is 7 here, but the cursor came from a search without write-back and holds a directory
  // cookie ("3") instead of CACHE_COOKIE. The page is read from the directory, entries 3 and 4,
  // and is not stored.
  m_directory->nextPage(cursor, &ops);
  EXPECT_EQ(hexes(m_directory->entries, 3, 5), hexes(cursor->objects));
  EXPECT_TRUE(cursor->lastPage);
  for (vorn::ADObject& o : cursor->objects)
    EXPECT_EQ(std::to_string(vorn::ADObjectHelper::attributeListId(ATTRS)), o.getString(VORN_ATTRIBUTE_HASH, ""));
  m_directory->nextPage(cursor, &ops);
  EXPECT_TRUE(cursor->objects.empty());
  EXPECT_EQ(2, m_directory->pagesRead);
  for (const vorn::ADObject& e : m_directory->entries) EXPECT_FALSE(cached(e.guid()));
  EXPECT_TRUE(pageMarker().isNull());
}

// ---- slots

TEST_F(SearchMarkerTest, NoFreeSlotRunsTheSearchOnTheBindingAfterTheWait) {
  // Real waits on the semaphore's condition.
  Thread::setThreadsActive(true);
  for (const char* wait : {"50", "0"}) {
    configure(std::string("kelvard.paged.search.max_conn: 1\nkelvard.paged.search.wait.ms: ") + wait + "\n");
    // A binding reads the slot settings when it is made, so the existing ones have to go before
    // binding() is called again. The reference b is taken anew in each round for the same reason.
    m_agent->dropBindings();
    VARedarBinding& b = binding();
    const boost::shared_ptr<Semaphore>& slots = b.getPagedSearchSemaphore();
    ASSERT_EQ(1, slots->count());
    // With the one slot taken here, the search waits up to the configured time, logs that it got
    // no semaphore and runs on b itself, whose connect fails. The count of that log line is taken
    // first because the lines of the round before may still be in the log.
    ASSERT_TRUE(slots->take(nullptr));
    const size_t before = countLogged("DEBUG ADCB::pagedSearch failed to get semaphore");
    EXPECT_THROW(pagedSearch(b, 0x0), KerberosException) << wait;
    EXPECT_EQ(before + 1, countLogged("DEBUG ADCB::pagedSearch failed to get semaphore")) << wait;
    slots->post();

    // A free slot: a private copy connects (and fails), and gives the slot
    // back when it goes.
    EXPECT_THROW(pagedSearch(b, 0x0), KerberosException) << wait;
    EXPECT_EQ(before + 1, countLogged("DEBUG ADCB::pagedSearch failed to get semaphore")) << wait;
    EXPECT_EQ(1, slots->count()) << wait;
  }
  // Two waits with two searches each, one without a slot and one with it. Each of the four reached
  // a connect, so running out of slots delays a search but does not drop it.
  EXPECT_EQ(4u, directoryAttempts());
}

// ---- connect

TEST_F(SearchMarkerTest, ConnectGetsTheAgentsCredentialsFirst) {
  EXPECT_THROW(binding().connect(SERVER, ""), KerberosException);
  EXPECT_EQ(1, m_agent->postStarts);
  EXPECT_EQ(std::vector<std::string>{"110"}, m_agent->initCreds);
  EXPECT_EQ(0, m_agent->reacquireTGT);
  EXPECT_TRUE(logged("DEBUG postStart/getInitCreds threw: no machine credentials")) << log_testing::joined(lines());
}

TEST_F(SearchMarkerTest, ConnectAsksForANewTGTAfterAnIntegrityFailure) {
  // Lets the credentials step succeed, so that connect gets as far as the inner binding and the
  // error it sees is the one thrown there.
  m_failCreds = false;
  struct Case {
    int code;
    int reacquired;
  };
  const Case cases[] = {{KRB5KRB_AP_ERR_BAD_INTEGRITY, 1}, {KRB5KRB_AP_ERR_SKEW, 0}, {KRB5_KDC_UNREACH, 0}};
  ASSERT_EQ(-1765328353, KRB5KRB_AP_ERR_BAD_INTEGRITY);
  for (const Case& c : cases) {
    m_agent->reacquireTGT = 0;
    VARedarBinding b(&m_agent->agent(), "FILE:/nonexistent/machine-cc", DOMAIN, "", SERVER, false);
    // The inner binding is replaced after construction, and nothing here deletes it: b has it from
    // this call on. b is made anew for each code, so no row sees the state left by another.
    b.setBinding(new TicketFailingADBinding(m_agent->agent().getKerberosContext(), c.code));
    try {
      b.connect(SERVER, "");
      ADD_FAILURE() << "connected";
    } catch (const KerberosException& e) {
      // The error reaches the caller with its code unchanged even when a new TGT was requested.
      // The request helps a later connect; this one still fails.
      EXPECT_EQ(c.code, e.rc());
    }
    EXPECT_EQ(c.reacquired, m_agent->reacquireTGT) << c.code;
  }
  EXPECT_EQ(1u, countLogged("DEBUG Failed to acquire ldap service ticket using TGT, could be KRBTGT password "
                            "changed. Set force to reacquire TGT in background."));
}

}  // namespace
