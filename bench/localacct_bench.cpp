// The reload of the local accounts over a 50,000-line passwd and shadow
// file with 5,000 zone-managed local users to add (read, merge, rewrite
// both files with their backups, publish), against a plain line-by-line
// copy and rename of the same two files, in one run, in rounds that
// alternate. A program to run by hand as root, not a test:
//
//   localacct_bench [rounds, default 5]
//
// It runs on its private host (/etc copy-on-write, every write on a tmpfs,
// and fresh /etc/morvex, /var/log and /var/morvex); the profiles sit in a real object cache behind an agent of
// the bench's own, and a role cache written with the sqlite3 program gives
// every local user a visible role.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_netns.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/properties.h"
#include "tests/support/env_testing.h"
#include "tests/support/qz_cache_schema.h"
#include "tests/support/standin_agent.h"

namespace {

const int LINES = 50000;
const int PROFILES = 5000;

// The rows that give every local user a visible role: one role and its
// assignment to all local users.
const char* const ROLE_ROWS =
    "insert into role(id, name, sysrights, dn, visible) values (1, 'login', 7, 'cn=login', 1);\n"
    "insert into assignment(id, role, principal_type, principal) values (1, 1, 'x', '*');\n";

class BenchHandler : public vorn::LocalAccountHandler {
 public:
  // The next reload rewrites the files whatever the role cache's time.
  void forgetLastUpdate() { m_lastUpdateTime = 0; }
  size_t users() {
    UserProfileSet set;
    getLocalUsers(set);
    return set.size();
  }
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path.c_str());
  out << text;
}

std::string name(const char* prefix, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

// The profiles in the object cache and the local-user search marker.
void zoneProfiles(VornCache& cache) {
  vorn::ADObjectList listed;
  for (int i = 0; i < PROFILES; ++i) {
    vorn::ADObject p;
    p[AD_DN] = "CN=" + name("z", i) + ",CN=Zone1,CN=Zones,DC=samdom,DC=test";
    unsigned char bytes[vorn::Guid::SIZE] = {0x5a, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
    p.setGuid(vorn::Guid(bytes));
    p[VORN_USERNAME] = name("z", i);
    p[VORN_UID] = std::to_string(60000 + i);
    p[VORN_GID] = "100";
    p[VORN_GECOS] = "Zone user";
    p[VORN_HOMEDIR] = "/home/" + name("z", i);
    p[VORN_SHELL] = "/bin/sh";
    p[VORN_LOCAL_ACCOUNT_STATE] = "1";
    cache.store(p);
    listed.insert(listed.end(), p);
  }
  vorn::LocalAccountObjectHelper::updateSearchMarker(listed, DSObjectType_LocalUser, false);
}

// Copies each file line by line into a new file beside it and renames that
// over it, as a minimal rewrite does.
void plainCopy() {
  for (const char* path : {"/etc/passwd", "/etc/shadow"}) {
    const std::string temp = std::string(path) + ".copy";
    {
      std::ifstream in(path);
      std::ofstream out(temp.c_str());
      std::string line;
      while (std::getline(in, line)) out << line << '\n';
    }
    ::rename(temp.c_str(), path);
  }
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (!bench_netns::hostRoot()) {
    std::fprintf(stderr, "localacct_bench: needs root\n");
    return 2;
  }
  std::string passwd = "root:x:0:0:root:/root:/bin/bash\n", shadow = "root:*:19000:0:99999:7:::\n";
  for (int i = 1; i < LINES; ++i) {
    passwd += name("u", i) + ":x:" + std::to_string(10000 + i) + ":100:User:/home/" + name("u", i) + ":/bin/sh\n";
    shadow += name("u", i) + ":$6$salt$hash:19000:0:99999:7:::\n";
  }
  writeFile("/etc/group", "root:x:0:\nusers:x:100:\n");
  writeFile("/etc/morvex/morvex.conf", "log: INFO\nkelvard.local.account.manage: true\n");
  const std::string roleCache = std::string(qz_cache_testing::SCHEMA) + ROLE_ROWS;
  if (!run("sqlite3 -bail /var/morvex/qz.cache >/dev/null <<'EOF'\n" + roleCache + "EOF")) {
    std::fprintf(stderr, "localacct_bench: cannot write the role cache with sqlite3\n");
    return 2;
  }
  vorn::Props(false, true);
  ConfigureDestination(true);

  standin_agent::StandInAgent agent;
  agent.setMachineIdentity(true);
  agent.install(env);
  std::unique_ptr<VornCache> cache(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", nullptr));
  cache->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
  VARedarBinding binding(nullptr, "", "SAMDOM.TEST", "", "", false);
  agent.setDCCache(cache.get());
  agent.setDCBinding(&binding);
  zoneProfiles(*cache);
  qz_cache_testing::RolesFromCacheFile roles(env);

  double reloadTime = 0, copyTime = 0;
  for (int r = 0; r < rounds; ++r) {
    writeFile("/etc/passwd", passwd);
    writeFile("/etc/shadow", shadow);
    auto start = std::chrono::steady_clock::now();
    plainCopy();
    copyTime += seconds(start);

    writeFile("/etc/passwd", passwd);
    writeFile("/etc/shadow", shadow);
    BenchHandler handler;
    handler.forgetLastUpdate();
    start = std::chrono::steady_clock::now();
    handler.reload(true);
    reloadTime += seconds(start);
    if (handler.users() != static_cast<size_t>(LINES + PROFILES)) {
      std::fprintf(stderr, "localacct_bench: %zu local users after the reload, expected %d\n", handler.users(),
                   LINES + PROFILES);
      return 1;
    }
  }
  reloadTime /= rounds;
  copyTime /= rounds;
  std::printf("passwd and shadow lines %d, managed profiles %d, rounds %d\n", LINES, PROFILES, rounds);
  std::printf("plain copy and rename: %.3f ms\n", copyTime * 1000);
  std::printf("reload:                %.3f ms\n", reloadTime * 1000);
  std::printf("ratio reload/copy: %.2f\n", reloadTime / copyTime);
  agent.setDCBinding(nullptr);
  agent.setDCCache(nullptr);
  agent.uninstall();
  return 0;
}
