// The foreign objects of one-way trusts without a DC: an agent joined to
// SAMDOM.TEST that is not started, an object cache over a private
// /var/morvex, a caching binding that contacts nobody, and a host that
// joined no zone (so no SID has zone data).
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/sid.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"

namespace {

namespace oht = object_helper_testing;

const char* const LOG = "base.adagent.user";
const char* const SID_TEXT = "S-1-5-21-1-2-3-1105";
// The name-based UUID of SID_TEXT in the agent's namespace, as RFC 4122
// tools write it: 09ba978a-7ab1-5035-8aca-93a2d6eef96b.
const char* const SID_GUID = "09ba978a7ab150358aca93a2d6eef96b";

class AgentForeignTest : public agent_samba_testing::UnstartedAgentTest {
 protected:
  void SetUp() override {
    UnstartedAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    configure("log.base.adagent.user: DEBUG\n");
    m_cache.reset(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", vorn::ADObjectHelper::getInstance()));
    m_cache->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
    m_cache->flush(true);
    agent().setDCCache(m_cache.get());
    agent().setDCBinding(&m_binding);
  }
  void TearDown() override {
    if (m_agent) {
      agent().setDCBinding(nullptr);
      agent().setDCCache(nullptr);
    }
    UnstartedAgentTest::TearDown();
    m_cache.reset();
  }

  std::vector<std::string> logged() { return log_testing::loggerLines(LOG); }
  // The extended DN of the foreign object of SID_TEXT.
  static std::string extendedDN() {
    return std::string("<GUID=") + SID_GUID + ">;" + vorn::SID(SID_TEXT).toDN() + ";CN=" + SID_GUID +
           ",CN=Foreign User,CN=One Way Trust,DC=SAMDOM,DC=TEST";
  }
  // An object of the cache under the foreign GUID of SID_TEXT.
  vorn::ADObject cachedUnderForeignGuid(bool fake) {
    vorn::ADObject o = oht::makeObject(std::string("CN=") + SID_GUID + ",CN=Foreign User,CN=One Way Trust,DC=SAMDOM,"
                                       "DC=TEST", SID_GUID);
    o.setSID(fake ? SID_TEXT : "S-1-5-21-4-5-6-1200");
    o[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
    o[AD_OBJECT_CATEGORY] = AD_USER_CATEGORY;
    o[AD_USERNAME] = "fuser";
    if (fake) o[VORN_IS_FAKEOBJECT] = "TRUE";
    m_cache->store(o);
    return o;
  }

  oht::StandInZones m_noZone{m_env};
  oht::StandInBinding m_binding{"dc1.samdom.test", true};
  std::unique_ptr<VornCache> m_cache;
};

TEST_F(AgentForeignTest, GuidIsTheNameBasedUuidOfTheSidInEveryProcess) {
  const vorn::SID sid(SID_TEXT);
  EXPECT_EQ(SID_GUID, agent().foreignObjectGuid(sid).toString());
  EXPECT_NE(SID_GUID, agent().foreignObjectGuid(vorn::SID("S-1-5-21-1-2-3-1106")).toString());

  int out[2];
  ASSERT_EQ(0, ::pipe(out));
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    ADAgent other(false);
    const std::string hex = other.foreignObjectGuid(sid).toString();
    const ssize_t written = ::write(out[1], hex.data(), hex.size());
    ::_exit(written == static_cast<ssize_t>(hex.size()) ? 0 : 1);
  }
  ::close(out[1]);
  char buffer[64] = {0};
  const ssize_t got = ::read(out[0], buffer, sizeof buffer - 1);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(0, status);
  EXPECT_EQ(SID_GUID, std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0));
}

// The trust switch decides whether an object is built; without zone data
// the built object is not kept.
TEST_F(AgentForeignTest, TrustSwitchAndMissingZoneData) {
  struct Case {
    const char* keys;
    bool built;
  } cases[] = {{"kelvard.ldap.trust.enabled: no\n", false}, {"kelvard.ldap.trust.enabled: maybe\n", true},
               {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    configure(std::string("log.base.adagent.user: DEBUG\n") + c.keys);
    const size_t mark = logged().size();
    int ops = 7;
    EXPECT_TRUE(agent().makeForeignObject(vorn::SID(SID_TEXT), &ops).isNull());
    const std::vector<std::string> lines = agent_samba_testing::linesFrom(mark, LOG);
    EXPECT_EQ(c.built ? 0u : 1u,
              agent_samba_testing::count(
                  lines, std::string("DEBUG Trust search disabled. No foreign object will be built for ") + SID_TEXT))
        << log_testing::joined(lines);
    EXPECT_EQ(c.built ? 1u : 0u,
              agent_samba_testing::count(lines, "DEBUG Creating foreign user object dn " + extendedDN()));
    EXPECT_EQ(c.built ? 1u : 0u,
              agent_samba_testing::count(lines, "DEBUG Foreign user " + extendedDN() + " not found in zone."));
    EXPECT_TRUE(m_cache->fetch(oht::guidOf(SID_GUID)).isNull());
  }
  // A binding in disconnected mode builds nothing.
  m_binding.connected = false;
  const size_t mark = logged().size();
  int ops = 7;
  EXPECT_TRUE(agent().makeForeignObject(vorn::SID(SID_TEXT), &ops).isNull());
  EXPECT_EQ(0u, agent_samba_testing::linesFrom(mark, LOG).size());
}

// The zone data the object helper adds to a principal the agent built.
class ForeignZone : public oht::StandInZones {
 public:
  using oht::StandInZones::StandInZones;
  std::string samName;
  std::string unixName;
  void extendObject(vorn::ADObject& object, int*) override {
    if (!samName.empty()) object[AD_USERNAME] = samName;
    if (!unixName.empty()) object[VORN_USERNAME] = unixName;
  }
};

TEST_F(AgentForeignTest, ZoneDataDecidesWhatIsKept) {
  const vorn::SID sid(SID_TEXT);
  ForeignZone zone(m_env);
  zone.unixName = "fu";
  int ops = 7;
  EXPECT_TRUE(agent().makeForeignObject(sid, &ops).isNull());
  EXPECT_TRUE(log_testing::contains(logged(), "WARN Disgarding foreign zone user fu (" + extendedDN() +
                                                  "). Missing upn keyword in extension object."))
      << log_testing::joined(logged());

  zone.samName = "fuser";
  vorn::ADObject built = agent().makeForeignObject(sid, &ops);
  ASSERT_FALSE(built.isNull());
  EXPECT_EQ(std::string("CN=") + SID_GUID + ",CN=Foreign User,CN=One Way Trust,DC=SAMDOM,DC=TEST", built.dn());
  EXPECT_EQ(SID_GUID, built.guid().toString());
  EXPECT_EQ(SID_TEXT, built.sid().toString());
  EXPECT_EQ(SID_TEXT, built.getString(VORN_LDAP_FILTER, ""));
  EXPECT_EQ(AD_USER_CATEGORY, built.getString(VORN_OBJECT_CATEGORY, ""));
  EXPECT_EQ("foreignServer:", built.getString(AD_SERVER, ""));
  EXPECT_EQ("TRUE", built.getString(VORN_IS_FAKEOBJECT, ""));
  EXPECT_EQ(std::to_string(vorn::ADObjectHelper::attributeListId(
                vorn::ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY))),
            built.getString(VORN_ATTRIBUTE_HASH, ""));
  EXPECT_FALSE(m_cache->fetch(built.guid()).isNull());

  // Found again in the cache: nothing is built the second time.
  const size_t mark = logged().size();
  EXPECT_EQ(built.guid(), agent().makeForeignObject(sid, &ops).guid());
  EXPECT_EQ(0u, agent_samba_testing::countStarting(agent_samba_testing::linesFrom(mark, LOG),
                                                   "DEBUG Creating foreign user object dn "));
}

TEST_F(AgentForeignTest, CachedFakeObjectIsFoundAndRemovedRealOneStays) {
  const vorn::SID sid(SID_TEXT);
  cachedUnderForeignGuid(true);
  int ops = 7;
  vorn::ADObject found = agent().getForeignObject(sid, nullptr, &ops);
  ASSERT_FALSE(found.isNull()) << log_testing::joined(logged());
  EXPECT_EQ(SID_GUID, found.guid().toString());
  agent().removeForeignObject(sid);
  EXPECT_TRUE(m_cache->fetch(oht::guidOf(SID_GUID)).isNull());
  EXPECT_TRUE(log_testing::contains(logged(), std::string("DEBUG Foreign user object removed: CN=") + SID_GUID +
                                                  ",CN=Foreign User,CN=One Way Trust,DC=SAMDOM,DC=TEST"));

  // A real object under that GUID is never removed here.
  cachedUnderForeignGuid(false);
  agent().removeForeignObject(sid);
  EXPECT_FALSE(m_cache->fetch(oht::guidOf(SID_GUID)).isNull());
}

TEST_F(AgentForeignTest, RealObjectOfTheSidIsKeptOnlyBySidHistory) {
  const vorn::SID sid(SID_TEXT);
  vorn::ADObject real = oht::makeObject("CN=moved,CN=Users,DC=SAMDOM,DC=TEST", "66666666666666666666666666666666");
  real.setSID(SID_TEXT);
  real[AD_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  real[AD_USERNAME] = "moved";
  m_cache->store(real);
  ASSERT_EQ(real.guid(), vorn::ADObjectHelper::getInstance()->indexOfSid(sid));

  // Without the SID in its sIDHistory the real object is dropped.
  int ops = 7;
  EXPECT_TRUE(agent().getForeignObject(sid, nullptr, &ops).isNull());
  EXPECT_TRUE(log_testing::contains(logged(), "WARN Expected foreign object but found real object: "
                                              "CN=moved,CN=Users,DC=SAMDOM,DC=TEST. Removing it."))
      << log_testing::joined(logged());
  EXPECT_TRUE(m_cache->fetch(real.guid()).isNull());

  real[AD_SID_HISTORY] = std::string(sid.bytes());
  m_cache->store(real);
  vorn::ADObject found = agent().getForeignObject(sid, nullptr, &ops);
  EXPECT_EQ(real.guid(), found.guid());
  EXPECT_TRUE(log_testing::contains(logged(), std::string("DEBUG Sid ") + SID_TEXT +
                                                  " found in sidHistory of a real object. Returning the real object"));
}

TEST_F(AgentForeignTest, ForeignUserOfATrustedDomain) {
  struct Case {
    int flags;
    bool stored;
  } cases[] = {{0x2, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    int ops = c.flags;
    vorn::ADObject user = agent().getForeignUser("bob", "OTHER.TEST", &ops);
    ASSERT_FALSE(user.isNull());
    EXPECT_EQ("CN=Foreign User,CN=One Way Trust,DC=OTHER,DC=TEST", user.dn());
    EXPECT_EQ("bob@other.test", user.getString(AD_USER_PRINCIPAL_NAME, ""));
    EXPECT_EQ("bob", user.getString(AD_USERNAME, ""));
    EXPECT_EQ(AD_USER_CATEGORY, user.getString(VORN_OBJECT_CATEGORY, ""));
    EXPECT_EQ("TRUE", user.getString(VORN_IS_FAKEOBJECT, ""));
    EXPECT_FALSE(user.attributeExists(VORN_NONEXIST));
    EXPECT_FALSE(user.getString(VORN_USER_PRINCIPAL_NAME, "").empty());
    EXPECT_NE(vorn::NULL_GUID, user.guid());
    EXPECT_EQ(c.stored, !m_cache->fetch(user.guid()).isNull());
  }
  EXPECT_TRUE(log_testing::contains(logged(), "DEBUG Create a oneway trust user"));
}

}  // namespace
