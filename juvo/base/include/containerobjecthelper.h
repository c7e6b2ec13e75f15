// Three small helpers: containers (their own attribute list, no index
// upkeep), zone objects (their own zone data loaded in prepare), and
// global-catalog objects (the "gcdn" index; never expired while the
// global-catalog binding is disconnected).
#ifndef JUVO_BASE_INCLUDE_CONTAINEROBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_CONTAINEROBJECTHELPER_H_

#include <string>

#include "juvo/base/include/cachedobjecthelper.h"
#include "juvo/base/include/objecthelper.h"

namespace vorn {

class ContainerObjectHelper : public ObjectHelper {
 public:
  static ContainerObjectHelper* getInstance();
  // The generic list, the zone's container attributes and the custom
  // attributes of "container"; built once.
  static const char** getAttributes();

  // ".container" ages.
  int getExpireAge() override;
  int getRefreshAge() override;
  // Nothing: no index upkeep for containers.
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;

  // Emptied by ObjectHelper::resetAttributeLists.
  static AttributeList gAttributes;

 private:
  ContainerObjectHelper();
};

class ZoneObjectHelper : public ObjectHelper {
 public:
  static ZoneObjectHelper* getInstance();

  // ".zone" ages.
  int getExpireAge() override;
  int getRefreshAge() override;
  // Loads the zone object's own zone data, then the base upkeep.
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;

 private:
  ZoneObjectHelper();
};

class GCObjectHelper : public CachedObjectHelper {
 public:
  static GCObjectHelper* getInstance();

  // "kelvard.cache.expires.gc" (default 3600; the base key is not read).
  int getExpireAge() override;
  ~GCObjectHelper() override;
  // Not expired while the agent's global-catalog binding is disconnected.
  bool expired(ADObject& object, int* cacheOps) override;
  using ObjectHelper::expired;
  // The cached helper's upkeep, and the marker index for search markers.
  void index(ADObject& object) override;
  void clearIndexes(ADObject& object, ADObject& old) override;
  void unindex(ADObject& object) override;
  // New empty objects: the global catalog extends nothing.
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject getVORNData(ADObject& object, Binding* binding) override;
  // "GC:" then the cached helper's dump.
  void dump() override;
  // The DN-only list, whatever the category.
  const char** attributesForCategory(const std::string& category) override;

 private:
  GCObjectHelper();
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_CONTAINEROBJECTHELPER_H_
