// The joined zone of a test or benchmark while the schemas are not there: a
// zone hierarchy of one zone (depth 1) whose schema maps the RFC 2307
// attributes a user gets from samba-tool (uid, uidNumber, gidNumber,
// unixHomeDirectory, loginShell) to the UNIX attributes and finds users by
// UNIX name and uid with one subtree search through the agent's binding of
// the joined domain. With 0x2 in the cache operations what it maps is stored
// in the agent's object cache, which indexes it through the user helper.
// Its user ignore list is the "nss.user.ignore" list of the loaded
// configuration; its name can be set (the null schema's, say).
// No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_RFC2307_TESTING_H_
#define TESTS_SUPPORT_RFC2307_TESTING_H_

#include <ldap.h>

#include <string>
#include <utility>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbinding.h"
#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "tests/support/schema_stub_testing.h"

namespace rfc2307_testing {

class Schema : public schema_stub_testing::SchemaStub {
 public:
  // The directory searches the schema sent, and their filters.
  int searches = 0;
  std::vector<std::string> filters;
  std::string name = "rfc2307-test";

  // The filter of a user by UNIX name.
  static std::string nameFilter(const std::string& name) { return "(&(objectCategory=Person)(uid=" + name + "))"; }
  // The attributes searched: the user list and the RFC 2307 set.
  static std::vector<const char*> attributes() {
    std::vector<const char*> attrs;
    for (const char** a = vorn::UserObjectHelper::getAttributes(); *a != nullptr; ++a) attrs.push_back(*a);
    for (const char* a : {"uid", "uidNumber", "gidNumber", "unixHomeDirectory", "loginShell"}) attrs.push_back(a);
    attrs.push_back(nullptr);
    return attrs;
  }

  std::string getSchemaName() override { return name; }
  // Named SCHEMA_NULL, it stands in for the null schema.
  bool supportsUnixObjects() override { return name != vorn::SCHEMA_NULL; }
  vorn::ADObject findByUnixName(const std::string& name, const std::string&, int* cacheOps) override {
    return findOne(nameFilter(name), cacheOps);
  }
  vorn::ADObject findByUnixID(int id, const std::string&, int* cacheOps) override {
    return findOne("(&(objectCategory=Person)(uidNumber=" + std::to_string(static_cast<uint32_t>(id)) + "))",
                   cacheOps);
  }

 private:
  vorn::ADObject findOne(const std::string& filter, int* cacheOps) {
    ADAgent* agent = getADAgent(false, true);
    VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
    std::vector<const char*> attrs = attributes();
    ++searches;
    filters.push_back(filter);
    vorn::ADObjectList found =
        binding->ADHealingBinding::search(filter, "", attrs.data(), LDAP_SCOPE_SUBTREE, 0, false, false);
    if (found.size() != 1) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    vorn::ADObject user = *found.begin();
    const std::pair<const char*, const std::string*> mapping[] = {{"uid", &VORN_UNIXNAME},
                                                                   {"uidNumber", &VORN_UID},
                                                                   {"gidNumber", &VORN_GID},
                                                                   {"unixHomeDirectory", &VORN_HOMEDIR},
                                                                   {"loginShell", &VORN_SHELL}};
    for (const auto& m : mapping)
      if (user.attributeExists(m.first, true)) user[*m.second] = user.getString(m.first, "");
    // Fetched with the user list: the object cache serves it for that list.
    user[VORN_ATTRIBUTE_HASH] = "0";
    if (cacheOps != nullptr && (*cacheOps & 0x2) && agent->getDCCache() != nullptr) agent->getDCCache()->store(user);
    return user;
  }
};

// The process's zone hierarchy while it lives: the schema at depth 1.
class Zone : public schema_stub_testing::SingleZone<Schema> {};

}  // namespace rfc2307_testing

#endif  // TESTS_SUPPORT_RFC2307_TESTING_H_
