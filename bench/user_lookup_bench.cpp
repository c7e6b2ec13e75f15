// A user looked up by UNIX name through the user helper,
// UserObjectHelper::findUserByName("alice", &flags, false, false), against
// what the host does without it, all in one run:
// each side timed in ten blocks that alternate with the other's:
//   warm:  flags 7, answered from the "uname" index and the object cache,
//          against glibc getpwnam of alice in a 50-line /etc/passwd bound
//          over the host's in the program's namespace (passwd: files, no
//          nscd);
//   cold:  flags 0, one search of the DC each, against one bare libldap
//          search (ldap_search_ext_s and a read of every value) of the
//          filter and attributes the helper sent, on a stock libldap
//          connection bound with GSSAPI to the same DC on the machine's
//          credential cache; and against the same search carrying the
//          server controls the directory binding sends with every request
//          (extended DN, SD flags), which cost the DC most of the
//          difference.
// Over the started agent, its caching binding and object cache, joined to
// the classic SFU zone of the NIS domain samdom ("SFU_3_0"): alice carries
// the RFC 2307 attributes and the NIS domain that samba-tool's NIS options
// write on the user object, which the zone's schema reads. Searches are
// counted at this program's ldap_search_ext. A program to run by hand as
// root, not a test:
//
//   user_lookup_bench [lookups, default 20000 warm and a tenth of it cold]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex (settings,
// index files and object caches) and /var/log, and starts the Samba DC of
// tests/peers/samba-dc.sh there, where it makes the zone and alice.
#include <ldap.h>
#include <pwd.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "tests/support/search_counting.h"

namespace {

const char* const PROGRAM = "user_lookup_bench";
const char* const DC_BASE = "/tmp/juvo-user-lookup-bench";
const char* const LOG_FILE = "/var/log/user_lookup_bench.log";
const char* const PASSWORD = "Bench-Pass-1234";
const char* const NIS_DOMAIN = bench_samba::NIS_DOMAIN;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 49 system accounts (root, nobody) and alice.
std::string passwdText() {
  std::string text = "root:x:0:0:root:/root:/bin/bash\n";
  for (int i = 1; i < 48; ++i)
    text += "sys" + std::to_string(i) + ":x:" + std::to_string(i) + ":" + std::to_string(i) + "::/nonexistent:/usr/sbin/nologin\n";
  return text + "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\nalice:x:10001:10000:Alice:/home/alice:/bin/bash\n";
}

// The first search that carries the zone's NIS term: its filter and
// attributes, the baseline's.
struct ZoneSearch {
  std::string filter;
  std::vector<std::string> attributes;
};
ZoneSearch& zoneSearch() {
  static ZoneSearch s;
  return s;
}
void recordZoneSearch(const char*, int, const char* filter, char** attrs) {
  ZoneSearch& s = zoneSearch();
  if (!s.filter.empty() || filter == nullptr ||
      std::strstr(filter, (std::string("(msSFU30NisDomain=") + NIS_DOMAIN + ")").c_str()) == nullptr)
    return;
  s.filter = filter;
  for (char** a = attrs; a != nullptr && *a != nullptr; ++a) s.attributes.push_back(*a);
}

struct Rate {
  double perSecond;
  long searches;
};

// The helper's and the baseline's rates over count calls each, measured in
// ROUNDS alternating blocks so that both see the same load of the machine.
const int ROUNDS = 10;
template <class F, class G>
void measurePair(int count, F helper, G baseline, Rate* helperRate, Rate* baselineRate) {
  double helperTime = 0;
  double baselineTime = 0;
  long helperSearches = 0;
  long baselineSearches = 0;
  const int block = count / ROUNDS > 0 ? count / ROUNDS : 1;
  int done = 0;
  for (int round = 0; done < count; ++round) {
    const int n = std::min(block, count - done);
    long before = search_counting::searches().load();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) helper();
    helperTime += since(start);
    helperSearches += search_counting::searches().load() - before;
    before = search_counting::searches().load();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) baseline();
    baselineTime += since(start);
    baselineSearches += search_counting::searches().load() - before;
    done += n;
  }
  *helperRate = Rate{count / helperTime, helperSearches};
  *baselineRate = Rate{count / baselineTime, baselineSearches};
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int warmCount = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (warmCount <= 0) {
    std::fprintf(stderr, "usage: %s [lookups]\n", PROGRAM);
    return 2;
  }
  const int coldCount = warmCount / 10 > 0 ? warmCount / 10 : 1;

  bench_netns::isolate();
  const std::string passwd = std::string(DC_BASE) + ".passwd";
  const std::string nsswitch = std::string(DC_BASE) + ".nsswitch";
  bench_netns::writeText(passwd, passwdText());
  bench_netns::writeText(nsswitch, "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n");
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    LDAP* stock = nullptr;
    try {
      domain.start(bench_samba::classicZoneLdif());
      if (domain.tool(std::string("samba-tool user create alice '") + PASSWORD + "' --nis-domain=" + NIS_DOMAIN +
                      " --uid=alice --uid-number=10001 --gid-number=10000 "
                      "--unix-home=/home/alice --login-shell=/bin/bash") != 0)
        fail("samba-tool user create alice failed");
      // The DC's own tools read the host's user database: bound once it runs.
      bench_netns::bindOver(passwd, "/etc/passwd");
      bench_netns::bindOver(nsswitch, "/etc/nsswitch.conf");
      Thread::setThreadsActive(true);

      // The host joined to the zone: its GUID and the schema in the settings.
      bench_samba::joinClassicZone(domain);
      search_counting::hook() = &recordZoneSearch;
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);
      bench_samba::requireSfuZone(LOG_FILE);
      vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();

      auto lookUp = [&](int flags) {
        int ops = flags;
        vorn::ADObject alice = users->findUserByName("alice", &ops, false, false);
        if (alice.isNull() || alice.getString(VORN_UID, "") != "10001") fail("the lookup of alice found no alice");
      };
      // Warm-up: the first lookup searches the zone, stores alice and
      // indexes her; the C library reads its configuration.
      lookUp(7);
      if (zoneSearch().filter.empty()) fail("the first lookup sent no search of the zone");
      search_counting::hook() = nullptr;

      stock = bench_samba::stockGssapiConnection(domain.machineCache());
      std::vector<char*> attrs;
      for (std::string& a : zoneSearch().attributes) attrs.push_back(&a[0]);
      attrs.push_back(nullptr);
      const std::string base = domain.baseDn();
      // The server controls the directory binding sends with every request:
      // the extended-DN control (critical, no value) and the SD-flags
      // control of its default flags 4.
      LDAPControl* extendedDn = nullptr;
      LDAPControl* sdFlags = nullptr;
      {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        struct berval value = {0, nullptr};
        if (ber == nullptr || ber_printf(ber, "{i}", 4) == -1 || ber_flatten2(ber, &value, 0) == -1 ||
            ldap_control_create("1.2.840.113556.1.4.529", 1, nullptr, 1, &extendedDn) != LDAP_SUCCESS ||
            ldap_control_create("1.2.840.113556.1.4.801", 0, &value, 1, &sdFlags) != LDAP_SUCCESS)
          fail("cannot make the server controls");
        ber_free(ber, 1);
      }
      LDAPControl* bindingControls[] = {extendedDn, sdFlags, nullptr};
      auto search = [&](LDAPControl** controls) {
        LDAPMessage* result = nullptr;
        const int rc = ldap_search_ext_s(stock, base.c_str(), LDAP_SCOPE_SUBTREE, zoneSearch().filter.c_str(),
                                         attrs.data(), 0, controls, nullptr, nullptr, 0, &result);
        if (rc != LDAP_SUCCESS) {
          ldap_msgfree(result);
          fail(std::string("the bare search failed: ") + ldap_err2string(rc));
        }
        int entries = 0;
        long values = 0;
        for (LDAPMessage* e = ldap_first_entry(stock, result); e != nullptr; e = ldap_next_entry(stock, e)) {
          ++entries;
          BerElement* ber = nullptr;
          for (char* a = ldap_first_attribute(stock, e, &ber); a != nullptr; a = ldap_next_attribute(stock, e, ber)) {
            struct berval** v = ldap_get_values_len(stock, e, a);
            values += ldap_count_values_len(v);
            ldap_value_free_len(v);
            ldap_memfree(a);
          }
          ber_free(ber, 0);
        }
        ldap_msgfree(result);
        if (entries != 1 || values == 0) fail("the bare search found " + std::to_string(entries) + " entries");
      };
      auto bareSearch = [&]() { search(nullptr); };
      auto controlledSearch = [&]() { search(bindingControls); };
      auto passwdLookup = []() {
        struct passwd* pw = ::getpwnam("alice");
        if (pw == nullptr || pw->pw_uid != 10001) fail("getpwnam found no alice");
      };
      bareSearch();
      controlledSearch();
      passwdLookup();

      Rate warm, pw, cold, bareRate, cold2, controlledRate;
      measurePair(warmCount, [&] { lookUp(7); }, passwdLookup, &warm, &pw);
      measurePair(coldCount, [&] { lookUp(0); }, bareSearch, &cold, &bareRate);
      measurePair(coldCount, [&] { lookUp(0); }, controlledSearch, &cold2, &controlledRate);
      ldap_control_free(extendedDn);
      ldap_control_free(sdFlags);

      std::printf("over the started agent, caching binding and object cache, joined to the SFU zone %s "
                  "(schema %s, NIS domain %s)\n",
                  bench_samba::classicZoneDn().c_str(), vorn::SCHEMA_SFU_V3_0.c_str(), NIS_DOMAIN);
      std::printf("zone search: %s\n", zoneSearch().filter.c_str());
      std::printf("warm findUserByName(alice, 7):  %10.0f lookups/s, %ld searches sent in %d lookups\n",
                  warm.perSecond, warm.searches, warmCount);
      std::printf("getpwnam(alice), 50-line file:  %10.0f lookups/s\n", pw.perSecond);
      std::printf("cold findUserByName(alice, 0):  %10.0f lookups/s, %ld searches sent in %d lookups\n",
                  cold.perSecond, cold.searches, coldCount);
      std::printf("bare libldap search, same filter: %8.0f lookups/s\n", bareRate.perSecond);
      std::printf("cold findUserByName(alice, 0):  %10.0f lookups/s, beside the next\n", cold2.perSecond);
      std::printf("the same with the binding's controls: %4.0f lookups/s (extended DN, SD flags)\n",
                  controlledRate.perSecond);
      std::printf("warm: helper / getpwnam (time per lookup ratio): %6.2f (aim <= 1.0)\n",
                  pw.perSecond / warm.perSecond);
      std::printf("cold: helper / bare search (time per lookup ratio): %6.2f (aim <= 1.5)\n",
                  bareRate.perSecond / cold.perSecond);
      std::printf("cold: helper / bare search with the binding's controls (time per lookup ratio): %6.2f\n",
                  controlledRate.perSecond / cold2.perSecond);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
    if (stock != nullptr) ldap_unbind_ext(stock, nullptr, nullptr);
  }
  return status;
}
