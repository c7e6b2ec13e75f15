// VARedarBinding, the caching binding through which the agent and the object
// helpers read and write one domain ("$": the global catalog of the joined
// domain). It is a self-healing binding (retry after a lost server,
// disconnected mode, DC fail-over) that answers reads from the agent's
// object cache while the cached entries are fresh, revalidates a stale entry
// with a uSNChanged probe, remembers misses as negative entries, answers
// whole searches through search markers (the GUIDs a search returned, kept
// in the cache under a text key) and keeps the cache in step with its
// writes. Every line is logged on "base.bind.cache".
//
// Cache-operation flags (cacheOps, an int passed by pointer and only read):
//   0x1   consult the cache (fetch: only for the filter "(objectclass=*)")
//   0x2   store what was read; with 0x1 also negative entries
//   0x4   revalidate an expired cached copy with the uSNChanged probe
//   0x8   no background refresh of a paged search (and the expiry bits)
//   0x20  use no search marker
//   0x40  answer from the cache only (not in no-cache mode)
//   0x80  complete fetched objects with the fixed flags 0x53
//   0x200 complete fetched objects by carrying cached data over
//   0x400 with 0x2, read every known attribute besides the requested ones
// The plain Binding reads use 0x7.
//
// The binding keeps no lock of its own around its operations: the healing
// part serialises the directory, the object cache guards itself. The reader/
// writer lock and the semaphore serve the paged searches.
//
// Beside it: BGPagedSearch, the background task that runs a paged search
// again through the cache after the cache answered it from an expired marker
// or with objects missing, so that the next caller finds fresh objects and
// markers; and the builder of the paged result lists that the caching
// binding fills itself (from the cache, or by starting the directory search).
#ifndef JUVO_BASE_INCLUDE_VAREDARBIND_H_
#define JUVO_BASE_INCLUDE_VAREDARBIND_H_

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"

class ADAgent;
class VornCache;

namespace vorn {
class CachedObjectHelper;
class MarkerObjectHelper;
}  // namespace vorn

class VARedarBinding : public ADHealingBinding {
 public:
  using ADHealingBinding::getAttributeValues;
  using ADHealingBinding::pagedSearch;

  // The binding of one domain key: "$" is the global catalog of the agent's
  // joined domain. agent may be null (no object cache: nothing is cached).
  VARedarBinding(ADAgent* agent, const std::string& ccacheName, const std::string& domain, const std::string& site,
                 const std::string& server);
  // The same with an explicit global-catalog flag and no "$" rule.
  VARedarBinding(ADAgent* agent, const std::string& ccacheName, const std::string& domain, const std::string& site,
                 const std::string& server, bool gc);
  ~VARedarBinding() override;
  VARedarBinding(const VARedarBinding&) = delete;
  VARedarBinding& operator=(const VARedarBinding&) = delete;

  // ---- Binding, through the cache with the flags 0x7
  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                       bool keepExtendedDN) override;
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                            int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) override;
  // Writes: the healing binding's, then the cache upkeep (update expires
  // the cached copy, remove, rename and move drop it).
  vorn::ADObjectList children(vorn::ADObject& parent, const char** attributes) override;
  void add(vorn::ADObject& object) override;
  void rename(vorn::ADObject& object, const std::string& newName) override;
  void update(vorn::ADObject& object, int operation) override;
  void remove(vorn::ADObject& object, bool treeDelete) override;
  // The agent's start-up and machine credentials first; a Kerberos
  // integrity failure asks the agent for a new TGT and passes on.
  void connect(const std::string& server, const std::string& site) override;
  void disconnect() override;
  void move(vorn::ADObject& object, const std::string& newParent) override;
  // This binding: it is the caching one.
  VARedarBinding* cachingBinding() override { return this; }
  // search without a size limit.
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                                    int scope, bool keepExtendedDN, bool firstPageOnly);

  // ---- fetch and negative entries
  // The object of dn read at base scope through the cache; an empty object
  // when it does not exist, when the filter matched nothing, or when the
  // cache alone answers and holds nothing.
  virtual vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                               int* cacheOps, bool keepExtendedDN = false);
  // A new negative object (not stored); an all-zero guid is replaced by a
  // random one, which the caller sees.
  vorn::ADObject negativeObject(const std::string& dn, vorn::Guid& guid, const std::string& category);
  // Stores and returns the negative entry of a name lookup that found
  // nothing; while the agent is disconnected stores nothing and returns an
  // object without attributes.
  virtual vorn::ADObject storeNegative(const std::string& category, const std::string& attribute,
                                       const std::string& value);
  // base ":" filter ":" scope letter ":" size limit.
  static std::string pagedSearchLogKey(const std::string& base, const std::string& filter, int scope,
                                       int sizeLimit);

  // ---- attribute values
  // Puts every value of attribute into object, from the object while it is
  // fresh (0x1), else from the directory; 0x2 writes the object back.
  void getAttributeValues(vorn::ADObject& object, const std::string& attribute, bool keepExtendedDN,
                          int* cacheOps);

  // ---- searches and markers
  // A search through its marker; never null.
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                                    int scope, int sizeLimit, int* cacheOps, bool keepExtendedDN,
                                    bool firstPageOnly);
  // domain ("$" for the GC) ":" base ":" filter ":" scope letter ":" number.
  std::string searchMarkerKey(const std::string& filter, const std::string& base, int scope, int number);
  // A new marker object named name for key (not stored); an all-zero guid
  // becomes the GUID the marker index records for key (made when none).
  vorn::ADObject markerObject(vorn::Guid& guid, const std::string& name, const std::string& key);
  // The objects of category whose attribute holds name (subtree search
  // from the default base).
  vorn::ADObjectList searchByName(const std::string& category, const std::string& attribute,
                                  const std::string& name, int* cacheOps, const char** attributes);
  // The one object of category whose attribute holds name; unixOnly keeps
  // objects with a UNIX name in this zone. An empty handle for none or
  // more than one.
  vorn::ADObject fetchByName(const std::string& category, const std::string& attribute, const std::string& name,
                             bool unixOnly, int* cacheOps, const char** attributes);

  // ---- paged searches
  // Starts a paged search and returns its cursor holding the first page,
  // from the page-0 marker while it is fresh, else from the directory.
  // background allows a background refresh of a stale cached answer;
  // passThrough is handed to the conversion of the entries into objects.
  virtual PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                      const char** attributes, int scope, int sizeLimit, int* cacheOps,
                                      bool background, bool passThrough);
  // Replaces the cursor's page by the next one (empty at the end).
  virtual void nextPage(PagedObjectList& cursor, int* cacheOps);
  // Drops the cached markers of every page of the cursor's search.
  void flushAllMarkers(PagedObjectList cursor);

  // ---- fields
  ADAgent* getAgent() const { return m_agent; }
  vorn::CachedObjectHelper* getObjectHelper() const { return m_helper; }
  vorn::MarkerObjectHelper* getMarkerHelper() const { return m_markerHelper; }
  // The agent's GC or DC object cache; null without one.
  VornCache* getCache() const { return m_cache; }
  ReaderWriterLock& getLock() { return m_lock; }
  const boost::shared_ptr<Semaphore>& getPagedSearchSemaphore() const { return m_pagedSearchSemaphore; }
  // The semaphore count of "kelvard.paged.search.max_conn": 5 for an empty
  // text, else strtol base 10 with 0 or less giving 1.
  static int pagedSearchSlots();

 private:
  void init(ADAgent* agent, bool gc);

  ADAgent* m_agent;                          // not owned; may be null
  vorn::CachedObjectHelper* m_helper;        // GC or AD object helper
  vorn::MarkerObjectHelper* m_markerHelper;  // search markers
  VornCache* m_cache;                        // not owned; may be null
  ReaderWriterLock m_lock;                   // written by nextPage's marker drop
  boost::shared_ptr<Semaphore> m_pagedSearchSemaphore;
};

// True when the object cache holds the "PagingInterrupted" companion of the
// cursor's page-0 marker (an earlier paging did not finish).
bool pagingInterrupted(VARedarBinding* binding, PagedObjectList cursor);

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
