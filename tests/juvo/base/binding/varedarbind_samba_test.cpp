// The caching binding against one Samba AD DC of this program's own, which
// the cases stop and restart (each case leaves it running), through a test
// agent whose object caches are real files in /var/morvex: fresh copies
// answered without traffic, the uSNChanged probe of an expired copy, a DN
// that names another object, negative entries, the cache-only DNs, the stale
// copy that serves while the DC is down, the values of a large group, and the
// cache upkeep and log lines of the writes, and on the read-only DC the
// copy that the binding on dc1 takes as expired and a failed write. "No
// traffic" is a capture of the LDAP and GC ports that saw no data packet.
#include "juvo/base/include/varedarbind.h"

#include <ldap.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/cachedobjecthelper.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "support/agent_testing.h"
#include "support/capture_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-varedar-samba SAMBA_DC_MODEL=single");

const char* const LOGGER = "base.bind.cache";
const char* const DC1 = "dc1.samdom.test";
const char* const DOMAIN = "SAMDOM.TEST";
const char* const BASE = "DC=samdom,DC=test";
const char* const OU = "OU=Varedar,DC=samdom,DC=test";
const char* const PORTS = "tcp port 389 or tcp port 3268";
const char* const ALL_OBJECTS = "(objectclass=*)";
// The users the program makes, each used by one case.
const char* const USERS = "u-fresh,u-member,u-again,u-update,u-remove,u-move,u-rename";
const int BIG_GROUP_SIZE = 1600;

std::string inOU(const std::string& cn) { return "CN=" + cn + "," + OU; }

// The list id of the generic attribute list in hexadecimal, as the fetch
// logs it.
std::string genericListHex() {
  char id[16];
  ::snprintf(id, sizeof id, "%x", vorn::ADObjectHelper::attributeListId(vorn::ADObjectHelper::getAttributes()));
  return id;
}

// The directory content of the cases, made once per program in one
// transaction: the users above, the group g-probe, and g-big with 1600
// contacts as its members.
bool populate(std::string* why) {
  static bool done = false;
  static std::string failure;
  if (done) {
    *why = failure;
    return failure.empty();
  }
  done = true;
  int rc = -1;
  const std::string out = g_env->dc().python(
      "base = sys.argv[1]\n"
      "ou = 'OU=Varedar,' + base\n"
      "db.transaction_start()\n"
      "try:\n"
      "    db.add({'dn': ou, 'objectClass': 'organizationalUnit'})\n"
      "    db.add({'dn': 'OU=Moved,' + ou, 'objectClass': 'organizationalUnit'})\n"
      "    for name in sys.argv[2].split(','):\n"
      "        db.add({'dn': 'CN=%s,%s' % (name, ou), 'objectClass': 'user', 'sAMAccountName': name})\n"
      "    db.add({'dn': 'CN=g-probe,' + ou, 'objectClass': 'group', 'sAMAccountName': 'g-probe'})\n"
      "    members = []\n"
      "    for i in range(int(sys.argv[3])):\n"
      "        dn = 'CN=c%04d,%s' % (i, ou)\n"
      "        db.add({'dn': dn, 'objectClass': 'contact'})\n"
      "        members.append(dn)\n"
      "    db.add({'dn': 'CN=g-big,' + ou, 'objectClass': 'group', 'sAMAccountName': 'g-big', 'member': members})\n"
      "    db.transaction_commit()\n"
      "except Exception:\n"
      "    db.transaction_cancel()\n"
      "    raise\n",
      std::string(BASE) + " " + USERS + " " + std::to_string(BIG_GROUP_SIZE), &rc);
  if (rc != 0) failure = "populating the DC failed: " + out;
  *why = failure;
  return failure.empty();
}

class CachingBindingSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    samba_dc_testing::SambaDc& dc = g_env->dc();
    ASSERT_TRUE(samba_dc_testing::useOwnDc(dc, &err)) << err;
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    ASSERT_TRUE(populate(&err)) << err;
    config("");
    m_agent.reset(new agent_testing::TestDirectory(DOMAIN, m_cache, DC1));
    m_agent->install(m_env);
    ASSERT_TRUE(m_agent->dcCache().flush(true));
  }
  void TearDown() override {
    m_agent.reset();
    ::unsetenv("KRB5_CONFIG");
  }

  void config(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log.base.bind.cache: DEBUG\nlog.base.cache: DEBUG\n"
                                                    "kelvard.sntp.enabled: false\n" +
                                                    extra));
    ConfigureDestination(true);
    vorn::gNoCacheMode.reset();
  }
  // The agent's binding of the joined domain, dc1 its server.
  VARedarBinding& binding() { return *m_agent->getBinding(DOMAIN); }
  VornCache& cache() { return m_agent->dcCache(); }
  vorn::ADObject fetch(VARedarBinding& b, const std::string& dn, int ops, const std::string& filter = ALL_OBJECTS) {
    return b.fetch(dn, vorn::ADObjectHelper::getAttributes(), filter, &ops, false);
  }
  vorn::ADObject fetch(const std::string& dn, int ops, const std::string& filter = ALL_OBJECTS) {
    return fetch(binding(), dn, ops, filter);
  }
  // The GUID the DN index holds for dn.
  vorn::Guid indexed(const std::string& dn) { return binding().getObjectHelper()->indexOf(dn); }
  std::unique_ptr<capture_testing::Capture> capture() {
    std::unique_ptr<capture_testing::Capture> c(new capture_testing::Capture(m_dir.file("ldap"), PORTS));
    EXPECT_TRUE(c->ok()) << c->reason();
    return c;
  }
  // The data packets the capture saw. tcpdump hands on what the kernel
  // buffered only once its buffer wait (one second) has passed: stopped
  // sooner, it would miss the packets of the last call.
  static size_t packets(capture_testing::Capture& c) {
    ::usleep(1200 * 1000);
    return c.stop();
  }
  static std::vector<std::string> lines(const char* logger = LOGGER) { return log_testing::loggerLines(logger); }
  static bool logged(const std::string& line, const char* logger = LOGGER) {
    return log_testing::contains(lines(logger), line);
  }
  static size_t countStarting(const std::string& prefix, const char* logger = LOGGER) {
    size_t n = 0;
    for (const std::string& l : lines(logger)) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  static size_t stores() { return countStarting("DEBUG Cache store ", "base.cache"); }
  void stopDc() {
    std::string why;
    ASSERT_TRUE(g_env->dc().stop(&why)) << why;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<agent_testing::TestDirectory> m_agent;
};

TEST_F(CachingBindingSamba, FreshCopyIsAnsweredWithoutTraffic) {
  const std::string dn = inOU("u-fresh");
  vorn::ADObject read = fetch(dn, 0x7);
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(dn, read.getString(AD_DN, ""));
  EXPECT_EQ("TRUE", read.getString(VORN_OBJ_REFRESHED_FROM_AD, ""));
  EXPECT_TRUE(logged("DEBUG fetch " + dn + " attrs = " + genericListHex() + " (cacheOps=7, GC=0)"))
      << log_testing::joined(lines());
  // The stored copy does not carry the mark, and records the list.
  vorn::ADObject stored = cache().fetch(read.guid());
  ASSERT_FALSE(stored.isNull());
  EXPECT_FALSE(stored.attributeExists(VORN_OBJ_REFRESHED_FROM_AD));
  EXPECT_EQ(std::to_string(vorn::ADObjectHelper::attributeListId(vorn::ADObjectHelper::getAttributes())),
            stored.getString(VORN_ATTRIBUTE_HASH, ""));
  EXPECT_EQ(read.guid(), indexed(dn));

  std::unique_ptr<capture_testing::Capture> c = capture();
  vorn::ADObject again = fetch(dn, 0x7);
  vorn::ADObject viaPlainForm = binding().fetch(dn, vorn::ADObjectHelper::getAttributes(), ALL_OBJECTS, false);
  EXPECT_EQ(0u, packets(*c));
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(read.guid(), again.guid());
  EXPECT_FALSE(again.attributeExists(VORN_OBJ_REFRESHED_FROM_AD));
  ASSERT_FALSE(viaPlainForm.isNull());
  EXPECT_EQ(read.guid(), viaPlainForm.guid());
}

// With a negative expire age every copy is expired: each fetch with 0x4 is
// one base read with the probe filter, until the object changes.
TEST_F(CachingBindingSamba, ExpiredCopyIsProbedUntilTheObjectChanges) {
  config("kelvard.cache.expires: -1\nlog.base.bind.ldap: TRACE\n");
  const std::string dn = inOU("g-probe");
  const std::string unchanged = "DEBUG usn unchanged, update " + dn;
  const std::string baseRead = "TRACE ldap::search fetch dn:" + dn;
  vorn::ADObject first = fetch(dn, 0x7);
  ASSERT_FALSE(first.isNull());
  const std::string usn = first.getString(AD_USN_CHANGED, "");
  ASSERT_NE("", usn);
  for (int probe = 1; probe <= 2; ++probe) {
    const size_t reads = countStarting(baseRead, "base.bind.ldap");
    const time_t before = ::time(nullptr);
    std::unique_ptr<capture_testing::Capture> c = capture();
    vorn::ADObject copy = fetch(dn, 0x7);
    EXPECT_LT(0u, packets(*c)) << "the probe goes to the DC";
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(first.guid(), copy.guid());
    EXPECT_EQ(usn, copy.getString(AD_USN_CHANGED, ""));
    EXPECT_FALSE(copy.attributeExists(VORN_OBJ_REFRESHED_FROM_AD));
    EXPECT_LE(before, copy.getAcquired());
    EXPECT_EQ(static_cast<size_t>(probe), countStarting(unchanged)) << log_testing::joined(lines());
    EXPECT_EQ(reads + 1, countStarting(baseRead, "base.bind.ldap")) << "one base read per fetch";
    // The renewed copy is the stored one.
    EXPECT_LE(before, cache().fetch(first.guid()).getAcquired());
  }

  ASSERT_EQ(0, g_env->dc().tool("samba-tool group addmembers g-probe u-member"));
  vorn::ADObject changed = fetch(dn, 0x7);
  ASSERT_FALSE(changed.isNull());
  EXPECT_EQ(first.guid(), changed.guid());
  EXPECT_EQ("TRUE", changed.getString(VORN_OBJ_REFRESHED_FROM_AD, "")) << "read in full";
  EXPECT_NE(usn, changed.getString(AD_USN_CHANGED, ""));
  EXPECT_EQ(2u, countStarting(unchanged));
  EXPECT_FALSE(cache().fetch(first.guid()).attributeExists(VORN_OBJ_REFRESHED_FROM_AD));

  // The same DN now names another object: the old copy leaves the cache.
  const std::string userDN = inOU("u-again");
  vorn::ADObject old = fetch(userDN, 0x7);
  ASSERT_FALSE(old.isNull());
  int rc = -1;
  const std::string out = g_env->dc().python(
      "db.delete(sys.argv[1])\n"
      "db.add({'dn': sys.argv[1], 'objectClass': 'user', 'sAMAccountName': 'u-again'})\n",
      "'" + userDN + "'", &rc);
  ASSERT_EQ(0, rc) << out;
  vorn::ADObject other = fetch(userDN, 0x7);
  ASSERT_FALSE(other.isNull());
  EXPECT_NE(old.guid(), other.guid());
  EXPECT_EQ("TRUE", other.getString(VORN_OBJ_REFRESHED_FROM_AD, ""));
  EXPECT_TRUE(cache().fetch(old.guid()).isNull());
  EXPECT_FALSE(cache().fetch(other.guid()).isNull());
  EXPECT_EQ(other.guid(), indexed(userDN));
}

TEST_F(CachingBindingSamba, MissingDNLeavesANegativeEntry) {
  const std::string dn = inOU("nobody-here");
  EXPECT_TRUE(fetch(dn, 0x3).isNull());
  const vorn::Guid guid = indexed(dn);
  ASSERT_NE(vorn::NULL_GUID, guid);
  vorn::ADObject negative = cache().fetch(guid);
  ASSERT_FALSE(negative.isNull());
  EXPECT_EQ("TRUE", negative.getString(VORN_NONEXIST, ""));
  EXPECT_EQ(dn, negative.getString(AD_DN, ""));
  EXPECT_EQ("CN=NotFound,CN=Schema,CN=Configuration,SAMDOM.TEST", negative.getString(AD_OBJECT_CATEGORY, ""));
  EXPECT_EQ(DC1, negative.getString(AD_SERVER, ""));

  // The entry answers from now on.
  {
    std::unique_ptr<capture_testing::Capture> c = capture();
    EXPECT_TRUE(fetch(dn, 0x3).isNull());
    EXPECT_EQ(0u, packets(*c));
  }
  // Counted as expired (0x8), it is read again: the second no-such-object
  // answer renews the entry and stores nothing new.
  negative.setAcquired(::time(nullptr) - 100);
  cache().update(negative);
  const size_t before = stores();
  const time_t now = ::time(nullptr);
  EXPECT_TRUE(fetch(dn, 0xB).isNull());
  EXPECT_EQ(before, stores());
  EXPECT_EQ(guid, indexed(dn));
  vorn::ADObject renewed = cache().fetch(guid);
  ASSERT_FALSE(renewed.isNull());
  EXPECT_TRUE(renewed.isNegative());
  EXPECT_LE(now, renewed.getAcquired());

  // Without consulting the cache nothing is remembered.
  const std::string other = inOU("nobody-else");
  EXPECT_TRUE(fetch(other, 0x2).isNull());
  EXPECT_EQ(vorn::NULL_GUID, indexed(other));
}

TEST_F(CachingBindingSamba, PrivateDNsComeFromTheCacheAndOtherFiltersFromTheDirectory) {
  const std::string privateDN = "CN=S-1-5-21-1-2-3-4242,CN=AutoPrivateGroup," + std::string(BASE);
  {
    std::unique_ptr<capture_testing::Capture> c = capture();
    EXPECT_TRUE(fetch(privateDN, 0x7).isNull());
    EXPECT_EQ(0u, packets(*c));
  }
  vorn::ADObject made(std::string("<GUID=42424242424242424242424242424242>;") + privateDN);
  made.server(DC1);
  made[AD_OBJECT_CATEGORY] = "CN=Group,CN=Schema,CN=Configuration," + std::string(BASE);
  cache().store(made);
  {
    std::unique_ptr<capture_testing::Capture> c = capture();
    // Answered from the cache even without 0x1.
    vorn::ADObject found = fetch(privateDN, 0);
    EXPECT_EQ(0u, packets(*c));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(made.guid(), found.guid());
  }

  // A filter of its own never consults the cache, fresh copy or not.
  const std::string dn = inOU("u-fresh");
  vorn::ADObject cached = fetch(dn, 0x7);
  ASSERT_FALSE(cached.isNull());
  std::unique_ptr<capture_testing::Capture> c = capture();
  vorn::ADObject matched = fetch(dn, 0x7, "(objectclass=user)");
  vorn::ADObject unmatched = fetch(dn, 0x7, "(objectclass=group)");
  EXPECT_LT(0u, packets(*c));
  ASSERT_FALSE(matched.isNull());
  EXPECT_EQ("TRUE", matched.getString(VORN_OBJ_REFRESHED_FROM_AD, ""));
  EXPECT_TRUE(unmatched.isNull());
  // The copy stays, and no negative entry replaced it.
  EXPECT_EQ(cached.guid(), indexed(dn));
  EXPECT_FALSE(cache().fetch(cached.guid()).isNegative());
}

// While the DC is down a revalidation answers with the stale copy; without
// one the failure reaches the caller, and a failed write logs nothing.
TEST_F(CachingBindingSamba, StaleCopyServesWhileTheDcIsDown) {
  config("kelvard.cache.expires: -1\n");
  const std::string dn = inOU("u-fresh");
  vorn::ADObject cached = fetch(dn, 0x7);
  ASSERT_FALSE(cached.isNull());
  stopDc();
  if (HasFatalFailure()) return;
  // The DC comes back however the case ends.
  struct Restart {
    ~Restart() {
      std::string why;
      EXPECT_TRUE(g_env->dc().restart(&why)) << why;
    }
  } restart;
  vorn::ADObject stale;
  EXPECT_NO_THROW(stale = fetch(dn, 0x7));
  ASSERT_FALSE(stale.isNull());
  EXPECT_EQ(cached.guid(), stale.guid());
  EXPECT_FALSE(stale.attributeExists(VORN_OBJ_REFRESHED_FROM_AD));
  EXPECT_EQ(0u, countStarting("DEBUG LDAP fetch ")) << log_testing::joined(lines());

  try {
    fetch(inOU("never-cached"), 0x7);
    ADD_FAILURE() << "answered without a DC";
  } catch (const LDAPException& e) {
    EXPECT_EQ(LDAP_SERVER_DOWN, e.rc()) << e.what();
  }
  vorn::ADObject entry(inOU("u-new"));
  entry["objectClass"] = "user";
  EXPECT_THROW(binding().add(entry), LDAPException);
  EXPECT_EQ(0u, countStarting("WARN LDAP add: ")) << log_testing::joined(lines());
  EXPECT_EQ(0u, countStarting("INFO LDAP add: ")) << log_testing::joined(lines());
  EXPECT_EQ(0u, countStarting("DEBUG LDAP fetch ")) << log_testing::joined(lines());
}

TEST_F(CachingBindingSamba, LargeGroupValuesComeFromTheObjectWhileItIsFresh) {
  const std::string dn = inOU("g-big");
  vorn::ADObject group = fetch(dn, 0x3);
  ASSERT_FALSE(group.isNull());
  int ops = 0x3;
  binding().getAttributeValues(group, "member", false, &ops);
  EXPECT_EQ(static_cast<size_t>(BIG_GROUP_SIZE), group["member"].size());
  EXPECT_TRUE(logged("DEBUG LDAP getAttributeValues " + dn + " (member)")) << log_testing::joined(lines());
  EXPECT_TRUE(logged("DEBUG Fetched 1600 member(s) of " + dn + ".")) << log_testing::joined(lines());
  // 0x2 wrote the values back.
  EXPECT_EQ(static_cast<size_t>(BIG_GROUP_SIZE), cache().fetch(group.guid())["member"].size());

  std::unique_ptr<capture_testing::Capture> c = capture();
  binding().getAttributeValues(group, "member", false, &ops);
  EXPECT_EQ(0u, packets(*c));
  EXPECT_EQ(static_cast<size_t>(BIG_GROUP_SIZE), group["member"].size());
  const std::vector<std::string> all = lines();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ("DEBUG getAttributes " + dn + " (member) returned from cache", all.back());

  // A DN the DC does not know leaves a negative entry, and the failure
  // reaches the caller.
  const std::string ghostDN = inOU("ghost");
  vorn::ADObject ghost(std::string("<GUID=99999999999999999999999999999999>;") + ghostDN);
  try {
    binding().getAttributeValues(ghost, "member", false, &ops);
    ADD_FAILURE() << "values of a missing object";
  } catch (const LDAPException& e) {
    EXPECT_EQ(LDAP_NO_SUCH_OBJECT, e.rc()) << e.what();
  }
  const vorn::Guid negative = indexed(ghostDN);
  ASSERT_NE(vorn::NULL_GUID, negative);
  vorn::ADObject entry = cache().fetch(negative);
  ASSERT_FALSE(entry.isNull());
  EXPECT_TRUE(entry.isNegative());
  EXPECT_EQ("CN=NotFound,CN=Schema,CN=Configuration,SAMDOM.TEST", entry.getString(AD_OBJECT_CATEGORY, ""));
}

TEST_F(CachingBindingSamba, WritesKeepTheCacheInStep) {
  // update: the cached copy is expired at once, and the next fetch reads.
  const std::string updateDN = inOU("u-update");
  vorn::ADObject updated = fetch(updateDN, 0x7);
  ASSERT_FALSE(updated.isNull());
  vorn::ADObject change("<GUID=" + updated.guid().toString() + ">;" + updateDN);
  change["description"] = "changed through the caching binding";
  binding().update(change, -1);
  vorn::ADObject expired = cache().fetch(updated.guid());
  ASSERT_FALSE(expired.isNull());
  EXPECT_NE(0, expired.getExpireTime());
  EXPECT_LE(expired.getExpireTime(), ::time(nullptr));
  // Well within the refresh age, and with the list the copy was read with.
  vorn::ADObject reread = fetch(updateDN, 0x7);
  ASSERT_FALSE(reread.isNull());
  EXPECT_EQ("TRUE", reread.getString(VORN_OBJ_REFRESHED_FROM_AD, ""));
  EXPECT_NE(updated.getString(AD_USN_CHANGED, ""), reread.getString(AD_USN_CHANGED, ""));
  // An update of an object the cache does not hold leaves it so.
  vorn::ADObject uncached("<GUID=" + reread.guid().toString() + ">;" + updateDN);
  cache().flush(reread);
  uncached["description"] = "changed again";
  binding().update(uncached, -1);
  EXPECT_TRUE(cache().fetch(reread.guid()).isNull());

  // remove, move and rename drop the cached copy and its DN entry: a find by
  // the old DN goes to the directory, which no longer has it. (A renamed
  // object's copy kept in the cache would still answer under its old name.)
  struct Case {
    const char* what;
    const char* cn;
    void (*write)(VARedarBinding& b, vorn::ADObject& o);
    const char* newDN;  // where the object is afterwards; null when gone
  };
  const Case cases[] = {
      {"remove", "u-remove", [](VARedarBinding& b, vorn::ADObject& o) { b.remove(o, false); }, nullptr},
      {"move", "u-move", [](VARedarBinding& b, vorn::ADObject& o) { b.move(o, "OU=Moved," + std::string(OU)); },
       "CN=u-move,OU=Moved,OU=Varedar,DC=samdom,DC=test"},
      {"rename", "u-rename", [](VARedarBinding& b, vorn::ADObject& o) { b.rename(o, "CN=u-renamed"); },
       "CN=u-renamed,OU=Varedar,DC=samdom,DC=test"},
  };
  for (const Case& c : cases) {
    const std::string dn = inOU(c.cn);
    vorn::ADObject o = fetch(dn, 0x7);
    ASSERT_FALSE(o.isNull()) << c.what;
    ASSERT_EQ(o.guid(), indexed(dn)) << c.what;
    c.write(binding(), o);
    EXPECT_TRUE(cache().fetch(o.guid()).isNull()) << c.what;
    EXPECT_EQ(vorn::NULL_GUID, indexed(dn)) << c.what;
    // The old DN is read again, and is no more.
    EXPECT_TRUE(fetch(dn, 0x7).isNull()) << c.what;
    if (c.newDN == nullptr) continue;
    vorn::ADObject there = fetch(c.newDN, 0x7);
    ASSERT_FALSE(there.isNull()) << c.what;
    EXPECT_EQ(o.guid(), there.guid()) << c.what;
    EXPECT_EQ("TRUE", there.getString(VORN_OBJ_REFRESHED_FROM_AD, "")) << c.what;
  }

  // A refused add on the writable DC is logged at WARN and passed on.
  vorn::ADObject duplicate(inOU("u-fresh"));
  duplicate["objectClass"] = "user";
  try {
    binding().add(duplicate);
    ADD_FAILURE() << "added twice";
  } catch (const LDAPException& e) {
    EXPECT_EQ(LDAP_ALREADY_EXISTS, e.rc()) << e.what();
    EXPECT_TRUE(logged(std::string("WARN LDAP add: threw unexpected exception: ") + e.what()))
        << log_testing::joined(lines());
  }
}

// Last: the read-only DC stays up until the program ends. A copy read from
// it is expired for the binding on dc1 whatever its age; a failed write on
// it is logged at INFO.
TEST_F(CachingBindingSamba, FailedWriteOnTheReadOnlyDcIsLoggedAtInfo) {
  samba_dc_testing::SambaDc& dc = g_env->dc();
  std::string why;
  if (!dc.startRodc(&why) || dc.value("SAMBA_RODC_ADDR").empty())
    GTEST_SKIP() << "the read-only DC did not start: " << why;
  ASSERT_EQ(0, vorn_test::runCommand("KRB5CCNAME=" + m_cache + " kvno ldap/rodc1.samdom.test >/dev/null 2>&1"));
  VARedarBinding rodc(&m_agent->agent(), m_cache, DOMAIN, "", "rodc1.samdom.test", false);
  config("log.base.objecthelper.ad: DEBUG\n");
  const vorn::ADObject fromRodc = fetch(rodc, inOU("u-fresh"), 0x7);
  ASSERT_FALSE(fromRodc.isNull()) << "rodc1 answers reads";
  ASSERT_EQ("rodc1.samdom.test", rodc.getServer());

  // The copy read from rodc1 is expired for the domain's binding on dc1,
  // whatever its age: read again from dc1, whose copy then serves.
  const char* const mismatch = "DEBUG domain binding server is not the same with obj server";
  EXPECT_EQ("rodc1.samdom.test", cache().fetch(fromRodc.guid()).getString(AD_SERVER, ""));
  ASSERT_FALSE(fetch(inOU("u-fresh"), 0x7).isNull());
  ASSERT_EQ(DC1, binding().getServer());
  EXPECT_EQ(1u, countStarting(mismatch, "base.objecthelper.ad")) << log_testing::joined(lines("base.objecthelper.ad"));
  EXPECT_EQ(DC1, cache().fetch(fromRodc.guid()).getString(AD_SERVER, ""));
  {
    std::unique_ptr<capture_testing::Capture> c = capture();
    ASSERT_FALSE(fetch(inOU("u-fresh"), 0x7).isNull());
    EXPECT_EQ(0u, packets(*c)) << "dc1's own copy is fresh";
  }
  EXPECT_EQ(1u, countStarting(mismatch, "base.objecthelper.ad"));
  vorn::ADObject entry(inOU("u-on-rodc"));
  entry["objectClass"] = "user";
  try {
    rodc.add(entry);
    ADD_FAILURE() << "added on a read-only DC";
  } catch (const LDAPException& e) {
    EXPECT_TRUE(logged(std::string("INFO LDAP add: threw unexpected exception: ") + e.what()))
        << log_testing::joined(lines());
  }
  EXPECT_EQ(0u, countStarting("WARN LDAP add: ")) << log_testing::joined(lines());
}

}  // namespace
