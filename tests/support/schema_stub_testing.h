// The base of the test schemas: the zone-schema operations that the object
// helpers never call answer nothing, so a test schema defines only what it
// stands in for. No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
#define TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_

#include <string>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/adobject.h"

namespace schema_stub_testing {

class SchemaStub : public vorn::ExtSchema {
 public:
  VARedarBinding* getEnumerationBind(int, DSObjectType) override { return nullptr; }
  const char** getEnumerationAttrs(DSObjectType) override {
    static const char* none[] = {nullptr};
    return none;
  }
  std::string getEnumerationBase(DSObjectType, int) override { return std::string(); }
  vorn::ADObject getEnumerationObject(vorn::ADObject&, const std::string&, int*) override {
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  bool transformSchemaSearchFilter(const std::string&, const std::string&, const std::string&, const char**,
                                   std::string&, std::string&, int&, std::string&, DSObjectType&, bool&,
                                   bool&) override {
    return false;
  }
  std::string containerName(const std::string&, Binding*, const std::string&) override { return std::string(); }
};

// The process's zone hierarchy while it lives: one zone, its schema (of
// type S) at depth 1.
template <class S>
class SingleZone : public vorn::ZoneHierarchy {
 public:
  SingleZone() { install(this); }
  ~SingleZone() override { install(nullptr); }
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? &schema : nullptr; }
  int getSchemaDepth(vorn::ExtSchema* s) override { return s == nullptr || s == &schema ? 1 : -1; }

  S schema;
};

}  // namespace schema_stub_testing

#endif  // TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
