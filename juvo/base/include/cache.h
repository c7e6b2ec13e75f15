// VornCache, the persistent object cache: serialised directory objects kept
// in one key/value file under their 16-byte objectGUID (or the GUID of their
// "_AltKey"), so that lookups are answered without the directory while the
// objects are fresh. Two reserved records tie a file to the name dictionary
// of the serialised form: the Cache Version record (the dictionary
// checksum) and the String Dictionary record (the dictionary's names); a
// file written with another dictionary, or one the store refuses, is thrown
// away when it is opened.
//
// Any I/O failure the store reports turns the cache off and switches the
// whole process into no-cache mode (vorn::NoCacheMode); a delete the store
// could not make is none (the record stays, the cache stays on). A disabled
// cache answers every fetch with an empty object and drops every write. The
// first update after the process leaves no-cache mode recreates the file
// empty. Failures are never reported to callers, except "Null adobject" for
// an empty handle given to update or store, and flushOld's "stat(%s) failed".
//
// Locks, in the order they are taken: gCacheObjAttrsMutex (storeUpdateAttrs
// only), vorn::gCacheFlushMutex (store, flush, open, check and the whole-
// cache flush of recover), the store's own mutex. All are recursive. The
// index helper's index changes only under gCacheFlushMutex or the store
// mutex. Logs on "base.cache".
#ifndef JUVO_BASE_INCLUDE_CACHE_H_
#define JUVO_BASE_INCLUDE_CACHE_H_

#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/mutex.h"

namespace vorn {

class CachedObjectHelper;

// Serialises the read-modify-write of VornCache::storeUpdateAttrs; taken
// before gCacheFlushMutex (objecthelper.h).
extern Mutex gCacheObjAttrsMutex;

}  // namespace vorn

class VornCache {
 public:
  // Open modes: create when absent; recreate empty.
  enum { OpenOrCreate = 1, Recreate = 2 };

  // A cache over store (owned), kept in the file path, whose objects helper
  // (not owned, may be null) indexes by DN and SID. Nothing is opened: the
  // owner calls open(path, 1). With disabled set and an empty path the
  // cache stays empty for good.
  VornCache(vorn::DBStoreInterface* store, const std::string& path, vorn::CachedObjectHelper* helper,
            bool disabled = false);
  ~VornCache();
  VornCache(const VornCache&) = delete;
  VornCache& operator=(const VornCache&) = delete;

  // Opens (mode 1) or recreates (mode 2) the file with permissions 0600. A
  // file the store refuses or one of another dictionary is replaced by a
  // fresh one in mode 1 and turns the cache off in mode 2; an empty file
  // gets the two reserved records.
  void open(const std::string& path, int mode);
  // Diagnostic walk: at TRACE, one line per record.
  void check();
  // Follows the process-wide no-cache switch: off while it is on; the first
  // call after it went off recreates the file empty.
  void recover();
  // Turns the cache off: clears the helper's index, closes and deletes the
  // file and sets the process-wide no-cache mode.
  void nocache();

  // Empties the whole cache (the file is recreated with its reserved
  // records). Without force, refused (false) while the user or the group
  // helper fills the cache.
  bool flush(bool force);
  // Removes one object and its index entries; an empty object is ignored.
  void flush(const vorn::ADObject& object);
  // Removes the object cached under guid (nothing for the all-zero GUID).
  void flush(const vorn::Guid& guid);
  void flush(vorn::ADObjectList list);
  // Removes the objects older than maxAge seconds (only the negative
  // entries when negativeOnly) in two phases: a walk that collects, then
  // the flushes. abort is asked before every record and every flush. The
  // number of old objects found; 0 when the walk looked endless (the cache
  // is then turned off).
  int flushOld(long maxAge, bool negativeOnly, bool (*abort)());

  // The object cached under guid; an empty object on a miss, for the
  // all-zero GUID and while disabled. The object remembers this cache.
  vorn::ADObject fetch(const vorn::Guid& guid);
  // The objects found for the GUIDs, in order; misses are skipped.
  vorn::ADObjectList fetchList(const vorn::GuidList& guids);
  // GUID texts (32 hex digits, the hyphenated form or "<GUID=...>").
  vorn::ADObjectList fetchList(const std::list<std::string>& guids);

  // Writes the object under its key without touching any index.
  void update(vorn::ADObject& object);
  // Writes and indexes the object (an all-zero GUID is refused).
  void store(vorn::ADObject& object);
  void store(vorn::ADObjectList list);
  // Merges the named attributes of a freshly read object into its cached
  // copy (attributes the object lacks are removed from the copy); an object
  // not cached is written whole. updateOnly writes with update, else with
  // store.
  void storeUpdateAttrs(vorn::ADObject& object, const std::vector<std::string>& names, bool updateOnly);

  const std::string& path() const { return m_path; }
  bool isDisabled() const { return m_disabled; }
  vorn::DBStoreInterface* getStore() const { return m_store; }
  vorn::CachedObjectHelper* getHelper() const { return m_helper; }

 private:
  // The reserved records (written with update).
  void writeCacheVersion(const vorn::Guid& guid);
  void writeStringDictionary(const vorn::Guid& guid);

  vorn::DBStoreInterface* m_store;     // owned
  std::string m_path;                  // empty: no file
  vorn::CachedObjectHelper* m_helper;  // not owned; may be null
  bool m_disabled;                     // guarded by the store mutex
  // The 16-byte key of fetch, rewritten in place under the store mutex, so
  // that a lookup allocates nothing for its key.
  vorn::DBDatum m_fetchKey;
};

#endif  // JUVO_BASE_INCLUDE_CACHE_H_
