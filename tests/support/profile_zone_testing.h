// A zone of profiles on the Samba DC for tests and benchmarks while the zone
// schema is not there. The zone container holds CN=Users and CN=Groups; a
// profile is a serviceConnectionPoint there whose displayName is the user or
// group marker, whose managedBy names its AD object and whose keywords hold
// its UNIX data as "name:value" ("name", "uid", "gid", "home", "shell").
// The zone's schema reads the profiles with the agent's binding of the
// joined domain (or the binding a write is given), and the zone hierarchy
// of one zone (depth 1) applies a target's profile when the agent's
// caching binding prepares it: the profile the enumeration holds in hand,
// else the one a search of the zone finds. No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_PROFILE_ZONE_TESTING_H_
#define TESTS_SUPPORT_PROFILE_ZONE_TESTING_H_

#include <strings.h>

#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "tests/support/env_testing.h"
#include "tests/support/schema_stub_testing.h"

namespace profile_zone_testing {

const char* const USER_MARKER = "$VornUserVersion1";
const char* const GROUP_MARKER = "$VornGroupVersion1";

inline std::string usersOf(const std::string& zone) { return "CN=Users," + zone; }
inline std::string groupsOf(const std::string& zone) { return "CN=Groups," + zone; }

// The LDIF of the zone container and its two profile containers.
inline std::string zoneLdif(const std::string& zone) {
  std::string ldif;
  for (const std::string& dn : {zone, usersOf(zone), groupsOf(zone)})
    ldif += "dn: " + dn + "\nobjectClass: container\n\n";
  return ldif;
}

// The LDIF of one profile named cn: of a user (gid given) or a group (uid
// empty), linked to target (none when empty: an orphan).
inline std::string profileLdif(const std::string& zone, const std::string& cn, const std::string& target,
                               const std::string& name, const std::string& uid, const std::string& gid) {
  const bool user = !uid.empty();
  std::string ldif = "dn: CN=" + cn + "," + (user ? usersOf(zone) : groupsOf(zone)) +
                     "\nobjectClass: serviceConnectionPoint\ndisplayName: " + (user ? USER_MARKER : GROUP_MARKER) +
                     "\n";
  if (!target.empty()) ldif += "managedBy: " + target + "\n";
  ldif += "keywords: name:" + name + "\n";
  if (user) ldif += "keywords: uid:" + uid + "\nkeywords: home:/home/" + name + "\nkeywords: shell:/bin/sh\n";
  return ldif + "keywords: gid:" + gid + "\n\n";
}

inline vorn::ADObject nothing() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

class Schema : public schema_stub_testing::SchemaStub {
 public:
  explicit Schema(const std::string& zone) : m_zone(zone) { m_zoneDN = zone; }

  // The profile the enumeration is translating on this thread.
  static vorn::ADObject& inHand() {
    static thread_local vorn::ADObject profile = nothing();
    return profile;
  }
  // The first value of a keyword of a profile; "" when absent.
  static std::string keyword(vorn::ADObject& profile, const std::string& name) {
    if (profile.isNull() || !profile.attributeExists(AD_KEYWORDS, true)) return std::string();
    for (const std::string& v : profile[AD_KEYWORDS].getValues())
      if (v.compare(0, name.size() + 1, name + ":") == 0) return v.substr(name.size() + 1);
    return std::string();
  }
  static const char** profileAttributes() {
    static const char* attrs[] = {"cn", "keywords", "displayName", "managedBy", "uSNChanged", "objectCategory",
                                  nullptr};
    return attrs;
  }

  // ---- enumeration
  VARedarBinding* getEnumerationBind(int index) override { return ExtSchema::getEnumerationBind(index); }
  VARedarBinding* getEnumerationBind(int index, DSObjectType type) override {
    return ExtSchema::getEnumerationBind(index, type);
  }
  const char** getEnumerationAttrs(DSObjectType) override { return profileAttributes(); }
  std::string getEnumerationBase(DSObjectType type, int) override {
    return type == DSObjectType_Group ? groupsOf(m_zone) : usersOf(m_zone);
  }
  std::string getEnumerationFilter(DSObjectType type) override {
    return std::string("(&(objectClass=serviceConnectionPoint)(displayName=") +
           (type == DSObjectType_Group ? GROUP_MARKER : USER_MARKER) + "))";
  }
  vorn::ADObject getEnumerationObject(vorn::ADObject& object, const std::string& category, int* cacheOps) override {
    inHand() = object;
    vorn::ADObject target = nothing();
    try {
      target = fetchTarget(object, category, cacheOps);
    } catch (...) {
      inHand() = nothing();
      throw;
    }
    inHand() = nothing();
    if (target.isNull()) VORN_THROW(vorn::NotFoundException, 0, "Object not found");
    return target;
  }
  int getSearchReturnMax(int dflt) override { return bound != 0 ? bound : dflt; }

  // ---- profiles
  std::string getTargetDN(vorn::ADObject& extension, int*) override {
    return extension.getString(AD_MANAGED_BY, std::string());
  }
  std::string fetchCramValue(vorn::ADObject& object, const std::string& name) override {
    return keyword(object, name);
  }
  void loadAttributes(vorn::ADObject& extension, vorn::ADObject& target) override {
    const std::pair<const char*, const std::string*> mapping[] = {{"name", &VORN_UNIXNAME},
                                                                   {"uid", &VORN_UID},
                                                                   {"gid", &VORN_GID},
                                                                   {"home", &VORN_HOMEDIR},
                                                                   {"shell", &VORN_SHELL}};
    for (const auto& m : mapping) {
      const std::string value = keyword(extension, m.first);
      if (!value.empty()) target[*m.second] = value;
    }
  }
  // The profile of an object: in the zone's user or group container, named
  // by its UNIX name, linked to it and holding its UNIX data. Its cn is
  // marked changed when the object's current profile has another name.
  vorn::ADObject makeExtendedObject(vorn::ADObject& object, Binding* binding) override {
    const bool isGroup = object.category() == "Group";
    const std::string name = object.getString(VORN_UNIXNAME, std::string());
    vorn::ADObject profile("CN=" + name + "," + (isGroup ? groupsOf(m_zone) : usersOf(m_zone)));
    profile[AD_OBJECT_CLASS] = "serviceConnectionPoint";
    profile[AD_DISPLAY_NAME] = isGroup ? GROUP_MARKER : USER_MARKER;
    profile[AD_MANAGED_BY] = object.getString(AD_DN, std::string());
    std::list<std::string> keywords = {"name:" + name};
    if (!isGroup) keywords.push_back("uid:" + object.getString(VORN_UID, "0"));
    keywords.push_back("gid:" + object.getString(VORN_GID, "0"));
    profile[AD_KEYWORDS] = keywords;
    int ops = 0;
    vorn::ADObject current = fetchExtension(object, binding, &ops);
    if (!current.isNull() && current.getString(AD_CN, std::string()) == name) {
      profile[AD_CN].addVal(name, false, false);
    } else {
      profile[AD_CN] = name;
    }
    return profile;
  }
  // A zone is its own extension; other objects have the profile that names
  // them in managedBy.
  vorn::ADObject fetchExtension(const vorn::ADObject& object, Binding* binding, int*) override {
    vorn::ADObject o = object;
    const std::string dn = o.getString(AD_DN, std::string());
    if (::strcasecmp(dn.c_str(), m_zone.c_str()) == 0) return o;
    const std::string base = o.category() == "Group" ? groupsOf(m_zone) : usersOf(m_zone);
    return first(binding, "(managedBy=" + vorn::DN::escapeLdapFilterValue(dn) + ")", base);
  }
  Binding* getExtensionBinding(Binding* offered) override { return offered != nullptr ? offered : agentBinding(); }

  // ---- finders
  std::string getUnixIdFilter(int32_t id, const std::string& category, int) override {
    return std::string("(keywords=") + (category == "Group" ? "gid:" : "uid:") + std::to_string(id) + ")";
  }
  std::string getUnixNameFilter(const std::string& name, const std::string&, int) override {
    return "(keywords=name:" + vorn::DN::escapeLdapFilterValue(name) + ")";
  }
  vorn::ADObject findExtByFilter(const std::string& filter, const std::string& category, int*) override {
    return first(nullptr, filter, category == "Group" ? groupsOf(m_zone) : usersOf(m_zone));
  }
  vorn::ADObject findByFilter(const std::string& filter, const std::string& category, int* cacheOps) override {
    vorn::ADObject extension = findExtByFilter(filter, category, cacheOps);
    return extension.isNull() ? extension : fetchTarget(extension, category, cacheOps);
  }

  // The bound getSearchReturnMax answers (0: the caller's default).
  int bound = 0;

 private:
  static VARedarBinding* agentBinding() {
    ADAgent* agent = getADAgent(false, true);
    return agent != nullptr ? agent->getBinding(agent->getJoinedDomain()) : nullptr;
  }
  // The first profile below base matching filter, read past the object
  // cache; an empty handle when none.
  vorn::ADObject first(Binding* binding, const std::string& filter, const std::string& base) {
    Binding* through = binding != nullptr ? binding : agentBinding();
    if (through == nullptr) return nothing();
    VARedarBinding* caching = cachingBindingOf(through);
    vorn::ADObjectList found =
        caching != nullptr ? caching->ADHealingBinding::search(filter, base, profileAttributes(), 1, 0, false, false)
                           : through->search(filter, base, profileAttributes(), 1, 0, false, false);
    return found.isNull() || found.empty() ? nothing() : *found.begin();
  }

  const std::string m_zone;
};

// The process's zone hierarchy while it lives: the zone at depth 1.
class Zone : public vorn::ZoneHierarchy {
 public:
  Zone(env_testing::TestEnv& env, const std::string& zone) : schema(zone), m_env(env) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~Zone() override {
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? &schema : nullptr; }
  int getSchemaDepth(vorn::ExtSchema* s) override { return s == nullptr || s == &schema ? 1 : -1; }
  // Every user with a profile is visible in the zone.
  bool isUserVisible(vorn::ADObject& user, int*) override { return user.attributeExists(VORN_UNIXNAME, true); }
  // Applies the target's profile: the one in hand when it names the
  // object, else the one the zone holds for it.
  void extendObject(vorn::ADObject& object, int* cacheOps) override {
    if (object.isNull()) return;
    vorn::ADObject profile = Schema::inHand();
    const std::string dn = object.getString(AD_DN, std::string());
    if (profile.isNull() || ::strcasecmp(profile.getString(AD_MANAGED_BY, "").c_str(), dn.c_str()) != 0)
      profile = schema.fetchExtension(object, nullptr, cacheOps);
    if (!profile.isNull()) schema.applyExtension(profile, object);
  }

  Schema schema;

 private:
  env_testing::TestEnv& m_env;
};

}  // namespace profile_zone_testing

#endif  // TESTS_SUPPORT_PROFILE_ZONE_TESTING_H_
