// The "altupn" setting's text as the agent loads it, over arbitrary bytes:
// it ends in a map whose forests and suffixes are DNS names taken from the
// input, or an empty map; nothing is thrown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/util/include/netstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::list<std::string>> map;
  parseAltUPNText(text, map);
  for (const auto& forest : map) {
    if (!isDnsDomainName(forest.first) || text.find(forest.first) == std::string::npos) std::abort();
    for (const std::string& suffix : forest.second) {
      if (!isDnsDomainName(suffix) || text.find(forest.first + "=" + suffix) == std::string::npos) std::abort();
    }
  }
  return 0;
}
