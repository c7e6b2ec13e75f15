// The base of the test schemas: every operation that the schema interface
// leaves to the schemas answers nothing (packVORNData4Target: its source),
// and so does the zone object's read, so a test schema defines only what it
// stands in for. No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
#define TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/adobject.h"
#include "tests/support/env_testing.h"

namespace schema_stub_testing {

class SchemaStub : public vorn::ExtSchema {
 public:
  SchemaStub() : vorn::ExtSchema("test", "", 1) {}

  void loadAttributes(vorn::ADObject&, vorn::ADObject&) override {}
  vorn::ADObject fetchExtension(const vorn::ADObject&, Binding*, int*) override { return nothing(); }
  vorn::ADObject makeExtendedObject(vorn::ADObject&, Binding*) override { return nothing(); }
  vorn::ADObject makeComputerZone(const vorn::ADObject&, const vorn::ADObject&, Binding*, bool) override {
    return nothing();
  }
  vorn::ADObject packVORNData4Target(vorn::ADObject& source) override { return source; }
  VARedarBinding* getEnumerationBind(int) override { return nullptr; }
  VARedarBinding* getEnumerationBind(int, DSObjectType) override { return nullptr; }
  const char** getEnumerationAttrs(DSObjectType) override {
    static const char* none[] = {nullptr};
    return none;
  }
  std::string getEnumerationBase(DSObjectType, int) override { return std::string(); }
  vorn::ADObject getEnumerationObject(vorn::ADObject&, const std::string&, int*) override { return nothing(); }
  vorn::ADObject findExtByFilter(const std::string&, const std::string&, int*) override { return nothing(); }
  vorn::ADObject findByFilter(const std::string&, const std::string&, int*) override { return nothing(); }
  vorn::ADObject findByNssValue(const std::string&, const std::string&, const std::string&, int*, bool) override {
    return nothing();
  }
  vorn::ADObject findByNssValueWithFilter(const std::string&, const std::string&, const std::string&,
                                          const std::string&, int*, bool) override {
    return nothing();
  }
  vorn::ADObjectList findByNssKeyValue(const std::string&, const std::map<std::string, std::string>&,
                                       const std::string&, int*, bool) override {
    return vorn::ADObjectList();
  }
  std::string getUnixIdFilter(int32_t, const std::string&, int) override { return std::string(); }
  std::string getUnixNameFilter(const std::string&, const std::string&, int) override { return std::string(); }
  std::string getUpnFilter(const std::string&, const std::string&, int) override { return std::string(); }
  std::string getNssValueFilter(const std::string&, const std::string&, const std::string&, int) override {
    return std::string();
  }
  std::string findByNssKeyValueFilter(const std::string&, const std::map<std::string, std::string>&,
                                      const std::string&, bool) override {
    return std::string();
  }
  std::string getTargetDN(vorn::ADObject&, int*) override { return std::string(); }
  vorn::ADObjectList getExtensionObjects(const std::list<std::string>&, Binding*, int*, int) override {
    return vorn::ADObjectList();
  }
  bool hasSeparateExtensions() override { return false; }
  int getExtType(vorn::ADObject&) override { return 0; }
  void setExtensionsApplied(vorn::ADObject&) override {}
  bool isLastExtension(vorn::ADObject&, vorn::ADObject&) override { return false; }
  void updateSecDesc4Extension(Binding*, const vorn::ADObject&, const vorn::ADObject&) override {}
  bool transformSchemaSearchFilter(const std::string&, const std::string&, const std::string&, const char**,
                                   std::string&, std::string&, int&, std::string&, DSObjectType&, bool&,
                                   bool&) override {
    return false;
  }
  std::string containerName(const std::string&, Binding*, const std::string&) override { return std::string(); }
  std::string getZoneContainer(Binding*, bool) override { return std::string(); }
  std::string getZoneDomainIdMap(const vorn::ADObject&) override { return std::string(); }
  void loadTargetAttributes(vorn::ADObject&) override {}
  // A test schema's zone is no directory object.
  vorn::ADObject fetchZoneObject() override { return nothing(); }
  void setZoneFlag(int bits) override { zoneFlags |= bits; }
  bool hasZoneFlag(DSObjectType type) override { return (zoneFlags & zoneFlagMask(type)) != 0; }

  int zoneFlags = 0;

 protected:
  static vorn::ADObject nothing() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }
};

// The process's zone hierarchy while it lives: one zone, its schema (of
// type S) at depth 1.
template <class S>
class SingleZone : public vorn::ZoneHierarchy {
 public:
  explicit SingleZone(env_testing::TestEnv& env) : m_env(env) { env.put(vorn::ZONE_HIERARCHY, this); }
  ~SingleZone() override {
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? &schema : nullptr; }
  int getSchemaDepth(vorn::ExtSchema* s) override { return s == nullptr || s == &schema ? 1 : -1; }
  // The chain the library's own members read (getSchema answers schema).
  using vorn::ZoneHierarchy::setChain;

  S schema;

 private:
  env_testing::TestEnv& m_env;
};

// A hierarchy of the library's own kind over a chain the caller gives
// (index = depth, null entries allowed; the hierarchy takes ownership) with
// that joined zone object, hierarchical flag and loaded flag (false: the
// next load reads the zones anew). Stands in env while it lives; setChain
// gives it another chain.
class ChainZones : public vorn::ZoneHierarchy {
 public:
  explicit ChainZones(env_testing::TestEnv& env, const std::vector<vorn::ExtSchema*>& schemas = {},
                      vorn::ADObject zone = vorn::ADObject(), bool hierarchical = false, bool loaded = true)
      : m_env(env) {
    setChain(schemas, zone, hierarchical, loaded);
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~ChainZones() override {
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
    // The helpers' attribute lists hold the zone attributes of this chain,
    // whose schemas go with it.
    vorn::ObjectHelper::resetAttributeLists();
  }
  using vorn::ZoneHierarchy::setChain;

 private:
  env_testing::TestEnv& m_env;
};

}  // namespace schema_stub_testing

#endif  // TESTS_SUPPORT_SCHEMA_STUB_TESTING_H_
