// The NSS overrides over 10,000 user objects: each passed through
// NssOverrideUser with a 1,000-entry passwd list whose last entry is the
// catch-all "+:::::::" (every user runs the whole list), against the same
// pass with the list inactive (the lone catch-all), in one run, in rounds
// that alternate. A program to run by hand as root, not a test:
//
//   override_bench [rounds, default 5]
//
// It runs on its private host (fresh /etc/morvex and /var/log), writes the two list files there and reads them
// through "file:" as the library does; an agent acting with the machine's
// identity stands in for the daemon's.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "tests/support/env_testing.h"
#include "tests/support/standin_agent.h"

namespace {

const int USERS = 10000;
const int ENTRIES = 1000;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path.c_str());
  out << text;
}

std::vector<vorn::ADObject> users() {
  std::vector<vorn::ADObject> all;
  for (int i = 0; i < USERS; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%05d", i);
    vorn::ADObject u;
    u[AD_DN] = std::string("CN=") + name + ",CN=Users,DC=samdom,DC=test";
    u[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
    u[AD_USERNAME] = name;
    u[VORN_USERNAME] = name;
    u[VORN_UID] = 10000 + i;
    all.push_back(u);
  }
  return all;
}

// Users per second through NssOverrideUser with the list of key's file.
double pass(std::vector<vorn::ADObject>& all, const char* listFile) {
  vorn::Props()->setProperty("nss.passwd.override", std::string("file:") + listFile);
  const auto start = std::chrono::steady_clock::now();
  int kept = 0;
  for (vorn::ADObject& u : all) kept += NssOverrideUser(u) ? 1 : 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (kept != USERS) {
    std::fprintf(stderr, "override_bench: %d of %d users kept\n", kept, USERS);
    std::exit(1);
  }
  return USERS / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (!bench_netns::hostRoot()) {
    std::fprintf(stderr, "override_bench: needs root\n");
    return 2;
  }
  writeFile("/etc/morvex/morvex.conf", "log: INFO\n");
  std::string list;
  for (int i = 0; i < ENTRIES - 1; ++i) list += "+nobody" + std::to_string(i) + ":x\n";
  list += "+:::::::\n";
  writeFile("/etc/morvex/active.ovr", list);
  writeFile("/etc/morvex/inactive.ovr", "+:::::::\n");
  vorn::Props(false, true);
  standin_agent::StandInAgent agent;
  agent.setMachineIdentity(true);
  agent.install(env);

  std::vector<vorn::ADObject> all = users();
  double active = 0, inactive = 0;
  for (int r = 0; r < rounds; ++r) {
    inactive += pass(all, "/etc/morvex/inactive.ovr");
    active += pass(all, "/etc/morvex/active.ovr");
  }
  active /= rounds;
  inactive /= rounds;
  std::printf("users %d, entries %d, rounds %d\n", USERS, ENTRIES, rounds);
  std::printf("inactive list: %.0f users/s\n", inactive);
  std::printf("active list:   %.0f users/s\n", active);
  std::printf("ratio inactive/active: %.2f\n", inactive / active);
  agent.uninstall();
  return 0;
}
