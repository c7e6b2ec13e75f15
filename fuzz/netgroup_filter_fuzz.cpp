// The netgroup filter reader on an arbitrary attribute name and filter: the
// only failure that leaves it is LDAPException 21, and a value it answers
// never holds ")".
//
// Input: the attribute name, a NUL, then the filter (no NUL: all name).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapbind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string name = fuzz_support::takeText(p, end);
  const std::string filter(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
  try {
    const std::string value = vorn::NetgroupObjectHelper::getFilterValue(name, filter);
    if (value.find(')') != std::string::npos) std::abort();
  } catch (const LDAPException& e) {
    if (e.rc() != 21) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
