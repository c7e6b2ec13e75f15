// vorn::NullSchema, the schema of a zone level that maps nothing: every
// lookup finds nothing, every list it gives is new and empty, the operations
// that only make sense with zone data throw BaseException 1037 ("Null Schema
// <operation>: not implemented"), and it supports neither UNIX objects nor
// zone local accounts. The factory builds it for the schema name "NULL";
// other components recognise it by that name.
#ifndef JUVO_BASE_INCLUDE_NULLSCHEMA_H_
#define JUVO_BASE_INCLUDE_NULLSCHEMA_H_

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

class NullSchema : public ZAVSchema {
 public:
  NullSchema() : ZAVSchema(0, SCHEMA_NULL, std::string(), 0) { m_zoneMarkers.push_back(SCHEMA_NULL); }

  ADObject nextItem(SessionData* /*session*/, DSObjectType /*type*/) override { return nothing(); }
  ADObject currentItem(SessionData* /*session*/, DSObjectType /*type*/) override { return nothing(); }
  ADObject fetchExtension(const ADObject& /*object*/, Binding* /*binding*/, int* /*cacheOps*/) override {
    return nothing();
  }
  ADObject makeExtendedObject(ADObject& /*object*/, Binding* /*binding*/) override { return nothing(); }
  const char** getEnumerationAttrs(DSObjectType /*type*/) override { notImplemented("getEnumerationAttrs"); }
  std::string getEnumerationBase(DSObjectType /*type*/, int /*index*/) override {
    notImplemented("getEnumerationBase");
  }
  std::string getEnumerationFilter(DSObjectType /*type*/) override { notImplemented("getEnumerationFilter"); }
  ADObject getEnumerationObject(ADObject& /*object*/, const std::string& /*category*/, int* /*cacheOps*/) override {
    notImplemented("getEnumerationObject");
  }
  ADObject findByUnixID(int /*id*/, const std::string& /*category*/, int* /*cacheOps*/) override {
    return nothing();
  }
  ADObject findByUnixName(const std::string& /*name*/, const std::string& /*category*/, int* /*cacheOps*/) override {
    return nothing();
  }
  ADObject findByUPN(const std::string& /*upn*/, const std::string& /*category*/, int* /*cacheOps*/) override {
    return nothing();
  }
  ADObject findByNssValue(const std::string& /*attribute*/, const std::string& /*value*/,
                          const std::string& /*category*/, int* /*cacheOps*/, bool /*caseSensitive*/) override {
    return nothing();
  }
  ADObject findByNssValueWithFilter(const std::string& /*attribute*/, const std::string& /*value*/,
                                    const std::string& /*filter*/, const std::string& /*category*/,
                                    int* /*cacheOps*/, bool /*caseSensitive*/) override {
    return nothing();
  }
  ADObjectList findByNssKeyValue(const std::string& /*key*/, const std::map<std::string, std::string>& /*pairs*/,
                                 const std::string& /*category*/, int* /*cacheOps*/,
                                 bool /*caseSensitive*/) override {
    return ADObjectList(true);
  }
  ADObjectList getZoneList(Binding* /*binding*/, const std::string& /*name*/) override { return ADObjectList(true); }
  ADObject fetchZoneObject() override { return nothing(); }
  ADObject getZoneObject(Binding* /*binding*/, int* /*cacheOps*/) override { return nothing(); }
  Binding* getExtensionBinding(Binding* /*offered*/) override { return nullptr; }
  ADObjectList getExtensionObjects(const std::list<std::string>& /*keys*/, Binding* /*binding*/, int* /*cacheOps*/,
                                   int /*type*/) override {
    return ADObjectList(true);
  }
  bool hasSeparateExtensions() override { return false; }
  void updateSecDesc4Extension(Binding* /*binding*/, const ADObject& /*object*/,
                               const ADObject& /*extension*/) override {
    notImplemented("updateSecDesc4Extension");
  }
  void getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) override {}
  bool supportsUnixObjects() override { return false; }
  bool supportsLocalAccounts() override { return false; }

 private:
  static ADObject nothing() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
  [[noreturn]] static void notImplemented(const char* operation) {
    throw BaseException(sourceUnit(__FILE__), __LINE__,
                        (std::string("Null Schema ") + operation + ": not implemented").c_str(), "BaseException",
                        BASE_NULL_SCHEMA_NOT_IMPLEMENTED);
  }
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_NULLSCHEMA_H_
