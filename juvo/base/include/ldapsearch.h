// Searches of the LDAP binding: the replication-conflict filter every search
// sends, the paged-results control, and PagedObjectListImpl, the state and
// current page of one paged search that the binding, the caching binding and
// the iterators share.
#ifndef JUVO_BASE_INCLUDE_LDAPSEARCH_H_
#define JUVO_BASE_INCLUDE_LDAPSEARCH_H_

#include <ldap.h>

#include <cstdint>
#include <queue>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/mutex.h"

// The paged-results control (RFC 2696).
extern const char* const LDAP_PAGED_RESULTS_OID;  // "1.2.840.113556.1.4.319"

// The state of one paged search, from pagedSearch to the release of its last
// shared pointer. After each page request the list holds that page's
// objects, cookie and estimate; lastPage set means the server has no more
// pages. No lock of its own: one list is used by one thread at a time.
class PagedObjectListImpl {
 public:
  // The members as given, page number 0, empty cookie, estimate 0, lastPage
  // false, a new empty object list, ownsBinding false; then init. attributes
  // is copied (copyAttrList).
  PagedObjectListImpl(Binding* binding, const std::string& base, const std::string& filter,
                      const char** attributes, int scope, int sizeLimit, int pageSize, bool keepExtendedDN);
  // An unfinished server search (cookie neither empty nor the cache marker,
  // binding connected) is ended with a size-0 page request; its failure is
  // ignored. Then uncounted; an owned binding is deleted.
  ~PagedObjectListImpl();
  PagedObjectListImpl(const PagedObjectListImpl&) = delete;
  PagedObjectListImpl& operator=(const PagedObjectListImpl&) = delete;

  // Counts the list among the live paged searches.
  void init();
  // Attaches a binding that the list then owns; a different binding the list
  // owned is deleted. A null binding leaves ownsBinding as it was.
  void setBinding(Binding* binding);
  // The number of live lists (read without the lock).
  static int activeSearches();

  Binding* binding;             // serves the pages; owned when ownsBinding
  std::string base;             // empty: the binding's default
  std::string filter;           // before the conflict filter is added
  char** attributes;            // own copy, or NULL for all
  int scope;
  int sizeLimit;                // for the whole search, 0 none
  int pageSize;
  int pageNumber;               // 0 for the page pagedSearch fetched
  std::string cookie;           // empty at the start and after the last page
  int estimate;                 // the server's result-size estimate
  bool lastPage;
  bool keepExtendedDN;
  vorn::ADObjectList objects;   // the current page
  std::queue<std::string> queue;  // bookkeeping of the caching binding
  bool ownsBinding;
  // The caching binding's id of the attribute list the objects were read
  // with; UNKNOWN_LIST_ID until it sets one.
  uint32_t attributeListId;
  static const uint32_t UNKNOWN_LIST_ID = 0xffffffffu;

  static int m_activeSearches;  // guarded by gLockActiveCount
};

typedef boost::shared_ptr<PagedObjectListImpl> PagedObjectList;

// The filter every search, fetch and listing of binding sends: with
// "ldap.use.conflict.filter" on (the default; only false, no, 0 switch it
// off) the filter and-ed with the exclusion of replication-conflict names;
// unchanged for a connectionless binding. In both cases the hexadecimal
// escapes of values holding a DN are kept as written
// (ldapext_filter_dn_values).
std::string ignoreReplicationErrors(Binding* binding, const std::string& filter);

// A new paged-results control, value "{io}" of pageSize and cookie; owned by
// the caller.
LDAPControl* makePagedControl(int pageSize, const std::string& cookie, bool critical);

// Stores the estimate, cookie and last-page flag of the paged-results control
// among controls (NULL: last page).
void parsePagedControl(PagedObjectListImpl& list, LDAPControl** controls);

// Decodes a paged-results control value ("{io}"); false when the bytes are not
// one.
bool decodePagedValue(const berval& value, int* size, std::string* cookie);

// The list's binding fetches the next page; the page number grows by 1.
void nextPage(PagedObjectList list);

// The text key of a search: base:filter:scope letter:size limit, the scope
// letter "B" for base (0), "1" for one level (1) and "S" for any other.
std::string searchKey(const std::string& base, const std::string& filter, int scope, int sizeLimit);
// The text key of one page: the search key, ":page:" and the number; page
// -1 is the list's current page.
std::string pagedSearchKey(PagedObjectList list, int page);

// A deep copy of a NULL-terminated attribute array (C allocator); NULL gives
// NULL, an empty array a new array holding only the terminator.
char** copyAttrList(const char** attributes);
// Frees a copy of copyAttrList; NULL is ignored.
void freeCopiedAttrList(char** attributes);

#endif  // JUVO_BASE_INCLUDE_LDAPSEARCH_H_
