// Rates of paged searches into directory objects through LDAPBinding against
// a bare libldap paged loop that copies the same values, both over the same
// 10,000 slapd entries in the same run. A program to run by hand as root, not
// a test:
//
//   ldapbind_bench [rounds per side, default 5]
//
// It moves itself into a private network namespace (only loopback) and
// starts slapd there through tests/peers/slapd.sh, so nothing else is
// contacted. Prints both rates in entries per second and their ratio.
#include <lber.h>
#include <ldap.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_slapd.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapsearch.h"

namespace {

const int ENTRIES = 10000;
const int PAGE = 1000;
const char* const BASE = "ou=bench,dc=juvo,dc=test";
const char* const FILTER = "(objectClass=person)";

// The bench entries below the base entries of the start script.
std::string benchLdif() {
  std::ostringstream ldif;
  ldif << "dn: " << BASE << "\nobjectClass: organizationalUnit\nou: bench\n\n";
  for (int i = 0; i < ENTRIES; ++i)
    ldif << "dn: cn=b" << i << "," << BASE << "\nobjectClass: person\ncn: b" << i << "\nsn: surname " << i
         << "\ndescription: bench entry number " << i << "\ntelephoneNumber: +1 555 " << i << "\n\n";
  return ldif.str();
}

// The baseline: libldap's paged loop, every value copied into a map per entry.
size_t bareLoop(const std::string& host, const std::string& user, const std::string& password) {
  LDAP* ld = nullptr;
  std::string uri = "ldap://" + host + "/";
  ldap_initialize(&ld, uri.c_str());
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  berval cred = {static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  ldap_sasl_bind_s(ld, user.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  berval cookie = {0, nullptr};
  size_t count = 0;
  do {
    LDAPControl* page = nullptr;
    ldap_create_page_control(ld, PAGE, &cookie, 1, &page);
    LDAPControl* controls[] = {page, nullptr};
    LDAPMessage* result = nullptr;
    ldap_search_ext_s(ld, BASE, LDAP_SCOPE_SUBTREE, FILTER, nullptr, 0, controls, nullptr, nullptr, 0, &result);
    ldap_control_free(page);
    for (LDAPMessage* e = ldap_first_entry(ld, result); e != nullptr; e = ldap_next_entry(ld, e)) {
      std::map<std::string, std::vector<std::string>> object;
      char* dn = ldap_get_dn(ld, e);
      object["_dn"].push_back(dn);
      ldap_memfree(dn);
      BerElement* ber = nullptr;
      for (char* a = ldap_first_attribute(ld, e, &ber); a != nullptr; a = ldap_next_attribute(ld, e, ber)) {
        berval** values = ldap_get_values_len(ld, e, a);
        auto& slot = object[a];
        for (berval** v = values; v != nullptr && *v != nullptr; ++v) slot.emplace_back((*v)->bv_val, (*v)->bv_len);
        ldap_value_free_len(values);
        ldap_memfree(a);
      }
      ber_free(ber, 0);
      ++count;
    }
    LDAPControl** response = nullptr;
    ldap_parse_result(ld, result, nullptr, nullptr, nullptr, nullptr, &response, 0);
    ber_memfree(cookie.bv_val);
    cookie.bv_val = nullptr;
    cookie.bv_len = 0;
    LDAPControl* pr = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, response, nullptr);
    ber_int_t estimate = 0;
    if (pr != nullptr) ldap_parse_pageresponse_control(ld, pr, &estimate, &cookie);
    ldap_controls_free(response);
    ldap_msgfree(result);
  } while (cookie.bv_len > 0);
  ber_memfree(cookie.bv_val);
  ldap_unbind_ext(ld, nullptr, nullptr);
  return count;
}

size_t bindingLoop(const std::string& host, const std::string& user, const std::string& password) {
  LDAPBinding binding;
  binding.connectToServer(host);
  binding.bindSimple(user, password);
  size_t count = 0;
  PagedObjectList list = binding.pagedSearch(PAGE, FILTER, BASE, nullptr, LDAP_SCOPE_SUBTREE, 0, false);
  count += list->objects.size();
  while (!list->lastPage) {
    nextPage(list);
    count += list->objects.size();
  }
  return count;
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
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  bench_netns::programName() = "ldapbind_bench";
  bench_netns::isolate();
  bench_slapd::Server slapd(benchLdif());
  if (!slapd.started()) {
    std::fprintf(stderr, "ldapbind_bench: slapd did not start\n");
    return 1;
  }
  std::map<std::string, std::string>& env = slapd.env;
  std::string host = env["SLAPD_ADDR"], user = env["SLAPD_USER"], password = env["SLAPD_PASSWORD"];
  int rc = 0;
  try {
    // One warm-up of each side, then the measured rounds.
    size_t bare = bareLoop(host, user, password);
    size_t ours = bindingLoop(host, user, password);
    if (bare != ENTRIES || ours != ENTRIES) {
      std::fprintf(stderr, "ldapbind_bench: %zu and %zu entries, expected %d\n", bare, ours, ENTRIES);
      rc = 1;
    } else {
      double baseline = rate(rounds, [&] { return bareLoop(host, user, password); });
      double binding = rate(rounds, [&] { return bindingLoop(host, user, password); });
      std::printf("libldap paged loop:     %10.0f entries/s\n", baseline);
      std::printf("LDAPBinding pagedSearch: %9.0f entries/s\n", binding);
      std::printf("ratio (baseline / binding): %.2f\n", baseline / binding);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ldapbind_bench: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
