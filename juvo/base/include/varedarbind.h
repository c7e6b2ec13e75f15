// Beside the caching binding: BGPagedSearch, the background task that runs
// a paged search again through the cache after the cache answered it from an
// expired marker or with objects missing, so that the next caller finds
// fresh objects and markers; and the builder of the paged result lists that
// the caching binding fills itself (from the cache, or by starting the
// directory search). Logs on "base.bind.cache".
#ifndef JUVO_BASE_INCLUDE_VAREDARBIND_H_
#define JUVO_BASE_INCLUDE_VAREDARBIND_H_

#include <string>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/varedarbinding.h"
#include "juvo/util/include/runqueue.h"

// One refresh of a paged search, posted to the run queue "bg-SECOND" (only
// when that queue exists) and run at most once. The binding is not owned:
// it is one of the agent's long-lived bindings and outlives the task.
class BGPagedSearch : public vorn::RandomDelayQueueAble {
 public:
  // pageKey is the page key of the page on which the refresh was noticed
  // (pagedSearchKey). attributes: one of the process-wide static lists is
  // kept by address; any other array is copied, since the caller's may be
  // gone when the task runs.
  BGPagedSearch(VARedarBinding* binding, const std::string& pageKey, int pageSize, const std::string& filter,
                const std::string& base, const char** attributes, int scope, int sizeLimit, bool keepExtendedDN);
  ~BGPagedSearch() override;
  BGPagedSearch(const BGPagedSearch&) = delete;
  BGPagedSearch& operator=(const BGPagedSearch&) = delete;

  // The same paged search through the cache with the cache operations 3 and
  // no further background refresh; the list is dropped. Failures pass to
  // the run queue's worker, which logs them.
  void run() override;
  // "pagedSearch:" + the page key.
  const std::string& getKey() override;

  const char** attributes() const { return m_attributes; }
  bool ownsAttributes() const { return m_ownsAttributes; }

 private:
  VARedarBinding* m_binding;  // not owned
  std::string m_key;
  int m_pageSize;
  std::string m_filter;
  std::string m_base;
  const char** m_attributes;  // borrowed static list, or our copy
  int m_scope;
  int m_sizeLimit;
  bool m_ownsAttributes;
  bool m_keepExtendedDN;
};

// A new paged result list for a search that the caching binding answers
// itself: page 0, no cookie, nothing read yet, counted among the active
// paged searches. No directory request is made. An empty or absent
// attribute array gives none (all attributes).
PagedObjectList makePagedObjectList(int pageSize, const char** attributes, const std::string& filter,
                                    const std::string& base, int scope, int sizeLimit, Binding* binding,
                                    bool keepExtendedDN);

#endif  // JUVO_BASE_INCLUDE_VAREDARBIND_H_
