// Enumeration sessions: the state with which one caller walks every object of
// one or more NSS object types (users, groups, shadow entries, netgroups, the
// NIS maps) one by one, either from the object cache through the UNIX-name
// index of the user or group helper, or from the zone schemas depth by depth.
// Which of the two a list uses is chosen when it starts, from the
// cache-populated marker of its type; the functions below keep those markers
// true (population in the caller's thread or in the background on
// "bg-SECOND"). Sessions log on "kelvard.session", population and scheduling
// on "kelvard.session.populate".
#ifndef JUVO_DAEMON_INCLUDE_SESSION_DATA_H_
#define JUVO_DAEMON_INCLUDE_SESSION_DATA_H_

#include <stdint.h>

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"

namespace vorn {

// One session; used by one thread at a time, no lock of its own.
class SessionData {
 public:
  // The cursor of one object type. The unfinished group position, the
  // schema flag, the schema end flag, the domain index, the paged search,
  // the page and the item count belong to the schema walk; the session
  // resets the schema flag, the domain index and the item count and
  // releases the paged search and the page, and never changes the
  // unfinished group position or the schema end flag.
  struct ListCursor {
    ListCursor();
    ~ListCursor();
    ListCursor(const ListCursor&) = delete;
    ListCursor& operator=(const ListCursor&) = delete;

    // Releases the paged search and the page and resets the schema walk's
    // counters (domain index, item count, schema flag).
    void resetSchemaWalk();

    int32_t depth;      // zone depth the schema walk asks now
    int32_t lastDepth;  // deepest zone depth when the list started
    bool started;
    bool ended;
    bool fromCache;           // walked from the object cache
    std::string key;          // index key of the object a cache walk returned last
    int32_t unfinishedGroup;  // group list: non-zero repeats the current group
    bool schemaFlag;
    bool schemaEnd;
    int32_t domainIndex;
    ADObject current;  // shared with the caller
    int32_t cacheFlags;
    PagedObjectList* pagedSearch;  // owned; the schema walk's paged search
    ADObjectList* page;            // owned; the schema walk's page buffer
    bool first;                    // the next cache fetch is the first
    int32_t itemCount;
  };

  SessionData();
  virtual ~SessionData();
  SessionData(const SessionData&) = delete;
  SessionData& operator=(const SessionData&) = delete;

  bool isListStarted(DSObjectType type);
  bool isEndOfList(DSObjectType type);
  // Resets the cursor and chooses cache or schema walk: the cache when the
  // flags hold 0x1 and checkCache says so.
  void startList(DSObjectType type, int* cacheFlags);
  // The next object, or an empty object at the end or on failure.
  ADObject nextItem(DSObjectType type);
  // The current object (fetching the first one when needed).
  ADObject currentItem(DSObjectType type);
  // True with a usable group (user) in the argument, false when the list is
  // exhausted; orphaned, unavailable, private and non-UNIX objects are
  // skipped.
  bool currentGroup(ADObject& group);
  bool currentUser(DSObjectType type, ADObject& user);
  // Ends the list; a schema walk started with 0x2 writes the type's
  // cache-populated marker.
  void endList(DSObjectType type);

  // The cursor of a type (0 to 27).
  ListCursor& cursor(DSObjectType type) { return m_cursors[index(type)]; }

 private:
  static int index(DSObjectType type);
  // The UNIX-name index walk of the type's helper.
  ADObject nextFromCache(DSObjectType type, ListCursor& c);
  ADObject nextFromSchemas(DSObjectType type, ListCursor& c);
  // The loop of currentGroup and currentUser.
  bool currentUsable(DSObjectType type, ADObject& object, bool group);

  ListCursor m_cursors[28];
};

// The marker category of a type ("Person" for 0, 2 and 7; "Group"; ...;
// "<unknown>" for 3 and others).
const std::string& markerCategory(int type);

// The list of type is to be walked from the cache: its cache-populated
// marker exists (an expired one schedules a background population). A
// missing marker populates the cache in the caller's thread first.
bool checkCache(DSObjectType type);

// Marker states.
enum { MARKER_VALID = 0, MARKER_EXPIRED = 1, MARKER_MISSING = 2 };
int checkSearchMarker(DSObjectType type);
// Writes the type's marker: fresh, or with acquired time 0 when the index
// was modified meanwhile (nothing when it did not exist then).
void writeSearchMarker(DSObjectType type, bool indexModified);
// writeSearchMarker under gCacheFlushMutex with the helper's index state.
void writeSearchMarkerWrapper(DSObjectType type);
// Fills the cache with every user (0, 2, 7) or group (1) of the zone in the
// caller's thread; false when this call did not populate.
bool populateCache(DSObjectType type);
// The callers waiting for the population of the type's kind under way to
// end (the group kind for type 1, the user kind for every other type).
int populationWaiters(DSObjectType type);
// Posts an IterationRefresh of type due in delay seconds to "bg-SECOND";
// false when that queue does not exist.
bool ScheduleBGIterationTask(DSObjectType type, int delay);

// The background population of one object type ("IterationRefresh:" and the
// marker category; a later request replaces a queued one).
class IterationRefresh : public RandomDelayQueueAble {
 public:
  explicit IterationRefresh(DSObjectType type);
  ~IterationRefresh() override;
  void run() override;
  bool isDeDupable() override { return true; }
  const std::string& getKey() override { return m_key; }
  bool absorbDuplicate(time_t /*newTime*/) override { return false; }

  DSObjectType type() const { return m_type; }

 private:
  DSObjectType m_type;
  std::string m_category;
  std::string m_key;
};

// A scoped count of work under way over a held lock: raises the counter
// and releases the lock; at its end takes the lock again, lowers the
// counter and wakes every waiter of the lock's mutex.
class ActiveCountGuard {
 public:
  ActiveCountGuard(Lock& lock, int32_t& counter);
  ~ActiveCountGuard();
  ActiveCountGuard(const ActiveCountGuard&) = delete;
  ActiveCountGuard& operator=(const ActiveCountGuard&) = delete;

 private:
  Lock& m_lock;
  int32_t& m_counter;
};

}  // namespace vorn

#endif  // JUVO_DAEMON_INCLUDE_SESSION_DATA_H_
