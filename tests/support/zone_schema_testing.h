// A small in-memory zone level for the zone hierarchy's tests: its extension
// objects by the DN of the AD object they extend, the UNIX attributes they
// carry, a failure it throws on every fetch (for the error table), and the
// conflict searches over its own extensions. Chains of such levels go into
// a hierarchy of the library's kind (schema_stub_testing::ChainZones). No
// gtest: the benchmark uses it too.
#ifndef TESTS_SUPPORT_ZONE_SCHEMA_TESTING_H_
#define TESTS_SUPPORT_ZONE_SCHEMA_TESTING_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"
#include "support/schema_stub_testing.h"

namespace zone_schema_testing {

// The UNIX attributes a level's extension object hands to its target.
inline const std::vector<std::string>& unixAttributes() {
  static const std::vector<std::string> names = {VORN_UID,   VORN_GID,   VORN_UNIXNAME, VORN_SHELL,
                                                 VORN_HOMEDIR, VORN_GECOS};
  return names;
}

class LevelSchema : public schema_stub_testing::SchemaStub {
 public:
  // An extension of the AD object at target with those UNIX attributes;
  // guidHex names the extension, usn is its uSNChanged.
  vorn::ADObject& addExtension(const std::string& target, const std::string& extDn, const std::string& guidHex,
                               const std::vector<std::pair<std::string, std::string>>& unix,
                               const std::string& usn = "") {
    vorn::ADObject ext = object_helper_testing::makeObject(extDn, guidHex);
    for (const auto& a : unix) ext[a.first] = a.second;
    if (!usn.empty()) ext[AD_USN_CHANGED] = usn;
    m_extensions[target] = ext;
    return m_extensions[target];
  }

  vorn::ADObject fetchExtension(const vorn::ADObject& object, Binding*, int*) override {
    ++fetches;
    if (failure) failure();
    vorn::ADObject o = object;
    auto it = m_extensions.find(o.getString(AD_DN, ""));
    return it == m_extensions.end() ? nothing() : it->second;
  }
  void loadAttributes(vorn::ADObject& extension, vorn::ADObject& target) override {
    for (const std::string& name : unixAttributes())
      if (extension.attributeExists(name, true)) target[name] = extension.getString(name, "");
  }
  int getExtType(vorn::ADObject&) override { return extType; }
  std::string getZoneContainer(Binding*, bool) override { return zoneContainer; }

  vorn::ADObject findExtByUnixIDOrName(int id, const std::string& name, const std::string& category,
                                       int* ops) override {
    vorn::ADObject byId = findExtByUnixID(id, category, ops);
    return byId.isNull() ? findExtByUnixName(name, category, ops) : byId;
  }
  vorn::ADObject findExtByUnixName(const std::string& name, const std::string&, int*) override {
    for (auto& e : m_extensions)
      if (e.second.getString(VORN_UNIXNAME, "") == name) return e.second;
    for (auto& e : m_others)
      if (e.getString(VORN_UNIXNAME, "") == name) return e;
    return nothing();
  }
  vorn::ADObject findExtByUnixID(int id, const std::string&, int*) override {
    const std::string text = std::to_string(id);
    for (auto& e : m_extensions)
      if (e.second.getString(VORN_UID, "") == text) return e.second;
    for (auto& e : m_others)
      if (e.getString(VORN_UID, "") == text || e.getString(VORN_GID, "") == text) return e;
    return nothing();
  }
  // An extension of another object (say a group) that only the conflict
  // searches see.
  void addOther(const std::string& extDn, const std::string& guidHex,
                const std::vector<std::pair<std::string, std::string>>& unix) {
    vorn::ADObject ext = object_helper_testing::makeObject(extDn, guidHex);
    for (const auto& a : unix) ext[a.first] = a.second;
    m_others.push_back(ext);
  }

  void populateCache(DSObjectType type, const std::string& extra) override {
    populated.push_back(std::to_string(static_cast<int>(type)) + " " + extra);
  }

  int extType = 1;
  int fetches = 0;
  // The populateCache calls: the type and the extra filter.
  std::vector<std::string> populated;
  std::string zoneContainer;
  // Called by every fetchExtension before it answers (may throw).
  std::function<void()> failure;

 private:
  std::map<std::string, vorn::ADObject> m_extensions;
  std::vector<vorn::ADObject> m_others;
};

}  // namespace zone_schema_testing

#endif  // TESTS_SUPPORT_ZONE_SCHEMA_TESTING_H_
