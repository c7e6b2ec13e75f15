// The expansion of a 250-member group into a fresh object cache,
// GroupObjectHelper::fetchGroupUsers(big, flags 0x207), against what it
// must at least ask the directory: one read of big's "member" values and the
// same three OR-filter searches (100, 100 and 50 members) through a plain
// ADBinding to the same DC. Over the started agent, its caching binding and
// object cache, which are emptied before every expansion. A program to run
// by hand as root, not a test:
//
//   group_bench [expansions, default 20]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes big with 250 users.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"

namespace {

const char* const PROGRAM = "group_bench";
const char* const DC_BASE = "/tmp/juvo-group-bench";
const char* const LOG_FILE = "/var/log/group_bench.log";
const char* const BIG = "CN=big,CN=Users,DC=samdom,DC=test";
const int MEMBERS = 250;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string memberDn(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "CN=m%03d,CN=Users,DC=samdom,DC=test", i);
  return name;
}

// The 250 users, then big with all of them.
std::string directoryLdif() {
  std::string ldif;
  for (int i = 0; i < MEMBERS; ++i) {
    char sam[16];
    std::snprintf(sam, sizeof sam, "m%03d", i);
    ldif += "dn: " + memberDn(i) + "\nobjectClass: user\nsAMAccountName: " + sam + "\n\n";
  }
  ldif += std::string("dn: ") + BIG + "\nobjectClass: group\nsAMAccountName: big\n";
  for (int i = 0; i < MEMBERS; ++i) ldif += "member: " + memberDn(i) + "\n";
  return ldif + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int count = argc > 1 ? std::atoi(argv[1]) : 20;
  if (count <= 0) {
    std::fprintf(stderr, "usage: %s [expansions]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(directoryLdif());
      Thread::setThreadsActive(true);
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);

      // The helper: a fresh cache for every expansion.
      double helperSeconds = 0;
      size_t expanded = 0;
      for (int i = 0; i <= count; ++i) {
        agent.emptyCaches();
        vorn::GroupObjectHelper::getInstance()->clearAllIndexes();
        int readOps = 0x6;
        vorn::ADObject big = agent.agent().find(std::string(BIG), vorn::GroupObjectHelper::getAttributes(), &readOps);
        if (big.isNull()) fail("big was not found");
        std::list<std::string> done;
        int ops = 0x207;
        const auto start = std::chrono::steady_clock::now();
        vorn::GroupObjectHelper::fetchGroupUsers(big, done, &ops);
        if (i > 0) helperSeconds += since(start);  // the first one warms up
        expanded = big[VORN_EXPANDED_AD_MEMBERS].size();
        if (expanded != static_cast<size_t>(MEMBERS)) fail("the expansion gave " + std::to_string(expanded) + " members");
      }

      // The baseline: the member values and the three searches, plainly.
      ADBinding plain("samdom.test", domain.machineCache(), agent.agent().getKerberosContext(), false, "", "", false,
                      false);
      const char* memberAttrs[] = {"member", nullptr};
      const char** attributes = vorn::GroupObjectHelper::getUserAndGroupAttributes();
      double plainSeconds = 0;
      size_t found = 0;
      for (int i = 0; i <= count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vorn::ADObject big = plain.fetch(BIG, memberAttrs, "(objectclass=*)", true);
        if (big.isNull()) fail("the plain read of big failed");
        const std::list<std::string> values = big["member"].getValues();
        found = 0;
        auto next = values.begin();
        while (next != values.end()) {
          std::list<std::string> batch;
          for (; next != values.end() && batch.size() < 100; ++next) batch.push_back(*next);
          vorn::ADObjectList objects = plain.search(vorn::GroupObjectHelper::memberFilter(batch, false, false), "",
                                                    attributes, 2, 0, false, false);
          found += objects.size();
        }
        if (i > 0) plainSeconds += since(start);
        if (found != static_cast<size_t>(MEMBERS)) fail("the plain searches found " + std::to_string(found));
      }

      std::printf("fetchGroupUsers(big, 0x207), fresh cache: %8.2f ms per expansion (%d expansions, %zu members)\n",
                  1000 * helperSeconds / count, count, expanded);
      std::printf("plain ADBinding: member read + 3 searches: %8.2f ms (%zu members)\n", 1000 * plainSeconds / count,
                  found);
      std::printf("ratio (time of the plain reads / time of the expansion): %6.2f (aim >= 0.5)\n",
                  plainSeconds / helperSeconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
