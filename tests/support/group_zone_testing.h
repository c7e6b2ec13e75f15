// The joined zone of the group helper's forest test, which must give a
// foreign principal's stand-in object zone data that no directory holds: a
// zone hierarchy of one zone (depth 1) whose schema gives every user and
// group of the directory its sAMAccountName as "_UnixName" and its
// gidNumber and uidNumber as "_Gid" and "_Uid" (a group without gidNumber,
// a user without uidNumber has no UNIX data). It finds them by UNIX name
// and id with one subtree search through the agent's binding of the joined
// domain, extends fetched objects the same way, and answers the zone data of
// member DNs as the objects themselves. No gtest.
#ifndef TESTS_SUPPORT_GROUP_ZONE_TESTING_H_
#define TESTS_SUPPORT_GROUP_ZONE_TESTING_H_

#include <ldap.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "tests/support/schema_stub_testing.h"

namespace group_zone_testing {

// Gives object the UNIX data of its RFC 2307 attributes.
inline void extend(vorn::ADObject& object) {
  if (object.isNull()) return;
  const std::string category = object.category();
  const char* id = category == AD_GROUP_CATEGORY ? "gidNumber" : "uidNumber";
  if (!object.attributeExists(id, true)) return;
  object[VORN_UNIXNAME] = object.getString(AD_USERNAME, "");
  if (object.attributeExists("gidNumber", true)) object[VORN_GID] = object.getString("gidNumber", "");
  if (object.attributeExists("uidNumber", true)) object[VORN_UID] = object.getString("uidNumber", "");
}

class Schema : public schema_stub_testing::SchemaStub {
 public:
  // The filters of the directory searches the schema sent.
  std::vector<std::string> filters;

  std::string getSchemaName() override { return "group-zone-test"; }
  void getCategoryAttributes(const std::string&, std::vector<const char*>& list) override {
    list.push_back("gidNumber");
    list.push_back("uidNumber");
  }
  vorn::ADObject findByUnixName(const std::string& name, const std::string& category, int*) override {
    return findOne("(&(objectCategory=" + category + ")(sAMAccountName=" + vorn::DN::escapeLdapValue(name) + "))",
                   category);
  }
  vorn::ADObject findByUnixID(int id, const std::string& category, int*) override {
    const char* attribute = category == AD_GROUP_CATEGORY ? "gidNumber" : "uidNumber";
    return findOne("(&(objectCategory=" + category + ")(" + attribute + "=" +
                       std::to_string(static_cast<uint32_t>(id)) + "))",
                   category);
  }
  // The zone objects a lookup by attribute value finds, by
  // "<category> <attribute>=<value>"; each lookup appends that text and
  // " keep" or " lower" (its letter-case flag) to byAttributeAsked.
  std::map<std::string, vorn::ADObject> byAttribute;
  std::vector<std::string> byAttributeAsked;
  vorn::ADObject findByNssValue(const std::string& attribute, const std::string& value,
                                      const std::string& category, int*, bool keepCase) override {
    const std::string key = category + " " + attribute + "=" + value;
    byAttributeAsked.push_back(key + (keepCase ? " keep" : " lower"));
    auto it = byAttribute.find(key);
    return it == byAttribute.end() ? vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)) : it->second;
  }
  // Kind 1 the users, kind 4 the groups among the DNs that have UNIX data.
  vorn::ADObjectList getExtensionObjects(const std::list<std::string>& dns, Binding*, int*, int kind) override {
    vorn::ADObjectList result(true);
    if (dns.empty()) return result;
    const std::string category = kind == 4 ? AD_GROUP_CATEGORY : AD_USER_CATEGORY;
    for (vorn::ADObject& o : search(vorn::GroupObjectHelper::memberFilter(dns, false, false))) {
      if (o.category() != category) continue;
      extend(o);
      if (o.attributeExists(VORN_UNIXNAME, true)) result.insert(result.end(), o);
    }
    return result;
  }

 private:
  std::vector<vorn::ADObject> search(const std::string& filter) {
    filters.push_back(filter);
    ADAgent* agent = getADAgent(false, true);
    VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
    const char** attributes = vorn::GroupObjectHelper::getUserAndGroupAttributes();
    vorn::ADObjectList found =
        binding->ADHealingBinding::search(filter, "", attributes, LDAP_SCOPE_SUBTREE, 0, false, false);
    return std::vector<vorn::ADObject>(found.begin(), found.end());
  }
  vorn::ADObject findOne(const std::string& filter, const std::string& category) {
    std::vector<vorn::ADObject> found = search(filter);
    if (found.size() != 1) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    ADAgent* agent = getADAgent(false, true);
    int ops = 7;
    const char** list = category == AD_GROUP_CATEGORY ? vorn::GroupObjectHelper::getAttributes()
                                                       : vorn::UserObjectHelper::getAttributes();
    // Read again through the agent: the object cache and the indexes get it.
    vorn::ADObject object = agent->find(found.front().getString(AD_DN, ""), list, &ops);
    if (object.isNull()) return object;
    extend(object);
    return object.attributeExists(VORN_UNIXNAME, true) ? object : vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
};

// The process's zone hierarchy while it lives: the schema at depth 1.
class Zone : public schema_stub_testing::SingleZone<Schema> {
 public:
  using schema_stub_testing::SingleZone<Schema>::SingleZone;
  void addZoneAttributes(const std::string& category, std::vector<const char*>& list) override {
    schema.getCategoryAttributes(category, list);
  }
  void extendObject(vorn::ADObject& object, int*) override { extend(object); }
  bool isUserVisible(vorn::ADObject& user, int*) override { return user.attributeExists(VORN_UNIXNAME, true); }
};

}  // namespace group_zone_testing

#endif  // TESTS_SUPPORT_GROUP_ZONE_TESTING_H_
