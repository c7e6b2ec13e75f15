// The trusts cache's text as the agent reads it, over arbitrary bytes: each
// entry it keeps has a DN, a name, a SID and an NTLM name, and written back
// it reads again into as many entries; nothing but the result is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::list<vorn::ADObject> list;
  parseTrustsCache(text, list);
  for (vorn::ADObject& entry : list) {
    if (!entry.attributeExists("_dn") || !entry.attributeExists("cn") || !entry.attributeExists("_SID") ||
        !entry.attributeExists("nETBIOSName"))
      std::abort();
  }
  std::list<vorn::ADObject> again;
  parseTrustsCache(trustsCacheText(list), again);
  if (again.size() != list.size()) std::abort();
  return 0;
}
