// An in-memory user directory for tests, standing in the test's environment
// while it lives below the process's user helper (the joined zone's schema
// answers users by UNIX name and uid) with a stand-in agent (agent(): not
// started, joined to EXAMPLE.COM unless told otherwise, no NTLM map)
// answering group memberships. Names are classified and Kerberos names
// computed by the agent core's real rules: a user's principal comes from its
// "_dn", userPrincipalName and sAMAccountName.
#ifndef TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_
#define TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_

#include <strings.h>
#include <sys/stat.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/properties.h"
#include "support/env_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace user_directory_testing {

struct User {
  std::string unixName;
  unsigned uid;
  unsigned gid;
  std::string sam;
  std::string dn;  // e.g. CN=bob,CN=Users,DC=example,DC=com
  std::string upn;
  // The Kerberos name the agent's rules are to give. add() fills an empty dn
  // from it: CN=<sam>,CN=Users under the domain of its realm.
  std::string principal;
  std::set<std::string> groups;  // sAMAccountName@domain as listed
};

// The directory sits below the real user helper: while it lives the zone
// hierarchy holds one joined zone (depth 1) whose schema answers UNIX names
// (letter case ignored; the object carries the name as asked), uids and
// zone UPNs from the table, and the agent has no binding, so the helper's
// directory steps find nothing. Without private mounts it keeps the helper's
// indexes off (no-cache mode), so no index file of the machine is touched.
class FakeUserDirectory {
 public:
  explicit FakeUserDirectory(env_testing::TestEnv& env, const std::string& joined = "EXAMPLE.COM")
      : m_env(env), m_schema(*this), m_zones(m_schema) {
    m_agent.setJoinedDomain(joined);
    answer();
    m_privateIndexes = privateIndexDirectory();
    if (!m_privateIndexes) vorn::gNoCacheMode.set();
    install();
  }
  ~FakeUserDirectory() {
    uninstall();
    if (!m_privateIndexes) vorn::gNoCacheMode.reset();
  }
  // Puts the directory below the helper again; takes it away (no zone, no
  // agent).
  void install() {
    m_env.put(vorn::ZONE_HIERARCHY, &m_zones);
    m_agent.install(m_env);
  }
  void uninstall() {
    m_agent.uninstall();
    if (vorn::ZONE_HIERARCHY.get() == &m_zones) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  // The directory's agent, for the answers a test adds.
  standin_agent::StandInAgent& agent() { return m_agent; }
  FakeUserDirectory(const FakeUserDirectory&) = delete;
  FakeUserDirectory& operator=(const FakeUserDirectory&) = delete;

  // A user; one without a dn gets the one its principal implies, so that
  // the real Kerberos name rules give that principal (sAMAccountName, or
  // the UPN's name when its suffix is the dn's domain, @ the dn's domain).
  void add(const User& user) {
    m_users.push_back(user);
    User& u = m_users.back();
    const std::string::size_type at = u.principal.rfind('@');
    if (!u.dn.empty() || at == std::string::npos) return;
    const std::string cn = u.sam.empty() ? u.principal.substr(0, at) : u.sam;
    u.dn = "CN=" + cn + ",CN=Users," + vorn::DN::domainToDN(u.principal.substr(at + 1));
  }
  // A cached negative answer for this name and uid.
  void addNegative(const std::string& name, unsigned uid) {
    m_negativeNames.insert(name);
    m_negativeUids.insert(uid);
  }
  // Puts the UPN suffix on the real "kelvard.excluded.upn.suffixes" of the
  // loaded configuration (in memory: the next reload of the configuration
  // drops it), so that names with that suffix are refused.
  void block(const std::string& suffix) {
    m_blockedSuffixes.push_back(suffix);
    vorn::Props()->setValueList(vorn::PN::UPN_BLOCK, m_blockedSuffixes);
  }
  // The user helper's index states.
  void setPopulating() { vorn::UserObjectHelper::getInstance()->setPopulating(); }
  void setIndexComplete() { vorn::UserObjectHelper::getInstance()->setIndexComplete(); }

  int lookups = 0;  // the user lookups by UNIX name and by uid that reached the table
  // splitUserPrincipal calls: the name classifier asks once for each name
  // that reaches its UPN step (one not settled as a DN, GUID, SID or NTLM name).
  // The helper's own classification of a UNIX name the table did not
  // answer is not counted.
  int classifications = 0;

  // The user helper's answers.
  vorn::ADObject findUserByName(const std::string& name, int cacheFlags, bool allowForeign, bool unixOnly) {
    return vorn::UserObjectHelper::getInstance()->findUserByName(name, &cacheFlags, allowForeign, unixOnly);
  }
  vorn::ADObject findUserByUID(uid_t uid, int cacheFlags) {
    return vorn::UserObjectHelper::getInstance()->findUserByUID(static_cast<int32_t>(uid), &cacheFlags);
  }

 private:
  // The agent's answers: the names classified by the agent's own rules
  // (counted), the memberships of the table, no binding for any domain (the
  // helper's directory steps find nothing).
  void answer() {
    m_agent.onSplitUserPrincipal([this](const std::string& upn, std::string& name, std::string& domain,
                                        bool checkBlocked) {
      if (upn != m_lastUnixMiss) ++classifications;
      return m_agent.agentSplitUserPrincipal(upn, name, domain, checkBlocked);
    });
    m_agent.onUserInGroups([this](const std::string& user, const std::list<std::string>& groups, int, int) {
      for (const User& u : m_users)
        if (::strcasecmp(u.unixName.c_str(), user.c_str()) == 0)
          for (const std::string& g : groups)
            if (u.groups.count(g)) return true;
      return false;
    });
    m_agent.onGetBinding([](const std::string&) -> VARedarBinding* { return nullptr; });
  }

  class Schema : public object_helper_testing::StandInSchema {
   public:
    explicit Schema(FakeUserDirectory& directory) : m_directory(directory) {}
    vorn::ADObject findByUnixName(const std::string& name, const std::string&, int*) override {
      ++m_directory.lookups;
      m_directory.m_lastUnixMiss = name;
      if (m_directory.m_negativeNames.count(name)) return negative(VORN_UNIXNAME, name);
      for (const User& u : m_directory.m_users)
        if (::strcasecmp(u.unixName.c_str(), name.c_str()) == 0) {
          m_directory.m_lastUnixMiss.clear();
          vorn::ADObject o = object(u);
          o[VORN_UNIXNAME] = name;
          return o;
        }
      return object_helper_testing::noObject();
    }
    vorn::ADObject findByUnixID(int id, const std::string&, int*) override {
      ++m_directory.lookups;
      const unsigned uid = static_cast<unsigned>(id);
      if (m_directory.m_negativeUids.count(uid)) return negative(VORN_UID, std::to_string(uid));
      for (const User& u : m_directory.m_users)
        if (u.uid == uid) return object(u);
      return object_helper_testing::noObject();
    }
    vorn::ADObject findByUPN(const std::string& upn, const std::string&, int*) override {
      for (const User& u : m_directory.m_users)
        if (!u.upn.empty() && ::strcasecmp(u.upn.c_str(), upn.c_str()) == 0) return object(u);
      return object_helper_testing::noObject();
    }
    std::string getSchemaName() override { return "test"; }

   private:
    FakeUserDirectory& m_directory;
  };
  class Zones : public vorn::ZoneHierarchy {
   public:
    explicit Zones(Schema& schema) : m_schema(schema) {}
    vorn::ExtSchema* getSchema(unsigned depth, Binding*) override {
      if (depth == 1) return &m_schema;
      if (depth == 0) return nullptr;
      VORN_THROW(vorn::SystemException, 0, "Cannot load parent zones");
    }
    int getSchemaDepth(vorn::ExtSchema* schema) override { return schema == nullptr || schema == &m_schema ? 1 : -1; }

   private:
    Schema& m_schema;
  };

  // /var/morvex is a mount of its own (a test's private directory).
  static bool privateIndexDirectory() {
    struct stat dir;
    struct stat parent;
    return ::stat("/var/morvex", &dir) == 0 && ::stat("/var", &parent) == 0 && dir.st_dev != parent.st_dev;
  }
  static vorn::ADObject negative(const std::string& attribute, const std::string& value) {
    vorn::ADObject o;
    o[VORN_NONEXIST] = "TRUE";
    o[attribute] = value;
    return o;
  }
  static vorn::ADObject object(const User& u) {
    vorn::ADObject o;
    if (!u.dn.empty()) o[AD_DN] = u.dn;
    o[VORN_UNIXNAME] = u.unixName;
    o[VORN_UID] = std::to_string(u.uid);
    o[VORN_GID] = std::to_string(u.gid);
    if (!u.sam.empty()) o[AD_USERNAME] = u.sam;
    if (!u.upn.empty()) o[AD_USER_PRINCIPAL_NAME] = u.upn;
    return o;
  }

  std::vector<User> m_users;
  std::set<std::string> m_negativeNames;
  vorn::ValueList m_blockedSuffixes;
  std::set<unsigned> m_negativeUids;
  std::string m_lastUnixMiss;
  bool m_privateIndexes = false;
  env_testing::TestEnv& m_env;
  standin_agent::StandInAgent m_agent;
  Schema m_schema;
  Zones m_zones;
};

}  // namespace user_directory_testing

#endif  // TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_
