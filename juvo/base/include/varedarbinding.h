// VARedarBinding, the caching binding through which the agent and the
// object helpers read one domain: it answers from the object cache while
// the cached entries are fresh, else from the directory, and stores what it
// read. Its base is the self-healing binding (ADHealingBinding: the retry
// after a lost server, the disconnected mode, the DC fail-over, in
// adhealingbind.h); until the caching binding itself lands it keeps
// LDAPBinding as its base, which the tests' stand-ins connect directly.
// Declared here are the
// operations that the layers below the caching binding call (the paged
// search iterators); the caching binding defines them.
#ifndef JUVO_BASE_INCLUDE_VAREDARBINDING_H_
#define JUVO_BASE_INCLUDE_VAREDARBINDING_H_

#include <string>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapsearch.h"

// cacheOps points to the flag word of the caching lookups (may be NULL).
class VARedarBinding : public LDAPBinding {
 public:
  using LDAPBinding::fetch;
  using LDAPBinding::pagedSearch;
  using LDAPBinding::search;

  // The object of a DN through the cache; an empty object when there is
  // none.
  virtual vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                               int* cacheOps) = 0;
  // Stores and returns the negative entry of a name lookup (category,
  // attribute and value) that found nothing.
  virtual vorn::ADObject storeNegative(const std::string& category, const std::string& attribute,
                                       const std::string& value) = 0;
  // The binding is not in disconnected mode (the self-healing binding's
  // answer once the caching binding rests on it).
  virtual bool isConnectedMode() = 0;

  // Starts a paged search and returns its cursor holding the first page,
  // from the cache when it is fresh, else from the directory. background
  // allows a background refresh of a stale cached answer; passThrough is
  // handed to the conversion of the entries into objects (keep extended
  // DNs).
  virtual PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                      const char** attributes, int scope, int sizeLimit, int* cacheOps,
                                      bool background, bool passThrough) = 0;
  // Replaces the cursor's objects by the next page (possibly empty) and
  // sets its lastPage when no page follows.
  virtual void nextPage(PagedObjectList& cursor, int* cacheOps) = 0;
  // A one-shot search through the cache; keepExtendedDN and firstPageOnly
  // are those of Binding::search.
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                                    int scope, int sizeLimit, int* cacheOps, bool keepExtendedDN,
                                    bool firstPageOnly) = 0;
};

#endif  // JUVO_BASE_INCLUDE_VAREDARBINDING_H_
