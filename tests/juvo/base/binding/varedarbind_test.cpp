// The background paged-search refresh and the paged result list builder of
// the caching binding, over a binding that records the paged searches it is
// asked for: the task's key, which attribute lists it borrows and which it
// copies, what its run asks of the binding, a run on the worker of
// "bg-SECOND", and the state of a new paged result list. Then the parts of
// the caching binding that need no directory: the paged-search slots, the
// paged-search log key, negative objects and entries, and the answers that
// come from the object cache alone.
#include "juvo/base/include/varedarbind.h"

#include <ldap.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/thread.h"
#include "support/agent_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// A caching binding without a server that records every paged search (the
// attribute names are read during the call) and answers an empty list.
class RecordingBinding : public VARedarBinding {
 public:
  using VARedarBinding::fetch;
  using VARedarBinding::pagedSearch;
  using VARedarBinding::search;

  struct PagedSearch {
    int pageSize;
    std::string filter;
    std::string base;
    const char** attributes;
    std::vector<std::string> names;
    int scope;
    int sizeLimit;
    int cacheOps;  // -1 for none
    bool background;
    bool passThrough;
    pthread_t thread;
  };

  PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                              const char** attributes, int scope, int sizeLimit, int* cacheOps, bool background,
                              bool passThrough) override {
    PagedSearch call{pageSize, filter, base, attributes, {}, scope, sizeLimit, cacheOps ? *cacheOps : -1,
                     background, passThrough, ::pthread_self()};
    for (const char** a = attributes; a != nullptr && *a != nullptr; ++a) call.names.push_back(*a);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_calls.push_back(call);
    }
    m_changed.notify_all();
    return PagedObjectList();
  }

  std::vector<PagedSearch> calls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }
  // Waits (bounded) until n paged searches were asked for.
  bool waitForCalls(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_calls.size() >= n; });
  }

  // ---- the rest of the caching side, never asked here
  RecordingBinding() : VARedarBinding(nullptr, "", "SAMDOM.TEST", "", "", false) {}
  vorn::ADObject fetch(const std::string&, const char**, const std::string&, int*, bool) override {
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  vorn::ADObject storeNegative(const std::string&, const std::string&, const std::string&) override {
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  bool isConnectedMode() override { return true; }
  void nextPage(PagedObjectList&, int*) override {}
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, int*, bool,
                            bool) override {
    return vorn::ADObjectList();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<PagedSearch> m_calls;
};

// A caller's own attribute array (C allocator), as a search's caller
// builds one.
char** callersArray(const std::vector<std::string>& names) {
  char** array = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  for (size_t i = 0; i < names.size(); ++i) array[i] = ::strdup(names[i].c_str());
  return array;
}

std::vector<std::string> namesOf(const char* const* array) {
  std::vector<std::string> names;
  for (const char* const* a = array; a != nullptr && *a != nullptr; ++a) names.push_back(*a);
  return names;
}

// Private /etc/morvex and /var/log, the log in log_testing::TEST_LOG.
class BackgroundRefreshTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
  }

  RecordingBinding m_binding;
};

TEST_F(BackgroundRefreshTest, KeyIsTheMarkedPageKeyOfTheSearch) {
  struct Case {
    const char* base;
    const char* filter;
    int scope;
    int sizeLimit;
    const char* key;
  };
  const Case cases[] = {
      {"", "(objectclass=user)", 2, 0, "pagedSearch::(objectclass=user):S:0:page:0"},
      {"DC=example,DC=com", "(cn=a*)", 1, 50, "pagedSearch:DC=example,DC=com:(cn=a*):1:50:page:0"},
      {"CN=x,DC=example,DC=com", "(objectclass=*)", 0, 1,
       "pagedSearch:CN=x,DC=example,DC=com:(objectclass=*):B:1:page:0"},
  };
  for (const Case& c : cases) {
    PagedObjectList list = makePagedObjectList(100, nullptr, c.filter, c.base, c.scope, c.sizeLimit, &m_binding, false);
    BGPagedSearch task(&m_binding, pagedSearchKey(list, 0), 100, c.filter, c.base, nullptr, c.scope, c.sizeLimit,
                       false);
    EXPECT_EQ(c.key, task.getKey()) << c.key;
  }
}

TEST_F(BackgroundRefreshTest, StaticListsAreBorrowedAndOtherArraysCopied) {
  struct Case {
    const char* what;
    const char** list;
    bool borrowed;
  };
  const char** dnOnly = vorn::ObjectHelper::dnOnlyAttrs();
  const char** generic = vorn::ADObjectHelper::getAttributes();
  const Case cases[] = {
      {"DN-only list", dnOnly, true},
      {"generic object list", generic, true},
      {"no list", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> before = namesOf(c.list);
    {
      BGPagedSearch task(&m_binding, "k", 10, "(cn=*)", "", c.list, 2, 0, false);
      EXPECT_EQ(c.list, task.attributes()) << c.what;
      EXPECT_FALSE(task.ownsAttributes()) << c.what;
    }
    // Nothing of a borrowed list went with the task.
    EXPECT_EQ(before, namesOf(c.list)) << c.what;
  }

  // A caller's array is copied, and the copy serves the run after the
  // caller's array is overwritten and gone.
  const std::vector<std::string> names = {"cn", "uidNumber", "objectGUID"};
  char** mine = callersArray(names);
  BGPagedSearch task(&m_binding, "k", 10, "(cn=*)", "", const_cast<const char**>(mine), 2, 0, false);
  EXPECT_TRUE(task.ownsAttributes());
  EXPECT_NE(const_cast<const char**>(mine), task.attributes());
  for (char** a = mine; *a != nullptr; ++a) {
    std::memset(*a, 'X', std::strlen(*a));
    std::free(*a);
  }
  std::free(mine);
  task.run();
  ASSERT_EQ(1u, m_binding.calls().size());
  EXPECT_EQ(names, m_binding.calls()[0].names);
  EXPECT_EQ(task.attributes(), m_binding.calls()[0].attributes);
}

TEST_F(BackgroundRefreshTest, RunSearchesThroughTheCacheWithoutAnotherRefresh) {
  struct Case {
    int pageSize;
    const char* filter;
    const char* base;
    int scope;
    int sizeLimit;
    bool keepExtendedDN;
  };
  const Case cases[] = {
      {100, "(objectclass=user)", "", 2, 0, false},
      {7, "(&(objectclass=group)(cn=a*))", "OU=Groups,DC=example,DC=com", 1, 250, true},
  };
  const char** list = vorn::ObjectHelper::dnOnlyAttrs();
  for (const Case& c : cases) {
    BGPagedSearch task(&m_binding, "k", c.pageSize, c.filter, c.base, list, c.scope, c.sizeLimit, c.keepExtendedDN);
    const size_t before = m_binding.calls().size();
    task.run();
    std::vector<RecordingBinding::PagedSearch> calls = m_binding.calls();
    ASSERT_EQ(before + 1, calls.size()) << c.filter;
    const RecordingBinding::PagedSearch& call = calls.back();
    EXPECT_EQ(c.pageSize, call.pageSize) << c.filter;
    EXPECT_EQ(c.filter, call.filter) << c.filter;
    EXPECT_EQ(c.base, call.base) << c.filter;
    EXPECT_EQ(list, call.attributes) << c.filter;
    EXPECT_EQ(c.scope, call.scope) << c.filter;
    EXPECT_EQ(c.sizeLimit, call.sizeLimit) << c.filter;
    EXPECT_EQ(3, call.cacheOps) << c.filter;
    EXPECT_FALSE(call.background) << c.filter;
    EXPECT_EQ(c.keepExtendedDN, call.passThrough) << c.filter;
  }
}

TEST_F(BackgroundRefreshTest, TaskPostedToTheSecondBackgroundQueueRunsOnceOnItsWorker) {
  vorn::RunQueue* queue = vorn::RunQueue::getRunQueue("bg-SECOND", true);
  ASSERT_NE(nullptr, queue);
  struct Worker {
    static void* body(void* q) {
      try {
        static_cast<vorn::RunQueue*>(q)->run();
      } catch (const vorn::QueueInterrupted&) {
      }
      return nullptr;
    }
  };
  Thread worker;
  worker.start("bg-SECOND", &Worker::body, queue);

  boost::shared_ptr<BGPagedSearch> task = boost::make_shared<BGPagedSearch>(
      &m_binding, "page-key", 50, "(objectclass=user)", "", nullptr, 2, 0, false);
  boost::weak_ptr<BGPagedSearch> watch = task;
  queue->post(task);
  task.reset();
  const bool ran = m_binding.waitForCalls(1);
  vorn::RunQueue::delRunQueue("bg-SECOND", &worker);
  ASSERT_TRUE(ran);

  std::vector<RecordingBinding::PagedSearch> calls = m_binding.calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_FALSE(::pthread_equal(::pthread_self(), calls[0].thread));
  EXPECT_TRUE(::pthread_equal(worker.getThreadId(), calls[0].thread));
  EXPECT_TRUE(watch.expired());  // the queue kept no handle after the run
}

TEST_F(BackgroundRefreshTest, NewPagedListStartsAtPageZeroWithNothingRead) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool absent;
  };
  const Case cases[] = {
      {"caller's names", {"cn", "member"}, false},
      {"empty array", {}, false},
      {"no array", {}, true},
  };
  for (const Case& c : cases) {
    char** mine = c.absent ? nullptr : callersArray(c.names);
    const int active = PagedObjectListImpl::activeSearches();
    PagedObjectList list = makePagedObjectList(25, const_cast<const char**>(mine), "(cn=a*)", "DC=example,DC=com", 1,
                                               300, &m_binding, true);
    ASSERT_TRUE(list) << c.what;
    EXPECT_EQ(active + 1, PagedObjectListImpl::activeSearches()) << c.what;
    EXPECT_EQ(static_cast<Binding*>(&m_binding), list->binding) << c.what;
    EXPECT_FALSE(list->ownsBinding) << c.what;
    EXPECT_EQ("DC=example,DC=com", list->base) << c.what;
    EXPECT_EQ("(cn=a*)", list->filter) << c.what;
    EXPECT_EQ(1, list->scope) << c.what;
    EXPECT_EQ(300, list->sizeLimit) << c.what;
    EXPECT_EQ(25, list->pageSize) << c.what;
    EXPECT_TRUE(list->keepExtendedDN) << c.what;
    EXPECT_EQ(0, list->pageNumber) << c.what;
    EXPECT_EQ("", list->cookie) << c.what;
    EXPECT_FALSE(list->lastPage) << c.what;
    ASSERT_FALSE(list->objects.isNull()) << c.what;
    EXPECT_TRUE(list->objects.empty()) << c.what;
    EXPECT_TRUE(list->queue.empty()) << c.what;
    if (c.names.empty()) {
      EXPECT_EQ(nullptr, list->attributes) << c.what;
    } else {
      EXPECT_NE(mine, list->attributes) << c.what;
      EXPECT_EQ(c.names, namesOf(list->attributes)) << c.what;
    }
    freeCopiedAttrList(mine);
    EXPECT_EQ(c.names, namesOf(list->attributes)) << c.what;
    list.reset();
    EXPECT_EQ(active, PagedObjectListImpl::activeSearches()) << c.what;
  }
}

// ---- the caching binding without a directory

// One /var/morvex for the program, mounted before any case makes the helper
// singletons: they keep their index files open until exit.
class CacheDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (vorn_test::havePrivateMounts()) m_mounted = vorn_test::processMorvexDir(&m_error);
  }
  bool mounted() const { return m_mounted; }
  const std::string& error() const { return m_error; }

 private:
  bool m_mounted = false;
  std::string m_error;
};

CacheDirEnvironment* const g_cacheDir =
    static_cast<CacheDirEnvironment*>(::testing::AddGlobalTestEnvironment(new CacheDirEnvironment));

// Private /etc/morvex and /var/log per case; the test agent's object caches
// in the program's /var/morvex. The agent is joined to EXAMPLE.COM and
// points its bindings at dc1.example.com, which nobody serves: a case that
// reached the directory would fail.
class CachingBindingTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(g_cacheDir->mounted()) << g_cacheDir->error();
    configure("");
    vorn::gNoCacheMode.reset();
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
    m_agent.reset(new agent_testing::TestDirectory("EXAMPLE.COM", "", "dc1.example.com", false));
    m_agent->install(m_env);
  }
  void TearDown() override { m_agent.reset(); }

  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static size_t countStarting(const char* logger, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& l : log_testing::loggerLines(logger)) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // The DC binding of the joined domain, server dc1.example.com.
  VARedarBinding& domainBinding() { return *m_agent->getBinding("EXAMPLE.COM"); }

  env_testing::TestEnv m_env;
  std::unique_ptr<agent_testing::TestDirectory> m_agent;
};

TEST_F(CachingBindingTest, PagedSearchSlotsFollowTheConfiguration) {
  struct Case {
    const char* keys;
    int slots;
  };
  const Case cases[] = {
      {"", 5},
      {"kelvard.paged.search.max_conn:\n", 5},
      {"kelvard.paged.search.max_conn: 0\n", 1},
      {"kelvard.paged.search.max_conn: -3\n", 1},
      {"kelvard.paged.search.max_conn: x\n", 1},
      {"kelvard.paged.search.max_conn: 12\n", 12},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.slots, VARedarBinding::pagedSearchSlots()) << c.keys;
    // Each binding has a semaphore of its own with that many slots.
    VARedarBinding a(nullptr, "", "EXAMPLE.COM", "", "", false);
    VARedarBinding b(&m_agent->agent(), "", "$", "", "");
    ASSERT_TRUE(a.getPagedSearchSemaphore()) << c.keys;
    EXPECT_EQ(c.slots, a.getPagedSearchSemaphore()->count()) << c.keys;
    EXPECT_EQ(c.slots, b.getPagedSearchSemaphore()->count()) << c.keys;
    EXPECT_NE(a.getPagedSearchSemaphore(), b.getPagedSearchSemaphore()) << c.keys;
  }
}

TEST_F(CachingBindingTest, PagedSearchLogKeyNamesBaseFilterScopeAndLimit) {
  struct Case {
    const char* base;
    const char* filter;
    int scope;
    int sizeLimit;
    const char* key;
  };
  const Case cases[] = {
      {"DC=x", "(a=b)", 2, 0, "DC=x:(a=b):S:0"},
      {"DC=x", "(a=b)", 0, 0, "DC=x:(a=b):B:0"},
      {"DC=x", "(a=b)", 1, 0, "DC=x:(a=b):1:0"},
      {"", "(cn=*)", 7, 250, ":(cn=*):S:250"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.key, VARedarBinding::pagedSearchLogKey(c.base, c.filter, c.scope, c.sizeLimit)) << c.key;
}

TEST_F(CachingBindingTest, NegativeObjectIsNamedUnderTheBindingsDomain) {
  VARedarBinding gc(&m_agent->agent(), "", "$", "", "gc1.example.com");
  VARedarBinding domain(nullptr, "", "example.com", "", "dc1.example.com", false);
  ASSERT_TRUE(gc.isGC());
  ASSERT_EQ("gc1.example.com", gc.getServer());
  struct Case {
    const char* what;
    VARedarBinding* binding;
    const char* dn;
    const char* category;
    const char* plainDN;
    const char* objectCategory;
  };
  const Case cases[] = {
      {"GC, no DN", &gc, "", "Group", "CN=OLVANTI NEGATIVE RESPONSE,CN=Group,DC=$",
       "CN=Group,CN=Schema,CN=Configuration,$"},
      {"GC, a DN without DC=", &gc, "CN=lost", "NotFound", "CN=OLVANTI NEGATIVE RESPONSE,CN=NotFound,DC=$",
       "CN=NotFound,CN=Schema,CN=Configuration,$"},
      {"two-label domain, no DN", &domain, "", "Person", "CN=OLVANTI NEGATIVE RESPONSE,CN=Person,DC=EXAMPLE,DC=COM",
       "CN=Person,CN=Schema,CN=Configuration,EXAMPLE.COM"},
      {"an extended DN", &domain, "<GUID=00112233445566778899aabbccddeeff>;CN=gone,dc=Sub,dc=Example,dc=Com",
       "NotFound", "CN=gone,dc=Sub,dc=Example,dc=Com", "CN=NotFound,CN=Schema,CN=Configuration,SUB.EXAMPLE.COM"},
  };
  for (const Case& c : cases) {
    vorn::Guid guid;
    vorn::ADObject o = c.binding->negativeObject(c.dn, guid, c.category);
    ASSERT_FALSE(o.isNull()) << c.what;
    EXPECT_EQ("TRUE", o.getString(VORN_NONEXIST, "")) << c.what;
    EXPECT_TRUE(o.isNegative()) << c.what;
    EXPECT_EQ(c.plainDN, o.getString(AD_DN, "")) << c.what;
    EXPECT_EQ(c.objectCategory, o.getString(AD_OBJECT_CATEGORY, "")) << c.what;
    EXPECT_EQ(c.category, o.category()) << c.what;
    EXPECT_EQ(c.binding->getServer(), o.getString(AD_SERVER, "-")) << c.what;
    EXPECT_EQ(std::to_string(vorn::ADObjectHelper::attributeListId(
                  vorn::ObjectHelper::getAttributesForCategory(c.category))),
              o.getString(VORN_ATTRIBUTE_HASH, "")) << c.what;
    EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("base.bind.cache"),
                                      std::string("TRACE creating fake object dn=") + c.plainDN))
        << c.what;
  }
  EXPECT_EQ("dc1.example.com", domain.getServer());
}

TEST_F(CachingBindingTest, NegativeObjectHandsTheGeneratedGuidBack) {
  VARedarBinding& b = domainBinding();
  vorn::Guid first;
  vorn::ADObject a = b.negativeObject("", first, "Group");
  EXPECT_NE(vorn::NULL_GUID, first);
  EXPECT_EQ(first, a.guid());
  vorn::Guid second;
  b.negativeObject("", second, "Group");
  EXPECT_NE(first, second) << "a random GUID each time";
  // A GUID of the caller's is kept.
  vorn::Guid given = second;
  vorn::ADObject c = b.negativeObject("", given, "Group");
  EXPECT_EQ(second, given);
  EXPECT_EQ(second, c.guid());
}

TEST_F(CachingBindingTest, StoreNegativeStoresOnlyWhileTheAgentIsConnected) {
  struct Case {
    bool connected;
    const char* attribute;
    const char* value;
    const char* line;
  };
  const Case cases[] = {
      {false, "cn", "nobody",
       "DEBUG Skipping negative object because system is in disconnected mode Group cn=\"nobody\" (GC=0)"},
      {true, "cn", "nobody", "DEBUG making negative response for Group cn=\"nobody\" (GC=0)"},
      {true, "", "nobody", "DEBUG making negative response for Group =\"nobody\" (GC=0)"},
      {true, "sAMAccountName", "", "DEBUG making negative response for Group sAMAccountName=\"\" (GC=0)"},
  };
  VARedarBinding& b = domainBinding();
  for (const Case& c : cases) {
    m_agent->connected = c.connected;
    const size_t stores = countStarting("base.cache", "DEBUG Cache store ");
    vorn::ADObject o = b.storeNegative("Group", c.attribute, c.value);
    EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("base.bind.cache"), c.line)) << c.line;
    if (!c.connected) {
      // An object without attributes; nothing went to the cache.
      ASSERT_FALSE(o == static_cast<vorn::ADObjectImpl*>(nullptr)) << c.line;
      EXPECT_TRUE(o.isNull()) << c.line;
      EXPECT_EQ(0u, o.size()) << c.line;
      EXPECT_EQ(vorn::NULL_GUID, o.guid()) << c.line;
      EXPECT_EQ(stores, countStarting("base.cache", "DEBUG Cache store ")) << c.line;
      continue;
    }
    EXPECT_EQ(stores + 1, countStarting("base.cache", "DEBUG Cache store ")) << c.line;
    vorn::ADObject kept = m_agent->dcCache().fetch(o.guid());
    ASSERT_FALSE(kept.isNull()) << c.line;
    EXPECT_TRUE(kept.isNegative()) << c.line;
    EXPECT_EQ("CN=OLVANTI NEGATIVE RESPONSE,CN=Group,DC=EXAMPLE,DC=COM", kept.getString(AD_DN, "")) << c.line;
    // The looked-up attribute only with both a name and a value.
    if (*c.attribute != '\0' && *c.value != '\0')
      EXPECT_EQ(c.value, kept.getString(c.attribute, "")) << c.line;
    else if (*c.attribute != '\0') {
      EXPECT_FALSE(kept.attributeExists(c.attribute)) << c.line;
    }
  }
}

// The GUID whose every byte is fill.
vorn::Guid guidOf(unsigned char fill) {
  unsigned char bytes[vorn::Guid::SIZE];
  std::memset(bytes, fill, sizeof bytes);
  return vorn::Guid(bytes);
}

TEST_F(CachingBindingTest, PrivateDNsFakeObjectsAndCacheOnlyReadsNeverAskTheDirectory) {
  const std::string privateDN = "CN=S-1-5-21-1-2-3-1001,CN=AutoPrivateGroup,DC=example,DC=com";
  const std::string foreignDN = "CN=alice,CN=Foreign User,CN=One Way Trust,DC=example,DC=com";
  const std::string fakeDN = "CN=made up,CN=Users,DC=example,DC=com";
  const std::string staleDN = "CN=stale,CN=Users,DC=example,DC=com";
  struct Stored {
    const std::string& dn;
    unsigned char fill;
    bool fake;
  };
  for (const Stored& s : {Stored{privateDN, 0x11, false}, Stored{foreignDN, 0x12, false}, Stored{fakeDN, 0x13, true},
                          Stored{staleDN, 0x14, false}}) {
    vorn::ADObject o;
    o.dn(s.dn);
    o.setGuid(guidOf(s.fill));
    o.server("dc1.example.com");
    // A day old: expired by any age.
    o.setAcquired(::time(nullptr) - 86400);
    if (s.fake) o[VORN_IS_FAKEOBJECT] = "TRUE";
    m_agent->dcCache().store(o);
  }
  VARedarBinding noCache(nullptr, "", "EXAMPLE.COM", "", "dc1.example.com", false);
  struct Case {
    const char* what;
    VARedarBinding* binding;
    std::string dn;
    int ops;
    unsigned char fill;  // 0: an empty answer
  };
  const Case cases[] = {
      {"cached private group, no flags", &domainBinding(), privateDN, 0, 0x11},
      {"cached foreign user, no flags", &domainBinding(), foreignDN, 0, 0x12},
      {"private group not cached", &domainBinding(), "CN=S-1-5-21-9,CN=AutoPrivateGroup,DC=example,DC=com", 7, 0},
      {"private group, no object cache", &noCache, privateDN, 7, 0},
      {"expired fake object", &domainBinding(), fakeDN, 7, 0x13},
      {"cache only, cached", &domainBinding(), staleDN, 0x41, 0x14},
      {"cache only, not cached", &domainBinding(), "CN=nobody,CN=Users,DC=example,DC=com", 0x41, 0},
  };
  for (const Case& c : cases) {
    int ops = c.ops;
    vorn::ADObject o = c.binding->fetch(c.dn, nullptr, "(objectclass=*)", &ops, false);
    if (c.fill == 0) {
      EXPECT_TRUE(o.isNull()) << c.what;
      continue;
    }
    ASSERT_FALSE(o.isNull()) << c.what;
    EXPECT_EQ(guidOf(c.fill), o.guid()) << c.what;
    EXPECT_EQ(c.dn, o.getString(AD_DN, "")) << c.what;
    EXPECT_FALSE(o.attributeExists(VORN_OBJ_REFRESHED_FROM_AD)) << c.what;
  }
  // Nothing but the bindings' construction reached the healing part.
  EXPECT_EQ(countStarting("base.bind.healing", "DEBUG creating new binding "), countStarting("base.bind.healing", ""))
      << log_testing::joined(log_testing::loggerLines("base.bind.healing"));
}

// The directory behind a caching binding, scripted: connects to nobody and
// answers each base read through answer (dn, filter), recording the reads.
class ScriptedDirectory : public ADBinding {
 public:
  ScriptedDirectory() : ADBinding("EXAMPLE.COM", "", nullptr, false, "dc1.example.com", "", false, false) {}
  void connect(const std::string&, const std::string&, bool) override {}
  void disconnect() override {}
  vorn::ADObject fetch(const std::string& dn, const char**, const std::string& filter, bool) override {
    reads.push_back(dn + " " + filter);
    return answer(dn, filter);
  }

  std::function<vorn::ADObject(const std::string&, const std::string&)> answer;
  std::vector<std::string> reads;
};

// The failure of the script: an LDAPException with code, a referral for 10.
[[noreturn]] void failWith(int code) {
  if (code == LDAP_REFERRAL)
    throw LDAPReferralException(__FILE__, __LINE__, "ldap://elsewhere.example.com/", "LDAPReferralException", code);
  VORN_THROW(LDAPException, code, "scripted failure %d", code);
}

// A negative entry that is read again and found missing once more stays a
// negative entry, renewed, whether the read reports no such object or
// finds no entry without an error.
TEST_F(CachingBindingTest, NegativeEntryReadAgainIsRenewed) {
  struct Case {
    const char* what;
    const char* dn;
    bool raises;
  };
  const Case cases[] = {
      {"no such object", "CN=gone one,CN=Users,DC=example,DC=com", true},
      {"no entry and no error", "CN=gone two,CN=Users,DC=example,DC=com", false},
  };
  for (const Case& c : cases) {
    m_agent->dropBindings();
    VARedarBinding& b = domainBinding();
    ScriptedDirectory* directory = new ScriptedDirectory();
    directory->answer = [&c](const std::string&, const std::string&) {
      if (c.raises) failWith(LDAP_NO_SUCH_OBJECT);
      return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    };
    b.setBinding(directory);
    vorn::Guid guid;
    vorn::ADObject negative = b.negativeObject(c.dn, guid, "NotFound");
    negative.setAcquired(::time(nullptr) - 100);
    m_agent->dcCache().store(negative);
    ASSERT_EQ(guid, b.getObjectHelper()->indexOf(c.dn)) << c.what;

    const size_t stores = countStarting("base.cache", "DEBUG Cache store ");
    const time_t before = ::time(nullptr);
    // 0x8: a negative entry past the refresh age counts as expired.
    int ops = 0xB;
    vorn::ADObject answer = b.fetch(c.dn, nullptr, "(objectclass=*)", &ops, false);
    EXPECT_TRUE(answer.isNull()) << c.what;
    EXPECT_EQ(std::vector<std::string>{std::string(c.dn) + " (objectclass=*)"}, directory->reads) << c.what;
    EXPECT_EQ(stores, countStarting("base.cache", "DEBUG Cache store ")) << c.what << ": nothing new stored";
    EXPECT_EQ(guid, b.getObjectHelper()->indexOf(c.dn)) << c.what;
    vorn::ADObject renewed = m_agent->dcCache().fetch(guid);
    ASSERT_FALSE(renewed.isNull()) << c.what;
    EXPECT_TRUE(renewed.isNegative()) << c.what;
    EXPECT_LE(before, renewed.getAcquired()) << c.what;
  }
}

// The failures of the directory read: a stale copy under revalidation
// answers for anything but a referral; without one the failure reaches the
// caller. Only failures other than a lost server are logged.
TEST_F(CachingBindingTest, DirectoryFailuresOfAFetch) {
  // Every copy is expired: each fetch with 0x4 probes.
  configure("kelvard.cache.expires: -1\n");
  struct Case {
    const char* what;
    int code;
    bool cached;
    bool raises;
    bool logs;
  };
  const Case cases[] = {
      {"server down, stale copy", LDAP_SERVER_DOWN, true, false, false},
      {"server down, nothing cached", LDAP_SERVER_DOWN, false, true, false},
      {"refused, stale copy", LDAP_INSUFFICIENT_ACCESS, true, false, true},
      {"refused, nothing cached", LDAP_INSUFFICIENT_ACCESS, false, true, true},
      {"referral, stale copy", LDAP_REFERRAL, true, true, false},
      {"referral, nothing cached", LDAP_REFERRAL, false, true, false},
  };
  unsigned char fill = 0x30;
  for (const Case& c : cases) {
    const std::string dn = "CN=failure " + std::to_string(fill) + ",CN=Users,DC=example,DC=com";
    m_agent->dropBindings();
    VARedarBinding& b = domainBinding();
    ScriptedDirectory* directory = new ScriptedDirectory();
    directory->answer = [&c](const std::string&, const std::string&) -> vorn::ADObject { failWith(c.code); };
    b.setBinding(directory);
    const char** attributes = vorn::ADObjectHelper::getAttributes();
    if (c.cached) {
      vorn::ADObject o;
      o.dn(dn);
      o.setGuid(guidOf(fill));
      o.server("dc1.example.com");
      o[AD_USN_CHANGED] = "123";
      o[VORN_ATTRIBUTE_HASH] = vorn::ADObjectHelper::attributeListId(attributes);
      m_agent->dcCache().store(o);
    }
    const size_t lines = countStarting("base.bind.cache", "DEBUG LDAP fetch ");
    int ops = 0x7;
    bool raised = false;
    vorn::ADObject answer;
    try {
      answer = b.fetch(dn, attributes, "(objectclass=*)", &ops, false);
    } catch (const LDAPException& e) {
      raised = true;
      EXPECT_EQ(c.code, e.rc()) << c.what;
      if (c.code == LDAP_REFERRAL) {
        EXPECT_NE(nullptr, dynamic_cast<const LDAPReferralException*>(&e)) << c.what << ": the same exception";
      }
      if (c.logs) {
        EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("base.bind.cache"),
                                          "DEBUG LDAP fetch " + dn + " threw unexpected exception: " + e.what()))
            << c.what;
      }
    }
    EXPECT_EQ(c.raises, raised) << c.what;
    ASSERT_FALSE(directory->reads.empty()) << c.what;
    // The probe asks only for a changed object.
    EXPECT_EQ(dn + (c.cached ? " (!(uSNChanged=123))" : " (objectclass=*)"), directory->reads[0]) << c.what;
    if (!raised) {
      ASSERT_FALSE(answer.isNull()) << c.what;
      EXPECT_EQ(guidOf(fill), answer.guid()) << c.what;
      EXPECT_FALSE(answer.attributeExists(VORN_OBJ_REFRESHED_FROM_AD)) << c.what;
    }
    EXPECT_EQ(lines + (c.logs ? 1 : 0), countStarting("base.bind.cache", "DEBUG LDAP fetch ")) << c.what;
    ++fill;
  }
}

}  // namespace
