// The zone hierarchy as the schema search iterators use it: one schema per
// zone depth. The zone subsystem installs the process-wide hierarchy; until
// one is installed there is none, and the iterators walk one level only.
#ifndef JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_
#define JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_

namespace vorn {

class ExtSchema;

class ZoneHierarchy {
 public:
  virtual ~ZoneHierarchy() {}
  // The process-wide hierarchy, or NULL when none is installed.
  static ZoneHierarchy* getInstance();
  // Installs the process-wide hierarchy (not owned; NULL removes it). The zone
  // subsystem, or a test, calls it before the iterators run.
  static void setInstance(ZoneHierarchy* hierarchy);

  // The schema of that zone depth.
  virtual ExtSchema* getSchema(int depth, bool flag) = 0;
  // The depth of schema in the zone chain, -1 when it is not there; for NULL,
  // the deepest index.
  virtual int getSchemaDepth(ExtSchema* schema) = 0;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_ZONEHIERARCHY_H_
