// The object cache (see cache.h). Logs on "base.cache".
//
// Lock order: gCacheObjAttrsMutex (storeUpdateAttrs only), then
// gCacheFlushMutex, then the store's own mutex; below the store mutex only
// the locks of the index helper's GUID index and of the no-cache switch.
// No path takes gCacheFlushMutex while it holds the store mutex alone:
//   - open and check may end in a whole-cache flush (a corrupt file, an old
//     dictionary, an unreadable record), so they take gCacheFlushMutex
//     first and hold it for their whole run;
//   - recover decides under the store mutex whether the file must be
//     recreated; when it must, it lets the store mutex go, takes
//     gCacheFlushMutex, takes the store mutex again and checks once more
//     (another thread may have recreated the file meanwhile) before it
//     flushes. update therefore calls recover before it locks the store;
//     every other caller that holds the store mutex across an update
//     (open, flush with force, check) holds gCacheFlushMutex already;
//   - fetch and nocache never take gCacheFlushMutex; flushOld holds no
//     cache lock during its walk.
// All three mutexes are recursive, so store -> update -> recover -> flush
// -> open nest within one thread.
#include "juvo/base/include/cache.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "juvo/base/include/cachedobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"

using vorn::ADObject;
using vorn::ADObjectList;
using vorn::DBDatum;
using vorn::Guid;
using vorn::Lock;
using vorn::Logger;
using vorn::LoggerPtr;

namespace vorn {

Mutex gCacheObjAttrsMutex;

}  // namespace vorn

namespace {

const char* const LOGGER_NAME = "base.cache";
const unsigned FILE_MODE = 0600;

// Kept, not looked up: a hit would otherwise spend a name lookup on a line
// that is below the logger's level. Caches are destroyed at exit, when the
// kept logger is empty (never destroyed itself, so that exit-time code may
// still log).
const LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

// The acquired time of the reserved records: no age test finds them old.
// The serialised header keeps its low 32 bits (0xffffffff).
const time_t RESERVED_ACQUIRED = std::numeric_limits<time_t>::max();

ADObject emptyObject() { return ADObject(); }

DBDatum keyDatum(const Guid& guid) { return DBDatum(guid.data(), Guid::SIZE); }

// A GUID text: 32 hex digits, the hyphenated form or an extended GUID DN.
Guid parseGuidText(const std::string& text) {
  Guid guid;
  if (vorn::isGuidString(text.c_str()))
    vorn::guidFromString(text, guid.data());
  else
    vorn::guidFromAnyString(text, guid.data());
  return guid;
}

// The record key of an object: the GUID of its "_AltKey" when it has one,
// else its own GUID.
Guid keyOf(ADObject& object) {
  if (!object.attributeExists(VORN_ALT_KEY, true)) return object.guid();
  return parseGuidText(*object[VORN_ALT_KEY].begin());
}

// The extended DN for a log line. A log line never fails the operation: an
// object without a DN (or with a damaged one) shows its GUID alone.
std::string describe(ADObject& object) {
  try {
    return object.toString();
  } catch (const VORNException&) {
    return object.guid().toDN() + ";";
  }
}

std::string dnOf(ADObject& object) {
  try {
    return object.getString(AD_DN, EMPTY_STRING);
  } catch (const VORNException&) {
    return std::string();
  }
}

bool negativeOf(ADObject& object) {
  try {
    return object.isNegative();
  } catch (const VORNException&) {
    return false;
  }
}

// The user or the group helper is filling the cache: a whole-cache flush
// without force would pull the objects away under it.
bool helpersPopulating() {
  vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();
  if (users != nullptr && users->isPopulating()) return true;
  vorn::GroupObjectHelper* groups = vorn::GroupObjectHelper::getInstance();
  return groups != nullptr && groups->isPopulating();
}

}  // namespace

VornCache::VornCache(vorn::DBStoreInterface* store, const std::string& path, vorn::CachedObjectHelper* helper,
                     bool disabled)
    : m_store(store),
      m_path(path),
      m_helper(helper),
      m_disabled(disabled),
      m_fetchKey(vorn::NULL_GUID.data(), Guid::SIZE) {}

VornCache::~VornCache() { delete m_store; }

// ---- opening and recreating

void VornCache::open(const std::string& path, int mode) {
  Lock flushGuard(vorn::gCacheFlushMutex);
  Lock guard(m_store->getMutex());
  m_path = path;
  if (path.empty()) {
    // A cache without a file has nothing to open: it ends as a failing
    // open of the store would (Berkeley DB would retry an empty name for
    // a long time before it fails).
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", path.c_str());
    nocache();
    return;
  }
  try {
    try {
      m_store->open(path, static_cast<unsigned>(mode), FILE_MODE);
      m_disabled = false;
    } catch (const vorn::BadDataException&) {
      if (mode == Recreate) {
        VORN_LOG(logger(), Logger::WARN, "Problem recreating cache, please run pomfrit -f and join again");
        nocache();
      } else {
        VORN_LOG(logger(), Logger::INFO, "Removing corrupt cache file %s", path.c_str());
        flush(false);
      }
      return;
    }
    if (!m_store->firstKey().empty()) {
      int checksum = 0;
      try {
        ADObject version = fetch(vorn::CACHE_VERSION_GUID);
        if (!version.isNull()) checksum = version.getInt(vorn::DICTIONARY_CHECKSUM_ATTR, 0);
      } catch (const vorn::BadDataException& e) {
        VORN_LOG(logger(), Logger::WARN, "Unable to fetch checksum object for cache file %s, reason=%s ",
                 path.c_str(), e.what());
      }
      if (checksum == vorn::ADSerializer::dictionaryChecksum()) return;
      if (mode == Recreate) {
        VORN_LOG(logger(), Logger::WARN, "Problem upgrading cache from previous version, please run trosk -f");
        nocache();
      } else {
        VORN_LOG(logger(), Logger::INFO, "Flushing old object cache from previous version");
        flush(true);
      }
      return;
    }
    writeCacheVersion(m_store->isEncrypted() ? vorn::ENCRYPTED_CACHE_VERSION_GUID : vorn::CACHE_VERSION_GUID);
    writeStringDictionary(vorn::CACHE_DICTIONARY_GUID);
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", path.c_str());
    nocache();
  } catch (const vorn::BadDataException& e) {
    VORN_LOG(logger(), Logger::WARN, "Failed to open cache:%s, reason: %s; using nocache mode", path.c_str(),
             e.what());
    nocache();
  }
}

void VornCache::writeCacheVersion(const Guid& guid) {
  ADObject version(guid.toDN() + ";CN=Cache Version,DC=$");
  version.setGuid(guid);
  version.setAcquired(RESERVED_ACQUIRED);
  version[vorn::DICTIONARY_CHECKSUM_ATTR] = static_cast<int>(vorn::ADSerializer::dictionaryChecksum());
  update(version);
}

void VornCache::writeStringDictionary(const Guid& guid) {
  ADObject dictionary(guid.toDN() + ";CN=String Dictionary,DC=$");
  dictionary.setGuid(guid);
  dictionary.setAcquired(RESERVED_ACQUIRED);
  vorn::ADAttribute& names = dictionary[vorn::DICTIONARY_VECTOR_ATTR];
  for (const std::string& name : vorn::ADSerializer::dictionaryVector()) names += vorn::UNMAPPED_PREFIX + name;
  update(dictionary);
}

void VornCache::check() {
  Lock flushGuard(vorn::gCacheFlushMutex);
  Lock guard(m_store->getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "VornCache::check: %s nocache", m_path.c_str());
    return;
  }
  try {
    boost::shared_ptr<vorn::DBIterator> it = m_store->begin();
    if (!it->hasItem()) VORN_THROW(vorn::IOException, -1, "Attempt to load empty database");
    const LoggerPtr log = logger();
    if (!log || !log->isEnabled(Logger::TRACE)) return;
    int number = 0;
    while (it->hasItem()) {
      DBDatum value = it->next();
      ADObject object(static_cast<size_t>(value.size()), value.data(), false, nullptr);
      // The DN is read from the record itself: a damaged record fails here.
      const std::string dn = object.getString(AD_DN, EMPTY_STRING);
      VORN_LOG(log, Logger::TRACE, "Cache load #%d %s", ++number, dn.c_str());
    }
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::INFO, "Problem reading cache (%s), deleting old cache file %s", e.what(),
             m_path.c_str());
    flush(false);
  }
}

void VornCache::recover() {
  Lock guard(m_store->getMutex());
  const bool modeWasOn = vorn::gNoCacheMode.isSet();
  if (modeWasOn) m_disabled = true;
  if (!modeWasOn && !m_disabled) return;
  if (vorn::gNoCacheMode.isSet()) return;
  // The file is to be recreated: gCacheFlushMutex goes before the store
  // mutex, so let the store go while taking it, then look again.
  guard.unLock();
  Lock flushGuard(vorn::gCacheFlushMutex);
  guard.doLock();
  if (!m_disabled || vorn::gNoCacheMode.isSet()) return;
  VORN_LOG(logger(), Logger::DEBUG, "VornCache::recover: %s", m_path.c_str());
  flush(false);
}

void VornCache::nocache() {
  VORN_LOG(logger(), Logger::DEBUG, "VornCache::disable cache: %s", m_path.c_str());
  Lock guard(m_store->getMutex());
  if (m_helper != nullptr) m_helper->clearAllIndexes();
  try {
    m_store->close();
  } catch (const std::exception&) {
    // Closed all the same; the file goes next.
  }
  if (!m_path.empty()) (void)::unlink(m_path.c_str());
  m_disabled = true;
  vorn::gNoCacheMode.set();
}

// ---- flushes

bool VornCache::flush(bool force) {
  VORN_LOG(logger(), Logger::TRACE, "Flushing cache: %s", m_path.c_str());
  Lock flushGuard(vorn::gCacheFlushMutex);
  if (!force && helpersPopulating()) return false;
  Lock guard(m_store->getMutex());
  m_disabled = false;
  if (m_helper != nullptr) m_helper->clearAllIndexes();
  try {
    m_store->close();
  } catch (const std::exception&) {
    // Closed all the same; the file is removed and recreated below.
  }
  (void)::unlink(m_path.c_str());
  m_disabled = false;
  open(m_path, Recreate);
  return true;
}

void VornCache::flush(const ADObject& object) {
  Lock flushGuard(vorn::gCacheFlushMutex);
  Lock guard(m_store->getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "VornCache::flush: %s nocache", m_path.c_str());
    return;
  }
  ADObject target = object;  // a handle to the same body
  if (target.isNull()) return;
  try {
    VORN_LOG(logger(), Logger::TRACE, "Cache (s)object flushed %s, %s", target.guid().toString().c_str(),
             dnOf(target).c_str());
    // The record lies where update wrote it: under the alternate key, when
    // the object has one. A damaged record (its attributes unreadable) is
    // removed under its GUID, and has no index entries that could be named.
    Guid key = target.guid();
    bool readable = true;
    try {
      key = keyOf(target);
    } catch (const vorn::BadDataException&) {
      readable = false;
    }
    if (key != vorn::NULL_GUID) m_store->remove(keyDatum(key));
    if (m_helper != nullptr && readable) {
      try {
        m_helper->unindex(target);
      } catch (const vorn::BadDataException&) {
        // As above: nothing of it can be found in the index.
      }
    }
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  }
}

void VornCache::flush(const Guid& guid) {
  if (guid == vorn::NULL_GUID) return;
  ADObject object = fetch(guid);
  if (!object.isNull()) flush(object);
}

void VornCache::flush(ADObjectList list) {
  if (list.isNull()) return;
  for (ADObject& object : list) flush(object);
}

int VornCache::flushOld(long maxAge, bool negativeOnly, bool (*abort)()) {
  long limit = 0;
  {
    Lock guard(m_store->getMutex());
    if (m_disabled) {
      VORN_LOG(logger(), Logger::TRACE, "VornCache::flushOld: %s nocache", m_path.c_str());
      return 0;
    }
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0) {
      const int err = errno;
      VORN_THROW(vorn::IOException, err, "stat(%s) failed: %s", m_path.c_str(), std::strerror(err));
    }
    limit = static_cast<int>(st.st_size / 16);
    if (limit < 10) limit = 10;
  }
  // The walk collects and the flushes come after it, so that no record is
  // removed under the cursor. A corrupt btree may lead the cursor round in
  // a circle: the file size bounds the walk.
  const time_t now = ::time(nullptr);
  vorn::GuidList old;
  try {
    long count = 0;
    for (DBDatum key = m_store->firstKey(); !key.empty(); key = m_store->next(key)) {
      if (abort != nullptr && abort()) break;
      DBDatum value = m_store->fetch(key);
      if (!value.empty()) {
        ADObject object(static_cast<size_t>(value.size()), value.data(), false, nullptr);
        if (now - object.getAcquired() > maxAge && (!negativeOnly || object.isNegative())) {
          // The record's key, which is the object's GUID unless the object
          // lives under an alternate key.
          const void* id = key.size() == Guid::SIZE ? static_cast<const void*>(key.data()) : object.guid().data();
          old.addUnique(id);
        }
      }
      if (++count > limit) {
        VORN_LOG(logger(), Logger::WARN,
                 "Suspect infinite iterations caused by corrupt cache: %d. Clearing existing cache.",
                 static_cast<int>(count));
        nocache();
        return 0;
      }
    }
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::WARN, "Exception caught in flushOld() %s", e.what());
    return 0;
  }
  const int found = static_cast<int>(old.size());
  if (found == 0) return 0;
  for (const vorn::GuidBytes& bytes : *old.impl()) {
    if (abort != nullptr && abort()) break;
    flush(Guid(bytes.data()));
  }
  return found;
}

// ---- reads

ADObject VornCache::fetch(const Guid& guid) {
  Lock guard(m_store->getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "VornCache::fetch: %s nocache", m_path.c_str());
    return emptyObject();
  }
  if (guid == vorn::NULL_GUID) {
    VORN_LOG(logger(), Logger::TRACE, "Cache miss with null guid");
    return emptyObject();
  }
  try {
    std::memcpy(m_fetchKey.data(), guid.data(), Guid::SIZE);
    DBDatum value = m_store->fetch(m_fetchKey);
    if (value.empty()) {
      VORN_LOG(logger(), Logger::TRACE, "Cache miss with guid %s", guid.toString().c_str());
      return emptyObject();
    }
    const size_t size = static_cast<size_t>(value.size());
    ADObject object(size, value.release(), true, this);
    VORN_LOG(logger(), Logger::TRACE, "Cache hit with guid %s%s", guid.toString().c_str(),
             negativeOf(object) ? " (neg)" : "");
    return object;
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
    return emptyObject();
  }
}

ADObjectList VornCache::fetchList(const vorn::GuidList& guids) {
  ADObjectList found;
  if (!guids.impl()) return found;
  for (const vorn::GuidBytes& bytes : *guids.impl()) {
    ADObject object = fetch(Guid(bytes.data()));
    if (!object.isNull()) found.insert(found.end(), object);
  }
  return found;
}

ADObjectList VornCache::fetchList(const std::list<std::string>& guids) {
  ADObjectList found;
  for (const std::string& text : guids) {
    ADObject object = fetch(parseGuidText(text));
    if (!object.isNull()) found.insert(found.end(), object);
  }
  return found;
}

// ---- writes

void VornCache::update(ADObject& object) {
  // Before the store mutex: recover may take gCacheFlushMutex.
  recover();
  Lock guard(m_store->getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "VornCache::update: %s nocache", m_path.c_str());
    return;
  }
  VORN_LOG(logger(), Logger::TRACE, "VornCache::update: %s %s", m_path.c_str(), describe(object).c_str());
  object.isValid();
  try {
    const Guid key = keyOf(object);
    vorn::ADSerializer* bytes = object.getSerialized();
    m_store->store(keyDatum(key), DBDatum(bytes->get(), bytes->len()), true);
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  }
}

void VornCache::store(ADObject& object) {
  bool disabled;
  {
    Lock guard(m_store->getMutex());
    disabled = m_disabled;
  }
  if (disabled) {
    VORN_LOG(logger(), Logger::TRACE, "VornCache::store: %s nocache", m_path.c_str());
    return;
  }
  object.isValid();
  if (object.guid() == vorn::NULL_GUID) {
    VORN_LOG(logger(), Logger::TRACE, "Cache rejected null guid");
    return;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Cache store %s : update indexes %s", describe(object).c_str(),
           object.isIndexed() ? "No" : "Yes");
  {
    Lock flushGuard(vorn::gCacheFlushMutex);
    if (m_helper != nullptr && !m_helper->checkIndexed(object)) {
      m_helper->index(object);
      object.setIndexed(true);
    }
    update(object);
  }
  object.setCache(this);
}

void VornCache::store(ADObjectList list) {
  VORN_LOG(logger(), Logger::TRACE, "Cache store object list %d objects",
           list.isNull() ? 0 : static_cast<int>(list.size()));
  if (list.isNull()) return;
  for (ADObject& object : list) store(object);
}

void VornCache::storeUpdateAttrs(ADObject& object, const std::vector<std::string>& names, bool updateOnly) {
  Lock attrsGuard(vorn::gCacheObjAttrsMutex);
  object.isValid();
  if (object.attributeExists(VORN_ALT_KEY, true))
    VORN_LOG(logger(), Logger::DEBUG, "storeUpdateAttrs: get the object's GUID from alternate key");
  const Guid key = keyOf(object);
  VORN_LOG(logger(), Logger::DEBUG, "storeUpdateAttrs: the object GUID: %s", key.toString().c_str());
  ADObject cached = fetch(key);
  ADObject& target = cached.isNull() ? object : cached;
  if (!cached.isNull()) {
    VORN_LOG(logger(), Logger::DEBUG, "storeUpdateAttrs in cache %s", dnOf(object).c_str());
    for (const std::string& name : names) {
      if (object.attributeExists(name)) {
        vorn::ADAttribute copy = object[name];
        // The cached copy's bytes do not hold these values: its serialised
        // form must be rebuilt when it is written.
        copy.setSerialClean(false);
        cached[name] = copy;
      } else {
        cached.erase(name);
      }
    }
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "storeUpdateAttrs not in cache %s", dnOf(object).c_str());
  }
  if (updateOnly)
    update(target);
  else
    store(target);
}
