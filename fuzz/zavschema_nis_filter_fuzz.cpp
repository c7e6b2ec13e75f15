// Feeds the zone schema's key-filter builder a category selector (one byte
// picks one of the nineteen NIS map categories, odd bytes case-insensitive),
// a key and up to three pair values, NUL-separated. Whatever the texts, the
// filter is the AND of exactly the terms asked for (a key term, a value term
// unless the map is the automount map, the hidden-name term): no key or pair
// value opens or closes a term, and every backslash starts an escape that an
// LDAP filter knows.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/names.h"

namespace {

const char* const CATEGORIES[] = {
    "NisNetgroup",     "IpProtocol",      "oncRpc",          "ipHost",           "ieee802Device",
    "ipNetwork",       "nisMailAlias",    "ipService",       "SolarisAuditUser", "SolarisProfAttr",
    "SolarisExecAttr", "BootableDevice",  "IpNetmask",       "sunPrinter",       "SolarisProject",
    "SolarisAuthAttr", "SolarisUserAttr", "automount",       "automountMap"};

// The parentheses of the filter outside escapes; every backslash must begin
// two hex digits or one of the characters an escape may name.
void countTerms(const std::string& filter, int* open, int* close) {
  for (size_t i = 0; i < filter.size(); ++i) {
    const char c = filter[i];
    if (c == '\\') {
      fuzz_support::check(i + 1 < filter.size());
      const bool hex = i + 2 < filter.size() && std::isxdigit(static_cast<unsigned char>(filter[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(filter[i + 2]));
      fuzz_support::check(hex || std::string("*()\\").find(filter[i + 1]) != std::string::npos);
      i += hex ? 2 : 1;
    } else if (c == '(') {
      ++*open;
    } else if (c == ')') {
      ++*close;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::ZAVSchema* schema =
      new vorn::ZAVSchema(6, "Dynamic_Schema_2_0", "CN=Zone,CN=Zones,DC=example,DC=com", 1);
  if (size == 0) return 0;
  const std::string category = CATEGORIES[data[0] % 19];
  const bool caseSensitive = (data[0] & 0x80) == 0;
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  const std::string key = fuzz_support::takeText(p, end);
  // The names that the value rules read, in byte order: the first pair is
  // the value of the netgroup, host, ether and one-value maps.
  static const std::string* const names[] = {&VORN_EXEC_ATTR_ID, &VORN_EXEC_ATTR_POLICY, &VORN_SERVICE_PROTO};
  std::map<std::string, std::string> pairs;
  for (const std::string* name : names) {
    if (p >= end) break;
    pairs[*name] = fuzz_support::takeText(p, end);
  }
  const std::string filter = schema->findByNssKeyValueFilter(key, pairs, category, caseSensitive);
  const int terms = (key.empty() ? 0 : 1) + (!pairs.empty() && category != "automount" ? 1 : 0);
  if (terms == 0) {
    fuzz_support::check(filter.empty());
    return 0;
  }
  int open = 0;
  int close = 0;
  countTerms(filter, &open, &close);
  fuzz_support::check(open == terms + 3 && close == terms + 3);
  fuzz_support::check(filter.compare(0, 2, "(&") == 0);
  const std::string tail = caseSensitive ? "(!(CN=\\01*)))" : "(!(cn=\\01*)))";
  fuzz_support::check(filter.size() > tail.size() &&
                      filter.compare(filter.size() - tail.size(), tail.size(), tail) == 0);
  return 0;
}
