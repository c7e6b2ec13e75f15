// Rates of the caching binding's fetch against the directory reads it saves,
// in one run over the same entries of a private slapd:
//   cached fetch:    VARedarBinding::fetch with the flags 7 and the filter
//                    "(objectclass=*)" of an object the object cache holds
//                    fresh (stored by a first such fetch), then one attribute
//                    read; the binding's inner ADBinding is connected to slapd,
//                    so a miss would read it;
//   directory fetch: ADBinding::fetch of the same DN, attributes and filter on
//                    a binding connected and simply bound to slapd, then the
//                    same attribute;
//   probe:           the base-scope read of the uSNChanged revalidation, which
//                    returns no entry when the object is unchanged. slapd
//                    knows no uSNChanged, so it is measured as ADBinding::fetch
//                    of the same DN with "(!(employeeNumber=<its value>))",
//                    which matches nothing: one round trip carrying no
//                    attribute data;
//   full read:       the same with "(objectclass=*)", the whole entry.
// Besides these, the revalidation itself through the caching binding: fetch
// with the flags 5 (consult, revalidate, store nothing) of objects whose
// cached copies are old and carry a "uSNChanged" value; slapd evaluates the
// probe filter on the unknown attribute as undefined and returns no entry,
// just as a directory does for an unchanged object, so the binding answers
// with a renewed copy of the cached one. Its line is left out when slapd
// refuses that filter.
//
// Each pair of sides alternates over several rounds and the best round of
// each counts. A program to run by hand as root, not a test:
//
//   varedar_bench [cached fetches per round, default 200000]
//                 [directory reads per round, default 10000]
//
// It moves itself into private mount and network namespaces (only loopback),
// mounts private tmpfs over /var/morvex (the object cache and the helpers'
// GUID indexes), /etc/morvex and /var/log, and starts slapd there through
// tests/peers/slapd.sh, so nothing on the host is touched and nothing else is
// contacted. Prints the rates and the ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_slapd.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "tests/support/standin_agent.h"

namespace {

const char* const PROGRAM = "varedar_bench";
const char* const DOMAIN = "JUVO.TEST";
const char* const BASE = "ou=bench,dc=juvo,dc=test";
const char* const ALL_OBJECTS = "(objectclass=*)";
const char* const CACHE_PATH = "/var/morvex/dc.cache";
// Entries read fresh from the cache, and as many more whose cached copies
// are kept old for the revalidation.
const int FRESH = 100;
const int STALE = 100;
const int ROUNDS = 5;
// The attributes every side asks for; entryUUID gives the cached copy its GUID.
const char* ATTRIBUTES[] = {"cn", "sn", "givenName", "displayName", "mail", "employeeNumber", "description",
                            "telephoneNumber", "entryUUID", nullptr};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string cnOf(int i) { return "Bench Person " + std::to_string(i); }
std::string dnOf(int i) { return "cn=" + cnOf(i) + "," + BASE; }
int employeeNumberOf(int i) { return 30000 + i; }

std::string benchLdif() {
  std::ostringstream ldif;
  ldif << "dn: " << BASE << "\nobjectClass: organizationalUnit\nou: bench\n\n";
  for (int i = 0; i < FRESH + STALE; ++i)
    ldif << "dn: " << dnOf(i) << "\nobjectClass: inetOrgPerson\ncn: " << cnOf(i) << "\nsn: Person " << i
         << "\ngivenName: Bench\ndisplayName: " << cnOf(i) << "\nmail: bperson" << i
         << "@juvo.test\nemployeeNumber: " << employeeNumberOf(i) << "\ndescription: bench entry number " << i
         << "\ntelephoneNumber: +1 555 " << i << "\n\n";
  return ldif.str();
}

bool isEmpty(const vorn::ADObject& o) { return o == static_cast<vorn::ADObjectImpl*>(nullptr) || o.isNull(); }

// An ADBinding connected and simply bound to slapd; objects it builds name
// the host as their server, as after a connect through the locator.
ADBinding* connectedBinding(const std::string& host, const std::string& user, const std::string& password) {
  ADBinding* binding = new ADBinding(DOMAIN, "", nullptr, false, "", "", false, false);
  binding->LDAPBinding::connectToServer(host);
  binding->bindSimple(user, password);
  binding->setServer(host);
  return binding;
}

// The number of base-scope searches slapd has logged so far.
long searchesLogged(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  long n = 0;
  while (std::getline(in, line))
    if (line.find(" SRCH base=") != std::string::npos) ++n;
  return n;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Throws unless o is entry i as read with ATTRIBUTES.
void expectEntry(vorn::ADObject& o, int i, const char* side) {
  if (isEmpty(o) || o.getString("cn", "") != cnOf(i))
    fail(std::string(side) + " did not give entry " + std::to_string(i));
}

// count fetches through the caching binding with the flags, cycling over the
// entries from first on. Every answer must come from the cache (a fresh copy
// or a revalidated one): an object read in full from the directory throws.
double cachedRound(VARedarBinding& binding, long count, int first, int entries, int flags) {
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < count; ++k) {
    const int i = first + static_cast<int>(k % entries);
    int ops = flags;
    vorn::ADObject o = binding.fetch(dnOf(i), ATTRIBUTES, ALL_OBJECTS, &ops, false);
    expectEntry(o, i, "the caching binding");
    if (!o.getString(VORN_OBJ_REFRESHED_FROM_AD, "").empty())
      fail("the caching binding read entry " + std::to_string(i) + " in full from slapd");
  }
  return seconds(start);
}

double directRound(ADBinding& binding, long count, int entries) {
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < count; ++k) {
    const int i = static_cast<int>(k % entries);
    vorn::ADObject o = binding.fetch(dnOf(i), ATTRIBUTES, ALL_OBJECTS, false);
    expectEntry(o, i, "the directory fetch");
  }
  return seconds(start);
}

double probeRound(ADBinding& binding, long count, int entries) {
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < count; ++k) {
    const int i = static_cast<int>(k % entries);
    const std::string filter = "(!(employeeNumber=" + std::to_string(employeeNumberOf(i)) + "))";
    vorn::ADObject o = binding.fetch(dnOf(i), ATTRIBUTES, filter, false);
    if (!isEmpty(o)) fail("the probe of entry " + std::to_string(i) + " returned the entry");
  }
  return seconds(start);
}

// Stores the result of the first fetch when the binding did not: slapd gives
// no GUID with its DNs, and the cache keeps nothing without one. The GUID is
// the entry's entryUUID; old copies carry a uSNChanged value and an acquired
// time a day back, so that they count as expired and may be revalidated.
void storeFetched(VornCache& cache, VARedarBinding& binding, int i, bool old) {
  int ops = 7;
  vorn::ADObject o = binding.fetch(dnOf(i), ATTRIBUTES, ALL_OBJECTS, &ops, false);
  expectEntry(o, i, "the first fetch");
  if (o.guid() == vorn::NULL_GUID || old) {
    vorn::Guid guid = o.guid();
    if (guid == vorn::NULL_GUID) vorn::guidFromString(o.getString("entryUUID", ""), guid.data());
    o.setGuid(guid);
    o.erase(VORN_OBJ_REFRESHED_FROM_AD);
    if (old) {
      o[AD_USN_CHANGED] = std::to_string(50000 + i);
      o.setAcquired(::time(nullptr) - 86400);
    }
    cache.store(o);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long cachedCount = argc > 1 ? std::atol(argv[1]) : 200000;
  const long directCount = argc > 2 ? std::atol(argv[2]) : 10000;
  if (cachedCount <= 0 || directCount <= 0) {
    std::fprintf(stderr, "usage: %s [cached fetches per round] [directory reads per round]\n", PROGRAM);
    return 2;
  }
  bench_netns::programName() = PROGRAM;
  bench_netns::isolate();

  bench_slapd::Server slapd(benchLdif());
  if (!slapd.started()) bench_netns::die("slapd did not start");
  const std::string host = slapd.env["SLAPD_ADDR"], user = slapd.env["SLAPD_USER"];
  const std::string password = slapd.env["SLAPD_PASSWORD"], log = slapd.env["SLAPD_LOG"];

  try {
    // The agent the caching binding asks for its object cache: one DC
    // cache, opened (created) in the private /var/morvex.
    std::unique_ptr<VornCache> dcCache(
        new VornCache(new vorn::DBStore(), CACHE_PATH, vorn::ADObjectHelper::getInstance()));
    dcCache->open(CACHE_PATH, VornCache::OpenOrCreate);
    standin_agent::StandInAgent agent;
    agent.setJoinedDomain(DOMAIN);
    agent.setDCCache(dcCache.get());
    agent.setConnected(true);
    VornCache& cache = *agent.getDCCache();
    if (cache.isDisabled()) fail(std::string("the cache at ") + CACHE_PATH + " turned itself off");
    VARedarBinding binding(&agent, "", DOMAIN, "", "", false);
    binding.setBinding(connectedBinding(host, user, password));
    binding.setState(ADHealingBinding::Connected);
    std::unique_ptr<ADBinding> direct(connectedBinding(host, user, password));

    // ---- fill the cache: fresh copies, then old ones
    for (int i = 0; i < FRESH + STALE; ++i) storeFetched(cache, binding, i, i >= FRESH);
    {
      // A cache-only fetch must find every fresh object now.
      for (int i = 0; i < FRESH; ++i) {
        int ops = 0x41;
        vorn::ADObject o = binding.fetch(dnOf(i), ATTRIBUTES, ALL_OBJECTS, &ops, false);
        expectEntry(o, i, "the cache");
      }
    }

    // ---- the cached side sends nothing to slapd (its log lags a little)
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = searchesLogged(log);
    cachedRound(binding, 10 * FRESH, 0, FRESH, 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (searchesLogged(log) != before) fail("the cached fetches searched slapd");

    // ---- cached fetch against directory fetch
    double bestCached = 1e9, bestDirect = 1e9;
    cachedRound(binding, cachedCount / 10, 0, FRESH, 7);  // warm-up of both
    directRound(*direct, directCount / 10, FRESH);
    for (int round = 0; round < ROUNDS; ++round) {
      bestCached = std::min(bestCached, cachedRound(binding, cachedCount, 0, FRESH, 7));
      bestDirect = std::min(bestDirect, directRound(*direct, directCount, FRESH));
    }

    // ---- probe against full read
    double bestProbe = 1e9, bestFull = 1e9;
    probeRound(*direct, directCount / 10, FRESH);
    for (int round = 0; round < ROUNDS; ++round) {
      bestProbe = std::min(bestProbe, probeRound(*direct, directCount, FRESH));
      bestFull = std::min(bestFull, directRound(*direct, directCount, FRESH));
    }

    // ---- revalidation of old copies through the caching binding
    double bestRevalidation = -1;
    try {
      cachedRound(binding, directCount / 10, FRESH, STALE, 5);
      bestRevalidation = 1e9;
      for (int round = 0; round < ROUNDS; ++round)
        bestRevalidation = std::min(bestRevalidation, cachedRound(binding, directCount, FRESH, STALE, 5));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: revalidation through the caching binding failed: %s\n", PROGRAM, e.what());
      bestRevalidation = -1;
    }

    const double rateCached = cachedCount / bestCached, rateDirect = directCount / bestDirect;
    const double rateProbe = directCount / bestProbe, rateFull = directCount / bestFull;
    std::printf("%d fresh entries, %ld cached fetches and %ld directory reads per round, best of %d rounds:\n",
                FRESH, cachedCount, directCount, ROUNDS);
    std::printf("cached fetch: %.0f/s\n", rateCached);
    std::printf("directory fetch: %.0f/s\n", rateDirect);
    std::printf("ratio: %.1f\n", rateCached / rateDirect);
    std::printf("probe (base read, no entry): %.0f/s\n", rateProbe);
    std::printf("full read (base read, whole entry): %.0f/s\n", rateFull);
    std::printf("probe ratio: %.2f\n", rateProbe / rateFull);
    if (bestRevalidation > 0) {
      const double rateRevalidation = directCount / bestRevalidation;
      std::printf("revalidated fetch (unchanged, flags 5): %.0f/s\n", rateRevalidation);
      std::printf("revalidated fetch against full read: %.2f\n", rateRevalidation / rateFull);
    }
  } catch (const std::exception& e) {
    // Returned, not exited: the server's destructor stops slapd.
    std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
    return 1;
  }
  return 0;
}
