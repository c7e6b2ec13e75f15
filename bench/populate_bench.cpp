// The population of the object cache with a zone's 2,000 users,
// ExtSchema::populateCache(DSObjectType_User), through the started agent
// (its caching binding and object cache, emptied before every run) on the
// profile zone of tests/support/profile_zone_testing.h, against what that
// walk must at least ask the directory: the paged search of the profiles
// (pages of 100) and a base read of each profile's user with the user
// attribute list, through the stock LDAP library on one connection bound
// once with the machine's ticket. Both to the same Samba DC in the same run.
// A program to run by hand as root, not a test:
//
//   populate_bench [rounds, default 5]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes the users, the zone and the profiles.
#include <lber.h>
#include <ldap.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"
#include "tests/support/profile_zone_testing.h"
#include "tests/support/search_counting.h"

namespace {

const char* const PROGRAM = "populate_bench";
const char* const DC_BASE = "/tmp/juvo-populate-bench";
const char* const LOG_FILE = "/var/log/populate_bench.log";
const std::string ZONE = "CN=benchzone,DC=samdom,DC=test";
const int USERS = 2000;
const int PAGE = 100;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string userName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "pu%04d", i);
  return name;
}
std::string userDn(int i) { return "CN=" + userName(i) + ",CN=Users,DC=samdom,DC=test"; }

// The users, the zone and a profile of each user.
std::string directoryLdif() {
  std::string ldif;
  for (int i = 0; i < USERS; ++i)
    ldif += "dn: " + userDn(i) + "\nobjectClass: user\nsAMAccountName: " + userName(i) + "\n\n";
  ldif += profile_zone_testing::zoneLdif(ZONE);
  for (int i = 0; i < USERS; ++i)
    ldif += profile_zone_testing::profileLdif(ZONE, userName(i), userDn(i), userName(i), std::to_string(50000 + i),
                                              "50000");
  return ldif;
}

// The stock library's side: one connection bound with the machine's ticket.
class StockWalk {
 public:
  explicit StockWalk(const std::string& machineCache) : m_ld(bench_samba::stockGssapiConnection(machineCache)) {}
  ~StockWalk() { ldap_unbind_ext(m_ld, nullptr, nullptr); }
  StockWalk(const StockWalk&) = delete;
  StockWalk& operator=(const StockWalk&) = delete;

  // The paged search of the profiles, then a base read of every target;
  // the number of targets read.
  int run() {
    std::vector<std::string> targets;
    const std::string filter = profileSchema().getEnumerationFilter(DSObjectType_User);
    const char** profileAttrs = profile_zone_testing::Schema::profileAttributes();
    berval* cookie = nullptr;
    for (;;) {
      LDAPControl* page = nullptr;
      if (ldap_create_page_control(m_ld, PAGE, cookie, 1, &page) != LDAP_SUCCESS) fail("page control");
      LDAPControl* controls[] = {page, nullptr};
      LDAPMessage* result = nullptr;
      int rc = ldap_search_ext_s(m_ld, profile_zone_testing::usersOf(ZONE).c_str(), LDAP_SCOPE_SUBTREE,
                                 filter.c_str(), const_cast<char**>(profileAttrs), 0, controls, nullptr, nullptr, 0,
                                 &result);
      ldap_control_free(page);
      if (rc != LDAP_SUCCESS) fail(std::string("stock paged search: ") + ldap_err2string(rc));
      for (LDAPMessage* e = ldap_first_entry(m_ld, result); e != nullptr; e = ldap_next_entry(m_ld, e)) {
        berval** values = ldap_get_values_len(m_ld, e, "managedBy");
        if (values != nullptr && values[0] != nullptr) targets.emplace_back(values[0]->bv_val, values[0]->bv_len);
        ldap_value_free_len(values);
      }
      LDAPControl** returned = nullptr;
      rc = ldap_parse_result(m_ld, result, nullptr, nullptr, nullptr, nullptr, &returned, 1);
      if (rc != LDAP_SUCCESS) fail("stock paged result");
      if (cookie != nullptr) ber_bvfree(cookie);
      cookie = nullptr;
      ber_int_t estimate = 0;
      berval next = {0, nullptr};
      LDAPControl* answer = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr);
      if (answer != nullptr && ldap_parse_pageresponse_control(m_ld, answer, &estimate, &next) == LDAP_SUCCESS &&
          next.bv_len > 0) {
        cookie = ber_bvdup(&next);
      }
      if (next.bv_val != nullptr) ber_memfree(next.bv_val);
      ldap_controls_free(returned);
      if (cookie == nullptr) break;
    }
    const char** userAttrs = vorn::UserObjectHelper::getAttributes();
    int read = 0;
    for (const std::string& dn : targets) {
      LDAPMessage* result = nullptr;
      const int rc = ldap_search_ext_s(m_ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectclass=*)",
                                       const_cast<char**>(userAttrs), 0, nullptr, nullptr, nullptr, 0, &result);
      if (rc == LDAP_SUCCESS) read += ldap_count_entries(m_ld, result);
      ldap_msgfree(result);
    }
    return read;
  }

 private:
  static profile_zone_testing::Schema& profileSchema() {
    static profile_zone_testing::Schema schema(ZONE);
    return schema;
  }
  LDAP* m_ld = nullptr;
};

// The users of the zone that the agent's object cache holds, with the uid
// of their profile.
int cachedUsers(ADAgent& agent) {
  int n = 0;
  for (int i = 0; i < USERS; ++i) {
    int ops = 0x41;
    vorn::ADObject user = agent.find(userDn(i), nullptr, &ops);
    n += !user.isNull() && user.getString(VORN_UID, "") == std::to_string(50000 + i);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs <= 0) {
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
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);
      profile_zone_testing::Zone zone(env, ZONE);

      StockWalk stock(domain.machineCache());

      // Rounds of one population into a fresh cache and one stock walk, so
      // that both meet the same load of the machine; the first round warms
      // up.
      double populateSeconds = 0;
      double stockSeconds = 0;
      long searches = 0;
      int read = 0;
      for (int i = 0; i <= runs; ++i) {
        agent.emptyCaches();
        vorn::UserObjectHelper::getInstance()->clearAllIndexes();
        const long before = search_counting::searches().load();
        auto start = std::chrono::steady_clock::now();
        zone.schema.populateCache(DSObjectType_User, "");
        if (i > 0) populateSeconds += since(start);
        searches = search_counting::searches().load() - before;
        start = std::chrono::steady_clock::now();
        read = stock.run();
        if (i > 0) stockSeconds += since(start);
      }
      const int stored = cachedUsers(agent.agent());
      if (stored != USERS) fail("the population cached " + std::to_string(stored) + " users");
      if (read != USERS) fail("the stock walk read " + std::to_string(read) + " users");

      std::printf("populateCache(user), fresh cache: %8.1f ms per run (%d runs, %d users cached, %ld searches)\n",
                  1000 * populateSeconds / runs, runs, stored, searches);
      std::printf("libldap paged search + base reads: %8.1f ms per run (%d users read)\n", 1000 * stockSeconds / runs,
                  read);
      std::printf("ratio (time of the population / time of the stock walk): %6.2f (aim <= 1.5)\n",
                  populateSeconds / stockSeconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
