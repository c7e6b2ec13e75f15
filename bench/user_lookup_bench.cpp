// A user looked up by UNIX name through the user helper,
// UserObjectHelper::findUserByName("alice", &flags, false, false), against
// what the host does without it, all in one run:
//   warm:  flags 7, answered from the "uname" index and the object cache,
//          against glibc getpwnam of alice in a 50-line /etc/passwd bound
//          over the host's in the program's namespace (passwd: files, no
//          nscd);
//   cold:  flags 0, one search of the DC each, against one bare LDAP search
//          of the same filter and attributes on a bound connection to the
//          same DC (an ADBinding on the machine's credential cache).
// Over the started agent, its caching binding and object cache; the joined
// zone's schema is the RFC 2307 test schema (tests/support/rfc2307_testing.h)
// until the schemas land, which the output says. Searches are counted at
// this program's ldap_search_ext. A program to run by hand as root, not a
// test:
//
//   user_lookup_bench [lookups, default 20000 warm and a tenth of it cold]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex (settings,
// index files and object caches) and /var/log, and starts the Samba DC of
// tests/peers/samba-dc.sh there, where it makes alice with her RFC 2307
// attributes.
#include <ldap.h>
#include <pwd.h>
#include <stdlib.h>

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
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"
#include "tests/support/rfc2307_testing.h"
#include "tests/support/search_counting.h"

namespace {

const char* const PROGRAM = "user_lookup_bench";
const char* const DC_BASE = "/tmp/juvo-user-lookup-bench";
const char* const LOG_FILE = "/var/log/user_lookup_bench.log";
const char* const PASSWORD = "Bench-Pass-1234";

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

struct Rate {
  double perSecond;
  long searches;
};

template <class F>
Rate measure(int count, F lookup) {
  const long before = search_counting::searches().load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) lookup();
  return Rate{count / since(start), search_counting::searches().load() - before};
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = PROGRAM;
  const int warmCount = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (warmCount <= 0) {
    std::fprintf(stderr, "usage: %s [lookups]\n", PROGRAM);
    return 2;
  }
  const int coldCount = warmCount / 10 > 0 ? warmCount / 10 : 1;

  bench_netns::isolateWithAgentDirs();
  const std::string passwd = std::string(DC_BASE) + ".passwd";
  const std::string nsswitch = std::string(DC_BASE) + ".nsswitch";
  bench_netns::writeText(passwd, passwdText());
  bench_netns::writeText(nsswitch, "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n");
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start("");
      if (domain.tool(std::string("samba-tool user create alice '") + PASSWORD +
                      "' --nis-domain=samdom --uid=alice --uid-number=10001 --gid-number=10000 "
                      "--unix-home=/home/alice --login-shell=/bin/bash") != 0)
        fail("samba-tool user create alice failed");
      // The DC's own tools read the host's user database: bound once it runs.
      bench_netns::bindOver(passwd, "/etc/passwd");
      bench_netns::bindOver(nsswitch, "/etc/nsswitch.conf");
      Thread::setThreadsActive(true);
      KerberosContext context;
      ADBinding bare(bench_samba::DOMAIN, domain.machineCache(), &context, false, "", "", false, false);
      bench_samba::Agent agent("/var/morvex", LOG_FILE);
      rfc2307_testing::Zone zone;
      vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();

      auto lookUp = [&](int flags) {
        int ops = flags;
        vorn::ADObject alice = users->findUserByName("alice", &ops, false, false);
        if (alice.isNull() || alice.getString(VORN_UID, "") != "10001") fail("the lookup of alice found no alice");
      };
      std::vector<const char*> attrs = rfc2307_testing::Schema::attributes();
      const std::string filter = rfc2307_testing::Schema::nameFilter("alice");
      auto bareSearch = [&]() {
        vorn::ADObjectList found = bare.search(filter, "", attrs.data(), LDAP_SCOPE_SUBTREE, 0, false, false);
        if (found.size() != 1) fail("the bare search found " + std::to_string(found.size()) + " entries");
      };
      auto passwdLookup = []() {
        struct passwd* pw = ::getpwnam("alice");
        if (pw == nullptr || pw->pw_uid != 10001) fail("getpwnam found no alice");
      };

      // Warm-up: the first lookup stores alice and indexes her; the bare
      // binding connects; the C library reads its configuration.
      lookUp(7);
      bareSearch();
      passwdLookup();

      const Rate warm = measure(warmCount, [&] { lookUp(7); });
      const Rate pw = measure(warmCount, passwdLookup);
      const Rate cold = measure(coldCount, [&] { lookUp(0); });
      const Rate bareRate = measure(coldCount, bareSearch);

      std::printf("over the started agent, caching binding and object cache; the zone schema is the RFC 2307 "
                  "test schema (the schemas are not there yet)\n");
      std::printf("warm findUserByName(alice, 7):  %10.0f lookups/s, %ld searches sent in %d lookups\n",
                  warm.perSecond, warm.searches, warmCount);
      std::printf("getpwnam(alice), 50-line file:  %10.0f lookups/s\n", pw.perSecond);
      std::printf("cold findUserByName(alice, 0):  %10.0f lookups/s, %ld searches sent in %d lookups\n",
                  cold.perSecond, cold.searches, coldCount);
      std::printf("bare LDAP search, same filter:  %10.0f lookups/s, %ld searches sent\n", bareRate.perSecond,
                  bareRate.searches);
      std::printf("warm: getpwnam / helper (time per lookup ratio): %6.2f (aim <= 3)\n", pw.perSecond / warm.perSecond);
      std::printf("cold: bare search / helper (time per lookup ratio): %6.2f (aim <= 3)\n",
                  bareRate.perSecond / cold.perSecond);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
