// The background paged-search refresh and the paged result list builder of
// the caching binding (see varedarbind.h).
#include "juvo/base/include/varedarbind.h"

#include <string>

#include "juvo/base/include/adobjecthelper.h"

BGPagedSearch::BGPagedSearch(VARedarBinding* binding, const std::string& pageKey, int pageSize,
                             const std::string& filter, const std::string& base, const char** attributes, int scope,
                             int sizeLimit, bool keepExtendedDN)
    : m_binding(binding),
      m_key("pagedSearch:" + pageKey),
      m_pageSize(pageSize),
      m_filter(filter),
      m_base(base),
      m_attributes(attributes),
      m_scope(scope),
      m_sizeLimit(sizeLimit),
      m_ownsAttributes(false),
      m_keepExtendedDN(keepExtendedDN) {
  // The helpers' static lists live until exit; a caller's array may be gone
  // by the time the task runs.
  if (attributes != nullptr && !vorn::ADObjectHelper::isKnownAttributeList(attributes)) {
    m_attributes = const_cast<const char**>(copyAttrList(attributes));
    m_ownsAttributes = true;
  }
}

BGPagedSearch::~BGPagedSearch() {
  if (m_ownsAttributes) freeCopiedAttrList(const_cast<char**>(m_attributes));
}

void BGPagedSearch::run() {
  // Consult the cache and store what is read; never queue another refresh.
  int cacheOps = 3;
  m_binding->pagedSearch(m_pageSize, m_filter, m_base, m_attributes, m_scope, m_sizeLimit, &cacheOps, false,
                         m_keepExtendedDN);
}

const std::string& BGPagedSearch::getKey() { return m_key; }

PagedObjectList makePagedObjectList(int pageSize, const char** attributes, const std::string& filter,
                                    const std::string& base, int scope, int sizeLimit, Binding* binding,
                                    bool keepExtendedDN) {
  const char** kept = (attributes != nullptr && attributes[0] != nullptr) ? attributes : nullptr;
  // Counted as active from construction; a failure while wrapping destroys
  // the list (shared_ptr's constructor deletes it) and passes on.
  return PagedObjectList(
      new PagedObjectListImpl(binding, base, filter, kept, scope, sizeLimit, pageSize, keepExtendedDN));
}
