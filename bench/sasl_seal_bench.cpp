// Rates of one large sealed search (the whole domain subtree, every
// attribute) through the LDAP additions' GSSAPI client and security layer
// against stock libldap with the SASL library's GSSAPI module, both bound
// with the admin's TGT to the same Samba AD DC in the same run. A program to
// run by hand as root, not a test:
//
//   sasl_seal_bench [rounds per side, default 20]
//
// It moves itself into private mount and network namespaces (only
// loopback), starts the DC there through tests/peers/samba-dc.sh, and
// prints both rates in entries per second and their ratio.
#include <lber.h>
#include <ldap.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/bench_netns.h"
#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/saslbind.h"
#include "ldap-ext/urlrewrite.h"
#include "tests/support/peer_env.h"

namespace {

const char* const DC_BASE = "/tmp/juvo-sasl-seal-bench";

using bench_netns::run;

// The SASL library's GSSAPI module asks nothing.
int noInteraction(LDAP*, unsigned, void*, void*) { return LDAP_SUCCESS; }

// Entries of one subtree search of base, every attribute's values touched.
size_t searchAll(LDAP* ld, const std::string& base) {
  LDAPMessage* result = nullptr;
  if (ldap_search_ext_s(ld, base.c_str(), LDAP_SCOPE_SUBTREE, "(objectClass=*)", nullptr, 0, nullptr, nullptr,
                        nullptr, 0, &result) != LDAP_SUCCESS) {
    if (result != nullptr) ldap_msgfree(result);
    return 0;
  }
  size_t count = 0, bytes = 0;
  for (LDAPMessage* e = ldap_first_entry(ld, result); e != nullptr; e = ldap_next_entry(ld, e)) {
    BerElement* ber = nullptr;
    for (char* a = ldap_first_attribute(ld, e, &ber); a != nullptr; a = ldap_next_attribute(ld, e, ber)) {
      berval** values = ldap_get_values_len(ld, e, a);
      for (berval** v = values; v != nullptr && *v != nullptr; ++v) bytes += (*v)->bv_len;
      ldap_value_free_len(values);
      ldap_memfree(a);
    }
    ber_free(ber, 0);
    ++count;
  }
  ldap_msgfree(result);
  return bytes > 0 ? count : 0;
}

template <class F>
double rate(int rounds, F f) {
  auto start = std::chrono::steady_clock::now();
  size_t total = 0;
  for (int i = 0; i < rounds; ++i) total += f();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return total / took.count();
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = "sasl_seal_bench";
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  bench_netns::isolate();
  const std::string dir = std::string(DC_BASE) + "/run";
  const std::string prefix =
      std::string("SAMBA_DC_BASE=") + DC_BASE + " SAMBA_DC_DIR=" + dir + " SAMBA_DC_MODEL=single ";
  const std::string script = std::string(JUVO_SOURCE_DIR) + "/tests/peers/samba-dc.sh";
  run("mkdir -p " + std::string(DC_BASE));
  std::map<std::string, std::string> env = peer_env::exportsOf(run(prefix + script + " start"));
  if (env.count("SAMBA_DC_ADDR") == 0) bench_netns::die("the Samba DC did not start");
  bench_netns::bindOver(env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf");
  bench_netns::bindOver(env["SAMBA_DC_HOSTS"], "/etc/hosts");
  ::setenv("KRB5_CONFIG", env["KRB5_CONFIG"].c_str(), 1);
  ::setenv("KRB5CCNAME", env["KRB5CCNAME"].c_str(), 1);
  const std::string url = "ldap://" + env["SAMBA_DC_HOSTNAME"];
  const std::string base = env["SAMBA_DC_BASEDN"];
  int version = LDAP_VERSION3;

  LDAP* stock = nullptr;
  ldap_initialize(&stock, url.c_str());
  ldap_set_option(stock, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(stock, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(stock, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);
  ldap_set_option(stock, LDAP_OPT_X_SASL_SECPROPS, "minssf=56");
  int rcStock = ldap_sasl_interactive_bind_s(stock, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                             noInteraction, nullptr);
  LDAP* ours = nullptr;
  int rcOurs = ldapext_initialize(&ours, url.c_str());
  if (rcOurs == LDAP_SUCCESS) {
    ldapext_set_option(ours, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldapext_set_option(ours, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    rcOurs = ldapext_sasl_interactive_bind_s(ours, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET);
  }
  int rc = 0;
  if (rcStock != LDAP_SUCCESS || rcOurs != LDAP_SUCCESS) {
    std::fprintf(stderr, "sasl_seal_bench: binds gave %d (stock) and %d (additions)\n", rcStock, rcOurs);
    rc = 1;
  } else {
    ber_len_t ssfStock = 0, ssfOurs = 0;
    ldap_get_option(stock, LDAP_OPT_X_SASL_SSF, &ssfStock);
    ldapext_get_option(ours, LDAP_OPT_X_SASL_SSF, &ssfOurs);
    const size_t a = searchAll(stock, base), b = searchAll(ours, base);
    if (a == 0 || a != b || ssfStock < 56 || ssfOurs != 56) {
      std::fprintf(stderr, "sasl_seal_bench: %zu and %zu entries, SSF %lu and %lu\n", a, b,
                   static_cast<unsigned long>(ssfStock), static_cast<unsigned long>(ssfOurs));
      rc = 1;
    } else {
      const double baseline = rate(rounds, [&] { return searchAll(stock, base); });
      const double layer = rate(rounds, [&] { return searchAll(ours, base); });
      std::printf("sealed search, %zu entries a round\n", a);
      std::printf("stock libldap + SASL GSSAPI: %10.0f entries/s\n", baseline);
      std::printf("LDAP additions' GSSAPI:      %10.0f entries/s\n", layer);
      std::printf("ratio (baseline / additions): %.2f\n", baseline / layer);
    }
  }
  if (stock != nullptr) ldap_unbind_ext(stock, nullptr, nullptr);
  if (ours != nullptr) ldapext_unbind(ours);
  run(prefix + script + " clean >/dev/null 2>&1");
  return rc;
}
