// Password logons of one user through the started agent,
// ADAgent::getPlainTextUser (password check, anti-spoofing test, PAC step),
// against the same exchanges through bare libkrb5 calls in the same run:
// krb5_get_init_creds_password, krb5_get_credentials for
// host/pc1.samdom.test and krb5_rd_req of its AP-REQ with the host keytab.
// Then Kerberos logons (ADAgent::getKerberosUser of AP-REQs made
// beforehand) per second at 1, 4 and 16 threads. All against the Samba AD
// DC of tests/peers/samba-dc.sh; each side runs once per round and the best
// round counts. A program to run by hand as root, not a test:
//
//   aduserauth_bench [rounds, default 3] [logons per round, default 40]
//
// It moves itself into private mount and network namespaces (only
// loopback) with private /etc/morvex, /var/morvex and /var/log, starts the
// DC, adds the user benchalice and the computer pc1, and adds the keys of
// host/pc1.samdom.test to pc1's keytab; the host joins no zone.
#include <krb5.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"

namespace {

using bench_netns::run;
using bench_samba::fail;

const char* const PROGRAM = "aduserauth_bench";
const char* const DC_BASE = "/tmp/juvo-aduserauth-bench";
const char* const LOG_FILE = "/var/log/aduserauth_bench.log";
const char* const USER = "benchalice";
const char* const PRINCIPAL = "benchalice@SAMDOM.TEST";
const char* const PASSWORD = "Bench-Passw0rd!1";
const char* const HOST_SERVICE = "host/pc1.samdom.test@SAMDOM.TEST";

// The host joined no zone: the process's hierarchy has no level.
class NoZones : public vorn::ZoneHierarchy {
 public:
  explicit NoZones(env_testing::TestEnv& env) : m_env(env) { env.put(vorn::ZONE_HIERARCHY, this); }
  ~NoZones() override { m_env.put(vorn::ZONE_HIERARCHY, nullptr); }
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override {
    if (depth == 1) return nullptr;
    VORN_THROW(vorn::SystemException, 0, "no parent zones");
  }
  int getSchemaDepth(vorn::ExtSchema*) override { return -1; }
  int getZoneDepth(vorn::ADObject&) override { return -1; }
  bool isHierarchical() override { return false; }

 private:
  env_testing::TestEnv& m_env;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void check(krb5_error_code rc, const char* step) {
  if (rc != 0) fail(std::string(step) + ": " + KerberosErrorMessage(rc));
}

// A service ticket for the host from tgt, and its AP-REQ into out.
void hostApReq(krb5_context ctx, krb5_creds* tgt, krb5_data* out) {
  MemoryCCache cache(ctx, tgt->client);
  cache.store(tgt);
  krb5_creds request;
  std::memset(&request, 0, sizeof request);
  request.client = tgt->client;
  check(krb5_parse_name(ctx, HOST_SERVICE, &request.server), "parse host");
  krb5_creds* service = nullptr;
  const krb5_error_code rc = krb5_get_credentials(ctx, 0, cache.cache, &request, &service);
  krb5_free_principal(ctx, request.server);
  check(rc, "get host ticket");
  krb5_auth_context auth = nullptr;
  check(krb5_auth_con_init(ctx, &auth), "auth_con_init");
  const krb5_error_code made = krb5_mk_req_extended(ctx, &auth, 0, nullptr, service, out);
  krb5_auth_con_free(ctx, auth);
  krb5_free_creds(ctx, service);
  check(made, "mk_req");
}

// One logon of the bare side: TGT, host ticket, AP-REQ read with the keytab.
void bareLogon(krb5_context ctx, const std::string& keytabName) {
  krb5_principal client = nullptr;
  check(krb5_parse_name(ctx, PRINCIPAL, &client), "parse client");
  krb5_creds tgt;
  std::memset(&tgt, 0, sizeof tgt);
  krb5_get_init_creds_opt* options = nullptr;
  krb5_get_init_creds_opt_alloc(ctx, &options);
  krb5_get_init_creds_opt_set_tkt_life(options, 31536000);
  krb5_get_init_creds_opt_set_renew_life(options, 31536000);
  check(krb5_get_init_creds_password(ctx, &tgt, client, PASSWORD, nullptr, nullptr, 0, nullptr, options),
        "get_init_creds_password");
  krb5_get_init_creds_opt_free(ctx, options);
  krb5_data apreq;
  std::memset(&apreq, 0, sizeof apreq);
  hostApReq(ctx, &tgt, &apreq);
  krb5_keytab keytab = nullptr;
  check(krb5_kt_resolve(ctx, keytabName.c_str(), &keytab), "kt_resolve");
  krb5_auth_context auth = nullptr;
  check(krb5_auth_con_init(ctx, &auth), "auth_con_init");
  krb5_auth_con_setflags(ctx, auth, 0);
  krb5_ticket* ticket = nullptr;
  check(krb5_rd_req(ctx, &auth, &apreq, nullptr, keytab, nullptr, &ticket), "rd_req");
  krb5_free_ticket(ctx, ticket);
  krb5_auth_con_free(ctx, auth);
  krb5_kt_close(ctx, keytab);
  krb5_free_data_contents(ctx, &apreq);
  krb5_free_cred_contents(ctx, &tgt);
  krb5_free_principal(ctx, client);
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int logons = argc > 2 ? std::atoi(argv[2]) : 40;
  if (rounds <= 0 || logons <= 0) {
    std::fprintf(stderr, "usage: %s [rounds] [logons per round]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  char cacheDir[] = "/var/tmp/juvo-aduserauth-bench.XXXXXX";
  if (::mkdtemp(cacheDir) == nullptr) bench_netns::die(bench_netns::sysError("mkdtemp"));
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start("");
      if (domain.tool(std::string("samba-tool user add ") + USER + " '" + PASSWORD + "'") != 0)
        fail("samba-tool user add failed");
      run("samba-tool domain exportkeytab " + domain.keytab() + " --principal=host/pc1.samdom.test -s " +
          domain.value("SAMBA_DC_SMB_CONF") + " >/dev/null 2>&1");
      bench_netns::writeText("/var/morvex/voru.host", "pc1.samdom.test\n");
      vorn::clearSettingsCache();
      Thread::setThreadsActive(true);
      ::setenv("KRB5RCACHEDIR", cacheDir, 1);
      NoZones noZones(env);
      bench_samba::Agent agent(env, cacheDir, LOG_FILE);
      ADAgent& a = agent.agent();
      int ops = 7;
      vorn::ADObject user = a.findPrincipal(USER, false, &ops);
      if (user.isNull()) fail("the agent does not find benchalice; see " + std::string(LOG_FILE));
      const std::string keytabName = "WRFILE:" + domain.keytab();
      KerberosContext bareContext;

      auto agentLogon = [&]() {
        KerberosCreds creds(a.getKerberosContext()->context);
        a.getPlainTextUser(USER, PASSWORD, user, &creds.creds);
      };
      // Warm-up: one logon each.
      agentLogon();
      bareLogon(bareContext.context, keytabName);
      double bestAgent = 1e9, bestBare = 1e9;
      for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < logons; ++i) bareLogon(bareContext.context, keytabName);
        bestBare = std::min(bestBare, seconds(start));
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < logons; ++i) agentLogon();
        bestAgent = std::min(bestAgent, seconds(start));
      }
      std::printf("%d password logons of %s, best of %d rounds\n", logons, USER, rounds);
      std::printf("bare libkrb5 exchanges:      %8.1f logons/s\n", logons / bestBare);
      std::printf("agent getPlainTextUser:      %8.1f logons/s\n", logons / bestAgent);
      std::printf("agent / bare (time per logon): %6.2f (target <= 1.3)\n", bestAgent / bestBare);

      // Kerberos logons: AP-REQs made beforehand, each read once.
      KerberosCreds tgt(a.getKerberosContext()->context);
      a.getPlainTextUser(USER, PASSWORD, user, &tgt.creds);
      for (int threads : {1, 4, 16}) {
        const int perThread = std::max(1, logons * 2 / threads);
        std::vector<std::vector<std::string>> requests(threads);
        for (int t = 0; t < threads; ++t)
          for (int i = 0; i < perThread; ++i) {
            krb5_data out;
            std::memset(&out, 0, sizeof out);
            hostApReq(bareContext.context, &tgt.creds, &out);
            requests[t].emplace_back(out.data, out.length);
            krb5_free_data_contents(bareContext.context, &out);
          }
        std::vector<int> failures(threads, 0);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
          workers.emplace_back([&, t]() {
            for (const std::string& bytes : requests[t]) {
              krb5_data token;
              token.magic = KV5M_DATA;
              token.length = static_cast<unsigned>(bytes.size());
              token.data = const_cast<char*>(bytes.data());
              try {
                if (a.getKerberosUser(token, "host", nullptr).isNull()) ++failures[t];
              } catch (const std::exception&) {
                ++failures[t];
              }
            }
          });
        for (std::thread& w : workers) w.join();
        const double took = seconds(start);
        int failed = 0;
        for (int f : failures) failed += f;
        std::printf("Kerberos logons, %2d threads: %8.1f logons/s (%d failed)\n", threads,
                    threads * perThread / took, failed);
        if (failed != 0) status = 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  run(std::string("rm -rf '") + cacheDir + "'");
  return status;
}
