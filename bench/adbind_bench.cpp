// Connect, Kerberos bind and rootDSE read per second through ADBinding (the
// DC locator's cache warm) against the same cycle through the stock LDAP
// library with its SASL GSSAPI plug-in, both to the Samba AD DC of
// tests/peers/samba-dc.sh from one Kerberos cache. A program to run by hand
// as root, not a test:
//
//   adbind_bench [cycles, default 50] [source directory of the repository, default .]
//
// It moves itself into private mount and network namespaces (only
// loopback), starts the DC there with a private run directory, points a
// private resolv.conf and hosts file at it and gets the administrator's
// ticket with kinit.
#include <lber.h>
#include <ldap.h>
#include <sasl/sasl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_netns.h"
#include "juvo/base/include/adbind.h"
#include "tests/support/peer_env.h"

namespace {

using namespace bench_netns;

const char RUN_DIR[] = "/tmp/juvo-adbind-bench";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string output(const std::string& command) {
  std::string text;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) die(sysError("popen"));
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  ::pclose(p);
  return text;
}

int quietInteract(LDAP*, unsigned, void*, void* prompts) {
  for (sasl_interact_t* p = static_cast<sasl_interact_t*>(prompts); p && p->id != SASL_CB_LIST_END; ++p) {
    p->result = p->defresult ? p->defresult : "";
    p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
  }
  return LDAP_SUCCESS;
}

// One cycle through the stock library: connect, GSSAPI bind, rootDSE read.
void stockCycle() {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, "ldap://dc1.samdom.test") != LDAP_SUCCESS) die("ldap_initialize");
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  int rc = ldap_sasl_interactive_bind_s(ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, quietInteract,
                                        nullptr);
  if (rc != LDAP_SUCCESS) die(std::string("stock GSSAPI bind: ") + ldap_err2string(rc));
  LDAPMessage* result = nullptr;
  const char* attrs[] = {"defaultNamingContext", nullptr};
  rc = ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", const_cast<char**>(attrs), 0, nullptr, nullptr,
                         nullptr, 0, &result);
  if (rc != LDAP_SUCCESS || ldap_count_entries(ld, result) != 1) die("stock rootDSE read");
  ldap_msgfree(result);
  ldap_unbind_ext(ld, nullptr, nullptr);
}

// One cycle through the binding: a new binding, its road (connect, rootDSE,
// domain check, controls, bind) and a rootDSE read.
void bindingCycle(KerberosContext& context, const std::string& cache) {
  ADBinding b("samdom.test", cache, &context, false, "", "", false, false);
  const char* attrs[] = {"defaultNamingContext", nullptr};
  if (b.fetch("", attrs, "(objectclass=*)", false).isNull()) die("binding rootDSE read");
}

}  // namespace

int main(int argc, char** argv) {
  programName() = "adbind_bench";
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string source = argc > 2 ? argv[2] : ".";
  if (cycles <= 0) die("cycles must be positive");
  isolate();
  if (std::system((std::string("mkdir -p ") + RUN_DIR).c_str()) != 0) die("cannot make " + std::string(RUN_DIR));

  const std::string prefix = std::string("SAMBA_DC_BASE=") + RUN_DIR + " SAMBA_DC_DIR=" + RUN_DIR +
                             "/run SAMBA_DC_MODEL=single " + source + "/tests/peers/samba-dc.sh";
  std::map<std::string, std::string> env = peer_env::exportsOf(output(prefix + " start 2>" + RUN_DIR + "/start.err"));
  if (env.count("SAMBA_DC_ADDR") == 0) die("the Samba DC did not start; see " + std::string(RUN_DIR) + "/start.err");
  writeText(std::string(RUN_DIR) + "/resolv.conf", "nameserver 127.0.0.2\n");
  writeText(std::string(RUN_DIR) + "/hosts", "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n");
  bindOver(std::string(RUN_DIR) + "/resolv.conf", "/etc/resolv.conf");
  bindOver(std::string(RUN_DIR) + "/hosts", "/etc/hosts");
  const std::string cache = std::string("FILE:") + RUN_DIR + "/cc";
  ::setenv("KRB5_CONFIG", env["KRB5_CONFIG"].c_str(), 1);
  ::setenv("KRB5CCNAME", cache.c_str(), 1);
  if (std::system(("printf '%s\\n' '" + env["SAMBA_DC_ADMIN_PASSWORD"] +
                   "' | kinit administrator@SAMDOM.TEST >/dev/null 2>&1")
                      .c_str()) != 0)
    die("kinit of the administrator failed");

  int status = 0;
  {
    KerberosContext context;
    // Warms the DC locator's cache and the service ticket in the cache.
    bindingCycle(context, cache);
    stockCycle();

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) bindingCycle(context, cache);
    const double binding = cycles / secondsSince(start);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) stockCycle();
    const double stock = cycles / secondsSince(start);

    std::printf("%d cycles of connect, GSSAPI bind and rootDSE read\n", cycles);
    std::printf("ADBinding (warm locator cache):   %8.1f cycles/s\n", binding);
    std::printf("libldap + SASL GSSAPI plug-in:    %8.1f cycles/s\n", stock);
    std::printf("ratio ADBinding / baseline:       %8.2f\n", binding / stock);
  }
  if (std::system((prefix + " stop >/dev/null 2>&1").c_str()) != 0) status = 1;
  return status;
}
