// The NIS map helper base over a stand-in zone chain: prepare extends an
// entry as one of its map and leaves no extension filter behind, the key
// lookup's letter-case rule, the first of several matches and its log, the
// name-then-alias retry, what each lookup hands to the schema of the joined
// zone, and a chain without a joined zone.
#include "juvo/base/include/nismapobjecthelper.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::makeObject;
using object_helper_testing::StandInSchema;
using vorn::ADAttribute;
using vorn::ADObject;
using vorn::ADObjectList;

const char* const LOGGER = "base.objecthelper.nismap";
const std::string SERVICES = "CN=services,CN=Zone1,CN=Zones,DC=example,DC=com";
const std::string HOSTS = "CN=hosts,CN=Zone1,CN=Zones,DC=example,DC=com";

// A map helper built as the per-map getters build theirs. Its lookup slots
// record each call before doing the base's work, which shows that the
// lookups reach one another through the virtual table.
class MapHelper : public vorn::NisMapObjectHelper {
 public:
  MapHelper(const std::string& category, const std::string& map, int type, bool caseSensitive)
      : NisMapObjectHelper(category, map, type, caseSensitive) {}

  std::vector<std::string> calls;  // "<slot> <key>|<pairs>"

  ADObjectList findNSSObjectsByKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                        int* cacheOps) override {
    calls.push_back("all " + StandInSchema::nssText(key, pairs));
    return NisMapObjectHelper::findNSSObjectsByKeyValue(key, pairs, cacheOps);
  }
  ADObject findNSSObjectByKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                   int* cacheOps) override {
    calls.push_back("first " + StandInSchema::nssText(key, pairs));
    return NisMapObjectHelper::findNSSObjectByKeyValue(key, pairs, cacheOps);
  }
  ADObject findNSSObjectByKeyAttrValue(const std::string& key, const std::string& attribute,
                                       const std::string& value, int* cacheOps) override {
    calls.push_back("pair " + key + "|" + attribute + "=" + value);
    return NisMapObjectHelper::findNSSObjectByKeyAttrValue(key, attribute, value, cacheOps);
  }
};

// The zone chain, recording each extension: the "_ExtensionsFilter" the
// object held then, the flags pointer, whether it was the object prepared.
class RecordingZones : public object_helper_testing::StandInZones {
 public:
  using object_helper_testing::StandInZones::StandInZones;
  std::vector<std::string> filters;
  std::vector<int*> cacheOps;
  ADObject extended = object_helper_testing::noObject();
  bool failExtension = false;

  void extendObject(ADObject& object, int* ops) override {
    filters.push_back(object.attributeExists(VORN_EXT_FILTER) ? object.getString(VORN_EXT_FILTER, "") : "<none>");
    cacheOps.push_back(ops);
    extended = object;
    if (failExtension) VORN_THROW(vorn::SystemException, 0, "zone data unreadable");
  }
};

class NisMapTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_zones.schemas = {nullptr, &m_schema};
  }

  // The lines the logger writes while f runs.
  template <class F>
  std::vector<std::string> logged(F f) {
    const size_t before = lines(LOGGER).size();
    f();
    return linesAfter(LOGGER, before);
  }

  StandInSchema m_schema;
  RecordingZones m_zones{m_env};
  MapHelper m_services{"ipService", "service", 12, true};
  MapHelper m_hosts{"ipHost", "host", 10, false};
};

TEST_F(NisMapTest, PrepareExtendsAsAnEntryOfTheMapAndRemovesTheFilter) {
  struct Case {
    const char* what;
    bool hosts;
    const char* marker;      // attribute set before prepare ("" none)
    const char* value;       // its value ("" leaves it without one)
    bool fails;              // the extension throws
    const char* filterSeen;  // "" when no extension is expected
  };
  const Case cases[] = {
      {"service entry", false, "", "", false, "12"},
      {"host entry", true, "", "", false, "10"},
      {"failing extension", false, "", "", true, "12"},
      {"negative marker without a value", false, VORN_NONEXIST.c_str(), "", false, "12"},
      {"negative entry", false, VORN_NONEXIST.c_str(), "TRUE", false, ""},
      {"fake entry", true, VORN_IS_FAKEOBJECT.c_str(), "TRUE", false, ""},
  };
  for (const Case& c : cases) {
    m_zones.filters.clear();
    m_zones.cacheOps.clear();
    m_zones.failExtension = c.fails;
    MapHelper& helper = c.hosts ? m_hosts : m_services;
    ADObject entry = makeObject((c.hosts ? "CN=web," + HOSTS : "CN=telnet," + SERVICES), {{AD_DESCRIPTION, "x"}});
    if (*c.marker) {
      ADAttribute& marker = entry[c.marker];  // present, possibly without a value
      if (*c.value) marker = c.value;
    }
    const size_t attributes = entry.size();
    ADObject previous = object_helper_testing::noObject();
    int ops = 7;
    if (c.fails) {
      EXPECT_THROW(helper.prepare(entry, previous, &ops), vorn::SystemException) << c.what;
    } else {
      helper.prepare(entry, previous, &ops);
    }
    EXPECT_FALSE(entry.attributeExists(VORN_EXT_FILTER)) << c.what;
    EXPECT_EQ(attributes, entry.size()) << c.what;
    if (*c.filterSeen == '\0') {
      EXPECT_TRUE(m_zones.filters.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(std::vector<std::string>{c.filterSeen}, m_zones.filters) << c.what;
    EXPECT_EQ(std::vector<int*>{&ops}, m_zones.cacheOps) << c.what;
    EXPECT_TRUE(m_zones.extended == entry) << c.what;
    EXPECT_EQ(7, ops) << c.what;
  }
}

TEST_F(NisMapTest, KeyLookupFollowsTheLetterCaseRuleOfTheMap) {
  struct Case {
    const char* what;
    bool hosts;
    const char* key;
    const char* found;        // the name the directory search matches ("" none)
    const char* description;  // of the entry it finds (nullptr: none)
    const char* asked;
    bool returned;
  };
  const Case cases[] = {
      {"service in another letter case", false, "Telnet", "Telnet", "telnet", "name Telnet ipService", false},
      {"service exactly", false, "telnet", "telnet", "telnet", "name telnet ipService", true},
      {"service without a description", false, "echo", "echo", nullptr, "name echo ipService", false},
      {"service not found", false, "ftp", "", nullptr, "name ftp ipService", false},
      {"host asked lower-cased", true, "WEB", "web", "web", "name web ipHost", true},
      {"host whose description differs in case", true, "Web", "web", "WEB", "name web ipHost", true},
  };
  for (const Case& c : cases) {
    m_schema.asked.clear();
    m_schema.byName.clear();
    ADObject entry = makeObject("CN=entry," + (c.hosts ? HOSTS : SERVICES));
    if (c.description) entry[AD_DESCRIPTION] = c.description;
    if (*c.found) m_schema.byName[c.found] = entry;
    int ops = 1;
    ADObject result = (c.hosts ? m_hosts : m_services).findNSSObjectByKey(c.key, &ops);
    EXPECT_EQ(std::vector<std::string>{c.asked}, m_schema.asked) << c.what;
    // The comparison reads the entry without adding a description to it.
    EXPECT_EQ(c.description != nullptr, entry.attributeExists(AD_DESCRIPTION)) << c.what;
    if (c.returned) {
      EXPECT_TRUE(result == entry) << c.what;
    } else {
      EXPECT_TRUE(result.isNull()) << c.what;
    }
  }
}

TEST_F(NisMapTest, SeveralMatchesAreLoggedAndTheFirstIsReturned) {
  struct Case {
    int matches;
    std::vector<std::string> lines;
  };
  const std::string a = "CN=a," + SERVICES, b = "CN=b," + SERVICES, c3 = "CN=c," + SERVICES;
  const Case cases[] = {
      {0, {}},
      {1, {"DEBUG Returned the first item " + a}},
      {3,
       {"DEBUG Duplicated nis items " + a, "DEBUG Duplicated nis items " + b, "DEBUG Duplicated nis items " + c3,
        "DEBUG Returned the first item " + a}},
  };
  const std::map<std::string, std::string> pairs = {{"port", "23"}, {"protocol", "tcp"}};
  for (const Case& c : cases) {
    std::vector<ADObject> entries = {makeObject(a), makeObject(b), makeObject(c3)};
    entries.resize(static_cast<size_t>(c.matches));
    m_schema.byKeyValue[StandInSchema::nssText("telnet", pairs)] = entries;
    ADObject result = object_helper_testing::noObject();
    int ops = 1;
    EXPECT_EQ(c.lines, logged([&] { result = m_services.findNSSObjectByKeyValue("telnet", pairs, &ops); }))
        << c.matches << " matches";
    if (c.matches == 0) {
      EXPECT_TRUE(result.isNull());
    } else {
      EXPECT_TRUE(result == entries.front()) << c.matches << " matches";
    }
    // The list comes from this object's own slot.
    EXPECT_EQ("all telnet|port=23,protocol=tcp", m_services.calls.back());
  }
}

TEST_F(NisMapTest, NameOrAliasAsksTheAliasOnlyAfterTheNameFoundNothing) {
  const std::string nameAsk = "nss |name=smtp ipService cs", aliasAsk = "nss |aliases=smtp ipService cs";
  const std::string retry = "DEBUG name 'smtp' not found in attr 'name'. Try in attr 'aliases' ...";
  const std::string first = "DEBUG Returned the first item ";
  struct Case {
    const char* what;
    bool byName, byAlias;
    bool nameBodyEmpty;  // the name lookup answers an object without data
    std::vector<std::string> asked;
    std::vector<std::string> lines;
    const char* result;  // the DN returned, "" none
  };
  const Case cases[] = {
      {"by name", true, true, false, {nameAsk}, {first + "CN=by name"}, "CN=by name"},
      {"by alias", false, true, false, {nameAsk, aliasAsk}, {retry, first + "CN=by alias"}, "CN=by alias"},
      {"name answers an empty body", false, true, true, {nameAsk, aliasAsk}, {first, retry, first + "CN=by alias"},
       "CN=by alias"},
      {"neither", false, false, false, {nameAsk, aliasAsk}, {retry}, ""},
  };
  for (const Case& c : cases) {
    m_schema.asked.clear();
    m_schema.byKeyValue.clear();
    if (c.byName) m_schema.byKeyValue["|name=smtp"] = {makeObject("CN=by name")};
    if (c.nameBodyEmpty) m_schema.byKeyValue["|name=smtp"] = {ADObject()};
    if (c.byAlias) m_schema.byKeyValue["|aliases=smtp"] = {makeObject("CN=by alias")};
    ADObject result = object_helper_testing::noObject();
    int ops = 1;
    EXPECT_EQ(c.lines, logged([&] { result = m_services.findNSSObjectByNameOrAlias("smtp", "name", "aliases", &ops); }))
        << c.what;
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
    EXPECT_EQ(c.result, result.isNull() ? std::string() : result.getString(AD_DN, "")) << c.what;
  }

  // A failing name lookup is no miss: nothing is asked of the alias.
  m_schema.asked.clear();
  m_schema.failWith = 81;
  int ops = 1;
  EXPECT_THROW(m_services.findNSSObjectByNameOrAlias("smtp", "name", "aliases", &ops), LDAPException);
  EXPECT_EQ(std::vector<std::string>{nameAsk}, m_schema.asked);
}

TEST_F(NisMapTest, LookupsHandTheMapAndTheFlagsToTheJoinedZone) {
  struct Case {
    const char* what;
    std::function<void(int*)> lookup;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"one pair on a case-sensitive map",
       [&](int* ops) { m_services.findNSSObjectByKeyAttrValue("telnet", "port", "23", ops); },
       {"nss telnet|port=23 ipService cs"}},
      {"one pair on the hosts map",
       [&](int* ops) { m_hosts.findNSSObjectByKeyAttrValue("", "address", "10.0.0.1", ops); },
       {"nss |address=10.0.0.1 ipHost ci"}},
      {"all entries for a key and pairs",
       [&](int* ops) { m_hosts.findNSSObjectsByKeyValue("web", {{"address", "10.0.0.1"}, {"name", "web"}}, ops); },
       {"nss web|address=10.0.0.1,name=web ipHost ci"}},
      {"one entry by value", [&](int* ops) { m_services.findNSSObjectByValue("port", "23", ops); },
       {"value port=23 ipService cs"}},
  };
  for (const Case& c : cases) {
    m_schema.asked.clear();
    m_schema.nssCacheOps.clear();
    int ops = 0x13;
    c.lookup(&ops);
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
    EXPECT_EQ(std::vector<int*>{&ops}, m_schema.nssCacheOps) << c.what;
    EXPECT_EQ(0x13, ops) << c.what;
  }
  // The pair lookup goes through the helper's own slots, one pair each.
  m_services.calls.clear();
  int ops = 1;
  m_services.findNSSObjectByKeyAttrValue("telnet", "port", "23", &ops);
  EXPECT_EQ((std::vector<std::string>{"pair telnet|port=23", "first telnet|port=23", "all telnet|port=23"}),
            m_services.calls);
}

TEST_F(NisMapTest, WithoutAJoinedZoneEveryLookupFindsNothing) {
  m_zones.schemas = {};
  m_schema.byName["telnet"] = makeObject("CN=telnet," + SERVICES, {{AD_DESCRIPTION, "telnet"}});
  m_schema.byKeyValue["telnet|port=23"] = {makeObject("CN=telnet," + SERVICES)};
  m_schema.byKeyValue["|name=telnet"] = {makeObject("CN=telnet," + SERVICES)};
  m_schema.byValue["port=23"] = makeObject("CN=telnet," + SERVICES);
  struct Case {
    const char* what;
    std::function<bool(int*)> foundSomething;
  };
  const Case cases[] = {
      {"by key", [&](int* ops) { return !m_services.findNSSObjectByKey("telnet", ops).isNull(); }},
      {"all by key and pairs",
       [&](int* ops) {
         ADObjectList all = m_services.findNSSObjectsByKeyValue("telnet", {{"port", "23"}}, ops);
         return !all.isNull() && !all.empty();
       }},
      {"first by key and pairs",
       [&](int* ops) { return !m_services.findNSSObjectByKeyValue("telnet", {{"port", "23"}}, ops).isNull(); }},
      {"by one pair",
       [&](int* ops) { return !m_services.findNSSObjectByKeyAttrValue("telnet", "port", "23", ops).isNull(); }},
      {"by name or alias",
       [&](int* ops) { return !m_services.findNSSObjectByNameOrAlias("telnet", "name", "aliases", ops).isNull(); }},
      {"by value", [&](int* ops) { return !m_services.findNSSObjectByValue("port", "23", ops).isNull(); }},
  };
  for (const Case& c : cases) {
    int ops = 1;
    EXPECT_FALSE(c.foundSomething(&ops)) << c.what;
  }
  EXPECT_TRUE(m_schema.asked.empty()) << log_testing::joined(m_schema.asked);
}

// The family's ages: the map's own key, else the plain key, else 3600 and 5
// seconds; units as the time settings take them.
TEST_F(NisMapTest, AgesComeFromTheMapKeyThenThePlainKey) {
  struct Case {
    const char* keys;
    const char* map;
    int expire;
    int refresh;
  };
  const Case cases[] = {
      {"", "netgroup", 3600, 5},
      {"", "host", 3600, 5},
      {"kelvard.cache.expires: 100\nkelvard.cache.refresh: 9\n", "netgroup", 100, 9},
      {"kelvard.cache.expires: 100\nkelvard.cache.expires.host: 2m\n", "host", 120, 5},
      {"kelvard.cache.expires: 100\nkelvard.cache.expires.host: 2m\n", "service", 100, 5},
      {"kelvard.cache.refresh.netgroup: 1h\n", "netgroup", 3600, 3600},
      {"kelvard.cache.refresh.netgroup: 1h\n", "automount", 3600, 5},
      {"kelvard.cache.expires.service: -1\n", "service", -1, 5},
  };
  for (const Case& c : cases) {
    configure(c.keys);
    MapHelper helper("x", c.map, 7, true);
    EXPECT_EQ(c.expire, helper.getExpireAge()) << c.map << " with " << c.keys;
    EXPECT_EQ(c.refresh, helper.getRefreshAge()) << c.map << " with " << c.keys;
    // The expiry test reads the same ages through the helper's slots.
    vorn::ObjectHelper& base = helper;
    EXPECT_EQ(c.expire, base.getExpireAge()) << c.map;
  }
}

}  // namespace
