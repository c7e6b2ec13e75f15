// The background paged-search refresh and the paged result list builder of
// the caching binding, over a binding that records the paged searches it is
// asked for: the task's key, which attribute lists it borrows and which it
// copies, what its run asks of the binding, a run on the worker of
// "bg-SECOND", and the state of a new paged result list.
#include "juvo/base/include/varedarbind.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/thread.h"
#include "support/log_testing.h"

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

}  // namespace
