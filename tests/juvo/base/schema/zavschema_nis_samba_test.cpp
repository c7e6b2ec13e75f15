// The zone schema's NIS map look-ups on the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program), over the map
// entries of tests/support/zav_zone_testing.h in the version-6 zone. A
// stand-in agent and a zone hierarchy of that one zone (depth 1) give the
// search bases; the searches go through an AD binding of the
// administrator's whose results are prepared as the map helpers prepare
// them: their map's type forced, then loadAttributes, which runs the
// entry's parser.
#include "juvo/base/include/zavschema.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"
#include "support/zav_zone_testing.h"

namespace {

using vorn::ADObject;
using vorn::ADObjectList;
namespace zz = zav_zone_testing;

const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

const char* const ZAV_LOG = "base.schema.zav";

// Searches of the administrator's; each entry found is prepared for the
// schema as a map helper prepares it.
class PreparingBinding : public ADBinding {
 public:
  // The last arguments go straight to ADBinding. The credentials come from the cache file that the
  // fixture's kinit fills, so that must run before the first search.
  PreparingBinding(const std::string& cache, KerberosContext* context)
      : ADBinding("SAMDOM.TEST", cache, context, false, "dc1.samdom.test", "", false, false) {}
  using ADBinding::search;
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes, int scope,
                            int sizeLimit, bool keepExtendedDN, bool firstPageOnly) override {
    // The filter is noted before the search runs, so a search that throws still leaves its filter
    // for the test to read.
    filters.push_back(filter);
    ADObjectList found =
        ADBinding::search(filter, base, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly);
    // Until the fixture sets the schema, results pass through as the directory gave them. A null
    // list is handed back untouched rather than walked.
    if (schema != nullptr && !found.isNull()) {
      for (ADObject& entry : found) {
        // The type must be in the entry before loadAttributes, which goes by it to choose the
        // parser. The entry is both source and target, so the parsed attributes join those that
        // were read.
        entry[VORN_EXT_FILTER] = schema->getExtType(entry);
        schema->loadAttributes(entry, entry);
      }
    }
    return found;
  }
  // Not owned. The fixture sets it once the schema knows its zone's GUID, and frees the schema
  // shortly before this binding, with no search in between.
  vorn::ZAVSchema* schema = nullptr;
  // One filter for each search, in the order made.
  std::vector<std::string> filters;
};

// One zone, its schema at depth 1.
class OneZone : public vorn::ZoneHierarchy {
 public:
  // Building the object also registers it as the environment's zone hierarchy, so it has to
  // outlive every look-up of the test that uses it.
  OneZone(env_testing::TestEnv& env, vorn::ExtSchema* schema) : m_env(env), m_schema(schema) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~OneZone() override {
    // Only its own registration is taken back; a hierarchy put there later stays.
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  // Depth 1 gives the one schema and any other depth null. getSchemaDepth is the way back: the
  // schema, or null, counts as depth 1 and a foreign schema as -1.
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? m_schema : nullptr; }
  int getSchemaDepth(vorn::ExtSchema* s) override { return s == nullptr || s == m_schema ? 1 : -1; }

 private:
  env_testing::TestEnv& m_env;
  vorn::ExtSchema* m_schema;
};

// Each test gets its own binding, schema, agent and zone hierarchy. They point at one another with
// raw pointers, so SetUp builds them from the context upwards and TearDown frees them in the
// opposite order.
class ZAVNisSamba : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // A fatal failure or a skip in the base class returns from its own SetUp only, so without this
    // check the set-up would go on with nothing to stand on.
    if (HasFatalFailure() || IsSkipped()) return;
    // No samba, or a DC that does not start, skips the test. From the next step on, a problem is a
    // failure.
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(m_dc, &why)) << why;
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(m_dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    // The tests look for DEBUG lines of this logger, so its level has to be at least that low
    // before the look-ups run.
    config("log.base.schema.zav: TRACE\nkelvard.sntp.enabled: false\n");
    m_context.reset(new KerberosContext());
    m_binding.reset(new PreparingBinding(m_cache, m_context.get()));
    ASSERT_TRUE(zz::load(m_dc, &m_zones, &why)) << why;
    ASSERT_TRUE(zz::nisMapsLoad(m_dc, &why)) << why;
    m_schema.reset(new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, zz::ZONE6, 1));
    const char* const guidAttrs[] = {"cn", nullptr};
    // The schema needs the zone object's GUID, which the directory assigns on creation, so it is
    // read back here. The binding has no schema yet and prepares nothing.
    ADObject zone =
        m_binding->ADBinding::fetch(zz::ZONE6, const_cast<const char**>(guidAttrs), "(objectclass=*)", false);
    ASSERT_FALSE(zone.isNull());
    m_schema->setZoneGuid(vorn::guidToString(zone.guid().data()), false);
    m_binding->schema = m_schema.get();
    // The agent as the schema asks it: the map containers through the
    // binding, no caching binding of any domain.
    m_agent.reset(new standin_agent::StandInAgent());
    // The callback keeps this raw pointer, which is why TearDown drops the agent before the
    // binding.
    ADBinding* binding = m_binding.get();
    m_agent->onFindByDn([binding](const std::string& dn, const char** attributes, int* /*cacheOps*/) {
      return binding->ADBinding::fetch(dn, attributes, "(objectclass=*)", false);
    });
    m_agent->onGetBinding([](const std::string& /*domain*/) -> VARedarBinding* { return nullptr; });
    m_agent->install(m_env);
    m_zone.reset(new OneZone(m_env, m_schema.get()));
    // The schema searches with the binding it was offered first.
    ASSERT_EQ(m_binding.get(), m_schema->getExtensionBinding(m_binding.get()));
    // Forgets the searches of the set-up, so that filters[0] is the first search of the test
    // itself.
    m_binding->filters.clear();
  }
  void TearDown() override {
    // The hierarchy goes first, since it unregisters itself from m_env and holds the schema's
    // pointer. The agent's callback holds the binding, and the binding was given the context, so
    // the context goes last.
    m_zone.reset();
    m_agent.reset();
    m_schema.reset();
    m_binding.reset();
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }
  // Both the map and the cn have to match. An unknown pair records a failure without stopping the
  // test and gives an empty DN.
  std::string dnOf(const char* map, const char* cn) {
    for (const zz::NisEntry& e : zz::nisEntries())
      if (std::string(e.map) == map && std::string(e.cn) == cn) return zz::nisEntryDn(e);
    ADD_FAILURE() << "no entry " << cn;
    return std::string();
  }
  // A null list gives an empty vector, so a look-up without a result can be compared like any
  // other.
  static std::vector<std::string> dns(ADObjectList list) {
    std::vector<std::string> out;
    if (list.isNull()) return out;
    for (ADObject& o : list) out.push_back(o.getString(AD_DN, ""));
    return out;
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(ZAV_LOG); }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<PreparingBinding> m_binding;
  std::unique_ptr<vorn::ZAVSchema> m_schema;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
  std::unique_ptr<OneZone> m_zone;
  zz::Zones m_zones;
};

TEST_F(ZAVNisSamba, AServiceKeyLookupKeepsTheEntriesOfItsKeyAndProtocol) {
  int ops = 7;
  ADObjectList found =
      m_schema->findByNssKeyValue("ssh", {{VORN_SERVICE_PROTO, "tcp"}}, AD_SERVICE_CATEGORY, &ops, true);
  EXPECT_EQ(std::vector<std::string>{dnOf("services", "ssh-tcp")}, dns(found));
  ASSERT_EQ(1u, m_binding->filters.size());
  EXPECT_EQ("(&(description=ssh)(adminDescription=*/tcp*)(!(CN=\\01*)))", m_binding->filters[0]);
  ADObject ssh = *found.begin();
  EXPECT_EQ("22", ssh.getString(VORN_SERVICE_PORT, ""));
  const std::vector<std::string> log = lines();
  // The directory matched "SSH" and "tcpx" too; the map's own checks drop them.
  EXPECT_TRUE(log_testing::contains(log, "DEBUG Search using key ssh does not match SSH")) << log_testing::joined(log);
  EXPECT_TRUE(log_testing::contains(log, "DEBUG Rejected single value nis item " + dnOf("services", "ssh-tcpx") +
                                             " returned value tcpx in adobject"));
  EXPECT_TRUE(log_testing::contains(log, "DEBUG Skipping invalid NIS item."));
}

TEST_F(ZAVNisSamba, AnExecAttrLookupAsksForItsFieldsInOrder) {
  int ops = 7;
  ADObjectList found = m_schema->findByNssKeyValue(
      "", {{VORN_EXEC_ATTR_TYPE, "cmd"}, {VORN_EXEC_ATTR_ID, "0"}}, AD_EXEC_ATTR_CATEGORY, &ops, true);
  EXPECT_EQ(std::vector<std::string>{dnOf("exec_attr", "e0")}, dns(found));
  ASSERT_EQ(1u, m_binding->filters.size());
  // The line has seven colon-separated fields. The type is the third and the id the sixth, and
  // each field not asked for stands as a star.
  EXPECT_EQ("(&(adminDescription=*:*:cmd:*:*:0:*)(!(CN=\\01*)))", m_binding->filters[0]);
}

TEST_F(ZAVNisSamba, HostLookupsIgnoreLetterCaseAndHiddenEntries) {
  int ops = 7;
  // The name is asked for as HostA while the entry found is hosta: with the last argument false,
  // letter case does not count.
  ADObjectList found = m_schema->findByNssKeyValue("", {{VORN_HOST_NAME, "HostA"}}, AD_HOST_CATEGORY, &ops, false);
  EXPECT_EQ(std::vector<std::string>{dnOf("hosts", "hosta")}, dns(found));
  // A wildcard finds every entry the search found, but never the hidden one.
  found = m_schema->findByNssKeyValue("", {{VORN_HOST_NAME, "*"}}, AD_HOST_CATEGORY, &ops, false);
  const std::vector<std::string> all = dns(found);
  EXPECT_EQ(3u, all.size()) << testing::PrintToString(all);
  for (const std::string& dn : all) EXPECT_EQ(std::string::npos, dn.find("hidden")) << dn;
  // The hidden entry must not be reachable by its address either; the answer is a null object.
  ADObject hidden = m_schema->findByNssValue(VORN_HOST_IPADDR, "10.0.0.9", AD_HOST_CATEGORY, &ops, false);
  EXPECT_TRUE(hidden.isNull());
}

TEST_F(ZAVNisSamba, AValueLookupReturnsTheFirstMatchAndReportsTheOthers) {
  int ops = 7;
  ADObject host = m_schema->findByNssValue(VORN_HOST_IPADDR, "10.0.0.2", AD_HOST_CATEGORY, &ops, false);
  ASSERT_FALSE(host.isNull());
  const std::string first = host.getString(AD_DN, "");
  // The directory promises no order among its results, so the test takes whichever entry came
  // first and expects the log to name the other one.
  const std::string other = first == dnOf("hosts", "dup1") ? dnOf("hosts", "dup2") : dnOf("hosts", "dup1");
  EXPECT_TRUE(log_testing::contains(lines(), "INFO duplicate item " + other + " found by value 10.0.0.2.  Returning " +
                                                 first))
      << log_testing::joined(lines());
  // Both ng1 and ng2 have the member sub2. Here the repeat is reported at DEBUG, where the
  // repeated host address above is reported at INFO.
  ADObject netgroup = m_schema->findByNssValue(VORN_NETGROUP_MEMBER_GROUPS, "sub2", AD_NETGROUP_CATEGORY, &ops, true);
  ASSERT_FALSE(netgroup.isNull());
  const std::string ng = netgroup.getString(AD_DN, "");
  const std::string otherNg = ng == dnOf("netgroup", "ng1") ? dnOf("netgroup", "ng2") : dnOf("netgroup", "ng1");
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG duplicate item " + otherNg + " found by value sub2.  Returning " +
                                                 ng))
      << log_testing::joined(lines());
  // A marked entry is never the answer, even when it is the only match.
  ADObject finger = m_schema->findByNssValue(VORN_SERVICE_NAME, "finger", AD_SERVICE_CATEGORY, &ops, true);
  ASSERT_FALSE(finger.isNull());
  EXPECT_EQ(dnOf("services", "finger"), finger.getString(AD_DN, ""));
  EXPECT_TRUE(m_schema->findByNssValue(VORN_SERVICE_NAME, "gopher", AD_SERVICE_CATEGORY, &ops, true).isNull());
}

TEST_F(ZAVNisSamba, AnAutomountLookupWithoutItsMapNameHasNoBase) {
  int ops = 7;
  // The map name chooses the search base and is not part of the filter. With no pairs the base
  // stays an empty DN, and the look-up throws instead of searching.
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { m_schema->findByNssKeyValue("home", {}, AD_AUTOMOUNT_CATEGORY, &ops, true); },
      "Malformed DN \"\", missing DC= or /", 0));
}

}  // namespace
