// The caching binding, its background paged-search refresh and the paged
// result list builder.
#include "juvo/base/include/varedarbind.h"

#include <krb5.h>
#include <ldap.h>
#include <stdlib.h>
#include <time.h>
#include <uuid/uuid.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <queue>
#include <string>

#include <boost/weak_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread_annotations.h"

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

namespace {

const char* const CACHE_LOGGER = "base.bind.cache";

// Looked up at every log site: the loggers are reconfigured at run time.
vorn::LoggerPtr cacheLogger() { return vorn::GetLogger(CACHE_LOGGER); }

// The cache-operation bits this unit reads (varedarbind.h lists every
// bit; the expiry test reads its own).
enum CacheOp : int {
  OP_CONSULT = 0x1,           // consult the cache (or the search's marker)
  OP_STORE = 0x2,             // store what was read; with OP_CONSULT negative entries and markers too
  OP_REVALIDATE = 0x4,        // probe an expired copy's uSNChanged instead of reading it again
  OP_NO_BACKGROUND = 0x8,     // a stale paged answer is not refreshed in the background
  OP_NO_MARKER = 0x20,        // a search uses no marker at all
  OP_CACHE_ONLY = 0x40,       // answer from the cache alone (while the cache is on)
  OP_FIXED_PREPARE = 0x80,    // prepare with FIXED_PREPARE_OPS
  OP_CARRY_OVER = 0x200,      // complete results only by carrying cached data over
  OP_ALL_ATTRIBUTES = 0x400,  // with OP_STORE, read every known attribute too
};

// The flag word behind a pointer that may be null.
int opsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

// What prepare gets under OP_FIXED_PREPARE: 0x1, 0x2, 0x10 and 0x40.
const int FIXED_PREPARE_OPS = 0x53;

// The category of the negative entry that a missing DN leaves.
const char* const NOT_FOUND_CATEGORY = "NotFound";

vorn::ADObject noObject() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

// e is an LDAPException with that result code.
bool hasLdapCode(const JUVOException& e, int code) {
  const LDAPException* ldap = dynamic_cast<const LDAPException*>(&e);
  return ldap != nullptr && ldap->rc() == code;
}

// The array of ADObjectHelper::makeAttributeArray, freed on every way out.
struct FreeAttributeArray {
  void operator()(const char** array) const { ::free(array); }
};
typedef std::unique_ptr<const char*, FreeAttributeArray> AttributeArray;

// The attribute list a read goes with: with OP_STORE and OP_ALL_ATTRIBUTES
// every attribute the AD object helper knows followed by the requested
// ones (kept in holder), so that the stored copy is complete; else the
// requested list.
const char** readAttributes(const char** requested, int ops, AttributeArray& holder) {
  if (!(ops & OP_STORE) || !(ops & OP_ALL_ATTRIBUTES)) return requested;
  holder.reset(vorn::ADObjectHelper::makeAttributeArray(requested));
  return holder.get();
}

// The DN suffix of the objects a binding makes up: "DC=$" for the global
// catalog, else its domain as a DN.
std::string madeUpSuffix(VARedarBinding& binding) {
  return binding.isGC() ? std::string("DC=$") : vorn::DN::domainToDN(binding.getDomain());
}

// A binding without an object cache (no agent, or an agent that keeps
// none) caches nothing: every lookup misses and every write is dropped.
vorn::ADObject cachedCopy(VornCache* cache, const vorn::Guid& guid) {
  return cache != nullptr ? cache->fetch(guid) : noObject();
}
void storeInCache(VornCache* cache, vorn::ADObject& object) {
  if (cache != nullptr) cache->store(object);
}
void updateInCache(VornCache* cache, vorn::ADObject& object) {
  if (cache != nullptr) cache->update(object);
}
void flushFromCache(VornCache* cache, const vorn::ADObject& object) {
  if (cache != nullptr) cache->flush(object);
}

// Completes an object read (or revalidated) from the directory against the
// older version, before it is stored.
void prepareFetched(vorn::CachedObjectHelper* helper, vorn::ADObject& result, vorn::ADObject& previous, int ops) {
  if (ops & OP_CARRY_OVER) {
    vorn::ObjectHelper::getInstance()->preserveCachedAttrs(result, previous, &ops);
    return;
  }
  int prepareOps = (!vorn::gNoCacheMode.isSet() && (ops & OP_FIXED_PREPARE)) ? FIXED_PREPARE_OPS : ops;
  helper->prepare(result, previous, &prepareOps);
}

// The level of a failed write's line: WARN on a server that takes writes,
// INFO on a read-only one; WARN when the question itself fails.
vorn::Logger::LogLevel writeFailureLevel(VARedarBinding& binding) {
  try {
    return binding.isWritable() ? vorn::Logger::WARN : vorn::Logger::INFO;
  } catch (const JUVOException& e) {
    VORN_LOG(cacheLogger(), vorn::Logger::INFO, "Unable to get DCInfo for server %s: %s", binding.getServer().c_str(),
             e.what());
    return vorn::Logger::WARN;
  }
}

// Runs one directory write. Its failure is passed on, logged first (unless
// the server is down, which the healing binding has dealt with) at the level
// of writeFailureLevel.
template <typename Write>
void loggedWrite(VARedarBinding& binding, const char* name, Write write) {
  try {
    write();
  } catch (const JUVOException& e) {
    if (!vorn::isServerDownError(&e)) {
      const vorn::Logger::LogLevel level = writeFailureLevel(binding);
      VORN_LOG(cacheLogger(), level, "LDAP %s: threw unexpected exception: %s", name, e.what());
    }
    throw;
  }
}

}  // namespace

vorn::ADObject VARedarBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                     bool keepExtendedDN) {
  int cacheOps = OP_CONSULT | OP_STORE | OP_REVALIDATE;
  return fetch(dn, attributes, filter, &cacheOps, keepExtendedDN);
}

vorn::ADObject VARedarBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                     int* cacheOps, bool keepExtendedDN) {
  int ops = opsOf(cacheOps);
  const int gc = isGC() ? 1 : 0;
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "fetch %s attrs = %x (cacheOps=%x, GC=%d)", dn.c_str(),
           vorn::ADObjectHelper::attributeListId(attributes), static_cast<unsigned>(ops), gc);
  // A stored copy that holds every known attribute answers later requests
  // with other lists.
  AttributeArray widened;
  const char** attrs = readAttributes(attributes, ops, widened);
  if ((ops & OP_STORE) && (ops & OP_ALL_ATTRIBUTES)) {
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "fetch %s attrs = %x (cacheOps=%x, GC=%d)", dn.c_str(),
             vorn::ADObjectHelper::attributeListId(attrs), static_cast<unsigned>(ops), gc);
  }
  const uint32_t listId = vorn::ADObjectHelper::attributeListId(attrs);

  // The cached copy (empty when none) and the older version handed to the
  // preparation; a revalidation is a directory read made while a cached
  // copy exists.
  std::string readDN = dn;
  std::string readFilter = filter;
  vorn::ADObject cached = noObject();
  vorn::ADObject previous = noObject();
  bool revalidation = false;
  const bool privateDN = vorn::DN::isForeignOrPrivateDN(dn);
  if (((ops & OP_CONSULT) || privateDN) && filter == AD_ALL_OBJECTS) {
    cached = cachedCopy(m_cache, m_helper->indexOf(dn));
    // Foreign users of one-way trusts and automatic private groups are made
    // up by the agent: the directory has no entry for them.
    if (privateDN) return cached;
    if (!vorn::gNoCacheMode.isSet() && (ops & OP_CACHE_ONLY)) return cached;
    if (!cached.isNull()) {
      if (cached.attributeExists(VORN_IS_FAKEOBJECT, true)) return cached;
      if (cached.attributeExists(VORN_ALT_KEY, true)) readDN = cached.getString(AD_DN, readDN);
      previous = cached;
      const bool expired = m_helper->expired(cached, &ops);
      if (cached.isNegative()) {
        previous = noObject();
      } else if (expired && (ops & OP_REVALIDATE) && !vorn::ObjectHelper::mustRefresh(cached) &&
                 cached.attributeExists(AD_USN_CHANGED, true) &&
                 vorn::ADObjectHelper::cachedAttributesMatch(cached, attrs)) {
        // Only a changed object matches: an unchanged one costs one round
        // trip and no attribute data.
        if (cached.getUsn() == Int64(0)) cached.setUsn(cached.getInt64(AD_USN_CHANGED, Int64(0)));
        readFilter = "(!(uSNChanged=" + cached.getUsn().toString() + "))";
      }
      if (!expired && vorn::ADObjectHelper::cachedAttributesMatch(cached, attrs)) return previous;
      revalidation = true;
    }
  }

  // The no-such-object answer turns the DN into a negative entry, or renews
  // the one that is there.
  auto rememberMissing = [&]() {
    if (!(ops & OP_CONSULT) || !(ops & OP_STORE)) return;
    if (revalidation && cached.isNegative()) {
      cached.setAcquired(::time(nullptr));
      updateInCache(m_cache, cached);
      return;
    }
    if (revalidation) flushFromCache(m_cache, cached);
    vorn::Guid guid;
    vorn::ADObject negative = negativeObject(readDN, guid, NOT_FOUND_CATEGORY);
    negative[VORN_ATTRIBUTE_HASH] = listId;
    storeInCache(m_cache, negative);
  };

  try {
    vorn::ADObject result = ADHealingBinding::fetch(readDN, attrs, readFilter, keepExtendedDN);
    if (result.isNull()) {
      if (!revalidation) return result;
      if (previous.isNull()) {
        // A negative entry read again at base scope that found nothing, yet
        // raised no error: the object is still missing.
        rememberMissing();
        return noObject();
      }
      // The probe matched nothing: the object is unchanged.
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "usn unchanged, update %s", readDN.c_str());
      vorn::ADObject copy = previous.clone();
      copy.erase(VORN_OBJ_REFRESHED_FROM_AD);
      copy.setAcquired(::time(nullptr));
      prepareFetched(m_helper, copy, previous, ops);
      if (ops & OP_STORE) storeInCache(m_cache, copy);
      return copy;
    }
    result[VORN_ATTRIBUTE_HASH] = listId;
    // A DN that names another object now takes nothing over from the old
    // one: neither its cached hashes nor its membership.
    vorn::ADObject older = revalidation && result.guid() != cached.guid() ? noObject() : previous;
    prepareFetched(m_helper, result, older, ops);
    if (ops & OP_STORE) {
      // The DN names another object now: the old one and its index
      // entries go first.
      if (revalidation && result.guid() != cached.guid()) flushFromCache(m_cache, cached);
      storeInCache(m_cache, result);
    }
    // Set after the store, so that the cached copy never carries it.
    result[VORN_OBJ_REFRESHED_FROM_AD] = "TRUE";
    return result;
  } catch (const JUVOException& e) {
    if (hasLdapCode(e, LDAP_REFERRAL)) throw;
    if (hasLdapCode(e, LDAP_NO_SUCH_OBJECT)) {
      rememberMissing();
      return noObject();
    }
    if (!vorn::isServerDownError(&e))
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP fetch %s threw unexpected exception: %s", dn.c_str(),
               e.what());
    // A stale copy serves while the directory cannot answer.
    if (revalidation) return previous;
    throw;
  }
}

vorn::ADObject VARedarBinding::negativeObject(const std::string& dn, vorn::Guid& guid, const std::string& category) {
  vorn::ADObject object;
  object[VORN_NONEXIST] = "TRUE";
  if (guid == vorn::NULL_GUID) ::uuid_generate(guid.data());
  object.setGuid(guid);
  // A DN of the directory names the entry; else a name of its own under
  // the binding's domain ("DC=$" for the global catalog).
  std::string plain;
  if (!dn.empty() && vorn::DN::hasDomainComponent(dn)) {
    plain = vorn::DN::stripExtendedDN(dn);
  } else {
    plain = VORN_CN_NONEXIST + ",CN=" + category + "," + madeUpSuffix(*this);
  }
  object[AD_DN] = plain;
  VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "creating fake object dn=%s", plain.c_str());
  object[AD_SERVER] = getServer();
  object[AD_OBJECT_CATEGORY] = "CN=" + category + "," + AD_CATEGORY_SCHEMA + "," + vorn::DN::DNToDomain(plain);
  object[VORN_ATTRIBUTE_HASH] =
      vorn::ADObjectHelper::attributeListId(vorn::ObjectHelper::getAttributesForCategory(category));
  return object;
}

vorn::ADObject VARedarBinding::storeNegative(const std::string& category, const std::string& attribute,
                                             const std::string& value) {
  vorn::ADObject object;
  const int gc = isGC() ? 1 : 0;
  // A miss while the domain is unreachable proves nothing.
  if (m_agent == nullptr || !m_agent->isConnected()) {
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
             "Skipping negative object because system is in disconnected mode %s %s=\"%s\" (GC=%d)",
             category.c_str(), attribute.c_str(), value.c_str(), gc);
    return object;
  }
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "making negative response for %s %s=\"%s\" (GC=%d)", category.c_str(),
           attribute.c_str(), value.c_str(), gc);
  vorn::Guid guid;
  object = negativeObject("", guid, category);
  if (!attribute.empty() && !value.empty()) object[attribute] = value;
  storeInCache(m_cache, object);
  return object;
}

std::string VARedarBinding::pagedSearchLogKey(const std::string& base, const std::string& filter, int scope,
                                              int sizeLimit) {
  return searchKey(base, filter, scope, sizeLimit);
}

void VARedarBinding::getAttributeValues(vorn::ADObject& object, const std::string& attribute, bool keepExtendedDN,
                                        int* cacheOps) {
  int ops = opsOf(cacheOps);
  const std::string dn = object.getString(AD_DN, std::string());
  // The object was read again just now; its values may then serve while
  // the directory cannot answer.
  bool refreshed = false;
  if (ops & OP_CONSULT) {
    if (!vorn::gNoCacheMode.isSet() && (ops & OP_CACHE_ONLY)) return;
    if (object.attributeExists(attribute, true)) {
      if (!m_helper->expired(object, &ops)) {
        VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "getAttributes %s (%s) returned from cache", dn.c_str(),
                 attribute.c_str());
        return;
      }
      // The values held stay good while the object's uSNChanged is the same.
      const std::string usn = object.getString(AD_USN_CHANGED, "X");
      vorn::ADObject fresh = fetch(object.guid().toDN(), m_helper->attributesForCategory(object.category()),
                                   AD_ALL_OBJECTS, false);
      if (fresh.isNull()) VORN_THROW(LDAPException, LDAP_NO_SUCH_OBJECT, "object has been deleted");
      object = fresh;
      refreshed = true;
      if (object.getString(AD_USN_CHANGED, std::string()) == usn) {
        VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "getAttributes %s (%s) returned from cache", dn.c_str(),
                 attribute.c_str());
        return;
      }
    }
  }
  try {
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP getAttributeValues %s (%s)", dn.c_str(), attribute.c_str());
    ADHealingBinding::getAttributeValues(object, attribute, keepExtendedDN);
    if (ops & OP_STORE) updateInCache(m_cache, object);
  } catch (const JUVOException& e) {
    if (vorn::isServerDownError(&e)) {
      if (!refreshed) {
        VORN_LOG(cacheLogger(), vorn::Logger::WARN, "getAttributeValues %s (%s) LDAP unavailable", dn.c_str(),
                 attribute.c_str());
        throw;
      }
    } else if (hasLdapCode(e, LDAP_NO_SUCH_OBJECT)) {
      flushFromCache(m_cache, object);
      vorn::Guid guid;
      vorn::ADObject negative = negativeObject(dn, guid, NOT_FOUND_CATEGORY);
      storeInCache(m_cache, negative);
      throw;
    } else {
      VORN_LOG(cacheLogger(), vorn::Logger::WARN, "getAttributeValues %s (%s) unexpected error: %s", dn.c_str(),
               attribute.c_str(), e.what());
      throw;
    }
  }
  const size_t values = object.attributeExists(attribute) ? object[attribute].size() : 0;
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "Fetched %d %s(s) of %s.", static_cast<int>(values), attribute.c_str(),
           dn.c_str());
}

vorn::ADObjectList VARedarBinding::children(vorn::ADObject& parent, const char** attributes) {
  try {
    return ADHealingBinding::children(parent, attributes);
  } catch (const JUVOException& e) {
    if (!vorn::isServerDownError(&e))
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP children: threw unexpected exception: %s", e.what());
    throw;
  }
}

void VARedarBinding::add(vorn::ADObject& object) {
  loggedWrite(*this, "add", [&]() { ADHealingBinding::add(object); });
}

void VARedarBinding::rename(vorn::ADObject& object, const std::string& newName) {
  loggedWrite(*this, "rename", [&]() { ADHealingBinding::rename(object, newName); });
  // The cached copy and its index entries name the old DN: kept, they would
  // answer a find by a name the object no longer has (and give the old DN
  // to whoever reads the copy by GUID) until the copy expires.
  flushFromCache(m_cache, object);
}

void VARedarBinding::update(vorn::ADObject& object, int operation) {
  loggedWrite(*this, "update", [&]() { ADHealingBinding::update(object, operation); });
  // The cached copy counts as expired from now on, so that the next read
  // of it goes to the directory; nothing is read here.
  const vorn::Guid guid = object.guid();
  if (guid == vorn::NULL_GUID) return;
  vorn::ADObject copy = cachedCopy(m_cache, guid);
  if (copy.isNull()) return;
  copy.setExpireTime(::time(nullptr));
  storeInCache(m_cache, copy);
}

void VARedarBinding::remove(vorn::ADObject& object, bool treeDelete) {
  loggedWrite(*this, "remove", [&]() { ADHealingBinding::remove(object, treeDelete); });
  flushFromCache(m_cache, object);
}

void VARedarBinding::move(vorn::ADObject& object, const std::string& newParent) {
  loggedWrite(*this, "move", [&]() { ADHealingBinding::move(object, newParent); });
  flushFromCache(m_cache, object);
}

// ======================================================================
// Searches, markers, paged searches and connect
// ======================================================================

namespace {

// Filters longer than this are never answered through a marker, which keeps
// marker keys bounded.
const size_t MAX_MARKED_FILTER_LENGTH = 399;
// Companions of a paged search's page markers (written elsewhere, read and
// flushed here).
const char* const PAGING_INTERRUPTED = "PagingInterrupted";
const char* const LAST_PAGE = "LastPage";
const int DEFAULT_PAGED_SEARCH_WAIT_MS = 100;

// The attribute-list id of the results a cursor holds; for a cursor this
// binding never filled, the id of its own attribute array.
uint32_t cursorListId(const PagedObjectList& cursor) {
  if (cursor->attributeListId != PagedObjectListImpl::UNKNOWN_LIST_ID) return cursor->attributeListId;
  return vorn::ADObjectHelper::attributeListId(const_cast<const char**>(cursor->attributes));
}

// Hands a background refresh to the queue. A queue that is shutting down
// takes no more work; the answer from the cache stands all the same.
void postRefresh(vorn::RunQueue* queue, BGPagedSearch* task) {
  vorn::QueueAblePtr held(task);
  try {
    queue->post(held);
  } catch (const vorn::EndOfFileException&) {
  }
}

// "kelvard.paged.search.wait.ms": an empty or absent value gives the default.
int pagedSearchWaitMs() {
  const std::string text = vorn::Props()->getProperty(vorn::PN::VORND_PAGED_SEARCH_WAIT_MS, "");
  if (text.empty()) return DEFAULT_PAGED_SEARCH_WAIT_MS;
  return static_cast<int>(::strtol(text.c_str(), nullptr, 10));
}

// Now plus ms on the wall clock, the clock of the semaphore's condition.
struct timespec deadlineIn(int ms) {
  struct timespec at;
  ::clock_gettime(CLOCK_REALTIME, &at);
  at.tv_sec += ms / 1000;
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

// The values of the marker's GUID list (none when it has no list).
std::list<std::string> markerGuids(vorn::ADObject& marker) {
  if (!marker.attributeExists(VORN_SEARCH_LIST)) return std::list<std::string>();
  return marker[VORN_SEARCH_LIST].getValues();
}

// A marker about to list the answer of a new directory search: acquired
// now, from server, listing nothing yet.
void restartMarker(vorn::ADObject& marker, const std::string& server) {
  marker.setAcquired(::time(nullptr));
  marker[VORN_SEARCH_LIST] = std::list<std::string>();
  marker.server(server);
}

// Stores a rewritten marker: found tells whether the search found anything
// (else the marker remembers an empty answer), attrId the list it read.
void storeMarker(VornCache& cache, vorn::ADObject& marker, bool found, uint32_t attrId) {
  if (found)
    marker.erase(VORN_NONEXIST);
  else
    marker[VORN_NONEXIST] = "TRUE";
  marker[VORN_ATTRIBUTE_HASH] = attrId;
  cache.store(marker);
}

// Completes an object of a page read from the directory against its cached
// copy (none without a cache): by carrying cached data over, else with the
// helper's prepare and prepareOps.
void completePageObject(vorn::CachedObjectHelper* helper, VornCache* cache, vorn::ADObject& object, uint32_t attrId,
                        int* cacheOps, int* prepareOps) {
  object[VORN_ATTRIBUTE_HASH] = attrId;
  vorn::ADObject previous = cachedCopy(cache, object.guid());
  if (opsOf(cacheOps) & OP_CARRY_OVER)
    vorn::ObjectHelper::getInstance()->preserveCachedAttrs(object, previous, cacheOps);
  else
    helper->prepare(object, previous, prepareOps);
}

}  // namespace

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
                                          const char** attributes, int scope, int sizeLimit, int* cacheOps,
                                          bool keepExtendedDN, bool firstPageOnly) {
  const int ops = opsOf(cacheOps);
  AttributeArray widened;
  const char** attrs = readAttributes(attributes, ops, widened);
  const uint32_t attrId = vorn::ADObjectHelper::attributeListId(attrs);
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "ADCB::search base %s, filter %s, attrs %x (cacheOps=%x, GC=%d)",
           base.c_str(), filter.c_str(), attrId, static_cast<unsigned>(ops), isGC() ? 1 : 0);
  const bool noCache = vorn::gNoCacheMode.isSet();

  // The marker: none for long filters, with OP_NO_MARKER, or without an
  // object cache.
  const bool marked = filter.size() <= MAX_MARKED_FILTER_LENGTH && !(ops & OP_NO_MARKER) && m_cache != nullptr;
  const std::string key = marked ? searchMarkerKey(filter, base, scope, sizeLimit) : std::string();
  vorn::Guid markerGuid;
  vorn::ADObject marker = noObject();
  if (ops != 0 && marked) {
    markerGuid = m_markerHelper->getMarkerGuid(key, !((ops & OP_CACHE_ONLY) && !noCache));
    marker = m_cache->fetch(markerGuid);
  }
  VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search search index %s, GUID %s", key.c_str(),
           markerGuid.toString().c_str());

  // The answer the marker gives; stale when the marker has expired or lost
  // one of its objects.
  vorn::ADObjectList cached;
  bool stale = false;
  if ((ops & OP_CONSULT) && !marker.isNull() && vorn::ADObjectHelper::cachedAttributesMatch(marker, attrs)) {
    const bool expired = m_helper->expired(marker, cacheOps);
    const std::list<std::string> listed = markerGuids(marker);
    if (listed.empty()) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: search marker has no objects");
    } else {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: cached search marker list: %s",
               listed.front().c_str());
      cached = m_cache->fetchList(listed);
      if (cached.size() < listed.size()) {
        VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
                 "Search result object(s) flushed: %d != %d. expiring search marker", static_cast<int>(cached.size()),
                 static_cast<int>(listed.size()));
        stale = true;
      }
    }
    if (!stale && !expired) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: returning cached list");
      return cached;
    }
    stale = true;
  }
  if ((ops & OP_CONSULT) && (ops & OP_CACHE_ONLY) && !noCache) return cached;

  try {
    vorn::ADObjectList results =
        ADHealingBinding::search(filter, base, attrs, scope, sizeLimit, keepExtendedDN, firstPageOnly);
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "ADCB::search: refresh list returns %d objects",
             static_cast<int>(results.size()));

    // The objects the marker gave: each result's previous copy is looked for
    // here first; what is left over has dropped out of the answer.
    std::list<vorn::ADObject> old;
    if (ops & OP_STORE) {
      if (!marker.isNull()) {
        VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: clearing old search marker list");
        restartMarker(marker, getServer());
      } else if (marked) {
        marker = markerObject(markerGuid, VORN_SEARCH_MARKER, key);
      }
      old.assign(cached.begin(), cached.end());
    }

    for (vorn::ADObject& result : results) {
      result[VORN_ATTRIBUTE_HASH] = attrId;
      vorn::ADObject previous = noObject();
      for (auto it = old.begin(); it != old.end(); ++it) {
        if (it->guid() == result.guid()) {
          previous = *it;
          old.erase(it);
          break;
        }
      }
      if (previous.isNull()) previous = cachedCopy(m_cache, result.guid());
      const char* hasPrevious = previous.isNull() ? "no" : "yes";
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE,
               (ops & OP_CARRY_OVER) ? "ADCB::search: %s preserving attr from cached object: %s"
                                         : "ADCB::search: preparing %s cached object: %s",
               result.getString(AD_DN, "").c_str(), hasPrevious);
      prepareFetched(m_helper, result, previous, ops);
      if ((ops & OP_STORE) && !marker.isNull()) {
        const std::string hex = result.guid().toString();
        VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: add to search marker: %s", hex.c_str());
        marker[VORN_SEARCH_LIST] += hex;
      }
    }

    if ((ops & OP_STORE) && m_cache != nullptr) {
      // An answer cut short by the size limit says nothing about the objects
      // it does not hold.
      const bool cutShort = sizeLimit > 0 && results.size() >= static_cast<size_t>(sizeLimit);
      if (stale && !cutShort && !old.empty()) {
        vorn::ADObjectList dropped;
        for (const vorn::ADObject& o : old) dropped.insert(dropped.end(), o);
        m_cache->flush(dropped);
      }
      if (!results.empty()) m_cache->store(results);
      if (!marker.isNull()) {
        storeMarker(*m_cache, marker, !results.empty(), attrId);
        VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::search: stored search marker");
      }
    }
    return results;
  } catch (const VORNException& e) {
    const LDAPException* ldap = dynamic_cast<const LDAPException*>(&e);
    if (ldap != nullptr && ldap->rc() == LDAP_REFERRAL) {
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "Referral exception searching %s for %s:%s!",
               getDomain().c_str(), base.c_str(), filter.c_str());
      throw;
    }
    if (!vorn::isServerDownError(&e))
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP search %s:%s threw unexpected exception: %s", base.c_str(),
               filter.c_str(), e.what());
    // An old answer rather than none.
    if (stale) return cached;
    throw;
  }
}

std::string VARedarBinding::searchMarkerKey(const std::string& filter, const std::string& base, int scope,
                                            int number) {
  // The paged-search log key is this key without its domain part.
  return (isGC() ? std::string("$") : getDomain()) + ":" + pagedSearchLogKey(base, filter, scope, number);
}

vorn::ADObject VARedarBinding::markerObject(vorn::Guid& guid, const std::string& name, const std::string& key) {
  if (guid == vorn::NULL_GUID) guid = m_markerHelper->getMarkerGuid(key, true);
  const std::string dn =
      vorn::guidToExtendedDN(guid.data()) + ";CN=" + name + "," + VORN_CN_MARKER + "," + madeUpSuffix(*this);
  vorn::ADObject marker = negativeObject(dn, guid, VORN_MARKER_CATEGORY);
  marker.erase(VORN_NONEXIST);
  marker[VORN_LDAP_FILTER] = key;
  VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "New marker object for %s", key.c_str());
  return marker;
}

vorn::ADObjectList VARedarBinding::searchByName(const std::string& category, const std::string& attribute,
                                                const std::string& name, int* cacheOps, const char** attributes) {
  VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::fetchByName: category=%s attr=%s name=%s", category.c_str(),
           attribute.c_str(), name.c_str());
  const std::string filter = makeNameFilter(category, attribute, name);
  // The GC helper answers the DN-only list: the global catalog holds a
  // partial copy of each object.
  if (attributes == nullptr) attributes = m_helper->attributesForCategory(category);
  return search(filter, "", attributes, LDAP_SCOPE_SUBTREE, 0, cacheOps, false, false);
}

vorn::ADObject VARedarBinding::fetchByName(const std::string& category, const std::string& attribute,
                                           const std::string& name, bool unixOnly, int* cacheOps,
                                           const char** attributes) {
  VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::fetchByName: category=%s attr=%s name=%s unixOnly=%d",
           category.c_str(), attribute.c_str(), name.c_str(), unixOnly ? 1 : 0);

  // A user by account or principal name straight from the user name index.
  const bool userCategory = category == AD_USER_CATEGORY || category == DS_USER_OBJ;
  const bool indexedName =
      attribute == AD_USERNAME ||
      (attribute == AD_USER_PRINCIPAL_NAME && vorn::Props()->getBool(vorn::PN::VORND_CACHE_UPN_INDEX, false));
  if (!isGC() && m_cache != nullptr && userCategory && indexedName) {
    vorn::ADObject cached =
        m_cache->fetch(vorn::UserObjectHelper::getInstance()->indexOf(attribute, name, getDomain()));
    if (!cached.isNull() && !m_helper->expired(cached, cacheOps)) {
      if (!unixOnly || cached.attributeExists(VORN_USERNAME, true)) {
        VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "ADCB::fetchByName: returning cached object - not expired");
        return cached;
      }
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
               "Skipping %s from cache since the object is not enabled in the current zone", name.c_str());
      return noObject();
    }
  }

  vorn::ADObjectList results = searchByName(category, attribute, name, cacheOps, attributes);
  if (results.empty()) return noObject();
  if (!unixOnly) {
    if (results.size() == 1) return *results.begin();
    VORN_LOG(cacheLogger(), vorn::Logger::WARN, "Found multiple entries for %s, returning none", name.c_str());
    return noObject();
  }

  vorn::ADObject chosen = noObject();
  ADAgent* agent = isGC() ? getADAgent(false, true) : nullptr;
  for (vorn::ADObject& result : results) {
    vorn::ADObject candidate = result;
    if (agent != nullptr) {
      // The global catalog's copy is partial: the object from its own domain.
      candidate = agent->find(result.getString(AD_DN, ""), vorn::ObjectHelper::getAttributesForCategory(category),
                              cacheOps);
      if (candidate.isNull()) continue;
    }
    if (!candidate.attributeExists(VORN_USERNAME, true)) continue;
    if (!chosen.isNull()) {
      VORN_LOG(cacheLogger(), vorn::Logger::WARN,
               "Found multiple entries for %s enabled in the zone (%s and %s), returning none", name.c_str(),
               candidate.getString(AD_DN, "").c_str(), chosen.getString(AD_DN, "").c_str());
      return noObject();
    }
    chosen = candidate;
  }
  if (chosen.isNull())
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "Skipping %s since the object is not enabled in the current zone",
             name.c_str());
  return chosen;
}

PagedObjectList VARedarBinding::pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                            const char** attributes, int scope, int sizeLimit, int* cacheOps,
                                            bool background, bool passThrough) {
  const int ops = opsOf(cacheOps);
  vorn::RunQueue* refreshQueue = vorn::RunQueue::getRunQueue(SECOND_RUN_QUEUE, false);
  const bool backgroundRefresh = background && !(ops & OP_NO_BACKGROUND) && refreshQueue != nullptr;
  if (getServer().empty()) verifyConnectedMode();
  const std::string logKey = pagedSearchLogKey(base, filter, scope, sizeLimit);
  AttributeArray widened;
  const char** attrs = readAttributes(attributes, ops, widened);
  const uint32_t attrId = vorn::ADObjectHelper::attributeListId(attrs);
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "pagedSearch %s attrs %x (useCache=%d, GC=%d)", logKey.c_str(),
           attrId, ops & OP_CONSULT, isGC() ? 1 : 0);
  // Nothing is stored without an object cache.
  const bool writeBack = (ops & OP_STORE) && m_cache != nullptr;

  // The cursor the cache answers through, which a write-back fills as well
  // (also when the cache is not consulted).
  PagedObjectList result;
  std::string key0;
  vorn::ADObject marker = noObject();
  if (m_cache != nullptr && (ops & (OP_CONSULT | OP_STORE))) {
    result = makePagedObjectList(pageSize, attrs, filter, base, scope, sizeLimit, this, false);
    key0 = pagedSearchKey(result, 0);
    result->attributeListId = attrId;
  }

  if ((ops & OP_CONSULT) && m_cache != nullptr) {
    VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "pagedSearch indexFilter: %s", key0.c_str());
    marker = m_cache->fetch(m_markerHelper->getMarkerGuid(key0, true));
    const vorn::Guid page1 = m_markerHelper->getMarkerGuid(pagedSearchKey(result, 1), false);
    const bool multiple = page1 != vorn::NULL_GUID && !m_cache->fetch(page1).isNull();
    if (multiple) VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "Multiple paged search markers exist");
    if (multiple || pagingInterrupted(this, result)) {
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "Flushing all paged search markers");
      flushAllMarkers(result);
      marker = noObject();
    }
    if (!marker.isNull() && vorn::ADObjectHelper::cachedAttributesMatch(marker, attrs)) {
      const uint32_t storedId = marker.getUInt(VORN_ATTRIBUTE_HASH, 0);
      bool expired = m_helper->expired(marker, cacheOps);
      if (!expired || backgroundRefresh) {
        // The first page is read now; the GUIDs of the later pages wait in
        // the cursor's queue.
        for (const std::string& hex : markerGuids(marker)) {
          if (result->objects.size() >= static_cast<size_t>(pageSize)) {
            result->queue.push(hex);
            continue;
          }
          vorn::Guid guid;
          vorn::guidFromString(hex, guid.data());
          vorn::ADObject object = m_cache->fetch(guid);
          if (!object.isNull()) {
            result->objects.insert(result->objects.end(), object);
            continue;
          }
          if (!expired)
            VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
                     "Paged search result object(s) flushed, expiring search marker");
          expired = true;
        }
      }
      bool answered = true;
      if (expired) {
        if (backgroundRefresh) {
          VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "starting background pagedSearch update");
          postRefresh(refreshQueue,
                      new BGPagedSearch(this, key0, pageSize, filter, base, attrs, scope, sizeLimit, passThrough));
        } else {
          VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "pagedSearch: ignoring cache, search expired: %s",
                   logKey.c_str());
          answered = false;
        }
      }
      if (answered) {
        result->attributeListId = storedId;
        result->cookie = vorn::CACHE_COOKIE;
        if (result->queue.empty()) result->lastPage = true;
        return result;
      }
      // The directory answers instead: nothing of the walk stays.
      result->objects.clear();
      result->queue = std::queue<std::string>();
    } else {
      if (!marker.isNull()) {
        marker.erase(VORN_SEARCH_LIST);
        marker.erase(VORN_NONEXIST);
      }
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "pagedSearch: search not in cache: %s", logKey.c_str());
    }
  }

  PagedObjectList ldapCursor =
      makePagedObjectList(pageSize, attrs, filter, base, scope, sizeLimit, this, passThrough);
  if (!writeBack) {
    result = ldapCursor;
    result->attributeListId = attrId;
  }

  // A connection of its own while a slot is free; else this binding's.
  const int waitMs = pagedSearchWaitMs();
  const struct timespec deadline = deadlineIn(waitMs > 0 ? waitMs : 0);
  if (m_pagedSearchSemaphore->take(waitMs > 0 ? &deadline : nullptr)) {
    std::unique_ptr<VARedarBinding> copy;
    try {
      copy.reset(new VARedarBinding(m_agent, getCCacheName(), getDomain(), getSite(), getServer(), isGC()));
    } catch (...) {
      // The unit is the copy's only once it holds it.
      m_pagedSearchSemaphore->post();
      throw;
    }
    copy->setSemaphore(m_pagedSearchSemaphore);
    // The cursor owns the copy from here: dropping the cursor, on any way
    // out, ends its paged search on that connection and gives the unit back.
    ldapCursor->setBinding(copy.release());
  } else {
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "ADCB::pagedSearch failed to get semaphore");
  }

  try {
    // Completes (and with a write-back stores and records) the objects of a
    // page read from the directory; queued: the GUIDs go to the result's
    // queue as well, for nextPage to serve from the cache.
    auto takePage = [&](vorn::ADObjectList& page, bool queued) {
      for (vorn::ADObject& object : page) {
        if (m_agent != nullptr && m_agent->isShuttingDown()) VORN_THROW(vorn::SystemException, 0, "shutting down");
        completePageObject(m_helper, m_cache, object, attrId, cacheOps, cacheOps);
        if (!writeBack) continue;
        const std::string hex = object.guid().toString();
        m_cache->store(object);
        marker[VORN_SEARCH_LIST] += hex;
        if (queued) result->queue.push(hex);
      }
    };

    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "fetching %s\n", logKey.c_str());
    ldapCursor->binding->doPagedSearch(*ldapCursor, pageSize);
    if (writeBack) {
      if (marker.isNull()) {
        vorn::Guid guid = m_markerHelper->getMarkerGuid(key0, true);
        marker = markerObject(guid, VORN_SEARCH_MARKER, key0);
      } else {
        restartMarker(marker, getServer());
      }
    }
    takePage(ldapCursor->objects, false);
    if (!writeBack) return ldapCursor;

    // The whole search is read now, and the later pages come from the cache.
    const bool firstPageEmpty = ldapCursor->objects.empty();
    result->objects.clear();
    for (const vorn::ADObject& object : ldapCursor->objects) result->objects.insert(result->objects.end(), object);
    if (ldapCursor->lastPage) result->lastPage = true;
    while (!ldapCursor->lastPage) {
      ldapCursor->pageNumber += 1;
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "fetching %s page %d\n", logKey.c_str(), ldapCursor->pageNumber);
      ldapCursor->binding->doPagedSearch(*ldapCursor, pageSize);
      takePage(ldapCursor->objects, true);
    }
    storeMarker(*m_cache, marker, !firstPageEmpty, attrId);
    result->attributeListId = attrId;
    result->cookie = vorn::CACHE_COOKIE;
    return result;
  } catch (const VORNException& e) {
    if (!vorn::isServerDownError(&e))
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP pagedSearch %s:%s threw unexpected exception: %s",
               base.c_str(), filter.c_str(), e.what());
    throw;
  }
}

void VARedarBinding::nextPage(PagedObjectList& cursor, int* cacheOps) {
  const bool useCache = cursor->cookie == vorn::CACHE_COOKIE;
  // The cursor counts the page once it is there (in directory mode the
  // cursor's own nextPage does, after a successful read).
  const int page = cursor->pageNumber + 1;
  const std::string pageKey = pagedSearchKey(cursor, page);
  const std::string logKey = pagedSearchLogKey(cursor->base, cursor->filter, cursor->scope, cursor->sizeLimit);
  const uint32_t attrId = cursorListId(cursor);
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "nextPage %s (page %d) (useCache=%d, GC=%d) attrs = %x",
           logKey.c_str(), page, useCache ? 1 : 0, isGC() ? 1 : 0, attrId);

  if (useCache) {
    cursor->pageNumber = page;
    cursor->objects.clear();
    bool missing = false;
    for (;;) {
      if (cursor->queue.empty()) {
        cursor->lastPage = true;
        break;
      }
      if (cursor->objects.size() >= static_cast<size_t>(cursor->pageSize)) break;
      vorn::Guid guid;
      vorn::guidFromString(cursor->queue.front(), guid.data());
      cursor->queue.pop();
      vorn::ADObject object = cachedCopy(m_cache, guid);
      if (object.isNull())
        missing = true;
      else
        cursor->objects.insert(cursor->objects.end(), object);
    }
    if (!missing) return;
    vorn::RunQueue* refreshQueue = vorn::RunQueue::getRunQueue(SECOND_RUN_QUEUE, false);
    if (refreshQueue != nullptr) {
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
               "Next paged search result object(s) flushed. Starting background pagedSearch update");
      postRefresh(refreshQueue, new BGPagedSearch(this, pageKey, cursor->pageSize, cursor->filter, cursor->base,
                                                  const_cast<const char**>(cursor->attributes), cursor->scope,
                                                  cursor->sizeLimit, cursor->keepExtendedDN));
      return;
    }
    // Nobody refreshes the search in the background: all its markers go, so
    // that the next search reads the directory instead of giving this short
    // answer again. The page-0 marker lists the GUIDs of every page.
    VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
             "Next paged search result object(s) flushed. Flushing all paged search markers of %s", logKey.c_str());
    VARedarBinding* owner = this;
    if (m_agent != nullptr) {
      try {
        VARedarBinding* domainBinding = m_agent->getBinding(isGC() ? "$" : getDomain());
        if (domainBinding != nullptr) owner = domainBinding;
      } catch (const KerberosException&) {
        // A domain the agent does not know ("No such domain"): this
        // binding's own lock serves.
      }
    }
    WriterLock hold(owner->getLock());
    flushAllMarkers(cursor);
    return;
  }

  if (cursor->lastPage) {
    cursor->pageNumber = page;
    cursor->objects = vorn::ADObjectList();
    return;
  }
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "LDAP nextPage %s (page %d)", logKey.c_str(), page);
  ::nextPage(cursor);
  // Completed with no flags, and neither stored nor recorded.
  int noOps = 0;
  for (vorn::ADObject& object : cursor->objects)
    completePageObject(m_helper, m_cache, object, attrId, cacheOps, &noOps);
}

void VARedarBinding::flushAllMarkers(PagedObjectList cursor) {
  if (m_cache == nullptr) return;
  auto recorded = [this](const std::string& key) { return m_markerHelper->getMarkerGuid(key, false); };
  for (int n = 0;; ++n) {
    const std::string key = pagedSearchKey(cursor, n);
    const vorn::Guid page = recorded(key);
    if (page != vorn::NULL_GUID) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "Flushing %s", key.c_str());
      m_cache->flush(page);
    }
    const vorn::Guid interrupted = recorded(key + PAGING_INTERRUPTED);
    if (interrupted != vorn::NULL_GUID) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "Flushing %s:%s", key.c_str(), PAGING_INTERRUPTED);
      m_cache->flush(interrupted);
    }
    const vorn::Guid last = recorded(key + LAST_PAGE);
    if (last != vorn::NULL_GUID) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "Flushing %s:%s", key.c_str(), LAST_PAGE);
      m_cache->flush(last);
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "Found the last page marker, ending flush");
      return;
    }
    if (page == vorn::NULL_GUID) {
      VORN_LOG(cacheLogger(), vorn::Logger::TRACE, "Can't find %s, considered as no more page, ending flush",
               key.c_str());
      return;
    }
  }
}

void VARedarBinding::connect(const std::string& server, const std::string& site) {
  if (m_agent != nullptr) {
    try {
      m_agent->postStart();
      m_agent->getInitCreds(true, true, false);
    } catch (const std::exception& e) {
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "postStart/getInitCreds threw: %s", e.what());
      throw;
    }
  }
  try {
    ADHealingBinding::connect(server, site);
  } catch (const KerberosException& e) {
    if (e.rc() == KRB5KRB_AP_ERR_BAD_INTEGRITY) {
      VORN_LOG(cacheLogger(), vorn::Logger::DEBUG,
               "Failed to acquire ldap service ticket using TGT, could be KRBTGT password changed. Set force to "
               "reacquire TGT in background.");
      if (m_agent != nullptr) m_agent->setReacquireTGT();
    }
    throw;
  }
}

void VARedarBinding::disconnect() { ADHealingBinding::disconnect(); }

bool pagingInterrupted(VARedarBinding* binding, PagedObjectList cursor) {
  VornCache* cache = binding->getCache();
  if (cache == nullptr) return false;
  const vorn::Guid guid =
      binding->getMarkerHelper()->getMarkerGuid(pagedSearchKey(cursor, 0) + PAGING_INTERRUPTED, false);
  if (guid == vorn::NULL_GUID || cache->fetch(guid).isNull()) return false;
  VORN_LOG(cacheLogger(), vorn::Logger::DEBUG, "paging not finished: %s", pagedSearchKey(cursor, -1).c_str());
  return true;
}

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
