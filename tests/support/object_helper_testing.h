// Stand-ins for what the object helpers ask above them: a caching binding
// with canned answers and a connected state, a zone hierarchy of schemas
// that places objects by the zone DN their DN ends with, a zone level whose
// answers a test sets, and an agent with bindings by domain and an object
// cache by GUID. Each records what it was asked; the hierarchy and the agent
// are the process's own while they live. Also the fixture that gives a
// helper test a private /etc/morvex, /var/morvex and /var/log.
#ifndef TESTS_SUPPORT_OBJECT_HELPER_TESTING_H_
#define TESTS_SUPPORT_OBJECT_HELPER_TESTING_H_

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/strutil.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/schema_stub_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace object_helper_testing {

inline vorn::ADObject noObject() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

inline bool isNullHandle(const vorn::ADObject& o) { return o == static_cast<vorn::ADObjectImpl*>(nullptr); }

// The values of one attribute of o (none when o or the attribute is missing).
inline std::vector<std::string> listOf(vorn::ADObject o, const std::string& name) {
  if (o.isNull() || !o.attributeExists(name)) return {};
  const std::list<std::string>& values = o[name].getValues();
  return std::vector<std::string>(values.begin(), values.end());
}

// The DN of what a finder found; "<none>" for a miss.
inline std::string dnOrNone(vorn::ADObject found) { return found.isNull() ? "<none>" : found.getString(AD_DN, ""); }

// The GUID of 32 hex digits.
inline vorn::Guid guidOf(const std::string& hex) {
  vorn::Guid guid;
  vorn::guidFromString(hex, guid.data());
  return guid;
}

// The GUID whose every byte is fill.
inline vorn::Guid guidOf(unsigned char fill) {
  unsigned char bytes[vorn::Guid::SIZE];
  for (unsigned char& b : bytes) b = fill;
  return vorn::Guid(bytes);
}

// An object with a DN and the given attributes (name, value).
inline vorn::ADObject makeObject(const std::string& dn,
                                 const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
  vorn::ADObject o;
  if (!dn.empty()) o[AD_DN] = dn;
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

// A directory object with a DN and a GUID (32 hex digits), read from
// server "dc1" acquired ageSeconds ago.
inline vorn::ADObject makeObject(const std::string& dn, const std::string& guidHex, time_t ageSeconds = 0) {
  vorn::ADObject object;
  object.dn(dn);
  object.setGuid(guidOf(guidHex));
  object.server("dc1");
  object.setAcquired(::time(nullptr) - ageSeconds);
  return object;
}

// A caching binding without a server. Its plain reads serve the canned
// directory (existing DNs; the objects a search finds), which is how a
// canonical name is resolved; its caching fetch serves the canned cache.
// It tells the server name and the connected state the test gives.
class StandInBinding : public VARedarBinding {
 public:
  using VARedarBinding::fetch;
  using VARedarBinding::pagedSearch;
  using VARedarBinding::search;

  StandInBinding() : VARedarBinding(nullptr, "", "SAMDOM.TEST", "", "", false) {}
  StandInBinding(const std::string& serverName, bool connectedMode)
      : VARedarBinding(nullptr, "", "SAMDOM.TEST", "", "", false), server(serverName), connected(connectedMode) {}

  // ---- its state
  // What getServer answers.
  std::string server;
  // False: the binding is in disconnected mode.
  bool connected = true;

  std::string getServer() override { return server; }
  bool isConnectedMode() override { return connected; }

  // ---- the directory behind the binding
  // DNs a base read finds.
  std::vector<std::string> entries;
  // What every subtree search returns.
  std::vector<vorn::ADObject> searchResults;
  // A base read throws vorn::DNSUnavailableException (DNS gone).
  bool dnsDown = false;

  vorn::ADObject fetch(const std::string& dn, const char**, const std::string&, bool) override {
    if (dnsDown) throw vorn::DNSUnavailableException(__FILE__, __LINE__, "DNS is down", "DNSUnavailableException", 0);
    for (const std::string& e : entries)
      if (vorn::toUpper(e) == vorn::toUpper(dn)) return object_helper_testing::makeObject(e);
    VORN_THROW(LDAPNoSuchObjectException, 32, "No such object");
  }
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, bool, bool) override {
    vorn::ADObjectList list;
    for (const vorn::ADObject& o : searchResults) list.insert(list.end(), o);
    return list;
  }

  // ---- the caching side
  struct Fetch {
    std::string dn;
    const char** attributes;
    std::string filter;
    int* cacheOps;
  };
  std::vector<Fetch> fetches;
  // The answers of the caching fetch by DN; a miss is an empty handle.
  std::map<std::string, vorn::ADObject> cached;
  // "category attribute=value" of each negative entry stored.
  std::vector<std::string> negatives;

  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter, int* cacheOps,
                       bool) override {
    fetches.push_back({dn, attributes, filter, cacheOps});
    auto it = cached.find(dn);
    return it == cached.end() ? noObject() : it->second;
  }
  vorn::ADObject storeNegative(const std::string& category, const std::string& attribute,
                               const std::string& value) override {
    negatives.push_back(category + " " + attribute + "=" + value);
    vorn::ADObject o;
    o[VORN_NONEXIST] = "TRUE";
    o[attribute] = value;
    return o;
  }
  PagedObjectList pagedSearch(int, const std::string&, const std::string&, const char**, int, int, int*, bool,
                              bool) override {
    return PagedObjectList();
  }
  void nextPage(PagedObjectList&, int*) override {}
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, int*, bool,
                            bool) override {
    return vorn::ADObjectList();
  }
};

// One zone level: zone objects by UNIX name and by UNIX id, and a failure
// to raise instead (an LDAPException with that code); the extension object
// of every AD object; the target of extension objects and the kind they are
// classified as. Keyword data is the "keywords" attribute, one "name:value"
// per value. The entries of the NIS map lookups. Each answer records how it
// was asked.
class StandInSchema : public schema_stub_testing::SchemaStub {
 public:
  // ---- zone objects
  std::map<std::string, vorn::ADObject> byName;
  std::map<int, vorn::ADObject> byId;
  // What fetchZoneObject answers.
  vorn::ADObject zoneObject = noObject();
  vorn::ADObject fetchZoneObject() override { return zoneObject; }
  // The zone groups of SIDs: getExtensionObjects answers those of the batch
  // it is asked for and records each batch ("a, b").
  std::map<std::string, vorn::ADObject> groupsBySid;
  std::vector<std::string> batches;
  vorn::ADObjectList getExtensionObjects(const std::list<std::string>& sids, Binding*, int*, int) override {
    vorn::ADObjectList found;
    std::string batch;
    for (const std::string& sid : sids) {
      batch += (batch.empty() ? "" : ", ") + sid;
      auto it = groupsBySid.find(sid);
      if (it != groupsBySid.end()) found.insert(found.end(), it->second);
    }
    batches.push_back(batch);
    return found;
  }
  int failWith = 0;
  std::vector<std::string> asked;  // "name <n> <category>" / "id <n> <category>"
  std::vector<const char*> categoryAttributes;

  vorn::ADObject findByUnixName(const std::string& name, const std::string& category, int*) override {
    asked.push_back("name " + name + " " + category);
    fail();
    auto it = byName.find(name);
    if (it != byName.end()) return it->second;
    for (const vorn::ADObject& e : entries) {
      vorn::ADObject o = e;
      if (o.getString(AD_OBJECT_CATEGORY, "") == category && vorn::toLower(o.getString(AD_DESCRIPTION, "")) == vorn::toLower(name))
        return o;
    }
    return noObject();
  }
  vorn::ADObject findByUnixID(int id, const std::string& category, int*) override {
    asked.push_back("id " + std::to_string(id) + " " + category);
    fail();
    auto it = byId.find(id);
    return it == byId.end() ? noObject() : it->second;
  }

  // ---- NIS map entries
  // What findByNssKeyValue answers, by nssText of its key and pairs; what
  // findByNssValue answers, by "attribute=value". A miss is an empty list or
  // handle. Each lookup appends "nss <text> <category> <cs|ci>" or
  // "value <attribute>=<value> <category> <cs|ci>" to asked, and its flags
  // pointer to nssCacheOps.
  std::map<std::string, std::vector<vorn::ADObject>> byKeyValue;
  std::map<std::string, vorn::ADObject> byValue;
  std::vector<int*> nssCacheOps;

  // "<key>|<attribute>=<value>,..." with the pairs in name order.
  static std::string nssText(const std::string& key, const std::map<std::string, std::string>& pairs) {
    std::string text = key + "|";
    for (const auto& pair : pairs) text += (text.back() == '|' ? "" : ",") + pair.first + "=" + pair.second;
    return text;
  }

  vorn::ADObjectList findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                       const std::string& category, int* cacheOps, bool caseSensitive) override {
    const std::string text = nssText(key, pairs);
    asked.push_back("nss " + text + " " + category + (caseSensitive ? " cs" : " ci"));
    nssCacheOps.push_back(cacheOps);
    fail();
    vorn::ADObjectList list;
    auto it = byKeyValue.find(text);
    if (it != byKeyValue.end())
      for (const vorn::ADObject& o : it->second) list.insert(list.end(), o);
    for (const vorn::ADObject& entry : entries)
      if (entryMatches(entry, category, key, pairs, caseSensitive)) list.insert(list.end(), entry);
    return list;
  }

  // ---- fixture map entries, as the zone's map search finds them
  // Entries of every map ("objectCategory" the map's category, the key in
  // "description"). findByNssKeyValue adds, after its canned answers, the
  // entries of the category whose key matches the key (when not empty) and
  // whose attributes match every pair, in list order; findByUnixName
  // answers, after byName, the first entry of the category whose key equals
  // the name without letter case. In a key or a value "*" matches any run
  // of bytes and a backslash makes the next byte literal (or two hex
  // digits one byte); a pattern matches an attribute when it matches one
  // of its values (an absent attribute holds ""); without caseSensitive
  // letter case is ignored.
  std::vector<vorn::ADObject> entries;

  static vorn::ADObject entry(const std::string& category, const std::string& dn, const std::string& key,
                              const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
    vorn::ADObject o;
    o[AD_DN] = dn;
    o[AD_OBJECT_CATEGORY] = category;
    if (!key.empty()) o[AD_DESCRIPTION] = key;
    for (const auto& a : attributes) o[a.first] += a.second;
    return o;
  }

  static bool wildcardMatch(const std::string& pattern, const std::string& value, bool caseSensitive) {
    // The pattern as (byte, is-wildcard) pairs.
    std::vector<std::pair<char, bool>> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '*') {
        tokens.push_back({'*', true});
      } else if (pattern[i] == '\\' && i + 2 < pattern.size() && std::isxdigit(static_cast<unsigned char>(pattern[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(pattern[i + 2]))) {
        tokens.push_back({static_cast<char>(std::stoi(pattern.substr(i + 1, 2), nullptr, 16)), false});
        i += 2;
      } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
        tokens.push_back({pattern[++i], false});
      } else {
        tokens.push_back({pattern[i], false});
      }
    }
    auto same = [caseSensitive](char a, char b) {
      return caseSensitive ? a == b : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // Glob matching with one backtrack point.
    size_t t = 0, v = 0, star = std::string::npos, mark = 0;
    while (v < value.size()) {
      if (t < tokens.size() && !tokens[t].second && same(tokens[t].first, value[v])) {
        ++t;
        ++v;
      } else if (t < tokens.size() && tokens[t].second) {
        star = t++;
        mark = v;
      } else if (star != std::string::npos) {
        t = star + 1;
        v = ++mark;
      } else {
        return false;
      }
    }
    while (t < tokens.size() && tokens[t].second) ++t;
    return t == tokens.size();
  }

  static bool attributeMatches(const vorn::ADObject& entry, const std::string& name, const std::string& pattern,
                               bool caseSensitive) {
    vorn::ADObject o = entry;
    if (!o.attributeExists(name, true)) return wildcardMatch(pattern, "", caseSensitive);
    for (const std::string& v : o[name].getValues())
      if (wildcardMatch(pattern, v, caseSensitive)) return true;
    return false;
  }

  static bool entryMatches(const vorn::ADObject& entry, const std::string& category, const std::string& key,
                           const std::map<std::string, std::string>& pairs, bool caseSensitive) {
    vorn::ADObject o = entry;
    if (o.getString(AD_OBJECT_CATEGORY, "") != category) return false;
    if (!key.empty() && !attributeMatches(entry, AD_DESCRIPTION, key, caseSensitive)) return false;
    for (const auto& pair : pairs)
      if (!attributeMatches(entry, pair.first, pair.second, caseSensitive)) return false;
    return true;
  }

  // ---- zone containers
  // containerName records "container <category> <name>" in asked and
  // answers "CN=<name>,CN=<category>," + containerBase.
  std::string containerBase = "CN=Zone1,CN=Zones,DC=example,DC=com";
  std::string containerName(const std::string& category, Binding*, const std::string& mapName) override {
    asked.push_back("container " + category + " " + mapName);
    return "CN=" + mapName + ",CN=" + category + "," + containerBase;
  }
  // getExtensionBinding records the binding offered and answers
  // extensionBinding when set, else the offered one.
  Binding* extensionBinding = nullptr;
  std::vector<Binding*> offered;
  Binding* getExtensionBinding(Binding* binding) override {
    offered.push_back(binding);
    return extensionBinding != nullptr ? extensionBinding : binding;
  }
  vorn::ADObject findByNssValue(const std::string& attribute, const std::string& value, const std::string& category,
                                int* cacheOps, bool caseSensitive) override {
    asked.push_back("value " + attribute + "=" + value + " " + category + (caseSensitive ? " cs" : " ci"));
    nssCacheOps.push_back(cacheOps);
    fail();
    auto it = byValue.find(attribute + "=" + value);
    return it == byValue.end() ? noObject() : it->second;
  }

  void getCategoryAttributes(const std::string&, std::vector<const char*>& list) override {
    list.insert(list.end(), categoryAttributes.begin(), categoryAttributes.end());
  }

  // ---- extension objects
  // The extension object of every AD object, and the flags it was asked with.
  vorn::ADObject extension = noObject();
  int extensionOps = -1;
  std::string target;          // the answer of getTargetDN
  int kind = 1;                // what setExtensionsApplied sets; 0 sets nothing
  int targetAsked = 0;
  int targetCacheOps = 0;      // the flags of the last getTargetDN
  int ownLoads = 0;
  std::string filterSeen;      // "_ExtensionsFilter" during applyExtension
  bool sameObject = false;     // applyExtension was given one object twice

  vorn::ADObject fetchExtension(const vorn::ADObject&, Binding*, int* cacheOps) override {
    extensionOps = cacheOps ? *cacheOps : -1;
    return extension;
  }
  std::string getTargetDN(vorn::ADObject&, int* cacheOps) override {
    ++targetAsked;
    targetCacheOps = cacheOps == nullptr ? -1 : *cacheOps;
    return target;
  }
  std::string fetchCramValue(vorn::ADObject& object, const std::string& name) override {
    if (!object.attributeExists("keywords", true)) return "";
    for (const std::string& v : object["keywords"].getValues())
      if (v.compare(0, name.size() + 1, name + ":") == 0) return v.substr(name.size() + 1);
    return "";
  }
  void setExtensionsApplied(vorn::ADObject& object) override {
    if (kind != 0 && !object.isNull() && !object.attributeExists(VORN_EXT_APPLIED, true))
      object[VORN_EXT_APPLIED] = kind;
  }
  void applyExtension(vorn::ADObject& object, vorn::ADObject& target) override {
    ++ownLoads;
    filterSeen = object.getString(VORN_EXT_FILTER, "");
    sameObject = object == target;
    object[VORN_OBJ_EXTENDED] = object.guid().toString();
  }

 private:
  void fail() {
    if (failWith != 0) VORN_THROW(LDAPException, failWith, "zone search failed");
  }
};

// The process's zone hierarchy while it lives: one schema per depth (null
// entries allowed), depth 1 the joined zone. An object belongs to the depth
// of the first zone DN its DN ends with; the container category gets the
// zone attributes the test gives.
class StandInZones : public vorn::ZoneHierarchy {
 public:
  explicit StandInZones(env_testing::TestEnv& env, std::vector<vorn::ExtSchema*> depths = {})
      : schemas(std::move(depths)), m_env(env) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~StandInZones() override {
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }

  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override {
    if (depth >= schemas.size()) {
      if (depth == 1) return nullptr;  // no zone joined
      VORN_THROW(vorn::SystemException, 0, "Cannot load parent zones");
    }
    return schemas[depth];
  }
  int getSchemaDepth(vorn::ExtSchema* schema) override {
    if (schema == nullptr) return static_cast<int>(schemas.size()) - 1;
    for (size_t depth = 0; depth < schemas.size(); ++depth)
      if (schemas[depth] == schema) return static_cast<int>(depth);
    return -1;
  }
  int getZoneDepth(vorn::ADObject& object) override {
    const std::string dn = object.getString(AD_DN, "");
    for (const std::pair<std::string, int>& zone : zones) {
      const std::string& zoneDN = zone.first;
      if (dn.size() >= zoneDN.size() && dn.compare(dn.size() - zoneDN.size(), zoneDN.size(), zoneDN) == 0)
        return zone.second;
    }
    return -1;
  }
  void addZoneAttributes(const std::string& category, std::vector<const char*>& list) override {
    if (category == "Container") list.insert(list.end(), containerAttrs.begin(), containerAttrs.end());
  }
  bool isHierarchical() override { return hierarchical; }
  // The zone sees exactly the UNIX names listed.
  bool isUserVisible(vorn::ADObject& user, int*) override {
    return visible.count(user.getString(VORN_UNIXNAME, "")) != 0;
  }

  std::vector<vorn::ExtSchema*> schemas;
  std::set<std::string> visible;
  std::vector<std::pair<std::string, int>> zones;  // zone DN, depth
  std::vector<const char*> containerAttrs;
  bool hierarchical = false;

 private:
  env_testing::TestEnv& m_env;
};

// The role cache while it lives: enabled, with the answers the test sets
// (a user's rights and visibility, or no assignment; the restricted shell
// and its cut-off); every question raises when raise is set. Counts the
// rights questions and keeps the last one's remembered flag.
class StandInRoles : public sam::SamReader {
 public:
  explicit StandInRoles(env_testing::TestEnv& env) : m_env(env) { env.put(sam::SAM_READER, this); }
  ~StandInRoles() override {
    if (sam::SAM_READER.get() == this) m_env.put(sam::SAM_READER, nullptr);
  }
  bool on = true;
  bool answers = true;
  uint32_t rights = 7;
  bool visible = true;
  bool sandboxed = false;
  time_t cutoff = 0;
  bool raise = false;
  int asked = 0;
  bool lastRemembered = false;

 protected:
  bool enabled() override { return on; }
  bool getSysRights(vorn::ADObject&, uint32_t& sysrights, bool& isVisible, bool remembered) override {
    ++asked;
    lastRemembered = remembered;
    check();
    if (!answers) return false;
    sysrights = rights;
    isVisible = visible;
    return true;
  }
  bool isSandBoxed(vorn::ADObject&, bool) override {
    check();
    return sandboxed;
  }
  time_t nextCutoff(vorn::ADObject&, bool) override { return cutoff; }

 private:
  void check() {
    if (raise) throw std::runtime_error("role cache unreadable");
  }

  env_testing::TestEnv& m_env;
};

// The group helper while it lives: knows the groups of gids.
class StandInGroups : public vorn::GroupObjectHelper {
 public:
  explicit StandInGroups(env_testing::TestEnv& env) : m_env(env) { env.put(vorn::GROUP_OBJECT_HELPER, this); }
  ~StandInGroups() override {
    if (vorn::GROUP_OBJECT_HELPER.get() == this) m_env.put(vorn::GROUP_OBJECT_HELPER, nullptr);
  }
  std::map<uint32_t, vorn::ADObject> byGid;
  vorn::ADObject findGroupByGID(uint32_t gid, bool, int*) override {
    auto it = byGid.find(gid);
    return it == byGid.end() ? noObject() : it->second;
  }

 private:
  env_testing::TestEnv& m_env;
};

// Makes agent the helper tests' agent and puts it in env's agent place:
// joined to EXAMPLE.COM, bindings by domain only as the test gives them
// (upper-cased; "$" the global catalog; a domain given a null binding has
// none; an unknown one throws as the agent does) and objects by GUID only as
// the test puts them (fresh ones, and copies kept in the object cache that
// only a lookup ignoring the ages finds).
inline void standInForHelpers(standin_agent::StandInAgent& agent, env_testing::TestEnv& env) {
  agent.setJoinedDomain("EXAMPLE.COM");
  agent.answerBindingsFromTable();
  agent.answerFindByGuidFromTable();
  agent.install(env);
}

// Private configuration, index and log directories, the log at TRACE in
// log_testing::TEST_LOG, the cache on; m_env takes the stand-ins a test puts
// (the hierarchy, the agent) away after it. A test empties the helper
// indexes it uses in its SetUp.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    configure("");
    vorn::gNoCacheMode.reset();
    ASSERT_FALSE(vorn::gNoCacheMode.isSet());
  }
  // The log lines and keys (one "key: value" per line).
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static std::vector<std::string> lines(const char* logger) { return log_testing::loggerLines(logger); }
  static bool hasLine(const char* logger, const std::string& line) {
    return log_testing::contains(lines(logger), line);
  }
  // The lines the logger wrote after the first from of them.
  static std::vector<std::string> linesAfter(const char* logger, size_t from) {
    std::vector<std::string> all = lines(logger);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
};

// The zone of depth 1 in JoinedZoneTest.
constexpr const char* JOINED_ZONE = "CN=Zone1,CN=Zones,DC=example,DC=com";

// A helper test whose zone hierarchy has depth 1, the zone JOINED_ZONE, in
// m_schema (depth 0 has none).
class JoinedZoneTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_zones.schemas = {nullptr, &m_schema};
    m_zones.zones = {{JOINED_ZONE, 1}};
  }

  StandInSchema m_schema;
  StandInZones m_zones{m_env};
};

}  // namespace object_helper_testing

#endif  // TESTS_SUPPORT_OBJECT_HELPER_TESTING_H_
