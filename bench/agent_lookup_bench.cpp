// Users looked up by account name through the started directory agent,
// ADAgent::findPrincipal(name, false, &flags), against the same searches
// through one bare ADBinding, all to the Samba AD DC of tests/peers/samba-dc.sh
// in the same run:
//   bare:  one ADBinding on the machine's credential cache, bound to the DC,
//          sends each user the search the caching binding's fetchByName
//          sends (makeNameFilter's filter of findPrincipal's category, the
//          object helper's attributes), one entry expected each;
//   cold:  each user once through the agent with both object caches empty,
//          so every lookup goes to the DC and stores what it read;
//   warm:  the same lookups again, answered from the object cache.
// What each side sends for the first user is printed side by side, with a
// warning when they differ.
// Searches sent to the DC are counted by this program's ldap_search_ext,
// which every search of the library (one-shot, base fetch and paged) goes
// through before it reaches the LDAP library's own. Each side runs once per
// round (each round's cold side starts from emptied caches) and the best
// round of each counts. A program to run by hand as root, not a test:
//
//   agent_lookup_bench [rounds, default 5] [object cache directory, default a new one under /var/tmp]
//
// It moves itself into private mount and network namespaces (only loopback),
// mounts private tmpfs over /etc/morvex (configuration, the agent's Kerberos
// configuration), /var/morvex (settings) and /var/log (the log), starts the
// DC there with a private run directory, adds the 200 users (bench0001 ...
// bench0200) with one ldapadd and the computer account pc1 with Samba's
// tools, and gets pc1's ticket into the machine cache with kinit -k. By
// default the object caches are files on disk, as the agent keeps them in
// service, so that the cold side pays for writing its stores to the files
// (and for any write forced to stable storage, counted through this
// program's fsync and fdatasync); a directory on tmpfs as the second
// argument leaves the disk out.
#include <dlfcn.h>
#include <lber.h>
#include <ldap.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "tests/support/peer_env.h"
#include "tests/support/search_counting.h"

namespace {

using bench_netns::run;
using bench_samba::countText;
using bench_samba::fail;
using bench_samba::seconds;

const char* const PROGRAM = "agent_lookup_bench";
const char* const DC_BASE = "/tmp/juvo-agent-lookup-bench";
const char* const DOMAIN = bench_samba::DOMAIN;
const char* const LOG_FILE = "/var/log/agent_lookup_bench.log";
const int USERS = 200;
// What findPrincipal's callers pass: consult the cache, read the directory
// on a miss and store what it read.
const int LOOKUP_FLAGS = 7;

// ---- the counting hook

struct SentSearch {
  std::string base;
  int scope;
  std::string filter;
  std::vector<std::string> attributes;  // empty: all
};

// Writes forced to stable storage (fsync, fdatasync) by the process: a
// store's changes are written to its file and forced only by an explicit
// sync, so a lookup should force none.
std::atomic<long> g_forcedWrites{0};
std::atomic<bool> g_recording{false};
std::mutex g_recordedMutex;
std::vector<SentSearch> g_recorded;

// Keeps what each search asked while recording.
void recordSearch(const char* base, int scope, const char* filter, char** attrs) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  SentSearch sent{base ? base : "", scope, filter ? filter : "", {}};
  for (char** a = attrs; a != nullptr && *a != nullptr; ++a) sent.attributes.push_back(*a);
  std::lock_guard<std::mutex> guard(g_recordedMutex);
  g_recorded.push_back(sent);
}

}  // namespace

// Counts the writes forced by the process, then the C library's own.
extern "C" int fdatasync(int fd) {
  static const auto library = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  g_forcedWrites.fetch_add(1, std::memory_order_relaxed);
  return library(fd);
}
extern "C" int fsync(int fd) {
  static const auto library = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  g_forcedWrites.fetch_add(1, std::memory_order_relaxed);
  return library(fd);
}

namespace {

std::string userName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "bench%04d", i + 1);
  return name;
}

bool isEmpty(const vorn::ADObject& o) { return o == static_cast<vorn::ADObjectImpl*>(nullptr) || o.isNull(); }

// The classic SFU zone the host joins, then the users, below CN=Users,
// without passwords: the DC keeps them disabled, which a lookup by name does
// not mind.
std::string directoryLdif(const std::string& baseDn) {
  std::ostringstream ldif;
  ldif << bench_samba::classicZoneLdif();
  for (int i = 0; i < USERS; ++i)
    ldif << "dn: CN=" << userName(i) << ",CN=Users," << baseDn << "\nobjectClass: user\nsAMAccountName: "
         << userName(i) << "\nuserPrincipalName: " << userName(i) << "@" << DOMAIN << "\n\n";
  return ldif.str();
}

// The search of the bare side for a user: what the caching binding's
// fetchByName sends for an account name of findPrincipal's category (users
// and computers, unless "kelvard.user.computers" says no): makeNameFilter's
// filter and the object helper's attributes of the category, a subtree
// search of the binding's naming context.
struct UserSearch {
  std::string category;
  std::vector<std::string> attributes;

  UserSearch() {
    category = vorn::Props()->getBool(vorn::PN::KELVARD_ALLOW_COMPUTER_USERS, true) ? DS_USER_OBJ : AD_USER_CATEGORY;
    for (const char** a = vorn::ADObjectHelper::getInstance()->attributesForCategory(category);
         a != nullptr && *a != nullptr; ++a)
      attributes.push_back(*a);
  }
  std::string filterFor(const std::string& name) const { return makeNameFilter(category, AD_USERNAME, name); }
};

// What a search sent, as one line; the probe user's name stands as <name>.
std::string sentText(const SentSearch& sent, const std::string& probe) {
  std::string filter = sent.filter;
  for (std::string::size_type at; (at = filter.find(probe)) != std::string::npos;)
    filter.replace(at, probe.size(), "<name>");
  std::string text = "base \"" + sent.base + "\" scope " + std::to_string(sent.scope) + " filter " + filter +
                     " attributes";
  for (const std::string& a : sent.attributes) text += " " + a;
  return text;
}

// The searches sent while body ran.
template <class F>
std::vector<SentSearch> recordWhile(F body) {
  {
    std::lock_guard<std::mutex> guard(g_recordedMutex);
    g_recorded.clear();
  }
  g_recording = true;
  body();
  g_recording = false;
  std::lock_guard<std::mutex> guard(g_recordedMutex);
  return g_recorded;
}

// One pass of a side: seconds, searches sent and writes forced.
struct Pass {
  double seconds;
  long searches;
  long forcedWrites;
};

Pass bareLookups(ADBinding& binding, const UserSearch& search, int users) {
  std::vector<const char*> attrs;
  for (const std::string& a : search.attributes) attrs.push_back(a.c_str());
  attrs.push_back(nullptr);
  const char** list = attrs.data();
  const long before = search_counting::searches().load(), forcedBefore = g_forcedWrites.load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < users; ++i) {
    const std::string name = userName(i);
    vorn::ADObjectList found =
        binding.search(search.filterFor(name), "", list, LDAP_SCOPE_SUBTREE, 0, false, false);
    if (found.size() != 1) fail("the bare search of " + name + " found " + std::to_string(found.size()) + " entries");
  }
  return Pass{seconds(start), search_counting::searches().load() - before, g_forcedWrites.load() - forcedBefore};
}

// The user found for name; empty when the lookup failed.
vorn::ADObject lookUp(ADAgent& agent, const std::string& name) {
  int flags = LOOKUP_FLAGS;
  return agent.findPrincipal(name, false, &flags);
}

// The object is the user's own entry (the agent asks for the attributes of
// its category, which need not hold the account name).
bool isUser(vorn::ADObject& o, const std::string& name) {
  if (isEmpty(o) || o.isNegative()) return false;
  const std::string dn = o.dn(), rdn = "CN=" + name + ",CN=Users,";
  return dn.size() > rdn.size() && ::strncasecmp(dn.c_str(), rdn.c_str(), rdn.size()) == 0;
}

Pass agentLookups(ADAgent& agent, const char* side) {
  const long before = search_counting::searches().load(), forcedBefore = g_forcedWrites.load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < USERS; ++i) {
    const std::string name = userName(i);
    vorn::ADObject o = lookUp(agent, name);
    if (!isUser(o, name)) fail(std::string("the ") + side + " lookup of " + name + " found no such user");
  }
  return Pass{seconds(start), search_counting::searches().load() - before, g_forcedWrites.load() - forcedBefore};
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  search_counting::hook() = recordSearch;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds] [object cache directory]\n", PROGRAM);
    return 2;
  }
  std::string cacheDir;
  bool ownCacheDir = false;
  if (argc > 2) {
    cacheDir = argv[2];
  } else {
    char dir[] = "/var/tmp/juvo-agent-lookup-bench.XXXXXX";
    if (::mkdtemp(dir) == nullptr) bench_netns::die(bench_netns::sysError("mkdtemp"));
    cacheDir = dir;
    ownCacheDir = true;
  }

  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(directoryLdif(domain.baseDn()));
      bench_samba::joinClassicZone(domain);
      // The agent's locks and threads work as in the service.
      Thread::setThreadsActive(true);
      // The bare side: one binding on the machine's cache, its connect made
      // by the first search.
      KerberosContext context;
      ADBinding bare(DOMAIN, domain.machineCache(), &context, false, "", "", false, false);
      bench_samba::Agent agent(env, cacheDir, LOG_FILE);
      bench_samba::requireSfuZone(LOG_FILE);
      // The attributes of the category as the joined zone's schema has them.
      const UserSearch search;

      // What each side sends for one user, side by side; the agent's caches
      // are emptied again before its measured lookups.
      const std::string probe = userName(0);
      vorn::ADObject probed;
      const std::vector<SentSearch> agentSent = recordWhile([&] { probed = lookUp(agent.agent(), probe); });
      const bool agentWorks = isUser(probed, probe);
      // The bare binding's first search: the connect's own searches come first.
      recordWhile([&] { bareLookups(bare, search, 1); });
      const std::vector<SentSearch> bareSent = recordWhile([&] { bareLookups(bare, search, 1); });

      std::printf("%d users, object caches in %s, best of %d rounds\n", USERS, cacheDir.c_str(), rounds);
      std::printf("searches of the agent's lookup of %s: %zu\n", probe.c_str(), agentSent.size());
      for (const SentSearch& sent : agentSent) std::printf("  %s\n", sentText(sent, probe).c_str());
      std::printf("searches of the bare side for %s: %zu\n", probe.c_str(), bareSent.size());
      for (const SentSearch& sent : bareSent) std::printf("  %s\n", sentText(sent, probe).c_str());
      bool same = agentSent.size() == bareSent.size();
      for (size_t i = 0; same && i < agentSent.size(); ++i)
        same = sentText(agentSent[i], probe) == sentText(bareSent[i], probe);
      if (agentWorks && !same) std::printf("WARNING: the bare side does not send what the agent sends\n");

      // Warm-up: the DC reads every user once, and the agent's first
      // lookups (any one-time work) are done.
      bareLookups(bare, search, USERS);
      if (agentWorks) {
        agent.emptyCaches();
        agentLookups(agent.agent(), "warm-up");
      }

      double bestBare = 1e9, bestCold = 1e9, bestWarm = 1e9;
      // Searches sent and writes forced, per round.
      std::vector<long> bareSearches, coldSearches, warmSearches, bareForced, coldForced, warmForced;
      for (int round = 0; round < rounds; ++round) {
        const Pass b = bareLookups(bare, search, USERS);
        bestBare = std::min(bestBare, b.seconds);
        bareSearches.push_back(b.searches);
        bareForced.push_back(b.forcedWrites);
        if (!agentWorks) continue;
        agent.emptyCaches();
        const Pass c = agentLookups(agent.agent(), "cold");
        bestCold = std::min(bestCold, c.seconds);
        coldSearches.push_back(c.searches);
        coldForced.push_back(c.forcedWrites);
        const Pass w = agentLookups(agent.agent(), "warm");
        bestWarm = std::min(bestWarm, w.seconds);
        warmSearches.push_back(w.searches);
        warmForced.push_back(w.forcedWrites);
      }

      const double bareRate = USERS / bestBare;
      std::printf("bare ADBinding search:           %8.0f lookups/s, %s searches sent, %s writes forced per round\n",
                  bareRate, countText(bareSearches).c_str(), countText(bareForced).c_str());
      if (agentWorks) {
        const double coldRate = USERS / bestCold, warmRate = USERS / bestWarm;
        std::printf("agent findPrincipal, cold cache: %8.0f lookups/s, %s searches sent, %s writes forced per round\n",
                    coldRate, countText(coldSearches).c_str(), countText(coldForced).c_str());
        std::printf("agent findPrincipal, warm cache: %8.0f lookups/s, %s searches sent, %s writes forced per round\n",
                    warmRate, countText(warmSearches).c_str(), countText(warmForced).c_str());
        std::printf("cold / bare (time per lookup):   %8.2f (target <= 1.5)\n", bestCold / bestBare);
        std::printf("warm speed-up over cold:         %8.1f (target >= 20)\n", bestCold / bestWarm);
      } else {
        std::printf("agent findPrincipal: not measured, the probe lookup of %s found no such user\n", probe.c_str());
        status = 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  if (ownCacheDir) run("rm -rf '" + cacheDir + "'");
  return status;
}
