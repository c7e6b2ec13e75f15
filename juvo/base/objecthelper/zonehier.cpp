// The process-wide zone hierarchy: the chain of zone schemas, its loading
// from the directory, the extension of objects through the zone levels and
// the bulk population of the object cache.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <krb5.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"

namespace vorn {

// Keeps an ordered chain of zone schemas, with index 0 for the computer zone, 1 for the joined
// zone and higher indexes for its parents, and answers lookups by walking it from 0 outwards.
// loadChain builds a chain privately and installs it with the zone and computer objects under
// gMutex. fetchAndExtend merges an object's extensions level by level, and extendObject passes the
// result to postExtendObject, which strips the UNIX identity of rejected objects. The populate
// methods walk the same levels in bulk. Schema pointers are used outside the lock, so replaced
// schemas stay in m_retired until the hierarchy dies.
Mutex ZoneHierarchy::gMutex;
// Guards gCurrentLoaderNum and carries the wakeup for callers waiting on a load. Where both locks
// are held this one is taken first, so code holding gMutex must not ask for it.
Mutex ZoneHierarchy::gLoadMutex;
// Changed by LoaderGuard with gLoadMutex held. A loader starts only after seeing it at zero under
// that lock, so loads do not overlap.
int ZoneHierarchy::gCurrentLoaderNum = 0;

namespace {

// Cache operation presets of the zone and parent-zone fetches.
int ZONE_FETCH_OPS = 0x1 | 0x2 | 0x4;
// The fetch calls take these bits by non-const pointer, so each user passes a local copy and a
// call cannot change the preset for later ones.
int PARENT_FETCH_OPS = 0x1 | 0x2 | 0x8;

// loadChain writes this file empty, so its existence carries the whole message.
const char* const STOP_MARKER = "/var/morvex/do_stop_kelvard";

LoggerPtr logger() { return GetLogger("base.zonehier"); }
LoggerPtr diagLogger() { return GetLogger("base.zonehier", true); }

bool isEmpty(const ADObject& object) { return object.isNull(); }

// Falls back to "" for a null object, so log lines and comparisons need no null check of their
// own.
std::string textOf(ADObject& object, const std::string& name) {
  return isEmpty(object) ? std::string() : object.getString(name, "");
}

// This form goes into the saved hierarchy text and the extension keys, the one below into
// setZoneGuid. The saved text is compared as a whole with that of the last load, so changing the
// form here would look like a changed hierarchy.
std::string hexGuid(ADObject& object) { return guidToHex(object.guid().data()); }
std::string hyphenGuid(ADObject& object) { return guidToString(object.guid().data()); }

// Gives null when there is no agent; callers pass that on as the binding.
Binding* joinedDomainBinding() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return nullptr;
  return agent->getBinding(agent->getJoinedDomain());
}

// Counts a loader in and out of gCurrentLoaderNum; the load itself runs
// without gLoadMutex once threads exist.
class LoaderGuard {
 public:
  // Expects the lock to be held on entry. Whether threads exist is sampled once, so the destructor
  // relocks exactly when this constructor unlocked, even if the first thread starts during the
  // load.
  explicit LoaderGuard(Lock& lock) : m_lock(lock), m_threads(Thread::m_threadsActive.load() > 0) {
    ++ZoneHierarchy::gCurrentLoaderNum;
    if (m_threads) m_lock.unLock();
  }
  // Runs after a failed load as well, so the count drops and the waiters wake; the first to go on
  // finds m_loaded still false and loads by itself. The lock is retaken before the count is
  // touched.
  ~LoaderGuard() noexcept(false) {
    if (m_threads) m_lock.doLock();
    --ZoneHierarchy::gCurrentLoaderNum;
    m_lock.signalAll();
  }

 private:
  Lock& m_lock;
  bool m_threads;
};

}  // namespace

// Owns the real hierarchy and frees it, its chain and the retired schemas
// at process exit.
class ZoneHierarchyOwner {
 public:
  ZoneHierarchyOwner() : hierarchy(new ZoneHierarchy()) {}
  ~ZoneHierarchyOwner() { delete hierarchy; }
  ZoneHierarchy* hierarchy;
};

// The chain and the retired schemas live as long as their hierarchy.
ZoneHierarchy::~ZoneHierarchy() {
  // Moving the chain into m_retired first drops nulls and duplicates, so the loop deletes each
  // schema once even if it stood in both lists.
  Lock lock(gMutex);
  retireChain(m_schemas);
  for (ExtSchema* schema : m_retired) delete schema;
  m_retired.clear();
}

const EnvSlot<ZoneHierarchy> ZONE_HIERARCHY("ZoneHierarchy");

ZoneHierarchy* ZoneHierarchy::getInstance() {
  // The slot is asked on each call, so an instance placed there wins over the process-wide one,
  // which is not created until a call finds the slot empty.
  if (ZoneHierarchy* standIn = ZONE_HIERARCHY.get()) return standIn;
  // A function-local static: made once, whatever threads ask first.
  static ZoneHierarchyOwner owner;
  return owner.hierarchy;
}

// Entries already in the chain are returned as they are and may be null, as index 0 is without a
// computer zone. Only depth 1 can be made on demand. A depth past the end, or depth 0 while the
// chain is empty, throws SystemException.
ExtSchema* ZoneHierarchy::getSchema(unsigned depth, Binding* binding) {
  Lock lock(gMutex);
  if (depth < m_schemas.size()) return m_schemas[depth];
  if (depth != 1) VORN_THROW(SystemException, 0, "Cannot load parent zones");
  // A null entry holds index 0, so that the joined zone's schema lands at index 1.
  if (m_schemas.empty()) m_schemas.push_back(nullptr);
  try {
    const std::string name = loadSetting(SETTING_SCHEMA);
    const std::string guid = loadSetting(SETTING_ZONE_GUID);
    ExtSchema* schema = ExtSchema::create(name, "", 1);
    m_schemas.push_back(schema);
    if (schema != nullptr) schema->setZoneGuid(guid, true);
  } catch (const VORNException&) {
    // The try block may have pushed an entry before it threw. resize(1) drops that entry, so the
    // default schema again stands at index 1. Without a binding it is returned uninitialized.
    const std::string name = Props()->getProperty(PN::ZAV_DEFAULT_SCHEMA, SCHEMA_ZAV_GENERIC);
    VORN_LOG(logger(), Logger::INFO, "No pre-existing zone or schema info.  Default to %s.", name.c_str());
    ExtSchema* schema = ExtSchema::create(name, "", 1);
    m_schemas.resize(1);
    m_schemas.push_back(schema);
    if (schema != nullptr && binding != nullptr) schema->initialize(binding);
  }
  return m_schemas[1];
}

// Null asks for the deepest index: a chain of computer zone, joined zone and one parent gives 2,
// an empty chain gives -1. A schema that is not in the current chain, such as a retired one, also
// gives -1.
int ZoneHierarchy::getSchemaDepth(ExtSchema* schema) {
  Lock lock(gMutex);
  if (schema == nullptr) return static_cast<int>(m_schemas.size()) - 1;
  for (size_t i = 0; i < m_schemas.size(); ++i)
    if (m_schemas[i] == schema) return static_cast<int>(i);
  return -1;
}

// Names are compared by text, and because list grows inside the loop, a name that two schemas
// share is added once. The list receives the schemas' own pointers, not copies, so it relies on
// that storage staying alive.
void ZoneHierarchy::addZoneAttributes(const std::string& category, std::vector<const char*>& list) {
  Lock lock(gMutex);
  std::vector<const char*> collected;
  for (ExtSchema* schema : m_schemas)
    if (schema != nullptr) schema->getCategoryAttributes(category, collected);
  for (const char* name : collected) {
    if (name == nullptr) continue;
    bool held = false;
    for (const char* have : list)
      if (have != nullptr && std::strcmp(have, name) == 0) held = true;
    if (held) continue;
    VORN_LOG(logger(), Logger::DEBUG, "add %s attribute: %s", category.c_str(), name);
    list.push_back(name);
  }
}

// Finds the level whose container holds an extension object. For "CN=x,CN=Users,CN=Z" the parent
// begins with "CN=Users,", so each level is tested for "CN=Users," plus its container, and a level
// with container "CN=Z" matches. Objects not directly under CN=Users or CN=Groups count as depth
// 1. No zone or no match gives -1.
int ZoneHierarchy::getZoneDepth(ADObject& object) {
  const std::string dn = textOf(object, AD_DN);
  VORN_LOG(logger(), Logger::TRACE, "getZoneDepth %s, category %s", dn.c_str(), object.category().c_str());
  Lock lock(gMutex);
  if (isEmpty(m_zone)) {
    VORN_LOG(logger(), Logger::TRACE, "Auto Zone or Null zone does not have extension, returning -1 zone depth");
    return -1;
  }
  // A DN without a comma gives an empty parent, which matches neither prefix and so ends as depth
  // 1.
  const std::string::size_type comma = dn.find(',');
  const std::string parent = comma == std::string::npos ? std::string() : dn.substr(comma + 1);
  std::string prefix;
  if (parent.compare(0, 9, "CN=Users,") == 0) {
    prefix = "CN=Users,";
  } else if (parent.compare(0, 10, "CN=Groups,") == 0) {
    prefix = "CN=Groups,";
  } else {
    return 1;
  }
  for (size_t depth = 0; depth < m_schemas.size(); ++depth) {
    ExtSchema* schema = m_schemas[depth];
    if (schema == nullptr) continue;
    // A level that names no container holds no extension objects.
    const std::string container = schema->getZoneContainer(nullptr, false);
    if (container.empty()) continue;
    if (dn.find(prefix + container) != std::string::npos) {
      VORN_LOG(logger(), Logger::TRACE, "getZoneDepth %d", static_cast<int>(depth));
      return static_cast<int>(depth);
    }
  }
  return -1;
}

// Reads the flag without gMutex, so a load on another thread may change it before the caller looks
// at the chain.
bool ZoneHierarchy::isHierarchical() { return hierarchical.load(); }

// The joined zone's schema classifies the object, whichever zone it describes. A null zone or a
// missing schema counts as not hierarchical.
bool ZoneHierarchy::isHierarchicalZone(ADObject& zone) {
  if (isEmpty(zone)) return false;
  ExtSchema* schema = getSchema(1, nullptr);
  if (schema == nullptr) return false;
  const int type = schema->getExtType(zone);
  return type == 33 || type == 34 || type == 36;
}

// Judges the joined zone's object as fetched now; the stored flag is neither read nor changed.
bool ZoneHierarchy::isHierarchicalZone(Binding* binding) {
  ExtSchema* schema = getSchema(1, nullptr);
  if (schema == nullptr) return false;
  int ops = ZONE_FETCH_OPS;
  ADObject zone = schema->getZoneObject(binding, &ops);
  return isHierarchicalZone(zone);
}

// Does its work until one load has set m_loaded; after that each call returns at the first check
// without touching gLoadMutex. The check is repeated under gLoadMutex because another loader may
// have finished in between.
void ZoneHierarchy::loadZoneHierarchy() {
  {
    Lock lock(gMutex);
    VORN_LOG(logger(), Logger::DEBUG, "Loading Zone hierarchy: (loaded:%s)", m_loaded ? "true" : "false");
    if (m_loaded) {
      VORN_LOG(logger(), Logger::DEBUG, "Zone hierarchy already loaded");
      return;
    }
  }
  Lock loadLock(gLoadMutex);
  for (;;) {
    bool loaded = false;
    {
      Lock lock(gMutex);
      loaded = m_loaded;
    }
    if (loaded) {
      VORN_LOG(logger(), Logger::DEBUG, "Zone hierarchy already loaded");
      return;
    }
    // Both conditions are tested again after each wait, since the load that ended may have failed,
    // leaving the count at zero and m_loaded false. In that case this caller becomes the loader.
    if (gCurrentLoaderNum <= 0) break;
    VORN_LOG(logger(), Logger::DEBUG, "Waiting others loading Zone hierarchy");
    loadLock.wait(0, 50000000);
  }
  // Declared after loadLock and so destroyed before it: the guard retakes the lock first and
  // loadLock then releases it.
  LoaderGuard guard(loadLock);
  loadChain();
}

// Builds the chain in locals and swaps it in at the end, so other threads keep using the old one
// meanwhile. A failure at the computer zone or while creating a parent's schema only sets
// incomplete, and what was found is still installed. Without a joined zone object the load ends
// early.
void ZoneHierarchy::loadChain() {
  ADObject zone;
  ADObject computerZone;
  ADObject computer;
  bool incomplete = false;

  // Must be read before the unlink below removes the file. It is compared with the new text at the
  // end; if it cannot be read it stays empty and no change is reported.
  std::string previous;
  try {
    previous = loadSetting(SETTING_ZONE_HIERARCHY);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Cannot read last zone hierarchy: %s", e.what());
  }
  ::unlink((getDataDir() + "voru." + SETTING_ZONE_HIERARCHY).c_str());

  // This may create the joined schema from the settings. The pointer already belongs to m_schemas,
  // so the local chain merely borrows it.
  ExtSchema* joined = getSchema(1, nullptr);
  std::vector<ExtSchema*> chain{nullptr, joined};
  // Schemas of this attempt that an exception leaves uninstalled.
  struct Pending {
    std::vector<ExtSchema*>* chain;
    bool installed = false;
    // Index 1 is skipped because m_schemas still owns the joined schema, and deleting it would
    // leave a dangling pointer there. The chain is declared before pending and so is still alive
    // when this runs.
    ~Pending() {
      if (installed) return;
      for (size_t i = 0; i < chain->size(); ++i)
        if (i != 1) delete (*chain)[i];
    }
  } pending{&chain};
  if (joined == nullptr) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to load zone object");
    return;
  }

  // Two bindings are in use: the joined and computer zones are read through the extension binding,
  // parent zones through the joined domain's.
  Binding* agentBinding = joinedDomainBinding();
  Binding* extBinding = joined->getExtensionBinding(agentBinding);
  int ops = ZONE_FETCH_OPS;
  zone = joined->getZoneObject(extBinding, &ops);
  const bool isHier = isHierarchicalZone(zone);
  // The computer object is optional: a failure leaves it null and the load goes on.
  try {
    ADAgent* agent = getADAgent(false, true);
    if (agent != nullptr) computer = agent->findComputer(nullptr, true);
  } catch (const std::exception&) {
    computer = ADObject();
  }
  if (computer.isNull()) computer = ADObject();

  if (isEmpty(zone)) {
    const std::string name = joined->getSchemaName();
    Lock lock(gMutex);
    // These two schemas can do without a zone object, so the load counts as done with the joined
    // schema already in m_schemas. For other schemas a zone is expected, so m_loaded stays false
    // and the next call of loadZoneHierarchy tries again.
    if (name == SCHEMA_AUTO || name == SCHEMA_NULL) {
      VORN_LOG(logger(), Logger::DEBUG, "No zone object, assuming workstation mode");
      joined->initialize(nullptr);
      m_zone = ADObject();
      hierarchical.store(isHier);
      m_computer = computer;
      m_loaded = true;
    } else {
      VORN_LOG(logger(), Logger::DEBUG, "Failed to load zone object");
      m_loaded = false;
    }
    return;
  }

  VORN_LOG(logger(), Logger::DEBUG, "Base zone name %s, schema %s", textOf(zone, VORN_ZONE_NAME).c_str(),
           textOf(zone, VORN_ZONE_SCHEMA).c_str());

  // Becomes the GUIDs from the farthest parent to the computer zone, joined by colons. With parent
  // P, joined zone J and computer zone C it grows from ":C" to "J:C" to "P:J:C".
  std::string text;
  try {
    computerZone = joined->fetchComputerZone(extBinding, zone);
    if (isEmpty(computerZone)) {
      VORN_LOG(logger(), Logger::DEBUG, "No computer zone");
    } else {
      const std::string schemaName = computerZone.getString(VORN_ZONE_SCHEMA, "");
      // Same "schema:version" form that appendZoneVersion makes for parents, but here the schema
      // name alone decides the version: SCHEMA_ZAV_V2_0 gets ":6" and any other name ":7".
      const std::string name = schemaName + (schemaName == SCHEMA_ZAV_V2_0 ? ":6" : ":7");
      ExtSchema* schema = ExtSchema::create(name, computerZone.getString(AD_DN, ""), 0);
      if (schema != nullptr) {
        schema->setZoneGuid(hyphenGuid(computerZone), false);
        chain[0] = schema;
        VORN_LOG(logger(), Logger::DEBUG, "Computer zone name %s, schema %s",
                 textOf(computerZone, VORN_ZONE_NAME).c_str(), schemaName.c_str());
      }
      // Recorded even when no schema could be created, so the appearance of a computer zone still
      // counts as a change of the hierarchy.
      text = ":" + hexGuid(computerZone);
    }
  } catch (const std::exception&) {
    VORN_LOG(logger(), Logger::WARN, "Error loading computer zone, treat as no computer zone");
    incomplete = true;
    computerZone = ADObject();
    text.clear();
  }
  if (computerZone.isNull()) computerZone = ADObject();
  text = hexGuid(zone) + text;

  // Climbs from zone to parent until no parent is returned. level is the index of the last schema
  // in the chain and advances only when one was added. After a zone whose schema cannot be made,
  // current has still moved up, so the last good schema fetches the next parent and the climb
  // passes over the gap.
  ADObject current = zone;
  unsigned level = 1;
  for (;;) {
    int parentOps = PARENT_FETCH_OPS;
    ADObject parent = chain[level]->getParentZoneObject(agentBinding, current, &parentOps);
    if (isEmpty(parent)) break;
    current = parent;
    try {
      // Throws when the parent's display name is shorter than 16 characters; that zone is then
      // left out of the chain and its attributes are not merged.
      const std::string name = appendZoneVersion(parent.getString(VORN_ZONE_SCHEMA, ""), parent);
      ExtSchema* schema = ExtSchema::create(name, parent.getString(AD_DN, ""), static_cast<int>(level) + 1);
      if (schema != nullptr) {
        schema->setZoneGuid(hyphenGuid(parent), false);
        chain.push_back(schema);
        VORN_LOG(logger(), Logger::DEBUG, "Parent zone name %s, schema %s", textOf(parent, VORN_ZONE_NAME).c_str(),
                 textOf(parent, VORN_ZONE_SCHEMA).c_str());
        text = hexGuid(parent) + ":" + text;
        ++level;
      }
      // Merges into the joined zone's object. Nearer parents come first and only gaps are filled,
      // so the nearest value wins.
      mergeInheritableZoneAttrs(parent, zone);
    } catch (const std::exception&) {
      VORN_LOG(logger(), Logger::WARN, "Unknown schema of zone %s", textOf(parent, AD_DN).c_str());
      incomplete = true;
    }
  }
  // A parent link on the last zone reached means that a parent is named but could not be fetched.
  if (!textOf(current, VORN_PARENT_LINK).empty()) {
    VORN_LOG(logger(), Logger::WARN, "Cannot fetch parent zone of %s", current.toString().c_str());
    incomplete = true;
  }

  // A block on group inheritance acts on the levels behind the zone that sets it, not on that
  // zone, because its flag is set before its own attribute is read. If the joined zone at index 1
  // blocks, levels 0 and 1 get 0 and levels 2 and up get 1.
  int flags = 0;
  for (ExtSchema* schema : chain) {
    if (schema == nullptr) continue;
    schema->setZoneFlag(flags);
    schema->initialize(nullptr);
    int zoneOps = ZONE_FETCH_OPS;
    ADObject own = schema->getZoneObject(extBinding, &zoneOps);
    if (!isEmpty(own) && own.attributeExists(VORN_BLOCK_GRP_INHERITANCE, true) &&
        toUpper(own.getString(VORN_BLOCK_GRP_INHERITANCE, "")) == "TRUE")
      flags |= 1;
  }

  // Acts only when the property is on. The marker is a request and does not stop this load, which
  // goes on to install what it has; a failed write is logged and otherwise ignored.
  if (incomplete && Props()->getBool(PN::VORND_EXIT_ON_INCOMPLETE_ZH, false)) {
    VORN_LOG(logger(), Logger::INFO,
             "Notify hollik to stop kelvard because zone hierarchy is not loaded completely.");
    try {
      const int mode = 0600;
      if (!writeFile(STOP_MARKER, "", &mode)) VORN_THROW(IOException, -1, "Cannot write %s", STOP_MARKER);
    } catch (const std::exception&) {
      VORN_LOG(logger(), Logger::WARN, "Failed to notify hollik to stop kelvard.");
    }
  }

  if (isHier) {
    try {
      // Forced: the file was deleted above while the settings cache may
      // still hold the same text.
      saveSetting(SETTING_ZONE_HIERARCHY, text, SETTING_PRIVATE, false, true);
    } catch (const std::exception& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Failed to write voru.%s: %s", SETTING_ZONE_HIERARCHY, e.what());
    }
    // An empty previous covers both a first load and an unreadable setting. Neither proves a
    // change, so the caches are flushed only when two known texts differ.
    if (!previous.empty() && previous != text) {
      VORN_LOG(logger(), Logger::INFO, "zone hierarchy changes detected");
      ADAgent::ScheduleBGAllCacheFlush();
    }
  }

  Lock lock(gMutex);
  // The depth-1 schema is kept; every other schema of the old chain is
  // retired, as lookups on other threads may still hold it.
  std::vector<ExtSchema*> old;
  // joined is left out because the new chain holds the same pointer at index 1.
  for (size_t i = 0; i < m_schemas.size(); ++i)
    if (m_schemas[i] != joined) old.push_back(m_schemas[i]);
  retireChain(old);
  m_schemas = chain;
  // m_schemas owns the new schemas from here on, so the cleanup of pending has to be off before
  // anything later can throw.
  pending.installed = true;
  // Attribute lists draw on the chain through addZoneAttributes, so those built from the old chain
  // must not outlive it.
  ObjectHelper::resetAttributeLists();
  m_zone = zone;
  hierarchical.store(isHier);
  m_computer = computer;
  m_computerZone = computerZone;
  m_loaded = true;
}

// The caller must hold gMutex. Schemas are parked rather than deleted because getSchema and
// chainCopy hand out raw pointers that other threads use without the lock. m_retired therefore
// grows with each replaced chain until the destructor empties it.
void ZoneHierarchy::retireChain(std::vector<ExtSchema*>& chain) {
  for (ExtSchema* schema : chain)
    if (schema != nullptr && std::find(m_retired.begin(), m_retired.end(), schema) == m_retired.end())
      m_retired.push_back(schema);
  chain.clear();
}

// Schemas handed out earlier stay valid, as they are retired and not deleted. With the chain
// empty, the next getSchema(1) builds the joined schema from the settings again.
void ZoneHierarchy::clear() {
  Lock lock(gMutex);
  retireChain(m_schemas);
  m_zone = ADObject();
  m_computerZone = ADObject();
  m_computer = ADObject();
  hierarchical.store(false);
  ObjectHelper::resetAttributeLists();
}

std::string ZoneHierarchy::appendZoneVersion(const std::string& schemaName, ADObject& zone) {
  // The version follows the 16 characters of the version marker that
  // begins the zone's displayName; substr throws for a shorter text.
  const std::string display = zone.getString(AD_DISPLAY_NAME, "");
  // With schema name "S" and a display name of 16 marker characters followed by "7", the result is
  // "S:7".
  return schemaName + ":" + display.substr(16);
}

// Fills gaps only: a value that the zone has itself is kept, and a parent without one changes
// nothing.
void ZoneHierarchy::mergeInheritableZoneAttrs(ADObject& parent, ADObject& zone) {
  if (isEmpty(parent) || isEmpty(zone)) return;
  for (const std::string* name : {&VORN_ZONE_CLOUD_URL, &VORN_ZONE_TENANT_ID}) {
    if (zone.getString(*name, "").empty() && !parent.getString(*name, "").empty()) {
      ADAttribute& attribute = zone[*name];
      attribute.copy(parent[*name]);
      attribute.setSerialClean(false);
    }
    VORN_LOG(logger(), Logger::DEBUG, "mergeInheritedZoneStringProperty: it's now processing attribute '%s'. Result = %d",
             name->c_str(), zone.getString(*name, "").empty() ? 0 : 1);
  }
}

// Fetches one step up through the joined schema and does not consult the loaded chain. The result
// is "" when the schema, the zone object or the parent is missing.
std::string ZoneHierarchy::getParentZoneDN() {
  ExtSchema* schema = getSchema(1, nullptr);
  if (schema == nullptr) return std::string();
  ADObject own = schema->fetchZoneObject();
  if (isEmpty(own)) return std::string();
  int ops = ZONE_FETCH_OPS;
  ADObject parent = schema->getParentZoneObject(joinedDomainBinding(), own, &ops);
  return textOf(parent, AD_DN);
}

// Copies the pointers, not the schemas, so a caller can make slow directory fetches without
// holding gMutex. The pointers survive a reload because replaced schemas are retired.
std::vector<ExtSchema*> ZoneHierarchy::chainCopy() {
  Lock lock(gMutex);
  return m_schemas;
}

// Each zone's map is a list such as "one=12,two=34". Asking for "Two" compares in lower case and
// takes "34", at most one id per zone. Ids from different zones are collected without repeats in
// text order, so zones that disagree give several, such as "12,34".
std::string ZoneHierarchy::getDomainIdFromZones(const std::string& domain) {
  if (!isHierarchical()) return std::string();
  std::set<std::string> ids;
  const std::string wanted = toLower(domain);
  for (ExtSchema* schema : chainCopy()) {
    if (schema == nullptr) continue;
    ADObject own = schema->fetchZoneObject();
    const std::string map = isEmpty(own) ? std::string() : schema->getZoneDomainIdMap(own);
    std::vector<std::string> entries;
    split(",", map, entries);
    for (const std::string& entry : entries) {
      const std::string::size_type eq = entry.find('=');
      if (eq != std::string::npos && toLower(entry.substr(0, eq)) == wanted) {
        ids.insert(entry.substr(eq + 1));
        break;
      }
    }
  }
  return join(ids, ",");
}

// The defaults differ: without a property set, a hierarchical zone has it on and any other zone
// has it off.
bool ZoneHierarchy::isMfaEnabled() {
  if (isHierarchical()) return Props()->getBool(PN::KELVARD_MFA_ENABLED_OVERRIDE, true);
  return Props()->getBool(PN::LEGACYZONE_MFA_ENABLED, false);
}

// In a hierarchical zone the value may stem from a parent, because mergeInheritableZoneAttrs
// filled the gaps of m_zone during the load. Other zones take it from a property.
std::string ZoneHierarchy::getZoneTenantId() {
  if (!isHierarchical()) return Props()->getProperty(PN::LEGACYZONE_MFA_TENANTID, "");
  Lock lock(gMutex);
  return textOf(m_zone, VORN_ZONE_TENANT_ID);
}

std::string ZoneHierarchy::getZoneCloudUrl() {
  if (!isHierarchical()) return Props()->getProperty(PN::LEGACYZONE_MFA_CLOUDURL, "");
  Lock lock(gMutex);
  return textOf(m_zone, VORN_ZONE_CLOUD_URL);
}

std::string ZoneHierarchy::getZoneInformation(bool withType) {
  std::string out = "======== Zone Information ========\n";
  const std::vector<ExtSchema*> chain = chainCopy();
  // Goes from the farthest parent to the computer zone. Testing before the decrement lets the
  // unsigned index end at 0 without wrapping.
  for (size_t i = chain.size(); i-- > 0;) {
    ExtSchema* schema = chain[i];
    if (schema == nullptr) continue;
    if (schema->getSchemaName() == SCHEMA_AUTO) {
      out += "Auto zone\n";
      continue;
    }
    ADObject own = schema->fetchZoneObject();
    out += textOf(own, AD_DN);
    // A zone whose object cannot be fetched is still listed, with an empty DN and the type name
    // for 0.
    if (withType)
      out += " (Type: " + ExtSchema::zoneTypeName(isEmpty(own) ? 0 : schema->getExtType(own)) + ")";
    out += "\n";
  }
  return out;
}

// The lock is needed because a load on another thread may be assigning m_zone at the same moment.
ADObject ZoneHierarchy::zoneObject() {
  Lock lock(gMutex);
  return m_zone;
}
ADObject ZoneHierarchy::computerZoneObject() {
  Lock lock(gMutex);
  return m_computerZone;
}
ADObject ZoneHierarchy::computerObject() {
  Lock lock(gMutex);
  return m_computer;
}

// The hierarchy takes over the schemas and deletes them at its end; a pointer that was already in
// the old chain is still deleted once. The caller must keep the index order, with the computer
// zone or null at 0 and the joined zone at 1. The computer and computer zone objects are left as
// they were.
void ZoneHierarchy::setChain(const std::vector<ExtSchema*>& schemas, ADObject zone, bool isHierarchical, bool loaded) {
  Lock lock(gMutex);
  retireChain(m_schemas);
  m_schemas = schemas;
  m_zone = zone;
  hierarchical.store(isHierarchical);
  m_loaded = loaded;
  ObjectHelper::resetAttributeLists();
}

}  // namespace vorn

namespace vorn {

namespace {

bool has(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

// Removes the UNIX identity of an object that the host must not see.
void stripIdentity(ADObject& object) {
  object.erase(VORN_UNIXNAME);
  object.erase(VORN_GID);
  object.erase(VORN_UID);
}

// Errors after which one zone level is skipped and the walk goes on: the
// directory or DNS cannot be reached, or (FIPS) the KDC refuses the
// encryption type.
bool skipsLevel(const std::exception& e) {
  if (isServerDownError(&e)) return true;
  if (!IsFipsModeEnabled()) return false;
  const KerberosException* k = dynamic_cast<const KerberosException*>(&e);
  return k != nullptr && k->rc() == KRB5KDC_ERR_ETYPE_NOSUPP;
}

}  // namespace

// The nearest extension becomes the result and farther ones are merged into it through
// mergeInheritableAttrs. A null return can mean no extension, missing required attributes, a
// conflict, a name that is too long or an error. Exceptions derived from std::exception are logged
// here and do not reach the caller.
ADObject ZoneHierarchy::fetchAndExtend(ADObject& object, Binding* binding, int* cacheOps) {
  const int filter = has(object, VORN_EXT_FILTER) ? object.getInt(VORN_EXT_FILTER, 0) : 0;
  // Starting from the filter means that the type of the first extension found is used only for an
  // object without a filter.
  int extType = filter;
  VORN_LOG(logger(), Logger::DEBUG, "fetchAndExtend: %s", object.getString(AD_USERNAME, "").c_str());
  ADObject nothing(static_cast<ADObjectImpl*>(nullptr));
  try {
    const std::string category = object.category();
    ADObjectHelper* helper = ADObjectHelper::getInstance();
    ADObject result = nothing;
    ADObject copy = object.clone();
    // The working copy loses its inheritable attributes first, so that values left from an earlier
    // extension are not mistaken for those of the level being loaded.
    helper->removeInheritableAttrs(copy);

    int maxDepth = getSchemaDepth(nullptr);
    // A computer takes nothing from parent zones, so its walk ends at the joined zone.
    if (category == AD_COMPUTER_CATEGORY) maxDepth = 1;
    const bool isGroup = category == AD_GROUP_CATEGORY;
    const std::string& idName = isGroup ? VORN_GID : VORN_UID;
    // The levels at which the id and the UNIX name first showed up in the result, -1 while absent.
    // They differ when a near zone sets only one of them and the other is inherited; the conflict
    // check below depends on both.
    int uidDepth = -1;
    int nameDepth = -1;
    bool merged = false;

    for (int level = 0; level <= maxDepth; ++level) {
      ExtSchema* schema = getSchema(static_cast<unsigned>(level), binding);
      if (schema == nullptr) {
        VORN_LOG(logger(), Logger::DEBUG, "fetchAndExtend, no schema at level %d", level);
        continue;
      }
      VORN_LOG(logger(), Logger::DEBUG, "fetchAndExtend zone level %d", level);
      try {
        ADObject ext = schema->fetchExtension(object, binding, cacheOps);
        if (ext.isNull()) continue;
        if (!schema->preExtendObject(copy, ext)) continue;
        VORN_LOG(logger(), Logger::DEBUG, "fetchAndExtend found extension : %d", level);
        schema->loadAttributes(ext, copy);
        copy[VORN_OBJ_DEPTH] = level;
        if (result.isNull()) {
          // Cloned because copy is loaded again at the next level, which must not alter the result
          // directly.
          result = copy.clone();
        } else {
          merged = helper->mergeInheritableAttrs(result, copy);
        }
        if (uidDepth == -1 && has(result, idName)) uidDepth = level;
        if (nameDepth == -1 && has(result, VORN_UNIXNAME)) nameDepth = level;
        const std::string hex = hexGuid(ext);
        // Each contributing extension is noted by GUID, and its change number is kept under a key
        // that ends in the same GUID, so both can be matched up later.
        result[VORN_OBJ_EXTENDED] += hex;
        result[VORN_EXTOBJ_USN + hex] = ext.getString(AD_USN_CHANGED, "");
        if (!has(result, VORN_OBJ_DEPTH)) result[VORN_OBJ_DEPTH] = level;
        if (extType == 0) extType = schema->getExtType(ext);
        // Once the merge returns true or the result is not extendable, farther levels are not
        // fetched.
        if (merged || !ADObjectHelper::isExtendable(result)) break;
      } catch (const std::exception& e) {
        // Other errors go to the outer handler, which gives up on the whole object.
        if (!skipsLevel(e)) throw;
        VORN_LOG(diagLogger(), Logger::DIAG,
                 "Extension object cannot be found in zone level %d: %s. Continue to look up ..... ", level,
                 e.what());
      }
    }

    const std::string dn = textOf(object, AD_DN);
    if (result.isNull()) {
      VORN_LOG(logger(), Logger::DEBUG, "Missing extension object for %s", dn.c_str());
      return nothing;
    }
    // Can be judged only after the walk, since a farther zone may supply what a nearer one lacks.
    if (!helper->hasRequiredAttrs(result)) {
      VORN_LOG(logger(), Logger::DEBUG, "Missing the following required attributes for object %s:%s", dn.c_str(),
               helper->missingRequiredAttrs(result).c_str());
      return nothing;
    }
    result.erase(VORN_ALT_KEY);
    // The types add up as bits: an object marked 4 that is now extended with type 1 ends up with
    // 5. extendObject tests these bits when an extension is no longer found.
    result[VORN_EXT_APPLIED] = (has(object, VORN_EXT_APPLIED) ? object.getInt(VORN_EXT_APPLIED, 0) : 0) | extType;

    if ((filter == 1 || filter == 4) && maxDepth > 0 && ADObjectHelper::isExtendable(result)) {
      const int id = has(result, idName) ? result.getInt(idName, 0) : 0;
      const std::string name = result.getString(VORN_UNIXNAME, "");
      VORN_LOG(logger(), Logger::TRACE, "Checking for uid or unixname conflict %s", name.c_str());
      // A value inherited from one level must not already belong to another extension at a nearer
      // level. With the id from level 2 and the name from level 1, level 0 is searched for both
      // and level 1 for the id only. If both came from level 0 there is nothing to search.
      const int top = std::max(uidDepth, nameDepth);
      for (int level = 0; level < top; ++level) {
        VORN_LOG(logger(), Logger::TRACE, "Checking for uid or unixname conflict %d", level);
        ExtSchema* schema = getSchema(static_cast<unsigned>(level), binding);
        if (schema == nullptr) continue;
        try {
          ADObject other = nothing;
          const char* what = nullptr;
          if (level < uidDepth && level < nameDepth) {
            other = schema->findExtByUnixIDOrName(id, name, category, cacheOps);
            what = "Rejecting %s there is a uid or unixname conflict, with the extension object %s, depth %d";
          } else if (level < nameDepth) {
            other = schema->findExtByUnixName(name, category, cacheOps);
            what = "Rejecting %s there is a unixname conflict, with the extension object %s, depth %d";
          } else if (level < uidDepth) {
            other = schema->findExtByUnixID(id, category, cacheOps);
            what = "Rejecting %s there is a uid conflict, with the extension object %s, depth %d";
          }
          if (what != nullptr && !other.isNull()) {
            VORN_LOG(logger(), Logger::DEBUG, what, name.c_str(), textOf(other, AD_DN).c_str(), level);
            return nothing;
          }
        } catch (const std::exception&) {
          // A level whose conflict search fails counts as free of conflicts.
        }
      }

      Properties* props = Props();
      // A length is enforced only if one of the two properties asks for it. The first sets 32, and
      // a nonzero override replaces that. The length is counted in bytes, and a name of exactly
      // the limit passes.
      unsigned limit = static_cast<unsigned>(GetMaxLoginNameLength());
      bool limited = false;
      if (props->getBool(PN::USER_NAME_MAX_EXCEEDED_DISALLOW, false)) {
        limit = 32;
        limited = true;
        VORN_LOG(logger(), Logger::DEBUG, "Disallow user name exceeds %d", static_cast<int>(limit));
      }
      const unsigned override = props->getUInt(PN::USER_NAME_MAX_OVERRIDE, 0);
      if (override != 0) {
        limit = override;
        limited = true;
        VORN_LOG(logger(), Logger::DEBUG, "login name max overridden to %d", static_cast<int>(limit));
      }
      if (limited && name.size() > limit) {
        VORN_LOG(logger(), Logger::INFO, "Rejecting %s name exceeded login name max %d", name.c_str(),
                 static_cast<int>(limit));
        return nothing;
      }
    }

    ADAttribute& extended = result[VORN_OBJ_EXTENDED];
    // GUIDs were appended in the order of the walk; they are sorted before the removal of repeats.
    extended.sort();
    extended.unique();
    return result;
  } catch (const std::exception&) {
    VORN_LOG(logger(), Logger::WARN, "Failed to extend object for %s", textOf(object, AD_DN).c_str());
    return nothing;
  }
}

// On success the object is replaced by its extended form and then checked. Otherwise it is left
// alone, unless its bits show an earlier extension that is no longer found. Standard exceptions
// end here, so callers see the outcome only in the object.
void ZoneHierarchy::extendObject(ADObject& object, VARedarBinding* binding, int* cacheOps) {
  bool posting = false;
  try {
    ADObject ext = fetchAndExtend(object, binding, cacheOps);
    if (!ext.isNull()) {
      object = ext;
      // Set before the call because the object now carries an identity that has not been checked,
      // and the handler below must know this if the checks throw.
      posting = true;
      postExtendObject(object, cacheOps);
      return;
    }
    const int filter = has(object, VORN_EXT_FILTER) ? object.getInt(VORN_EXT_FILTER, 0) : 0;
    const int applied = has(object, VORN_EXT_APPLIED) ? object.getInt(VORN_EXT_APPLIED, 0) : 0;
    // An overlap means that the object still holds data of an earlier extension. With filter 1 and
    // applied 5 the result is 1 and the plain object is fetched again; with applied 4 it is 0 and
    // the object stays. Rejected and failed extensions get here too, since fetchAndExtend returns
    // null for them as well.
    if ((filter & applied) == 0) return;
    VORN_LOG(logger(), Logger::DEBUG, "extension object has been deleted.  Refetch original");
    if (binding == nullptr) return;
    int ops = 0;
    ADObject fresh = binding->fetch(object.dn(), ObjectHelper::getAttributesForCategory(object.category()),
                                    "(objectclass=*)", &ops);
    // Takes whatever the fetch gives, a null object included.
    object = fresh;
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to load extended data for %s: %s", textOf(object, AD_DN).c_str(),
             e.what());
    // An object whose checks did not finish must not reach the host with
    // its UNIX identity (a failed access check would otherwise let it in).
    if (posting && !object.isNull()) stripIdentity(object);
  }
}

void ZoneHierarchy::extendObject(ADObject& object, int* cacheOps) {
  if (object.isNull()) return;
  VARedarBinding* binding = nullptr;
  try {
    ADAgent* agent = getADAgent(false, true);
    // The binding follows the domain in the object's own DN, which need not be the joined one. If
    // looking it up throws, the object stays unextended; without an agent the extension is tried
    // with a null binding.
    if (agent != nullptr) binding = agent->getBinding(DN::DNToDomain(object.dn()));
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to load extended data for %s: %s", textOf(object, AD_DN).c_str(),
             e.what());
    return;
  }
  extendObject(object, binding, cacheOps);
}

// Each rejection strips the name, uid and gid but keeps the object itself, then returns. The steps
// share the one object, so later checks read the name as earlier steps left it. Exceptions other
// than NotFoundException pass to extendObject, which strips the identity too.
void ZoneHierarchy::postExtendObject(ADObject& object, int* cacheOps) {
  try {
    expandUserProfile(object, cacheOps);
    // In a hierarchical zone this gid is a marker that the group id equals the user id: with uid
    // 1005 the gid becomes 1005.
    if (isHierarchical() && has(object, VORN_GID) && object.getInt64(VORN_GID, Int64(0)).value() == -2147483648LL)
      object[VORN_GID] = has(object, VORN_UID) ? object.getUInt(VORN_UID, 0) : 0u;
  } catch (const NotFoundException&) {
    stripIdentity(object);
    return;
  }
  ExtSchema::squashRoot(object);

  const std::string category = object.category();
  // A false result from either override rejects the object.
  if ((category == AD_USER_CATEGORY && !NssOverrideUser(object)) ||
      (category == AD_GROUP_CATEGORY && !NssOverrideGroup(object))) {
    stripIdentity(object);
    return;
  }
  if (ExtSchema::ignoreUnixName(object.getString(VORN_UNIXNAME, ""), ExtSchema::categoryToObjectType(category))) {
    stripIdentity(object);
    return;
  }
  // Groups, and objects without a UNIX name, skip the visibility check.
  if (has(object, VORN_UNIXNAME) && (category == AD_USER_CATEGORY || category == AD_COMPUTER_CATEGORY)) {
    // Works on a local value, so the caller's cache bits stay as they are. Bit 0x2 is cleared and
    // 0x1 set: 0x6 turns into 0x5.
    int flags = ((cacheOps != nullptr ? *cacheOps : 0) & ~0x2) | 0x1;
    VORN_LOG(logger(), Logger::DEBUG, "postExtendObject: checking isUserVisible(%s), cacheops %x ",
             object.getString(VORN_UNIXNAME, "").c_str(), static_cast<unsigned>(flags));
    if (!isUserVisible(object, &flags)) {
      VORN_LOG(logger(), Logger::DEBUG, "User %s is not visible in this zone", textOf(object, AD_DN).c_str());
      stripIdentity(object);
      return;
    }
  }
  // An object marked foreign whose DN lies in the joined domain is foreign no longer, so the mark
  // and the stored VORN_UPN are dropped together.
  if (toUpper(object.getString(VORN_IS_FOREIGN, "")) == "TRUE") {
    ADAgent* agent = getADAgent(false, true);
    if (agent != nullptr && DN::DNToDomain(object.dn()) == agent->getJoinedDomain()) {
      object.erase(VORN_IS_FOREIGN);
      object.erase(VORN_UPN);
      VORN_LOG(logger(), Logger::DEBUG, "Foreign user has been moved to this domain %s", object.dn().c_str());
    }
  }
  const std::string link = object.getString(VORN_PARENT_LINK, "");
  if (!link.empty()) {
    const std::string sid = object.sid().toString();
    // The link should name the object's current SID. A differing one is corrected on the object in
    // memory; nothing here writes it to the directory.
    if (link != sid) {
      VORN_LOG(logger(), Logger::DEBUG, "Warning: User %s zone object is connected to old SID: %s",
               object.dn().c_str(), link.c_str());
      object[VORN_PARENT_LINK] = sid;
    }
  }
}

namespace {

// The "_State" of a zone local account that is to be removed from the host.
const int LOCAL_ACCOUNT_REMOVED = 3;

// The first value of the attribute; "" when absent.
std::string firstOf(ADObject& object, const std::string& name) {
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

}  // namespace

// Handles users, then groups, in three steps: decide whether the search marker is still current,
// load and merge all levels, then store the profiles and renew the marker. Returns 0 outside a
// hierarchical zone and otherwise 1, even when some levels failed, as failures are recorded in the
// marker.
int ZoneHierarchy::populateLocalAccounts(bool reloadFromAD) {
  if (!isHierarchical()) return 0;
  VORN_LOG(logger(), Logger::DEBUG, "start populating local accounts, initial reloadFromAD=%d", reloadFromAD ? 1 : 0);
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  struct Kind {
    int type;
    LocalAccountObjectHelper* helper;
  };
  const Kind kinds[] = {{DSObjectType_LocalUser, LocalUserObjectHelper::getInstance()},
                        {DSObjectType_LocalGroup, LocalGroupObjectHelper::getInstance()}};
  // Shared by both passes and not reset: if the user marker is missing or expired, the groups are
  // reloaded as well.
  bool reload = reloadFromAD;
  for (const Kind& kind : kinds) {
    const std::string category = ObjectHelper::categoryName(kind.type);
    const DSObjectType type = static_cast<DSObjectType>(kind.type);
    const int deepest = getSchemaDepth(nullptr);
    // One entry per depth and at least one, even for an empty chain. An entry stays 0 when the
    // container check is skipped or fails.
    std::vector<int64_t> containerTimes(static_cast<size_t>(deepest > 0 ? deepest + 1 : 1), 0);
    int64_t markerTime = 0;

    if (!reload) {
      ADObject marker = LocalAccountObjectHelper::getCategoryMarker(kind.type);
      if (marker.isNull()) {
        VORN_LOG(logger(), Logger::DEBUG, "search marker %s not available", category.c_str());
        reload = true;
      } else {
        markerTime = static_cast<int64_t>(marker.getAcquired());
        if (ObjectHelper::mustRefresh(marker)) {
          VORN_LOG(logger(), Logger::DEBUG, "search marker %s expired and must refresh", category.c_str());
          reload = true;
        } else {
          const bool incomplete = marker.getBool(VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST, false);
          VORN_LOG(logger(), Logger::DEBUG, "search marker %s incomplete=%d", category.c_str(), incomplete ? 1 : 0);
          // One changed or missing container is enough to rebuild the list. The loop still visits
          // the other levels, because their times are needed by DecideCacheOps later.
          bool upToDate = true;
          for (int depth = 0; depth <= deepest; ++depth) {
            ExtSchema* schema = getSchema(static_cast<unsigned>(depth), nullptr);
            if (schema == nullptr) continue;
            if (!schema->supportsLocalAccounts()) {
              VORN_LOG(logger(), Logger::DEBUG,
                       "local account management skips checking last update time for %s zone (no Local Acct Mgmt "
                       "support) at depth %d",
                       schema->getSchemaName().c_str(), depth);
              continue;
            }
            std::string containerDN;
            try {
              containerDN = schema->containerName(category, nullptr, "");
              VARedarBinding* binding = schema->getEnumerationBind(0);
              int ops = 0;
              ADObject container(static_cast<ADObjectImpl*>(nullptr));
              if (binding != nullptr)
                container = binding->fetch(containerDN, LocalAccountObjectHelper::containerAttrs(), "(objectclass=*)",
                                           &ops);
              if (container.isNull()) {
                VORN_LOG(logger(), Logger::DEBUG, "container %s not found.", containerDN.c_str());
                upToDate = false;
                continue;
              }
              int64_t fileTime = 0;
              ParseContainerParam(container, fileTime);
              // A container's file time in UNIX seconds; 0 stays 0.
              const int64_t unixTime = fileTime == 0 ? 0 : fileTimeToUnix(fileTime);
              containerTimes[static_cast<size_t>(depth)] = unixTime;
              VORN_LOG(logger(), Logger::DEBUG, "depth %d:%s last update time %lld(AD time) - %lld (Unix time)", depth,
                       containerDN.c_str(), static_cast<long long>(fileTime), static_cast<long long>(unixTime));
              // Strictly later counts as changed: with a marker from 1000, a container time of
              // 1000 is current and 1001 is not.
              if (markerTime < unixTime) {
                upToDate = false;
                VORN_LOG(logger(), Logger::DEBUG, "changes detected on %s", containerDN.c_str());
              }
            } catch (const VORNException& e) {
              // An unreadable container does not clear upToDate, so an error here does not by
              // itself force a rebuild.
              VORN_LOG(logger(), Logger::DEBUG, "unexpected exception during loading %s:%s", containerDN.c_str(),
                       e.what());
              VORN_LOG(logger(), Logger::DEBUG, "continue to check containers in parent zones");
            }
          }
          // A list that was marked incomplete is rebuilt even when no container has changed.
          if (upToDate && !incomplete) {
            VORN_LOG(logger(), Logger::DEBUG, "search marker %s is up-to-date", category.c_str());
            continue;
          }
        }
      }
    }

    // Load every zone level; the nearest level's profile of a name comes
    // first and takes what it lacks from the farther ones.
    VORN_LOG(logger(), Logger::DEBUG, "search marker %s will be re-created, reloadFromAD=%d", category.c_str(),
             reload ? 1 : 0);
    bool incomplete = false;
    int usedFlags = 0;
    ADObjectList accounts;
    for (int depth = 0; depth <= deepest; ++depth) {
      ExtSchema* schema = getSchema(static_cast<unsigned>(depth), nullptr);
      if (schema == nullptr) continue;
      if (!schema->supportsLocalAccounts()) {
        VORN_LOG(logger(), Logger::DEBUG,
                 "local account management skips %s zone (no Local Acct Mgmt support) at depth %d",
                 schema->getSchemaName().c_str(), depth);
        continue;
      }
      try {
        const int flags = DecideCacheOps(containerTimes[static_cast<size_t>(depth)], markerTime, reload);
        // Taken before 0x200 is added, so that bit reaches the search but not the later
        // expandUserProfile calls.
        usedFlags |= flags;
        int searchOps = flags | 0x200;
        PagedObjectList paged = schema->pagedEnumerationSearch(type, 0, "", &searchOps, false);
        VARedarBinding* binding = schema->getEnumerationBind(0, type);
        // Each page replaces the last one in paged. The loop ends at the last page, at an empty
        // one, or when no binding is there to fetch another.
        while (paged && !paged->objects.isNull()) {
          for (ADObject& zoneObject : paged->objects) {
            ADObject account(zoneObject.getString(AD_DN, ""));
            schema->loadAttributes(zoneObject, account);
            account[VORN_OBJ_DEPTH] = depth;
            const std::string name = firstOf(account, VORN_UNIXNAME);
            auto listed = std::find_if(accounts.begin(), accounts.end(),
                                       [&name](ADObject& a) { return firstOf(a, VORN_UNIXNAME) == name; });
            if (listed != accounts.end()) {
              VORN_LOG(logger(), Logger::DEBUG, "merging %s:%s at depth %d", category.c_str(), name.c_str(), depth);
              kind.helper->mergeInheritableAttrs(*listed, account);
            } else {
              VORN_LOG(logger(), Logger::DEBUG, "adding %s:%s at depth %d", category.c_str(), name.c_str(), depth);
              accounts.insert(accounts.end(), account);
            }
          }
          if (paged->lastPage || paged->objects.empty() || binding == nullptr) break;
          int pageOps = ZONE_FETCH_OPS;
          binding->nextPage(paged, &pageOps);
        }
      } catch (const VORNException& e) {
        // Accounts read before the error stay in the list. The incomplete mark makes the next run
        // rebuild instead of accepting this list as current.
        VORN_LOG(logger(), Logger::DEBUG, "unexpected exception during loading local accounts at depth %d:%s", depth,
                 e.what());
        VORN_LOG(logger(), Logger::DEBUG, "continue to load local accounts for parent zones");
        incomplete = true;
      }
    }

    // Store the complete profiles (and those being removed) and list them
    // in the marker.
    ADObjectList kept;
    for (ADObject& account : accounts) {
      const std::string name = firstOf(account, VORN_UNIXNAME);
      const int state = account.getInt(VORN_LOCAL_ACCOUNT_STATE, 0);
      // An account being removed passes with whatever attributes it has and is not expanded below;
      // it must still reach the marker so that its removal is known.
      if (state != LOCAL_ACCOUNT_REMOVED && !kind.helper->hasRequiredAttrs(account)) {
        VORN_LOG(logger(), Logger::DEBUG, "ignore incomplete %s:%s", category.c_str(), name.c_str());
        continue;
      }
      VORN_LOG(logger(), Logger::DEBUG, "profile %s:%s:%d will be put into search marker", category.c_str(),
               name.c_str(), state);
      try {
        kind.helper->makeLocalObject(account);
        if (state != LOCAL_ACCOUNT_REMOVED) expandUserProfile(account, &usedFlags);
      } catch (const NotFoundException&) {
        // Dropped without the incomplete mark, unlike other errors, so such a profile does not
        // force a rebuild on the next run.
        continue;
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::DEBUG, "unexpected exception on post extending profile %s:%s:%s",
                 category.c_str(), name.c_str(), e.what());
        incomplete = true;
        continue;
      }
      if (cache != nullptr) cache->store(account);
      kept.insert(kept.end(), account);
    }
    // Comes after the profiles are in the cache, so the marker does not list one that is yet to be
    // stored.
    LocalAccountObjectHelper::updateSearchMarker(kept, kind.type, incomplete);
  }
  return 1;
}

namespace {

// Sets the calling thread's bulk-load flag for the life of the object.
class BulkLoad {
 public:
  // Saves the value it finds instead of assuming 0, so a nested use leaves the outer setting in
  // force. The state belongs to the thread that constructs the object.
  BulkLoad() : m_state(ThreadState::instance()), m_before(m_state->samShortCircuit) { m_state->samShortCircuit = 1; }
  ~BulkLoad() { m_state->samShortCircuit = m_before; }

 private:
  ThreadState* m_state;
  uint8_t m_before;
};

// Ends long loops by throwing. It is called outside the try blocks of those loops, which would
// otherwise take the exception for a failed fetch and carry on.
void stopWhenShuttingDown() {
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && agent->isShuttingDown()) VORN_THROW(SystemException, 0, "shutting down");
}

}  // namespace

// Works through its side effects: the fetched users are not returned. Neighbouring DNs of one
// domain are fetched in batches, while names without a ",dc=" part are treated as SIDs and looked
// up singly.
void ZoneHierarchy::fetchAssignedUsers(const std::set<std::string>& principals) {
  BulkLoad bulk;
  VORN_LOG(logger(), Logger::DEBUG, "Loading user assignments... ");
  const std::string countText = Props()->getProperty(PN::NUM_USER_OBJS, "");
  // Text that is empty, not a number, zero or negative ends as a batch size of 100.
  const int configured = countText.empty() ? 100 : std::atoi(countText.c_str());
  const size_t batchSize = configured > 0 ? static_cast<size_t>(configured) : 100;
  ADAgent* agent = getADAgent(false, true);
  std::vector<std::string> batch;
  std::string batchDomain;
  auto flush = [&]() {
    stopWhenShuttingDown();
    if (batch.empty()) return;
    try {
      VARedarBinding* binding = agent != nullptr ? agent->getBinding(batchDomain) : nullptr;
      int ops = ZONE_FETCH_OPS;
      batchFetchUsers(binding, batch, &ops);
    } catch (const std::exception&) {
      // A failed batch is dropped, not repeated, and the next one goes on.
      VORN_LOG(logger(), Logger::WARN, "Cannot get %d user assignments to domain %s", static_cast<int>(batch.size()),
               batchDomain.c_str());
    }
    batch.clear();
  };
  for (const std::string& principal : principals) {
    const std::string lower = toLower(principal);
    if (lower.find(",dc=") == std::string::npos) {
      stopWhenShuttingDown();
      try {
        // Upper case undoes the lowering above: "cn=s-1-5-21-7" yields "S-1-5-21-7".
        const std::string sidText = toUpper(DN::firstRDNValue(lower));
        if (sidText.empty() || agent == nullptr) continue;
        SID sid(sidText);
        if (!agent->isForeignSid(sid)) continue;
        VORN_LOG(logger(), Logger::DEBUG, "trying fetch by sid %s", sidText.c_str());
        int ops = ZONE_FETCH_OPS;
        agent->find(sid, ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY), &ops);
      } catch (const std::exception&) {
        VORN_LOG(logger(), Logger::DEBUG, "Cannot get cross forest user %s not found", lower.c_str());
      }
      continue;
    }
    std::string domain;
    try {
      domain = DN::DNToDomain(lower);
    } catch (const VORNException&) {
      VORN_LOG(logger(), Logger::DEBUG, "Cannot user %s not found", lower.c_str());
      continue;
    }
    // An empty batch adopts the domain, so the first principal does not trigger a flush.
    if (batch.empty()) batchDomain = domain;
    // Flushes before adding, so a batch never exceeds its size or mixes domains. With size 2, the
    // third DN of a domain sends the first two and starts a new batch.
    if (batch.size() >= batchSize || domain != batchDomain) {
      flush();
      batchDomain = domain;
    }
    batch.push_back(lower);
  }
  // Sends the last batch, which no further principal would trigger.
  flush();
}

// Fetches assigned users first, then populates from each zone level, and finally looks up private
// groups for the cached users.
void ZoneHierarchy::populateCache() {
  if (!isHierarchical()) return;
  // The role assignments; without role data the sets stay empty.
  std::set<std::string> assignedGroups, users, localGroups;
  bool allAssigned = false;
  try {
    sam::SamReader::GetAssignments(assignedGroups, users, localGroups, allAssigned, false);
  } catch (const VORNException& e) {
    // A role cache that cannot be read assigns nobody; the zone users still
    // load.
    VORN_LOG(logger(), Logger::WARN, "Cannot read the role assignments: %s", e.what());
  }
  const bool localGroupsAssigned = !localGroups.empty();
  // Assignments through local groups do not name their members here, so users are fetched singly
  // only when there are none.
  if (!localGroupsAssigned && !users.empty()) fetchAssignedUsers(users);

  // With local groups or everybody assigned, the zones are populated without an extra condition,
  // since the users concerned cannot be listed. Otherwise the filter keeps only objects with a
  // keyword that starts with ALTGUID_ATTR and a colon.
  const std::string extra =
      localGroupsAssigned || allAssigned ? std::string() : "(keywords=" + ALTGUID_ATTR + ":*)";
  for (ExtSchema* schema : chainCopy())
    if (schema != nullptr) schema->populateCache(static_cast<DSObjectType>(0), extra);

  if (!Props()->getBool(PN::USING_PRIVATE_GROUPS, false)) return;
  UserObjectHelper* userHelper = UserObjectHelper::getInstance();
  GroupObjectHelper* groups = GroupObjectHelper::getInstance();
  if (userHelper == nullptr || groups == nullptr) return;
  std::string key;
  ADObject user = userHelper->getFirst(IDLookUp::ById, key);
  while (!user.isNull()) {
    stopWhenShuttingDown();
    const unsigned uid = has(user, VORN_UID) ? user.getUInt(VORN_UID, 0) : 0;
    const unsigned gid = has(user, VORN_GID) ? user.getUInt(VORN_GID, 0) : 0;
    // Equal ids mark a user with a private group, which is looked up here so that it is resolved
    // along with its user.
    if (uid == gid) {
      int ops = ZONE_FETCH_OPS;
      groups->findGroupByGID(gid, true, &ops);
    }
    std::string next;
    ADObject following = userHelper->getNext(IDLookUp::ById, key, next);
    // Following an entry with an unchanged key would repeat the same step for ever, so the walk
    // stops.
    if (!following.isNull() && next == key) {
      VORN_LOG(logger(), Logger::ERROR, "current item == next item. Cache corruption?");
      return;
    }
    user = following;
    key = next;
  }
}

}  // namespace vorn
