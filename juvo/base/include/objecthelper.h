// The root of the object helpers. A helper knows, for one kind of directory
// object, how long a cached copy stays good, how a freshly fetched copy is
// prepared against the cached one, which persistent indexes point at it,
// and how it is found by UNIX id or UNIX name through the zone schemas.
//
// Every helper is a process-wide singleton made under ObjectHelper::gAccess
// and kept until exit. The cache operation flags ("cacheOps") are a word
// passed by pointer and handed on unchanged:
//   0x1  consult the persistent indexes and the object cache first
//   0x2  store a negative entry on a miss; let prepare re-index a changed
//        object
//   0x8  a copy past its refresh age, and a negative entry inside its
//        ages, count as expired
//   0x10 never expire a copy by its ages
//   0x100 never expire a negative entry inside its ages, even with 0x8
//   0x800 force a refresh of a user's group membership
// The other bits belong to the caching binding and the agent.
//
// Locks, in the order they are taken: gCacheFlushMutex, a GUID index's own
// lock, the no-cache switch's lock. gAccess guards the singletons and the
// filling of the attribute lists and is never held across a directory
// search.
#ifndef JUVO_BASE_INCLUDE_OBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_OBJECTHELPER_H_

#include <stdint.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/mutex.h"

class Binding;
class VORNException;

namespace vorn {

class ExtSchema;
class GuidIndex;
class IDLookUp;
class ZoneHierarchy;

// Guards the helpers' index states and their whole-index operations, and
// whole-cache flushes; taken before any GUID index's lock. Recursive.
extern Mutex gCacheFlushMutex;

// One of the helpers' process-wide attribute lists: a zero-terminated array
// of pointers to attribute-name texts, recognised by the address of its
// first entry. It goes from empty to filled once and is read without a lock
// afterwards. A list handed out is never freed, moved or changed (a search
// on another thread may still read it): a reset retires it, keeps it until
// exit, and leaves the list empty, so that the next fill builds a new one at
// another address. Meant for static storage (the destructor frees nothing)
// and constant-initialised, so that the static initialisers of other units
// may use one.
class AttributeList {
 public:
  constexpr AttributeList() : m_current(nullptr), m_retired(nullptr) {}
  ~AttributeList();
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  // The current list's first entry; null while it is empty.
  const char** data() const;
  bool empty() const;
  // Under ObjectHelper::gAccess (taken here; callers may hold it): when the
  // list is still empty, makes it names and the terminating null. True when
  // this call filled it.
  bool fillIfEmpty(const std::vector<const char*>& names);
  // Under ObjectHelper::gAccess (taken here): retires the current list.
  void reset();

 private:
  // The filled list; null while empty. Never changed once published.
  std::atomic<std::vector<const char*>*> m_current;
  // The lists that resets retired, kept until exit; made on the first reset.
  std::vector<std::vector<const char*>*>* m_retired;
};

class ObjectHelper {
 public:
  // Index states.
  enum IndexState { NotBuilt = 0, Populating = 1, Complete = 2, Incomplete = 3 };

  // The plain helper, for the categories that need no special handling.
  static ObjectHelper* getInstance();

  // ---- virtual operations, in slot order
  // "kelvard.cache.expires" (default 3600) and "kelvard.cache.refresh"
  // (default 5), in seconds.
  virtual int getExpireAge();
  virtual int getRefreshAge();
  virtual ~ObjectHelper();
  // Index upkeep of a freshly fetched object against its cached copy: none
  // without a cached copy or for an object read from the object cache; an
  // unchanged uSNChanged marks the object indexed (unless
  // "kelvard.cache.index.update.force" is true); else, with 0x2, the
  // two-object clearIndexes. A null object handle throws "Null adobject".
  virtual void prepare(ADObject& object, ADObject& cached, int* cacheOps);
  // By the object's category: the user helper's for "Person", the group
  // helper's for "Group" (once there is one), else nothing.
  virtual void preserveCachedAttrs(ADObject& object, ADObject& cached, int* cacheOps);
  virtual bool mergeInheritableAttrs(ADObject& object, ADObject& other);
  virtual bool isExtendable();
  // Clears the UNIX attributes that the zone extension gives an object of
  // the category (the ones it requires): before the zone levels are merged
  // into it, and when a zone refuses it. Nothing in the base.
  virtual void removeInheritableAttrs(ADObject& object);
  virtual bool hasRequiredAttrs(ADObject& object);
  virtual std::string missingRequiredAttrs(ADObject& object);
  virtual void censor(ADObject& object);
  // The expiry rule with the helper's own ages.
  virtual bool expired(ADObject& object, int* cacheOps);
  // The expiry rule: expired without a "_server" value, for a negative
  // expireAge, and when mustRefresh holds; with 0x10 not expired from here
  // on; expired when older than expireAge or at or past "_ObjectExpireTime";
  // at or past refreshAge expired exactly with 0x8; younger, a negative
  // entry is expired exactly with 0x8 and without 0x100.
  virtual bool expired(ADObject& object, int expireAge, int refreshAge, int* cacheOps);
  virtual bool expiredMembers(ADObject& object, int* cacheOps, bool flag);
  // Holds its place; every helper answers false.
  virtual bool reservedTest();
  virtual void index(ADObject& object);
  // Replaces the index entries of old by those of object.
  virtual void clearIndexes(ADObject& object, ADObject& old);
  // Removes the object's index entries.
  virtual void unindex(ADObject& object);
  // Empties the helper's whole indexes.
  virtual void clearAllIndexes();
  // The depth-1 zone schema's extension operations (add with overwrite
  // false, update with mode -1); empty objects and nothing without a
  // schema.
  virtual ADObject addExtendedObject(ADObject& object, Binding* binding);
  virtual ADObject updateExtendedObject(ADObject& object, Binding* binding);
  virtual void removeExtendedObject(ADObject& object, Binding* binding);
  // The object's zone extension object from the depth-1 schema (fetched
  // with the cache operations 7); an empty object when none.
  virtual ADObject getVORNData(ADObject& object, Binding* binding);
  virtual void dump();
  // The helper's id and name indexes; null for a helper without them.
  virtual IDLookUp* getIDLookUp();
  // The object of a UNIX id: the id index and the object cache (with 0x1),
  // then each zone depth's schema, rejecting an object whose "_Uid"
  // ("Person") or "_Gid" ("Group") is another id; the NSS override name of
  // the id is searched instead when there is one. An empty object when
  // none, and always for a helper without an id index. Directory errors
  // skip a depth; a server-down error passes on unless the cached copy can
  // be had by the GUID of the index.
  virtual ADObject findByUnixID(uint32_t id, int* cacheOps);
  // The object of a UNIX name, in the same way: the name index, the NSS
  // override name, each depth's schema (an object whose "_UnixName" is
  // another name is rejected unless its override names this one); an empty
  // object when none or when the override list disallows the name.
  virtual ADObject findByUnixName(const std::string& name, int* cacheOps);
  virtual bool isIndexIncomplete();
  virtual bool isPopulating();
  virtual bool isIndexComplete();
  virtual void setPopulating();
  virtual void setIndexComplete();

  // ---- class-level operations
  // True for an object without a body or without attributes, or acquired
  // strictly before gAllObjectsExpired (when that is set).
  static bool mustRefresh(ADObject& object);
  // when (seconds since the epoch) is strictly before gAllObjectsExpired.
  static bool mustRefreshBasedOnTime(time_t when);
  // Every cached object acquired before when must be fetched again; also
  // writes the setting "cache.expired" ("expired").
  static void setAllObjectsExpired(time_t when);
  // gAllObjectsExpired; 0 while not set.
  static time_t allObjectsExpired();
  // True for a hierarchical zone or when either must be refreshed; else
  // ADObject::extUsnChanged (other, flag).
  static bool extensionChanged(ADObject& object, ADObject& other, bool flag);
  // True when either must be refreshed; else whether uSNChanged differs.
  static bool objectChanged(ADObject& object, ADObject& other);
  // True when either must be refreshed; else ADObject::compareAttribute
  // (other, name, flag): whether the first values of name are EQUAL, flag
  // when neither object has one. (Despite the name, an unchanged value
  // answers true.)
  static bool attributeChanged(ADObject& object, ADObject& other, const std::string& name, bool flag);

  // The object of a canonical name ("domain/container/.../name"); an empty
  // object when there is none (or no agent), a negative entry stored with
  // 0x1 and 0x2. attributes null: the category's list. Errors of the DN
  // resolution give an empty object (or, while the server is down, the
  // cached copy of an indexed GUID); those of the agent's getBinding (an
  // unknown domain) and of the fetch pass on.
  static ADObject findByCanonicalName(const std::string& name, const std::string& category, int* cacheOps,
                                      const char** attributes);
  // Appends the names of "kelvard.custom.attributes" (with "." and the
  // category when category is not empty), each occurrence, as pointers
  // into a store that only grows and lives until exit.
  static void addCustomAttributes(std::vector<const char*>& list, const std::string& category);
  // Fills list once: the generic list, the depth-1 schema's attributes of
  // schemaCategory, the custom attributes of customCategory. The schema is
  // asked without gAccess; of two first callers only one fills.
  static void buildAttributeList(AttributeList& list, const std::string& schemaCategory,
                                 const std::string& customCategory);
  // {"1.1" (the DN alone), "objectCategory", null}.
  static const char** dnOnlyAttrs();
  static const char** getDNOnlyAttrs() { return dnOnlyAttrs(); }

  // ---- the category table (the AD helper's unit)
  // The category text of the first table row that text contains, letter
  // case ignored; "" when none.
  static std::string getCategory(const std::string& text);
  // The text of a DSObjectType number ("<unknown>" for the others).
  static std::string categoryName(int type);
  // The attribute list to fetch for a category.
  static const char** getAttributesForCategory(const std::string& category);
  // Empties the helpers' attribute lists after a zone-hierarchy reload.
  static void resetAttributeLists();

  // Guards the singletons and the filling of every attribute list.
  static Mutex gAccess;

 protected:
  explicit ObjectHelper(const std::string& category);
  // Seconds of the time value of key (default dflt); with a suffix, of key
  // + suffix with the value of key as its default. -1 stays -1.
  static int readAge(const std::string& key, int dflt, const std::string& suffix);
  // The zone walk of the finders: the schemas of zones from depth 0 to
  // deepest, in order, each handed to take (a depth without a schema is
  // passed over) until take answers true, which ends the walk with true. A
  // failure at a depth, in getting its schema or in take, goes to failed:
  // true goes on with the next depth, false ends the walk with false, and
  // failed may throw. Without failed the failure passes to the caller.
  static bool walkZones(ZoneHierarchy* zones, int deepest, const std::function<bool(ExtSchema*)>& take,
                        const std::function<bool(const VORNException&)>& failed);

  const std::string& category() const { return m_category; }
  int indexState() const { return m_indexState.load(); }
  // With gCacheFlushMutex held (taken here).
  void setIndexState(int state);

 private:
  ObjectHelper(const ObjectHelper&) = delete;
  ObjectHelper& operator=(const ObjectHelper&) = delete;

  std::string m_category;
  std::atomic<int> m_indexState;

  static std::atomic<int64_t> gAllObjectsExpired;
};

// The enumeration and id-lookup part of the user and group helpers: their
// id index and name index (not owned) and their category. The walks step
// through an index in key order and hand out each object the agent's object
// cache holds for the GUID of a key, as cached (no expiry test); entries
// whose object left the cache are skipped. The caller keeps the cursor (the
// last key). The shared walks are the user helper's unit.
class IDLookUp {
 public:
  // The two indexes a walk can follow.
  enum Index { ById = 0, ByName = 1 };

  IDLookUp() : m_idIndex(nullptr), m_nameIndex(nullptr) {}
  virtual ~IDLookUp() {}
  // A name-index key is a name of the helper's kind (the walk by name skips
  // the others); every key is one here.
  virtual bool isUnixNameKey(const std::string& key);
  // The GUID the id index holds for a UNIX id (unsigned decimal text); all
  // zero when none or without an id index.
  virtual Guid lookupID(uint32_t id);
  // The GUID the name index holds for a name; all zero when none.
  virtual Guid indexOf(const std::string& name) = 0;
  // The walk of an index: the first object and its key; the object after
  // key and its key in nextKey. An empty handle at the end. The walk by
  // name skips keys that fail isUnixNameKey. Failures of an index without a
  // file (IOException) and of the object cache reach the caller.
  virtual ADObject getFirst(Index index, std::string& key);
  virtual ADObject getNext(Index index, const std::string& key, std::string& nextKey);

  ADObject getFirstByID(std::string& key) { return getFirst(ById, key); }
  ADObject getNextByID(const std::string& key, std::string& nextKey) { return getNext(ById, key, nextKey); }
  ADObject getFirstByName(std::string& key) { return getFirst(ByName, key); }
  ADObject getNextByName(const std::string& key, std::string& nextKey) { return getNext(ByName, key, nextKey); }

 protected:
  GuidIndex* m_idIndex;
  GuidIndex* m_nameIndex;
  std::string m_lookUpCategory;

 private:
  // The shared walks over one index.
  ADObject walkFirst(GuidIndex* index, std::string& key, bool unixOnly);
  ADObject walkNext(GuidIndex* index, const std::string& previous, std::string& key, bool unixOnly);
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_OBJECTHELPER_H_
