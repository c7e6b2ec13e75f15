// The attribute walk of a search entry over server bytes (a SearchResultEntry
// protocol operation): never reads outside them, and every attribute it
// makes holds values.
#include <cstdint>
#include <cstdlib>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapentry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool keep : {false, true}) {
    try {
      vorn::ADObject object = vorn::objectFromEntryBytes(reinterpret_cast<const char*>(data), size, keep);
      if (object == static_cast<vorn::ADObjectImpl*>(nullptr)) continue;
      for (auto& entry : object) {
        if (entry.first == "_dn") continue;
        if (entry.second.empty()) std::abort();
        if (entry.first.find(';') != std::string::npos) std::abort();
      }
    } catch (const LDAPException&) {
    } catch (const VORNException&) {
    }
  }
  return 0;
}
