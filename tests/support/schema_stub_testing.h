// The base of the test schemas: the zone-schema operations that the object
// helpers never call answer nothing, so a test schema defines only what it
// stands in for. No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
#define TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_

#include <string>

#include "juvo/base/include/extschema.h"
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

}  // namespace schema_stub_testing

#endif  // TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
