// A role question through the reader pool against the same SELECTs stepped
// through the bare sqlite3 interface, on one cache file in one run:
// sam::SamReader::GetSysRights for one hierarchical-zone user with 20 group
// SIDs from a warm pool, on a cache of 5,000 assignments, 200 roles and 500
// groups of 100 members each. The baseline prepares statement 0 for the
// user, the "every directory user" statement and statement 0 bound with "g"
// once, then steps them for the user and each of the 20 SIDs. Rounds
// alternate and the best round of each side counts. Prints both rates and
// their ratio (pool time / baseline time; the target is 1.5 or less).
//
//   build-rel/bench/qzreader_bench [questions per round]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "juvo/base/include/qzcache.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/sysrights.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "tests/support/env_testing.h"

namespace {

const int ASSIGNMENTS = 5000;
const int ROLES = 200;
const int GROUPS = 500;
const int MEMBERS = 100;
const int USER_GROUPS = 20;
const int ROUNDS = 5;
const char* const USER_DN = "cn=bench user,cn=users,dc=samdom,dc=test";

const char* const RIGHTS_BOUND =
    "select role.sysrights, assignment.start, assignment.end, role.timebox, role.visible from assignment, role where "
    "assignment.role = role.id and assignment.principal_type=? and assignment.principal=?";
const char* const RIGHTS_ALL =
    "select role.sysrights, assignment.start, assignment.end, role.timebox, role.visible from assignment, role where "
    "assignment.role = role.id and assignment.principal_type='a'";

// A hierarchical zone, so that the feature is on without a zone store.
class BenchZone : public vorn::ZoneHierarchy {
 public:
  bool isHierarchical() override { return true; }
};

std::string groupSid(int g) { return "S-1-5-21-1000-2000-3000-" + std::to_string(10000 + g); }

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The cache: roles, assignments half to users and half to groups, the
// groups' members, written through the role cache's own writer.
void buildCache(const std::vector<int>& userGroups) {
  boost::shared_ptr<sam::QZCache> cache =
      sam::QZCache::Open(sam::QZ_CACHE_PATH, sam::QZCache::OPEN_READWRITE | sam::QZCache::OPEN_TRUNCATE);
  std::mt19937 rng(7);
  for (int r = 1; r <= ROLES; ++r) {
    cache->exec("insert into role(id, name, sysrights, dn, visible) values (" + std::to_string(r) + ", 'role" +
                std::to_string(r) + "', " + std::to_string(0x1 | ((r % 4) << 3)) + ", 'cn=role" + std::to_string(r) +
                "', 1)");
  }
  for (int a = 1; a <= ASSIGNMENTS; ++a) {
    const int role = static_cast<int>(rng() % ROLES) + 1;
    const bool toGroup = a % 2 == 0;
    std::string principal = toGroup ? groupSid(static_cast<int>(rng() % GROUPS))
                                    : "cn=user" + std::to_string(rng() % 3000) + ",cn=users,dc=samdom,dc=test";
    if (a == 1 || a == 3) principal = USER_DN;
    cache->exec("insert into assignment(id, role, principal_type, principal) values (" + std::to_string(a) + ", " +
                std::to_string(role) + ", '" + (toGroup ? "g" : "u") + "', '" + principal + "')");
  }
  for (int g = 0; g < GROUPS; ++g) {
    for (int m = 0; m < MEMBERS; ++m) {
      cache->exec("insert into member values ('cn=user" + std::to_string(g * MEMBERS + m) +
                  ",cn=users,dc=samdom,dc=test', '" + groupSid(g) + "')");
    }
  }
  for (int g : userGroups) cache->exec("insert or ignore into member values ('" + std::string(USER_DN) + "', '" +
                                       groupSid(g) + "')");
}

struct Bare {
  sqlite3* db = nullptr;
  sqlite3_stmt* bound = nullptr;
  sqlite3_stmt* all = nullptr;
};

// Steps one statement to its end, merging the rights as the reader does.
void stepAll(sqlite3_stmt* statement, uint32_t& rights, bool& first, int& rows) {
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    const uint32_t word = static_cast<uint32_t>(sqlite3_column_int(statement, 0));
    volatile int64_t start = sqlite3_column_int64(statement, 1);
    volatile int64_t end = sqlite3_column_int64(statement, 2);
    volatile int bytes = sqlite3_column_bytes(statement, 3);
    volatile int visible = sqlite3_column_int(statement, 4);
    (void)start;
    (void)end;
    (void)bytes;
    (void)visible;
    rights = first ? word : sam::mergeSysrights(rights, word);
    first = false;
  }
  sqlite3_reset(statement);
}

double bareRound(Bare& bare, const std::vector<std::string>& sids, int questions, int& rows) {
  const auto start = std::chrono::steady_clock::now();
  for (int q = 0; q < questions; ++q) {
    uint32_t rights = 0;
    bool first = true;
    sqlite3_bind_text(bare.bound, 1, "u", 1, SQLITE_TRANSIENT);
    sqlite3_bind_text(bare.bound, 2, USER_DN, -1, SQLITE_TRANSIENT);
    stepAll(bare.bound, rights, first, rows);
    stepAll(bare.all, rights, first, rows);
    sqlite3_bind_text(bare.bound, 1, "g", 1, SQLITE_TRANSIENT);
    for (const std::string& sid : sids) {
      sqlite3_bind_text(bare.bound, 2, sid.data(), static_cast<int>(sid.size()), SQLITE_TRANSIENT);
      stepAll(bare.bound, rights, first, rows);
    }
    sqlite3_clear_bindings(bare.bound);
  }
  return seconds(start);
}

double poolRound(vorn::ADObject& user, int questions, uint32_t& rights) {
  const auto start = std::chrono::steady_clock::now();
  for (int q = 0; q < questions; ++q) {
    bool visible = false;
    if (!sam::SamReader::GetSysRights(user, rights, visible, false)) bench_netns::die("the user has no role");
  }
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = "qzreader_bench";
  const int questions = argc > 1 ? std::atoi(argv[1]) : 2000;
  bench_netns::isolate();
  BenchZone zone;
  env.put(vorn::ZONE_HIERARCHY, &zone);

  std::vector<int> userGroups;
  for (int i = 0; i < USER_GROUPS; ++i) userGroups.push_back(i * (GROUPS / USER_GROUPS));
  buildCache(userGroups);

  std::vector<std::string> sids;
  for (int g : userGroups) sids.push_back(groupSid(g));
  std::sort(sids.begin(), sids.end());
  vorn::ADObject user("CN=Bench User,CN=Users,DC=samdom,DC=test");
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  for (const std::string& sid : sids) user[VORN_GROUPS] += sid;

  Bare bare;
  if (sqlite3_open_v2(sam::QZ_CACHE_PATH, &bare.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(bare.db, RIGHTS_BOUND, -1, &bare.bound, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(bare.db, RIGHTS_ALL, -1, &bare.all, nullptr) != SQLITE_OK) {
    bench_netns::die(std::string("bare sqlite3: ") + sqlite3_errmsg(bare.db));
  }

  // Warm both: the pool holds its reader, the bare side its pages.
  uint32_t rights = 0;
  int rows = 0;
  poolRound(user, 10, rights);
  bareRound(bare, sids, 10, rows);
  double bestPool = 1e9;
  double bestBare = 1e9;
  for (int r = 0; r < ROUNDS; ++r) {
    bestPool = std::min(bestPool, poolRound(user, questions, rights));
    bestBare = std::min(bestBare, bareRound(bare, sids, questions, rows));
  }
  std::printf("cache: %d assignments, %d roles, %d groups x %d members; user with %d group SIDs (sysrights 0x%x)\n",
              ASSIGNMENTS, ROLES, GROUPS, MEMBERS, USER_GROUPS, rights);
  std::printf("pool GetSysRights: %.0f questions/s\n", questions / bestPool);
  std::printf("bare sqlite3:      %.0f questions/s\n", questions / bestBare);
  std::printf("ratio pool / bare: %.2f\n", bestPool / bestBare);
  sqlite3_finalize(bare.bound);
  sqlite3_finalize(bare.all);
  sqlite3_close(bare.db);
  env.put(vorn::ZONE_HIERARCHY, nullptr);
  return 0;
}
