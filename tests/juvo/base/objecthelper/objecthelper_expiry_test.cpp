// When a cached copy has expired: the expiry rule over the ages and the
// flags, the process-wide time before which every copy must be fetched
// again, the ages read from the configuration with and without a helper's
// suffix, and the index upkeep of prepare.
#include "juvo/base/include/objecthelper.h"

#include <sys/mount.h>

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::ObjectHelper;

// Builds objects with chosen attributes and acquisition times, hands them to ObjectHelper, and
// checks the answers and the log lines written under this logger name. Tests that read the log,
// the configuration or the persisted expiry mark run on the fixture, which mounts empty
// directories and loads a configuration first; the others call the helper directly. Exact ages
// matter, so the tests that depend on them repeat until building and asking fall within one
// second. The time set by setAllObjectsExpired is shared by the whole process, so the test that
// sets it must put it back to 0.
const char* const kLogger = "base.objecthelper";

class ObjectHelperConfigTest : public ::testing::Test {
 protected:
  // The mounts come before configure, so that loading the configuration and writing the log do not
  // touch the host's own directories.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    configure("");
  }
  // TRACE goes in front of the given keys because the tests look for DEBUG and TRACE lines. A test
  // may call this again to change the settings halfway; each key needs its own line.
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines(kLogger); }
  static bool logged(const std::string& line) { return log_testing::contains(lines(), line); }

  vorn_test::Mounts m_mounts;
};

// ---- the expiry rule

const long kNoExpireTime = -1000000;

struct ExpiryCase {
  const char* what;
  bool server;        // the copy carries "_server"
  long age;           // seconds since it was acquired
  long expireTimeIn;  // "_ObjectExpireTime" = now + this; kNoExpireTime: none
  bool negative;      // a negative entry
  int expireAge;
  int refreshAge;
  // Bits as the table exercises them: 0x8 asks for the refresh age to count, 0x10 sets the ages
  // and the object's own expire time aside, 0x100 spares young negative entries from a refresh.
  int cacheOps;
  bool expired;
};

// The "none" mark has to be a value no row uses as an offset: 0 and -1 are both real expire times
// here, now and one second ago.
const long N = kNoExpireTime;
// The two ages have different limits. With expire age 100, a copy aged 100 is still good and 101
// is expired; with refresh age 5 and 0x8, a copy aged exactly 5 is already due. A missing server
// or a negative expire age wins even over 0x10. In 0x18 the bit 0x10 overrides the refresh request
// 0x8.
const ExpiryCase kExpiryCases[] = {
    {"no _server", false, 0, N, false, 3600, 5, 0, true},
    {"no _server, ages ignored", false, 0, N, false, 3600, 5, 0x10, true},
    {"negative expire age", true, 0, N, false, -1, 5, 0x10, true},
    {"fresh", true, 0, N, false, 3600, 5, 0, false},
    {"fresh, refresh asked", true, 0, N, false, 3600, 5, 0x8, false},
    {"age equals the expire age", true, 100, N, false, 100, 200, 0, false},
    {"age past the expire age", true, 101, N, false, 100, 200, 0, true},
    {"past the expire age, ages ignored", true, 101, N, false, 100, 200, 0x10, false},
    {"expire time is now", true, 0, 0, false, 3600, 5, 0, true},
    {"expire time ahead", true, 0, 60, false, 3600, 5, 0, false},
    {"expire time passed, ages ignored", true, 0, -1, false, 3600, 5, 0x10, false},
    {"at the refresh age", true, 5, N, false, 3600, 5, 0, false},
    {"at the refresh age, refresh asked", true, 5, N, false, 3600, 5, 0x8, true},
    {"refresh age 0, refresh asked", true, 0, N, false, 3600, 0, 0x8, true},
    {"refresh age 0, refresh asked, ages ignored", true, 0, N, false, 3600, 0, 0x18, false},
    {"young negative", true, 0, N, true, 3600, 5, 0, false},
    {"young negative, refresh asked", true, 0, N, true, 3600, 5, 0x8, true},
    {"young negative, refresh asked, negatives kept", true, 0, N, true, 3600, 5, 0x108, false},
};

// The case's object and answer, built and asked within one second.
bool expiredNow(const ExpiryCase& c) {
  for (;;) {
    const time_t now = ::time(nullptr);
    ADObject o = makeObject("CN=" + std::string(c.what) + ",DC=example,DC=com");
    if (c.server) o[AD_SERVER] = "dc1.example.com";
    if (c.negative) o[VORN_NONEXIST] = "TRUE";
    // The attribute is left out entirely for the "none" mark, so that those rows test an absent
    // expire time and not a very old one.
    if (c.expireTimeIn != kNoExpireTime) o[VORN_OBJECT_EXPIRETIME] = static_cast<long long>(now + c.expireTimeIn);
    o.setAcquired(now - c.age);
    int ops = c.cacheOps;
    const bool answer = ObjectHelper::getInstance()->expired(o, c.expireAge, c.refreshAge, &ops);
    // An answer counts only if the clock still shows the same second. Otherwise the row with age
    // 100 and expire age 100 could be judged at age 101 and flip to expired.
    if (::time(nullptr) == now) return answer;
  }
}

TEST(ObjectHelperExpiry, RuleOverAgesAndFlags) {
  for (const ExpiryCase& c : kExpiryCases) EXPECT_EQ(c.expired, expiredNow(c)) << c.what;
}

TEST(ObjectHelperExpiry, EmptyAndNullObjectsAreExpired) {
  // With 0x10 the ages cannot cause the answer, so it must come from the object being empty or
  // null.
  int ops = 0x10;
  ADObject empty;
  ADObject null = object_helper_testing::noObject();
  EXPECT_TRUE(ObjectHelper::getInstance()->expired(empty, 3600, 5, &ops));
  EXPECT_TRUE(ObjectHelper::getInstance()->expired(null, 3600, 5, &ops));
  // The test read no attribute into being.
  EXPECT_TRUE(empty.isNull());
}

TEST_F(ObjectHelperConfigTest, ExpiryLogsTheCheckAndAMissingServer) {
  int ops = 0x8;
  ADObject noServer = makeObject("CN=nos,DC=example,DC=com");
  EXPECT_TRUE(ObjectHelper::getInstance()->expired(noServer, &ops));
  EXPECT_TRUE(logged("DEBUG object CN=nos,DC=example,DC=com has no _server attribute")) << log_testing::joined(lines());

  for (;;) {
    const time_t now = ::time(nullptr);
    ADObject o = makeObject("CN=neg,DC=example,DC=com", {{AD_SERVER, "dc1"}, {VORN_NONEXIST, "TRUE"}});
    o[VORN_OBJECT_EXPIRETIME] = static_cast<long long>(now + 30);
    o.setAcquired(now - 2);
    // Age 2 is below both the expire age 100 and the refresh age 10, and the expire time lies
    // ahead; the copy is expired because it is negative and 0x8 asks for a refresh. This also
    // holds if the second turns, so the check can stay inside the loop.
    EXPECT_TRUE(ObjectHelper::getInstance()->expired(o, 100, 10, &ops));
    if (::time(nullptr) == now) break;
  }
  EXPECT_TRUE(logged("DEBUG checking expiration for CN=neg,DC=example,DC=com")) << log_testing::joined(lines());
  // The cutoff time is logged relative to now: the expire time was set to now + 30, hence 30. A
  // try dropped at a turn of the second may leave a line with other numbers, so the test only asks
  // that this one is present.
  EXPECT_TRUE(logged("DEBUG age 2, expire age 100, cutoff time 30, refresh 10, negative=true, cacheOps 8"))
      << log_testing::joined(lines());
}

// ---- the process-wide expiry time

TEST_F(ObjectHelperConfigTest, AllObjectsExpiredTimeIsStrictAndPersisted) {
  const time_t cutoff = ::time(nullptr) - 50;
  ObjectHelper::setAllObjectsExpired(cutoff);
  EXPECT_EQ(cutoff, ObjectHelper::allObjectsExpired());
  EXPECT_TRUE(logged("DEBUG Setting entire cache expired " + vorn::timeToString(&cutoff)))
      << log_testing::joined(lines());
  // Setting the time also leaves a mark on disk, which lands in the /var/morvex mounted by the
  // fixture.
  EXPECT_EQ("expired", vorn::trim(vorn_test::readFile("/var/morvex/voru.cache.expired")));

  ADObject atCutoff = makeObject("CN=at,DC=example,DC=com", {{AD_SERVER, "dc1"}});
  atCutoff.setAcquired(cutoff);
  ADObject before = makeObject("CN=before,DC=example,DC=com", {{AD_SERVER, "dc1"}});
  before.setAcquired(cutoff - 1);
  ADObject empty;
  // The comparison is strict: a copy acquired in the very second of the cutoff is kept, one
  // acquired a second earlier is not. An empty object must be fetched in any case.
  EXPECT_FALSE(ObjectHelper::mustRefresh(atCutoff));
  EXPECT_TRUE(ObjectHelper::mustRefresh(before));
  EXPECT_TRUE(ObjectHelper::mustRefresh(empty));
  EXPECT_TRUE(logged("TRACE Must refresh object: CN=before,DC=example,DC=com"));
  EXPECT_FALSE(logged("TRACE Must refresh object: CN=at,DC=example,DC=com"));
  EXPECT_FALSE(ObjectHelper::mustRefreshBasedOnTime(cutoff));
  EXPECT_TRUE(ObjectHelper::mustRefreshBasedOnTime(cutoff - 1));
  EXPECT_TRUE(logged("TRACE Must refresh as supplied unix time is older: " + std::to_string(cutoff - 1) + "."));

  // Acquired before the time: expired even with the ages ignored.
  int ops = 0x10;
  EXPECT_TRUE(ObjectHelper::getInstance()->expired(before, 3600, 5, &ops));
  EXPECT_FALSE(ObjectHelper::getInstance()->expired(atCutoff, 3600, 5, &ops));
  // The change tests count a copy that must be refreshed as changed.
  EXPECT_TRUE(ObjectHelper::objectChanged(atCutoff, before));
  EXPECT_TRUE(ObjectHelper::attributeChanged(before, atCutoff, AD_SERVER, false));

  // Later tests in the same process would otherwise see their older copies as expired. With 0 the
  // copy refused above is accepted again.
  ObjectHelper::setAllObjectsExpired(0);
  EXPECT_FALSE(ObjectHelper::mustRefresh(before));
}

TEST(ObjectHelperChanges, UsnAndAttributeComparisons) {
  ADObject a = makeObject("CN=a,DC=example,DC=com", {{"uSNChanged", "100"}, {"cn", "a"}});
  ADObject same = makeObject("CN=a,DC=example,DC=com", {{"uSNChanged", "100"}, {"cn", "a"}});
  ADObject newer = makeObject("CN=a,DC=example,DC=com", {{"uSNChanged", "101"}, {"cn", "b"}});
  EXPECT_FALSE(ObjectHelper::objectChanged(a, same));
  EXPECT_TRUE(ObjectHelper::objectChanged(a, newer));
  // attributeChanged answers compareAttribute: equal first values are true.
  EXPECT_TRUE(ObjectHelper::attributeChanged(a, same, "cn", false));
  EXPECT_FALSE(ObjectHelper::attributeChanged(a, newer, "cn", false));
  // Neither object has a description, so the last argument decides: it is the answer given when
  // there is nothing to compare.
  EXPECT_TRUE(ObjectHelper::attributeChanged(a, newer, "description", true));
  EXPECT_FALSE(ObjectHelper::attributeChanged(a, newer, "description", false));
}

// ---- ages from the configuration

// A helper whose ages carry a suffix, as the zone helper's do.
class SuffixHelper : public ObjectHelper {
 public:
  SuffixHelper() : ObjectHelper("") {}
  // The arguments are the plain key, the default and the suffix. The suffixed key wins, then the
  // plain key, then the default.
  int getExpireAge() override { return readAge(vorn::PN::VORND_CACHE_EXPIRES, 3600, ".zone"); }
  int getRefreshAge() override { return readAge(vorn::PN::VORND_CACHE_REFRESH, 5, ".zone"); }
};

TEST_F(ObjectHelperConfigTest, AgesAndTheirSuffixedKeys) {
  struct Case {
    const char* keys;
    int baseExpire, baseRefresh, zoneExpire, zoneRefresh;
  };
  // Values may carry a unit: 2m is 120 and 1h is 3600 seconds. In the fourth row the zone's own 1h
  // beats the plain 100, while the base helper never looks at the suffixed key. A negative age is
  // passed on as it is, which the expiry rule then reads as expired.
  const Case cases[] = {
      {"", 3600, 5, 3600, 5},
      {"kelvard.cache.expires: 2m\nkelvard.cache.refresh: 30\n", 120, 30, 120, 30},
      {"kelvard.cache.expires.zone: 7\nkelvard.cache.refresh.zone: 1m\n", 3600, 5, 7, 60},
      {"kelvard.cache.expires: 100\nkelvard.cache.expires.zone: 1h\n", 100, 5, 3600, 5},
      {"kelvard.cache.expires: -1\n", -1, 5, -1, 5},
  };
  // One helper serves all rows although the configuration changes under it, so the ages must be
  // read at each call and not kept from construction.
  SuffixHelper zone;
  for (const Case& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.baseExpire, ObjectHelper::getInstance()->getExpireAge()) << c.keys;
    EXPECT_EQ(c.baseRefresh, ObjectHelper::getInstance()->getRefreshAge()) << c.keys;
    EXPECT_EQ(c.zoneExpire, zone.getExpireAge()) << c.keys;
    EXPECT_EQ(c.zoneRefresh, zone.getRefreshAge()) << c.keys;
  }

  // The two-argument rule uses the helper's own ages.
  configure("kelvard.cache.expires: 1000\nkelvard.cache.expires.zone: 10\n");
  for (;;) {
    const time_t now = ::time(nullptr);
    ADObject o = makeObject("CN=z,DC=example,DC=com", {{AD_SERVER, "dc1"}});
    o.setAcquired(now - 20);
    int ops = 0;
    // At age 20 the same object is good for the base helper (1000) and expired for the zone helper
    // (10). Without 0x8 in the flags the refresh age plays no part.
    const bool base = ObjectHelper::getInstance()->expired(o, &ops);
    const bool zoned = zone.expired(o, &ops);
    // Both answers are thrown away if the second has turned, before anything is expected of them.
    if (::time(nullptr) != now) continue;
    EXPECT_FALSE(base);
    EXPECT_TRUE(zoned);
    break;
  }
}

// ---- prepare

// Counts the index upkeep that prepare asks for.
class CountingHelper : public ObjectHelper {
 public:
  CountingHelper() : ObjectHelper("") {}
  // Only counts and does not call the base, so no real index is touched.
  void clearIndexes(ADObject&, ADObject&) override { ++reindexed; }
  using ObjectHelper::clearIndexes;
  int reindexed = 0;
};

TEST_F(ObjectHelperConfigTest, PrepareKeepsOrRenewsTheIndexEntries) {
  struct Case {
    const char* what;
    const char* force;  // "kelvard.cache.index.update.force"; null: absent
    const char* cachedUsn;
    int cacheOps;
    bool indexed;
    int reindexed;
  };
  // Equal USNs (100 and 100) mean the old entries still hold, so the fresh copy is marked indexed
  // and nothing is renewed. A USN of 99 or a forced update drops that mark, and the renewal is
  // then asked for only if 0x2 is set: 0x1 and 0x5 lack it.
  const Case cases[] = {
      {"unchanged", nullptr, "100", 0x2, true, 0},
      {"unchanged, force no", "no", "100", 0x2, true, 0},
      {"unchanged, force yes", "yes", "100", 0x2, false, 1},
      {"unchanged, force yes, no 0x2", "yes", "100", 0x1, false, 0},
      {"changed", nullptr, "99", 0x2, false, 1},
      {"changed, no 0x2", nullptr, "99", 0x5, false, 0},
  };
  for (const Case& c : cases) {
    // A null force writes no key at all, which keeps "absent" apart from an explicit "no".
    configure(c.force ? std::string("kelvard.cache.index.update.force: ") + c.force + "\n" : "");
    CountingHelper helper;
    ADObject fresh = makeObject("CN=p,DC=example,DC=com", {{"uSNChanged", "100"}});
    ADObject cached = makeObject("CN=p,DC=example,DC=com", {{"uSNChanged", c.cachedUsn}});
    int ops = c.cacheOps;
    helper.prepare(fresh, cached, &ops);
    EXPECT_EQ(c.indexed, fresh.isIndexed()) << c.what;
    EXPECT_EQ(c.reindexed, helper.reindexed) << c.what;
  }
}

TEST(ObjectHelperPrepare, NothingWithoutACachedCopyOrForAnObjectFromTheCache) {
  CountingHelper helper;
  int ops = 0x2;
  ADObject fresh = makeObject("CN=p,DC=example,DC=com", {{"uSNChanged", "100"}});
  ADObject none = object_helper_testing::noObject();
  helper.prepare(fresh, none, &ops);
  ADObject emptyCached;
  helper.prepare(fresh, emptyCached, &ops);

  // With USN 99 and 0x2 this pair would be reindexed, as the "changed" row above shows; only the
  // cache pointer set on the fresh object prevents it.
  ADObject cached = makeObject("CN=p,DC=example,DC=com", {{"uSNChanged", "99"}});
  int cacheStandIn = 0;  // only the pointer is kept
  fresh.setCache(reinterpret_cast<VornCache*>(&cacheStandIn));
  helper.prepare(fresh, cached, &ops);
  // The helper is shared by the three calls above, so one count of 0 covers them all.
  EXPECT_EQ(0, helper.reindexed);
  EXPECT_FALSE(fresh.isIndexed());

  ADObject null = object_helper_testing::noObject();
  // A null fresh object is an error and not a case to pass over, unlike a null cached copy.
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([&] { helper.prepare(null, cached, &ops); },
                                                            "Null adobject", 0));
}

// ---- index states

TEST(ObjectHelperIndexState, StatesAndTheirTests) {
  CountingHelper helper;
  // A new helper is in none of the three states.
  EXPECT_FALSE(helper.isPopulating() || helper.isIndexComplete() || helper.isIndexIncomplete());
  helper.setPopulating();
  EXPECT_TRUE(helper.isPopulating());
  helper.setIndexComplete();
  EXPECT_TRUE(helper.isIndexComplete());
  // Setting a state replaces the one before, so the helper is no longer populating once its index
  // is complete.
  EXPECT_FALSE(helper.isPopulating());
}

}  // namespace
