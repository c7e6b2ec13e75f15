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
// service, so that the cold side pays for the forced writes of its stores
// (counted too, through this program's fsync and fdatasync); a directory on
// tmpfs as the second argument leaves them out.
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

namespace {

using bench_netns::run;

const char* const PROGRAM = "agent_lookup_bench";
const char* const DC_BASE = "/tmp/juvo-agent-lookup-bench";
const char* const DOMAIN = "samdom.test";
const char* const MACHINE = "pc1$@SAMDOM.TEST";
const char* const FIRST_SITE = "Default-First-Site-Name";
const char* const KRB5_CONF = "/etc/morvex/krb5.conf";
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

std::atomic<long> g_searches{0};
// Writes forced to stable storage (fsync, fdatasync) by the process: the
// object cache forces each change it stores.
std::atomic<long> g_forcedWrites{0};
std::atomic<bool> g_recording{false};
std::mutex g_recordedMutex;
std::vector<SentSearch> g_recorded;

}  // namespace

// Interposes the LDAP library's entry point: counts every search the process
// sends and, while recording, keeps what it asked; then the library's own.
extern "C" int ldap_search_ext(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                               int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                               struct timeval* timeout, int sizelimit, int* msgidp) {
  typedef int (*SearchFn)(LDAP*, const char*, int, const char*, char**, int, LDAPControl**, LDAPControl**,
                          struct timeval*, int, int*);
  static const SearchFn library = reinterpret_cast<SearchFn>(::dlsym(RTLD_NEXT, "ldap_search_ext"));
  if (library == nullptr) {
    std::fprintf(stderr, "%s: the LDAP library has no ldap_search_ext\n", PROGRAM);
    std::abort();
  }
  g_searches.fetch_add(1, std::memory_order_relaxed);
  if (g_recording.load(std::memory_order_relaxed)) {
    SentSearch sent{base ? base : "", scope, filter ? filter : "", {}};
    for (char** a = attrs; a != nullptr && *a != nullptr; ++a) sent.attributes.push_back(*a);
    std::lock_guard<std::mutex> guard(g_recordedMutex);
    g_recorded.push_back(sent);
  }
  return library(ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls, timeout, sizelimit, msgidp);
}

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

// Failures once the DC runs: thrown, so that the agent goes and the DC is
// stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

bool isEmpty(const vorn::ADObject& o) { return o == static_cast<vorn::ADObjectImpl*>(nullptr) || o.isNull(); }

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A command's exit status, its output (both streams) kept in log.
int runLogged(const std::string& command, const std::string& log) {
  return std::system((command + " >>" + log + " 2>&1").c_str());
}

std::string tailOf(const std::string& path) {
  return run("tail -c 1500 " + path + " 2>/dev/null");
}

// The users, below CN=Users, without passwords: the DC keeps them disabled,
// which a lookup by name does not mind.
std::string usersLdif(const std::string& baseDn) {
  std::ostringstream ldif;
  for (int i = 0; i < USERS; ++i)
    ldif << "dn: CN=" << userName(i) << ",CN=Users," << baseDn << "\nobjectClass: user\nsAMAccountName: "
         << userName(i) << "\nuserPrincipalName: " << userName(i) << "@" << DOMAIN << "\n\n";
  return ldif.str();
}

// The DC and the host's side of the domain: users, the computer account
// pc1 with its keytab, the administrator's and the machine's tickets, the
// agent's settings and configuration.
class Domain {
 public:
  Domain() : m_prefix(std::string("SAMBA_DC_BASE=") + DC_BASE + " SAMBA_DC_DIR=" + DC_BASE +
                      "/run SAMBA_DC_MODEL=single " + JUVO_SOURCE_DIR + "/tests/peers/samba-dc.sh") {}
  ~Domain() {
    if (m_started) run(m_prefix + " stop >/dev/null 2>&1");
  }

  void start() {
    run(std::string("mkdir -p ") + DC_BASE);
    m_log = std::string(DC_BASE) + "/bench.log";
    bench_netns::writeText(m_log, "");
    m_env = peer_env::exportsOf(run(m_prefix + " start 2>>" + m_log));
    m_started = true;
    if (m_env.count("SAMBA_DC_ADDR") == 0) fail("the Samba DC did not start: " + tailOf(m_log));
    bench_netns::bindOver(m_env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf");
    bench_netns::bindOver(m_env["SAMBA_DC_HOSTS"], "/etc/hosts");
    // The library's default configuration names the DC as well.
    if (::access("/etc/krb5.conf", F_OK) == 0) bench_netns::bindOver(m_env["KRB5_CONFIG"], "/etc/krb5.conf");
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    run("cp " + m_env["KRB5_CONFIG"] + " " + KRB5_CONF);
    ResetDnsServers();

    const std::string adminCache = "FILE:" + file("admin.cc");
    if (std::system(("printf '%s\\n' '" + m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' | KRB5CCNAME=" + adminCache +
                     " kinit administrator@SAMDOM.TEST >/dev/null 2>&1")
                        .c_str()) != 0)
      fail("kinit of the administrator failed");
    bench_netns::writeText(file("users.ldif"), usersLdif(m_env["SAMBA_DC_BASEDN"]));
    if (runLogged("KRB5CCNAME=" + adminCache + " ldapadd -Q -Y GSSAPI -H ldap://" + m_env["SAMBA_DC_HOSTNAME"] +
                      " -f " + file("users.ldif"),
                  m_log) != 0)
      fail("ldapadd of the users failed: " + tailOf(m_log));
    makeMachineAccount();
    m_machineCache = file("machine.cc");
    if (runLogged("KRB5CCNAME=FILE:" + m_machineCache + " kinit -k -t " + keytab() + " '" + MACHINE + "'", m_log) !=
        0)
      fail("kinit -k of pc1$ failed: " + tailOf(m_log));
    configure();
  }

  std::string file(const std::string& name) const { return std::string(DC_BASE) + "/" + name; }
  std::string keytab() const { return file("pc1.keytab"); }
  std::string machineCache() const { return "FILE:" + m_machineCache; }

 private:
  // Samba's tools on the DC's database, their output in the log.
  int tool(const std::string& command) {
    return runLogged(command + " -H " + m_env["SAMBA_DC_DIR"] + "/dc/private/sam.ldb -s " +
                         m_env["SAMBA_DC_SMB_CONF"],
                     m_log);
  }

  void makeMachineAccount() {
    if (tool("samba-tool computer add pc1 --prepare-oldjoin") != 0)
      fail("samba-tool computer add failed: " + tailOf(m_log));
    // computer add may have given the account the SPN already.
    tool("samba-tool spn add host/pc1.samdom.test 'pc1$'");
    // exportkeytab reads the database through the DC's configuration (no -H).
    ::unlink(keytab().c_str());
    runLogged("samba-tool domain exportkeytab " + keytab() + " --principal='pc1$' -s " + m_env["SAMBA_DC_SMB_CONF"],
              m_log);
    if (run("klist -k " + keytab() + " 2>&1").find(MACHINE) == std::string::npos)
      fail("the keytab holds no key of pc1$: " + tailOf(m_log));
  }

  // The settings files of the join and the configuration: the machine's
  // keytab and cache, the agent's Kerberos configuration file, the log.
  void configure() {
    for (const std::pair<const char*, const char*>& s :
         {std::make_pair("domain", DOMAIN), std::make_pair("prew2k.host", "pc1"), std::make_pair("site", FIRST_SITE)})
      bench_netns::writeText(std::string("/var/morvex/voru.") + s.first, std::string(s.second) + "\n");
    vorn::clearSettingsCache();
    bench_netns::writeText("/etc/morvex/morvex.conf", std::string("logger.destination: ") + LOG_FILE +
                                                          "\nkelvard.sntp.enabled: false\nkelvard.krb5.keytab: " +
                                                          keytab() + "\nkelvard.krb5.ccache.file: " + m_machineCache +
                                                          "\nkelvard.krb5.conf.file: " + KRB5_CONF + "\n");
    vorn::Props(false, true);
    ConfigureDestination(true);
  }

  const std::string m_prefix;
  std::map<std::string, std::string> m_env;
  std::string m_log;
  std::string m_machineCache;
  bool m_started = false;
};

// The started agent with its two object caches in dir.
class Agent {
 public:
  explicit Agent(const std::string& dir) {
    m_dcCache = openCache(dir + "/dc.cache", vorn::ADObjectHelper::getInstance());
    m_gcCache = openCache(dir + "/gc.cache", vorn::GCObjectHelper::getInstance());
    m_agent.reset(new ADAgent(true));
    ADAgent::install(m_agent.get());
    m_agent->dcCache = m_dcCache.get();
    m_agent->gcCache = m_gcCache.get();
    m_agent->start();
    if (!m_agent->started || !m_agent->isConnected())
      fail(std::string("the agent did not start connected; see ") + LOG_FILE);
  }
  ~Agent() {
    ADAgent::install(nullptr);
    m_agent.reset();
  }

  ADAgent& agent() { return *m_agent; }
  // Both caches empty, as after a new start with no cache file.
  void emptyCaches() {
    if (!m_dcCache->flush(true) || !m_gcCache->flush(true)) fail("cannot empty the object caches");
  }

 private:
  static std::unique_ptr<VornCache> openCache(const std::string& path, vorn::CachedObjectHelper* helper) {
    std::unique_ptr<VornCache> cache(new VornCache(new vorn::DBStore(), path, helper));
    cache->open(path, VornCache::OpenOrCreate);
    cache->flush(true);
    if (cache->isDisabled()) fail("the object cache " + path + " turned itself off");
    return cache;
  }

  std::unique_ptr<VornCache> m_dcCache, m_gcCache;
  std::unique_ptr<ADAgent> m_agent;
};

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
  const long before = g_searches.load(), forcedBefore = g_forcedWrites.load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < users; ++i) {
    const std::string name = userName(i);
    vorn::ADObjectList found =
        binding.search(search.filterFor(name), "", list, LDAP_SCOPE_SUBTREE, 0, false, false);
    if (found.size() != 1) fail("the bare search of " + name + " found " + std::to_string(found.size()) + " entries");
  }
  return Pass{seconds(start), g_searches.load() - before, g_forcedWrites.load() - forcedBefore};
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
  const long before = g_searches.load(), forcedBefore = g_forcedWrites.load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < USERS; ++i) {
    const std::string name = userName(i);
    vorn::ADObject o = lookUp(agent, name);
    if (!isUser(o, name)) fail(std::string("the ") + side + " lookup of " + name + " found no such user");
  }
  return Pass{seconds(start), g_searches.load() - before, g_forcedWrites.load() - forcedBefore};
}

// A count of the rounds: one number when all rounds had as many.
std::string countText(const std::vector<long>& counts) {
  const long low = *std::min_element(counts.begin(), counts.end());
  const long high = *std::max_element(counts.begin(), counts.end());
  return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = PROGRAM;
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
  for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"}) bench_netns::tmpfsOver(dir);
  int status = 0;
  {
    Domain domain;
    try {
      domain.start();
      // The agent's locks and threads work as in the service.
      Thread::setThreadsActive(true);
      // The bare side: one binding on the machine's cache, its connect made
      // by the first search.
      KerberosContext context;
      ADBinding bare(DOMAIN, domain.machineCache(), &context, false, "", "", false, false);
      const UserSearch search;
      Agent agent(cacheDir);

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
