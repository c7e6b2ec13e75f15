// The group walk of the started directory agent, ADAgent::findAllGroups, of
// a user in 50 nested groups, against one base read of the same user's
// tokenGroups through a bare ADBinding, all to the Samba AD DC of
// tests/peers/samba-dc.sh in the same run:
//   tokenGroups: one ADBinding on the machine's credential cache reads the
//                user's entry at base scope with the attribute tokenGroups
//                (the DC computes the whole nesting);
//   cold:        the walk with both object caches empty, so every member
//                search goes to the DC and is stored under its marker;
//   warm:        the same walk again, answered from the object cache.
// The 50 global groups are five chains of ten (gbc<chain>g<level>), the user
// in the first of each, so that the walk (which follows 32 levels) finds all
// of them. Searches sent to the DC are counted by this program's
// ldap_search_ext. Each side runs once per round (each round's cold side
// starts from emptied caches) and the best round of each counts. A program
// to run by hand as root, not a test:
//
//   agentgroups_bench [rounds, default 5]
//
// It moves itself into private mount and network namespaces (only
// loopback), starts the DC there, adds the user and the groups with one
// ldapadd and the computer account pc1 with Samba's tools, and gets pc1's
// ticket into the machine cache with kinit -k. The host joins no zone.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"
#include "tests/support/peer_env.h"
#include "tests/support/schema_stub_testing.h"
#include "tests/support/search_counting.h"

namespace {

using bench_netns::run;
using bench_samba::countText;
using bench_samba::fail;
using bench_samba::seconds;

const char* const PROGRAM = "agentgroups_bench";
const char* const DC_BASE = "/tmp/juvo-agentgroups-bench";
const char* const DOMAIN = bench_samba::DOMAIN;
const char* const LOG_FILE = "/var/log/agentgroups_bench.log";
const int CHAINS = 5;
const int LEVELS = 10;
const char* const USER = "gbuser";

std::string groupName(int chain, int level) {
  char name[16];
  std::snprintf(name, sizeof name, "gbc%dg%02d", chain, level);
  return name;
}

// The user, then each chain's groups, every group after its member.
std::string groupsLdif(const std::string& baseDn) {
  const std::string users = ",CN=Users," + baseDn;
  std::ostringstream ldif;
  ldif << "dn: CN=" << USER << users << "\nobjectClass: user\nsAMAccountName: " << USER << "\n\n";
  for (int chain = 1; chain <= CHAINS; ++chain) {
    for (int level = 1; level <= LEVELS; ++level) {
      const std::string member = level == 1 ? std::string(USER) : groupName(chain, level - 1);
      ldif << "dn: CN=" << groupName(chain, level) << users << "\nobjectClass: group\nsAMAccountName: "
           << groupName(chain, level) << "\ngroupType: -2147483646\nmember: CN=" << member << users << "\n\n";
    }
  }
  return ldif.str();
}

struct Pass {
  double seconds;
  long searches;
  size_t groups;
};

// One base read of the user's tokenGroups.
Pass tokenGroupsRead(ADBinding& binding, const std::string& dn) {
  const char* attrs[] = {AD_TOKEN_GROUPS.c_str(), nullptr};
  const long before = search_counting::searches().load();
  const auto start = std::chrono::steady_clock::now();
  vorn::ADObject user = binding.fetch(dn, attrs, "(objectclass=*)", false);
  const double took = seconds(start);
  if (user.isNull() || !user.attributeExists(AD_TOKEN_GROUPS, true)) fail("the DC gave no tokenGroups of " + dn);
  return Pass{took, search_counting::searches().load() - before, user[AD_TOKEN_GROUPS].size()};
}

// The walk of a copy of user without a group list.
Pass walk(ADAgent& agent, vorn::ADObject& user) {
  vorn::ADObject copy = user.clone();
  copy.erase(VORN_GROUPS);
  const long before = search_counting::searches().load();
  const auto start = std::chrono::steady_clock::now();
  agent.findAllGroups(copy);
  const double took = seconds(start);
  return Pass{took, search_counting::searches().load() - before, copy[VORN_GROUPS].size()};
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", PROGRAM);
    return 2;
  }
  char dir[] = "/var/tmp/juvo-agentgroups-bench.XXXXXX";
  if (::mkdtemp(dir) == nullptr) bench_netns::die(bench_netns::sysError("mkdtemp"));
  const std::string cacheDir = dir;

  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(groupsLdif(domain.baseDn()));
      Thread::setThreadsActive(true);
      KerberosContext context;
      ADBinding bare(DOMAIN, domain.machineCache(), &context, false, "", "", false, false);
      bench_samba::Agent agent(env, cacheDir, LOG_FILE);
      // The host joined no zone: no schema at any depth, so the objects the
      // walk reads get no zone data.
      schema_stub_testing::ChainZones zones(env, {nullptr, nullptr},
                                            vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)), false);
      const std::string dn = std::string("CN=") + USER + ",CN=Users," + domain.baseDn();

      int ops = 0x6;
      vorn::ADObject user = agent.agent().find(dn, vorn::UserObjectHelper::getAttributes(), &ops);
      if (user.isNull()) fail("the agent finds no " + dn);
      user = user.clone();

      // Warm-up: the bare binding connects, the agent's first walk is done.
      tokenGroupsRead(bare, dn);
      const Pass probe = walk(agent.agent(), user);
      // Domain Users besides the nested groups.
      if (probe.groups != CHAINS * LEVELS + 1)
        fail("the walk found " + std::to_string(probe.groups) + " groups, not " + std::to_string(CHAINS * LEVELS + 1));

      double bestToken = 1e9, bestCold = 1e9, bestWarm = 1e9;
      std::vector<long> tokenSearches, coldSearches, warmSearches;
      size_t tokenGroups = 0;
      for (int round = 0; round < rounds; ++round) {
        const Pass t = tokenGroupsRead(bare, dn);
        bestToken = std::min(bestToken, t.seconds);
        tokenSearches.push_back(t.searches);
        tokenGroups = t.groups;
        agent.emptyCaches();
        const Pass c = walk(agent.agent(), user);
        bestCold = std::min(bestCold, c.seconds);
        coldSearches.push_back(c.searches);
        const Pass w = walk(agent.agent(), user);
        bestWarm = std::min(bestWarm, w.seconds);
        warmSearches.push_back(w.searches);
        if (c.groups != probe.groups || w.groups != probe.groups) fail("a walk found another number of groups");
      }

      std::printf("%s in %d nested groups (%d chains of %d), best of %d rounds\n", USER, CHAINS * LEVELS, CHAINS,
                  LEVELS, rounds);
      std::printf("tokenGroups base read:       %10.3f ms, %s searches sent, %zu SIDs\n", bestToken * 1e3,
                  countText(tokenSearches).c_str(), tokenGroups);
      std::printf("findAllGroups, cold cache:   %10.3f ms, %s searches sent, %zu SIDs\n", bestCold * 1e3,
                  countText(coldSearches).c_str(), probe.groups);
      std::printf("findAllGroups, warm cache:   %10.3f ms, %s searches sent, %zu SIDs\n", bestWarm * 1e3,
                  countText(warmSearches).c_str(), probe.groups);
      std::printf("cold / tokenGroups (time):   %10.2f\n", bestCold / bestToken);
      std::printf("warm / tokenGroups (time):   %10.2f (target <= 2, and no search)\n", bestWarm / bestToken);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  run("rm -rf '" + cacheDir + "'");
  return status;
}
