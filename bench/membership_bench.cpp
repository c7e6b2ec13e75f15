// A user's group membership computed from tokenGroups,
// UserObjectHelper::fetchGroups(alice, &flags 7) with the cached membership
// marked stale before every call, against one bare libldap base read of
// alice's tokenGroups on a connection bound once (GSSAPI on the machine's
// credential cache) to the same DC. Over the started agent, its caching
// binding and object cache (each fetch also stores the membership there).
// A program to run by hand as root, not a test:
//
//   membership_bench [fetches, default 2000]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes the classic SFU zone the host joins and alice in g1, which is in
// g2.
#include <ldap.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"

namespace {

const char* const PROGRAM = "membership_bench";
const char* const DC_BASE = "/tmp/juvo-membership-bench";
const char* const LOG_FILE = "/var/log/membership_bench.log";
const char* const PASSWORD = "Bench-Pass-1234";
const char* const ALICE = "CN=alice,CN=Users,DC=samdom,DC=test";

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
double perSecond(int count, F step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) step();
  return count / since(start);
}

struct LdapFree {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (count <= 0) {
    std::fprintf(stderr, "usage: %s [fetches]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(bench_samba::classicZoneLdif());
      for (const std::string& c :
           {std::string("samba-tool user create alice '") + PASSWORD + "'", std::string("samba-tool group add g1"),
            std::string("samba-tool group add g2"), std::string("samba-tool group addmembers g2 g1"),
            std::string("samba-tool group addmembers g1 alice")})
        if (domain.tool(c) != 0) fail(c + " failed");
      bench_samba::joinClassicZone(domain);
      Thread::setThreadsActive(true);
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);
      bench_samba::requireSfuZone(LOG_FILE);

      // The baseline: one connection, bound once.
      ::setenv("KRB5CCNAME", domain.machineCache().c_str(), 1);
      LDAP* raw = nullptr;
      const std::string uri = "ldap://" + domain.value("SAMBA_DC_HOSTNAME");
      if (ldap_initialize(&raw, uri.c_str()) != LDAP_SUCCESS) fail("ldap_initialize " + uri + " failed");
      std::unique_ptr<LDAP, LdapFree> ld(raw);
      const int version = LDAP_VERSION3;
      ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
      ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
      const int rc = ldap_sasl_interactive_bind_s(raw, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                                  bench_samba::noInteraction, nullptr);
      if (rc != LDAP_SUCCESS) fail(std::string("the GSSAPI bind failed: ") + ldap_err2string(rc));
      char tokenGroups[] = "tokenGroups";
      char* attrs[] = {tokenGroups, nullptr};
      size_t bareGroups = 0;
      auto bareRead = [&]() {
        LDAPMessage* result = nullptr;
        const int r = ldap_search_ext_s(raw, ALICE, LDAP_SCOPE_BASE, "(objectclass=*)", attrs, 0, nullptr, nullptr,
                                        nullptr, 0, &result);
        if (r != LDAP_SUCCESS) {
          ldap_msgfree(result);
          fail(std::string("the bare read failed: ") + ldap_err2string(r));
        }
        LDAPMessage* entry = ldap_first_entry(raw, result);
        berval** values = entry != nullptr ? ldap_get_values_len(raw, entry, tokenGroups) : nullptr;
        bareGroups = values != nullptr ? static_cast<size_t>(ldap_count_values_len(values)) : 0;
        ldap_value_free_len(values);
        ldap_msgfree(result);
      };

      int ops = 0x6;
      vorn::ADObject alice = agent.agent().find(std::string(ALICE), vorn::UserObjectHelper::getAttributes(), &ops);
      if (alice.isNull()) fail("alice was not found");
      auto fetch = [&]() {
        alice["_updateMembershipNeeded"] = true;
        int flags = 7;
        vorn::UserObjectHelper::fetchGroups(alice, &flags);
        if (alice[VORN_GROUPS].size() != 3) fail("fetchGroups gave " + std::to_string(alice[VORN_GROUPS].size()) +
                                                 " groups, not g1, g2 and Domain Users");
      };
      // Warm-up: both connections are up, the caches written once.
      fetch();
      bareRead();
      if (bareGroups == 0) fail("the bare read found no tokenGroups");

      const double helperRate = perSecond(count, fetch);
      const double bareRate = perSecond(count, bareRead);
      std::printf("fetchGroups(alice, 7), membership stale: %10.0f fetches/s (%d fetches, 3 groups)\n", helperRate,
                  count);
      std::printf("bare libldap base read of tokenGroups:  %10.0f reads/s (%zu values)\n", bareRate, bareGroups);
      std::printf("ratio (time per fetch / time per bare read): %6.2f (aim <= 2)\n", bareRate / helperRate);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
