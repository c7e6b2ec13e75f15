// The searching side of the caching binding against one Samba AD DC of this
// program's own (stopped and restarted by one case, left running by all):
// searches answered again from their markers without a packet to the DC,
// the objects that a stale marker's refresh drops from the cache, a stale
// marker's objects while the DC is down, name lookups that want a UNIX name,
// a paged search written back and then served from the cache, the paged-
// search slots, and the new-TGT request after a ticket the KDC cannot
// decrypt. The DC's DNS is named in a private resolv.conf, its names in a
// private hosts file; the bindings bind from a FILE cache of the
// administrator. The object caches are real ones in a private /var/morvex.
#include "juvo/base/include/varedarbind.h"

#include <krb5.h>
#include <ldap.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread.h"
#include "support/agent_testing.h"
#include "support/capture_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env = samba_dc_testing::OwnDcEnvironment::add(
    "SAMBA_DC_BASE=/tmp/juvo-varedar-search-samba SAMBA_DC_MODEL=single");

const char* const LOGGER = "base.bind.cache";
const char* const DOMAIN = "SAMDOM.TEST";
const char* const DC1 = "dc1.samdom.test";
const char* const OU = "OU=VaredarSearch,DC=samdom,DC=test";
const char* const USERS_FILTER = "(objectclass=user)";
const char* const LDAP_PORTS = "tcp port 389 or tcp port 3268";
const char* ATTRS[] = {"cn", "sAMAccountName", "description", "uSNChanged", nullptr};
const int ONE_LEVEL = 1;
const int USERS = 7;
const time_t STALE = 2 * 3600;  // older than the default expiry age of markers

std::vector<std::string> hexes(vorn::ADObjectList list) {
  std::vector<std::string> out;
  for (vorn::ADObject& o : list) out.push_back(o.guid().toString());
  return out;
}

std::string userDN(int n) { return "CN=vs" + std::to_string(n) + "," + OU; }

// Flips a byte of the encrypted part of the ticket-granting ticket in a FILE
// credential cache of format 4, as a ticket sealed with a key the KDC no
// longer has would look to it; false when the cache holds none.
bool corruptTicketGrantingTicket(const std::string& path) {
  std::string bytes = vorn_test::readFile(path);
  size_t at = 0;
  bool ok = true;
  auto need = [&](size_t n) {
    ok = ok && at + n <= bytes.size();
    return ok;
  };
  auto u16 = [&]() -> uint32_t {
    if (!need(2)) return 0;
    const uint32_t v = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
    at += 2;
    return v;
  };
  auto u32 = [&]() -> uint32_t {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += 4;
    return v;
  };
  auto data = [&]() -> std::string {
    const uint32_t n = u32();
    if (!need(n)) return std::string();
    const std::string d = bytes.substr(at, n);
    at += n;
    return d;
  };
  auto principal = [&]() -> std::string {
    u32();  // name type
    const uint32_t components = u32();
    data();  // realm
    std::string first;
    for (uint32_t i = 0; ok && i < components; ++i) {
      const std::string c = data();
      if (i == 0) first = c;
    }
    return first;
  };
  if (u16() != 0x0504) return false;
  at += u16();  // header tags
  principal();  // the default principal
  while (ok && at < bytes.size()) {
    principal();
    const std::string server = principal();
    u16();
    data();            // key block
    at += 16 + 1 + 4;  // times, is-skey, flags
    for (uint32_t n = u32(); ok && n > 0; --n) {
      u16();
      data();
    }
    for (uint32_t n = u32(); ok && n > 0; --n) {
      u16();
      data();
    }
    const uint32_t ticketLength = u32();
    const size_t ticketAt = at;
    if (!need(ticketLength)) return false;
    at += ticketLength;
    data();  // second ticket
    if (ok && server == "krbtgt" && ticketLength > 8) {
      bytes[ticketAt + ticketLength - 3] ^= 0x5a;  // inside the checksum of the sealed part
      vorn_test::writeFile(path, bytes, 0600);
      return true;
    }
  }
  return false;
}

class CachingSearchSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    samba_dc_testing::SambaDc& dc = g_env->dc();
    std::string err;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(dc, &err)) << err;
    m_password = dc.value("SAMBA_DC_ADMIN_PASSWORD");
    m_cachePath = m_dir.file("cc");
    ASSERT_TRUE(kinit(m_cachePath)) << "kinit of the administrator failed";
    configure("");
    static bool populated = false;
    if (!populated) {
      populate();
      if (HasFatalFailure()) return;
      populated = true;
    }
    vorn::gNoCacheMode.reset();
    m_agent.reset(new agent_testing::TestDirectory(DOMAIN, "FILE:" + m_cachePath, DC1));
    m_agent->emptyCaches();
    m_agent->install(m_env);
  }
  void TearDown() override {
    m_agent.reset();
    Thread::setThreadsActive(false);
    ::unsetenv("KRB5_CONFIG");
  }

  bool kinit(const std::string& path) { return g_env->dc().kinitAdministrator("FILE:" + path); }
  // The log lines of the caching binding at TRACE and the keys.
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: INFO\nlog.base.bind.cache: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }
  static bool logged(const std::string& line) { return log_testing::contains(lines(), line); }

  // The OU with the users vs0 to vs6, made afresh.
  void populate() {
    int rc = -1;
    const std::string out = g_env->dc().python(
        "ou = sys.argv[1]\n"
        "try:\n"
        "    db.delete(ou, ['tree_delete:1'])\n"
        "except ldb.LdbError as e:\n"
        "    if e.args[0] != ldb.ERR_NO_SUCH_OBJECT: raise\n"
        "db.add({'dn': ou, 'objectclass': 'organizationalUnit'})\n"
        "for i in range(int(sys.argv[2])):\n"
        "    db.add({'dn': 'CN=vs%d,%s' % (i, ou), 'objectclass': 'user', 'sAMAccountName': 'vs%d' % i})\n",
        std::string("'") + OU + "' " + std::to_string(USERS), &rc);
    ASSERT_EQ(0, rc) << out;
  }
  // Sets the description of the users (n from the list) to value; "-"
  // removes it.
  void describe(const std::vector<int>& users, const std::string& value) {
    std::string args = "'" + value + "'";
    for (int n : users) args += " '" + userDN(n) + "'";
    int rc = -1;
    const std::string out = g_env->dc().python(
        "value = sys.argv[1]\n"
        "for dn in sys.argv[2:]:\n"
        "    m = ldb.Message(); m.dn = ldb.Dn(db, dn)\n"
        "    m['description'] = ldb.MessageElement([] if value == '-' else [value], ldb.FLAG_MOD_REPLACE,"
        " 'description')\n"
        "    db.modify(m)\n",
        args, &rc);
    ASSERT_EQ(0, rc) << out;
  }

  VARedarBinding& binding() { return *m_agent->getBinding(DOMAIN); }
  VornCache& cache() { return m_agent->dcCache(); }
  bool cached(const vorn::Guid& guid) { return !cache().fetch(guid).isNull(); }

  vorn::ADObjectList search(const std::string& filter, int ops, int sizeLimit = 0) {
    return binding().search(filter, OU, ATTRS, ONE_LEVEL, sizeLimit, &ops, false, false);
  }
  // Makes the marker of the search stale by age.
  void ageMarker(const std::string& filter, int sizeLimit = 0) {
    const std::string key = binding().searchMarkerKey(filter, OU, ONE_LEVEL, sizeLimit);
    vorn::ADObject marker = cache().fetch(vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(key, false));
    ASSERT_FALSE(marker.isNull()) << key;
    marker.setAcquired(::time(nullptr) - STALE);
    cache().update(marker);
  }

  // Reads the cursor's pages to the end: the size of each page (the first
  // is the one pagedSearch read) and the GUIDs of all.
  std::vector<size_t> walk(VARedarBinding& b, PagedObjectList& cursor, std::vector<std::string>* guids,
                           std::vector<bool>* done = nullptr) {
    std::vector<size_t> sizes;
    for (int n = 0; n < 10; ++n) {
      if (n > 0) {
        int ops = 7;
        b.nextPage(cursor, &ops);
      }
      sizes.push_back(cursor->objects.size());
      if (done) done->push_back(cursor->lastPage);
      for (const std::string& g : hexes(cursor->objects)) guids->push_back(g);
      if (cursor->lastPage && cursor->objects.empty()) break;
    }
    return sizes;
  }

  // The data packets the capture saw. tcpdump hands on what the kernel
  // buffered only once its buffer wait (one second) has passed: stopped
  // sooner, it would miss the packets of the last call.
  static size_t packets(capture_testing::Capture& capture) {
    ::usleep(1200 * 1000);
    return capture.stop();
  }

  void stopDc() {
    std::string why;
    ASSERT_TRUE(g_env->dc().stop(&why)) << why;
  }
  void restartDc() {
    std::string why;
    ASSERT_TRUE(g_env->dc().restart(&why)) << why;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::string m_password;
  std::string m_cachePath;
  std::unique_ptr<agent_testing::TestDirectory> m_agent;  // No zone joined: a hierarchy without levels (a case's own chain, made
  // later, takes its place while it lives).
  object_helper_testing::StandInZones m_noZones{m_env};
};

TEST_F(CachingSearchSamba, RepeatedSearchIsAnsweredFromTheCache) {
  vorn::ADObjectList first;
  {
    capture_testing::Capture capture(m_dir.file("first"), LDAP_PORTS);
    ASSERT_TRUE(capture.ok()) << capture.reason();
    first = search(USERS_FILTER, 0x3);
    EXPECT_LT(0u, packets(capture)) << "the first search reads the directory";
  }
  ASSERT_EQ(static_cast<size_t>(USERS), first.size());
  for (vorn::ADObject o : first) EXPECT_TRUE(cached(o.guid())) << o.getString(AD_DN, "");

  capture_testing::Capture capture(m_dir.file("again"), LDAP_PORTS);
  ASSERT_TRUE(capture.ok()) << capture.reason();
  vorn::ADObjectList again = search(USERS_FILTER, 0x3);
  EXPECT_EQ(0u, packets(capture)) << "the marker answers";
  EXPECT_EQ(hexes(first), hexes(again));
  EXPECT_TRUE(logged("TRACE ADCB::search: returning cached list")) << log_testing::joined(lines());
}

TEST_F(CachingSearchSamba, StaleMarkerRefreshFlushesTheObjectsThatDroppedOut) {
  // Four users match, then vs0 drops out and vs4 comes in. An answer that
  // meets the size limit may have been cut short, so it flushes nothing.
  for (const int sizeLimit : {0, 4}) {
    const std::string value = "varedar-limit-" + std::to_string(sizeLimit);
    const std::string filter = "(description=" + value + ")";
    describe({0, 1, 2, 3}, value);
    if (HasFatalFailure()) return;
    vorn::ADObjectList first = search(filter, 0x3, sizeLimit);
    ASSERT_EQ(4u, first.size()) << sizeLimit;
    vorn::Guid dropped;
    for (vorn::ADObject o : first)
      if (o.getString(AD_DN, "") == userDN(0)) dropped = o.guid();
    ASSERT_NE(vorn::NULL_GUID, dropped);
    describe({0}, "-");
    describe({4}, value);
    if (HasFatalFailure()) return;

    ageMarker(filter, sizeLimit);
    vorn::ADObjectList second = search(filter, 0x3, sizeLimit);
    EXPECT_EQ(4u, second.size()) << sizeLimit;
    for (vorn::ADObject o : second) EXPECT_NE(dropped, o.guid()) << sizeLimit;
    EXPECT_EQ(sizeLimit != 0, cached(dropped)) << sizeLimit;
    describe({4}, "-");
    if (HasFatalFailure()) return;
  }
}

TEST_F(CachingSearchSamba, WithTheDcDownAStaleMarkersObjectsComeBack) {
  vorn::ADObjectList first = search(USERS_FILTER, 0x3);
  ASSERT_EQ(static_cast<size_t>(USERS), first.size());
  ageMarker(USERS_FILTER);
  if (HasFatalFailure()) return;
  stopDc();
  if (HasFatalFailure()) return;

  vorn::ADObjectList stale;
  EXPECT_NO_THROW(stale = search(USERS_FILTER, 0x3));
  EXPECT_EQ(hexes(first), hexes(stale));
  // Without a marker the failure reaches the caller.
  const auto failure = vorn_test::caught<LDAPException>([&] { search("(cn=vs1)", 0x3); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(LDAP_SERVER_DOWN, failure->rc()) << failure->what();
  restartDc();
}

TEST_F(CachingSearchSamba, FetchByNameWantsAUnixNameWhenAskedTo) {
  describe({4, 5}, "varedar-twins");
  if (HasFatalFailure()) return;
  struct Case {
    const char* what;
    const char* domainKey;
    const char* attribute;
    const char* name;
    bool unixOnly;
    const char* dn;  // null: an empty handle
    const char* line;
  };
  const Case cases[] = {
      {"one user", DOMAIN, "sAMAccountName", "vs0", false, "CN=vs0,OU=VaredarSearch,DC=samdom,DC=test", nullptr},
      // The first case stored vs0, which the user helper indexed by its SAM key.
      {"one user without a UNIX name", DOMAIN, "sAMAccountName", "vs0", true, nullptr,
       "DEBUG Skipping vs0 from cache since the object is not enabled in the current zone"},
      {"two users", DOMAIN, "description", "varedar-twins", false, nullptr,
       "WARN Found multiple entries for varedar-twins, returning none"},
      {"the global catalog re-reads each result", "$", "sAMAccountName", "vs1", true, nullptr,
       "DEBUG Skipping vs1 since the object is not enabled in the current zone"},
  };
  for (const Case& c : cases) {
    int ops = 3;
    vorn::ADObject found =
        m_agent->getBinding(c.domainKey)->fetchByName(DS_USER_OBJ, c.attribute, c.name, c.unixOnly, &ops, nullptr);
    if (c.dn == nullptr) {
      EXPECT_TRUE(found == static_cast<vorn::ADObjectImpl*>(nullptr)) << c.what;
    } else {
      ASSERT_FALSE(found.isNull()) << c.what;
      EXPECT_EQ(c.dn, found.getString(AD_DN, "")) << c.what;
    }
    if (c.line != nullptr) {
      EXPECT_TRUE(logged(c.line)) << c.what << "\n" << log_testing::joined(lines());
    }
  }
  EXPECT_EQ(std::vector<std::string>{userDN(1)}, m_agent->finds);
}

TEST_F(CachingSearchSamba, PagedSearchIsWrittenBackAndThenServedFromTheCache) {
  std::vector<std::string> first;
  std::vector<bool> done;
  int ops = 0x3;
  PagedObjectList cursor = binding().pagedSearch(3, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, false, false);
  EXPECT_EQ((std::vector<size_t>{3, 3, 1, 0}), walk(binding(), cursor, &first, &done));
  EXPECT_EQ((std::vector<bool>{false, false, true, true}), done);
  EXPECT_EQ(static_cast<size_t>(USERS), first.size());

  capture_testing::Capture capture(m_dir.file("paged"), LDAP_PORTS);
  ASSERT_TRUE(capture.ok()) << capture.reason();
  std::vector<std::string> again;
  cursor = binding().pagedSearch(3, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, false, false);
  EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie);
  EXPECT_EQ((std::vector<size_t>{3, 3, 1, 0}), walk(binding(), cursor, &again));
  EXPECT_EQ(0u, packets(capture)) << "the page-0 marker answers";
  EXPECT_EQ(first, again);
}

// A stale page-0 marker keeps answering while the background task reads the
// search again from the DC and rewrites the marker; the next search then
// has the user added meanwhile, from the cache.
TEST_F(CachingSearchSamba, StalePagedMarkerIsRewrittenByTheBackgroundTask) {
  int ops = 0x3;
  PagedObjectList cursor = binding().pagedSearch(3, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, false, false);
  std::vector<std::string> first;
  walk(binding(), cursor, &first);
  ASSERT_EQ(static_cast<size_t>(USERS), first.size());
  const vorn::Guid markerGuid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(pagedSearchKey(cursor, 0), false);
  vorn::ADObject marker = cache().fetch(markerGuid);
  ASSERT_FALSE(marker.isNull());
  marker.setAcquired(::time(nullptr) - STALE);
  cache().update(marker);

  const std::string late = std::string("CN=vs-late,") + OU;
  int rc = -1;
  const std::string out = g_env->dc().python(
      "db.add({'dn': sys.argv[1], 'objectclass': 'user', 'sAMAccountName': 'vs-late'})\n", "'" + late + "'", &rc);
  ASSERT_EQ(0, rc) << out;
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, true);

  std::vector<std::string> stale;
  cursor = binding().pagedSearch(3, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, true, false);
  EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie) << "the stale marker answers";
  walk(binding(), cursor, &stale);
  EXPECT_EQ(first, stale);
  EXPECT_FALSE(queue->isEmpty()) << "a refresh is queued";
  queue->runQueue(-1);  // the refresh, on this thread
  EXPECT_TRUE(queue->isEmpty());
  vorn::RunQueue::delRunQueue(SECOND_RUN_QUEUE, nullptr);

  capture_testing::Capture capture(m_dir.file("refreshed"), LDAP_PORTS);
  ASSERT_TRUE(capture.ok()) << capture.reason();
  std::vector<std::string> refreshed;
  cursor = binding().pagedSearch(3, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, true, false);
  EXPECT_EQ(vorn::CACHE_COOKIE, cursor->cookie);
  EXPECT_EQ((std::vector<size_t>{3, 3, 2, 0}), walk(binding(), cursor, &refreshed));
  EXPECT_EQ(0u, packets(capture)) << "the rewritten marker answers";
  EXPECT_EQ(static_cast<size_t>(USERS + 1), refreshed.size());

  g_env->dc().python("db.delete(sys.argv[1])\n", "'" + late + "'", &rc);
  EXPECT_EQ(0, rc);
}

TEST_F(CachingSearchSamba, NoFreeSlotSharesTheBindingsConnection) {
  // Real waits on the semaphore's condition.
  Thread::setThreadsActive(true);
  configure("kelvard.paged.search.max_conn: 1\nkelvard.paged.search.wait.ms: 50\n");
  m_agent->dropBindings();
  VARedarBinding& b = binding();
  const boost::shared_ptr<Semaphore> slots = b.getPagedSearchSemaphore();
  ASSERT_EQ(1, slots->count());

  // A directory search keeps its private copy, and the slot, while its
  // cursor lives.
  int ops = 0;
  PagedObjectList held = b.pagedSearch(2, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, false, false);
  EXPECT_TRUE(held->ownsBinding);
  EXPECT_EQ(0, slots->count());
  PagedObjectList shared = b.pagedSearch(2, USERS_FILTER, OU, ATTRS, ONE_LEVEL, 0, &ops, false, false);
  EXPECT_TRUE(logged("DEBUG ADCB::pagedSearch failed to get semaphore")) << log_testing::joined(lines());
  EXPECT_EQ(static_cast<Binding*>(&b), shared->binding);
  EXPECT_FALSE(shared->ownsBinding);

  std::vector<std::string> heldGuids;
  std::vector<std::string> sharedGuids;
  EXPECT_EQ((std::vector<size_t>{2, 2, 2, 1, 0}), walk(b, held, &heldGuids));
  EXPECT_EQ((std::vector<size_t>{2, 2, 2, 1, 0}), walk(b, shared, &sharedGuids));
  EXPECT_EQ(heldGuids, sharedGuids);
  held.reset();
  EXPECT_EQ(1, slots->count()) << "the copy gave its slot back";
}

TEST_F(CachingSearchSamba, TicketTheKdcCannotDecryptAsksForANewTGT) {
  const std::string forged = m_dir.file("forged-cc");
  ASSERT_TRUE(kinit(forged));
  ASSERT_TRUE(corruptTicketGrantingTicket(forged));
  // With a failover delay the first connect keeps to dc1, and its failure
  // comes back as the Kerberos library's.
  configure("kelvard.binding.dc.failover.delay: 1m\n");
  VARedarBinding b(&m_agent->agent(), "FILE:" + forged, DOMAIN, "", DC1, false);
  const auto failure = vorn_test::caught<KerberosException>([&] { b.connect(DC1, ""); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, failure->rc()) << failure->what();
  EXPECT_EQ(1, m_agent->reacquireTGT);
  EXPECT_EQ(std::vector<std::string>{"110"}, m_agent->initCreds);
  EXPECT_TRUE(logged("DEBUG Failed to acquire ldap service ticket using TGT, could be KRBTGT password changed. Set "
                     "force to reacquire TGT in background."))
      << log_testing::joined(lines());
}

}  // namespace
