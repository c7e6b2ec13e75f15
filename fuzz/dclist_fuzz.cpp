// Feeds arbitrary text to the DC list reader: it never fails, keeps six
// entries, and a list it writes reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/netstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vorn::DCList list(vorn::DCLIST_SIZE);
  getDCListFromStr(text, list);
  if (list.size() != vorn::DCLIST_SIZE) std::abort();
  bool clean = true;
  for (const auto& e : list)
    clean = clean && e.first.find_first_of(":,\n") == std::string::npos &&
            e.second.find_first_of(":,\n") == std::string::npos;
  if (clean && text.find(',') != std::string::npos) {
    vorn::DCList back(vorn::DCLIST_SIZE);
    getDCListFromStr(dcListToString(list), back);
    if (back != list) std::abort();
  }
  return 0;
}
