// Enumeration sessions, cache-populated markers and the background
// population (see session_data.h).
//
// Locks: each population kind (users, groups) has a mutex guarding its
// in-progress counter; a population runs with the counter raised and the
// mutex released. The markers and the helpers' index states are written
// under vorn::gCacheFlushMutex, taken after no other lock of this unit.
#include "juvo/daemon/include/session_data.h"

#include <strings.h>
#include <time.h>

#include <exception>
#include <memory>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/thread.h"

namespace vorn {

namespace {

const char* const SESSION_LOGGER = "kelvard.session";
const char* const POPULATE_LOGGER = "kelvard.session.populate";
const char* const PRIVATE_GROUP_DN = "CN=AutoPrivateGroup,";
const char* const MARKER_NAME = "SearchMark";
const char* const TASK_KEY_PREFIX = "IterationRefresh:";
const int RESCHEDULE_DELAY = 30;
// Bit of the role-data loader's option word: other loads are under way.
const int ACTIVE_LOADERS = 0x1;

LoggerPtr sessionLogger() { return GetLogger(SESSION_LOGGER); }
LoggerPtr populateLogger() { return GetLogger(POPULATE_LOGGER); }

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

bool isUserType(int type) {
  return type == DSObjectType_User || type == DSObjectType_Shadow || type == DSObjectType_AliasUser;
}
bool isUserOrGroupType(int type) { return isUserType(type) || type == DSObjectType_Group; }
bool isNisMapType(int type) { return type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap; }

std::string nameOf(int type) { return ObjectHelper::categoryName(type); }

bool boolProperty(const std::string& key, bool dflt) {
  Properties* props = Props();
  return props != nullptr ? props->getBool(key, dflt) : dflt;
}

bool enumeratePrivateGroups() { return boolProperty(PN::USING_PRIVATE_GROUPS, false); }

std::string dnOf(ADObject& object) { return object.getString(AD_DN, std::string()); }

bool isPrivateGroup(ADObject& object) { return dnOf(object).find(PRIVATE_GROUP_DN) != std::string::npos; }

// The schema of a zone depth, or null. Depths beyond the chain have none
// (the hierarchy would refuse them); loading failures pass on.
ExtSchema* schemaAt(int depth) {
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  if (depth < 0) return nullptr;
  if (depth != 1 && depth > zones->getSchemaDepth(nullptr)) return nullptr;
  return zones->getSchema(static_cast<unsigned>(depth), nullptr);
}

// As schemaAt, with a failure to load the zones read as no schema.
ExtSchema* schemaAtIfLoaded(int depth) {
  try {
    return schemaAt(depth);
  } catch (const VORNException& e) {
    VORN_LOG(sessionLogger(), Logger::DEBUG, "no schema at depth %d: %s", depth, e.what());
    return nullptr;
  }
}

// The helper whose UNIX-name index a list of type walks.
ObjectHelper* walkHelper(int type) {
  if (type == DSObjectType_Group) return GroupObjectHelper::getInstance();
  return UserObjectHelper::getInstance();
}

// The object type of a category (letter case ignored); 27 for a category
// that names no type.
int typeOfCategory(const std::string& category) {
  static const int TYPES[] = {0, 1, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  for (int type : TYPES)
    if (::strcasecmp(category.c_str(), markerCategory(type).c_str()) == 0) return type;
  return DSObjectType_Any;
}

const char* statusText(int status) {
  switch (status) {
    case MARKER_VALID:
      return "Marker VALID";
    case MARKER_EXPIRED:
      return "Marker EXPIRED";
    case MARKER_MISSING:
      return "Marker DOES NOT EXIST";
    default:
      return "Marker state UNKNOWN";
  }
}

Guid markerGuidOf(int type) { return MarkerObjectHelper::getInstance()->getMarkerGuid(markerCategory(type), true); }

// The cached marker of type; an empty object without an agent or cache.
ADObject fetchMarker(ADAgent* agent, int type) {
  const Guid guid = markerGuidOf(type);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  return cache != nullptr ? cache->fetch(guid) : none();
}

bool markerExpired(ADObject& marker) {
  int flags = CACHE_OPS_7;
  return MarkerObjectHelper::getInstance()->expired(marker, &flags);
}

// One population kind: its counter of populations under way and the
// callers waiting for one to end.
struct PopulationKind {
  Mutex mutex;
  int32_t active GUARDED_BY(mutex) = 0;
  int32_t waiting GUARDED_BY(mutex) = 0;
};

// Made on first use and kept until exit, so that a background task still
// running at exit finds its mutex.
PopulationKind& populationKind(int type) {
  static PopulationKind* users = new PopulationKind;
  static PopulationKind* groups = new PopulationKind;
  return type == DSObjectType_Group ? *groups : *users;
}

// Marks the calling thread as a background population thread while it
// lives.
class BackgroundThreadMark {
 public:
  BackgroundThreadMark() { ThreadState::instance()->refreshGroupsNow = 1; }
  ~BackgroundThreadMark() { ThreadState::instance()->refreshGroupsNow = 0; }
  BackgroundThreadMark(const BackgroundThreadMark&) = delete;
  BackgroundThreadMark& operator=(const BackgroundThreadMark&) = delete;
};

// A valid marker found at the start of a population: another population
// filled the cache meanwhile.
bool completedByAnother(int status, const std::string& name) {
  if (status != MARKER_VALID) return false;
  VORN_LOG(populateLogger(), Logger::DEBUG,
           "populateCache for %s, successfully completed by another cache population.", name.c_str());
  return true;
}

// Steps of populateCache that run with the kind's counter raised; the
// answer of populateCache.
bool populateUsers(int type) {
  const std::string name = nameOf(type);
  const LoggerPtr log = populateLogger();
  const int status = checkSearchMarker(static_cast<DSObjectType>(type));
  if (completedByAnother(status, name)) return true;
  UserObjectHelper::getInstance()->setPopulating();
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  if (zones->isHierarchical()) {
    if (status == MARKER_MISSING) {
      VORN_LOG(log, Logger::DEBUG, "Cache Populated Marker does not exist, force to reload qz data!");
      int options = 0;
      sam::SamLoader::Reload(true, false, &options);
      if (options & ACTIVE_LOADERS) {
        VORN_LOG(log, Logger::DEBUG, "populateCache for %s: skipped, as there are active loaders (opt=%d).",
                 name.c_str(), options);
        return false;
      }
    }
    zones->populateCache();
  } else {
    ExtSchema* schema = schemaAt(1);
    if (schema != nullptr) schema->populateCache(DSObjectType_User, std::string());
  }
  writeSearchMarkerWrapper(DSObjectType_User);
  VORN_LOG(log, Logger::DEBUG, "populateCache for %s, successful", name.c_str());
  return true;
}

bool populateGroups(bool privateGroups) {
  const std::string name = nameOf(DSObjectType_Group);
  const LoggerPtr log = populateLogger();
  if (completedByAnother(checkSearchMarker(DSObjectType_Group), name)) return true;
  GroupObjectHelper* groups = GroupObjectHelper::getInstance();
  if (groups != nullptr) groups->setPopulating();
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  if (zones->isHierarchical() || privateGroups) {
    const int deepest = zones->getSchemaDepth(nullptr);
    for (int depth = 0; depth <= deepest; ++depth) {
      ExtSchema* schema = schemaAt(depth);
      if (schema != nullptr) schema->populateCache(DSObjectType_Group, std::string());
    }
  } else {
    ExtSchema* schema = schemaAt(1);
    if (schema == nullptr || schema->getSchemaName() == SCHEMA_NULL) return false;
    schema->populateCache(DSObjectType_Group, std::string());
  }
  writeSearchMarkerWrapper(DSObjectType_Group);
  if (privateGroups) {
    VORN_LOG(log, Logger::DEBUG, "Checking user cache for private groups");
    checkCache(DSObjectType_User);
  }
  VORN_LOG(log, Logger::DEBUG, "populateCache for %s, successful", name.c_str());
  return true;
}

}  // namespace

// ---- the cursor

SessionData::ListCursor::ListCursor()
    : depth(0),
      lastDepth(-1),
      started(false),
      ended(false),
      fromCache(false),
      unfinishedGroup(0),
      schemaFlag(false),
      schemaEnd(false),
      domainIndex(0),
      current(),
      cacheFlags(CACHE_OPS_7),
      pagedSearch(nullptr),
      page(nullptr),
      first(true),
      itemCount(0) {}

SessionData::ListCursor::~ListCursor() { resetSchemaWalk(); }

void SessionData::ListCursor::resetSchemaWalk() {
  delete pagedSearch;
  pagedSearch = nullptr;
  delete page;
  page = nullptr;
  domainIndex = 0;
  itemCount = 0;
  schemaFlag = false;
}

// ---- the session

SessionData::SessionData() {}
SessionData::~SessionData() {}

int SessionData::index(DSObjectType type) {
  const int t = static_cast<int>(type);
  return t < 0 || t > 27 ? 27 : t;
}

bool SessionData::isListStarted(DSObjectType type) { return cursor(type).started; }
bool SessionData::isEndOfList(DSObjectType type) { return cursor(type).ended; }

void SessionData::startList(DSObjectType type, int* cacheFlags) {
  ListCursor& c = cursor(type);
  c.resetSchemaWalk();
  c.started = true;
  c.ended = false;
  c.fromCache = false;
  c.depth = 0;
  c.current = none();
  c.cacheFlags = cacheFlags != nullptr ? *cacheFlags : 0;
  if (c.cacheFlags & 0x1) c.fromCache = checkCache(type);
  if (c.fromCache) {
    c.first = true;
    c.key.clear();
  }
  c.lastDepth = ZoneHierarchy::getInstance()->getSchemaDepth(nullptr);
}

ADObject SessionData::nextItem(DSObjectType type) {
  ListCursor& c = cursor(type);
  if (type == DSObjectType_Group && c.unfinishedGroup != 0) {
    VORN_LOG(sessionLogger(), Logger::DEBUG, "nextItem returning unfinished group at %d", c.unfinishedGroup);
    return c.current;
  }
  if (!c.started) {
    int flags = CACHE_OPS_7;
    startList(type, &flags);
  }
  return c.fromCache ? nextFromCache(type, c) : nextFromSchemas(type, c);
}

ADObject SessionData::nextFromCache(DSObjectType type, ListCursor& c) {
  const LoggerPtr log = sessionLogger();
  VORN_LOG(log, Logger::DEBUG, "Iterate cache for %s", nameOf(type).c_str());
  ObjectHelper* helper = walkHelper(type);
  IDLookUp* lookUp = helper != nullptr ? helper->getIDLookUp() : nullptr;
  const bool privateGroups = enumeratePrivateGroups();
  for (;;) {
    std::string key;
    ADObject object = none();
    if (lookUp != nullptr) {
      if (c.first) {
        object = lookUp->getFirst(IDLookUp::ByName, key);
      } else {
        object = lookUp->getNext(IDLookUp::ByName, c.key, key);
      }
    }
    c.first = false;
    if (object.isNull()) {
      endList(type);
      c.current = object;
      return object;
    }
    if (key == c.key) {
      VORN_LOG(log, Logger::ERROR, "current item == next item. Cache corruption?");
      c.current = none();
      return c.current;
    }
    c.key = key;

    if (!privateGroups && type == DSObjectType_Group && isPrivateGroup(object)) {
      VORN_LOG(log, Logger::TRACE, "Skipping private group.");
      continue;
    }
    if (object.isNegative()) continue;
    if (object.attributeExists(VORN_PARTIAL_USER_INFO, true) && object.getBool(VORN_PARTIAL_USER_INFO, false)) {
      VORN_LOG(log, Logger::DEBUG, "SessionData::nextItem Fixing users %s ",
               object.getString(VORN_USERNAME, std::string()).c_str());
      UserObjectHelper::getInstance()->setShell(object, false, &c.cacheFlags);
      ADAgent* agent = getADAgent(false, true);
      VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
      if (cache != nullptr) cache->update(object);
    }
    if (!object.attributeExists(VORN_USERNAME, true)) {
      VORN_LOG(log, Logger::DEBUG, "SessionData::nextItem skip %s, because it has no unix name", c.key.c_str());
      continue;
    }

    const std::string category = object.category();
    bool hidden = false;
    if (category == AD_USER_CATEGORY) {
      hidden = !NssOverrideUser(object);
    } else if (category == AD_GROUP_CATEGORY) {
      hidden = !NssOverrideGroup(object);
    }
    if (!hidden) {
      // The ignore lists belong to the joined zone's schema.
      ExtSchema* schema = schemaAtIfLoaded(1);
      hidden = schema != nullptr &&
               schema->ignoreUnixName(object.getString(VORN_USERNAME, std::string()), typeOfCategory(category));
    }
    if (hidden) {
      VORN_LOG(log, Logger::DEBUG, "SessionData::nextItem skip %s, because it is ignored", c.key.c_str());
      continue;
    }
    VORN_LOG(log, Logger::DEBUG, "SessionData::nextItem - session:%p, item:%s index: %s", static_cast<void*>(this),
             dnOf(object).c_str(), c.key.c_str());
    c.current = object;
    return object;
  }
}

ADObject SessionData::nextFromSchemas(DSObjectType type, ListCursor& c) {
  try {
    int depth = c.depth;
    for (;;) {
      ExtSchema* schema = schemaAt(depth);
      if (schema != nullptr) {
        ADObject answer = schema->nextItem(this, type);
        if (answer != static_cast<ADObjectImpl*>(nullptr)) {
          c.current = answer;
          return answer;
        }
        if (isNisMapType(type)) {
          endList(type);
          return none();
        }
      }
      if (depth >= c.lastDepth) {
        endList(type);
        return none();
      }
      depth = ++c.depth;
    }
  } catch (const VORNException& e) {
    VORN_LOG(sessionLogger(), Logger::INFO, "Aborting enumeration(%s) error '%s'", nameOf(type).c_str(), e.what());
    c.current = none();
    return c.current;
  }
}

ADObject SessionData::currentItem(DSObjectType type) {
  ListCursor& c = cursor(type);
  const LoggerPtr log = sessionLogger();
  if (c.fromCache) {
    if (c.key.empty()) (void)nextItem(type);
    VORN_LOG(log, Logger::DEBUG, "currentItem %s", c.key.c_str());
    return c.current;
  }
  if (c.current.isNull()) {
    VORN_LOG(log, Logger::DEBUG, "Current %s object is null (restart).  Calling schema->currentItem",
             nameOf(type).c_str());
    ExtSchema* schema = schemaAt(c.depth);
    return schema != nullptr ? schema->currentItem(this, type) : none();
  }
  return c.current;
}

bool SessionData::currentGroup(ADObject& group) { return currentUsable(DSObjectType_Group, group, true); }

bool SessionData::currentUser(DSObjectType type, ADObject& user) { return currentUsable(type, user, false); }

bool SessionData::currentUsable(DSObjectType type, ADObject& object, bool group) {
  const LoggerPtr log = sessionLogger();
  const char* const kind = group ? "group" : "user";
  for (;;) {
    if (object.isNull()) {
      bool skipped = false;
      try {
        object = currentItem(type);
      } catch (const NotFoundException&) {
        VORN_LOG(log, Logger::INFO, "Skipping orphaned %s", kind);
        skipped = true;
      } catch (const std::exception&) {
        VORN_LOG(log, Logger::DEBUG, "Skipping unavailable %s", kind);
        skipped = true;
      }
      if (skipped) {
        object = nextItem(type);
        if (object.isNull()) return false;
        continue;
      }
    }
    if (group && !object.isNull() && !enumeratePrivateGroups() && isPrivateGroup(object)) {
      VORN_LOG(log, Logger::DEBUG, "Skipping private group.");
      object = nextItem(DSObjectType_Group);
      if (object.isNull()) return false;
      continue;
    }
    if (!object.isNull() && !object.isNegative() && object.attributeExists(VORN_USERNAME, true)) return true;
    VORN_LOG(log, Logger::DEBUG, "Skipping non-unix %s.", kind);
    object = nextItem(type);
    if (object.isNull()) return false;
  }
}

void SessionData::endList(DSObjectType type) {
  ListCursor& c = cursor(type);
  ExtSchema* schema = schemaAtIfLoaded(c.depth);
  if (schema != nullptr) schema->doEndList(this, type);
  c.ended = true;
  c.resetSchemaWalk();
  c.depth = 0;
  if (c.fromCache || !(c.cacheFlags & 0x2)) return;
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && agent->isConnected()) {
    writeSearchMarkerWrapper(type);
  } else {
    VORN_LOG(sessionLogger(), Logger::DEBUG,
             "SessionData::endList: Skip creating searchMarker for object(%s) since system is unhealthy",
             nameOf(type).c_str());
  }
}

// ---- markers

const std::string& markerCategory(int type) {
  // Users, shadow entries and user-based aliases share the user marker; the
  // other types are named as in the log lines.
  static const std::string* const NAMES = [] {
    std::string* names = new std::string[DSObjectType_Any + 1];
    for (int t = 0; t <= DSObjectType_Any; ++t) names[t] = ObjectHelper::categoryName(t);
    names[DSObjectType_Shadow] = names[DSObjectType_AliasUser] = AD_USER_CATEGORY;
    return names;
  }();
  static const std::string UNKNOWN = "<unknown>";
  if (type < 0 || type > DSObjectType_Any) return UNKNOWN;
  return NAMES[type];
}

bool checkCache(DSObjectType type) {
  const Guid guid = markerGuidOf(type);
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr || !agent->hasMachineCredentials()) return false;
  VornCache* cache = agent->getDCCache();
  ADObject marker = cache != nullptr ? cache->fetch(guid) : none();
  if (marker.isNull()) return populateCache(type);

  const LoggerPtr log = sessionLogger();
  const std::string name = nameOf(type);
  if (markerExpired(marker)) {
    if (agent->isConnected()) {
      if (!ScheduleBGIterationTask(type, 0)) return populateCache(type);
    } else {
      VORN_LOG(log, Logger::DIAG, "System is unhealthy, skip scheduling background refresh for object (%s) ",
               name.c_str());
    }
  }
  if (!isUserOrGroupType(type)) return false;
  VORN_LOG(log, Logger::DEBUG, "using cached %s index", name.c_str());
  return true;
}

int checkSearchMarker(DSObjectType type) {
  ADAgent* agent = getADAgent(false, true);
  ADObject marker = fetchMarker(agent, type);
  int status = MARKER_MISSING;
  if (!marker.isNull()) status = markerExpired(marker) ? MARKER_EXPIRED : MARKER_VALID;
  VORN_LOG(sessionLogger(), Logger::DEBUG, "Cache Populated Marker status for %s: %s.", nameOf(type).c_str(),
           statusText(status));
  return status;
}

void writeSearchMarker(DSObjectType type, bool indexModified) {
  Guid guid = markerGuidOf(type);
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  ADObject marker = cache != nullptr ? cache->fetch(guid) : none();
  const LoggerPtr log = sessionLogger();
  const std::string name = nameOf(type);
  VORN_LOG(log, Logger::DEBUG, "writing cache %s list: %s", name.c_str(),
           indexModified ? "modified" : "not modified");
  if (cache == nullptr) return;
  VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
  if (!marker.isNull()) {
    if (indexModified) {
      VORN_LOG(log, Logger::DEBUG, "%s index modified, expires marker", name.c_str());
      marker.setAcquired(0);
    } else {
      marker.setAcquired(::time(nullptr));
    }
    marker.server(binding != nullptr ? binding->getServer() : std::string());
  } else {
    if (indexModified) {
      VORN_LOG(log, Logger::DEBUG, "%s index modified, do not write marker", name.c_str());
      return;
    }
    if (binding == nullptr) return;
    marker = binding->markerObject(guid, MARKER_NAME, markerCategory(type));
  }
  VORN_LOG(log, Logger::DEBUG, "cache %s list", name.c_str());
  cache->store(marker);
}

void writeSearchMarkerWrapper(DSObjectType type) {
  if (!isUserOrGroupType(type)) {
    writeSearchMarker(type, false);
    return;
  }
  const bool groups = type == DSObjectType_Group;
  ObjectHelper* helper = walkHelper(type);
  Lock flushGuard(gCacheFlushMutex);
  writeSearchMarker(type, helper != nullptr && helper->isIndexIncomplete());
  if (helper == nullptr) return;
  if (helper->isIndexIncomplete()) {
    VORN_LOG(sessionLogger(), Logger::DEBUG, "zone %s iteration result would be incomplete until rebuilt",
             groups ? "group" : "user");
  } else {
    helper->setIndexComplete();
  }
}

// ---- population

bool populateCache(DSObjectType type) {
  const LoggerPtr log = populateLogger();
  const std::string name = nameOf(type);
  VORN_LOG(log, Logger::DEBUG, "populateCache for %s", name.c_str());
  const bool privateGroups = type == DSObjectType_Group && enumeratePrivateGroups();
  if (!isUserOrGroupType(type)) return false;

  PopulationKind& kind = populationKind(type);
  Lock lock(kind.mutex);
  if (kind.active > 0) {
    if (ThreadState::instance()->refreshGroupsNow) {
      VORN_LOG(log, Logger::DEBUG, "populateCache for %s: skipped, as we are in bg thread.", name.c_str());
      return false;
    }
    // Without threads the population under way is this thread's own:
    // nobody would wake the wait.
    if (Thread::m_threadsActive.load() > 0) {
      ++kind.waiting;
      lock.wait();
      --kind.waiting;
    }
    if (kind.active >= 1) {
      VORN_LOG(log, Logger::DEBUG, "populateCache for %s: skipped, as other got threads woke up and do the population.",
               name.c_str());
      return false;
    }
  }

  try {
    ActiveCountGuard guard(lock, kind.active);
    return type == DSObjectType_Group ? populateGroups(privateGroups) : populateUsers(type);
  } catch (const std::exception& e) {
    VORN_LOG(log, Logger::WARN, "populateCache for %s, failed:: %s", name.c_str(), e.what());
    return true;
  }
}

int populationWaiters(DSObjectType type) {
  PopulationKind& kind = populationKind(type);
  Lock lock(kind.mutex);
  return kind.waiting;
}

bool ScheduleBGIterationTask(DSObjectType type, int delay) {
  TimeQueue* queue = RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return false;
  const std::string name = nameOf(type);
  VORN_LOG(populateLogger(), Logger::DEBUG, "Schedule bg IterationRefresh:%s.", name.c_str());
  boost::shared_ptr<IterationRefresh> task(new IterationRefresh(type));
  task->setTime(queueNow() + delay);
  try {
    queue->post(task);
  } catch (const EndOfFileException&) {
    // The queue is shutting down: nothing will run it.
  } catch (const std::exception& e) {
    VORN_LOG(sessionLogger(), Logger::ERROR, "Failed to schedule IterationRefresh:%s:%s", name.c_str(), e.what());
  }
  return true;
}

// ---- the background population

IterationRefresh::IterationRefresh(DSObjectType type)
    : m_type(type), m_category(markerCategory(type)), m_key(TASK_KEY_PREFIX + m_category) {}

IterationRefresh::~IterationRefresh() {}

void IterationRefresh::run() {
  const int status = checkSearchMarker(m_type);
  if (status == MARKER_VALID) return;
  BackgroundThreadMark mark;
  const LoggerPtr log = populateLogger();
  VORN_LOG(log, Logger::DEBUG, "Background cache population of %s starting...", nameOf(m_type).c_str());

  bool skipRefetch = false;
  if (isUserType(m_type)) {
    skipRefetch = true;
    if (status == MARKER_EXPIRED) {
      skipRefetch = boolProperty(PN::KELVARD_ITERATION_REFRESH_QZ_FORCE, true);
      VORN_LOG(log, Logger::DEBUG, "Marker expired: need to force refresh of qz.cache before iteration - %s ...",
               skipRefetch ? "true" : "false");
      int options = 0;
      sam::SamLoader::Reload(skipRefetch, false, &options);
      if (options & ACTIVE_LOADERS) {
        VORN_LOG(log, Logger::DEBUG,
                 "There are active loaders (opt=%d) - Reschedule iteration refresh to run in 30s. ", options);
        ScheduleBGIterationTask(m_type, RESCHEDULE_DELAY);
        return;
      }
    }
    (void)populateCache(m_type);
  } else if (m_type == DSObjectType_Group) {
    (void)populateCache(m_type);
  } else {
    // A walk from the schemas whose end writes the marker.
    SessionData walk;
    int flags = 0x2;
    try {
      walk.startList(m_type, &flags);
      for (;;) {
        ADObject object = none();
        try {
          object = walk.nextItem(m_type);
        } catch (const NotFoundException&) {
          continue;
        }
        if (object.isNull()) break;
      }
    } catch (const std::exception& e) {
      VORN_LOG(log, Logger::DEBUG, "Background cache population of %s failed: %s", m_category.c_str(), e.what());
      return;
    }
  }

  VORN_LOG(log, Logger::DEBUG, "Background cache refetching user/groups...");
  const int type = static_cast<int>(m_type);
  const std::string category = type == 3 || type >= DSObjectType_Any ? std::string() : m_category;
  const char** attributes = ObjectHelper::getAttributesForCategory(category);
  std::unique_ptr<SessionData> session(new SessionData());
  try {
    int flags = CACHE_OPS_7;
    session->startList(m_type, &flags);
    for (;;) {
      ADAgent* agent = getADAgent(false, true);
      if (agent == nullptr || agent->isShuttingDown()) VORN_THROW(SystemException, 0, "shutting down");
      ADObject object = session->nextItem(m_type);
      if (object.isNull()) break;
      if (skipRefetch) continue;
      int ops = CACHE_OPS_7;
      if (!ADObjectHelper::getInstance()->expired(object, &ops)) continue;
      try {
        int findOps = CACHE_OPS_7;
        (void)agent->find(dnOf(object), attributes, &findOps);
      } catch (const NotFoundException&) {
        // Gone from the directory meanwhile: nothing to refresh.
      }
    }
  } catch (const std::exception& e) {
    VORN_LOG(log, Logger::DEBUG, "Background cache population of %s failed: %s", m_category.c_str(), e.what());
  }
  VORN_LOG(log, Logger::DEBUG, "Background cache population of %s finished", m_category.c_str());
  session.reset();
}

// ---- the active-count guard

// The guard hands its caller's lock back and forth across its life, which
// the lock analysis cannot follow.
ActiveCountGuard::ActiveCountGuard(Lock& lock, int32_t& counter) NO_THREAD_SAFETY_ANALYSIS
    : m_lock(lock), m_counter(counter) {
  ++m_counter;
  m_lock.unLock();
}

ActiveCountGuard::~ActiveCountGuard() NO_THREAD_SAFETY_ANALYSIS {
  m_lock.doLock();
  --m_counter;
  m_lock.signalAll();
}

}  // namespace vorn
