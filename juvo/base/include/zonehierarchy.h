// vorn::ZoneHierarchy, the one process-wide chain of zones a host sees: one
// schema per zone depth, 0 the computer zone, 1 the joined zone, 2 and up
// its parents, nearest parent first.
//
// Until the zones subsystem lands, the class has the members that the lower
// layers call, and its bodies here answer as a hierarchy whose chain is
// still empty. Whoever stands in for the zones subsystem (a test) derives
// from it and installs its hierarchy with install(); the zones subsystem
// takes that place when it lands.
#ifndef JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_
#define JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_

#include <time.h>

#include <string>
#include <vector>

#include "juvo/base/include/samloader.h"
#include "juvo/base/include/samreader.h"
#include "juvo/lumo/adobject.h"

class Binding;

namespace vorn {

class ExtSchema;

class ZoneHierarchy {
 public:
  virtual ~ZoneHierarchy();

  // The process-wide hierarchy, made on the first call; never NULL.
  static ZoneHierarchy* getInstance();
  // The one place to put the process-wide hierarchy while the zones
  // subsystem cannot build it: getInstance() answers hierarchy from here on
  // (not owned; NULL goes back to the empty one). Called before other
  // threads ask for the hierarchy.
  static void install(ZoneHierarchy* hierarchy);

  // The schema of that zone depth, possibly NULL; binding (may be NULL) is
  // the one a schema built for depth 1 loads its attribute mapping through.
  // A depth other than 1 beyond the chain throws vorn::SystemException
  // "Cannot load parent zones"; the empty chain has no depth-1 schema to
  // build either and answers NULL for it.
  virtual ExtSchema* getSchema(unsigned depth, Binding* binding);
  // The depth of schema in the chain, -1 when it is not there; for NULL the
  // deepest depth (-1 for the empty chain).
  virtual int getSchemaDepth(ExtSchema* schema);
  // Appends the zone-defined attributes of a category to list; the empty
  // chain defines none.
  virtual void addZoneAttributes(const std::string& category, std::vector<const char*>& list);
  // The zone depth of an object by the zone its container belongs to; -1
  // when it belongs to none of the chain.
  virtual int getZoneDepth(ADObject& object);
  // The chain is a hierarchy of zones (not a classic zone alone).
  virtual bool isHierarchical();
  // Extends a non-empty object with its zone data through the agent's
  // binding of the object's domain; the empty chain adds nothing.
  virtual void extendObject(ADObject& object, int* cacheOps);
  // Finishes an object after its zone data was applied (gid defaults, root
  // squashing, NSS overrides and ignore lists, visibility); the empty chain
  // leaves it as it is.
  virtual void postExtendObject(ADObject& object, int* cacheOps);
  // The zone sees the user (his zone profile applies here); the empty chain
  // sees nobody.
  virtual bool isUserVisible(ADObject& user, int* cacheOps);
  // The user may log in: "_ZoneVisible" is 1 and "_SysRights" holds one of
  // the login bits 0x1, 0x2 and 0x4.
  virtual bool isUserAllowedLogin(ADObject& user);
  // Bulk-loads the zone's users and groups into the object cache; the
  // empty chain has none.
  virtual void populateCache();
  // Loads the zone chain of the joined zone (the agent's second start-up
  // phase); throws on failure. Without the zones subsystem there is no
  // chain to load.
  virtual void loadZoneHierarchy();
  // Drops every level's schema and the zone objects (nothing to drop
  // here).
  virtual void clear();
  // The schema name with ":" and the zone's version (the text after the
  // first 16 characters of its displayName) appended; std::out_of_range
  // for a displayName shorter than 16 characters.
  static std::string appendZoneVersion(const std::string& schemaName, ADObject& zone);

 protected:
  ZoneHierarchy() {}

 private:
  ZoneHierarchy(const ZoneHierarchy&) = delete;
  ZoneHierarchy& operator=(const ZoneHierarchy&) = delete;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_
