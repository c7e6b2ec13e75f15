// The DC locator's records, maps and cache scopes, its filters, orderings,
// DC list text, service checks and per-DC lookup and reporting.
#include "juvo/util/include/netstate.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"
#include "support/netstate_testing.h"
#include "support/standin_agent.h"

namespace {

using netstate_testing::cachedDC;
using netstate_testing::LocatorTest;
using vorn::DCInfoPtr;

// A service type has two texts: the name for messages and the keyword for stored lists. They
// differ for KPasswd, and an unknown type gives "Unknown" as name but an empty keyword.
TEST(ServiceTypes, NamesAndKeywords) {
  struct Case {
    int type;
    const char* name;
    const char* keyword;
  } cases[] = {{0, "LDAP", "LDAP"},   {1, "GC", "GC"},   {2, "KDC", "KDC"}, {3, "KPasswd", "KPASSWD"},
               {4, "SMB", "SMB"},     {5, "NTP", "NTP"}, {6, "Unknown", ""}, {-1, "Unknown", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.name, serviceTypeName(static_cast<ServiceType>(c.type)));
    EXPECT_EQ(c.keyword, serviceTypeKeyword(static_cast<ServiceType>(c.type)));
    // This overload works in both directions. Here the text is empty, so it is filled from the
    // type.
    std::string text;
    int type = c.type;
    serviceTypeKeyword(text, type);
    EXPECT_EQ(c.keyword, text);
  }
}

// The other direction: text is given and the type starts at -1, so the type is looked up without
// regard to case. A type that is already set wins, so "LDAP" with 2 stays 2. Unknown words, and a
// keyword with a trailing blank, leave -1.
TEST(ServiceTypes, KeywordTextToType) {
  struct Case {
    const char* text;
    int start;
    int type;
  } cases[] = {{"kpasswd", -1, 3}, {"KpAsSwD", -1, 3}, {"Kerberos", -1, -1}, {"ntp", -1, 5},
               {"LDAP", 2, 2},     {"", -1, -1},       {"KPasswd ", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    int type = c.start;
    serviceTypeKeyword(text, type);
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.text, text);
  }
}

// Each set bit adds a blank and a name, from LDAP at 0x01 up to NTP at 0x20. 0x1A is 0x02 + 0x08 +
// 0x10, so GC, KPasswd and SMB; 0x40 lies above NTP and prints nothing.
TEST(ServiceTypes, BlockedServicesText) {
  struct Case {
    int32_t bits;
    const char* text;
  } cases[] = {{0, ""}, {0x3, " LDAP GC"}, {0x1A, " GC KPasswd SMB"}, {0x3F, " LDAP GC KDC KPasswd SMB NTP"},
               {0x40, ""}};
  for (const Case& c : cases) {
    vorn::DCInfo r;
    r.blockedServices = c.bits;
    EXPECT_EQ(c.text, blockedServicesText(r)) << c.bits;
  }
}

// The text lists host names alone; the port 389 does not show.
TEST(HostList, Text) {
  EXPECT_EQ("", hostListText({}));
  EXPECT_EQ("a.test, b.test", hostListText({HostPort("a.test", "", 389, 0, 0), HostPort("b.test", "", 0, 0, 0)}));
}

// An empty state still prints its headings, so a reader of the dump can tell empty maps from a
// missing dump.
TEST_F(LocatorTest, DumpOfAnEmptyState) {
  EXPECT_EQ(
      "===============Network State===================\nSite Map\nDomain Map\nDomain Controllers\n\n"
      "===============DC Statistics===================\n",
      NetworkState::dump());
}

// Three records cover the variants: one up with flags and names, one up with no flags but blocked
// ports, one down.
TEST_F(LocatorTest, DumpShowsRecordsFlagsAndStatistics) {
  DCInfoPtr up = cachedDC("dc1.samdom.test", 0x1FC, true, "127.0.0.2");
  up->ping = 0.5;
  up->forest = "samdom.test";
  up->netbiosHost = "dc1";
  up->dcSite = "Default-First-Site-Name";
  DCInfoPtr low = cachedDC("dc2.samdom.test", 0, true, "127.0.0.3");
  // 0x11 is the LDAP bit 0x01 plus the SMB bit 0x10.
  low->blockedServices = 0x11;
  cachedDC("dc3.samdom.test", 0, false, "127.0.0.4");
  // Statistics are kept apart from the DC records, so they appear in a section of their own.
  NetworkState::getDCStat("dc1.samdom.test")->successes = 3;
  const std::string dump = NetworkState::dump();
  EXPECT_NE(std::string::npos,
            dump.find(" dc1.samdom.test (127.0.0.2)\n\tpinged:\t0 mins ago\n\tstate:\tup\n\tping:\t0.500000 secs\n"
                      "\tforest:\tsamdom.test\n\tnbhost:\tdc1\n\tsite:\tDefault-First-Site-Name\n\tflags:\tWCTKLG\n"
                      "\tBlocked Services:\t None\n\n"))
      << dump;
  // A flag letter is a capital when its bit is set and small when it is clear, so flags of 0 print
  // the same six letters in lower case.
  EXPECT_NE(std::string::npos, dump.find("\tflags:\twctklg\n\tBlocked Services:\t LDAP SMB\n")) << dump;
  EXPECT_NE(std::string::npos, dump.find(" dc3.samdom.test (127.0.0.4)\n\tpinged:\t0 mins ago\n\tstate:\tdown\n"))
      << dump;
  EXPECT_NE(std::string::npos,
            dump.find(" dc1.samdom.test\n\tLast Success:\t\n\tLast Failure:\t\n\tSuccesses:\t3\n\tFailures:\t0\n"))
      << dump;
}

// An update puts a new record in the cache and does not write into the old one. Code that still
// holds the first pointer keeps reading 0x8, while new lookups get the record with 0x20.
TEST_F(LocatorTest, UpdateReplacesTheRecordButHoldersKeepTheOld) {
  DCInfoPtr first = cachedDC("dc1.samdom.test", 0x8);
  DCInfoPtr second = cachedDC("dc1.samdom.test", 0x20);
  EXPECT_TRUE(logged("TRACE NST: cache insert dc1.samdom.test"));
  EXPECT_TRUE(logged("TRACE NST: cache update dc1.samdom.test"));
  EXPECT_EQ(0x8, first->dsFlags);
  EXPECT_EQ(second, NetworkState::internalGetDCInfo("dc1.samdom.test", true));
}

// Eight threads ask for the same new name at once and must all get one object, or counts would be
// split between copies.
TEST_F(LocatorTest, StatisticsRecordIsOnePerNameAcrossThreads) {
  std::vector<vorn::DCStatPtr> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector sized beforehand, so the results need no lock.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = NetworkState::getDCStat("dc9.test"); });
  for (std::thread& t : threads) t.join();
  for (const vorn::DCStatPtr& s : seen) EXPECT_EQ(seen[0], s);
  EXPECT_EQ(seen[0], NetworkState::getDCStat("dc9.test"));
  // Statistics are keyed by the name as written, so a different case gives a different record.
  EXPECT_NE(seen[0], NetworkState::getDCStat("DC9.test"));
}

// A flush asked for while cache scopes are open is put off until the last of them closes, so that
// no scope loses records while it works. The gates fix the order: both scopes open, flush, first
// closes, second closes.
TEST_F(LocatorTest, FlushWaitsForTheLastScope) {
  cachedDC("dc1.samdom.test", 0x8);
  vorn_test::Gate firstInside, secondInside, firstLeave, secondLeave, firstLeft;
  std::thread first([&] {
    {
      vorn::CacheAccess scope;
      firstInside.open();
      firstLeave.wait();
    }
    // Opened after the inner block, so the first scope's destructor has finished by the time the
    // main thread looks.
    firstLeft.open();
  });
  std::thread second([&] {
    vorn::CacheAccess scope;
    secondInside.open();
    secondLeave.wait();
  });
  ASSERT_TRUE(firstInside.wait() && secondInside.wait());
  // Two scopes are open, so this call just marks the flush as pending and the record stays
  // readable.
  NetworkState::flush();
  EXPECT_TRUE(NetworkState::internalGetDCInfo("dc1.samdom.test", true));
  firstLeave.open();
  ASSERT_TRUE(firstLeft.wait());
  EXPECT_TRUE(NetworkState::internalGetDCInfo("dc1.samdom.test", true)) << "the first to leave flushed";
  {
    // The scope flags are shared between threads and are read under the locator's mutex. The block
    // gives the mutex back before the second scope is told to close.
    vorn::Lock lock(NetworkState::mutex());
    EXPECT_TRUE(vorn::CacheAccess::m_FlushCache);
  }
  secondLeave.open();
  first.join();
  second.join();
  EXPECT_FALSE(NetworkState::internalGetDCInfo("dc1.samdom.test", true));
  EXPECT_TRUE(logged("DEBUG CacheAccess flush"));
}

// The state belongs to the thread: a new thread must not inherit forced KDCs or flags, and what it
// does must not touch the caller's object.
TEST_F(LocatorTest, NewThreadStartsWithAClearRecord) {
  vorn::ThreadState* mine = vorn::ThreadState::instance();
  mine->samShortCircuit = 1;
  mine->threadKind = 1;
  mine->disconnectCount = 4;
  mine->forcedKdcs["A.TEST"] = "dc";
  vorn::ThreadState seen;
  // Preset to a value a fresh record would not have, so the check for 0 shows that the copy really
  // took place.
  seen.threadKind = 99;
  std::thread([&seen] { seen = *vorn::ThreadState::instance(); }).join();
  EXPECT_TRUE(seen.forcedKdcs.empty());
  EXPECT_EQ(0, seen.samShortCircuit + seen.autoSchemaAllow + seen.setShellInProgress + seen.forceKPasswd +
                   seen.refreshGroupsNow);
  EXPECT_EQ(0u, seen.threadKind);
  EXPECT_EQ(0, seen.disconnectCount);
  EXPECT_EQ(mine, vorn::ThreadState::instance());
}

// The name given is just logged; the whole DC cache goes, including dc1. Statistics survive, as
// they describe the past and not the cached state.
TEST_F(LocatorTest, FlushDCEmptiesTheWholeCacheAndKeepsStatistics) {
  cachedDC("dc1.samdom.test", 0x8);
  cachedDC("dc2.samdom.test", 0x8);
  NetworkState::reportSuccess("dc1.samdom.test");
  NetworkState::flushDC("dc2.samdom.test");
  EXPECT_FALSE(NetworkState::internalGetDCInfo("dc1.samdom.test", true));
  EXPECT_EQ(1, NetworkState::getDCStat("dc1.samdom.test")->successes);
  EXPECT_TRUE(logged("DEBUG NetworkState::flushDC: dc2.samdom.test"));
}

// The two ages lie on either side of the live interval: 3590 seconds is kept and 3700 is removed.
TEST_F(LocatorTest, PurgeRemovesRecordsOlderThanTheLiveInterval) {
  const time_t now = ::time(nullptr);
  cachedDC("kept.test", 0x8, true, "", now - 3590);
  cachedDC("gone.test", 0x8, false, "", now - 3700);
  {
    vorn::Lock lock(NetworkState::mutex());
    // Sets the request by hand; the purge itself runs when the empty scope below closes.
    vorn::CacheAccess::m_PurgeCache = true;
  }
  { vorn::CacheAccess scope; }
  EXPECT_TRUE(NetworkState::internalGetDCInfo("kept.test", true));
  EXPECT_FALSE(NetworkState::internalGetDCInfo("gone.test", true));
  EXPECT_TRUE(logged("DEBUG CacheAccess purge"));
}

// With both requests pending the flush wins, since it empties the cache and leaves nothing to
// purge. The purge request is cleared along with it and does not linger for the next scope.
TEST_F(LocatorTest, PendingFlushRunsInsteadOfAPurge) {
  cachedDC("dc1.test", 0x8);
  {
    vorn::Lock lock(NetworkState::mutex());
    vorn::CacheAccess::m_PurgeCache = true;
    vorn::CacheAccess::m_FlushCache = true;
  }
  { vorn::CacheAccess scope; }
  EXPECT_TRUE(logged("DEBUG CacheAccess flush"));
  EXPECT_FALSE(logged("DEBUG CacheAccess purge"));
  vorn::Lock lock(NetworkState::mutex());
  EXPECT_FALSE(vorn::CacheAccess::m_PurgeCache);
}

// The joined domain passes in every setting tried here. After it comes the local-only switch, then
// the exclusion list, then the inclusion list, and a name in both lists is blocked. When both
// exclusion settings are present, "kelvard.excluded.domains" replaces the "kelvard.ldap.trust"
// one, so bad.test passes there.
TEST_F(LocatorTest, DomainFilters) {
  // Saved in mixed case on purpose: the comparison with "joined.test" has to ignore case.
  vorn::saveSetting("domain", "JOINED.test");
  struct Case {
    const char* config;
    const char* domain;
    bool blocked;
    const char* line;
  } cases[] = {
      {"kelvard.ldap.trust.local.domain.only: true\n", "joined.test", false, nullptr},
      {"kelvard.ldap.trust.local.domain.only: yes\n", "Other.test", true,
       "DEBUG Domain blocked: other.test (local domain only)"},
      {"kelvard.excluded.domains: joined.test\n", "joined.test", false, nullptr},
      {"kelvard.ldap.trust.excluded.domains: bad.test\n", "BAD.test", true,
       "DEBUG Domain blocked: bad.test (in black list)"},
      {"kelvard.excluded.domains: x.test\nkelvard.ldap.trust.excluded.domains: bad.test\n", "bad.test", false,
       nullptr},
      {"kelvard.excluded.domains: *.bad.test\nkelvard.included.domains: one.bad.test\n", "one.bad.test", true,
       "DEBUG Domain blocked: one.bad.test (in black list)"},
      {"kelvard.included.domains: good.test, fine.test\n", "other.test", true,
       "DEBUG Domain blocked: other.test (not in white list)"},
      {"kelvard.included.domains: good.test, fine.test\n", "Fine.test", false, nullptr},
      {"", "any.test", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + c.domain);
    config(c.config);
    EXPECT_EQ(c.blocked, NetworkState::isDomainBlocked(c.domain));
    // Cases that pass have no line to look for.
    if (c.line) {
      EXPECT_TRUE(logged(c.line)) << log_testing::joined(lines());
    }
  }
}

// "dns.block" takes patterns and wins even over a DC listed in "dns.dc". The "dns.dc" and "dns.gc"
// lists compare whole names without regard to case, so "dc2*" there does not match dc2. A list
// restricts requests of its own kind alone: "dns.dc" does not hold back a GC request.
TEST_F(LocatorTest, DCFilters) {
  struct Case {
    const char* config;
    const char* dc;
    bool gc;
    bool blocked;
    const char* line;
  } cases[] = {
      {"dns.block: dc1*\ndns.dc.samdom.test: dc10.samdom.test\n", "dc10.samdom.test", false, true,
       "DEBUG DC is blocked: dc10.samdom.test"},
      {"dns.block: dc1*\n", "DC1.samdom.test", false, true, "DEBUG DC is blocked: DC1.samdom.test"},
      {"dns.dc.samdom.test: DC2.Samdom.Test\n", "dc2.samdom.test", false, false, nullptr},
      {"dns.dc.samdom.test: dc2.samdom.test\n", "dc3.samdom.test", false, true,
       "DEBUG DC is not in dns.dc.samdom.test list: dc3.samdom.test"},
      {"dns.dc.samdom.test: dc2.samdom.test\n", "dc3.samdom.test", true, false, nullptr},
      {"dns.gc.samdom.test: gc1.samdom.test\n", "dc3.samdom.test", true, true,
       "DEBUG DC is not in dns.dc.samdom.test list: dc3.samdom.test"},
      {"dns.dc.samdom.test: dc2*\n", "dc2.samdom.test", false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + c.dc);
    config(c.config);
    // The domain is passed in upper case while the setting names it in lower case, so each listed
    // case also checks the folding.
    EXPECT_EQ(c.blocked, NetworkState::isDCBlocked(c.dc, "SAMDOM.test", c.gc));
    if (c.line) {
      EXPECT_TRUE(logged(c.line)) << log_testing::joined(lines());
    }
  }
}

// Forced KDCs live in the thread's own state, so one thread's choice cannot redirect another's
// Kerberos traffic.
TEST_F(LocatorTest, ForcedKdcsBelongToTheirThread) {
  NetworkState::setForcedKdc("samdom.test", "dc1.samdom.test");
  EXPECT_EQ("dc1.samdom.test", NetworkState::getForcedKdc("SAMDOM.TEST"));
  // Any start value but the empty text will do, so that the empty answer below is known to come
  // from the thread.
  std::string other = "unset";
  std::thread([&other] {
    other = NetworkState::getForcedKdc("SAMDOM.TEST");
    NetworkState::setForcedKdc("samdom.test", "dc2.samdom.test");
    NetworkState::setForceKPasswd(true);
  }).join();
  EXPECT_EQ("", other);
  EXPECT_EQ("dc1.samdom.test", NetworkState::getForcedKdc("samdom.test"));
  // The other thread's setForceKPasswd(true) ended with that thread's state.
  EXPECT_EQ(0, vorn::ThreadState::instance()->forceKPasswd);
  EXPECT_TRUE(logged("TRACE  result dc1.samdom.test"));
  EXPECT_TRUE(logged("TRACE Result : none"));

  NetworkState::clearForcedKdc("samdom.test");  // no case folding: nothing removed
  EXPECT_EQ("dc1.samdom.test", NetworkState::getForcedKdc("samdom.test"));
  NetworkState::clearForcedKdc("SAMDOM.TEST");
  EXPECT_EQ("", NetworkState::getForcedKdc("samdom.test"));
  // An empty DC name still makes an entry, stored under the upper-cased domain. getForcedKdc()
  // returns the empty text for it, the same as for no entry at all.
  NetworkState::setForcedKdc("a.test", "");
  EXPECT_EQ(1u, vorn::ThreadState::instance()->forcedKdcs.count("A.TEST"));
  EXPECT_EQ("", NetworkState::getForcedKdc("a.test"));
  NetworkState::clearForcedKdcs();
  EXPECT_TRUE(vorn::ThreadState::instance()->forcedKdcs.empty());
}

// Sorts by the time of the last failure, oldest first. A host that never failed has 0 and so
// leads; 7200 seconds ago comes before 1800, 1200 and 600.
TEST_F(LocatorTest, FailSortOrdersByRecentFailure) {
  const time_t now = ::time(nullptr);
  struct Failure {
    const char* host;
    time_t ago;  // 0: never failed
  } failures[] = {{"ten.test", 600}, {"never.test", 0}, {"twohours.test", 7200}, {"thirty.test", 1800},
                  {"twenty.test", 1200}};
  std::list<HostPort> list;
  for (const Failure& f : failures) {
    list.push_back(HostPort(f.host, "", HostPort::NO_PORT, 0, 0));
    // Hosts with 0 get no failure time, so their statistics keep the initial 0.
    if (f.ago) NetworkState::getDCStat(f.host)->lastFailure = now - f.ago;
  }
  failSortList(list);
  EXPECT_EQ("never.test, twohours.test, thirty.test, twenty.test, ten.test", hostListText(list));

  EXPECT_TRUE(FailSort(HostPort("never.test", "", 389, 0, 0), HostPort("ten.test", "", HostPort::NO_PORT, 0, 0)));
  EXPECT_FALSE(FailSort(HostPort("ten.test", "", 0, 0, 0), HostPort("never.test", "", 0, 0, 0)));
  // The log shows the port just when there is one, so h2 with NO_PORT prints the bare name. The
  // number in brackets is the last failure time, 0 for none.
  EXPECT_TRUE(logged(vorn::format("TRACE NST:FailSort h1=never.test:389(0) h2=ten.test(%d) sort=1",
                                  static_cast<int>(now - 600))))
      << log_testing::joined(lines());
}

// Orders by the cached ping, shortest first. A host without a record sorts behind those with one.
TEST_F(LocatorTest, SpeedSortUsesCachedPingsAndAddsNoRecord) {
  cachedDC("fast.test", 0x8)->ping = 0.1;
  cachedDC("slow.test", 0x8)->ping = 0.9;
  const HostPort fast("fast.test", "", 0, 0, 0), slow("slow.test", "", 0, 0, 0), none("none.test", "", 0, 0, 0);
  EXPECT_TRUE(SpeedSort(fast, slow));
  EXPECT_FALSE(SpeedSort(slow, fast));
  // A comparison of equal elements must be false, as the sort requires a strict order.
  EXPECT_FALSE(SpeedSort(fast, fast));
  EXPECT_TRUE(SpeedSort(slow, none));
  EXPECT_FALSE(SpeedSort(none, fast));
  // Sorting must only read the cache. An entry made while comparing would look like a DC that had
  // been pinged.
  EXPECT_FALSE(NetworkState::internalGetDCInfo("none.test", true));
}

// One pair per service type, indexed by the type's number: first the DC for any use, second the
// writable one.
vorn::DCList emptyList() { return vorn::DCList(vorn::DCLIST_SIZE); }

// The text has one "KEYWORD:any,writable" line per service. Keywords ignore case and the last line
// needs no newline. Lines with an extra colon or comma, an empty keyword or an unknown one are
// skipped, and of two lines for one service the later counts, so LDAP ends as z,w.
TEST(DCListText, ReadsLines) {
  struct Case {
    const char* text;
    int entry;
    const char* any;
    const char* writable;
  } cases[] = {
      {"LDAP:a,b\n", 0, "a", "b"},
      {"kdc:k1,k2", 2, "k1", "k2"},
      {"LDAP:a\nGC:g,\n", 1, "g", ""},
      {"LDAP:a:b,c\nGC:g,h\n", 0, "", ""},
      {"LDAP:a,b,c\n", 0, "", ""},
      {":a,b\nLDAP:x,y\nLDAP:z,w\n", 0, "z", "w"},
      {"Kerberos:a,b\nNTP:n,m\n", 5, "n", "m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vorn::DCList list = emptyList();
    // No case names KPASSWD, so this entry must survive: reading changes just the services that
    // the text mentions.
    list[3] = std::make_pair("keep", "kept");
    getDCListFromStr(c.text, list);
    EXPECT_EQ(c.any, list[c.entry].first);
    EXPECT_EQ(c.writable, list[c.entry].second);
    EXPECT_EQ(std::make_pair(std::string("keep"), std::string("kept")), list[3]);
  }
}

// A text without a colon is taken as one DC name. It fills both places of all six entries and
// overwrites what was there, as entry 3 shows.
TEST(DCListText, OlderFormIsOneNameForEverything) {
  vorn::DCList list = emptyList();
  list[3] = std::make_pair("x", "y");
  getDCListFromStr("dc1.samdom.test", list);
  ASSERT_EQ(6u, list.size());
  for (const auto& e : list) EXPECT_EQ(std::make_pair(std::string("dc1.samdom.test"), std::string("dc1.samdom.test")), e);
}

TEST(DCListText, WritesAllSixLinesAndReadsThemBack) {
  vorn::DCList list = emptyList();
  // The first flag picks the place to write: false sets the DC for any use, true the writable one.
  // With the second flag set, as further down, both places get the name.
  setDCListEntry(list, 0, "a", false, false);
  setDCListEntry(list, 0, "b", true, false);
  EXPECT_EQ(std::make_pair(std::string("a"), std::string("b")), list[0]);
  const std::string text = dcListToString(list);
  // Services without a DC are written too, as "GC:,", and read back as empty pairs, so the text
  // restores the list exactly.
  EXPECT_EQ("LDAP:a,b\nGC:,\nKDC:,\nKPASSWD:,\nSMB:,\nNTP:,\n", text);
  vorn::DCList back = emptyList();
  getDCListFromStr(text, back);
  EXPECT_EQ(list, back);
  setDCListEntry(list, 0, "c", true, true);
  EXPECT_EQ(std::make_pair(std::string("c"), std::string("c")), list[0]);
}

// Up and down records age differently. A down record is still good after 30 seconds but expired
// after 61, while the up record here is 4000 seconds old. With no background queue to refresh it,
// an expired record counts as missing.
TEST_F(LocatorTest, ExpiredRecordWithoutBackgroundQueueReadsAsMissing) {
  cachedDC("old.test", 0x8, true, "", ::time(nullptr) - 4000);
  cachedDC("dead.test", 0x8, false, "", ::time(nullptr) - 61);
  cachedDC("fresh.test", 0x8, false, "", ::time(nullptr) - 30);
  EXPECT_FALSE(NetworkState::internalGetDCInfo("old.test", false));
  EXPECT_FALSE(NetworkState::internalGetDCInfo("dead.test", false));
  EXPECT_TRUE(NetworkState::internalGetDCInfo("fresh.test", false));
  // With true as the second argument the record is returned whatever its age.
  EXPECT_TRUE(NetworkState::internalGetDCInfo("old.test", true));
  EXPECT_TRUE(logged("TRACE NST: cache hit expired"));
  EXPECT_FALSE(NetworkState::internalGetDCInfo("nothing.test", false));
  EXPECT_TRUE(logged("TRACE NST: cache miss"));
}

// Once the "bg-MAIN" queue exists, an expired record is still handed out while a re-query is
// queued, so callers do not wait for a ping.
TEST_F(LocatorTest, ExpiredRecordIsServedWhileOneRequeryWaits) {
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("bg-MAIN", true);
  ASSERT_NE(nullptr, queue);
  DCInfoPtr old = cachedDC("old.test", 0x8, true, "", ::time(nullptr) - 4000);
  EXPECT_EQ(old, NetworkState::internalGetDCInfo("old.test", false));
  EXPECT_EQ(old, NetworkState::internalGetDCInfo("old.test", false));
  ASSERT_FALSE(queue->isEmpty());
  // Two lookups have found the record expired. If removing one entry empties the queue, the second
  // lookup added none.
  queue->removeLast();
  EXPECT_TRUE(queue->isEmpty()) << "two expired lookups queued two re-queries";
  // The queue is registered under a name for the whole process. Left behind, it would change the
  // result of tests that count on having no queue.
  vorn::RunQueue::delRunQueue("bg-MAIN", nullptr);
}

// The cached record is found without regard to case and marked down in place, so the pointer held
// here sees it. The statistics go under the name exactly as reported, hence the capitals below.
TEST_F(LocatorTest, FailureReportMarksTheRecordDownAndCounts) {
  DCInfoPtr r = cachedDC("dc1.samdom.test", 0x8);
  NetworkState::reportFailure("DC1.samdom.test");
  EXPECT_FALSE(r->up);
  vorn::DCStatPtr stat = NetworkState::getDCStat("DC1.samdom.test");
  EXPECT_EQ(1, stat->failures);
  EXPECT_NE(0, stat->lastFailure);
  // Empty names are accepted and logged; neither call may throw.
  NetworkState::reportFailure("");
  NetworkState::reportSuccess("");
  EXPECT_TRUE(logged("DEBUG NST:reportFailure: "));
  EXPECT_TRUE(logged("TRACE NST:reportSuccess: "));
}

// Addresses come from the cached records. A name without one is dropped, and so is ":5", which has
// no host; a port is carried over.
TEST_F(LocatorTest, HostPortNamesToAddresses) {
  cachedDC("dc1.test", 0x8, true, "192.0.2.1");
  cachedDC("dc2.test", 0x8, true, "192.0.2.2");
  EXPECT_EQ("192.0.2.1:389 192.0.2.2", NetworkState::HostPortNamesToIPAddrs("dc1.test:389 dc2.test"));
  EXPECT_EQ("192.0.2.2", NetworkState::HostPortNamesToIPAddrs("unknown.test:88 dc2.test :5"));
  // A list that already holds a numeric address comes back unchanged, so even the cached dc1.test
  // stays a name.
  EXPECT_EQ("dc1.test 10.0.0.1:389", NetworkState::HostPortNamesToIPAddrs("dc1.test 10.0.0.1:389"));
  EXPECT_EQ("", NetworkState::HostPortNamesToIPAddrs(""));
}

// The configured site comes before the site map, and the map before the machine's saved sites. The
// flag passed to the calls allows that last step for a domain the map does not know.
TEST_F(LocatorTest, SitesFromTheMapAndTheSettings) {
  config("kelvard.preferred.site: Override\n");
  {
    // siteMapLocked() expects its caller to hold the mutex. The block ends before the lookups that
    // follow.
    vorn::Lock lock(NetworkState::mutex());
    vorn::Sites s;
    s.preferredSite = "MapSite";
    s.subnetSite = "Subnet";
    s.nextClosestSite = "Next";
    NetworkState::siteMapLocked()["samdom.test"] = s;
  }
  std::string preferred, next;
  NetworkState::getSites("samdom.test", false, preferred, next);
  EXPECT_EQ("Override", preferred);
  EXPECT_EQ("Next", next);
  config("");
  NetworkState::getSites("samdom.test", false, preferred, next);
  EXPECT_EQ("MapSite", preferred);
  vorn::saveSetting("site", "VoruSite");
  vorn::saveSetting("subnetsite", "VoruSubnet");
  NetworkState::getSites("other.test", true, preferred, next);
  EXPECT_EQ("VoruSite", preferred);
  // The map is searched without regard to case, so "SAMDOM.test" finds the entry stored in lower
  // case.
  EXPECT_EQ("Next", NetworkState::getNextClosestSite("SAMDOM.test", true));
  // A domain without a map entry gets the machine's subnet site here, and the empty text on the
  // next line, where the flag is off.
  EXPECT_EQ("VoruSubnet", NetworkState::getNextClosestSite("other.test", true));
  EXPECT_EQ("", NetworkState::getNextClosestSite("other.test", false));
  config("kelvard.next.closest.site.lookup.enabled: no\n");
  // Switching the lookup off hides even the "Next" that is still in the map.
  EXPECT_EQ("", NetworkState::getNextClosestSite("samdom.test", true));
  EXPECT_EQ("Subnet", NetworkState::getSubnetSite("samdom.test"));
  EXPECT_EQ("VoruSubnet", NetworkState::getSubnetSite("other.test"));
  vorn::Sites none = NetworkState::getSitesFor("");
  EXPECT_EQ("", none.preferredSite + none.subnetSite + none.nextClosestSite);
}

// ---- service checks --------------------------------------------------------

TEST_F(LocatorTest, ServiceChecks) {
  // In these flags 0x4 is GC, 0x8 LDAP, 0x20 KDC, 0x40 time server and 0x100 writable, so 0x28 is
  // LDAP with KDC and 0x2C adds GC. In the blocked bits 0x8 is the password port. An LDAP or GC
  // request needs the KDC flag and an open password port as well as its own service.
  struct Case {
    int type;
    int32_t flags;
    int32_t blocked;
    bool writable;
    bool good;
  } cases[] = {
      {0, 0x8, 0, false, false},          // LDAP without KDC
      {0, 0x28, 0, false, true},          // LDAP and KDC
      {0, 0x28, 0x8, false, false},       // password port blocked
      {0, 0x28, 0, true, false},          // not writable
      {0, 0x128, 0, true, true},
      {1, 0x2C, 0, false, true},          // GC
      {1, 0x2C, 0x8, false, false},       // GC whose 464 is blocked
      {1, 0x28, 0, false, false},         // no GC flag
      {2, 0x28, 0, false, true},          // KDC needs LDAP without an agent
      {2, 0x20, 0, false, false},
      {4, 0x28, 0, false, true},          // SMB
      {4, 0x28, 0x10, false, false},
      {5, 0x40, 0, false, true},          // NTP
      {5, 0x40, 0x20, false, false},
      {7, 0x1FF, 0, false, false},        // above NTP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.flags << " " << c.blocked << " " << c.writable);
    DCInfoPtr r(new vorn::DCInfo);
    r->name = "dc.test";
    r->dsFlags = c.flags;
    r->blockedServices = c.blocked;
    // Joins the two checks that are tried apart below: the service the DC claims to offer and the
    // ports found blocked.
    EXPECT_EQ(c.good, CheckGoodService(static_cast<ServiceType>(c.type), r, c.writable));
  }
  // For a type above NTP the separate port and flag checks have nothing to object to, except that
  // a writable DC is asked for and this record has no flags. CheckGoodService() is what refuses
  // such a type, as the last case showed.
  DCInfoPtr r(new vorn::DCInfo);
  EXPECT_TRUE(CheckServicePort(static_cast<ServiceType>(7), r));
  EXPECT_TRUE(CheckServiceType(static_cast<ServiceType>(7), r, false));
  EXPECT_FALSE(CheckServiceType(static_cast<ServiceType>(7), r, true));
  // A null record counts as not good, so callers may pass the result of a failed lookup.
  EXPECT_FALSE(NetworkState::checkGoodDC(ServiceType::LDAP, DCInfoPtr(), false));
  EXPECT_TRUE(logged("TRACE skipping not writable"));
  EXPECT_TRUE(logged("DEBUG Skipping dc.test because of blocked ports:  KPasswd"));
}

// With an agent present the rules depend on the domain: an MIT realm and an outbound trust can
// serve Kerberos without LDAP.
TEST_F(LocatorTest, ServiceChecksWithAnAgent) {
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.addMITRealm("mit.test");
  agent.setTrustDirection("out.test", 2);
  agent.install(m_env);
  DCInfoPtr mit(new vorn::DCInfo);
  mit->domain = "mit.test";
  // An MIT KDC answers no LDAP ping and so has no flags. For such a realm just the KDC port
  // decides, and an LDAP request is refused.
  mit->dsFlags = 0;
  EXPECT_TRUE(CheckGoodService(ServiceType::KDC, mit, false));
  mit->blockedServices = BLOCKED_KDC;
  EXPECT_FALSE(CheckGoodService(ServiceType::KDC, mit, false));
  EXPECT_FALSE(CheckGoodService(ServiceType::LDAP, mit, false));
  EXPECT_TRUE(logged("DEBUG ServiceType: LDAP not supported for MIT Realm: mit.test"));

  DCInfoPtr trust(new vorn::DCInfo);
  trust->domain = "out.test";
  trust->dsFlags = 0x20;
  // Blocked LDAP would normally rule out a KDC request; for the outbound trust it does not count.
  trust->blockedServices = BLOCKED_LDAP;
  EXPECT_TRUE(CheckGoodService(ServiceType::KDC, trust, false));
  EXPECT_FALSE(needsLDAP(ServiceType::SMB, "out.test"));
  EXPECT_TRUE(needsLDAP(ServiceType::SMB, "in.test"));
  // A request for LDAP itself needs LDAP in whatever domain, here even in an MIT realm.
  EXPECT_TRUE(needsLDAP(ServiceType::LDAP, "mit.test"));
  EXPECT_TRUE(isOutBoundTrust("out.test"));
  EXPECT_TRUE(logged("TRACE domain  out.test is  outBound Trust"));
  // Trust directions and realms are known through the agent alone, so without one both questions
  // are answered with no.
  m_env.put(AD_AGENT, nullptr);
  EXPECT_FALSE(isOutBoundTrust("out.test"));
  EXPECT_TRUE(logged("TRACE domain  out.test is not outBound Trust"));
  EXPECT_FALSE(NetworkState::isMITRealm("mit.test"));
}

// getDomains() has no result to check, so the test reads its log and the questions the agent
// received. Without an agent and a joined domain it does nothing.
TEST_F(LocatorTest, TrustWalkOnlyLogs) {
  getDomains();
  EXPECT_TRUE(lines().empty()) << log_testing::joined(lines());
  vorn::saveSetting("domain", "samdom.test");
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  // This object has no "cn", so its name has to come from the DC parts of the DN: child, other and
  // test give CHILD.OTHER.TEST.
  vorn::ADObject forest("DC=child,DC=other,DC=test");
  forest["objectCategory"].addVal("Domain-DNS", false, false);
  forest["trustType"].addVal("2", false, false);
  forest["trustAttributes"].addVal("8", false, false);
  forest["trustDirection"].addVal("3", false, false);
  // Named by its "cn". The attributes and direction are left out and must be read as 0, which
  // gives "1 0 0" in the log.
  vorn::ADObject plain("CN=flat,CN=System,DC=samdom,DC=test");
  plain["cn"].addVal("flat.test", false, false);
  plain["trustType"].addVal("1", false, false);
  agent.setDomainTrusts("samdom.test", {forest, plain});
  vorn::ADObject remote("CN=x,DC=test");
  remote["cn"].addVal("far.test", false, false);
  // Registered in upper case because the walk asks with the upper-cased name it derived.
  agent.setDomainTrusts("CHILD.OTHER.TEST", {remote});
  agent.install(m_env);
  getDomains();
  EXPECT_TRUE(logged("DEBUG First level -> CHILD.OTHER.TEST 2 8 3")) << log_testing::joined(lines());
  EXPECT_TRUE(logged("DEBUG First level -> FLAT.TEST 1 0 0"));
  EXPECT_TRUE(logged("DEBUG remote -> FAR.TEST 0 0 0"));
  // One question for the joined domain and one for CHILD.OTHER.TEST. FLAT.TEST is logged but not
  // followed.
  EXPECT_EQ(2u, agent.domainTrustsAsked().size());
  EXPECT_EQ("samdom.test (objectCategory=trustedDomain)", agent.domainTrustsAsked()[0]);
}

}  // namespace
