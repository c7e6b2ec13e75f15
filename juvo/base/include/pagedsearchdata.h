// Iterators over paged searches of the caching binding: object by object
// (LdapPagedSearchData2) or page by page (LdapPagedSearchData1), and over one
// enumeration of a zone schema across the schema's domains and, when asked,
// down the zone hierarchy (SchemaLdapSearchData gathers it all at once,
// SchemaLdapPagedSearchData walks it page by page up to an object limit).
// An iterator serves one thread at a time; it takes no lock. Logs on
// "base.pagedsearchdata".
#ifndef JUVO_BASE_INCLUDE_PAGEDSEARCHDATA_H_
#define JUVO_BASE_INCLUDE_PAGEDSEARCHDATA_H_

#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"

class VARedarBinding;

namespace vorn {

class ExtSchema;

// A deep copy (C allocator) of a NULL-terminated list; NULL for a NULL list
// and for a list whose first entry is NULL. Only freeAttrList frees it.
char** cloneAttrList(const char** list);
// Frees a cloneAttrList copy; NULL is ignored.
void freeAttrList(char** list);

// The zone-object category of an object type (empty for types without one).
const std::string& categoryOfObjectType(DSObjectType type);

class LdapPagedSearchData {
 public:
  // Starts the paged search on binding (the first page is fetched here).
  // cacheOps may be NULL (0). With ownsBinding the destructor deletes it.
  LdapPagedSearchData(int pageSize, VARedarBinding* binding, const std::string& filter, const std::string& base,
                      const char** attributes, int scope, int sizeLimit, unsigned* cacheOps, bool ownsBinding,
                      bool keepExtendedDN);
  // Iterates over list, with no search behind it.
  explicit LdapPagedSearchData(ADObjectList list);
  virtual ~LdapPagedSearchData();
  LdapPagedSearchData(const LdapPagedSearchData&) = delete;
  LdapPagedSearchData& operator=(const LdapPagedSearchData&) = delete;

  time_t lastUse() const { return m_lastUse; }
  PagedObjectList pageState() const { return m_pageState; }

 protected:
  // No binding, an empty finished page state, no attributes, flags 0,
  // last-use time 0.
  LdapPagedSearchData();

  VARedarBinding* m_binding;  // may be NULL; owned when m_ownsBinding
  bool m_ownsBinding;
  PagedObjectList m_pageState;  // shared with the caching binding
  char** m_attributes;          // cloneAttrList copy or NULL
  time_t m_lastUse;
  int m_cacheOps;
};

class LdapPagedSearchData1 : public LdapPagedSearchData {
 public:
  LdapPagedSearchData1(int pageSize, VARedarBinding* binding, const std::string& filter, const std::string& base,
                       const char** attributes, int scope, int sizeLimit, unsigned* cacheOps);
  ~LdapPagedSearchData1() override;
  // The next non-empty page, or an empty list when the search is done.
  ADObjectList nextPage();
};

class LdapPagedSearchData2 : public LdapPagedSearchData {
 public:
  LdapPagedSearchData2(int pageSize, VARedarBinding* binding, const std::string& filter, const std::string& base,
                       const char** attributes, int scope, int sizeLimit, unsigned* cacheOps, bool ownsBinding,
                       bool keepExtendedDN);
  // Neither owning the binding nor keeping extended DNs.
  LdapPagedSearchData2(int pageSize, VARedarBinding* binding, const std::string& filter, const std::string& base,
                       const char** attributes, int scope, int sizeLimit, unsigned* cacheOps);
  explicit LdapPagedSearchData2(ADObjectList list);
  ~LdapPagedSearchData2() override;

  // The next object, or an empty handle at the end; an empty next page ends
  // the walk. The caching binding's exceptions pass through.
  virtual ADObject nextObject();
  // Restarts on a new paged search of binding (the stored binding stays).
  void newSearch(int pageSize, VARedarBinding* binding, const std::string& filter, const std::string& base,
                 const char** attributes, int scope, int sizeLimit, unsigned* cacheOps);
  int fetched() const { return m_fetched; }

 protected:
  void takePage();

  ADObjectList m_page;
  ADObjectList::iterator m_position;
  int m_fetched;  // the sum of the sizes of the pages taken
};

class ISchemaLdapSearchData {
 public:
  ISchemaLdapSearchData(ExtSchema* schema, const std::string& filter, const std::string& compareAttribute,
                        const std::string& compareOperator, int compareValue, DSObjectType type, int objectLimit,
                        const std::string& searchAttribute, const std::string& searchData,
                        const std::string& searchFilter, bool hierarchical);
  virtual ~ISchemaLdapSearchData();
  virtual ADObject nextObject() = 0;

 protected:
  // The zone object of raw when it passes the acceptance steps (levelCheck
  // applied when hierarchical); else an empty handle.
  ADObject accept(ADObject& raw, const std::function<bool(ADObject&)>& levelCheck);
  // Moves to the schema of the next zone depth and rewrites the search; false
  // when there is no deeper level.
  bool nextLevel();
  // The base of an enumeration of the current schema at domain index 0.
  std::string enumerationBase();

  ExtSchema* m_schema;
  std::string m_filter;
  int m_domainIndex;
  std::string m_compareAttribute;  // empty: no comparison
  std::string m_compareOperator;   // ">", "<", ">=" or "<="
  int m_compareValue;
  DSObjectType m_objectType;
  int m_objectLimit;  // -1: none
  // The input texts of the schema's filter rewriting, kept for the next
  // zone level; searchData also names the map of an automount enumeration.
  std::string m_searchAttribute, m_searchData, m_searchFilter;
  bool m_hierarchical;
};

class SchemaLdapSearchData : public ISchemaLdapSearchData, public LdapPagedSearchData {
 public:
  // Runs the whole enumeration.
  SchemaLdapSearchData(ExtSchema* schema, const std::string& filter, const std::string& compareAttribute,
                       const std::string& compareOperator, int compareValue, DSObjectType type,
                       const std::string& searchAttribute, const std::string& searchData,
                       const std::string& searchFilter, bool hierarchical);
  ~SchemaLdapSearchData() override;
  ADObject nextObject() override;

 private:
  ADObjectList::iterator m_position;
};

class SchemaLdapPagedSearchData : public LdapPagedSearchData2, public ISchemaLdapSearchData {
 public:
  SchemaLdapPagedSearchData(ExtSchema* schema, int pageSize, const std::string& filter,
                            const std::string& compareAttribute, const std::string& compareOperator,
                            int compareValue, DSObjectType type, int objectLimit,
                            const std::string& searchAttribute, const std::string& searchData,
                            const std::string& searchFilter, bool hierarchical);
  SchemaLdapPagedSearchData(ExtSchema* schema, const std::string& filter, DSObjectType type, int objectLimit,
                            ADObjectList list);
  ~SchemaLdapPagedSearchData() override;
  ADObject nextObject() override;

 private:
  // Starts the search of the next domain (or zone level); false at the end.
  bool nextDomain();

  std::set<std::string> m_returnedGuids;
  int m_returned;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_PAGEDSEARCHDATA_H_
