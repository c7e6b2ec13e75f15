// Users extended through three zone levels by the zone hierarchy
// (extendObject: the extension search at each level, the merge, the
// conflict searches and the finishing checks) against the same searches
// (the extension search of each level, the conflict search of each level
// below the profile's) sent straight to the zone schemas through the same
// caching binding of the agent. Each user's profile is in the top zone, so both
// sides search all three levels. Both in the same run, in rounds that
// alternate. A program to run by hand as root, not a test:
//
//   zonehier_bench [rounds over the 500 users, default 3]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes the users, three version-6 zones and a profile of each user.
// The role question that finishes an extension is answered at once (every
// user holds a visible role with the login rights), so both sides measure
// the zone searches alone.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"
#include "tests/support/schema_stub_testing.h"

namespace {

const char* const PROGRAM = "zonehier_bench";
const char* const DC_BASE = "/tmp/juvo-zonehier-bench";
const char* const LOG_FILE = "/var/log/zonehier_bench.log";
const std::string DOMAIN_DN = "DC=samdom,DC=test";
const int USERS = 500;
const int LEVELS = 3;
const int FIRST_UID = 61000;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string userName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "zh%04d", i);
  return name;
}
std::string userDn(int i) { return "CN=" + userName(i) + ",CN=Users," + DOMAIN_DN; }
std::string zoneDn(int level) { return "CN=benchzh" + std::to_string(level) + "," + DOMAIN_DN; }

// The users and the zones with their user containers.
std::string directoryLdif() {
  std::string ldif;
  for (int i = 0; i < USERS; ++i)
    ldif += "dn: " + userDn(i) + "\nobjectClass: user\nsAMAccountName: " + userName(i) + "\n\n";
  for (int level = 1; level <= LEVELS; ++level) {
    ldif += "dn: " + zoneDn(level) +
            "\nobjectClass: container\ndisplayName: $VornZoneVersion6\ndescription: schema:Dynamic_Schema_2_0\n\n";
    ldif += "dn: CN=Users," + zoneDn(level) + "\nobjectClass: container\n\n";
  }
  return ldif;
}

// A profile of each user in the top zone.
void addProfiles(bench_samba::Domain& domain, const std::map<std::string, std::string>& sids) {
  std::string ldif;
  for (int i = 0; i < USERS; ++i) {
    const std::string name = userName(i);
    const auto sid = sids.find(name);
    if (sid == sids.end()) fail("no SID for " + name);
    ldif += bench_samba::profileLdif("CN=Users," + zoneDn(LEVELS), name, userDn(i), sid->second, FIRST_UID + i,
                                     FIRST_UID, "keywords: unix_enabled:True\n");
  }
  domain.add("profiles", ldif);
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(directoryLdif());
      Thread::setThreadsActive(true);
      bench_samba::EveryoneVisible roles(env);
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);
      VARedarBinding* binding = agent.agent().getBinding("SAMDOM.TEST");
      if (binding == nullptr) fail("no caching binding");
      // No zone while the fixture is read: the users come unextended.
      schema_stub_testing::ChainZones chainZones(env, {nullptr, nullptr}, vorn::ADObject(), true);
      vorn::ZoneHierarchy* zones = &chainZones;
      const char** userAttrs = vorn::UserObjectHelper::getAttributes();

      // The users as the directory gives them, with their SIDs.
      std::vector<vorn::ADObject> users;
      std::map<std::string, std::string> sids;
      for (int i = 0; i < USERS; ++i) {
        int ops = 0;
        vorn::ADObject user = binding->fetch(userDn(i), userAttrs, AD_ALL_OBJECTS, &ops);
        if (user.isNull()) fail("no user " + userName(i));
        sids[userName(i)] = user.sid().toString();
        users.push_back(user);
      }
      addProfiles(domain, sids);

      std::vector<vorn::ExtSchema*> chain{nullptr};
      for (int level = 1; level <= LEVELS; ++level) {
        int ops = 0;
        vorn::ADObject zone = binding->fetch(zoneDn(level), vorn::ExtSchema::zoneAttrs(), AD_ALL_OBJECTS, &ops);
        if (zone.isNull()) fail("no zone " + zoneDn(level));
        vorn::ExtSchema* schema = new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, zoneDn(level), level);
        schema->setZoneGuid(vorn::guidToString(zone.guid().data()), false);
        chain.push_back(schema);
      }
      chainZones.setChain(chain, vorn::ADObject(), true);

      auto prepared = [&](int i) {
        vorn::ADObject user = users[static_cast<size_t>(i)].clone();
        user[VORN_EXT_FILTER] = 1;
        return user;
      };
      auto viaHierarchy = [&](int i) {
        vorn::ADObject user = prepared(i);
        int ops = 0;
        zones->extendObject(user, binding, &ops);
        if (user.getString(VORN_UID, "") != std::to_string(FIRST_UID + i)) fail("no zone data for " + userName(i));
      };
      auto direct = [&](int i) {
        vorn::ADObject user = prepared(i);
        vorn::ADObject copy = user.clone();
        bool found = false;
        for (int level = 1; level <= LEVELS; ++level) {
          int ops = 0;
          vorn::ADObject ext = chain[static_cast<size_t>(level)]->fetchExtension(user, binding, &ops);
          if (ext.isNull()) continue;
          chain[static_cast<size_t>(level)]->loadAttributes(ext, copy);
          found = true;
        }
        if (!found || copy.getString(VORN_UID, "") != std::to_string(FIRST_UID + i))
          fail("no direct zone data for " + userName(i));
        // The conflict searches of the levels below the profile's.
        for (int level = 1; level < LEVELS; ++level) {
          int ops = 0;
          vorn::ADObject other = chain[static_cast<size_t>(level)]->findExtByUnixIDOrName(
              FIRST_UID + i, userName(i), AD_USER_CATEGORY, &ops);
          if (!other.isNull()) fail("a conflict for " + userName(i));
        }
      };

      // The first round warms up (connection, bind, caches).
      double zoneSeconds = 0;
      double directSeconds = 0;
      for (int round = 0; round <= rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < USERS; ++i) viaHierarchy(i);
        if (round > 0) zoneSeconds += since(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < USERS; ++i) direct(i);
        if (round > 0) directSeconds += since(start);
      }
      const double lookups = static_cast<double>(USERS) * rounds;
      std::printf("zone hierarchy extendObject, %d levels: %8.0f users/s (%d users x %d rounds)\n", LEVELS,
                  lookups / zoneSeconds, USERS, rounds);
      std::printf("the level searches straight through the caching binding: %8.0f users/s\n",
                  lookups / directSeconds);
      std::printf("ratio (time per user of extendObject / of the direct searches): %6.2f (aim <= 1.2)\n",
                  zoneSeconds / directSeconds);
      zones->clear();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
