// The schema base's enumeration walks, cache population, target reads,
// extension-object writes and finders, without a directory: a test agent
// over real object caches whose look-ups by DN answer canned objects, a
// caching binding whose paged searches serve canned pages, a plain binding
// that records the writes it is asked for, and a zone hierarchy of test
// schemas whose hierarchical flag the cases set.
#include "juvo/base/include/extschema.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/properties.h"
#include "support/agent_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;
using vorn::SessionData;

// The domain given to both the caching binding and the test agent. The canned DNs are written out
// under DC=samdom,DC=test and do not derive from it, so a change here needs the same change in
// them.
const char* const DOMAIN = "SAMDOM.TEST";
// Name of the logger whose lines schemaLines() collects. configure() sets the matching key
// log.base.schema to TRACE, and the two must stay in step or no expected line is found.
const char* const LOGGER = "base.schema";
// Container of every generated profile. WalkSchema also answers it as the enumeration base, so it
// shows up in the recorded searches as well as in the DNs.
const std::string GROUPS = "CN=Groups,CN=zone,DC=samdom,DC=test";

ADObject none() { return ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

// The same number gives a group and its profile the same cn in different containers: groupDn(3) is
// under CN=Users and profileDn(3) under GROUPS. A recorded DN therefore tells which of the two was
// read.
std::string groupDn(int i) { return "CN=g" + std::to_string(i) + ",CN=Users,DC=samdom,DC=test"; }
std::string profileDn(int i) { return "CN=g" + std::to_string(i) + "," + GROUPS; }

// An enumerated entry: a profile with its DN, a GUID and the given
// attributes; "kind" tells the test schema how to translate it.
ADObject entry(const std::string& dn, const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
  // Counts over the whole process, so entries differ in the last GUID byte: the first gets 1. It
  // is one byte wide and would repeat after 256 entries. Distinct GUIDs matter because the USN
  // mark on a target is keyed by the profile's GUID.
  static unsigned char next = 0;
  unsigned char bytes[vorn::Guid::SIZE] = {0xe5};
  bytes[15] = ++next;
  ADObject o;
  o.setGuid(vorn::Guid(bytes));
  // The DN is set twice, on the object itself and as the AD_DN attribute, since the two are
  // separate stores and the recorders here read the attribute.
  o.dn(dn);
  o[AD_DN] = dn;
  // Assignment sets one value per name. A case that needs several values, such as keywords,
  // appends the others afterwards with addVal.
  for (const auto& a : attributes) o[a.first] = a.second;
  return o;
}

// A directory group with its UNIX name and gid.
ADObject group(const std::string& dn, const std::string& name, int gid) {
  // Unlike entry(), no GUID is set here. The category, class, UNIX name and gid make it a complete
  // target; taking the gid away is enough to have fetchTarget refuse it.
  ADObject o;
  o.dn(dn);
  o[AD_DN] = dn;
  o[AD_OBJECT_CATEGORY] = "CN=Group,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  o[AD_OBJECT_CLASS] = "group";
  o[VORN_GROUPNAME] = name;
  o[VORN_GID] = gid;
  return o;
}

// A caching binding without a server whose paged searches serve the
// canned pages; each request is recorded.
class PagedBinding : public VARedarBinding {
 public:
  PagedBinding() : VARedarBinding(nullptr, "", DOMAIN, "", "", false) {}

  using VARedarBinding::pagedSearch;
  // Records the request first, then fails or builds a list whose first page is already filled, so
  // a refused search still counts in requests. cacheOps is dereferenced without a check and must
  // not be null.
  PagedObjectList pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                              const char** attributes, int scope, int sizeLimit, int* cacheOps, bool background,
                              bool passThrough) override {
    requests.push_back("search " + std::to_string(pageSize) + " " + filter + " " + base + " scope " +
                       std::to_string(scope) + " limit " + std::to_string(sizeLimit) + " ops " +
                       std::to_string(*cacheOps) + (background ? " background" : "") + (passThrough ? " keep" : ""));
    // failWith stays set until the case changes it, so each later search fails as well. Zero means
    // no failure.
    if (failWith != 0) VORN_THROW(LDAPException, failWith, "search failed");
    PagedObjectList list(new PagedObjectListImpl(this, base, filter, attributes, scope, sizeLimit, pageSize, false));
    fill(*list, 0);
    return list;
  }
  // Moves the given list on by one page in place. It does not look at failWith, so a failure can
  // be staged for the opening search but not for a later page.
  void nextPage(PagedObjectList& list, int* cacheOps) override {
    requests.push_back("next ops " + std::to_string(*cacheOps));
    fill(*list, list->pageNumber + 1);
  }

  std::vector<std::vector<ADObject>> pages;
  std::vector<std::string> requests;
  int failWith = 0;

 private:
  // Loads page number of the canned pages, counted from 0. A number past the end leaves the list
  // empty instead of reading outside the vector, which is how a binding without pages serves an
  // empty result.
  void fill(PagedObjectListImpl& list, int number) {
    list.pageNumber = number;
    // Drops the objects of the page before; otherwise the new ones would be appended to them and
    // the walk would return entries twice.
    list.objects = vorn::ADObjectList();
    if (static_cast<size_t>(number) < pages.size())
      for (const ADObject& o : pages[number]) list.objects.insert(list.objects.end(), o);
    // With three pages, page 1 gives 2 >= 3, not last, and page 2 gives 3 >= 3, last. Without
    // pages, page 0 gives 1 >= 0, so an empty result is a last page too.
    list.lastPage = static_cast<size_t>(number) + 1 >= pages.size();
  }
};

// A plain binding that records the writes: "add <dn>", "remove <dn>",
// "rename <dn> <name>", "update <dn> <mode> cn-dirty|cn-clean"; the
// writes listed in fail throw an LDAPException of their code.
class WriteBinding : public Binding {
 public:
  std::string getServer() override { return "dc1"; }
  ADObject fetch(const std::string&, const char**, const std::string&, bool) override { return none(); }
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, bool, bool) override {
    return vorn::ADObjectList();
  }
  vorn::ADObjectList children(ADObject&, const char**) override { return vorn::ADObjectList(); }
  void add(ADObject& object) override { write("add " + object.getString(AD_DN, "")); }
  void rename(ADObject& object, const std::string& name) override {
    write("rename " + object.getString(AD_DN, "") + " " + name);
  }
  void update(ADObject& object, int mode) override {
    // An object without a cn is recorded as clean. The dirty mark shows whether an update would
    // still try to write the cn.
    const bool dirty = object.attributeExists(AD_CN) && object[AD_CN].isDirty();
    write("update " + object.getString(AD_DN, "") + " " + std::to_string(mode) + (dirty ? " cn-dirty" : " cn-clean"));
  }
  void remove(ADObject& object, bool tree) override {
    // A removal of the whole subtree would add " tree" to the record, so the expected lists also
    // check that the schema asks for the single entry.
    write("remove " + object.getString(AD_DN, "") + (tree ? " tree" : ""));
  }
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl>, int) override {}
  void doPagedSearch(PagedObjectListImpl&, int) override {}
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int, const std::string&, const std::string&, const char**,
                                                     bool) override {
    return boost::shared_ptr<PagedObjectListImpl>();
  }
  bool isConnected() override { return true; }

  std::vector<std::string> writes;
  // The n-th write of a kind ("add#2") fails with this code.
  std::map<std::string, int> fail;

 private:
  // Each write is recorded before it may fail, so writes holds attempts, not successes. The kind
  // is the text up to the first space: "add CN=bob,..." counts as "add", and its first call has
  // the key "add#1".
  void write(const std::string& what) {
    writes.push_back(what);
    const std::string kind = what.substr(0, what.find(' '));
    // A new kind starts from zero in the map, so the increment makes its first call number 1.
    // Clearing writes does not reset these counts: a case with several parts must go on numbering
    // where the last part stopped.
    const std::string key = kind + "#" + std::to_string(++m_counts[kind]);
    auto it = fail.find(key);
    // The message carries the key, for example "add#4 failed", so a case can tell which of several
    // failures reached the caller.
    if (it != fail.end()) VORN_THROW(LDAPException, it->second, "%s failed", key.c_str());
  }
  std::map<std::string, int> m_counts;
};

// A zone level: profiles under GROUPS whose "kind" says how the
// enumeration translates them ("orphan": vorn::NotFoundException, "broken":
// BaseException, else the object in "target" of the agent's table, or the
// entry itself carrying its own UNIX data); target links in managedBy;
// keyword data in keywords ("name:value"); filters that name their
// arguments; searches by filter that record the filter.
class WalkSchema : public schema_stub_testing::SchemaStub {
 public:
  // The level given here is what the schema believes about its depth in the chain. Zones builds
  // one schema at level 0 and one at level 1, matching the depths it answers itself.
  explicit WalkSchema(int level = 1) { m_zoneLevel = level; }

  // Both overloads go past the stub to ExtSchema's own choice of binding, so the walks find their
  // binding by the real path. That lets the case without an agent see the walk end before any
  // search.
  VARedarBinding* getEnumerationBind(int index) override { return ExtSchema::getEnumerationBind(index); }
  VARedarBinding* getEnumerationBind(int index, DSObjectType type) override {
    return ExtSchema::getEnumerationBind(index, type);
  }
  const char** getEnumerationAttrs(DSObjectType) override {
    // Static, because the caller gets a bare pointer that must stay valid after the return. The
    // null pointer at the end closes the list.
    static const char* attrs[] = {"cn", "keywords", "managedBy", nullptr};
    return attrs;
  }
  std::string getEnumerationBase(DSObjectType, int) override { return GROUPS; }
  // The numeric value of the type goes into the filter, so a recorded search shows which type was
  // asked for: "(kind=1)" for groups and "(kind=0)" for users.
  std::string getEnumerationFilter(DSObjectType type) override {
    return "(kind=" + std::to_string(static_cast<int>(type)) + ")";
  }
  ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) override {
    // Recorded before the kind is looked at, so entries that are then refused count too. This is
    // why translated can be larger than the number of objects stored.
    translated.push_back(object.getString(AD_DN, "") + " " + category + " " + std::to_string(*cacheOps));
    const std::string kind = object.getString("kind", "");
    if (kind == "orphan") VORN_THROW(vorn::NotFoundException, 0, "Object not found");
    if (kind == "broken") VORN_THROW(BaseException, 1, "cannot translate");
    if (kind == "none") return none();
    return object;
  }
  // A bound of 0 means none was set, and the caller's own default passes through.
  int getSearchReturnMax(int dflt) override { return bound != 0 ? bound : dflt; }

  // An entry without managedBy yields an empty DN, which is how the cases make an orphan.
  std::string getTargetDN(ADObject& extension, int*) override { return extension.getString(AD_MANAGED_BY, ""); }
  // Finds the first keyword that starts with the name and a colon and returns the rest. For "gid"
  // and the value "gid:700" the first four characters match "gid:", and "700" is returned. No
  // keywords or no match gives an empty string.
  std::string fetchCramValue(ADObject& object, const std::string& name) override {
    if (!object.attributeExists(AD_KEYWORDS, true)) return std::string();
    for (const std::string& v : object[AD_KEYWORDS].getValues())
      if (v.compare(0, name.size() + 1, name + ":") == 0) return v.substr(name.size() + 1);
    return std::string();
  }
  // Copies over just the values the profile holds, so the target keeps its own gid, uid or name
  // where the profile says nothing. With "gid:700" a target of gid 500 becomes 700.
  void loadAttributes(ADObject& extension, ADObject& target) override {
    const std::string gid = fetchCramValue(extension, "gid");
    if (!gid.empty()) target[VORN_GID] = gid;
    const std::string uid = fetchCramValue(extension, "uid");
    if (!uid.empty()) target[VORN_UID] = uid;
    const std::string name = fetchCramValue(extension, "name");
    if (!name.empty()) target[VORN_UNIXNAME] = name;
  }

  std::string getUnixIdFilter(int32_t id, const std::string& category, int extra) override {
    return "(id=" + std::to_string(id) + " " + category + " " + std::to_string(extra) + ")";
  }
  std::string getUnixNameFilter(const std::string& name, const std::string& category, int extra) override {
    return "(name=" + name + " " + category + " " + std::to_string(extra) + ")";
  }
  std::string getUpnFilter(const std::string& upn, const std::string& category, int extra) override {
    return "(upn=" + upn + " " + category + " " + std::to_string(extra) + ")";
  }
  // Answers by the exact filter text, so a case that stages a hit must spell the filter as the
  // schema composes it, including the category and the trailing number.
  ADObject findExtByFilter(const std::string& filter, const std::string& category, int* cacheOps) override {
    searches.push_back("ext " + filter + " " + category + " " + std::to_string(*cacheOps));
    auto it = byFilter.find(filter);
    return it == byFilter.end() ? none() : it->second;
  }
  // Finds nothing in any case; the record of how it was called is all the finder case needs.
  ADObject findByFilter(const std::string& filter, const std::string& category, int* cacheOps) override {
    searches.push_back("target " + filter + " " + category + " " + std::to_string(*cacheOps));
    return none();
  }

  // The writes: the profile of an object is "CN=<its cn>,<GROUPS>" with a
  // cn that is dirty when the object's "_UnixName" differs from its cn;
  // the profile found for an object is extensions[its DN].
  ADObject makeExtendedObject(ADObject& object, Binding*) override {
    if (object.getString("kind", "") == "nothing") return none();
    ADObject profile = entry("CN=" + object.getString(VORN_UNIXNAME, "") + "," + GROUPS);
    // The value is first added without marking the attribute changed, so a profile whose name
    // equals the object's cn starts out clean.
    profile[AD_CN].addVal(object.getString(VORN_UNIXNAME, ""), false, false);
    // For user("robert", "bob") the names differ, so the assignment marks the cn dirty, as after a
    // change of name. For user("bob", "bob") it is skipped and the cn stays clean.
    if (object.getString(VORN_UNIXNAME, "") != object.getString(AD_CN, "")) profile[AD_CN] = object.getString(VORN_UNIXNAME, "");
    return profile;
  }
  // Looks the profile up under the object's DN. The read is recorded with its flags before a
  // staged failure is thrown, so failed reads appear in extensionReads too.
  ADObject fetchExtension(const ADObject& object, Binding*, int* cacheOps) override {
    ADObject o = object;
    extensionReads.push_back(o.getString(AD_DN, "") + " " + std::to_string(*cacheOps));
    if (extensionFailure != 0) VORN_THROW(LDAPException, extensionFailure, "read failed");
    auto it = extensions.find(o.getString(AD_DN, ""));
    return it == extensions.end() ? none() : it->second;
  }
  // A binding set by the case replaces the one offered. The write cases offer a null binding and
  // still reach the recorder this way.
  Binding* getExtensionBinding(Binding* offered) override { return extensionBinding != nullptr ? extensionBinding : offered; }

  int bound = 0;
  Binding* extensionBinding = nullptr;
  std::vector<std::string> translated;
  std::vector<std::string> searches;
  std::map<std::string, ADObject> byFilter;
  std::map<std::string, ADObject> extensions;
  std::vector<std::string> extensionReads;
  int extensionFailure = 0;
};

// The zone chain: the computer zone (level 0) and the joined zone (level
// 1), hierarchical or not as the case says.
class Zones : public vorn::ZoneHierarchy {
 public:
  // Building the object also registers it as the process's zone hierarchy, so the schemas find it
  // without being handed a pointer.
  explicit Zones(env_testing::TestEnv& env) : computerZone(0), joinedZone(1), m_env(env) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~Zones() override {
    // Deregisters only if this object is still the registered one. m_zones.reset(new Zones(m_env))
    // builds the new chain before the old one is destroyed; without the check the old destructor
    // would remove the new registration.
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  // Depths 0 and 1 are the whole chain; anything beyond throws.
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override {
    if (depth == 0) return &computerZone;
    if (depth == 1) return &joinedZone;
    VORN_THROW(vorn::SystemException, 0, "Cannot load parent zones");
  }
  int getSchemaDepth(vorn::ExtSchema* s) override {
    // A null schema counts as the joined zone and gives depth 1. A schema that is not part of this
    // chain gives -1.
    return s == &computerZone ? 0 : s == nullptr || s == &joinedZone ? 1 : -1;
  }
  bool isHierarchical() override { return hierarchical; }
  bool isUserVisible(ADObject&, int*) override { return true; }
  // Leaves a visible mark on the object, so a case can tell that fetchTarget called this step
  // after applying a profile.
  void postExtendObject(ADObject& object, int*) override { object["_posted"] = "yes"; }

  bool hierarchical = false;
  WalkSchema computerZone;
  WalkSchema joinedZone;

 private:
  // Held by reference for use in the destructor, so the environment must outlive the chain.
  env_testing::TestEnv& m_env;
};

std::vector<std::string> schemaLines() { return log_testing::loggerLines(LOGGER); }

// Matches against all the lines logged so far. A case that checks several lines needs text that
// differs each time, or an earlier line would satisfy a later check.
bool hasLine(const std::string& line) { return log_testing::contains(schemaLines(), line); }

class SchemaWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    // Must come before the zones are built at the end of the set-up, because the schemas take
    // their page size from the configuration when they are made.
    configure("");
    // The agent: real object caches, look-ups by DN from a table, each one
    // recorded as "<dn> <flags>".
    m_agent.reset(new agent_testing::TestDirectory(DOMAIN, "FILE:/nonexistent/machine-cc", "", false));
    // Stands for the directory behind the agent. Each look-up is recorded before it can fail or
    // miss, and a null flags pointer is recorded as -1.
    m_agent->agent().onFindByDn([this](const std::string& dn, const char**, int* cacheOps) {
      const int ops = cacheOps != nullptr ? *cacheOps : -1;
      m_lookups.push_back(dn + " " + std::to_string(ops));
      if (ops == 15 && m_failFresh) VORN_THROW(LDAPException, 52, "unavailable");
      // Flags 15 read the second table only if the case filled it; otherwise they get the same
      // answer as other look-ups.
      auto table = ops == 15 && !m_fresh.empty() ? &m_fresh : &m_objects;
      auto it = table->find(dn);
      // Hands out a copy. fetchTarget may write profile data and marks into what it gets, and with
      // a shared object the next look-up in the same case would find the target already changed.
      return it == table->end() ? none() : it->second.clone();
    });
    m_agent->install(m_env);
    // The agent keeps a plain pointer to a member of the fixture, which is why TearDown takes it
    // away again before the agent goes.
    m_agent->agent().setDCBinding(&m_binding);
    m_zones.reset(new Zones(m_env));
  }
  // Takes things down in the reverse order of the set-up. The check on m_agent is needed because
  // TearDown also runs when SetUp stopped early, before the agent was made.
  void TearDown() override {
    m_zones.reset();
    if (m_agent) m_agent->agent().setDCBinding(nullptr);
    m_agent.reset();
  }
  // The test configuration with extra keys; schemas made afterwards read
  // its page size.
  void configure(const std::string& extra) {
    // TRACE lets the DEBUG and INFO lines through that the cases look for. Extra keys follow on
    // their own lines, so each must end with a line break.
    log_testing::loadConfig(log_testing::fileConfig("log.base.schema: TRACE\n" + extra));
    ConfigureDestination(true);
  }
  WalkSchema& schema() { return m_zones->joinedZone; }

  // Pages of group profiles g1, g2, ... of the sizes given.
  void groupPages(std::initializer_list<int> sizes) {
    // The number runs on across pages: sizes 10, 10, 5 give g1 to g10, g11 to g20 and g21 to g25.
    // The fifth entry of the second page is therefore g15.
    int n = 0;
    for (int size : sizes) {
      std::vector<ADObject> page;
      for (int i = 0; i < size; ++i) {
        ++n;
        page.push_back(entry(profileDn(n), {{VORN_UNIXNAME, "g" + std::to_string(n)}}));
      }
      m_binding.pages.push_back(page);
    }
  }
  // Walks the session's list to its end; the DNs returned.
  std::vector<std::string> walk(SessionData& session, DSObjectType type) {
    std::vector<std::string> dns;
    // The bound turns a walk that never ends into a failed count instead of a hanging run. It also
    // caps a walk at 1000 objects.
    for (int guard = 0; guard < 1000; ++guard) {
      ADObject o = schema().nextItem(&session, type);
      if (o.isNull()) break;
      dns.push_back(o.getString(AD_DN, ""));
    }
    return dns;
  }
  // A session whose list of type is started from the schemas (flags 6:
  // no cache walk), as the cursors keep them.
  void start(SessionData& session, DSObjectType type) {
    int ops = 6;
    // The session's part comes first: it marks the list started and clears the end mark, which the
    // schema's startList leaves alone. Without it, a walk that had ended would still count as
    // ended.
    session.startList(type, &ops);
    schema().startList(&session, type);
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  // Declared before the agent and the zones, so it is destroyed after both of them.
  PagedBinding m_binding;
  std::unique_ptr<agent_testing::TestDirectory> m_agent;
  std::map<std::string, ADObject> m_objects;  // what a look-up finds
  std::map<std::string, ADObject> m_fresh;    // what a look-up with flags 15 finds, when set
  bool m_failFresh = false;
  std::vector<std::string> m_lookups;
  std::unique_ptr<Zones> m_zones;
};

// ---- the cursors

TEST_F(SchemaWalk, ListOperationsRefuseTypesOutsideTheWalks) {
  SessionData session;
  // The three values lie on either side of the accepted range. 27 is the one to watch, as the flag
  // readers take the last cursor while the list operations refuse it.
  for (int type : {27, -1, 28}) {
    for (bool end : {false, true}) {
      try {
        if (end) {
          schema().doEndList(&session, static_cast<DSObjectType>(type));
        } else {
          schema().startList(&session, static_cast<DSObjectType>(type));
        }
        ADD_FAILURE() << "type " << type << " accepted";
      } catch (const BaseException& e) {
        // The message names the operation and the value, for example "Illegal DSObjectType value
        // in startList: 27", so the two operations can be told apart by their text.
        EXPECT_EQ(1004, e.rc());
        EXPECT_EQ(std::string("Illegal DSObjectType value in ") + (end ? "doEndList" : "startList") + ": " +
                      std::to_string(type),
                  e.what());
      }
    }
  }
  EXPECT_NO_THROW(schema().startList(&session, DSObjectType_AutoMap));
  EXPECT_NO_THROW(schema().doEndList(&session, DSObjectType_AutoMap));
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_AutoMap));
}

TEST_F(SchemaWalk, FlagReadersAnswerFalseOutsideTheCursors) {
  SessionData session;
  // The session keeps no cursor past 27: its look-up lands on the last one.
  session.cursor(DSObjectType_Any).schemaEnd = true;
  session.cursor(DSObjectType_Any).schemaFlag = true;
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Any));
  EXPECT_TRUE(schema().isListStarted(&session, DSObjectType_Any));
  // Both marks of the last cursor are true at this point. If these types were passed on to the
  // session, the look-up would land on that cursor and answer true, so a range check has to come
  // first.
  for (int type : {28, -1, 1000}) {
    EXPECT_FALSE(schema().isListEnded(&session, static_cast<DSObjectType>(type))) << type;
    EXPECT_FALSE(schema().isListStarted(&session, static_cast<DSObjectType>(type))) << type;
  }
}

TEST_F(SchemaWalk, StartListResetsTheSchemasPartOnly) {
  groupPages({3});
  SessionData session;
  start(session, DSObjectType_Group);
  // One step is needed to give the cursor an open search and an item count of 1; otherwise the
  // reset below would have nothing to clear.
  ASSERT_FALSE(schema().nextItem(&session, DSObjectType_Group).isNull());
  SessionData::ListCursor& c = session.cursor(DSObjectType_Group);
  // These values are set by hand to tell the two owners apart: the schema resets the domain index
  // and its start flag, while the end mark survives its startList.
  c.domainIndex = 2;
  c.schemaFlag = true;
  c.schemaEnd = true;
  ASSERT_NE(nullptr, c.pagedSearch);
  ASSERT_EQ(1, c.itemCount);
  schema().startList(&session, DSObjectType_Group);
  EXPECT_EQ(nullptr, c.pagedSearch);
  EXPECT_EQ(nullptr, c.page);
  EXPECT_EQ(0, c.domainIndex);
  EXPECT_EQ(0, c.itemCount);
  EXPECT_FALSE(schema().isListStarted(&session, DSObjectType_Group));
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Group)) << "the session clears the end mark";
  EXPECT_TRUE(session.isListStarted(DSObjectType_Group));
}

// ---- the walk

TEST_F(SchemaWalk, NextItemWalksThePagesThenEnds) {
  configure("kelvard.paged.search.max: 10\n");
  // The chain built in SetUp still has the old page size, so it is replaced after the new
  // configuration is loaded.
  m_zones.reset(new Zones(m_env));
  groupPages({10, 10, 5});
  SessionData session;
  start(session, DSObjectType_Group);
  const std::vector<std::string> dns = walk(session, DSObjectType_Group);
  ASSERT_EQ(25u, dns.size());
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(profileDn(i), dns[i - 1]);
  // Three pages need one search and two page requests. The list was started with flags 6, yet the
  // binding is asked with 7, while the translation of each entry still gets 6.
  const std::vector<std::string> expected = {
      "search 10 (kind=1) " + GROUPS + " scope 2 limit 0 ops 7 background", "next ops 7", "next ops 7"};
  EXPECT_EQ(expected, m_binding.requests);
  const SessionData::ListCursor& c = session.cursor(DSObjectType_Group);
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Group));
  // At the end the domain index is back at 0 and the search is released, but the item count stays
  // at 25.
  EXPECT_EQ(0, c.domainIndex);
  EXPECT_EQ(25, c.itemCount);
  EXPECT_EQ(nullptr, c.pagedSearch);
  EXPECT_EQ(profileDn(1) + " Group 6", schema().translated[0]) << "the cursor's flags";
  char line[128];
  // The count in this line is that of one page, 10, not of the whole walk. The session's address
  // is part of the text, so the line is composed at run time.
  std::snprintf(line, sizeof line, "DEBUG session %p, Search:(kind=1), Items: 10", static_cast<void*>(&session));
  EXPECT_TRUE(hasLine(line)) << log_testing::joined(schemaLines());
}

TEST_F(SchemaWalk, AnEmptySearchMovesOnAndEndsTheWalk) {
  SessionData session;
  start(session, DSObjectType_User);
  EXPECT_TRUE(schema().nextItem(&session, DSObjectType_User).isNull());
  // No pages were staged, so the first page is empty and also the last. The schema logs the domain
  // it leaves, finds no further one and ends after a single search.
  EXPECT_TRUE(hasLine("DEBUG No unix Persons in domain 0.  Search: (kind=0)")) << log_testing::joined(schemaLines());
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_User));
  EXPECT_EQ(0, session.cursor(DSObjectType_User).domainIndex);
  EXPECT_EQ(1u, m_binding.requests.size());
}

TEST_F(SchemaWalk, EntriesThatAreNoObjectsAreSkipped) {
  struct Case {
    DSObjectType type;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool returned;
    std::string line;  // logged for the entry, with "%s" for its DN
  };
  // The rules differ by type: a user without a UNIX name is skipped as an override, while a local
  // user without attributes is returned. For the NSS mark the value counts and not its presence,
  // as "TRUE" skips the host and "FALSE" keeps it. The escape in the hidden name ends after 01,
  // because "h" is no hex digit.
  const std::vector<Case> cases = {
      {DSObjectType_Group, {{"kind", "orphan"}}, false, "INFO Skipping orphaned item (%s)"},
      {DSObjectType_Group, {{"kind", "broken"}}, false, "DEBUG Skipping orphaned/unavailable user (%s)"},
      {DSObjectType_Group, {{"kind", "none"}}, false, "INFO Skipping invalid object (%s)"},
      {DSObjectType_User, {}, false, "DEBUG Skipping override item (%s)"},
      {DSObjectType_Computer, {}, false, "INFO Skipping invalid object (%s)"},
      {DSObjectType_LocalUser, {}, true, ""},
      {DSObjectType_Service, {{AD_CN, "\x01hidden"}}, false, "INFO Skipping invalid object (%s)"},
      {DSObjectType_Service, {{AD_CN, "smtp"}, {VORN_NONEXIST, "TRUE"}}, false, "DEBUG Skipping invalid NSS item (%s)"},
      {DSObjectType_Host, {{AD_CN, "h"}, {VORN_NSSENTRY_INVALID, "TRUE"}}, false,
       "DEBUG Skipping invalid NSS item (%s)"},
      {DSObjectType_Host, {{AD_CN, "h"}, {VORN_NSSENTRY_INVALID, "FALSE"}}, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The number goes into both DNs, so each case looks for a log line of its own although the log
    // keeps growing.
    ++n;
    m_binding.pages.clear();
    const std::string dn = "CN=e" + std::to_string(n) + "," + GROUPS;
    const std::string next = "CN=next" + std::to_string(n) + "," + GROUPS;
    // The second entry has a UNIX name and a cn, so it is valid for each type tried. Getting it
    // back shows that the entry before it was passed over within the same call.
    m_binding.pages.push_back({entry(dn, c.attributes), entry(next, {{VORN_UNIXNAME, "x"}, {AD_CN, "x"}})});
    SessionData session;
    start(session, c.type);
    ADObject first = schema().nextItem(&session, c.type);
    ASSERT_FALSE(first.isNull()) << n;
    EXPECT_EQ(c.returned ? dn : next, first.getString(AD_DN, "")) << "case " << n;
    if (!c.line.empty()) {
      const std::string::size_type at = c.line.find("%s");
      EXPECT_TRUE(hasLine(c.line.substr(0, at) + dn + c.line.substr(at + 2))) << "case " << n << "\n"
                                                                              << log_testing::joined(schemaLines());
    }
  }
}

TEST_F(SchemaWalk, FailuresOfTheSearchEndOrAbortTheWalk) {
  SessionData session;
  start(session, DSObjectType_Group);
  // The two codes mark the two ways out. With 1 the walk warns, gives up the domain and returns
  // null as at a normal end; with 52 the exception reaches the caller.
  m_binding.failWith = 1;
  EXPECT_TRUE(schema().nextItem(&session, DSObjectType_Group).isNull());
  EXPECT_TRUE(hasLine("WARN nextItem(Group) got exception 'search failed' -- moving to next domain"));
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Group));

  // A second session is used because the first one's walk has ended.
  SessionData other;
  start(other, DSObjectType_Group);
  m_binding.failWith = 52;
  EXPECT_THROW(schema().nextItem(&other, DSObjectType_Group), LDAPException);
  EXPECT_TRUE(hasLine("INFO nextItem(Group) got exception 'search failed' -- giving up immediately"));
  EXPECT_EQ(nullptr, other.cursor(DSObjectType_Group).pagedSearch);
}

TEST_F(SchemaWalk, AnUnfinishedGroupIsReturnedAgain) {
  groupPages({2});
  SessionData session;
  start(session, DSObjectType_Group);
  ADObject first = schema().nextItem(&session, DSObjectType_Group);
  // A mark other than 0 says the caller has not finished with the group. The next call must then
  // return the same object, although the page still holds g2.
  session.cursor(DSObjectType_Group).unfinishedGroup = 3;
  ADObject again = schema().nextItem(&session, DSObjectType_Group);
  EXPECT_EQ(first.getString(AD_DN, ""), again.getString(AD_DN, ""));
  EXPECT_TRUE(hasLine("DEBUG nextItem returning unfinished group at 3"));
}

// ---- population

TEST_F(SchemaWalk, PopulateCacheStoresEveryGroupAndCountsThem) {
  configure("kelvard.paged.search.max: 10\n");
  m_zones.reset(new Zones(m_env));
  groupPages({10, 10, 5});
  // The fifth entry of the second page is number 15. As an orphan it is translated but not stored,
  // which gives 25 translations and a count of 24.
  m_binding.pages[1][4] = entry(profileDn(15), {{"kind", "orphan"}});
  schema().populateCache(DSObjectType_Group, "(extra=1)");
  // The extra filter is joined to the type's own with an "&". The first search goes out with flags
  // 0 and the later pages with 7, unlike the cursor walk, which uses 7 for all.
  const std::vector<std::string> expected = {
      "search 10 (&(kind=1)(extra=1)) " + GROUPS + " scope 2 limit 0 ops 0", "next ops 7", "next ops 7"};
  EXPECT_EQ(expected, m_binding.requests);
  EXPECT_EQ(25u, schema().translated.size());
  EXPECT_EQ(profileDn(1) + " Group 7", schema().translated[0]);
  EXPECT_TRUE(hasLine("DEBUG populateCache: 24 zone groups")) << log_testing::joined(schemaLines());
  EXPECT_EQ("24", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, ""));
}

TEST_F(SchemaWalk, PopulateCacheStopsAtTheSchemasBound) {
  groupPages({10, 10, 5});
  schema().bound = 3;
  schema().populateCache(DSObjectType_Group, "");
  // The bound cuts the run within the first page, after three of 25 entries. The group count stays
  // unset, so a partial number is not taken for the total.
  EXPECT_EQ(3u, schema().translated.size());
  EXPECT_EQ("", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, ""));
}

TEST_F(SchemaWalk, PopulateCacheSkipsGroupsOfABlockedLevel) {
  groupPages({2});
  // The flag blocks groups at this level but not users: the group run ends before any search, and
  // the user run that follows translates both entries.
  schema().setZoneFlag(1);
  schema().populateCache(DSObjectType_Group, "");
  EXPECT_TRUE(m_binding.requests.empty());
  EXPECT_TRUE(hasLine("DEBUG Skip populate Group at zone level 1"));
  schema().populateCache(DSObjectType_User, "");
  EXPECT_EQ(2u, schema().translated.size());
  // The binding serves its pages whatever the filter says, so the group profiles come back for the
  // user run, now with the category Person.
  EXPECT_EQ(profileDn(1) + " Person 7", schema().translated[0]);
  EXPECT_EQ("", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, ""));
}

TEST_F(SchemaWalk, PopulateCacheEndsOnFailures) {
  groupPages({2});
  m_agent->shuttingDown = true;
  try {
    schema().populateCache(DSObjectType_Group, "");
    ADD_FAILURE() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("shutting down", e.what());
  }
  // Must be cleared before the next part, which expects the failure of the search and not that of
  // the shutdown.
  m_agent->shuttingDown = false;

  m_binding.failWith = 52;
  EXPECT_THROW(schema().populateCache(DSObjectType_Group, ""), LDAPException);
  EXPECT_TRUE(hasLine("INFO populate cache(Group) error 'search failed' -- giving up immediately"));
  m_binding.failWith = 1;
  EXPECT_NO_THROW(schema().populateCache(DSObjectType_Group, ""));
  EXPECT_TRUE(hasLine("WARN populate cache(Group) error 'search failed' -- moving to next domain"));
  // After a failure that only ends the domain, the run still completes and stores its count, here
  // "0". That differs from a run cut by the bound, which stores none.
  EXPECT_EQ("0", vorn::Props()->getProperty(vorn::PN::ZONED_GROUP_COUNT, ""));
}

// ---- without an agent

TEST_F(SchemaWalk, WithoutAnAgentTheWalksEndAtOnce) {
  // Pages are staged although none is read: the walk has to end because there is no agent, not
  // because there is nothing to find.
  groupPages({2});
  m_env.put(AD_AGENT, nullptr);
  SessionData session;
  start(session, DSObjectType_Group);
  EXPECT_TRUE(schema().nextItem(&session, DSObjectType_Group).isNull());
  EXPECT_TRUE(schema().isListEnded(&session, DSObjectType_Group));
  EXPECT_EQ(0, session.cursor(DSObjectType_Group).domainIndex);
  EXPECT_NO_THROW(schema().populateCache(DSObjectType_Group, ""));
  EXPECT_TRUE(m_binding.requests.empty());
  // The target is in the table, so the null answer below shows that no look-up took place rather
  // than one that missed.
  m_objects[groupDn(1)] = group(groupDn(1), "g1", 500);
  ADObject profile = entry(profileDn(1), {{AD_MANAGED_BY, groupDn(1)}});
  int ops = 7;
  EXPECT_TRUE(schema().fetchTarget(profile, "Group", &ops).isNull());
  EXPECT_TRUE(m_lookups.empty());
}

// ---- targets

TEST_F(SchemaWalk, FetchTargetOfOrphansAndOfObjectsThatAreTheirOwnTarget) {
  int ops = 7;
  ADObject orphan = entry(profileDn(1));
  EXPECT_TRUE(schema().fetchTarget(orphan, "Group", &ops).isNull());
  // A profile whose managedBy is its own DN is its own target. The same handle comes back and no
  // look-up is made, so the list of look-ups holds just the third profile's.
  ADObject own = entry(profileDn(2), {{AD_MANAGED_BY, profileDn(2)}});
  ADObject same = schema().fetchTarget(own, "Group", &ops);
  EXPECT_TRUE(same == own) << "the same handle";
  ADObject gone = entry(profileDn(3), {{AD_MANAGED_BY, groupDn(3)}});
  EXPECT_TRUE(schema().fetchTarget(gone, "Group", &ops).isNull());
  const std::vector<std::string> expected = {groupDn(3) + " 7"};
  EXPECT_EQ(expected, m_lookups);
}

TEST_F(SchemaWalk, AChangedProfileReadsTheTargetAgain) {
  ADObject profile = entry(profileDn(1), {{AD_MANAGED_BY, groupDn(1)}, {AD_USN_CHANGED, "200"}});
  ADObject target = group(groupDn(1), "g1", 500);
  // The target carries the profile's USN from when the profile was last applied, under a key made
  // with the profile's GUID. Here 100 is recorded and the profile now says 200, so the cached
  // target counts as stale.
  target[VORN_EXTOBJ_USN + profile.guid().toString()] = "100";
  m_objects[groupDn(1)] = target;
  ADObject fresh = group(groupDn(1), "g1", 501);
  m_fresh[groupDn(1)] = fresh;

  struct Case {
    int ops;
    bool hierarchical;
    bool failFresh;
    std::vector<std::string> lookups;
    std::string gid;
  };
  // Only the first two cases read again, with flags 15: the first gets the new gid 501, and in the
  // second the failed read falls back to the 500 already at hand. Flags 6 or a hierarchical zone
  // leave the stale target as it is.
  const std::vector<Case> cases = {
      {7, false, false, {groupDn(1) + " 7", groupDn(1) + " 15"}, "501"},
      {7, false, true, {groupDn(1) + " 7", groupDn(1) + " 15"}, "500"},
      {6, false, false, {groupDn(1) + " 6"}, "500"},
      {7, true, false, {groupDn(1) + " 7"}, "500"},
  };
  for (const Case& c : cases) {
    m_lookups.clear();
    m_failFresh = c.failFresh;
    m_zones->hierarchical = c.hierarchical;
    int ops = c.ops;
    ADObject found = schema().fetchTarget(profile, "Group", &ops);
    EXPECT_EQ(c.lookups, m_lookups) << c.ops << " " << c.hierarchical << " " << c.failFresh;
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(c.gid, found.getString(VORN_GID, ""));
  }
  // An unchanged profile is not read again.
  target[VORN_EXTOBJ_USN + profile.guid().toString()] = "200";
  m_objects[groupDn(1)] = target;
  m_lookups.clear();
  m_zones->hierarchical = false;
  int ops = 7;
  (void)schema().fetchTarget(profile, "Group", &ops);
  EXPECT_EQ(1u, m_lookups.size());
}

TEST_F(SchemaWalk, ASecondaryProfileIsAppliedAndCheckedForConflicts) {
  ADObject profile =
      entry(profileDn(1), {{AD_MANAGED_BY, groupDn(1)}, {AD_USN_CHANGED, "300"}, {AD_KEYWORDS, "altGuid:x"}});
  // Appended with addVal, because an assignment would replace the keywords already there.
  profile[AD_KEYWORDS].addVal("gid:700", false, false);
  profile[AD_KEYWORDS].addVal("uid:800", false, false);
  profile[AD_KEYWORDS].addVal("name:alt", false, false);
  m_objects[groupDn(1)] = group(groupDn(1), "g1", 500);
  // The filter the schema should compose from the profile's uid 800 and name "alt", in the
  // notation of the two filter methods above. The computer zone answers a hit for exactly this
  // text.
  const std::string conflict = "(|(id=800 Group 0)(name=alt Group 0))";
  m_zones->computerZone.byFilter[conflict] = entry("CN=alt,CN=Groups,CN=computerzone,DC=samdom,DC=test");

  // Not hierarchical: applied without asking the lower level.
  int ops = 1;
  // The profile's data replaces the target's: gid 500 becomes 700 and g1 becomes "alt". The
  // profile's USN 300 is noted on the target, which is the mark the check for changed profiles
  // compares.
  ADObject applied = schema().fetchTarget(profile, "Group", &ops);
  ASSERT_FALSE(applied.isNull()) << log_testing::joined(schemaLines());
  EXPECT_EQ("700", applied.getString(VORN_GID, ""));
  EXPECT_EQ("alt", applied.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ("300", applied.getString(VORN_EXTOBJ_USN + profile.guid().toString(), ""));
  EXPECT_EQ("yes", applied.getString("_posted", ""));
  EXPECT_TRUE(m_zones->computerZone.searches.empty());

  // Hierarchical: the computer zone's profile of that uid wins.
  m_zones->hierarchical = true;
  EXPECT_TRUE(schema().fetchTarget(profile, "Group", &ops).isNull());
  const std::vector<std::string> asked = {"ext " + conflict + " Group 1"};
  EXPECT_EQ(asked, m_zones->computerZone.searches);
  EXPECT_TRUE(hasLine("DEBUG Rejecting alt there is a uid or unixname conflict, with the extension object "
                      "CN=alt,CN=Groups,CN=computerzone,DC=samdom,DC=test, depth 0"))
      << log_testing::joined(schemaLines());

  // No conflict there: applied.
  m_zones->computerZone.byFilter.clear();
  EXPECT_FALSE(schema().fetchTarget(profile, "Group", &ops).isNull());
  // The computer zone has no lower level to ask.
  EXPECT_FALSE(m_zones->computerZone.fetchTarget(profile, "Group", &ops).isNull());
  // One search came from the rejected attempt and one from the attempt that found no conflict. The
  // computer zone's own call adds none, being at depth 0.
  EXPECT_EQ(2u, m_zones->computerZone.searches.size());
}

TEST_F(SchemaWalk, ATargetWithoutItsRequiredAttributesIsRefused) {
  ADObject target = group(groupDn(1), "g1", 500);
  // The gid alone is taken away; DN, class, category and name are still there, so the refusal is
  // due to this one attribute.
  target.erase(VORN_GID);
  m_objects[groupDn(1)] = target;
  ADObject profile = entry(profileDn(1), {{AD_MANAGED_BY, groupDn(1)}});
  int ops = 6;
  EXPECT_TRUE(schema().fetchTarget(profile, "Group", &ops).isNull());
  EXPECT_TRUE(hasLine("DEBUG Object " + groupDn(1) + " does not have all required attributes, ignoring!"));
}

// ---- writes

class SchemaWrites : public SchemaWalk {
 protected:
  void SetUp() override {
    SchemaWalk::SetUp();
    // The schema exists only after the base set-up. From here on its writes go to the recorder,
    // whatever binding the caller passes.
    schema().extensionBinding = &m_writes;
  }
  // A user whose UNIX name is name and whose profile's cn is cn.
  ADObject user(const std::string& name, const std::string& cn) {
    // The DN is the same for each user made here, whatever the names, so profiles staged under it
    // are found again after a change of name.
    ADObject o = entry("CN=u,CN=Users,DC=samdom,DC=test", {{VORN_UNIXNAME, name}, {AD_CN, cn}});
    return o;
  }
  WriteBinding m_writes;
};

TEST_F(SchemaWrites, AddReplacesAnExistingProfileOnlyWhenAsked) {
  const std::string profile = "CN=bob," + GROUPS;
  ADObject bob = user("bob", "bob");
  // Code 68 tells the schema that the entry exists. With replacement allowed it removes the old
  // profile and adds again, which gives the three writes below.
  m_writes.fail["add#1"] = 68;
  ADObject written = schema().addExtendedObject(bob, nullptr, true);
  EXPECT_EQ(profile, written.getString(AD_DN, ""));
  const std::vector<std::string> replaced = {"add " + profile, "remove " + profile, "add " + profile};
  EXPECT_EQ(replaced, m_writes.writes);

  m_writes.writes.clear();
  // The first part used up add#1 and add#2, so the next add is number 3. Without permission to
  // replace, the error goes straight to the caller after one write.
  m_writes.fail = {{"add#3", 68}};
  try {
    schema().addExtendedObject(bob, nullptr, false);
    ADD_FAILURE() << "no exception";
  } catch (const LDAPException& e) {
    EXPECT_EQ(68, e.rc());
  }
  EXPECT_EQ(1u, m_writes.writes.size());

  // A failed replacement reports the entry that exists.
  m_writes.writes.clear();
  // Add 4 meets the existing entry and add 5, after the removal, fails for another reason. The
  // caller must see the first error, 68 from add#4, and not the 50 of the second try.
  m_writes.fail = {{"add#4", 68}, {"add#5", 50}};
  try {
    schema().addExtendedObject(bob, nullptr, true);
    ADD_FAILURE() << "no exception";
  } catch (const LDAPException& e) {
    EXPECT_EQ(68, e.rc());
    EXPECT_STREQ("add#4 failed", e.what());
    EXPECT_STREQ("LDAPException", e.className());
  }
  // Other failures, and objects without a profile, pass as they are.
  m_writes.fail = {{"add#6", 50}};
  // Code 50 does not mean that the entry exists, so it is passed on although replacement was
  // allowed.
  EXPECT_THROW(schema().addExtendedObject(bob, nullptr, true), LDAPException);
  m_writes.writes.clear();
  ADObject nothing = entry("CN=n,DC=samdom,DC=test", {{"kind", "nothing"}});
  EXPECT_TRUE(schema().addExtendedObject(nothing, nullptr, true).isNull());
  EXPECT_TRUE(m_writes.writes.empty());
}

TEST_F(SchemaWrites, UpdateRenamesTheOldProfileAfterANameChange) {
  ADObject renamed = user("robert", "bob");
  schema().extensions[renamed.getString(AD_DN, "")] = entry("CN=bob," + GROUPS);
  schema().updateExtendedObject(renamed, nullptr, -1);
  // The order matters: the rename works on the old DN, and only then does an entry exist under the
  // DN the update uses. The cn must be clean by the time of the update, as the rename has already
  // changed it.
  const std::vector<std::string> expected = {"rename CN=bob," + GROUPS + " robert",
                                             "update CN=robert," + GROUPS + " -1 cn-clean"};
  EXPECT_EQ(expected, m_writes.writes);
  const std::vector<std::string> reads = {"CN=u,CN=Users,DC=samdom,DC=test 5"};
  EXPECT_EQ(reads, schema().extensionReads);

  m_writes.writes.clear();
  ADObject same = user("bob", "bob");
  schema().updateExtendedObject(same, nullptr, 2);
  const std::vector<std::string> plain = {"update CN=bob," + GROUPS + " 2 cn-clean"};
  EXPECT_EQ(plain, m_writes.writes);
  // Still the one read of the first part: with an unchanged name the old profile is not looked
  // for, and the update goes out at once.
  EXPECT_EQ(1u, schema().extensionReads.size());
}

TEST_F(SchemaWrites, RemoveDeletesProfilesButNeverTheObjectItself) {
  ADObject bob = user("bob", "bob");
  schema().extensions[bob.getString(AD_DN, "")] = entry("CN=bob," + GROUPS);
  schema().removeExtendedObject(bob, nullptr);
  ADObject zone = entry("CN=zone,DC=samdom,DC=test");
  // This object's profile has the same DN as the object. Removing it would delete the object
  // itself, so the schema must leave it out.
  schema().extensions["CN=zone,DC=samdom,DC=test"] = zone;
  schema().removeExtendedObject(zone, nullptr);
  ADObject alone = entry("CN=alone,DC=samdom,DC=test");
  schema().removeExtendedObject(alone, nullptr);
  // Of the three calls only bob's leads to a write: the zone is its own profile, and the last
  // object has none.
  const std::vector<std::string> expected = {"remove CN=bob," + GROUPS};
  EXPECT_EQ(expected, m_writes.writes);

  for (int code : {32, 10}) {
    m_writes.fail = {{"remove#2", code}};
    EXPECT_NO_THROW(schema().removeExtendedObject(bob, nullptr)) << code;
    m_writes.fail.clear();
    m_writes.writes.resize(1);
    // Now the failure comes from reading the profile, before any removal is tried. Both codes are
    // taken as "nothing to remove", while the 50 staged after the loop is passed on.
    schema().extensionFailure = code;
    EXPECT_NO_THROW(schema().removeExtendedObject(bob, nullptr)) << code;
    schema().extensionFailure = 0;
  }
  schema().extensionFailure = 50;
  EXPECT_THROW(schema().removeExtendedObject(bob, nullptr), LDAPException);
}

// ---- finders

TEST_F(SchemaWalk, FindersSearchOnceWithTheirFilter) {
  // The flags reach the searches unchanged, as the 3 at the end of each expected line shows.
  int ops = 3;
  schema().findByUnixID(42, "Person", &ops);
  schema().findByUnixName("bob", "Person", &ops);
  schema().findExtByUnixName("bob", "Group", &ops);
  schema().findExtByUnixID(42, "Group", &ops);
  schema().findExtByUnixIDOrName(42, "bob", "Person", &ops);
  schema().findByUPN("bob@samdom.test", "Person", &ops);
  // The ext finders go to findExtByFilter and the others to findByFilter, each with one search.
  // Looking for an id or a name is one search too, with both filters joined by "|". The last
  // filter argument is 0 throughout.
  const std::vector<std::string> expected = {
      "target (id=42 Person 0) Person 3",
      "target (name=bob Person 0) Person 3",
      "ext (name=bob Group 0) Group 3",
      "ext (id=42 Group 0) Group 3",
      "ext (|(id=42 Person 0)(name=bob Person 0)) Person 3",
      "target (upn=bob@samdom.test Person 0) Person 3",
  };
  EXPECT_EQ(expected, schema().searches);
}

}  // namespace
