// The caching binding (varedarbinding.h), its background paged-search
// refresh and the paged result list builder (varedarbind.h).
#include "juvo/base/include/varedarbind.h"

#include <stdlib.h>

#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

// ======================================================================
// Construction
// ======================================================================

int VARedarBinding::pagedSearchSlots() {
  const std::string text = vorn::Props()->getProperty("kelvard.paged.search.max_conn", "");
  if (text.empty()) return 5;
  const long n = ::strtol(text.c_str(), nullptr, 10);
  return n <= 0 ? 1 : static_cast<int>(n);
}

VARedarBinding::VARedarBinding(ADAgent* agent, const std::string& ccacheName, const std::string& domain,
                               const std::string& site, const std::string& server)
    : ADHealingBinding(domain == "$" && agent != nullptr ? agent->getJoinedDomain() : domain, ccacheName,
                       agent != nullptr ? agent->getKerberosContext() : nullptr, domain == "$", server, site, false) {
  // The inner binding says whether it serves the global catalog.
  init(agent, isGC());
}

VARedarBinding::VARedarBinding(ADAgent* agent, const std::string& ccacheName, const std::string& domain,
                               const std::string& site, const std::string& server, bool gc)
    : ADHealingBinding(domain, ccacheName, agent != nullptr ? agent->getKerberosContext() : nullptr, gc, server,
                       site, false) {
  init(agent, gc);
}

void VARedarBinding::init(ADAgent* agent, bool gc) {
  m_agent = agent;
  m_helper = gc ? static_cast<vorn::CachedObjectHelper*>(vorn::GCObjectHelper::getInstance())
                : static_cast<vorn::CachedObjectHelper*>(vorn::ADObjectHelper::getInstance());
  m_markerHelper = vorn::MarkerObjectHelper::getInstance();
  m_cache = agent == nullptr ? nullptr : (gc ? agent->getGCCache() : agent->getDCCache());
  m_pagedSearchSemaphore.reset(new Semaphore(pagedSearchSlots()));
}

VARedarBinding::~VARedarBinding() { m_pagedSearchSemaphore.reset(); }

// ======================================================================
// Fetch, negative entries, attribute values and writes
// ======================================================================

vorn::ADObject VARedarBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                     bool keepExtendedDN) {
  int cacheOps = 7;
  return fetch(dn, attributes, filter, &cacheOps, keepExtendedDN);
}

vorn::ADObject VARedarBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                     int* /*cacheOps*/, bool keepExtendedDN) {
  return ADHealingBinding::fetch(dn, attributes, filter, keepExtendedDN);
}

vorn::ADObject VARedarBinding::negativeObject(const std::string& /*dn*/, vorn::Guid& /*guid*/,
                                              const std::string& /*category*/) {
  return vorn::ADObject();
}

vorn::ADObject VARedarBinding::storeNegative(const std::string& /*category*/, const std::string& /*attribute*/,
                                             const std::string& /*value*/) {
  return vorn::ADObject();
}

std::string VARedarBinding::pagedSearchLogKey(const std::string& base, const std::string& filter, int scope,
                                              int sizeLimit) {
  const char* letter = scope == 0 ? "B" : (scope == 1 ? "1" : "S");
  return base + ":" + filter + ":" + letter + ":" + std::to_string(sizeLimit);
}

void VARedarBinding::getAttributeValues(vorn::ADObject& object, const std::string& attribute, bool keepExtendedDN,
                                        int* /*cacheOps*/) {
  ADHealingBinding::getAttributeValues(object, attribute, keepExtendedDN);
}

vorn::ADObjectList VARedarBinding::children(vorn::ADObject& parent, const char** attributes) {
  return ADHealingBinding::children(parent, attributes);
}

void VARedarBinding::add(vorn::ADObject& object) { ADHealingBinding::add(object); }

void VARedarBinding::rename(vorn::ADObject& object, const std::string& newName) {
  ADHealingBinding::rename(object, newName);
}

void VARedarBinding::update(vorn::ADObject& object, int operation) { ADHealingBinding::update(object, operation); }

void VARedarBinding::remove(vorn::ADObject& object, bool treeDelete) { ADHealingBinding::remove(object, treeDelete); }

void VARedarBinding::move(vorn::ADObject& object, const std::string& newParent) {
  ADHealingBinding::move(object, newParent);
}

// ======================================================================
// Searches, markers, paged searches and connect
// ======================================================================

vorn::ADObjectList VARedarBinding::search(const std::string& filter, const std::string& base,
                                          const char** attributes, int scope, int sizeLimit, bool keepExtendedDN,
                                          bool firstPageOnly) {
  int cacheOps = 7;
  return search(filter, base, attributes, scope, sizeLimit, &cacheOps, keepExtendedDN, firstPageOnly);
}

vorn::ADObjectList VARedarBinding::search(const std::string& filter, const std::string& base,
                                          const char** attributes, int scope, bool keepExtendedDN,
                                          bool firstPageOnly) {
  int cacheOps = 7;
  return search(filter, base, attributes, scope, 0, &cacheOps, keepExtendedDN, firstPageOnly);
}

vorn::ADObjectList VARedarBinding::search(const std::string& filter, const std::string& base,
                                          const char** attributes, int scope, int sizeLimit, int* /*cacheOps*/,
                                          bool keepExtendedDN, bool firstPageOnly) {
  return ADHealingBinding::search(filter, base, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly);
}

std::string VARedarBinding::searchMarkerKey(const std::string& filter, const std::string& base, int scope,
                                            int number) {
  const char* letter = scope == 0 ? "B" : (scope == 1 ? "1" : "S");
  return (isGC() ? std::string("$") : getDomain()) + ":" + base + ":" + filter + ":" + letter + ":" +
         std::to_string(number);
}

vorn::ADObject VARedarBinding::markerObject(vorn::Guid& /*guid*/, const std::string& /*name*/,
                                            const std::string& /*key*/) {
  return vorn::ADObject();
}

vorn::ADObjectList VARedarBinding::searchByName(const std::string& /*category*/, const std::string& /*attribute*/,
                                                const std::string& /*name*/, int* /*cacheOps*/,
                                                const char** /*attributes*/) {
  return vorn::ADObjectList();
}

vorn::ADObject VARedarBinding::fetchByName(const std::string& /*category*/, const std::string& /*attribute*/,
                                           const std::string& /*name*/, bool /*unixOnly*/, int* /*cacheOps*/,
                                           const char** /*attributes*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}

PagedObjectList VARedarBinding::pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                            const char** attributes, int scope, int sizeLimit, int* /*cacheOps*/,
                                            bool /*background*/, bool passThrough) {
  PagedObjectList cursor =
      makePagedObjectList(pageSize, attributes, filter, base, scope, sizeLimit, this, passThrough);
  ADHealingBinding::doPagedSearch(cursor, pageSize);
  return cursor;
}

void VARedarBinding::nextPage(PagedObjectList& cursor, int* /*cacheOps*/) { ::nextPage(cursor); }

void VARedarBinding::flushAllMarkers(PagedObjectList /*cursor*/) {}

void VARedarBinding::connect(const std::string& server, const std::string& site) {
  ADHealingBinding::connect(server, site);
}

void VARedarBinding::disconnect() { ADHealingBinding::disconnect(); }

bool pagingInterrupted(VARedarBinding* /*binding*/, PagedObjectList /*cursor*/) { return false; }

// ======================================================================
// The background paged-search refresh and the paged result list builder
// ======================================================================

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
