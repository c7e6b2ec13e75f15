// The caching binding as the paged search iterators reach it: answers from
// the object cache while entries are fresh, else from the directory. Only the
// operations the iterators call are declared here; the caching binding
// implements them.
#ifndef JUVO_BASE_INCLUDE_VAREDARBINDING_H_
#define JUVO_BASE_INCLUDE_VAREDARBINDING_H_

#include <string>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapsearch.h"

class VARedarBinding : public LDAPBinding {
 public:
  using LDAPBinding::pagedSearch;
  using LDAPBinding::search;

  // A paged search holding its first page. cacheOps is the flag word of the
  // caching lookups (may be NULL).
  virtual PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                      const char** attributes, int scope, int sizeLimit, unsigned* cacheOps,
                                      bool backgroundRefresh, bool keepExtendedDN) = 0;
  // Replaces the list's objects by the next page (possibly empty) and sets
  // its lastPage when no page follows.
  virtual void nextPage(PagedObjectList list, int cacheOps) = 0;
  // A one-shot search through the cache.
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                                    int scope, int sizeLimit, int cacheOps, bool keepExtendedDN,
                                    bool firstPageOnly) = 0;
};

#endif  // JUVO_BASE_INCLUDE_VAREDARBINDING_H_
