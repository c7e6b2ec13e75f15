// Feeds arbitrary filter texts to the DN-value rule; the rule only ever
// inserts text, so the result is never shorter than the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ldap-ext/filtervalue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string filter(reinterpret_cast<const char*>(data), size);
  if (ldapext_filter_dn_values(filter).size() < filter.size()) std::abort();
  return 0;
}
