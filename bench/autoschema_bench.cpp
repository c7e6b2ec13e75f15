// The auto zone's loadAttributes (ids from the SID and the domain prefix,
// the UNIX name, home, shell and primary group derived) of 10,000 in-memory
// users, once with one domain in the agent's domain list and once with 100
// (the users spread over them), against the zone schema's loadAttributes of
// as many in-memory user profiles (uid, gid, login, home and shell read from
// the profiles' keywords into their targets). Every load works on a fresh
// copy of its objects, on both sides. The sides alternate over the rounds;
// the best round of each counts. A program to run by hand as root, not a
// test:
//
//   autoschema_bench [rounds, default 5]
//
// It moves itself into private mount and network namespaces with private
// tmpfs over /etc/morvex, /var/morvex and /var/log, so that its settings
// and logs touch nothing of the machine; it contacts no server. Prints the
// three rates and the two ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "tests/support/env_testing.h"
#include "tests/support/standin_agent.h"

namespace {

const char* const PROGRAM = "autoschema_bench";
const int USERS = 10000;
const int FIRST_UID = 60000;
const std::string ZONE = "CN=benchzav,DC=d0,DC=bench,DC=test";

// An agent that knows the bench's domains and nothing else.
std::string domainName(int d) { return "d" + std::to_string(d) + ".bench.test"; }
std::string domainDN(int d) { return "DC=d" + std::to_string(d) + ",DC=bench,DC=test"; }
std::string domainSid(int d) {
  return "S-1-5-21-" + std::to_string(1000 + d) + "-" + std::to_string(2000 + d) + "-" + std::to_string(3000 + d);
}

// The agent of a pass, put in env's agent place: joined to the first of
// domains trusted both ways.
void joinDomains(standin_agent::StandInAgent& agent, env_testing::TestEnv& env, int domains) {
  agent.setJoinedDomain("D0.BENCH.TEST");
  agent.setDomainInfoList();
  for (int d = 0; d < domains; ++d) {
    vorn::ADObject entry;
    entry[AD_CN] = domainName(d);
    entry[AD_TRUST_DIRECTION] = "3";
    entry.setSID(domainSid(d));
    agent.addDomainInfo(entry);
  }
  agent.install(env);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string userName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "ab%05d", i);
  return name;
}

// A directory user as a lookup reads it, in domain d.
vorn::ADObject directoryUser(int i, int d) {
  vorn::ADObject user;
  user[AD_DN] = "CN=" + userName(i) + ",CN=Users," + domainDN(d);
  user[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration," + domainDN(0);
  user[AD_USERNAME] = userName(i);
  user[AD_USER_ACCNT_CONTROL] = "512";
  user["primaryGroupID"] = "513";
  user.setSID(domainSid(d) + "-" + std::to_string(1100 + i));
  unsigned char guid[16] = {};
  for (int b = 0; b < 4; ++b) guid[b] = static_cast<unsigned char>(i >> (8 * b));
  guid[15] = static_cast<unsigned char>(d);
  user.setGuid(vorn::Guid(guid));
  user.setAcquired(::time(nullptr));
  return user;
}

// A zone profile of user i as the zone search reads it.
vorn::ADObject profile(int i) {
  vorn::ADObject p;
  p[AD_DN] = "CN=" + userName(i) + ",CN=Users," + ZONE;
  p[AD_OBJECT_CATEGORY] = "CN=Service-Connection-Point,CN=Schema,CN=Configuration," + domainDN(0);
  p[AD_DISPLAY_NAME] = "$VornUserVersion4";
  p[AD_MANAGED_BY] = "CN=" + userName(i) + ",CN=Users," + domainDN(0);
  p["keywords"] = std::list<std::string>{"parentLink:" + domainSid(0) + "-" + std::to_string(1100 + i),
                                         "uid:" + std::to_string(FIRST_UID + i),
                                         "gid:" + std::to_string(FIRST_UID),
                                         "login:" + userName(i),
                                         "home:/home/" + userName(i),
                                         "shell:/bin/bash"};
  return p;
}

// The seconds of one pass of the auto zone over the users.
double autoPass(vorn::AutoSchema& schema, std::vector<vorn::ADObject>& users) {
  const auto start = std::chrono::steady_clock::now();
  for (vorn::ADObject& source : users) {
    vorn::ADObject user = source.clone();
    schema.loadAttributes(user, user);
    if (user.getString(VORN_UID, "").empty() || user.getString(VORN_UNIXNAME, "").empty())
      bench_netns::die("the auto zone gave " + source.getString(AD_USERNAME, "") + " no identity");
  }
  return since(start);
}

// The seconds of one pass of the zone schema over the profiles.
double zonePass(vorn::ZAVSchema& schema, std::vector<vorn::ADObject>& profiles, std::vector<vorn::ADObject>& users) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < profiles.size(); ++i) {
    vorn::ADObject p = profiles[i].clone();
    vorn::ADObject user = users[i].clone();
    schema.loadAttributes(p, user);
    if (user.getString(VORN_UID, "") != std::to_string(FIRST_UID + static_cast<int>(i)))
      bench_netns::die("the profile of " + userName(static_cast<int>(i)) + " did not load");
  }
  return since(start);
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
  bench_netns::isolate();
  try {
    std::vector<vorn::ADObject> oneDomain, manyDomains, targets, profiles;
    for (int i = 0; i < USERS; ++i) {
      oneDomain.push_back(directoryUser(i, 0));
      manyDomains.push_back(directoryUser(i, i % 100));
      targets.push_back(directoryUser(i, 0));
      profiles.push_back(profile(i));
    }
    vorn::ZAVSchema zone(6, vorn::SCHEMA_ZAV_V2_0, ZONE, 1);
    double bestOne = 0, bestMany = 0, bestZone = 0;
    // Round 0 warms up and does not count.
    for (int round = 0; round <= rounds; ++round) {
      double one, many;
      {
        standin_agent::StandInAgent agent;
        joinDomains(agent, env, 1);
        vorn::AutoSchema schema;
        one = autoPass(schema, oneDomain);
      }
      {
        standin_agent::StandInAgent agent;
        joinDomains(agent, env, 100);
        vorn::AutoSchema schema;
        many = autoPass(schema, manyDomains);
      }
      const double z = zonePass(zone, profiles, targets);
      if (round == 0) continue;
      if (bestOne == 0 || one < bestOne) bestOne = one;
      if (bestMany == 0 || many < bestMany) bestMany = many;
      if (bestZone == 0 || z < bestZone) bestZone = z;
    }
    std::printf("auto zone loadAttributes, 1 domain listed:    %9.0f loads/s (%d users, best of %d rounds)\n",
                USERS / bestOne, USERS, rounds);
    std::printf("auto zone loadAttributes, 100 domains listed: %9.0f loads/s\n", USERS / bestMany);
    std::printf("zone schema loadAttributes of profiles:       %9.0f loads/s\n", USERS / bestZone);
    std::printf("ratio (time per load of the auto zone / of the zone schema), 1 domain: %6.2f (aim <= 3)\n",
                bestOne / bestZone);
    std::printf("ratio (time per load of the auto zone / of the zone schema), 100 domains: %6.2f (aim <= 6)\n",
                bestMany / bestZone);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
    return 1;
  }
  return 0;
}
